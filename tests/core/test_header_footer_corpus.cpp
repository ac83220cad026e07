// The header/footer step with the panel's defaults over the real documents.
#include "common/doc_builder.h"
#include "core/header_footer_formatter.h"
#include "core/module_defaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using docx::HeaderFooterKind;
using docx::HeaderFooterType;

namespace {

QString page_instruction(docx::Document& doc, int section)
{
    docx::Element root = doc.header_footer(section, HeaderFooterType::Footer, HeaderFooterKind::Default);
    for (const docx::Element& instr : docx::Paragraph(root.child("w:p")).descendants("w:instrText"))
        if (instr.text().startsWith(QStringLiteral(" PAGE")))
            return instr.text();
    return {};
}

void run_folder(const QString& folder, bool check_numbering)
{
    const QStringList files = fixtures::corpus_files(folder);
    if (files.isEmpty())
        GTEST_SKIP() << "corpus folder " << folder.toStdString() << " is absent";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QVariantMap config = quorvane::default_header_footer_config();
    for (const QString& source : files) {
        SCOPED_TRACE(source.toStdString());
        const QString out = tmp.filePath(QFileInfo(source).completeBaseName() + QStringLiteral("_hf.docx"));
        std::unique_ptr<docx::Document> doc;
        try {
            doc = docx::Document::open(source);
        } catch (const docx::DocxError& e) {
            ADD_FAILURE() << "cannot open: " << e.message().toStdString();
            continue;
        }
        const int sections = static_cast<int>(doc->sections().size());
        EXPECT_EQ(quorvane::HeaderFooterFormatter::format_document(*doc, config), sections);
        doc->save(out);

        const fixtures::CheckResult check = fixtures::docx_check(out, source);
        EXPECT_EQ(check.exit_code, 0) << check.output.toStdString();

        if (!check_numbering)
            continue;
        auto result = docx::Document::open(out);
        ASSERT_EQ(static_cast<int>(result->sections().size()), sections);
        for (int i = 0; i < sections; ++i) {
            SCOPED_TRACE(i);
            const bool preface = i == 0 && sections >= 2;
            docx::Element pg = result->sections()[static_cast<size_t>(i)].sect_pr.child("w:pgNumType");
            EXPECT_EQ(pg.attr("w:fmt"), preface ? QStringLiteral("upperRoman") : QStringLiteral("decimal"));
            EXPECT_EQ(page_instruction(*result, i),
                      preface ? QStringLiteral(" PAGE \\* ROMAN ") : QStringLiteral(" PAGE \\* Arabic "));
            docx::Element margins = result->sections()[static_cast<size_t>(i)].sect_pr.child("w:pgMar");
            EXPECT_EQ(margins.attr("w:header"), QStringLiteral("850"));
        }
    }
}

}  // namespace

TEST(HeaderFooterCorpus, ThesesGetDefaultHeaderAndPageNumbers) { run_folder(QStringLiteral("zh"), true); }

TEST(HeaderFooterCorpus, WordDocumentsStayIntact) { run_folder(QStringLiteral("word"), false); }
