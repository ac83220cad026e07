#pragma once
// Body paragraph recognition and styling: which top-level paragraphs of a
// document are ordinary body text, narrowed to a BodyRangeConfig, and
// writing a BodyStyleConfig into them. Stateless free functions.

#include "docx/document.h"
#include "core/format/body_models.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace quorvane {

class DocumentMap;

// A style name beginning with one of these marks a heading.
const QStringList& HEADING_STYLE_PREFIXES();
// A style name containing one of these marks a caption, TOC entry, header,
// footer or note.
const QStringList& NON_BODY_STYLE_KEYWORDS();
// A style name containing one of these marks a quotation or comment.
const QStringList& QUOTE_STYLE_KEYWORDS();

// (position among the w:p children of w:body, the paragraph)
using BodyParagraphEntry = std::pair<int, docx::Paragraph>;

// Non-empty text (blanks, U+3000 and U+00A0 stripped) and a style name that
// is neither a heading nor a non-body style.
bool is_body_paragraph(docx::Document& document, const docx::Paragraph& paragraph);
bool is_quote_or_comment_paragraph(docx::Document& document, const docx::Paragraph& paragraph);

// The body paragraphs in range, in document order. Does not validate the
// record; in page-range mode throws docx::InvalidValueError when the
// document carries no page markers or page_end lies beyond the last page.
std::vector<BodyParagraphEntry> collect_body_paragraph_entries(docx::Document& document,
                                                               const BodyRangeConfig& range_config);
// The same with the document map the batch built: only paragraphs the map
// sees as body text (not the cover, front-matter titles, contents, captions,
// equations, pictures or headings) are collected.
std::vector<BodyParagraphEntry> collect_body_paragraph_entries(docx::Document& document,
                                                               const BodyRangeConfig& range_config,
                                                               const DocumentMap& map);
std::vector<docx::Paragraph> collect_body_paragraphs(docx::Document& document,
                                                     const BodyRangeConfig& range_config);

// Validates both records (range first), collects the paragraphs in range
// and restyles them; returns how many were restyled. Throws
// docx::InvalidValueError with the validation messages joined by "；", when
// nothing is in range, and for the page-range failures above.
int apply_body_style(docx::Document& document, const BodyRangeConfig& range_config,
                     const BodyStyleConfig& style_config);
// The same over entries already collected with this range and not empty
// (the batch collects once to decide whether there is body text at all).
int apply_body_style(docx::Document& document, const BodyRangeConfig& range_config,
                     const BodyStyleConfig& style_config, std::vector<BodyParagraphEntry> entries);
int apply_body_style(docx::Document& document, const BodyRangeConfig& range_config,
                     const BodyStyleConfig& style_config, std::vector<BodyParagraphEntry> entries,
                     const DocumentMap& map);

// Pages a top-level paragraph touches, estimated from the page markers Word
// stores (w:lastRenderedPageBreak, page w:br, w:pageBreakBefore). The pages
// of one paragraph are always consecutive.
struct PageSpan {
    int first = 1;
    int last = 1;
    bool operator==(const PageSpan&) const = default;
};
// One span per top-level paragraph, by position. Throws
// docx::InvalidValueError when the document has no page marker at all.
std::vector<PageSpan> _collect_paragraph_pages(docx::Document& document);

}  // namespace quorvane
