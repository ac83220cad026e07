#pragma once
// Reading the value texts of the template data map ("小四", "0.5行",
// "1.5 倍行距", "固定值20磅", "1.5 cm", "黑体 Bold 16pt") into numbers, each
// checked against what a Word document can carry: a value outside that
// range reads as absent, so that it is ignored rather than written.

#include <QString>

#include <optional>
#include <vector>

namespace quorvane::template_values {

// Limits of what Word accepts.
inline constexpr double MIN_FONT_PT = 1;
inline constexpr double MAX_FONT_PT = 1638;
inline constexpr double MAX_SPACING_PT = 1584;  // space before/after
inline constexpr double MAX_INDENT_PT = 1584;   // first-line or hanging indent
inline constexpr double MAX_DISTANCE_PT = 1584; // header/footer distance
inline constexpr double MIN_LINE_MULTIPLE = 0.06;
inline constexpr double MAX_LINE_MULTIPLE = 132;
inline constexpr double MIN_EXACT_LINE_PT = 0.7;

// The first unsigned number of the text (digits with an optional decimal
// part), or nullopt; a number too long to be meant ("99999999999") is
// still read, and left to the range checks.
std::optional<double> first_number(const QString& text);

// A font size in points: a Chinese size name (the earliest in the text; at
// one position the longer name, so 小四号 is 小四), else the first number.
// nullopt when there is neither or the size is outside 1–1638 pt.
std::optional<double> font_size_pt(const QString& text);

// `_size_number` of the written form: the size or number, else `fallback`.
double _size_number(const QString& text, double fallback);

// A length in points: 磅/pt points, 厘米/cm, 毫米/mm, 字符 and 行 a multiple
// of `font_size` (characters or lines of the paragraph's own size); a
// number alone is points. A leading minus (or the word 悬挂) makes the
// length negative when `allow_negative`. nullopt when there is no number
// or the length's magnitude exceeds `max_pt`.
std::optional<double> length_pt(const QString& text, double font_size, double max_pt, bool allow_negative);

// `_spacing_pt`: length_pt for space before and after (0–1584 pt).
std::optional<double> _spacing_pt(const QString& text, double font_size);

// `_distance_mm`: a distance in millimetres (cm/厘米 ×10, pt/磅 converted,
// a number alone is millimetres); nullopt when absent or out of range.
std::optional<double> _distance_mm(const QString& text);

// Line spacing: a multiple ("1.5 倍行距", "1.5倍", "单倍行距" 1, "双倍" 2,
// a bare number) or a spacing in points ("20pt", "20磅", "固定值20磅"
// exact, "最小值20磅" at least).
struct LineSpacing {
    enum class Rule { Multiple, Exact, AtLeast };
    Rule rule = Rule::Multiple;
    double value = 0;  // the multiple, or points
    int line() const;  // w:line
    QString line_rule() const;  // w:lineRule
};
std::optional<LineSpacing> line_spacing(const QString& text);

// "RRGGBB" from "#RRGGBB" (any case, leading '#' dropped); nullopt for
// anything that is not exactly six hexadecimal digits.
std::optional<QString> color_hex(const QString& text);

// `_combined_font_name`: the font part of a font text, without "Bold",
// size names and point sizes ("黑体 Bold 16pt" → "黑体", "宋体小四" → "宋体").
QString _combined_font_name(const QString& text);

// The East-Asian and Latin names a font part gives: "宋体 / Times New Roman"
// gives both; a single name is East-Asian when it holds a non-ASCII
// letter (宋体, 黑体), else Latin (Times New Roman, Arial).
struct FontNames {
    QString east_asia;
    QString latin;
    bool empty() const { return east_asia.isEmpty() && latin.isEmpty(); }
};
FontNames split_font_names(const QString& font_part);

// Paper sizes in twentieths of a point (portrait width, height).
struct PaperSize {
    const char* name;
    int width;
    int height;
};
const std::vector<PaperSize>& PAPER_SIZES();
// The name of a page size (either orientation, within a millimetre), or "".
QString paper_name(int width, int height);
// The size a paper name ("A4", "a4纸") gives, or nullopt.
std::optional<PaperSize> paper_size(const QString& text);

// Whether a font text says bold.
bool says_bold(const QString& font_text);

}  // namespace quorvane::template_values
