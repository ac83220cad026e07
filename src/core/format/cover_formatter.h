#pragma once
// Cover page restyling: the run of non-empty paragraphs before the first
// explicit page break is the cover; its first line is the main title, the
// second the subtitle, and a date line and the issuing-unit line before it
// are found by simple rules. Lines of a form (a label and its fill-in) and
// the registry block carry no role and keep the author's look; a restyled
// line that would wrap where the author's did not keeps its size. The first
// section's margins and vertical alignment are set and the cover page's
// header and footer are emptied. Paragraph texts are never changed.

#include "docx/document.h"

#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace quorvane {

// Value translations of the cover configuration map.
namespace cover {

// Chinese size names and their points.
const QMap<QString, double>& WORD_SIZE_MAP();
// A number is points; a size name gives its points; other text that reads
// as a number gives that number; anything else (and sizes no document can
// carry: zero, negative, beyond Word's 1638 pt) gives 12.
double _font_size(const QVariant& value);

// Alignment names of the cover panel → w:jc values.
const QMap<QString, QString>& ALIGN_MAP();
// The w:jc value of a name; a name not in the table gives "center".
QString _alignment(const QString& name);

// "自动" → "000000" (black, written explicitly); a COLOR_MAP name → its RGB
// value; any other name → nullopt (leave the run's colour).
std::optional<QString> _color(const QString& name);

// A value in points; missing, empty or unreadable counts as 0. Negative
// values count as 0 (spacing cannot be negative).
double _pt(const QVariant& value);

// A year and month in Chinese form, a numeric date, or the words "日期" /
// "Date" (any case), searched anywhere in a line.
const QRegularExpression& DATE_RE();

// A line naming the kind of the thesis rather than its title: "毕业论文",
// "本科毕业设计（论文）", "硕士学位论文", "XX大学本科毕业论文", "毕业设计说明书",
// "Bachelor's Thesis" (blanks between the letters allowed). It never carries
// the thesis's own words, so a cover's title line is never one.
bool is_kind_line(const QString& text);

}  // namespace cover

class DocumentMap;

class CoverFormatter {
public:
    // Restyles from the configuration map; an empty map changes nothing.
    // Returns the number of cover paragraphs restyled (0 to 4). Throws
    // docx::InvalidValueError for a margin that is not a usable number.
    static int format_document(docx::Document& document, const QVariantMap& config);
    // The same with the document map of the document as it stands (for a
    // map that no longer fits the paragraphs, the cover's bounds are found
    // anew, as without one).
    static int format_document(docx::Document& document, const QVariantMap& config, const DocumentMap& map);
    // The same, with cover lines the heading step styled as headings (the
    // cover panel's "不应用标题格式" unchecked): they keep the heading look
    // and take no cover style.
    static int format_document(docx::Document& document, const QVariantMap& config,
                               const std::vector<docx::Paragraph>& headings);

    // The cover: with auto-detection off, nothing. Otherwise the body
    // paragraphs with non-empty text up to and including the first one that
    // ends the first page (a page break, or a section break that starts a
    // new page).
    static std::vector<docx::Paragraph> _cover_paragraphs(docx::Document& document, bool auto_first_page);
    // Alignment, spacing before/after and, on every direct run, fonts, size,
    // bold, italic and colour, from a text style map.
    static void _apply_paragraph(docx::Paragraph& paragraph, const QVariantMap& config, double default_size);
    // Replaces the section's w:vAlign: "整体居中" centres, anything else tops.
    static void _set_vertical_alignment(docx::Element sect_pr, const QString& mode);
    // Gives the section a distinct first page and empties its first-page
    // header and footer, without touching what any other page shows.
    static void _clear_header_footer(docx::Document& document, int section_index);
    // True when a w:br with w:type="page" lies anywhere inside the paragraph.
    static bool _has_page_break(const docx::Paragraph& paragraph);

private:
    static int format_document_with(docx::Document& document, const QVariantMap& config, const DocumentMap* given,
                                    const std::vector<docx::Paragraph>& headings = {});
};

}  // namespace quorvane
