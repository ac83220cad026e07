#pragma once
// UTF-8 to QString for the text libxml2 hands out. The parser has checked
// that text already, and almost all of it is ASCII or CJK, for which a plain
// loop is several times quicker than the general converter. Anything this
// loop does not take as well-formed (and a leading byte order mark) goes to
// QString::fromUtf8, so the result is always the same as its.

#include <QString>

#include <cstddef>

namespace docx::detail {

inline QString utf8_to_qstring(const char* s, std::size_t n)
{
    const auto* in = reinterpret_cast<const unsigned char*>(s);
    if (n == 0 || (n >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF))
        return QString::fromUtf8(s, qsizetype(n));
    QString out(qsizetype(n), Qt::Uninitialized);  // never more UTF-16 units than bytes
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    char16_t* const start = d;
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = in[i];
        if (c < 0x80) {
            *d++ = char16_t(c);
            ++i;
        } else if (c >= 0xC2 && c < 0xE0) {
            if (i + 1 >= n || (in[i + 1] & 0xC0) != 0x80)
                return QString::fromUtf8(s, qsizetype(n));
            *d++ = char16_t(((c & 0x1F) << 6) | (in[i + 1] & 0x3F));
            i += 2;
        } else if (c >= 0xE0 && c < 0xF0) {
            if (i + 2 >= n || (in[i + 1] & 0xC0) != 0x80 || (in[i + 2] & 0xC0) != 0x80)
                return QString::fromUtf8(s, qsizetype(n));
            const unsigned u = ((c & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F);
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))  // overlong, or a surrogate
                return QString::fromUtf8(s, qsizetype(n));
            *d++ = char16_t(u);
            i += 3;
        } else if (c >= 0xF0 && c < 0xF5) {
            if (i + 3 >= n || (in[i + 1] & 0xC0) != 0x80 || (in[i + 2] & 0xC0) != 0x80 ||
                (in[i + 3] & 0xC0) != 0x80)
                return QString::fromUtf8(s, qsizetype(n));
            const unsigned u = ((c & 0x07) << 18) | ((in[i + 1] & 0x3F) << 12) | ((in[i + 2] & 0x3F) << 6) |
                               (in[i + 3] & 0x3F);
            if (u < 0x10000 || u > 0x10FFFF)
                return QString::fromUtf8(s, qsizetype(n));
            *d++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
            *d++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            i += 4;
        } else {
            return QString::fromUtf8(s, qsizetype(n));
        }
    }
    const qsizetype used = qsizetype(d - start);
    // CJK text takes three bytes a character and one UTF-16 unit: a
    // paragraph's text would keep three times the room it needs for as long
    // as it is cached, so text that came out much shorter gets a fitting copy.
    if (qsizetype(n) - used > 32 && used < qsizetype(n) / 4 * 3)
        return QString(reinterpret_cast<const QChar*>(start), used);
    out.truncate(used);
    return out;
}

}  // namespace docx::detail
