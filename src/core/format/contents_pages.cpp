/*
 * Puts page numbers into a document's contents entries and PAGEREF fields, and can export the
 * result as PDF. The path runs from build_entries, which writes entries into empty TOC fields, to
 * collect, which lists the references with the heading or bookmark each points at, then to a
 * layout run that tells the page shown at each place, and last to fill, which writes the numbers.
 * References and numbers are paired by index alone, so the list must keep its order between
 * collect and fill. Failures in the page and PDF steps come back as notices in the outcome instead
 * of exceptions.
 */
#include "core/format/contents_pages.h"

#include "core/format/toc_formatter.h"
#include "core/layout/page_layout.h"
#include "core/recognition/list_numbering.h"
#include "docx/output_file.h"
#include "docx/namespaces.h"
#include "docx/tree_walk.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cstring>
#include <exception>

namespace quorvane {

namespace {

bool is_w(const xmlNode* n, const char* local) { return docx::is_w_element(n, local); }

// The captured name stops at a blank, a quote or a backslash, so the code " PAGEREF _Toc100000001
// \h " gives "_Toc100000001", with or without quotes around the name.
const QRegularExpression& PAGEREF_RE()
{
    static const QRegularExpression re(QStringLiteral("^\\s*PAGEREF\\s+\"?([^\\s\"\\\\]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A blank or the end of the code must follow TOC, so a longer word that merely begins with those
// letters is not taken for a contents field.
const QRegularExpression& TOC_FIELD_RE()
{
    static const QRegularExpression re(QStringLiteral("^\\s*TOC(\\s|$)"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A field as the walk over the body meets it.
struct OpenField {
    docx::Element begin_char;   // w:fldChar "begin"
    docx::Element begin_run;
    docx::Element separate_char;
    docx::Element separate_run;
    // Word may split a field's code over several w:instrText elements; the pieces are joined here
    // in document order.
    QString code;
    bool in_result = false;
    bool contents = false;  // a TOC field
    std::vector<docx::Element> result_texts;  // w:t of the result
};

// A finished PAGEREF whose bookmark is still just a name. The headings usually follow the
// contents, so the name can be looked up only once the whole body has been walked; collect does
// that.
struct FieldFound {
    PageReference reference;
    std::vector<docx::Element> result_texts;
    QString bookmark;
};

struct BodyFields {
    std::vector<FieldFound> pagerefs;
    QHash<xmlNodePtr, xmlNodePtr> contents_of;  // paragraph → the TOC field's w:fldChar "begin" it stands in
    QHash<QString, docx::Element> bookmarks;     // name → w:bookmarkStart (the first of the name)
};

// Reads the body once, in document order, with a stack of open fields, because fields nest: a
// contents field normally holds one PAGEREF per entry. The stack outlives paragraphs, so a TOC
// field begun in one paragraph still covers the following ones until its own end is met.
BodyFields walk_fields(docx::Document& document)
{
    BodyFields out;
    std::vector<OpenField> open;
    // Looks from the innermost open field outwards, so a run inside a PAGEREF is still known to
    // stand in the TOC field around it. Null means no contents field is open.
    auto open_contents = [&]() -> xmlNodePtr {
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (it->contents)
                return it->begin_char.node();
        return nullptr;
    };
    // Runs when a field's end is met, since only then are its code and result complete. Fields
    // other than PAGEREF are dropped here; a TOC field has done its part by then through its
    // contents flag.
    auto finish = [&](OpenField& f, docx::Element end_char) {
        const auto m = PAGEREF_RE().match(f.code);
        if (!m.hasMatch())
            return;
        FieldFound found;
        found.reference.kind = PageReference::Kind::Field;
        found.reference.paragraph = f.begin_run.ancestor("w:p");
        found.reference.begin = f.begin_char;
        found.reference.separate = f.separate_char;
        found.reference.end = end_char;
        found.result_texts = f.result_texts;
        found.bookmark = m.captured(1);
        out.pagerefs.push_back(std::move(found));
    };
    docx::walk_below(document.body().node(), [&](xmlNodePtr n) {
        if (n->type != XML_ELEMENT_NODE)
            return docx::Walk::Over;
        const docx::Element e(n);
        if (is_w(n, "bookmarkStart")) {
            const QString name = e.attr("w:name");
            if (!name.isEmpty() && !out.bookmarks.contains(name))
                out.bookmarks.insert(name, e);
            return docx::Walk::Over;
        }
        // A simple field carries its code in an attribute and has no separate or end characters,
        // so the reference keeps only begin; write_field_result tells the two forms apart by that
        // element. The walk still goes inside, because the runs there mark their paragraph as part
        // of an open contents field.
        if (is_w(n, "fldSimple")) {
            const QString code = e.attr("w:instr");
            if (const auto m = PAGEREF_RE().match(code); m.hasMatch()) {
                FieldFound found;
                found.reference.kind = PageReference::Kind::Field;
                found.reference.paragraph = e.ancestor("w:p");
                found.reference.begin = e;
                found.result_texts = e.descendants("w:t");
                found.bookmark = m.captured(1);
                out.pagerefs.push_back(std::move(found));
            }
            return docx::Walk::Into;
        }
        // Property elements hold no runs of the body text and are skipped. Other containers, such
        // as paragraphs, tables and hyperlinks, are entered until a run is reached.
        if (!is_w(n, "r"))
            return is_w(n, "pPr") || is_w(n, "sectPr") || is_w(n, "tblPr") ? docx::Walk::Over : docx::Walk::Into;
        // A run: its field characters, codes and texts in order. Text boxes
        // inside it are stories of their own and are not gone into.
        for (docx::Element c = e.first_child(); c; c = c.next()) {
            if (c.is("w:fldChar")) {
                const QString type = c.attr("w:fldCharType");
                if (type == QLatin1String("begin")) {
                    OpenField f;
                    f.begin_char = c;
                    f.begin_run = e;
                    open.push_back(std::move(f));
                } else if (type == QLatin1String("separate") && !open.empty()) {
                    open.back().in_result = true;
                    open.back().separate_char = c;
                    open.back().separate_run = e;
                } else if (type == QLatin1String("end") && !open.empty()) {
                    OpenField f = std::move(open.back());
                    open.pop_back();
                    finish(f, c);
                }
            } else if (c.is("w:instrText") && !open.empty() && !open.back().in_result) {
                OpenField& f = open.back();
                f.code += c.text();
                // Tested again after every piece, because the word itself may be split: " TO" does
                // not match yet, but " TOC \o" does once the next piece is added.
                f.contents = TOC_FIELD_RE().match(f.code).hasMatch();
            } else if (c.is("w:t") && !open.empty() && open.back().in_result) {
                // Text goes to the innermost field only, so a page number inside a PAGEREF is not
                // also counted as a result text of the TOC field around it.
                open.back().result_texts.push_back(c);
            }
        }
        // Done after the run's own field characters are handled. The run that begins a TOC field
        // therefore marks its paragraph, while a paragraph that holds nothing but the field's end
        // is left out.
        if (const xmlNodePtr contents = open_contents())
            if (const docx::Element p = e.ancestor("w:p"))
                out.contents_of.insert(p.node(), contents);
        return docx::Walk::Over;
    });
    return out;
}

// The headings a static contents entry may name: heading-like paragraphs
// after the contents, with the keys their text (and the number their list
// shows before it) is known by.
struct HeadingCandidate {
    docx::Paragraph paragraph;
    QStringList keys;
};

// The paragraph at after_index is itself the first one looked at. Collect passes the last entry's
// index plus one, so a document without entries gives -1 + 1 = 0 and is searched from its start.
std::vector<HeadingCandidate> heading_candidates(docx::Document& document, int after_index)
{
    std::vector<HeadingCandidate> out;
    const std::vector<docx::Paragraph>& paragraphs = document.paragraphs();
    const ListNumbering numbering = ListNumbering::build(document);
    for (int i = std::max(0, after_index); i < int(paragraphs.size()); ++i) {
        const docx::Paragraph& p = paragraphs[size_t(i)];
        const QString text = p.text().trimmed();
        if (text.isEmpty())
            continue;
        const QString style = document.style_name(p);
        // Contents entries repeat the headings' words; without this test an entry could be matched
        // to another entry instead of to the heading.
        if (TocFormatter::_is_toc_style(style))
            continue;
        // An outline level on the paragraph, or directly on its style, makes it a candidate
        // whatever its text looks like. Without one, the text and style name must pass the
        // heading-like test below.
        const bool outlined = p.properties().child("w:outlineLvl") ||
                              document.style_by_id(p.style_id()).child("w:pPr").child("w:outlineLvl");
        QString full = text;
        // A number made by a list is not part of the paragraph's text, so it is put in front here:
        // label "2.1", its suffix and "Scope" together form the full text.
        if (const std::optional<ListLabel> label = numbering.label(p); label && !label->text.isEmpty())
            full = label->text + label->suffix + text;
        if (!outlined && !TocFormatter::_is_heading_like(full, style))
            continue;
        HeadingCandidate c{p, {}};
        // Keys are taken from the text with its number and from the bare text, so an entry matches
        // whether or not it repeats the number. Empty and duplicate keys are dropped, and a
        // candidate without keys can never be found.
        for (const QString& t : {full, text})
            for (const QString& k : {TocFormatter::_normalize_lookup_text(t), TocFormatter::_title_key(t)})
                if (!k.isEmpty() && !c.keys.contains(k))
                    c.keys << k;
        out.push_back(std::move(c));
    }
    return out;
}

// Finds entries' headings in order: the next heading after the last one
// found whose key is the entry's, else any such heading, else the next
// whose key holds the entry's (or the reverse).
class HeadingMatcher {
public:
    explicit HeadingMatcher(std::vector<HeadingCandidate> candidates) : c_(std::move(candidates)) {}

    // Call this for the entries in their own order, since each hit moves the starting point of the
    // next search. With two headings "Summary" at 2 and 7, the first call returns 2 and goes on
    // from 3, so the second returns 7. The result is a null paragraph when the entry has no keys
    // or no heading fits.
    docx::Paragraph find(const QString& entry_text)
    {
        // The key of the whole text goes in first; the backward search relies on that order when
        // it takes keys.front().
        QStringList keys;
        for (const QString& k : {TocFormatter::_normalize_lookup_text(entry_text), TocFormatter::_title_key(entry_text)})
            if (!k.isEmpty() && !keys.contains(k))
                keys << k;
        if (keys.isEmpty())
            return {};
        auto exact = [&](size_t i) {
            for (const QString& k : keys)
                if (c_[i].keys.contains(k))
                    return true;
            return false;
        };
        // Looking back, only the entry's whole text (its number with it)
        // counts: a later "4.2 结果分析" is not an earlier "结果分析".
        auto whole = [&](size_t i) { return c_[i].keys.contains(keys.front()); };
        // Accepts a key that contains the other in either direction. The contained key needs at
        // least two characters, since a single digit or letter would be found in almost every
        // heading.
        auto near = [&](size_t i) {
            for (const QString& k : keys)
                for (const QString& h : c_[i].keys)
                    if ((k.size() >= 2 && h.contains(k)) || (h.size() >= 2 && k.contains(h)))
                        return true;
            return false;
        };
        for (size_t i = cursor_; i < c_.size(); ++i)
            if (exact(i))
                return take(i);
        for (size_t i = 0; i < cursor_ && i < c_.size(); ++i)
            if (whole(i))
                return take(i);
        // The loose comparison comes last and looks only forwards, so it cannot take an entry away
        // from an exact match or pull the search back to an earlier heading.
        for (size_t i = cursor_; i < c_.size(); ++i)
            if (near(i))
                return take(i);
        return {};
    }

private:
    docx::Paragraph take(size_t i)
    {
        // The position follows the last hit even when that was found by looking back, so the
        // following entries are searched from there on.
        cursor_ = i + 1;
        return c_[i].paragraph;
    }
    std::vector<HeadingCandidate> c_;
    // Index of the first candidate after the last one found; 0 before the first hit.
    size_t cursor_ = 0;
};

// The w:t elements of a paragraph's visible text, in order.
std::vector<docx::Element> text_elements(const docx::Paragraph& p)
{
    std::vector<docx::Element> out;
    for (const docx::Run& r : p.text_runs())
        for (const docx::Element& t : r.children("w:t"))
            out.push_back(t);
    return out;
}

// Replaces the page number that ends the paragraph's text (trailing blanks
// after it stay); false when the text does not end in `old_number`.
bool replace_text_number(docx::Paragraph& p, const QString& old_number, const QString& number)
{
    std::vector<docx::Element> texts = text_elements(p);
    // Back over trailing blanks, then over the number, from the last text on.
    qsizetype remaining = old_number.size();
    bool in_blanks = true;
    for (auto it = texts.rbegin(); it != texts.rend() && remaining > 0; ++it) {
        const QString t = it->text();
        qsizetype end = t.size();
        // Blanks are skipped only until the number's last character is met. From then on the
        // characters must follow each other directly, though an empty text between them does no
        // harm.
        if (in_blanks) {
            while (end > 0 && t.at(end - 1).isSpace())
                --end;
            if (end == 0)
                continue;
            in_blanks = false;
        }
        // This text can supply at most the characters before its trailing blanks. They are
        // compared with the part of the old number that ends at remaining: for "12" the last text
        // "2" is checked against position 1, the next one against position 0.
        const qsizetype take = std::min(remaining, end);
        if (t.mid(end - take, take) != old_number.mid(remaining - take, take))
            return false;
        remaining -= take;
        if (remaining == 0) {
            // The number begins here: the new number takes its place; the
            // texts after this one lose what they held of it.
            it->set_text(t.left(end - take) + number + t.mid(end));
            // The base of a reverse iterator points at the text after the current one, so this
            // runs forwards over the texts already matched and keeps just their trailing blanks.
            for (auto later = it.base(); later != texts.end(); ++later) {
                const QString lt = later->text();
                qsizetype lend = lt.size();
                while (lend > 0 && lt.at(lend - 1).isSpace())
                    --lend;
                if (lend > 0)
                    later->set_text(lt.mid(lend));
            }
            return true;
        }
    }
    return false;
}

// Writes a field's result: the number in its first result text, the others
// emptied; a field without a result text gets one before its end.
void write_field_result(const PageReference& ref, const std::vector<docx::Element>& texts, const QString& number)
{
    // Reusing the first text keeps the formatting of the run it stands in. The other texts must
    // go, or the remains of the old number would be shown after the new one.
    if (!texts.empty()) {
        docx::Element first = texts.front();
        first.set_text(number);
        for (size_t i = 1; i < texts.size(); ++i) {
            docx::Element t = texts[i];
            t.remove();
        }
        return;
    }
    if (ref.begin.is("w:fldSimple")) {
        docx::Run run(docx::Element(ref.begin).append_child("w:r"));
        run.append_child("w:t").set_text(number);
        return;
    }
    if (!ref.separate || !ref.end)
        return;
    const docx::Element separate_run = ref.separate.parent();
    // When separate and end share a run, a new run cannot be put between them, so the text goes
    // into that same run just before the end character.
    if (ref.end.parent() == separate_run) {
        docx::Element(ref.end).insert_new_before("w:t").set_text(number);
        return;
    }
    // The new run lies between the separate and end runs and copies the formatting of the former.
    // The properties are added before the text because w:rPr has to come first in a run.
    docx::Element run = docx::Element(separate_run).insert_new_after("w:r");
    if (const docx::Element rpr = separate_run.child("w:rPr"))
        run.append(rpr.deep_copy());
    run.append_child("w:t").set_text(number);
}

// The mark asks Word to recompute the field when the document is opened. A null element, or one
// without the mark, is left alone.
void clear_dirty(docx::Element e)
{
    if (e && e.has_attr("w:dirty"))
        e.remove_attr("w:dirty");
}

// The walk stops at the first marked field, and its return value gives the answer. An attribute
// such as "0" or "false" does not count as a mark. Runs are entered here, since the field
// characters sit inside them.
bool any_dirty_field(docx::Document& document)
{
    return docx::walk_below(document.body().node(), [](xmlNodePtr n) {
        if (n->type != XML_ELEMENT_NODE)
            return docx::Walk::Over;
        if (is_w(n, "fldChar") || is_w(n, "fldSimple")) {
            const QString v = docx::Element(n).attr("w:dirty");
            if (v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("on"))
                return docx::Walk::Stop;
        }
        return is_w(n, "pPr") || is_w(n, "rPr") ? docx::Walk::Over : docx::Walk::Into;
    });
}


// ---- entries of an empty contents field -----------------------------------

// The outline level (0-based) a paragraph's style chain gives it, or -1.
int style_outline_level(docx::Document& document, QString style_id)
{
    QSet<QString> seen;
    while (!style_id.isEmpty() && !seen.contains(style_id)) {
        seen.insert(style_id);
        const docx::Element style = document.style_by_id(style_id);
        if (!style)
            break;
        if (const docx::Element lvl = style.child("w:pPr").child("w:outlineLvl"); lvl && lvl.has_attr("w:val"))
            return lvl.attr_int("w:val", -1);
        style_id = style.child("w:basedOn").attr("w:val");
    }
    return -1;
}

// The 1-based contents level of a heading paragraph, 0 when it is none:
// its style's outline level, or with `own_levels` its own w:outlineLvl
// (which wins, as in Word). Level 9 ("body text") is no heading.
int entry_level(docx::Document& document, const docx::Paragraph& p, bool own_levels)
{
    int level = -1;
    if (own_levels)
        if (const docx::Element lvl = p.properties().child("w:outlineLvl"); lvl && lvl.has_attr("w:val"))
            level = lvl.attr_int("w:val", -1);
    if (level < 0)
        level = style_outline_level(document, p.style_id().isEmpty() ? QString() : p.style_id());
    // A paragraph that names no style takes its level from Normal, if that style or one it is
    // based on has one.
    if (level < 0 && p.style_id().isEmpty())
        if (const docx::Element normal = document.style_by_name(QStringLiteral("Normal")))
            level = style_outline_level(document, normal.attr("w:styleId"));
    return level >= 0 && level < 9 ? level + 1 : 0;
}

// The style id of "toc N", or "" when the document has none.
QString toc_style_id(docx::Document& document, int level)
{
    const docx::Element st = document.style_by_name(QStringLiteral("toc %1").arg(level));
    return st ? st.attr("w:styleId") : QString();
}

// The text width of the body's last section, in twips.
int text_width(docx::Document& document)
{
    docx::Element sect = document.body().last_child();
    if (!sect.is("w:sectPr"))
        return 11906 - 2 * 1800;
    const int width = sect.child("w:pgSz").attr_int("w:w", 11906);
    const docx::Element mar = sect.child("w:pgMar");
    const int left = mar.attr_int("w:left", mar.attr_int("w:start", 1800));
    const int right = mar.attr_int("w:right", mar.attr_int("w:end", 1800));
    return std::max(1440, width - left - right);
}

// Appends the five runs of a complex field in the order the format requires. Each run gets its own
// copy of the properties, since an element can have only one parent.
void add_field_runs(docx::Element parent, const QString& code, const QString& result, docx::Element rpr = {})
{
    auto run = [&]() {
        docx::Element r = parent.append_child("w:r");
        if (rpr)
            r.append(rpr.deep_copy());
        return r;
    };
    run().append_child("w:fldChar").set_attr("w:fldCharType", QStringLiteral("begin"));
    docx::Element instr = run().append_child("w:instrText");
    // The code begins and ends with a blank, which a reader of the XML may drop unless it is told
    // to keep it.
    instr.set_attr("xml:space", QStringLiteral("preserve"));
    instr.set_text(code);
    run().append_child("w:fldChar").set_attr("w:fldCharType", QStringLiteral("separate"));
    // The text element is written even for an empty result, so that walk_fields later finds a
    // result text into which the number can be put.
    run().append_child("w:t").set_text(result);
    run().append_child("w:fldChar").set_attr("w:fldCharType", QStringLiteral("end"));
}

struct EmptyContents {
    docx::Paragraph paragraph;  // holds begin, code, separate and end
    docx::Element end_run;      // the run of the w:fldChar "end"
    QString code;
};

// Contents fields whose result is nothing: begin, code, separate and end in
// one paragraph with no text between separate and end.
std::vector<EmptyContents> empty_contents_fields(docx::Document& document)
{
    std::vector<EmptyContents> out;
    for (const docx::Paragraph& p : document.paragraphs()) {
        // A quick way past ordinary text paragraphs; one with visible text is examined only if it
        // also holds a field code.
        if (!p.text().trimmed().isEmpty() && !p.descendants("w:instrText").size())
            continue;
        int state = 0;  // 0 before, 1 in code, 2 in result
        EmptyContents found;
        bool text_in_result = false;
        // Only runs directly under the paragraph are looked at, so a field inside a hyperlink is
        // not found here.
        for (const docx::Element& r : p.children("w:r")) {
            for (docx::Element c = r.first_child(); c; c = c.next()) {
                if (c.is("w:fldChar")) {
                    const QString type = c.attr("w:fldCharType");
                    if (type == QLatin1String("begin") && state == 0)
                        state = 1;
                    else if (type == QLatin1String("separate") && state == 1)
                        state = 2;
                    else if (type == QLatin1String("end") && state >= 1) {
                        if (TOC_FIELD_RE().match(found.code).hasMatch() && !text_in_result) {
                            found.paragraph = p;
                            found.end_run = r;
                        }
                        state = 3;
                    }
                } else if (c.is("w:instrText") && state == 1) {
                    found.code += c.text();
                } else if (c.is("w:t") && state == 2 && !c.text().trimmed().isEmpty()) {
                    // A single non-blank text in the result is enough to treat the contents as
                    // already filled, and build_entries then leaves them alone.
                    text_in_result = true;
                }
            }
            if (state == 3)
                break;
        }
        // The paragraph is set only for an empty TOC field, so it also serves as the sign that one
        // was found.
        if (found.paragraph)
            out.push_back(found);
    }
    return out;
}

// New bookmarks count upwards from this value, which keeps their ids apart from those already in
// the body. It is 0 when there are none.
int largest_bookmark_id(docx::Document& document)
{
    int largest = 0;
    for (const docx::Element& b : document.body().descendants("w:bookmarkStart"))
        largest = std::max(largest, b.attr_int("w:id", 0));
    return largest;
}

}  // namespace

// PAGEREF fields come first in the list, whether in the contents or not, then the entries whose
// number is plain text. A reference whose place is not found stays in the list with a null target,
// so that the caller can count it.
std::vector<PageReference> ContentsPages::collect(docx::Document& document)
{
    BodyFields fields = walk_fields(document);
    std::vector<PageReference> out;
    QHash<xmlNodePtr, std::vector<size_t>> fields_of;  // paragraph → its PAGEREFs in `out`
    for (FieldFound& f : fields.pagerefs) {
        // An unknown bookmark gives a null target. For a field in a contents entry the text is
        // tried further down; a field elsewhere in the body keeps the null.
        f.reference.target = fields.bookmarks.value(f.bookmark);
        f.reference.result_texts = f.result_texts;
        fields_of[f.reference.paragraph.node()].push_back(out.size());
        out.push_back(f.reference);
    }

    const std::vector<TocFormatter::TocItem> items = TocFormatter::_iter_toc_paragraphs(document);
    int last_entry = -1;
    for (const TocFormatter::TocItem& item : items)
        if (item.kind == TocFormatter::ItemKind::Entry)
            last_entry = std::max(last_entry, item.index);
    // Built on first use, because numbering and headings need to be read only if some entry cannot
    // be resolved by bookmark. All entries share the one matcher, so its position moves on with
    // them.
    std::optional<HeadingMatcher> matcher;
    auto by_text = [&](const QString& entry) {
        if (!matcher)
            matcher.emplace(heading_candidates(document, last_entry + 1));
        return matcher->find(entry);
    };
    for (const TocFormatter::TocItem& item : items) {
        if (item.kind != TocFormatter::ItemKind::Entry)
            continue;
        const docx::Paragraph p = item.paragraph;
        const xmlNodePtr contents = fields.contents_of.value(p.node(), nullptr);
        const auto [entry, number] = TocFormatter::_split_entry_page(p.text());
        const auto refs = fields_of.constFind(p.node());
        // An entry with PAGEREF fields is handled through those fields and must not also be listed
        // as plain text, or its number would be written twice.
        if (refs != fields_of.constEnd()) {
            for (size_t i : *refs) {
                PageReference& r = out[i];
                r.in_contents = true;
                r.contents_field = docx::Element(contents);
                if (!r.target) {
                    r.target = by_text(entry);
                    // Remembered because the bookmark the field names is not in the body. Fill
                    // writes the number but leaves such a field's dirty mark in place.
                    r.found_by_text = bool(r.target);
                }
            }
            continue;
        }
        if (number.isEmpty())
            continue;
        PageReference r;
        r.kind = PageReference::Kind::Text;
        r.paragraph = p;
        r.in_contents = true;
        r.contents_field = docx::Element(contents);
        // The first link with an anchor decides. If its bookmark is unknown, the entry's text is
        // tried next, as for an entry without links.
        for (const docx::Element& link : p.descendants("w:hyperlink")) {
            const QString anchor = link.attr("w:anchor");
            if (!anchor.isEmpty()) {
                r.target = fields.bookmarks.value(anchor);
                break;
            }
        }
        if (!r.target)
            r.target = by_text(entry);
        out.push_back(r);
    }
    return out;
}

// Must run before collect, which then finds the PAGEREF fields written here like those of any
// other document. Returns the number of entries written, 0 when no contents field is empty.
int ContentsPages::build_entries(docx::Document& document)
{
    const std::vector<EmptyContents> fields = empty_contents_fields(document);
    if (fields.empty())
        return 0;
    static const QRegularExpression levels_re(QStringLiteral("\\\\o\\s+\"?(\\d)\\s*-\\s*(\\d)"));
    static const QRegularExpression own_re(QStringLiteral("\\\\u(\\s|$)"));
    static const QRegularExpression no_pages_re(QStringLiteral("\\\\n(\\s|$)"));
    static const QRegularExpression link_re(QStringLiteral("\\\\h(\\s|$)"));
    const ListNumbering numbering = ListNumbering::build(document);
    const int width = text_width(document);
    int next_id = largest_bookmark_id(document);
    int toc_number = 0;
    QSet<QString> names;
    for (const docx::Element& b : document.body().descendants("w:bookmarkStart"))
        names.insert(b.attr("w:name"));
    // Counts up from _Toc100000001 and passes over names the body already uses. Each new name
    // joins the set, so fields filled in the same call cannot share one.
    auto new_name = [&] {
        QString name;
        do
            name = QStringLiteral("_Toc%1").arg(100000000 + ++toc_number);
        while (names.contains(name));
        names.insert(name);
        return name;
    };

    int written = 0;
    for (const EmptyContents& field : fields) {
        const auto m = levels_re.match(field.code);
        // Without a range the levels are 1 to 3. A given range is held within 1 to 9, so a low end
        // of 0 becomes 1 and paragraphs of level 0, which are no headings, stay out.
        const int low = m.hasMatch() ? std::max(1, m.captured(1).toInt()) : 1;
        const int high = m.hasMatch() ? std::min(9, m.captured(2).toInt()) : 3;
        const bool own = own_re.match(field.code).hasMatch();
        const bool pages = !no_pages_re.match(field.code).hasMatch();
        const bool links = link_re.match(field.code).hasMatch();

        // The headings: every paragraph of those levels after the field
        // (the contents lists what follows it; a heading before it, a
        // cover's title, is not listed).
        const std::vector<docx::Paragraph>& paragraphs = document.paragraphs();
        const int from = document.paragraph_index(field.paragraph);
        struct Entry {
            docx::Paragraph heading;
            int level;
            QString text;
        };
        // All headings are gathered before anything is inserted, so the indexes used in this loop
        // are not shifted by the new entry paragraphs.
        std::vector<Entry> entries;
        for (int i = from + 1; i < int(paragraphs.size()); ++i) {
            const docx::Paragraph& p = paragraphs[size_t(i)];
            const int level = entry_level(document, p, own);
            if (level < low || level > high || TocFormatter::_is_toc_style(document.style_name(p)))
                continue;
            // Line breaks, tabs and repeated blanks inside a heading become single blanks, so that
            // the entry has no tab except the one before its page number.
            QString text = p.text().simplified();
            if (text.isEmpty())
                continue;
            if (const std::optional<ListLabel> label = numbering.label(p); label && !label->text.isEmpty())
                text = label->text + QLatin1Char(' ') + text;
            entries.push_back({p, level, text});
        }
        // A field without headings is left exactly as it was, with its end still in the same
        // paragraph.
        if (entries.empty())
            continue;

        // The field's end moves into a paragraph after the entries; the
        // first entry shares the field's paragraph, as Word writes it.
        docx::Paragraph closing(docx::Element(field.paragraph).insert_new_after("w:p"));
        closing.append(field.end_run);
        docx::Paragraph current = field.paragraph;
        for (size_t e = 0; e < entries.size(); ++e) {
            const Entry& entry = entries[e];
            // Later entries go directly before the closing paragraph, which keeps their order: for
            // three headings the result is the field's paragraph with the first, then the second,
            // the third and the closing paragraph.
            if (e > 0)
                current = docx::Paragraph(closing.insert_new_before("w:p"));
            docx::Element ppr = current.ensure_properties();
            if (const QString style = toc_style_id(document, entry.level); !style.isEmpty())
                current.set_style_id(style);
            if (pages) {
                // A right-aligned stop at the edge of the text, with dots leading to it, is where
                // the page number ends up.
                docx::Element tab = ppr.ensure_child("w:tabs").append_child("w:tab");
                tab.set_attr("w:val", QStringLiteral("right"));
                tab.set_attr("w:leader", QStringLiteral("dot"));
                tab.set_attr("w:pos", width);
            }
            // The bookmark at the heading: around its content, after its properties.
            docx::Paragraph heading = entry.heading;
            const QString name = new_name();
            // w:pPr must stay the first child of a paragraph, so the bookmark starts after it, or
            // at the very front when there is none.
            docx::Element start = heading.properties() ? heading.properties().insert_new_after("w:bookmarkStart")
                                                       : heading.prepend_child("w:bookmarkStart");
            // Start and end are paired by their id, so the counter is raised here and used
            // unchanged for the end below.
            start.set_attr("w:id", ++next_id);
            start.set_attr("w:name", name);
            heading.append_child("w:bookmarkEnd").set_attr("w:id", next_id);

            // With links on, text, tab and page number all go inside the hyperlink, so the whole
            // entry can be clicked; otherwise they stand directly in the paragraph.
            docx::Element holder = current;
            if (links) {
                holder = current.append_child("w:hyperlink");
                holder.set_attr("w:anchor", name);
                holder.set_attr("w:history", 1);
            }
            docx::Element text_run = holder.append_child("w:r");
            text_run.append_child("w:t").set_text(entry.text);
            if (text_run.child("w:t").text() != text_run.child("w:t").text().trimmed())
                text_run.child("w:t").set_attr("xml:space", QStringLiteral("preserve"));
            if (pages) {
                holder.append_child("w:r").append_child("w:tab");
                // The result stays empty for now; the page is not known until the document has
                // been laid out with these entries in it, as they take up room themselves.
                add_field_runs(holder, QStringLiteral(" PAGEREF %1 \\h ").arg(name), QString());
            }
            ++written;
        }
    }
    return written;
}

// An empty string in shown, or a list shorter than the references, means the page is unknown, and
// that reference keeps what it has. Returns how many references were given a number.
int ContentsPages::fill(docx::Document& document, const std::vector<PageReference>& references,
                        const std::vector<QString>& shown)
{
    int written = 0;
    // Per contents field: its entries, and how many got their number.
    QHash<xmlNodePtr, std::pair<int, int>> per_contents;
    for (size_t i = 0; i < references.size(); ++i) {
        const PageReference& r = references[i];
        const QString number = i < shown.size() ? shown[i] : QString();
        // Counted before the test for an empty number, so that an entry without a page keeps its
        // contents field from being seen as complete.
        if (r.in_contents && r.contents_field)
            ++per_contents[r.contents_field.node()].first;
        if (number.isEmpty())
            continue;
        bool ok = false;
        if (r.kind == PageReference::Kind::Field) {
            write_field_result(r, r.result_texts, number);
            if (!r.found_by_text)
                clear_dirty(r.begin);
            ok = true;
        } else {
            docx::Paragraph p(r.paragraph);
            // The old number is split off again here because the reference does not carry it. If
            // it is already right, the text stays untouched and the entry still counts as written.
            const QString old = TocFormatter::_split_entry_page(p.text()).second;
            ok = old == number || replace_text_number(p, old, number);
        }
        if (ok) {
            ++written;
            if (r.in_contents && r.contents_field)
                ++per_contents[r.contents_field.node()].second;
        }
    }
    // A contents field loses its mark only when every one of its references got a number: with 11
    // of 12 filled it stays marked, so Word can still update the rest.
    for (auto it = per_contents.cbegin(); it != per_contents.cend(); ++it)
        if (it->first > 0 && it->first == it->second)
            clear_dirty(docx::Element(it.key()));
    // Word is asked to update the fields on opening only while one still needs it.
    if (docx::Element settings = document.existing_settings())
        if (docx::Element update = settings.child("w:updateFields"); update && !any_dirty_field(document))
            update.remove();
    return written;
}

// For "report.docx" the names are "report.pdf", then "report_1.pdf" and so on up to
// "report_9999.pdf"; after that an empty string says there are no more. Only the last suffix is
// cut off, so "a.b.docx" gives "a.b.pdf".
docx::NameSequence pdf_names(const QString& docx_path)
{
    const QFileInfo info(docx_path);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    return [stem](int n) {
        return n == 0 ? stem + QStringLiteral(".pdf") : n < 10000 ? stem + QStringLiteral("_%1.pdf").arg(n) : QString();
    };
}

// The two steps catch their own errors, so a failed page update still lets the PDF be exported,
// unless the layout was cancelled. The PDF is made from the document in memory and so shows the
// numbers just filled in.
PagesOutcome update_pages_and_pdf(docx::Document& document, const QString& output, const PagesRequest& request)
{
    PagesOutcome outcome;
    if (!request.update_pages && !request.export_pdf)
        return outcome;
    const bool available = layout::libreoffice_available();
    const QString missing = QStringLiteral("未找到 LibreOffice，") + layout::install_hint();
    bool cancelled = false;

    if (request.update_pages) {
        const QString prefix = QStringLiteral("目录页码未更新：");
        try {
            if (!available) {
                outcome.notices << prefix + missing;
            } else {
                // New entries must be in place before references are collected and pages laid out,
                // since their own lines can push the headings to later pages.
                if (request.build_empty_contents)
                    ContentsPages::build_entries(document);
                const std::vector<PageReference> refs = ContentsPages::collect(document);
                std::vector<docx::Element> places;
                // Gives each reference its index in places, or -1 without a target. References to
                // the same element share one place: targets A, B, A give the places A, B and the
                // indexes 0, 1, 0.
                std::vector<int> place_of(refs.size(), -1);
                QHash<xmlNodePtr, int> known;
                int unknown = 0;
                for (size_t i = 0; i < refs.size(); ++i) {
                    if (!refs[i].target) {
                        // Adds one only for a contents entry; a PAGEREF elsewhere without a known
                        // target is not reported.
                        unknown += refs[i].in_contents;
                        continue;
                    }
                    const auto it = known.constFind(refs[i].target.node());
                    if (it != known.constEnd()) {
                        place_of[i] = *it;
                    } else {
                        place_of[i] = int(places.size());
                        known.insert(refs[i].target.node(), int(places.size()));
                        places.push_back(refs[i].target);
                    }
                }
                if (!places.empty()) {
                    const layout::PageLayout laid = layout::lay_out_places(document, places, request.control);
                    if (!laid.ok) {
                        // Kept for the PDF step, so that a user who cancelled the layout does not
                        // have to wait for a second run.
                        cancelled = laid.cancelled;
                        outcome.notices << prefix + laid.message;
                    } else {
                        std::vector<QString> shown(refs.size());
                        for (size_t i = 0; i < refs.size(); ++i)
                            if (place_of[i] >= 0)
                                shown[i] = laid.places[size_t(place_of[i])].shown;
                        // A heading that was found but for which the layout gave no page counts as
                        // unresolved too, along with those that had no target.
                        for (size_t i = 0; i < refs.size(); ++i)
                            if (refs[i].in_contents && refs[i].target && shown[i].isEmpty())
                                ++unknown;
                        outcome.filled = ContentsPages::fill(document, refs, shown);
                        document.save(output);
                        outcome.saved_again = true;
                    }
                }
                // Reported only when nothing else went wrong, since an earlier notice already
                // explains why the numbers are missing.
                if (unknown > 0 && outcome.notices.isEmpty())
                    outcome.notices << prefix + QStringLiteral("%1 个目录项找不到对应的标题").arg(unknown);
            }
        } catch (const docx::DocxError& e) {
            outcome.notices << prefix + e.message();
        } catch (const std::exception& e) {
            outcome.notices << prefix + QString::fromUtf8(e.what());
        }
    }

    if (request.export_pdf) {
        const QString prefix = QStringLiteral("未导出 PDF：");
        try {
            if (!available) {
                outcome.notices << prefix + missing;
            } else if (cancelled || (request.control.keep_going && !request.control.keep_going())) {
                outcome.notices << prefix + QStringLiteral("已取消");
            } else {
                const layout::PdfRun run = layout::docx_to_pdf(layout::self_contained_bytes(document), request.control);
                if (!run.ok) {
                    outcome.notices << prefix + run.message;
                } else {
                    // Written whole, then named: replacing the PDF of that
                    // name where allowed, else under the first name no
                    // file (nor another writer at the same moment) has.
                    const docx::NameSequence names = pdf_names(output);
                    if (request.overwrite_pdf) {
                        docx::NewFile file(QFileInfo(output).path());
                        file.write(run.pdf);
                        file.commit_replacing(names(0));
                        outcome.pdf_path = names(0);
                    } else {
                        // The name actually used is passed on, which may be a numbered one such as
                        // "report_1.pdf" when the plain name is taken.
                        outcome.pdf_path = docx::write_new_file(names, run.pdf);
                    }
                }
            }
        } catch (const docx::DocxError& e) {
            outcome.notices << prefix + e.message();
        } catch (const std::exception& e) {
            outcome.notices << prefix + QString::fromUtf8(e.what());
        }
    }
    return outcome;
}

// Opens the file and saves any new page numbers back to the same path. If it cannot be opened,
// each requested step gets its own notice, so the caller sees the same kind of outcome as for a
// failure further on.
PagesOutcome update_saved_file(const QString& path, const PagesRequest& request)
{
    // Checked before opening, so a request that asks for nothing does not read the file or report
    // an error about it.
    if (!request.update_pages && !request.export_pdf)
        return {};
    try {
        std::unique_ptr<docx::Document> document = docx::Document::open(path);
        return update_pages_and_pdf(*document, path, request);
    } catch (const docx::DocxError& e) {
        PagesOutcome outcome;
        if (request.update_pages)
            outcome.notices << QStringLiteral("目录页码未更新：") + e.message();
        if (request.export_pdf)
            outcome.notices << QStringLiteral("未导出 PDF：") + e.message();
        return outcome;
    }
}

}  // namespace quorvane
