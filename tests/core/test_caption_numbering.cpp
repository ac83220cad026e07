// Caption detection, chapter labels, the chapter index and chapter-wise
// renumbering, including captions whose number Word keeps in a field.
#include "caption_test_util.h"
#include "common/doc_builder.h"
#include "core/format/caption_formatter.h"

#include <gtest/gtest.h>

using namespace quorvane;
using caption_test::all_text;
using caption_test::field_marks;
using caption_test::para;
using fixtures::make_document;
using fixtures::p;

namespace {
// This is the style's identifier as paragraphs refer to it, not its display name. Heading
// recognition by name is tested separately below.
const QString H1 = QStringLiteral("Heading1");

// Renumbers and returns the trimmed texts of the given paragraphs.
QStringList renumber_texts(docx::Document& doc, std::initializer_list<int> indices)
{
    // Renumbering works from the entries that detection found, so detection must come first and on
    // the same document. An empty index list is allowed: the document is renumbered and the caller
    // inspects it directly.
    CaptionFormatter::renumber_captions(doc, CaptionFormatter::detect_captions(doc));
    QStringList out;
    for (int i : indices)
        out << para(doc, i).text().trimmed();
    return out;
}

// `inner` is raw XML, so literal text has to pass through t() to be escaped. Both values go into
// one arg() call, so a "%1" inside the content is not taken for a placeholder.
QString r(const QString& inner, const QString& rpr = {})
{
    return QStringLiteral("<w:r>%1%2</w:r>").arg(rpr.isEmpty() ? QString() : "<w:rPr>" + rpr + "</w:rPr>", inner);
}
QString t(const QString& text)
{
    // Without xml:space="preserve", blanks at either end of the text may be dropped, and many
    // cases here depend on them, such as the one in "图 ".
    return QStringLiteral("<w:t xml:space=\"preserve\">%1</w:t>").arg(fixtures::esc(text));
}
// A complex field with its result.
QString field(const QString& instr, const QString& result)
{
    // A field is five runs: begin, instruction, separate, result, end. Tests that index runs rely
    // on this: in a paragraph with one label run in front, the field takes runs 1 to 5 and its
    // result is run 4.
    return r("<w:fldChar w:fldCharType=\"begin\"/>") + r("<w:instrText xml:space=\"preserve\">" + instr + "</w:instrText>")
           + r("<w:fldChar w:fldCharType=\"separate\"/>") + r(t(result)) + r("<w:fldChar w:fldCharType=\"end\"/>");
}
}  // namespace

TEST(ChineseNumbers, Values)
{
    // Each digit is multiplied by the unit after it and the parts are added: 三千二百 is 3×1000 +
    // 2×100 = 3200. A leading 十 counts as ten. Text that is empty, zero or mixed with other
    // characters gives 0, so callers cannot tell these apart. Digits without units are not read by
    // position: 一二三 gives 3, not 123.
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"一", 1},       {"九", 9},        {"十", 10},        {"十五", 15},     {"二十", 20},
        {"二十一", 21},  {"两百", 200},    {"一百零五", 105}, {"三千二百", 3200}, {"一万二千", 12000},
        {"十万", 100000}, {"〇", 0},        {"零", 0},         {"", 0},          {"1二", 0},
        {"一二三", 3},   {"第一", 0},      {"九十九", 99},    {"一千零一", 1001}, {"一万万", 10000}, {"三万零五十", 30050},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptionFormatter::_chinese_number_to_int(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(ChapterLabels, Normalisation)
{
    // A numeral the converter turns into 0 keeps its own text as the label. That is why "〇" and
    // "1二" come back unchanged while 十二 becomes "12". Arabic digits just lose the surrounding
    // blanks.
    struct Case {
        const char* raw;
        const char* label;
    } cases[] = {{"12", "12"}, {" 3 ", "3"}, {"十二", "12"}, {"二十一", "21"},
                 {"〇", "〇"}, {"1二", "1二"}, {"零", "零"},   {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(CaptionFormatter::_normalize_chapter_label(QString::fromUtf8(c.raw)), QString::fromUtf8(c.label))
            << c.raw;
}

TEST(ChapterLabels, OfParagraphs)
{
    // The flag says whether the paragraph has the heading-one style. A number followed by 章, 节 or
    // 篇 gives a label in any style, with or without 第. A bare leading number such as "1 绪论" does
    // so just in a heading, since in body text it may be a list item. From "1.2 背景" the first
    // part, "1", is taken.
    struct Case {
        const char* text;
        bool heading_one;
        const char* label;
    } cases[] = {
        {"第三章 实验", false, "3"}, {"2章", false, "2"},        {"第一节 概述", false, "1"},
        {"三篇文章", false, "3"},    {"第 十二 章", false, "12"}, {"1 绪论", true, "1"},
        {"1.2 背景", true, "1"},     {"一、总论", true, "1"},     {"1 绪论", false, ""},
        {"一、总论", false, ""},     {"绪论", true, ""},          {"10", true, "10"},
        {"第〇章", false, "〇"},     {"　第五章　", false, "5"},  {"", true, ""},
    };
    for (const Case& c : cases) {
        auto doc = make_document(p(QString::fromUtf8(c.text), c.heading_one ? H1 : QString()));
        EXPECT_EQ(CaptionFormatter::_extract_chapter_label(*doc, para(*doc, 0)), QString::fromUtf8(c.label)) << c.text;
    }
}

TEST(ChapterLabels, HeadingOneByStyleName)
{
    // The identifiers tell nothing about the level, so recognition has to look at the names, in
    // Chinese or English and in any letter case. A paragraph without a style, or with an
    // identifier that is not defined, is not a heading one.
    const QString styles =
        "<w:style w:type=\"paragraph\" w:styleId=\"cn1\"><w:name w:val=\"标题 1\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"up\"><w:name w:val=\"HEADING 1\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"h2\"><w:name w:val=\"heading 2\"/></w:style>";
    auto doc = make_document(p("a", "cn1") + p("b", "up") + p("c", H1) + p("d", "h2") + p("e") + p("f", "nosuch"), styles);
    const bool expected[] = {true, true, true, false, false, false};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(CaptionFormatter::_is_heading_one(*doc, para(*doc, i)), expected[i]) << i;
}

TEST(ChapterLabels, FromOldNumbers)
{
    // The chapter is the part before the first separator. A single number such as "5" has no
    // chapter, hence the empty result.
    EXPECT_EQ(CaptionFormatter::_chapter_from_old_number("2-3"), "2");
    EXPECT_EQ(CaptionFormatter::_chapter_from_old_number("4.1.2"), "4");
    EXPECT_EQ(CaptionFormatter::_chapter_from_old_number("5"), "");
    EXPECT_EQ(CaptionFormatter::_chapter_from_old_number(""), "");
}

TEST(ChapterIndex, LabelsFallbackCounterAndStart)
{
    // The index holds one label per body paragraph, and a paragraph without its own label inherits
    // the one before it. 前言 precedes any chapter and gets "", while 正文 takes "1" from 第一章. 附录 and
    // 致谢 are headings without a number, so the fallback counter gives them "1" and "2" even though
    // 第二章 came before.
    auto doc = make_document(p("前言") + p("第一章 绪论") + p("正文") + p("第二章 方法", H1) + p("附录", H1)
                             + p("致谢", H1) + p("1.2 小节", H1));
    const std::vector<QString> index = CaptionFormatter::_build_chapter_index(*doc);
    // The fallback counter counts only unlabelled heading-one paragraphs.
    const std::vector<QString> expected = {"", "1", "1", "2", "1", "2", "1"};
    EXPECT_EQ(index, expected);
}

TEST(CaptionDetection, KindsNumbersAndDescriptions)
{
    // Paragraph indices start at 0 and include the empty paragraph, so 图1.2 is number 8. The
    // table's paragraph is not part of this count. 正文 图1 is rejected because the kind must open
    // the paragraph.
    auto doc = make_document(p("图1-1 系统结构") + p("  表 2.3\t参数表  ") + p("公式(1.8)中：x 表示距离") + p("公式3")
                             + p("图表1") + p("表明结果") + p("") + p("正文 图1") + p("图1.2：流程")
                             + "<w:tbl><w:tr><w:tc>" + p("表9 单元格里") + "</w:tc></w:tr></w:tbl>");
    const CaptionDetection d = CaptionFormatter::detect_captions(*doc);
    // All three kinds are present as keys in this fixed order, whatever was found.
    EXPECT_EQ(d.keys(), QStringList({"图", "表", "公式"}));
    // Sentences and words that merely begin with a kind (「公式(1.8)中：…」,
    // 「表明结果」) are not captions; Word's label 「图表」 is the figure's.
    const std::vector<CaptionEntry> figures = {
        {0, "图1-1 系统结构", "1-1", "系统结构"}, {4, "图表1", "1", ""}, {8, "图1.2：流程", "1.2", "：流程"}};
    const std::vector<CaptionEntry> tables = {{1, "表 2.3\t参数表", "2.3", "参数表"}};
    const std::vector<CaptionEntry> formulas = {{3, "公式3", "3", ""}};
    EXPECT_EQ(d.at("图"), figures);
    EXPECT_EQ(d.at("表"), tables);
    EXPECT_EQ(d.at("公式"), formulas);
    EXPECT_EQ(d.total(), 5);
}

TEST(CaptionRenumbering, ChapterByChapter)
{
    // `indices` names the paragraphs to compare, so headings and body text can stand in the
    // document without being listed.
    struct Case {
        const char* name;
        QString body;
        std::vector<int> indices;
        QStringList expected;
    };
    // A new number is the chapter label, a separator and a counter per kind and chapter, followed
    // by two blanks and the description. Under 第三章, 图2-5 becomes 图3-1. Before the first chapter
    // the old number supplies the chapter: 表2-3 gives 表2-1 and 表2.9 gives 表2-2, both with the
    // hyphen of the earlier caption, while 表5 has no chapter and becomes 表1.
    const Case cases[] = {
        {"chapter from a normal paragraph", p("第三章 实验方法") + p("图2-5 装置示意图"), {1}, {"图3-1  装置示意图"}},
        {"Chinese chapter numbers", p("第十二章") + p("图1 a") + p("第二十一章") + p("图7 b"), {1, 3}, {"图12-1  a", "图21-1  b"}},
        {"zero chapter keeps its text", p("第〇章") + p("图1") + p("图1"), {1, 2}, {"图〇-1", "图〇-2"}},
        {"unnumbered heading-one chapters", p("绪论", H1) + p("图5 甲") + p("方法", H1) + p("图5 乙") + p("图6 丙"),
         {1, 3, 4}, {"图1-1  甲", "图2-1  乙", "图2-2  丙"}},
        // The appendix is no chapter; the document's separator "." stays.
        {"appendix has no chapter",
         p("第一章 绪论") + p("图1.1 a") + p("图1.2 b") + p("第二章 方法") + p("图2.1 c") + p("附录", H1) + p("图9 d"),
         {1, 2, 4, 6}, {"图1.1  a", "图1.2  b", "图2.1  c", "图1  d"}},
        {"two chapters with the same label share a counter",
         p("第1章 上") + p("表1 a") + p("第一章 下") + p("表1 b"), {1, 3}, {"表1-1  a", "表1-2  b"}},
        {"before the first chapter", p("表2-3 参数") + p("表5 参数") + p("表2.9 又一") + p("第一章") + p("表4 后"),
         {0, 1, 2, 4}, {"表2-1  参数", "表1  参数", "表2-2  又一", "表1-1  后"}},
        {"kinds are counted separately", p("第一章") + p("图3 a") + p("表3 b") + p("公式3 c") + p("图8 d"),
         {1, 2, 3, 4}, {"图1-1  a", "表1-1  b", "公式1-1  c", "图1-2  d"}},
        {"colon belongs to the description", p("第一章") + p("图1.2：流程"), {1}, {"图1.1  ：流程"}},
        {"no description, no trailing spaces", p("图3"), {0}, {"图1"}},
        {"the English line of a bilingual caption shares its number",
         p("第一章") + p("图2.1 安装图") + p("Fig.2.1 Installation") + p("图2.2 目录") + p("Fig. 2.2 Directory"),
         {1, 2, 3, 4}, {"图1.1  安装图", "Fig.1.1  Installation", "图1.2  目录", "Fig. 1.2  Directory"}},
        {"a Latin caption on its own keeps its number", p("第一章") + p("表1.1 参数") + p("正文。") + p("续表1.1") + p("Tab. 1.1 Table (continued)"),
         {1, 4}, {"表1.1  参数", "Tab. 1.1 Table (continued)"}},
        {"white space around the number and its separator", p("第一章") + p("　图　1 . 2"), {1}, {"图1.1"}},
    };
    for (const Case& c : cases) {
        auto doc = make_document(c.body);
        QStringList got;
        // Each case has its own document, so no counter or separator carries over from one case to
        // the next.
        CaptionFormatter::renumber_captions(*doc, CaptionFormatter::detect_captions(*doc));
        for (int i : c.indices)
            got << para(*doc, i).text().trimmed();
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(CaptionRenumbering, ReturnsTheNewEntries)
{
    // The separator is shared by the whole document: 公式2 has none of its own and still becomes
    // 公式2.1, after the "." in 图1.4.
    auto doc = make_document(p("第二章") + p("图1.4   结构") + p("图 说明") + p("公式2"));
    const CaptionDetection n = CaptionFormatter::renumber_captions(*doc, CaptionFormatter::detect_captions(*doc));
    // The document writes "1.4": its separator stays.
    const std::vector<CaptionEntry> figures = {{1, "图2.1  结构", "2.1", "结构"}, {2, "图2.2", "2.2", ""}};
    const std::vector<CaptionEntry> formulas = {{3, "公式2.1", "2.1", ""}};
    EXPECT_EQ(n.at("图"), figures);
    // A kind without captions is still present, with an empty list, so at() can be used without a
    // check.
    EXPECT_TRUE(n.at("表").empty());
    EXPECT_EQ(n.at("公式"), formulas);
}

TEST(CaptionRenumbering, KeepsEverythingBeyondTheNumber)
{
    // An unnumbered caption keeps its text; text after a line break, pictures
    // and the run properties of the description survive.
    auto doc = make_document(
        p("表 显示") + p("图 系统结构")
        + "<w:p>" + r(t("图 1.3"), "<w:b/>") + r(t(" 流程"), "<w:i/>") + r("<w:br/>" + t("(a) 子图")) + "</w:p>"
        + "<w:p>" + r("<w:drawing/>") + r("<w:br/>") + r(t("图7 照片")) + "</w:p>"
        + "<w:p>" + r(t("图8\t")) + "<w:hyperlink w:anchor=\"x\">" + r(t("链接说明")) + "</w:hyperlink>" + "</w:p>"
        + "<w:p><w:hyperlink w:anchor=\"y\">" + r(t("图 9")) + "</w:hyperlink>" + r(t(" 在链接后")) + "</w:p>"
        + "<w:p>" + r(t("图 3") + "<w:br/>") + r(t("系统结构")) + "</w:p>");
    renumber_texts(*doc, {});
    // A caption that had no number gets one right after its label, and its own single blank stays.
    // Captions that had a number get two blanks.
    EXPECT_EQ(para(*doc, 0).text(), "表1 显示");
    EXPECT_EQ(para(*doc, 1).text(), "图1 系统结构");

    const docx::Paragraph multi = para(*doc, 2);
    // The old number 1.3 puts this caption in chapter 1, where it is the first, hence 1.1. The
    // other figures have no chapter and share one counter in document order: 图1, then 图2 to 图5 for
    // the paragraphs below.
    EXPECT_EQ(multi.text(), "图1.1  流程\n(a) 子图");
    // The runs must be neither merged nor split. The widened gap goes into the second run in front
    // of 流程, so bold stays on the label and italic on the description.
    ASSERT_EQ(multi.runs().size(), 3u);
    EXPECT_FALSE(multi.runs()[0].properties().child("w:b").empty());
    EXPECT_EQ(multi.runs()[1].text(), "  流程");
    EXPECT_FALSE(multi.runs()[1].properties().child("w:i").empty());
    EXPECT_EQ(multi.descendants("w:br").size(), 1u);

    const docx::Paragraph picture = para(*doc, 3);
    // The label need not be in the first run: a picture and a line break may come before it, and
    // they are kept in place.
    EXPECT_EQ(picture.text(), "\n图2  照片");
    EXPECT_EQ(picture.descendants("w:drawing").size(), 1u);

    const docx::Paragraph linked = para(*doc, 4);
    // The tab after the old number is replaced by two blanks outside the link, so the link text
    // itself does not change.
    EXPECT_EQ(linked.text(), "图3  链接说明");
    EXPECT_EQ(linked.children("w:hyperlink").size(), 1u);
    EXPECT_EQ(all_text(linked.child("w:hyperlink")), "链接说明");

    const docx::Paragraph in_link = para(*doc, 5);
    const docx::Paragraph two_lines = para(*doc, 6);
    // The line break already separates number and description, so no blanks are added around it.
    EXPECT_EQ(two_lines.text(), "图5\n系统结构") << "the line break before the description stays";
    EXPECT_EQ(two_lines.descendants("w:br").size(), 1u);
    EXPECT_EQ(in_link.text(), "图4  在链接后");
    // The label sits inside the link here, so the new number is written there too, while the gap
    // goes to the run after the link.
    EXPECT_EQ(all_text(in_link.child("w:hyperlink")), "图4");
}

TEST(CaptionRenumbering, WordCaptionWithSeqField)
{
    // 「图 {SEQ 图}  系统结构」 with the description partly in a hyperlink. The
    // SEQ counts through the document (no \s): nothing is typed in front of
    // it, the counter alone goes into its result.
    auto doc = make_document(p("第二章 方法") + "<w:p>" + r(t("图 ")) + field(" SEQ 图 \\* ARABIC ", "7")
                             + r(t(" 系统")) + "<w:hyperlink w:anchor=\"a\">" + r(t("结构")) + "</w:hyperlink></w:p>");
    renumber_texts(*doc, {});
    const docx::Paragraph cap = para(*doc, 1);
    // The caption stands in chapter 2 and still reads 图1, because this field's count does not
    // restart by chapter.
    EXPECT_EQ(cap.text(), "图1  系统结构");
    EXPECT_EQ(field_marks(cap), QStringList({"begin", "separate", "end"}));
    EXPECT_EQ(cap.descendants("w:instrText").size(), 1u);
    const std::vector<docx::Run> runs = cap.runs();
    // The seven are the label, the five runs of the field and the run with 系统. The run inside the
    // hyperlink is not among them, although text() includes its words.
    ASSERT_EQ(runs.size(), 7u);
    // The blank between label and number is removed from the label's run, not from the field.
    EXPECT_EQ(runs[0].text(), "图");
    EXPECT_EQ(runs[4].text(), "1");
}

TEST(CaptionRenumbering, WordCaptionWithChapterAndSeqFields)
{
    // 「表 {STYLEREF 1 \s}-{SEQ 表 \s 1} 参数」 in chapter 3.
    auto doc = make_document(p("第三章") + "<w:p>" + r(t("表 ")) + field(" STYLEREF 1 \\s ", "1") + r(t("-"))
                             + field(" SEQ 表 \\* ARABIC \\s 1 ", "4") + r(t(" 参数")) + "</w:p>");
    renumber_texts(*doc, {});
    const docx::Paragraph cap = para(*doc, 1);
    EXPECT_EQ(cap.text(), "表3-1  参数");
    EXPECT_EQ(field_marks(cap), QStringList({"begin", "separate", "end", "begin", "separate", "end"}));
    // The label is run 0 and the first field takes runs 1 to 5, with its result in run 4. The
    // hyphen is run 6 and the second field takes runs 7 to 11, with its result in run 10.
    const std::vector<docx::Run> runs = cap.runs();
    EXPECT_EQ(runs[4].text(), "3");  // STYLEREF result
    EXPECT_EQ(runs[10].text(), "1");  // SEQ result
    EXPECT_EQ(all_text(cap), "表3-1  参数");
}

TEST(CaptionRenumbering, SimpleSeqFieldTakesTheNumber)
{
    // The result of a w:fldSimple is paragraph text: the caption reads
    // "图 5 乙", and the counter goes into the field's result.
    auto doc = make_document(p("第一章") + "<w:p>" + r(t("图 ")) + "<w:fldSimple w:instr=\" SEQ 图 \\* ARABIC \\s 1 \">"
                             + r(t("5")) + "</w:fldSimple>" + r(t(" 乙")) + "</w:p>");
    renumber_texts(*doc, {});
    const docx::Paragraph cap = para(*doc, 1);
    // The source shows no chapter in front of the field, neither typed nor from another field, so
    // none is added although the caption follows 第一章.
    EXPECT_EQ(all_text(cap), "图1  乙");
    // The field element must survive. Replacing it with plain text would read the same but would
    // no longer update in Word.
    ASSERT_EQ(cap.children("w:fldSimple").size(), 1u);
    EXPECT_EQ(all_text(cap.children("w:fldSimple")[0]), "1");
}

TEST(CaptionRenumbering, SeqFieldWithoutResultGetsOne)
{
    // The field has an instruction but neither a separator mark nor a result, so the caption reads
    // as one without a number.
    auto doc = make_document("<w:p>" + r(t("图")) + r("<w:fldChar w:fldCharType=\"begin\"/>")
                             + r("<w:instrText> SEQ 图 </w:instrText>") + r("<w:fldChar w:fldCharType=\"end\"/>")
                             + r(t(" 说明")) + "</w:p>");
    renumber_texts(*doc, {});
    const docx::Paragraph cap = para(*doc, 0);
    EXPECT_EQ(cap.text(), "图1 说明");
    // To hold the number, a "separate" mark and a result are inserted before "end". The single
    // blank in front of 说明 stays, as for other captions without a number.
    EXPECT_EQ(field_marks(cap), QStringList({"begin", "separate", "end"}));
}

TEST(CaptionRenumbering, CaptionInATableCellIsNotACaption)
{
    auto doc = make_document("<w:tbl><w:tr><w:tc>" + p("图5 单元格") + "</w:tc></w:tr></w:tbl>" + p("图5 外面"));
    const CaptionDetection d = CaptionFormatter::detect_captions(*doc);
    // Stops the test if the cell's paragraph was detected as well. The outer caption then has to
    // become 图1, which shows that the cell is not counted either.
    ASSERT_EQ(d.at("图").size(), 1u);
    CaptionFormatter::renumber_captions(*doc, d);
    EXPECT_EQ(all_text(doc->tables().at(0)), "图5 单元格");
    EXPECT_EQ(para(*doc, 0).text(), "图1  外面");
}

TEST(CaptionRenumbering, SentencesBeginningWithAKindKeepTheirText)
{
    // Sentences that begin with a kind are no captions: neither numbered nor
    // styled, so their text and look stay, and the real captions keep a
    // gap-free sequence.
    auto doc = make_document(p("第一章") + p("图应具有“自明性”。") + p("图1-4 甲") + p("表明结果") + p("公式(1.8)中：x 为距离")
                             + p("图表1") + p("表 乙") + p("图") + p("公式2 丙") + p("表模板示例如表3.1所示。"));
    const CaptionDetection d = CaptionFormatter::detect_captions(*doc);
    // The five are 图1-4, 图表1 and the bare 图 as figures, 表 乙 as a table and 公式2 as a formula.
    EXPECT_EQ(d.total(), 5);
    const CaptionDetection n = CaptionFormatter::renumber_captions(*doc, d);
    QStringList texts;
    for (int i = 0; i < 10; ++i)
        texts << para(*doc, i).text();
    // 「图表1」 is a caption under Word's label 图表.
    const QStringList expected = {"第一章", "图应具有“自明性”。", "图1-1  甲", "表明结果", "公式(1.8)中：x 为距离",
                                  "图表1-2", "表1-1 乙", "图1-3", "公式1-1  丙", "表模板示例如表3.1所示。"};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(n.at("图")[2], (CaptionEntry{7, "图1-3", "1-3", ""}));
    EXPECT_EQ(n.at("表")[0], (CaptionEntry{6, "表1-1", "1-1", ""}));
}

namespace {
// Word's non-breaking hyphen is an element and not a character in the text. Reading a paragraph's
// text gives U+2011 for it, so expected texts use that character.
const QString NB = QStringLiteral("<w:noBreakHyphen/>");
const QChar U2011(0x2011);
// `text` with each "~" read as U+2011.
QString nb(const char* text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('~'), U2011);
}

// Results of the fields of a paragraph whose instruction starts with
// `name`, in order.
QStringList field_results(const docx::Paragraph& para_el, const QString& name)
{
    QStringList out;
    // A field is spread over several runs, so this state has to live outside the loop. "begin"
    // clears both strings, so the results are meant for fields that follow one another and not for
    // nested ones.
    QString instr, result;
    int depth = 0;
    bool in_result = false;
    for (const docx::Run& run : para_el.text_runs()) {
        for (const docx::Element& c : run.children()) {
            if (c.is("w:fldChar")) {
                const QString type = c.attr("w:fldCharType");
                if (type == "begin") {
                    ++depth;
                    instr.clear();
                    result.clear();
                    in_result = false;
                } else if (type == "separate") {
                    in_result = true;
                } else if (type == "end") {
                    --depth;
                    // Word writes a blank before the field's name, so the instruction is trimmed
                    // before the comparison.
                    if (instr.trimmed().startsWith(name))
                        out << result;
                    in_result = false;
                }
            } else if (c.is("w:instrText") && !in_result) {
                instr += c.text();
            } else if (in_result && depth > 0) {
                // The text of the whole run is taken at once. Without the break, a run with
                // several children, such as text and a hyphen mark, would be added once for each
                // child.
                result += docx::Run(run).text();
                break;
            }
        }
    }
    return out;
}
}  // namespace

// Word's "Insert Caption" shapes: the number's fields, the separator the
// author had and the description come through; a stale counter is mended in
// the SEQ result, the chapter in the STYLEREF result.
TEST(CaptionRenumbering, WordCaptionShapes)
{
    struct Case {
        const char* name;
        QString caption;  // the runs of the caption paragraph, in chapter 2
        QString text;     // the caption's text afterwards
        QStringList styleref, seq;  // field results afterwards
    };
    // Both results are stale for a first caption in chapter 2: the fields show 1 and 3 and must
    // end up as 2 and 1.
    const QString chapter_seq = field(" STYLEREF 1 \\s ", "1") + r(NB) + field(" SEQ 图 \\* ARABIC \\s 1 ", "3");
    const std::vector<Case> cases = {
        {"STYLEREF, hyphen mark, SEQ", r(t("图 ")) + chapter_seq + r(t(" 系统结构")),
         nb("图2~1  系统结构"), {"2"}, {"1"}},
        {"no blank before the description", r(t("图 ")) + field(" STYLEREF 1 \\s ", "2") + r(NB)
             + field(" SEQ 图 \\s 1 ", "1") + r(t("结构")),
         nb("图2~1  结构"), {"2"}, {"1"}},
        {"label 表格", r(t("表格 ")) + field(" STYLEREF 1 \\s ", "2") + r(NB) + field(" SEQ 表格 \\* ARABIC \\s 1 ", "2")
             + r(t(" 参数")),
         nb("表格2~1  参数"), {"2"}, {"1"}},
        {"typed chapter with a blank after its dot", r(t("图2. ")) + field(" SEQ 图 \\* ARABIC \\s 1 ", "1") + r(t(" 描述")),
         "图2.1  描述", {}, {"1"}},
        {"typed chapter, hyphen mark", r(t("图2")) + r(NB) + field(" SEQ 图 \\s 1 ", "4") + r(t(" 描述")),
         nb("图2~1  描述"), {}, {"1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString heading = p("第二章 方法", H1);
        auto doc = make_document(heading + "<w:p>" + c.caption + "</w:p>");
        // The label 表格 counts as the kind 表, so each case yields exactly one caption. The expected
        // text keeps the author's label and does not shorten it.
        const CaptionDetection d = CaptionFormatter::detect_captions(*doc);
        ASSERT_EQ(d.total(), 1);
        renumber_texts(*doc, {});
        const docx::Paragraph cap = para(*doc, 1);
        EXPECT_EQ(cap.text(), c.text);
        EXPECT_EQ(field_results(cap, "STYLEREF"), c.styleref);
        EXPECT_EQ(field_results(cap, "SEQ"), c.seq);
        // The separator element stays where the author had it.
        EXPECT_EQ(cap.descendants("w:noBreakHyphen").size(), static_cast<size_t>(c.text.count(U2011)));
        // Nothing typed in front of the fields: the first run holds the label.
        const QString label = c.text.left(c.text.indexOf(QRegularExpression("[\\d]")));
        // Without a STYLEREF field the typed chapter shares the first run with the label, as in
        // 图2, so the comparison holds just for cases with that field.
        if (!c.styleref.isEmpty()) {
            EXPECT_EQ(cap.runs().front().text(), label);
        }
    }
}

// Labels and typed numbers the vocabulary reads: the kind, the number as
// written and the description.
TEST(CaptionDetection, LabelsAndNumberShapes)
{
    struct Case {
        QString text, kind, number, description;
    };
    // 表格, Table and Tab. are filed under 表, and Figure, Fig. and 图表 under 图. Blanks around a
    // separator belong to the number as written, so "2 . 1" is kept whole. In 图20 3.3V… a digit
    // follows the blank and no separator, so the number ends at 20 and the voltage stays in the
    // description.
    const std::vector<Case> cases = {
        {"表格 3-1 参数", "表", "3-1", "参数"},
        {"图表2.1 结构", "图", "2.1", "结构"},
        {"Figure 3 Overview", "图", "3", "Overview"},
        {"Fig. 2.1 结构", "图", "2.1", "结构"},
        {"Table 4 参数", "表", "4", "参数"},
        {"Tab. 1-2 参数", "表", "1-2", "参数"},
        {nb("图 2~ 3 结构"), "图", nb("2~ 3"), "结构"},
        {"图2 . 1 结构", "图", "2 . 1", "结构"},
        {"图20 3.3V电平到5V电平转换电路", "图", "20", "3.3V电平到5V电平转换电路"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto doc = make_document(p(c.text));
        const CaptionDetection d = CaptionFormatter::detect_captions(*doc);
        ASSERT_EQ(d.at(c.kind).size(), 1u);
        EXPECT_EQ(d.at(c.kind)[0].number, c.number);
        EXPECT_EQ(d.at(c.kind)[0].description, c.description);
    }
    // A Latin label opening a sentence is no caption.
    auto doc = make_document(p("Figure 2 shows the structure of the system."));
    // Figure 3 Overview above is accepted, so a Latin label with a number is not enough to tell.
    // The words that follow decide between a caption and a sentence.
    EXPECT_EQ(CaptionFormatter::detect_captions(*doc).total(), 0);
}

TEST(CaptionRenumbering, DescriptionBeginningWithAQuantityKeepsIt)
{
    // Among one-part numbers, "图20.3.3V…" is figure 20 of ".3.3V…" (the
    // mark after a number stays, as in "图1.工业…"); with a blank it is
    // figure 20 of "3.3V…".
    auto doc = make_document(p("图19 甲") + p("图20.3.3V电平到5V电平转换电路") + p("图21 3.3V电源"));
    // If 20.3 were read as chapter and number, the second caption would lose part of its voltage
    // and leave the sequence of the other two. Expected is a plain count from 1 to 3.
    const QStringList texts = renumber_texts(*doc, {0, 1, 2});
    EXPECT_EQ(texts, QStringList({"图1  甲", "图2  .3.3V电平到5V电平转换电路", "图3  3.3V电源"}));
}

TEST(CaptionRenumbering, CrossReferencesFollowTheirCaption)
{
    // 「如{REF _Ref1 \h}所示」 whose result shows the caption's label and
    // number ("图 1‑3", stale); the caption's bookmark holds label and fields.
    const QString caption = "<w:p>" + QString("<w:bookmarkStart w:id=\"7\" w:name=\"_Ref1\"/>") + r(t("图 "))
                            + field(" STYLEREF 1 \\s ", "1") + r(NB) + field(" SEQ 图 \\* ARABIC \\s 1 ", "3")
                            + "<w:bookmarkEnd w:id=\"7\"/>" + r(t(" 结构")) + "</w:p>";
    // The displayed reference is split over three runs with the hyphen as an element in the
    // middle, so its text cannot be replaced by a search within one run.
    const QString ref_result = r(t("图 1")) + r(NB) + r(t("3"));
    // The paragraph refers to the caption twice: through a field tied to the bookmark, and as
    // typed text with an ordinary hyphen. The typed form has to be matched to the caption although
    // the caption shows a non-breaking hyphen.
    const QString body = "<w:p>" + r(t("如")) + r("<w:fldChar w:fldCharType=\"begin\"/>")
                         + r("<w:instrText xml:space=\"preserve\"> REF _Ref1 \\h </w:instrText>")
                         + r("<w:fldChar w:fldCharType=\"separate\"/>") + ref_result
                         + r("<w:fldChar w:fldCharType=\"end\"/>") + r(t("所示，另见图1-3。")) + "</w:p>";
    // The reference stands before the caption, so its new text depends on a number that is
    // assigned further down in the document.
    auto doc = make_document(p("第二章 方法", H1) + body + caption);
    renumber_texts(*doc, {});
    const docx::Paragraph cap = para(*doc, 2);
    EXPECT_EQ(cap.text(), nb("图2~1  结构"));
    const docx::Paragraph ref = para(*doc, 1);
    // The field and its instruction stay; its result is the caption's label
    // and number as the caption shows them, Word's hyphen mark kept. The
    // typed reference follows too.
    EXPECT_EQ(ref.text(), nb("如图2~1所示，另见图2~1。"));
    EXPECT_EQ(field_marks(ref), QStringList({"begin", "separate", "end"}));
    ASSERT_EQ(ref.descendants("w:instrText").size(), 1u);
    EXPECT_EQ(ref.descendants("w:instrText")[0].text(), " REF _Ref1 \\h ");
    // The text shows two non-breaking hyphens but there is a single element: the typed reference
    // gets the character U+2011 in its text.
    EXPECT_EQ(ref.descendants("w:noBreakHyphen").size(), 1u);
}
