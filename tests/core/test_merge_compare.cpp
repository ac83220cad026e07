// "修订对比合并": the words of a text, the common subsequence, and versions
// merged into the first as tracked changes (against the first or each against
// the one before), read back as a reader of the revisions sees them.
#include "common/doc_builder.h"
#include "core/merge/merge_compare.h"
#include "core/merge/merge_engine.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace quorvane;
using docx::Element;
using fixtures::make_document;
using fixtures::p;

namespace {

// Letters and digits that touch form one word, while punctuation, spaces and Chinese characters
// each stand alone: "v2.0" gives "v2", "." and "0". U+20000 takes two UTF-16 units in a QString
// and must come out as one word, not as two halves.
TEST(CompareWords, LatinWordsWholeEveryOtherCharacterAlone)
{
    const struct {
        QString text;
        QStringList words;
    } cases[] = {
        {"Hello world", {"Hello", " ", "world"}},
        {"第一章 绪论", {"第", "一", "章", " ", "绪", "论"}},
        {"版本v2.0发布", {"版", "本", "v2", ".", "0", "发", "布"}},
        {"", {}},
        {QString::fromUcs4(U"\U00020000a"), {QString::fromUcs4(U"\U00020000"), "a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(merge::split_words(c.text), c.words) << c.text.toStdString();
}

// The length of a longest common subsequence, the slow way.
int lcs_length(const std::vector<int>& a, const std::vector<int>& b)
{
    // t[i][j] is the answer for the first i elements of a and the first j of b. Row and column 0
    // stand for an empty prefix and stay 0, which is why the loops start at 1 and look at i - 1
    // and j - 1. For {1, 2} and {2, 1} the last cell is max(1, 1) = 1.
    std::vector<std::vector<int>> t(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
            t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
    return t[a.size()][b.size()];
}

// Three things together make an answer right: it is as long as the table's result, each pair
// points at equal elements, and the positions rise in both sequences. The pairs themselves are not
// compared with a fixed list, since several subsequences can be equally long.
TEST(CompareSubsequence, LongestAndInOrderOnRandomSequences)
{
    // A fixed seed, so that a failing round comes back on the next run with the same library.
    std::mt19937 gen(7);
    for (int round = 0; round < 400; ++round) {
        // Both bounds are inclusive. Lengths start at 0, so empty sequences occur too. Every third
        // round draws from three symbols instead of seven, which gives many repeated elements and
        // many equally good answers.
        std::uniform_int_distribution<int> len(0, 30), sym(0, round % 3 == 0 ? 2 : 6);
        std::vector<int> a(size_t(len(gen))), b;
        for (int& x : a)
            x = sym(gen);
        // Half the rounds compare a sequence with an edited copy of itself.
        if (round % 2 == 0) {
            b = a;
            // Up to four single edits. The check for an empty b is needed because the range below
            // ends at size() - 1, which would wrap around for size 0.
            for (int e = 0; e < 4 && !b.empty(); ++e) {
                std::uniform_int_distribution<size_t> at(0, b.size() - 1);
                if (gen() % 2)
                    b.erase(b.begin() + long(at(gen)));
                else
                    b.insert(b.begin() + long(at(gen)), sym(gen));
            }
        } else {
            // The other rounds draw b on its own, with a length unrelated to that of a.
            b.resize(size_t(len(gen)));
            for (int& x : b)
                x = sym(gen);
        }
        std::vector<std::pair<int, int>> pairs;
        ASSERT_TRUE(merge::common_subsequence(a, b, pairs));
        ASSERT_EQ(int(pairs.size()), lcs_length(a, b)) << "round " << round;
        for (size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(a[size_t(pairs[i].first)], b[size_t(pairs[i].second)]);
            // Strictly rising on both sides also means that no element is used twice.
            if (i > 0) {
                EXPECT_LT(pairs[i - 1].first, pairs[i].first);
                EXPECT_LT(pairs[i - 1].second, pairs[i].second);
            }
        }
    }
    // Too different for the limit: no answer rather than a long search.
    std::vector<std::pair<int, int>> pairs;
    // The first two sequences share only 1, 2, 3 and lie three deletions and three insertions
    // apart, which a limit of 4 refuses. The next two differ by one deletion and one insertion, 3
    // against 9, which a limit of 2 still admits, leaving five common elements.
    EXPECT_FALSE(merge::common_subsequence({1, 2, 3, 4, 5, 6}, {7, 8, 9, 1, 2, 3}, pairs, 4));
    EXPECT_TRUE(merge::common_subsequence({1, 2, 3, 4, 5, 6}, {1, 2, 9, 4, 5, 6}, pairs, 2));
    EXPECT_EQ(pairs.size(), 5u);
}

// ---- runs of the engine -------------------------------------------------------

// The body as a reader of the revisions sees it: "[+author:…]" inserted,
// "[-author:…]" deleted, "¶+author" / "¶-author" a paragraph mark inserted or
// deleted; paragraphs joined by " | ", a table as "[表]".
QString render(Element e)
{
    QString s;
    for (Element c = e.first_child(); c; c = c.next()) {
        // The recursion shows nesting: a deletion inside an insertion comes out as
        // "[+v2.docx:[-v3.docx:辛]]". The three values go into one arg() call, so a "%1" inside the
        // document's text is not replaced in turn.
        if (c.is("w:ins") || c.is("w:del"))
            s += QStringLiteral("[%1%2:%3]").arg(c.is("w:ins") ? "+" : "-", c.attr("w:author"), render(c));
        else if (c.is("w:t") || c.is("w:delText"))
            s += c.text();
        else if (c.is("w:r") || c.is("w:hyperlink"))
            s += render(c);
    }
    // The state of the paragraph mark sits in w:pPr/w:rPr, which the loop above does not enter. It
    // is added after the text, where the mark itself stands.
    if (e.is("w:p"))
        for (Element mark : e.child("w:pPr").child("w:rPr").children())
            if (mark.is("w:ins") || mark.is("w:del"))
                s += QStringLiteral("¶%1%2").arg(mark.is("w:ins") ? "+" : "-", mark.attr("w:author"));
    return s;
}

// Only direct children of the body count. A table is reduced to its marker, so these strings say
// that it is there but nothing about its cells.
QString render_body(docx::Document& doc)
{
    QStringList out;
    for (Element c = doc.body().first_child(); c; c = c.next()) {
        if (c.is("w:p"))
            out << render(c);
        else if (c.is("w:tbl"))
            out << QStringLiteral("[表]");
    }
    return out.join(QStringLiteral(" | "));
}

// Writes the versions as v1.docx, v2.docx and so on in the order they are added. Those file names
// come back as the authors in the expected strings. The temporary folder is deleted with this
// object, so it has to outlive every use of its paths.
struct Versions {
    QTemporaryDir dir;
    QStringList paths;
    QString out() const { return dir.filePath(QStringLiteral("out.docx")); }
    void add(const QString& body_xml)
    {
        auto doc = make_document(body_xml);
        const QString path = dir.filePath(QStringLiteral("v%1.docx").arg(paths.size() + 1));
        doc->save(path);
        paths << path;
    }
    void add(const QStringList& paragraphs)
    {
        QString xml;
        for (const QString& text : paragraphs)
            xml += p(text);
        add(xml);
    }
};

// Settings for a comparison merge. base is 0 to compare each version with the first and 1 to
// compare it with the one before. Contents and page numbers are set to 0 in every run, and the
// expected strings hold nothing but the compared text.
MergeSettings comparing(int base, bool marks, bool source)
{
    MergeSettings s;
    s.merge_mode = QStringLiteral("修订对比合并");
    s.revision_base = base;
    s.keep_revisions = marks;
    s.mark_revision_source = source;
    s.toc_mode = 0;
    s.page_number_mode = 0;
    return s;
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores. expected is written in the notation of render().
struct CompareCase {
    const char* name;
    std::vector<QStringList> versions;
    int base;  // 0 against the first, 1 each against the previous
    bool marks;
    bool source;
    QString expected;
};

// Each sentence differs from the one before in one place: 今 becomes 明, then 公园 becomes 海边. The
// first and third differ in both, so the choice of base shows: against the first, v3 marks 明 and
// 海边; against the previous, only 海边.
const QString SENTENCE_1 = QStringLiteral("我们今天去公园散步。");
const QString SENTENCE_2 = QStringLiteral("我们明天去公园散步。");
const QString SENTENCE_3 = QStringLiteral("我们明天去海边散步。");

class CompareRun : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareRun, WritesTheDifferencesAsTrackedChanges)
{
    const CompareCase& c = GetParam();
    Versions v;
    for (const QStringList& version : c.versions)
        v.add(version);
    const MergeResult r = merge_documents(v.paths, comparing(c.base, c.marks, c.source), v.out());
    // An ASSERT, because opening the output makes no sense after a failed merge.
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    auto doc = docx::Document::open(v.out());
    EXPECT_EQ(render_body(*doc).toStdString(), c.expected.toStdString());
}

// Two rows deserve care. In AnInsertionDeletedByTheNextVersion the text of v2 is not simply
// dropped: v3's deletion is placed inside v2's insertion, so both authors remain visible. In
// TooDifferentParagraphsReplacedWhole the two lines share only the comma and the full stop, and a
// whole deleted paragraph followed by a whole inserted one is expected instead of marks around
// every word.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareRun,
    ::testing::Values(
        CompareCase{"OnlyTheChangedWords",
                    {{SENTENCE_1, "第二段。"}, {SENTENCE_2, "第二段。"}},
                    0, true, true,
                    "我们[-v2.docx:今][+v2.docx:明]天去公园散步。 | 第二段。"},
        CompareCase{"ParagraphsInsertedAndDeletedWhole",
                    {{"甲段文字。", "乙段文字。", "丙段文字。"}, {"甲段文字。", "丙段文字。", "丁段新的。"}},
                    0, true, true,
                    "甲段文字。 | [-v2.docx:乙段文字。]¶-v2.docx | 丙段文字。 | [+v2.docx:丁段新的。]¶+v2.docx"},
        CompareCase{"EachAgainstTheFirst",
                    {{SENTENCE_1}, {SENTENCE_2}, {SENTENCE_3}},
                    0, true, true,
                    "我们[-v2.docx:今][+v2.docx:明][+v3.docx:明]天去[-v3.docx:公园][+v3.docx:海边]散步。"},
        CompareCase{"EachAgainstThePrevious",
                    {{SENTENCE_1}, {SENTENCE_2}, {SENTENCE_3}},
                    1, true, true,
                    "我们[-v2.docx:今][+v2.docx:明]天去[-v3.docx:公园][+v3.docx:海边]散步。"},
        CompareCase{"AnInsertionDeletedByTheNextVersion",
                    {{"甲乙丙丁戊己庚"}, {"甲乙丙丁戊己庚辛"}, {"甲乙丙丁戊己庚"}},
                    1, true, true,
                    "甲乙丙丁戊己庚[+v2.docx:[-v3.docx:辛]]"},
        CompareCase{"WithoutMarksTheLastVersionsText",
                    {{SENTENCE_1, "旧的一段。"}, {SENTENCE_2}, {SENTENCE_3, "新的一段。"}},
                    1, false, true,
                    "我们明天去海边散步。 | 新的一段。"},
        CompareCase{"WithoutTheSourceOneAuthor",
                    {{SENTENCE_1}, {SENTENCE_2}},
                    0, true, false,
                    "我们[-Quorvane:今][+Quorvane:明]天去公园散步。"},
        CompareCase{"TooDifferentParagraphsReplacedWhole",
                    {{"春眠不觉晓，处处闻啼鸟。"}, {"白日依山尽，黄河入海流。"}},
                    0, true, true,
                    "[-v2.docx:春眠不觉晓，处处闻啼鸟。]¶-v2.docx | [+v2.docx:白日依山尽，黄河入海流。]¶+v2.docx"}),
    [](const auto& info) { return std::string(info.param.name); });

// Rejecting every change gives back the first version, accepting every change
// the last (each against the previous) or the combined edits (two versions).
void reject_revisions(Element root)
{
    // Insertions go first, so a deletion nested in one disappears with it and its text is not
    // brought back below. An inserted paragraph mark loses only its flag here: the paragraph stays
    // behind, possibly empty.
    for (Element ins : root.descendants("w:ins"))
        if (ins.node()->parent)
            ins.remove();
    // Text inside w:del is stored as w:delText; once the run is restored it has to be ordinary w:t
    // again.
    for (Element t : root.descendants("w:delText"))
        xmlNodeSetName(t.node(), reinterpret_cast<const xmlChar*>("t"));
    for (Element del : root.descendants("w:del")) {
        if (!del.node()->parent)
            continue;
        // Directly in w:rPr, w:del is a flag on the paragraph mark and wraps no text, so removing
        // it is all it takes to keep the paragraph.
        if (del.parent().is("w:rPr")) {
            del.remove();
            continue;
        }
        // Moves the content out in front of the wrapper, one child at a time, which keeps the
        // order. The next sibling is fetched before the move because afterwards c has different
        // neighbours.
        for (Element c = del.first_child(); c;) {
            Element next = c.next();
            del.insert_before(c);
            c = next;
        }
        del.remove();
    }
}

// Goes through render(), so a tracked change that was left over would show up in brackets and
// break the comparison with plain text.
QStringList visible_paragraphs(docx::Document& doc)
{
    QStringList out;
    for (Element c = doc.body().first_child(); c; c = c.next())
        if (c.is("w:p"))
            out << render(c);
    return out;
}

TEST(CompareRunProperty, RejectingGivesTheFirstAcceptingTheLast)
{
    const std::vector<std::vector<QStringList>> sequences = {
        {{"一段。", SENTENCE_1, "三段。"}, {"一段。", SENTENCE_2, "新增。", "三段。"}, {SENTENCE_3, "三段。", "末尾。"}},
        {{"甲。", "乙。"}, {"乙。", "甲。"}, {"丙。", "乙。", "甲。"}},
        {{"论文的第一稿，内容较少。"}, {"论文的第二稿，内容更多一些。"}, {"论文的终稿，内容完整。"}},
    };
    for (const auto& versions : sequences) {
        Versions v;
        for (const QStringList& version : versions)
            v.add(version);
        // Base 1 matters here: only when each version is compared with the one before does
        // accepting everything end at the last version.
        ASSERT_TRUE(merge_documents(v.paths, comparing(1, true, true), v.out()).ok());
        auto accepted = docx::Document::open(v.out());
        merge::accept_revisions(accepted->body());
        QStringList last;
        for (const QString& t : versions.back())
            last << t;
        // The pattern "." matches any text that is not empty, so the filter drops paragraphs that
        // accepting or rejecting has left without content.
        EXPECT_EQ(visible_paragraphs(*accepted).filter(QRegularExpression(QStringLiteral("."))).join('|').toStdString(),
                  last.join('|').toStdString());
        // Opened again from disk, because accepting has already changed the tree of the other copy
        // in memory.
        auto rejected = docx::Document::open(v.out());
        reject_revisions(rejected->body());
        EXPECT_EQ(visible_paragraphs(*rejected).filter(QRegularExpression(QStringLiteral("."))).join('|').toStdString(),
                  versions.front().join('|').toStdString());
    }
}

TEST(CompareRun, KeepsFormattingDatesItsChangesAndReadsAVersionAsItsRevisionsLeaveIt)
{
    Versions v;
    // The first version's first words are bold.
    v.add(QStringLiteral("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>我们</w:t></w:r><w:r><w:t>今天去公园散步。</w:t></w:r></w:p>"));
    // The second already holds tracked changes of its own: they count as accepted.
    v.add(QStringLiteral("<w:p><w:r><w:t>我们</w:t></w:r><w:del w:id=\"1\" w:author=\"x\"><w:r><w:delText>今</w:delText></w:r></w:del>"
                         "<w:ins w:id=\"2\" w:author=\"x\"><w:r><w:t>明</w:t></w:r></w:ins><w:r><w:t>天去公园散步。</w:t></w:r></w:p>"
                         "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>表格</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"));
    ASSERT_TRUE(merge_documents(v.paths, comparing(0, true, true), v.out()).ok());
    auto doc = docx::Document::open(v.out());
    // The second version's own changes leave no trace: 明 counts as its text, 今 does not, and
    // author "x" appears nowhere. The changes shown are those of the comparison.
    EXPECT_EQ(render_body(*doc).toStdString(), "我们[-v2.docx:今][+v2.docx:明]天去公园散步。 | [表]");
    Element first_run = doc->body().child("w:p").child("w:r");
    EXPECT_EQ(first_run.descendants("w:t").front().text(), QStringLiteral("我们"));
    EXPECT_TRUE(first_run.child("w:rPr").child("w:b")) << "an unchanged word keeps its bold";
    // The table came whole, every row marked as inserted.
    EXPECT_TRUE(doc->body().child("w:tbl").child("w:tr").child("w:trPr").child("w:ins"));
    QSet<QString> ids;
    int marks = 0;
    // UTC in whole seconds with a closing Z. Both ends are anchored, so fractions of a second or a
    // numeric offset do not pass.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
    for (const char* tag : {"w:ins", "w:del"})
        for (Element e : doc->body().descendants(tag)) {
            ++marks;
            EXPECT_TRUE(iso.match(e.attr("w:date")).hasMatch()) << e.attr("w:date").toStdString();
            // One set serves both tags, so an insertion and a deletion may not share an id either.
            EXPECT_FALSE(ids.contains(e.attr("w:id")));
            ids.insert(e.attr("w:id"));
        }
    // Keeps the loop above from passing because it found nothing to check.
    EXPECT_GE(marks, 4);
}

}  // namespace
