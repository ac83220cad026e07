// The header/footer step with the panel's defaults over the real documents.
#include "common/doc_builder.h"
#include "core/recognition/document_map.h"
#include "core/format/header_footer_formatter.h"
#include "core/format/module_defaults.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using docx::HeaderFooterKind;
using docx::HeaderFooterType;

namespace {

// Returns the first matching field instruction of the footer the section shows, or an empty
// string. The leading space belongs to the match: " NUMPAGES" does not start with " PAGE", so a
// page total is passed over.
QString page_instruction(docx::Document& doc, int section)
{
    docx::Element root = doc.header_footer(section, HeaderFooterType::Footer, HeaderFooterKind::Default);
    for (const docx::Element& instr : root.descendants("w:instrText"))
        if (instr.text().startsWith(QStringLiteral(" PAGE")))
            return instr.text();
    return {};
}

// Formats each document of the folder, saves it to a temporary directory and has docx_check
// compare it with its source. With check_numbering it then reopens the result and checks the
// numbering of each section. The function must return void, because ASSERT_TRUE and GTEST_SKIP
// leave it by a plain return.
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
            // ADD_FAILURE records the failure without returning, so one unreadable document does
            // not keep the rest of the folder from being checked.
            ADD_FAILURE() << "cannot open: " << e.message().toStdString();
            continue;
        }
        // The section count and the map are taken before format_document, which edits doc in
        // place.
        const int sections = static_cast<int>(doc->sections().size());
        const quorvane::DocumentMap map = quorvane::DocumentMap::build(*doc);
        // Without a recognised chapter first_chapter() is negative, and the body is taken to begin
        // at section 1, leaving section 0 as the preface.
        const int first_body = map.first_chapter() >= 0 ? map.first_body_section() : 1;
        // Sections holding only the cover and hand-laid front pages are left alone.
        // So are files of cover pages only (no running text).
        const int written = quorvane::HeaderFooterFormatter::format_document(*doc, config);
        EXPECT_EQ(written > 0, sections > 0 && !map.hand_laid_only());
        EXPECT_LE(written, sections);
        doc->save(out);

        const fixtures::CheckResult check = fixtures::docx_check(out, source);
        EXPECT_EQ(check.exit_code, 0) << check.output.toStdString();

        if (!check_numbering || map.hand_laid_only())
            continue;
        auto result = docx::Document::open(out);
        // The source is opened again because doc now holds the formatted content and can no longer
        // serve as the "before" side.
        auto original = docx::Document::open(source);
        ASSERT_EQ(static_cast<int>(result->sections().size()), sections);
        // Collects header distance, number format and start value. Equal lists before and after
        // mean that the step left the section alone.
        auto numbering = [](docx::Document& d, int i) {
            const docx::Element sect_pr = d.sections()[static_cast<size_t>(i)].sect_pr;
            return QStringList{sect_pr.child("w:pgMar").attr("w:header"), sect_pr.child("w:pgNumType").attr("w:fmt"),
                               sect_pr.child("w:pgNumType").attr("w:start")};
        };
        for (int i = 0; i < sections; ++i) {
            SCOPED_TRACE(i);
            // A document with one section has no preface, so its number is expected in the
            // footer's own decimal format.
            const bool preface = i < first_body && sections >= 2;
            docx::Element pg = result->sections()[static_cast<size_t>(i)].sect_pr.child("w:pgNumType");
            // Only front-matter sections (the cover, title pages) may be left as they were.
            if (preface && numbering(*result, i) == numbering(*original, i))
                continue;
            EXPECT_EQ(pg.attr("w:fmt"), preface ? QStringLiteral("upperRoman") : QStringLiteral("decimal"));
            // Other switches of the author's field (\\* MERGEFORMAT) stay.
            EXPECT_TRUE(page_instruction(*result, i)
                            .startsWith(preface ? QStringLiteral(" PAGE \\* ROMAN ") : QStringLiteral(" PAGE \\* Arabic ")))
                << page_instruction(*result, i).toStdString();
            docx::Element margins = result->sections()[static_cast<size_t>(i)].sect_pr.child("w:pgMar");
            // The default distance of 15 mm is 15 / 25.4 * 1440 = 850.4 twips, stored as 850.
            EXPECT_EQ(margins.attr("w:header"), QStringLiteral("850"));
        }
    }
}

}  // namespace

TEST(HeaderFooterCorpus, ThesesGetDefaultHeaderAndPageNumbers) { run_folder(QStringLiteral("zh"), true); }

TEST(HeaderFooterCorpus, WordDocumentsStayIntact) { run_folder(QStringLiteral("word"), false); }
