#include "docx/shared_values.h"

#include "docx/node_pool.h"
#include "docx/tree_walk.h"

#include <libxml/parserInternals.h>

#include <cstring>

namespace docx::detail {

namespace {

constexpr std::size_t INSIDE = 2 * sizeof(void*);  // content bytes a text node holds, with the NUL

// Content kept in the two pointer fields a text node does not use, as the
// parser keeps short values (libxml2 never frees such content).
void put_inside(xmlNodePtr t, const char* value, std::size_t len)
{
    xmlChar* inside = reinterpret_cast<xmlChar*>(&t->properties);
    std::memcpy(inside, value, len);
    inside[len] = 0;
    t->content = inside;
}

bool holds_inside(const xmlNode* t) { return t->content == reinterpret_cast<const xmlChar*>(&t->properties); }

}  // namespace

SharedValues::~SharedValues()
{
    for (const Slot& slot : slots_)
        if (slot.node)
            pool_release_lasting(slot.node);
}

namespace {

std::size_t hash_of(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
    return std::size_t(h ^ (h >> 29));
}

}  // namespace

void SharedValues::grow()
{
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 256 : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old)
        if (slot.node) {
            std::size_t i = hash_of(slot.key.a, slot.key.b) & mask;
            while (slots_[i].node)
                i = (i + 1) & mask;
            slots_[i] = slot;
        }
}

xmlNodePtr SharedValues::find_or_make(xmlDocPtr doc, const Key& key)
{
    if ((used_ + 1) * 2 > slots_.size())
        grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash_of(key.a, key.b) & mask;
    for (; slots_[i].node; i = (i + 1) & mask)
        if (slots_[i].key == key)
            return slots_[i].node;
    void* block = pool_lasting_malloc(sizeof(xmlNode));
    if (!block)
        return nullptr;
    std::memset(block, 0, sizeof(xmlNode));
    auto* t = static_cast<xmlNodePtr>(block);
    t->type = XML_TEXT_NODE;
    t->name = xmlStringText;
    t->doc = doc;
    static_assert(sizeof(Key) == INSIDE);
    std::memcpy(&t->properties, &key, sizeof key);
    t->content = reinterpret_cast<xmlChar*>(&t->properties);
    slots_[i] = Slot{key, t};
    ++used_;
    return t;
}

xmlNodePtr SharedValues::node_for(xmlDocPtr doc, const char* value, std::size_t len)
{
    if (len >= INSIDE || !doc)
        return nullptr;
    Key key;
    std::memcpy(&key, value, len);
    return find_or_make(doc, key);
}

void SharedValues::share_all(xmlDocPtr doc)
{
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    // Whether sharing may go on: false once no shared node can be made.
    auto share = [&](xmlNodePtr n) {
        for (xmlAttrPtr a = n->properties; a; a = a->next) {
            xmlNodePtr t = a->children;
            if (!t || t->next || t->type != XML_TEXT_NODE || !holds_inside(t) || !shareable(a))
                continue;
            // The parser's node holds the value as a key does (zeros after
            // the NUL): its 16 bytes are the key.
            Key key;
            std::memcpy(&key, t->content, sizeof key);
            xmlNodePtr shared = find_or_make(doc, key);
            if (!shared)
                return false;
            a->children = a->last = shared;
            // A parser's text node with its content inside: nothing but
            // the node itself to free.
            xmlFree(t);
        }
        return true;
    };
    if (!root || !share(root))
        return;
    // Only attributes change: the walk's tree keeps its shape.
    walk_below(root, [&](xmlNodePtr n) {
        if (n->type != XML_ELEMENT_NODE)
            return Walk::Over;
        return share(n) ? Walk::Into : Walk::Stop;
    });
}

bool is_shared_value(const xmlNode* text) { return text && pool_is_lasting(text); }

bool shareable_name(const xmlChar* local)
{
    const char* name = reinterpret_cast<const char*>(local);
    if (!name)
        return false;
    switch (name[0]) {
    case 'p':
        return std::strcmp(name, "paraId") != 0;
    case 't':
        return std::strcmp(name, "textId") != 0;
    case 'i':
        return std::strcmp(name, "id") != 0;
    default:
        return true;
    }
}

bool shareable(const xmlAttr* a) { return a->atype != XML_ATTRIBUTE_ID && shareable_name(a->name); }

void unshare_attribute_values(xmlNodePtr top)
{
    if (!top || top->type != XML_ELEMENT_NODE)
        return;
    auto unshare = [](xmlNodePtr e) {
        for (xmlAttrPtr a = e->properties; a; a = a->next) {
            xmlNodePtr t = a->children;
            if (!t || !is_shared_value(t))
                continue;
            const char* value = reinterpret_cast<const char*>(t->content);
            xmlNodePtr own = xmlNewDocText(e->doc, nullptr);
            if (!own)
                continue;  // stays shared: correct while its part lives
            put_inside(own, value, std::strlen(value));
            own->parent = reinterpret_cast<xmlNodePtr>(a);
            a->children = a->last = own;
        }
    };
    unshare(top);
    walk_below(top, [&](xmlNodePtr n) {
        if (n->type != XML_ELEMENT_NODE)
            return Walk::Over;
        unshare(n);
        return Walk::Into;
    });
}

}  // namespace docx::detail
