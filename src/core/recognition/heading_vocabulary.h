#pragma once
// The heading vocabulary that recognition and the steps share: the levels,
// the heading style names and numbering patterns, and the paragraph facts
// (outline level, explicit size, boldness, indent) a heading is told by.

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

enum class HeadingLevel { H1 = 1, H2 = 2, H3 = 3, H4 = 4, H5 = 5 };
inline constexpr std::array<HeadingLevel, 5> ALL_HEADING_LEVELS = {
    HeadingLevel::H1, HeadingLevel::H2, HeadingLevel::H3, HeadingLevel::H4, HeadingLevel::H5};

using HeadingEntry = std::pair<int, QString>;  // (body paragraph index, text)
// Every level present, H1…H5, each list sorted by index.
using HeadingDetection = std::map<HeadingLevel, std::vector<HeadingEntry>>;
using HeadingIndices = std::map<HeadingLevel, std::vector<int>>;

// HeadingFormatter offers these under its own name too.
struct HeadingVocabulary {
    static const QMap<QString, HeadingLevel>& STYLE_MAP();
    // (level, pattern) tested in order against the start of the trimmed text;
    // the first match decides.
    static const std::vector<std::pair<HeadingLevel, QRegularExpression>>& NUMBERED_PATTERNS();

    // Texts are the paragraph text with the edge white space removed.
    static bool _is_body_like_text(const QString& text);
    static std::optional<HeadingLevel> _match_numbered_level(const QString& text);
    static std::optional<HeadingLevel> _outline_heading_level(const docx::Paragraph& paragraph);
    static std::optional<double> _max_font_size(const docx::Paragraph& paragraph);
    static bool _is_bold(const docx::Paragraph& paragraph);
    static double _indent_value(const docx::Paragraph& paragraph);
};

}  // namespace quorvane
