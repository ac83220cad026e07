#include "core/cover_formatter.h"
#include "core/run_fonts.h"

#include "core/font_size_names.h"
#include "core/heading_formatter.h"
#include "docx/errors.h"
#include "docx/units.h"

#include <QJsonObject>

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

    Element margins = sect_pr.ensure_child("w:pgMar");
    margins.set_attr("w:top", docx::units::mm_to_twips(top * 10));
    margins.set_attr("w:bottom", docx::units::mm_to_twips(bottom * 10));
    margins.set_attr("w:left", docx::units::mm_to_twips(left * 10));
    margins.set_attr("w:right", docx::units::mm_to_twips(right * 10));
    // The schema requires all seven attributes; a new or incomplete w:pgMar
    // gets the usual header/footer distances of an A4 page.
    if (!margins.has_attr("w:header"))
        margins.set_attr("w:header", 851);
    if (!margins.has_attr("w:footer"))
        margins.set_attr("w:footer", 992);
    if (!margins.has_attr("w:gutter"))
        margins.set_attr("w:gutter", 0);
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

int CoverFormatter::format_document(docx::Document& document, const QVariantMap& config)
{
    if (config.isEmpty() || !get_bool(config, "enabled", true))
        return 0;

    std::vector<Paragraph> cover =
        _cover_paragraphs(document, get_bool(config, "auto_detect_first_page", true));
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

    const QVariantMap page = get_map(config, "page");
    set_page_margins(sect_pr, page);
    _set_vertical_alignment(sect_pr, get_text(page, "vertical_mode", "整体居中"));
    if (get_bool(config, "exclude_header_footer", true))
        _clear_header_footer(document, 0);

    int count = 0;
    const int n = static_cast<int>(cover.size());

    const QVariantMap title = get_map(config, "title");
    if (get_bool(title, "enabled", true)) {
        _apply_paragraph(cover[0], title, 22);
        ++count;
    }
    const QVariantMap subtitle = get_map(config, "subtitle");
    if (n >= 2 && get_bool(subtitle, "enabled", true)) {
        _apply_paragraph(cover[1], subtitle, 14);
        ++count;
    }

    int date_index = -1;
    for (int i = n - 1; i >= 2; --i) {
        if (cover::DATE_RE().match(cover[i].text().trimmed()).hasMatch()) {
            date_index = i;
            break;
        }
    }
    if (date_index < 0 && n >= 4)
        date_index = n - 1;
    const int unit_index = date_index - 1 >= 2 ? date_index - 1 : -1;

    const QVariantMap unit = get_map(config, "unit");
    if (unit_index >= 0 && get_bool(unit, "enabled", true)) {
        _apply_paragraph(cover[unit_index], unit, 12);
        ++count;
    }
    const QVariantMap date = get_map(config, "date");
    if (date_index >= 0 && get_bool(date, "enabled", true)) {
        _apply_paragraph(cover[date_index], date, 12);
        ++count;
    }
    return count;
}

}  // namespace quorvane
