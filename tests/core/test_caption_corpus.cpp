// The caption step over the real documents of the shared corpus: every
// result opens again and passes the checker against its source.
#include "caption_test_util.h"
#include "common/doc_builder.h"
#include "core/format/caption_formatter.h"
#include "core/recognition/document_map.h"
#include "core/format/module_defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Called both for the presence test and for instantiating the suite. The "zh" files come before
// the "word" files, and that order gives each test its index.
QStringList corpus()
{
    QStringList files = fixtures::corpus_files("zh");
    files += fixtures::corpus_files("word");
    return files;
}

class CaptionCorpus : public ::testing::TestWithParam<QString> {};

// Test names may hold just ASCII letters, digits and underscores, so other bytes turn into "_".
// The index keeps names apart that become equal this way, as Chinese file names of the same length
// may. For example "dlnu-thesis-4.docx" at index 3 gives "dlnu_thesis_4_3".
std::string test_name(const ::testing::TestParamInfo<QString>& info)
{
    std::string name = QFileInfo(info.param).completeBaseName().toStdString();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name + "_" + std::to_string(info.index);
}

}  // namespace

TEST(CaptionCorpusPresence, Corpus)
{
    // With no files the parameterised suite has no tests at all and the run would look complete.
    // This test makes the absence show up as a skip.
    if (corpus().isEmpty())
        GTEST_SKIP() << "corpus absent";
    SUCCEED();
}

TEST_P(CaptionCorpus, ResultPassesTheChecker)
{
    const QString source = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The formatter works on a copy in a temporary directory, so the corpus file stays as it was
    // and can serve as the checker's reference below.
    const QString copy = dir.filePath("in.docx");
    const QString result = dir.filePath("out.docx");
    ASSERT_TRUE(QFile::copy(source, copy));

    auto doc = docx::Document::open(copy);
    const QMap<QString, int> counts = CaptionFormatter::format_document(*doc, default_caption_config());
    // The total must be the sum of the three kinds. A paragraph counted under two kinds, or in the
    // total alone, would break this.
    EXPECT_EQ(counts.value("total"), counts.value("figures") + counts.value("tables") + counts.value("formulas"));
    doc->save(result);

    auto again = docx::Document::open(result);
    // Both sides are counted after formatting, so this tests that saving and opening lose no
    // paragraph. It does not tell whether formatting itself added one.
    EXPECT_EQ(again->paragraphs().size(), doc->paragraphs().size());
    const fixtures::CheckResult check = fixtures::docx_check(result, source);
    EXPECT_EQ(check.exit_code, 0) << check.output.toStdString();
}

// corpus() is evaluated while the tests are registered, before any of them runs, so the set of
// files is fixed from then on.
INSTANTIATE_TEST_SUITE_P(Files, CaptionCorpus, ::testing::ValuesIn(corpus()), test_name);
// Without this, GoogleTest reports a failure for a suite whose parameter list is empty, which
// happens when the corpus is absent.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CaptionCorpus);

TEST(CaptionCorpusThesis, RenumbersChapterByChapter)
{
    const QStringList files = fixtures::corpus_files("zh");
    const auto it = std::find_if(files.begin(), files.end(),
                                 [](const QString& f) { return f.endsWith("dlnu-thesis-4.docx"); });
    if (it == files.end())
        GTEST_SKIP() << "corpus absent";
    QTemporaryDir dir;
    const QString copy = dir.filePath("in.docx");
    ASSERT_TRUE(QFile::copy(*it, copy));
    auto doc = docx::Document::open(copy);
    const size_t table_count = doc->tables().size();
    CaptionFormatter::format_document(*doc, default_caption_config());
    // Detection runs again on the formatted document, so the entries carry the new numbers and can
    // be compared with the expected texts.
    const CaptionDetection d = CaptionFormatter::detect_captions(*doc);
    QStringList figures;
    for (const CaptionEntry& e : d.at("图"))
        figures << e.text;
    // The chapter-two figures, numbered 2.1 … 2.6 in the source (whose
    // separator stays), and the chapter-three figure.
    EXPECT_TRUE(figures.contains("图2.1  MathType安装图")) << figures.join(" | ").toStdString();
    EXPECT_TRUE(figures.contains("图2.4  安装进程图")) << figures.join(" | ").toStdString();
    EXPECT_TRUE(figures.contains("图3.1  示例图 （宋体5号，居中，单倍行距）")) << figures.join(" | ").toStdString();
    QStringList tables;
    for (const CaptionEntry& e : d.at("表"))
        tables << e.text;
    // Collected from all body paragraphs, not from the detected captions. Together the two lists
    // show that the sentence was left unchanged and also that it was not taken for a caption.
    QStringList texts;
    for (const docx::Paragraph& p : doc->paragraphs())
        texts << p.text().trimmed();
    EXPECT_TRUE(texts.contains("表模板示例如表3.1所示。")) << "a sentence keeps its text";
    EXPECT_FALSE(tables.contains("表模板示例如表3.1所示。")) << "a sentence is no caption";
    EXPECT_TRUE(tables.contains("表3.1  三线表模板（宋体5号，居中，单倍行距）")) << tables.join(" | ").toStdString();
    // Guards the loop further down: with no tables it would run zero times and prove nothing.
    ASSERT_GT(table_count, 0u);
    // The data tables (a table caption next to them, in the main matter) are
    // restyled; the cover's and the front matter's layout tables keep their look.
    const quorvane::DocumentMap map = quorvane::DocumentMap::build(*doc);
    // A fresh copy of the source gives the borders before formatting, since doc has already been
    // changed in memory.
    auto source = docx::Document::open(*it);
    const std::vector<docx::Element> result_tables = doc->tables();
    const std::vector<docx::Element> before = source->tables();
    // Tables are paired by position below, so a differing count has to stop the test before the
    // second list is indexed.
    ASSERT_EQ(result_tables.size(), before.size());
    // The top border stands for the table's look. Word gives w:sz in eighths of a point, so the
    // default outer border of 1.0 pt reads as "single/8/000000".
    auto top_border = [](const docx::Element& t) {
        const docx::Element top = t.child("w:tblPr").child("w:tblBorders").child("w:top");
        return top.attr("w:val") + "/" + top.attr("w:sz") + "/" + top.attr("w:color");
    };
    int restyled = 0;
    for (size_t i = 0; i < result_tables.size(); ++i) {
        if (map.is_data_table(static_cast<int>(i))) {
            EXPECT_EQ(top_border(result_tables[i]), QStringLiteral("single/8/000000")) << "table " << i;
            ++restyled;
        } else {
            EXPECT_EQ(top_border(result_tables[i]), top_border(before[i])) << "table " << i << " is no data table";
        }
    }
    // This template's tables stand apart from their captions (an English
    // caption line between them): none is restyled.
    EXPECT_EQ(restyled, 0);
}
