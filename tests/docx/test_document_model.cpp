// The document model: paragraph text, style names, schema order of new
// children, sections and header/footer resolution.

#include "common/doc_builder.h"
#include "docx/document.h"
#include "docx/package.h"
#include "docx/units.h"

#include <gtest/gtest.h>

using fixtures::make_document;
using fixtures::p;

// Builds small documents in memory from WordprocessingML fragments, edits them through paragraph,
// run and element handles, and compares what the model then reports. Some checks read the same
// document again, to see that text, lists and style names follow the edit; others go through
// fixtures::reopen, to see what was really written and can be parsed back. Handles taken from a
// document belong to that document, so the tests fetch new ones after reopening. Unit conversions
// are checked on plain numbers, without a document.
TEST(ParagraphText, RunsHyperlinksTabsAndBreaks)
{
    // In the text, w:tab gives "\t", while a w:br without a type, a w:cr and a textWrapping break
    // give "\n" each; page and column breaks give nothing. The two newlines after "c" therefore
    // come from w:cr and the last w:br.
    auto doc = make_document(
        "<w:p><w:r><w:t xml:space=\"preserve\"> a </w:t><w:tab/><w:t>b</w:t></w:r>"
        "<w:hyperlink w:anchor=\"x\"><w:r><w:t>link</w:t></w:r></w:hyperlink>"
        "<w:r><w:br/><w:t>c</w:t><w:br w:type=\"page\"/><w:br w:type=\"column\"/><w:cr/>"
        "<w:br w:type=\"textWrapping\"/></w:r>"
        "<w:ins><w:r><w:t>inserted</w:t></w:r></w:ins></w:p>"
        "<w:p/>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>in table</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p><w:r><w:t>last</w:t></w:r></w:p>");
    const auto& paras = doc->paragraphs();
    ASSERT_EQ(paras.size(), 3u);  // the table's paragraph is not a body paragraph
    // A tracked insertion is text the reader sees.
    EXPECT_EQ(paras[0].text(), QString(" a \tblink\nc\n\ninserted"));
    EXPECT_EQ(paras[0].runs().size(), 2u);       // direct runs only
    EXPECT_EQ(paras[0].text_runs().size(), 4u);  // plus the hyperlink's and the insertion's
    // An empty w:p still counts as a paragraph and keeps its place in the list.
    EXPECT_EQ(paras[1].text(), QString());
    // The index counts body paragraphs only: the one in the table cell is passed over, so "last"
    // is 2 and not 3.
    EXPECT_EQ(doc->paragraph_index(paras[2]), 2);
    EXPECT_EQ(doc->tables().size(), 1u);
}

TEST(ParagraphText, RunsInsideInlineWrappersCount)
{
    // Smart tags, custom XML, inline content controls, simple fields and
    // moves hold text the reader sees; deleted text does not count.
    auto doc = make_document(
        "<w:p><w:smartTag w:uri=\"u\" w:element=\"chsdate\"><w:r><w:t>4.2.2</w:t></w:r></w:smartTag>"
        "<w:r><w:t xml:space=\"preserve\"> 表</w:t></w:r>"
        "<w:customXml w:element=\"c\"><w:smartTag w:uri=\"u\" w:element=\"n\"><w:r><w:t>1</w:t></w:r></w:smartTag></w:customXml>"
        "<w:sdt><w:sdtPr><w:alias w:val=\"x\"/></w:sdtPr><w:sdtContent><w:r><w:t>控</w:t></w:r></w:sdtContent></w:sdt>"
        "<w:fldSimple w:instr=\" SEQ 表 \"><w:r><w:t>2</w:t></w:r></w:fldSimple>"
        "<w:del w:id=\"1\" w:author=\"a\"><w:r><w:delText>gone</w:delText></w:r></w:del>"
        "<w:moveFrom w:id=\"2\" w:author=\"a\"><w:r><w:t>from</w:t></w:r></w:moveFrom>"
        "<w:moveTo w:id=\"3\" w:author=\"a\"><w:r><w:t>to</w:t></w:r></w:moveTo></w:p>");
    const docx::Paragraph para = doc->paragraphs()[0];
    EXPECT_EQ(para.text(), QString("4.2.2 表1控2to"));
    // The six are "4.2.2", " 表", "1", "控", "2" and "to"; the runs in w:del and w:moveFrom are left
    // out. Only " 表" is a direct child of the paragraph, hence one entry in runs().
    EXPECT_EQ(para.text_runs().size(), 6u);
    EXPECT_EQ(para.runs().size(), 1u);
    // The text cache follows an edit inside a wrapper.
    docx::Run(para.text_runs()[0]).set_text("5.1.1");
    // The paragraph is fetched anew and only its first piece differs, which shows that an edit two
    // levels below the paragraph reaches its text.
    EXPECT_EQ(doc->paragraphs()[0].text(), QString("5.1.1 表1控2to"));
}

TEST(ParagraphText, SetTextKeepsDrawingsAndEdgeBlanks)
{
    auto doc = make_document("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>old</w:t><w:drawing/><w:t>tail</w:t>"
                             "<w:br w:type=\"page\"/></w:r></w:p>");
    docx::Run run = doc->paragraphs()[0].runs()[0];
    // Both old pieces, "old" and "tail", give way to the new text. The bold mark, the drawing and
    // the page break are not text and have to survive.
    run.set_text(" new\ttext ");
    // Saving and parsing again shows what the file holds, not just what the tree in memory held.
    auto again = fixtures::reopen(*doc);
    docx::Run r = again->paragraphs()[0].runs()[0];
    EXPECT_EQ(r.text(), QString(" new\ttext "));
    EXPECT_TRUE(r.child("w:rPr").child("w:b"));
    EXPECT_TRUE(r.child("w:drawing"));
    EXPECT_TRUE(r.child("w:br"));  // the page break stays
    // Without this attribute Word may drop blanks at the edges of a w:t, and the leading blank of
    // " new" would be lost.
    EXPECT_EQ(r.child("w:t").attr("xml:space"), QString("preserve"));
    // The new text stands where the old text stood: before the drawing.
    EXPECT_TRUE(r.child("w:rPr").next().is("w:t"));
}

TEST(ParagraphText, HyphenMarks)
{
    // Word's non-breaking hyphen reads as U+2011 ("图 2‑1" of its captions,
    // not "图 21"); a soft hyphen shows only where a line breaks.
    auto doc = make_document("<w:p><w:r><w:t xml:space=\"preserve\">图 2</w:t><w:noBreakHyphen/><w:t>1 实</w:t>"
                             "<w:softHyphen/><w:t>验</w:t></w:r></w:p>");
    docx::Paragraph para = doc->paragraphs()[0];
    // The soft hyphen adds no character, so "实" and "验" stand side by side in the text.
    EXPECT_EQ(para.text(), QString::fromUtf8("图 2\u20111 实验"));
    // Written back, U+2011 is the hyphen mark again.
    docx::Run(para.runs()[0]).set_text(QString::fromUtf8("图 3\u20112"));
    auto again = fixtures::reopen(*doc);
    const docx::Run r = again->paragraphs()[0].runs()[0];
    EXPECT_EQ(r.text(), QString::fromUtf8("图 3\u20112"));
    // One U+2011 in the given string makes one mark. The old soft hyphen went with the old
    // content, since the new text has nothing that stands for it.
    EXPECT_EQ(r.children("w:noBreakHyphen").size(), 1u);
    EXPECT_TRUE(r.children("w:softHyphen").empty());
}

TEST(StyleNames, BuiltInNamesDefaultAndUnknownIds)
{
    // The paragraphs cover a known id, no id at all and an id no style has; only MyStyle is
    // defined by this test's own style fragment.
    auto doc = make_document(p("a", "Heading1") + p("b", "Caption") + p("c") + p("d", "NoSuchStyle") +
                                 p("e", "MyStyle") + p("f", "Header"),
                             "<w:style w:type=\"paragraph\" w:styleId=\"MyStyle\"><w:name w:val=\"我的样式\"/></w:style>");
    const auto& ps = doc->paragraphs();
    EXPECT_EQ(doc->style_name(ps[0]), QString("Heading 1"));
    EXPECT_EQ(doc->style_name(ps[1]), QString("Caption"));
    EXPECT_EQ(doc->style_name(ps[2]), QString("Normal"));
    // An unknown id is treated like a missing one: both give the name of the default paragraph
    // style.
    EXPECT_EQ(doc->style_name(ps[3]), QString("Normal"));
    EXPECT_EQ(doc->style_name(ps[4]), QString("我的样式"));
    EXPECT_EQ(doc->style_name(ps[5]), QString("Header"));
    EXPECT_EQ(doc->style_by_name("Heading 1").attr("w:styleId"), QString("Heading1"));
    EXPECT_EQ(doc->style_by_id("MyStyle").child("w:name").attr("w:val"), QString("我的样式"));
    // Looked up by id alone there is no fallback: an unknown id gives an empty name, where
    // style_name for a paragraph gives the default's.
    EXPECT_EQ(doc->style_name_for_id("Nope"), QString());
}

TEST(StyleNames, IdsOfAnyScriptEscapedOrChangedAfterwards)
{
    // The parser turns A&amp;B into A&B in the paragraph and in the style alike, so the two match,
    // and later lookups by id use the plain form.
    auto doc = make_document(p("a", "正文样式") + p("b", "A&amp;B") + p("c", "MyStyle"),
                             "<w:style w:type=\"paragraph\" w:styleId=\"正文样式\"><w:name w:val=\"论文正文\"/></w:style>"
                             "<w:style w:type=\"paragraph\" w:styleId=\"A&amp;B\"><w:name w:val=\"甲与乙\"/></w:style>"
                             "<w:style w:type=\"character\" w:styleId=\"MyStyle\"><w:name w:val=\"字符\"/></w:style>");
    std::vector<docx::Paragraph> ps = doc->paragraphs();
    EXPECT_EQ(doc->style_name(ps[0]), QString("论文正文"));
    EXPECT_EQ(doc->style_name(ps[1]), QString("甲与乙"));
    // A character style is no paragraph style: the default's name.
    EXPECT_EQ(doc->style_name(ps[2]), QString("Normal"));
    // This paragraph has already been looked up as "Normal", so the next call must go by the new
    // id and not by the earlier answer.
    ps[2].set_style_id("正文样式");
    EXPECT_EQ(doc->style_name(ps[2]), QString("论文正文"));
    // An empty id takes the paragraph back to the default style.
    ps[0].set_style_id({});
    EXPECT_EQ(doc->style_name(ps[0]), QString("Normal"));
    // A style renamed after the first lookups is read anew.
    doc->style_by_id("A&B").child("w:name").set_attr("w:val", "乙与甲");
    // ps[1] was resolved above as "甲与乙"; the rename touched only the w:name of the style, not the
    // paragraph.
    EXPECT_EQ(doc->style_name(ps[1]), QString("乙与甲"));
}

TEST(StyleNames, DefaultStyleWithAnotherName)
{
    auto doc = make_document(p("a"), "");
    // Make a different default paragraph style.
    docx::Element styles = doc->styles_root();
    // Only the name changes and the id stays Normal, so a paragraph without a style id must show
    // the name stored in the styles, not a fixed word.
    for (docx::Element s : styles.children("w:style"))
        if (s.attr("w:styleId") == "Normal")
            s.child("w:name").set_attr("w:val", "正文");
    EXPECT_EQ(doc->style_name(doc->paragraphs()[0]), QString("正文"));
}

TEST(SchemaOrder, NewChildrenGoWhereTheSchemaPutsThem)
{
    auto doc = make_document("<w:p><w:pPr><w:pStyle w:val=\"Normal\"/><w:jc w:val=\"left\"/>"
                             "<w:rPr><w:b/></w:rPr></w:pPr><w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr></w:r></w:p>");
    docx::Paragraph para = doc->paragraphs()[0];
    docx::Element ppr = para.properties();
    // The calls come in another order than the schema's, so plain appending would fail here:
    // w:keepNext is added third but belongs second, right after w:pStyle, and w:outlineLvl is
    // added first but belongs behind w:jc.
    ppr.ensure_child("w:outlineLvl");
    ppr.ensure_child("w:spacing");
    ppr.ensure_child("w:keepNext");
    ppr.ensure_child("w:ind");
    QStringList order;
    for (docx::Element c : ppr.children())
        order << c.tag();
    EXPECT_EQ(order.join(' '), QString("w:pStyle w:keepNext w:spacing w:ind w:jc w:outlineLvl w:rPr"));

    docx::Element rpr = para.runs()[0].properties();
    // These properties start with w:sz alone. Children have to go in on both sides of it:
    // w:rFonts, w:b and w:color before, w:szCs after.
    rpr.ensure_child("w:color");
    rpr.ensure_child("w:rFonts");
    rpr.ensure_child("w:szCs");
    rpr.ensure_child("w:b");
    order.clear();
    for (docx::Element c : rpr.children())
        order << c.tag();
    EXPECT_EQ(order.join(' '), QString("w:rFonts w:b w:color w:sz w:szCs"));

    // A paragraph without properties gets them as its first child.
    auto doc2 = make_document("<w:p><w:r><w:t>x</w:t></w:r></w:p>");
    docx::Paragraph q = doc2->paragraphs()[0];
    q.ensure_properties();
    EXPECT_TRUE(q.first_child().is("w:pPr"));
    // The body's sectPr stays last.
    docx::Element added = doc2->body().add_child("w:p");
    // add_child follows the schema on the body too, so the new paragraph goes in front of the
    // section properties instead of behind them.
    EXPECT_TRUE(added.next().is("w:sectPr"));
    EXPECT_EQ(doc2->paragraphs().size(), 2u);  // the cache saw the new paragraph
}

TEST(SchemaOrder, TableCellAndSectionProperties)
{
    auto doc = make_document("<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:titlePg/></w:sectPr></w:pPr></w:p>");
    docx::Element sect = doc->sections()[0].sect_pr;
    sect.ensure_child("w:pgNumType");
    sect.ensure_child("w:pgMar");
    // Added last, yet it must come out first: the schema puts header and footer references ahead
    // of w:pgSz. This also shows that add_child places children by the schema, as ensure_child
    // does.
    sect.add_child("w:footerReference");
    QStringList order;
    for (docx::Element c : sect.children())
        order << c.tag();
    EXPECT_EQ(order.join(' '), QString("w:footerReference w:pgSz w:pgMar w:pgNumType w:titlePg"));
}

TEST(Sections, HeaderFallbackAndCreation)
{
    auto doc = make_document(p("a", "", "<w:sectPr/>") + p("b", "", "<w:sectPr/>") + p("c"));
    // Two breaks in paragraphs and the body's own section make three, with indexes 0 to 2.
    ASSERT_EQ(doc->sections().size(), 3u);
    // Asks for the section's own footer only, without looking at earlier sections, so the result
    // is empty.
    EXPECT_FALSE(doc->own_header_footer(2, docx::HeaderFooterType::Footer, docx::HeaderFooterKind::Default));

    // No section has a footer: one is created on the first section and shown by all.
    docx::Element f = doc->header_footer(2, docx::HeaderFooterType::Footer, docx::HeaderFooterKind::Default);
    ASSERT_TRUE(f.is("w:ftr"));
    EXPECT_EQ(f.children("w:p").size(), 1u);
    // The call was made for section 2, but the new footer belongs to section 0. Section 1, which
    // has none of its own, finds the same element by looking back.
    EXPECT_EQ(doc->own_header_footer(0, docx::HeaderFooterType::Footer, docx::HeaderFooterKind::Default), f);
    EXPECT_EQ(doc->header_footer(1, docx::HeaderFooterType::Footer, docx::HeaderFooterKind::Default), f);

    // The second section gets its own copy; the third inherits it.
    docx::Paragraph fp(f.child("w:p"));
    // The text goes in before the copy is made, so finding it in the new footer proves that the
    // content was copied from f.
    fp.add_run("页脚");
    docx::Element own = doc->create_header_footer(1, docx::HeaderFooterType::Footer,
                                                  docx::HeaderFooterKind::Default, f);
    EXPECT_NE(own, f);
    EXPECT_EQ(docx::Paragraph(own.child("w:p")).text(), QString("页脚"));
    // Section 2 takes the footer of the nearest earlier section that has one: that was section 0
    // and is now section 1. Section 0 keeps its own.
    EXPECT_EQ(doc->header_footer(2, docx::HeaderFooterType::Footer, docx::HeaderFooterKind::Default), own);
    EXPECT_EQ(doc->header_footer(0, docx::HeaderFooterType::Footer, docx::HeaderFooterKind::Default), f);

    // After a round trip both parts, their relationships and content types are there.
    auto again = fixtures::reopen(*doc);
    // Two sections own a footer, so there are two roots; the third section only inherits and adds
    // none.
    EXPECT_EQ(again->header_footer_roots().size(), 2u);
    docx::Element a0 = again->own_header_footer(0, docx::HeaderFooterType::Footer, docx::HeaderFooterKind::Default);
    docx::Element a1 = again->own_header_footer(1, docx::HeaderFooterType::Footer, docx::HeaderFooterKind::Default);
    ASSERT_TRUE(a0 && a1);
    EXPECT_NE(a0, a1);
    const QByteArray types = again->package().part_bytes("[Content_Types].xml");
    EXPECT_TRUE(types.contains("/word/footer1.xml"));
    EXPECT_TRUE(types.contains("/word/footer2.xml"));
    // Creating footers must not bring a header along.
    EXPECT_FALSE(again->own_header_footer(0, docx::HeaderFooterType::Header, docx::HeaderFooterKind::Default));
}

// Block-level content controls and custom XML (a cover page or a contents
// block is often one) hold body paragraphs, tables and section breaks.
TEST(Sections, BlockWrappersHoldBodyParagraphsAndBreaks)
{
    // This and the closing string below belong together; what stands between them lies inside the
    // content control. The nested case uses the pair twice.
    const QString sdt_open = "<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val=\"Cover Pages\"/></w:docPartObj>"
                             "</w:sdtPr><w:sdtContent>";
    const QString sdt_close = "</w:sdtContent></w:sdt>";
    const QString tbl = "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>格</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    struct Case {
        const char* name;
        QString body;
        QStringList texts;  // the paragraphs, in order
        // Includes the body's own section, so a body without any break has 1.
        int sections;
        int tables;
    };
    // In the second row the table counts as one table, but its cell text "格" is absent from the
    // expected texts, because cell paragraphs are not body paragraphs. The last row has a control
    // without w:sdtContent, which must add nothing and do no harm to the paragraph after it.
    const Case cases[] = {
        {"cover in a content control, its section break inside",
         sdt_open + p("封面") + p("", "", "<w:sectPr/>") + sdt_close + p("摘要") + p("正文"),
         {"封面", "", "摘要", "正文"}, 2, 0},
        {"custom XML around paragraphs and a table",
         p("前") + "<w:customXml w:element=\"x\">" + p("中", "", "<w:sectPr/>") + tbl + "</w:customXml>" + p("后"),
         {"前", "中", "后"}, 2, 1},
        {"content control inside custom XML inside a content control",
         sdt_open + "<w:customXml w:element=\"a\">" + sdt_open + p("深") + sdt_close + "</w:customXml>" + sdt_close +
             p("外"),
         {"深", "外"}, 1, 0},
        {"a content control without content",
         "<w:sdt><w:sdtPr/></w:sdt>" + p("一"), {"一"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = make_document(c.body);
        QStringList texts;
        for (const docx::Paragraph& para : doc->paragraphs())
            texts << para.text();
        EXPECT_EQ(texts, c.texts);
        // paragraph_index must be the inverse of the position in the list, also for paragraphs
        // several wrappers deep.
        for (int i = 0; i < int(doc->paragraphs().size()); ++i)
            EXPECT_EQ(doc->paragraph_index(doc->paragraphs()[size_t(i)]), i);
        EXPECT_EQ(int(doc->sections().size()), c.sections);
        EXPECT_EQ(int(doc->tables().size()), c.tables);
    }

    // A paragraph added inside the wrapper, or a break given to one there, is seen at once.
    auto doc = make_document(sdt_open + p("封面") + sdt_close + p("摘要"));
    // These two reads come before the edits, so that outdated lists would show in the checks
    // below.
    ASSERT_EQ(doc->paragraphs().size(), 2u);
    ASSERT_EQ(doc->sections().size(), 1u);
    docx::Element content = doc->body().child("w:sdt").child("w:sdtContent");
    // The new paragraph goes behind "封面" but still inside the control, so in document order it is
    // number 1, ahead of "摘要".
    docx::Paragraph added(content.add_child("w:p"));
    added.add_run("声明");
    ASSERT_EQ(doc->paragraphs().size(), 3u);
    EXPECT_EQ(doc->paragraphs()[1].text(), QString("声明"));
    docx::Paragraph(doc->paragraphs()[1]).ensure_properties().ensure_child("w:sectPr");
    ASSERT_EQ(doc->sections().size(), 2u);
    // The break belongs to the paragraph inside the control, which therefore closes the first
    // section.
    EXPECT_EQ(doc->sections()[0].paragraph, doc->paragraphs()[1]);
}

TEST(Settings, CreatedOnceWithRelationship)
{
    auto doc = make_document(p("a"));
    docx::Element s = doc->settings();
    ASSERT_TRUE(s.is("w:settings"));
    s.ensure_child("w:updateFields").set_attr("w:val", "true");
    // A second call must give the same element, with the child just added, and not another new
    // part.
    EXPECT_EQ(doc->settings(), s);
    auto again = fixtures::reopen(*doc);
    EXPECT_EQ(again->settings().child("w:updateFields").attr("w:val"), QString("true"));
    // Reading the value back shows that the part can be found again after saving; this line checks
    // that its content type was declared as well.
    EXPECT_TRUE(again->package().part_bytes("[Content_Types].xml").contains("/word/settings.xml"));
}

TEST(Units, Conversions)
{
    using namespace docx::units;
    // A point is 2 half-points, 20 twips or 12700 EMU, so 10.5 pt is 21 half-points and 12 pt is
    // 240 twips.
    EXPECT_EQ(pt_to_half_points(10.5), 21);
    EXPECT_EQ(pt_to_twips(12), 240);
    EXPECT_DOUBLE_EQ(twips_to_pt(30), 1.5);
    EXPECT_EQ(pt_to_emu(1), 12700);
    // 25.4 mm is one inch, or 72 pt. The ratio of the two has no exact binary value, hence a
    // tolerance instead of an exact comparison.
    EXPECT_NEAR(mm_to_pt(25.4), 72.0, 1e-9);
    EXPECT_NEAR(pt_to_mm(72), 25.4, 1e-9);
    // A single line is 240 units, so 1.5 lines are 1.5 × 240 = 360.
    EXPECT_EQ(line_multiple_to_line(1.5), 360);
}

// Outside text (written rules, a JSON map, a typed value) may hold
// characters XML 1.0 cannot: they are left out of what is written, so that
// the part still opens; everything else is kept as given.
TEST(OutsideText, CharactersXmlCannotHoldAreLeftOut)
{
    // The same unit is the first half of the pair for U+1D400 below. Whether it is kept thus
    // depends on the unit that follows, not on its own value.
    const QChar lone_high(char16_t(0xD835));
    const QString math_a = QString::fromUcs4(U"\U0001D400");  // a surrogate pair: kept
    struct Case {
        const char* name;
        QString given;
        QString kept;
    };
    // Tab and line ends are allowed in XML but do not survive as raw characters everywhere: a
    // parser turns them into blanks in an attribute, and a raw "\r" in text into "\n". The fourth
    // row passes only if they are written in a form that keeps them.
    const Case cases[] = {
        {"plain", QStringLiteral("宋体"), QStringLiteral("宋体")},
        {"control in a short value", QStringLiteral("宋") + QChar(0x02) + QStringLiteral("体"), QStringLiteral("宋体")},
        {"control in a long value", QString(40, QChar(u'字')) + QChar(0x1F), QString(40, QChar(u'字'))},
        {"tab and line ends", QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\tb\nc\rd")},
        {"non-characters", QStringLiteral("x") + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("y"), QStringLiteral("xy")},
        {"surrogates", QStringLiteral("a") + lone_high + QStringLiteral("b") + math_a, QStringLiteral("ab") + math_a},
    };
    for (const Case& c : cases) {
        auto doc = fixtures::make_document(fixtures::p(QStringLiteral("段落")));
        docx::Paragraph para = doc->paragraphs().front();
        docx::Run run = para.add_run(c.given);
        // The same string is stored as run text and as an attribute value, since the two are
        // written by different rules.
        run.ensure_properties().ensure_child("w:rFonts").set_attr("w:eastAsia", c.given);
        std::unique_ptr<docx::Document> again;
        // A character that XML forbids would make the part fail to parse, so the reopening is
        // itself a check. ASSERT is needed because again is used right after.
        ASSERT_NO_THROW(again = fixtures::reopen(*doc)) << c.name;
        const docx::Paragraph read = again->paragraphs().front();
        EXPECT_EQ(read.text(), QStringLiteral("段落") + c.kept) << c.name;
        const docx::Element fonts = read.descendants("w:rFonts").front();
        EXPECT_EQ(fonts.attr("w:eastAsia"), c.kept) << c.name;
    }
}
