#include "docx/paragraph.h"

#include "docx/namespaces.h"
#include "docx/part_state.h"
#include "docx/tree_walk.h"
#include "docx/utf8.h"

#include <cstring>

namespace docx {

namespace {

// A w:br that wraps text (as opposed to a page or column break).
bool is_text_break(const Element& br)
{
    const QString type = br.attr("w:type");
    return type.isEmpty() || type == QLatin1String("textWrapping");
}

bool w_local(const xmlNode* n, const char* local)
{
    return n->type == XML_ELEMENT_NODE && n->ns && n->ns->href &&
           std::strcmp(reinterpret_cast<const char*>(n->name), local) == 0 &&
           std::strcmp(reinterpret_cast<const char*>(n->ns->href), ns::W) == 0;
}

// Run text straight from the nodes, as UTF-8 (one conversion per paragraph
// instead of one per w:t): this runs for every run of every paragraph.
void append_run_text(const Element& run, QByteArray& out)
{
    for (xmlNodePtr c = run.node() ? run.node()->children : nullptr; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || !c->name)
            continue;
        switch (c->name[0]) {
        case 't':
            if (w_local(c, "t")) {
                for (xmlNodePtr t = c->children; t; t = t->next)
                    if ((t->type == XML_TEXT_NODE || t->type == XML_CDATA_SECTION_NODE) && t->content)
                        out.append(reinterpret_cast<const char*>(t->content));
            } else if (w_local(c, "tab")) {
                out.append('\t');
            }
            break;
        case 'b':
            if (w_local(c, "br") && is_text_break(Element(c)))
                out.append('\n');
            break;
        case 'c':
            if (w_local(c, "cr"))
                out.append('\n');
            break;
        case 'n':
            // Word's non-breaking hyphen, as in its captions "图 2‑1".
            if (w_local(c, "noBreakHyphen"))
                out.append("\xE2\x80\x91");
            break;
        default:
            break;
        }
    }
}

// Inline containers whose runs a reader sees as part of the paragraph:
// hyperlinks, smart tags, custom XML, inline content controls, tracked
// insertions and moves, simple fields, bidirectional embeddings. Deleted
// text (w:del, w:moveFrom) is not shown.
bool is_text_wrapper(const xmlNode* n)
{
    if (n->type != XML_ELEMENT_NODE || !n->name)
        return false;
    static const char* const wrappers[] = {"hyperlink", "smartTag", "customXml", "sdt", "sdtContent",
                                           "ins", "moveTo", "fldSimple", "dir", "bdo"};
    for (const char* w : wrappers)
        if (w_local(n, w))
            return true;
    return false;
}

// Calls `visit` for every run of the paragraph a reader sees, in order:
// direct runs and runs inside the wrappers above, at any depth.
template <typename Visit>
void for_each_text_run(xmlNodePtr paragraph, Visit&& visit)
{
    walk_below(paragraph, [&](xmlNodePtr n) {
        if (n->type != XML_ELEMENT_NODE)
            return Walk::Over;
        if (w_local(n, "r")) {
            visit(n);
            return Walk::Over;
        }
        return is_text_wrapper(n) ? Walk::Into : Walk::Over;
    });
}

}  // namespace

QString Run::text() const
{
    QByteArray out;
    append_run_text(*this, out);
    if (out.isEmpty())
        return QString();
    return detail::utf8_to_qstring(out.constData(), std::size_t(out.size()));
}

void Run::set_text(const QString& text)
{
    if (empty())
        return;
    // Drop the old text content; remember where it stood so the new text
    // takes its place among drawings or field characters.
    auto textual = [](const Element& c) {
        return c.is("w:t") || c.is("w:tab") || c.is("w:cr") || c.is("w:noBreakHyphen") || c.is("w:softHyphen") ||
               (c.is("w:br") && is_text_break(c));
    };
    std::vector<Element> old;
    Element anchor;
    for (Element c = first_child(); c; c = c.next()) {
        if (textual(c))
            old.push_back(c);
        else if (!old.empty() && !anchor)
            anchor = c;
    }
    for (Element& c : old)
        c.remove();
    auto put = [&](std::string_view tag) {
        Element n;
        if (anchor)
            n = anchor.insert_new_before(tag);
        else
            n = append_child(tag);
        return n;
    };
    QString piece;
    auto flush = [&] {
        if (!piece.isEmpty()) {
            put("w:t").set_text(piece);
            piece.clear();
        }
    };
    for (QChar ch : text) {
        if (ch == QLatin1Char('\t')) {
            flush();
            put("w:tab");
        } else if (ch == QLatin1Char('\n')) {
            flush();
            put("w:br");
        } else if (ch == QChar(0x2011)) {
            flush();
            put("w:noBreakHyphen");
        } else {
            piece += ch;
        }
    }
    flush();
    // The edits above have told the caches what they changed.
    detail::note_edit(node());
}

std::vector<Run> Paragraph::runs() const
{
    std::vector<Run> out;
    for (Element c = first_child(); c; c = c.next())
        if (c.is("w:r"))
            out.emplace_back(c);
    return out;
}

std::vector<Run> Paragraph::text_runs() const
{
    std::vector<Run> out;
    if (empty())
        return out;
    for_each_text_run(node(), [&](xmlNodePtr r) { out.emplace_back(Element(r)); });
    return out;
}

QString Paragraph::text() const
{
    if (empty())
        return {};
    detail::PartState* state = detail::state_of(node()->doc);
    if (state) {
        auto it = state->paragraph_text.constFind(node());
        if (it != state->paragraph_text.constEnd())
            return *it;
    }
    QString out = compute_text();
    if (state)
        state->paragraph_text.insert(node(), out);
    return out;
}

QString Paragraph::compute_text() const
{
    QByteArray out;
    for_each_text_run(node(), [&](xmlNodePtr r) { append_run_text(Element(r), out); });
    if (out.isEmpty())
        return QString();
    return detail::utf8_to_qstring(out.constData(), std::size_t(out.size()));
}

QString Paragraph::style_id() const { return child("w:pPr").child("w:pStyle").attr("w:val"); }

void Paragraph::set_style_id(const QString& id)
{
    if (empty())
        return;
    if (id.isEmpty()) {
        Element style = child("w:pPr").child("w:pStyle");
        style.remove();
        return;
    }
    ensure_child("w:pPr").ensure_child("w:pStyle").set_attr("w:val", id);
}

Run Paragraph::add_run(const QString& text, Element properties)
{
    if (empty())
        return {};
    Run run(append_child("w:r"));
    if (properties)
        run.append(properties.deep_copy());
    if (!text.isEmpty())
        run.set_text(text);
    return run;
}

}  // namespace docx
