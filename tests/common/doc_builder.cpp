/*
 * Builds Word documents for tests and judges the results with outside programs. XML fragments from
 * p go into make_document, which swaps them into the parts of a blank package, zips it and loads
 * it like any file; reopen and damage_entry work on such bytes. The checker and LibreOffice run as
 * child processes. The batch functions keep a queue of them, start new ones while there is room,
 * wait for the oldest, and file each outcome under the index of its input.
 */
#include "common/doc_builder.h"

#include "docx/package.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <deque>
#include <memory>

namespace fixtures {

namespace {

const char* const W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

QByteArray blank_part(docx::Package& pkg, const QString& name) { return pkg.part_bytes(name); }

}  // namespace

QString esc(const QString& text) { return text.toHtmlEscaped(); }

// Only the text is escaped. style_id, ppr and rpr go in as they stand, so the caller has to pass
// well-formed XML there. With empty text no run is written and rpr has no effect.
QString p(const QString& text, const QString& style_id, const QString& ppr, const QString& rpr)
{
    QString out = QStringLiteral("<w:p>");
    if (!style_id.isEmpty() || !ppr.isEmpty()) {
        out += QStringLiteral("<w:pPr>");
        // The schema wants w:pStyle first inside w:pPr, so it goes ahead of ppr.
        if (!style_id.isEmpty())
            out += QStringLiteral("<w:pStyle w:val=\"%1\"/>").arg(style_id);
        out += ppr + QStringLiteral("</w:pPr>");
    }
    if (!text.isEmpty()) {
        out += QStringLiteral("<w:r>");
        if (!rpr.isEmpty())
            out += QStringLiteral("<w:rPr>%1</w:rPr>").arg(rpr);
        // Without xml:space, Word may drop spaces at the ends of the text.
        out += QStringLiteral("<w:t xml:space=\"preserve\">%1</w:t></w:r>").arg(esc(text));
    }
    return out + QStringLiteral("</w:p>");
}

std::unique_ptr<docx::Document> make_document(const QString& body_xml, const QString& styles_xml)
{
    auto blank = docx::Document::create_blank();
    docx::Package& pkg = blank->package();
    QList<QPair<QString, QByteArray>> entries;
    for (const QString& name : pkg.part_names()) {
        QByteArray bytes = blank_part(pkg, name);
        if (name == QLatin1String("word/document.xml")) {
            QString body = body_xml;
            // A w:sectPr inside a paragraph's w:pPr only ends a section in mid-document. Such a
            // body closes with </w:p>, so it still gets a final one; a body that closes with
            // </w:sectPr> is left alone.
            if (!body.contains(QLatin1String("<w:sectPr")) || !body.trimmed().endsWith(QLatin1String("</w:sectPr>")))
                body += QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                                       "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" "
                                       "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>");
            // Both values go in through one arg call, so a "%1" within the body text stays as it
            // is; chained calls would substitute into it. The w14 prefix has to be declared
            // because mc:Ignorable names it.
            bytes = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                   "<w:document xmlns:w=\"%1\" "
                                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                                   "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                                   "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                                   "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
                                   "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                                   "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
                                   "mc:Ignorable=\"w14\"><w:body>%2</w:body></w:document>")
                        .arg(QLatin1String(W_NS), body)
                        .toUtf8();
        } else if (name == QLatin1String("word/styles.xml") && !styles_xml.isEmpty()) {
            // Extra styles land after the blank document's own, just inside the closing tag.
            bytes.replace("</w:styles>", styles_xml.toUtf8() + "</w:styles>");
        }
        entries.append({name, bytes});
    }
    return docx::Document::from_bytes(docx::Package::write_zip(entries), QStringLiteral("fixture.docx"));
}

std::unique_ptr<docx::Document> reopen(docx::Document& doc)
{
    return docx::Document::from_bytes(doc.save_to_bytes(), QStringLiteral("reopened.docx"));
}

QByteArray damage_entry(QByteArray zip, const QString& name)
{
    // The local header: signature, …, name length at 26, extra length at
    // 28, the name at 30, then the extra field and the data.
    const QByteArray wanted = name.toUtf8();
    // ZIP numbers are little-endian: 0x13 0x01 reads as 19 + 256 = 275. The uchar casts keep bytes
    // from 0x80 up from turning negative where char is signed.
    auto u16 = [&](qsizetype at) { return int(uchar(zip[at])) | int(uchar(zip[at + 1])) << 8; };
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4)) {
        const int name_length = u16(at + 26);
        if (zip.mid(at + 30, name_length) != wanted)
            continue;
        // For word/document.xml (17 bytes) in a header at 0 with no extra field, the data starts
        // at 30 + 17 = 47.
        const qsizetype data = at + 30 + name_length + u16(at + 28);
        // XOR with a non-zero value is sure to change a byte. No length changes, so the offsets in
        // the ZIP directory still hold and other entries can be read.
        zip[data] = char(zip[data] ^ 0x5A);
        zip[data + 1] = char(zip[data + 1] ^ 0xA5);
        return zip;
    }
    // No entry of that name: the bytes come back unchanged.
    return zip;
}

QString shared_dir()
{
    const QString dir = QStringLiteral(QUORVANE_SHARED_DIR);
    // The corpus subfolder decides, so a shared folder without it counts as absent.
    return QFileInfo(dir + QStringLiteral("/corpus")).isDir() ? QDir(dir).absolutePath() : QString();
}

QStringList corpus_files(const QString& folder)
{
    const QString root = shared_dir();
    if (root.isEmpty())
        return {};
    QDir dir(root + QStringLiteral("/corpus/") + folder);
    QStringList out;
    // Sorting by name gives the tests the same order on each run; subfolders are not searched.
    for (const QString& name : dir.entryList({QStringLiteral("*.docx")}, QDir::Files, QDir::Name))
        out << dir.absoluteFilePath(name);
    return out;
}

namespace {

QString python_with_lxml()
{
    // Debian's interpreter carries python3-lxml; a python3 earlier on PATH may not.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

QStringList check_args(const QString& result, const QString& source)
{
    return {shared_dir() + QStringLiteral("/tools/docx-check"), result, QStringLiteral("--against"), source};
}

}  // namespace

namespace {

// The sanitizer build runs the same corpus tests for memory errors; the
// checker's verdict is the plain build's business there.
bool checker_skipped() { return qEnvironmentVariableIsSet("QUORVANE_SKIP_CHECKER"); }

}  // namespace

std::vector<CheckResult> docx_check_all(const QList<QPair<QString, QString>>& pairs)
{
    // Each result starts at exit code -1 and keeps it unless its run finishes, so a timeout cannot
    // pass for success.
    std::vector<CheckResult> results(size_t(pairs.size()));
    if (checker_skipped()) {
        for (CheckResult& r : results)
            r.exit_code = 0;
        return results;
    }
    const int width = std::max(2, QThread::idealThreadCount());
    std::vector<std::pair<int, std::unique_ptr<QProcess>>> running;
    int next = 0;
    // Only the oldest process is waited for. The others run on meanwhile, but a slow one at the
    // front delays new starts: with a width of 4, pair 4 starts once pair 0 is done.
    while (next < pairs.size() || !running.empty()) {
        while (next < pairs.size() && int(running.size()) < width) {
            auto proc = std::make_unique<QProcess>();
            proc->setProcessChannelMode(QProcess::MergedChannels);
            proc->start(python_with_lxml(), check_args(pairs[next].first, pairs[next].second));
            running.emplace_back(next++, std::move(proc));
        }
        auto& [index, proc] = running.front();
        // The two minutes count from when this process reaches the front, not from its start. A
        // process that could not be started ends up here too.
        if (!proc->waitForFinished(120000)) {
            proc->kill();
            proc->waitForFinished();
            results[size_t(index)].output = QStringLiteral("docx-check did not finish");
        } else {
            results[size_t(index)].exit_code = proc->exitCode();
            results[size_t(index)].output = QString::fromUtf8(proc->readAll());
        }
        // Destroys the process that index and proc refer to, so neither may be used after this.
        running.erase(running.begin());
    }
    return results;
}

QString soffice_path()
{
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QStringList libreoffice_failures(const QStringList& documents, const QString& out_dir)
{
    // One conversion per process (a document LibreOffice cannot load ends a
    // batch conversion), several processes at a time, each with a profile of
    // its own so they do not interfere with each other or a running office.
    const int width = std::max(2, QThread::idealThreadCount() / 2);
    std::vector<std::pair<int, std::unique_ptr<QProcess>>> running;
    std::vector<int> free_slots;
    // Filled from the top down so that pop_back hands out slot 0 first. A slot names a profile
    // folder and is taken by one process at a time.
    for (int i = width - 1; i >= 0; --i)
        free_slots.push_back(i);
    std::vector<int> slot_of(size_t(documents.size()), -1);
    int next = 0;
    while (next < documents.size() || !running.empty()) {
        while (next < documents.size() && !free_slots.empty()) {
            const int slot = free_slots.back();
            free_slots.pop_back();
            slot_of[size_t(next)] = slot;
            auto proc = std::make_unique<QProcess>();
            proc->setProcessChannelMode(QProcess::MergedChannels);
            proc->start(soffice_path(),
                        {QStringLiteral("-env:UserInstallation=file://%1/profile-%2").arg(out_dir).arg(slot),
                         QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                         QStringLiteral("pdf"), QStringLiteral("--outdir"), out_dir, documents[next]});
            running.emplace_back(next++, std::move(proc));
        }
        auto& [index, proc] = running.front();
        if (!proc->waitForFinished(180000))
            proc->kill();
        // Also waits for a killed process to be gone before its profile slot is handed out again.
        proc->waitForFinished();
        free_slots.push_back(slot_of[size_t(index)]);
        running.erase(running.begin());
    }
    QStringList failed;
    for (const QString& doc : documents) {
        // The PDF is the verdict, not the exit code: a.b.docx has to give a non-empty a.b.pdf.
        // Base names must therefore differ among the documents, and out_dir must hold no PDFs from
        // an earlier run.
        const QFileInfo pdf(out_dir + QLatin1Char('/') + QFileInfo(doc).completeBaseName() + QStringLiteral(".pdf"));
        if (!pdf.exists() || pdf.size() == 0)
            failed << doc;
    }
    return failed;
}

CheckResult docx_check(const QString& result, const QString& source)
{
    CheckResult r;
    if (checker_skipped()) {
        r.exit_code = 0;
        return r;
    }
    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    // Debian's interpreter carries python3-lxml; a python3 earlier on PATH may not.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStringLiteral("python3");
    proc.start(python,
               {shared_dir() + QStringLiteral("/tools/docx-check"), result, QStringLiteral("--against"), source});
    // On a timeout exit_code stays at -1, as in docx_check_all.
    if (!proc.waitForFinished(120000)) {
        proc.kill();
        r.output = QStringLiteral("docx-check did not finish");
        return r;
    }
    r.exit_code = proc.exitCode();
    r.output = QString::fromUtf8(proc.readAll());
    return r;
}

}  // namespace fixtures
