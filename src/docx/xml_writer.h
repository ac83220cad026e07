#pragma once
// Writing a parsed part back as XML: byte for byte what libxml2's document
// dump writes (xmlDocDumpMemoryEnc with "UTF-8", no formatting), a few times
// faster. libxml2 passes every name, text and punctuation mark through its
// output buffer one call at a time, escapes text byte by byte into it and
// copies the result once more through its UTF-8 "encoder"; this writer
// scans texts for the few bytes that need escaping and copies the rest in
// runs into one buffer of its own.
//
// It writes the node kinds a part holds (elements, attributes, namespace
// declarations, text, CDATA, comments, processing instructions, entity
// references). Anything else (a document type, a node of a foreign
// document, a tree libxml2 would write oddly) makes it give up: the caller
// then writes the part with libxml2, which decides.

#include <libxml/tree.h>

#include <cstddef>

namespace docx::detail {

// Where the writer's bytes go, in order.
class XmlSink {
public:
    virtual ~XmlSink() = default;
    virtual void write(const char* data, std::size_t len) = 0;
    // Called (after the bytes before it are written) where the children of
    // the element named as the writer's `hole` would stand.
    virtual void hole() {}
};

// The document as its dump writes it. With `hole`, the element's children
// are left out and sink.hole() is called in their place. False when the
// writer gave up; what it wrote by then is to be thrown away.
bool write_document(xmlDocPtr doc, XmlSink& sink, xmlNodePtr hole = nullptr);

// The siblings from `first` up to (without) `end`, each as the dump writes
// it inside `doc`. False when the writer gave up.
bool write_nodes(xmlDocPtr doc, xmlNodePtr first, xmlNodePtr end, XmlSink& sink);

}  // namespace docx::detail
