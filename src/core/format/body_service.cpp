#include "core/format/body_service.h"
#include "core/format/run_fonts.h"

#include "core/format/caption_formatter.h"
#include "core/recognition/document_map.h"
#include "core/recognition/list_numbering.h"
#include "core/format/heading_formatter.h"
#include "docx/errors.h"
#include "docx/namespaces.h"
#include "docx/parallel.h"
#include "docx/tree_walk.h"
#include "docx/units.h"

#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace quorvane {

const QStringList& HEADING_STYLE_PREFIXES()
{
    static const QStringList prefixes = {
        QStringLiteral("Heading"),  QStringLiteral("标题"),     QStringLiteral("一级标题"),
        QStringLiteral("二级标题"), QStringLiteral("三级标题"), QStringLiteral("四级标题"),
        QStringLiteral("五级标题"),
    };
    return prefixes;
}

const QStringList& NON_BODY_STYLE_KEYWORDS()
{
    static const QStringList keywords = {
        QStringLiteral("Caption"), QStringLiteral("题注"),   QStringLiteral("TOC"),
        QStringLiteral("目录"),    QStringLiteral("Header"), QStringLiteral("Footer"),
        QStringLiteral("Footnote"), QStringLiteral("Endnote"),
    };
    return keywords;
}

const QStringList& QUOTE_STYLE_KEYWORDS()
{
    static const QStringList keywords = {
        QStringLiteral("Quote"), QStringLiteral("引用"), QStringLiteral("注释"), QStringLiteral("Comment"),
    };
    return keywords;
}

namespace {

bool starts_with_any(const QString& text, const QStringList& prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const QString& prefix) { return text.startsWith(prefix); });
}

bool contains_any(const QString& text, const QStringList& needles)
{
    return std::any_of(needles.begin(), needles.end(), [&](const QString& needle) {
        return !needle.isEmpty() && text.contains(needle);
    });
}

QString _style_name(docx::Document& document, const docx::Paragraph& paragraph)
{
    return document.style_name(paragraph);
}

// Word stores its built-in contents styles as "toc 1" … "toc 9", which the
// case-sensitive "TOC" keyword does not catch; restyling them as body text
// would turn table-of-contents entries into plain paragraphs.
bool is_builtin_toc_style(const QString& style_name)
{
    return style_name.size() == 5 && style_name.startsWith(QLatin1String("toc ")) &&
           style_name.at(4) >= QLatin1Char('1') && style_name.at(4) <= QLatin1Char('9');
}

// QString::trimmed() strips every Unicode space, U+3000 and U+00A0 included.
bool is_body_text(const QString& text, const QString& style_name)
{
    return !text.trimmed().isEmpty() && !starts_with_any(style_name, HEADING_STYLE_PREFIXES()) &&
           !contains_any(style_name, NON_BODY_STYLE_KEYWORDS()) && !is_builtin_toc_style(style_name);
}

bool _should_exclude(const QString& text, const QStringList& exclude_keywords)
{
    return contains_any(text, exclude_keywords);
}

bool _has_page_break_before(const docx::Paragraph& paragraph)
{
    // Its presence counts, whatever its w:val says.
    return !paragraph.properties().child("w:pageBreakBefore").empty();
}

bool _is_in_page_range(const PageSpan& span, const BodyRangeConfig& range)
{
    if (!range.page_start || !range.page_end)
        return false;
    return span.first <= *range.page_end && span.last >= *range.page_start;
}

// The map's body text: ordinary text of the main matter, the text of the
// abstract and similar front matter, and reference entries. Everything else
// the author laid out keeps its look.
bool is_body_role(const DocumentMap& map, int index)
{
    if (!map.valid_index(index))
        return false;
    const ParagraphInfo& info = map.paragraph(index);
    if (info.level)
        return false;
    switch (info.role) {
    case ParagraphRole::Body:
    case ParagraphRole::FrontText:
    case ParagraphRole::Reference:
        return true;
    default:
        return false;
    }
}

// w:jc values of the alignment names; nullptr leaves the alignment as it is.
const char* jc_value(const QString& alignment)
{
    if (alignment == QString::fromUtf8(body::Alignment::LEFT))
        return "left";
    if (alignment == QString::fromUtf8(body::Alignment::CENTER))
        return "center";
    if (alignment == QString::fromUtf8(body::Alignment::RIGHT))
        return "right";
    if (alignment == QString::fromUtf8(body::Alignment::JUSTIFY))
        return "both";
    return nullptr;
}

bool is_toc_instruction(const QString& instruction)
{
    const QString trimmed = instruction.trimmed();
    return trimmed.startsWith(QLatin1String("TOC")) &&
           (trimmed.size() == 3 || trimmed.at(3).isSpace() || trimmed.at(3) == QLatin1Char('\\'));
}

// Paragraphs that lie, even partly, inside a TOC field: the contents
// title that opens it and every entry, whatever their style. One walk over
// the field marks of the top-level paragraphs, in document order.
std::vector<bool> toc_field_positions(const std::vector<docx::Paragraph>& paragraphs)
{
    // A w: element named `local`, tested on the raw node: the walk below
    // looks at every element of the body.
    const auto w_named = [](const xmlNode* n, const char* local) {
        return std::strcmp(reinterpret_cast<const char*>(n->name), local) == 0 && n->ns && n->ns->href &&
               std::strcmp(reinterpret_cast<const char*>(n->ns->href), docx::ns::W) == 0;
    };
    // Paragraph and run properties hold no field marks and most of the
    // nodes: passed over.
    const auto properties = [&](const xmlNode* n) {
        const char first = static_cast<char>(n->name[0]);
        return (first == 'r' || first == 'p') && (w_named(n, "rPr") || w_named(n, "pPr"));
    };
    // Which paragraphs hold a field mark at all, found by a walk that only
    // reads (spread over threads): the walk in order below looks into those
    // alone, the others lie inside a TOC field exactly when one is open.
    std::vector<char> marked(paragraphs.size(), 0);
    docx::in_parallel_ranges(paragraphs.size(), 2000, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            marked[i] = docx::walk_below(paragraphs[i].node(), [&](xmlNodePtr n) {
                if (n->type != XML_ELEMENT_NODE || !n->name)
                    return docx::Walk::Over;
                if (properties(n))
                    return docx::Walk::Over;
                if (w_named(n, "fldChar") || w_named(n, "instrText") || w_named(n, "fldSimple"))
                    return docx::Walk::Stop;
                return docx::Walk::Into;
            });
    });
    std::vector<bool> inside(paragraphs.size(), false);
    std::vector<bool> open_fields;  // one per open complex field: is it a TOC?
    int open_toc = 0;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        bool touched = open_toc > 0;
        if (!marked[i]) {
            inside[i] = touched;
            continue;
        }
        // Every element below the paragraph, in document order.
        docx::walk_below(paragraphs[i].node(), [&](xmlNodePtr n) {
            if (n->type != XML_ELEMENT_NODE || !n->name)
                return docx::Walk::Over;
            const char first = static_cast<char>(n->name[0]);
            if (properties(n))
                return docx::Walk::Over;
            if (first == 'f' && w_named(n, "fldChar")) {
                const QString type = docx::Element(n).attr("w:fldCharType");
                if (type == QLatin1String("begin")) {
                    open_fields.push_back(false);
                } else if (type == QLatin1String("end") && !open_fields.empty()) {
                    if (open_fields.back())
                        --open_toc;
                    open_fields.pop_back();
                }
            } else if (first == 'i' && w_named(n, "instrText")) {
                if (!open_fields.empty() && !open_fields.back() && is_toc_instruction(docx::Element(n).text())) {
                    open_fields.back() = true;
                    ++open_toc;
                    touched = true;
                }
            } else if (first == 'f' && w_named(n, "fldSimple") &&
                       is_toc_instruction(docx::Element(n).attr("w:instr"))) {
                touched = true;
            }
            return docx::Walk::Into;
        });
        inside[i] = touched;
    }
    return inside;
}

// "#RRGGBB" (any number of leading "#") to its components.
RgbColor _rgb_from_hex(const QString& text)
{
    QString hex = text;
    while (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    const auto hex_digit = [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    };
    if (hex.size() < 6 || !std::all_of(hex.begin(), hex.begin() + 6, hex_digit))
        throw docx::InvalidValueError(QStringLiteral("颜色格式无效：%1，应为 #RRGGBB").arg(text));
    // Characters beyond the sixth are not read.
    return RgbColor{hex.mid(0, 2).toInt(nullptr, 16), hex.mid(2, 2).toInt(nullptr, 16),
                    hex.mid(4, 2).toInt(nullptr, 16)};
}

// Replaces the run's w:color with one that carries only the value, so theme
// colour attributes of the old one cannot override it.
void set_run_color(docx::Run& run, const QString& hex)
{
    docx::Element rpr = run.ensure_properties();
    rpr.remove_children("w:color");
    rpr.ensure_child("w:color").set_attr("w:val", hex);
}

void set_run_color(docx::Run& run, const RgbColor& color) { set_run_color(run, color.hex()); }

void switch_on(docx::Element rpr, std::string_view tag)
{
    docx::Element toggle = rpr.ensure_child(tag);
    toggle.remove_attr("w:val");
}

void _apply_keyword_style(docx::Run& run, const BodyStyleConfig& style)
{
    if (style.keywords.isEmpty() || !contains_any(run.text(), style.keywords))
        return;
    docx::Element rpr = run.ensure_properties();
    if (style.keyword_bold)
        switch_on(rpr, "w:b");
    if (style.keyword_italic)
        switch_on(rpr, "w:i");
    if (style.keyword_underline)
        rpr.ensure_child("w:u").set_attr("w:val", QStringLiteral("single"));
    set_run_color(run, _rgb_from_hex(style.keyword_color_hex));
}

// Gives the paragraph the first of `names` that is a paragraph style of the
// document; the default paragraph style is given by dropping w:pStyle.
// Returns false when none exists (the paragraph keeps its style).
// The paragraph style a list mode gives: the first of `names` that is a
// paragraph style of the document, whether it is the default one, and its id.
struct TargetStyle {
    bool found = false;
    bool is_default = false;
    QString id;
};

TargetStyle find_target_style(docx::Document& document, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const docx::Element style = document.style_by_name(QString::fromUtf8(name));
        if (style.empty() || style.attr("w:type") != QLatin1String("paragraph"))
            continue;
        const QString is_default = style.attr("w:default");
        return {true,
                is_default == QLatin1String("1") || is_default == QLatin1String("true") ||
                    is_default == QLatin1String("on"),
                style.attr("w:styleId")};
    }
    return {};
}

// Gives the paragraph the style (the default style by having none).
void set_target_style(docx::Paragraph& paragraph, const TargetStyle& target)
{
    if (!target.found)
        return;
    if (target.is_default) {
        docx::Element ppr = paragraph.properties();
        if (!ppr.empty())
            ppr.remove_children("w:pStyle");
    } else {
        paragraph.ensure_properties().ensure_child("w:pStyle").set_attr("w:val", target.id);
    }
}

void _remove_numbering(docx::Paragraph& paragraph)
{
    docx::Element ppr = paragraph.properties();
    if (!ppr.empty())
        ppr.remove_children("w:numPr");
}

// The twentieths-of-a-point attributes of w:ind and the character-unit
// attributes Word prefers over them when both are present.
void remove_indent(docx::Element ind, std::string_view twips, std::string_view chars)
{
    ind.remove_attr(twips);
    ind.remove_attr(chars);
}

// What a body paragraph and its runs show without properties of their own:
// the values of the run's character style, of the paragraph style and its
// basedOn chain and of the document defaults, nearest first. A property equal
// to it changes nothing when written on the paragraph or run, and is left out
// (a thesis has tens of thousands of body paragraphs). Worked out once for
// each pair of styles.
class StyleValues {
public:
    struct RunValues {
        int half_points = -1;  // -1: no layer sets a size
    };
    struct ParagraphValues {
        int before = 0, after = 0;  // twentieths of a point
        // Some layer sets line-based or automatic space, which Word prefers
        // over the plain value: the plain value is then always written, and
        // the inherited variant switched off.
        bool lines_before = false, lines_after = false, auto_before = false, auto_after = false;
        bool odd_before = false, odd_after = false;  // a plain value that is no number
        bool other_before() const { return lines_before || auto_before || odd_before; }
        bool other_after() const { return lines_after || auto_after || odd_after; }
        // The nearest alignment a layer sets (empty: none, which shows as
        // left); whether a layer numbers the paragraph (a list level may
        // align it) or makes it right-to-left (where "left" means the end).
        QString jc;
        bool numbered = false, bidi = false;
        // Whether the paragraph shows `value` ("left", "both", …) without a
        // w:jc of its own.
        bool shows_alignment(const char* value) const
        {
            if (numbered || bidi)
                return false;
            return jc.isEmpty() ? std::strcmp(value, "left") == 0 : jc == QLatin1String(value);
        }
    };

    explicit StyleValues(docx::Document& document) : doc_(document)
    {
        const docx::Element default_style = doc_.style_by_name(doc_.default_paragraph_style_name());
        default_id_ = default_style.attr("w:styleId");
        // Without a default paragraph style (or a styles part) nothing is
        // taken as inherited.
        usable_ = !default_style.empty();
        if (usable_)
            defaults_ = default_style.parent().child("w:docDefaults");
    }

    bool usable() const { return usable_; }

    const RunValues& run(const QString& paragraph_style, const QString& run_style)
    {
        const QString pstyle = known_or_default(paragraph_style);
        const auto key = qMakePair(pstyle, run_style);
        if (const auto it = runs_.constFind(key); it != runs_.constEnd())
            return *it;
        std::vector<docx::Element> layers;
        for (const docx::Element& s : chain(run_style))
            layers.push_back(s.child("w:rPr"));
        for (const docx::Element& s : chain(pstyle))
            layers.push_back(s.child("w:rPr"));
        layers.push_back(defaults_.child("w:rPrDefault").child("w:rPr"));
        RunValues v;
        for (const docx::Element& layer : layers) {
            const docx::Element sz = layer.child("w:sz");
            if (sz.has_attr("w:val")) {
                bool ok = false;
                const int value = sz.attr("w:val").trimmed().toInt(&ok);
                v.half_points = ok && value > 0 ? value : -2;  // an odd value: never taken as equal
                break;
            }
        }
        return *runs_.insert(key, v);
    }

    const ParagraphValues& paragraph(const QString& paragraph_style)
    {
        const QString pstyle = known_or_default(paragraph_style);
        if (const auto it = paragraphs_.constFind(pstyle); it != paragraphs_.constEnd())
            return *it;
        std::vector<docx::Element> layers;
        for (const docx::Element& s : chain(pstyle))
            layers.push_back(s.child("w:pPr").child("w:spacing"));
        layers.push_back(defaults_.child("w:pPrDefault").child("w:pPr").child("w:spacing"));
        ParagraphValues v;
        const auto plain = [&](std::string_view attr, bool& odd) {
            for (const docx::Element& spacing : layers)
                if (spacing.has_attr(attr)) {
                    bool ok = false;
                    const int value = spacing.attr(attr).trimmed().toInt(&ok);
                    if (!ok)
                        odd = true;
                    return value;
                }
            return 0;
        };
        v.before = plain("w:before", v.odd_before);
        v.after = plain("w:after", v.odd_after);
        for (const docx::Element& spacing : layers) {
            v.lines_before = v.lines_before || spacing.has_attr("w:beforeLines");
            v.lines_after = v.lines_after || spacing.has_attr("w:afterLines");
            v.auto_before = v.auto_before || spacing.has_attr("w:beforeAutospacing");
            v.auto_after = v.auto_after || spacing.has_attr("w:afterAutospacing");
        }
        std::vector<docx::Element> ppr_layers;
        for (const docx::Element& s : chain(pstyle))
            ppr_layers.push_back(s.child("w:pPr"));
        ppr_layers.push_back(defaults_.child("w:pPrDefault").child("w:pPr"));
        bool jc_found = false;
        for (const docx::Element& ppr : ppr_layers) {
            if (!jc_found && ppr.child("w:jc").has_attr("w:val")) {
                v.jc = ppr.child("w:jc").attr("w:val");
                jc_found = true;
            } else if (!jc_found && !ppr.child("w:jc").empty()) {
                v.jc = QStringLiteral("?");  // a w:jc without a value: never taken as equal
                jc_found = true;
            }
            v.numbered = v.numbered || !ppr.child("w:numPr").empty();
            v.bidi = v.bidi || !ppr.child("w:bidi").empty();
        }
        return *paragraphs_.insert(pstyle, v);
    }

private:
    QString known_or_default(const QString& id)
    {
        return id.isEmpty() || doc_.style_by_id(id).empty() ? default_id_ : id;
    }

    // A style and the styles it is based on, nearest first (a loop ends it).
    std::vector<docx::Element> chain(const QString& style_id)
    {
        std::vector<docx::Element> out;
        QString id = style_id;
        while (!id.isEmpty() && out.size() < 32) {
            const docx::Element s = doc_.style_by_id(id);
            if (s.empty() || std::find(out.begin(), out.end(), s) != out.end())
                break;
            out.push_back(s);
            id = s.child("w:basedOn").attr("w:val");
        }
        return out;
    }

    docx::Document& doc_;
    QString default_id_;
    bool usable_ = false;
    docx::Element defaults_;
    QHash<QPair<QString, QString>, RunValues> runs_;
    QHash<QString, ParagraphValues> paragraphs_;
};

// What a style record asks of every paragraph, worked out once a batch.
struct StylePlan {
    StylePlan(docx::Document& document, const BodyStyleConfig& s)
        : style(s),
          values(document),
          line(docx::units::line_multiple_to_line(s.line_spacing)),
          before(docx::units::mm_to_twips(s.space_before_mm)),
          after(docx::units::mm_to_twips(s.space_after_mm)),
          jc(jc_value(s.alignment)),
          indent_none(s.indent_mode == QString::fromUtf8(body::IndentMode::NONE)),
          indent_all(s.indent_scope == QString::fromUtf8(body::IndentScope::ALL)),
          first_line(s.indent_mode == QString::fromUtf8(body::IndentMode::FIRST_LINE)),
          hanging(s.indent_mode == QString::fromUtf8(body::IndentMode::HANGING)),
          distance(docx::units::mm_to_twips(s.indent_mm)),
          to_body(s.list_mode == QString::fromUtf8(body::ListMode::TO_BODY)),
          to_numbered(s.list_mode == QString::fromUtf8(body::ListMode::TO_NUMBERED)),
          to_bulleted(s.list_mode == QString::fromUtf8(body::ListMode::TO_BULLETED)),
          half_points(static_cast<int>(s.font_size_px * 2))  // fraction dropped
    {
    }

    // Read when first needed, so a bad colour fails where it always did.
    const QString& color(bool quote)
    {
        std::optional<QString>& slot = quote ? quote_hex : body_hex;
        if (!slot)
            slot = _rgb_from_hex(quote ? style.quote_color_hex : style.color_hex).hex();
        return *slot;
    }

    const BodyStyleConfig& style;
    StyleValues values;
    const int line, before, after;
    const char* const jc;
    const bool indent_none, indent_all, first_line, hanging;
    const int distance;
    const bool to_body, to_numbered, to_bulleted;
    const int half_points;
    std::optional<QString> body_hex, quote_hex;

    // The style a list mode gives, looked up once for the whole batch (the
    // styles do not change meanwhile).
    const TargetStyle& target(docx::Document& document, std::initializer_list<const char*> names)
    {
        const auto it = std::find_if(targets.begin(), targets.end(),
                                     [&](const auto& t) { return t.first == *names.begin(); });
        if (it != targets.end())
            return it->second;
        targets.emplace_back(*names.begin(), find_target_style(document, names));
        return targets.back().second;
    }
    std::vector<std::pair<const char*, TargetStyle>> targets;  // by first name
};

// What the list handling knows about the batch: the labels Word shows, and
// the lists every paragraph of which is being restyled (only those can lose
// their numbering without renumbering the items that stay lists).
struct ListContext {
    ListNumbering numbering;
    QSet<QString> convertible;
};

// Writes a list label as text at the start of the paragraph, in a run that
// looks like the paragraph's first run.
void write_label(docx::Paragraph& paragraph, const ListLabel& label)
{
    const QString text = label.text + (label.suffix.isEmpty() || label.text.isEmpty() ? QString() : QStringLiteral(" "));
    if (text.isEmpty())
        return;
    docx::Element anchor;
    for (docx::Element c = paragraph.first_child(); c; c = c.next())
        if (!c.is("w:pPr")) {
            anchor = c;
            break;
        }
    docx::Run run(anchor ? anchor.insert_new_before("w:r") : paragraph.append_child("w:r"));
    const std::vector<docx::Run> runs = paragraph.text_runs();
    for (const docx::Run& r : runs)
        if (r != run && r.properties()) {
            run.append(r.properties().deep_copy());
            break;
        }
    run.set_text(text);
}

void _apply_paragraph_style(docx::Document& document, docx::Paragraph& paragraph, StylePlan& plan, bool is_first,
                            ListContext& lists, bool reference)
{
    const BodyStyleConfig& style = plan.style;
    docx::Element ppr = paragraph.ensure_properties();

    // Indent; other w:ind attributes (w:right and the like) stay.
    // Reference entries keep their own (usually hanging) indent.
    const bool keep_indent = reference;
    const bool write_indent = !keep_indent && !plan.indent_none && (plan.indent_all || is_first);
    const int distance = plan.distance;
    if (write_indent && plan.first_line) {
        docx::Element ind = ppr.ensure_child("w:ind");
        remove_indent(ind, "w:hanging", "w:hangingChars");
        remove_indent(ind, "w:left", "w:leftChars");
        ind.remove_attr("w:firstLineChars");
        ind.set_attr("w:firstLine", distance);
    } else if (write_indent && plan.hanging) {
        docx::Element ind = ppr.ensure_child("w:ind");
        remove_indent(ind, "w:firstLine", "w:firstLineChars");
        ind.remove_attr("w:hangingChars");
        ind.remove_attr("w:leftChars");
        ind.set_attr("w:hanging", distance);
        ind.set_attr("w:left", distance);
    } else if (docx::Element ind = ppr.child("w:ind"); !ind.empty() && !keep_indent) {
        remove_indent(ind, "w:firstLine", "w:firstLineChars");
        remove_indent(ind, "w:hanging", "w:hangingChars");
        remove_indent(ind, "w:left", "w:leftChars");
    }

    // The colour is chosen before the list handling may change the style.
    const QString color = plan.color(is_quote_or_comment_paragraph(document, paragraph));

    if (reference) {
        // A reference list keeps its numbers ("[1]", "1."), whatever the mode.
    } else if (plan.to_body) {
        // A numbered paragraph keeps the label its reader saw: written as
        // text when its whole list becomes body text, else left a list.
        const std::optional<ListLabel> label = lists.numbering.label(paragraph);
        if (!label) {
            set_target_style(paragraph, plan.target(document, {"Normal", "正文"}));
            _remove_numbering(paragraph);
        } else if (label->renderable && lists.convertible.contains(label->list_key)) {
            write_label(paragraph, *label);
            set_target_style(paragraph, plan.target(document, {"Normal", "正文"}));
            _remove_numbering(paragraph);
        }
    } else if (plan.to_numbered) {
        set_target_style(paragraph, plan.target(document, {"List Number", "编号列表"}));
    } else if (plan.to_bulleted) {
        set_target_style(paragraph, plan.target(document, {"List Bullet", "项目符号"}));
    }

    // Line spacing, space before and after, once the list handling has
    // given the paragraph its style. The line-based and automatic variants
    // take precedence over w:before/w:after in Word, so they go; a plain
    // space the paragraph does not state and its style already gives is
    // not written.
    const QString pstyle = paragraph.style_id();
    const StyleValues::ParagraphValues* inherited =
        plan.values.usable() ? &plan.values.paragraph(pstyle) : nullptr;
    // The alignment, unless the paragraph already shows it through its
    // styles and states none itself: not numbered, not right-to-left, not in
    // a table (whose style may align it).
    if (plan.jc) {
        const bool shown = inherited && ppr.child("w:jc").empty() && ppr.child("w:numPr").empty() &&
                           ppr.child("w:bidi").empty() && paragraph.ancestor("w:tbl").empty() &&
                           inherited->shows_alignment(plan.jc);
        if (!shown)
            ppr.ensure_child("w:jc").set_attr("w:val", QString::fromLatin1(plan.jc));
    }

    docx::Element spacing = ppr.ensure_child("w:spacing");
    spacing.set_attr("w:line", plan.line);
    spacing.set_attr("w:lineRule", QStringLiteral("auto"));
    if (!inherited || spacing.has_attr("w:before") || inherited->other_before() || inherited->before != plan.before)
        spacing.set_attr("w:before", plan.before);
    if (!inherited || spacing.has_attr("w:after") || inherited->other_after() || inherited->after != plan.after)
        spacing.set_attr("w:after", plan.after);
    for (const char* preferred : {"w:beforeLines", "w:beforeAutospacing", "w:afterLines", "w:afterAutospacing"})
        spacing.remove_attr(preferred);
    // Line-based or automatic space of the style would still win over the
    // plain value written: switched off on the paragraph.
    if (inherited) {
        const QString off = QStringLiteral("0");
        if (inherited->lines_before)
            spacing.set_attr("w:beforeLines", off);
        if (inherited->auto_before)
            spacing.set_attr("w:beforeAutospacing", off);
        if (inherited->lines_after)
            spacing.set_attr("w:afterLines", off);
        if (inherited->auto_after)
            spacing.set_attr("w:afterAutospacing", off);
    }

    // A size the run does not state and its styles already give is not
    // written either. The fonts always are: LibreOffice gives a neutral
    // character after Chinese text ("(" in "式(2-1)") the East Asian font the
    // run names itself, not one it inherits.
    const QString& font = style.font_name;
    for (docx::Run run : paragraph.runs()) {
        docx::Element rpr = run.ensure_properties();
        const StyleValues::RunValues* shown =
            plan.values.usable() ? &plan.values.run(pstyle, rpr.child("w:rStyle").attr("w:val")) : nullptr;
        set_run_font(rpr, font);
        if (!shown || !rpr.child("w:sz").empty() || shown->half_points != plan.half_points)
            rpr.ensure_child("w:sz").set_attr("w:val", plan.half_points);
        set_run_color(run, color);
        _apply_keyword_style(run, style);
    }
}

}  // namespace

bool is_body_paragraph(docx::Document& document, const docx::Paragraph& paragraph)
{
    return is_body_text(paragraph.text(), _style_name(document, paragraph));
}

bool is_quote_or_comment_paragraph(docx::Document& document, const docx::Paragraph& paragraph)
{
    return contains_any(_style_name(document, paragraph), QUOTE_STYLE_KEYWORDS());
}

std::vector<PageSpan> _collect_paragraph_pages(docx::Document& document)
{
    const std::vector<docx::Paragraph>& paragraphs = document.paragraphs();
    std::vector<PageSpan> pages;
    pages.reserve(paragraphs.size());
    int counter = 1;
    bool markers_seen = false;
    for (const docx::Paragraph& paragraph : paragraphs) {
        if (_has_page_break_before(paragraph)) {
            ++counter;
            markers_seen = true;
        }
        PageSpan span{counter, counter};
        // Each marker inside the paragraph opens the next page, and the
        // paragraph touches it; so the pages of one paragraph are consecutive.
        int markers = static_cast<int>(paragraph.descendants("w:lastRenderedPageBreak").size());
        for (const docx::Element& br : paragraph.descendants("w:br")) {
            if (br.attr("w:type") == QLatin1String("page"))
                ++markers;
        }
        if (markers > 0) {
            counter += markers;
            span.last = counter;
            markers_seen = true;
        }
        pages.push_back(span);
    }
    if (!markers_seen)
        throw docx::InvalidValueError(QStringLiteral(
            "当前文档未包含可识别的分页信息，请先用 Word 打开并保存后再按页码范围处理"));
    return pages;
}

std::vector<BodyParagraphEntry> collect_body_paragraph_entries(docx::Document& document,
                                                               const BodyRangeConfig& range)
{
    return collect_body_paragraph_entries(document, range, DocumentMap::build(document));
}

namespace {

// A short line made of a chapter number and a title with no blank between
// them ("2地理社交系统分析", "6总结"): the map, unsure, took it for text,
// but to the reader it is a chapter's title, and the body's look with its
// first-line indent would make it a sentence. Such a line is left alone.
// A list item ("1、…", "3．…") or a sentence (its punctuation) is no such
// line.
bool looks_like_chapter_line(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral("^[1-9][0-9]?\\s*\\p{Han}[^，。；：、！？,.;:!?（）()“”\"]{0,24}$"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re.match(text.trimmed()).hasMatch();
}

}  // namespace

std::vector<BodyParagraphEntry> collect_body_paragraph_entries(docx::Document& document,
                                                               const BodyRangeConfig& range, const DocumentMap& map)
{
    const std::vector<docx::Paragraph> paragraphs = document.paragraphs();
    const std::vector<bool> toc_entries = toc_field_positions(paragraphs);

    const bool selected_mode = range.mode == QString::fromUtf8(body::RangeMode::SELECTED);
    const bool page_mode = range.mode == QString::fromUtf8(body::RangeMode::PAGE_RANGE);

    std::vector<PageSpan> pages;
    if (page_mode) {
        pages = _collect_paragraph_pages(document);
        const int last_page = pages.empty() ? 1 : pages.back().last;
        if (range.page_end && *range.page_end != 0 && *range.page_end > last_page)
            throw docx::InvalidValueError(QStringLiteral("页码范围超出文档页数或起止页错误"));
    }
    const QSet<int> selected(range.selected_paragraph_indices.begin(), range.selected_paragraph_indices.end());

    std::vector<BodyParagraphEntry> entries;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const int position = static_cast<int>(i);
        const docx::Paragraph& paragraph = paragraphs[i];
        if (!is_body_role(map, position) || toc_entries[i])
            continue;
        const QString text = paragraph.text();
        if (!is_body_text(text, _style_name(document, paragraph)) || looks_like_chapter_line(text))
            continue;
        if (selected_mode && !selected.contains(position))
            continue;
        if (page_mode && !_is_in_page_range(pages[i], range))
            continue;
        if (_should_exclude(text, range.exclude_keywords))
            continue;
        entries.emplace_back(position, paragraph);
    }
    return entries;
}

std::vector<docx::Paragraph> collect_body_paragraphs(docx::Document& document, const BodyRangeConfig& range)
{
    std::vector<docx::Paragraph> out;
    for (BodyParagraphEntry& entry : collect_body_paragraph_entries(document, range))
        out.push_back(entry.second);
    return out;
}

namespace {

void validate_records(const BodyRangeConfig& range, const BodyStyleConfig& style)
{
    const QStringList messages = range.validate() + style.validate();
    if (!messages.isEmpty())
        throw docx::InvalidValueError(messages.join(QStringLiteral("；")));
}

int style_entries(docx::Document& document, const BodyStyleConfig& style, std::vector<BodyParagraphEntry>& entries,
                  const DocumentMap& map)
{
    if (entries.empty())
        throw docx::InvalidValueError(QStringLiteral("当前范围未识别到可修改正文"));
    StylePlan plan(document, style);
    ListContext lists;
    if (plan.to_body) {
        lists.numbering = ListNumbering::build(document);
        QHash<QString, int> restyled;
        QSet<QString> unrenderable;
        for (const BodyParagraphEntry& entry : entries) {
            if (map.valid_index(entry.first) && map.paragraph(entry.first).in_references)
                continue;
            if (const std::optional<ListLabel> label = lists.numbering.label(entry.second)) {
                ++restyled[label->list_key];
                // Labels with letters ("a)", "第一章", "iv.") stay lists: as text
                // they would add words the document never held.
                const bool letters = std::any_of(label->text.begin(), label->text.end(),
                                                 [](QChar c) { return c.isLetter(); });
                if (!label->renderable || letters)
                    unrenderable.insert(label->list_key);
            }
        }
        for (auto it = restyled.constBegin(); it != restyled.constEnd(); ++it)
            if (it.value() == lists.numbering.members(it.key()) && !unrenderable.contains(it.key()))
                lists.convertible.insert(it.key());
    }
    bool first = true;
    for (BodyParagraphEntry& entry : entries) {
        const bool reference = map.valid_index(entry.first) && map.paragraph(entry.first).in_references;
        _apply_paragraph_style(document, entry.second, plan, first, lists, reference);
        first = false;
    }
    return static_cast<int>(entries.size());
}

}  // namespace

int apply_body_style(docx::Document& document, const BodyRangeConfig& range, const BodyStyleConfig& style)
{
    validate_records(range, style);
    const DocumentMap map = DocumentMap::build(document);
    std::vector<BodyParagraphEntry> entries = collect_body_paragraph_entries(document, range, map);
    return style_entries(document, style, entries, map);
}

int apply_body_style(docx::Document& document, const BodyRangeConfig& range, const BodyStyleConfig& style,
                     std::vector<BodyParagraphEntry> entries)
{
    return apply_body_style(document, range, style, std::move(entries), DocumentMap::build(document));
}

int apply_body_style(docx::Document& document, const BodyRangeConfig& range, const BodyStyleConfig& style,
                     std::vector<BodyParagraphEntry> entries, const DocumentMap& map)
{
    validate_records(range, style);
    return style_entries(document, style, entries, map);
}

}  // namespace quorvane
