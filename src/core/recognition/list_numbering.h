#pragma once
// The labels Word shows for numbered paragraphs ("1.", "（2）", "①", "[3]",
// "第一章"), computed from the numbering part the way Word counts them: one
// counter set per list, per level, with start values, start overrides and
// level restarts. Used where a list paragraph is turned into plain text and
// must keep the label its reader saw.

#include "docx/document.h"

#include <QHash>
#include <QString>

#include <optional>

namespace quorvane {

struct ListLabel {
    QString text;        // the label as shown ("1.", "（2）"); "" for numFmt "none"
    QString suffix;      // what follows the label: "\t", " " or ""
    QString list_key;    // the counter set (list) the paragraph counts in
    bool renderable = true;  // false for bullets and number formats not rendered here
};

class ListNumbering {
public:
    // Counts every numbered paragraph of the body (tables included) in order.
    static ListNumbering build(docx::Document& document);

    // The label of a paragraph that shows a number, or nullopt.
    std::optional<ListLabel> label(const docx::Paragraph& paragraph) const;
    // How many paragraphs of the body count in the list `key`.
    int members(const QString& key) const { return members_.value(key, 0); }

    // A counter value in a Word number format ("decimal", "lowerLetter",
    // "upperRoman", "chineseCounting", "decimalEnclosedCircle", …); nullopt
    // for formats not rendered here.
    static std::optional<QString> format_number(int value, const QString& num_fmt);

private:
    QHash<const xmlNode*, ListLabel> labels_;
    QHash<QString, int> members_;
};

}  // namespace quorvane
