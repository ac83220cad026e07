/*
 * Lays a finished check report out as a dialog with a summary line, a sortable table holding one
 * row per finding, and two buttons. The constructor builds it all in one pass and keeps no
 * reference to the report, so another check needs another dialog. The two item classes give the
 * first two columns their own order through the paragraph index stored under Qt::UserRole. The
 * dialog writes no document itself: the export button just emits annotate_requested.
 */
#include "ui/template_check_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quorvane {

const QStringList TemplateCheckDialog::COLUMNS = {QStringLiteral("段落"), QStringLiteral("类型"),
                                                  QStringLiteral("属性"), QStringLiteral("要求"),
                                                  QStringLiteral("实际"), QStringLiteral("文本")};

namespace {

// A cell that sorts by its number (paragraph indices), not its text.
class NumberItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    // Compared as text, "10" would come before "9"; the number under Qt::UserRole puts 9 first.
    bool operator<(const QTableWidgetItem& other) const override
    {
        return data(Qt::UserRole).toInt() < other.data(Qt::UserRole).toInt();
    }
};

// The kind cell: kinds by name, each kind's findings by paragraph.
class KindItem : public QTableWidgetItem {
public:
    KindItem(const QString& kind, int paragraph) : QTableWidgetItem(kind) { setData(Qt::UserRole, paragraph); }
    bool operator<(const QTableWidgetItem& other) const override
    {
        if (text() != other.text())
            return text() < other.text();
        return data(Qt::UserRole).toInt() < other.data(Qt::UserRole).toInt();
    }
};

}  // namespace

TemplateCheckDialog::TemplateCheckDialog(const TemplateCheckReport& report, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("templateCheckDialog"));
    setWindowTitle(QStringLiteral("格式检查 - ") + QFileInfo(report.file).fileName());
    resize(980, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);

    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("templateCheckSummary"));
    summary->setWordWrap(true);
    // The error is tested before the findings, because a failed check may also have an empty list,
    // which would otherwise read as a document that meets the template.
    if (!report.error.isEmpty()) {
        summary->setText(QStringLiteral("无法检查文档：") + report.error);
    } else if (report.findings.empty()) {
        summary->setText(QStringLiteral("文档符合模板要求，未发现格式问题。"));
    } else {
        // Counts by kind first, as in the written report.
        QMap<QString, int> counts;
        // A QMap iterates by key, so the kinds are also listed in order of first appearance:
        // findings of kinds B, A, B are summed up as B 2, then A 1.
        QStringList order;
        for (const TemplateFinding& f : report.findings) {
            if (!counts.contains(f.kind))
                order << f.kind;
            ++counts[f.kind];
        }
        QStringList parts;
        for (const QString& kind : order)
            parts << QStringLiteral("%1 %2 处").arg(kind).arg(counts.value(kind));
        summary->setText(QStringLiteral("共发现 %1 处不符合模板要求：").arg(report.findings.size()) +
                         parts.join(QStringLiteral("，")));
    }
    layout->addWidget(summary);

    table = new QTableWidget(static_cast<int>(report.findings.size()), COLUMNS.size(), this);
    table->setObjectName(QStringLiteral("templateCheckTable"));
    table->setHorizontalHeaderLabels(COLUMNS);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAccessibleName(QStringLiteral("检查结果"));
    int row = 0;
    for (const TemplateFinding& f : report.findings) {
        // Indices count from zero and are shown from one, so 0 reads "1". A negative index shows a
        // dash, and since the raw value is what sorts, it comes before paragraph 1 in ascending
        // order.
        auto* index = new NumberItem(f.paragraph >= 0 ? QString::number(f.paragraph + 1) : QStringLiteral("—"));
        index->setData(Qt::UserRole, f.paragraph);
        table->setItem(row, 0, index);
        const QString cells[] = {f.kind, f.property, f.expected, f.actual, f.text};
        for (int c = 0; c < 5; ++c) {
            auto* item = c == 0 ? new KindItem(cells[c], f.paragraph) : new QTableWidgetItem(cells[c]);
            item->setToolTip(cells[c]);
            table->setItem(row, c + 1, item);
        }
        ++row;
    }
    // Sorting goes on after the last cell is set. With it on during the fill, a row could move as
    // soon as its cell in the sorted column is set, and its remaining cells would land in another
    // row.
    table->setSortingEnabled(true);
    table->sortByColumn(1, Qt::AscendingOrder);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    annotate_button = new QPushButton(QStringLiteral("导出批注版文档"), this);
    annotate_button->setObjectName(QStringLiteral("templateApplyPrimary"));
    // There is nothing to annotate when the check failed or found nothing.
    annotate_button->setEnabled(report.error.isEmpty() && !report.findings.empty());
    close_button = new QPushButton(QStringLiteral("关闭"), this);
    close_button->setObjectName(QStringLiteral("templateApplySecondary"));
    buttons->addWidget(annotate_button);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);
    // Signal to signal: the dialog stays open, and whoever is connected does the export.
    connect(annotate_button, &QPushButton::clicked, this, &TemplateCheckDialog::annotate_requested);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace quorvane
