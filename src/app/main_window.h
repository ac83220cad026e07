#pragma once
// The one main window: navigation column, title bar, the three workspaces,
// and the controller of the file-processing workspace.

#include "app/merge_controls.h"
#include "core/format/contents_pages.h"
#include "core/merge/merge_engine.h"
#include "core/merge/merge_settings.h"
#include "core/format/pipeline.h"
#include "core/format/body_models.h"

#include <QList>
#include <QMap>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "ui/theme.h"

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QButtonGroup;
class QCheckBox;
class QDialog;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace quorvane {

class BodyStyleBatchEditor;
class CaptionSettings;
class CoverSettings;
class FileArea;
class FormatWorker;
class HeaderFooterSettings;
class HeadingSettings;
class TocSettings;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static const QString APP_NAME;
    static const QString VERSION;

    // Everything the window does that leaves the program or blocks: message
    // boxes, the folder dialog and launching other programs. Tests replace
    // them; the defaults are the real dialogs and QProcess.
    struct Hooks {
        // Runs a prepared message box until a button was chosen
        // (box.clickedButton() tells which).
        std::function<void(QMessageBox& box)> run_box;
        // The output folder dialog; "" when cancelled.
        std::function<QString(QWidget* parent, const QString& title)> choose_directory;
        // Starts `program` with `arguments`, detached; false with a message
        // in *error when it cannot be started.
        std::function<bool(const QString& program, const QStringList& arguments, QString* error)> launch;
        // Runs a prepared modal dialog (the recognition preview).
        std::function<void(QDialog& dialog)> run_dialog;
        // A multi-file open dialog; empty when cancelled.
        std::function<QStringList(QWidget* parent, const QString& title, const QString& filter)> choose_files;
        // A save dialog starting at `start`, adding ".docx" to a name typed
        // without it and asking before it replaces a file; "" when cancelled.
        std::function<QString(QWidget* parent, const QString& title, const QString& start, const QString& filter)>
            choose_save_file;
    };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void set_hooks(Hooks hooks);

    // Window frame.
    void _switch_workspace(int index);
    QFrame* _create_card();
    QWidget* _create_section_header(const QString& icon_name, const QString& title, const QString& description);
    QPixmap _load_icon(const QString& name, int size = 20) const;
    // Opens a file with the desktop's default program; false (after a
    // warning) when that fails.
    bool _open_file(const QString& path);
    // The opener started but could not show `path` (nothing on the desktop
    // handles it): the status line and a warning say so.
    void _opener_failed(const QString& path, const QString& reason);
    void _open_file_location(const QString& path);

    // The program and arguments that open a file or reveal it in its folder
    // on this platform.
    static std::pair<QString, QStringList> open_file_command(const QString& path);
    static std::pair<QString, QStringList> open_location_command(const QString& path);

    // Format workspace controller.
    void _on_files_changed(const QStringList& files);
    void _toggle_heading(bool checked);
    void _update_heading_checkbox();
    void _toggle_caption(bool checked);
    void _update_caption_checkbox();
    void _update_cover_checkbox();
    void _update_toc_checkbox();
    void _update_header_footer_checkbox();
    void _sync_format_sections_enabled();
    void _select_output_dir();
    void _on_preview();
    void _on_execute();
    void _start_processing(const QStringList& files);
    void _on_progress(int current, int total, const QString& filename);
    void _on_all_done(const QList<quorvane::ProcessResult>& results);
    void _on_error(const QString& message);
    void _on_cancel();
    void _save_body_style_settings(const BodyRangeConfig& range, const BodyStyleConfig& style);
    // What a batch started now would run with: every enabled panel's
    // configuration, the option check boxes and the output folder (the body
    // records as the editor holds them, when the body step is on).
    BatchOptions _batch_options() const;

    // Merge workspace: item lists, the page and its building blocks.
    static const QString MERGE_PREVIEW_NAME;
    static QString _format_file_size(qint64 bytes);
    static QStringList _variable_texts(const QList<MergeProtectedVariableLine*>& lines);
    QWidget* _create_document_merge_page();
    QFrame* _merge_panel(const QString& title);
    QWidget* _merge_field(const QString& label_text, QWidget* control);
    QComboBox* _merge_combo(const QStringList& items, const QString& current);
    QLineEdit* _merge_line(const QString& text);
    QSpinBox* _merge_spin(int value);
    MergeUnitInput _merge_unit_line(const QString& value, const QString& unit);
    QWidget* _merge_variable_line(const QString& placeholder, MergeProtectedVariableLine** line_out = nullptr);
    void _insert_merge_variable(MergeProtectedVariableLine* line, QComboBox* combo, int index);
    void _set_merge_variable_line_status(MergeProtectedVariableLine* line, const QString& message,
                                         const QString& status);
    void _merge_add_paths(const QStringList& paths);
    void _refresh_merge_table();
    void _update_merge_row_icons();
    void _merge_move_file(int row, int offset);
    void _merge_remove_file(int row);
    void _merge_reset();
    void _rebuild_merge_header_footer_content_fields();
    void _sync_merge_header_footer_controls();
    // A merge run: the window reads its controls into the engine's settings.
    MergeSettings _merge_settings() const;
    QString _merge_default_output() const;
    bool _check_merge_ready();
    bool _merge_documents(const QString& output_path);
    // After a merge is saved: its contents' page numbers and its PDF, as the
    // merge page's two LibreOffice boxes ask.
    PagesOutcome _merge_layout_steps(const QString& path);
    void _merge_preview();
    void _merge_start();
    void _merge_cancel();
    void _update_merge_progress(int current, int total);
    void _set_merge_status(const QString& text);

    // State (see the window's documentation of the batch workspace).
    QPointer<FormatWorker> worker;
    std::optional<BodyRangeConfig> body_range_config;
    std::optional<BodyStyleConfig> body_style_config;
    bool body_style_settings_applied = false;
    QList<ProcessResult> results;
    std::optional<QString> output_dir;
    QString resource_dir;
    QStringList merge_files;
    std::optional<QString> merge_last_output;
    bool merge_cancel_requested = false;
    bool merge_running = false;
    // Closing was asked for while a merge ran: the window closes once it stopped.
    bool merge_close_pending = false;
    // Closing was asked for while a template apply or check ran: the window
    // closes once the page has stopped it.
    bool template_close_pending = false;
    std::unique_ptr<MergeControls> merge_ui = std::make_unique<MergeControls>();

    // Widgets used by the controller.
    FileArea* file_area = nullptr;
    CoverSettings* cover_settings = nullptr;
    HeadingSettings* heading_settings = nullptr;
    BodyStyleBatchEditor* body_style_editor = nullptr;
    CaptionSettings* caption_settings = nullptr;
    TocSettings* toc_settings = nullptr;
    HeaderFooterSettings* header_footer_settings = nullptr;
    QCheckBox* chk_cover = nullptr;
    QCheckBox* chk_heading = nullptr;
    QCheckBox* chk_body_style = nullptr;
    QCheckBox* chk_caption = nullptr;
    QCheckBox* chk_renumber = nullptr;
    QCheckBox* chk_preserve_page_breaks = nullptr;
    QCheckBox* chk_toc = nullptr;
    QCheckBox* chk_header_footer = nullptr;
    QCheckBox* chk_save_new = nullptr;
    QCheckBox* chk_update_pages = nullptr;
    QCheckBox* chk_export_pdf = nullptr;
    QLabel* label_output_dir = nullptr;
    QPushButton* btn_output_dir = nullptr;
    QLabel* label_status = nullptr;
    // Paragraphs the confirmed preview leaves alone, per file, for the next batch.
    QMap<QString, QList<int>> preview_left_alone;
    QProgressBar* progress_bar = nullptr;
    QPushButton* btn_preview = nullptr;
    QPushButton* btn_execute = nullptr;
    QPushButton* btn_cancel = nullptr;
    QStackedWidget* workspace_stack = nullptr;
    QLabel* workspace_title_label = nullptr;
    QWidget* template_apply_page = nullptr;
    QWidget* document_merge_page = nullptr;
    QButtonGroup* navigation_group = nullptr;
    QTabWidget* format_tabs = nullptr;
    // The title bar's row; its right end is kept for the theme control.
    QHBoxLayout* title_bar_layout = nullptr;

    // Theme control (main_window_theme.cpp): the chosen mode, the effective
    // theme, and the title-bar button with its menu.
    QString theme_mode;
    QString current_theme;
    QPushButton* theme_toggle_button = nullptr;
    QMenu* theme_menu = nullptr;
    QActionGroup* theme_action_group = nullptr;
    QMap<QString, QAction*> theme_actions;
    void _set_theme_mode(const QString& mode);
    void _on_system_color_scheme_changed(quorvane::ColorScheme scheme);
    void _apply_style();
    void _update_theme_button();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_ui();
    QWidget* _build_navigation();
    QWidget* _build_title_bar();
    QWidget* _build_file_processing_page();
    QWidget* _build_left_panel();
    QWidget* _build_format_card();
    QWidget* _build_footer();
    QWidget* _wrap_tab_page(QWidget* panel, bool scroll, int top_margin);
    void _connect_controller();
    void _init_theme_state();
    QPushButton* _build_theme_button();
    void _follow_system_color_scheme();
    void _on_effective_theme_changed();
    QWidget* _build_merge_file_card();
    QWidget* _build_merge_settings_card();
    QWidget* _build_merge_basic_tab();
    QWidget* _build_merge_header_footer_tab();
    QWidget* _build_merge_page_number_tab();
    QWidget* _build_merge_toc_tab();
    QFrame* _merge_mode_panel(const QString& title, const QStringList& labels, int checked, QButtonGroup** group_out);
    QFrame* _merge_note_panel(const QString& title, const QString& note);
    QLabel* _merge_section_title(const QString& text, QWidget* parent);
    void _set_merge_running(bool running);

    // Configuration snapshots for a batch; the module defaults stand in
    // for a settings panel that is not there.
    HeadingConfig _heading_config() const;
    CaptionConfig _caption_config() const;
    QVariantMap _cover_config() const;
    QVariantMap _toc_config() const;
    QVariantMap _header_footer_config() const;
    BodyRangeConfig _body_range_config() const;
    BodyStyleConfig _body_style_config() const;

    void _show_preview(const QStringList& files, const HeadingConfig& heading, const CaptionConfig& caption,
                       bool apply_heading, bool apply_caption, bool renumber);
    QMessageBox::StandardButton _message(QMessageBox::Icon icon, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    void _set_idle_controls();
    void _stop_worker();

    Hooks hooks_;
};

}  // namespace quorvane
