#pragma once
// Files a run creates: results saved under a name no other writer can take
// at the same time, and what an interrupted run must not leave behind.
//
// A result of the batch, of a template or of a check is never written over
// a file that is there: it is written in full first (into a file without a
// name in the target folder where the system allows it, else into a hidden
// temporary one) and then given the first free name of its sequence by an
// operation that refuses a name already taken (linkat of the unnamed file,
// renameat2 with RENAME_NOREPLACE, or link + unlink). Two threads or two
// processes, or the window and the command line, saving at once therefore
// take different names, and a failed or interrupted save leaves nothing.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace docx {

// The names a new file may take, in the order they are tried: names(0),
// names(1), …; an empty name ends the sequence. All lie in one folder.
using NameSequence = std::function<QString(int attempt)>;

// A sequence of the single name `path`.
NameSequence only_name(const QString& path);

// A new file being written; it has no name (none a reader would take for a
// result) until commit().
class NewFile {
public:
    // Starts the file in `folder` ("" for the current one). Throws SaveError.
    explicit NewFile(const QString& folder);
    // Discards the file unless it was committed.
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Throws SaveError.
    void write(const char* data, qint64 size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }

    // Flushes the file to disk and gives it the first name of `names` that is
    // free at that moment; returns it. Throws FileExistsError when every name
    // of the sequence is taken, SaveError on any other failure (the file is
    // then discarded).
    QString commit(const NameSequence& names);
    // Gives the file the name `path`, replacing a file there by a rename (a
    // reader sees the old file or the new one, whole). Throws SaveError.
    void commit_replacing(const QString& path);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// `bytes` as a new file under the first free name of `names` (see NewFile);
// returns the name taken.
QString write_new_file(const NameSequence& names, const QByteArray& bytes);

// A path to remove should the process be ended by a signal: a temporary
// file, or a folder made for results (removed only when it is empty). The
// registration lasts as long as the object.
class Leftover {
public:
    enum class Kind { File, Folder };
    Leftover(const QString& path, Kind kind);
    ~Leftover();
    Leftover(const Leftover&) = delete;
    Leftover& operator=(const Leftover&) = delete;
    // The path is no longer a leftover (the file was given its name).
    void release();

private:
    int slot_ = -1;
};

// Removes every file registered as a leftover, then every registered folder
// that is empty. Async-signal-safe: a handler of SIGINT or SIGTERM calls it
// just before the process ends.
void remove_leftovers() noexcept;

namespace detail {
// How commit() gives a file its name. Automatic takes the first the system
// and the file system allow; tests force each of the others.
enum class Placement {
    Automatic,
    Unnamed,          // O_TMPFILE, then linkat (fails when the name exists)
    RenameNoReplace,  // a hidden temporary file, renameat2(RENAME_NOREPLACE)
    Link,             // a hidden temporary file, link() then unlink()
    Placeholder,      // a hidden temporary file renamed over an empty file made with O_EXCL
};
void force_placement(Placement placement);
}  // namespace detail

}  // namespace docx
