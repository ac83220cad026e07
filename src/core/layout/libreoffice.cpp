#include "core/layout/libreoffice.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace quorvane::layout {

namespace {

// The largest PDF a run is expected to write (a thesis with many pictures
// comes to a few dozen megabytes).
constexpr qint64 MAX_PDF_SIZE = 1024ll << 20;

// Settings of the run's own profile: no macro of any kind runs, no link of
// the document (pictures, OLE objects, DDE) is updated or fetched, and
// references to places outside the document are blocked.
const char* const PROFILE_SETTINGS = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Field" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseOpenCL" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

QString candidate_in(const QStringList& paths)
{
    for (const QString& p : paths) {
        const QFileInfo info(p);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return {};
}

// The JSON form of the PDF export's filter options (LibreOffice 7.4 and later).
// The blank pages a section starting on an odd or even page makes are
// exported, as Word prints them: the pages of the PDF are the pages a
// reader counts.
QString pdf_filter(bool destinations)
{
    QString options = QStringLiteral(R"("ExportBookmarks":{"type":"boolean","value":"false"},)"
                                     R"("IsSkipEmptyPages":{"type":"boolean","value":"false"})");
    if (destinations)
        options += QStringLiteral(R"(,"ExportBookmarksToPDFDestination":{"type":"boolean","value":"true"})");
    return QStringLiteral("pdf:writer_pdf_Export:{%1}").arg(options);
}

// Ends the program and everything it started (soffice is a script that
// starts the office in a process of its own).
void stop_process(QProcess& process)
{
#if defined(Q_OS_UNIX)
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
#endif
    process.kill();
    process.waitForFinished(5000);
}

}  // namespace

QString find_soffice()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.contains(QStringLiteral("QUORVANE_SOFFICE"))) {
        const QString named = env.value(QStringLiteral("QUORVANE_SOFFICE"));
        return named.isEmpty() ? QString() : candidate_in({named});
    }
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    QStringList known = {QStringLiteral("/usr/lib/libreoffice/program/soffice"),
                         QStringLiteral("/opt/libreoffice/program/soffice"),
                         QStringLiteral("/Applications/LibreOffice.app/Contents/MacOS/soffice"),
                         QStringLiteral("C:/Program Files/LibreOffice/program/soffice.exe"),
                         QStringLiteral("C:/Program Files (x86)/LibreOffice/program/soffice.exe")};
    for (const QFileInfo& opt : QDir(QStringLiteral("/opt")).entryInfoList({QStringLiteral("libreoffice*")}, QDir::Dirs))
        known << opt.absoluteFilePath() + QStringLiteral("/program/soffice");
    return candidate_in(known);
}

bool libreoffice_available() { return !find_soffice().isEmpty(); }

QString install_hint()
{
    return QStringLiteral("需要安装 LibreOffice（Debian/Ubuntu：apt install libreoffice-writer-nogui；"
                          "Windows/macOS：从 LibreOffice 官网下载安装）");
}

PdfRun docx_to_pdf(const QByteArray& docx, const RunControl& control, bool destinations)
{
    PdfRun run;
    const QString soffice = find_soffice();
    if (soffice.isEmpty()) {
        run.message = QStringLiteral("未找到 LibreOffice，") + install_hint();
        return run;
    }
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/quorvane-layout-XXXXXX"));
    if (!work.isValid()) {
        run.message = QStringLiteral("无法创建临时文件夹");
        return run;
    }
    // The document always goes in under a fixed name: its own name never
    // reaches the command line.
    const QString input = work.filePath(QStringLiteral("layout.docx"));
    const QString profile = work.filePath(QStringLiteral("profile"));
    const QString out_dir = work.filePath(QStringLiteral("out"));
    {
        QFile in(input);
        if (!in.open(QIODevice::WriteOnly) || in.write(docx) != docx.size()) {
            run.message = QStringLiteral("无法写入临时文件");
            return run;
        }
    }
    QDir().mkpath(profile + QStringLiteral("/user"));
    QDir().mkpath(out_dir);
    {
        QFile settings(profile + QStringLiteral("/user/registrymodifications.xcu"));
        if (!settings.open(QIODevice::WriteOnly) || settings.write(PROFILE_SETTINGS) < 0) {
            run.message = QStringLiteral("无法写入临时文件");
            return run;
        }
    }

    QProcess process;
    process.setProgram(soffice);
    process.setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                          QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--nologo"),
                          QStringLiteral("--norestore"), QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
                          QStringLiteral("--convert-to"), pdf_filter(destinations), QStringLiteral("--outdir"), out_dir,
                          input});
    process.setWorkingDirectory(work.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The office's own files (its caches, a crash report) go to the run's folder.
    env.insert(QStringLiteral("HOME"), work.path());
    env.remove(QStringLiteral("QUORVANE_SOFFICE"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
#if defined(Q_OS_UNIX)
    // A process group of its own, so that a stop ends the office as well.
    process.setChildProcessModifier([] { ::setsid(); });
#endif
    process.start();
    if (!process.waitForStarted(30000)) {
        run.message = QStringLiteral("无法启动 LibreOffice：") + process.errorString();
        return run;
    }
    QDeadlineTimer deadline(control.timeout_ms);
    QByteArray output;
    while (!process.waitForFinished(100)) {
        output += process.readAll();
        if (output.size() > (1 << 20))
            output = output.right(1 << 16);
        if (process.state() == QProcess::NotRunning)
            break;
        if (control.keep_going && !control.keep_going()) {
            stop_process(process);
            run.cancelled = true;
            run.message = QStringLiteral("已取消");
            return run;
        }
        if (deadline.hasExpired()) {
            stop_process(process);
            run.message = QStringLiteral("LibreOffice 排版超时（%1 秒）").arg(control.timeout_ms / 1000);
            return run;
        }
    }
    output += process.readAll();
    const QString pdf_path = out_dir + QStringLiteral("/layout.pdf");
    QFile pdf(pdf_path);
    if (process.exitStatus() != QProcess::NormalExit || !pdf.exists() || !pdf.open(QIODevice::ReadOnly)) {
        run.message = QStringLiteral("LibreOffice 未能排版该文档");
        return run;
    }
    if (pdf.size() > MAX_PDF_SIZE) {
        run.message = QStringLiteral("LibreOffice 输出的 PDF 过大");
        return run;
    }
    run.pdf = pdf.readAll();
    run.ok = !run.pdf.isEmpty();
    if (!run.ok)
        run.message = QStringLiteral("LibreOffice 未能排版该文档");
    return run;
}

}  // namespace quorvane::layout
