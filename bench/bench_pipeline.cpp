// quorvane-bench MODE DOCUMENT: opens the document, runs one step (or all of
// them through the batch pipeline), saves the result beside a temporary
// copy, and prints the milliseconds that took. Peak memory is read by the
// caller from the process's resource usage.

#include "core/format/caption_formatter.h"
#include "core/format/cover_formatter.h"
#include "core/format/document_cleaner.h"
#include "core/format/header_footer_formatter.h"
#include "core/format/heading_formatter.h"
#include "core/format/module_defaults.h"
#include "core/format/pipeline.h"
#include "core/format/toc_formatter.h"
#include "docx/document.h"
#include "core/format/body_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace quorvane;

// Exit status is 0 on success, 1 when the document could not be processed and 2 for a wrong
// argument count or an unknown mode.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: quorvane-bench roundtrip|heading|caption|body|toc|header-footer|cover|cleaner|all DOCUMENT\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString source = QString::fromLocal8Bit(argv[2]);
    // QTemporaryDir deletes itself with both files when main returns, so the result is not kept,
    // and the steps work on the copy rather than on the given document.
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.docx"));
    QFile::copy(source, input);
    const QString output = dir.filePath(QStringLiteral("output.docx"));

    // The clock starts once the copy is made, so copying is not in the figure; opening, the step
    // and saving are.
    QElapsedTimer timer;
    timer.start();
    try {
        // This mode hands the path to format_file, which reports failure in its result, whereas
        // the single steps below work on a document opened here.
        if (mode == QLatin1String("all")) {
            BatchOptions o = all_modules_options();
            o.output_dir = dir.path();
            const ProcessResult r = format_file(input, o);
            if (!r.success) {
                std::fprintf(stderr, "failed: %s\n", r.error.toUtf8().constData());
                return 1;
            }
        } else {
            // Each single step pays for one open and one save as well. Subtracting the roundtrip
            // time leaves roughly the step itself: 130 ms for heading against 100 for roundtrip
            // means about 30 for the formatter.
            auto doc = docx::Document::open(input);
            if (mode == QLatin1String("heading"))
                HeadingFormatter::format_document(*doc, default_heading_config());
            else if (mode == QLatin1String("caption"))
                CaptionFormatter::format_document(*doc, default_caption_config(), true);
            else if (mode == QLatin1String("body"))
                apply_body_style(*doc, default_body_range_config(), default_body_style_config());
            else if (mode == QLatin1String("toc")) {
                TocFormatter::format_document(*doc, default_toc_config());
                TocFormatter::mark_fields_for_update(*doc);
            } else if (mode == QLatin1String("header-footer"))
                HeaderFooterFormatter::format_document(*doc, default_header_footer_config());
            else if (mode == QLatin1String("cover"))
                CoverFormatter::format_document(*doc, default_cover_config());
            else if (mode == QLatin1String("cleaner"))
                clean_document_spacing(*doc, true);
            else if (mode == QLatin1String("roundtrip"))
                // The floor of any edit: the main part parsed, serialised and deflated again.
                docx::mark_changed(doc->root().node(), false);
            else {
                // The mode is looked up after the document was opened, so a file that fails to
                // open ends with status 1 even if the mode is unknown too.
                std::fprintf(stderr, "unknown mode %s\n", argv[1]);
                return 2;
            }
            doc->save(output);
        }
    } catch (const docx::DocxError& e) {
        std::fprintf(stderr, "failed: %s: %s\n", e.type_name(), e.message().toUtf8().constData());
        return 1;
    }
    // Standard output carries just this number, and only after success: 12345678 ns prints as
    // 12.346. Messages go to standard error.
    std::printf("%.3f\n", timer.nsecsElapsed() / 1e6);
    return 0;
}
