// The real school templates applied to the real theses, laid out by
// LibreOffice and compared with their sources by the shared tool
// thesis-diff: nothing an author would reject may change beyond what the
// template asks for. Each thesis meets one template, the templates taken in
// turn over the sorted folder, so that every template formats several
// theses. The exceptions name the template, the thesis, the kind of finding
// and why.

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

// Harm not yet mended: `template_name` applied to `file` gives up to `count`
// findings of `kind`.
struct Known {
    // The three strings are matched together and exactly: the template's and the thesis's file
    // names with extension but without folder, and the finding's kind. A renamed corpus file
    // therefore no longer meets its entry.
    const char* template_name;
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
    = "64 has no cover: it opens with its first chapter, which apply gives the template's chapter look (no cover line "
      "is restyled), and thesis-diff takes the first page's largest line, that chapter title, for the cover title";
const char* const COVER_FLOW_22
    = "22's cover runs onto a second page by flow, with no break between them: the template's cover title type "
      "(22 pt where the source has 26 pt) shortens the first page and lines of the second move up onto it";
const char* const TABLE_ROW_17
    = "the text of every paragraph is unchanged; one row of a long table that LibreOffice's layout of the source "
      "does not show appears in its layout of the result (the template's margins and body look), read as an insert";
// The included text is pasted between the braces, so it may hold only initialisers for Known, in
// the field order above. The cause strings are declared before this point so that entries can name
// them.
const std::vector<Known> KNOWN = {
#include "template_harm_known.inc"
};

// Scans in order and returns the first entry whose three keys all match, so a second entry with
// the same keys would never be reached. The pointer leads into KNOWN, which is constant and lives
// as long as the program, so callers may keep it; nullptr means no exception is recorded.
const Known* known(const QString& template_name, const QString& file, const QString& kind)
{
    for (const Known& k : KNOWN)
        if (template_name == QString::fromUtf8(k.template_name) && file == QString::fromUtf8(k.file)
            && kind == QString::fromUtf8(k.kind))
            return &k;
    return nullptr;
}

// One template and thesis pair on its way through the test. The first four fields are set when the
// pair is formatted; the output and exit code are read after the tool has run. The test fills it
// by position, so reordering the fields means changing that initialiser too.
struct Job {
    QString template_name;
    QString header;  // the template's own header wording, "" where it has none to write
    QString source;
    QString result;
    QString output;
    // -1 is neither of the two codes the test accepts, so a job whose tool never reported a code
    // fails instead of passing as unchanged.
    int exit_code = -1;
};

// Runs thesis-diff --json over every job, `width` at a time.
void run_thesis_diff(std::vector<Job>& jobs, int width)
{
    const QString tool = fixtures::shared_dir() + QStringLiteral("/tools/thesis-diff");
    // The source goes before the result: the header check in the test looks for the new wording
    // after the arrow, which relies on this order.
    fixtures::run_tools(jobs, width, [&](const Job& job) {
        return QStringList{tool, QStringLiteral("--json"), job.source, job.result};
    });
}

}  // namespace

TEST(TemplateHarm, RealTemplatesAppliedToTheRealThesesChangeOnlyWhatTheyAskFor)
{
    const QStringList sources = fixtures::corpus_files(QStringLiteral("zh-real"));
    const QStringList templates = fixtures::corpus_files(QStringLiteral("templates"));
    // An empty template list must stop here, since the loop below takes the index modulo the
    // number of templates.
    if (sources.isEmpty() || templates.isEmpty())
        GTEST_SKIP() << "corpus not present";
    // Only the variable's presence counts: setting it to 0 or to nothing also skips the test.
    if (qEnvironmentVariableIsSet("QUORVANE_SKIP_OFFICE"))
        GTEST_SKIP() << "LibreOffice runs are switched off in this build";
    if (fixtures::soffice_path().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) or poppler-utils is not installed; make test installs them";

    // Each template is read once and kept at the same index as its path in `templates`. A failed
    // read ends the test, so the two lists cannot drift apart.
    std::vector<TemplateData> maps;
    for (const QString& t : templates) {
        const TemplateReadResult read = TemplateReader::read_template(t);
        ASSERT_TRUE(read.ok) << t.toStdString() << ": " << read.error.toStdString();
        maps.push_back(read.data);
    }

    // Holds the copies and the formatted results and deletes them when it goes out of scope, so it
    // has to outlive the thesis-diff runs.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<Job> jobs;
    for (int i = 0; i < sources.size(); ++i) {
        // With 3 templates, theses 0, 3 and 6 meet template 0, and theses 1 and 4 meet template 1.
        const qsizetype t = i % templates.size();
        const TemplateData& data = maps[static_cast<size_t>(t)];
        // The header wording is the template's: a header that now reads it
        // is asked for. A header showing the chapter title keeps the
        // document's own wording.
        QString header = data.value(QStringLiteral("header.content"));
        // Clearing the wording turns off the header allowance below, so changed headers count as
        // findings for these templates.
        if (header.contains(QStringLiteral("{章标题}")) || header.contains(QStringLiteral("{章编号}")))
            header.clear();
        // The index keeps two theses with the same file name apart. The name is inserted last, so
        // a percent sign in it is not taken for a placeholder.
        const QString copy = dir.filePath(QStringLiteral("%1_%2").arg(i).arg(QFileInfo(sources[i]).fileName()));
        ASSERT_TRUE(QFile::copy(sources[i], copy));
        // QFile::copy carries the permissions over, so a read-only corpus file would otherwise
        // leave a read-only copy.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        const QString out = dir.filePath(QStringLiteral("%1_formatted.docx").arg(i));
        const TemplateApplyResult r = TemplateApplier::_create_formatted_document(data, copy, out);
        EXPECT_TRUE(r.ok) << templates[t].toStdString() << " on " << sources[i].toStdString() << ": "
                          << r.message.toStdString();
        // A pair that failed to format is already reported and has no result to compare; the
        // remaining pairs still run. The comparison takes the corpus file itself as its source,
        // not the working copy.
        if (r.ok)
            jobs.push_back({QFileInfo(templates[t]).fileName(), header, sources[i], out, {}, -1});
    }
    // A quarter of the threads, but at least two at once: 16 threads give 4, while 4 threads give
    // 1, raised to 2.
    run_thesis_diff(jobs, std::max(2, QThread::idealThreadCount() / 4));

    for (const Job& job : jobs) {
        const QString file = QFileInfo(job.source).fileName();
        SCOPED_TRACE(job.template_name.toStdString() + " on " + job.source.toStdString());
        // Both 0 and 1 mean a usable report here; what it contains is judged below. Any other code
        // ends the whole test, leaving later jobs unjudged.
        ASSERT_TRUE(job.exit_code == 0 || job.exit_code == 1) << "thesis-diff could not run: " << job.output.toStdString();
        const QJsonObject report = QJsonDocument::fromJson(job.output.toUtf8()).object();
        const fixtures::Verdict verdict = fixtures::judge_findings(
            report,
            [&](const QString& kind, const QString& what) {
                // The empty check matters: without it the search would be for the arrow and quote
                // alone and would excuse any header finding that shows them. No closing quote is
                // searched for, so a header that begins with the template's wording and goes on
                // also matches.
                return !job.header.isEmpty() && kind == QStringLiteral("headers")
                       && what.contains(QStringLiteral("→ '") + job.header);
            },
            [&](const QString& kind) -> std::optional<std::pair<int, const char*>> {
                // Hands over the allowed count with its cause; nullopt says that this pair has no
                // exception for the kind.
                if (const Known* k = known(job.template_name, file, kind))
                    return std::pair{k->count, k->cause};
                return std::nullopt;
            },
            QStringLiteral("the template"), QStringLiteral("the template does not ask for"));
        // A failure here does not stop the loop, so one run reports the harm of every pair it
        // reaches.
        EXPECT_TRUE(verdict.harm.isEmpty()) << verdict.harm.size() << " finding(s):\n"
                                            << verdict.harm.join(QLatin1Char('\n')).toStdString();
        std::printf("%s on %s: %s\n", qPrintable(job.template_name), qPrintable(file), qPrintable(verdict.line));
    }
}
