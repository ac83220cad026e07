// Configured fonts written into runs: a Chinese font takes the East Asian
// slot only, so Latin text keeps its Latin font.

#include "common/doc_builder.h"
#include "core/format/run_fonts.h"
#include "core/format/body_service.h"

#include <gtest/gtest.h>

using namespace quorvane;

// The name alone decides. Chinese fonts must be recognised by their Chinese names and by their
// Latin-letter names, in lower case (simhei) and with a suffix (KaiTi_GB2312) too. An empty name
// counts as not Chinese.
TEST(RunFonts, ChineseFontsAreToldFromLatinOnes)
{
    struct Case {
        const char* name;
        bool chinese;
    };
    const Case cases[] = {
        {"宋体", true},         {"黑体", true},          {"方正小标宋简体", true}, {"华文中宋", true},
        {"SimSun", true},       {"simhei", true},        {"Microsoft YaHei", true}, {"STKaiti", true},
        {"KaiTi_GB2312", true}, {"FangSong", true},      {"Times New Roman", false}, {"Arial", false},
        {"Calibri", false},     {"Cambria Math", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_chinese_font(QString::fromUtf8(c.name)), c.chinese) << c.name;
}

TEST(RunFonts, ChineseFontLeavesTheLatinSlotsAndLatinFontFillsAll)
{
    // Three starting states, one per run: Latin slots named outright beside an East Asian theme
    // font, Latin slots given by theme, and no w:rPr at all.
    auto doc = fixtures::make_document(
        "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" "
        "w:eastAsiaTheme=\"minorEastAsia\"/></w:rPr><w:t>Abstract</w:t></w:r>"
        "<w:r><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:hAnsiTheme=\"minorHAnsi\"/></w:rPr><w:t>x</w:t></w:r>"
        "<w:r><w:t>y</w:t></w:r></w:p>");
    std::vector<docx::Run> runs = doc->paragraphs()[0].runs();
    // ensure_properties() rather than properties(), because the third run has no w:rPr yet to
    // write into.
    for (docx::Run& run : runs)
        set_run_font(run.ensure_properties(), QStringLiteral("宋体"));
    const docx::Element first = runs[0].properties().child("w:rFonts");
    EXPECT_EQ(first.attr("w:ascii"), "Times New Roman");
    EXPECT_EQ(first.attr("w:hAnsi"), "Times New Roman");
    EXPECT_EQ(first.attr("w:eastAsia"), "宋体");
    EXPECT_FALSE(first.has_attr("w:eastAsiaTheme")) << "a theme font would win over the name";
    const docx::Element second = runs[1].properties().child("w:rFonts");
    EXPECT_EQ(second.attr("w:asciiTheme"), "minorHAnsi");
    EXPECT_EQ(second.attr("w:hAnsiTheme"), "minorHAnsi");
    // No Latin slot may be invented: a w:ascii of 宋体 here would change how the run's "y" looks.
    EXPECT_FALSE(runs[2].properties().child("w:rFonts").has_attr("w:ascii"));

    // A Latin font goes into all three slots and drops the theme attributes. `second` is still the
    // same element of the tree, so the checks below see this write.
    set_run_font(runs[1].properties(), QStringLiteral("Arial"));
    for (const char* slot : {"w:ascii", "w:hAnsi", "w:eastAsia"})
        EXPECT_EQ(second.attr(slot), "Arial") << slot;
    EXPECT_FALSE(second.has_attr("w:asciiTheme") || second.has_attr("w:hAnsiTheme"));
}

TEST(RunFonts, EnglishAbstractKeepsItsLatinFontThroughTheBodyStep)
{
    auto doc = fixtures::make_document(
        fixtures::p("This thesis studies mobile collaboration.", {}, {},
                    "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/>") +
        fixtures::p("本文研究移动协作。"));
    BodyRangeConfig range;
    range.mode = QStringLiteral("全文正文");
    BodyStyleConfig style;
    style.font_name = QStringLiteral("宋体");
    // The count must be above zero, or the w:ascii check below would pass on a paragraph the step
    // never touched.
    ASSERT_GT(apply_body_style(*doc, range, style), 0);
    const docx::Element fonts = doc->paragraphs()[0].runs()[0].properties().child("w:rFonts");
    EXPECT_EQ(fonts.attr("w:ascii"), "Times New Roman");
    EXPECT_EQ(fonts.attr("w:eastAsia"), "宋体");
}
