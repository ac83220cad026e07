#pragma once
// Parsing a large main part on several threads. The children of w:body are
// cut into runs at element boundaries; each run is parsed as a document of
// its own (the part's text before the body's content, the run, the text
// after it), and the runs' nodes are then moved into one document and take
// their names from its dictionary. The tree is the one a single parse
// builds: the same nodes, names, namespaces and texts.

#include <QByteArray>

#include <libxml/tree.h>

namespace docx::detail {

// `bytes` parsed with `options` in up to `pieces` runs at once; null when
// the text cannot be cut (no w:body, too small) or any run does not parse,
// and the caller then parses the whole part, which decides what is wrong.
xmlDocPtr parse_in_pieces(const QByteArray& bytes, const char* url, int options, int pieces,
                          qsizetype min_piece = qsizetype(1) << 20);

}  // namespace docx::detail
