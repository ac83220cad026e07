/*
 * Builds the main window and the small services its pages share. A navigation column switches a
 * stack of three workspaces: file processing, template settings and document merging. Construction
 * goes from the outside in, each builder returning a widget that its caller places in a layout,
 * and storing in members the controls needed later; icons come from resource_dir, which must
 * therefore be set first. Message boxes and external programs are reached through hooks_, so they
 * can be replaced without touching the callers. A program that fails to open a document is
 * reported either at once or later through a callback.
 */
#include "app/main_window.h"

#include "features/body_style_batch/dialog.h"
#include "ui/caption_settings.h"
#include "ui/cover_settings.h"
#include "ui/document_viewer.h"
#include "ui/heading_settings.h"
#include "ui/layout_boxes.h"
#include "ui/toc_settings.h"
#include "ui/file_area.h"
#include "ui/header_footer_settings.h"
#include "ui/resource_paths.h"
#include "ui/reflow_row.h"
#include "ui/save_dialog.h"
#include "ui/template_apply.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quorvane {

const QString MainWindow::APP_NAME = QStringLiteral("Quorvane");
const QString MainWindow::VERSION = QStringLiteral("2.1.0");

namespace {

// The position in this list is the navigation button's id, the page's index in workspace_stack and
// the key to the title bar text. The pages have to be added to the stack in the same order.
const QStringList WORKSPACE_TITLES = {QStringLiteral("文件处理"), QStringLiteral("模板设置"),
                                      QStringLiteral("文档合并")};

MainWindow::Hooks default_hooks(MainWindow* window)
{
    MainWindow::Hooks hooks;
    hooks.run_box = [](QMessageBox& box) { box.exec(); };
    hooks.choose_directory = [](QWidget* parent, const QString& title) {
        return QFileDialog::getExistingDirectory(parent, title);
    };
    // The window is held by a QPointer because the failure callback may outlive it; a report that
    // arrives after the window has gone is dropped.
    hooks.launch = [window = QPointer<MainWindow>(window)](const QString& program, const QStringList& arguments,
                                                           QString* error) {
        // The path, or the folder, comes last in each of the commands built below, after switches
        // such as -R. value() yields an empty string for an empty list instead of reading out of
        // range.
        const QString target = arguments.value(arguments.size() - 1);
        return start_opener(program, arguments, error, [window, target](const QString& reason) {
            if (window)
                window->_opener_failed(target, reason);
        });
    };
    hooks.run_dialog = [](QDialog& dialog) { dialog.exec(); };
    hooks.choose_files = [](QWidget* parent, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
    };
    hooks.choose_save_file = ask_docx_save_path;
    return hooks;
}

}  // namespace

// The order matters: resource_dir has to be known before _build_ui loads icons, and _apply_style
// runs on a finished widget tree. hooks_ is set in the initialiser list, so message boxes and
// openers are usable from the first line of the body.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), hooks_(default_hooks(this))
{
    _init_theme_state();
    resource_dir = find_resource_dir();
    _build_ui();
    _apply_style();
    _follow_system_color_scheme();
}

MainWindow::~MainWindow()
{
    _stop_worker();
}

// A hook left empty falls back to its default, so the rest of the class can call each one without
// testing it, and passing an empty Hooks restores the whole default set. Earlier replacements are
// not kept: the struct is taken as a complete set.
void MainWindow::set_hooks(Hooks hooks)
{
    const Hooks defaults = default_hooks(this);
    if (!hooks.run_box)
        hooks.run_box = defaults.run_box;
    if (!hooks.choose_directory)
        hooks.choose_directory = defaults.choose_directory;
    if (!hooks.launch)
        hooks.launch = defaults.launch;
    if (!hooks.run_dialog)
        hooks.run_dialog = defaults.run_dialog;
    if (!hooks.choose_files)
        hooks.choose_files = defaults.choose_files;
    if (!hooks.choose_save_file)
        hooks.choose_save_file = defaults.choose_save_file;
    hooks_ = std::move(hooks);
}

void MainWindow::_build_ui()
{
    setWindowTitle(APP_NAME + QStringLiteral(" v") + VERSION);
    setMinimumSize(1024, 640);

    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("appRoot"));
    auto* root_layout = new QHBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setSpacing(0);
    root_layout->addWidget(_build_navigation());

    auto* shell = new QWidget(root);
    shell->setObjectName(QStringLiteral("appContentShell"));
    auto* shell_layout = new QVBoxLayout(shell);
    shell_layout->setContentsMargins(0, 0, 0, 0);
    shell_layout->setSpacing(0);
    shell_layout->addWidget(_build_title_bar());

    workspace_stack = new QStackedWidget(shell);
    workspace_stack->setObjectName(QStringLiteral("workspaceStack"));
    // Each page scrolls when the window is smaller than the page needs (a
    // 1024×640 screen), rather than drawing its controls over one another.
    auto scrolled = [this](QWidget* page) {
        // The area takes ownership of the page through setWidget. Resizable means the page grows
        // with the window and scrolls only below its minimum size; the unfilled viewport lets the
        // background behind it show through.
        auto* area = new QScrollArea(workspace_stack);
        area->setObjectName(QStringLiteral("workspaceScroll"));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setWidget(page);
        area->viewport()->setAutoFillBackground(false);
        return area;
    };
    workspace_stack->addWidget(scrolled(_build_file_processing_page()));
    auto* template_page = new TemplateApplyPage(resource_dir, workspace_stack);
    template_apply_page = template_page;
    // With template_close_pending set, the end of a template run closes the window. The flag is
    // cleared first, so a later run does not close it again should this close() be refused.
    connect(template_page, &TemplateApplyPage::run_finished, this, [this] {
        if (template_close_pending) {
            template_close_pending = false;
            close();
        }
    });
    workspace_stack->addWidget(scrolled(template_apply_page));
    document_merge_page = _create_document_merge_page();
    workspace_stack->addWidget(scrolled(document_merge_page));
    shell_layout->addWidget(workspace_stack, 1);

    root_layout->addWidget(shell, 1);
    setCentralWidget(root);

    _connect_controller();
    _sync_format_sections_enabled();
}

QWidget* MainWindow::_build_navigation()
{
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("navigationPanel"));
    panel->setFixedWidth(180);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 16, 8, 12);
    layout->setSpacing(6);

    auto* brand = new QLabel(APP_NAME, panel);
    brand->setObjectName(QStringLiteral("navigationBrand"));
    layout->addWidget(brand);
    auto* subtitle = new QLabel(QStringLiteral("文档处理工具"), panel);
    subtitle->setObjectName(QStringLiteral("navigationSubtitle"));
    layout->addWidget(subtitle);
    layout->addSpacing(18);

    navigation_group = new QButtonGroup(panel);
    navigation_group->setExclusive(true);
    for (int i = 0; i < WORKSPACE_TITLES.size(); ++i) {
        if (i > 0)
            layout->addSpacing(8);
        auto* button = new QPushButton(WORKSPACE_TITLES[i], panel);
        button->setObjectName(QStringLiteral("navigationButton"));
        button->setCheckable(true);
        button->setFixedSize(148, 48);
        button->setCursor(Qt::PointingHandCursor);
        button->setChecked(i == 0);
        // Button i gets id i, the page index that _switch_workspace expects. The first button
        // starts checked to match the stack, which opens on its first page, and the title bar's
        // initial text.
        navigation_group->addButton(button, i);
        layout->addWidget(button);
    }
    // idClicked reports clicks, not setChecked, so _switch_workspace can check a button itself
    // without being called again.
    connect(navigation_group, &QButtonGroup::idClicked, this, &MainWindow::_switch_workspace);

    layout->addStretch();
    auto* version = new QLabel(QStringLiteral("v") + VERSION, panel);
    version->setObjectName(QStringLiteral("navigationVersion"));
    layout->addWidget(version);
    return panel;
}

QWidget* MainWindow::_build_title_bar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appTitleBar"));
    bar->setFixedHeight(50);
    // Lets the style sheet paint the bar's background and border.
    bar->setAttribute(Qt::WA_StyledBackground);
    title_bar_layout = new QHBoxLayout(bar);
    title_bar_layout->setContentsMargins(16, 7, 14, 7);
    title_bar_layout->setSpacing(10);
    workspace_title_label = new QLabel(WORKSPACE_TITLES[0], bar);
    workspace_title_label->setObjectName(QStringLiteral("workspaceTitle"));
    title_bar_layout->addWidget(workspace_title_label);
    title_bar_layout->addStretch();
    title_bar_layout->addWidget(_build_theme_button());
    return bar;
}

QWidget* MainWindow::_build_file_processing_page()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("fileProcessingPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* content = new QWidget(page);
    content->setObjectName(QStringLiteral("contentArea"));
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(10, 10, 10, 10);
    content_layout->setSpacing(10);
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    // On short screens (768-pixel laptops) the three cards of the left panel
    // need more height than there is; the panel then scrolls instead of
    // drawing its cards over one another.
    auto* left = new QScrollArea(content);
    left->setObjectName(QStringLiteral("leftPanelScroll"));
    left->setFrameShape(QFrame::NoFrame);
    left->setWidgetResizable(true);
    left->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel stays between 292 and 316 pixels wide whatever the 30 to 70 stretch would give,
    // and the format card takes the rest of the row.
    left->setMinimumWidth(292);
    left->setMaximumWidth(316);
    left->setWidget(_build_left_panel());
    left->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns the widget's background filling on, so this has to follow it;
    // set before, it would be undone and the panel would paint over the background behind it.
    left->widget()->setAutoFillBackground(false);
    row->addWidget(left, 30);
    row->addWidget(_build_format_card(), 70);
    content_layout->addLayout(row);

    layout->addWidget(content, 1);
    layout->addWidget(_build_footer());
    return page;
}

// Three cards, one above the other. The options and output cards may not grow beyond their size
// hint, so spare height goes to the file card despite the stretch factors.
QWidget* MainWindow::_build_left_panel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("leftPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    // File card.
    QFrame* file_card = _create_card();
    file_card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* file_layout = new QVBoxLayout(file_card);
    file_layout->addWidget(_create_section_header(QStringLiteral("file-import"), QStringLiteral("文件导入"),
                                                  QStringLiteral("支持单文件、多文件、整个文件夹与拖拽导入。")));
    file_area = new FileArea(file_card);
    file_layout->addWidget(file_area, 1);
    layout->addWidget(file_card, 38);

    // Options card.
    QFrame* options_card = _create_card();
    options_card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* options_layout = new QVBoxLayout(options_card);
    options_layout->setSpacing(10);
    options_layout->addWidget(_create_section_header(QStringLiteral("process-options"), QStringLiteral("处理选项"),
                                                     QStringLiteral("按需开启处理模块，默认优先安全和连续性。")));
    // Each row pairs the address of a checkbox member with its label, and the loop fills the
    // member through it. Rows appear in this order and all start checked. A new option needs a
    // member and a row here, while one that starts unchecked belongs with the two layout boxes
    // after the loop.
    const std::pair<QCheckBox**, const char*> boxes[] = {
        {&chk_cover, "批量格式化封面格式"},
        {&chk_heading, "批量格式化标题格式"},
        {&chk_body_style, "批量格式化正文格式"},
        {&chk_caption, "批量格式化题注格式"},
        {&chk_renumber, "重新编号题注（保证连续不重复）"},
        {&chk_preserve_page_breaks, "保留章节分页符"},
        {&chk_toc, "批量格式化目录格式"},
        {&chk_header_footer, "批量格式化页眉页脚"},
        {&chk_save_new, "另存为新文件（不覆盖原文件）"},
    };
    for (const auto& [field, label] : boxes) {
        *field = new QCheckBox(QString::fromUtf8(label), options_card);
        (*field)->setChecked(true);
        options_layout->addWidget(*field);
    }
    // The two layout steps need LibreOffice; off until the user asks.
    chk_update_pages = new QCheckBox(QStringLiteral("用 LibreOffice 计算目录页码"), options_card);
    chk_export_pdf = new QCheckBox(QStringLiteral("同时导出 PDF"), options_card);
    set_up_layout_boxes(chk_update_pages, chk_export_pdf);
    options_layout->addWidget(chk_update_pages);
    options_layout->addWidget(chk_export_pdf);
    layout->addWidget(options_card, 39);

    // Output card.
    QFrame* output_card = _create_card();
    output_card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* output_layout = new QVBoxLayout(output_card);
    output_layout->setSpacing(6);
    output_layout->addWidget(_create_section_header(QStringLiteral("output-settings"), QStringLiteral("输出设置"),
                                                    QStringLiteral("可选择独立输出目录，也可以沿用原文件位置。")));
    label_output_dir = new QLabel(QStringLiteral("与源文件同目录"), output_card);
    label_output_dir->setObjectName(QStringLiteral("statusLabel"));
    label_output_dir->setProperty("muted", true);
    label_output_dir->setWordWrap(true);
    // The text wraps, but the height is fixed, so a long path does not push the button below it
    // down or resize the card.
    label_output_dir->setFixedHeight(42);
    output_layout->addWidget(label_output_dir);
    btn_output_dir = new QPushButton(QStringLiteral("选择目录..."), output_card);
    btn_output_dir->setObjectName(QStringLiteral("btnOutputDir"));
    btn_output_dir->setCursor(Qt::PointingHandCursor);
    output_layout->addWidget(btn_output_dir, 0, Qt::AlignLeft);
    layout->addWidget(output_card, 23);
    return panel;
}

// The panel ends up owned by the page, directly or through the scroll area, and the page by the
// tab widget it is added to. Pass scroll as false for a panel that scrolls itself, or the user
// gets one scroll area inside another.
QWidget* MainWindow::_wrap_tab_page(QWidget* panel, bool scroll, int top_margin)
{
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, top_margin, 8, 8);
    if (!scroll) {
        layout->addWidget(panel);
        return page;
    }
    auto* area = new QScrollArea(page);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(panel);
    layout->addWidget(area);
    return page;
}

QWidget* MainWindow::_build_format_card()
{
    QFrame* card = _create_card();
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(card);
    layout->setSpacing(8);
    layout->addWidget(_create_section_header(QStringLiteral("format-settings"), QStringLiteral("格式设置"), QString()));

    format_tabs = new QTabWidget(card);
    format_tabs->setObjectName(QStringLiteral("formatTabs"));
    format_tabs->setIconSize(QSize(24, 24));

    // No parents here: _wrap_tab_page gives them one. Each panel must therefore appear in the tabs
    // table below, or nothing would own or show it.
    cover_settings = new CoverSettings();
    heading_settings = new HeadingSettings();
    body_style_editor = new BodyStyleBatchEditor();
    caption_settings = new CaptionSettings();
    toc_settings = new TocSettings();
    header_footer_settings = new HeaderFooterSettings();

    struct Tab {
        const char* text;
        const char* icon;
        QWidget* panel;
        bool scroll;
        int top_margin;
    };
    const Tab tabs[] = {
        {"封面格式", "cover-format.png", cover_settings, false, 0},  // scrolls itself
        {"标题格式", "format-heading.png", heading_settings, true, 8},
        {"正文格式", "format-body.png", body_style_editor, true, 8},
        {"题注格式", "format-caption.png", caption_settings, true, 8},
        {"目录格式", "题目格式.png", toc_settings, true, 0},
        {"页眉页脚", "页眉页脚.png", header_footer_settings, true, 8},
    };
    for (const Tab& tab : tabs) {
        format_tabs->addTab(_wrap_tab_page(tab.panel, tab.scroll, tab.top_margin),
                            load_resource_icon(resource_dir, QString::fromUtf8(tab.icon)),
                            QString::fromUtf8(tab.text));
    }
    // Short labels, one for each tab and in the order of the table above; the two lists have to
    // change together.
    fit_tabs(format_tabs, {QStringLiteral("封面"), QStringLiteral("标题"), QStringLiteral("正文"),
                           QStringLiteral("题注"), QStringLiteral("目录"), QStringLiteral("页眉页脚")});
    layout->addWidget(format_tabs, 1);
    return card;
}

QWidget* MainWindow::_build_footer()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("statusBar"));
    footer->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(18, 8, 18, 8);
    layout->setSpacing(10);

    label_status = new QLabel(QStringLiteral("就绪，请先导入 Word 文档开始处理。"), footer);
    label_status->setObjectName(QStringLiteral("statusLabel"));
    label_status->setProperty("role", QStringLiteral("footer"));
    layout->addWidget(label_status, 1);

    progress_bar = new QProgressBar(footer);
    progress_bar->setVisible(false);
    progress_bar->setMinimum(0);
    progress_bar->setFixedSize(200, 6);
    progress_bar->setTextVisible(false);
    layout->addWidget(progress_bar);
    layout->addSpacing(12);

    const auto make = [footer](const QString& text, const QString& name) {
        auto* button = new QPushButton(text, footer);
        button->setObjectName(name);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    btn_preview = make(QStringLiteral("预览"), QStringLiteral("btnPreview"));
    // The footer starts as for an idle window with no documents: preview and start are disabled,
    // cancel and the progress bar are hidden.
    btn_preview->setEnabled(false);
    btn_execute = make(QStringLiteral("开始处理"), QStringLiteral("btnExecute"));
    btn_execute->setEnabled(false);
    btn_cancel = make(QStringLiteral("取消"), QStringLiteral("btnCancel"));
    btn_cancel->setVisible(false);
    layout->addWidget(btn_preview);
    layout->addWidget(btn_execute);
    layout->addWidget(btn_cancel);
    return footer;
}

// Reached from the navigation buttons and callable from code. An index outside the stack, such as
// -1 or 3 with three pages, leaves page, title and buttons as they were.
void MainWindow::_switch_workspace(int index)
{
    if (index < 0 || index >= workspace_stack->count())
        return;
    workspace_stack->setCurrentIndex(index);
    // Guards the title list separately from the stack: a page added without a title would keep the
    // previous text rather than index past the end.
    if (index < WORKSPACE_TITLES.size())
        workspace_title_label->setText(WORKSPACE_TITLES[index]);
    // Keeps the navigation in step when a workspace is chosen from code.
    if (QAbstractButton* button = navigation_group->button(index); button && !button->isChecked())
        button->setChecked(true);
}

QFrame* MainWindow::_create_card()
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    // A visible outline until the application style sheet draws the card.
    card->setFrameShape(QFrame::StyledPanel);
    return card;
}

// icon_name decides between two looks: a name in BADGES becomes a text badge, body-icon for
// example showing 文, with the name in the badgeVariant property for style sheets; other names are
// loaded as a 24 pixel picture. An empty description adds no second line, as for the format card.
QWidget* MainWindow::_create_section_header(const QString& icon_name, const QString& title,
                                            const QString& description)
{
    static const QHash<QString, QString> BADGES = {
        {QStringLiteral("heading-icon"), QStringLiteral("T")},
        {QStringLiteral("body-icon"), QStringLiteral("文")},
        {QStringLiteral("caption-icon"), QStringLiteral("图")},
    };
    auto* header = new QWidget(this);
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("sectionIcon"));
    icon->setAlignment(Qt::AlignCenter);
    if (BADGES.contains(icon_name)) {
        icon->setText(BADGES.value(icon_name));
        icon->setProperty("badgeVariant", icon_name);
    } else {
        icon->setPixmap(_load_icon(icon_name, 24));
    }
    row->addWidget(icon);
    auto* title_label = new QLabel(title, header);
    title_label->setObjectName(QStringLiteral("sectionTitle"));
    row->addWidget(title_label);
    row->addStretch();
    layout->addLayout(row);

    if (!description.isEmpty()) {
        auto* text = new QLabel(description, header);
        text->setObjectName(QStringLiteral("sectionDescription"));
        text->setWordWrap(true);
        hold_wrapped_height(text);
        layout->addWidget(text);
    }
    return header;
}

QPixmap MainWindow::_load_icon(const QString& name, int size) const
{
    return load_resource_pixmap(resource_dir, name, size);
}

// Gives the program and its arguments separately, so a path with spaces stays one argument and
// needs no quoting here. macOS hands the file to open, other Unix desktops to xdg-open, which pick
// the user's default application.
std::pair<QString, QStringList> MainWindow::open_file_command(const QString& path)
{
#if defined(Q_OS_MACOS)
    return {QStringLiteral("open"), {path}};
#elif defined(Q_OS_WIN)
    // Explorer given a file runs the shell's default action for it.
    return {QStringLiteral("explorer"), {QDir::toNativeSeparators(path)}};
#else
    return {QStringLiteral("xdg-open"), {path}};
#endif
}

// Where possible the file itself is shown selected: -R on macOS, /select, on Windows. xdg-open has
// no such option, so elsewhere the folder is opened: /home/a/b.docx opens /home/a, and a bare
// b.docx opens the current directory.
std::pair<QString, QStringList> MainWindow::open_location_command(const QString& path)
{
#if defined(Q_OS_MACOS)
    return {QStringLiteral("open"), {QStringLiteral("-R"), path}};
#elif defined(Q_OS_WIN)
    return {QStringLiteral("explorer"), {QStringLiteral("/select,"), QDir::toNativeSeparators(path)}};
#else
    const QString folder = QFileInfo(path).path();
    return {QStringLiteral("xdg-open"), {folder.isEmpty() ? QStringLiteral(".") : folder}};
#endif
}

// true means the launch hook accepted the command, not that the document opened; a failure noticed
// later arrives through _opener_failed. On false the user has already been told, so the caller
// need not show another message.
bool MainWindow::_open_file(const QString& path)
{
    const auto [program, arguments] = open_file_command(path);
    QString error;
    if (hooks_.launch(program, arguments, &error))
        return true;
    _message(QMessageBox::Warning, QStringLiteral("打开失败"), QStringLiteral("无法打开文件：") + error);
    return false;
}

// Called from the default launch hook when start_opener's callback reports a failure. The merge
// status is corrected only if the path is the latest merge output and bears the preview's file
// name, because a failure with another document says nothing about the preview; the warning
// appears either way.
void MainWindow::_opener_failed(const QString& path, const QString& reason)
{
    if (merge_last_output && *merge_last_output == path && QFileInfo(path).fileName() == MERGE_PREVIEW_NAME)
        _set_merge_status(QStringLiteral("已生成预览文档，但无法打开：") + path);
    _message(QMessageBox::Warning, QStringLiteral("打开失败"), QStringLiteral("无法打开文件：") + reason);
}

void MainWindow::_open_file_location(const QString& path)
{
    const auto [program, arguments] = open_location_command(path);
    QString error;
    if (!hooks_.launch(program, arguments, &error))
        _message(QMessageBox::Warning, QStringLiteral("打开失败"), QStringLiteral("无法打开文件所在位置：") + error);
}

// Shows the box through run_box and translates the clicked button back to its standard value. A
// hook that returns without pressing a button leaves clickedButton null, which becomes NoButton,
// so an unanswered question can be told from a yes or a no.
QMessageBox::StandardButton MainWindow::_message(QMessageBox::Icon icon, const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, this);
    hooks_.run_box(box);
    QAbstractButton* clicked = box.clickedButton();
    return clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
}

}  // namespace quorvane
