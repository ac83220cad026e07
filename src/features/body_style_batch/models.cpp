// Placeholder defaults; the body-text module fills these in.
#include "core/module_defaults.h"

namespace quorvane {
BodyRangeConfig default_body_range_config() { return {}; }
BodyStyleConfig default_body_style_config() { return {}; }
QString read_body_range_config(const QJsonObject&, BodyRangeConfig&) { return {}; }
QString read_body_style_config(const QJsonObject&, BodyStyleConfig&) { return {}; }
}  // namespace quorvane
