// The recognition preview: what it lists, how it counts, and unreadable files.
#include "ui/preview_dialog.h"

#include "common/doc_builder.h"

#include <QFile>
#include <QLabel>
#include <QCheckBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using quorvane::PreviewDialog;

namespace {

// Returns the path it was given, so a document can be built, written and passed to a dialog in one
// expression.
QString save(docx::Document& doc, const QString& path)
{
    doc.save(path);
    return path;
}

// Writes five paragraphs: two headings, one body paragraph, two captions. The body paragraph sits
// between the two kinds, so a dialog on this file must show four rows and the captions' row
// numbers differ from their paragraph positions.
QString thesis(const QTemporaryDir& dir, const QString& name)
{
    using fixtures::p;
    auto doc = fixtures::make_document(p("第一章 绪论", "Heading1") + p("1.1 研究背景", "Heading2") +
                                       p("这是一段普通的正文，说明研究的来由和意义。") +
                                       p("图1-1 系统结构", "Caption") + p("表1-1 实验数据", "Caption"));
    return save(*doc, dir.filePath(name));
}

// Reads one column from top to bottom. A cell without an item counts as an empty string, so it
// shows up as a mismatch in the list comparison instead of a null dereference.
QStringList column(const QTableWidget* table, int col)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << (table->item(r, col) ? table->item(r, col)->text() : QString());
    return out;
}

TEST(PreviewDialog, ListsHeadingsAndCaptionsOfTheBatchRecognition)
{
    QTemporaryDir dir;
    const QString path = thesis(dir, "a.docx");
    PreviewDialog dialog({path}, {}, {}, true, true, true);
    EXPECT_EQ(dialog.windowTitle(), "格式预览");
    const QTableWidget* table = dialog.table();
    EXPECT_EQ(column(table, 1), QStringList({"标题", "标题", "题注", "题注"}));
    EXPECT_EQ(column(table, 2), QStringList({"第一章 绪论", "1.1 研究背景", "图1-1 系统结构", "表1-1 实验数据"}));
    EXPECT_EQ(column(table, 3), QStringList({"设置 一级标题 格式", "设置 二级标题 格式", "格式化 图题注 + 编号",
                                             "格式化 表题注 + 编号"}));
    EXPECT_EQ(table->item(0, 0)->text(), "a.docx");
    // The cell shows only the file name; the tooltip keeps the full path, which tells apart files
    // of the same name in different folders.
    EXPECT_EQ(table->item(0, 0)->toolTip(), path);
    EXPECT_EQ(table->item(0, 1)->foreground().color().name(), "#000080");
    EXPECT_EQ(table->item(2, 1)->foreground().color().name(), "#008000");
    // Only the beginning up to the line break is compared, so the text after it can change without
    // touching this test.
    EXPECT_TRUE(dialog.info_label()->text().startsWith("共 1 个文件  ·  检测到 <b>2</b> 个标题  ·  <b>2</b> 个题注<br>"))
        << dialog.info_label()->text().toStdString();

    // Both boxes off: only the placeholder row, the counts stay.
    dialog.heading_check()->setChecked(false);
    // With no row left to show, the table falls back to one message row across all four columns.
    // The counts come from the recognition and not from the visible rows, so they still say 2.
    dialog.caption_check()->setChecked(false);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), "未检测到需处理的内容（文档可能没有可识别的标题或题注）");
    EXPECT_EQ(table->columnSpan(0, 0), 4);
    EXPECT_TRUE(dialog.info_label()->text().contains("<b>2</b> 个标题"));
}

// Headings and captions interleave as the document has them, not heading
// levels first and captions after.
TEST(PreviewDialog, RowsFollowTheDocumentOrder)
{
    using fixtures::p;
    QTemporaryDir dir;
    // Every paragraph here is a heading or a caption, so row number and paragraph index coincide
    // and run from 0 to 5.
    auto doc = fixtures::make_document(p("第一章 绪论", "Heading1") + p("图1-1 系统结构", "Caption") +
                                       p("1.1 研究背景", "Heading2") + p("表1-1 实验数据", "Caption") +
                                       p("第二章 方法", "Heading1") + p("图2-1 流程", "Caption"));
    const QString path = save(*doc, dir.filePath("order.docx"));
    PreviewDialog dialog({path}, {}, {}, true, true, true);
    const QTableWidget* table = dialog.table();
    EXPECT_EQ(column(table, 2), QStringList({"第一章 绪论", "图1-1 系统结构", "1.1 研究背景", "表1-1 实验数据",
                                             "第二章 方法", "图2-1 流程"}));
    EXPECT_EQ(column(table, 1), QStringList({"标题", "题注", "标题", "题注", "标题", "题注"}));

    // Unchecking a row still names its own paragraph after the reordering.
    QTableWidget* editable = dialog.table();
    // Rows 3 and 4 are a caption and a heading. If the rows listed headings first and captions
    // after, the same two clicks would hit 图1-1 and 表1-1 and give {1, 3} instead of {3, 4}.
    editable->item(3, 3)->setCheckState(Qt::Unchecked);
    editable->item(4, 3)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(dialog.left_alone().value(path), QList<int>({3, 4}));
}

TEST(PreviewDialog, WithoutRenumberingCaptionActionsHaveNoNumbering)
{
    QTemporaryDir dir;
    // Only the middle flag is on: captions are listed, headings are not, and the action text loses
    // its "+ 编号" ending.
    PreviewDialog dialog({thesis(dir, "a.docx")}, {}, {}, false, true, false);
    EXPECT_EQ(column(dialog.table(), 3), QStringList({"格式化 图题注", "格式化 表题注"}));
}

TEST(PreviewDialog, AnUnreadableFileIsCountedAndNamed)
{
    QTemporaryDir dir;
    const QString good = thesis(dir, "good.docx");
    const QString bad = dir.filePath("broken.docx");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists and opens, but its content is no package, so the failure comes from parsing.
    // It is closed before the dialog reads it, which also flushes the bytes to disk.
    file.write("this is not a zip archive");
    file.close();

    PreviewDialog dialog({good, bad}, {}, {});
    // All four rows come from the good file; the unreadable one adds to the file count but gets no
    // row of its own.
    EXPECT_EQ(dialog.table()->rowCount(), 4);
    const QString info = dialog.info_label()->text();
    EXPECT_TRUE(info.startsWith("共 2 个文件  ·  检测到 <b>2</b> 个标题  ·  <b>2</b> 个题注")) << info.toStdString();
    EXPECT_TRUE(info.contains("<b>1</b> 个文件无法读取：broken.docx")) << info.toStdString();
    EXPECT_TRUE(dialog.info_label()->toolTip().startsWith("broken.docx："));
    // Entries keep the order of the paths passed in, so index 1 is the broken file.
    EXPECT_FALSE(dialog.preview_data()[1].error.isEmpty());

    // Alone, the broken file is not reported as a document without findings.
    PreviewDialog alone({bad}, {}, {});
    ASSERT_EQ(alone.table()->rowCount(), 1);
    EXPECT_FALSE(alone.table()->item(0, 0)->text().startsWith("未检测到"));
}

TEST(PreviewDialog, LongTextsAreCutAtCharacterBoundaries)
{
    using quorvane::cut_text;
    // One visible character, but two QChars, so the length of a QString and the number of
    // characters differ in the cases below.
    const QString emoji = QString::fromUtf8("😀");  // a surrogate pair
    // The count means whole characters, not QChars. In the fourth case 59 letters plus the emoji
    // make 60 characters but 61 QChars, and a plain cut at 60 would leave half a pair. In the last
    // case a letter and its combining accent count as one, so a limit of 1 keeps both.
    struct Case {
        QString text;
        int count;
        QString expected;
    } cases[] = {
        {QString(100, u'字'), 60, QString(60, u'字')},
        {"短文本", 60, "短文本"},
        {emoji.repeated(70), 60, emoji.repeated(60)},
        {QString(59, u'a') + emoji + "bc", 60, QString(59, u'a') + emoji},
        {"e" + QString::fromUtf8("\u0301") + "xyz", 1, "e" + QString::fromUtf8("\u0301")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cut_text(c.text, c.count), c.expected) << c.text.toStdString();

    QTemporaryDir dir;
    auto doc = fixtures::make_document(fixtures::p("图1 " + emoji.repeated(80), "Caption"));
    PreviewDialog dialog({save(*doc, dir.filePath("e.docx"))}, {}, {});
    // The caption starts with three plain characters, so a limit of 60 leaves room for 57 emoji: 3
    // + 57 × 2 = 117 QChars in the cell.
    const QString shown = dialog.table()->item(0, 2)->text();
    EXPECT_EQ(shown, cut_text("图1 " + emoji.repeated(80), 60));
    EXPECT_FALSE(shown.back().isHighSurrogate());
}

TEST(PreviewDialog, WindowsPathsShowTheFileName)
{
    // The backslash has to split the path on every platform, although Qt itself takes it as a
    // separator only on Windows.
    EXPECT_EQ(PreviewDialog::short_name("C:\\论文\\终稿.docx"), "终稿.docx");
    EXPECT_EQ(PreviewDialog::short_name("/home/u/a.docx"), "a.docx");
}

}  // namespace

// Unchecking a row in "操作" marks that paragraph to be left alone; the
// dialog says how many, and the choice survives the boxes' refreshes.
TEST(PreviewDialog, UncheckedRowsAreTheParagraphsLeftAlone)
{
    QTemporaryDir dir;
    const QString path = thesis(dir, "a.docx");
    PreviewDialog dialog({path}, {}, {}, true, true, true);
    QTableWidget* table = dialog.table();
    ASSERT_EQ(table->rowCount(), 4);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(table->item(r, 3)->checkState(), Qt::Checked);
    // With nothing unchecked the map has no entry at all, rather than the path with an empty list.
    EXPECT_TRUE(dialog.left_alone().isEmpty());

    table->item(1, 3)->setCheckState(Qt::Unchecked);  // 1.1 研究背景
    table->item(2, 3)->setCheckState(Qt::Unchecked);  // 图1-1 系统结构
    const QMap<QString, QList<int>> left = dialog.left_alone();
    // The key is the full path as it was passed to the dialog, not the short name shown in the
    // table.
    ASSERT_EQ(left.keys(), QStringList({path}));
    const PreviewDialog::FileEntry& entry = dialog.preview_data().at(0);
    // The indexes are expected in document order, here the heading before the caption, and are
    // taken from the recognition data because row numbers no longer match paragraphs once body
    // text lies between them.
    EXPECT_EQ(left.value(path), QList<int>({entry.headings.at(1).index, entry.captions.at(0).index}));
    EXPECT_TRUE(dialog.info_label()->text().contains("已取消勾选 <b>2</b> 个段落")) << dialog.info_label()->text().toStdString();

    // Switching the box off takes the caption rows out and switching it on brings them back. The
    // item is looked up again afterwards, and both the caption and the untouched heading row must
    // still be unchecked.
    dialog.caption_check()->setChecked(false);
    dialog.caption_check()->setChecked(true);
    EXPECT_EQ(table->item(2, 3)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dialog.left_alone().value(path).size(), 2);
}
