#pragma once
// The check boxes of the steps that lay a result out with LibreOffice
// (contents page numbers, PDF export): enabled only when LibreOffice is
// installed; otherwise their tooltip says how to get it.

class QCheckBox;

namespace quorvane {

void set_up_layout_boxes(QCheckBox* update_pages, QCheckBox* export_pdf);

}  // namespace quorvane
