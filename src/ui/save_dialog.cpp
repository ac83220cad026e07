/*
 * Runs a modal Qt file dialog set up for saving and hands back the one chosen path, or an empty
 * string.
 */
#include "ui/save_dialog.h"

#include <QFileDialog>

namespace quorvane {

QString ask_docx_save_path(QWidget* parent, const QString& title, const QString& start, const QString& filter)
{
    QFileDialog dialog(parent, title, start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile also accepts a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("docx"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

}  // namespace quorvane
