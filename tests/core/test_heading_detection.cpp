// Heading recognition: numbering patterns, the cascade of numbering, style
// and outline level, and the size/bold ranking of documents without numbers.
#include "core/format/heading_formatter.h"

#include "common/doc_builder.h"

#include <gtest/gtest.h>

using namespace quorvane;
using fixtures::p;

namespace {

// The level a paragraph was recognised at, 0 when it was not.
int level_of(const HeadingDetection& d, int index)
{
    // The first hit ends the search, so an index filed under two levels would go unnoticed here.
    // Returning 0 for no hit is unambiguous because the recognised levels count from 1.
    for (const auto& [level, entries] : d)
        for (const auto& e : entries)
            if (e.first == index)
                return static_cast<int>(level);
    return 0;
}

// Gives one number per paragraph in document order, body text included, so an expected vector must
// have as many entries as the document has paragraphs. Detection runs once for the whole document,
// which matters because the size ranking compares paragraphs with one another.
std::vector<int> levels(docx::Document& doc)
{
    const HeadingDetection d = HeadingFormatter::detect_headings(doc);
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(doc.paragraphs().size()); ++i)
        out.push_back(level_of(d, i));
    return out;
}

QString sized(const QString& text, double pt, bool bold)
{
    // w:sz counts half points, so 16 pt is written as 32 and 10.5 pt as 21. The cast drops
    // whatever is finer than half a point.
    QString rpr = QStringLiteral("<w:sz w:val=\"%1\"/>").arg(static_cast<int>(pt * 2));
    if (bold)
        rpr.prepend("<w:b/>");
    return p(text, {}, {}, rpr);
}

}  // namespace

TEST(HeadingDetection, RecognitionTable)
{
    // The two expectations are separate because a pattern match alone does not make a heading: "①
    // 概述" matches and still gets level 0. "10.5%的增长" reads as an x.y number and becomes level 2,
    // while the same text with a closing "。" is turned down as a sentence.
    struct Case { const char* text; int level; bool numbered; };
    const Case cases[] = {
        {"第一章 绪论", 1, true}, {"第1章", 1, true}, {"一、背景", 1, true}, {"1. 引言", 1, true},
        {"1、引言", 1, true}, {"十一、结论", 1, true},
        {"（一）方法", 2, true}, {"(一)方法", 2, true}, {"（一)方法", 2, true}, {"1.1 背景", 2, true},
        {"第一节", 2, true}, {"第1节", 2, true},
        // Numbered list items ("① 概述", "1）概述", "a. 细节") match a pattern but are no headings.
        {"1.1.1 数据", 3, true}, {"① 概述", 0, true}, {"1）概述", 0, true}, {"1) 概述", 0, true}, {"12)", 0, true},
        {"1.1.1.1 细节", 4, true}, {"a. 细节", 0, true}, {"a、细节", 0, true},
        {"1.1.1.1.1", 5, true}, {"A. Introduction", 5, true}, {"A、总则", 5, true},
        {"１、全角", 1, true}, {"１.１ 全角", 2, true}, {"10.5%的增长", 2, true},
        {"1 引言", 0, false}, {"第1.1节", 0, false}, {"⑤ 概述", 0, false}, {"Abstract", 0, false},
        // Matches a pattern but is body-like, so never a heading.
        {"10.5%的增长。", 0, true},
        // Edge white space (including U+3000 and U+00A0) is not part of the text.
        {"\u3000\u00a0第二章 方法 ", 1, true},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        // The matcher is handed trimmed text, whereas detect_headings below gets the paragraph
        // with its edge spaces and has to trim by itself.
        EXPECT_EQ(HeadingFormatter::_match_numbered_level(text.trimmed()).has_value(), c.numbered);
        auto doc = fixtures::make_document(p(text));
        const HeadingDetection d = HeadingFormatter::detect_headings(*doc);
        EXPECT_EQ(level_of(d, 0), c.level);
        // Level 0 is no key of the result, so the lookup is made for recognised rows alone. With
        // one paragraph in the document, its level must hold exactly one entry, carrying the
        // trimmed text.
        if (c.level) {
            const auto& entries = d.at(static_cast<HeadingLevel>(c.level));
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].second, text.trimmed());
        }
    }
}

TEST(HeadingDetection, ResultHasEveryLevelSortedByIndex)
{
    // An H2 comes before the first H1 and a body paragraph sits between them, so the indices
    // checked below are positions in the document, not positions among the headings.
    auto doc = fixtures::make_document(p("1.1 背景") + p("第一章 绪论") + p("正文。") + p("1.2 方法") +
                                       p("第二章 结果"));
    const HeadingDetection d = HeadingFormatter::detect_headings(*doc);
    // The five levels are present even when nothing was found for them, which lets callers use
    // at() without testing for the key first.
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d.begin()->first, HeadingLevel::H1);
    EXPECT_EQ(d.at(HeadingLevel::H1), (std::vector<HeadingEntry>{{1, "第一章 绪论"}, {4, "第二章 结果"}}));
    EXPECT_EQ(d.at(HeadingLevel::H2), (std::vector<HeadingEntry>{{0, "1.1 背景"}, {3, "1.2 方法"}}));
    EXPECT_TRUE(d.at(HeadingLevel::H3).empty());
}

TEST(HeadingDetection, BodyLikeTextAndLengthLimits)
{
    const QString filler(48, QChar(0x5b57));  // 字
    // "1、" + 48 characters = 50: still a heading; one more and it is a sentence.
    auto doc = fixtures::make_document(p("1、" + filler) + p("1、" + filler + "字") + p("1. Intro.") +
                                       sized(QString(50, QChar(0x5b57)), 16, true) +
                                       sized(QString(51, QChar(0x5b57)), 16, true));
    // The bold 50-character line gets 0 here although it is short enough: the numbered first
    // paragraph has switched the size ranking off. The next document holds the same two sized
    // lines without a number, and there the 50-character one ranks as level 1.
    EXPECT_EQ(levels(*doc), (std::vector<int>{1, 0, 0, 0, 0}));

    auto ranked = fixtures::make_document(sized(QString(50, QChar(0x5b57)), 16, true) +
                                          sized(QString(51, QChar(0x5b57)), 16, true));
    EXPECT_EQ(levels(*ranked), (std::vector<int>{1, 0}));
    // A character outside the basic plane counts once.
    EXPECT_FALSE(HeadingFormatter::_is_body_like_text(QString(49, QChar(0x5b57)) + QString(50, QChar(0x20)) +
                                                      QString::fromUtf8("𠀀")));
    // The text above is 49 + 50 + 1 = 100 characters but 101 UTF-16 units, and it still passes.
    // With 101 failing here, the limit is 100 characters inclusive, counted by code point.
    EXPECT_TRUE(HeadingFormatter::_is_body_like_text(QString(101, QChar(0x5b57))));
    // Only characters outside the basic plane: 100 of them are 200 UTF-16 units.
    EXPECT_FALSE(HeadingFormatter::_is_body_like_text(QString::fromUtf8("𠀀").repeated(100)));
    EXPECT_TRUE(HeadingFormatter::_is_body_like_text(QString::fromUtf8("𠀀").repeated(101)));
}

TEST(HeadingDetection, CascadeOfNumberingStyleAndOutline)
{
    // T2 and T2b differ by one space in the style name. The ids give no hint of a level, so the
    // level of T2 must come from the name "标题 2".
    const QString styles =
        "<w:style w:type=\"paragraph\" w:styleId=\"T2\"><w:name w:val=\"标题 2\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"T2b\"><w:name w:val=\"标题2\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"H6\"><w:name w:val=\"Heading 6\"/></w:style>";
    auto doc = fixtures::make_document(
        p("1.1 背景", "Heading1") +                            // numbering before style
        p("研究背景", "T2") +                                  // 标题 2
        p("无空格样式", "T2b") + p("六级", "H6") +             // not in the style table
        p("大纲一", {}, "<w:outlineLvl w:val=\"0\"/>") +
        p("大纲五", {}, "<w:outlineLvl w:val=\"4\"/>") +
        p("大纲六", {}, "<w:outlineLvl w:val=\"5\"/>") +
        p("坏大纲", {}, "<w:outlineLvl w:val=\"x\"/>") +
        p("正文段落", "Heading3", {}, {}) +
        p("第一章 绪论"),
        styles);
    // w:outlineLvl counts from zero: 0 gives level 1 and 4 gives level 5, while 5 is past the last
    // level and "x" is no number, so both leave the paragraph as body text. "1.1 背景" is level 2 in
    // spite of its Heading1 style.
    EXPECT_EQ(levels(*doc), (std::vector<int>{2, 2, 0, 0, 1, 5, 0, 0, 3, 1}));
    EXPECT_EQ(HeadingFormatter::STYLE_MAP().value("heading 4"), HeadingLevel::H4);
    EXPECT_EQ(HeadingFormatter::STYLE_MAP().value("标题 5"), HeadingLevel::H5);
    EXPECT_FALSE(HeadingFormatter::STYLE_MAP().contains("Heading 6"));
}

TEST(HeadingDetection, RankingExamples)
{
    // The expected levels follow from the rank r among N candidates: floor(5r / N) + 1, and one
    // level higher for bold, but not above 1. In "three", r = 1 gives floor(1.67) + 1 = 2, raised
    // to 1 by bold; r = 2 is plain and gives floor(3.33) + 1 = 4.
    struct Case { const char* name; std::vector<std::pair<double, bool>> paras; std::vector<int> expected; };
    const Case cases[] = {
        {"three", {{22, true}, {16, true}, {14, false}}, {1, 1, 4}},
        {"ten plain", {{30, false}, {28, false}, {26, false}, {24, false}, {22, false}, {20, false},
                       {18, false}, {16, false}, {14, false}, {12, false}},
         {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
        {"four plain", {{20, false}, {18, false}, {16, false}, {14, false}}, {1, 2, 3, 4}},
        {"seven bold", {{22, true}, {20, true}, {18, true}, {16, true}, {14, true}, {12, true}, {10, true}},
         {1, 1, 1, 2, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The texts carry no leading number, style or outline level, since any of these would end
        // the ranking this test is about.
        QString body;
        for (const auto& [size, bold] : c.paras)
            body += sized(QStringLiteral("小标题%1").arg(size), size, bold);
        auto doc = fixtures::make_document(body);
        EXPECT_EQ(levels(*doc), c.expected);
    }
}

TEST(HeadingDetection, RankingOrderAndCandidates)
{
    // Same size: bold first, then smaller indent, then document order.
    auto doc = fixtures::make_document(
        p("缩进", {}, "<w:ind w:left=\"480\"/>", "<w:sz w:val=\"32\"/>") +
        p("悬挂", {}, "<w:ind w:left=\"480\" w:hanging=\"480\"/>", "<w:sz w:val=\"32\"/>") +
        p("加粗", {}, {}, "<w:b/><w:sz w:val=\"32\"/>") +
        p("无格式") +
        p("更小", {}, {}, "<w:sz w:val=\"20\"/>"));
    // Sorted: 加粗(r0), 悬挂(r1), 缩进(r2), 更小(r3); N = 4.
    EXPECT_EQ(levels(*doc), (std::vector<int>{3, 2, 1, 0, 4}));

    // Bold: explicit on plus a run without w:b is bold; on plus off is not.
    auto bold = fixtures::make_document(
        "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>甲</w:t></w:r><w:r><w:t>乙</w:t></w:r></w:p>"
        "<w:p><w:r><w:rPr><w:b w:val=\"1\"/></w:rPr><w:t>丙</w:t></w:r>"
        "<w:r><w:rPr><w:b w:val=\"0\"/></w:rPr><w:t>丁</w:t></w:r></w:p>");
    // Neither paragraph has a font size, so bold alone decides whether it is a candidate: the
    // first ranks as level 1 and the second, with one run switched off, stays body text.
    const auto& ps = bold->paragraphs();
    EXPECT_TRUE(HeadingFormatter::_is_bold(ps[0]));
    EXPECT_FALSE(HeadingFormatter::_is_bold(ps[1]));
    EXPECT_EQ(levels(*bold), (std::vector<int>{1, 0}));
}

TEST(HeadingDetection, OneNumberedHeadingDisablesRanking)
{
    // The 22 pt bold line would lead a ranking, but gets 0 as soon as other paragraphs are
    // recognised by style, outline level or number. Those three sources do work side by side in
    // one document.
    auto doc = fixtures::make_document(sized("大号标题", 22, true) + p("研究背景", "Heading2") +
                                       p("大纲", {}, "<w:outlineLvl w:val=\"2\"/>") + p("正文在这里。") +
                                       p("1.1.1 数据"));
    EXPECT_EQ(levels(*doc), (std::vector<int>{0, 2, 3, 0, 3}));
}

TEST(HeadingDetection, FormattingFactsComeFromOwnMarkup)
{
    auto doc = fixtures::make_document(
        "<w:p><w:pPr><w:ind w:left=\"400\" w:firstLine=\"200\"/></w:pPr>"
        "<w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr><w:t>a</w:t></w:r>"
        "<w:r><w:rPr><w:sz w:val=\"44\"/></w:rPr><w:t>b</w:t></w:r><w:r><w:t>c</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>无</w:t></w:r></w:p>");
    const auto& ps = doc->paragraphs();
    // The largest w:sz among the runs counts: 44 half points are 22 pt. The run without a size
    // does not lower the result.
    EXPECT_EQ(HeadingFormatter::_max_font_size(ps[0]), 22.0);
    // Left and first-line indent add up: 400 + 200 = 600 twips, and at 20 twips to the point that
    // is 30. A hanging indent is taken off instead, as the ranking order test relies on.
    EXPECT_DOUBLE_EQ(HeadingFormatter::_indent_value(ps[0]), 30.0);
    EXPECT_FALSE(HeadingFormatter::_max_font_size(ps[1]));
    EXPECT_DOUBLE_EQ(HeadingFormatter::_indent_value(ps[1]), 0.0);
    EXPECT_FALSE(HeadingFormatter::_is_bold(ps[1]));
}
