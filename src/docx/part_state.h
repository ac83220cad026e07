#pragma once
// Bookkeeping the document layer hangs on every parsed part (xmlDoc::_private).

#include <cstdint>
#include <libxml/tree.h>

namespace docx::detail {

struct PartState {
    bool changed = false;
    std::uint64_t version = 0;    // any change
    std::uint64_t structure = 0;  // children of w:body added or removed
};

inline PartState* state_of(const xmlDoc* doc)
{
    return doc ? static_cast<PartState*>(doc->_private) : nullptr;
}

}  // namespace docx::detail
