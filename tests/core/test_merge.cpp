// The merge engine: its pure rules as tables, and runs over small documents.
#include "common/doc_builder.h"
#include "core/merge/merge_engine.h"
#include "docx/import.h"
#include "docx/package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace quorvane;
using docx::Element;
using fixtures::make_document;
using fixtures::p;

TEST(MergeRules, BreakMode)
{
    // Page number modes 2 and 3 force a section break whatever the merge mode says, because number
    // format and restart are properties of a section. Below 2, a page break needs both the
    // page-break mode and its switch; the other combinations here give "none".
    struct Case {
        QString mode;
        bool page_break;
        int page_numbers;
        QString expected;
    } cases[] = {
        {"直接合并", true, 1, "none"},       {"分页分隔合并", true, 1, "page"},  {"分页分隔合并", false, 1, "none"},
        {"统一格式合并", true, 0, "none"},   {"直接合并", true, 2, "section"},   {"分页分隔合并", true, 3, "section"},
        {"修订对比合并", false, 2, "section"},
    };
    for (const Case& c : cases) {
        // Settings are built afresh for each row, so just these three fields differ from the
        // defaults and no row can influence the next.
        MergeSettings s;
        s.merge_mode = c.mode;
        s.page_break_enabled = c.page_break;
        s.page_number_mode = c.page_numbers;
        EXPECT_EQ(merge::break_mode(s), c.expected) << c.mode.toStdString() << c.page_numbers;
    }
}

TEST(MergeRules, NamesSizesDistancesAndLevels)
{
    // Names outside the table fall back to "center"; that covers "分散对齐" as well as the empty
    // string. Justified text is "both" in WordprocessingML.
    const std::pair<QString, QString> aligns[] = {
        {"左对齐", "left"}, {"居中", "center"}, {"右对齐", "right"}, {"两端对齐", "both"}, {"分散对齐", "center"}, {"", "center"}};
    for (const auto& [name, value] : aligns)
        EXPECT_EQ(merge::alignment_value(name), value) << name.toStdString();

    // An unknown size name such as "十号" yields 9 pt, the value of "小五", instead of an error.
    const std::pair<QString, double> sizes[] = {{"小五", 9}, {"五号", 10.5}, {"初号", 42}, {"八号", 5}, {"十号", 9}};
    for (const auto& [name, pt] : sizes)
        EXPECT_DOUBLE_EQ(merge::size_points(name), pt) << name.toStdString();

    // Distances end up in twips, 1440 to the inch: 1.27 cm and 12.7 mm are half an inch, so 720,
    // and 36 磅 are 36 × 20 = 720. Blanks around the number are ignored and zero is valid. Text, an
    // empty field, a negative number and an absurdly large one give no value, so a caller can tell
    // them from a distance of 0.
    struct Dist {
        QString value, unit;
        std::optional<int> twips;
    } dists[] = {
        {"1.27", "cm", 720}, {"12.7", "mm", 720}, {"36", "磅", 720}, {"2", "英寸", 1134}, {" 0 ", "cm", 0},
        {"abc", "cm", std::nullopt}, {"-1", "mm", std::nullopt}, {"", "cm", std::nullopt}, {"1e9", "cm", std::nullopt},
    };
    for (const Dist& d : dists)
        EXPECT_EQ(merge::distance_twips(d.value, d.unit), d.twips) << d.value.toStdString() << d.unit.toStdString();

    // The result is the level range in the form the \o switch of a TOC field takes. "1级" becomes
    // "1-1", since a range needs both ends, and an empty text or "全部" falls back to "1-3".
    const std::pair<QString, QString> levels[] = {
        {"1级", "1-1"}, {"1-2级", "1-2"}, {"1-3级", "1-3"}, {"1-5级", "1-5"}, {"三级", "1-三"}, {"全部", "1-3"}, {"", "1-3"}};
    for (const auto& [text, range] : levels)
        EXPECT_EQ(merge::toc_level_range(text), range) << text.toStdString();
}

TEST(MergeRules, RolesOfTheVariableLines)
{
    // The lines have no labels; their meaning depends on the two switches. With a different first
    // page the first line is used up for it, the next is the main (odd) line, and the even line
    // follows if odd and even differ. So "F", "O", "E" fill the three roles in that order.
    struct Case {
        bool first, odd_even;
        QStringList lines;
        QString main, first_text, even;
    } cases[] = {
        {false, false, {"M"}, "M", "", ""},
        {true, false, {"F", "M"}, "M", "F", ""},
        {false, true, {"O", "E"}, "O", "", "E"},
        {true, true, {"F", "O", "E"}, "O", "F", "E"},
        {true, true, {"F"}, "", "F", ""},
        {false, false, {}, "", "", ""},
    };
    // Too few lines are allowed: with both switches on and just "F" given, the main and even texts
    // come out empty. The same holds for an empty list.
    for (const Case& c : cases) {
        const merge::LineRoles r = merge::line_roles(c.lines, c.first, c.odd_even);
        EXPECT_EQ(r.main, c.main);
        EXPECT_EQ(r.first, c.first_text);
        EXPECT_EQ(r.even, c.even);
    }
}

TEST(MergeRules, OutputNameProgressFormatsAndStartValues)
{
    // Just the last suffix is cut off, so the ".v2" inside the name survives and "_合并" goes in
    // front of ".docx". The output lands in the folder of the input.
    EXPECT_EQ(merge::default_output_path(QStringLiteral("/a/b/论文.v2.docx")), QStringLiteral("/a/b/论文.v2_合并.docx"));
    EXPECT_EQ(QFileInfo(merge::preview_path()).fileName(), QStringLiteral("Quorvane_文档合并预览.docx"));
    // A total of 0 gives 0 per cent instead of a division by zero. Fractions are cut off, not
    // rounded: 2 of 3 is 66, so 100 appears once everything is done and not before.
    const std::tuple<int, int, int> progress[] = {{0, 0, 0}, {0, 3, 0}, {1, 3, 33}, {2, 3, 66}, {3, 3, 100}};
    for (const auto& [cur, total, pct] : progress)
        EXPECT_EQ(merge::progress_percent(cur, total), pct);

    // Three of the names end in Arabic numerals. "第 1 页" maps to the plain format, so its
    // surrounding words are not part of the format name, while the dashes of "- 1 -" have a format
    // name of their own.
    const std::pair<QString, QString> formats[] = {
        {"1, 2, 3, ...", "阿拉伯数字"},        {"第 1 页", "阿拉伯数字"},          {"- 1 -", "阿拉伯数字（带短横线）"},
        {"I, II, III, ...", "罗马数字（大写）"}, {"i, ii, iii, ...", "罗马数字（小写）"}, {"A, B, C, ...", "大写字母"},
        {"a, b, c, ...", "小写字母"},          {"一, 二, 三, ...", "中文数字"},      {"壹, 贰, 叁, ...", "中文数字（大写）"},
    };
    for (const auto& [merge_name, hf_name] : formats)
        EXPECT_EQ(merge::page_format_name(merge_name), hf_name) << merge_name.toStdString();

    // A text can be read in more than one numbering, and Roman numerals win over letters: "C" is
    // 100, not 3, and "I" is 1, not 9. "b" is no Roman numeral and so counts as the second letter.
    // Chinese numerals work in both the plain and the formal writing, but "第一" is not a bare
    // number and gives no value.
    const std::pair<QString, std::optional<int>> starts[] = {
        {"1", 1}, {" 12 ", 12}, {"I", 1}, {"iv", 4}, {"XIV", 14}, {"C", 100}, {"b", 2}, {"三", 3}, {"十二", 12},
        {"贰拾", 20}, {"", std::nullopt}, {"第一", std::nullopt}, {"-3", std::nullopt}};
    for (const auto& [text, value] : starts)
        EXPECT_EQ(merge::start_value(text), value) << text.toStdString();
}

TEST(MergeRules, SettingsFromJson)
{
    MergeSettings s;
    const QJsonObject good = QJsonDocument::fromJson(
                                 R"({"merge_mode":"分页分隔合并","header_texts":["第{页码}页"],"toc_mode":3,"first_page_blank":true})")
                                 .object();
    // The reader reports failure through its return value: an empty string means success, anything
    // else is the message. Keys absent from the object leave their fields alone, so a partial
    // object can be laid over the defaults.
    EXPECT_EQ(read_merge_settings(good, s), QString());
    EXPECT_EQ(s.merge_mode, QStringLiteral("分页分隔合并"));
    EXPECT_EQ(s.header_texts, QStringList{QStringLiteral("第{页码}页")});
    EXPECT_EQ(s.toc_mode, 3);
    EXPECT_TRUE(s.first_page_blank);
    EXPECT_EQ(s.toc_title, QStringLiteral("目录"));  // untouched default

    // Values are not converted: a number given as a string, a fraction for an integer, a number
    // inside a list of texts and 1 for a boolean are refused, and so is an unknown key. The
    // message must contain the key, so that whoever wrote the settings can find the entry.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"no_such":1})", "no_such"}, {R"({"toc_mode":"1"})", "toc_mode"}, {R"({"toc_mode":1.5})", "toc_mode"},
        {R"({"header_texts":[1]})", "header_texts"}, {R"({"keep_revisions":1})", "keep_revisions"}};
    for (const auto& [text, key] : bad) {
        MergeSettings t;
        const QString error = read_merge_settings(QJsonDocument::fromJson(text).object(), t);
        EXPECT_TRUE(error.contains(QString::fromUtf8(key))) << text << error.toStdString();
    }

    MergeSettings distances;
    distances.header_footer_mode = 1;
    distances.header_distance = QStringLiteral("abc");
    distances.footer_distance = QStringLiteral("-2");
    // Problems are collected instead of stopping at the first, so the two wrong distances give two
    // entries, the header's in front.
    const QStringList problems = merge::validate(distances);
    ASSERT_EQ(problems.size(), 2);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("abc")));
}

namespace {

// Holds the folder for one test's inputs and results. QTemporaryDir deletes the folder when the
// struct goes out of scope, so the paths must not be used after that. out() returns the same path
// on every call, so a later merge in the same test replaces the earlier result.
struct Files {
    QTemporaryDir dir;
    QStringList paths;
    QString out() const { return dir.filePath(QStringLiteral("out.docx")); }
    void add(docx::Document& doc)
    {
        // The number is the count of paths before this one is appended, so the files are in0.docx,
        // in1.docx and so on. The comparison test depends on this, as it expects "in1.docx" as the
        // author of the changes.
        const QString path = dir.filePath(QStringLiteral("in%1.docx").arg(paths.size()));
        doc.save(path);
        paths << path;
    }
};

std::vector<QString> texts(docx::Document& doc)
{
    // Keeps one entry per paragraph, empty ones included, so an index into this list is also an
    // index into paragraphs(). Paragraphs holding nothing but a page break therefore count in the
    // expected sizes.
    std::vector<QString> out;
    for (const docx::Paragraph& para : doc.paragraphs())
        out.push_back(para.text());
    return out;
}

bool has_page_break(const docx::Paragraph& para)
{
    // A w:br without a type is a plain line break and one of type "column" ends a column, so the
    // type has to be compared; finding the element is not enough.
    for (Element br : para.descendants("w:br"))
        if (br.attr("w:type") == QStringLiteral("page"))
            return true;
    return false;
}

// Flattens a footer into one string with field instructions in square brackets, so "第[PAGE]页"
// shows both the fixed words and where the field stands. It drops a field's result when that
// shares a run with a w:fldChar; a result in a run of its own would appear in the string as
// ordinary text.
QString footer_text_with_fields(Element root)
{
    QString s;
    for (Element r : root.descendants("w:r")) {
        const bool field = bool(r.child("w:fldChar"));
        for (Element c : r.children()) {
            if (field && c.is("w:t"))
                continue;  // a field's display text
            if (c.is("w:t"))
                s += c.text();
            else if (c.is("w:instrText"))
                s += QLatin1Char('[') + c.text().trimmed() + QLatin1Char(']');
        }
    }
    return s;
}

}  // namespace

TEST(MergeRun, DefaultsJoinTwoDocumentsUnderAContentsField)
{
    Files f;
    auto a = make_document(p(QStringLiteral("甲一")) + p(QStringLiteral("甲二")));
    auto b = make_document(p(QStringLiteral("乙一")));
    // The base gets a header distance of its own, so that the check on the first section below can
    // tell a kept distance from a default one.
    docx::page_margins(docx::ensure_body_section(*a)).set_attr("w:header", 567);
    const QString a_header_distance = QStringLiteral("567");
    f.add(*a);
    f.add(*b);
    std::vector<std::pair<int, int>> seen;
    // The callback is both the progress report and the way to cancel: returning true lets the
    // merge go on.
    const MergeResult r = merge_documents(f.paths, MergeSettings{}, f.out(), [&](int done, int total) {
        seen.emplace_back(done, total);
        return true;
    });
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    // The first call comes with nothing done. Nothing is reported at 1 of 2, and 2 of 2 comes
    // twice, so a progress display must cope with a repeated value.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 2}, {2, 2}, {2, 2}}));
    auto doc = docx::Document::open(f.out());
    const std::vector<QString> t = texts(*doc);
    // Six paragraphs: the contents title, the contents field, the page break after it, two from
    // the first document and one from the second. The indices used below rest on this order.
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0], QStringLiteral("目录"));
    EXPECT_EQ(t[3], QStringLiteral("甲一"));
    EXPECT_EQ(t[5], QStringLiteral("乙一"));
    EXPECT_TRUE(doc->paragraphs()[1].descendants("w:instrText").front().text().contains(QStringLiteral("TOC \\o \"1-3\" \\h \\z \\u")));
    EXPECT_TRUE(has_page_break(doc->paragraphs()[2]));  // "目录与正文分页" is on by default
    // The last section of a document keeps its properties as the final child of the body, so
    // merged content has to go in front of this element. Earlier sections keep theirs inside a
    // paragraph.
    EXPECT_TRUE(doc->body().last_child().is("w:sectPr"));
    // Each document ends its own section (the base's in its last
    // paragraph); the header and footer distances are each section's own.
    const auto secs = doc->sections();
    ASSERT_EQ(secs.size(), 2u);
    EXPECT_EQ(secs[0].paragraph.node(), doc->paragraphs()[4].node());
    EXPECT_EQ(secs[0].sect_pr.child("w:pgMar").attr("w:header"), a_header_distance);
    // A start value in the first section and none in the second makes the numbers run on across
    // the join.
    EXPECT_EQ(secs[0].sect_pr.child("w:pgNumType").attr("w:start"), QStringLiteral("1"));
    EXPECT_FALSE(secs[1].sect_pr.child("w:pgNumType").has_attr("w:start"));
    Element footer = doc->header_footer(0, docx::HeaderFooterType::Footer, docx::HeaderFooterKind::Default);
    EXPECT_EQ(footer_text_with_fields(footer), QStringLiteral("[PAGE]"));
    EXPECT_EQ(footer.child("w:p").child("w:pPr").child("w:jc").attr("w:val"), QStringLiteral("center"));
    // With this setting Word updates the fields on opening, which is when the contents field gets
    // its real entries and page numbers.
    EXPECT_EQ(doc->settings().child("w:updateFields").attr("w:val"), QStringLiteral("true"));
}

TEST(MergeRun, SeparatorsAndSectionsPerMode)
{
    struct Case {
        QString mode;
        int page_numbers;
        int page_breaks;
        size_t sections;
    } cases[] = {
        // Every document keeps its sections; the page-break mode starts
        // each on a new page by its section break, without a page break.
        {"分页分隔合并", 0, 0, 3},
        {"直接合并", 0, 0, 3},
        {"直接合并", 2, 0, 3},
        {"直接合并", 3, 0, 3},
    };
    for (const Case& c : cases) {
        Files f;
        // Three one-paragraph inputs give three sections in each of the cases.
        for (const char* text : {"一", "二", "三"}) {
            auto d = make_document(p(QString::fromUtf8(text)));
            f.add(*d);
        }
        MergeSettings s;
        s.merge_mode = c.mode;
        s.page_number_mode = c.page_numbers;
        // Without generated contents no page break comes from that side, so the breaks counted
        // below could come from the joins alone.
        s.toc_mode = 0;
        ASSERT_TRUE(merge_documents(f.paths, s, f.out()).ok());
        auto doc = docx::Document::open(f.out());
        int breaks = 0;
        for (const docx::Paragraph& para : doc->paragraphs())
            breaks += has_page_break(para) ? 1 : 0;
        EXPECT_EQ(breaks, c.page_breaks) << c.mode.toStdString();
        const auto secs = doc->sections();
        ASSERT_EQ(secs.size(), c.sections) << c.mode.toStdString();
        // Joined directly, the later documents run on; page and section
        // modes begin them on a new page.
        const bool run_on = c.mode == QStringLiteral("直接合并") && c.page_numbers < 2;
        // The loop starts at 1 because the first section joins on to nothing. A section without
        // w:type begins on a new page, so the test asks just whether the type is "continuous" and
        // accepts both a missing type and an explicit one for the page-starting cases.
        for (size_t i = 1; i < secs.size(); ++i)
            EXPECT_EQ(secs[i].sect_pr.child("w:type").attr("w:val") == QStringLiteral("continuous"), run_on)
                << c.mode.toStdString() << " " << c.page_numbers;
        // Mode 2 restarts the count with each document, so here each section, the first included,
        // carries a start of 1.
        if (c.page_numbers == 2)
            for (const auto& sec : secs)
                EXPECT_EQ(sec.sect_pr.child("w:pgNumType").attr("w:start"), QStringLiteral("1"));
        if (c.page_numbers == 3) {
            // No chapter in the first document, so no front matter: Arabic
            // numbers from 1, running on through the later documents.
            EXPECT_EQ(secs[0].sect_pr.child("w:pgNumType").attr("w:fmt"), QStringLiteral("decimal"));
            EXPECT_EQ(secs[0].sect_pr.child("w:pgNumType").attr("w:start"), QStringLiteral("1"));
            EXPECT_FALSE(secs[1].sect_pr.child("w:pgNumType").has_attr("w:start"));
            EXPECT_FALSE(secs[2].sect_pr.child("w:pgNumType").has_attr("w:start"));
        }
    }
}

// The thesis mode numbers the first document's front matter (the sections
// before its first chapter) in roman numbers, then everything on in Arabic
// numbers from the first chapter; "统一连续编号" never restarts.
TEST(MergeRun, PageNumberModesOverTheFrontMatterOfTheFirstDocument)
{
    // Both inputs carry a restart at 5, a value no check expects, so a leftover from either of
    // them is easy to see in the result.
    const QString sect_start = QStringLiteral("<w:sectPr><w:pgNumType w:start=\"5\"/></w:sectPr>");
    // The section properties sit in the keywords paragraph, so the first section ends there and
    // "第1章 绪论" opens the second. Each document thus has front matter and chapter in separate
    // sections, and two documents make four.
    auto front_and_chapter = [&] {
        return make_document(QStringLiteral("<w:p><w:r><w:t>摘要</w:t></w:r></w:p>"
                                            "<w:p><w:r><w:t>本文研究了合并的方法。</w:t></w:r></w:p>"
                                            "<w:p><w:pPr>%1</w:pPr><w:r><w:t>关键词：合并</w:t></w:r></w:p>"
                                            "<w:p><w:r><w:t>第1章 绪论</w:t></w:r></w:p>"
                                            "<w:p><w:r><w:t>正文的第一段文字很长很长，说明了研究的背景。</w:t></w:r></w:p>")
                                 .arg(sect_start));
    };
    // Both modes run over the same input, because the difference lies just in how section 1, the
    // first chapter, is numbered.
    for (int mode : {1, 3}) {
        Files f;
        auto a = front_and_chapter();
        auto b = front_and_chapter();
        f.add(*a);
        f.add(*b);
        MergeSettings s;
        s.page_number_mode = mode;
        s.toc_mode = 0;
        ASSERT_TRUE(merge_documents(f.paths, s, f.out()).ok());
        auto doc = docx::Document::open(f.out());
        const auto secs = doc->sections();
        ASSERT_EQ(secs.size(), 4u);
        auto fmt = [&](size_t i) { return secs[i].sect_pr.child("w:pgNumType").attr("w:fmt"); };
        // A missing attribute reads as an empty string, so a start equal to QString() means that
        // the section continues the count of the one before it.
        auto start = [&](size_t i) { return secs[i].sect_pr.child("w:pgNumType").attr("w:start"); };
        EXPECT_EQ(start(0), QStringLiteral("1")) << mode;
        if (mode == 3) {
            EXPECT_EQ(fmt(0), QStringLiteral("upperRoman"));
            EXPECT_EQ(fmt(1), QStringLiteral("decimal"));
            EXPECT_EQ(start(1), QStringLiteral("1"));
        } else {
            EXPECT_EQ(fmt(0), QStringLiteral("decimal"));
            EXPECT_EQ(start(1), QString());
        }
        // The later document's own restart is gone in both.
        for (size_t i = 2; i < secs.size(); ++i) {
            // Sections 2 and 3 are the second document. Its front matter gets Arabic numbers as
            // well, since the Roman part belongs to the first document alone.
            EXPECT_EQ(fmt(i), QStringLiteral("decimal")) << mode << " " << i;
            EXPECT_EQ(start(i), QString()) << mode << " " << i;
        }
    }
}

TEST(MergeRun, UnifiedHeadersAndFootersWithEveryKind)
{
    Files f;
    auto a = make_document(p(QStringLiteral("甲")));
    auto b = make_document(p(QStringLiteral("乙")));
    // The later document's own header would otherwise come along.
    b->create_header_footer(0, docx::HeaderFooterType::Header, docx::HeaderFooterKind::Default);
    f.add(*a);
    f.add(*b);
    MergeSettings s;
    s.header_footer_mode = 1;
    // Both switches are on, so the three texts are taken as first page, main and even page, in
    // that order. That is why "B" is expected in the default header and "A" in the first-page one.
    s.different_first_page = true;
    s.different_odd_even = true;
    s.header_texts = QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    s.footer_texts = QStringList{QString(), QStringLiteral("第{页码}页 / 共{总页数}页"), QString()};
    s.header_border_style = QStringLiteral("单横线");
    // 10 mm are 10 / 25.4 × 1440 = 566.9 twips, rounded to the 567 checked further down.
    s.header_distance = QStringLiteral("10");
    s.header_distance_unit = QStringLiteral("mm");
    s.toc_mode = 0;
    ASSERT_TRUE(merge_documents(f.paths, s, f.out()).ok());
    auto doc = docx::Document::open(f.out());
    using T = docx::HeaderFooterType;
    using K = docx::HeaderFooterKind;
    EXPECT_EQ(docx::Paragraph(doc->header_footer(0, T::Header, K::Default).child("w:p")).text(), QStringLiteral("B"));
    EXPECT_EQ(docx::Paragraph(doc->header_footer(0, T::Header, K::First).child("w:p")).text(), QStringLiteral("A"));
    EXPECT_EQ(docx::Paragraph(doc->header_footer(0, T::Header, K::Even).child("w:p")).text(), QStringLiteral("C"));
    EXPECT_EQ(doc->header_footer(0, T::Header, K::Default).child("w:p").child("w:pPr").child("w:pBdr").child("w:bottom").attr("w:val"),
              QStringLiteral("single"));
    // The page-number step adds no second PAGE field where the footer has one.
    EXPECT_EQ(footer_text_with_fields(doc->header_footer(0, T::Footer, K::Default)),
              QStringLiteral("第[PAGE]页 / 共[NUMPAGES]页"));
    // The even and first-page variants need their switches to take effect: evenAndOddHeaders is a
    // setting of the whole file, while titlePg belongs to a section. Without them Word would show
    // the default header throughout.
    EXPECT_TRUE(doc->settings().child("w:evenAndOddHeaders"));
    EXPECT_TRUE(doc->sections()[0].sect_pr.child("w:titlePg"));
    EXPECT_EQ(doc->sections()[0].sect_pr.child("w:pgMar").attr("w:header"), QStringLiteral("567"));
    // Only the base's headers and footers are referenced.
    EXPECT_EQ(doc->header_footer_roots().size(), 6u);
}

TEST(MergeRun, KeepingHeadersGivesEachDocumentItsOwnAndRemovingDropsAll)
{
    // Mode 0 keeps the headers and footers, mode 3 removes them. The same inputs serve both.
    for (int mode : {0, 3}) {
        Files f;
        auto a = make_document(p(QStringLiteral("甲")));
        auto b = make_document(p(QStringLiteral("乙")));
        for (auto* d : {a.get(), b.get()}) {
            Element h = d->create_header_footer(0, docx::HeaderFooterType::Header, docx::HeaderFooterKind::Default);
            docx::Paragraph(h.child("w:p")).add_run(d == a.get() ? QStringLiteral("甲的页眉") : QStringLiteral("乙的页眉"));
        }
        // The first document alone gets a footer, to see what the second shows when it has none of
        // its own.
        Element base_footer = a->create_header_footer(0, docx::HeaderFooterType::Footer, docx::HeaderFooterKind::Default);
        docx::Paragraph(base_footer.child("w:p")).add_run(QStringLiteral("甲的页脚"));
        f.add(*a);
        f.add(*b);
        MergeSettings s;
        s.header_footer_mode = mode;
        // Page numbering is off because it would write a PAGE field into the footers and so blur
        // which footer came from which document.
        s.page_number_mode = 0;
        s.toc_mode = 0;
        ASSERT_TRUE(merge_documents(f.paths, s, f.out()).ok());
        auto doc = docx::Document::open(f.out());
        const auto secs = doc->sections();
        if (mode == 0) {
            ASSERT_EQ(secs.size(), 2u);
            // own_header_footer is asked here, not header_footer, because the question is what the
            // section itself holds. A section without a reference inherits from the one before it,
            // so a mere look at what is displayed could not tell the two cases apart.
            EXPECT_EQ(docx::Paragraph(doc->own_header_footer(0, docx::HeaderFooterType::Header, docx::HeaderFooterKind::Default).child("w:p")).text(),
                      QStringLiteral("甲的页眉"));
            EXPECT_EQ(docx::Paragraph(doc->own_header_footer(1, docx::HeaderFooterType::Header, docx::HeaderFooterKind::Default).child("w:p")).text(),
                      QStringLiteral("乙的页眉"));
            // A page shows one header: kept headers begin the document on a page of its own.
            EXPECT_FALSE(secs[1].sect_pr.child("w:type"));
            // The later document had no footer: it shows an empty one, not the base's.
            Element footer = doc->own_header_footer(1, docx::HeaderFooterType::Footer, docx::HeaderFooterKind::Default);
            // The empty footer has to exist as a part of its own: with no reference at all, the
            // second document's pages would inherit "甲的页脚".
            ASSERT_TRUE(footer);
            EXPECT_EQ(docx::Paragraph(footer.child("w:p")).text(), QString());
            EXPECT_EQ(docx::Paragraph(doc->own_header_footer(0, docx::HeaderFooterType::Footer, docx::HeaderFooterKind::Default).child("w:p")).text(),
                      QStringLiteral("甲的页脚"));
        } else {
            // The references must be gone from each section, not just the first, since one left in
            // a later section would bring a header back from there on.
            for (const auto& sec : secs) {
                EXPECT_FALSE(sec.sect_pr.child("w:headerReference"));
                EXPECT_FALSE(sec.sect_pr.child("w:footerReference"));
            }
        }
    }
}

TEST(MergeRun, BasicModesAndContentsOptions)
{
    // Both inputs bring contents of their own, a title and one TOC1 entry, so the contents options
    // have something to keep or drop. The blocks below share the two files and write to the same
    // output path, except the damaged one.
    Files f;
    auto a = make_document(p(QStringLiteral("目录")) + p(QStringLiteral("第一章 x"), QStringLiteral("TOC1")) + p(QStringLiteral("甲")));
    auto b = make_document(p(QStringLiteral("目录")) + p(QStringLiteral("第二章 y"), QStringLiteral("TOC1")) + p(QStringLiteral("乙")));
    f.add(*a);
    f.add(*b);
    {
        MergeSettings s;
        s.merge_mode = QStringLiteral("统一格式合并");
        s.unified_font = QStringLiteral("黑体");
        s.unified_size = QStringLiteral("五号");
        s.unified_line_spacing = QStringLiteral("2 倍行距");
        // The second document's title and entry are dropped, so four paragraphs remain of the six.
        s.toc_mode = 3;  // only the first document's contents stay
        s.page_number_mode = 0;
        ASSERT_TRUE(merge_documents(f.paths, s, f.out()).ok());
        auto doc = docx::Document::open(f.out());
        EXPECT_EQ(texts(*doc), (std::vector<QString>{"目录", "第一章 x", "甲", "乙"}));
        // The body text of both documents takes the unified font, size and
        // line spacing; the contents entry keeps its own.
        for (int i : {2, 3}) {
            const docx::Paragraph para = doc->paragraphs()[size_t(i)];
            ASSERT_FALSE(para.runs().empty());
            Element rpr = para.runs().front().properties();
            EXPECT_EQ(rpr.child("w:rFonts").attr("w:eastAsia"), QStringLiteral("黑体")) << i;
            // "五号" is 10.5 pt, or 21 half points, and double line spacing is 2 × 240 = 480.
            EXPECT_EQ(rpr.child("w:sz").attr("w:val"), QStringLiteral("21")) << i;
            EXPECT_EQ(para.child("w:pPr").child("w:spacing").attr("w:line"), QStringLiteral("480")) << i;
        }
        ASSERT_FALSE(doc->paragraphs()[1].runs().empty());
        // The unified font is meant for body text, so the contents entry must not have received
        // any direct font.
        EXPECT_FALSE(doc->paragraphs()[1].runs().front().properties().child("w:rFonts"));
    }
    {
        MergeSettings s;
        s.toc_mode = 1;
        // The new contents go behind the existing title and entry, at paragraphs 0 and 1, so the
        // new title is paragraph 2 and its field paragraph 3.
        s.toc_position = 1;  // after the first document's contents
        s.toc_title = QStringLiteral("总目录");
        s.toc_level = QStringLiteral("1级");
        s.toc_page_style = QStringLiteral("不显示页码");
        s.toc_page_break = false;
        s.toc_indent = QStringLiteral("按目录级别缩进");
        ASSERT_TRUE(merge_documents(f.paths, s, f.out()).ok());
        auto doc = docx::Document::open(f.out());
        const std::vector<QString> t = texts(*doc);
        ASSERT_GE(t.size(), 5u);
        EXPECT_EQ(t[2], QStringLiteral("总目录"));
        const QString instr = doc->paragraphs()[3].descendants("w:instrText").front().text();
        EXPECT_TRUE(instr.contains(QStringLiteral("\\o \"1-1\"")));
        // The \n switch leaves the page numbers out of the contents, which is how "不显示页码" is
        // carried out. Paragraph 4 would be the page break after the contents, had toc_page_break
        // stayed on.
        EXPECT_TRUE(instr.contains(QStringLiteral("\\n")));
        EXPECT_FALSE(has_page_break(doc->paragraphs()[4]));
        // Indenting by level is done in the "toc 1" style, not on the entries, because Word
        // rebuilds the entries when the field is updated. Level 1 starts at 0.
        EXPECT_EQ(doc->style_by_name(QStringLiteral("toc 1")).child("w:pPr").child("w:ind").attr("w:left"), QStringLiteral("0"));
    }
    {
        // A later document whose picture is damaged: the import meets it
        // after copying the body (the copies are freed).
        auto pictured = make_document(
            p(QStringLiteral("乙")) +
            QStringLiteral("<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"10\" cy=\"10\"/><wp:docPr id=\"1\" name=\"P\"/>"
                           "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                           "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"x\"/><pic:cNvPicPr/></pic:nvPicPr>"
                           "<pic:blipFill><a:blip r:embed=\"rIdPic\"/></pic:blipFill><pic:spPr/></pic:pic>"
                           "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>"));
        docx::Package& pkg = pictured->package();
        pkg.add_raw_part(QStringLiteral("word/media/image1.png"), QByteArray(400, 'x'));
        const QString rid = pkg.add_relationship(
            pictured->main_part_name(), QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/image"),
            QStringLiteral("word/media/image1.png"));
        // The relationship id is known just after the part has been registered, so the reference
        // in the markup is set afterwards.
        pictured->body().descendants("a:blip").front().set_attr("r:embed", rid);
        QFile damaged(f.dir.filePath(QStringLiteral("damaged.docx")));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // The document is saved intact and the picture's entry is then spoiled in the finished
        // bytes, so the package opens normally and the fault shows when the picture is read.
        damaged.write(fixtures::damage_entry(pictured->save_to_bytes(), QStringLiteral("word/media/image1.png")));
        damaged.close();
        const QString out = f.dir.filePath(QStringLiteral("damaged_merged.docx"));
        const MergeResult r = merge_documents({f.paths[0], damaged.fileName()}, MergeSettings{}, out);
        // The failure has to name the broken part and leave no file. The output has its own name
        // because out.docx exists from the blocks above and would make the last check meaningless.
        EXPECT_EQ(r.status, MergeResult::Status::Failed);
        EXPECT_TRUE(r.message.contains(QStringLiteral("image1.png"))) << r.message.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    {
        // The second document as a version of the first: its changes are
        // written as tracked changes by its file, the contents left out.
        MergeSettings s;
        s.merge_mode = QStringLiteral("修订对比合并");
        // Takes the author of the tracked changes from the file name, which is what the check on
        // "in1.docx" looks for.
        s.mark_revision_source = true;
        // The contents of the two versions differ as well. They are left out here, so that "甲"
        // against "乙" is the one change expected.
        s.toc_mode = 2;
        ASSERT_TRUE(merge_documents(f.paths, s, f.out()).ok());
        auto doc = docx::Document::open(f.out());
        // The runs' wrappers (the paragraph marks are marked too).
        std::vector<Element> ins, del;
        // An inserted paragraph mark is also a w:ins, but sits inside the w:rPr of the paragraph
        // mark. Filtering by parent leaves those that wrap text.
        for (Element e : doc->body().descendants("w:ins"))
            if (!e.parent().is("w:rPr"))
                ins.push_back(e);
        for (Element e : doc->body().descendants("w:del"))
            if (!e.parent().is("w:rPr"))
                del.push_back(e);
        ASSERT_EQ(ins.size(), 1u);
        ASSERT_EQ(del.size(), 1u);
        EXPECT_EQ(ins[0].attr("w:author"), QStringLiteral("in1.docx"));
        ASSERT_EQ(ins[0].descendants("w:t").size(), 1u);
        EXPECT_EQ(ins[0].descendants("w:t").front().text(), QStringLiteral("乙"));
        // Deleted text is stored in w:delText instead of w:t, so looking for w:t inside the
        // deletion would find nothing.
        ASSERT_EQ(del[0].descendants("w:delText").size(), 1u);
        EXPECT_EQ(del[0].descendants("w:delText").front().text(), QStringLiteral("甲"));
    }
}

// The generated contents: "隐藏目录中的附件/附录章节" limits it to the headings
// before the first appendix or attachment, and "第 1 页" / "- 1 -" dress its
// page numbers, which stay PAGEREF fields to the headings.
TEST(MergeRun, ContentsLeavesOutAppendicesAndDressesPageNumbers)
{
    // Two chapters come before the appendix and nothing that must stay listed comes after it. That
    // is the situation in which a single range can express the cut.
    Files f;
    auto a = make_document(p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1")) + p(QStringLiteral("甲")));
    auto b = make_document(p(QStringLiteral("第二章 方法"), QStringLiteral("Heading1")) + p(QStringLiteral("乙")) +
                           p(QStringLiteral("附录A 数据"), QStringLiteral("Heading1")) + p(QStringLiteral("丙")));
    f.add(*a);
    f.add(*b);
    // An empty entry list means that a TOC field is expected. Dressed page numbers cannot come
    // from that field, so those styles expect finished paragraphs, with a tab between heading and
    // number.
    struct Case {
        QString page_style;
        bool hide;
        QStringList entries;  // "" for a contents field
        bool bookmark_switch;
    } cases[] = {
        {"1, 2, 3, ...", false, {}, false},
        {"1, 2, 3, ...", true, {}, true},
        {"第 1 页", true, {"第一章 绪论\t第 1 页", "第二章 方法\t第 1 页"}, false},
        {"- 1 -", false, {"第一章 绪论\t- 1 -", "第二章 方法\t- 1 -", "附录A 数据\t- 1 -"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page_style.toStdString() + (c.hide ? " hide" : ""));
        MergeSettings s;
        s.toc_page_style = c.page_style;
        s.toc_hide_appendix = c.hide;
        ASSERT_TRUE(merge_documents(f.paths, s, f.out()).ok());
        auto doc = docx::Document::open(f.out());
        QStringList entries;
        QString toc_instr;
        for (const docx::Paragraph& para : doc->paragraphs()) {
            // Entries are recognised by style name and not by position, since the number of
            // contents paragraphs differs between the cases.
            if (doc->style_name(para) == QStringLiteral("toc 1"))
                entries << para.text();
            // The prefix test separates the contents field from PAGEREF and PAGE fields, whose
            // instructions are w:instrText too.
            for (Element i : para.descendants("w:instrText"))
                if (i.text().trimmed().startsWith(QStringLiteral("TOC")))
                    toc_instr = i.text();
        }
        EXPECT_EQ(entries, c.entries);
        if (!c.entries.isEmpty()) {
            EXPECT_TRUE(toc_instr.isEmpty());
            // Each number is a field to a bookmark on its heading.
            for (const docx::Paragraph& para : doc->paragraphs()) {
                if (doc->style_name(para) != QStringLiteral("toc 1"))
                    continue;
                const QString instr = para.descendants("w:instrText").front().text().trimmed();
                ASSERT_TRUE(instr.startsWith(QStringLiteral("PAGEREF ")));
                // The second word of "PAGEREF name …" is the bookmark's name. The loop then
                // compares the paragraph holding that bookmark with the entry's text before the
                // tab, so a number pointing to the wrong heading would fail.
                const QString mark = instr.section(QLatin1Char(' '), 1, 1);
                bool found = false;
                for (Element bm : doc->body().descendants("w:bookmarkStart"))
                    if (bm.attr("w:name") == mark)
                        found = docx::Paragraph(bm.parent()).text().startsWith(para.text().section(QLatin1Char('\t'), 0, 0));
                EXPECT_TRUE(found) << mark.toStdString();
            }
            // Finished entries have no field to examine, so the rest of the body applies to the
            // field cases alone.
            continue;
        }
        ASSERT_FALSE(toc_instr.isEmpty());
        EXPECT_EQ(toc_instr.contains(QStringLiteral("\\b ")), c.bookmark_switch) << toc_instr.toStdString();
        if (c.bookmark_switch) {
            // The range ends in the paragraph before the appendix heading.
            const QString mark = toc_instr.section(QStringLiteral("\\b "), 1).trimmed().section(QLatin1Char(' '), 0, 0);
            QString id;
            // A bookmarkEnd carries the id but not the name, so the end has to be found in two
            // steps: name to id, then id to end.
            for (Element bm : doc->body().descendants("w:bookmarkStart"))
                if (bm.attr("w:name") == mark)
                    id = bm.attr("w:id");
            ASSERT_FALSE(id.isEmpty());
            Element end;
            for (Element bm : doc->body().descendants("w:bookmarkEnd"))
                if (bm.attr("w:id") == id)
                    end = bm;
            ASSERT_TRUE(end);
            // "乙" is the last paragraph before "附录A 数据". A range reaching one paragraph further
            // would list the appendix again.
            EXPECT_EQ(docx::Paragraph(end.parent()).text(), QStringLiteral("乙"));
        }
    }
}

// An appendix in the middle of the merge (the first document's) leaves out
// only itself: a later document's chapters stay listed, as entries, since a
// field covers one range only.
TEST(MergeRun, ContentsLeavesOutAnAppendixBeforeLaterChapters)
{
    Files f;
    // The appendix has a level 2 heading below it, "A.1 原始数据", which must disappear with it
    // although its own text does not say that it belongs to an appendix.
    auto a = make_document(p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1")) +
                           p(QStringLiteral("附录A 数据"), QStringLiteral("Heading1")) +
                           p(QStringLiteral("A.1 原始数据"), QStringLiteral("Heading2")) + p(QStringLiteral("丙")));
    auto b = make_document(p(QStringLiteral("第二章 方法"), QStringLiteral("Heading1")) + p(QStringLiteral("乙")));
    f.add(*a);
    f.add(*b);
    MergeSettings s;
    s.toc_hide_appendix = true;
    ASSERT_TRUE(merge_documents(f.paths, s, f.out()).ok());
    auto doc = docx::Document::open(f.out());
    QStringList entries;
    // Matching the prefix "toc " takes in the deeper levels, so a stray "A.1" entry at level 2
    // would show up in the list.
    for (const docx::Paragraph& para : doc->paragraphs())
        if (doc->style_name(para).startsWith(QStringLiteral("toc ")))
            entries << para.text();
    // The page style is the default one, so the numbers stand undressed after the tab.
    EXPECT_EQ(entries, (QStringList{"第一章 绪论\t1", "第二章 方法\t1"}));
}

TEST(MergeRun, FailuresAndStopsWriteNothing)
{
    Files f;
    auto a = make_document(p(QStringLiteral("甲")));
    // The same document is added twice; its content plays no part here, just whether an output
    // appears.
    f.add(*a);
    f.add(*a);
    {
        MergeSettings s;
        s.header_footer_mode = 1;
        // A distance that cannot be read stops the merge with a failure that quotes the text,
        // instead of falling back to a default.
        s.footer_distance = QStringLiteral("abc");
        const MergeResult r = merge_documents(f.paths, s, f.out());
        EXPECT_EQ(r.status, MergeResult::Status::Failed);
        EXPECT_TRUE(r.message.contains(QStringLiteral("abc")));
        EXPECT_FALSE(QFile::exists(f.out()));
    }
    {
        // The callback accepts the first report, with 0 done, and refuses the next. Being stopped
        // is a status of its own, so a caller can tell a cancelled merge from a failed one.
        const MergeResult r = merge_documents(f.paths, MergeSettings{}, f.out(), [](int done, int) { return done < 1; });
        EXPECT_EQ(r.status, MergeResult::Status::Stopped);
        EXPECT_FALSE(QFile::exists(f.out()));
    }
    {
        QFile bad(f.dir.filePath(QStringLiteral("bad.docx")));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // The bytes start with the ZIP signature, so a look at the first four bytes would accept
        // the file; reading the package must fail. The message names the file because a merge can
        // have many inputs.
        bad.write("PK\x03\x04 not really a package");
        bad.close();
        const MergeResult r = merge_documents({f.paths[0], bad.fileName()}, MergeSettings{}, f.out());
        EXPECT_EQ(r.status, MergeResult::Status::Failed);
        EXPECT_TRUE(r.message.contains(QStringLiteral("bad.docx"))) << r.message.toStdString();
        EXPECT_FALSE(QFile::exists(f.out()));
    }
}

TEST(MergeRun, PageNumberFormatPositionAndStartAndTheFirstPageBlank)
{
    Files f;
    auto a = make_document(p(QStringLiteral("甲")));
    // Bold and red are direct formatting on the second document's run. They serve the two checks
    // at the end, first for being kept and then for being removed.
    auto b = make_document(p(QStringLiteral("乙"), {}, {}, QStringLiteral("<w:b/><w:color w:val=\"FF0000\"/>")));
    f.add(*a);
    f.add(*b);
    MergeSettings s;
    s.merge_mode = QStringLiteral("分页分隔合并");
    s.first_page_blank = true;
    s.toc_mode = 0;
    s.continuous_start = 5;
    s.continuous_format = QStringLiteral("- 1 -");
    // The outer edge changes sides from page to page, so this one position needs two footers with
    // different alignment and the odd/even setting of the file.
    s.continuous_position = QStringLiteral("页面外侧");
    s.continuous_font = QStringLiteral("黑体");
    ASSERT_TRUE(merge_documents(f.paths, s, f.out()).ok());
    auto doc = docx::Document::open(f.out());
    // The blank page is an empty paragraph with a page break, placed in front of the first
    // document's text.
    EXPECT_TRUE(has_page_break(doc->paragraphs()[0]));  // the blank first page
    EXPECT_EQ(doc->paragraphs()[0].text(), QString());
    Element num = doc->sections()[0].sect_pr.child("w:pgNumType");
    EXPECT_EQ(num.attr("w:start"), QStringLiteral("5"));
    // The dashes of "- 1 -" are plain text in the footer around the PAGE field, so the number
    // format itself stays "decimal".
    EXPECT_EQ(num.attr("w:fmt"), QStringLiteral("decimal"));
    // Outside edge: right on odd pages, left on even ones.
    EXPECT_TRUE(doc->settings().child("w:evenAndOddHeaders"));
    Element odd = doc->header_footer(0, docx::HeaderFooterType::Footer, docx::HeaderFooterKind::Default);
    Element even = doc->header_footer(0, docx::HeaderFooterType::Footer, docx::HeaderFooterKind::Even);
    EXPECT_EQ(footer_text_with_fields(odd), QStringLiteral("- [PAGE] -"));
    EXPECT_EQ(odd.child("w:p").child("w:pPr").child("w:jc").attr("w:val"), QStringLiteral("right"));
    EXPECT_EQ(even.child("w:p").child("w:pPr").child("w:jc").attr("w:val"), QStringLiteral("left"));
    EXPECT_EQ(odd.descendants("w:rFonts").front().attr("w:eastAsia"), QStringLiteral("黑体"));
    // The later document keeps its direct formatting by default…
    EXPECT_TRUE(doc->body().descendants("w:color").size() == 1u);

    // …and loses it with "保留原文格式" off.
    MergeSettings plain;
    // The second merge leaves the other options at their defaults, apart from the contents.
    plain.keep_source_format = false;
    plain.toc_mode = 0;
    ASSERT_TRUE(merge_documents(f.paths, plain, f.out()).ok());
    auto stripped = docx::Document::open(f.out());
    // The search covers the whole body, so it also shows that the merge put no colour or bold
    // there by itself.
    EXPECT_TRUE(stripped->body().descendants("w:color").empty());
    EXPECT_TRUE(stripped->body().descendants("w:b").empty());
}

TEST(MergeRun, UnifiedFormatTakesTheFirstDocumentsOrATemplatesLooks)
{
    // Sizes are passed in half points, as w:sz takes them: 32 is a 16 pt heading.
    auto heading = [](const QString& text, const QString& font, int half_points) {
        return p(text, QStringLiteral("Heading1"), {},
                 QStringLiteral("<w:rFonts w:eastAsia=\"%1\"/><w:sz w:val=\"%2\"/>").arg(font).arg(half_points));
    };
    auto body = [](const QString& text, const QString& font) {
        return p(text, {}, {}, QStringLiteral("<w:rFonts w:eastAsia=\"%1\"/><w:sz w:val=\"24\"/>").arg(font));
    };
    // The two documents differ in heading font, heading size and body font, so a result where both
    // agree cannot come from leaving the text alone.
    Files f;
    auto a = make_document(heading(QStringLiteral("第一章 绪论"), QStringLiteral("黑体"), 32) +
                           body(QStringLiteral("这是第一篇文档的正文内容，用于检查统一格式。"), QStringLiteral("宋体")));
    auto b = make_document(heading(QStringLiteral("第二章 方法"), QStringLiteral("楷体"), 36) +
                           body(QStringLiteral("这是第二篇文档的正文内容，字体与前一篇不同。"), QStringLiteral("仿宋")));
    f.add(*a);
    f.add(*b);
    auto templ = make_document(heading(QStringLiteral("第一章 模板标题"), QStringLiteral("隶书"), 44) +
                               body(QStringLiteral("模板中的正文段落，只用于取样其格式。"), QStringLiteral("楷体")));
    // The template is saved into the same folder but not added to the inputs; it is to be sampled,
    // not merged.
    const QString template_path = f.dir.filePath(QStringLiteral("template.docx"));
    templ->save(template_path);

    struct Case {
        const char* name;
        int base;
        QString template_file;
        QString heading_font;  // of both headings in the result
        int heading_size;
    } cases[] = {
        {"first document", 0, {}, QStringLiteral("黑体"), 32},
        {"template", 1, template_path, QStringLiteral("隶书"), 44},
    };
    for (const Case& c : cases) {
        MergeSettings s;
        s.merge_mode = QStringLiteral("统一格式合并");
        s.unified_base = c.base;
        s.unified_template = c.template_file;
        s.unified_size = QStringLiteral("五号");
        s.toc_mode = 0;
        s.page_number_mode = 0;
        const MergeResult r = merge_documents(f.paths, s, f.out());
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.message.toStdString();
        auto doc = docx::Document::open(f.out());
        const std::vector<docx::Paragraph> paras = doc->paragraphs();
        // Two paragraphs from each input and none from the template.
        ASSERT_EQ(paras.size(), 4u) << c.name;
        // Paragraph 0 is the first document's heading and 2 the second's. In the first case the
        // second heading has to change from 楷体 36 to 黑体 32; with the template both change, to 隶书
        // 44.
        for (int i : {0, 2}) {
            Element rpr = paras[size_t(i)].runs().at(0).properties();
            EXPECT_EQ(rpr.child("w:rFonts").attr("w:eastAsia"), c.heading_font) << c.name << " heading " << i;
            EXPECT_EQ(rpr.child("w:sz").attr("w:val"), QString::number(c.heading_size)) << c.name << " heading " << i;
        }
        // The body font, size and line spacing are the settings' own.
        for (int i : {1, 3}) {
            Element rpr = paras[size_t(i)].runs().at(0).properties();
            // unified_font is not set here, so 宋体 is its default. It wins over 仿宋 in the second
            // document and also over 楷体, the body font of the template. The size 21 is "五号", and
            // 360 is the default spacing of one and a half lines.
            EXPECT_EQ(rpr.child("w:rFonts").attr("w:eastAsia"), QStringLiteral("宋体")) << c.name << " body " << i;
            EXPECT_EQ(rpr.child("w:sz").attr("w:val"), QStringLiteral("21")) << c.name << " body " << i;
            EXPECT_EQ(paras[size_t(i)].child("w:pPr").child("w:spacing").attr("w:line"), QStringLiteral("360"));
        }
    }
    // A template base without a readable template writes nothing.
    for (const QString& missing : {QString(), f.dir.filePath(QStringLiteral("nowhere.docx"))}) {
        MergeSettings s;
        s.merge_mode = QStringLiteral("统一格式合并");
        s.unified_base = 1;
        s.unified_template = missing;
        const MergeResult r = merge_documents(f.paths, s, f.out() + QStringLiteral(".x.docx"));
        EXPECT_EQ(r.status, MergeResult::Status::Failed) << missing.toStdString();
        EXPECT_FALSE(r.message.isEmpty());
        EXPECT_FALSE(QFile::exists(f.out() + QStringLiteral(".x.docx")));
    }
}

// Whether tracked changes show is one setting of the whole file: the
// documents holding changes decide it, the base's stays where they differ.
TEST(MergeRun, TrackedChangesShowAsTheDocumentsHoldingThemShowedThem)
{
    // The paragraph holds one insertion and one deletion, so a document built from it counts as
    // holding tracked changes.
    const QString change = QStringLiteral(
        "<w:p><w:ins w:id=\"1\" w:author=\"a\"><w:r><w:t>新</w:t></w:r></w:ins>"
        "<w:del w:id=\"2\" w:author=\"a\"><w:r><w:delText>旧</w:delText></w:r></w:del></w:p>");
    struct Case {
        const char* name;
        bool base_changes;
        const char* base_view;  // w:markup, "" for no w:revisionView
        bool later_changes;
        const char* later_view;
        const char* merged_view;  // "" for none
    };
    // A w:markup of "0" hides the changes, and no w:revisionView shows them. In the second row the
    // base hides but has nothing to hide, so its setting must go, or the later document's visible
    // changes would vanish. In the third both hold changes and disagree, so the base's view stays.
    // In the last nobody holds any and the base's "0" is kept.
    const Case cases[] = {
        {"later hides its changes, base has none", false, "", true, "0", "0"},
        {"base hides, holds none; later shows its own", false, "0", true, "", ""},
        {"both hold changes and view them differently", true, "", true, "0", ""},
        {"both hold changes and hide them", true, "0", true, "0", "0"},
        {"no one holds changes", false, "0", false, "", "0"},
    };
    for (const Case& c : cases) {
        Files f;
        auto a = make_document(c.base_changes ? change : p(QStringLiteral("甲")));
        auto b = make_document(c.later_changes ? change : p(QStringLiteral("乙")));
        // An empty string creates no w:revisionView at all, which is a different state from one
        // with an empty attribute.
        for (auto [doc, view] : {std::pair{a.get(), c.base_view}, std::pair{b.get(), c.later_view}})
            if (*view)
                doc->settings().ensure_child("w:revisionView").set_attr("w:markup", QString::fromLatin1(view));
        f.add(*a);
        f.add(*b);
        MergeSettings s;
        s.toc_mode = 0;
        const MergeResult r = merge_documents(f.paths, s, f.out());
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.message.toStdString();
        auto doc = docx::Document::open(f.out());
        Element view = doc->settings().child("w:revisionView");
        if (*c.merged_view)
            EXPECT_EQ(view.attr("w:markup"), QString::fromLatin1(c.merged_view)) << c.name;
        else
            EXPECT_FALSE(view) << c.name;
    }
}

// A later document's cover shows its title through a TITLE field: updated
// in the merged file it would show the base's title (LibreOffice draws it
// smaller there too), so a later document's fields of its own properties
// become the text they showed, in their result's formatting; the base's own
// and fields that mean the same in the merged file stay fields.
TEST(MergeRun, LaterDocumentsFieldsOfTheirOwnPropertiesBecomeTheirText)
{
    // The formatting sits on the field's runs and not in a style, so the text that replaces the
    // field has to take it over from the field's result. 52 half points are 26 pt.
    const QString rpr = QStringLiteral("<w:rPr><w:b/><w:sz w:val=\"52\"/></w:rPr>");
    // Builds a field from begin, instruction, separator, result and end in runs of their own. The
    // instruction is spread over two runs, the first holding a single blank, so it has to be
    // joined before its name can be read. Escaping is needed for the quotes in DOCPROPERTY "学院",
    // most of all inside the attribute of the simple form below.
    auto complex = [&](const QString& instr, const QString& shown) {
        return QStringLiteral("<w:r>%3<w:fldChar w:fldCharType=\"begin\"/></w:r><w:r>%3<w:instrText xml:space=\"preserve\"> </w:instrText></w:r>"
                              "<w:r>%3<w:instrText>%1</w:instrText></w:r><w:r>%3<w:fldChar w:fldCharType=\"separate\"/></w:r>"
                              "<w:r>%3<w:t>%2</w:t></w:r><w:r>%3<w:fldChar w:fldCharType=\"end\"/></w:r>")
            .arg(instr.toHtmlEscaped(), shown, rpr);
    };
    auto simple = [&](const QString& instr, const QString& shown) {
        return QStringLiteral("<w:fldSimple w:instr=\"%1\"><w:r>%3<w:t>%2</w:t></w:r></w:fldSimple>").arg(instr.toHtmlEscaped(), shown, rpr);
    };
    struct Case {
        QString instr;
        bool simple;
    };
    // Title, subject, author and a custom property each appear in the complex and in the simple
    // form. Leading blanks, switches and the bracketed text after TITLE check that the field is
    // recognised by its first word.
    const Case cases[] = {
        {QStringLiteral("TITLE  [此处键入中文标题]  \\* MERGEFORMAT"), false},
        {QStringLiteral(" TITLE "), true},
        {QStringLiteral("SUBJECT \\* MERGEFORMAT"), false},
        {QStringLiteral(" SUBJECT "), true},
        {QStringLiteral(" AUTHOR "), false},
        {QStringLiteral("AUTHOR \\* Upper"), true},
        {QStringLiteral(" DOCPROPERTY \"学院\" \\* MERGEFORMAT "), false},
        {QStringLiteral("DOCPROPERTY \"学院\""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.instr + (c.simple ? QStringLiteral(" (simple)") : QString())).toStdString());
        Files f;
        // The base has a TITLE field too, which must survive. It shows a different title, so the
        // two cannot be mistaken for each other.
        auto a = make_document(QStringLiteral("<w:p>%1</w:p>").arg(complex(QStringLiteral("TITLE \\* MERGEFORMAT"), QStringLiteral("甲题目"))) +
                               p(QStringLiteral("甲")));
        const QString shown = QStringLiteral("乙的题目");
        auto b = make_document(QStringLiteral("<w:p><w:r><w:t>题目：</w:t></w:r>%1</w:p>")
                                   .arg(c.simple ? simple(c.instr, shown) : complex(c.instr, shown)) +
                               QStringLiteral("<w:p>%1</w:p>").arg(complex(QStringLiteral("PAGE"), QStringLiteral("1"))));
        f.add(*a);
        f.add(*b);
        const MergeResult r = merge_documents(f.paths, MergeSettings{}, f.out());  // a generated contents
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        auto doc = docx::Document::open(f.out());
        std::optional<docx::Paragraph> base, later, page;
        // The paragraphs are found by the text they show, since the generated contents stand in
        // front and move the indices.
        for (const docx::Paragraph& para : doc->paragraphs()) {
            if (para.text() == QStringLiteral("甲题目"))
                base = para;
            else if (para.text() == QStringLiteral("题目：") + shown)
                later = para;
            else if (para.text() == QStringLiteral("1"))
                page = para;
        }
        ASSERT_TRUE(base && later && page);
        // The later document's field is its text, drawn as its result was.
        EXPECT_TRUE(later->descendants("w:fldChar").empty());
        EXPECT_TRUE(later->descendants("w:instrText").empty());
        EXPECT_TRUE(later->descendants("w:fldSimple").empty());
        const std::vector<Element> runs = later->children("w:r");
        // The label "题目：" and the result are left; the runs that held the field's marks and
        // instruction are gone, not just emptied.
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[1].child("w:rPr").child("w:sz").attr("w:val"), QStringLiteral("52"));
        EXPECT_TRUE(runs[1].child("w:rPr").child("w:b"));
        // The base's title and the later page number are fields, updated with the contents.
        for (const docx::Paragraph* para : {&*base, &*page}) {
            const std::vector<Element> marks = para->descendants("w:fldChar");
            // The three marks are begin, separate and end. The dirty flag on the first asks Word
            // to update the field, and a lock would prevent that, so the flag must be there and
            // the lock must not.
            ASSERT_EQ(marks.size(), 3u);
            EXPECT_FALSE(marks[0].has_attr("w:fldLock"));
            EXPECT_EQ(marks[0].attr("w:dirty"), QStringLiteral("true"));
        }
    }
}

// Text in theme fonts reads the theme of the file it is in: a later
// document whose theme differs from the base's names its own typefaces
// outright, in its styles and its runs; theme fonts both themes agree on, and
// the base's own, stay theme fonts.
TEST(MergeRun, LaterDocumentsThemeFontsKeepTheirTypefaces)
{
    // Writes a minimal theme with its font scheme. The East Asian typeface is left empty on
    // purpose, so eastAsia theme fonts have to be resolved through the "Hans" entry. The part also
    // needs its content type and the relationship from the main document to be found as the theme.
    auto add_theme = [](docx::Document& doc, const QString& minor_latin, const QString& minor_hans, const QString& major_latin) {
        const QString xml = QStringLiteral(
                                "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"t\"><a:themeElements>"
                                "<a:fontScheme name=\"f\"><a:majorFont><a:latin typeface=\"%3\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>"
                                "<a:font script=\"Hans\" typeface=\"黑体\"/></a:majorFont>"
                                "<a:minorFont><a:latin typeface=\"%1\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>"
                                "<a:font script=\"Hans\" typeface=\"%2\"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>")
                                .arg(minor_latin, minor_hans, major_latin);
        docx::Package& pkg = doc.package();
        const QString name = QStringLiteral("word/theme/theme1.xml");
        pkg.add_raw_part(name, xml.toUtf8());
        Element o = pkg.xml_root(QStringLiteral("[Content_Types].xml")).append_child("ct:Override");
        o.set_attr("PartName", QLatin1Char('/') + name);
        o.set_attr("ContentType", QStringLiteral("application/vnd.openxmlformats-officedocument.theme+xml"));
        pkg.add_relationship(doc.main_part_name(), QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme"), name);
    };
    const QString themed = QStringLiteral("<w:rFonts w:asciiTheme=\"minorHAnsi\" w:hAnsiTheme=\"minorHAnsi\" w:eastAsiaTheme=\"minorEastAsia\"/>");
    const QString heading_font = QStringLiteral("<w:rFonts w:asciiTheme=\"majorHAnsi\" w:eastAsiaTheme=\"majorEastAsia\"/>");
    const QString style = QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"Themed\"><w:name w:val=\"题目\"/><w:rPr>%1</w:rPr></w:style>");
    Files f;
    // Both documents define the style "Themed" with identical markup. What it looks like still
    // differs, because the minor fonts of the two themes do, while the major ones, Cambria and 黑体,
    // are the same.
    auto a = make_document(p(QStringLiteral("甲"), QString(), QString(), themed), style.arg(themed));
    add_theme(*a, QStringLiteral("等线"), QStringLiteral("等线"), QStringLiteral("Cambria"));
    auto b = make_document(p(QStringLiteral("乙"), QStringLiteral("Themed")) + p(QStringLiteral("乙二"), QString(), QString(), heading_font),
                           style.arg(themed));
    add_theme(*b, QStringLiteral("Calibri"), QStringLiteral("宋体"), QStringLiteral("Cambria"));
    f.add(*a);
    f.add(*b);
    MergeSettings s;
    s.toc_mode = 0;
    ASSERT_TRUE(merge_documents(f.paths, s, f.out()).ok());
    auto doc = docx::Document::open(f.out());
    std::optional<docx::Paragraph> base, later, later_heading;
    for (const docx::Paragraph& para : doc->paragraphs()) {
        if (para.text() == QStringLiteral("甲"))
            base = para;
        else if (para.text() == QStringLiteral("乙"))
            later = para;
        else if (para.text() == QStringLiteral("乙二"))
            later_heading = para;
    }
    ASSERT_TRUE(base && later && later_heading);
    // The base keeps its theme fonts, in its runs and its style.
    Element base_fonts = base->descendants("w:rFonts").front();
    EXPECT_EQ(base_fonts.attr("w:eastAsiaTheme"), QStringLiteral("minorEastAsia"));
    EXPECT_EQ(doc->style_by_id(QStringLiteral("Themed")).child("w:rPr").child("w:rFonts").attr("w:asciiTheme"), QStringLiteral("minorHAnsi"));
    // The later document's style comes under its own name with its typefaces.
    const QString later_style = docx::Paragraph(*later).style_id();
    // The id must differ from the base's: sharing the style would draw the later text in the
    // base's 等线. A comparison of the markup alone would take the two styles for equal.
    ASSERT_NE(later_style, QStringLiteral("Themed"));
    Element style_fonts = doc->style_by_id(later_style).child("w:rPr").child("w:rFonts");
    EXPECT_EQ(style_fonts.attr("w:ascii"), QStringLiteral("Calibri"));
    EXPECT_EQ(style_fonts.attr("w:hAnsi"), QStringLiteral("Calibri"));
    // 宋体 comes from the "Hans" entry of the later document's theme, as its East Asian typeface is
    // empty.
    EXPECT_EQ(style_fonts.attr("w:eastAsia"), QStringLiteral("宋体"));
    // A theme attribute takes precedence over the named typeface beside it, so it has to be
    // removed for Calibri and 宋体 to show.
    EXPECT_FALSE(style_fonts.has_attr("w:asciiTheme"));
    EXPECT_FALSE(style_fonts.has_attr("w:eastAsiaTheme"));
    // Major fonts the themes agree on stay theme fonts.
    Element run_fonts = later_heading->descendants("w:rFonts").front();
    // Cambria and 黑体 are what the base's theme gives as well, so these references mean the same in
    // the merged file and are left as they are.
    EXPECT_EQ(run_fonts.attr("w:asciiTheme"), QStringLiteral("majorHAnsi"));
    EXPECT_EQ(run_fonts.attr("w:eastAsiaTheme"), QStringLiteral("majorEastAsia"));
}

// Captions and equation numbers count per document: Word's update would run
// a later document's SEQ count on from the content before it, so a sequence
// counted before and not reset by the document's own first field is reset
// (hidden) where the document starts.
TEST(MergeRun, LaterDocumentsSequencesStartAsTheyStartedThere)
{
    // Builds a caption line around a complex SEQ field, with the instruction and the number it
    // shows. MTEqn is given an empty result, as its \h switch hides the number.
    auto seq = [](const QString& instr, const QString& shown) {
        return QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">表 </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                              "<w:r><w:instrText xml:space=\"preserve\"> %1 </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                              "<w:r><w:t>%2</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>")
            .arg(instr.toHtmlEscaped(), shown);
    };
    Files f;
    // The first document counts three sequences, 表, MTEqn and 图. These are the ones a following
    // document could wrongly continue.
    auto a = make_document(p(QStringLiteral("甲")) + seq(QStringLiteral("SEQ 表 \\* ARABIC"), QStringLiteral("1")) +
                           seq(QStringLiteral("SEQ MTEqn \\r \\h \\* MERGEFORMAT"), QString()) +
                           seq(QStringLiteral("SEQ 图 \\* ARABIC \\s 1"), QStringLiteral("1")));
    // Of the four sequences here 表 alone needs a reset. MTEqn and 图 restart through the \r in
    // their own first field, and 公式 has not been counted before.
    auto b = make_document(p(QStringLiteral("乙")) + seq(QStringLiteral("SEQ 表 \\* ARABIC"), QStringLiteral("1")) +
                           seq(QStringLiteral("SEQ MTEqn \\r \\h \\* MERGEFORMAT"), QString()) +
                           QStringLiteral("<w:p><w:fldSimple w:instr=\" SEQ 图 \\r 3 \"><w:r><w:t>3</w:t></w:r></w:fldSimple></w:p>") +
                           seq(QStringLiteral("SEQ 公式 \\* ARABIC"), QStringLiteral("1")));
    // This document opens with a table, so its first paragraph lies in a cell. It needs two
    // resets: 公式, counted in the second document, and 表, counted in both. It does not use 图 or
    // MTEqn, so they get none.
    auto c = make_document(QStringLiteral("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>丙</w:t></w:r></w:p></w:tc></w:tr></w:tbl>") +
                           seq(QStringLiteral("SEQ 公式 \\* ARABIC"), QStringLiteral("1")) +
                           seq(QStringLiteral("SEQ 表 \\* ARABIC"), QStringLiteral("1")));
    f.add(*a);
    f.add(*b);
    f.add(*c);
    for (const QString& mode : {QStringLiteral("直接合并"), QStringLiteral("分页分隔合并")}) {
        SCOPED_TRACE(mode.toStdString());
        MergeSettings s;
        s.merge_mode = mode;
        s.toc_mode = 0;
        ASSERT_TRUE(merge_documents(f.paths, s, f.out()).ok());
        auto doc = docx::Document::open(f.out());
        // The resets each paragraph begins with, by its text.
        QMap<QString, QStringList> resets;
        // Searching the descendants of the body reaches the paragraph in the table cell as well,
        // where the third document's resets belong.
        for (Element e : doc->body().descendants("w:p"))
            for (Element simple : e.children("w:fldSimple"))
                if (simple.attr("w:instr").contains(QStringLiteral("\\h"))) {
                    // Filtering by \h in simple fields picks out the resets: the inputs' own \h
                    // stands in complex fields, and their one simple field, "SEQ 图 \r 3", has no
                    // such switch.
                    resets[docx::Paragraph(e).text()] << simple.attr("w:instr").trimmed();
                    // Hidden, as LibreOffice would show its count otherwise.
                    EXPECT_TRUE(simple.child("w:r").child("w:rPr").child("w:vanish"));
                }
        // Setting the count to 0 makes the document's first real field count to 1, the number it
        // showed before the merge.
        EXPECT_EQ(resets.value(QStringLiteral("乙")), QStringList{QStringLiteral("SEQ 表 \\r 0 \\h")});
        QStringList third = resets.value(QStringLiteral("丙"));
        // Sorted because the order of the two resets within the paragraph does not matter.
        third.sort();
        EXPECT_EQ(third, (QStringList{QStringLiteral("SEQ 公式 \\r 0 \\h"), QStringLiteral("SEQ 表 \\r 0 \\h")}));
        // Just the first paragraphs of the second and third documents may carry resets; a third
        // key would mean one in the base or in the middle of a document.
        EXPECT_EQ(resets.size(), 2) << resets.keys().join(QLatin1Char(' ')).toStdString();
    }
}
