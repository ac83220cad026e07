// The heading vocabulary: style names, numbering patterns and the paragraph
// facts that tell a heading.
#include "core/recognition/heading_vocabulary.h"

#include <cmath>

namespace quorvane {

// Each level gets three exact, case-sensitive keys, so level 2 is found under "Heading 2",
// "heading 2" and "标题 2". The number in the name is the enumerator's own value, so renumbering
// HeadingLevel would change the keys.
const QMap<QString, HeadingLevel>& HeadingVocabulary::STYLE_MAP()
{
    static const QMap<QString, HeadingLevel> map = [] {
        QMap<QString, HeadingLevel> m;
        for (HeadingLevel l : ALL_HEADING_LEVELS) {
            const int n = static_cast<int>(l);
            m.insert(QStringLiteral("Heading %1").arg(n), l);
            m.insert(QStringLiteral("heading %1").arg(n), l);
            m.insert(QStringLiteral("标题 %1").arg(n), l);
        }
        return m;
    }();
    return map;
}

// The order is part of the rule: the deepest level comes first, because the shallower patterns
// also match the start of a deeper number. "2.3.1 方法" would satisfy the H2 pattern with "2.3" and
// the H1 pattern with "2.", and is H3 only because that entry is tried earlier.
const std::vector<std::pair<HeadingLevel, QRegularExpression>>& HeadingVocabulary::NUMBERED_PATTERNS()
{
    static const std::vector<std::pair<HeadingLevel, QRegularExpression>> patterns = [] {
        // With this option \d also accepts digits outside ASCII, such as full-width ones.
        const auto opts = QRegularExpression::UseUnicodePropertiesOption;
        std::vector<std::pair<HeadingLevel, QRegularExpression>> v;
        v.emplace_back(HeadingLevel::H5,
                       QRegularExpression(QStringLiteral(R"(^(?:\d+\.\d+\.\d+\.\d+\.\d+|[A-Z][.、]))"), opts));
        v.emplace_back(HeadingLevel::H4,
                       QRegularExpression(QStringLiteral(R"(^(?:\d+\.\d+\.\d+\.\d+|[a-z][.、]))"), opts));
        v.emplace_back(HeadingLevel::H3,
                       QRegularExpression(QStringLiteral(R"(^(?:\d+\.\d+\.\d+|[①②③④]|\d+[)）]))"), opts));
        v.emplace_back(HeadingLevel::H2,
                       QRegularExpression(QStringLiteral(R"(^(?:[（(][一二三四五六七八九十]+[）)]|\d+\.\d+|第[一二三四五六七八九十]+节|第\d+节))"), opts));
        v.emplace_back(HeadingLevel::H1,
                       QRegularExpression(QStringLiteral(R"(^(?:第[一二三四五六七八九十]+章|第\d+章|[一二三四五六七八九十]+、|\d+[.、]))"), opts));
        for (auto& [level, re] : v)
            re.optimize();
        return v;
    }();
    return patterns;
}

namespace {

// Characters as a reader counts them: a surrogate pair is one character.
// Whether `text` holds more than `limit` characters (code points). A
// character takes one or two UTF-16 units, so the length alone settles most
// texts; the rest are counted only as far as needed.
bool more_characters_than(const QString& text, int limit)
{
    const qsizetype units = text.size();
    if (units <= limit)
        return false;
    // With a limit of 100, 201 units hold at least 101 characters even if nearly all are surrogate
    // pairs, so only lengths from 101 to 200 need the loop.
    if (units > 2 * qsizetype(limit))
        return true;
    int n = 0;
    for (QChar c : text)
        if (!c.isLowSurrogate() && ++n > limit)
            return true;
    return false;
}

// ST_OnOff: absent value means on.
bool on_off_value(const docx::Element& e)
{
    if (!e.has_attr("w:val"))
        return true;
    const QString v = e.attr("w:val").trimmed().toLower();
    return !(v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("off"));
}

// A measure in twentieths of a point: a plain number, or a universal measure
// such as "1.5cm" or "12pt". nullopt when unreadable.
std::optional<double> twips_measure(const QString& raw)
{
    const QString v = raw.trimmed();
    if (v.isEmpty())
        return std::nullopt;
    // Every unit is two letters long, which the cut of two characters below relies on.
    static const struct { const char* unit; double twips; } units[] = {
        {"mm", 1440.0 / 25.4}, {"cm", 1440.0 / 2.54}, {"in", 1440.0}, {"pt", 20.0}, {"pc", 240.0}, {"pi", 240.0}};
    for (const auto& u : units) {
        if (v.endsWith(QLatin1String(u.unit))) {
            bool ok = false;
            const double x = v.left(v.size() - 2).toDouble(&ok);
            return ok && std::isfinite(x) ? std::optional<double>(x * u.twips) : std::nullopt;
        }
    }
    bool ok = false;
    const double x = v.toDouble(&ok);
    return ok && std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
}

// A w:sz value in points: half-points, or a universal measure.
std::optional<double> size_points(const QString& raw)
{
    const QString v = raw.trimmed();
    if (v.isEmpty())
        return std::nullopt;
    // The plain number must be tried before twips_measure, which would take it for twentieths of a
    // point: "24" is 12 pt here, but would come out as 1.2 pt there. "12pt" fails this parse and
    // gives 240 twips, again 12 pt.
    bool ok = false;
    const double hp = v.toDouble(&ok);
    if (ok)
        return std::isfinite(hp) && hp > 0 ? std::optional<double>(hp / 2.0) : std::nullopt;
    const auto tw = twips_measure(v);
    if (tw && *tw > 0)
        return *tw / 20.0;
    return std::nullopt;
}


}  // namespace

// The ending is tested on the last character as given, so trailing blanks would hide a full stop;
// exactly 100 characters is still not too long.
bool HeadingVocabulary::_is_body_like_text(const QString& text)
{
    return text.endsWith(QChar(0x3002)) || text.endsWith(QLatin1Char('.')) || more_characters_than(text, 100);
}

// The first match wins, and the patterns are anchored at the start only, so whatever follows the
// number has no say in the level.
std::optional<HeadingLevel> HeadingVocabulary::_match_numbered_level(const QString& text)
{
    for (const auto& [level, re] : NUMBERED_PATTERNS()) {
        if (re.match(text).hasMatch())
            return level;
    }
    return std::nullopt;
}

std::optional<HeadingLevel> HeadingVocabulary::_outline_heading_level(const docx::Paragraph& paragraph)
{
    const docx::Element lvl = paragraph.properties().child("w:outlineLvl");
    if (!lvl || !lvl.has_attr("w:val"))
        return std::nullopt;
    bool ok = false;
    const int v = lvl.attr("w:val").trimmed().toInt(&ok);
    // The stored outline level counts from 0, so 0 to 4 become H1 to H5; anything deeper has no
    // HeadingLevel and must not reach the cast.
    if (!ok || v < 0 || v > 4)
        return std::nullopt;
    return static_cast<HeadingLevel>(v + 1);
}

// Runs without a readable, positive size are passed over, so nullopt means that no run states one,
// not that the text is small.
std::optional<double> HeadingVocabulary::_max_font_size(const docx::Paragraph& paragraph)
{
    std::optional<double> best;
    for (const docx::Run& run : paragraph.runs()) {
        const docx::Element sz = run.properties().child("w:sz");
        if (!sz)
            continue;
        const auto pt = size_points(sz.attr("w:val"));
        if (pt && (!best || *pt > *best))
            best = pt;
    }
    return best;
}

// A single run that switches bold off decides against the paragraph, while runs that say nothing
// are neutral. At least one run must switch it on.
bool HeadingVocabulary::_is_bold(const docx::Paragraph& paragraph)
{
    bool any = false;
    for (const docx::Run& run : paragraph.runs()) {
        const docx::Element b = run.properties().child("w:b");
        if (!b)
            continue;
        if (!on_off_value(b))
            return false;
        any = true;
    }
    return any;
}

// Gives the position of the first line in points: left 420 with firstLine 480 is 45, left 420 with
// hanging 420 is 0. A missing or unreadable part counts as 0, and a hanging indent larger than the
// left one gives a negative result.
double HeadingVocabulary::_indent_value(const docx::Paragraph& paragraph)
{
    const docx::Element ind = paragraph.properties().child("w:ind");
    if (!ind)
        return 0;
    double twips = 0;
    // w:start is the newer spelling of w:left.
    const QString left = ind.has_attr("w:left") ? ind.attr("w:left") : ind.attr("w:start");
    twips += twips_measure(left).value_or(0);
    if (ind.has_attr("w:firstLine"))
        twips += twips_measure(ind.attr("w:firstLine")).value_or(0);
    else if (ind.has_attr("w:hanging"))
        twips -= twips_measure(ind.attr("w:hanging")).value_or(0);
    return twips / 20.0;
}

}  // namespace quorvane
