// The "文档合并" workspace: the protected variable lines, the file list, the
// settings tabs read into the engine's settings, and runs from the window.

#include "app/main_window.h"
#include "app/merge_controls.h"
#include "ui/merge_drop_area.h"
#include "ui/merge_variable_line.h"

#include "box_recorder.h"
#include "common/doc_builder.h"
#include "docx/package.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using quorvane::MainWindow;
using quorvane::MergeProtectedVariableLine;

namespace {

// ---- the variable line -------------------------------------------------------

// Types text as key presses carrying it, as an input method delivers Chinese.
void type_text(QWidget* widget, const QString& text)
{
    // Each UTF-16 unit goes out as its own press and release, so the widget passes through every
    // unfinished state of the text, such as "{" and "{a", before a token is closed. sendEvent
    // delivers at once and does not take ownership, which is why the events can live on the stack.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

// One action on the line. The argument is read for Insert, Type and SetText only; Template and
// Clear ignore it, so the cases pass {} there.
struct LineStep {
    enum Kind { Insert, Template, Clear, Type, SetText } kind;
    QString argument;
};

// The name becomes the suffix of the test's name, so it must be unique in the list and made of
// ASCII letters, digits or underscores. The text and the protection flag are compared only after
// the last step, not between steps.
struct LineCase {
    const char* name;
    std::vector<LineStep> steps;
    QString text;
    bool protection;
};

class VariableLineTest : public ::testing::TestWithParam<LineCase> {};

// Plays the steps in order on one line, so a later step meets the text and protection that the
// earlier ones left behind.
TEST_P(VariableLineTest, EndsInTheExpectedText)
{
    // Declared before the line, which is given its address, so it is destroyed after the line.
    QLabel status;
    MergeProtectedVariableLine line(&status);
    for (const LineStep& step : GetParam().steps) {
        switch (step.kind) {
        case LineStep::Insert:
            line.insert_variable(step.argument);
            break;
        case LineStep::Template:
            line.insert_standard_template();
            break;
        case LineStep::Clear:
            line.clear_all();
            break;
        case LineStep::Type:
            // Puts the cursor at the end without selecting, so the typed text is appended whatever
            // the step before did to the cursor or the selection.
            line.end(false);
            type_text(&line, step.argument);
            break;
        case LineStep::SetText:
            // Replaces the whole text in one go, so the line judges a finished text here. The
            // cases also use it to stand for an edit that has already happened, such as a deleted
            // word.
            line.setText(step.argument);
            break;
        }
    }
    EXPECT_EQ(line.text(), GetParam().text);
    EXPECT_EQ(line.is_protected(), GetParam().protection);
}

const QString PAGE = QStringLiteral("{页码}");
const QString TOTAL = QStringLiteral("{总页数}");
// Both the template on an empty line and the two variables inserted one by one, in either order,
// must end in this exact text.
const QString BOTH = QStringLiteral("第{页码}页 / 共{总页数}页");

// A variable brings its fragment words with it: {页码} on an empty line gives 第{页码}页 and turns
// protection on, and {总页数} then completes the text to BOTH. Under protection a damaged fragment
// word is put back as long as the variable is whole, so {页码}页 becomes 第{页码}页 again. A broken
// variable is dropped instead and ends protection: 第{页x}页 leaves 第页. Plain text set without
// protection is only filtered for unknown tokens, so a doubled {页码} stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariableLineTest,
    ::testing::Values(
        LineCase{"PageOnEmptyLine", {{LineStep::Insert, PAGE}}, QStringLiteral("第{页码}页"), true},
        LineCase{"PageThenTotal", {{LineStep::Insert, PAGE}, {LineStep::Insert, TOTAL}}, BOTH, true},
        LineCase{"TotalThenPage", {{LineStep::Insert, TOTAL}, {LineStep::Insert, PAGE}}, BOTH, true},
        LineCase{"PageAfterPlainText",
                 {{LineStep::SetText, QStringLiteral("学位论文")}, {LineStep::Insert, PAGE}},
                 QStringLiteral("学位论文 第{页码}页"), true},
        LineCase{"InvalidTokenTypedIsRemoved", {{LineStep::Type, QStringLiteral("a{abc}b")}}, QStringLiteral("ab"),
                 false},
        // The date the combo offers is kept when typed, once, and survives
        // the page-number template.
        LineCase{"TypedDateIsKept", {{LineStep::Type, QStringLiteral("打印于{日期}")}}, QStringLiteral("打印于{日期}"),
                 false},
        LineCase{"DateAfterPageNumbers",
                 {{LineStep::Insert, PAGE}, {LineStep::Insert, QStringLiteral("{日期}")}},
                 QStringLiteral("第{页码}页 {日期}"), true},
        LineCase{"TemplateKeepsTheDate",
                 {{LineStep::SetText, QStringLiteral("{日期}")}, {LineStep::Template, {}}},
                 QStringLiteral("{日期} 第{页码}页 / 共{总页数}页"), true},
        LineCase{"TemplateKeepsPlainText",
                 {{LineStep::SetText, QStringLiteral("论文 {x}")}, {LineStep::Template, {}}},
                 QStringLiteral("论文 第{页码}页 / 共{总页数}页"), true},
        LineCase{"TemplateAfterOneFragmentLeavesNoStrayWords",
                 {{LineStep::Insert, PAGE}, {LineStep::Template, {}}}, BOTH, true},
        LineCase{"TypingUnderProtectionRestoresTemplate",
                 {{LineStep::Template, {}}, {LineStep::Type, QStringLiteral("x")}}, BOTH, true},
        LineCase{"DeletingTheFragmentWordRestoresIt",
                 {{LineStep::Insert, PAGE}, {LineStep::SetText, QStringLiteral("{页码}页")}},
                 QStringLiteral("第{页码}页"), true},
        LineCase{"BrokenVariableIsRemovedAndProtectionEnds",
                 {{LineStep::Insert, PAGE}, {LineStep::SetText, QStringLiteral("第{页x}页")}},
                 QStringLiteral("第页"), false},
        LineCase{"UnprotectedDuplicatesStay",
                 {{LineStep::SetText, QStringLiteral("{页码}{页码}")}}, QStringLiteral("{页码}{页码}"), false},
        LineCase{"ClearEndsProtection", {{LineStep::Template, {}}, {LineStep::Clear, {}}}, QString(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the return values that the step cases ignore: false means that nothing was inserted,
// because the variable is unknown or already there. The template still succeeds after {页码} alone,
// since {总页数} is missing, and is refused only once both are present.
TEST(VariableLine, RefusalsAndMessages)
{
    QLabel status;
    MergeProtectedVariableLine line(&status);
    EXPECT_FALSE(line.insert_variable(QStringLiteral("{作者}")));
    EXPECT_TRUE(line.insert_variable(PAGE));
    EXPECT_FALSE(line.insert_variable(PAGE)) << "a variable already present";
    EXPECT_EQ(line.cursorPosition(), line.text().size());
    EXPECT_TRUE(line.insert_standard_template());
    EXPECT_FALSE(line.insert_standard_template()) << "both variables present";

    // Ends the protection left by the template, so the next text is judged by the filter alone and
    // is not met by a restored template.
    line.clear_all();
    line.setText(QStringLiteral("{x}"));
    EXPECT_EQ(status.text(), QStringLiteral("已过滤无效变量"));
    EXPECT_EQ(status.property("status").toString(), QStringLiteral("warning"));
    // A label created without a parent starts out hidden in Qt, so this holds only if the line
    // itself showed the message.
    EXPECT_FALSE(status.isHidden());
}

// ---- the page ---------------------------------------------------------------------

class MergePageTest : public ::testing::Test {
protected:
    // Replaces the boxes, the dialogs and the launching of programs, so that no modal window
    // blocks a test. The lambdas read the fixture's members when they are called, not here, so a
    // test sets chosen_files, chosen_save or launch_error just before the click that needs them.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<MainWindow>();
        MainWindow::Hooks hooks;
        hooks.run_box = boxes.runner();
        hooks.choose_directory = [this](QWidget*, const QString&) { return chosen_directory; };
        // Adds two entries per call, the title and then the filter, while the save dialog adds
        // only its title. Tests that index dialog_titles depend on this.
        hooks.choose_files = [this](QWidget*, const QString& title, const QString& filter) {
            dialog_titles << title << filter;
            return chosen_files;
        };
        hooks.choose_save_file = [this](QWidget*, const QString& title, const QString& start, const QString&) {
            dialog_titles << title;
            save_dialog_start = start;
            return chosen_save;
        };
        // Starts nothing: it records the first argument, the path to open, and reports success
        // unless launch_error is set. value(0) gives an empty string for an empty list instead of
        // failing.
        hooks.launch = [this](const QString& program, const QStringList& arguments, QString* error) {
            launched << arguments.value(0);
            if (!launch_error.isEmpty())
                *error = launch_error;
            return launch_error.isEmpty();
        };
        window->set_hooks(hooks);
        ui = window->merge_ui.get();
    }

    // Saves a real one-paragraph document under the test's directory and creates the folders its
    // name contains. The returned path is cleaned so that it can be compared directly with the
    // entries of merge_files.
    QString document(const QString& name, const QString& text)
    {
        const QString path = QDir::cleanPath(dir.filePath(name));
        QDir().mkpath(QFileInfo(path).path());
        auto doc = fixtures::make_document(fixtures::p(text));
        doc->save(path);
        return path;
    }

    // Makes a file that begins with the ZIP signature but holds no package behind it, so a look at
    // the first bytes or the suffix is not enough to reject it.
    QString damaged(const QString& name)
    {
        const QString path = QDir::cleanPath(dir.filePath(name));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and so
        // work only in void functions.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PK\x03\x04 not really a package");
        return path;
    }

    // A row's button by what it does (its tooltip).
    QPushButton* row_button(int row, const QString& action)
    {
        // Column 4 holds one widget with all the buttons of the row. The tests look a button up
        // again for each click and do not keep the pointer across a change of the table.
        QWidget* cell = ui->file_table->cellWidget(row, 4);
        for (auto* button : cell->findChildren<QPushButton*>())
            if (button->toolTip() == action)
                return button;
        return nullptr;
    }

    // Declared before the window, so the directory is deleted only after the window is gone.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    // Not owned: it points into the window and is valid only as long as the window lives.
    quorvane::MergeControls* ui = nullptr;
    uitest::BoxRecorder boxes;
    QString chosen_directory;
    QStringList chosen_files;
    QString chosen_save;
    QString save_dialog_start;
    QStringList dialog_titles;
    QStringList launched;
    // Empty means that launching succeeds; other text makes the launch hook fail with it as the
    // message.
    QString launch_error;
};

TEST_F(MergePageTest, StartsEmptyWithItsDefaults)
{
    EXPECT_EQ(window->document_merge_page->objectName(), QStringLiteral("documentMergePage"));
    EXPECT_EQ(ui->status->text(), QStringLiteral("当前无合并任务"));
    EXPECT_EQ(ui->percent->text(), QStringLiteral("0%"));
    EXPECT_EQ(ui->count->text(), QStringLiteral("— / —"));
    EXPECT_EQ(ui->file_table->rowCount(), 0);
    EXPECT_EQ(ui->header_footer_mode->checkedId(), 2);
    EXPECT_EQ(ui->header_footer_stack->currentIndex(), 2);
    EXPECT_FALSE(ui->header_panel->isEnabled());
    EXPECT_EQ(ui->page_number_mode->checkedId(), 1);
    EXPECT_EQ(ui->toc_mode->checkedId(), 1);
    // One line per column, because neither the first-page nor the odd/even switch is on.
    EXPECT_EQ(ui->header_lines.size(), 1);
    EXPECT_EQ(ui->footer_lines.size(), 1);
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("mergeTabs"));
    ASSERT_TRUE(tabs);
    // Stops the test here on a wrong count, since the loop below asks for tabs 0 to 3.
    ASSERT_EQ(tabs->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(tabs->tabIcon(i).isNull()) << "icon of tab " << i;

    // A fresh page reads into exactly the record's defaults.
    const quorvane::MergeSettings read = window->_merge_settings();
    // The controls' starting values and the record's initial values are set in different places.
    // Changing one without the other fails in the comparisons below.
    const quorvane::MergeSettings defaults;
    EXPECT_EQ(read.merge_mode, defaults.merge_mode);
    EXPECT_EQ(read.header_footer_mode, defaults.header_footer_mode);
    EXPECT_EQ(read.header_distance, defaults.header_distance);
    EXPECT_EQ(read.header_size, defaults.header_size);
    EXPECT_EQ(read.page_number_mode, defaults.page_number_mode);
    EXPECT_EQ(read.front_format, defaults.front_format);
    EXPECT_EQ(read.front_start, defaults.front_start);
    EXPECT_EQ(read.toc_mode, defaults.toc_mode);
    EXPECT_EQ(read.toc_level, defaults.toc_level);
    EXPECT_EQ(read.toc_title, defaults.toc_title);
    EXPECT_EQ(read.toc_indent, defaults.toc_indent);
    EXPECT_EQ(read.toc_page_break, defaults.toc_page_break);
    // One entry per header line even when nothing is typed, so a fresh page gives a list with one
    // empty string and not an empty list.
    EXPECT_EQ(read.header_texts, QStringList{QString()});
}

// Every base, comparison and contents choice is offered; the template picker
// belongs to its radio button, and the auxiliary contents options are shown
// only in the modes that keep the documents' own contents.
TEST_F(MergePageTest, EveryChoiceIsOfferedWhereItActs)
{
    EXPECT_TRUE(ui->unified_base_template->isEnabled());
    EXPECT_TRUE(ui->revision_each->isEnabled());
    EXPECT_TRUE(ui->toc_hide_appendix->isEnabled());
    // A combo box can be enabled while single items in it are not, so the items are checked
    // through the model, which is a QStandardItemModel by default.
    auto* model = qobject_cast<QStandardItemModel*>(ui->toc_page_style->model());
    ASSERT_TRUE(model);
    for (int i = 0; i < model->rowCount(); ++i)
        EXPECT_TRUE(model->item(i)->isEnabled()) << i;

    // The picker is enabled by its radio button, so the click further down does nothing unless the
    // radio is checked first.
    EXPECT_FALSE(ui->unified_choose_template->isEnabled());
    ui->unified_base_template->setChecked(true);
    ASSERT_TRUE(ui->unified_choose_template->isEnabled());
    chosen_files = {QStringLiteral("/tmp/论文模板.docx")};
    ui->unified_choose_template->click();
    // The settings keep the full path while the label shows only the file name. No file is created
    // at this path; choosing it is enough.
    EXPECT_EQ(window->_merge_settings().unified_template, QStringLiteral("/tmp/论文模板.docx"));
    EXPECT_EQ(ui->unified_template->text(), QStringLiteral("论文模板.docx"));

    QWidget* auxiliary = ui->toc_update_pages->parentWidget();
    // The options are shown and hidden through one common parent, so the loop below can check that
    // parent for all of them. If one moved to another container, this stops the test.
    ASSERT_EQ(auxiliary, ui->toc_sync_format->parentWidget());
    // The order 1, 0, 2, 3 alternates between hidden and shown, so a click that had no effect
    // would leave the wrong state from the step before.
    const std::pair<int, bool> shown[] = {{1, false}, {0, true}, {2, false}, {3, true}};
    for (auto [mode, visible] : shown) {
        ui->toc_mode->button(mode)->click();
        // The window is never shown in this test, so isVisible() would be false in every mode.
        // isHidden() tells whether the widget itself was hidden.
        EXPECT_EQ(!auxiliary->isHidden(), visible) << mode;
    }

    EXPECT_TRUE(ui->continuous.alignment->isEnabled());
    // A position on one side already fixes where the number stands, so the alignment is switched
    // off; a centred position gives it back.
    ui->continuous.position->setCurrentText(QStringLiteral("底部右侧"));
    EXPECT_FALSE(ui->continuous.alignment->isEnabled());
    ui->continuous.position->setCurrentText(QStringLiteral("顶部居中"));
    EXPECT_TRUE(ui->continuous.alignment->isEnabled());
}

// A distance field takes a number only; what else is typed never lands.
TEST_F(MergePageTest, DistanceFieldsTakeNumbersOnly)
{
    ui->header_footer_mode->button(1)->click();  // the fields of "统一设置为相同页眉页脚"
    for (QLineEdit* field : {ui->header_distance.value, ui->footer_distance.value}) {
        field->clear();
        // The characters arrive one at a time, so each is accepted or refused by itself: the four
        // of 1.27 land, while the braces, the Chinese and the letters are dropped. A disabled
        // field would drop them all, which is why the mode is switched first.
        type_text(field, QStringLiteral("1.27{日期}abc"));
        EXPECT_EQ(field->text(), QStringLiteral("1.27"));
    }
}

TEST_F(MergePageTest, AddsFilesAndFoldersReportingWhatWasSkipped)
{
    const QString a = document(QStringLiteral("a.docx"), QStringLiteral("甲"));
    chosen_files = {a};
    ui->add_files->click();
    EXPECT_EQ(dialog_titles.value(0), QStringLiteral("选择要合并的 Word 文档"));
    EXPECT_EQ(dialog_titles.value(1), QStringLiteral("Word 文档 (*.docx);;所有文件 (*)"));
    EXPECT_EQ(ui->status->text(), QStringLiteral("已添加 1 个文档"));

    ui->add_files->click();  // the same file again
    EXPECT_EQ(window->merge_files, QStringList{a});
    // A path already in the list is neither added again nor reported as skipped, so the count is 0
    // and there is no second part to the message.
    EXPECT_EQ(ui->status->text(), QStringLiteral("已添加 0 个文档"));

    document(QStringLiteral("folder/b.docx"), QStringLiteral("乙"));
    document(QStringLiteral("folder/c.docx"), QStringLiteral("丙"));
    // The folder now holds two good documents and a damaged one, which gives 2 added, 1 skipped
    // and, with a.docx already there, 3 in the list.
    const QString bad = damaged(QStringLiteral("folder/broken.docx"));
    chosen_directory = dir.filePath(QStringLiteral("folder"));
    ui->add_folder->click();
    EXPECT_EQ(window->merge_files.size(), 3);
    EXPECT_EQ(ui->status->text(), QStringLiteral("已添加 2 个文档，跳过 1 个"));
    // The skipped files are reported in a single box that names them; the status line gives only
    // their number.
    ASSERT_EQ(boxes.count_titled(QStringLiteral("部分文件未导入")), 1);
    EXPECT_TRUE(boxes.shown.back().text.contains(QFileInfo(bad).fileName()));

    ASSERT_EQ(ui->file_table->rowCount(), 3);
    EXPECT_EQ(ui->file_table->item(0, 0)->text(), QStringLiteral("1"));
    // The table counts from 1 in column 0 while rows count from 0, so row 1 is the second file.
    // The folder's documents follow a.docx, with b before c.
    EXPECT_EQ(ui->file_table->item(1, 1)->text(), QStringLiteral("b.docx"));
    EXPECT_EQ(ui->file_table->item(2, 3)->text(), QStringLiteral("●  就绪"));
    EXPECT_EQ(ui->count->text(), QStringLiteral("0 / 3"));

    // A drop hands on local paths only.
    QMimeData mime;
    mime.setUrls({QUrl(QStringLiteral("https://example.org/x.docx")), QUrl::fromLocalFile(a)});
    EXPECT_EQ(quorvane::MergeDropArea::local_paths(&mime), QStringList{a});
}

TEST_F(MergePageTest, MovesAndRemovesRows)
{
    const QString a = document(QStringLiteral("a.docx"), QStringLiteral("甲"));
    chosen_files = {a};
    ui->add_files->click();
    // A single row is both first and last, so it can move neither up nor down.
    EXPECT_FALSE(row_button(0, QStringLiteral("上移"))->isEnabled());
    EXPECT_FALSE(row_button(0, QStringLiteral("下移"))->isEnabled());

    const QString b = document(QStringLiteral("b.docx"), QStringLiteral("乙"));
    const QString c = document(QStringLiteral("c.docx"), QStringLiteral("丙"));
    chosen_files = {b, c};
    ui->add_files->click();
    // Each row button shows an icon, says what it does in its tooltip, and
    // names its file to a screen reader; the four fit their column.
    for (const char* action : {"预览", "上移", "下移", "删除"}) {
        QPushButton* button = row_button(1, QString::fromUtf8(action));
        ASSERT_TRUE(button) << action;
        EXPECT_FALSE(button->icon().isNull()) << action;
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(action) + QStringLiteral(" b.docx"));
    }
    const QWidget* cell = ui->file_table->cellWidget(1, 4);
    // Compares the least width the buttons need with the width of their column, so a wider icon or
    // a larger spacing that would cut them off fails here.
    EXPECT_LE(cell->layout()->minimumSize().width(), ui->file_table->columnWidth(4));

    // Moves the last row up by one, which turns a, b, c into a, c, b.
    row_button(2, QStringLiteral("上移"))->click();
    // Lets work queued by the click run before the list and the status are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->merge_files, (QStringList{a, c, b}));
    EXPECT_EQ(ui->status->text(), QStringLiteral("已调整合并顺序"));

    window->_merge_move_file(0, -1);  // impossible: nothing happens
    // Row 2 is the last of three, so one step down would be index 3. Both calls must leave the
    // order and the status alone instead of wrapping round.
    window->_merge_move_file(2, 1);
    EXPECT_EQ(window->merge_files, (QStringList{a, c, b}));

    row_button(0, QStringLiteral("删除"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->merge_files, (QStringList{c, b}));
    EXPECT_EQ(ui->status->text(), QStringLiteral("已移除：a.docx"));

    // With a.docx gone the rows are c, b, so row 1 is b. The row's preview opens the source
    // document itself and merges nothing.
    row_button(1, QStringLiteral("预览"))->click();
    EXPECT_EQ(launched, QStringList{b});

    // The file disappears from disk but stays in merge_files. Only the refresh notices it, and it
    // marks the row instead of removing it; row 0 is c here.
    QFile::remove(c);
    window->_refresh_merge_table();
    EXPECT_EQ(ui->file_table->item(0, 3)->text(), QStringLiteral("文件不存在"));
    EXPECT_EQ(ui->file_table->item(0, 2)->text(), QStringLiteral("0 B"));
}

TEST_F(MergePageTest, ResetClearsTheListAndTheBasicTabOnly)
{
    chosen_files = {document(QStringLiteral("a.docx"), QStringLiteral("甲"))};
    ui->add_files->click();
    // The first three changes belong to the basic tab and must be undone. The contents title and
    // the header mode after them belong to other tabs and must survive the reset.
    ui->mode->setCurrentIndex(2);
    ui->page_break->setChecked(false);
    ui->first_page_blank->setChecked(true);
    ui->toc_title->setText(QStringLiteral("目 录"));
    // Mode 0 differs from the starting mode 2, so finding 0 after the reset proves that the group
    // was left alone.
    ui->header_footer_mode->button(0)->click();

    ui->reset->click();
    EXPECT_TRUE(window->merge_files.isEmpty());
    EXPECT_EQ(ui->mode->currentIndex(), 0);
    EXPECT_EQ(ui->mode_stack->currentIndex(), 0);
    EXPECT_TRUE(ui->page_break->isChecked());
    EXPECT_FALSE(ui->first_page_blank->isChecked());
    EXPECT_EQ(ui->toc_title->text(), QStringLiteral("目 录"));
    EXPECT_EQ(ui->header_footer_mode->checkedId(), 0);
    EXPECT_EQ(ui->status->text(), QStringLiteral("已重置文档合并设置"));
}

TEST_F(MergePageTest, ContentColumnsFollowTheTwoSwitches)
{
    // Of the modes tried in these tests only 1 has the panels and the two switches enabled; the
    // stack page has the same index as the mode.
    ui->header_footer_mode->button(1)->click();
    EXPECT_TRUE(ui->header_panel->isEnabled());
    EXPECT_TRUE(ui->different_first->isEnabled());
    EXPECT_EQ(ui->header_footer_stack->currentIndex(), 1);

    ui->header_lines[0]->setText(QStringLiteral("页眉文字"));
    // Rebuilds the lines of both columns, so header_lines must be read again afterwards and older
    // pointers must not be kept. Index 0 is now the first page's line and index 1 the line for the
    // other pages.
    ui->different_first->setChecked(true);
    ASSERT_EQ(ui->header_lines.size(), 2);
    EXPECT_EQ(ui->header_lines[0]->placeholderText(), QStringLiteral("首页页眉内容"));
    EXPECT_TRUE(ui->header_lines[1]->text().isEmpty()) << "a rebuild discards what was typed";

    // The first page keeps its own line and the other pages split into odd and even, which makes
    // three lines in this fixed order.
    ui->odd_even->setChecked(true);
    QStringList placeholders;
    for (auto* line : ui->footer_lines)
        placeholders << line->placeholderText();
    EXPECT_EQ(placeholders, (QStringList{"首页页脚内容", "奇数页页脚内容", "偶数页页脚内容"}));

    ui->header_footer_mode->button(3)->click();
    EXPECT_FALSE(ui->footer_panel->isEnabled());
    EXPECT_FALSE(ui->odd_even->isEnabled());
    EXPECT_EQ(ui->header_footer_stack->currentIndex(), 3);
}

TEST_F(MergePageTest, InsertComboShowsItsMessages)
{
    // The line, its insert combo and its message label share one parent, so searching there finds
    // the pair that belongs to this line and not that of another.
    auto* wrapper = ui->header_lines[0]->parentWidget();
    auto* combo = wrapper->findChild<QComboBox*>(QStringLiteral("mergeCombo"));
    auto* status = wrapper->findChild<QLabel*>(QStringLiteral("mergeVariableStatus"));
    ASSERT_TRUE(combo && status);
    auto choose = [&](const QString& item) {
        const int index = combo->findText(item);
        combo->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only for a choice made by the
        // user, so the test emits it to reach the handler.
        emit combo->activated(index);
    };
    choose(QStringLiteral("清除"));
    EXPECT_EQ(status->text(), QStringLiteral("当前没有内容可清除"));
    EXPECT_FALSE(status->isHidden());
    choose(QStringLiteral("{页码}"));
    EXPECT_EQ(ui->header_lines[0]->text(), QStringLiteral("第{页码}页"));
    // A successful insertion also clears away the earlier message; otherwise the refusal of the
    // step before would still be on show.
    EXPECT_TRUE(status->isHidden());
    choose(QStringLiteral("{页码}"));
    EXPECT_EQ(status->text(), QStringLiteral("该变量已添加"));
    // Completes the line that already holds {页码} to the full template. The same choice a second
    // time finds both variables present and is refused.
    choose(QStringLiteral("全选"));
    EXPECT_EQ(ui->header_lines[0]->text(), BOTH);
    choose(QStringLiteral("全选"));
    EXPECT_EQ(status->text(), QStringLiteral("所有变量已添加"));
    EXPECT_EQ(combo->currentIndex(), 0) << "the combo returns to its first item";
}

// Every setting control lands in its field of the engine's settings.
TEST_F(MergePageTest, ControlsAreReadIntoTheSettings)
{
    // Controls that the chosen mode does not use are set as well, such as the revision options
    // under this merge mode. The settings carry them all, whatever is selected.
    ui->mode->setCurrentText(QStringLiteral("统一格式合并"));
    ui->keep_format->setChecked(false);
    ui->first_page_blank->setChecked(true);
    ui->unified_base_template->setChecked(true);
    ui->unified_font->setCurrentText(QStringLiteral("黑体"));
    ui->unified_size->setCurrentText(QStringLiteral("四号"));
    ui->unified_line_spacing->setCurrentText(QStringLiteral("2 倍行距"));
    ui->revision_each->setChecked(true);
    ui->revision_keep_marks->setChecked(false);
    ui->revision_mark_source->setChecked(true);
    ui->header_footer_mode->button(1)->click();
    // Must come before the texts: switching it rebuilds the lines and discards what was typed. It
    // also creates the second line, without which index 1 below would be out of range.
    ui->odd_even->setChecked(true);
    ui->header_lines[0]->setText(QStringLiteral("奇"));
    ui->header_lines[1]->setText(QStringLiteral("偶"));
    ui->header_font->setCurrentText(QStringLiteral("楷体"));
    ui->header_alignment->setCurrentText(QStringLiteral("右对齐"));
    ui->header_distance.value->setText(QStringLiteral("15"));
    ui->header_distance.unit->setCurrentText(QStringLiteral("mm"));
    ui->header_border->setCurrentText(QStringLiteral("双横线"));
    ui->footer_size->setCurrentText(QStringLiteral("五号"));
    ui->footer_distance.unit->setCurrentText(QStringLiteral("磅"));
    // One mode is chosen, yet the values of the continuous, per-document, front-matter and body
    // groups are each expected in the settings below.
    ui->page_number_mode->button(3)->click();
    ui->continuous.start->setValue(5);
    ui->continuous.format->setCurrentText(QStringLiteral("- 1 -"));
    ui->continuous.position->setCurrentText(QStringLiteral("顶部右侧"));
    ui->per_document.start->setValue(3);
    ui->per_document.format->setCurrentText(QStringLiteral("A, B, C, ..."));
    ui->front_matter.format->setCurrentText(QStringLiteral("i, ii, iii, ..."));
    // The front matter's start is free text in its own numeral style and is read as such, while
    // the other two starts set here are spin box numbers.
    ui->front_matter.start_text->setText(QStringLiteral("iii"));
    ui->body.position->setCurrentText(QStringLiteral("页面外侧"));
    ui->toc_mode->button(3)->click();
    ui->toc_levels->setCurrentText(QStringLiteral("1-2级"));
    ui->toc_title->setText(QStringLiteral("目  录"));
    ui->toc_page_style->setCurrentText(QStringLiteral("不显示页码"));
    ui->toc_indent->setCurrentText(QStringLiteral("无缩进"));
    ui->toc_after_first->setChecked(true);
    ui->toc_update_pages->setChecked(false);
    ui->toc_sync_format->setChecked(true);
    ui->toc_page_break->setChecked(false);
    ui->toc_hide_appendix->setChecked(true);

    const quorvane::MergeSettings s = window->_merge_settings();
    EXPECT_EQ(s.merge_mode, QStringLiteral("统一格式合并"));
    EXPECT_FALSE(s.keep_source_format);
    EXPECT_TRUE(s.first_page_blank);
    // The two base choices and the contents position are pairs of radio buttons stored as a
    // number; 1 stands for the second choice, set above.
    EXPECT_EQ(s.unified_base, 1);
    EXPECT_EQ(s.unified_font, QStringLiteral("黑体"));
    EXPECT_EQ(s.unified_size, QStringLiteral("四号"));
    EXPECT_EQ(s.unified_line_spacing, QStringLiteral("2 倍行距"));
    EXPECT_EQ(s.revision_base, 1);
    EXPECT_FALSE(s.keep_revisions);
    EXPECT_TRUE(s.mark_revision_source);
    EXPECT_EQ(s.header_footer_mode, 1);
    EXPECT_TRUE(s.different_odd_even);
    EXPECT_FALSE(s.different_first_page);
    // One entry per header line in the order of the lines: with only the odd/even switch on, that
    // is odd and then even.
    EXPECT_EQ(s.header_texts, (QStringList{"奇", "偶"}));
    EXPECT_EQ(s.header_font, QStringLiteral("楷体"));
    EXPECT_EQ(s.header_alignment, QStringLiteral("右对齐"));
    EXPECT_EQ(s.header_distance, QStringLiteral("15"));
    EXPECT_EQ(s.header_distance_unit, QStringLiteral("mm"));
    EXPECT_EQ(s.header_border_style, QStringLiteral("双横线"));
    EXPECT_EQ(s.footer_size, QStringLiteral("五号"));
    EXPECT_EQ(s.footer_distance_unit, QStringLiteral("磅"));
    EXPECT_EQ(s.page_number_mode, 3);
    EXPECT_EQ(s.continuous_start, 5);
    EXPECT_EQ(s.continuous_format, QStringLiteral("- 1 -"));
    EXPECT_EQ(s.continuous_position, QStringLiteral("顶部右侧"));
    EXPECT_EQ(s.per_document_start, 3);
    EXPECT_EQ(s.per_document_format, QStringLiteral("A, B, C, ..."));
    EXPECT_EQ(s.front_format, QStringLiteral("i, ii, iii, ..."));
    EXPECT_EQ(s.front_start, QStringLiteral("iii"));
    EXPECT_EQ(s.body_position, QStringLiteral("页面外侧"));
    EXPECT_EQ(s.toc_mode, 3);
    EXPECT_EQ(s.toc_level, QStringLiteral("1-2级"));
    EXPECT_EQ(s.toc_title, QStringLiteral("目  录"));
    EXPECT_EQ(s.toc_page_style, QStringLiteral("不显示页码"));
    EXPECT_EQ(s.toc_indent, QStringLiteral("无缩进"));
    EXPECT_EQ(s.toc_position, 1);
    EXPECT_FALSE(s.toc_update_page_numbers);
    EXPECT_TRUE(s.toc_sync_format);
    EXPECT_FALSE(s.toc_page_break);
    EXPECT_TRUE(s.toc_hide_appendix);
}

TEST_F(MergePageTest, ReadyCheckRefusesTooFewOrMissingFiles)
{
    // The list is empty, so the click must end in the message box without getting as far as a
    // merge.
    ui->start->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("提示"));
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("请至少添加 2 个 Word 文档再合并"));

    const QString a = document(QStringLiteral("a.docx"), QStringLiteral("甲"));
    const QString b = document(QStringLiteral("b.docx"), QStringLiteral("乙"));
    chosen_files = {a, b};
    ui->add_files->click();
    // Removed after it was accepted into the list, so the check has to look at the disk again when
    // the run is started. Preview goes through the same check as start.
    QFile::remove(b);
    ui->preview->click();
    EXPECT_EQ(boxes.shown.back().title, QStringLiteral("文件不存在"));
    EXPECT_EQ(boxes.shown.back().text, b);
    EXPECT_TRUE(launched.isEmpty());
}

TEST_F(MergePageTest, StartSavesUnderTheChosenNameWithItsSuffix)
{
    const QString a = document(QStringLiteral("第一章.docx"), QStringLiteral("甲文"));
    const QString b = document(QStringLiteral("b.docx"), QStringLiteral("乙文"));
    chosen_files = {a, b};
    ui->add_files->click();

    chosen_save = dir.filePath(QStringLiteral("结果"));
    ui->start->click();
    // The proposed name comes from the first file in the list: 第一章.docx gives 第一章_合并.docx in the
    // same folder.
    EXPECT_EQ(save_dialog_start, dir.filePath(QStringLiteral("第一章_合并.docx")));
    // The chosen name has no suffix, so the window adds .docx, and the closing message must name
    // the real file.
    const QString written = chosen_save + QStringLiteral(".docx");
    ASSERT_TRUE(QFileInfo::exists(written));
    EXPECT_EQ(boxes.shown.back().title, QStringLiteral("合并完成"));
    EXPECT_EQ(boxes.shown.back().text, QStringLiteral("已生成合并文档：\n") + written);
    EXPECT_EQ(ui->status->text(), QStringLiteral("合并完成"));
    EXPECT_EQ(ui->count->text(), QStringLiteral("2 / 2"));
    EXPECT_EQ(ui->percent->text(), QStringLiteral("100%"));

    auto merged = docx::Document::open(written);
    QStringList texts;
    for (const docx::Paragraph& paragraph : merged->paragraphs())
        texts << paragraph.text();
    // Both texts must be present before their order means anything: indexOf gives -1 for a missing
    // one, which would pass the comparison below.
    EXPECT_TRUE(texts.contains(QStringLiteral("甲文")));
    EXPECT_TRUE(texts.contains(QStringLiteral("乙文")));
    EXPECT_LT(texts.indexOf(QStringLiteral("甲文")), texts.indexOf(QStringLiteral("乙文")));

    // The same name typed without its suffix again: the dialog did not ask
    // about the real file, so the window does; "No" writes nothing.
    const QByteArray before = [&] {
        QFile f(written);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Answers "No" to the overwrite question only; other boxes get an empty answer.
    boxes.answer = [](const uitest::ShownBox& box) {
        return box.title == QStringLiteral("文件已存在") ? QStringLiteral("No") : QString();
    };
    // Gives b.docx a new text, so a run that wrongly went ahead would write a different document
    // and the byte comparison would notice it.
    QFile::remove(b);
    document(QStringLiteral("b.docx"), QStringLiteral("改过的乙文"));
    ui->start->click();
    EXPECT_EQ(boxes.shown.back().title, QStringLiteral("文件已存在"));
    QFile again(written);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);
}

TEST_F(MergePageTest, NeverWritesOverOneOfItsInputs)
{
    const QString a = document(QStringLiteral("a.docx"), QStringLiteral("甲"));
    const QString b = document(QStringLiteral("b.docx"), QStringLiteral("乙"));
    chosen_files = {a, b};
    ui->add_files->click();
    QFile original(b);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    // Closed before the run so that no handle is held on the input, and opened again afterwards to
    // read it from the start.
    original.close();

    // The target exists and is also an input. It must be refused outright, not by the overwrite
    // question that another existing file would get.
    chosen_save = b;
    ui->start->click();
    EXPECT_EQ(boxes.shown.back().title, QStringLiteral("无法保存"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), bytes);
}

TEST_F(MergePageTest, PreviewOpensTheFileAndReportsAFailureToOpenIt)
{
    chosen_files = {document(QStringLiteral("a.docx"), QStringLiteral("甲")),
                    document(QStringLiteral("b.docx"), QStringLiteral("乙"))};
    ui->add_files->click();
    ui->preview->click();
    // Stops here if nothing was launched, because launched[0] is read below and would be out of
    // range.
    ASSERT_EQ(launched.size(), 1);
    EXPECT_TRUE(launched[0].endsWith(MainWindow::MERGE_PREVIEW_NAME));
    EXPECT_TRUE(QFileInfo::exists(launched[0]));
    EXPECT_EQ(ui->status->text(), QStringLiteral("已生成预览文档"));

    // From here the hook fails. The merge itself still runs, so only the opening step goes wrong,
    // and the status must not claim success.
    launch_error = QStringLiteral("没有可用的程序");
    ui->preview->click();
    EXPECT_EQ(boxes.shown.back().title, QStringLiteral("打开失败"));
    EXPECT_NE(ui->status->text(), QStringLiteral("已生成预览文档"));
    // The preview file is still there after the run, so the test deletes it itself.
    QFile::remove(launched[0]);
}

TEST_F(MergePageTest, CancelStopsAtTheNextCheckpointAndWritesNothing)
{
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << document(QStringLiteral("d%1.docx").arg(i), QStringLiteral("文%1").arg(i));
    chosen_files = files;
    ui->add_files->click();
    chosen_save = dir.filePath(QStringLiteral("out.docx"));

    // The cancel button is pressed while the run lets events through.
    bool seen_running = false;
    // The click below returns only when the run has ended, so this zero timer can fire in time
    // only if the run processes events on its way. The flag is captured by reference and is set
    // before click() returns.
    QTimer::singleShot(0, window.get(), [&] {
        seen_running = window->merge_running && !ui->start->isEnabled();
        ui->cancel->click();
    });
    ui->start->click();
    // Proves that the timer fired during the run: a late or missing call would leave the flag
    // false, and a cancelled run would not have been tested.
    EXPECT_TRUE(seen_running);
    EXPECT_EQ(ui->status->text(), QStringLiteral("合并已取消"));
    EXPECT_FALSE(QFileInfo::exists(chosen_save));
    // The start button is disabled during a run, so a cancelled one must give it back.
    EXPECT_TRUE(ui->start->isEnabled());
}

TEST_F(MergePageTest, ADamagedInputFailsTheRunWithItsMessage)
{
    const QString a = document(QStringLiteral("a.docx"), QStringLiteral("甲"));
    const QString b = document(QStringLiteral("b.docx"), QStringLiteral("乙"));
    chosen_files = {a, b};
    ui->add_files->click();
    // Damaged only after it was added. The file still exists and so passes the check before the
    // run, and the failure has to come from the merge itself.
    QFile file(b);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("garbage");
    // Closes the file so that the new content is on disk before the run reads it.
    file.close();

    chosen_save = dir.filePath(QStringLiteral("out.docx"));
    ui->start->click();
    EXPECT_EQ(boxes.shown.back().title, QStringLiteral("合并失败"));
    EXPECT_TRUE(boxes.shown.back().text.startsWith(QStringLiteral("文档合并失败：")));
    EXPECT_EQ(ui->status->text(), QStringLiteral("合并失败"));
    EXPECT_FALSE(QFileInfo::exists(chosen_save));
}

TEST_F(MergePageTest, ClosingDuringARunWaitsForIt)
{
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << document(QStringLiteral("d%1.docx").arg(i), QStringLiteral("文%1").arg(i));
    chosen_files = files;
    ui->add_files->click();
    chosen_save = dir.filePath(QStringLiteral("out.docx"));
    // Needed for the last visibility check: in a window that was never shown, isVisible() would be
    // false from the start and prove nothing.
    window->show();

    bool refused = false;
    // close() returns false when the window refuses the event. The timer fires inside the run, as
    // in the cancel test, so the request meets a merge in progress.
    QTimer::singleShot(0, window.get(), [&] { refused = !window->close(); });
    ui->start->click();
    EXPECT_TRUE(refused) << "the window stays while the run goes on";
    // The refused request also cancels the run, which therefore ends like one stopped by the
    // button.
    EXPECT_EQ(ui->status->text(), QStringLiteral("合并已取消"));
    // The window closes through the event loop once the run is over, so pending events must be
    // processed before it is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible()) << "and closes once it has stopped";
    // Closed as a failed run ends: nothing written, no temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"d0.docx", "d1.docx", "d2.docx"}));
}

TEST(MergeFileSize, Texts)
{
    // The pairs sit on the borders between units: 1023 is still in bytes and 1024 is the first KB.
    // KB has one decimal and MB two, so 1536 / 1024 gives 1.5 KB and 5767168 / 1048576 gives 5.50
    // MB.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {1048576, "1.00 MB"}, {5767168, "5.50 MB"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(MainWindow::_format_file_size(bytes), QString::fromUtf8(text)) << bytes;
}

}  // namespace
