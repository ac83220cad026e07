// The file list panel: adding files and folders, duplicates and invalid
// paths, hint and statistics texts, clearing, drag and drop.

#include "ui/file_area.h"

#include "box_recorder.h"
#include "common/doc_builder.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using quorvane::FileArea;

namespace {

// Expected whenever the list is empty: at the start, after an empty folder, after clearing and
// after a drop that held only a web link.
const QString INITIAL_HINT = QStringLiteral("将 .docx 文件或文件夹拖到这里，也可以使用上方按钮导入");

class FileAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // folder that was never created.
        ASSERT_TRUE(dir.isValid());
        FileArea::Dialogs dialogs;
        // The lambdas read the members when a dialog is opened, so a test can set its choice long
        // after SetUp.
        dialogs.open_files = [this](QWidget*) { return chosen_files; };
        dialogs.open_folder = [this](QWidget*) { return chosen_folder; };
        dialogs.run_box = boxes.runner();
        area.set_dialogs(dialogs);
    }

    // A document Word can open, at `name` below the temporary folder.
    QString good(const QString& name)
    {
        const QString path = dir.filePath(name);
        // Parent folders are created first, so a name such as batch/sub/two.docx works without
        // further preparation.
        QDir().mkpath(QFileInfo(path).path());
        auto doc = fixtures::make_document(fixtures::p(QStringLiteral("正文内容")));
        doc->save(path);
        // The cleaned path is returned because tests compare it directly with the entries of
        // get_files().
        return QDir::cleanPath(path);
    }

    QString raw(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a string.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file object goes out of scope here, which closes it and writes the bytes to disk
        // before the caller hands the path to the panel.
        return QDir::cleanPath(path);
    }

    // The children are found by object name, so renaming one in the panel makes these lookups
    // return null.
    QString hint() const { return area.findChild<QLabel*>(QStringLiteral("dropHint"))->text(); }
    QLabel* stats() const { return area.findChild<QLabel*>(QStringLiteral("fileStatsLabel")); }
    QLabel* empty_label() const { return area.findChild<QLabel*>(QStringLiteral("emptyFileLabel")); }
    QTableWidget* table() const { return area.findChild<QTableWidget*>(QStringLiteral("fileList")); }
    QPushButton* button(const char* name) const { return area.findChild<QPushButton*>(QString::fromLatin1(name)); }

    // Plays a drag as two events, enter and then drop. sendEvent delivers at once, so the mime
    // data on the stack outlives its use. The drop is sent even if the enter was refused;
    // `drag_accepted` records the answer to the enter only.
    void drop(QWidget* target, const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        drag_accepted = enter.isAccepted();
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    QTemporaryDir dir;
    FileArea area;
    uitest::BoxRecorder boxes;
    QStringList chosen_files;
    QString chosen_folder;
    bool drag_accepted = false;
};

TEST_F(FileAreaTest, StartsEmptyWithTheInitialTexts)
{
    EXPECT_TRUE(area.get_files().isEmpty());
    EXPECT_EQ(hint(), INITIAL_HINT);
    // The panel is never shown, so isVisible() would be false for every child. isHidden() tells
    // whether the label itself was hidden.
    EXPECT_FALSE(empty_label()->isHidden());
    EXPECT_TRUE(stats()->isHidden());
    EXPECT_EQ(stats()->text(), QStringLiteral("共 0 个文件，总大小 0.00MB"));
    ASSERT_EQ(table()->columnCount(), 3);
    EXPECT_EQ(table()->horizontalHeaderItem(0)->text(), QStringLiteral("文件名"));
    EXPECT_EQ(table()->horizontalHeaderItem(1)->text(), QStringLiteral("大小"));
    EXPECT_EQ(table()->horizontalHeaderItem(2)->text(), QStringLiteral("状态"));
    EXPECT_TRUE(area.acceptDrops());
}

TEST_F(FileAreaTest, NewDuplicateAndInvalidFilesAreCountedInTheHint)
{
    QSignalSpy spy(&area, &FileArea::files_changed);
    const QString a = good(QStringLiteral("a.docx"));

    chosen_files = {a};
    button("btnAddFiles")->click();
    EXPECT_EQ(area.get_files(), QStringList{a});
    EXPECT_EQ(hint(), QStringLiteral("成功添加 1 个文件 | 共 1 个文件"));
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(table()->item(0, 0)->text(), QStringLiteral("a.docx"));
    // The expected size is taken from the file on disk, since the length of the generated document
    // is not fixed by the test.
    EXPECT_EQ(table()->item(0, 1)->text(), FileArea::format_size(QFileInfo(a).size()));
    EXPECT_EQ(table()->item(0, 2)->text(), QStringLiteral("待处理"));
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(table()->item(0, column)->toolTip(), a);
    EXPECT_TRUE(empty_label()->isHidden());
    EXPECT_FALSE(stats()->isHidden());
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the whole list, not just the files added by this call.
    EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList{a});

    // The same file again: no new row, but the list is still reported.
    area._add_paths({a});
    EXPECT_EQ(hint(), QStringLiteral("跳过 1 个重复文件 | 共 1 个文件"));
    EXPECT_EQ(table()->rowCount(), 1);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toStringList(), QStringList{a});

    // A new one, a repeat, a corrupt document, a text file and a missing path at once.
    const QString b = good(QStringLiteral("b.docx"));
    const QString corrupt = raw(QStringLiteral("broken.docx"), "this is no zip package");
    const QString text = raw(QStringLiteral("notes.txt"), "hello");
    // Of the five paths, b is new, a is a repeat, and the corrupt, text and missing ones are
    // invalid, which gives the counts 1, 1 and 3. The total after the bar is 2.
    area._add_paths({b, a, corrupt, text, dir.filePath(QStringLiteral("missing.docx"))});
    EXPECT_EQ(hint(), QStringLiteral("成功添加 1 个文件、跳过 1 个重复文件、跳过 3 个无效文件 | 共 2 个文件"));
    // The extra parentheses keep the preprocessor from splitting the macro arguments at the comma
    // inside the braces.
    EXPECT_EQ(area.get_files(), (QStringList{a, b}));
    EXPECT_EQ(table()->rowCount(), 2);
    // The mixed batch raises the count from 2 to 3: one signal per call, not one per file.
    EXPECT_EQ(spy.count(), 3);
}

TEST_F(FileAreaTest, FoldersAddTheirDocumentsAndCountOnlyBadDocuments)
{
    const QString folder = dir.filePath(QStringLiteral("batch"));
    const QString one = good(QStringLiteral("batch/one.docx"));
    const QString two = good(QStringLiteral("batch/sub/two.docx"));
    raw(QStringLiteral("batch/bad.docx"), "not a package");
    raw(QStringLiteral("batch/readme.txt"), "ignored");

    chosen_folder = folder;
    button("btnAddFolder")->click();
    // The search goes into subfolders, so both good documents are found. bad.docx counts as
    // invalid, but readme.txt is passed over silently, unlike a text file that is named directly.
    EXPECT_EQ(hint(), QStringLiteral("成功添加 2 个文件、跳过 1 个无效文件 | 共 2 个文件"));
    EXPECT_EQ(table()->rowCount(), 2);
    // Membership is checked rather than order, so the test does not depend on how the folder is
    // walked.
    EXPECT_TRUE(area.get_files().contains(one));
    EXPECT_TRUE(area.get_files().contains(two));
}

TEST_F(FileAreaTest, AnEmptyFolderOrACancelledDialogChangesNoText)
{
    QSignalSpy spy(&area, &FileArea::files_changed);
    QDir().mkpath(dir.filePath(QStringLiteral("empty")));
    area._add_paths({dir.filePath(QStringLiteral("empty"))});
    EXPECT_EQ(hint(), INITIAL_HINT);
    // An empty folder still raises files_changed, here with an empty list, even though the hint
    // stays as it was.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toStringList().isEmpty());

    // Cancelled dialogs add nothing and report nothing.
    chosen_files = {};
    chosen_folder = QString();
    button("btnAddFiles")->click();
    button("btnAddFolder")->click();
    EXPECT_EQ(spy.count(), 1);

    // With files listed, an empty folder leaves the statistics' hint.
    area._add_paths({good(QStringLiteral("a.docx"))});
    // The first call leaves a "successfully added" hint. The empty folder has no counts to report,
    // so that hint gives way to the plain one with the number of listed files.
    area._add_paths({dir.filePath(QStringLiteral("empty"))});
    EXPECT_EQ(hint(), QStringLiteral("已导入 1 个文件，可继续添加或拖入更多文档"));
}

TEST_F(FileAreaTest, SizesAndTotals)
{
    struct Case {
        qint64 bytes;
        const char* text;
    };
    // One MB is 1048576 bytes and the result is rounded to two places: 5242 bytes are just under
    // 0.005 MB and give 0.00, while 10485 are about 0.009999 MB and give 0.01, where truncation
    // would give 0.00.
    for (const Case& c : {Case{0, "0.00MB"}, Case{1572864, "1.50MB"}, Case{1048576, "1.00MB"},
                          Case{5242, "0.00MB"}, Case{10485, "0.01MB"}}) {
        EXPECT_EQ(FileArea::format_size(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    }

    const QString a = good(QStringLiteral("a.docx"));
    const QString b = good(QStringLiteral("b.docx"));
    area._add_paths({a, b});
    // The bytes are summed before formatting; adding sizes already rounded could differ in the
    // last digit.
    const qint64 both = QFileInfo(a).size() + QFileInfo(b).size();
    EXPECT_EQ(stats()->text(), QStringLiteral("共 2 个文件，总大小 ") + FileArea::format_size(both));

    // A file removed from disk after listing adds nothing to the total.
    const qint64 size_b = QFileInfo(b).size();
    ASSERT_TRUE(QFile::remove(a));
    // Adding b again is a repeat that changes no row, but it makes the panel work out its
    // statistics anew. The vanished file still counts among the 2 files and contributes no bytes.
    area._add_paths({b});
    EXPECT_EQ(stats()->text(), QStringLiteral("共 2 个文件，总大小 ") + FileArea::format_size(size_b));
}

TEST_F(FileAreaTest, ClearingAsksAndOnlyYesEmptiesTheList)
{
    QSignalSpy spy(&area, &FileArea::files_changed);

    // An empty list asks nothing.
    button("btnClearFiles")->click();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(spy.count(), 0);

    const QString a = good(QStringLiteral("a.docx"));
    const QString b = good(QStringLiteral("b.docx"));
    area._add_paths({a, b});
    // Drops the signal from adding the files, so the counts below belong to clearing alone.
    spy.clear();

    // The answer is the name of the button the user would press. It can change between clicks,
    // although the runner was handed over in SetUp.
    boxes.answer = [](const uitest::ShownBox&) { return QStringLiteral("No"); };
    button("btnClearFiles")->click();
    // ASSERT stops the test here if no box appeared, since the next lines index into the list.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("确认清空"));
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("确定要清空列表中的 <b>2</b> 个文件吗？<br><br>（文件本身不会被删除，仅移除导入列表）"));
    EXPECT_EQ(boxes.shown[0].buttons.size(), 2);
    EXPECT_EQ(area.get_files().size(), 2);
    EXPECT_EQ(table()->rowCount(), 2);
    EXPECT_EQ(spy.count(), 0);

    // Closing the box without a choice keeps everything too.
    boxes.answer = [](const uitest::ShownBox&) { return QString(); };
    button("btnClearFiles")->click();
    EXPECT_EQ(area.get_files().size(), 2);

    boxes.answer = [](const uitest::ShownBox&) { return QStringLiteral("Yes"); };
    button("btnClearFiles")->click();
    EXPECT_TRUE(area.get_files().isEmpty());
    EXPECT_EQ(table()->rowCount(), 0);
    // Neither refusal raised a signal, so the one counted here comes from the confirmed clearing,
    // and it carries the empty list.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toStringList().isEmpty());
    EXPECT_EQ(hint(), INITIAL_HINT);
    EXPECT_TRUE(stats()->isHidden());
    EXPECT_FALSE(empty_label()->isHidden());
    // The documents themselves stay.
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(b));
}

TEST_F(FileAreaTest, DropsOfLocalFilesAndFoldersAreAdded)
{
    QSignalSpy spy(&area, &FileArea::files_changed);
    const QString a = good(QStringLiteral("a.docx"));
    const QString b = good(QStringLiteral("drop/b.docx"));

    // Onto the panel, and onto the table in the middle of it.
    drop(&area, {QUrl::fromLocalFile(a)});
    EXPECT_TRUE(drag_accepted);
    // The table's viewport is the widget that receives drags over the rows, so it must lead to the
    // same result as the panel. The folder is expanded to b.docx and the web link beside it is
    // skipped.
    drop(table()->viewport(), {QUrl::fromLocalFile(dir.filePath(QStringLiteral("drop"))),
                               QUrl(QStringLiteral("https://example.com/c.docx"))});
    EXPECT_TRUE(drag_accepted);
    EXPECT_EQ(area.get_files(), (QStringList{a, b}));
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(FileAreaTest, AWebLinkAddsAndReportsNothing)
{
    QSignalSpy spy(&area, &FileArea::files_changed);
    drop(&area, {QUrl(QStringLiteral("https://example.com/report.docx"))});
    drop(table()->viewport(), {QUrl(QStringLiteral("https://example.com/report.docx"))});
    // Unlike an empty folder, a drop without any local path does not even raise files_changed.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(area.get_files().isEmpty());
    EXPECT_EQ(hint(), INITIAL_HINT);

    // Plain text is not even accepted for dragging.
    QMimeData text;
    // The text looks like a local path, but the mime data holds no URLs, so the panel has to turn
    // the drag away.
    text.setText(QStringLiteral("/tmp/a.docx"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&area, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

}  // namespace
