// The clean-up after formatting: blank paragraphs, page breaks that would
// leave a blank page, chapter page breaks, and edge blanks.
#include "core/format/document_cleaner.h"

#include "common/doc_builder.h"

#include <gtest/gtest.h>

using namespace quorvane;
using fixtures::p;

namespace {

const QString PB = "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";

// A page-break paragraph told apart by a marker alignment.
QString pb(const char* mark)
{
    // The alignment takes no part in the break; it only gives each one a name. pb("left") is later
    // listed by shape as "<PB:left>", so a test can tell which of several equal breaks was kept.
    return QStringLiteral("<w:p><w:pPr><w:jc w:val=\"%1\"/></w:pPr><w:r><w:br w:type=\"page\"/></w:r></w:p>")
        .arg(mark);
}

// Texts of the body paragraphs, page-break paragraphs shown as "<PB:mark>".
QStringList shape(docx::Document& doc)
{
    QStringList out;
    for (const docx::Paragraph& para : doc.paragraphs()) {
        // Both conditions are needed: a paragraph with text and a break is listed by its text, and
        // a blank one without a break as its blanks. The kind of w:br is not looked at, so a blank
        // paragraph with a line or column break would be listed as a page break too.
        if (!para.descendants("w:br").empty() && para.text().trimmed().isEmpty())
            out << "<PB:" + para.properties().child("w:jc").attr("w:val") + ">";
        else
            out << para.text();
    }
    return out;
}

}  // namespace

TEST(DocumentCleaner, BlankParagraphsGoContentStays)
{
    struct Case { const char* name; QString xml; bool stays; };
    // The first four cases hold nothing but blanks and go. The other fifteen hold something a
    // reader sees or the layout needs, even where there is no run text at all. A section break,
    // for instance, sits in the properties of a paragraph without runs, and losing it would merge
    // two sections. The two drawings inside properties check that the search also reaches below
    // w:rPr and w:pPr.
    const Case cases[] = {
        {"two ideographic spaces", p("\u3000\u3000"), false},
        {"blanks and a tab", "<w:p><w:r><w:t xml:space=\"preserve\">  </w:t><w:tab/></w:r></w:p>", false},
        {"no-break spaces", p("\u00a0\u00a0"), false},
        {"empty", "<w:p/>", false},
        {"drawing", "<w:p><w:r><w:drawing/></w:r></w:p>", true},
        {"picture", "<w:p><w:r><w:pict/></w:r></w:p>", true},
        {"drawing in run properties", "<w:p><w:r><w:rPr><w:drawing/></w:rPr></w:r></w:p>", true},
        {"drawing in the mark's properties", "<w:p><w:pPr><w:rPr><w:drawing/></w:rPr></w:pPr></w:p>", true},
        {"field", "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
                  "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>", true},
        {"line break", "<w:p><w:r><w:br/></w:r></w:p>", true},
        {"section break", "<w:p><w:pPr><w:sectPr/></w:pPr></w:p>", true},
        {"content control", "<w:p><w:sdt><w:sdtContent><w:r><w:t>控件</w:t></w:r></w:sdtContent></w:sdt></w:p>", true},
        {"tracked insertion", "<w:p><w:ins w:id=\"1\" w:author=\"a\"><w:r><w:t>插入</w:t></w:r></w:ins></w:p>", true},
        {"tracked deletion", "<w:p><w:del w:id=\"2\" w:author=\"a\"><w:r><w:delText>删除</w:delText></w:r></w:del></w:p>", true},
        {"simple field", "<w:p><w:fldSimple w:instr=\" PAGE \"/></w:p>", true},
        {"smart tag", "<w:p><w:smartTag w:element=\"x\"><w:r><w:t>标签</w:t></w:r></w:smartTag></w:p>", true},
        {"footnote reference", "<w:p><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>", true},
        {"symbol", "<w:p><w:r><w:sym w:font=\"Wingdings\" w:char=\"F0FC\"/></w:r></w:p>", true},
        {"equation", "<w:p><m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">"
                     "<m:r><m:t>x</m:t></m:r></m:oMath></w:p>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Text on both sides puts the case in the middle of the body, so the rules for the end of
        // a document or for a lone paragraph do not decide the result.
        auto doc = fixtures::make_document(p("前文") + c.xml + p("后文"));
        clean_document_spacing(*doc);
        EXPECT_EQ(doc->paragraphs().size(), c.stays ? 3u : 2u);
        // The neighbours are read from the reopened document, so a removal that looks right in
        // memory but damages what is written fails here as well.
        auto out = fixtures::reopen(*doc);
        EXPECT_EQ(out->paragraphs().front().text(), "前文");
        EXPECT_EQ(out->paragraphs().back().text(), "后文");
    }
    // The same in one long document, whose paragraphs are looked at on
    // several threads.
    QString body;
    // Counts the case paragraphs that must survive, here 15 of 19.
    std::size_t stay = 0;
    for (const Case& c : cases) {
        // The filler moves the cases 701 paragraphs apart, so they are spread over the whole
        // length of the list. A removal that used a wrong position in it would change the total or
        // take content.
        for (int i = 0; i < 700; ++i)
            body += p("正文");
        body += c.xml;
        stay += c.stays ? 1 : 0;
    }
    body += p("后文");
    auto doc = fixtures::make_document(body);
    clean_document_spacing(*doc);
    // 19 cases with 700 filler paragraphs each make 13300; the 15 that stay and the closing
    // paragraph bring the total to 13316.
    EXPECT_EQ(doc->paragraphs().size(), std::size(cases) * 700 + stay + 1);
}

TEST(DocumentCleaner, TrimsEdgeCharactersOfRuns)
{
    // The return value counts trimmed edges, not characters: two ideographic spaces before the
    // first text are one change. The third paragraph gives two, because its first run is all
    // blanks and the leading blank goes on into the second run.
    auto doc = fixtures::make_document(
        p("\u3000\u3000正文开始") + p("结尾。  ") +
        "<w:p><w:r><w:t xml:space=\"preserve\">  </w:t></w:r><w:r><w:t xml:space=\"preserve\"> 文本</w:t></w:r></w:p>" +
        "<w:p><w:r><w:tab/><w:t>缩进</w:t><w:tab/></w:r></w:p>" +
        "<w:p><w:r><w:t xml:space=\"preserve\"> \t\t两格缩进</w:t></w:r></w:p>" +
        "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">　前</w:t><w:br w:type=\"column\"/>"
        "<w:t xml:space=\"preserve\">后 </w:t></w:r></w:p>" +
        p("中间 的 空格"));
    // 1 + 1 + 2 + 1 (the trailing tab; the leading one is an indent) + 1
    // (the tab after the blank stays) + 2 + 0
    EXPECT_EQ(clean_document_spacing(*doc), 8);
    auto out = fixtures::reopen(*doc);
    const auto& ps = out->paragraphs();
    ASSERT_EQ(ps.size(), 7u);
    EXPECT_EQ(ps[0].text(), "正文开始");
    EXPECT_EQ(ps[1].text(), "结尾。");
    // The run that held only blanks is emptied but not removed, so there are still two runs.
    ASSERT_EQ(ps[2].runs().size(), 2u);
    EXPECT_EQ(ps[2].runs()[0].text(), "");
    EXPECT_EQ(ps[2].runs()[1].text(), "文本");
    // Leading tabs are the author's indent and stay.
    EXPECT_EQ(ps[3].text(), "\t缩进");
    // The blank before the tabs goes although it is not next to the text, and both tabs after it
    // stay.
    EXPECT_EQ(ps[4].text(), "\t\t两格缩进");
    EXPECT_EQ(ps[5].text(), "前后");
    // The break parts two text nodes of one run. The ideographic space before 前 and the blank
    // after 后 are the paragraph's outer edges; the break between them is not touched.
    EXPECT_EQ(ps[5].descendants("w:br").size(), 1u);  // the column break stays
    // Trimming changes the text and leaves the run's properties, so bold survives.
    EXPECT_TRUE(ps[5].runs()[0].properties().child("w:b"));
    // Blanks between characters are no edge and add nothing to the count.
    EXPECT_EQ(ps[6].text(), "中间 的 空格");
}

// Text the paragraph text does not show (here a tracked insertion) counts as
// blank only when it holds nothing but blanks, tabs, no-break and ideographic
// spaces; other white space and text in a second text node are content.
TEST(DocumentCleaner, HiddenTextBlankOnlyOfEdgeCharacters)
{
    struct Case { const char* name; QString t; bool stays; };
    // A CDATA section beside plain text gives one w:t several text nodes. In the last case the
    // first node is a blank and the letter stands in the second, so a check that stopped at the
    // first node would delete content.
    const Case cases[] = {
        {"blanks", "<w:t xml:space=\"preserve\">  </w:t>", false},
        {"tab, no-break and ideographic space", "<w:t xml:space=\"preserve\">\t\u00a0\u3000</w:t>", false},
        {"empty", "<w:t/>", false},
        {"blanks in two text nodes", "<w:t xml:space=\"preserve\"> <![CDATA[\u3000]]> </w:t>", false},
        {"em space", "<w:t>\u2003</w:t>", true},
        {"line feed", "<w:t xml:space=\"preserve\"> \n </w:t>", true},
        {"letter after blanks", "<w:t xml:space=\"preserve\">\u00a0\u3000x</w:t>", true},
        {"letter in a second text node", "<w:t xml:space=\"preserve\"> <![CDATA[x]]></w:t>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The insertion wraps the whole run, so the paragraph's plain text looks blank in each
        // case and the decision rests on the text inside w:ins.
        auto doc = fixtures::make_document(p("前文") + "<w:p><w:ins w:id=\"1\" w:author=\"a\"><w:r>" + c.t +
                                           "</w:r></w:ins></w:p>" + p("后文"));
        clean_document_spacing(*doc);
        EXPECT_EQ(doc->paragraphs().size(), c.stays ? 3u : 2u);
    }
}

// Only blanks, tabs, no-break and ideographic spaces are trimmed; other white
// space at an edge stays.
TEST(DocumentCleaner, TrimsOnlyEdgeCharacters)
{
    auto doc = fixtures::make_document(p("\u2003文本\u2003") + p("\u00a0\u3000\u2003正文\u2003\u3000\u00a0") +
                                       p("甲\u00a0") + p("\u3000乙"));
    // The sum is 0 + 2 + 1 + 1. The first paragraph begins and ends with an em space and is
    // unchanged; the second is trimmed at both edges of one text node, which counts twice.
    EXPECT_EQ(clean_document_spacing(*doc), 4);
    auto out = fixtures::reopen(*doc);
    const auto& ps = out->paragraphs();
    ASSERT_EQ(ps.size(), 4u);
    EXPECT_EQ(ps[0].text(), "\u2003文本\u2003");
    // Trimming stops at the first character outside the set: the no-break and ideographic spaces
    // go, and the em space then shields whatever lies behind it.
    EXPECT_EQ(ps[1].text(), "\u2003正文\u2003");
    EXPECT_EQ(ps[2].text(), "甲");
    EXPECT_EQ(ps[3].text(), "乙");
}

TEST(DocumentCleaner, PageBreaksThatMakeBlankPages)
{
    {
        SCOPED_TRACE("two breaks in a row");
        // The second break would start a page that holds nothing. The first is the one kept, which
        // the markers prove.
        auto doc = fixtures::make_document(p("甲") + pb("left") + pb("right") + p("乙"));
        EXPECT_EQ(clean_document_spacing(*doc), 1);
        EXPECT_EQ(shape(*doc), (QStringList{"甲", "<PB:left>", "乙"}));
    }
    {
        SCOPED_TRACE("a break with a blank between counts as a row too");
        // The blank paragraph must not count as content between the breaks, or the second one
        // would survive and leave an empty page.
        auto doc = fixtures::make_document(p("甲") + pb("left") + p("\u3000") + pb("right") + p("乙"));
        clean_document_spacing(*doc);
        EXPECT_EQ(shape(*doc), (QStringList{"甲", "<PB:left>", "乙"}));
    }
    {
        SCOPED_TRACE("a text paragraph ending in a break");
        // Here the earlier break shares a paragraph with text. That paragraph must stay for its
        // text, so the separate break after it is the one to go.
        auto doc = fixtures::make_document(
            "<w:p><w:r><w:t>甲</w:t><w:br w:type=\"page\"/></w:r></w:p>" + pb("right") + p("乙"));
        clean_document_spacing(*doc);
        EXPECT_EQ(doc->paragraphs().size(), 2u);
    }
    // A break with nothing after it opens a blank last page, so it goes whatever the option says.
    // The option covers breaks before chapters, not this one.
    for (bool preserve : {true, false}) {
        SCOPED_TRACE(preserve ? "end of document, option on" : "end of document, option off");
        auto doc = fixtures::make_document(p("甲") + pb("left") + p("  "));
        clean_document_spacing(*doc, preserve);
        EXPECT_EQ(shape(*doc), (QStringList{"甲"}));
    }
    {
        SCOPED_TRACE("text in a content control after the break counts as content");
        // Judged by plain text alone the last paragraph could pass for blank, and the break before
        // it would then be removed as trailing.
        auto doc = fixtures::make_document(
            p("甲") + pb("left") + "<w:p><w:sdt><w:sdtContent><w:r><w:t>控件</w:t></w:r></w:sdtContent></w:sdt></w:p>");
        clean_document_spacing(*doc);
        EXPECT_EQ(doc->paragraphs().size(), 3u);
    }
    {
        SCOPED_TRACE("a break with a picture is kept");
        // The break stands at the end of the document, where a bare one is removed; the picture in
        // the same paragraph is what saves it.
        auto doc = fixtures::make_document(p("甲") + "<w:p><w:r><w:br w:type=\"page\"/><w:pict/></w:r></w:p>");
        clean_document_spacing(*doc);
        EXPECT_EQ(doc->paragraphs().size(), 2u);
    }
    {
        SCOPED_TRACE("a break whose text lies in a content control is kept");
        auto doc = fixtures::make_document(
            p("甲") + "<w:p><w:r><w:br w:type=\"page\"/></w:r><w:sdt><w:sdtContent><w:r><w:t>控件</w:t></w:r>"
                      "</w:sdtContent></w:sdt></w:p>");
        clean_document_spacing(*doc);
        EXPECT_EQ(doc->paragraphs().size(), 2u);
    }
}

TEST(DocumentCleaner, ChapterPageBreaks)
{
    struct Case { const char* name; QString body; bool preserve; bool removed; };
    // The first chapter opens the main matter; the breaks asked about stand in it.
    const QString cover = p("封面标题") + pb("left") + p("第1章 概述") + p("摘要内容");
    // The entries look like chapter headings but end in page numbers. The break after them closes
    // the contents, so it stays even with the option off.
    const QString toc = p("目 录") + p("第1章 引言 1") + p("1.1 背景 2");
    QString far_toc = p("目录");
    // With 30 entries the contents title stands 31 paragraphs before the break.
    for (int i = 0; i < 30; ++i)
        far_toc += p(QStringLiteral("条目%1").arg(i));
    // The last two fields are the option passed in and whether the "right" break must go. With the
    // option off, removal needs a heading after the break, known by its style or by the form of
    // its number: 第1章, 1.1 and 一、 are enough in plain text, while 第一章 needs Heading 1.
    const Case cases[] = {
        {"option on keeps it", cover + pb("right") + p("第1章 绪论"), true, false},
        {"option off removes it", cover + pb("right") + p("第1章 绪论"), false, true},
        {"the first break of the document stays", p("封面标题") + pb("right") + p("第1章 绪论"), false, false},
        {"a break after a typed table of contents stays", cover + toc + pb("right") + p("第1章 绪论"), false, false},
        // Before the first chapter (here: after a contents title) nothing is removed.
        {"a contents title more than 30 paragraphs back", cover + far_toc + pb("right") + p("第1章 绪论"), false, false},
        {"a break between the contents title and the break", p("目录") + pb("left") + p("条目") + pb("right") +
                                                                 p("第1章 绪论"), false, false},
        {"before a Heading 1 paragraph", cover + pb("right") + p("绪论", "Heading1"), false, true},
        {"before 1.1 and a blank", cover + pb("right") + p("\u3000") + p("1.1 背景"), false, true},
        {"before 一、", cover + pb("right") + p("一、总则"), false, true},
        {"before 第一章 in Normal", cover + pb("right") + p("第一章 绪论"), false, false},
        {"before 第一章 in Heading 1", cover + pb("right") + p("第一章 绪论", "Heading1"), false, true},
        {"before body text", cover + pb("right") + p("正文内容"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = fixtures::make_document(c.body);
        // Taken before the clean-up, which shortens the same list.
        const int before = static_cast<int>(doc->paragraphs().size());
        clean_document_spacing(*doc, c.preserve);
        const QStringList s = shape(*doc);
        EXPECT_EQ(!s.contains("<PB:right>"), c.removed) << s.join(" | ").toStdString();
        // Reads as "if the body had a left break, it is still there". The case without one passes
        // because its XML holds no "left" value.
        EXPECT_TRUE(s.contains("<PB:left>") || !c.body.contains("\"left\""));
        // Two is the largest loss expected: the case with a blank before 1.1 loses both the blank
        // and the break, the others at most the break.
        EXPECT_GE(static_cast<int>(doc->paragraphs().size()), before - 2);
    }
}

TEST(DocumentCleaner, ARowOfBreaksKeepsOnlyTheFirst)
{
    // The last break follows the removed middle one, which still stands
    // before it in the list as taken.
    auto doc = fixtures::make_document(p("甲") + pb("left") + pb("center") + pb("right") + p("乙"));
    EXPECT_EQ(clean_document_spacing(*doc), 2);
    EXPECT_EQ(shape(*doc), (QStringList{"甲", "<PB:left>", "乙"}));
}

TEST(DocumentCleaner, KeepsParagraphsThatHoldTablesApart)
{
    // The paragraph inside the cell is not among the body paragraphs counted below.
    const QString table = "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"100\"/></w:tblGrid>"
                          "<w:tr><w:tc><w:p><w:r><w:t>格</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    auto doc = fixtures::make_document(p("甲") + p("") + table + p("") + table + p(""));
    // The blank after 甲 goes; the one between the tables and the last one stay.
    EXPECT_EQ(clean_document_spacing(*doc), 1);
    // 甲, the blank between the tables and the last blank remain. Without the middle one Word would
    // show the two tables as one, and a body that ends in a table needs a paragraph after it.
    EXPECT_EQ(doc->paragraphs().size(), 3u);
    EXPECT_EQ(doc->tables().size(), 2u);

    // A body must keep at least one paragraph, so a lone blank one stays although the same
    // paragraph would go between texts.
    auto only_blank = fixtures::make_document(p("  "));
    clean_document_spacing(*only_blank);
    EXPECT_EQ(only_blank->paragraphs().size(), 1u);
}
