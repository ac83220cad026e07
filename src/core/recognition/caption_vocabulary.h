#pragma once
// The caption vocabulary that recognition and the steps share: the caption
// labels, the caption pattern, and how a chapter heading's number is read.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace quorvane {

// CaptionFormatter offers these under its own name too.
struct CaptionVocabulary {
    static const QStringList& CAPTION_PREFIXES();  // "图", "表", "公式"
    // Label (1), number (2) and the rest (3) of a caption line. Labels are
    // the kinds and Word's "图表" / "表格", "Figure", "Fig.", "Table",
    // "Tab."; the number's parts are joined by "-", ".", U+2011 (Word's
    // non-breaking hyphen) or an en dash, with blanks allowed around them.
    static const QRegularExpression& CAPTION_RE();
    // The kind ("图", "表", "公式") of a label CAPTION_RE captured; "" for
    // any other text.
    static QString kind_of_label(const QString& label);
    static bool is_number_separator(QChar c);
    // The digit runs of a caption number: "2‑1" gives "2", "1".
    static QStringList number_parts(const QString& number);
    static const QRegularExpression& CHAPTER_RE();
    static const QRegularExpression& NUMBERED_HEADING_RE();
    static const QRegularExpression& CHINESE_HEADING_RE();

    // A chapter number as decimal text: digits stay, Chinese numerals are
    // converted, anything else is returned trimmed.
    static QString _normalize_chapter_label(const QString& raw);
    // 一 … 九千九百九十九万 as a number; 0 when the text is not a numeral.
    static int _chinese_number_to_int(const QString& text);
};

}  // namespace quorvane
