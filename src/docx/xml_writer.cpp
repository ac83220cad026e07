#include "docx/xml_writer.h"

#include <libxml/parserInternals.h>

#include <cstring>

namespace docx::detail {

namespace {

// What a byte becomes in text content and in an attribute value: 0 for
// itself, else the index of its replacement.
enum Escape : unsigned char { KEEP, LT, GT, AMP, CR, LF, TAB, QUOT };

const char* const REPLACEMENT[] = {"", "&lt;", "&gt;", "&amp;", "&#13;", "&#10;", "&#9;", "&quot;"};
const unsigned char REPLACEMENT_SIZE[] = {0, 4, 4, 5, 5, 5, 4, 6};

struct EscapeTables {
    unsigned char text[256] = {};
    unsigned char attr[256] = {};
    constexpr EscapeTables()
    {
        text['<'] = attr['<'] = LT;
        text['>'] = attr['>'] = GT;
        text['&'] = attr['&'] = AMP;
        text['\r'] = attr['\r'] = CR;
        attr['\n'] = LF;
        attr['\t'] = TAB;
        attr['"'] = QUOT;
    }
};

constexpr EscapeTables ESCAPES;

class Out {
public:
    explicit Out(XmlSink& sink) : sink_(sink) {}
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

    void put(const char* s, std::size_t n)
    {
        if (n > CAPACITY - used_) {
            flush();
            if (n > CAPACITY) {
                sink_.write(s, n);
                return;
            }
        }
        std::memcpy(buffer_ + used_, s, n);
        used_ += n;
    }
    void put(char c)
    {
        if (used_ == CAPACITY)
            flush();
        buffer_[used_++] = c;
    }
    template <std::size_t N>
    void lit(const char (&s)[N])
    {
        put(s, N - 1);
    }
    void str(const xmlChar* s) { put(reinterpret_cast<const char*>(s), std::strlen(reinterpret_cast<const char*>(s))); }

    // `s` with the bytes `table` names replaced, the runs between them
    // copied whole.
    void escaped(const xmlChar* s, const unsigned char* table)
    {
        const xmlChar* run = s;
        for (;; ++s) {
            const xmlChar c = *s;
            if (c == 0)
                break;
            const unsigned char e = table[c];
            if (e == KEEP)
                continue;
            put(reinterpret_cast<const char*>(run), std::size_t(s - run));
            put(REPLACEMENT[e], REPLACEMENT_SIZE[e]);
            run = s + 1;
        }
        put(reinterpret_cast<const char*>(run), std::size_t(s - run));
    }

    // A value in quotes as the dump writes a version or a namespace name:
    // in double quotes, in single quotes when it holds a double quote, and
    // with &quot; for its double quotes when it holds both.
    void quoted(const xmlChar* s)
    {
        const char* v = reinterpret_cast<const char*>(s);
        if (!std::strchr(v, '"')) {
            put('"');
            str(s);
            put('"');
        } else if (!std::strchr(v, '\'')) {
            put('\'');
            str(s);
            put('\'');
        } else {
            put('"');
            for (; *v; ++v) {
                if (*v == '"')
                    lit("&quot;");
                else
                    put(*v);
            }
            put('"');
        }
    }

    void flush()
    {
        if (used_)
            sink_.write(buffer_, used_);
        used_ = 0;
    }

    XmlSink& sink() { return sink_; }

private:
    static constexpr std::size_t CAPACITY = std::size_t(1) << 16;
    XmlSink& sink_;
    std::size_t used_ = 0;
    char buffer_[CAPACITY];
};

void qualified(Out& out, const xmlNode* n)
{
    if (n->ns && n->ns->prefix) {
        out.str(n->ns->prefix);
        out.put(':');
    }
    out.str(n->name);
}

bool attribute(Out& out, xmlDocPtr doc, const xmlAttr* a)
{
    // A value of another document (or of none) is written by that
    // document's rules: libxml2's to decide.
    if (a->type != XML_ATTRIBUTE_NODE || a->doc != doc || !a->name)
        return false;
    out.put(' ');
    if (a->ns && a->ns->prefix) {
        out.str(a->ns->prefix);
        out.put(':');
    }
    out.str(a->name);
    out.lit("=\"");
    for (const xmlNode* c = a->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE) {
            if (c->content)
                out.escaped(c->content, ESCAPES.attr);
        } else if (c->type == XML_ENTITY_REF_NODE) {
            out.put('&');
            out.str(c->name);
            out.put(';');
        } else {
            return false;
        }
    }
    out.put('"');
    return true;
}

bool start_tag(Out& out, xmlDocPtr doc, const xmlNode* e)
{
    if (!e->name)
        return false;
    out.put('<');
    qualified(out, e);
    for (const xmlNs* ns = e->nsDef; ns; ns = ns->next) {
        if (ns->type != XML_LOCAL_NAMESPACE || !ns->href)
            continue;
        if (ns->prefix && std::strcmp(reinterpret_cast<const char*>(ns->prefix), "xml") == 0)
            continue;
        if (ns->prefix) {
            out.lit(" xmlns:");
            out.str(ns->prefix);
        } else {
            out.lit(" xmlns");
        }
        out.put('=');
        out.quoted(ns->href);
    }
    for (const xmlAttr* a = e->properties; a; a = a->next)
        if (!attribute(out, doc, a))
            return false;
    return true;
}

void end_tag(Out& out, const xmlNode* e)
{
    out.lit("</");
    qualified(out, e);
    out.put('>');
}

void cdata(Out& out, const xmlChar* content)
{
    if (!content || !*content) {
        out.lit("<![CDATA[]]>");
        return;
    }
    // A "]]>" inside ends one section after its "]]" and starts another.
    const xmlChar* start = content;
    const xmlChar* end = content;
    while (*end) {
        if (end[0] == ']' && end[1] == ']' && end[2] == '>') {
            end += 2;
            out.lit("<![CDATA[");
            out.put(reinterpret_cast<const char*>(start), std::size_t(end - start));
            out.lit("]]>");
            start = end;
        }
        ++end;
    }
    if (start != end) {
        out.lit("<![CDATA[");
        out.str(start);
        out.lit("]]>");
    }
}

// A node that is no element, as the dump writes it; false for a kind this
// writer leaves to libxml2.
bool leaf(Out& out, const xmlNode* n)
{
    switch (n->type) {
    case XML_TEXT_NODE:
        if (n->content) {
            if (n->name == xmlStringTextNoenc)
                out.str(n->content);
            else
                out.escaped(n->content, ESCAPES.text);
        }
        return true;
    case XML_CDATA_SECTION_NODE:
        cdata(out, n->content);
        return true;
    case XML_COMMENT_NODE:
        if (n->content) {
            out.lit("<!--");
            out.str(n->content);
            out.lit("-->");
        }
        return true;
    case XML_PI_NODE:
        if (!n->name)
            return false;
        out.lit("<?");
        out.str(n->name);
        if (n->content) {
            out.put(' ');
            out.str(n->content);
        }
        out.lit("?>");
        return true;
    case XML_ENTITY_REF_NODE:
        if (!n->name)
            return false;
        out.put('&');
        out.str(n->name);
        out.put(';');
        return true;
    default:
        return false;
    }
}

// The subtree of `root` in document order, without recursion: a part may
// nest deeply. Parents are those the descent went through, as the dump
// takes them.
bool subtree(Out& out, xmlDocPtr doc, xmlNodePtr root, xmlNodePtr hole)
{
    xmlNodePtr cur = root;
    xmlNodePtr parent = root->parent;
    for (;;) {
        if (cur->doc != doc)
            return false;
        if (cur->type == XML_ELEMENT_NODE) {
            // A child that does not name its parent: a tree the dump
            // writes by another path.
            if (cur->parent != parent && cur->children)
                return false;
            if (!start_tag(out, doc, cur))
                return false;
            if (cur == hole) {
                out.put('>');
                out.flush();
                out.sink().hole();
                end_tag(out, cur);
            } else if (!cur->children) {
                out.lit("/>");
            } else {
                out.put('>');
                parent = cur;
                cur = cur->children;
                // The subtree's next sibling is wanted after it: its load
                // runs while the subtree is written.
                if (parent->next)
                    __builtin_prefetch(parent->next);
                continue;
            }
        } else if (!leaf(out, cur)) {
            return false;
        }
        for (;;) {
            if (cur == root)
                return true;
            if (cur->next) {
                cur = cur->next;
                break;
            }
            cur = parent;
            parent = cur->parent;
            end_tag(out, cur);
        }
    }
}

}  // namespace

bool write_document(xmlDocPtr doc, XmlSink& sink, xmlNodePtr hole)
{
    if (!doc || doc->type != XML_DOCUMENT_NODE || doc->intSubset || doc->extSubset)
        return false;
    Out out(sink);
    out.lit("<?xml version=");
    if (doc->version)
        out.quoted(doc->version);
    else
        out.lit("\"1.0\"");
    out.lit(" encoding=\"UTF-8\"");
    if (doc->standalone == 0)
        out.lit(" standalone=\"no\"");
    else if (doc->standalone == 1)
        out.lit(" standalone=\"yes\"");
    out.lit("?>\n");
    for (xmlNodePtr child = doc->children; child; child = child->next) {
        if (!subtree(out, doc, child, hole))
            return false;
        out.put('\n');
    }
    out.flush();
    return true;
}

bool write_nodes(xmlDocPtr doc, xmlNodePtr first, xmlNodePtr end, XmlSink& sink)
{
    Out out(sink);
    for (xmlNodePtr n = first; n != end; n = n->next)
        if (!n || !subtree(out, doc, n, nullptr))
            return false;
    out.flush();
    return true;
}

}  // namespace docx::detail
