// The quick UTF-8 conversion gives exactly what QString::fromUtf8 gives,
// for well-formed text and for every kind of damage.

#include "docx/utf8.h"

#include <gtest/gtest.h>

#include <string>

TEST(Utf8, SameAsQtForWellFormedAndDamagedInput)
{
    const std::string cases[] = {
        "",
        "plain ASCII text 123",
        "第一章 绪论，（如图所示）。",
        "\xC2\xA0\xE3\x80\x80 blanks",                // U+00A0, U+3000
        "emoji \xF0\x9F\x98\x80 and \xF4\x8F\xBF\xBF",  // U+1F600, U+10FFFF
        "\xEF\xBB\xBF" "after a byte order mark",
        "lone \x80 continuation",
        "truncated \xE4\xB8",
        "truncated at end \xF0\x9F\x98",
        "overlong \xC0\xAF and \xE0\x80\xAF",
        "surrogate \xED\xA0\x80",
        "beyond \xF4\x90\x80\x80",
        "bad lead \xF8\x88\x80\x80\x80",
        "\xE4\xB8\xAD\xE6\x96\x87",
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        const QString quick = docx::detail::utf8_to_qstring(c.data(), c.size());
        const QString qt = QString::fromUtf8(c.data(), qsizetype(c.size()));
        EXPECT_EQ(quick, qt);
        EXPECT_EQ(quick.isNull(), qt.isNull());
    }
}

TEST(Utf8, LongCjkTextKeepsNoUnusedRoom)
{
    // Three bytes a character in UTF-8, one UTF-16 unit: a paragraph's
    // text is cached, and must not keep the room of its byte count.
    std::string cjk;
    for (int i = 0; i < 200; ++i)
        cjk += "\xE4\xB8\xAD\xE6\x96\x87";  // 中文
    const std::string mixed = cjk + " Transformer 模型";
    for (const std::string& c : {cjk, mixed}) {
        const QString quick = docx::detail::utf8_to_qstring(c.data(), c.size());
        EXPECT_EQ(quick, QString::fromUtf8(c.data(), qsizetype(c.size())));
        EXPECT_LE(quick.capacity(), quick.size() + 16);
    }
}
