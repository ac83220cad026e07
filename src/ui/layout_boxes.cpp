/*
 * Prepares two check boxes from one lookup of whether LibreOffice is available, so both get the
 * same state and, if it is missing, the same hint. The pointers are used unchecked and must not be
 * null.
 */
#include "ui/layout_boxes.h"

#include "core/layout/libreoffice.h"

#include <QCheckBox>

namespace quorvane {

void set_up_layout_boxes(QCheckBox* update_pages, QCheckBox* export_pdf)
{
    const bool available = layout::libreoffice_available();
    const QString missing = QStringLiteral("未找到 LibreOffice：") + layout::install_hint();
    update_pages->setObjectName(QStringLiteral("updatePagesCheck"));
    export_pdf->setObjectName(QStringLiteral("exportPdfCheck"));
    update_pages->setToolTip(available ? QStringLiteral("保存后用 LibreOffice 排版结果，把各标题所在页的页码写入目录"
                                                        "（不用 Word 打开也能看到正确的页码）")
                                       : missing);
    export_pdf->setToolTip(available ? QStringLiteral("用 LibreOffice 把结果另存为 PDF，放在结果旁边") : missing);
    for (QCheckBox* box : {update_pages, export_pdf}) {
        // Both steps start switched off; without LibreOffice the disabled box also keeps the user
        // from ticking it.
        box->setChecked(false);
        box->setEnabled(available);
    }
}

}  // namespace quorvane
