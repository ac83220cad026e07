// Every thesis of the shared corpus through the batch as the command line
// runs it (the default modules, then every module), laid out by LibreOffice
// and compared with its source by the shared tool thesis-diff: nothing an
// author would reject may change, except what a setting asks for. The
// exceptions below name the file, the kind of finding and the setting.

#include "common/doc_builder.h"
#include "common/findings_verdict.h"
#include "common/tool_runs.h"
#include "core/format/pipeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>

#include <vector>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace quorvane;

namespace {

enum class Modules { Default, All };

// A finding a setting asks for: on `file` (base name) with `modules`, the
// findings of `kind` whose description contains `what` (every one of the
// kind when empty).
struct Allowed {
    const char* file;
    Modules modules;
    const char* kind;
    const char* what;
    const char* reason;
};

// Renumbering asks for a new number; "图5.220V…" among one-part numbers is
// figure 5 of ".220V…", which the result keeps ("图3-3  .220V…"), while
// thesis-diff reads "5.220" as the source's number and so sees one grown.
const char* const QUANTITY_KEPT =
    "\"题注格式\" renumbering: the description's quantity after the number stays, thesis-diff reads it as part of "
    "the source's number";

// The panels' defaults ask for (the first two with every module on):
// - "封面格式" with "exclude_header_footer" ("排除页眉页脚", on by default):
//   the cover page shows no header or footer. Where the source's cover
//   showed one, its header is gone from the cover, and its page number too;
//   the words of a cover page that showed them differ by the header's words,
//   which thesis-diff reports as a moved front page (the result's page still
//   starts with the cover's own first line). Turning the setting off makes
//   every one of these findings go;
// - "目录格式" with 1.5 line spacing: a restyled contents may take a page
//   more, which moves the first chapter's page; "正文格式" with 1.5 line
//   spacing does the same to an abstract;
// - "题注格式" with its table settings: a table whose caption stands one
//   empty line away is a data table and is restyled, though thesis-diff
//   looks only at the paragraphs right next to a table for "表…" or "Table…";
// - "页眉页脚" with its section rules: the front matter is numbered in roman.
//   Where its section follows a continuous break, LibreOffice shows the
//   source's roman numbering as arabic, which the result's footer, set to
//   roman, no longer does;
// - "封面格式" with its margins and sizes: a cover that LibreOffice lays out
//   over two pages may fit on one, and the pages after it come one earlier.
const char* const PREFACE_ROMAN = "\"分节页码规则\": the preface is numbered in roman as set (its section asks for roman as well); "
                                  "LibreOffice shows the source's abstract and contents, after a continuous section "
                                  "break, with arabic numbers";
const char* const FRONT_ROMAN = "\"分节页码规则\" of the footer settings number the front matter (abstract, contents) in roman, "
                                "where the source numbered it in arabic with the chapters";
const char* const COVER_UNNUMBERED = "\"排除页眉页脚\" of the cover settings: the cover no longer shows the page number it had";
const char* const CHAPTER_ON_PAGE_ONE = "\"页眉页脚\": the footer numbers a document that had no page numbers; its first chapter "
                                        "begins on page 1, which thesis-diff reads as no chapter, so it counts every "
                                        "page as hand-laid";
const char* const CONTENTS_PAGE_MORE = "\"目录格式\" with 1.5 line spacing: the restyled contents take one page more";
// The contents of 17-graduate were set at exactly 20 pt a line; the
// restyled entries, at 1.5 lines of their 12 pt type and off the line grid,
// take less, so the contents take a page less and the first chapter begins
// on what was the contents' last (roman) page.
const char* const CONTENTS_PAGE_LESS = "\"目录格式\" with 1.5 line spacing: the restyled contents, off the line grid, take one "
                                       "page less";
const char* const FRONT_PAGES_MORE = "\"正文格式\" and \"目录格式\" with 1.5 line spacing: the restyled abstract and the "
                                     "restyled contents take a page more each";
const char* const COVER_HEADER_GONE = "\"排除页眉页脚\" of the cover settings: the cover no longer shows the header it had";
const char* const TABLE_CAPTION_APART = "\"题注格式\" with its table settings: 表3.1 stands one empty line above its data "
                                        "table, which thesis-diff does not see as the table's caption";
const char* const CHAPTER_ON_PAGE_ONE_MOVES = "\"标题格式\" (and with every module \"正文格式\"): the headings and body text, restyled as asked, "
                                             "move the pages; its first chapter begins on page 1, "
                                             "which thesis-diff reads as no chapter, so it counts every page as hand-laid";
const char* const UNNUMBERED_CAPTION = "\"题注格式\" with renumbering: a caption the author left without a number gets one "
                                       "(\"图  信号差 vs 运动\")";
const char* const COVER_FITS = "\"封面格式\": the restyled cover fits on its page, where LibreOffice lays the source's cover over two "
                               "(its date line on the second), so the abstract comes a page earlier";
//
// Documents without abstract, contents or chapter, which thesis-diff counts
// as hand-laid pages throughout, though the map finds nothing hand-laid after
// their title: the writing guides dlnu-thesis-5 and -11 (title, then text
// with 一、… headings, no break anywhere) and dlnu-thesis-9, whose title page
// runs into the text. Their titles stay as laid out and remain the largest
// line; what moves is what the settings ask for.
const char* const GUIDE_HEADINGS = "\"标题格式\": the guide's 一、… headings, restyled as the heading settings ask, run its later pages on";
const char* const GUIDE_RESTYLED = "\"标题格式\", \"正文格式\", \"封面格式\": the guide's headings, body text and title, restyled as the heading, body and cover "
                                   "settings ask, run its pages on";
const char* const GUIDE_NUMBERED = "\"页眉页脚\": the footer numbers the guide's pages after its title page";
const char* const TITLE_PAGE_HEADINGS = "\"标题格式\": the title page runs into the text: its 1. 引言, 2. … headings, restyled as the "
                                        "heading settings ask, move the text on it";
const char* const TITLE_PAGE_RESTYLED = "\"标题格式\", \"正文格式\", \"封面格式\": the title page runs into the text: its headings, body text and title, restyled as "
                                        "the heading, body and cover settings ask, move the text on it";

const Allowed ALLOWED[] = {
    {"01-aero-map.docx", Modules::Default, "tables", "table 3 ", TABLE_CAPTION_APART},
    {"01-aero-map.docx", Modules::All, "tables", "table 3 ", TABLE_CAPTION_APART},
    {"dlnu-thesis-1.docx", Modules::All, "numbers", "page 12:", CONTENTS_PAGE_MORE},
    {"dlnu-thesis-2.docx", Modules::All, "numbers", "page 12:", CONTENTS_PAGE_MORE},
    {"dlnu-thesis-4.docx", Modules::All, "numbers", "page 8:", PREFACE_ROMAN},
    {"dlnu-thesis-4.docx", Modules::All, "numbers", "page 9:", PREFACE_ROMAN},
    {"dlnu-thesis-4.docx", Modules::All, "numbers", "page 10:", PREFACE_ROMAN},
    {"dlnu-thesis-7.docx", Modules::All, "numbers", "page 8:", PREFACE_ROMAN},
    {"dlnu-thesis-7.docx", Modules::All, "numbers", "page 9:", PREFACE_ROMAN},
    {"dlnu-thesis-7.docx", Modules::All, "numbers", "page 10:", PREFACE_ROMAN},
    {"09-dissertation.docx", Modules::All, "numbers", "page 7:", FRONT_PAGES_MORE},
    {"09-dissertation.docx", Modules::All, "numbers", "page 8:", FRONT_PAGES_MORE},
    {"19-graduate-paper.docx", Modules::All, "numbers", "page 23:", FRONT_PAGES_MORE},
    {"19-graduate-paper.docx", Modules::All, "numbers", "page 24:", FRONT_PAGES_MORE},
    {"22-graduation.docx", Modules::All, "numbers", "page 17:", CONTENTS_PAGE_MORE},
    {"29-graduation-thesis.docx", Modules::All, "front", "front page 2 ", COVER_FITS},
    {"29-graduation-thesis.docx", Modules::All, "numbers", "page 2:", COVER_FITS},
    {"35-graduationdesign.docx", Modules::All, "numbers", "page 14:", CONTENTS_PAGE_MORE},
    {"17-graduate.docx", Modules::All, "numbers", "page 9: page number roman in the source, arabic", CONTENTS_PAGE_LESS},
    {"03-article.docx", Modules::All, "headers", "section 1 header:default", COVER_HEADER_GONE},
    {"03-article.docx", Modules::All, "numbers", "page 1:", COVER_UNNUMBERED},
    {"05-biyedoc.docx", Modules::All, "headers", "section 1 header:first", COVER_HEADER_GONE},
    {"05-biyedoc.docx", Modules::Default, "text", "caption number damaged: 图5.220V", QUANTITY_KEPT},
    {"05-biyedoc.docx", Modules::Default, "text", "caption number damaged: 图6.5V", QUANTITY_KEPT},
    {"05-biyedoc.docx", Modules::Default, "text", "caption number damaged: 图20.3.3V", QUANTITY_KEPT},
    {"05-biyedoc.docx", Modules::All, "text", "caption number damaged: 图5.220V", QUANTITY_KEPT},
    {"05-biyedoc.docx", Modules::All, "text", "caption number damaged: 图6.5V", QUANTITY_KEPT},
    {"05-biyedoc.docx", Modules::All, "text", "caption number damaged: 图20.3.3V", QUANTITY_KEPT},
    {"07-choicecoursesystem.docx", Modules::All, "headers", "section 1 header:first",
     COVER_HEADER_GONE},
    {"15-finalthesis.docx", Modules::All, "headers", "section 1 header:default",
     COVER_HEADER_GONE},
    {"15-finalthesis.docx", Modules::All, "numbers", "page 1:", COVER_UNNUMBERED},
    {"21-graduation.docx", Modules::All, "headers", "section 1 header:default",
     COVER_HEADER_GONE},
    {"21-graduation.docx", Modules::All, "numbers", "page 1:", COVER_UNNUMBERED},
    {"22-graduation.docx", Modules::All, "numbers", "page 1:", COVER_UNNUMBERED},
    {"33-graduationdesian.docx", Modules::All, "headers", "section 1 header:default",
     COVER_HEADER_GONE},
    {"33-graduationdesian.docx", Modules::All, "numbers", "page 1:", COVER_UNNUMBERED},
    {"03-article.docx", Modules::All, "front", "source starts '山西大学本科毕业生学士学', result starts '学位论文仓库管理及优化系'",
     COVER_HEADER_GONE},
    {"21-graduation.docx", Modules::All, "front", "source starts '四川大学本科毕业论文面向', result starts '本科生毕业论文设计题目学'",
     COVER_HEADER_GONE},
    {"dlnu-thesis-5.docx", Modules::Default, "front", "front page 6 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-5.docx", Modules::Default, "front", "front page 7 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-5.docx", Modules::Default, "front", "front page 8 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-5.docx", Modules::Default, "front", "front page 9 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-5.docx", Modules::Default, "front", "front page 10 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-5.docx", Modules::Default, "front", "front page 11 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-5.docx", Modules::Default, "front", "front page 12 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-5.docx", Modules::Default, "front", "front page 13 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-5.docx", Modules::Default, "front", "front page 14 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-5.docx", Modules::Default, "front", "front page 15 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-5.docx", Modules::Default, "front", "front page 16 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-5.docx", Modules::Default, "front", "front page 17 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-5.docx", Modules::Default, "front", "front page 18 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 2 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 3 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 4 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 5 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 6 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 7 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 8 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 9 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 10 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 11 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 12 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 13 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 14 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 15 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 16 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 17 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "front", "front page 18 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-5.docx", Modules::All, "numbers", "page 2:", GUIDE_NUMBERED},
    {"dlnu-thesis-5.docx", Modules::All, "numbers", "page 3:", GUIDE_NUMBERED},
    {"dlnu-thesis-11.docx", Modules::Default, "front", "front page 6 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-11.docx", Modules::Default, "front", "front page 7 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-11.docx", Modules::Default, "front", "front page 8 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-11.docx", Modules::Default, "front", "front page 9 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-11.docx", Modules::Default, "front", "front page 10 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-11.docx", Modules::Default, "front", "front page 11 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-11.docx", Modules::Default, "front", "front page 12 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-11.docx", Modules::Default, "front", "front page 13 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-11.docx", Modules::Default, "front", "front page 14 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-11.docx", Modules::Default, "front", "front page 15 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-11.docx", Modules::Default, "front", "front page 16 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-11.docx", Modules::Default, "front", "front page 17 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-11.docx", Modules::Default, "front", "front page 18 differs", GUIDE_HEADINGS},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 2 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 3 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 4 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 5 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 6 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 7 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 8 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 9 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 10 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 11 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 12 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 13 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 14 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 15 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 16 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 17 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "front", "front page 18 differs", GUIDE_RESTYLED},
    {"dlnu-thesis-11.docx", Modules::All, "numbers", "page 2:", GUIDE_NUMBERED},
    {"dlnu-thesis-11.docx", Modules::All, "numbers", "page 3:", GUIDE_NUMBERED},
    {"dlnu-thesis-9.docx", Modules::Default, "front", "front page 1 differs", TITLE_PAGE_HEADINGS},
    {"dlnu-thesis-9.docx", Modules::All, "front", "front page 1 differs", TITLE_PAGE_RESTYLED},
    {"39-lunwen.docx", Modules::All, "numbers", "page 2:", "\"页眉页脚\": the footer numbers the abstract page; its titles 中文摘要：/英文摘要 are no bare 摘要, so thesis-diff counts it as hand-laid"},
    {"66-bookshoping.docx", Modules::All, "numbers", "page 2: page number arabic in the source, roman", FRONT_ROMAN},
    {"66-bookshoping.docx", Modules::All, "numbers", "page 3: page number arabic in the source, roman", FRONT_ROMAN},
    {"66-bookshoping.docx", Modules::All, "numbers", "page 4: page number arabic in the source, roman", FRONT_ROMAN},
    {"88-dhu-thesis.docx", Modules::All, "numbers", "page 1: page number arabic in the source, roman", FRONT_ROMAN},
    {"88-dhu-thesis.docx", Modules::All, "numbers", "page 2: page number arabic in the source, roman", FRONT_ROMAN},
    {"88-dhu-thesis.docx", Modules::All, "numbers", "page 3: page number arabic in the source, roman", FRONT_ROMAN},
    {"88-dhu-thesis.docx", Modules::All, "numbers", "page 4: page number arabic in the source, roman", FRONT_ROMAN},
    {"88-dhu-thesis.docx", Modules::All, "numbers", "page 5: page number arabic in the source, roman", FRONT_ROMAN},
    {"86-my-work.docx", Modules::All, "numbers", "page 1:", COVER_UNNUMBERED},
    {"64-ecg-processing.docx", Modules::All, "numbers", "none in the source, arabic in the result", CHAPTER_ON_PAGE_ONE},
    {"64-ecg-processing.docx", Modules::Default, "front", "", CHAPTER_ON_PAGE_ONE_MOVES},
    {"64-ecg-processing.docx", Modules::All, "front", "", CHAPTER_ON_PAGE_ONE_MOVES},
    {"64-ecg-processing.docx", Modules::Default, "text", "信号差 vs 运动 → 图4-1", UNNUMBERED_CAPTION},
    {"64-ecg-processing.docx", Modules::All, "text", "信号差 vs 运动 → 图4-1", UNNUMBERED_CAPTION},
};

// Harm not mended yet: on `file` with `modules`, up to `count` findings of
// `kind` that no setting asks for, for the cause named. A count may only
// shrink; the list is empty when every cause is mended.
struct Known {
    const char* file;
    Modules modules;
    const char* kind;
    int count;
    const char* cause;
};

// Every finding of the sweep is either allowed above or harm; nothing is
// left unmended now. A finding found later goes here with its cause.
const std::vector<Known> KNOWN = {
};

const Known* known(const QString& file, Modules modules, const QString& kind)
{
    for (const Known& k : KNOWN)
        if (file == QLatin1String(k.file) && modules == k.modules && kind == QLatin1String(k.kind))
            return &k;
    return nullptr;
}

bool allowed(const QString& file, Modules modules, const QString& kind, const QString& what)
{
    for (const Allowed& a : ALLOWED) {
        if (file == QLatin1String(a.file) && modules == a.modules && kind == QLatin1String(a.kind) &&
            what.contains(QString::fromUtf8(a.what)))
            return true;
    }
    return false;
}

struct Job {
    QString source;      // the corpus file
    QString result;      // the formatted copy
    QString output;      // what thesis-diff printed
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

void sweep(Modules modules)
{
    const QStringList sources = fixtures::corpus_files(QStringLiteral("zh")) + fixtures::corpus_files(QStringLiteral("zh-real"));
    if (sources.isEmpty())
        GTEST_SKIP() << "corpus not present";
    if (qEnvironmentVariableIsSet("QUORVANE_SKIP_OFFICE"))
        GTEST_SKIP() << "LibreOffice runs are switched off in this build";
    if (fixtures::soffice_path().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) or poppler-utils is not installed; make test installs them";

    QTemporaryDir in_dir, out_dir;
    ASSERT_TRUE(in_dir.isValid() && out_dir.isValid());
    BatchOptions options = modules == Modules::All ? all_modules_options() : default_batch_options();

    std::vector<Job> jobs;
    for (int i = 0; i < sources.size(); ++i) {
        // A folder per file, so that names can never clash.
        const QString folder = in_dir.path() + QStringLiteral("/%1").arg(i);
        QDir().mkpath(folder);
        const QString copy = folder + QLatin1Char('/') + QFileInfo(sources[i]).fileName();
        QFile::copy(sources[i], copy);
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        options.output_dir = out_dir.path() + QStringLiteral("/%1").arg(i);
        QDir().mkpath(*options.output_dir);
        const ProcessResult r = format_file(copy, options);
        EXPECT_TRUE(r.success) << sources[i].toStdString() << ": " << r.error.toStdString();
        if (r.success)
            jobs.push_back({sources[i], r.output_path, {}, -1});
    }

    // Each thesis-diff runs LibreOffice; the other sweep runs beside this one.
    run_thesis_diff(jobs, std::max(2, QThread::idealThreadCount() / 4));

    for (const Job& job : jobs) {
        const QString file = QFileInfo(job.source).fileName();
        SCOPED_TRACE(job.source.toStdString());
        ASSERT_TRUE(job.exit_code == 0 || job.exit_code == 1) << "thesis-diff could not run: " << job.output.toStdString();
        const QJsonObject report = QJsonDocument::fromJson(job.output.toUtf8()).object();
        // Known harm within its count is reported, not failed; more of it fails.
        const fixtures::Verdict verdict = fixtures::judge_findings(
            report, [&](const QString& kind, const QString& what) { return allowed(file, modules, kind, what); },
            [&](const QString& kind) -> std::optional<std::pair<int, const char*>> {
                if (const Known* k = known(file, modules, kind))
                    return std::pair{k->count, k->cause};
                return std::nullopt;
            },
            QStringLiteral("a setting"), QStringLiteral("no setting asks for"));
        EXPECT_TRUE(verdict.harm.isEmpty()) << verdict.harm.size() << " finding(s):\n"
                                            << verdict.harm.join(QLatin1Char('\n')).toStdString();
        // One line per thesis in the test's output, so a run shows what it found where.
        std::printf("%s (%s): %s\n", qPrintable(file), modules == Modules::All ? "all modules" : "default modules",
                    qPrintable(verdict.line));
    }
}

}  // namespace

TEST(ThesisHarm, DefaultModulesChangeNothingAnAuthorWouldReject) { sweep(Modules::Default); }

TEST(ThesisHarm, AllModulesChangeOnlyWhatTheSettingsAskFor) { sweep(Modules::All); }
