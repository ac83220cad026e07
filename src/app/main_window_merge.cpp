// The "文档合并" workspace: the ordered file list, the four settings tabs,
// and the window side of a merge run (ready check, progress, cancelling,
// preview and saving). The joining itself is the core's merge_documents.

#include "app/main_window.h"
#include "app/merge_controls.h"

#include "core/intake/file_handler.h"
#include "core/format/font_size_names.h"
#include "core/merge/merge_engine.h"
#include "ui/header_footer_settings.h"
#include "ui/layout_boxes.h"
#include "ui/merge_drop_area.h"
#include "ui/merge_variable_line.h"
#include "ui/reflow_row.h"
#include "ui/resource_paths.h"
#include "ui/styled_combo.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quorvane {

// Fixed file name that _merge_preview joins to the temporary folder, so one preview after another
// targets the same file instead of collecting new ones there.
const QString MainWindow::MERGE_PREVIEW_NAME = QStringLiteral("Quorvane_文档合并预览.docx");

namespace {

// The row buttons of the file table (preview, up, down, delete): square icon
// buttons with room around them.
constexpr int ROW_BUTTON_SIZE = 28;
// The spacing and margin are used twice: in the layout of a row's button cell and in the width of
// the last table column. Changing them here keeps both in step.
constexpr int ROW_BUTTON_SPACING = 4;
constexpr int ROW_BUTTON_MARGIN = 4;

// Applies the style sheet to the widget anew. Qt matches property selectors such as
// [status="warning"] when a widget is polished, so a changed dynamic property has no visible
// effect until the style is taken off and put on again.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// A row that holds a tab's mode list and the settings of the chosen mode.
ReflowRow* mode_row(QWidget* tab)
{
    // The outer layout has no margins of its own because the three tabs that call this set their
    // margins and spacing on the returned row's box.
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* row = new ReflowRow(tab);
    outer->addWidget(row);
    return row;
}

// Moves an existing control into a new row with a left margin. The row starts under the control's
// present parent, and addWidget then makes the control a child of the row. The trailing stretch
// takes the spare width, so the control stays at the left edge after the indent.
QWidget* indented_row(QWidget* child, int indent)
{
    auto* row = new QWidget(child->parentWidget());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(indent, 0, 0, 0);
    layout->addWidget(child);
    layout->addStretch();
    return row;
}

}  // namespace

// ---------------------------------------------------------------------------
// Building blocks

QFrame* MainWindow::_merge_panel(const QString& title)
{
    // Base of the settings panels: a frame with a vertical layout and a title label if the title
    // isn't empty. Callers rely on that layout being a QVBoxLayout, because they cast
    // panel->layout() to it in order to add stretches and nested layouts. The window is a
    // provisional parent; adding the panel to a tab's layout moves it.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("mergeInnerPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    if (!title.isEmpty()) {
        auto* label = new QLabel(title, panel);
        label->setObjectName(QStringLiteral("mergePanelTitle"));
        layout->addWidget(label);
    }
    return panel;
}

// Stacks a small label over a control and takes the control over as a child of the new field. The
// control can therefore be made with the window as parent beforehand, as the _merge_combo,
// _merge_line and _merge_spin helpers do.
QWidget* MainWindow::_merge_field(const QString& label_text, QWidget* control)
{
    auto* field = new QWidget(this);
    auto* layout = new QVBoxLayout(field);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* label = new QLabel(label_text, field);
    label->setObjectName(QStringLiteral("mergeFieldLabel"));
    layout->addWidget(label);
    control->setParent(field);
    control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The left alignment caps the control at its preferred width, so it isn't stretched across a
    // wide grid cell in spite of its expanding size policy.
    layout->addWidget(control, 0, Qt::AlignLeft);
    return field;
}

// Builds a drop-down and selects the entry whose text equals the wanted one. The selection goes by
// text, not by position, so a default such as "宋体" keeps working when the list is reordered.
QComboBox* MainWindow::_merge_combo(const QStringList& items, const QString& current)
{
    auto* combo = new StyledComboBox(this);
    combo->setObjectName(QStringLiteral("mergeCombo"));
    combo->addItems(items);
    combo->setMaxVisibleItems(8);
    // findText gives -1 for a text that isn't in the list. The index is then left alone, and the
    // combo stays on its first entry instead of showing an empty selection.
    const int index = combo->findText(current);
    if (index >= 0)
        combo->setCurrentIndex(index);
    return combo;
}

QLineEdit* MainWindow::_merge_line(const QString& text)
{
    auto* line = new QLineEdit(text, this);
    line->setObjectName(QStringLiteral("mergeLine"));
    return line;
}

QSpinBox* MainWindow::_merge_spin(int value)
{
    auto* spin = new QSpinBox(this);
    spin->setObjectName(QStringLiteral("mergeSpin"));
    // The range has to be set before the value. A new QSpinBox spans 0 to 99 and would clamp a
    // larger start value. Afterwards the field holds 1 to 999, so a page number of 0 can't be
    // entered.
    spin->setRange(1, 999);
    spin->setValue(value);
    return spin;
}

// Returns a number field and a unit list that share one fixed-width widget. The caller gets all
// three pointers: the widget goes into the layout, while value and unit are read separately in
// _merge_settings.
MergeUnitInput MainWindow::_merge_unit_line(const QString& value, const QString& unit)
{
    MergeUnitInput input;
    input.widget = new QWidget(this);
    input.widget->setObjectName(QStringLiteral("mergeUnitInput"));
    input.widget->setFixedWidth(260);
    auto* layout = new QHBoxLayout(input.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The start text is set before the validator, which judges typing. The pattern allows up to
    // three digits and, after a dot, up to two more: "1.27" and "297" pass, "1.275" and "1234" are
    // refused. Empty text matches as well.
    input.value = new QLineEdit(value, input.widget);
    input.value->setObjectName(QStringLiteral("mergeLine"));
    // A distance is a number: "1.27{日期}abc" is refused at the field.
    input.value->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,3}([.]\\d{0,2})?")), input.value));
    layout->addWidget(input.value, 1);
    input.unit = new QComboBox(input.widget);
    input.unit->setObjectName(QStringLiteral("mergeCombo"));
    input.unit->addItems(MERGE_UNITS());
    input.unit->setCurrentText(unit);
    input.unit->setFixedWidth(76);
    layout->addWidget(input.unit);
    return input;
}

// Builds one header or footer text field: the line, a list of variables to insert beside it and a
// hidden message label below. The wrapper is returned for the layout, and the line itself comes
// back through line_out for reading the text later. The object names matter, because
// _set_merge_variable_line_status finds the label by its name.
QWidget* MainWindow::_merge_variable_line(const QString& placeholder, MergeProtectedVariableLine** line_out)
{
    auto* wrapper = new QWidget(this);
    wrapper->setObjectName(QStringLiteral("mergeVariableInput"));
    auto* column = new QVBoxLayout(wrapper);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);

    // The label is made before the line because the line's constructor takes it as an argument.
    auto* status = new QLabel(wrapper);
    status->setObjectName(QStringLiteral("mergeVariableStatus"));
    status->setStyleSheet(QStringLiteral(
        "QLabel#mergeVariableStatus { font-size: 12px; color: #64748b; padding-left: 4px; }"
        "QLabel#mergeVariableStatus[status=\"warning\"] { color: #b45309; }"
        "QLabel#mergeVariableStatus[status=\"success\"] { color: #2563eb; }"));
    // The label starts hidden and takes no space in the column. It appears when
    // _set_merge_variable_line_status reports a warning.
    status->setVisible(false);

    auto* line = new MergeProtectedVariableLine(status, wrapper);
    line->setObjectName(QStringLiteral("mergeVariableLine"));
    line->setPlaceholderText(placeholder);
    line->setAccessibleName(placeholder);
    row->addWidget(line, 1);

    auto* combo = new QComboBox(wrapper);
    combo->setObjectName(QStringLiteral("mergeCombo"));
    combo->addItems(MERGE_VARIABLES);
    combo->setCurrentIndex(0);
    combo->setFixedWidth(128);
    combo->setAccessibleName(placeholder + QStringLiteral(" 插入变量"));
    row->addWidget(combo);
    // The activated signal comes from a choice by the user, including a repeated choice of the
    // same entry. currentIndexChanged would also fire when _insert_merge_variable puts the list
    // back to its first entry, and so run the handler a second time.
    connect(combo, &QComboBox::activated, this,
            [this, line, combo](int index) { _insert_merge_variable(line, combo, index); });

    // Nesting the row in the wrapper's column makes the line and the list direct children of the
    // wrapper. The status lookup depends on this, since it starts at the line's parent.
    column->addLayout(row);
    column->addWidget(status);
    // The line keeps its height however many lines the column holds; a
    // message under it adds to the column instead of squashing it.
    line->ensurePolished();
    // The hint is read after polishing, so it includes the padding and font of the style sheet.
    // The list gets the line's height too, which keeps the two level in the row.
    line->setMinimumHeight(line->sizeHint().height());
    combo->setMinimumHeight(line->sizeHint().height());
    status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    wrapper->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A caller that doesn't need the line may pass null for line_out.
    if (line_out)
        *line_out = line;
    return wrapper;
}

// Carries out the chosen entry of a variable list. "全选" inserts the standard template, "清除"
// empties the line, and a text that starts with "{" is inserted as a variable. Other entries
// change nothing. An insertion that returns false is reported as a warning that the variable is
// already there.
void MainWindow::_insert_merge_variable(MergeProtectedVariableLine* line, QComboBox* combo, int index)
{
    const QString item = combo->itemText(index);
    if (item == QStringLiteral("全选")) {
        if (line->insert_standard_template())
            _set_merge_variable_line_status(line, QString(), QStringLiteral("success"));
        else
            _set_merge_variable_line_status(line, QStringLiteral("所有变量已添加"), QStringLiteral("warning"));
    } else if (item == QStringLiteral("清除")) {
        // Whether there was text has to be noted before clear_all, since the line no longer tells
        // afterwards. Clearing a line that was already empty gives a warning instead of a silent
        // success.
        const bool had_text = !line->text().isEmpty();
        line->clear_all();
        if (had_text)
            _set_merge_variable_line_status(line, QString(), QStringLiteral("success"));
        else
            _set_merge_variable_line_status(line, QStringLiteral("当前没有内容可清除"), QStringLiteral("warning"));
    } else if (item.startsWith(QLatin1Char('{'))) {
        if (line->insert_variable(item))
            _set_merge_variable_line_status(line, QString(), QStringLiteral("success"));
        else
            _set_merge_variable_line_status(line, QStringLiteral("该变量已添加"), QStringLiteral("warning"));
    }
    // Going back to the first entry on every path makes the list act like a menu: it doesn't keep
    // showing the last inserted variable as if that were a setting.
    combo->setCurrentIndex(0);
}

// Marks the line with a status and shows the message under it. The property is set on both the
// line and the label, and both are repolished so that the style rules for that status apply. With
// "success" the callers pass an empty message, which clears an earlier warning.
void MainWindow::_set_merge_variable_line_status(MergeProtectedVariableLine* line, const QString& message,
                                                 const QString& status)
{
    line->setProperty("status", status);
    repolish(line);
    // The label is looked up below the line's parent, so a line is paired with the label of its
    // own wrapper although the labels share one object name. If the line is moved out of its
    // wrapper, the lookup no longer finds that label.
    auto* label = line->parentWidget()->findChild<QLabel*>(QStringLiteral("mergeVariableStatus"));
    if (!label)
        return;
    label->setText(message);
    label->setProperty("status", status);
    repolish(label);
    // A message becomes visible when it isn't empty and the status is "warning". A success
    // therefore recolours the line and hides the label.
    label->setVisible(!message.isEmpty() && status == QLatin1String("warning"));
}

// A panel of exclusive radio buttons whose ids follow the labels' order.
QFrame* MainWindow::_merge_mode_panel(const QString& title, const QStringList& labels, int checked,
                                      QButtonGroup** group_out)
{
    // The button ids run from 0 in label order and serve two purposes: they select the page of the
    // stack beside the panel, and _merge_settings passes them on as the mode number. Inserting or
    // moving a label therefore means moving the stack page too, and changes the number that the
    // merge receives.
    QFrame* panel = _merge_panel(title);
    panel->setObjectName(QStringLiteral("mergePageModePanel"));
    panel->setFixedWidth(230);
    auto* group = new QButtonGroup(panel);
    group->setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        auto* radio = new QRadioButton(labels[i], panel);
        radio->setObjectName(QStringLiteral("mergePageModeOption"));
        // For a checked value of 2 the third button starts selected. This does not emit idClicked,
        // which reports clicks by the user, so the tab builders have to put their stack on the
        // same page themselves.
        radio->setChecked(i == checked);
        group->addButton(radio, i);
        panel->layout()->addWidget(radio);
    }
    // QLayout has no addStretch, hence the cast. It holds because _merge_panel gives its frame a
    // QVBoxLayout. The stretch keeps the buttons together at the top of a tall panel.
    static_cast<QVBoxLayout*>(panel->layout())->addStretch();
    *group_out = group;
    return panel;
}

// A panel with explanatory text for a mode that has nothing to set. Such a mode still needs a page
// in its stack, because the pages are chosen by mode id and a gap would shift the later ones.
QFrame* MainWindow::_merge_note_panel(const QString& title, const QString& note)
{
    QFrame* panel = _merge_panel(title);
    auto* label = new QLabel(note, panel);
    label->setObjectName(QStringLiteral("mergeNote"));
    label->setWordWrap(true);
    panel->layout()->addWidget(label);
    static_cast<QVBoxLayout*>(panel->layout())->addStretch();
    return panel;
}

QLabel* MainWindow::_merge_section_title(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("mergeSectionTitle"));
    return label;
}

// ---------------------------------------------------------------------------
// The page

QWidget* MainWindow::_create_document_merge_page()
{
    // Builds the whole page and fills merge_ui with its controls as it goes. The two cards are
    // built by their own methods, and the action row and status bar follow here. The order matters
    // at the end: the table refresh writes to controls from both the file card and the status bar.
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("documentMergePage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(10);

    // Title row.
    auto* title_row = new QHBoxLayout();
    auto* icon = new QLabel(QStringLiteral("≡"), page);
    icon->setObjectName(QStringLiteral("mergeHeaderIcon"));
    icon->setAlignment(Qt::AlignCenter);
    title_row->addWidget(icon);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("文档合并"), page);
    title->setObjectName(QStringLiteral("mergeTitle"));
    titles->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("批量合并多个 Word 文档，可调整顺序、设置合并规则、预览效果"), page);
    subtitle->setObjectName(QStringLiteral("mergeSubtitle"));
    titles->addWidget(subtitle);
    title_row->addLayout(titles);
    title_row->addStretch();
    layout->addLayout(title_row);

    // Content row: the file card and the settings card, one above the other
    // when the window is too narrow for both side by side.
    auto* content = new ReflowRow(page);
    content->setObjectName(QStringLiteral("mergeContentRow"));
    content->box()->setSpacing(10);
    QWidget* files = _build_merge_file_card();
    // The minimum width keeps the file table readable beside the settings card and counts towards
    // the width that the two cards need side by side.
    files->setMinimumWidth(420);
    content->add_widget(files, 5);
    content->add_widget(_build_merge_settings_card(), 6);
    layout->addWidget(content, 1);

    // Action row.
    auto* actions = new QHBoxLayout();
    actions->setContentsMargins(36, 6, 36, 4);
    actions->setSpacing(54);
    // Unlike the reset button, this one is not in the list of _set_merge_running. It stays usable
    // while a merge runs, which is when it is needed.
    merge_ui->cancel = new QPushButton(QStringLiteral("取消合并"), page);
    merge_ui->cancel->setObjectName(QStringLiteral("mergeCancelButton"));
    merge_ui->cancel->setCursor(Qt::PointingHandCursor);
    merge_ui->reset = new QPushButton(QStringLiteral("重置设置"), page);
    merge_ui->reset->setObjectName(QStringLiteral("mergeResetButton"));
    merge_ui->reset->setCursor(Qt::PointingHandCursor);
    actions->addWidget(merge_ui->cancel);
    actions->addWidget(merge_ui->reset);
    actions->addStretch();
    layout->addLayout(actions);
    connect(merge_ui->cancel, &QPushButton::clicked, this, &MainWindow::_merge_cancel);
    connect(merge_ui->reset, &QPushButton::clicked, this, &MainWindow::_merge_reset);

    // Status bar.
    auto* bar = new QFrame(page);
    bar->setObjectName(QStringLiteral("mergeStatusBar"));
    auto* bar_layout = new QHBoxLayout(bar);
    bar_layout->setContentsMargins(14, 8, 14, 8);
    bar_layout->setSpacing(16);
    merge_ui->status = new QLabel(QStringLiteral("当前无合并任务"), bar);
    merge_ui->status->setObjectName(QStringLiteral("mergeStatusLabel"));
    merge_ui->progress = new QProgressBar(bar);
    merge_ui->progress->setObjectName(QStringLiteral("mergeProgressBar"));
    // The bar counts in percent, not in documents. _update_merge_progress converts the document
    // counts before it sets the value.
    merge_ui->progress->setRange(0, 100);
    merge_ui->progress->setValue(0);
    merge_ui->progress->setTextVisible(false);
    merge_ui->percent = new QLabel(QStringLiteral("0%"), bar);
    merge_ui->percent->setObjectName(QStringLiteral("mergePercentLabel"));
    merge_ui->count = new QLabel(QStringLiteral("— / —"), bar);
    merge_ui->count->setObjectName(QStringLiteral("mergeCountLabel"));
    bar_layout->addWidget(merge_ui->status);
    bar_layout->addWidget(merge_ui->progress, 1);
    bar_layout->addWidget(merge_ui->percent);
    bar_layout->addWidget(merge_ui->count);
    layout->addWidget(bar);

    // The first refresh has to wait until the progress bar and its two labels exist, because it
    // ends in _update_merge_progress, which writes to them. With an empty list it leaves "0%" and
    // "— / —".
    _refresh_merge_table();
    return page;
}

QWidget* MainWindow::_build_merge_file_card()
{
    // Builds the file list side: three buttons, the table and the drop area. Files from the
    // buttons and from a drop all go through _merge_add_paths, so the scan, the duplicate check
    // and the status text are the same for each way in.
    QFrame* card = _create_card();
    card->setObjectName(QStringLiteral("mergeCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* buttons = new QHBoxLayout();
    auto make_button = [card](const QString& text) {
        auto* button = new QPushButton(text, card);
        button->setObjectName(QStringLiteral("mergeOutlineButton"));
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    merge_ui->add_files = make_button(QStringLiteral("添加文件"));
    merge_ui->add_folder = make_button(QStringLiteral("添加文件夹"));
    merge_ui->clear_list = make_button(QStringLiteral("清空列表"));
    buttons->addWidget(merge_ui->add_files);
    buttons->addWidget(merge_ui->add_folder);
    buttons->addWidget(merge_ui->clear_list);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(merge_ui->add_files, &QPushButton::clicked, this, [this] {
        // The result can be passed on unchecked when the dialog is cancelled, because
        // _merge_add_paths returns at once for an empty list and leaves the status text as it is.
        const QStringList paths = hooks_.choose_files(this, QStringLiteral("选择要合并的 Word 文档"),
                                                      QStringLiteral("Word 文档 (*.docx);;所有文件 (*)"));
        _merge_add_paths(paths);
    });
    connect(merge_ui->add_folder, &QPushButton::clicked, this, [this] {
        // The folder is checked here because a list that holds one empty string is not an empty
        // list. _merge_add_paths would otherwise scan it as a path and overwrite the status text
        // after a cancelled dialog.
        const QString folder = hooks_.choose_directory(this, QStringLiteral("选择包含 Word 文档的文件夹"));
        if (!folder.isEmpty())
            _merge_add_paths({folder});
    });
    connect(merge_ui->clear_list, &QPushButton::clicked, this, [this] {
        // The list is emptied before the refresh because the table is rebuilt from merge_files.
        // The table is a view of that list and holds no order or paths of its own.
        merge_files.clear();
        _refresh_merge_table();
        _set_merge_status(QStringLiteral("已清空文档列表"));
    });

    auto* table = new QTableWidget(0, 5, card);
    merge_ui->file_table = table;
    table->setObjectName(QStringLiteral("mergeFileTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("文件名"), QStringLiteral("大小"),
                                      QStringLiteral("状态"), QStringLiteral("操作")});
    table->verticalHeader()->setVisible(false);
    // Editing, selection and focus are all turned off. The table shows the list, and changes to it
    // go through the buttons in the last column.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setFixedHeight(356);
    QHeaderView* header = table->horizontalHeader();
    // The 操作 column holds the four row buttons with room between them.
    const int widths[] = {52, 0, 80, 92, 4 * ROW_BUTTON_SIZE + 3 * ROW_BUTTON_SPACING + 2 * ROW_BUTTON_MARGIN + 4};
    // The file name column takes whatever width the others leave, so its 0 in the array is not
    // applied. The last column comes to 4 * 28 + 3 * 4 + 2 * 4 + 4 = 136 pixels, so a fifth button
    // would need another 28 + 4.
    for (int column = 0; column < 5; ++column) {
        if (column == 1) {
            header->setSectionResizeMode(column, QHeaderView::Stretch);
            continue;
        }
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        table->setColumnWidth(column, widths[column]);
    }
    // A row of 52 pixels leaves room above and below the 28-pixel buttons.
    table->verticalHeader()->setDefaultSectionSize(52);
    layout->addWidget(table);

    auto* drop = new MergeDropArea(card);
    drop->setObjectName(QStringLiteral("mergeDropArea"));
    auto* drop_layout = new QVBoxLayout(drop);
    auto* hint = new QLabel(QStringLiteral("支持 .docx 格式，可拖拽文件到此处导入"), drop);
    hint->setObjectName(QStringLiteral("mergeDropHint"));
    hint->setAlignment(Qt::AlignCenter);
    drop_layout->addWidget(hint);
    layout->addWidget(drop, 1);
    // A drop hands its paths straight to _merge_add_paths, which can take files and folders alike,
    // as the two buttons above do.
    connect(drop, &MergeDropArea::paths_dropped, this, &MainWindow::_merge_add_paths);
    return card;
}

QWidget* MainWindow::_build_merge_settings_card()
{
    // Builds the four settings tabs. All of them are created here and not when first opened, since
    // _merge_settings reads controls from each tab at the start of a run even if the user has
    // looked at only one.
    QFrame* card = _create_card();
    card->setObjectName(QStringLiteral("mergeCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* tabs = new QTabWidget(card);
    tabs->setObjectName(QStringLiteral("mergeTabs"));
    tabs->setIconSize(QSize(24, 24));
    tabs->addTab(_build_merge_basic_tab(), load_resource_icon(resource_dir, QStringLiteral("merge-basic-settings.png")),
                 QStringLiteral("基础设置"));
    tabs->addTab(_build_merge_header_footer_tab(), load_resource_icon(resource_dir, QStringLiteral("页眉页脚.png")),
                 QStringLiteral("页眉页脚设置"));
    tabs->addTab(_build_merge_page_number_tab(),
                 load_resource_icon(resource_dir, QStringLiteral("merge-page-number-settings.png")), QStringLiteral("页码设置"));
    tabs->addTab(_build_merge_toc_tab(), load_resource_icon(resource_dir, QStringLiteral("题目格式.png")),
                 QStringLiteral("目录设置"));
    layout->addWidget(tabs);
    return card;
}

// Builds the basic tab: the merge mode with a settings page for each mode, the two layout options
// and the buttons that start a run. The page shown follows the index of the mode list, whereas
// _merge_settings hands on the mode as its text.
QWidget* MainWindow::_build_merge_basic_tab()
{
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(18, 22, 18, 18);
    layout->setSpacing(14);

    QFrame* mode_panel = _merge_panel(QStringLiteral("合并模式"));
    merge_ui->mode = _merge_combo(MERGE_MODES(), MERGE_MODES()[0]);
    // Replaces the general name "mergeCombo" set by _merge_combo, so style rules and lookups can
    // address this list apart from the other ones.
    merge_ui->mode->setObjectName(QStringLiteral("mergeModeCombo"));
    merge_ui->mode->setMaximumWidth(420);
    merge_ui->mode->setAccessibleName(QStringLiteral("合并模式"));
    // popup_height belongs to StyledComboBox, while the helper returns a plain QComboBox pointer.
    // The cast gives access to the field and skips the setting if the helper should one day create
    // another type.
    if (auto* styled = qobject_cast<StyledComboBox*>(merge_ui->mode))
        styled->popup_height = 176;
    mode_panel->layout()->addWidget(merge_ui->mode);
    layout->addWidget(mode_panel);

    // The pages are added in the order of the MERGE_MODES() entries they belong to, since the list
    // index is used directly as the page index. A new mode needs its page at the same position.
    // Both start at 0, so no first synchronisation is needed.
    merge_ui->mode_stack = new QStackedWidget(tab);
    merge_ui->mode_stack->setObjectName(QStringLiteral("mergeModeConfigPanel"));

    QFrame* direct = _merge_panel(QStringLiteral("直接合并配置"));
    merge_ui->keep_format = new QCheckBox(QStringLiteral("保留原文格式"), direct);
    merge_ui->keep_format->setChecked(true);
    direct->layout()->addWidget(merge_ui->keep_format);
    static_cast<QVBoxLayout*>(direct->layout())->addStretch();
    merge_ui->mode_stack->addWidget(direct);

    QFrame* paged = _merge_panel(QStringLiteral("分页分隔配置"));
    merge_ui->page_break = new QCheckBox(QStringLiteral("启用分页符分隔"), paged);
    merge_ui->page_break->setChecked(true);
    merge_ui->first_page_blank = new QCheckBox(QStringLiteral("首页留白"), paged);
    paged->layout()->addWidget(merge_ui->page_break);
    paged->layout()->addWidget(merge_ui->first_page_blank);
    static_cast<QVBoxLayout*>(paged->layout())->addStretch();
    merge_ui->mode_stack->addWidget(paged);

    QFrame* unified = _merge_panel(QStringLiteral("统一格式配置"));
    unified->layout()->addWidget(_merge_section_title(QStringLiteral("基准样式"), unified));
    merge_ui->unified_base_first = new QRadioButton(QStringLiteral("以第一个文档为基准"), unified);
    merge_ui->unified_base_first->setChecked(true);
    merge_ui->unified_base_template = new QRadioButton(QStringLiteral("以模板设置为基准"), unified);
    merge_ui->unified_base_first->setToolTip(
        QStringLiteral("标题、正文和题注的格式取自第一个文档，再套用下方的字体、字号和行距"));
    merge_ui->unified_base_template->setToolTip(
        QStringLiteral("标题、正文和题注的格式取自所选模板（.docx 或 .txt），再套用下方的字体、字号和行距"));
    // The group makes the two buttons exclude each other whatever other radio buttons the panel
    // may get. It is a child of the panel and goes away with it.
    auto* unified_group = new QButtonGroup(unified);
    unified_group->addButton(merge_ui->unified_base_first);
    unified_group->addButton(merge_ui->unified_base_template);
    unified->layout()->addWidget(merge_ui->unified_base_first);
    // The template of "以模板设置为基准", chosen beside its radio button.
    auto* template_row = new QHBoxLayout();
    template_row->setSpacing(8);
    template_row->addWidget(merge_ui->unified_base_template);
    merge_ui->unified_template = new QLabel(QStringLiteral("未选择模板"), unified);
    merge_ui->unified_template->setObjectName(QStringLiteral("mergeNote"));
    merge_ui->unified_template->setMinimumWidth(40);
    merge_ui->unified_choose_template = new QPushButton(QStringLiteral("选择模板..."), unified);
    merge_ui->unified_choose_template->setAccessibleName(QStringLiteral("选择统一格式模板"));
    // Matches the start state, in which the first document is the base. From then on the button
    // follows the template radio button through the toggled signal below.
    merge_ui->unified_choose_template->setEnabled(false);
    template_row->addWidget(merge_ui->unified_choose_template);
    template_row->addWidget(merge_ui->unified_template, 1);
    static_cast<QVBoxLayout*>(unified->layout())->addLayout(template_row);
    connect(merge_ui->unified_base_template, &QRadioButton::toggled, merge_ui->unified_choose_template,
            &QWidget::setEnabled);
    connect(merge_ui->unified_choose_template, &QPushButton::clicked, this, [this] {
        // The dialog returns a list, of which the first entry is used. After a cancelled dialog
        // the earlier template stays in place.
        const QStringList chosen = hooks_.choose_files(this, QStringLiteral("选择统一格式模板"),
                                                       QStringLiteral("模板文件 (*.docx *.txt);;所有文件 (*)"));
        if (chosen.isEmpty())
            return;
        // The full path is stored for the run, while the label shows the bare file name and offers
        // the path as tool tip. Going back to the first document as base keeps the path;
        // unified_base tells the merge which of the two was chosen.
        merge_ui->unified_template_path = chosen.front();
        merge_ui->unified_template->setText(QFileInfo(chosen.front()).fileName());
        merge_ui->unified_template->setToolTip(chosen.front());
    });
    auto* unified_grid = new QGridLayout();
    merge_ui->unified_font = _merge_combo(HeaderFooterSettings::FONT_FAMILIES(), QStringLiteral("宋体"));
    merge_ui->unified_size = _merge_combo(chinese_font_size_names(), QStringLiteral("小五"));
    merge_ui->unified_line_spacing = _merge_combo(MERGE_LINE_SPACINGS(), QStringLiteral("1.5 倍行距"));
    unified_grid->addWidget(_merge_field(QStringLiteral("字体"), merge_ui->unified_font), 0, 0);
    unified_grid->addWidget(_merge_field(QStringLiteral("字号"), merge_ui->unified_size), 0, 1);
    unified_grid->addWidget(_merge_field(QStringLiteral("行距"), merge_ui->unified_line_spacing), 1, 0);
    static_cast<QVBoxLayout*>(unified->layout())->addLayout(unified_grid);
    static_cast<QVBoxLayout*>(unified->layout())->addStretch();
    merge_ui->mode_stack->addWidget(unified);

    QFrame* revision = _merge_panel(QStringLiteral("修订对比配置"));
    revision->layout()->addWidget(_merge_section_title(QStringLiteral("对比基准"), revision));
    merge_ui->revision_base_first = new QRadioButton(QStringLiteral("以第一个文档为基准"), revision);
    merge_ui->revision_base_first->setChecked(true);
    merge_ui->revision_each = new QRadioButton(QStringLiteral("逐文档对比"), revision);
    merge_ui->revision_base_first->setToolTip(QStringLiteral("每个后续文档都与第一个文档对比"));
    merge_ui->revision_each->setToolTip(QStringLiteral("每个文档与前一个文档对比，依次记录修订"));
    // These buttons need their own group in the same way. _merge_settings reads just the second
    // button of the pair, which is enough because exactly one is checked.
    auto* revision_group = new QButtonGroup(revision);
    revision_group->addButton(merge_ui->revision_base_first);
    revision_group->addButton(merge_ui->revision_each);
    revision->layout()->addWidget(merge_ui->revision_base_first);
    revision->layout()->addWidget(merge_ui->revision_each);
    revision->layout()->addWidget(_merge_section_title(QStringLiteral("修订痕迹"), revision));
    merge_ui->revision_keep_marks = new QCheckBox(QStringLiteral("保留修订痕迹"), revision);
    merge_ui->revision_keep_marks->setChecked(true);
    merge_ui->revision_mark_source = new QCheckBox(QStringLiteral("标记修订来源"), revision);
    revision->layout()->addWidget(merge_ui->revision_keep_marks);
    revision->layout()->addWidget(merge_ui->revision_mark_source);
    static_cast<QVBoxLayout*>(revision->layout())->addStretch();
    merge_ui->mode_stack->addWidget(revision);

    // Connected after the four pages are in place. The list index passes straight to the stack, so
    // choosing the third mode shows the third page.
    connect(merge_ui->mode, &QComboBox::currentIndexChanged, merge_ui->mode_stack,
            &QStackedWidget::setCurrentIndex);
    layout->addWidget(merge_ui->mode_stack, 1);

    auto* layout_steps = new QHBoxLayout();
    merge_ui->update_pages = new QCheckBox(QStringLiteral("用 LibreOffice 计算目录页码"), tab);
    merge_ui->export_pdf = new QCheckBox(QStringLiteral("同时导出 PDF"), tab);
    // _merge_layout_steps counts one of these boxes when it is both enabled and checked. A
    // disabled box is thus treated as off even if its check mark is still set.
    set_up_layout_boxes(merge_ui->update_pages, merge_ui->export_pdf);
    layout_steps->addWidget(merge_ui->update_pages);
    layout_steps->addWidget(merge_ui->export_pdf);
    layout_steps->addStretch();
    layout->addLayout(layout_steps);

    auto* actions = new QHBoxLayout();
    merge_ui->preview = new QPushButton(QStringLiteral("预览效果"), tab);
    merge_ui->preview->setObjectName(QStringLiteral("mergePreviewButton"));
    merge_ui->preview->setCursor(Qt::PointingHandCursor);
    merge_ui->start = new QPushButton(QStringLiteral("开始合并"), tab);
    merge_ui->start->setObjectName(QStringLiteral("mergeStartButton"));
    merge_ui->start->setCursor(Qt::PointingHandCursor);
    actions->addWidget(merge_ui->preview);
    actions->addWidget(merge_ui->start);
    actions->addStretch();
    layout->addLayout(actions);
    connect(merge_ui->preview, &QPushButton::clicked, this, &MainWindow::_merge_preview);
    connect(merge_ui->start, &QPushButton::clicked, this, &MainWindow::_merge_start);
    return tab;
}

// Builds the header and footer tab. The four modes have ids 0 to 3, and the stack gets its pages
// in that order, so the editable page has to stay second. The text fields are not made here but in
// _rebuild_merge_header_footer_content_fields, because their number depends on the two check boxes
// below.
QWidget* MainWindow::_build_merge_header_footer_tab()
{
    auto* tab = new QWidget(this);
    // The mode list beside its settings, or above them on a narrow window.
    auto* row = mode_row(tab);
    QBoxLayout* layout = row->box();
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(18);

    layout->addWidget(_merge_mode_panel(QStringLiteral("页眉页脚处理方式"),
                                        {QStringLiteral("保留所有文档原有页眉页脚"),
                                         QStringLiteral("统一设置为相同页眉页脚"),
                                         QStringLiteral("仅保留第一个文档的页眉页脚"), QStringLiteral("移除所有页眉页脚")},
                                        2, &merge_ui->header_footer_mode));

    merge_ui->header_footer_stack = new QStackedWidget(tab);
    merge_ui->header_footer_stack->addWidget(
        _merge_note_panel(QStringLiteral("保留所有文档原有页眉页脚"),
                          QStringLiteral("合并时保留每个文档原有的页眉页脚设置，不额外修改页眉页脚内容。")));

    // Page 1, the one mode with settings of its own. The fixed position is also assumed by
    // _sync_merge_header_footer_controls, which enables the controls for mode 1.
    auto* unified = new QWidget(tab);
    auto* unified_layout = new QVBoxLayout(unified);
    unified_layout->setContentsMargins(0, 0, 0, 0);
    unified_layout->setSpacing(12);

    QFrame* header = _merge_panel(QStringLiteral("页眉设置"));
    merge_ui->header_panel = header;
    auto* header_grid = new QGridLayout();
    auto* header_lines = new QWidget(header);
    // This column stays for the life of the tab while its contents are replaced. Keeping it in a
    // widget of its own lets the rebuild empty it without touching the font, size and distance
    // controls of the grid.
    merge_ui->header_lines_column = new QVBoxLayout(header_lines);
    merge_ui->header_lines_column->setContentsMargins(0, 0, 0, 0);
    header_grid->addWidget(_merge_field(QStringLiteral("页眉内容"), header_lines), 0, 0, 1, 2);
    merge_ui->header_font = _merge_combo(HeaderFooterSettings::FONT_FAMILIES(), QStringLiteral("宋体"));
    merge_ui->header_size = _merge_combo(chinese_font_size_names(), QStringLiteral("小五"));
    merge_ui->header_alignment = _merge_combo(HeaderFooterSettings::ALIGNMENTS(), QStringLiteral("居中"));
    merge_ui->header_distance = _merge_unit_line(QStringLiteral("1.27"), QStringLiteral("cm"));
    merge_ui->header_border = _merge_combo(HeaderFooterSettings::HEADER_BORDER_STYLES(), QStringLiteral("无"));
    header_grid->addWidget(_merge_field(QStringLiteral("字体"), merge_ui->header_font), 1, 0);
    header_grid->addWidget(_merge_field(QStringLiteral("字号"), merge_ui->header_size), 1, 1);
    header_grid->addWidget(_merge_field(QStringLiteral("对齐方式"), merge_ui->header_alignment), 2, 0);
    header_grid->addWidget(_merge_field(QStringLiteral("距上边距"), merge_ui->header_distance.widget), 2, 1);
    header_grid->addWidget(_merge_field(QStringLiteral("下边框样式"), merge_ui->header_border), 3, 0);
    static_cast<QVBoxLayout*>(header->layout())->addLayout(header_grid);
    unified_layout->addWidget(header);

    QFrame* footer = _merge_panel(QStringLiteral("页脚设置"));
    merge_ui->footer_panel = footer;
    auto* footer_grid = new QGridLayout();
    auto* footer_lines = new QWidget(footer);
    // The footer has a column of its own, which the rebuild fills in the same order as the
    // header's.
    merge_ui->footer_lines_column = new QVBoxLayout(footer_lines);
    merge_ui->footer_lines_column->setContentsMargins(0, 0, 0, 0);
    footer_grid->addWidget(_merge_field(QStringLiteral("页脚内容"), footer_lines), 0, 0, 1, 2);
    merge_ui->footer_font = _merge_combo(HeaderFooterSettings::FONT_FAMILIES(), QStringLiteral("宋体"));
    merge_ui->footer_size = _merge_combo(chinese_font_size_names(), QStringLiteral("小五"));
    merge_ui->footer_alignment = _merge_combo(HeaderFooterSettings::ALIGNMENTS(), QStringLiteral("居中"));
    merge_ui->footer_distance = _merge_unit_line(QStringLiteral("1.27"), QStringLiteral("cm"));
    footer_grid->addWidget(_merge_field(QStringLiteral("字体"), merge_ui->footer_font), 1, 0);
    footer_grid->addWidget(_merge_field(QStringLiteral("字号"), merge_ui->footer_size), 1, 1);
    footer_grid->addWidget(_merge_field(QStringLiteral("对齐方式"), merge_ui->footer_alignment), 2, 0);
    footer_grid->addWidget(_merge_field(QStringLiteral("距下边距"), merge_ui->footer_distance.widget), 2, 1);
    static_cast<QVBoxLayout*>(footer->layout())->addLayout(footer_grid);
    unified_layout->addWidget(footer);

    merge_ui->different_first = new QCheckBox(QStringLiteral("首页不同（第一页不显示页眉页脚）"), unified);
    merge_ui->odd_even = new QCheckBox(QStringLiteral("奇偶页不同（支持设置奇偶页不同页眉页脚）"), unified);
    unified_layout->addWidget(indented_row(merge_ui->different_first, 14));
    unified_layout->addWidget(indented_row(merge_ui->odd_even, 14));
    unified_layout->addStretch();
    merge_ui->header_footer_stack->addWidget(unified);

    merge_ui->header_footer_stack->addWidget(
        _merge_note_panel(QStringLiteral("仅保留第一个文档的页眉页脚"),
                          QStringLiteral("合并时使用第一个文档的页眉页脚，其余文档页眉页脚不参与统一配置。")));
    merge_ui->header_footer_stack->addWidget(
        _merge_note_panel(QStringLiteral("移除所有页眉页脚"),
                          QStringLiteral("合并时移除所有文档的页眉页脚，不显示任何页眉页脚配置项。")));
    layout->addWidget(merge_ui->header_footer_stack, 1);

    // idClicked reports clicks by the user. Code that checks a mode button has to call the
    // synchronisation itself.
    connect(merge_ui->header_footer_mode, &QButtonGroup::idClicked, this,
            [this](int) { _sync_merge_header_footer_controls(); });
    // Either check box changes how many text fields are needed, so both lead to a complete rebuild
    // of the header and the footer fields.
    connect(merge_ui->different_first, &QCheckBox::toggled, this,
            [this](bool) { _rebuild_merge_header_footer_content_fields(); });
    connect(merge_ui->odd_even, &QCheckBox::toggled, this,
            [this](bool) { _rebuild_merge_header_footer_content_fields(); });
    // Has to come last. It uses both columns and both check boxes, and then the synchronisation
    // uses the mode group, the stack and the two panels. That synchronisation also moves the stack
    // to page 2, the mode checked at the start.
    _rebuild_merge_header_footer_content_fields();
    return tab;
}

// Replaces the header and footer text fields to fit the two check boxes. With neither checked
// there is one field for each side, with a different first page two, with odd and even pages two,
// and with both three: first, odd, even. The lists keep this order, and together with the two
// flags it is what tells the merge which text belongs to which pages.
void MainWindow::_rebuild_merge_header_footer_content_fields()
{
    auto clear_column = [](QVBoxLayout* column, QList<MergeProtectedVariableLine*>& lines) {
        // The list is emptied together with the widgets. Otherwise _merge_settings could read a
        // line through a pointer whose widget is waiting to be deleted.
        lines.clear();
        // takeAt(0) removes an entry and hands over its ownership, and returns null when the
        // column is empty, which ends the loop. The layout item is deleted at once, but the widget
        // it held is a separate object and is deleted when control is back in the event loop.
        while (QLayoutItem* item = column->takeAt(0)) {
            if (QWidget* widget = item->widget())
                widget->deleteLater();
            delete item;
        }
    };
    clear_column(merge_ui->header_lines_column, merge_ui->header_lines);
    clear_column(merge_ui->footer_lines_column, merge_ui->footer_lines);

    // Adds a field to a column and its line to the matching list in one step, so the order on
    // screen and the order of the texts can't drift apart.
    auto add_line = [this](QVBoxLayout* column, QList<MergeProtectedVariableLine*>& lines,
                           const QString& placeholder) {
        MergeProtectedVariableLine* line = nullptr;
        QWidget* wrapper = _merge_variable_line(placeholder, &line);
        wrapper->setParent(column->parentWidget());
        column->addWidget(wrapper);
        lines << line;
    };
    // The first page's field comes before the general or the odd and even ones. This order has to
    // be the same for headers and footers, since both lists are read with the same flags.
    if (merge_ui->different_first->isChecked()) {
        add_line(merge_ui->header_lines_column, merge_ui->header_lines, QStringLiteral("首页页眉内容"));
        add_line(merge_ui->footer_lines_column, merge_ui->footer_lines, QStringLiteral("首页页脚内容"));
    }
    if (merge_ui->odd_even->isChecked()) {
        add_line(merge_ui->header_lines_column, merge_ui->header_lines, QStringLiteral("奇数页页眉内容"));
        add_line(merge_ui->header_lines_column, merge_ui->header_lines, QStringLiteral("偶数页页眉内容"));
        add_line(merge_ui->footer_lines_column, merge_ui->footer_lines, QStringLiteral("奇数页页脚内容"));
        add_line(merge_ui->footer_lines_column, merge_ui->footer_lines, QStringLiteral("偶数页页脚内容"));
    } else {
        add_line(merge_ui->header_lines_column, merge_ui->header_lines,
                 QStringLiteral("请输入页眉内容（支持变量：{页码}、{总页数}、{日期} 等）"));
        add_line(merge_ui->footer_lines_column, merge_ui->footer_lines,
                 QStringLiteral("请输入页脚内容（支持变量：{页码}、{总页数}、{日期} 等）"));
    }
    // Applies the enabled state of the current mode once the new fields are in place, so that they
    // follow the panel they belong to.
    _sync_merge_header_footer_controls();
}

void MainWindow::_sync_merge_header_footer_controls()
{
    // checkedId gives -1 when no button is checked. qMax turns that into page 0, the mode that
    // leaves headers and footers as they are.
    const int mode = qMax(0, merge_ui->header_footer_mode->checkedId());
    merge_ui->header_footer_stack->setCurrentIndex(mode);
    // The controls take input in mode 1 alone. Their values are kept in the other modes, so
    // switching back shows them unchanged.
    const bool unified = mode == 1;
    merge_ui->header_panel->setEnabled(unified);
    merge_ui->footer_panel->setEnabled(unified);
    merge_ui->different_first->setEnabled(unified);
    merge_ui->odd_even->setEnabled(unified);
}

// Builds the page number tab. The ids 0 to 3 of the mode list again match the order of the stack
// pages: a note, continuous numbers, numbers for each document, and separate blocks for front
// matter and body.
QWidget* MainWindow::_build_merge_page_number_tab()
{
    auto* tab = new QWidget(this);
    // The mode list beside its settings, or above them on a narrow window.
    auto* row = mode_row(tab);
    QBoxLayout* layout = row->box();
    layout->setContentsMargins(18, 16, 18, 12);
    layout->setSpacing(18);
    layout->addWidget(_merge_mode_panel(QStringLiteral("页码处理方式"),
                                        {QStringLiteral("保留原有页码"), QStringLiteral("统一连续编号"),
                                         QStringLiteral("按文档独立编号"), QStringLiteral("自定义分段页码（论文模式）")},
                                        1, &merge_ui->page_number_mode));

    merge_ui->page_number_stack = new QStackedWidget(tab);
    merge_ui->page_number_stack->addWidget(_merge_note_panel(
        QStringLiteral("保留原有页码"), QStringLiteral("合并时保留各文档现有页码设置，不额外修改页码格式。")));

    // Makes a panel with an empty grid and returns the grid through the pointer. The grid goes
    // into the layout before the stretch, so fields added to it later still sit at the top.
    auto grid_panel = [this](const QString& title, QGridLayout** grid) {
        QFrame* panel = _merge_panel(title);
        *grid = new QGridLayout();
        static_cast<QVBoxLayout*>(panel->layout())->addLayout(*grid);
        static_cast<QVBoxLayout*>(panel->layout())->addStretch();
        return panel;
    };

    // One variable serves two panels. The second call to grid_panel points it at a new grid, so
    // the fields of a panel have to be added before the next panel is made.
    QGridLayout* grid = nullptr;
    QFrame* continuous = grid_panel(QStringLiteral("统一连续编号"), &grid);
    // The reference writes the controls straight into merge_ui, where the alignment rule below and
    // _merge_settings find them.
    auto& c = merge_ui->continuous;
    c.start = _merge_spin(1);
    c.format = _merge_combo(MERGE_PAGE_NUM_FORMATS(), MERGE_PAGE_NUM_FORMATS()[0]);
    c.position = _merge_combo(MERGE_PAGE_NUM_POSITIONS(), MERGE_PAGE_NUM_POSITIONS()[0]);
    c.font = _merge_combo(HeaderFooterSettings::FONT_FAMILIES(), QStringLiteral("宋体"));
    c.size = _merge_combo(chinese_font_size_names(), QStringLiteral("小五"));
    c.alignment = _merge_combo(HeaderFooterSettings::ALIGNMENTS(), QStringLiteral("居中"));
    grid->addWidget(_merge_field(QStringLiteral("起始页码"), c.start), 0, 0);
    grid->addWidget(_merge_field(QStringLiteral("页码格式"), c.format), 0, 1);
    grid->addWidget(_merge_field(QStringLiteral("页码位置"), c.position), 1, 0);
    grid->addWidget(_merge_field(QStringLiteral("字体"), c.font), 1, 1);
    grid->addWidget(_merge_field(QStringLiteral("字号"), c.size), 2, 0);
    grid->addWidget(_merge_field(QStringLiteral("对齐方式"), c.alignment), 2, 1);
    merge_ui->page_number_stack->addWidget(continuous);
    // The alignment places a number at a centred position; the left, right,
    // inner and outer positions decide the side themselves.
    auto sync_alignment = [this] {
        // The decision rests on the wording of the entry: a position whose text ends in "居中"
        // enables the alignment. Renaming the entries of MERGE_PAGE_NUM_POSITIONS() therefore
        // affects this rule.
        const QString position = merge_ui->continuous.position->currentText();
        merge_ui->continuous.alignment->setEnabled(position.endsWith(QStringLiteral("居中")));
    };
    connect(c.position, &QComboBox::currentTextChanged, this, sync_alignment);
    // The list was filled before the connection was made, so no signal has come yet. This call
    // sets the state for the first entry.
    sync_alignment();

    // Numbering by document takes the same kinds of settings, except that it offers no alignment.
    // The start value applies to every document in turn, as its label says.
    QFrame* per_document = grid_panel(QStringLiteral("按文档独立编号"), &grid);
    auto& d = merge_ui->per_document;
    d.start = _merge_spin(1);
    d.format = _merge_combo(MERGE_PAGE_NUM_FORMATS(), MERGE_PAGE_NUM_FORMATS()[0]);
    d.position = _merge_combo(MERGE_PAGE_NUM_POSITIONS(), MERGE_PAGE_NUM_POSITIONS()[0]);
    d.font = _merge_combo(HeaderFooterSettings::FONT_FAMILIES(), QStringLiteral("宋体"));
    d.size = _merge_combo(chinese_font_size_names(), QStringLiteral("小五"));
    grid->addWidget(_merge_field(QStringLiteral("每个文档起始页码"), d.start), 0, 0);
    grid->addWidget(_merge_field(QStringLiteral("页码格式"), d.format), 0, 1);
    grid->addWidget(_merge_field(QStringLiteral("页码位置"), d.position), 1, 0);
    grid->addWidget(_merge_field(QStringLiteral("字体"), d.font), 1, 1);
    grid->addWidget(_merge_field(QStringLiteral("字号"), d.size), 2, 0);
    merge_ui->page_number_stack->addWidget(per_document);

    QFrame* thesis = _merge_panel(QStringLiteral("自定义分段页码（论文模式）"));
    auto* thesis_layout = static_cast<QVBoxLayout*>(thesis->layout());
    // Creates the three fields of a block and stores them in the given controls. The start is a
    // text line here and not a number field, because it is written in the style of the block's
    // numbers, such as "I" for the front matter.
    auto thesis_block = [&](const QString& label, MergeNumberingControls& block, const QString& format,
                            const QString& start) {
        thesis_layout->addWidget(_merge_section_title(label, thesis));
        auto* block_grid = new QGridLayout();
        block.format = _merge_combo(MERGE_PAGE_NUM_FORMATS(), format);
        block.start_text = _merge_line(start);
        block.position = _merge_combo(MERGE_PAGE_NUM_POSITIONS(), MERGE_PAGE_NUM_POSITIONS()[0]);
        block_grid->addWidget(_merge_field(QStringLiteral("页码格式"), block.format), 0, 0);
        block_grid->addWidget(_merge_field(QStringLiteral("起始页码"), block.start_text), 0, 1);
        block_grid->addWidget(_merge_field(QStringLiteral("页码位置"), block.position), 1, 0);
        thesis_layout->addLayout(block_grid);
    };
    // The format text must match an entry of MERGE_PAGE_NUM_FORMATS() exactly. With a different
    // spelling _merge_combo would leave the first entry selected, and the format would no longer
    // fit the start "I".
    thesis_block(QStringLiteral("前置部分页码配置"), merge_ui->front_matter, QStringLiteral("I, II, III, ..."),
                 QStringLiteral("I"));
    thesis_block(QStringLiteral("正文部分页码配置"), merge_ui->body, QStringLiteral("1, 2, 3, ..."),
                 QStringLiteral("1"));
    thesis_layout->addStretch();
    merge_ui->page_number_stack->addWidget(thesis);
    // Puts the stack on the page of the mode checked above. The connection below doesn't do this
    // at the start, because the initial check mark isn't a click.
    merge_ui->page_number_stack->setCurrentIndex(1);
    layout->addWidget(merge_ui->page_number_stack, 1);
    connect(merge_ui->page_number_mode, &QButtonGroup::idClicked, merge_ui->page_number_stack,
            &QStackedWidget::setCurrentIndex);
    return tab;
}

// Builds the contents tab: the mode list, a stack with a page for each of the four modes, and a
// frame of extra options below the stack. The frame stands outside the stack because two modes
// that are not neighbours share it.
QWidget* MainWindow::_build_merge_toc_tab()
{
    auto* tab = new QWidget(this);
    // The mode list beside its settings, or above them on a narrow window.
    auto* row = mode_row(tab);
    QBoxLayout* layout = row->box();
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(18);
    layout->addWidget(_merge_mode_panel(QStringLiteral("目录处理方式"),
                                        {QStringLiteral("保留所有文档原有目录"),
                                         QStringLiteral("合并后自动生成统一目录"), QStringLiteral("移除所有目录"),
                                         QStringLiteral("仅保留第一个文档的目录")},
                                        1, &merge_ui->toc_mode));

    merge_ui->toc_stack = new QStackedWidget(tab);
    merge_ui->toc_stack->addWidget(_merge_note_panel(QStringLiteral("保留所有文档原有目录"),
                                                     QStringLiteral("合并时保留各文档原有目录，不生成新的统一目录。")));

    // Page 1, which holds the settings for a generated contents. It is the mode checked at the
    // start.
    auto* generate = new QWidget(tab);
    auto* generate_layout = new QVBoxLayout(generate);
    generate_layout->setContentsMargins(0, 0, 0, 0);
    generate_layout->setSpacing(12);

    auto* inner = new QFrame(generate);
    inner->setObjectName(QStringLiteral("mergeInnerPanel"));
    auto* inner_layout = new QVBoxLayout(inner);
    inner_layout->setContentsMargins(14, 12, 14, 12);
    inner_layout->setSpacing(10);
    inner_layout->addWidget(_merge_section_title(QStringLiteral("合并后自动生成统一目录设置"), inner));
    auto* level_row = new QHBoxLayout();
    // The levels go to the merge as the displayed text, such as "1-3级", and not as numbers, so the
    // wording of the entries is part of the data.
    merge_ui->toc_levels = _merge_combo(MERGE_TOC_LEVELS(), QStringLiteral("1-3级"));
    merge_ui->toc_title = _merge_line(QStringLiteral("目录"));
    level_row->addWidget(_merge_field(QStringLiteral("目录级别"), merge_ui->toc_levels));
    level_row->addWidget(_merge_field(QStringLiteral("目录标题"), merge_ui->toc_title));
    inner_layout->addLayout(level_row);
    inner_layout->addWidget(_merge_section_title(QStringLiteral("目录格式设置"), inner));
    auto* format_grid = new QGridLayout();
    merge_ui->toc_font = _merge_combo(HeaderFooterSettings::FONT_FAMILIES(), QStringLiteral("宋体"));
    merge_ui->toc_size = _merge_combo(chinese_font_size_names(), QStringLiteral("小五"));
    merge_ui->toc_alignment = _merge_combo(HeaderFooterSettings::ALIGNMENTS(), QStringLiteral("居中"));
    merge_ui->toc_page_style = _merge_combo(MERGE_TOC_PAGE_STYLES(), MERGE_TOC_PAGE_STYLES()[0]);
    merge_ui->toc_indent = _merge_combo(MERGE_TOC_INDENTS(), QStringLiteral("悬挂缩进"));
    format_grid->addWidget(_merge_field(QStringLiteral("字体"), merge_ui->toc_font), 0, 0);
    format_grid->addWidget(_merge_field(QStringLiteral("字号"), merge_ui->toc_size), 0, 1);
    format_grid->addWidget(_merge_field(QStringLiteral("对齐方式"), merge_ui->toc_alignment), 1, 0);
    format_grid->addWidget(_merge_field(QStringLiteral("页码样式"), merge_ui->toc_page_style), 1, 1);
    format_grid->addWidget(_merge_field(QStringLiteral("缩进设置"), merge_ui->toc_indent), 2, 0);
    inner_layout->addLayout(format_grid);
    inner_layout->addWidget(_merge_section_title(QStringLiteral("目录位置"), inner));
    merge_ui->toc_at_start = new QRadioButton(QStringLiteral("插入到文档开头"), inner);
    merge_ui->toc_at_start->setChecked(true);
    merge_ui->toc_after_first = new QRadioButton(QStringLiteral("插入到第一个文档目录后"), inner);
    // Groups the two position buttons. _merge_settings looks at the second one alone and passes 1
    // for it, or 0 for the start of the document.
    auto* position_group = new QButtonGroup(inner);
    position_group->addButton(merge_ui->toc_at_start);
    position_group->addButton(merge_ui->toc_after_first);
    inner_layout->addWidget(merge_ui->toc_at_start);
    inner_layout->addWidget(merge_ui->toc_after_first);
    generate_layout->addWidget(inner);

    merge_ui->toc_page_break = new QCheckBox(QStringLiteral("目录与正文分页（目录结束后自动插入分页符）"), generate);
    merge_ui->toc_page_break->setChecked(true);
    merge_ui->toc_hide_appendix = new QCheckBox(QStringLiteral("隐藏目录中的附件/附录章节"), generate);
    merge_ui->toc_hide_appendix->setToolTip(
        QStringLiteral("目录只列出第一个“附录”或“附件”标题之前的标题"));
    generate_layout->addWidget(indented_row(merge_ui->toc_page_break, 14));
    generate_layout->addWidget(indented_row(merge_ui->toc_hide_appendix, 14));
    auto* note = new QLabel(
        QStringLiteral("自动生成目录将基于标题样式识别，建议文档标题使用统一格式，以保证目录准确性。"), generate);
    note->setObjectName(QStringLiteral("mergeNote"));
    note->setWordWrap(true);
    generate_layout->addWidget(note);
    generate_layout->addStretch();
    merge_ui->toc_stack->addWidget(generate);

    merge_ui->toc_stack->addWidget(_merge_note_panel(QStringLiteral("移除所有目录"),
                                                     QStringLiteral("合并时移除所有文档目录，不显示目录配置项。")));
    merge_ui->toc_stack->addWidget(
        _merge_note_panel(QStringLiteral("仅保留第一个文档的目录"),
                          QStringLiteral("合并时仅保留第一个文档的目录，其余目录不参与统一配置。")));
    // Shows the page of the initially checked mode 1, since that check mark sends no click signal
    // to the stack.
    merge_ui->toc_stack->setCurrentIndex(1);
    // The auxiliary options act on the contents the documents keep (modes
    // "保留所有文档原有目录" and "仅保留第一个文档的目录"); a generated
    // contents is always updated and styled, a removed one has none.
    auto* auxiliary = new QFrame(tab);
    auxiliary->setObjectName(QStringLiteral("mergeInnerPanel"));
    auto* auxiliary_layout = new QVBoxLayout(auxiliary);
    auxiliary_layout->setContentsMargins(14, 10, 14, 10);
    auxiliary_layout->setSpacing(8);
    auxiliary_layout->addWidget(_merge_section_title(QStringLiteral("辅助选项（保留目录时适用）"), auxiliary));
    merge_ui->toc_update_pages =
        new QCheckBox(QStringLiteral("自动更新目录页码（确保与合并后的文档一致）"), auxiliary);
    merge_ui->toc_update_pages->setChecked(true);
    merge_ui->toc_sync_format = new QCheckBox(QStringLiteral("同步目录格式为统一样式"), auxiliary);
    auxiliary_layout->addWidget(merge_ui->toc_update_pages);
    auxiliary_layout->addWidget(merge_ui->toc_sync_format);

    // Mode 1 is checked at the start and doesn't use these options, so the frame begins hidden, in
    // line with the rule in the handler below.
    auxiliary->setVisible(false);
    auto* right = new QVBoxLayout();
    right->setSpacing(12);
    right->addWidget(merge_ui->toc_stack, 1);
    right->addWidget(auxiliary);
    layout->addLayout(right, 1);
    connect(merge_ui->toc_mode, &QButtonGroup::idClicked, merge_ui->toc_stack, &QStackedWidget::setCurrentIndex);
    // Ids 0 and 3 are the two modes that keep an existing contents. For 1 and 2 the frame is
    // hidden but its check marks remain, and _merge_settings passes them on in either case.
    connect(merge_ui->toc_mode, &QButtonGroup::idClicked, auxiliary,
            [auxiliary](int id) { auxiliary->setVisible(id == 0 || id == 3); });
    return tab;
}

// ---------------------------------------------------------------------------
// The file list

QString MainWindow::_format_file_size(qint64 bytes)
{
    // Picks the unit by powers of 1024, each limit included: 1048576 bytes give "1.00 MB", 1536
    // give "1.5 KB" and 1023 give "1023 B". The unit is chosen before rounding, so 1048575 bytes
    // still read "1024.0 KB".
    if (bytes >= 1048576)
        return QString::number(bytes / 1048576.0, 'f', 2) + QStringLiteral(" MB");
    if (bytes >= 1024)
        return QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" B");
}

// Common entry for files from the dialogs and the drop area. FileHandler::scan_files sorts the
// paths into valid and skipped ones; the valid ones are appended in the order of the scan, which
// becomes the merge order until the user changes it.
void MainWindow::_merge_add_paths(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    const ScanResult scan = FileHandler::scan_files(paths);
    int added = 0;
    for (const QString& path : scan.valid) {
        // A path that is already listed is passed over, compared as an exact string. It counts
        // neither as added nor as skipped: three valid paths of which one is known give "已添加 2
        // 个文档".
        if (merge_files.contains(path))
            continue;
        merge_files << path;
        ++added;
    }
    _refresh_merge_table();
    QString status = QStringLiteral("已添加 %1 个文档").arg(added);
    if (!scan.skipped.isEmpty())
        status += QStringLiteral("，跳过 %1 个").arg(scan.skipped.size());
    // The status and the table are up to date before the message box opens, so the user sees the
    // result behind it. The box lists at most ten skipped entries, while the status text gives the
    // full number.
    _set_merge_status(status);
    if (!scan.skipped.isEmpty())
        _message(QMessageBox::Warning, QStringLiteral("部分文件未导入"), scan.skipped.mid(0, 10).join(QLatin1Char('\n')));
}

// Rebuilds the table from merge_files after a change to the list. The row buttons carry their row
// number from the moment they are made, so the rows can't be patched one at a time: after a move
// or removal the numbers of other rows would be out of date.
void MainWindow::_refresh_merge_table()
{
    QTableWidget* table = merge_ui->file_table;
    // Going to zero rows first discards the old items and button cells, so no button with an old
    // row number stays in the table.
    table->setRowCount(0);
    table->setRowCount(merge_files.size());
    for (int row = 0; row < merge_files.size(); ++row) {
        const QFileInfo info(merge_files[row]);
        // The state shown is that of this moment. A file deleted later keeps its "就绪" until the
        // next refresh, which is why _check_merge_ready looks at the disk again before a run.
        const bool exists = info.exists();
        auto centred = [](const QString& text) {
            auto* item = new QTableWidgetItem(text);
            item->setTextAlignment(Qt::AlignCenter);
            return item;
        };
        table->setItem(row, 0, centred(QString::number(row + 1)));
        auto* name = new QTableWidgetItem(info.fileName());
        name->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        name->setToolTip(merge_files[row]);
        table->setItem(row, 1, name);
        // A missing file is shown as "0 B", without asking for the size of something that isn't
        // there.
        table->setItem(row, 2, centred(_format_file_size(exists ? info.size() : 0)));
        QTableWidgetItem* state = centred(exists ? QStringLiteral("●  就绪") : QStringLiteral("文件不存在"));
        if (exists)
            state->setForeground(QColor(QStringLiteral("#15803d")));
        table->setItem(row, 3, state);

        auto* cell = new QWidget(table);
        auto* cell_layout = new QHBoxLayout(cell);
        cell_layout->setContentsMargins(ROW_BUTTON_MARGIN, 0, ROW_BUTTON_MARGIN, 0);
        cell_layout->setSpacing(ROW_BUTTON_SPACING);
        cell->setStyleSheet(QStringLiteral("QPushButton#mergeTableButton { padding: 0px; min-width: 0px; }"));
        // Makes one button of the row. The lambda refers to variables of the current loop pass and
        // is used within that pass, whereas the click handlers below outlive it and therefore copy
        // what they need.
        auto make = [&, cell, cell_layout](const char* icon, const QString& action) {
            auto* button = new QPushButton(cell);
            button->setObjectName(QStringLiteral("mergeTableButton"));
            // The icon is stored by name and not loaded here. _update_merge_row_icons reads the
            // name again to pick the picture for the current theme.
            button->setProperty("rowIcon", QString::fromLatin1(icon));
            button->setIconSize(QSize(16, 16));
            button->setFixedSize(ROW_BUTTON_SIZE, ROW_BUTTON_SIZE);
            button->setCursor(Qt::PointingHandCursor);
            button->setToolTip(action);
            button->setAccessibleName(action + QLatin1Char(' ') + info.fileName());
            cell_layout->addWidget(button);
            return button;
        };
        // The preview handler gets its own copy of the path, so it doesn't depend on the row's
        // position in the list.
        const QString path = merge_files[row];
        QPushButton* open = make("row-preview", QStringLiteral("预览"));
        QPushButton* up = make("row-up", QStringLiteral("上移"));
        QPushButton* down = make("row-down", QStringLiteral("下移"));
        QPushButton* remove = make("row-delete", QStringLiteral("删除"));
        // The first row can't go up and the last can't go down. With a single file both buttons
        // are off.
        up->setEnabled(row > 0);
        down->setEnabled(row < merge_files.size() - 1);
        // Opening a file leaves the table as it is, so this handler can run directly, unlike the
        // three that follow.
        connect(open, &QPushButton::clicked, this, [this, path] { _open_file(path); });
        // Queued: the buttons live in the table that these handlers rebuild.
        connect(up, &QPushButton::clicked, this, [this, row] { _merge_move_file(row, -1); }, Qt::QueuedConnection);
        connect(down, &QPushButton::clicked, this, [this, row] { _merge_move_file(row, 1); }, Qt::QueuedConnection);
        connect(remove, &QPushButton::clicked, this, [this, row] { _merge_remove_file(row); }, Qt::QueuedConnection);
        table->setCellWidget(row, 4, cell);
    }
    // Runs after the cells are in the table because it finds the buttons by searching below it.
    _update_merge_row_icons();
    // A changed list makes the earlier progress meaningless, so the display goes back to the
    // start: "0 / 3" for three files, "— / —" for none.
    _update_merge_progress(0, merge_files.size());
}

// Loads the icon of each row button for the current theme. The name comes from the button's
// property, and the dark theme adds a suffix: "row-up" becomes "row-up-dark". Without a table
// there are no buttons, and the call returns.
void MainWindow::_update_merge_row_icons()
{
    if (!merge_ui->file_table)
        return;
    const QString shade = current_theme == QLatin1String("dark") ? QStringLiteral("-dark") : QString();
    for (QPushButton* button : merge_ui->file_table->findChildren<QPushButton*>(QStringLiteral("mergeTableButton"))) {
        const QString icon = button->property("rowIcon").toString();
        button->setIcon(QIcon(load_resource_pixmap(resource_dir, icon + shade, 16)));
    }
}

void MainWindow::_merge_move_file(int row, int offset)
{
    // Both positions are checked again although the end buttons are disabled. The clicks arrive
    // through the event queue, and the list may have changed since. An offset of -1 in row 2 swaps
    // rows 2 and 1; a target outside the list changes nothing.
    const int target = row + offset;
    if (row < 0 || row >= merge_files.size() || target < 0 || target >= merge_files.size())
        return;
    merge_files.swapItemsAt(row, target);
    _refresh_merge_table();
    _set_merge_status(QStringLiteral("已调整合并顺序"));
}

void MainWindow::_merge_remove_file(int row)
{
    // The same check for a queued click: after a double click on the last row, the second call may
    // find that the row is gone.
    if (row < 0 || row >= merge_files.size())
        return;
    // takeAt returns the path while removing it, so the file name is still at hand for the status
    // text after the refresh.
    const QString removed = merge_files.takeAt(row);
    _refresh_merge_table();
    _set_merge_status(QStringLiteral("已移除：") + QFileInfo(removed).fileName());
}

void MainWindow::_merge_reset()
{
    merge_files.clear();
    merge_ui->mode->setCurrentIndex(0);
    merge_ui->keep_format->setChecked(true);
    merge_ui->page_break->setChecked(true);
    merge_ui->first_page_blank->setChecked(false);
    _refresh_merge_table();
    _set_merge_status(QStringLiteral("已重置文档合并设置"));
}

// ---------------------------------------------------------------------------
// A run

void MainWindow::_update_merge_progress(int current, int total)
{
    // Whole-number division rounds down: 1 of 3 gives 33, 2 of 3 gives 66, and 100 is reached when
    // the two counts are equal. A total of 0 is caught first, which avoids a division by zero.
    const int percent = total > 0 ? current * 100 / total : 0;
    merge_ui->progress->setValue(percent);
    merge_ui->percent->setText(QString::number(percent) + QStringLiteral("%"));
    merge_ui->count->setText(total > 0 ? QStringLiteral("%1 / %2").arg(current).arg(total)
                                       : QStringLiteral("— / —"));
}

void MainWindow::_set_merge_status(const QString& text)
{
    merge_ui->status->setText(text);
}

// Shared check of the preview and the real run. It tells the user the reason itself, so the
// callers simply return when it fails. It covers the number of files and their presence on disk,
// not whether they can be read as documents.
bool MainWindow::_check_merge_ready()
{
    if (merge_files.size() < 2) {
        _message(QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("请至少添加 2 个 Word 文档再合并"));
        return false;
    }
    QStringList missing;
    for (const QString& path : merge_files) {
        // The loop collects all missing files before reporting, so the user can deal with them
        // together. The message shows the first ten.
        if (!QFileInfo::exists(path))
            missing << path;
    }
    if (!missing.isEmpty()) {
        _message(QMessageBox::Warning, QStringLiteral("文件不存在"), missing.mid(0, 10).join(QLatin1Char('\n')));
        return false;
    }
    return true;
}

// Reads the fields in list order and keeps empty ones as empty strings. Dropping them would move
// the following texts to another kind of page, since a text is identified by its position.
QStringList MainWindow::_variable_texts(const QList<MergeProtectedVariableLine*>& lines)
{
    QStringList texts;
    for (const MergeProtectedVariableLine* line : lines)
        texts << line->text();
    return texts;
}

// Takes a snapshot of the four tabs as plain values, so the merge doesn't touch the widgets.
// Settings of modes that aren't selected are copied as well; the mode fields tell which ones
// count. Most lists are passed as their displayed text, so changing an entry's wording also
// changes what the merge receives.
MergeSettings MainWindow::_merge_settings() const
{
    MergeSettings s;
    const MergeControls& ui = *merge_ui;
    s.merge_mode = ui.mode->currentText();
    s.keep_source_format = ui.keep_format->isChecked();
    s.page_break_enabled = ui.page_break->isChecked();
    s.first_page_blank = ui.first_page_blank->isChecked();
    // The template path is passed even when the first document is the base. The 0 or 1 here says
    // which of the two applies.
    s.unified_base = ui.unified_base_template->isChecked() ? 1 : 0;
    s.unified_template = ui.unified_template_path;
    s.unified_font = ui.unified_font->currentText();
    s.unified_size = ui.unified_size->currentText();
    s.unified_line_spacing = ui.unified_line_spacing->currentText();
    s.revision_base = ui.revision_each->isChecked() ? 1 : 0;
    s.keep_revisions = ui.revision_keep_marks->isChecked();
    s.mark_revision_source = ui.revision_mark_source->isChecked();

    // The number is the id given by _merge_mode_panel, counted from 0 in the order of the labels.
    // The page number and contents modes below work the same way.
    s.header_footer_mode = ui.header_footer_mode->checkedId();
    s.header_texts = _variable_texts(ui.header_lines);
    s.footer_texts = _variable_texts(ui.footer_lines);
    s.header_font = ui.header_font->currentText();
    s.header_size = ui.header_size->currentText();
    s.header_alignment = ui.header_alignment->currentText();
    // Distances go over as typed, with the unit beside them. Nothing is converted here, so "1.27"
    // and "cm" reach the merge as two texts.
    s.header_distance = ui.header_distance.value->text();
    s.header_distance_unit = ui.header_distance.unit->currentText();
    s.header_border_style = ui.header_border->currentText();
    s.footer_font = ui.footer_font->currentText();
    s.footer_size = ui.footer_size->currentText();
    s.footer_alignment = ui.footer_alignment->currentText();
    s.footer_distance = ui.footer_distance.value->text();
    s.footer_distance_unit = ui.footer_distance.unit->currentText();
    s.different_first_page = ui.different_first->isChecked();
    s.different_odd_even = ui.odd_even->isChecked();

    s.page_number_mode = ui.page_number_mode->checkedId();
    s.continuous_start = ui.continuous.start->value();
    s.continuous_format = ui.continuous.format->currentText();
    s.continuous_position = ui.continuous.position->currentText();
    s.continuous_font = ui.continuous.font->currentText();
    s.continuous_size = ui.continuous.size->currentText();
    s.continuous_alignment = ui.continuous.alignment->currentText();
    s.per_document_start = ui.per_document.start->value();
    s.per_document_format = ui.per_document.format->currentText();
    s.per_document_position = ui.per_document.position->currentText();
    s.per_document_font = ui.per_document.font->currentText();
    s.per_document_size = ui.per_document.size->currentText();
    s.front_format = ui.front_matter.format->currentText();
    // The thesis blocks pass their start as text, since "I" is a valid entry there. The two modes
    // above pass whole numbers from 1 to 999.
    s.front_start = ui.front_matter.start_text->text();
    s.front_position = ui.front_matter.position->currentText();
    s.body_format = ui.body.format->currentText();
    s.body_start = ui.body.start_text->text();
    s.body_position = ui.body.position->currentText();

    s.toc_mode = ui.toc_mode->checkedId();
    s.toc_level = ui.toc_levels->currentText();
    s.toc_title = ui.toc_title->text();
    s.toc_font = ui.toc_font->currentText();
    s.toc_size = ui.toc_size->currentText();
    s.toc_alignment = ui.toc_alignment->currentText();
    s.toc_page_style = ui.toc_page_style->currentText();
    s.toc_indent = ui.toc_indent->currentText();
    s.toc_position = ui.toc_after_first->isChecked() ? 1 : 0;
    s.toc_update_page_numbers = ui.toc_update_pages->isChecked();
    s.toc_sync_format = ui.toc_sync_format->isChecked();
    s.toc_page_break = ui.toc_page_break->isChecked();
    s.toc_hide_appendix = ui.toc_hide_appendix->isChecked();
    return s;
}

// Switches the page between idle and running. The flag and the disabled controls work together:
// events are processed during a run, so clicks can still arrive, and the preview and start
// handlers check the flag as well.
void MainWindow::_set_merge_running(bool running)
{
    merge_running = running;
    // The controls have different types, so they are cast to QWidget to form one list. The cancel
    // button is left out on purpose of function: it has to work while the flag is set.
    for (QWidget* widget : {static_cast<QWidget*>(merge_ui->preview), static_cast<QWidget*>(merge_ui->start),
                            static_cast<QWidget*>(merge_ui->reset), static_cast<QWidget*>(merge_ui->add_files),
                            static_cast<QWidget*>(merge_ui->add_folder), static_cast<QWidget*>(merge_ui->clear_list),
                            static_cast<QWidget*>(merge_ui->file_table)})
        widget->setEnabled(!running);
}

// Runs one merge from start to end and returns true if the output was saved. It blocks its caller,
// but the progress callback keeps the window alive. Cancelled and failed runs are reported here;
// after a success the caller sets the final status, because a preview and a saved file need
// different texts.
bool MainWindow::_merge_documents(const QString& output_path)
{
    // Clears a cancel request left from earlier. Without this, a click on the cancel button while
    // nothing ran would stop the new merge at its first callback.
    merge_cancel_requested = false;
    // The run works on a copy, because events handled during the merge could change merge_files.
    // The copy also keeps the total used for the progress display the same to the end.
    const QStringList files = merge_files;
    _set_merge_status(QStringLiteral("正在合并文档..."));
    _update_merge_progress(0, files.size());
    _set_merge_running(true);

    // The settings are read before the first callback lets events run. Changes made in the tabs
    // during the merge therefore don't affect it.
    const MergeSettings settings = _merge_settings();
    // The engine calls back between documents: the window shows progress,
    // lets pending events run (so that "取消合并" works) and answers whether
    // to go on.
    auto progress = [this](int done, int total) {
        // The display is updated before the events are processed, so the repaint happens in the
        // same call. The flag is read last, so that a click handled just now already counts.
        _update_merge_progress(done, total);
        QCoreApplication::processEvents();
        return !merge_cancel_requested;
    };
    MergeResult outcome;
    try {
        outcome = merge_documents(files, settings, output_path, progress);
    } catch (const std::exception& e) {
        outcome.status = MergeResult::Status::Failed;
        outcome.message = QString::fromUtf8(e.what());
    }
    _set_merge_running(false);

    bool saved = false;
    switch (outcome.status) {
    case MergeResult::Status::Stopped:
        _set_merge_status(QStringLiteral("合并已取消"));
        break;
    case MergeResult::Status::Failed:
        _message(QMessageBox::Critical, QStringLiteral("合并失败"), QStringLiteral("文档合并失败：") + outcome.message);
        _set_merge_status(QStringLiteral("合并失败"));
        break;
    case MergeResult::Status::Saved:
        // Fills the bar to 100% whatever the last callback reported, for example "3 / 3" for three
        // files.
        _update_merge_progress(files.size(), files.size());
        saved = true;
        break;
    }
    // A close that was held back until the run ended is carried out now. The flag is cleared first
    // so that it acts once, and the queued call lets this method return before the window closes.
    if (merge_close_pending) {
        merge_close_pending = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    return saved;
}

// Merges into a file in the temporary folder and opens it. The path is not asked for, and the
// LibreOffice steps of _merge_start are not run, so the preview shows the merged document without
// them.
void MainWindow::_merge_preview()
{
    // The running flag is checked first, so a second click during a run is dropped without a
    // message box.
    if (merge_running || !_check_merge_ready())
        return;
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(MERGE_PREVIEW_NAME);
    if (!_merge_documents(path))
        return;
    // Recorded after the merge has succeeded, so a cancelled or failed run leaves the path of the
    // previous result in place.
    merge_last_output = path;
    // The file exists even if no program could open it. In that case the status gives the path, so
    // the user can find it.
    if (_open_file(path))
        _set_merge_status(QStringLiteral("已生成预览文档"));
    else
        _set_merge_status(QStringLiteral("已生成预览文档，但无法打开：") + path);
}

// The suggestion is derived from the first file in the list and so changes with the order. An
// empty list gives an empty text.
QString MainWindow::_merge_default_output() const
{
    return merge_files.isEmpty() ? QString() : merge::default_output_path(merge_files.first());
}

// Runs a real merge: choose the target, complete its name, make sure it is none of the inputs, ask
// before replacing if the dialog couldn't, merge, and then do the layout steps. The checks stand
// before the merge because afterwards the target would already be written.
void MainWindow::_merge_start()
{
    if (merge_running || !_check_merge_ready())
        return;
    QString path = hooks_.choose_save_file(this, QStringLiteral("保存合并后的 Word 文档"), _merge_default_output(),
                                           QStringLiteral("Word 文档 (*.docx)"));
    if (path.isEmpty())
        return;
    bool confirmed_by_dialog = true;
    // The comparison ignores case, so "报告.DOCX" is kept, while "报告" becomes "报告.docx" and "报告.doc"
    // becomes "报告.doc.docx".
    if (!path.endsWith(QStringLiteral(".docx"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".docx");
        // The dialog asked about the name without the suffix, if at all.
        confirmed_by_dialog = false;
    }
    // The target is compared with each input in two ways. The absolute path catches the same
    // spelling, and the canonical path resolves symbolic links. canonicalFilePath is empty for a
    // file that doesn't exist, so the empty case is ruled out first; otherwise a missing input and
    // a new target would count as equal.
    const QString target = QFileInfo(path).absoluteFilePath();
    for (const QString& input : merge_files) {
        const QFileInfo in(input);
        if (in.absoluteFilePath() == target ||
            (!in.canonicalFilePath().isEmpty() && in.canonicalFilePath() == QFileInfo(path).canonicalFilePath())) {
            _message(QMessageBox::Warning, QStringLiteral("无法保存"),
                     QStringLiteral("合并结果不能覆盖待合并的文档：") + path);
            return;
        }
    }
    // Asks when the suffix was added here and a file of the completed name exists. For a name that
    // already had its suffix, the question is left to the save dialog. An answer other than yes
    // ends the run before anything is written.
    if (!confirmed_by_dialog && QFileInfo::exists(path) &&
        _message(QMessageBox::Question, QStringLiteral("文件已存在"),
                 QStringLiteral("文件已存在，是否替换？\n") + path, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
        return;
    if (!_merge_documents(path))
        return;
    merge_last_output = path;
    // The closing message is put together step by step: the saved path, the PDF if there is one,
    // and then the notices of the layout steps, one to a line.
    QString done = QStringLiteral("已生成合并文档：\n") + path;
    const PagesOutcome pages = _merge_layout_steps(path);
    if (!pages.pdf_path.isEmpty())
        done += QStringLiteral("\nPDF：") + pages.pdf_path;
    for (const QString& notice : pages.notices)
        done += QStringLiteral("\n") + notice;
    // The status is set before the message box, which blocks until it is closed. The text behind
    // it then already says that the run is over.
    _set_merge_status(QStringLiteral("合并完成"));
    _message(QMessageBox::Information, QStringLiteral("合并完成"), done);
}

// Runs the optional LibreOffice steps on the saved file. With neither option in effect it returns
// an empty outcome, from which _merge_start adds nothing to its message. It sets the running state
// again, because _merge_documents has already ended its own.
PagesOutcome MainWindow::_merge_layout_steps(const QString& path)
{
    PagesRequest request;
    request.update_pages = merge_ui->update_pages->isEnabled() && merge_ui->update_pages->isChecked();
    request.export_pdf = merge_ui->export_pdf->isEnabled() && merge_ui->export_pdf->isChecked();
    if (!request.update_pages && !request.export_pdf)
        return {};
    // The merged file is saved; the layout only adds to it. "取消合并"
    // stops the layout and keeps the file as saved.
    request.build_empty_contents = true;
    request.overwrite_pdf = false;
    // Cleared again for this second stage. A cancel click that came after the last callback of the
    // merge would otherwise stop the layout before it began.
    merge_cancel_requested = false;
    // Does the same job as the progress callback of the merge: it lets waiting events run and then
    // answers from the flag. The cancel button therefore works in both stages.
    request.control.keep_going = [this] {
        QCoreApplication::processEvents();
        return !merge_cancel_requested;
    };
    _set_merge_status(QStringLiteral("正在用 LibreOffice 排版合并结果..."));
    _set_merge_running(true);
    const PagesOutcome outcome = update_saved_file(path, request);
    // Has to follow the call directly, so that the controls are usable again before _merge_start
    // shows its message.
    _set_merge_running(false);
    return outcome;
}

void MainWindow::_merge_cancel()
{
    // Sets a flag and returns; nothing is stopped here. The run sees the flag at its next
    // callback, so the current document is still finished first. The click itself gets through
    // because that callback processes events. When the merge stops, _merge_documents replaces this
    // status text.
    merge_cancel_requested = true;
    _set_merge_status(QStringLiteral("正在取消合并任务"));
}

}  // namespace quorvane
