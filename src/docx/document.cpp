/*
 * Wraps a .docx package as an editable Word document: bytes become a package, the package's
 * relationships name the main part, and that part's tree supplies the root and body the other
 * calls work on. Paragraph, section and style lookups are answered from caches in Impl, each
 * rebuilt on demand when the change counters of the part it was read from have moved. Headers,
 * footers, settings and styles are reached through the main part's relationships, and some calls
 * create the missing part, its relationship and, for headers and footers, the section's reference.
 * Handles returned to callers point into the live trees, so edits through them reach the saved
 * package.
 */
#include "docx/document.h"
#include "docx/new_part.h"

#include "docx/namespaces.h"
#include "docx/package.h"
#include "docx/parallel.h"
#include "docx/part_state.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <libxml/tree.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace docx {

namespace {

inline const xmlChar* xstr(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

const char* const CT_HEADER = "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";
const char* const CT_FOOTER = "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml";
const char* const CT_SETTINGS = "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";
const char* const CT_STYLES = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";

// Gives the same three strings as reference_kind, so that a requested kind and a reference's
// w:type can be compared directly.
QString kind_name(HeaderFooterKind kind)
{
    switch (kind) {
    case HeaderFooterKind::First: return QStringLiteral("first");
    case HeaderFooterKind::Even: return QStringLiteral("even");
    default: return QStringLiteral("default");
    }
}

// The kind a header/footer reference names; early writers used "odd" for
// what the format calls "default".
QString reference_kind(const Element& ref)
{
    const QString type = ref.attr("w:type");
    if (type == QLatin1String("first") || type == QLatin1String("even"))
        return type;
    return QStringLiteral("default");
}

// Both tags are string literals, so the returned view stays valid for the life of the program.
std::string_view ref_tag(HeaderFooterType type)
{
    return type == HeaderFooterType::Header ? "w:headerReference" : "w:footerReference";
}

// Built-in style names that Word stores in lower case.
QString display_style_name(const QString& raw)
{
    // Built once, on the first call, and only read afterwards. The match is exact and
    // case-sensitive: "heading 3" gives "Heading 3", while "toc 1" or a custom name comes back
    // unchanged.
    static const QHash<QString, QString> builtin = [] {
        QHash<QString, QString> m{{"caption", "Caption"}, {"header", "Header"}, {"footer", "Footer"}};
        for (int i = 1; i <= 9; ++i)
            m.insert(QStringLiteral("heading %1").arg(i), QStringLiteral("Heading %1").arg(i));
        return m;
    }();
    auto it = builtin.find(raw);
    return it == builtin.end() ? raw : *it;
}

}  // namespace

// Starts a part whose root is w:`local` and carries the namespace declarations of `model`, so that
// content using the main part's prefixes can be put into it. A null model leaves just the w and r
// declarations. The caller receives the tree; the callers here pass it on to add_xml_part and do
// not free it.
xmlDocPtr new_part_like(xmlNodePtr model, const char* local)
{
    xmlDocPtr doc = xmlNewDoc(xstr("1.0"));
    doc->standalone = 1;
    // libxml2 frees the encoding string together with the document, so it has to be a heap copy
    // and not the literal.
    doc->encoding = xmlStrdup(xstr("UTF-8"));
    // The root is made without a namespace, because the declaration it will use has to be attached
    // to the root itself first; xmlSetNs below joins the two.
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, xstr(local), nullptr);
    xmlDocSetRootElement(doc, root);
    xmlNsPtr w = nullptr;
    if (model)
        for (xmlNsPtr n = model->nsDef; n; n = n->next) {
            // The copy is declared on the new root: a node must not point at a namespace owned by
            // another tree, which may be freed earlier. The WordprocessingML declaration is
            // remembered whatever prefix the model gave it.
            xmlNsPtr copy = xmlNewNs(root, n->href, n->prefix);
            if (copy && n->href && std::strcmp(reinterpret_cast<const char*>(n->href), ns::W) == 0)
                w = copy;
        }
    if (!w)
        w = xmlNewNs(root, xstr(ns::W), xstr("w"));
    // References such as r:id need this namespace, so it is added when the model did not declare
    // it.
    if (!xmlSearchNsByHref(doc, root, xstr(ns::R)))
        xmlNewNs(root, xstr(ns::R), xstr("r"));
    xmlSetNs(root, w);
    if (model) {
        // mc:Ignorable names prefixes declared above; keep it so Word
        // treats the same extensions as ignorable.
        if (xmlAttrPtr ign = xmlHasNsProp(model, xstr("Ignorable"), xstr(ns::MC))) {
            // The string is allocated by libxml2 and belongs to this code, so it is freed whether
            // or not the attribute could be set. The attribute is written only if the mc namespace
            // came across with the declarations.
            xmlChar* v = xmlNodeListGetString(model->doc, ign->children, 1);
            if (xmlNsPtr mc = xmlSearchNsByHref(doc, root, xstr(ns::MC)))
                xmlSetNsProp(root, mc, xstr("Ignorable"), v);
            xmlFree(v);
        }
    }
    return doc;
}

namespace {

}  // namespace

// Holds the package, the handles into the main part, and the caches. The body, root and styles
// elements are views into trees reached through `pkg`, so they are usable only while the package
// keeps those trees.
struct Document::Impl {
    std::unique_ptr<Package> pkg;
    QString main_part;
    Element root;
    Element body;

    std::vector<Paragraph> paragraphs;
    // Keyed by node address, so an entry means something only until the tree changes;
    // refresh_paragraphs fills it together with `paragraphs`, and the two must stay in step.
    QHash<xmlNodePtr, int> paragraph_pos;
    // All bits set means "never built". It differs from the 0 used when a part has no state, so
    // the first refresh does its work even for such a part.
    std::uint64_t paragraphs_structure = ~0ull;

    std::vector<Section> sections;
    std::uint64_t sections_structure = ~0ull;
    std::uint64_t sections_layout = ~0ull;

    Element styles;
    bool styles_loaded = false;
    std::uint64_t styles_version = ~0ull;
    QHash<QString, QString> style_names;       // paragraph style id -> display name
    // The same, keyed by the id's UTF-8 as the tree holds it: style_name
    // runs for every paragraph in several passes, and this way reads the
    // w:pStyle value without converting it.
    struct BytesHash {
        using is_transparent = void;
        // The transparent hash and std::equal_to<> together let find take a string_view. Without
        // either of them each lookup would have to build a std::string first.
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, QString, BytesHash, std::equal_to<>> style_names_utf8;
    QHash<QString, xmlNodePtr> style_by_id;    // any type
    QHash<QString, xmlNodePtr> style_by_name;  // display name -> paragraph style first
    QString default_name;

    detail::PartState* main_state() const { return detail::state_of(root.node() ? root.node()->doc : nullptr); }

    void load_styles_element()
    {
        if (styles_loaded)
            return;
        // Set before the lookup, so that a document without a styles relationship is searched once
        // and not on every style query. styles_root fills `styles` itself when it creates the part
        // later.
        styles_loaded = true;
        if (auto rel = pkg->first_relationship_of_type(main_part, QString::fromLatin1(reltype::STYLES)))
            styles = pkg->xml_root(rel->target_part);
    }

    // Rebuilds the four style maps and the default name in one pass when the styles part's version
    // has changed. With no styles part the version counts as 0, the maps stay empty and the
    // default name is "Normal".
    void refresh_styles()
    {
        load_styles_element();
        const detail::PartState* s = styles ? detail::state_of(styles.node()->doc) : nullptr;
        const std::uint64_t version = s ? s->version : 0;
        if (version == styles_version)
            return;
        styles_version = version;
        style_names.clear();
        style_names_utf8.clear();
        style_by_id.clear();
        style_by_name.clear();
        default_name = QStringLiteral("Normal");
        bool have_default = false;
        for (Element st = styles.first_child(); st; st = st.next()) {
            if (!st.is("w:style"))
                continue;
            const QString id = st.attr("w:styleId");
            const QString type = st.attr("w:type", QStringLiteral("paragraph"));
            const QString name = display_style_name(st.child("w:name").attr("w:val"));
            // With duplicate ids the first style in the part is kept, here and in style_names, so
            // the id lookups agree on which definition counts.
            if (!style_by_id.contains(id))
                style_by_id.insert(id, st.node());
            const bool paragraph = type == QLatin1String("paragraph");
            if (paragraph) {
                if (!style_names.contains(id)) {
                    style_names.insert(id, name);
                    const QByteArray bytes = id.toUtf8();
                    // Filled under the same condition as style_names, so both maps hold the same
                    // ids and style_name gives the same answer by either route.
                    style_names_utf8.try_emplace(std::string(bytes.constData(), std::size_t(bytes.size())), name);
                }
                // This insert replaces an earlier entry, so a paragraph style takes the name from
                // a character or table style that came before it, and the branch below never takes
                // it back. Of two paragraph styles with one display name, the later one is found.
                style_by_name.insert(name, st.node());
                const QString def = st.attr("w:default");
                // The attribute is an on/off value with several spellings. The first paragraph
                // style marked as default decides; later ones are ignored.
                if (!have_default && (def == QLatin1String("1") || def == QLatin1String("true") || def == QLatin1String("on"))) {
                    default_name = name;
                    have_default = true;
                }
            } else if (!style_by_name.contains(name)) {
                style_by_name.insert(name, st.node());
            }
        }
    }

    // Walks the body's blocks again only when the structure counter has moved. Changes that leave
    // the counter alone keep the list and the positions as they are.
    void refresh_paragraphs()
    {
        const detail::PartState* s = main_state();
        const std::uint64_t structure = s ? s->structure : 0;
        if (structure == paragraphs_structure)
            return;
        paragraphs_structure = structure;
        paragraphs.clear();
        paragraph_pos.clear();
        for_each_block(body, [&](Element c) {
            if (c.is("w:p")) {
                paragraph_pos.insert(c.node(), int(paragraphs.size()));
                paragraphs.emplace_back(c);
            }
        });
    }

    // Resolves a relationship id of the main part to the root of its target. An empty or unknown
    // id, an external target, or a target absent from the package gives an empty Element, which
    // callers test as false.
    Element part_for_rel(const QString& rid)
    {
        if (rid.isEmpty())
            return {};
        auto rel = pkg->relationship(main_part, rid);
        if (!rel || rel->external || !pkg->has_part(rel->target_part))
            return {};
        return pkg->xml_root(rel->target_part);
    }
};

Document::Document() : d(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, because the unique_ptr that owns it needs the full
// type to delete it.
Document::~Document() = default;

namespace {

QByteArray read_package_file(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw PackageError(QStringLiteral("文件不存在：%1").arg(path));
    // The size is tested before the file is opened, so an oversized file is turned down without
    // being read into memory. The shift by 20 turns bytes into megabytes for the message:
    // 104857600 shows as 100.
    if (info.size() > limits::MAX_PACKAGE_SIZE)
        throw PackageError(QStringLiteral("文件过大（超过 %1 MB），无法处理").arg(limits::MAX_PACKAGE_SIZE >> 20));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw PackageError(QStringLiteral("无法读取文件：%1").arg(f.errorString()));
    return f.readAll();
}

// The name of the main part, from the package's relationships.
QString main_part_of(Package& pkg)
{
    QString main;
    // The first internal relationship of the ordinary type ends the search, so a Strict one listed
    // after it does not matter; a Strict one met before it raises the format error.
    for (const Relationship& r : pkg.relationships(QString())) {
        if (r.type == QLatin1String(reltype::OFFICE_DOCUMENT) && !r.external) {
            main = r.target_part;
            break;
        }
        if (r.type == QLatin1String(reltype::OFFICE_DOCUMENT_STRICT))
            throw UnsupportedFormatError(
                QStringLiteral("不支持 Strict（严格 Open XML）格式的文档，请在 Word 中另存为标准 .docx 格式后再试"));
    }
    // Falls back to the usual location when the relationships name no main part. A name that was
    // given but has no part behind it is not replaced, and fails the next test.
    if (main.isEmpty() && pkg.has_part(QStringLiteral("word/document.xml")))
        main = QStringLiteral("word/document.xml");
    if (main.isEmpty() || !pkg.has_part(main))
        throw PackageError(QStringLiteral("文件不是 Word 文档：缺少文档主体部分"));
    return main;
}

// The tests of the main part's root and body, on its namespace and names.
void check_main_root(const QByteArray& root_namespace, bool is_document, bool has_body)
{
    // The Strict test comes first: such a root also fails the is_document test, and the user would
    // be told that the file is not a Word document instead of how to convert it.
    if (root_namespace == ns::W_STRICT)
        throw UnsupportedFormatError(
            QStringLiteral("不支持 Strict（严格 Open XML）格式的文档，请在 Word 中另存为标准 .docx 格式后再试"));
    if (!is_document)
        throw PackageError(QStringLiteral("文件不是 Word 文档：主体部分不是 WordprocessingML 文档"));
    if (!has_body)
        throw PackageError(QStringLiteral("文档没有正文部分（w:body），文件可能已损坏"));
}

}  // namespace

std::unique_ptr<Document> Document::open(const QString& path)
{
    return from_bytes(read_package_file(path), QFileInfo(path).fileName());
}

// Applies the same tests as from_bytes, but to an outline of the main part, and keeps no Document.
// It returns normally for an acceptable file and throws otherwise.
void Document::check(const QString& path)
{
    std::unique_ptr<Package> pkg = Package::from_bytes(read_package_file(path), QFileInfo(path).fileName());
    const Package::XmlOutline outline = pkg->xml_outline(main_part_of(*pkg));
    // Child names in the outline are written as "{namespace}local", so the body is matched by its
    // namespace and not by the prefix the file happens to use.
    check_main_root(outline.root_namespace, outline.root_namespace == ns::W && outline.root_name == "document",
                    outline.child_names.contains("{" + QByteArray(ns::W) + "}body"));
}

std::unique_ptr<Document> Document::from_bytes(const QByteArray& bytes, const QString& name)
{
    std::unique_ptr<Document> doc(new Document());
    Impl& d = *doc->d;
    d.pkg = Package::from_bytes(bytes, name);
    d.main_part = main_part_of(*d.pkg);
    d.root = d.pkg->xml_root(d.main_part);
    // A root without a namespace yields an empty byte array here, which then fails as "not a Word
    // document" in check_main_root.
    const xmlNs* root_ns = d.root.node()->ns;
    const QByteArray root_namespace =
        root_ns && root_ns->href ? QByteArray(reinterpret_cast<const char*>(root_ns->href)) : QByteArray();
    const bool is_document = d.root.is("w:document");
    if (is_document)
        d.body = d.root.child("w:body");
    check_main_root(root_namespace, is_document, bool(d.body));
    return doc;
}

// Writes a minimal package as XML text, zips it and reads it back through from_bytes, so a blank
// document passes the same checks and has the same state as an opened one. The page is A4: 11906
// by 16838 twentieths of a point, that is 595.3 by 841.9 pt.
std::unique_ptr<Document> Document::create_blank()
{
    const QByteArray content_types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "</Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
        "</Relationships>";
    const QByteArray doc_rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
        "</Relationships>";
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<w:body><w:p/><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
        "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>"
        "</w:sectPr></w:body></w:document>";
    QByteArray styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>";
    // Outline levels count from zero, so for i = 3 this gives id Heading3, name "heading 3" and
    // level 2. The names are in lower case as Word stores them; display_style_name turns them into
    // "Heading 3" on reading.
    for (int i = 1; i <= 9; ++i)
        styles += QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"Heading%1\"><w:name w:val=\"heading %1\"/>"
                                 "<w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"%2\"/></w:pPr></w:style>")
                      .arg(i)
                      .arg(i - 1)
                      .toUtf8();
    styles += "<w:style w:type=\"paragraph\" w:styleId=\"Caption\"><w:name w:val=\"caption\"/><w:basedOn w:val=\"Normal\"/></w:style>"
              "<w:style w:type=\"paragraph\" w:styleId=\"Header\"><w:name w:val=\"header\"/><w:basedOn w:val=\"Normal\"/></w:style>"
              "<w:style w:type=\"paragraph\" w:styleId=\"Footer\"><w:name w:val=\"footer\"/><w:basedOn w:val=\"Normal\"/></w:style>";
    for (int i = 1; i <= 3; ++i)
        styles += QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"TOC%1\"><w:name w:val=\"toc %1\"/>"
                                 "<w:basedOn w:val=\"Normal\"/></w:style>")
                      .arg(i)
                      .toUtf8();
    styles += "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\"><w:name w:val=\"Default Paragraph Font\"/></w:style>"
              "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/></w:style>"
              "</w:styles>";
    const QByteArray zip = Package::write_zip({{"[Content_Types].xml", content_types},
                                               {"_rels/.rels", rels},
                                               {"word/document.xml", document},
                                               {"word/_rels/document.xml.rels", doc_rels},
                                               {"word/styles.xml", styles}});
    return from_bytes(zip, QStringLiteral("blank.docx"));
}

void Document::save(const QString& path) { d->pkg->save(path); }

QString Document::save_new(const NameSequence& names) { return d->pkg->save_new(names); }

QByteArray Document::save_to_bytes() { return d->pkg->save_to_bytes(); }

Element Document::root() const { return d->root; }

Element Document::body() const { return d->body; }

// The reference is to the cached vector. After a structural change the next call that refreshes
// the paragraphs clears and refills it, so copy what is needed before editing while iterating.
const std::vector<Paragraph>& Document::paragraphs()
{
    d->refresh_paragraphs();
    return d->paragraphs;
}

// Gives -1 for a paragraph that is not among the blocks listed by paragraphs().
int Document::paragraph_index(const Paragraph& p)
{
    d->refresh_paragraphs();
    return d->paragraph_pos.value(p.node(), -1);
}

std::vector<Element> Document::tables() const
{
    std::vector<Element> out;
    for_each_block(d->body, [&](Element c) {
        if (c.is("w:tbl"))
            out.push_back(c);
    });
    return out;
}

// Tells a block walk where a wrapper's blocks are: directly under w:customXml, but one level down
// in a content control, beside its properties. Any other element gives an empty Element, meaning
// there is nothing to go into.
Element detail::block_content(Element wrapper)
{
    if (wrapper.is("w:customXml"))
        return wrapper;
    if (wrapper.is("w:sdt"))
        return wrapper.child("w:sdtContent");
    return {};
}

QString Document::style_name(const Paragraph& p)
{
    d->refresh_styles();
    // (An id that opens with a byte order mark is left to the conversion.)
    const std::optional<std::string_view> raw = p.child("w:pPr").child("w:pStyle").attr_view("w:val");
    if (raw && !raw->starts_with("\xEF\xBB\xBF")) {
        // A w:pStyle with an empty value, or with an id that no paragraph style has, counts as the
        // default style, just like a paragraph without w:pStyle.
        if (!raw->empty()) {
            auto it = d->style_names_utf8.find(*raw);
            if (it != d->style_names_utf8.end())
                return it->second;
        }
        return d->default_name;
    }
    const QString id = p.style_id();
    if (!id.isEmpty()) {
        auto it = d->style_names.find(id);
        if (it != d->style_names.end())
            return *it;
    }
    return d->default_name;
}

// Unlike style_name, an unknown id gives an empty string and not the default name, so callers can
// tell that the style does not exist.
QString Document::style_name_for_id(const QString& style_id)
{
    d->refresh_styles();
    return d->style_names.value(style_id);
}

QString Document::default_paragraph_style_name()
{
    d->refresh_styles();
    return d->default_name;
}

Element Document::style_by_id(const QString& style_id)
{
    d->refresh_styles();
    return Element(d->style_by_id.value(style_id, nullptr));
}

Element Document::style_by_name(const QString& display_name)
{
    d->refresh_styles();
    return Element(d->style_by_name.value(display_name, nullptr));
}

// Creates an empty styles part when the document has none, so this call can change the package;
// the lookups by id and name do not.
Element Document::styles_root()
{
    d->load_styles_element();
    if (!d->styles) {
        xmlDocPtr doc = new_part_like(d->root.node(), "styles");
        // A word/styles.xml may be in the package without a relationship leading to it. It is left
        // in place and the new part takes a numbered name.
        const QString name = d->pkg->has_part(QStringLiteral("word/styles.xml")) ? d->pkg->unused_part_name(QStringLiteral("word/styles%1.xml")) : QStringLiteral("word/styles.xml");
        d->styles = d->pkg->add_xml_part(name, doc, QString::fromLatin1(CT_STYLES));
        d->pkg->add_relationship(d->main_part, QString::fromLatin1(reltype::STYLES), name);
        // Forces the next refresh. The maps may have been built for "no styles" under version 0,
        // and a new part with that same version would otherwise look unchanged.
        d->styles_version = ~0ull;
    }
    return d->styles;
}

// Lists the sections in document order: one for each paragraph that carries a break, then the one
// described at the end of the body. The result is a copy, so callers may keep it while edits make
// the cache stale.
std::vector<Section> Document::sections()
{
    // Cached until the body's children, or the children of a paragraph or
    // of its properties, change (a section break can be added inside a
    // paragraph's properties without touching the body's children).
    const detail::PartState* state = d->main_state();
    const std::uint64_t structure = state ? state->structure : 0;
    const std::uint64_t layout = state ? state->layout : 0;
    if (structure == d->sections_structure && layout == d->sections_layout)
        return d->sections;
    std::vector<Section> out;
    // Each paragraph's section break, looked for on the worker threads (the
    // look only reads), then taken in order.
    const std::vector<Paragraph>& ps = paragraphs();
    // One slot per paragraph, sized beforehand: each worker writes only the slots of its own
    // range, so no lock is needed, and the order of the result does not depend on the threads.
    std::vector<xmlNodePtr> breaks(ps.size(), nullptr);
    in_parallel_ranges(ps.size(), 4000, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            // The format puts w:pPr first in a paragraph, so looking at the first child is enough.
            const Element ppr = ps[i].first_child();
            if (!ppr.is("w:pPr"))
                continue;
            // w:sectPr stands near the end of w:pPr.
            for (Element c = ppr.last_child(); c; c = c.prev())
                if (c.is("w:sectPr")) {
                    breaks[i] = c.node();
                    break;
                }
        }
    });
    for (std::size_t i = 0; i < ps.size(); ++i)
        if (breaks[i])
            out.push_back(Section{int(out.size()), Element(breaks[i]), ps[i]});
    // The last section's properties follow all content, so the search runs backwards and gives up
    // at the first paragraph or table. With two paragraph breaks and this element the indexes are
    // 0, 1 and 2; it has no paragraph of its own.
    for (Element c = d->body.last_child(); c; c = c.prev())
        if (c.is("w:sectPr")) {
            out.push_back(Section{int(out.size()), c, Paragraph()});
            break;
        } else if (c.is("w:p") || c.is("w:tbl")) {
            break;
        }
    d->sections = out;
    d->sections_structure = structure;
    d->sections_layout = layout;
    return out;
}

// Looks only at the references of this one section and creates nothing. An index out of range
// gives an empty Element, and a reference whose part cannot be resolved is passed over.
Element Document::own_header_footer(int section_index, HeaderFooterType type, HeaderFooterKind kind)
{
    const std::vector<Section> secs = sections();
    if (section_index < 0 || section_index >= int(secs.size()))
        return {};
    const QString want = kind_name(kind);
    for (Element ref : secs[size_t(section_index)].sect_pr.children(ref_tag(type)))
        if (reference_kind(ref) == want)
            if (Element root = d->part_for_rel(ref.attr("r:id")))
                return root;
    return {};
}

// Finds the header or footer that applies to a section, following Word's rule that a section
// without its own reference uses that of the section before. For section 2 with a header only in
// section 0 it tries 2, 1, then 0.
Element Document::header_footer(int section_index, HeaderFooterType type, HeaderFooterKind kind)
{
    std::vector<Section> secs = sections();
    if (secs.empty()) {
        // A body without any section properties has nowhere to hold a reference, so they are added
        // and the list is read again.
        d->body.add_child("w:sectPr");
        secs = sections();
    }
    // An index outside the list is moved to the nearest section: with three sections, 5 becomes 2
    // and -1 becomes 0.
    section_index = std::clamp(section_index, 0, int(secs.size()) - 1);
    for (int i = section_index; i >= 0; --i)
        if (Element root = own_header_footer(i, type, kind))
            return root;
    // Created in section 0, not in the requested one, so that the sections up to the requested one
    // inherit it too.
    return create_header_footer(0, type, kind);
}

// Adds a header or footer part and makes the section refer to it, in place of any earlier
// reference of the same type and kind. The content is a deep copy of `copy_from`, or a single
// empty paragraph when that is empty.
Element Document::create_header_footer(int section_index, HeaderFooterType type, HeaderFooterKind kind,
                                       Element copy_from)
{
    std::vector<Section> secs = sections();
    if (secs.empty()) {
        d->body.add_child("w:sectPr");
        secs = sections();
    }
    section_index = std::clamp(section_index, 0, int(secs.size()) - 1);
    const bool header = type == HeaderFooterType::Header;
    const char* local = header ? "hdr" : "ftr";
    const QString name = d->pkg->unused_part_name(header ? QStringLiteral("word/header%1.xml")
                                                         : QStringLiteral("word/footer%1.xml"));
    xmlDocPtr doc = nullptr;
    if (copy_from) {
        doc = xmlNewDoc(xstr("1.0"));
        doc->standalone = 1;
        doc->encoding = xmlStrdup(xstr("UTF-8"));
        // A recursive copy made for the new document, so the new part shares no nodes with its
        // source and either can be edited alone.
        xmlDocSetRootElement(doc, xmlDocCopyNode(copy_from.node(), doc, 1));
    } else {
        doc = new_part_like(d->root.node(), local);
        xmlNodePtr root = xmlDocGetRootElement(doc);
        xmlNewChild(root, root->ns, xstr("p"), nullptr);
    }
    Element root = d->pkg->add_xml_part(name, doc, QString::fromLatin1(header ? CT_HEADER : CT_FOOTER));
    if (copy_from) {
        // Pictures and links of the copied part resolve through its own relationships.
        const QString source_name = QString::fromUtf8(reinterpret_cast<const char*>(copy_from.node()->doc->URL));
        const QString source_rels = Package::rels_part_for(source_name);
        // The copied content keeps its r:id values, so the relationships are copied byte for byte
        // under the new part's name. Without them those ids would lead nowhere.
        if (d->pkg->has_part(source_rels))
            d->pkg->add_raw_part(Package::rels_part_for(name), d->pkg->part_bytes(source_rels));
    }
    const QString rid = d->pkg->add_relationship(d->main_part, QString::fromLatin1(header ? reltype::HEADER : reltype::FOOTER), name);

    Element sect = secs[size_t(section_index)].sect_pr;
    const QString want = kind_name(kind);
    // A section may hold one reference for each type and kind, so the old one goes before the new
    // one is added. Only the reference is removed here; the part it named may still serve other
    // sections.
    for (Element ref : sect.children(ref_tag(type)))
        if (reference_kind(ref) == want)
            ref.remove();
    Element ref = sect.add_child(ref_tag(type));
    ref.set_attr("w:type", want);
    ref.set_attr("r:id", rid);
    return root;
}

// Goes by the main part's relationships and not by the sections, so parts that no section refers
// to are included as well.
std::vector<Element> Document::header_footer_roots()
{
    std::vector<Element> out;
    for (const Relationship& r : d->pkg->relationships(d->main_part))
        if ((r.type == QLatin1String(reltype::HEADER) || r.type == QLatin1String(reltype::FOOTER)) && !r.external &&
            d->pkg->has_part(r.target_part))
            if (Element root = d->pkg->xml_root(r.target_part))
                out.push_back(root);
    return out;
}

// Returns an empty Element when there are no settings, for callers that want to read without
// adding a part; settings() creates one instead.
Element Document::existing_settings()
{
    if (auto rel = d->pkg->first_relationship_of_type(d->main_part, QString::fromLatin1(reltype::SETTINGS)))
        return d->pkg->xml_root(rel->target_part);
    return {};
}

Element Document::settings()
{
    if (Element root = existing_settings())
        return root;
    xmlDocPtr doc = new_part_like(d->root.node(), "settings");
    // As with the styles, a settings part that no relationship leads to is not overwritten.
    const QString name = d->pkg->has_part(QStringLiteral("word/settings.xml")) ? d->pkg->unused_part_name(QStringLiteral("word/settings%1.xml")) : QStringLiteral("word/settings.xml");
    Element root = d->pkg->add_xml_part(name, doc, QString::fromLatin1(CT_SETTINGS));
    d->pkg->add_relationship(d->main_part, QString::fromLatin1(reltype::SETTINGS), name);
    return root;
}

Element Document::part_root(const QString& part_name) { return d->pkg->xml_root(part_name); }

QString Document::main_part_name() const { return d->main_part; }

Package& Document::package() { return *d->pkg; }

// Fills in the margins a section leaves out and keeps those it has, so callers can read every
// attribute. Values are twentieths of a point, the same as in create_blank: 1440 is 72 pt, or one
// inch.
Element page_margins(Element sect_pr)
{
    Element margins = sect_pr.ensure_child("w:pgMar");
    for (auto [attr, twips] : {std::pair{"w:top", 1440}, std::pair{"w:right", 1800}, std::pair{"w:bottom", 1440},
                               std::pair{"w:left", 1800}, std::pair{"w:header", 851}, std::pair{"w:footer", 992},
                               std::pair{"w:gutter", 0}})
        if (!margins.has_attr(attr))
            margins.set_attr(attr, twips);
    return margins;
}

}  // namespace docx
