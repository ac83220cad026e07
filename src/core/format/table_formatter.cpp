// Table formatting of the caption step: alignment, width, header row,
// borders, shading, cell margins and the alignment of cell contents of the
// data tables of the body (top-level tables with a table caption next to
// them, in the main matter). Cover, signature and layout tables are the
// author's design and keep their look.
#include "core/format/caption_formatter.h"

#include "core/recognition/document_map.h"
#include "core/format/heading_formatter.h"
#include "core/format/run_fonts.h"
#include "docx/units.h"

#include <optional>

namespace quorvane {

using docx::Element;

namespace {

// Children of `parent` with the name, looking through the content-control
// and custom-XML wrappers that may stand around rows, cells and paragraphs.
void collect_through_wrappers(const Element& parent, std::string_view qname, std::vector<Element>& out)
{
    for (const Element& child : parent.children()) {
        if (child.is(qname)) {
            out.push_back(child);
        } else if (child.is("w:sdt")) {
            collect_through_wrappers(child.child("w:sdtContent"), qname, out);
        } else if (child.is("w:customXml")) {
            collect_through_wrappers(child, qname, out);
        }
    }
}

std::vector<Element> children_through_wrappers(const Element& parent, std::string_view qname)
{
    std::vector<Element> out;
    collect_through_wrappers(parent, qname, out);
    return out;
}

QString fill_for(const QString& name, const char* fallback)
{
    const auto& colors = TABLE_BG_COLORS();
    const auto it = colors.constFind(name);
    return it == colors.constEnd() ? QString::fromLatin1(fallback) : *it;  // "" for "无"
}

QString vertical_alignment(const QString& name)
{
    if (name == QStringLiteral("顶端对齐"))
        return QStringLiteral("top");
    if (name == QStringLiteral("底端对齐"))
        return QStringLiteral("bottom");
    return QStringLiteral("center");
}

std::optional<QString> table_justification(const QString& name)
{
    if (name == QStringLiteral("居中"))
        return QStringLiteral("center");
    if (name == QStringLiteral("左对齐"))
        return QStringLiteral("left");
    if (name == QStringLiteral("右对齐"))
        return QStringLiteral("right");
    return std::nullopt;
}

// The four margins of a w:tcMar or w:tblCellMar, in twentieths of a point.
void write_margins(Element mar, const QString& twips)
{
    for (const char* side : {"w:top", "w:left", "w:bottom", "w:right"}) {
        Element m = mar.append_child(side);
        m.set_attr("w:w", twips);
        m.set_attr("w:type", QStringLiteral("dxa"));
    }
}

// Whether margins given to every cell can be the table's default cell
// margins instead without moving anything: the table is centred (a table of
// another alignment is placed by its default left cell margin, a cell's own
// margin does not move it) and no row has property exceptions (which may
// hold default cell margins of their own).
bool uniform_margins_look_the_same(const Element& table, const std::vector<Element>& rows)
{
    if (table.child("w:tblPr").child("w:jc").attr("w:val") != QLatin1String("center"))
        return false;
    for (const Element& row : rows)
        if (!row.child("w:tblPrEx").empty())
            return false;
    return true;
}

}  // namespace

void CaptionFormatter::_format_tables(docx::Document& document, const std::vector<CaptionEntry>& table_captions,
                                      const TableConfig& config)
{
    if (table_captions.empty())
        return;
    const std::vector<Element> tables = document.tables();
    if (tables.empty())
        return;
    _format_tables(document, table_captions, config, DocumentMap::build(document));
}

void CaptionFormatter::_format_tables(docx::Document& document, const std::vector<CaptionEntry>& table_captions,
                                      const TableConfig& config, const DocumentMap& given)
{
    if (table_captions.empty())
        return;
    const std::vector<Element> tables = document.tables();
    if (tables.empty())
        return;
    std::optional<DocumentMap> built;
    const DocumentMap& map = given.paragraph_count() == static_cast<int>(document.paragraphs().size()) &&
                                     given.tables().size() == tables.size()
                                 ? given
                                 : built.emplace(DocumentMap::build(document));
    const std::vector<docx::Paragraph>& paragraphs = document.paragraphs();
    for (size_t i = 0; i < tables.size(); ++i) {
        if (!map.is_data_table(static_cast<int>(i)))
            continue;
        _apply_table_style(tables[i], config);
        // The space between the table and its caption: the caption's space
        // after when it stands above the table, before when below.
        const TableInfo& info = map.tables()[i];
        if (config.layout_enabled && info.caption >= 0 && info.caption < static_cast<int>(paragraphs.size())) {
            docx::Paragraph caption = paragraphs[static_cast<size_t>(info.caption)];
            Element spacing = caption.ensure_properties().ensure_child("w:spacing");
            const bool above = info.caption < info.paragraphs_before;
            spacing.set_attr(above ? "w:after" : "w:before", docx::units::pt_to_twips(config.caption_gap));
            spacing.remove_attr(above ? "w:afterLines" : "w:beforeLines");
            spacing.remove_attr(above ? "w:afterAutospacing" : "w:beforeAutospacing");
        }
    }
}

void CaptionFormatter::_set_table_borders(Element table, const TableConfig& config)
{
    Element tbl_pr = table.ensure_child("w:tblPr");
    tbl_pr.remove_children("w:tblBorders");
    Element borders = tbl_pr.add_child("w:tblBorders");
    const int outer = static_cast<int>(config.outer_border_width * 8);
    const int inner = static_cast<int>(config.inner_border_width * 8);
    for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
        const bool inside = side[2] == 'i';
        Element b = borders.append_child(side);
        b.set_attr("w:val", QStringLiteral("single"));
        b.set_attr("w:sz", inside ? inner : outer);
        b.set_attr("w:space", QStringLiteral("0"));
        b.set_attr("w:color", QStringLiteral("000000"));
    }
}

void CaptionFormatter::_apply_table_style(Element table, const TableConfig& config)
{
    const std::vector<Element> rows = children_through_wrappers(table, "w:tr");

    if (config.layout_enabled) {
        Element tbl_pr = table.ensure_child("w:tblPr");
        // 1. Table alignment.
        if (const std::optional<QString> jc = table_justification(config.table_align))
            tbl_pr.ensure_child("w:jc").set_attr("w:val", *jc);

        // 2. Width.
        tbl_pr.remove_children("w:tblW");
        Element width = tbl_pr.add_child("w:tblW");
        if (config.width_mode == QStringLiteral("自适应")) {
            width.set_attr("w:w", QStringLiteral("0"));
            width.set_attr("w:type", QStringLiteral("auto"));
        } else {
            width.set_attr("w:w", QStringLiteral("5000"));
            width.set_attr("w:type", QStringLiteral("pct"));
        }

        // 3. Header row.
        if (config.repeat_header && !rows.empty()) {
            Element tr_pr = Element(rows.front()).ensure_child("w:trPr");
            tr_pr.remove_children("w:tblHeader");
            tr_pr.add_child("w:tblHeader").set_attr("w:val", QStringLiteral("true"));
        }
    }

    // 4. Borders.
    if (config.borders_enabled)
        _set_table_borders(table, config);

    // 5., 6. Fills and vertical alignment.
    const QString header_fill = fill_for(config.header_bg_color, HEADER_BG_DEFAULT);
    const QString content_fill = fill_for(config.content_bg_color, CONTENT_BG_DEFAULT);
    const QString v_align = vertical_alignment(config.cell_v_align);
    const std::optional<QString> h_align = _map_alignment(config.cell_h_align);
    const QString margin = QString::number(config.cell_padding * 20);
    const int half_points = docx::units::pt_to_half_points(config.font_size);

    // The same margins for every cell are written once, as the table's
    // default cell margins, where that looks the same: in a centred table
    // (Word places a table of another alignment by its default left cell
    // margin) whose rows change no table property of their own.
    const bool padding = config.cells_enabled && config.cell_padding != 0;
    const bool table_margins = padding && uniform_margins_look_the_same(table, rows);
    if (table_margins) {
        Element tbl_pr = table.ensure_child("w:tblPr");
        tbl_pr.remove_children("w:tblCellMar");
        write_margins(tbl_pr.add_child("w:tblCellMar"), margin);
    }

    // 7. Every cell of every row. A cell spanning several grid columns is one
    // w:tc and so visited once; each cell of a vertical merge is its own w:tc.
    for (size_t r = 0; r < rows.size(); ++r) {
        const bool header = r == 0 && config.repeat_header;
        const QString& fill = header ? header_fill : content_fill;
        for (Element cell : children_through_wrappers(rows[r], "w:tc")) {
            Element tc_pr = config.borders_enabled || config.cells_enabled ? cell.ensure_child("w:tcPr") : Element();
            if (config.borders_enabled && !fill.isEmpty()) {
                tc_pr.remove_children("w:shd");
                Element shd = tc_pr.add_child("w:shd");
                shd.set_attr("w:val", QStringLiteral("clear"));
                shd.set_attr("w:color", QStringLiteral("auto"));
                shd.set_attr("w:fill", fill);
            }
            if (padding) {
                // A cell's own margins would override the table's.
                tc_pr.remove_children("w:tcMar");
                if (!table_margins)
                    write_margins(tc_pr.add_child("w:tcMar"), margin);
            }
            const std::vector<Element> cell_paragraphs = children_through_wrappers(cell, "w:p");
            if (config.cells_enabled && h_align) {
                for (Element p : cell_paragraphs)
                    Element(p).ensure_child("w:pPr").ensure_child("w:jc").set_attr("w:val", *h_align);
            }
            // The text of the cells takes the table's base style: font and
            // size; "加粗" makes it bold, and unchecked leaves the bold the
            // author gave (a header row, a total).
            if (config.style_enabled) {
                for (Element p : cell_paragraphs)
                    for (docx::Run run : docx::Paragraph(p).runs()) {
                        Element rpr = run.ensure_properties();
                        set_run_font(rpr, config.font_name);
                        if (config.bold)
                            rpr.ensure_child("w:b").remove_attr("w:val");
                        rpr.ensure_child("w:sz").set_attr("w:val", half_points);
                    }
            }
            // Exactly one vertical alignment per cell, even for a cell
            // without paragraphs.
            if (config.cells_enabled) {
                tc_pr.remove_children("w:vAlign");
                tc_pr.add_child("w:vAlign").set_attr("w:val", v_align);
            }
        }
    }
}

}  // namespace quorvane
