// Formatting a copy of a document after a template data map.
#include "core/template/template_apply.h"

#include "core/format/header_footer_formatter.h"
#include "core/recognition/document_map.h"
#include "core/template/template_kinds.h"
#include "core/template/template_look.h"
#include "core/template/template_values.h"
#include "docx/effective_format.h"
#include "docx/units.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace quorvane {

using docx::Element;
using docx::Paragraph;
using docx::Run;
namespace tv = template_values;

namespace {

QString value_of(const TemplateData& data, const QString& key) { return data.value(key).trimmed(); }

// The size the paragraph's first run with text states, or 12.
double paragraph_size(const Paragraph& p)
{
    for (const Run& r : p.runs()) {
        if (r.text().trimmed().isEmpty())
            continue;
        bool ok = false;
        const int hp = r.properties().child("w:sz").attr("w:val").toInt(&ok);
        if (ok && hp >= 2 && hp <= 3276)
            return hp / 2.0;
        break;
    }
    return 12;
}

int twips(double pt) { return static_cast<int>(std::lround(pt * 20.0)); }

void set_space(Paragraph& p, const char* points_attr, const char* lines_attr, const char* auto_attr, double pt)
{
    Element spacing = p.ensure_properties().ensure_child("w:spacing");
    spacing.set_attr(points_attr, twips(pt));
    // Line-based and automatic spacing win over twentieths in Word.
    spacing.remove_attr(lines_attr);
    spacing.remove_attr(auto_attr);
}

}  // namespace

bool TemplateApplier::_has_style_values(const TemplateData& data, const QString& prefix)
{
    for (const auto& [key, value] : data.items())
        if (key.startsWith(prefix) && !value.trimmed().isEmpty())
            return true;
    return false;
}

void TemplateApplier::_set_alignment(Paragraph& paragraph, const QString& text)
{
    const QString t = text.trimmed();
    QString jc;
    if (t == QStringLiteral("左对齐"))
        jc = QStringLiteral("left");
    else if (t == QStringLiteral("居中") || t == QStringLiteral("居中对齐"))
        jc = QStringLiteral("center");
    else if (t == QStringLiteral("右对齐"))
        jc = QStringLiteral("right");
    else if (t == QStringLiteral("两端对齐"))
        jc = QStringLiteral("both");
    else
        return;
    paragraph.ensure_properties().ensure_child("w:jc").set_attr("w:val", jc);
}

void TemplateApplier::_apply_paragraph_values(Paragraph& paragraph, const TemplateData& data, const QString& prefix,
                                              Mode mode)
{
    QString font_text, size_text, color_text;
    switch (mode) {
    case Mode::Cover:
        font_text = value_of(data, prefix + QStringLiteral("_font"));
        size_text = font_text;
        color_text = value_of(data, prefix + QStringLiteral("_color"));
        break;
    case Mode::Combined:
        font_text = value_of(data, prefix);
        size_text = font_text;
        color_text = value_of(data, prefix + QStringLiteral(".color"));
        break;
    case Mode::Separate:
        font_text = value_of(data, prefix + QStringLiteral(".font"));
        size_text = value_of(data, prefix + QStringLiteral(".size"));
        color_text = value_of(data, prefix + QStringLiteral(".color"));
        break;
    }
    const tv::FontNames names = tv::split_font_names(tv::_combined_font_name(font_text));
    // A size text in separate mode may be a bare number ("12"); in a font
    // text only a size name or a size with its unit counts.
    std::optional<double> size;
    if (mode == Mode::Separate)
        size = tv::font_size_pt(size_text);
    else {
        const QString without_font = QString(size_text).remove(tv::_combined_font_name(size_text));
        if (!without_font.trimmed().isEmpty())
            size = tv::font_size_pt(without_font);
    }
    const bool bold = tv::says_bold(font_text);
    const std::optional<QString> color = tv::color_hex(color_text);

    if (!names.empty() || size || bold || color) {
        for (Run run : paragraph.text_runs()) {
            Element rpr = run.ensure_properties();
            if (!names.empty()) {
                Element fonts = rpr.ensure_child("w:rFonts");
                if (!names.east_asia.isEmpty()) {
                    fonts.set_attr("w:eastAsia", names.east_asia);
                    fonts.remove_attr("w:eastAsiaTheme");
                }
                if (!names.latin.isEmpty()) {
                    fonts.set_attr("w:ascii", names.latin);
                    fonts.set_attr("w:hAnsi", names.latin);
                    fonts.remove_attr("w:asciiTheme");
                    fonts.remove_attr("w:hAnsiTheme");
                }
            }
            if (size) {
                const int hp = static_cast<int>(std::lround(*size * 2.0));
                rpr.ensure_child("w:sz").set_attr("w:val", hp);
                rpr.ensure_child("w:szCs").set_attr("w:val", hp);
            }
            if (bold)
                rpr.ensure_child("w:b").remove_attr("w:val");
            if (color) {
                Element c = rpr.ensure_child("w:color");
                c.set_attr("w:val", *color);
                c.remove_attr("w:themeColor");
                c.remove_attr("w:themeTint");
                c.remove_attr("w:themeShade");
            }
        }
    }
    if (mode == Mode::Separate) {
        _set_alignment(paragraph, value_of(data, prefix + QStringLiteral(".alignment")));
        _set_paragraph_spacing(paragraph, data, prefix);
    }
}

void TemplateApplier::_set_paragraph_spacing(Paragraph& paragraph, const TemplateData& data, const QString& prefix,
                                             bool with_indent)
{
    const std::optional<double> stated = tv::font_size_pt(value_of(data, prefix + QStringLiteral(".size")));
    const double size = stated ? *stated : paragraph_size(paragraph);

    if (const auto pt = tv::_spacing_pt(value_of(data, prefix + QStringLiteral(".before")), size))
        set_space(paragraph, "w:before", "w:beforeLines", "w:beforeAutospacing", *pt);
    if (const auto pt = tv::_spacing_pt(value_of(data, prefix + QStringLiteral(".after")), size))
        set_space(paragraph, "w:after", "w:afterLines", "w:afterAutospacing", *pt);
    if (const auto line = tv::line_spacing(value_of(data, prefix + QStringLiteral(".line_spacing")))) {
        Element spacing = paragraph.ensure_properties().ensure_child("w:spacing");
        spacing.set_attr("w:line", line->line());
        spacing.set_attr("w:lineRule", line->line_rule());
    }
    if (!with_indent)
        return;
    const QString indent_text = value_of(data, prefix + QStringLiteral(".indent"));
    // "二级：2字符" describes the second contents level, not this paragraph.
    if (indent_text.startsWith(QStringLiteral("二级")))
        return;
    if (const auto pt = tv::length_pt(indent_text, size, tv::MAX_INDENT_PT, true)) {
        Element ind = paragraph.ensure_properties().ensure_child("w:ind");
        // Character-based indents win over twentieths in Word.
        ind.remove_attr("w:firstLineChars");
        ind.remove_attr("w:hangingChars");
        if (*pt < 0) {
            ind.set_attr("w:hanging", twips(-*pt));
            ind.remove_attr("w:firstLine");
        } else {
            ind.set_attr("w:firstLine", twips(*pt));
            ind.remove_attr("w:hanging");
        }
    }
}

void TemplateApplier::_apply_shared_caption_values(Paragraph& paragraph, const TemplateData& data)
{
    _set_alignment(paragraph, value_of(data, QStringLiteral("caption.alignment")));
    if (const auto pt = tv::_spacing_pt(value_of(data, QStringLiteral("caption.spacing")), paragraph_size(paragraph)))
        set_space(paragraph, "w:after", "w:afterLines", "w:afterAutospacing", *pt);
}

QVariantMap TemplateApplier::_header_footer_config(const TemplateData& data, int section_count,
                                                  const QString& front_format)
{
    const bool header_on = _has_style_values(data, QStringLiteral("header"));
    const bool footer_on = _has_style_values(data, QStringLiteral("footer"));
    if (!header_on && !footer_on)
        return {};
    auto font_name = [&](const QString& key) {
        const QString name = tv::_combined_font_name(value_of(data, key));
        // Only one name reaches the header/footer formatter: the East-Asian
        // one, which the Chinese text of a header shows.
        const tv::FontNames names = tv::split_font_names(name);
        if (!names.east_asia.isEmpty())
            return names.east_asia;
        if (!names.latin.isEmpty())
            return names.latin;
        return QStringLiteral("宋体");
    };
    auto font_size = [&](const QString& key) {
        const QString text = value_of(data, key);
        const QString rest = QString(text).remove(tv::_combined_font_name(text));
        return tv::font_size_pt(rest).value_or(10.0);
    };
    auto alignment = [&](const QString& key) {
        const QString a = value_of(data, key);
        return a.isEmpty() ? QStringLiteral("居中") : a;
    };

    QVariantMap header{{QStringLiteral("enabled"), header_on},
                       {QStringLiteral("font_name"), font_name(QStringLiteral("header.font"))},
                       {QStringLiteral("font_size"), font_size(QStringLiteral("header.font"))},
                       {QStringLiteral("bold"), tv::says_bold(value_of(data, QStringLiteral("header.font")))},
                       {QStringLiteral("alignment"), alignment(QStringLiteral("header.alignment"))}};
    const QString content = value_of(data, QStringLiteral("header.content"));
    // A header showing the chapter title cannot be written as one text for
    // every page: the document keeps its own wording, restyled.
    const bool chapter_title = content.contains(QStringLiteral("{章标题}")) || content.contains(QStringLiteral("{章编号}"));
    if (!content.isEmpty() && !chapter_title)
        header.insert(QStringLiteral("content"), content);
    // The running header goes where the document showed one; a document
    // that showed none in its main matter gets it on every page there.
    header.insert(QStringLiteral("header_where_shown"), true);
    if (const auto mm = tv::_distance_mm(value_of(data, QStringLiteral("header.distance"))))
        header.insert(QStringLiteral("top_margin"), *mm);

    const QString footer_format = value_of(data, QStringLiteral("footer.page_format"));
    const QString footer_font = font_name(QStringLiteral("footer.font"));
    const double footer_size = font_size(QStringLiteral("footer.font"));
    const QString footer_position = alignment(QStringLiteral("footer.alignment"));
    QVariantMap footer{{QStringLiteral("enabled"), footer_on},
                       {QStringLiteral("font_name"), footer_font},
                       {QStringLiteral("font_size"), footer_size},
                       {QStringLiteral("page_position"), footer_position},
                       {QStringLiteral("page_num_format"),
                        footer_format.isEmpty() ? QStringLiteral("阿拉伯数字") : footer_format}};
    // No page start: each section keeps where its count starts (a front
    // matter counted with the chapters goes on counting into them).
    auto rule = [&](const QString& format) {
        return QVariantMap{{QStringLiteral("page_num_format"), format},
                           {QStringLiteral("page_position"), footer_position},
                           {QStringLiteral("font_name"), footer_font},
                           {QStringLiteral("font_size"), footer_size}};
    };
    QVariantMap rules{
        {QStringLiteral("enabled"), section_count > 1},
        {QStringLiteral("preface"), rule(front_format.isEmpty() ? QStringLiteral("罗马数字（大写）") : front_format)},
        {QStringLiteral("body"), rule(footer_format.isEmpty() ? QStringLiteral("阿拉伯数字") : footer_format)}};
    return {{QStringLiteral("enabled"), true},
            {QStringLiteral("separate_font_kinds"), true},
            {QStringLiteral("keep_unset"), true},
            {QStringLiteral("header"), header},
            {QStringLiteral("footer"), footer},
            {QStringLiteral("section_page_rules"), rules}};
}

QString TemplateApplier::_front_matter_format(docx::Document& doc)
{
    return _front_matter_format(doc, DocumentMap::build(doc));
}

QString TemplateApplier::_front_matter_format(docx::Document& doc, const DocumentMap& map)
{
    const std::vector<docx::Section> sections = doc.sections();
    const int first_body = map.first_chapter() >= 0 ? map.first_body_section() : 1;
    for (int s = std::min(first_body, static_cast<int>(sections.size())) - 1; s >= 0; --s) {
        const QString fmt = sections[static_cast<size_t>(s)].sect_pr.child("w:pgNumType").attr("w:fmt");
        if (fmt.isEmpty())
            continue;
        if (fmt == QLatin1String("lowerRoman"))
            return QStringLiteral("罗马数字（小写）");
        if (fmt == QLatin1String("upperRoman"))
            return QStringLiteral("罗马数字（大写）");
        if (fmt == QLatin1String("chineseCountingThousand"))
            return QStringLiteral("中文数字（大写）");
        if (fmt.startsWith(QLatin1String("chinese")) || fmt.startsWith(QLatin1String("ideograph")))
            return QStringLiteral("中文数字");
        if (fmt == QLatin1String("lowerLetter"))
            return QStringLiteral("小写字母");
        if (fmt == QLatin1String("upperLetter"))
            return QStringLiteral("大写字母");
        return QStringLiteral("阿拉伯数字");
    }
    return QStringLiteral("阿拉伯数字");
}

int TemplateApplier::_apply_header_footer_values(docx::Document& doc, const TemplateData& data)
{
    const DocumentMap map = DocumentMap::build(doc);
    QVariantMap config
        = _header_footer_config(data, static_cast<int>(doc.sections().size()), _front_matter_format(doc, map));
    if (config.isEmpty())
        return 0;
    // The template's header and page numbers are the main matter's: the
    // cover and the front pages keep what they showed, and a main matter
    // that shares a section with front pages gets a section of its own
    // (where a page break stood, a next-page break, so no page moves).
    // The check reads the sections from the same paragraph on.
    config.insert(QStringLiteral("main_matter_start"), main_matter_start(map));
    return HeaderFooterFormatter::format_document(doc, config, map);
}

int TemplateApplier::_apply_page_setup(docx::Document& doc, const TemplateData& data,
                                       const std::vector<docx::Element>& hand_laid)
{
    const std::optional<tv::PaperSize> paper = tv::paper_size(value_of(data, QStringLiteral("page.paper")));
    const std::pair<const char*, const char*> sides[] = {{"page.margin_top", "w:top"},
                                                         {"page.margin_bottom", "w:bottom"},
                                                         {"page.margin_left", "w:left"},
                                                         {"page.margin_right", "w:right"}};
    std::vector<std::pair<const char*, int>> margins;
    for (const auto& [key, attr] : sides)
        if (const auto mm = tv::_distance_mm(value_of(data, QString::fromUtf8(key))))
            margins.emplace_back(attr, docx::units::mm_to_twips(*mm));
    if (!paper && margins.empty())
        return 0;
    int count = 0;
    for (const docx::Section& section : doc.sections()) {
        Element sect_pr = section.sect_pr;
        if (std::find(hand_laid.begin(), hand_laid.end(), sect_pr) != hand_laid.end())
            continue;
        if (paper) {
            Element size = sect_pr.ensure_child("w:pgSz");
            const bool landscape = size.attr("w:orient") == QLatin1String("landscape");
            size.set_attr("w:w", landscape ? paper->height : paper->width);
            size.set_attr("w:h", landscape ? paper->width : paper->height);
        }
        if (!margins.empty()) {
            Element m = docx::page_margins(sect_pr);
            for (const auto& [attr, twips] : margins)
                m.set_attr(attr, twips);
        }
        ++count;
    }
    return count;
}

namespace {

// Writes one kind's run values to a paragraph's runs: a value the map gives
// is written where the run does not already show it (bold and italic are
// switched off where the kind is not bold or italic); what the map leaves
// out stays as the author has it.
void write_run_values(docx::FormatResolver& resolver, Paragraph& paragraph, const KindValues& v)
{
    if (!v.run_values())
        return;
    for (Run run : paragraph.text_runs()) {
        if (run.text().trimmed().isEmpty())
            continue;
        // What the run shows matters to the switches alone.
        const docx::EffectiveFormat shown = v.bold || v.italic ? resolver.resolve(paragraph, run) : docx::EffectiveFormat{};
        Element rpr = run.ensure_properties();
        if (!v.fonts.empty()) {
            Element fonts = rpr.ensure_child("w:rFonts");
            if (!v.fonts.east_asia.isEmpty()) {
                fonts.set_attr("w:eastAsia", v.fonts.east_asia);
                fonts.remove_attr("w:eastAsiaTheme");
            }
            if (!v.fonts.latin.isEmpty()) {
                fonts.set_attr("w:ascii", v.fonts.latin);
                fonts.set_attr("w:hAnsi", v.fonts.latin);
                fonts.remove_attr("w:asciiTheme");
                fonts.remove_attr("w:hAnsiTheme");
            }
        }
        auto set_switch = [&](const char* name, const char* cs_name, bool wanted, bool now) {
            if (wanted == now)
                return;
            if (wanted) {
                rpr.ensure_child(name).remove_attr("w:val");
            } else {
                rpr.ensure_child(name).set_attr("w:val", QStringLiteral("0"));
                if (Element cs = rpr.child(cs_name))
                    cs.set_attr("w:val", QStringLiteral("0"));
            }
        };
        if (v.bold)
            set_switch("w:b", "w:bCs", *v.bold, shown.bold);
        if (v.italic)
            set_switch("w:i", "w:iCs", *v.italic, shown.italic);
        if (v.size) {
            const int hp = static_cast<int>(std::lround(*v.size * 2.0));
            rpr.ensure_child("w:sz").set_attr("w:val", hp);
            rpr.ensure_child("w:szCs").set_attr("w:val", hp);
        }
        if (v.color) {
            Element c = rpr.ensure_child("w:color");
            c.set_attr("w:val", *v.color);
            c.remove_attr("w:themeColor");
            c.remove_attr("w:themeTint");
            c.remove_attr("w:themeShade");
        }
    }
}

// Space before or after: lines as Word's line-based spacing (with the
// points beside it for readers that ignore lines), points as twentieths.
// Lines win over points in Word, also lines the paragraph's style gives:
// where the style still shows lines, points come with a zero line count
// that switches them off.
// `shown` is what the paragraph showed before any of these edits: where it
// states no line count of its own, the count it inherits is the one shown.
void write_space(docx::FormatResolver& resolver, Paragraph& paragraph, bool before, const TemplateLength& length,
                 double line_unit, const docx::EffectiveFormat& shown)
{
    const char* points_attr = before ? "w:before" : "w:after";
    const char* lines_attr = before ? "w:beforeLines" : "w:afterLines";
    Element spacing = paragraph.ensure_properties().ensure_child("w:spacing");
    const bool own_lines = spacing.has_attr(lines_attr);
    spacing.remove_attr(before ? "w:beforeAutospacing" : "w:afterAutospacing");
    if (length.relative) {
        spacing.set_attr(lines_attr, static_cast<int>(std::lround(length.value * 100)));
        spacing.set_attr(points_attr, twips(length.value * line_unit));
        return;
    }
    spacing.set_attr(points_attr, twips(length.value));
    spacing.remove_attr(lines_attr);
    const docx::EffectiveFormat inherited = own_lines ? resolver.resolve(paragraph) : shown;
    const std::optional<int>& lines = before ? inherited.before_lines : inherited.after_lines;
    if (lines && *lines != 0)
        spacing.set_attr(lines_attr, 0);
}

// Writes one kind's paragraph values: alignment, spacing, line spacing and
// the first-line (or hanging) indent; characters count at the paragraph's
// own size once the run values are written.
void write_paragraph_values(docx::FormatResolver& resolver, Paragraph& paragraph, KindValues v, double line_unit,
                            bool list_item)
{
    // A list item's indents are its list's.
    if (list_item)
        v.indent.reset();
    const docx::EffectiveFormat shown = resolver.resolve(paragraph);
    if (!v.alignment.isEmpty())
        paragraph.ensure_properties().ensure_child("w:jc").set_attr("w:val", v.alignment);
    if (v.before)
        write_space(resolver, paragraph, true, *v.before, line_unit, shown);
    if (v.after)
        write_space(resolver, paragraph, false, *v.after, line_unit, shown);
    if (v.line) {
        Element spacing = paragraph.ensure_properties().ensure_child("w:spacing");
        spacing.set_attr("w:line", v.line->line());
        spacing.set_attr("w:lineRule", v.line->line_rule());
    }
    if (v.indent) {
        // The edits above leave the runs and the indents as they were.
        const double size = v.size ? *v.size : shown.size_pt;
        const double pt = v.indent->relative ? v.indent->value * size : v.indent->value;
        Element ind = paragraph.ensure_properties().ensure_child("w:ind");
        ind.remove_attr("w:firstLineChars");
        ind.remove_attr("w:hangingChars");
        // Character counts the style gives win over points: zero counts switch them off.
        if (!v.indent->relative) {
            if (shown.first_line_chars && *shown.first_line_chars != 0)
                ind.set_attr("w:firstLineChars", 0);
            if (shown.hanging_chars && *shown.hanging_chars != 0)
                ind.set_attr("w:hangingChars", 0);
        }
        if (pt < 0) {
            ind.set_attr("w:hanging", twips(-pt));
            ind.remove_attr("w:firstLine");
            if (v.indent->relative)
                ind.set_attr("w:hangingChars", static_cast<int>(std::lround(-v.indent->value * 100)));
        } else {
            ind.set_attr("w:firstLine", twips(pt));
            ind.remove_attr("w:hanging");
            if (v.indent->relative)
                ind.set_attr("w:firstLineChars", static_cast<int>(std::lround(v.indent->value * 100)));
        }
    }
}

}  // namespace

TemplateApplyCounts TemplateApplier::_apply_detected_styles(docx::Document& doc, const TemplateData& data)
{
    TemplateApplyCounts counts;
    // Positions are fixed before any edit: restyling never adds or removes
    // body paragraphs.
    const std::vector<Paragraph> paragraphs = doc.paragraphs();
    const TemplateRecognition recognised = TemplateReader::_recognise(doc);
    docx::FormatResolver resolver(doc);
    LookReader looks(doc);

    // Every kind the map holds values for goes to the paragraphs the
    // recognition is sure are of that kind; a cover line is only restyled
    // when it was recognised as the cover's title or subtitle, and keeps
    // its alignment and spacing.
    for_each_valued_paragraph(data, recognised, paragraphs.size(), [&](const ValuedParagraph& v) {
        Paragraph p = paragraphs[static_cast<size_t>(v.index)];
        if (p.text().trimmed().isEmpty())
            return;
        write_run_values(resolver, p, v.values);
        if (v.kind.has_paragraph_values())
            write_paragraph_values(resolver, p, v.values, looks.line_unit(v.section), v.list_item);
        const QString& base = v.kind.base;
        if (base.startsWith(QLatin1String("heading.")))
            ++counts.headings;
        else if (base.startsWith(QLatin1String("caption.")))
            ++counts.captions;
        else if (base.startsWith(QLatin1String("cover.")))
            ++counts.cover;
        else if (base == QLatin1String("toc"))
            ++counts.toc;
        else
            ++counts.body;
    });

    // Headers, footers and the page setup. A cover's or title page's margins
    // place its lines (a top margin of half the page drops the title to the
    // middle): those sections keep theirs. They are named before the header
    // step, which may add a section break of its own.
    std::vector<Element> hand_laid;
    const std::vector<docx::Section> sections = doc.sections();
    for (size_t s = 0; s < sections.size(); ++s)
        if (recognised.hand_laid_section(static_cast<int>(s)))
            hand_laid.push_back(sections[s].sect_pr);
    counts.header_footer = _apply_header_footer_values(doc, data);
    counts.page_setup = _apply_page_setup(doc, data, hand_laid);
    return counts;
}

namespace {

// Opens `target`, formats it after `data` and hands it to `save`, which
// returns the path written.
template <typename Save>
TemplateApplyResult format_and_save(const TemplateData& data, const QString& target, TemplateApplyResult result,
                                    const TemplateProgress& progress, Save&& save,
                                    std::unique_ptr<docx::Document> opened = nullptr)
{
    // Reading, formatting, saving.
    constexpr int steps = 3;
    const auto go_on = [&](int done) {
        if (!progress || progress(done, steps))
            return true;
        result.stopped = true;
        result.message = QStringLiteral("已取消");
        return false;
    };
    try {
        if (!go_on(0))
            return result;
        std::unique_ptr<docx::Document> doc = opened ? std::move(opened) : docx::Document::open(target);
        if (!go_on(1))
            return result;
        result.counts = TemplateApplier::_apply_detected_styles(*doc, data);
        if (!go_on(2))
            return result;
        result.output_path = save(*doc);
        result.ok = true;
        // The file is written whole: a stop asked for during the save comes
        // too late and is not reported as one.
        if (progress)
            progress(steps, steps);
    } catch (const docx::DocxError& e) {
        result.message = TemplateApplier::FAILURE_MESSAGE + QStringLiteral("（") + e.message() + QStringLiteral("）");
    } catch (const std::exception&) {
        result.message = TemplateApplier::FAILURE_MESSAGE;
    }
    return result;
}

}  // namespace

TemplateApplyResult TemplateApplier::_create_formatted_document(const TemplateData& data, const QString& target,
                                                                const QString& output_path,
                                                                const TemplateProgress& progress)
{
    TemplateApplyResult result;
    result.output_path = output_path;
    const QFileInfo target_info(target);
    const QFileInfo output_info(output_path);
    if (output_path.isEmpty()
        || (output_info.exists() && output_info.canonicalFilePath() == target_info.canonicalFilePath())) {
        result.message = QStringLiteral("输出文件不能是目标文档本身");
        return result;
    }
    return format_and_save(data, target, result, progress, [&](docx::Document& doc) {
        doc.save(output_path);
        return output_path;
    });
}

TemplateApplyResult TemplateApplier::_create_formatted_document(const TemplateData& data, const QString& target,
                                                                const docx::NameSequence& names,
                                                                const TemplateProgress& progress)
{
    return _create_formatted_document(data, target, names, nullptr, progress);
}

TemplateApplyResult TemplateApplier::_create_formatted_document(const TemplateData& data, const QString& target,
                                                                const docx::NameSequence& names,
                                                                std::unique_ptr<docx::Document> opened,
                                                                const TemplateProgress& progress)
{
    TemplateApplyResult result;
    result.output_path = names ? names(0) : QString();
    if (result.output_path.isEmpty()) {
        result.message = QStringLiteral("缺少输出文件名");
        return result;
    }
    // A new file never replaces one, so the target itself is never among
    // the names taken.
    return format_and_save(
        data, target, result, progress, [&](docx::Document& doc) { return doc.save_new(names); }, std::move(opened));
}

}  // namespace quorvane
