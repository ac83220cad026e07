#pragma once
// LibreOffice as a layout engine: found on the machine (or not), run headless
// on a copy of a document to lay it out as a PDF. Every run has a profile of
// its own in a temporary folder, never updates links or runs macros, has a
// time limit and can be stopped; the command is an argument list that
// nothing from the document takes part in.

#include <QByteArray>
#include <QString>

#include <functional>

namespace quorvane::layout {

// The soffice program, or "" when LibreOffice is not installed. The
// environment variable QUORVANE_SOFFICE, when set, names it instead (an
// empty or missing program then means "not installed").
QString find_soffice();
bool libreoffice_available();
// How to get LibreOffice, for a tooltip or a notice.
QString install_hint();

struct RunControl {
    // The longest a run may take; a run over it is stopped.
    int timeout_ms = 180000;
    // Asked about ten times a second while LibreOffice works; false stops
    // the run (the caller was cancelled).
    std::function<bool()> keep_going;
};

struct PdfRun {
    bool ok = false;
    bool cancelled = false;
    QString message;  // Chinese, when !ok
    QByteArray pdf;
};

// Lays out the package bytes of a .docx with LibreOffice and returns the
// PDF. `destinations`: the document's bookmarks become named destinations
// of the PDF (so that the page each one landed on can be read).
PdfRun docx_to_pdf(const QByteArray& docx, const RunControl& control, bool destinations = false);

}  // namespace quorvane::layout
