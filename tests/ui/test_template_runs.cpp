// Template apply, check and the annotated copy run off the window's thread:
// while one runs the page stays usable and offers "取消"; cancelling it, or
// closing the window, at any step leaves the folder as it was — no result,
// no temporary file — and the window closes once the run has stopped.

#include "app/main_window.h"
#include "ui/template_apply.h"
#include "ui/template_check_dialog.h"

#include "box_recorder.h"
#include "common/doc_builder.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>

using quorvane::MainWindow;
using quorvane::TemplateApplyPage;

namespace {

enum class Action { Apply, Preview, Download, Check, Annotate };
enum class Stop { CancelButton, CloseWindow };

struct RunCase {
    const char* name;
    Action action;
    int held_at;  // the step (done so far) at which the run is held
    Stop stop;
};

class TemplateRunTest : public ::testing::TestWithParam<RunCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The preview goes to the temporary folder: here, to be looked at.
        saved_tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", dir.path().toLocal8Bit());

        window = std::make_unique<MainWindow>();
        MainWindow::Hooks window_hooks;
        window_hooks.run_box = boxes.runner();
        window->set_hooks(window_hooks);
        page = qobject_cast<TemplateApplyPage*>(window->template_apply_page);
        ASSERT_TRUE(page);

        TemplateApplyPage::Hooks hooks;
        hooks.run_box = boxes.runner();
        hooks.choose_open_file = [this](QWidget*, const QString&, const QString&) { return next_open; };
        hooks.choose_save_file = [this](QWidget*, const QString&, const QString&, const QString&) { return next_save; };
        hooks.open_file = [this](const QString& path, QString*) {
            opened << path;
            return true;
        };
        hooks.show_dialog = [this](QDialog*) { ++dialogs; };
        // Runs on the run's thread: holds it at the chosen step until the
        // test lets it go on.
        hooks.run_step = [this](int done, int) {
            if (done == hold_at.load() && !held.exchange(true))
                release.acquire();
        };
        page->set_hooks(hooks);

        next_open = dir.filePath(QStringLiteral("rules.txt"));
        QFile rules(next_open);
        ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
        rules.write(QStringLiteral("正文：字体=黑体；字号=小四\n一级标题：字体=黑体；字号=三号\n").toUtf8());
        rules.close();
        page->_choose_template();

        const QString rpr =
            QStringLiteral("<w:rFonts w:ascii=\"宋体\" w:hAnsi=\"宋体\" w:eastAsia=\"宋体\"/><w:sz w:val=\"30\"/>");
        auto doc = fixtures::make_document(
            fixtures::p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1")) +
            fixtures::p(QStringLiteral("这是正文的第一段，内容足够长，可以算作正文段落。"), {}, {}, rpr) +
            fixtures::p(QStringLiteral("这是正文的第二段，同样是普通的正文内容。"), {}, {}, rpr));
        next_open = dir.filePath(QStringLiteral("thesis.docx"));
        doc->save(next_open);
        page->_choose_document();
        ASSERT_EQ(page->document_path, next_open);
        window->show();
    }

    void TearDown() override
    {
        // A run still held (a failed expectation) goes on, so that closing
        // the page, which waits for it, ends.
        release.release();
        window.reset();
        if (saved_tmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved_tmpdir);
    }

    bool settle()
    {
        return QTest::qWaitFor([this] { return !page->running(); }, 120000);
    }

    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                          QDir::Name);
    }

    void start(Action action)
    {
        switch (action) {
        case Action::Apply:
            page->apply_button->click();
            break;
        case Action::Preview:
            page->preview_button->click();
            break;
        case Action::Download:
            next_save = dir.filePath(QStringLiteral("导出.docx"));
            page->download_button->click();
            break;
        case Action::Check:
            page->check_button->click();
            break;
        case Action::Annotate:
            next_save = dir.filePath(QStringLiteral("批注.docx"));
            page->check_dialog->annotate_button->click();
            break;
        }
    }

    QTemporaryDir dir;
    QByteArray saved_tmpdir;
    std::unique_ptr<MainWindow> window;
    TemplateApplyPage* page = nullptr;
    uitest::BoxRecorder boxes;
    QString next_open, next_save;
    QStringList opened;
    int dialogs = 0;
    std::atomic<int> hold_at{-1};
    std::atomic<bool> held{false};
    QSemaphore release;
};

TEST_P(TemplateRunTest, StoppedMidRunLeavesTheFolderAsItWas)
{
    const RunCase& c = GetParam();
    if (c.action == Action::Annotate) {
        // The annotated copy needs the findings of a check first.
        page->check_button->click();
        ASSERT_TRUE(settle());
        ASSERT_TRUE(page->check_dialog);
        ASSERT_FALSE(page->last_check.findings.empty());
    }
    const QStringList before = entries();
    const int dialogs_before = dialogs;

    hold_at = c.held_at;
    start(c.action);
    ASSERT_TRUE(page->running());
    ASSERT_TRUE(QTest::qWaitFor([this] { return held.load(); }, 120000)) << "the run never reached the step";

    // Held mid-run, the page answers: the actions wait, "取消" is offered.
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->run_row->isVisibleTo(page));
    EXPECT_TRUE(page->cancel_button->isEnabled());
    EXPECT_FALSE(page->apply_button->isEnabled());
    EXPECT_FALSE(page->check_button->isEnabled());

    if (c.stop == Stop::CancelButton) {
        page->cancel_button->click();
    } else {
        EXPECT_FALSE(window->close()) << "the window stays until the run has stopped";
        EXPECT_TRUE(window->isVisible());
    }
    release.release();
    ASSERT_TRUE(settle());
    QCoreApplication::processEvents();

    EXPECT_EQ(entries(), before) << "no result, no temporary file";
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(dialogs, dialogs_before) << "a stopped check shows no findings";
    const QString note = page->footer_note->text();
    if (c.action != Action::Check)
        EXPECT_EQ(note, QStringLiteral("已取消，未生成任何文件"));
    else if (c.held_at < 2)
        EXPECT_EQ(note, QStringLiteral("格式检查已取消"));
    else  // stopped once the check was done: its count is told, no dialog opens
        EXPECT_TRUE(note.startsWith(QStringLiteral("格式检查完成："))) << note.toStdString();
    if (c.stop == Stop::CloseWindow) {
        EXPECT_FALSE(window->isVisible()) << "and closes once it has stopped";
    } else {
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(page->apply_button->isEnabled());
        EXPECT_FALSE(page->run_row->isVisibleTo(page));
    }
}

const RunCase RUN_CASES[] = {
    {"ApplyBeforeReading", Action::Apply, 0, Stop::CancelButton},
    {"ApplyAfterReading", Action::Apply, 1, Stop::CloseWindow},
    {"ApplyBeforeSaving", Action::Apply, 2, Stop::CancelButton},
    {"ApplyBeforeSavingWindowClosed", Action::Apply, 2, Stop::CloseWindow},
    {"PreviewBeforeSaving", Action::Preview, 2, Stop::CloseWindow},
    {"DownloadBeforeSaving", Action::Download, 2, Stop::CancelButton},
    {"CheckAfterReading", Action::Check, 1, Stop::CancelButton},
    {"CheckAfterReadingWindowClosed", Action::Check, 1, Stop::CloseWindow},
    {"CheckDoneWindowClosed", Action::Check, 2, Stop::CloseWindow},
    {"AnnotateBeforeSaving", Action::Annotate, 2, Stop::CloseWindow},
    {"AnnotateAfterReading", Action::Annotate, 1, Stop::CancelButton},
};

INSTANTIATE_TEST_SUITE_P(Steps, TemplateRunTest, ::testing::ValuesIn(RUN_CASES),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// A run let go on ends as before: the result is written, the window closes
// only when asked again.
TEST_F(TemplateRunTest, ARunNotStoppedWritesItsResult)
{
    hold_at = 2;
    page->apply_button->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return held.load(); }, 120000));
    release.release();
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->footer_note->text(), QStringLiteral("已生成排版文档：thesis_formatted.docx"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("thesis_formatted.docx"))));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(page->run_row->isVisibleTo(page));
}

}  // namespace
