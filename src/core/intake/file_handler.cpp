// File intake: turning dropped files and folders into the list of documents
// a batch can process, and naming the file a processed document is saved as.
#include "core/intake/file_handler.h"

#include "docx/document.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace quorvane {

const QSet<QString> FileHandler::SUPPORTED_EXTENSIONS = {QStringLiteral(".docx")};

namespace {

const QString ARROW = QStringLiteral(" → ");

bool is_separator(QChar c)
{
#ifdef Q_OS_WIN
    return c == u'/' || c == u'\\';
#else
    return c == u'/';
#endif
}

// The last component of a path, trailing separators ignored.
QString final_component(const QString& path)
{
    qsizetype end = path.size();
    while (end > 0 && is_separator(path[end - 1]))
        --end;
    qsizetype start = end;
    while (start > 0 && !is_separator(path[start - 1]))
        --start;
    return path.mid(start, end - start);
}

// Position of the suffix's dot in a file name, or -1: the last dot, unless it
// is the first character (".docx" has no suffix) or the last one ("a.").
qsizetype suffix_dot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot > 0 && dot < name.size() - 1) ? dot : -1;
}

QString suffix_of(const QString& name)
{
    const qsizetype dot = suffix_dot(name);
    return dot < 0 ? QString() : name.mid(dot);
}

// The platform's separators, no doubled separators, no "." components.
// ".." stays: resolving it by text could name another file behind a link.
QString normalise_path(const QString& path)
{
    if (path.isEmpty())
        return path;
    const QString generic = QDir::fromNativeSeparators(path);
    const bool absolute = generic.startsWith(u'/');
    QStringList parts;
    for (const QString& part : generic.split(u'/', Qt::SkipEmptyParts)) {
        if (part != u".")
            parts << part;
    }
    QString joined = parts.join(u'/');
    if (absolute)
        joined.prepend(u'/');
#ifdef Q_OS_WIN
    // Keep the two leading separators of a UNC name.
    if (generic.startsWith(QStringLiteral("//")))
        joined.prepend(u'/');
#endif
    if (joined.isEmpty())
        joined = QStringLiteral(".");
    return QDir::toNativeSeparators(joined);
}

QString join_path(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (is_separator(folder.back()))
        return folder + name;
    return folder + QDir::separator() + name;
}

// Path order component by component, as code points (case-folded on Windows).
struct Entry {
    QString path;
    QList<QList<uint>> key;
};

QList<QList<uint>> sort_key(const QStringList& components)
{
    QList<QList<uint>> key;
    key.reserve(components.size());
    for (const QString& c : components) {
#ifdef Q_OS_WIN
        key.append(c.toCaseFolded().toUcs4());
#else
        key.append(c.toUcs4());
#endif
    }
    return key;
}

// Collects the supported files below `dir` (hidden folders included).
// Folders reached through links are walked, except one that is already being
// walked further up (a link cycle). Returns false when a folder of the tree
// cannot be read.
bool walk(const QString& dir, const QStringList& prefix, QStringList& ancestors, std::vector<Entry>& out)
{
    const QFileInfo dir_info(dir);
#ifdef Q_OS_WIN
    if (!dir_info.isReadable())
        return false;
#else
    // Listing needs read permission, entering the entries needs search (x).
    if (!dir_info.isReadable() || !dir_info.isExecutable())
        return false;
#endif
    const QString canonical = dir_info.canonicalFilePath();
    if (canonical.isEmpty() || ancestors.contains(canonical))
        return true;
    ancestors.push_back(canonical);

    bool readable = true;
    const QFileInfoList entries = QDir(dir).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        QStringList components = prefix;
        components << name;
        const QString path = join_path(dir, name);
        if (info.isDir()) {
            if (!walk(path, components, ancestors, out)) {
                readable = false;
                break;
            }
        } else if (info.isFile() && FileHandler::is_supported(name)) {
            out.push_back({path, sort_key(components)});
        }
    }
    ancestors.pop_back();
    return readable;
}

// A path met by the scan, in the order met: either already decided (a skip
// reason) or a document whose validity is still to be checked.
struct Found {
    QString path;
    QString skip_reason;  // "" : to be checked
    bool valid = false;
    bool keep = false;  // open in full and keep the document
    std::unique_ptr<docx::Document> document{};
};

void check_file(const QString& path, std::vector<Found>& found)
{
    if (!FileHandler::is_supported(path))
        found.push_back({path, QStringLiteral("不支持的文件格式")});
    else
        found.push_back({path, QString()});
}

}  // namespace

bool FileHandler::is_supported(const QString& path)
{
    return SUPPORTED_EXTENSIONS.contains(suffix_of(final_component(path)).toLower());
}

bool FileHandler::is_valid_docx(const QString& path)
{
    try {
        if (!QFileInfo(path).isFile())
            return false;
        // Everything opening tests, without building the document's tree.
        docx::Document::check(path);
        return true;
    } catch (...) {
        return false;
    }
}

ScanResult FileHandler::scan_files(const QStringList& paths, int jobs)
{
    std::vector<std::unique_ptr<docx::Document>> opened;
    return scan_files(paths, jobs, 0, opened);
}

ScanResult FileHandler::scan_files(const QStringList& paths, int jobs, int keep,
                                   std::vector<std::unique_ptr<docx::Document>>& opened)
{
    std::vector<Found> found;
    for (const QString& given : paths) {
        const QFileInfo info(given);
        if (given.isEmpty() || !info.exists()) {
            found.push_back({given, QStringLiteral("路径不存在")});
            continue;
        }
        const QString path = normalise_path(given);
        if (info.isFile()) {
            check_file(path, found);
        } else if (info.isDir()) {
            std::vector<Entry> entries;
            QStringList ancestors;
            if (!walk(path, {}, ancestors, entries)) {
                found.push_back({path, QStringLiteral("无权限访问")});
                continue;
            }
            std::sort(entries.begin(), entries.end(),
                      [](const Entry& a, const Entry& b) { return a.key < b.key; });
            for (const Entry& entry : entries)
                check_file(entry.path, found);
        }
        // Anything else (a device, a socket, a pipe) is passed over.
    }

    int to_keep = keep;
    for (Found& f : found)
        if (f.skip_reason.isEmpty() && to_keep > 0) {
            f.keep = true;
            --to_keep;
        }

    // Opening each document is the slow part: several at once where allowed;
    // the lists keep the order the paths were met in.
    std::atomic<std::size_t> next{0};
    auto check = [&found, &next] {
        for (std::size_t i; (i = next++) < found.size();) {
            Found& f = found[i];
            if (!f.skip_reason.isEmpty())
                continue;
            if (f.keep) {
                // Opening tests everything the check tests. Should it fail
                // where the check passes, the check has the last word.
                try {
                    if (QFileInfo(f.path).isFile())
                        f.document = docx::Document::open(f.path);
                } catch (...) {
                    f.document.reset();
                }
                f.valid = f.document || is_valid_docx(f.path);
            } else {
                f.valid = is_valid_docx(f.path);
            }
        }
    };
    std::vector<std::thread> workers;
    // The calling thread is one of them (a single document is checked on it).
    const std::size_t extra = std::min<std::size_t>(std::size_t(std::max(jobs, 1)), found.size()) - (found.empty() ? 0 : 1);
    for (std::size_t w = 0; w < extra; ++w)
        workers.emplace_back(check);
    check();
    for (std::thread& t : workers)
        t.join();

    ScanResult result;
    opened.clear();
    for (Found& f : found) {
        if (!f.skip_reason.isEmpty()) {
            result.skipped << f.path + ARROW + f.skip_reason;
        } else if (!f.valid) {
            result.skipped << f.path + ARROW + QStringLiteral("加密/损坏/无法读取");
        } else {
            result.valid << f.path;
            opened.push_back(std::move(f.document));
        }
    }
    return result;
}

docx::NameSequence FileHandler::output_names(const QString& source_path, const std::optional<QString>& output_dir,
                                             const QString& tag, const QString& suffix)
{
    const QString name = final_component(source_path);
    const qsizetype dot = suffix_dot(name);
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString ending = !suffix.isEmpty() ? suffix : dot < 0 ? QString() : name.mid(dot);

    QString folder;
    if (output_dir && !output_dir->isEmpty()) {
        folder = *output_dir;
    } else {
        qsizetype end = source_path.size();
        while (end > 0 && is_separator(source_path[end - 1]))
            --end;
        end -= name.size();
        folder = source_path.left(end);
    }
    return [folder, stem, tag, ending](int attempt) {
        if (attempt == 0)
            return join_path(folder, stem + tag + ending);
        return join_path(folder, stem + tag + u'_' + QString::number(attempt) + ending);
    };
}

QString FileHandler::save_as_new(const QString& source_path, const std::optional<QString>& output_dir,
                                 const std::function<bool(const QString&)>& reserved)
{
    auto taken = [&reserved](const QString& path) {
        if (reserved && reserved(path))
            return true;
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();  // a dangling link counts too
    };
    const docx::NameSequence names = output_names(source_path, output_dir);
    QString candidate = names(0);
    for (int n = 1; taken(candidate); ++n)
        candidate = names(n);
    return candidate;
}

CreatedFolder::~CreatedFolder()
{
    for (auto it = created_.crbegin(); it != created_.crend(); ++it)
        if (!QDir().rmdir(*it))  // only an empty folder goes
            break;
}

bool CreatedFolder::create(const QString& path)
{
    if (path.isEmpty())
        return false;
    // The missing levels, innermost first.
    QStringList missing;
    for (QString level = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !QFileInfo::exists(level);) {
        missing.prepend(level);
        const QString parent = QFileInfo(level).path();
        if (parent == level)
            break;
        level = parent;
    }
    for (const QString& level : missing) {
        // Registered before it is made, so that an interrupt coming just
        // after mkdir still finds it.
        auto leftover = std::make_unique<docx::Leftover>(level, docx::Leftover::Kind::Folder);
        if (QDir().mkdir(level)) {
            created_ << level;
            leftovers_.push_back(std::move(leftover));
        } else if (!QFileInfo(level).isDir()) {
            return false;
        }
        // Made by someone else meanwhile: theirs, not removed here.
    }
    return QFileInfo(path).isDir();
}

}  // namespace quorvane
