// The merge page's controls, one change at a time: the settings the window
// reads (what "开始合并" would run) merged against the same page without the
// change. Each change must alter the merged document in the parts it should
// and leave the others as they were, and `quorvane-cli merge --config` given
// the same settings must write the same document.

#include "app/main_window.h"
#include "app/merge_controls.h"
#include "cli/cli.h"
#include "core/merge/merge_engine.h"

#include "box_recorder.h"
#include "common/doc_builder.h"
#include "docx/package.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace quorvane;
using fixtures::p;

namespace {

// One paragraph holding a complete Word field: begin, instruction, separate, stored result, end.
// The stored result is a single entry without a page number, so anything more in the merged
// contents has to come from the merge.
QString contents_field()
{
    return QStringLiteral("<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">"
                          " TOC \\o \"1-3\" \\h \\z \\u </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/>"
                          "</w:r><w:r><w:t>第一章 绪论</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>");
}

// Two chapters of one thesis, the first with a contents and an appendix, and
// a later draft of the second: the revision modes compare them.
QString first_body()
{
    // The appendix title carries Heading1 like the chapter title, which puts it within the field's
    // levels 1 to 3. That gives the ContentsWithoutAppendices case an entry to leave out.
    return p("目录") + contents_field() + p("第一章 绪论", "Heading1") +
           p("本章介绍研究背景与意义，并给出全文的结构安排。") + p("1.1 研究背景", "Heading2") +
           p("图像识别是计算机视觉的基础任务之一。") + p("附录A 实验数据", "Heading1") + p("实验所用的原始数据见下表。");
}
// Two calls with different sentences give drafts with the same headings and closing paragraph, so
// a comparison of them meets one changed paragraph.
QString second_body(const QString& sentence)
{
    return p("第二章 方法", "Heading1") + p(sentence) + p("2.1 网络结构", "Heading2") + p("网络由卷积层与全连接层组成。");
}

// One row of the test table. The setup and the change are each written twice, as clicks and as
// JSON, and the two forms must stay in step or the command line check at the end of the test
// fails.
struct Case {
    const char* name;
    // What both runs share (a mode, a contents mode), then the one change.
    std::function<void(MergeControls&)> setup;
    std::function<void(MergeControls&)> change;
    // The same two steps as --config keys.
    const char* setup_json;
    // Laid over setup_json, so a key that appears in both takes the value given here.
    const char* change_json;
    // The parts of word/ the change may alter; all others stay.
    QStringList changed;
};

// The parts of word/ of a merged file, revision dates left out (they are the
// moment of the run).
QMap<QString, QByteArray> word_parts(const QString& path)
{
    QFile f(path);
    // A file that can't be opened gives an empty map. Two such maps would compare as equal, which
    // is why the test asserts that both are non-empty before it compares them.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    auto package = docx::Package::from_bytes(f.readAll(), path);
    QMap<QString, QByteArray> parts;
    static const QRegularExpression date(QStringLiteral(" w:date=\"[^\"]*\""));
    for (const QString& name : package->part_names())
        if (name.startsWith(QLatin1String("word/")))
            parts[name] = QString::fromUtf8(package->part_bytes(name)).remove(date).toUtf8();
    return parts;
}

// Names the parts whose bytes differ, over the union of both maps. A part that only one side has
// is compared with an empty array, so it is listed as soon as it has content.
QStringList differing(const QMap<QString, QByteArray>& a, const QMap<QString, QByteArray>& b)
{
    QStringList names = a.keys();
    for (const QString& n : b.keys())
        if (!names.contains(n))
            names << n;
    QStringList out;
    for (const QString& n : names)
        if (a.value(n) != b.value(n))
            out << n;
    out.sort();
    return out;
}

class MergeControlEffects : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing is merged
        // without a directory.
        ASSERT_TRUE(dir.isValid());
        // Outline levels count from zero and sizes are in half-points: Heading1 is level 0 at 32,
        // or 16 pt, and Heading2 is level 1 at 28, or 14 pt.
        const QString heading_styles = QStringLiteral(
            "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
            "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
            "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/>"
            "<w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr></w:style>");
        // The order matters for the revision cases. The third file follows the draft it differs
        // from by one sentence, while the first file is another chapter, so comparing with the
        // previous file and with the first give different results.
        inputs << save(QStringLiteral("a.docx"), first_body(), heading_styles)
               << save(QStringLiteral("b.docx"), second_body(QStringLiteral("本章给出方法的推导过程。")), heading_styles)
               << save(QStringLiteral("c.docx"), second_body(QStringLiteral("本章给出方法的完整推导过程与证明。")),
                       heading_styles);
        // A template whose body is 黑体 16 pt, for "以模板设置为基准".
        template_path = save(QStringLiteral("template.docx"), p("第一章 绪论", "Heading1") + p("正文示例段落的文字。"),
                             QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
                                            "<w:pPr><w:jc w:val=\"center\"/><w:outlineLvl w:val=\"0\"/></w:pPr>"
                                            "<w:rPr><w:rFonts w:eastAsia=\"楷体\"/><w:sz w:val=\"44\"/></w:rPr></w:style>"));
    }

    QString save(const QString& name, const QString& body, const QString& styles)
    {
        const QString path = dir.filePath(name);
        fixtures::make_document(body, styles)->save(path);
        return path;
    }

    // What the window would merge with `steps` applied to a fresh page.
    MergeSettings window_settings(const std::vector<std::function<void(MergeControls&)>>& steps)
    {
        // Each call builds its own window, so no control state passes from the "before" settings
        // to the "after" settings. That is also why the caller repeats the setup step in both
        // lists.
        MainWindow window;
        MainWindow::Hooks hooks;
        // The hooks go in before any step runs, because a step may click a button that asks for a
        // file. The chooser then answers at once with the template path.
        hooks.run_box = boxes.runner();
        hooks.choose_files = [this](QWidget*, const QString&, const QString&) { return QStringList{template_path}; };
        window.set_hooks(hooks);
        for (const auto& step : steps)
            if (step)
                step(*window.merge_ui);
        return window._merge_settings();
    }

    // EXPECT is used because ASSERT can't return from a function with a result. After a failed
    // merge the path is still returned, and word_parts gives an empty map if no file is there.
    QString merged(const MergeSettings& settings, const QString& name)
    {
        const QString out = dir.filePath(name);
        const MergeResult r = merge_documents(inputs, settings, out);
        EXPECT_TRUE(r.ok()) << r.message.toStdString();
        return out;
    }

    // Runs the command in this process with its output captured in strings, so the error text can
    // be shown when the exit code isn't 0.
    QString merged_by_cli(const QJsonObject& config, const QString& name)
    {
        const QString config_path = dir.filePath(name + QStringLiteral(".json"));
        QFile f(config_path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(config).toJson());
        // Closing flushes the configuration to disk, which has to happen before run_merge reads it
        // by path.
        f.close();
        const QString out = dir.filePath(name);
        QString out_text, err_text;
        QTextStream out_stream(&out_text), err_stream(&err_text);
        std::atomic<bool> stop{false};
        QStringList args = {QStringLiteral("--config"), config_path, QStringLiteral("--quiet"), QStringLiteral("-o"), out};
        // The same files in the same order as in merged(), so that only the source of the settings
        // differs.
        args << inputs;
        const int rc = cli::run_merge(args, cli::Io{out_stream, err_stream}, stop);
        EXPECT_EQ(rc, 0) << err_text.toStdString();
        return out;
    }

    // Joins the two JSON texts, the second winning. For KeptContentsPagesUpdated,
    // toc_update_page_numbers goes from false to true while toc_mode and page_number_mode stay 0.
    QJsonObject json(const char* a, const char* b)
    {
        QJsonObject o;
        for (const char* text : {a, b}) {
            // A case without a setup has an empty text here. It is skipped, since parsing it would
            // give an empty object and fail the check below.
            if (!text || !*text)
                continue;
            QString s = QString::fromUtf8(text);
            // The temporary path is known only at run time, so the table holds a placeholder.
            s.replace(QStringLiteral("$TEMPLATE"), template_path);
            const QJsonObject part = QJsonDocument::fromJson(s.toUtf8()).object();
            // Malformed JSON also parses to an empty object. Without this check a typing error in
            // the table would just drop the settings.
            EXPECT_FALSE(part.isEmpty()) << text;
            for (auto it = part.begin(); it != part.end(); ++it)
                o[it.key()] = it.value();
        }
        return o;
    }

    QTemporaryDir dir;
    QStringList inputs;
    QString template_path;
    // Held by the fixture, so it outlives each window that uses its runner.
    uitest::BoxRecorder boxes;
};

TEST_P(MergeControlEffects, ChangesTheMergedDocumentWhereItShould)
{
    const Case& c = GetParam();
    const MergeSettings before = window_settings({c.setup});
    const MergeSettings after = window_settings({c.setup, c.change});
    const auto base = word_parts(merged(before, QStringLiteral("before.docx")));
    const auto changed = word_parts(merged(after, QStringLiteral("after.docx")));
    ASSERT_FALSE(base.isEmpty());
    ASSERT_FALSE(changed.isEmpty());
    // Sorted to match differing(), so a row may list its parts in any order. The last case lists
    // document.xml first, yet compares as word/_rels/document.xml.rels, word/document.xml,
    // word/settings.xml.
    QStringList expected = c.changed;
    expected.sort();
    EXPECT_EQ(differing(base, changed).join(u' ').toStdString(), expected.join(u' ').toStdString());

    // The command line, given the same settings, writes the same document.
    const auto by_cli = word_parts(merged_by_cli(json(c.setup_json, c.change_json), QStringLiteral("cli.docx")));
    // Compared with the changed document, not the base, so a key the command line ignored would
    // show up as a differing part.
    EXPECT_EQ(differing(changed, by_cli).join(u' ').toStdString(), "");
}

// In a combo box that isn't editable, setCurrentText does nothing when no item matches, so the
// names must equal the item texts exactly.
void mode(MergeControls& ui, const char* name) { ui.mode->setCurrentText(QString::fromUtf8(name)); }

// A nullptr setup becomes an empty std::function, which window_settings skips, and pairs with an
// empty setup_json.
const Case CASES[] = {
    {"UnifiedByTemplate",
     [](MergeControls& ui) { mode(ui, "统一格式合并"); },
     [](MergeControls& ui) {
         ui.unified_base_template->setChecked(true);
         // The click gets its file from the stubbed chooser, and $TEMPLATE in the JSON stands for
         // that same file.
         ui.unified_choose_template->click();
     },
     R"({"merge_mode": "统一格式合并"})", R"({"unified_base": 1, "unified_template": "$TEMPLATE"})",
     {"word/document.xml"}},
    {"RevisionMode",
     nullptr,
     [](MergeControls& ui) { mode(ui, "修订对比合并"); },
     "", R"({"merge_mode": "修订对比合并"})",
     {"word/document.xml"}},
    {"RevisionEachAgainstThePrevious",
     [](MergeControls& ui) { mode(ui, "修订对比合并"); },
     [](MergeControls& ui) { ui.revision_each->setChecked(true); },
     R"({"merge_mode": "修订对比合并"})", R"({"revision_base": 1})",
     {"word/document.xml"}},
    {"RevisionSourceAsAuthor",
     [](MergeControls& ui) { mode(ui, "修订对比合并"); },
     [](MergeControls& ui) { ui.revision_mark_source->setChecked(true); },
     R"({"merge_mode": "修订对比合并"})", R"({"mark_revision_source": true})",
     {"word/document.xml"}},
    {"ContentsWithoutAppendices",
     nullptr,
     [](MergeControls& ui) { ui.toc_hide_appendix->setChecked(true); },
     "", R"({"toc_hide_appendix": true})",
     {"word/document.xml"}},
    {"ContentsPageStyleWords",
     nullptr,
     [](MergeControls& ui) { ui.toc_page_style->setCurrentText(QStringLiteral("第 1 页")); },
     "", R"({"toc_page_style": "第 1 页"})",
     {"word/document.xml"}},
    {"ContentsPageStyleDashes",
     nullptr,
     [](MergeControls& ui) { ui.toc_page_style->setCurrentText(QStringLiteral("- 1 -")); },
     "", R"({"toc_page_style": "- 1 -"})",
     {"word/document.xml"}},
    {"KeptContentsSyncFormat",
     [](MergeControls& ui) { ui.toc_mode->button(0)->click(); },
     [](MergeControls& ui) { ui.toc_sync_format->setChecked(true); },
     R"({"toc_mode": 0})", R"({"toc_sync_format": true})",
     {"word/styles.xml"}},
    {"KeptContentsPagesUpdated",
     // Page numbers kept: renumbering pages would mark the fields anyway.
     [](MergeControls& ui) {
         // button(0) looks a button up by its id in the group, the same number the JSON gives for
         // the mode.
         ui.toc_mode->button(0)->click();
         ui.page_number_mode->button(0)->click();
         // Switched off explicitly, so the change turns it on whatever the page starts with.
         ui.toc_update_pages->setChecked(false);
     },
     [](MergeControls& ui) { ui.toc_update_pages->setChecked(true); },
     R"({"toc_mode": 0, "page_number_mode": 0, "toc_update_page_numbers": false})",
     R"({"toc_update_page_numbers": true})",
     // (the small inputs have no settings part: the marked fields bring one)
     {"word/document.xml", "word/settings.xml", "word/_rels/document.xml.rels"}},
};

// Case names become test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Controls, MergeControlEffects, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
