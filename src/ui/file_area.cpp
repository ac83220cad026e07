/*
 * Collects the documents of a batch and shows them in a table with a hint above and totals below.
 * Dialogs and drops all end in _add_paths(), which has FileHandler sort the paths, appends the new
 * ones, emits files_changed and refreshes the texts. The path list and the table run in parallel:
 * the index of a path is its row, and set_status() and status() find their cell that way. Rows are
 * therefore added at the end and cleared together with the list; sorting or removing rows in the
 * table alone would break the match.
 */
#include "ui/file_area.h"
#include "ui/reflow_row.h"

#include "core/intake/file_handler.h"

#include <QColor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStackedLayout>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvane {

// Shown at the start and again by _update_stats() whenever the list is empty.
const QString FileArea::INITIAL_HINT = QStringLiteral("将 .docx 文件或文件夹拖到这里，也可以使用上方按钮导入");

namespace {

// 1024 * 1024 bytes; a double, so that dividing a byte count by it keeps the fraction.
constexpr double MEGABYTE = 1048576.0;

// The real, blocking dialogs. A cancelled file dialog gives an empty list and a cancelled folder
// dialog an empty string, which the callers take as nothing to do.
FileArea::Dialogs default_dialogs()
{
    FileArea::Dialogs d;
    d.open_files = [](QWidget* parent) {
        return QFileDialog::getOpenFileNames(parent, QStringLiteral("选择 Word 文档"), QString(),
                                             QStringLiteral("Word 文档 (*.docx);;所有文件 (*)"));
    };
    d.open_folder = [](QWidget* parent) {
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("选择文件夹"));
    };
    d.run_box = [](QMessageBox& box) { box.exec(); };
    return d;
}

// The object name lets a style sheet or findChild() reach the button; the parent owns it.
QPushButton* make_button(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

FileArea::FileArea(QWidget* parent) : QWidget(parent), dialogs_(default_dialogs())
{
    // Child widgets that take no drops themselves pass them up to the panel, so the hint and the
    // buttons work as drop targets too.
    setAcceptDrops(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(4);
    btn_add_files = make_button(QStringLiteral("▧ 添加文件"), QStringLiteral("btnAddFiles"), this);
    btn_add_folder = make_button(QStringLiteral("▣ 添加文件夹"), QStringLiteral("btnAddFolder"), this);
    btn_clear = make_button(QStringLiteral("× 清空列表"), QStringLiteral("btnClearFiles"), this);
    buttons->addWidget(btn_add_files);
    buttons->addWidget(btn_add_folder);
    buttons->addWidget(btn_clear);
    buttons->addStretch();
    layout->addLayout(buttons);

    drop_hint = new QLabel(INITIAL_HINT, this);
    drop_hint->setObjectName(QStringLiteral("dropHint"));
    drop_hint->setAlignment(Qt::AlignCenter);
    drop_hint->setWordWrap(true);
    hold_wrapped_height(drop_hint);
    layout->addWidget(drop_hint);

    list_wrapper = new QFrame(this);
    list_wrapper->setObjectName(QStringLiteral("fileListWrapper"));
    auto* stack = new QStackedLayout(list_wrapper);
    // StackAll keeps both widgets visible at once, so the empty notice lies over the table instead
    // of replacing it.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(1, 1, 1, 1);

    file_list = new QTableWidget(0, 3, list_wrapper);
    file_list->setObjectName(QStringLiteral("fileList"));
    file_list->setHorizontalHeaderLabels({QStringLiteral("文件名"), QStringLiteral("大小"), QStringLiteral("状态")});
    QHeaderView* header = file_list->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setFixedHeight(28);
    file_list->setColumnWidth(0, 146);
    file_list->setColumnWidth(1, 65);
    file_list->setColumnWidth(2, 62);
    file_list->setMinimumHeight(94);
    file_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    file_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    file_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    file_list->setShowGrid(false);
    // Long names stay on one line, shortened in the middle; the tooltip
    // carries the whole path.
    file_list->setWordWrap(false);
    file_list->setTextElideMode(Qt::ElideMiddle);
    file_list->setFrameShape(QFrame::NoFrame);
    file_list->setAlternatingRowColors(false);
    file_list->verticalHeader()->setVisible(false);
    file_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This mode also switches off accepting drops on the view, so the two setAcceptDrops(true)
    // calls have to come after it.
    file_list->setDragDropMode(QAbstractItemView::NoDragDrop);
    file_list->setAcceptDrops(true);
    file_list->viewport()->setAcceptDrops(true);
    // The table would judge dragged URLs by its model's formats and refuse
    // them; its drops are handled here like drops anywhere on the panel.
    file_list->viewport()->installEventFilter(this);
    stack->addWidget(file_list);

    empty_label = new QLabel(QStringLiteral("当前还没有导入文件"), list_wrapper);
    empty_label->setObjectName(QStringLiteral("emptyFileLabel"));
    empty_label->setAlignment(Qt::AlignCenter);
    // The notice covers the table; mouse events must pass through it to the view below.
    empty_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(empty_label);
    stack->setCurrentWidget(empty_label);  // on top of the table
    // The list takes the room the panel has, down to a few rows, and asks
    // for no more: on a short screen the cards below it stay in view. The
    // table's own height is left out of what the frame asks for; the frame
    // itself still counts its few rows, also where the panel's layout
    // measures by width (wrapped labels), which an ignored frame was not.
    file_list->setSizePolicy(file_list->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    list_wrapper->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    list_wrapper->setMinimumHeight(120);
    layout->addWidget(list_wrapper, 1);

    stats_label = new QLabel(QStringLiteral("共 0 个文件，总大小 0.00MB"), this);
    stats_label->setObjectName(QStringLiteral("fileStatsLabel"));
    stats_label->setVisible(false);
    layout->addWidget(stats_label);

    connect(btn_add_files, &QPushButton::clicked, this, &FileArea::_add_files);
    connect(btn_add_folder, &QPushButton::clicked, this, &FileArea::_add_folder);
    connect(btn_clear, &QPushButton::clicked, this, &FileArea::_clear_files);
}

void FileArea::set_dialogs(Dialogs dialogs)
{
    // An empty function is filled with the real dialog, so a caller may replace just one of the
    // three and the slots can call each without checking it.
    const Dialogs defaults = default_dialogs();
    if (!dialogs.open_files)
        dialogs.open_files = defaults.open_files;
    if (!dialogs.open_folder)
        dialogs.open_folder = defaults.open_folder;
    if (!dialogs.run_box)
        dialogs.run_box = defaults.run_box;
    dialogs_ = std::move(dialogs);
}

// Two decimals, rounded: 1572864 bytes give "1.50MB", and 5000 bytes give "0.00MB".
QString FileArea::format_size(qint64 bytes)
{
    return QString::number(bytes / MEGABYTE, 'f', 2) + QStringLiteral("MB");
}

void FileArea::_add_files()
{
    const QStringList files = dialogs_.open_files(this);
    if (!files.isEmpty())
        _add_paths(files);
}

void FileArea::_add_folder()
{
    const QString folder = dialogs_.open_folder(this);
    if (!folder.isEmpty())
        _add_paths({folder});
}

void FileArea::_add_paths(const QStringList& paths)
{
    // Sorts the paths into usable documents and skipped ones before the list is touched.
    const ScanResult scan = FileHandler::scan_files(paths);
    int added = 0;
    int duplicates = 0;
    for (const QString& path : scan.valid) {
        // Compares the path strings exactly. Each new path is appended before the next is tested,
        // so one that comes twice in the same batch is also counted as a duplicate.
        if (file_paths.contains(path)) {
            ++duplicates;
            continue;
        }
        // Path first, then row: both go to the end, which keeps index and row equal.
        file_paths.append(path);
        _append_row(path);
        ++added;
    }
    const int skipped = int(scan.skipped.size());

    // Sent even when nothing was added, and carries the complete list, not just the new paths.
    emit files_changed(file_paths);
    // Must run before the summary below, because it writes its own text into the hint, which the
    // summary then replaces.
    _update_stats();

    QStringList parts;
    if (added)
        parts << QStringLiteral("成功添加 %1 个文件").arg(added);
    if (duplicates)
        parts << QStringLiteral("跳过 %1 个重复文件").arg(duplicates);
    if (skipped)
        parts << QStringLiteral("跳过 %1 个无效文件").arg(skipped);
    // With two files listed, a batch of three new ones and one known gives "成功添加 3 个文件、跳过 1 个重复文件
    // | 共 5 个文件". When there is nothing to report, the text from _update_stats() stays.
    if (!parts.isEmpty())
        drop_hint->setText(parts.join(QStringLiteral("、")) + QStringLiteral(" | 共 %1 个文件").arg(file_paths.size()));
    _fit_hint();
}

void FileArea::_append_row(const QString& path)
{
    const QFileInfo info(path);
    // Measured once, when the row is made; the total in _update_stats() is measured afresh each
    // time. A path that is no longer a file counts as zero in both.
    const QString size = info.isFile() ? format_size(info.size()) : QStringLiteral("0.00MB");
    const int row = file_list->rowCount();
    file_list->insertRow(row);
    const QStringList texts = {info.fileName(), size, QStringLiteral("待处理")};
    for (int column = 0; column < texts.size(); ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        item->setToolTip(path);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        file_list->setItem(row, column, item);
    }
}

void FileArea::set_status(const QString& path, const QString& status, bool failed)
{
    // indexOf() gives -1 for a path that is not listed, and the call then changes nothing.
    const int row = int(file_paths.indexOf(path));
    QTableWidgetItem* item = row >= 0 ? file_list->item(row, 2) : nullptr;
    if (!item)
        return;
    item->setText(status);
    // Replaces the path that _append_row() put in this cell's tooltip; the other two cells keep
    // it.
    item->setToolTip(status);
    // A status that is not a failure removes the colour instead of setting one, so a file that
    // failed and then succeeds goes back to the view's own text colour.
    if (failed)
        item->setForeground(QColor(QStringLiteral("#dc2626")));
    else
        item->setData(Qt::ForegroundRole, QVariant());
}

void FileArea::_fit_hint()
{
    fit_wrapped_height(drop_hint);
}

QString FileArea::status(const QString& path) const
{
    // Same lookup as set_status(); an unlisted path gives an empty string.
    const int row = int(file_paths.indexOf(path));
    const QTableWidgetItem* item = row >= 0 ? file_list->item(row, 2) : nullptr;
    return item ? item->text() : QString();
}

void FileArea::_update_stats()
{
    const qsizetype n = file_paths.size();
    empty_label->setVisible(n == 0);
    stats_label->setVisible(n > 0);
    // The empty list returns here with the starting texts, although the totals line is hidden by
    // then.
    if (n == 0) {
        drop_hint->setText(INITIAL_HINT);
        stats_label->setText(QStringLiteral("共 0 个文件，总大小 0.00MB"));
        _fit_hint();
        return;
    }
    // Adds up bytes and rounds once, so the total can exceed the sum of the rows: three files of
    // 5000 bytes each show "0.00MB" but together "0.01MB".
    qint64 total = 0;
    for (const QString& path : file_paths) {
        const QFileInfo info(path);
        if (info.isFile())
            total += info.size();
    }
    drop_hint->setText(QStringLiteral("已导入 %1 个文件，可继续添加或拖入更多文档").arg(n));
    stats_label->setText(QStringLiteral("共 %1 个文件，总大小 %2").arg(n).arg(format_size(total)));
    _fit_hint();
}

void FileArea::_clear_files()
{
    // Nothing to clear, so no question and no signal.
    if (file_paths.isEmpty())
        return;
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认清空"),
                    QStringLiteral("确定要清空列表中的 <b>%1</b> 个文件吗？<br><br>（文件本身不会被删除，仅移除导入列表）")
                        .arg(file_paths.size()),
                    QMessageBox::Yes | QMessageBox::No, this);
    // The text carries markup for the bold count and the line breaks.
    box.setTextFormat(Qt::RichText);
    box.setDefaultButton(QMessageBox::No);
    dialogs_.run_box(box);
    // Compares the button itself, as run_box returns nothing; anything but Yes, including no
    // button at all, keeps the list.
    if (box.standardButton(box.clickedButton()) != QMessageBox::Yes)
        return;
    // List and table are emptied together, before listeners are told, so that index and row never
    // disagree for them.
    file_paths.clear();
    file_list->setRowCount(0);
    emit files_changed(file_paths);
    _update_stats();
}

void FileArea::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends the later move and drop events only if the entering drag is accepted. Whether the
    // URLs are local is left to dropEvent().
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileArea::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileArea::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Web links and other URLs without a local path are dropped silently; they do not count as
        // skipped files.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    if (!paths.isEmpty())
        _add_paths(paths);
}

bool FileArea::eventFilter(QObject* watched, QEvent* event)
{
    // Passes the viewport's drag events to the panel's own handlers. Returning true keeps the
    // table from seeing them and refusing the drag; all other events go the normal way.
    if (watched == file_list->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
            return true;
        case QEvent::DragMove:
            dragMoveEvent(static_cast<QDragMoveEvent*>(event));
            return true;
        case QEvent::Drop:
            dropEvent(static_cast<QDropEvent*>(event));
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quorvane
