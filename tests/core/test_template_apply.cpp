// Sampling a template document into its data map, and formatting a copy of
// a document after a map: small documents built in code.
#include "common/doc_builder.h"
#include "core/format/header_footer_formatter.h"
#include "core/template/template_apply.h"
#include "core/template/template_check.h"
#include "core/template/template_data.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

using namespace quorvane;
using docx::Element;
using docx::HeaderFooterKind;
using docx::HeaderFooterType;
using docx::Paragraph;
using fixtures::p;

namespace {

// Qt strings become UTF-8 std::string here, so gtest can print the Chinese values readably and the
// expected tables can hold plain UTF-8 char literals to compare against.
std::string s(const QString& q) { return q.toStdString(); }

// A raw run holding a hard page break, pasted into hand-written paragraph XML. It must sit inside
// a w:p. The tests later count w:br elements to see whether pages were added or lost.
const QString PAGE_BREAK = QStringLiteral("<w:r><w:br w:type=\"page\"/></w:r>");

// The break comes after the text in the same paragraph, so the text stays on the old page and the
// next paragraph opens the new one. Both values go through one two-argument arg() call, which
// leaves a percent sign inside the text alone. The text enters the XML unescaped, so it must not
// contain markup characters.
QString with_break(const QString& text)
{
    return QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r>%2</w:p>").arg(text, PAGE_BREAK);
}

// Replaces the first paragraph of a section's header or footer: `text`
// before and `after` behind a field with `instruction` (none when empty).
void set_part_text(docx::Document& doc, int section, HeaderFooterType type, const QString& text,
                   const QString& instruction = {}, const QString& after = {}, const QString& jc = {})
{
    // The Default kind is the part used on ordinary pages; first-page and even-page parts are not
    // written by this helper. Text, field and trailing text all go into the part's first
    // paragraph, in that order, to form a line such as 第 PAGE 页.
    Element root = doc.header_footer(section, type, HeaderFooterKind::Default);
    Paragraph para(root.child("w:p"));
    if (!jc.isEmpty())
        para.ensure_properties().ensure_child("w:jc").set_attr("w:val", jc);
    // Only this leading run gets direct formatting: 楷体 for East Asian text and 18 half-points,
    // which is 9 pt. The expected header.font of "楷体 9pt" rests on it. With an empty text no
    // formatted run is made, so a part holding just a field carries no font from here.
    if (!text.isEmpty()) {
        docx::Run r = para.add_run(text);
        r.ensure_properties().ensure_child("w:rFonts").set_attr("w:eastAsia", QStringLiteral("楷体"));
        r.ensure_properties().ensure_child("w:sz").set_attr("w:val", 18);
    }
    // An empty instruction means no field at all, so a caller can write the bare word PAGE as
    // ordinary text and test that it is not taken for a page number.
    if (!instruction.isEmpty())
        header_footer::_add_field(para, instruction, QStringLiteral("1"));
    if (!after.isEmpty())
        para.add_run(after);
}

// Builds the template that the first sampling test reads: a cover closed by a page break, a
// contents list, one chapter heading, a body paragraph and a figure caption. Sizes are in
// half-points (44 is 22 pt) and spacing in twentieths of a point (480 is 24 pt). Changing a number
// here means changing its line in that test's table. The document passes through reopen, so the
// reader works on a reloaded one.
std::unique_ptr<docx::Document> sample_template()
{
    const QString body
        = p(QStringLiteral("基于某方法的研究"), {}, QStringLiteral("<w:jc w:val=\"center\"/>"),
            QStringLiteral("<w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:color w:val=\"c00000\"/><w:sz w:val=\"44\"/>"))
          + p(QStringLiteral("硕士学位论文"), {}, {}, QStringLiteral("<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"32\"/>"))
          + p(QString()) + p(QStringLiteral("计算机学院"), {}, {}, QStringLiteral("<w:sz w:val=\"28\"/>"))
          + with_break(QStringLiteral("二〇二四年五月"))
          + p(QStringLiteral("目　录"))
          + p(QStringLiteral("第一章 绪论\t1"), QStringLiteral("TOC1"),
              QStringLiteral("<w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"8300\"/></w:tabs>"),
              QStringLiteral("<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/>"))
          + p(QStringLiteral("1.1 研究背景\t1"), QStringLiteral("TOC2"))
          + p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1"),
              QStringLiteral("<w:spacing w:before=\"480\" w:after=\"240\" w:line=\"360\"/><w:jc w:val=\"center\"/>"),
              QStringLiteral("<w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"32\"/>"))
          + p(QStringLiteral("这是正文的第一段，说明研究的背景与意义，文字足够长，像一段正文。"), {},
              QStringLiteral("<w:spacing w:line=\"400\" w:lineRule=\"exact\"/><w:ind w:left=\"420\" w:hanging=\"420\"/>"),
              QStringLiteral("<w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/>"))
          + p(QStringLiteral("图1-1 系统结构"), QStringLiteral("Caption"),
              QStringLiteral("<w:spacing w:after=\"120\"/><w:jc w:val=\"center\"/>"),
              QStringLiteral("<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/>"));
    auto doc = fixtures::make_document(body);
    set_part_text(*doc, 0, HeaderFooterType::Header, QStringLiteral("某大学学位论文 第"), QStringLiteral(" PAGE "),
                  QStringLiteral("页"), QStringLiteral("center"));
    // The footer holds nothing but a page field with a ROMAN switch. It is the source of the
    // expected footer content 页码 and of the format 罗马数字; there is no literal text to sample.
    set_part_text(*doc, 0, HeaderFooterType::Footer, {}, QStringLiteral(" PAGE \\* ROMAN "), {},
                  QStringLiteral("center"));
    return fixtures::reopen(*doc);
}

}  // namespace

TEST(TemplateSampling, HandBuiltTemplateGivesTheExpectedMap)
{
    auto doc = sample_template();
    const TemplateData data = TemplateReader::_extract_template_data(*doc);
    // Expected values follow from the units in the XML. Font sizes are halved (21 gives 10.5 pt),
    // and before, after, exact line and indent values are divided by 20 (400 gives 20 pt, a
    // hanging 420 gives -21 pt). A line value under the auto rule is divided by 240, so 360 gives
    // 1.5 lines. A cover without a logo still yields its key, with the value 未识别.
    const std::pair<const char*, const char*> expected[] = {
        {"cover.title_font", "黑体 Bold 22pt"},
        {"cover.title_color", "#C00000"},
        {"cover.subtitle_font", "宋体 16pt"},
        {"cover.logo_position", "未识别"},
        {"toc.font", "宋体"},
        {"toc.size", "12pt"},
        {"toc.page_style", "点状引导线"},
        {"heading.1.font", "黑体 Bold"},
        {"heading.1.size", "16pt"},
        {"heading.1.alignment", "居中"},
        {"heading.1.before", "24pt"},
        {"heading.1.after", "12pt"},
        {"heading.1.line_spacing", "1.5 倍行距"},  // no w:lineRule: auto
        {"body.font", "宋体 / Times New Roman"},
        {"body.size", "12pt"},
        {"body.line_spacing", "20pt"},
        {"body.indent", "-21pt"},  // hanging stays hanging
        {"caption.figure", "宋体 10.5pt"},
        {"caption.alignment", "居中"},
        {"caption.spacing", "6pt"},
        {"header.content", "某大学学位论文 第{页码}页"},
        {"header.font", "楷体 9pt"},
        {"header.alignment", "居中"},
        {"header.distance", "1.5 cm"},
        {"footer.content", "页码"},
        {"footer.page_style", "页码"},
        {"footer.page_format", "罗马数字"},
    };
    for (const auto& [key, value] : expected) {
        // Presence is tested apart from the value, so a failure shows whether the key was never
        // sampled or was sampled wrongly.
        EXPECT_TRUE(data.contains(QString::fromUtf8(key))) << key;
        EXPECT_EQ(s(data.value(QString::fromUtf8(key))), value) << key;
    }
    // The contents entries are neither headings nor body: the level-2
    // sample does not exist, the body is the real body paragraph.
    EXPECT_FALSE(data.contains(QStringLiteral("heading.2.font")));
    // Only the cover's title lines are read; its other lines keep the author's layout.
    EXPECT_FALSE(data.contains(QStringLiteral("cover.company_font")));
    EXPECT_TRUE(TemplateReader::_has_effective_template_config(data));
}

TEST(TemplateSampling, FactsComeFromElements)
{
    // No page field in the footer, only the word PAGE; the cover ends with
    // a page-starting section break far from the start; the first section
    // has an empty header, the second one with text.
    auto doc = fixtures::make_document(
        p(QStringLiteral("封面标题")) + p(QStringLiteral("副标题"))
        + QStringLiteral("<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                         "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"567\" "
                         "w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:pPr></w:p>")
        + p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1")) + p(QStringLiteral("正文 PAGE 说明。"))
        + with_break(QStringLiteral("正文中间的分页")));
    // No instruction is passed, so this is literal text that merely looks like a field name. The
    // footer keys must then be absent below, which shows that page numbers are recognised by field
    // elements and not by searching for a word.
    set_part_text(*doc, 0, HeaderFooterType::Footer, QStringLiteral("PAGE"));
    // The second section is given a header part of its own before text is written, so its wording
    // does not land in the part belonging to the first section.
    doc->create_header_footer(1, HeaderFooterType::Header, HeaderFooterKind::Default);
    set_part_text(*doc, 1, HeaderFooterType::Header, QStringLiteral("第二节页眉"));
    doc = fixtures::reopen(*doc);

    // Paragraph 2 carries the section break and is not counted as a cover line. The page break
    // inside the later body text must not stretch the cover either: the first thing that ends a
    // page closes it.
    EXPECT_EQ(TemplateReader::_cover_paragraphs(*doc), (std::vector<int>{0, 1}));
    const TemplateData data = TemplateReader::_extract_template_data(*doc);
    EXPECT_FALSE(data.contains(QStringLiteral("footer.page_format")));
    EXPECT_FALSE(data.contains(QStringLiteral("footer.content")));
    EXPECT_EQ(data.value(QStringLiteral("header.content")), QStringLiteral("第二节页眉"));
    // The first section sets w:header to 567 twips, about 1 cm. An expected 1.5 cm therefore shows
    // that the distance is not read from that section, whose header is empty, just as the header
    // text comes from the second one.
    EXPECT_EQ(data.value(QStringLiteral("header.distance")), QStringLiteral("1.5 cm"));

    // Without anything that ends a first page there is no cover.
    auto no_cover = fixtures::make_document(p(QStringLiteral("标题")) + p(QStringLiteral("正文")));
    EXPECT_TRUE(TemplateReader::_cover_paragraphs(*no_cover).empty());
    // The title match ignores spaces inside and around the word, including the full-width one, and
    // accepts the English word too. It must still match the whole text: 目录结构 begins with the same
    // two characters and is refused.
    EXPECT_TRUE(TemplateReader::_is_contents_title(QStringLiteral("目　 录")));
    EXPECT_TRUE(TemplateReader::_is_contents_title(QStringLiteral(" CONTENTS ")));
    EXPECT_FALSE(TemplateReader::_is_contents_title(QStringLiteral("目录结构")));
}

namespace {

// The document that most applying tests modify. Tests address its paragraphs by index: 0 title, 1
// subtitle with the page break, 2 contents title, 3 and 4 contents entries, 5 heading, 6 body, 7
// caption. Inserting a paragraph shifts those numbers. The heading and body carry theme fonts,
// line-based spacing and a character-based indent on purpose, since Word prefers these over the
// plain attributes beside them.
std::unique_ptr<docx::Document> apply_target()
{
    const QString body
        = p(QStringLiteral("旧的论文题目")) + with_break(QStringLiteral("旧的副标题"))
          + p(QStringLiteral("目录")) + p(QStringLiteral("第一章 引言\t1"), QStringLiteral("TOC1"))
          + p(QStringLiteral("1.1 背景\t2"), QStringLiteral("TOC2"))
          + p(QStringLiteral("第一章 引言"), QStringLiteral("Heading1"), QStringLiteral("<w:spacing w:beforeLines=\"100\" w:before=\"312\"/>"),
              QStringLiteral("<w:rFonts w:asciiTheme=\"majorHAnsi\" w:eastAsiaTheme=\"majorEastAsia\" w:eastAsia=\"宋体\"/>"))
          + p(QStringLiteral("这是正文，写得足够长，是一段真正的正文内容，用来检验套用模板。"), {},
              QStringLiteral("<w:spacing w:afterLines=\"50\" w:after=\"156\"/><w:ind w:firstLineChars=\"200\" w:firstLine=\"420\"/>"),
              QStringLiteral("<w:rFonts w:ascii=\"Arial\" w:eastAsia=\"仿宋\"/><w:color w:val=\"FF0000\"/>"))
          + p(QStringLiteral("图1-1 结构图"), QStringLiteral("Caption"))
          + QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
                           "w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>"
                           "<w:titlePg/></w:sectPr>");
    auto doc = fixtures::make_document(body);
    Element root = doc->header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Default);
    Paragraph hp(root.child("w:p"));
    // A rule line under the header and a Latin font on its run are formatting that a template map
    // with just a header font does not mention. They are there so a test can prove that applying
    // the map leaves them alone.
    Element bottom = hp.ensure_properties().ensure_child("w:pBdr").ensure_child("w:bottom");
    bottom.set_attr("w:val", QStringLiteral("single"));
    bottom.set_attr("w:sz", 6);
    docx::Run r = hp.add_run(QStringLiteral("旧页眉 Old"));
    r.ensure_properties().ensure_child("w:rFonts").set_attr("w:ascii", QStringLiteral("Arial"));
    return fixtures::reopen(*doc);
}

// Lets a test write its map as plain UTF-8 pairs. Keys that are left out stay absent, which
// matters because several tests check that an absent key leaves the document's own formatting in
// place.
TemplateData map_of(std::initializer_list<std::pair<const char*, const char*>> items)
{
    TemplateData d;
    for (const auto& [k, v] : items)
        d.set(QString::fromUtf8(k), QString::fromUtf8(v));
    return d;
}

// Neither helper checks its range: the index must name an existing paragraph, and rpr_of also
// needs that paragraph to have at least one run. A run without direct formatting gives an empty
// element, which the tests use to show that a paragraph was not touched.
Paragraph at(docx::Document& doc, int i) { return doc.paragraphs()[static_cast<size_t>(i)]; }
Element rpr_of(docx::Document& doc, int i) { return at(doc, i).runs().front().properties(); }

}  // namespace

TEST(TemplateApplying, WritesWhatWordShowsAndOnlyWhatTheMapGives)
{
    auto doc = apply_target();
    // The map mixes notations to exercise the value parser: named sizes (三号 is 16 pt, 小四 is 12
    // pt), lines, characters, 磅 and points. Two colours are unusable on purpose, one with a G
    // among its hex digits and one given as a name; both must be skipped without stopping the
    // other keys from being applied.
    const TemplateData data = map_of({
        {"heading.1.font", "黑体 / Times New Roman Bold"},
        {"heading.1.size", "三号"},
        {"heading.1.before", "0.5行"},
        {"heading.1.color", "#12345G"},
        {"body.font", "宋体"},
        {"body.size", "小四"},
        {"body.indent", "-2字符"},
        {"body.line_spacing", "固定值20磅"},
        {"body.after", "6pt"},
        {"body.color", "黑色"},
        {"caption.figure", "黑体 10.5pt"},
        {"caption.spacing", "0.5行"},
        {"cover.title_font", "黑体 Bold 22pt"},
        {"header.font", "楷体 9pt"},
    });
    // Each count is the number of paragraphs restyled in that group. The cover has two lines, but
    // the map gives only a title font, so one is counted. The map has no toc key, so that count is
    // zero although two contents entries exist.
    const TemplateApplyCounts counts = TemplateApplier::_apply_detected_styles(*doc, data);
    EXPECT_EQ(counts.headings, 1);
    EXPECT_EQ(counts.body, 1);
    EXPECT_EQ(counts.captions, 1);
    EXPECT_EQ(counts.cover, 1);
    EXPECT_EQ(counts.toc, 0);
    // Assertions run on a reloaded document, so they cover what reaches the saved XML and not
    // merely the state in memory.
    doc = fixtures::reopen(*doc);

    // Heading: fonts apart, themes gone, size, bold; spacing in lines kept
    // as Word's own line-based spacing, as a user setting 段前0.5行 gets it.
    Element h = rpr_of(*doc, 5);
    Element fonts = h.child("w:rFonts");
    EXPECT_EQ(fonts.attr("w:eastAsia"), QStringLiteral("黑体"));
    EXPECT_EQ(fonts.attr("w:ascii"), QStringLiteral("Times New Roman"));
    // A theme attribute overrides the font name beside it in Word. If either stayed, the new names
    // would be present in the XML yet the heading would still show the theme's font.
    EXPECT_FALSE(fonts.has_attr("w:asciiTheme"));
    EXPECT_FALSE(fonts.has_attr("w:eastAsiaTheme"));
    EXPECT_EQ(h.child("w:sz").attr("w:val"), QStringLiteral("32"));
    // The map has no separate bold key for this heading. The weight comes from the word Bold at
    // the end of the font value, which must be split off and not end up in the font name.
    EXPECT_FALSE(h.child("w:b").empty());
    EXPECT_TRUE(h.child("w:color").empty());  // the bad colour is ignored
    Element spacing = at(*doc, 5).properties().child("w:spacing");
    // The target had 100 here, one whole line, and half a line is written as 50 hundredths.
    // Writing only w:before would have no visible effect while the old line-based value remained.
    EXPECT_EQ(spacing.attr("w:beforeLines"), QStringLiteral("50"));

    // Body: East-Asian name only in w:eastAsia, hanging indent of two
    // characters of 小四, exact 20 pt lines, colour name ignored.
    Element b = rpr_of(*doc, 6);
    EXPECT_EQ(b.child("w:rFonts").attr("w:eastAsia"), QStringLiteral("宋体"));
    EXPECT_EQ(b.child("w:rFonts").attr("w:ascii"), QStringLiteral("Arial"));
    EXPECT_EQ(b.child("w:color").attr("w:val"), QStringLiteral("FF0000"));
    Element ind = at(*doc, 6).properties().child("w:ind");
    // Two characters at 12 pt are 24 pt, or 480 twentieths. The width depends on the size from the
    // same map: body.size has to be known when the indent is worked out. The minus sign in the map
    // turns into a hanging indent, not a negative number.
    EXPECT_EQ(ind.attr("w:hanging"), QStringLiteral("480"));
    // The old first-line indent has to go in both its forms. First-line and hanging indents
    // exclude each other, and a leftover character-based value would compete with the new one.
    EXPECT_FALSE(ind.has_attr("w:firstLine"));
    EXPECT_FALSE(ind.has_attr("w:firstLineChars"));
    Element bs = at(*doc, 6).properties().child("w:spacing");
    EXPECT_EQ(bs.attr("w:line"), QStringLiteral("400"));
    EXPECT_EQ(bs.attr("w:lineRule"), QStringLiteral("exact"));
    EXPECT_EQ(bs.attr("w:after"), QStringLiteral("120"));
    // The target had an afterLines of 50. It must be removed when a point value is applied, since
    // Word would follow it and ignore the 120 just written.
    EXPECT_FALSE(bs.has_attr("w:afterLines"));

    // Caption: the shared spacing after, in lines.
    EXPECT_EQ(rpr_of(*doc, 7).child("w:rFonts").attr("w:eastAsia"), QStringLiteral("黑体"));
    EXPECT_EQ(at(*doc, 7).properties().child("w:spacing").attr("w:afterLines"), QStringLiteral("50"));

    // Cover title restyled, its alignment untouched; the contents entries untouched.
    EXPECT_EQ(rpr_of(*doc, 0).child("w:sz").attr("w:val"), QStringLiteral("44"));
    // Contents entries look like headings by their text, for example 第一章 引言. With no toc keys in
    // the map they must gain no run formatting, indent or spacing from the heading and body rules.
    for (int i : {3, 4}) {
        EXPECT_TRUE(rpr_of(*doc, i).empty()) << i;
        EXPECT_TRUE(at(*doc, i).properties().child("w:ind").empty()) << i;
        EXPECT_TRUE(at(*doc, i).properties().child("w:spacing").empty()) << i;
    }

    // Header: text kept and restyled, rule line and first-page setting kept.
    EXPECT_FALSE(doc->sections()[0].sect_pr.child("w:titlePg").empty());
    // The map sets a header font but no header.distance, so the page margin keeps its own number.
    EXPECT_EQ(doc->sections()[0].sect_pr.child("w:pgMar").attr("w:header"), QStringLiteral("851"));
    Paragraph hp(doc->header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Default).child("w:p"));
    EXPECT_EQ(hp.text(), QStringLiteral("旧页眉 Old"));
    EXPECT_EQ(hp.properties().child("w:pBdr").child("w:bottom").attr("w:val"), QStringLiteral("single"));
    Element hf = hp.runs().front().properties().child("w:rFonts");
    EXPECT_EQ(hf.attr("w:eastAsia"), QStringLiteral("楷体"));
    // 楷体 is an East Asian font and replaces only that slot. The Latin part of the header text goes
    // on in Arial.
    EXPECT_EQ(hf.attr("w:ascii"), QStringLiteral("Arial"));
    EXPECT_EQ(hp.runs().front().properties().child("w:sz").attr("w:val"), QStringLiteral("18"));
}

TEST(TemplateApplying, AlignmentLineSpacingAndWeightsFollowTheMapAndTheCoverTitleIsItsLargestLine)
{
    // The cover opens with a small student-number line; its title is the
    // line in the largest type. The chapter heading is bold by hand.
    auto doc = fixtures::reopen(*fixtures::make_document(
        p(QStringLiteral("学号：20240001"), {}, {}, QStringLiteral("<w:sz w:val=\"21\"/>"))
        + p(QStringLiteral("基于深度学习的图像识别研究"), {}, QStringLiteral("<w:jc w:val=\"center\"/>"),
            QStringLiteral("<w:sz w:val=\"36\"/>"))
        + with_break(QStringLiteral("二〇二四年五月"))
        + p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1"), {}, QStringLiteral("<w:b/><w:i/>"))
        + p(QStringLiteral("这是正文，写得足够长，是一段真正的正文内容，用来检验套用模板的行距与对齐。"))));
    // The map asks for 否 on bold and italic. The heading in the target has both set directly, so
    // leaving the elements alone would not be enough to pass.
    const TemplateData data = map_of({
        {"cover.title_font", "黑体 22pt"},
        {"heading.1.font", "黑体"},
        {"heading.1.bold", "否"},
        {"heading.1.italic", "否"},
        {"heading.1.alignment", "居中"},
        {"body.alignment", "两端对齐"},
        {"body.line_spacing", "1.5倍行距"},
        {"body.indent", "2字符"},
        {"body.size", "小四"},
    });
    TemplateApplier::_apply_detected_styles(*doc, data);
    doc = fixtures::reopen(*doc);

    // The first cover line is 10.5 pt and the second 18 pt. Taking the first line as the title
    // would enlarge the student number to 44 half-points and leave the real title as it was.
    EXPECT_EQ(rpr_of(*doc, 0).child("w:sz").attr("w:val"), QStringLiteral("21"));  // 学号 untouched
    EXPECT_EQ(rpr_of(*doc, 1).child("w:sz").attr("w:val"), QStringLiteral("44"));
    EXPECT_EQ(at(*doc, 1).properties().child("w:jc").attr("w:val"), QStringLiteral("center"));

    Element h = rpr_of(*doc, 3);
    // Weight is switched off with an explicit 0 instead of by removing the element. Without the
    // element the run would fall back to its style, and a heading style can itself be bold or
    // italic.
    EXPECT_EQ(h.child("w:b").attr("w:val"), QStringLiteral("0"));
    EXPECT_EQ(h.child("w:i").attr("w:val"), QStringLiteral("0"));
    EXPECT_EQ(at(*doc, 3).properties().child("w:jc").attr("w:val"), QStringLiteral("center"));

    Paragraph body = at(*doc, 4);
    EXPECT_EQ(body.properties().child("w:jc").attr("w:val"), QStringLiteral("both"));
    // Multiples are stored in 240ths of a line: 1.5 times 240 is 360. The number needs the auto
    // rule beside it, because under exact the same 360 would mean a fixed 18 pt.
    EXPECT_EQ(body.properties().child("w:spacing").attr("w:line"), QStringLiteral("360"));
    EXPECT_EQ(body.properties().child("w:spacing").attr("w:lineRule"), QStringLiteral("auto"));
    // Two characters of 小四 (12 pt), kept in characters as Word writes them.
    EXPECT_EQ(body.properties().child("w:ind").attr("w:firstLine"), QStringLiteral("480"));
    // This attribute counts hundredths of a character, so two characters are 200. Unlike the
    // hanging indent in the earlier test, both forms are expected here, and they agree at 12 pt.
    EXPECT_EQ(body.properties().child("w:ind").attr("w:firstLineChars"), QStringLiteral("200"));
}

TEST(TemplateApplying, AbsurdValuesAreIgnoredAndBadTargetsFailCleanly)
{
    auto doc = apply_target();
    const QByteArray before = doc->save_to_bytes();
    // These values parse as numbers or colours in shape but cannot be used: sizes and distances
    // far beyond what a page or an integer in the XML could hold, a zero font size, and letters
    // that are not hex digits. Each must be dropped on its own, leaving the property as the
    // document had it.
    const TemplateData data = map_of({
        {"heading.1.size", "99999999999pt"},
        {"heading.1.before", "99999999999pt"},
        {"heading.1.line_spacing", "99999999999倍"},
        {"heading.1.indent", "-99999999999厘米"},
        {"body.color", "#zzzzzz"},
        {"body.size", "0pt"},
        {"caption.figure", "99999999999pt"},
        {"header.distance", "99999999999cm"},
    });
    TemplateApplier::_apply_detected_styles(*doc, data);
    doc = fixtures::reopen(*doc);
    Element h = rpr_of(*doc, 5);
    // The target heading has no direct size, so ignoring the value means that none appears. A
    // clamped or overflowed number would show up here as a new w:sz.
    EXPECT_TRUE(h.child("w:sz").empty());
    Element spacing = at(*doc, 5).properties().child("w:spacing");
    // The old spacing survives unchanged, and no line attribute is created for the refused
    // multiple.
    EXPECT_EQ(spacing.attr("w:before"), QStringLiteral("312"));
    EXPECT_FALSE(spacing.has_attr("w:line"));
    EXPECT_EQ(doc->sections()[0].sect_pr.child("w:pgMar").attr("w:header"), QStringLiteral("851"));

    QTemporaryDir tmp;
    const QString bad = tmp.filePath(QStringLiteral("bad.docx"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A .docx is a zip archive, so this content makes opening the target fail. The result must
    // then carry the fixed failure prefix, and no output file may be left behind.
    f.write("not a zip");
    f.close();
    const QString out = tmp.filePath(QStringLiteral("out.docx"));
    const TemplateApplyResult r = TemplateApplier::_create_formatted_document(
        map_of({{"body.font", "宋体"}}), bad, out);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(TemplateApplier::FAILURE_MESSAGE)) << s(r.message);
    EXPECT_FALSE(QFile::exists(out));
    // Never over the target itself.
    const QString target = tmp.filePath(QStringLiteral("t.docx"));
    apply_target()->save(target);
    // The target is a valid document this time, so the refusal can only come from the output path
    // being the same as the input path.
    const TemplateApplyResult self = TemplateApplier::_create_formatted_document(map_of({{"body.font", "宋体"}}), target, target);
    EXPECT_FALSE(self.ok);
}

TEST(TemplateApplying, HeaderFooterConfigFollowsTheMap)
{
    // The map's format is the main matter's; the front matter keeps the document's own.
    QVariantMap c = TemplateApplier::_header_footer_config(map_of({{"footer.page_format", "阿拉伯数字"}}), 2,
                                                           QStringLiteral("罗马数字（小写）"));
    // The map has just a footer key, so the header part is switched off while the footer is on.
    // The absence of first_page_different matters too: any value there would override the
    // document's own first-page setting.
    EXPECT_FALSE(c.value(QStringLiteral("header")).toMap().value(QStringLiteral("enabled")).toBool());
    EXPECT_TRUE(c.value(QStringLiteral("footer")).toMap().value(QStringLiteral("enabled")).toBool());
    EXPECT_FALSE(c.contains(QStringLiteral("first_page_different")));
    const QVariantMap rules = c.value(QStringLiteral("section_page_rules")).toMap();
    EXPECT_TRUE(rules.value(QStringLiteral("enabled")).toBool());
    // The format handed in as the last argument ends up under preface, and the map's format under
    // body. The two kinds of numbering stay apart even though the map has only one.
    EXPECT_EQ(rules.value(QStringLiteral("preface")).toMap().value(QStringLiteral("page_num_format")).toString(),
              QStringLiteral("罗马数字（小写）"));
    EXPECT_EQ(rules.value(QStringLiteral("body")).toMap().value(QStringLiteral("page_num_format")).toString(),
              QStringLiteral("阿拉伯数字"));

    c = TemplateApplier::_header_footer_config(
        map_of({{"header.content", "{页码}"}, {"header.font", "宋体 10.5pt"}, {"header.distance", "1.5 cm"}}), 1);
    const QVariantMap header = c.value(QStringLiteral("header")).toMap();
    EXPECT_EQ(header.value(QStringLiteral("content")).toString(), QStringLiteral("{页码}"));
    EXPECT_DOUBLE_EQ(header.value(QStringLiteral("font_size")).toDouble(), 10.5);
    // The configuration holds this margin in millimetres, so 1.5 cm becomes 15, while the font
    // size stays in points. No border key is set, because the map says nothing about a rule line.
    EXPECT_DOUBLE_EQ(header.value(QStringLiteral("top_margin")).toDouble(), 15);
    EXPECT_FALSE(header.contains(QStringLiteral("border_style")));
    // A header with the chapter title keeps the document's own wording.
    c = TemplateApplier::_header_footer_config(map_of({{"header.content", "某大学硕士学位论文\t{章标题}"},
                                                       {"header.font", "楷体 9pt"}}), 1);
    EXPECT_FALSE(c.value(QStringLiteral("header")).toMap().contains(QStringLiteral("content")));
    // A map without header or footer keys gives an empty configuration, so there is nothing for
    // the header and footer formatter to do.
    EXPECT_TRUE(TemplateApplier::_header_footer_config(map_of({{"body.font", "宋体"}}), 1).isEmpty());

    // The front matter's own numbering is read from the section before the first chapter.
    auto doc = fixtures::make_document(
        p(QStringLiteral("摘要")) + p(QStringLiteral("本文研究了某个问题。"))
        + QStringLiteral("<w:p><w:pPr><w:sectPr><w:pgNumType w:fmt=\"lowerRoman\"/></w:sectPr></w:pPr></w:p>")
        + p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1")) + p(QStringLiteral("正文第一段，写得足够长，是真正的正文。"))
        + p(QStringLiteral("第二章 方法"), QStringLiteral("Heading1")));
    // The lowerRoman of the first section is returned under the Chinese name that
    // _header_footer_config takes as its last argument. The two functions have to agree on these
    // names.
    EXPECT_EQ(TemplateApplier::_front_matter_format(*doc), QStringLiteral("罗马数字（小写）"));
}

namespace {

// Runs one of the template's writing or reading passes with a progress
// callback that answers "stop" once it has seen `stop_at` steps done.
struct StoppedRun {
    const char* name;
    // Returns true when the pass ran to its end and false when it was stopped. Output goes into
    // the given folder, so the test can look there for leftovers; the target file lies in the same
    // folder.
    std::function<bool(const QString& target, const QString& folder, const TemplateProgress& progress)> run;
    // The total that the pass must report to its callback. The callback is asked once before the
    // work and once after each step, so a complete pass makes one call more than this number.
    int steps;
};

}  // namespace

TEST(TemplateApplying, AStopAtAnyStepWritesNothing)
{
    const TemplateData data = map_of({{"body.font", "黑体"}, {"heading.1.font", "黑体"}});
    // The closures hold the map by reference and run while this test is still on the stack. Each
    // also checks that being stopped is the only reason for its pass to fail, so an ordinary error
    // cannot be mistaken for an obeyed stop.
    const StoppedRun runs[] = {
        {"apply to a name", [&](const QString& target, const QString& folder, const TemplateProgress& progress) {
             const auto r = TemplateApplier::_create_formatted_document(data, target, folder + "/out.docx", progress);
             EXPECT_EQ(r.stopped, !r.ok);
             return r.ok;
         }, 3},
        {"apply to a free name", [&](const QString& target, const QString& folder, const TemplateProgress& progress) {
             // Here the output is given as a function from a number to a path, not as a fixed
             // name. A stop must not leave a file under any of the candidate names.
             const auto r = TemplateApplier::_create_formatted_document(
                 data, target, [folder](int n) { return folder + QStringLiteral("/new_%1.docx").arg(n); }, progress);
             EXPECT_EQ(r.stopped, !r.ok);
             return r.ok;
         }, 3},
        {"check", [&](const QString& target, const QString&, const TemplateProgress& progress) {
             const TemplateCheckReport r = TemplateChecker::check_file(target, data, progress);
             EXPECT_EQ(r.stopped, !r.error.isEmpty());
             // Findings gathered before the stop are not handed out, so a partial check cannot be
             // read as a complete one.
             EXPECT_TRUE(!r.stopped || r.findings.empty());
             return !r.stopped;
         }, 2},
        {"annotate", [&](const QString& target, const QString& folder, const TemplateProgress& progress) {
             // This first check runs without the progress callback and only supplies findings to
             // annotate. Its steps are therefore not among the three counted. The list must not be
             // empty, or the annotating pass would have nothing to write.
             const std::vector<TemplateFinding> findings = TemplateChecker::check_file(target, data).findings;
             EXPECT_FALSE(findings.empty());
             QString error;
             return TemplateChecker::annotate(target, findings, folder + "/annotated.docx", &error, progress);
         }, 3},
    };
    for (const StoppedRun& run : runs) {
        // Each pass is stopped at every possible point, in a new folder each time. With three
        // steps and stop_at 1, the callback sees 0 and lets the work go on, sees 1 and stops it.
        // With stop_at 3 it sees 0, 1, 2 and 3, and its refusal at 3 comes after the work is
        // finished.
        for (int stop_at = 0; stop_at <= run.steps; ++stop_at) {
            QTemporaryDir tmp;
            const QString target = tmp.filePath(QStringLiteral("t.docx"));
            apply_target()->save(target);
            std::vector<int> seen;
            const bool finished = run.run(target, tmp.path(), [&](int done, int total) {
                EXPECT_EQ(total, run.steps);
                seen.push_back(done);
                return done < stop_at;
            });
            // Hidden entries are listed as well, so a temporary file left by an interrupted save
            // would be noticed along with a visible output file.
            const QStringList left = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            if (stop_at < run.steps) {
                // Stopped before the last step: the folder holds the target only.
                EXPECT_FALSE(finished) << run.name << " stopped at " << stop_at;
                EXPECT_EQ(left, QStringList{QStringLiteral("t.docx")}) << run.name << " stopped at " << stop_at;
                // The last number seen must be the one that was refused. A pass that asked again
                // after the refusal, or skipped a step, would fail here.
                EXPECT_EQ(seen.back(), stop_at) << run.name;
            } else {
                // Asked only after the work is done: it stands.
                EXPECT_TRUE(finished) << run.name;
                EXPECT_EQ(seen.size(), size_t(run.steps + 1)) << run.name;
            }
        }
    }
}

// Found by fuzzing written rules: a font read from a UTF-16 rules file held
// a control character, and the formatted copy's document.xml did not open.
TEST(TemplateApplying, RulesWithAControlCharacterGiveADocumentThatOpens)
{
    const QString rules = QStringLiteral(QUORVANE_TEST_DATA_DIR "/fuzz/rules-control-character-in-font.txt");
    const TemplateReadResult read = TemplateReader::read_template(rules);
    ASSERT_TRUE(read.ok) << s(read.error);
    // Makes sure the case is still the intended one: if reading dropped the character, everything
    // below would pass without testing anything. U+0002 is not allowed in XML 1.0, not even as a
    // character reference, so writing it unchanged would make the document unreadable.
    ASSERT_TRUE(read.data.value(QStringLiteral("toc.font")).contains(QChar(0x02)));
    QTemporaryDir tmp;
    const QString target = tmp.filePath(QStringLiteral("t.docx"));
    apply_target()->save(target);
    const QString out = tmp.filePath(QStringLiteral("out.docx"));
    const TemplateApplyResult r = TemplateApplier::_create_formatted_document(read.data, target, out);
    ASSERT_TRUE(r.ok) << s(r.message);
    // The check has to open and parse the output, so an empty error shows that the XML is well
    // formed. Its findings are not looked at, since the point is opening the file and not matching
    // the font.
    const TemplateCheckReport again = TemplateChecker::check_file(out, read.data);
    EXPECT_TRUE(again.error.isEmpty()) << s(again.error);
}

// A cover placed on its page by margins of its own (a top margin of half
// the page drops the title to the middle) keeps them; a cover set up as the
// main matter's pages are takes the template's margins with them. Either
// way the applied result passes its own check.
TEST(TemplateApplying, ACoverLaidOutWithMarginsOfItsOwnKeepsThem)
{
    const QString body_margins = QStringLiteral("w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\"");
    struct Case {
        const char* name;
        QString cover_margins;
        QString cover_top_after;  // the cover section's top margin after apply
    };
    // The two rows differ only in the cover's margins. 2 cm is 1134 twentieths of a point, the
    // value expected wherever the template's margins are applied.
    const Case cases[] = {
        {"own margins", QStringLiteral("w:top=\"9866\" w:right=\"3119\" w:bottom=\"624\" w:left=\"3402\""),
         QStringLiteral("9866")},
        {"the main matter's margins", body_margins, QStringLiteral("1134")},
    };
    const TemplateData data = map_of({
        {"page.margin_top", "2 cm"},
        {"page.margin_bottom", "2 cm"},
        {"page.margin_left", "2 cm"},
        {"page.margin_right", "2 cm"},
        {"heading.1.font", "黑体"},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One pattern serves both sections. Placed in the date paragraph's properties it ends the
        // cover, and placed at the end of the body it describes the main matter. Page size and
        // header distances are thus equal, and margins are the only difference.
        const QString section = QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar %1 "
                                               "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>");
        auto doc = fixtures::reopen(*fixtures::make_document(
            p(QStringLiteral("基于深度学习的图像识别研究"), {}, QStringLiteral("<w:jc w:val=\"center\"/>"),
              QStringLiteral("<w:sz w:val=\"36\"/>"))
            + p(QStringLiteral("二〇二四年五月"), {}, section.arg(c.cover_margins))
            + p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1"))
            + p(QStringLiteral("这是正文，写得足够长，是一段真正的正文内容，用来检验套用模板的页边距。"))
            + section.arg(body_margins)));
        TemplateApplier::_apply_detected_styles(*doc, data);
        doc = fixtures::reopen(*doc);
        const std::vector<docx::Section> sections = doc->sections();
        ASSERT_EQ(sections.size(), 2u);
        EXPECT_EQ(sections[0].sect_pr.child("w:pgMar").attr("w:top"), c.cover_top_after);
        EXPECT_EQ(sections[1].sect_pr.child("w:pgMar").attr("w:top"), QStringLiteral("1134"));
        EXPECT_EQ(sections[1].sect_pr.child("w:pgMar").attr("w:left"), QStringLiteral("1134"));
        // Apply and check have to judge alike which sections keep their margins. If the checker
        // held the cover to the template's 2 cm, the first row would report findings on a result
        // that apply left so deliberately.
        for (const TemplateFinding& f : TemplateChecker::check_document(*doc, data))
            ADD_FAILURE() << s(f.kind) << " " << s(f.property) << ": " << s(f.expected) << " / " << s(f.actual);
    }
}

// A title set larger must not turn a line that stood in the title's type
// into the subtitle: the title keeps its size then, and checking the result
// finds the cover as apply left it.
TEST(TemplateApplying, ACoverTitleIsNotEnlargedWhereThatMakesAnotherLineTheSubtitle)
{
    // Two cover lines share the largest size, 16 pt, and the name line has 12 pt. Set to 26 pt,
    // the title would stand alone and the second line would become the next largest, which is how
    // a subtitle is recognised.
    const QString big = QStringLiteral("<w:sz w:val=\"32\"/>");
    const QString small = QStringLiteral("<w:sz w:val=\"24\"/>");
    auto doc = fixtures::reopen(*fixtures::make_document(
        p(QStringLiteral("题  目 基于数传的低功耗工业遥控器设计与实现"), {}, {}, big)
        + p(QStringLiteral("仪器科学与工程 院（系） 测控技术与仪器 专业"), {}, {}, big)
        + p(QStringLiteral("学生姓名 张三"), {}, {}, small) + with_break(QStringLiteral("二〇二四年五月"))
        + p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1"))
        + p(QStringLiteral("这是正文，写得足够长，是一段真正的正文内容，用来检验封面的标题。"))));
    // The subtitle size of 16 pt is what the second line already has, so size alone could not show
    // that it was taken for the subtitle. The bold key can: bold on that line would give the
    // mistake away.
    const TemplateData data = map_of({
        {"cover.title_font", "黑体 26pt"},
        {"cover.subtitle_font", "宋体 16pt"},
        {"cover.subtitle_bold", "是"},
    });
    TemplateApplier::_apply_detected_styles(*doc, data);
    doc = fixtures::reopen(*doc);
    EXPECT_EQ(rpr_of(*doc, 0).child("w:sz").attr("w:val"), QStringLiteral("32"));
    EXPECT_EQ(rpr_of(*doc, 1).child("w:sz").attr("w:val"), QStringLiteral("32"));
    EXPECT_FALSE(rpr_of(*doc, 1).child("w:b"));
    for (const TemplateFinding& f : TemplateChecker::check_document(*doc, data))
        ADD_FAILURE() << s(f.kind) << " " << s(f.property) << ": " << s(f.expected) << " / " << s(f.actual) << " "
                      << s(f.text);
}

namespace {

// The text of the header or footer section `s` shows, as Word shows it (its
// own part, else the nearest earlier section's).
QString shown_text(docx::Document& doc, int s, HeaderFooterType type)
{
    // The search runs back from the section itself to the first one and ends at the first part
    // found. An empty part of the section's own also ends it and gives an empty string, which is
    // how a deliberately blank header differs from an inherited one. Only w:t text is joined, so
    // field instructions do not show up.
    for (int j = s; j >= 0; --j)
        if (Element root = doc.own_header_footer(j, type, HeaderFooterKind::Default)) {
            QString text;
            for (const Element& t : root.descendants("w:t"))
                text += t.text();
            return text.trimmed();
        }
    return {};
}

// The section the paragraph reading `text` lies in.
int section_of(docx::Document& doc, const QString& text)
{
    int section = 0;
    for (const Paragraph& para : doc.paragraphs()) {
        // The comparison comes before the section counter moves on, because a paragraph carrying a
        // w:sectPr still belongs to the section it closes. The first paragraph with exactly this
        // text decides, and -1 means that there is none.
        if (para.text() == text)
            return section;
        if (para.properties() && para.properties().child("w:sectPr"))
            ++section;
    }
    return -1;
}

// The break has a paragraph of its own and names no header or footer, so the sections go on
// inheriting these from earlier ones. An empty numbering leaves out w:pgNumType, and page counting
// then continues across the break.
QString section_break(const QString& numbering)
{
    return QStringLiteral("<w:p><w:pPr><w:sectPr><w:type w:val=\"nextPage\"/>%1</w:sectPr></w:pPr></w:p>")
        .arg(numbering);
}

}  // namespace

// The template's running header and page numbers are the main matter's: the
// cover and the front pages keep what they showed (their header, their
// numbers or none), a first chapter sharing a section with front pages gets
// one of its own where a page break stood, a main-matter section that showed
// no header gets none, and the result passes its own check.
TEST(TemplateApplying, TheRunningHeaderAndPageNumbersGoToTheMainMatterOnly)
{
    const TemplateData data = map_of({
        {"header.content", "某大学本科毕业论文"},
        {"header.font", "宋体 10.5pt"},
        {"header.alignment", "居中"},
        {"footer.page_format", "阿拉伯数字"},
        {"footer.font", "宋体 10.5pt"},
        {"footer.alignment", "居中"},
        {"heading.1.font", "黑体"},
    });
    const QString body_text = QStringLiteral("这是正文的一段，写得足够长，是一段真正的正文内容，说明研究的背景与意义。");
    const QString cover = p(QStringLiteral("基于深度学习的图像识别研究"), {}, QStringLiteral("<w:jc w:val=\"center\"/>"),
                            QStringLiteral("<w:sz w:val=\"44\"/>"))
                          + p(QStringLiteral("学生姓名：张三"), {}, QStringLiteral("<w:jc w:val=\"center\"/>"))
                          + with_break(QStringLiteral("二〇二四年五月"));
    const QString abstract = p(QStringLiteral("摘要"), {}, QStringLiteral("<w:jc w:val=\"center\"/>"))
                             + p(QStringLiteral("本文研究了图像识别中的若干问题，提出了一种新的方法，并在数据集上验证了它的效果。"));
    const QString chapter1 = p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1")) + p(body_text);
    const QString chapter2 = p(QStringLiteral("第二章 方法"), QStringLiteral("Heading1")) + p(body_text);
    const QString chapter3 = p(QStringLiteral("第三章 实验"), QStringLiteral("Heading1")) + p(body_text);
    // A paragraph with nothing but a break. It is the place where apply can turn a page break into
    // a section break without touching any text.
    const QString PAGE_BREAK_LINE = QStringLiteral("<w:p>%1</w:p>").arg(PAGE_BREAK);
    const QString roman = QStringLiteral("<w:pgNumType w:fmt=\"lowerRoman\" w:start=\"1\"/>");
    const QString arabic_restart = QStringLiteral("<w:pgNumType w:start=\"1\"/>");

    // Each row describes a source document and what must hold after apply. The last two members
    // have defaults, so most rows can stop before them. An absent attribute reads as an empty
    // string, which is why empty members can stand for "none" in the comparisons.
    struct Case {
        const char* name;
        QString body;
        QString old_header;        // the source's header in its first section ("" for none)
        bool blank_last_header;    // the last section has an empty header of its own
        QString front_numbering;   // the front section's w:fmt after apply ("" for decimal)
        QString body_start;        // the first chapter's section's w:start after apply ("" for none)
        bool last_header_blank;    // the last section shows no header after apply
        bool chapter_on_new_page = true;  // else it shares a page, and a section, with the front lines
        QString styles;
    };
    // The style is based on Heading1, so its paragraphs still count as chapter headings, but the
    // new page comes from the style and not from a w:br. A section added in front of such a
    // heading must be continuous, as there is no page break to replace.
    const QString chapter_style = QStringLiteral(
        "<w:style w:type=\"paragraph\" w:styleId=\"ChapterPage\"><w:name w:val=\"章标题\"/>"
        "<w:basedOn w:val=\"Heading1\"/><w:pPr><w:pageBreakBefore/></w:pPr></w:style>");
    const Case cases[] = {
        {"front and chapters in one section, counted together", cover + abstract + PAGE_BREAK_LINE + chapter1 + chapter2,
         QStringLiteral("旧的页眉"), false, {}, {}, false},
        {"front numbered in roman of its own", cover + abstract + section_break(roman) + chapter1 + chapter2
             + QStringLiteral("<w:sectPr>%1</w:sectPr>").arg(arabic_restart),
         QStringLiteral("旧的页眉"), false, QStringLiteral("lowerRoman"), QStringLiteral("1"), false},
        {"a main-matter section that showed no header", cover + abstract + section_break(roman) + chapter1 + chapter2
             + section_break({}) + chapter3,
         QStringLiteral("旧的页眉"), true, QStringLiteral("lowerRoman"), {}, true},
        {"no header anywhere", cover + abstract + section_break(roman) + chapter1 + chapter2, {}, false,
         QStringLiteral("lowerRoman"), {}, false},
        {"the chapter's style starts its page", cover + abstract
             + p(QStringLiteral("第一章 绪论"), QStringLiteral("ChapterPage")) + p(body_text) + chapter2,
         QStringLiteral("旧的页眉"), false, {}, {}, false, true, chapter_style},
        {"the chapter runs on from the abstract's page", cover + abstract + chapter1 + chapter2,
         QStringLiteral("旧的页眉"), false, {}, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = fixtures::make_document(c.body, c.styles);
        // The old header is put in the first section only. Later sections show it by inheritance,
        // so apply has to give the main matter a part of its own to change it without changing the
        // front pages.
        if (!c.old_header.isEmpty())
            set_part_text(*source, 0, HeaderFooterType::Header, c.old_header);
        set_part_text(*source, 0, HeaderFooterType::Footer, {}, QStringLiteral(" PAGE "));
        // An empty part of its own stops the last section from inheriting the old header. Apply
        // must keep it blank instead of filling it with the template's text.
        if (c.blank_last_header)
            source->create_header_footer(static_cast<int>(source->sections().size()) - 1, HeaderFooterType::Header,
                                         HeaderFooterKind::Default);
        source = fixtures::reopen(*source);
        const int page_breaks_before = static_cast<int>(source->body().descendants("w:br").size());

        // Apply works on a second copy, and the source stays as it was, so section and break
        // counts can be compared afterwards.
        auto doc = fixtures::reopen(*source);
        TemplateApplier::_apply_detected_styles(*doc, data);
        doc = fixtures::reopen(*doc);
        const std::vector<docx::Section> sections = doc->sections();
        const int body = section_of(*doc, QStringLiteral("第一章 绪论"));
        ASSERT_GE(body, 0);
        // The section holding the first chapter begins with it where the
        // chapter begins a page; no section break is made inside a page.
        const Paragraph before_chapter = at(*doc, static_cast<int>(
            std::find_if(doc->paragraphs().begin(), doc->paragraphs().end(),
                         [](const Paragraph& q) { return q.text() == QStringLiteral("第一章 绪论"); })
            - doc->paragraphs().begin()) - 1);
        // A section break stored in the paragraph just before the chapter means the section starts
        // with the chapter. Where the chapter runs on from the abstract on the same page, that
        // paragraph must not carry one.
        EXPECT_EQ(static_cast<bool>(before_chapter.properties().child("w:sectPr")), c.chapter_on_new_page);
        // A page break that became a section break (a continuous one where
        // the style starts the page): no page is added or lost.
        auto continuous = [](docx::Document& d) {
            int count = 0;
            for (const docx::Section& section : d.sections())
                count += section.sect_pr.child("w:type").attr("w:val") == QLatin1String("continuous");
            return count;
        };
        const int carved = static_cast<int>(sections.size()) - static_cast<int>(source->sections().size());
        // Each added next-page section uses up one w:br, while an added continuous one uses up
        // none. With two breaks and one added section, one break remains if the section starts a
        // new page and two if it is continuous.
        EXPECT_EQ(static_cast<int>(doc->body().descendants("w:br").size()),
                  page_breaks_before - carved + continuous(*doc) - continuous(*source));
        for (int s = 0; s < static_cast<int>(sections.size()); ++s) {
            SCOPED_TRACE(s);
            const Element numbering = sections[static_cast<size_t>(s)].sect_pr.child("w:pgNumType");
            // Sections before the chapter's are compared with the source. Where the chapter shares
            // the first section, body is 0 and this branch is never taken: the front lines then
            // show the template's header too, because a section has just one.
            if (s < body) {
                // The cover and front pages show what they showed.
                EXPECT_EQ(shown_text(*doc, s, HeaderFooterType::Header), c.old_header);
                EXPECT_EQ(numbering.attr("w:fmt"), c.front_numbering);
                continue;
            }
            const bool blank = c.last_header_blank && s == static_cast<int>(sections.size()) - 1;
            EXPECT_EQ(shown_text(*doc, s, HeaderFooterType::Header),
                      blank ? QString() : QStringLiteral("某大学本科毕业论文"));
            // Decimal is what Word uses when no format is written, so a missing attribute and an
            // explicit decimal are both accepted.
            EXPECT_EQ(numbering.attr("w:fmt", QStringLiteral("decimal")), QStringLiteral("decimal"));
            // Only the section that opens the main matter is checked for a restart. The source's
            // own choice is kept: 1 where it restarted there, nothing where its pages were counted
            // on from the front.
            if (s == body)
                EXPECT_EQ(numbering.attr("w:start"), c.body_start);
        }
        for (const TemplateFinding& f : TemplateChecker::check_document(*doc, data))
            ADD_FAILURE() << s(f.kind) << " " << s(f.property) << ": " << s(f.expected) << " / " << s(f.actual) << " "
                          << s(f.text);

        // A main-matter header in another font is found.
        Element header = doc->own_header_footer(body, HeaderFooterType::Header, HeaderFooterKind::Default);
        // The main matter must own its header part. If it only inherited one, the change below
        // would also alter the front pages' header and the single finding could not be tied to the
        // main matter.
        ASSERT_TRUE(header);
        for (const Element& run : header.descendants("w:r"))
            docx::Run(run).ensure_properties().ensure_child("w:rFonts").set_attr("w:eastAsia", QStringLiteral("楷体"));
        const std::vector<TemplateFinding> planted = TemplateChecker::check_document(*doc, data);
        // Exactly one finding, however many runs were changed. The front pages' differing header
        // and a blank last header must not add findings of their own.
        ASSERT_EQ(planted.size(), 1u);
        EXPECT_EQ(planted[0].kind, QStringLiteral("页眉"));
        EXPECT_EQ(planted[0].property, QStringLiteral("字体"));
    }
}
