// Placeholder defaults; the module fills these in.
#include "core/module_defaults.h"

namespace quorvane {
QVariantMap default_header_footer_config() { return {}; }
QString read_header_footer_config(const QJsonObject&, QVariantMap&) { return {}; }
}  // namespace quorvane
