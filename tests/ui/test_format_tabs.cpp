// The window side of the cover, header/footer and body tabs and of the
// preview: panels and check boxes in step, batch snapshots from the panels.
#include "app/main_window.h"
#include "app/worker.h"
#include "docx/package.h"
#include "features/body_style_batch/dialog.h"
#include "ui/cover_settings.h"
#include "ui/file_area.h"
#include "ui/header_footer_settings.h"
#include "ui/preview_dialog.h"
#include "ui/settings_blocks.h"
#include "ui/unit_value_input.h"

#include "box_recorder.h"
#include "common/doc_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using quorvane::MainWindow;

namespace {

// Each test gets its own window, with message boxes and dialogs replaced by hooks, so nothing
// modal waits for a user. What would have been shown lands in boxes, previews and preview_checks,
// where the test reads it.
class FormatTabsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<MainWindow>();
        MainWindow::Hooks hooks;
        hooks.run_box = boxes.runner();
        // Takes the place of running the dialog: the hook reads the preview and returns at once.
        // The ASSERT leaves only this lambda, so a dialog of another type adds no entry to
        // previews.
        hooks.run_dialog = [this](QDialog& dialog) {
            auto* preview = qobject_cast<quorvane::PreviewDialog*>(&dialog);
            ASSERT_NE(preview, nullptr);
            previews.push_back(preview->preview_data());
            preview_checks.push_back({preview->heading_check()->isChecked(), preview->caption_check()->isChecked()});
        };
        window->set_hooks(hooks);
    }

    // Saves a document with the given body and returns its cleaned path. A name with a folder,
    // such as gui/thesis.docx, needs that folder made first, since nothing here creates it.
    QString document(const QString& name, const QString& body_xml)
    {
        const QString path = dir.filePath(name);
        auto doc = fixtures::make_document(body_xml);
        doc->save(path);
        return QDir::cleanPath(path);
    }

    // Declared before the window so that it is destroyed after it: the folder still exists while
    // the window goes down.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    uitest::BoxRecorder boxes;
    std::vector<QList<quorvane::PreviewDialog::FileEntry>> previews;
    // Heading box first, caption box second. The entries run parallel to previews, one for each
    // dialog opened.
    std::vector<std::pair<bool, bool>> preview_checks;
};

TEST_F(FormatTabsTest, PreviewShowsTheFirstFiveFilesAndStartsNothing)
{
    QStringList files;
    for (int i = 0; i < 8; ++i)
        files << document(QStringLiteral("d%1.docx").arg(i),
                          fixtures::p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1")));
    window->file_area->_add_paths(files);
    // With only one of the two boxes off, the expected pair (true, false) also shows that the
    // preview does not mix them up.
    window->chk_caption->setChecked(false);
    window->btn_preview->click();
    // The click runs the hook before it returns, so the result can be read without waiting.
    ASSERT_EQ(previews.size(), 1u);
    // Eight files go in and five come out. This has to be an ASSERT because the loop below indexes
    // entries 0 to 4.
    ASSERT_EQ(previews[0].size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(QFileInfo(previews[0][i].path).fileName(), QFileInfo(window->file_area->get_files()[i]).fileName());
        EXPECT_EQ(previews[0][i].headings.size(), 1);
    }
    EXPECT_EQ(preview_checks[0], std::make_pair(true, false));
    EXPECT_FALSE(window->worker);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(FormatTabsTest, CoverAndHeaderFooterBoxesMirrorThePanelSwitches)
{
    MainWindow& w = *window;
    // The two panels are different classes, so is_enabled() is wrapped in a function and the panel
    // itself is held as a plain QWidget. One loop can then check both.
    struct Pair {
        QCheckBox* box;
        QCheckBox* panel_switch;
        std::function<bool()> panel_on;
        QWidget* panel;
    };
    const Pair pairs[] = {
        {w.chk_cover, w.cover_settings->chk_enabled, [&] { return w.cover_settings->is_enabled(); }, w.cover_settings},
        {w.chk_header_footer, w.header_footer_settings->chk_enabled,
         [&] { return w.header_footer_settings->is_enabled(); }, w.header_footer_settings},
    };
    for (const Pair& pair : pairs) {
        // First the direction from box to panel. The clicks below test the way back, from the
        // panel's switch to the box, once on and once off.
        pair.box->setChecked(false);
        EXPECT_FALSE(pair.panel_on());
        EXPECT_FALSE(pair.panel_switch->isChecked());
        EXPECT_TRUE(pair.panel->isEnabled());  // the panel stays usable; its own switch is off
        pair.panel_switch->click();
        EXPECT_TRUE(pair.box->isChecked());
        EXPECT_TRUE(pair.panel_on());
        pair.panel_switch->click();
        EXPECT_FALSE(pair.box->isChecked());
    }
}

// The cover's boxes and the header/footer range change the result: they
// stay usable, also after the panels are switched off and on.
TEST_F(FormatTabsTest, SettableBoxesStayEnabledAcrossSwitches)
{
    MainWindow& w = *window;
    // Round 0 checks the initial state and round 1 the state after both panels went off and on.
    for (int round = 0; round < 2; ++round) {
        for (QCheckBox* box : {w.cover_settings->chk_exclude_toc, w.cover_settings->chk_exclude_heading})
            EXPECT_TRUE(box->isChecked());
        // The casts give the braced list one element type, which the loop needs to deduce it.
        for (QWidget* settable : {static_cast<QWidget*>(w.cover_settings->chk_exclude_header_footer),
                                  static_cast<QWidget*>(w.cover_settings->chk_exclude_toc),
                                  static_cast<QWidget*>(w.cover_settings->chk_exclude_heading),
                                  static_cast<QWidget*>(w.cover_settings->chk_exclude_body),
                                  static_cast<QWidget*>(w.header_footer_settings->apply_range)})
            EXPECT_TRUE(settable->isEnabled());
        w.chk_cover->setChecked(false);
        w.chk_header_footer->setChecked(false);
        w.chk_cover->setChecked(true);
        w.chk_header_footer->setChecked(true);
    }
}

TEST_F(FormatTabsTest, ImportedFilesReachTheBodyEditor)
{
    MainWindow& w = *window;
    const QString a = document("a.docx", fixtures::p(QStringLiteral("一段正文。")));
    w.file_area->_add_paths({a});
    // The button and the source list are checked before the wait: they must follow the import at
    // once, without the preview being loaded.
    EXPECT_TRUE(w.body_style_editor->btn_apply->isEnabled());
    EXPECT_EQ(w.body_style_editor->source_combo->count(), 1);
    // The preview loads in the background, so its entries may be read only after this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.body_style_editor->is_loading_preview(); }, 20000));
    EXPECT_EQ(w.body_style_editor->preview_entries().size(), 1);
    // Calls the window's slot directly with an empty list, as if the last file had been removed.
    w._on_files_changed({});
    EXPECT_FALSE(w.body_style_editor->btn_apply->isEnabled());
    EXPECT_EQ(w.body_style_editor->source_combo->count(), 0);
}

TEST_F(FormatTabsTest, InvalidBodySettingsStartNothing)
{
    MainWindow& w = *window;
    const QString a = document("a.docx", fixtures::p(QStringLiteral("一段正文。")));
    w.file_area->_add_paths({a});
    // Both values are above their limits, 36 against 24 and 15 against 10, so the message must
    // list two problems, joined by a line break in this order.
    w.body_style_editor->size_combo->set_value(36);
    w.body_style_editor->space_after_input->set_mm_value(15);
    boxes.answer = [](const uitest::ShownBox& box) {
        return box.title == QStringLiteral("确认执行") ? QStringLiteral("Yes") : QString();
    };
    w.btn_execute->click();
    // Box 0 is the confirmation and box 1 the error, so the settings are checked only after the
    // user has said yes.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].title, QStringLiteral("参数错误"));
    EXPECT_EQ(boxes.shown[1].text, QStringLiteral("字号必须在 8pt 到 24pt 之间<br>段后间距必须在 0 到 10mm 之间"));
    EXPECT_FALSE(w.worker);
    EXPECT_TRUE(w.btn_execute->isEnabled());
    EXPECT_TRUE(w.progress_bar->isHidden());
    // Nothing was backed up or written.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"a.docx"}));

    // Without the body step the same settings do not matter.
    w.chk_body_style->setChecked(false);
    boxes.shown.clear();
    // Starts without the confirmation box. The two bad values are still in the controls, so only
    // the cleared check box lets this batch run.
    w._start_processing({a});
    EXPECT_TRUE(w.worker);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.count_titled(QStringLiteral("处理完成")) == 1; }, 60000));
}

// The XML parts of a result, by name.
QMap<QString, QByteArray> word_parts(const QString& path)
{
    // Holds only XML parts under word/, so relationship files, which end in .rels, are not
    // compared. The map sorts its keys, which makes two results comparable whatever the order of
    // parts in their packages.
    QMap<QString, QByteArray> parts;
    auto doc = docx::Document::open(path);
    for (const QString& name : doc->package().part_names())
        if (name.startsWith("word/") && name.endsWith(".xml"))
            parts[name] = doc->package().part_bytes(name);
    return parts;
}

TEST_F(FormatTabsTest, WindowAndCommandLineGiveTheSameResult)
{
    using fixtures::p;
    // Four cover lines, a page break, a heading, a caption and two body paragraphs give the format
    // steps something to work on.
    const QString body = p(QStringLiteral("某某大学本科毕业论文")) + p(QStringLiteral("基于深度学习的图像识别研究")) +
                         p(QStringLiteral("学院：信息学院")) + p(QStringLiteral("2026年5月")) +
                         "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>" +
                         p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1")) +
                         p(QStringLiteral("本章介绍研究背景与意义，正文内容较长以便识别为正文段落。")) +
                         p(QStringLiteral("图1-1 系统结构"), QStringLiteral("Caption")) +
                         p(QStringLiteral("第二段正文，继续说明研究的方法与结论。"));
    // Both sources are called thesis.docx; separate folders keep their outputs apart.
    QDir(dir.path()).mkpath("gui");
    QDir(dir.path()).mkpath("cli");
    const QString gui_source = document("gui/thesis.docx", body);
    const QString cli_source = document("cli/thesis.docx", body);

    // One changed control in each of the three tabs.
    MainWindow& w = *window;
    quorvane::select_text(w.cover_settings->sections[0].fields->font, QStringLiteral("楷体"));
    w.header_footer_settings->header_content->setText(QStringLiteral("本科毕业论文"));
    w.body_style_editor->size_combo->set_value(14);
    w.file_area->_add_paths({gui_source});
    // This answer closes the summary without opening the result.
    boxes.answer = [](const uitest::ShownBox&) { return QStringLiteral("关闭"); };
    w._start_processing({gui_source});
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.count_titled(QStringLiteral("处理完成")) == 1; }, 60000));
    ASSERT_EQ(w.results.size(), 1);
    ASSERT_TRUE(w.results[0].success) << w.results[0].error.toStdString();

    // The same three changes as made in the window: sections[0] is the cover title here, and the
    // editor's 14 is font_size_px. Everything else stays at its default on both sides, so
    // differing defaults would show up too.
    const QJsonObject config{
        {"cover", QJsonObject{{"title", QJsonObject{{"font_name", QStringLiteral("楷体")}}}}},
        {"header_footer", QJsonObject{{"header", QJsonObject{{"content", QStringLiteral("本科毕业论文")}}}}},
        {"body_style", QJsonObject{{"font_size_px", 14}}},
    };
    const QString config_path = dir.filePath("config.json");
    {
        // The inner block closes the file, so its content is on disk before the command line tool
        // reads it.
        QFile file(config_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(config).toJson());
    }
    QProcess cli;
    // "all" matches the window, where the format boxes start out checked.
    cli.start(QStringLiteral(QUORVANE_CLI_PATH),
              {"format", "--quiet", "--modules", "all", "--config", config_path, cli_source});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    // Comparing unpacked parts instead of whole files leaves out packaging details such as zip
    // timestamps.
    const auto gui_parts = word_parts(w.results[0].output_path);
    const auto cli_parts = word_parts(dir.filePath("cli/thesis_formatted.docx"));
    // The loop below visits only the window's parts; a part found only in the other result is
    // caught here.
    EXPECT_EQ(gui_parts.keys(), cli_parts.keys());
    for (auto it = gui_parts.begin(); it != gui_parts.end(); ++it)
        EXPECT_EQ(it.value(), cli_parts.value(it.key())) << it.key().toStdString();
    // The changed settings did reach the document.
    bool header_written = false;
    // Equal results would also come from both sides ignoring the settings, so the text itself is
    // looked for, in whichever header part holds it.
    for (auto it = gui_parts.begin(); it != gui_parts.end(); ++it)
        header_written |= it.key().contains("header") && QString::fromUtf8(it.value()).contains("本科毕业论文");
    EXPECT_TRUE(header_written);
    EXPECT_TRUE(QString::fromUtf8(gui_parts.value("word/document.xml")).contains("楷体"));
}

}  // namespace
