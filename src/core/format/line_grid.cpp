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
        const int last = s.paragraph ? document.paragraph_index(s.paragraph) : INT_MAX;
        spans_.push_back({last, has_line_grid(s.sect_pr)});
    }
}

bool LineGrid::at(int position) const
{
    const auto it = std::lower_bound(spans_.begin(), spans_.end(), position,
                                     [](const Span& s, int p) { return s.last < p; });
    return it != spans_.end() && it->grid;
}

QString LineGrid::spacing_of(docx::Document& document, const docx::Paragraph& p)
{
    auto from = [](const docx::Element& ppr) -> QString {
        const docx::Element sp = ppr.child("w:spacing");
        if (!sp || !sp.has_attr("w:line"))
            return {};
        return sp.attr("w:line") + QLatin1Char('/') + sp.attr("w:lineRule", QStringLiteral("auto"));
    };
    if (QString own = from(p.properties()); !own.isEmpty())
        return own;
    QString id = p.properties().child("w:pStyle").attr("w:val");
    if (id.isEmpty()) {
        for (const docx::Element& st : document.styles_root().children("w:style"))
            if (st.attr("w:type") == QLatin1String("paragraph") && st.attr("w:default") == QLatin1String("1")) {
                id = st.attr("w:styleId");
                break;
            }
    }
    for (int depth = 0; depth < 16 && !id.isEmpty(); ++depth) {
        const docx::Element style = document.style_by_id(id);
        if (!style)
            break;
        if (QString line = from(style.child("w:pPr")); !line.isEmpty())
            return line;
        id = style.child("w:basedOn").attr("w:val");
    }
    const docx::Element defaults = document.styles_root().child("w:docDefaults").child("w:pPrDefault").child("w:pPr");
    if (QString line = from(defaults); !line.isEmpty())
        return line;
    return QStringLiteral("240/auto");
}

void LineGrid::leave(docx::Element ppr)
{
    ppr.ensure_child("w:snapToGrid").set_attr("w:val", QStringLiteral("0"));
}

}  // namespace quorvane
