// Backups: a copy of each document in a time-stamped folder beside it, made
// before the document is touched.
#include "core/intake/file_handler.h"

#include "docx/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvane {

const QString BackupManager::BACKUP_DIR_PREFIX = QStringLiteral(".backup_");

namespace {

// Copies `source` to `target` through a file without a name (or a hidden
// temporary one) that replaces `target` only once complete: an earlier copy
// of the same name is replaced only by a whole one, a copy made at the same
// moment by another process is never mixed into this one, and an
// interrupted copy leaves nothing.
bool copy_whole(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    try {
        docx::NewFile out(QFileInfo(target).path());
        QByteArray block;
        while (!(block = in.read(1 << 20)).isEmpty())
            out.write(block);
        if (in.error() != QFileDevice::NoError)
            return false;
        out.commit_replacing(target);
        return true;
    } catch (const docx::DocxError&) {
        return false;
    }
}

}  // namespace

std::optional<QString> BackupManager::create_backup(const QString& file_path)
{
    const QFileInfo source(file_path);
    if (!source.exists() || !source.isFile())
        return std::nullopt;

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QDir folder(source.absoluteDir().filePath(BACKUP_DIR_PREFIX + stamp));
    // A folder made here and left empty (the copy failed, or the process was
    // ended meanwhile) is removed again.
    // Registered before it is made, so that an interrupt coming just after
    // mkdir still finds it; only an empty folder is ever removed.
    std::optional<docx::Leftover> leftover;
    leftover.emplace(folder.path(), docx::Leftover::Kind::Folder);
    const bool created = QDir().mkdir(folder.path());
    if (!created)
        leftover.reset();  // someone else's
    if (!created && !folder.exists())
        return std::nullopt;

    const QString target = folder.filePath(source.fileName());
    if (!copy_whole(source.filePath(), target)) {
        if (created)
            QDir().rmdir(folder.path());  // only when still empty
        return std::nullopt;
    }
    {
        QFile copy(target);
        if (copy.open(QIODevice::ReadOnly)) {
            copy.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
            copy.setFileTime(source.lastRead(), QFileDevice::FileAccessTime);
        }
    }
    // The copy is left writable for its owner; keep the source's bits. The
    // "User" flags describe the running user, not the file: leave them out,
    // or they would turn into owner bits.
    QFile::setPermissions(target, source.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                           QFileDevice::ExeUser));
    return target;
}

}  // namespace quorvane
