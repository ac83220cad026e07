/*
 * Builds the single set of looks that a unified merge gives its documents, and formats a document
 * with it. The values come from a template file or from the first document, are cut down to
 * heading, body and caption keys, and then take the body settings of the page. A missing or
 * unreadable template throws before any looks are returned.
 */
#include "core/merge/merge_unify.h"

#include "core/template/template_apply.h"
#include "docx/errors.h"

#include <QFileInfo>

namespace quorvane::merge {

TemplateData unified_looks(const MergeSettings& s, docx::Document& first)
{
    TemplateData all;
    if (s.unified_base == 1) {
        if (s.unified_template.trimmed().isEmpty())
            throw docx::DocxError(QStringLiteral("统一格式合并“以模板设置为基准”需要先选择模板文件"));
        const TemplateReadResult read = TemplateReader::read_template(s.unified_template);
        if (!read.ok)
            throw docx::DocxError(QStringLiteral("无法读取模板“%1”：%2")
                                      .arg(QFileInfo(s.unified_template).fileName(), read.error));
        all = read.data;
    } else {
        all = TemplateReader::_extract_template_data(first);
    }
    TemplateData looks;
    for (const auto& [key, value] : all.items())
        if (key.startsWith(QStringLiteral("heading.")) || key.startsWith(QStringLiteral("body.")) ||
            key.startsWith(QStringLiteral("caption.")))
            looks.set(key, value);
    // These three are laid on after the filter, so the page's settings win over the body values
    // read from either source.
    looks.set(QStringLiteral("body.font"), s.unified_font);
    looks.set(QStringLiteral("body.size"), s.unified_size);
    looks.set(QStringLiteral("body.line_spacing"), s.unified_line_spacing);
    return looks;
}

void apply_unified_looks(docx::Document& doc, const TemplateData& looks)
{
    TemplateApplier::_apply_detected_styles(doc, looks);
}

}  // namespace quorvane::merge
