// The recognition preview: the same heading and caption recognition the
// batch runs, listed per file.
#include "ui/preview_dialog.h"

#include "core/recognition/document_map.h"
#include "docx/document.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace quorvane {

// Counts grapheme clusters, not UTF-16 units. Two letters that each carry a combining accent are 4
// units but 2 characters: with a count of 3 the finder reports boundaries 2 and 4, then -1, and
// the whole text comes back; with a count of 1 the result is the first 2 units.
QString cut_text(const QString& text, int count)
{
    if (count <= 0)
        return {};
    if (text.size() <= count)
        return text;  // UTF-16 units never undercount characters
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        position = next;
        ++seen;
    }
    return text.left(position);
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// _load() looks names up with value(), which gives an empty string for a level that has no entry
// here.
const QMap<HeadingLevel, QString>& PreviewDialog::LEVEL_NAMES()
{
    static const QMap<HeadingLevel, QString> names = {
        {HeadingLevel::H1, QStringLiteral("一级标题")}, {HeadingLevel::H2, QStringLiteral("二级标题")},
        {HeadingLevel::H3, QStringLiteral("三级标题")}, {HeadingLevel::H4, QStringLiteral("四级标题")},
        {HeadingLevel::H5, QStringLiteral("五级标题")}};
    return names;
}

// Takes whichever separator comes last, so mixed paths work on every platform: in "C:\docs/a.docx"
// the separators sit at 2 and 7, and the name starts at 8. Without a separator both searches give
// -1 and the path is returned whole.
QString PreviewDialog::short_name(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

// The widgets must exist before _load() runs, because it ends in _refresh(), which writes to the
// table and the info label. All documents are read here, synchronously, so the constructor returns
// only when the last one has been examined.
PreviewDialog::PreviewDialog(const QStringList& file_paths, const HeadingConfig& heading_config,
                             const CaptionConfig& caption_config, bool apply_heading, bool apply_caption,
                             bool renumber_captions, QWidget* parent)
    : QDialog(parent),
      file_paths_(file_paths),
      heading_config_(heading_config),
      caption_config_(caption_config),
      apply_heading_(apply_heading),
      apply_caption_(apply_caption),
      renumber_captions_(renumber_captions)
{
    setWindowTitle(QStringLiteral("格式预览"));
    setMinimumSize(800, 520);
    resize(900, 600);
    setModal(true);
    // The style sheet below selects the dialog by this name; renaming one without the other loses
    // the background.
    setObjectName(QStringLiteral("previewDialog"));
    setStyleSheet(QStringLiteral("QDialog#previewDialog { background: #eef2f7; }"
                                 "QFrame#previewCard { background: #ffffff; border: 1px solid #dbe4f0; }"));
    _build_ui();
    _load();
}

void PreviewDialog::_build_ui()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(16);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("previewCard"));
    header->setStyleSheet(QStringLiteral("QFrame#previewCard { border-radius: 16px; padding: 18px; }"));
    auto* header_layout = new QVBoxLayout(header);
    auto* title = new QLabel(QStringLiteral("格式修改预览"), header);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px; color: #0f172a;"
                                        " border: none; padding: 0;"));
    info_label_ = new QLabel(header);
    info_label_->setObjectName(QStringLiteral("previewInfo"));
    // _refresh_info() builds this text with <b> and <br>, so whatever it inserts from outside,
    // such as file names, has to be escaped first.
    info_label_->setTextFormat(Qt::RichText);
    info_label_->setWordWrap(true);
    info_label_->setStyleSheet(QStringLiteral("font-size: 13px; color: #64748b; border: none; padding: 0;"));
    header_layout->addWidget(title);
    header_layout->addWidget(info_label_);
    root->addWidget(header);

    auto* options = new QFrame(this);
    options->setObjectName(QStringLiteral("previewCard"));
    options->setStyleSheet(QStringLiteral("QFrame#previewCard { border-radius: 14px; padding: 12px 16px; }"));
    auto* options_layout = new QHBoxLayout(options);
    chk_heading_ = new QCheckBox(QStringLiteral("应用标题格式"), options);
    // Set before the toggled signal is connected further down: a connected box would call
    // _refresh() while table_ is still null. The same holds for the caption box.
    chk_heading_->setChecked(apply_heading_);
    chk_caption_ = new QCheckBox(QStringLiteral("应用题注格式"), options);
    chk_caption_->setChecked(apply_caption_);
    options_layout->addWidget(chk_heading_);
    options_layout->addWidget(chk_caption_);
    options_layout->addStretch();
    root->addWidget(options);
    // The two switches only decide which rows are listed. The entries in data_ and their apply
    // flags stay, so rows unchecked earlier come back unchecked, and no document is read again.
    connect(chk_heading_, &QCheckBox::toggled, this, [this](bool on) {
        apply_heading_ = on;
        _refresh();
    });
    connect(chk_caption_, &QCheckBox::toggled, this, [this](bool on) {
        apply_caption_ = on;
        _refresh();
    });

    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName(QStringLiteral("previewTable"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("文件"), QStringLiteral("类型"), QStringLiteral("当前内容"), QStringLiteral("操作")});
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->setVisible(false);
    // Stops the cell texts from being edited; the check boxes in the last column still react to
    // clicks.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(table_, &QTableWidget::itemChanged, this, &PreviewDialog::_on_item_changed);
    root->addWidget(table_, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    auto* confirm = new QPushButton(QStringLiteral("确认应用"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Accepting changes no document by itself. The user's choices remain in data_, where
    // left_alone() collects them.
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    root->addLayout(buttons);
}

// Makes one FileEntry per path, in the order of file_paths_, whether or not the file could be
// read. A failure stays within its own file and the loop goes on with the next. New entries start
// with apply set, so running this again would forget what the user unchecked.
void PreviewDialog::_load()
{
    data_.clear();
    for (const QString& path : file_paths_) {
        FileEntry entry;
        entry.path = path;
        try {
            auto document = docx::Document::open(path);
            // The batch's own recognition: one document map, as the batch
            // builds it before its first step, read by both detections.
            const DocumentMap map = DocumentMap::build(*document);
            const HeadingDetection headings = HeadingFormatter::detect_headings(*document, map);
            for (HeadingLevel level : ALL_HEADING_LEVELS) {
                auto found = headings.find(level);
                if (found == headings.end())
                    continue;
                // Each found heading is a pair of paragraph index and text. Entries are appended
                // level by level, so the list is not in document order; _refresh() sorts the rows
                // and left_alone() the indices.
                for (const HeadingEntry& h : found->second)
                    entry.headings.append({h.first, level, h.second,
                                           QStringLiteral("设置 ") + LEVEL_NAMES().value(level) +
                                               QStringLiteral(" 格式")});
            }
            const CaptionDetection captions = CaptionFormatter::detect_captions(*document, map);
            for (const QString& kind : captions.keys()) {
                // Any kind other than the first two is shown as a formula. The entry itself keeps
                // the original kind; only the action text uses this label, for example "格式化 图题注 +
                // 编号" when renumbering is on.
                const QString shown = kind == QStringLiteral("图")   ? QStringLiteral("图")
                                      : kind == QStringLiteral("表") ? QStringLiteral("表")
                                                                    : QStringLiteral("公式");
                QString action = QStringLiteral("格式化 ") + shown + QStringLiteral("题注");
                if (renumber_captions_)
                    action += QStringLiteral(" + 编号");
                for (const CaptionEntry& c : captions.at(kind))
                    entry.captions.append({c.index, kind, c.text, action});
            }
        } catch (const docx::DocxError& e) {
            // The headings may already be collected when caption detection throws. Dropping both
            // lists keeps a failed file from showing half a result beside its error.
            entry.headings.clear();
            entry.captions.clear();
            entry.error = e.message();
        } catch (const std::exception& e) {
            entry.headings.clear();
            entry.captions.clear();
            entry.error = QString::fromUtf8(e.what());
        }
        data_.append(entry);
    }
    _refresh();
}

// Reads the apply flags from data_, not from the table, so unchecked rows count even while their
// kind is switched off and not listed. Files with nothing unchecked get no key at all.
QMap<QString, QList<int>> PreviewDialog::left_alone() const
{
    QMap<QString, QList<int>> out;
    for (const FileEntry& file : data_) {
        QList<int> indices;
        for (const HeadingItem& h : file.headings)
            if (!h.apply)
                indices << h.index;
        for (const CaptionItem& c : file.captions)
            if (!c.apply)
                indices << c.index;
        if (!indices.isEmpty()) {
            // Headings arrive by level and captions after them, so unchecked paragraphs collected
            // as 12, 3 and 7 are put into document order: 3, 7, 12. A paragraph unchecked both as
            // heading and as caption appears twice.
            std::sort(indices.begin(), indices.end());
            out.insert(file.path, indices);
        }
    }
    return out;
}

void PreviewDialog::_on_item_changed(QTableWidgetItem* item)
{
    if (!item || !(item->flags() & Qt::ItemIsUserCheckable))
        return;
    // The roles lead back to the entry in data_. The row number could not serve, since rows are
    // sorted by paragraph and shift when a kind is hidden.
    const int file = item->data(FILE_ROLE).toInt();
    const int entry = item->data(ENTRY_ROLE).toInt();
    if (file < 0 || file >= data_.size())
        return;
    const bool apply = item->checkState() == Qt::Checked;
    FileEntry& f = data_[file];
    if (item->data(KIND_ROLE).toInt() == 0 && entry >= 0 && entry < f.headings.size())
        f.headings[entry].apply = apply;
    else if (item->data(KIND_ROLE).toInt() == 1 && entry >= 0 && entry < f.captions.size())
        f.captions[entry].apply = apply;
    // Only the summary is renewed. A full _refresh() would delete the very item whose change is
    // being reported.
    _refresh_info();
}

// Rebuilds the table from data_, which is the only lasting state; rows and their items are thrown
// away on each call.
void PreviewDialog::_refresh()
{
    // Filling cells can emit itemChanged and so reach _on_item_changed(). Cells of the first three
    // columns carry no roles, and missing data reads as 0, so such a call would be taken for the
    // first heading of the first file.
    const QSignalBlocker quiet(table_);
    // The placeholder row spans four columns; that span must not carry over to the first real row.
    table_->clearSpans();
    table_->setRowCount(0);
    QStringList unreadable;
    int rows = 0;
    // Appends one row at position rows and advances it, so the counter, captured by reference,
    // also tells afterwards whether anything was listed. The content cell is cut to TEXT_LIMIT
    // characters and keeps the full text in its tooltip.
    auto add_row = [&](const FileEntry& file, const QString& type, const QString& text, const QString& action,
                       int file_index, int entry_kind, int entry, bool apply) {
        table_->insertRow(rows);
        auto* name = new QTableWidgetItem(short_name(file.path));
        name->setToolTip(file.path);
        auto* kind = new QTableWidgetItem(type);
        kind->setForeground(QColor(type == QStringLiteral("标题") ? "#000080" : "#008000"));
        auto* content = new QTableWidgetItem(cut_text(text, TEXT_LIMIT));
        content->setToolTip(text);
        table_->setItem(rows, 0, name);
        table_->setItem(rows, 1, kind);
        table_->setItem(rows, 2, content);
        // Unchecked: the batch leaves this paragraph as it is.
        auto* act = new QTableWidgetItem(action);
        act->setFlags(act->flags() | Qt::ItemIsUserCheckable);
        act->setCheckState(apply ? Qt::Checked : Qt::Unchecked);
        act->setData(FILE_ROLE, file_index);
        act->setData(KIND_ROLE, entry_kind);
        act->setData(ENTRY_ROLE, entry);
        act->setToolTip(QStringLiteral("取消勾选：处理时保持该段落原样"));
        table_->setItem(rows, 3, act);
        ++rows;
    };
    for (int fi = 0; fi < data_.size(); ++fi) {
        const FileEntry& file = data_[fi];
        if (!file.error.isEmpty())
            unreadable << short_name(file.path);
        // Rows follow the document: headings and captions by paragraph,
        // whatever level or kind found them.
        struct Row {
            int paragraph;
            int kind;
            int entry;
        };
        QList<Row> order;
        if (apply_heading_)
            for (int k = 0; k < file.headings.size(); ++k)
                order.append({file.headings[k].index, 0, k});
        if (apply_caption_)
            for (int k = 0; k < file.captions.size(); ++k)
                order.append({file.captions[k].index, 1, k});
        // Headings were appended first and the sort is stable, so a paragraph found as both shows
        // its heading row above its caption row. Headings at 2, 9 and 5 with a caption at 5 are
        // listed as 2, 5 (heading), 5 (caption), 9.
        std::stable_sort(order.begin(), order.end(),
                         [](const Row& a, const Row& b) { return a.paragraph < b.paragraph; });
        for (const Row& row : order) {
            if (row.kind == 0) {
                const HeadingItem& h = file.headings[row.entry];
                add_row(file, QStringLiteral("标题"), h.text, h.action, fi, 0, row.entry, h.apply);
            } else {
                const CaptionItem& c = file.captions[row.entry];
                add_row(file, QStringLiteral("题注"), c.text, c.action, fi, 1, row.entry, c.apply);
            }
        }
    }
    if (rows == 0) {
        table_->insertRow(0);
        // With every document unreadable there was nothing to examine: say so
        // rather than claim that nothing was found.
        const bool none_read = !data_.isEmpty() && unreadable.size() == data_.size();
        auto* item = new QTableWidgetItem(none_read ? QStringLiteral("文档无法读取，未能检测内容（原因见上方说明）")
                                                    : QStringLiteral("未检测到需处理的内容（文档可能没有可识别的标题或题注）"));
        item->setTextAlignment(Qt::AlignCenter);
        table_->setItem(0, 0, item);
        table_->setSpan(0, 0, 1, 4);
    }

    _refresh_info();
}

// The totals count everything detected, whatever the two switches say, while the unchecked count
// covers only kinds that are switched on. With 3 headings and 1 caption unchecked and captions
// switched off, the line reports 3.
void PreviewDialog::_refresh_info()
{
    int heading_total = 0;
    int caption_total = 0;
    int left = 0;
    QStringList unreadable;
    for (const FileEntry& file : data_) {
        heading_total += int(file.headings.size());
        caption_total += int(file.captions.size());
        if (!file.error.isEmpty())
            unreadable << short_name(file.path);
        for (const HeadingItem& h : file.headings)
            left += (!h.apply && apply_heading_) ? 1 : 0;
        for (const CaptionItem& c : file.captions)
            left += (!c.apply && apply_caption_) ? 1 : 0;
    }
    QString info = QStringLiteral("共 %1 个文件  ·  检测到 <b>%2</b> 个标题  ·  <b>%3</b> 个题注")
                       .arg(file_paths_.size())
                       .arg(heading_total)
                       .arg(caption_total);
    if (!unreadable.isEmpty()) {
        QStringList names;
        // A file name may contain & or <, which the rich text label would read as markup.
        for (const QString& n : unreadable)
            names << n.toHtmlEscaped();
        // The names go in with the last arg() call: placed earlier, a file name that contains "%2"
        // would itself be filled in by the next call.
        info += QStringLiteral("  ·  <b>%1</b> 个文件无法读取：%2")
                    .arg(unreadable.size())
                    .arg(names.join(QStringLiteral("、")));
    }
    info += left > 0 ? QStringLiteral("<br>已取消勾选 <b>%1</b> 个段落：点“确认应用”后，下次“开始处理”将保持这些段落原样").arg(left)
                     : QStringLiteral("<br>取消勾选“操作”列中的条目，点“确认应用”后，下次“开始处理”将保持这些段落原样");
    info_label_->setText(info);
    // The reasons, one per unreadable file, for whoever hovers the line.
    QStringList reasons;
    for (const FileEntry& file : data_)
        if (!file.error.isEmpty())
            reasons << short_name(file.path) + QStringLiteral("：") + file.error;
    // With no unreadable file the list is empty, and the empty string removes a tooltip left from
    // before.
    info_label_->setToolTip(reasons.join(u'\n'));
}

}  // namespace quorvane
