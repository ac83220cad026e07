// Table-of-contents restyling: recognition, page estimates, layout of the
// entries (leaders, page numbers), fields of generated tables, and marking
// fields for update.
#include "common/doc_builder.h"
#include "core/format/module_defaults.h"
#include "core/format/toc_formatter.h"
#include "docx/errors.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using quorvane::TocFormatter;
namespace toc = quorvane::toc;

namespace {

// The break follows the text inside the same paragraph, so everything after this paragraph starts
// a new page while the paragraph itself still takes up an index. Tests that pick paragraphs by
// position have to count it: a title, four lines and PAGE_BREAK put the next heading at index 6.
const QString PAGE_BREAK = QStringLiteral("<w:p><w:r><w:t>正文</w:t><w:br w:type=\"page\"/></w:r></w:p>");
// A4 with 2.5 cm margins: 9070 twips of text width, room for the 15.8 cm tab stop.
const QString WIDE_SECTION = QStringLiteral(
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1418\" w:bottom=\"1440\" "
    "w:left=\"1418\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>");
// The fixtures' page: A4 with 3.17 cm margins, 8306 twips of text width.
const QString FIXTURE_EDGE = QStringLiteral("8306");
// Bare styles with a name and no w:pPr or w:rPr of their own, so whatever formatting later shows
// up in them was put there by the step.
const QString EXTRA_TOC_STYLES = QStringLiteral(
    "<w:style w:type=\"paragraph\" w:styleId=\"TOC4\"><w:name w:val=\"toc 4\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"TOC5\"><w:name w:val=\"toc 5\"/></w:style>");

// A paragraph of plain runs; "\t" in `text` becomes a w:tab run.
QString para(const QString& text, const QString& style_id = {}, const QString& ppr = {})
{
    // The w:pPr element is written even when it ends up empty. That lets a caller's `ppr` go in
    // without a case of its own.
    QString xml = QStringLiteral("<w:p><w:pPr>");
    if (!style_id.isEmpty())
        xml += QStringLiteral("<w:pStyle w:val=\"%1\"/>").arg(style_id);
    // `ppr` is raw XML and is not escaped. It has to come after w:pStyle, because the schema wants
    // the style reference first in w:pPr; a caller that passes several properties must keep them
    // in schema order too.
    xml += ppr + QStringLiteral("</w:pPr>");
    // Splitting gives one part more than there are tabs: "1.3\t标题\t2" yields three parts and so
    // five runs, text and tab in turn. An empty text yields one empty part, which leaves a
    // paragraph with no runs.
    const QStringList parts = text.split(QLatin1Char('\t'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            xml += QStringLiteral("<w:r><w:tab/></w:r>");
        // Empty parts get no run, so a text that starts or ends with a tab gives a tab run with no
        // empty text run beside it.
        if (!parts[i].isEmpty())
            xml += QStringLiteral("<w:r><w:t xml:space=\"preserve\">%1</w:t></w:r>").arg(fixtures::esc(parts[i]));
    }
    return xml + QStringLiteral("</w:p>");
}

// One entry as Word generates it: a hyperlink holding the text, a tab and a
// PAGEREF field; optionally the TOC field's begin before it and its end after.
QString field_entry(const QString& style_id, int id, const QString& text, const QString& page,
                    bool toc_begin = false, bool toc_end = false)
{
    // The entry brings its own right stop at 9060, which lies beyond the 8306 twips of the
    // fixtures' page. A test that finds the stop at FIXTURE_EDGE therefore knows the step replaced
    // it and did not just leave it there.
    QString xml = QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"%1\"/><w:tabs><w:tab w:val=\"right\" "
                                 "w:leader=\"dot\" w:pos=\"9060\"/></w:tabs></w:pPr>").arg(style_id);
    if (toc_begin)
        xml += QStringLiteral(
            "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
            "<w:r><w:instrText xml:space=\"preserve\"> TOC \\o \"1-3\" \\h \\z \\u </w:instrText></w:r>"
            "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>");
    // The text is filled in last, after the number, so a percent sign in it is not taken for a
    // placeholder. Unlike para, this function does not split the text at tabs: a tab in `text`
    // stays within the one w:t run.
    xml += QStringLiteral("<w:hyperlink w:anchor=\"_Toc%1\" w:history=\"1\">"
                          "<w:r><w:rPr><w:rStyle w:val=\"Hyperlink\"/><w:noProof/></w:rPr><w:t xml:space=\"preserve\">%2</w:t></w:r>")
               .arg(id).arg(fixtures::esc(text));
    // An empty page leaves out the tab as well as the whole PAGEREF field, which is what an entry
    // looks like in a table built without page numbers. The run between instruction and separator
    // holds nothing but properties.
    if (!page.isEmpty())
        xml += QStringLiteral(
                   "<w:r><w:rPr><w:noProof/><w:webHidden/></w:rPr><w:tab/></w:r>"
                   "<w:r><w:rPr><w:noProof/><w:webHidden/></w:rPr><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                   "<w:r><w:rPr><w:noProof/><w:webHidden/></w:rPr><w:instrText xml:space=\"preserve\"> PAGEREF _Toc%1 \\h </w:instrText></w:r>"
                   "<w:r><w:rPr><w:noProof/><w:webHidden/></w:rPr></w:r>"
                   "<w:r><w:rPr><w:noProof/><w:webHidden/></w:rPr><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                   "<w:r><w:rPr><w:noProof/><w:webHidden/></w:rPr><w:t>%2</w:t></w:r>"
                   "<w:r><w:rPr><w:noProof/><w:webHidden/></w:rPr><w:fldChar w:fldCharType=\"end\"/></w:r>")
                   .arg(id).arg(page);
    xml += QStringLiteral("</w:hyperlink>");
    // The end mark sits outside the hyperlink as the last run of the paragraph. A table opened
    // with toc_begin needs toc_end on its last entry, which may be the same one; otherwise the TOC
    // field stays open to the end of the body.
    if (toc_end)
        xml += QStringLiteral("<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
    return xml + QStringLiteral("</w:p>");
}

// The overlay works on top-level keys alone. An override named "level1" or "title" would replace
// that whole map and drop its other defaults, so tests that change one key of a level copy the
// map, edit it and put it back.
QVariantMap config_with(const QVariantMap& overrides = {})
{
    QVariantMap config = quorvane::default_toc_config();
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        config.insert(it.key(), it.value());
    return config;
}

QVariantMap with_level_key(QVariantMap config, const QString& key, const QVariant& value)
{
    // The maps inside a QVariantMap come out as copies, so a changed level has to be inserted
    // again or the edit is lost. The config is taken by value, which leaves the caller's map as it
    // was.
    for (int level = 1; level <= 5; ++level) {
        const QString name = QStringLiteral("level%1").arg(level);
        QVariantMap m = config.value(name).toMap();
        m.insert(key, value);
        config.insert(name, m);
    }
    return config;
}

// The paragraph list is fetched anew on each call, so the index refers to the document as it
// stands now, also after formatting. An index past the end throws instead of reading beyond the
// list.
docx::Paragraph para_at(docx::Document& doc, size_t i) { return doc.paragraphs().at(i); }

// This shows how a paragraph's text is divided over its runs, which text() alone hides: an entry
// rebuilt with a real tab reads as three items, such as "1.1 背景", "\t" and "2".
QStringList run_texts(const docx::Paragraph& p)
{
    QStringList out;
    for (const docx::Run& r : p.runs())
        out << r.text();
    return out;
}

// The first stop of the wanted kind is returned, so a test that cares about duplicates has to
// count the stops itself. With no such stop the result is an empty element, which tests as false
// and lets a caller assert absence directly.
docx::Element tab_stop(const docx::Paragraph& p, const QString& val = QStringLiteral("right"))
{
    for (const docx::Element& t : p.child("w:pPr").child("w:tabs").children("w:tab")) {
        if (t.attr("w:val") == val)
            return t;
    }
    return {};
}

// The count covers the whole body and does not tell fields apart: a table of three entries with
// page fields has four begin marks, one for TOC and three for PAGEREF.
int count_fld(docx::Document& doc, const QString& type)
{
    int n = 0;
    for (const docx::Element& f : doc.body().descendants("w:fldChar"))
        n += f.attr("w:fldCharType") == type;
    return n;
}

// One character for each item in list order, so a single string comparison checks both the levels
// found and the place of the title. "122T" is a level-1 entry, two level-2 entries and then the
// title.
QString kinds(const std::vector<TocFormatter::TocItem>& items)
{
    QString out;
    for (const auto& item : items)
        out += item.kind == TocFormatter::ItemKind::Title ? QStringLiteral("T") : QString::number(item.level);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- values

TEST(TocValues, FontSizeColourLineSpacingLengthLeader)
{
    // Named sizes go through a map, while numbers and numeric strings are taken as points. An
    // unknown name or a negative number falls back to 12, the same value as 小四, so a bad setting
    // still gives readable text.
    EXPECT_DOUBLE_EQ(toc::_font_size(QStringLiteral("小四")), 12);
    EXPECT_DOUBLE_EQ(toc::_font_size(QStringLiteral("五号")), 10.5);
    EXPECT_DOUBLE_EQ(toc::_font_size(QStringLiteral("初号")), 42);
    EXPECT_DOUBLE_EQ(toc::_font_size(15), 15);
    EXPECT_DOUBLE_EQ(toc::_font_size(QStringLiteral("13.5")), 13.5);
    EXPECT_DOUBLE_EQ(toc::_font_size(QStringLiteral("特大")), 12);
    EXPECT_DOUBLE_EQ(toc::_font_size(-3), 12);
    EXPECT_EQ(toc::WORD_SIZE_MAP().size(), 16);

    // An unknown colour name gives no value, unlike sizes and leaders, which have a fallback. The
    // caller can then tell "no such colour" from black.
    EXPECT_EQ(toc::_color(QStringLiteral("自动")), QStringLiteral("000000"));
    EXPECT_EQ(toc::_color(QStringLiteral("深蓝")), QStringLiteral("002080"));
    EXPECT_EQ(toc::_color(QStringLiteral("红色")), QStringLiteral("FF0000"));
    EXPECT_FALSE(toc::_color(QStringLiteral("湖蓝")).has_value());

    // The factor is read from the digits in the name. "单倍行距" has none and so gives the fallback of
    // 1.5, not 1; a config that wants single spacing has to say "1.0倍行距".
    EXPECT_DOUBLE_EQ(toc::_line_spacing(QStringLiteral("1.25倍行距")), 1.25);
    EXPECT_DOUBLE_EQ(toc::_line_spacing(QStringLiteral("2倍行距")), 2.0);
    EXPECT_DOUBLE_EQ(toc::_line_spacing(QStringLiteral("单倍行距")), 1.5);

    // Both 字符 and 行 count as 12 points, whatever the font size: 2 characters are 24 points and
    // half a line is 6. A centimetre is 28.3465 points, so 7.4 mm give 20.976. A null or empty
    // value gives 0, and an unknown unit is read as points.
    EXPECT_DOUBLE_EQ(toc::_length(2, QStringLiteral("字符")), 24);
    EXPECT_DOUBLE_EQ(toc::_length(0.5, QStringLiteral("行")), 6);
    EXPECT_DOUBLE_EQ(toc::_length(10, QStringLiteral("磅")), 10);
    EXPECT_NEAR(toc::_length(1, QStringLiteral("厘米")), 28.3465, 1e-3);
    EXPECT_NEAR(toc::_length(QStringLiteral("7.4"), QStringLiteral("毫米")), 20.976, 1e-3);
    EXPECT_DOUBLE_EQ(toc::_length(QVariant(), QStringLiteral("厘米")), 0);
    EXPECT_DOUBLE_EQ(toc::_length(QString(), QStringLiteral("字符")), 0);
    EXPECT_DOUBLE_EQ(toc::_length(3, QStringLiteral("英寸")), 3);

    // An unknown leader name falls back to dots, while "无" gives no value at all. The two must
    // stay apart, since the second means a tab stop without a leader.
    EXPECT_EQ(toc::_tab_leader(QStringLiteral("点线(......)")), QStringLiteral("dot"));
    EXPECT_EQ(toc::_tab_leader(QStringLiteral("实线(------)")), QStringLiteral("underscore"));
    EXPECT_EQ(toc::_tab_leader(QStringLiteral("短划线(----)")), QStringLiteral("hyphen"));
    EXPECT_EQ(toc::_tab_leader(QStringLiteral("波浪线")), QStringLiteral("dot"));
    EXPECT_FALSE(toc::_tab_leader(QStringLiteral("无")).has_value());

    EXPECT_EQ(toc::ALIGN_MAP().value(QStringLiteral("居中对齐")), QStringLiteral("center"));
    EXPECT_EQ(toc::ALIGN_MAP().value(QStringLiteral("居中")), QStringLiteral("center"));
    EXPECT_EQ(toc::ALIGN_MAP().value(QStringLiteral("两端对齐")), QStringLiteral("both"));
}

// These helpers decide which paragraphs the step may touch, so the refusals matter as much as the
// matches: a wrong match would put a tab and a page number into body text.
TEST(TocRecognition, TitlesStylesLevelsAndKeys)
{
    // The match is strict: one plain space between the two characters passes, while two spaces or
    // an ideographic space do not, and "contents" in lower case is refused. _is_title_line, tested
    // further down, takes the wider spellings, so the two are not interchangeable.
    struct TitleCase { const char* text; bool title; };
    for (const TitleCase& c : std::initializer_list<TitleCase>{
             {"目录", true}, {"目 录", true}, {"  目录 ", true}, {"CONTENTS", true}, {"Contents", true},
             {"目\u3000录", false}, {"contents", false}, {"目录如下", false}, {"目  录", false}})
        EXPECT_EQ(TocFormatter::_is_toc_title(QString::fromUtf8(c.text)), c.title) << c.text;

    // A contents style needs a level digit after its name. "TOC Heading" and "目录标题" belong to
    // titles, and if they counted as entry styles the title would be laid out like an entry.
    EXPECT_TRUE(TocFormatter::_is_toc_style(QStringLiteral("TOC 1")));
    EXPECT_TRUE(TocFormatter::_is_toc_style(QStringLiteral("toc 2")));
    EXPECT_TRUE(TocFormatter::_is_toc_style(QStringLiteral("目录3")));
    EXPECT_FALSE(TocFormatter::_is_toc_style(QStringLiteral("Normal")));
    EXPECT_FALSE(TocFormatter::_is_toc_style(QStringLiteral("TOC Heading")));
    EXPECT_FALSE(TocFormatter::_is_toc_style(QStringLiteral("目录标题")));
    EXPECT_FALSE(TocFormatter::_is_toc_style(QStringLiteral("目录 题目")));

    // The style name decides first, with levels above 5 held at 5 because the config has no deeper
    // level map. Without a contents style the level comes from the numbering: "1.2.1" has three
    // parts and gives 3, and "第1章" gives 1.
    EXPECT_EQ(TocFormatter::_entry_level(QStringLiteral("toc 2"), QStringLiteral("x")), 2);
    EXPECT_EQ(TocFormatter::_entry_level(QStringLiteral("toc 8"), QStringLiteral("x")), 5);
    EXPECT_EQ(TocFormatter::_entry_level(QStringLiteral("Normal"), QStringLiteral("1.2.1 现状……3")), 3);
    EXPECT_EQ(TocFormatter::_entry_level(QStringLiteral("Normal"), QStringLiteral("第1章 绪论……1")), 1);

    using Split = std::pair<QString, QString>;
    // The page may be arabic or roman, and dots, ellipses, a tab or a row of spaces may stand
    // before it; the separator belongs to neither half. Text without a page comes back whole with
    // an empty second half, so "第1章 绪论" does not lose its 1.
    EXPECT_EQ(TocFormatter::_split_entry_page(QStringLiteral("1.1 研究背景……2")), Split("1.1 研究背景", "2"));
    EXPECT_EQ(TocFormatter::_split_entry_page(QStringLiteral("摘要 ...... iv")), Split("摘要", "iv"));
    EXPECT_EQ(TocFormatter::_split_entry_page(QStringLiteral("绪论\t12")), Split("绪论", "12"));
    EXPECT_EQ(TocFormatter::_split_entry_page(QStringLiteral("参考文献   20")), Split("参考文献", "20"));
    EXPECT_EQ(TocFormatter::_split_entry_page(QStringLiteral("第1章 绪论")), Split("第1章 绪论", ""));

    // Lookup works on reduced texts: blanks and punctuation go, so typing differences between an
    // entry and its heading do not matter. The title key also drops the leading number, which lets
    // the entry "绪论" match the heading "第1章 绪论".
    EXPECT_EQ(TocFormatter::_normalize_lookup_text(QStringLiteral(" 1.1 研究（背景）、方法：")), QStringLiteral("11研究背景方法"));
    EXPECT_EQ(TocFormatter::_title_key(QStringLiteral("第1章 绪论")), QStringLiteral("绪论"));
    EXPECT_EQ(TocFormatter::_title_key(QStringLiteral("1.2 研究内容")), QStringLiteral("研究内容"));
    EXPECT_EQ(TocFormatter::_title_key(QStringLiteral("三、结论")), QStringLiteral("结论"));
    // Either a numbered opening or a heading style is enough. The contents title is refused even
    // in Heading 1, otherwise the table's own title could serve as a target for page lookup.
    EXPECT_TRUE(TocFormatter::_is_heading_like(QStringLiteral("第 2 章 方法"), QStringLiteral("Normal")));
    EXPECT_TRUE(TocFormatter::_is_heading_like(QStringLiteral("绪论"), QStringLiteral("Heading 1")));
    EXPECT_FALSE(TocFormatter::_is_heading_like(QStringLiteral("目录"), QStringLiteral("Heading 1")));
    EXPECT_FALSE(TocFormatter::_is_heading_like(QStringLiteral("正文内容"), QStringLiteral("Normal")));
    // Numbered openings in every script the pattern takes, and letters it does not.
    for (const char* heading : {"１.２ 方法", "3.1 结果", "十二、附录", "第３章 实验", "　２ 引言"})
        EXPECT_TRUE(TocFormatter::_is_heading_like(QString::fromUtf8(heading), QStringLiteral("Normal"))) << heading;
    for (const char* text : {"第一段落没有章字", "Abstract 3.1", "二〇二六年", "图3-1 结构"})
        EXPECT_FALSE(TocFormatter::_is_heading_like(QString::fromUtf8(text), QStringLiteral("Normal"))) << text;
}

// ---------------------------------------------------------------- finding the table

TEST(TocFormatter, StyledEntriesAreFormattedInOrderWithTheTitleLast)
{
    auto doc = fixtures::make_document(para("目录") + para("第1章 绪论\t1", "TOC1") + para("1.1 背景\t2", "TOC2")
                                       + para("1.2 内容\t3", "TOC2") + PAGE_BREAK + para("第1章 绪论", "Heading1")
                                       + WIDE_SECTION);
    // With styled entries the title comes last in the list although it stands first in the
    // document. The count of 4 further down includes it.
    EXPECT_EQ(kinds(TocFormatter::_iter_toc_paragraphs(*doc)), QStringLiteral("122T"));

    EXPECT_EQ(TocFormatter::format_document(*doc, config_with()), 4);
    docx::Paragraph title = para_at(*doc, 0);
    EXPECT_EQ(title.child("w:pPr").child("w:jc").attr("w:val"), QStringLiteral("center"));
    // Spacing is stored in twentieths of a point, so 240 is 12 points, which is one 行 in the
    // step's units.
    EXPECT_EQ(title.child("w:pPr").child("w:spacing").attr("w:before"), QStringLiteral("240"));
    EXPECT_EQ(title.child("w:pPr").child("w:spacing").attr("w:after"), QStringLiteral("240"));
    const docx::Element title_rpr = title.runs().at(0).properties();
    EXPECT_EQ(title_rpr.child("w:rFonts").attr("w:eastAsia"), QStringLiteral("黑体"));
    // w:sz counts half-points, so the 18 points of 小二 become 36.
    EXPECT_EQ(title_rpr.child("w:sz").attr("w:val"), QStringLiteral("36"));  // 小二
    // A w:b element without w:val means bold is on. The test asks for that bare form because a
    // w:val of 0 would also leave the element present while switching bold off.
    EXPECT_TRUE(title_rpr.child("w:b") && !title_rpr.child("w:b").has_attr("w:val"));
    EXPECT_EQ(title_rpr.child("w:color").attr("w:val"), QStringLiteral("000000"));

    for (size_t i = 1; i <= 3; ++i) {
        docx::Paragraph p = para_at(*doc, i);
        // Exactly three runs: text, tab and number. Each of them is checked for font, size and
        // colour below, since a run left out would show in the line as a number or leader of
        // another look.
        EXPECT_EQ(run_texts(p).size(), 3) << i;
        EXPECT_EQ(run_texts(p).at(1), QStringLiteral("\t"));
        const docx::Element tab = tab_stop(p);
        // 15.8 cm is 15.8 / 2.54 × 1440 = 8957 twips. The wide section offers 11906 − 2 × 1418 =
        // 9070, so the stop fits and is not pulled in to the text edge.
        EXPECT_EQ(tab.attr("w:pos"), QStringLiteral("8957"));
        EXPECT_EQ(tab.attr("w:leader"), QStringLiteral("dot"));
        for (const docx::Run& r : p.runs()) {
            EXPECT_EQ(r.properties().child("w:rFonts").attr("w:eastAsia"), QStringLiteral("宋体"));
            EXPECT_EQ(r.properties().child("w:sz").attr("w:val"), QStringLiteral("24"));
            EXPECT_EQ(r.properties().child("w:color").attr("w:val"), QStringLiteral("000000"));
        }
        // Line spacing in automatic mode counts 240 to a single line, so 1.5 lines give 360. The
        // half line before the paragraph is 0.5 × 12 = 6 points, or 120 twentieths.
        EXPECT_EQ(p.child("w:pPr").child("w:spacing").attr("w:line"), QStringLiteral("360"));
        EXPECT_EQ(p.child("w:pPr").child("w:spacing").attr("w:before"), QStringLiteral("120"));  // 0.5 行
        EXPECT_EQ(p.child("w:pPr").child("w:jc").attr("w:val"), QStringLiteral("both"));
    }
    EXPECT_EQ(run_texts(para_at(*doc, 2)), (QStringList{"1.1 背景", "\t", "2"}));
    auto again = fixtures::reopen(*doc);
    EXPECT_EQ(again->paragraphs().at(1).text(), QStringLiteral("第1章 绪论\t1"));
}

TEST(TocFormatter, EntriesDeeperThanShowLevelsStayAsTheyAre)
{
    auto doc = fixtures::make_document(para("第1章 绪论\t1", "TOC1") + para("1.1 背景\t2", "TOC2")
                                           + para("1.1.1 细节……2", "TOC3") + para("深层\t2", "TOC5"),
                                       EXTRA_TOC_STYLES);
    const QString before3 = para_at(*doc, 2).text();
    // The later check that this paragraph gained no spacing proves something only if it had none
    // to begin with, so the test stops here if the fixture changes.
    ASSERT_FALSE(para_at(*doc, 2).child("w:pPr").child("w:spacing"));
    // The count covers the formatted levels alone: two of the four entries lie within "2级". The
    // level-3 line even keeps its typed dots, as its text is compared with the copy taken before.
    EXPECT_EQ(TocFormatter::format_document(*doc, config_with({{"show_levels", "2级"}})), 2);
    ASSERT_EQ(doc->paragraphs().size(), 4u);
    EXPECT_EQ(para_at(*doc, 2).text(), before3);
    EXPECT_FALSE(para_at(*doc, 2).child("w:pPr").child("w:spacing"));
    EXPECT_FALSE(para_at(*doc, 3).child("w:pPr").child("w:tabs"));
    EXPECT_TRUE(para_at(*doc, 1).child("w:pPr").child("w:tabs"));

    // The styles of formatted levels take the look, so that Word's rebuild
    // of a generated table keeps it; the styles of untouched levels do not.
    const docx::Element toc2 = doc->style_by_id("TOC2");
    // This body has no section of its own, so the fixtures' page applies and the 8957 twips of the
    // default stop are cut to its 8306. The same limit holds for the stop written into the style.
    EXPECT_EQ(toc2.child("w:pPr").child("w:tabs").child("w:tab").attr("w:pos"), FIXTURE_EDGE);
    EXPECT_EQ(toc2.child("w:pPr").child("w:tabs").child("w:tab").attr("w:leader"), QStringLiteral("dot"));
    EXPECT_EQ(toc2.child("w:rPr").child("w:rFonts").attr("w:eastAsia"), QStringLiteral("宋体"));
    EXPECT_EQ(toc2.child("w:pPr").child("w:spacing").attr("w:line"), QStringLiteral("360"));
    EXPECT_FALSE(doc->style_by_id("TOC3").child("w:rPr").child("w:rFonts").has_attr("w:eastAsia"));
    EXPECT_FALSE(doc->style_by_id("TOC5").child("w:pPr").child("w:spacing").has_attr("w:line"));

    // A level setting without a number is refused with an exception and not read as "every level".
    EXPECT_THROW(TocFormatter::format_document(*doc, config_with({{"show_levels", "全部"}})), docx::InvalidValueError);
}

TEST(TocFormatter, ManualTableOfContentsUpToThePageBreak)
{
    // No line here has a contents style, so the typed table is found from its title onwards. The
    // empty paragraph is skipped without ending the search, and it still counts as index 3 in the
    // checks below.
    auto doc = fixtures::make_document(para("目录") + para("第1章 绪论……1") + para("1.1 研究背景……2") + para("")
                                       + para("1.2 内容……3") + PAGE_BREAK + para("第1章 绪论"));
    // For a typed table the title leads the list, while with styled entries it comes last. Code
    // that walks the list must go by the item kind and not by position.
    EXPECT_EQ(kinds(TocFormatter::_iter_toc_paragraphs(*doc)), QStringLiteral("T122"));
    EXPECT_EQ(TocFormatter::format_document(*doc, config_with()), 4);
    // The typed dots are replaced by a real tab run. Only a tab can follow the right stop, so with
    // the dots left in, the number would not line up.
    EXPECT_EQ(run_texts(para_at(*doc, 1)), (QStringList{"第1章 绪论", "\t", "1"}));
    EXPECT_EQ(run_texts(para_at(*doc, 2)), (QStringList{"1.1 研究背景", "\t", "2"}));
    EXPECT_EQ(run_texts(para_at(*doc, 4)), (QStringList{"1.2 内容", "\t", "3"}));
    // The panel's indent 0 keeps the levels apart: a level-2 line without an
    // indent of its own gets 2 characters.
    EXPECT_EQ(para_at(*doc, 1).child("w:pPr").child("w:ind").attr("w:left"), QStringLiteral("0"));
    // Two characters at 12 points are 24 points, or 480 twips.
    EXPECT_EQ(para_at(*doc, 2).child("w:pPr").child("w:ind").attr("w:left"), QStringLiteral("480"));
    EXPECT_EQ(para_at(*doc, 6).text(), QStringLiteral("第1章 绪论"));  // body after the break untouched
    EXPECT_FALSE(para_at(*doc, 6).child("w:pPr").child("w:tabs"));
}

// "目录编码样式": the number a typed entry opens with, in the chosen form,
// its value kept; entries without a number and "跟随标题" stay as typed.
TEST(TocNumberStyle, TypedEntryNumbersInTheChosenForm)
{
    // A null `want` means that the helper must return no value, so the caller leaves the entry
    // untouched. An empty string could not express this, since it would be a replacement.
    struct Case { const char* text; const char* style; const char* want; };
    for (const Case& c : std::initializer_list<Case>{
             {"第二章 方法\t5", "1.", "2. 方法\t5"},
             {"第十二章 结论", "一、", "十二、结论"},
             {"1.3 研究内容\t2", "（一）", "（三）研究内容\t2"},
             {"1.3\t研究内容\t2", "1)", "3)\t研究内容\t2"},
             {"2.1引言……4", "1.", "1. 引言……4"},
             {"三、实验", "①", "③实验"},
             {"（4）讨论", "A.", "D. 讨论"},
             {"② 分析", "a.", "b. 分析"},
             {"4. 总结", "Ⅰ", "Ⅳ 总结"},
             {"第2节 小结", "Ⅰ", "Ⅱ 小结"},
             {"第一章 绪论", "跟随标题", nullptr},
             {"摘要\tI", "1.", nullptr},
             {"参考文献\t30", "一、", nullptr},
             {"2024年工作回顾\t3", "1.", nullptr},
             {"第一章 绪论", "1.1", nullptr}}) {
        // Only the last part of a decimal number counts: "1.3" becomes "（三）" and "2.1" becomes
        // "1.". What follows the number stays, so a tab after it and the page at the end survive.
        // The year in "2024年工作回顾" is not taken for a number, and "1.1" is not a form the helper
        // can write.
        const auto got = toc::_restyle_entry_number(QString::fromUtf8(c.text), QString::fromUtf8(c.style));
        if (c.want)
            EXPECT_EQ(got.value_or(QStringLiteral("(none)")), QString::fromUtf8(c.want)) << c.text << " " << c.style;
        else
            EXPECT_FALSE(got) << c.text << " " << c.style << " → " << got->toStdString();
    }
    // Past Z the letter is repeated, as in Word's lists: 28 is 26 + 2, so B is written twice, and
    // not AB as in spreadsheet columns.
    EXPECT_EQ(toc::_number_in_style(28, "A."), QStringLiteral("BB."));
    // Roman numbers are put together from single Unicode numeral characters: 14 is the sign for
    // ten followed by the sign for four, two characters in all.
    EXPECT_EQ(toc::_number_in_style(14, "Ⅰ"), QStringLiteral("ⅩⅣ"));
    // Unicode keeps the circled numbers from 21 on in a block apart from 1 to 20. That block
    // starts at U+3251, so 25 is U+3255.
    EXPECT_EQ(toc::_number_in_style(25, "①"), QStringLiteral("\u3255"));
}

// What decides between the two treatments is a TOC field in the document and not links or page
// fields. The same entry is built once without and once with the field marks, and its number
// changes only in the first case.
TEST(TocNumberStyle, AppliesPerLevelToTypedContentsNotToAField)
{
    const QString headings = PAGE_BREAK + para("第一章 绪论", "Heading1") + para("1.1 背景", "Heading2");
    QVariantMap config = config_with();
    // Only level 1 gets a number form. Level 2 keeps the default "跟随标题", so the second entry shows
    // that the setting does not spread to other levels.
    QVariantMap level1 = config.value("level1").toMap();
    level1.insert("number_style", QStringLiteral("1."));
    config.insert("level1", level1);

    auto typed = fixtures::make_document(para("目录") + para("第一章 绪论\t1", "TOC1") + para("1.1 背景\t1", "TOC2")
                                         + para("致谢\t9", "TOC1") + headings);
    EXPECT_EQ(TocFormatter::format_document(*typed, config), 4);
    EXPECT_EQ(run_texts(para_at(*typed, 1)), (QStringList{"1. 绪论", "\t", "1"}));
    EXPECT_EQ(run_texts(para_at(*typed, 2)), (QStringList{"1.1 背景", "\t", "1"})) << "level 2 follows its headings";
    EXPECT_EQ(run_texts(para_at(*typed, 3)), (QStringList{"致谢", "\t", "9"}));

    // Links and page fields of a typed entry stay; the number changes in its run.
    auto linked = fixtures::make_document(para("目录") + field_entry("TOC1", 1, "第一章 绪论", "1") + headings);
    EXPECT_EQ(TocFormatter::format_document(*linked, config), 2);
    EXPECT_EQ(para_at(*linked, 1).text(), QStringLiteral("1. 绪论\t1"));
    EXPECT_EQ(linked->body().descendants("w:hyperlink").size(), 1u);
    // The one begin mark left is that of the PAGEREF field. Changing the number must not flatten
    // the link into plain text, or the entry could no longer be refreshed or clicked.
    EXPECT_EQ(count_fld(*linked, "begin"), 1);

    // Word rebuilds a field's entries from the headings: they keep the text.
    auto field = fixtures::make_document(para("目录") + field_entry("TOC1", 1, "第一章 绪论", "1", true, true) + headings);
    EXPECT_EQ(TocFormatter::format_document(*field, config), 2);
    EXPECT_EQ(para_at(*field, 1).text(), QStringLiteral("第一章 绪论\t1"));
}

TEST(TocFormatter, TitleLinesInATocStyleAreNeverEntries)
{
    // Templates give the contents title and the titles of the lists of
    // figures and tables a style named like the entries' ("目录题目"); those
    // titles get no tab and no page number.
    const QString styles = QStringLiteral(
        "<w:style w:type=\"paragraph\" w:styleId=\"TocTitle\"><w:name w:val=\"目录题目\"/></w:style>");
    // Counting the page breaks, the three title lines stand at 0, 4 and 7, and the list entries at
    // 5 and 8. Those entries are found by their style although a page break separates them from
    // the contents.
    auto doc = fixtures::make_document(para("目  录", "TocTitle") + para("第1章 绪论\t1", "TOC1")
                                       + para("1.1 背景\t2", "TOC2") + PAGE_BREAK + para("图 录", "TocTitle")
                                       + para("图1-1 结构\t3", "TOC1") + PAGE_BREAK + para("表 录", "TocTitle")
                                       + para("表1-1 参数\t4", "TOC1") + PAGE_BREAK + para("第1章 绪论", "Heading1")
                                       + WIDE_SECTION,
                                       styles);
    EXPECT_GT(TocFormatter::format_document(*doc, config_with()), 0);
    for (size_t i : {size_t(0), size_t(4), size_t(7)}) {
        const docx::Paragraph title = para_at(*doc, i);
        EXPECT_FALSE(title.text().contains(QLatin1Char('\t'))) << title.text().toStdString();
        // The double space in "目  录" gives 4 characters and the single one in the other titles
        // gives 3. The spacing inside a title is the author's layout and must come through
        // unchanged.
        EXPECT_EQ(title.text().trimmed().size(), i == 0 ? 4 : 3) << i;
        EXPECT_FALSE(tab_stop(title)) << i;
    }
    EXPECT_EQ(run_texts(para_at(*doc, 5)), (QStringList{"图1-1 结构", "\t", "3"}));
    for (const char* title : {"目  录", "目\u3000录", "图 录", "表 录", "插图目录", "CONTENTS"})
        EXPECT_TRUE(TocFormatter::_is_title_line(QString::fromUtf8(title))) << title;
    for (const char* text : {"图1-1 结构", "目录如下", "第1章 绪论"})
        EXPECT_FALSE(TocFormatter::_is_title_line(QString::fromUtf8(text))) << text;
}

TEST(TocFormatter, NothingFoundGivesZero)
{
    // A title alone does not make a table. If body text follows it, the search ends there and the
    // numbered line after it is not taken, which gives 0. With a TOC field present the title is
    // still restyled and counts as 1, even though no entry is recognised.
    struct Case { const char* name; QString body; int expected; };
    const QString toc_field = QStringLiteral(
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> TOC \\o \"1-3\" "
        "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>无目录项</w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>");
    for (const Case& c : std::initializer_list<Case>{
             {"title and body text", para("目录") + para("这是正文的第一段。") + para("第1章 绪论……1"), 0},
             {"no title at all", para("第1章 绪论……1") + para("1.1 背景……2"), 0},
             {"TOC field and a title", para("目录") + toc_field, 1},
             {"TOC field without title", toc_field, 0}}) {
        auto doc = fixtures::make_document(c.body);
        EXPECT_EQ(TocFormatter::format_document(*doc, config_with()), c.expected) << c.name;
    }
    auto doc = fixtures::make_document(para("目录") + para("绪论\t1", "TOC1"));
    // An empty config and a disabled step both return 0 and leave the document alone. The check
    // after them covers both calls, since they run on the same document.
    EXPECT_EQ(TocFormatter::format_document(*doc, {}), 0);
    EXPECT_EQ(TocFormatter::format_document(*doc, config_with({{"enabled", false}})), 0);
    EXPECT_FALSE(para_at(*doc, 1).child("w:pPr").child("w:spacing"));
}

// ---------------------------------------------------------------- page numbers

TEST(TocFormatter, PageEstimateFromHeadingsAfterPageBreaks)
{
    // A page is estimated by counting the page breaks ahead of a heading. Two breaks before "第1章
    // 绪论" put it on page 3, and one more puts "2.1 研究方法与数据" on page 4. A heading that merely
    // contains the entry's words is enough when none is equal.
    auto doc = fixtures::make_document(para("绪论", "TOC1") + para("第1章 绪论", "TOC1") + para("研究方法", "TOC1")
                                       + PAGE_BREAK + PAGE_BREAK + para("第1章 绪论", "Heading1") + PAGE_BREAK
                                       + para("2.1 研究方法与数据"));
    EXPECT_EQ(TocFormatter::format_document(*doc, config_with()), 3);
    // The entry's text equals the heading's title key; the TOC-styled line
    // with the same words is not taken for the heading.
    EXPECT_EQ(run_texts(para_at(*doc, 0)), (QStringList{"绪论", "\t", "3"}));
    EXPECT_EQ(run_texts(para_at(*doc, 1)), (QStringList{"第1章 绪论", "\t", "3"}));
    // Contained in the key of a later heading.
    EXPECT_EQ(run_texts(para_at(*doc, 2)), (QStringList{"研究方法", "\t", "4"}));
}

TEST(TocFormatter, OrdinalFallbackWhenNoHeadingMatches)
{
    // None of the entries matches the one heading, so each gets its place among the entries: the
    // fifth shows 5. The title is formatted as the sixth item but does not take a number in that
    // order.
    QString body = para("目录");
    for (const char* t : {"甲", "乙", "丙", "丁", "戊"})
        body += para(QString::fromUtf8(t), "TOC1");
    body += PAGE_BREAK + para("第1章 绪论", "Heading1");
    auto doc = fixtures::make_document(body);
    EXPECT_EQ(TocFormatter::format_document(*doc, config_with()), 6);
    EXPECT_EQ(run_texts(para_at(*doc, 5)), (QStringList{"戊", "\t", "5"}));
    EXPECT_EQ(run_texts(para_at(*doc, 1)), (QStringList{"甲", "\t", "1"}));
}

TEST(TocFormatter, TitleWithoutLaterPageBreakHidesEveryHeading)
{
    // With no page break after the title, all that follows counts as part of the contents, and no
    // heading is left to look up. Had the headings been seen, both would lie on page 1; the 2 on
    // the second entry shows that the ordinal was used.
    auto doc = fixtures::make_document(para("绪论", "TOC1") + para("方法", "TOC1") + para("目录")
                                       + para("第1章 绪论", "Heading1") + para("第2章 方法", "Heading1"));
    EXPECT_EQ(TocFormatter::format_document(*doc, config_with()), 3);
    EXPECT_EQ(run_texts(para_at(*doc, 0)), (QStringList{"绪论", "\t", "1"}));
    EXPECT_EQ(run_texts(para_at(*doc, 1)), (QStringList{"方法", "\t", "2"}));
}

// "紧随文字": the page number follows the entry text, with no right stop and no leader.
TEST(TocFormatter, PageNumberStraightAfterTheText)
{
    auto doc = fixtures::make_document(para("目录") + para("1.1 研究背景……2") + PAGE_BREAK);
    EXPECT_EQ(TocFormatter::format_document(*doc, config_with({{"page_num_align", QStringLiteral("紧随文字")}})), 2);
    // A single space takes the place of the tab, so the paragraph still has three runs but needs
    // no stop. A stop left behind would do nothing here except mislead the next editor.
    EXPECT_EQ(run_texts(para_at(*doc, 1)), (QStringList{"1.1 研究背景", " ", "2"}));
    EXPECT_FALSE(para_at(*doc, 1).child("w:pPr").child("w:tabs"));
}

TEST(TocFormatter, PageNumbersHidden)
{
    // This document mixes a typed line and a styled entry. Once a styled entry exists the typed
    // line is no longer looked for, which is why the count below is 2 and not 3, and the styled
    // entry is at index 3.
    auto doc = fixtures::make_document(
        para("目录") + para("1.1 研究背景……2") + PAGE_BREAK
        + para("附录", "TOC1", QStringLiteral("<w:tabs><w:tab w:val=\"left\" w:pos=\"2000\"/></w:tabs>")));
    auto cfg = config_with({{"show_page_num", false}});
    auto manual = fixtures::make_document(para("目录") + para("1.1 研究背景……2") + PAGE_BREAK);
    EXPECT_EQ(TocFormatter::format_document(*manual, cfg), 2);
    // Hiding the number takes the typed dots away with it, since a leader that runs to nothing
    // would remain otherwise.
    EXPECT_EQ(run_texts(para_at(*manual, 1)), (QStringList{"1.1 研究背景"}));
    EXPECT_FALSE(para_at(*manual, 1).child("w:pPr").child("w:tabs"));

    EXPECT_EQ(TocFormatter::format_document(*doc, cfg), 2);  // the styled entry and the title
    docx::Paragraph kept = para_at(*doc, 3);
    EXPECT_EQ(run_texts(kept), (QStringList{"附录"}));
    // With no page number to place, the step has no reason to rewrite the stops, and the author's
    // left stop at 2000 stays.
    EXPECT_EQ(tab_stop(kept, QStringLiteral("left")).attr("w:pos"), QStringLiteral("2000"));
    EXPECT_EQ(kept.runs().at(0).properties().child("w:sz").attr("w:val"), QStringLiteral("24"));
    // A level map may switch page numbers back on for its level.
    auto doc2 = fixtures::make_document(para("绪论", "TOC1") + para("背景", "TOC2"));
    // The level's own value wins over the top-level switch. "背景" then shows 2 because it is the
    // second entry: the ordinal counts the entry before it although that one shows no number.
    QVariantMap cfg2 = cfg;
    QVariantMap level2 = cfg2.value("level2").toMap();
    level2.insert("show_page_num", true);
    cfg2.insert("level2", level2);
    EXPECT_EQ(TocFormatter::format_document(*doc2, cfg2), 2);
    EXPECT_EQ(run_texts(para_at(*doc2, 0)), (QStringList{"绪论"}));
    EXPECT_EQ(run_texts(para_at(*doc2, 1)), (QStringList{"背景", "\t", "2"}));
}

TEST(TocFormatter, Leaders)
{
    struct Case { const char* leader; const char* expected; };
    for (const Case& c : std::initializer_list<Case>{
             {"点线(......)", "dot"}, {"实线(------)", "underscore"}, {"短划线(----)", "hyphen"}, {"无", ""}}) {
        auto doc = fixtures::make_document(para("绪论\t1", "TOC1"));
        QVariantMap cfg = with_level_key(config_with(), "leader_style", QString::fromUtf8(c.leader));
        ASSERT_EQ(TocFormatter::format_document(*doc, cfg), 1);
        const docx::Element tab = tab_stop(para_at(*doc, 0));
        // Choosing "无" removes the leader but not the stop, because the number still has to reach
        // the right edge.
        ASSERT_TRUE(tab) << c.leader;
        EXPECT_EQ(tab.attr("w:leader"), QString::fromUtf8(c.expected)) << c.leader;
        // Reading a missing attribute and reading an empty one both compare equal to an empty
        // string, so this check asks for the attribute itself. Without it a w:leader with no
        // content would pass.
        EXPECT_EQ(tab.has_attr("w:leader"), *c.expected != '\0') << c.leader;
    }
}

TEST(TocFormatter, TabStopStaysInsideTheTextAreaOfItsSection)
{
    // First section narrow (3 cm margins: 8505), second wide (9070).
    const QString narrow = QStringLiteral(
        "<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"11907\" w:h=\"16840\"/><w:pgMar w:top=\"1440\" w:right=\"1701\" "
        "w:bottom=\"1440\" w:left=\"1701\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:pPr></w:p>");
    auto doc = fixtures::make_document(para("绪论\t1", "TOC1") + narrow + para("附录\t9", "TOC1") + WIDE_SECTION);
    ASSERT_EQ(TocFormatter::format_document(*doc, config_with()), 2);
    EXPECT_EQ(tab_stop(para_at(*doc, 0)).attr("w:pos"), QStringLiteral("8505"));
    EXPECT_EQ(tab_stop(para_at(*doc, 2)).attr("w:pos"), QStringLiteral("8957"));

    // A position inside the text area is used as given; the fixture page is narrower than 15.8 cm.
    for (const auto& [cm, expected] : std::initializer_list<std::pair<double, const char*>>{{14, "7937"}, {17, "8306"}}) {
        // 14 cm are 7937 twips and fit on the page, so they are used as they are. 17 cm would be
        // 9638 and are cut to the 8306 of the text width.
        auto d = fixtures::make_document(para("绪论\t1", "TOC1"));
        TocFormatter::format_document(*d, with_level_key(config_with(), "right_tab_cm", cm));
        EXPECT_EQ(tab_stop(para_at(*d, 0)).attr("w:pos"), QString::fromLatin1(expected)) << cm;
    }
    auto d = fixtures::make_document(para("绪论\t1", "TOC1"));
    TocFormatter::format_document(*d, config_with());
    EXPECT_EQ(tab_stop(para_at(*d, 0)).attr("w:pos"), FIXTURE_EDGE);
}

TEST(TocFormatter, StyleTabStopsAreClearedSoTheNumberReachesTheRightEdge)
{
    // The style is recognised by its name "TOC 1"; the id "MyToc" plays no part.
    const QString style = QStringLiteral(
        "<w:style w:type=\"paragraph\" w:styleId=\"MyToc\"><w:name w:val=\"TOC 1\"/><w:pPr><w:tabs>"
        "<w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"8296\"/></w:tabs><w:ind w:leftChars=\"200\"/></w:pPr></w:style>");
    auto doc = fixtures::make_document(para("绪论\t1", "MyToc"), style);
    ASSERT_EQ(TocFormatter::format_document(*doc, config_with()), 1);
    const docx::Paragraph p = para_at(*doc, 0);
    // Stops of a style are inherited, and 8296 lies just before 8306. Without the clear entry the
    // tab would halt at the style's stop and the number would miss the right edge by 10 twips.
    EXPECT_EQ(tab_stop(p, "clear").attr("w:pos"), QStringLiteral("8296"));
    EXPECT_EQ(tab_stop(p, "right").attr("w:pos"), FIXTURE_EDGE);
    // Word lets an indent given in characters win over one in twips. The style's 200 would
    // therefore still apply if the entry set w:left alone, so w:leftChars has to be overridden
    // with 0.
    EXPECT_EQ(p.child("w:pPr").child("w:ind").attr("w:leftChars"), QStringLiteral("0"));
}

TEST(TocFormatter, TheHeadingTextAfterANumberAndATabKeepsALeftStop)
{
    // "1.3<tab>课题主要工作<tab>2" in a contents style with a left stop for the
    // heading text: the stop is written into the entry beside the page
    // number's (LibreOffice reads a paragraph's own stops in place of its
    // style's), and where the restyled number is too wide for it, a stop
    // the number spacing after the number takes the text. Without the stop
    // the text runs on to the page number and the entry takes two lines.
    const QString style = QStringLiteral(
        "<w:style w:type=\"paragraph\" w:styleId=\"Toc3\"><w:name w:val=\"toc 3\"/><w:pPr><w:tabs>"
        "<w:tab w:val=\"left\" w:pos=\"1590\"/><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"9060\"/></w:tabs>"
        "<w:ind w:leftChars=\"400\" w:left=\"960\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Plain3\"><w:name w:val=\"toc 3\"/><w:pPr><w:tabs>"
        "<w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"9060\"/></w:tabs></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"First3\"><w:name w:val=\"toc 3\"/><w:pPr><w:tabs>"
        "<w:tab w:val=\"left\" w:pos=\"1590\"/><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"9060\"/></w:tabs>"
        "<w:ind w:firstLineChars=\"200\" w:firstLine=\"420\"/></w:pPr></w:style>");
    // `left_stops` is the full list in order, so an extra stop fails just as a missing one does.
    // In the first case the indent of 960 and "1.3" at 360 end at 1320, short of 1590, and one
    // stop is enough. In the wide case 1280 + 800 = 2080 passes it, and 240 more give the second
    // stop at 2320.
    struct Case {
        const char* name;
        QString body;
        QVariant font_size;
        QList<int> left_stops;
    };
    const Case cases[] = {
        {"plain runs", para("1.3\t课题主要工作\t2", "Toc3"), QStringLiteral("小四"), {1590}},
        {"Word's hyperlink and field", field_entry("Toc3", 7, "1.3\t课题主要工作", "2"), QStringLiteral("小四"), {1590}},
        // 三号 (16 pt): 4 characters of indent (1280) and "4.2.4" (800) pass
        // 1590; one character (240) after the number.
        {"a number too wide for the stop", para("4.2.4\t柱状图展示\t4", "Toc3"), QStringLiteral("三号"), {1590, 2320}},
        {"no left stop in the source", para("1.3\t课题主要工作\t2", "Plain3"), QStringLiteral("小四"), {}},
        // The style's first-line indent (two characters, 480) stays under the
        // level's left indent (960): "1.3" (360) ends at 1800, past 1590.
        {"a first-line indent before the number", para("1.3\t课题主要工作\t2", "First3"), QStringLiteral("小四"),
         {1590, 2040}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = fixtures::make_document(c.body, style);
        ASSERT_EQ(TocFormatter::format_document(*doc, with_level_key(config_with(), "font_size", c.font_size)), 1);
        // The stops are read after saving and loading, so the test covers what is written to the
        // file and not just the tree in memory.
        auto out = fixtures::reopen(*doc);
        const docx::Paragraph p = para_at(*out, 0);
        QList<int> left;
        for (const docx::Element& t : p.child("w:pPr").child("w:tabs").children("w:tab"))
            if (t.attr("w:val") == QStringLiteral("left"))
                left << t.attr_int("w:pos");
        EXPECT_EQ(left, c.left_stops);
        EXPECT_EQ(tab_stop(p).attr("w:pos"), FIXTURE_EDGE);
        // The expected text comes from a second, unformatted document built from the same body.
        // The tab between number and heading must not be merged with the one before the page
        // number or dropped.
        EXPECT_EQ(p.text(), para_at(*fixtures::make_document(c.body, style), 0).text());
        // The style keeps its left stop too, for the entries Word rebuilds
        // from it when the table is refreshed.
        QStringList style_stops;
        for (const docx::Element& t :
             out->style_by_id(p.style_id()).child("w:pPr").child("w:tabs").children("w:tab"))
            style_stops << t.attr("w:val") + QLatin1Char(':') + t.attr("w:pos");
        // In the style the right stop at 9060 is replaced by one at the page's edge, while the
        // left stop stays ahead of it. "Plain3" had no left stop and must not gain one, or rebuilt
        // entries would differ from the formatted ones.
        EXPECT_EQ(style_stops, p.style_id() != QStringLiteral("Plain3")
                                   ? QStringList({QStringLiteral("left:1590"), QStringLiteral("right:") + FIXTURE_EDGE})
                                   : QStringList({QStringLiteral("right:") + FIXTURE_EDGE}));
    }
}

TEST(TocFormatter, DefaultIndentsAndSpacingPerLevel)
{
    auto doc = fixtures::make_document(para("第1章\t1", "TOC1") + para("1.1 甲\t2", "TOC2") + para("1.1.1 乙\t3", "TOC3"));
    QVariantMap cfg = config_with();
    for (int level = 1; level <= 5; ++level) {
        // Taking the indent keys out tests the built-in value for an absent setting, which differs
        // from an explicit one: each level below the first adds 2 characters, giving 0, 480 and
        // 960 twips.
        QVariantMap m = cfg.value(QStringLiteral("level%1").arg(level)).toMap();
        m.remove("indent");
        m.remove("indent_unit");
        m.insert("space_after", 3);
        m.insert("space_after_unit", "磅");
        m.insert("line_spacing", "1.0倍行距");
        m.insert("alignment", "左对齐");
        cfg.insert(QStringLiteral("level%1").arg(level), m);
    }
    ASSERT_EQ(TocFormatter::format_document(*doc, cfg), 3);
    EXPECT_EQ(para_at(*doc, 0).child("w:pPr").child("w:ind").attr("w:left"), QStringLiteral("0"));
    EXPECT_EQ(para_at(*doc, 1).child("w:pPr").child("w:ind").attr("w:left"), QStringLiteral("480"));
    EXPECT_EQ(para_at(*doc, 2).child("w:pPr").child("w:ind").attr("w:left"), QStringLiteral("960"));
    const docx::Element sp = para_at(*doc, 2).child("w:pPr").child("w:spacing");
    // 3 points are 60 twentieths. Single spacing is 240, and it means one line only together with
    // the rule "auto"; under another rule the same number would be a fixed height.
    EXPECT_EQ(sp.attr("w:after"), QStringLiteral("60"));
    EXPECT_EQ(sp.attr("w:line"), QStringLiteral("240"));
    EXPECT_EQ(sp.attr("w:lineRule"), QStringLiteral("auto"));
    EXPECT_EQ(para_at(*doc, 2).child("w:pPr").child("w:jc").attr("w:val"), QStringLiteral("left"));
}

// ---------------------------------------------------------------- generated tables

TEST(TocFormatter, WordGeneratedFieldTableKeepsTextAndFields)
{
    const QString body = para("目录") + field_entry("TOC1", 1, "第1章 绪论", "1", true)
                         + field_entry("TOC2", 2, "1.1 研究背景", "2") + field_entry("TOC2", 3, "1.2 方法", "5", false, true)
                         + PAGE_BREAK + para("第1章 绪论", "Heading1");
    auto doc = fixtures::make_document(body);
    // The texts are taken before formatting because the step must leave each one as it was, tab
    // and page number included. Word owns the content of a generated table and the step changes
    // only its look.
    QStringList texts;
    for (size_t i = 0; i < 4; ++i)
        texts << para_at(*doc, i).text();
    const int begins = count_fld(*doc, "begin"), separates = count_fld(*doc, "separate"), ends = count_fld(*doc, "end");
    // One begin mark for the TOC field and one for each of the three PAGEREF fields. If the
    // fixture lost one, the before and after comparison would still agree and prove nothing.
    ASSERT_EQ(begins, 4);

    EXPECT_EQ(TocFormatter::format_document(*doc, config_with()), 4);
    auto out = fixtures::reopen(*doc);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(out->paragraphs().at(i).text(), texts[i]) << i;
    EXPECT_EQ(count_fld(*out, "begin"), begins);
    EXPECT_EQ(count_fld(*out, "separate"), separates);
    EXPECT_EQ(count_fld(*out, "end"), ends);
    const auto instr = out->body().descendants("w:instrText");
    ASSERT_EQ(instr.size(), 4u);
    EXPECT_TRUE(instr.at(0).text().contains(" TOC "));
    EXPECT_EQ(out->body().descendants("w:hyperlink").size(), 3u);

    const docx::Paragraph entry = out->paragraphs().at(2);
    EXPECT_EQ(tab_stop(entry).attr("w:pos"), FIXTURE_EDGE);
    int right_stops = 0;
    for (const docx::Element& t : entry.child("w:pPr").child("w:tabs").children("w:tab"))
        right_stops += t.attr("w:val") == QStringLiteral("right");
    // tab_stop returns the first match, so a leftover stop at 9060 behind the new one would go
    // unseen there. Counting the right stops rules that out.
    EXPECT_EQ(right_stops, 1);
    EXPECT_EQ(entry.child("w:pPr").child("w:ind").attr("w:left"), QStringLiteral("480")) << "level 2 stays indented";
    for (const docx::Run& r : entry.text_runs()) {
        EXPECT_EQ(r.properties().child("w:rFonts").attr("w:eastAsia"), QStringLiteral("宋体"));
        EXPECT_EQ(r.properties().child("w:sz").attr("w:val"), QStringLiteral("24"));
    }
    // The field of the whole table still starts in the first entry, before its hyperlink.
    const docx::Paragraph first = out->paragraphs().at(1);
    ASSERT_FALSE(first.runs().empty());
    // The TOC field has to open ahead of the first link. If its begin mark or instruction moved
    // into or behind the link, the first entry would lie outside the field, and a refresh would
    // leave it standing beside the new table.
    EXPECT_EQ(first.runs().front().child("w:fldChar").attr("w:fldCharType"), QStringLiteral("begin"));
    EXPECT_TRUE(first.runs().front().next().child("w:instrText"));
}

TEST(TocFormatter, FieldTableWithPageNumbersHiddenOrMissing)
{
    {
        auto doc = fixtures::make_document(field_entry("TOC1", 1, "绪论", "3", true, true));
        EXPECT_EQ(TocFormatter::format_document(*doc, config_with({{"show_page_num", false}})), 1);
        docx::Paragraph p = para_at(*doc, 0);
        // Both fields, TOC and PAGEREF, keep their begin and end marks. Removing one half of a
        // pair would leave the field structure broken, and Word would read the text after it as
        // part of a field.
        EXPECT_EQ(count_fld(*doc, "begin"), 2);
        EXPECT_EQ(count_fld(*doc, "end"), 2);
        EXPECT_FALSE(p.child("w:pPr").child("w:tabs"));
        // The separator and the number go; the PAGEREF field stays whole,
        // with an empty result, and the table's field omits page numbers
        // when Word refreshes it.
        EXPECT_EQ(p.text(), QStringLiteral("绪论"));
        EXPECT_EQ(count_fld(*doc, "separate"), 2);
        const auto instr = doc->body().descendants("w:instrText");
        ASSERT_EQ(instr.size(), 2u);
        EXPECT_EQ(instr.at(0).text(), QStringLiteral(" TOC \\o \"1-3\" \\h \\z \\u \\n "));
        EXPECT_EQ(instr.at(1).text(), QStringLiteral(" PAGEREF _Toc1 \\h "));
        auto out = fixtures::reopen(*doc);
        EXPECT_EQ(out->paragraphs().at(0).text(), QStringLiteral("绪论"));
        // The end of the table's field must still come last, after everything that was taken out
        // of the link.
        EXPECT_EQ(p.runs().back().child("w:fldChar").attr("w:fldCharType"), QStringLiteral("end"));
    }
    {
        // One level keeps its numbers: the field's instruction stays as it was.
        auto doc = fixtures::make_document(field_entry("TOC1", 1, "绪论", "3", true) + field_entry("TOC2", 2, "背景", "4", false, true));
        // Only level 2 switches its numbers back on, so the two entries need different treatment
        // within one field.
        QVariantMap cfg = config_with({{"show_page_num", false}});
        QVariantMap level2 = cfg.value("level2").toMap();
        level2.insert("show_page_num", true);
        cfg.insert("level2", level2);
        EXPECT_EQ(TocFormatter::format_document(*doc, cfg), 2);
        EXPECT_EQ(para_at(*doc, 0).text(), QStringLiteral("绪论"));
        EXPECT_EQ(para_at(*doc, 1).text(), QStringLiteral("背景\t4"));
        // The bare \n switch drops page numbers for every level at the next refresh, so it may be
        // added only when no level shows them.
        EXPECT_FALSE(doc->body().descendants("w:instrText").at(0).text().contains(QStringLiteral("\\n")));
    }
    {
        // A table made without page numbers (\n): the estimate is added inside the link.
        auto doc = fixtures::make_document(field_entry("TOC1", 1, "绪论", "", true, true) + PAGE_BREAK
                                           + para("第1章 绪论", "Heading1"));
        EXPECT_EQ(TocFormatter::format_document(*doc, config_with()), 1);
        docx::Paragraph p = para_at(*doc, 0);
        EXPECT_EQ(p.text(), QStringLiteral("绪论\t2"));
        const auto link_runs = p.child("w:hyperlink").children("w:r");
        // Text, tab and number are all inside the link, which makes the number clickable like the
        // entry itself. It is plain text and no new PAGEREF field, hence the single begin mark
        // counted below.
        ASSERT_EQ(link_runs.size(), 3u);
        EXPECT_EQ(docx::Run(link_runs.at(2)).text(), QStringLiteral("2"));
        EXPECT_EQ(count_fld(*doc, "begin"), 1);
        EXPECT_EQ(p.runs().back().child("w:fldChar").attr("w:fldCharType"), QStringLiteral("end"));
    }
}

TEST(TocFormatter, EntriesTheAuthorLeftWithoutANumberGainNone)
{
    // A generated table whose other entries show their pages: an entry
    // whose PAGEREF shows Word's error text, one without a page field, and
    // a front-matter title set in the contents-title style after the table
    // keep their text; only their look changes (or, for the title, nothing).
    const QString styles = QStringLiteral(
        "<w:style w:type=\"paragraph\" w:styleId=\"TocTitle\"><w:name w:val=\"目录标题\"/></w:style>");
    // The heading "附录" in the body matters: it offers a page for the entry of that name, so the
    // missing number is a decision of the step and not a failed lookup. The paragraphs checked are
    // 0 to 6, with the page break at 5 and the symbols title at 6.
    const QString body = para("目  录", "TocTitle") + field_entry("TOC1", 1, "1 绪论", "1", true)
                         + field_entry("TOC2", 2, "1.1 标题2", QStringLiteral("错误！未定义书签。"))
                         + field_entry("TOC1", 3, "附录", "") + field_entry("TOC1", 4, "参考文献", "9", false, true)
                         + PAGE_BREAK + para("主要符号表", "TocTitle") + para("附录", "Heading1");
    auto doc = fixtures::make_document(body, styles);
    QStringList before;
    for (size_t i = 0; i < 7; ++i)
        before << para_at(*doc, i).text();
    const int begins = count_fld(*doc, "begin");

    // The four are the entries. "目  录" with two spaces is not what _is_toc_title accepts, and its
    // style carries no level, so it is not counted.
    EXPECT_EQ(TocFormatter::format_document(*doc, config_with()), 4);
    auto out = fixtures::reopen(*doc);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(out->paragraphs().at(i).text(), before[i]) << i;
    EXPECT_EQ(count_fld(*out, "begin"), begins);
    // These two entries are in the middle of the table, where no field mark follows the link. Any
    // node after the link could come only from the step.
    for (size_t i : {size_t(2), size_t(3)})
        EXPECT_TRUE(out->paragraphs().at(i).child("w:hyperlink").next().empty()) << i << ": nothing added after the link";
    const docx::Paragraph symbols = out->paragraphs().at(6);
    EXPECT_FALSE(symbols.child("w:pPr").child("w:tabs"));
    EXPECT_FALSE(symbols.child("w:pPr").child("w:spacing"));
    // The entry without a number is still restyled like the others.
    EXPECT_EQ(out->paragraphs().at(3).text_runs().front().properties().child("w:sz").attr("w:val"), QStringLiteral("24"));

    // A table none of whose entries shows a number still gets the estimate.
    auto bare = fixtures::make_document(para("目录") + field_entry("TOC1", 1, "绪论", "", true)
                                        + field_entry("TOC1", 2, "结论", "", false, true) + PAGE_BREAK
                                        + para("第1章 绪论", "Heading1"));
    // The rule depends on the whole table: as no entry shows a page, all are filled in. "绪论" gets
    // 2 from its heading after one page break, and "结论" gets 2 as the second entry, since no
    // heading matches it.
    EXPECT_EQ(TocFormatter::format_document(*bare, config_with()), 3);
    EXPECT_EQ(para_at(*bare, 1).text(), QStringLiteral("绪论\t2"));
    EXPECT_EQ(para_at(*bare, 2).text(), QStringLiteral("结论\t2"));
}

// ---------------------------------------------------------------- fields

TEST(TocFields, MarkFieldsForUpdateTwice)
{
    {
        // Marking must be repeatable, as a document may pass through the step more than once. The
        // second call has to find the existing w:updateFields and not add another beside it.
        auto doc = fixtures::make_document(para("正文"));
        TocFormatter::mark_fields_for_update(*doc);
        docx::Element settings = doc->settings();
        ASSERT_EQ(settings.children("w:updateFields").size(), 1u);
        EXPECT_EQ(settings.child("w:updateFields").attr("w:val"), QStringLiteral("true"));
        const QByteArray first = doc->save_to_bytes();
        TocFormatter::mark_fields_for_update(*doc);
        EXPECT_EQ(doc->settings().children("w:updateFields").size(), 1u);
        // The state after the first call is kept as bytes because the second call changes the same
        // document. Comparing the two shows that nothing else was added to the settings either.
        auto a = docx::Document::from_bytes(first);
        auto b = fixtures::reopen(*doc);
        EXPECT_EQ(a->settings().children().size(), b->settings().children().size());
    }
    {
        // The body holds three kinds of place: a nested field pair in an entry, a field inside a
        // table cell and a w:fldSimple. The first two need the dirty mark, so the walk has to go
        // into tables and links; the last is left without one.
        auto doc = fixtures::make_document(
            field_entry("TOC1", 1, "绪论", "1", true, true)
            + QStringLiteral("<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"100\"/></w:tblGrid><w:tr><w:tc><w:p>"
                             "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
                             "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p></w:tc></w:tr></w:tbl>")
            + QStringLiteral("<w:p><w:fldSimple w:instr=\" DATE \"><w:r><w:t>今天</w:t></w:r></w:fldSimple></w:p>"));
        TocFormatter::mark_fields_for_update(*doc);
        TocFormatter::mark_fields_for_update(*doc);
        auto out = fixtures::reopen(*doc);
        for (const docx::Element& f : out->body().descendants("w:fldChar")) {
            const bool begin = f.attr("w:fldCharType") == QStringLiteral("begin");
            // Only the begin mark carries the flag for its field. On the other marks the expected
            // value is a null string, which is what a missing attribute compares equal to.
            EXPECT_EQ(f.attr("w:dirty"), begin ? QStringLiteral("true") : QString());
        }
        EXPECT_FALSE(out->body().descendants("w:fldSimple").at(0).has_attr("w:dirty"));
        EXPECT_EQ(out->settings().child("w:updateFields").attr("w:val"), QStringLiteral("true"));
    }
    {
        // A long body (its walk is spread over threads): every begin mark,
        // at the start, in the middle, in a table and at the end, and no other.
        const QString field = QStringLiteral("<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE "
                                             "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>");
        // The four fields stand first, after paragraph 4501, in the table right behind it and
        // last. If the body is walked in pieces, these places show a piece that is skipped at
        // either end or a table that is not entered.
        QString body = field;
        for (int i = 0; i < 9000; ++i) {
            body += para("正文");
            if (i == 4500)
                body += field + QStringLiteral("<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"100\"/></w:tblGrid><w:tr><w:tc>") +
                        field + QStringLiteral("</w:tc></w:tr></w:tbl>");
        }
        body += field;
        auto doc = fixtures::make_document(body);
        TocFormatter::mark_fields_for_update(*doc);
        int begins = 0;
        for (const docx::Element& f : doc->body().descendants("w:fldChar")) {
            const bool begin = f.attr("w:fldCharType") == QStringLiteral("begin");
            begins += begin ? 1 : 0;
            EXPECT_EQ(f.attr("w:dirty"), begin ? QStringLiteral("true") : QString());
        }
        // The total guards the loop above: it would pass on an empty list, and it could not tell
        // that a field had been lost.
        EXPECT_EQ(begins, 4);
    }
}

// ---------------------------------------------------------------- configuration

TEST(TocConfig, DefaultsAndJsonOverlay)
{
    // The defaults are part of the contract with saved settings, since an overlay names only what
    // it changes. A changed default alters the output of each config that leaves the key out.
    const QVariantMap d = quorvane::default_toc_config();
    EXPECT_EQ(d.value("enabled"), true);
    EXPECT_EQ(d.value("show_levels"), QStringLiteral("3级"));
    EXPECT_EQ(d.value("show_page_num"), true);
    EXPECT_EQ(d.value("page_num_align"), QStringLiteral("右对齐"));
    const QVariantMap title = d.value("title").toMap();
    EXPECT_EQ(title.value("font_name"), QStringLiteral("黑体"));
    EXPECT_EQ(title.value("font_size"), QStringLiteral("小二"));
    EXPECT_EQ(title.value("bold"), true);
    EXPECT_EQ(title.value("alignment"), QStringLiteral("居中对齐"));
    // Left out on purpose for this check: the title has no colour key, yet the formatted title
    // above comes out as 000000, so the formatter has to cope with its absence.
    EXPECT_FALSE(title.contains("color_name"));
    for (int level = 1; level <= 5; ++level) {
        const QVariantMap m = d.value(QStringLiteral("level%1").arg(level)).toMap();
        EXPECT_EQ(m.value("font_size"), QStringLiteral("小四"));
        EXPECT_EQ(m.value("bold"), true);
        EXPECT_DOUBLE_EQ(m.value("indent").toDouble(), 0);
        EXPECT_EQ(m.value("indent_unit"), QStringLiteral("字符"));
        EXPECT_DOUBLE_EQ(m.value("space_before").toDouble(), 0.5);
        EXPECT_EQ(m.value("space_before_unit"), QStringLiteral("行"));
        EXPECT_EQ(m.value("leader_style"), QStringLiteral("点线(......)"));
        EXPECT_EQ(m.value("number_spacing_unit"), QStringLiteral("字符"));
        EXPECT_EQ(m.value("number_style"), QStringLiteral("跟随标题"));
        // The exact size makes a new or dropped key fail here, even when no line above names it.
        EXPECT_EQ(m.size(), 17);
    }

    // Nested maps are merged key by key: a new title size of 18 leaves the title's font name in
    // place, and changes to level 2 do not reach level 1. This is unlike config_with, which swaps
    // whole maps.
    QVariantMap cfg = d;
    const auto json = QJsonDocument::fromJson(
        R"({"show_levels":"2级","show_page_num":false,"title":{"font_size":18},
            "level2":{"leader_style":"无","indent":4}})").object();
    // An empty string means success; otherwise the result is a message for the user.
    EXPECT_EQ(quorvane::read_toc_config(json, cfg), QString());
    EXPECT_EQ(cfg.value("show_levels"), QStringLiteral("2级"));
    EXPECT_EQ(cfg.value("show_page_num"), false);
    EXPECT_DOUBLE_EQ(cfg.value("title").toMap().value("font_size").toDouble(), 18);
    EXPECT_EQ(cfg.value("title").toMap().value("font_name"), QStringLiteral("黑体"));
    EXPECT_EQ(cfg.value("level2").toMap().value("leader_style"), QStringLiteral("无"));
    EXPECT_DOUBLE_EQ(cfg.value("level2").toMap().value("indent").toDouble(), 4);
    EXPECT_EQ(cfg.value("level1").toMap().value("leader_style"), QStringLiteral("点线(......)"));

    // The message must name the full path of the offending key, such as "title.colour", because
    // the same key name occurs in several maps. The cases cover unknown keys, values of the wrong
    // type, a plain value where a map belongs, and values outside the allowed set.
    struct Bad { const char* json; const char* key; };
    for (const Bad& b : std::initializer_list<Bad>{
             {R"({"levels":"2级"})", "levels"},
             {R"({"show_page_num":"是"})", "show_page_num"},
             {R"({"title":{"colour":"红色"}})", "title.colour"},
             {R"({"level3":{"indent":"两格"}})", "level3.indent"},
             {R"({"level1":"宋体"})", "level1"},
             {R"({"show_levels":"全部"})", "show_levels"},
             {R"({"level2":{"number_style":"1.1"}})", "level2.number_style"}}) {
        // Each case starts from a fresh copy of the defaults, so the comparison at the end shows
        // what this one overlay did. The reader has to check before it writes, or a fault in a
        // late key would leave earlier ones applied.
        QVariantMap c = d;
        const QString error = quorvane::read_toc_config(QJsonDocument::fromJson(b.json).object(), c);
        EXPECT_TRUE(error.contains(QString::fromUtf8(b.key))) << b.json << " → " << error.toStdString();
        EXPECT_EQ(c, d) << b.json;  // a rejected overlay changes nothing
    }
}

TEST(TocFormatter, WordContentsInsideAContentControlAreFound)
{
    // Word's own table: a content control of the "Table of Contents" gallery
    // holding the title and the entries; the field code written without a
    // leading blank; a level-2 style with an indent of its own.
    QString entries = field_entry("TOC1", 1, "第1章 绪论", "1", true) + field_entry("TOC2", 2, "1.1 研究背景", "2")
                      + field_entry("TOC2", 3, "1.2 方法", "5", false, true);
    // Only the table's own instruction contains this string. The PAGEREF codes keep their leading
    // blank, so the test varies one thing.
    entries.replace(QStringLiteral(" TOC \\o"), QStringLiteral("TOC \\o"));
    const QString body = para("封面") + PAGE_BREAK
                         + "<w:sdt><w:sdtPr><w:docPartObj><w:docPartGallery w:val=\"Table of Contents\"/>"
                           "<w:docPartUnique/></w:docPartObj></w:sdtPr><w:sdtContent>"
                         + para("目录") + entries + "</w:sdtContent></w:sdt>" + PAGE_BREAK
                         + para("第1章 绪论", "Heading1");
    auto doc = fixtures::make_document(body);
    // The indent goes into the style after the document is built, and 200 stands for 2 characters.
    // It is there so that the fallback indent of 480 twips for level-2 lines has a reason not to
    // apply.
    doc->style_by_id("TOC2").ensure_child("w:pPr").ensure_child("w:ind").set_attr("w:leftChars", 200);
    EXPECT_TRUE(TocFormatter::_document_has_field(*doc, QStringLiteral("TOC")));
    EXPECT_EQ(kinds(TocFormatter::_iter_toc_paragraphs(*doc)), QStringLiteral("122T"));
    EXPECT_EQ(TocFormatter::format_document(*doc, config_with()), 4);

    auto out = fixtures::reopen(*doc);
    const docx::Element sdt = out->body().child("w:sdt");
    // The paragraphs are read as direct children of the control's content, and there must still be
    // four. Had the step moved or rebuilt them outside, Word would no longer treat them as its own
    // table.
    const std::vector<docx::Element> ps = sdt.child("w:sdtContent").children("w:p");
    ASSERT_EQ(ps.size(), 4u);
    EXPECT_EQ(docx::Paragraph(ps[1]).text(), QStringLiteral("第1章 绪论\t1"));
    EXPECT_EQ(tab_stop(docx::Paragraph(ps[1])).attr("w:pos"), FIXTURE_EDGE);
    // The level-2 entries keep the indent their style gives them.
    for (size_t i : {2u, 3u})
        EXPECT_FALSE(docx::Paragraph(ps[i]).properties().child("w:ind").has_attr("w:left")) << i;
    // The style's indent is kept in the style as well, so entries that Word rebuilds line up with
    // the ones formatted here.
    EXPECT_EQ(out->style_by_id("TOC2").child("w:pPr").child("w:ind").attr("w:leftChars"), QStringLiteral("200"));
    EXPECT_EQ(docx::Paragraph(ps[0]).runs().front().properties().child("w:rFonts").attr("w:eastAsia"),
              QStringLiteral("黑体"));
}

TEST(TocFormatter, RestyledEntriesLeaveALineGrid)
{
    // On a line grid (Word's Chinese pages have one) every line is rounded
    // up to whole grid lines: entries at 1.5 lines would take two and double
    // the contents. An entry given a new line spacing in a section with a
    // line grid leaves it (w:snapToGrid 0, before w:spacing as Word orders
    // them); an entry that had that spacing already, or a page without a
    // line grid, gets nothing.
    const QString lines = "<w:docGrid w:type=\"lines\" w:linePitch=\"312\"/>";
    // `grid` goes into the section and `ppr` into the entry, so the cases vary the two conditions
    // separately. `off` is true only where both hold: a grid with a line type, and a spacing the
    // step really changes.
    struct Case {
        const char* name;
        QString grid, ppr;
        bool off;
    };
    const Case cases[] = {
        {"no grid", {}, {}, false},
        {"a pitch without a type is no grid", "<w:docGrid w:linePitch=\"312\"/>", {}, false},
        {"lines", lines, {}, true},
        {"lines and characters", "<w:docGrid w:type=\"linesAndChars\" w:linePitch=\"312\" w:charSpace=\"0\"/>", {}, true},
        {"single spacing before", lines, "<w:spacing w:line=\"240\" w:lineRule=\"auto\"/>", true},
        {"already 1.5 lines", lines, "<w:spacing w:line=\"360\" w:lineRule=\"auto\"/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = fixtures::make_document(para("目录") + para("第1章 绪论\t1", "TOC1", c.ppr) + PAGE_BREAK +
                                           para("第1章 绪论", "Heading1") +
                                           "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>" + c.grid + "</w:sectPr>");
        ASSERT_EQ(TocFormatter::format_document(*doc, config_with()), 2);
        auto again = fixtures::reopen(*doc);
        // The spacing is 360 in every case, the last one included, where it was there before. The
        // grid setting is what tells the cases apart.
        const docx::Element ppr = again->paragraphs().at(1).properties();
        EXPECT_EQ(ppr.child("w:spacing").attr("w:line"), QStringLiteral("360"));
        // The test asks whether the element exists, and its value is checked only afterwards. An
        // element written with a value of 1 in the other cases would be a change nobody asked for.
        EXPECT_EQ(bool(ppr.child("w:snapToGrid")), c.off);
        if (c.off) {
            EXPECT_EQ(ppr.child("w:snapToGrid").attr("w:val"), QStringLiteral("0"));
            // The next sibling has to be w:spacing itself. The schema fixes the order of children
            // in w:pPr, and an element in the wrong place makes the file invalid even though its
            // value is right.
            EXPECT_EQ(ppr.child("w:snapToGrid").next().tag(), QStringLiteral("w:spacing"));
        }
    }
}
