// The header/footer configuration of a freshly built "页眉页脚" panel, and
// reading one from JSON.
#include "core/format/module_defaults.h"

#include <QJsonValue>
#include <QMetaType>
#include <QStringList>

#include <cmath>

namespace quorvane {

namespace {

// A page-number rule: the front-matter one for the sections before the one
// where the main matter begins, the body one for the others.
QVariantMap rule_map(const QString& format)
{
    return {
        {QStringLiteral("page_num_format"), format},
        {QStringLiteral("page_start"), 1},
        {QStringLiteral("page_position"), QStringLiteral("居中")},
        {QStringLiteral("font_name"), QStringLiteral("宋体")},
        {QStringLiteral("font_size"), 10.0},
    };
}

// Settings written before the rules lost their own range box still name
// one ("section_page_rules.preface.apply_range"): read, as the box was,
// without effect. Which sections the headers and footers reach is the
// top-level "apply_range".
bool is_former_rule_range(const QString& path)
{
    return path == QLatin1String("section_page_rules.preface.apply_range") ||
           path == QLatin1String("section_page_rules.body.apply_range");
}

QString type_name(int type_id)
{
    switch (type_id) {
    case QMetaType::Bool: return QStringLiteral("布尔值（true 或 false）");
    case QMetaType::Int: return QStringLiteral("整数");
    case QMetaType::Double: return QStringLiteral("数字");
    case QMetaType::QString: return QStringLiteral("文本");
    default: return QStringLiteral("对象");
    }
}

// Distances in millimetres: whole numbers from the panel, fractions allowed.
bool is_real_valued(const QString& key) { return key == QLatin1String("top_margin"); }

// Lays `json` over `map`, key by key. Only the keys of `schema` (the default
// map at this level) are accepted, each with the type of its default value.
// `prefix` names the enclosing keys in messages.
QString lay_over(const QJsonObject& json, QVariantMap& map, const QVariantMap& schema, const QString& prefix)
{
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        const QString path = prefix + it.key();
        auto model = schema.constFind(it.key());
        if (model == schema.constEnd() && is_former_rule_range(path) && it.value().isString())
            continue;
        if (model == schema.constEnd())
            return QStringLiteral("页眉页脚配置中没有“%1”这一项").arg(path);
        const QJsonValue value = it.value();
        const int type_id = model->typeId();
        const QString wrong = QStringLiteral("页眉页脚配置项“%1”应为%2")
                                  .arg(path, type_name(is_real_valued(it.key()) ? QMetaType::Double : type_id));
        QVariant& target = map[it.key()];
        switch (type_id) {
        case QMetaType::Bool:
            if (!value.isBool())
                return wrong;
            target = value.toBool();
            break;
        case QMetaType::Int: {
            const double d = value.toDouble();
            if (!value.isDouble() || !std::isfinite(d) || std::abs(d) > 1e9)
                return wrong;
            if (d == std::floor(d))
                target = static_cast<int>(d);
            else if (is_real_valued(it.key()))
                target = d;
            else
                return wrong;
            break;
        }
        case QMetaType::Double:
            if (!value.isDouble())
                return wrong;
            target = value.toDouble();
            break;
        case QMetaType::QString:
            if (!value.isString())
                return wrong;
            target = value.toString();
            break;
        default: {
            if (!value.isObject())
                return wrong;
            const QVariantMap inner_schema = model->toMap();
            QVariantMap inner = target.isValid() ? target.toMap() : inner_schema;
            const QString error = lay_over(value.toObject(), inner, inner_schema, path + QLatin1Char('.'));
            if (!error.isEmpty())
                return error;
            target = inner;
            break;
        }
        }
    }
    return {};
}

}  // namespace

QVariantMap default_header_footer_config()
{
    const QVariantMap header = {
        {QStringLiteral("enabled"), true},
        {QStringLiteral("content"), QString()},
        {QStringLiteral("font_name"), QStringLiteral("宋体")},
        {QStringLiteral("font_size"), 10.0},
        {QStringLiteral("color_name"), QStringLiteral("自动")},
        {QStringLiteral("bold"), false},
        {QStringLiteral("italic"), false},
        {QStringLiteral("alignment"), QStringLiteral("居中")},
        {QStringLiteral("border_style"), QStringLiteral("无")},
        {QStringLiteral("top_margin"), 15},
        {QStringLiteral("first_page_different"), false},
        {QStringLiteral("odd_even_different"), false},
    };
    const QVariantMap footer = {
        {QStringLiteral("enabled"), true},
        {QStringLiteral("page_num_format"), QStringLiteral("阿拉伯数字")},
        {QStringLiteral("page_start"), 1},
        {QStringLiteral("page_position"), QStringLiteral("居中")},
        {QStringLiteral("font_name"), QStringLiteral("宋体")},
        {QStringLiteral("font_size"), 10.0},
        {QStringLiteral("note"), QString()},
    };
    const QVariantMap rules = {
        {QStringLiteral("enabled"), true},
        {QStringLiteral("preface"), rule_map(QStringLiteral("罗马数字（大写）"))},
        {QStringLiteral("body"), rule_map(QStringLiteral("阿拉伯数字"))},
    };
    return {
        {QStringLiteral("enabled"), true},
        {QStringLiteral("first_page_different"), false},
        {QStringLiteral("odd_even_different"), false},
        {QStringLiteral("apply_range"), QStringLiteral("整篇文档")},
        {QStringLiteral("header"), header},
        {QStringLiteral("footer"), footer},
        {QStringLiteral("section_page_rules"), rules},
    };
}

QString read_header_footer_config(const QJsonObject& json, QVariantMap& config)
{
    // Work on a copy so that a rejected object changes nothing.
    const QVariantMap schema = default_header_footer_config();
    QVariantMap result = config.isEmpty() ? schema : config;
    const QString error = lay_over(json, result, schema, {});
    if (!error.isEmpty())
        return error;
    config = result;
    return {};
}

}  // namespace quorvane
