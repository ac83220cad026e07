// Placeholder defaults; the heading module fills these in.
#include "core/module_defaults.h"

namespace quorvane {
HeadingConfig default_heading_config() { return HeadingConfig(); }
QString read_heading_config(const QJsonObject&, HeadingConfig&) { return {}; }
}  // namespace quorvane
