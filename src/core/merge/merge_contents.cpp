/*
 * Turns the headings of a document into the material for its contents. A heading's level is taken
 * from the paragraph, else from its chain of styles, and its text gets its list label in front.
 * The collected headings can be cut down by appendix, and then either a range is bookmarked for a
 * TOC field or each heading gets a bookmark and a written entry that points to it. The collected
 * list holds the paragraph elements themselves, and the bookmarks go into them, so those
 * paragraphs must still be in the document when the entries are written.
 */
#include "core/merge/merge_contents.h"

#include "core/recognition/list_numbering.h"

#include <QSet>

#include <algorithm>

namespace quorvane::merge {

using docx::Element;
using docx::Paragraph;

namespace {

// The outline level (1…9) a style gives, following w:basedOn; 0 for none.
int style_level(docx::Document& doc, QString style_id)
{
    // Styles already visited; without them, two styles based on each other would keep the loop
    // running forever.
    QSet<QString> seen;
    while (!style_id.isEmpty() && !seen.contains(style_id)) {
        seen.insert(style_id);
        Element st = doc.style_by_id(style_id);
        if (!st)
            break;
        if (Element lvl = st.child("w:pPr").child("w:outlineLvl")) {
            const int v = lvl.attr_int("w:val", 9);
            // w:val counts from 0, so 0 gives level 1 and 8 gives level 9. A value of 9 means body
            // text and gives 0 at once, so a style can opt out of the heading level of the style
            // it is based on.
            return v >= 0 && v < 9 ? v + 1 : 0;
        }
        const QString name = st.child("w:name").attr("w:val").toLower();
        if (name.startsWith(QStringLiteral("heading "))) {
            bool ok = false;
            // The prefix is 8 characters long, so "heading 3" leaves "3". A name such as "heading
            // 10" is out of range and the search goes on with the parent style.
            const int n = name.mid(8).toInt(&ok);
            if (ok && n >= 1 && n <= 9)
                return n;
        }
        style_id = st.child("w:basedOn").attr("w:val");
    }
    return 0;
}

int paragraph_level(docx::Document& doc, const Paragraph& p)
{
    // The paragraph's own level wins outright: with w:val 9 it is no heading even in a heading
    // style.
    if (Element lvl = p.properties().child("w:outlineLvl")) {
        const int v = lvl.attr_int("w:val", 9);
        return v >= 0 && v < 9 ? v + 1 : 0;
    }
    QString id = p.style_id();
    // A paragraph that names no style takes the document's default paragraph style.
    if (id.isEmpty())
        if (Element def = doc.style_by_name(doc.default_paragraph_style_name()))
            id = def.attr("w:styleId");
    return style_level(doc, id);
}

bool opens_appendix(const QString& text)
{
    QString t = text.simplified();
    // Blanks are dropped, the ideographic space included, so "附 录 A" is recognised like "附录A".
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x3000));
    return t.startsWith(QStringLiteral("附录")) || t.startsWith(QStringLiteral("附件"));
}

int next_bookmark_id(docx::Document& doc)
{
    int id = 0;
    for (const Element& b : doc.body().descendants("w:bookmarkStart"))
        id = std::max(id, b.attr_int("w:id", 0));
    return id + 1;
}

QString unused_bookmark_name(docx::Document& doc, const QString& stem)
{
    QSet<QString> names;
    for (const Element& b : doc.body().descendants("w:bookmarkStart"))
        names.insert(b.attr("w:name"));
    QString name = stem;
    for (int n = 1; names.contains(name); ++n)
        name = stem + QString::number(n);
    return name;
}

// A bookmark start as the first content of `p` (after its properties).
Element start_bookmark_in(Element p, int id, const QString& name)
{
    Element ppr = p.child("w:pPr");
    // w:pPr has to stay the first child of its paragraph, so the bookmark goes after it when there
    // is one.
    Element start = ppr ? ppr.insert_new_after("w:bookmarkStart") : p.prepend_child("w:bookmarkStart");
    start.set_attr("w:id", id);
    start.set_attr("w:name", name);
    return start;
}

void end_bookmark_in(Element p, int id)
{
    p.append_child("w:bookmarkEnd").set_attr("w:id", id);
}

// The text width in twips of the section `at` lies in (A4 with 2.5 cm
// margins when it says nothing): a right tab beyond it would push the page
// number onto a line of its own.
int text_width(docx::Document& doc, Element at)
{
    Element sect;
    // Section properties stand at the end of their section, so the search runs forward from `at`
    // itself; the body's own final ones serve the last section and an empty `at`.
    for (Element c = at; c && !sect; c = c.next())
        sect = c.is("w:p") ? c.child("w:pPr").child("w:sectPr") : c.is("w:sectPr") ? c : Element();
    if (!sect)
        sect = doc.body().child("w:sectPr");
    int width = sect.child("w:pgSz").attr_int("w:w", 11906);
    Element mar = sect.child("w:pgMar");
    width -= mar.attr_int("w:left", 1418) + mar.attr_int("w:right", 1418);
    // With the defaults, 11906 - (1418 + 1418) = 9070 twips. Very wide margins cannot push the
    // result below 1440, one inch.
    return std::max(width, 1440);
}

Element add_text(Element parent, const QString& text)
{
    docx::Run r(parent.append_child("w:r"));
    r.set_text(text);
    return r;
}

}  // namespace

std::vector<ContentsHeading> contents_headings(docx::Document& doc, int levels, Element from, Element until)
{
    std::vector<ContentsHeading> out;
    const ListNumbering numbering = ListNumbering::build(doc);
    for (Element c = from; c && c != until; c = c.next()) {
        if (!c.is("w:p"))
            continue;
        Paragraph p(c);
        const int level = paragraph_level(doc, p);
        if (level < 1 || level > levels)
            continue;
        QString text = p.text().trimmed();
        if (text.isEmpty())
            continue;
        if (auto label = numbering.label(p); label && label->renderable && !label->text.isEmpty())
            text = label->text + QLatin1Char(' ') + text;
        out.push_back({c, level, text});
    }
    return out;
}

std::vector<ContentsHeading> without_appendices(const std::vector<ContentsHeading>& headings)
{
    std::vector<ContentsHeading> out;
    int skipping = 0;  // the level of the appendix being left out, 0 for none
    for (const ContentsHeading& h : headings) {
        // Both texts are tested because the listed one starts with the list label: the word may
        // come from the label or stand behind it.
        const bool appendix = opens_appendix(h.text) || opens_appendix(Paragraph(h.paragraph).text());
        // After an appendix at level 1, headings at level 2 and deeper are dropped. The next level
        // 1 heading gets past this test and either ends the skipping or starts it again.
        if (skipping && h.level > skipping)
            continue;
        skipping = appendix ? h.level : 0;
        if (!appendix)
            out.push_back(h);
    }
    return out;
}

Element first_appendix_heading(docx::Document& doc, int levels, Element from)
{
    for (const ContentsHeading& h : contents_headings(doc, levels, from))
        if (opens_appendix(h.text) || opens_appendix(Paragraph(h.paragraph).text()))
            return h.paragraph;
    return {};
}

QString bookmark_range(docx::Document& doc, Element from, Element until)
{
    Element first, last;
    for (Element c = from; c && c != until; c = c.next()) {
        if (!c.is("w:p"))
            continue;
        if (!first)
            first = c;
        last = c;
    }
    if (!first)
        return {};
    const int id = next_bookmark_id(doc);
    const QString name = unused_bookmark_name(doc, QStringLiteral("_QvContents"));
    start_bookmark_in(first, id, name);
    // The end goes in after the start, so a range of one paragraph is still enclosed in the right
    // order.
    end_bookmark_in(last, id);
    return name;
}

bool dressed_page_style(const QString& page_style)
{
    return page_style == QStringLiteral("第 1 页") || page_style == QStringLiteral("- 1 -");
}

void write_contents_entries(docx::Document& doc, Element anchor, const std::vector<ContentsHeading>& headings,
                            const QString& page_style)
{
    const bool chinese = page_style == QStringLiteral("第 1 页");
    const bool dashes = page_style == QStringLiteral("- 1 -");
    const bool numbers = page_style != QStringLiteral("不显示页码");
    const QString before = chinese ? QStringLiteral("第 ") : dashes ? QStringLiteral("- ") : QString();
    const QString after = chinese ? QStringLiteral(" 页") : dashes ? QStringLiteral(" -") : QString();
    const int width = text_width(doc, anchor);
    // Scanned for once and counted up below, one id for each heading.
    int id = next_bookmark_id(doc);
    int n = 0;
    for (const ContentsHeading& h : headings) {
        // The first name is "_QvToc0001"; if the body already has it, a digit is added, giving
        // "_QvToc00011".
        const QString mark = unused_bookmark_name(doc, QStringLiteral("_QvToc%1").arg(++n, 4, 10, QLatin1Char('0')));
        start_bookmark_in(h.paragraph, id, mark);
        end_bookmark_in(h.paragraph, id);
        ++id;

        // Each entry goes directly before the same anchor, so the entries keep the order of the
        // headings.
        Paragraph entry(anchor ? anchor.insert_new_before("w:p") : doc.body().append_child("w:p"));
        Element ppr = entry.ensure_properties();
        // The style is added before the tabs because the schema wants w:pStyle first in w:pPr.
        if (Element st = doc.style_by_name(QStringLiteral("toc %1").arg(h.level)))
            ppr.append_child("w:pStyle").set_attr("w:val", st.attr("w:styleId"));
        Element link;
        if (numbers) {
            Element tab = ppr.append_child("w:tabs").append_child("w:tab");
            tab.set_attr("w:val", QStringLiteral("right"));
            tab.set_attr("w:leader", QStringLiteral("dot"));
            tab.set_attr("w:pos", width);
        }
        link = entry.append_child("w:hyperlink");
        link.set_attr("w:anchor", mark);
        link.set_attr("w:history", 1);
        add_text(link, h.text);
        if (!numbers)
            continue;
        // For "第 1 页" the entry runs: heading text, tab, "第 ", the field, " 页".
        add_text(link, QStringLiteral("\t") + before);
        docx::Run field(link.append_child("w:r"));
        field.append_child("w:fldChar").set_attr("w:fldCharType", QStringLiteral("begin"));
        Element instr = field.append_child("w:instrText");
        // Without this, the blanks around the instruction could be lost when the XML is read.
        instr.set_attr("xml:space", QStringLiteral("preserve"));
        instr.set_text(QStringLiteral(" PAGEREF %1 \\h ").arg(mark));
        field.append_child("w:fldChar").set_attr("w:fldCharType", QStringLiteral("separate"));
        // A placeholder shown until the fields are updated.
        field.append_child("w:t").set_text(QStringLiteral("1"));
        field.append_child("w:fldChar").set_attr("w:fldCharType", QStringLiteral("end"));
        add_text(link, after);
    }
}

}  // namespace quorvane::merge
