#include "core/format/toc_formatter.h"
#include "core/format/run_fonts.h"

#include "core/format/font_size_names.h"
#include "core/format/caption_formatter.h"
#include "core/format/heading_formatter.h"
#include "core/format/line_grid.h"
#include "core/recognition/caption_vocabulary.h"
#include "docx/effective_format.h"
#include "docx/errors.h"
#include "docx/namespaces.h"
#include "docx/parallel.h"
#include "docx/tree_walk.h"
#include "docx/units.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

namespace quorvane {

namespace {

constexpr auto RE_OPTS = QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression& TOC_STYLE_RE()
{
    static const QRegularExpression re(QStringLiteral("^(TOC|目录)\\s*\\d*"),
                                       RE_OPTS | QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Word's "TOC Heading", and the "目录标题" / "目录题目" of Chinese templates,
// are styles of a title (of the contents, or of another front-matter part
// set like it, such as 主要符号表), never of an entry.
const QRegularExpression& TOC_HEADING_STYLE_RE()
{
    static const QRegularExpression re(QStringLiteral("^(TOC\\s*Heading|目录\\s*(标题|题目))"),
                                       RE_OPTS | QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& PAGE_NUMBER_RE()
{
    static const QRegularExpression re(
        QStringLiteral("^(.*?)(?:\\s*[\\.\\x{2026}]{2,}\\s*|\\t|\\s{2,})(\\d+|[ivxlcdmIVXLCDM]+)$"), RE_OPTS);
    return re;
}

const QRegularExpression& HEADING_RE()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(第\\s*\\d+\\s*章|\\d+(?:\\.\\d+)*[.、\\s]|[一二三四五六七八九十]+、)"), RE_OPTS);
    return re;
}

const QRegularExpression& TITLE_PREFIX_RE()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(第\\s*\\d+\\s*章\\s*|\\d+(?:\\.\\d+)*[.、\\s]+|[一二三四五六七八九十]+、\\s*)"), RE_OPTS);
    return re;
}

const QRegularExpression& LOOKUP_STRIP_RE()
{
    static const QRegularExpression re(QStringLiteral("[\\s.。、，,：:（）()]+"), RE_OPTS);
    return re;
}

const QRegularExpression& DIGITS_RE()
{
    static const QRegularExpression re(QStringLiteral("\\d+"), RE_OPTS);
    return re;
}

const QRegularExpression& DECIMAL_RE()
{
    static const QRegularExpression re(QStringLiteral("\\d+(?:\\.\\d+)?"), RE_OPTS);
    return re;
}

const QRegularExpression& LEADING_NUMBER_RE()
{
    static const QRegularExpression re(QStringLiteral("^\\d+(?:\\.\\d+)*"), RE_OPTS);
    return re;
}

// Unicode decimal digits ("１", "١") as ASCII digits, so that toInt/toDouble read them.
QString ascii_digits(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c.isDigit() && c.unicode() >= 0x80)
            c = QChar(u'0' + c.digitValue());
    }
    return out;
}

int clamp_level(long long n) { return static_cast<int>(std::clamp<long long>(n, 1, 5)); }

long long read_digits(const QString& digits)
{
    bool ok = false;
    const long long n = ascii_digits(digits).toLongLong(&ok);
    return ok ? n : 1000000;  // a run of digits too long to read is simply "very large"
}

QVariant value_or(const QVariantMap& map, const QString& key, const QVariant& fallback)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd() || !it->isValid() || it->isNull())
        return fallback;
    return *it;
}

bool is_number_variant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// ---- paragraph facts, computed once per pass ----

struct ParagraphInfo {
    int index = 0;
    docx::Paragraph paragraph;
    QString text;    // trimmed
    QString style;   // display name
    bool toc_style = false;
    bool title = false;
    bool page_break = false;
};

// A w: element of the given local name (what Element::is("w:NAME") tests).
bool is_w_element(const xmlNode* n, const char* local)
{
    return n->type == XML_ELEMENT_NODE && n->name && std::strcmp(reinterpret_cast<const char*>(n->name), local) == 0
        && n->ns && n->ns->href
        && std::strcmp(reinterpret_cast<const char*>(n->ns->href), docx::ns::W) == 0;
}

// Property elements (of paragraphs, runs, tables, rows, cells, sections)
// hold no runs, so no field characters or field codes: the walk skips them,
// which spares it most of the body's nodes.
bool is_property_element(const xmlNode* n)
{
    if (n->type != XML_ELEMENT_NODE || !n->name)
        return false;
    // Every one of them ends in "Pr": the other elements are told apart by
    // two characters, not six comparisons.
    const char* name = reinterpret_cast<const char*>(n->name);
    const std::size_t length = std::strlen(name);
    if (length < 3 || name[length - 2] != 'P' || name[length - 1] != 'r')
        return false;
    static const char* const NAMES[] = {"pPr", "rPr", "tblPr", "trPr", "tcPr", "sectPr"};
    for (const char* property : NAMES)
        if (is_w_element(n, property))
            return true;
    return false;
}

// Whether `visit` accepts a node below `root` that can hold runs, looked at
// in document order (property elements are passed over); stops at the first.
template <typename Visit>
bool find_under(const xmlNodePtr root, Visit&& visit)
{
    return docx::walk_below(root, [&](xmlNodePtr n) {
        if (visit(n))
            return docx::Walk::Stop;
        return is_property_element(n) ? docx::Walk::Over : docx::Walk::Into;
    });
}

template <typename Visit>
bool walk_body(docx::Document& document, Visit&& visit)
{
    return find_under(document.body().node(), std::forward<Visit>(visit));
}

// The paragraphs a table of contents may consist of, in document order: the
// body paragraphs, and the paragraphs of the content controls that stand
// between them (Word keeps the table it generates in one, marked as the
// "Table of Contents" gallery). A paragraph inside a control carries the
// index of the body paragraph after it.
std::vector<std::pair<docx::Paragraph, int>> toc_candidates(docx::Document& document)
{
    std::vector<std::pair<docx::Paragraph, int>> out;
    out.reserve(document.paragraphs().size());
    int index = 0;
    auto visit = [&](auto&& self, const docx::Element& parent) -> void {
        for (docx::Element c = parent.first_child(); c; c = c.next()) {
            if (c.is("w:p")) {
                out.emplace_back(docx::Paragraph(c), parent.is("w:body") ? index++ : index);
            } else if (c.is("w:sdt")) {
                self(self, c.child("w:sdtContent"));
            } else if (c.is("w:customXml")) {
                self(self, c);
            }
        }
    };
    visit(visit, document.body());
    return out;
}

std::vector<ParagraphInfo> collect_infos(docx::Document& document)
{
    const std::vector<std::pair<docx::Paragraph, int>> paragraphs = toc_candidates(document);
    // The page breaks by walks that only read, on the worker threads.
    std::vector<char> page_breaks(paragraphs.size(), 0);
    docx::in_parallel_ranges(paragraphs.size(), 2000, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            page_breaks[i] = TocFormatter::_has_page_break(paragraphs[i].first);
    });
    std::vector<ParagraphInfo> infos;
    infos.reserve(paragraphs.size());
    QHash<QString, bool> toc_styles;  // a document has few styles: test each once
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const auto& [p, index] = paragraphs[i];
        ParagraphInfo info;
        info.index = index;
        info.paragraph = p;
        info.text = p.text().trimmed();
        info.style = document.style_name(p);
        info.title = TocFormatter::_is_toc_title(info.text);
        // A title line (of the contents or of a list of figures or
        // tables) is never an entry, whatever its style.
        if (!info.title && !TocFormatter::_is_title_line(info.text)) {
            auto known = toc_styles.constFind(info.style);
            if (known == toc_styles.constEnd())
                known = toc_styles.insert(info.style, TocFormatter::_is_toc_style(info.style));
            info.toc_style = *known;
        }
        info.page_break = page_breaks[i] != 0;
        infos.push_back(std::move(info));
    }
    return infos;
}

bool is_toc_entry(const ParagraphInfo& info)
{
    return info.toc_style || (!info.title && PAGE_NUMBER_RE().match(info.text).hasMatch());
}

// `has_toc_field` is asked only when no paragraph has a TOC style (it walks the body).
template <typename HasTocField>
std::vector<TocFormatter::TocItem> find_toc(const std::vector<ParagraphInfo>& infos, HasTocField&& has_toc_field)
{
    using Item = TocFormatter::TocItem;
    using Kind = TocFormatter::ItemKind;
    std::vector<Item> items;
    for (const ParagraphInfo& info : infos) {
        if (info.toc_style)
            items.push_back({Kind::Entry, info.paragraph, TocFormatter::_entry_level(info.style, info.text), info.index});
    }
    if (!items.empty() || has_toc_field()) {
        for (const ParagraphInfo& info : infos) {
            if (info.title) {
                items.push_back({Kind::Title, info.paragraph, 0, info.index});
                break;
            }
        }
        return items;
    }
    // A table of contents typed by hand: a title line followed by lines
    // that end in page numbers, up to the next page break.
    for (size_t i = 0; i < infos.size(); ++i) {
        if (!infos[i].title)
            continue;
        std::vector<Item> entries;
        for (size_t j = i + 1; j < infos.size(); ++j) {
            const ParagraphInfo& info = infos[j];
            if (info.page_break)
                break;
            if (info.text.isEmpty())
                continue;
            if (!is_toc_entry(info))
                break;
            entries.push_back({Kind::Entry, info.paragraph, TocFormatter::_entry_level(info.style, info.text), info.index});
        }
        if (!entries.empty()) {
            items.push_back({Kind::Title, infos[i].paragraph, 0, infos[i].index});
            items.insert(items.end(), entries.begin(), entries.end());
            return items;
        }
    }
    return items;
}

TocFormatter::HeadingPageLookup build_lookup(const std::vector<ParagraphInfo>& infos)
{
    TocFormatter::HeadingPageLookup lookup;
    int page = 1;
    bool inside_toc = false;
    for (const ParagraphInfo& info : infos) {
        if (info.title) {
            inside_toc = true;
            // A break inside the title line itself still starts a page.
            if (info.page_break)
                ++page;
            continue;
        }
        if (inside_toc) {
            if (info.page_break) {
                inside_toc = false;
                ++page;
            }
            continue;
        }
        // Entries of the table itself are not the headings they point to.
        if (!info.toc_style && TocFormatter::_is_heading_like(info.text, info.style)) {
            const QString pg = QString::number(page);
            lookup.add(TocFormatter::_normalize_lookup_text(info.text), pg);
            lookup.add(TocFormatter::_title_key(info.text), pg);
        }
        if (info.page_break)
            ++page;
    }
    return lookup;
}

// ---- element helpers ----

// Every run of the paragraph: direct ones, those of hyperlinks, fields,
// insertions and the like; not the runs of text boxes anchored in it.
std::vector<docx::Run> all_runs(const docx::Paragraph& p)
{
    std::vector<docx::Run> out;
    for (const docx::Element& r : p.descendants("w:r")) {
        if (r.ancestor("w:p") == p)
            out.emplace_back(r);
    }
    return out;
}

// A run whose whole content is text as Paragraph::text reads it.
bool is_plain_run(const docx::Element& run)
{
    for (const docx::Element& c : run.children()) {
        if (c.is("w:rPr") || c.is("w:t") || c.is("w:tab") || c.is("w:cr") || c.is("w:lastRenderedPageBreak"))
            continue;
        if (c.is("w:br")) {
            const QString type = c.attr("w:type");
            if (type.isEmpty() || type == QLatin1String("textWrapping"))
                continue;
        }
        return false;
    }
    return true;
}

// A paragraph whose text lies wholly in plain direct runs: it can be
// rebuilt from its text without losing anything.
bool is_simple_paragraph(const docx::Paragraph& p)
{
    for (const docx::Element& c : p.children()) {
        if (c.is("w:pPr") || c.is("w:bookmarkStart") || c.is("w:bookmarkEnd") || c.is("w:proofErr")
            || c.is("w:permStart") || c.is("w:permEnd"))
            continue;
        if (c.is("w:r") && is_plain_run(c))
            continue;
        return false;
    }
    return true;
}

// The paragraph properties of a style and the styles it is based on, nearest first.
std::vector<docx::Element> style_chain_pprs(docx::Document& document, const QString& style_id)
{
    std::vector<docx::Element> out;
    QString id = style_id;
    for (int depth = 0; depth < 16 && !id.isEmpty(); ++depth) {
        const docx::Element style = document.style_by_id(id);
        if (!style)
            break;
        if (const docx::Element ppr = style.child("w:pPr"))
            out.push_back(ppr);
        id = style.child("w:basedOn").attr("w:val");
    }
    return out;
}

bool style_has_attr(docx::Document& document, const docx::Paragraph& p, std::string_view child,
                    std::string_view attr)
{
    for (const docx::Element& ppr : style_chain_pprs(document, p.style_id())) {
        if (ppr.child(child).has_attr(attr))
            return true;
    }
    return false;
}

void set_alignment(docx::Paragraph& p, const QString& jc)
{
    p.ensure_properties().ensure_child("w:jc").set_attr("w:val", jc);
}

// Space before and after in twentieths of a point. Word reads line-based
// and automatic spacing in preference to these, so those go (or are zeroed
// where the style sets them).
void set_spacing(docx::Document& document, docx::Paragraph& p, int before, int after)
{
    docx::Element sp = p.ensure_properties().ensure_child("w:spacing");
    sp.set_attr("w:before", std::max(0, before));
    sp.set_attr("w:after", std::max(0, after));
    for (const char* a : {"w:beforeAutospacing", "w:afterAutospacing"})
        sp.remove_attr(a);
    for (const char* a : {"w:beforeLines", "w:afterLines"}) {
        sp.remove_attr(a);
        if (style_has_attr(document, p, "w:spacing", a))
            sp.set_attr(a, 0);
    }
}

void set_left_indent(docx::Document& document, docx::Paragraph& p, int left)
{
    docx::Element ind = p.ensure_properties().ensure_child("w:ind");
    ind.set_attr("w:left", left);
    for (const char* a : {"w:start", "w:startChars", "w:leftChars"})
        ind.remove_attr(a);
    if (style_has_attr(document, p, "w:ind", "w:leftChars") || style_has_attr(document, p, "w:ind", "w:startChars"))
        ind.set_attr("w:leftChars", 0);
}

// Whether the paragraph is indented on the left, by itself or by its style.
bool has_left_indent(docx::Document& document, const docx::Paragraph& p)
{
    auto indented = [](const docx::Element& ind) {
        for (const char* a : {"w:left", "w:start", "w:leftChars", "w:startChars"})
            if (ind.attr_int(a, 0) > 0)
                return true;
        return false;
    };
    const docx::Element own = p.properties().child("w:ind");
    if (own && (own.has_attr("w:left") || own.has_attr("w:start") || own.has_attr("w:leftChars") ||
                own.has_attr("w:startChars")))
        return indented(own);
    for (const docx::Element& ppr : style_chain_pprs(document, p.style_id()))
        if (indented(ppr.child("w:ind")))
            return true;
    return false;
}

struct RunStyle {
    QString font_name;
    int half_points = 24;
    bool bold = false;
    bool italic = false;
    std::optional<QString> color;
};

RunStyle run_style_from(const QVariantMap& settings, double default_size)
{
    RunStyle s;
    s.font_name = value_or(settings, QStringLiteral("font_name"), QStringLiteral("宋体")).toString();
    s.half_points = docx::units::pt_to_half_points(
        toc::_font_size(value_or(settings, QStringLiteral("font_size"), default_size)));
    s.bold = value_or(settings, QStringLiteral("bold"), false).toBool();
    s.italic = value_or(settings, QStringLiteral("italic"), false).toBool();
    s.color = toc::_color(value_or(settings, QStringLiteral("color_name"), QStringLiteral("自动")).toString());
    return s;
}

void set_on_off(docx::Element rpr, std::string_view tag, bool on)
{
    docx::Element e = rpr.ensure_child(tag);
    if (on)
        e.remove_attr("w:val");
    else
        e.set_attr("w:val", QStringLiteral("0"));
}

void apply_rpr_style(docx::Element rpr, const RunStyle& s)
{
    set_run_font(rpr, s.font_name);
    set_on_off(rpr, "w:b", s.bold);
    set_on_off(rpr, "w:i", s.italic);
    if (s.color) {
        docx::Element color = rpr.ensure_child("w:color");
        color.set_attr("w:val", *s.color);
        for (const char* a : {"w:themeColor", "w:themeTint", "w:themeShade"})
            color.remove_attr(a);
    }
    rpr.ensure_child("w:sz").set_attr("w:val", s.half_points);
    rpr.ensure_child("w:szCs").set_attr("w:val", s.half_points);
}

void apply_run_style(docx::Run run, const RunStyle& s) { apply_rpr_style(run.ensure_properties(), s); }

// The page-number tab position: "right_tab_cm", else "page_tab_cm", else
// 15.8 cm; never past the right edge of the section's text area (`limit`,
// 0 when unknown), where the number would fall outside the text.
int content_right_edge(const QVariantMap& settings, int limit)
{
    double cm = 15.8;
    for (const char* key : {"right_tab_cm", "page_tab_cm"}) {
        const QVariant v = value_or(settings, QString::fromLatin1(key), QVariant());
        if (!v.isValid())
            continue;
        bool ok = false;
        const double d = ascii_digits(v.toString()).toDouble(&ok);
        if (ok && d > 0) {
            cm = d;
            break;
        }
    }
    const int pos = docx::units::mm_to_twips(cm * 10.0);
    return limit > 0 ? std::min(pos, limit) : pos;
}

// Width of the text area of each section, in section order, with the index
// of the body paragraph that ends it (INT_MAX for the body's own).
struct SectionWidths {
    std::vector<std::pair<int, int>> ends;  // (last paragraph index, width in twips or 0)
    int width_at(int paragraph_index) const
    {
        for (const auto& [end, width] : ends) {
            if (paragraph_index <= end)
                return width;
        }
        return 0;
    }
};

SectionWidths section_widths(docx::Document& document, const std::vector<ParagraphInfo>& infos)
{
    // The index of each paragraph that ends a section (a few): one pass
    // over the infos finds them all.
    const std::vector<docx::Section> sections = document.sections();
    QHash<xmlNodePtr, int> index_of;
    for (const docx::Section& section : sections)
        if (section.paragraph)
            index_of.insert(section.paragraph.node(), INT_MAX);
    if (!index_of.isEmpty())
        for (const ParagraphInfo& info : infos) {
            const auto it = index_of.find(info.paragraph.node());
            if (it != index_of.end())
                *it = info.index;
        }
    SectionWidths widths;
    for (const docx::Section& section : sections) {
        const docx::Element size = section.sect_pr.child("w:pgSz");
        const docx::Element margins = section.sect_pr.child("w:pgMar");
        int width = size.attr_int("w:w", 0) - margins.attr_int("w:left", 0) - margins.attr_int("w:right", 0)
                    - margins.attr_int("w:gutter", 0);
        if (size.attr_int("w:w", 0) <= 0 || width <= 0)
            width = 0;
        const int end = section.paragraph ? index_of.value(section.paragraph.node(), INT_MAX) : INT_MAX;
        widths.ends.emplace_back(end, width);
    }
    return widths;
}

bool is_right_kind(const QString& val) { return val == QLatin1String("right") || val == QLatin1String("end"); }

// Where the text before an entry's first tab (its number: "4.2.4",
// "第一章") ends, in twips from the margin, in type of `half_points`; 0
// without such a tab. An estimate: half-width characters count half a
// character, the others one.
int inner_number_end(docx::Document& document, const docx::Paragraph& p, const QString& entry, int half_points)
{
    const qsizetype tab = entry.indexOf(QLatin1Char('\t'));
    if (tab <= 0)
        return 0;
    const double char_twips = half_points * 10.0;  // one character of the font size
    double width = 0;
    for (const QChar c : entry.left(tab))
        width += c.unicode() < 0x2E80 ? 0.5 : 1.0;
    // The left indent: the paragraph's own, else its style's; character
    // counts (leftChars) win over twips, as in Word.
    double indent = 0;
    auto read = [&](const docx::Element& ind) {
        for (const char* a : {"w:leftChars", "w:startChars"})
            if (ind.has_attr(a)) {
                if (const int chars = ind.attr_int(a, 0); chars > 0) {
                    indent = chars / 100.0 * char_twips;
                    return true;
                }
            }
        for (const char* a : {"w:left", "w:start"})
            if (ind.has_attr(a)) {
                indent = std::max(0, ind.attr_int(a, 0));
                return true;
            }
        return false;
    };
    if (!read(p.properties().child("w:ind")))
        for (const docx::Element& ppr : style_chain_pprs(document, p.style_id()))
            if (read(ppr.child("w:ind")))
                break;
    // The first line starts its own indent further on (or, hanging, back):
    // a style's two-character first-line indent stays under the paragraph's
    // new left indent, and the number begins after both.
    double first = 0;
    auto read_first = [&](const docx::Element& ind) {
        // A hanging indent wins over a first-line one; character counts
        // over twips.
        if (const int chars = ind.attr_int("w:hangingChars", 0); chars > 0)
            first = -chars / 100.0 * char_twips;
        else if (ind.has_attr("w:hanging"))
            first = -std::max(0, ind.attr_int("w:hanging", 0));
        else if (const int line_chars = ind.attr_int("w:firstLineChars", 0); line_chars > 0)
            first = line_chars / 100.0 * char_twips;
        else if (ind.has_attr("w:firstLine"))
            first = std::max(0, ind.attr_int("w:firstLine", 0));
        else
            return false;
        return true;
    };
    if (!read_first(p.properties().child("w:ind")))
        for (const docx::Element& ppr : style_chain_pprs(document, p.style_id()))
            if (read_first(ppr.child("w:ind")))
                break;
    return static_cast<int>(std::lround(std::max(0.0, indent + first) + width * char_twips));
}

// "右对齐" (the default) puts the page number on a right tab stop at the
// text's edge with the leader; "紧随文字" ("左对齐" in older settings) puts
// it straight after the entry text: no stop of its own and no leader.
bool page_number_follows_text(const QVariantMap& settings)
{
    const QString align = value_or(settings, QStringLiteral("page_num_align"), QStringLiteral("右对齐")).toString();
    return align == QStringLiteral("紧随文字") || align == QStringLiteral("左对齐");
}

// Gives the paragraph one right-aligned tab stop at `pos` with the leader.
// The style's own stops are cleared so that the page number goes to this
// one; left stops are kept when the entry text itself holds a tab (a
// number, a tab, the heading text). `number_end` (twips, 0 when unknown) is
// where the number before that inner tab ends in the restyled size: when
// every kept left stop lies before it, the tab would run on to the page
// number's stop and push the heading text over to the page number, so a
// left stop `gap` after the number takes the text.
// Without `right_stop` the right stops are cleared and none is written: the
// tab before the page number goes to the next default stop after the text.
void write_page_tab(docx::Document& document, docx::Paragraph& p, int pos, const std::optional<QString>& leader,
                    bool keep_inner_stops, int number_end = 0, int gap = 0, bool right_stop = true)
{
    struct Stop {
        int pos;
        QString val;
        QString leader;
    };
    std::vector<Stop> stops;
    docx::Element ppr = p.ensure_properties();
    if (docx::Element old = ppr.child("w:tabs")) {
        if (keep_inner_stops) {
            for (const docx::Element& t : old.children("w:tab")) {
                const QString val = t.attr("w:val");
                if (!is_right_kind(val) && val != QLatin1String("clear") && t.attr_int("w:pos", pos) != pos)
                    stops.push_back({t.attr_int("w:pos"), val, t.attr("w:leader")});
            }
        }
        old.remove();
    }
    // The style's left stops are written into the paragraph as well:
    // LibreOffice takes a paragraph's own tab stops in place of its style's
    // rather than with them, and the heading text would lose its stop.
    QSet<int> cleared;  // by a nearer style of the chain
    for (const docx::Element& sppr : style_chain_pprs(document, p.style_id())) {
        for (const docx::Element& t : sppr.child("w:tabs").children("w:tab")) {
            const QString val = t.attr("w:val");
            const int spos = t.attr_int("w:pos", pos);
            const bool known = std::any_of(stops.begin(), stops.end(), [&](const Stop& s) { return s.pos == spos; });
            if (val == QLatin1String("clear")) {
                cleared.insert(spos);
                continue;
            }
            if (spos == pos && right_stop)
                continue;
            if (keep_inner_stops && !is_right_kind(val)) {
                if (!known && !cleared.contains(spos))
                    stops.push_back({spos, val, t.attr("w:leader")});
                continue;
            }
            if (!known)
                stops.push_back({spos, QStringLiteral("clear"), {}});
        }
    }
    bool left_stop = false, room_after_number = false;
    for (const Stop& s : stops) {
        if (s.val == QLatin1String("clear"))
            continue;
        left_stop = true;
        room_after_number = room_after_number || (s.pos >= number_end && s.pos < pos);
    }
    // Only where the author laid the text out on a left stop: without one
    // the tab reached the page number's stop in the source as well.
    if (keep_inner_stops && number_end > 0 && left_stop && !room_after_number && number_end + gap < pos) {
        const int at = number_end + gap;
        if (std::none_of(stops.begin(), stops.end(), [&](const Stop& s) { return s.pos == at; }))
            stops.push_back({at, QStringLiteral("left"), {}});
    }
    if (right_stop)
        stops.push_back({pos, QStringLiteral("right"), leader.value_or(QString())});
    if (stops.empty())
        return;
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.pos < b.pos; });
    docx::Element tabs = ppr.ensure_child("w:tabs");
    for (const Stop& s : stops) {
        docx::Element t = tabs.append_child("w:tab");
        t.set_attr("w:val", s.val);
        if (!s.leader.isEmpty())
            t.set_attr("w:leader", s.leader);
        t.set_attr("w:pos", s.pos);
    }
}

// A new run holding `text` with a copy of `properties`, placed before or after `anchor`.
docx::Run new_run_near(docx::Element anchor, bool before, const QString& text, const docx::Element& properties)
{
    docx::Run run(before ? anchor.insert_new_before("w:r") : anchor.insert_new_after("w:r"));
    if (properties)
        run.append(properties.deep_copy());
    run.set_text(text);
    return run;
}

// Rebuilds a paragraph made of plain runs as the given pieces of text; the
// first text run's properties are kept on the new runs, which take the
// place of the old ones (bookmarks around them stay where they were).
void rebuild_runs(docx::Paragraph& p, const QStringList& pieces)
{
    const std::vector<docx::Run> old = p.runs();
    docx::Element properties;
    for (const docx::Run& r : old) {
        if (!r.text().isEmpty()) {
            properties = r.properties();
            break;
        }
    }
    if (old.empty()) {
        for (const QString& piece : pieces)
            p.add_run(piece, properties);
        return;
    }
    for (const QString& piece : pieces)
        new_run_near(old.front(), true, piece, properties);
    for (docx::Run r : old)
        r.remove();
}

// Splits a plain run at a character offset of its text; returns the second part.
docx::Run split_plain_run(docx::Run run, qsizetype offset)
{
    const QString text = run.text();
    docx::Run tail(run.deep_copy());
    run.insert_after(tail);
    run.set_text(text.left(offset));
    tail.set_text(text.mid(offset));
    return tail;
}

// Removes the last `count` characters of the paragraph's text (separator
// and page number of an entry whose page number should not show). Only
// plain text runs go: every field character and instruction stays, so a
// PAGEREF keeps its begin, separate and end and merely shows nothing.
void drop_text_tail(docx::Paragraph& p, qsizetype count)
{
    if (count <= 0)
        return;
    std::vector<docx::Run> text_runs = p.text_runs();
    qsizetype remaining = count;
    int first = -1;
    for (int i = static_cast<int>(text_runs.size()) - 1; i >= 0 && remaining > 0; --i) {
        const qsizetype len = text_runs[static_cast<size_t>(i)].text().size();
        if (len == 0)
            continue;
        if (len <= remaining) {
            remaining -= len;
            first = i;
            continue;
        }
        // The tail begins inside this run: split it when it is plain text.
        if (!is_plain_run(text_runs[static_cast<size_t>(i)]))
            return;
        docx::Run tail = split_plain_run(text_runs[static_cast<size_t>(i)], len - remaining);
        text_runs.insert(text_runs.begin() + i + 1, tail);
        remaining = 0;
        first = i + 1;
    }
    if (remaining > 0 || first < 0)
        return;
    for (size_t i = static_cast<size_t>(first); i < text_runs.size(); ++i) {
        docx::Run r = text_runs[i];
        if (!r.text().isEmpty() && is_plain_run(r))
            r.remove();
    }
}

// Adds Word's "omit page numbers" switch to the TOC fields that hold any
// of `entries`, so that Word's refresh of the table keeps the numbers off.
void omit_field_page_numbers(docx::Document& document, const QSet<xmlNodePtr>& entries)
{
    if (entries.isEmpty())
        return;
    static const QRegularExpression toc_code(QStringLiteral("^\\s*TOC\\b"), RE_OPTS);
    static const QRegularExpression omit_switch(QStringLiteral("\\\\n(?![A-Za-z])"), RE_OPTS);
    struct OpenField {
        std::vector<docx::Element> instr;
        bool in_code = true;
        bool holds_entry = false;
    };
    std::vector<OpenField> open;
    for (const docx::Element& r : document.body().descendants("w:r")) {
        if (!open.empty() && entries.contains(r.ancestor("w:p").node())) {
            for (OpenField& f : open)
                f.holds_entry = true;
        }
        for (const docx::Element& c : r.children()) {
            if (c.is("w:instrText")) {
                if (!open.empty() && open.back().in_code)
                    open.back().instr.push_back(c);
                continue;
            }
            if (!c.is("w:fldChar"))
                continue;
            const QString type = c.attr("w:fldCharType");
            if (type == QLatin1String("begin")) {
                open.emplace_back();
            } else if (type == QLatin1String("separate")) {
                if (!open.empty())
                    open.back().in_code = false;
            } else if (type == QLatin1String("end") && !open.empty()) {
                const OpenField f = open.back();
                open.pop_back();
                if (!f.holds_entry || f.instr.empty())
                    continue;
                QString code;
                for (const docx::Element& i : f.instr)
                    code += i.text();
                if (!toc_code.match(code).hasMatch() || omit_switch.match(code).hasMatch())
                    continue;
                docx::Element last = f.instr.back();
                const QString text = last.text();
                last.set_text(text + (text.endsWith(QLatin1Char(' ')) ? QString() : QStringLiteral(" "))
                              + QStringLiteral("\\n "));
                if (!open.empty())
                    open.back().holds_entry = true;
            }
        }
    }
}

struct LevelLook {
    QString jc;
    int left = 0;
    // A deeper level whose configured indent is 0: the entries keep the
    // indent they (or their TOC style) have, so the levels stay apart;
    // without one they are indented 2 characters per level.
    bool keep_indent = false;
    int before = 0;
    int after = 0;
    int line = 360;
};

LevelLook level_look(int level, const QVariantMap& s)
{
    LevelLook look;
    const QString align = value_or(s, QStringLiteral("alignment"), QStringLiteral("两端对齐")).toString();
    look.jc = toc::ALIGN_MAP().value(align, QStringLiteral("both"));
    look.left = docx::units::pt_to_twips(
        toc::_length(value_or(s, QStringLiteral("indent"), 2.0 * (level - 1)),
                     value_or(s, QStringLiteral("indent_unit"), QStringLiteral("字符")).toString()));
    if (level > 1 && look.left == 0) {
        look.keep_indent = true;
        look.left = docx::units::pt_to_twips(toc::_length(2.0 * (level - 1), QStringLiteral("字符")));
    }
    look.before = std::max(0, docx::units::pt_to_twips(toc::_length(
        value_or(s, QStringLiteral("space_before"), 0),
        value_or(s, QStringLiteral("space_before_unit"), QStringLiteral("磅")).toString())));
    look.after = std::max(0, docx::units::pt_to_twips(toc::_length(
        value_or(s, QStringLiteral("space_after"), 0),
        value_or(s, QStringLiteral("space_after_unit"), QStringLiteral("磅")).toString())));
    look.line = docx::units::line_multiple_to_line(
        toc::_line_spacing(value_or(s, QStringLiteral("line_spacing"), QStringLiteral("1.5倍行距"))));
    return look;
}

struct EntryContext {
    docx::Document& document;
    const TocFormatter::HeadingPageLookup& lookup;
    // Whether an entry without a page number gets the estimated one: only in
    // a table none of whose entries shows a number. Where the others show
    // theirs, the author left this one without (a part listed without a
    // page, or a broken PAGEREF showing Word's error text), and a guessed
    // number would be wrong.
    bool estimate_missing = true;
    // The contents are typed, not a TOC field: Word rebuilds a field's
    // entries from the headings, so their numbers are the headings' own.
    bool typed = true;
};

// "目录编码样式" of a typed entry: its leading number in the chosen form.
// The number is rewritten in the run that holds it (entries with links
// and page fields keep them); a plain entry whose number is split over
// runs is rebuilt from its text; otherwise the entry stays as it is.
void restyle_entry_number(docx::Paragraph& p, const QVariantMap& settings)
{
    const QString style = value_or(settings, QStringLiteral("number_style"), toc::FOLLOW_HEADINGS()).toString();
    const QString text = p.text();
    qsizetype lead = 0;
    while (lead < text.size() && text.at(lead).isSpace())
        ++lead;
    const auto restyled = toc::_restyle_entry_number(text.mid(lead), style);
    if (!restyled)
        return;
    // The old number and its gap, and what stands in their place.
    const QString rest = toc::_restyle_entry_number_rest(text.mid(lead));
    const qsizetype old_end = text.size() - rest.size();
    const QString number = restyled->left(restyled->size() - rest.size());
    // Runs of blanks before the number (an indent typed as spaces or tabs) stay.
    qsizetype offset = 0;
    for (docx::Run r : p.text_runs()) {
        const QString run_text = r.text();
        if (offset + run_text.size() <= lead) {
            offset += run_text.size();
            continue;
        }
        const qsizetype in_run = old_end - offset;
        if (is_plain_run(r) && run_text.size() >= in_run && run_text.left(in_run) == text.mid(offset, in_run)) {
            r.set_text(text.mid(offset, lead - offset) + number + run_text.mid(in_run));
            return;
        }
        break;
    }
    if (is_simple_paragraph(p))
        rebuild_runs(p, {text.left(lead) + *restyled});
}

void apply_page_number_layout(const EntryContext& ctx, docx::Paragraph& p, const QVariantMap& settings,
                              const QString& fallback_page, int limit)
{
    const QString text = p.text().trimmed();
    auto [entry, page] = TocFormatter::_split_entry_page(text);
    // An empty entry line gets no bare page number.
    if (entry.isEmpty())
        return;
    const bool show = value_or(settings, QStringLiteral("show_page_num"), true).toBool();
    const bool page_in_text = !page.isEmpty();
    if (page.isEmpty() && show && ctx.estimate_missing) {
        page = TocFormatter::_lookup_entry_page(ctx.lookup, entry);
        if (page.isEmpty())
            page = fallback_page;
    }
    if (page.isEmpty())
        return;

    const bool inner_tab = entry.contains(QLatin1Char('\t'));
    const int pos = content_right_edge(settings, limit);
    const auto leader = toc::_tab_leader(
        value_or(settings, QStringLiteral("leader_style"), QStringLiteral("点线(......)")).toString());
    // The restyled number may no longer fit before the author's stop for the
    // heading text; the text then stands the configured spacing after it.
    const int half_points = run_style_from(settings, 12).half_points;
    const int number_end = inner_tab ? inner_number_end(ctx.document, p, entry, half_points) : 0;
    const int number_spacing = docx::units::pt_to_twips(
        toc::_length(value_or(settings, QStringLiteral("number_spacing"), 1.0),
                     value_or(settings, QStringLiteral("number_spacing_unit"), QStringLiteral("字符")).toString()));
    const int gap = std::max(0, number_spacing);

    const bool follows = page_number_follows_text(settings);
    if (is_simple_paragraph(p)) {
        if (show && follows) {
            p.properties().child("w:tabs").remove();
            rebuild_runs(p, {entry, QStringLiteral(" "), page});
        } else if (show) {
            write_page_tab(ctx.document, p, pos, leader, inner_tab, number_end, gap);
            rebuild_runs(p, {entry, QStringLiteral("\t"), page});
        } else {
            p.properties().child("w:tabs").remove();
            rebuild_runs(p, {entry});
        }
        return;
    }

    // Entries with hyperlinks, fields or other content (the tables Word
    // generates): every run and field stays where it is; the layout is
    // reached through the tab stop, added runs and hidden text.
    if (show) {
        write_page_tab(ctx.document, p, pos, leader, inner_tab, number_end, gap, !follows);
        if (!page_in_text) {
            docx::Run last;
            for (const docx::Run& r : p.text_runs()) {
                if (!r.text().isEmpty())
                    last = r;
            }
            if (last) {
                const docx::Element props = last.properties();
                docx::Run tab = new_run_near(last, false, QStringLiteral("\t"), props);
                new_run_near(tab, false, page, props);
            }
        }
    } else {
        p.properties().child("w:tabs").remove();
        // Drop the separator and the number; a PAGEREF field holding the
        // number stays, empty.
        const auto m = PAGE_NUMBER_RE().match(text);
        if (m.hasMatch()) {
            const QString full = p.text();
            qsizetype visible = full.size();
            while (visible > 0 && full.at(visible - 1).isSpace())
                --visible;
            const qsizetype trailing = full.size() - visible;
            // Characters after the entry text, in the trimmed text, plus the
            // trailing blanks the trim removed.
            drop_text_tail(p, (text.size() - m.capturedEnd(1)) + trailing);
        }
    }
}

void apply_title(docx::Paragraph& p, docx::Document& document, const QVariantMap& title)
{
    const QString name = value_or(title, QStringLiteral("alignment"), QStringLiteral("居中对齐")).toString();
    set_alignment(p, toc::ALIGN_MAP().value(name, QStringLiteral("center")));
    set_spacing(document, p, 240, 240);
    const RunStyle style = run_style_from(title, 16);
    for (const docx::Run& r : all_runs(p))
        apply_run_style(r, style);
}

void apply_entry(const EntryContext& ctx, docx::Paragraph& p, int level, const QVariantMap& s,
                 const QString& fallback_page, int limit)
{
    const LevelLook look = level_look(level, s);
    set_alignment(p, look.jc);
    if (!look.keep_indent || !has_left_indent(ctx.document, p))
        set_left_indent(ctx.document, p, look.left);
    set_spacing(ctx.document, p, look.before, look.after);
    docx::Element sp = p.ensure_properties().ensure_child("w:spacing");
    sp.set_attr("w:line", look.line);
    sp.set_attr("w:lineRule", QStringLiteral("auto"));

    if (ctx.typed)
        restyle_entry_number(p, s);
    apply_page_number_layout(ctx, p, s, fallback_page, limit);

    const RunStyle style = run_style_from(s, 12);
    for (const docx::Run& r : all_runs(p))
        apply_run_style(r, style);
}

// Writes a level's look into the definition of the TOC style its entries
// use. Refreshing the TOC field in Word rebuilds the entries from these
// styles, so the restyled table survives the refresh.
void apply_style_definition(docx::Element style, int level, const QVariantMap& s, int limit)
{
    const LevelLook look = level_look(level, s);
    docx::Element ppr = style.ensure_child("w:pPr");
    if (value_or(s, QStringLiteral("show_page_num"), true).toBool()) {
        // The style's left stops stay (the heading text after a number and
        // a tab stands on one); its other stops give way to the page
        // number's.
        const int edge = content_right_edge(s, limit);
        std::vector<std::pair<int, QString>> left_stops;
        for (const docx::Element& t : ppr.child("w:tabs").children("w:tab")) {
            const QString val = t.attr("w:val");
            const int pos = t.attr_int("w:pos", edge);
            if (!is_right_kind(val) && val != QLatin1String("clear") && val != QLatin1String("bar") && pos < edge)
                left_stops.emplace_back(pos, val);
        }
        ppr.child("w:tabs").remove();
        docx::Element tabs = ppr.ensure_child("w:tabs");
        for (const auto& [pos, val] : left_stops) {
            docx::Element t = tabs.append_child("w:tab");
            t.set_attr("w:val", val);
            t.set_attr("w:pos", pos);
        }
        if (!page_number_follows_text(s)) {
            docx::Element tab = tabs.append_child("w:tab");
            tab.set_attr("w:val", QStringLiteral("right"));
            if (const auto leader = toc::_tab_leader(
                    value_or(s, QStringLiteral("leader_style"), QStringLiteral("点线(......)")).toString()))
                tab.set_attr("w:leader", *leader);
            tab.set_attr("w:pos", edge);
        }
        if (!tabs.first_child())
            tabs.remove();
    }
    docx::Element sp = ppr.ensure_child("w:spacing");
    for (const char* a : {"w:beforeLines", "w:afterLines", "w:beforeAutospacing", "w:afterAutospacing"})
        sp.remove_attr(a);
    sp.set_attr("w:before", look.before);
    sp.set_attr("w:after", look.after);
    sp.set_attr("w:line", look.line);
    sp.set_attr("w:lineRule", QStringLiteral("auto"));
    const bool style_indented = [&] {
        for (const char* a : {"w:left", "w:start", "w:leftChars", "w:startChars"})
            if (ppr.child("w:ind").attr_int(a, 0) > 0)
                return true;
        return false;
    }();
    if (!look.keep_indent || !style_indented) {
        docx::Element ind = ppr.ensure_child("w:ind");
        for (const char* a : {"w:start", "w:startChars", "w:leftChars"})
            ind.remove_attr(a);
        ind.set_attr("w:left", look.left);
    }
    ppr.ensure_child("w:jc").set_attr("w:val", look.jc);
    apply_rpr_style(style.ensure_child("w:rPr"), run_style_from(s, 12));
}

}  // namespace

// ---- value translations ----

namespace toc {

const QMap<QString, double>& WORD_SIZE_MAP() { return chinese_font_sizes(); }

const QMap<QString, QString>& ALIGN_MAP()
{
    static const QMap<QString, QString> map = {
        {"左对齐", "left"}, {"居中", "center"}, {"居中对齐", "center"}, {"右对齐", "right"}, {"两端对齐", "both"}};
    return map;
}

double _font_size(const QVariant& value)
{
    double size = 12;
    if (is_number_variant(value)) {
        size = value.toDouble();
    } else {
        const QString text = value.toString().trimmed();
        const auto it = WORD_SIZE_MAP().constFind(text);
        if (it != WORD_SIZE_MAP().constEnd()) {
            size = *it;
        } else {
            bool ok = false;
            const double d = ascii_digits(text).toDouble(&ok);
            size = ok ? d : 12;
        }
    }
    // w:sz holds a positive number of half-points.
    if (!std::isfinite(size) || size <= 0 || size > 1638)
        return 12;
    return size;
}

std::optional<QString> _color(const QString& name)
{
    if (name == QStringLiteral("自动"))
        return QStringLiteral("000000");
    const auto& map = COLOR_MAP();
    const auto it = map.constFind(name);
    if (it != map.constEnd() && it->has_value())
        return (*it)->hex();
    return std::nullopt;
}

double _line_spacing(const QVariant& text)
{
    if (is_number_variant(text)) {
        const double d = text.toDouble();
        return std::isfinite(d) && d > 0 ? d : 1.5;
    }
    const auto m = DECIMAL_RE().match(text.toString());
    if (!m.hasMatch())
        return 1.5;
    const double d = ascii_digits(m.captured(0)).toDouble();
    return d > 0 ? d : 1.5;
}

double _length(const QVariant& value, const QString& unit)
{
    double v = 0;
    if (is_number_variant(value)) {
        v = value.toDouble();
    } else if (value.isValid()) {
        bool ok = false;
        v = ascii_digits(value.toString().trimmed()).toDouble(&ok);
        if (!ok)
            v = 0;
    }
    if (!std::isfinite(v))
        v = 0;
    if (unit == QStringLiteral("厘米"))
        return docx::units::mm_to_pt(v * 10.0);
    if (unit == QStringLiteral("毫米"))
        return docx::units::mm_to_pt(v);
    if (unit == QStringLiteral("字符") || unit == QStringLiteral("行"))
        return v * 12.0;
    return v;
}

std::optional<QString> _tab_leader(const QString& name)
{
    if (name == QStringLiteral("无"))
        return std::nullopt;
    if (name.contains(QStringLiteral("实线")))
        return QStringLiteral("underscore");
    if (name.contains(QStringLiteral("短划线")))
        return QStringLiteral("hyphen");
    return QStringLiteral("dot");
}

const QStringList& NUMBER_STYLES()
{
    static const QStringList styles = {FOLLOW_HEADINGS(), "1.", "1)", "①", "一、", "（一）", "A.", "a.", "Ⅰ"};
    return styles;
}

const QString& FOLLOW_HEADINGS()
{
    static const QString name = QStringLiteral("跟随标题");
    return name;
}

namespace {

// 1 → "A", 26 → "Z", 27 → "AA", 28 → "BB": letters as Word counts them.
QString letters(int value, char16_t first)
{
    const int repeat = (value - 1) / 26 + 1;
    return QString(repeat, QChar(char16_t(first + (value - 1) % 26)));
}

// Roman numerals in the letters of the number forms block (Ⅰ Ⅴ Ⅹ …), as
// they are written in Chinese documents: one letter for 1 to 12 (Ⅻ), the
// tens in letters and the ones in one letter after them (ⅩⅣ).
QString roman(int value)
{
    auto one_letter = [](int n) { return QString(QChar(char16_t(0x2160 + n - 1))); };
    if (value <= 12)
        return one_letter(value);
    static const std::pair<int, const char16_t*> parts[] = {
        {1000, u"Ⅿ"}, {900, u"ⅭⅯ"}, {500, u"Ⅾ"}, {400, u"ⅭⅮ"}, {100, u"Ⅽ"}, {90, u"ⅩⅭ"}, {50, u"Ⅼ"},
        {40, u"ⅩⅬ"}, {10, u"Ⅹ"}};
    QString out;
    int tens = value - value % 10;
    for (const auto& [n, text] : parts)
        for (; tens >= n; tens -= n)
            out += QString::fromUtf16(text);
    if (value % 10)
        out += one_letter(value % 10);
    return out;
}

QString circled(int value)
{
    if (value <= 20)
        return QString(QChar(char16_t(0x2460 + value - 1)));
    if (value <= 35)
        return QString(QChar(char16_t(0x3251 + value - 21)));
    if (value <= 50)
        return QString(QChar(char16_t(0x32B1 + value - 36)));
    return QStringLiteral("(%1)").arg(value);
}

int chinese_value(const QString& text)
{
    return CaptionVocabulary::_chinese_number_to_int(text);
}

// The number an entry opens with: 第X章/节/篇/部分, 1.2 / 1.2.3 (the text
// may follow at once: "1.1引言"), 1 (then a mark or a blank: "2024年…" is
// no number), （一） (1), 一、, ①, A. a), Ⅲ. Group "rest" is what follows
// the number and its blanks.
const QRegularExpression& ENTRY_NUMBER_RE()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:"
                       "第\\s*(?<chapter>\\d+|[零〇一二两三四五六七八九十百]+)\\s*(?:章|节|篇|部分)"
                       "|(?<decimal>\\d+(?:[.．]\\d+)+)(?:[.．、)）](?![\\d])|(?=[^\\d.．]))"
                       "|(?<decimal1>\\d+)(?:[.．、)）](?![\\d])|(?=\\s))"
                       "|[（(](?<bracket>\\d+|[零〇一二两三四五六七八九十百]+)[）)]"
                       "|(?<chinese>[零〇一二两三四五六七八九十百]+)[、.．]"
                       "|(?<circled>[\\x{2460}-\\x{2473}])"
                       "|(?<letter>[A-Za-z])[.．)）、]"
                       "|(?<roman>[\\x{2160}-\\x{216B}])[.．、]?"
                       ")(?<gap>\\s*)(?<rest>\\S.*)$"),
        RE_OPTS | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

int entry_number_value(const QRegularExpressionMatch& m)
{
    auto number = [](const QString& text) {
        bool ok = false;
        const int n = ascii_digits(text).toInt(&ok);
        return ok ? n : chinese_value(text);
    };
    if (const QString t = m.captured(QStringLiteral("chapter")); !t.isEmpty())
        return number(t);
    if (const QString t = m.captured(QStringLiteral("decimal")); !t.isEmpty())
        return number(t.split(QRegularExpression(QStringLiteral("[.．]"))).last());
    if (const QString t = m.captured(QStringLiteral("decimal1")); !t.isEmpty())
        return number(t);
    if (const QString t = m.captured(QStringLiteral("bracket")); !t.isEmpty())
        return number(t);
    if (const QString t = m.captured(QStringLiteral("chinese")); !t.isEmpty())
        return chinese_value(t);
    if (const QString t = m.captured(QStringLiteral("circled")); !t.isEmpty())
        return t.at(0).unicode() - 0x2460 + 1;
    if (const QString t = m.captured(QStringLiteral("letter")); !t.isEmpty())
        return t.at(0).toUpper().unicode() - u'A' + 1;
    if (const QString t = m.captured(QStringLiteral("roman")); !t.isEmpty())
        return t.at(0).unicode() - 0x2160 + 1;
    return 0;
}

}  // namespace

QString _number_in_style(int value, const QString& style)
{
    if (value <= 0 || value > 9999)
        return {};
    if (style == QLatin1String("1."))
        return QStringLiteral("%1.").arg(value);
    if (style == QLatin1String("1)"))
        return QStringLiteral("%1)").arg(value);
    if (style == QStringLiteral("①"))
        return circled(value);
    if (style == QStringLiteral("一、"))
        return caption_number::chinese_numeral(value) + QStringLiteral("、");
    if (style == QStringLiteral("（一）"))
        return QStringLiteral("（%1）").arg(caption_number::chinese_numeral(value));
    if (style == QLatin1String("A."))
        return letters(value, u'A') + QLatin1Char('.');
    if (style == QLatin1String("a."))
        return letters(value, u'a') + QLatin1Char('.');
    if (style == QStringLiteral("Ⅰ"))
        return roman(value);
    return {};
}

QString _restyle_entry_number_rest(const QString& text)
{
    return ENTRY_NUMBER_RE().match(text).captured(QStringLiteral("rest"));
}

std::optional<QString> _restyle_entry_number(const QString& text, const QString& style)
{
    if (!NUMBER_STYLES().contains(style) || style == FOLLOW_HEADINGS())
        return std::nullopt;
    const QRegularExpressionMatch m = ENTRY_NUMBER_RE().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString number = _number_in_style(entry_number_value(m), style);
    if (number.isEmpty())
        return std::nullopt;
    // A tab between number and text stays (the text stands on the author's
    // stop); otherwise one blank, none after a closing mark of Chinese text.
    const QString gap = m.captured(QStringLiteral("gap"));
    QString separator = QStringLiteral(" ");
    if (gap.contains(QLatin1Char('\t')))
        separator = QStringLiteral("\t");
    else if (number.endsWith(QStringLiteral("、")) || number.endsWith(QStringLiteral("）")) || style == QStringLiteral("①"))
        separator.clear();
    return number + separator + m.captured(QStringLiteral("rest"));
}

}  // namespace toc

// ---- recognition ----

void TocFormatter::HeadingPageLookup::add(const QString& key, const QString& page)
{
    if (key.isEmpty() || index.contains(key))
        return;
    index.insert(key, static_cast<int>(entries.size()));
    entries.emplace_back(key, page);
}

bool TocFormatter::_is_toc_style(const QString& style_name)
{
    return TOC_STYLE_RE().match(style_name).hasMatch() && !TOC_HEADING_STYLE_RE().match(style_name).hasMatch();
}

namespace {

// The text without any white space: "目  录" and "图 录" compare as 目录, 图录.
QString without_spaces(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            out.append(c);
    return out;
}

}  // namespace

bool TocFormatter::_is_toc_title(const QString& text)
{
    static const QStringList titles = {QStringLiteral("目 录"), QStringLiteral("CONTENTS"), QStringLiteral("Contents"),
                                       QStringLiteral("目录")};
    return titles.contains(text.trimmed());
}

bool TocFormatter::_is_title_line(const QString& text)
{
    static const QSet<QString> titles = {QStringLiteral("目录"),     QStringLiteral("CONTENTS"),
                                         QStringLiteral("Contents"), QStringLiteral("图录"),     QStringLiteral("表录"),
                                         QStringLiteral("插图目录"), QStringLiteral("附图目录"),
                                         QStringLiteral("图表目录"), QStringLiteral("表格目录"),
                                         QStringLiteral("插图索引"), QStringLiteral("表格索引"),
                                         QStringLiteral("图目录"),   QStringLiteral("表目录")};
    // No title has more than eight letters: a longer line (most of them) is
    // told apart without building its space-free copy.
    constexpr qsizetype LONGEST_TITLE = 8;
    qsizetype letters = 0;
    for (QChar c : text)
        if (!c.isSpace() && ++letters > LONGEST_TITLE)
            return false;
    return titles.contains(without_spaces(text));
}

bool TocFormatter::_is_heading_like(const QString& text, const QString& style_name)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || _is_toc_title(t))
        return false;
    if (style_name.startsWith(QStringLiteral("Heading")) || style_name.startsWith(QStringLiteral("标题")))
        return true;
    // The pattern opens with 第, a digit or a Chinese numeral: a text that
    // opens with any other letter cannot match, and most body text does.
    const QChar first = t.front();
    if (first.isLetter() && first != QChar(u'第') && !QStringView(u"一二三四五六七八九十").contains(first))
        return false;
    return HEADING_RE().match(t).hasMatch();
}

bool TocFormatter::_has_page_break(const docx::Paragraph& paragraph)
{
    return find_under(paragraph.node(), [](xmlNodePtr n) {
        return is_w_element(n, "br") && docx::Element(n).attr("w:type") == QLatin1String("page");
    });
}

bool TocFormatter::_document_has_field(docx::Document& document, const QString& name)
{
    // The field's name is the code's first word: " TOC \o" as Word writes
    // it, and "TOC \o" without the leading blank as other writers do.
    const QRegularExpression code(QStringLiteral("(^|\\s)") + QRegularExpression::escape(name) + QStringLiteral("(\\s|$)"));
    // Stops at the first field code that names the field.
    return walk_body(document, [&](xmlNodePtr n) {
        return is_w_element(n, "instrText") && code.match(docx::Element(n).text()).hasMatch();
    });
}

int TocFormatter::_entry_level(const QString& style_name, const QString& text)
{
    const auto digits = DIGITS_RE().match(style_name);
    if (digits.hasMatch())
        return clamp_level(read_digits(digits.captured(0)));
    const auto number = LEADING_NUMBER_RE().match(text.trimmed());
    if (number.hasMatch())
        return clamp_level(number.captured(0).count(QLatin1Char('.')) + 1);
    return 1;
}

QString TocFormatter::_normalize_lookup_text(const QString& text)
{
    QString t = text.trimmed();
    t.remove(LOOKUP_STRIP_RE());
    return t;
}

QString TocFormatter::_title_key(const QString& text)
{
    QString t = text;
    const auto m = TITLE_PREFIX_RE().match(t);
    if (m.hasMatch())
        t = t.mid(m.capturedEnd(0));
    return _normalize_lookup_text(t.trimmed());
}

std::pair<QString, QString> TocFormatter::_split_entry_page(const QString& text)
{
    const QString t = text.trimmed();
    const auto m = PAGE_NUMBER_RE().match(t);
    if (m.hasMatch())
        return {m.captured(1).trimmed(), m.captured(2)};
    return {t, QString()};
}

std::vector<TocFormatter::TocItem> TocFormatter::_iter_toc_paragraphs(docx::Document& document)
{
    return find_toc(collect_infos(document), [&] { return _document_has_field(document, QStringLiteral("TOC")); });
}

TocFormatter::HeadingPageLookup TocFormatter::_build_heading_page_lookup(docx::Document& document)
{
    return build_lookup(collect_infos(document));
}

QString TocFormatter::_lookup_entry_page(const HeadingPageLookup& lookup, const QString& text)
{
    for (const QString& key : {_normalize_lookup_text(text), _title_key(text)}) {
        if (key.isEmpty())
            continue;
        const auto it = lookup.index.constFind(key);
        if (it != lookup.index.constEnd())
            return lookup.entries[static_cast<size_t>(*it)].second;
        for (const auto& [k, page] : lookup.entries) {
            if (k.contains(key) || key.contains(k))
                return page;
        }
    }
    return {};
}

// ---- the operations ----

int TocFormatter::format_document(docx::Document& document, const QVariantMap& config)
{
    if (config.isEmpty() || !value_or(config, QStringLiteral("enabled"), true).toBool())
        return 0;

    const QString levels_text = value_or(config, QStringLiteral("show_levels"), QStringLiteral("3级")).toString();
    const auto levels = DIGITS_RE().match(levels_text);
    if (!levels.hasMatch())
        throw docx::InvalidValueError(QStringLiteral("目录显示层级“%1”中没有数字").arg(levels_text));
    const long long deepest = read_digits(levels.captured(0));

    const std::vector<ParagraphInfo> infos = collect_infos(document);
    const std::vector<TocItem> items
        = find_toc(infos, [&] { return _document_has_field(document, QStringLiteral("TOC")); });
    if (items.empty())
        return 0;
    const HeadingPageLookup lookup = build_lookup(infos);
    bool numbers_in_text = false;
    for (const TocItem& item : items)
        if (item.kind == ItemKind::Entry && !_split_entry_page(item.paragraph.text()).second.isEmpty()) {
            numbers_in_text = true;
            break;
        }
    const EntryContext ctx{document, lookup, !numbers_in_text,
                           !_document_has_field(document, QStringLiteral("TOC"))};
    const SectionWidths widths = section_widths(document, infos);

    QVariantMap base;
    base.insert(QStringLiteral("show_page_num"), value_or(config, QStringLiteral("show_page_num"), true));
    base.insert(QStringLiteral("page_num_align"), value_or(config, QStringLiteral("page_num_align"), QStringLiteral("右对齐")));
    const QVariantMap title = config.value(QStringLiteral("title")).toMap();

    // TOC styles of the formatted entries (style id → level and settings),
    // and the styles that must keep their look.
    struct StyleUse {
        int level;
        QVariantMap settings;
        int limit;
        bool single_level = true;
        bool on_grid = false;  // an entry of it lies on a line grid
    };
    QHash<QString, StyleUse> formatted_styles;
    QSet<QString> kept_styles;
    // Formatted entries without page numbers, and whether any entry shows one.
    QSet<xmlNodePtr> numberless_entries;
    bool any_number_shown = false;

    // An entry's line spacing is the one shown, also on a line grid; so is
    // its style's, which Word's refresh of the table gives the entries.
    const LineGrid grid(document);
    docx::FormatResolver shown(document);
    int count = 0;
    int ordinal = 0;
    for (const TocItem& item : items) {
        docx::Paragraph p = item.paragraph;
        if (item.kind == ItemKind::Title) {
            apply_title(p, document, title);
            ++count;
            continue;
        }
        const QString style_id = p.style_id();
        const bool styled = !style_id.isEmpty() && _is_toc_style(document.style_name(p));
        if (item.level > deepest) {
            if (styled)
                kept_styles.insert(style_id);
            continue;
        }
        ++ordinal;
        QVariantMap settings = base;
        const QVariantMap level_map = config.value(QStringLiteral("level%1").arg(item.level)).toMap();
        for (auto it = level_map.constBegin(); it != level_map.constEnd(); ++it)
            settings.insert(it.key(), it.value());
        const int limit = widths.width_at(item.index);
        const docx::EffectiveFormat had = shown.resolve(p);
        apply_entry(ctx, p, item.level, settings, QString::number(ordinal), limit);
        const docx::EffectiveFormat now = grid.at(item.index) ? shown.resolve(p) : had;
        const bool on_grid = now.line != had.line || now.line_rule != had.line_rule;
        if (on_grid)
            LineGrid::leave(p.ensure_properties());
        ++count;
        if (value_or(settings, QStringLiteral("show_page_num"), true).toBool())
            any_number_shown = true;
        else
            numberless_entries.insert(p.node());
        if (styled) {
            auto it = formatted_styles.find(style_id);
            if (it == formatted_styles.end())
                it = formatted_styles.insert(style_id, StyleUse{item.level, settings, limit});
            else if (it->level != item.level)
                it->single_level = false;
            it->on_grid = it->on_grid || on_grid;
        }
    }

    // A style that an untouched entry uses, directly or through basedOn, keeps its look.
    QSet<QString> protected_styles;
    for (const QString& id : std::as_const(kept_styles)) {
        QString current = id;
        for (int depth = 0; depth < 16 && !current.isEmpty() && !protected_styles.contains(current); ++depth) {
            protected_styles.insert(current);
            current = document.style_by_id(current).child("w:basedOn").attr("w:val");
        }
    }
    for (auto it = formatted_styles.constBegin(); it != formatted_styles.constEnd(); ++it) {
        if (!it->single_level || protected_styles.contains(it.key()))
            continue;
        if (docx::Element style = document.style_by_id(it.key())) {
            apply_style_definition(style, it->level, it->settings, it->limit);
            if (it->on_grid)
                LineGrid::leave(style.ensure_child("w:pPr"));
        }
    }
    if (!any_number_shown)
        omit_field_page_numbers(document, numberless_entries);
    return count;
}

void TocFormatter::mark_fields_for_update(docx::Document& document)
{
    docx::Element settings = document.settings();
    docx::Element update = settings.ensure_child("w:updateFields");
    if (update.attr("w:val") != QLatin1String("true"))
        update.set_attr("w:val", QStringLiteral("true"));
    // The fields' begin marks, found by a walk over the body that only
    // reads (spread over threads: it visits most of the body's nodes), then
    // marked in document order.
    std::vector<xmlNodePtr> tops;
    for (xmlNodePtr c = document.body().node() ? document.body().node()->children : nullptr; c; c = c->next)
        tops.push_back(c);
    std::vector<std::vector<xmlNodePtr>> found(tops.size());
    docx::in_parallel_ranges(tops.size(), 2000, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            std::vector<xmlNodePtr>& marks = found[i];
            auto visit = [&](xmlNodePtr n) {
                if (is_w_element(n, "fldChar") && docx::Element(n).attr("w:fldCharType") == QLatin1String("begin"))
                    marks.push_back(n);
                return is_property_element(n) ? docx::Walk::Over : docx::Walk::Into;
            };
            // The body's child itself, then what lies below it: the walk
            // over the whole body in pieces.
            if (visit(tops[i]) == docx::Walk::Into && tops[i]->type == XML_ELEMENT_NODE)
                docx::walk_below(tops[i], visit);
        }
    });
    for (const std::vector<xmlNodePtr>& marks : found)
        for (xmlNodePtr n : marks) {
            docx::Element fc(n);
            const QString dirty = fc.attr("w:dirty");
            if (dirty != QLatin1String("true") && dirty != QLatin1String("1") && dirty != QLatin1String("on"))
                fc.set_attr("w:dirty", QStringLiteral("true"));
        }
}

}  // namespace quorvane
