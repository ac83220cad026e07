#pragma once
#include "docx/document.h"

namespace quorvane {

// Removes blank paragraphs and stray page breaks and trims hand-typed edge
// blanks; returns paragraphs removed plus run texts changed.
int clean_document_spacing(docx::Document& document, bool preserve_chapter_page_breaks = true);

}  // namespace quorvane
