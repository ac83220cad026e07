#pragma once
// One pre-order walk over the nodes of a libxml2 subtree, for the passes that
// look at raw nodes (cache upkeep, field and break searches).

#include "docx/namespaces.h"

#include <libxml/tree.h>

#include <cstring>

namespace docx {

// Whether `n` is the WordprocessingML element `local` ("p", "bookmarkStart").
inline bool is_w_element(const xmlNode* n, const char* local)
{
    return n && n->type == XML_ELEMENT_NODE && n->name && n->ns && n->ns->href &&
           std::strcmp(reinterpret_cast<const char*>(n->ns->href), ns::W) == 0 &&
           std::strcmp(reinterpret_cast<const char*>(n->name), local) == 0;
}

// What the walk does after a node: go into its children, pass over them, or
// end.
enum class Walk { Into, Over, Stop };

// Visits the nodes below `root` (not `root` itself) in document order,
// going into the children of elements where `visit` answers Walk::Into.
// Iterative: deep documents must not exhaust the stack. `visit` must not
// change the tree's shape. Returns true when `visit` ended the walk.
template <typename Visit>
bool walk_below(xmlNodePtr root, Visit&& visit)
{
    xmlNodePtr n = root ? root->children : nullptr;
    // The nodes of a large tree lie far apart in memory, and each step of the
    // walk waits for the next one to load. The sibling that comes after a
    // subtree is asked for before the subtree is entered, so its load runs
    // while the subtree is visited (the root's sibling too: passes walk the
    // paragraphs one after the other).
    if (root && root->next)
        __builtin_prefetch(root->next);
    while (n) {
        const Walk next = visit(n);
        if (next == Walk::Stop)
            return true;
        if (next == Walk::Into && n->type == XML_ELEMENT_NODE && n->children) {
            if (n->next)
                __builtin_prefetch(n->next);
            n = n->children;
            continue;
        }
        while (n && n != root && !n->next)
            n = n->parent;
        if (!n || n == root)
            break;
        n = n->next;
    }
    return false;
}

}  // namespace docx
