// Placeholder until file intake lands.
#include "core/file_handler.h"

namespace quorvane {
// The comparison form is the extension with its leading dot, in lower case.
const QSet<QString> FileHandler::SUPPORTED_EXTENSIONS = {QStringLiteral(".docx")};
const QString BackupManager::BACKUP_DIR_PREFIX = QStringLiteral(".backup_");
bool FileHandler::is_supported(const QString&) { return false; }
bool FileHandler::is_valid_docx(const QString&) { return false; }
ScanResult FileHandler::scan_files(const QStringList&) { return {}; }
// Hands back the source path unchanged and writes nothing, so the result names the input file
// itself, whatever the second argument holds.
QString FileHandler::save_as_new(const QString& source_path, const std::optional<QString>&) { return source_path; }
std::optional<QString> BackupManager::create_backup(const QString&) { return std::nullopt; }
}  // namespace quorvane
