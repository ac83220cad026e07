#pragma once
// The per-file batch pipeline shared by the window's worker and the command line.

#include "core/format/caption_formatter.h"
#include "core/format/heading_formatter.h"
#include "core/format/body_models.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace docx {
class Document;
}

namespace quorvane {

struct ProcessResult {
    QString file_path;
    bool success = false;
    QString output_path;
    QString error;
    int heading_count = 0;
    int body_count = 0;
    QMap<QString, int> caption_detail;
    int header_footer_count = 0;
    int toc_count = 0;
    int cover_count = 0;
    QStringList notices;
    QString pdf_path;  // the PDF exported beside the result, or ""
};

struct BatchOptions {
    HeadingConfig heading_config;
    CaptionConfig caption_config;
    QVariantMap header_footer_config;
    QVariantMap toc_config;
    QVariantMap cover_config;
    std::optional<BodyRangeConfig> body_range_config;
    std::optional<BodyStyleConfig> body_style_config;
    bool apply_heading = true;
    bool apply_body_style = false;
    bool apply_caption = true;
    bool apply_header_footer = false;
    bool apply_toc = false;
    bool apply_cover = false;
    bool renumber_captions = true;
    // Per document (its path as listed, its absolute path or its file
    // name): body paragraphs the heading and caption steps leave as they
    // are (the rows the user unchecked in the preview).
    QMap<QString, QList<int>> left_alone;
    bool save_as_new = true;
    std::optional<QString> output_dir;
    bool preserve_chapter_page_breaks = true;
    // After the save: the contents' page numbers from a LibreOffice layout
    // (the result is saved again), and the result's PDF beside it.
    bool update_pages = false;
    bool export_pdf = false;
    int layout_timeout_ms = 180000;
};

// The paragraphs `options` leaves alone in the document at `path`.
QList<int> left_alone_in(const BatchOptions& options, const QString& path);

// Every module's configuration as a freshly built settings panel holds it,
// with the worker's default switches (headings and captions on).
BatchOptions default_batch_options();
// The same with every module switched on.
BatchOptions all_modules_options();

// Backs the file up, opens it, runs the enabled steps in their fixed order,
// saves it. Never throws: a failure is recorded in the result.
ProcessResult format_file(const QString& path, const BatchOptions& options);
// The same with the document held by the caller: when `document` is set it is
// the file as already opened (it is not read again); on return it holds the
// document processed (or null), to be freed whenever the caller likes.
// `keep_going`, when given, is asked while LibreOffice lays the result out;
// false stops that layout (the result stays as saved, with a notice).
ProcessResult format_file(const QString& path, const BatchOptions& options,
                          std::unique_ptr<docx::Document>& document, const std::function<bool()>& keep_going = {});

// The layout steps of a successful result on its own, for a caller that runs
// them apart from the formatting (side by side with the next file): the page
// numbers and the PDF as `options` ask, notices and the PDF's path into
// `result`. Never throws.
void finish_pages(ProcessResult& result, docx::Document& document, const BatchOptions& options,
                  const std::function<bool()>& keep_going = {});

}  // namespace quorvane
