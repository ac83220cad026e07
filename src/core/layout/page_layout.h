#pragma once
// Where places of a document land when LibreOffice lays it out, and the
// page number a reader sees there: the physical page of each place, and the
// number of that page as its section shows it (the section's number format
// and start, the numbering running on from the section before where it does
// not restart).

#include "core/layout/libreoffice.h"
#include "docx/document.h"

#include <QString>

#include <vector>

namespace quorvane::layout {

struct PagePlace {
    int physical = -1;  // page counted from 0; -1 when the place was not found
    QString shown;      // the page's number as the reader sees it ("3", "IV")
    bool found() const { return physical >= 0; }
};

struct PageLayout {
    bool ok = false;
    bool cancelled = false;
    QString message;  // Chinese, when !ok
    int page_count = 0;
    std::vector<PagePlace> places;  // in the order of the places asked for
};

// Lays `document` out as it stands (a copy of it: the document itself is
// left as it was) and finds each place: a paragraph (its start), or an
// element inside one (a bookmark start, a run) of the main part's body.
PageLayout lay_out_places(docx::Document& document, const std::vector<docx::Element>& places,
                          const RunControl& control);

// The package of `document` as LibreOffice should see it: references to
// anything outside the file (linked pictures and objects, an attached
// template, fields that include other files) point nowhere, so that laying
// it out reads nothing but the file; and the first section starts on page
// one as in Word, where LibreOffice would put a blank page before a first
// section that names an odd- or even-page break. Returns the document's own
// bytes when there is nothing to change.
QByteArray self_contained_bytes(docx::Document& document);

// Page number `n` written in a page-number format of w:pgNumType ("decimal",
// "upperRoman", "lowerRoman", "upperLetter", "chineseCounting", …); a
// format this program does not know writes the number in digits.
QString format_page_number(int n, const QString& format);

}  // namespace quorvane::layout
