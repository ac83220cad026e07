#pragma once
// An open WordprocessingML document: the main part, its styles, sections,
// headers and footers and settings, over one Package.

#include "docx/element.h"
#include "docx/errors.h"
#include "docx/output_file.h"
#include "docx/paragraph.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace docx {

class Package;

enum class HeaderFooterType { Header, Footer };
// The w:type of a header/footer reference.
enum class HeaderFooterKind { Default, First, Even };

struct Section {
    int index = 0;
    Element sect_pr;      // the w:sectPr
    Paragraph paragraph;  // the body paragraph that carries it; empty for the body's own
};

// The w:pgMar of a w:sectPr. The schema requires all seven of its
// attributes: a new one, or a missing attribute of one that is there, gets
// Word's usual A4 value (top/bottom 1440, left/right 1800, header 851,
// footer 992, gutter 0).
Element page_margins(Element sect_pr);

// Visits the block-level elements of `body` in document order: its children,
// with the content of block-level content controls (w:sdt → w:sdtContent)
// and custom XML (w:customXml) taken in place of the wrappers. Paragraphs,
// tables and the body's w:sectPr are what a visit sees.
template <typename Visit>
void for_each_block(Element body, Visit&& visit);

class Document {
public:
    // Opens a .docx; throws PackageError, EncryptedDocumentError,
    // UnsupportedFormatError or XmlError with a Chinese message.
    static std::unique_ptr<Document> open(const QString& path);
    static std::unique_ptr<Document> from_bytes(const QByteArray& bytes, const QString& name = {});
    // Throws what open would, without building the main part's tree: a
    // quick test that a file can be processed.
    static void check(const QString& path);
    // A new empty document (one empty paragraph, "Normal" and the built-in
    // heading and caption styles), mostly for tests and generators.
    static std::unique_ptr<Document> create_blank();

    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Writes to a temporary file in the target's folder and renames it into
    // place; on failure the target is untouched. Throws SaveError.
    void save(const QString& path);
    // Saves as a new file under the first name of `names` that is free on
    // disk, never replacing a file, so that writers saving at once never take
    // one name; returns the name taken. Throws SaveError (FileExistsError when
    // every name is taken).
    QString save_new(const NameSequence& names);
    QByteArray save_to_bytes();

    Element root() const;   // w:document
    Element body() const;   // w:body

    // The body's paragraphs in order: the w:p children of w:body and those of
    // the block-level content controls (w:sdt/w:sdtContent) and custom XML
    // elements it holds, at any depth; cached until that structure changes.
    const std::vector<Paragraph>& paragraphs();
    // Position of a body paragraph in paragraphs(), or -1.
    int paragraph_index(const Paragraph& p);
    // The body's block-level w:tbl, in order: children of w:body and of its
    // block-level content controls and custom XML (as paragraphs()).
    std::vector<Element> tables() const;

    // Style name rule: the w:name of the paragraph's style, with the
    // built-in lower-case names read as "Caption", "Header", "Footer",
    // "Heading 1"…"Heading 9"; without a (known) w:pStyle, the name of the
    // default paragraph style.
    QString style_name(const Paragraph& p);
    QString style_name_for_id(const QString& style_id);  // "" for an unknown id
    QString default_paragraph_style_name();
    Element style_by_id(const QString& style_id);
    Element style_by_name(const QString& display_name);  // display name as above
    Element styles_root();  // w:styles (created with its part when missing)

    // Sections in document order (paragraph-level w:sectPr, then the body's).
    std::vector<Section> sections();
    // The root (w:hdr/w:ftr) of the header or footer a section shows: its own
    // reference, else the nearest earlier section's; when no earlier section
    // has one, a new part with one empty paragraph is created and referenced
    // from the first section.
    Element header_footer(int section_index, HeaderFooterType type, HeaderFooterKind kind);
    // The root the section's own reference names, or empty.
    Element own_header_footer(int section_index, HeaderFooterType type, HeaderFooterKind kind);
    // Gives the section a new part of that kind (a copy of `copy_from`'s
    // content when given, else one empty paragraph) and points its reference
    // at it, replacing any earlier reference of the kind.
    Element create_header_footer(int section_index, HeaderFooterType type, HeaderFooterKind kind,
                                 Element copy_from = {});
    // Every header and footer root of the package.
    std::vector<Element> header_footer_roots();

    // w:settings, created with its part and relationship when missing.
    Element settings();
    // w:settings, or empty when the package has none (nothing is created).
    Element existing_settings();

    // The root element of any XML part, by part name ("word/footnotes.xml"),
    // or empty when the package has no such part.
    Element part_root(const QString& part_name);
    QString main_part_name() const;

    Package& package();

private:
    Document();
    struct Impl;
    std::unique_ptr<Impl> d;
};

namespace detail {
// The element whose children continue the block sequence, for a wrapper
// (w:sdt: its w:sdtContent; w:customXml: itself), else empty.
Element block_content(Element wrapper);
}  // namespace detail

template <typename Visit>
void for_each_block(Element body, Visit&& visit)
{
    // Iterative, with the wrappers' next siblings kept on a small stack.
    std::vector<Element> resume;
    Element c = body.first_child();
    for (;;) {
        while (!c && !resume.empty()) {
            c = resume.back();
            resume.pop_back();
        }
        if (!c)
            return;
        if (Element inner = detail::block_content(c)) {
            resume.push_back(c.next());
            c = inner.first_child();
            continue;
        }
        visit(c);
        c = c.next();
    }
}

}  // namespace docx
