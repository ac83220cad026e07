#include "core/format/batch_summary.h"

namespace quorvane {

BatchSummary summarize(const QList<ProcessResult>& results)
{
    BatchSummary s;
    for (const ProcessResult& r : results) {
        if (!r.success)
            continue;
        ++s.successes;
        s.cover += r.cover_count;
        s.body += r.body_count;
        s.header_footer += r.header_footer_count;
        s.toc += r.toc_count;
    }
    s.failures = int(results.size()) - s.successes;
    return s;
}

QStringList summary_count_lines(const BatchSummary& s, bool cover, bool body, bool header_footer, bool toc)
{
    QStringList lines;
    lines << QStringLiteral("✅ 成功：%1 个文件").arg(s.successes);
    if (s.failures > 0)
        lines << QStringLiteral("❌ 失败：%1 个文件").arg(s.failures);
    if (cover)
        lines << QStringLiteral("封面格式：%1 项").arg(s.cover);
    if (body)
        lines << QStringLiteral("📝 修改正文：%1 段").arg(s.body);
    if (header_footer)
        lines << QStringLiteral("页眉页脚：%1 个分节").arg(s.header_footer);
    if (toc)
        lines << QStringLiteral("目录格式：%1 项").arg(s.toc);
    return lines;
}

}  // namespace quorvane
