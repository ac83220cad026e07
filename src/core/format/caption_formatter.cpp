// Caption records, caption recognition, chapter-wise renumbering and caption
// styling. Table formatting lives in table_formatter.cpp.
#include "core/format/caption_formatter.h"
#include "core/format/equation_formatter.h"
#include "core/format/run_fonts.h"

#include "core/recognition/document_map.h"
#include "core/format/heading_formatter.h"
#include "docx/units.h"

#include <algorithm>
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

bool all_digits(const QString& s)
{
    if (s.isEmpty())
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}
}  // namespace

// ------------------------------------------------------------- detection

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
        if (m.hasMatch() && m.captured(1) == info.caption_kind)
            result[info.caption_kind].push_back({i, text, m.captured(2), m.captured(3).trimmed()});
        else
            result[info.caption_kind].push_back({i, text, QString(), QString()});
    }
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
    static const QRegularExpression separators(QStringLiteral("[-\\.]"), RE_OPTIONS);
    const QStringList parts = old_number.split(separators);
    if (parts.size() >= 2 && all_digits(parts.first()))
        return parts.first();
    return {};
}

// ----------------------------------------------------- rewriting captions
//
// A caption is rewritten in place, character range by character range,
// instead of collapsing its runs into one: only the white space between the
// kind and the number, the number itself and the white space before the
// description change. The kind, the description, anything after it (a line
// break and what follows), pictures, objects, bookmarks and field characters
// stay in their runs. A number that Word keeps in a field result (SEQ,
// STYLEREF) is written back into that result, so the field stays balanced and
// its number is neither doubled nor lost.

namespace {

struct Slot {
    Element el;     // w:t, w:tab, text-wrapping w:br or w:cr
    int start = 0;  // offset in the paragraph text
    QString text;   // current text
    bool removed = false;
    bool is_t() const { return el.is("w:t"); }
};

std::vector<Slot> collect_slots(const Paragraph& p, QString& full)
{
    std::vector<Slot> segs;
    for (const Run& run : p.text_runs()) {
        for (const Element& child : run.children()) {
            QString t;
            if (child.is("w:t")) {
                t = child.text();
            } else if (child.is("w:tab")) {
                t = QStringLiteral("\t");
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
            segs.push_back({child, static_cast<int>(full.size()), t});
            full += t;
        }
    }
    return segs;
}

// Replaces the characters [a, b) of the paragraph text with `with`. When the
// range is empty the text is inserted after the character before `a`.
// Edits must be applied from the end of the text towards its start.
void replace_range(std::vector<Slot>& segs, int a, int b, const QString& with)
{
    if (a == b) {
        if (with.isEmpty() || a == 0)
            return;
        for (Slot& s : segs) {
            if (s.removed || !(s.start <= a - 1 && a - 1 < s.start + s.text.size()))
                continue;
            const int off = a - s.start;
            if (s.is_t()) {
                s.text.insert(off, with);
                s.el.set_text(s.text);
            } else {
                Element t = s.el.insert_new_after("w:t");
                t.set_text(with);
            }
            return;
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
};

bool is_seq_instruction(const QString& instr)
{
    return instr.trimmed().startsWith(QStringLiteral("SEQ"), Qt::CaseInsensitive);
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

// `open` and `close` ("(" and ")") go around the new number.
void rewrite_caption(Paragraph& p, const QString& kind, const QString& new_number, QChar separator,
                     const QString& open = {}, const QString& close = {})
{
    QString full;
    std::vector<Slot> segs = collect_slots(p, full);
    int lead = 0;
    while (lead < full.size() && full.at(lead).isSpace())
        ++lead;
    const QString rest = full.mid(lead);
    if (!rest.startsWith(kind))
        return;
    const int kind_end = lead + static_cast<int>(kind.size());

    std::vector<Edit> edits;
    const QRegularExpressionMatch m = CaptionFormatter::CAPTION_RE().match(rest);
    if (!m.hasMatch() || m.captured(1) != kind) {
        // Recognised by its prefix alone: the number goes after the kind (or
        // into the caption's SEQ field), everything else stays as written.
        if (std::optional<SeqField> seq = find_seq_field(p)) {
            write_seq_result(*seq, new_number);
            return;
        }
        replace_range(segs, kind_end, kind_end, open + new_number + close);
        return;
    }

    const int num_start = lead + static_cast<int>(m.capturedStart(2));
    const int num_end = lead + static_cast<int>(m.capturedEnd(2));
    const QString old_number = m.captured(2);

    // Positions of the old number's parts.
    struct Part { int a, b; };
    std::vector<Part> parts;
    int part_start = num_start;
    for (int i = 0; i < old_number.size(); ++i) {
        const QChar c = old_number.at(i);
        if (c == QLatin1Char('-') || c == QLatin1Char('.')) {
            parts.push_back({part_start, num_start + i});
            part_start = num_start + i + 1;
        }
    }
    parts.push_back({part_start, num_end});

    const int dash = new_number.indexOf(separator);
    const QString chapter = dash < 0 ? QString() : new_number.left(dash);
    const QString counter = dash < 0 ? new_number : new_number.mid(dash + 1);

    // Edits from the start of the text on; applied in reverse below.
    if (dash >= 0 && parts.size() == 1) {
        // "图5" gains a chapter: the chapter goes before the old number, whose
        // place (perhaps a SEQ result) takes the counter.
        edits.push_back({kind_end, num_start, open + chapter + separator});
        edits.push_back({parts[0].a, parts[0].b, counter + close});
    } else if (dash >= 0) {
        edits.push_back({kind_end, num_start, QString()});
        edits.push_back({parts.front().a, parts.front().b, open + chapter});
        edits.push_back({parts.front().b, parts.back().a, QString(separator)});
        edits.push_back({parts.back().a, parts.back().b, counter + close});
    } else {
        edits.push_back({kind_end, num_start, QString()});
        edits.push_back({num_start, num_end, open + new_number + close});
    }

    const QString group3 = m.captured(3);
    const QString description = group3.trimmed();
    if (!description.isEmpty()) {
        int desc_start = lead + static_cast<int>(m.capturedStart(3));
        for (int i = 0; i < group3.size() && group3.at(i).isSpace(); ++i)
            ++desc_start;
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

// The separator the document's caption numbers use between chapter and
// counter: "." when most of its numbered captions write "1.1", else "-".
QChar document_separator(const CaptionDetection& detected)
{
    int dots = 0, dashes = 0;
    for (const QString& kind : detected.keys())
        for (const CaptionEntry& e : detected.at(kind)) {
            if (e.number.contains(QLatin1Char('-')))
                ++dashes;
            else if (e.number.contains(QLatin1Char('.')))
                ++dots;
        }
    return dots > dashes ? QLatin1Char('.') : QLatin1Char('-');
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
        while (j < n && blank(s[j]))
            ++j;
        if (j < n && (s[j].unicode() == u'（' || s[j].unicode() == u'('))
            ++j;
        if (j < n && (s[j].isDigit() || unsure(s[j])))
            return true;
    }
    return false;
}

// Rewrites the in-text references ("如图1.1所示", "见表 2.3") of the body
// paragraphs whose number changed. `changes` maps kind → old number → new
// number, for old numbers that named one caption only.
void rewrite_references(docx::Document& document, const DocumentMap& map,
                        const std::map<QString, std::map<QString, QString>>& changes)
{
    if (changes.empty())
        return;
    static const QRegularExpression ref(QStringLiteral("(图|表|公式)\\s*[（(]?(\\d+(?:[-\\.]\\d+)*)"), RE_OPTIONS);
    // The number ranges to rewrite in a paragraph text, from its start on.
    const auto reference_edits = [&](const QString& full) {
        std::vector<Edit> edits;
        for (auto it = ref.globalMatch(full); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const auto kind = changes.find(m.captured(1));
            if (kind == changes.end())
                continue;
            // "图1.1" must not be read out of "图1.12" or "图1.1.2".
            const int end = static_cast<int>(m.capturedEnd(2));
            if (end < full.size() && full.at(end).isDigit())
                continue;
            const auto change = kind->second.find(m.captured(2));
            if (change == kind->second.end())
                continue;
            edits.push_back({static_cast<int>(m.capturedStart(2)), end, change->second});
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
        for (auto it = edits.rbegin(); it != edits.rend(); ++it)
            replace_range(segs, it->a, it->b, it->with);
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
    std::map<QString, std::map<QString, QString>> changes;  // kind → old number → new number
    for (const QString& kind : CAPTION_PREFIXES()) {
        const auto chosen = forms.find(kind);
        const caption_number::Form form = chosen == forms.end() ? caption_number::Form() : chosen->second;
        const QChar separator = form.follow_document ? document_sep : form.separator;
        const QString open = form.brackets ? QStringLiteral("(") : QString();
        const QString close = form.brackets ? QStringLiteral(")") : QString();
        std::map<QString, int> counters;  // chapter label ("" = none) → last number
        std::map<QString, int> old_uses;
        for (const CaptionEntry& entry : detected.at(kind))
            if (!entry.number.isEmpty())
                ++old_uses[entry.number];
        for (const CaptionEntry& entry : detected.at(kind)) {
            const bool in_body = entry.index >= 0 && entry.index < static_cast<int>(paragraphs.size());
            if (entry.number.isEmpty() && !(in_body && takes_number(paragraphs[entry.index], kind, entry.text))) {
                // A sentence that merely begins with the kind (「图应具有……」,
                // 「表明……」): numbering it would change the user's text.
                result[kind].push_back(entry);
                continue;
            }
            QString chapter;
            if (form.by_chapter) {
                if (entry.index >= 0 && entry.index < static_cast<int>(chapters.size()))
                    chapter = chapters[entry.index];
                if (chapter.isEmpty())
                    chapter = _chapter_from_old_number(entry.number);
            }
            const int n = ++counters[chapter];
            const QString counter = form.chinese ? caption_number::chinese_numeral(n) : QString::number(n);
            const QString number = chapter.isEmpty() ? counter : chapter + separator + counter;
            const QString shown = open + number + close;
            QString text = kind + shown;
            if (!entry.description.isEmpty())
                text += QStringLiteral("  ") + entry.description;
            if (in_body) {
                Paragraph p = paragraphs[entry.index];
                rewrite_caption(p, kind, number, separator, open, close);
            }
            // A reference keeps its own brackets ("见公式（2.1）"): only the number changes.
            if (!entry.number.isEmpty() && entry.number != number && old_uses[entry.number] == 1)
                changes[kind][entry.number] = number;
            result[kind].push_back({entry.index, text, shown, entry.description});
        }
    }
    rewrite_references(document, map, changes);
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
