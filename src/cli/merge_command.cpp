// quorvane-cli merge: the "文档合并" page from a shell, on the same merge engine.
#include "cli/cli.h"

#include "core/format/contents_pages.h"
#include "core/intake/file_handler.h"
#include "core/merge/merge_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

namespace quorvane::cli {

namespace {

// Merges several Word documents into one and reports the outcome as text or JSON. run_merge fills
// a MergeSettings from its defaults, then the config file, then the command line, and expands the
// inputs into an ordered list of paths. After the checks on inputs and output, merge_documents
// writes the file, calling back for progress and for the stop request. Only a saved file goes on
// to update_saved_file for page numbers and PDF. The pairs here link the words of --mode to the
// mode names kept in the settings.
const QList<QPair<QString, QString>>& MODE_WORDS()
{
    static const QList<QPair<QString, QString>> list = {
        {"direct", "直接合并"}, {"page", "分页分隔合并"}, {"unified", "统一格式合并"}, {"revision", "修订对比合并"}};
    return list;
}

// The index is itself the value stored in the settings, so the order of the words in each caller's
// list matters. Returns -1 for an unknown word; case counts.
int word_index(const QString& value, const QStringList& words)
{
    return int(words.indexOf(value));
}

// Brace tokens other than the two variables go, as on the page.
QString clean_variables(QString text)
{
    // Matches an innermost pair of braces: in "{a{b}c}" only "{b}" is a token, and a single "{"
    // without its partner stays in the text.
    static const QRegularExpression token(QStringLiteral("\\{[^{}]*\\}"));
    QString out;
    int last = 0;
    auto it = token.globalMatch(text);
    // Copies the text between tokens and keeps a token only if it is one of the two variables:
    // "A{页码}B{x}C" becomes "A{页码}BC", with the final "C" added after the loop.
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        if (m.captured() == QStringLiteral("{页码}") || m.captured() == QStringLiteral("{总页数}"))
            out += m.captured();
        last = int(m.capturedEnd());
    }
    return out + text.mid(last);
}

// Returns "" or the error. The file name is added only to errors about the settings, since
// read_json_object_file already gives it.
QString load_config(const QString& file, MergeSettings& settings)
{
    QJsonObject json;
    if (const QString error = read_json_object_file(file, json); !error.isEmpty())
        return error;
    const QString error = read_merge_settings(json, settings);
    return error.isEmpty() ? QString() : QStringLiteral("配置文件“%1”：%2").arg(file, error);
}

const QString CLEAR_LINE = QStringLiteral("\r\x1b[2K");

}  // namespace

// Also printed after every usage error. The defaults it names are those of a fresh MergeSettings,
// so the text must follow when they change.
QString merge_help()
{
    return QStringLiteral(
        "用法：quorvane-cli merge [选项] 文件|文件夹… [-o 输出文件]\n"
        "\n"
        "把多个 Word 文档（.docx）按给出的顺序合并为一个（与“文档合并”页的“开始合并”相同）。\n"
        "文件夹会递归查找其中的 .docx 文件，按名称排序。第一个文档是合并的基准：\n"
        "它的样式、页面设置和页眉页脚保留；其余文档的图片、表格、脚注、批注、列表和\n"
        "样式随正文一起带入。\n"
        "\n"
        "选项：\n"
        "  -o, --output 文件        输出文件，默认为第一个文档旁的“原名_合并.docx”\n"
        "  --force                  输出文件已存在时替换它\n"
        "  --mode 模式              direct（直接合并，默认）、page（分页分隔合并）、\n"
        "                           unified（统一格式合并）、revision（修订对比合并）\n"
        "  --header-footer 方式     keep（保留所有文档原有页眉页脚）、unified（统一设置）、\n"
        "                           first（仅保留第一个文档的，默认）、remove（全部移除）\n"
        "  --page-numbers 方式      keep（保留原有页码）、continuous（统一连续编号，默认）、\n"
        "                           per-document（按文档独立编号）、sections（论文模式分段页码）\n"
        "  --toc 方式               keep（保留原有目录）、generate（生成统一目录，默认）、\n"
        "                           remove（移除所有目录）、first（仅保留第一个文档的目录）\n"
        "  --toc-title 文字         目录标题，默认“目录”\n"
        "  --toc-levels 级别        1级、1-2级、1-3级（默认）、1-4级、1-5级\n"
        "  --header 文字            页眉内容（统一设置时），可用变量 {页码}、{总页数}；\n"
        "                           首页不同或奇偶页不同时可多次给出，依次为各行\n"
        "  --footer 文字            页脚内容，同上\n"
        "  --config 文件            JSON 对象，键为合并设置的字段名，覆盖默认设置；\n"
        "                           命令行选项再覆盖配置文件\n"
        "  --update-pages           保存后用 LibreOffice 排版结果：生成的目录填入各标题及其\n"
        "                           所在页的页码，原有目录与 PAGEREF 域的页码一并更新，再保存一次；\n"
        "                           未安装 LibreOffice 或排版失败时结果照常保存并给出提示\n"
        "  --pdf                    同时用 LibreOffice 导出 PDF，保存为结果旁的“结果名.pdf”\n"
        "                           （已有同名文件时另取名，--force 时替换）\n"
        "  --json                   在标准输出中以 JSON 给出结果\n"
        "  --quiet                  不显示进度和结果（错误仍显示）\n"
        "  -h, --help               显示本说明\n"
        "\n"
        "进度显示在标准错误中。按 Ctrl-C 停止合并，不写出任何文件。\n"
        "\n"
        "退出状态：0 合并成功；1 合并失败或被停止；2 用法错误。\n");
}

// Returns EXIT_USAGE for wrong arguments or a wrong config file, EXIT_FAILED when the paths do not
// fit or the merge fails or is stopped, and EXIT_OK once the merged file is saved.
int run_merge(const QStringList& args, Io io, const std::atomic<bool>& stop)
{
    MergeSettings settings;
    QStringList inputs;
    QString output, config;
    bool force = false, json = false, quiet = false, options_done = false, update_pages = false, pdf = false;
    QStringList headers, footers;
    bool header_given = false, footer_given = false;
    // These options wait here until the config file has been read, so "--toc keep --config c.json"
    // gives the same result as the reverse order. If an option is repeated, the last one wins.
    struct Override {
        QString option, value;
    };
    QList<Override> overrides;

    auto usage = [&](const QString& message) {
        io.err << QStringLiteral("错误：") << message << QStringLiteral("\n\n") << merge_help();
        io.err.flush();
        return EXIT_USAGE;
    };
    // Options are compared whole, so values come as the next argument and "--mode=page" is
    // unknown. An entry added here that the parsing loop does not handle by name lands in the
    // overrides and needs its own branch in the loop over them, or it is accepted without effect.
    static const QStringList with_value = {"-o", "--output", "--mode", "--header-footer", "--page-numbers", "--toc",
                                           "--toc-title", "--toc-levels", "--header", "--footer", "--config"};
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args[i];
        if (options_done || !arg.startsWith(u'-') || arg.size() == 1) {
            inputs << arg;
            continue;
        }
        if (arg == QStringLiteral("--")) {
            options_done = true;
        } else if (arg == QStringLiteral("-h") || arg == QStringLiteral("--help")) {
            io.out << merge_help();
            io.out.flush();
            return EXIT_OK;
        } else if (arg == QStringLiteral("--force")) {
            force = true;
        } else if (arg == QStringLiteral("--json")) {
            json = true;
        } else if (arg == QStringLiteral("--update-pages")) {
            update_pages = true;
        } else if (arg == QStringLiteral("--pdf")) {
            pdf = true;
        } else if (arg == QStringLiteral("--quiet")) {
            quiet = true;
        } else if (with_value.contains(arg)) {
            if (i + 1 >= args.size())
                return usage(QStringLiteral("选项“%1”缺少值").arg(arg));
            const QString value = args[++i];
            if (arg == QStringLiteral("-o") || arg == QStringLiteral("--output"))
                output = value;
            else if (arg == QStringLiteral("--config"))
                config = value;
            else if (arg == QStringLiteral("--header")) {
                headers << clean_variables(value);
                header_given = true;
            } else if (arg == QStringLiteral("--footer")) {
                footers << clean_variables(value);
                footer_given = true;
            } else
                overrides << Override{arg, value};
        } else {
            return usage(QStringLiteral("未知选项“%1”").arg(arg));
        }
    }
    if (!config.isEmpty()) {
        const QString error = load_config(config, settings);
        if (!error.isEmpty())
            return usage(error);
    }
    for (const Override& o : overrides) {
        const QString& v = o.value;
        if (o.option == QStringLiteral("--mode")) {
            QString mode;
            for (const auto& [word, name] : MODE_WORDS())
                if (word == v)
                    mode = name;
            if (mode.isEmpty())
                return usage(QStringLiteral("“--mode”应为 direct、page、unified 或 revision，而不是“%1”").arg(v));
            settings.merge_mode = mode;
        } else if (o.option == QStringLiteral("--header-footer")) {
            // "unified" must stay at index 1, because the later check on --header and --footer
            // compares the mode with 1.
            const int k = word_index(v, {"keep", "unified", "first", "remove"});
            if (k < 0)
                return usage(QStringLiteral("“--header-footer”应为 keep、unified、first 或 remove，而不是“%1”").arg(v));
            settings.header_footer_mode = k;
        } else if (o.option == QStringLiteral("--page-numbers")) {
            const int k = word_index(v, {"keep", "continuous", "per-document", "sections"});
            if (k < 0)
                return usage(QStringLiteral("“--page-numbers”应为 keep、continuous、per-document 或 sections，而不是“%1”").arg(v));
            settings.page_number_mode = k;
        } else if (o.option == QStringLiteral("--toc")) {
            const int k = word_index(v, {"keep", "generate", "remove", "first"});
            if (k < 0)
                return usage(QStringLiteral("“--toc”应为 keep、generate、remove 或 first，而不是“%1”").arg(v));
            settings.toc_mode = k;
        } else if (o.option == QStringLiteral("--toc-title")) {
            settings.toc_title = v;
        } else if (o.option == QStringLiteral("--toc-levels")) {
            if (!MERGE_TOC_LEVELS().contains(v))
                return usage(QStringLiteral("“--toc-levels”应为 %1 之一，而不是“%2”")
                                 .arg(MERGE_TOC_LEVELS().join(QStringLiteral("、")), v));
            settings.toc_level = v;
        }
    }
    // Lines from the command line replace the whole list from the config file instead of adding to
    // it. The check below looks at the final mode, so a config file that sets unified headers and
    // footers satisfies it too.
    if (header_given)
        settings.header_texts = headers;
    if (footer_given)
        settings.footer_texts = footers;
    // Header or footer text only means something with unified headers and footers.
    if ((header_given || footer_given) && settings.header_footer_mode != 1)
        return usage(QStringLiteral("“--header”和“--footer”只用于“--header-footer unified”"));
    if (inputs.isEmpty())
        return usage(QStringLiteral("缺少要合并的文档"));

    // Files in the order given; folders scanned (sorted) as the intake does.
    QStringList paths;
    QStringList skipped;
    for (const QString& input : inputs) {
        const QFileInfo info(input);
        if (info.isDir()) {
            const ScanResult scan = FileHandler::scan_files({input});
            paths << scan.valid;
            skipped << scan.skipped;
        } else if (!info.exists()) {
            skipped << QStringLiteral("%1 → 文件不存在").arg(input);
        } else {
            paths << info.absoluteFilePath();
        }
    }
    // One unusable path ends the command, as the merged file would otherwise lack a document the
    // user asked for.
    if (!skipped.isEmpty()) {
        for (const QString& s : skipped)
            io.err << s << '\n';
        io.err << QStringLiteral("错误：有 %1 个路径无法合并，未写出任何文件\n").arg(skipped.size());
        io.err.flush();
        return EXIT_FAILED;
    }
    // Counted after folders are expanded, so a single folder holding two documents is enough.
    if (paths.size() < 2) {
        io.err << QStringLiteral("错误：请至少给出 2 个 Word 文档再合并\n");
        io.err.flush();
        return EXIT_FAILED;
    }
    if (output.isEmpty())
        output = merge::default_output_path(paths.first());
    // The ending is added before the checks below, so that they test the name really written:
    // "out" becomes "out.docx", while "A.DOCX" stays.
    if (!output.endsWith(QStringLiteral(".docx"), Qt::CaseInsensitive))
        output += QStringLiteral(".docx");
    output = QFileInfo(output).absoluteFilePath();
    // Canonical paths see through links and "..", but are empty for a file that does not exist, so
    // the comparison counts only if the output exists. It comes before the --force test, so
    // --force cannot replace one of the inputs.
    for (const QString& p : paths)
        if (QFileInfo(p).canonicalFilePath() == QFileInfo(output).canonicalFilePath() && QFileInfo::exists(output)) {
            io.err << QStringLiteral("错误：输出文件“%1”是要合并的文档之一\n").arg(output);
            io.err.flush();
            return EXIT_FAILED;
        }
    if (QFileInfo::exists(output) && !force) {
        io.err << QStringLiteral("错误：输出文件“%1”已存在（用 --force 替换）\n").arg(output);
        io.err.flush();
        return EXIT_FAILED;
    }

    const bool show = !quiet && io.err_is_terminal;
    // Serves two purposes: it draws the bar, and its return value tells the merge whether to go
    // on. The stop request must therefore be checked even when nothing is shown.
    auto progress = [&](int done, int total) {
        if (show) {
            constexpr int width = 24;
            // With 5 of 8 steps done this is 5 * 24 / 8 = 15 filled cells.
            const int filled = total > 0 ? done * width / total : width;
            io.err << CLEAR_LINE
                   << QStringLiteral("[%1%2] %3/%4 %5%")
                          .arg(QString(filled, u'#'), QString(width - filled, u'-'))
                          .arg(done)
                          .arg(total)
                          .arg(merge::progress_percent(done, total));
            io.err.flush();
        }
        return !stop.load();
    };
    const MergeResult result = merge_documents(paths, settings, output, progress);
    if (show) {
        io.err << CLEAR_LINE;
        io.err.flush();
    }
    // Page numbers and the PDF come after the merged file is saved; what
    // they cannot do is a notice, never a failed merge.
    PagesOutcome pages;
    // Without a saved file pages keeps its initial state, and the reports below can read it either
    // way.
    if (result.ok() && (update_pages || pdf)) {
        PagesRequest request;
        request.update_pages = update_pages;
        request.export_pdf = pdf;
        request.overwrite_pdf = force;
        request.build_empty_contents = true;
        // The merged file is already saved here, so Ctrl-C can cut this step short but no longer
        // changes the exit code.
        request.control.keep_going = [&] { return !stop.load(); };
        pages = update_saved_file(output, request);
    }
    // Written for failed and stopped merges too, with an empty output. The errors returned further
    // up produce no JSON, and pdf and notices appear only when there is something to put in them.
    if (json) {
        QJsonObject o;
        o.insert(QStringLiteral("status"), result.ok() ? QStringLiteral("saved")
                                           : result.status == MergeResult::Status::Stopped ? QStringLiteral("stopped")
                                                                                             : QStringLiteral("failed"));
        o.insert(QStringLiteral("output"), result.ok() ? output : QString());
        o.insert(QStringLiteral("documents"), QJsonArray::fromStringList(paths));
        o.insert(QStringLiteral("message"), result.message);
        if (!pages.pdf_path.isEmpty())
            o.insert(QStringLiteral("pdf"), pages.pdf_path);
        if (!pages.notices.isEmpty())
            o.insert(QStringLiteral("notices"), QJsonArray::fromStringList(pages.notices));
        io.out << QJsonDocument(o).toJson(QJsonDocument::Indented);
        io.out.flush();
    }
    if (result.ok()) {
        if (!quiet && !json) {
            io.out << QStringLiteral("已生成合并文档：%1（%2 个文档）\n").arg(output).arg(paths.size());
            if (!pages.pdf_path.isEmpty())
                io.out << QStringLiteral("PDF：%1\n").arg(pages.pdf_path);
            io.out.flush();
        }
        // Notices go to the error stream even with --quiet, and with --json they appear there as
        // well as in the object.
        for (const QString& notice : pages.notices)
            io.err << QStringLiteral("提示：") << notice << '\n';
        io.err.flush();
        return EXIT_OK;
    }
    if (result.status == MergeResult::Status::Stopped)
        io.err << QStringLiteral("合并已取消，未写出任何文件\n");
    else
        io.err << QStringLiteral("文档合并失败：%1\n").arg(result.message);
    io.err.flush();
    return EXIT_FAILED;
}

}  // namespace quorvane::cli
