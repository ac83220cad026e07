#include "core/format/header_footer_formatter.h"
#include "core/recognition/document_map.h"
#include "core/format/run_fonts.h"

#include "docx/units.h"

#include <QDate>
#include <QRegularExpression>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace quorvane {
namespace header_footer {

using docx::Element;

const QMap<QString, QString>& COLOR_MAP()
{
    static const QMap<QString, QString> map = {
        {QStringLiteral("黑色"), QStringLiteral("000000")}, {QStringLiteral("红色"), QStringLiteral("DC2626")},
        {QStringLiteral("蓝色"), QStringLiteral("2563EB")}, {QStringLiteral("深蓝"), QStringLiteral("1E40AF")},
        {QStringLiteral("绿色"), QStringLiteral("16A34A")}, {QStringLiteral("橙色"), QStringLiteral("EA580C")},
        {QStringLiteral("紫色"), QStringLiteral("7E22CE")}, {QStringLiteral("灰色"), QStringLiteral("64748B")},
        {QStringLiteral("深红"), QStringLiteral("991B1B")},
    };
    return map;
}

const QMap<QString, QString>& ALIGN_MAP()
{
    // "内侧" (the binding side) and "外侧" as on odd pages, the right-hand
    // ones; even pages mirror them (see mirrored_position).
    static const QMap<QString, QString> map = {
        {QStringLiteral("左对齐"), QStringLiteral("left")}, {QStringLiteral("居中"), QStringLiteral("center")},
        {QStringLiteral("右对齐"), QStringLiteral("right")}, {QStringLiteral("居右"), QStringLiteral("right")},
        {QStringLiteral("内侧"), QStringLiteral("left")},   {QStringLiteral("外侧"), QStringLiteral("right")},
    };
    return map;
}

const QMap<QString, QString>& PAGE_FORMAT_SWITCH()
{
    static const QMap<QString, QString> map = {
        {QStringLiteral("阿拉伯数字"), QStringLiteral("Arabic")},
        {QStringLiteral("阿拉伯数字（带短横线）"), QStringLiteral("Arabic")},
        {QStringLiteral("小写字母"), QStringLiteral("alphabetic")},
        {QStringLiteral("大写字母"), QStringLiteral("ALPHABETIC")},
        {QStringLiteral("罗马数字"), QStringLiteral("ROMAN")},
        {QStringLiteral("罗马数字（小写）"), QStringLiteral("roman")},
        {QStringLiteral("罗马数字（大写）"), QStringLiteral("ROMAN")},
        {QStringLiteral("中文数字"), QStringLiteral("CHINESENUM3")},
        {QStringLiteral("中文数字（大写）"), QStringLiteral("CHINESENUM2")},
    };
    return map;
}

const QMap<QString, QString>& PAGE_NUM_TYPE_FORMAT()
{
    static const QMap<QString, QString> map = {
        {QStringLiteral("阿拉伯数字"), QStringLiteral("decimal")},
        {QStringLiteral("阿拉伯数字（带短横线）"), QStringLiteral("decimal")},
        {QStringLiteral("小写字母"), QStringLiteral("lowerLetter")},
        {QStringLiteral("大写字母"), QStringLiteral("upperLetter")},
        {QStringLiteral("罗马数字"), QStringLiteral("upperRoman")},
        {QStringLiteral("罗马数字（小写）"), QStringLiteral("lowerRoman")},
        {QStringLiteral("罗马数字（大写）"), QStringLiteral("upperRoman")},
        {QStringLiteral("中文数字"), QStringLiteral("chineseCounting")},
        {QStringLiteral("中文数字（大写）"), QStringLiteral("chineseCountingThousand")},
    };
    return map;
}

QString align_value(const QString& name) { return ALIGN_MAP().value(name, QStringLiteral("center")); }

// The position on an even (left-hand) page: the binding is on its right.
QString mirrored_position(const QString& name)
{
    if (name == QStringLiteral("内侧"))
        return QStringLiteral("右对齐");
    if (name == QStringLiteral("外侧"))
        return QStringLiteral("左对齐");
    return name;
}
QString page_format_switch(const QString& format_name)
{
    return PAGE_FORMAT_SWITCH().value(format_name, QStringLiteral("Arabic"));
}
QString page_num_type_format(const QString& format_name)
{
    return PAGE_NUM_TYPE_FORMAT().value(format_name, QStringLiteral("decimal"));
}

namespace {

const QString TOKEN_PAGE = QStringLiteral("{页码}");
const QString TOKEN_NUMPAGES = QStringLiteral("{总页数}");
const QString TOKEN_DATE = QStringLiteral("{日期}");

// Values of a configuration map with the documented defaults. A key that is
// absent or holds null counts as absent.
bool has(const QVariantMap& m, const QString& key)
{
    auto it = m.constFind(key);
    return it != m.constEnd() && it->isValid() && !it->isNull();
}
bool get_bool(const QVariantMap& m, const QString& key, bool fallback)
{
    return has(m, key) ? m.value(key).toBool() : fallback;
}
double get_double(const QVariantMap& m, const QString& key, double fallback)
{
    if (!has(m, key))
        return fallback;
    bool ok = false;
    double v = m.value(key).toDouble(&ok);
    return ok ? v : fallback;
}
int get_int(const QVariantMap& m, const QString& key, int fallback)
{
    if (!has(m, key))
        return fallback;
    bool ok = false;
    double v = m.value(key).toDouble(&ok);
    return ok ? static_cast<int>(v) : fallback;
}
QString get_string(const QVariantMap& m, const QString& key, const QString& fallback)
{
    return has(m, key) ? m.value(key).toString() : fallback;
}
QVariantMap get_map(const QVariantMap& m, const QString& key) { return m.value(key).toMap(); }

Element append_run(docx::Paragraph& paragraph) { return paragraph.append_child("w:r"); }

// A run holding `text`; tabs become w:tab, line feeds and carriage returns
// w:br (a CR LF pair is one break).
void append_text_run(docx::Paragraph& paragraph, const QString& text)
{
    docx::Element run = append_run(paragraph);
    QString pending;
    auto flush = [&] {
        if (!pending.isEmpty()) {
            run.append_child("w:t").set_text(pending);
            pending.clear();
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\t')) {
            flush();
            run.append_child("w:tab");
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            flush();
            run.append_child("w:br");
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            pending.append(c);
        }
    }
    flush();
}

void append_field_char(docx::Paragraph& paragraph, const char* type)
{
    append_run(paragraph).append_child("w:fldChar").set_attr("w:fldCharType", QString::fromLatin1(type));
}

}  // namespace

std::optional<QVariantMap> _section_rule_for_index(int index, int count, const QVariantMap& rules,
                                                   int first_body_section)
{
    if (rules.isEmpty() || !get_bool(rules, QStringLiteral("enabled"), false) || count < 2)
        return std::nullopt;
    return get_map(rules, index < first_body_section ? QStringLiteral("preface") : QStringLiteral("body"));
}

void _add_field(docx::Paragraph& paragraph, const QString& instruction, const QString& display_text)
{
    append_field_char(paragraph, "begin");
    Element instr = append_run(paragraph).append_child("w:instrText");
    instr.set_text(QLatin1Char(' ') + instruction + QLatin1Char(' '));
    instr.set_attr("xml:space", QStringLiteral("preserve"));
    append_field_char(paragraph, "separate");
    append_text_run(paragraph, display_text);
    append_field_char(paragraph, "end");
}

void _write_text_with_fields(docx::Paragraph& paragraph, const QString& text)
{
    // The date is read once per call, so two "{日期}" in one text agree.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    struct Variable {
        const QString& token;
        QString instruction;
        QString display;
    };
    const Variable variables[] = {
        {TOKEN_PAGE, QStringLiteral("PAGE"), QStringLiteral("1")},
        {TOKEN_NUMPAGES, QStringLiteral("NUMPAGES"), QStringLiteral("1")},
        {TOKEN_DATE, QStringLiteral("DATE \\@ \"yyyy-MM-dd\""), today},
    };

    qsizetype pos = 0;
    while (pos < text.size()) {
        // The leftmost occurrence of any token from `pos`.
        qsizetype best = -1;
        const Variable* found = nullptr;
        for (const Variable& v : variables) {
            qsizetype at = text.indexOf(v.token, pos);
            if (at >= 0 && (best < 0 || at < best)) {
                best = at;
                found = &v;
            }
        }
        if (!found)
            break;
        if (best > pos)
            append_text_run(paragraph, text.mid(pos, best - pos));
        _add_field(paragraph, found->instruction, found->display);
        pos = best + found->token.size();
    }
    if (pos < text.size())
        append_text_run(paragraph, text.mid(pos));
}

void _add_page_field(docx::Paragraph& paragraph, const QString& format_name)
{
    const bool dash = format_name == QString::fromUtf8(DASH_FORMAT);
    if (dash)
        append_text_run(paragraph, QStringLiteral("- "));
    _add_field(paragraph, QStringLiteral("PAGE \\* ") + page_format_switch(format_name), QStringLiteral("1"));
    if (dash)
        append_text_run(paragraph, QStringLiteral(" -"));
}

void _set_page_number_type(Element sect_pr, std::optional<int> start, const QString& format_name)
{
    Element pg = sect_pr.ensure_child("w:pgNumType");
    if (start)
        pg.set_attr("w:start", QString::number(*start));
    pg.set_attr("w:fmt", page_num_type_format(format_name));
}

void _set_bottom_border(docx::Paragraph& paragraph, const QString& style_name)
{
    Element borders = paragraph.ensure_properties().ensure_child("w:pBdr");
    borders.remove_children();
    Element bottom = borders.add_child("w:bottom");
    if (style_name == QStringLiteral("无")) {
        // An empty w:pBdr would still show the bottom line that the header
        // style of Word's templates carries; "nil" switches it off.
        bottom.set_attr("w:val", QStringLiteral("nil"));
        return;
    }
    bottom.set_attr("w:val", style_name == QStringLiteral("双横线") ? QStringLiteral("double") : QStringLiteral("single"));
    bottom.set_attr("w:sz", QStringLiteral("6"));
    bottom.set_attr("w:space", QStringLiteral("1"));
    bottom.set_attr("w:color", QStringLiteral("auto"));
}

void _set_run_style(docx::Run run, const QString& font_name, double size_pt, const QString& color_name,
                    bool bold, bool italic)
{
    Element rpr = run.ensure_properties();
    set_run_font(rpr, font_name);
    rpr.remove_children("w:sz");
    auto on_off = [&](const char* tag, bool on) {
        Element e = rpr.ensure_child(tag);
        if (on)
            e.remove_attr("w:val");
        else
            e.set_attr("w:val", QStringLiteral("0"));
    };
    on_off("w:b", bold);
    on_off("w:i", italic);
    auto color = COLOR_MAP().constFind(color_name);
    if (color != COLOR_MAP().constEnd())
        rpr.ensure_child("w:color").set_attr("w:val", *color);
    if (size_pt != 0)
        rpr.ensure_child("w:sz").set_attr("w:val", QString::number(static_cast<int>(size_pt * 2)));
}

void _set_run_style_apart(docx::Run run, const QString& font_name, double size_pt, const QString& color_name,
                          bool bold, bool italic)
{
    // What the run had for the kind of text the name is not meant for.
    const Element before = run.properties().child("w:rFonts");
    struct Kept {
        const char* name;
        bool had;
        QString value;
    };
    bool ascii = true;
    for (QChar c : font_name)
        if (c.unicode() > 0x7F)
            ascii = false;
    std::vector<Kept> kept;
    static const std::vector<const char*> east_attrs = {"w:eastAsia"};
    static const std::vector<const char*> latin_attrs = {"w:ascii", "w:hAnsi"};
    for (const char* a : ascii ? east_attrs : latin_attrs)
        kept.push_back({a, before.has_attr(a), before.attr(a)});
    _set_run_style(run, font_name, size_pt, color_name, bold, italic);
    Element fonts = run.properties().child("w:rFonts");
    for (const Kept& k : kept) {
        if (k.had)
            fonts.set_attr(k.name, k.value);
        else
            fonts.remove_attr(k.name);
    }
    static const std::vector<const char*> latin_themes = {"w:asciiTheme", "w:hAnsiTheme"};
    static const std::vector<const char*> east_themes = {"w:eastAsiaTheme"};
    for (const char* theme : ascii ? latin_themes : east_themes)
        fonts.remove_attr(theme);
}

void _clear_paragraph(docx::Paragraph& paragraph) { paragraph.remove_children("w:r"); }

bool laid_out_with_tabs(const docx::Paragraph& paragraph)
{
    return !paragraph.descendants("w:tab").empty() || !paragraph.descendants("w:ptab").empty();
}

namespace {

using docx::HeaderFooterKind;
using docx::HeaderFooterType;

struct HeaderSettings {
    QString content;
    QString font_name;
    double font_size;
    QString color_name;
    bool bold;
    bool italic;
    QString alignment;
    QString border_style;
    double top_margin_mm;
    // With keep_unset, absent keys leave the document's own: no "content"
    // restyles the text the header has, no "border_style" keeps its rule
    // line, no "top_margin" keeps its distance.
    bool keep_content;
    bool keep_border;
    bool keep_distance;

    HeaderSettings(const QVariantMap& m, bool keep_unset)
        : content(get_string(m, QStringLiteral("content"), {})),
          font_name(get_string(m, QStringLiteral("font_name"), QStringLiteral("宋体"))),
          font_size(get_double(m, QStringLiteral("font_size"), 10)),
          color_name(get_string(m, QStringLiteral("color_name"), QStringLiteral("自动"))),
          bold(get_bool(m, QStringLiteral("bold"), false)),
          italic(get_bool(m, QStringLiteral("italic"), false)),
          alignment(get_string(m, QStringLiteral("alignment"), QStringLiteral("居中"))),
          border_style(get_string(m, QStringLiteral("border_style"), QStringLiteral("无"))),
          top_margin_mm(get_double(m, QStringLiteral("top_margin"), 15)),
          keep_content(keep_unset && !has(m, QStringLiteral("content"))),
          keep_border(keep_unset && !has(m, QStringLiteral("border_style"))),
          keep_distance(keep_unset && !has(m, QStringLiteral("top_margin")))
    {
    }
    QString signature() const
    {
        return QStringList{content, font_name, QString::number(font_size), color_name, QString::number(bold),
                           QString::number(italic), alignment, border_style, QString::number(keep_content),
                           QString::number(keep_border)}
            .join(QChar(0x1F));
    }
};

// The footer map with a section rule laid over it; the note always comes
// from the footer map.
struct FooterSettings {
    QString page_num_format;
    // Absent with keep_unset: the section keeps the restart it has, if any.
    std::optional<int> page_start;
    QString page_position;
    QString font_name;
    double font_size;
    QString note;

    FooterSettings(const QVariantMap& footer, const std::optional<QVariantMap>& rule, bool keep_unset)
    {
        QVariantMap active = footer;
        if (rule)
            for (auto it = rule->constBegin(); it != rule->constEnd(); ++it)
                if (has(*rule, it.key()))
                    active.insert(it.key(), it.value());
        page_num_format = get_string(active, QStringLiteral("page_num_format"), QStringLiteral("阿拉伯数字"));
        if (!keep_unset || has(active, QStringLiteral("page_start")))
            page_start = get_int(active, QStringLiteral("page_start"), 1);
        page_position = get_string(active, QStringLiteral("page_position"), QStringLiteral("居中"));
        font_name = get_string(active, QStringLiteral("font_name"), QStringLiteral("宋体"));
        font_size = get_double(active, QStringLiteral("font_size"), 10);
        note = get_string(footer, QStringLiteral("note"), {});
    }
    QString signature() const
    {
        return QStringList{page_num_format, page_position, font_name, QString::number(font_size), note}.join(
            QChar(0x1F));
    }
};

// Which part each header or footer root was last written with, so that a part
// several sections show is written once, and a section whose settings differ
// from the ones already in the part it shows gets a copy of its own.
using WrittenParts = QHash<xmlNodePtr, QString>;

// The root to write for section `index`, or empty when the part already holds
// exactly these settings.
Element part_to_write(docx::Document& doc, int index, HeaderFooterType type, HeaderFooterKind kind,
                      const QString& signature, WrittenParts& written)
{
    // A section that shows no part gets one of its own: a part created for
    // the first section would show on the cover as well.
    Element root;
    for (int s = index; s >= 0 && !root; --s)
        root = doc.own_header_footer(s, type, kind);
    if (!root)
        root = index == 0 ? doc.header_footer(index, type, kind) : doc.create_header_footer(index, type, kind);
    auto it = written.constFind(root.node());
    if (it == written.constEnd()) {
        written.insert(root.node(), signature);
        return root;
    }
    if (*it == signature)
        return {};
    Element own = doc.create_header_footer(index, type, kind, root);
    written.insert(own.node(), signature);
    return own;
}

// The first paragraph of a header or footer root; one is appended when it has none.
docx::Paragraph first_paragraph(Element root)
{
    Element p = root.child("w:p");
    if (p.empty())
        p = root.append_child("w:p");
    return docx::Paragraph(p);
}

void set_alignment(docx::Paragraph& paragraph, const QString& name)
{
    paragraph.ensure_properties().ensure_child("w:jc").set_attr("w:val", align_value(name));
}


// The paragraphs of a header or footer part that hold text (outside tables
// and text boxes).
std::vector<docx::Paragraph> text_paragraphs(Element root)
{
    std::vector<docx::Paragraph> out;
    for (const Element& p : root.children("w:p")) {
        docx::Paragraph para(p);
        if (!para.text().trimmed().isEmpty())
            out.push_back(para);
    }
    return out;
}

void style_run(const docx::Run& run, const QString& font, double size, const QString& color, bool bold, bool italic,
               bool fonts_apart)
{
    if (fonts_apart)
        _set_run_style_apart(run, font, size, color, bold, italic);
    else
        _set_run_style(run, font, size, color, bold, italic);
}

void write_header(Element root, const HeaderSettings& h, bool fonts_apart)
{
    if (h.content.isEmpty() || h.keep_content) {
        // No text configured: the header keeps its text (and fields) and
        // takes the configured look.
        for (docx::Paragraph p : text_paragraphs(root)) {
            if (!laid_out_with_tabs(p))
                set_alignment(p, h.alignment);
            for (const docx::Run& run : p.text_runs())
                style_run(run, h.font_name, h.font_size, h.color_name, h.bold, h.italic, fonts_apart);
            if (!h.keep_border && h.border_style != QStringLiteral("无"))
                _set_bottom_border(p, h.border_style);
        }
        return;
    }
    docx::Paragraph p = first_paragraph(root);
    _clear_paragraph(p);
    set_alignment(p, h.alignment);
    _write_text_with_fields(p, h.content);
    for (const docx::Run& run : p.runs())
        style_run(run, h.font_name, h.font_size, h.color_name, h.bold, h.italic, fonts_apart);
    if (!h.keep_border)
        _set_bottom_border(p, h.border_style);
}

// The field code of a PAGE field (not PAGEREF), with a format switch other
// than the character-format ones.
const QRegularExpression& PAGE_CODE_RE()
{
    static const QRegularExpression re(QStringLiteral("^\\s*PAGE(?![A-Za-z])"), QRegularExpression::CaseInsensitiveOption);
    return re;
}
const QRegularExpression& FORMAT_SWITCH_RE()
{
    static const QRegularExpression re(QStringLiteral("\\\\\\*\\s*(?!MERGEFORMAT|CHARFORMAT)[A-Za-z0-9]+"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The PAGE field code with the format's switch in place of any old one.
QString page_code_with_format(const QString& code, const QString& format_name)
{
    QString rest = code.trimmed().mid(4);  // after "PAGE"
    rest.remove(FORMAT_SWITCH_RE());
    rest = rest.simplified();
    return QStringLiteral(" PAGE \\* ") + page_format_switch(format_name) + (rest.isEmpty() ? QString() : QLatin1Char(' ') + rest)
           + QLatin1Char(' ');
}

// Gives every PAGE field of a footer part the format; returns the
// paragraphs that hold one. The text around the fields ("第", "页", "－")
// stays as the author wrote it.
std::vector<docx::Paragraph> update_page_fields(Element root, const QString& format_name)
{
    std::vector<docx::Paragraph> holders;
    auto note = [&](const Element& inside) {
        Element p = inside.is("w:p") ? inside : inside.ancestor("w:p");
        if (p && std::find(holders.begin(), holders.end(), docx::Paragraph(p)) == holders.end())
            holders.emplace_back(p);
    };
    for (Element instr : root.descendants("w:instrText")) {
        const QString code = instr.text();
        if (!PAGE_CODE_RE().match(code).hasMatch())
            continue;
        instr.set_text(page_code_with_format(code, format_name));
        instr.set_attr("xml:space", QStringLiteral("preserve"));
        note(instr);
    }
    for (Element simple : root.descendants("w:fldSimple")) {
        const QString code = simple.attr("w:instr");
        if (!PAGE_CODE_RE().match(code).hasMatch())
            continue;
        simple.set_attr("w:instr", page_code_with_format(code, format_name));
        note(simple);
    }
    return holders;
}

void style_footer_runs(docx::Paragraph& p, const FooterSettings& f, bool fonts_apart)
{
    for (const Element& run : p.descendants("w:r"))
        style_run(docx::Run(run), f.font_name, f.font_size, QStringLiteral("自动"), false, false, fonts_apart);
}

void write_footer(Element root, const FooterSettings& f, bool fonts_apart)
{
    if (f.note.isEmpty()) {
        // A footer that already shows a page number keeps its wording and
        // decoration; only the number's format, place and look change.
        std::vector<docx::Paragraph> holders = update_page_fields(root, f.page_num_format);
        for (docx::Paragraph& p : holders) {
            if (!laid_out_with_tabs(p))
                set_alignment(p, f.page_position);
            style_footer_runs(p, f, fonts_apart);
        }
        if (!holders.empty())
            return;
        // Text without a page number (a motto, a school name) stays; the
        // number goes on a line of its own after it.
        if (!text_paragraphs(root).empty()) {
            docx::Paragraph p(root.append_child("w:p"));
            set_alignment(p, f.page_position);
            _add_page_field(p, f.page_num_format);
            style_footer_runs(p, f, fonts_apart);
            return;
        }
    }
    docx::Paragraph p = first_paragraph(root);
    _clear_paragraph(p);
    set_alignment(p, f.page_position);
    if (!f.note.isEmpty())
        _write_text_with_fields(p, f.note + QLatin1Char(' '));
    _add_page_field(p, f.page_num_format);
    for (const docx::Run& run : p.runs()) {
        if (fonts_apart)
            _set_run_style_apart(run, f.font_name, f.font_size, QStringLiteral("自动"), false, false);
        else
            _set_run_style(run, f.font_name, f.font_size, QStringLiteral("自动"), false, false);
    }
}

// Sets the header distance.
void set_header_distance(Element sect_pr, double mm)
{
    docx::page_margins(sect_pr).set_attr("w:header", docx::units::mm_to_twips(mm));
}

// Some writers name the odd-page header "odd", which the format does not
// know; it is the primary header. Without this, the section would get a
// seventh reference, one more than a section may hold.
void read_odd_as_default(Element sect_pr, const char* ref_tag)
{
    std::vector<Element> refs = sect_pr.children(ref_tag);
    for (const Element& ref : refs)
        if (ref.attr("w:type", QStringLiteral("default")) == QLatin1String("default"))
            return;
    for (Element ref : refs)
        if (ref.attr("w:type") == QLatin1String("odd")) {
            ref.set_attr("w:type", QStringLiteral("default"));
            return;
        }
}

void set_title_page(Element sect_pr, bool on)
{
    if (on)
        sect_pr.ensure_child("w:titlePg").remove_attr("w:val");
    else
        sect_pr.remove_children("w:titlePg");
}

}  // namespace
}  // namespace header_footer

namespace header_footer {
namespace {

// The part a section shows, without creating one: its own reference, else
// the nearest earlier section's.
Element shown_part(docx::Document& doc, int index, HeaderFooterType type, HeaderFooterKind kind)
{
    for (int s = index; s >= 0; --s)
        if (Element own = doc.own_header_footer(s, type, kind))
            return own;
    return {};
}

// What the document map says about each section.
struct SectionRole {
    bool layout_only = false;  // holds nothing but the cover and the hand-laid pages after it
    bool cover_first = false;  // begins with the cover page and goes on past it
    bool opens_with_form = false;  // an unnumbered form before the abstract or contents title, on pages it shares
};

// The first abstract or contents title: the hand-laid pages (cover, title
// pages, declarations) are the ones before it. Without one, `fallback`.
int first_abstract_or_contents(docx::Document& doc, const DocumentMap& map, int fallback)
{
    static const QRegularExpression title(QStringLiteral("^(摘要|ABSTRACT|目录|CONTENTS)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const std::vector<docx::Paragraph>& paragraphs = doc.paragraphs();
    for (int i = 0; i < map.paragraph_count() && i < static_cast<int>(paragraphs.size()); ++i) {
        const ParagraphRole role = map.role(i);
        if (role == ParagraphRole::ContentsTitle)
            return i;
        if (role == ParagraphRole::FrontTitle) {
            QString text = paragraphs[static_cast<size_t>(i)].text();
            text.remove(QRegularExpression(QStringLiteral("\\s+")));
            if (title.match(text).hasMatch())
                return i;
        }
    }
    return fallback;
}

bool flag_on(const Element& flag)
{
    if (!flag)
        return false;
    const QString v = flag.attr("w:val");
    return v.isEmpty() || (v != QLatin1String("0") && v != QLatin1String("false") && v != QLatin1String("off"));
}

// Whether a header or footer that section `index` shows holds a page
// number: the default ones, the first page's where the section has a
// distinct first page, the even pages' where the document has them.
bool shows_page_number(docx::Document& doc, int index, Element sect_pr)
{
    std::vector<HeaderFooterKind> kinds{HeaderFooterKind::Default};
    if (flag_on(sect_pr.child("w:titlePg")))
        kinds.push_back(HeaderFooterKind::First);
    if (const Element settings = doc.existing_settings(); settings && flag_on(settings.child("w:evenAndOddHeaders")))
        kinds.push_back(HeaderFooterKind::Even);
    for (HeaderFooterType type : {HeaderFooterType::Header, HeaderFooterType::Footer}) {
        for (HeaderFooterKind kind : kinds) {
            const Element part = shown_part(doc, index, type, kind);
            if (!part)
                continue;
            for (const Element& instr : part.descendants("w:instrText"))
                if (PAGE_CODE_RE().match(instr.text()).hasMatch())
                    return true;
            for (const Element& simple : part.descendants("w:fldSimple"))
                if (PAGE_CODE_RE().match(simple.attr("w:instr")).hasMatch())
                    return true;
        }
    }
    return false;
}

// Whether the header of `kind` that section `index` shows holds text.
bool shows_header_text(docx::Document& doc, int index, HeaderFooterKind kind)
{
    const Element part = shown_part(doc, index, HeaderFooterType::Header, kind);
    return part && !text_paragraphs(part).empty();
}

std::vector<SectionRole> section_roles(docx::Document& doc, const DocumentMap& map, int count)
{
    const int layout_end = std::min(first_abstract_or_contents(doc, map, map.body_start()), map.body_start());
    std::vector<SectionRole> roles(static_cast<size_t>(count));
    const std::vector<docx::Section> sections = doc.sections();
    std::vector<int> first(static_cast<size_t>(count), -1), last(static_cast<size_t>(count), -1);
    std::vector<bool> only_layout(static_cast<size_t>(count), true);
    for (int i = 0; i < map.paragraph_count(); ++i) {
        const int s = map.paragraph(i).section;
        if (s < 0 || s >= count)
            continue;
        if (first[s] < 0)
            first[s] = i;
        last[s] = i;
        if (i >= layout_end)
            only_layout[s] = false;
    }
    // A table that stands before the first abstract or contents title, in
    // a section after the cover's: a form (grading sheet, task sheet) laid
    // out by hand. A table lies in the section of the paragraph after it.
    // Only in the section of that title, and only where there is one.
    std::vector<bool> form(static_cast<size_t>(count), false);
    const int title = first_abstract_or_contents(doc, map, -1);
    const int title_section = title >= 0 && title == layout_end ? map.paragraph(title).section : -1;
    for (const TableInfo& table : map.tables()) {
        const int after = table.paragraphs_before;
        if (table.data || after > layout_end || after >= map.paragraph_count())
            continue;
        if (const int s = map.paragraph(after).section; s >= 0 && s < count && s == title_section)
            form[static_cast<size_t>(s)] = true;
    }
    for (int s = 0; s < count; ++s) {
        // Pages laid out by hand throughout (covers, forms) get no page number.
        if (map.hand_laid_only()) {
            roles[s].layout_only = true;
            continue;
        }
        if (first[s] < 0 || !map.has_cover())
            continue;
        roles[s].layout_only = only_layout[s];
        roles[s].cover_first = !roles[s].layout_only && first[s] == 0 && last[s] >= map.cover_end();
        // No page break ends such a form before the abstract (or one was
        // there, the form would have been given a section of its own): the
        // section's page number would show on the form's pages too.
        // Where the source numbers them already, the number stays.
        roles[s].opens_with_form = !roles[s].layout_only && first[s] >= map.cover_end() && form[s] &&
                                   s < static_cast<int>(sections.size()) &&
                                   !shows_page_number(doc, s, sections[static_cast<size_t>(s)].sect_pr);
    }
    return roles;
}

// The page break that ends paragraph `p`: a w:br of type page as the last
// content of its last run, or empty when the paragraph ends otherwise.
Element trailing_page_break(const docx::Paragraph& p)
{
    Element run = p.last_child();
    while (run && (run.is("w:bookmarkStart") || run.is("w:bookmarkEnd") || run.is("w:proofErr")))
        run = run.prev();
    if (!run || !run.is("w:r"))
        return {};
    Element last = run.last_child();
    while (last && last.is("w:lastRenderedPageBreak"))
        last = last.prev();
    if (last && last.is("w:br") && last.attr("w:type") == QLatin1String("page"))
        return last;
    return {};
}

// Takes a page break away, and its run with it when nothing else is left in it.
void remove_page_break(Element page_break)
{
    Element run = page_break.parent();
    page_break.remove();
    for (Element c = run.first_child(); c; c = c.next())
        if (!c.is("w:rPr"))
            return;
    run.remove();
}

void end_section_at(docx::Paragraph& holder, Element sect_pr, const QString& type, bool continue_count);

// Hand-laid pages (cover, title pages, forms) before the first abstract or
// contents page that end with a page break inside a section which goes on
// with numbered pages: the page number written for that section would show
// on them. The break becomes a section break, so that the hand-laid pages
// keep a section of their own, with the section's properties and header and
// footer references, and the page count stays. Only where the map is sure:
// a cover, an abstract or contents title after the pages, nothing
// but empty paragraphs between the break and it, no table there. The cover
// page alone keeps its distinct first page instead. Returns the paragraph
// that now ends a section, or -1 when nothing changed.
int end_hand_laid_pages_with_section(docx::Document& doc, const DocumentMap& map)
{
    if (map.hand_laid_only() || !map.has_cover())
        return -1;
    const std::vector<docx::Paragraph>& paragraphs = doc.paragraphs();
    // Without an abstract or contents title the pages before the first
    // chapter may be a run-in abstract ("摘要：…") rather than hand-laid.
    const int end = first_abstract_or_contents(doc, map, -1);
    if (end <= 0 || end > map.body_start() || end >= map.paragraph_count() ||
        end >= static_cast<int>(paragraphs.size()))
        return -1;
    int k = end - 1;
    while (k >= 0 && map.role(k) == ParagraphRole::Empty && !trailing_page_break(paragraphs[static_cast<size_t>(k)]))
        --k;
    if (k < map.cover_end() || !trailing_page_break(paragraphs[static_cast<size_t>(k)]))
        return -1;
    // A paragraph ending a section lies in the section it ends: the same
    // section on both sides means no section break ends the pages yet.
    const int section = map.paragraph(k).section;
    if (section != map.paragraph(end).section)
        return -1;
    for (const TableInfo& table : map.tables())
        if (table.paragraphs_before > k && table.paragraphs_before <= end)
            return -1;
    const std::vector<docx::Section> sections = doc.sections();
    if (section < 0 || section >= static_cast<int>(sections.size()))
        return -1;
    Element sect_pr = sections[static_cast<size_t>(section)].sect_pr;

    docx::Paragraph holder = paragraphs[static_cast<size_t>(k)];
    remove_page_break(trailing_page_break(holder));

    end_section_at(holder, sect_pr, QStringLiteral("nextPage"), false);
    return k;
}

// Paragraph `holder` now ends a section: the part of the section up to it
// takes a copy of the section's properties (its references, margins, first
// page and numbering start); the rest begins with `type` ("nextPage" where a
// page break ended the paragraph, "continuous" where nothing did), shows no
// distinct first page (its first page is not the section's first any more)
// and, with `continue_count`, goes on counting pages.
void end_section_at(docx::Paragraph& holder, Element sect_pr, const QString& type, bool continue_count)
{
    Element place = holder.ensure_properties().ensure_child("w:sectPr");
    place.insert_before(sect_pr.deep_copy());
    place.remove();
    sect_pr.remove_children("w:type");
    sect_pr.ensure_child("w:type").set_attr("w:val", type);
    sect_pr.remove_children("w:titlePg");
    if (Element numbering = sect_pr.child("w:pgNumType"); numbering && continue_count)
        numbering.remove_attr("w:start");
}

// The paragraphs "应用范围" names: [begin, end) of the body paragraphs, or
// nothing when the document has no such part (no main matter for 仅正文,
// no contents for 仅目录). "整篇文档" and unknown names give the whole document.
struct ParagraphRange {
    int begin = 0;
    int end = 0;
};

std::optional<ParagraphRange> range_of(const QString& name, const DocumentMap& map)
{
    const int n = map.paragraph_count();
    // Where the main matter begins: the first chapter; without a recognised
    // one, the second section, as the page rules take it (a document of
    // one section then has no part to choose).
    int body = map.first_chapter() >= 0 ? map.body_start() : -1;
    if (body < 0)
        for (int i = 0; i < n && body < 0; ++i)
            if (map.paragraph(i).section >= 1)
                body = i;
    if (name == QStringLiteral("仅正文")) {
        if (body < 0)
            return std::nullopt;
        return ParagraphRange{body, n};
    }
    if (name == QStringLiteral("仅前置部分")) {
        if (body <= 0)
            return std::nullopt;
        return ParagraphRange{0, body};
    }
    if (name == QStringLiteral("仅目录")) {
        const int begin = map.contents_title() >= 0 ? map.contents_title() : map.contents_begin();
        if (map.contents_end() <= map.contents_begin() && map.contents_title() < 0)
            return std::nullopt;
        // The contents pages run on over the empty lines after the entries.
        int end = std::max(map.contents_end(), begin + 1);
        while (end < n && map.role(end) == ParagraphRole::Empty)
            ++end;
        return ParagraphRange{begin, end};
    }
    return ParagraphRange{0, n};
}

// Whether the paragraph's style (or a style it is based on) starts it on a new page.
bool style_breaks_page(docx::Document& doc, const docx::Paragraph& paragraph)
{
    QString id = paragraph.properties().child("w:pStyle").attr("w:val");
    for (int depth = 0; depth < 16 && !id.isEmpty(); ++depth) {
        const Element style = doc.style_by_id(id);
        if (!style)
            return false;
        if (const Element flag = style.child("w:pPr").child("w:pageBreakBefore"))
            return flag_on(flag);
        id = style.child("w:basedOn").attr("w:val");
    }
    return false;
}

// Makes a section end right before paragraph `border`, where none does:
// a page break that ends the paragraph before it (empty lines between
// counted in) becomes the section break; without one the break is a
// continuous one, so that no page is added (with `continuous` false, only
// where the paragraph's style starts a page: elsewhere the border lies
// inside a page and no section ends there). Returns the paragraph that now
// ends a section, or -1 when one ended there already or nothing could be done.
int end_section_before(docx::Document& doc, const DocumentMap& map, int border, bool continuous = true)
{
    const std::vector<docx::Paragraph>& paragraphs = doc.paragraphs();
    if (border <= 0 || border >= map.paragraph_count() || border >= static_cast<int>(paragraphs.size()))
        return -1;
    if (map.paragraph(border - 1).section != map.paragraph(border).section)
        return -1;
    const int section = map.paragraph(border).section;
    const std::vector<docx::Section> sections = doc.sections();
    if (section < 0 || section >= static_cast<int>(sections.size()))
        return -1;
    Element sect_pr = sections[static_cast<size_t>(section)].sect_pr;
    int k = border - 1;
    while (k > 0 && map.role(k) == ParagraphRole::Empty && !trailing_page_break(paragraphs[static_cast<size_t>(k)]))
        --k;
    docx::Paragraph holder = paragraphs[static_cast<size_t>(k)];
    if (Element page_break = trailing_page_break(holder)) {
        remove_page_break(page_break);
        end_section_at(holder, sect_pr, QStringLiteral("nextPage"), true);
        return k;
    }
    // The first paragraph of the range starts a page of its own.
    docx::Paragraph first = paragraphs[static_cast<size_t>(border)];
    if (Element ppr = first.properties(); ppr && flag_on(ppr.child("w:pageBreakBefore"))) {
        ppr.remove_children("w:pageBreakBefore");
        docx::Paragraph last = paragraphs[static_cast<size_t>(border - 1)];
        end_section_at(last, sect_pr, QStringLiteral("nextPage"), true);
        return border - 1;
    }
    if (!continuous && !style_breaks_page(doc, first))
        return -1;
    docx::Paragraph last = paragraphs[static_cast<size_t>(border - 1)];
    end_section_at(last, sect_pr, QStringLiteral("continuous"), true);
    return border - 1;
}

// The cover opens a section that goes on past it: the section gets a
// distinct first page showing what the cover showed before, so the page
// number written for the later pages does not reach the cover.
void keep_cover_page_as_it_was(docx::Document& doc, int index, Element sect_pr)
{
    if (sect_pr.child("w:titlePg") && sect_pr.child("w:titlePg").attr("w:val") != QLatin1String("0"))
        return;  // the cover already has a first page of its own
    for (HeaderFooterType type : {HeaderFooterType::Header, HeaderFooterType::Footer}) {
        if (doc.own_header_footer(index, type, HeaderFooterKind::First))
            continue;
        doc.create_header_footer(index, type, HeaderFooterKind::First, shown_part(doc, index, type, HeaderFooterKind::Default));
    }
    set_title_page(sect_pr, true);
}

}  // namespace
}  // namespace header_footer

int HeaderFooterFormatter::format_document(docx::Document& doc, const QVariantMap& config)
{
    return format_document_with(doc, config, nullptr);
}

int HeaderFooterFormatter::format_document(docx::Document& doc, const QVariantMap& config, const DocumentMap& map)
{
    return format_document_with(doc, config, &map);
}

int HeaderFooterFormatter::format_document_with(docx::Document& doc, const QVariantMap& config,
                                                const DocumentMap* given)
{
    using namespace header_footer;
    if (config.isEmpty() || !get_bool(config, QStringLiteral("enabled"), true))
        return 0;

    const QVariantMap header = get_map(config, QStringLiteral("header"));
    const QVariantMap footer = get_map(config, QStringLiteral("footer"));
    const QVariantMap rules = get_map(config, QStringLiteral("section_page_rules"));
    const bool header_on = get_bool(header, QStringLiteral("enabled"), true);
    const bool footer_on = get_bool(footer, QStringLiteral("enabled"), true);
    // "keep_unset": keys left out keep what the document has, rather than
    // taking the panel's defaults (a template gives only some values).
    const bool keep_unset = get_bool(config, QStringLiteral("keep_unset"), false);
    const bool keep_title_page = keep_unset && !has(config, QStringLiteral("first_page_different"));
    const bool first_page_different = get_bool(config, QStringLiteral("first_page_different"), false);
    const bool fonts_apart = get_bool(config, QStringLiteral("separate_font_kinds"), false);
    const bool odd_even = get_bool(config, QStringLiteral("odd_even_different"), false);
    const HeaderSettings header_settings(header, keep_unset);

    // Even pages show their own parts where the setting asks for them or the
    // document already has them: those get the header and page number too.
    std::vector<docx::HeaderFooterKind> kinds{docx::HeaderFooterKind::Default};
    const Element settings = doc.existing_settings();
    if (odd_even || (settings && flag_on(settings.child("w:evenAndOddHeaders"))))
        kinds.push_back(docx::HeaderFooterKind::Even);

    std::optional<DocumentMap> built;
    const DocumentMap* map_in_use = given && given->paragraph_count() == static_cast<int>(doc.paragraphs().size())
                                        ? given
                                        : &built.emplace(DocumentMap::build(doc));
    // Hand-laid pages that share a section with numbered pages get one of
    // their own first; the map then counts the new section.
    std::optional<DocumentMap> carved;
    if (footer_on) {
        if (const int ended = end_hand_laid_pages_with_section(doc, *map_in_use); ended >= 0) {
            carved.emplace(*map_in_use);
            carved->note_section_break(ended);
            map_in_use = &*carved;
        }
    }
    // "应用范围": the sections of that part of the document, with section
    // breaks made at its borders where there are none.
    // "main_matter_start" (a paragraph index) names the part's beginning
    // directly: from there to the end. A section break is made there only
    // where a page begins; inside a page the part begins with the section
    // that holds it.
    const bool from_main_matter = has(config, QStringLiteral("main_matter_start"));
    const std::optional<ParagraphRange> range = from_main_matter
        ? ParagraphRange{std::clamp(get_int(config, QStringLiteral("main_matter_start"), 0), 0,
                                    map_in_use->paragraph_count()),
                         map_in_use->paragraph_count()}
        : range_of(get_string(config, QStringLiteral("apply_range"), QStringLiteral("整篇文档")), *map_in_use);
    if (!range)
        return 0;
    const bool whole = range->begin <= 0 && range->end >= map_in_use->paragraph_count();
    if (!whole && (header_on || footer_on)) {
        for (int border : {range->begin, range->end}) {
            if (const int ended = end_section_before(doc, *map_in_use, border, !from_main_matter); ended >= 0) {
                if (map_in_use != &*carved) {
                    carved.emplace(*map_in_use);
                    map_in_use = &*carved;
                }
                carved->note_section_break(ended);
            }
        }
    }
    const DocumentMap& map = *map_in_use;
    const std::vector<docx::Section> sections = doc.sections();
    const int n = static_cast<int>(sections.size());
    std::vector<bool> in_range(static_cast<size_t>(n), whole);
    if (!whole)
        for (int p = std::max(range->begin, 0); p < std::min(range->end, map.paragraph_count()); ++p)
            if (const int s = map.paragraph(p).section; s >= 0 && s < n)
                in_range[static_cast<size_t>(s)] = true;
    if (!whole && (header_on || footer_on)) {
        // A section outside the range keeps what it shows: where it shows an
        // earlier section's part, which a section in the range may write, it
        // gets a copy of its own; with even pages newly distinct, its even
        // pages show what its odd pages show.
        const Element settings = doc.existing_settings();
        const bool even_new = odd_even && !(settings && flag_on(settings.child("w:evenAndOddHeaders")));
        bool range_seen = false;
        for (int i = 0; i < n; ++i) {
            if (in_range[static_cast<size_t>(i)]) {
                range_seen = true;
                continue;
            }
            for (HeaderFooterType type : {HeaderFooterType::Header, HeaderFooterType::Footer}) {
                for (HeaderFooterKind kind : {HeaderFooterKind::Default, HeaderFooterKind::First, HeaderFooterKind::Even}) {
                    if (doc.own_header_footer(i, type, kind))
                        continue;
                    Element shown = shown_part(doc, i, type, kind);
                    if (!shown && kind == HeaderFooterKind::Even && even_new)
                        shown = shown_part(doc, i, type, HeaderFooterKind::Default);
                    else if (!range_seen)
                        continue;
                    // Showing nothing, it would show what the range's
                    // sections get: an empty part of its own keeps it blank.
                    if (shown || kind == HeaderFooterKind::Default || (kind == HeaderFooterKind::Even && odd_even))
                        doc.create_header_footer(i, type, kind, shown);
                }
            }
        }
    }
    // The front matter is every section before the one where the first
    // chapter begins; without a recognised chapter, the first section.
    const int first_body_section = map.first_chapter() >= 0 ? map.first_body_section() : 1;
    const std::vector<SectionRole> roles = section_roles(doc, map, n);

    // "header_where_shown": a header text goes only to the sections (and
    // kinds of page) that showed a header with text; where none in the
    // range did, to every one of them.
    std::vector<std::vector<bool>> header_shown(static_cast<size_t>(n), std::vector<bool>(kinds.size(), true));
    if (header_on && get_bool(header, QStringLiteral("header_where_shown"), false)) {
        bool any = false;
        for (int i = 0; i < n; ++i)
            for (size_t k = 0; k < kinds.size(); ++k) {
                const bool shown = shows_header_text(doc, i, kinds[k]);
                header_shown[static_cast<size_t>(i)][k] = shown;
                any = any || (shown && in_range[static_cast<size_t>(i)]);
            }
        if (!any)
            for (std::vector<bool>& row : header_shown)
                row.assign(kinds.size(), true);
    }

    WrittenParts written;
    // A part a left-alone section shows keeps its content: a later section
    // showing it gets a copy of its own to write.
    const QString kept = QStringLiteral("\x1Fkept");
    bool numbering_started = false;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        Element sect_pr = sections[static_cast<size_t>(i)].sect_pr;
        // Off leaves each section's own first-page setting as it is.
        if (first_page_different && !keep_title_page && in_range[static_cast<size_t>(i)])
            set_title_page(sect_pr, true);
        if (!header_on && !footer_on)
            continue;

        if (!in_range[static_cast<size_t>(i)] || roles[static_cast<size_t>(i)].layout_only || roles[static_cast<size_t>(i)].opens_with_form) {
            // The cover and the hand-laid pages after it get no header line
            // and no page number; a section that opens with a form and goes
            // on with the abstract on the form's last page keeps its headers
            // and footers as they are, since no page number can leave the
            // form out.
            for (docx::HeaderFooterKind kind : kinds)
                for (HeaderFooterType type : {HeaderFooterType::Header, HeaderFooterType::Footer})
                    if (Element part = shown_part(doc, i, type, kind); part && !written.contains(part.node()))
                        written.insert(part.node(), kept);
            continue;
        }
        if (roles[static_cast<size_t>(i)].cover_first)
            keep_cover_page_as_it_was(doc, i, sect_pr);

        if (header_on)
            read_odd_as_default(sect_pr, "w:headerReference");
        if (footer_on)
            read_odd_as_default(sect_pr, "w:footerReference");
        if (header_on && !header_settings.keep_distance)
            set_header_distance(sect_pr, header_settings.top_margin_mm);

        const std::optional<QVariantMap> rule = _section_rule_for_index(i, n, rules, first_body_section);
        const FooterSettings footer_settings(footer, rule, keep_unset);
        if (footer_on) {
            // The numbering starts at the configured value in the first
            // numbered section; with section rules the body restarts at its
            // own. Later sections keep their own choice (usually: continue
            // the count), so that every chapter does not start again at 1.
            std::optional<int> start;
            if (!numbering_started || (rule && i == first_body_section))
                start = footer_settings.page_start;
            numbering_started = true;
            _set_page_number_type(sect_pr, start, footer_settings.page_num_format);
        }
        for (size_t k = 0; k < kinds.size(); ++k) {
            const docx::HeaderFooterKind kind = kinds[k];
            if (header_on && header_shown[static_cast<size_t>(i)][k]) {
                // An empty header text restyles what is there; nothing is
                // created where the section shows no header.
                const bool restyle_only = header_settings.content.isEmpty() || header_settings.keep_content;
                if (!restyle_only || shown_part(doc, i, HeaderFooterType::Header, kind)) {
                    Element root = part_to_write(doc, i, docx::HeaderFooterType::Header, kind,
                                                 header_settings.signature(), written);
                    if (!root.empty())
                        write_header(root, header_settings, fonts_apart);
                }
            }
            if (footer_on) {
                // Even pages are left-hand pages: the inner and the outer
                // side change places there.
                FooterSettings settings = footer_settings;
                if (kind == docx::HeaderFooterKind::Even)
                    settings.page_position = mirrored_position(settings.page_position);
                Element root = part_to_write(doc, i, docx::HeaderFooterType::Footer, kind, settings.signature(),
                                             written);
                if (!root.empty())
                    write_footer(root, settings, fonts_apart);
            }
        }
        ++count;
    }
    if (odd_even && (header_on || footer_on) && n > 0)
        doc.settings().ensure_child("w:evenAndOddHeaders").remove_attr("w:val");
    return count;
}

}  // namespace quorvane
