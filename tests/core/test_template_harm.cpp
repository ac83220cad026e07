// A real school template applied to every real thesis, laid out by
// LibreOffice and compared with its source by the shared tool thesis-diff:
// nothing an author would reject may change beyond what the template asks
// for. The exceptions name the thesis, the kind of finding and why.

#include "common/doc_builder.h"
#include "common/findings_verdict.h"
#include "common/tool_runs.h"
#include "core/template/template_apply.h"
#include "core/template/template_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace quorvane;

namespace {

// The template: it gives heading, body and caption looks, a running header
// of its own wording, a page-number footer and its margins.
const char* const TEMPLATE = "hubu-bachelor-template.docx";

// Harm not yet mended: on `file`, up to `count` findings of `kind`.
struct Known {
    const char* file;
    const char* kind;
    int count;
    const char* cause;
};
const char* const NUMBERS
    = "the front pages keep their own numbers, but the restyled text moves pages (the source's last roman page "
      "lines up with a chapter page), or the main matter begins in a section the cover and front pages share with "
      "no page break to end them at (39: one section from the cover on), so the template's page-number footer "
      "shows on those pages too";
const char* const FRONT
    = "the template's header wording (or a restyled page that now holds other lines) shows on pages thesis-diff "
      "counts as hand-laid front pages: task sheets, declarations, abstracts before a chapter it cannot name";
const char* const REFLOW
    = "the abstract, restyled, takes fewer pages: the source's last roman-numbered abstract page lines up with the "
      "contents page, which shows no number, as in the source";
const char* const COVER_64
    = "64 has no cover: thesis-diff takes the first page's largest line, its restyled first chapter title, as the "
      "cover title";
const std::vector<Known> KNOWN = {
#include "template_harm_known.inc"
};

const Known* known(const QString& file, const QString& kind)
{
    for (const Known& k : KNOWN)
        if (file == QString::fromUtf8(k.file) && kind == QString::fromUtf8(k.kind))
            return &k;
    return nullptr;
}

struct Job {
    QString source;
    QString result;
    QString output;
    int exit_code = -1;
};

// Runs thesis-diff --json over every job, `width` at a time.
void run_thesis_diff(std::vector<Job>& jobs, int width)
{
    const QString tool = fixtures::shared_dir() + QStringLiteral("/tools/thesis-diff");
    fixtures::run_tools(jobs, width, [&](const Job& job) {
        return QStringList{tool, QStringLiteral("--json"), job.source, job.result};
    });
}

}  // namespace

TEST(TemplateHarm, ARealTemplateAppliedToEveryRealThesisChangesOnlyWhatItAsksFor)
{
    const QStringList sources = fixtures::corpus_files(QStringLiteral("zh-real"));
    QString template_path;
    for (const QString& f : fixtures::corpus_files(QStringLiteral("templates")))
        if (QFileInfo(f).fileName() == QString::fromUtf8(TEMPLATE))
            template_path = f;
    if (sources.isEmpty() || template_path.isEmpty())
        GTEST_SKIP() << "corpus not present";
    if (qEnvironmentVariableIsSet("QUORVANE_SKIP_OFFICE"))
        GTEST_SKIP() << "LibreOffice runs are switched off in this build";
    if (fixtures::soffice_path().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) or poppler-utils is not installed; make test installs them";

    const TemplateReadResult read = TemplateReader::read_template(template_path);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    // The header wording is the template's: a header that now reads it is asked for.
    const QString header = read.data.value(QStringLiteral("header.content"));
    ASSERT_FALSE(header.isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<Job> jobs;
    for (int i = 0; i < sources.size(); ++i) {
        const QString copy = dir.filePath(QStringLiteral("%1_%2").arg(i).arg(QFileInfo(sources[i]).fileName()));
        ASSERT_TRUE(QFile::copy(sources[i], copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        const QString out = dir.filePath(QStringLiteral("%1_formatted.docx").arg(i));
        const TemplateApplyResult r = TemplateApplier::_create_formatted_document(read.data, copy, out);
        EXPECT_TRUE(r.ok) << sources[i].toStdString() << ": " << r.message.toStdString();
        if (r.ok)
            jobs.push_back({sources[i], out, {}, -1});
    }
    run_thesis_diff(jobs, std::max(2, QThread::idealThreadCount() / 4));

    for (const Job& job : jobs) {
        const QString file = QFileInfo(job.source).fileName();
        SCOPED_TRACE(job.source.toStdString());
        ASSERT_TRUE(job.exit_code == 0 || job.exit_code == 1) << "thesis-diff could not run: " << job.output.toStdString();
        const QJsonObject report = QJsonDocument::fromJson(job.output.toUtf8()).object();
        const fixtures::Verdict verdict = fixtures::judge_findings(
            report,
            [&](const QString& kind, const QString& what) {
                return kind == QStringLiteral("headers") && what.contains(QStringLiteral("→ '") + header);
            },
            [&](const QString& kind) -> std::optional<std::pair<int, const char*>> {
                if (const Known* k = known(file, kind))
                    return std::pair{k->count, k->cause};
                return std::nullopt;
            },
            QStringLiteral("the template"), QStringLiteral("the template does not ask for"));
        EXPECT_TRUE(verdict.harm.isEmpty()) << verdict.harm.size() << " finding(s):\n"
                                            << verdict.harm.join(QLatin1Char('\n')).toStdString();
        std::printf("%s: %s\n", qPrintable(file), qPrintable(verdict.line));
    }
}
