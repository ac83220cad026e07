// Placeholder until the formatter lands.
#include "core/header_footer_formatter.h"

namespace quorvane {
int HeaderFooterFormatter::format_document(docx::Document&, const QVariantMap&) { return 0; }
}  // namespace quorvane
