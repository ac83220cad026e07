#pragma once
#include "docx/document.h"

#include <QVariantMap>

namespace quorvane {

class HeaderFooterFormatter {
public:
    // Restyles from the configuration map; an empty map changes nothing.
    static int format_document(docx::Document& document, const QVariantMap& config);
};

}  // namespace quorvane
