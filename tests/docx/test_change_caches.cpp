// The caches the document layer keeps over a part (paragraph text, the
// section list) must follow every kind of edit made through the Element API.

#include "common/doc_builder.h"
#include "docx/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using fixtures::make_document;

namespace {

// Checks that text and section lists read after an edit match the edited tree and not the values
// read before it. The usual path is to build a document from a body fragment, read it once so that
// an outdated value could exist, edit through an element, run or paragraph handle, and read again.
// The paragraph edits sit in a table: each row has a label for the failure trace, a function
// applied to the first paragraph and the text expected afterwards. The other tests move a run
// between paragraphs, delete and create paragraphs in turn, and add, move or remove section
// breaks.
struct TextEdit {
    const char* name;
    std::function<void(docx::Paragraph&)> edit;
    // UTF-8, decoded with QString::fromUtf8 before the comparison; "" stands for a paragraph left
    // without text.
    const char* expected;
};

}  // namespace

TEST(ChangeCaches, ParagraphTextFollowsEveryEdit)
{
    // Each row starts from two runs, "a" and "b". A tab appended to the first run therefore gives
    // "a\tb", a break put before the w:t of the second gives "a\nb", and a copy of the first run
    // appended to the paragraph gives "aba".
    const std::vector<TextEdit> edits = {
        {"set_text on w:t", [](docx::Paragraph& p) { p.runs()[0].child("w:t").set_text("xy"); }, "xyb"},
        {"Run::set_text", [](docx::Paragraph& p) { p.runs()[1].set_text("c\td"); }, "ac\td"},
        {"remove a run", [](docx::Paragraph& p) { p.runs()[0].remove(); }, "b"},
        {"remove_children of runs", [](docx::Paragraph& p) { p.remove_children("w:r"); }, ""},
        {"new tab", [](docx::Paragraph& p) { p.runs()[0].append_child("w:tab"); }, "a\tb"},
        {"new text break", [](docx::Paragraph& p) { p.runs()[1].prepend_child("w:br"); }, "a\nb"},
        {"break becomes a page break",
         [](docx::Paragraph& p) {
             docx::Element br = p.runs()[1].prepend_child("w:br");
             // This read takes in the newline, so the attribute change below has an outdated text
             // to replace. A failed ASSERT leaves only the lambda; the checks after e.edit(p)
             // still run.
             ASSERT_EQ(p.text(), QStringLiteral("a\nb"));
             br.set_attr("w:type", QStringLiteral("page"));
         },
         "ab"},
        {"page break becomes a line break",
         [](docx::Paragraph& p) {
             // The reverse case: as a page break it adds nothing to the text, and without w:type
             // it counts as a line break, so "ab" becomes "a\nb".
             docx::Element br = p.runs()[1].prepend_child("w:br");
             br.set_attr("w:type", QStringLiteral("page"));
             ASSERT_EQ(p.text(), QStringLiteral("ab"));
             br.remove_attr("w:type");
         },
         "a\nb"},
        {"run moved out", [](docx::Paragraph& p) { p.parent().append(p.runs()[1]); }, "a"},
        {"runs swapped", [](docx::Paragraph& p) { p.runs()[0].insert_before(p.runs()[1]); }, "ba"},
        {"run copied in", [](docx::Paragraph& p) { p.append(p.runs()[0].deep_copy()); }, "aba"},
        {"add_run", [](docx::Paragraph& p) { p.add_run("z"); }, "abz"},
        {"paragraph set_text", [](docx::Paragraph& p) { p.set_text(QString()); }, ""},
        {"styling leaves the text", [](docx::Paragraph& p) {
             // Properties are added to the paragraph and to a run, and the bold mark is taken out
             // again; none of them holds text, so the result stays "ab".
             p.ensure_properties().ensure_child("w:jc").set_attr("w:val", QStringLiteral("center"));
             p.runs()[0].ensure_properties().ensure_child("w:b");
             p.runs()[0].properties().remove_children("w:b");
         }, "ab"},
    };
    for (const TextEdit& e : edits) {
        SCOPED_TRACE(e.name);
        // A new document for each row keeps the edits from adding up. The second paragraph is the
        // control that no row may alter.
        auto doc = make_document(
            "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r></w:p>"
            "<w:p><w:r><w:t>other</w:t></w:r></w:p>");
        docx::Paragraph p = doc->paragraphs()[0];
        // Without this read before the edit the check below would prove little: a cache that
        // missed the edit would go on answering "ab".
        ASSERT_EQ(p.text(), QStringLiteral("ab"));
        e.edit(p);
        EXPECT_EQ(p.text(), QString::fromUtf8(e.expected));
        EXPECT_EQ(doc->paragraphs().back().text(), QStringLiteral("other"));
    }
}

TEST(ChangeCaches, TextsOfBothParagraphsFollowAMovedRun)
{
    auto doc = make_document("<w:p><w:r><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r></w:p>"
                             "<w:p><w:hyperlink><w:r><w:t>c</w:t></w:r></w:hyperlink></w:p>");
    docx::Paragraph first = doc->paragraphs()[0];
    docx::Paragraph second = doc->paragraphs()[1];
    // This handle is held across the move. The node itself changes its parent, so t still reaches
    // the same w:t when it stands in the second paragraph.
    docx::Element t = first.runs()[1].child("w:t");
    ASSERT_EQ(first.text(), QStringLiteral("ab"));
    ASSERT_EQ(second.text(), QStringLiteral("c"));
    ASSERT_EQ(t.text(), QStringLiteral("b"));

    // One call changes two paragraphs: the source loses "b" and the target gains it after "c", so
    // both texts read above are outdated.
    second.child("w:hyperlink").append(first.runs()[1]);
    EXPECT_EQ(first.text(), QStringLiteral("a"));
    EXPECT_EQ(second.text(), QStringLiteral("cb"));

    // The edit must now reach the paragraph the run stands in, not the one it stood in when its
    // text was first read.
    t.set_text(QStringLiteral("B"));
    EXPECT_EQ(t.text(), QStringLiteral("B"));
    EXPECT_EQ(second.text(), QStringLiteral("cB"));
    EXPECT_EQ(first.text(), QStringLiteral("a"));

    // A run rewritten as a whole: its w:t are replaced by new ones.
    docx::Run moved(t.parent());
    // t is not used from here on, because its w:t belongs to the content being replaced; the first
    // w:t is looked up anew and holds only "x", the part before the tab.
    moved.set_text(QStringLiteral("x\ty"));
    EXPECT_EQ(second.text(), QStringLiteral("cx\ty"));
    EXPECT_EQ(moved.child("w:t").text(), QStringLiteral("x"));

    // Outside changes through the raw node are covered by mark_changed.
    xmlNodeSetContent(moved.child("w:t").node()->children, reinterpret_cast<const xmlChar*>("z"));
    // The libxml2 call above bypasses the Element API, so the run has to be reported by hand. Only
    // the first w:t was altered, from "x" to "z"; the tab and "y" stay.
    docx::mark_changed(moved.node(), false);
    EXPECT_EQ(second.text(), QStringLiteral("cz\ty"));
}

TEST(ChangeCaches, NewParagraphsNeverShowAnOldText)
{
    auto doc = make_document("<w:p><w:r><w:t>first</w:t></w:r></w:p><w:p><w:r><w:t>second</w:t></w:r></w:p>");
    // Many rounds give the allocator many chances to hand out the same address again. Round 0
    // removes "first" and later rounds remove the "n0", "n1" and so on of the round before;
    // "second" is never touched.
    for (int round = 0; round < 50; ++round) {
        docx::Paragraph old = doc->paragraphs()[0];
        ASSERT_FALSE(old.text().isEmpty());
        old.remove();
        // A new node may take the freed one's address.
        docx::Paragraph fresh(doc->body().prepend_child("w:p"));
        EXPECT_EQ(fresh.text(), QString());
        fresh.add_run(QStringLiteral("n%1").arg(round));
        EXPECT_EQ(fresh.text(), QStringLiteral("n%1").arg(round));
    }
}

TEST(ChangeCaches, SectionsFollowBreaksInParagraphProperties)
{
    auto doc = make_document("<w:p><w:r><w:t>a</w:t></w:r></w:p><w:p><w:r><w:t>b</w:t></w:r></w:p>");
    // The one section is the body's own; each break in a paragraph's properties adds another
    // before it.
    ASSERT_EQ(doc->sections().size(), 1u);

    docx::Paragraph first = doc->paragraphs()[0];
    first.ensure_properties().add_child("w:sectPr");
    ASSERT_EQ(doc->sections().size(), 2u);
    EXPECT_EQ(doc->sections()[0].paragraph, first);

    // A change inside the section properties keeps the list (and its handles).
    doc->sections()[0].sect_pr.ensure_child("w:pgSz").set_attr("w:w", 11906);
    EXPECT_EQ(doc->sections().size(), 2u);

    // Moved to the other paragraph.
    docx::Paragraph second = doc->paragraphs()[1];
    second.ensure_properties().append(first.properties().child("w:sectPr"));
    // The count is 2 before and after the move, so only the paragraph check below can tell an
    // outdated list from a current one.
    ASSERT_EQ(doc->sections().size(), 2u);
    EXPECT_EQ(doc->sections()[0].paragraph, second);

    // The paragraph's properties removed altogether.
    second.properties().remove();
    EXPECT_EQ(doc->sections().size(), 1u);

    // Properties that no longer open the paragraph do not count.
    first.ensure_properties().add_child("w:sectPr");
    ASSERT_EQ(doc->sections().size(), 2u);
    first.prepend_child("w:r");
    EXPECT_EQ(doc->sections().size(), 1u);
    // The run put in front is the first child now. Removing it makes w:pPr first again, and the
    // break counts once more although nothing inside the properties changed.
    first.first_child().remove();
    EXPECT_EQ(doc->sections().size(), 2u);
}

TEST(ChangeCaches, SectionsOfALongBody)
{
    // Long enough for the look for section breaks to be spread over threads:
    // breaks near the start, at the end of a range, near the end, after
    // other paragraph properties, and the body's own.
    const std::vector<int> at = {0, 4999, 5000, 12000, 19998};
    QString body;
    for (int i = 0; i < 20000; ++i) {
        const bool brk = std::find(at.begin(), at.end(), i) != at.end();
        body += brk ? QStringLiteral("<w:p><w:pPr><w:jc w:val=\"left\"/><w:sectPr/><w:rPr/></w:pPr></w:p>")
                    : QStringLiteral("<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>");
    }
    auto doc = make_document(body + QStringLiteral("<w:sectPr/>"));
    const std::vector<docx::Section> sections = doc->sections();
    // Five breaks in paragraphs and the body's own make six sections.
    ASSERT_EQ(sections.size(), at.size() + 1);
    for (std::size_t k = 0; k < at.size(); ++k) {
        // The index and the paragraph must follow document order, even when the breaks were found
        // in separate ranges.
        EXPECT_EQ(sections[k].index, int(k));
        EXPECT_EQ(sections[k].paragraph, doc->paragraphs()[std::size_t(at[k])]);
        EXPECT_TRUE(sections[k].sect_pr.is("w:sectPr"));
    }
    // No paragraph closes the last section, whose properties belong to the body, so its handle is
    // empty.
    EXPECT_TRUE(sections.back().paragraph.empty());
}
