// quorvane-cli template: the built program run on temporary files.
#include "common/doc_builder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the built command-line program as a child process and judges it from outside, by exit code,
// standard output, standard error and the files left on disk. A test writes its template and
// documents into its own temporary folder, passes their paths to cli() and compares the CliResult
// that comes back. The exit codes expected are 0 for success, 1 when a template, a document or a
// check gives a bad result, and 2 for a wrong command line. Output is decoded as UTF-8, since the
// messages looked for are Chinese.
struct CliResult {
    int code = -1;
    QString out;
    QString err;
};

CliResult cli(const QStringList& args)
{
    // The "template" subcommand is put in front of args, so callers pass what follows it. Standard
    // input is closed once the program has started, so a read from it meets end of file instead of
    // waiting. The checks are EXPECT, because ASSERT needs a function that returns void.
    QProcess process;
    process.start(QStringLiteral(QUORVANE_CLI_PATH), QStringList{QStringLiteral("template")} + args);
    EXPECT_TRUE(process.waitForStarted());
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

void write(const QString& path, const QByteArray& bytes)
{
    // The destructor closes f on return, so the bytes are on disk before a child process opens the
    // path. A failed ASSERT leaves this helper, not the test that called it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// QDir lists nothing for a folder that does not exist, so an empty result means either no files or
// no folder.
QStringList files_in(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

}  // namespace

TEST(TemplateCli, ReadPrintsTheMapInOrderAndReportsUnknownLines)
{
    QTemporaryDir tmp;
    const QString rules = tmp.filePath(QStringLiteral("rules.txt"));
    write(rules, QStringLiteral("正文：字体=宋体；字号=小四\n一级标题：字体=黑体\n正文：字形=粗\n").toUtf8());

    CliResult r = cli({QStringLiteral("read"), rules, QStringLiteral("--json")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("body.font")).toString(), QStringLiteral("宋体"));
    // The order is looked up in the raw text, because a QJsonObject sorts its keys and would hide
    // the order printed.
    EXPECT_LT(r.out.indexOf(QStringLiteral("body.size")), r.out.indexOf(QStringLiteral("heading.1.font")));
    EXPECT_TRUE(r.err.contains(QStringLiteral("正文：字形=粗"))) << r.err.toStdString();

    r = cli({QStringLiteral("read"), rules});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("body.font = 宋体\n"))) << r.out.toStdString();

    // Nothing effective, bad files, usage.
    const QString empty = tmp.filePath(QStringLiteral("empty.txt"));
    // A figure caption rule alone does not count as effective: the run must end with 1 and say so.
    write(empty, QStringLiteral("图题注：字体=黑体\n").toUtf8());
    r = cli({QStringLiteral("read"), empty});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("当前模板未检测到可识别格式信息")));
    const QString binary = tmp.filePath(QStringLiteral("binary.txt"));
    // The length has to be given: the first byte is zero, and without a length the array would end
    // there, empty. 5 bytes, the 8 characters of " garbage" and the closing zero make 14.
    write(binary, QByteArray("\x00\x01\x02\xff\xfe garbage", 14));
    r = cli({QStringLiteral("read"), binary});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(QStringLiteral("不是文本"))) << r.err.toStdString();
    EXPECT_EQ(cli({QStringLiteral("read")}).code, 2);
    EXPECT_EQ(cli({QStringLiteral("frobnicate"), rules}).code, 2);
    EXPECT_EQ(cli({QStringLiteral("apply"), rules}).code, 2);
    r = cli({QStringLiteral("--help")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("用法")));
}

TEST(TemplateCli, ApplyWritesFormattedCopiesAndNeverTheTarget)
{
    QTemporaryDir tmp;
    const QString rules = tmp.filePath(QStringLiteral("rules.txt"));
    write(rules, QStringLiteral("正文：字体=宋体；字号=小四\n一级标题：字体=黑体；字号=三号\n").toUtf8());
    const QString docs = tmp.filePath(QStringLiteral("docs"));
    QDir().mkpath(docs);
    const QString target = docs + QStringLiteral("/论文.docx");
    fixtures::make_document(fixtures::p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1"))
                            + fixtures::p(QStringLiteral("这是一段足够长的正文，用来检验按模板排版。")))
        ->save(target);
    // Taken before the first apply, so that the comparison below covers the whole file byte for
    // byte, not just its text.
    const QByteArray original = [&] {
        QFile f(target);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QString bad = docs + QStringLiteral("/坏.docx");
    // Starts with the zip signature but holds no archive, so a look at the first bytes is not
    // enough to reject it.
    write(bad, "PK\x03\x04 not really");

    CliResult r = cli({QStringLiteral("apply"), rules, target, QStringLiteral("--json")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonArray results = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(results.size(), 1);
    const QJsonObject first = results[0].toObject();
    EXPECT_TRUE(first.value(QStringLiteral("success")).toBool());
    EXPECT_EQ(first.value(QStringLiteral("counts")).toObject().value(QStringLiteral("headings")).toInt(), 1);
    EXPECT_EQ(first.value(QStringLiteral("counts")).toObject().value(QStringLiteral("body")).toInt(), 1);
    EXPECT_TRUE(QFileInfo::exists(docs + QStringLiteral("/论文_formatted.docx")));
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), original);

    // A map from read --json instead of a template; an output folder; a bad
    // document is skipped, the others go on.
    r = cli({QStringLiteral("read"), rules, QStringLiteral("--json")});
    const QString map = tmp.filePath(QStringLiteral("map.json"));
    write(map, r.out.toUtf8());
    const QString out = tmp.filePath(QStringLiteral("out"));
    // With --map the rules argument falls away, and both paths after the map are documents. The
    // exit code is 1 because one of them fails, though the other is still written.
    r = cli({QStringLiteral("apply"), QStringLiteral("--map"), map, target, bad, QStringLiteral("--output-dir"), out,
             QStringLiteral("--quiet")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(files_in(out), QStringList{QStringLiteral("论文_formatted.docx")});
    EXPECT_TRUE(r.err.contains(QStringLiteral("跳过"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());

    // A template that gives nothing writes nothing.
    const QString nothing = tmp.filePath(QStringLiteral("nothing.txt"));
    write(nothing, "hello\n");
    const QString out2 = tmp.filePath(QStringLiteral("out2"));
    r = cli({QStringLiteral("apply"), nothing, target, QStringLiteral("--output-dir"), out2});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(files_in(out2).isEmpty());
}

TEST(TemplateCli, CheckListsDeviationsAndAnnotates)
{
    QTemporaryDir tmp;
    const QString rules = tmp.filePath(QStringLiteral("rules.txt"));
    write(rules, QStringLiteral("一级标题：字体=黑体；字号=三号\n页面：上边距=2.5厘米\n").toUtf8());
    const QString good = tmp.filePath(QStringLiteral("good.docx"));
    // w:sz counts half points, so 32 is 16 pt, the size 三号 that the rules ask for.
    const QString body = fixtures::p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1"), {},
                                     QStringLiteral("<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>"))
                         + fixtures::p(QStringLiteral("这是一段足够长的正文，用来检验格式检查。"));
    // Page margins are in twentieths of a point, about 567 to the centimetre: 2.5 cm is 1417, so
    // this top margin meets the rule.
    fixtures::make_document(body + QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1417\" "
                                                  "w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" "
                                                  "w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>"))
        ->save(good);
    const QString bad = tmp.filePath(QStringLiteral("bad.docx"));
    // Two deviations are planted: the heading font is 宋体 instead of 黑体, and the top margin is
    // 1800, about 3.2 cm. The size still matches and must not be reported.
    fixtures::make_document(fixtures::p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1"), {},
                                        QStringLiteral("<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"32\"/>"))
                            + QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1800\" "
                                             "w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" "
                                             "w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>"))
        ->save(bad);
    const QString broken = tmp.filePath(QStringLiteral("broken.docx"));
    write(broken, "not a document");

    CliResult r = cli({QStringLiteral("check"), rules, good});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("格式符合模板要求")));

    const QString out = tmp.filePath(QStringLiteral("marked"));
    r = cli({QStringLiteral("check"), rules, good, bad, broken, QStringLiteral("--json"), QStringLiteral("--annotate"),
             QStringLiteral("--output-dir"), out});
    EXPECT_EQ(r.code, 1);
    // The reports follow the order of the arguments: good is 0, bad is 1, broken is 2.
    const QJsonArray docs = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(docs.size(), 3);
    const QJsonArray findings = docs[1].toObject().value(QStringLiteral("findings")).toArray();
    ASSERT_EQ(findings.size(), 2) << r.out.toStdString();
    EXPECT_EQ(findings[0].toObject().value(QStringLiteral("paragraph")).toInt(), 1);  // 1-based, as the text report
    EXPECT_EQ(findings[0].toObject().value(QStringLiteral("property")).toString(), QStringLiteral("字体"));
    // A margin belongs to no paragraph. The key must be there with a null value, since isNull() is
    // false for a missing key.
    EXPECT_TRUE(findings[1].toObject().value(QStringLiteral("paragraph")).isNull());
    EXPECT_EQ(findings[1].toObject().value(QStringLiteral("property")).toString(), QStringLiteral("上边距"));
    EXPECT_TRUE(docs[2].toObject().contains(QStringLiteral("error")));
    // The document without findings gets a marked copy too, the unreadable one gets none. The
    // extra parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(files_in(out), (QStringList{QStringLiteral("bad_检查.docx"), QStringLiteral("good_检查.docx")}));
    // A second check takes the next free name; the first copy stays.
    r = cli({QStringLiteral("check"), rules, bad, QStringLiteral("--annotate"), QStringLiteral("--output-dir"), out});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(files_in(out), (QStringList{QStringLiteral("bad_检查.docx"), QStringLiteral("bad_检查_1.docx"),
                                          QStringLiteral("good_检查.docx")}));
    EXPECT_EQ(cli({QStringLiteral("check"), rules}).code, 2);
    EXPECT_EQ(cli({QStringLiteral("apply"), rules, good, QStringLiteral("--annotate")}).code, 2);
}

TEST(TemplateCli, LayoutStepsBelongToApplyAndWithoutLibreOfficeAreANotice)
{
    QTemporaryDir dir;
    const QString rules = dir.filePath(QStringLiteral("要求.txt"));
    write(rules, QStringLiteral("正文：字体=宋体；字号=小四\n").toUtf8());
    const QString target = dir.filePath(QStringLiteral("论文.docx"));
    fixtures::make_document(fixtures::p(QStringLiteral("正文内容。")))->save(target);

    EXPECT_EQ(cli({QStringLiteral("check"), rules, target, QStringLiteral("--update-pages")}).code, 2);
    EXPECT_EQ(cli({QStringLiteral("read"), rules, QStringLiteral("--pdf")}).code, 2);

    // The child process inherits this environment, so the variable has to be set before cli() and
    // removed after it, or later tests in the same process would see it.
    qputenv("QUORVANE_SOFFICE", "/nonexistent/soffice");
    const CliResult r = cli({QStringLiteral("apply"), rules, target, QStringLiteral("--update-pages"),
                             QStringLiteral("--pdf"), QStringLiteral("--json")});
    qunsetenv("QUORVANE_SOFFICE");
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("目录页码未更新"))) << r.err.toStdString();
    // Both lists go through the same sort, so the comparison does not hang on how the folder
    // orders Chinese names. No PDF is expected among them.
    QStringList expected{QStringLiteral("论文.docx"), QStringLiteral("论文_formatted.docx"), QStringLiteral("要求.txt")};
    expected.sort();
    QStringList written = files_in(dir.path());
    written.sort();
    EXPECT_EQ(written, expected);
}
