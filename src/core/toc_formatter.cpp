// Placeholder until the table-of-contents formatter lands.
#include "core/toc_formatter.h"

namespace quorvane {
int TocFormatter::format_document(docx::Document&, const QVariantMap&) { return 0; }
void TocFormatter::mark_fields_for_update(docx::Document&) {}
}  // namespace quorvane
