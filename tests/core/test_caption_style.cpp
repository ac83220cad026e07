// Caption styling and the caption step as a whole.
#include "caption_test_util.h"
#include "common/doc_builder.h"
#include "core/format/caption_formatter.h"

#include <gtest/gtest.h>

using namespace quorvane;
using caption_test::child_tags;
using caption_test::para;
using fixtures::make_document;
using fixtures::p;

namespace {
// The first run has no w:rPr and the second already has a direct colour, so one styling pass shows
// both how missing run properties are created and how an existing colour is kept.
const char* const TWO_RUNS = "<w:p><w:r><w:t>图1 </w:t></w:r><w:r><w:rPr><w:color w:val=\"00FF00\"/></w:rPr>"
                             "<w:t>说明</w:t></w:r></w:p>";
}

TEST(CaptionStyling, WritesParagraphAndRunProperties)
{
    auto doc = make_document(QString::fromUtf8(TWO_RUNS));
    docx::Paragraph cap = para(*doc, 0);
    CaptionStyle s;  // 宋体, 10 pt, not bold, not italic, 自动, 居中, 6/6, 1.0
    CaptionFormatter::_apply_style(cap, s);

    const docx::Element ppr = cap.properties();
    EXPECT_EQ(ppr.child("w:jc").attr("w:val"), "center");
    const docx::Element spacing = ppr.child("w:spacing");
    // Spacing is stored in twentieths of a point: 6 pt x 20 = 120.
    EXPECT_EQ(spacing.attr("w:before"), "120");
    EXPECT_EQ(spacing.attr("w:after"), "120");
    // With lineRule "auto" the value counts 240ths of a line, so a line spacing of 1.0 gives 240.
    EXPECT_EQ(spacing.attr("w:line"), "240");
    EXPECT_EQ(spacing.attr("w:lineRule"), "auto");
    // The schema fixes the order of the children of w:pPr, so w:spacing must stand before w:jc
    // whichever was set first.
    EXPECT_EQ(child_tags(ppr), QStringList({"w:spacing", "w:jc"}));

    for (const docx::Run& run : cap.runs()) {
        const docx::Element rpr = run.properties();
        EXPECT_FALSE(rpr.child("w:rFonts").has_attr("w:ascii")) << "Latin letters keep their font";
        EXPECT_FALSE(rpr.child("w:rFonts").has_attr("w:hAnsi"));
        EXPECT_EQ(rpr.child("w:rFonts").attr("w:eastAsia"), "宋体");
        // w:sz counts half-points, so 10 pt is written as 20.
        EXPECT_EQ(rpr.child("w:sz").attr("w:val"), "20");
        // "Not bold" is written as an explicit 0. Leaving w:b out would let a bold paragraph style
        // show through.
        EXPECT_EQ(rpr.child("w:b").attr("w:val"), "0");
        EXPECT_EQ(rpr.child("w:i").attr("w:val"), "0");
    }
    // "自动" leaves the colour as it was.
    EXPECT_TRUE(cap.runs()[0].properties().child("w:color").empty());
    EXPECT_EQ(cap.runs()[1].properties().child("w:color").attr("w:val"), "00FF00");
    // The new elements are sorted in around the w:color that was already there. Appending them
    // after it would break the schema order of w:rPr.
    EXPECT_EQ(child_tags(cap.runs()[1].properties()), QStringList({"w:rFonts", "w:b", "w:i", "w:color", "w:sz"}));
}

TEST(CaptionStyling, ValuesAndNamesTranslate)
{
    // The paragraph starts with values that compete with the style: spacing in lines, a right
    // alignment, a theme font and a theme colour. The checks below tell which must go and which
    // must stay.
    auto doc = make_document(p("图1 说明", {}, "<w:spacing w:beforeLines=\"50\" w:before=\"0\"/><w:jc w:val=\"right\"/>",
                               "<w:rFonts w:asciiTheme=\"minorHAnsi\"/><w:color w:val=\"00FF00\" w:themeColor=\"accent1\"/>"));
    docx::Paragraph cap = para(*doc, 0);
    CaptionStyle s;
    s.font_name = "黑体";
    s.font_size = 10.5;
    s.bold = true;
    s.italic = true;
    s.color_name = "红色";
    s.alignment = "不存在";
    s.space_before = 0;
    s.space_after = 12;
    s.line_spacing = 1.5;
    CaptionFormatter::_apply_style(cap, s);

    EXPECT_EQ(cap.properties().child("w:jc").attr("w:val"), "right") << "an unknown alignment name leaves it";
    const docx::Element spacing = cap.properties().child("w:spacing");
    EXPECT_EQ(spacing.attr("w:before"), "0");
    EXPECT_EQ(spacing.attr("w:after"), "240");
    // 1.5 lines x 240 = 360, and the 12 pt above become 12 x 20 = 240.
    EXPECT_EQ(spacing.attr("w:line"), "360");
    EXPECT_FALSE(spacing.has_attr("w:beforeLines")) << "spacing in lines would override the points";
    const docx::Element rpr = cap.runs()[0].properties();
    // Half sizes stay exact in half-points: 10.5 x 2 = 21.
    EXPECT_EQ(rpr.child("w:sz").attr("w:val"), "21");
    EXPECT_FALSE(rpr.child("w:b").empty());
    // An on/off element without w:val means "on", so bold and italic are bare elements here, while
    // "off" needs the value 0.
    EXPECT_FALSE(rpr.child("w:b").has_attr("w:val"));
    EXPECT_FALSE(rpr.child("w:i").has_attr("w:val"));
    EXPECT_EQ(rpr.child("w:color").attr("w:val"), "FF0000");
    // Word prefers a theme colour over w:val, so the red would not show if w:themeColor stayed.
    EXPECT_FALSE(rpr.child("w:color").has_attr("w:themeColor"));
    EXPECT_EQ(rpr.child("w:rFonts").attr("w:eastAsia"), "黑体");
    EXPECT_EQ(rpr.child("w:rFonts").attr("w:asciiTheme"), "minorHAnsi") << "Latin letters keep their theme font";
}

TEST(CaptionStep, CountsStylesAndRenumbers)
{
    // Paragraph indexes used below: 0 chapter, 1 and 5 figures, 2 table, 3 body text, 4 formula.
    // The figure numbers 1.3 and 9 are out of sequence on purpose.
    auto doc = make_document(p("第一章 绪论") + p("图1.3 a") + p("表1.1 b") + p("正文") + p("公式(2)") + p("图9 c"));
    CaptionConfig config;
    config.figure.font_name = "楷体";
    config.table.font_name = "黑体";  // carried, not applied
    config.table.bold = false;        // carried, not applied
    config.table.caption_font_name = "仿宋";
    const QMap<QString, int> counts = CaptionFormatter::format_document(*doc, config);
    EXPECT_EQ(counts.value("figures"), 2);
    EXPECT_EQ(counts.value("tables"), 1);
    EXPECT_EQ(counts.value("formulas"), 1);
    EXPECT_EQ(counts.value("total"), 4);
    // QMap returns its keys sorted, so this comparison also fails on an additional key.
    EXPECT_EQ(counts.keys(), QStringList({"figures", "formulas", "tables", "total"}));

    // The document writes "1.3": its separator stays.
    EXPECT_EQ(para(*doc, 1).text(), "图1.1  a");
    // 图9 has no chapter part of its own. It becomes the second figure of chapter 1 and takes the
    // document's separator, while the table between the two figures is counted separately.
    EXPECT_EQ(para(*doc, 5).text(), "图1.2  c");
    EXPECT_EQ(para(*doc, 2).text(), "表1.1  b");
    EXPECT_EQ(para(*doc, 4).text(), "公式(2)") << "a sentence-like caption keeps its text";

    auto font = [&](int i) { return para(*doc, i).runs()[0].properties().child("w:rFonts").attr("w:eastAsia"); };
    EXPECT_EQ(font(1), "楷体");
    EXPECT_EQ(font(2), "仿宋");
    // The formula font was not set in this test, so this is the default of CaptionConfig.
    EXPECT_EQ(font(4), "Times New Roman");
    EXPECT_TRUE(para(*doc, 3).properties().child("w:spacing").empty()) << "body text is not a caption";
    EXPECT_FALSE(para(*doc, 2).runs()[0].properties().child("w:b").has_attr("w:val")) << "table captions are bold";
}

TEST(CaptionStep, WithoutRenumberingOnlyStyles)
{
    auto doc = make_document(p("第二章") + p("图1.3 a") + p("表7 b"));
    // The false switches renumbering off. With it on, the chapter number 2 would show up in both
    // captions; here even the single space after the number has to stay.
    const QMap<QString, int> counts = CaptionFormatter::format_document(*doc, CaptionConfig(), false);
    EXPECT_EQ(counts.value("total"), 2);
    EXPECT_EQ(para(*doc, 1).text(), "图1.3 a");
    EXPECT_EQ(para(*doc, 2).text(), "表7 b");
    EXPECT_EQ(para(*doc, 1).properties().child("w:jc").attr("w:val"), "center");
}

TEST(CaptionStep, NoCaptionsLeavesTablesAlone)
{
    auto doc = make_document(p("正文") + "<w:tbl><w:tblPr/><w:tr><w:tc>" + p("表格内容") + "</w:tc></w:tr></w:tbl>");
    const QMap<QString, int> counts = CaptionFormatter::format_document(*doc, CaptionConfig());
    // value() also returns 0 for a key that is missing, so contains() is needed to prove that the
    // zero counts are really reported.
    for (const char* key : {"figures", "tables", "formulas", "total"}) {
        EXPECT_TRUE(counts.contains(key)) << key;
        EXPECT_EQ(counts.value(key), 0) << key;
    }
    const docx::Element table = doc->tables().at(0);
    // The w:tblPr starts out empty, so a border or any other table property added without a
    // caption would show here.
    EXPECT_TRUE(table.child("w:tblPr").children().empty());
    EXPECT_TRUE(table.descendants("w:tcPr").empty());
}

TEST(CaptionStep, ResultSurvivesSavingAndReopening)
{
    // The table stands right after its caption and has no w:tblPr, so its borders can only appear
    // if the step creates that element.
    auto doc = make_document(p("第一章") + p("图1.1 甲") + p("表1.1 乙") + "<w:tbl><w:tr><w:tc>" + p("x") + "</w:tc></w:tr></w:tbl>");
    CaptionFormatter::format_document(*doc, CaptionConfig());
    auto again = fixtures::reopen(*doc);
    EXPECT_EQ(para(*again, 1).text(), "图1.1  甲");
    EXPECT_EQ(para(*again, 2).text(), "表1.1  乙");
    // The table format is checked in the reopened document too, so borders that exist only in
    // memory would not be enough.
    EXPECT_FALSE(again->tables().at(0).child("w:tblPr").child("w:tblBorders").empty());
}
