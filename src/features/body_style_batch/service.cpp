// Placeholder until body recognition lands.
#include "features/body_style_batch/service.h"

namespace quorvane {
std::vector<docx::Paragraph> collect_body_paragraphs(docx::Document&, const BodyRangeConfig&) { return {}; }
int apply_body_style(docx::Document&, const BodyRangeConfig&, const BodyStyleConfig&) { return 0; }
}  // namespace quorvane
