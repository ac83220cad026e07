#pragma once
// Builds Chinese theses shaped like the ones users bring, for benchmarks and
// the fuzzer's seeds.

#include <QByteArray>

namespace bench {

enum class TocKind { Styled, Field };

// How the body paragraphs are written. Rich: as Word writes them, revision
// ids on every paragraph and run, indent and line spacing, a font hint and a
// size on every run (about 910 bytes of document.xml a paragraph). Text: a
// thesis typed plainly, one run without properties, the indent alone (about
// 470 bytes a paragraph, most of it the text).
enum class BodyShape { Rich, Text };

// A .docx with `body_paragraphs` body paragraphs (80–300 characters each,
// 65–155 in the text shape) spread over chapters, sections and subsections,
// plus cover, table of contents, abstract, captions, tables, images, blank
// lines and stray page breaks, in three sections with their own headers and
// footers.
QByteArray build_thesis(int body_paragraphs, TocKind toc, unsigned seed = 1, BodyShape shape = BodyShape::Rich);

}  // namespace bench
