// quorvane-cli template: the engine of the "模板设置" page from a shell.
#include "cli/template_command.h"

#include "core/intake/file_handler.h"
#include "core/format/contents_pages.h"
#include "core/template/template_apply.h"
#include "core/template/template_check.h"
#include "core/template/template_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorvane::cli {

namespace {

// A map file from `template read --json` is small; refuse anything huge.
constexpr qint64 MAX_MAP_FILE_BYTES = 4 * 1024 * 1024;

// The parsed command line, filled by parse and then passed on as const. An empty output_dir or
// map_file means that the option was not given, which works because parse refuses empty values for
// both.
struct TemplateRequest {
    // Empty until the first positional argument is seen; once parse succeeds without --help it is
    // read, apply or check.
    QString action;  // "read" or "apply"
    // Without --map the first entry is the template and the documents follow it; with --map every
    // entry is a document.
    QStringList paths;
    QString output_dir;
    QString map_file;
    bool json = false;
    bool quiet = false;
    bool annotate = false;
    bool update_pages = false;
    bool pdf = false;
    bool help = false;
};

// Fills r from the arguments and returns an empty string on success or the error text to show. The
// loop gathers options and positional arguments in whatever order they come; the checks that
// depend on the subcommand wait until the loop is done, because an option may stand before the
// subcommand.
QString parse(const QStringList& args, TemplateRequest& r)
{
    bool options_done = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // A lone - counts as positional, as does everything after --. The first positional
        // argument becomes the subcommand and the later ones become paths, so "--json read t.docx"
        // and "read t.docx --json" give the same request.
        if (options_done || !arg.startsWith(u'-') || arg == u'-') {
            if (r.action.isEmpty())
                r.action = arg;
            else
                r.paths << arg;
            continue;
        }
        if (arg == QStringLiteral("--")) {
            options_done = true;
            continue;
        }
        const auto [name, inline_value] = split_option(arg);
        const bool takes_value = name == QStringLiteral("--output-dir") || name == QStringLiteral("--map");
        if (inline_value && !takes_value)
            return QStringLiteral("选项“%1”不带参数").arg(name);
        QString value;
        // The value comes from the same argument (--map=m.json) or from the next one (--map
        // m.json). In the second form ++i consumes the next argument unseen, so it is taken as the
        // value even when it begins with a dash.
        if (takes_value) {
            if (inline_value)
                value = *inline_value;
            else if (i + 1 < args.size())
                value = args[++i];
            else
                return QStringLiteral("选项“%1”缺少参数").arg(name);
            if (value.isEmpty())
                return QStringLiteral("选项“%1”的参数不能为空").arg(name);
        }
        if (name == QStringLiteral("--help") || name == QStringLiteral("-h")) {
            // Returns before the subcommand and path counts are checked, so that --help works
            // without them. The caller must therefore test r.help before it uses action or paths,
            // which may still be empty.
            r.help = true;
            return {};
        } else if (name == QStringLiteral("--json")) {
            r.json = true;
        } else if (name == QStringLiteral("--quiet")) {
            r.quiet = true;
        } else if (name == QStringLiteral("--annotate")) {
            r.annotate = true;
        } else if (name == QStringLiteral("--update-pages")) {
            r.update_pages = true;
        } else if (name == QStringLiteral("--pdf")) {
            r.pdf = true;
        } else if (name == QStringLiteral("--output-dir")) {
            r.output_dir = value;
        } else if (name == QStringLiteral("--map")) {
            r.map_file = value;
        } else {
            return QStringLiteral("未知选项“%1”").arg(arg);
        }
    }
    if (r.action.isEmpty())
        return QStringLiteral("缺少子命令（read、apply 或 check）");
    // When both options were given the message names --update-pages. This test comes ahead of the
    // subcommand branches, so it also answers for an unknown subcommand.
    if ((r.update_pages || r.pdf) && r.action != QStringLiteral("apply"))
        return QStringLiteral("选项“%1”只用于“template apply”").arg(r.update_pages ? QStringLiteral("--update-pages") : QStringLiteral("--pdf"));
    if (r.action == QStringLiteral("read")) {
        if (!r.output_dir.isEmpty() || !r.map_file.isEmpty() || r.quiet)
            return QStringLiteral("“template read”只接受选项 --json");
        // run_read takes paths.first() without a check of its own and relies on this count.
        if (r.paths.size() != 1)
            return QStringLiteral("“template read”需要且只需要一个模板文件");
        return {};
    }
    if (r.annotate && r.action != QStringLiteral("check"))
        return QStringLiteral("选项“--annotate”只用于“template check”");
    if (r.action == QStringLiteral("check")) {
        if (r.quiet)
            return QStringLiteral("“template check”不接受选项 --quiet");
        // Without --map the template uses up one path: "check t.docx a.docx" needs two, while
        // "check --map m.json a.docx" needs one. This count is what lets load_map call first() and
        // run_check call removeFirst() on the list.
        const int needed = r.map_file.isEmpty() ? 2 : 1;
        if (r.paths.size() < needed)
            return QStringLiteral("“template check”需要一个模板文件和至少一个要检查的文档");
        return {};
    }
    if (r.action == QStringLiteral("apply")) {
        // The same rule as for check: two paths when the first is the template, one when --map
        // replaces it. load_map and run_apply depend on it when they take the first path.
        const int needed = r.map_file.isEmpty() ? 2 : 1;
        if (r.paths.size() < needed)
            return r.map_file.isEmpty() ? QStringLiteral("“template apply”需要一个模板文件和至少一个目标文档")
                                        : QStringLiteral("“template apply”需要至少一个目标文档");
        return {};
    }
    return QStringLiteral("未知的子命令“%1”（可用：read、apply、check）").arg(r.action);
}

// Writes to stderr, so that the rules a template reader could not place never mix with the map or
// JSON on stdout.
void print_unrecognized(const QStringList& lines, Io io)
{
    for (const QString& line : lines)
        io.err << QStringLiteral("未识别的规则：") << line << '\n';
    io.err.flush();
}

// Writes one "key = value" line per entry, in the order in which items() yields them. An empty map
// gives an empty string.
QString map_text(const TemplateData& data)
{
    QString out;
    for (const auto& [key, value] : data.items())
        out += key + QStringLiteral(" = ") + value + QLatin1Char('\n');
    return out;
}

// Reads one template and prints its map. Read errors and unrecognized rules go to stderr, and
// stdout carries the map itself, whose JSON form can later be passed to apply or check through
// --map.
int run_read(const TemplateRequest& r, Io io)
{
    const TemplateReadResult result = TemplateReader::read_template(r.paths.first());
    if (!result.ok) {
        io.err << QStringLiteral("错误：") << result.error << '\n';
        io.err.flush();
        return EXIT_FAILED;
    }
    print_unrecognized(result.unrecognized, io);
    if (!result.effective) {
        io.err << QStringLiteral("当前模板未检测到可识别格式信息\n");
        io.err.flush();
        // With --json an empty object is still printed, so that a program reading stdout gets
        // something it can parse; the exit status tells it that no format was recognized.
        if (r.json) {
            io.out << "{}\n";
            io.out.flush();
        }
        return EXIT_FAILED;
    }
    if (r.json)
        io.out << QString::fromUtf8(result.data.to_json()) << '\n';
    else
        io.out << map_text(result.data);
    io.out.flush();
    return EXIT_OK;
}

// The map of `--map FILE`, or of the template; "" or the error.
QString load_map(const TemplateRequest& r, TemplateData& data, QString& template_path, Io io)
{
    // template_path stays empty on this branch. run_apply reads that as "no template file to leave
    // out of the targets".
    if (!r.map_file.isEmpty()) {
        QFile f(r.map_file);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("无法读取模板数据文件“%1”").arg(r.map_file);
        // The size is tested before reading, so that an oversized file is refused instead of being
        // cut off at the limit and parsed in part.
        if (f.size() > MAX_MAP_FILE_BYTES)
            return QStringLiteral("模板数据文件“%1”过大").arg(r.map_file);
        QString error;
        std::optional<TemplateData> read = TemplateData::from_json(f.read(MAX_MAP_FILE_BYTES), &error);
        if (!read)
            return QStringLiteral("模板数据文件“%1”：%2").arg(r.map_file, error);
        data = *read;
    } else {
        template_path = r.paths.first();
        const TemplateReadResult result = TemplateReader::read_template(template_path);
        if (!result.ok)
            return result.error;
        print_unrecognized(result.unrecognized, io);
        data = result.data;
    }
    // Applies to both sources: a map that was read without error but holds no usable format is
    // still an error, so apply and check never start on it. For a template, its unrecognized rules
    // have already been printed by then, which helps to explain the refusal.
    if (!TemplateReader::_has_effective_template_config(data))
        return QStringLiteral("当前模板未检测到可识别格式信息");
    return {};
}

// QJsonObject keeps its keys sorted, so the order written here does not show in the output.
// page_setup is reported here but not in the text line that run_apply prints.
QJsonObject counts_json(const TemplateApplyCounts& c)
{
    return {{QStringLiteral("headings"), c.headings}, {QStringLiteral("captions"), c.captions},
            {QStringLiteral("cover"), c.cover},       {QStringLiteral("toc"), c.toc},
            {QStringLiteral("body"), c.body},         {QStringLiteral("header_footer"), c.header_footer},
            {QStringLiteral("page_setup"), c.page_setup}};
}

// The map (from the template or --map) and the output folder that apply and
// check both need; 0, or the exit status after the message is printed.
int load_map_and_output_dir(const TemplateRequest& r, TemplateData& data, QString& template_path,
                            CreatedFolder& output_folder, Io io)
{
    // The map is loaded before the folder is created, so that a bad template or map file leaves no
    // new folder behind. output_folder belongs to the caller because it has to last for the whole
    // run, not just for this call.
    if (const QString error = load_map(r, data, template_path, io); !error.isEmpty()) {
        io.err << QStringLiteral("错误：") << error << '\n';
        io.err.flush();
        return EXIT_FAILED;
    }
    // A folder made here goes again when the run writes nothing into it.
    if (!r.output_dir.isEmpty() && !output_folder.create(r.output_dir)) {
        io.err << QStringLiteral("错误：无法创建输出目录“%1”\n").arg(r.output_dir);
        io.err.flush();
        return EXIT_USAGE;
    }
    return 0;
}

// Loads the map, expands the targets through scan_files, then formats them one at a time; a failed
// document is counted and the loop goes on with the next. stderr carries progress and problems,
// stdout the results. With --json, stdout holds nothing but the final array, so every other
// message must go to stderr.
int run_apply(const TemplateRequest& r, Io io)
{
    TemplateData data;
    QString template_path;
    CreatedFolder output_folder;
    if (const int failed = load_map_and_output_dir(r, data, template_path, output_folder, io))
        return failed;
    QStringList targets = r.paths;
    if (r.map_file.isEmpty())
        targets.removeFirst();
    // The first document is opened whole by the scan and handed on, so that
    // it is not read twice (the others are read as their turn comes).
    std::vector<std::unique_ptr<docx::Document>> opened;
    // opened is indexed below with the same i as scan.valid, so the two must stay in step: do not
    // filter or reorder one without the other.
    const ScanResult scan = FileHandler::scan_files(targets, 1, 1, opened);
    for (const QString& entry : scan.skipped)
        io.err << QStringLiteral("跳过：") << entry << '\n';
    // Canonical paths resolve links and relative parts, so the template is recognized however it
    // was spelled or reached, for example when it lies inside a target folder.
    const QString template_canonical = template_path.isEmpty() ? QString() : QFileInfo(template_path).canonicalFilePath();

    QJsonArray json;
    // Starts from the paths the scan rejected; the loop adds the template if it meets it. Both
    // kinds are counted in the summary and the exit status but get no entry in the JSON array.
    int ok = 0, failed = 0, skipped = static_cast<int>(scan.skipped.size());
    const int total = static_cast<int>(scan.valid.size());
    for (int i = 0; i < total; ++i) {
        const QString& target = scan.valid[i];
        if (!template_canonical.isEmpty() && QFileInfo(target).canonicalFilePath() == template_canonical) {
            io.err << QStringLiteral("跳过：") << target << QStringLiteral(" → 这是模板文件本身\n");
            ++skipped;
            // Frees the document held for this slot, if there is one, since it will not be handed
            // to the formatter.
            opened[static_cast<size_t>(i)].reset();
            continue;
        }
        // total still includes the template, so its number is simply missing: with three files and
        // the template second, the lines read [1/3] and [3/3]. The path is filled in last, so that
        // a percent sign and digit inside it are not taken for a placeholder.
        if (!r.quiet)
            io.err << QStringLiteral("[%1/%2] %3\n").arg(i + 1).arg(total).arg(target);
        // Flushed before the slow work starts, so that the user sees which document is being
        // handled.
        io.err.flush();
        // The result takes the first of its names free on disk as it is
        // saved, so that runs on one folder at once never take one name.
        const TemplateApplyResult result = TemplateApplier::_create_formatted_document(
            data, target,
            FileHandler::output_names(target, r.output_dir.isEmpty() ? std::nullopt
                                                                     : std::optional<QString>(r.output_dir)),
            std::move(opened[static_cast<size_t>(i)]));
        const QString& output = result.output_path;
        QJsonObject entry{{QStringLiteral("file"), target}, {QStringLiteral("success"), result.ok}};
        if (result.ok) {
            ++ok;
            entry.insert(QStringLiteral("output"), output);
            entry.insert(QStringLiteral("counts"), counts_json(result.counts));
            PagesRequest pages_request;
            pages_request.update_pages = r.update_pages;
            pages_request.export_pdf = r.pdf;
            // Works on the file already saved, so it has to follow a successful result. Its
            // notices are printed even with --quiet, but they leave the document counted as a
            // success.
            const PagesOutcome pages = update_saved_file(output, pages_request);
            if (!pages.pdf_path.isEmpty())
                entry.insert(QStringLiteral("pdf"), pages.pdf_path);
            if (!pages.notices.isEmpty())
                entry.insert(QStringLiteral("notices"), QJsonArray::fromStringList(pages.notices));
            for (const QString& notice : pages.notices)
                io.err << QFileInfo(target).fileName() << QStringLiteral("：提示：") << notice << '\n';
            if (!r.quiet && !r.json)
                io.out << QStringLiteral("%1 → %2（标题 %3，题注 %4，封面 %5，目录 %6，正文 %7，页眉页脚 %8 节）\n")
                              .arg(QFileInfo(target).fileName(), output)
                              .arg(result.counts.headings)
                              .arg(result.counts.captions)
                              .arg(result.counts.cover)
                              .arg(result.counts.toc)
                              .arg(result.counts.body)
                              .arg(result.counts.header_footer);
        } else {
            ++failed;
            entry.insert(QStringLiteral("error"), result.message);
            io.err << QFileInfo(target).fileName() << QStringLiteral("：") << result.message << '\n';
        }
        json.append(entry);
        io.err.flush();
    }
    // Covers targets that gave neither a document nor a skip reason; without this line such a run
    // would fail with no explanation. It is shown even with --quiet.
    if (total == 0 && scan.skipped.isEmpty())
        io.err << QStringLiteral("没有找到可处理的 Word 文档（.docx）。\n");
    if (r.json)
        io.out << QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
    // With --json the summary moves to stderr, so that stdout stays parseable.
    if (!r.quiet)
        (r.json ? io.err : io.out) << QStringLiteral("完成：成功 %1 个，失败 %2 个，跳过 %3 个。\n")
                                          .arg(ok)
                                          .arg(failed)
                                          .arg(skipped);
    io.out.flush();
    io.err.flush();
    // Needs at least one success and no failure or skip. Three formatted and one skipped gives
    // EXIT_FAILED, and so does a run that found nothing.
    return ok > 0 && failed == 0 && skipped == 0 ? EXIT_OK : EXIT_FAILED;
}

// "{stem}_检查.docx" in `folder`, then "{stem}_检查_1.docx" … : the names an
// annotated copy may take, the first free one on disk as it is saved.
docx::NameSequence annotated_names(const QString& document, const QString& folder)
{
    // completeBaseName drops just the last suffix, so "a.b.docx" keeps the stem "a.b" and attempt
    // 2 yields "a.b_检查_2.docx".
    const QFileInfo info(document);
    const QDir dir(folder.isEmpty() ? info.absolutePath() : folder);
    const QString stem = info.completeBaseName();
    // dir and stem are captured by value because the function object is used after this call has
    // returned. The number is filled into the literal alone, before the stem is joined on, so a
    // percent sign in the file name is left as it is.
    return [dir, stem](int attempt) {
        return dir.filePath(attempt == 0 ? stem + QStringLiteral("_检查.docx")
                                         : stem + QStringLiteral("_检查_%1.docx").arg(attempt));
    };
}

// Checks each document against the map and carries on after an error. Unlike run_apply it passes
// the paths on as given, with no scan_files step before. An unreadable document, a finding or a
// failed annotated copy each turn the final status into EXIT_FAILED.
int run_check(const TemplateRequest& r, Io io)
{
    TemplateData data;
    QString template_path;
    CreatedFolder output_folder;
    if (const int failed = load_map_and_output_dir(r, data, template_path, output_folder, io))
        return failed;
    QStringList documents = r.paths;
    // The first path was the template and has already been read by load_map; with --map the list
    // holds documents from the start.
    if (r.map_file.isEmpty())
        documents.removeFirst();
    QJsonArray json;
    bool all_conform = true;
    for (const QString& path : documents) {
        const TemplateCheckReport report = TemplateChecker::check_file(path, data);
        QJsonObject entry{{QStringLiteral("file"), path}};
        if (!report.error.isEmpty()) {
            all_conform = false;
            entry.insert(QStringLiteral("error"), report.error);
        } else {
            // A document far from its template has a finding on nearly every
            // paragraph: their objects are built only for a listing that
            // shows them.
            if (r.json) {
                QJsonArray findings;
                for (const TemplateFinding& f : report.findings)
                    findings.append(QJsonObject{
                        {QStringLiteral("paragraph"), f.paragraph >= 0 ? QJsonValue(f.paragraph + 1) : QJsonValue()},
                        {QStringLiteral("kind"), f.kind},
                        {QStringLiteral("property"), f.property},
                        {QStringLiteral("expected"), f.expected},
                        {QStringLiteral("actual"), f.actual},
                        {QStringLiteral("text"), f.text}});
                entry.insert(QStringLiteral("findings"), findings);
            }
            if (!report.findings.empty())
                all_conform = false;
            // Independent of the number of findings, so a conforming document is passed to
            // annotate_new as well.
            if (r.annotate) {
                QString error;
                const QString out =
                    TemplateChecker::annotate_new(path, report.findings, annotated_names(path, r.output_dir), &error);
                // An empty path signals failure, with the reason in error. The findings gathered
                // above are still reported in that case.
                if (!out.isEmpty()) {
                    entry.insert(QStringLiteral("annotated"), out);
                    if (!r.json)
                        io.err << QStringLiteral("已写出批注文档：") << out << '\n';
                } else {
                    all_conform = false;
                    io.err << QFileInfo(path).fileName() << QStringLiteral("：") << error << '\n';
                }
            }
        }
        // JSON entries are collected because the array can be printed only once it is complete;
        // text reports are written and flushed after each document, so that a long run shows its
        // results as it goes.
        if (r.json)
            json.append(entry);
        else
            io.out << TemplateChecker::report_text(report);
        io.out.flush();
        io.err.flush();
    }
    if (r.json)
        io.out << QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
    io.out.flush();
    return all_conform ? EXIT_OK : EXIT_FAILED;
}

}  // namespace

// Written by hand and not derived from parse, so a change to the options, path counts or exit
// statuses there has to be repeated here.
QString template_help()
{
    return QStringLiteral(
        "用法：quorvane-cli template read 模板 [--json]\n"
        "      quorvane-cli template apply 模板 目标… [选项]\n"
        "      quorvane-cli template apply --map 模板数据.json 目标… [选项]\n"
        "      quorvane-cli template check 模板 文档… [--json] [--annotate] [--output-dir 目录]\n"
        "\n"
        "模板可以是 Word 文档（.docx，取样其格式，文中写的格式要求优先）\n"
        "或写有格式要求的文本文件（.txt，UTF-8、UTF-16 或 GB18030）。\n"
        "\n"
        "read    列出从模板识别出的格式（键 = 值）；未能识别的规则行列在标准错误中。\n"
        "        --json  以 JSON 对象输出，键的顺序与识别顺序相同\n"
        "apply   按模板排版每个目标文档，另存为“原名_formatted.docx”，\n"
        "        从不覆盖目标文档或模板。目标可以是文件或文件夹（递归查找）。\n"
        "        --output-dir 目录   结果保存到该目录（不存在时创建）\n"
        "        --map 文件          使用“template read --json”的输出代替模板\n"
        "        --json              在标准输出中以 JSON 列出每个文档的结果和各类段落数\n"
        "        --quiet             不显示进度和汇总（错误仍显示）\n"
        "        --update-pages      保存后用 LibreOffice 排版结果，把各标题所在页的页码写入目录，\n"
        "                            再保存一次（未安装 LibreOffice 时照常保存并给出提示）\n"
        "        --pdf               同时用 LibreOffice 导出 PDF，保存为结果旁的“结果名.pdf”\n"
        "check   检查每个文档与模板要求不符之处（按类别分组，先列数量）。\n"
        "        --json              以 JSON 列出每个文档的不符之处\n"
        "        --annotate          另存“原名_检查.docx”，在每个不符的段落上加批注\n"
        "        --output-dir 目录   批注文档保存到该目录\n"
        "        --map 文件          使用“template read --json”的输出代替模板\n"
        "  -h, --help                显示本说明\n"
        "\n"
        "退出状态：0 成功（read：模板含可识别的格式；check：全部文档符合要求）；\n"
        "1 模板无可识别格式、读取失败，有文档失败、被跳过或（check）不符合；2 用法错误。\n");
}

// Entry point of the command: parse checks the arguments, then one of the three run functions does
// the work and supplies the exit status. A usage error goes to stderr with EXIT_USAGE before any
// file is touched.
int run_template(const QStringList& args, Io io)
{
    TemplateRequest request;
    if (const QString error = parse(args, request); !error.isEmpty()) {
        io.err << QStringLiteral("错误：") << error << '\n'
               << QStringLiteral("运行“quorvane-cli template --help”查看用法。\n");
        io.err.flush();
        return EXIT_USAGE;
    }
    // Must come before the dispatch: parse stops at --help without checking the rest, so action
    // may be empty here and would fall through to run_apply with no paths.
    if (request.help) {
        io.out << template_help();
        io.out.flush();
        return EXIT_OK;
    }
    if (request.action == QStringLiteral("read"))
        return run_read(request, io);
    if (request.action == QStringLiteral("check"))
        return run_check(request, io);
    // No test is needed for apply, because parse has refused every subcommand other than the
    // three.
    return run_apply(request, io);
}

}  // namespace quorvane::cli
