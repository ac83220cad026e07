#pragma once
// Fixture helpers: documents built in code from a few lines of WordprocessingML,
// and access to the shared corpus and checker when they are present.

#include "docx/document.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace fixtures {

// A document whose w:body holds `body_xml` (prefix w: is declared; a final
// w:sectPr is added when the body has none). `styles_xml` holds extra
// w:style elements added to the blank document's styles (Normal, heading 1…9,
// caption, header, footer, toc 1…3 already exist with ids Normal,
// Heading1…Heading9, Caption, Header, Footer, TOC1…TOC3).
std::unique_ptr<docx::Document> make_document(const QString& body_xml, const QString& styles_xml = {});

// One paragraph: <w:p><w:pPr>[pStyle][ppr]</w:pPr><w:r><w:rPr>rpr</w:rPr><w:t>text</w:t></w:r></w:p>.
QString p(const QString& text, const QString& style_id = {}, const QString& ppr = {}, const QString& rpr = {});
// Escapes text for use inside w:t.
QString esc(const QString& text);

// Saves the document to bytes and opens the result again (what a user would get).
std::unique_ptr<docx::Document> reopen(docx::Document& doc);

// The ZIP bytes with the stored data of entry `name` changed (a byte of its
// compressed data flipped), so that reading that entry fails its check while
// the rest of the package opens.
QByteArray damage_entry(QByteArray zip, const QString& name);

// The shared folder beside the repository, "" when absent.
QString shared_dir();
// Files of a corpus folder ("word", "zh", "bad", "strict"), sorted; empty when absent.
QStringList corpus_files(const QString& folder);

struct CheckResult {
    int exit_code = -1;
    QString output;
};
// Runs the shared checker on `result` against `source` (python3 + lxml).
CheckResult docx_check(const QString& result, const QString& source);

// docx_check over many (result, source) pairs, several processes at a time;
// the results come back in the order of the pairs.
std::vector<CheckResult> docx_check_all(const QList<QPair<QString, QString>>& pairs);

// LibreOffice's soffice (headless), or "" when it is not installed.
QString soffice_path();
// Converts the documents to PDF with LibreOffice in one run; returns the
// documents for which no PDF came out.
QStringList libreoffice_failures(const QStringList& documents, const QString& out_dir);

}  // namespace fixtures
