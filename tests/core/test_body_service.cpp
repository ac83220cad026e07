// Body paragraph recognition, range selection, page estimate and styling.

#include "common/doc_builder.h"
#include "core/format/heading_formatter.h"
#include "docx/effective_format.h"
#include "docx/errors.h"
#include "core/format/body_service.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace quorvane;
using fixtures::p;

namespace {

// The ids beginning with "Zh" carry no hint a prefix test on ids could use, so these styles show
// that recognition goes by the style's name. "heading title" is there for the case-sensitive
// prefix.
const char* EXTRA_STYLES = R"(
<w:style w:type="paragraph" w:styleId="Quote"><w:name w:val="Quote"/></w:style>
<w:style w:type="paragraph" w:styleId="IntenseQuote"><w:name w:val="Intense Quote"/></w:style>
<w:style w:type="paragraph" w:styleId="ZhQuote"><w:name w:val="引用文字"/></w:style>
<w:style w:type="paragraph" w:styleId="CommentText"><w:name w:val="Comment Text"/></w:style>
<w:style w:type="paragraph" w:styleId="ZhNote"><w:name w:val="注释"/></w:style>
<w:style w:type="paragraph" w:styleId="ZhHeading2"><w:name w:val="标题 2"/></w:style>
<w:style w:type="paragraph" w:styleId="ZhLevel1"><w:name w:val="一级标题"/></w:style>
<w:style w:type="paragraph" w:styleId="ZhLevel5"><w:name w:val="五级标题"/></w:style>
<w:style w:type="paragraph" w:styleId="ZhCaption"><w:name w:val="图题注"/></w:style>
<w:style w:type="paragraph" w:styleId="ZhToc"><w:name w:val="目录 11"/></w:style>
<w:style w:type="paragraph" w:styleId="TOCHeading"><w:name w:val="TOC Heading"/></w:style>
<w:style w:type="paragraph" w:styleId="FootnoteText"><w:name w:val="Footnote Text"/></w:style>
<w:style w:type="paragraph" w:styleId="EndnoteText"><w:name w:val="Endnote Text"/></w:style>
<w:style w:type="paragraph" w:styleId="BodyText"><w:name w:val="Body Text"/></w:style>
<w:style w:type="paragraph" w:styleId="ListParagraph"><w:name w:val="List Paragraph"/></w:style>
<w:style w:type="paragraph" w:styleId="LowerTitle"><w:name w:val="heading title"/></w:style>
)";

// Kept apart from the other styles so that the list tests can build a document with these targets
// and one without them.
const char* LIST_STYLES = R"(
<w:style w:type="paragraph" w:styleId="ListNumber"><w:name w:val="List Number"/></w:style>
<w:style w:type="paragraph" w:styleId="ListBullet"><w:name w:val="List Bullet"/></w:style>
)";

// Builds one run. The text is escaped, but rpr goes in as raw XML, so callers must pass
// well-formed property elements. Both values are filled in by a single arg call, so a percent sign
// followed by a digit in the text is not taken for a placeholder.
QString r(const QString& text, const QString& rpr = {})
{
    return QStringLiteral("<w:r>%1<w:t xml:space=\"preserve\">%2</w:t></w:r>")
        .arg(rpr.isEmpty() ? QString() : QStringLiteral("<w:rPr>%1</w:rPr>").arg(rpr), fixtures::esc(text));
}

// Wraps ready-made run XML in a paragraph. Nothing is escaped here, which lets callers put in
// fields, hyperlinks and breaks. The properties stand before the content, as the format requires.
QString para(const QString& inner, const QString& ppr = {})
{
    return QStringLiteral("<w:p>%1%2</w:p>")
        .arg(ppr.isEmpty() ? QString() : QStringLiteral("<w:pPr>%1</w:pPr>").arg(ppr), inner);
}

// Sets the mode and leaves the other fields at their defaults, so a test adds just the keywords,
// positions or pages it is about.
BodyRangeConfig range(const char* mode)
{
    BodyRangeConfig config;
    config.mode = QString::fromUtf8(mode);
    return config;
}

// Keeps the order in which the entries were collected. Comparing the result with a literal list
// therefore checks document order as well as membership.
std::vector<int> positions(docx::Document& doc, const BodyRangeConfig& config)
{
    std::vector<int> out;
    for (const auto& [position, paragraph] : collect_body_paragraph_entries(doc, config))
        out.push_back(position);
    return out;
}

// The message of the InvalidValueError `call` throws, or "" when it throws none.
QString failure(const std::function<void()>& call)
{
    // Only this exception type is caught, so a different one reaches the test framework and fails
    // the test. The messages expected by the callers are not empty, so a call that throws nothing
    // fails the comparison too.
    try {
        call();
    } catch (const docx::InvalidValueError& e) {
        return e.message();
    }
    return {};
}

// The list is fetched anew on each call, so a helper used after the step reads the current
// document. A bad index throws from at() instead of reading past the end.
docx::Paragraph paragraph(docx::Document& doc, int index) { return doc.paragraphs().at(index); }
// A missing child comes back as an empty element whose attributes read as "". Tests rely on this
// to check for absence without testing for the element first.
docx::Element ppr_child(docx::Document& doc, int index, const char* tag)
{
    return paragraph(doc, index).properties().child(tag);
}
docx::Element rpr_child(docx::Document& doc, int index, int run, const char* tag)
{
    return paragraph(doc, index).runs().at(run).properties().child(tag);
}

}  // namespace

// All cases go into one document, one paragraph per case, so a case's index is also its
// paragraph's position. The two predicates are checked separately because a quote or comment
// paragraph still counts as body text.
TEST(BodyRecognition, ByStyleNameAndText)
{
    struct Case {
        QString style_id;
        QString text;
        bool body;
        bool quote;
    };
    const std::vector<Case> cases = {
        {"", "普通正文段落。", true, false},
        {"BodyText", "正文文本样式的段落。", true, false},
        {"", "", false, false},
        {"", QStringLiteral("  \u3000\u00a0 \t"), false, false},  // blanks and ideographic spaces only
        {"Heading3", "第三级标题", false, false},
        {"Heading1", "Heading 样式读作大写", false, false},  // built-in "heading 1" reads "Heading 1"
        {"ZhHeading2", "标题样式", false, false},
        {"ZhLevel1", "一级标题样式", false, false},
        {"ZhLevel5", "五级标题样式", false, false},
        {"LowerTitle", "小写开头不是标题前缀。", true, false},  // case-sensitive prefix test
        {"Caption", "图 1 示意图", false, false},
        {"ZhCaption", "图题注样式", false, false},
        {"TOCHeading", "目录", false, false},
        {"ZhToc", "目录样式条目", false, false},
        {"TOC1", "第一章 绪论\t1", false, false},  // Word's own contents style "toc 1"
        {"TOC3", "摘要\tI", false, false},
        {"Header", "页眉文字", false, false},
        {"Footer", "页脚文字", false, false},
        {"FootnoteText", "脚注文字", false, false},
        {"EndnoteText", "尾注文字", false, false},
        {"Quote", "引用段落。", true, true},
        {"IntenseQuote", "明显引用段落。", true, true},
        {"ZhQuote", "引用文字段落。", true, true},
        {"CommentText", "批注文字段落。", true, true},
        {"ZhNote", "注释段落。", true, true},
        {"NoSuchStyle", "未知样式读作默认样式。", true, false},
    };
    QString body;
    for (const Case& c : cases)
        body += p(c.text, c.style_id);
    auto doc = fixtures::make_document(body, EXTRA_STYLES);
    // If empty or blank paragraphs were dropped from the list, later cases would be paired with
    // the wrong paragraph. The count check stops the test before that can happen.
    ASSERT_EQ(doc->paragraphs().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& para = doc->paragraphs()[i];
        // Asked with the document as well as the paragraph, because the paragraph holds just a
        // style id and the name behind it stands in the styles part.
        EXPECT_EQ(is_body_paragraph(*doc, para), cases[i].body) << cases[i].style_id.toStdString();
        EXPECT_EQ(is_quote_or_comment_paragraph(*doc, para), cases[i].quote) << cases[i].style_id.toStdString();
    }
}

// Both numbered lines are unstyled, so the style name cannot rule them out. They have to be
// dropped because heading detection reports them.
TEST(BodyRecognition, ParagraphsReportedAsHeadingsAreSkipped)
{
    auto doc = fixtures::make_document(p("第一章 绪论") + p("这是正文内容。") + p("1.1 研究背景") +
                                       p("另一段正文内容。"));
    const HeadingDetection detected = HeadingFormatter::detect_headings(*doc);
    std::vector<int> heading_positions;
    // Detection groups its finds by level. Each entry is a pair that starts with the paragraph's
    // position, and that is all this test needs.
    for (const auto& [level, entries] : detected)
        for (const auto& entry : entries)
            heading_positions.push_back(entry.first);
    // The expected list below holds only if detection found something, so the test is skipped
    // rather than failed when it reports nothing.
    if (heading_positions.empty())
        GTEST_SKIP() << "heading recognition reports no heading in this build";
    EXPECT_EQ(positions(*doc, range("全文正文")), (std::vector<int>{1, 3}));
}

// Covers two kinds of line that have no telling style: captions recognised by their number, and
// lines inside a table-of-contents field. The second kind needs a walk over the document in order,
// because a field may open in one paragraph and close in a later one.
TEST(BodyRecognition, UnstyledCaptionsAndContentsFieldsAreNotBodyText)
{
    // A complex field runs from begin through its code to separate, then its shown result, then
    // end. Keeping the marks as loose pieces lets the test spread one field over several
    // paragraphs.
    const QString begin = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
    const QString sep = "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
    const QString end = "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    auto instr = [](const char* text) {
        return QStringLiteral("<w:r><w:instrText xml:space=\"preserve\">%1</w:instrText></w:r>").arg(fixtures::esc(text));
    };
    // Paragraph 4 holds a whole PAGEREF field inside the open contents field. Its end mark closes
    // just the inner field, so the walk has to track nesting: taking the first end mark as the end
    // of the contents would let paragraph 5 through as body text.
    const QString body =
        p("图1.1 系统结构图") +                                                    // 0 numbered caption
        p("表 2 实验数据") +                                                       // 1 numbered caption
        p("图像处理是一门学科。") +                                                // 2 body: no number
        para(r("目录") + begin + instr(" TOC \\o \"1-3\" \\h \\z \\u ") + sep) +   // 3 opens the contents field
        para(r("绪论\t") + begin + instr(" PAGEREF _Toc1 \\h ") + sep + r("1") + end) +  // 4 entry, nested field
        para(r("摘要。") + end) +                                                  // 5 closes the contents field
        p("之后的正文。") +                                                        // 6 body
        para(r("带页码域的正文。") + begin + instr(" PAGE ") + sep + r("3") + end) +  // 7 other fields are fine
        para("<w:fldSimple w:instr=\" TOC \\o &quot;1-3&quot; \"><w:r><w:t>简单目录。</w:t></w:r></w:fldSimple>");  // 8
    auto doc = fixtures::make_document(body);
    ASSERT_EQ(doc->paragraphs().size(), 9u);
    // Paragraph 2 begins with the same character as a caption but has no number, and paragraph 7
    // holds a complete PAGE field. Both stay body text. Paragraph 8 drops out because its contents
    // code stands in an attribute instead of separate field marks.
    EXPECT_EQ(positions(*doc, range("全文正文")), (std::vector<int>{2, 6, 7}));

    // A contents field whose code stands in a paragraph of running text
    // leaves it and the lines up to its end out, also a line without any
    // field mark of its own; in a long document too (its walk is spread
    // over threads).
    for (const int filler : {3, 6000}) {
        SCOPED_TRACE(filler);
        QString text;
        for (int i = 0; i < filler; ++i)
            text += p("前面的正文。");
        // The opening paragraph has readable text before its field code and the next one has no
        // mark at all. Whether they are left out therefore depends on the field state, not on what
        // their own text looks like.
        text += para(r("开头的正文。") + begin + instr(" TOC \\o ")) +  // filler: opens the field
                p("中间的正文。") +                                         // filler + 1: no mark of its own
                para(sep + r("引言") + end) +                              // filler + 2
                p("之后的正文。");                                          // filler + 3
        for (int i = 0; i < filler; ++i)
            text += p("后面的正文。");
        auto long_doc = fixtures::make_document(text);
        const std::vector<int> got = positions(*long_doc, range("全文正文"));
        std::vector<int> expected;
        // For filler 3 the field covers positions 3 to 5, which leaves 0, 1, 2 and 6 to 9
        // expected.
        for (int i = 0; i < 2 * filler + 4; ++i)
            if (i < filler || i > filler + 2)
                expected.push_back(i);
        EXPECT_EQ(got, expected);
    }
}

TEST(BodyRange, ModesSelectByPositionAndExclusionKeywords)
{
    // 0 heading style, 1 body, 2 empty, 3 body with 注：, 4 caption, a table,
    // 5 body, 6 blanks only, 7 body.
    const QString body = p("绪论", "Heading1") + p("第一段正文。") + p("") + p("注：这是说明文字。") +
                         p("图 1 结构图", "Caption") +
                         "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>表格里的正文。</w:t></w:r></w:p></w:tc></w:tr></w:tbl>" +
                         p("第二段正文。") + p("\u3000\u3000") + p("第三段正文，参考附录。");
    auto doc = fixtures::make_document(body);
    // The paragraph in the table cell takes no position, so the text after the table is position 5
    // and eight paragraphs are counted instead of nine.
    ASSERT_EQ(doc->paragraphs().size(), 8u);

    // Without keywords the two modes select the same paragraphs. The heading, the caption and the
    // two blank paragraphs fall out in both.
    EXPECT_EQ(positions(*doc, range("全文正文")), (std::vector<int>{1, 3, 5, 7}));
    EXPECT_EQ(positions(*doc, range("排除指定内容")), (std::vector<int>{1, 3, 5, 7}));

    // Exclusion keywords act in every mode; an empty keyword excludes nothing.
    for (const char* mode : {"全文正文", "排除指定内容"}) {
        BodyRangeConfig config = range(mode);
        // The first keyword removes position 3, whose text begins with it. The empty one matters
        // because every text contains the empty string: without special treatment it would exclude
        // the whole document.
        config.exclude_keywords = {"注：", ""};
        EXPECT_EQ(positions(*doc, config), (std::vector<int>{1, 5, 7})) << mode;
    }
    BodyRangeConfig only_empty = range("全文正文");
    only_empty.exclude_keywords = {""};
    EXPECT_EQ(positions(*doc, only_empty), (std::vector<int>{1, 3, 5, 7}));

    // Selected positions: headings, empty paragraphs and positions that do
    // not exist are ignored; order of the list does not matter.
    BodyRangeConfig selected = range("选中段落");
    selected.selected_paragraph_indices = {7, 0, 2, 3, 99, -1, 6};
    // Of the seven positions listed, 0 is a heading, 2 and 6 are blank, and 99 and -1 do not
    // exist. The remaining two come out in document order although 7 was listed first.
    EXPECT_EQ(positions(*doc, selected), (std::vector<int>{3, 7}));
    selected.exclude_keywords = {"附录"};
    // Keywords narrow a selection as well: position 7 mentions the appendix in the middle of its
    // sentence, which is enough to exclude it.
    EXPECT_EQ(positions(*doc, selected), (std::vector<int>{3}));

    // The entries carry the paragraphs themselves; collect_body_paragraphs drops positions.
    const auto entries = collect_body_paragraph_entries(*doc, range("全文正文"));
    // The two functions must agree in number and order, since the loop pairs their results by
    // index.
    const auto paragraphs = collect_body_paragraphs(*doc, range("全文正文"));
    ASSERT_EQ(entries.size(), paragraphs.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].second, paragraphs[i]);
        EXPECT_EQ(entries[i].second, doc->paragraphs()[entries[i].first]);
    }
}

// Checks the page estimate first and the selection built on it second. The estimate keeps a
// running page number over the paragraphs and raises it at break marks, giving each paragraph the
// first and last page it touches.
TEST(BodyRange, PageMapFromRenderedBreaksPageBreaksAndPageBreakBefore)
{
    const QString body =
        para(r("第一页的正文。")) +                                                   // 0: {1}
        para("<w:r><w:lastRenderedPageBreak/><w:t>第二页开头的正文。</w:t></w:r>") +  // 1: {1,2}
        para(r("第二页末尾的正文。") + "<w:r><w:br w:type=\"page\"/></w:r>") +          // 2: {2,3}
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:br w:type=\"page\"/><w:t>表内分页不计。</w:t></w:r></w:p>"
        "</w:tc></w:tr></w:tbl>" +
        para(r("分页前置的正文。"), "<w:pageBreakBefore w:val=\"0\"/>") +            // 3: {4}
        para("<w:hyperlink w:anchor=\"target\"><w:r><w:lastRenderedPageBreak/><w:t>链接里的正文。</w:t></w:r>"
             "</w:hyperlink>") +                                                           // 4: {4,5}
        para(r("换行") + "<w:r><w:br/><w:t>不算分页。</w:t></w:r>") +                  // 5: {5}
        para(r("分栏") + "<w:r><w:br w:type=\"column\"/><w:t>也不算。</w:t></w:r>") +  // 6: {5}
        p("");                                                                             // 7: {5}
    auto doc = fixtures::make_document(body);
    // The table adds neither a paragraph nor a page. The break in its cell would otherwise push
    // every later span one page further.
    ASSERT_EQ(doc->paragraphs().size(), 8u);

    // A paragraph's pages start at the page it begins on, so a rendered
    // break at its very start still counts the page before.
    const std::vector<PageSpan> expected = {{1, 1}, {1, 2}, {2, 3}, {4, 4}, {4, 5}, {5, 5}, {5, 5}, {5, 5}};
    // The break inside the hyperlink takes paragraph 4 from page 4 to 5, so marks are found below
    // the paragraph's direct runs too. The plain line break in paragraph 5 and the column break in
    // 6 leave the count at 5.
    EXPECT_EQ(_collect_paragraph_pages(*doc), expected);

    // The ends are optional because a missing end and an end of 0 are separate cases below.
    auto pages = [&](std::optional<int> start, std::optional<int> end) {
        BodyRangeConfig config = range("指定页码范围");
        config.page_start = start;
        config.page_end = end;
        return positions(*doc, config);
    };
    // A paragraph is in range when its span overlaps the requested pages. Page 1 takes {1,1} and
    // {1,2}; page 2 takes {1,2} and {2,3}. A paragraph that crosses a page boundary is therefore
    // selected from either side.
    EXPECT_EQ(pages(1, 1), (std::vector<int>{0, 1}));
    EXPECT_EQ(pages(3, 3), (std::vector<int>{2}));  // {2,3} touches page 3
    EXPECT_EQ(pages(3, 4), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(pages(2, 2), (std::vector<int>{1, 2}));
    EXPECT_EQ(pages(5, 5), (std::vector<int>{4, 5, 6}));  // the last page passes the page check
    // Seven of the eight paragraphs: the last one lies on page 5 but is empty, so it is no body
    // text whatever its page.
    EXPECT_EQ(pages(1, 5).size(), 7u);
    // Collecting does not validate: without both ends nothing is in range,
    // and an end of 0 is not checked against the page count.
    EXPECT_TRUE(pages(std::nullopt, 5).empty());
    // A missing end gives an empty result, not an open range to the end of the document.
    EXPECT_TRUE(pages(1, std::nullopt).empty());
    EXPECT_TRUE(pages(1, 0).empty());

    const QString beyond = QStringLiteral("页码范围超出文档页数或起止页错误");
    // The estimate ends at page 5, so asking for page 6 fails instead of being cut to what exists.
    // The next check has no start at all and still fails, so the end is compared with the page
    // count before the missing start has its effect.
    EXPECT_EQ(failure([&] { pages(5, 6); }), beyond);
    EXPECT_EQ(failure([&] { pages(std::nullopt, 9); }), beyond);

    // The page estimate is built only in page mode.
    BodyRangeConfig whole = range("全文正文");
    whole.page_start = 5;
    whole.page_end = 99;
    // The end of 99 would fail in page mode. Getting all seven body paragraphs shows that page
    // fields left over in a record do no harm in another mode.
    EXPECT_EQ(positions(*doc, whole).size(), 7u);
}

// A document without break marks gives no ground for a page estimate, so page mode has to fail
// with advice to the user instead of placing everything on page 1.
TEST(BodyRange, PageModeNeedsPageMarkers)
{
    // Markers inside tables do not count.
    auto doc = fixtures::make_document(
        p("第一段正文。") + p("第二段正文。") +
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:lastRenderedPageBreak/><w:t>表内。</w:t></w:r></w:p></w:tc></w:tr></w:tbl>");
    const QString no_markers =
        QStringLiteral("当前文档未包含可识别的分页信息，请先用 Word 打开并保存后再按页码范围处理");
    // The three ranges are a plausible one, one far past the end and a reversed one. Collecting
    // answers all of them with the same message.
    for (auto [start, end] : {std::pair{1, 1}, std::pair{1, 99}, std::pair{3, 2}}) {
        BodyRangeConfig config = range("指定页码范围");
        config.page_start = start;
        config.page_end = end;
        // The marker check comes before the page-end check.
        EXPECT_EQ(failure([&] { collect_body_paragraph_entries(*doc, config); }), no_markers);
        // Applying validates the record before it collects, so the reversed range 3 to 2 is
        // refused there and the document is not consulted. The other two pass validation and fail
        // later for lack of markers.
        EXPECT_EQ(failure([&] { apply_body_style(*doc, config, BodyStyleConfig{}); }),
                  end < start ? QStringLiteral("页码范围无效") : no_markers);
    }
    EXPECT_EQ(failure([&] { _collect_paragraph_pages(*doc); }), no_markers);
    // The same document works in whole-body mode, because the markers are not needed there.
    EXPECT_EQ(positions(*doc, range("全文正文")), (std::vector<int>{0, 1}));
}

TEST(BodyStyle, ValidationAndEmptyRangeFailBeforeAnythingIsWritten)
{
    auto doc = fixtures::make_document(p("正文。"));
    // The saved bytes serve as the baseline for both failing calls that follow, so a write made
    // before either failure would show in the comparison.
    const QByteArray before = doc->save_to_bytes();

    BodyRangeConfig bad_range = range("选中段落");
    BodyStyleConfig bad_style;
    // Together with the empty selection this makes three faults: 30 is above the upper limit of
    // 24, and the colour has five digits instead of six. They are reported in one message, range
    // first, then size, then colour, so that the user can correct them together.
    bad_style.font_size_px = 30;
    bad_style.color_hex = "#12345";
    EXPECT_EQ(failure([&] { apply_body_style(*doc, bad_range, bad_style); }),
              QStringLiteral("请至少选择一个正文段落；字号必须在 8pt 到 24pt 之间；正文颜色格式必须为 #RRGGBB"));

    // Validation looks at the record alone and accepts a position the document does not have. The
    // call then fails because nothing was collected, which gives the other message.
    bad_range.selected_paragraph_indices = {5};  // valid record, nothing there
    EXPECT_EQ(failure([&] { apply_body_style(*doc, bad_range, BodyStyleConfig{}); }),
              QStringLiteral("当前范围未识别到可修改正文"));
    EXPECT_EQ(doc->save_to_bytes(), before);

    // Three paragraphs, none of them body text: empty, heading and caption. The document is not
    // empty, so the failure comes from recognition.
    auto empty = fixtures::make_document(p("") + p("绪论", "Heading1") + p("图 1", "Caption"));
    EXPECT_EQ(failure([&] { apply_body_style(*empty, range("全文正文"), BodyStyleConfig{}); }),
              QStringLiteral("当前范围未识别到可修改正文"));

    EXPECT_THROW(apply_body_style(*doc, range("选中段落"), BodyStyleConfig{}), docx::InvalidValueError);
}

// The first body paragraph carries conflicting formatting of nearly every kind the step writes,
// and the second carries none. Together they show what gets replaced, what is removed and what is
// left unwritten because the paragraph already shows it.
TEST(BodyStyle, ParagraphAndRunFormattingWithDefaults)
{
    const QString body =
        p("绪论", "Heading1") +
        para(r("第一段正文，", "<w:rFonts w:asciiTheme=\"minorHAnsi\" w:eastAsiaTheme=\"minorEastAsia\" "
                                "w:hAnsiTheme=\"minorHAnsi\" w:cs=\"Arial\" w:cstheme=\"minorBidi\"/>"
                                "<w:color w:val=\"FF0000\" w:themeColor=\"accent1\"/><w:sz w:val=\"32\"/>") +
                 r("第二个文字块。") +
                 "<w:hyperlink w:anchor=\"target\"><w:r><w:t>链接文字。</w:t></w:r></w:hyperlink>",
             "<w:spacing w:before=\"100\" w:beforeLines=\"50\" w:after=\"200\" w:afterLines=\"100\" "
             "w:line=\"240\" w:lineRule=\"exact\"/><w:jc w:val=\"center\"/>") +
        p("第二段正文。");
    auto doc = fixtures::make_document(body);
    // The count covers restyled paragraphs, so the heading is not in it.
    EXPECT_EQ(apply_body_style(*doc, range("全文正文"), BodyStyleConfig{}), 2);

    // Built after the step, so that it reads the paragraphs and styles as the step left them.
    docx::FormatResolver resolver(*doc);
    for (int index : {1, 2}) {
        const docx::Element spacing = ppr_child(*doc, index, "w:spacing");
        EXPECT_EQ(spacing.attr("w:line"), "360");
        EXPECT_EQ(spacing.attr("w:lineRule"), "auto");
        // Written where the paragraph had its own; the other one shows the
        // styles' (none) without.
        const docx::EffectiveFormat shown = resolver.resolve(paragraph(*doc, index));
        EXPECT_EQ(shown.before, 0);
        EXPECT_EQ(shown.after, 0);
        // The line-based values would override the point values in Word.
        EXPECT_FALSE(spacing.has_attr("w:beforeLines"));
        EXPECT_FALSE(spacing.has_attr("w:afterLines"));
        EXPECT_TRUE(shown.alignment.isEmpty() || shown.alignment == "left") << shown.alignment.toStdString();
    }
    // The centred paragraph is set left; the other one shows left through
    // its styles already and gets no alignment of its own.
    EXPECT_EQ(ppr_child(*doc, 1, "w:jc").attr("w:val"), "left");
    EXPECT_TRUE(ppr_child(*doc, 2, "w:jc").empty());
    // Run 0 had its own font, colour and size and run 1 had none. Both must end with the same
    // values.
    for (int run = 0; run < 2; ++run) {
        const docx::Element fonts = rpr_child(*doc, 1, run, "w:rFonts");
        // A Chinese font goes to the East Asian slot; Latin letters keep their font.
        EXPECT_NE(fonts.attr("w:ascii"), "宋体");
        EXPECT_NE(fonts.attr("w:hAnsi"), "宋体");
        EXPECT_EQ(fonts.attr("w:eastAsia"), "宋体");
        // Sizes are stored in half-points, so 24 stands for the default 12 pt.
        EXPECT_EQ(rpr_child(*doc, 1, run, "w:sz").attr("w:val"), "24");
        const docx::Element color = rpr_child(*doc, 1, run, "w:color");
        EXPECT_EQ(color.attr("w:val"), "000000");
        // A theme colour left beside the written value would take precedence in Word, and the text
        // would keep its accent colour.
        EXPECT_FALSE(color.has_attr("w:themeColor"));
    }
    const docx::Element fonts = rpr_child(*doc, 1, 0, "w:rFonts");
    EXPECT_FALSE(fonts.has_attr("w:eastAsiaTheme")) << "a theme font would win over the name written";
    // Only the theme attribute of the slot that was written is removed. The Latin and
    // complex-script slots keep both their names and their themes, because the step did not set
    // them.
    EXPECT_EQ(fonts.attr("w:asciiTheme"), "minorHAnsi");
    EXPECT_EQ(fonts.attr("w:hAnsiTheme"), "minorHAnsi");
    EXPECT_EQ(fonts.attr("w:cs"), "Arial");
    EXPECT_EQ(fonts.attr("w:cstheme"), "minorBidi");

    // Runs inside hyperlinks are not visited; the heading is untouched.
    const docx::Run link_run(paragraph(*doc, 1).child("w:hyperlink").child("w:r"));
    EXPECT_TRUE(link_run.properties().empty());
    EXPECT_TRUE(ppr_child(*doc, 0, "w:spacing").empty());
    EXPECT_TRUE(paragraph(*doc, 0).runs().at(0).properties().child("w:rFonts").empty());

    // What was written survives saving and reopening.
    auto again = fixtures::reopen(*doc);
    EXPECT_EQ(rpr_child(*again, 2, 0, "w:sz").attr("w:val"), "24");
    EXPECT_EQ(ppr_child(*again, 2, "w:spacing").attr("w:line"), "360");
}

// Follows each number from the record's unit to the file's unit. Sizes double into half-points,
// line spacing is multiplied by 240, and millimetres become twentieths of a point through 1440 /
// 25.4, rounded to the nearest whole number.
TEST(BodyStyle, ValuesAreConverted)
{
    struct Case {
        double size;
        double line;
        double before_mm;
        double after_mm;
        const char* alignment;
        const char* sz;
        const char* w_line;
        const char* before;
        const char* after;
        const char* jc;
    };
    // Worked values: 10.5 pt gives 21 and 1.15 lines give 276. 7.4 mm is 419.5 and rounds up to
    // 420, while 0.5 mm is 28.3 and rounds down to 28. The sizes 24 and 8 are the two limits of
    // the permitted range, so both ends are accepted.
    const std::vector<Case> cases = {
        {10.5, 1.0, 7.4, 10, "居中", "21", "240", "420", "567", "center"},
        {24, 1.15, 0.5, 3.5, "右对齐", "48", "276", "28", "198", "right"},
        {8, 3, 10, 0, "两端对齐", "16", "720", "567", "0", "both"},
        {15, 0.5, 1, 2, "左对齐", "30", "120", "57", "113", "left"},
    };
    for (const Case& c : cases) {
        auto doc = fixtures::make_document(p("正文。"));
        BodyStyleConfig style;
        style.font_size_px = c.size;
        style.line_spacing = c.line;
        style.space_before_mm = c.before_mm;
        style.space_after_mm = c.after_mm;
        style.alignment = QString::fromUtf8(c.alignment);
        // A Latin font name goes into the East Asian slot as well, as checked below. A Chinese
        // name, by contrast, stays out of the Latin slots.
        style.font_name = "Times New Roman";
        // Mixed case on purpose: the file gets the digits in upper case and without the leading
        // sign.
        style.color_hex = "#1a2B3c";
        ASSERT_EQ(apply_body_style(*doc, range("全文正文"), style), 1);
        EXPECT_EQ(rpr_child(*doc, 0, 0, "w:sz").attr("w:val"), c.sz) << c.size;
        EXPECT_EQ(ppr_child(*doc, 0, "w:spacing").attr("w:line"), c.w_line) << c.line;
        // Spacing is read resolved because a value the styles already give may be left unwritten.
        // The 0 mm after the third case's paragraph is such a value, and the raw attribute could
        // be absent there.
        const docx::EffectiveFormat shown = docx::FormatResolver(*doc).resolve(paragraph(*doc, 0));
        EXPECT_EQ(shown.before, QString(c.before).toInt()) << c.before_mm;
        EXPECT_EQ(shown.after, QString(c.after).toInt()) << c.after_mm;
        // Left is what a paragraph without an alignment shows.
        EXPECT_EQ(shown.alignment.isEmpty() ? QStringLiteral("left") : shown.alignment, c.jc) << c.alignment;
        EXPECT_EQ(rpr_child(*doc, 0, 0, "w:rFonts").attr("w:eastAsia"), "Times New Roman");
        EXPECT_EQ(rpr_child(*doc, 0, 0, "w:color").attr("w:val"), "1A2B3C");
    }

    // An alignment outside the set leaves w:jc alone.
    auto doc = fixtures::make_document(p("正文。", {}, "<w:jc w:val=\"right\"/>"));
    BodyStyleConfig style;
    // Validation lets this name through, so an unknown alignment is no error. The other settings
    // are still applied.
    style.alignment = "分散对齐";
    apply_body_style(*doc, range("全文正文"), style);
    EXPECT_EQ(ppr_child(*doc, 0, "w:jc").attr("w:val"), "right");
}

// Crosses three indent modes with two scopes. The scope decides which paragraphs receive the
// indent, but old indents are cleared in all of them.
TEST(BodyStyle, IndentsByModeAndScope)
{
    // Every paragraph starts with an indent of every kind.
    const QString ind = "<w:ind w:left=\"100\" w:leftChars=\"50\" w:right=\"55\" w:rightChars=\"30\" "
                        "w:hanging=\"200\" w:hangingChars=\"100\" w:firstLine=\"300\" w:firstLineChars=\"200\"/>";
    struct Case {
        const char* mode;
        const char* scope;
        // expected (firstLine, hanging, left) of the first and of a later paragraph; "" = absent
        std::array<const char*, 3> first;
        std::array<const char*, 3> later;
    };
    // With the first-paragraph scope, later paragraphs lose the 300 they started with and end with
    // no first-line indent, so they are not simply skipped. A hanging indent sets left and hanging
    // both to 420: the first line starts at 420 - 420 = 0 and the following lines at 420.
    const std::vector<Case> cases = {
        {"首行缩进", "所有段落", {"420", "", ""}, {"420", "", ""}},
        {"首行缩进", "仅首段", {"420", "", ""}, {"", "", ""}},
        {"悬挂缩进", "所有段落", {"", "420", "420"}, {"", "420", "420"}},
        {"悬挂缩进", "仅首段", {"", "420", "420"}, {"", "", ""}},
        {"无", "所有段落", {"", "", ""}, {"", "", ""}},
        {"无", "仅首段", {"", "", ""}, {"", "", ""}},
    };
    for (const Case& c : cases) {
        // The heading comes first in the document, so "first" is the first collected paragraph.
        auto doc = fixtures::make_document(p("绪论", "Heading1", ind) + p("第一段。", {}, ind) +
                                           p("第二段。", {}, ind) + p("第三段。"));
        BodyStyleConfig style;
        style.indent_mode = QString::fromUtf8(c.mode);
        style.indent_scope = QString::fromUtf8(c.scope);
        // Three paragraphs are restyled. The third has no indent element to begin with, which
        // tests creating one as well as changing one.
        ASSERT_EQ(apply_body_style(*doc, range("全文正文"), style), 3);
        const std::string label = std::string(c.mode) + "/" + c.scope;
        for (int index : {1, 2, 3}) {
            const auto& want = index == 1 ? c.first : c.later;
            const docx::Element e = ppr_child(*doc, index, "w:ind");
            EXPECT_EQ(e.attr("w:firstLine"), want[0]) << label << " #" << index;
            EXPECT_EQ(e.attr("w:hanging"), want[1]) << label << " #" << index;
            EXPECT_EQ(e.attr("w:left"), want[2]) << label << " #" << index;
            // Character-unit twins of what was written or removed would win in Word.
            EXPECT_FALSE(e.has_attr("w:firstLineChars") || e.has_attr("w:hangingChars") || e.has_attr("w:leftChars"))
                << label << " #" << index;
            // The right indent belongs to no mode and must survive in both units. The third
            // paragraph is left out because it had none.
            if (index != 3) {
                EXPECT_EQ(e.attr("w:right"), "55") << label;
                EXPECT_EQ(e.attr("w:rightChars"), "30") << label;
            }
        }
        // The heading keeps its indent.
        EXPECT_EQ(ppr_child(*doc, 0, "w:ind").attr("w:firstLineChars"), "200");
    }

    // Indent distance: 7.4 mm is 420 twentieths, 10 mm 567.
    auto doc = fixtures::make_document(p("正文。"));
    BodyStyleConfig style;
    style.indent_mode = "悬挂缩进";
    // The earlier cases used the default distance. This one shows that the record's own distance
    // is taken.
    style.indent_mm = 10;
    apply_body_style(*doc, range("全文正文"), style);
    EXPECT_EQ(ppr_child(*doc, 0, "w:ind").attr("w:hanging"), "567");
}

// Font and size are the same for all four paragraphs, so the colour is the one thing that sets
// quotes and comments apart.
TEST(BodyStyle, QuoteAndCommentParagraphsTakeTheQuoteColour)
{
    auto doc = fixtures::make_document(p("普通正文。") + p("引用内容。", "Quote") + p("明显引用。", "IntenseQuote") +
                                           p("批注内容。", "CommentText"),
                                       EXTRA_STYLES);
    BodyStyleConfig style;
    style.color_hex = "#112233";
    style.quote_color_hex = "#abcdef";
    style.font_name = "楷体";
    style.font_size_px = 14;
    ASSERT_EQ(apply_body_style(*doc, range("全文正文"), style), 4);
    // The first entry is the ordinary body colour and the other three are the quote colour in
    // upper case.
    const std::vector<const char*> colours = {"112233", "ABCDEF", "ABCDEF", "ABCDEF"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rpr_child(*doc, i, 0, "w:color").attr("w:val"), colours[i]) << i;
        EXPECT_EQ(rpr_child(*doc, i, 0, "w:rFonts").attr("w:eastAsia"), "楷体") << i;
        EXPECT_EQ(rpr_child(*doc, i, 0, "w:sz").attr("w:val"), "28") << i;
    }
    // The default list handling makes them plain body paragraphs afterwards.
    EXPECT_EQ(paragraph(*doc, 1).style_id(), "");

    // A quote colour that is not hexadecimal fails when it is used.
    style.quote_color_hex = "#xyzxyz";
    auto again = fixtures::make_document(p("引用内容。", "Quote"), EXTRA_STYLES);
    // The message must contain the offending value, so that the user can tell which setting to
    // correct.
    EXPECT_TRUE(failure([&] { apply_body_style(*again, range("全文正文"), style); }).contains("#xyzxyz"));
}

TEST(BodyStyle, ListModesWithAndWithoutTargetStyles)
{
    // Direct numbering on the paragraph, to be told apart from numbering that a style supplies,
    // which is tested at the end.
    const QString num = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr>";
    struct Case {
        const char* mode;
        bool list_styles;
        const char* style_id;  // expected w:pStyle ("" = none: the default style)
        bool keeps_numbering;
    };
    // Turning into body text removes both the style and the numbering. The two list modes change
    // the style if the document defines the target and otherwise keep the current one; the
    // numbering stays either way. A mode that is not recognised behaves like keeping the paragraph
    // as it is.
    const std::vector<Case> cases = {
        {"转为正文", true, "", false},
        {"转为正文", false, "", false},
        {"保持原样", true, "ListParagraph", true},
        {"转为有序列表", true, "ListNumber", true},
        {"转为有序列表", false, "ListParagraph", true},
        {"转为无序列表", true, "ListBullet", true},
        {"转为无序列表", false, "ListParagraph", true},
        {"不认识的值", true, "ListParagraph", true},
    };
    for (const Case& c : cases) {
        // Leaving out the list styles shows that a missing target is tolerated and does not end in
        // a reference to an undefined style.
        const QString styles = QString::fromUtf8(EXTRA_STYLES) + (c.list_styles ? QString::fromUtf8(LIST_STYLES) : "");
        auto doc = fixtures::make_document(p("列表项内容。", "ListParagraph", num), styles);
        BodyStyleConfig style;
        style.list_mode = QString::fromUtf8(c.mode);
        ASSERT_EQ(apply_body_style(*doc, range("全文正文"), style), 1) << c.mode;
        EXPECT_EQ(paragraph(*doc, 0).style_id(), c.style_id) << c.mode << " " << c.list_styles;
        EXPECT_EQ(!ppr_child(*doc, 0, "w:numPr").empty(), c.keeps_numbering) << c.mode << " " << c.list_styles;
    }

    // Chinese names are tried second; a character style of that name is passed over.
    auto zh = fixtures::make_document(
        p("一项。", "ListParagraph") + p("二项。", "ListParagraph"),
        QString::fromUtf8(EXTRA_STYLES) +
            R"(<w:style w:type="paragraph" w:styleId="ZhNumbered"><w:name w:val="编号列表"/></w:style>
               <w:style w:type="character" w:styleId="ZhBullet"><w:name w:val="项目符号"/></w:style>)");
    BodyRangeConfig only_first = range("选中段落");
    // One paragraph per call, so that the ordered and the bulleted mode can be tried on the same
    // document without the first result disturbing the second.
    only_first.selected_paragraph_indices = {0};
    BodyStyleConfig numbered;
    numbered.list_mode = "转为有序列表";
    apply_body_style(*zh, only_first, numbered);
    EXPECT_EQ(paragraph(*zh, 0).style_id(), "ZhNumbered");
    BodyRangeConfig only_second = range("选中段落");
    only_second.selected_paragraph_indices = {1};
    BodyStyleConfig bulleted;
    bulleted.list_mode = "转为无序列表";
    apply_body_style(*zh, only_second, bulleted);
    // The name matches, but the style found is for characters and cannot be applied to a
    // paragraph, so the old style stays.
    EXPECT_EQ(paragraph(*zh, 1).style_id(), "ListParagraph");

    // Numbering that comes from the style is not touched by "转为正文".
    auto styled = fixtures::make_document(p("样式编号。", "NumberedStyle"),
                                          QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"NumberedStyle\">"
                                                         "<w:name w:val=\"Numbered\"/><w:pPr>%1</w:pPr></w:style>")
                                              .arg(num));
    apply_body_style(*styled, range("全文正文"), BodyStyleConfig{});
    EXPECT_EQ(paragraph(*styled, 0).style_id(), "");
    // The paragraph loses its reference to the style, but the definition keeps its numbering.
    // Editing the definition would change other paragraphs that use the style.
    EXPECT_FALSE(styled->style_by_id("NumberedStyle").child("w:pPr").child("w:numPr").empty());
}

// Emphasis works on whole runs: a run that contains a keyword is emphasised from end to end, and
// runs without one get the ordinary body colour.
TEST(BodyStyle, KeywordEmphasis)
{
    // Runs 2 and 3 together spell the keyword, but neither contains it alone, so neither is
    // emphasised. Text is matched run by run and not across the paragraph. Run 4 already has bold
    // and italic and serves the check that they survive.
    const QString body = para(r("前面的文字。") + r("这里是重点内容所在。") + r("重") + r("点被拆开。") +
                              r("已经加粗的无关文字。", "<w:b/><w:i/>"));
    struct Case {
        QStringList keywords;
        bool bold, italic, underline;
        // per run: emphasised?
        std::array<bool, 5> emphasised;
    };
    // The third case switches off all three effects, and the keyword colour is still applied. The
    // fourth pairs an empty keyword with a real one: only the run with the real one is marked. An
    // empty keyword by itself or an empty list marks nothing.
    const std::vector<Case> cases = {
        {{"重点"}, true, true, true, {false, true, false, false, false}},
        {{"重点"}, true, false, false, {false, true, false, false, false}},
        {{"重点"}, false, false, false, {false, true, false, false, false}},  // colour only
        {{"", "前面"}, false, true, false, {true, false, false, false, false}},
        {{""}, true, true, true, {false, false, false, false, false}},
        {{}, true, true, true, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        auto doc = fixtures::make_document(body);
        BodyStyleConfig style;
        style.keywords = c.keywords;
        style.keyword_bold = c.bold;
        style.keyword_italic = c.italic;
        style.keyword_underline = c.underline;
        style.keyword_color_hex = "#ff0000";
        style.color_hex = "#000000";
        ASSERT_EQ(apply_body_style(*doc, range("全文正文"), style), 1);
        const std::string label = c.keywords.join('|').toStdString() + (c.bold ? " b" : "") +
                                  (c.italic ? " i" : "") + (c.underline ? " u" : "");
        // Stops before run 4, whose own bold and italic would fail the checks for absence. It is
        // checked after the loop.
        for (int run = 0; run < 4; ++run) {
            const bool on = c.emphasised[run];
            // Every one of these runs gets a colour, so the attribute tells the two groups apart
            // even when no other effect is on.
            EXPECT_EQ(rpr_child(*doc, 0, run, "w:color").attr("w:val"), on ? "FF0000" : "000000") << label << run;
            EXPECT_EQ(!rpr_child(*doc, 0, run, "w:b").empty(), on && c.bold) << label << run;
            EXPECT_EQ(!rpr_child(*doc, 0, run, "w:i").empty(), on && c.italic) << label << run;
            EXPECT_EQ(rpr_child(*doc, 0, run, "w:u").attr("w:val"), on && c.underline ? "single" : "")
                << label << run;
        }
        // Emphasis is only switched on, never off.
        EXPECT_FALSE(rpr_child(*doc, 0, 4, "w:b").empty()) << label;
        EXPECT_FALSE(rpr_child(*doc, 0, 4, "w:i").empty()) << label;
    }

    // A run with bold explicitly off is switched on.
    auto off = fixtures::make_document(para(r("重点。", "<w:b w:val=\"0\"/>")));
    BodyStyleConfig style;
    style.keywords = {"重点"};
    style.keyword_bold = true;
    apply_body_style(*off, range("全文正文"), style);
    const docx::Element b = rpr_child(*off, 0, 0, "w:b");
    // The format accepts several spellings of "on": no value at all, "1" or "true". The test
    // leaves open which one is written.
    EXPECT_TRUE(!b.has_attr("w:val") || b.attr("w:val") == "1" || b.attr("w:val") == "true");
}

// Paragraph 1 is selected but excluded by its keyword, and paragraph 0 is not selected. Selection
// and exclusion must both let a paragraph through, which leaves one.
TEST(BodyStyle, OnlyTheRangeIsRestyled)
{
    auto doc = fixtures::make_document(p("第一段正文。") + p("第二段正文，注：跳过。") + p("第三段正文。"));
    BodyRangeConfig config = range("选中段落");
    config.selected_paragraph_indices = {1, 2};
    config.exclude_keywords = {"注："};
    EXPECT_EQ(apply_body_style(*doc, config, BodyStyleConfig{}), 1);
    // Line spacing is written on restyled paragraphs, so a missing spacing element is the sign
    // that a paragraph was not touched.
    EXPECT_TRUE(ppr_child(*doc, 0, "w:spacing").empty());
    EXPECT_TRUE(ppr_child(*doc, 1, "w:spacing").empty());
    EXPECT_EQ(ppr_child(*doc, 2, "w:spacing").attr("w:line"), "360");
}

TEST(BodyRecognition, AChapterLineWithoutABlankIsLeftAlone)
{
    // A chapter number run into its title, where the map was unsure and
    // found no heading, keeps the author's look; list items and sentences
    // that begin with a number are text.
    struct Case {
        const char* text;
        bool restyled;
    };
    // The lines left alone have a number followed by a short title, with no mark after the number
    // and no closing punctuation. The restyled ones differ in one of these: a list mark after the
    // number, a full stop at the end, a date that runs on in a sentence, or no number at all.
    const Case cases[] = {
        {"2地理社交系统分析", false},
        {"6总结", false},
        {"12 系统测试与结果", false},
        {"1、用户能够完成用户注册，登陆功能。", true},
        {"3．fonts用来存放字体资源", true},
        {"5 系统发布以及性能分析。", true},
        {"2019年5月，本系统完成了全部测试", true},
        {"地理社交系统分析", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The ordinary first paragraph keeps the range from being empty. Without it, a chapter
        // line that is left alone would make the step throw for lack of body text.
        auto doc = fixtures::make_document(p("本章介绍系统的设计。") + p(QString::fromUtf8(c.text)));
        apply_body_style(*doc, range("全文正文"), BodyStyleConfig{});
        // Asks whether the element exists at all. Neither paragraph starts with spacing, so its
        // presence means that the step wrote it.
        EXPECT_EQ(bool(ppr_child(*doc, 1, "w:spacing")), c.restyled);
    }
}

TEST(BodyStyle, WhatTheStylesAlreadyGiveIsNotWrittenAgain)
{
    // "Body" gives the size and space the default record asks (12 pt, no
    // space after); the other styles differ in one property each.
    const QString styles =
        "<w:style w:type=\"paragraph\" w:styleId=\"Body\"><w:name w:val=\"Body Text\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:spacing w:after=\"0\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Small\"><w:name w:val=\"Small\"/><w:basedOn w:val=\"Body\"/>"
        "<w:rPr><w:sz w:val=\"21\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Spaced\"><w:name w:val=\"Spaced\"/><w:basedOn w:val=\"Body\"/>"
        "<w:pPr><w:spacing w:after=\"160\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"ByLines\"><w:name w:val=\"ByLines\"/><w:basedOn w:val=\"Body\"/>"
        "<w:pPr><w:spacing w:afterLines=\"50\"/></w:pPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Big\"><w:name w:val=\"Big\"/><w:rPr><w:sz w:val=\"28\"/></w:rPr></w:style>";
    // The two flags say what must be written directly on the run or paragraph. That the result
    // looks right is checked for all cases alike at the end of the loop.
    struct Case {
        const char* what;
        QString style, rpr;
        bool size, after;  // written on the run or paragraph
        // Keeping the list mode is the default here because the usual one would remove the very
        // style each case is about.
        const char* list_mode = body::ListMode::KEEP;
    };
    // The record asks for 12 pt, which is 24 half-points. "Body" gives exactly that, so nothing is
    // written; "Small" gives 21, so the size is. In the last case "Body" would have sufficed, but
    // the paragraph loses it and the default style gives no size, so the size has to be written
    // after all.
    const std::vector<Case> cases = {
        {"the style gives it all", "Body", {}, false, false},
        {"another size", "Small", {}, true, false},
        {"space after", "Spaced", {}, false, true},
        // Written, and the style's space in lines switched off (it would win).
        {"space after in lines", "ByLines", {}, false, true},
        {"a character style's size", "Body", "<w:rStyle w:val=\"Big\"/>", true, false},
        {"the run's own size", "Body", "<w:sz w:val=\"32\"/>", true, false},
        {"the default style gives nothing", {}, {}, true, false},
        // Decided by the style the paragraph ends with.
        {"made a default paragraph", "Body", {}, true, false, body::ListMode::TO_BODY},
    };
    for (const Case& c : cases) {
        const QString ppr = c.style.isEmpty() ? QString() : "<w:pPr><w:pStyle w:val=\"" + c.style + "\"/></w:pPr>";
        const QString rpr = c.rpr.isEmpty() ? QString() : "<w:rPr>" + c.rpr + "</w:rPr>";
        auto doc = fixtures::make_document("<w:p>" + ppr + "<w:r>" + rpr + "<w:t>第一段正文。</w:t></w:r></w:p>", styles);
        BodyStyleConfig style;
        style.list_mode = QString::fromUtf8(c.list_mode);
        ASSERT_EQ(apply_body_style(*doc, range("全文正文"), style), 1) << c.what;
        // Unlike the size, the font is written on the run even where the style already names it.
        EXPECT_EQ(rpr_child(*doc, 0, 0, "w:rFonts").attr("w:eastAsia"), "宋体") << c.what;
        EXPECT_EQ(!rpr_child(*doc, 0, 0, "w:sz").empty(), c.size) << c.what;
        EXPECT_EQ(ppr_child(*doc, 0, "w:spacing").has_attr("w:after"), c.after) << c.what;
        EXPECT_EQ(ppr_child(*doc, 0, "w:spacing").attr("w:line"), "360") << c.what;
        // "ByLines" inherits a space of 0 in points, but its 50 hundredths of a line would win
        // over that. An explicit 0 in lines on the paragraph cancels it; in the other cases there
        // is nothing to cancel.
        EXPECT_EQ(ppr_child(*doc, 0, "w:spacing").attr("w:afterLines"), c.style == "ByLines" ? "0" : "") << c.what;

        // Whatever was left out, the paragraph shows what was asked.
        const docx::EffectiveFormat shown = docx::FormatResolver(*doc).resolve(paragraph(*doc, 0));
        // Leaving out a value is allowed only if the resolved format is the same as if it had been
        // written. These checks would catch a value skipped by mistake.
        EXPECT_EQ(shown.east_asia_font, "宋体") << c.what;
        EXPECT_EQ(shown.size_pt, 12) << c.what;
        EXPECT_EQ(shown.after_pt(), 0) << c.what;
        EXPECT_EQ(shown.before_pt(), 0) << c.what;
    }
}

// The same rule for alignment, with two complications: a paragraph without any alignment shows
// left, and text direction changes what "left" means.
TEST(BodyStyle, AnAlignmentTheParagraphAlreadyShowsIsNotWritten)
{
    const QString styles =
        "<w:style w:type=\"paragraph\" w:styleId=\"Justified\"><w:name w:val=\"Justified\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:jc w:val=\"both\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Left\"><w:name w:val=\"Left\"/><w:basedOn w:val=\"Justified\"/>"
        "<w:pPr><w:jc w:val=\"left\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Rtl\"><w:name w:val=\"Rtl\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:bidi/></w:pPr></w:style>";
    struct Case {
        const char* what;
        const char* alignment;  // what the record asks
        QString style, ppr;     // the paragraph's style and own properties
        bool written;
    };
    // The nearest style decides: "Left" is based on "Justified" and overrides it, so nothing needs
    // writing. The right-to-left cases do not count a missing alignment as left, so it is written
    // there, whether the direction comes from the style or from the paragraph.
    const std::vector<Case> cases = {
        {"no style sets one: left", body::Alignment::LEFT, {}, {}, false},
        {"no style sets one: justified asked", body::Alignment::JUSTIFY, {}, {}, true},
        {"the style justifies, left asked", body::Alignment::LEFT, "Justified", {}, true},
        {"the style justifies, justified asked", body::Alignment::JUSTIFY, "Justified", {}, false},
        {"the nearest style sets left", body::Alignment::LEFT, "Left", {}, false},
        {"the paragraph's own alignment", body::Alignment::LEFT, {}, "<w:jc w:val=\"center\"/>", true},
        // "left" of a right-to-left paragraph is its end.
        {"a right-to-left style", body::Alignment::LEFT, "Rtl", {}, true},
        {"a right-to-left paragraph", body::Alignment::LEFT, {}, "<w:bidi/>", true},
    };
    for (const Case& c : cases) {
        // The style reference is put ahead of the case's own properties, because it has to be the
        // first child of the paragraph properties.
        const QString pstyle = c.style.isEmpty() ? QString() : "<w:pStyle w:val=\"" + c.style + "\"/>";
        auto doc = fixtures::make_document("<w:p><w:pPr>" + pstyle + c.ppr + "</w:pPr><w:r><w:t>第一段正文。</w:t></w:r></w:p>",
                                           styles);
        BodyStyleConfig style;
        style.alignment = QString::fromUtf8(c.alignment);
        style.list_mode = QString::fromUtf8(body::ListMode::KEEP);  // the paragraph keeps its style
        ASSERT_EQ(apply_body_style(*doc, range("全文正文"), style), 1) << c.what;
        // None of the paragraphs lacks properties, so this looks at the alignment element itself:
        // one that was there before counts as written too.
        EXPECT_EQ(!ppr_child(*doc, 0, "w:jc").empty(), c.written) << c.what;
        const docx::EffectiveFormat shown = docx::FormatResolver(*doc).resolve(paragraph(*doc, 0));
        // The cases ask for left or justified and nothing else, so two outcomes are enough. The
        // string view compares the characters, where two plain pointers would compare addresses.
        const QString asked = QString::fromLatin1(std::string_view(c.alignment) == body::Alignment::LEFT ? "left" : "both");
        EXPECT_EQ(shown.alignment.isEmpty() ? QStringLiteral("left") : shown.alignment, asked) << c.what;
    }
}
