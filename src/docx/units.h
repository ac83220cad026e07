#pragma once
// Unit conversions of WordprocessingML: sizes in half-points, spacing and
// indents in twentieths of a point (twips), drawing lengths in EMU.

#include <cmath>

namespace docx::units {

inline constexpr double MM_PER_PT = 25.4 / 72.0;

inline int pt_to_half_points(double pt) { return static_cast<int>(std::lround(pt * 2.0)); }
inline double half_points_to_pt(int hp) { return hp / 2.0; }
inline int pt_to_twips(double pt) { return static_cast<int>(std::lround(pt * 20.0)); }
inline double twips_to_pt(int tw) { return tw / 20.0; }
inline long long pt_to_emu(double pt) { return std::llround(pt * 12700.0); }
inline double emu_to_pt(long long emu) { return emu / 12700.0; }
inline double mm_to_pt(double mm) { return mm / MM_PER_PT; }
inline double pt_to_mm(double pt) { return pt * MM_PER_PT; }
inline int mm_to_twips(double mm) { return pt_to_twips(mm_to_pt(mm)); }
inline double twips_to_mm(int tw) { return pt_to_mm(twips_to_pt(tw)); }
// Multiple line spacing: w:line = multiple * 240 with w:lineRule="auto".
inline int line_multiple_to_line(double multiple) { return static_cast<int>(std::lround(multiple * 240.0)); }

}  // namespace docx::units
