// quorvane-cli merge: the built program on temporary documents.
#include "common/doc_builder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What one run of the program leaves behind. The two streams stay apart because the tests look for
// JSON and help text in one and for errors and notices in the other.
struct Ran {
    int code = -1;
    QString out, err;
};

// Puts "merge" in front of the arguments, so callers pass only what follows it. The checks are
// EXPECT, not ASSERT, because ASSERT returns without a value and cannot stand in a function that
// returns one. After a failed check the Ran is therefore still built and returned.
Ran cli(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(QUORVANE_CLI_PATH), QStringList{QStringLiteral("merge")} + args);
    EXPECT_TRUE(process.waitForStarted());
    // Gives the program end of file on its standard input, so that a read there ends at once
    // instead of waiting out the time limit.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The name may contain a folder, as in "more/b.docx", but the folder has to exist already. The
// returned path goes straight into an argument list.
QString write_doc(const QTemporaryDir& dir, const QString& name, const QString& text)
{
    const QString path = dir.filePath(name);
    fixtures::make_document(fixtures::p(text))->save(path);
    return path;
}

// Empty paragraphs are left out, so blank lines between the merged documents do not affect the
// comparison.
QStringList body_texts(const QString& path)
{
    auto doc = docx::Document::open(path);
    QStringList out;
    for (const docx::Paragraph& p : doc->paragraphs())
        if (!p.text().isEmpty())
            out << p.text();
    return out;
}

}  // namespace

TEST(MergeCli, JoinsFilesAndFoldersInOrderUnderTheDefaultName)
{
    QTemporaryDir dir;
    const QString first = write_doc(dir, QStringLiteral("首.docx"), QStringLiteral("一"));
    QDir(dir.path()).mkdir(QStringLiteral("more"));
    // b.docx is written before a.docx, yet "二" from a.docx is expected first: the order inside a
    // folder comes from the names, not from creation.
    write_doc(dir, QStringLiteral("more/b.docx"), QStringLiteral("三"));
    write_doc(dir, QStringLiteral("more/a.docx"), QStringLiteral("二"));
    const Ran r = cli({first, dir.filePath(QStringLiteral("more")), QStringLiteral("--toc-title"), QStringLiteral("总目"),
                       QStringLiteral("--toc-levels"), QStringLiteral("1-2级"), QStringLiteral("--json")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Without -o the name comes from the first input: 首.docx gives 首_合并.docx in the same folder.
    const QString out = dir.filePath(QStringLiteral("首_合并.docx"));
    ASSERT_TRUE(QFile::exists(out));
    EXPECT_EQ(body_texts(out), (QStringList{"总目", "一", "二", "三"}));
    const QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(json.value(QStringLiteral("status")).toString(), QStringLiteral("saved"));
    EXPECT_EQ(json.value(QStringLiteral("output")).toString(), out);

    // The output exists now: without --force nothing is replaced.
    const QByteArray before = [&] {
        // This QFile lives only inside the lambda, so its handle is closed before the program runs
        // again.
        QFile f(out);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The same inputs without -o lead to the same default name, which is what makes this run meet
    // the existing file.
    const Ran again = cli({first, dir.filePath(QStringLiteral("more")), QStringLiteral("--toc"), QStringLiteral("keep")});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("--force")));
    QFile f(out);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
    // Closed before the forced run, which has to replace this very file; some platforms refuse
    // that while a handle is open.
    f.close();
    const Ran forced = cli({first, dir.filePath(QStringLiteral("more")), QStringLiteral("--toc"), QStringLiteral("keep"),
                            QStringLiteral("--force"), QStringLiteral("--quiet")});
    EXPECT_EQ(forced.code, 0) << forced.err.toStdString();
    // "总目" from the first run is gone, which shows that the file was really written anew and not
    // just reported as saved.
    EXPECT_EQ(body_texts(out), (QStringList{"一", "二", "三"}));
}

TEST(MergeCli, UsageErrorsAndFailuresWriteNothing)
{
    QTemporaryDir dir;
    const QString a = write_doc(dir, QStringLiteral("a.docx"), QStringLiteral("甲"));
    const QString b = write_doc(dir, QStringLiteral("b.docx"), QStringLiteral("乙"));
    const QString out = dir.filePath(QStringLiteral("out.docx"));
    // Well-formed JSON with one real setting beside an unknown one, so the refusal can only come
    // from the unknown key.
    QFile config(dir.filePath(QStringLiteral("c.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"toc_mode": 0, "no_such_setting": true})");
    config.close();
    QFile bad(dir.filePath(QStringLiteral("bad.docx")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a zip at all");
    bad.close();

    // Exit code 2 stands for arguments or settings that are not accepted, such as "7级", and 1 for
    // a run that cannot be carried out, such as a missing input. The message is a fragment
    // expected on standard error. The last row names an input as the output, which --force does
    // not permit.
    struct Case {
        QStringList args;
        int code;
        QString message;
    } cases[] = {
        {{a, b, "-o", out, "--mode", "fancy"}, 2, "--mode"},
        {{a, b, "-o", out, "--toc-levels", "7级"}, 2, "--toc-levels"},
        {{a, b, "-o", out, "--config", config.fileName()}, 2, "no_such_setting"},
        {{a, b, "-o", out, "--header", "x"}, 2, "--header-footer unified"},
        {{a, b, "-o", out, "--bogus"}, 2, "--bogus"},
        {{a, "-o", out}, 1, "2 个"},
        {{a, dir.filePath("missing.docx"), "-o", out}, 1, "missing.docx"},
        {{a, bad.fileName(), "-o", out}, 1, "bad.docx"},
        {{a, b, "-o", a, "--force"}, 1, "a.docx"},
    };
    // All rows share one output path and nothing clears it between them, so a file written by one
    // row would also fail the rows after it.
    for (const Case& c : cases) {
        const Ran r = cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out)) << c.args.join(' ').toStdString();
    }
    const Ran help = cli({QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("用法：quorvane-cli merge")));

    // Header and footer lines with a variable, and an unknown variable dropped.
    const Ran unified = cli({a, b, "-o", out, "--header-footer", "unified", "--header", "页眉{日期}", "--footer", "第{页码}页"});
    ASSERT_EQ(unified.code, 0) << unified.err.toStdString();
    auto doc = docx::Document::open(out);
    EXPECT_EQ(docx::Paragraph(doc->header_footer(0, docx::HeaderFooterType::Header, docx::HeaderFooterKind::Default).child("w:p")).text(),
              QStringLiteral("页眉"));
}

TEST(MergeCli, LayoutStepsWithoutLibreOfficeKeepTheMergeAndSayWhy)
{
    QTemporaryDir dir;
    const QString a = write_doc(dir, QStringLiteral("a.docx"), QStringLiteral("一"));
    const QString b = write_doc(dir, QStringLiteral("b.docx"), QStringLiteral("二"));
    // Set in the test's own environment, which QProcess hands on to the program it starts.
    qputenv("QUORVANE_SOFFICE", "/nonexistent/soffice");
    const Ran r = cli({a, b, QStringLiteral("-o"), dir.filePath(QStringLiteral("m.docx")), QStringLiteral("--update-pages"),
                       QStringLiteral("--pdf"), QStringLiteral("--json")});
    // Taken back before the first ASSERT, which could leave the test early and let the setting
    // reach later tests in this process.
    qunsetenv("QUORVANE_SOFFICE");
    // A layout step that cannot run is a notice, not a failure: the exit code stays 0 and the
    // merged file is kept.
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("m.docx"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("m.pdf"))));
    EXPECT_TRUE(r.err.contains(QStringLiteral("提示：目录页码未更新：未找到 LibreOffice"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\"notices\""))) << r.out.toStdString();
    // filter() keeps the lines that contain "二", so other lines in the body do not matter; the
    // second document's text must be there exactly once.
    EXPECT_EQ(body_texts(dir.filePath(QStringLiteral("m.docx"))).filter(QStringLiteral("二")).size(), 1);
}
