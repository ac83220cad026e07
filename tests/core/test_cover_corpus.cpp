// The cover step with a fresh panel's configuration over the real documents
// of the shared corpus: the result passes the checker against its source and
// every page but the cover shows the headers and footers it showed before.
#include "common/doc_builder.h"
#include "core/format/cover_formatter.h"
#include "core/format/module_defaults.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <vector>

using namespace quorvane;
using docx::Element;
using docx::HeaderFooterKind;
using docx::HeaderFooterType;

namespace {

constexpr std::array<HeaderFooterType, 2> TYPES = {HeaderFooterType::Header, HeaderFooterType::Footer};
constexpr std::array<HeaderFooterKind, 3> KINDS = {HeaderFooterKind::Default, HeaderFooterKind::First,
                                                   HeaderFooterKind::Even};

QString part_text(Element root)
{
    QString text;
    for (const Element& t : root.descendants("w:t"))
        text += t.text();
    return text;
}

// The text of what every (section, type, kind) shows, found without
// creating anything: the section's own part, else the nearest earlier one.
std::vector<QString> shown_texts(docx::Document& doc)
{
    std::vector<QString> out;
    const int count = static_cast<int>(doc.sections().size());
    for (HeaderFooterType type : TYPES) {
        for (HeaderFooterKind kind : KINDS) {
            QString shown;
            for (int s = 0; s < count; ++s) {
                if (Element own = doc.own_header_footer(s, type, kind))
                    shown = part_text(own);
                out.push_back(shown);
            }
        }
    }
    return out;
}

void run_folder(const QString& folder)
{
    const QStringList files = fixtures::corpus_files(folder);
    if (files.isEmpty())
        GTEST_SKIP() << "corpus folder " << folder.toStdString() << " is absent";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QVariantMap config = default_cover_config();

    for (const QString& source : files) {
        SCOPED_TRACE(QFileInfo(source).fileName().toStdString());
        std::unique_ptr<docx::Document> before;
        std::unique_ptr<docx::Document> doc;
        try {
            before = docx::Document::open(source);
            doc = docx::Document::open(source);
        } catch (const docx::DocxError& e) {
            ADD_FAILURE() << "cannot open: " << e.message().toStdString();
            continue;
        }
        const std::vector<QString> shown_before = shown_texts(*before);
        const int count = CoverFormatter::format_document(*doc, config);
        EXPECT_GE(count, 0);
        EXPECT_LE(count, 4);

        const QString result = tmp.filePath(QFileInfo(source).completeBaseName() + "_cover.docx");
        doc->save(result);
        const fixtures::CheckResult check = fixtures::docx_check(result, source);
        if (check.exit_code == 2)
            GTEST_SKIP() << "checker cannot run: " << check.output.toStdString();
        EXPECT_EQ(check.exit_code, 0) << check.output.toStdString();

        auto out = docx::Document::open(result);
        const std::vector<QString> shown_after = shown_texts(*out);
        if (shown_before.empty()) {
            // A body without any section properties got its own.
            for (const QString& text : shown_after)
                EXPECT_EQ(text, "");
            continue;
        }
        ASSERT_EQ(shown_after.size(), shown_before.size());
        const int sections = static_cast<int>(out->sections().size());
        for (size_t i = 0; i < shown_after.size(); ++i) {
            const size_t per_type = KINDS.size() * sections;
            const bool cover_first_page = i % per_type == static_cast<size_t>(sections);  // kind First, section 0
            if (count > 0 && cover_first_page)
                EXPECT_EQ(shown_after[i], "") << "cover page header/footer not emptied";
            else
                EXPECT_EQ(shown_after[i], shown_before[i]) << "header/footer " << i << " changed";
        }
    }
}

}  // namespace

TEST(CoverCorpus, ChineseTheses) { run_folder("zh"); }
TEST(CoverCorpus, WordDocuments) { run_folder("word"); }
