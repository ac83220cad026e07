// Contents of merged documents: "移除所有目录" takes each contents away with
// its title, whatever spaces the title holds and whether it lists chapters,
// tables or figures; text that only looks like a title stays.
#include "common/doc_builder.h"
#include "core/merge/merge_engine.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvane;
using fixtures::make_document;
using fixtures::p;

namespace {

// A contents field over one entry line.
QString contents_field(const QString& switches, const QString& entry)
{
    return QStringLiteral("<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                          "<w:r><w:instrText xml:space=\"preserve\"> TOC %1 </w:instrText></w:r>"
                          "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>%2</w:t></w:r></w:p>"
                          "<w:p><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>")
        .arg(switches, entry);
}

std::vector<QString> texts(docx::Document& doc)
{
    std::vector<QString> out;
    for (const docx::Paragraph& para : doc.paragraphs())
        if (!para.text().isEmpty())
            out.push_back(para.text());
    return out;
}

}  // namespace

TEST(MergeContents, RemovingAllContentsTakesTheirTitlesAlong)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto a = make_document(p(QStringLiteral("目\u3000录")) + p(QString()) + contents_field(QStringLiteral("\\o \"1-3\""), QStringLiteral("第1章 绪论 1")) +
                           p(QStringLiteral("表格清单")) + contents_field(QStringLiteral("\\c \"表\""), QStringLiteral("表1 参数 3")) +
                           p(QStringLiteral("第1章 绪论")) + p(QStringLiteral("本章的目录结构如下。")));
    auto b = make_document(p(QStringLiteral("目 录")) + contents_field(QStringLiteral("\\o \"1-2\""), QStringLiteral("第一章 引言 1")) +
                           p(QStringLiteral("第一章 引言")) + p(QStringLiteral("目录")));
    const QString first = dir.filePath(QStringLiteral("a.docx")), second = dir.filePath(QStringLiteral("b.docx"));
    a->save(first);
    b->save(second);
    MergeSettings s;
    s.toc_mode = 2;
    s.page_number_mode = 0;
    const QString out = dir.filePath(QStringLiteral("out.docx"));
    ASSERT_TRUE(merge_documents({first, second}, s, out).ok());
    auto doc = docx::Document::open(out);
    // The last "目录" is a line of text after a chapter, no contents title.
    EXPECT_EQ(texts(*doc), (std::vector<QString>{"第1章 绪论", "本章的目录结构如下。", "第一章 引言", "目录"}));
    for (const docx::Paragraph& para : doc->paragraphs())
        EXPECT_TRUE(para.descendants("w:instrText").empty());
}
