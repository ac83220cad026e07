#pragma once
// Builds Chinese theses shaped like the ones users bring, for benchmarks and
// the fuzzer's seeds.

#include <QByteArray>

namespace bench {

enum class TocKind { Styled, Field };

// A .docx with `body_paragraphs` body paragraphs (80–300 characters each)
// spread over chapters, sections and subsections, plus cover, table of
// contents, abstract, captions, tables, images, blank lines and stray page
// breaks, in three sections with their own headers and footers.
QByteArray build_thesis(int body_paragraphs, TocKind toc, unsigned seed = 1);

}  // namespace bench
