// Placeholder defaults; the caption module fills these in.
#include "core/module_defaults.h"

namespace quorvane {
CaptionConfig default_caption_config() { return CaptionConfig(); }
QString read_caption_config(const QJsonObject&, CaptionConfig&) { return {}; }
}  // namespace quorvane
