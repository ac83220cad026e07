// What a freshly built caption panel returns, and reading a caption
// configuration from JSON ({"figure": {...}, "table": {...}, "formula": {...}}
// with the record field names).
#include "core/format/module_defaults.h"

#include <QJsonValue>

#include <cmath>
#include <functional>
#include <vector>

namespace quorvane {

// Supplies the starting caption configuration and lays JSON settings over an existing one. For
// each of the three sections a table of fields pairs a JSON key with a setter that checks the
// value's type and stores it through a member pointer. read_caption_config picks the table by
// section, and read_record looks up every key of the section in it and runs the setter. Errors
// travel back as message strings, where an empty string means success, and the caller's
// configuration is replaced only when the whole object was accepted.
CaptionConfig default_caption_config()
{
    CaptionConfig c;
    // The alignment boxes of the panel start on their first item.
    c.figure.alignment = QStringLiteral("左对齐");
    c.table.alignment = QStringLiteral("左对齐");
    c.table.cell_h_align = QStringLiteral("左对齐");
    c.formula.alignment = QStringLiteral("左对齐");
    return c;
}

namespace {

// One field of a record: its name and how a JSON value is laid over it.
// The setter returns the expected type's Chinese name on a type mismatch.
template <typename Record>
struct Field {
    const char* name;
    // An empty return means the value was stored. The setters below test the type before they
    // assign, so a mismatch leaves the member as it was.
    std::function<QString(const QJsonValue&, Record&)> set;
};

// The member pointer is captured by value, so the returned field stays valid after this call and
// works on whichever record it is given. Only the JSON type is checked: a text that names no known
// alignment or colour is stored as it stands.
template <typename Record>
Field<Record> text_field(const char* name, QString Record::*member)
{
    return {name, [member](const QJsonValue& v, Record& r) -> QString {
                if (!v.isString())
                    return QStringLiteral("文本");
                r.*member = v.toString();
                return {};
            }};
}

// Whole and fractional JSON numbers are both accepted. A number written as a string, such as "12",
// is refused rather than converted.
template <typename Record>
Field<Record> real_field(const char* name, double Record::*member)
{
    return {name, [member](const QJsonValue& v, Record& r) -> QString {
                if (!v.isDouble())
                    return QStringLiteral("数字");
                r.*member = v.toDouble();
                return {};
            }};
}

template <typename Record>
Field<Record> int_field(const char* name, int Record::*member)
{
    return {name, [member](const QJsonValue& v, Record& r) -> QString {
                const double d = v.toDouble();
                if (!v.isDouble() || d != std::floor(d) || std::abs(d) > 1e9)
                    return QStringLiteral("整数");
                r.*member = static_cast<int>(d);
                return {};
            }};
}

// The numbers 0 and 1 do not count as booleans here and give the type error.
template <typename Record>
Field<Record> bool_field(const char* name, bool Record::*member)
{
    return {name, [member](const QJsonValue& v, Record& r) -> QString {
                if (!v.isBool())
                    return QStringLiteral("布尔值");
                r.*member = v.toBool();
                return {};
            }};
}

// Keys absent from the JSON keep the record's present values, and an empty object changes nothing.
// It stops at the first faulty key, by which time earlier keys are already written to the record,
// so the caller must pass one it can throw away.
template <typename Record>
QString read_record(const QJsonValue& value, const QString& key, const std::vector<Field<Record>>& fields,
                    Record& record)
{
    if (!value.isObject())
        return QStringLiteral("配置项“%1”的类型错误：应为对象").arg(key);
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const Field<Record>* field = nullptr;
        for (const auto& f : fields)
            if (it.key() == QLatin1String(f.name))
                field = &f;
        // The section name is put in front so that a message points at the exact entry, for
        // example "figure.bold".
        const QString path = key + QLatin1Char('.') + it.key();
        if (!field)
            return QStringLiteral("未知的配置项“%1”").arg(path);
        const QString expected = field->set(it.value(), record);
        // Both placeholders are filled in one arg call, so a key that itself contains "%2" is not
        // taken for the second placeholder.
        if (!expected.isEmpty())
            return QStringLiteral("配置项“%1”的类型错误：应为%2").arg(path, expected);
    }
    return {};
}

// A member becomes settable from JSON only through an entry here. Without one its key is reported
// as unknown, even if the record has the member.
const std::vector<Field<CaptionStyle>>& figure_fields()
{
    using R = CaptionStyle;
    // Built once, on the first call, and shared afterwards. The entries hold member pointers and
    // no record, so sharing them is harmless.
    static const std::vector<Field<R>> f = {
        text_field("font_name", &R::font_name),   real_field("font_size", &R::font_size),
        bool_field("bold", &R::bold),             bool_field("italic", &R::italic),
        text_field("color_name", &R::color_name), text_field("alignment", &R::alignment),
        int_field("space_before", &R::space_before), int_field("space_after", &R::space_after),
        real_field("line_spacing", &R::line_spacing), text_field("number_format", &R::number_format),
        bool_field("style_enabled", &R::style_enabled), bool_field("numbering_enabled", &R::numbering_enabled)};
    return f;
}

// The caption_ keys belong to the table's own record, so they are read from the "table" section
// next to the layout, border and cell settings.
const std::vector<Field<TableConfig>>& table_fields()
{
    using R = TableConfig;
    static const std::vector<Field<R>> f = {
        text_field("font_name", &R::font_name),
        real_field("font_size", &R::font_size),
        bool_field("bold", &R::bold),
        bool_field("italic", &R::italic),
        text_field("color_name", &R::color_name),
        text_field("alignment", &R::alignment),
        int_field("space_before", &R::space_before),
        int_field("space_after", &R::space_after),
        real_field("line_spacing", &R::line_spacing),
        text_field("table_align", &R::table_align),
        text_field("width_mode", &R::width_mode),
        bool_field("repeat_header", &R::repeat_header),
        real_field("outer_border_width", &R::outer_border_width),
        real_field("inner_border_width", &R::inner_border_width),
        text_field("header_bg_color", &R::header_bg_color),
        text_field("content_bg_color", &R::content_bg_color),
        text_field("cell_h_align", &R::cell_h_align),
        text_field("cell_v_align", &R::cell_v_align),
        int_field("cell_padding", &R::cell_padding),
        text_field("caption_font_name", &R::caption_font_name),
        real_field("caption_font_size", &R::caption_font_size),
        bool_field("caption_bold", &R::caption_bold),
        int_field("caption_gap", &R::caption_gap),
        text_field("number_format", &R::number_format),
        bool_field("style_enabled", &R::style_enabled),
        bool_field("layout_enabled", &R::layout_enabled),
        bool_field("borders_enabled", &R::borders_enabled),
        bool_field("cells_enabled", &R::cells_enabled),
        bool_field("caption_enabled", &R::caption_enabled)};
    return f;
}

// Shares many key names with the figure list but needs its own, since a member pointer is tied to
// its record type. It adds number_gap, blank_lines, formula_mode and advanced_enabled.
const std::vector<Field<FormulaConfig>>& formula_fields()
{
    using R = FormulaConfig;
    static const std::vector<Field<R>> f = {
        text_field("font_name", &R::font_name),     real_field("font_size", &R::font_size),
        bool_field("bold", &R::bold),               bool_field("italic", &R::italic),
        text_field("color_name", &R::color_name),   text_field("alignment", &R::alignment),
        int_field("space_before", &R::space_before), int_field("space_after", &R::space_after),
        real_field("line_spacing", &R::line_spacing), text_field("number_format", &R::number_format),
        int_field("number_gap", &R::number_gap),    int_field("blank_lines", &R::blank_lines),
        text_field("formula_mode", &R::formula_mode), bool_field("style_enabled", &R::style_enabled),
        bool_field("numbering_enabled", &R::numbering_enabled), bool_field("advanced_enabled", &R::advanced_enabled)};
    return f;
}

}  // namespace

// Returns an empty string on success, otherwise the message for the first fault met. Sections
// missing from the JSON stay as they are in config, so {"figure": {"bold": true}} changes that one
// member alone.
QString read_caption_config(const QJsonObject& json, CaptionConfig& config)
{
    // Work on a copy so that a faulty object leaves the configuration as it was.
    CaptionConfig result = config;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString key = it.key();
        QString error;
        if (key == QStringLiteral("figure"))
            error = read_record(it.value(), key, figure_fields(), result.figure);
        else if (key == QStringLiteral("table"))
            error = read_record(it.value(), key, table_fields(), result.table);
        else if (key == QStringLiteral("formula"))
            error = read_record(it.value(), key, formula_fields(), result.formula);
        else
            error = QStringLiteral("未知的配置项“%1”").arg(key);
        if (!error.isEmpty())
            return error;
    }
    // Reached only when every section was read without error, which makes the update all or
    // nothing.
    config = result;
    return {};
}

}  // namespace quorvane
