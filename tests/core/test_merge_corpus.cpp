// Merges of real documents in every mode: each result passes the checker with
// no problem its inputs did not already have, opens in LibreOffice, holds the
// inputs' body text in order and every picture of every input byte for byte.
#include "common/doc_builder.h"
#include "core/merge/merge_engine.h"
#include "docx/package.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Only the presence of the variable counts, so an empty value or "0" also skips. Skipping the
// checker leaves out the LibreOffice pass as well.
bool checker_skipped() { return qEnvironmentVariableIsSet("QUORVANE_SKIP_CHECKER"); }

// The checker's problems of one package on its own, without repeat counts.
QSet<QString> problems(const QString& path)
{
    // The channels are merged so that an error of the script itself, which goes to standard error,
    // is also counted as a problem.
    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"),
               {fixtures::shared_dir() + QStringLiteral("/tools/docx-check"), path});
    // False after three minutes, and also when the checker could not be started. Both give a
    // made-up problem instead of an empty set, which would read as a document without problems.
    if (!proc.waitForFinished(180000)) {
        proc.kill();
        return {QStringLiteral("docx-check did not finish")};
    }
    QSet<QString> out;
    // Strips a closing count such as " (x3)", so a problem found once in an input and three times
    // in the merged file is the same entry in both sets.
    static const QRegularExpression count(QStringLiteral(" \\(x\\d+\\)$"));
    for (QString line : QString::fromUtf8(proc.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // These are the verdict and the total, not problems.
        if (line.endsWith(QStringLiteral(": ok")) || line.endsWith(QStringLiteral("problem(s)")))
            continue;
        line.remove(count);
        out.insert(line);
    }
    return out;
}

// Letters and CJK characters of the body's w:t, in order.
QString letters(docx::Document& doc)
{
    // Digits, spaces and punctuation are left out, so they cannot cause a difference. Characters
    // stored as surrogate pairs drop out too, as neither half counts as a letter.
    QString s;
    for (docx::Element t : doc.body().descendants("w:t"))
        for (QChar c : t.text())
            if (c.isLetter())
                s += c;
    return s;
}

QByteArray digest(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1); }

// Pictures the main part (and, when `with_headers`, its headers and footers) shows.
QList<QByteArray> pictures(docx::Document& doc, bool with_headers)
{
    // Works through relationships instead of the drawings in the text. Types are compared by their
    // ending, which is the same in the transitional and strict forms of the format. External
    // pictures are passed over because the package holds no bytes for them, and so are
    // relationships whose part is absent.
    QList<QByteArray> out;
    docx::Package& pkg = doc.package();
    QStringList parts{doc.main_part_name()};
    for (const docx::Relationship& r : pkg.relationships(doc.main_part_name()))
        if (with_headers && !r.external && (r.type.endsWith(QStringLiteral("/header")) || r.type.endsWith(QStringLiteral("/footer"))))
            parts << r.target_part;
    for (const QString& part : parts)
        for (const docx::Relationship& r : pkg.relationships(part))
            if (!r.external && r.type.endsWith(QStringLiteral("/image")) && pkg.has_part(r.target_part))
                out << digest(pkg.part_bytes(r.target_part));
    return out;
}

// One set of options for a merge. The name ends up in the output's file name and in failure
// messages.
struct Variation {
    const char* name;
    QString merge_mode;
    int header_footer, page_numbers, toc;
};

// Each of the three number columns holds every value from 0 to 3 once, so four merges touch all of
// these values without running every combination.
const Variation VARIATIONS[] = {
    {"direct", "直接合并", 0, 2, 0},
    {"page", "分页分隔合并", 1, 3, 1},
    {"unified", "统一格式合并", 2, 0, 2},
    {"revision", "修订对比合并", 3, 1, 3},
};

// The skip and the ASSERTs return only from this function, so a test has to make this call its
// last step.
void merge_and_check(const QStringList& corpus_names, const QString& label)
{
    const QString shared = fixtures::shared_dir();
    if (shared.isEmpty())
        GTEST_SKIP() << "shared corpus absent";
    QTemporaryDir dir;
    QStringList inputs;
    for (const QString& name : corpus_names) {
        // All inputs land in one folder under their bare file names, so the names in one list must
        // differ: QFile::copy does not overwrite an existing file.
        const QString copy = dir.filePath(QFileInfo(name).fileName());
        ASSERT_TRUE(QFile::copy(shared + QStringLiteral("/corpus/") + name, copy)) << name.toStdString();
        inputs << copy;
    }
    // Everything the checker already says about the inputs on their own. It is subtracted from
    // each result's problems further down, so faults that real documents bring along do not fail
    // the test.
    QSet<QString> known;
    if (!checker_skipped())
        for (const QString& in : inputs)
            known.unite(problems(in));
    QStringList results;
    for (const Variation& v : VARIATIONS) {
        MergeSettings s;
        s.merge_mode = v.merge_mode;
        s.header_footer_mode = v.header_footer;
        s.page_number_mode = v.page_numbers;
        s.toc_mode = v.toc;
        s.header_texts = {QStringLiteral("合并文档")};
        s.footer_texts = {QStringLiteral("第{页码}页")};
        const QString out = dir.filePath(label + QStringLiteral("-") + QString::fromLatin1(v.name) + QStringLiteral(".docx"));
        const MergeResult r = merge_documents(inputs, s, out);
        ASSERT_TRUE(r.ok()) << v.name << ": " << r.message.toStdString();
        results << out;

        auto merged = docx::Document::open(out);
        // Compared by the ending, so that text placed before the first document, such as a
        // contents, is allowed. With toc 2 or 3 the inputs' own contents need not survive, and the
        // text is not compared.
        if (v.toc <= 1) {
            QString expected;
            for (const QString& in : inputs) {
                auto doc = docx::Document::open(in);
                expected += letters(*doc);
            }
            EXPECT_TRUE(letters(*merged).endsWith(expected)) << v.name << ": body text not the inputs' in order";
        }
        int checked = 0;
        // Digests of every part, whatever its name, because a merge may have to rename pictures
        // that carry the same name in two inputs.
        QSet<QByteArray> present;
        for (const QString& part : merged->package().part_names())
            present.insert(digest(merged->package().part_bytes(part)));
        for (int i = 0; i < inputs.size(); ++i) {
            // The flag decides whether header and footer pictures are expected. With "unified" (2)
            // they are for the first document but not for later ones; with "direct" (0) for all;
            // with "revision" (3) for none. Pictures in the body are expected in every case.
            auto doc = docx::Document::open(inputs[i]);
            // Later documents' headers and footers stay only when they are kept.
            for (const QByteArray& pic : pictures(*doc, i == 0 ? v.header_footer != 3 : v.header_footer == 0))
            {
                ++checked;
                EXPECT_TRUE(present.contains(pic)) << v.name << ": a picture of " << inputs[i].toStdString() << " is missing";
            }
        }
        // Without this, inputs that had lost their pictures would let the loop above pass without
        // a single comparison.
        EXPECT_GT(checked, 0) << v.name << ": the inputs were chosen for their pictures";
        if (!checker_skipped()) {
            const QSet<QString> fresh = problems(out) - known;
            EXPECT_TRUE(fresh.isEmpty()) << v.name << ": " << QStringList(fresh.values()).join(QLatin1Char('\n')).toStdString();
        }
    }
    // Runs once over all four results instead of once for each. It needs LibreOffice to be found
    // and neither skip variable to be set.
    if (!checker_skipped() && !qEnvironmentVariableIsSet("QUORVANE_SKIP_OFFICE") && !fixtures::soffice_path().isEmpty()) {
        const QStringList failed = fixtures::libreoffice_failures(results, dir.filePath(QStringLiteral("pdf")));
        EXPECT_TRUE(failed.isEmpty()) << failed.join(QLatin1Char(' ')).toStdString();
    }
}

}  // namespace

TEST(MergeCorpus, ThesesWithEachOther)
{
    merge_and_check({QStringLiteral("zh-real/01-aero-map.docx"), QStringLiteral("zh-real/03-article.docx"),
                     QStringLiteral("zh/dlnu-thesis-4.docx")},
                    QStringLiteral("theses"));
}

TEST(MergeCorpus, DocumentsWithPicturesNotesCommentsListsAndCharts)
{
    merge_and_check({QStringLiteral("word/pandoc-golden-image.docx"), QStringLiteral("word/mammoth-footnotes.docx"),
                     QStringLiteral("word/mammoth-comments.docx"), QStringLiteral("word/mammoth-simple-list.docx"),
                     QStringLiteral("word/poi-61745.docx"), QStringLiteral("word/pandoc-golden-comments.docx"),
                     QStringLiteral("word/mammoth-endnotes.docx")},
                    QStringLiteral("word"));
}

// The order of the list matters: the thesis stands second, so pictures in its headers and footers
// are expected only in the "direct" variation.
TEST(MergeCorpus, AThesisAfterDocumentsOfOtherWriters)
{
    merge_and_check({QStringLiteral("word/poi-bar-chart-template.docx"), QStringLiteral("zh-real/05-biyedoc.docx"),
                     QStringLiteral("word/poi-form_footnotes.docx")},
                    QStringLiteral("mixed"));
}

TEST(MergeCorpus, ADamagedInputEndsTheRunWithItsMessageAndNoOutput)
{
    const QString shared = fixtures::shared_dir();
    if (shared.isEmpty())
        GTEST_SKIP() << "shared corpus absent";
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.docx"));
    ASSERT_TRUE(QFile::copy(shared + QStringLiteral("/corpus/word/mammoth-simple-list.docx"), good));
    // Each damaged file is merged after a good one, so the run has a usable document in hand when
    // it meets the bad one.
    for (const QString& bad : fixtures::corpus_files(QStringLiteral("bad"))) {
        const QString copy = dir.filePath(QFileInfo(bad).fileName());
        // Clears a copy left under the same name, since QFile::copy would refuse to replace it.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(bad, copy));
        const QString out = dir.filePath(QStringLiteral("out.docx"));
        const MergeResult r = merge_documents({good, copy}, MergeSettings{}, out);
        if (r.ok()) {
            // A readable document among them merges like any other.
            QFile::remove(out);
            continue;
        }
        EXPECT_EQ(r.status, MergeResult::Status::Failed);
        // The message has to name the file at fault, so a user with many inputs knows which one to
        // look at.
        EXPECT_TRUE(r.message.contains(QFileInfo(bad).fileName())) << r.message.toStdString();
        // The output path is the same in every round. This check depends on the branch above
        // deleting the file after a merge that succeeded.
        EXPECT_FALSE(QFile::exists(out)) << bad.toStdString();
        // Half-written files must not stay behind either. QDir::Hidden is needed for names that
        // start with a dot, which would otherwise be missing from the list.
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.tmp*"), QStringLiteral(".*tmp*")}, QDir::Files | QDir::Hidden).size(), 0);
    }
}
