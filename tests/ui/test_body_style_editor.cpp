// The body text editor: its records against the module defaults, each
// control's field, validation, and the document preview (small, unreadable
// and very long documents).
#include "features/body_style_batch/dialog.h"

#include "core/format/module_defaults.h"
#include "docx/units.h"
#include "ui/styled_combo.h"
#include "ui/theme.h"
#include "ui/unit_value_input.h"

#include "box_recorder.h"
#include "common/doc_builder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <functional>

#include <gtest/gtest.h>

using quorvane::BodyRangeConfig;
using quorvane::BodyStyleBatchEditor;
using quorvane::BodyStyleConfig;

namespace {

// Waits until the editor has read its preview document.
bool wait_loaded(BodyStyleBatchEditor& editor, QSignalSpy& spy)
{
    // Each wait runs the event loop for up to 100 ms and ends early on the signal, which bounds
    // the whole at about 20 seconds. The loop asks for the state and not for a signal, so it
    // returns at once if loading is already over and goes on if a signal arrives while a read is
    // still pending.
    for (int i = 0; i < 200 && editor.is_loading_preview(); ++i)
        spy.wait(100);
    return !editor.is_loading_preview();
}

QString save(docx::Document& doc, const QString& path)
{
    doc.save(path);
    return path;
}

TEST(BodyStyleEditor, FreshRecordsEqualModuleDefaults)
{
    BodyStyleBatchEditor editor;
    EXPECT_EQ(editor.get_range_config(), quorvane::default_body_range_config());
    EXPECT_EQ(editor.get_style_config(), quorvane::default_body_style_config());
    // Both buttons start disabled; tests that click one call set_has_files(true) first, since
    // click() does nothing on a disabled button.
    EXPECT_FALSE(editor.btn_apply->isEnabled());
    EXPECT_FALSE(editor.btn_reset->isEnabled());
    EXPECT_EQ(editor.font_combo->currentText(), "宋体");
}

TEST(BodyStyleEditor, EachControlFeedsItsField)
{
    // One editor serves all the cases, so their changes add up. Each check looks only at the
    // fields its own case sets, but the line-unit check after the loop relies on the size and line
    // spacing left behind here.
    BodyStyleBatchEditor editor;
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<bool(const BodyRangeConfig&, const BodyStyleConfig&)> holds;
    };
    // The exclusion cases fix how the keyword text is split: at ASCII commas, with blanks trimmed
    // and empty parts dropped, so "注：,参考 , ,附录" gives three keywords. A full-width comma does not
    // split, and "注：，参考" stays one keyword.
    const std::vector<Case> cases = {
        {"mode", [&] { editor.range_combo->setCurrentText("指定页码范围"); },
         [](auto& r, auto&) { return r.mode == "指定页码范围"; }},
        {"pages", [&] { editor.page_start_spin->setValue(3), editor.page_end_spin->setValue(7); },
         [](auto& r, auto&) { return r.page_start == 3 && r.page_end == 7; }},
        {"exclusions", [&] { editor.exclude_edit->setText("注：,参考 , ,附录"); },
         [](auto& r, auto&) { return r.exclude_keywords == QStringList({"注：", "参考", "附录"}); }},
        {"full-width commas", [&] { editor.exclude_edit->setText("注：，参考"); },
         [](auto& r, auto&) { return r.exclude_keywords == QStringList({"注：，参考"}); }},
        {"font", [&] { editor.font_combo->setEditText("黑体"); }, [](auto&, auto& s) { return s.font_name == "黑体"; }},
        {"size", [&] { editor.size_combo->set_value(16); }, [](auto&, auto& s) { return s.font_size_px == 16.0; }},
        {"line spacing", [&] { editor.line_spacing_combo->setCurrentText("2.0"); },
         [](auto&, auto& s) { return s.line_spacing == 2.0; }},
        {"before", [&] { editor.space_before_input->set_mm_value(5); },
         [](auto&, auto& s) { return s.space_before_mm == 5.0; }},
        {"after", [&] { editor.space_after_input->set_mm_value(2.5); },
         [](auto&, auto& s) { return s.space_after_mm == 2.5; }},
        {"alignment", [&] { editor.alignment_combo->setCurrentText("两端对齐"); },
         [](auto&, auto& s) { return s.alignment == "两端对齐"; }},
        {"indent mode", [&] { editor.indent_mode_combo->setCurrentText("无"); },
         [](auto&, auto& s) { return s.indent_mode == "无"; }},
        {"indent scope", [&] { editor.indent_scope_combo->setCurrentText("仅首段"); },
         [](auto&, auto& s) { return s.indent_scope == "仅首段"; }},
        {"indent", [&] { editor.indent_input->set_mm_value(11.1); },
         [](auto&, auto& s) { return std::abs(s.indent_mm - 11.1) < 1e-9; }},
        {"keywords", [&] { editor.keywords_edit->setText("创新点, 结论"); },
         [](auto&, auto& s) { return s.keywords == QStringList({"创新点", "结论"}); }},
        {"keyword styles",
         [&] {
             // Italic is left off on purpose: the check then shows that the three flags are
             // separate.
             editor.chk_keyword_bold->setChecked(true);
             editor.chk_keyword_underline->setChecked(true);
         },
         [](auto&, auto& s) { return s.keyword_bold && !s.keyword_italic && s.keyword_underline; }},
        {"list mode", [&] { editor.list_mode_combo->setCurrentText("保持原样"); },
         [](auto&, auto& s) { return s.list_mode == "保持原样"; }},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_TRUE(c.holds(editor.get_range_config(), editor.get_style_config())) << c.name;
    }

    // One 行 is the font size times the line spacing; the number shown stays.
    editor.space_before_input->set_unit("行");
    editor.space_before_input->value_spin->setValue(1);
    // The cases above left a size of 16 and a line spacing of 2.0, so one line is 16 × 0.3528 ×
    // 2.0, about 11.29 mm. Changing either case, or moving this block before the loop, breaks the
    // expected value.
    EXPECT_DOUBLE_EQ(editor.get_style_config().space_before_mm, 16 * docx::units::MM_PER_PT * 2.0);
    // Reading the record must not write the millimetre value back into the spin box, which still
    // shows 1 line.
    EXPECT_DOUBLE_EQ(editor.space_before_input->value_spin->value(), 1.0);

    // "取消" restores every default.
    editor.set_has_files(true);
    editor.btn_reset->click();
    EXPECT_EQ(editor.get_range_config(), quorvane::default_body_range_config());
    EXPECT_EQ(editor.get_style_config(), quorvane::default_body_style_config());
}

TEST(BodyStyleEditor, AnEmptiedFontBoxKeepsTheLastFont)
{
    // Blank text is tried twice: first right after construction, where the default font is the
    // last one, and then after 楷体, which shows that the box falls back to the last font used and
    // not to the default.
    BodyStyleBatchEditor editor;
    editor.font_combo->setEditText("   ");
    EXPECT_EQ(editor.get_style_config().font_name, "宋体");
    editor.font_combo->setEditText("楷体");
    editor.font_combo->setEditText("");
    EXPECT_EQ(editor.get_style_config().font_name, "楷体");
    // A font typed by hand that is not installed is used all the same.
    editor.font_combo->setEditText("方正小标宋简体");
    EXPECT_EQ(editor.get_style_config().font_name, "方正小标宋简体");
}

TEST(BodyStyleEditor, FontBoxFiltersWhileTyping)
{
    quorvane::SearchableFontComboBox box;
    EXPECT_EQ(box.itemText(0), "宋体");
    EXPECT_EQ(box.all_fonts().mid(0, 8), quorvane::SearchableFontComboBox::PREFERRED_FONTS());
    // 宋体 is one of the preferred fonts and may also be installed, yet it must be listed once.
    EXPECT_EQ(box.all_fonts().count("宋体"), 1);
    // The signal is emitted by hand because QLineEdit sends textEdited only for edits by the user,
    // not for setText(). The filter ignores the blanks around the word and its case, while the box
    // keeps the text exactly as typed.
    emit box.lineEdit()->textEdited(" times ");
    EXPECT_EQ(box.count(), 1);
    EXPECT_EQ(box.itemText(0), "Times New Roman");
    EXPECT_EQ(box.currentText(), " times ");
    box.hidePopup();
    box.showPopup();  // opened by the user: every font again, text kept
    EXPECT_EQ(box.count(), box.all_fonts().size());
    EXPECT_EQ(box.currentText(), " times ");
    box.hidePopup();
}

TEST(BodyStyleEditor, InvalidSettingsShowOneBoxAndEmitNothing)
{
    struct Case {
        const char* name;
        std::function<void(BodyStyleBatchEditor&)> change;
        QStringList messages;
    };
    // Each case leaves the accepted range in one way, such as 36 or 7.5 against 8 to 24 for the
    // size, or a start page of 5 with an end page of 3. The last case breaks three rules at once
    // and fixes the order of the messages: the range first, then the style in the order size,
    // indent.
    const std::vector<Case> cases = {
        {"size too large", [](auto& e) { e.size_combo->set_value(36); }, {"字号必须在 8pt 到 24pt 之间"}},
        {"size too small", [](auto& e) { e.size_combo->set_value(7.5); }, {"字号必须在 8pt 到 24pt 之间"}},
        {"before", [](auto& e) { e.space_before_input->set_mm_value(14); }, {"段前间距必须在 0 到 10mm 之间"}},
        {"after", [](auto& e) { e.space_after_input->set_mm_value(20); }, {"段后间距必须在 0 到 10mm 之间"}},
        {"indent", [](auto& e) { e.indent_input->set_mm_value(30); }, {"缩进距离必须在 0 到 20mm 之间"}},
        {"pages", [](auto& e) {
             e.range_combo->setCurrentText("指定页码范围");
             e.page_start_spin->setValue(5);
             e.page_end_spin->setValue(3);
         }, {"页码范围无效"}},
        {"no selection", [](auto& e) { e.range_combo->setCurrentText("选中段落"); }, {"请至少选择一个正文段落"}},
        {"range then style", [](auto& e) {
             e.range_combo->setCurrentText("选中段落");
             e.size_combo->set_value(26);
             e.indent_input->set_mm_value(25);
         }, {"请至少选择一个正文段落", "字号必须在 8pt 到 24pt 之间", "缩进距离必须在 0 到 20mm 之间"}},
    };
    for (const Case& c : cases) {
        // Every case gets a new editor, because a bad value left by the case before would add its
        // own message to the list.
        BodyStyleBatchEditor editor;
        uitest::BoxRecorder boxes;
        // The recorder takes the place of a real box, which would wait for a click. Its default
        // answer is empty, so no button is pressed.
        editor.set_box_runner(boxes.runner());
        editor.set_has_files(true);
        int emitted = 0;
        QObject::connect(&editor, &BodyStyleBatchEditor::apply_requested, [&] { ++emitted; });
        c.change(editor);
        EXPECT_EQ(editor.validation_messages(), c.messages) << c.name;
        editor.btn_apply->click();
        // This has to be an ASSERT, since the next lines index shown[0]. However many messages
        // there are, they share one box, joined with <br>.
        ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
        EXPECT_EQ(boxes.shown[0].title, "参数错误");
        EXPECT_EQ(boxes.shown[0].text, c.messages.join("<br>")) << c.name;
        EXPECT_EQ(emitted, 0) << c.name;
    }

    // Valid settings are announced with both records.
    BodyStyleBatchEditor editor;
    editor.set_has_files(true);
    std::optional<BodyStyleConfig> announced;
    QObject::connect(&editor, &BodyStyleBatchEditor::apply_requested,
                     [&](const BodyRangeConfig&, const BodyStyleConfig& style) { announced = style; });
    // 14 lies within 8 to 24 and the other settings are the defaults, so the click has to reach
    // the signal. The optional tells a missing signal apart from a wrong style.
    editor.size_combo->set_value(14);
    editor.btn_apply->click();
    ASSERT_TRUE(announced.has_value());
    EXPECT_EQ(announced->font_size_px, 14.0);
}

TEST(BodyStyleEditor, PreviewOfASmallDocumentAndParagraphSelection)
{
    QTemporaryDir dir;
    using fixtures::p;
    // Four paragraphs at indices 0 to 3: heading, body, caption, body. Heading and caption are
    // left out of the list but still count in the indices, so the second entry carries index 3.
    auto doc = fixtures::make_document(p("第一章 绪论", "Heading1") + p("第一段  正文\t内容。") + p("图1 结构", "Caption") +
                                       p("第二段正文。"));
    const QString path = save(*doc, dir.filePath("small.docx"));
    BodyStyleBatchEditor editor;
    QSignalSpy spy(&editor, &BodyStyleBatchEditor::preview_loaded);
    editor.set_has_files(true);
    editor.set_source_files({path});
    ASSERT_TRUE(wait_loaded(editor, spy));
    EXPECT_EQ(editor.preview_hint->text(), "当前预览：small.docx。共识别到 2 段正文，可直接挑选。");
    ASSERT_EQ(editor.paragraph_list->count(), 2);
    // The leading number counts body paragraphs from 1. The two spaces and the tab of the source
    // each become a single space.
    EXPECT_EQ(editor.paragraph_list->item(0)->text(), "1. 第一段 正文 内容。");
    EXPECT_EQ(editor.paragraph_list->item(1)->data(Qt::UserRole).toInt(), 3);
    EXPECT_TRUE(editor.preview_view->toPlainText().contains("正文段落 2"));
    EXPECT_TRUE(editor.preview_view->toPlainText().contains("第二段正文。"));

    // Picking a paragraph switches the range to "选中段落".
    editor.paragraph_list->item(1)->setSelected(true);
    EXPECT_EQ(editor.range_combo->currentText(), "选中段落");
    // The record holds the paragraph's index in the document, 3, and not its row in the list, 1.
    EXPECT_EQ(editor.get_range_config().selected_paragraph_indices, QList<int>({3}));
    EXPECT_TRUE(editor.preview_view->isHidden());

    // A new file list reloads the preview and drops the selection.
    editor.set_source_files({path});
    ASSERT_TRUE(wait_loaded(editor, spy));
    // The path is the same as before, so it is the call itself that drops the selection, not a
    // difference between the lists.
    EXPECT_TRUE(editor.get_range_config().selected_paragraph_indices.isEmpty());

    // The smallest preview text is 8 pixels.
    editor.range_combo->setCurrentText("全文正文");
    editor.size_combo->set_value(9);
    // Half of 9 is 4.5, or 6 if points are turned into pixels at 96 dpi; both are below 8, so the
    // lower limit decides the size.
    editor.zoom_spin->setValue(50);
    EXPECT_TRUE(editor.preview_view->toHtml().contains("font-size:8px"));
}

TEST(BodyStyleEditor, AnUnreadableDocumentIsReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.docx");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text starts with the signature of a zip entry, so the file looks like a package at first
    // and fails only when its contents are read.
    file.write("PK\x03\x04 not really a zip");
    file.close();
    BodyStyleBatchEditor editor;
    QSignalSpy spy(&editor, &BodyStyleBatchEditor::preview_loaded);
    editor.set_has_files(true);
    editor.set_source_files({path});
    ASSERT_TRUE(wait_loaded(editor, spy));
    EXPECT_TRUE(editor.preview_hint->text().startsWith("无法读取预览文档：")) << editor.preview_hint->text().toStdString();
    // The hint must be longer than its fixed beginning, which means that a reason follows it.
    EXPECT_GT(editor.preview_hint->text().size(), QString("无法读取预览文档：").size());
    EXPECT_EQ(editor.paragraph_list->count(), 0);
    EXPECT_TRUE(editor.preview_view->toPlainText().contains("尚未加载文档预览"));
    // A preview that cannot be read does not block applying the settings.
    EXPECT_TRUE(editor.btn_apply->isEnabled());
}

TEST(BodyStyleEditor, ALongThesisIsReadInTheBackgroundAndDrawnInParts)
{
    QTemporaryDir dir;
    QString body;
    for (int i = 0; i < 5000; ++i)
        body += fixtures::p(QStringLiteral("第%1段正文，用于检验长文档的预览是否保持流畅。").arg(i + 1));
    auto doc = fixtures::make_document(body);
    const QString path = save(*doc, dir.filePath("long.docx"));

    BodyStyleBatchEditor editor;
    editor.resize(1200, 800);
    // The window is shown so that the view gets a real layout; the scrolling below needs a scroll
    // range to move in.
    editor.show();
    QSignalSpy spy(&editor, &BodyStyleBatchEditor::preview_loaded);
    editor.set_has_files(true);
    editor.set_source_files({path});
    // set_source_files returns before the document has been read: the
    // window keeps handling events meanwhile.
    EXPECT_TRUE(editor.is_loading_preview());
    EXPECT_TRUE(editor.preview_hint->text().startsWith("正在读取预览文档："));
    ASSERT_TRUE(wait_loaded(editor, spy));
    // All 5,000 paragraphs are read and listed, but only the first PREVIEW_CHUNK cards are drawn.
    EXPECT_EQ(editor.preview_entries().size(), 5000);
    EXPECT_EQ(editor.paragraph_list->count(), 5000);
    EXPECT_EQ(editor.rendered_card_count(), BodyStyleBatchEditor::PREVIEW_CHUNK);

    // Reaching the end of the drawn cards draws the next ones.
    QScrollBar* bar = editor.preview_view->verticalScrollBar();
    // setValue() sends valueChanged before it returns, so the next cards are already drawn when
    // the count is checked, without running the event loop. The document must have at least two
    // chunks of paragraphs for this to hold.
    bar->setValue(bar->maximum());
    EXPECT_EQ(editor.rendered_card_count(), 2 * BodyStyleBatchEditor::PREVIEW_CHUNK);
    // A redraw after a change keeps the cards drawn so far, not all 5,000.
    editor.size_combo->set_value(14);
    EXPECT_EQ(editor.rendered_card_count(), 2 * BodyStyleBatchEditor::PREVIEW_CHUNK);

    // Switching to another list while a read is under way shows the newest.
    editor.set_source_files({path, dir.filePath("missing.docx")});
    // The second file was never created, so its error message shows which read won. A late result
    // for the long document must not replace it, and the 5,000 entries from before must be gone.
    editor.source_combo->setCurrentIndex(1);
    ASSERT_TRUE(wait_loaded(editor, spy));
    EXPECT_TRUE(editor.preview_hint->text().startsWith("无法读取预览文档："));
    EXPECT_TRUE(editor.preview_entries().isEmpty());
}

}  // namespace

namespace {

TEST(BodyStyleEditor, DarkThemeShowsBlackTextInThePaletteTextColour)
{
    BodyStyleBatchEditor editor;
    // The theme is a property of the one QApplication that all the tests share. It is put back
    // before the checks, so a failure cannot leave later tests in the dark theme; if it was not
    // set before, the invalid QVariant removes it again.
    const QVariant before = qApp->property("theme");
    qApp->setProperty("theme", "dark");
    editor._refresh_preview();
    const QString html = editor.preview_view->toHtml().toLower();
    qApp->setProperty("theme", before);
    const QString text_primary = quorvane::theme_values("dark").value("text_primary").toLower();
    EXPECT_TRUE(html.contains(text_primary)) << html.toStdString();
    // Only the preview swaps the colour: the record that would be applied to documents keeps
    // black.
    EXPECT_EQ(editor.get_style_config().color_hex, "#000000");
}

}  // namespace
