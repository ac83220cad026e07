#pragma once
// "统一格式合并": every document takes one set of looks for its headings,
// body text and captions — those of the first document ("以第一个文档为基准")
// or of a template file ("以模板设置为基准") — through the template engine,
// with the body font, size and line spacing of the settings laid over them.
// Covers, contents, headers, footers and pages are left to the other tabs.

#include "core/merge/merge_settings.h"
#include "core/template/template_data.h"

namespace quorvane::merge {

// The looks of a run, from `first` (the first document, as opened) or from
// the template the settings name; a template that cannot be read throws
// docx::DocxError with a Chinese message.
TemplateData unified_looks(const MergeSettings& settings, docx::Document& first);

// Formats one document after the looks.
void apply_unified_looks(docx::Document& doc, const TemplateData& looks);

}  // namespace quorvane::merge
