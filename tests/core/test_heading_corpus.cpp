// The heading step and the clean-up over the shared corpus: every result
// passes the checker against its source, and the Chinese theses get their
// headings restyled by level.
#include "core/format/heading_formatter.h"
#include "core/recognition/document_map.h"
#include "core/format/pipeline.h"

#include "common/doc_builder.h"
#include "docx/units.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace quorvane;

namespace {

// Runs the batch with only the heading step (the clean-up always runs) on a
// copy of `source`, and checks the result against the source. Chapter page
// breaks are not preserved: that clean-up removes everything the other does
// and more.
void format_and_check(const QString& source, bool expect_headings)
{
    SCOPED_TRACE(source.toStdString());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(QFileInfo(source).fileName());
    ASSERT_TRUE(QFile::copy(source, copy));

    BatchOptions options;
    options.apply_heading = true;
    options.apply_caption = false;
    options.preserve_chapter_page_breaks = false;
    const ProcessResult result = format_file(copy, options);
    ASSERT_TRUE(result.success) << result.error.toStdString();
    const fixtures::CheckResult check = fixtures::docx_check(result.output_path, source);
    EXPECT_EQ(check.exit_code, 0) << check.output.toStdString();
    if (expect_headings)
        EXPECT_GT(result.heading_count, 0);
}

}  // namespace

TEST(HeadingCorpus, ThesesKeepEverythingAndGetTheirLevelsStyle)
{
    const QStringList files = fixtures::corpus_files("zh");
    if (files.isEmpty())
        GTEST_SKIP() << "corpus absent";
    const HeadingConfig config;
    for (const QString& source : files) {
        // A file of cover pages only (no running text) has no heading.
        const bool covers_only = DocumentMap::build(*docx::Document::open(source)).hand_laid_only();
        format_and_check(source, !covers_only);

        // Every recognised heading carries its level's font and size.
        SCOPED_TRACE(source.toStdString());
        auto doc = docx::Document::open(source);
        const HeadingDetection detected = HeadingFormatter::detect_headings(*doc);
        // Headings below a title page that no break ends stay smaller than its title.
        const double title_size = DocumentMap::build(*doc).title_size();
        HeadingFormatter::format_document(*doc, config);
        auto out = fixtures::reopen(*doc);
        const auto& paragraphs = out->paragraphs();
        for (const auto& [level, entries] : detected) {
            double points = config.get_style(level)->font_size;
            if (title_size > 0 && points >= title_size)
                points = title_size - 1;
            const QString size = QString::number(docx::units::pt_to_half_points(points));
            for (const auto& [index, text] : entries) {
                ASSERT_LT(index, static_cast<int>(paragraphs.size()));
                EXPECT_EQ(paragraphs[index].text().trimmed(), text);
                for (const docx::Run& run : paragraphs[index].runs()) {
                    EXPECT_EQ(run.properties().child("w:sz").attr("w:val"), size) << text.toStdString();
                    EXPECT_EQ(run.properties().child("w:rFonts").attr("w:eastAsia"), "黑体");
                }
            }
        }
    }
}

TEST(HeadingCorpus, OrdinaryDocumentsPassTheChecker)
{
    const QStringList files = fixtures::corpus_files("word");
    if (files.isEmpty())
        GTEST_SKIP() << "corpus absent";
    for (const QString& source : files)
        format_and_check(source, false);
}
