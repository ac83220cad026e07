#pragma once
// The kinds of paragraph a template gives values for (heading levels, body
// text, contents entries, captions by kind, the cover's title lines, header
// and footer), where each kind keeps its values in the template data map,
// and those values read into numbers. Reading a template, applying it and
// checking a document all go through these, so that the three agree on what
// a key means.

#include "core/template/template_data.h"
#include "core/template/template_values.h"

#include <QString>

#include <optional>
#include <vector>

namespace quorvane {

struct TemplateKind {
    enum class Layout {
        Paragraph,  // base.font, base.size, base.bold, … and the paragraph values base.alignment, …
        Caption,    // the font text with its size under the base; paragraph values under base.alignment, …
                    // and the shared caption.alignment / caption.spacing
        Running,    // header, footer: base.font with its size, base.bold, base.alignment
        Cover,      // base_font with its size, base_bold, base_color; the layout stays the author's
    };
    QString label;  // "一级标题", "正文", "图题注", "页眉" …
    QString base;   // "heading.1", "body", "caption.figure", "header", "cover.title" …
    Layout layout = Layout::Paragraph;

    QString font_key() const;
    QString size_key() const;  // the font key itself where the size sits in the font text
    QString bold_key() const;
    QString italic_key() const;
    QString color_key() const;
    // A paragraph value ("alignment", "before", "after", "line_spacing", "indent").
    QString field_key(const QString& field) const;
    bool size_in_font_text() const { return layout != Layout::Paragraph; }
    bool has_paragraph_values() const { return layout == Layout::Paragraph || layout == Layout::Caption; }

    // Every kind, in the order the map lists them.
    static const std::vector<TemplateKind>& ALL();
    static const TemplateKind* by_base(const QString& base);
    static const TemplateKind& heading(int level);  // 1 … 5
};

// A length in points, or in lines (space before and after) or characters
// (indents) of the paragraph.
struct TemplateLength {
    double value = 0;
    bool relative = false;  // lines or characters
};

// What the map requires of one kind, each value absent when the map does
// not give it or gives it in a form that cannot be written.
struct KindValues {
    template_values::FontNames fonts;
    std::optional<double> size;
    std::optional<bool> bold, italic;
    std::optional<QString> color;  // "RRGGBB"
    QString alignment;             // w:jc value ("left", "center", "right", "both") or ""
    std::optional<TemplateLength> before, after;
    std::optional<template_values::LineSpacing> line;
    std::optional<TemplateLength> indent;  // negative for a hanging indent

    bool run_values() const { return !fonts.empty() || size || bold || italic || color; }
    bool any() const { return run_values() || !alignment.isEmpty() || before || after || line || indent; }
};

KindValues read_kind_values(const TemplateData& data, const TemplateKind& kind);

// One paragraph a kind's values go to: what apply writes and check compares.
struct ValuedParagraph {
    const TemplateKind& kind;
    const KindValues& values;
    int index;         // in the document's paragraphs
    int section;       // the section it stands in
    bool list_item;    // a numbered or bulleted item (its indents are its list's)
};

// Calls `visit` with every paragraph recognition is sure is of a kind the
// map holds values for (headers and footers apart), kind by kind, each in
// document order; `paragraph_count` bounds the indexes.
template <typename Visit>
void for_each_valued_paragraph(const TemplateData& data, const TemplateRecognition& recognised,
                               size_t paragraph_count, Visit&& visit)
{
    for (const TemplateKind& kind : TemplateKind::ALL()) {
        if (kind.layout == TemplateKind::Layout::Running)
            continue;
        KindValues values = read_kind_values(data, kind);
        // A cover size that would make another line the title stays unwritten.
        if (kind.layout == TemplateKind::Layout::Cover && values.size
            && !recognised.cover_size_fits(kind, *values.size, data))
            values.size.reset();
        if (!values.any())
            continue;
        for (int i : recognised.of(kind)) {
            if (i < 0 || static_cast<size_t>(i) >= paragraph_count)
                continue;
            const bool known = recognised.map.valid_index(i);
            visit(ValuedParagraph{kind, values, i, known ? recognised.map.paragraph(i).section : 0,
                                  known && recognised.map.paragraph(i).list_item});
        }
    }
}

// "是"/"否" (and the other words rules use) as a switch; nullopt for anything else.
std::optional<bool> switch_word(const QString& text);
// Alignment texts ("居中", "左对齐", "顶格" …) → w:jc value, "" when unknown.
QString alignment_jc(const QString& text);
// w:jc value → the alignment text the map and the findings use.
QString alignment_name(const QString& jc);
// Space before or after: "0.5行" (lines), "6pt", "6磅", "0"; nullopt when absent or out of range.
std::optional<TemplateLength> spacing_length(const QString& text);
// An indent: "2字符", "2字", "空2格" (characters), "24pt", "0.85cm"; a leading
// minus or 悬挂 makes it hanging. nullopt when absent, out of range, or
// about another level of the contents ("二级：…").
std::optional<TemplateLength> indent_length(const QString& text);

// The name a font is known by, for comparing: "SimHei" and "黑体" are one
// font, "宋体;SimSun" is 宋体.
QString font_identity(const QString& name);
// The name to show and write for a font the document names: the Chinese
// name of a Chinese font given by its Latin name ("SimHei" → "黑体").
QString font_display_name(const QString& name);

}  // namespace quorvane
