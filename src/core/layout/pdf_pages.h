#pragma once
// What a PDF written by LibreOffice tells about its pages: how many there
// are and on which page each named destination (a bookmark of the laid-out
// document) stands. Only the file's structure is read (cross-reference
// table, catalog, page tree, destinations), never a content stream.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace quorvane::layout {

struct PdfPages {
    int page_count = 0;
    // Destination name (as the PDF spells it) → page, counted from 0.
    QHash<QByteArray, int> destinations;
};

// nullopt (and the reason in `error`) when the file cannot be read so.
std::optional<PdfPages> read_pdf_pages(const QByteArray& pdf, QString* error = nullptr);

}  // namespace quorvane::layout
