#pragma once
// The "模板设置" workspace: choose a template (a sample document or written
// rules) and one target document, see what the template requires, and write
// formatted copies of the target — next to it, as a preview, or under a
// chosen name. Reading and applying the template are the core's; the page
// holds the choices and reports. Apply, check and the annotated copy run on
// a thread of their own, so the page stays responsive and can cancel them.

#include "core/template/template_check.h"
#include "core/template/template_data.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QDialog;

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QBoxLayout;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;
class QVBoxLayout;

namespace quorvane {
class TemplateCheckDialog;
}

namespace quorvane {

class TemplateApplyPage : public QWidget {
    Q_OBJECT
public:
    // What the page does that leaves the program or blocks; tests replace
    // them, the defaults are the real dialogs and the desktop.
    struct Hooks {
        std::function<void(QMessageBox& box)> run_box;
        // An open dialog; "" when cancelled.
        std::function<QString(QWidget* parent, const QString& title, const QString& filter)> choose_open_file;
        // A save dialog starting at `start` that adds ".docx" to a name typed
        // without it and asks before replacing a file; "" when cancelled.
        std::function<QString(QWidget* parent, const QString& title, const QString& start, const QString& filter)>
            choose_save_file;
        // Opens a file with the desktop's default program; false with a message.
        std::function<bool(const QString& path, QString* error)> open_file;
        // Shows the findings dialog; by default without blocking the page.
        std::function<void(QDialog* dialog)> show_dialog;
        // Called on the run's thread at each step of an apply, check or
        // annotation (steps done, steps in all) before the run decides
        // whether to go on; tests hold a run there. None by default.
        std::function<void(int done, int total)> run_step;
    };

    explicit TemplateApplyPage(const QString& resource_dir = QString(), QWidget* parent = nullptr);
    // A run still going is asked to stop and waited for: it writes nothing
    // unless its save had begun.
    ~TemplateApplyPage() override;

    void set_hooks(Hooks hooks);
    // The opener started but could not show the preview at `path` (nothing
    // on the desktop handles it): the note and a warning say so.
    void _opener_failed(const QString& path, const QString& reason);

    // State.
    TemplateData template_data;
    std::optional<std::pair<QString, QString>> template_file_identity;
    std::optional<std::pair<QString, QString>> document_file_identity;
    QString resource_dir;
    // Rule lines of the last template that were not understood.
    QStringList unrecognized_rules;

    // Actions (the buttons' slots).
    void _show_help();
    void _choose_template();
    void _choose_document();
    void _apply_template();
    // Checks the target against the template and shows where it deviates.
    void _check_document();
    // Writes the target with a comment on each deviating paragraph.
    void _export_annotated();
    void _preview_document();
    void _download_document();
    void _restart();

    // Whether an apply, check or annotation is under way (until its outcome
    // is shown).
    bool running() const;
    // Asks the run under way to stop before its next step; it then writes
    // nothing and the page says it was cancelled.
    void cancel_run();

    // Helpers.
    // The resolved absolute path and the SHA-256 of the file's content
    // (lower-case hexadecimal), read in blocks; none when it cannot be read.
    static std::optional<std::pair<QString, QString>> _file_identity(const QString& path);
    static QString _file_status(const QString& path);
    static QString _available_output_path(const QString& target);
    bool _can_process();
    void _refresh_information_card();
    QString _value(const QString& key) const;
    // A font value of the template as a user writes it: "黑体;SimHei" → "黑体".
    static QString display_font(const QString& fonts);

    // Widgets a test or the window reads.
    QLineEdit* template_path_field = nullptr;
    QLineEdit* document_path_field = nullptr;
    QLabel* template_status = nullptr;
    QLabel* document_status = nullptr;
    QLabel* footer_note = nullptr;
    QFrame* information_card = nullptr;
    QPushButton* apply_button = nullptr;
    QPushButton* check_button = nullptr;
    // The findings of the last check, and their dialog while it is open.
    TemplateCheckReport last_check;
    QPointer<TemplateCheckDialog> check_dialog;
    QPushButton* preview_button = nullptr;
    QPushButton* download_button = nullptr;
    QPushButton* restart_button = nullptr;
    QPushButton* help_button = nullptr;
    // Shown while a run goes on.
    QWidget* run_row = nullptr;
    QProgressBar* run_progress = nullptr;
    QPushButton* cancel_button = nullptr;
    QString document_path;

signals:
    // A run's outcome has been shown (or it was cancelled).
    void run_finished();

private:
    QLabel* _label(const QString& text, const QString& name = QString());
    QFrame* _card(const QString& name = QStringLiteral("templateDashboardCard"));
    QWidget* _icon_title(const QString& title, const QString& icon_name);
    QWidget* _header();
    QFrame* _import_card();
    QFrame* _file_picker(const QString& title, const QString& action, bool is_template);
    QFrame* _information_card();
    QFrame* _info_box(const QString& title, const QString& icon_name, QVBoxLayout** body);
    QGridLayout* _pairs(const QList<std::pair<QString, QString>>& items);
    QFrame* _cover_box();
    QFrame* _toc_box();
    QFrame* _body_box();
    QFrame* _caption_box();
    QFrame* _heading_box();
    QFrame* _header_footer_box();
    QFrame* _actions_card();
    QWidget* _run_controls();

    // What a run does, in the order of the action buttons.
    enum class RunKind { Apply, Preview, Download, Check, Annotate };
    struct Run;
    // Starts `kind` on the run's thread; `output` is the file it writes
    // ("" for apply, which takes the next free "_formatted" name, and check).
    void _start_run(RunKind kind, const QString& output);
    // On this thread, once the run's thread has ended.
    void _run_ended();
    void _run_step(int done, int total);
    void _set_running(bool running);

    // A save dialog's answer with ".docx" added, "" when cancelled or when it
    // names the target or the template (which are never written).
    QString _chosen_output(const QString& title, const QString& start);
    void _note(const QString& text);
    QMessageBox::StandardButton _message(QMessageBox::Icon icon, const QString& title, const QString& text);

    QVBoxLayout* layout_ = nullptr;
    Hooks hooks_;
    std::shared_ptr<Run> run_;
    QThread* run_thread_ = nullptr;
};

}  // namespace quorvane
