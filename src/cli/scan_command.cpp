// quorvane-cli scan: which of the given paths a batch would take in.
#include "cli/cli.h"

#include "core/intake/file_handler.h"

namespace quorvane::cli {

QString general_help()
{
    return QStringLiteral(
        "用法：quorvane-cli <命令> [选项] 路径…\n"
        "\n"
        "命令：\n"
        "  scan     检查文件和文件夹，列出可以处理的 Word 文档（.docx）\n"
        "  format   批量排版 Word 文档（与“文件处理”页的“开始处理”相同）\n"
        "  merge    把多个 Word 文档合并为一个（与“文档合并”页相同）\n"
        "  template 读取模板的格式要求，并按模板排版文档（与“模板设置”页相同）\n"
        "\n"
        "“quorvane-cli <命令> --help”显示该命令的说明。\n"
        "\n"
        "退出状态：0 全部成功；1 有文件失败或被跳过；2 用法错误。\n");
}

QString scan_help()
{
    return QStringLiteral(
        "用法：quorvane-cli scan 路径…\n"
        "\n"
        "检查给出的 .docx 文件和文件夹（递归查找，包括隐藏文件夹），\n"
        "在标准输出中逐行列出可以处理的文档，在标准错误中列出被跳过的路径及原因。\n"
        "\n"
        "选项：\n"
        "  -h, --help   显示本说明\n"
        "\n"
        "退出状态：0 没有跳过任何路径；1 有路径被跳过；2 用法错误。\n");
}

// Sorts the arguments first, hands the collected paths to one scan_files call, then prints
// accepted paths to stdout and skip reasons to stderr, so that a script can pipe the list by
// itself. A usage error returns before anything is scanned.
int run_scan(const QStringList& args, Io io)
{
    QStringList paths;
    bool options_done = false;
    for (const QString& arg : args) {
        // After a bare -- later arguments are paths, whatever they start with: "-- -h" names a
        // file called -h.
        if (!options_done && arg == QStringLiteral("--")) {
            options_done = true;
        } else if (!options_done && (arg == QStringLiteral("--help") || arg == QStringLiteral("-h"))) {
            io.out << scan_help();
            io.out.flush();
            return EXIT_OK;
        } else if (!options_done && arg.startsWith(u'-') && arg.size() > 1) {
            io.err << QStringLiteral("错误：未知选项“%1”\n\n").arg(arg) << scan_help();
            io.err.flush();
            return EXIT_USAGE;
        } else {
            // A lone - also lands here, because the option test asks for more than one character.
            paths << arg;
        }
    }
    if (paths.isEmpty()) {
        io.err << QStringLiteral("错误：缺少要检查的文件或文件夹\n\n") << scan_help();
        io.err.flush();
        return EXIT_USAGE;
    }

    const ScanResult result = FileHandler::scan_files(paths);
    for (const QString& path : result.valid)
        io.out << path << '\n';
    io.out.flush();
    for (const QString& entry : result.skipped)
        io.err << entry << '\n';
    io.err.flush();
    // One skipped path decides the status: nine accepted and one skipped gives EXIT_FAILED, though
    // the nine were still listed.
    return result.skipped.isEmpty() ? EXIT_OK : EXIT_FAILED;
}

}  // namespace quorvane::cli
