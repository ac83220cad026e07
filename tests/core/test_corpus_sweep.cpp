// Every real document through the whole batch pipeline with every module on
// and the configurations a fresh window starts with: each one succeeds,
// passes the independent checker against its source and opens in
// LibreOffice; every damaged or hostile one fails cleanly or, where it is a
// readable document, is processed like any other.

#include "common/doc_builder.h"
#include "core/format/pipeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Copies the files into `dir` (the batch writes a backup beside each source).
QStringList copy_into(const QStringList& files, const QString& dir)
{
    QStringList out;
    for (const QString& f : files) {
        const QString target = dir + QLatin1Char('/') + QFileInfo(f).fileName();
        QFile::copy(f, target);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        out << target;
    }
    return out;
}

}  // namespace

TEST(CorpusSweep, EveryDocumentThroughAllModules)
{
    const QStringList sources = fixtures::corpus_files("word") + fixtures::corpus_files("zh");
    if (sources.isEmpty())
        GTEST_SKIP() << "corpus not present";
    QTemporaryDir in_dir, out_dir;
    const QStringList copies = copy_into(sources, in_dir.path());
    BatchOptions options = all_modules_options();
    options.output_dir = out_dir.path();

    QList<QPair<QString, QString>> pairs;
    QStringList outputs;
    for (int i = 0; i < copies.size(); ++i) {
        const ProcessResult r = format_file(copies[i], options);
        EXPECT_TRUE(r.success) << sources[i].toStdString() << ": " << r.error.toStdString();
        if (r.success) {
            pairs.append({r.output_path, sources[i]});
            outputs << r.output_path;
        }
    }
    const std::vector<fixtures::CheckResult> checks = fixtures::docx_check_all(pairs);
    for (int i = 0; i < pairs.size(); ++i)
        EXPECT_EQ(checks[size_t(i)].exit_code, 0)
            << pairs[i].second.toStdString() << "\n" << checks[size_t(i)].output.toStdString();

    // The sanitizer build checks memory safety; opening in LibreOffice is checked once, in the plain build.
    if (qEnvironmentVariableIsSet("QUORVANE_SKIP_OFFICE"))
        return;
    if (fixtures::soffice_path().isEmpty()) {
        ADD_FAILURE() << "LibreOffice (soffice) is not installed; make test installs libreoffice-writer-nogui";
        return;
    }
    QTemporaryDir pdf_dir;
    const QStringList failed = fixtures::libreoffice_failures(outputs, pdf_dir.path());
    // A result counts as unopenable only where LibreOffice opens its source.
    QStringList sources_of_failed;
    for (const QString& out : failed)
        for (const auto& [result, source] : pairs)
            if (result == out)
                sources_of_failed << source;
    QTemporaryDir source_pdf_dir;
    const QStringList source_failed = fixtures::libreoffice_failures(sources_of_failed, source_pdf_dir.path());
    for (int i = 0; i < failed.size(); ++i)
        EXPECT_TRUE(source_failed.contains(sources_of_failed[i]))
            << "LibreOffice opens " << sources_of_failed[i].toStdString() << " but not its result";
}

TEST(CorpusSweep, DamagedAndHostileDocumentsFailCleanly)
{
    const QStringList sources = fixtures::corpus_files("bad") + fixtures::corpus_files("strict");
    if (sources.isEmpty())
        GTEST_SKIP() << "corpus not present";
    QTemporaryDir in_dir, out_dir;
    const QStringList copies = copy_into(sources, in_dir.path());
    BatchOptions options = all_modules_options();
    options.output_dir = out_dir.path();
    for (int i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(sources[i].toStdString());
        const ProcessResult r = format_file(copies[i], options);
        if (!r.success) {
            EXPECT_FALSE(r.error.isEmpty());
            EXPECT_TRUE(r.error.contains(": "));
            EXPECT_TRUE(r.output_path.isEmpty());
        } else {
            const fixtures::CheckResult check = fixtures::docx_check(r.output_path, sources[i]);
            EXPECT_EQ(check.exit_code, 0) << check.output.toStdString();
            QFile::remove(r.output_path);
        }
        // A failed file writes nothing; the folder holds at most what succeeded.
        EXPECT_TRUE(QDir(out_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
}
