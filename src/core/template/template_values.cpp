// Reading the value texts of the template data map into checked numbers.
#include "core/template/template_values.h"

#include "core/format/font_size_names.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace quorvane::template_values {

namespace {

// Turns loosely written value texts such as "2.5 cm" or "1.5 倍行距" into numbers, colours, font
// names and paper sizes. Sizes, lengths and line spacings take the first decimal found in the
// text, choose a conversion by looking for unit words around it, and check the range of the
// converted value last. An empty optional means the text gives no usable value; only _size_number
// puts a fallback in its place. Nothing is kept between calls except constant tables and compiled
// patterns.
const QRegularExpression& NUMBER_RE()
{
    static const QRegularExpression re(QStringLiteral("\\d+(?:\\.\\d+)?"));
    return re;
}

bool in_range(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// The position and points of the earliest Chinese size name in the text.
std::optional<double> size_name_pt(const QString& text)
{
    qsizetype best_at = -1;
    qsizetype best_len = 0;
    double best = 0;
    const QMap<QString, double>& names = chinese_font_sizes();
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        const qsizetype at = text.indexOf(it.key());
        if (at < 0)
            continue;
        // The earliest start wins, so in "小四号" a name 小四 at 0 beats 四号 at 1. At equal starts the
        // longer name wins, which keeps the result independent of the map's key order.
        if (best_at < 0 || at < best_at || (at == best_at && it.key().size() > best_len)) {
            best_at = at;
            best_len = it.key().size();
            best = it.value();
        }
    }
    if (best_at < 0)
        return std::nullopt;
    return best;
}

}  // namespace

// The sign is not part of the match: "-21pt" gives 21, and a caller that cares about direction
// must look at the text itself, as length_pt does.
std::optional<double> first_number(const QString& text)
{
    const auto m = NUMBER_RE().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = m.captured(0).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// A size name outranks a number wherever the two stand in the text. Without a name the number is
// taken as points, whatever unit follows it.
std::optional<double> font_size_pt(const QString& text)
{
    std::optional<double> v = size_name_pt(text);
    if (!v)
        v = first_number(text);
    if (!v || !in_range(*v, MIN_FONT_PT, MAX_FONT_PT))
        return std::nullopt;
    return v;
}

// The fallback is returned as given, without the range check that parsed sizes pass.
double _size_number(const QString& text, double fallback)
{
    const std::optional<double> v = font_size_pt(text);
    return v ? *v : fallback;
}

// The result is in points: "2.54 cm" gives 72, and "2字符" at a font size of 12 gives 24. Characters
// and lines both count as one font size each, and a number with no known unit is already points.
std::optional<double> length_pt(const QString& text, double font_size, double max_pt, bool allow_negative)
{
    const QString t = text.trimmed();
    const std::optional<double> n = first_number(t);
    if (!n)
        return std::nullopt;
    const QString lower = t.toLower();
    double pt = *n;
    if (lower.contains(QStringLiteral("厘米")) || lower.contains(QStringLiteral("cm")))
        pt = *n * 72.0 / 2.54;
    else if (lower.contains(QStringLiteral("毫米")) || lower.contains(QStringLiteral("mm")))
        pt = *n * 72.0 / 25.4;
    else if (lower.contains(QStringLiteral("磅")) || lower.contains(QStringLiteral("pt")))
        pt = *n;
    else if (t.contains(QStringLiteral("字符")) || t.contains(QStringLiteral("字")) || t.contains(QStringLiteral("行")))
        pt = *n * font_size;
    // Hanging indents count as negative, with or without a minus sign: "悬挂2字符" at size 12 becomes
    // -24 where negatives are allowed and is refused elsewhere.
    const bool negative = t.startsWith(QLatin1Char('-')) || t.startsWith(QChar(0x2212))
                          || t.contains(QStringLiteral("悬挂"));
    // The check runs on the magnitude, before the sign is applied, so max_pt limits both
    // directions.
    if (!in_range(pt, 0, max_pt))
        return std::nullopt;
    if (negative) {
        if (!allow_negative)
            return std::nullopt;
        pt = -pt;
    }
    return pt;
}

std::optional<double> _spacing_pt(const QString& text, double font_size)
{
    return length_pt(text, font_size, MAX_SPACING_PT, false);
}

// A number without a known unit is millimetres here, unlike in length_pt. The limit is kept in
// points and converted before the comparison.
std::optional<double> _distance_mm(const QString& text)
{
    const QString lower = text.trimmed().toLower();
    const std::optional<double> n = first_number(lower);
    if (!n)
        return std::nullopt;
    double mm = *n;
    if (lower.contains(QStringLiteral("厘米")) || lower.contains(QStringLiteral("cm")))
        mm = *n * 10.0;
    else if (lower.contains(QStringLiteral("磅")) || lower.contains(QStringLiteral("pt")))
        mm = *n * 25.4 / 72.0;
    if (!in_range(mm, 0, MAX_DISTANCE_PT * 25.4 / 72.0))
        return std::nullopt;
    return mm;
}

// Word counts multiples in 240ths of a line and fixed heights in twentieths of a point: 1.5 lines
// give 360, 20 pt gives 400. The number means nothing without the matching line_rule().
int LineSpacing::line() const
{
    return static_cast<int>(std::lround(rule == Rule::Multiple ? value * 240.0 : value * 20.0));
}

QString LineSpacing::line_rule() const
{
    switch (rule) {
    case Rule::Exact: return QStringLiteral("exact");
    case Rule::AtLeast: return QStringLiteral("atLeast");
    default: return QStringLiteral("auto");
    }
}

std::optional<LineSpacing> line_spacing(const QString& text)
{
    const QString t = text.trimmed();
    const QString lower = t.toLower();
    LineSpacing s;
    // These words carry no digit, so they must be tested before first_number, which would
    // otherwise reject the text.
    if (t.contains(QStringLiteral("单倍"))) {
        s.value = 1;
        return s;
    }
    if (t.contains(QStringLiteral("双倍"))) {
        s.value = 2;
        return s;
    }
    const std::optional<double> n = first_number(t);
    if (!n)
        return std::nullopt;
    // The words 固定值 and 最小值 mark points even without a unit, so "固定值 20" is 20 pt and not twenty
    // lines. A number with none of these marks is a multiple.
    const bool points = lower.contains(QStringLiteral("pt")) || t.contains(QStringLiteral("磅"))
                        || t.contains(QStringLiteral("固定值")) || t.contains(QStringLiteral("最小值"));
    if (points) {
        s.rule = t.contains(QStringLiteral("最小值")) ? LineSpacing::Rule::AtLeast : LineSpacing::Rule::Exact;
        s.value = *n;
        if (!in_range(*n, MIN_EXACT_LINE_PT, MAX_SPACING_PT))
            return std::nullopt;
        return s;
    }
    s.value = *n;
    if (!in_range(*n, MIN_LINE_MULTIPLE, MAX_LINE_MULTIPLE))
        return std::nullopt;
    return s;
}

// Exactly six hex digits must remain after the leading # signs; an empty text, which sampling
// stores for a paragraph without a colour, gives nullopt.
std::optional<QString> color_hex(const QString& text)
{
    QString t = text.trimmed();
    while (t.startsWith(QLatin1Char('#')))
        t.remove(0, 1);
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    if (!hex.match(t).hasMatch())
        return std::nullopt;
    return t.toUpper();
}

// Leaves the font part of a combined text: "黑体 Bold 16pt" loses " 16pt", then " Bold", and "黑体"
// remains. A number without a unit is not removed.
QString _combined_font_name(const QString& text)
{
    QString t = text;
    // Longer names first, so that 小四 goes before 四号 could take its 四.
    QStringList names = chinese_font_sizes().keys();
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.startsWith(QChar(u'小')) && !b.startsWith(QChar(u'小'));
    });
    names << QStringLiteral("Bold");
    static const QRegularExpression points(QStringLiteral("\\s*\\d+(?:\\.\\d+)?\\s*(?:pt|磅)(?![\\w])"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::UseUnicodePropertiesOption);
    t.replace(points, QString());
    for (const QString& name : names) {
        // The optional 号 also takes the suffix when the table's name lacks it. The lookahead keeps
        // a name that runs on into Latin letters or digits, such as "Boldface".
        const QRegularExpression re(QStringLiteral("\\s*") + QRegularExpression::escape(name)
                                        + QStringLiteral("号?(?![A-Za-z0-9_])"),
                                    QRegularExpression::UseUnicodePropertiesOption);
        t.replace(re, QString());
    }
    return t.trimmed();
}

// Characters alone decide the slot, not the order: "宋体 / Arial" and "Arial / 宋体" give the same
// result. An East-Asian font written in ASCII lands in latin, and later names for a filled slot
// are dropped.
FontNames split_font_names(const QString& font_part)
{
    FontNames names;
    const QStringList parts = font_part.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& raw : parts) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        bool ascii = true;
        for (QChar c : name)
            if (c.unicode() > 0x7F)
                ascii = false;
        QString& slot = ascii ? names.latin : names.east_asia;
        if (slot.isEmpty())
            slot = name;
    }
    return names;
}

// Width and height are portrait, in twentieths of a point, the unit of the w:pgSz values sampling
// passes to paper_name.
const std::vector<PaperSize>& PAPER_SIZES()
{
    static const std::vector<PaperSize> sizes = {
        {"A4", 11906, 16838}, {"A3", 16838, 23811}, {"A5", 8391, 11906},
        {"B5", 10319, 14572}, {"Letter", 12240, 15840}, {"16开", 10433, 14742},
    };
    return sizes;
}

QString paper_name(int width, int height)
{
    // B5 and 16开 differ by only 114 in width and 170 in height. From a tolerance of 85 on, one
    // page could match both, and the earlier entry would win.
    constexpr int TOLERANCE = 57;  // about a millimetre
    for (const PaperSize& p : PAPER_SIZES()) {
        const bool portrait = std::abs(width - p.width) <= TOLERANCE && std::abs(height - p.height) <= TOLERANCE;
        const bool landscape = std::abs(width - p.height) <= TOLERANCE && std::abs(height - p.width) <= TOLERANCE;
        if (portrait || landscape)
            return QString::fromUtf8(p.name);
    }
    return {};
}

// The name must open the text, in either case: "a4 横向" finds A4, still with its portrait measures.
std::optional<PaperSize> paper_size(const QString& text)
{
    const QString t = text.trimmed().toLower();
    for (const PaperSize& p : PAPER_SIZES())
        if (t.startsWith(QString::fromUtf8(p.name).toLower()))
            return p;
    return std::nullopt;
}

// Bold must stand as a word of its own, so a font name containing "SemiBold" does not count.
bool says_bold(const QString& font_text)
{
    static const QRegularExpression re(QStringLiteral("(?<![A-Za-z])Bold(?![A-Za-z])"));
    return re.match(font_text).hasMatch() || font_text.contains(QStringLiteral("加粗"));
}

}  // namespace quorvane::template_values
