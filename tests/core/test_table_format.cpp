// Table formatting of the caption step on small documents.
#include "caption_test_util.h"
#include "common/doc_builder.h"
#include "core/format/caption_formatter.h"

#include <gtest/gtest.h>

using namespace quorvane;
using caption_test::child_tags;
using fixtures::make_document;
using fixtures::p;

namespace {

QString cell(const QString& text, const QString& tc_pr = {})
{
    // w:tcPr is written only when asked for, so a test can tell properties the formatter created
    // from those the source had; the nested table check relies on this.
    return "<w:tc>" + (tc_pr.isEmpty() ? QString() : "<w:tcPr>" + tc_pr + "</w:tcPr>") + p(text) + "</w:tc>";
}

// A 2 × 2 table; `first_row_tc_pr` goes into the cells of the first row.
QString table(const QString& tbl_pr = {}, const QString& first_row_tc_pr = {}, const QString& first_tr_pr = {})
{
    // The arguments are raw XML placed as they are. w:trPr is left out when empty, which lets
    // HeaderRowSwitchedOff prove that no row properties were added. No borders are written unless
    // passed in tbl_pr, and restyled() depends on that.
    return "<w:tbl><w:tblPr>" + tbl_pr + "</w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>"
           + "<w:tr>" + (first_tr_pr.isEmpty() ? QString() : "<w:trPr>" + first_tr_pr + "</w:trPr>")
           + cell("a", first_row_tc_pr) + cell("b", first_row_tc_pr) + "</w:tr><w:tr>" + cell("c") + cell("d")
           + "</w:tr></w:tbl>";
}

std::vector<docx::Element> cells_of(const docx::Element& tbl)
{
    // Row by row, so in table() 0 and 1 are the header cells and 2 and 3 the content cells. Only
    // direct children are followed: a cell inside a content control or a nested table is not
    // returned.
    std::vector<docx::Element> out;
    for (const docx::Element& tr : tbl.children("w:tr"))
        for (const docx::Element& tc : tr.children("w:tc"))
            out.push_back(tc);
    return out;
}

QString fill(const docx::Element& tc)
{
    // A missing w:shd reads as an empty string, which the Shading test uses to expect no fill.
    return tc.child("w:tcPr").child("w:shd").attr("w:fill");
}

// Styles every top-level table as a data table (which tables are data
// tables is tested on its own below).
void style(docx::Document& doc, const TableConfig& config)
{
    // Calls the styling directly and so skips the caption search of format_document. The elements
    // point into the document, so tests read the outcome back through doc.tables().
    for (const docx::Element& t : doc.tables())
        CaptionFormatter::_apply_table_style(t, config);
}

// Borders serve as the mark of a styled table. This holds only for sources that have no
// w:tblBorders of their own.
bool restyled(const docx::Element& tbl) { return !tbl.child("w:tblPr").child("w:tblBorders").empty(); }

}  // namespace

TEST(TableFormat, DefaultConfiguration)
{
    // The source already has a style, a fixed width and a w:tblLook, so the test shows both what
    // is replaced and where new properties are inserted.
    auto doc = make_document(table("<w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"3000\" w:type=\"dxa\"/><w:tblLook w:val=\"04A0\"/>",
                                   "<w:tcW w:w=\"2000\" w:type=\"dxa\"/>"));
    style(*doc, TableConfig());
    const docx::Element tbl = doc->tables().at(0);
    const docx::Element tbl_pr = tbl.child("w:tblPr");
    // The order matters: the schema fixes the sequence of children in w:tblPr, so the new elements
    // have to go between w:tblW and w:tblLook, not at the end.
    EXPECT_EQ(child_tags(tbl_pr),
              QStringList({"w:tblStyle", "w:tblW", "w:jc", "w:tblBorders", "w:tblCellMar", "w:tblLook"}));
    // The centred table's cells share one set of margins: the table's.
    EXPECT_EQ(child_tags(tbl_pr.child("w:tblCellMar")), QStringList({"w:top", "w:left", "w:bottom", "w:right"}));
    // Margins in dxa are twentieths of a point, so 40 is 2 pt.
    for (const docx::Element& m : tbl_pr.child("w:tblCellMar").children()) {
        EXPECT_EQ(m.attr("w:w"), "40");
        EXPECT_EQ(m.attr("w:type"), "dxa");
    }
    EXPECT_EQ(tbl_pr.child("w:jc").attr("w:val"), "center");
    // The old width of 3000 dxa is replaced, not joined by a second w:tblW.
    EXPECT_EQ(tbl_pr.children("w:tblW").size(), 1u);
    EXPECT_EQ(tbl_pr.child("w:tblW").attr("w:type"), "auto");
    EXPECT_EQ(tbl_pr.child("w:tblW").attr("w:w"), "0");

    const docx::Element borders = tbl_pr.child("w:tblBorders");
    EXPECT_EQ(child_tags(borders), QStringList({"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}));
    for (const docx::Element& b : borders.children()) {
        EXPECT_EQ(b.attr("w:val"), "single");
        EXPECT_EQ(b.attr("w:space"), "0");
        EXPECT_EQ(b.attr("w:color"), "000000");
        // w:sz counts eighths of a point: 8 is a 1 pt outer line, 4 a 0.5 pt inner one.
        EXPECT_EQ(b.attr("w:sz"), b.tag().startsWith("w:inside") ? "4" : "8") << b.tag().toStdString();
    }

    const docx::Element first_row = tbl.child("w:tr");
    EXPECT_EQ(first_row.child("w:trPr").child("w:tblHeader").attr("w:val"), "true");
    const std::vector<docx::Element> cells = cells_of(tbl);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(fill(cells[0]), "D9E2F3");
    EXPECT_EQ(fill(cells[1]), "D9E2F3");
    EXPECT_EQ(fill(cells[2]), "FFFFFF");
    EXPECT_EQ(fill(cells[3]), "FFFFFF");
    // The schema order applies in w:tcPr as well: the existing w:tcW stays first, and shading
    // comes before vertical alignment.
    EXPECT_EQ(child_tags(cells[0].child("w:tcPr")), QStringList({"w:tcW", "w:shd", "w:vAlign"}));
    for (const docx::Element& tc : cells) {
        const docx::Element tc_pr = tc.child("w:tcPr");
        EXPECT_EQ(tc_pr.child("w:shd").attr("w:val"), "clear");
        EXPECT_EQ(tc_pr.child("w:shd").attr("w:color"), "auto");
        EXPECT_TRUE(tc_pr.child("w:tcMar").empty());
        EXPECT_EQ(tc_pr.children("w:vAlign").size(), 1u);
        EXPECT_EQ(tc_pr.child("w:vAlign").attr("w:val"), "center");
        EXPECT_EQ(tc.child("w:p").child("w:pPr").child("w:jc").attr("w:val"), "center");
    }
}

TEST(TableFormat, NoTableCaptionNoCall)
{
    // format_document only styles tables when a table caption exists; the
    // document here has a figure caption only.
    auto doc = make_document(p("图1 a") + table());
    CaptionFormatter::format_document(*doc, CaptionConfig());
    EXPECT_TRUE(doc->tables().at(0).child("w:tblPr").child("w:tblBorders").empty());
    EXPECT_TRUE(doc->tables().at(0).descendants("w:shd").empty());
}

TEST(TableFormat, OnlyCaptionedTablesOfTheMainMatterAreRestyled)
{
    // A cover table (student data), a captioned table before the first
    // chapter, then in chapter 1: a table under its caption, one above its
    // caption, a layout table with only body text around it, and a captioned
    // table holding a nested one.
    const QString nested = "<w:tbl><w:tblPr/><w:tr>" + cell("inner") + "</w:tr></w:tbl>";
    // Page breaks set the cover, the front matter and the first chapter apart.
    const QString page_break = "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    // Body paragraphs stand between the groups so that a caption has one table next to it. Without
    // 正文二段 and 正文三段 the layout table would touch the captions 表1.2 and 表1.3 and no longer be
    // uncaptioned.
    auto doc = make_document(p("某某大学本科毕业论文") + table() + page_break + p("摘要") + p("本文研究表格。")
                             + p("表0 前置部分的表") + table() + page_break
                             + p("第1章 绪论", "Heading1") + p("表1.1 上方表题") + table()
                             + p("正文一段。") + table() + p("表1.2 下方表题")
                             + p("正文二段。") + table() + p("正文三段。")
                             + p("表1.3 嵌套") + "<w:tbl><w:tblPr/><w:tr><w:tc>" + p("outer") + nested
                             + "</w:tc></w:tr></w:tbl>");
    CaptionFormatter::format_document(*doc, CaptionConfig());
    const std::vector<docx::Element> tables = doc->tables();
    // Seven w:tbl elements were written but six are expected, because the nested one is not listed
    // among the document's tables.
    ASSERT_EQ(tables.size(), 6u);
    // In document order: cover, captioned front matter, caption above, caption below, layout
    // table, outer table with a nested one.
    const bool expected[] = {false, false, true, true, false, true};
    for (size_t i = 0; i < tables.size(); ++i)
        EXPECT_EQ(restyled(tables[i]), expected[i]) << "table " << i;
    // The outer table is styled, yet nothing may reach the table inside its cell: its empty
    // w:tblPr stays empty, and neither its cell nor its paragraph gains properties.
    const docx::Element inner = tables[5].child("w:tr").child("w:tc").child("w:tbl");
    ASSERT_FALSE(inner.empty());
    EXPECT_TRUE(inner.child("w:tblPr").children().empty());
    EXPECT_TRUE(inner.descendants("w:tcPr").empty());
    EXPECT_TRUE(inner.descendants("w:jc").empty());
}

TEST(TableFormat, BorderWidths)
{
    // Points times eight, with the fraction cut off and not rounded: 1.5 gives 12, 0.25 gives 2,
    // 0.3 gives 2.4 and so 2, and 0.1 gives 0.8 and so 0.
    struct Case {
        double outer, inner;
        const char *outer_sz, *inner_sz;
    } cases[] = {{1.5, 0.25, "12", "2"}, {0, 0, "0", "0"}, {3, 0.5, "24", "4"}, {0.3, 0.1, "2", "0"}};
    for (const Case& c : cases) {
        // An existing double top border must vanish; a second w:tblBorders beside the old one
        // would fail the count below.
        auto doc = make_document(table("<w:tblBorders><w:top w:val=\"double\" w:sz=\"4\"/></w:tblBorders>"));
        TableConfig config;
        config.outer_border_width = c.outer;
        config.inner_border_width = c.inner;
        style(*doc, config);
        const docx::Element tbl_pr = doc->tables().at(0).child("w:tblPr");
        ASSERT_EQ(tbl_pr.children("w:tblBorders").size(), 1u);
        const docx::Element b = tbl_pr.child("w:tblBorders");
        EXPECT_EQ(b.child("w:top").attr("w:sz"), c.outer_sz) << c.outer;
        EXPECT_EQ(b.child("w:top").attr("w:val"), "single");
        EXPECT_EQ(b.child("w:right").attr("w:sz"), c.outer_sz) << c.outer;
        EXPECT_EQ(b.child("w:insideH").attr("w:sz"), c.inner_sz) << c.inner;
        EXPECT_EQ(b.child("w:insideV").attr("w:sz"), c.inner_sz) << c.inner;
    }
}

TEST(TableFormat, HeaderRowSwitchedOff)
{
    auto doc = make_document(table({}, {}, "<w:tblHeader/>"));
    TableConfig config;
    // Off means that no repeat mark is added, not that an existing one is removed.
    config.repeat_header = false;
    config.content_bg_color = "浅黄";
    style(*doc, config);
    const docx::Element tbl = doc->tables().at(0);
    EXPECT_EQ(tbl.child("w:tr").child("w:trPr").children("w:tblHeader").size(), 1u) << "an existing one stays";
    // Still without w:val, so the mark was left untouched; a rewritten one would carry "true", as
    // in DefaultConfiguration.
    EXPECT_FALSE(tbl.child("w:tr").child("w:trPr").child("w:tblHeader").has_attr("w:val"));
    // With the header row off, the first row takes the content colour like the rest, here FFF2CC
    // for 浅黄.
    for (const docx::Element& tc : cells_of(tbl))
        EXPECT_EQ(fill(tc), "FFF2CC");

    auto plain = make_document(table());
    style(*plain, config);
    EXPECT_TRUE(plain->tables().at(0).child("w:tr").child("w:trPr").empty());
}

TEST(TableFormat, HeaderRowReplacesOldMarks)
{
    // Two marks, the first switched off by w:val="0". Both have to give way to a single one set to
    // "true", or the old "0" could still be the one that is read.
    auto doc = make_document(table({}, {}, "<w:tblHeader w:val=\"0\"/><w:tblHeader/>"));
    style(*doc, TableConfig());
    const docx::Element tr_pr = doc->tables().at(0).child("w:tr").child("w:trPr");
    ASSERT_EQ(tr_pr.children("w:tblHeader").size(), 1u);
    EXPECT_EQ(tr_pr.child("w:tblHeader").attr("w:val"), "true");
}

TEST(TableFormat, Shading)
{
    struct Case {
        const char *header, *content;
        const char *header_fill, *content_fill;
    } cases[] = {
        {"无", "浅灰", "ABCDEF", "F2F2F2"},      // "无" keeps what the cells had
        {"不存在", "也不存在", "D9E2F3", "FFFFFF"},  // unknown names fall back
        {"浅绿", "无", "D9EAD3", ""},
    };
    for (const Case& c : cases) {
        // Only the first row starts with a fill. Hence 无 leaves ABCDEF in the header cells but
        // gives an empty fill in the content cells, which had none to keep.
        auto doc = make_document(table({}, "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"ABCDEF\"/>"));
        TableConfig config;
        config.header_bg_color = c.header;
        config.content_bg_color = c.content;
        style(*doc, config);
        const std::vector<docx::Element> cells = cells_of(doc->tables().at(0));
        EXPECT_EQ(fill(cells[0]), c.header_fill) << c.header;
        EXPECT_EQ(fill(cells[1]), c.header_fill) << c.header;
        EXPECT_EQ(fill(cells[2]), c.content_fill) << c.content;
        EXPECT_EQ(cells[0].child("w:tcPr").children("w:shd").size(), 1u);
    }
}

TEST(TableFormat, WidthAlignmentAndPadding)
{
    auto doc = make_document(table("<w:tblW w:w=\"100\" w:type=\"dxa\"/><w:jc w:val=\"left\"/>",
                                   "<w:tcMar><w:left w:w=\"99\" w:type=\"dxa\"/></w:tcMar>"));
    TableConfig config;
    // Fixed width is written as a percentage in fiftieths of a percent: 5000 / 50 = 100% of the
    // available width.
    config.width_mode = "固定宽度";
    config.table_align = "右对齐";
    // Zero means that margins are not touched: the first cell keeps its 99 and the third gets no
    // w:tcMar.
    config.cell_padding = 0;
    config.cell_h_align = "两端对齐";
    config.cell_v_align = "底端对齐";
    style(*doc, config);
    const docx::Element tbl = doc->tables().at(0);
    EXPECT_EQ(tbl.child("w:tblPr").child("w:tblW").attr("w:type"), "pct");
    EXPECT_EQ(tbl.child("w:tblPr").child("w:tblW").attr("w:w"), "5000");
    EXPECT_EQ(tbl.child("w:tblPr").child("w:jc").attr("w:val"), "right");
    const std::vector<docx::Element> cells = cells_of(tbl);
    EXPECT_EQ(cells[0].child("w:tcPr").child("w:tcMar").child("w:left").attr("w:w"), "99") << "padding 0 keeps margins";
    EXPECT_TRUE(cells[2].child("w:tcPr").child("w:tcMar").empty());
    EXPECT_EQ(cells[2].child("w:tcPr").child("w:vAlign").attr("w:val"), "bottom");
    EXPECT_EQ(cells[2].child("w:p").child("w:pPr").child("w:jc").attr("w:val"), "both");

    // The same config is reused, so settings not changed below carry over from the first half.
    auto other = make_document(table("<w:jc w:val=\"left\"/>"));
    config.table_align = "两端对齐";  // not a table alignment: left as it is
    // 3 pt times 20 is the 60 expected below. The table stays left-aligned, so the margins are
    // written into the cells and not once for the table.
    config.cell_padding = 3;
    config.cell_h_align = "其他";
    // Unknown names are handled differently: the vertical alignment falls back to center, while
    // for the horizontal one no w:jc is written.
    config.cell_v_align = "其他";
    style(*other, config);
    const docx::Element t2 = other->tables().at(0);
    EXPECT_EQ(t2.child("w:tblPr").child("w:jc").attr("w:val"), "left");
    const docx::Element c = cells_of(t2)[3];
    ASSERT_EQ(c.child("w:tcPr").child("w:tcMar").children().size(), 4u);
    for (const docx::Element& m : c.child("w:tcPr").child("w:tcMar").children())
        EXPECT_EQ(m.attr("w:w"), "60");
    EXPECT_EQ(c.child("w:tcPr").child("w:vAlign").attr("w:val"), "center");
    EXPECT_TRUE(c.child("w:p").child("w:pPr").child("w:jc").empty());
}

TEST(TableFormat, MergedCells)
{
    // A cell over two grid columns is one w:tc (styled once); a vertical
    // merge continues in a w:tc of its own, which gets the properties too.
    const QString body =
        "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid>"
        "<w:tr>" + cell("span", "<w:gridSpan w:val=\"2\"/>") + "</w:tr>"
        "<w:tr>" + cell("top", "<w:vMerge w:val=\"restart\"/>") + cell("x") + "</w:tr>"
        "<w:tr>" + cell("", "<w:vMerge/>") + cell("y") + "</w:tr>"
        "<w:tr><w:sdt><w:sdtContent>" + cell("in control") + "</w:sdtContent></w:sdt>" + cell("z") + "</w:tr></w:tbl>";
    auto doc = make_document(body);
    style(*doc, TableConfig());
    const docx::Element tbl = doc->tables().at(0);
    const docx::Element span = tbl.child("w:tr").child("w:tc").child("w:tcPr");
    EXPECT_EQ(child_tags(span), QStringList({"w:gridSpan", "w:shd", "w:vAlign"}));
    EXPECT_EQ(span.child("w:shd").attr("w:fill"), "D9E2F3");
    // All descendants, since cells_of() would miss the cell inside w:sdt. The rows give 1 + 2 + 2
    // + 2 = 7 cells.
    std::vector<docx::Element> all = tbl.descendants("w:tc");
    ASSERT_EQ(all.size(), 7u);
    for (const docx::Element& tc : all) {
        const docx::Element tc_pr = tc.child("w:tcPr");
        EXPECT_EQ(tc_pr.children("w:shd").size(), 1u);
        EXPECT_TRUE(tc_pr.child("w:tcMar").empty());
        EXPECT_EQ(tc_pr.children("w:vAlign").size(), 1u);
    }
    // Index 3 is the cell that continues the vertical merge, after "span", "top" and "x". Its
    // w:vMerge has to stay ahead of the new properties.
    EXPECT_EQ(child_tags(all[3].child("w:tcPr")), QStringList({"w:vMerge", "w:shd", "w:vAlign"}));
    EXPECT_EQ(tbl.child("w:tblPr").children("w:tblCellMar").size(), 1u);
}

TEST(TableFormat, SharedCellMarginsOnlyWhereTheyLookTheSame)
{
    // Word places a table that is not centred by its default left cell
    // margin, and a row's property exceptions may hold default margins of
    // their own: there every cell keeps margins of its own.
    struct Case {
        const char* what;
        QString tbl_pr, tr_pr_ex;
        const char* align;
        bool shared;
    };
    // The fourth case shows that the alignment the table ends up with decides, not the setting: 其他
    // leaves the existing center in place, so the margins are shared. In the last case the table
    // is centred too, but the row's own default margins rule sharing out.
    const std::vector<Case> cases = {
        {"centred", "<w:tblCellMar><w:left w:w=\"300\" w:type=\"dxa\"/></w:tblCellMar>", {}, "居中", true},
        {"left", {}, {}, "左对齐", false},
        {"right", {}, {}, "右对齐", false},
        {"alignment left as it is", "<w:jc w:val=\"center\"/>", {}, "其他", true},
        {"row exceptions", {}, "<w:tblPrEx><w:tblCellMar><w:left w:w=\"0\" w:type=\"dxa\"/></w:tblCellMar></w:tblPrEx>",
         "居中", false},
    };
    for (const Case& c : cases) {
        // The first cell starts with a top margin of 99. Shared margins must remove it, as it
        // would override the table's value; otherwise a full set of four replaces it.
        const QString body = "<w:tbl><w:tblPr>" + c.tbl_pr + "</w:tblPr><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid>"
                             "<w:tr>" + c.tr_pr_ex + cell("a", "<w:tcMar><w:top w:w=\"99\" w:type=\"dxa\"/></w:tcMar>") +
                             cell("b") + "</w:tr></w:tbl>";
        auto doc = make_document(body);
        TableConfig config;
        config.table_align = c.align;
        config.cell_padding = 3;
        style(*doc, config);
        const docx::Element tbl = doc->tables().at(0);
        const std::vector<docx::Element> table_margins = tbl.child("w:tblPr").children("w:tblCellMar");
        for (const docx::Element& tc : cells_of(tbl)) {
            const docx::Element own = tc.child("w:tcPr").child("w:tcMar");
            // Guards front() against an empty list: if the shared margins are missing, the empty
            // element makes the tag check fail with the case's name.
            const docx::Element margins = c.shared ? (table_margins.empty() ? docx::Element() : table_margins.front()) : own;
            EXPECT_EQ(own.empty(), c.shared) << c.what;
            ASSERT_EQ(child_tags(margins), QStringList({"w:top", "w:left", "w:bottom", "w:right"})) << c.what;
            for (const docx::Element& m : margins.children())
                EXPECT_EQ(m.attr("w:w"), "60") << c.what;
        }
        // Where cells hold their own margins, the table must not gain a default set besides, since
        // that would shift a table that is not centred.
        EXPECT_EQ(table_margins.size(), c.shared ? 1u : 0u) << c.what;
    }
}
