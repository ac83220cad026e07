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
    // `reserved`, when given, names paths to pass over as if they existed
    // (names already chosen by files still being processed).
    static QString save_as_new(const QString& source_path,
                               const std::optional<QString>& output_dir = std::nullopt,
                               const std::function<bool(const QString&)>& reserved = {});
};

class BackupManager {
public:
    static const QString BACKUP_DIR_PREFIX;

    // Path of the copy, or nullopt on any failure.
    static std::optional<QString> create_backup(const QString& file_path);
};

}  // namespace quorvane
