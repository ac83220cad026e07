#pragma once
// Body-text configuration records: how body paragraphs look
// (BodyStyleConfig) and which of them are touched (BodyRangeConfig).
//
// Several fields hold the very label texts the body editor offers; the
// service compares against these texts, so the constants below are the
// accepted values.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvane {

namespace body {

namespace Alignment {
inline constexpr const char* LEFT = "左对齐";
inline constexpr const char* CENTER = "居中";
inline constexpr const char* RIGHT = "右对齐";
inline constexpr const char* JUSTIFY = "两端对齐";
QStringList values();
}  // namespace Alignment

namespace RangeMode {
inline constexpr const char* ALL_BODY = "全文正文";
inline constexpr const char* SELECTED = "选中段落";
inline constexpr const char* PAGE_RANGE = "指定页码范围";
inline constexpr const char* EXCLUDE = "排除指定内容";
QStringList values();
}  // namespace RangeMode

namespace IndentMode {
inline constexpr const char* NONE = "无";
inline constexpr const char* FIRST_LINE = "首行缩进";
inline constexpr const char* HANGING = "悬挂缩进";
QStringList values();
}  // namespace IndentMode

namespace IndentScope {
inline constexpr const char* FIRST_ONLY = "仅首段";
inline constexpr const char* ALL = "所有段落";
QStringList values();
}  // namespace IndentScope

namespace ListMode {
inline constexpr const char* KEEP = "保持原样";
inline constexpr const char* TO_BODY = "转为正文";
inline constexpr const char* TO_NUMBERED = "转为有序列表";
inline constexpr const char* TO_BULLETED = "转为无序列表";
QStringList values();
}  // namespace ListMode

}  // namespace body

struct BodyStyleConfig {
    QString font_name = QStringLiteral("宋体");
    double font_size_px = 12;  // points, despite the name
    double line_spacing = 1.5;  // multiple of single spacing
    double space_before_mm = 0;
    double space_after_mm = 0;
    QString alignment = QString::fromUtf8(body::Alignment::LEFT);
    QString color_hex = QStringLiteral("#000000");
    // A Chinese body paragraph begins two characters in; "无" takes every
    // indent away, which no thesis or report asks for unless told.
    QString indent_mode = QString::fromUtf8(body::IndentMode::FIRST_LINE);
    QString indent_scope = QString::fromUtf8(body::IndentScope::ALL);
    double indent_mm = 7.4;  // two characters of 3.7 mm
    QStringList keywords;
    bool keyword_bold = false;
    bool keyword_italic = false;
    bool keyword_underline = false;
    QString keyword_color_hex = QStringLiteral("#000000");
    QString list_mode = QString::fromUtf8(body::ListMode::TO_BODY);
    QString quote_color_hex = QStringLiteral("#666666");

    // The complaints about this record as user-facing messages; empty when
    // it is acceptable.
    QStringList validate() const;

    bool operator==(const BodyStyleConfig&) const = default;
};

struct BodyRangeConfig {
    QString mode = QString::fromUtf8(body::RangeMode::ALL_BODY);
    std::optional<int> page_start;  // counted from 1
    std::optional<int> page_end;    // inclusive
    // Positions among the w:p children of w:body, counted from 0.
    QList<int> selected_paragraph_indices;
    // A paragraph whose text contains one of these is left alone, in every mode.
    QStringList exclude_keywords;

    QStringList validate() const;

    bool operator==(const BodyRangeConfig&) const = default;
};

}  // namespace quorvane
