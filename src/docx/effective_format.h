#pragma once
// The formatting a paragraph or run really has: its own properties, then
// its character style, then its paragraph style and that style's basedOn
// chain, then the document defaults — each property taken from the first
// of these that states it. Theme fonts are read from the document's theme.

#include "docx/document.h"

#include <QHash>
#include <QString>

#include <optional>

namespace docx {

struct EffectiveFormat {
    // Run properties.
    QString east_asia_font;  // w:eastAsia (or its theme font)
    QString latin_font;      // w:ascii (or its theme font)
    double size_pt = 10;     // w:sz; Word's default without any is 10 pt
    bool bold = false;
    bool italic = false;
    QString color;  // "RRGGBB", or "" for automatic
    // Paragraph properties.
    QString alignment;            // w:jc value; "" = left
    int before = 0, after = 0;    // twentieths of a point
    std::optional<int> before_lines, after_lines;  // hundredths of a line, when set
    int line = 240;               // w:line
    QString line_rule = QStringLiteral("auto");
    int first_line = 0, hanging = 0;  // twentieths of a point
    std::optional<int> first_line_chars, hanging_chars;  // hundredths of a character, when set

    // Space before/after in points, lines counted as lines of this size.
    double before_pt() const;
    double after_pt() const;
    // The first-line indent in points, negative for a hanging indent;
    // character-based indents count characters of this size.
    double indent_pt() const;
};

class FormatResolver {
public:
    explicit FormatResolver(Document& document);
    // A paragraph's properties with those of its first run with text (or
    // of the paragraph mark's style when it has none).
    EffectiveFormat resolve(const Paragraph& paragraph);
    EffectiveFormat resolve(const Paragraph& paragraph, const Run& run);

private:
    Document& doc_;
    QHash<QString, QString> theme_fonts_;  // "minorHAnsi" → typeface …
    QString default_paragraph_style_;
};

}  // namespace docx
