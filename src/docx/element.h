#pragma once
// A small handle over one libxml2 element node, after the style of pugixml:
// cheap to copy, and *empty* rather than null or throwing when something is
// absent, so chains like p.child("w:pPr").child("w:jc").attr("w:val") are
// safe and simply give an empty value at the end.
//
// Names are qualified with the program's own prefixes ("w:p", "r:id",
// "xml:space", see namespaces.h); a name without a prefix means an attribute
// in no namespace. Every change made through a handle marks the part it
// belongs to as changed, so a part nobody edited is saved byte for byte.

#include <QString>
#include <libxml/tree.h>

#include <optional>
#include <string_view>
#include <vector>

namespace docx {

class Element {
public:
    Element() = default;
    explicit Element(xmlNodePtr node) : node_(node) {}

    bool empty() const { return node_ == nullptr; }
    explicit operator bool() const { return node_ != nullptr; }
    xmlNodePtr node() const { return node_; }
    bool operator==(const Element& other) const { return node_ == other.node_; }
    bool operator!=(const Element& other) const { return node_ != other.node_; }

    // Qualified name with the canonical prefix ("w:p"); empty for an empty handle.
    QString tag() const;
    bool is(std::string_view qname) const;

    // Navigation over element nodes only.
    Element parent() const;
    Element first_child() const;
    Element last_child() const;
    Element next() const;
    Element prev() const;
    Element child(std::string_view qname) const;
    std::vector<Element> children() const;
    std::vector<Element> children(std::string_view qname) const;
    // Every element below this one with the name, in document order.
    std::vector<Element> descendants(std::string_view qname) const;
    // The nearest ancestor (not this element) with the name, or empty.
    Element ancestor(std::string_view qname) const;

    // Attributes.
    bool has_attr(std::string_view qname) const;
    QString attr(std::string_view qname, const QString& fallback = {}) const;
    int attr_int(std::string_view qname, int fallback = 0) const;
    // The value as the UTF-8 the tree holds, without a copy, when it is one
    // piece of plain text ("" when the attribute or the element is absent);
    // nullopt for a value only attr() reads (entity references). Valid until
    // the attribute changes.
    std::optional<std::string_view> attr_view(std::string_view qname) const;
    void set_attr(std::string_view qname, const QString& value);
    void set_attr(std::string_view qname, int value);
    void remove_attr(std::string_view qname);

    // Creation. ensure_child finds the first child of that name or creates
    // one where the schema orders it among its siblings; add_child always
    // creates one, placed after the existing children of that name.
    Element ensure_child(std::string_view qname);
    Element add_child(std::string_view qname);
    Element append_child(std::string_view qname);   // new last child
    Element prepend_child(std::string_view qname);  // new first child
    Element insert_new_before(std::string_view qname);  // new sibling
    Element insert_new_after(std::string_view qname);

    // Moves `other` (detached or elsewhere in the same part) next to or into
    // this element and returns it.
    Element insert_before(Element other);
    Element insert_after(Element other);
    Element append(Element other);

    // Unlinks and frees this element; the handle becomes empty.
    void remove();
    // Removes every child element with the name (all element children when empty).
    void remove_children(std::string_view qname = {});
    // A detached deep copy in the same part: insert it somewhere, or free it
    // with remove().
    Element deep_copy() const;

    // Text content of the element's own text nodes (for w:t, w:instrText).
    QString text() const;
    // Replaces the content with one text node; on w:t and w:instrText the
    // edge blanks are kept with xml:space="preserve".
    void set_text(const QString& text);

private:
    QString compute_text() const;

    xmlNodePtr node_ = nullptr;
};

// Marks the part that holds `node` as changed; structural=true also tells
// the caches that element lists (paragraphs, sections) must be rebuilt.
// Element operations call it themselves; callers of the raw libxml2 API in
// the document layer call it by hand.
void mark_changed(xmlNodePtr node, bool structural);

}  // namespace docx
