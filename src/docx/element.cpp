#include "docx/element.h"

#include "docx/namespaces.h"
#include "docx/part_state.h"
#include "docx/schema_order.h"
#include "docx/tree_walk.h"
#include "docx/utf8.h"

#include <cassert>
#include <charconv>
#include <cstring>
#include <string>

namespace docx {

namespace {

inline const char* cstr(const xmlChar* s) { return reinterpret_cast<const char*>(s); }
inline const xmlChar* xstr(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

struct QName {
    std::string_view prefix;
    std::string_view local;
    const char* uri = nullptr;  // nullptr: no namespace
};

QName split(std::string_view qname)
{
    QName q;
    if (qname.size() > 2 && qname[0] == 'w' && qname[1] == ':') {  // the common case
        q.prefix = qname.substr(0, 1);
        q.local = qname.substr(2);
        q.uri = ns::W;
        return q;
    }
    const size_t colon = qname.find(':');
    if (colon == std::string_view::npos) {
        q.local = qname;
        return q;
    }
    q.prefix = qname.substr(0, colon);
    q.local = qname.substr(colon + 1);
    q.uri = ns::uri_for_prefix(q.prefix);
    assert(q.uri && "unknown namespace prefix");
    return q;
}

bool local_is(const xmlChar* name, std::string_view local)
{
    if (!name)
        return false;
    const char* n = cstr(name);
    for (size_t i = 0; i < local.size(); ++i)
        if (n[i] != local[i])
            return false;  // also stops at the end of a shorter name
    return n[local.size()] == '\0';
}

bool ns_is(const xmlNs* ns, const char* uri)
{
    if (!uri)
        return ns == nullptr || ns->href == nullptr;
    return ns && ns->href && (cstr(ns->href) == uri || std::strcmp(cstr(ns->href), uri) == 0);
}

bool matches(const xmlNode* n, const QName& q)
{
    return n->type == XML_ELEMENT_NODE && local_is(n->name, q.local) && ns_is(n->ns, q.uri);
}

bool is_w(const xmlNode* n, std::string_view local)
{
    return n && n->type == XML_ELEMENT_NODE && local_is(n->name, local) && ns_is(n->ns, ns::W);
}

// w:body, or an element whose children continue the body's sequence of
// blocks: the w:sdtContent of a block-level content control and a
// block-level w:customXml (the document's paragraph and section lists take
// the paragraphs inside them as the body's own).
bool is_body(const xmlNode* n)
{
    for (int depth = 0; n && depth < 64; ++depth) {
        if (is_w(n, "body"))
            return true;
        if (is_w(n, "customXml"))
            n = n->parent;
        else if (is_w(n, "sdtContent") && is_w(n->parent, "sdt"))
            n = n->parent->parent;
        else
            return false;
    }
    return false;
}

xmlNodePtr next_element(xmlNodePtr n)
{
    while (n && n->type != XML_ELEMENT_NODE)
        n = n->next;
    return n;
}

xmlNodePtr prev_element(xmlNodePtr n)
{
    while (n && n->type != XML_ELEMENT_NODE)
        n = n->prev;
    return n;
}

xmlNsPtr ns_for(xmlNodePtr scope, const QName& q)
{
    if (!q.uri)
        return nullptr;
    if (std::strcmp(q.uri, ns::XML) == 0)
        return xmlSearchNsByHref(scope->doc, scope, xstr(ns::XML));
    // The namespace of the scope element itself is in scope there: the common
    // case (a w: attribute on a w: element, a w: child of one) needs no search.
    // Only a prefixed one: an attribute cannot take a default namespace.
    if (scope->type == XML_ELEMENT_NODE && scope->ns && scope->ns->href && scope->ns->prefix &&
        std::strcmp(cstr(scope->ns->href), q.uri) == 0)
        return scope->ns;
    if (xmlNsPtr found = xmlSearchNsByHref(scope->doc, scope, xstr(q.uri)))
        return found;
    // Declare it on the part's root so the whole part can use it.
    xmlNodePtr root = scope->doc ? xmlDocGetRootElement(scope->doc) : nullptr;
    if (!root)
        root = scope;
    std::string prefix(q.prefix);
    while (xmlSearchNs(root->doc, root, xstr(prefix.c_str())))
        prefix += "x";
    return xmlNewNs(root, xstr(q.uri), xstr(prefix.c_str()));
}

xmlAttrPtr find_attr(const xmlNode* n, const QName& q)
{
    for (xmlAttrPtr a = n->properties; a; a = a->next)
        if (local_is(a->name, q.local) && ns_is(a->ns, q.uri))
            return a;
    return nullptr;
}

QString attr_value(const xmlAttr* a)
{
    if (!a->children)
        return QString();
    if (!a->children->next && a->children->type == XML_TEXT_NODE) {
        const char* v = cstr(a->children->content);
        return v ? detail::utf8_to_qstring(v, std::strlen(v)) : QString::fromUtf8(v);
    }
    xmlChar* v = xmlNodeListGetString(a->doc, a->children, 1);
    QString s = QString::fromUtf8(cstr(v));
    xmlFree(v);
    return s;
}

xmlNodePtr new_element(xmlNodePtr scope, std::string_view qname)
{
    const QName q = split(qname);
    std::string local(q.local);
    xmlNodePtr n = xmlNewDocNode(scope->doc, nullptr, xstr(local.c_str()), nullptr);
    // Set the namespace once the node sits in the tree (see place()); for
    // now search from the scope, which is the future parent or sibling.
    n->ns = ns_for(scope, q);
    return n;
}

// Inserts `n` as a child of `parent` where the schema orders it.
void place(xmlNodePtr parent, xmlNodePtr n)
{
    const char* uri = n->ns ? cstr(n->ns->href) : nullptr;
    const schema::Order* order = schema::order_of(parent);
    const int rank = schema::rank_in(order, uri, cstr(n->name));
    if (rank >= 0) {
        for (xmlNodePtr c = next_element(parent->children); c; c = next_element(c->next)) {
            const int r = schema::rank_in(order, c->ns ? cstr(c->ns->href) : nullptr, cstr(c->name));
            if (r >= 0 && r > rank) {
                xmlAddPrevSibling(c, n);
                return;
            }
        }
    } else {
        assert(rank == schema::UNORDERED && "child missing from the schema order table");
    }
    xmlAddChild(parent, n);
}


// What a change may have affected, for the caches over a part (see PartState).
enum : unsigned { ANY_CHANGE = 0, STRUCTURE_CHANGE = 1, TEXT_CHANGE = 2, LAYOUT_CHANGE = 4 };

void note(xmlNodePtr node, unsigned what)
{
    if (!node)
        return;
    if (detail::PartState* s = detail::state_of(node->doc)) {
        s->changed = true;
        ++s->version;
        if (what & STRUCTURE_CHANGE)
            ++s->structure;
        if (what & LAYOUT_CHANGE)
            ++s->layout;
        // The texts of `node` and of everything above it may have changed.
        if ((what & TEXT_CHANGE) && s->caching())
            for (const xmlNode* p = node; p && p->type == XML_ELEMENT_NODE; p = p->parent)
                s->forget(p);
    }
}

// Forgets what the caches hold for `n` and the elements below it, which are
// about to be freed.
void forget_subtree(xmlNodePtr n)
{
    detail::PartState* s = n ? detail::state_of(n->doc) : nullptr;
    if (!s || !s->caching() || n->type != XML_ELEMENT_NODE)
        return;
    s->forget(n);
    walk_below(n, [s](xmlNodePtr c) {
        if (c->type != XML_ELEMENT_NODE)
            return Walk::Over;
        s->forget(c);
        return Walk::Into;
    });
}

bool w_named(const xmlNode* n, std::string_view local)
{
    return n && n->type == XML_ELEMENT_NODE && local_is(n->name, local) && ns_is(n->ns, ns::W);
}

// Elements that carry paragraph text or hold what does (Paragraph::text).
bool is_text_bearing(const xmlNode* n)
{
    if (n->type != XML_ELEMENT_NODE || !n->name)
        return false;
    const char* name = cstr(n->name);
    switch (name[0]) {
    case 'p': return name[1] == '\0';
    case 'r': return name[1] == '\0';
    case 't': return (name[1] == '\0') || std::strcmp(name, "tab") == 0;
    case 'b': return std::strcmp(name, "br") == 0;
    case 'c': return std::strcmp(name, "cr") == 0;
    case 'h': return std::strcmp(name, "hyperlink") == 0;
    default: return false;
    }
}

// Whether `n` or anything below it is text-bearing.
bool holds_text(xmlNodePtr n)
{
    if (is_text_bearing(n))
        return true;
    return walk_below(n, [](xmlNodePtr c) { return is_text_bearing(c) ? Walk::Stop : Walk::Into; });
}

bool holds_sect_pr(xmlNodePtr n)
{
    return w_named(n, "sectPr") ||
           walk_below(n, [](xmlNodePtr c) { return w_named(c, "sectPr") ? Walk::Stop : Walk::Into; });
}

bool is_first_element_child(const xmlNode* parent, const xmlNode* n)
{
    for (const xmlNode* c = parent->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c == n;
    return false;
}

// What adding, moving or removing the child `n` of `parent` (still linked
// there) may affect.
unsigned child_change(const xmlNode* parent, xmlNodePtr n, bool is_new)
{
    unsigned what = ANY_CHANGE;
    if (!parent)
        return what;
    if (is_body(parent))
        what |= STRUCTURE_CHANGE | LAYOUT_CHANGE;
    else if (w_named(parent, "p") && (w_named(n, "pPr") || is_first_element_child(parent, n)))
        what |= LAYOUT_CHANGE;  // sections read the w:pPr that opens a paragraph
    else if (w_named(parent, "pPr") && holds_sect_pr(n))
        what |= LAYOUT_CHANGE;
    // A new element is empty: it adds text only as a tab or a break.
    if (is_new ? (is_text_bearing(n) && !local_is(n->name, "t") && !local_is(n->name, "r") &&
                  !local_is(n->name, "p") && !local_is(n->name, "hyperlink"))
               : holds_text(n))
        what |= TEXT_CHANGE;
    return what;
}

void note_child(xmlNodePtr n, bool is_new)
{
    note(n, child_change(n->parent, n, is_new));
}
}  // namespace

void mark_changed(xmlNodePtr node, bool structural)
{
    // Callers outside this file may have changed anything.
    if (detail::PartState* s = node ? detail::state_of(node->doc) : nullptr)
        s->forget_all();
    note(node, ANY_CHANGE | LAYOUT_CHANGE | (structural ? unsigned(STRUCTURE_CHANGE) : 0u));
}

void detail::note_edit(xmlNodePtr node) { note(node, ANY_CHANGE); }

QString Element::tag() const
{
    if (!node_)
        return {};
    const std::string_view prefix = node_->ns ? ns::prefix_for_uri(cstr(node_->ns->href)) : std::string_view();
    const char* name = cstr(node_->name);
    const std::size_t length = std::strlen(name);
    // Element names are ASCII in practice: widen them into one allocation.
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(name[i]) >= 0x80) {
            const QString full = QString::fromUtf8(name, qsizetype(length));
            if (prefix.empty())
                return full;
            return QString::fromUtf8(prefix.data(), qsizetype(prefix.size())) + QLatin1Char(':') + full;
        }
    const qsizetype total = qsizetype(length) + (prefix.empty() ? 0 : qsizetype(prefix.size()) + 1);
    QString out(total, Qt::Uninitialized);
    QChar* d = out.data();
    for (char c : prefix)
        *d++ = QLatin1Char(c);
    if (!prefix.empty())
        *d++ = QLatin1Char(':');
    for (std::size_t i = 0; i < length; ++i)
        *d++ = QLatin1Char(name[i]);
    return out;
}

bool Element::is(std::string_view qname) const
{
    return node_ && matches(node_, split(qname));
}

Element Element::parent() const
{
    if (!node_ || !node_->parent || node_->parent->type != XML_ELEMENT_NODE)
        return {};
    return Element(node_->parent);
}

Element Element::first_child() const { return node_ ? Element(next_element(node_->children)) : Element(); }

Element Element::last_child() const { return node_ ? Element(prev_element(node_->last)) : Element(); }

Element Element::next() const { return node_ ? Element(next_element(node_->next)) : Element(); }

Element Element::prev() const { return node_ ? Element(prev_element(node_->prev)) : Element(); }

Element Element::child(std::string_view qname) const
{
    if (!node_)
        return {};
    const QName q = split(qname);
    for (xmlNodePtr c = node_->children; c; c = c->next)
        if (matches(c, q))
            return Element(c);
    return {};
}

std::vector<Element> Element::children() const
{
    std::vector<Element> out;
    if (!node_)
        return out;
    for (xmlNodePtr c = node_->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            out.emplace_back(c);
    return out;
}

std::vector<Element> Element::children(std::string_view qname) const
{
    std::vector<Element> out;
    if (!node_)
        return out;
    const QName q = split(qname);
    for (xmlNodePtr c = node_->children; c; c = c->next)
        if (matches(c, q))
            out.emplace_back(c);
    return out;
}

std::vector<Element> Element::descendants(std::string_view qname) const
{
    std::vector<Element> out;
    if (!node_)
        return out;
    const QName q = split(qname);
    walk_below(node_, [&](xmlNodePtr n) {
        if (matches(n, q))
            out.emplace_back(n);
        return Walk::Into;
    });
    return out;
}

Element Element::ancestor(std::string_view qname) const
{
    if (!node_)
        return {};
    const QName q = split(qname);
    for (xmlNodePtr p = node_->parent; p && p->type == XML_ELEMENT_NODE; p = p->parent)
        if (matches(p, q))
            return Element(p);
    return {};
}

bool Element::has_attr(std::string_view qname) const { return node_ && find_attr(node_, split(qname)); }

QString Element::attr(std::string_view qname, const QString& fallback) const
{
    if (!node_)
        return fallback;
    const xmlAttr* a = find_attr(node_, split(qname));
    return a ? attr_value(a) : fallback;
}

std::optional<std::string_view> Element::attr_view(std::string_view qname) const
{
    if (!node_)
        return std::string_view();
    const xmlAttr* a = find_attr(node_, split(qname));
    if (!a || !a->children)
        return std::string_view();
    const xmlNode* t = a->children;
    if (t->next || t->type != XML_TEXT_NODE)
        return std::nullopt;
    return t->content ? std::string_view(cstr(t->content)) : std::string_view();
}

int Element::attr_int(std::string_view qname, int fallback) const
{
    if (!node_)
        return fallback;
    const xmlAttr* a = find_attr(node_, split(qname));
    if (!a)
        return fallback;
    bool ok = false;
    const QString v = attr_value(a).trimmed();
    int value = v.toInt(&ok);
    if (!ok) {
        // Some writers put fractional values where integers belong.
        const double d = v.toDouble(&ok);
        if (!ok)
            return fallback;
        value = int(d);
    }
    return value;
}

namespace {

// Text short enough to live inside its text node, in the two pointer fields
// a text node does not use, as the parser keeps short values
// (XML_PARSE_COMPACT; libxml2 frees and replaces such content itself).
// Formatters write tens of thousands of short values ("240", "auto"): each
// is one allocation less.
constexpr size_t COMPACT_LIMIT = 2 * sizeof(void*);  // bytes, with the NUL

void set_compact_content(xmlNodePtr t, const char* value, size_t len)
{
    assert(len < COMPACT_LIMIT);
    xmlChar* inside = reinterpret_cast<xmlChar*>(&t->properties);
    std::memcpy(inside, value, len);
    inside[len] = 0;
    t->content = inside;
}

// The part's shared text node for a short value (see shared_values.h), or
// null for a part without one.
xmlNodePtr shared_value(xmlDocPtr doc, const char* value, size_t len)
{
    detail::PartState* s = detail::state_of(doc);
    return s ? s->shared_values.node_for(doc, value, len) : nullptr;
}

// Whether XML 1.0 can hold the character: not a C0 control besides tab, line
// feed and carriage return, not U+FFFE or U+FFFF. A part holding one does
// not open in Word, LibreOffice or here.
bool xml_holds(char16_t c)
{
    return c >= 0x20 ? c < 0xFFFE : (c == u'\t' || c == u'\n' || c == u'\r');
}

// `text` without the characters XML cannot hold, and without surrogates that
// lack their pair (rules, maps and typed values are outside text).
QString xml_text(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!xml_holds(c) || QChar::isSurrogate(c))
            break;
    }
    if (i == n)
        return text;
    QString out = text.left(i);
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[++i];
        } else if (xml_holds(c) && !QChar::isSurrogate(c)) {
            out += text[i];
        }
    }
    return out;
}

// Sets an attribute to `len` bytes of UTF-8 at `value` (NUL-terminated).
// An attribute that already holds the value is left alone. A short value
// takes the part's shared node for it; other plain text is replaced in
// place rather than rebuilt, except in a shared node, which no edit touches.
void write_attr(xmlNodePtr node, const QName& q, const char* value, size_t len)
{
    xmlAttrPtr a = find_attr(node, q);
    xmlNodePtr t = a ? a->children : nullptr;
    const bool compact = len < COMPACT_LIMIT;
    if (t && !t->next && t->type == XML_TEXT_NODE && t->content) {
        const char* current = cstr(t->content);
        if (std::strlen(current) == len && std::memcmp(current, value, len) == 0)
            return;
        if (xmlNodePtr shared = compact && detail::shareable(a) ? shared_value(node->doc, value, len) : nullptr) {
            a->children = a->last = shared;
            xmlFreeNode(t);  // a shared one stays
        } else if (detail::is_shared_value(t)) {
            // Shared nodes are never edited: this attribute gets its own.
            xmlNodePtr own = xmlNewDocText(node->doc, nullptr);
            if (!own)
                return;
            if (compact)
                set_compact_content(own, value, len);
            else
                xmlNodeSetContentLen(own, xstr(value), int(len));
            own->parent = reinterpret_cast<xmlNodePtr>(a);
            a->children = a->last = own;
        } else if (compact) {
            xmlNodeSetContentLen(t, nullptr, 0);  // frees the old content
            set_compact_content(t, value, len);
        } else {
            xmlNodeSetContentLen(t, xstr(value), int(len));
        }
    } else {
        char buffer[64];
        std::string heap;
        const char* local = buffer;
        if (q.local.size() < sizeof buffer) {
            std::memcpy(buffer, q.local.data(), q.local.size());
            buffer[q.local.size()] = '\0';
        } else {
            heap.assign(q.local);
            local = heap.c_str();
        }
        if (a) {
            // An attribute that holds something other than plain text.
            if (q.uri)
                xmlSetNsProp(node, a->ns, xstr(local), xstr(value));
            else
                xmlSetProp(node, xstr(local), xstr(value));
        } else if (compact && q.local != "id") {
            // A new attribute with a short value, its text made here (an
            // xml:id, which libxml2 indexes when given a value, is made below).
            xmlAttrPtr made = q.uri ? xmlNewNsProp(node, ns_for(node, q), xstr(local), nullptr)  // no second search
                                    : xmlNewProp(node, xstr(local), nullptr);
            if (made) {
                if (xmlNodePtr shared = detail::shareable_name(made->name) ? shared_value(node->doc, value, len) : nullptr) {
                    made->children = made->last = shared;
                } else {
                    xmlNodePtr text = xmlNewDocText(node->doc, nullptr);
                    set_compact_content(text, value, len);
                    text->parent = reinterpret_cast<xmlNodePtr>(made);
                    made->children = made->last = text;
                }
            }
        } else if (q.uri) {
            xmlNewNsProp(node, ns_for(node, q), xstr(local), xstr(value));  // not there: no second search
        } else {
            xmlNewProp(node, xstr(local), xstr(value));
        }
    }
    note(node, w_named(node, "br") ? TEXT_CHANGE : ANY_CHANGE);
}

}  // namespace

void Element::set_attr(std::string_view qname, const QString& value)
{
    if (!node_)
        return;
    // Most values are short ("auto", "000000", a font name): those are
    // converted to UTF-8 on the stack rather than into a new byte array.
    // Surrogates and what XML cannot hold take the general way.
    char buffer[64];
    const qsizetype n = value.size();
    if (n <= qsizetype(sizeof buffer - 1) / 3) {
        const QChar* chars = value.constData();
        size_t length = 0;
        qsizetype i = 0;
        for (; i < n; ++i) {
            const char16_t c = chars[i].unicode();
            if (!xml_holds(c) || (c >= 0xD800 && c <= 0xDFFF))
                break;
            if (c < 0x80) {
                buffer[length++] = char(c);
            } else if (c < 0x800) {
                buffer[length++] = char(0xC0 | (c >> 6));
                buffer[length++] = char(0x80 | (c & 0x3F));
            } else {
                buffer[length++] = char(0xE0 | (c >> 12));
                buffer[length++] = char(0x80 | ((c >> 6) & 0x3F));
                buffer[length++] = char(0x80 | (c & 0x3F));
            }
        }
        if (i == n) {
            buffer[length] = '\0';
            write_attr(node_, split(qname), buffer, length);
            return;
        }
    }
    const QByteArray v = xml_text(value).toUtf8();
    write_attr(node_, split(qname), v.constData(), size_t(v.size()));
}

void Element::set_attr(std::string_view qname, int value)
{
    if (!node_)
        return;
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer - 1, value).ptr;
    *end = '\0';
    write_attr(node_, split(qname), buffer, size_t(end - buffer));
}

void Element::remove_attr(std::string_view qname)
{
    if (!node_)
        return;
    if (xmlAttrPtr a = find_attr(node_, split(qname))) {
        xmlRemoveProp(a);
        note(node_, w_named(node_, "br") ? TEXT_CHANGE : ANY_CHANGE);
    }
}

Element Element::ensure_child(std::string_view qname)
{
    if (!node_)
        return {};
    if (Element existing = child(qname))
        return existing;
    return add_child(qname);
}

namespace {

// Creates an element named `qname` (its namespace looked up from `scope`,
// its future parent), lets `link` put it in the tree and tells the caches.
template <class Link>
Element create_node(xmlNodePtr scope, std::string_view qname, Link link)
{
    if (!scope)
        return {};
    xmlNodePtr n = new_element(scope, qname);
    link(n);
    note_child(n, true);
    return Element(n);
}

}  // namespace

Element Element::add_child(std::string_view qname)
{
    return create_node(node_, qname, [this](xmlNodePtr n) { place(node_, n); });
}

Element Element::append_child(std::string_view qname)
{
    return create_node(node_, qname, [this](xmlNodePtr n) { xmlAddChild(node_, n); });
}

Element Element::prepend_child(std::string_view qname)
{
    return create_node(node_, qname, [this](xmlNodePtr n) {
        if (node_->children)
            xmlAddPrevSibling(node_->children, n);
        else
            xmlAddChild(node_, n);
    });
}

Element Element::insert_new_before(std::string_view qname)
{
    return create_node(node_ ? node_->parent : nullptr, qname, [this](xmlNodePtr n) { xmlAddPrevSibling(node_, n); });
}

Element Element::insert_new_after(std::string_view qname)
{
    return create_node(node_ ? node_->parent : nullptr, qname, [this](xmlNodePtr n) { xmlAddNextSibling(node_, n); });
}

namespace {

// Moves `other` (detached, or elsewhere in the same part) to where `link`
// puts it relative to `self`, telling the caches about both places.
template <class Link>
Element move_node(xmlNodePtr self, Element other, Link link)
{
    xmlNodePtr n = other.node();
    if (!self || !n || n == self)
        return other;
    if (n->doc != self->doc)
        detail::unshare_attribute_values(n);  // the shared nodes stay with their part
    if (n->parent) {
        note_child(n, false);
        xmlUnlinkNode(n);
    }
    link(self, n);
    note_child(n, false);
    return other;
}

}  // namespace

Element Element::insert_before(Element other) { return move_node(node_, other, xmlAddPrevSibling); }

Element Element::insert_after(Element other) { return move_node(node_, other, xmlAddNextSibling); }

Element Element::append(Element other) { return move_node(node_, other, xmlAddChild); }

void Element::remove()
{
    if (!node_)
        return;
    if (node_->parent)
        note_child(node_, false);
    else
        note(node_, ANY_CHANGE);
    forget_subtree(node_);
    xmlUnlinkNode(node_);
    xmlFreeNode(node_);
    node_ = nullptr;
}

void Element::remove_children(std::string_view qname)
{
    if (!node_)
        return;
    const bool all = qname.empty();
    const QName q = all ? QName() : split(qname);
    bool removed = false;
    unsigned what = ANY_CHANGE;
    for (xmlNodePtr c = node_->children; c;) {
        xmlNodePtr next = c->next;
        if (c->type == XML_ELEMENT_NODE && (all || matches(c, q))) {
            what |= child_change(node_, c, false);
            forget_subtree(c);
            xmlUnlinkNode(c);
            xmlFreeNode(c);
            removed = true;
        }
        c = next;
    }
    if (removed)
        note(node_, what);
}

Element Element::deep_copy() const
{
    if (!node_)
        return {};
    return Element(xmlDocCopyNode(node_, node_->doc, 1));
}

QString Element::text() const
{
    if (!node_)
        return {};
    // The text of a w:t is remembered like a paragraph's (see PartState).
    if (w_named(node_, "t"))
        if (detail::PartState* s = detail::state_of(node_->doc)) {
            auto it = s->run_text.constFind(node_);
            if (it != s->run_text.constEnd())
                return *it;
            QString out = compute_text();
            s->run_text.insert(node_, out);
            return out;
        }
    return compute_text();
}

QString Element::compute_text() const
{
    const auto is_text = [](const xmlNode* c) {
        return (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content;
    };
    // Mostly a single text node: convert it straight away.
    xmlNodePtr first = node_->children;
    while (first && !is_text(first))
        first = first->next;
    if (!first)
        return QString::fromUtf8(QByteArray());
    xmlNodePtr second = first->next;
    while (second && !is_text(second))
        second = second->next;
    if (!second) {
        const std::size_t length = std::strlen(cstr(first->content));
        if (length)
            return detail::utf8_to_qstring(cstr(first->content), length);
    }
    QByteArray bytes;
    for (xmlNodePtr c = first; c; c = c->next)
        if (is_text(c))
            bytes.append(cstr(c->content));
    if (bytes.isEmpty())
        return QString::fromUtf8(bytes);
    return detail::utf8_to_qstring(bytes.constData(), std::size_t(bytes.size()));
}

void Element::set_text(const QString& text)
{
    if (!node_)
        return;
    for (xmlNodePtr c = node_->children; c;) {
        xmlNodePtr next = c->next;
        forget_subtree(c);
        xmlUnlinkNode(c);
        xmlFreeNode(c);
        c = next;
    }
    const QByteArray bytes = xml_text(text).toUtf8();
    if (!bytes.isEmpty())
        xmlAddChild(node_, xmlNewDocTextLen(node_->doc, xstr(bytes.constData()), bytes.size()));
    if (is("w:t") || is("w:instrText") || is("w:delText")) {
        const bool edges = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
        if (edges || text.contains(QLatin1String("  ")))
            set_attr("xml:space", QStringLiteral("preserve"));
    }
    // Every child went: for w:body, w:p or w:pPr that is a change of layout too.
    unsigned what = TEXT_CHANGE;
    if (is_body(node_))
        what |= STRUCTURE_CHANGE | LAYOUT_CHANGE;
    else if (w_named(node_, "p") || w_named(node_, "pPr"))
        what |= LAYOUT_CHANGE;
    note(node_, what);
}

}  // namespace docx
