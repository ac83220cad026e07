// What quorvane-cli format reports: the JSON list of results and the summary.
#include "cli/cli.h"

#include "core/format/batch_summary.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace quorvane::cli {

namespace {

// One JSON value as text (QJsonDocument writes only arrays and objects).
QByteArray json_value(const QJsonValue& value)
{
    // Wraps the value in an array and cuts off the brackets: the text a"b is written as ["a\"b"]
    // and returned as "a\"b", with the escaping done by Qt.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

// Put together by hand because QJsonObject would sort the keys. With total 3, notes 2 and figures
// 1 the result is {"figures": 1, "total": 3, "notes": 2}; missing keys are not filled with 0, and
// an empty map gives {}.
QByteArray caption_json(const QMap<QString, int>& detail)
{
    // The four documented keys first, in their own order, then any other.
    static const QStringList order = {QStringLiteral("figures"), QStringLiteral("tables"),
                                      QStringLiteral("formulas"), QStringLiteral("total")};
    QStringList keys;
    for (const QString& k : order) {
        if (detail.contains(k))
            keys << k;
    }
    for (auto it = detail.begin(); it != detail.end(); ++it) {
        if (!order.contains(it.key()))
            keys << it.key();
    }
    QByteArray out = "{";
    for (int i = 0; i < keys.size(); ++i) {
        if (i)
            out += ", ";
        out += json_value(keys[i]) + ": " + QByteArray::number(detail.value(keys[i]));
    }
    return out + "}";
}

}  // namespace

// Returns UTF-8 text with one object per result, in the order of the list. The layout is written
// by hand, so the commas are too: the last field and the last object go without one.
QByteArray results_json(const QList<ProcessResult>& results)
{
    if (results.isEmpty())
        return "[]\n";
    QByteArray out = "[\n";
    for (int i = 0; i < results.size(); ++i) {
        const ProcessResult& r = results[i];
        QJsonArray notices;
        for (const QString& n : r.notices)
            notices.append(n);
        // The second part of a pair is finished JSON and is copied as it stands, so texts must go
        // through json_value first; the names need no escaping.
        const QList<std::pair<const char*, QByteArray>> fields = {
            {"file_path", json_value(r.file_path)},
            {"success", r.success ? "true" : "false"},
            {"output_path", json_value(r.output_path)},
            {"error", json_value(r.error)},
            {"heading_count", QByteArray::number(r.heading_count)},
            {"body_count", QByteArray::number(r.body_count)},
            {"caption_detail", caption_json(r.caption_detail)},
            {"header_footer_count", QByteArray::number(r.header_footer_count)},
            {"toc_count", QByteArray::number(r.toc_count)},
            {"cover_count", QByteArray::number(r.cover_count)},
            {"notices", QJsonDocument(notices).toJson(QJsonDocument::Compact)},
            {"pdf_path", json_value(r.pdf_path)},
        };
        out += "  {\n";
        for (int f = 0; f < fields.size(); ++f) {
            out += "    \"" + QByteArray(fields[f].first) + "\": " + fields[f].second;
            out += f + 1 < fields.size() ? ",\n" : "\n";
        }
        out += i + 1 < results.size() ? "  },\n" : "  }\n";
    }
    return out + "]\n";
}

QString summary_text(const QList<ProcessResult>& results, const FormatRequest& request,
                     int skipped, bool stopped)
{
    const BatchOptions& o = request.options;
    const BatchSummary totals = summarize(results);
    QStringList lines;
    lines << (stopped ? QStringLiteral("处理已取消。") : QStringLiteral("处理完成！"));
    // The flags are passed by position, and their order is not that of module_names(): cover comes
    // third and toc last. Swapping two would still compile and report the wrong modules.
    QStringList counts = summary_count_lines(
        totals, {o.apply_heading, o.apply_caption, o.apply_cover, o.apply_body_style, o.apply_header_footer, o.apply_toc});
    // Relies on summary_count_lines putting the successes at index 0 and, only if there are
    // failures, their line at index 1.
    if (skipped > 0)  // after the successes and failures
        counts.insert(totals.failures > 0 ? 2 : 1, QStringLiteral("跳过：%1 个路径").arg(skipped));
    lines << counts;

    if (!results.isEmpty())
        lines << QString();
    for (const ProcessResult& r : results) {
        if (r.success) {
            // Both texts go into one arg() call, so a "%2" inside the first path is not taken for
            // a place to fill.
            lines << QStringLiteral("✅ %1 → %2").arg(r.file_path, r.output_path);
            if (!r.pdf_path.isEmpty())
                lines << QStringLiteral("   📄 PDF：%1").arg(r.pdf_path);
            for (const QString& notice : r.notices)
                lines << QStringLiteral("   ⚠️ %1").arg(notice);
        } else {
            lines << QStringLiteral("❌ %1：%2").arg(r.file_path, r.error);
        }
    }
    return lines.join(u'\n') + u'\n';
}

}  // namespace quorvane::cli
