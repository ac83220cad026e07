// Sections of merged documents with each document's headers kept: odd and
// even pages are one setting of the whole file, so the document that had
// none shows its own header on even pages too, not the other's.
#include "common/doc_builder.h"
#include "core/merge/merge_engine.h"

#include <QTemporaryDir>
#include <utility>
#include <gtest/gtest.h>

using namespace quorvane;
using docx::Element;
using docx::HeaderFooterKind;
using docx::HeaderFooterType;
using fixtures::make_document;
using fixtures::p;

TEST(MergeSections, KeptHeadersShowOnEvenPagesOfTheDocumentThatHadNone)
{
    // The document without odd and even pages may hold an even-page header
    // it never showed (a thesis template's leftover).
    for (auto [first_has_even, unused_even] : {std::pair{true, false}, std::pair{false, false}, std::pair{true, true},
                                               std::pair{false, true}}) {
        SCOPED_TRACE(testing::Message() << "first has even pages " << first_has_even << ", unused even header " << unused_even);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        auto a = make_document(p(QStringLiteral("甲")));
        auto b = make_document(p(QStringLiteral("乙")));
        docx::Document& with = first_has_even ? *a : *b;
        docx::Document& without = first_has_even ? *b : *a;
        with.settings().ensure_child("w:evenAndOddHeaders");
        docx::Paragraph(with.create_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Default).child("w:p"))
            .add_run(QStringLiteral("奇数页"));
        docx::Paragraph(with.create_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Even).child("w:p"))
            .add_run(QStringLiteral("偶数页"));
        docx::Paragraph(without.create_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Default).child("w:p"))
            .add_run(QStringLiteral("单一页眉"));
        if (unused_even)
            docx::Paragraph(without.create_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Even).child("w:p"))
                .add_run(QStringLiteral("从未显示"));
        const QString first = dir.filePath(QStringLiteral("a.docx")), second = dir.filePath(QStringLiteral("b.docx"));
        a->save(first);
        b->save(second);
        MergeSettings s;
        s.header_footer_mode = 0;
        s.page_number_mode = 0;
        s.toc_mode = 0;
        const QString out = dir.filePath(QStringLiteral("out.docx"));
        ASSERT_TRUE(merge_documents({first, second}, s, out).ok());
        auto doc = docx::Document::open(out);
        ASSERT_EQ(doc->sections().size(), 2u);
        EXPECT_TRUE(doc->settings().child("w:evenAndOddHeaders"));
        const int plain = first_has_even ? 1 : 0, paired = first_has_even ? 0 : 1;
        auto text = [&](int section, HeaderFooterKind kind) {
            return docx::Paragraph(doc->header_footer(section, HeaderFooterType::Header, kind).child("w:p")).text();
        };
        EXPECT_EQ(text(plain, HeaderFooterKind::Default), QStringLiteral("单一页眉")) << first_has_even;
        EXPECT_EQ(text(plain, HeaderFooterKind::Even), QStringLiteral("单一页眉")) << first_has_even;
        EXPECT_EQ(text(paired, HeaderFooterKind::Default), QStringLiteral("奇数页")) << first_has_even;
        EXPECT_EQ(text(paired, HeaderFooterKind::Even), QStringLiteral("偶数页")) << first_has_even;
    }
}

// The same for a document joined in the middle of three: its last section
// is its own while it is joined, though the file's last one is the third's.
TEST(MergeSections, KeptHeadersShowOnEvenPagesOfAMiddleDocumentThatHadNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto a = make_document(p(QStringLiteral("甲")));
    a->settings().ensure_child("w:evenAndOddHeaders");
    docx::Paragraph(a->create_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Default).child("w:p")).add_run(QStringLiteral("奇数页"));
    docx::Paragraph(a->create_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Even).child("w:p")).add_run(QStringLiteral("偶数页"));
    QStringList paths{dir.filePath(QStringLiteral("a.docx"))};
    a->save(paths.back());
    for (const char* name : {"乙", "丙"}) {
        auto d = make_document(p(QString::fromUtf8(name)));
        docx::Paragraph(d->create_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Default).child("w:p"))
            .add_run(QString::fromUtf8(name) + QStringLiteral("页眉"));
        paths << dir.filePath(QString::fromUtf8(name) + QStringLiteral(".docx"));
        d->save(paths.back());
    }
    MergeSettings s;
    s.header_footer_mode = 0;
    s.page_number_mode = 0;
    s.toc_mode = 0;
    const QString out = dir.filePath(QStringLiteral("out.docx"));
    ASSERT_TRUE(merge_documents(paths, s, out).ok());
    auto doc = docx::Document::open(out);
    ASSERT_EQ(doc->sections().size(), 3u);
    auto text = [&](int section, HeaderFooterKind kind) {
        return docx::Paragraph(doc->header_footer(section, HeaderFooterType::Header, kind).child("w:p")).text();
    };
    EXPECT_EQ(text(0, HeaderFooterKind::Even), QStringLiteral("偶数页"));
    for (int section : {1, 2}) {
        EXPECT_EQ(text(section, HeaderFooterKind::Default), text(section, HeaderFooterKind::Even)) << section;
        EXPECT_NE(text(section, HeaderFooterKind::Even), QStringLiteral("偶数页")) << section;
    }
    EXPECT_EQ(text(1, HeaderFooterKind::Even), QStringLiteral("乙页眉"));
}

// A first section that names an odd- or even-page break: Word begins the
// file on page one, a right-hand page, whatever it says. The thesis numbers
// count the front matter on from that page, dropping the restarts after it,
// so the break goes too (a reader of the file that honours it would put
// every front matter page on the other side); other modes keep it.
TEST(MergeSections, FirstSectionBreakTypeGoesInTheThesisNumbers)
{
    const struct {
        const char* type;
        int page_number_mode;
        const char* expected;
    } cases[] = {
        {"evenPage", 3, ""}, {"oddPage", 3, ""}, {"nextPage", 3, "nextPage"}, {"continuous", 3, "continuous"},
        {"evenPage", 0, "evenPage"}, {"evenPage", 1, "evenPage"}, {"evenPage", 2, "evenPage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " in page-number mode " << c.page_number_mode);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        auto a = make_document(QStringLiteral("<w:p><w:pPr><w:sectPr><w:type w:val=\"%1\"/><w:pgNumType w:fmt=\"upperRoman\"/>"
                                              "</w:sectPr></w:pPr><w:r><w:t>封面</w:t></w:r></w:p>"
                                              "<w:p><w:pPr><w:sectPr><w:pgNumType w:start=\"1\"/></w:sectPr></w:pPr>"
                                              "<w:r><w:t>摘要</w:t></w:r></w:p>")
                                   .arg(QString::fromLatin1(c.type)) +
                               p(QStringLiteral("第1章 绪论")));
        auto b = make_document(QStringLiteral("<w:p><w:pPr><w:sectPr><w:type w:val=\"evenPage\"/></w:sectPr></w:pPr>"
                                              "<w:r><w:t>乙的封面</w:t></w:r></w:p>") +
                               p(QStringLiteral("乙的正文")));
        const QString first = dir.filePath(QStringLiteral("a.docx")), second = dir.filePath(QStringLiteral("b.docx"));
        a->save(first);
        b->save(second);
        MergeSettings s;
        s.merge_mode = QStringLiteral("分页分隔合并");
        s.page_number_mode = c.page_number_mode;
        s.toc_mode = 0;
        const QString out = dir.filePath(QStringLiteral("out.docx"));
        ASSERT_TRUE(merge_documents({first, second}, s, out).ok());
        auto doc = docx::Document::open(out);
        const auto secs = doc->sections();
        ASSERT_EQ(secs.size(), 5u);
        EXPECT_EQ(secs[0].sect_pr.child("w:type").attr("w:val"), QString::fromLatin1(c.expected));
        // A later document's even-page break is a break between pages.
        EXPECT_EQ(secs[3].sect_pr.child("w:type").attr("w:val"), QStringLiteral("evenPage"));
    }
}
