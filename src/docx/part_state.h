#pragma once
// Bookkeeping the document layer hangs on every parsed part (xmlDoc::_private).

#include <QHash>
#include <QString>

#include <cstdint>
#include <libxml/tree.h>

namespace docx::detail {

struct PartState {
    bool changed = false;
    std::uint64_t version = 0;    // any change
    std::uint64_t structure = 0;  // children of w:body added or removed
    // Changes that may alter the text of some paragraph: text content,
    // runs, tabs and breaks added, moved or removed, any element that holds
    // them removed (its node may be reused), a break's type.
    std::uint64_t text = 0;
    // Changes to the children of w:body, of a w:p or of a w:pPr: where the
    // paragraph-level section properties stand.
    std::uint64_t layout = 0;

    // Paragraph::text per paragraph node, valid while `text` equals
    // `text_cache_version`. Batches read every paragraph's text in several
    // passes, mostly with no text change in between.
    std::uint64_t text_cache_version = ~0ull;
    QHash<const xmlNode*, QString> text_cache;
};

inline PartState* state_of(const xmlDoc* doc)
{
    return doc ? static_cast<PartState*>(doc->_private) : nullptr;
}

}  // namespace docx::detail
