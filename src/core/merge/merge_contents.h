#pragma once
// The merge's generated contents beyond a plain TOC field: leaving out the
// appendices and attachments ("隐藏目录中的附件/附录章节") and page numbers
// dressed as "第 1 页" or "- 1 -", which a TOC field cannot show.

#include "docx/document.h"

#include <QString>

#include <vector>

namespace quorvane::merge {

// A heading the contents lists.
struct ContentsHeading {
    docx::Element paragraph;
    int level = 1;
    QString text;  // as listed: the list label Word shows, then the text
};

// The top-level paragraphs from `from` on (to the end, or up to `until`)
// whose outline level — their own or their style's, a "heading N" style
// counting as level N — lies in 1…levels: what a TOC field with \o and \u
// would list.
std::vector<ContentsHeading> contents_headings(docx::Document& doc, int levels, docx::Element from,
                                               docx::Element until = {});

// The headings without the appendices and attachments: a heading whose text
// begins with 附录 or 附件 and the headings below it, up to the next heading
// of its level or higher.
std::vector<ContentsHeading> without_appendices(const std::vector<ContentsHeading>& headings);

// The first of those headings that opens an appendix or an attachment (its
// text begins with 附录 or 附件), or an empty element.
docx::Element first_appendix_heading(docx::Document& doc, int levels, docx::Element from);

// Marks the top-level content from `from` up to `until` (not included) with a
// bookmark and returns its name; "" when no paragraph lies between them.
QString bookmark_range(docx::Document& doc, docx::Element from, docx::Element until);

// Whether a page style of the contents is one a TOC field cannot show
// ("第 1 页", "- 1 -").
bool dressed_page_style(const QString& page_style);

// A contents written as entries before `anchor`: one paragraph per heading in
// the style "toc N" (which must exist), a link to the heading, a right tab
// with dot leader at the text width and the page number as a PAGEREF field to
// a bookmark on the heading, dressed as `page_style` ("第 1 页", "- 1 -", bare
// for "1, 2, 3, ...", none for "不显示页码").
// Page numbers follow the document when fields are updated; the entries'
// texts are the headings' at the time of the merge.
void write_contents_entries(docx::Document& doc, docx::Element anchor, const std::vector<ContentsHeading>& headings,
                            const QString& page_style);

}  // namespace quorvane::merge
