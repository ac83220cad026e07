// New files under a free name, and the leftovers of an interrupted run.
#include "docx/output_file.h"

#include "docx/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace docx {

namespace {

using detail::Placement;

// Read once by each NewFile as it is constructed, so a change affects files started afterwards and
// not one already being written.
std::atomic<int> forced_placement{int(Placement::Automatic)};

// Names tried before giving up on a sequence that never ends.
constexpr int MAX_ATTEMPTS = 100000;

QString error_text(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// ---- leftovers ----
// A fixed table, so that a signal handler reads it without locks or
// allocation: a slot is claimed, filled, then armed; the handler acts only on
// armed slots.
constexpr int SLOT_COUNT = 256;
// Counts the terminating null, so the longest path a slot can hold is 4095 bytes.
constexpr int PATH_BYTES = 4096;
// A CLAIMED slot belongs to a thread still copying its path; remove_leftovers skips it because the
// text may be half written.
enum SlotState : int { FREE = 0, CLAIMED = 1, ARMED_FILE = 2, ARMED_FOLDER = 3 };
struct Slot {
    std::atomic<int> state{FREE};
    char path[PATH_BYTES];
};
Slot leftover_slots[SLOT_COUNT];
// An atomic built on a lock could deadlock if the signal arrived while the interrupted thread held
// that lock.
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

// Registration is best effort: when the path is too long or all 256 slots are taken, slot_ stays
// -1 and the object does nothing.
Leftover::Leftover(const QString& path, Kind kind)
{
    // The path is made absolute now, so that a later change of the current directory cannot point
    // the removal at another file.
    const QByteArray native = QFile::encodeName(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    if (native.isEmpty() || native.size() >= PATH_BYTES)
        return;  // not registered: an interrupt may leave it
    for (int i = 0; i < SLOT_COUNT; ++i) {
        int expected = FREE;
        // The exchange lets one thread alone move a slot from FREE to CLAIMED, so two threads
        // cannot fill the same path buffer.
        if (!leftover_slots[i].state.compare_exchange_strong(expected, CLAIMED))
            continue;
        std::memcpy(leftover_slots[i].path, native.constData(), size_t(native.size()) + 1);
        // Arming comes after the copy: a handler that sees an armed state also sees the whole path
        // with its null.
        leftover_slots[i].state.store(kind == Kind::File ? ARMED_FILE : ARMED_FOLDER);
        slot_ = i;
        return;
    }
}

Leftover::~Leftover()
{
    release();
}

// Setting slot_ to -1 makes a second call harmless. Otherwise the destructor, running after an
// explicit release, could free a slot that another Leftover has claimed since.
void Leftover::release()
{
    if (slot_ >= 0)
        leftover_slots[slot_].state.store(FREE);
    slot_ = -1;
}

void remove_leftovers() noexcept
{
#ifndef Q_OS_WIN
    // Files go first, since a registered folder may hold registered temporary files and rmdir
    // refuses a folder that is not empty.
    for (Slot& s : leftover_slots)
        if (s.state.load() == ARMED_FILE)
            ::unlink(s.path);
    // Folders inside folders: as many passes as removals go on.
    for (bool removed = true; removed;) {
        removed = false;
        // With "out" in slot 0 and "out/a" in slot 1, the first pass fails on "out" and removes
        // "out/a", the second removes "out", and the third removes nothing and ends the loop. Each
        // removal frees its slot, so the same folder is not counted twice.
        for (Slot& s : leftover_slots) {
            int armed = ARMED_FOLDER;
            if (s.state.load() == ARMED_FOLDER && ::rmdir(s.path) == 0 && s.state.compare_exchange_strong(armed, FREE))
                removed = true;
        }
    }
#else
    for (Slot& s : leftover_slots)
        if (s.state.load() == ARMED_FILE)
            DeleteFileA(s.path);
    for (bool removed = true; removed;) {
        removed = false;
        for (Slot& s : leftover_slots) {
            int armed = ARMED_FOLDER;
            if (s.state.load() == ARMED_FOLDER && RemoveDirectoryA(s.path) &&
                s.state.compare_exchange_strong(armed, FREE))
                removed = true;
        }
    }
#endif
}

void detail::force_placement(Placement placement)
{
    forced_placement.store(int(placement));
}

// Attempt 1 yields an empty name, so commit() throws FileExistsError when `path` is taken instead
// of looking for another name.
NameSequence only_name(const QString& path)
{
    return [path](int attempt) { return attempt == 0 ? path : QString(); };
}

// ---- the new file ----

#ifndef Q_OS_WIN

struct NewFile::Impl {
    QString folder;
    // Set to -1 once commit has closed it, which keeps the destructor from closing a descriptor
    // number that may have been reused.
    int fd = -1;
    QByteArray temp;  // the hidden temporary file; empty for an unnamed file
    // Covers `temp`. As a member it is destroyed after the body of ~NewFile has unlinked the file,
    // so the registration outlasts the name.
    std::unique_ptr<Leftover> leftover;
    Placement placement = Placement::Automatic;
    // False when a placement is forced: place() then reports that method's own error and does not
    // move on to the next method.
    bool automatic = true;  // may fall back to the next way of placing
    bool committed = false;

    // A hidden temporary file in the folder, made with O_EXCL.
    int open_temp()
    {
        const QByteArray dir = QFile::encodeName(folder);
        for (int i = 0; i < 100; ++i) {
            // The leading dot hides the file, and 64 random bits in base 36 make a clash with
            // another writer unlikely. The file lies in the target folder because rename and link
            // do not work across file systems.
            const QByteArray path = dir + "/.quorvane-" +
                                    QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
            const int f = ::open(path.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
            if (f >= 0) {
                temp = path;
                leftover = std::make_unique<Leftover>(QFile::decodeName(path), Leftover::Kind::File);
                return f;
            }
            // Another name helps only against a clash; an error such as a missing permission would
            // come back for every name.
            if (errno != EEXIST)
                return -1;
        }
        errno = EEXIST;
        return -1;
    }

    // A hidden name for the unnamed file, so that it can be renamed.
    bool link_unnamed_to_temp()
    {
        char proc[64];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
        const QByteArray dir = QFile::encodeName(folder);
        for (int i = 0; i < 100; ++i) {
            const QByteArray path = dir + "/.quorvane-" +
                                    QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
            // The /proc entry is a link to the open file, and AT_SYMLINK_FOLLOW makes linkat name
            // that file rather than the link itself.
            if (::linkat(AT_FDCWD, proc, AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0) {
                temp = path;
                leftover = std::make_unique<Leftover>(QFile::decodeName(path), Leftover::Kind::File);
                // From here the file has a name, so it must be moved by renaming `temp`, no longer
                // by linking the descriptor.
                placement = Placement::RenameNoReplace;
                return true;
            }
            // ENOENT can also mean that the target folder is gone. The check on /proc/self/fd
            // tells the two apart, and the bytes are copied only when /proc is what is absent.
            if (errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
                return unnamed_to_temp();
            if (errno != EEXIST)
                return false;
        }
        errno = EEXIST;
        return false;
    }

    // Without /proc an unnamed file cannot be linked: its bytes move to a
    // named temporary file.
    bool unnamed_to_temp()
    {
        const int named = open_temp();
        if (named < 0)
            return false;
        char buffer[1 << 16];
        // Writing left the offset at the end of the file; without the seek the first read would
        // return 0 and the copy would be empty.
        bool ok = ::lseek(fd, 0, SEEK_SET) == 0;
        for (ssize_t n; ok && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            // A write may take part of the buffer: if 40000 of 65536 bytes go out, the next round
            // writes the remaining 25536. An interrupted write leaves `done` as it is and is tried
            // again.
            for (ssize_t done = 0; ok && done < n;) {
                const ssize_t w = ::write(named, buffer + done, size_t(n - done));
                if (w < 0 && errno != EINTR)
                    ok = false;
                else if (w > 0)
                    done += w;
            }
        }
        // The caller's fsync was on the unnamed file; the copy is a different file and needs its
        // own before it gets its final name.
        ok = ok && ::fsync(named) == 0;
        // Kept across close(), which may overwrite errno; callers read errno to report the
        // failure.
        const int err = errno;
        ::close(fd);
        // The named file takes over even when the copy failed, so that the destructor closes it
        // and unlinks `temp`.
        fd = named;
        placement = Placement::RenameNoReplace;
        errno = err;
        return ok;
    }

    // Gives the file the name `target`: 0, EEXIST when the name is taken, or
    // the error.
    int place(const QByteArray& target)
    {
        // Each fallback changes `placement` before calling place() again, in the order
        // RenameNoReplace, Link, Placeholder, so the recursion ends. The change lasts: after
        // EEXIST, the next name starts with the method reached here instead of repeating the
        // unsupported ones.
        switch (placement) {
        case Placement::Automatic:
        case Placement::Unnamed: {
            char proc[64];
            std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
            if (::linkat(AT_FDCWD, proc, AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0)
                return 0;
            // Saved before access(), which sets errno itself when it fails.
            const int err = errno;
            if (err == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
                if (!unnamed_to_temp())
                    return errno;
                return place(target);
            }
            return err;
        }
        case Placement::RenameNoReplace:
            if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
                // An empty `temp` tells the destructor that no hidden name is left to unlink.
                temp.clear();
                return 0;
            }
            // These errors mean that the kernel or the file system does not support the flag.
            // EEXIST is not among them: it goes back to commit(), which tries the next name.
            if (automatic && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                placement = Placement::Link;
                return place(target);
            }
            return errno;
        case Placement::Link:
            // link() refuses an existing target just as RENAME_NOREPLACE does, but the file has
            // two names until the hidden one is unlinked.
            if (::link(temp.constData(), target.constData()) == 0) {
                ::unlink(temp.constData());
                temp.clear();
                return 0;
            }
            // Linux reports EPERM for a file system without hard links, such as FAT.
            if (automatic && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)) {
                placement = Placement::Placeholder;
                return place(target);
            }
            return errno;
        case Placement::Placeholder: {
            // The empty file holds the name until the full one replaces it.
            const int holder = ::open(target.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            // O_EXCL makes the open fail with EEXIST when the name is taken, so the rename below
            // replaces the empty file made here.
            if (holder < 0)
                return errno;
            ::close(holder);
            if (::rename(temp.constData(), target.constData()) == 0) {
                temp.clear();
                return 0;
            }
            // Saved before the unlink that takes the empty file away again, so that a failed save
            // does not leave it under the result's name.
            const int err = errno;
            ::unlink(target.constData());
            return err;
        }
        }
        return EINVAL;
    }
};

NewFile::NewFile(const QString& folder) : d(std::make_unique<Impl>())
{
    // With an empty folder the temporary path would begin with "/" and land in the root directory.
    d->folder = folder.isEmpty() ? QStringLiteral(".") : folder;
    const Placement wanted = Placement(forced_placement.load());
    d->automatic = wanted == Placement::Automatic;
    if (wanted == Placement::Automatic || wanted == Placement::Unnamed) {
        // O_TMPFILE is given the folder, not a file name. The file vanishes when its descriptor is
        // closed, so an interrupted run needs no Leftover for it.
        d->fd = ::open(QFile::encodeName(d->folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (d->fd >= 0) {
            d->placement = Placement::Unnamed;
            return;
        }
        // File systems without unnamed files refuse them with one of these.
        const int err = errno;
        // Other errors, such as a missing folder or a denied permission, are reported at once,
        // since a named temporary file would meet them too.
        if (!d->automatic || !(err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS))
            throw SaveError(QStringLiteral("无法在“%1”中写入文件：%2").arg(d->folder, error_text(err)));
    }
    d->fd = d->open_temp();
    if (d->fd < 0)
        throw SaveError(QStringLiteral("无法在“%1”中写入文件：%2").arg(d->folder, error_text(errno)));
    d->placement = d->automatic ? Placement::RenameNoReplace : wanted;
}

NewFile::~NewFile()
{
    if (d->fd >= 0)
        ::close(d->fd);
    // A failed commit ends here as well: unless the file was committed, its hidden name is
    // removed. An unnamed file has an empty `temp` and goes with the close above.
    if (!d->committed && !d->temp.isEmpty())
        ::unlink(d->temp.constData());
}

void NewFile::write(const char* data, qint64 size)
{
    // write() may accept fewer bytes than asked for, so the loop resumes at `done`; a call
    // interrupted by a signal is repeated with the same range.
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::write(d->fd, data + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw SaveError(QStringLiteral("无法在“%1”中写入文件：%2").arg(d->folder, error_text(errno)));
        }
        done += n;
    }
}

QString NewFile::commit(const NameSequence& names)
{
    if (d->committed)
        throw SaveError(QStringLiteral("文件已保存"));
    // The bytes reach the disk before the name exists, so a crash after the naming does not leave
    // a result with missing content.
    if (::fsync(d->fd) != 0)
        throw SaveError(QStringLiteral("无法在“%1”中写入文件：%2").arg(d->folder, error_text(errno)));
    // Kept for the final message, which names the first choice however many names were tried.
    const QString first = names ? names(0) : QString();
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        const QString name = attempt == 0 ? first : names(attempt);
        if (name.isEmpty())
            break;
        // No check beforehand whether the name is free: place() tests and takes it in one step, so
        // another writer cannot slip in between. If names(0) is taken it returns EEXIST and the
        // loop goes on to names(1).
        const int result = d->place(QFile::encodeName(QDir::toNativeSeparators(name)));
        if (result == 0) {
            d->committed = true;
            d->leftover.reset();
            ::close(d->fd);
            d->fd = -1;
            return name;
        }
        if (result != EEXIST)
            throw SaveError(QStringLiteral("无法保存 %1：%2").arg(name, error_text(result)));
    }
    throw FileExistsError(QStringLiteral("文件已存在：%1").arg(first));
}

void NewFile::commit_replacing(const QString& path)
{
    if (d->committed)
        throw SaveError(QStringLiteral("文件已保存"));
    const QByteArray target = QFile::encodeName(QDir::toNativeSeparators(path));
    // The file replaced keeps its permission bits.
    struct stat existing {};
    // The mask drops the file type and keeps the permission bits: a mode of 0100644 becomes 0644.
    // This is done before the rename, so readers do not meet the new file with other permissions.
    if (::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(d->fd, existing.st_mode & 07777);
    // linkat cannot replace an existing file, so an unnamed file first gets a hidden name that
    // rename() can move over the target.
    if (::fsync(d->fd) != 0 || (d->temp.isEmpty() && !d->link_unnamed_to_temp()))
        throw SaveError(QStringLiteral("无法保存 %1：%2").arg(path, error_text(errno)));
    if (::rename(d->temp.constData(), target.constData()) != 0)
        throw SaveError(QStringLiteral("无法保存 %1：%2").arg(path, error_text(errno)));
    d->temp.clear();
    d->committed = true;
    d->leftover.reset();
    ::close(d->fd);
    d->fd = -1;
}

#else  // Q_OS_WIN: a hidden temporary file moved without replacing.

struct NewFile::Impl {
    QString folder;
    QFile file;
    std::unique_ptr<Leftover> leftover;
    bool committed = false;
};

NewFile::NewFile(const QString& folder) : d(std::make_unique<Impl>())
{
    d->folder = folder.isEmpty() ? QStringLiteral(".") : folder;
    for (int i = 0; i < 100 && !d->file.isOpen(); ++i) {
        d->file.setFileName(QDir(d->folder).filePath(
            QStringLiteral(".quorvane-%1.tmp").arg(QRandomGenerator::global()->generate64(), 0, 36)));
        // NewOnly makes the open fail if the name exists; the loop then draws another random name,
        // up to 100 times.
        if (d->file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            d->leftover = std::make_unique<Leftover>(d->file.fileName(), Leftover::Kind::File);
    }
    if (!d->file.isOpen())
        throw SaveError(QStringLiteral("无法在“%1”中写入文件：%2").arg(d->folder, d->file.errorString()));
}

NewFile::~NewFile()
{
    if (!d->committed) {
        d->file.close();
        d->file.remove();
    }
}

void NewFile::write(const char* data, qint64 size)
{
    if (d->file.write(data, size) != size)
        throw SaveError(QStringLiteral("无法在“%1”中写入文件：%2").arg(d->folder, d->file.errorString()));
}

QString NewFile::commit(const NameSequence& names)
{
    // QFile buffers writes, so an error such as a full disk may show up only here.
    if (!d->file.flush())
        throw SaveError(QStringLiteral("无法在“%1”中写入文件：%2").arg(d->folder, d->file.errorString()));
    // Closed before the move, because Windows refuses to rename a file that is open without delete
    // sharing.
    d->file.close();
    const std::wstring temp = QDir::toNativeSeparators(d->file.fileName()).toStdWString();
    const QString first = names ? names(0) : QString();
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        const QString name = attempt == 0 ? first : names(attempt);
        if (name.isEmpty())
            break;
        const std::wstring target = QDir::toNativeSeparators(name).toStdWString();
        // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists, which makes
        // taking the name a single step here too.
        if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            d->committed = true;
            d->leftover.reset();
            return name;
        }
        const DWORD err = GetLastError();
        if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS)
            throw SaveError(QStringLiteral("无法保存 %1").arg(name));
    }
    throw FileExistsError(QStringLiteral("文件已存在：%1").arg(first));
}

void NewFile::commit_replacing(const QString& path)
{
    if (!d->file.flush())
        throw SaveError(QStringLiteral("无法保存 %1：%2").arg(path, d->file.errorString()));
    d->file.close();
    const std::wstring temp = QDir::toNativeSeparators(d->file.fileName()).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(path).toStdWString();
    // The replacing flag is the difference from commit(): a file already at `path` is overwritten
    // by the move.
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw SaveError(QStringLiteral("无法保存 %1").arg(path));
    d->committed = true;
    d->leftover.reset();
}

#endif

QString write_new_file(const NameSequence& names, const QByteArray& bytes)
{
    // names(0) is asked for here to find the folder and again inside commit(), so a sequence must
    // give the same name for the same attempt.
    const QString first = names ? names(0) : QString();
    if (first.isEmpty())
        throw SaveError(QStringLiteral("缺少输出文件名"));
    NewFile file(QFileInfo(first).path());
    file.write(bytes);
    // If this or the write throws, `file` is destroyed on the way out and its destructor discards
    // the partial file.
    return file.commit(names);
}

}  // namespace docx
