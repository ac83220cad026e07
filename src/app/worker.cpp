#include "app/worker.h"

#include <QFileInfo>

namespace quorvane {

FormatWorker::FormatWorker(QStringList file_paths, BatchOptions options, QObject* parent)
    : QThread(parent), file_paths_(std::move(file_paths)), options_(std::move(options))
{
    // The results cross from the worker thread to the window through queued
    // connections, which need the types known to the meta-type system.
    qRegisterMetaType<quorvane::ProcessResult>("quorvane::ProcessResult");
    qRegisterMetaType<QList<quorvane::ProcessResult>>("QList<quorvane::ProcessResult>");
}

// Destroying a running QThread aborts the program; a worker dropped while it
// runs (the window closing mid-batch) finishes its current file first.
FormatWorker::~FormatWorker()
{
    request_stop();
    wait();
}

void FormatWorker::request_stop()
{
    stop_.store(true, std::memory_order_relaxed);
}

bool FormatWorker::stop_requested() const
{
    return stop_.load(std::memory_order_relaxed);
}

void FormatWorker::run()
{
    const int total = int(file_paths_.size());
    QList<ProcessResult> results;
    for (int i = 0; i < total; ++i) {
        if (stop_requested())
            break;
        const QString& path = file_paths_[i];
        const QString name = QFileInfo(path).fileName();
        emit progress(i + 1, total, name);

        // "取消" also stops a LibreOffice layout of the file in hand; the
        // file then stays as saved, with a notice.
        std::unique_ptr<docx::Document> document;
        ProcessResult result = format_file(path, options_, document, [this] { return !stop_requested(); });
        document.reset();
        if (!result.success)
            emit error_occurred(name + QStringLiteral("：") + result.error);
        results.append(result);

        emit file_done(QVariantMap{{QStringLiteral("file"), name},
                                   {QStringLiteral("success"), result.success},
                                   {QStringLiteral("error"), result.error}});
    }
    emit finished(results);
}

}  // namespace quorvane
