#pragma once
// Writing a configured font into a run's w:rFonts without turning Latin
// letters into a Chinese typeface: a Chinese font goes to the East Asian
// slot only, so an English abstract or a formula keeps its Latin font.

#include "docx/element.h"

#include <QString>

namespace quorvane {

// True for a Chinese typeface: a name written in Chinese characters
// ("宋体", "方正小标宋简体") or the Latin name of a common one ("SimSun",
// "Microsoft YaHei", "STKaiti").
bool is_chinese_font(const QString& font_name);

// Writes `font_name` into the w:rFonts of `rpr` (created when missing). A
// Chinese font is written to w:eastAsia only; w:ascii and w:hAnsi (and their
// theme fonts) stay, so Latin text keeps the run's or the style's Latin
// font. Any other font is written to w:ascii, w:hAnsi and w:eastAsia. A theme
// font attribute of a slot written here goes, since it would win over the
// name. An empty name changes nothing.
void set_run_font(docx::Element rpr, const QString& font_name);

}  // namespace quorvane
