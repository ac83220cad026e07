// quorvane-cli: scanning and batch formatting of Word documents from a shell.
#include "cli/cli.h"
#include "cli/template_command.h"
#include "docx/output_file.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

// Under a leak checker the process frees everything before it ends, so
// that what the exit would reclaim is not reported as lost.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool LEAK_CHECKED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
constexpr bool LEAK_CHECKED = true;
#else
constexpr bool LEAK_CHECKED = false;
#endif
#else
constexpr bool LEAK_CHECKED = false;
#endif

std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Ends the process as the signal would, after removing what the run in
// progress has not finished: its temporary files and the output folders it
// made that are still empty. What is left is what a failed run leaves.
[[noreturn]] void end_by_signal(int sig)
{
    docx::remove_leftovers();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(128 + sig);
}

// The first Ctrl-C lets the file in progress finish (a merge stops before
// it writes anything); a second one, or SIGTERM, ends the program at once.
// Saves are atomic, so no document is left half written either way.
extern "C" void on_interrupt(int sig)
{
    if (sig == SIGINT && !stop_requested.exchange(true))
        return;
    end_by_signal(sig);
}

// Reading, applying and checking templates has no point to stop at: an
// interrupt ends the program at once, leaving what a failure leaves.
extern "C" void on_template_interrupt(int sig)
{
    end_by_signal(sig);
}

void catch_interrupts(void (*handler)(int))
{
#ifdef Q_OS_WIN
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
#else
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
#endif
}

}  // namespace

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // A large document is parsed and written on several threads at once,
    // each growing its own heap; growing in large steps spares the threads
    // the address-space lock they would otherwise take by turns. Pages not
    // touched cost no memory; the freed ones kept at the top of each heap
    // cost a little at the peak, so the step stays moderate.
    mallopt(M_TOP_PAD, 8 << 20);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-cli"));
#ifdef Q_OS_WIN
    SetConsoleOutputCP(CP_UTF8);
#endif
    QTextStream out(stdout);
    QTextStream err(stderr);
    using namespace quorvane::cli;
    Io io{out, err, isatty(fileno(stderr)) != 0, !LEAK_CHECKED};

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        err << QStringLiteral("错误：缺少命令\n\n") << general_help();
        return EXIT_USAGE;
    }
    const QString command = args.takeFirst();
    if (command == QStringLiteral("--help") || command == QStringLiteral("-h") || command == QStringLiteral("help")) {
        out << general_help();
        return EXIT_OK;
    }
    if (command == QStringLiteral("scan"))
        return run_scan(args, io);
    if (command == QStringLiteral("template")) {
        catch_interrupts(on_template_interrupt);
        return run_template(args, io);
    }
    if (command == QStringLiteral("format")) {
        catch_interrupts(on_interrupt);
        return run_format(args, io, stop_requested);
    }
    if (command == QStringLiteral("merge")) {
        catch_interrupts(on_interrupt);
        return run_merge(args, io, stop_requested);
    }
    err << QStringLiteral("错误：未知命令“%1”\n\n").arg(command) << general_help();
    return EXIT_USAGE;
}
