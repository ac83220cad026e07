#pragma once
// The controls of the "文档合并" workspace that the window reads when a merge
// runs, and the progress display. Built by MainWindow::_create_document_merge_page.

#include <QList>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace quorvane {

class MergeProtectedVariableLine;

// A distance: the value line and its unit combo.
struct MergeUnitInput {
    QWidget* widget = nullptr;
    QLineEdit* value = nullptr;
    QComboBox* unit = nullptr;
};

// One page-number numbering block (format, start and position).
struct MergeNumberingControls {
    QComboBox* format = nullptr;
    QSpinBox* start = nullptr;        // a spin box on the continuous and per-document pages
    QLineEdit* start_text = nullptr;  // a text line on the thesis page ("I", "1")
    QComboBox* position = nullptr;
    QComboBox* font = nullptr;
    QComboBox* size = nullptr;
    QComboBox* alignment = nullptr;
};

struct MergeControls {
    // File card.
    QTableWidget* file_table = nullptr;
    QPushButton* add_files = nullptr;
    QPushButton* add_folder = nullptr;
    QPushButton* clear_list = nullptr;

    // "基础设置".
    QComboBox* mode = nullptr;
    QStackedWidget* mode_stack = nullptr;
    QCheckBox* keep_format = nullptr;
    QCheckBox* page_break = nullptr;
    QCheckBox* first_page_blank = nullptr;
    QRadioButton* unified_base_first = nullptr;
    QRadioButton* unified_base_template = nullptr;
    QPushButton* unified_choose_template = nullptr;
    QLabel* unified_template = nullptr;  // the chosen template's file name
    QString unified_template_path;
    QComboBox* unified_font = nullptr;
    QComboBox* unified_size = nullptr;
    QComboBox* unified_line_spacing = nullptr;
    QRadioButton* revision_base_first = nullptr;
    QRadioButton* revision_each = nullptr;
    QCheckBox* revision_keep_marks = nullptr;
    QCheckBox* revision_mark_source = nullptr;
    QPushButton* preview = nullptr;
    QPushButton* start = nullptr;

    // "页眉页脚设置".
    QButtonGroup* header_footer_mode = nullptr;
    QStackedWidget* header_footer_stack = nullptr;
    QWidget* header_panel = nullptr;
    QWidget* footer_panel = nullptr;
    QVBoxLayout* header_lines_column = nullptr;
    QVBoxLayout* footer_lines_column = nullptr;
    QList<MergeProtectedVariableLine*> header_lines;
    QList<MergeProtectedVariableLine*> footer_lines;
    QComboBox* header_font = nullptr;
    QComboBox* header_size = nullptr;
    QComboBox* header_alignment = nullptr;
    MergeUnitInput header_distance;
    QComboBox* header_border = nullptr;
    QComboBox* footer_font = nullptr;
    QComboBox* footer_size = nullptr;
    QComboBox* footer_alignment = nullptr;
    MergeUnitInput footer_distance;
    QCheckBox* different_first = nullptr;
    QCheckBox* odd_even = nullptr;

    // "页码设置".
    QButtonGroup* page_number_mode = nullptr;
    QStackedWidget* page_number_stack = nullptr;
    MergeNumberingControls continuous;
    MergeNumberingControls per_document;
    MergeNumberingControls front_matter;
    MergeNumberingControls body;

    // "目录设置".
    QButtonGroup* toc_mode = nullptr;
    QStackedWidget* toc_stack = nullptr;
    QComboBox* toc_levels = nullptr;
    QLineEdit* toc_title = nullptr;
    QComboBox* toc_font = nullptr;
    QComboBox* toc_size = nullptr;
    QComboBox* toc_alignment = nullptr;
    QComboBox* toc_page_style = nullptr;
    QComboBox* toc_indent = nullptr;
    QRadioButton* toc_at_start = nullptr;
    QRadioButton* toc_after_first = nullptr;
    QCheckBox* toc_update_pages = nullptr;
    QCheckBox* toc_sync_format = nullptr;
    QCheckBox* toc_page_break = nullptr;
    QCheckBox* toc_hide_appendix = nullptr;

    // The layout steps after the save, and the action row and status bar.
    QCheckBox* update_pages = nullptr;
    QCheckBox* export_pdf = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* reset = nullptr;
    QLabel* status = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* percent = nullptr;
    QLabel* count = nullptr;
};

}  // namespace quorvane
