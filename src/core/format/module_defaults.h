#pragma once
// The configuration each module's settings panel returns when freshly
// built: the window, the command line and templates all start from these.
// The read_* functions lay a JSON object over a configuration (given fields
// replace, missing ones keep their value) and return "" or an error message
// naming the offending key.

#include "core/format/caption_formatter.h"
#include "core/format/heading_formatter.h"
#include "core/format/body_models.h"

#include <QJsonObject>
#include <QVariantMap>

namespace quorvane {

HeadingConfig default_heading_config();
CaptionConfig default_caption_config();
QVariantMap default_toc_config();
QVariantMap default_cover_config();
QVariantMap default_header_footer_config();
BodyRangeConfig default_body_range_config();
BodyStyleConfig default_body_style_config();

QString read_heading_config(const QJsonObject& json, HeadingConfig& config);
QString read_caption_config(const QJsonObject& json, CaptionConfig& config);
QString read_toc_config(const QJsonObject& json, QVariantMap& config);
QString read_cover_config(const QJsonObject& json, QVariantMap& config);
QString read_header_footer_config(const QJsonObject& json, QVariantMap& config);
QString read_body_range_config(const QJsonObject& json, BodyRangeConfig& config);
QString read_body_style_config(const QJsonObject& json, BodyStyleConfig& config);

}  // namespace quorvane
