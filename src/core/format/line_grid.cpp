/*
 * Notes where each section ends and whether it has a line grid, then answers for a paragraph
 * position by binary search over those ends.
 */
#include "core/format/line_grid.h"

#include <algorithm>
#include <climits>

namespace quorvane {

namespace {

bool has_line_grid(const docx::Element& sect_pr)
{
    const docx::Element grid = sect_pr.child("w:docGrid");
    if (!grid)
        return false;
    const QString type = grid.attr("w:type");
    return type == QLatin1String("lines") || type == QLatin1String("linesAndChars") ||
           type == QLatin1String("snapToChars");
}

}  // namespace

LineGrid::LineGrid(docx::Document& document)
{
    for (const docx::Section& s : document.sections()) {
        // A section without a closing paragraph runs to the document's end, so INT_MAX covers
        // every remaining position.
        const int last = s.paragraph ? document.paragraph_index(s.paragraph) : INT_MAX;
        spans_.push_back({last, has_line_grid(s.sect_pr)});
    }
}

bool LineGrid::at(int position) const
{
    // Finds the first section ending at or after the position: with ends 9 and INT_MAX, 9 falls in
    // the first and 10 in the second.
    const auto it = std::lower_bound(spans_.begin(), spans_.end(), position,
                                     [](const Span& s, int p) { return s.last < p; });
    return it != spans_.end() && it->grid;
}

void LineGrid::leave(docx::Element ppr)
{
    ppr.ensure_child("w:snapToGrid").set_attr("w:val", QStringLiteral("0"));
}

}  // namespace quorvane
