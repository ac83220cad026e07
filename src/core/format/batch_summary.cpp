/*
 * Adds up the per-file results of a batch and words the totals for display. summarize fills a
 * BatchSummary, and summary_count_lines turns that into text, with SummaryModules choosing the
 * module lines. A module that is switched on gets its line even when its count is 0.
 */
#include "core/format/batch_summary.h"

namespace quorvane {

BatchSummary summarize(const QList<ProcessResult>& results)
{
    BatchSummary s;
    for (const ProcessResult& r : results) {
        if (!r.success)
            continue;
        ++s.successes;
        s.headings += r.heading_count;
        // A result without this key adds 0 to the total.
        s.figures += r.caption_detail.value(QStringLiteral("figures"), 0);
        s.tables += r.caption_detail.value(QStringLiteral("tables"), 0);
        s.formulas += r.caption_detail.value(QStringLiteral("formulas"), 0);
        s.cover += r.cover_count;
        s.body += r.body_count;
        s.header_footer += r.header_footer_count;
        s.toc += r.toc_count;
    }
    // What is left after the successes: 5 results with 3 successful give 2 failures, and an empty
    // list gives 0.
    s.failures = int(results.size()) - s.successes;
    return s;
}

QStringList summary_count_lines(const BatchSummary& s, const SummaryModules& m)
{
    QStringList lines;
    lines << QStringLiteral("✅ 成功：%1 个文件").arg(s.successes);
    if (s.failures > 0)
        lines << QStringLiteral("❌ 失败：%1 个文件").arg(s.failures);
    if (m.heading)
        lines << QStringLiteral("标题格式：%1 个标题").arg(s.headings);
    if (m.caption)
        lines << QStringLiteral("题注格式：图 %1 个，表 %2 个，公式 %3 个").arg(s.figures).arg(s.tables).arg(s.formulas);
    if (m.cover)
        lines << QStringLiteral("封面格式：%1 项").arg(s.cover);
    if (m.body)
        lines << QStringLiteral("📝 修改正文：%1 段").arg(s.body);
    if (m.header_footer)
        lines << QStringLiteral("页眉页脚：%1 个分节").arg(s.header_footer);
    if (m.toc)
        lines << QStringLiteral("目录格式：%1 项").arg(s.toc);
    return lines;
}

}  // namespace quorvane
