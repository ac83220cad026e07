// Clean-up after formatting: blank paragraphs, page breaks that would leave a
// blank page, optional chapter page breaks, and hand-typed edge blanks.
//
// Every look-back and look-ahead question is answered from facts taken once
// over the paragraph list as it stood at the start, so a paragraph removed
// earlier in the call still counts for later positions and the whole call
// stays linear in the number of paragraphs.
#include "core/format/document_cleaner.h"

#include "core/recognition/document_map.h"
#include "docx/namespaces.h"
#include "docx/parallel.h"
#include "docx/tree_walk.h"

#include <QSet>

#include <cstring>
#include <optional>
#include <string_view>

namespace quorvane {

namespace cleaner {

namespace {

// The program's prefix of an element's namespace, looked up once per
// namespace declaration. A cache lives for one walk over a tree that does
// not change meanwhile, so a declaration's address stays its own.
class Prefixes {
public:
    std::string_view of(const xmlNode* n)
    {
        if (!n->ns)
            return {};
        if (n->ns != last_) {
            last_ = n->ns;
            prefix_ = docx::ns::prefix_for_uri(reinterpret_cast<const char*>(n->ns->href));
        }
        return prefix_;
    }

private:
    const xmlNs* last_ = nullptr;
    std::string_view prefix_;
};

// The element's qualified name exactly as Element::tag() spells it ("w:t",
// or the bare name for a namespace the program does not name), written into
// `buf` instead of a new QString. Names too long for the buffer come back as
// "#long", which matches none of the names asked about here.
std::string_view qualified_name(const docx::Element& e, char (&buf)[64], Prefixes& prefixes)
{
    const xmlNode* n = e.node();
    if (!n)
        return {};
    const std::string_view prefix = prefixes.of(n);
    const char* name = reinterpret_cast<const char*>(n->name);
    const std::size_t length = std::strlen(name);
    const std::size_t total = length + (prefix.empty() ? 0 : prefix.size() + 1);
    if (total >= sizeof buf)
        return "#long";
    char* d = buf;
    if (!prefix.empty()) {
        std::memcpy(d, prefix.data(), prefix.size());
        d += prefix.size();
        *d++ = ':';
    }
    std::memcpy(d, name, length);
    return {buf, total};
}

// Whether the text an element holds (its own text and CDATA nodes, as
// Element::text() joins them) consists of edge characters only, tested on
// the UTF-8 bytes: ' ', '\t', U+00A0 (C2 A0), U+3000 (E3 80 80). Any other
// byte, including malformed UTF-8, is content, as it is after decoding. A
// byte order mark opening the text is dropped by the decoding, so it is
// skipped here too.
bool is_edge_blank_utf8(const docx::Element& e)
{
    bool at_start = true;
    for (const xmlNode* c = e.node()->children; c; c = c->next) {
        if ((c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE) || !c->content)
            continue;
        const auto* b = reinterpret_cast<const unsigned char*>(c->content);
        if (at_start && *b) {
            at_start = false;
            if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
                b += 3;
        }
        while (*b) {
            if (b[0] == 0x20 || b[0] == 0x09)
                b += 1;
            else if (b[0] == 0xC2 && b[1] == 0xA0)
                b += 2;
            else if (b[0] == 0xE3 && b[1] == 0x80 && b[2] == 0x80)
                b += 3;
            else
                return false;
        }
    }
    return true;
}

// Whether the text of a w:t certainly does not start (leading) or end
// (trailing) with an edge character, judged from the first or last byte of
// its text nodes without decoding them. Bytes that may belong to an edge
// character or to a byte order mark (which decoding drops) give false, and
// the caller decodes the text as usual.
bool keeps_side(const docx::Element& t, bool leading)
{
    const xmlNode* found = nullptr;
    for (const xmlNode* c = t.node()->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content && c->content[0]) {
            found = c;
            if (leading)
                break;
        }
    if (!found)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(found->content);
    if (leading)
        return b[0] != 0x20 && b[0] != 0x09 && b[0] != 0xC2 && b[0] != 0xE3 && b[0] != 0xEF;
    const unsigned char last = b[std::strlen(reinterpret_cast<const char*>(b)) - 1];
    return last != 0x20 && last != 0x09 && last != 0xA0 && last != 0x80 && last != 0xBF;
}

bool is_edge_char(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == 0x00A0 || u == 0x3000;
}

bool is_edge_blank(const QString& text)
{
    for (QChar c : text)
        if (!is_edge_char(c))
            return false;
    return true;
}

// Leading tabs are the author's indent: the strip stops at the first one.
QString strip_leading_edge(const QString& text)
{
    int i = 0;
    while (i < text.size() && is_edge_char(text[i]) && text[i] != QLatin1Char('\t'))
        ++i;
    return text.mid(i);
}

QString strip_trailing_edge(const QString& text)
{
    int n = text.size();
    while (n > 0 && is_edge_char(text[n - 1]))
        --n;
    return text.left(n);
}

bool is_text_wrapping_break(const docx::Element& br)
{
    const QString type = br.attr("w:type");
    return type.isEmpty() || type == QLatin1String("textWrapping");
}

const QStringList& toc_titles()
{
    static const QStringList titles = {QStringLiteral("目录"), QStringLiteral("目 录"), QStringLiteral("CONTENTS"),
                                       QStringLiteral("Contents")};
    return titles;
}

// Trims one side of a run: leading (forward) or trailing. Returns whether the
// run changed; `done` is set once text that is not an edge character remains.
//
// The children are walked in place: handling one removes or rewrites only
// that child, so the sibling to go on with, taken before, stays valid.
bool trim_run_side(docx::Run& run, bool leading, bool& done)
{
    if (!run.node())
        return false;
    bool changed = false;
    char buf[64];
    Prefixes prefixes;
    for (xmlNodePtr c = leading ? run.node()->children : run.node()->last, following = nullptr; c; c = following) {
        following = leading ? c->next : c->prev;
        if (c->type != XML_ELEMENT_NODE)
            continue;
        docx::Element k(c);
        const std::string_view tag = qualified_name(k, buf, prefixes);
        if (tag == "w:t") {
            if (keeps_side(k, leading)) {
                done = true;
                break;
            }
            const QString text = k.text();
            const QString rest = leading ? strip_leading_edge(text) : strip_trailing_edge(text);
            if (rest.size() != text.size()) {
                changed = true;
                if (rest.isEmpty())
                    k.remove();
                else
                    k.set_text(rest);
            }
            if (!rest.isEmpty()) {
                done = true;
                break;
            }
        } else if (tag == "w:tab") {
            if (leading) {
                done = true;  // an indent by tabs stays
                break;
            }
            k.remove();
            changed = true;
        } else if ((tag == "w:br" && is_text_wrapping_break(k)) || tag == "w:cr" || tag == "w:noBreakHyphen") {
            done = true;  // a line feed or a hyphen is text
            break;
        }
        // Page and column breaks, drawings, field characters and properties
        // carry no text and stay.
    }
    return changed;
}

// Nearest block-level sibling of a body paragraph, as its tag ("" when none).
QString neighbour_block(const docx::Element& e, bool forward)
{
    static const QSet<QString> blocks = {QStringLiteral("w:p"), QStringLiteral("w:tbl"), QStringLiteral("w:sdt"),
                                         QStringLiteral("w:customXml"), QStringLiteral("w:altChunk"),
                                         QStringLiteral("w:sectPr")};
    for (docx::Element s = forward ? e.next() : e.prev(); s; s = forward ? s.next() : s.prev()) {
        const QString tag = s.tag();
        if (blocks.contains(tag))
            return tag;
    }
    return {};
}

// Removing this paragraph would join two tables into one, leave a table as
// the body's last block, or leave the body without content.
bool holds_body_structure(const docx::Element& p)
{
    const QString prev = neighbour_block(p, false);
    const QString next = neighbour_block(p, true);
    const bool next_is_end = next.isEmpty() || next == QLatin1String("w:sectPr");
    if (prev == QLatin1String("w:tbl"))
        return next_is_end || next == QLatin1String("w:tbl");
    return prev.isEmpty() && next_is_end;
}

}  // namespace

const QRegularExpression& SPACE_RE()
{
    static const QRegularExpression re(QStringLiteral("^[ \\t\\x{00a0}\\x{3000}]+|[ \\t\\x{00a0}\\x{3000}]+$"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& HEADING_RE()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(第\\s*\\d+\\s*章|\\d+(?:\\.\\d+)*[.、\\s]|[一二三四五六七八九十]+、)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

namespace {

// The facts of the paragraph's text.
void take_text_facts(const docx::Paragraph& p, ParagraphFacts& f)
{
    const QString text = p.text();
    f.edge_blank = is_edge_blank(text);
    f.trimmed_text = text.trimmed();
    f.trimmed_empty = f.trimmed_text.isEmpty();
}

// The facts of the paragraph's elements. It only reads the tree (no
// cache), so paragraphs can be looked at on several threads at once.
void take_element_facts(const docx::Paragraph& p, ParagraphFacts& f)
{
    // One walk over the subtree. Property elements hold no content, only a
    // section break (a w:sectPr directly in w:pPr), so the walk does not go
    // into them: they are most of a formatted paragraph's nodes.
    // Every name asked about is in the w: or m: namespace: the name is
    // compared only once the prefix is known to be one of them.
    Prefixes prefixes;
    docx::walk_below(p.node(), [&](xmlNodePtr n) {
        if (n->type != XML_ELEMENT_NODE)
            return docx::Walk::Over;
        const std::string_view prefix = prefixes.of(n);
        const bool w = prefix == "w";
        if (!w && prefix != "m")
            return docx::Walk::Into;
        const docx::Element e(n);
        const std::string_view name(reinterpret_cast<const char*>(n->name));
        if (!w) {
            if (name == "t") {
                if (!is_edge_blank_utf8(e))
                    f.hidden_content = true;
            } else if (name == "oMath" || name == "oMathPara") {
                f.hidden_content = true;
            }
            return docx::Walk::Into;
        }
        // Some writers put a picture into run properties, where no reader
        // shows it; the paragraph still holds it, so it is no blank line.
        const auto holds_picture = [](const docx::Element& props) {
            return props && (props.child("w:drawing") || props.child("w:pict") || props.child("w:object"));
        };
        if (name == "rPr") {
            if (holds_picture(e))
                f.kept = true;
            return docx::Walk::Over;
        }
        if (name == "pPr") {
            if (e.child("w:sectPr")) {
                f.object = true;
                f.kept = true;
            }
            if (holds_picture(e.child("w:rPr")))
                f.kept = true;
            return docx::Walk::Over;
        }
        if (name == "br") {
            if (e.attr("w:type") == QLatin1String("page")) {
                f.page_break = true;
                f.kept = true;
            }
        } else if (name == "drawing" || name == "pict" || name == "object" || name == "sectPr") {
            f.object = true;
            f.kept = true;
        } else if (name == "lastRenderedPageBreak" || name == "fldChar" || name == "instrText") {
            f.kept = true;
        } else if (name == "t" || name == "delText") {
            if (!is_edge_blank_utf8(e))
                f.hidden_content = true;
        } else if (name == "fldSimple" || name == "sdt" || name == "sym" || name == "footnoteReference" ||
                   name == "endnoteReference" || name == "commentReference" || name == "altChunk") {
            f.hidden_content = true;
        }
        return docx::Walk::Into;
    });
}

}  // namespace

ParagraphFacts paragraph_facts(const docx::Paragraph& p)
{
    ParagraphFacts f;
    take_text_facts(p, f);
    take_element_facts(p, f);
    return f;
}

bool _contains_page_break(const ParagraphFacts& f) { return f.page_break; }

bool _is_page_break_only(const ParagraphFacts& f)
{
    return f.edge_blank && f.page_break && !f.object && !f.hidden_content;
}

bool _has_visible_or_kept_content(const ParagraphFacts& f) { return !f.edge_blank || f.object || f.hidden_content; }

bool _has_keep_content(const ParagraphFacts& f) { return f.kept; }

bool _is_removable_blank(const ParagraphFacts& f) { return f.edge_blank && !f.kept && !f.hidden_content; }

int _trim_paragraph_edges(docx::Paragraph& p)
{
    std::vector<docx::Run> runs = p.runs();
    int changes = 0;
    bool done = false;
    for (auto it = runs.begin(); it != runs.end() && !done; ++it)
        if (trim_run_side(*it, true, done))
            ++changes;
    done = false;
    for (auto it = runs.rbegin(); it != runs.rend() && !done; ++it)
        if (trim_run_side(*it, false, done))
            ++changes;
    return changes;
}

}  // namespace cleaner

namespace {
// An equation number or a picture is placed with the blanks around it.
bool keeps_placement(const DocumentMap& map, int i)
{
    if (!map.valid_index(i))
        return false;
    const ParagraphInfo& info = map.paragraph(i);
    return info.has_equation || info.has_picture || info.has_object;
}
}  // namespace

namespace {
// A numbered paragraph without text still shows its label ("•", "3.").
bool shows_label(const DocumentMap& map, int i) { return map.valid_index(i) && map.paragraph(i).list_item; }
}  // namespace

int clean_document_spacing(docx::Document& document, bool preserve_chapter_page_breaks)
{
    return clean_document_spacing(document, preserve_chapter_page_breaks, DocumentMap::build(document));
}

int clean_document_spacing(docx::Document& document, bool preserve_chapter_page_breaks, const DocumentMap& map)
{
    using namespace cleaner;
    const std::vector<docx::Paragraph> list = document.paragraphs();
    const int n = static_cast<int>(list.size());
    if (map.paragraph_count() != n)
        return clean_document_spacing(document, preserve_chapter_page_breaks, DocumentMap::build(document));

    // The texts (remembered by the paragraphs) one after the other, the
    // walks over the elements on the worker threads.
    std::vector<ParagraphFacts> facts(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        take_text_facts(list[i], facts[i]);
    docx::in_parallel_ranges(facts.size(), 2000, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            take_element_facts(list[i], facts[i]);
    });

    // Forward facts: what the nearest earlier paragraph with a page break or
    // visible content was; whether any earlier paragraph has a page break;
    // the nearest earlier paragraph that has a page break or is a TOC title.
    std::vector<char> previous_is_break(n), break_before(n);
    std::vector<int> last_marker(n, -1);
    {
        bool prev_break = false, any_break = false;
        int marker = -1;
        for (int i = 0; i < n; ++i) {
            previous_is_break[i] = prev_break;
            break_before[i] = any_break;
            last_marker[i] = marker;
            const ParagraphFacts& f = facts[i];
            if (f.page_break)
                prev_break = true;
            else if (_has_visible_or_kept_content(f))
                prev_break = false;
            any_break = any_break || f.page_break;
            if (f.page_break || toc_titles().contains(f.trimmed_text))
                marker = i;
        }
    }
    // Backward facts: content after a position; the next paragraph with text.
    std::vector<char> later_content(n);
    std::vector<int> next_text(n, -1);
    {
        bool content = false;
        int next = -1;
        for (int i = n - 1; i >= 0; --i) {
            later_content[i] = content;
            next_text[i] = next;
            content = content || _has_visible_or_kept_content(facts[i]);
            if (!facts[i].trimmed_empty)
                next = i;
        }
    }

    auto next_is_heading = [&](int i) {
        const int j = next_text[i];
        if (j < 0)
            return false;
        const QString style = document.style_name(list[j]);
        if (style.startsWith(QLatin1String("Heading")) || style.startsWith(QStringLiteral("标题")))
            return true;
        return HEADING_RE().match(facts[j].trimmed_text).hasMatch();
    };
    auto after_manual_toc = [&](int i) {
        const int j = last_marker[i];
        return j >= 0 && j >= i - 30 && !facts[j].page_break;
    };

    int count = 0;
    const int start = std::min(map.body_start(), n);
    for (int i = start; i < n; ++i) {
        docx::Paragraph p = list[i];
        const ParagraphFacts& f = facts[i];
        const bool break_only = _is_page_break_only(f);
        const bool creates_blank_page = previous_is_break[i] || !later_content[i];

        bool remove = false;
        if (break_only && creates_blank_page)
            remove = true;
        else if (!preserve_chapter_page_breaks && break_only && break_before[i] && next_is_heading(i) &&
                 !after_manual_toc(i))
            remove = true;
        else if (_is_removable_blank(f) && !shows_label(map, i))
            remove = true;

        if (remove && !holds_body_structure(p)) {
            p.remove();
            ++count;
        } else if (!keeps_placement(map, i)) {
            count += _trim_paragraph_edges(p);
        }
    }
    return count;
}

}  // namespace quorvane
