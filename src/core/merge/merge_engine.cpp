// One merge run: base document, appended bodies with their references,
// separators, the four finishing steps and the atomic save.
#include "core/merge/merge_engine.h"

#include "core/format/header_footer_formatter.h"
#include "core/format/toc_formatter.h"
#include "core/merge/merge_compare.h"
#include "core/merge/merge_contents.h"
#include "core/merge/merge_unify.h"
#include "core/recognition/document_map.h"
#include "docx/import.h"
#include "docx/namespaces.h"
#include "docx/package.h"
#include "docx/tree_walk.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <future>
#include <optional>
#include <string>

namespace quorvane {

using docx::Element;
using docx::HeaderFooterKind;
using docx::HeaderFooterType;
using docx::Paragraph;
using docx::Run;

namespace {

bool is_w_el(const xmlNode* n, const char* local)
{
    return n && n->type == XML_ELEMENT_NODE && n->ns && n->ns->href &&
           std::strcmp(reinterpret_cast<const char*>(n->ns->href), docx::ns::W) == 0 &&
           std::strcmp(reinterpret_cast<const char*>(n->name), local) == 0;
}

// One run holding a whole field: begin, instruction, separate, the display
// text ("1" for page numbers; a contents field shows nothing until it is
// built), end.
Run add_field(Paragraph& p, const QString& instruction, const QString& display = QStringLiteral("1"))
{
    Run r(p.append_child("w:r"));
    r.append_child("w:fldChar").set_attr("w:fldCharType", QStringLiteral("begin"));
    Element instr = r.append_child("w:instrText");
    instr.set_attr("xml:space", QStringLiteral("preserve"));
    instr.set_text(QLatin1Char(' ') + instruction + QLatin1Char(' '));
    r.append_child("w:fldChar").set_attr("w:fldCharType", QStringLiteral("separate"));
    if (!display.isEmpty())
        r.append_child("w:t").set_text(display);
    r.append_child("w:fldChar").set_attr("w:fldCharType", QStringLiteral("end"));
    return r;
}

void style_run(Run run, const QString& font, const QString& size_name)
{
    Element rpr = run.ensure_properties();
    Element fonts = rpr.ensure_child("w:rFonts");
    fonts.set_attr("w:ascii", font);
    fonts.set_attr("w:hAnsi", font);
    fonts.set_attr("w:eastAsia", font);
    const int half = int(merge::size_points(size_name) * 2);
    rpr.ensure_child("w:sz").set_attr("w:val", half);
    rpr.ensure_child("w:szCs").set_attr("w:val", half);
}

Run add_text_run(Paragraph& p, const QString& text)
{
    Run r(p.append_child("w:r"));
    r.set_text(text);
    return r;
}

void write_text_with_fields(Paragraph& p, const QString& text, const QString& font, const QString& size)
{
    // The variables and their fields; the date shows today's until Word
    // refreshes it.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const struct {
        QString token, instruction, display;
    } variables[] = {{QStringLiteral("{页码}"), QStringLiteral("PAGE"), QStringLiteral("1")},
                     {QStringLiteral("{总页数}"), QStringLiteral("NUMPAGES"), QStringLiteral("1")},
                     {QStringLiteral("{日期}"), QStringLiteral("DATE \\@ \"yyyy-MM-dd\""), today}};
    int pos = 0;
    while (pos < text.size()) {
        int at = -1;
        const auto* found = &variables[0];
        for (const auto& v : variables) {
            const int i = int(text.indexOf(v.token, pos));
            if (i >= 0 && (at < 0 || i < at)) {
                at = i;
                found = &v;
            }
        }
        if (at < 0) {
            style_run(add_text_run(p, text.mid(pos)), font, size);
            return;
        }
        if (at > pos)
            style_run(add_text_run(p, text.mid(pos, at - pos)), font, size);
        style_run(add_field(p, found->instruction, found->display), font, size);
        pos = at + int(found->token.size());
    }
}

// Every top-level paragraph keeps only its properties; the first (made when
// missing) gets the alignment and the text.
Paragraph write_part(Element root, const QString& text, const QString& font, const QString& size, const QString& align)
{
    std::vector<Element> paras = root.children("w:p");
    for (Element& p : paras)
        for (Element c = p.first_child(); c;) {
            Element next = c.next();
            if (!c.is("w:pPr"))
                c.remove();
            c = next;
        }
    Paragraph first(paras.empty() ? root.append_child("w:p") : paras.front());
    first.ensure_properties().ensure_child("w:jc").set_attr("w:val", merge::alignment_value(align));
    if (!text.isEmpty())
        write_text_with_fields(first, text, font, size);
    return first;
}

bool has_page_field(Element root)
{
    static const QRegularExpression re(QStringLiteral("^\\s*PAGE(\\s|$)"));
    return docx::walk_below(root.node(), [&](xmlNodePtr n) {
        if (n->type != XML_ELEMENT_NODE)
            return docx::Walk::Over;
        if (is_w_el(n, "instrText") && re.match(Element(n).text()).hasMatch())
            return docx::Walk::Stop;
        if (is_w_el(n, "fldSimple") && re.match(Element(n).attr("w:instr")).hasMatch())
            return docx::Walk::Stop;
        return docx::Walk::Into;
    });
}

QString instr_text_of(Element p)
{
    QString s;
    for (Element t : p.descendants("w:instrText"))
        s += t.text();
    return s;
}

int field_balance(Element p)
{
    int depth = 0;
    for (Element f : p.descendants("w:fldChar")) {
        const QString t = f.attr("w:fldCharType");
        if (t == QLatin1String("begin"))
            ++depth;
        else if (t == QLatin1String("end"))
            --depth;
    }
    return depth;
}

// The title above a contents: 目录, 目 录 (any spaces), 表格清单, 插图清单 …
bool is_toc_title_text(QString t)
{
    static const QRegularExpression spaces(QStringLiteral("[\\s\\x{3000}\\x{00a0}]"), QRegularExpression::UseUnicodePropertiesOption);
    t.remove(spaces);
    static const QSet<QString> titles = {"目录", "目次", "表格清单", "插图清单", "图表清单", "插图目录", "表格目录",
                                         "图目录", "表目录", "图表目录", "附图清单", "附表清单",
                                         "contents", "tableofcontents", "listoffigures", "listoftables"};
    return titles.contains(t.toLower());
}

// The tables of contents among the body's children: (first, last) element
// pairs, a title paragraph before one included.
std::vector<std::pair<Element, Element>> find_tocs(docx::Document& doc)
{
    static const QRegularExpression toc_instr(QStringLiteral("^\\s*TOC(\\s|$)"));
    static const QRegularExpression toc_style(QStringLiteral("^toc \\d$"), QRegularExpression::CaseInsensitiveOption);
    std::vector<std::pair<Element, Element>> out;
    Element c = doc.body().first_child();
    while (c) {
        Element first, last;
        if (c.is("w:sdt")) {
            bool gallery = false;
            for (Element g : c.child("w:sdtPr").descendants("w:docPartGallery"))
                gallery = gallery || g.attr("w:val") == QStringLiteral("Table of Contents");
            if (gallery)
                first = last = c;
        } else if (c.is("w:p")) {
            Paragraph p(c);
            if (toc_instr.match(instr_text_of(c)).hasMatch()) {
                first = c;
                int depth = field_balance(c);
                last = c;
                while (depth > 0 && last.next() && last.next().is("w:p")) {
                    last = last.next();
                    depth += field_balance(last);
                }
            } else if (toc_style.match(doc.style_name(p)).hasMatch()) {
                first = last = c;
                while (last.next() && last.next().is("w:p") && toc_style.match(doc.style_name(Paragraph(last.next()))).hasMatch())
                    last = last.next();
            }
        }
        if (!first) {
            c = c.next();
            continue;
        }
        // Its title, perhaps with empty paragraphs between.
        Element before = first.prev();
        while (before && before.is("w:p") && Paragraph(before).text().trimmed().isEmpty() &&
               !before.child("w:pPr").child("w:sectPr") && !before.descendants("w:drawing").size() &&
               !before.descendants("w:pict").size())
            before = before.prev();
        if (before && before.is("w:p") && is_toc_title_text(Paragraph(before).text()))
            first = before;
        out.emplace_back(first, last);
        c = last.next();
    }
    return out;
}

void remove_tocs(docx::Document& doc)
{
    for (auto [first, last] : find_tocs(doc)) {
        Element stop = last.next();
        for (Element c = first; c && c != stop;) {
            Element next = c.next();
            // A section break inside the contents stays, in an empty paragraph.
            Element sect = c.is("w:p") ? c.child("w:pPr").child("w:sectPr") : Element();
            if (sect) {
                for (Element k = c.first_child(); k;) {
                    Element n2 = k.next();
                    if (!k.is("w:pPr"))
                        k.remove();
                    k = n2;
                }
            } else {
                c.remove();
            }
            c = next;
        }
    }
}

// A later document's fields that show the file's own properties (TITLE on
// a cover, AUTHOR, a DOCPROPERTY, its file name, dates or statistics) would
// show the merged file's once updated (and a TITLE with text of its own
// would retitle it), and LibreOffice draws a title field whose text lies in
// a table cell smaller in a merged file: each becomes the text it showed,
// its result runs with their own formatting.
void show_document_information_as_text(Element root)
{
    static const QSet<QString> own = {
        QStringLiteral("TITLE"),       QStringLiteral("AUTHOR"),     QStringLiteral("SUBJECT"),
        QStringLiteral("KEYWORDS"),    QStringLiteral("COMMENTS"),   QStringLiteral("LASTSAVEDBY"),
        QStringLiteral("DOCPROPERTY"), QStringLiteral("INFO"),       QStringLiteral("FILENAME"),
        QStringLiteral("FILESIZE"),    QStringLiteral("CREATEDATE"), QStringLiteral("SAVEDATE"),
        QStringLiteral("PRINTDATE"),   QStringLiteral("EDITTIME"),   QStringLiteral("TEMPLATE"),
        QStringLiteral("REVNUM"),      QStringLiteral("DOCVARIABLE"), QStringLiteral("NUMWORDS"),
        QStringLiteral("NUMCHARS")};
    auto is_own = [](const QString& instr) {
        return own.contains(instr.trimmed().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toUpper());
    };
    struct Open {
        xmlNodePtr begin = nullptr, separate = nullptr;
        QString instr;
        std::vector<xmlNodePtr> instr_runs;  // runs wholly inside its instruction
    };
    std::vector<Open> open;
    std::vector<xmlNodePtr> marks;  // field characters of fields to drop
    QSet<xmlNodePtr> runs;          // runs of their instructions
    std::vector<xmlNodePtr> simple;
    auto close = [&](xmlNodePtr mark) {
        Open f = std::move(open.back());
        open.pop_back();
        if (!f.instr_runs.empty() && f.instr_runs.back() == mark->parent)
            f.instr_runs.pop_back();
        if (!is_own(f.instr))
            return f;
        marks.push_back(f.begin);
        if (f.separate)
            marks.push_back(f.separate);
        for (xmlNodePtr r : f.instr_runs)
            runs.insert(r);
        return f;
    };
    docx::walk_below(root.node(), [&](xmlNodePtr n) {
        if (n->type != XML_ELEMENT_NODE)
            return docx::Walk::Over;
        Element e(n);
        if (e.is("w:r")) {
            for (Open& f : open)
                if (!f.separate)
                    f.instr_runs.push_back(n);
        } else if (e.is("w:fldSimple")) {
            if (is_own(e.attr("w:instr")))
                simple.push_back(n);
        } else if (e.is("w:instrText") || e.is("w:delInstrText")) {
            if (!open.empty() && !open.back().separate)
                open.back().instr += e.text();
        } else if (e.is("w:fldChar")) {
            const QString type = e.attr("w:fldCharType");
            if (type == QStringLiteral("begin")) {
                open.push_back({n, nullptr, {}, {}});
            } else if (type == QStringLiteral("separate") && !open.empty() && !open.back().separate) {
                // The instruction ends here: what follows is the result.
                Open& f = open.back();
                f.separate = n;
                if (!f.instr_runs.empty() && f.instr_runs.back() == n->parent)
                    f.instr_runs.pop_back();
            } else if (type == QStringLiteral("end") && !open.empty()) {
                if (is_own(close(n).instr))
                    marks.push_back(n);
            }
        } else if (e.is("w:rPr") || e.is("w:pPr") || e.is("w:sectPr") || e.is("w:tblPr") || e.is("w:trPr") ||
                   e.is("w:tcPr")) {
            return docx::Walk::Over;
        }
        return docx::Walk::Into;
    });
    // A run that held nothing but a dropped field character goes with it.
    auto only_properties = [](xmlNodePtr r) {
        for (xmlNodePtr c = r->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && !is_w_el(c, "rPr"))
                return false;
        return true;
    };
    for (xmlNodePtr m : marks) {
        xmlNodePtr r = m->parent;
        if (runs.contains(r))
            continue;
        Element(m).remove();
        if (r && is_w_el(r, "r") && only_properties(r))
            runs.insert(r);
    }
    auto inside_another = [&](xmlNodePtr r) {
        for (xmlNodePtr a = r->parent; a; a = a->parent)
            if (runs.contains(a))
                return true;
        return false;
    };
    std::vector<xmlNodePtr> doomed;
    for (xmlNodePtr r : runs)
        if (!inside_another(r))
            doomed.push_back(r);
    for (xmlNodePtr r : doomed)
        Element(r).remove();
    // A simple field gives way to its result runs.
    for (xmlNodePtr f : simple) {
        Element field(f);
        while (Element c = field.first_child()) {
            if (c.is("w:fldData"))
                c.remove();
            else
                field.insert_before(c);
        }
        field.remove();
    }
}

// A part's root, or empty when the part is missing or cannot be read: the
// steps that only look into a part leave failing to the import, which fails
// where the part matters to the merged file.
Element readable_part_root(docx::Document& doc, const QString& part)
{
    try {
        return doc.part_root(part);
    } catch (const docx::DocxError&) {
        return {};
    }
}

// The typefaces a document's theme gives its theme fonts ("minorHAnsi",
// "majorEastAsia"…), East Asian and complex-script ones by the theme font
// languages of its settings where the theme names none outright.
QHash<QString, QString> theme_typefaces(docx::Document& doc)
{
    QHash<QString, QString> out;
    Element theme;
    for (const docx::Relationship& r : doc.package().relationships(doc.main_part_name()))
        if (r.type.endsWith(QLatin1String("/theme")) && !r.external) {
            theme = readable_part_root(doc, r.target_part);
            break;
        }
    if (!theme)
        return out;
    const Element langs = doc.existing_settings().child("w:themeFontLang");
    auto script_of = [](const QString& lang, const QString& fallback) {
        static const QHash<QString, QString> scripts = {
            {QStringLiteral("zh-cn"), QStringLiteral("Hans")}, {QStringLiteral("zh-sg"), QStringLiteral("Hans")},
            {QStringLiteral("zh-tw"), QStringLiteral("Hant")}, {QStringLiteral("zh-hk"), QStringLiteral("Hant")},
            {QStringLiteral("zh-mo"), QStringLiteral("Hant")}, {QStringLiteral("ja-jp"), QStringLiteral("Jpan")},
            {QStringLiteral("ko-kr"), QStringLiteral("Hang")}, {QStringLiteral("ar-sa"), QStringLiteral("Arab")},
            {QStringLiteral("he-il"), QStringLiteral("Hebr")}};
        return lang.isEmpty() ? fallback : scripts.value(lang.toLower());
    };
    const QString ea_script = script_of(langs.attr("w:eastAsia"), QStringLiteral("Hans"));
    const QString cs_script = script_of(langs.attr("w:bidi"), QString());
    const Element scheme = theme.child("a:themeElements").child("a:fontScheme");
    for (const auto& [tag, prefix] : {std::pair{"a:majorFont", "major"}, std::pair{"a:minorFont", "minor"}}) {
        const Element f = scheme.child(tag);
        auto face = [&](const char* kind, const QString& script) {
            QString name = f.child(kind).attr("typeface");
            if (name.isEmpty() && !script.isEmpty())
                for (const Element& font : f.children("a:font"))
                    if (font.attr("script") == script)
                        name = font.attr("typeface");
            return name;
        };
        const QString p = QString::fromLatin1(prefix);
        out.insert(p + QStringLiteral("HAnsi"), face("a:latin", {}));
        out.insert(p + QStringLiteral("Ascii"), face("a:latin", {}));
        out.insert(p + QStringLiteral("EastAsia"), face("a:ea", ea_script));
        out.insert(p + QStringLiteral("Bidi"), face("a:cs", cs_script));
    }
    return out;
}

// A later document's text in theme fonts would take the merged file's theme
// (the base's: its 宋体 and Calibri turn 等线): where the two themes give a
// theme font different typefaces, the later document names its own outright.
void name_theme_fonts(docx::Document& src, const QHash<QString, QString>& target_faces)
{
    const QHash<QString, QString> own = theme_typefaces(src);
    if (own.isEmpty())
        return;
    bool differ = false;
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        differ = differ || (!it.value().isEmpty() && target_faces.value(it.key()) != it.value());
    if (!differ)
        return;
    static const std::pair<const char*, const char*> font_slots[] = {
        {"w:asciiTheme", "w:ascii"}, {"w:hAnsiTheme", "w:hAnsi"}, {"w:eastAsiaTheme", "w:eastAsia"}, {"w:cstheme", "w:cs"}};
    auto resolve = [&](Element root) {
        for (Element fonts : root.descendants("w:rFonts"))
            for (const auto& [theme_attr, attr] : font_slots) {
                if (!fonts.has_attr(theme_attr))
                    continue;
                const QString theme_font = fonts.attr(theme_attr);
                const QString face = own.value(theme_font);
                if (face.isEmpty() || target_faces.value(theme_font) == face)
                    continue;
                fonts.remove_attr(theme_attr);
                fonts.set_attr(attr, face);
            }
    };
    resolve(src.styles_root());
    resolve(src.body());
    for (Element root : src.header_footer_roots())
        resolve(root);
    for (const docx::Relationship& r : src.package().relationships(src.main_part_name()))
        if (!r.external && (r.type.endsWith(QLatin1String("/numbering")) || r.type.endsWith(QLatin1String("/footnotes")) ||
                            r.type.endsWith(QLatin1String("/endnotes")) || r.type.endsWith(QLatin1String("/comments"))))
            if (Element root = readable_part_root(src, r.target_part))
                resolve(root);
}

// Word's sequence fields (SEQ 表, SEQ MTEqn…) below `root`, in document
// order: each identifier with whether the first of its fields resets it
// (MathType's "SEQ MTEqn \r \h" starts its count afresh, as a number after
// \r would).
std::vector<std::pair<QString, bool>> sequences(Element root)
{
    std::vector<std::pair<QString, bool>> out;
    QSet<QString> seen;
    auto note = [&](const QString& instr) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QStringList words = instr.split(blanks, Qt::SkipEmptyParts);
        if (words.size() < 2 || words[0].toUpper() != QStringLiteral("SEQ") || words[1].startsWith(QLatin1Char('\\')))
            return;
        if (seen.contains(words[1]))
            return;
        seen.insert(words[1]);
        bool resets = false;
        for (const QString& w : words)
            resets = resets || w.compare(QStringLiteral("\\r"), Qt::CaseInsensitive) == 0;
        out.emplace_back(words[1], resets);
    };
    std::vector<std::pair<QString, bool>> open;  // instruction so far, still reading it
    docx::walk_below(root.node(), [&](xmlNodePtr n) {
        if (n->type != XML_ELEMENT_NODE)
            return docx::Walk::Over;
        Element e(n);
        if (e.is("w:fldSimple")) {
            note(e.attr("w:instr"));
        } else if (e.is("w:instrText")) {
            if (!open.empty() && open.back().second)
                open.back().first += e.text();
        } else if (e.is("w:fldChar")) {
            const QString type = e.attr("w:fldCharType");
            if (type == QStringLiteral("begin")) {
                open.emplace_back(QString(), true);
            } else if (!open.empty() && (type == QStringLiteral("separate") || type == QStringLiteral("end"))) {
                if (open.back().second)
                    note(open.back().first);
                open.back().second = false;
                if (type == QStringLiteral("end"))
                    open.pop_back();
            }
        } else if (e.is("w:rPr") || e.is("w:pPr") || e.is("w:sectPr")) {
            return docx::Walk::Over;
        }
        return docx::Walk::Into;
    });
    return out;
}

// Removes the header and footer references of every section of the body.
void strip_header_footer_refs(docx::Document& doc)
{
    for (const docx::Section& s : doc.sections()) {
        Element sect = s.sect_pr;
        sect.remove_children("w:headerReference");
        sect.remove_children("w:footerReference");
    }
}

// Later documents' content without direct formatting: paragraphs keep their
// style, list and section; runs their character style.
void strip_direct_formatting(docx::Document& doc)
{
    static const QSet<QString> keep_p = {"w:pStyle", "w:numPr", "w:sectPr", "w:outlineLvl", "w:pPrChange"};
    for (Element ppr : doc.body().descendants("w:pPr"))
        for (Element c = ppr.first_child(); c;) {
            Element next = c.next();
            if (!keep_p.contains(c.tag()))
                c.remove();
            c = next;
        }
    for (Element rpr : doc.body().descendants("w:rPr")) {
        if (!rpr.parent().is("w:r"))
            continue;
        for (Element c = rpr.first_child(); c;) {
            Element next = c.next();
            if (!c.is("w:rStyle") && !c.is("w:rPrChange"))
                c.remove();
            c = next;
        }
    }
}

Paragraph new_paragraph_before(Element anchor, Element body)
{
    return Paragraph(anchor ? anchor.insert_new_before("w:p") : body.append_child("w:p"));
}

void page_break_into(Paragraph p) { p.append_child("w:r").append_child("w:br").set_attr("w:type", QStringLiteral("page")); }

// A document's first section without a header (or footer) of its own shows
// none, as it did on its own, rather than the previous document's.
void show_no_inherited_headers(docx::Document& doc, const std::vector<Element>& content, Element final_sect)
{
    Element first = final_sect;
    for (const Element& e : content)
        if (e.is("w:p"))
            if (Element sect = e.child("w:pPr").child("w:sectPr")) {
                first = sect;
                break;
            }
    const std::vector<docx::Section> secs = doc.sections();
    int index = -1;
    for (const docx::Section& sec : secs)
        if (sec.sect_pr == first)
            index = sec.index;
    if (index <= 0)
        return;
    for (HeaderFooterType type : {HeaderFooterType::Header, HeaderFooterType::Footer}) {
        if (doc.own_header_footer(index, type, HeaderFooterKind::Default))
            continue;
        bool earlier = false;
        for (int i = index - 1; i >= 0 && !earlier; --i)
            earlier = bool(doc.own_header_footer(i, type, HeaderFooterKind::Default));
        if (earlier)
            doc.create_header_footer(index, type, HeaderFooterKind::Default);
    }
}

struct Position {
    HeaderFooterType type = HeaderFooterType::Footer;
    QString jc = QStringLiteral("center");
    int mirror = 0;  // 1 inside, 2 outside (odd and even pages differ)
};

Position position_of(const QString& name, const QString& centred_alignment)
{
    Position p;
    if (name.startsWith(QStringLiteral("顶部")))
        p.type = HeaderFooterType::Header;
    if (name.endsWith(QStringLiteral("左侧")))
        p.jc = QStringLiteral("left");
    else if (name.endsWith(QStringLiteral("右侧")))
        p.jc = QStringLiteral("right");
    else if (name == QStringLiteral("页面内侧"))
        p.mirror = 1;
    else if (name == QStringLiteral("页面外侧"))
        p.mirror = 2;
    else if (!centred_alignment.isEmpty())
        p.jc = merge::alignment_value(centred_alignment);
    return p;
}

struct Run_ {
    docx::Document& doc;
    const MergeSettings& s;
    // Body children that began each document, and the owner of every
    // section-break paragraph (the document whose content it ends).
    QHash<xmlNodePtr, int> owner;
    int documents = 0;
    // The base's section where its first chapter begins (those before it
    // are its front matter); read before anything is joined.
    int base_first_body = 0;

    // For each section, the document it belongs to.
    std::vector<int> section_owners()
    {
        std::vector<int> out;
        for (const docx::Section& sec : doc.sections())
            out.push_back(sec.paragraph ? owner.value(sec.paragraph.node(), 0) : documents - 1);
        return out;
    }

    void header_footer()
    {
        const int mode = s.header_footer_mode;
        if (mode == 0)
            return;
        if (mode == 2)
            return;
        if (mode == 3) {
            for (const docx::Section& sec : doc.sections()) {
                Element sect = sec.sect_pr;
                sect.remove_children("w:headerReference");
                sect.remove_children("w:footerReference");
                sect.remove_children("w:titlePg");
            }
            doc.settings().remove_children("w:evenAndOddHeaders");
            return;
        }
        // The unified headers and footers stand at the distances the page
        // sets; otherwise each section keeps its own.
        const int header_twips = *merge::distance_twips(s.header_distance, s.header_distance_unit);
        const int footer_twips = *merge::distance_twips(s.footer_distance, s.footer_distance_unit);
        for (const docx::Section& sec : doc.sections()) {
            Element mar = docx::page_margins(sec.sect_pr);
            mar.set_attr("w:header", header_twips);
            mar.set_attr("w:footer", footer_twips);
        }
        const merge::LineRoles head = merge::line_roles(s.header_texts, s.different_first_page, s.different_odd_even);
        const merge::LineRoles foot = merge::line_roles(s.footer_texts, s.different_first_page, s.different_odd_even);
        QSet<xmlNodePtr> done;
        auto write = [&](int i, HeaderFooterType type, HeaderFooterKind kind, const QString& text) {
            Element root = doc.header_footer(i, type, kind);
            if (done.contains(root.node()))
                return;
            done.insert(root.node());
            const bool header = type == HeaderFooterType::Header;
            Paragraph first = write_part(root, text, header ? s.header_font : s.footer_font,
                                         header ? s.header_size : s.footer_size,
                                         header ? s.header_alignment : s.footer_alignment);
            if (header)
                header_footer::_set_bottom_border(first, s.header_border_style);
        };
        const int count = int(doc.sections().size());
        for (int i = 0; i < count; ++i) {
            Element sect = doc.sections()[size_t(i)].sect_pr;
            if (s.different_first_page)
                sect.ensure_child("w:titlePg");
            else
                sect.remove_children("w:titlePg");
            write(i, HeaderFooterType::Header, HeaderFooterKind::Default, head.main);
            write(i, HeaderFooterType::Footer, HeaderFooterKind::Default, foot.main);
            if (s.different_first_page) {
                write(i, HeaderFooterType::Header, HeaderFooterKind::First, head.first);
                write(i, HeaderFooterType::Footer, HeaderFooterKind::First, foot.first);
            }
            if (s.different_odd_even) {
                write(i, HeaderFooterType::Header, HeaderFooterKind::Even, head.even);
                write(i, HeaderFooterType::Footer, HeaderFooterKind::Even, foot.even);
            }
        }
        if (s.different_odd_even)
            doc.settings().ensure_child("w:evenAndOddHeaders");
        else
            doc.settings().remove_children("w:evenAndOddHeaders");
    }

    // Switches odd and even pages on; even pages start as copies of the
    // primary header and footer, so nothing they showed goes away.
    void ensure_even_pages()
    {
        Element settings = doc.settings();
        if (settings.child("w:evenAndOddHeaders"))
            return;
        settings.ensure_child("w:evenAndOddHeaders");
        for (HeaderFooterType type : {HeaderFooterType::Header, HeaderFooterType::Footer}) {
            bool any = false;
            const int count = int(doc.sections().size());
            for (int i = 0; i < count && !any; ++i)
                any = bool(doc.own_header_footer(i, type, HeaderFooterKind::Even));
            if (!any)
                doc.create_header_footer(0, type, HeaderFooterKind::Even,
                                         doc.header_footer(0, type, HeaderFooterKind::Default));
        }
    }

    void page_numbers()
    {
        const int mode = s.page_number_mode;
        if (mode == 0)
            return;
        const std::vector<int> owners = section_owners();
        const int count = int(owners.size());
        struct Plan {
            std::optional<int> start;
            QString format, position, font, size, alignment;
        };
        std::vector<Plan> plans(static_cast<size_t>(count));
        int first_body = -1;
        for (int i = 0; i < count; ++i) {
            Plan& p = plans[size_t(i)];
            const bool starts_document = i == 0 || owners[size_t(i)] != owners[size_t(i - 1)];
            if (mode == 1) {
                if (i == 0)
                    p.start = s.continuous_start;
                p.format = s.continuous_format;
                p.position = s.continuous_position;
                p.font = s.continuous_font;
                p.size = s.continuous_size;
                p.alignment = s.continuous_alignment;
            } else if (mode == 2) {
                if (starts_document)
                    p.start = s.per_document_start;
                p.format = s.per_document_format;
                p.position = s.per_document_position;
                p.font = s.per_document_font;
                p.size = s.per_document_size;
            } else {
                // The first document's front matter (the sections before the
                // one its first chapter begins in), then the body on.
                const bool front = owners[size_t(i)] == 0 && i < base_first_body;
                if (!front && first_body < 0)
                    first_body = i;
                if (i == first_body)
                    p.start = merge::start_value(s.body_start);
                else if (i == 0)
                    p.start = merge::start_value(s.front_start);
                p.format = front ? s.front_format : s.body_format;
                p.position = front ? s.front_position : s.body_position;
            }
        }
        // Front matter and body differ in their number's decoration and place,
        // so the body's first section gets headers and footers of its own.
        if (mode == 3 && first_body > 0)
            for (HeaderFooterType type : {HeaderFooterType::Header, HeaderFooterType::Footer}) {
                for (HeaderFooterKind kind : {HeaderFooterKind::Default, HeaderFooterKind::First, HeaderFooterKind::Even})
                    if (!doc.own_header_footer(first_body, type, kind) &&
                        (kind == HeaderFooterKind::Default || [&] {
                            for (int i = first_body - 1; i >= 0; --i)
                                if (doc.own_header_footer(i, type, kind))
                                    return true;
                            return false;
                        }()))
                        doc.create_header_footer(first_body, type, kind, doc.header_footer(first_body, type, kind));
            }
        bool mirrored = false;
        for (const Plan& p : plans)
            mirrored = mirrored || position_of(p.position, {}).mirror != 0;
        if (mirrored)
            ensure_even_pages();
        QSet<xmlNodePtr> visited;
        for (int i = 0; i < count; ++i) {
            const Plan& p = plans[size_t(i)];
            Element sect_pr = doc.sections()[size_t(i)].sect_pr;
            header_footer::_set_page_number_type(sect_pr, p.start, merge::page_format_name(p.format));
            // Every other section counts on from the page before it.
            if (!p.start)
                sect_pr.child("w:pgNumType").remove_attr("w:start");
            // The file's first page is page one, a right-hand page, whatever
            // break the first section names: Word lays it out so. LibreOffice
            // takes an even-page break there for a left-hand first page; in
            // the thesis numbers the front matter counts on from that page
            // with no restart to set the side again, so there every front
            // matter page would sit on the other side (mirrored margins swap).
            // (Numbered on through the body, pages change sides in Word too.)
            if (i == 0 && mode == 3)
                if (Element type = sect_pr.child("w:type");
                    type && (type.attr("w:val") == QStringLiteral("evenPage") || type.attr("w:val") == QStringLiteral("oddPage")))
                    type.remove();
            const Position pos = position_of(p.position, p.alignment);
            std::vector<std::pair<HeaderFooterKind, QString>> targets;
            if (pos.mirror) {
                targets = {{HeaderFooterKind::Default, pos.mirror == 1 ? "left" : "right"},
                           {HeaderFooterKind::Even, pos.mirror == 1 ? "right" : "left"}};
            } else {
                targets = {{HeaderFooterKind::Default, pos.jc}};
                if (doc.settings().child("w:evenAndOddHeaders"))
                    targets.push_back({HeaderFooterKind::Even, pos.jc});
            }
            for (const auto& [kind, jc] : targets) {
                Element root = doc.header_footer(i, pos.type, kind);
                if (visited.contains(root.node()))
                    continue;
                visited.insert(root.node());
                if (has_page_field(root))
                    continue;
                Element first_el = root.child("w:p");
                Paragraph para(first_el ? first_el : root.append_child("w:p"));
                para.ensure_properties().ensure_child("w:jc").set_attr("w:val", jc);
                if (!para.text().isEmpty())
                    add_text_run(para, QStringLiteral(" "));
                const QString fmt = p.format;
                auto styled = [&](Run r) {
                    if (!p.font.isEmpty())
                        style_run(r, p.font, p.size);
                };
                if (fmt == QStringLiteral("第 1 页"))
                    styled(add_text_run(para, QStringLiteral("第 ")));
                else if (fmt == QStringLiteral("- 1 -"))
                    styled(add_text_run(para, QStringLiteral("- ")));
                styled(add_field(para, QStringLiteral("PAGE")));
                if (fmt == QStringLiteral("第 1 页"))
                    styled(add_text_run(para, QStringLiteral(" 页")));
                else if (fmt == QStringLiteral("- 1 -"))
                    styled(add_text_run(para, QStringLiteral(" -")));
            }
        }
        TocFormatter::mark_fields_for_update(doc);
    }

    void toc_styles(int levels)
    {
        const double pt = merge::size_points(s.toc_size);
        const int ch = int(pt * 20);
        for (int level = 1; level <= levels; ++level) {
            Element st = doc.style_by_name(QStringLiteral("toc %1").arg(level));
            if (!st) {
                QString id = QStringLiteral("TOC%1").arg(level);
                for (int n = 1; doc.style_by_id(id); ++n)
                    id = QStringLiteral("TOC%1_%2").arg(level).arg(n);
                st = doc.styles_root().append_child("w:style");
                st.set_attr("w:type", QStringLiteral("paragraph"));
                st.set_attr("w:styleId", id);
                st.ensure_child("w:name").set_attr("w:val", QStringLiteral("toc %1").arg(level));
                if (Element normal = doc.style_by_name(QStringLiteral("Normal")))
                    st.ensure_child("w:basedOn").set_attr("w:val", normal.attr("w:styleId"));
                st.ensure_child("w:uiPriority").set_attr("w:val", 39);
            }
            Element ppr = st.ensure_child("w:pPr");
            Element ind = ppr.ensure_child("w:ind");
            for (const char* a : {"w:left", "w:firstLine", "w:hanging", "w:leftChars", "w:firstLineChars", "w:hangingChars", "w:start"})
                ind.remove_attr(a);
            const QString& indent = s.toc_indent;
            if (indent == QStringLiteral("首行缩进")) {
                ind.set_attr("w:left", 0);
                ind.set_attr("w:firstLine", 2 * ch);
            } else if (indent == QStringLiteral("悬挂缩进")) {
                ind.set_attr("w:left", (level - 1) * 2 * ch + 2 * ch);
                ind.set_attr("w:hanging", 2 * ch);
            } else if (indent == QStringLiteral("按目录级别缩进")) {
                ind.set_attr("w:left", (level - 1) * 2 * ch);
            } else {
                ind.set_attr("w:left", 0);
            }
            Element rpr = st.ensure_child("w:rPr");
            Element fonts = rpr.ensure_child("w:rFonts");
            for (const char* a : {"w:ascii", "w:hAnsi", "w:eastAsia"})
                fonts.set_attr(a, s.toc_font);
            rpr.ensure_child("w:sz").set_attr("w:val", int(pt * 2));
            rpr.ensure_child("w:szCs").set_attr("w:val", int(pt * 2));
        }
    }

    void toc()
    {
        const int mode = s.toc_mode;
        if (mode == 1) {
            const QString range = merge::toc_level_range(s.toc_level);
            const int levels = std::clamp(range.section(QLatin1Char('-'), -1).toInt(), 1, 9);
            Element anchor = doc.body().first_child();
            if (s.toc_position == 1) {
                const auto tocs = find_tocs(doc);
                if (!tocs.empty())
                    anchor = tocs.front().second.next();
            }
            Element body = doc.body();
            Paragraph title = new_paragraph_before(anchor, body);
            if (Element st = doc.style_by_name(QStringLiteral("Title")))
                title.set_style_id(st.attr("w:styleId"));
            title.ensure_properties().ensure_child("w:jc").set_attr("w:val", merge::alignment_value(s.toc_alignment));
            if (!s.toc_title.isEmpty())
                style_run(title.add_run(s.toc_title), s.toc_font, s.toc_size);
            // The appendices and attachments are left out by a field over the
            // range before the first of them; when headings that are no
            // appendix follow one (a later document's chapters), a field cannot
            // say so and the contents is written as entries.
            Element appendix;
            std::vector<merge::ContentsHeading> listed;
            bool entries = merge::dressed_page_style(s.toc_page_style);
            if (s.toc_hide_appendix || entries) {
                const auto all = merge::contents_headings(doc, levels, body.first_child());
                listed = s.toc_hide_appendix ? merge::without_appendices(all) : all;
                if (s.toc_hide_appendix) {
                    appendix = merge::first_appendix_heading(doc, levels, body.first_child());
                    size_t before = 0;
                    while (before < all.size() && all[before].paragraph != appendix)
                        ++before;
                    entries = entries || listed.size() != before;
                }
            }
            toc_styles(levels);
            if (entries) {
                merge::write_contents_entries(doc, anchor, listed, s.toc_page_style);
            } else {
                QString instr = QStringLiteral("TOC \\o \"%1\" \\h \\z \\u").arg(range);
                if (s.toc_page_style == QStringLiteral("不显示页码"))
                    instr += QStringLiteral(" \\n");
                if (appendix) {
                    const QString mark = merge::bookmark_range(doc, body.first_child(), appendix);
                    if (!mark.isEmpty())
                        instr += QStringLiteral(" \\b %1").arg(mark);
                }
                Paragraph field = new_paragraph_before(anchor, body);
                add_field(field, instr, QString());
            }
            Paragraph after = new_paragraph_before(anchor, body);
            if (s.toc_page_break)
                page_break_into(after);
            TocFormatter::mark_fields_for_update(doc);
        } else if ((mode == 0 || mode == 3) && s.toc_update_page_numbers && !find_tocs(doc).empty()) {
            if (s.toc_sync_format)
                toc_styles(9);
            TocFormatter::mark_fields_for_update(doc);
        } else if ((mode == 0 || mode == 3) && s.toc_sync_format) {
            toc_styles(9);
        }
    }
};

}  // namespace

namespace {

// The request's problems before any input is opened; "" when there are none.
QString check_request(const QStringList& paths, const MergeSettings& s)
{
    if (paths.size() < 2)
        return QStringLiteral("请至少添加 2 个 Word 文档再合并");
    return merge::validate(s).join(QLatin1Char('\n'));
}

// Opens one input; a failure names the file.
std::unique_ptr<docx::Document> open_input(const QString& path)
{
    try {
        return docx::Document::open(path);
    } catch (const docx::DocxError& e) {
        throw docx::DocxError(QStringLiteral("无法打开“%1”：%2").arg(QFileInfo(path).fileName(), e.message()));
    }
}

// Joining the bodies: the base document prepared, each later document
// appended after the break its mode asks for, with everything it refers to.
struct Joiner {
    Run_& run;
    std::vector<std::vector<Element>> contents;  // body children each document brought

    Joiner(Run_& r) : run(r), contents(static_cast<size_t>(r.documents)) {}

    Element final_sect() { return docx::ensure_body_section(run.doc); }

    // Sequence identifiers the merged file counts so far.
    QSet<QString> counted_sequences;

    // Each document's captions and equation numbers count as they counted
    // there: a sequence the content before it already counts, and that the
    // document does not reset at its first field, is reset at its start (a
    // hidden field), so that Word's update and LibreOffice's layout do not
    // run the count on (66's "表 4-1" read "表 4-5" after 62's tables).
    void start_sequences_afresh(int k, const std::vector<std::pair<QString, bool>>& used)
    {
        QStringList reset;
        for (const auto& [name, resets] : used)
            if (!resets && counted_sequences.contains(name))
                reset << name;
        for (const auto& used_one : used)
            counted_sequences.insert(used_one.first);
        if (reset.isEmpty())
            return;
        Element first;
        for (const Element& e : contents[size_t(k)]) {
            if (e.is("w:p")) {
                first = e;
            } else {
                const std::vector<Element> inner = e.descendants("w:p");
                if (!inner.empty())
                    first = inner.front();
            }
            if (first)
                break;
        }
        if (!first)
            return;
        for (const QString& name : reset) {
            Element pPr = first.child("w:pPr");
            Element field = pPr ? pPr.insert_new_after("w:fldSimple") : first.prepend_child("w:fldSimple");
            field.set_attr("w:instr", QStringLiteral(" SEQ %1 \\r 0 \\h ").arg(name));
            // Hidden text too: LibreOffice shows the count ("0") of a
            // sequence field it does not hide.
            Element r = field.append_child("w:r");
            r.append_child("w:rPr").append_child("w:vanish");
            r.append_child("w:t");
        }
    }

    // The merged file's theme fonts (the base's theme), read once.
    std::optional<QHash<QString, QString>> theme_faces;
    const QHash<QString, QString>& target_theme_faces()
    {
        if (!theme_faces)
            theme_faces = theme_typefaces(run.doc);
        return *theme_faces;
    }

    // The base's own contents, its contents removed where asked, and the
    // blank first page of the page-break mode.
    void prepare_base()
    {
        docx::Document& doc = run.doc;
        const MergeSettings& s = run.s;
        docx::ensure_body_section(doc);
        note_revision_view(doc);
        for (const auto& used : sequences(doc.body()))
            counted_sequences.insert(used.first);
        if (s.page_number_mode == 3) {
            const DocumentMap map = DocumentMap::build(doc);
            run.base_first_body = map.first_chapter() >= 0 ? map.first_body_section() : 0;
        }
        if (s.toc_mode == 2)
            remove_tocs(doc);
        Element body = doc.body();
        for (Element c = body.first_child(); c; c = c.next())
            if (!(c.is("w:sectPr") && !c.next()))
                contents[0].push_back(c);
        if (s.merge_mode == QStringLiteral("分页分隔合并") && s.first_page_blank) {
            Paragraph blank(body.prepend_child("w:p"));
            page_break_into(blank);
        }
    }

    // Whether tracked changes and comments show is a setting of the whole
    // document (w:revisionView). The documents holding any decide it: where
    // they all view them alike, the merged file views them so (a later
    // thesis that hid its markup does not show it under a base with none);
    // where they differ, the base's setting stays.
    std::optional<std::vector<std::pair<std::string, QString>>> revision_view;
    bool revision_views_differ = false;

    static bool holds_revisions(docx::Document& d)
    {
        static const char* const marks[] = {"w:ins", "w:del", "w:moveFrom", "w:moveTo", "w:rPrChange", "w:pPrChange",
                                            "w:sectPrChange", "w:tblPrChange", "w:trPrChange", "w:tcPrChange",
                                            "w:numberingChange", "w:commentReference"};
        std::vector<Element> roots = d.header_footer_roots();
        roots.push_back(d.body());
        for (const char* part : {"word/footnotes.xml", "word/endnotes.xml"})
            if (Element root = d.part_root(QString::fromLatin1(part)))
                roots.push_back(root);
        // One walk a part for all the marks: each walk of a thesis's body
        // waits on memory at every node.
        for (const Element& root : roots)
            if (docx::walk_below(root.node(), [&](xmlNodePtr n) {
                    if (n->type != XML_ELEMENT_NODE)
                        return docx::Walk::Over;
                    const char* name = reinterpret_cast<const char*>(n->name);
                    for (const char* mark : marks)
                        if (name[0] == mark[2] && std::strcmp(name, mark + 2) == 0 && Element(n).is(mark))
                            return docx::Walk::Stop;
                    return docx::Walk::Into;
                }))
                return true;
        return false;
    }

    void note_revision_view(docx::Document& d)
    {
        if (!holds_revisions(d))
            return;
        std::vector<std::pair<std::string, QString>> view;
        if (Element e = d.existing_settings().child("w:revisionView"))
            for (xmlAttrPtr a = e.node()->properties; a; a = a->next) {
                const std::string name = std::string("w:") + reinterpret_cast<const char*>(a->name);
                view.emplace_back(name, e.attr(name));
            }
        std::sort(view.begin(), view.end());
        if (!revision_view)
            revision_view = std::move(view);
        else if (*revision_view != view)
            revision_views_differ = true;
    }

    void settle_revision_view()
    {
        if (!revision_view || revision_views_differ)
            return;
        Element settings = run.doc.settings();
        settings.remove_children("w:revisionView");
        if (revision_view->empty())
            return;
        Element view = settings.ensure_child("w:revisionView");
        for (const auto& [name, value] : *revision_view)
            view.set_attr(name, value);
    }

    // Locked fields are not updated: no mark asks for it.
    void clear_update_marks_of_locked_fields()
    {
        for (Element fc : run.doc.body().descendants("w:fldChar"))
            if (fc.has_attr("w:dirty") && fc.attr("w:fldLock") == QStringLiteral("true"))
                fc.remove_attr("w:dirty");
    }

    // Paragraph-level section breaks not yet owned belong to document `k`.
    void own_section_breaks(int k)
    {
        Element end = final_sect();
        for (Element c = run.doc.body().first_child(); c && c != end; c = c.next())
            if (c.is("w:p") && c.child("w:pPr").child("w:sectPr") && !run.owner.contains(c.node()))
                run.owner.insert(c.node(), k);
    }

    // What a later document loses before it is joined, as the settings ask.
    void prepare_source(docx::Document& src)
    {
        const MergeSettings& s = run.s;
        if (s.header_footer_mode != 0)
            strip_header_footer_refs(src);
        if (s.toc_mode == 2 || s.toc_mode == 3)
            remove_tocs(src);
        if (s.merge_mode == QStringLiteral("直接合并") && !s.keep_source_format)
            strip_direct_formatting(src);
        name_theme_fonts(src, target_theme_faces());
        show_document_information_as_text(src.body());
        for (Element root : src.header_footer_roots())
            show_document_information_as_text(root);
    }

    // The break between the content so far and document `k`: the content so
    // far ends in a section break that keeps the last section's page setup,
    // break type, headers and footers; the body's final section properties
    // become document `k`'s own last ones (its headers and footers as the
    // header/footer mode leaves them). Returns them; the new content goes
    // before them.
    Element break_before(int k, docx::Importer& importer, Element src_final)
    {
        docx::Document& doc = run.doc;
        Element body = doc.body();
        Element end = final_sect();
        // The break goes into the last paragraph when it ends no section
        // yet, so that no empty line is added.
        Element last = end.prev();
        Paragraph brk = last && last.is("w:p") && !last.child("w:pPr").child("w:sectPr") ? Paragraph(last)
                                                                                     : new_paragraph_before(end, body);
        Element slot = brk.ensure_properties().ensure_child("w:sectPr");
        slot.insert_before(end.deep_copy());
        slot.remove();
        run.owner.insert(brk.node(), k - 1);
        if (src_final) {
            Element imported = importer.import_body_elements({src_final}).front();
            end.insert_before(imported);
            end.remove();
            end = imported;
        } else {
            // A document without section properties of its own: the page
            // setup goes on, its headers and footers are the previous ones.
            end.remove_children("w:headerReference");
            end.remove_children("w:footerReference");
            end.remove_children("w:type");
            end.remove_children("w:pgNumType");
        }
        return end;
    }

    // The section properties that end the content before document `k`.
    Element first_before(int k)
    {
        if (contents[size_t(k)].empty())
            return {};
        for (Element c = contents[size_t(k)].front().prev(); c; c = c.prev())
            if (c.is("w:p"))
                if (Element sect = c.child("w:pPr").child("w:sectPr"))
                    return sect;
        return {};
    }

    static QString attributes_of(Element e)
    {
        if (!e)
            return {};
        QStringList attrs;
        for (xmlAttrPtr a = e.node()->properties; a; a = a->next) {
            xmlChar* v = xmlNodeListGetString(e.node()->doc, a->children, 1);
            attrs << QString::fromUtf8(reinterpret_cast<const char*>(a->name)) + QLatin1Char('=') +
                         QString::fromUtf8(v ? reinterpret_cast<const char*>(v) : "");
            xmlFree(v);
        }
        attrs.sort();
        return attrs.join(QLatin1Char(' '));
    }

    // How document `k` begins: the break type of its first section, which a
    // page-break mode turns into a new page where it would run on.
    void settle_start(int k, Element end)
    {
        Element first = end;
        for (const Element& e : contents[size_t(k)])
            if (e.is("w:p"))
                if (Element sect = e.child("w:pPr").child("w:sectPr")) {
                    first = sect;
                    break;
                }
        // The type of a document's first section meant nothing on its own.
        const QString type = first.child("w:type").attr("w:val");
        // Joined directly, a document runs on from the one before where it
        // can: its first section has the page setup of the section before
        // and shows the same headers and footers. A page shows one page
        // setup and one header, so elsewhere it begins a new page.
        Element before = first_before(k);
        auto same = [&](const char* tag) { return attributes_of(first.child(tag)) == attributes_of(before.child(tag)); };
        const bool runs_on = before && run.s.header_footer_mode != 0 && same("w:pgSz") && same("w:pgMar") &&
                             same("w:cols") && same("w:titlePg") && same("w:vAlign");
        if (merge::break_mode(run.s) == QStringLiteral("none") && runs_on) {
            first.ensure_child("w:type").set_attr("w:val", QStringLiteral("continuous"));
        } else if (type != QStringLiteral("oddPage") && type != QStringLiteral("evenPage")) {
            first.remove_children("w:type");
        }
    }

    // Odd and even pages are a setting of the whole document: where one
    // side has them and the other not, each section of the side without
    // them that shows a header (footer) of its own gets an even-page copy of
    // it, so its even pages show what they showed before.
    void even_pages_alike(int k, bool source_has_even)
    {
        docx::Document& doc = run.doc;
        Element settings = doc.settings();
        const bool target_has_even = bool(settings.child("w:evenAndOddHeaders"));
        if (source_has_even == target_has_even)
            return;
        settings.ensure_child("w:evenAndOddHeaders");
        own_section_breaks(k);
        std::vector<int> owners = run.section_owners();
        // The body's final section properties are document k's own so far.
        if (!owners.empty())
            owners.back() = k;
        // The default header (footer) each section shows, its own or an
        // earlier section's.
        Element shown[2];
        for (int i = 0; i < int(owners.size()); ++i) {
            const bool later = owners[size_t(i)] == k;
            const bool in_scope = later != source_has_even && (later || owners[size_t(i)] <= k);
            for (HeaderFooterType type : {HeaderFooterType::Header, HeaderFooterType::Footer}) {
                Element& last = shown[type == HeaderFooterType::Header ? 0 : 1];
                Element own = doc.own_header_footer(i, type, HeaderFooterKind::Default);
                if (own)
                    last = own;
                if (!in_scope)
                    continue;
                // An even-page part of a side without odd and even pages was
                // never shown: its even pages showed the default one.
                if (own || doc.own_header_footer(i, type, HeaderFooterKind::Even))
                    doc.create_header_footer(i, type, HeaderFooterKind::Even, last);
            }
        }
    }

    // Appends document `k` (1 or later) with what it refers to.
    void append(int k, docx::Document& src)
    {
        const bool source_has_even = bool(src.settings().child("w:evenAndOddHeaders"));
        note_revision_view(src);
        prepare_source(src);
        own_section_breaks(k - 1);
        std::vector<Element> source;
        Element src_final;
        for (Element c = src.body().first_child(); c; c = c.next()) {
            if (c.is("w:sectPr") && !c.next())
                src_final = c;
            else
                source.push_back(c);
        }
        const std::vector<std::pair<QString, bool>> used_sequences = sequences(src.body());
        docx::Importer importer(run.doc, src);
        // Only "统一格式合并" gives the documents one look.
        importer.share_styles_by_name(run.s.merge_mode == QStringLiteral("统一格式合并"));
        Element end = break_before(k, importer, src_final);
        for (Element e : importer.import_body_elements(source)) {
            end.insert_before(e);
            contents[size_t(k)].push_back(e);
        }
        settle_start(k, end);
        start_sequences_afresh(k, used_sequences);
        if (run.s.header_footer_mode == 0)
            show_no_inherited_headers(run.doc, contents[size_t(k)], end);
        if (run.s.header_footer_mode == 0)
            even_pages_alike(k, source_has_even);
    }
};

}  // namespace

MergeResult merge_documents(const QStringList& paths, const MergeSettings& s, const QString& output,
                            const MergeProgress& progress)
{
    MergeResult result;
    const int n = int(paths.size());
    result.message = check_request(paths, s);
    if (!result.message.isEmpty())
        return result;
    auto stop = [&](int done) { return progress && !progress(done, n); };
    try {
        if (stop(0)) {
            result.status = MergeResult::Status::Stopped;
            return result;
        }
        std::unique_ptr<docx::Document> base = open_input(paths[0]);
        // Joining a document and reading the next one are apart: the next
        // one is read on a thread of its own (which also frees the one just
        // joined, and the last one while the result is finished and saved)
        // while this one is joined, at the cost of one more open document.
        // A failure to read it shows when its turn comes.
        const bool joined = s.merge_mode != QStringLiteral("修订对比合并");
        auto read_ahead = [&paths](int k, std::unique_ptr<docx::Document> done) {
            return std::async(std::launch::async, [&paths, k, done = std::move(done)]() mutable {
                done.reset();
                return k < paths.size() ? open_input(paths[k]) : std::unique_ptr<docx::Document>();
            });
        };
        std::future<std::unique_ptr<docx::Document>> next;
        if (joined && n > 1)
            next = read_ahead(1, nullptr);
        // "统一格式合并": each document takes the looks before it is joined,
        // so that its own headings and body text are recognised.
        std::optional<TemplateData> looks;
        if (s.merge_mode == QStringLiteral("统一格式合并")) {
            looks = merge::unified_looks(s, *base);
            merge::apply_unified_looks(*base, *looks);
        }
        Run_ run{*base, s, {}, n};
        Joiner joiner(run);
        joiner.prepare_base();
        if (s.merge_mode == QStringLiteral("修订对比合并")) {
            // The later documents are versions of the first: their
            // differences go into it as tracked changes. The first one's
            // contents take no part; the versions' own contents go.
            QSet<xmlNodePtr> fixed;
            for (auto [first, last] : find_tocs(*base))
                for (Element c = first; c; c = c.next()) {
                    fixed.insert(c.node());
                    if (c == last)
                        break;
                }
            merge::RevisionComparison comparison(*base, s.revision_base == 1, s.keep_revisions, fixed);
            for (int k = 1; k < n; ++k) {
                std::unique_ptr<docx::Document> version = open_input(paths[k]);
                remove_tocs(*version);
                comparison.add(*version, s.mark_revision_source ? QFileInfo(paths[k]).fileName()
                                                                : QStringLiteral("Quorvane"));
                if (stop(k + 1)) {
                    result.status = MergeResult::Status::Stopped;
                    return result;
                }
            }
            comparison.finish();
            run.documents = 1;
        } else {
            for (int k = 1; k < n; ++k) {
                std::unique_ptr<docx::Document> src = next.get();
                if (looks)
                    merge::apply_unified_looks(*src, *looks);
                joiner.append(k, *src);
                next = read_ahead(k + 1, std::move(src));
                if (stop(k + 1)) {
                    result.status = MergeResult::Status::Stopped;
                    return result;
                }
            }
            joiner.own_section_breaks(n - 1);
            joiner.settle_revision_view();
        }

        run.header_footer();
        run.page_numbers();
        run.toc();
        joiner.clear_update_marks_of_locked_fields();
        base->save(output);
        result.status = MergeResult::Status::Saved;
        if (progress)
            progress(n, n);
    } catch (const docx::DocxError& e) {
        result.status = MergeResult::Status::Failed;
        result.message = e.message();
    } catch (const std::bad_alloc&) {
        result.status = MergeResult::Status::Failed;
        result.message = QStringLiteral("内存不足");
    }
    return result;
}

}  // namespace quorvane
