#pragma once
// Carrying content of one open document into another. Copied elements keep
// meaning in the target: the parts their relationships name (pictures,
// charts, embedded objects, headers and footers) are copied under fresh
// names with their own relationships and content types, external links stay
// external; styles are matched by name and type (see below; missing ones
// come along with their basedOn / link / next chains);
// lists, footnotes, endnotes and comments are imported under new ids;
// drawing ids, bookmark ids and names stay unique (a renamed bookmark takes
// the hyperlink anchors and REF / PAGEREF fields that name it along);
// namespace declarations and mc:Ignorable prefixes reach the target's roots.
//
// Styles: a source style whose look (its properties, its numbering, the
// styles it is based on, the document defaults) equals the target's style of
// that name and type is shared; one that differs comes in under a name and
// id of its own ("标题 1 (2)"), keeping its outline level, with the source's
// differing document defaults written into it. Content numbered through a
// shared style starts its lists afresh.

#include "docx/document.h"

#include <memory>
#include <vector>

namespace docx {

class Importer {
public:
    // Both documents must stay open while the importer lives.
    Importer(Document& target, Document& source);
    ~Importer();
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    // Detached copies, in the target's main part, of elements of the source's
    // main part, with every reference carried over. Insert each one into the
    // target's body (or free it with remove()).
    std::vector<Element> import_body_elements(const std::vector<Element>& elements);

    // Styles matched by name and type alone, the target's definition winning
    // (for content that is to take the target's look). Set before importing.
    void share_styles_by_name(bool on);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The body's final w:sectPr, created (A4, the usual margins) when the body
// has none.
Element ensure_body_section(Document& document);

}  // namespace docx
