// Placeholder until the formatter lands.
#include "core/cover_formatter.h"

namespace quorvane {
int CoverFormatter::format_document(docx::Document&, const QVariantMap&) { return 0; }
}  // namespace quorvane
