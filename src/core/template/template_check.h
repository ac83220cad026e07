#pragma once
// Checking a document against a template data map: every recognised
// paragraph (headings by level, body text, captions by kind, contents
// entries, the cover title and subtitle, headers and footers) is compared
// on the formatting it really shows with what the map requires for its
// kind, and heading numbering that skips or repeats is reported. An
// annotated copy carries a Word comment on each deviating paragraph.

#include "core/template/template_data.h"
#include "docx/output_file.h"

#include <QString>

#include <vector>

namespace quorvane {

struct TemplateFinding {
    int paragraph = -1;  // body paragraph index; -1 for headers, footers and sections
    QString kind;        // "一级标题", "正文", "图题注", "页眉", "标题编号" …
    QString property;    // "字体", "字号", "段前距" …
    QString expected;
    QString actual;
    QString text;  // the first 30 characters of the paragraph ("第3节：…" for headers, footers, sections)
    bool operator==(const TemplateFinding&) const = default;
};

struct TemplateCheckReport {
    QString file;
    QString error;  // Chinese message when the document could not be read
    bool stopped = false;  // the progress callback stopped the check (error says so)
    std::vector<TemplateFinding> findings;
};

class TemplateChecker {
public:
    static std::vector<TemplateFinding> check_document(docx::Document& doc, const TemplateData& data);
    // Opens and checks one file; never throws.
    static TemplateCheckReport check_file(const QString& path, const TemplateData& data,
                                          const TemplateProgress& progress = {});
    // Writes a copy of `source` with one comment per deviating paragraph to
    // `output` (atomically); false with a Chinese `error` on failure.
    static bool annotate(const QString& source, const std::vector<TemplateFinding>& findings, const QString& output,
                         QString* error, const TemplateProgress& progress = {});
    // The same, saved as a new file under the first name of `names` free on
    // disk, never replacing one; the name taken, or "" with `error`.
    static QString annotate_new(const QString& source, const std::vector<TemplateFinding>& findings,
                                const docx::NameSequence& names, QString* error);
    // A readable report: counts by kind first, then the findings by kind.
    static QString report_text(const TemplateCheckReport& report);
};

}  // namespace quorvane
