#pragma once
#include "docx/document.h"

#include <QRegularExpression>
#include <QString>

#include <vector>

namespace quorvane {

// Removes blank paragraphs and stray page breaks and trims hand-typed edge
// blanks; returns paragraphs removed plus run texts changed.
// Works from the main matter (the first chapter) on only: the cover, title
// pages, declarations and the blank pages between them are laid out by hand.
// Paragraphs holding an equation, a picture or an object are not trimmed.
int clean_document_spacing(docx::Document& document, bool preserve_chapter_page_breaks = true);
class DocumentMap;
int clean_document_spacing(docx::Document& document, bool preserve_chapter_page_breaks, const DocumentMap& map);

namespace cleaner {

// Leading or trailing runs of edge characters (blank, tab, no-break space,
// ideographic space).
const QRegularExpression& SPACE_RE();
// Chapter-like openings: "第 N 章", "1.2 ", "1、", "一、".
const QRegularExpression& HEADING_RE();

// What the clean-up needs to know about one paragraph, taken from the whole
// subtree of its w:p in one walk.
struct ParagraphFacts {
    bool edge_blank = true;     // paragraph text is empty after removing edge characters
    bool trimmed_empty = true;  // paragraph text is empty after removing all white space
    bool page_break = false;    // a w:br of type "page"
    bool object = false;        // w:drawing, w:pict, w:object, w:sectPr
    bool kept = false;          // page break, w:lastRenderedPageBreak, object, w:fldChar, w:instrText
    // Content the paragraph text does not show but that must survive: text
    // in content controls, tracked insertions or deletions, simple fields,
    // smart tags; equations, symbols, note and comment references, fields.
    bool hidden_content = false;
    QString trimmed_text;  // paragraph text without white space at either end
};

ParagraphFacts paragraph_facts(const docx::Paragraph& p);

bool _contains_page_break(const ParagraphFacts& f);
bool _is_page_break_only(const ParagraphFacts& f);
bool _has_visible_or_kept_content(const ParagraphFacts& f);
bool _has_keep_content(const ParagraphFacts& f);
bool _is_removable_blank(const ParagraphFacts& f);

// Removes edge characters from the start of the first runs and the end of
// the last runs; returns the number of run-side changes.
int _trim_paragraph_edges(docx::Paragraph& p);

}  // namespace cleaner

}  // namespace quorvane
