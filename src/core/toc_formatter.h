#pragma once
#include "docx/document.h"

#include <QVariantMap>

namespace quorvane {

class TocFormatter {
public:
    // Restyles from the configuration map; an empty map changes nothing.
    static int format_document(docx::Document& document, const QVariantMap& config);
    // Marks the document's fields for refreshing when Word opens it.
    static void mark_fields_for_update(docx::Document& document);
};

}  // namespace quorvane
