/*
 * Copies body elements of one document into another and makes everything they refer to resolve
 * there. The copies are deep and detached; their bookmarks are renamed and renumbered together
 * first, then each copy is walked and its references to styles, list numbers, notes, comments,
 * shapes and relationships are replaced with target ids. A reference met for the first time brings
 * its definition over, and most such definitions are walked by the same rewriting code, so the
 * work recurses through whatever the content needs. The maps from source ids to target ids live as
 * long as the importer, so later calls reuse earlier copies. The copying methods record the new id
 * before they descend, which ends reference cycles.
 */
#include "docx/import.h"

#include "docx/namespaces.h"
#include "docx/new_part.h"
#include "docx/package.h"
#include "docx/tree_walk.h"

#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <libxml/tree.h>

#include <cstring>
#include <functional>

namespace docx {

namespace {

// libxml2 strings are UTF-8 in unsigned chars, so these two only cast: nothing is converted or
// copied. A pointer taken from a temporary, as in xstr(s.toUtf8().constData()), is good only until
// the end of the statement that makes it.
inline const xmlChar* xstr(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
inline const char* cstr(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// The relationship type is how a part is found from the main part; the content type is what a
// newly created part of that kind is declared as. The two lists must stay in step, since callers
// pass them in pairs.
const char* const REL_NUMBERING = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering";
const char* const REL_FOOTNOTES = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes";
const char* const REL_ENDNOTES = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes";
const char* const REL_COMMENTS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
const char* const CT_NUMBERING = "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml";
const char* const CT_FOOTNOTES = "application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml";
const char* const CT_ENDNOTES = "application/vnd.openxmlformats-officedocument.wordprocessingml.endnotes+xml";
const char* const CT_COMMENTS = "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml";
const char* const CT_HEADER = "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";
const char* const CT_FOOTER = "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml";

// Compares the namespace by URI and not by prefix, because a document may bind any prefix to it. A
// null namespace, or one without a URI, simply does not match.
bool ns_is(const xmlNs* n, const char* uri) { return n && n->href && std::strcmp(cstr(n->href), uri) == 0; }
bool is_w(const xmlNode* n, const char* local)
{
    // The local name first: it differs soonest.
    return n->type == XML_ELEMENT_NODE && std::strcmp(cstr(n->name), local) == 0 && ns_is(n->ns, ns::W);
}

// Reads an attribute as a QString. An empty `uri` asks for an attribute in no namespace. An absent
// attribute and an empty one both come back as an empty string, so callers test isEmpty() and
// cannot tell the two apart.
QString prop(const xmlNode* n, const char* uri, const char* local)
{
    // xmlGetNoNsProp and not xmlGetProp, which ignores namespaces: asking for a plain "id" must
    // not be answered by an o:id or r:id on the same element. Both calls return an allocated
    // string that is freed below.
    xmlChar* v = *uri ? xmlGetNsProp(n, xstr(local), xstr(uri)) : xmlGetNoNsProp(n, xstr(local));
    if (!v)
        return {};
    QString s = QString::fromUtf8(cstr(v));
    xmlFree(v);
    return s;
}

// Sets a namespaced attribute through whatever declaration of `uri` is in scope, under whatever
// prefix that has; `prefix` matters only when a new declaration has to be made.
void set_prop(xmlNodePtr n, const char* uri, const char* prefix, const char* local, const QString& value)
{
    xmlNsPtr ns = xmlSearchNsByHref(n->doc, n, xstr(uri));
    if (!ns) {
        // The climb ends at the topmost element, which for a detached copy is the copy itself, so
        // this also works before the copy is inserted. Declaring there lets later calls on other
        // nodes of the same tree find the declaration.
        xmlNodePtr root = n;
        while (root->parent && root->parent->type == XML_ELEMENT_NODE)
            root = root->parent;
        ns = xmlNewNs(root, xstr(uri), xstr(prefix));
    }
    xmlSetNsProp(n, ns, xstr(local), xstr(value.toUtf8().constData()));
}

// A file name made of plain characters, so that a copied part's name never
// reaches outside its folder or names the package's own bookkeeping.
QString plain_name(const QString& s)
{
    // Characters outside the plain set are dropped, not replaced: "my pic.1" becomes "mypic1".
    // With dots and slashes gone the result can be neither "..", nor a path, nor carry an
    // extension. It can be empty, and callers must allow for that.
    QString out;
    for (QChar c : s)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('-'))
            out += c;
    return out.left(40);
}

// Only headers and footers are copied as a tree with their references rewritten. Numbering, notes
// and comments never need to pass here as whole parts, because import_num and import_note bring
// their items over one at a time.
bool is_wordprocessing_part(const QString& content_type)
{
    return content_type == QLatin1String(CT_HEADER) || content_type == QLatin1String(CT_FOOTER);
}

QString ignorable_of(xmlNodePtr root)
{
    return root ? prop(root, ns::MC, "Ignorable") : QString();
}

}  // namespace

// The state of one import between a fixed pair of documents, which it holds by reference, so both
// must outlive it. Two groups of members are filled on first use: read_styles() must run before
// the style maps and default ids are read, and read_target_ids() before an id is taken from the
// bookmark, drawing or shape counters. The node pointers in the style maps point into the live
// trees and are good only while those style elements stay in place.
struct Importer::Impl {
    Document& tgt;
    Document& src;
    Package& tp;
    Package& sp;

    // Source part name -> name of its copy in the target.
    QHash<QString, QString> part_copies;
    // (source part, relationship id) -> id in the target part that holds the copy.
    QHash<QString, QString> rel_ids;
    // Relationships of each source part, fetched from the package once and then kept by rels_of().
    QHash<QString, std::vector<Relationship>> src_rels;
    QHash<QString, QString> src_content_types;  // lower-case part name or ".ext" -> type
    bool content_types_read = false;

    QHash<QString, QString> style_ids;  // source style id -> target style id ("" dropped)
    bool styles_read = false;
    // The first style of a type and name wins. Names given to copied styles are added too, so a
    // later source style of the same type and name is compared with the copy instead of being
    // copied blindly.
    QHash<QString, QString> tgt_style_by_key;  // type + "\n" + name -> id
    QSet<QString> tgt_style_ids;
    QHash<QString, xmlNodePtr> src_style_by_id;
    QHash<QString, xmlNodePtr> tgt_style_by_id;
    QSet<QString> tgt_style_names;  // lower case, every type
    QSet<QString> shared_styles;    // target ids a source style was found equal to
    // Ids of the default paragraph and table styles of each side; empty when a side marks none.
    // Content without a style of its own is settled by these.
    QString src_default_para, tgt_default_para, src_default_table, tgt_default_table;
    bool defaults_differ = false;
    bool share_by_name = false;  // the target's definition wins for a name both have
    // Look of a style with everything it inherits, per side, by id.
    QHash<QString, QString> src_looks, tgt_looks;
    QHash<QString, QString> restarted_nums;  // target numId -> its restarted copy
    QSet<QString> imported_nums;             // target numIds this importer made

    QHash<QString, QString> num_ids;       // source numId -> target numId
    QHash<QString, QString> abstract_ids;  // source abstractNumId -> target
    // -1 means the target's numbering part has not been scanned yet. After that each holds the
    // highest id in use and is incremented before a new id is taken. import_num() and
    // settle_paragraph() both do the scan, whichever comes first, and always set the two together.
    int next_num = -1, next_abstract = -1;

    QHash<QString, QString> footnote_ids, endnote_ids, comment_ids;

    // The highest drawing and bookmark ids in use in the target, incremented before use; -1 until
    // read_target_ids() has run.
    int next_docpr = -1;
    int next_bookmark = -1;
    // VML shape ids (v:shape/@id, @o:spid) in the target, and the source's
    // ids that had to change: a clash can make Word repair the file.
    QSet<QString> tgt_shape_ids;
    QHash<QString, QString> shape_ids;  // source id -> id in the target
    // A floor for generated shape numbers: the first fresh one is 1025, or one above the highest
    // generated number noted in the target.
    int next_shape_number = 1024;
    QSet<QString> tgt_bookmark_names;  // lower case
    bool bookmarks_read = false;

    // The source and target roots whose declarations hoist_namespaces()
    // last brought together: copies from one root into another need it once.
    xmlNodePtr hoisted_source = nullptr, hoisted_target = nullptr;

    Impl(Document& t, Document& s) : tgt(t), src(s), tp(t.package()), sp(s.package()) {}

    // ---- relationships and parts ----

    const std::vector<Relationship>& rels_of(const QString& part)
    {
        auto it = src_rels.find(part);
        if (it == src_rels.end())
            it = src_rels.insert(part, sp.relationships(part));
        return *it;
    }

    QString content_type_of(const QString& part)
    {
        // An Override for the exact part name beats a Default for its extension. Both kinds share
        // one map because a Default's key begins with a dot. "word/media/Image1.PNG" is first
        // looked up as "word/media/image1.png", then as ".png", and failing both it gets
        // application/octet-stream, which import_part() reads as "type unknown".
        if (!content_types_read) {
            content_types_read = true;
            Element types = sp.xml_root(QStringLiteral("[Content_Types].xml"));
            for (Element c = types.first_child(); c; c = c.next()) {
                if (c.is("ct:Override")) {
                    QString name = c.attr("PartName");
                    // The manifest writes part names with a leading slash, while the part names
                    // used in this code have none.
                    if (name.startsWith(QLatin1Char('/')))
                        name = name.mid(1);
                    src_content_types.insert(name.toLower(), c.attr("ContentType"));
                } else if (c.is("ct:Default")) {
                    src_content_types.insert(QLatin1Char('.') + c.attr("Extension").toLower(), c.attr("ContentType"));
                }
            }
        }
        auto it = src_content_types.find(part.toLower());
        if (it != src_content_types.end())
            return *it;
        const QString file = part.section(QLatin1Char('/'), -1);
        if (file.contains(QLatin1Char('.')))
            return src_content_types.value(QLatin1Char('.') + file.section(QLatin1Char('.'), -1).toLower(),
                                           QStringLiteral("application/octet-stream"));
        return QStringLiteral("application/octet-stream");
    }

    void add_override(const QString& part, const QString& type)
    {
        // Declares the type for this one part. The target may have no Default for the extension,
        // or one with another type, and changing a Default would also change parts the target
        // already holds.
        Element types = tp.xml_root(QStringLiteral("[Content_Types].xml"));
        if (!types)
            throw PackageError(QStringLiteral("文档缺少内容类型清单 [Content_Types].xml"));
        Element o = types.append_child("ct:Override");
        o.set_attr("PartName", QLatin1Char('/') + part);
        o.set_attr("ContentType", type);
    }

    // A fresh name in the target for a copy of the source part.
    QString fresh_name(const QString& source_part)
    {
        // Examples: "word/media/image12.png" gives the pattern "word/media/image%1.png";
        // "word/header2.xml" gives "word/header%1.xml"; "customXml/item1.xml" lies outside word/
        // and gives "word/media/item%1.xml". A subfolder of word/ is kept only when its name is
        // already plain and is not _rels.
        const QStringList segs = source_part.split(QLatin1Char('/'));
        const QString file = segs.last();
        QString stem = file.contains(QLatin1Char('.')) ? file.section(QLatin1Char('.'), 0, -2) : file;
        // The extension is cleaned too and made lower case. "rels" is swapped for "bin" because
        // that extension marks relationship parts, and a copied part must not pass for one.
        QString ext = file.contains(QLatin1Char('.')) ? plain_name(file.section(QLatin1Char('.'), -1)).toLower() : QString();
        if (ext == QLatin1String("rels"))
            ext = QStringLiteral("bin");
        // Trailing digits go because the pattern adds a number of its own; a stem of digits alone
        // ends up empty and becomes "part". Since plain_name() also drops "%", the only
        // placeholder in the pattern is the one added at the end.
        stem = plain_name(stem);
        while (!stem.isEmpty() && stem.back().isDigit())
            stem.chop(1);
        if (stem.isEmpty())
            stem = QStringLiteral("part");
        QString folder = QStringLiteral("word/");
        if (segs.size() == 3 && segs[0] == QLatin1String("word")) {
            const QString sub = plain_name(segs[1]);
            if (!sub.isEmpty() && sub == segs[1] && sub != QLatin1String("_rels"))
                folder += sub + QLatin1Char('/');
        } else if (segs.size() != 2 || segs[0] != QLatin1String("word")) {
            folder += QStringLiteral("media/");
        }
        return tp.unused_part_name(folder + stem + QStringLiteral("%1") + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext));
    }

    // Adds a relationship from `target_part` and returns its id.
    QString add_rel(const QString& target_part, const Relationship& r, const QString& new_target)
    {
        if (!r.external)
            return tp.add_relationship(target_part, r.type, new_target);
        // An external link keeps its target text as written.
        const QString id = tp.add_relationship(target_part, r.type, QStringLiteral("x"));
        // add_relationship() was given the placeholder target "x", so the entry is now found again
        // by its id and overwritten. Until both attributes are set it would name an internal part
        // called "x". The match is by Id, so it does not matter where in the list the entry was
        // put.
        Element root = tp.xml_root(Package::rels_part_for(target_part));
        for (Element rel = root.last_child(); rel; rel = rel.prev())
            if (rel.attr("Id") == id) {
                rel.set_attr("Target", r.target);
                rel.set_attr("TargetMode", QStringLiteral("External"));
                break;
            }
        return id;
    }

    // The copy of a source part in the target (copied on first use).
    QString import_part(const QString& source_part)
    {
        // A part used from several places is copied once and shared by all of them in the target
        // too.
        auto it = part_copies.find(source_part);
        if (it != part_copies.end())
            return *it;
        const QString name = fresh_name(source_part);
        // Recorded before the content is copied: parts may refer to each other in a circle, and
        // the inner request then gets this name back instead of starting another copy.
        part_copies.insert(source_part, name);
        const QString type = content_type_of(source_part);
        if (is_wordprocessing_part(type)) {
            // Headers and footers hold styles, lists, pictures and ids of
            // their own: they are carried like body content.
            Element src_root = sp.xml_root(source_part);
            xmlDocPtr doc = xmlNewDoc(xstr("1.0"));
            doc->standalone = 1;
            doc->encoding = xmlStrdup(xstr("UTF-8"));
            // Placeholder bytes so the name counts as taken while the
            // content's own parts are copied.
            tp.add_raw_part(name, QByteArray());
            // The deep copy is made for the new document, so it shares no nodes with the source
            // tree and can be rewritten freely.
            xmlNodePtr copy = xmlDocCopyNode(src_root.node(), doc, 1);
            xmlDocSetRootElement(doc, copy);
            Element root = tp.add_xml_part(name, doc, type);
            // `name` is passed as the target part because relationship ids belong to the part that
            // uses them: the pictures of a copied header need entries in that header's own
            // relationships, not in the main part's.
            rewrite(root.node(), source_part, name, true);
        } else {
            tp.add_raw_part(name, sp.part_bytes(source_part));
            if (type != QLatin1String("application/octet-stream"))
                add_override(name, type);
            // Every relationship of a part copied as bytes comes along with
            // its id, so the part's own references stay right.
            const std::vector<Relationship> rels = rels_of(source_part);
            if (!rels.empty()) {
                // This relationship part is built by hand because ids must stay as they are;
                // add_relationship() hands out ids of its own. Bytes that are copied unread cannot
                // be corrected afterwards, so a chart that says rId3 must still find an rId3.
                xmlDocPtr doc = xmlNewDoc(xstr("1.0"));
                doc->standalone = 1;
                doc->encoding = xmlStrdup(xstr("UTF-8"));
                xmlNodePtr r = xmlNewDocNode(doc, nullptr, xstr("Relationships"), nullptr);
                xmlDocSetRootElement(doc, r);
                // A null prefix makes this the default namespace, so each child created with r->ns
                // is written without a prefix.
                xmlSetNs(r, xmlNewNs(r, xstr(ns::PKG_REL), nullptr));
                tp.add_xml_part(Package::rels_part_for(name), doc, QString());
                // `rels` is a copy of the list, not a reference into src_rels, because
                // import_part() in this loop can add entries to that map while the list is still
                // being walked.
                for (const Relationship& rel : rels) {
                    xmlNodePtr e = xmlNewChild(r, r->ns, xstr("Relationship"), nullptr);
                    xmlSetProp(e, xstr("Id"), xstr(rel.id.toUtf8().constData()));
                    xmlSetProp(e, xstr("Type"), xstr(rel.type.toUtf8().constData()));
                    // An internal target the source package does not hold is kept as an external
                    // entry with its original text, so the id still exists for the copied bytes
                    // that mention it.
                    if (rel.external || !sp.has_part(rel.target_part)) {
                        xmlSetProp(e, xstr("Target"), xstr(rel.target.toUtf8().constData()));
                        xmlSetProp(e, xstr("TargetMode"), xstr("External"));
                    } else {
                        const QString copy = import_part(rel.target_part);
                        xmlSetProp(e, xstr("Target"), xstr(relative_target(name, copy).toUtf8().constData()));
                    }
                }
            }
        }
        return name;
    }

    // Gives a target relative to the folder of `from_part` when the other part lies in or below
    // it, else an absolute one. From "word/charts/chart1.xml", "word/charts/style1.xml" becomes
    // "style1.xml", while "word/media/image1.png" becomes "/word/media/image1.png".
    static QString relative_target(const QString& from_part, const QString& to_part)
    {
        const int slash = int(from_part.lastIndexOf(QLatin1Char('/')));
        const QString base = slash < 0 ? QString() : from_part.left(slash + 1);
        if (!base.isEmpty() && to_part.startsWith(base))
            return to_part.mid(base.size());
        return QLatin1Char('/') + to_part;
    }

    QString import_rel(const QString& source_part, const QString& target_part, const QString& id)
    {
        // The target part belongs to the key because an id is valid only within one part: the same
        // source relationship needs a separate id in each target part that uses it. The newline
        // keeps the three pieces apart.
        const QString key = source_part + QLatin1Char('\n') + target_part + QLatin1Char('\n') + id;
        auto it = rel_ids.find(key);
        if (it != rel_ids.end())
            return *it;
        QString out;
        for (const Relationship& r : rels_of(source_part))
            if (r.id == id) {
                // A relationship whose part is missing from the source is carried over as external
                // text, as in import_part(); otherwise the part itself is copied and the new entry
                // points at the copy.
                if (r.external || !sp.has_part(r.target_part)) {
                    Relationship ext = r;
                    ext.external = true;
                    out = add_rel(target_part, ext, {});
                } else {
                    out = add_rel(target_part, r, import_part(r.target_part));
                }
                break;
            }
        // An id the source part does not define is remembered as an empty string, so the list is
        // not searched for it again.
        rel_ids.insert(key, out);
        return out;
    }

    // ---- styles ----

    void read_styles()
    {
        // Indexes the styles of both sides once. Later additions are entered by import_style()
        // itself, so the maps must be kept up there and are not read again from the tree.
        if (styles_read)
            return;
        styles_read = true;
        for (Element st = tgt.styles_root().first_child(); st; st = st.next())
            if (st.is("w:style")) {
                const QString id = st.attr("w:styleId");
                tgt_style_ids.insert(id);
                // Type and name together identify a style, for example "paragraph", a newline,
                // "heading 1". A style without w:type counts as a paragraph style, and one without
                // a name goes by its id.
                const QString key = st.attr("w:type", QStringLiteral("paragraph")) + QLatin1Char('\n') +
                                    st.child("w:name").attr("w:val", id);
                if (!tgt_style_by_key.contains(key))
                    tgt_style_by_key.insert(key, id);
            }
        // Stays empty when the source has no styles relationship. The loop below then does
        // nothing, and every source style id is treated as undefined.
        Element src_styles;
        if (auto rel = sp.first_relationship_of_type(src.main_part_name(), QString::fromLatin1(reltype::STYLES)))
            src_styles = sp.xml_root(rel->target_part);
        // For ids that occur twice the first definition is kept, and the same goes for the default
        // styles, both here and in the target loop.
        for (Element st = src_styles.first_child(); st; st = st.next())
            if (st.is("w:style") && !src_style_by_id.contains(st.attr("w:styleId"))) {
                src_style_by_id.insert(st.attr("w:styleId"), st.node());
                if (st.attr("w:default") == QLatin1String("1") || st.attr("w:default") == QLatin1String("true")) {
                    const QString type = st.attr("w:type", QStringLiteral("paragraph"));
                    if (type == QLatin1String("paragraph") && src_default_para.isEmpty())
                        src_default_para = st.attr("w:styleId");
                    else if (type == QLatin1String("table") && src_default_table.isEmpty())
                        src_default_table = st.attr("w:styleId");
                }
            }
        for (Element st = tgt.styles_root().first_child(); st; st = st.next())
            if (st.is("w:style")) {
                const QString id = st.attr("w:styleId");
                if (!tgt_style_by_id.contains(id))
                    tgt_style_by_id.insert(id, st.node());
                // Collected over all style types and in lower case, because fresh_style_name()
                // needs a name that clashes with none of them, whatever the case.
                tgt_style_names.insert(st.child("w:name").attr("w:val", id).toLower());
                if (st.attr("w:default") == QLatin1String("1") || st.attr("w:default") == QLatin1String("true")) {
                    const QString type = st.attr("w:type", QStringLiteral("paragraph"));
                    if (type == QLatin1String("paragraph") && tgt_default_para.isEmpty())
                        tgt_default_para = id;
                    else if (type == QLatin1String("table") && tgt_default_table.isEmpty())
                        tgt_default_table = id;
                }
            }
        src_defaults_root = src_styles.child("w:docDefaults");
        tgt_defaults_root = tgt.styles_root().child("w:docDefaults");
        // Compared as canonical text, so the order of the properties does not count, and two
        // documents that both lack w:docDefaults count as equal. The answer is taken once, before
        // copied styles are added.
        defaults_differ = canonical(src_defaults_root.node()) != canonical(tgt_defaults_root.node());
    }

    // The w:docDefaults of each side, empty when absent. read_styles() sets them; look() ends its
    // chain with them and write_defaults_into() reads them.
    Element src_defaults_root, tgt_defaults_root;

    // ---- comparing style definitions ----

    // A piece of XML as text that two equal definitions share: attributes
    // sorted, children sorted (revision ids and bookkeeping left out).
    static QString canonical(xmlNodePtr n)
    {
        // Anything that is not an element gives an empty string, so a part missing on both sides
        // compares equal.
        if (!n || n->type != XML_ELEMENT_NODE)
            return {};
        // Left out are names and interface flags, which do not change how text looks, and
        // references by id (basedOn, link, numId, pStyle), which may differ between documents for
        // the same look. look() follows the base and the numbering itself and compares what they
        // lead to.
        static const QSet<QByteArray> skipped = {"rsid", "uiPriority", "qFormat", "semiHidden", "unhideWhenUsed",
                                                 "locked", "personal", "personalCompose", "personalReply",
                                                 "autoRedefine", "hidden", "name", "aliases", "next", "link",
                                                 "basedOn", "nsid", "tmpl", "pStyle", "styleLink", "numStyleLink",
                                                 "numId", "abstractNumId"};
        QString out = QLatin1Char('<') + QString::fromUtf8(cstr(n->name));
        QStringList attrs;
        for (xmlAttrPtr a = n->properties; a; a = a->next) {
            const QByteArray name(cstr(a->name));
            // These attributes name or number the definition rather than describe it. Without
            // this, two equal styles called "Heading1" and "1" would never match.
            if (name.startsWith("rsid") || name == "styleId" || name == "default" || name == "customStyle" ||
                name == "abstractNumId" || name == "numId")
                continue;
            xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
            attrs << QString::fromUtf8(name) + QLatin1Char('=') + QString::fromUtf8(v ? cstr(v) : "");
            xmlFree(v);
        }
        attrs.sort();
        out += QLatin1Char(' ') + attrs.join(QLatin1Char(' '));
        QStringList kids;
        for (xmlNodePtr c = n->children; c; c = c->next) {
            if (c->type == XML_TEXT_NODE) {
                // Trimming makes indentation between elements vanish, so a pretty-printed
                // definition equals a compact one.
                xmlChar* t = xmlNodeGetContent(c);
                kids << QString::fromUtf8(t ? cstr(t) : "").trimmed();
                xmlFree(t);
                continue;
            }
            if (c->type != XML_ELEMENT_NODE || skipped.contains(QByteArray(cstr(c->name))) ||
                QByteArray(cstr(c->name)).startsWith("rsid"))
                continue;
            kids << canonical(c);
        }
        // Sorting the finished child texts makes order irrelevant: w:b followed by a w:sz of 24
        // gives the same text as the two the other way round.
        kids.sort();
        return out + QLatin1Char('>') + kids.join(QString()) + QLatin1Char('/');
    }

    // The numbering definition a numId names, as canonical text.
    QString numbering_look(Element numbering, const QString& num_id)
    {
        // An empty id, "0" and an id with no definition all read "none", because none of them
        // leads to a number.
        if (num_id.isEmpty() || num_id == QLatin1String("0"))
            return QStringLiteral("none");
        for (Element n : numbering.children("w:num"))
            if (n.attr("w:numId") == num_id) {
                const QString abs = n.child("w:abstractNumId").attr("w:val");
                // The w:num comes first, with its level overrides, then the abstract definition
                // behind it. canonical() leaves the ids of both out, so lists numbered 3 and 7 in
                // two documents compare equal when their levels agree.
                QString out = canonical(n.node());
                for (Element a : numbering.children("w:abstractNum"))
                    if (a.attr("w:abstractNumId") == abs)
                        out += canonical(a.node());
                return out;
            }
        return QStringLiteral("none");
    }

    // What a style looks like: its own properties, its numbering, and those
    // of the styles it is based on down to the document defaults.
    QString look(const QString& id, bool source, int depth = 0)
    {
        // Each side has its own memo, because the same id can mean different styles in the two
        // documents.
        QHash<QString, QString>& memo = source ? src_looks : tgt_looks;
        auto it = memo.find(id);
        if (it != memo.end())
            return *it;
        const QHash<QString, xmlNodePtr>& by_id = source ? src_style_by_id : tgt_style_by_id;
        xmlNodePtr s = by_id.value(id, nullptr);
        QString out;
        // A fixed word rather than an empty string, so an undefined style can match only another
        // undefined one.
        if (!s) {
            out = QStringLiteral("missing");
        } else {
            Element st(s);
            out = st.attr("w:type", QStringLiteral("paragraph")) + canonical(s);
            const QString num_id = st.child("w:pPr").child("w:numPr").child("w:numId").attr("w:val");
            if (!num_id.isEmpty()) {
                Element numbering = source ? src_part_of_type(REL_NUMBERING) : tgt_part_of_type_if_any(REL_NUMBERING);
                out += numbering_look(numbering, num_id);
            }
            const QString base = st.child("w:basedOn").attr("w:val");
            // The self-check and the depth limit stop a basedOn chain that loops. A chain that
            // ends goes on to the document defaults, so two styles with the same properties over
            // different defaults have different looks.
            if (!base.isEmpty() && base != id && depth < 20)
                out += QLatin1Char('|') + look(base, source, depth + 1);
            else
                out += QLatin1Char('|') + canonical((source ? src_defaults_root : tgt_defaults_root).node());
        }
        memo.insert(id, out);
        return out;
    }

    // The numbering a style gives its paragraphs (through the styles it is
    // based on): "" for none.
    QString style_numbers(const QString& id, bool source)
    {
        // The result is level, colon, numbering look, so two styles agree only when both the level
        // and the list definition do.
        const QHash<QString, xmlNodePtr>& by_id = source ? src_style_by_id : tgt_style_by_id;
        QString at = id;
        for (int depth = 0; depth < 20 && !at.isEmpty(); ++depth) {
            Element st(by_id.value(at, nullptr));
            if (!st)
                break;
            // The nearest style with a w:numPr decides. When its numId is 0 or missing the answer
            // is "no numbering", and the base is not asked, since numId 0 is how a style switches
            // off numbering it would inherit.
            if (Element numpr = st.child("w:pPr").child("w:numPr")) {
                const QString num_id = numpr.child("w:numId").attr("w:val");
                if (num_id.isEmpty() || num_id == QLatin1String("0"))
                    return {};
                Element numbering = source ? src_part_of_type(REL_NUMBERING) : tgt_part_of_type_if_any(REL_NUMBERING);
                return numpr.child("w:ilvl").attr("w:val", QStringLiteral("0")) + QLatin1Char(':') +
                       numbering_look(numbering, num_id);
            }
            at = st.child("w:basedOn").attr("w:val");
        }
        return {};
    }

    // Looks only and creates nothing, unlike tgt_part_of_type(): comparing styles must not leave
    // an empty numbering part in the target. An external or dangling relationship gives an empty
    // handle.
    Element tgt_part_of_type_if_any(const char* type)
    {
        auto rel = tp.first_relationship_of_type(tgt.main_part_name(), QString::fromLatin1(type));
        if (!rel || rel->external || !tp.has_part(rel->target_part))
            return {};
        return tp.xml_root(rel->target_part);
    }

    // The name a copy of a style with a name the target already has takes:
    // the name as Word shows it, then " (2)", " (3)" …
    QString fresh_style_name(const QString& name)
    {
        // Word stores its built-in style names in English and shows them in the interface
        // language. Keys are lower case because the lookup lowers the name first; a name not
        // listed here is used as it stands.
        static const QHash<QString, QString> shown = {
            {"normal", "正文"},           {"title", "标题"},
            {"subtitle", "副标题"},       {"caption", "题注"},
            {"header", "页眉"},           {"footer", "页脚"},
            {"footnote text", "脚注文本"}, {"endnote text", "尾注文本"},
            {"table grid", "网格型"},     {"normal table", "普通表格"},
            {"list paragraph", "列出段落"}, {"default paragraph font", "默认段落字体"},
        };
        static const QRegularExpression heading(QStringLiteral("^heading (\\d)$"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression toc(QStringLiteral("^toc (\\d)$"), QRegularExpression::CaseInsensitiveOption);
        QString base = shown.value(name.toLower(), name);
        if (auto m = heading.match(name); m.hasMatch())
            base = QStringLiteral("标题 ") + m.captured(1);
        else if (auto t = toc.match(name); t.hasMatch())
            base = QStringLiteral("目录 ") + t.captured(1);
        // "heading 2" has the base "标题 2", so its first candidate is "标题 2 (2)", then "标题 2 (3)".
        // The comparison is in lower case, as the names were stored.
        for (int n = 2;; ++n) {
            const QString candidate = base + QStringLiteral(" (%1)").arg(n);
            if (!tgt_style_names.contains(candidate.toLower()))
                return candidate;
        }
    }

    // The target id for a source style id; "" when the source defines none.
    QString import_style(const QString& id)
    {
        // A source style ends in one of three ways: mapped to a target style of the same type and
        // name that matches, copied under its own name, or copied under a new name when the
        // target's style of that name differs. The outcome is remembered for the id, so every use
        // of the style gets the same answer.
        read_styles();
        auto it = style_ids.find(id);
        if (it != style_ids.end())
            return *it;
        xmlNodePtr s = src_style_by_id.value(id, nullptr);
        if (!s) {
            // An id the source does not define: the target's own style of
            // that id, if any, else nothing.
            const QString out = tgt_style_ids.contains(id) ? id : QString();
            style_ids.insert(id, out);
            return out;
        }
        Element st(s);
        const QString key = st.attr("w:type", QStringLiteral("paragraph")) + QLatin1Char('\n') +
                            st.child("w:name").attr("w:val", id);
        auto match = tgt_style_by_key.find(key);
        const bool name_taken = match != tgt_style_by_key.end();
        // Shared by name, a style still keeps its own numbering: a later
        // document's unnumbered title must not take the base's chapter
        // numbers, nor its headings another numbering's labels.
        if (name_taken && ((share_by_name && style_numbers(id, true) == style_numbers(*match, false)) ||
                           look(id, true) == look(*match, false))) {
            style_ids.insert(id, *match);
            shared_styles.insert(*match);
            return *match;
        }
        // The id is settled apart from the name, because ids can clash when names do not. With
        // "Heading1" taken the tries are "Heading11", then "Heading12"; an empty id starts at "1".
        QString new_id = id;
        for (int n = 1; new_id.isEmpty() || tgt_style_ids.contains(new_id); ++n)
            new_id = id + QString::number(n);
        // Recorded before the links below are followed: a paragraph style and its character style
        // name each other through w:link, and w:next often names the style itself. Without the
        // entry the recursion would not end.
        style_ids.insert(id, new_id);
        tgt_style_ids.insert(new_id);
        if (!name_taken)
            tgt_style_by_key.insert(key, new_id);

        Element styles = tgt.styles_root();
        xmlNodePtr copy = xmlDocCopyNode(s, styles.node()->doc, 1);
        // Entered so that settle_paragraph() can follow the basedOn chain through copied styles as
        // well as the target's own.
        tgt_style_by_id.insert(new_id, copy);
        Element c(copy);
        styles.append(c);
        c.set_attr("w:styleId", new_id);
        // The target keeps its own default style of each type. Unstyled paragraphs and tables from
        // the source are pointed at this copy by settle_paragraph() and settle_table() instead.
        c.remove_attr("w:default");
        if (name_taken) {
            // A definition of its own under a name of its own; a heading
            // keeps its outline level (and so its place in a contents).
            const QString name = fresh_style_name(st.child("w:name").attr("w:val", id));
            c.ensure_child("w:name").set_attr("w:val", name);
            tgt_style_names.insert(name.toLower());
            tgt_style_by_key.insert(st.attr("w:type", QStringLiteral("paragraph")) + QLatin1Char('\n') + name, new_id);
            // Once renamed, the style no longer says "heading 3" to Word, so the level is written
            // out: w:outlineLvl counts from 0, and heading 3 gets 2. A level the source style
            // states or inherits is left alone.
            static const QRegularExpression heading(QStringLiteral("^heading ([1-9])$"), QRegularExpression::CaseInsensitiveOption);
            if (auto m = heading.match(st.child("w:name").attr("w:val")); m.hasMatch() && !outline_level_of(id, 0))
                c.ensure_child("w:pPr").ensure_child("w:outlineLvl").set_attr("w:val", m.captured(1).toInt() - 1);
            // Aliases are further names for the style, and the copy is meant to be known by its
            // new name alone.
            c.remove_children("w:aliases");
        }
        // Tested while w:basedOn still stands as the source had it. Only the bottom style of a
        // chain needs the defaults written in; styles based on it inherit them.
        if (defaults_differ && !c.child("w:basedOn"))
            write_defaults_into(c);
        // The linked styles are imported in turn. An id that neither document defines maps to an
        // empty string, and the element goes rather than point at nothing.
        for (const char* link : {"w:basedOn", "w:link", "w:next"}) {
            Element ref = c.child(link);
            if (!ref)
                continue;
            const QString mapped = import_style(ref.attr("w:val"));
            if (mapped.isEmpty())
                ref.remove();
            else
                ref.set_attr("w:val", mapped);
        }
        // Handles what the loop above does not, chiefly the style's own w:numPr: its numId is
        // still the source's and is mapped through import_num(), which brings the list definition
        // along.
        rewrite(copy, src_styles_part(), tgt_styles_part(), false);
        return new_id;
    }

    // The outline level a source style states itself or inherits.
    bool outline_level_of(const QString& id, int depth)
    {
        // Tells only whether a level is set, not which one. The depth limit ends a basedOn chain
        // that loops.
        Element st(src_style_by_id.value(id, nullptr));
        if (!st || depth > 20)
            return false;
        if (st.child("w:pPr").child("w:outlineLvl"))
            return true;
        const QString base = st.child("w:basedOn").attr("w:val");
        return !base.isEmpty() && base != id && outline_level_of(base, depth + 1);
    }

    // The source's document defaults written into a copied style that is
    // based on nothing, so that it looks in the target as it did in the
    // source: what the source's defaults say, and where only the target's
    // defaults say something, the application's own default.
    void write_defaults_into(Element style)
    {
        const QString type = style.attr("w:type", QStringLiteral("paragraph"));
        if (type == QLatin1String("numbering"))
            return;
        struct Group {
            const char* holder;  // rPrDefault / pPrDefault
            const char* props;   // rPr / pPr
        };
        // Run properties first, then paragraph properties; a character style takes only the
        // former.
        for (const Group g : {Group{"w:rPrDefault", "w:rPr"}, Group{"w:pPrDefault", "w:pPr"}}) {
            if (type == QLatin1String("character") && std::strcmp(g.props, "w:pPr") == 0)
                continue;
            Element src_props = src_defaults_root.child(g.holder).child(g.props);
            Element tgt_props = tgt_defaults_root.child(g.holder).child(g.props);
            Element own = style.child(g.props);
            // Tags that must not be written again. It begins with what the style says itself and
            // grows with each source default copied, so the second loop touches only what neither
            // of them stated.
            QSet<QString> stated;
            for (Element c = own.first_child(); c; c = c.next())
                stated.insert(c.tag());
            for (Element c = src_props.first_child(); c; c = c.next()) {
                if (c.is("w:rPrChange") || c.is("w:pPrChange"))
                    continue;
                if (stated.contains(c.tag())) {
                    // Fonts and languages resolve attribute by attribute:
                    // the defaults fill what the style leaves open (a font
                    // named outright and its theme font are one slot).
                    if (c.is("w:rFonts") || c.is("w:lang"))
                        fill_attributes(own.child(c.tag().toStdString()), c);
                    continue;
                }
                Element into = style.ensure_child(g.props);
                Element slot = into.ensure_child(c.tag().toStdString());
                // Attributes are set one by one with a declaration looked up in the target tree,
                // because an attribute must not point at a namespace node that belongs to the
                // source document.
                for (xmlAttrPtr a = c.node()->properties; a; a = a->next) {
                    xmlChar* v = xmlNodeListGetString(c.node()->doc, a->children, 1);
                    xmlSetNsProp(slot.node(), a->ns ? xmlSearchNsByHref(slot.node()->doc, slot.node(), a->ns->href) : nullptr,
                                 a->name, v);
                    xmlFree(v);
                }
                for (xmlNodePtr k = c.node()->children; k; k = k->next)
                    xmlAddChild(slot.node(), xmlDocCopyNode(k, slot.node()->doc, 1));
                stated.insert(c.tag());
            }
            // Here only the target's defaults speak, and the source relied on the application's
            // own. Say the target sets 10 pt after each paragraph and the source sets no spacing:
            // the style gets explicit zeros, or the copied text would spread out. Tags without a
            // branch below are left to the target's defaults.
            for (Element c = tgt_props.first_child(); c; c = c.next()) {
                if (stated.contains(c.tag()))
                    continue;
                const QString tag = c.tag();
                Element into = style.ensure_child(g.props);
                // w:sz counts half-points, so 20 means 10 pt.
                if (tag == QLatin1String("w:sz") || tag == QLatin1String("w:szCs")) {
                    into.ensure_child(tag.toStdString()).set_attr("w:val", 20);
                } else if (tag == QLatin1String("w:spacing") && std::strcmp(g.props, "w:pPr") == 0) {
                    // This local `sp` hides the source package member of the same name inside the
                    // branch. A w:line of 240 with the rule "auto" is single spacing.
                    Element sp = into.ensure_child("w:spacing");
                    sp.set_attr("w:before", 0);
                    sp.set_attr("w:after", 0);
                    sp.set_attr("w:line", 240);
                    sp.set_attr("w:lineRule", QStringLiteral("auto"));
                } else if (tag == QLatin1String("w:ind")) {
                    Element ind = into.ensure_child("w:ind");
                    ind.set_attr("w:left", 0);
                    ind.set_attr("w:right", 0);
                    ind.set_attr("w:firstLine", 0);
                } else if (tag == QLatin1String("w:jc")) {
                    into.ensure_child("w:jc").set_attr("w:val", QStringLiteral("left"));
                } else if (tag == QLatin1String("w:kern")) {
                    into.ensure_child("w:kern").set_attr("w:val", 0);
                } else if (tag == QLatin1String("w:b") || tag == QLatin1String("w:bCs") || tag == QLatin1String("w:i") ||
                           tag == QLatin1String("w:iCs")) {
                    into.ensure_child(tag.toStdString()).set_attr("w:val", 0);
                }
            }
        }
    }

    // Adds to `into` the attributes of `from` it lacks, treating a font and its theme font as one
    // slot. "asciiTheme" loses five letters and is paired with "ascii"; "cs" and "cstheme" are
    // paired by name because they break the pattern. On w:lang the counterpart is the attribute
    // itself, so only its own presence counts.
    static void fill_attributes(Element into, Element from)
    {
        for (xmlAttrPtr a = from.node()->properties; a; a = a->next) {
            const QString name = QString::fromUtf8(cstr(a->name));
            QString other = name;
            if (name.endsWith(QLatin1String("Theme")) || name == QLatin1String("cstheme"))
                other = name == QLatin1String("cstheme") ? QStringLiteral("cs") : name.chopped(5);
            else if (name == QLatin1String("cs"))
                other = QStringLiteral("cstheme");
            else if (into.is("w:rFonts"))
                other = name + QStringLiteral("Theme");
            const std::string own = "w:" + name.toStdString(), counterpart = "w:" + other.toStdString();
            // If the style names "ascii" outright and the defaults give "asciiTheme", adding the
            // latter would override the style's own font, since a theme font takes precedence over
            // a named one.
            if (into.has_attr(own) || into.has_attr(counterpart))
                continue;
            xmlChar* v = xmlNodeListGetString(from.node()->doc, a->children, 1);
            into.set_attr(own, QString::fromUtf8(v ? cstr(v) : ""));
            xmlFree(v);
        }
    }

    // Name of the part whose relationships a copied style's references belong to; empty when the
    // source has no styles part.
    QString src_styles_part()
    {
        auto rel = sp.first_relationship_of_type(src.main_part_name(), QString::fromLatin1(reltype::STYLES));
        return rel ? rel->target_part : QString();
    }
    QString tgt_styles_part()
    {
        tgt.styles_root();
        auto rel = tp.first_relationship_of_type(tgt.main_part_name(), QString::fromLatin1(reltype::STYLES));
        return rel ? rel->target_part : QString();
    }

    // ---- parts found by relationship type ----

    Element src_part_of_type(const char* type, QString* name = nullptr)
    {
        auto rel = sp.first_relationship_of_type(src.main_part_name(), QString::fromLatin1(type));
        if (!rel || rel->external || !sp.has_part(rel->target_part))
            return {};
        // The name is written only on success. A caller that gets an empty handle back finds its
        // string untouched.
        if (name)
            *name = rel->target_part;
        return sp.xml_root(rel->target_part);
    }

    // The target's part of that type, created (like `model`'s root) when missing.
    Element tgt_part_of_type(const char* type, const char* ct, const char* local, const QString& file,
                             Element model, QString* name)
    {
        auto rel = tp.first_relationship_of_type(tgt.main_part_name(), QString::fromLatin1(type));
        if (rel && !rel->external && tp.has_part(rel->target_part)) {
            *name = rel->target_part;
            return tp.xml_root(rel->target_part);
        }
        // Reached when no usable relationship leads to such a part. The plain name may still be
        // taken by a part nothing points to; then a numbered name is used rather than overwriting
        // that part.
        const QString part = tp.has_part(QStringLiteral("word/") + file + QStringLiteral(".xml"))
                                 ? tp.unused_part_name(QStringLiteral("word/") + file + QStringLiteral("%1.xml"))
                                 : QStringLiteral("word/") + file + QStringLiteral(".xml");
        xmlDocPtr doc = new_part_like(model ? model.node() : tgt.root().node(), local);
        Element root = tp.add_xml_part(part, doc, QString::fromLatin1(ct));
        // Without this relationship the part would not be found by its type on the next call, and
        // a second one would be created.
        tp.add_relationship(tgt.main_part_name(), QString::fromLatin1(type), part);
        *name = part;
        return root;
    }

    // ---- numbering ----

    QString import_num(const QString& id)
    {
        // numId 0 is the standard way to say "no list", so it passes through unchanged, as does an
        // empty value. An id the source does not define also becomes "0", which leaves the
        // paragraph unnumbered instead of joining it to an unrelated target list.
        if (id.isEmpty() || id == QLatin1String("0"))
            return id;
        auto it = num_ids.find(id);
        if (it != num_ids.end())
            return *it;
        QString src_name;
        Element src_numbering = src_part_of_type(REL_NUMBERING, &src_name);
        Element src_num;
        for (Element n : src_numbering.children("w:num"))
            if (n.attr("w:numId") == id)
                src_num = n;
        if (!src_num) {
            num_ids.insert(id, QStringLiteral("0"));
            return QStringLiteral("0");
        }
        QString tgt_name;
        Element numbering = tgt_part_of_type(REL_NUMBERING, CT_NUMBERING, "numbering", QStringLiteral("numbering"),
                                             src_numbering,
                                             &tgt_name);
        // Scanned once, then only counted up. With w:num ids 1, 2 and 7 in the target, the first
        // imported list gets 8.
        if (next_num < 0) {
            next_num = next_abstract = 0;
            for (Element n : numbering.children("w:num"))
                next_num = std::max(next_num, n.attr_int("w:numId"));
            for (Element a : numbering.children("w:abstractNum"))
                next_abstract = std::max(next_abstract, a.attr_int("w:abstractNumId"));
        }
        const QString new_id = QString::number(++next_num);
        // Entered before styles are followed, because a list and a style can name each other: the
        // levels point at a style whose w:numPr points back at this numId.
        num_ids.insert(id, new_id);
        imported_nums.insert(new_id);

        // Several w:num may share one abstract definition. abstract_ids keeps that sharing, so
        // lists that counted on from one another in the source still do.
        const QString abs_src = src_num.child("w:abstractNumId").attr("w:val");
        QString abs_new = abstract_ids.value(abs_src);
        if (abs_new.isEmpty()) {
            Element src_abs;
            for (Element a : src_numbering.children("w:abstractNum"))
                if (a.attr("w:abstractNumId") == abs_src)
                    src_abs = a;
            if (src_abs) {
                abs_new = QString::number(++next_abstract);
                abstract_ids.insert(abs_src, abs_new);
                Element copy(xmlDocCopyNode(src_abs.node(), numbering.node()->doc, 1));
                // Abstract definitions stand before every w:num.
                Element first_num = numbering.child("w:num");
                if (first_num)
                    first_num.insert_before(copy);
                else if (Element cleanup = numbering.child("w:numIdMacAtCleanup"))
                    cleanup.insert_before(copy);
                else
                    numbering.append(copy);
                copy.set_attr("w:abstractNumId", abs_new);
                // A fresh list identity, so Word does not join the list
                // with one of the target that shares it.
                if (Element nsid = copy.child("w:nsid"))
                    nsid.set_attr("w:val", QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')).toUpper());
                // These two name numbering styles and are mapped here because rewrite() handles
                // only the style references of content and levels (w:pStyle, w:rStyle,
                // w:tblStyle).
                for (const char* link : {"w:styleLink", "w:numStyleLink"})
                    if (Element l = copy.child(link)) {
                        const QString mapped = import_style(l.attr("w:val"));
                        if (mapped.isEmpty())
                            l.remove();
                        else
                            l.set_attr("w:val", mapped);
                    }
                rewrite(copy.node(), src_name, tgt_name, false);
            }
        }
        // The w:num goes after the abstract definitions but before w:numIdMacAtCleanup, which the
        // schema puts last in the part.
        Element copy(xmlDocCopyNode(src_num.node(), numbering.node()->doc, 1));
        if (Element cleanup = numbering.child("w:numIdMacAtCleanup"))
            cleanup.insert_before(copy);
        else
            numbering.append(copy);
        copy.set_attr("w:numId", new_id);
        // When the source's abstract definition is missing the reference is removed, because its
        // old number could name an unrelated definition in the target.
        if (abs_new.isEmpty())
            copy.remove_children("w:abstractNumId");
        else
            copy.child("w:abstractNumId").set_attr("w:val", abs_new);
        rewrite(copy.node(), src_name, tgt_name, false);
        return new_id;
    }

    // ---- footnotes, endnotes, comments ----

    QString import_note(const QString& id, const char* rel_type, const char* ct, const char* root_local,
                        const char* item_local, const QString& file, QHash<QString, QString>& memo)
    {
        // Serves footnotes, endnotes and comments alike. Each kind has its own `memo`, since
        // footnote 3 and endnote 3 are different things.
        auto it = memo.find(id);
        if (it != memo.end())
            return *it;
        QString src_name;
        Element src_root = src_part_of_type(rel_type, &src_name);
        xmlNodePtr src_item = nullptr;
        for (xmlNodePtr c = src_root ? src_root.node()->children : nullptr; c; c = c->next)
            if (is_w(c, item_local) && prop(c, ns::W, "id") == id) {
                src_item = c;
                break;
            }
        // Remembered as an empty string. The caller drops the reference, so no mark is left
        // pointing at a note that does not exist.
        if (!src_item) {
            memo.insert(id, QString());
            return {};
        }
        QString tgt_name;
        // Comments have no separator entries, so the block below is for the two kinds of notes
        // only.
        const bool notes = std::strcmp(item_local, "comment") != 0;
        Element root = tgt_part_of_type(rel_type, ct, root_local, file, src_root, &tgt_name);
        int max_id = 0;
        bool has_separator = false;
        for (xmlNodePtr c = root.node()->children; c; c = c->next)
            if (is_w(c, item_local)) {
                max_id = std::max(max_id, prop(c, ns::W, "id").toInt());
                if (prop(c, ns::W, "type") == QLatin1String("separator"))
                    has_separator = true;
            }
        if (notes && !has_separator) {
            // The separator and continuation separator every notes part begins with.
            int sep_id = root.first_child() ? max_id + 1 : 0;
            // In an empty part the separators get ids 0 and 1, and the first note gets 2. In a
            // part whose highest id is 5 but which has no separator they get 6 and 7, and the note
            // gets 8.
            for (const char* kind : {"separator", "continuationSeparator"}) {
                Element note = root.append_child(std::string("w:") + item_local);
                note.set_attr("w:type", QString::fromLatin1(kind));
                note.set_attr("w:id", sep_id);
                max_id = std::max(max_id, sep_id++);
                Element p = note.append_child("w:p");
                Element spacing = p.ensure_child("w:pPr").ensure_child("w:spacing");
                spacing.set_attr("w:after", 0);
                spacing.set_attr("w:line", 240);
                spacing.set_attr("w:lineRule", QStringLiteral("auto"));
                p.append_child("w:r").append_child(std::string("w:") + kind);
            }
        }
        const QString new_id = QString::number(++max_id);
        // Entered before the note's content is rewritten, so a reference inside it to the same
        // note finds the new id.
        memo.insert(id, new_id);
        Element copy(xmlDocCopyNode(src_item, root.node()->doc, 1));
        root.append(copy);
        copy.set_attr("w:id", new_id);
        // The note's own part names are passed, because pictures and links inside a note use the
        // relationships of the notes part.
        rewrite(copy.node(), src_name, tgt_name, false);
        hoist_namespaces(copy.node(), src_root.node());
        return new_id;
    }

    // ---- unique ids ----

    void read_target_ids()
    {
        // Scans the target's body, headers and footers once for the highest ids and the names in
        // use. Ids given out later are tracked by the counters and sets, not by another scan, so
        // each method that hands one out must record it.
        if (bookmarks_read)
            return;
        bookmarks_read = true;
        next_docpr = 0;
        next_bookmark = 0;
        auto scan = [&](xmlNodePtr root) {
            walk_below(root, [&](xmlNodePtr n) {
                // Nothing below a non-element node is of interest, so the walk steps over it.
                if (n->type != XML_ELEMENT_NODE)
                    return Walk::Over;
                if (is_w(n, "bookmarkStart")) {
                    next_bookmark = std::max(next_bookmark, prop(n, ns::W, "id").toInt());
                    tgt_bookmark_names.insert(prop(n, ns::W, "name").toLower());
                } else if (std::strcmp(cstr(n->name), "docPr") == 0 && ns_is(n->ns, ns::WP)) {
                    next_docpr = std::max(next_docpr, prop(n, "", "id").toInt());
                } else if (is_vml_shape(n)) {
                    for (const QString& id : {prop(n, "", "id"), prop(n, ns::O, "spid")})
                        note_target_shape_id(id);
                }
                return Walk::Into;
            });
        };
        scan(tgt.root().node());
        for (Element hf : tgt.header_footer_roots())
            scan(hf.node());
    }

    // ---- VML shape ids ----

    // A VML element that names a shape (shape types are shared definitions,
    // named by their kind, and stay as they are).
    static bool is_vml_shape(const xmlNode* n)
    {
        // Takes in every VML element but shape types, inner ones such as v:imagedata included.
        // Those without an id do no harm, as empty ids are ignored.
        return n->type == XML_ELEMENT_NODE && ns_is(n->ns, ns::V) && std::strcmp(cstr(n->name), "shapetype") != 0;
    }

    // Word's generated shape ids: "_x0000_s1026", "_x0000_i1025".
    static const QRegularExpression& generated_shape_id_re()
    {
        // The first group is the letter, the second the number; a fresh id keeps the letter and
        // changes only the number.
        static const QRegularExpression re(QStringLiteral("^_x0000_([a-z])(\\d+)$"));
        return re;
    }

    // Besides reserving the id, this raises the counter: after "_x0000_s2050" the next generated
    // number is 2051 for every letter.
    void note_target_shape_id(const QString& id)
    {
        if (id.isEmpty())
            return;
        tgt_shape_ids.insert(id);
        const auto m = generated_shape_id_re().match(id);
        if (m.hasMatch())
            next_shape_number = std::max(next_shape_number, m.captured(2).toInt());
    }

    // The target's id for the source's shape id `id`: the same one unless
    // the target already holds it, then a fresh one of the same form.
    QString import_shape_id(const QString& id)
    {
        if (id.isEmpty())
            return id;
        if (auto it = shape_ids.constFind(id); it != shape_ids.cend())
            return *it;
        // If "_x0000_s1026" is taken and the counter stands at 1030, the result is "_x0000_s1031".
        // An id of another form gets a suffix: "Rectangle 3" becomes "Rectangle 3_2".
        QString fresh = id;
        if (tgt_shape_ids.contains(id)) {
            const auto m = generated_shape_id_re().match(id);
            if (m.hasMatch()) {
                do
                    fresh = QStringLiteral("_x0000_") + m.captured(1) + QString::number(++next_shape_number);
                while (tgt_shape_ids.contains(fresh));
            } else {
                for (int k = 2; tgt_shape_ids.contains(fresh); ++k)
                    fresh = id + QLatin1Char('_') + QString::number(k);
            }
        }
        // Stored even when unchanged, so the id, once reserved below, is not taken for a clash
        // when the same source id is asked for again.
        shape_ids.insert(id, fresh);
        note_target_shape_id(fresh);
        return fresh;
    }

    // Gives the VML shapes below `nodes` ids unused in the target, then
    // points what names a shape (an embedded object's ShapeID, a connector's
    // ends, a diagram's relations; "#id" or "id") at the new ids.
    void rename_shape_ids(const std::vector<xmlNodePtr>& nodes)
    {
        // Two passes over the same nodes: all shapes get their ids first, then references are
        // mapped, since an object may name a shape that stands after it.
        auto set_plain = [](xmlNodePtr n, const char* local, const QString& v) {
            xmlSetProp(n, xstr(local), xstr(v.toUtf8().constData()));
        };
        for (xmlNodePtr n : nodes) {
            if (!is_vml_shape(n))
                continue;
            const QString id = prop(n, "", "id");
            if (!id.isEmpty() && import_shape_id(id) != id)
                set_plain(n, "id", import_shape_id(id));
            const QString spid = prop(n, ns::O, "spid");
            if (!spid.isEmpty() && import_shape_id(spid) != spid)
                set_prop(n, ns::O, "o", "spid", import_shape_id(spid));
        }
        if (shape_ids.isEmpty())
            return;
        // An empty answer means "leave it as it is", either because the id is unknown or because
        // it did not change. A leading "#" is taken off for the lookup and put back.
        auto mapped = [&](const QString& ref) -> QString {
            const bool hash = ref.startsWith(QLatin1Char('#'));
            const QString id = hash ? ref.mid(1) : ref;
            const auto it = shape_ids.constFind(id);
            if (it == shape_ids.cend() || *it == id)
                return {};
            return hash ? QLatin1Char('#') + *it : *it;
        };
        static const char* const refs[] = {"ShapeID", "idref", "start", "end", "idsrc", "iddest", "idcntr"};
        for (xmlNodePtr n : nodes) {
            if (n->type != XML_ELEMENT_NODE || !ns_is(n->ns, ns::O))
                continue;
            for (const char* local : refs) {
                const QString ref = prop(n, "", local);
                if (ref.isEmpty())
                    continue;
                const QString to = mapped(ref);
                if (!to.isEmpty())
                    set_plain(n, local, to);
            }
        }
    }

    // ---- the content walk ----

    static const QRegularExpression& field_name_re()
    {
        // The first group takes the field keyword with its blanks, the second the bookmark name
        // alone, so only the name is replaced. In PAGEREF _Toc123 \h the second group is
        // "_Toc123"; in HYPERLINK \l "intro" it is intro, without the quotes.
        static const QRegularExpression re(QStringLiteral("((?:PAGEREF|REF|NOTEREF)\\s+|HYPERLINK\\s+\\\\l\\s+\"?)([^\\s\"\\\\]+)"));
        return re;
    }

    // New names and ids of bookmarks in a piece of copied content.
    struct Bookmarks {
        // Holds only the names that had to change, whereas `ids` has an entry for every bookmark
        // start met. One table serves all pieces copied together; separate parts get their own,
        // because their ids are separate in the source.
        QHash<QString, QString> renamed;  // old name (lower case) -> new name
        QHash<QString, QString> ids;      // old id -> new id
    };

    // Gives the bookmarks below `roots` ids and names unused in the target;
    // every root is walked before any reference is rewritten, since a
    // hyperlink may come before the bookmark it names.
    void assign_bookmarks(const std::vector<xmlNodePtr>& roots, Bookmarks& bm)
    {
        read_target_ids();
        // A name the source holds twice names its first bookmark (the later
        // ones are dropped when the source is opened): references follow the
        // first, a later one only gets a name of its own.
        QSet<QString> seen;
        // Numbers every bookmark afresh but renames only those whose name is taken. If the source
        // holds "intro" twice and the target has none, the first keeps its name and the second
        // becomes "intro_1" without an entry in `renamed`, so links to "intro" still reach the
        // first.
        auto visit = [&](xmlNodePtr n) {
            if (!is_w(n, "bookmarkStart"))
                return;
            const QString name = prop(n, ns::W, "name");
            const bool repeated = seen.contains(name.toLower());
            seen.insert(name.toLower());
            QString fresh = name;
            if (tgt_bookmark_names.contains(name.toLower())) {
                // Bookmarks of a table of contents keep the _Toc prefix and get random digits
                // instead of a suffix, so they still look like the ones Word makes.
                if (name.startsWith(QLatin1String("_Toc"))) {
                    do
                        fresh = QStringLiteral("_Toc") + QString::number(QRandomGenerator::global()->bounded(100000000, 999999999));
                    while (tgt_bookmark_names.contains(fresh.toLower()));
                } else {
                    // Cutting to 36 characters leaves room for the underscore and three digits
                    // within the 40 that Word allows for a bookmark name.
                    for (int k = 1; tgt_bookmark_names.contains(fresh.toLower()); ++k)
                        fresh = name.left(36) + QLatin1Char('_') + QString::number(k);
                }
                if (!repeated)
                    bm.renamed.insert(name.toLower(), fresh);
                set_prop(n, ns::W, "w", "name", fresh);
            }
            // Reserved at once, so the next bookmark of this run, or of a later import, sees the
            // name as taken.
            tgt_bookmark_names.insert(fresh.toLower());
            const QString new_id = QString::number(++next_bookmark);
            bm.ids.insert(prop(n, ns::W, "id"), new_id);
            set_prop(n, ns::W, "w", "id", new_id);
        };
        for (xmlNodePtr root : roots) {
            // The root is visited by hand because walk_below() covers only what lies beneath it,
            // and a bookmark start can itself be a body element.
            visit(root);
            walk_below(root, [&](xmlNodePtr n) {
                if (n->type != XML_ELEMENT_NODE)
                    return Walk::Over;
                visit(n);
                return Walk::Into;
            });
        }
    }

    // A whole piece of content (a part's root, a note, a style) with its own bookmarks.
    void rewrite(xmlNodePtr root, const QString& source_part, const QString& target_part, bool /*whole_part*/)
    {
        // For content that stands alone. The table has to be complete before the second overload
        // runs, because that one drops any bookmark end whose id is not in it.
        Bookmarks bm;
        assign_bookmarks({root}, bm);
        rewrite(root, source_part, target_part, bm);
    }

    // Rewrites the references of copied content `root` (now in the target's
    // part `target_part`, copied from the source's `source_part`).
    void rewrite(xmlNodePtr root, const QString& source_part, const QString& target_part, const Bookmarks& bm)
    {
        read_target_ids();
        const QHash<QString, QString>& renamed = bm.renamed;
        const QHash<QString, QString>& bm_ids = bm.ids;
        // The nodes are listed before anything changes, so the loop does not depend on the tree
        // while imports run and attributes are replaced. The root comes first, then its elements
        // in the order of the walk.
        std::vector<xmlNodePtr> nodes{root};
        walk_below(root, [&](xmlNodePtr n) {
            if (n->type != XML_ELEMENT_NODE)
                return Walk::Over;
            nodes.push_back(n);
            return Walk::Into;
        });
        rename_shape_ids(nodes);
        // Unwanted elements are only noted during the loop. Freeing them at once would leave
        // dangling pointers in `nodes`, whose later entries may lie below them.
        std::vector<xmlNodePtr> doomed;
        std::vector<xmlNodePtr> paragraphs, tables;
        for (xmlNodePtr n : nodes) {
            if (is_w(n, "p"))
                paragraphs.push_back(n);
            else if (is_w(n, "tbl"))
                tables.push_back(n);
            // Attributes naming relationships.
            for (xmlAttrPtr a = n->properties; a; a = a->next) {
                // Covers the attributes in the relationships namespace, such as r:id and r:embed,
                // and o:relid, which holds a relationship id in another namespace.
                const bool rel_attr = ns_is(a->ns, ns::R) || (ns_is(a->ns, ns::O) && std::strcmp(cstr(a->name), "relid") == 0);
                if (!rel_attr)
                    continue;
                xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
                const QString id = QString::fromUtf8(v ? cstr(v) : "");
                xmlFree(v);
                if (id.isEmpty())
                    continue;
                const QString mapped = import_rel(source_part, target_part, id);
                // Setting an attribute that exists replaces its value and keeps its node, so `a`
                // stays valid for the rest of the loop.
                xmlSetNsProp(n, a->ns, a->name, xstr(mapped.toUtf8().constData()));
            }
            if (n->type != XML_ELEMENT_NODE)
                continue;
            if (ns_is(n->ns, ns::WP) && std::strcmp(cstr(n->name), "docPr") == 0) {
                // Renumbered always, not only on a clash, so drawing ids stay unique even when the
                // source repeats them.
                xmlSetProp(n, xstr("id"), xstr(QString::number(++next_docpr).toUtf8().constData()));
                continue;
            }
            if (ns_is(n->ns, ns::W14)) {
                continue;
            }
            if (!ns_is(n->ns, ns::W))
                continue;
            // Paragraph ids of a later Word must stay unique; they are optional.
            drop_paragraph_ids(n);
            const char* local = cstr(n->name);
            if (!std::strcmp(local, "pStyle") || !std::strcmp(local, "rStyle") || !std::strcmp(local, "tblStyle")) {
                const QString mapped = import_style(prop(n, ns::W, "val"));
                if (mapped.isEmpty())
                    doomed.push_back(n);
                else
                    set_prop(n, ns::W, "w", "val", mapped);
            } else if (!std::strcmp(local, "numId") && n->parent && is_w(n->parent, "numPr")) {
                // Only the w:numId inside a w:numPr refers to a list; the parent is checked so
                // that an element of that name elsewhere is left alone.
                set_prop(n, ns::W, "w", "val", import_num(prop(n, ns::W, "val")));
            } else if (!std::strcmp(local, "footnoteReference") || !std::strcmp(local, "endnoteReference")) {
                // The first letter is enough to tell the two kinds apart, as the condition above
                // admits only these two names.
                const bool foot = local[0] == 'f';
                const QString mapped = foot ? import_note(prop(n, ns::W, "id"), REL_FOOTNOTES, CT_FOOTNOTES, "footnotes",
                                                          "footnote", QStringLiteral("footnotes"), footnote_ids)
                                            : import_note(prop(n, ns::W, "id"), REL_ENDNOTES, CT_ENDNOTES, "endnotes",
                                                          "endnote", QStringLiteral("endnotes"), endnote_ids);
                if (mapped.isEmpty())
                    doomed.push_back(n);
                else
                    set_prop(n, ns::W, "w", "id", mapped);
            } else if (!std::strcmp(local, "commentRangeStart") || !std::strcmp(local, "commentRangeEnd") ||
                       !std::strcmp(local, "commentReference")) {
                // The start, the end and the reference of one comment carry the same id. The memo
                // gives all three the same new id, and the comment is copied once.
                const QString mapped = import_note(prop(n, ns::W, "id"), REL_COMMENTS, CT_COMMENTS, "comments",
                                                   "comment", QStringLiteral("comments"), comment_ids);
                if (mapped.isEmpty())
                    doomed.push_back(n);
                else
                    set_prop(n, ns::W, "w", "id", mapped);
            } else if (!std::strcmp(local, "bookmarkEnd")) {
                const QString mapped = bm_ids.value(prop(n, ns::W, "id"));
                if (mapped.isEmpty())
                    doomed.push_back(n);  // its start was not copied
                else
                    set_prop(n, ns::W, "w", "id", mapped);
            } else if (!std::strcmp(local, "dataBinding")) {
                // Copied content controls keep their text, not their link to
                // the source's custom XML.
                doomed.push_back(n);
            } else if (!renamed.isEmpty() && !std::strcmp(local, "hyperlink")) {
                // Looked up in lower case, since `renamed` is keyed that way; an anchor that was
                // not renamed is left untouched.
                const QString anchor = prop(n, ns::W, "anchor");
                if (renamed.contains(anchor.toLower()))
                    set_prop(n, ns::W, "w", "anchor", renamed.value(anchor.toLower()));
            } else if (!renamed.isEmpty() && (!std::strcmp(local, "instrText") || !std::strcmp(local, "fldSimple"))) {
                // A w:fldSimple holds its instruction in an attribute, a w:instrText as text; the
                // rest is the same for both.
                const bool simple = local[0] == 'f';
                QString instr;
                if (simple) {
                    instr = prop(n, ns::W, "instr");
                } else {
                    xmlChar* c = xmlNodeGetContent(n);
                    instr = QString::fromUtf8(c ? cstr(c) : "");
                    xmlFree(c);
                }
                // Rebuilds the instruction around the replaced names. For PAGEREF _Toc5 \h, the
                // loop adds "PAGEREF " and the new name and sets `last` to 13, just past the old
                // one; the tail is added afterwards. A name that was not renamed leaves `last`
                // alone, so it is carried over with the text around it.
                QString out;
                int last = 0;
                auto m_it = field_name_re().globalMatch(instr);
                bool changed = false;
                while (m_it.hasNext()) {
                    const auto m = m_it.next();
                    const QString target = renamed.value(m.captured(2).toLower());
                    if (target.isEmpty())
                        continue;
                    out += instr.mid(last, m.capturedStart(2) - last) + target;
                    last = int(m.capturedEnd(2));
                    changed = true;
                }
                if (changed) {
                    out += instr.mid(last);
                    // The two setters differ in escaping: xmlNodeSetContent() parses entity
                    // references in its input, so a "&" in the instruction has to be escaped
                    // first, while the attribute setter takes plain text.
                    if (simple)
                        set_prop(n, ns::W, "w", "instr", out);
                    else
                        xmlNodeSetContent(n, xstr(out.toHtmlEscaped().toUtf8().constData()));
                }
            }
        }
        for (xmlNodePtr n : doomed) {
            // The root is never freed here, because the caller still holds the pointer and goes on
            // to use it.
            if (n == root)
                continue;
            xmlUnlinkNode(n);
            xmlFreeNode(n);
        }
        // Runs last on purpose: the style references already hold target ids, and those that could
        // not be mapped are gone, so a paragraph that lost its style is treated as one that had
        // none.
        for (xmlNodePtr p : paragraphs)
            settle_paragraph(Element(p));
        for (xmlNodePtr t : tables)
            settle_table(Element(t));
    }

    // Removes w14:paraId and w14:textId from `n`. Only an element carrying
    // an attribute of that name looks for the namespace in scope: where none
    // declares it, an unqualified one goes instead.
    static void drop_paragraph_ids(xmlNodePtr n)
    {
        for (const char* name : {"paraId", "textId"}) {
            xmlAttrPtr named = nullptr;
            for (xmlAttrPtr a = n->properties; a && !named; a = a->next)
                if (std::strcmp(cstr(a->name), name) == 0)
                    named = a;
            // Removal waits until the search loop has ended, because it frees the attribute the
            // loop would step on from.
            if (named)
                xmlUnsetNsProp(n, xmlSearchNsByHref(n->doc, n, xstr(ns::W14)), xstr(name));
        }
    }

    // A copied paragraph without a style of its own shows the source's
    // default paragraph style, which may differ from the target's; a
    // paragraph numbered through a style it shares with the target starts
    // its list afresh instead of counting on from the target's paragraphs.
    void settle_paragraph(Element p)
    {
        read_styles();
        QString style = p.child("w:pPr").child("w:pStyle").attr("w:val");
        // When the source's default style maps to the target's own default nothing is written, as
        // the paragraph gets it anyway. `style` is still set, so the numbering check below also
        // covers paragraphs that rely on the default.
        if (style.isEmpty() && !src_default_para.isEmpty()) {
            const QString mapped = import_style(src_default_para);
            if (!mapped.isEmpty() && mapped != tgt_default_para)
                p.ensure_child("w:pPr").ensure_child("w:pStyle").set_attr("w:val", mapped);
            style = mapped;
        }
        // A paragraph with its own w:numPr already had its list mapped by rewrite().
        if (style.isEmpty() || p.child("w:pPr").child("w:numPr"))
            return;
        // The numbering the style (or a style it is based on) names.
        QString num_id, ilvl;
        QString holder;
        QString at = style;
        // Follows the target's styles, since `style` is a target id by now. The nearest style with
        // a w:numPr decides; `holder` remembers which one, for finding the level below.
        for (int depth = 0; depth < 20 && !at.isEmpty(); ++depth) {
            Element st(tgt_style_by_id.value(at, nullptr));
            if (!st)
                break;
            Element numpr = st.child("w:pPr").child("w:numPr");
            if (numpr) {
                num_id = numpr.child("w:numId").attr("w:val");
                ilvl = numpr.child("w:ilvl").attr("w:val");
                holder = at;
                break;
            }
            at = st.child("w:basedOn").attr("w:val");
        }
        // A list this importer made has no paragraphs of the target in it, so there is nothing to
        // restart. This also covers the restarted copies themselves.
        if (num_id.isEmpty() || num_id == QLatin1String("0") || imported_nums.contains(num_id))
            return;
        Element numbering = tgt_part_of_type_if_any(REL_NUMBERING);
        Element num;
        for (Element n : numbering.children("w:num"))
            if (n.attr("w:numId") == num_id)
                num = n;
        if (!num)
            return;
        Element abs;
        for (Element a : numbering.children("w:abstractNum"))
            if (a.attr("w:abstractNumId") == num.child("w:abstractNumId").attr("w:val"))
                abs = a;
        // A style may leave its level to the list: the level whose w:pStyle names the style is
        // then the one meant. Without a match the level falls back to 0 when it is written.
        if (ilvl.isEmpty())
            for (Element lvl : abs.children("w:lvl"))
                if (lvl.child("w:pStyle").attr("w:val") == holder) {
                    ilvl = lvl.attr("w:ilvl");
                    break;
                }
        // One restarted copy serves all imported paragraphs of the list, so they count 1, 2, 3
        // among themselves. A copy for each paragraph would start every one at the beginning.
        QString fresh = restarted_nums.value(num_id);
        if (fresh.isEmpty()) {
            if (next_num < 0) {
                next_num = next_abstract = 0;
                for (Element n : numbering.children("w:num"))
                    next_num = std::max(next_num, n.attr_int("w:numId"));
                for (Element a : numbering.children("w:abstractNum"))
                    next_abstract = std::max(next_abstract, a.attr_int("w:abstractNumId"));
            }
            fresh = QString::number(++next_num);
            restarted_nums.insert(num_id, fresh);
            imported_nums.insert(fresh);
            Element copy(xmlDocCopyNode(num.node(), numbering.node()->doc, 1));
            if (Element cleanup = numbering.child("w:numIdMacAtCleanup"))
                cleanup.insert_before(copy);
            else
                numbering.append(copy);
            copy.set_attr("w:numId", fresh);
            // Two w:num over the same abstract definition continue one count in Word unless a
            // start override says otherwise. Each level therefore gets one with the start value of
            // its definition, and overrides copied from the original are dropped so that no level
            // has two.
            copy.remove_children("w:lvlOverride");
            for (Element lvl : abs.children("w:lvl")) {
                Element o = copy.append_child("w:lvlOverride");
                o.set_attr("w:ilvl", lvl.attr("w:ilvl"));
                o.append_child("w:startOverride").set_attr("w:val", lvl.child("w:start").attr("w:val", QStringLiteral("0")));
            }
        }
        // Written on the paragraph itself, where it outranks the numbering of the style. The
        // shared style stays unchanged, and so do the target's own paragraphs.
        Element numpr = p.ensure_child("w:pPr").ensure_child("w:numPr");
        numpr.ensure_child("w:ilvl").set_attr("w:val", ilvl.isEmpty() ? QStringLiteral("0") : ilvl);
        numpr.ensure_child("w:numId").set_attr("w:val", fresh);
    }

    // The table counterpart of settle_paragraph(): a table without a style showed the source's
    // default table style, so the mapped one is named outright unless it is the target's default.
    void settle_table(Element t)
    {
        read_styles();
        if (t.child("w:tblPr").child("w:tblStyle") || src_default_table.isEmpty())
            return;
        const QString mapped = import_style(src_default_table);
        if (!mapped.isEmpty() && mapped != tgt_default_table)
            t.ensure_child("w:tblPr").ensure_child("w:tblStyle").set_attr("w:val", mapped);
    }

    // Lets `copy` use the declarations of its part's root `root` instead of
    // the ones it carries itself, declaring those the root lacks.
    void hoist_copy_namespaces(xmlNodePtr copy, xmlNodePtr root)
    {
        // Declarations the copy carries itself (xmlDocCopyNode puts them on
        // the copy's top element).
        QHash<xmlNsPtr, xmlNsPtr> remap;
        std::vector<xmlNodePtr> elems{copy};
        walk_below(copy, [&](xmlNodePtr n) {
            if (n->type != XML_ELEMENT_NODE)
                return Walk::Over;
            elems.push_back(n);
            return Walk::Into;
        });
        for (xmlNodePtr e : elems)
            for (xmlNsPtr n = e->nsDef; n; n = n->next) {
                // A declaration without a prefix is left on the copy. Moving a default namespace
                // to the root would change the meaning of unprefixed elements elsewhere in the
                // part.
                if (!n->prefix)
                    continue;
                // Three cases for a prefix: the root binds it to the same URI and that declaration
                // is used; the root lacks it and gets it; the root binds it to another URI and the
                // copy keeps its own, since sharing would change the meaning of its names.
                xmlNsPtr at_root = nullptr;
                for (xmlNsPtr r = root->nsDef; r; r = r->next)
                    if (r->prefix && xmlStrEqual(r->prefix, n->prefix))
                        at_root = r;
                if (!at_root) {
                    at_root = xmlNewNs(root, n->href, n->prefix);
                    mark_changed(root, false);
                }
                if (at_root && xmlStrEqual(at_root->href, n->href))
                    remap.insert(n, at_root);
            }
        if (!remap.isEmpty()) {
            // Elements and attributes point straight at namespace nodes. All of them have to be
            // moved to the root's nodes before the copy's own are freed below.
            for (xmlNodePtr e : elems) {
                if (e->ns && remap.contains(e->ns))
                    e->ns = remap.value(e->ns);
                for (xmlAttrPtr a = e->properties; a; a = a->next)
                    if (a->ns && remap.contains(a->ns))
                        a->ns = remap.value(a->ns);
            }
            for (xmlNodePtr e : elems) {
                // `link` points at the pointer that leads to the current entry, so removing the
                // first declaration needs no special case.
                xmlNsPtr* link = &e->nsDef;
                while (*link) {
                    xmlNsPtr n = *link;
                    if (remap.contains(n)) {
                        *link = n->next;
                        n->next = nullptr;
                        xmlFreeNs(n);
                    } else {
                        link = &n->next;
                    }
                }
            }
        }
    }

    // Declares on the target root of `copy`'s part the namespaces the source
    // root declares (under free prefixes), with their mc:Ignorable
    // prefixes, and lets the copy use them instead of declarations of its own.
    void hoist_namespaces(xmlNodePtr copy, xmlNodePtr source_root)
    {
        // Works for a detached copy as well, because the copy already belongs to the target
        // document. When the copy is itself the root, as in a whole header, there is nowhere to
        // hoist to.
        xmlNodePtr root = xmlDocGetRootElement(copy->doc);
        if (!root || copy == root)
            return;
        // The roots' own declarations and ignorable prefixes, once for a
        // run of copies between the same two roots: a second pass over them
        // changes nothing, whatever the copies declare.
        if (source_root != hoisted_source || root != hoisted_target) {
            hoisted_source = source_root;
            hoisted_target = root;
            hoist_root_namespaces(copy, source_root, root);
        } else {
            hoist_copy_namespaces(copy, root);
        }
    }

    void hoist_root_namespaces(xmlNodePtr copy, xmlNodePtr source_root, xmlNodePtr root)
    {
        // Taken before anything is added. A prefix the root already has is never redeclared, even
        // when the source binds it to another URI.
        QSet<QString> declared;
        for (xmlNsPtr n = root->nsDef; n; n = n->next)
            declared.insert(QString::fromUtf8(n->prefix ? cstr(n->prefix) : ""));
        QHash<QString, QString> src_uri;  // prefix -> uri on the source root
        if (source_root)
            for (xmlNsPtr n = source_root->nsDef; n; n = n->next) {
                const QString prefix = QString::fromUtf8(n->prefix ? cstr(n->prefix) : "");
                src_uri.insert(prefix, QString::fromUtf8(cstr(n->href)));
                if (!prefix.isEmpty() && !declared.contains(prefix)) {
                    xmlNewNs(root, n->href, n->prefix);
                    declared.insert(prefix);
                    mark_changed(root, false);
                }
            }
        // Comes after the source's declarations are in place, so those the copy shares with its
        // old root find their match, and before the ignorable list, which may name only prefixes
        // the root declares.
        hoist_copy_namespaces(copy, root);
        // Ignorable prefixes of the source that the target root now declares
        // with the same namespace.
        const QStringList src_ign = ignorable_of(source_root).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (src_ign.isEmpty())
            return;
        QStringList ign = ignorable_of(root).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool grew = false;
        for (const QString& prefix : src_ign) {
            if (ign.contains(prefix))
                continue;
            xmlNsPtr at_root = nullptr;
            for (xmlNsPtr r = root->nsDef; r; r = r->next)
                if (r->prefix && QString::fromUtf8(cstr(r->prefix)) == prefix)
                    at_root = r;
            // The URIs are compared because the target may use the same prefix for something else;
            // listing it would then tell readers they may skip content the target needs.
            if (at_root && QString::fromUtf8(cstr(at_root->href)) == src_uri.value(prefix)) {
                ign << prefix;
                grew = true;
            }
        }
        if (grew) {
            // Written only when a prefix was added, so a root that already lists them all is not
            // marked as changed for this.
            set_prop(root, ns::MC, "mc", "Ignorable", ign.join(QLatin1Char(' ')));
            mark_changed(root, false);
        }
    }
};

Importer::Importer(Document& target, Document& source) : d(std::make_unique<Impl>(target, source)) {}
// Defined here, where Impl is a complete type, as deleting it requires.
Importer::~Importer() = default;

// Returns the copies in the order of `elements`, detached but belonging to the target's document;
// the caller inserts them or frees them with remove(). If something fails all copies are freed and
// the error goes on, but parts, styles and lists already added to the target stay there.
std::vector<Element> Importer::import_body_elements(const std::vector<Element>& elements)
{
    std::vector<Element> out;
    out.reserve(elements.size());
    xmlDocPtr doc = d->tgt.root().node()->doc;
    const QString src_main = d->src.main_part_name();
    const QString tgt_main = d->tgt.main_part_name();
    std::vector<xmlNodePtr> copies;
    for (const Element& e : elements) {
        xmlNodePtr copy = xmlDocCopyNode(e.node(), doc, 1);
        if (!copy) {
            for (xmlNodePtr c : copies)
                xmlFreeNode(c);
            throw DocxError(QStringLiteral("复制文档内容失败（内存不足）"));
        }
        copies.push_back(copy);
    }
    // The copies belong to no tree until the caller inserts them: should a
    // part they refer to fail to come over (a damaged picture), they go.
    // The roots' declarations are brought together once for all the copies
    // (and again where a note's part came in between).
    d->hoisted_source = d->hoisted_target = nullptr;
    // Clears the two root pointers on every way out, exceptions included. They are compared by
    // address only, so one kept after the call could match a different tree created later at the
    // same place.
    struct ForgetHoisted {
        Impl& d;
        ~ForgetHoisted() { d.hoisted_source = d.hoisted_target = nullptr; }
    } forget{*d};
    try {
        Impl::Bookmarks bm;
        // All copies share one table, filled before the first is rewritten: a bookmark may start
        // in one paragraph and end in another, and a link in the first may name a bookmark in the
        // last.
        d->assign_bookmarks(copies, bm);
        for (xmlNodePtr copy : copies) {
            d->rewrite(copy, src_main, tgt_main, bm);
            // Follows rewrite(), which can itself put a declaration on the top of a detached copy;
            // hoisting then deals with that one too.
            d->hoist_namespaces(copy, d->src.root().node());
            out.emplace_back(copy);
        }
    } catch (...) {
        for (xmlNodePtr c : copies)
            xmlFreeNode(c);
        throw;
    }
    return out;
}

// Set this before importing: a style already imported keeps the outcome remembered for it, and the
// switch affects only styles met afterwards.
void Importer::share_styles_by_name(bool on) { d->share_by_name = on; }

// Returns the w:sectPr that closes the body, creating one when it is missing. Sections that end
// inside a paragraph are not looked at.
Element ensure_body_section(Document& document)
{
    Element body = document.body();
    // The body of the loop runs at most once, since only the last element of the body can be its
    // closing section.
    for (Element c = body.last_child(); c; c = c.prev()) {
        if (c.is("w:sectPr"))
            return c;
        break;
    }
    Element sect = body.add_child("w:sectPr");
    // Page sizes are in twentieths of a point: 11906 by 16838 is A4 upright, 210 by 297 mm.
    Element size = sect.ensure_child("w:pgSz");
    size.set_attr("w:w", 11906);
    size.set_attr("w:h", 16838);
    page_margins(sect);
    return sect;
}

}  // namespace docx
