// Real documents: every ordinary one opens and survives an unchanged save;
// every damaged or hostile one is refused cleanly.

#include "common/doc_builder.h"
#include "docx/document.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Opens corpus files group by group and holds each group to its own outcome. Files of the word and
// zh groups must open, save and pass docx_check; bad ones may open or fail with a DocxError that
// has a message; strict ones must be refused as unsupported. The last test runs over all of these
// groups and compares Document::check with a real opening.
QStringList ordinary_corpus() { return fixtures::corpus_files("word") + fixtures::corpus_files("zh"); }

}  // namespace

TEST(Corpus, OrdinaryDocumentsRoundTripClean)
{
    const QStringList files = ordinary_corpus();
    if (files.isEmpty())
        GTEST_SKIP() << "corpus not present";
    QTemporaryDir dir;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        std::unique_ptr<docx::Document> doc;
        try {
            doc = docx::Document::open(path);
        } catch (const docx::DocxError& e) {
            // The failure is recorded against this file and the loop goes on, so one bad file does
            // not hide the results of the rest; doc is still null here.
            ADD_FAILURE() << "open failed: " << e.message().toStdString();
            continue;
        }
        // Touch the model the way formatters do, without changing anything.
        for (const docx::Paragraph& p : doc->paragraphs()) {
            (void)p.text();
            (void)doc->style_name(p);
        }
        (void)doc->sections();
        // The copy goes to the temporary directory under the same file name, which leaves the
        // corpus file as it was for docx_check to receive as second argument.
        const QString out = dir.filePath(QFileInfo(path).fileName());
        doc->save(out);
        const fixtures::CheckResult check = fixtures::docx_check(out, path);
        EXPECT_EQ(check.exit_code, 0) << check.output.toStdString();
    }
}

TEST(Corpus, BadDocumentsAreRefusedOrReadSafely)
{
    const QStringList files = fixtures::corpus_files("bad");
    if (files.isEmpty())
        GTEST_SKIP() << "corpus not present";
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        QElapsedTimer t;
        // The time covers opening, reading every paragraph and saving, or the way to the refusal;
        // either must end within 1000 ms.
        t.start();
        try {
            auto doc = docx::Document::open(path);
            // Readable: its text must not carry anything an external entity would bring in.
            for (const docx::Paragraph& p : doc->paragraphs())
                EXPECT_FALSE(p.text().contains("root:")) << "external entity resolved";
            (void)doc->save_to_bytes();
        } catch (const docx::DocxError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
        EXPECT_LT(t.elapsed(), 1000);
    }
}

TEST(Corpus, StrictDocumentsAreNamedUnsupported)
{
    for (const QString& path : fixtures::corpus_files("strict")) {
        SCOPED_TRACE(path.toStdString());
        try {
            docx::Document::open(path);
            // Reached only when open returns. An exception of a type the handler does not take
            // leaves the test body and fails it too.
            ADD_FAILURE() << "opened a Strict document";
        } catch (const docx::UnsupportedFormatError& e) {
            EXPECT_TRUE(e.message().contains("Strict"));
        }
    }
}

namespace {

// The failure of `f` as "type: message", or "" when it succeeds.
template <typename F>
QString outcome(F f)
{
    try {
        // Only DocxError becomes a string; any other exception passes through to the calling test.
        f();
    } catch (const docx::DocxError& e) {
        return QString::fromUtf8(e.type_name()) + ": " + e.message();
    }
    return QString();
}

}  // namespace

TEST(Corpus, QuickCheckFailsExactlyWhereOpeningFails)
{
    const QStringList files = ordinary_corpus() + fixtures::corpus_files("bad") + fixtures::corpus_files("strict");
    if (files.isEmpty())
        GTEST_SKIP() << "corpus not present";
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        // paragraphs() is called as well, so an error that shows only when the body is read counts
        // as a failure to open.
        const QString opened = outcome([&] { (void)docx::Document::open(path)->paragraphs(); });
        const QString checked = outcome([&] { docx::Document::check(path); });
        // Type and message must both agree, and a file that opens must pass the check, as ""
        // equals only "".
        EXPECT_EQ(checked, opened);
    }
}
