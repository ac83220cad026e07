#pragma once
// How a paragraph looks to its reader, from the formatting it really has
// (its runs, character styles, paragraph style chain, document defaults and
// theme fonts): the font of its Chinese text and of its Latin text apart,
// the size, weight and slant of most of its text, and its paragraph values.
// Reading a template samples these; the format check compares them.

#include "docx/effective_format.h"

#include <QString>

#include <optional>

namespace quorvane {

struct ParagraphLook {
    bool has_text = false;
    bool has_cjk = false;    // holds Chinese (or other East-Asian) characters
    bool has_latin = false;  // holds Latin letters or digits
    QString east_asia_font;  // of its first run with East-Asian text
    QString latin_font;      // of its first run with Latin letters or digits
    QString stated_latin_font;  // the Latin font its longest run names itself (w:ascii), for text without Latin
    docx::EffectiveFormat format;  // of its longest run, with the paragraph's values
    double line_unit_pt = 15.6;    // a "line" of space before and after: the section's grid pitch
};

// Reads paragraph looks; one per document, since it remembers the styles.
class LookReader {
public:
    explicit LookReader(docx::Document& doc);
    ParagraphLook look(const docx::Paragraph& p, int section = 0);
    // The grid pitch of a section in points (15.6 without a grid).
    double line_unit(int section);

private:
    docx::Document& doc_;
    docx::FormatResolver resolver_;
    std::vector<double> line_units_;
};

// The space before or after in points: line-based spacing counts lines of `unit` points.
double space_pt(int twips, const std::optional<int>& lines, double unit);

}  // namespace quorvane
