#pragma once
// Failures of the document layer. Every one carries a Chinese message meant
// for the user; the batch records "type_name(): message".

#include <QString>
#include <stdexcept>

namespace docx {

class DocxError : public std::runtime_error {
public:
    explicit DocxError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }
    virtual const char* type_name() const { return "DocxError"; }

private:
    QString message_;
};

// Not a ZIP, a damaged ZIP, a missing main part, a bad relationship.
class PackageError : public DocxError {
public:
    using DocxError::DocxError;
    const char* type_name() const override { return "PackageError"; }
};

// An OLE compound file: a password-protected (encrypted) document.
class EncryptedDocumentError : public DocxError {
public:
    using DocxError::DocxError;
    const char* type_name() const override { return "EncryptedDocumentError"; }
};

// The Strict variant of the format, which this program does not edit.
class UnsupportedFormatError : public DocxError {
public:
    using DocxError::DocxError;
    const char* type_name() const override { return "UnsupportedFormatError"; }
};

// Malformed XML, a document type declaration, an entry over the size caps.
class XmlError : public DocxError {
public:
    using DocxError::DocxError;
    const char* type_name() const override { return "XmlError"; }
};

class SaveError : public DocxError {
public:
    using DocxError::DocxError;
    const char* type_name() const override { return "SaveError"; }
};

// A new file could take none of its names: every one is taken on disk.
class FileExistsError : public SaveError {
public:
    using SaveError::SaveError;
    const char* type_name() const override { return "FileExistsError"; }
};

// A value outside what a formatter accepts (body-style validation and the like).
class InvalidValueError : public DocxError {
public:
    using DocxError::DocxError;
    const char* type_name() const override { return "InvalidValueError"; }
};

}  // namespace docx
