#pragma once
// The save dialog for a Word document: the dialog adds ".docx" to a name
// typed without it, so its question about replacing a file is asked of the
// name that is really written.

#include <QString>

class QWidget;

namespace quorvane {

// The chosen path; "" when cancelled.
QString ask_docx_save_path(QWidget* parent, const QString& title, const QString& start, const QString& filter);

}  // namespace quorvane
