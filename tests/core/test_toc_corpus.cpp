// The TOC step over the real documents of the shared corpus: the theses'
// styled tables are restyled, and every result passes the checker against
// its source (no part, field or letter lost, no new schema error).
#include "common/doc_builder.h"
#include "core/format/module_defaults.h"
#include "core/format/toc_formatter.h"
#include "docx/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using quorvane::TocFormatter;

namespace {

bool has_fields(docx::Document& doc) { return !doc.body().descendants("w:fldChar").empty(); }

struct Outcome {
    bool opened = false;
    int count = 0;
    int entries = 0;     // TOC-styled paragraphs with text, before the step
    int right_tabs = 0;  // of these, the ones laid out with the page-number tab stop
};

Outcome run_toc_step(const QString& source, const QString& output, bool& check_needed)
{
    Outcome o;
    std::unique_ptr<docx::Document> doc;
    try {
        doc = docx::Document::open(source);
    } catch (const docx::DocxError&) {
        return o;  // refusals belong to the document layer's own corpus tests
    }
    o.opened = true;
    for (const docx::Paragraph& p : doc->paragraphs())
        o.entries += TocFormatter::_is_toc_style(doc->style_name(p)) && !p.text().trimmed().isEmpty();
    o.count = TocFormatter::format_document(*doc, quorvane::default_toc_config());
    TocFormatter::mark_fields_for_update(*doc);
    for (const docx::Paragraph& p : doc->paragraphs()) {
        if (!TocFormatter::_is_toc_style(doc->style_name(p)) || p.text().trimmed().isEmpty())
            continue;
        // The page-number stop: right-aligned, dot leader, at most 15.8 cm.
        for (const docx::Element& t : p.child("w:pPr").child("w:tabs").children("w:tab"))
            o.right_tabs += t.attr("w:val") == QStringLiteral("right") && t.attr("w:leader") == QStringLiteral("dot")
                            && t.attr_int("w:pos") <= 8957;
    }
    check_needed = o.count > 0 || has_fields(*doc);
    doc->save(output);
    return o;
}

void check_folder(const QString& folder, bool check_all)
{
    const QStringList files = fixtures::corpus_files(folder);
    if (files.isEmpty()) {
        GTEST_SKIP() << "corpus folder " << folder.toStdString() << " absent";
    }
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    int restyled = 0;
    for (const QString& source : files) {
        const QString name = QFileInfo(source).fileName();
        const QString output = tmp.filePath(name);
        bool check_needed = false;
        const Outcome o = run_toc_step(source, output, check_needed);
        if (!o.opened)
            continue;
        restyled += o.count > 0;
        if (name.startsWith(QStringLiteral("dlnu-thesis-4")) || name.startsWith(QStringLiteral("dlnu-thesis-7"))
            || name.startsWith(QStringLiteral("dlnu-thesis-10"))) {
            // Word-generated tables of toc 1 / toc 2 / toc 3 entries.
            EXPECT_GT(o.count, 8) << name.toStdString();
            EXPECT_EQ(o.right_tabs, o.entries) << name.toStdString();
        }
        if (!check_all && !check_needed)
            continue;
        const fixtures::CheckResult check = fixtures::docx_check(output, source);
        if (check.exit_code == 2) {
            GTEST_SKIP() << "docx-check cannot run: " << check.output.toStdString();
        }
        EXPECT_EQ(check.exit_code, 0) << name.toStdString() << "\n" << check.output.toStdString();
    }
    if (folder == QStringLiteral("zh")) {
        EXPECT_GE(restyled, 3);
    }
}

}  // namespace

TEST(TocCorpus, ChineseThesesAreRestyledAndPassTheChecker) { check_folder(QStringLiteral("zh"), true); }

// Only documents the step changed beyond the settings part are checked;
// the others differ from their source by w:updateFields alone, which the
// first checked file already covers.
TEST(TocCorpus, WordDocumentsSurviveTheStep) { check_folder(QStringLiteral("word"), false); }
