// The body step with the editor's initial records over the Chinese theses:
// body paragraphs are restyled, everything else is left exactly as it was,
// and the result is a sound rewrite of its source.

#include "common/doc_builder.h"
#include "core/format/heading_formatter.h"
#include "core/format/module_defaults.h"
#include "docx/effective_format.h"
#include "docx/errors.h"
#include "core/format/body_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <libxml/tree.h>

#include <set>

using namespace quorvane;

namespace {

// Serialises the node with its whole subtree, so two calls can be compared byte for byte. Level 0
// and format 0 add no indentation, which leaves differences in the tree itself as the thing
// compared.
QByteArray dump(const docx::Element& e)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, e.node()->doc, e.node(), 0, 0);
    // The array takes its own copy of the bytes, because the buffer that owns them is freed on the
    // next line.
    QByteArray out(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return out;
}

// Heading prefixes, non-body keywords (both case-sensitive) and Word's own
// contents styles "toc 1" … "toc 9".
bool non_body_style(const QString& name)
{
    // The prefix must stand at the very start and in this case: "Heading 2" matches, "heading
    // title" does not.
    for (const char* prefix : {"Heading", "标题", "一级标题", "二级标题", "三级标题", "四级标题", "五级标题"})
        if (name.startsWith(QString::fromUtf8(prefix)))
            return true;
    // A keyword may stand anywhere in the name, so "图题注" matches through "题注" and "Footnote Text"
    // through "Footnote".
    for (const char* keyword : {"Caption", "题注", "TOC", "目录", "Header", "Footer", "Footnote", "Endnote"})
        if (name.contains(QString::fromUtf8(keyword)))
            return true;
    // The upper-case keyword "TOC" misses Word's lower-case names, hence this pattern. It takes
    // exactly one digit: "toc 1" matches, "toc 10" does not. Being static, it is compiled once for
    // all calls.
    static const QRegularExpression toc(QStringLiteral("^toc \\d$"));
    return toc.match(name).hasMatch();
}

}  // namespace

// Works on a temporary copy of each thesis: collect the body, snapshot the rest, run the step,
// compare, then save and check the result against the source. An EXPECT failure lets the loop go
// on, while an ASSERT failure ends the test for the remaining files too.
TEST(BodyCorpus, DefaultBodyStepOverTheChineseTheses)
{
    const QStringList files = fixtures::corpus_files("zh");
    if (files.isEmpty())
        GTEST_SKIP() << "corpus absent";

    for (const QString& source : files) {
        SCOPED_TRACE(source.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString copy = dir.filePath(QFileInfo(source).fileName());
        ASSERT_TRUE(QFile::copy(source, copy));

        auto doc = docx::Document::open(copy);
        const BodyRangeConfig range = default_body_range_config();
        const BodyStyleConfig style = default_body_style_config();

        // Collected before the step runs and used again after it, since the step may change the
        // styles that decided what body text is.
        const auto entries = collect_body_paragraph_entries(*doc, range);
        std::set<int> body_positions;
        for (const auto& [position, paragraph] : entries)
            body_positions.insert(position);

        // Nothing recognised as a heading or styled as a non-body element is body text.
        for (const auto& [level, headings] : HeadingFormatter::detect_headings(*doc))
            for (const auto& heading : headings)
                EXPECT_EQ(body_positions.count(heading.first), 0u) << heading.second.toStdString();
        for (const auto& [position, paragraph] : entries) {
            const QString name = doc->style_name(paragraph);
            EXPECT_FALSE(non_body_style(name)) << position << " " << name.toStdString();
        }

        // Snapshot everything the step must leave alone.
        const std::vector<docx::Paragraph> paragraphs = doc->paragraphs();
        // Holds serialised text rather than paragraph handles, because a handle would show the
        // state after the step and the comparison would prove nothing.
        std::vector<std::pair<int, QByteArray>> untouched;
        for (int i = 0; i < static_cast<int>(paragraphs.size()); ++i)
            if (!body_positions.count(i))
                untouched.emplace_back(i, dump(paragraphs[i]));
        std::vector<QByteArray> tables;
        for (const docx::Element& table : doc->tables())
            tables.push_back(dump(table));

        // A thesis without body text must make the step throw. The remaining comparisons and the
        // save are then skipped.
        if (entries.empty()) {
            try {
                apply_body_style(*doc, range, style);
                ADD_FAILURE() << "no body text, yet the step did not fail";
            } catch (const docx::InvalidValueError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("当前范围未识别到可修改正文"));
            }
            continue;
        }
        ASSERT_EQ(apply_body_style(*doc, range, style), static_cast<int>(entries.size()));

        // An equal count keeps the recorded positions valid as indices in the loop below.
        ASSERT_EQ(doc->paragraphs().size(), paragraphs.size());
        for (const auto& [position, xml] : untouched)
            EXPECT_EQ(dump(doc->paragraphs()[position]), xml) << "paragraph " << position << " changed";
        const std::vector<docx::Element> after_tables = doc->tables();
        ASSERT_EQ(after_tables.size(), tables.size());
        for (std::size_t i = 0; i < tables.size(); ++i)
            EXPECT_EQ(dump(after_tables[i]), tables[i]) << "table " << i << " changed";
        // Shown, whether written on the run or given by its styles already.
        docx::FormatResolver resolver(*doc);
        // Line spacing is counted in 240ths of a line, so 360 is 1.5 lines. It is read from the
        // paragraph itself, while the size is resolved through the styles.
        for (const auto& [position, paragraph] : entries) {
            EXPECT_EQ(paragraph.properties().child("w:spacing").attr("w:line"), "360") << position;
            for (const docx::Run& run : paragraph.runs())
                EXPECT_EQ(resolver.resolve(paragraph, run).size_pt, 12) << position;
        }

        const QString result = dir.filePath("result.docx");
        doc->save(result);
        const fixtures::CheckResult check = fixtures::docx_check(result, source);
        EXPECT_EQ(check.exit_code, 0) << check.output.toStdString();
    }
}
