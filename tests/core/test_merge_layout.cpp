// Real theses merged with each other, laid out by LibreOffice and compared
// with their inputs by the shared tool merge-diff: in the direct and page
// modes each thesis keeps its text (heading numbers and list labels
// included), its pages and its look, and, where the mode keeps them, its
// headers and page-number styles; a unified merge keeps the text. Each
// merged file also passes docx-check with no problem its inputs lacked.
//
// Findings not mended yet are listed in KNOWN with their cause and a count
// that may not grow; a mended one fails until its entry is lowered or gone.
#include "common/doc_builder.h"
#include "common/tool_runs.h"
#include "core/merge/merge_engine.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>

using namespace quorvane;

namespace {

struct Inputs {
    const char* tag;
    QStringList files;  // of zh-real, in merge order
};

struct Mode {
    const char* tag;
    QString merge_mode;
    int header_footer_mode;
    int page_number_mode;
    QStringList diff_args;  // merge-diff's options for what the mode keeps
};

struct Known {
    const char* inputs;  // Inputs::tag
    const char* mode;    // Mode::tag
    const char* file;    // the input the finding is about ("" for the merged file itself)
    const char* kind;    // merge-diff kind, or "docx-check"
    int count;           // findings of that kind for that input, at most
    const char* cause;
};

// Findings of merges not mended yet.
const Known KNOWN[] = {
#include "merge_layout_known.inc"
};

const Known* known(const QString& inputs, const QString& mode, const QString& file, const QString& kind)
{
    for (const Known& k : KNOWN)
        if (inputs == QLatin1String(k.inputs) && mode == QLatin1String(k.mode) && file == QString::fromUtf8(k.file) &&
            kind == QLatin1String(k.kind))
            return &k;
    return nullptr;
}

struct Job {
    QString inputs, mode;
    QStringList sources;
    QString merged;
    QStringList args;  // the tool's arguments
    QString output;
    int exit_code = -1;
};


// Runs `python tool args…` for every job, `width` at a time.
void run_all(std::vector<Job>& jobs, int width)
{
    fixtures::run_tools(jobs, width, [](const Job& job) { return job.args; });
}

// The checker's problems, without repeat counts.
QSet<QString> problem_lines(const QString& output)
{
    QSet<QString> out;
    static const QRegularExpression count(QStringLiteral(" \\(x\\d+\\)$"));
    for (QString line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.endsWith(QStringLiteral(": ok")) || line.endsWith(QStringLiteral("problem(s)")))
            continue;
        line.remove(count);
        out.insert(line);
    }
    return out;
}

}  // namespace

TEST(MergeLayout, ThesesKeepTheirTextPagesLookHeadersAndNumbers)
{
    const QString corpus = fixtures::shared_dir() + QStringLiteral("/corpus/zh-real");
    if (fixtures::shared_dir().isEmpty() || !QDir(corpus).exists())
        GTEST_SKIP() << "corpus not present";
    if (qEnvironmentVariableIsSet("QUORVANE_SKIP_OFFICE"))
        GTEST_SKIP() << "LibreOffice runs are switched off in this build";
    if (fixtures::soffice_path().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) or poppler-utils is not installed; make test installs them";

    // Theses with heading numbers linked to styles, odd and even headers,
    // many sections, front matter in roman numbers.
    const Inputs sets[] = {
        {"60+64", {"60-graduation-thesis-experiment.docx", "64-ecg-processing.docx"}},
        {"62+66", {"62-ok.docx", "66-bookshoping.docx"}},
        {"70+72", {"70-cysky.docx", "72-idear.docx"}},
        {"68+74+76", {"68-undergraduate-thesis.docx", "74-graddraft.docx", "76-paper.docx"}},
    };
    const QStringList keep = {QStringLiteral("--headers"), QStringLiteral("keep"), QStringLiteral("--numbers"), QStringLiteral("keep")};
    const Mode modes[] = {
        {"page-keep", QStringLiteral("分页分隔合并"), 0, 0, QStringList{QStringLiteral("--mode"), QStringLiteral("page")} + keep},
        {"direct-keep", QStringLiteral("直接合并"), 0, 0, QStringList{QStringLiteral("--mode"), QStringLiteral("direct")} + keep},
        {"page-first-continuous", QStringLiteral("分页分隔合并"), 2, 1, {QStringLiteral("--mode"), QStringLiteral("page")}},
        {"direct-thesis-numbers", QStringLiteral("直接合并"), 0, 3,
         {QStringLiteral("--mode"), QStringLiteral("direct"), QStringLiteral("--headers"), QStringLiteral("keep")}},
        {"unified", QStringLiteral("统一格式合并"), 2, 1, {QStringLiteral("--mode"), QStringLiteral("unified")}},
    };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString diff_tool = fixtures::shared_dir() + QStringLiteral("/tools/merge-diff");
    const QString check_tool = fixtures::shared_dir() + QStringLiteral("/tools/docx-check");
    std::vector<Job> diffs, checks, input_checks;
    QMap<QString, int> input_check_of;  // corpus file -> its job
    for (const Inputs& set : sets) {
        QStringList sources;
        for (const QString& f : set.files) {
            sources << corpus + QLatin1Char('/') + f;
            if (!input_check_of.contains(f)) {
                input_check_of.insert(f, int(input_checks.size()));
                input_checks.push_back({set.tag, {}, {}, {}, {check_tool, sources.back()}, {}, -1});
            }
        }
        for (const Mode& m : modes) {
            MergeSettings s;
            s.merge_mode = m.merge_mode;
            s.header_footer_mode = m.header_footer_mode;
            s.page_number_mode = m.page_number_mode;
            s.toc_mode = 0;
            const QString out = dir.path() + QStringLiteral("/%1-%2.docx").arg(QString::fromLatin1(set.tag).replace(QLatin1Char('+'), QLatin1Char('_')), QString::fromLatin1(m.tag));
            const MergeResult r = merge_documents(sources, s, out);
            ASSERT_TRUE(r.ok()) << set.tag << " " << m.tag << ": " << r.message.toStdString();
            diffs.push_back({set.tag, m.tag, sources, out, QStringList{diff_tool, QStringLiteral("--json")} + m.diff_args + sources + QStringList{out}, {}, -1});
            checks.push_back({set.tag, m.tag, sources, out, {check_tool, out}, {}, -1});
        }
    }
    // Each merge-diff runs LibreOffice on every file at once.
    run_all(diffs, std::max(2, QThread::idealThreadCount() / 4));
    run_all(checks, std::max(2, QThread::idealThreadCount()));
    run_all(input_checks, std::max(2, QThread::idealThreadCount()));

    // (inputs, mode, file, kind) -> what was found
    QMap<QStringList, QStringList> found;
    for (const Job& job : diffs) {
        SCOPED_TRACE((job.inputs + QLatin1Char(' ') + job.mode).toStdString());
        ASSERT_TRUE(job.exit_code == 0 || job.exit_code == 1) << "merge-diff could not run: " << job.output.toStdString();
        const QJsonObject report = QJsonDocument::fromJson(job.output.toUtf8()).object();
        QMap<int, QString> file_of;
        for (const QJsonValue& v : report.value(QStringLiteral("inputs")).toArray())
            file_of.insert(v.toObject().value(QStringLiteral("input")).toInt(), v.toObject().value(QStringLiteral("file")).toString());
        for (const QJsonValue& v : report.value(QStringLiteral("findings")).toArray()) {
            const QJsonObject f = v.toObject();
            const QString file = QFileInfo(file_of.value(f.value(QStringLiteral("input")).toInt())).fileName();
            found[{job.inputs, job.mode, file, f.value(QStringLiteral("kind")).toString()}] << f.value(QStringLiteral("what")).toString();
        }
    }
    for (const Job& job : checks) {
        QSet<QString> before;
        for (const QString& src : job.sources)
            before += problem_lines(input_checks[size_t(input_check_of.value(QFileInfo(src).fileName()))].output);
        for (const QString& line : problem_lines(job.output))
            if (!before.contains(line))
                found[{job.inputs, job.mode, QString(), QStringLiteral("docx-check")}] << line;
    }

    QStringList harm, still_known;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        const QStringList& key = it.key();
        const Known* k = known(key[0], key[1], key[2], key[3]);
        const QString where = key.join(QLatin1Char(' '));
        if (k && it.value().size() <= k->count)
            still_known << QStringLiteral("%1: %2 (%3)").arg(where).arg(it.value().size()).arg(QString::fromUtf8(k->cause));
        else
            harm << QStringLiteral("%1 [%2]: %3").arg(where).arg(it.value().size()).arg(it.value().join(QStringLiteral(" | ")));
    }
    for (const Known& k : KNOWN) {
        const QStringList key = {QString::fromLatin1(k.inputs), QString::fromLatin1(k.mode), QString::fromUtf8(k.file), QString::fromLatin1(k.kind)};
        if (found.value(key).size() < k.count)
            harm << QStringLiteral("%1: found %2, KNOWN says %3; lower or remove the entry").arg(key.join(QLatin1Char(' '))).arg(found.value(key).size()).arg(k.count);
    }
    if (!still_known.isEmpty())
        std::cout << "known, not mended yet:\n  " << still_known.join(QStringLiteral("\n  ")).toStdString() << "\n";
    EXPECT_TRUE(harm.isEmpty()) << harm.join(QLatin1Char('\n')).toStdString();
}
