#include "core/format/pipeline.h"

#include "core/format/contents_pages.h"
#include "core/format/cover_formatter.h"
#include "core/format/document_cleaner.h"
#include "core/recognition/document_map.h"
#include "core/intake/file_handler.h"
#include "core/format/header_footer_formatter.h"
#include "core/format/heading_formatter.h"
#include "core/format/module_defaults.h"
#include "core/format/toc_formatter.h"
#include "docx/document.h"
#include "core/format/body_service.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#endif

namespace quorvane {

namespace {

QMap<QString, int> empty_caption_detail()
{
    return {{"figures", 0}, {"tables", 0}, {"formulas", 0}, {"total", 0}};
}

// The readable name of an exception's dynamic type ("std::out_of_range").
QString type_name_of(const std::exception& e)
{
    const char* raw = typeid(e).name();
#if defined(__GNUG__)
    int status = 0;
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        const QString name = QString::fromUtf8(demangled);
        std::free(demangled);
        return name;
    }
    std::free(demangled);
#endif
    return QString::fromUtf8(raw);
}

// Backups of files processed at once: one at a time, so that a backup
// folder created for one file is never taken away (an empty folder is
// removed after a failed copy) while another file's copy goes into it.
std::mutex backup_mutex;

std::optional<QString> create_backup_safely(const QString& path)
{
    std::lock_guard<std::mutex> lock(backup_mutex);
    return BackupManager::create_backup(path);
}

// The outline level (0-8) a paragraph's style chain gives it, or -1: its
// own w:outlineLvl, or the nearest one of its style and the styles that
// style is based on; a built-in heading style counts for its level even
// without one (a contents field collects the heading styles by name).
int outline_level(docx::Document& document, const docx::Paragraph& paragraph)
{
    auto level_of = [](const docx::Element& ppr) {
        const docx::Element lvl = ppr.child("w:outlineLvl");
        if (!lvl || !lvl.has_attr("w:val"))
            return std::optional<int>();
        bool ok = false;
        const int value = lvl.attr("w:val").trimmed().toInt(&ok);
        return std::optional<int>(ok && value >= 0 && value < 9 ? value : -1);
    };
    if (const std::optional<int> own = level_of(paragraph.properties()))
        return *own;
    static const QRegularExpression heading_name(QStringLiteral("^heading ([1-9])$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    docx::Element style = paragraph.style_id().isEmpty() ? document.style_by_name(QStringLiteral("Normal"))
                                                         : document.style_by_id(paragraph.style_id());
    for (int depth = 0; depth < 20 && style; ++depth) {
        if (const std::optional<int> level = level_of(style.child("w:pPr")))
            return *level;
        if (const QRegularExpressionMatch m = heading_name.match(style.child("w:name").attr("w:val")); m.hasMatch())
            return m.captured(1).toInt() - 1;
        const QString based = style.child("w:basedOn").attr("w:val");
        if (based.isEmpty())
            break;
        style = document.style_by_id(based);
    }
    return -1;
}

// Whether the body holds a contents field (TOC), which Word and LibreOffice
// fill from the outline levels of the whole document when it is updated.
bool has_contents_field(docx::Document& document)
{
    static const QRegularExpression toc(QStringLiteral("^\\s*TOC(\\s|$)"), QRegularExpression::CaseInsensitiveOption);
    for (const docx::Element& instr : document.body().descendants("w:instrText"))
        if (toc.match(instr.text()).hasMatch())
            return true;
    for (const docx::Element& field : document.body().descendants("w:fldSimple"))
        if (toc.match(field.attr("w:instr")).hasMatch())
            return true;
    return false;
}

// The cover's lines that the document's contents field would list (an
// outline level from their style or their own) are set to body text
// (level 9), so that the updated contents begin after the cover. Without a
// contents field nothing is changed: a first page the map takes for a
// cover may open with a real heading.
void keep_cover_out_of_contents(docx::Document& document, const DocumentMap& map)
{
    const std::vector<docx::Paragraph>& all = document.paragraphs();
    std::vector<docx::Paragraph> outlined;
    for (int i = 0; i < map.cover_end() && i < static_cast<int>(all.size()); ++i)
        if (map.role(i) == ParagraphRole::Cover && outline_level(document, all[static_cast<std::size_t>(i)]) >= 0)
            outlined.push_back(all[static_cast<std::size_t>(i)]);
    if (outlined.empty() || !has_contents_field(document))
        return;
    for (docx::Paragraph& p : outlined)
        p.ensure_properties().ensure_child("w:outlineLvl").set_attr("w:val", 9);
}

}  // namespace

QList<int> left_alone_in(const BatchOptions& options, const QString& path)
{
    if (options.left_alone.isEmpty())
        return {};
    // A bare file name (the command line's form) names the document of that
    // name wherever it lies; a path only the document there.
    const QFileInfo info(path);
    for (const QString& key : {path, info.absoluteFilePath(), info.fileName()})
        if (auto it = options.left_alone.constFind(key); it != options.left_alone.constEnd())
            return *it;
    return {};
}

BatchOptions default_batch_options()
{
    BatchOptions o;
    o.heading_config = default_heading_config();
    o.caption_config = default_caption_config();
    o.toc_config = default_toc_config();
    o.cover_config = default_cover_config();
    o.header_footer_config = default_header_footer_config();
    o.body_range_config = default_body_range_config();
    o.body_style_config = default_body_style_config();
    return o;
}

BatchOptions all_modules_options()
{
    BatchOptions o = default_batch_options();
    o.apply_heading = o.apply_body_style = o.apply_caption = true;
    o.apply_header_footer = o.apply_toc = o.apply_cover = true;
    return o;
}

ProcessResult format_file(const QString& path, const BatchOptions& o)
{
    std::unique_ptr<docx::Document> document;
    return format_file(path, o, document);
}

void finish_pages(ProcessResult& result, docx::Document& document, const BatchOptions& o,
                  const std::function<bool()>& keep_going)
{
    if (!result.success || (!o.update_pages && !o.export_pdf))
        return;
    PagesRequest request;
    request.update_pages = o.update_pages;
    request.export_pdf = o.export_pdf;
    // A result written over its source may replace that source's PDF too.
    request.overwrite_pdf = !o.save_as_new;
    request.control.timeout_ms = o.layout_timeout_ms;
    request.control.keep_going = keep_going;
    const PagesOutcome outcome = update_pages_and_pdf(document, result.output_path, request);
    result.notices << outcome.notices;
    result.pdf_path = outcome.pdf_path;
}

ProcessResult format_file(const QString& path, const BatchOptions& o, std::unique_ptr<docx::Document>& document,
                          const std::function<bool()>& keep_going)
{
    ProcessResult result;
    result.file_path = path;
    try {
        const std::optional<QString> backup = create_backup_safely(path);
        if (!document)
            document = docx::Document::open(path);
        docx::Document& doc = *document;
        // Writing over the source is allowed only once a copy of it exists.
        // (Checked after opening, so that a missing or unreadable file is
        // reported as what it is.)
        if (!o.save_as_new && !backup)
            throw docx::SaveError(QStringLiteral("无法创建备份，已放弃覆盖原文件"));

        ProcessResult counts;
        counts.caption_detail = empty_caption_detail();

        // What every paragraph and table is, recognised once for all steps.
        // The steps before the clean-up change formats and texts, not which
        // paragraphs there are, so the map stays valid until then.
        DocumentMap map = DocumentMap::build(doc);
        // The cover panel's "不应用标题格式" and "不应用正文格式", unchecked:
        // the cover's lines take part in the heading and the body step as any
        // other paragraph (the cover is found first, and keeps its bounds).
        const bool cover_step = o.apply_cover && !o.cover_config.isEmpty() &&
                                o.cover_config.value(QStringLiteral("enabled"), true).toBool();
        auto cover_takes_part = [&](const char* key) {
            return cover_step && map.has_cover() && !o.cover_config.value(QString::fromLatin1(key), true).toBool();
        };
        // The cover's lines that read as headings take the heading look once
        // the cover step has styled the cover around them, so that the other
        // lines take the roles and looks they take with the box checked.
        const bool cover_headings = o.apply_heading && cover_takes_part("exclude_heading");
        std::vector<docx::Paragraph> cover_heading_lines;
        std::vector<HeadingLevel> cover_heading_levels;
        if (cover_headings) {
            const std::vector<docx::Paragraph>& all = doc.paragraphs();
            DocumentMap given(map);
            for (int index : given.take_cover_headings()) {
                cover_heading_lines.push_back(all[static_cast<std::size_t>(index)]);
                cover_heading_levels.push_back(*given.paragraph(index).level);
            }
        }
        // "排除目录", checked: no contents lists a cover line, whatever
        // outline level its style gives it.
        if (cover_step && map.has_cover() && o.cover_config.value(QStringLiteral("exclude_toc"), true).toBool())
            keep_cover_out_of_contents(doc, map);

        if (o.apply_body_style && o.body_range_config && o.body_style_config) {
            std::optional<DocumentMap> with_cover;
            if (cover_takes_part("exclude_body")) {
                with_cover.emplace(map);
                // A cover line the heading step takes stays no body text.
                if (cover_headings)
                    with_cover->take_cover_headings();
                with_cover->take_cover_as_text();
            }
            const DocumentMap& body_map = with_cover ? *with_cover : map;
            // One collection serves both the question and the styling.
            std::vector<BodyParagraphEntry> entries =
                collect_body_paragraph_entries(doc, *o.body_range_config, body_map);
            if (!entries.empty())
                counts.body_count =
                    apply_body_style(doc, *o.body_range_config, *o.body_style_config, std::move(entries), body_map);
            else
                result.notices << QStringLiteral("未识别到正文，正文格式已跳过");
        }
        // Paragraphs the user left out in the preview: no heading or caption
        // step takes them as one.
        const QList<int> left_alone = left_alone_in(o, path);
        if (o.apply_heading) {
            std::optional<DocumentMap> heading_map;
            if (!left_alone.isEmpty())
                heading_map.emplace(map).leave_alone(left_alone);
            counts.heading_count =
                HeadingFormatter::format_document(doc, o.heading_config, heading_map ? *heading_map : map);
            if (counts.heading_count == 0)
                result.notices << QStringLiteral("未识别到标题，标题格式已跳过");
        }
        if (o.apply_caption) {
            std::optional<DocumentMap> caption_map;
            if (!left_alone.isEmpty())
                caption_map.emplace(map).leave_alone(left_alone);
            counts.caption_detail = CaptionFormatter::format_document(doc, o.caption_config, o.renumber_captions,
                                                                      caption_map ? *caption_map : map);
            if (counts.caption_detail.value("total", 0) == 0)
                result.notices << QStringLiteral("未识别到题注，题注格式已跳过");
        }
        if (o.apply_header_footer)
            counts.header_footer_count = HeaderFooterFormatter::format_document(doc, o.header_footer_config, map);

        clean_document_spacing(doc, o.preserve_chapter_page_breaks, map);

        if (o.apply_toc) {
            counts.toc_count = TocFormatter::format_document(doc, o.toc_config);
            if (counts.toc_count == 0)
                result.notices << QStringLiteral("未识别到目录，目录格式已跳过");
        }
        if (o.apply_toc || o.apply_body_style || o.apply_heading)
            TocFormatter::mark_fields_for_update(doc);
        // Nothing reads the map any more (the clean-up removed paragraphs:
        // it no longer fits); its texts need not wait through the save, when
        // the document's memory is at its largest.
        map = DocumentMap();

        if (o.apply_cover) {
            // The cover step finds the cover's bounds on the document as it
            // now stands.
            counts.cover_count = CoverFormatter::format_document(doc, o.cover_config, cover_heading_lines);
            if (counts.cover_count == 0)
                result.notices << QStringLiteral("未识别到封面，封面格式已跳过");
        }
        for (std::size_t i = 0; i < cover_heading_lines.size(); ++i) {
            if (const std::optional<HeadingStyle>& style = o.heading_config.get_style(cover_heading_levels[i])) {
                HeadingFormatter::_apply_style(cover_heading_lines[i], *style);
                ++counts.heading_count;
            }
        }
        if (counts.heading_count > 0)
            result.notices.removeAll(QStringLiteral("未识别到标题，标题格式已跳过"));

        // A new result takes the first of its names that is free on disk
        // when it is saved, so that files of this batch, another batch or
        // the window saving at once never take one name.
        QString output = path;
        if (o.save_as_new)
            output = doc.save_new(FileHandler::output_names(path, o.output_dir));
        else
            doc.save(path);

        result.success = true;
        result.output_path = output;
        result.heading_count = counts.heading_count;
        result.body_count = counts.body_count;
        result.caption_detail = counts.caption_detail;
        result.header_footer_count = counts.header_footer_count;
        result.toc_count = counts.toc_count;
        result.cover_count = counts.cover_count;
        finish_pages(result, doc, o, keep_going);
    } catch (const docx::DocxError& e) {
        result.error = QString::fromUtf8(e.type_name()) + QStringLiteral(": ") + e.message();
    } catch (const std::bad_alloc&) {
        result.error = QStringLiteral("MemoryError: 内存不足，无法处理该文档");
    } catch (const std::exception& e) {
        result.error = type_name_of(e) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        result.error = QStringLiteral("Error: 处理该文档时发生未知错误");
    }
    return result;
}

}  // namespace quorvane
