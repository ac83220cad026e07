#include "core/format/cover_formatter.h"
#include "core/format/run_fonts.h"

#include "core/recognition/document_map.h"
#include "core/format/font_size_names.h"
#include "core/format/heading_formatter.h"
#include "docx/errors.h"
#include "docx/units.h"

#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvane {

namespace cover {

const QMap<QString, double>& WORD_SIZE_MAP() { return chinese_font_sizes(); }

namespace {

// Word refuses run sizes above 1638 points.
constexpr double MAX_FONT_SIZE_PT = 1638;
// Spacing before/after is at most 1584 points (31680 twentieths).
constexpr double MAX_SPACING_PT = 1584;
// No page is wider or taller than 22 inches.
constexpr double MAX_MARGIN_CM = 55.88;

bool is_number_type(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A number, or text that reads as one (blanks around it allowed).
std::optional<double> read_number(const QVariant& value)
{
    if (is_number_type(value)) {
        const double d = value.toDouble();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

}  // namespace

double _font_size(const QVariant& value)
{
    std::optional<double> size;
    if (is_number_type(value)) {
        size = read_number(value);
    } else if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        auto it = WORD_SIZE_MAP().find(text);
        size = it != WORD_SIZE_MAP().end() ? std::optional<double>(*it) : read_number(text);
    }
    if (!size || *size <= 0 || *size > MAX_FONT_SIZE_PT)
        return 12;
    return *size;
}

const QMap<QString, QString>& ALIGN_MAP()
{
    static const QMap<QString, QString> map = {{"左对齐", "left"},   {"居中", "center"}, {"居中对齐", "center"},
                                               {"右对齐", "right"}, {"两端对齐", "both"}};
    return map;
}

QString _alignment(const QString& name)
{
    return ALIGN_MAP().value(name.trimmed(), QStringLiteral("center"));
}

std::optional<QString> _color(const QString& name)
{
    if (name == QStringLiteral("自动"))
        return QStringLiteral("000000");
    auto it = COLOR_MAP().find(name);
    if (it == COLOR_MAP().end() || !it->has_value())
        return std::nullopt;
    return (*it)->hex();
}

double _pt(const QVariant& value)
{
    const std::optional<double> pt = read_number(value);
    if (!pt || *pt < 0)
        return 0;
    return std::min(*pt, MAX_SPACING_PT);
}

const QRegularExpression& DATE_RE()
{
    static const QRegularExpression re(
        QStringLiteral("(\\d{4}\\s*年\\s*\\d{1,2}\\s*月|\\d{4}[-/.]\\d{1,2}[-/.]\\d{1,2}|日期|Date)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

bool is_kind_line(const QString& text)
{
    QString t = text;
    t.remove(QRegularExpression(QStringLiteral("\\s+")));
    if (t.isEmpty() || t.size() > 30)
        return false;
    // An optional school (and faculty) name, an optional degree, the kind,
    // an optional bracketed second kind or a class year.
    static const QRegularExpression re(
        QStringLiteral("^(\\S{2,20}?(大学|学院|学校))?(普通高等(学校|教育))?"
                       "(本科生?|专科生?|硕士(研究生)?|博士(研究生)?|研究生|学士|高职)?"
                       "(毕业|学位|学士学位|硕士学位|博士学位|专业学位|工程硕士学位)?"
                       "(论文|设计|报告|设计说明书|论文（设计）|设计（论文）)"
                       "([（(](论文|设计|报告)[)）])?(\\d{4}届)?$"),
        QRegularExpression::UseUnicodePropertiesOption);
    // Its English form: "Bachelor's Thesis", "Master Degree Thesis".
    static const QRegularExpression english(
        QStringLiteral("^(bachelor|master|doctor|doctoral|undergraduate|graduate|graduation)(['’]?s)?(degree)?"
                       "(thesis|dissertation|design|project|paper)$"),
        QRegularExpression::CaseInsensitiveOption);
    if (english.match(t).hasMatch())
        return true;
    const QRegularExpressionMatch m = re.match(t);
    if (!m.hasMatch())
        return false;
    // The kind itself: a bare "论文" or "设计" names nothing.
    static const QRegularExpression degree(QStringLiteral("毕业|学位|本科|专科|硕士|博士|学士|研究生"));
    return degree.match(t.mid(std::max<qsizetype>(m.capturedEnd(1), 0))).hasMatch();
}

}  // namespace cover

namespace {

using docx::Element;
using docx::HeaderFooterKind;
using docx::HeaderFooterType;
using docx::Paragraph;

// Map readers that apply the documented defaults when a key is missing.
bool get_bool(const QVariantMap& map, const QString& key, bool fallback)
{
    auto it = map.find(key);
    return it == map.end() || !it->isValid() ? fallback : it->toBool();
}

QString get_text(const QVariantMap& map, const QString& key, const QString& fallback)
{
    auto it = map.find(key);
    if (it == map.end() || !it->isValid())
        return fallback;
    const QString text = it->toString().trimmed();
    return text.isEmpty() ? fallback : text;
}

QVariantMap get_map(const QVariantMap& map, const QString& key)
{
    auto it = map.find(key);
    if (it == map.end())
        return {};
    if (it->typeId() == QMetaType::QJsonObject)
        return it->toJsonObject().toVariantMap();
    return it->toMap();
}

// A page margin in centimetres: missing gives the default; anything that is
// not a number from 0 up to the largest page size is refused, since a
// negative or huge margin would give a document Word cannot lay out.
double margin_cm(const QVariantMap& page, const QString& key, double fallback)
{
    auto it = page.find(key);
    if (it == page.end() || !it->isValid())
        return fallback;
    const std::optional<double> cm = cover::is_number_type(*it) || it->typeId() == QMetaType::QString
                                         ? cover::read_number(*it)
                                         : std::nullopt;
    if (!cm)
        throw docx::InvalidValueError(
            QStringLiteral("封面页边距“%1”必须是数字，当前值为“%2”").arg(key, it->toString()));
    if (*cm < 0 || *cm > cover::MAX_MARGIN_CM)
        throw docx::InvalidValueError(
            QStringLiteral("封面页边距“%1”超出范围（0～%2 厘米）：%3").arg(key).arg(cover::MAX_MARGIN_CM).arg(*cm));
    return *cm;
}

// A section break that starts a new page (every kind but "continuous" and
// "nextColumn"; no w:type means "nextPage").
bool ends_page_with_section(const Paragraph& paragraph)
{
    const Element sect_pr = paragraph.properties().child("w:sectPr");
    if (!sect_pr)
        return false;
    const QString type = sect_pr.child("w:type").attr("w:val");
    return type != QLatin1String("continuous") && type != QLatin1String("nextColumn");
}

void set_page_margins(Element sect_pr, const QVariantMap& page)
{
    const double top = margin_cm(page, "top_margin_cm", 2.8);
    const double bottom = margin_cm(page, "bottom_margin_cm", 2.8);
    const double left = margin_cm(page, "left_margin_cm", 2.6);
    const double right = margin_cm(page, "right_margin_cm", 2.6);

    Element margins = docx::page_margins(sect_pr);
    margins.set_attr("w:top", docx::units::mm_to_twips(top * 10));
    margins.set_attr("w:bottom", docx::units::mm_to_twips(bottom * 10));
    margins.set_attr("w:left", docx::units::mm_to_twips(left * 10));
    margins.set_attr("w:right", docx::units::mm_to_twips(right * 10));
}

// Empties a header or footer part: every paragraph keeps only its
// properties. Runs, and what wraps runs (simple fields, hyperlinks, content
// controls, tracked insertions), go, so no page number or text survives a
// later field update. Paragraphs inside text boxes go with the run that
// holds the text box.
void empty_part(Element root)
{
    // Collect first: clearing a paragraph frees the ones nested in it.
    std::vector<Element> outer;
    for (const Element& p : root.descendants("w:p")) {
        if (!p.ancestor("w:p"))
            outer.push_back(p);
    }
    for (const Element& p : outer) {
        for (Element child : p.children()) {
            if (!child.is("w:pPr"))
                child.remove();
        }
    }
}

// True when `root` is shown by some other (section, kind) reference than the
// first section's first page.
bool part_shared(docx::Document& document, int section_count, HeaderFooterType type, Element root)
{
    static constexpr std::array<HeaderFooterKind, 3> kinds = {HeaderFooterKind::Default, HeaderFooterKind::First,
                                                              HeaderFooterKind::Even};
    for (int s = 0; s < section_count; ++s) {
        for (HeaderFooterKind kind : kinds) {
            if (s == 0 && kind == HeaderFooterKind::First)
                continue;
            if (document.own_header_footer(s, type, kind) == root)
                return true;
        }
    }
    return false;
}

// Lines of a cover's administrative block: classification numbers, secrecy
// level, student number, UDC, school codes. They are never the title.
bool is_registry_line(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral("^(中图)?(分类号|密级|学号|UDC|学校代码|单位代码|代码|论文编号|编号|保密期限|索书号)"),
        QRegularExpression::CaseInsensitiveOption);
    QString t = text;
    t.remove(QRegularExpression(QStringLiteral("\\s+")));
    return re.match(t).hasMatch();
}

// A line of a cover laid out as a form: a table cell, a label with an
// underlined or tabbed fill-in ("学　号\t2151202", "姓名：____"), or a label
// of a cover's form followed by its value ("指导教师　陈海宴", "论文题目：…").
// The author sized and aligned such lines alike; none of them is the title,
// the unit or the date line.
bool is_form_line(const Paragraph& p)
{
    if (p.ancestor("w:tc"))
        return true;
    for (const docx::Run& run : p.text_runs()) {
        const Element u = run.properties().child("w:u");
        if (u && u.attr("w:val") != QLatin1String("none") && !run.text().isEmpty())
            return true;
    }
    const QString text = p.text();
    // A tab after the line's first words is the gap before a fill-in; tabs
    // in front of the words only indent them.
    qsizetype first = 0;
    while (first < text.size() && text.at(first).isSpace())
        ++first;
    if (first < text.size() && text.indexOf(QLatin1Char('\t'), first) > first)
        return true;
    static const QRegularExpression blanks(QStringLiteral("[_＿]{3,}"));
    if (blanks.match(text).hasMatch())
        return true;
    // The label, its letters often spread out ("学　　号"), then a colon or
    // a blank, then the value.
    static const QRegularExpression labelled = [] {
        const QStringList labels = {
            "论文题目", "设计题目", "课题名称", "题目",   "作者姓名", "作者",     "学生姓名", "姓名",     "班级学号",
            "学号",     "学院",     "院别",     "院系",   "系别",     "专业名称", "专业班级", "专业",     "班级",
            "年级",     "学科",     "学位类别", "校外指导教师", "指导教师", "指导老师", "导师", "起止日期",
            "完成日期", "提交日期", "答辩日期", "设计地点"};
        QStringList spread;
        for (const QString& label : labels) {
            QStringList letters;
            for (const QChar c : label)
                letters << QString(c);
            spread << letters.join(QStringLiteral("\\s*"));
        }
        return QRegularExpression(QStringLiteral("^\\s*(%1)(\\s*[:：]\\s*|\\s+)\\S").arg(spread.join(QLatin1Char('|'))),
                                  QRegularExpression::UseUnicodePropertiesOption);
    }();
    return labelled.match(text).hasMatch();
}

// Effective font size of a paragraph in half-points, as a reader sees it:
// the largest of its text runs, each from its own w:sz, else the paragraph
// style chain, else the document defaults (10.5 points without any).
class EffectiveSizes {
public:
    explicit EffectiveSizes(docx::Document& document) : document_(document)
    {
        const Element defaults =
            document.styles_root().child("w:docDefaults").child("w:rPrDefault").child("w:rPr").child("w:sz");
        default_ = defaults.attr_int("w:val", 21);
    }
    int of(const Paragraph& p)
    {
        const int base = of_style(p.style_id());
        int best = 0;
        for (const docx::Run& run : p.text_runs()) {
            if (run.text().trimmed().isEmpty())
                continue;
            const Element sz = run.properties().child("w:sz");
            best = std::max(best, sz ? sz.attr_int("w:val", base) : base);
        }
        return best;
    }

private:
    int of_style(const QString& style_id)
    {
        QString id = style_id;
        if (id.isEmpty()) {
            for (const Element& st : document_.styles_root().children("w:style"))
                if (st.attr("w:type") == QLatin1String("paragraph") &&
                    (st.attr("w:default") == QLatin1String("1") || st.attr("w:default") == QLatin1String("true"))) {
                    id = st.attr("w:styleId");
                    break;
                }
        }
        for (int depth = 0; depth < 16 && !id.isEmpty(); ++depth) {
            const Element st = document_.style_by_id(id);
            if (!st)
                break;
            if (const Element sz = st.child("w:rPr").child("w:sz"))
                return sz.attr_int("w:val", default_);
            id = st.child("w:basedOn").attr("w:val");
        }
        return default_;
    }
    docx::Document& document_;
    int default_ = 21;
};

// The width of the section's text column in twentieths of a point (A4 with
// Word's margins where the section does not say).
int text_width(const Element& sect_pr)
{
    const Element size = sect_pr.child("w:pgSz");
    const Element margins = sect_pr.child("w:pgMar");
    return size.attr_int("w:w", 11906) - margins.attr_int("w:left", 1800) - margins.attr_int("w:right", 1800);
}

// The paragraph's left and right indents in twentieths of a point.
int indents(const Paragraph& p)
{
    const Element ind = p.properties().child("w:ind");
    return std::max(0, ind.attr_int("w:left", ind.attr_int("w:start", 0))) +
           std::max(0, ind.attr_int("w:right", ind.attr_int("w:end", 0)));
}

// About how wide `text` is set in `half_points`, in twentieths of a point:
// a full-width letter takes the type size, any other half of it (the Latin
// letters of the Chinese fonts are half-width).
int line_width(const QString& text, int half_points)
{
    double ems = 0;
    for (const QChar c : text)
        ems += c == QLatin1Char('\t') ? 2 : c.unicode() >= 0x2E80 ? 1 : 0.5;
    return static_cast<int>(ems * half_points * 10);
}

// A cover laid out by hand: empty paragraphs space its lines. Its spacing
// is the author's design; adding space before and after would push its
// lines onto the next page. `end` is the first paragraph after the cover's
// page, or after a title block that no break ends: a blank line there
// still spaces the block from what follows.
bool hand_laid(docx::Document& document, const std::vector<Paragraph>& cover, int end, bool title_block)
{
    if (cover.empty())
        return false;
    const std::vector<Paragraph>& all = document.paragraphs();
    const int last = title_block ? std::max(end, document.paragraph_index(cover.back()))
                                 : document.paragraph_index(cover.back()) - 1;
    for (int i = 0; i <= last && i < static_cast<int>(all.size()); ++i) {
        const Paragraph& p = all[static_cast<size_t>(i)];
        if (p.text().trimmed().isEmpty() && p.descendants("w:drawing").empty() && p.descendants("w:pict").empty())
            return true;
    }
    return false;
}

// True when the part shows anything: text or a field (a page number).
bool shows_something(const Element& root)
{
    if (!root)
        return false;
    for (const Element& t : root.descendants("w:t"))
        if (!t.text().trimmed().isEmpty())
            return true;
    return !root.descendants("w:instrText").empty() || !root.descendants("w:fldSimple").empty();
}

}  // namespace

bool CoverFormatter::_has_page_break(const Paragraph& paragraph)
{
    for (const Element& br : paragraph.descendants("w:br")) {
        if (br.attr("w:type") == QLatin1String("page"))
            return true;
    }
    return false;
}

std::vector<Paragraph> CoverFormatter::_cover_paragraphs(docx::Document& document, bool auto_first_page)
{
    std::vector<Paragraph> cover;
    if (!auto_first_page)
        return cover;
    for (const Paragraph& p : document.paragraphs()) {
        if (!p.text().trimmed().isEmpty())
            cover.push_back(p);
        if (_has_page_break(p) || ends_page_with_section(p))
            break;
    }
    return cover;
}

void CoverFormatter::_set_vertical_alignment(Element sect_pr, const QString& mode)
{
    sect_pr.remove_children("w:vAlign");
    sect_pr.ensure_child("w:vAlign")
        .set_attr("w:val", mode == QStringLiteral("整体居中") ? QStringLiteral("center") : QStringLiteral("top"));
}

void CoverFormatter::_clear_header_footer(docx::Document& document, int section_index)
{
    const std::vector<docx::Section> sections = document.sections();
    if (section_index < 0 || section_index >= static_cast<int>(sections.size()))
        return;
    Element sect_pr = sections[section_index].sect_pr;
    Element title_pg = sect_pr.ensure_child("w:titlePg");
    title_pg.remove_attr("w:val");
    // The first section starts the document: an odd- or even-page start means
    // nothing to Word there, but LibreOffice, given a distinct first page as
    // well, lays out the page after it without its even-page header and page
    // number. Dropping the start type keeps Word's pages and mends that.
    if (section_index == 0) {
        const Element type = sect_pr.child("w:type");
        if (type && (type.attr("w:val") == QLatin1String("oddPage") || type.attr("w:val") == QLatin1String("evenPage")))
            sect_pr.remove_children("w:type");
    }

    const int count = static_cast<int>(sections.size());
    for (HeaderFooterType type : {HeaderFooterType::Header, HeaderFooterType::Footer}) {
        Element own = document.own_header_footer(section_index, type, HeaderFooterKind::First);
        if (!own) {
            // Nothing of its own: a new empty part, so the header this
            // section would inherit stays as it is for the pages showing it.
            document.create_header_footer(section_index, type, HeaderFooterKind::First);
            continue;
        }
        // A later section without a first-page part of its own shows this
        // one; give it a copy before this one is emptied.
        if (section_index + 1 < count &&
            !document.own_header_footer(section_index + 1, type, HeaderFooterKind::First))
            document.create_header_footer(section_index + 1, type, HeaderFooterKind::First, own);
        if (part_shared(document, count, type, own))
            own = document.create_header_footer(section_index, type, HeaderFooterKind::First, own);
        empty_part(own);
    }
}

void CoverFormatter::_apply_paragraph(Paragraph& paragraph, const QVariantMap& config, double default_size)
{
    Element ppr = paragraph.ensure_properties();
    ppr.ensure_child("w:jc").set_attr("w:val", cover::_alignment(get_text(config, "alignment", "居中")));

    Element spacing = ppr.ensure_child("w:spacing");
    spacing.set_attr("w:before", docx::units::pt_to_twips(cover::_pt(config.value("space_before"))));
    spacing.set_attr("w:after", docx::units::pt_to_twips(cover::_pt(config.value("space_after"))));
    // Spacing in lines and automatic spacing would win over the values above.
    for (const char* name : {"w:beforeLines", "w:afterLines", "w:beforeAutospacing", "w:afterAutospacing"})
        spacing.remove_attr(name);

    const QString font = get_text(config, "font_name", "宋体");
    const QVariant size_value = config.value("font_size");
    const bool size_given = size_value.isValid() && !size_value.toString().trimmed().isEmpty();
    const double size = size_given ? cover::_font_size(size_value) : default_size;
    const int half_points = docx::units::pt_to_half_points(size);
    const bool bold = get_bool(config, "bold", false);
    const bool italic = get_bool(config, "italic", false);
    const std::optional<QString> color = cover::_color(get_text(config, "color_name", "自动"));

    for (docx::Run& run : paragraph.runs()) {
        Element rpr = run.ensure_properties();
        set_run_font(rpr, font);

        Element b = rpr.ensure_child("w:b");
        if (bold)
            b.remove_attr("w:val");
        else
            b.set_attr("w:val", QStringLiteral("0"));
        Element i = rpr.ensure_child("w:i");
        if (italic)
            i.remove_attr("w:val");
        else
            i.set_attr("w:val", QStringLiteral("0"));

        if (color) {
            Element c = rpr.ensure_child("w:color");
            c.set_attr("w:val", *color);
            for (const char* name : {"w:themeColor", "w:themeTint", "w:themeShade"})
                c.remove_attr(name);
        }
        rpr.ensure_child("w:sz").set_attr("w:val", half_points);
    }
}

namespace {

// What a styled cover line must keep: its spacing on a hand-laid cover, its
// size where the configured one would no longer make the title the largest
// line.
struct LineLook {
    Element spacing;                 // a copy of w:spacing, or empty
    std::vector<QString> run_sizes;  // w:sz of each direct run ("" for none)
};

LineLook remember(const Paragraph& p)
{
    LineLook look;
    if (const Element sp = p.properties().child("w:spacing"))
        look.spacing = sp.deep_copy();
    for (const docx::Run& run : p.runs())
        look.run_sizes.push_back(run.properties().child("w:sz").attr("w:val"));
    return look;
}

void restore_spacing(Paragraph& p, LineLook& look)
{
    Element ppr = p.ensure_properties();
    ppr.remove_children("w:spacing");
    if (look.spacing) {
        ppr.ensure_child("w:spacing").insert_before(look.spacing);
        ppr.child("w:spacing").next().remove();  // the empty one made to place the copy
        look.spacing = {};
    }
}

void restore_sizes(Paragraph& p, const LineLook& look)
{
    const std::vector<docx::Run> runs = p.runs();
    for (size_t i = 0; i < runs.size() && i < look.run_sizes.size(); ++i) {
        Element rpr = runs[i].properties();
        if (look.run_sizes[i].isEmpty())
            rpr.remove_children("w:sz");
        else
            rpr.ensure_child("w:sz").set_attr("w:val", look.run_sizes[i]);
    }
}

// Sets every run of `p` in `half_points`.
void set_sizes(Paragraph& p, int half_points)
{
    for (const docx::Run& run : p.runs()) {
        Element rpr = run.properties();
        if (!rpr)
            continue;
        rpr.ensure_child("w:sz").set_attr("w:val", half_points);
        if (Element cs = rpr.child("w:szCs"))
            cs.set_attr("w:val", half_points);
    }
}

void free_copy(LineLook& look)
{
    if (look.spacing)
        look.spacing.remove();
}

}  // namespace

int CoverFormatter::format_document(docx::Document& document, const QVariantMap& config)
{
    return format_document_with(document, config, nullptr);
}

int CoverFormatter::format_document(docx::Document& document, const QVariantMap& config, const DocumentMap& map)
{
    return format_document_with(document, config, &map);
}

int CoverFormatter::format_document(docx::Document& document, const QVariantMap& config,
                                    const std::vector<docx::Paragraph>& headings)
{
    return format_document_with(document, config, nullptr, headings);
}

int CoverFormatter::format_document_with(docx::Document& document, const QVariantMap& config,
                                         const DocumentMap* given, const std::vector<Paragraph>& headings)
{
    if (config.isEmpty() || !get_bool(config, "enabled", true))
        return 0;
    const bool auto_detect = get_bool(config, "auto_detect_first_page", true);
    if (!auto_detect)
        return 0;

    // The cover is what the document map found; on a first page that runs
    // into the text (no break ends it), the title block it opens with;
    // without either (a document without front-matter landmarks), the first
    // page's lines, unless that page holds an abstract, the contents or a
    // chapter: such a page is no cover.
    // Only where the cover and the title block end is asked: without a
    // fitting map, those are found without building the whole map.
    const DocumentMap::FrontBounds bounds =
        given && given->paragraph_count() == static_cast<int>(document.paragraphs().size())
            ? DocumentMap::FrontBounds{given->cover_end(), given->title_block_end(), given->first_page_landmark()}
            : DocumentMap::front_bounds(document);
    const bool has_cover = bounds.cover_end > 0;
    std::vector<Paragraph> cover;
    const bool title_block = !has_cover && bounds.title_block_end > 0;
    if (const int end = has_cover ? bounds.cover_end : bounds.title_block_end; end > 0) {
        const std::vector<Paragraph>& all = document.paragraphs();
        for (int i = 0; i < end && i < static_cast<int>(all.size()); ++i)
            if (!all[static_cast<size_t>(i)].text().trimmed().isEmpty())
                cover.push_back(all[static_cast<size_t>(i)]);
    } else if (!bounds.first_page_landmark) {
        cover = _cover_paragraphs(document, true);
    }
    if (cover.empty())
        return 0;

    // The first section: the one ending at the first w:sectPr. A body
    // without any gets its own, on an A4 page.
    std::vector<docx::Section> sections = document.sections();
    if (sections.empty()) {
        Element sect_pr = document.body().ensure_child("w:sectPr");
        Element size = sect_pr.ensure_child("w:pgSz");
        size.set_attr("w:w", 11906);
        size.set_attr("w:h", 16838);
        sections = document.sections();
        if (sections.empty())
            return 0;
    }
    Element sect_pr = sections.front().sect_pr;

    // Margins and vertical alignment belong to the whole first section: they
    // are set only where that section is the cover alone, so the pages after
    // a cover sharing its section keep their layout.
    const std::vector<Paragraph>& all = document.paragraphs();
    const int cover_last = document.paragraph_index(cover.back());
    const int section_last = sections.front().paragraph ? document.paragraph_index(sections.front().paragraph)
                                                          : static_cast<int>(all.size()) - 1;
    bool cover_alone = true;
    for (int i = cover_last + 1; i <= section_last && i < static_cast<int>(all.size()); ++i)
        if (!all[static_cast<size_t>(i)].text().trimmed().isEmpty())
            cover_alone = false;
    // Without a break after it, the cover runs to the section's end; where
    // Word's last layout began a page inside it (w:lastRenderedPageBreak),
    // it is more than one page (a title page follows the cover on the next
    // page), and that page keeps its room.
    for (size_t i = 1; i < cover.size() && cover_alone; ++i)
        if (!cover[i].descendants("w:lastRenderedPageBreak").empty())
            cover_alone = false;
    const int source_width = text_width(sect_pr);
    if (cover_alone) {
        const QVariantMap page = get_map(config, "page");
        set_page_margins(sect_pr, page);
        _set_vertical_alignment(sect_pr, get_text(page, "vertical_mode", "整体居中"));
    }
    if (get_bool(config, "exclude_header_footer", true)) {
        // Only a cover page that shows a header or footer has one to exclude.
        bool shown = false;
        const bool own_first = sect_pr.child("w:titlePg") && sect_pr.child("w:titlePg").attr("w:val") != QLatin1String("0");
        for (HeaderFooterType type : {HeaderFooterType::Header, HeaderFooterType::Footer})
            shown = shown || shows_something(document.own_header_footer(0, type, own_first ? HeaderFooterKind::First
                                                                                            : HeaderFooterKind::Default));
        if (shown)
            _clear_header_footer(document, 0);
    }

    // The lines that may carry a role: the administrative block (分类号, 密级,
    // 学号, UDC …) and the lines of a form never do.
    std::vector<Paragraph> lines;
    std::vector<int> form_lines_before;  // of each line, the form lines above it
    int form_lines = 0;
    for (const Paragraph& p : cover) {
        if (is_form_line(p)) {
            ++form_lines;
        } else if (!is_registry_line(p.text())) {
            lines.push_back(p);
            form_lines_before.push_back(form_lines);
        }
    }
    if (lines.empty())
        return 0;
    // A subtitle or unit line sits right above or below the line it belongs
    // to; a form between them leaves it without that role.
    auto together = [&](int a, int b) { return form_lines_before[size_t(a)] == form_lines_before[size_t(b)]; };

    // The main title is the line in the largest type, the first of equals;
    // the subtitle the line after it. A line naming the thesis's kind
    // ("本科毕业设计（论文）"), often the largest, is no title where the
    // thesis's own title follows it before the form: that line is the title
    // then, and the kind line keeps the author's look.
    EffectiveSizes sizes(document);
    const int n = static_cast<int>(lines.size());
    auto largest = [&](int from, auto accept) {
        int at = -1, best = -1;
        for (int i = from; i < n; ++i) {
            const int sz = sizes.of(lines[size_t(i)]);
            if (accept(i) && sz > best) {
                best = sz;
                at = i;
            }
        }
        return at;
    };
    int title_at = largest(0, [](int) { return true; });
    std::vector<bool> kind(size_t(n), false);
    if (cover::is_kind_line(lines[size_t(title_at)].text())) {
        for (int i = 0; i < n; ++i)
            kind[size_t(i)] = cover::is_kind_line(lines[size_t(i)].text());
        const int kind_at = title_at;
        const int own = largest(kind_at + 1, [&](int i) {
            return together(kind_at, i) && !kind[size_t(i)] &&
                   !cover::DATE_RE().match(lines[size_t(i)].text().trimmed()).hasMatch();
        });
        if (own >= 0)
            title_at = own;
        else
            kind.assign(size_t(n), false);
    }
    const int subtitle_at =
        title_at + 1 < n && together(title_at, title_at + 1) && !kind[size_t(title_at + 1)] ? title_at + 1 : -1;

    // The date is the last line that reads as one below the title (and the
    // subtitle where there is one).
    int date_at = -1;
    for (int i = n - 1; i >= title_at + (subtitle_at >= 0 ? 2 : 1); --i) {
        if (cover::DATE_RE().match(lines[i].text().trimmed()).hasMatch()) {
            date_at = i;
            break;
        }
    }
    if (date_at < 0 && n - title_at >= 4)
        date_at = n - 1;
    const int unit_at = date_at - 1 >= title_at + 2 && together(date_at - 1, date_at) ? date_at - 1 : -1;

    const bool keep_spacing = hand_laid(document, cover, bounds.title_block_end, title_block);
    struct Styled {
        Paragraph paragraph;
        LineLook look;
        int source_size = 0;  // half-points, as the author had it
    };
    std::vector<Styled> styled;
    auto style_line = [&](int at, const char* key, double default_size) {
        const QVariantMap map = get_map(config, key);
        if (at < 0 || !get_bool(map, "enabled", true))
            return false;
        Paragraph p = lines[static_cast<size_t>(at)];
        // A line styled as a heading keeps its role's place (the lines
        // around it keep theirs) but not a cover look over the heading's.
        if (std::find(headings.begin(), headings.end(), p) != headings.end())
            return false;
        LineLook look = remember(p);
        const int source_size = sizes.of(p);
        _apply_paragraph(p, map, default_size);
        if (keep_spacing)
            restore_spacing(p, look);
        styled.push_back({p, std::move(look), source_size});
        return true;
    };
    int count = 0;
    const bool title_styled = style_line(title_at, "title", 22);
    count += title_styled;
    count += style_line(subtitle_at, "subtitle", 14);
    count += style_line(unit_at, "unit", 12);
    count += style_line(date_at, "date", 12);

    // The title must stay the cover's largest line: where another line is now
    // at least as large, the title keeps the size the author gave it. A title
    // page that no break ends runs into the text: every line of it counts,
    // and a heading as large as the title outgrows it.
    // A kind line left as the author had it is no rival: it is often the
    // cover's largest line by design.
    auto is_kind = [&](const Paragraph& p) {
        for (int i = 0; i < n; ++i)
            if (kind[size_t(i)] && lines[size_t(i)] == p)
                return true;
        return false;
    };
    if (title_styled) {
        Paragraph title = styled.front().paragraph;
        const int title_size = sizes.of(title);
        bool outgrown = false;
        for (const Paragraph& p : title_block ? document.paragraphs() : cover) {
            if (p == title || is_kind(p))
                continue;
            const int sz = sizes.of(p);
            const bool before = document.paragraph_index(p) < document.paragraph_index(title);
            if (sz > title_size || ((before || title_block) && sz == title_size))
                outgrown = true;
        }
        if (outgrown)
            restore_sizes(title, styled.front().look);
    }
    // A line the author fitted on one line of the page stays on one: where
    // the new size would wrap it, it keeps its own. Where the cover's margins
    // narrow the column, a line that nearly filled the author's column
    // fills no more of the new one (its size shrinks with the column), since
    // the width of its letters is only estimated here.
    const int width = text_width(sect_pr);
    for (Styled& s : styled) {
        const QString text = s.paragraph.text().trimmed();
        const int room = width - indents(s.paragraph);
        const int source_room = source_width - indents(s.paragraph);
        if (room <= 0 || line_width(text, s.source_size) > source_room)
            continue;
        if (line_width(text, sizes.of(s.paragraph)) > room)
            restore_sizes(s.paragraph, s.look);
        const int size = sizes.of(s.paragraph);
        if (size >= s.source_size && room < source_room && line_width(text, size) * 10 > room * 9)
            set_sizes(s.paragraph,
                      std::max(2, static_cast<int>(static_cast<long long>(s.source_size) * room / source_room)));
    }
    for (Styled& s : styled)
        free_copy(s.look);
    return count;
}

}  // namespace quorvane
