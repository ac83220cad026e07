/*
 * Recognises paragraphs that consist of one equation and at most a bracketed number, renumbers
 * them and sets their tabs, alignment and spacing. Both entry points that change the document
 * start from find, which filters by the map's roles and lets shape_of decide from the XML. They
 * then use the returned indexes into the paragraph list, so the map must describe the document as
 * it stands. Renumbering edits text through caption_text, while the layout moves and rebuilds
 * runs. No step here adds or removes a paragraph, so the indexes hold throughout a call.
 */
#include "core/format/equation_formatter.h"

#include "core/recognition/document_map.h"
#include "docx/units.h"

#include <QRegularExpression>

#include <map>
#include <optional>

namespace quorvane {
namespace equations {

using docx::Element;
using docx::Paragraph;

namespace {

// With this option \d and \s follow Unicode, so full-width digits and the ideographic space match
// as well.
constexpr auto RE_OPTIONS = QRegularExpression::UseUnicodePropertiesOption;

// The number at the end of a display equation's text, in brackets.
const QRegularExpression& NUMBER_RE()
{
    // Anchored at both ends: the text after the equation must be the number and nothing else.
    // Group 1 leaves out the brackets but keeps inner blanks, so "（2 - 1）" gives "2 - 1".
    static const QRegularExpression re(
        QStringLiteral("^\\s*[（(]\\s*(\\d+(?:\\s*[-.．‐‑–]\\s*\\d+)*)\\s*[）)]\\s*$"), RE_OPTIONS);
    return re;
}

// A run that is an equation object (MathType, Microsoft Equation 3.0).
bool is_equation_object_run(const Element& run)
{
    if (!run.is("w:r"))
        return false;
    const Element object = run.child("w:object");
    if (!object)
        return false;
    // Only the start of the ProgID is compared because a suffix follows it, as in "Equation.3".
    for (const Element& ole : object.descendants("o:OLEObject"))
        if (ole.attr("ProgID").startsWith(QStringLiteral("Equation")))
            return true;
    return false;
}

// A run that holds nothing but text, tabs and its properties.
bool is_text_run(const Element& run)
{
    if (!run.is("w:r"))
        return false;
    // One child of another kind, such as a field character, a drawing or a w:br, disqualifies the
    // whole run.
    for (Element c = run.first_child(); c; c = c.next())
        if (!c.is("w:rPr") && !c.is("w:t") && !c.is("w:tab") && !c.is("w:lastRenderedPageBreak"))
            return false;
    return true;
}

// True for the empty string too, so an equation with nothing after it passes as one without a
// number.
bool is_blank(const QString& text)
{
    for (QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

// Tabs are kept as characters so that is_blank and the \s of the patterns count them as blanks;
// other children add nothing.
QString run_text(const Element& run)
{
    QString text;
    for (Element c = run.first_child(); c; c = c.next()) {
        if (c.is("w:t"))
            text += c.text();
        else if (c.is("w:tab"))
            text += QLatin1Char('\t');
    }
    return text;
}

// The parts of a display equation paragraph.
struct Shape {
    Element math;                // m:oMath, m:oMathPara or the run of an equation object
    std::vector<Element> before;  // blank runs before it
    std::vector<Element> after;   // runs after it: blanks, then the number
    QString number;               // inside the brackets, "" when none
};

// Returns a value only when each child fits the pattern of blanks, equation, blanks and optional
// number. A sentence with an equation in it fails on its words, before or after the equation, and
// so stays untouched.
std::optional<Shape> shape_of(const Paragraph& p)
{
    Shape shape;
    for (Element c = p.first_child(); c; c = c.next()) {
        // Bookmarks and proofing marks show nothing and may stand anywhere, so they neither
        // disqualify the paragraph nor enter the run lists.
        if (c.is("w:pPr") || c.is("w:bookmarkStart") || c.is("w:bookmarkEnd") || c.is("w:proofErr"))
            continue;
        if (c.is("m:oMath") || c.is("m:oMathPara") || is_equation_object_run(c)) {
            if (shape.math)
                return std::nullopt;  // two equations: not one display equation
            shape.math = c;
            continue;
        }
        if (!is_text_run(c))
            return std::nullopt;  // a field, a picture, a link: leave the paragraph alone
        (shape.math ? shape.after : shape.before).push_back(c);
    }
    if (!shape.math)
        return std::nullopt;
    for (const Element& run : shape.before)
        if (!is_blank(run_text(run)))
            return std::nullopt;
    // The runs are joined before matching because Word may split a number: "(2" and "-1)" in two
    // runs still read as "(2-1)".
    QString after;
    for (const Element& run : shape.after)
        after += run_text(run);
    if (is_blank(after))
        return shape;
    const QRegularExpressionMatch m = NUMBER_RE().match(after);
    // Text that is more than a number, such as "where x > 0 (2-1)", means this is no display
    // equation.
    if (!m.hasMatch())
        return std::nullopt;
    shape.number = m.captured(1);
    return shape;
}

// The chapter a number names ("2" of "2-1", "2.1"), or "".
QString chapter_of_number(const QString& number)
{
    // A separator must follow the digits: "2.1.3" gives "2", but a plain "7" names no chapter and
    // gives "".
    static const QRegularExpression lead(QStringLiteral("^(\\d+)\\s*[-.．‐‑–]"), RE_OPTIONS);
    const QRegularExpressionMatch m = lead.match(number);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The width of the text area of a section's pages, in twips.
int text_width(docx::Document& document, int section)
{
    const std::vector<docx::Section> sections = document.sections();
    int width = 8306;  // A4 with Word's default margins
    if (section >= 0 && section < static_cast<int>(sections.size())) {
        const Element sect = sections[static_cast<size_t>(section)].sect_pr;
        // The fallback values yield the same width as the default above: 11906 - 1800 - 1800 =
        // 8306.
        const int page = sect.child("w:pgSz").attr_int("w:w", 11906);
        const Element margins = sect.child("w:pgMar");
        const int w = page - margins.attr_int("w:left", 1800) - margins.attr_int("w:right", 1800) -
                      margins.attr_int("w:gutter", 0);
        // A width of an inch or less, for instance from margins wider than the page, is rejected
        // and the default stays.
        if (w > 1440)
            width = w;
    }
    return width;
}

// A new run with the properties of `model` (when it has any), before `anchor`.
Element run_before(Element anchor, const Element& model)
{
    Element run = anchor.insert_new_before("w:r");
    // A deep copy leaves the model its own properties; moving them would strip the number's run of
    // its look.
    if (Element rpr = model.child("w:rPr"))
        run.append(rpr.deep_copy());
    return run;
}

// Removes the blanks (tabs, spaces) at the start of the runs after the
// equation, up to its number; runs left empty go.
void drop_leading_blanks(std::vector<Element>& runs)
{
    // Works on the document and the vector together, so that lay_out can afterwards take the front
    // of the vector as a run that still exists. With the runs "\t" and "  (2-1)", the first is
    // removed from both and the second becomes "(2-1)".
    for (auto it = runs.begin(); it != runs.end();) {
        Element run = *it;
        bool reached = false;
        for (Element c = run.first_child(); c && !reached;) {
            // Fetched first, since c may be removed below and would then no longer lead to its
            // sibling.
            Element next = c.next();
            if (c.is("w:tab")) {
                c.remove();
            } else if (c.is("w:t")) {
                QString t = c.text();
                qsizetype k = 0;
                while (k < t.size() && t.at(k).isSpace())
                    ++k;
                if (k < t.size()) {
                    if (k > 0)
                        c.set_text(t.mid(k));
                    // The first visible character ends both loops; blanks behind it, such as those
                    // inside the number, stay.
                    reached = true;
                } else {
                    c.remove();
                }
            }
            c = next;
        }
        bool empty = true;
        for (Element c = run.first_child(); c && empty; c = c.next())
            if (!c.is("w:rPr"))
                empty = false;
        if (empty) {
            run.remove();
            it = runs.erase(it);
        } else {
            ++it;
        }
        if (reached)
            break;
    }
}

void set_tab_stops(Paragraph& p, const std::vector<std::pair<QString, int>>& stops)
{
    Element ppr = p.ensure_properties();
    // Old stops go first, since a leftover one before the centre would catch the tab meant for the
    // equation. An empty list only clears the paragraph's direct stops.
    ppr.remove_children("w:tabs");
    if (stops.empty())
        return;
    Element tabs = ppr.ensure_child("w:tabs");
    for (const auto& [kind, pos] : stops) {
        Element tab = tabs.append_child("w:tab");
        tab.set_attr("w:val", kind);
        tab.set_attr("w:pos", pos);
    }
}

// The equation starts at the text's left edge, so that the tab stops (or the
// centring) place it where they say.
void clear_indents(Paragraph& p)
{
    Element ind = p.properties().child("w:ind");
    if (!ind)
        return;
    // Set to 0 rather than removed, because without a direct value the indent of the paragraph's
    // style would apply again.
    for (const char* a : {"w:left", "w:start", "w:firstLine", "w:hanging"})
        if (ind.has_attr(a))
            ind.set_attr(a, 0);
    // Word prefers the character-based indents to the twip values, so they would override the
    // zeros just written.
    for (const char* a : {"w:leftChars", "w:startChars", "w:firstLineChars", "w:hangingChars"})
        ind.remove_attr(a);
}

}  // namespace

std::vector<DisplayEquation> find(docx::Document& document, const DocumentMap& map)
{
    std::vector<DisplayEquation> out;
    const std::vector<Paragraph>& paragraphs = document.paragraphs();
    const int count = std::min(static_cast<int>(paragraphs.size()), map.paragraph_count());
    for (int i = 0; i < count; ++i) {
        const ParagraphInfo& info = map.paragraph(i);
        if (info.front || info.in_references)
            continue;
        // An equation object can carry the Picture role in the map. Any object without a picture
        // is let through here; shape_of then turns away those whose ProgID is not an equation's.
        const bool object = info.role == ParagraphRole::Picture && info.has_object && !info.has_picture;
        if (info.role != ParagraphRole::Equation && !object)
            continue;
        if (const std::optional<Shape> shape = shape_of(paragraphs[static_cast<size_t>(i)]))
            out.push_back({i, shape->number});
    }
    return out;
}

int renumber(docx::Document& document, const DocumentMap& map, const caption_number::Form& form)
{
    if (form.follow_document)
        return 0;
    const std::vector<DisplayEquation> found = find(document, map);
    const std::vector<QString>& chapters = map.chapter_labels();
    const std::vector<Paragraph> paragraphs = document.paragraphs();
    std::map<QString, int> counters;
    std::map<QString, int> old_uses;
    // Counted before any change, to tell which old numbers named exactly one equation.
    for (const DisplayEquation& e : found)
        if (!e.number.isEmpty())
            ++old_uses[e.number];
    std::map<QString, QString> changes;  // old number → new, for numbers that named one equation
    int changed = 0;
    for (const DisplayEquation& e : found) {
        if (e.number.isEmpty())
            continue;
        QString chapter;
        if (form.by_chapter) {
            if (e.index < static_cast<int>(chapters.size()))
                chapter = chapters[static_cast<size_t>(e.index)];
            // Without a chapter label from the map, the chapter in the old number serves. If that
            // has none either, the equation gets a plain running number from the counter under "".
            if (chapter.isEmpty())
                chapter = chapter_of_number(e.number);
        }
        // Counts before the comparison, so a number that is already right still uses up its place.
        // In chapter 2 with separator "-", the numbers 2-1, 2-1, 2-4 become 2-1, 2-2, 2-3.
        const int n = ++counters[chapter];
        const QString number = chapter.isEmpty() ? QString::number(n) : chapter + form.separator + QString::number(n);
        if (number == e.number)
            continue;
        Paragraph p = paragraphs[static_cast<size_t>(e.index)];
        const QString text = caption_text::edit_text(p);
        static const QRegularExpression in_brackets(
            QStringLiteral("[（(]\\s*(\\d+(?:\\s*[-.．‐‑–]\\s*\\d+)*)\\s*[）)]\\s*$"), RE_OPTIONS);
        // The number is located afresh because the edit needs its position in the text that
        // edit_text returns, equation included; hence no anchor at the start.
        const QRegularExpressionMatch m = in_brackets.match(text);
        if (!m.hasMatch())
            continue;
        caption_text::apply_edits(
            p, {{static_cast<int>(m.capturedStart(1)), static_cast<int>(m.capturedEnd(1)), number}});
        ++changed;
        // If two equations shared the old number, a reference to it could mean either, so such
        // references are left alone.
        if (old_uses[e.number] == 1)
            changes[e.number] = number;
    }
    if (changes.empty())
        return changed;

    // "式(2.1)", "公式（2.1）": a 式 that does not end a word such as 方式 or
    // 模式 (it follows a blank, a punctuation mark or 如, 见, 由, …).
    static const QRegularExpression reference(
        QStringLiteral("(?:公式|(?:^|(?<=[如见由据按将和与及用入从至到对、，,；;：:\\s（(]))式)\\s*[（(]\\s*"
                       "(\\d+(?:\\s*[-.．‐‑–]\\s*\\d+)*)\\s*[）)]"),
        RE_OPTIONS);
    const int count = std::min(static_cast<int>(paragraphs.size()), map.paragraph_count());
    for (int i = 0; i < count; ++i) {
        const ParagraphRole role = map.role(i);
        if (role != ParagraphRole::Body && role != ParagraphRole::Equation && role != ParagraphRole::FrontText)
            continue;
        Paragraph p = paragraphs[static_cast<size_t>(i)];
        // Both forms of reference contain this character, so other paragraphs skip the pattern
        // search.
        if (!p.text().contains(QChar(0x5F0F)))  // 式
            continue;
        const QString text = caption_text::edit_text(p);
        // The edits are gathered from one reading and looked up by old number, so with 2-2 → 2-3
        // and 2-3 → 2-4 no reference is moved twice.
        std::vector<caption_text::TextEdit> edits;
        for (auto it = reference.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const auto change = changes.find(m.captured(1));
            if (change != changes.end())
                edits.push_back({static_cast<int>(m.capturedStart(1)), static_cast<int>(m.capturedEnd(1)),
                                 change->second});
        }
        if (!edits.empty())
            caption_text::apply_edits(p, edits);
    }
    return changed;
}

int lay_out(docx::Document& document, const DocumentMap& map, const FormulaConfig& config)
{
    if (!config.advanced_enabled)
        return 0;
    const bool display = config.formula_mode == QString::fromUtf8(formula_mode::DISPLAY);
    const bool in_line = config.formula_mode == QString::fromUtf8(formula_mode::INLINE);
    // A negative blank_lines leaves the spacing alone, while 0 actively sets it to none.
    const bool spacing = config.blank_lines >= 0;
    if (!display && !in_line && !spacing)
        return 0;
    const std::vector<DisplayEquation> found = find(document, map);
    const std::vector<Paragraph> paragraphs = document.paragraphs();
    int count = 0;
    for (const DisplayEquation& e : found) {
        Paragraph p = paragraphs[static_cast<size_t>(e.index)];
        // Taken again because find hands back only index and number, and the layout needs the
        // elements themselves.
        std::optional<Shape> shape = shape_of(p);
        if (!shape)
            continue;
        if (spacing) {
            Element sp = p.ensure_properties().ensure_child("w:spacing");
            // Two lines, for example, give 480 twips, which is 24 points, above and below.
            const int twips = config.blank_lines * 240;  // a line counts 12 points
            sp.set_attr("w:before", twips);
            sp.set_attr("w:after", twips);
            // The line-based and automatic values take precedence in Word and would hide the twips
            // set above.
            for (const char* a : {"w:beforeLines", "w:afterLines", "w:beforeAutospacing", "w:afterAutospacing"})
                sp.remove_attr(a);
        }
        // Word sets a paragraph of its own equations (m:oMathPara) on its own
        // line with its own justification: its layout stays.
        if ((display || in_line) && !shape->math.is("m:oMathPara")) {
            // Together with the removal of leading blanks after the equation, this also clears the
            // tabs or gap of an earlier pass, so repeated layouts don't pile them up.
            for (Element run : shape->before)
                run.remove();
            const bool numbered = !shape->number.isEmpty();
            if (numbered)
                drop_leading_blanks(shape->after);
            else
                for (Element run : shape->after)
                    run.remove();
            clear_indents(p);
            Element ppr = p.ensure_properties();
            if (display && numbered) {
                // A centre stop for the equation, a right stop at the margin for its number.
                const int width = text_width(document, map.paragraph(e.index).section);
                // With a width of 8306 the stops stand at 4153 and 8306.
                set_tab_stops(p, {{QStringLiteral("center"), width / 2}, {QStringLiteral("right"), width}});
                // The line must start at the left edge for the tabs to reach their stops; centred
                // text would shift them.
                ppr.ensure_child("w:jc").set_attr("w:val", QStringLiteral("left"));
                // The number's run lends its properties to both tab runs, giving the order tab,
                // equation, tab, number.
                const Element model = shape->after.empty() ? Element() : shape->after.front();
                run_before(shape->math, model).append_child("w:tab");
                if (!shape->after.empty())
                    run_before(shape->after.front(), model).append_child("w:tab");
            } else {
                // Applies to the inline mode, and to the display mode when there is no number to
                // push to the margin: the line is centred as a whole.
                set_tab_stops(p, {});
                ppr.ensure_child("w:jc").set_attr("w:val", QStringLiteral("center"));
                if (numbered && !shape->after.empty()) {
                    // The gap: one blank widened by the configured spacing.
                    Element gap = run_before(shape->after.front(), shape->after.front());
                    // Spacing in run properties is added after the character, so a number_gap of
                    // 10 points widens the blank by 200 twips; a negative gap counts as 0.
                    gap.ensure_child("w:rPr").ensure_child("w:spacing").set_attr(
                        "w:val", docx::units::pt_to_twips(std::max(0, config.number_gap)));
                    Element t = gap.append_child("w:t");
                    t.set_text(QStringLiteral(" "));
                }
            }
        }
        ++count;
    }
    return count;
}

}  // namespace equations
}  // namespace quorvane
