#pragma once
// Page numbers a reader sees without Word: the numbers of the contents
// entries and PAGEREF fields, taken from where LibreOffice lays each heading
// out, and the PDF of a result. Both run after the result was saved; when
// LibreOffice is missing, fails or takes too long, the saved result stays as
// it was and a notice says why.

#include "core/layout/libreoffice.h"
#include "docx/document.h"
#include "docx/output_file.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace quorvane {

// What shows the page of a place elsewhere in the document.
struct PageReference {
    enum class Kind {
        Field,  // a PAGEREF field: its result is the number
        Text,   // a contents entry whose text ends in the number
    };
    Kind kind = Kind::Field;
    docx::Element paragraph;  // the paragraph that shows the number
    docx::Element begin;      // Field: the w:fldChar "begin" run, or the w:fldSimple
    docx::Element separate;   // Field: the run of w:fldChar "separate" (empty for w:fldSimple)
    docx::Element end;        // Field: the run of w:fldChar "end" (empty for w:fldSimple)
    std::vector<docx::Element> result_texts;  // Field: the w:t of its result
    docx::Element target;     // where the page is read: a w:bookmarkStart or a heading paragraph; empty when unknown
    // Field: the bookmark it names is missing, the entry's text found the
    // heading. Word's update would not find it: the field keeps its request.
    bool found_by_text = false;
    bool in_contents = false;
    docx::Element contents_field;  // the w:fldChar "begin" of the TOC field the entry stands in, if any
};

class ContentsPages {
public:
    // Every contents entry (of the contents the TOC formatter finds) and
    // every PAGEREF field of the body, with what it points to: a PAGEREF's
    // bookmark, an entry's hyperlink anchor, else the heading after the
    // contents whose text the entry's names.
    static std::vector<PageReference> collect(docx::Document& document);

    // Writes the numbers (`shown[i]` for `references[i]`, "" where none was
    // found) and takes the update request off the fields that are now
    // right; Word is still asked to update the document's fields when any
    // field keeps the request. Returns how many references were written.
    static int fill(docx::Document& document, const std::vector<PageReference>& references,
                    const std::vector<QString>& shown);

    // Gives each contents field whose result is empty (as a merge writes
    // it, for Word to fill) its entries, as Word builds them: one paragraph
    // a heading of the levels its \o switch names (and, with \u, of the
    // paragraphs' own outline levels), in the "toc N" style, the heading's
    // number and text as a hyperlink to a _Toc bookmark at the heading, a
    // right tab with a dotted leader and a PAGEREF to that bookmark (none
    // with \n). The field stays a field. Returns how many entries it wrote.
    static int build_entries(docx::Document& document);
};

struct PagesRequest {
    bool update_pages = false;   // fill the contents' page numbers from a layout
    bool export_pdf = false;     // save {stem}.pdf beside the result
    bool overwrite_pdf = false;  // a PDF of that name may be replaced
    bool build_empty_contents = false;  // fill empty contents fields first (a merged document's)
    layout::RunControl control;
};

struct PagesOutcome {
    QStringList notices;
    QString pdf_path;  // the PDF written, or ""
    int filled = 0;    // page references written
    bool saved_again = false;
};

// After `document` was saved to `output`: fills its page numbers from a
// LibreOffice layout and saves it there again (atomically), then writes its
// PDF. Never throws: what could not be done is a notice
// ("目录页码未更新：…", "未导出 PDF：…").
PagesOutcome update_pages_and_pdf(docx::Document& document, const QString& output, const PagesRequest& request);

// The same for a result saved earlier (a merge's, a template's): opened
// from `path`, filled and saved there again. A file that cannot be opened
// is a notice, as any other failure.
PagesOutcome update_saved_file(const QString& path, const PagesRequest& request);

// The names a result's PDF may take: "{stem}.pdf" beside `docx_path`, then
// "{stem}_1.pdf", "{stem}_2.pdf", … (the first free one is taken when the
// PDF is written; an existing file is replaced only where overwriting is
// allowed).
docx::NameSequence pdf_names(const QString& docx_path);

}  // namespace quorvane
