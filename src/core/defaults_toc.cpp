// Placeholder defaults; the module fills these in.
#include "core/module_defaults.h"

namespace quorvane {
QVariantMap default_toc_config() { return {}; }
QString read_toc_config(const QJsonObject&, QVariantMap&) { return {}; }
}  // namespace quorvane
