#pragma once
// What the libFuzzer targets share: a scratch folder that lives as long as
// the process, writing the input into it, the shared corpus folder, and a
// cheap choice derived from the input (so that one input always takes the
// same path through a target and a crash reproduces).

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace quorvane::fuzz {

inline const QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    return dir;
}

// `name` in the scratch folder.
inline QString scratch_path(const QString& name)
{
    return scratch().filePath(name);
}

// Writes the input to `name` in the scratch folder and returns its path.
inline QString write_input(const uint8_t* data, size_t size, const QString& name)
{
    const QString path = scratch_path(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    if (size > 0 && f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    return path;
}

// A file of the shared corpus ("zh/dlnu-thesis-9.docx"), or "" when the
// corpus is not there. QUORVANE_FUZZ_SHARED overrides the folder.
inline QString shared_file(const QString& relative)
{
    QString root = qEnvironmentVariable("QUORVANE_FUZZ_SHARED");
    if (root.isEmpty())
        root = QStringLiteral(QUORVANE_SHARED_DIR);
    const QString path = QDir(root).filePath(QStringLiteral("corpus/") + relative);
    return QFile::exists(path) ? path : QString();
}

// A number in [0, n) that depends on the input's length and a few of its bytes.
inline unsigned pick(const uint8_t* data, size_t size, unsigned n)
{
    uint32_t h = 2166136261u ^ uint32_t(size);
    for (size_t i = 0; i < size && i < 64; ++i)
        h = (h ^ data[size - 1 - i]) * 16777619u;
    return n ? h % n : 0;
}

// Removes everything in the scratch folder but the files named.
inline void clear_scratch(const QStringList& keep = {})
{
    QDir dir(scratch().path());
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (keep.contains(info.fileName()))
            continue;
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
}

}  // namespace quorvane::fuzz
