#pragma once
// Typed views over the elements formatters work with most.

#include "docx/element.h"

namespace docx {

class Run : public Element {
public:
    Run() = default;
    explicit Run(Element e) : Element(e) {}

    Element properties() const { return child("w:rPr"); }
    Element ensure_properties() { return ensure_child("w:rPr"); }
    // w:t as written, w:tab as a tab, text-wrapping w:br and w:cr as a line
    // feed, w:noBreakHyphen as U+2011; w:softHyphen (shown only where a line
    // breaks), page and column breaks give nothing.
    QString text() const;
    // Replaces the run's text content (w:t, w:tab, w:br, w:cr, the hyphen
    // marks) with `text`: tabs become w:tab, line feeds w:br and U+2011
    // w:noBreakHyphen; w:rPr and every other child
    // (drawings, field characters) stay.
    void set_text(const QString& text);
};

class Paragraph : public Element {
public:
    Paragraph() = default;
    explicit Paragraph(Element e) : Element(e) {}

    Element properties() const { return child("w:pPr"); }
    Element ensure_properties() { return ensure_child("w:pPr"); }
    // Direct w:r children (runs inside hyperlinks are not among them).
    std::vector<Run> runs() const;
    // The runs a reader sees, in order: direct runs and the runs inside
    // hyperlinks, smart tags, custom XML, inline content controls, tracked
    // insertions and moves, and simple fields (not deleted text).
    std::vector<Run> text_runs() const;
    // The text of text_runs(), see Run::text. Remembered until an edit
    // below the paragraph.
    QString text() const;
    // The w:val of w:pPr/w:pStyle, or "".
    QString style_id() const;
    void set_style_id(const QString& id);
    // Appends a run holding `text` (and a copy of `properties` when given).
    Run add_run(const QString& text = {}, Element properties = {});

private:
    QString compute_text() const;
};

}  // namespace docx
