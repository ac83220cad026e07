/*
 * Checks body-text settings and reads them from JSON over an existing record. Each read function
 * pairs JSON key names with small typed readers bound to the fields of a working copy, and
 * read_fields sends every JSON entry to the reader of its name. An empty string means success;
 * otherwise the text is the error to show, and the caller's record stays unchanged. Reading checks
 * types only, so ranges are judged separately by the validate methods, which a caller runs on the
 * finished record.
 */
#include "core/format/body_models.h"

#include "core/format/module_defaults.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace quorvane {

namespace body {

namespace {
// The label constants are narrow UTF-8 literals, so they are decoded explicitly here to give the
// same QString texts that the configuration fields hold and are compared with.
QStringList utf8_list(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out << QString::fromUtf8(item);
    return out;
}
}  // namespace

QStringList Alignment::values() { return utf8_list({LEFT, CENTER, RIGHT, JUSTIFY}); }
QStringList RangeMode::values() { return utf8_list({ALL_BODY, SELECTED, PAGE_RANGE, EXCLUDE}); }
QStringList IndentMode::values() { return utf8_list({NONE, FIRST_LINE, HANGING}); }
QStringList IndentScope::values() { return utf8_list({FIRST_ONLY, ALL}); }
QStringList ListMode::values() { return utf8_list({KEEP, TO_BODY, TO_NUMBERED, TO_BULLETED}); }

}  // namespace body

namespace {

// Inclusive bounds; a NaN is outside every range.
bool within(double value, double low, double high) { return value >= low && value <= high; }

}  // namespace

// Every check runs even after one has failed, so a record can give several messages at once: a
// font size of 30 together with an indent of 25 gives two. The bounds themselves are accepted, so
// 8 and 24 both pass as font sizes.
QStringList BodyStyleConfig::validate() const
{
    QStringList messages;
    if (!within(font_size_px, 8, 24))
        messages << QStringLiteral("字号必须在 8pt 到 24pt 之间");
    if (!within(line_spacing, 0.5, 3))
        messages << QStringLiteral("行间距必须在 0.5 到 3 倍之间");
    if (!within(space_before_mm, 0, 10))
        messages << QStringLiteral("段前间距必须在 0 到 10mm 之间");
    if (!within(space_after_mm, 0, 10))
        messages << QStringLiteral("段后间距必须在 0 到 10mm 之间");
    if (!within(indent_mm, 0, 20))
        messages << QStringLiteral("缩进距离必须在 0 到 20mm 之间");
    // Only the shape is checked here; the digits are read when the colour is written.
    if (!color_hex.startsWith(QLatin1Char('#')) || color_hex.size() != 7)
        messages << QStringLiteral("正文颜色格式必须为 #RRGGBB");
    return messages;
}

// Looks only at the fields the current mode depends on. An empty selection matters in the
// selected-paragraphs mode alone, and the page numbers matter in the page-range mode alone.
QStringList BodyRangeConfig::validate() const
{
    QStringList messages;
    if (mode == QString::fromUtf8(body::RangeMode::SELECTED)) {
        if (selected_paragraph_indices.isEmpty())
            messages << QStringLiteral("请至少选择一个正文段落");
    } else if (mode == QString::fromUtf8(body::RangeMode::PAGE_RANGE)) {
        // Both pages must be present before the next branch dereferences them. There, pages 3 to 3
        // pass as a single page, while 3 to 2 or a start of 0 is refused.
        if (!page_start || !page_end)
            messages << QStringLiteral("请填写起始页码和结束页码");
        else if (*page_start <= 0 || *page_end < *page_start)
            messages << QStringLiteral("页码范围无效");
    }
    return messages;
}

// ---------------------------------------------------------------------------
// Defaults of a freshly built body editor, and JSON over them.

BodyRangeConfig default_body_range_config()
{
    // The editor's two page boxes start at 1 and are read in every mode.
    BodyRangeConfig config;
    // With both pages set to 1, switching the mode to a page range gives a record that already
    // passes validate; a plain BodyRangeConfig has neither page and would not.
    config.page_start = 1;
    config.page_end = 1;
    return config;
}

BodyStyleConfig default_body_style_config() { return BodyStyleConfig{}; }

namespace {

QString type_error(const QString& key, const char* expected)
{
    return QStringLiteral("配置项“%1”的类型不正确，应为%2").arg(key, QString::fromUtf8(expected));
}

QString unknown_key(const QString& key) { return QStringLiteral("未知的配置项“%1”").arg(key); }

// JSON numbers arrive as doubles, so a whole value such as 3.0 is taken as 3 while 2.5 is refused.
// On failure out is left untouched.
bool as_int(const QJsonValue& value, int& out)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // The range has to be tested before the cast, because converting a double that does not fit
    // into an int is undefined behaviour.
    if (!std::isfinite(d) || std::floor(d) != d || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(d);
    return true;
}

// Each reader returns "" or the error message for its key.
using FieldReader = std::function<QString(const QString& key, const QJsonValue& value)>;

// The returned reader keeps a reference to target and writes to it only when called, so target
// must outlive the reader. The other field builders below work the same way.
FieldReader text_field(QString& target)
{
    return [&target](const QString& key, const QJsonValue& value) {
        if (!value.isString())
            return type_error(key, "文本");
        target = value.toString();
        return QString();
    };
}

FieldReader number_field(double& target)
{
    return [&target](const QString& key, const QJsonValue& value) {
        if (!value.isDouble())
            return type_error(key, "数值");
        target = value.toDouble();
        return QString();
    };
}

FieldReader bool_field(bool& target)
{
    return [&target](const QString& key, const QJsonValue& value) {
        if (!value.isBool())
            return type_error(key, "布尔值");
        target = value.toBool();
        return QString();
    };
}

FieldReader text_list_field(QStringList& target)
{
    return [&target](const QString& key, const QJsonValue& value) {
        if (!value.isArray())
            return type_error(key, "文本列表");
        // Items are gathered apart from the target, so a wrong item in the middle leaves the old
        // list whole. A good list replaces the old one rather than adding to it, and an empty
        // array clears it.
        QStringList items;
        for (const QJsonValue& item : value.toArray()) {
            if (!item.isString())
                return type_error(key, "文本列表");
            items << item.toString();
        }
        target = items;
        return QString();
    };
}

FieldReader int_list_field(QList<int>& target)
{
    return [&target](const QString& key, const QJsonValue& value) {
        if (!value.isArray())
            return type_error(key, "整数列表");
        QList<int> items;
        for (const QJsonValue& item : value.toArray()) {
            int n = 0;
            if (!as_int(item, n))
                return type_error(key, "整数列表");
            items << n;
        }
        target = items;
        return QString();
    };
}

// null clears the value (absent), an integer sets it.
FieldReader optional_int_field(std::optional<int>& target)
{
    return [&target](const QString& key, const QJsonValue& value) {
        // Null differs from a missing key: with page_start at its default of 1, null leaves it
        // without a value, while a missing key keeps the 1.
        if (value.isNull()) {
            target.reset();
            return QString();
        }
        int n = 0;
        if (!as_int(value, n))
            return type_error(key, "整数");
        target = n;
        return QString();
    };
}

// Walks the keys of the JSON, not the list of fields, so fields the JSON does not mention keep
// their values and a misspelt key is reported instead of ignored. It stops at the first error,
// when earlier entries may already have been written; that is why callers bind the readers to a
// copy.
QString read_fields(const QJsonObject& json, const std::vector<std::pair<const char*, FieldReader>>& fields)
{
    for (auto it = json.begin(); it != json.end(); ++it) {
        const FieldReader* reader = nullptr;
        for (const auto& [name, field] : fields) {
            if (it.key() == QLatin1String(name)) {
                reader = &field;
                break;
            }
        }
        if (!reader)
            return unknown_key(it.key());
        const QString error = (*reader)(it.key(), it.value());
        if (!error.isEmpty())
            return error;
    }
    return {};
}

}  // namespace

QString read_body_range_config(const QJsonObject& json, BodyRangeConfig& config)
{
    // Work on a copy so that a rejected object leaves the configuration as it was.
    BodyRangeConfig c = config;
    // The readers refer to members of c, so c has to be declared before them and stay in place
    // until this call returns.
    const QString error = read_fields(json, {
        {"mode", text_field(c.mode)},
        {"page_start", optional_int_field(c.page_start)},
        {"page_end", optional_int_field(c.page_end)},
        {"selected_paragraph_indices", int_list_field(c.selected_paragraph_indices)},
        {"exclude_keywords", text_list_field(c.exclude_keywords)},
    });
    if (error.isEmpty())
        config = c;
    return error;
}

QString read_body_style_config(const QJsonObject& json, BodyStyleConfig& config)
{
    // Starts from the caller's values, so a JSON object holding only font_size_px changes that
    // field and keeps the rest. A new field of the record needs an entry in the list below, or its
    // key is refused as unknown.
    BodyStyleConfig c = config;
    const QString error = read_fields(json, {
        {"font_name", text_field(c.font_name)},
        {"font_size_px", number_field(c.font_size_px)},
        {"line_spacing", number_field(c.line_spacing)},
        {"space_before_mm", number_field(c.space_before_mm)},
        {"space_after_mm", number_field(c.space_after_mm)},
        {"alignment", text_field(c.alignment)},
        {"color_hex", text_field(c.color_hex)},
        {"indent_mode", text_field(c.indent_mode)},
        {"indent_scope", text_field(c.indent_scope)},
        {"indent_mm", number_field(c.indent_mm)},
        {"keywords", text_list_field(c.keywords)},
        {"keyword_bold", bool_field(c.keyword_bold)},
        {"keyword_italic", bool_field(c.keyword_italic)},
        {"keyword_underline", bool_field(c.keyword_underline)},
        {"keyword_color_hex", text_field(c.keyword_color_hex)},
        {"list_mode", text_field(c.list_mode)},
        {"quote_color_hex", text_field(c.quote_color_hex)},
    });
    if (error.isEmpty())
        config = c;
    return error;
}

}  // namespace quorvane
