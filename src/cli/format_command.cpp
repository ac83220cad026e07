// quorvane-cli format: the batch of the "文件处理" page from a shell, on the
// same per-file pipeline as the window's worker.
#include "cli/cli.h"

#include "core/intake/file_handler.h"
#include "core/format/module_defaults.h"
#include "docx/document.h"
#include "docx/part_deflate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QThread>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quorvane::cli {

namespace {

// Formats a batch of Word documents, from the command-line arguments to an exit code.
// parse_format_arguments builds a FormatRequest by laying the config file over the defaults and
// the command line over both. run_format scans its paths into a list, from which worker threads
// take files by index and pass them to format_file outside the lock. Counters, result slots and
// stream output are shared under one mutex, so results leave in input order.
const QString MOD_HEADING = QStringLiteral("heading");
const QString MOD_CAPTION = QStringLiteral("caption");
const QString MOD_BODY = QStringLiteral("body");
const QString MOD_TOC = QStringLiteral("toc");
const QString MOD_HEADER_FOOTER = QStringLiteral("header-footer");
const QString MOD_COVER = QStringLiteral("cover");

// Reads LIST of --modules; returns "" or the error.
QString parse_modules(const QString& list, QStringList& modules)
{
    if (list.trimmed().isEmpty())
        return QStringLiteral("选项“--modules”的模块列表为空（可用：%1, all, none）")
            .arg(module_names().join(QStringLiteral(", ")));
    QStringList chosen;
    // Empty parts are kept, so "heading,,toc" fails on the empty name instead of passing as two
    // modules.
    const QStringList names = list.split(u',', Qt::KeepEmptyParts);
    for (const QString& raw : names) {
        const QString name = raw.trimmed();
        if (name == QStringLiteral("all")) {
            chosen = module_names();
        } else if (name == QStringLiteral("none")) {
            // The word adds nothing and clears nothing: "none,toc" selects toc, and "none" alone
            // leaves the selection empty.
            continue;
        } else if (module_names().contains(name)) {
            if (!chosen.contains(name))
                chosen << name;
        } else {
            return QStringLiteral("未知的模块“%1”（可用：%2, all, none）")
                .arg(name, module_names().join(QStringLiteral(", ")));
        }
    }
    // The caller's defaults are dropped only once every name has passed, so an error leaves them
    // intact; "--modules toc" then selects toc alone.
    modules.clear();
    for (const QString& m : module_names()) {  // canonical order
        if (chosen.contains(m))
            modules << m;
    }
    return {};
}

// Returns "" or the error. Errors from read_json_object_file already name the file; those from
// apply_config_json do not, so the name is added here.
QString load_config(const QString& file, BatchOptions& options)
{
    QJsonObject json;
    if (const QString error = read_json_object_file(file, json); !error.isEmpty())
        return error;
    const QString error = apply_config_json(json, options);
    return error.isEmpty() ? QString() : QStringLiteral("配置文件“%1”：%2").arg(file, error);
}

// The bar shows the files already done; the number is the file now processed.
QString progress_bar(int done, int total, const QString& name)
{
    constexpr int width = 24;
    // Rounds down: 5 of 9 done gives 5 * 24 / 9 = 13 filled cells and 11 dashes. A total of 0
    // gives a full bar without dividing.
    const int filled = total > 0 ? done * width / total : width;
    // Needs done < total, or the number would pass the total. The name goes in last, because a
    // further arg() would fill a "%1" found inside a file name.
    return QStringLiteral("[%1%2] %3/%4 %5")
        .arg(QString(filled, u'#'), QString(width - filled, u'-'))
        .arg(done + 1)
        .arg(total)
        .arg(name);
}

const QString CLEAR_LINE = QStringLiteral("\r\x1b[2K");

}  // namespace

// parse_modules puts the selection into this order. A new module needs an entry here and its own
// apply flag set in parse_format_arguments.
const QStringList& module_names()
{
    static const QStringList names = {MOD_HEADING, MOD_CAPTION, MOD_BODY, MOD_TOC, MOD_HEADER_FOOTER, MOD_COVER};
    return names;
}

QString format_help()
{
    return QStringLiteral(
        "用法：quorvane-cli format [选项] 路径…\n"
        "\n"
        "批量排版 Word 文档（.docx）。路径可以是文件或文件夹（递归查找）。\n"
        "每个文档处理前先备份到其旁边的“.backup_时间戳”文件夹，\n"
        "默认另存为“原名_formatted.docx”。\n"
        "\n"
        "选项：\n"
        "  --output-dir 目录       结果保存到该目录（不存在时创建），默认与源文件同目录\n"
        "  --overwrite             备份后覆盖原文件，而不是另存为新文件\n"
        "  --modules 列表          要应用的模块，以逗号分隔：heading（标题）、caption（题注）、\n"
        "                          body（正文）、toc（目录）、header-footer（页眉页脚）、\n"
        "                          cover（封面），或 all（全部）、none（都不应用）；\n"
        "                          默认 heading,caption。空行清理总会进行。\n"
        "  --no-renumber           不重新编号题注\n"
        "  --drop-chapter-breaks   不保留章节分页符\n"
        "  --config 文件           JSON 配置文件，可含键 heading、caption、toc、cover、\n"
        "                          header_footer、body_range、body_style；给出的键覆盖该模块\n"
        "                          的默认设置，模块是否应用仍由 --modules 决定；\n"
        "                          left_alone 给出各文档（路径或文件名）中标题和题注\n"
        "                          处理不动的段落序号，如 {\"论文.docx\": [12, 40]}\n"
        "  --update-pages          保存后用 LibreOffice 排版结果，把各标题所在页的页码\n"
        "                          写入目录（目录域的条目、手写目录、PAGEREF 域），再保存一次；\n"
        "                          未安装 LibreOffice 或排版失败时结果照常保存并给出提示\n"
        "  --pdf                   同时用 LibreOffice 导出 PDF，保存为结果旁的“结果名.pdf”\n"
        "                          （已有同名文件时另取名，--overwrite 时替换）\n"
        "  --jobs N                最多同时使用的线程数，默认为处理器核心数；\n"
        "                          文件多时每个文件一个线程，同时处理 N 个文件\n"
        "                          （LibreOffice 排版也同时进行 N 个）\n"
        "  --json                  在标准输出中以 JSON 列出每个文件的处理结果\n"
        "  --quiet                 不显示进度和汇总（错误仍显示）\n"
        "  -h, --help              显示本说明\n"
        "\n"
        "进度显示在标准错误中。按 Ctrl-C 会在正在处理的文件完成后停止。\n"
        "结果、汇总和 JSON 总按输入顺序列出。\n"
        "\n"
        "退出状态：0 全部成功；1 有文件失败、被跳过或处理被取消；2 用法错误（不处理任何文件）。\n");
}

// Returns "" when the request can run or asks for help, otherwise the error, with the request
// perhaps half filled. Checks on combinations and the config file wait until the loop ends, so
// they do not depend on the order of options.
QString parse_format_arguments(const QStringList& args, FormatRequest& request)
{
    request = FormatRequest();
    QStringList modules = {MOD_HEADING, MOD_CAPTION};
    std::optional<QString> output_dir;
    std::optional<QString> config_file;
    bool overwrite = false, no_renumber = false, drop_breaks = false, update_pages = false, pdf = false;
    bool options_done = false;

    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // A lone "-" is a path, and so is everything after "--", which lets a file named
        // "-draft.docx" be given.
        if (options_done || !arg.startsWith(u'-') || arg == u'-') {
            request.paths << arg;
            continue;
        }
        if (arg == QStringLiteral("--")) {
            options_done = true;
            continue;
        }
        // "--name value" or "--name=value" for the options that take one.
        const auto [name, inline_value] = split_option(arg);
        // Gives the text after "=", or else the next argument, moving i past it. That argument is
        // taken even if it begins with a dash: "--output-dir --json" names a folder "--json".
        auto value = [&](QString& into) -> QString {
            if (inline_value) {
                into = *inline_value;
                return {};
            }
            if (i + 1 >= args.size())
                return QStringLiteral("选项“%1”缺少参数").arg(name);
            into = args[++i];
            return {};
        };
        const bool takes_value = name == QStringLiteral("--output-dir") || name == QStringLiteral("--modules") ||
                                 name == QStringLiteral("--config") || name == QStringLiteral("--jobs");
        if (inline_value && !takes_value)
            return QStringLiteral("选项“%1”不带参数").arg(name);

        QString v;
        if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
            // Returning here skips the check for missing paths, so "--help" works alone; an error
            // in an earlier argument still comes first.
            request.help = true;
            return {};
        } else if (name == QStringLiteral("--output-dir")) {
            if (QString e = value(v); !e.isEmpty())
                return e;
            if (v.isEmpty())
                return QStringLiteral("选项“--output-dir”的目录不能为空");
            output_dir = v;
        } else if (name == QStringLiteral("--modules")) {
            if (QString e = value(v); !e.isEmpty())
                return e;
            if (QString e = parse_modules(v, modules); !e.isEmpty())
                return e;
        } else if (name == QStringLiteral("--config")) {
            if (QString e = value(v); !e.isEmpty())
                return e;
            config_file = v;
        } else if (name == QStringLiteral("--jobs")) {
            if (QString e = value(v); !e.isEmpty())
                return e;
            bool ok = false;
            // toInt also fails for an empty text, "2x" and numbers beyond the int range, so they
            // get the same error as 0.
            const int jobs = v.toInt(&ok);
            if (!ok || jobs < 1)
                return QStringLiteral("选项“--jobs”的值应为正整数：%1").arg(v);
            request.jobs = jobs;
        } else if (name == QStringLiteral("--overwrite")) {
            overwrite = true;
        } else if (name == QStringLiteral("--no-renumber")) {
            no_renumber = true;
        } else if (name == QStringLiteral("--drop-chapter-breaks")) {
            drop_breaks = true;
        } else if (name == QStringLiteral("--update-pages")) {
            update_pages = true;
        } else if (name == QStringLiteral("--pdf")) {
            pdf = true;
        } else if (name == QStringLiteral("--json")) {
            request.json = true;
        } else if (name == QStringLiteral("--quiet")) {
            request.quiet = true;
        } else {
            return QStringLiteral("未知选项“%1”").arg(arg);
        }
    }

    if (request.paths.isEmpty())
        return QStringLiteral("缺少要处理的文件或文件夹");
    if (overwrite && output_dir)
        return QStringLiteral("“--overwrite”与“--output-dir”不能同时使用");

    // Every module starts from what a freshly opened settings tab holds, so
    // that the command line and a fresh window format alike.
    BatchOptions& o = request.options;
    o = default_batch_options();
    // The file must be read after the defaults, which would wipe it, and before the assignments
    // below, which hold whatever it contains.
    if (config_file) {
        if (QString e = load_config(*config_file, o); !e.isEmpty())
            return e;
    }

    request.modules = modules;
    o.apply_heading = modules.contains(MOD_HEADING);
    o.apply_caption = modules.contains(MOD_CAPTION);
    o.apply_body_style = modules.contains(MOD_BODY);
    o.apply_toc = modules.contains(MOD_TOC);
    o.apply_header_footer = modules.contains(MOD_HEADER_FOOTER);
    o.apply_cover = modules.contains(MOD_COVER);
    // The config file can fill both body settings even when body is not selected, so they are
    // emptied here.
    if (!o.apply_body_style) {
        o.body_range_config.reset();
        o.body_style_config.reset();
    }
    o.renumber_captions = !no_renumber;
    o.preserve_chapter_page_breaks = !drop_breaks;
    o.save_as_new = !overwrite;
    o.output_dir = output_dir;
    o.update_pages = update_pages;
    o.export_pdf = pdf;
    return {};
}

// Returns EXIT_USAGE before any document is scanned, EXIT_OK when all went well, otherwise
// EXIT_FAILED. If set, before_file gets the index of the file about to start; it is called under
// the lock, so calls come singly and in input order.
int run_format(const QStringList& args, Io io, const std::atomic<bool>& stop,
               const std::function<void(int)>& before_file)
{
    FormatRequest request;
    if (const QString error = parse_format_arguments(args, request); !error.isEmpty()) {
        io.err << QStringLiteral("错误：") << error << '\n'
               << QStringLiteral("运行“quorvane-cli format --help”查看用法。\n");
        io.err.flush();
        return EXIT_USAGE;
    }
    if (request.help) {
        io.out << format_help();
        io.out.flush();
        return EXIT_OK;
    }
    const BatchOptions& options = request.options;
    // A folder made here goes again when the batch writes nothing into it.
    CreatedFolder output_folder;
    if (options.output_dir && !output_folder.create(*options.output_dir)) {
        io.err << QStringLiteral("错误：无法创建输出目录“%1”\n").arg(*options.output_dir);
        io.err.flush();
        return EXIT_USAGE;
    }

    const int jobs = request.jobs > 0 ? request.jobs : std::max(1, QThread::idealThreadCount());
    // The documents the workers take first are opened by the scan's check
    // and handed on, so that no file is read twice.
    std::vector<std::unique_ptr<docx::Document>> opened;
    // The batch takes `jobs` threads in all: files run side by side take
    // one each, and fewer files than that share the threads among them to
    // parse and deflate their large parts ("--jobs 1" leaves the rest of
    // the machine free; a lone file by default uses every core).
    const int all_cores = std::max(1, QThread::idealThreadCount());
    // With 8 jobs, 3 files side by side get 8 / 3 = 2 threads each; a lone file with 64 jobs on 8
    // cores gets 8. The inner max covers an empty batch, where the count is 0.
    auto threads_per_file = [&](int side_by_side) {
        return std::clamp(jobs / std::max(1, side_by_side), 1, all_cores);
    };
    // A path may be a folder, so the number of files is unknown before the scan. Until then the
    // share assumes as many files as jobs, unless the only path is a file.
    const bool one_file = request.paths.size() == 1 && QFileInfo(request.paths.front()).isFile();
    docx::detail::set_deflate_threads(threads_per_file(one_file ? 1 : jobs));
    const ScanResult scan = FileHandler::scan_files(request.paths, jobs, jobs, opened);
    for (const QString& entry : scan.skipped)
        io.err << QStringLiteral("跳过：") << entry << '\n';
    io.err.flush();

    const bool show_progress = !request.quiet;
    const bool bar = show_progress && io.err_is_terminal;
    const int total = int(scan.valid.size());
    docx::detail::set_deflate_threads(threads_per_file(std::min(jobs, total)));

    // Workers take the files in input order; a file is started only while no
    // stop was requested, so the files processed are always the first ones
    // of the list. Failures are reported, and results kept, in input order
    // too, however the files finish.
    std::mutex lock;
    // Guarded by the lock while workers run, with reported <= done <= next <= total: files moved
    // into results, files finished and files handed out.
    int next = 0;
    int done = 0;
    int reported = 0;
    bool stopped = false;
    std::vector<std::optional<ProcessResult>> finished_files(static_cast<std::size_t>(total));
    QList<ProcessResult> results;
    QString current_name;
    auto report_finished = [&] {  // under `lock`
        // If index 1 finishes first, it waits in its slot; once index 0 is in, the loop passes on
        // both and reported goes from 0 to 2.
        while (reported < total && finished_files[std::size_t(reported)]) {
            ProcessResult& result = *finished_files[std::size_t(reported)];
            if (!result.success) {
                if (bar)
                    io.err << CLEAR_LINE;
                io.err << QFileInfo(result.file_path).fileName() << QStringLiteral("：") << result.error << '\n';
            }
            results.append(std::move(result));
            finished_files[std::size_t(reported)].reset();
            ++reported;
        }
        if (bar && done < total)
            io.err << CLEAR_LINE << progress_bar(done, total, current_name);
        io.err.flush();
    };
    auto work = [&] {
        for (;;) {
            int i = 0;
            QString path;
            std::unique_ptr<docx::Document> document;
            {
                std::lock_guard<std::mutex> guard(lock);
                // Tested before stop on purpose of order: if Ctrl-C comes while the last file
                // runs, no file is left over and the batch does not count as cancelled.
                if (next >= total)
                    return;
                if (stop.load()) {
                    stopped = true;
                    return;
                }
                i = next++;
                // The index is already taken, so a stop requested inside before_file(2) still
                // hands file 2 to format_file and holds from index 3 on.
                if (before_file)
                    before_file(i);
                path = scan.valid[i];
                if (std::size_t(i) < opened.size())
                    document = std::move(opened[std::size_t(i)]);
                current_name = QFileInfo(path).fileName();
                if (bar)
                    io.err << CLEAR_LINE << progress_bar(done, total, current_name);
                else if (show_progress)
                    io.err << QStringLiteral("[%1/%2] %3\n").arg(i + 1).arg(total).arg(path);
                io.err.flush();
            }
            ProcessResult result = format_file(path, options, document, [&stop] { return !stop.load(); });
            std::unique_lock<std::mutex> guard(lock);
            finished_files[std::size_t(i)] = std::move(result);
            ++done;
            report_finished();
            const bool last = next >= total || stop.load();
            // Unlocked by hand so that other workers need not wait while this one frees its
            // document.
            guard.unlock();
            // Freeing a large document takes a noticeable while; when no
            // file follows and the process ends, the exit reclaims it.
            if (last && io.process_ends)
                (void)document.release();
            document.reset();
        }
    };
    std::vector<std::thread> workers;
    // The calling thread works too, so the count starts at 1: 4 jobs and 3 files start two
    // threads. With no files, none starts.
    for (int w = 1; w < std::min(jobs, total); ++w)
        workers.emplace_back(work);
    work();
    // The threads use this function's locals by reference, so they must end before those are read
    // without the lock.
    for (std::thread& t : workers)
        t.join();
    if (bar) {
        io.err << CLEAR_LINE;
        io.err.flush();
    }

    if (total == 0 && scan.skipped.isEmpty())
        io.err << QStringLiteral("没有找到可处理的 Word 文档（.docx）。\n");
    // Files are started from the front and all started ones have results by now: 10 files with 4
    // results leave 6 not processed.
    if (stopped)
        io.err << QStringLiteral("已取消：%1 个文件未处理。\n").arg(total - int(results.size()));
    io.err.flush();

    if (request.json) {
        io.out << QString::fromUtf8(results_json(results));
        io.out.flush();
    }
    if (!request.quiet) {
        // With --json the summary moves to the error stream, so standard output holds nothing but
        // the JSON.
        QTextStream& summary = request.json ? io.err : io.out;
        summary << summary_text(results, request, int(scan.skipped.size()), stopped);
        summary.flush();
    }

    // An empty batch, a cancelled one or a skipped path gives EXIT_FAILED even if every result is
    // a success.
    bool all_good = total > 0 && !stopped && scan.skipped.isEmpty();
    for (const ProcessResult& r : results)
        all_good = all_good && r.success;
    return all_good ? EXIT_OK : EXIT_FAILED;
}

}  // namespace quorvane::cli
