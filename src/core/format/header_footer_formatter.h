#pragma once
// Headers, footers and page numbers: a header line and a footer line with a
// PAGE field in every section, page-numbering properties per section, and
// optional rules that number the first section (cover, contents, abstract)
// differently from the body.

#include "docx/document.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace quorvane {

class DocumentMap;

class HeaderFooterFormatter {
public:
    // Writes header and footer of every section from the configuration map
    // and returns the number of sections whose header or footer was written.
    // An empty map, "enabled" false, or both parts disabled give 0. With
    // "keep_unset" true, keys left out keep the document's own instead of
    // taking defaults: "first_page_different" (w:titlePg), and in "header"
    // "content" (the text is restyled, not replaced), "border_style" (the
    // rule line) and "top_margin" (the distance), and in "footer" and the
    // section rules "page_start" (each section keeps the restart it has).
    // "main_matter_start" (a paragraph index) gives the range as the part
    // from that paragraph on, in place of "apply_range"; a section break is
    // made there only where a page begins (inside a page the range begins
    // with the section holding the paragraph).
    // With "header_where_shown" true in "header", a header text is written
    // only to the sections that showed a header with text (to all of the
    // range where none did).
    static int format_document(docx::Document& document, const QVariantMap& config);
    // The same with the document map of the document as it stands (a map
    // that no longer fits the paragraphs is built anew).
    static int format_document(docx::Document& document, const QVariantMap& config, const DocumentMap& map);

private:
    static int format_document_with(docx::Document& document, const QVariantMap& config, const DocumentMap* given);
};

namespace header_footer {

// Colour names of this module → w:color value ("自动" and unknown names are absent).
const QMap<QString, QString>& COLOR_MAP();
// Alignment names → w:jc value; unknown names give "center" (see align_value).
const QMap<QString, QString>& ALIGN_MAP();
// Page-number format names → PAGE field switch, and → w:pgNumType/@w:fmt.
const QMap<QString, QString>& PAGE_FORMAT_SWITCH();
const QMap<QString, QString>& PAGE_NUM_TYPE_FORMAT();

// Lookups with the fallbacks of the tables: "center", "Arabic", "decimal".
QString align_value(const QString& name);
QString page_format_switch(const QString& format_name);
QString page_num_type_format(const QString& format_name);

inline constexpr const char* DASH_FORMAT = "阿拉伯数字（带短横线）";

// The rule map for section `index` of `count`: none when the rules are
// empty, not enabled or the document has fewer than two sections; else
// "preface" for the front-matter sections (those before
// `first_body_section`, where the first chapter begins) and "body" for the
// others (empty when absent).
std::optional<QVariantMap> _section_rule_for_index(int index, int count, const QVariantMap& rules,
                                                   int first_body_section = 1);

// Appends `text` as plain runs, with "{页码}", "{总页数}" and "{日期}" as fields.
void _write_text_with_fields(docx::Paragraph& paragraph, const QString& text);
// Appends one complex field (begin, instruction, separate, display text, end).
void _add_field(docx::Paragraph& paragraph, const QString& instruction, const QString& display_text);
// Appends the PAGE field of the format, with "- " / " -" around it for the dash format.
void _add_page_field(docx::Paragraph& paragraph, const QString& format_name);
// Sets w:fmt of the section's w:pgNumType, and w:start when given (else
// the section keeps the restart it has, if any).
void _set_page_number_type(docx::Element sect_pr, std::optional<int> start, const QString& format_name);
// Replaces the paragraph's borders by one bottom border ("无": an explicit
// "nil" bottom border, which also hides one the paragraph style gives).
void _set_bottom_border(docx::Paragraph& paragraph, const QString& style_name);
void _set_run_style(docx::Run run, const QString& font_name, double size_pt, const QString& color_name,
                    bool bold, bool italic);
// _set_run_style for "separate_font_kinds": a Latin font name (ASCII only)
// stays out of w:eastAsia and an East-Asian name out of w:ascii/w:hAnsi,
// which keep what the run had, so each kind of text keeps its font.
void _set_run_style_apart(docx::Run run, const QString& font_name, double size_pt, const QString& color_name,
                          bool bold, bool italic);
// Removes the paragraph's direct runs; properties and other children stay.
void _clear_paragraph(docx::Paragraph& paragraph);
// A paragraph whose text is laid out with tab stops (a title left, a chapter
// name right): its alignment is part of that layout and stays.
bool laid_out_with_tabs(const docx::Paragraph& paragraph);

}  // namespace header_footer
}  // namespace quorvane
