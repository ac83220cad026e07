/*
 * Runs the batch formatter on a private copy of a document and turns the outcome into named byte
 * strings. format_into_pieces walks the body once and then the package's parts; changed_pieces
 * takes two such results and lists the names whose bytes differ. resolve_pieces turns expectations
 * written with text prefixes into the same names, sorted the same way, so that the two lists can
 * be compared directly, and described adds text to the names for reading.
 */
#include "control_effects.h"

#include "docx/document.h"
#include "docx/package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libxml/tree.h>

namespace uitest {

namespace {

QByteArray dump(xmlNodePtr node)
{
    // Level 0 and format 0 add no indentation, so dumps differ only where the XML does. QByteArray
    // copies the bytes, which lets the buffer be freed before the return.
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlNodeDump(buffer, node->doc, node, 0, 0);
    QByteArray bytes(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return bytes;
}

}  // namespace

ResultPieces format_into_pieces(const QString& source, const QString& work_dir, quorvane::BatchOptions options,
                                QString* error)
{
    ResultPieces result;
    QDir().mkpath(work_dir);
    const QString copy = QDir(work_dir).filePath(QFileInfo(source).fileName());
    // QFile::copy refuses to overwrite, so a copy left by an earlier call in the same folder has
    // to go first.
    QFile::remove(copy);
    QFile::copy(source, copy);
    options.output_dir = work_dir + QStringLiteral("/out");
    QDir().mkpath(*options.output_dir);
    options.save_as_new = true;
    const quorvane::ProcessResult r = quorvane::format_file(copy, options);
    if (!r.success) {
        if (error)
            *error = r.error;
        return result;
    }
    auto doc = docx::Document::open(r.output_path);
    QFile::remove(r.output_path);

    int index = 0;
    int section = 0;
    int table = 0;
    for (docx::Element child = doc->body().first_child(); child; child = child.next()) {
        if (child.is("w:p")) {
            const QString name = QStringLiteral("¶%1").arg(index++);
            docx::Element sect = child.child("w:pPr").child("w:sectPr");
            if (sect) {
                result.pieces[QStringLiteral("sect%1").arg(section++)] = dump(sect.node());
                // The paragraph is dumped from a copy without its sectPr, so a changed margin
                // shows up in the section's piece and not in the paragraph's too. The opened
                // document keeps its sectPr.
                xmlNodePtr copy_node = xmlCopyNode(child.node(), 1);
                for (xmlNodePtr ppr = copy_node->children; ppr; ppr = ppr->next)
                    if (ppr->type == XML_ELEMENT_NODE && xmlStrEqual(ppr->name, BAD_CAST "pPr"))
                        for (xmlNodePtr s = ppr->children; s; s = s->next)
                            if (s->type == XML_ELEMENT_NODE && xmlStrEqual(s->name, BAD_CAST "sectPr")) {
                                xmlUnlinkNode(s);
                                xmlFreeNode(s);
                                // The loop must end here: its step would read s->next from the
                                // freed node.
                                break;
                            }
                result.pieces[name] = dump(copy_node);
                xmlFreeNode(copy_node);
            } else {
                result.pieces[name] = dump(child.node());
            }
            result.texts[name] = docx::Paragraph(child).text();
        } else if (child.is("w:tbl")) {
            result.pieces[QStringLiteral("tbl%1").arg(table++)] = dump(child.node());
        } else if (child.is("w:sectPr")) {
            // The body's own sectPr takes the next number: after one paragraph with a section
            // break (sect0) it is sect1.
            result.pieces[QStringLiteral("sect%1").arg(section++)] = dump(child.node());
        } else {
            result.pieces[QStringLiteral("other")] += dump(child.node());
        }
    }
    for (const QString& part : doc->package().part_names()) {
        if (!part.startsWith(QStringLiteral("word/")) || !part.endsWith(QStringLiteral(".xml")) ||
            part == QStringLiteral("word/document.xml"))
            continue;
        const QString file = QFileInfo(part).completeBaseName();
        QString piece = QStringLiteral("other");
        // header1.xml and header2.xml are joined under "headers", while footnotes.xml matches no
        // kind and stays in "other".
        for (const char* kind : {"styles", "settings", "numbering", "header", "footer"})
            if (file.startsWith(QLatin1String(kind)))
                piece = QLatin1String(kind) + QString(file.startsWith(QLatin1String("head")) ||
                                                              file.startsWith(QLatin1String("foot"))
                                                          ? QStringLiteral("s")
                                                          : QString());
        result.pieces[piece] += doc->package().part_bytes(part);
    }
    return result;
}

QStringList changed_pieces(const ResultPieces& a, const ResultPieces& b)
{
    QStringList names = a.pieces.keys();
    for (const QString& name : b.pieces.keys())
        if (!names.contains(name))
            names << name;
    QStringList changed;
    // value() gives an empty array for a name that one side lacks, so an added or removed piece
    // counts as changed.
    for (const QString& name : names)
        if (a.pieces.value(name) != b.pieces.value(name))
            changed << name;
    changed.sort();
    return changed;
}

QStringList resolve_pieces(const QStringList& names, const ResultPieces& reference)
{
    QStringList out;
    for (const QString& name : names) {
        // toInt() returns 0 for text as well as for "0", hence the separate test for ¶0. "¶12" is
        // kept as an index, "¶2024年" is looked up as a prefix.
        if (!name.startsWith(QStringLiteral("¶")) || name.mid(1).toInt() > 0 || name == QStringLiteral("¶0")) {
            out << name;
            continue;
        }
        const QString prefix = name.mid(1);
        // A prefix without a match stays in the list with a "?", so the expectation shows up as
        // unmet instead of vanishing.
        QString found = name + QStringLiteral("?");
        // In document order: the first paragraph whose text starts with it.
        for (int i = 0; i < reference.texts.size(); ++i) {
            // The key is built from the number because the map itself sorts ¶10 before ¶2.
            const QString key = QStringLiteral("¶%1").arg(i);
            if (reference.texts.value(key).trimmed().startsWith(prefix)) {
                found = key;
                break;
            }
        }
        out << found;
    }
    out.sort();
    return out;
}

std::string described(const QStringList& names, const ResultPieces& reference)
{
    QStringList lines;
    for (const QString& name : names) {
        if (reference.texts.contains(name))
            lines << name + QLatin1Char(' ') + reference.texts.value(name).left(12);
        else
            lines << name;
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

}  // namespace uitest
