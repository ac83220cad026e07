// --config of quorvane-cli format: module configurations from a JSON object.
#include "cli/cli.h"

#include "core/format/module_defaults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <functional>
#include <utility>
#include <vector>

namespace quorvane::cli {

// Reads a JSON file into an object and applies its keys to a BatchOptions, reporting errors as
// text, with "" for success. read_json_object_file delivers the object, and apply_config_json
// checks its keys before handing each known section to the reader for it. split_option is separate
// and serves the argument parser: "--jobs=4" becomes "--jobs" and "4", "--jobs=" has an empty
// value rather than none, and an argument without two leading dashes stays whole.
OptionArg split_option(const QString& arg)
{
    if (const qsizetype eq = arg.indexOf(u'='); arg.startsWith(QStringLiteral("--")) && eq > 0)
        return {arg.left(eq), arg.mid(eq + 1)};
    return {arg, std::nullopt};
}

// The object is assigned only after the last check, so the caller's value survives every error.
QString read_json_object_file(const QString& file, QJsonObject& object)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取配置文件“%1”：%2").arg(file, f.errorString());
    QJsonParseError parse_error;
    // A configuration is a few kilobytes; the cap keeps a wrong file from
    // being read whole.
    const QJsonDocument doc = QJsonDocument::fromJson(f.read(16 << 20), &parse_error);
    // 16 << 20 bytes are 16 MiB; a longer file is cut there and normally fails here as incomplete
    // JSON.
    if (parse_error.error != QJsonParseError::NoError)
        return QStringLiteral("配置文件“%1”不是有效的 JSON：%2（位置 %3）")
            .arg(file, parse_error.errorString())
            .arg(parse_error.offset);
    if (!doc.isObject())
        return QStringLiteral("配置文件“%1”的内容应为 JSON 对象").arg(file);
    object = doc.object();
    return {};
}

// An unknown key is found before any reader runs and leaves the options untouched. A section that
// fails later does not undo those already applied, so the options should be dropped on error.
// Absent keys change nothing.
QString apply_config_json(const QJsonObject& json, BatchOptions& o)
{
    using Reader = std::function<QString(const QJsonObject&)>;
    const std::vector<std::pair<QString, Reader>> readers = {
        {QStringLiteral("heading"), [&](const QJsonObject& j) { return read_heading_config(j, o.heading_config); }},
        {QStringLiteral("caption"), [&](const QJsonObject& j) { return read_caption_config(j, o.caption_config); }},
        {QStringLiteral("toc"), [&](const QJsonObject& j) { return read_toc_config(j, o.toc_config); }},
        {QStringLiteral("cover"), [&](const QJsonObject& j) { return read_cover_config(j, o.cover_config); }},
        {QStringLiteral("header_footer"),
         [&](const QJsonObject& j) { return read_header_footer_config(j, o.header_footer_config); }},
        {QStringLiteral("body_range"),
         [&](const QJsonObject& j) {
             // The setting is optional and may be empty. Filling in the defaults first gives the
             // reader an object to write to and keeps values for what the section leaves out.
             if (!o.body_range_config)
                 o.body_range_config = default_body_range_config();
             return read_body_range_config(j, *o.body_range_config);
         }},
        {QStringLiteral("body_style"),
         [&](const QJsonObject& j) {
             if (!o.body_style_config)
                 o.body_style_config = default_body_style_config();
             return read_body_style_config(j, *o.body_style_config);
         }},
        // {"论文.docx": [12, 40]}: paragraphs of that document (its path or
        // file name) the heading and caption steps leave alone.
        {QStringLiteral("left_alone"),
         [&](const QJsonObject& j) -> QString {
             for (auto it = j.begin(); it != j.end(); ++it) {
                 if (!it.value().isArray())
                     return QStringLiteral("“%1”应为段落序号的数组").arg(it.key());
                 QList<int> indices;
                 for (const QJsonValue& v : it.value().toArray()) {
                     // toInt gives 0 for a number that is not whole or does not fit an int, so 1.5
                     // and 3e9 fail the comparison, while 0 and 12.0 pass. The text "12" fails
                     // isDouble.
                     if (!v.isDouble() || v.toDouble() < 0 || v.toDouble() != double(v.toInt()))
                         return QStringLiteral("“%1”的段落序号应为非负整数").arg(it.key());
                     indices << v.toInt();
                 }
                 o.left_alone.insert(it.key(), indices);
             }
             return QString();
         }},
    };

    QStringList known;
    for (const auto& [key, reader] : readers)
        known << key;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!known.contains(it.key()))
            return QStringLiteral("配置文件中有未知的键“%1”（可用的键：%2）").arg(it.key(), known.join(QStringLiteral(", ")));
    }
    // The module keys in a fixed order, so that the first error reported does
    // not depend on how the file was written.
    for (const auto& [key, reader] : readers) {
        if (!json.contains(key))
            continue;
        const QJsonValue value = json.value(key);
        if (!value.isObject())
            return QStringLiteral("配置项“%1”应为 JSON 对象").arg(key);
        const QString error = reader(value.toObject());
        if (!error.isEmpty())
            return QStringLiteral("配置项“%1”：%2").arg(key, error);
    }
    return {};
}

}  // namespace quorvane::cli
