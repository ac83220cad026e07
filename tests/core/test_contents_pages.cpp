// Contents page numbers from a layout: the numbers written the way the
// section shows them, the entries of an empty contents field built as Word
// builds them, the numbers written into fields and typed entries, and what
// happens without LibreOffice.

#include "common/doc_builder.h"
#include "core/format/contents_pages.h"
#include "core/layout/libreoffice.h"
#include "core/layout/page_layout.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvane;
using fixtures::make_document;
using fixtures::p;

namespace {

const QString EMPTY_CONTENTS = QStringLiteral(
    "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
    "<w:r><w:instrText xml:space=\"preserve\"> TOC \\o \"%1\" \\h \\z %2</w:instrText></w:r>"
    "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>");

// Builds a contents entry whose number is the stored result of a PAGEREF field. The begin mark
// carries w:dirty, so a test can tell whether filling in the number also removes that request. The
// three values go in with one arg call, so a percent sign inside the text is not replaced again.
QString pageref_entry(const QString& text, const QString& bookmark, const QString& number)
{
    return QStringLiteral(
               "<w:p><w:pPr><w:pStyle w:val=\"TOC1\"/></w:pPr><w:r><w:t>%1</w:t></w:r><w:r><w:tab/></w:r>"
               "<w:r><w:fldChar w:fldCharType=\"begin\" w:dirty=\"true\"/></w:r>"
               "<w:r><w:instrText xml:space=\"preserve\"> PAGEREF %2 \\h </w:instrText></w:r>"
               "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>%3</w:t></w:r>"
               "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>")
        .arg(text, bookmark, number);
}

// Gives the heading a bookmark that a PAGEREF with the same name can point to. The bookmark id is
// fixed at 7, so a body should use this helper once; a second call would repeat the id.
QString bookmarked(const QString& text, const QString& name, const QString& style)
{
    return QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"%3\"/></w:pPr><w:bookmarkStart w:id=\"7\" w:name=\"%2\"/>"
                          "<w:r><w:t>%1</w:t></w:r><w:bookmarkEnd w:id=\"7\"/></w:p>")
        .arg(text, name, style);
}

// Sets QUORVANE_SOFFICE for the test's life, as a machine without LibreOffice.
struct NoLibreOffice {
    // The variable belongs to the whole process, so the object must exist before the code under
    // test looks for LibreOffice.
    NoLibreOffice() { qputenv("QUORVANE_SOFFICE", "/nonexistent/soffice"); }
    // Runs on an early return from a failed ASSERT as well, so the false path does not reach the
    // tests that follow.
    ~NoLibreOffice() { qunsetenv("QUORVANE_SOFFICE"); }
};

}  // namespace

TEST(ContentsPages, PageNumbersAreWrittenAsTheirSectionShowsThem)
{
    // Each row stands for one rule: 1994 is M + CM + XC + IV, 27 is the first number past Z, and
    // 105 needs 零 for its empty tens place. An empty or unknown format falls back to plain digits,
    // and numberInDash gives the digits without dashes.
    const struct {
        int n;
        const char* format;
        const char* shown;
    } cases[] = {
        {7, "decimal", "7"},          {7, "", "7"},
        {4, "upperRoman", "IV"},      {14, "lowerRoman", "xiv"},
        {1994, "upperRoman", "MCMXCIV"}, {27, "upperLetter", "AA"},
        {2, "lowerLetter", "b"},      {12, "chineseCounting", "十二"},
        {20, "chineseCounting", "二十"}, {105, "chineseCountingThousand", "一百零五"},
        {3, "decimalFullWidth", "３"}, {5, "numberInDash", "5"},
        {8, "someFormatNobodyKnows", "8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout::format_page_number(c.n, QString::fromLatin1(c.format)), QString::fromUtf8(c.shown))
            << c.n << " " << c.format;
}

TEST(ContentsPages, PdfNamesNeverReplaceAnExistingFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The result is called with an attempt number: 0 gives the document's own name with .pdf in
    // place of .docx, and 2 puts _2 before the extension.
    const docx::NameSequence names = pdf_names(dir.filePath(QStringLiteral("论文_formatted.docx")));
    EXPECT_EQ(names(0), dir.filePath(QStringLiteral("论文_formatted.pdf")));
    EXPECT_EQ(names(2), dir.filePath(QStringLiteral("论文_formatted_2.pdf")));
    // Occupies attempts 0 and 1, so the first free name is that of attempt 2.
    for (const char* taken : {"论文_formatted.pdf", "论文_formatted_1.pdf"}) {
        QFile f(dir.filePath(QString::fromUtf8(taken)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // The writer has to go past both occupied names and return the path it really used.
    EXPECT_EQ(docx::write_new_file(names, "%PDF"), dir.filePath(QStringLiteral("论文_formatted_2.pdf")));
    // Reading the old content back shows that the first file was not emptied or overwritten on the
    // way to the free name.
    QFile first(names(0));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("old"));
}

TEST(ContentsPages, AnEmptyContentsFieldGetsAnEntryPerHeadingOfItsLevels)
{
    const struct {
        const char* name;
        const char* levels;
        const char* switches;
        QStringList entries;  // "style|text"
        bool page_fields;
    } cases[] = {
        {"levels 1-2 with own outline levels", "1-2", "\\u",
         {"TOC1|第一章 绪论", "TOC2|1.1 背景", "TOC1|外加的一级"}, true},
        {"level 1 only, no own outline levels", "1-1", "", {"TOC1|第一章 绪论"}, true},
        {"no page numbers", "1-2", "\\n \\u", {"TOC1|第一章 绪论", "TOC2|1.1 背景", "TOC1|外加的一级"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cover title is paragraph 0 and the contents field paragraph 1, so after building,
        // the entries start at index 1. The title has a listed heading style on purpose: only its
        // place before the field keeps it out.
        const QString body = p(QStringLiteral("封面标题"), QStringLiteral("Heading1")) +
                             EMPTY_CONTENTS.arg(QString::fromLatin1(c.levels), QString::fromLatin1(c.switches)) +
                             p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1")) +
                             p(QStringLiteral("1.1 背景"), QStringLiteral("Heading2")) +
                             p(QStringLiteral("1.1.1 细节"), QStringLiteral("Heading3")) +
                             p(QStringLiteral("正文段落。")) +
                             p(QStringLiteral("外加的一级"), {}, QStringLiteral("<w:outlineLvl w:val=\"0\"/>"));
        auto doc = make_document(body);
        EXPECT_EQ(ContentsPages::build_entries(*doc), int(c.entries.size()));
        doc = fixtures::reopen(*doc);

        // Taken after doc is replaced, so it describes the reopened document. With three entries,
        // index 0 is the cover, 1 to 3 are entries and 4 closes the field, hence at least 2 + 3
        // paragraphs. The size is asserted because the indexes below rely on it.
        const std::vector<docx::Paragraph>& ps = doc->paragraphs();
        // The field begins in the first entry and ends in a paragraph after the last.
        ASSERT_GE(ps.size(), size_t(2 + c.entries.size()));
        const docx::Paragraph first = ps[1];
        EXPECT_FALSE(first.descendants("w:instrText").empty());
        QStringList got;
        QStringList anchors;
        for (size_t i = 0; i < size_t(c.entries.size()); ++i) {
            const docx::Paragraph e = ps[1 + i];
            // Only the part before the first tab is compared, which leaves out the page number. An
            // entry without a tab gives its whole text, so the same line serves the case without
            // numbers.
            got << e.style_id() + QLatin1Char('|') + e.text().section(QLatin1Char('\t'), 0, 0);
            const std::vector<docx::Element> links = e.descendants("w:hyperlink");
            // Must stop the test on failure, since front() on an empty list is undefined.
            ASSERT_EQ(links.size(), 1u);
            anchors << links.front().attr("w:anchor");
            // An instruction may be spread over several runs, so the pieces are joined before the
            // search. The first entry also holds the TOC code itself, which is why the check looks
            // for a part and not for equality.
            QString codes;
            for (const docx::Element& t : e.descendants("w:instrText"))
                codes += t.text();
            EXPECT_EQ(codes.contains(QStringLiteral("PAGEREF ") + anchors.back()), c.page_fields) << codes.toStdString();
            // The entry's own tab stop comes and goes with the page number it aligns.
            EXPECT_EQ(!e.properties().child("w:tabs").empty(), c.page_fields);
        }
        EXPECT_EQ(got, c.entries);
        // Sits directly after the last entry: 1 for the cover plus the number of entries. Its
        // single field mark must be the end of the contents field.
        const docx::Paragraph closing = ps[1 + c.entries.size()];
        EXPECT_EQ(closing.descendants("w:fldChar").size(), 1u);
        EXPECT_EQ(closing.descendants("w:fldChar").front().attr("w:fldCharType"), QStringLiteral("end"));
        // Each anchor is a bookmark at its heading, and no name is used twice.
        QStringList names;
        for (const docx::Element& b : doc->body().descendants("w:bookmarkStart"))
            names << b.attr("w:name");
        // A count of 1 covers two mistakes: 0 would be a link to nowhere, 2 an ambiguous target.
        for (const QString& a : anchors) {
            EXPECT_TRUE(a.startsWith(QStringLiteral("_Toc")));
            EXPECT_EQ(names.count(a), 1) << a.toStdString();
        }
        // The cover's title before the contents is not listed, and the field
        // keeps its code: building twice adds nothing.
        EXPECT_EQ(ContentsPages::build_entries(*doc), 0);
    }
}

TEST(ContentsPages, NumbersGoIntoFieldsAndTypedEntriesAndTheUpdateRequestGoesWithThem)
{
    // The first entry takes its number from a field and has a bookmark to follow. The second is
    // typed text with no bookmark, and its old number 14 is split over two runs, so filling must
    // replace both and not just the last digit.
    const QString body =
        pageref_entry(QStringLiteral("第一章 绪论"), QStringLiteral("_Toc1"), QStringLiteral("9")) +
        QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"TOC1\"/></w:pPr><w:r><w:t>第二章 方法</w:t></w:r>"
                       "<w:r><w:tab/></w:r><w:r><w:t>1</w:t></w:r><w:r><w:t>4</w:t></w:r></w:p>") +
        bookmarked(QStringLiteral("第一章 绪论"), QStringLiteral("_Toc1"), QStringLiteral("Heading1")) +
        p(QStringLiteral("第二章 方法"), QStringLiteral("Heading1"));
    auto doc = make_document(body);
    // The document-wide update request, set here so that its removal can be checked at the end.
    doc->settings().ensure_child("w:updateFields").set_attr("w:val", QStringLiteral("true"));

    // The references point into this document, so they must be used before doc is replaced by the
    // reopened one.
    const std::vector<PageReference> refs = ContentsPages::collect(*doc);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].kind, PageReference::Kind::Field);
    // The kinds of target differ: a field leads to the bookmark element, a typed entry to the
    // heading paragraph itself.
    EXPECT_TRUE(refs[0].target.is("w:bookmarkStart"));
    EXPECT_EQ(refs[1].kind, PageReference::Kind::Text);
    ASSERT_TRUE(refs[1].target);  // found by its text
    EXPECT_EQ(docx::Paragraph(refs[1].target).text(), QStringLiteral("第二章 方法"));

    // Numbers are matched to references by position, and the result counts the entries written.
    // They arrive as finished text, so IV is stored as it stands.
    EXPECT_EQ(ContentsPages::fill(*doc, refs, {QStringLiteral("3"), QStringLiteral("IV")}), 2);
    doc = fixtures::reopen(*doc);
    const std::vector<docx::Paragraph>& ps = doc->paragraphs();
    EXPECT_EQ(ps[0].text(), QStringLiteral("第一章 绪论\t3"));
    EXPECT_EQ(ps[1].text(), QStringLiteral("第二章 方法\tIV"));
    // The field stays a field, without its update request; Word is no longer
    // asked to update the document's fields.
    EXPECT_EQ(ps[0].descendants("w:instrText").size(), 1u);
    EXPECT_FALSE(ps[0].descendants("w:fldChar").front().has_attr("w:dirty"));
    EXPECT_TRUE(doc->settings().child("w:updateFields").empty());
}

TEST(ContentsPages, WithoutLibreOfficeTheSavedResultStaysAndANoticeSaysWhy)
{
    // Declared first, so that both the availability check and the update below run with the false
    // path.
    NoLibreOffice none;
    EXPECT_FALSE(layout::libreoffice_available());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("结果.docx"));
    auto doc = make_document(pageref_entry(QStringLiteral("第一章"), QStringLiteral("_Toc1"), QStringLiteral("9")) +
                             bookmarked(QStringLiteral("第一章"), QStringLiteral("_Toc1"), QStringLiteral("Heading1")));
    doc->save(path);
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // The bytes as saved are the reference for the comparison after the update.
    const QByteArray bytes = before.readAll();
    before.close();

    PagesRequest request;
    request.update_pages = true;
    request.export_pdf = true;
    const PagesOutcome outcome = update_saved_file(path, request);
    // One notice for each thing asked for, page numbers first and PDF second. The count is
    // asserted before the list is indexed, and only the start of each text is fixed.
    ASSERT_EQ(outcome.notices.size(), 2);
    EXPECT_TRUE(outcome.notices[0].startsWith(QStringLiteral("目录页码未更新：未找到 LibreOffice")));
    EXPECT_TRUE(outcome.notices[1].startsWith(QStringLiteral("未导出 PDF：未找到 LibreOffice")));
    EXPECT_TRUE(outcome.pdf_path.isEmpty());
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Equal bytes show more than equal content: the file was not even written again in another
    // packing.
    EXPECT_EQ(after.readAll(), bytes);
    // The document is the sole file left, so neither a PDF nor a working copy remains beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("结果.docx")});

    // A file that cannot be opened is a notice too, not a failure.
    const PagesOutcome broken = update_saved_file(dir.filePath(QStringLiteral("没有.docx")), request);
    EXPECT_EQ(broken.notices.size(), 2);
}

TEST(ContentsPages, ALaidOutDocumentShowsThePagesItsHeadingsStandOn)
{
    // The variable counts as soon as it is set, whatever its value, even an empty one or 0.
    if (qEnvironmentVariableIsSet("QUORVANE_SKIP_OFFICE") || !layout::libreoffice_available())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed; make test installs it";
    // Front matter in roman from i, the main part from 1; a section that
    // must begin on an odd page gets the blank page before it counted.
    const QString page_break = QStringLiteral("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>");
    // Section properties inside a paragraph end the section there, so this closes the front matter
    // above it. The page size is A4 in twentieths of a point.
    const QString roman_end = QStringLiteral(
        "<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
        "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" "
        "w:gutter=\"0\"/><w:pgNumType w:fmt=\"lowerRoman\" w:start=\"1\"/></w:sectPr></w:pPr></w:p>");
    // Restarts the count at 1; without w:start the chapters would go on from the front matter's
    // pages.
    const QString main_end = QStringLiteral(
        "<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
        "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" "
        "w:gutter=\"0\"/><w:pgNumType w:fmt=\"decimal\" w:start=\"1\"/></w:sectPr></w:pPr></w:p>");
    // The abstract stands on i and the contents on ii, then both chapters share page 1. The last
    // section names no start, so its count runs on: 2 would be next, but the odd-page break moves
    // the heading to 3. The abstract precedes the contents field and is therefore not listed.
    const QString body =
        p(QStringLiteral("摘要"), QStringLiteral("Heading1")) + page_break + EMPTY_CONTENTS.arg("1-1", "") +
        roman_end + p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1")) +
        p(QStringLiteral("第二章 方法"), QStringLiteral("Heading1")) + main_end +
        p(QStringLiteral("附录"), QStringLiteral("Heading1")) +
        QStringLiteral("<w:sectPr><w:type w:val=\"oddPage\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                       "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" "
                       "w:footer=\"992\" w:gutter=\"0\"/><w:pgNumType w:fmt=\"decimal\"/></w:sectPr>");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("合并.docx"));
    make_document(body)->save(path);
    PagesRequest request;
    request.update_pages = true;
    // Needed because the field starts out empty: without entries there would be no page numbers to
    // write.
    request.build_empty_contents = true;
    const PagesOutcome outcome = update_saved_file(path, request);
    EXPECT_TRUE(outcome.notices.isEmpty()) << outcome.notices.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(outcome.saved_again);
    // Opened from disk, since the update worked on the saved file and not on the document built
    // above.
    auto doc = docx::Document::open(path);
    QStringList entries;
    for (const docx::Paragraph& e : doc->paragraphs())
        if (e.style_id() == QLatin1String("TOC1"))
            entries << e.text();
    // Both chapters on page 1; 附录 after the odd-page break: page 2 stays
    // blank and 附录 stands on page 3.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("第一章 绪论\t1"), QStringLiteral("第二章 方法\t1"),
                                    QStringLiteral("附录\t3")}));
}

TEST(ContentsPages, LibreOfficeSeesTheFirstSectionBeginOnPageOneAsWordDoes)
{
    // An odd- or even-page break named by the first section is no blank page
    // in Word; the copy LibreOffice lays out loses it. Later sections and the
    // document itself keep theirs.
    auto section = [](const QString& type) {
        return QStringLiteral("<w:sectPr>%1<w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>")
            .arg(type.isEmpty() ? QString() : QStringLiteral("<w:type w:val=\"%1\"/>").arg(type));
    };
    struct Case {
        const char* first;
        bool cut;
    };
    // Only the two breaks that can force a blank page are cut. nextPage must survive, and the case
    // without a type shows that none is added.
    for (const Case& c : {Case{"evenPage", true}, Case{"oddPage", true}, Case{"nextPage", false}, Case{"", false}}) {
        const QString first = QString::fromLatin1(c.first);
        SCOPED_TRACE(c.first);
        // The first section ends in the cover paragraph, the second at the end of the body. The
        // second is evenPage in each case, so a cut that reached too far would show.
        auto doc = make_document(QStringLiteral("<w:p><w:pPr>%1</w:pPr><w:r><w:t>封面</w:t></w:r></w:p>").arg(section(first)) +
                                 p(QStringLiteral("第一章 绪论")) + section(QStringLiteral("evenPage")));
        auto seen = docx::Document::from_bytes(layout::self_contained_bytes(*doc));
        const std::vector<docx::Section> sections = seen->sections();
        ASSERT_EQ(sections.size(), 2u);
        // A missing w:type is expected to read as an empty value, and an empty QString equals a
        // null one, so this line also fits the case without a type.
        EXPECT_EQ(sections[0].sect_pr.child("w:type").attr("w:val"), c.cut ? QString() : first);
        EXPECT_EQ(sections[1].sect_pr.child("w:type").attr("w:val"), QStringLiteral("evenPage"));
        // Read from the source document after the copy was made, to show that the cut touched the
        // copy alone.
        EXPECT_EQ(doc->sections()[0].sect_pr.child("w:type").attr("w:val"), first);
    }
}
