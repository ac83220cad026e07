/*
 * Hands a file or folder to the desktop's opener and reports trouble at two moments. A failed
 * start comes back at once through the return value and *error; a failing exit comes later,
 * through the callback. Only xdg-open takes the second path, because its exit code is worth
 * waiting for. Both paths tie the three standard streams to the null device.
 */
#include "ui/document_viewer.h"

#include <QFileInfo>
#include <QProcess>

namespace quorvane {

namespace {

// Falls back to a message naming the program when QProcess has nothing specific to say.
QString start_error(const QProcess& process, const QString& program)
{
    QString error = process.errorString();
    if (error.isEmpty() || error == QLatin1String("Unknown error"))
        error = QStringLiteral("无法启动 %1").arg(program);
    return error;
}

// xdg-open's exit codes, as its manual gives them.
QString opener_failure(int code)
{
    // Codes without a text of their own, 1 among them, are shown as a number.
    switch (code) {
    case 2:
        return QStringLiteral("文件不存在");
    case 3:
        return QStringLiteral("没有可以打开此类文件的程序");
    case 4:
        return QStringLiteral("打开文件的程序未能启动");
    default:
        return QStringLiteral("打开程序以代码 %1 退出").arg(code);
    }
}

}  // namespace

bool start_opener(const QString& program, const QStringList& arguments, QString* error,
                  std::function<void(const QString& reason)> failed)
{
    // Compares the file name alone, so a full path such as /usr/bin/xdg-open is watched too.
    if (QFileInfo(program).fileName() != QLatin1String("xdg-open")) {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        if (process.startDetached())
            return true;
        if (error)
            *error = start_error(process, program);
        return false;
    }
    // No parent: the window closing must not kill the opener, which may be
    // running the viewer in its place. It deletes itself when it ends.
    auto* process = new QProcess;
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Connected before start() so that a quick exit is not missed. A crash is not reported, and
    // deleteLater() is used because the process is still emitting this signal.
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed = std::move(failed)](int code, QProcess::ExitStatus status) {
                         if (status == QProcess::NormalExit && code != 0 && failed)
                             failed(opener_failure(code));
                         process->deleteLater();
                     });
    process->start(program, arguments);
    // Blocks the caller for up to five seconds.
    if (process->waitForStarted(5000))
        return true;
    if (error)
        *error = start_error(*process, program);
    // Destroying a QProcess can end a child that is still running; without its connections that
    // cannot reach the callback.
    process->disconnect();
    delete process;
    return false;
}

}  // namespace quorvane
