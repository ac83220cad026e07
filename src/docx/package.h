#pragma once
// The OPC package under a document: ZIP entries, lazily parsed XML parts,
// relationships and content types. Unchanged entries are written back as
// they were (their compressed bytes are copied); only parts that were
// changed or added are serialised.

#include "docx/element.h"
#include "docx/output_file.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace docx {

namespace limits {
inline constexpr qint64 MAX_ENTRY_SIZE = 512ll << 20;   // one inflated entry
inline constexpr qint64 MAX_TOTAL_SIZE = 2048ll << 20;  // all entries inflated
inline constexpr qint64 MAX_ENTRIES = 20000;
inline constexpr qint64 MAX_PACKAGE_SIZE = 1024ll << 20;  // the .docx itself
}  // namespace limits

namespace reltype {
inline constexpr const char* OFFICE_DOCUMENT =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* OFFICE_DOCUMENT_STRICT =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
inline constexpr const char* STYLES = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr const char* SETTINGS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings";
inline constexpr const char* HEADER = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
inline constexpr const char* FOOTER = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";
}  // namespace reltype

struct Relationship {
    QString id;
    QString type;
    QString target;       // as written
    QString target_part;  // resolved part name ("word/header1.xml"); "" for external targets
    bool external = false;
};

class Package {
public:
    // Throws PackageError / EncryptedDocumentError / XmlError.
    static std::unique_ptr<Package> from_bytes(QByteArray bytes, const QString& name);
    // Builds ZIP bytes from (entry name, content) pairs, deflated, in order.
    static QByteArray write_zip(const QList<QPair<QString, QByteArray>>& entries);

    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    bool has_part(const QString& name) const;
    QStringList part_names() const;
    // The inflated bytes of an entry (the edited ones as they are now serialised).
    QByteArray part_bytes(const QString& name);
    // The parsed root of an XML part (parsed once, then kept); empty when absent.
    Element xml_root(const QString& name);
    // Adds a new XML part (replacing any part of that name) with its
    // content-type override; takes ownership of the document.
    Element add_xml_part(const QString& name, xmlDocPtr doc, const QString& content_type);
    void add_raw_part(const QString& name, const QByteArray& bytes);

    // Relationships of a part ("" for the package's own).
    std::vector<Relationship> relationships(const QString& source_part);
    std::optional<Relationship> relationship(const QString& source_part, const QString& id);
    std::optional<Relationship> first_relationship_of_type(const QString& source_part, const QString& type);
    // Adds a relationship from source_part to target_part; returns its id.
    QString add_relationship(const QString& source_part, const QString& type, const QString& target_part);
    // An unused part name like word/header3.xml for the pattern ("word/header%1.xml").
    QString unused_part_name(const QString& pattern) const;

    QByteArray save_to_bytes();
    // Atomic save: temporary file in the target folder, then rename.
    void save(const QString& path);
    // Saves as a new file under the first free name of `names`, never
    // replacing a file (output_file.h); returns the name taken.
    QString save_new(const NameSequence& names);

    // What a check of a part needs without its tree: the root element and
    // the names of its children, as "{namespace}local".
    struct XmlOutline {
        QByteArray root_namespace;
        QByteArray root_name;
        QSet<QByteArray> child_names;
    };
    // Reads an XML part through once, as safely as parse_xml and with the
    // same failures, building no tree; the part is not kept.
    XmlOutline xml_outline(const QString& name);

    // Parses XML safely (no network, no DTD, no entity expansion); throws XmlError.
    static xmlDocPtr parse_xml(const QByteArray& bytes, const QString& part_name);
    static QByteArray serialise_xml(xmlDocPtr doc);
    static QString rels_part_for(const QString& part_name);
    static QString resolve_target(const QString& source_part, const QString& target);

private:
    Package();
    void repair_bookkeeping();
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace docx
