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
    int headings = 0;
    int figures = 0;
    int tables = 0;
    int formulas = 0;
    int cover = 0;
    int body = 0;
    int header_footer = 0;
    int toc = 0;
};

// Counts are summed over the successful files only.
BatchSummary summarize(const QList<ProcessResult>& results);

// Which modules of the batch were switched on, for the count lines.
struct SummaryModules {
    bool heading = false;
    bool caption = false;
    bool cover = false;
    bool body = false;
    bool header_footer = false;
    bool toc = false;
};

// "✅ 成功：…", "❌ 失败：…" (when any failed), then the counts of the modules
// that were switched on, one line each.
QStringList summary_count_lines(const BatchSummary& summary, const SummaryModules& modules);

}  // namespace quorvane
