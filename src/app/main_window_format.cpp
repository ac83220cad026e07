// The controller of the file-processing workspace: option check boxes and
// settings panels, output folder, preview, starting, following and
// cancelling a batch, and its summary.

#include "app/main_window.h"

#include "core/format/batch_summary.h"

#include "app/worker.h"
#include "core/format/module_defaults.h"
#include "features/body_style_batch/dialog.h"
#include "ui/caption_settings.h"
#include "ui/cover_settings.h"
#include "ui/file_area.h"
#include "ui/header_footer_settings.h"
#include "ui/heading_settings.h"
#include "ui/preview_dialog.h"
#include "ui/template_apply.h"
#include "ui/toc_settings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>

namespace quorvane {

namespace {

constexpr int PREVIEW_FILE_LIMIT = 5;
// Result lines the completion summary shows before it moves the rest into
// its details.
constexpr int SUMMARY_LINE_LIMIT = 30;

QString base_name(const QString& path)
{
    return QFileInfo(path).fileName();
}

// File names, notices and error texts go into rich-text messages; a name
// such as "a&b<1>.docx" must show as written.
QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

}  // namespace

// A panel with its own switch (set_enabled, is_enabled, enabled_changed)
// and the option check box that mirrors it: the box's toggle switches the
// panel; the panel's change sets the box through `update`, which blocks the
// box so that no feedback runs.
template <typename Panel>
void wire_switched_panel(MainWindow* window, QCheckBox* box, Panel* panel, void (MainWindow::*update)())
{
    QObject::connect(box, &QCheckBox::toggled, panel, &Panel::set_enabled);
    QObject::connect(panel, &Panel::enabled_changed, window, update);
}

void MainWindow::_connect_controller()
{
    connect(file_area, &FileArea::files_changed, this, &MainWindow::_on_files_changed);

    connect(chk_heading, &QCheckBox::toggled, this, &MainWindow::_toggle_heading);
    connect(heading_settings, &HeadingSettings::enabled_changed, this, &MainWindow::_update_heading_checkbox);
    connect(chk_caption, &QCheckBox::toggled, this, &MainWindow::_toggle_caption);
    connect(caption_settings, &CaptionSettings::enabled_changed, this, &MainWindow::_update_caption_checkbox);
    wire_switched_panel(this, chk_toc, toc_settings, &MainWindow::_update_toc_checkbox);
    wire_switched_panel(this, chk_cover, cover_settings, &MainWindow::_update_cover_checkbox);
    wire_switched_panel(this, chk_header_footer, header_footer_settings, &MainWindow::_update_header_footer_checkbox);
    connect(chk_body_style, &QCheckBox::toggled, this,
            [this](bool checked) { body_style_editor->setEnabled(checked); });
    connect(body_style_editor, &BodyStyleBatchEditor::apply_requested, this, &MainWindow::_save_body_style_settings);

    connect(btn_output_dir, &QPushButton::clicked, this, &MainWindow::_select_output_dir);
    connect(btn_preview, &QPushButton::clicked, this, &MainWindow::_on_preview);
    connect(btn_execute, &QPushButton::clicked, this, &MainWindow::_on_execute);
    connect(btn_cancel, &QPushButton::clicked, this, &MainWindow::_on_cancel);
}

// ---- check boxes and panels ------------------------------------------------

void MainWindow::_toggle_heading(bool checked)
{
    {
        const QSignalBlocker blocker(heading_settings);
        heading_settings->set_all_enabled(checked);
    }
    heading_settings->setEnabled(checked);
}

void MainWindow::_update_heading_checkbox()
{
    // Not blocked: unchecking runs _toggle_heading(false).
    chk_heading->setChecked(heading_settings->is_any_enabled());
}

void MainWindow::_toggle_caption(bool checked)
{
    chk_renumber->setEnabled(checked);
    {
        const QSignalBlocker blocker(caption_settings);
        caption_settings->set_all_enabled(checked);
    }
    caption_settings->setEnabled(checked);
}

void MainWindow::_update_caption_checkbox()
{
    chk_caption->setChecked(caption_settings->is_any_enabled());
}

void MainWindow::_update_cover_checkbox()
{
    const QSignalBlocker blocker(chk_cover);
    chk_cover->setChecked(cover_settings->is_enabled());
}

void MainWindow::_update_toc_checkbox()
{
    const QSignalBlocker blocker(chk_toc);
    chk_toc->setChecked(toc_settings->is_enabled());
}

void MainWindow::_update_header_footer_checkbox()
{
    const QSignalBlocker blocker(chk_header_footer);
    chk_header_footer->setChecked(header_footer_settings->is_enabled());
}

void MainWindow::_sync_format_sections_enabled()
{
    cover_settings->set_enabled(chk_cover->isChecked());
    heading_settings->setEnabled(chk_heading->isChecked());
    body_style_editor->setEnabled(chk_body_style->isChecked());
    caption_settings->setEnabled(chk_caption->isChecked());
    chk_renumber->setEnabled(chk_caption->isChecked());
    toc_settings->set_enabled(chk_toc->isChecked());
    header_footer_settings->set_enabled(chk_header_footer->isChecked());
}

// ---- configuration snapshots ------------------------------------------------

HeadingConfig MainWindow::_heading_config() const { return heading_settings->get_config(); }
CaptionConfig MainWindow::_caption_config() const { return caption_settings->get_config(); }
QVariantMap MainWindow::_cover_config() const { return cover_settings->get_config(); }
QVariantMap MainWindow::_toc_config() const { return toc_settings->get_config(); }
QVariantMap MainWindow::_header_footer_config() const { return header_footer_settings->get_config(); }
// The editor's state at this moment, not what "应用" last announced.
BodyRangeConfig MainWindow::_body_range_config() const { return body_style_editor->get_range_config(); }
BodyStyleConfig MainWindow::_body_style_config() const { return body_style_editor->get_style_config(); }

// ---- files, output folder, preview ------------------------------------------

void MainWindow::_on_files_changed(const QStringList& files)
{
    const bool running = worker && worker->isRunning();
    // A second batch must not start while one is running.
    btn_preview->setEnabled(!files.isEmpty() && !running);
    btn_execute->setEnabled(!files.isEmpty() && !running);
    if (!running) {
        label_status->setText(files.isEmpty()
                                  ? QStringLiteral("就绪，请先导入 Word 文档开始处理。")
                                  : QStringLiteral("已导入 %1 个文件，可以先预览后再开始处理。").arg(files.size()));
    }
    body_style_editor->set_has_files(!files.isEmpty());
    body_style_editor->set_source_files(files);
    heading_settings->setEnabled(chk_heading->isChecked());
    body_style_editor->setEnabled(chk_body_style->isChecked());
}

void MainWindow::_select_output_dir()
{
    const QString folder = hooks_.choose_directory(this, QStringLiteral("选择输出目录"));
    if (folder.isEmpty()) {
        output_dir.reset();
        label_output_dir->setText(QStringLiteral("与源文件同目录"));
        return;
    }
    output_dir = folder;
    label_output_dir->setText(folder);
}

void MainWindow::_on_preview()
{
    const QStringList files = file_area->get_files();
    if (files.isEmpty()) {
        _message(QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("请先导入文档"));
        return;
    }
    _show_preview(files.mid(0, PREVIEW_FILE_LIMIT),
                  chk_heading->isChecked() ? _heading_config() : HeadingConfig(),
                  chk_caption->isChecked() ? _caption_config() : CaptionConfig(), chk_heading->isChecked(),
                  chk_caption->isChecked(), chk_renumber->isChecked());
}

void MainWindow::_show_preview(const QStringList& files, const HeadingConfig& heading, const CaptionConfig& caption,
                               bool apply_heading, bool apply_caption, bool renumber)
{
    // Closing the preview, by either button, never starts processing.
    PreviewDialog dialog(files, heading, caption, apply_heading, apply_caption, renumber, this);
    hooks_.run_dialog(dialog);
    if (dialog.result() != QDialog::Accepted)
        return;
    // "确认应用": the two boxes and the unchecked rows go to the next batch.
    chk_heading->setChecked(dialog.heading_check()->isChecked());
    chk_caption->setChecked(dialog.caption_check()->isChecked());
    preview_left_alone = dialog.left_alone();
    int left = 0;
    for (const QList<int>& indices : std::as_const(preview_left_alone))
        left += int(indices.size());
    label_status->setText(left > 0 ? QStringLiteral("已应用预览中的选择：开始处理时 %1 个段落保持原样").arg(left)
                                   : QStringLiteral("已应用预览中的选择"));
}

// ---- running a batch ---------------------------------------------------------

void MainWindow::_on_execute()
{
    if (worker && worker->isRunning())
        return;
    const QStringList files = file_area->get_files();
    if (files.isEmpty()) {
        _message(QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("请先导入文档"));
        return;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认执行"),
                    QStringLiteral("即将对 <b>%1</b> 个文档应用格式修改。<br><br>处理前会自动备份原文件，默认另存为新文件。"
                                   "<br><br>是否继续？")
                        .arg(files.size()),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::RichText);
    hooks_.run_box(box);
    if (box.standardButton(box.clickedButton()) == QMessageBox::Yes)
        _start_processing(files);
}

void MainWindow::_start_processing(const QStringList& files)
{
    if (worker && worker->isRunning())
        return;

    // 1. The body records as the editor holds them now.
    if (chk_body_style->isChecked()) {
        body_range_config = _body_range_config();
        body_style_config = _body_style_config();
        body_style_settings_applied = true;
    } else {
        body_range_config.reset();
        body_style_config.reset();
        body_style_settings_applied = false;
    }

    // 2./3. A paragraph selection comes from the one document previewed in
    // the editor: it needs a selection, and only one document.
    if (chk_body_style->isChecked() &&
        body_range_config->mode == QString::fromUtf8(body::RangeMode::SELECTED)) {
        if (body_range_config->selected_paragraph_indices.isEmpty()) {
            _message(QMessageBox::Warning, QStringLiteral("请选择段落"),
                     QStringLiteral("当前设置为“选中段落”，但还没有选中任何正文段落。请在右侧段落列表中点选需要修改的段落，"
                                    "或切换为“全文正文”。"));
            return;
        }
        if (files.size() > 1) {
            _message(QMessageBox::Warning, QStringLiteral("暂不支持"),
                     QStringLiteral("“选中段落”目前只建议用于单个文档，因为段落选择来自当前预览文档。请先只保留一个文档，"
                                    "或切换为“全文正文”。"));
            return;
        }
    }

    // Settings the body step would refuse stop the batch here, before any
    // file is backed up: one box with every complaint.
    if (chk_body_style->isChecked()) {
        const QStringList messages = body_range_config->validate() + body_style_config->validate();
        if (!messages.isEmpty()) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("参数错误"), messages.join(QStringLiteral("<br>")),
                            QMessageBox::Ok, this);
            box.setTextFormat(Qt::RichText);
            hooks_.run_box(box);
            return;
        }
    }

    // 4. Controls of a running batch.
    results.clear();
    for (const QString& path : files)
        file_area->set_status(path, QStringLiteral("待处理"));
    btn_execute->setEnabled(false);
    btn_preview->setEnabled(false);
    btn_cancel->setVisible(true);
    btn_cancel->setEnabled(true);
    progress_bar->setMaximum(int(files.size()));
    progress_bar->setValue(0);
    progress_bar->setVisible(true);
    label_status->setText(QStringLiteral("正在处理文档，请稍候。"));

    // 5. A snapshot of every enabled module's configuration. The preview's
    // choice of paragraphs holds for this batch only: afterwards the
    // documents may have changed.
    const BatchOptions options = _batch_options();
    preview_left_alone.clear();

    // 6. The new batch replaces the previous worker, which has ended.
    if (worker)
        worker->deleteLater();
    auto* next = new FormatWorker(files, options, this);
    connect(next, &FormatWorker::progress, this, &MainWindow::_on_progress);
    connect(next, &FormatWorker::file_done, this, [](const QVariantMap&) {});
    connect(next, &FormatWorker::finished, this, &MainWindow::_on_all_done);
    connect(next, &FormatWorker::error_occurred, this, &MainWindow::_on_error);
    worker = next;
    next->start();
}

BatchOptions MainWindow::_batch_options() const
{
    BatchOptions options;
    options.heading_config = chk_heading->isChecked() ? _heading_config() : HeadingConfig();
    options.caption_config = chk_caption->isChecked() ? _caption_config() : CaptionConfig();
    options.header_footer_config = chk_header_footer->isChecked() ? _header_footer_config() : QVariantMap();
    options.toc_config = chk_toc->isChecked() ? _toc_config() : QVariantMap();
    options.cover_config = chk_cover->isChecked() ? _cover_config() : QVariantMap();
    if (chk_body_style->isChecked()) {
        options.body_range_config = _body_range_config();
        options.body_style_config = _body_style_config();
    }
    options.apply_heading = chk_heading->isChecked();
    options.apply_body_style = chk_body_style->isChecked();
    options.apply_caption = chk_caption->isChecked();
    options.apply_header_footer = chk_header_footer->isChecked();
    options.apply_toc = chk_toc->isChecked();
    options.apply_cover = chk_cover->isChecked();
    options.renumber_captions = chk_renumber->isChecked();
    options.left_alone = preview_left_alone;
    options.preserve_chapter_page_breaks = chk_preserve_page_breaks->isChecked();
    options.save_as_new = chk_save_new->isChecked();
    options.update_pages = chk_update_pages->isEnabled() && chk_update_pages->isChecked();
    options.export_pdf = chk_export_pdf->isEnabled() && chk_export_pdf->isChecked();
    options.output_dir = output_dir;
    return options;
}

void MainWindow::_on_progress(int current, int total, const QString& filename)
{
    progress_bar->setValue(current);
    label_status->setText(QStringLiteral("处理中 %1/%2：%3").arg(current).arg(total).arg(filename));
}

void MainWindow::_on_error(const QString& message)
{
    _message(QMessageBox::Critical, QStringLiteral("错误"), message);
}

void MainWindow::_set_idle_controls()
{
    btn_cancel->setVisible(false);
    progress_bar->setVisible(false);
    const bool has_files = !file_area->get_files().isEmpty();
    btn_execute->setEnabled(has_files);
    btn_preview->setEnabled(has_files);
}

void MainWindow::_on_all_done(const QList<ProcessResult>& batch_results)
{
    results = batch_results;
    _set_idle_controls();

    for (const ProcessResult& r : results) {
        if (r.success)
            file_area->set_status(r.file_path, QStringLiteral("已完成"));
        else
            file_area->set_status(r.file_path, QStringLiteral("失败：") + r.error, true);
    }

    const BatchSummary totals = summarize(results);
    QString message = QStringLiteral("<b>处理完成！</b><br><br>");
    for (const QString& line :
         summary_count_lines(totals, {chk_heading->isChecked(), chk_caption->isChecked(), chk_cover->isChecked(),
                                      body_style_settings_applied, chk_header_footer->isChecked(),
                                      chk_toc->isChecked()}))
        message += line + QStringLiteral("<br>");

    // One entry per result: its line and, under a success, its notices.
    QList<QStringList> entries;
    int line_count = 0;
    for (const ProcessResult& r : results) {
        QStringList entry;
        if (r.success) {
            entry << QStringLiteral("✅ ") + base_name(r.file_path) + QStringLiteral(" → ") + base_name(r.output_path);
            if (!r.pdf_path.isEmpty())
                entry << QStringLiteral("📄 PDF：") + base_name(r.pdf_path);
            for (const QString& notice : r.notices)
                entry << QStringLiteral("⚠️ ") + notice;
        } else {
            entry << QStringLiteral("❌ ") + base_name(r.file_path) + QStringLiteral("：") + r.error;
        }
        line_count += int(entry.size());
        entries << entry;
    }
    // A box taller than the screen would hide its buttons: a long batch
    // shows its first entries and keeps the whole list under the details.
    QString details;
    QStringList shown;
    int shown_lines = 0;
    for (const QStringList& entry : entries) {
        if (line_count > SUMMARY_LINE_LIMIT && shown_lines + entry.size() > SUMMARY_LINE_LIMIT)
            break;
        QStringList escaped;
        for (const QString& line : entry)
            escaped << esc(line);
        shown << escaped.join(QStringLiteral("<br>"));
        shown_lines += int(entry.size());
    }
    if (shown.size() < entries.size()) {
        shown << QStringLiteral("……其余 %1 个文件的结果见“详细信息”").arg(entries.size() - shown.size());
        QStringList all;
        for (const QStringList& entry : entries)
            all << entry.join(u'\n');
        details = all.join(u'\n');
    }
    if (!shown.isEmpty())
        message += QStringLiteral("<br>") + shown.join(QStringLiteral("<br>"));

    label_status->setText(QStringLiteral("处理完成，成功 %1 / %2 个文件。").arg(totals.successes).arg(results.size()));

    QString first_output;
    for (const ProcessResult& r : results) {
        if (r.success && !r.output_path.isEmpty()) {
            first_output = r.output_path;
            break;
        }
    }
    if (first_output.isEmpty()) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("处理完成"), message, QMessageBox::Ok, this);
        box.setTextFormat(Qt::RichText);
        box.setDetailedText(details);
        hooks_.run_box(box);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("处理完成"), message, QMessageBox::NoButton, this);
    box.setTextFormat(Qt::RichText);
    box.setDetailedText(details);
    QPushButton* reveal = box.addButton(QStringLiteral("文件所在位置"), QMessageBox::ActionRole);
    QPushButton* open = box.addButton(QStringLiteral("打开文件"), QMessageBox::ActionRole);
    QPushButton* close = box.addButton(QStringLiteral("关闭"), QMessageBox::AcceptRole);
    box.setDefaultButton(close);
    box.setEscapeButton(close);
    hooks_.run_box(box);
    if (box.clickedButton() == reveal)
        _open_file_location(first_output);
    else if (box.clickedButton() == open)
        _open_file(first_output);
}

void MainWindow::_on_cancel()
{
    if (!worker || !worker->isRunning())
        return;
    worker->request_stop();
    worker->wait();  // the file in progress is finished and saved first
    label_status->setText(QStringLiteral("处理已取消。"));
    _set_idle_controls();
    _message(QMessageBox::Information, QStringLiteral("已取消"), QStringLiteral("批量处理已取消"));
}

void MainWindow::_save_body_style_settings(const BodyRangeConfig& range, const BodyStyleConfig& style)
{
    body_range_config = range;
    body_style_config = style;
    body_style_settings_applied = true;
    label_status->setText(QStringLiteral("正文样式设置已应用，点击“开始处理”后写入文档。"));
}

void MainWindow::_stop_worker()
{
    if (worker && worker->isRunning()) {
        worker->request_stop();
        worker->wait();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A merge runs on this thread between pending events: closing now would
    // pull the window out from under it. Ask it to stop; the window closes
    // once the run has returned.
    if (merge_running) {
        merge_cancel_requested = true;
        merge_close_pending = true;
        event->ignore();
        return;
    }
    // A template apply or check runs on the page's thread: it is asked to
    // stop before its next step (so it writes nothing), and the window
    // closes when the page has taken its outcome.
    if (auto* page = qobject_cast<TemplateApplyPage*>(template_apply_page); page && page->running()) {
        page->cancel_run();
        template_close_pending = true;
        event->ignore();
        return;
    }
    // Destroying a running thread would abort the program; the batch stops
    // after the document in progress, which is saved first.
    _stop_worker();
    QMainWindow::closeEvent(event);
}

}  // namespace quorvane
