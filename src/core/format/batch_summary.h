#pragma once
// The totals a finished batch reports, shared by the window's completion
// dialog and the command line's summary.

#include "core/format/pipeline.h"

#include <QList>
#include <QStringList>

namespace quorvane {

struct BatchSummary {
    int successes = 0;
    int failures = 0;
    int cover = 0;
    int body = 0;
    int header_footer = 0;
    int toc = 0;
};

// Counts are summed over the successful files only.
BatchSummary summarize(const QList<ProcessResult>& results);

// "✅ 成功：…", "❌ 失败：…" (when any failed), then the counts of the modules
// that were switched on, one line each.
QStringList summary_count_lines(const BatchSummary& summary, bool cover, bool body, bool header_footer,
                                bool toc);

}  // namespace quorvane
