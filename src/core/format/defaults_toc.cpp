// The table-of-contents configuration as the freshly built TOC tab gives it,
// and JSON laid over it.
#include "core/format/module_defaults.h"
#include "core/format/toc_formatter.h"

#include <QJsonValue>
#include <QRegularExpression>

namespace quorvane {

namespace {

// Builds the default table-of-contents settings and lays JSON over an existing map of them.
// read_toc_config copies the caller's map, and overlay writes the JSON into that copy, taking the
// copy's own keys and value types as the schema. The merged result is then checked for a digit in
// show_levels and a listed number_style in the five levels. The first problem comes back as a
// message and leaves the caller's map alone; an empty string means the copy was stored.
QVariantMap default_level_map()
{
    // The type of a value matters as much as the value, because overlay picks its check by it: 0.0
    // makes "indent" numeric, while a string makes "alignment" text.
    return {
        {"font_name", QStringLiteral("宋体")},
        {"font_size", QStringLiteral("小四")},
        {"color_name", QStringLiteral("自动")},
        {"bold", true},
        {"italic", false},
        {"alignment", QStringLiteral("两端对齐")},
        {"indent", 0.0},
        {"indent_unit", QStringLiteral("字符")},
        {"space_before", 0.5},
        {"space_before_unit", QStringLiteral("行")},
        {"space_after", 0.5},
        {"space_after_unit", QStringLiteral("行")},
        {"line_spacing", QStringLiteral("1.5倍行距")},
        {"leader_style", QStringLiteral("点线(......)")},
        {"number_style", toc::FOLLOW_HEADINGS()},
        {"number_spacing", 1.0},
        {"number_spacing_unit", QStringLiteral("字符")},
    };
}

QString wrong_type(const QString& key, const QString& expected)
{
    return QStringLiteral("目录格式配置的键“%1”类型错误，应为%2").arg(key, expected);
}

// Accepts the integer types too, so a map that holds 1 as an Int is still treated as numeric;
// overlay then stores the new value as a double.
bool is_number(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Float;
}

// Lays `json` over `config`, accepting exactly the keys `config` has, each
// with the JSON type of its current value ("font_size" may also be a number
// of points). `path` names the enclosing key in messages.
QString overlay(const QJsonObject& json, QVariantMap& config, const QString& path)
{
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        const QString name = path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key();
        // The map being filled is also the schema, so a key must already be present to be set. An
        // empty map therefore refuses any key.
        const auto slot = config.find(it.key());
        if (slot == config.end())
            return QStringLiteral("目录格式配置中有未知的键“%1”").arg(name);
        const QJsonValue value = it.value();
        const QVariant current = *slot;
        if (current.typeId() == QMetaType::QVariantMap) {
            if (!value.isObject())
                return wrong_type(name, QStringLiteral("对象"));
            // The nested map is a copy and has to be written back after the recursion. The
            // extended path makes a message name "title.bold" rather than "bold".
            QVariantMap inner = current.toMap();
            const QString error = overlay(value.toObject(), inner, name);
            if (!error.isEmpty())
                return error;
            *slot = inner;
        } else if (current.typeId() == QMetaType::Bool) {
            if (!value.isBool())
                return wrong_type(name, QStringLiteral("布尔值"));
            *slot = value.toBool();
        } else if (is_number(current)) {
            if (!value.isDouble())
                return wrong_type(name, QStringLiteral("数字"));
            *slot = value.toDouble();
        } else if (it.key() == QLatin1String("font_size")) {
            // Reached while the stored size is text: a string is taken as it is, and a number has
            // to be above zero, so 10.5 is stored and 0 refused.
            if (value.isString())
                *slot = value.toString();
            else if (value.isDouble() && value.toDouble() > 0)
                *slot = value.toDouble();
            else
                return wrong_type(name, QStringLiteral("字号名称或数字"));
        } else {
            if (!value.isString())
                return wrong_type(name, QStringLiteral("文本"));
            *slot = value.toString();
        }
    }
    return {};
}

}  // namespace

QVariantMap default_toc_config()
{
    QVariantMap config{
        {"enabled", true},
        {"show_levels", QStringLiteral("3级")},
        {"show_page_num", true},
        {"page_num_align", QStringLiteral("右对齐")},
        // The panel's title controls have no colour: the formatter writes black.
        {"title", QVariantMap{{"font_name", QStringLiteral("黑体")},
                              {"font_size", QStringLiteral("小二")},
                              {"bold", true},
                              {"italic", false},
                              {"alignment", QStringLiteral("居中对齐")}}},
    };
    for (int level = 1; level <= 5; ++level)
        config.insert(QStringLiteral("level%1").arg(level), default_level_map());
    return config;
}

QString read_toc_config(const QJsonObject& json, QVariantMap& config)
{
    QVariantMap result = config;
    const QString error = overlay(json, result, {});
    if (!error.isEmpty())
        return error;
    // With Unicode properties, \d also matches digits outside ASCII, so a full-width "３级" passes
    // like "3级".
    static const QRegularExpression digits(QStringLiteral("\\d"), QRegularExpression::UseUnicodePropertiesOption);
    const QString levels = result.value(QStringLiteral("show_levels")).toString();
    // Tests the merged value, so one already in the caller's map is checked even when the JSON
    // does not name it. A map without the key passes.
    if (result.contains(QStringLiteral("show_levels")) && !digits.match(levels).hasMatch())
        return QStringLiteral("目录格式配置的键“show_levels”应含有层级数字（如“3级”），现为“%1”").arg(levels);
    for (int level = 1; level <= 5; ++level) {
        const QString key = QStringLiteral("level%1").arg(level);
        // A missing level yields an empty map, which the contains test below skips.
        const QVariantMap level_map = result.value(key).toMap();
        const QString style = level_map.value(QStringLiteral("number_style")).toString();
        if (level_map.contains(QStringLiteral("number_style")) && !toc::NUMBER_STYLES().contains(style))
            return QStringLiteral("目录格式配置的键“%1.number_style”应为%2之一，现为“%3”")
                .arg(key, toc::NUMBER_STYLES().join(QStringLiteral("、")), style);
    }
    config = result;
    return {};
}

}  // namespace quorvane
