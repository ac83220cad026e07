// What runs of quorvane-cli leave on disk: two batches on one folder never
// write one file, and a run that fails or is interrupted leaves no output
// folder it made, no temporary file and no partial backup.
#include "common/doc_builder.h"
#include "docx/document.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

#ifndef Q_OS_WIN
#include <signal.h>
#endif

namespace {

std::unique_ptr<QProcess> start_cli(const QStringList& args)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral(QUORVANE_CLI_PATH), args);
    EXPECT_TRUE(process->waitForStarted());
    process->closeWriteChannel();
    return process;
}

int run_cli(const QStringList& args, QString* err = nullptr)
{
    auto process = start_cli(args);
    EXPECT_TRUE(process->waitForFinished(300000));
    if (err)
        *err = QString::fromUtf8(process->readAllStandardError());
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
}

// Every file and folder below `dir`, hidden ones too, relative and sorted.
QStringList everything(const QString& dir)
{
    QStringList found;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(dir).relativeFilePath(it.next());
    found.sort();
    return found;
}

void write_bytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray small_document(int n)
{
    return fixtures::make_document(fixtures::p(QStringLiteral("第一章 绪论")) +
                                   fixtures::p(QStringLiteral("第 %1 篇的正文。").arg(n)))
        ->save_to_bytes();
}

// A document that opens as a package but whose body cannot be read.
QByteArray damaged_document()
{
    return fixtures::damage_entry(small_document(0), QStringLiteral("word/document.xml"));
}

const QByteArray RULES = QStringLiteral("正文：字体=宋体；字号=小四\n一级标题：字体=黑体\n").toUtf8();

bool opens(const QString& path)
{
    try {
        return docx::Document::open(path) != nullptr;
    } catch (const docx::DocxError&) {
        return false;
    }
}

}  // namespace

TEST(RunLeftovers, TwoBatchesOnOneFolderNeverWriteOneFile)
{
    QTemporaryDir tmp;
    const QString in = tmp.filePath("in"), out = tmp.filePath("out");
    constexpr int files = 100;
    for (int i = 0; i < files; ++i)
        write_bytes(QStringLiteral("%1/d%2.docx").arg(in).arg(i, 3, 10, QChar(u'0')), small_document(i));

    // The files are named, not the folder: a folder is scanned with the
    // backup folders inside it (by design), and the other run's backups
    // appearing there meanwhile would be more sources.
    QStringList args{"format", "--output-dir", out, "--json", "--quiet", "--jobs", "3"};
    for (int i = 0; i < files; ++i)
        args << QStringLiteral("%1/d%2.docx").arg(in).arg(i, 3, 10, QChar(u'0'));
    auto first = start_cli(args);
    auto second = start_cli(args);
    ASSERT_TRUE(first->waitForFinished(300000));
    ASSERT_TRUE(second->waitForFinished(300000));

    QStringList written;
    for (QProcess* run : {first.get(), second.get()}) {
        EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
        const QJsonArray results = QJsonDocument::fromJson(run->readAllStandardOutput()).array();
        EXPECT_EQ(results.size(), files);
        for (const QJsonValue& r : results) {
            EXPECT_TRUE(r.toObject().value("success").toBool());
            written << QFileInfo(r.toObject().value("output_path").toString()).fileName();
        }
    }
    // Each source gave two results under two names, each whole and its own.
    EXPECT_EQ(QSet<QString>(written.begin(), written.end()).size(), 2 * files);
    const QStringList on_disk = everything(out);
    EXPECT_EQ(on_disk.size(), 2 * files) << on_disk.join(' ').toStdString();
    for (int i = 0; i < files; ++i) {
        const QString stem = QStringLiteral("d%1_formatted").arg(i, 3, 10, QChar(u'0'));
        for (const QString& name : {stem + ".docx", stem + "_1.docx"}) {
            ASSERT_TRUE(on_disk.contains(name)) << name.toStdString();
            const auto doc = docx::Document::open(out + '/' + name);
            QString text;
            for (const docx::Paragraph& p : doc->paragraphs())
                text += p.text();
            EXPECT_TRUE(text.contains(QStringLiteral("第 %1 篇的正文。").arg(i))) << name.toStdString();
        }
    }
    // Beside the sources only their backups, each a whole copy.
    for (const QString& entry : everything(in)) {
        if (entry.startsWith(".backup_") && entry.contains('/'))
            EXPECT_TRUE(opens(in + '/' + entry)) << entry.toStdString();
        else
            EXPECT_TRUE(entry.startsWith(".backup_") || QRegularExpression("^d\\d{3}\\.docx$").match(entry).hasMatch())
                << entry.toStdString();
    }
}

TEST(RunLeftovers, AFailedRunWritesNothing)
{
    struct Case {
        const char* what;
        QStringList args;  // "@" stands for the temporary folder
    } cases[] = {
        {"format into a new folder", {"format", "@/src/bad.docx", "--output-dir", "@/made/deep"}},
        {"format in place", {"format", "@/src/bad.docx", "--overwrite"}},
        {"template apply into a new folder", {"template", "apply", "@/rules.txt", "@/src/bad.docx", "--output-dir", "@/made"}},
        {"template check into a new folder",
         {"template", "check", "@/rules.txt", "@/src/bad.docx", "--annotate", "--output-dir", "@/made"}},
        {"merge with a damaged document", {"merge", "@/src/good.docx", "@/src/bad.docx", "-o", "@/merged.docx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        write_bytes(tmp.filePath("src/good.docx"), small_document(1));
        write_bytes(tmp.filePath("src/bad.docx"), damaged_document());
        write_bytes(tmp.filePath("rules.txt"), RULES);
        const QStringList before = everything(tmp.path());
        QStringList args;
        for (QString a : c.args)
            args << a.replace('@', tmp.path());
        QString err;
        EXPECT_NE(run_cli(args, &err), 0);
        EXPECT_EQ(everything(tmp.path()), before) << err.toStdString();
    }
}

#ifndef Q_OS_WIN

namespace {

// Waits until `path` exists or the process ends; true when it exists.
bool wait_for(const QString& path, QProcess& process, int ms = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(path)) {
        if (process.state() == QProcess::NotRunning || timer.elapsed() > ms)
            return false;
        QThread::usleep(200);
    }
    return true;
}

QStringList theses(int count)
{
    QStringList found = fixtures::corpus_files(QStringLiteral("zh-real"));
    return found.mid(0, count);
}

}  // namespace

// Ended by SIGTERM (or a second Ctrl-C) while it works, a run leaves what a
// failed one leaves: the results it finished, whole, and nothing else.
TEST(RunLeftovers, AnInterruptLeavesWhatAFailureLeaves)
{
    const QStringList sources = theses(6);
    if (sources.size() < 6)
        GTEST_SKIP() << "the thesis corpus is not there";
    struct Case {
        const char* what;
        QStringList args;    // "@" stands for the temporary folder
        QString watch;       // sent the signal as soon as this exists
        int signal;
    } cases[] = {
        {"format", {"format", "@/src", "--output-dir", "@/made/out", "--jobs", "1"}, "@/made", SIGTERM},
        {"template apply", {"template", "apply", "@/rules.txt", "@/src", "--output-dir", "@/made"}, "@/made", SIGTERM},
        {"template apply, Ctrl-C", {"template", "apply", "@/rules.txt", "@/src", "--output-dir", "@/made"}, "@/made", SIGINT},
        {"template check",
         {"template", "check", "@/rules.txt", "@/src/0.docx", "@/src/1.docx", "--annotate", "--output-dir", "@/made"},
         "@/made", SIGTERM},
        {"merge", {"merge", "@/src", "-o", "@/merged.docx"}, "", SIGTERM},
        {"merge, Ctrl-C", {"merge", "@/src", "-o", "@/merged.docx"}, "", SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        QDir().mkpath(tmp.filePath("src"));
        for (int i = 0; i < sources.size(); ++i)
            ASSERT_TRUE(QFile::copy(sources[i], tmp.filePath(QStringLiteral("src/%1.docx").arg(i))));
        write_bytes(tmp.filePath("rules.txt"), RULES);
        const QStringList before = everything(tmp.path());
        QStringList args;
        for (QString a : c.args)
            args << a.replace('@', tmp.path());
        auto process = start_cli(args);
        if (!c.watch.isEmpty())
            ASSERT_TRUE(wait_for(QString(c.watch).replace('@', tmp.path()), *process));
        else
            QThread::msleep(300);
        ::kill(pid_t(process->processId()), c.signal);
        // The first Ctrl-C only asks a batch or a merge to stop; a second
        // one ends it at once.
        if (c.signal == SIGINT && !process->waitForFinished(300))
            ::kill(pid_t(process->processId()), SIGINT);
        ASSERT_TRUE(process->state() == QProcess::NotRunning || process->waitForFinished(120000));
        EXPECT_NE(process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1, 0);

        // What is new is whole results only.
        QStringList added;
        for (const QString& entry : everything(tmp.path()))
            if (!before.contains(entry))
                added << entry;
        for (const QString& entry : added) {
            const QFileInfo info(tmp.filePath(entry));
            if (info.isDir()) {
                EXPECT_FALSE(QDir(info.filePath()).isEmpty()) << "an empty folder: " << entry.toStdString();
                continue;
            }
            EXPECT_FALSE(info.fileName().startsWith('.')) << "a temporary file: " << entry.toStdString();
            EXPECT_TRUE(opens(info.filePath())) << "not a whole document: " << entry.toStdString();
        }
    }
}

#endif
