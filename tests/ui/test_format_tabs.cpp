// The window side of the cover, header/footer and body tabs and of the
// preview: panels and check boxes in step, batch snapshots from the panels.
#include "app/main_window.h"
#include "app/worker.h"
#include "ui/file_area.h"
#include "ui/preview_dialog.h"

#include "box_recorder.h"
#include "common/doc_builder.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using quorvane::MainWindow;

namespace {

class FormatTabsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<MainWindow>();
        MainWindow::Hooks hooks;
        hooks.run_box = boxes.runner();
        hooks.run_dialog = [this](QDialog& dialog) {
            auto* preview = qobject_cast<quorvane::PreviewDialog*>(&dialog);
            ASSERT_NE(preview, nullptr);
            previews.push_back(preview->preview_data());
            preview_checks.push_back({preview->heading_check()->isChecked(), preview->caption_check()->isChecked()});
        };
        window->set_hooks(hooks);
    }

    QString document(const QString& name, const QString& body_xml)
    {
        const QString path = dir.filePath(name);
        auto doc = fixtures::make_document(body_xml);
        doc->save(path);
        return QDir::cleanPath(path);
    }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    uitest::BoxRecorder boxes;
    std::vector<QList<quorvane::PreviewDialog::FileEntry>> previews;
    std::vector<std::pair<bool, bool>> preview_checks;
};

TEST_F(FormatTabsTest, PreviewShowsTheFirstFiveFilesAndStartsNothing)
{
    QStringList files;
    for (int i = 0; i < 8; ++i)
        files << document(QStringLiteral("d%1.docx").arg(i),
                          fixtures::p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1")));
    window->file_area->_add_paths(files);
    window->chk_caption->setChecked(false);
    window->btn_preview->click();
    ASSERT_EQ(previews.size(), 1u);
    ASSERT_EQ(previews[0].size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(QFileInfo(previews[0][i].path).fileName(), QFileInfo(window->file_area->get_files()[i]).fileName());
        EXPECT_EQ(previews[0][i].headings.size(), 1);
    }
    EXPECT_EQ(preview_checks[0], std::make_pair(true, false));
    EXPECT_FALSE(window->worker);
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
