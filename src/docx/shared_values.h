#pragma once
// Text nodes shared by the attributes of one part that hold the same short
// value.
//
// A large part holds hundreds of thousands of attributes, each an attribute
// node and a text node with its value, and the values repeat ("24", "auto",
// "00A1B2C3", "宋体"). An attribute whose whole value is short enough to live
// inside its text node (XML_PARSE_COMPACT: fewer than 16 bytes) takes the
// part's one node for that value instead. Such a node is a lasting block
// (node_pool.h): freeing an attribute (xmlFreeProp, xmlSetProp, xmlFreeDoc)
// leaves it alone, and the part's SharedValues releases it once the part
// itself is freed. A shared node has no parent and is never edited in
// place: a changed attribute takes another node. An element that moves to
// another part gets nodes of its own first (unshare_attribute_values).

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace docx::detail {

class SharedValues {
public:
    SharedValues() = default;
    SharedValues(const SharedValues&) = delete;
    SharedValues& operator=(const SharedValues&) = delete;
    // Only after the part's tree is freed.
    ~SharedValues();

    // The node of `doc` holding the `len` bytes at `value` (NUL-terminated,
    // fewer than 16), made on first use; null where nodes cannot be shared.
    xmlNodePtr node_for(xmlDocPtr doc, const char* value, std::size_t len);

    // Every attribute of the freshly parsed `doc` whose value may be shared
    // takes the shared node for it; its own node is freed.
    void share_all(xmlDocPtr doc);

private:
    // A value as its node holds it: the bytes, a NUL, zeros to 16 bytes.
    struct Key {
        std::uint64_t a = 0, b = 0;
        bool operator==(const Key&) const = default;
    };
    struct Slot {
        Key key;
        xmlNodePtr node = nullptr;  // null: empty
    };
    xmlNodePtr find_or_make(xmlDocPtr doc, const Key& key);
    void grow();

    // Open addressing, a power of two long, at most half full.
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// Whether `text` (an attribute's child) is a shared node.
bool is_shared_value(const xmlNode* text);

// Whether an attribute with the local name `local` may share its value:
// paragraph and text ids are unique to their paragraph, and an ID attribute
// is indexed by its document.
bool shareable_name(const xmlChar* local);
bool shareable(const xmlAttr* a);

// Gives every attribute at or below `top` a text node of its own where it
// shares one: for an element about to move to another part.
void unshare_attribute_values(xmlNodePtr top);

}  // namespace docx::detail
