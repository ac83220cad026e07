#pragma once
// The background thread of a batch: formats the listed documents one after
// another with the configuration captured when the batch started.

#include "core/format/pipeline.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <atomic>

namespace quorvane {

class FormatWorker : public QThread {
    Q_OBJECT
public:
    // `options` carries every other parameter of the batch with its default:
    // heading_config / caption_config default records, empty maps for the
    // header/footer, TOC and cover, no body records, apply_heading and
    // apply_caption on, the other modules off, renumber_captions on,
    // save_as_new on, no output_dir, preserve_chapter_page_breaks on.
    // A module configuration the caller has no panel value for is simply
    // left at its default (record default or empty map).
    explicit FormatWorker(QStringList file_paths, BatchOptions options = BatchOptions(),
                          QObject* parent = nullptr);
    ~FormatWorker() override;

    const QStringList& file_paths() const { return file_paths_; }
    const BatchOptions& options() const { return options_; }

    // Asks the batch to stop before the next file; the file in progress is
    // finished, saved and reported. Safe to call from any thread.
    void request_stop();
    bool stop_requested() const;

signals:
    // Before each file: current counts from 1, filename is the base name.
    void progress(int current, int total, const QString& filename);
    // After each file: {"file": base name, "success": bool, "error": text}.
    void file_done(const QVariantMap& info);
    // Once per failing file: base name, "：", the error text.
    void error_occurred(const QString& message);
    // Once at the end, with the results of the processed files in input order.
    // (Hides QThread's argument-less finished(), which the window does not use.)
    void finished(const QList<quorvane::ProcessResult>& results);

protected:
    void run() override;

private:
    QStringList file_paths_;
    BatchOptions options_;
    std::atomic<bool> stop_{false};
};

}  // namespace quorvane

Q_DECLARE_METATYPE(quorvane::ProcessResult)
