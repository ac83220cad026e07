// Placeholder until the spacing cleaner lands.
#include "core/document_cleaner.h"

namespace quorvane {
int clean_document_spacing(docx::Document&, bool) { return 0; }
}  // namespace quorvane
