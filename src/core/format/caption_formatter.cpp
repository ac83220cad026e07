// Caption records, caption recognition, chapter-wise renumbering and caption
// styling. Table formatting lives in table_formatter.cpp.
#include "core/format/caption_formatter.h"
#include "core/format/equation_formatter.h"
#include "core/format/run_fonts.h"

#include "core/recognition/document_map.h"
#include "core/format/heading_formatter.h"
#include "docx/units.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace quorvane {

using docx::Element;
using docx::Paragraph;
using docx::Run;

// ---------------------------------------------------------------- records

namespace caption_number {

Form form_of(const QString& name)
{
    Form form;
    if (name.isEmpty() || name == QString::fromUtf8(FOLLOW_DOCUMENT))
        return form;
    const bool chinese = name.contains(QStringLiteral("一"));
    const bool dash = name.contains(QStringLiteral("X-X")) || name.contains(QStringLiteral("2-1"));
    const bool dot = name.contains(QStringLiteral("X.X")) || name.contains(QStringLiteral("1.1"));
    const bool brackets = name.startsWith(QLatin1Char('(')) || name.startsWith(QChar(0xFF08));
    if (!chinese && !dash && !dot && !(brackets && name.contains(QLatin1Char('1'))))
        return form;  // not a form of the panel's: the document's own
    form.follow_document = false;
    form.chinese = chinese;
    form.brackets = brackets;
    form.by_chapter = dash || dot;
    form.separator = dot ? QLatin1Char('.') : QLatin1Char('-');
    return form;
}

QString chinese_numeral(int value)
{
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    if (value <= 0)
        return QString::number(value);
    if (value >= 10000)
        return QString::number(value);
    const int thousands = value / 1000, hundreds = value / 100 % 10, tens = value / 10 % 10, ones = value % 10;
    QString out;
    bool zero = false;  // a zero is pending between two written places
    auto place = [&](int digit, const QString& unit, bool leading) {
        if (digit == 0) {
            zero = !out.isEmpty();
            return;
        }
        if (zero)
            out += digits.at(0);
        zero = false;
        // "十二", not "一十二", when the tens lead.
        if (!(leading && digit == 1 && unit == QStringLiteral("十")))
            out += digits.at(digit);
        out += unit;
    };
    place(thousands, QStringLiteral("千"), true);
    place(hundreds, QStringLiteral("百"), out.isEmpty());
    place(tens, QStringLiteral("十"), out.isEmpty());
    if (ones != 0) {
        if (zero)
            out += digits.at(0);
        out += digits.at(ones);
    }
    return out;
}

}  // namespace caption_number

CaptionStyle TableConfig::to_caption_style() const
{
    CaptionStyle s;
    s.font_name = caption_font_name;
    s.font_size = caption_font_size;
    s.bold = caption_bold;
    s.italic = italic;
    s.color_name = color_name;
    s.alignment = alignment;
    s.space_before = space_before;
    s.space_after = space_after;
    s.line_spacing = line_spacing;
    s.number_format = number_format;
    // The caption's font, size and bold are its own section's ("表题专属"),
    // the rest of its look comes with the table's "基础样式".
    s.style_enabled = style_enabled || caption_enabled;
    s.numbering_enabled = caption_enabled;
    s.set_applied(caption_enabled, style_enabled);
    return s;
}

CaptionStyle FormulaConfig::to_caption_style() const
{
    CaptionStyle s;
    s.font_name = font_name;
    s.font_size = font_size;
    s.bold = bold;
    s.italic = italic;
    s.color_name = color_name;
    s.alignment = alignment;
    s.space_before = space_before;
    s.space_after = space_after;
    s.line_spacing = line_spacing;
    s.number_format = number_format;
    s.style_enabled = style_enabled;
    s.numbering_enabled = numbering_enabled;
    s.set_applied(style_enabled, style_enabled);
    return s;
}

CaptionStyle CaptionConfig::get_style(const QString& caption_type) const
{
    if (caption_type == QStringLiteral("图")) {
        CaptionStyle s = figure;
        s.set_applied(figure.style_enabled, figure.style_enabled);
        return s;
    }
    if (caption_type == QStringLiteral("表"))
        return table.to_caption_style();
    return formula.to_caption_style();
}

const QMap<QString, QString>& TABLE_BG_COLORS()
{
    static const QMap<QString, QString> map = {
        {QStringLiteral("白色"), QStringLiteral("FFFFFF")}, {QStringLiteral("浅灰"), QStringLiteral("F2F2F2")},
        {QStringLiteral("浅蓝"), QStringLiteral("D9E2F3")}, {QStringLiteral("浅黄"), QStringLiteral("FFF2CC")},
        {QStringLiteral("浅绿"), QStringLiteral("D9EAD3")}, {QStringLiteral("无"), QString()}};
    return map;
}

// ---------------------------------------------------------- detection map

CaptionDetection::CaptionDetection() = default;

const QStringList& CaptionDetection::keys() const
{
    return CaptionFormatter::CAPTION_PREFIXES();
}

std::vector<CaptionEntry>& CaptionDetection::operator[](const QString& kind)
{
    const int i = keys().indexOf(kind);
    return lists_[i < 0 ? 2 : i];
}

const std::vector<CaptionEntry>& CaptionDetection::at(const QString& kind) const
{
    const int i = keys().indexOf(kind);
    return lists_[i < 0 ? 2 : i];
}

int CaptionDetection::total() const
{
    return static_cast<int>(lists_[0].size() + lists_[1].size() + lists_[2].size());
}

// ------------------------------------------------------------- constants

namespace {
constexpr auto RE_OPTIONS = QRegularExpression::UseUnicodePropertiesOption;

QString trimmed_text(const Paragraph& p)
{
    // QString::trimmed treats every Unicode space (U+3000, U+00A0 …) as white space.
    return p.text().trimmed();
}

}  // namespace

// ------------------------------------------------------------- detection

namespace {

// A number with more parts than the document's captions have, running
// straight into a unit ("图20.3.3V电平…" among "图19", "图21"), ends where
// the document's numbers end: the rest is a quantity of the description.
void give_back_quantities(CaptionDetection& detected)
{
    std::map<int, int> shapes;  // number of parts → captions
    for (const QString& kind : detected.keys())
        for (const CaptionEntry& e : detected.at(kind))
            if (!e.number.isEmpty())
                ++shapes[static_cast<int>(CaptionVocabulary::number_parts(e.number).size())];
    if (shapes.empty())
        return;
    const int usual = std::max_element(shapes.begin(), shapes.end(), [](const auto& a, const auto& b) {
                          return a.second < b.second;
                      })->first;
    const auto unit_start = [](QChar c) {
        return (c.unicode() < 0x80 && c.isLetter()) || c == QLatin1Char('%') || c == QChar(0x2103) ||
               c == QChar(0x03A9) || c == QChar(0x00B0);
    };
    for (const QString& kind : detected.keys())
        for (CaptionEntry& e : detected[kind]) {
            const QStringList parts = CaptionVocabulary::number_parts(e.number);
            if (static_cast<int>(parts.size()) <= usual || e.description.isEmpty() || !unit_start(e.description.at(0)))
                continue;
            const int at = e.text.indexOf(e.number);
            if (at < 0)
                continue;
            // End of the usual parts in the text, then the separator after them.
            int end = at, seen = 0;
            while (end < e.text.size() && seen < usual) {
                if (e.text.at(end).isDigit() && (end + 1 >= e.text.size() || !e.text.at(end + 1).isDigit()))
                    ++seen;
                ++end;
            }
            e.number = e.text.mid(at, end - at);
            e.description = e.text.mid(end).trimmed();
        }
}

}  // namespace

CaptionDetection CaptionFormatter::detect_captions(docx::Document& document)
{
    return detect_captions(document, DocumentMap::build(document));
}

CaptionDetection CaptionFormatter::detect_captions(docx::Document& document, const DocumentMap& map)
{
    CaptionDetection result;
    const auto& paragraphs = document.paragraphs();
    const int count = std::min(static_cast<int>(paragraphs.size()), map.paragraph_count());
    for (int i = 0; i < count; ++i) {
        const ParagraphInfo& info = map.paragraph(i);
        if (info.role != ParagraphRole::Caption)
            continue;
        const QString text = trimmed_text(paragraphs[i]);
        const QRegularExpressionMatch m = CAPTION_RE().match(text);
        if (m.hasMatch() && kind_of_label(m.captured(1)) == info.caption_kind)
            result[info.caption_kind].push_back({i, text, m.captured(2), m.captured(3).trimmed()});
        else
            result[info.caption_kind].push_back({i, text, QString(), QString()});
    }
    give_back_quantities(result);
    return result;
}

// -------------------------------------------------------------- chapters

bool CaptionFormatter::_is_heading_one(docx::Document& document, const Paragraph& paragraph)
{
    QString name;
    try {
        name = document.style_name(paragraph);
    } catch (const docx::DocxError&) {
        return false;
    }
    name.remove(QLatin1Char(' '));
    name = name.toLower();
    return name == QStringLiteral("标题1") || name == QStringLiteral("heading1");
}

namespace {
bool is_chapter_start(char16_t c)
{
    return QStringView(u"第一二三四五六七八九十百千万零〇两").contains(QChar(c));
}

// The label of a paragraph from its trimmed text; the heading-one test is
// asked only when a heading pattern needs it.
template <typename HeadingOneTest>
QString chapter_label_of(const QString& text, HeadingOneTest&& is_heading_one)
{
    if (text.isEmpty())
        return {};
    // The heading patterns begin with 第, a numeral, a digit or white space;
    // a paragraph that begins with any other letter matches none of them.
    const QChar first = text.at(0);
    if (first.isLetter() && !is_chapter_start(first.unicode()))
        return {};
    QRegularExpressionMatch m = CaptionFormatter::CHAPTER_RE().match(text);
    if (m.hasMatch())
        return CaptionFormatter::_normalize_chapter_label(m.captured(1));
    m = CaptionFormatter::NUMBERED_HEADING_RE().match(text);
    if (!m.hasMatch())
        m = CaptionFormatter::CHINESE_HEADING_RE().match(text);
    if (m.hasMatch() && is_heading_one())
        return CaptionFormatter::_normalize_chapter_label(m.captured(1));
    return {};
}
}  // namespace

QString CaptionFormatter::_extract_chapter_label(docx::Document& document, const Paragraph& paragraph)
{
    return chapter_label_of(trimmed_text(paragraph), [&] { return _is_heading_one(document, paragraph); });
}

std::vector<QString> CaptionFormatter::_build_chapter_index(docx::Document& document)
{
    const auto& paragraphs = document.paragraphs();
    std::vector<QString> index;
    index.reserve(paragraphs.size());
    QString current;
    int fallback = 0;
    for (const Paragraph& p : paragraphs) {
        std::optional<bool> heading_one;
        auto is_heading_one = [&] {
            if (!heading_one)
                heading_one = _is_heading_one(document, p);
            return *heading_one;
        };
        const QString label = chapter_label_of(trimmed_text(p), is_heading_one);
        if (!label.isEmpty()) {
            current = label;
        } else if (is_heading_one()) {
            ++fallback;
            current = QString::number(fallback);
        }
        index.push_back(current);
    }
    return index;
}

QString CaptionFormatter::_chapter_from_old_number(const QString& old_number)
{
    const QStringList parts = number_parts(old_number);
    return parts.size() >= 2 ? parts.first() : QString();
}

// ----------------------------------------------------- rewriting captions
//
// A caption is rewritten in place, character range by character range,
// instead of collapsing its runs into one: only the white space between the
// kind and the number, the number itself and the white space before the
// description change. The kind, the description, anything after it (a line
// break and what follows), pictures, objects, bookmarks and field characters
// stay in their runs. A number that Word keeps in field results (STYLEREF for
// the chapter, then Word's non-breaking hyphen, then SEQ for the counter) is
// written back part by part into those results: the fields stay balanced,
// the separator element stays, and nothing is typed in front of them.

namespace {

struct Slot {
    Element el;      // w:t, w:tab, w:noBreakHyphen, text-wrapping w:br or w:cr
    int start = 0;   // offset in the paragraph text
    QString text;    // current text
    int field = -1;  // the field whose result holds it (index into the fields), or -1
    bool removed = false;
    bool is_t() const { return el.is("w:t"); }
};

// A field met in a paragraph: its instruction, and whether it sits inside
// the result of another field.
struct FieldInfo {
    QString instr;
    bool nested = false;
};

std::vector<Slot> collect_slots(const Paragraph& p, QString& full, std::vector<FieldInfo>* fields_out = nullptr)
{
    std::vector<Slot> segs;
    std::vector<FieldInfo> local;
    std::vector<FieldInfo>& fields = fields_out ? *fields_out : local;
    struct Open {
        int id;
        bool separated;
    };
    std::vector<Open> stack;
    std::map<xmlNodePtr, int> simple_ids;
    for (const Run& run : p.text_runs()) {
        // A run of a simple field (the innermost one) belongs to its result.
        int simple = -1;
        if (Element f = run.ancestor("w:fldSimple")) {
            const auto it = simple_ids.find(f.node());
            if (it != simple_ids.end()) {
                simple = it->second;
            } else {
                simple = static_cast<int>(fields.size());
                fields.push_back({f.attr("w:instr"), !stack.empty()});
                simple_ids.emplace(f.node(), simple);
            }
        }
        for (const Element& child : run.children()) {
            if (child.is("w:fldChar")) {
                const QString type = child.attr("w:fldCharType");
                if (type == QStringLiteral("begin")) {
                    stack.push_back({static_cast<int>(fields.size()), false});
                    fields.push_back({{}, stack.size() > 1 || simple >= 0});
                } else if (type == QStringLiteral("separate") && !stack.empty()) {
                    stack.back().separated = true;
                } else if (type == QStringLiteral("end") && !stack.empty()) {
                    stack.pop_back();
                }
                continue;
            }
            if (child.is("w:instrText")) {
                if (!stack.empty() && !stack.back().separated)
                    fields[stack.back().id].instr += child.text();
                continue;
            }
            QString t;
            if (child.is("w:t")) {
                t = child.text();
            } else if (child.is("w:tab")) {
                t = QStringLiteral("\t");
            } else if (child.is("w:noBreakHyphen")) {
                t = QString(QChar(0x2011));
            } else if (child.is("w:br")) {
                const QString type = child.attr("w:type");
                if (!type.isEmpty() && type != QStringLiteral("textWrapping"))
                    continue;
                t = QStringLiteral("\n");
            } else if (child.is("w:cr")) {
                t = QStringLiteral("\n");
            } else {
                continue;
            }
            if (t.isEmpty())
                continue;
            int field = simple;
            if (!stack.empty() && stack.back().separated)
                field = stack.back().id;
            segs.push_back({child, static_cast<int>(full.size()), t, field});
            full += t;
        }
    }
    return segs;
}

// Replaces the characters [a, b) of the paragraph text with `with`. When the
// range is empty the text is inserted after the character before `a`, or
// before the character at `a` when that one is typed text and the one before
// lies in a field result (what is typed never goes into a field's result).
// Edits must be applied from the end of the text towards its start.
void replace_range(std::vector<Slot>& segs, int a, int b, const QString& with)
{
    if (a == b) {
        if (with.isEmpty() || a == 0)
            return;
        Slot* before = nullptr;
        Slot* after = nullptr;
        for (Slot& s : segs) {
            if (s.removed)
                continue;
            if (s.start <= a - 1 && a - 1 < s.start + s.text.size())
                before = &s;
            else if (s.start == a && !after)
                after = &s;
        }
        if (before && before->field >= 0 && after && after->field < 0) {
            if (after->is_t()) {
                after->text.insert(0, with);
                after->el.set_text(after->text);
            } else {
                after->el.insert_new_before("w:t").set_text(with);
            }
            return;
        }
        if (!before)
            return;
        const int off = a - before->start;
        if (before->is_t()) {
            before->text.insert(off, with);
            before->el.set_text(before->text);
        } else {
            Element t = before->el.insert_new_after("w:t");
            t.set_text(with);
        }
        return;
    }
    bool placed = with.isEmpty();
    for (Slot& s : segs) {
        if (s.removed)
            continue;
        const int s_end = s.start + static_cast<int>(s.text.size());
        if (s_end <= a || s.start >= b)
            continue;
        const int from = std::max(a, s.start) - s.start;
        const int to = std::min(b, s_end) - s.start;
        if (s.is_t()) {
            s.text = s.text.left(from) + (placed ? QString() : with) + s.text.mid(to);
            placed = true;
            if (s.text.isEmpty()) {
                s.el.remove();
                s.removed = true;
            } else {
                s.el.set_text(s.text);
            }
        } else {
            if (!placed) {
                Element t = s.el.insert_new_before("w:t");
                t.set_text(with);
                placed = true;
            }
            s.el.remove();
            s.removed = true;
        }
    }
}

// Replaces the text of [a, b) with `with` by its middle only: the common
// start and end stay in their elements (a U+2011 stays Word's hyphen mark).
void replace_changed_middle(std::vector<Slot>& segs, const QString& full, int a, int b, const QString& with)
{
    const QString old = full.mid(a, b - a);
    if (old == with)
        return;
    // Both hold one non-breaking hyphen: each side changes apart, the
    // hyphen's element stays.
    const QChar hyphen(0x2011);
    if (old.count(hyphen) == 1 && with.count(hyphen) == 1) {
        const int o = static_cast<int>(old.indexOf(hyphen));
        const int w = static_cast<int>(with.indexOf(hyphen));
        replace_changed_middle(segs, full, a + o + 1, b, with.mid(w + 1));
        replace_changed_middle(segs, full, a, a + o, with.left(w));
        return;
    }
    int head = 0;
    while (head < old.size() && head < with.size() && old.at(head) == with.at(head))
        ++head;
    int tail = 0;
    while (tail < old.size() - head && tail < with.size() - head &&
           old.at(old.size() - 1 - tail) == with.at(with.size() - 1 - tail))
        ++tail;
    replace_range(segs, a + head, b - tail, with.mid(head, with.size() - head - tail));
}

struct Edit {
    int a, b;
    QString with;
};

// Where a field keeps its result: a w:fldSimple, or the runs between the
// separate and end marks of a complex field.
struct SeqField {
    Element simple;      // w:fldSimple, or empty
    Run begin_run;       // complex field: the run of the begin mark
    Run separate_run;    // may be empty (a field without result)
    Run end_run;
    std::vector<Run> result_runs;
    QString instr;
};

bool is_seq_instruction(const QString& instr)
{
    return instr.trimmed().startsWith(QStringLiteral("SEQ"), Qt::CaseInsensitive);
}

// Whether a SEQ instruction carries the switch `\<letter>`.
bool has_switch(const QString& instr, QChar letter)
{
    for (int i = instr.indexOf(QLatin1Char('\\')); i >= 0 && i + 1 < instr.size();
         i = instr.indexOf(QLatin1Char('\\'), i + 1))
        if (instr.at(i + 1).toLower() == letter && (i + 2 >= instr.size() || !instr.at(i + 2).isLetter()))
            return true;
    return false;
}

std::optional<SeqField> find_seq_field(const Paragraph& p)
{
    // Simple fields directly in the paragraph or in its hyperlinks.
    std::vector<Element> containers = {p};
    for (const Element& h : p.children("w:hyperlink"))
        containers.push_back(h);
    for (const Element& c : containers)
        for (const Element& f : c.children("w:fldSimple"))
            if (is_seq_instruction(f.attr("w:instr"))) {
                SeqField s;
                s.simple = f;
                s.instr = f.attr("w:instr");
                return s;
            }

    // Complex fields over the paragraph's text runs, nesting respected.
    struct Open {
        Run begin;
        QString instr;
        Run separate;
        std::vector<Run> results;
    };
    std::vector<Open> stack;
    for (const Run& run : p.text_runs()) {
        for (const Element& child : run.children()) {
            if (child.is("w:fldChar")) {
                const QString type = child.attr("w:fldCharType");
                if (type == QStringLiteral("begin")) {
                    stack.push_back({run, {}, {}, {}});
                } else if (type == QStringLiteral("separate") && !stack.empty()) {
                    stack.back().separate = run;
                } else if (type == QStringLiteral("end") && !stack.empty()) {
                    Open f = stack.back();
                    stack.pop_back();
                    if (is_seq_instruction(f.instr)) {
                        SeqField s;
                        s.begin_run = f.begin;
                        s.separate_run = f.separate;
                        s.end_run = run;
                        s.result_runs = f.results;
                        s.instr = f.instr;
                        return s;
                    }
                }
            } else if (child.is("w:instrText") && !stack.empty() && stack.back().separate.empty()) {
                stack.back().instr += child.text();
            }
        }
        if (!stack.empty() && !stack.back().separate.empty() && run != stack.back().separate
            && run.child("w:fldChar").empty())
            stack.back().results.push_back(run);
    }
    return std::nullopt;
}

// Writes `number` as the result of a SEQ field.
void write_seq_result(SeqField& f, const QString& number)
{
    if (!f.simple.empty()) {
        std::vector<Element> runs = f.simple.children("w:r");
        if (runs.empty()) {
            Run(f.simple.append_child("w:r")).append_child("w:t").set_text(number);
            return;
        }
        for (size_t i = 0; i < runs.size(); ++i)
            Run(runs[i]).set_text(i == 0 ? number : QString());
        return;
    }
    if (!f.result_runs.empty()) {
        for (size_t i = 0; i < f.result_runs.size(); ++i)
            f.result_runs[i].set_text(i == 0 ? number : QString());
        return;
    }
    // No result yet: give the field a separate mark (when missing) and a result run.
    auto run_like = [&](const Run& model) {
        Run r(f.end_run.insert_new_before("w:r"));
        if (Element rpr = model.properties())
            r.append(rpr.deep_copy());
        return r;
    };
    if (f.separate_run.empty())
        run_like(f.begin_run).append_child("w:fldChar").set_attr("w:fldCharType", QStringLiteral("separate"));
    run_like(f.begin_run).append_child("w:t").set_text(number);
}

// The new number of a caption: its chapter ("" for none), the separator
// between chapter and counter, and the counter; `open` and `close` ("(" and
// ")") go around it where the chosen form has brackets.
struct NewNumber {
    QString chapter;
    QString separator;
    QString counter;
    QString open;
    QString close;
    QString text() const { return chapter.isEmpty() ? counter : chapter + separator + counter; }
    QString shown() const { return open + text() + close; }
};

// Rewrites the caption of `kind` whose number reads `old_number` (as the
// detection found it; "" when it has none) to `number`.
void rewrite_caption(Paragraph& p, const QString& kind, const QString& old_number, const NewNumber& number)
{
    QString full;
    std::vector<Slot> segs = collect_slots(p, full);
    int lead = 0;
    while (lead < full.size() && full.at(lead).isSpace())
        ++lead;
    const QString rest = full.mid(lead);

    const QRegularExpressionMatch m = CaptionFormatter::CAPTION_RE().match(rest);
    if (old_number.isEmpty() || !m.hasMatch() || CaptionFormatter::kind_of_label(m.captured(1)) != kind) {
        if (!rest.startsWith(kind))
            return;
        // Recognised by its prefix alone: the number goes after the kind (or
        // into the caption's SEQ field), everything else stays as written.
        if (std::optional<SeqField> seq = find_seq_field(p)) {
            write_seq_result(*seq, number.counter);
            return;
        }
        replace_range(segs, lead + static_cast<int>(kind.size()), lead + static_cast<int>(kind.size()),
                      number.shown());
        return;
    }
    const int kind_end = lead + static_cast<int>(m.capturedEnd(1));
    const int num_start = lead + static_cast<int>(m.capturedStart(2));
    // The number as detected, which may end before the pattern's.
    if (!m.captured(2).startsWith(old_number))
        return;
    const int num_end = num_start + static_cast<int>(old_number.size());

    // Positions of the old number's digit runs.
    struct Part { int a, b; };
    std::vector<Part> parts;
    for (int i = num_start; i < num_end; ++i) {
        if (!full.at(i).isDigit())
            continue;
        if (parts.empty() || parts.back().b != i)
            parts.push_back({i, i + 1});
        else
            parts.back().b = i + 1;
    }
    if (parts.empty())
        return;

    // A Latin label keeps its blank ("Fig. 2"); "图 1" becomes "图1".
    const int gap_start = m.captured(1).at(0).unicode() < 0x80 ? num_start : kind_end;

    // Edits from the start of the text on; applied in reverse below.
    std::vector<Edit> edits;
    if (!number.chapter.isEmpty() && parts.size() == 1) {
        // "图5" gains a chapter: the chapter goes before the old number, whose
        // place takes the counter.
        edits.push_back({gap_start, num_start, number.open + number.chapter + number.separator});
        edits.push_back({parts[0].a, parts[0].b, number.counter + number.close});
    } else if (!number.chapter.isEmpty()) {
        edits.push_back({gap_start, num_start, QString()});
        edits.push_back({parts.front().a, parts.front().b, number.open + number.chapter});
        edits.push_back({parts.front().b, parts.back().a, number.separator});
        edits.push_back({parts.back().a, parts.back().b, number.counter + number.close});
    } else {
        edits.push_back({gap_start, num_start, QString()});
        edits.push_back({num_start, num_end, number.open + number.counter + number.close});
    }

    // The description; a mark the author put after the number ("图1.工业…",
    // "图20.3.3V…" read as 图20 and ".3.3V…") is the description's.
    int desc_start = num_end;
    while (desc_start < full.size() && full.at(desc_start).isSpace())
        ++desc_start;
    if (desc_start < full.size()) {
        // A line break between the number and the description stays: the
        // description then keeps its own line.
        if (!full.mid(num_end, desc_start - num_end).contains(QLatin1Char('\n')))
            edits.push_back({num_end, desc_start, QStringLiteral("  ")});
    }

    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        if (it->a == it->b && it->with.isEmpty())
            continue;
        if (full.mid(it->a, it->b - it->a) == it->with)
            continue;  // unchanged: leave the runs (and fields) alone
        replace_range(segs, it->a, it->b, it->with);
    }
}

}  // namespace

namespace caption_text {

QString edit_text(const Paragraph& p)
{
    QString full;
    collect_slots(p, full);
    return full;
}

void apply_edits(Paragraph& p, const std::vector<TextEdit>& edits)
{
    QString full;
    std::vector<Slot> segs = collect_slots(p, full);
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        if (full.mid(it->from, it->to - it->from) != it->with)
            replace_range(segs, it->from, it->to, it->with);
    }
}

}  // namespace caption_text

namespace {

// Whether a caption recognised by its prefix alone is numbered: the kind
// stands alone or is followed by white space (「图 系统结构」), or Word keeps
// the caption's number in a SEQ field.
bool takes_number(const Paragraph& p, const QString& kind, const QString& text)
{
    const QString after = text.mid(kind.size());
    if (after.isEmpty() || after.at(0).isSpace())
        return true;
    return find_seq_field(p).has_value();
}

}  // namespace

namespace {

bool is_dash(QChar c)
{
    return c == QLatin1Char('-') || c == QChar(0x2011) || c == QChar(0x2013);
}

// The separator the document's caption numbers use between chapter and
// counter: "." when most of its numbered captions write "1.1", else "-".
QChar document_separator(const CaptionDetection& detected)
{
    int dots = 0, dashes = 0;
    for (const QString& kind : detected.keys())
        for (const CaptionEntry& e : detected.at(kind)) {
            if (std::any_of(e.number.begin(), e.number.end(), is_dash))
                ++dashes;
            else if (e.number.contains(QLatin1Char('.')))
                ++dots;
        }
    return dots > dashes ? QLatin1Char('.') : QLatin1Char('-');
}

// A caption number as a key: its digit runs joined by "-" when a dash
// joins them ("2‑1", "2 - 1" and "2-1" are one number), else by ".".
QString number_key(const QString& number)
{
    const QStringList parts = CaptionVocabulary::number_parts(number);
    const bool dashed = std::any_of(number.begin(), number.end(), is_dash);
    return parts.join(dashed ? QLatin1Char('-') : QLatin1Char('.'));
}

// The separator between the first two parts of a number as written ("‑",
// ". "), or "".
QString written_separator(const QString& number)
{
    int i = 0;
    while (i < number.size() && number.at(i).isDigit())
        ++i;
    int j = i;
    while (j < number.size() && !number.at(j).isDigit())
        ++j;
    return j < number.size() ? number.mid(i, j - i) : QString();
}

// Whether `text` may hold what the reference pattern below finds: "图",
// "表" or "公式", blanks, an optional opening bracket and a digit. Most body
// paragraphs hold none, and this look costs far less than the pattern's.
// Where the two character tables might disagree (an unassigned character, a
// surrogate) it answers yes, so it never passes over a reference.
bool may_hold_reference(const QString& text)
{
    const auto unsure = [](QChar c) {
        return c.isSurrogate() || c.category() == QChar::Other_NotAssigned;
    };
    const auto blank = [&](QChar c) {
        switch (c.category()) {
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return c.isSpace() || c.unicode() == 0x180E || unsure(c);
        }
    };
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i].unicode();
        qsizetype j;
        if (u == u'图' || u == u'表')
            j = i + 1;
        else if (u == u'公' && i + 1 < n && s[i + 1].unicode() == u'式')
            j = i + 2;
        else
            continue;
        // Word's labels "图表" and "表格".
        if (j < n && ((u == u'图' && s[j].unicode() == u'表') || (u == u'表' && s[j].unicode() == u'格')))
            ++j;
        while (j < n && blank(s[j]))
            ++j;
        if (j < n && (s[j].unicode() == u'（' || s[j].unicode() == u'('))
            ++j;
        if (j < n && (s[j].isDigit() || unsure(s[j])))
            return true;
    }
    return false;
}

// Rewrites the typed in-text references ("如图1.1所示", "见表 2.3") of the
// body paragraphs whose number changed. `changes` maps kind → number key →
// new number, for old numbers that named one caption only. Text in a field
// result is left to the field (a REF result follows its caption below).
void rewrite_references(docx::Document& document, const DocumentMap& map,
                        const std::map<QString, std::map<QString, NewNumber>>& changes)
{
    if (changes.empty())
        return;
    static const QRegularExpression ref(
        QStringLiteral("(图表|表格|图|表|公式)\\s*[（(]?(\\d+(?:[-.\\x{2011}\\x{2013}]\\d+)*)"), RE_OPTIONS);
    // The number ranges to rewrite in a paragraph text, from its start on.
    const auto reference_edits = [&](const QString& full) {
        std::vector<Edit> edits;
        for (auto it = ref.globalMatch(full); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const auto kind = changes.find(CaptionVocabulary::kind_of_label(m.captured(1)));
            if (kind == changes.end())
                continue;
            // "图1.1" must not be read out of "图1.12" or "图1.1.2".
            const int end = static_cast<int>(m.capturedEnd(2));
            if (end < full.size() && full.at(end).isDigit())
                continue;
            const auto change = kind->second.find(number_key(m.captured(2)));
            if (change == kind->second.end())
                continue;
            edits.push_back({static_cast<int>(m.capturedStart(2)), end, change->second.text()});
        }
        return edits;
    };
    const std::vector<Paragraph> paragraphs = document.paragraphs();
    const int count = std::min(static_cast<int>(paragraphs.size()), map.paragraph_count());
    for (int i = 0; i < count; ++i) {
        const ParagraphRole role = map.role(i);
        if (role != ParagraphRole::Body && role != ParagraphRole::Equation && role != ParagraphRole::Picture &&
            role != ParagraphRole::FrontText)
            continue;
        Paragraph p = paragraphs[i];
        // The paragraph's text (remembered) is the text of its slots: the
        // references are found in it, and only a paragraph that has one is
        // taken apart.
        const QString text = p.text();
        if (!may_hold_reference(text))
            continue;
        std::vector<Edit> edits = reference_edits(text);
        if (edits.empty())
            continue;
        QString full;
        std::vector<Slot> segs = collect_slots(p, full);
        if (full != text)
            edits = reference_edits(full);
        for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
            const bool in_field = std::any_of(segs.begin(), segs.end(), [&](const Slot& s) {
                return s.field >= 0 && s.start < it->b && s.start + s.text.size() > it->a;
            });
            if (!in_field)
                replace_range(segs, it->a, it->b, it->with);
        }
    }
}

// The text a bookmark of the paragraph holds, as Paragraph::text reads it;
// nullopt when the bookmark does not start and end in the paragraph.
std::optional<QString> bookmark_text(const Paragraph& p, const QString& name)
{
    QString id;
    bool open = false, closed = false;
    QString out;
    std::function<void(const Element&)> visit = [&](const Element& e) {
        for (Element c = e.first_child(); c && !closed; c = c.next()) {
            if (c.is("w:bookmarkStart")) {
                if (!open && c.attr("w:name") == name) {
                    open = true;
                    id = c.attr("w:id");
                }
            } else if (c.is("w:bookmarkEnd")) {
                if (open && c.attr("w:id") == id)
                    closed = true;
            } else if (c.is("w:r")) {
                if (open)
                    out += Run(c).text();
            } else if (!c.is("w:del") && !c.is("w:moveFrom") && !c.is("w:pPr")) {
                visit(c);
            }
        }
    };
    visit(p);
    if (!open || !closed)
        return std::nullopt;
    return out;
}

// The result of every cross-reference to a caption ("如{REF _Ref… \h}所示")
// shows the caption's label and number as the caption now shows them; the
// field itself stays.
void follow_caption_references(docx::Document& document, const std::vector<Paragraph>& captions)
{
    std::map<QString, QString> targets;  // bookmark name → its text now
    for (const Paragraph& c : captions)
        for (const Element& b : c.descendants("w:bookmarkStart")) {
            const QString name = b.attr("w:name");
            if (!name.startsWith(QStringLiteral("_Ref")) || targets.count(name))
                continue;
            if (std::optional<QString> text = bookmark_text(c, name); text && !text->trimmed().isEmpty())
                targets.emplace(name, *text);
        }
    if (targets.empty())
        return;
    static const QRegularExpression ref_instr(QStringLiteral("^\\s*REF\\s+(_Ref\\S+)((?:\\s+\\\\[h*]\\s*\\S*)*)\\s*$"),
                                              RE_OPTIONS | QRegularExpression::CaseInsensitiveOption);
    for (Paragraph p : document.paragraphs()) {
        const QString text = p.text();
        if (!may_hold_reference(text))
            continue;
        std::vector<FieldInfo> fields;
        QString full;
        std::vector<Slot> segs = collect_slots(p, full, &fields);
        // Result ranges by field, from the end of the paragraph on.
        for (int f = static_cast<int>(fields.size()) - 1; f >= 0; --f) {
            if (fields[f].nested)
                continue;
            const QRegularExpressionMatch m = ref_instr.match(fields[f].instr);
            if (!m.hasMatch())
                continue;
            const auto target = targets.find(m.captured(1));
            if (target == targets.end())
                continue;
            int a = -1, b = -1;
            for (const Slot& s : segs)
                if (s.field == f && !s.removed) {
                    if (a < 0)
                        a = s.start;
                    b = s.start + static_cast<int>(s.text.size());
                }
            if (a < 0)
                continue;
            replace_changed_middle(segs, full, a, b, target->second);
        }
    }
}

}  // namespace

CaptionDetection CaptionFormatter::renumber_captions(docx::Document& document, const CaptionDetection& detected)
{
    return renumber_captions(document, detected, DocumentMap::build(document));
}

CaptionDetection CaptionFormatter::renumber_captions(docx::Document& document, const CaptionDetection& detected,
                                                     const DocumentMap& map)
{
    return renumber_captions(document, detected, map, {});
}

CaptionDetection CaptionFormatter::renumber_captions(docx::Document& document, const CaptionDetection& detected,
                                                     const DocumentMap& map, const NumberForms& forms)
{
    const std::vector<QString>& chapters = map.chapter_labels();
    const std::vector<Paragraph> paragraphs = document.paragraphs();  // copy: edits may refresh the cache
    const QChar document_sep = document_separator(detected);
    CaptionDetection result;
    std::map<QString, std::map<QString, NewNumber>> changes;  // kind → old number key → new number
    std::vector<Paragraph> rewritten;
    for (const QString& kind : CAPTION_PREFIXES()) {
        const auto chosen = forms.find(kind);
        const caption_number::Form form = chosen == forms.end() ? caption_number::Form() : chosen->second;
        const QChar separator = form.follow_document ? document_sep : form.separator;
        const QString open = form.brackets ? QStringLiteral("(") : QString();
        const QString close = form.brackets ? QStringLiteral(")") : QString();
        std::map<QString, int> counters;  // chapter label ("" = none) → last number
        const std::vector<CaptionEntry>& entries = detected.at(kind);
        // The English line of a bilingual caption ("图2.1 安装图" then
        // "Fig.2.1 Installation") shares the Chinese line's number.
        std::vector<bool> paired(entries.size(), false);
        for (size_t k = 1; k < entries.size(); ++k) {
            const CaptionEntry& e = entries[k];
            const CaptionEntry& before = entries[k - 1];
            paired[k] = !e.text.isEmpty() && e.text.at(0).unicode() < 0x80 && !before.text.isEmpty() &&
                        before.text.at(0).unicode() >= 0x80 && e.index - before.index <= 2 &&
                        number_key(e.number) == number_key(before.number);
        }
        std::map<QString, int> old_uses;
        for (size_t k = 0; k < entries.size(); ++k)
            if (!entries[k].number.isEmpty() && !paired[k])
                ++old_uses[number_key(entries[k].number)];
        NewNumber last_number;
        for (size_t k = 0; k < entries.size(); ++k) {
            const CaptionEntry& entry = entries[k];
            const bool in_body = entry.index >= 0 && entry.index < static_cast<int>(paragraphs.size());
            if (paired[k] && !result[kind].empty() && result[kind].back().index == entries[k - 1].index &&
                !result[kind].back().number.isEmpty()) {
                if (in_body) {
                    Paragraph p = paragraphs[entry.index];
                    rewrite_caption(p, kind, entry.number, last_number);
                    rewritten.push_back(p);
                }
                QString text = entry.text.left(entry.text.indexOf(entry.number)).trimmed() + last_number.text();
                if (!entry.description.isEmpty())
                    text += QStringLiteral("  ") + entry.description;
                result[kind].push_back({entry.index, text, last_number.text(), entry.description});
                continue;
            }
            // A Latin caption on its own ("Tab. 1.2 Table name(continued)"
            // under a 续表, an English document's "Table 1") keeps its number.
            if (!entry.text.isEmpty() && entry.text.at(0).unicode() < 0x80) {
                result[kind].push_back(entry);
                continue;
            }
            if (entry.number.isEmpty() && !(in_body && takes_number(paragraphs[entry.index], kind, entry.text))) {
                // A sentence that merely begins with the kind (「图应具有……」,
                // 「表明……」): numbering it would change the user's text.
                result[kind].push_back(entry);
                continue;
            }
            const std::optional<SeqField> seq =
                in_body ? find_seq_field(paragraphs[entry.index]) : std::optional<SeqField>();
            // A SEQ that repeats or restarts its count is the author's to keep.
            if (seq && (has_switch(seq->instr, QLatin1Char('c')) || has_switch(seq->instr, QLatin1Char('r')))) {
                result[kind].push_back(entry);
                continue;
            }
            const int old_parts = static_cast<int>(number_parts(entry.number).size());
            QString chapter;
            if (form.by_chapter) {
                if (entry.index >= 0 && entry.index < static_cast<int>(chapters.size()))
                    chapter = chapters[entry.index];
                if (chapter.isEmpty())
                    chapter = _chapter_from_old_number(entry.number);
            }
            NewNumber number;
            number.separator = QString(separator);
            number.open = open;
            number.close = close;
            QString key = chapter;
            if (seq) {
                // Word's caption fields keep their shape: the counter goes into
                // the SEQ result, the chapter into the STYLEREF result (or the
                // typed chapter), the separator stays as the author had it.
                // Without a chapter in front the SEQ counts through the
                // document unless it restarts at each chapter (\s).
                if (old_parts >= 2) {
                    number.chapter = chapter;
                    // Blanks around a typed separator go ("图2. " + SEQ).
                    number.separator = written_separator(entry.number).trimmed();
                } else if (!has_switch(seq->instr, QLatin1Char('s'))) {
                    key = QStringLiteral("\x01");
                }
            } else {
                number.chapter = chapter;
            }
            const int n = ++counters[key];
            number.counter = form.chinese ? caption_number::chinese_numeral(n) : QString::number(n);
            QString text = kind + number.shown();
            if (!entry.description.isEmpty())
                text += QStringLiteral("  ") + entry.description;
            if (in_body) {
                Paragraph p = paragraphs[entry.index];
                rewrite_caption(p, kind, entry.number, number);
                rewritten.push_back(p);
            }
            // A reference keeps its own brackets ("见公式（2.1）"): only the number changes.
            if (!entry.number.isEmpty() && number_key(entry.number) != number_key(number.text()) &&
                old_uses[number_key(entry.number)] == 1)
                changes[kind][number_key(entry.number)] = number;
            result[kind].push_back({entry.index, text, number.shown(), entry.description});
            last_number = number;
        }
    }
    rewrite_references(document, map, changes);
    follow_caption_references(document, rewritten);
    return result;
}

// --------------------------------------------------------------- styling

void CaptionFormatter::_apply_style(Paragraph& paragraph, const CaptionStyle& style)
{
    const bool look = style.applies_look();
    const bool font = style.applies_font();
    if (!look && !font)
        return;
    if (look) {
        Element ppr = paragraph.ensure_properties();
        if (const std::optional<QString> jc = _map_alignment(style.alignment))
            ppr.ensure_child("w:jc").set_attr("w:val", *jc);

        Element spacing = ppr.ensure_child("w:spacing");
        spacing.set_attr("w:before", style.space_before * 20);
        spacing.set_attr("w:after", style.space_after * 20);
        spacing.set_attr("w:line", docx::units::line_multiple_to_line(style.line_spacing));
        spacing.set_attr("w:lineRule", QStringLiteral("auto"));
        // Spacing in lines or automatic spacing would override the points just written.
        for (const char* a : {"w:beforeLines", "w:afterLines", "w:beforeAutospacing", "w:afterAutospacing"})
            spacing.remove_attr(a);
    }

    const auto& colors = COLOR_MAP();
    const auto color = colors.constFind(style.color_name);
    const int half_points = docx::units::pt_to_half_points(style.font_size);
    auto on_off = [](Element rpr, const char* tag, bool on) {
        Element e = rpr.ensure_child(tag);
        if (on)
            e.remove_attr("w:val");
        else
            e.set_attr("w:val", QStringLiteral("0"));
    };
    for (Run& run : paragraph.runs()) {
        Element rpr = run.ensure_properties();
        if (font) {
            set_run_font(rpr, style.font_name);
            on_off(rpr, "w:b", style.bold);
        }
        if (look) {
            on_off(rpr, "w:i", style.italic);
            if (color != colors.constEnd() && color->has_value()) {
                Element c = rpr.ensure_child("w:color");
                c.set_attr("w:val", (*color)->hex());
                for (const char* a : {"w:themeColor", "w:themeTint", "w:themeShade"})
                    c.remove_attr(a);
            }
        }
        if (font)
            rpr.ensure_child("w:sz").set_attr("w:val", half_points);
    }
}

// ------------------------------------------------------- format_document

QMap<QString, int> CaptionFormatter::format_document(docx::Document& document, const CaptionConfig& config,
                                                     bool renumber)
{
    return format_document(document, config, renumber, DocumentMap::build(document));
}

QMap<QString, int> CaptionFormatter::format_document(docx::Document& document, const CaptionConfig& config,
                                                     bool renumber, const DocumentMap& map)
{
    CaptionDetection captions = detect_captions(document, map);
    NumberForms forms;
    for (const QString& kind : CAPTION_PREFIXES()) {
        const CaptionStyle style = config.get_style(kind);
        if (style.numbering_enabled)
            forms[kind] = caption_number::form_of(style.number_format);
    }
    if (renumber) {
        captions = renumber_captions(document, captions, map, forms);
        // The numbers of display equations count with the formula form the
        // user chose; the document's own stay otherwise.
        if (config.formula.numbering_enabled)
            equations::renumber(document, map, forms[QStringLiteral("公式")]);
    }
    equations::lay_out(document, map, config.formula);

    const std::vector<Paragraph> paragraphs = document.paragraphs();
    for (const QString& kind : captions.keys()) {
        const CaptionStyle style = config.get_style(kind);
        for (const CaptionEntry& entry : captions.at(kind)) {
            if (entry.index < 0 || entry.index >= static_cast<int>(paragraphs.size()))
                continue;
            Paragraph p = paragraphs[entry.index];
            _apply_style(p, style);
        }
    }

    const auto& tables = captions.at(QStringLiteral("表"));
    if (!tables.empty())
        _format_tables(document, tables, config.table, map);

    const int figures = static_cast<int>(captions.at(QStringLiteral("图")).size());
    const int table_count = static_cast<int>(tables.size());
    const int formulas = static_cast<int>(captions.at(QStringLiteral("公式")).size());
    return {{QStringLiteral("figures"), figures},
            {QStringLiteral("tables"), table_count},
            {QStringLiteral("formulas"), formulas},
            {QStringLiteral("total"), figures + table_count + formulas}};
}

}  // namespace quorvane
