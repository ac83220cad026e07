// The pure rules of a merge: break mode, names of alignments, sizes and
// formats, distances, the TOC level range, the roles of the variable lines,
// the output name, and reading the settings from JSON.
#include "core/format/font_size_names.h"
#include "core/format/header_footer_formatter.h"
#include "core/merge/merge_engine.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>
#include <variant>

namespace quorvane {
namespace merge {

// The page-number mode is tested before the page-break switch, so modes 2 and 3 give "section"
// even when page breaks are also asked for. Those two modes number parts of the result separately,
// and Word restarts or reformats page numbers only per section.
QString break_mode(const MergeSettings& s)
{
    if (s.page_number_mode == 2 || s.page_number_mode == 3)
        return QStringLiteral("section");
    if (s.merge_mode == QStringLiteral("分页分隔合并") && s.page_break_enabled)
        return QStringLiteral("page");
    return QStringLiteral("none");
}

// Names are matched exactly. The results are justification values of WordprocessingML, which is
// why justified text is "both".
QString alignment_value(const QString& name)
{
    if (name == QStringLiteral("左对齐"))
        return QStringLiteral("left");
    if (name == QStringLiteral("右对齐"))
        return QStringLiteral("right");
    if (name == QStringLiteral("两端对齐"))
        return QStringLiteral("both");
    return QStringLiteral("center");
}

double size_points(const QString& name) { return chinese_font_sizes().value(name, 9.0); }

// Converts through points: one inch is 72 points, 25.4 mm or 2.54 cm, and a point is 20 twips.
// "2.54" with a cm unit becomes 72 points and so 1440 twips. Empty text fails the number
// conversion and gives nullopt; validate() relies on that to report a bad distance.
std::optional<int> distance_twips(const QString& value, const QString& unit)
{
    bool ok = false;
    const double v = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0 || v > 1e6)
        return std::nullopt;
    double points = 0;
    if (unit == QStringLiteral("mm"))
        points = v * 72.0 / 25.4;
    else if (unit == QStringLiteral("磅"))
        points = v;
    else
        points = v * 72.0 / 2.54;
    const double twips = std::round(points * 20.0);
    // 22 inches × 1440 twips = 31680. The limit is tested on the rounded value, so exactly 31680
    // still passes.
    if (twips > 31680)  // 22 inches, the largest margin Word accepts
        return std::nullopt;
    return int(twips);
}

QString toc_level_range(const QString& level)
{
    // The dash has to be looked for first: "1-3级" also ends in 级, and the branch below would turn
    // it into "1-1-3". Text with a dash is passed on without its 级 and is not checked further.
    if (level.contains(QLatin1Char('-'))) {
        QString r = level;
        r.remove(QStringLiteral("级"));
        return r;
    }
    // A single level means everything from level 1 down to it: "2级" loses its last character and
    // gives "1-2".
    if (level.endsWith(QStringLiteral("级")))
        return QStringLiteral("1-") + level.chopped(1);
    return QStringLiteral("1-3");
}

LineRoles line_roles(const QStringList& lines, bool first_page_switch, bool odd_even_switch)
{
    // A list shorter than the roles need yields empty strings instead of reading past its end.
    auto line = [&](int i) { return i < lines.size() ? lines[i] : QString(); };
    LineRoles r;
    if (first_page_switch && odd_even_switch) {
        r.first = line(0);
        r.main = line(1);
        r.even = line(2);
    } else if (first_page_switch) {
        r.first = line(0);
        r.main = line(1);
    } else if (odd_even_switch) {
        r.main = line(0);
        r.even = line(1);
    } else {
        r.main = line(0);
    }
    return r;
}

QString default_output_path(const QString& first_file)
{
    const QFileInfo info(first_file);
    // completeBaseName cuts only the last suffix, so "a.b.docx" gives "a.b_合并.docx".
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("_合并.docx"));
}

// The name is fixed, so successive previews share one path.
QString preview_path() { return QDir::temp().filePath(QStringLiteral("Quorvane_文档合并预览.docx")); }

int progress_percent(int current, int total)
{
    if (total <= 0)
        return 0;
    // Widened to 64 bits before the multiplication, since current × 100 could overflow an int. 1
    // of 3 gives 33.
    return int(qint64(current) * 100 / total);
}

QString page_format_name(const QString& f)
{
    static const QMap<QString, QString> map = {
        {"1, 2, 3, ...", "阿拉伯数字"},        {"第 1 页", "阿拉伯数字"},
        {"- 1 -", header_footer::DASH_FORMAT}, {"I, II, III, ...", "罗马数字（大写）"},
        {"i, ii, iii, ...", "罗马数字（小写）"}, {"A, B, C, ...", "大写字母"},
        {"a, b, c, ...", "小写字母"},          {"一, 二, 三, ...", "中文数字"},
        {"壹, 贰, 叁, ...", "中文数字（大写）"},
    };
    // A format not in the table falls back to Arabic digits, so the caller gets a usable name and
    // no error. Keys must match the settings' text character for character, spaces and dots
    // included.
    return map.value(f, QStringLiteral("阿拉伯数字"));
}

// Tries the notations in a fixed order: decimal number, Roman numeral, single Latin letter,
// Chinese numeral. The first one that fits decides, and the format chosen in the settings plays no
// part. Surrounding spaces are ignored.
std::optional<int> start_value(const QString& raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int n = text.toInt(&ok);
    // Text that parses as an integer is settled here: 0 to 99999 is accepted, while "-3" or
    // "100000" gives nullopt and is not tried in another notation.
    if (ok)
        return n >= 0 && n < 100000 ? std::optional<int>(n) : std::nullopt;
    static const QRegularExpression roman(QStringLiteral("^[IVXLCDM]+$"), QRegularExpression::CaseInsensitiveOption);
    if (roman.match(text).hasMatch()) {
        auto val = [](QChar c) {
            switch (c.toUpper().unicode()) {
            case 'I': return 1;
            case 'V': return 5;
            case 'X': return 10;
            case 'L': return 50;
            case 'C': return 100;
            case 'D': return 500;
            default: return 1000;
            }
        };
        int total = 0;
        for (int i = 0; i < text.size(); ++i) {
            const int v = val(text[i]);
            if (i + 1 < text.size() && v < val(text[i + 1]))
                total -= v;
            else
                total += v;
        }
        return total > 0 ? std::optional<int>(total) : std::nullopt;
    }
    // The ASCII limit matters because Chinese characters count as letters too and must go on to
    // the numeral loop below. "b" gives 2.
    if (text.size() == 1 && text[0].isLetter() && text[0].unicode() < 128)
        return text[0].toUpper().unicode() - 'A' + 1;
    static const QString small = QStringLiteral("零一二三四五六七八九");
    static const QString capital = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    // `digit` holds a digit still waiting for its unit, -1 meaning none; `value` sums the finished
    // tens and hundreds. 二十三 goes digit 2, value 20, digit 3, and the leftover digit makes 23.
    int value = 0, digit = -1;
    bool any = false;
    for (QChar c : text) {
        int d = int(small.indexOf(c));
        if (d < 0)
            d = int(capital.indexOf(c));
        if (d >= 0) {
            digit = d;
            any = true;
        } else if (c == QChar(0x5341) || c == QChar(0x62FE)) {  // 十 拾
            // A unit with no digit before it counts once, so 十二 is 10 + 2 = 12. Resetting the
            // digit keeps it from being added again at the end.
            value += (digit < 0 ? 1 : digit) * 10;
            digit = -1;
            any = true;
        } else if (c == QChar(0x767E) || c == QChar(0x4F70)) {  // 百 佰
            value += (digit < 0 ? 1 : digit) * 100;
            digit = -1;
            any = true;
        } else {
            return std::nullopt;
        }
    }
    // Skips the -1 left after a closing unit, so 五十 stays 50.
    if (digit > 0)
        value += digit;
    return any && value > 0 ? std::optional<int>(value) : std::nullopt;
}

// Gathers all problems instead of stopping at the first, so they can be shown together. Settings
// that belong to a mode are checked only while that mode is chosen.
QStringList validate(const MergeSettings& s)
{
    QStringList out;
    if (!MERGE_MODES().contains(s.merge_mode))
        out << QStringLiteral("未知的合并模式“%1”").arg(s.merge_mode);
    for (auto [value, name] : {std::pair{s.header_footer_mode, "页眉页脚处理方式"}, std::pair{s.page_number_mode, "页码处理方式"},
                               std::pair{s.toc_mode, "目录处理方式"}})
        if (value < 0 || value > 3)
            out << QStringLiteral("%1的编号应为 0 到 3").arg(QString::fromUtf8(name));
    if (s.unified_base < 0 || s.unified_base > 1)
        out << QStringLiteral("统一格式的基准编号应为 0 或 1");
    if (s.revision_base < 0 || s.revision_base > 1)
        out << QStringLiteral("修订对比的基准编号应为 0 或 1");
    if (s.merge_mode == QStringLiteral("统一格式合并") && s.unified_base == 1 && s.unified_template.trimmed().isEmpty())
        out << QStringLiteral("统一格式合并“以模板设置为基准”需要先选择模板文件");
    // With mode 0 the distances are not examined, so unreadable text left in those fields raises
    // no message.
    if (s.header_footer_mode >= 1 && s.header_footer_mode <= 3) {
        if (!distance_twips(s.header_distance, s.header_distance_unit))
            out << QStringLiteral("距上边距“%1”不是有效的非负数字").arg(s.header_distance);
        if (!distance_twips(s.footer_distance, s.footer_distance_unit))
            out << QStringLiteral("距下边距“%1”不是有效的非负数字").arg(s.footer_distance);
    }
    if (s.page_number_mode == 1 && s.continuous_start < 0)
        out << QStringLiteral("起始页码不能为负数");
    if (s.page_number_mode == 2 && s.per_document_start < 0)
        out << QStringLiteral("每个文档起始页码不能为负数");
    // The start values of mode 3 are text in the notation of their format, hence start_value()
    // here where modes 1 and 2 compare an int.
    if (s.page_number_mode == 3) {
        if (!start_value(s.front_start))
            out << QStringLiteral("前置部分起始页码“%1”无法识别").arg(s.front_start);
        if (!start_value(s.body_start))
            out << QStringLiteral("正文部分起始页码“%1”无法识别").arg(s.body_start);
    }
    return out;
}

}  // namespace merge

namespace {

using Field = std::variant<QString MergeSettings::*, int MergeSettings::*, bool MergeSettings::*,
                           QStringList MergeSettings::*>;

// Maps each JSON key to a pointer to the member it fills. The member's type picks the variant
// alternative, and with it the JSON type read_merge_settings() demands, so a new setting of one of
// these four types needs only a line here.
const QList<QPair<QString, Field>>& fields()
{
    using M = MergeSettings;
    static const QList<QPair<QString, Field>> list = {
        {"merge_mode", &M::merge_mode},
        {"keep_source_format", &M::keep_source_format},
        {"page_break_enabled", &M::page_break_enabled},
        {"first_page_blank", &M::first_page_blank},
        {"unified_base", &M::unified_base},
        {"unified_template", &M::unified_template},
        {"unified_font", &M::unified_font},
        {"unified_size", &M::unified_size},
        {"unified_line_spacing", &M::unified_line_spacing},
        {"revision_base", &M::revision_base},
        {"keep_revisions", &M::keep_revisions},
        {"mark_revision_source", &M::mark_revision_source},
        {"header_footer_mode", &M::header_footer_mode},
        {"header_texts", &M::header_texts},
        {"footer_texts", &M::footer_texts},
        {"header_font", &M::header_font},
        {"header_size", &M::header_size},
        {"header_alignment", &M::header_alignment},
        {"header_distance", &M::header_distance},
        {"header_distance_unit", &M::header_distance_unit},
        {"header_border_style", &M::header_border_style},
        {"footer_font", &M::footer_font},
        {"footer_size", &M::footer_size},
        {"footer_alignment", &M::footer_alignment},
        {"footer_distance", &M::footer_distance},
        {"footer_distance_unit", &M::footer_distance_unit},
        {"different_first_page", &M::different_first_page},
        {"different_odd_even", &M::different_odd_even},
        {"page_number_mode", &M::page_number_mode},
        {"continuous_start", &M::continuous_start},
        {"continuous_format", &M::continuous_format},
        {"continuous_position", &M::continuous_position},
        {"continuous_font", &M::continuous_font},
        {"continuous_size", &M::continuous_size},
        {"continuous_alignment", &M::continuous_alignment},
        {"per_document_start", &M::per_document_start},
        {"per_document_format", &M::per_document_format},
        {"per_document_position", &M::per_document_position},
        {"per_document_font", &M::per_document_font},
        {"per_document_size", &M::per_document_size},
        {"front_format", &M::front_format},
        {"front_start", &M::front_start},
        {"front_position", &M::front_position},
        {"body_format", &M::body_format},
        {"body_start", &M::body_start},
        {"body_position", &M::body_position},
        {"toc_mode", &M::toc_mode},
        {"toc_level", &M::toc_level},
        {"toc_title", &M::toc_title},
        {"toc_font", &M::toc_font},
        {"toc_size", &M::toc_size},
        {"toc_alignment", &M::toc_alignment},
        {"toc_page_style", &M::toc_page_style},
        {"toc_indent", &M::toc_indent},
        {"toc_position", &M::toc_position},
        {"toc_update_page_numbers", &M::toc_update_page_numbers},
        {"toc_sync_format", &M::toc_sync_format},
        {"toc_page_break", &M::toc_page_break},
        {"toc_hide_appendix", &M::toc_hide_appendix},
    };
    return list;
}

}  // namespace

// Keys absent from the object leave their settings untouched. Values are stored one by one, so
// when a later key is refused the earlier ones have already been applied; only types are checked
// here, while ranges and mode numbers are left to validate().
QString read_merge_settings(const QJsonObject& json, MergeSettings& s)
{
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        const Field* field = nullptr;
        for (const auto& f : fields())
            if (f.first == key)
                field = &f.second;
        if (!field)
            return QStringLiteral("合并配置中没有“%1”这一项").arg(key);
        // Both placeholders are filled by one arg() call, so a key that itself contains "%2" is
        // not substituted again.
        const QString wrong = QStringLiteral("合并配置项“%1”应为%2");
        if (auto p = std::get_if<QString MergeSettings::*>(field)) {
            if (!v.isString())
                return wrong.arg(key, QStringLiteral("文本"));
            s.*(*p) = v.toString();
        } else if (auto p = std::get_if<int MergeSettings::*>(field)) {
            const double d = v.toDouble();
            // JSON has a single number type, so 3.0 passes as 3 while 2.5 is refused. The size
            // limit keeps the cast to int within range.
            if (!v.isDouble() || d != std::floor(d) || std::abs(d) > 1e6)
                return wrong.arg(key, QStringLiteral("整数"));
            s.*(*p) = int(d);
        } else if (auto p = std::get_if<bool MergeSettings::*>(field)) {
            if (!v.isBool())
                return wrong.arg(key, QStringLiteral("布尔值（true 或 false）"));
            s.*(*p) = v.toBool();
        } else if (auto p = std::get_if<QStringList MergeSettings::*>(field)) {
            if (!v.isArray())
                return wrong.arg(key, QStringLiteral("文本数组"));
            // Collected apart and assigned only after the last element, so an array with a
            // non-text element leaves the old list in place.
            QStringList list;
            for (const QJsonValue& e : v.toArray()) {
                if (!e.isString())
                    return wrong.arg(key, QStringLiteral("文本数组"));
                list << e.toString();
            }
            s.*(*p) = list;
        }
    }
    return {};
}

}  // namespace quorvane
