#pragma once
// The file list of the file-processing page: collects the documents of a
// batch from dialogs and drops, validates them, lists them with their sizes.

#include <QMessageBox>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class QFrame;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

namespace quorvane {

class FileArea : public QWidget {
    Q_OBJECT
public:
    // The dialogs the panel opens. Tests replace them so that nothing blocks.
    struct Dialogs {
        std::function<QStringList(QWidget* parent)> open_files;
        std::function<QString(QWidget* parent)> open_folder;
        // Runs a prepared message box and returns once a button was chosen
        // (box.clickedButton() tells which).
        std::function<void(QMessageBox& box)> run_box;
    };

    explicit FileArea(QWidget* parent = nullptr);

    QStringList get_files() const { return file_paths; }
    void set_dialogs(Dialogs dialogs);

    // Validates the paths (files and folders) and appends the new documents.
    void _add_paths(const QStringList& paths);

    static QString format_size(qint64 bytes);

    // The "状态" cell of a listed file: "待处理" when listed, then what its
    // last run gave ("已完成", "失败：…"); the full text is the tooltip.
    void set_status(const QString& path, const QString& status, bool failed = false);
    QString status(const QString& path) const;

    static const QString INITIAL_HINT;

signals:
    void files_changed(const QStringList& files);

public slots:
    void _add_files();
    void _add_folder();
    void _clear_files();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _fit_hint();  // after the hint's text changed
    void _append_row(const QString& path);
    void _update_stats();

    QStringList file_paths;
    Dialogs dialogs_;

    QPushButton* btn_add_files = nullptr;
    QPushButton* btn_add_folder = nullptr;
    QPushButton* btn_clear = nullptr;
    QLabel* drop_hint = nullptr;
    QFrame* list_wrapper = nullptr;
    QTableWidget* file_list = nullptr;
    QLabel* empty_label = nullptr;
    QLabel* stats_label = nullptr;
};

}  // namespace quorvane
