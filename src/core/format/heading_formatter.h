#pragma once
// Heading style records, colour and alignment names, and heading restyling
// (the levels and recognition patterns are the recognition vocabulary).

#include "core/recognition/heading_vocabulary.h"
#include "docx/document.h"

#include <QMap>
#include <QRegularExpression>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quorvane {

// Paragraph justifications; the value is the w:jc value.
namespace Alignment {
inline constexpr const char* LEFT = "left";
inline constexpr const char* CENTER = "center";
inline constexpr const char* RIGHT = "right";
inline constexpr const char* JUSTIFY = "both";
}  // namespace Alignment

// "左对齐" → "left", "居中" → "center", "右对齐" → "right", "两端对齐" → "both";
// anything else → nullopt (leave the alignment unchanged).
std::optional<QString> _map_alignment(const QString& name);

struct RgbColor {
    int red = 0, green = 0, blue = 0;
    // "RRGGBB" as w:color takes it.
    QString hex() const { return QStringLiteral("%1%2%3").arg(red, 2, 16, QChar('0')).arg(green, 2, 16, QChar('0')).arg(blue, 2, 16, QChar('0')).toUpper(); }
    bool operator==(const RgbColor&) const = default;
};

// Colour names of the panels; "自动" maps to nullopt. A name missing from the
// map leaves a run's colour unchanged.
const QMap<QString, std::optional<RgbColor>>& COLOR_MAP();

struct HeadingStyle {
    QString font_name = QStringLiteral("黑体");
    double font_size = 16;
    bool bold = true;
    bool italic = false;
    QString color_name = QStringLiteral("自动");
    QString alignment = QStringLiteral("左对齐");
    double space_before = 12;
    double space_after = 6;
    double line_spacing = 1.5;
};

struct HeadingConfig {
    std::optional<HeadingStyle> h1, h2, h3, h4, h5;
    HeadingConfig();  // the five default levels
    const std::optional<HeadingStyle>& get_style(HeadingLevel level) const;
};

class DocumentMap;

// The recognition steps (STYLE_MAP, NUMBERED_PATTERNS, _match_numbered_level,
// …) come from the vocabulary, public so that callers and tests can use them
// alone.
class HeadingFormatter : public HeadingVocabulary {
public:
    // Headings as the document map recognises them (built here when not given).
    static HeadingDetection detect_headings(docx::Document& document);
    static HeadingDetection detect_headings(docx::Document& document, const DocumentMap& map);
    static int format_document(docx::Document& document, const HeadingConfig& config);
    static int format_document(docx::Document& document, const HeadingConfig& config, const DocumentMap& map);
    static int format_single(docx::Document& document, const HeadingConfig& config,
                             const HeadingIndices& indices);
    static void _apply_style(docx::Paragraph& paragraph, const HeadingStyle& style);
};

}  // namespace quorvane
