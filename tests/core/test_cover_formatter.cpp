// Cover recognition and restyling on small documents built in code.
#include "common/doc_builder.h"
#include "core/format/cover_formatter.h"
#include "core/format/module_defaults.h"
#include "docx/errors.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

using namespace quorvane;
using docx::Element;
using docx::HeaderFooterKind;
using docx::HeaderFooterType;

namespace {

const QString PAGE_BREAK = QStringLiteral("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>");
// Ends a section that holds the cover alone.
const QString COVER_SECTION_END = QStringLiteral("<w:p><w:pPr><w:sectPr/></w:pPr></w:p>");

QString paragraphs(const QStringList& texts)
{
    QString xml;
    for (const QString& t : texts)
        xml += fixtures::p(t);
    return xml;
}

// A config whose four text styles carry distinct sizes, so the role a
// paragraph was given can be read off its w:sz.
QVariantMap role_config()
{
    QVariantMap cfg = default_cover_config();
    auto set_size = [&](const char* key, double pt) {
        QVariantMap m = cfg[key].toMap();
        m["font_size"] = pt;
        cfg[key] = m;
    };
    set_size("title", 30);
    set_size("subtitle", 20);
    set_size("unit", 11);
    set_size("date", 9);
    return cfg;
}

// 'T', 'S', 'U', 'D' for the role a paragraph's first run was styled with,
// '-' when it was not styled.
char role_of(const docx::Paragraph& p)
{
    const auto runs = p.runs();
    if (runs.empty())
        return '?';
    const QString sz = runs.front().properties().child("w:sz").attr("w:val");
    if (sz == "60") return 'T';
    if (sz == "40") return 'S';
    if (sz == "22") return 'U';
    if (sz == "18") return 'D';
    return '-';
}

QString roles(docx::Document& doc)
{
    QString out;
    for (const auto& p : doc.paragraphs()) {
        if (!p.text().trimmed().isEmpty())
            out += QChar(role_of(p));
    }
    return out;
}

Element first_sect_pr(docx::Document& doc)
{
    return doc.sections().front().sect_pr;
}

QString part_text(Element root)
{
    QString text;
    for (const Element& t : root.descendants("w:t"))
        text += t.text();
    return text;
}

// What section `s` shows for a kind, without creating anything.
QString shown_text(docx::Document& doc, int s, HeaderFooterType type, HeaderFooterKind kind)
{
    for (int i = s; i >= 0; --i) {
        Element own = doc.own_header_footer(i, type, kind);
        if (own)
            return part_text(own);
    }
    return {};
}

void fill_part(Element root, const QString& text)
{
    docx::Paragraph p(root.child("w:p"));
    ASSERT_FALSE(p.empty());
    p.add_run(text);
}

}  // namespace

TEST(CoverFormatter, FiveLineThesisCoverWithDefaults)
{
    auto doc = fixtures::make_document(
        paragraphs({"XX大学", "本科毕业论文", "题目：……", "计算机学院", "2024年5月"}) + COVER_SECTION_END +
        paragraphs({"第一章 绪论", "正文"}));
    fill_part(doc->create_header_footer(0, HeaderFooterType::Footer, HeaderFooterKind::Default), "第1页");
    const int count = CoverFormatter::format_document(*doc, default_cover_config());
    EXPECT_EQ(count, 4);

    auto out = fixtures::reopen(*doc);
    const auto& ps = out->paragraphs();
    struct Expect {
        int index;
        const char* font;
        const char* sz;
        bool bold;
        const char* before;
        const char* after;
    };
    const Expect expected[] = {
        {0, "黑体", "44", true, "1920", "360"},  // title
        {1, "宋体", "28", false, "0", "1440"},   // subtitle
        {3, "宋体", "24", false, "1200", "200"}, // unit
        {4, "宋体", "24", false, "0", "0"},      // date
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.index);
        const docx::Paragraph& p = ps[e.index];
        EXPECT_EQ(p.properties().child("w:jc").attr("w:val"), "center");
        EXPECT_EQ(p.properties().child("w:spacing").attr("w:before"), e.before);
        EXPECT_EQ(p.properties().child("w:spacing").attr("w:after"), e.after);
        const Element rpr = p.runs().front().properties();
        // Chinese fonts go to the East Asian slot only.
        EXPECT_FALSE(rpr.child("w:rFonts").has_attr("w:ascii"));
        EXPECT_FALSE(rpr.child("w:rFonts").has_attr("w:hAnsi"));
        EXPECT_EQ(rpr.child("w:rFonts").attr("w:eastAsia"), e.font);
        EXPECT_EQ(rpr.child("w:sz").attr("w:val"), e.sz);
        EXPECT_EQ(rpr.child("w:b").attr("w:val", "1") != "0", e.bold);
        EXPECT_EQ(rpr.child("w:i").attr("w:val"), "0");
        EXPECT_EQ(rpr.child("w:color").attr("w:val"), "000000");
    }
    // The third line and everything after the page break are left alone.
    for (int i : {2, 6, 7}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(ps[i].properties().child("w:jc").empty());
        EXPECT_TRUE(ps[i].runs().front().properties().child("w:sz").empty());
    }
    // Texts are never changed.
    EXPECT_EQ(ps[2].text(), "题目：……");
    EXPECT_EQ(ps[4].text(), "2024年5月");

    const Element sect = first_sect_pr(*out);
    const Element mar = sect.child("w:pgMar");
    EXPECT_EQ(mar.attr("w:top"), "1587");
    EXPECT_EQ(mar.attr("w:bottom"), "1587");
    EXPECT_EQ(mar.attr("w:left"), "1474");
    EXPECT_EQ(mar.attr("w:right"), "1474");
    ASSERT_EQ(sect.children("w:vAlign").size(), 1u);
    EXPECT_EQ(sect.child("w:vAlign").attr("w:val"), "center");
    EXPECT_FALSE(sect.child("w:titlePg").empty());
}

TEST(CoverFormatter, DateAndUnitLineRules)
{
    struct Case {
        const char* name;
        QString body;
        const char* roles;  // per non-empty paragraph, in order
        int count;
    };
    const Case cases[] = {
        {"three lines with a numeric date", paragraphs({"标题", "副标题", "2024-05-20"}) + PAGE_BREAK + fixtures::p("正文"),
         "TSD-", 3},
        {"five lines without a date", paragraphs({"标题", "副标题", "题目", "单位", "张三"}) + PAGE_BREAK, "TS-UD", 4},
        {"only the third line is a date", paragraphs({"标题", "副标题", "2024.5.20", "单位", "张三"}) + PAGE_BREAK,
         "TSD--", 3},
        {"the word 日期", paragraphs({"标题", "副标题", "题目", "提交日期：", "指导教师"}) + PAGE_BREAK, "TSUD-", 4},
        {"date in any case", paragraphs({"Title", "Sub", "Topic", "Submission date: soon", "Tutor"}) + PAGE_BREAK,
         "TSUD-", 4},
        {"the last date match wins", paragraphs({"标题", "副标题", "2023年1月", "单位", "2024 年 5 月", "备注"}) + PAGE_BREAK,
         "TS-UD-", 4},
        {"three lines without a date", paragraphs({"标题", "副标题", "题目"}) + PAGE_BREAK, "TS-", 2},
        {"two lines", paragraphs({"标题", "副标题"}) + PAGE_BREAK + fixtures::p("正文"), "TS-", 2},
        {"one line", fixtures::p("标题") + PAGE_BREAK + paragraphs({"正文", "正文"}), "T--", 1},
        {"no page break: everything is cover",
         paragraphs({"标题", "", "副标题", "甲", "乙", "丙"}) + fixtures::p("　") + fixtures::p("最后一段"), "TS--UD", 4},
        {"a page-break paragraph with text belongs to the cover",
         paragraphs({"标题", "副标题", "题目", "单位"}) +
             "<w:p><w:r><w:t>2024年5月</w:t></w:r><w:r><w:br w:type=\"page\"/></w:r></w:p>" + fixtures::p("正文"),
         "TS-UD-", 4},
        {"blank lines before the cover are skipped", fixtures::p("") + fixtures::p(" ") +
             paragraphs({"标题", "副标题", "题目", "单位", "2024年5月"}) + PAGE_BREAK + fixtures::p("2024年6月"),
         "TS-UD-", 4},
        {"a new-page section break ends the cover",
         paragraphs({"标题", "副标题", "单位"}) +
             "<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:pPr>"
             "<w:r><w:t>2024年5月</w:t></w:r></w:p>" +
             paragraphs({"摘要", "正文", "2025年1月"}),
         "TSUD---", 4},
        {"a continuous section break does not",
         paragraphs({"标题", "副标题", "题目"}) +
             "<w:p><w:pPr><w:sectPr><w:type w:val=\"continuous\"/></w:sectPr></w:pPr></w:p>" +
             paragraphs({"单位", "2024年5月"}) + PAGE_BREAK + fixtures::p("正文"),
         "TS-UD-", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = fixtures::make_document(c.body);
        EXPECT_EQ(CoverFormatter::format_document(*doc, role_config()), c.count);
        EXPECT_EQ(roles(*doc), QString::fromLatin1(c.roles));
    }
}

TEST(CoverFormatter, FormLinesKeepTheirLook)
{
    // Covers laid out as forms: a label and its fill-in after a tab,
    // underlined, after a colon or a blank, or as blanks to write on. None of
    // them is the title, the unit or the date line: each keeps its size and
    // alignment (here the author's 16 pt, left), all alike. Only the free
    // lines are restyled.
    const QString form = "<w:sz w:val=\"32\"/>";
    auto line = [&](const QString& text) { return fixtures::p(text, {}, "<w:jc w:val=\"left\"/>", form); };
    auto underlined = [&](const QString& label, const QString& value) {
        return "<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr><w:r><w:rPr>" + form + "</w:rPr><w:t xml:space=\"preserve\">" +
               label + "</w:t></w:r><w:r><w:rPr>" + form + "<w:u w:val=\"single\"/></w:rPr><w:t xml:space=\"preserve\">" +
               value + "</w:t></w:r></w:p>";
    };
    const QString head = fixtures::p("毕业论文", {}, {}, "<w:sz w:val=\"72\"/>") +
                         fixtures::p("股权众筹平台研究与设计", {}, {}, "<w:sz w:val=\"44\"/>");
    const QString tail = fixtures::p("2019年5月25日") + PAGE_BREAK + fixtures::p("摘要") + fixtures::p("正文。");
    struct Case {
        const char* name;
        QString form_lines;
        int lines;  // non-empty form lines
    };
    const Case cases[] = {
        {"underlined fill-ins", underlined("学    院", "   应用数学学院   ") + underlined("指导教师", "   蔡前凤   ") +
                                    underlined("", "    （信息安全方向)    "),
         3},
        {"a tab before the value", line("学　　号\t3114008254") + line("起止日期\t2019.1—2019.5"), 2},
        {"a label, a colon or a blank, the value",
         line("论文题目：基于区块链的私有链实现") + line("学 生 姓 名  方彦凯") + line("设计地点：实验楼"), 3},
        {"blanks to write on", line("姓名：________") + line("学号＿＿＿＿＿＿"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = fixtures::make_document(head + c.form_lines + tail);
        EXPECT_EQ(CoverFormatter::format_document(*doc, role_config()), 2);
        // The thesis kind keeps its look; title and date are restyled, the
        // form's lines keep the author's look.
        EXPECT_EQ(roles(*doc), "-T" + QString(c.lines, QLatin1Char('-')) + "D--");
        for (const auto& p : doc->paragraphs()) {
            if (p.text().trimmed().isEmpty() || !p.properties().child("w:jc") ||
                p.properties().child("w:jc").attr("w:val") != "left")
                continue;
            for (const auto& r : p.runs())
                EXPECT_EQ(r.properties().child("w:sz").attr("w:val"), "32") << p.text().toStdString();
        }
    }
    // A title that only begins with a label's word is a free line.
    auto doc = fixtures::make_document(fixtures::p("学院教务管理系统的设计") + fixtures::p("本科毕业论文") +
                                       fixtures::p("2019年5月") + PAGE_BREAK + fixtures::p("摘要"));
    EXPECT_EQ(CoverFormatter::format_document(*doc, role_config()), 3);
    EXPECT_EQ(roles(*doc), "TSD-");
}

TEST(CoverFormatter, AThesisKindLineIsNoTitleWhereTheTitleFollows)
{
    // Lines naming the thesis's kind, and lines that only share its words.
    struct Line {
        const char* text;
        bool kind;
    };
    const Line lines[] = {
        {"毕业论文", true},
        {"本科毕业论文（设计）", true},
        {"本科毕业设计（论文）", true},
        {"毕 业 设 计 (论 文)", true},
        {"硕士学位论文", true},
        {"学士学位论文", true},
        {"大连民族大学本科毕业论文", true},
        {"毕业设计说明书", true},
        {"Bachelor's Thesis", true},
        {"论文", false},
        {"设计", false},
        {"学位论文仓库管理及优化系统", false},
        {"本科毕业设计管理系统的设计与实现", false},
        {"成都信息工程大学", false},
        {"学院教务管理系统的设计", false},
    };
    for (const Line& l : lines)
        EXPECT_EQ(cover::is_kind_line(QString::fromUtf8(l.text)), l.kind) << l.text;

    // On a cover, the kind in the largest type, then the thesis's title: the
    // title is the title, the kind keeps the author's look. Only where no
    // title follows it before the form is the kind the largest free line.
    const QString big = "<w:sz w:val=\"72\"/>", mid = "<w:sz w:val=\"44\"/>";
    const QString form = fixtures::p("学生姓名：方彦凯") + fixtures::p("指导教师：蔡前凤");
    const QString tail = PAGE_BREAK + fixtures::p("摘要") + fixtures::p("正文。");
    struct Case {
        const char* name;
        QString cover;
        const char* roles;
    };
    const Case cases[] = {
        {"kind, title, form, date",
         fixtures::p("本科毕业设计（论文）", {}, {}, big) + fixtures::p("") +
             fixtures::p("基于node.js的购物商城", {}, {}, mid) + form + fixtures::p("2018年6月"),
         "-T--D--"},
        {"kind, title, subtitle",
         fixtures::p("毕业论文", {}, {}, big) + fixtures::p("股权众筹平台研究", {}, {}, mid) +
             fixtures::p("——以区块链为例") + form + fixtures::p("2019年5月"),
         "-TS--D--"},
        {"the title above the kind", fixtures::p("股权众筹平台研究", {}, {}, big) + fixtures::p("本科毕业论文") + form,
         "TS----"},
        {"no title before the form", fixtures::p("硕士学位论文", {}, {}, big) + form + fixtures::p("2019年5月"),
         "T--D--"},
        {"the title comes after the form",
         fixtures::p("本科毕业论文", {}, {}, big) + form + fixtures::p("股权众筹平台研究", {}, {}, mid),
         "T-----"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = fixtures::make_document(c.cover + tail);
        CoverFormatter::format_document(*doc, role_config());
        EXPECT_EQ(roles(*doc), QString::fromLatin1(c.roles));
    }
}

TEST(CoverFormatter, ARestyledLineDoesNotWrapWhereTheAuthorsDidNot)
{
    // A long title in 16 pt fits the column of an A4 page with Word's
    // margins (about 26 letters); at the configured 22 pt it would wrap, so
    // it keeps its size. A short one takes the configured size.
    const QString rpr = "<w:sz w:val=\"32\"/>";
    struct Case {
        const char* title;
        const char* size;
    };
    const Case cases[] = {
        {"基于区块链技术的股权众筹平台研究与设计实现", "32"},
        {"股权众筹平台研究", "44"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto doc = fixtures::make_document(fixtures::p(QString::fromUtf8(c.title), {}, {}, rpr) + fixtures::p("本科毕业论文") +
                                           PAGE_BREAK + fixtures::p("摘要"));
        CoverFormatter::format_document(*doc, default_cover_config());
        EXPECT_EQ(doc->paragraphs()[0].runs().front().properties().child("w:sz").attr("w:val"), c.size);
    }
}

TEST(CoverFormatter, ALineThatFilledTheAuthorsColumnShrinksWithTheCoversNarrowerOne)
{
    // The author's cover section is 9071 twips wide (left 1701, right 1134);
    // the cover's margins (1474 each) leave 8958. A title that nearly filled
    // the author's column at 22 pt would wrap in the new one: it shrinks with
    // the column. A shorter one keeps its size.
    const QString section_end = QStringLiteral(
        "<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
        "<w:pgMar w:top=\"1701\" w:right=\"1134\" w:bottom=\"1418\" w:left=\"1701\" w:header=\"851\" "
        "w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:pPr></w:p>");
    struct Case {
        const char* title;
        const char* size;
    };
    const Case cases[] = {
        {"基于node.js的移动端购物商城的设计与实现", "43"},
        {"移动端购物商城的设计与实现", "44"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto doc = fixtures::make_document(fixtures::p("本科毕业设计（论文）", {}, {}, "<w:sz w:val=\"52\"/>") +
                                           fixtures::p(QString::fromUtf8(c.title), {}, {}, "<w:sz w:val=\"44\"/>") +
                                           fixtures::p("学生姓名：方彦凯") + section_end + fixtures::p("摘要"));
        CoverFormatter::format_document(*doc, default_cover_config());
        EXPECT_EQ(first_sect_pr(*doc).child("w:pgMar").attr("w:left"), "1474");
        EXPECT_EQ(doc->paragraphs()[1].runs().front().properties().child("w:sz").attr("w:val"), c.size);
        // The kind line keeps the author's size.
        EXPECT_EQ(doc->paragraphs()[0].runs().front().properties().child("w:sz").attr("w:val"), "52");
    }
}

TEST(CoverFormatter, ATitleBlockSpacedByABlankLineKeepsItsSpacing)
{
    // A first page that no break ends opens with a title block (kind and
    // English title) and numbered headings follow. A blank line after the
    // block is the author's spacing: the restyled lines add none, which
    // would push the form below them onto the next page.
    for (const bool blank : {true, false}) {
        SCOPED_TRACE(blank);
        auto doc = fixtures::make_document(fixtures::p("学士学位论文", {}, {}, "<w:sz w:val=\"56\"/>") +
                                           fixtures::p("Bachelor's Thesis", {}, {}, "<w:sz w:val=\"40\"/>") +
                                           (blank ? fixtures::p("") : QString()) + fixtures::p("一、基本要求") +
                                           fixtures::p("本规范适用于学士学位论文。") + fixtures::p("二、格式") +
                                           fixtures::p("论文用A4纸打印。"));
        ASSERT_EQ(CoverFormatter::format_document(*doc, default_cover_config()), 2);
        const Element spacing = doc->paragraphs()[0].properties().child("w:spacing");
        EXPECT_EQ(spacing.attr("w:before", "none"), blank ? "none" : "1920");
    }
}

TEST(CoverFormatter, DisabledTextStylesStillSetThePage)
{
    QVariantMap cfg = default_cover_config();
    for (const char* key : {"title", "subtitle", "unit", "date"}) {
        QVariantMap m = cfg[key].toMap();
        m["enabled"] = false;
        cfg[key] = m;
    }
    QVariantMap page = cfg["page"].toMap();
    page["vertical_mode"] = "整体置顶";
    page["top_margin_cm"] = 3.0;
    cfg["page"] = page;

    auto doc = fixtures::make_document(
        paragraphs({"标题", "副标题", "题目", "单位", "2024年5月"}) + PAGE_BREAK,
        {});
    // Two stale vAlign entries: exactly one remains.
    Element sect = first_sect_pr(*doc);
    sect.add_child("w:vAlign").set_attr("w:val", QStringLiteral("bottom"));
    sect.add_child("w:vAlign").set_attr("w:val", QStringLiteral("both"));

    EXPECT_EQ(CoverFormatter::format_document(*doc, cfg), 0);
    auto out = fixtures::reopen(*doc);
    sect = first_sect_pr(*out);
    EXPECT_EQ(sect.child("w:pgMar").attr("w:top"), "1701");
    ASSERT_EQ(sect.children("w:vAlign").size(), 1u);
    EXPECT_EQ(sect.child("w:vAlign").attr("w:val"), "top");
    // The cover shows no header or footer: there is nothing to exclude.
    EXPECT_TRUE(sect.child("w:titlePg").empty());
    for (const auto& p : out->paragraphs()) {
        EXPECT_TRUE(p.properties().child("w:jc").empty());
        for (const auto& r : p.runs())
            EXPECT_TRUE(r.properties().child("w:sz").empty());
    }

    // One disabled style leaves only its line alone.
    cfg = role_config();
    QVariantMap subtitle = cfg["subtitle"].toMap();
    subtitle["enabled"] = false;
    cfg["subtitle"] = subtitle;
    auto doc2 = fixtures::make_document(paragraphs({"标题", "副标题", "题目", "单位", "2024年5月"}) + PAGE_BREAK);
    EXPECT_EQ(CoverFormatter::format_document(*doc2, cfg), 3);
    EXPECT_EQ(roles(*doc2), "T--UD");
}

TEST(CoverFormatter, NothingRecognisedLeavesTheDocumentAlone)
{
    const QString body = paragraphs({"标题", "副标题", "题目", "单位", "2024年5月"}) + PAGE_BREAK + fixtures::p("正文");
    QVariantMap no_detect = default_cover_config();
    no_detect["auto_detect_first_page"] = false;
    QVariantMap off = default_cover_config();
    off["enabled"] = false;

    struct Case {
        const char* name;
        QString body;
        QVariantMap config;
    };
    const Case cases[] = {
        {"auto-detection off", body, no_detect},
        {"cover formatting off", body, off},
        {"empty configuration", body, {}},
        {"no text at all", fixtures::p("") + PAGE_BREAK + fixtures::p(""), default_cover_config()},
        // A first page holding the abstract, the contents or a chapter is no cover.
        {"the abstract on page 1", paragraphs({"摘  要", "本文研究了一种方法。", "关键词：方法"}) + PAGE_BREAK +
                                       fixtures::p("第1章 绪论") + fixtures::p("正文"),
         default_cover_config()},
        {"the contents on page 1", paragraphs({"目录", "第1章 绪论\t1"}) + PAGE_BREAK + fixtures::p("正文"),
         default_cover_config()},
        {"a chapter on page 1 with no break after it", paragraphs({"第一章 引言", "短行", "另一行"}),
         default_cover_config()},
        // The abstract run in with its label, the English title and abstract
        // on the next page: abstract pages, not a cover over two pages.
        {"the abstract run in with its label, a section break after it",
         paragraphs({"【摘 要】同学聚会交友系统是一个用于班级同学增进友谊情感的系统。"}) +
             "<w:p><w:pPr><w:sectPr/></w:pPr><w:r><w:t>【关键词】Oracle，JSP</w:t></w:r></w:p>" +
             paragraphs({"Design of a Dating System", "【Abstract】The system is built on Oracle."}) + PAGE_BREAK +
             paragraphs({"目  录", "1 绪论\t1"}),
         default_cover_config()},
        {"摘要： before the abstract's text", paragraphs({"摘要：本文研究了一种方法", "关键词：方法"}) + PAGE_BREAK +
                                                  paragraphs({"目录", "第1章 绪论\t1"}),
         default_cover_config()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = fixtures::make_document(c.body);
        const int sections_before = static_cast<int>(doc->header_footer_roots().size());
        const QString left_before = first_sect_pr(*doc).child("w:pgMar").attr("w:left", "none");
        EXPECT_EQ(CoverFormatter::format_document(*doc, c.config), 0);
        EXPECT_EQ(static_cast<int>(doc->header_footer_roots().size()), sections_before);
        const Element sect = first_sect_pr(*doc);
        EXPECT_TRUE(sect.child("w:vAlign").empty());
        EXPECT_TRUE(sect.child("w:titlePg").empty());
        for (const auto& p : doc->paragraphs())
            EXPECT_TRUE(p.properties().child("w:jc").empty());
        EXPECT_EQ(sect.child("w:pgMar").attr("w:left", "none"), left_before);
    }
}

TEST(CoverFormatter, RunColoursFontsAndSpacing)
{
    // Title in two runs, one with a theme colour and theme fonts; the third
    // line's run has a colour of its own; the subtitle has spacing in lines.
    const QString body =
        "<w:p><w:r><w:rPr><w:rFonts w:asciiTheme=\"majorHAnsi\" w:eastAsiaTheme=\"majorEastAsia\"/><w:b/>"
        "<w:color w:val=\"4472C4\" w:themeColor=\"accent1\"/></w:rPr><w:t>XX</w:t></w:r>"
        "<w:r><w:t>大学</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:spacing w:beforeLines=\"100\" w:afterLines=\"50\" w:line=\"360\" w:lineRule=\"auto\"/>"
        "<w:jc w:val=\"left\"/></w:pPr><w:r><w:t>副标题</w:t></w:r></w:p>" +
        fixtures::p("学院", {}, {}, "<w:color w:val=\"123456\"/>") + fixtures::p("单位") + fixtures::p("2024年5月") +
        PAGE_BREAK;

    struct Case {
        const char* color_name;
        const char* expected;  // on every styled run; nullptr: the run keeps its own
    };
    const Case cases[] = {{"自动", "000000"}, {"深蓝", "002080"}, {"玫红", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color_name);
        QVariantMap cfg = default_cover_config();
        for (const char* key : {"title", "subtitle", "unit", "date"}) {
            QVariantMap m = cfg[key].toMap();
            m["color_name"] = QString::fromUtf8(c.color_name);
            m["italic"] = true;
            cfg[key] = m;
        }
        auto doc = fixtures::make_document(body);
        EXPECT_EQ(CoverFormatter::format_document(*doc, cfg), 4);
        auto out = fixtures::reopen(*doc);
        const auto& ps = out->paragraphs();
        for (int i : {0, 1, 3, 4}) {
            for (const auto& run : ps[i].runs()) {
                const Element rpr = run.properties();
                const Element color = rpr.child("w:color");
                if (c.expected) {
                    EXPECT_EQ(color.attr("w:val"), c.expected);
                    EXPECT_FALSE(color.has_attr("w:themeColor"));
                } else if (i == 0 && !color.empty()) {
                    EXPECT_EQ(color.attr("w:val"), "4472C4");
                }
                EXPECT_NE(rpr.child("w:i").attr("w:val", "1"), "0");
            }
        }
        // The unstyled third line keeps its colour whatever the setting.
        EXPECT_EQ(ps[2].runs().front().properties().child("w:color").attr("w:val"), "123456");

        const Element fonts = ps[0].runs().front().properties().child("w:rFonts");
        EXPECT_EQ(fonts.attr("w:eastAsia"), "黑体");
        EXPECT_EQ(fonts.attr("w:asciiTheme"), "majorHAnsi") << "Latin letters keep their theme font";
        EXPECT_FALSE(fonts.has_attr("w:eastAsiaTheme"));
        EXPECT_EQ(ps[0].runs()[1].properties().child("w:sz").attr("w:val"), "44");

        const Element spacing = ps[1].properties().child("w:spacing");
        EXPECT_EQ(spacing.attr("w:after"), "1440");
        EXPECT_FALSE(spacing.has_attr("w:beforeLines"));
        EXPECT_FALSE(spacing.has_attr("w:afterLines"));
        EXPECT_EQ(spacing.attr("w:line"), "360");
        EXPECT_EQ(ps[1].properties().child("w:jc").attr("w:val"), "center");
    }
}

TEST(CoverFormatter, MissingKeysTakeTheFormatterDefaults)
{
    // Only the switch: every style map is empty, so its defaults apply.
    auto doc = fixtures::make_document(paragraphs({"标题", "副标题", "题目", "单位", "日期：2024年5月"}) + PAGE_BREAK);
    EXPECT_EQ(CoverFormatter::format_document(*doc, {{"enabled", true}}), 4);
    const auto& ps = doc->paragraphs();
    const char* sizes[] = {"44", "28", nullptr, "24", "24"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Element rpr = ps[i].runs().front().properties();
        if (!sizes[i]) {
            EXPECT_TRUE(rpr.child("w:sz").empty());
            continue;
        }
        EXPECT_EQ(rpr.child("w:sz").attr("w:val"), sizes[i]);
        EXPECT_EQ(rpr.child("w:rFonts").attr("w:eastAsia"), "宋体");
        EXPECT_EQ(rpr.child("w:b").attr("w:val"), "0");
        EXPECT_EQ(rpr.child("w:color").attr("w:val"), "000000");
        EXPECT_EQ(ps[i].properties().child("w:jc").attr("w:val"), "center");
        EXPECT_EQ(ps[i].properties().child("w:spacing").attr("w:before"), "0");
    }
    const Element sect = first_sect_pr(*doc);
    EXPECT_EQ(sect.child("w:pgMar").attr("w:left"), "1474");
    EXPECT_EQ(sect.child("w:vAlign").attr("w:val"), "center");
    EXPECT_TRUE(sect.child("w:titlePg").empty()) << "no header or footer to exclude";
}

TEST(CoverFormatter, MarginsMustBeUsableNumbers)
{
    const QVariant bad_values[] = {QVariant(QStringLiteral("宽")), QVariant(-1.0), QVariant(true), QVariant(1e9)};
    for (const QVariant& bad : bad_values) {
        SCOPED_TRACE(bad.toString().toStdString());
        QVariantMap cfg = default_cover_config();
        QVariantMap page = cfg["page"].toMap();
        page["left_margin_cm"] = bad;
        cfg["page"] = page;
        auto doc = fixtures::make_document(paragraphs({"标题", "副标题"}) + PAGE_BREAK);
        try {
            CoverFormatter::format_document(*doc, cfg);
            ADD_FAILURE() << "no failure";
        } catch (const docx::InvalidValueError& e) {
            EXPECT_TRUE(e.message().contains("left_margin_cm")) << e.message().toStdString();
        }
    }
    // A new w:pgMar carries every attribute the schema requires.
    auto doc = fixtures::make_document(paragraphs({"标题"}) + PAGE_BREAK);
    first_sect_pr(*doc).remove_children("w:pgMar");
    QVariantMap cfg = default_cover_config();
    QVariantMap page = cfg["page"].toMap();
    page["right_margin_cm"] = QStringLiteral("2");
    cfg["page"] = page;
    EXPECT_EQ(CoverFormatter::format_document(*doc, cfg), 1);
    const Element mar = first_sect_pr(*doc).child("w:pgMar");
    EXPECT_EQ(mar.attr("w:right"), "1134");
    for (const char* a : {"w:top", "w:bottom", "w:left", "w:header", "w:footer", "w:gutter"})
        EXPECT_TRUE(mar.has_attr(a)) << a;
}

TEST(CoverFormatter, ValueTranslations)
{
    struct SizeCase {
        QVariant value;
        double pt;
    };
    const SizeCase sizes[] = {{QStringLiteral("二号"), 22}, {QStringLiteral("五号"), 10.5}, {QStringLiteral("八号"), 5},
                              {16, 16},                     {10.5, 10.5},                   {QStringLiteral(" 10.5 "), 10.5},
                              {QStringLiteral("大号"), 12}, {QStringLiteral("14pt"), 12},    {QString(), 12},
                              {-3, 12},                     {0, 12},                        {QVariant(), 12},
                              {5000, 12}};
    for (const SizeCase& c : sizes)
        EXPECT_DOUBLE_EQ(cover::_font_size(c.value), c.pt) << c.value.toString().toStdString();

    EXPECT_EQ(cover::_alignment("左对齐"), "left");
    EXPECT_EQ(cover::_alignment("居中对齐"), "center");
    EXPECT_EQ(cover::_alignment("右对齐"), "right");
    EXPECT_EQ(cover::_alignment("两端对齐"), "both");
    EXPECT_EQ(cover::_alignment("分散对齐"), "center");

    EXPECT_EQ(cover::_color("自动"), QString("000000"));
    EXPECT_EQ(cover::_color("深红"), QString("8B0000"));
    EXPECT_EQ(cover::_color("不存在"), std::nullopt);

    EXPECT_DOUBLE_EQ(cover::_pt(QVariant()), 0);
    EXPECT_DOUBLE_EQ(cover::_pt(QString()), 0);
    EXPECT_DOUBLE_EQ(cover::_pt(QStringLiteral("7.5")), 7.5);
    EXPECT_DOUBLE_EQ(cover::_pt(18.0), 18);
    EXPECT_DOUBLE_EQ(cover::_pt(-4), 0);

    for (const char* yes : {"2024年5月", "二〇二三年 2024 年 12 月", "2024/5/20", "2024-05-20", "2024.5.2",
                            "提交日期：", "DATE", "Date of submission", "２０２４年５月"})
        EXPECT_TRUE(cover::DATE_RE().match(QString::fromUtf8(yes)).hasMatch()) << yes;
    for (const char* no : {"二〇二三 年 四 月", "2024年", "24-5-20", "July, 2018", "计算机学院"})
        EXPECT_FALSE(cover::DATE_RE().match(QString::fromUtf8(no)).hasMatch()) << no;
}

TEST(CoverFormatterHeaderFooter, CoverPageEmptiedLaterPagesUntouched)
{
    // Section 0: cover and more pages, with a primary header and footer.
    // Section 1 inherits them.
    const QString body = paragraphs({"标题", "副标题", "单位", "2024年5月"}) + PAGE_BREAK + fixtures::p("摘要") +
                         "<w:p><w:pPr><w:sectPr/></w:pPr></w:p>" + fixtures::p("正文");
    auto doc = fixtures::make_document(body);
    fill_part(doc->create_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Default), "学位论文");
    fill_part(doc->create_header_footer(0, HeaderFooterType::Footer, HeaderFooterKind::Default), "第1页");

    EXPECT_EQ(CoverFormatter::format_document(*doc, default_cover_config()), 4);
    auto out = fixtures::reopen(*doc);
    ASSERT_EQ(out->sections().size(), 2u);
    for (HeaderFooterType type : {HeaderFooterType::Header, HeaderFooterType::Footer}) {
        const QString expected = type == HeaderFooterType::Header ? "学位论文" : "第1页";
        // The cover page has a part of its own, empty.
        const Element first = out->own_header_footer(0, type, HeaderFooterKind::First);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(part_text(first), "");
        EXPECT_FALSE(first.child("w:p").empty());
        // Every other page shows what it showed before.
        EXPECT_EQ(shown_text(*out, 0, type, HeaderFooterKind::Default), expected);
        EXPECT_EQ(shown_text(*out, 1, type, HeaderFooterKind::Default), expected);
    }
    EXPECT_FALSE(first_sect_pr(*out).child("w:titlePg").empty());

    // With the switch off nothing of the headers changes.
    auto doc2 = fixtures::make_document(body);
    fill_part(doc2->create_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Default), "学位论文");
    QVariantMap cfg = default_cover_config();
    cfg["exclude_header_footer"] = false;
    EXPECT_EQ(CoverFormatter::format_document(*doc2, cfg), 4);
    EXPECT_TRUE(first_sect_pr(*doc2).child("w:titlePg").empty());
    EXPECT_TRUE(doc2->own_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::First).empty());
}

TEST(CoverFormatterHeaderFooter, OwnFirstPagePartIsEmptiedButNotForOthers)
{
    const QString body = paragraphs({"标题", "副标题"}) + PAGE_BREAK + fixtures::p("摘要") +
                         "<w:p><w:pPr><w:sectPr><w:titlePg/></w:sectPr></w:pPr></w:p>" + fixtures::p("正文") +
                         "<w:p><w:pPr><w:sectPr><w:titlePg/></w:sectPr></w:pPr></w:p>" + fixtures::p("附录");

    // (a) The first section's own first-page header, which sections 1 and 2
    // inherit: the cover's copy is emptied, theirs keep the text.
    {
        auto doc = fixtures::make_document(body);
        Element header = doc->create_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::First);
        fill_part(header, "首页页眉");
        // A simple field and a hyperlink in the footer: both must go.
        Element footer = doc->create_header_footer(0, HeaderFooterType::Footer, HeaderFooterKind::First);
        Element fp = footer.child("w:p");
        fp.ensure_child("w:pPr").ensure_child("w:jc").set_attr("w:val", QStringLiteral("center"));
        Element field = fp.append_child("w:fldSimple");
        field.set_attr("w:instr", QStringLiteral(" PAGE "));
        field.append_child("w:r").append_child("w:t").set_text("1");

        EXPECT_EQ(CoverFormatter::format_document(*doc, default_cover_config()), 2);
        auto out = fixtures::reopen(*doc);
        EXPECT_EQ(part_text(out->own_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::First)), "");
        EXPECT_EQ(shown_text(*out, 1, HeaderFooterType::Header, HeaderFooterKind::First), "首页页眉");
        EXPECT_EQ(shown_text(*out, 2, HeaderFooterType::Header, HeaderFooterKind::First), "首页页眉");
        EXPECT_EQ(shown_text(*out, 1, HeaderFooterType::Footer, HeaderFooterKind::First), "1");

        const Element cover_footer = out->own_header_footer(0, HeaderFooterType::Footer, HeaderFooterKind::First);
        EXPECT_EQ(part_text(cover_footer), "");
        EXPECT_TRUE(cover_footer.descendants("w:fldSimple").empty());
        // The paragraph stays, with its properties.
        EXPECT_EQ(cover_footer.child("w:p").child("w:pPr").child("w:jc").attr("w:val"), "center");
    }

    // (b) One part referenced by the first section's first page and by the
    // second section's first page: the cover gets an emptied part of its own.
    {
        auto doc = fixtures::make_document(body);
        Element header = doc->create_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::First);
        fill_part(header, "共用页眉");
        const auto sections = doc->sections();
        Element reference;
        for (const Element& r : sections[0].sect_pr.children("w:headerReference")) {
            if (r.attr("w:type") == "first")
                reference = r;
        }
        ASSERT_FALSE(reference.empty());
        Element sect1 = sections[1].sect_pr;
        sect1.first_child().insert_before(reference.deep_copy());
        ASSERT_EQ(doc->own_header_footer(1, HeaderFooterType::Header, HeaderFooterKind::First), header);

        EXPECT_EQ(CoverFormatter::format_document(*doc, default_cover_config()), 2);
        auto out = fixtures::reopen(*doc);
        EXPECT_EQ(part_text(out->own_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::First)), "");
        EXPECT_EQ(shown_text(*out, 1, HeaderFooterType::Header, HeaderFooterKind::First), "共用页眉");
        EXPECT_EQ(shown_text(*out, 2, HeaderFooterType::Header, HeaderFooterKind::First), "共用页眉");
    }
}

TEST(CoverFormatter, TitleIsTheLargestLineAndRegistryLinesHaveNoRole)
{
    // A real cover: the classification block first, the school name in the
    // largest type, the thesis kind, the title, the author; spacer lines
    // between them; the abstract shares the first section.
    const QString big = "<w:sz w:val=\"52\"/>";
    const QString body = fixtures::p("分类号：TP319    UDC：D10621") + fixtures::p("密  级：公开") +
                         fixtures::p("") + fixtures::p("成都信息工程大学", {}, {}, big) + fixtures::p("") +
                         fixtures::p("学士学位论文", {}, {}, "<w:sz w:val=\"36\"/>") +
                         fixtures::p("选课系统的设计与实现", {}, {}, "<w:sz w:val=\"32\"/>") + fixtures::p("") +
                         fixtures::p("作者：张三") + fixtures::p("2024年5月") + PAGE_BREAK + fixtures::p("摘要") +
                         fixtures::p("本文研究选课。") + fixtures::p("第1章 绪论", "Heading1") + fixtures::p("正文。");
    auto doc = fixtures::make_document(body);
    first_sect_pr(*doc).ensure_child("w:pgMar").set_attr("w:left", 1800);
    // Title, subtitle and date: the line above the date is a form line
    // (作者：张三), no unit line.
    EXPECT_EQ(CoverFormatter::format_document(*doc, default_cover_config()), 3);
    auto out = fixtures::reopen(*doc);
    const auto& ps = out->paragraphs();
    auto size = [&](int i) { return ps[i].runs().front().properties().child("w:sz").attr("w:val"); };
    // The registry lines keep their look.
    EXPECT_TRUE(ps[0].runs().front().properties().child("w:sz").empty());
    EXPECT_TRUE(ps[1].runs().front().properties().child("w:sz").empty());
    // The configured title size (22 pt) would leave the school name smaller
    // than nothing else here, so it applies; the next line is the subtitle.
    EXPECT_EQ(size(3), "44");
    EXPECT_EQ(size(5), "28");
    EXPECT_EQ(ps[3].runs().front().properties().child("w:rFonts").attr("w:eastAsia"), "黑体");
    // A hand-laid cover keeps its spacing, and the pages sharing its section
    // keep their margins and vertical alignment.
    EXPECT_TRUE(ps[3].properties().child("w:spacing").empty());
    EXPECT_EQ(first_sect_pr(*out).child("w:pgMar").attr("w:left"), "1800");
    EXPECT_TRUE(first_sect_pr(*out).child("w:vAlign").empty());

    // A title configured smaller than another cover line keeps its own size.
    QVariantMap cfg = default_cover_config();
    QVariantMap title = cfg["title"].toMap();
    title["font_size"] = "小四";
    cfg["title"] = title;
    QVariantMap subtitle = cfg["subtitle"].toMap();
    subtitle["enabled"] = false;
    cfg["subtitle"] = subtitle;
    auto doc2 = fixtures::make_document(body);
    CoverFormatter::format_document(*doc2, cfg);
    EXPECT_EQ(doc2->paragraphs()[3].runs().front().properties().child("w:sz").attr("w:val"), "52");
}

TEST(CoverFormatter, ACoverWordLaidOutOverTwoPagesKeepsItsMargins)
{
    // No break ends the cover: its section holds the English title page as
    // well, which Word began on a new page (w:lastRenderedPageBreak). The
    // cover's margins would move that page's lines onto a third page; they
    // are set only where nothing says the section is more than one page.
    for (const bool rendered_break : {true, false}) {
        SCOPED_TRACE(rendered_break);
        const QString english = rendered_break ? QStringLiteral("<w:p><w:r><w:lastRenderedPageBreak/><w:t>A Thesis in "
                                                                "Computer Technology</w:t></w:r></w:p>")
                                               : fixtures::p("A Thesis in Computer Technology");
        auto doc = fixtures::make_document(paragraphs({"硕士学位论文", "人脸疲劳检测算法研究", "大连民族大学", "2019年5月"}) +
                                           english + paragraphs({"by XXXX", "Dalian Minzu University", "July, 2018"}) +
                                           COVER_SECTION_END + fixtures::p("摘要") + fixtures::p("本文研究检测。") +
                                           fixtures::p("第1章 绪论", "Heading1") + fixtures::p("正文。"));
        first_sect_pr(*doc).ensure_child("w:pgMar").set_attr("w:left", 1800);
        CoverFormatter::format_document(*doc, default_cover_config());
        auto out = fixtures::reopen(*doc);
        EXPECT_EQ(first_sect_pr(*out).child("w:pgMar").attr("w:left"), rendered_break ? "1800" : "1474");
    }
}

TEST(CoverFormatterHeaderFooter, FirstSectionDropsAnOddOrEvenStartWithItsDistinctFirstPage)
{
    // An odd- or even-page start on the first section means nothing to Word;
    // with the distinct first page added for the cover it makes LibreOffice
    // lose the next page's even header and number, so it goes. Other start
    // types, later sections and covers that keep their header stay as written.
    struct Case {
        const char* type;       // the first section's w:type, "" for none
        bool exclude;           // exclude_header_footer
        const char* expected;   // the first section's w:type afterwards, "" for none
    };
    const Case cases[] = {
        {"oddPage", true, ""},           {"evenPage", true, ""},
        {"nextPage", true, "nextPage"},  {"continuous", true, "continuous"},
        {"", true, ""},                  {"oddPage", false, "oddPage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.exclude ? " excluded" : " kept"));
        const QString type = *c.type ? QStringLiteral("<w:type w:val=\"%1\"/>").arg(c.type) : QString();
        const QString body = paragraphs({"标题", "副标题", "单位", "2024年5月"}) + PAGE_BREAK + fixtures::p("摘要") +
                             "<w:p><w:pPr><w:sectPr>" + type +
                             "<w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:pPr></w:p>" + fixtures::p("正文") +
                             "<w:p><w:pPr><w:sectPr><w:type w:val=\"oddPage\"/></w:sectPr></w:pPr></w:p>" +
                             fixtures::p("附录");
        auto doc = fixtures::make_document(body);
        fill_part(doc->create_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Even), "学位论文");
        fill_part(doc->create_header_footer(0, HeaderFooterType::Footer, HeaderFooterKind::Default), "I");
        QVariantMap cfg = default_cover_config();
        cfg["exclude_header_footer"] = c.exclude;
        EXPECT_EQ(CoverFormatter::format_document(*doc, cfg), 4);
        auto out = fixtures::reopen(*doc);
        const std::vector<docx::Section> sections = out->sections();
        ASSERT_EQ(sections.size(), 3u);
        const Element sect = sections[0].sect_pr;
        EXPECT_EQ(sect.child("w:titlePg").empty(), !c.exclude);
        EXPECT_EQ(sect.child("w:type").attr("w:val"), QString::fromLatin1(c.expected));
        EXPECT_LE(sect.children("w:type").size(), 1u);
        EXPECT_FALSE(sect.child("w:pgSz").empty());
        EXPECT_EQ(sections[1].sect_pr.child("w:type").attr("w:val"), "oddPage");
        // The pages after the cover keep their header and footer.
        EXPECT_EQ(shown_text(*out, 0, HeaderFooterType::Header, HeaderFooterKind::Even), "学位论文");
        EXPECT_EQ(shown_text(*out, 0, HeaderFooterType::Footer, HeaderFooterKind::Default), "I");
    }
}
