// Heading vocabulary, recognition of headings by numbering, style, outline
// level or explicit formatting, and their restyling.
#include "core/heading_formatter.h"
#include "core/run_fonts.h"

#include "core/document_map.h"
#include "docx/units.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

// Restyling runs from a DocumentMap: format_document reduces the map's headings to paragraph
// indices per level, holds their sizes below the title where the map reports a title size, and
// passes them to format_single, which has _apply_style write each level's HeadingStyle onto the
// paragraph and its runs. The indices are positions in document.paragraphs(), so the map must
// describe the document as it stands, with no paragraph added or removed in between. The smaller
// predicates each answer one question about a text or paragraph and change nothing. The lookup
// tables are built on first use and shared afterwards.
std::optional<QString> _map_alignment(const QString& name)
{
    static const QMap<QString, QString> table = {
        {"左对齐", Alignment::LEFT}, {"居中", Alignment::CENTER},
        {"右对齐", Alignment::RIGHT}, {"两端对齐", Alignment::JUSTIFY}};
    auto it = table.find(name);
    // An unlisted name yields nothing, and _apply_style then leaves the paragraph's own alignment
    // alone.
    if (it == table.end())
        return std::nullopt;
    return *it;
}

// A listed name without a colour ("自动") differs from a name that is not listed: _apply_style
// writes black for the first and leaves the runs' colours as they are for the second.
const QMap<QString, std::optional<RgbColor>>& COLOR_MAP()
{
    static const QMap<QString, std::optional<RgbColor>> map = {
        {"黑色", RgbColor{0, 0, 0}},       {"红色", RgbColor{255, 0, 0}},   {"蓝色", RgbColor{0, 0, 255}},
        {"深蓝", RgbColor{0, 32, 128}},    {"绿色", RgbColor{0, 128, 0}},   {"橙色", RgbColor{255, 140, 0}},
        {"紫色", RgbColor{128, 0, 128}},   {"灰色", RgbColor{128, 128, 128}}, {"深红", RgbColor{139, 0, 0}},
        {"自动", std::nullopt}};
    return map;
}

namespace {
// Sets the four measures that differ between levels; the remaining fields keep the defaults of
// HeadingStyle. Sizes and spacings are in points, `line` is a multiple of single spacing.
HeadingStyle make_style(double size, double before, double after, double line)
{
    HeadingStyle s;
    s.font_size = size;
    s.space_before = before;
    s.space_after = after;
    s.line_spacing = line;
    return s;
}
}  // namespace

HeadingConfig::HeadingConfig()
    : h1(make_style(22, 24, 12, 1.5)), h2(make_style(16, 18, 6, 1.5)), h3(make_style(14, 12, 6, 1.25)),
      h4(make_style(12, 12, 6, 1.25)), h5(make_style(10.5, 6, 3, 1.0))
{
}

// An empty optional tells format_single to leave that level untouched. The reference points into
// this configuration and lives no longer than it.
const std::optional<HeadingStyle>& HeadingConfig::get_style(HeadingLevel level) const
{
    switch (level) {
    case HeadingLevel::H1: return h1;
    case HeadingLevel::H2: return h2;
    case HeadingLevel::H3: return h3;
    case HeadingLevel::H4: return h4;
    // H5, and also any value outside the enumeration, so that a reference is always returned.
    default: return h5;
    }
}

// Keys are compared exactly, case included, which is why both "Heading 1" and "heading 1" are
// entered. The enumeration's numeric values supply the digit in the name.
const QMap<QString, HeadingLevel>& HeadingFormatter::STYLE_MAP()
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

// Deepest level first, because the first match wins and the shorter patterns also match longer
// numbers: "1.2.3 方法" fits H3, but H2 would accept its "1.2" and H1 its "1.". The patterns are
// anchored at the start, so leading blanks prevent a match. With the Unicode option \d also takes
// full-width digits.
const std::vector<std::pair<HeadingLevel, QRegularExpression>>& HeadingFormatter::NUMBERED_PATTERNS()
{
    static const std::vector<std::pair<HeadingLevel, QRegularExpression>> patterns = [] {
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
    if (units > 2 * qsizetype(limit))
        return true;
    // Reached only between the two bounds, for limit 100 with 101 to 200 units. Skipping low
    // surrogates counts a pair once: 150 units made of 75 pairs are 75 characters and stay within
    // the limit.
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
    static const struct { const char* unit; double twips; } units[] = {
        {"mm", 1440.0 / 25.4}, {"cm", 1440.0 / 2.54}, {"in", 1440.0}, {"pt", 20.0}, {"pc", 240.0}, {"pi", 240.0}};
    // Each suffix has two letters, hence the cut of two below: "1.5cm" gives 1.5 × 566.93, about
    // 850 twips. Negative measures pass through; a unit after an unreadable number gives nullopt.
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
    // The plain number has to be tried first, since twips_measure would read it as twentieths:
    // "21" is 10.5 points here, while "12pt" goes on to become 240 twips and then 12 points. Zero
    // and negative sizes count as unreadable.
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

bool HeadingFormatter::_is_body_like_text(const QString& text)
{
    // U+3002 is the ideographic full stop. The text is tested as given, so a blank after the stop
    // hides it.
    return text.endsWith(QChar(0x3002)) || text.endsWith(QLatin1Char('.')) || more_characters_than(text, 100);
}

std::optional<HeadingLevel> HeadingFormatter::_match_numbered_level(const QString& text)
{
    for (const auto& [level, re] : NUMBERED_PATTERNS()) {
        if (re.match(text).hasMatch())
            return level;
    }
    return std::nullopt;
}

std::optional<HeadingLevel> HeadingFormatter::_outline_heading_level(const docx::Paragraph& paragraph)
{
    const docx::Element lvl = paragraph.properties().child("w:outlineLvl");
    if (!lvl || !lvl.has_attr("w:val"))
        return std::nullopt;
    bool ok = false;
    const int v = lvl.attr("w:val").trimmed().toInt(&ok);
    // The stored level counts from 0, so "0" is H1 and "4" is H5. Deeper outline levels, and 9 for
    // body text, have no counterpart here.
    if (!ok || v < 0 || v > 4)
        return std::nullopt;
    return static_cast<HeadingLevel>(v + 1);
}

// Only runs that state a readable w:sz take part; nullopt means that none does, not that the text
// is small.
std::optional<double> HeadingFormatter::_max_font_size(const docx::Paragraph& paragraph)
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

// True when at least one run switches bold on and none switches it off. A run without w:b has no
// say, so one bold run beside a silent one still gives true.
bool HeadingFormatter::_is_bold(const docx::Paragraph& paragraph)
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

// Where the first line starts, in points, relative to the text margin: left 720 with hanging 360
// gives 360 twips, or 18. The result can be negative, and an unreadable measure counts as 0.
double HeadingFormatter::_indent_value(const docx::Paragraph& paragraph)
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

HeadingDetection HeadingFormatter::detect_headings(docx::Document& document)
{
    return detect_headings(document, DocumentMap::build(document));
}

HeadingDetection HeadingFormatter::detect_headings(docx::Document&, const DocumentMap& map)
{
    // Detection has already happened while the map was built; the document itself is not consulted
    // again.
    return map.headings();
}

void HeadingFormatter::_apply_style(docx::Paragraph& paragraph, const HeadingStyle& style)
{
    using namespace docx::units;
    docx::Element ppr = paragraph.ensure_properties();
    if (const auto jc = _map_alignment(style.alignment))
        ppr.ensure_child("w:jc").set_attr("w:val", *jc);

    docx::Element spacing = ppr.ensure_child("w:spacing");
    spacing.set_attr("w:before", pt_to_twips(std::max(0.0, style.space_before)));
    spacing.set_attr("w:after", pt_to_twips(std::max(0.0, style.space_after)));
    // Line-based and automatic spacing would override the values just written.
    spacing.remove_attr("w:beforeLines");
    spacing.remove_attr("w:afterLines");
    spacing.remove_attr("w:beforeAutospacing");
    spacing.remove_attr("w:afterAutospacing");
    spacing.set_attr("w:line", line_multiple_to_line(std::max(0.0, style.line_spacing)));
    // Under this rule w:line counts 240ths of a line. A leftover "exact" or "atLeast" would make
    // Word read the same number as twentieths of a point.
    spacing.set_attr("w:lineRule", QStringLiteral("auto"));

    const auto& colors = COLOR_MAP();
    const auto color = colors.constFind(style.color_name);
    std::optional<QString> color_hex;
    if (color != colors.constEnd())
        color_hex = color->has_value() ? (*color)->hex() : QStringLiteral("000000");

    // At least one half-point, so a zero or negative configured size never reaches w:sz.
    const int half_points = std::max(1, pt_to_half_points(style.font_size));
    for (docx::Run& run : paragraph.runs()) {
        docx::Element rpr = run.ensure_properties();
        set_run_font(rpr, style.font_name);

        docx::Element b = rpr.ensure_child("w:b");
        // w:b without a value means on. Off is written as an explicit 0 rather than by removing
        // the element, since otherwise bold from the paragraph's style would show through; italic
        // below works the same way.
        if (style.bold)
            b.remove_attr("w:val");
        else
            b.set_attr("w:val", QStringLiteral("0"));
        docx::Element i = rpr.ensure_child("w:i");
        if (style.italic)
            i.remove_attr("w:val");
        else
            i.set_attr("w:val", QStringLiteral("0"));

        if (color_hex) {
            docx::Element c = rpr.ensure_child("w:color");
            c.set_attr("w:val", *color_hex);
            // A theme colour takes precedence over w:val, so the new colour would not show while
            // these remain.
            c.remove_attr("w:themeColor");
            c.remove_attr("w:themeTint");
            c.remove_attr("w:themeShade");
        }
        rpr.ensure_child("w:sz").set_attr("w:val", half_points);
    }
}

// Counts applications, so an index listed twice is restyled and counted twice.
int HeadingFormatter::format_single(docx::Document& document, const HeadingConfig& config,
                                    const HeadingIndices& indices)
{
    // A copy: restyling adds properties and must not invalidate our view.
    const std::vector<docx::Paragraph> paragraphs = document.paragraphs();
    const int count = static_cast<int>(paragraphs.size());
    int restyled = 0;
    for (HeadingLevel level : ALL_HEADING_LEVELS) {
        const auto& style = config.get_style(level);
        const auto it = indices.find(level);
        if (!style || it == indices.end())
            continue;
        std::vector<int> order = it->second;
        std::sort(order.begin(), order.end());
        for (int index : order) {
            // Indices from a caller may not fit this document; those outside it are skipped and
            // not counted.
            if (index < 0 || index >= count)
                continue;
            docx::Paragraph p = paragraphs[index];
            _apply_style(p, *style);
            ++restyled;
        }
    }
    return restyled;
}

int HeadingFormatter::format_document(docx::Document& document, const HeadingConfig& config)
{
    return format_document(document, config, DocumentMap::build(document));
}

int HeadingFormatter::format_document(docx::Document& document, const HeadingConfig& config, const DocumentMap& map)
{
    const HeadingDetection detected = detect_headings(document, map);
    HeadingIndices indices;
    for (const auto& [level, entries] : detected) {
        auto& list = indices[level];
        list.reserve(entries.size());
        // The first member of a detected entry is its paragraph index, the only part restyling
        // needs.
        for (const auto& e : entries)
            list.push_back(e.first);
    }
    // Without a known title size there is nothing to stay below, and the configured sizes apply
    // unchanged.
    if (map.title_size() <= 0)
        return format_single(document, config, indices);
    // The title page runs into the text (no break ends it): a heading there
    // stays smaller than the title, so the title remains the largest line.
    HeadingConfig capped = config;
    // With a title of 16 points, the default H1 (22) and H2 (16) both become 15, while H3 (14)
    // stays. The result never drops under 1 point, and the caller's configuration is left as it
    // was.
    for (std::optional<HeadingStyle>* style : {&capped.h1, &capped.h2, &capped.h3, &capped.h4, &capped.h5})
        if (*style && (*style)->font_size >= map.title_size())
            (*style)->font_size = std::max(1.0, map.title_size() - 1.0);
    return format_single(document, capped, indices);
}

}  // namespace quorvane
