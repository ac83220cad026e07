#pragma once
// Small helpers shared by the caption and table tests.

#include "docx/document.h"

#include <QString>
#include <QStringList>

#include <ostream>
#include <string_view>
#include <vector>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace caption_test {

// Tag names of an element's children, in order.
inline QStringList child_tags(const docx::Element& e)
{
    QStringList out;
    for (const docx::Element& c : e.children())
        out << c.tag();
    return out;
}

// The w:fldCharType values of a paragraph, in document order.
inline QStringList field_marks(const docx::Element& p)
{
    QStringList out;
    for (const docx::Element& f : p.descendants("w:fldChar"))
        out << f.attr("w:fldCharType");
    return out;
}

// Every w:t of the element (fields, hyperlinks and simple fields included).
inline QString all_text(const docx::Element& e)
{
    QString out;
    for (const docx::Element& t : e.descendants("w:t"))
        out += t.text();
    return out;
}

inline docx::Paragraph para(docx::Document& doc, int index)
{
    return doc.paragraphs().at(static_cast<size_t>(index));
}

}  // namespace caption_test
