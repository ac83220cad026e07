#pragma once
// Display equations of the main matter: a paragraph that holds one equation
// (Word's own, or an equation object) and besides it only blanks and perhaps
// its number in brackets at the end ("(2-1)", "（2.1）"). The formula tab's
// numbering and layout act on them; any other paragraph with an equation in
// it (an equation inside a sentence) is left as it is.

#include "core/format/caption_formatter.h"

#include <vector>

namespace quorvane {

class DocumentMap;

namespace equations {

struct DisplayEquation {
    int index = 0;       // body paragraph
    QString number;      // the number inside the brackets, "" when there is none
};

std::vector<DisplayEquation> find(docx::Document& document, const DocumentMap& map);

// Numbers the numbered display equations chapter by chapter in `form` (a
// form that follows the document changes nothing); references to a changed
// number ("由式(2.1)可知", "如公式（2.1）所示") follow it. Returns how many
// numbers changed.
int renumber(docx::Document& document, const DocumentMap& map, const caption_number::Form& form);

// The layout of FormulaConfig: formula_mode with number_gap, and
// blank_lines. Returns how many paragraphs were laid out.
int lay_out(docx::Document& document, const DocumentMap& map, const FormulaConfig& config);

}  // namespace equations
}  // namespace quorvane
