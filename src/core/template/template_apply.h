#pragma once
// Formatting a copy of a document after a template data map: headings,
// captions, the cover title and subtitle, the contents entries, body text,
// headers and footers take the values the map gives; whatever the map
// leaves empty stays as the document has it.

#include "core/template/template_data.h"
#include "docx/output_file.h"

#include <QString>
#include <QVariantMap>

#include <memory>

namespace quorvane {

// How many paragraphs (or sections) of each kind were restyled.
struct TemplateApplyCounts {
    int headings = 0;
    int captions = 0;
    int cover = 0;
    int toc = 0;
    int body = 0;
    int header_footer = 0;  // sections whose header or footer was written
    int page_setup = 0;     // sections whose paper or margins were written
    int total() const { return headings + captions + cover + toc + body + header_footer + page_setup; }
};

struct TemplateApplyResult {
    bool ok = false;
    bool stopped = false;  // the progress callback stopped the run; nothing was written
    QString message;  // Chinese, when !ok
    QString output_path;
    TemplateApplyCounts counts;
};

class TemplateApplier {
public:
    // How `_apply_paragraph_values` finds an element's keys.
    enum class Mode {
        Separate,  // prefix.font, prefix.size, prefix.color, paragraph values
        Combined,  // captions: the font text under the prefix, colour under prefix.color
        Cover,     // prefix_font (with size) and prefix_color
    };

    static inline const QString FAILURE_MESSAGE = QStringLiteral("文档排版失败，请检查目标文档是否可正常打开");

    // Opens `target`, formats it after `data` and saves the result to
    // `output_path` (atomically; nothing is written on failure). The output
    // must differ from the target.
    static TemplateApplyResult _create_formatted_document(const TemplateData& data, const QString& target,
                                                          const QString& output_path,
                                                          const TemplateProgress& progress = {});
    // The same, saved as a new file under the first name of `names` free on
    // disk at that moment (never replacing a file, so that runs saving at
    // once never take one name); output_path is the name taken.
    static TemplateApplyResult _create_formatted_document(const TemplateData& data, const QString& target,
                                                          const docx::NameSequence& names,
                                                          const TemplateProgress& progress = {});
    // The same on `opened`, the target as a scan of the files has already
    // opened it (null: it is opened here), so that it is not read twice.
    static TemplateApplyResult _create_formatted_document(const TemplateData& data, const QString& target,
                                                          const docx::NameSequence& names,
                                                          std::unique_ptr<docx::Document> opened,
                                                          const TemplateProgress& progress = {});

    // The whole formatting pass on an open document.
    static TemplateApplyCounts _apply_detected_styles(docx::Document& doc, const TemplateData& data);

    static void _apply_paragraph_values(docx::Paragraph& paragraph, const TemplateData& data, const QString& prefix,
                                        Mode mode);
    static void _set_paragraph_spacing(docx::Paragraph& paragraph, const TemplateData& data, const QString& prefix,
                                       bool with_indent = true);
    static void _apply_shared_caption_values(docx::Paragraph& paragraph, const TemplateData& data);
    // The header/footer configuration the map gives (empty when it gives
    // neither), as the header/footer formatter takes it.
    // The map's page-number format is the main matter's; the front matter
    // keeps `front_format`, the format the document's own front matter shows
    // ("" when unknown: upper-case roman).
    static QVariantMap _header_footer_config(const TemplateData& data, int section_count,
                                             const QString& front_format = {});
    // The page-number format of a document's front matter as the header and
    // footer formatter names it, from the last front section's numbering
    // ("阿拉伯数字" where it states none).
    static QString _front_matter_format(docx::Document& doc);
    static QString _front_matter_format(docx::Document& doc, const DocumentMap& map);
    // The template's header and footer go to the main matter's sections
    // only (from main_matter_start on); the cover and front pages keep theirs.
    static int _apply_header_footer_values(docx::Document& doc, const TemplateData& data);
    // Paper size and margins of every section but those in `hand_laid` (the
    // w:sectPr of a cover or title page, which keep the author's layout);
    // returns the sections changed.
    static int _apply_page_setup(docx::Document& doc, const TemplateData& data,
                                 const std::vector<docx::Element>& hand_laid = {});
    static bool _has_style_values(const TemplateData& data, const QString& prefix);
    // "左对齐", "居中"/"居中对齐", "右对齐", "两端对齐"; other texts change nothing.
    static void _set_alignment(docx::Paragraph& paragraph, const QString& text);
};

}  // namespace quorvane
