#pragma once
// The findings of a format check: where a document deviates from what its
// template requires, in a table that sorts by any column, and the way to an
// annotated copy with one comment per deviating paragraph.

#include "core/template/template_check.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace quorvane {

class TemplateCheckDialog : public QDialog {
    Q_OBJECT
public:
    explicit TemplateCheckDialog(const TemplateCheckReport& report, QWidget* parent = nullptr);

    // Columns of the table.
    static const QStringList COLUMNS;

    QLabel* summary = nullptr;
    QTableWidget* table = nullptr;
    QPushButton* annotate_button = nullptr;
    QPushButton* close_button = nullptr;

signals:
    // The user asked for the annotated copy.
    void annotate_requested();
};

}  // namespace quorvane
