// The cover configuration of a freshly built "封面格式" panel, and reading
// one from JSON over an existing configuration.
#include "core/format/module_defaults.h"

#include <QJsonValue>

namespace quorvane {

namespace {

// Builds the default cover settings as nested variant maps and lays JSON over a given
// configuration. The default map is also the schema: lay_over accepts only keys found in it and
// takes the expected type from the value stored there, descending into nested maps by calling
// itself. Changing a default's type or adding a key therefore changes what JSON is accepted. A
// message string reports failure, and an empty one means success.
QVariantMap text_style(const QString& font, const QString& size, bool bold, const QString& color,
                       double before, double after)
{
    return {{"enabled", true},
            {"font_name", font},
            {"font_size", size},
            {"bold", bold},
            {"italic", false},
            {"color_name", color},
            {"alignment", QStringLiteral("居中")},
            {"space_before", before},
            {"space_after", after}};
}

QString type_name(const QVariant& model, const QString& key)
{
    // Tested before the stored type, because the default size is a text and the message would
    // otherwise leave out that a number is allowed too.
    if (key == QLatin1String("font_size"))
        return QStringLiteral("字号名称或数字");
    switch (model.typeId()) {
    case QMetaType::Bool: return QStringLiteral("布尔值");
    case QMetaType::Double: return QStringLiteral("数字");
    case QMetaType::QString: return QStringLiteral("文本");
    default: return QStringLiteral("对象");
    }
}

// Lays `json` over `target`, allowing exactly the keys of `model` with the
// types of its values. `path` names the enclosing key for messages.
QString lay_over(const QJsonObject& json, const QVariantMap& model, QVariantMap& target, const QString& path)
{
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString key = it.key();
        const QString full = path.isEmpty() ? key : path + QLatin1Char('.') + key;
        if (!model.contains(key))
            return QStringLiteral("封面格式配置中有未知的键“%1”").arg(full);
        const QVariant& expected = model[key];
        const QJsonValue value = it.value();
        const QString wrong = QStringLiteral("封面格式配置的键“%1”类型错误，应为%2").arg(full, type_name(expected, key));

        if (expected.typeId() == QMetaType::QVariantMap) {
            if (!value.isObject())
                return wrong;
            // A QVariant holds its map by value, so the inner map is copied out, changed and
            // stored back below. With {"title": {"bold": false}} the other title keys keep their
            // present values; the recursive call reports faults under the path "title.bold".
            QVariantMap inner = target.value(key).toMap();
            const QString error = lay_over(value.toObject(), expected.toMap(), inner, full);
            if (!error.isEmpty())
                return error;
            target[key] = inner;
        } else if (key == QLatin1String("font_size")) {
            // The stored type follows the JSON, so readers of font_size must handle both a text
            // and a double.
            if (value.isString())
                target[key] = value.toString();
            else if (value.isDouble())
                target[key] = value.toDouble();
            else
                return wrong;
        } else if (expected.typeId() == QMetaType::Bool) {
            if (!value.isBool())
                return wrong;
            target[key] = value.toBool();
        } else if (expected.typeId() == QMetaType::Double) {
            if (!value.isDouble())
                return wrong;
            target[key] = value.toDouble();
        } else {
            if (!value.isString())
                return wrong;
            target[key] = value.toString();
        }
    }
    return {};
}

}  // namespace

QVariantMap default_cover_config()
{
    // Numbers here must be written as doubles. A plain 3 would be stored as an int, which lay_over
    // matches to none of its typed branches, so it would demand a text for that key.
    const QVariantMap page = {{"top_margin_cm", 2.8},
                              {"bottom_margin_cm", 2.8},
                              {"left_margin_cm", 2.6},
                              {"right_margin_cm", 2.6},
                              {"vertical_mode", QStringLiteral("整体居中")}};
    return {{"enabled", true},
            {"auto_detect_first_page", true},
            {"exclude_header_footer", true},
            {"exclude_toc", true},
            {"exclude_heading", true},
            {"exclude_body", true},
            {"title", text_style("黑体", "二号", true, "黑色", 96.0, 18.0)},
            {"subtitle", text_style("宋体", "四号", false, "自动", 0.0, 72.0)},
            {"unit", text_style("宋体", "小四", false, "自动", 60.0, 10.0)},
            {"date", text_style("宋体", "小四", false, "自动", 0.0, 0.0)},
            {"page", page}};
}

QString read_cover_config(const QJsonObject& json, QVariantMap& config)
{
    // lay_over writes keys as it goes and may stop halfway, so it works on a copy that replaces
    // config only when no error came back.
    QVariantMap result = config;
    const QString error = lay_over(json, default_cover_config(), result, {});
    if (error.isEmpty())
        config = result;
    return error;
}

}  // namespace quorvane
