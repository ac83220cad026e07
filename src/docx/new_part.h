#pragma once
// Inside the document layer only: a new XML part for the package.

#include <libxml/tree.h>

namespace docx {

// A new part with root element w:`local` whose root declares the namespaces
// of `model` (a part's root; may be null) and keeps its mc:Ignorable, so
// content copied into it and its ignorable prefixes stay declared.
xmlDocPtr new_part_like(xmlNodePtr model, const char* local);

}  // namespace docx
