// Backups: a copy of each document in a time-stamped folder beside it, made
// before the document is touched.
#include "core/intake/file_handler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvane {

const QString BackupManager::BACKUP_DIR_PREFIX = QStringLiteral(".backup_");

std::optional<QString> BackupManager::create_backup(const QString& file_path)
{
    const QFileInfo source(file_path);
    if (!source.exists() || !source.isFile())
        return std::nullopt;

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QDir folder(source.absoluteDir().filePath(BACKUP_DIR_PREFIX + stamp));
    const bool created = !folder.exists();
    if (!QDir().mkpath(folder.path()))
        return std::nullopt;

    const QString target = folder.filePath(source.fileName());
    auto give_up = [&]() -> std::optional<QString> {
        if (created)
            QDir().rmdir(folder.path());  // only when still empty
        return std::nullopt;
    };

    // The copy goes to a temporary name first, so an earlier copy of the
    // same name is replaced only by a complete one.
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(source.filePath(), partial))
        return give_up();
    {
        QFile copy(partial);
        if (copy.open(QIODevice::ReadOnly)) {
            copy.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
            copy.setFileTime(source.lastRead(), QFileDevice::FileAccessTime);
        }
    }
    // QFile::copy leaves the copy writable for its owner; keep the source's
    // bits. The "User" flags describe the running user, not the file: leave
    // them out, or they would turn into owner bits.
    QFile::setPermissions(partial, source.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                            QFileDevice::ExeUser));
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        return give_up();
    }
    return target;
}

}  // namespace quorvane
