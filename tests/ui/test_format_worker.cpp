// FormatWorker: the batch thread's signals, stop requests and per-file
// failures, received as the window receives them (queued).
#include "app/worker.h"
#include "common/doc_builder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// What the GUI thread saw, in arrival order.
struct Recorder {
    // One line for each signal of any kind, which gives the order between kinds. The lists below
    // keep the payloads, each in the order of its own signal.
    QStringList events;
    QList<QVariantMap> done;
    QStringList errors;
    // A list of result lists, so that a second finished signal would be noticed.
    QList<QList<ProcessResult>> finished;
};

// Runs the worker to its end and lets the queued signals arrive.
Recorder run(FormatWorker& worker, const std::function<void(int)>& on_progress = {})
{
    Recorder rec;
    // The lambdas connected to it fill rec without a lock, because they run only in this thread.
    QObject receiver;  // lives in the GUI thread: connections to it are queued
    QObject::connect(&worker, &FormatWorker::progress, &receiver,
                     [&](int current, int total, const QString& name) {
                         rec.events << QStringLiteral("progress %1/%2 %3").arg(current).arg(total).arg(name);
                     });
    QObject::connect(&worker, &FormatWorker::file_done, &receiver, [&](const QVariantMap& info) {
        rec.events << QStringLiteral("done ") + info.value("file").toString();
        rec.done << info;
    });
    QObject::connect(&worker, &FormatWorker::error_occurred, &receiver, [&](const QString& message) {
        rec.events << QStringLiteral("error");
        rec.errors << message;
    });
    QObject::connect(&worker, &FormatWorker::finished, &receiver, [&](const QList<ProcessResult>& results) {
        rec.events << QStringLiteral("finished");
        rec.finished << results;
    });
    if (on_progress) {
        // Direct: runs in the worker thread while the file is about to be processed.
        QObject::connect(&worker, &FormatWorker::progress, &worker,
                         [on_progress](int current, int, const QString&) { on_progress(current); },
                         Qt::DirectConnection);
    }
    // Started only after all connections are made, or early signals would be lost.
    worker.start();
    // Blocks this thread, so the queued signals pile up until the batch is over. The events
    // processed next deliver them in order.
    EXPECT_TRUE(worker.wait(120000));
    QCoreApplication::processEvents();
    // Delivers what is still posted before receiver is destroyed, which would drop it.
    QCoreApplication::sendPostedEvents();
    return rec;
}

// Turns off the two format steps that are on by default. save_as_new stays on, so one.docx still
// gives one_formatted.docx.
BatchOptions all_off()
{
    BatchOptions o;
    o.apply_heading = o.apply_caption = false;
    return o;
}

class FormatWorkerTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString at(const QString& rel) const { return tmp.filePath(rel); }
    // Writes two paragraphs. The default first one reads like a chapter heading; a test that needs
    // a document without headings passes other text.
    QString make(const QString& name, const QString& text = QStringLiteral("第一章 绪论"))
    {
        const QString path = at(name);
        fixtures::make_document(fixtures::p(text) + fixtures::p(QStringLiteral("正文内容。")))->save(path);
        return path;
    }
};

}  // namespace

TEST_F(FormatWorkerTest, DefaultsFollowTheBatchDefaults)
{
    // The file is not created: the worker is only asked for its options and never started.
    FormatWorker worker({at("a.docx")});
    const BatchOptions& o = worker.options();
    EXPECT_TRUE(o.apply_heading && o.apply_caption && o.renumber_captions && o.save_as_new &&
                o.preserve_chapter_page_breaks);
    EXPECT_FALSE(o.apply_body_style || o.apply_header_footer || o.apply_toc || o.apply_cover);
    EXPECT_TRUE(o.toc_config.isEmpty() && o.cover_config.isEmpty() && o.header_footer_config.isEmpty());
    EXPECT_FALSE(o.body_range_config || o.body_style_config || o.output_dir);
    EXPECT_FALSE(worker.stop_requested());
}

TEST_F(FormatWorkerTest, EmptyListEmitsOnlyFinished)
{
    FormatWorker worker({});
    const Recorder rec = run(worker);
    // No file means no progress, done or error signal, yet finished must come, since the window
    // ends a batch on it.
    EXPECT_EQ(rec.events, QStringList{"finished"});
    ASSERT_EQ(rec.finished.size(), 1);
    EXPECT_TRUE(rec.finished[0].isEmpty());
}

TEST_F(FormatWorkerTest, AFailingFileIsReportedAndTheNextOneProcessed)
{
    const QString good1 = make("one.docx");
    const QString bad = at("bad.docx");
    {
        // The block closes the file before the worker opens it. Its text is no zip archive, so
        // opening the package fails.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a zip package at all");
    }
    const QString good2 = make("two.docx");

    // The bad file stands in the middle, so the test sees the batch go on after the failure.
    FormatWorker worker({good1, bad, good2}, all_off());
    const Recorder rec = run(worker);
    // For each file the order is progress, then error if it failed, then done. A failed file gets
    // its done signal too, and finished comes once at the end.
    EXPECT_EQ(rec.events, (QStringList{"progress 1/3 one.docx", "done one.docx", "progress 2/3 bad.docx", "error",
                                       "done bad.docx", "progress 3/3 two.docx", "done two.docx", "finished"}));
    ASSERT_EQ(rec.finished.size(), 1);
    const QList<ProcessResult>& results = rec.finished[0];
    ASSERT_EQ(results.size(), 3);
    EXPECT_TRUE(results[0].success);
    EXPECT_FALSE(results[1].success);
    EXPECT_TRUE(results[2].success);
    EXPECT_EQ(results[1].file_path, bad);
    // Only the leading error type is fixed here; the rest of the wording may change.
    EXPECT_TRUE(results[1].error.startsWith(QStringLiteral("PackageError: "))) << results[1].error.toStdString();
    EXPECT_EQ(results[1].output_path, QString());
    EXPECT_EQ(results[2].output_path, at("two_formatted.docx"));

    ASSERT_EQ(rec.errors.size(), 1);
    // The message carries the bare file name, a full-width colon and the error stored in the
    // result.
    EXPECT_EQ(rec.errors[0], QStringLiteral("bad.docx：") + results[1].error);
    // Compares the whole map, so an added or missing key fails the test as well.
    EXPECT_EQ(rec.done[1], (QVariantMap{{"file", "bad.docx"}, {"success", false}, {"error", results[1].error}}));
    EXPECT_EQ(rec.done[0], (QVariantMap{{"file", "one.docx"}, {"success", true}, {"error", QString()}}));
}

TEST_F(FormatWorkerTest, StopDuringTheSecondFileFinishesItAndStops)
{
    QStringList files;
    for (int i = 1; i <= 5; ++i)
        files << make(QStringLiteral("%1.docx").arg(i));
    FormatWorker worker(files, all_off());
    // The callback runs in the worker thread as file 2 is announced, so the stop always falls at
    // the same point: files 1 and 2 are written, 3 to 5 are not.
    const Recorder rec = run(worker, [&worker](int current) {
        if (current == 2)
            worker.request_stop();
    });
    EXPECT_TRUE(worker.stop_requested());
    ASSERT_EQ(rec.finished.size(), 1);
    ASSERT_EQ(rec.finished[0].size(), 2);
    EXPECT_TRUE(rec.finished[0][1].success);
    EXPECT_EQ(rec.done.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(at("2_formatted.docx")));
    for (int i = 3; i <= 5; ++i)
        EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("%1_formatted.docx").arg(i)))) << i;
    EXPECT_EQ(rec.events.last(), QStringLiteral("finished"));
}

TEST_F(FormatWorkerTest, StopBeforeStartProcessesNothing)
{
    FormatWorker worker({make("a.docx")});
    // A stop requested before start() must still hold once the thread runs; clearing the flag at
    // the start of a run would break this.
    worker.request_stop();
    const Recorder rec = run(worker);
    EXPECT_EQ(rec.events, QStringList{"finished"});
    EXPECT_FALSE(QFileInfo::exists(at("a_formatted.docx")));
}

TEST_F(FormatWorkerTest, OverwriteAndNoticesReachTheResults)
{
    const QString src = make("plain.docx", QStringLiteral("没有任何标题的一段文字。"));
    // Headings stay on while the document has none, which gives exactly one notice. With captions
    // on as well, a second one could join it.
    BatchOptions o;
    o.apply_caption = false;
    o.save_as_new = false;
    FormatWorker worker({src}, o);
    const Recorder rec = run(worker);
    ASSERT_EQ(rec.finished.size(), 1);
    const ProcessResult& r = rec.finished[0][0];
    ASSERT_TRUE(r.success) << r.error.toStdString();
    // When overwriting, the output path is the source path itself.
    EXPECT_EQ(r.output_path, src);
    // A step that found nothing to format is a notice on a successful file, not an error.
    EXPECT_EQ(r.notices, QStringList{QStringLiteral("未识别到标题，标题格式已跳过")});
    // The source is backed up even though it is overwritten. The Hidden filter is needed because
    // the folder's name starts with a dot.
    EXPECT_EQ(QDir(tmp.path()).entryList({".backup_*"}, QDir::Dirs | QDir::Hidden).size(), 1);
    EXPECT_TRUE(rec.errors.isEmpty());
}

TEST_F(FormatWorkerTest, DestroyingARunningWorkerLetsTheCurrentFileFinish)
{
    QStringList files;
    for (int i = 1; i <= 3; ++i)
        files << make(QStringLiteral("%1.docx").arg(i));
    // Declared outside the block, so it outlives the worker thread that releases it.
    QSemaphore first_file_started;
    {
        FormatWorker worker(files, all_off());
        // Holds file 1 until the destructor has asked the batch to stop.
        QObject::connect(&worker, &FormatWorker::progress, &worker,
                         [&](int current, int, const QString&) {
                             if (current != 1)
                                 return;
                             // Lets the main thread go on to the destructor only when file 1 is
                             // under way; otherwise the batch might be stopped before it began.
                             first_file_started.release();
                             // Ends only when the destructor requests a stop. A destructor that
                             // merely waited for the thread would hang here.
                             while (!worker.stop_requested())
                                 QThread::yieldCurrentThread();
                         },
                         Qt::DirectConnection);
        worker.start();
        first_file_started.acquire();
    }  // no abort: the destructor stops the batch and waits for file 1
    EXPECT_TRUE(QFileInfo::exists(at("1_formatted.docx")));
    // File 2 was still waiting when the stop came, so it must leave no output.
    EXPECT_FALSE(QFileInfo::exists(at("2_formatted.docx")));
}
