#pragma once
// The child order the WordprocessingML schema prescribes for the elements
// the program edits. Every insertion of a new child consults it.

#include <libxml/tree.h>
#include <string_view>

namespace docx::schema {

inline constexpr int UNORDERED = -1;  // the parent has no order table
inline constexpr int UNKNOWN = -2;    // the parent has a table that lacks this child

// Position of a child (namespace URI + local name) under a parent element
// (in the main namespace), comparable between siblings.
int child_rank(const xmlNode* parent, const char* child_uri, std::string_view child_local);

// The same in two steps, for asking about many children of one parent.
struct Order;
const Order* order_of(const xmlNode* parent);  // nullptr: no order table
int rank_in(const Order* order, const char* child_uri, std::string_view child_local);

}  // namespace docx::schema
