#pragma once
// Caption records, caption recognition with chapter-wise numbering, and
// table formatting.

#include "docx/document.h"

#include <QMap>
#include <QString>

namespace quorvane {

// Filled in with the caption records' fields by the caption module.
struct CaptionStyle {};
struct TableConfig {};
struct FormulaConfig {};
struct CaptionConfig {};

class CaptionFormatter {
public:
    // Counts with keys "figures", "tables", "formulas", "total".
    static QMap<QString, int> format_document(docx::Document& document, const CaptionConfig& config,
                                              bool renumber = true);
};

}  // namespace quorvane
