#pragma once
// Body paragraph recognition and styling.

#include "docx/document.h"
#include "features/body_style_batch/models.h"

#include <vector>

namespace quorvane {

std::vector<docx::Paragraph> collect_body_paragraphs(docx::Document& document,
                                                     const BodyRangeConfig& range_config);
// Throws docx::InvalidValueError with the validation messages.
int apply_body_style(docx::Document& document, const BodyRangeConfig& range_config,
                     const BodyStyleConfig& style_config);

}  // namespace quorvane
