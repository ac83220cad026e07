#pragma once

#include "docx/document.h"

#include <QString>

#include <vector>

namespace quorvane {

// The sections of a document laid out on a line grid (w:docGrid of type
// "lines", "linesAndChars" or "snapToChars"). On such a grid Word and
// LibreOffice round every line of a paragraph up to whole grid lines, so a
// line spacing of 1.5 in a 12 pt text takes two grid lines and doubles the
// text's height. A step that gives a paragraph a line spacing of its own
// there takes the paragraph off the grid (w:snapToGrid w:val="0"), so the
// spacing asked for is the spacing shown; a paragraph that keeps the spacing
// it showed keeps its snapping too.
class LineGrid {
public:
    explicit LineGrid(docx::Document& document);

    // Whether the paragraph at `position` of Document::paragraphs() lies in
    // a section with a line grid.
    bool at(int position) const;

    // Takes the paragraph whose properties are `ppr` off the grid.
    static void leave(docx::Element ppr);

private:
    struct Span {
        int last = 0;  // the section's last paragraph
        bool grid = false;
    };
    std::vector<Span> spans_;  // in order
};

}  // namespace quorvane
