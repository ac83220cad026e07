#pragma once
// Bookkeeping the document layer hangs on every parsed part (xmlDoc::_private).

#include "docx/shared_values.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <libxml/tree.h>

namespace docx::detail {

struct PartState {
    bool changed = false;
    std::uint64_t version = 0;    // any change
    std::uint64_t structure = 0;  // children of w:body added or removed
    // Changes to the children of w:body, of a w:p or of a w:pPr: where the
    // paragraph-level section properties stand.
    std::uint64_t layout = 0;

    // Paragraph::text and the Element::text of w:t, per node. A batch reads
    // every paragraph's text in several passes and edits few of them, so an
    // edit forgets only what it can touch: the entries of the elements above
    // a text change (a text depends on its element's subtree alone) and of
    // every element it frees (a new node may take a freed one's address).
    QHash<const xmlNode*, QString> paragraph_text;
    QHash<const xmlNode*, QString> run_text;

    // The text nodes attributes of the part share (freed after the part).
    SharedValues shared_values;

    bool caching() const { return !paragraph_text.isEmpty() || !run_text.isEmpty(); }
    void forget(const xmlNode* n)
    {
        paragraph_text.remove(n);
        run_text.remove(n);
    }
    void forget_all()
    {
        paragraph_text = {};
        run_text = {};
    }
};

// Marks the part of `node` as changed without touching the caches: for an
// edit whose parts already told the caches what they changed.
void note_edit(xmlNodePtr node);

inline PartState* state_of(const xmlDoc* doc)
{
    return doc ? static_cast<PartState*>(doc->_private) : nullptr;
}

}  // namespace docx::detail
