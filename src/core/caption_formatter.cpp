// Placeholder until caption recognition lands.
#include "core/caption_formatter.h"

namespace quorvane {
QMap<QString, int> CaptionFormatter::format_document(docx::Document&, const CaptionConfig&, bool)
{
    return {{"figures", 0}, {"tables", 0}, {"formulas", 0}, {"total", 0}};
}
}  // namespace quorvane
