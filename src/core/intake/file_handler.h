#pragma once
// File intake: which paths are Word documents that can be processed, and
// the name a processed document is saved under.

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "docx/output_file.h"

namespace docx {
class Document;
}

namespace quorvane {

struct ScanResult {
    QStringList valid;    // accepted documents, in discovery order
    QStringList skipped;  // "{path} → {reason}"
};

class FileHandler {
public:
    static const QSet<QString> SUPPORTED_EXTENSIONS;

    static bool is_supported(const QString& path);
    static bool is_valid_docx(const QString& path);
    // `jobs`: how many documents may be opened at once to check them.
    static ScanResult scan_files(const QStringList& paths, int jobs = 1);
    // The same, and the first `keep` documents to be checked are opened in
    // full instead, so that processing them need not read them again:
    // `opened` receives one entry per valid path (in the same order), the
    // opened document or null. Which paths are valid does not change.
    static ScanResult scan_files(const QStringList& paths, int jobs, int keep,
                                 std::vector<std::unique_ptr<docx::Document>>& opened);
    // The names a result of `source_path` may take, in the order they are
    // tried: "{stem}{tag}{suffix}", then "{stem}{tag}_1{suffix}",
    // "{stem}{tag}_2{suffix}" …, in `output_dir` or else beside the source.
    // An empty `suffix` keeps the source's. A result is saved under the first
    // of them that is free on disk (docx::Document::save_new).
    static docx::NameSequence output_names(const QString& source_path,
                                           const std::optional<QString>& output_dir = std::nullopt,
                                           const QString& tag = QStringLiteral("_formatted"),
                                           const QString& suffix = QString());
    // The first of output_names() that does not exist now (a dangling link
    // counts as existing), for showing; `reserved`, when given, names paths
    // to pass over as well.
    static QString save_as_new(const QString& source_path,
                               const std::optional<QString>& output_dir = std::nullopt,
                               const std::function<bool(const QString&)>& reserved = {});
};

// A folder made for a run's results: the levels of it that did not exist are
// created, and they are removed again, when they hold nothing, as the object
// ends, or, should the process be ended by a signal, by
// docx::remove_leftovers(). A run that writes nothing leaves no folder.
class CreatedFolder {
public:
    CreatedFolder() = default;
    ~CreatedFolder();
    CreatedFolder(const CreatedFolder&) = delete;
    CreatedFolder& operator=(const CreatedFolder&) = delete;
    // Creates `path` and its missing parents; false when it cannot be made.
    bool create(const QString& path);

private:
    QStringList created_;  // the levels made here, outermost first
    std::vector<std::unique_ptr<docx::Leftover>> leftovers_;
};

class BackupManager {
public:
    static const QString BACKUP_DIR_PREFIX;

    // Path of the copy, or nullopt on any failure.
    static std::optional<QString> create_backup(const QString& file_path);
};

}  // namespace quorvane
