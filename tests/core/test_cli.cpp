// quorvane-cli: the built program run on temporary copies, and its option
// parsing and reports called directly.
#include "cli/cli.h"
#include "core/intake/file_handler.h"
#include "common/doc_builder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// The exit code and both output streams are kept apart, because the tests check which stream a
// message goes to.
struct CliRun {
    int code = -1;
    QString out;
    QString err;
};

// Runs the built program and blocks until it ends. The checks inside are EXPECT and not ASSERT,
// because ASSERT can only be used in functions that return void.
CliRun run_cli(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(QUORVANE_CLI_PATH), args);
    EXPECT_TRUE(process.waitForStarted());
    // Closing the channel gives the program end of file on standard input, so a read from it
    // cannot wait until the time limit.
    process.closeWriteChannel();
    // The limit is in milliseconds. The default of 30 seconds could be too short for the corpus
    // test, which formats a whole folder in one run.
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Creates the parent folders first, so a test can name a path such as "in/sub/b.docx" without
// preparing anything.
void write_docx(const QString& path, const QString& body_xml)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    fixtures::make_document(body_xml)->save(path);
}

void write_bytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT leaves only this helper, not the test that called it. The failure is still
    // recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every file below `dir`, relative, sorted.
QStringList tree(const QString& dir)
{
    QStringList files;
    // QDir::Hidden also makes the iterator enter hidden folders, so files inside a .backup_ folder
    // are part of the list.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    // QDirIterator promises no order. Sorting lets two snapshots be compared with ==.
    files.sort();
    return files;
}

// One chapter heading and one body paragraph, enough to give the heading module something to
// format.
const QString HEADING_BODY = fixtures::p(QStringLiteral("第一章 绪论")) + fixtures::p(QStringLiteral("这是正文。"));

// GoogleTest builds a new fixture object for each test, so no two tests share a folder, and the
// folder is removed when the test ends.
class CliTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString at(const QString& rel) const { return tmp.filePath(rel); }
};

}  // namespace

TEST(CliUsage, HelpIsChineseAndUsageErrorsExitWithTwo)
{
    // The last case puts a path that does not exist after -h: help is printed and the exit code is
    // 0, so the path is not looked at.
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"scan", "--help"},
                                    QStringList{"format", "--help"}, QStringList{"format", "-h", "whatever"}}) {
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.code, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("用法"))) << r.out.toStdString();
    }
    EXPECT_TRUE(run_cli({"format", "--help"}).out.contains(QStringLiteral("--drop-chapter-breaks")));

    struct Case {
        QStringList args;
        QString named;  // what the message must mention
    };
    // x.docx does not exist either, so these errors come from reading the arguments. Note the near
    // misses: "--modules=" is an error although "none" is a valid choice, a flag such as --json
    // takes no value, --output-dir as the last word lacks its value, and --overwrite excludes
    // --output-dir.
    const Case cases[] = {
        {{}, QStringLiteral("缺少命令")},
        {{"polish", "x.docx"}, QStringLiteral("polish")},
        {{"scan"}, QStringLiteral("缺少")},
        {{"scan", "--fast", "x"}, QStringLiteral("--fast")},
        {{"format"}, QStringLiteral("缺少")},
        {{"format", "--fast", "x.docx"}, QStringLiteral("--fast")},
        {{"format", "--modules", "heading,bogus", "x.docx"}, QStringLiteral("bogus")},
        {{"format", "--modules=", "x.docx"}, QStringLiteral("--modules")},
        {{"format", "x.docx", "--output-dir"}, QStringLiteral("--output-dir")},
        {{"format", "--json=yes", "x.docx"}, QStringLiteral("--json")},
        {{"format", "--overwrite", "--output-dir", "/tmp", "x.docx"}, QStringLiteral("--overwrite")},
    };
    for (const Case& c : cases) {
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.named)) << r.err.toStdString();
        // A usage error leaves standard output empty, so a caller that reads results from there
        // does not get message text instead.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

TEST(CliOptions, ModulesAndFlagsReachTheBatchOptions)
{
    struct Case {
        QStringList args;
        QStringList modules;
    };
    // This is the order into which a module list is brought, whatever order the user typed.
    const QStringList all = {"heading", "caption", "body", "toc", "header-footer", "cover"};
    // Without --modules only heading and caption run. Duplicates collapse and the order is
    // normalised, so "cover,toc,toc" gives toc, cover. Blanks after a comma are dropped, and a
    // repeated --modules replaces the earlier one instead of adding to it.
    const Case cases[] = {
        {{"x.docx"}, {"heading", "caption"}},
        {{"--modules", "all", "x.docx"}, all},
        {{"--modules=none", "x.docx"}, {}},
        {{"--modules", "cover,toc,toc", "x.docx"}, {"toc", "cover"}},
        {{"--modules", "header-footer, body", "x.docx"}, {"body", "header-footer"}},
        {{"--modules", "all", "--modules", "caption", "x.docx"}, {"caption"}},
    };
    for (const Case& c : cases) {
        cli::FormatRequest request;
        // The parser returns its error message, so an empty string means success.
        ASSERT_EQ(cli::parse_format_arguments(c.args, request), QString()) << c.args.join(' ').toStdString();
        EXPECT_EQ(request.modules, c.modules) << c.args.join(' ').toStdString();
        const BatchOptions& o = request.options;
        EXPECT_EQ(o.apply_heading, c.modules.contains("heading"));
        EXPECT_EQ(o.apply_caption, c.modules.contains("caption"));
        EXPECT_EQ(o.apply_body_style, c.modules.contains("body"));
        EXPECT_EQ(o.apply_toc, c.modules.contains("toc"));
        EXPECT_EQ(o.apply_header_footer, c.modules.contains("header-footer"));
        EXPECT_EQ(o.apply_cover, c.modules.contains("cover"));
        // The body step runs only with both records present.
        EXPECT_EQ(o.body_range_config.has_value(), o.apply_body_style);
        EXPECT_EQ(o.body_style_config.has_value(), o.apply_body_style);
    }

    cli::FormatRequest plain;
    // A lone "--" ends the options, so "--b.docx" after it is taken as a path and not rejected as
    // an unknown option.
    ASSERT_EQ(cli::parse_format_arguments({"a.docx", "--", "--b.docx"}, plain), QString());
    EXPECT_EQ(plain.paths, (QStringList{"a.docx", "--b.docx"}));
    // From here on the defaults are pinned: captions are renumbered, chapter page breaks are kept
    // and the result is saved as a new file.
    EXPECT_TRUE(plain.options.renumber_captions);
    EXPECT_TRUE(plain.options.preserve_chapter_page_breaks);
    EXPECT_TRUE(plain.options.save_as_new);
    EXPECT_FALSE(plain.options.output_dir.has_value());
    EXPECT_FALSE(plain.json || plain.quiet || plain.help);

    cli::FormatRequest flags;
    ASSERT_EQ(cli::parse_format_arguments({"--no-renumber", "--drop-chapter-breaks", "--overwrite", "--json",
                                           "--quiet", "a.docx"},
                                          flags),
              QString());
    EXPECT_FALSE(flags.options.renumber_captions);
    EXPECT_FALSE(flags.options.preserve_chapter_page_breaks);
    EXPECT_FALSE(flags.options.save_as_new);
    EXPECT_TRUE(flags.json && flags.quiet);

    cli::FormatRequest out;
    ASSERT_EQ(cli::parse_format_arguments({"--output-dir=/o", "a.docx"}, out), QString());
    EXPECT_EQ(out.options.output_dir, std::optional<QString>(QStringLiteral("/o")));
}

TEST_F(CliTest, ConfigFileErrorsNameTheKeyAndProcessNothing)
{
    write_docx(at("docs/a.docx"), HEADING_BODY);
    // The snapshot is compared after each run, so an output file or a backup left behind by a
    // rejected configuration is noticed.
    const QStringList before = tree(at("docs"));
    struct Case {
        QByteArray json;
        QString named;
    };
    // The cases go from the outside in: an unknown module key beside a valid one, a value of the
    // wrong type, an unknown key inside a module, a list instead of an object, an array at the top
    // level, and text that breaks off.
    const Case cases[] = {
        {R"({"heading": {}, "headings": {}})", QStringLiteral("headings")},
        {R"({"toc": 5})", QStringLiteral("toc")},
        {R"({"heading": {"h9": {}}})", QStringLiteral("h9")},  // the module's own reader
        {R"({"body_style": [1, 2]})", QStringLiteral("body_style")},
        {R"([{"heading": {}}])", QStringLiteral("JSON 对象")},
        {R"({"heading": )", QStringLiteral("JSON")},
    };
    for (const Case& c : cases) {
        // The file lies beside docs and not in it, so rewriting it for each case does not disturb
        // the snapshot.
        write_bytes(at("config.json"), c.json);
        const CliRun r = run_cli({"format", "--modules", "all", "--config", at("config.json"), at("docs")});
        EXPECT_EQ(r.code, 2) << c.json.constData();
        EXPECT_TRUE(r.err.contains(c.named)) << r.err.toStdString();
        EXPECT_EQ(tree(at("docs")), before) << "nothing may be processed: " << c.json.constData();
    }
    const CliRun missing = run_cli({"format", "--config", at("no-such.json"), at("docs")});
    EXPECT_EQ(missing.code, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("no-such.json"))) << missing.err.toStdString();
    EXPECT_EQ(tree(at("docs")), before);
}

TEST_F(CliTest, ConfigFileReachesTheFormatters)
{
    write_docx(at("a.docx"), HEADING_BODY);
    write_bytes(at("config.json"), R"({"heading": {"h1": {"font_name": "楷体"}}})");
    const CliRun r = run_cli({"format", "--quiet", "--config", at("config.json"), at("a.docx")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Without --overwrite or --output-dir the result is written beside the source, with _formatted
    // added to its name.
    auto doc = docx::Document::open(at("a_formatted.docx"));
    const docx::Paragraph heading = doc->paragraphs().at(0);
    ASSERT_FALSE(heading.runs().empty());
    const docx::Element fonts = heading.runs()[0].properties().child("w:rFonts");
    EXPECT_EQ(fonts.attr("w:eastAsia"), QStringLiteral("楷体"));
}

TEST(CliConfig, EveryModuleKeyIsAccepted)
{
    BatchOptions options;
    // Empty objects are enough: a module's record may leave out all its settings.
    const QJsonObject json = QJsonDocument::fromJson(R"({"heading": {}, "caption": {}, "toc": {}, "cover": {},
        "header_footer": {}, "body_range": {}, "body_style": {}})")
                                 .object();
    EXPECT_EQ(cli::apply_config_json(json, options), QString());
    // The two body records are optional values. The key alone fills them, even with an empty
    // object, and the body step needs both.
    EXPECT_TRUE(options.body_range_config.has_value());
    EXPECT_TRUE(options.body_style_config.has_value());
}

TEST_F(CliTest, FormatsAFolderAndReportsJson)
{
    write_docx(at("in/a.docx"), HEADING_BODY);
    write_docx(at("in/sub/b.docx"), fixtures::p(QStringLiteral("没有标题的一段话。")));
    // A file of another type found inside a folder is passed over and the exit code stays 0. Named
    // directly on the command line, such a file counts as skipped.
    write_bytes(at("in/notes.txt"), "ignored inside a folder");

    const CliRun r = run_cli({"format", "--json", at("in")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    QJsonParseError error;
    // All of standard output is parsed as one document, so a progress line printed there would
    // fail the test.
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    ASSERT_TRUE(doc.isArray());
    const QJsonArray results = doc.array();
    ASSERT_EQ(results.size(), 2);

    const QStringList fields = {"file_path", "success", "output_path", "error", "heading_count", "body_count",
                                "caption_detail", "header_footer_count", "toc_count", "cover_count", "notices", "pdf_path"};
    for (const QJsonValue& v : results) {
        const QJsonObject o = v.toObject();
        QStringList keys = o.keys();
        QStringList expected = fields;
        // Both lists are sorted and compared whole, which finds missing fields as well as
        // additional ones. The order in the text is checked separately below.
        keys.sort();
        expected.sort();
        EXPECT_EQ(keys, expected);
        EXPECT_TRUE(o["success"].toBool());
        EXPECT_EQ(o["error"].toString(), QString());
        EXPECT_TRUE(QFileInfo::exists(o["output_path"].toString()));
        // QJsonValue has one number type, so isDouble() is the test for "is a number", also for
        // counts.
        EXPECT_TRUE(o["heading_count"].isDouble());
        EXPECT_TRUE(o["notices"].isArray());
        const QJsonObject captions = o["caption_detail"].toObject();
        for (const char* k : {"figures", "tables", "formulas", "total"})
            EXPECT_TRUE(captions[k].isDouble()) << k;
    }
    const QJsonObject a = results[0].toObject();
    EXPECT_EQ(a["file_path"].toString(), at("in/a.docx"));
    EXPECT_EQ(a["output_path"].toString(), at("in/a_formatted.docx"));
    EXPECT_EQ(results[1].toObject()["output_path"].toString(), at("in/sub/b_formatted.docx"));
    // The fields keep their record order in the text.
    EXPECT_LT(r.out.indexOf("\"file_path\""), r.out.indexOf("\"success\""));
    // QJsonObject sorts its keys when parsing, so the order can only be seen in the raw text.
    EXPECT_LT(r.out.indexOf("\"caption_detail\""), r.out.indexOf("\"notices\""));

    // Each source got its backup folder; the summary went to standard error.
    EXPECT_EQ(QDir(at("in")).entryList({".backup_*"}, QDir::Dirs | QDir::Hidden).size(), 1);
    EXPECT_EQ(QDir(at("in/sub")).entryList({".backup_*"}, QDir::Dirs | QDir::Hidden).size(), 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("✅ 成功：2 个文件"))) << r.err.toStdString();
    // Progress lines count from 1 and show the total: the file at index 0 of two is "[1/2]".
    EXPECT_TRUE(r.err.contains(QStringLiteral("[1/2] ") + at("in/a.docx"))) << r.err.toStdString();
}

TEST_F(CliTest, FailuresAndSkipsExitWithOne)
{
    write_docx(at("good.docx"), HEADING_BODY);
    write_bytes(at("bad.docx"), "not a package");
    write_bytes(at("notes.txt"), "x");

    // A broken document given directly is rejected by the scan, not processed.
    const CliRun r = run_cli({"format", "--json", at("good.docx"), at("bad.docx"), at("notes.txt"), at("gone.docx")});
    // One good file does not make the run a success: the three rejected paths are enough for exit
    // code 1.
    EXPECT_EQ(r.code, 1);
    const QJsonArray results = QJsonDocument::fromJson(r.out.toUtf8()).array();
    // Rejected paths get no entry in the JSON array. They are listed on standard error with their
    // reason.
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].toObject()["success"].toBool());
    EXPECT_TRUE(r.err.contains(at("bad.docx") + QStringLiteral(" → 加密/损坏/无法读取"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(at("notes.txt") + QStringLiteral(" → 不支持的文件格式")));
    EXPECT_TRUE(r.err.contains(at("gone.docx") + QStringLiteral(" → 路径不存在")));

    // An output folder that cannot be made is a usage error: nothing is processed.
    write_bytes(at("blocker"), "x");
    // Taken after blocker was written and after the first run, so a difference can only come from
    // the run below.
    const QStringList before = tree(tmp.path());
    // blocker is a plain file, so a folder below it cannot be created whatever the permissions
    // are.
    const CliRun s = run_cli({"format", "--json", "--output-dir", at("blocker/x"), at("good.docx")});
    EXPECT_EQ(s.code, 2);
    EXPECT_TRUE(s.err.contains(at("blocker/x"))) << s.err.toStdString();
    EXPECT_EQ(tree(tmp.path()), before);

    // A folder without documents: nothing was done, which is not a success.
    QDir().mkpath(at("empty"));
    const CliRun empty = run_cli({"format", at("empty")});
    EXPECT_EQ(empty.code, 1);
    EXPECT_TRUE(empty.err.contains(QStringLiteral("没有找到"))) << empty.err.toStdString();
}

TEST_F(CliTest, AFileThatFailsIsReportedAndTheOthersGoOn)
{
    // The two documents lie in separate folders, so blocking the backup in one leaves the other
    // free.
    write_docx(at("one/a.docx"), HEADING_BODY);
    write_docx(at("two/b.docx"), HEADING_BODY);
    // Overwriting needs a backup first; a file where the backup folder would go blocks it.
    const QDateTime now = QDateTime::currentDateTime();
    // Backup folders are named by the second. Names from 2 seconds before now to 119 seconds after
    // are taken by empty files, 122 in all, so the run meets one even if it starts late.
    for (int s = -2; s < 120; ++s)
        write_bytes(at("one/.backup_") + now.addSecs(s).toString("yyyyMMdd_HHmmss"), "");
    // The bytes are read before the run. If the file cannot be opened the result is empty, and the
    // comparison at the end then fails.
    const QByteArray original = [&] {
        QFile f(at("one/a.docx"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    const CliRun r = run_cli({"format", "--overwrite", "--json", at("one"), at("two")});
    EXPECT_EQ(r.code, 1);
    const QJsonArray results = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(results.size(), 2) << r.out.toStdString();
    // The folders were given as one, two, so the blocked document is the first result.
    const QJsonObject failed = results[0].toObject();
    EXPECT_FALSE(failed["success"].toBool());
    EXPECT_TRUE(failed["error"].toString().startsWith(QStringLiteral("SaveError: "))) << failed["error"].toString().toStdString();
    // A failed file has no output path, and its error starts with the kind of error followed by a
    // colon.
    EXPECT_EQ(failed["output_path"].toString(), QString());
    EXPECT_TRUE(results[1].toObject()["success"].toBool());
    EXPECT_TRUE(r.err.contains(QStringLiteral("a.docx：SaveError: "))) << r.err.toStdString();
    QFile f(at("one/a.docx"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original) << "the source is left alone without a backup";
}

TEST_F(CliTest, OverwriteOutputDirAndQuiet)
{
    write_docx(at("a.docx"), HEADING_BODY);
    const CliRun over = run_cli({"format", "--overwrite", "--quiet", "--json", at("a.docx")});
    EXPECT_EQ(over.code, 0) << over.err.toStdString();
    // --quiet silences standard error only as far as messages go; the JSON asked for with --json
    // still arrives on standard output.
    EXPECT_TRUE(over.err.isEmpty()) << over.err.toStdString();
    const QJsonObject r = QJsonDocument::fromJson(over.out.toUtf8()).array()[0].toObject();
    // When overwriting, the output path is the source path itself.
    EXPECT_EQ(r["output_path"].toString(), at("a.docx"));
    EXPECT_FALSE(QFileInfo::exists(at("a_formatted.docx")));

    // Neither out nor out/deeper exists yet, so the missing folders have to be created on the way.
    const CliRun quiet = run_cli({"format", "--quiet", "--output-dir", at("out/deeper"), at("a.docx")});
    EXPECT_EQ(quiet.code, 0) << quiet.err.toStdString();
    EXPECT_TRUE(quiet.out.isEmpty() && quiet.err.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(at("out/deeper/a_formatted.docx")));

    // Without --json the summary goes to standard output. With no modules the document is still
    // saved under the new name: a_formatted.docx did not exist beside the source before this run.
    const CliRun loud = run_cli({"format", "--modules", "none", at("a.docx")});
    EXPECT_EQ(loud.code, 0);
    EXPECT_TRUE(loud.out.contains(QStringLiteral("处理完成！"))) << loud.out.toStdString();
    EXPECT_TRUE(loud.out.contains(at("a.docx") + QStringLiteral(" → ") + at("a_formatted.docx")));
    EXPECT_TRUE(QFileInfo::exists(at("a_formatted.docx")));
}

TEST_F(CliTest, ScanListsValidPathsAndSkipEntries)
{
    write_docx(at("d/x.docx"), HEADING_BODY);
    write_bytes(at("d/y.txt"), "x");
    const CliRun clean = run_cli({"scan", at("d")});
    // y.txt is found inside the folder, so it is neither listed nor reported.
    EXPECT_EQ(clean.code, 0);
    EXPECT_EQ(clean.out, at("d/x.docx") + "\n");
    EXPECT_TRUE(clean.err.isEmpty());

    // The same y.txt is now named directly. It becomes a skip entry on standard error and turns
    // the exit code to 1, while standard output still holds nothing but valid paths.
    const CliRun mixed = run_cli({"scan", at("d/y.txt"), at("d")});
    EXPECT_EQ(mixed.code, 1);
    EXPECT_EQ(mixed.out, at("d/x.docx") + "\n");
    EXPECT_EQ(mixed.err, at("d/y.txt") + QStringLiteral(" → 不支持的文件格式\n"));
}

TEST_F(CliTest, StopTakesEffectBetweenFiles)
{
    for (const char* name : {"1.docx", "2.docx", "3.docx"})
        write_docx(at(name), HEADING_BODY);
    QString out_text, err_text;
    QTextStream out(&out_text), err(&err_text);
    // run_format is called inside the test process here, because the test has to set this flag at
    // an exact point of the run.
    std::atomic<bool> stop{false};
    // The callback receives the index of the file about to be processed. At index 1 it sets the
    // flag, the second file is still finished, and the run ends before index 2: 3 - 2 = 1 file is
    // left.
    const int code = cli::run_format({"--json", tmp.path()}, cli::Io{out, err, false}, stop, [&](int i) {
        if (i == 1)
            stop = true;  // arrives while the second file is being processed
    });
    EXPECT_EQ(code, 1);
    const QJsonArray results = QJsonDocument::fromJson(out_text.toUtf8()).array();
    // Files that were not reached have no entry in the array; the summary only gives their number.
    ASSERT_EQ(results.size(), 2) << out_text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(at("2_formatted.docx")));
    EXPECT_FALSE(QFileInfo::exists(at("3_formatted.docx")));
    EXPECT_TRUE(err_text.contains(QStringLiteral("1 个文件未处理"))) << err_text.toStdString();
}

TEST_F(CliTest, ParallelBatchKeepsInputOrderNamesAndBackupsApart)
{
    // Two inputs of the same stem into one output folder, a file that fails
    // (removed after the scan, just before it is processed) among good ones.
    const QStringList names = {"a/same.docx", "b/same.docx", "c1.docx", "c2.docx", "c3.docx",
                               "c4.docx", "c5.docx", "c6.docx", "c7.docx"};
    for (const QString& name : names)
        write_docx(at("in/" + name), HEADING_BODY);
    // The test scans the same folder itself, so that index i in the callback and in the results
    // can be turned back into a path.
    const ScanResult scan = FileHandler::scan_files({at("in")});
    ASSERT_EQ(scan.valid.size(), names.size());
    // This index must not fall on one of the two same.docx files: both have to succeed for the
    // name clash to occur.
    const int failing = 4;
    QString out_text, err_text;
    QTextStream out(&out_text), err(&err_text);
    std::atomic<bool> stop{false};
    const int code = cli::run_format({"--json", "--jobs", "4", "--output-dir", at("out"), at("in")},
                                     cli::Io{out, err, false}, stop, [&](int i) {
                                         // The file is removed after the scan has accepted it, so
                                         // it fails during processing and is not counted as a
                                         // skipped path.
                                         if (i == failing)
                                             QFile::remove(scan.valid[i]);
                                     });
    EXPECT_EQ(code, 1);
    const QJsonArray results = QJsonDocument::fromJson(out_text.toUtf8()).array();
    ASSERT_EQ(results.size(), scan.valid.size()) << out_text.toStdString();
    QSet<QString> outputs;
    for (int i = 0; i < int(results.size()); ++i) {
        const QJsonObject r = results[i].toObject();
        // Four jobs may finish in any order, but result i must still belong to input i.
        EXPECT_EQ(r["file_path"].toString(), scan.valid[i]) << "results in input order";
        EXPECT_EQ(r["success"].toBool(), i != failing) << i;
        if (i == failing)
            continue;
        const QString output = r["output_path"].toString();
        EXPECT_TRUE(QFileInfo::exists(output)) << output.toStdString();
        outputs.insert(output);
    }
    // A set drops duplicates, so two workers that chose the same name would leave fewer than 9 - 1
    // = 8 entries.
    EXPECT_EQ(outputs.size(), scan.valid.size() - 1) << "every file saved under its own name";
    EXPECT_TRUE(outputs.contains(at("out/same_formatted.docx")));
    // The second file of the same stem gets _1. Which of the two inputs gets which name is left
    // open, since that may depend on timing.
    EXPECT_TRUE(outputs.contains(at("out/same_formatted_1.docx")));
    // Counts the files really in the folder, so a half-written file or a reserved name left by the
    // failed input would be found.
    EXPECT_EQ(QDir(at("out")).entryList(QDir::Files).size(), scan.valid.size() - 1) << "nothing for the failed file";
    EXPECT_TRUE(err_text.contains(QFileInfo(scan.valid[failing]).fileName() + QStringLiteral("："))) << err_text.toStdString();
    // Every good source has its backup beside it, whatever folder its second fell into.
    for (int i = 0; i < int(scan.valid.size()); ++i) {
        if (i == failing)
            continue;
        const QFileInfo source(scan.valid[i]);
        bool backed_up = false;
        // On Unix a name that starts with a dot is hidden, so entryList returns the backup folders
        // only with QDir::Hidden. There can be several when the batch runs across a change of
        // second.
        for (const QString& folder : source.dir().entryList({".backup_*"}, QDir::Dirs | QDir::Hidden))
            backed_up = backed_up || QFileInfo::exists(source.dir().filePath(folder + "/" + source.fileName()));
        EXPECT_TRUE(backed_up) << source.filePath().toStdString();
    }
}

TEST_F(CliTest, ParallelBatchStopsEveryWorkerAfterItsFile)
{
    for (int i = 1; i <= 8; ++i)
        write_docx(at(QStringLiteral("%1.docx").arg(i)), HEADING_BODY);
    QString out_text, err_text;
    QTextStream out(&out_text), err(&err_text);
    std::atomic<bool> stop{false};
    // With 3 jobs, indexes 0 to 2 are in progress when the flag is set. Those files are finished
    // and no worker takes another, which leaves 8 - 3 = 5 files.
    const int code = cli::run_format({"--json", "--jobs", "3", tmp.path()}, cli::Io{out, err, false}, stop, [&](int i) {
        if (i == 2)
            stop = true;  // while files 1 to 3 are in progress
    });
    EXPECT_EQ(code, 1);
    const QJsonArray results = QJsonDocument::fromJson(out_text.toUtf8()).array();
    ASSERT_EQ(results.size(), 3) << out_text.toStdString();
    // Checks each file by name, so three outputs for the wrong files would not pass.
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(QFileInfo::exists(at(QStringLiteral("%1_formatted.docx").arg(i))), i <= 3) << i;
    EXPECT_TRUE(err_text.contains(QStringLiteral("5 个文件未处理"))) << err_text.toStdString();
}

TEST(CliUsage, JobsMustBeAPositiveNumber)
{
    // The last value is an empty string given as its own argument. It is refused just like zero, a
    // negative number and a word.
    for (const QString& bad : {QStringLiteral("0"), QStringLiteral("-2"), QStringLiteral("x"), QString()}) {
        cli::FormatRequest request;
        EXPECT_FALSE(cli::parse_format_arguments({"--jobs", bad, "a.docx"}, request).isEmpty()) << bad.toStdString();
    }
    cli::FormatRequest request;
    EXPECT_TRUE(cli::parse_format_arguments({"--jobs=3", "a.docx"}, request).isEmpty());
    EXPECT_EQ(request.jobs, 3);
}

TEST(CliReport, SummaryShowsTheEnabledCountsAndEachFile)
{
    // Only cover and toc are switched on here. The heading and caption lines appear in the text
    // because those two modules are on by default, and the modules left off get no line.
    cli::FormatRequest request;
    request.options.apply_cover = true;
    request.options.apply_toc = true;
    ProcessResult ok;
    ok.file_path = "/d/a.docx";
    ok.success = true;
    ok.output_path = "/d/a_formatted.docx";
    ok.heading_count = 12;
    // The summary prints the three kinds one by one; the total is not shown.
    ok.caption_detail = {{"figures", 2}, {"tables", 1}, {"formulas", 3}, {"total", 6}};
    ok.cover_count = 3;
    ok.toc_count = 7;
    ok.notices = {QStringLiteral("未识别到标题，标题格式已跳过")};
    ProcessResult bad;
    bad.file_path = "/d/b.docx";
    bad.error = QStringLiteral("PackageError: 文件不是有效的 Word 文档");
    bad.cover_count = 99;  // failures do not count

    // The third argument is the number of skipped paths, which gives the line with 1 路径.
    const QString text = cli::summary_text({ok, bad}, request, 1, false);
    // The cover line says 3 and not 3 + 99 = 102, since counts of failed files are left out.
    // Comparing the whole text also fixes the order of the lines, the blank line before the file
    // list and the notice indented under its file.
    EXPECT_EQ(text, QStringLiteral("处理完成！\n"
                                   "✅ 成功：1 个文件\n"
                                   "❌ 失败：1 个文件\n"
                                   "跳过：1 个路径\n"
                                   "标题格式：12 个标题\n"
                                   "题注格式：图 2 个，表 1 个，公式 3 个\n"
                                   "封面格式：3 项\n"
                                   "目录格式：7 项\n"
                                   "\n"
                                   "✅ /d/a.docx → /d/a_formatted.docx\n"
                                   "   ⚠️ 未识别到标题，标题格式已跳过\n"
                                   "❌ /d/b.docx：PackageError: 文件不是有效的 Word 文档\n"));
}

TEST_F(CliTest, AllModulesOverTheThesisCorpusExitZeroAndLoseNothing)
{
    const QStringList sources = fixtures::corpus_files(QStringLiteral("zh"));
    // The corpus may be absent on a machine. The test is then skipped and not failed.
    if (sources.isEmpty())
        GTEST_SKIP() << "corpus absent";
    ASSERT_TRUE(QDir().mkpath(at("theses")));
    // The run works on copies, because it writes outputs and backups beside its sources.
    // QFile::copy does not replace an existing file, so two sources with the same name would fail
    // here.
    for (const QString& s : sources)
        ASSERT_TRUE(QFile::copy(s, at("theses/" + QFileInfo(s).fileName())));
    const CliRun r = run_cli({"format", "--modules", "all", "--json", "--quiet", at("theses")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonArray results = QJsonDocument::fromJson(r.out.toUtf8()).array();
    // Each copied document must have a result, so one that the scan turned away would be noticed.
    ASSERT_EQ(results.size(), sources.size());
    for (const QJsonValue& v : results) {
        const QJsonObject o = v.toObject();
        ASSERT_TRUE(o["success"].toBool()) << o["file_path"].toString().toStdString();
        // The output is passed first and its source second, so the check has both documents at
        // hand.
        const fixtures::CheckResult check = fixtures::docx_check(o["output_path"].toString(), o["file_path"].toString());
        EXPECT_EQ(check.exit_code, 0) << o["file_path"].toString().toStdString() << "\n" << check.output.toStdString();
    }
}
