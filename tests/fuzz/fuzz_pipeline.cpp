// libFuzzer target: the bytes are taken as a .docx and sent through the
// whole batch pipeline with every module on. Any crash, hang or leak is a bug.

#include "core/format/pipeline.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace quorvane;

namespace {

const BatchOptions& options(const QString& out_dir)
{
    static BatchOptions o = [&] {
        BatchOptions b = all_modules_options();
        b.output_dir = out_dir;
        return b;
    }();
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const QString in_dir = [] {
        QDir(dir.path()).mkpath(QStringLiteral("in"));
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        return dir.filePath(QStringLiteral("in"));
    }();
    const QString out_dir = dir.filePath(QStringLiteral("out"));
    const QString path = in_dir + QStringLiteral("/input.docx");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const ProcessResult r = format_file(path, options(out_dir));
    if (!r.success && r.error.isEmpty())
        std::abort();  // a failure must say why
    // Keep the folders small: drop the output and the backup folders.
    QDir(out_dir).removeRecursively();
    QDir().mkpath(out_dir);
    for (const QString& sub : QDir(in_dir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        QDir(in_dir + QLatin1Char('/') + sub).removeRecursively();
    return 0;
}
