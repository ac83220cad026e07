// Heading defaults (what a fresh heading panel returns) and reading a heading
// configuration from JSON.
#include "core/format/module_defaults.h"

#include <QJsonValue>

namespace quorvane {

// Supplies the default heading configuration and applies a JSON object to an existing one.
// read_heading_config matches each key to a level, then either clears that level's style on null
// or hands the object to read_style, which changes just the fields it names. Errors come back as
// message strings, empty meaning success. The caller's configuration is replaced once the whole
// object has been read.
HeadingConfig default_heading_config() { return HeadingConfig(); }

namespace {

// Returns a reference into config, so resetting or assigning through it changes that level in
// place; it must not outlive config. H5 is reached through the default branch.
std::optional<HeadingStyle>& level_field(HeadingConfig& config, HeadingLevel level)
{
    switch (level) {
    case HeadingLevel::H1: return config.h1;
    case HeadingLevel::H2: return config.h2;
    case HeadingLevel::H3: return config.h3;
    case HeadingLevel::H4: return config.h4;
    default: return config.h5;
    }
}

QString type_error(const QString& key, const QString& expected)
{
    return QStringLiteral("标题配置项“%1”的类型错误：应为%2").arg(key, expected);
}

// Lays `json` over `style`; "" or a message naming the key.
QString read_style(const QJsonObject& json, const QString& prefix, HeadingStyle& style)
{
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString key = prefix + QLatin1Char('.') + it.key();
        const QJsonValue v = it.value();
        const QString& name = it.key();
        // The three helpers check the JSON type before they write, so a wrong type leaves the
        // field alone and yields a message with the full key, such as "h2.bold".
        auto text = [&](QString& field) -> QString {
            if (!v.isString())
                return type_error(key, QStringLiteral("文本"));
            field = v.toString();
            return {};
        };
        auto number = [&](double& field) -> QString {
            if (!v.isDouble())
                return type_error(key, QStringLiteral("数字"));
            field = v.toDouble();
            return {};
        };
        auto boolean = [&](bool& field) -> QString {
            if (!v.isBool())
                return type_error(key, QStringLiteral("true 或 false"));
            field = v.toBool();
            return {};
        };
        QString error;
        if (name == QLatin1String("font_name"))
            error = text(style.font_name);
        else if (name == QLatin1String("font_size"))
            error = number(style.font_size);
        else if (name == QLatin1String("bold"))
            error = boolean(style.bold);
        else if (name == QLatin1String("italic"))
            error = boolean(style.italic);
        else if (name == QLatin1String("color_name"))
            error = text(style.color_name);
        else if (name == QLatin1String("alignment"))
            error = text(style.alignment);
        else if (name == QLatin1String("space_before"))
            error = number(style.space_before);
        else if (name == QLatin1String("space_after"))
            error = number(style.space_after);
        else if (name == QLatin1String("line_spacing"))
            error = number(style.line_spacing);
        else
            error = QStringLiteral("标题配置中有未知的配置项“%1”").arg(key);
        // Stops at the first bad key. Fields read before it stay changed in style, which the
        // caller then discards.
        if (!error.isEmpty())
            return error;
    }
    return {};
}

}  // namespace

QString read_heading_config(const QJsonObject& json, HeadingConfig& config)
{
    // Work on a copy so that a faulty object leaves the configuration as it was.
    HeadingConfig result = config;
    // Consulted when a level holds no style; the dereference below needs a default style for that
    // level.
    const HeadingConfig defaults;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString key = it.key();
        std::optional<HeadingLevel> level;
        // The level's numeric value forms the key: value 2 is matched by "h2", while "H2" matches
        // nothing and is refused.
        for (HeadingLevel l : ALL_HEADING_LEVELS)
            if (key == QStringLiteral("h%1").arg(static_cast<int>(l)))
                level = l;
        if (!level)
            return QStringLiteral("标题配置中有未知的配置项“%1”").arg(key);
        const QJsonValue v = it.value();
        std::optional<HeadingStyle>& field = level_field(result, *level);
        // Null and {} differ: null clears the level, while {} gives a cleared level its default
        // style and leaves a set one unchanged.
        if (v.isNull()) {
            field.reset();  // level switched off
            continue;
        }
        if (!v.isObject())
            return type_error(key, QStringLiteral("对象或 null"));
        // A level switched on again starts from its default style.
        HeadingStyle style = field ? *field : *defaults.get_style(*level);
        const QString error = read_style(v.toObject(), key, style);
        if (!error.isEmpty())
            return error;
        field = style;
    }
    config = result;
    return {};
}

}  // namespace quorvane
