// The document map: what each paragraph of a thesis is, and what the steps
// that ask it leave alone.
#include "core/format/caption_formatter.h"
#include "core/format/document_cleaner.h"
#include "core/recognition/document_map.h"
#include "core/format/heading_formatter.h"
#include "core/recognition/list_numbering.h"
#include "core/format/pipeline.h"
#include "docx/document.h"
#include "docx/errors.h"
#include "docx/package.h"
#include "core/format/body_service.h"
#include "common/doc_builder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvane;
using fixtures::p;

namespace {

const QString PAGE_BREAK = QStringLiteral("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>");

QString text_of(docx::Document& doc, int i) { return doc.paragraphs().at(static_cast<std::size_t>(i)).text(); }

// A hand-laid thesis: cover, blank page, declaration, abstract, contents,
// two chapters with lists, captions, an equation, references.
QString thesis()
{
    return p("XX大学硕士学位论文") +                          // 0 cover
           p("") + p("论文题目：一种方法") +                      // 1, 2
           PAGE_BREAK +                                          // 3
           p("") + p("") + PAGE_BREAK +                          // 4, 5, 6 the blank page
           p("独创性声明", "Heading1") +                          // 7
           p("本人声明所呈交的论文是我个人的研究成果。") +        // 8
           p("") +                                               // 9
           p("摘  要", "Heading1") +                              // 10
           p("本文研究了一种方法。") +                            // 11
           p("目  录") +                                          // 12
           p("第1章 绪论\t1") +                                   // 13
           p("1.1 背景\t2") +                                     // 14
           p("第1章 绪论", "Heading1") +                          // 15 the first chapter
           p("1）语言1") +                                        // 16 list item
           p("① 分点1；") +                                      // 17
           p("研究表明，这一方法是有效的，并且可以推广到更多的场景中去，这是本文的主要贡献所在") +  // 18
           p("图1.1 系统结构") +                                  // 19
           p("如图1.1所示，系统分三层。") +                       // 20
           p("公式2.8中：d 表示距离") +                           // 21
           "<w:p><w:r><m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><m:r><m:t>x</m:t></m:r></m:oMath></w:r>"
           "<w:r><w:t xml:space=\"preserve\">   (1.1)  </w:t></w:r></w:p>" +  // 22 equation
           p("参考文献", "Heading1") +                            // 23
           p("1. Zhang S. A study") +                             // 24
           p("[2] 李四. 研究") +                                  // 25
           p("致谢");                                             // 26
}

}  // namespace

TEST(DocumentMap, ClassifiesAThesis)
{
    auto doc = fixtures::make_document(thesis());
    const DocumentMap map = DocumentMap::build(*doc);
    EXPECT_EQ(map.cover_end(), 4);
    EXPECT_EQ(map.first_chapter(), 15);
    EXPECT_EQ(map.body_start(), 15);
    EXPECT_EQ(map.contents_title(), 12);
    EXPECT_EQ(map.contents_begin(), 13);
    EXPECT_EQ(map.contents_end(), 15);
    EXPECT_EQ(map.references_title(), 23);

    struct Case { int index; ParagraphRole role; int level; };
    const Case cases[] = {
        {0, ParagraphRole::Cover, 0},         {2, ParagraphRole::Cover, 0},
        {7, ParagraphRole::FrontTitle, 0},    // a declaration title keeps its look
        {8, ParagraphRole::FrontPage, 0},     {10, ParagraphRole::FrontTitle, 1},
        {11, ParagraphRole::FrontText, 0},    {12, ParagraphRole::ContentsTitle, 0},
        {13, ParagraphRole::ContentsEntry, 0}, {14, ParagraphRole::ContentsEntry, 0},
        {15, ParagraphRole::Heading, 1},      {16, ParagraphRole::Body, 0},
        {17, ParagraphRole::Body, 0},         {18, ParagraphRole::Body, 0},
        {19, ParagraphRole::Caption, 0},      {20, ParagraphRole::Body, 0},
        {21, ParagraphRole::Body, 0},         {22, ParagraphRole::Equation, 0},
        {23, ParagraphRole::FrontTitle, 1},   {24, ParagraphRole::Reference, 0},
        {25, ParagraphRole::Reference, 0},    {26, ParagraphRole::FrontTitle, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text_of(*doc, c.index).toStdString());
        EXPECT_EQ(map.role(c.index), c.role);
        EXPECT_EQ(map.paragraph(c.index).level ? static_cast<int>(*map.paragraph(c.index).level) : 0, c.level);
        EXPECT_EQ(map.is_front(c.index), c.index < 15);
    }
    EXPECT_EQ(map.paragraph(19).caption_kind, QStringLiteral("图"));
    EXPECT_TRUE(map.paragraph(22).has_equation);
    EXPECT_EQ(map.chapter_labels().at(19), QStringLiteral("1"));
    EXPECT_EQ(map.chapter_labels().at(24), QString()) << "the back matter is no chapter";

    // Headings as HeadingFormatter reports them: no list item, sentence,
    // contents entry, cover line or hand-laid title among them.
    const HeadingDetection d = HeadingFormatter::detect_headings(*doc);
    std::vector<int> found;
    for (const auto& [level, entries] : d)
        for (const auto& e : entries)
            found.push_back(e.first);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int>{10, 15, 23}));
}

TEST(DocumentMap, FrontMatterSectionsAndTables)
{
    const QString sect = QStringLiteral("<w:p><w:pPr><w:sectPr/></w:pPr></w:p>");
    const QString table = QStringLiteral("<w:tbl><w:tr><w:tc>") + p("x") + "</w:tc></w:tr></w:tbl>";
    auto doc = fixtures::make_document(p("封面标题") + table + sect + p("摘要") + p("摘要正文。") + sect +
                                       p("第一章 绪论") + p("表1.1 参数") + table + p("正文。") + table);
    const DocumentMap map = DocumentMap::build(*doc);
    EXPECT_EQ(map.section_count(), 3);
    EXPECT_EQ(map.first_body_section(), 2);
    EXPECT_TRUE(map.is_front_section(0));
    EXPECT_TRUE(map.is_front_section(1));
    EXPECT_FALSE(map.is_front_section(2));
    ASSERT_EQ(map.tables().size(), 3u);
    EXPECT_TRUE(map.tables()[0].front);
    EXPECT_FALSE(map.is_data_table(0)) << "a cover table is layout";
    EXPECT_TRUE(map.is_data_table(1)) << "a captioned table in the main matter";
    EXPECT_TRUE(map.table_has_caption(1));
    EXPECT_FALSE(map.is_data_table(2)) << "no caption next to it";
}

TEST(DocumentMap, TextTests)
{
    for (const char* t : {"摘  要", "ABSTRACT", "Abstract", "目 录", "独创性声明", "学位论文版权使用授权书", "参考文献",
                          "致 谢", "附录A 程序清单", "ABSTRACT(三号新罗马)", "攻读硕士学位期间发表的论文"})
        EXPECT_TRUE(DocumentMap::is_front_title(QString::fromUtf8(t))) << t;
    for (const char* t : {"绪论", "第一章 绪论", "摘要内容很长，说明了研究的目的。"})
        EXPECT_FALSE(DocumentMap::is_front_title(QString::fromUtf8(t))) << t;
    for (const char* t : {"1）语言1", "① 分点1；", "(1) 方法", "（2）设计", "a. 细节", "12)"})
        EXPECT_TRUE(DocumentMap::is_list_mark_text(QString::fromUtf8(t))) << t;
    for (const char* t : {"1.1 背景", "（一）方法", "A. Introduction", "第1章"})
        EXPECT_FALSE(DocumentMap::is_list_mark_text(QString::fromUtf8(t))) << t;
    EXPECT_TRUE(DocumentMap::is_sentence(QStringLiteral("1.1 这是一句话。")));
    EXPECT_TRUE(DocumentMap::is_sentence(QStringLiteral("如下：")));
    EXPECT_TRUE(DocumentMap::is_sentence(QString(51, QChar(0x5b57))));
    EXPECT_FALSE(DocumentMap::is_sentence(QString(50, QChar(0x5b57))));
    EXPECT_TRUE(DocumentMap::is_contents_line(QStringLiteral("第1章 绪论\t1")));
    EXPECT_TRUE(DocumentMap::is_contents_line(QStringLiteral("摘要……………IV")));
    EXPECT_FALSE(DocumentMap::is_contents_line(QStringLiteral("作 者 姓 名     XXX")));
}

TEST(DocumentMap, FrontTitlesAndTheThesisTitleAreNoFirstChapter)
{
    // Abstract titles in Heading 1 (also "Abstracts"), and the thesis's
    // title in Heading 1 over its abstract (wrapped over lines or not): the
    // first chapter is the one after them.
    struct Case { const char* name; QString body; int first_chapter; };
    const QString cover = p("XX大学本科毕业论文") + PAGE_BREAK;  // 0, 1
    const Case cases[] = {
        {"Abstracts", cover + p("摘要", "Heading1") + p("本文研究了一种方法。") + p("Abstracts", "Heading1") +
                          p("This thesis studies a method.") + p("研究背景", "Heading1") + p("正文。"),
         6},
        {"title over the abstract", cover + p("一种方法的设计与实现", "Heading1") + p("") + p("摘  要", "Heading2") +
                                        p("本文研究了一种方法。") + p("DESIGN AND IMPLEMENTATION", "Heading1") +
                                        p("OF A METHOD", "Heading1") + p("ABSTRACT", "Heading2") +
                                        p("This thesis studies a method.") + p("系统设计", "Heading1") + p("正文。"),
         10},
        {"a chapter with text", cover + p("系统设计", "Heading1") + p("正文。") + p("致谢", "Heading1"), 2},
    };
    for (const Case& c : cases) {
        auto doc = fixtures::make_document(c.body);
        EXPECT_EQ(DocumentMap::build(*doc).first_chapter(), c.first_chapter) << c.name;
    }
    EXPECT_TRUE(DocumentMap::is_front_title(QStringLiteral("Abstracts")));
}

TEST(DocumentMap, CleanUpStartsAtTheFirstChapter)
{
    auto doc = fixtures::make_document(thesis());
    const int before = static_cast<int>(doc->paragraphs().size());
    clean_document_spacing(*doc, false);
    const auto& paragraphs = doc->paragraphs();
    // The cover's blank lines, the blank page and the blanks of the
    // declaration stay; the equation keeps its blanks.
    ASSERT_EQ(static_cast<int>(paragraphs.size()), before);
    EXPECT_EQ(paragraphs[1].text(), QString());
    EXPECT_EQ(paragraphs[4].text(), QString());
    EXPECT_EQ(paragraphs[22].text(), QStringLiteral("   (1.1)  "));
}

TEST(DocumentMap, BodyStepLeavesLaidOutParagraphsAlone)
{
    auto doc = fixtures::make_document(thesis());
    BodyRangeConfig range;
    std::vector<int> positions;
    for (const BodyParagraphEntry& e : collect_body_paragraph_entries(*doc, range))
        positions.push_back(e.first);
    // The abstract's text, the main matter's body lines and the references.
    EXPECT_EQ(positions, (std::vector<int>{11, 16, 17, 18, 20, 21, 24, 25}));
}

namespace {

// A document with a numbering part holding the given abstract numbering and num elements.
std::unique_ptr<docx::Document> with_numbering(const QString& body, const QString& numbering)
{
    auto doc = fixtures::make_document(body);
    const QByteArray xml =
        QStringLiteral("<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">%1</w:numbering>")
            .arg(numbering)
            .toUtf8();
    docx::Package& pkg = doc->package();
    pkg.add_xml_part("word/numbering.xml", docx::Package::parse_xml(xml, "word/numbering.xml"),
                     "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml");
    pkg.add_relationship(doc->main_part_name(),
                         "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering",
                         "word/numbering.xml");
    return fixtures::reopen(*doc);
}

QString lvl(int ilvl, const char* fmt, const char* text, int start = 1)
{
    // Concatenated: the level text holds "%1" itself.
    return "<w:lvl w:ilvl=\"" + QString::number(ilvl) + "\"><w:start w:val=\"" + QString::number(start) +
           "\"/><w:numFmt w:val=\"" + QString::fromUtf8(fmt) + "\"/><w:lvlText w:val=\"" + QString::fromUtf8(text) +
           "\"/></w:lvl>";
}

QString numbered(const QString& text, int num, int ilvl = 0)
{
    return p(text, {}, QStringLiteral("<w:numPr><w:ilvl w:val=\"%1\"/><w:numId w:val=\"%2\"/></w:numPr>").arg(ilvl).arg(num));
}

}  // namespace

TEST(ListNumbering, LabelsAsWordCountsThem)
{
    const QString numbering =
        "<w:abstractNum w:abstractNumId=\"0\">" + lvl(0, "decimal", "%1.") + lvl(1, "decimal", "%1.%2") + "</w:abstractNum>" +
        "<w:abstractNum w:abstractNumId=\"1\">" + lvl(0, "decimalEnclosedCircle", "%1", 3) + "</w:abstractNum>" +
        "<w:abstractNum w:abstractNumId=\"2\">" + lvl(0, "chineseCounting", "（%1）") + "</w:abstractNum>" +
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>" +
        "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>" +
        "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"5\"/></w:lvlOverride></w:num>" +
        "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"2\"/></w:num>";
    auto doc = with_numbering(numbered("a", 1) + numbered("b", 1, 1) + numbered("c", 1, 1) + numbered("d", 1) +
                                  numbered("e", 1, 1) + numbered("f", 2) + numbered("g", 2) + numbered("h", 3) +
                                  numbered("i", 3) + numbered("j", 4) + p("plain"),
                              numbering);
    const ListNumbering labels = ListNumbering::build(*doc);
    const QStringList expected = {"1.", "1.1", "1.2", "2.", "2.1", "③", "④", "5.", "6.", "（一）"};
    for (int i = 0; i < expected.size(); ++i) {
        const auto label = labels.label(doc->paragraphs()[static_cast<std::size_t>(i)]);
        ASSERT_TRUE(label.has_value()) << i;
        EXPECT_EQ(label->text, expected[i]) << i << " " << label->text.toStdString();
    }
    EXPECT_FALSE(labels.label(doc->paragraphs()[10]).has_value());
    EXPECT_EQ(labels.members(labels.label(doc->paragraphs()[0])->list_key), 5);

    struct Case { int n; const char* fmt; const char* out; };
    const Case formats[] = {{4, "upperRoman", "IV"}, {9, "lowerRoman", "ix"}, {28, "lowerLetter", "bb"},
                            {3, "upperLetter", "C"}, {10, "chineseCounting", "十"}, {21, "chineseCounting", "二十一"},
                            {105, "chineseCountingThousand", "一百零五"}, {2, "ideographTraditional", "乙"},
                            {7, "decimalZero", "07"}, {12, "decimalEnclosedParen", "⑿"}};
    for (const Case& c : formats)
        EXPECT_EQ(ListNumbering::format_number(c.n, QString::fromUtf8(c.fmt)), QString::fromUtf8(c.out)) << c.fmt;
    EXPECT_FALSE(ListNumbering::format_number(1, "ordinalText").has_value());
}

TEST(ListNumbering, LevelsAboveADeeperFirstLevelCountAsBegun)
{
    // Word: a level numbered before the levels above it takes them as begun
    // at their start values, so the next paragraph of those levels counts on.
    const QString numbering =
        "<w:abstractNum w:abstractNumId=\"0\">" + lvl(0, "decimal", "%1", 4) + lvl(1, "decimal", "%1.%2", 3) +
        lvl(2, "decimal", "%1.%2.%3") + "</w:abstractNum>" + "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
    struct Case {
        const char* name;
        std::vector<int> levels;
        QStringList labels;
    };
    const Case cases[] = {
        {"second level first", {1, 0, 1}, {"4.3", "5", "5.3"}},
        {"third level first", {2, 1, 0}, {"4.3.1", "4.4", "5"}},
        {"third level after a restart of the second", {0, 2, 1}, {"4", "4.3.1", "4.4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString body;
        for (int level : c.levels)
            body += numbered("x", 1, level);
        auto doc = with_numbering(body, numbering);
        const ListNumbering labels = ListNumbering::build(*doc);
        QStringList got;
        for (const docx::Paragraph& para : doc->paragraphs())
            got << labels.label(para).value_or(ListLabel{}).text;
        EXPECT_EQ(got, c.labels);
    }
}

TEST(DocumentMap, CustomHeadingStylesTakeTheOutlineLevelOfTheirStyleChain)
{
    // "1级标题" carries an outline level and its numbering itself; "2级标题"
    // inherits its outline level from the style it is based on and is
    // numbered in the paragraph; "题名" has an outline level but numbers
    // nothing (a title style), "正文段" has neither.
    const QString styles =
        "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"T1\"><w:name w:val=\"1级标题\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr><w:outlineLvl w:val=\"0\"/>"
        "</w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"L2\"><w:name w:val=\"二级\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"T2\"><w:name w:val=\"2级标题\"/>"
        "<w:basedOn w:val=\"L2\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"TT\"><w:name w:val=\"题名\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"B\"><w:name w:val=\"正文段\"/>"
        "<w:basedOn w:val=\"Normal\"/></w:style>";
    const QString num = "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr>";
    auto doc = fixtures::make_document(p("摘要", "Heading1") + p("本文研究了一种方法。") + PAGE_BREAK +
                                           p("绪论", "T1") + p("研究背景", "T2", num) + p("一段普通的正文文字", "B") +
                                           p("研究意义", "T2", num + "<w:outlineLvl w:val=\"2\"/>") +
                                           p("一个题名", "TT") + p("无编号的二级", "T2"),
                                       styles);
    const DocumentMap map = DocumentMap::build(*doc);
    struct Expect {
        int index;
        std::optional<HeadingLevel> level;
    };
    for (const Expect& e : {Expect{3, HeadingLevel::H1}, Expect{4, HeadingLevel::H2}, Expect{5, std::nullopt},
                            Expect{6, HeadingLevel::H3}, Expect{7, std::nullopt}, Expect{8, std::nullopt}}) {
        SCOPED_TRACE(text_of(*doc, e.index).toStdString());
        EXPECT_EQ(map.paragraph(e.index).level, e.level);
        EXPECT_EQ(map.role(e.index) == ParagraphRole::Heading, e.level.has_value());
    }
}

TEST(ListNumbering, BodyTextKeepsWhatTheReaderSaw)
{
    const QString numbering =
        "<w:abstractNum w:abstractNumId=\"0\">" + lvl(0, "decimal", "%1.") + "</w:abstractNum>" +
        "<w:abstractNum w:abstractNumId=\"1\">" + lvl(0, "lowerLetter", "%1)") + "</w:abstractNum>" +
        "<w:abstractNum w:abstractNumId=\"2\">" + lvl(0, "decimal", "[%1]") + "</w:abstractNum>" +
        "<w:abstractNum w:abstractNumId=\"3\">" + lvl(0, "decimal", "%1、") + "</w:abstractNum>" +
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>" +
        "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>" +
        "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"2\"/></w:num>" +
        "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"3\"/></w:num>";
    const QString cell = "<w:tbl><w:tr><w:tc>" + numbered("in a table", 4) + "</w:tc></w:tr></w:tbl>";
    auto doc = with_numbering(p("第一章 绪论") + numbered("first", 1) + numbered("second", 1) + numbered("letter", 2) +
                                  p("参考文献") + numbered("Zhang. A study", 3) + p("第二章 方法") + cell +
                                  numbered("beside a table item", 4),
                              numbering);
    BodyRangeConfig range;
    BodyStyleConfig style;  // list mode "转为正文"
    apply_body_style(*doc, range, style);
    auto again = fixtures::reopen(*doc);
    const auto& ps = again->paragraphs();
    auto has_numbering = [&](int i) { return !ps[static_cast<std::size_t>(i)].properties().child("w:numPr").empty(); };
    // A decimal list becomes text with its labels.
    EXPECT_EQ(ps[1].text(), QStringLiteral("1. first"));
    EXPECT_EQ(ps[2].text(), QStringLiteral("2. second"));
    EXPECT_FALSE(has_numbering(1));
    // A label with letters stays a list, as does a reference list.
    EXPECT_EQ(ps[3].text(), QStringLiteral("letter"));
    EXPECT_TRUE(has_numbering(3));
    EXPECT_TRUE(has_numbering(5)) << "references keep their numbers";
    // A list one of whose items is not restyled (here: in a table) stays a
    // list, or the item left behind would be renumbered.
    EXPECT_TRUE(has_numbering(7));
    EXPECT_EQ(ps[7].text(), QStringLiteral("beside a table item"));
}

TEST(DocumentMap, RenumberingFollowsInTextReferencesAndTheChapter)
{
    // A table in chapter 2 is 表2-…, whatever its old label said; the text
    // that names a renumbered caption names the new number; a number that
    // only begins like an old one ("图3.12") and one that names two captions
    // stay as written.
    auto doc = fixtures::make_document(p("第一章 绪论") + p("图3.1 甲") + p("如图3.1所示，见图3.12与表5-2。") +
                                       p("第二章 方法") + p("表5-2 参数") + p("图3.1 乙") + p("由表5-2可知。") +
                                       p("参见表\u30005-2及表 （5-2）。"));
    CaptionFormatter::format_document(*doc, CaptionConfig());
    EXPECT_EQ(text_of(*doc, 1), QStringLiteral("图1.1  甲"));
    EXPECT_EQ(text_of(*doc, 4), QStringLiteral("表2.1  参数"));
    EXPECT_EQ(text_of(*doc, 5), QStringLiteral("图2.1  乙"));
    EXPECT_EQ(text_of(*doc, 2), QStringLiteral("如图3.1所示，见图3.12与表2.1。"));
    EXPECT_EQ(text_of(*doc, 6), QStringLiteral("由表2.1可知。"));
    // Blanks (an ideographic space too) and a bracket may stand between the
    // kind and the number.
    EXPECT_EQ(text_of(*doc, 7), QStringLiteral("参见表\u30002.1及表 （2.1）。"));
}

namespace {

QString sized(int half_points) { return QStringLiteral("<w:sz w:val=\"%1\"/>").arg(half_points); }

// The body's paragraphs after the whole batch with every module on.
std::unique_ptr<docx::Document> formatted_with_every_module(const QString& body)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.docx"));
    fixtures::make_document(body)->save(path);
    BatchOptions options = all_modules_options();
    options.output_dir = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(*options.output_dir);
    const ProcessResult r = format_file(path, options);
    EXPECT_TRUE(r.success) << r.error.toStdString();
    return docx::Document::open(r.output_path);
}

bool shows_a_page_number(docx::Document& doc)
{
    for (const docx::Element& root : doc.header_footer_roots())
        for (const docx::Element& instr : root.descendants("w:instrText"))
            if (instr.text().contains(QLatin1String("PAGE")))
                return true;
    return false;
}

}  // namespace

// Documents without abstract, contents or chapter are no thesis the map can
// lay out: what their author laid out by hand stays.
TEST(DocumentMap, DocumentsWithoutThesisStructureKeepTheirLayout)
{
    // Two cover pages and nothing else, with no break between them: not one
    // line is body text or a heading, and no page gets a number.
    {
        SCOPED_TRACE("cover pages only");
        QString cover;
        for (const char* title : {"人工智能的主要问题研究", "蛋白质的催化作用研究"})
            cover += p("硕士学位论文", {}, {}, sized(136)) + p("THESIS FOR MASTER'S DEGREE", {}, {}, sized(50)) +
                     p(QStringLiteral("论 文 题 目    ") + QString::fromUtf8(title), {}, {}, sized(30)) +
                     p("作    者    张某某", {}, {}, sized(30)) + p("") +
                     p("学 位 类 别    工程硕士", {}, {}, "<w:b/>" + sized(30)) + p("二〇一八 年 十二 月", {}, {}, sized(30));
        auto doc = fixtures::make_document(cover);
        const DocumentMap map = DocumentMap::build(*doc);
        EXPECT_TRUE(map.hand_laid_only());
        EXPECT_EQ(map.body_start(), map.paragraph_count());
        for (int i = 0; i < map.paragraph_count(); ++i)
            EXPECT_FALSE(map.paragraph(i).level) << i;
        auto out = formatted_with_every_module(cover);
        EXPECT_FALSE(shows_a_page_number(*out));
        // No line is restyled as body text or a heading: the second cover's
        // lines keep their type (the cover step's own lines aside: the first
        // cover's title and subtitle, its last lines' unit and date).
        const auto& paragraphs = out->paragraphs();
        for (int i = 2; i + 2 < static_cast<int>(paragraphs.size()); ++i)
            EXPECT_EQ(HeadingFormatter::_max_font_size(paragraphs[i]), HeadingFormatter::_max_font_size(doc->paragraphs()[i]))
                << i;
    }
    // A guide whose title page runs into the text (no break anywhere): its
    // title stays the largest line and is no body text; the cover step styles
    // the title block only, not the sentence after it; headings are restyled.
    struct Case {
        const char* name;
        QString body;
        int title_block_end;
        int first_chapter;
    };
    const Case cases[] = {
        {"title, blank line, text",
         p("研究生学位论文撰写规范", {}, {}, sized(48)) + p("") + p("为提高学位论文的质量，特制定本规范。") +
             p("一、基本要求") + p("硕士学位论文一般应用中文撰写。"),
         1, -1},
        {"title and edition over the first chapter",
         p("硕士学位论文排版打印格式", {}, {}, "<w:b/>" + sized(32)) + p("(2018年9月版)") + p("1. 引言") +
             p("依据国家标准制定本格式。") + p("2. 主要部分") + p("论文由前头、主体和结尾部分组成。"),
         2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = fixtures::make_document(c.body);
        const DocumentMap map = DocumentMap::build(*doc);
        EXPECT_EQ(map.title_block_end(), c.title_block_end);
        EXPECT_EQ(map.first_chapter(), c.first_chapter);
        EXPECT_FALSE(map.has_cover());
        for (int i = 0; i < c.title_block_end; ++i)
            EXPECT_EQ(map.role(i), ParagraphRole::FrontPage) << i;
        const int sentence_at = c.first_chapter < 0 ? 2 : 3;
        EXPECT_EQ(map.role(sentence_at), ParagraphRole::Body);

        auto out = formatted_with_every_module(c.body);
        const auto& paragraphs = out->paragraphs();
        const double title = HeadingFormatter::_max_font_size(paragraphs[0]).value_or(0);
        for (int i = 1; i < static_cast<int>(paragraphs.size()); ++i)
            EXPECT_LT(HeadingFormatter::_max_font_size(paragraphs[i]).value_or(0), title) << i;
        // The sentence after the title block is body text, not a cover subtitle.
        const docx::Paragraph& sentence = paragraphs[static_cast<std::size_t>(sentence_at)];
        EXPECT_NE(sentence.properties().child("w:jc").attr("w:val"), QStringLiteral("center"));
        const int heading = c.first_chapter < 0 ? 3 : 2;
        EXPECT_TRUE(HeadingFormatter::_max_font_size(paragraphs[static_cast<std::size_t>(heading)]))
            << "the heading is restyled";
    }
}

// The cover step asks where the cover and the title block end without the
// whole map; the answer must be the whole map's, also where a landmark lies
// far into the document or a question looks at every paragraph.
TEST(DocumentMap, FrontBoundsAreTheWholeMapsBounds)
{
    const auto filler = [](int count, const char* text) {
        QString out;
        for (int i = 0; i < count; ++i)
            out += p(QString::fromUtf8(text));
        return out;
    };
    QString hand_laid;
    for (int i = 0; i < 2; ++i)
        hand_laid += p("硕士学位论文", {}, {}, sized(136)) + p("论 文 题 目    一种方法", {}, {}, sized(30)) +
                     p("作    者    张某某", {}, {}, sized(30)) + p("学    号    123", {}, {}, sized(30));
    const struct {
        const char* name;
        QString body;
    } cases[] = {
        {"thesis", thesis()},
        {"title block over numbered headings", p("硕士学位论文排版打印格式", {}, {}, "<w:b/>" + sized(32)) +
                                                   p("(2018年9月版)") + p("1. 引言") + p("依据国家标准制定本格式。")},
        {"numbered heading far down", p("研究生学位论文撰写规范", {}, {}, sized(48)) + p("") +
                                          filler(1500, "短行") + p("一、基本要求") + p("硕士学位论文一般应用中文撰写。")},
        {"cover, then the first chapter far down", p("XX大学硕士学位论文") + p("论文题目：一种方法") + PAGE_BREAK +
                                                       filler(900, "短行") + p("第一章 绪论") + p("本文研究了一种方法。")},
        {"first page ending far down", filler(700, "短行") + PAGE_BREAK + p("第一章 绪论") + p("正文。")},
        {"hand-laid lines only", hand_laid},
        {"empty", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = fixtures::make_document(c.body);
        const DocumentMap map = DocumentMap::build(*doc);
        const DocumentMap::FrontBounds bounds = DocumentMap::front_bounds(*doc);
        EXPECT_EQ(bounds.cover_end, map.cover_end());
        EXPECT_EQ(bounds.title_block_end, map.title_block_end());
    }
    // The same for every document of the corpus (skipped without it).
    QTemporaryDir dir;
    for (const QString& folder : {QStringLiteral("zh"), QStringLiteral("zh-real"), QStringLiteral("word")})
        for (const QString& source : fixtures::corpus_files(folder)) {
            SCOPED_TRACE(source.toStdString());
            const QString copy = dir.filePath(QStringLiteral("doc.docx"));
            QFile::remove(copy);
            ASSERT_TRUE(QFile::copy(source, copy));
            std::unique_ptr<docx::Document> doc;
            try {
                doc = docx::Document::open(copy);
            } catch (const docx::DocxError&) {
                continue;  // the corpus holds damaged files on purpose
            }
            const DocumentMap map = DocumentMap::build(*doc);
            const DocumentMap::FrontBounds bounds = DocumentMap::front_bounds(*doc);
            EXPECT_EQ(bounds.cover_end, map.cover_end());
            EXPECT_EQ(bounds.title_block_end, map.title_block_end());
        }
}
