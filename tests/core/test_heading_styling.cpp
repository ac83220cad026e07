// Restyling of recognised headings: paragraph and run properties written,
// levels switched off, colour rules, paragraph style kept.
#include "core/format/heading_formatter.h"

#include "common/doc_builder.h"

#include <gtest/gtest.h>

using namespace quorvane;
using fixtures::p;

namespace {

docx::Element rpr_of(docx::Document& doc, int paragraph, int run = 0)
{
    // at() throws on a missing paragraph or run, so a wrong index fails the test instead of
    // reading past the end.
    return doc.paragraphs().at(paragraph).runs().at(run).properties();
}

}  // namespace

TEST(HeadingStyling, WritesEveryPropertyAndKeepsTheStyle)
{
    // The heading starts with the opposite of what the settings ask for, plus things that must
    // survive: keepNext, the paragraph style and the w:cs font. Its text is split over two runs,
    // because formatting applied to the first run alone would leave half of the heading in its old
    // look.
    auto doc = fixtures::make_document(
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:keepNext/><w:spacing w:beforeLines=\"100\" w:before=\"10\"/>"
        "<w:jc w:val=\"center\"/></w:pPr>"
        "<w:r><w:rPr><w:rFonts w:asciiTheme=\"majorHAnsi\" w:cs=\"Arial\"/><w:i/><w:color w:val=\"FF0000\" "
        "w:themeColor=\"accent1\"/></w:rPr><w:t>第一章 </w:t></w:r><w:r><w:t>绪论</w:t></w:r></w:p>" +
        p("正文段落，不是标题。"));
    HeadingConfig config;
    config.h1->color_name = "深蓝";
    // The return value counts the headings restyled, so the body paragraph is not part of it.
    EXPECT_EQ(HeadingFormatter::format_document(*doc, config), 1);

    // The checks read a saved and reopened copy, so they cover what reaches the file and not just
    // the tree in memory.
    auto out = fixtures::reopen(*doc);
    docx::Paragraph h = out->paragraphs()[0];
    docx::Element ppr = h.properties();
    EXPECT_EQ(h.style_id(), "Heading1");
    EXPECT_TRUE(ppr.child("w:keepNext"));
    EXPECT_EQ(ppr.child("w:jc").attr("w:val"), "left");
    docx::Element spacing = ppr.child("w:spacing");
    // Spacing is in twips: 480 before is 24 pt and 240 after is 12 pt. With lineRule "auto" the
    // line value counts 240ths of a line, so 360 means one and a half lines.
    EXPECT_EQ(spacing.attr("w:before"), "480");
    EXPECT_EQ(spacing.attr("w:after"), "240");
    EXPECT_EQ(spacing.attr("w:line"), "360");
    EXPECT_EQ(spacing.attr("w:lineRule"), "auto");
    // Word prefers beforeLines to before, so an attribute left behind would hide the 480 just
    // written.
    EXPECT_FALSE(spacing.has_attr("w:beforeLines"));
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        docx::Element rpr = rpr_of(*out, 0, r);
        docx::Element fonts = rpr.child("w:rFonts");
        // A Chinese font goes to the East Asian slot; Latin letters keep their (theme) font.
        EXPECT_NE(fonts.attr("w:ascii"), "黑体");
        EXPECT_NE(fonts.attr("w:hAnsi"), "黑体");
        EXPECT_EQ(fonts.attr("w:eastAsia"), "黑体");
        EXPECT_FALSE(fonts.has_attr("w:eastAsiaTheme"));
        EXPECT_EQ(rpr.child("w:sz").attr("w:val"), "44");
        ASSERT_TRUE(rpr.child("w:b"));
        // A w:b without w:val means on. Italic below is switched off with an explicit 0 instead of
        // by removing the element, which also overrides an italic that comes from the style.
        EXPECT_FALSE(rpr.child("w:b").has_attr("w:val"));
        EXPECT_EQ(rpr.child("w:i").attr("w:val"), "0");
        EXPECT_EQ(rpr.child("w:color").attr("w:val"), "002080");
        // A theme colour takes precedence over w:val, so the new colour would not show while the
        // old themeColor stayed.
        EXPECT_FALSE(rpr.child("w:color").has_attr("w:themeColor"));
    }
    EXPECT_EQ(rpr_of(*out, 0, 0).child("w:rFonts").attr("w:cs"), "Arial");
    // Body text is not touched.
    EXPECT_FALSE(out->paragraphs()[1].properties().child("w:spacing"));
    EXPECT_FALSE(rpr_of(*out, 1).child("w:sz"));
}

TEST(HeadingStyling, SwitchedOffLevelIsLeftAlone)
{
    auto doc = fixtures::make_document(p("第一章 绪论") + p("1.1 背景") + p("1.1.1 数据", {}, {}, "<w:sz w:val=\"30\"/>") +
                                       p("1.1.2 方法"));
    HeadingConfig config;
    // An empty level setting switches that level off. Both level 3 headings are still recognised
    // but not written, so the count is 2 and the 15 pt size of "1.1.1 数据" stays.
    config.h3.reset();
    EXPECT_EQ(HeadingFormatter::format_document(*doc, config), 2);
    EXPECT_EQ(rpr_of(*doc, 0).child("w:sz").attr("w:val"), "44");
    EXPECT_EQ(rpr_of(*doc, 1).child("w:sz").attr("w:val"), "32");
    EXPECT_EQ(rpr_of(*doc, 2).child("w:sz").attr("w:val"), "30");
    EXPECT_FALSE(rpr_of(*doc, 2).child("w:b"));
    EXPECT_FALSE(doc->paragraphs()[3].properties().child("w:spacing"));
}

TEST(HeadingStyling, FormatSingleTakesGivenIndicesAndSkipsOutOfRange)
{
    auto doc = fixtures::make_document(p("甲") + p("乙") + p("丙"));
    HeadingConfig config;
    config.h2->alignment = "居中对齐";  // unknown name: alignment unchanged
    // None of these paragraphs looks like a heading; the given indices alone decide. Indices 7 and
    // -1 lie outside the three paragraphs and are passed over, leaving two for H2 and one for H5,
    // hence the count of 3.
    const HeadingIndices indices = {{HeadingLevel::H2, {2, 0, 7, -1}}, {HeadingLevel::H5, {1}}};
    EXPECT_EQ(HeadingFormatter::format_single(*doc, config, indices), 3);
    EXPECT_EQ(rpr_of(*doc, 0).child("w:sz").attr("w:val"), "32");
    EXPECT_EQ(rpr_of(*doc, 2).child("w:sz").attr("w:val"), "32");
    EXPECT_FALSE(doc->paragraphs()[0].properties().child("w:jc"));
    EXPECT_EQ(rpr_of(*doc, 1).child("w:sz").attr("w:val"), "21");
    EXPECT_EQ(doc->paragraphs()[1].properties().child("w:spacing").attr("w:line"), "240");
}

TEST(HeadingStyling, ColourRules)
{
    // A null existing colour means the run has no w:color. A null expected one means none may be
    // added either, which is the case for an unknown colour name on an uncoloured run.
    struct Case { const char* name; const char* existing; const char* expected; };
    const Case cases[] = {
        {"自动", "FF0000", "000000"},
        {"自动", nullptr, "000000"},
        {"深红", "00FF00", "8B0000"},
        {"品红", "123456", "123456"},  // not in the table: colour unchanged
        {"品红", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.existing ? c.existing : "-"));
        const QString rpr = c.existing ? QStringLiteral("<w:color w:val=\"%1\"/>").arg(c.existing) : QString();
        auto doc = fixtures::make_document(p("第一章 绪论", {}, {}, rpr));
        HeadingConfig config;
        config.h1->color_name = QString::fromUtf8(c.name);
        // Bold off and italic on is the reverse of the first test, so both switches are seen in
        // both directions.
        config.h1->bold = false;
        config.h1->italic = true;
        ASSERT_EQ(HeadingFormatter::format_document(*doc, config), 1);
        docx::Element props = rpr_of(*doc, 0);
        if (c.expected)
            EXPECT_EQ(props.child("w:color").attr("w:val"), c.expected);
        else
            EXPECT_FALSE(props.child("w:color"));
        EXPECT_EQ(props.child("w:b").attr("w:val"), "0");
        EXPECT_TRUE(props.child("w:i") && !props.child("w:i").has_attr("w:val"));
    }
}

// A first page that no break ends runs into the text: the headings on it stay
// smaller than its title line, so the title remains the page's largest line.
TEST(HeadingStyling, HeadingsStaySmallerThanAnUnbrokenTitlePage)
{
    // The title is 32 half points, or 16 pt, while a level 1 heading would get 44. Capped, the
    // heading becomes 30, one point below the title.
    const QString title_rpr = "<w:b/><w:sz w:val=\"32\"/>";
    struct Case {
        const char* name;
        QString body;
        // The paragraph holding the page break counts too, which is why the heading has index 2 in
        // that case.
        int heading;       // index of "1. 引言"
        QString expected;  // its w:sz after restyling
    };
    const Case cases[] = {
        {"title without break", p("学位论文排版格式", {}, {}, title_rpr) + p("1. 引言") + p("正文段落，不是标题。"), 1, "30"},
        {"title ended by a page break",
         p("学位论文排版格式", {}, {}, title_rpr) + "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>" + p("1. 引言") +
             p("正文段落，不是标题。"),
         2, "44"},
        {"no sized title", p("1. 引言") + p("正文段落，不是标题。") + p("2. 方法"), 0, "44"},
        // A sentence opening the document is no title line: nothing is capped.
        {"an opening sentence", p("本文按学校的要求排版，内容如下：", {}, {}, title_rpr) + p("1. 引言") +
                                     p("正文段落，不是标题。"),
         1, "44"},
        // The cap stops at the body text's size: a title as small as the text
        // leaves the headings at the text's size, not below it.
        {"a title no larger than the text",
         p("排版格式", {}, {}, "<w:sz w:val=\"24\"/>") + p("1. 引言") +
             p("正文段落，不是标题。", {}, {}, "<w:sz w:val=\"24\"/>") +
             p("另一段正文，也不是标题。", {}, {}, "<w:sz w:val=\"24\"/>"),
         1, "24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = fixtures::make_document(c.body);
        HeadingConfig config;
        // At least one, because the case without a sized title contains two headings.
        EXPECT_GE(HeadingFormatter::format_document(*doc, config), 1);
        auto out = fixtures::reopen(*doc);
        EXPECT_EQ(rpr_of(*out, c.heading).child("w:sz").attr("w:val"), c.expected);
        // Left out are the case where paragraph 0 is the heading itself and the one whose title is
        // 24 half points.
        if (c.heading > 0 && c.expected != "24") {
            EXPECT_EQ(rpr_of(*out, 0).child("w:sz").attr("w:val"), "32");  // the title keeps its look
        }
    }
}
