// The main window: frame and navigation, icons, and the controller of the
// file-processing workspace (check boxes, buttons, messages, batches).

#include "app/main_window.h"
#include "app/merge_controls.h"
#include "app/worker.h"
#include "features/body_style_batch/dialog.h"
#include "ui/caption_settings.h"
#include "ui/file_area.h"
#include "ui/heading_settings.h"
#include "ui/toc_settings.h"
#include "ui/resource_paths.h"

#include "box_recorder.h"
#include "common/doc_builder.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using quorvane::MainWindow;
using quorvane::ProcessResult;

namespace {

// A program start that the launch hook recorded instead of carrying out.
struct Launch {
    QString program;
    QStringList arguments;
};

// The window's boxes, folder chooser and program starts all go through hooks, so the tests run
// without a user and open nothing on the desktop. A test steers the hooks through the members
// below and then reads back what they recorded.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<MainWindow>();
        install_hooks(*window);
    }

    // Takes the window as a parameter because the LibreOffice test builds windows of its own and
    // needs the same hooks on them.
    void install_hooks(MainWindow& w)
    {
        MainWindow::Hooks hooks;
        hooks.run_box = boxes.runner();
        hooks.choose_directory = [this](QWidget*, const QString& title) {
            directory_titles << title;
            return chosen_directory;
        };
        // Records the call even when it is set to fail. A text in launch_error makes it return
        // false and hand that text back through error, so the caller must pass a valid pointer.
        hooks.launch = [this](const QString& program, const QStringList& arguments, QString* error) {
            launches.push_back({program, arguments});
            if (!launch_error.isEmpty())
                *error = launch_error;
            return launch_error.isEmpty();
        };
        w.set_hooks(hooks);
    }

    // Writes a real document with a line that reads like a chapter heading and one body paragraph.
    QString good(const QString& name)
    {
        const QString path = dir.filePath(name);
        auto doc = fixtures::make_document(fixtures::p(QStringLiteral("第一章 绪论")) +
                                           fixtures::p(QStringLiteral("正文内容。")));
        doc->save(path);
        return QDir::cleanPath(path);
    }

    // Builds a result by hand, without any file behind it. The counts mostly differ from each
    // other, so a summary line that took the wrong field would usually show a wrong number.
    ProcessResult success(const QString& source, const QString& output, QStringList notices = {})
    {
        ProcessResult r;
        r.file_path = source;
        r.success = true;
        r.output_path = output;
        r.heading_count = 4;
        r.caption_detail = {{"figures", 3}, {"tables", 1}, {"formulas", 0}, {"total", 4}};
        r.cover_count = 2;
        r.body_count = 5;
        r.header_footer_count = 1;
        r.toc_count = 3;
        r.notices = std::move(notices);
        return r;
    }

    // Sets only the source and the error; success and output_path keep their defaults, as for a
    // file that produced nothing.
    ProcessResult failure(const QString& source, const QString& error)
    {
        ProcessResult r;
        r.file_path = source;
        r.error = error;
        return r;
    }

    // Declared before the window, so the folder is removed only after the window is gone.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    uitest::BoxRecorder boxes;
    // What the folder chooser returns; empty stands for a cancelled dialog.
    QString chosen_directory;
    QStringList directory_titles;
    std::vector<Launch> launches;
    // Empty means that program starts succeed.
    QString launch_error;
};

// ---- frame -------------------------------------------------------------------

TEST_F(MainWindowTest, FrameTitleAndInitialState)
{
    MainWindow& w = *window;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Quorvane v2.1.0"));
    EXPECT_EQ(w.minimumSize(), QSize(1024, 640));
    EXPECT_EQ(w.workspace_title_label->text(), QStringLiteral("文件处理"));
    EXPECT_EQ(w.workspace_stack->count(), 3);
    EXPECT_EQ(w.workspace_stack->currentIndex(), 0);
    // Each page sits in a scroll area of its own.
    auto page = [&w](int i) {
        auto* area = qobject_cast<QScrollArea*>(w.workspace_stack->widget(i));
        return area ? area->widget() : nullptr;
    };
    ASSERT_TRUE(page(0));
    EXPECT_EQ(page(0)->objectName(), QStringLiteral("fileProcessingPage"));
    EXPECT_EQ(page(1), w.template_apply_page);
    EXPECT_EQ(page(2), w.document_merge_page);
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("navigationVersion"))->text(), QStringLiteral("v2.1.0"));

    const QStringList labels = {"批量格式化封面格式", "批量格式化标题格式", "批量格式化正文格式",
                                "批量格式化题注格式", "重新编号题注（保证连续不重复）", "保留章节分页符",
                                "批量格式化目录格式", "批量格式化页眉页脚", "另存为新文件（不覆盖原文件）"};
    // Paired with the labels by index, so both lists need the same order and the same length as
    // the loop's bound of 9.
    const QCheckBox* boxes_in_order[] = {w.chk_cover, w.chk_heading, w.chk_body_style,
                                         w.chk_caption, w.chk_renumber, w.chk_preserve_page_breaks,
                                         w.chk_toc, w.chk_header_footer, w.chk_save_new};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(boxes_in_order[i]->text(), labels[i]);
        EXPECT_TRUE(boxes_in_order[i]->isChecked()) << i;
    }

    const QStringList tabs = {"封面格式", "标题格式", "正文格式", "题注格式", "目录格式", "页眉页脚"};
    // Found by object name, so renaming the widget in the window breaks this lookup.
    auto* format_tabs = w.findChild<QTabWidget*>(QStringLiteral("formatTabs"));
    ASSERT_EQ(format_tabs->count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(format_tabs->tabText(i), tabs[i]);
        EXPECT_FALSE(format_tabs->tabIcon(i).isNull()) << "the program's own icon for tab " << i;
    }

    EXPECT_EQ(w.label_status->text(), QStringLiteral("就绪，请先导入 Word 文档开始处理。"));
    EXPECT_EQ(w.label_output_dir->text(), QStringLiteral("与源文件同目录"));
    EXPECT_FALSE(w.btn_preview->isEnabled());
    EXPECT_FALSE(w.btn_execute->isEnabled());
    // isHidden() reads the widget's own flag. isVisible() would be of no use here, since it is
    // false for children of a window that is not shown.
    EXPECT_TRUE(w.btn_cancel->isHidden());
    EXPECT_TRUE(w.progress_bar->isHidden());
    EXPECT_FALSE(w.worker);
}

TEST_F(MainWindowTest, NavigationButtonsActAsRadioButtonsAndSwitchPageAndTitle)
{
    MainWindow& w = *window;
    const QList<QAbstractButton*> buttons = w.navigation_group->buttons();
    ASSERT_EQ(buttons.size(), 3);
    struct Step {
        int click;
        const char* title;
    };
    // Page 2 is clicked twice in a row: a second click on the checked button must leave it
    // checked.
    for (const Step& step : {Step{1, "模板设置"}, Step{2, "文档合并"}, Step{2, "文档合并"}, Step{0, "文件处理"}}) {
        w.navigation_group->button(step.click)->click();
        EXPECT_EQ(w.workspace_stack->currentIndex(), step.click);
        EXPECT_EQ(w.workspace_title_label->text(), QString::fromUtf8(step.title));
        // Checks all three buttons each time, so exactly the clicked one may be on.
        for (int id = 0; id < 3; ++id)
            EXPECT_EQ(w.navigation_group->button(id)->isChecked(), id == step.click) << step.click << "/" << id;
    }
    // There is no page 7. Page 0 was current before the call, and both page and title must stay as
    // they were.
    w._switch_workspace(7);
    EXPECT_EQ(w.workspace_stack->currentIndex(), 0);
    EXPECT_EQ(w.workspace_title_label->text(), QStringLiteral("文件处理"));
}

TEST_F(MainWindowTest, IconsLoadFromTheResourcesFolderAndMissingOnesStayEmptySilently)
{
    EXPECT_TRUE(QFileInfo::exists(QDir(window->resource_dir).filePath(QStringLiteral("app-icon.png"))));
    const QPixmap section = window->_load_icon(QStringLiteral("file-import"), 24);
    ASSERT_FALSE(section.isNull());
    // width() counts device pixels, so it is divided by the ratio: on a screen with ratio 2, a
    // width of 48 is the 24 asked for.
    EXPECT_EQ(qRound(section.width() / section.devicePixelRatio()), 24);
    // Without a size argument the icon comes out 20 wide.
    EXPECT_EQ(window->_load_icon(QStringLiteral("format-heading")).width(), 20);

    // Static because the message handler is a plain function pointer, and a lambda that captures
    // cannot become one. The clear() matters when the test is repeated in one process.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { messages << message; });
    EXPECT_TRUE(window->_load_icon(QStringLiteral("no-such-icon"), 24).isNull());
    // The temporary folder is empty, so app-icon.png, which exists in the real resource folder, is
    // missing here.
    EXPECT_TRUE(quorvane::load_resource_icon(dir.path(), QStringLiteral("app-icon.png")).isNull());
    EXPECT_TRUE(quorvane::load_resource_pixmap(dir.path(), QStringLiteral("file-import")).isNull());
    // Restored before the check, so that a failure report and the following tests have the normal
    // handler again.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(MainWindowTest, OpeningAFileAndItsFolderUseArgumentLists)
{
    // The spaces, the semicolon and the tilde would be split or interpreted by a shell. The path
    // must arrive as one unchanged argument. The file need not exist, as the hook starts nothing.
    const QString path = dir.filePath(QStringLiteral("out dir/a b;rm -rf ~.docx"));
    window->_open_file(path);
    window->_open_file_location(path);
    ASSERT_EQ(launches.size(), 2u);
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // Other desktops use other commands, so the exact program and arguments are checked only where
    // xdg-open applies.
    EXPECT_EQ(launches[0].program, QStringLiteral("xdg-open"));
    EXPECT_EQ(launches[0].arguments, QStringList{path});
    EXPECT_EQ(launches[1].program, QStringLiteral("xdg-open"));
    // The location command opens the folder that holds the file, not the file itself.
    EXPECT_EQ(launches[1].arguments, QStringList{dir.filePath(QStringLiteral("out dir"))});
    // A bare file name has no folder part, and the current folder takes its place.
    EXPECT_EQ(MainWindow::open_location_command(QStringLiteral("a.docx")).second, QStringList{"."});
#endif
    EXPECT_TRUE(boxes.shown.empty());

    // From here on the hook refuses. Each call must then show one warning that ends with the
    // hook's text.
    launch_error = QStringLiteral("找不到程序");
    window->_open_file(path);
    window->_open_file_location(path);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("打开失败"));
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("无法打开文件：找不到程序"));
    EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.shown[1].text, QStringLiteral("无法打开文件所在位置：找不到程序"));
}

// ---- controller ----------------------------------------------------------------

TEST_F(MainWindowTest, FileListChangesDriveButtonsAndStatus)
{
    MainWindow& w = *window;
    // Made-up paths will do: the buttons and the status text depend on how many files there are,
    // not on their content.
    w._on_files_changed({QStringLiteral("/a.docx"), QStringLiteral("/b.docx")});
    EXPECT_TRUE(w.btn_preview->isEnabled());
    EXPECT_TRUE(w.btn_execute->isEnabled());
    EXPECT_EQ(w.label_status->text(), QStringLiteral("已导入 2 个文件，可以先预览后再开始处理。"));
    w._on_files_changed({});
    EXPECT_FALSE(w.btn_preview->isEnabled());
    EXPECT_FALSE(w.btn_execute->isEnabled());
    EXPECT_EQ(w.label_status->text(), QStringLiteral("就绪，请先导入 Word 文档开始处理。"));

    // Through the file list itself.
    w.file_area->_add_paths({good(QStringLiteral("a.docx"))});
    EXPECT_TRUE(w.btn_execute->isEnabled());
    EXPECT_EQ(w.label_status->text(), QStringLiteral("已导入 1 个文件，可以先预览后再开始处理。"));
}

TEST_F(MainWindowTest, CheckBoxesSwitchTheirPanels)
{
    MainWindow& w = *window;
    w.chk_caption->setChecked(false);
    // Renumbering is part of caption formatting, so its box can be used only while captions are
    // on.
    EXPECT_FALSE(w.chk_renumber->isEnabled());
    EXPECT_FALSE(w.caption_settings->isEnabled());
    // The caption box does two things: it greys out the panel and switches off the settings
    // inside. Both are checked in each direction.
    EXPECT_FALSE(w.caption_settings->is_any_enabled());
    w.chk_caption->setChecked(true);
    EXPECT_TRUE(w.chk_renumber->isEnabled());
    EXPECT_TRUE(w.caption_settings->isEnabled());
    EXPECT_TRUE(w.caption_settings->is_any_enabled());

    w.chk_heading->setChecked(false);
    EXPECT_FALSE(w.heading_settings->isEnabled());
    EXPECT_FALSE(w.heading_settings->is_any_enabled());
    w.chk_heading->setChecked(true);
    EXPECT_TRUE(w.heading_settings->isEnabled());
    // Switching headings back on must also reach the groups inside the panel, not just the panel
    // as a whole.
    EXPECT_TRUE(w.heading_settings->h5_group->is_enabled());

    // The TOC box switches the panel's own switch; the panel stays usable.
    w.chk_toc->setChecked(false);
    EXPECT_FALSE(w.toc_settings->is_enabled());
    EXPECT_FALSE(w.toc_settings->enable_switch->isChecked());
    // Unlike the caption and heading panels, this one must not be greyed out, or its own switch
    // could not be used to turn it on again.
    EXPECT_TRUE(w.toc_settings->isEnabled());
    w.chk_toc->setChecked(true);
    EXPECT_TRUE(w.toc_settings->is_enabled());

    // The cover and header/footer boxes switch their panel's own switch
    // (their tests are with those tabs).
    const std::pair<QCheckBox*, QWidget*> pairs[] = {
        {w.chk_body_style, w.body_style_editor},
    };
    // Written as a table, so another box that greys out its whole panel can be added as one line.
    for (const auto& [box, panel] : pairs) {
        box->setChecked(false);
        EXPECT_FALSE(panel->isEnabled()) << box->text().toStdString();
        box->setChecked(true);
        EXPECT_TRUE(panel->isEnabled()) << box->text().toStdString();
    }
}

TEST_F(MainWindowTest, OutputFolderChoiceAndCancellation)
{
    MainWindow& w = *window;
    chosen_directory = dir.path();
    w.btn_output_dir->click();
    EXPECT_EQ(directory_titles, QStringList{QStringLiteral("选择输出目录")});
    // A value means a chosen folder; no value means that each result goes next to its source.
    ASSERT_TRUE(w.output_dir.has_value());
    EXPECT_EQ(*w.output_dir, dir.path());
    EXPECT_EQ(w.label_output_dir->text(), dir.path());

    // Cancelling does not keep the earlier choice: it goes back to the source folder, in the
    // stored value and in the label.
    chosen_directory.clear();
    w.btn_output_dir->click();
    EXPECT_FALSE(w.output_dir.has_value());
    EXPECT_EQ(w.label_output_dir->text(), QStringLiteral("与源文件同目录"));
}

TEST_F(MainWindowTest, PreviewAndExecuteWithoutFilesWarn)
{
    // The slots are called directly because both buttons are disabled without files, and click()
    // does nothing on a disabled button.
    window->_on_preview();
    window->_on_execute();
    ASSERT_EQ(boxes.shown.size(), 2u);
    for (const auto& box : boxes.shown) {
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.title, QStringLiteral("提示"));
        EXPECT_EQ(box.text, QStringLiteral("请先导入文档"));
    }
    EXPECT_FALSE(window->worker);
}

TEST_F(MainWindowTest, ExecuteAsksAndNoStartsNothing)
{
    MainWindow& w = *window;
    w.file_area->_add_paths({good(QStringLiteral("a.docx")), good(QStringLiteral("b.docx"))});
    // Refuses the confirmation, the only box expected here.
    boxes.answer = [](const uitest::ShownBox&) { return QStringLiteral("No"); };
    w.btn_execute->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("确认执行"));
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("即将对 <b>2</b> 个文档应用格式修改。<br><br>处理前会自动备份原文件，默认另存为新文件。<br><br>是否继续？"));
    // After a refusal the window must be ready for another start: no worker, the start button
    // usable and no cancel button.
    EXPECT_FALSE(w.worker);
    EXPECT_TRUE(w.btn_execute->isEnabled());
    EXPECT_TRUE(w.btn_cancel->isHidden());
}

TEST_F(MainWindowTest, ProgressAndPerFileErrors)
{
    MainWindow& w = *window;
    // A real start sets the maximum to the number of files; here the slot is called on its own, so
    // the test does it.
    w.progress_bar->setMaximum(4);
    w._on_progress(2, 4, QStringLiteral("论文.docx"));
    EXPECT_EQ(w.progress_bar->value(), 2);
    EXPECT_EQ(w.label_status->text(), QStringLiteral("处理中 2/4：论文.docx"));

    // The worker has already put the file name in front of the error, so the box must show the
    // text unchanged.
    w._on_error(QStringLiteral("坏.docx：DocxError: 不是 Word 文档"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("错误"));
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("坏.docx：DocxError: 不是 Word 文档"));
}

TEST_F(MainWindowTest, SummaryWhenEveryFileFailedHasNoOpenButtons)
{
    MainWindow& w = *window;
    // Each checked box adds a count line to the summary. With these three off, only the heading
    // and caption lines are left to check.
    w.chk_cover->setChecked(false);
    w.chk_toc->setChecked(false);
    w.chk_header_footer->setChecked(false);
    w._on_all_done({failure("/d/a.docx", "DocxError: 坏文件"), failure("/d/b.docx", "DocxError: 加密")});
    ASSERT_EQ(boxes.shown.size(), 1u);
    const auto& box = boxes.shown[0];
    EXPECT_EQ(box.title, QStringLiteral("处理完成"));
    EXPECT_EQ(box.icon, QMessageBox::Information);
    // No file was written, so there is nothing to open and the box has only Ok.
    EXPECT_EQ(box.buttons, QStringList{"Ok"});
    // The lines at the end show bare file names, a.docx and not /d/a.docx.
    EXPECT_EQ(box.text, QStringLiteral("<b>处理完成！</b><br><br>✅ 成功：0 个文件<br>❌ 失败：2 个文件<br>"
                                       "标题格式：0 个标题<br>题注格式：图 0 个，表 0 个，公式 0 个<br>"
                                       "<br>❌ a.docx：DocxError: 坏文件<br>❌ b.docx：DocxError: 加密"));
    EXPECT_EQ(w.label_status->text(), QStringLiteral("处理完成，成功 0 / 2 个文件。"));
    EXPECT_TRUE(launches.empty());
}

TEST_F(MainWindowTest, SummaryCountsNoticesAndOpenButtons)
{
    MainWindow& w = *window;
    // The list must not be empty, or the start and preview buttons would stay disabled after the
    // batch and the checks further down would fail.
    w.file_area->_add_paths({good(QStringLiteral("a.docx"))});
    // The body line depends on this flag, which is set by hand because no batch is started here.
    w.body_style_settings_applied = true;
    // One success with two notices, one failure and one plain success. The failure has markup in
    // its name and an ampersand in its error, to check that both are escaped in the box's rich
    // text.
    const QList<ProcessResult> batch = {
        success("/d/a.docx", "/d/a_formatted.docx", {"未识别到标题，标题格式已跳过", "未识别到题注，题注格式已跳过"}),
        failure("/d/<b>.docx", "DocxError: x & y"),
        success("/d/c.docx", "/d/c_formatted.docx"),
    };

    struct Case {
        const char* answer;
        int launches;
        const char* program_argument;
    };
    // Opening acts on the first successful file: its output for one button, that output's folder
    // for the other. The later c.docx is not opened.
    for (const Case& c : {Case{"打开文件", 1, "/d/a_formatted.docx"}, Case{"文件所在位置", 1, "/d"},
                          Case{"关闭", 0, ""}}) {
        boxes.shown.clear();
        launches.clear();
        boxes.answer = [&](const uitest::ShownBox&) { return QString::fromUtf8(c.answer); };
        w._on_all_done(batch);
        ASSERT_EQ(boxes.shown.size(), 1u);
        const auto& box = boxes.shown[0];
        EXPECT_EQ(box.title, QStringLiteral("处理完成"));
        QStringList buttons = box.buttons;
        // Sorted on both sides because the order of a message box's buttons depends on the
        // platform.
        buttons.sort();
        QStringList expected = {"关闭", "打开文件", "文件所在位置"};
        expected.sort();
        EXPECT_EQ(buttons, expected);
        // The counts are sums over the two successes: 4 + 4 headings, 3 + 3 figures, 1 + 1 tables,
        // 2 + 2 cover items, 5 + 5 body paragraphs, 1 + 1 sections and 3 + 3 TOC items. The failed
        // file adds nothing.
        EXPECT_EQ(box.text,
                  QStringLiteral("<b>处理完成！</b><br><br>✅ 成功：2 个文件<br>❌ 失败：1 个文件<br>"
                                 "标题格式：8 个标题<br>题注格式：图 6 个，表 2 个，公式 0 个<br>"
                                 "封面格式：4 项<br>📝 修改正文：10 段<br>页眉页脚：2 个分节<br>目录格式：6 项<br>"
                                 "<br>✅ a.docx → a_formatted.docx<br>⚠️ 未识别到标题，标题格式已跳过<br>"
                                 "⚠️ 未识别到题注，题注格式已跳过"
                                 "<br>❌ &lt;b&gt;.docx：DocxError: x &amp; y"
                                 "<br>✅ c.docx → c_formatted.docx"));
        ASSERT_EQ(int(launches.size()), c.launches) << c.answer;
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
        if (c.launches) {
            EXPECT_EQ(launches[0].arguments, QStringList{QString::fromUtf8(c.program_argument)});
        }
#endif
    }
    // The batch was handed in three times and still leaves 3 results, not 9: each finished batch
    // replaces the one before.
    EXPECT_EQ(w.results.size(), 3);
    EXPECT_EQ(w.label_status->text(), QStringLiteral("处理完成，成功 2 / 3 个文件。"));
    EXPECT_TRUE(w.btn_execute->isEnabled());
    EXPECT_TRUE(w.btn_preview->isEnabled());

    // Count lines follow the check boxes as they stand at completion.
    w.chk_cover->setChecked(false);
    w.chk_toc->setChecked(false);
    w.chk_header_footer->setChecked(false);
    w.chk_heading->setChecked(false);
    w.chk_caption->setChecked(false);
    w.body_style_settings_applied = false;
    boxes.shown.clear();
    boxes.answer = [](const uitest::ShownBox&) { return QStringLiteral("关闭"); };
    // With all the count lines gone, the totals are followed directly by the file's own line, and
    // the failure line is missing because nothing failed.
    w._on_all_done({success("/d/a.docx", "/d/a_formatted.docx")});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("<b>处理完成！</b><br><br>✅ 成功：1 个文件<br>"
                                                  "<br>✅ a.docx → a_formatted.docx"));
}

// After a run the file list tells each file's outcome, not "待处理".
TEST_F(MainWindowTest, FileListShowsEachFilesOutcome)
{
    MainWindow& w = *window;
    const QString a = good(QStringLiteral("a.docx"));
    const QString b = good(QStringLiteral("b.docx"));
    w.file_area->_add_paths({a, b});
    // The state before a run, so that the change below is due to the results.
    EXPECT_EQ(w.file_area->status(a), QStringLiteral("待处理"));
    boxes.answer = [](const uitest::ShownBox&) { return QStringLiteral("关闭"); };
    // The status is looked up by path, so the results must name the same paths that were added to
    // the list.
    w._on_all_done({success(a, a + QStringLiteral(".out.docx")), failure(b, QStringLiteral("DocxError: 加密"))});
    EXPECT_EQ(w.file_area->status(a), QStringLiteral("已完成"));
    // The list shows the reason along with the failure, so it can still be read after the boxes
    // are closed.
    EXPECT_EQ(w.file_area->status(b), QStringLiteral("失败：DocxError: 加密"));
}

TEST_F(MainWindowTest, ALongBatchKeepsTheSummaryShortAndListsEverythingInTheDetails)
{
    MainWindow& w = *window;
    QList<ProcessResult> batch;
    // Each file carries one notice and so takes two lines, which makes 80 lines for the batch.
    for (int i = 0; i < 40; ++i)
        batch << success(QStringLiteral("/d/f%1.docx").arg(i), QStringLiteral("/d/f%1_formatted.docx").arg(i),
                         {QStringLiteral("未识别到题注，题注格式已跳过")});
    boxes.answer = [](const uitest::ShownBox&) { return QStringLiteral("关闭"); };
    w._on_all_done(batch);
    ASSERT_EQ(boxes.shown.size(), 1u);
    const auto& box = boxes.shown[0];
    // 15 files of two lines each fill the 30 lines shown.
    EXPECT_TRUE(box.text.contains(QStringLiteral("✅ f14.docx → f14_formatted.docx")));
    // Counting from f0, f14 is the fifteenth file and the last one shown, so f15 is the first left
    // out.
    EXPECT_FALSE(box.text.contains(QStringLiteral("f15.docx")));
    // Counts files, not lines: 40 - 15 = 25.
    EXPECT_TRUE(box.text.endsWith(QStringLiteral("<br>……其余 25 个文件的结果见“详细信息”")));
    // The details hold the complete list, including the 15 files already in the text.
    EXPECT_EQ(box.details.count(QStringLiteral("✅ ")), 40);
    EXPECT_EQ(box.details.count(QStringLiteral("⚠️ 未识别到题注")), 40);
    EXPECT_TRUE(box.buttons.contains(QStringLiteral("打开文件")));

    // A short batch has no details.
    boxes.shown.clear();
    // Three files make six lines, well under the limit, so nothing is cut and the text ends with
    // the last notice.
    w._on_all_done(batch.mid(0, 3));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].details.isEmpty());
    EXPECT_TRUE(boxes.shown[0].text.endsWith(QStringLiteral("⚠️ 未识别到题注，题注格式已跳过")));
}

TEST_F(MainWindowTest, SelectedParagraphsNeedASelectionAndASingleDocument)
{
    MainWindow& w = *window;
    const QString a = good(QStringLiteral("a.docx"));
    const QString b = good(QStringLiteral("b.docx"));
    w.file_area->_add_paths({a, b});
    // The batch takes the editor's range: "选中段落" with paragraphs picked
    // in its preview of the first document.
    quorvane::BodyStyleBatchEditor* editor = w.body_style_editor;
    // The paragraph list is filled by a background load, so nothing can be selected before this is
    // over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->is_loading_preview(); }, 20000));
    // Guards item(0) below, which would be null for an empty list.
    ASSERT_GT(editor->paragraph_list->count(), 0);
    editor->range_combo->setCurrentText(QString::fromUtf8(quorvane::body::RangeMode::SELECTED));

    struct Case {
        bool select;
        QStringList files;
        const char* title;
    };
    // The first case picks no paragraph. The second picks one but passes two files, and a choice
    // made in the first document's preview says nothing about the second.
    for (const Case& c : {Case{false, {a}, "请选择段落"}, Case{true, {a, b}, "暂不支持"}}) {
        boxes.shown.clear();
        editor->paragraph_list->item(0)->setSelected(c.select);
        // Starts without the confirmation box, so the only box expected is the warning.
        w._start_processing(c.files);
        ASSERT_EQ(boxes.shown.size(), 1u) << c.title;
        EXPECT_EQ(boxes.shown[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Warning);
        // A refused start must leave no trace: no worker, and the buttons and progress bar as
        // before.
        EXPECT_FALSE(w.worker);
        EXPECT_TRUE(w.btn_execute->isEnabled());
        EXPECT_TRUE(w.btn_cancel->isHidden());
        EXPECT_TRUE(w.progress_bar->isHidden());
    }
    // The boxes are cleared in each round, so this is the warning of the second case.
    EXPECT_TRUE(boxes.shown[0].text.startsWith(QStringLiteral("“选中段落”目前只建议用于单个文档")));

    // Without body styling the selection does not matter.
    boxes.shown.clear();
    w.chk_body_style->setChecked(false);
    boxes.answer = [](const uitest::ShownBox&) { return QStringLiteral("关闭"); };
    // The same two files that were refused above now run.
    w._start_processing({a, b});
    ASSERT_TRUE(w.worker);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.count_titled(QStringLiteral("处理完成")) == 1; }, 60000));
    // The flag tells whether body styling was part of the batch, so it must stay false here.
    EXPECT_FALSE(w.body_style_settings_applied);
}

TEST_F(MainWindowTest, BodyStyleSettingsAreStored)
{
    // Applying only stores the settings and says so; writing waits for the start button.
    window->_save_body_style_settings(quorvane::BodyRangeConfig{}, quorvane::BodyStyleConfig{});
    EXPECT_TRUE(window->body_style_settings_applied);
    EXPECT_TRUE(window->body_range_config.has_value());
    EXPECT_TRUE(window->body_style_config.has_value());
    EXPECT_EQ(window->label_status->text(), QStringLiteral("正文样式设置已应用，点击“开始处理”后写入文档。"));
}

// ---- real batches ------------------------------------------------------------------

TEST_F(MainWindowTest, ABatchWritesNewFilesShowsErrorsAndTheSummary)
{
    MainWindow& w = *window;
    const QString a = good(QStringLiteral("a.docx"));
    const QString b = good(QStringLiteral("b.docx"));
    const QString bad = dir.filePath(QStringLiteral("bad.docx"));
    {
        // The block closes the file before a batch tries to open it. It is kept out of the first
        // run and used in the second.
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no package");
    }
    w.file_area->_add_paths({a, b});
    w.chk_body_style->setChecked(false);

    // One function answers both boxes: yes to the confirmation, and close to the summary, so that
    // no program is started.
    boxes.answer = [](const uitest::ShownBox& box) {
        return box.title == QStringLiteral("确认执行") ? QStringLiteral("Yes") : QStringLiteral("关闭");
    };
    w.btn_execute->click();
    ASSERT_TRUE(w.worker);
    // The worker's signals are queued, so this running state holds until the event loop runs, even
    // if the thread is already finished.
    EXPECT_FALSE(w.btn_execute->isEnabled());
    EXPECT_FALSE(w.btn_preview->isEnabled());
    EXPECT_FALSE(w.btn_cancel->isHidden());
    EXPECT_FALSE(w.progress_bar->isHidden());
    // The maximum is the number of files in the batch.
    EXPECT_EQ(w.progress_bar->maximum(), 2);
    // While it runs, a change of the list does not offer a second start.
    w._on_files_changed(w.file_area->get_files());
    // Two small files may be done by now, and then the button's state is open. It is checked only
    // while the batch is surely still running.
    if (w.worker->isRunning()) {
        EXPECT_FALSE(w.btn_execute->isEnabled());
    }

    // qWaitFor runs the event loop, which is what delivers the worker's signals and brings up the
    // summary.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.count_titled(QStringLiteral("处理完成")) == 1; }, 60000));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("a_formatted.docx"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("b_formatted.docx"))));
    EXPECT_EQ(w.results.size(), 2);
    EXPECT_TRUE(w.btn_cancel->isHidden());
    EXPECT_TRUE(w.progress_bar->isHidden());
    EXPECT_TRUE(w.btn_execute->isEnabled());
    EXPECT_EQ(w.label_status->text(), QStringLiteral("处理完成，成功 2 / 2 个文件。"));

    // A failing document among good ones gets its own error box first.
    boxes.shown.clear();
    // The bad file goes first, so the good one shows that the batch went on. The direct start does
    // not need the files to be in the list.
    w._start_processing({bad, a});
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.count_titled(QStringLiteral("处理完成")) == 1; }, 60000));
    // One error box and the summary at least; the checks below use the first and the last box.
    ASSERT_GE(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(boxes.shown[0].text.startsWith(QStringLiteral("bad.docx："))) << boxes.shown[0].text.toStdString();
    EXPECT_EQ(boxes.count_titled(QStringLiteral("错误")), 1);
    EXPECT_TRUE(boxes.shown.back().text.contains(QStringLiteral("❌ 失败：1 个文件")));
    // The first batch already wrote a_formatted.docx, so the second takes the next free name and
    // overwrites nothing.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("a_formatted_1.docx"))));
}

TEST_F(MainWindowTest, TheLibreOfficeBoxesNeedItAndTheirChoiceReachesTheBatch)
{
    // QUORVANE_SOFFICE names the program the window would run: missing, or
    // one that runs and fails (as a broken installation would).
    const struct {
        const char* soffice;
        // Means that the program can be found, not that it works: /bin/false counts as available
        // although each run of it fails.
        bool available;
    } cases[] = {{"/nonexistent/soffice", false}, {"/bin/false", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.soffice);
        // Set before the window is built. The fixture's window was made earlier without it, which
        // is why each case builds its own.
        qputenv("QUORVANE_SOFFICE", c.soffice);
        MainWindow w;
        install_hooks(w);
        // The boxes on the merge page follow the same rule as those on the file page.
        for (QCheckBox* box : {w.chk_update_pages, w.chk_export_pdf, w.merge_ui->update_pages, w.merge_ui->export_pdf}) {
            EXPECT_EQ(box->isEnabled(), c.available) << box->text().toStdString();
            // Off by default, even when the program is there: the user has to ask for these steps.
            EXPECT_FALSE(box->isChecked());
            // The tool tip explains how to install the program, but only while it is missing.
            EXPECT_EQ(box->toolTip().contains(QStringLiteral("apt install libreoffice-writer-nogui")), !c.available);
        }
        EXPECT_EQ(w.chk_update_pages->text(), QStringLiteral("用 LibreOffice 计算目录页码"));
        EXPECT_EQ(w.chk_export_pdf->text(), QStringLiteral("同时导出 PDF"));
        if (!c.available)
            continue;
        // Chosen, the batch runs the layout steps; their failure is a notice
        // under a file that was saved, never a failed file.
        w.chk_update_pages->setChecked(true);
        w.chk_export_pdf->setChecked(true);
        w.chk_body_style->setChecked(false);
        const QString a = good(QStringLiteral("layout.docx"));
        boxes.shown.clear();
        boxes.answer = [](const uitest::ShownBox&) { return QStringLiteral("关闭"); };
        w._start_processing({a});
        ASSERT_TRUE(w.worker);
        // Read from the worker right after the start: the choices must already have been copied
        // from the boxes into the batch's options.
        EXPECT_TRUE(w.worker->options().update_pages);
        EXPECT_TRUE(w.worker->options().export_pdf);
        // Also makes sure that the batch is over before w is destroyed at the end of the round.
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.count_titled(QStringLiteral("处理完成")) == 1; }, 60000));
        const QString summary = boxes.shown.back().text;
        EXPECT_TRUE(summary.contains(QStringLiteral("✅ 成功：1 个文件"))) << summary.toStdString();
        // The failed export is named in the summary while the file still counts as a success.
        EXPECT_TRUE(summary.contains(QStringLiteral("未导出 PDF"))) << summary.toStdString();
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("layout_formatted.docx"))));
        // The document is saved although the layout program failed, and no PDF may be left behind.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("layout_formatted.pdf"))));
    }
    // The variable belongs to the whole process, so later tests would inherit it.
    qunsetenv("QUORVANE_SOFFICE");
}

TEST_F(MainWindowTest, CancelStopsAfterTheCurrentFileAndTheSummaryStillComes)
{
    MainWindow& w = *window;
    QStringList files;
    // Enough files that the cancel below finds some of them not yet started.
    for (int i = 0; i < 12; ++i)
        files << good(QStringLiteral("doc%1.docx").arg(i));
    w.file_area->_add_paths(files);
    boxes.answer = [](const uitest::ShownBox&) { return QStringLiteral("关闭"); };

    w._start_processing(files);
    w._on_cancel();
    // _on_cancel() returns only after the thread has ended, which includes finishing the file in
    // hand.
    EXPECT_FALSE(w.worker->isRunning());
    EXPECT_EQ(w.label_status->text(), QStringLiteral("处理已取消。"));
    EXPECT_TRUE(w.btn_cancel->isHidden());
    EXPECT_TRUE(w.progress_bar->isHidden());
    EXPECT_TRUE(w.btn_execute->isEnabled());
    // The cancel box comes from _on_cancel() itself, so it is there before the event loop has run
    // again.
    ASSERT_EQ(boxes.count_titled(QStringLiteral("已取消")), 1);
    EXPECT_EQ(boxes.shown.back().text, QStringLiteral("批量处理已取消"));

    // The finished signal is still queued at this point, so the summary follows the cancel box as
    // soon as events are processed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.count_titled(QStringLiteral("处理完成")) == 1; }, 60000));
    // How many files were done before the stop depends on timing, so only the upper limit is
    // checked.
    EXPECT_LE(w.results.size(), files.size());
    // Files that were never started are absent from the results; they must not appear as failures.
    for (const ProcessResult& r : w.results)
        EXPECT_TRUE(r.success) << r.error.toStdString();

    // Cancelling with nothing running does nothing.
    boxes.shown.clear();
    // The worker has ended, so a second cancel must show no box.
    w._on_cancel();
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainWindowTest, ClosingTheWindowWaitsForTheRunningBatch)
{
    QStringList files;
    for (int i = 0; i < 4; ++i)
        files << good(QStringLiteral("close%1.docx").arg(i));
    window->_start_processing(files);
    // A QPointer turns null when its object is deleted, so the checks below can tell a stopped
    // worker from a deleted one.
    QPointer<quorvane::FormatWorker> worker = window->worker;
    // close() must not return while the thread runs. The worker object outlives the closing and
    // goes only with the window.
    window->close();
    ASSERT_TRUE(worker);
    EXPECT_FALSE(worker->isRunning());
    window.reset();  // must not abort on a running thread
    EXPECT_FALSE(worker);
}

}  // namespace
