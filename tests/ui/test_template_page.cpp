// The "模板设置" page: choosing a template and a target, the information
// card, the ready checks, apply / preview / download, and restart.

#include "ui/template_apply.h"
#include "ui/template_check_dialog.h"

#include "box_recorder.h"
#include "common/doc_builder.h"
#include "docx/document.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using quorvane::TemplateApplyPage;

namespace {

// Drives the template page as a user would, with its hooks swapped for lambdas that answer the
// file pickers, record message boxes and stand in for opening a file. A test writes real files
// into a temporary folder, picks a template and a target, triggers an action, waits for the run to
// end, and reads the footer, the status texts, the information card and the folder. The font,
// table and file-name tests do without the page and call static helpers or the check dialog
// directly. In this text the first two lines are rules and the third is one the reader cannot use.
const QString RULES = QStringLiteral(
    "正文：字体=宋体；字号=小四；行距=1.5倍；首行缩进=2字符\n"
    "一级标题：字体=黑体；字号=三号；对齐方式=居中\n"
    "这一行不是规则：随便写写=123\n");

// The hooks capture this and read next_open, next_save and open_error at the moment they are
// called, so a test sets those right before the action. Picker titles and the suggested save path
// are recorded for checking. dir is declared first and so is destroyed last, after the page that
// works on files inside it.
class TemplatePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        page = std::make_unique<TemplateApplyPage>();
        TemplateApplyPage::Hooks hooks;
        hooks.run_box = boxes.runner();
        hooks.choose_open_file = [this](QWidget*, const QString& title, const QString&) {
            titles << title;
            return next_open;
        };
        hooks.choose_save_file = [this](QWidget*, const QString& title, const QString& start, const QString&) {
            titles << title;
            save_start = start;
            return next_save;
        };
        hooks.open_file = [this](const QString& path, QString* error) {
            opened << path;
            if (!open_error.isEmpty())
                *error = open_error;
            return open_error.isEmpty();
        };
        page->set_hooks(hooks);
    }

    QString write_text(const QString& name, const QString& text)
    {
        // Opening for writing empties an old file, so the same name can be written again with new
        // rules. The function returns a value, which rules out ASSERT, and f's destructor closes
        // the file before the caller uses the path.
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path;
    }

    QString thesis(const QString& name)
    {
        const QString path = dir.filePath(name);
        auto doc = fixtures::make_document(fixtures::p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1")) +
                                           fixtures::p(QStringLiteral("这是正文的第一段，内容足够长，可以算作正文段落。")) +
                                           fixtures::p(QStringLiteral("这是正文的第二段，同样是普通的正文内容。")));
        doc->save(path);
        return path;
    }

    void choose_template(const QString& path)
    {
        next_open = path;
        page->_choose_template();
    }
    void choose_document(const QString& path)
    {
        next_open = path;
        page->_choose_document();
    }

    // Apply, check and the annotated copy run on a thread of their own;
    // waits until the page has shown the outcome.
    void settle()
    {
        // qWaitFor keeps the event loop turning, which the page needs to receive the outcome from
        // the other thread; a plain sleep would block it. It returns at once when nothing runs, so
        // it also suits an action that was refused. On a timeout the ASSERT leaves only settle(),
        // and the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !page->running(); }, 120000)) << "the run never ended";
    }

    QString card_value(const QString& key)
    {
        // A newly read template brings a new card, so the labels are searched afresh by their
        // templateKey property. The marker for an absent label keeps it apart from an empty value:
        // an isEmpty() check fails if the key is gone.
        for (QLabel* label : page->information_card->findChildren<QLabel*>())
            if (label->property("templateKey").toString() == key)
                return label->text();
        return QStringLiteral("<missing>");
    }

    QTemporaryDir dir;
    std::unique_ptr<TemplateApplyPage> page;
    uitest::BoxRecorder boxes;
    QString next_open, next_save, save_start, open_error;
    QStringList titles, opened;
};

TEST_F(TemplatePageTest, ReadyChecksNameWhatIsMissing)
{
    EXPECT_EQ(page->objectName(), QStringLiteral("templateDashboardPage"));
    // No settle() here: the action stops at the missing file and writes the footer at once. The
    // template is asked for before the document.
    page->_apply_template();
    EXPECT_EQ(page->footer_note->text(), QStringLiteral("请先选择并成功解析模板"));
    choose_template(write_text(QStringLiteral("rules.txt"), RULES));
    page->_apply_template();
    EXPECT_EQ(page->footer_note->text(), QStringLiteral("请先选择需要排版的 Word 文档"));
}

TEST_F(TemplatePageTest, TemplateFillsTheCardAndShowsRulesNotUnderstood)
{
    const QString rules = write_text(QStringLiteral("rules.txt"), RULES);
    choose_template(rules);
    EXPECT_EQ(titles.value(0), QStringLiteral("选择模板文档"));
    EXPECT_EQ(page->template_path_field->text(), rules);
    EXPECT_TRUE(page->template_status->text().startsWith(QStringLiteral("读取完成：文件大小 ")));
    EXPECT_FALSE(page->template_data.isEmpty());
    EXPECT_EQ(card_value(QStringLiteral("body.font")),
              TemplateApplyPage::display_font(page->template_data.value(QStringLiteral("body.font"))));
    EXPECT_FALSE(card_value(QStringLiteral("body.font")).isEmpty());
    EXPECT_FALSE(card_value(QStringLiteral("heading.1.font")).isEmpty());
    EXPECT_TRUE(card_value(QStringLiteral("cover.layout")).isEmpty());

    // The line the rules reader did not understand is shown, not dropped.
    EXPECT_TRUE(page->unrecognized_rules.contains(QStringLiteral("这一行不是规则：随便写写=123")));
    ASSERT_EQ(boxes.count_titled(QStringLiteral("部分规则未识别")), 1);
    EXPECT_TRUE(boxes.shown.back().text.contains(QStringLiteral("随便写写")));
    EXPECT_TRUE(page->template_status->text().contains(QStringLiteral("1 条规则未能识别")));

    // The same file again is a repeat; the card stays.
    QFrame* card = page->information_card;
    choose_template(rules);
    EXPECT_EQ(boxes.shown.back().text, QStringLiteral("文件已导入，无需重复选择"));
    EXPECT_EQ(page->template_status->text(), QStringLiteral("文件已导入，无需重复选择"));
    EXPECT_EQ(page->information_card, card);

    // Changed on disk: a new digest, read again.
    write_text(QStringLiteral("rules.txt"), QStringLiteral("正文：字体=楷体\n"));
    choose_template(rules);
    EXPECT_NE(page->information_card, card);
}

// The card shows a font once, by the name a user writes.
TEST(TemplatePageFonts, ShownAsWritten)
{
    // The value lists fonts parted by semicolons. Two names of one font, such as 黑体 and SimHei, or
    // the same name twice, show once; fonts that really differ are joined by " / ".
    const std::pair<QString, QString> cases[] = {
        {"黑体;SimHei", "黑体"},
        {"宋体;Times New Roman", "宋体 / Times New Roman"},
        {"楷体;KaiTi_GB2312", "楷体"},
        {"Times New Roman", "Times New Roman"},
        {"仿宋;仿宋", "仿宋"},
        {"", ""},
    };
    for (const auto& [value, shown] : cases)
        EXPECT_EQ(TemplateApplyPage::display_font(value), shown) << value.toStdString();
}

// The check table groups by kind and lists each kind in paragraph order.
TEST(TemplateCheckTable, SortedByKindThenParagraph)
{
    quorvane::TemplateCheckReport report;
    report.file = QStringLiteral("a.docx");
    // Paragraphs are counted from 0 here and shown from 1, so 9 becomes 正文10. The order 正文2, 正文6,
    // 正文10 also shows that the numbers are compared as numbers: as text, 10 would come before 2.
    const std::pair<int, const char*> found[] = {{9, "正文"}, {2, "一级标题"}, {5, "正文"}, {1, "正文"}, {7, "一级标题"}};
    for (const auto& [para, kind] : found) {
        quorvane::TemplateFinding f;
        f.paragraph = para;
        f.kind = QString::fromUtf8(kind);
        f.property = QStringLiteral("字体");
        report.findings.push_back(f);
    }
    quorvane::TemplateCheckDialog dialog(report);
    QStringList rows;
    for (int r = 0; r < dialog.table->rowCount(); ++r)
        rows << dialog.table->item(r, 1)->text() + dialog.table->item(r, 0)->text();
    QStringList kinds = {QStringLiteral("一级标题"), QStringLiteral("正文")};
    kinds.sort();  // the table orders kinds as its sort does
    QStringList expected;
    for (const QString& kind : kinds)
        expected << (kind == QStringLiteral("正文") ? QStringList{"正文2", "正文6", "正文10"} : QStringList{"一级标题3", "一级标题8"});
    EXPECT_EQ(rows, expected);
}

TEST_F(TemplatePageTest, AFailedReadLeavesNoTemplateLoaded)
{
    choose_template(write_text(QStringLiteral("rules.txt"), RULES));
    ASSERT_FALSE(page->template_data.isEmpty());
    // The text is the same as before, so it is the .md name that makes the read fail. The template
    // loaded earlier must go too, or a later apply would use rules the page no longer shows.
    choose_template(write_text(QStringLiteral("notes.md"), RULES));
    EXPECT_EQ(page->template_status->text(), QStringLiteral("模板读取失败"));
    EXPECT_TRUE(page->template_data.isEmpty());
    EXPECT_FALSE(page->template_file_identity.has_value());
    EXPECT_TRUE(page->template_path_field->text().isEmpty());
    EXPECT_TRUE(card_value(QStringLiteral("body.font")).isEmpty());
}

TEST_F(TemplatePageTest, UnreadableTargetIsRefused)
{
    // A .docx name is not enough: the file has to open as a package before its path is taken.
    const QString broken = write_text(QStringLiteral("broken.docx"), QStringLiteral("not a package"));
    choose_document(broken);
    EXPECT_EQ(titles.value(0), QStringLiteral("选择目标文档"));
    EXPECT_EQ(boxes.shown.back().text, QStringLiteral("文档已损坏或格式不受支持"));
    EXPECT_EQ(page->document_status->text(), QStringLiteral("文档已损坏或格式不受支持"));
    EXPECT_TRUE(page->document_path_field->text().isEmpty());

    const QString good = thesis(QStringLiteral("论文.docx"));
    choose_document(good);
    EXPECT_EQ(page->document_path_field->text(), good);
    choose_document(good);
    EXPECT_EQ(page->document_status->text(), QStringLiteral("文件已导入，无需重复选择"));
}

TEST_F(TemplatePageTest, ApplyPreviewAndDownloadWriteCopiesNeverTheTarget)
{
    choose_template(write_text(QStringLiteral("rules.txt"), RULES));
    const QString target = thesis(QStringLiteral("report.docx"));
    choose_document(target);
    QFile source(target);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The target's bytes before any run, compared again after the last export below.
    const QByteArray original = source.readAll();
    source.close();

    page->_apply_template();
    settle();
    EXPECT_EQ(page->footer_note->text(), QStringLiteral("已生成排版文档：report_formatted.docx"));
    page->_apply_template();
    settle();
    EXPECT_EQ(page->footer_note->text(), QStringLiteral("已生成排版文档：report_formatted_1.docx"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("report_formatted_1.docx"))));
    EXPECT_NO_THROW(docx::Document::open(dir.filePath(QStringLiteral("report_formatted.docx"))));

    page->_preview_document();
    settle();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("report_template_preview.docx")));
    EXPECT_EQ(page->footer_note->text(), QStringLiteral("已打开排版预览文档"));
    // The preview is still made; only opening it fails, which must reach the user as a box and not
    // as the success note.
    open_error = QStringLiteral("没有程序");
    page->_preview_document();
    settle();
    EXPECT_NE(page->footer_note->text(), QStringLiteral("已打开排版预览文档"));
    EXPECT_EQ(boxes.shown.back().title, QStringLiteral("打开失败"));
    // The preview is written to the system's temporary folder, not to dir, so the test removes it
    // itself.
    QFile::remove(opened[0]);

    // A name given without a suffix gets .docx. The suggested name ends in _2 because the two
    // apply runs took the first two names.
    next_save = dir.filePath(QStringLiteral("导出"));
    page->_download_document();
    settle();
    EXPECT_EQ(save_start, dir.filePath(QStringLiteral("report_formatted_2.docx")));
    EXPECT_TRUE(QFileInfo::exists(next_save + QStringLiteral(".docx")));
    EXPECT_EQ(page->footer_note->text(), QStringLiteral("已导出排版文档：导出.docx"));

    next_save = target;
    page->_download_document();
    settle();
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(source.readAll(), original) << "the target is never written";

    // A target deleted after it was chosen fails the action with the core's message.
    QFile::remove(target);
    // The path was good when it was chosen, so the missing file is only noticed once the action
    // runs.
    page->_apply_template();
    settle();
    EXPECT_FALSE(page->footer_note->text().startsWith(QStringLiteral("已生成")));
}

TEST_F(TemplatePageTest, RestartClearsEverything)
{
    choose_template(write_text(QStringLiteral("rules.txt"), RULES));
    choose_document(thesis(QStringLiteral("a.docx")));
    page->_restart();
    EXPECT_TRUE(page->template_data.isEmpty());
    EXPECT_FALSE(page->template_file_identity.has_value());
    EXPECT_FALSE(page->document_file_identity.has_value());
    EXPECT_TRUE(page->template_path_field->text().isEmpty());
    EXPECT_TRUE(page->document_path_field->text().isEmpty());
    EXPECT_TRUE(page->template_status->text().isEmpty());
    EXPECT_EQ(page->footer_note->text(), QStringLiteral("ⓘ  已清空已选文件与解析信息"));
    // The card is still there with blank values; a removed label would give the marker text and
    // fail.
    EXPECT_TRUE(card_value(QStringLiteral("body.font")).isEmpty());
}

TEST(TemplatePageFiles, IdentityStatusAndOutputNames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    // An identity pairs the file's place with a hex digest of its bytes. Both parts count: new
    // content under the old path changes the second, and a copy with the same bytes differs in the
    // first. A missing file gives no identity at all. The close() above puts the bytes on disk
    // before the digest is taken.
    const auto identity = TemplateApplyPage::_file_identity(path);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->second, QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_FALSE(TemplateApplyPage::_file_identity(dir.filePath(QStringLiteral("missing"))));

    // A copy elsewhere is another file.
    QDir().mkpath(dir.filePath(QStringLiteral("copy")));
    QFile::copy(path, dir.filePath(QStringLiteral("copy/a.txt")));
    EXPECT_NE(TemplateApplyPage::_file_identity(dir.filePath(QStringLiteral("copy/a.txt")))->first, identity->first);

    // 3 bytes are 0.003 KB, shown with one decimal. For a missing file the text just loses its
    // size part.
    EXPECT_EQ(TemplateApplyPage::_file_status(path), QStringLiteral("读取完成：文件大小 0.0 KB"));
    EXPECT_EQ(TemplateApplyPage::_file_status(dir.filePath(QStringLiteral("missing"))), QStringLiteral("读取完成"));

    const QString target = dir.filePath(QStringLiteral("report.docx"));
    EXPECT_EQ(TemplateApplyPage::_available_output_path(target), dir.filePath(QStringLiteral("report_formatted.docx")));
    // The unnamed QFile creates an empty file and closes it at the end of the statement. Being
    // there is enough to block the name, valid document or not; the target report.docx itself
    // never exists in this test.
    QFile(dir.filePath(QStringLiteral("report_formatted.docx"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(TemplateApplyPage::_available_output_path(target),
              dir.filePath(QStringLiteral("report_formatted_1.docx")));
}

}  // namespace

namespace {

TEST_F(TemplatePageTest, CheckListsDeviationsAndExportsAnAnnotatedCopy)
{
    // Rule and document disagree on both points: 黑体 against 宋体, and 小四 (12 pt) against w:sz 30,
    // which counts half points and means 15 pt. So the body paragraphs must yield findings.
    choose_template(write_text(QStringLiteral("rules.txt"), QStringLiteral("正文：字体=黑体；字号=小四\n")));
    const QString target = dir.filePath(QStringLiteral("thesis.docx"));
    const QString rpr = QStringLiteral("<w:rFonts w:ascii=\"宋体\" w:hAnsi=\"宋体\" w:eastAsia=\"宋体\"/><w:sz w:val=\"30\"/>");
    auto doc = fixtures::make_document(
        fixtures::p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1")) +
        fixtures::p(QStringLiteral("这是正文的第一段，内容足够长，可以算作正文段落。"), {}, {}, rpr) +
        fixtures::p(QStringLiteral("这是正文的第二段，同样是普通的正文内容。"), {}, {}, rpr));
    doc->save(target);
    choose_document(target);

    QDialog* shown = nullptr;
    // Set after both files are chosen, since these hooks have no choose_open_file. show_dialog
    // keeps the pointer in place of opening the dialog, and the test presses the dialog's buttons
    // itself.
    TemplateApplyPage::Hooks hooks;
    hooks.run_box = boxes.runner();
    hooks.choose_save_file = [this](QWidget*, const QString&, const QString& start, const QString&) {
        save_start = start;
        return next_save;
    };
    hooks.show_dialog = [&](QDialog* dialog) { shown = dialog; };
    page->set_hooks(hooks);

    page->check_button->click();
    settle();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(page->check_dialog);
    const auto& findings = page->last_check.findings;
    ASSERT_FALSE(findings.empty());
    bool body_font = false;
    for (const auto& f : findings)
        body_font |= f.kind == QStringLiteral("正文") && f.property == QStringLiteral("字体") &&
                     f.expected.contains(QStringLiteral("黑体"));
    EXPECT_TRUE(body_font);
    EXPECT_EQ(page->check_dialog->table->rowCount(), static_cast<int>(findings.size()));
    EXPECT_TRUE(page->check_dialog->table->isSortingEnabled());
    EXPECT_TRUE(page->footer_note->text().startsWith(QStringLiteral("格式检查完成：发现")));

    next_save = dir.filePath(QStringLiteral("批注"));
    page->check_dialog->annotate_button->click();
    settle();
    EXPECT_EQ(save_start, dir.filePath(QStringLiteral("thesis_检查.docx")));
    const QString annotated = next_save + QStringLiteral(".docx");
    ASSERT_TRUE(QFileInfo::exists(annotated)) << page->footer_note->text().toStdString();
    EXPECT_EQ(page->footer_note->text(), QStringLiteral("已导出批注版文档：批注.docx"));

    next_save = target;  // never over the target
    // The dialog stays usable after an export. Picking the target is turned down with a footer
    // message that asks for another name.
    page->check_dialog->annotate_button->click();
    settle();
    EXPECT_EQ(page->footer_note->text(), QStringLiteral("不能覆盖目标文档或模板文件，请另选文件名"));
}

}  // namespace
