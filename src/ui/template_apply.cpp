/*
 * Drives a page on which the user picks a template and a Word document, reads the template's
 * format values into a panel, and then applies, checks, previews, exports or annotates. Choosing
 * files fills the template data, the document path and an identity for each; the action slots test
 * these and start a run. A run copies its input, works on its own thread and reports steps through
 * the event queue, and its end is handled back on the page's thread. While a run exists, the slots
 * that change files or start work return at once. Dialogs and file openers go through replaceable
 * hooks.
 */
#include "ui/template_apply.h"

#include "core/intake/file_handler.h"
#include "core/template/template_apply.h"
#include "docx/document.h"
#include "ui/document_viewer.h"
#include "ui/resource_paths.h"
#include "ui/save_dialog.h"
#include "ui/template_check_dialog.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>

namespace quorvane {

namespace {

const QString REPEAT_MESSAGE = QStringLiteral("文件已导入，无需重复选择");

// Builds the hooks used when the caller supplies none. The page itself matters just in the branch
// that starts xdg-open, where a failure can be reported after the call has returned.
TemplateApplyPage::Hooks default_hooks(TemplateApplyPage* page)
{
    TemplateApplyPage::Hooks hooks;
    hooks.run_box = [](QMessageBox& box) { box.exec(); };
    hooks.choose_open_file = [](QWidget* parent, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, title, QString(), filter);
    };
    hooks.choose_save_file = ask_docx_save_path;
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
    Q_UNUSED(page);
    // The opener's contract is true when the file was handed over, otherwise false with a reason
    // in `error`, which may be null.
    hooks.open_file = [](const QString& path, QString* error) {
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            return true;
        if (error)
            *error = QStringLiteral("没有可以打开此文件的程序");
        return false;
    };
#else
    // The guarded pointer becomes null when the page is destroyed, so a late failure report finds
    // no page and is dropped instead of calling into freed memory.
    hooks.open_file = [page = QPointer<TemplateApplyPage>(page)](const QString& path, QString* error) {
        return start_opener(QStringLiteral("xdg-open"), {path}, error, [page, path](const QString& reason) {
            if (page)
                page->_opener_failed(path, reason);
        });
    };
#endif
    // open() returns at once, so the page goes on while the dialog is shown, and the dialog
    // deletes itself when closed.
    hooks.show_dialog = [](QDialog* dialog) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    };
    return hooks;
}

// Tells whether two paths name one file. Equal absolute paths are enough, even when nothing exists
// there yet; otherwise links are resolved and the real paths compared.
bool same_file(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.absoluteFilePath() == fb.absoluteFilePath())
        return true;
    // canonicalFilePath() is empty for a missing file. Without the empty test, two different
    // missing files would count as the same one.
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

}  // namespace

// The resource folder has to be known before the cards are built, because their icons are loaded
// from it. The information card is the one with a stretch, so it takes the spare height, and its
// pointer is kept because a new template replaces the whole card.
TemplateApplyPage::TemplateApplyPage(const QString& dir, QWidget* parent)
    : QWidget(parent), resource_dir(dir.isEmpty() ? find_resource_dir() : dir), hooks_(default_hooks(this))
{
    setObjectName(QStringLiteral("templateDashboardPage"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(14, 12, 14, 12);
    layout_->setSpacing(10);
    layout_->addWidget(_header());
    layout_->addWidget(_import_card());
    information_card = _information_card();
    layout_->addWidget(information_card, 1);
    layout_->addWidget(_actions_card());
    layout_->addWidget(_run_controls());
}

void TemplateApplyPage::set_hooks(Hooks hooks)
{
    // An empty hook is filled with its default, so the flows can call these five without testing
    // them. `run_step` has no default and is tested where it is called.
    const Hooks defaults = default_hooks(this);
    if (!hooks.run_box)
        hooks.run_box = defaults.run_box;
    if (!hooks.choose_open_file)
        hooks.choose_open_file = defaults.choose_open_file;
    if (!hooks.choose_save_file)
        hooks.choose_save_file = defaults.choose_save_file;
    if (!hooks.open_file)
        hooks.open_file = defaults.open_file;
    if (!hooks.show_dialog)
        hooks.show_dialog = defaults.show_dialog;
    hooks_ = std::move(hooks);
}

// ---------------------------------------------------------------------------
// Widgets

QLabel* TemplateApplyPage::_label(const QString& text, const QString& name)
{
    // The label starts as a child of the page and moves to the widget whose layout it is put in.
    // Labels of the information card are therefore deleted together with that card.
    auto* label = new QLabel(text, this);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QFrame* TemplateApplyPage::_card(const QString& name)
{
    auto* card = new QFrame(this);
    card->setObjectName(name);
    return card;
}

QWidget* TemplateApplyPage::_icon_title(const QString& title, const QString& icon_name)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* icon = new QLabel(row);
    icon->setFixedSize(22, 22);
    // A missing image leaves the icon label empty, but its fixed size stays, so the titles keep
    // their indent.
    const QIcon image = load_resource_icon(resource_dir, icon_name);
    if (!image.isNull())
        icon->setPixmap(image.pixmap(22, 22));
    layout->addWidget(icon);
    layout->addWidget(_label(title, QStringLiteral("templateBlockTitle")));
    layout->addStretch();
    return row;
}

QWidget* TemplateApplyPage::_header()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* badge = _label(QStringLiteral("T"), QStringLiteral("templateDashboardBadge"));
    badge->setAlignment(Qt::AlignCenter);
    layout->addWidget(badge);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(_label(QStringLiteral("空白框架模板套用"), QStringLiteral("templateDashboardTitle")));
    titles->addWidget(_label(QStringLiteral("将框架模板的样式与结构应用到目标文档，快速统一排版格式"),
                             QStringLiteral("templateDashboardSubtitle")));
    layout->addLayout(titles);
    layout->addStretch();
    help_button = new QPushButton(QStringLiteral("?  使用帮助"), row);
    help_button->setObjectName(QStringLiteral("templateHelpButton"));
    help_button->setCursor(Qt::PointingHandCursor);
    connect(help_button, &QPushButton::clicked, this, &TemplateApplyPage::_show_help);
    layout->addWidget(help_button);
    return row;
}

QFrame* TemplateApplyPage::_import_card()
{
    QFrame* card = _card();
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(10);
    layout->addWidget(_icon_title(QStringLiteral("核心操作"), QStringLiteral("core-operation.svg")));
    auto* row = new QHBoxLayout();
    row->setSpacing(14);
    row->addWidget(_file_picker(QStringLiteral("导入模板（必选）"), QStringLiteral("选择模板"), true));
    row->addWidget(_file_picker(QStringLiteral("导入文档（必选）"), QStringLiteral("选择文档"), false));
    layout->addLayout(row);
    return card;
}

// Builds one of the two file pickers, which differ in their texts, in the members that receive the
// field and status label, and in the slot of the button. `is_template` decides all of this, so a
// new member has to be set in both branches at the end.
QFrame* TemplateApplyPage::_file_picker(const QString& title, const QString& action, bool is_template)
{
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("templatePickerPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    layout->addWidget(_label(QStringLiteral("▭  ") + title, QStringLiteral("templatePickerTitle")));
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* field = new QLineEdit(panel);
    field->setObjectName(QStringLiteral("templatePathField"));
    // The field shows the path and is not typed into: a path has to come through the choose slots,
    // which check the file and record its identity.
    field->setReadOnly(true);
    field->setFixedHeight(40);
    field->setPlaceholderText(is_template ? QStringLiteral("请选择模板文件") : QStringLiteral("请选择目标文档"));
    field->setAccessibleName(title);
    row->addWidget(field, 1);
    auto* button = new QPushButton(action, panel);
    // _set_running finds both choose buttons by this object name, so renaming it here alone would
    // leave them enabled during a run.
    button->setObjectName(QStringLiteral("templateSelectButton"));
    button->setFixedHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    row->addWidget(button);
    layout->addLayout(row);
    auto* status = _label(QString(), QStringLiteral("templateValue"));
    status->setWordWrap(true);
    layout->addWidget(status);
    if (is_template) {
        template_path_field = field;
        template_status = status;
        connect(button, &QPushButton::clicked, this, &TemplateApplyPage::_choose_template);
    } else {
        document_path_field = field;
        document_status = status;
        connect(button, &QPushButton::clicked, this, &TemplateApplyPage::_choose_document);
    }
    return panel;
}

// Makes a titled box and hands its layout back through `body`, which must not be null. The caller
// adds its rows below the title and usually a stretch at the end, which keeps them at the top when
// a neighbour is taller.
QFrame* TemplateApplyPage::_info_box(const QString& title, const QString& icon_name, QVBoxLayout** body)
{
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("templateInfoBox"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    auto* title_row = new QHBoxLayout();
    title_row->setSpacing(6);
    auto* icon = new QLabel(box);
    icon->setFixedSize(20, 20);
    const QIcon image = load_resource_icon(resource_dir, icon_name);
    if (!image.isNull())
        icon->setPixmap(image.pixmap(20, 20));
    title_row->addWidget(icon);
    title_row->addWidget(_label(title, QStringLiteral("templateInfoTitle")));
    title_row->addStretch();
    layout->addLayout(title_row);
    *body = layout;
    return box;
}

// Lays out label and value pairs, one per row. The values are read from the template data while
// the grid is built and do not follow later changes, which is why a new template needs a new card.
QGridLayout* TemplateApplyPage::_pairs(const QList<std::pair<QString, QString>>& items)
{
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const auto& [label, key] : items) {
        grid->addWidget(_label(label, QStringLiteral("templateKey")), row, 0);
        auto* value = _label(_value(key), QStringLiteral("templateValue"));
        // The value labels share one object name; the key kept as a property tells which value a
        // label shows.
        value->setProperty("templateKey", key);
        value->setWordWrap(true);
        grid->addWidget(value, row, 1);
        ++row;
    }
    return grid;
}

QFrame* TemplateApplyPage::_cover_box()
{
    QVBoxLayout* body = nullptr;
    QFrame* box = _info_box(QStringLiteral("封面格式"), QStringLiteral("cover-format.png"), &body);
    auto* columns = new QHBoxLayout();
    columns->setSpacing(16);
    columns->addLayout(_pairs({{"版式：", "cover.layout"},
                               {"背景：", "cover.background"},
                               {"标题位置：", "cover.title_position"},
                               {"副标题位置：", "cover.subtitle_position"},
                               {"LOGO位置：", "cover.logo_position"},
                               {"日期位置：", "cover.date_position"}}),
                       1);
    columns->addLayout(_pairs({{"主标题字体：", "cover.title_font"},
                               {"副标题字体：", "cover.subtitle_font"},
                               {"主标题颜色：", "cover.title_color"},
                               {"副标题颜色：", "cover.subtitle_color"},
                               {"公司名称字体：", "cover.company_font"},
                               {"日期字体：", "cover.date_font"}}),
                       1);
    body->addLayout(columns);
    body->addStretch();
    return box;
}

QFrame* TemplateApplyPage::_toc_box()
{
    QVBoxLayout* body = nullptr;
    QFrame* box = _info_box(QStringLiteral("目录格式"), QStringLiteral("题目格式.png"), &body);
    body->addLayout(_pairs({{"字体：", "toc.font"},
                            {"字号：", "toc.size"},
                            {"缩进：", "toc.indent"},
                            {"对齐方式：", "toc.alignment"},
                            {"行距：", "toc.line_spacing"},
                            {"页码样式：", "toc.page_style"}}));
    body->addStretch();
    return box;
}

QFrame* TemplateApplyPage::_body_box()
{
    QVBoxLayout* body = nullptr;
    QFrame* box = _info_box(QStringLiteral("正文格式"), QStringLiteral("format-body.png"), &body);
    body->addLayout(_pairs({{"字体：", "body.font"},
                            {"字号：", "body.size"},
                            {"行距：", "body.line_spacing"},
                            {"首行缩进：", "body.indent"},
                            {"对齐方式：", "body.alignment"},
                            {"段前距：", "body.before"},
                            {"段后距：", "body.after"}}));
    body->addStretch();
    return box;
}

QFrame* TemplateApplyPage::_caption_box()
{
    QVBoxLayout* body = nullptr;
    QFrame* box = _info_box(QStringLiteral("题注格式"), QStringLiteral("format-caption.png"), &body);
    body->addLayout(_pairs({{"图题注：", "caption.figure"},
                            {"表题注：", "caption.table"},
                            {"公式题注：", "caption.formula"},
                            {"编号格式：", "caption.numbering"},
                            {"对齐方式：", "caption.alignment"},
                            {"与正文间距：", "caption.spacing"}}));
    body->addStretch();
    return box;
}

// Builds a table with the headers in row 0 and the level names in column 0, so the values start at
// row 1, column 1.
QFrame* TemplateApplyPage::_heading_box()
{
    QVBoxLayout* body = nullptr;
    QFrame* box = _info_box(QStringLiteral("标题格式"), QStringLiteral("format-heading.png"), &body);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    const QStringList headers = {"级别", "字体", "字号", "颜色", "段前距", "段后距"};
    for (int c = 0; c < headers.size(); ++c)
        grid->addWidget(_label(headers[c], QStringLiteral("templateTableHeader")), 0, c);
    const QStringList levels = {"一级标题", "二级标题", "三级标题", "四级标题", "五级标题"};
    const QStringList fields = {"font", "size", "color", "before", "after"};
    for (int level = 1; level <= 5; ++level) {
        grid->addWidget(_label(levels[level - 1], QStringLiteral("templateKey")), level, 0);
        for (int c = 0; c < fields.size(); ++c) {
            // Level 2 with c = 1 gives the key "heading.2.size", placed in row 2, column 2. The
            // order of `fields` must match the headers after the first one, or values land under
            // the wrong title.
            const QString key = QStringLiteral("heading.%1.%2").arg(level).arg(fields[c]);
            auto* value = _label(_value(key), QStringLiteral("templateValue"));
            value->setProperty("templateKey", key);
            grid->addWidget(value, level, c + 1);
        }
    }
    // Column 0 is left out, so the level names keep their natural width and the five value columns
    // share the rest.
    for (int c = 1; c < headers.size(); ++c)
        grid->setColumnStretch(c, 1);
    body->addLayout(grid);
    body->addStretch();
    return box;
}

QFrame* TemplateApplyPage::_header_footer_box()
{
    QVBoxLayout* body = nullptr;
    QFrame* box = _info_box(QStringLiteral("页眉/页脚格式"), QStringLiteral("页眉页脚.png"), &body);
    auto* columns = new QHBoxLayout();
    columns->setSpacing(16);
    columns->addLayout(_pairs({{"页眉内容：", "header.content"},
                               {"页眉字体：", "header.font"},
                               {"页眉位置：", "header.alignment"},
                               {"页眉与正文距离：", "header.distance"}}),
                       1);
    columns->addLayout(_pairs({{"页脚内容：", "footer.content"},
                               {"页脚字体：", "footer.font"},
                               {"页脚位置：", "footer.alignment"},
                               {"页码样式：", "footer.page_style"},
                               {"页码格式：", "footer.page_format"}}),
                       1);
    body->addLayout(columns);
    body->addLayout(_pairs({{"封面：", "footer.cover_page_rule"},
                            {"声明：", "footer.declaration_page_rule"},
                            {"摘要：", "footer.abstract_page_rule"},
                            {"目录：", "footer.toc_page_rule"},
                            {"正文及以后：", "footer.body_page_rule"}}));
    body->addStretch();
    return box;
}

QFrame* TemplateApplyPage::_information_card()
{
    QFrame* card = _card();
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(10);
    auto* title_row = new QHBoxLayout();
    title_row->addWidget(_icon_title(QStringLiteral("模板格式信息"), QStringLiteral("template-format-info.svg")), 1);
    layout->addLayout(title_row);

    auto* top = new QHBoxLayout();
    top->setSpacing(10);
    // The last arguments are stretch factors. Each row's factors add up to 100 (41 + 19 + 19 + 21
    // here, 56 + 44 below), so they read as percentages of the width left to share.
    top->addWidget(_cover_box(), 41);
    top->addWidget(_toc_box(), 19);
    top->addWidget(_body_box(), 19);
    top->addWidget(_caption_box(), 21);
    layout->addLayout(top);
    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(10);
    bottom->addWidget(_heading_box(), 56);
    bottom->addWidget(_header_footer_box(), 44);
    layout->addLayout(bottom);
    return card;
}

QFrame* TemplateApplyPage::_actions_card()
{
    QFrame* card = _card();
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    // One row of the table describes one button. `out` is the address of the page's member that
    // receives the button, and `slot` is the method its click calls.
    struct Action {
        QString title, note, name;
        QPushButton** out;
        void (TemplateApplyPage::*slot)();
    };
    const Action actions[] = {
        {"✣  应用模板到文档", "将模板样式套用到文档", "templateApplyPrimary", &apply_button,
         &TemplateApplyPage::_apply_template},
        {"☑  检查格式", "列出文档与模板不符之处", "templateApplySecondary", &check_button,
         &TemplateApplyPage::_check_document},
        {"◎  预览效果", "预览套用后的最终效果", "templateApplySecondary", &preview_button,
         &TemplateApplyPage::_preview_document},
        {"⇩  下载排版后文档", "导出已套用格式的文档", "templateApplySecondary", &download_button,
         &TemplateApplyPage::_download_document},
        {"↻  重新开始", "清空已选文件与所有设置", "templateApplySecondary", &restart_button,
         &TemplateApplyPage::_restart},
    };
    bool first = true;
    for (const Action& action : actions) {
        auto* panel = new QFrame(card);
        panel->setObjectName(QStringLiteral("templateActionPanel"));
        auto* panel_layout = new QVBoxLayout(panel);
        panel_layout->setContentsMargins(0, 0, 0, 0);
        auto* button = new QPushButton(panel);
        button->setObjectName(action.name);
        button->setCursor(Qt::PointingHandCursor);
        // Each title starts with one symbol and two blanks, three UTF-16 units in all. mid(3)
        // drops them, so a screen reader gets the words alone; a symbol outside the basic plane
        // would take two units and break this count.
        button->setAccessibleName(action.title.mid(3));
        // The button has no text of its own; its face is two labels in a layout, which a push
        // button's size hint does not measure. The minimum height makes room for them.
        button->setMinimumHeight(64);
        auto* face = new QVBoxLayout(button);
        face->setContentsMargins(8, 8, 8, 8);
        face->setSpacing(2);
        // The first action alone gets the names ending in Primary; the suffix must agree with the
        // object names used by the style sheet.
        const QString suffix = first ? QStringLiteral("Primary") : QStringLiteral("Secondary");
        auto* title = _label(action.title, QStringLiteral("templateActionTitle") + suffix);
        auto* note = _label(action.note, QStringLiteral("templateActionNote") + suffix);
        for (QLabel* label : {title, note}) {
            label->setAlignment(Qt::AlignCenter);
            // Five to a row: on a narrow window a note wraps instead of
            // losing its last characters.
            label->setWordWrap(true);
            // The whole face clicks.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            face->addWidget(label);
        }
        connect(button, &QPushButton::clicked, this, action.slot);
        *action.out = button;
        panel_layout->addWidget(button);
        row->addWidget(panel, 1);
        first = false;
    }
    layout->addLayout(row);
    footer_note = _label(QStringLiteral("ⓘ  应用模板不会修改原始文件，将基于原文档生成新文件"),
                         QStringLiteral("templateFooterNote"));
    footer_note->setAlignment(Qt::AlignCenter);
    footer_note->setWordWrap(true);
    layout->addWidget(footer_note);
    return card;
}

// Replaces the card with one built from the current template data. It has to be called after each
// change to that data, since the labels hold plain copies of the values.
void TemplateApplyPage::_refresh_information_card()
{
    const int index = layout_->indexOf(information_card);
    QFrame* fresh = _information_card();
    if (index >= 0) {
        // The new card goes in at the old one's index and pushes it one place down; the old one is
        // then removed by pointer, so the order of the cards stays the same.
        layout_->insertWidget(index, fresh, 1);
        layout_->removeWidget(information_card);
    } else {
        layout_->addWidget(fresh, 1);
    }
    // deleteLater() waits for the event loop, and until then the old card is still a child of the
    // page. Hiding it keeps it from being drawn over the new one.
    information_card->hide();
    information_card->deleteLater();
    information_card = fresh;
}

QString TemplateApplyPage::display_font(const QString& fonts)
{
    // The reader lists the East Asian name, then the Latin one
    // ("黑体;SimHei"); a user writes a font once, by the name they know, and
    // a different Latin font after it ("宋体 / Times New Roman").
    static const QHash<QString, QString> latin_names = {
        {"simhei", "黑体"},          {"simsun", "宋体"},   {"nsimsun", "新宋体"}, {"fangsong", "仿宋"},
        {"fangsong_gb2312", "仿宋"}, {"kaiti", "楷体"},    {"kaiti_gb2312", "楷体"}, {"microsoft yahei", "微软雅黑"},
        {"dengxian", "等线"},        {"lisu", "隶书"},     {"youyuan", "幼圆"},
    };
    QStringList shown;
    for (const QString& part : fonts.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        // A name missing from the table stands for itself. For "黑体;SimHei" the second part maps to
        // 黑体, which is already shown, so the result is "黑体"; for "宋体;Times New Roman" both parts
        // stay and are joined with " / ".
        const QString known = latin_names.value(name.toLower(), name);
        bool same = false;
        for (const QString& earlier : shown)
            same = same || earlier == name || earlier == known;
        if (!same)
            shown << name;
    }
    // Input without a usable name, such as an empty string or a lone semicolon, is returned
    // unchanged.
    return shown.isEmpty() ? fonts : shown.join(QStringLiteral(" / "));
}

// A key the template did not set gives an empty string, so its label stays blank. Keys that end in
// "font", such as "toc.font" or "cover.title_font", also pass through display_font.
QString TemplateApplyPage::_value(const QString& key) const
{
    const QString value = template_data.value(key);
    return key.endsWith(QStringLiteral("font")) ? display_font(value) : value;
}

// ---------------------------------------------------------------------------
// Files

std::optional<std::pair<QString, QString>> TemplateApplyPage::_file_identity(const QString& path)
{
    // The identity of a file is its resolved path together with the SHA-256 of its content. A file
    // edited since it was chosen therefore counts as new and is read again, and so does a copy
    // under another path. A file that cannot be opened or read to the end has no identity.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    return std::make_pair(resolved, QString::fromLatin1(hash.result().toHex()));
}

QString TemplateApplyPage::_file_status(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("读取完成");
    const qint64 size = info.size();
    // From 1048576 bytes on the size is given in MB, below that in KB, with one decimal: 1572864
    // bytes read "1.5 MB" and 1536 bytes "1.5 KB". An empty file shows "0.0 KB".
    if (size >= 1048576)
        return QStringLiteral("读取完成：文件大小 ") + QString::number(size / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QStringLiteral("读取完成：文件大小 ") + QString::number(size / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

// Proposes a free name beside the target. completeBaseName() cuts the last suffix alone, so
// "report.v2.docx" gives "report.v2_formatted.docx", then "report.v2_formatted_1.docx" if that
// exists, and so on. The name is free at the time of the test and is not reserved.
QString TemplateApplyPage::_available_output_path(const QString& target)
{
    const QFileInfo info(target);
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    const QDir dir = info.dir();
    QString candidate = dir.filePath(info.completeBaseName() + QStringLiteral("_formatted") + suffix);
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = dir.filePath(info.completeBaseName() + QStringLiteral("_formatted_%1").arg(n) + suffix);
    return candidate;
}

// ---------------------------------------------------------------------------
// Flows

QMessageBox::StandardButton TemplateApplyPage::_message(QMessageBox::Icon icon, const QString& title,
                                                         const QString& text)
{
    // The box is shown by the hook, which may return without a button having been pressed; the
    // result is then NoButton.
    QMessageBox box(icon, title, text, QMessageBox::Ok, this);
    hooks_.run_box(box);
    QAbstractButton* clicked = box.clickedButton();
    return clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
}

void TemplateApplyPage::_note(const QString& text)
{
    footer_note->setText(text);
}

// Runs when the started opener reports a failure later on. By then _run_ended may have noted that
// the preview was opened, and this note replaces that.
void TemplateApplyPage::_opener_failed(const QString& path, const QString& reason)
{
    _note(QStringLiteral("预览文档已生成，但无法打开：") + path);
    _message(QMessageBox::Warning, QStringLiteral("打开失败"), QStringLiteral("无法打开文件：") + reason);
}

void TemplateApplyPage::_show_help()
{
    const QStringList lines = {
        QStringLiteral("【空白框架模板套用 - 使用帮助】"),
        QStringLiteral("1.  先点击「选择模板」导入Word空白框架模板（仅含标题/占位结构，无正文）"),
        QStringLiteral("2.  再点击「选择文档」导入需要排版的目标文档"),
        QStringLiteral("3.  软件会自动识别模板中的封面、目录、标题（1-5级）、正文、题注、页眉页脚格式"),
        QStringLiteral("4.  点击「应用模板到文档」，一键将模板样式套用到目标文档，不修改原文内容"),
        QStringLiteral("5.  可先点击「预览效果」查看排版结果，确认无误后再「下载排版后文档」"),
        QString(),
        QStringLiteral("⚠️ 注意："),
        QStringLiteral("- 为了识别更精准，建议你的文档尽量使用「1.1、1.1.1」这类编号作为标题"),
        QStringLiteral("- 图/表题注建议保留「图1-1、表1-1」字样，识别效果更好"),
        QStringLiteral("- 论文页码会自动按「封面/声明/摘要/目录用罗马数字、正文用阿拉伯数字」规则设置"),
    };
    QMessageBox box(QMessageBox::Information, QStringLiteral("空白框架模板套用 - 使用帮助"),
                    lines.join(QLatin1Char('\n')), QMessageBox::Ok, this);
    box.setStyleSheet(QStringLiteral("QLabel { font-weight: 400; }"));
    // Each line of the help on one line; the box as wide as its longest
    // line, which fits a 1024-pixel screen.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        // The label is looked up by an object name internal to Qt's message box. If it is not
        // found, the help is still shown, with Qt's own wrapping.
        label->setWordWrap(false);
        label->setMinimumWidth(label->sizeHint().width());
    }
    hooks_.run_box(box);
}

// Reads a template and rebuilds the information card from it. Cancelling the file dialog or
// choosing the same unchanged file again leaves the loaded data as it is.
void TemplateApplyPage::_choose_template()
{
    if (running())
        return;
    const QString path = hooks_.choose_open_file(this, QStringLiteral("选择模板文档"),
                                                 QStringLiteral("模板文件 (*.docx *.txt);;Word 文档 (*.docx);;Text 文本 (*.txt)"));
    if (path.isEmpty())
        return;
    // A file without an identity is not turned away here: it goes on to the reader, whose error
    // text then reaches the user.
    const auto identity = _file_identity(path);
    if (identity && template_file_identity && *identity == *template_file_identity) {
        _message(QMessageBox::Information, QStringLiteral("提示"), REPEAT_MESSAGE);
        template_status->setText(REPEAT_MESSAGE);
        return;
    }

    const TemplateReadResult read = TemplateReader::read_template(path);
    unrecognized_rules = read.unrecognized;
    if (!read.ok) {
        // No template is loaded after a failed read, whatever was before.
        template_data.clear();
        // With the identity gone, choosing the same file again makes a new attempt instead of
        // showing the repeat message.
        template_file_identity.reset();
        template_path_field->clear();
        template_status->setText(QStringLiteral("模板读取失败"));
        template_status->setToolTip(read.error);
        _note(QStringLiteral("ⓘ  模板读取失败：") + read.error);
    } else {
        template_path_field->setText(path);
        template_file_identity = identity;
        template_data = read.data;
        template_status->setToolTip(QString());
        // The file could be read but holds no usable format. Its path and identity stay, while the
        // data is emptied, so _can_process refuses to start a run with it.
        if (!read.effective) {
            template_data.clear();
            template_status->setText(QStringLiteral("当前模板未检测到可识别格式信息"));
        } else {
            template_status->setText(_file_status(path));
        }
        if (!read.unrecognized.isEmpty()) {
            template_status->setText(template_status->text() +
                                     QStringLiteral("（%1 条规则未能识别）").arg(read.unrecognized.size()));
            template_status->setToolTip(read.unrecognized.join(QLatin1Char('\n')));
            // The message box lists at most ten rules: of 12 unrecognized ones it shows ten and a
            // line of dots. The tooltip set above holds the full list.
            QStringList shown = read.unrecognized.mid(0, 10);
            if (read.unrecognized.size() > shown.size())
                shown << QStringLiteral("……");
            _message(QMessageBox::Warning, QStringLiteral("部分规则未识别"),
                     QStringLiteral("以下规则未能识别，已忽略：\n") + shown.join(QLatin1Char('\n')));
        }
    }
    // Reached after a failed read as well, so that the values of the former template disappear
    // from the card.
    _refresh_information_card();
}

void TemplateApplyPage::_choose_document()
{
    if (running())
        return;
    const QString path = hooks_.choose_open_file(this, QStringLiteral("选择目标文档"),
                                                 QStringLiteral("Word 文档 (*.docx);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    const auto identity = _file_identity(path);
    if (identity && document_file_identity && *identity == *document_file_identity) {
        _message(QMessageBox::Information, QStringLiteral("提示"), REPEAT_MESSAGE);
        document_status->setText(REPEAT_MESSAGE);
        return;
    }
    // The document is opened once as a trial and the result dropped; a run opens the file again by
    // its path. A file that cannot be hashed skips the trial and counts as unreadable.
    bool readable = identity.has_value();
    if (readable) {
        try {
            docx::Document::open(path);
        } catch (const std::exception&) {
            readable = false;
        }
    }
    // A failed choice also forgets the document chosen before, so that a run cannot start on a
    // file the page no longer shows.
    if (!readable) {
        const QString message = QStringLiteral("文档已损坏或格式不受支持");
        _message(QMessageBox::Warning, QStringLiteral("提示"), message);
        document_status->setText(message);
        document_path_field->clear();
        document_path.clear();
        document_file_identity.reset();
        return;
    }
    document_path = path;
    document_path_field->setText(path);
    document_file_identity = identity;
    document_status->setText(_file_status(path));
}

// The common test before a run that needs the template: parsed values, a document, and the suffix
// .docx in any letter case. The first condition that fails puts its reason in the footer note. The
// suffix has to be tested here because the file dialog also offers a filter for all files.
bool TemplateApplyPage::_can_process()
{
    if (template_data.isEmpty()) {
        _note(QStringLiteral("请先选择并成功解析模板"));
        return false;
    }
    if (document_path.isEmpty()) {
        _note(QStringLiteral("请先选择需要排版的 Word 文档"));
        return false;
    }
    if (QFileInfo(document_path).suffix().toLower() != QLatin1String("docx")) {
        _note(QStringLiteral("目标文档仅支持 .docx 格式"));
        return false;
    }
    return true;
}

void TemplateApplyPage::_apply_template()
{
    if (running() || !_can_process())
        return;
    // The output is left empty because the name is settled when the result is saved, not when the
    // run starts.
    _start_run(RunKind::Apply, QString());
}

void TemplateApplyPage::_preview_document()
{
    if (running() || !_can_process())
        return;
    // The preview goes to the temporary folder under a name made from the document's:
    // "report.docx" becomes "report_template_preview.docx". Previewing the same document again
    // uses the same path.
    const QString output = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                               .filePath(QFileInfo(document_path).completeBaseName() +
                                         QStringLiteral("_template_preview.docx"));
    _start_run(RunKind::Preview, output);
}

// Asks for an output path and returns it, or an empty string when the user cancels, picks one of
// the input files or refuses to replace a file. Callers take the empty string as a reason to stop.
QString TemplateApplyPage::_chosen_output(const QString& title, const QString& start)
{
    QString path = hooks_.choose_save_file(this, title, start, QStringLiteral("Word 文档 (*.docx)"));
    if (path.isEmpty())
        return QString();
    // Records whether the save dialog saw the final name. A typed "report" becomes "report.docx"
    // here, a name the dialog had no chance to ask about.
    bool asked = true;
    if (!path.toLower().endsWith(QLatin1String(".docx"))) {
        path += QStringLiteral(".docx");
        asked = false;
    }
    // The template's path comes from its identity, which is reset when no template is loaded; an
    // empty path then skips that half of the test.
    const QString template_path = template_file_identity ? template_file_identity->first : QString();
    // This comparison has to follow the added suffix: "report" typed beside the document
    // "report.docx" matches it only once the name is complete.
    if (same_file(path, document_path) || (!template_path.isEmpty() && same_file(path, template_path))) {
        const QString message = QStringLiteral("不能覆盖目标文档或模板文件，请另选文件名");
        _note(message);
        _message(QMessageBox::Warning, QStringLiteral("提示"), message);
        return QString();
    }
    // The dialog asked about the name without the suffix, if at all.
    if (!asked && QFileInfo::exists(path)) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("文件已存在"),
                        QStringLiteral("文件已存在，是否替换？\n") + path, QMessageBox::Yes | QMessageBox::No, this);
        hooks_.run_box(box);
        // Closing the question without a button counts as No; the file is replaced on an explicit
        // Yes.
        if (!box.clickedButton() || box.standardButton(box.clickedButton()) != QMessageBox::Yes)
            return QString();
    }
    return path;
}

void TemplateApplyPage::_download_document()
{
    if (running() || !_can_process())
        return;
    const QString path = _chosen_output(QStringLiteral("导出排版后文档"), _available_output_path(document_path));
    if (path.isEmpty())
        return;
    _start_run(RunKind::Download, path);
}

void TemplateApplyPage::_check_document()
{
    if (running() || !_can_process())
        return;
    _start_run(RunKind::Check, QString());
}

// Writes the findings of the last check into a copy of the document as annotations. It needs no
// template data, so it tests its own conditions instead of calling _can_process.
void TemplateApplyPage::_export_annotated()
{
    if (running() || last_check.findings.empty() || document_path.isEmpty())
        return;
    const QFileInfo target(document_path);
    const QString start = target.dir().filePath(target.completeBaseName() + QStringLiteral("_检查.docx"));
    const QString path = _chosen_output(QStringLiteral("导出批注版文档"), start);
    if (path.isEmpty())
        return;
    _start_run(RunKind::Annotate, path);
}

// ---------------------------------------------------------------------------
// Runs

// What a run takes from the page (copied, so that the thread never reads the
// page) and what it hands back.
struct TemplateApplyPage::Run {
    // The fields down to `stop` are filled before the thread starts, and the results below it are
    // read after the thread has finished. `stop` is the one field both threads use while the work
    // is going on, hence the atomic.
    RunKind kind = RunKind::Apply;
    TemplateData data;
    QString document;
    QString output;
    std::vector<TemplateFinding> findings;
    std::function<void(int, int)> step_hook;
    std::atomic<bool> stop{false};

    TemplateApplyResult applied;
    TemplateCheckReport checked;
    bool annotated = false;
    QString annotate_error;
};

// Builds the progress bar and the cancel button in a row that stays hidden until
// _set_running(true) shows it.
QWidget* TemplateApplyPage::_run_controls()
{
    run_row = new QWidget(this);
    run_row->setObjectName(QStringLiteral("templateRunRow"));
    auto* layout = new QHBoxLayout(run_row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(10);
    run_progress = new QProgressBar(run_row);
    run_progress->setObjectName(QStringLiteral("templateRunProgress"));
    run_progress->setTextVisible(false);
    layout->addWidget(run_progress, 1);
    cancel_button = new QPushButton(QStringLiteral("取消"), run_row);
    cancel_button->setObjectName(QStringLiteral("templateCancelButton"));
    cancel_button->setCursor(Qt::PointingHandCursor);
    connect(cancel_button, &QPushButton::clicked, this, &TemplateApplyPage::cancel_run);
    layout->addWidget(cancel_button);
    run_row->hide();
    return run_row;
}

// The existence of the Run object is the lock of the page: _start_run sets it and _run_ended takes
// it away, both on the page's thread.
bool TemplateApplyPage::running() const
{
    return run_ != nullptr;
}

// Asks the run to stop and returns at once. The worker learns of it from the result of its next
// progress call, and the page stays in its running state until _run_ended.
void TemplateApplyPage::cancel_run()
{
    // exchange() returns the former value, so a second request during the same run changes
    // nothing.
    if (!run_ || run_->stop.exchange(true))
        return;
    cancel_button->setEnabled(false);
    _note(QStringLiteral("正在取消…"));
}

// Switches the controls between idle and running. The cancel button is enabled again for each run,
// since cancel_run disables it.
void TemplateApplyPage::_set_running(bool on)
{
    for (QPushButton* button : {apply_button, check_button, preview_button, download_button, restart_button})
        if (button)
            button->setEnabled(!on);
    // The two choose buttons: the files of a run stay as they were chosen.
    for (QPushButton* button : findChildren<QPushButton*>(QStringLiteral("templateSelectButton")))
        button->setEnabled(!on);
    // The findings dialog exports the findings it shows, when there are any.
    if (check_dialog && check_dialog->annotate_button)
        check_dialog->annotate_button->setEnabled(!on && last_check.error.isEmpty() && !last_check.findings.empty());
    cancel_button->setEnabled(on);
    run_row->setVisible(on);
}

// Copies the input, creates the worker and locks the controls. The callers have tested running()
// beforehand; a second call during a run would overwrite the pointers to the first one.
void TemplateApplyPage::_start_run(RunKind kind, const QString& output)
{
    auto run = std::make_shared<Run>();
    run->kind = kind;
    run->data = template_data;
    run->document = document_path;
    run->output = output;
    if (kind == RunKind::Annotate)
        run->findings = last_check.findings;
    run->step_hook = hooks_.run_step;

    // The thread reports each step through the page's event queue; the
    // page waits for the thread before it goes, so the queue outlives it.
    Run* state = run.get();
    // This function is called on the worker's thread, and so is the step hook. Widgets may be
    // touched on the page's thread alone, so the bar is updated through a queued call. Returning
    // false tells the worker to stop.
    const TemplateProgress progress = [this, state](int done, int total) {
        if (state->step_hook)
            state->step_hook(done, total);
        QMetaObject::invokeMethod(this, [this, done, total] { _run_step(done, total); }, Qt::QueuedConnection);
        return !state->stop.load();
    };
    // The worker holds a plain pointer to the Run, so the page's shared pointer has to keep the
    // object alive until the thread has ended.
    run_ = run;
    run_thread_ = QThread::create([state, progress] {
        switch (state->kind) {
        case RunKind::Apply:
            // The result takes the first "_formatted" name free on disk as
            // it is saved, so that a batch or another window saving beside
            // it at once never takes the same name.
            state->applied = TemplateApplier::_create_formatted_document(
                state->data, state->document, FileHandler::output_names(state->document), progress);
            break;
        case RunKind::Preview:
        case RunKind::Download:
            state->applied =
                TemplateApplier::_create_formatted_document(state->data, state->document, state->output, progress);
            break;
        case RunKind::Check:
            state->checked = TemplateChecker::check_file(state->document, state->data, progress);
            break;
        case RunKind::Annotate:
            state->annotated = TemplateChecker::annotate(state->document, state->findings, state->output,
                                                         &state->annotate_error, progress);
            break;
        }
    });
    // Connected before start(), so that even a very short run reports its end. The signal comes
    // from the worker's thread and is therefore delivered through the event loop of the page.
    connect(run_thread_, &QThread::finished, this, &TemplateApplyPage::_run_ended);
    // The range 0 to 0 makes Qt show a busy bar; the first step with a known total replaces it.
    run_progress->setRange(0, 0);
    run_progress->setValue(0);
    _set_running(true);
    static const QHash<int, QString> starting = {
        {int(RunKind::Apply), QStringLiteral("正在应用模板…")},
        {int(RunKind::Preview), QStringLiteral("正在生成预览文档…")},
        {int(RunKind::Download), QStringLiteral("正在导出排版文档…")},
        {int(RunKind::Check), QStringLiteral("正在检查文档格式…")},
        {int(RunKind::Annotate), QStringLiteral("正在导出批注版文档…")},
    };
    _note(starting.value(int(kind)));
    // Started last, when the controls are locked and the note is set, so that nothing here can
    // overwrite what the run reports.
    run_thread_->start();
}

void TemplateApplyPage::_run_step(int done, int total)
{
    // Steps arrive through the queue, so one without a current run is ignored. A total of 0 would
    // turn the bar back into a busy one.
    if (!run_ || total <= 0)
        return;
    run_progress->setRange(0, total);
    run_progress->setValue(done);
}

TemplateApplyPage::~TemplateApplyPage()
{
    // The worker uses the page and the Run through plain pointers, so the page must not go before
    // it. The destructor asks for a stop and blocks until the worker returns, which can take until
    // its next progress call; the thread object can then be deleted directly.
    if (run_thread_) {
        run_->stop.store(true);
        run_thread_->wait();
        delete run_thread_;
    }
}

// Takes the result over on the page's thread, unlocks the page and then reports according to the
// kind of run.
void TemplateApplyPage::_run_ended()
{
    if (!run_thread_)
        return;
    // The thread object is the sender of the signal being handled, so its deletion is left to the
    // event loop.
    run_thread_->deleteLater();
    run_thread_ = nullptr;
    // Moving the pointer out empties run_, so running() is false before a message box or dialog
    // opens below. The local copy keeps the results alive until the method returns.
    const std::shared_ptr<Run> run = std::move(run_);
    _set_running(false);

    const QString cancelled = QStringLiteral("已取消，未生成任何文件");
    switch (run->kind) {
    case RunKind::Apply:
    case RunKind::Preview:
    case RunKind::Download:
        if (run->applied.stopped) {
            _note(cancelled);
        } else if (!run->applied.ok) {
            _note(run->applied.message.isEmpty() ? TemplateApplier::FAILURE_MESSAGE : run->applied.message);
        } else if (run->kind == RunKind::Apply) {
            // Apply reports the path from the result, because the name was picked during saving;
            // Download uses the path chosen by the user.
            _note(QStringLiteral("已生成排版文档：") + QFileInfo(run->applied.output_path).fileName());
        } else if (run->kind == RunKind::Download) {
            _note(QStringLiteral("已导出排版文档：") + QFileInfo(run->output).fileName());
        } else if (run->stop.load()) {
            // Cancelled while the preview was being saved: it is not opened.
            _note(QStringLiteral("预览文档已生成：") + run->output);
        } else {
            QString error;
            // With xdg-open, success means that the program was started; a failure it reports
            // afterwards goes to _opener_failed.
            if (hooks_.open_file(run->output, &error)) {
                _note(QStringLiteral("已打开排版预览文档"));
            } else {
                _note(QStringLiteral("预览文档已生成，但无法打开：") + run->output);
                _message(QMessageBox::Warning, QStringLiteral("打开失败"), QStringLiteral("无法打开文件：") + error);
            }
        }
        break;
    case RunKind::Check:
        // A stopped check leaves last_check and an open findings dialog as they were.
        if (run->checked.stopped) {
            _note(QStringLiteral("格式检查已取消"));
            break;
        }
        last_check = run->checked;
        if (!last_check.error.isEmpty())
            _note(QStringLiteral("格式检查失败：") + last_check.error);
        else if (last_check.findings.empty())
            _note(QStringLiteral("格式检查完成：文档符合模板要求"));
        else
            _note(QStringLiteral("格式检查完成：发现 %1 处不符合模板要求").arg(last_check.findings.size()));
        // A check cancelled as it ended (the window closing) opens no dialog.
        if (run->stop.load())
            break;
        // A new check closes the dialog of the former one, so that the dialog on screen and
        // last_check, from which the export takes its findings, belong together.
        if (check_dialog)
            check_dialog->close();
        check_dialog = new TemplateCheckDialog(last_check, this);
        connect(check_dialog, &TemplateCheckDialog::annotate_requested, this, &TemplateApplyPage::_export_annotated);
        hooks_.show_dialog(check_dialog);
        break;
    case RunKind::Annotate:
        // Success is tested before the stop flag: a cancel that came too late, after the file was
        // written, is still reported as an export.
        if (run->annotated)
            _note(QStringLiteral("已导出批注版文档：") + QFileInfo(run->output).fileName());
        else if (run->stop.load())
            _note(cancelled);
        else
            _note(QStringLiteral("批注版文档导出失败：") + run->annotate_error);
        break;
    }
    // Emitted last, when the notes are set and the modal message boxes are closed, for finished,
    // failed and cancelled runs alike.
    emit run_finished();
}

// Brings the page back to having no files chosen; nothing on disk is touched. Resetting both
// identities lets the same files be chosen again without the repeat message.
void TemplateApplyPage::_restart()
{
    if (running())
        return;
    template_data.clear();
    unrecognized_rules.clear();
    template_file_identity.reset();
    document_file_identity.reset();
    document_path.clear();
    template_path_field->clear();
    document_path_field->clear();
    template_status->clear();
    template_status->setToolTip(QString());
    document_status->clear();
    // Has to follow the clearing of the template data, because the new card reads its values while
    // it is built.
    _refresh_information_card();
    _note(QStringLiteral("ⓘ  已清空已选文件与解析信息"));
}

}  // namespace quorvane
