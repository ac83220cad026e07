// Placeholder defaults; the module fills these in.
#include "core/module_defaults.h"

namespace quorvane {
QVariantMap default_cover_config() { return {}; }
QString read_cover_config(const QJsonObject&, QVariantMap&) { return {}; }
}  // namespace quorvane
