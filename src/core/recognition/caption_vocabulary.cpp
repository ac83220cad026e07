// The caption vocabulary: labels, the caption pattern and chapter numbers.
#include "core/recognition/caption_vocabulary.h"

#include <algorithm>

namespace quorvane {

namespace {
constexpr auto RE_OPTIONS = QRegularExpression::UseUnicodePropertiesOption;

bool all_digits(const QString& s)
{
    // std::all_of is true for an empty range, so empty text has to be refused first.
    if (s.isEmpty())
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}
}  // namespace

const QStringList& CaptionVocabulary::CAPTION_PREFIXES()
{
    static const QStringList list = {QStringLiteral("图"), QStringLiteral("表"), QStringLiteral("公式")};
    return list;
}

// "图 2-1 系统结构" gives "图", "2-1" and "系统结构". A separator joins the number only when digits follow
// it, so "图1.结构" gives "1" and leaves ".结构" as the rest.
const QRegularExpression& CaptionVocabulary::CAPTION_RE()
{
    // A Latin label needs its number: "Table of …" is no caption.
    static const QRegularExpression re(
        QStringLiteral("^(图表|表格|图|表|公式|(?:Figure|Fig\\.|Table|Tab\\.)(?=\\s*\\d))\\s*"
                       "(\\d+(?:[ \\t\\x{3000}\\x{00A0}]*[-.\\x{2011}\\x{2013}][ \\t\\x{3000}\\x{00A0}]*\\d+)*)"
                       "\\s*(.*)"),
        RE_OPTIONS);
    return re;
}

// Labels are compared exactly, case included, just as CAPTION_RE captures them.
QString CaptionVocabulary::kind_of_label(const QString& label)
{
    if (label == QStringLiteral("图") || label == QStringLiteral("图表") || label == QStringLiteral("Figure") ||
        label == QStringLiteral("Fig."))
        return QStringLiteral("图");
    if (label == QStringLiteral("表") || label == QStringLiteral("表格") || label == QStringLiteral("Table") ||
        label == QStringLiteral("Tab."))
        return QStringLiteral("表");
    if (label == QStringLiteral("公式"))
        return label;
    return {};
}

bool CaptionVocabulary::is_number_separator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'-' || u == u'.' || u == 0x2011 || u == 0x2013;
}

// Any character that is not a digit ends a run, and empty runs are dropped, so blanks around a
// separator add no parts: "2 - 1" still gives two.
QStringList CaptionVocabulary::number_parts(const QString& number)
{
    QStringList parts;
    QString current;
    for (QChar c : number) {
        if (c.isDigit()) {
            current += c;
        } else if (!current.isEmpty()) {
            parts.push_back(current);
            current.clear();
        }
    }
    // The last run has no separator after it to store it.
    if (!current.isEmpty())
        parts.push_back(current);
    return parts;
}

// 第 is optional and 节 and 篇 match too, so a caller that wants chapters only must test further.
const QRegularExpression& CaptionVocabulary::CHAPTER_RE()
{
    static const QRegularExpression re(QStringLiteral("^第?\\s*([一二三四五六七八九十百千万零〇两\\d]+)\\s*[章节篇]"),
                                       RE_OPTIONS);
    return re;
}

// Captures only the leading number: "1.2 概述" gives "1", while "2018年" does not match because a
// dot, 、, blank or the end must follow.
const QRegularExpression& CaptionVocabulary::NUMBERED_HEADING_RE()
{
    static const QRegularExpression re(QStringLiteral("^(\\d+)(?:[\\.、\\s]|$)"), RE_OPTIONS);
    return re;
}

const QRegularExpression& CaptionVocabulary::CHINESE_HEADING_RE()
{
    static const QRegularExpression re(QStringLiteral("^([一二三四五六七八九十]+)、"), RE_OPTIONS);
    return re;
}

// A digit waits in `digit` until a unit multiplies it into `section`, and 万 moves the section into
// `total`. "一万二千" gives 10000, then 2 * 1000, so 12000.
int CaptionVocabulary::_chinese_number_to_int(const QString& text)
{
    long long total = 0, section = 0, digit = 0;
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'零': case u'〇': digit = 0; break;
        case u'一': digit = 1; break;
        case u'二': case u'两': digit = 2; break;
        case u'三': digit = 3; break;
        case u'四': digit = 4; break;
        case u'五': digit = 5; break;
        case u'六': digit = 6; break;
        case u'七': digit = 7; break;
        case u'八': digit = 8; break;
        case u'九': digit = 9; break;
        case u'万':
            // 万 scales everything gathered since the start or the last 万, not just the digit
            // before it: "十二万" is (10 + 2) * 10000.
            section = (section + digit) * 10000;
            total += section;
            section = 0;
            digit = 0;
            break;
        // A unit without a digit before it counts once, so "十二" is 10 + 2.
        case u'十': section += (digit ? digit : 1) * 10; digit = 0; break;
        case u'百': section += (digit ? digit : 1) * 100; digit = 0; break;
        case u'千': section += (digit ? digit : 1) * 1000; digit = 0; break;
        // Decimal digits end up here too, so a mixed text such as "1百" gives 0.
        default: return 0;
        }
        // A pathological run of units cannot overflow the result.
        if (total + section > 1000000000LL)
            return 0;
    }
    // The check in the loop keeps the sum within int; the digit still waiting is the ones place.
    return static_cast<int>(total + section + digit);
}

QString CaptionVocabulary::_normalize_chapter_label(const QString& raw)
{
    const QString text = raw.trimmed();
    if (all_digits(text))
        return text;
    const int value = _chinese_number_to_int(text);
    // 0 means no numeral was read, so the trimmed text itself becomes the label; "十二" becomes
    // "12".
    return value != 0 ? QString::number(value) : text;
}

}  // namespace quorvane
