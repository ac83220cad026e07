// Importing content between documents: every kind of reference keeps its
// meaning in the target, and nothing of the target is overwritten.
#include "common/doc_builder.h"
#include "docx/import.h"
#include "docx/namespaces.h"
#include "docx/package.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using docx::Document;
using docx::Element;
using fixtures::make_document;
using fixtures::p;

namespace {

// Relationship types are identifiers that Office Open XML compares as plain strings; nothing is
// fetched from them. A reader picks a relationship's role by this exact text, so a picture or link
// added under another string would not be recognised as one.
const char* const IMAGE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
const char* const HYPERLINK = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

// Builds one complete package part: the raw bytes, the content-type entry that declares them and a
// relationship that makes them reachable. It returns the relationship id, which is known only
// after the call, so tests write a placeholder such as rIdS in their XML and afterwards put the
// returned id in its place.
QString add_part(Document& doc, const QString& name, const QByteArray& bytes, const QString& content_type,
                 const QString& rel_type, const QString& from = {})
{
    docx::Package& pkg = doc.package();
    pkg.add_raw_part(name, bytes);
    Element o = pkg.xml_root(QStringLiteral("[Content_Types].xml")).append_child("ct:Override");
    // Content-type entries name a part from the package root with a leading slash, while the
    // package calls here take the name without one. For word/media/image1.png the entry reads
    // /word/media/image1.png.
    o.set_attr("PartName", QLatin1Char('/') + name);
    o.set_attr("ContentType", content_type);
    // Relationship ids are scoped to the part that owns them. An empty `from` means the main
    // document; the header test passes the header part instead, because an id used inside a header
    // is looked up in that header's own relationships.
    return pkg.add_relationship(from.isEmpty() ? doc.main_part_name() : from, rel_type, name);
}

// One paragraph with an inline picture. The drawing id defaults to 1, so two documents built with
// the default clash on purpose once they are merged. The picture's r:embed takes `rid`, which is
// often a placeholder that the test replaces when the image part exists.
QString drawing(const QString& rid, int docpr = 1)
{
    return QStringLiteral(
               "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"10\" cy=\"10\"/><wp:docPr id=\"%2\" name=\"P\"/>"
               "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"x\"/><pic:cNvPicPr/></pic:nvPicPr>"
               "<pic:blipFill><a:blip r:embed=\"%1\"/></pic:blipFill><pic:spPr/></pic:pic>"
               "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>")
        .arg(rid)
        .arg(docpr);
}

// Lists the top-level blocks in document order and leaves out the section properties that close
// the body, so a source's last page setup does not travel with its content. A w:sectPr inside a
// paragraph is not a direct child and stays in. The elements point into the document's tree, so
// the document must outlive the list.
std::vector<Element> body_children(Document& doc)
{
    std::vector<Element> out;
    for (Element c = doc.body().first_child(); c; c = c.next())
        if (!c.is("w:sectPr"))
            out.push_back(c);
    return out;
}

// Imports the source's body at the end of the target's body and reopens the result.
std::unique_ptr<Document> merged(Document& target, Document& source)
{
    // The importer returns copies that are not yet in the target's body; placing them is the
    // caller's task. Any test that needs an importer option has to repeat these steps itself, as
    // the last test does.
    docx::Importer importer(target, source);
    // The section properties must stay the last child of the body, so they serve as a fixed
    // insertion point. Inserting copies A and then B before them gives base, A, B, w:sectPr, which
    // is the source's order.
    Element end = docx::ensure_body_section(target);
    for (Element e : importer.import_body_elements(body_children(source)))
        end.insert_before(e);
    // The checks run on the reopened document, so they cover what was written to the package and
    // not merely the tree in memory. Elements taken from `target` before this call do not belong
    // to the returned document.
    return fixtures::reopen(target);
}

}  // namespace

// Both documents use the part name word/media/image1.png and drawing id 1, so the source's picture
// can arrive intact only if both are changed on the way. The hyperlink covers the opposite case, a
// relationship whose target is no part at all and must not be copied as one.
TEST(Import, PicturesAreCopiedUnderFreshNamesAndExternalLinksStayExternal)
{
    auto target = make_document(drawing(QStringLiteral("rIdT")));
    // The bytes are not a real image. They are a label that tells which document a part came from,
    // so the checks below can prove that neither picture replaced the other.
    const QString base_rid = add_part(*target, QStringLiteral("word/media/image1.png"), "BASE", "image/png", IMAGE);
    target->body().first_child().descendants("a:blip").front().set_attr("r:embed", base_rid);

    auto source = make_document(drawing(QStringLiteral("rIdS")) +
                                QStringLiteral("<w:p><w:hyperlink r:id=\"rIdL\"><w:r><w:t>link</w:t></w:r></w:hyperlink></w:p>"));
    const QString src_rid = add_part(*source, QStringLiteral("word/media/image1.png"), "SOURCE", "image/png", IMAGE);
    source->body().first_child().descendants("a:blip").front().set_attr("r:embed", src_rid);
    {
        // The relationship is created with the dummy target x merely to obtain an id. The loop
        // then finds that id in the relationships XML and turns the entry into an external link by
        // setting Target and TargetMode there.
        const QString lid = source->package().add_relationship(source->main_part_name(), HYPERLINK, QStringLiteral("x"));
        Element rels = source->package().xml_root(docx::Package::rels_part_for(source->main_part_name()));
        for (Element r : rels.children("rel:Relationship"))
            if (r.attr("Id") == lid) {
                r.set_attr("Target", QStringLiteral("https://example.org/a?b=1"));
                r.set_attr("TargetMode", QStringLiteral("External"));
            }
        source->body().descendants("w:hyperlink").front().set_attr("r:id", lid);
    }

    auto result = merged(*target, *source);
    std::vector<Element> blips = result->body().descendants("a:blip");
    // Stops the test before the indexing below if a picture was lost. The source is appended after
    // the base, so index 0 is the base's picture and index 1 the imported one; the same order
    // holds for the other lists in these tests.
    ASSERT_EQ(blips.size(), 2u);
    docx::Package& pkg = result->package();
    // An r:embed value means nothing by itself, so the id is resolved through the main part's
    // relationships and the bytes of the part it leads to are compared. New ids and new part names
    // are therefore free to take any form.
    auto first = pkg.relationship(result->main_part_name(), blips[0].attr("r:embed"));
    auto second = pkg.relationship(result->main_part_name(), blips[1].attr("r:embed"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(pkg.part_bytes(first->target_part), QByteArray("BASE"));
    EXPECT_EQ(pkg.part_bytes(second->target_part), QByteArray("SOURCE"));
    EXPECT_NE(first->target_part, second->target_part);
    // Drawing ids stay unique.
    std::vector<Element> docprs = result->body().descendants("wp:docPr");
    ASSERT_EQ(docprs.size(), 2u);
    EXPECT_NE(docprs[0].attr("id"), docprs[1].attr("id"));

    auto link = pkg.relationship(result->main_part_name(), result->body().descendants("w:hyperlink").front().attr("r:id"));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->external);
    // The address must come through character for character, including the question mark and the
    // equals sign. Resolving it against a folder, as is done for the name of an internal part,
    // would change it.
    EXPECT_EQ(link->target, QStringLiteral("https://example.org/a?b=1"));
}

// The damaged picture stands between two sound paragraphs, so the import has already met good
// content when it fails. This checks that a failure half way is reported as an exception and
// leaves the target's body as it was.
TEST(Import, ASourceWithADamagedPictureFailsAndTheTargetKeepsItsBody)
{
    auto target = make_document(p(QStringLiteral("甲")));
    auto source = make_document(p(QStringLiteral("前")) + drawing(QStringLiteral("rIdS")) + p(QStringLiteral("后")));
    const QString rid = add_part(*source, QStringLiteral("word/media/image1.png"), QByteArray(400, 'x') + "PNG",
                                 "image/png", IMAGE);
    source->body().descendants("a:blip").front().set_attr("r:embed", rid);
    // The damage is done to the saved bytes, and the document still has to open afterwards: an
    // exception here would fail the test. The error is expected later, when the import reaches the
    // picture's data.
    auto damaged = Document::from_bytes(
        fixtures::damage_entry(source->save_to_bytes(), QStringLiteral("word/media/image1.png")));

    // Counted before the importer exists. The target holds a single paragraph and body_children
    // skips the section properties, so the count is 1 and has to be 1 again after the failure.
    const std::size_t before = body_children(*target).size();
    docx::Importer importer(*target, *damaged);
    // The copies made before the picture failed are freed (the sanitizer
    // build reports them otherwise), and none reaches the target.
    EXPECT_THROW(importer.import_body_elements(body_children(*damaged)), docx::DocxError);
    // Nothing is inserted by the test after the throw, so a higher count could only mean that the
    // import itself had attached copies to the body.
    EXPECT_EQ(body_children(*target).size(), before);
}

// Relationship targets are relative to the folder of the owning part. From a main part in word/,
// the target ../[Content_Types].xml climbs to the package root and names the list of content
// types, so copying under the resolved name would replace the target's list.
TEST(Import, ASourceTargetOutsideItsFolderNeverOverwritesAPartOfTheTarget)
{
    auto target = make_document(p(QStringLiteral("base")));
    const QByteArray types_before = target->package().part_bytes(QStringLiteral("[Content_Types].xml"));
    auto source = make_document(drawing(QStringLiteral("rIdS")));
    // A hostile relationship target naming the package's own bookkeeping.
    const QString rid = source->package().add_relationship(source->main_part_name(), IMAGE, QStringLiteral("x"));
    Element rels = source->package().xml_root(docx::Package::rels_part_for(source->main_part_name()));
    for (Element r : rels.children("rel:Relationship"))
        if (r.attr("Id") == rid)
            r.set_attr("Target", QStringLiteral("../[Content_Types].xml"));
    source->body().descendants("a:blip").front().set_attr("r:embed", rid);
    auto result = merged(*target, *source);

    auto rel = result->package().relationship(result->main_part_name(), result->body().descendants("a:blip").front().attr("r:embed"));
    ASSERT_TRUE(rel);
    // The three checks complete one another. A copy named word/[Content_Types].xml would pass the
    // first two, since it differs from the root name and lies under word/, and is caught by the
    // bracket check.
    EXPECT_NE(rel->target_part, QStringLiteral("[Content_Types].xml"));
    EXPECT_TRUE(rel->target_part.startsWith(QStringLiteral("word/")));
    EXPECT_FALSE(rel->target_part.contains(QLatin1Char('[')));
    // The target's content types are still a content-type list with its parts.
    Element types = result->package().xml_root(QStringLiteral("[Content_Types].xml"));
    EXPECT_TRUE(types.is("ct:Types"));
    EXPECT_FALSE(types.children("ct:Override").empty());
    EXPECT_FALSE(types_before.isEmpty());
}

// The header reference sits in section properties inside a paragraph, so body_children passes it
// on with that paragraph. The import then has to follow a chain: from the reference to the header
// part, and from the header through its own relationships to the picture.
TEST(Import, HeadersComeAlongWithTheirOwnPicturesAndStyles)
{
    auto target = make_document(p(QStringLiteral("base")));
    auto source = make_document(p(QStringLiteral("later")) +
                                QStringLiteral("<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/>"
                                               "</w:sectPr></w:pPr></w:p>"));
    // A header is a part of its own and is parsed alone, so it declares every namespace prefix it
    // uses, including those of the drawing inserted at %1. Drawing id 7 merely sets it apart from
    // the default of 1.
    const QString hdr_xml = QStringLiteral(
                                "<w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                                "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                                "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                                "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                                "<w:p><w:pPr><w:pStyle w:val=\"Header\"/></w:pPr><w:r><w:t>页眉</w:t></w:r></w:p>%1</w:hdr>")
                                .arg(drawing(QStringLiteral("rIdImg"), 7));
    const QString hid = add_part(*source, QStringLiteral("word/header1.xml"), hdr_xml.toUtf8(),
                                 QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"),
                                 QString::fromLatin1(docx::reltype::HEADER));
    // The last argument makes the header the owner of this relationship. Left out, the id would be
    // registered with the main document and the header's picture could not be resolved.
    const QString img = add_part(*source, QStringLiteral("word/media/logo.png"), "LOGO", "image/png", IMAGE,
                                 QStringLiteral("word/header1.xml"));
    // The header's own picture id is rIdImg in the fixture text; point it at the image.
    Element hroot = source->package().xml_root(QStringLiteral("word/header1.xml"));
    hroot.descendants("a:blip").front().set_attr("r:embed", img);
    source->body().descendants("w:headerReference").front().set_attr("r:id", hid);
    // The target already has a header part of that name.
    target->create_header_footer(0, docx::HeaderFooterType::Header, docx::HeaderFooterKind::Default);

    auto result = merged(*target, *source);
    const std::vector<docx::Section> secs = result->sections();
    ASSERT_EQ(secs.size(), 2u);
    Element header = result->own_header_footer(0, docx::HeaderFooterType::Header, docx::HeaderFooterKind::Default);
    ASSERT_TRUE(header);
    EXPECT_EQ(docx::Paragraph(header.child("w:p")).text(), QStringLiteral("页眉"));
    EXPECT_EQ(docx::Paragraph(header.child("w:p")).style_id(), QStringLiteral("Header"));
    // The base's own header is still the one its section shows.
    EXPECT_NE(result->own_header_footer(1, docx::HeaderFooterType::Header, docx::HeaderFooterKind::Default), header);
    // The name of the imported header part cannot be known beforehand, because the target has a
    // header already. It is read from the URL field of the libxml2 document the header belongs to
    // and is needed as the owner when the picture's id is resolved.
    const QString header_part = QString::fromUtf8(reinterpret_cast<const char*>(header.node()->doc->URL));
    auto pic = result->package().relationship(header_part, header.descendants("a:blip").front().attr("r:embed"));
    ASSERT_TRUE(pic);
    EXPECT_EQ(result->package().part_bytes(pic->target_part), QByteArray("LOGO"));
}

// Notes and comments are tied to the text by number alone: the body holds an id and another part
// holds the content under the same id. The target has neither part, so both must be created, and
// the tests compare the two ends of each link instead of expecting fixed numbers.
TEST(Import, FootnotesAndCommentsGetPartsWithNewIds)
{
    auto target = make_document(p(QStringLiteral("base")));
    auto source = make_document(QStringLiteral(
        "<w:p><w:commentRangeStart w:id=\"5\"/><w:r><w:t>正文</w:t></w:r>"
        "<w:r><w:footnoteReference w:id=\"2\"/></w:r><w:commentRangeEnd w:id=\"5\"/>"
        "<w:r><w:commentReference w:id=\"5\"/></w:r></w:p>"));
    // Both parts below are parsed on their own, so each needs this declaration on its root
    // element.
    const QString W = QStringLiteral("xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"");
    add_part(*source, QStringLiteral("word/footnotes.xml"),
             QStringLiteral("<w:footnotes %1><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p/></w:footnote>"
                            "<w:footnote w:id=\"2\"><w:p><w:r><w:t>脚注内容</w:t></w:r></w:p></w:footnote></w:footnotes>")
                 .arg(W)
                 .toUtf8(),
             QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"),
             QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes"));
    add_part(*source, QStringLiteral("word/comments.xml"),
             QStringLiteral("<w:comments %1><w:comment w:id=\"5\" w:author=\"甲\"><w:p><w:r><w:t>批注内容</w:t></w:r></w:p>"
                            "</w:comment></w:comments>")
                 .arg(W)
                 .toUtf8(),
             QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"),
             QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments"));

    auto result = merged(*target, *source);
    auto notes_rel = result->package().first_relationship_of_type(
        result->main_part_name(), QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes"));
    ASSERT_TRUE(notes_rel);
    Element notes = result->package().xml_root(notes_rel->target_part);
    std::vector<Element> items = notes.children("w:footnote");
    // The source's notes part has a separator and one note but no continuation separator, so the
    // second item cannot be a copy of something in the source. A notes part made for the target
    // has to come with both special entries ahead of the real notes.
    ASSERT_EQ(items.size(), 3u);  // separator, continuation separator, the note
    EXPECT_EQ(items[0].attr("w:type"), QStringLiteral("separator"));
    EXPECT_EQ(items[1].attr("w:type"), QStringLiteral("continuationSeparator"));
    const QString ref = result->body().descendants("w:footnoteReference").front().attr("w:id");
    EXPECT_EQ(items[2].attr("w:id"), ref);
    // Separators share one id space with the notes. If the note had been given the separator's id,
    // the reference in the text would be ambiguous.
    EXPECT_NE(items[0].attr("w:id"), ref);
    EXPECT_EQ(docx::Paragraph(items[2].child("w:p")).text(), QStringLiteral("脚注内容"));

    auto comments_rel = result->package().first_relationship_of_type(
        result->main_part_name(), QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments"));
    ASSERT_TRUE(comments_rel);
    std::vector<Element> comments = result->package().xml_root(comments_rel->target_part).children("w:comment");
    ASSERT_EQ(comments.size(), 1u);
    const QString cid = comments[0].attr("w:id");
    // A comment is anchored by three elements: the start of its range, the end and the reference
    // mark. All three must carry the comment's new id, or the comment would lose its range or its
    // mark.
    for (const char* tag : {"w:commentRangeStart", "w:commentRangeEnd", "w:commentReference"})
        EXPECT_EQ(result->body().descendants(tag).front().attr("w:id"), cid) << tag;
}

// Styles are matched by name, because an id is merely a key inside one document. The same id may
// stand for another style, and the same style may have another id, so references between styles
// have to be translated too.
TEST(Import, ListsAndStylesKeepTheirMeaning)
{
    // The base has a style named "Quote" under id Q1, and id "Fancy" for a
    // style of another name; the source uses its own "Quote" (id Quote) and
    // "Fancy" (named "Fancy Text", based on "Quote"), and a numbered list.
    const QString base_styles = QStringLiteral(
        "<w:style w:type=\"paragraph\" w:styleId=\"Q1\"><w:name w:val=\"Quote\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Fancy\"><w:name w:val=\"Something Else\"/></w:style>");
    const QString src_styles = QStringLiteral(
        "<w:style w:type=\"paragraph\" w:styleId=\"Quote\"><w:name w:val=\"Quote\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Fancy\"><w:name w:val=\"Fancy Text\"/><w:basedOn w:val=\"Quote\"/>"
        "<w:next w:val=\"Fancy\"/></w:style>");
    auto target = make_document(p(QStringLiteral("base")), base_styles);
    auto source = make_document(p(QStringLiteral("引文"), QStringLiteral("Quote")) + p(QStringLiteral("花样"), QStringLiteral("Fancy")) +
                                    p(QStringLiteral("第一项"), {}, QStringLiteral("<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr>")),
                                src_styles);
    // No arg() is applied to this literal, so the %1 in the level text stays as it is. There it
    // belongs to Word, which puts the number of the first level in its place.
    add_part(*source, QStringLiteral("word/numbering.xml"),
             QStringLiteral("<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                            "<w:abstractNum w:abstractNumId=\"0\"><w:nsid w:val=\"12345678\"/><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
                            "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
                            "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>")
                 .toUtf8(),
             QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"),
             QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering"));

    auto result = merged(*target, *source);
    const auto& paras = result->paragraphs();
    ASSERT_EQ(paras.size(), 4u);
    EXPECT_EQ(paras[1].style_id(), QStringLiteral("Q1"));  // same name: the base's style
    EXPECT_EQ(result->style_name(paras[1]), QStringLiteral("Quote"));
    // The id Fancy is taken in the target by a style of another name, so the imported one needs a
    // new id. Its links are translated with it: basedOn goes from Quote to Q1, and next, which
    // names the style itself, goes to the new id.
    const QString fancy = paras[2].style_id();
    EXPECT_NE(fancy, QStringLiteral("Fancy"));
    EXPECT_EQ(result->style_name(paras[2]), QStringLiteral("Fancy Text"));
    Element fancy_style = result->style_by_id(fancy);
    EXPECT_EQ(fancy_style.child("w:basedOn").attr("w:val"), QStringLiteral("Q1"));
    EXPECT_EQ(fancy_style.child("w:next").attr("w:val"), fancy);
    EXPECT_EQ(result->style_by_id(QStringLiteral("Fancy")).child("w:name").attr("w:val"), QStringLiteral("Something Else"));

    auto num_rel = result->package().first_relationship_of_type(
        result->main_part_name(), QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering"));
    ASSERT_TRUE(num_rel);
    Element numbering = result->package().xml_root(num_rel->target_part);
    // List formatting is reached in two hops: the paragraph's numId picks a w:num, and that w:num
    // picks the abstract definition with the levels. Either id may have changed, so the test walks
    // the chain and looks at the number format at its end.
    const QString num_id = paras[3].descendants("w:numId").front().attr("w:val");
    // A default Element is empty and tests false, so the assertion after the loop fails clearly
    // when no w:num has the wanted id. The abstract definition is looked up in the same way.
    Element num;
    for (Element n : numbering.children("w:num"))
        if (n.attr("w:numId") == num_id)
            num = n;
    ASSERT_TRUE(num);
    const QString abs_id = num.child("w:abstractNumId").attr("w:val");
    Element abs;
    for (Element a : numbering.children("w:abstractNum"))
        if (a.attr("w:abstractNumId") == abs_id)
            abs = a;
    ASSERT_TRUE(abs);
    EXPECT_EQ(abs.child("w:lvl").child("w:numFmt").attr("w:val"), QStringLiteral("decimal"));
    // Abstract definitions stand before the w:num elements.
    EXPECT_TRUE(numbering.first_child().is("w:abstractNum"));
}

// The same body serves as target and source, so both bookmark names and both bookmark ids clash.
// Names are what hyperlinks and fields refer to, while ids merely pair a start with its end, so
// the two are renamed separately and checked separately.
TEST(Import, ClashingBookmarksAreRenamedWithTheirAnchorsAndFields)
{
    const QString body = QStringLiteral(
        "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"_Toc100\"/><w:r><w:t>第一章</w:t></w:r><w:bookmarkEnd w:id=\"0\"/></w:p>"
        "<w:p><w:hyperlink w:anchor=\"_Toc100\"><w:r><w:t>链接</w:t></w:r></w:hyperlink>"
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> PAGEREF _Toc100 \\h </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
        "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"图1\"/><w:bookmarkEnd w:id=\"1\"/><w:fldSimple w:instr=\" REF 图1 \\h \"/></w:p>");
    auto target = make_document(body);
    auto source = make_document(body);
    auto result = merged(*target, *source);
    std::vector<Element> starts = result->body().descendants("w:bookmarkStart");
    ASSERT_EQ(starts.size(), 4u);
    // Duplicates collapse in a set, so a size of 4 for four starts proves that all names, or all
    // ids, are distinct.
    QSet<QString> names, ids;
    for (Element s : starts) {
        names.insert(s.attr("w:name"));
        ids.insert(s.attr("w:id"));
    }
    EXPECT_EQ(names.size(), 4);
    EXPECT_EQ(ids.size(), 4);
    const QString toc = starts[2].attr("w:name");
    // The new name keeps the prefix _Toc, which Word uses for the bookmarks behind table of
    // contents entries.
    EXPECT_TRUE(toc.startsWith(QStringLiteral("_Toc")));
    EXPECT_NE(toc, QStringLiteral("_Toc100"));
    EXPECT_EQ(result->body().descendants("w:hyperlink")[1].attr("w:anchor"), toc);
    // Index 1 is the imported field. Its instruction is free text with the bookmark name in the
    // middle, so the name has to be replaced inside the string while the field code before it
    // stays.
    EXPECT_TRUE(result->body().descendants("w:instrText")[1].text().contains(QStringLiteral("PAGEREF ") + toc));
    EXPECT_TRUE(result->body().descendants("w:instrText")[0].text().contains(QStringLiteral("_Toc100")));
    const QString fig = starts[3].attr("w:name");
    EXPECT_NE(fig, QStringLiteral("图1"));
    // This covers two further variations: a field whose instruction is an attribute of w:fldSimple
    // instead of text, and a bookmark name that is not ASCII.
    EXPECT_TRUE(result->body().descendants("w:fldSimple")[1].attr("w:instr").contains(QStringLiteral("REF ") + fig));
    // Each bookmark end follows its start's new id.
    std::vector<Element> ends = result->body().descendants("w:bookmarkEnd");
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_EQ(ends[2].attr("w:id"), starts[2].attr("w:id"));
}

// A source holding one bookmark name twice (real theses do: captions
// bookmarked again) means its first: its references stay with the first,
// whether the target has the name too or not.
namespace {

// VML drawings of two documents: an embedded object's picture (its
// o:OLEObject names the shape), a floating text box with Word's shape id, a
// connector whose end names that id, and the shared picture shape type.
QString vml_drawings(const QString& object_id, const QString& box_name, const QString& box_spid)
{
    return QStringLiteral(
               "<w:p xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">"
               "<w:r><w:object><v:shapetype id=\"_x0000_t75\" o:spt=\"75\"/>"
               "<v:shape id=\"%1\" type=\"#_x0000_t75\" style=\"width:10pt;height:10pt\" o:ole=\"\"/>"
               "<o:OLEObject Type=\"Embed\" ProgID=\"Equation.DSMT4\" ShapeID=\"%1\" DrawAspect=\"Content\" ObjectID=\"_1\"/>"
               "</w:object></w:r>"
               "<w:r><w:pict><v:group id=\"组合 1\" o:spid=\"_x0000_s1030\" coordsize=\"10,10\">"
               "<v:rect id=\"%2\" o:spid=\"%3\" style=\"width:10pt;height:10pt\"/>"
               "<v:line id=\"直线 3\" o:spid=\"_x0000_s1032\" from=\"0,0\" to=\"1,1\">"
               "<o:lock v:ext=\"edit\"/></v:line>"
               "<o:diagram v:ext=\"edit\"><o:rules v:ext=\"edit\"><o:r id=\"V:Rule1\" type=\"connector\" idref=\"#_x0000_s1032\">"
               "<o:proxy start=\"\" idref=\"#%3\" connectloc=\"0\"/></o:r></o:rules></o:diagram>"
               "</v:group></w:pict></w:r></w:p>")
        .arg(object_id, box_name, box_spid);
}

// Every id the VML shapes below `root` carry.
QStringList shape_ids(Element root)
{
    QStringList out;
    for (const char* kind : {"v:shape", "v:group", "v:rect", "v:line"})
        for (Element e : root.descendants(kind)) {
            out << e.attr("id");
            if (e.has_attr("o:spid"))
                out << e.attr("o:spid");
        }
    return out;
}

}  // namespace

// VML shapes carry up to two ids, and different elements refer to different ones: an OLE record
// names the shape's id, while connector rules name the o:spid. Both kinds must become unique after
// a merge, and each reference must move with the id it names.
TEST(Import, VmlShapeIdsStayUniqueWithWhatNamesThem)
{
    struct Case {
        const char* what;
        QString object_id, box_name, box_spid;  // the later document's
        // Tells whether the object id, the box name and the box's o:spid have to change. It is
        // checked in both directions, so an import that renamed ids which were free in the target
        // would fail too.
        bool renamed;
    };
    const Case cases[] = {
        {"the same ids as the base", QStringLiteral("_x0000_i1025"), QStringLiteral("文本框 2"), QStringLiteral("_x0000_s1026"), true},
        {"ids the base does not hold", QStringLiteral("_x0000_i1100"), QStringLiteral("文本框 9"), QStringLiteral("_x0000_s1100"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString base_xml = vml_drawings(QStringLiteral("_x0000_i1025"), QStringLiteral("文本框 2"), QStringLiteral("_x0000_s1026"));
        auto target = make_document(base_xml);
        auto source = make_document(p(QStringLiteral("later")) + vml_drawings(c.object_id, c.box_name, c.box_spid));
        const QStringList base_ids = shape_ids(target->body());
        auto result = merged(*target, *source);

        const QStringList ids = shape_ids(result->body());
        // Each drawing contributes 7 ids, so 14 are expected. The count comes before the
        // uniqueness check so that a lost shape or a dropped o:spid cannot pass as a set without
        // duplicates.
        ASSERT_EQ(ids.size(), 2 * base_ids.size());
        EXPECT_EQ(QSet<QString>(ids.cbegin(), ids.cend()).size(), ids.size()) << ids.join(QLatin1Char(' ')).toStdString();
        // The base keeps its own ids.
        EXPECT_EQ(shape_ids(result->body().first_child()), base_ids);
        std::vector<Element> objects = result->body().descendants("w:object");
        ASSERT_EQ(objects.size(), 2u);
        EXPECT_EQ(objects[0].descendants("v:shape").front().attr("id"), QStringLiteral("_x0000_i1025"));
        // The later object's shape and its OLE record still name each other.
        const QString later_object = objects[1].descendants("v:shape").front().attr("id");
        EXPECT_EQ(objects[1].descendants("o:OLEObject").front().attr("ShapeID"), later_object);
        EXPECT_EQ(later_object != c.object_id, c.renamed);
        // The connector's proxy names the later text box by its new id.
        std::vector<Element> boxes = result->body().descendants("v:rect");
        std::vector<Element> proxies = result->body().descendants("o:proxy");
        std::vector<Element> rules = result->body().descendants("o:r");
        std::vector<Element> lines = result->body().descendants("v:line");
        ASSERT_EQ(boxes.size(), 2u);
        ASSERT_EQ(proxies.size(), 2u);
        ASSERT_EQ(rules.size(), 2u);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(boxes[0].attr("o:spid"), QStringLiteral("_x0000_s1026"));
        EXPECT_EQ(proxies[0].attr("idref"), QStringLiteral("#_x0000_s1026"));
        // The reference is a fragment: a hash sign followed by the o:spid, not by the shape's id.
        // A rename that handled bare ids alone would leave it pointing at the base's text box.
        EXPECT_EQ(proxies[1].attr("idref"), QLatin1Char('#') + boxes[1].attr("o:spid"));
        // The line's o:spid is _x0000_s1032 in both documents in both cases, so this reference has
        // to follow a rename even in the case where the three variable ids are kept.
        EXPECT_EQ(rules[1].attr("idref"), QLatin1Char('#') + lines[1].attr("o:spid"));
        EXPECT_EQ(boxes[1].attr("o:spid") != c.box_spid, c.renamed);
        EXPECT_EQ(boxes[1].attr("id") != c.box_name, c.renamed);
        // Word's own shape ids begin with _x0000_s, so a replacement id has to keep that form.
        EXPECT_TRUE(boxes[1].attr("o:spid").startsWith(QStringLiteral("_x0000_s")));
        // The rule's own id and the shape type are no shape ids.
        EXPECT_EQ(rules[1].attr("id"), QStringLiteral("V:Rule1"));
        for (Element t : result->body().descendants("v:shapetype"))
            EXPECT_EQ(t.attr("id"), QStringLiteral("_x0000_t75"));
        for (Element s : result->body().descendants("v:shape"))
            EXPECT_EQ(s.attr("type"), QStringLiteral("#_x0000_t75"));
    }
}

// The first bookmark and the field must end up with one name and the second bookmark with another.
// The target is tried with and without the name, because the duplicate inside the source has to be
// settled even when nothing in the target clashes.
TEST(Import, AReferenceToANameTheSourceHoldsTwiceStaysWithTheFirst)
{
    const QString source_body = QStringLiteral(
        "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"_Ref7\"/><w:r><w:t>图 3.4</w:t></w:r><w:bookmarkEnd w:id=\"0\"/></w:p>"
        "<w:p><w:bookmarkStart w:id=\"2\" w:name=\"_Ref7\"/><w:r><w:t>图 3.5</w:t></w:r><w:bookmarkEnd w:id=\"2\"/></w:p>"
        "<w:p><w:fldSimple w:instr=\" REF _Ref7 \\h \"/></w:p>");
    for (const bool target_has_it : {false, true}) {
        auto target = make_document(target_has_it ? QStringLiteral("<w:p><w:bookmarkStart w:id=\"0\" w:name=\"_Ref7\"/><w:bookmarkEnd w:id=\"0\"/></w:p>")
                                                  : p(QStringLiteral("甲")));
        auto source = make_document(source_body);
        auto result = merged(*target, *source);
        std::vector<Element> starts = result->body().descendants("w:bookmarkStart");
        ASSERT_EQ(starts.size(), target_has_it ? 3u : 2u);
        // With the name in the target there are three starts, and index 0 is the target's own, so
        // the source's two are at 1 and 2. Without it there are two starts, and they are at 0 and
        // 1.
        const Element first = starts[target_has_it ? 1 : 0];
        const Element second = starts[target_has_it ? 2 : 1];
        EXPECT_NE(first.attr("w:name"), second.attr("w:name")) << target_has_it;
        // The whole instruction is compared, so its spaces and the \h switch must survive the
        // replacement. The target has no field, which makes the last one the source's.
        EXPECT_EQ(result->body().descendants("w:fldSimple").back().attr("w:instr"),
                  QStringLiteral(" REF %1 \\h ").arg(first.attr("w:name")))
            << target_has_it;
    }
}

// Copied content may use prefixes that were declared on the source's root. The declaration and its
// entry in the ignorable list must reach the target's root, while a link to data stored outside
// the body is dropped and the text it had filled in stays.
TEST(Import, NamespacesReachTheRootAndDataBindingsGo)
{
    auto target = make_document(p(QStringLiteral("base")));
    // The source is edited as a tree, saved and parsed again, so the importer gets a document
    // whose namespaces come from parsing and not from the edits below.
    auto source = docx::Document::from_bytes([] {
        auto doc = make_document(QStringLiteral(
            "<w:sdt><w:sdtPr><w:dataBinding w:xpath=\"/a\" w:storeItemID=\"{1}\"/></w:sdtPr>"
            "<w:sdtContent><w:p><w:r><w:t>绑定文字</w:t></w:r></w:p></w:sdtContent></w:sdt>"));
        // A namespace only the source's root declares, used in its content
        // and listed as ignorable.
        xmlNodePtr root = doc->root().node();
        xmlNsPtr w15 = xmlNewNs(root, BAD_CAST "http://schemas.microsoft.com/office/word/2012/wordml", BAD_CAST "w15");
        // The attribute belongs to the markup compatibility namespace, which is looked up by its
        // prefix mc. A prefix listed here tells a reader that does not know the namespace to skip
        // its content instead of rejecting the file.
        xmlSetNsProp(root, xmlSearchNs(root->doc, root, BAD_CAST "mc"), BAD_CAST "Ignorable", BAD_CAST "w14 w15");
        xmlNodePtr sdtpr = doc->body().first_child().child("w:sdtPr").node();
        xmlNewChild(sdtpr, w15, BAD_CAST "appearance", nullptr);
        // The edits above go through libxml2 and bypass the Element wrapper, so the change is
        // reported by hand before the document is saved.
        docx::mark_changed(sdtpr, false);
        return doc->save_to_bytes();
    }());
    auto result = merged(*target, *source);
    Element sdt = result->body().descendants("w:sdt").front();
    EXPECT_FALSE(sdt.child("w:sdtPr").child("w:dataBinding"));
    EXPECT_EQ(docx::Paragraph(sdt.descendants("w:p").front()).text(), QStringLiteral("绑定文字"));
    xmlNodePtr root = result->root().node();
    // The search starts at the root and goes upwards, so it finds the prefix only if the root
    // itself declares it. A declaration left on the copied element further down would not count.
    xmlNsPtr w15 = xmlSearchNs(root->doc, root, BAD_CAST "w15");
    ASSERT_NE(w15, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(w15->href), "http://schemas.microsoft.com/office/word/2012/wordml");
    // libxml2 returns an allocated copy, or null when the attribute is missing, hence the
    // assertion before it is read and the xmlFree at the end. The value is split at spaces so that
    // w15 is matched as a whole entry and not as part of a longer one.
    xmlChar* ign = xmlGetNsProp(root, BAD_CAST "Ignorable", BAD_CAST docx::ns::MC);
    ASSERT_NE(ign, nullptr);
    EXPECT_TRUE(QString::fromUtf8(reinterpret_cast<const char*>(ign)).split(' ').contains(QStringLiteral("w15")));
    xmlFree(ign);
}

// Word's paragraph ids must stay unique in a document: copies lose theirs
// (on paragraphs and on the runs and rows that may carry them too), the
// target keeps its own.
TEST(Import, CopiesLoseWordsParagraphIdsAndTheTargetKeepsItsOwn)
{
    auto target = make_document(QStringLiteral("<w:p w14:paraId=\"0A000001\" w14:textId=\"0B000001\"><w:r><w:t>base</w:t></w:r></w:p>"));
    // The ids are spread over the places they can occur: a paragraph with both, a table row, a
    // paragraph inside a cell and a paragraph with w14:textId alone. The first pair equals the
    // target's, the others are free there and are dropped all the same.
    auto source = make_document(QStringLiteral(
        "<w:p w14:paraId=\"0A000001\" w14:textId=\"0B000001\" w:rsidR=\"00AB12CD\"><w:r><w:t>甲</w:t></w:r></w:p>"
        "<w:tbl><w:tr w14:paraId=\"0A000002\"><w:tc><w:p w14:paraId=\"0A000003\"><w:r><w:t>乙</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p w14:textId=\"0B000004\"><w:r><w:t>丙</w:t></w:r></w:p>"));
    auto result = merged(*target, *source);
    const std::vector<Element> paragraphs = result->body().descendants("w:p");
    ASSERT_EQ(paragraphs.size(), 4u);
    EXPECT_EQ(paragraphs[0].attr("w14:paraId"), QStringLiteral("0A000001"));
    EXPECT_EQ(paragraphs[0].attr("w14:textId"), QStringLiteral("0B000001"));
    // The list holds the three imported paragraphs, the one in the table cell among them, plus the
    // imported row. The base's paragraph at index 0 is left out because it must keep its ids.
    std::vector<Element> copies(paragraphs.begin() + 1, paragraphs.end());
    copies.push_back(result->body().descendants("w:tr").front());
    for (const Element& e : copies) {
        EXPECT_FALSE(e.has_attr("w14:paraId")) << e.tag().toStdString();
        EXPECT_FALSE(e.has_attr("w14:textId")) << e.tag().toStdString();
    }
    // Other attributes of the paragraph stay, so the removal is limited to the two w14 ids and
    // does not clear the element.
    EXPECT_EQ(paragraphs[1].attr("w:rsidR"), QStringLiteral("00AB12CD"));
}

// The fixture's section properties are removed first to get a body without them. Since merged()
// uses this element as its insertion point, the function must return one in this state too and
// must place it last.
TEST(Import, ABodyWithoutSectionPropertiesGetsThem)
{
    auto doc = make_document(p(QStringLiteral("x")));
    doc->body().child("w:sectPr").remove();
    Element sect = docx::ensure_body_section(*doc);
    ASSERT_TRUE(sect);
    EXPECT_EQ(doc->body().last_child(), sect);
    // Page sizes are given in twentieths of a point: 11906 / 20 is about 595.3 pt, or 210 mm, the
    // width of A4. New section properties thus come with a page size and are not left empty.
    EXPECT_EQ(sect.child("w:pgSz").attr("w:w"), QStringLiteral("11906"));
    // A second call returns the element that is already there, so callers may use the function
    // without checking first and no second section appears.
    EXPECT_EQ(docx::ensure_body_section(*doc), sect);
    EXPECT_EQ(doc->sections().size(), 1u);
}

namespace {

const QString NUMBERING_CT = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml");
const QString NUMBERING_REL = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering");

// One heading list: level 0 "第%1章" linked to the style ListHead.
QByteArray heading_numbering()
{
    return QStringLiteral("<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                          "<w:abstractNum w:abstractNumId=\"0\"><w:nsid w:val=\"0A0B0C0D\"/><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
                          "<w:numFmt w:val=\"decimal\"/><w:pStyle w:val=\"ListHead\"/><w:lvlText w:val=\"第%1章\"/></w:lvl></w:abstractNum>"
                          "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>")
        .toUtf8();
}

// Follows the relationship instead of assuming a part name. Without a numbering part the result is
// an empty Element, which tests false.
Element numbering_of(Document& doc)
{
    auto rel = doc.package().first_relationship_of_type(doc.main_part_name(), NUMBERING_REL);
    return rel ? doc.package().xml_root(rel->target_part) : Element();
}

}  // namespace

// Here a shared name is not enough: the definitions are compared as well. The source brings one
// style that differs from its namesake and two that are equal, one of them numbered, which shows
// when a copy is made, when a style is shared and what sharing means for a running list.
TEST(Import, AStyleThatLooksDifferentComesUnderANameOfItsOwn)
{
    const QString list_head = QStringLiteral(
        "<w:style w:type=\"paragraph\" w:styleId=\"ListHead\"><w:name w:val=\"List Head\"/>"
        "<w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Q1\"><w:name w:val=\"Quote\"/><w:rPr><w:i/></w:rPr></w:style>");
    // The two chapter styles have one name, different ids and different formatting. Were the
    // target's taken for both, the imported title would change from centred bold to plain
    // left-aligned text.
    auto target = make_document(p(QStringLiteral("base")) + p(QStringLiteral("第1章"), QStringLiteral("ListHead")),
                                list_head + QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"Chapter\"><w:name w:val=\"Chapter Title\"/>"
                                                           "<w:pPr><w:jc w:val=\"left\"/></w:pPr></w:style>"));
    auto source = make_document(p(QStringLiteral("一章"), QStringLiteral("Chap")) + p(QStringLiteral("引文"), QStringLiteral("Q1")) +
                                    p(QStringLiteral("绪论"), QStringLiteral("ListHead")),
                                list_head + QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"Chap\"><w:name w:val=\"Chapter Title\"/>"
                                                           "<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>"));
    add_part(*target, QStringLiteral("word/numbering.xml"), heading_numbering(), NUMBERING_CT, NUMBERING_REL);
    add_part(*source, QStringLiteral("word/numbering.xml"), heading_numbering(), NUMBERING_CT, NUMBERING_REL);

    auto result = merged(*target, *source);
    const auto& paras = result->paragraphs();
    // Indexes 0 and 1 are the target's paragraphs; 2, 3 and 4 are the source's, in the order
    // chapter, quote and list heading.
    ASSERT_EQ(paras.size(), 5u);
    // A differing definition: its own copy under "Chapter Title (2)"; the
    // base's style of that name is untouched.
    EXPECT_EQ(result->style_name(paras[2]), QStringLiteral("Chapter Title (2)"));
    Element chap = result->style_by_id(paras[2].style_id());
    EXPECT_EQ(chap.child("w:pPr").child("w:jc").attr("w:val"), QStringLiteral("center"));
    EXPECT_EQ(result->style_by_id(QStringLiteral("Chapter")).child("w:pPr").child("w:jc").attr("w:val"), QStringLiteral("left"));
    // Equal definitions are shared.
    EXPECT_EQ(paras[3].style_id(), QStringLiteral("Q1"));
    EXPECT_EQ(paras[4].style_id(), QStringLiteral("ListHead"));
    // The shared heading style's list starts afresh in the imported content:
    // a numbering of its own over the same definition, every level restarted.
    const QString num_id = paras[4].descendants("w:numId").front().attr("w:val");
    EXPECT_NE(num_id, QStringLiteral("1"));
    // The shared style names a numId but no level. The new numbering is set on the paragraph
    // itself, so the level has to be written beside it.
    EXPECT_EQ(paras[4].descendants("w:ilvl").front().attr("w:val"), QStringLiteral("0"));
    Element num;
    for (Element n : numbering_of(*result).children("w:num"))
        if (n.attr("w:numId") == num_id)
            num = n;
    ASSERT_TRUE(num);
    EXPECT_EQ(num.child("w:abstractNumId").attr("w:val"), QStringLiteral("0"));
    // Word keeps counting across w:num entries that share an abstract definition unless a start
    // override is present. Without this 1, the imported heading would continue the base's list and
    // show as chapter 2.
    EXPECT_EQ(num.child("w:lvlOverride").child("w:startOverride").attr("w:val"), QStringLiteral("1"));
    EXPECT_TRUE(paras[1].descendants("w:numPr").empty());  // the base's own heading keeps its list
}

// Document defaults apply beneath all styles and exist once per document, so the target's cannot
// be replaced without changing its own text. The source's values therefore go into the copied
// styles, where a style's own settings take precedence over them.
TEST(Import, DifferingDocumentDefaultsAreWrittenIntoTheImportedStyles)
{
    // The source's defaults say 14 pt and 20 pt after each paragraph; its
    // unstyled paragraph looks so in the target too, under its own copy of
    // the default paragraph style.
    auto target = make_document(p(QStringLiteral("base")));
    // Sizes are in half points, so 28 means 14 pt, and spacing is in twentieths of a point, so 400
    // means 20 pt. The first paragraph has no style and depends wholly on the defaults, while the
    // second has a style that sets one font attribute.
    auto source = make_document(p(QStringLiteral("正文")) + p(QStringLiteral("西文"), QStringLiteral("Plain")),
                                QStringLiteral("<w:docDefaults><w:rPrDefault><w:rPr>"
                                               "<w:rFonts w:asciiTheme=\"minorHAnsi\" w:eastAsia=\"黑体\"/><w:sz w:val=\"28\"/></w:rPr></w:rPrDefault>"
                                               "<w:pPrDefault><w:pPr><w:spacing w:after=\"400\"/></w:pPr></w:pPrDefault></w:docDefaults>"
                                               "<w:style w:type=\"paragraph\" w:styleId=\"Plain\"><w:name w:val=\"Plain\"/>"
                                               "<w:rPr><w:rFonts w:ascii=\"Arial\"/></w:rPr></w:style>"));
    auto result = merged(*target, *source);
    const auto& paras = result->paragraphs();
    ASSERT_EQ(paras.size(), 3u);
    // Fonts fill in attribute by attribute; a font the style names outright
    // keeps the default's theme font out.
    Element fonts = result->style_by_id(paras[2].style_id()).child("w:rPr").child("w:rFonts");
    EXPECT_EQ(fonts.attr("w:ascii"), QStringLiteral("Arial"));
    EXPECT_EQ(fonts.attr("w:eastAsia"), QStringLiteral("黑体"));
    // In Word a theme font takes precedence over a font named for the same script. Had asciiTheme
    // been filled in beside ascii, Arial would no longer be used.
    EXPECT_FALSE(fonts.has_attr("w:asciiTheme"));
    // The base's paragraph must stay without a style id, so that it goes on using the target's
    // default style and not the imported copy.
    EXPECT_TRUE(paras[0].style_id().isEmpty());
    EXPECT_EQ(result->style_name(paras[1]), QStringLiteral("正文 (2)"));
    Element normal = result->style_by_id(paras[1].style_id());
    EXPECT_EQ(normal.child("w:rPr").child("w:sz").attr("w:val"), QStringLiteral("28"));
    EXPECT_EQ(normal.child("w:pPr").child("w:spacing").attr("w:after"), QStringLiteral("400"));
    // A document has one default paragraph style. If the copy kept the flag, it would compete with
    // the target's own for every unstyled paragraph.
    EXPECT_FALSE(normal.has_attr("w:default"));
}

// For one look ("统一格式合并") styles are shared by name, the target's
// definition winning; but a style keeps its own numbering, so a later
// document's unnumbered title does not take the base's chapter numbers, and
// what is numbered alike starts afresh.
TEST(Import, SharedByNameAStyleStillKeepsItsOwnNumbering)
{
    // Both documents use the same ids and names and differ in two respects: whether the title T is
    // numbered, and how the heading S is aligned. The first must prevent sharing in this mode and
    // the second must not.
    auto styles = [](bool numbered_title, const char* jc) {
        return QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"T\"><w:name w:val=\"Thesis Title\"/><w:pPr>%1</w:pPr></w:style>"
                              "<w:style w:type=\"paragraph\" w:styleId=\"S\"><w:name w:val=\"Sec Head\"/>"
                              "<w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr><w:jc w:val=\"%2\"/></w:pPr></w:style>")
            .arg(numbered_title ? QStringLiteral("<w:numPr><w:numId w:val=\"1\"/></w:numPr>") : QString(), QString::fromLatin1(jc));
    };
    auto target = make_document(p(QStringLiteral("题目"), QStringLiteral("T")) + p(QStringLiteral("绪论"), QStringLiteral("S")),
                                styles(true, "left"));
    auto source = make_document(p(QStringLiteral("另一题目"), QStringLiteral("T")) + p(QStringLiteral("引言"), QStringLiteral("S")),
                                styles(false, "center"));
    add_part(*target, QStringLiteral("word/numbering.xml"), heading_numbering(), NUMBERING_CT, NUMBERING_REL);
    add_part(*source, QStringLiteral("word/numbering.xml"), heading_numbering(), NUMBERING_CT, NUMBERING_REL);
    std::unique_ptr<Document> result;
    {
        docx::Importer importer(*target, *source);
        // The option has to be set before the import, since styles are settled while content is
        // copied. Without it the heading's different alignment would lead to a separate copy, as
        // for Chapter Title in the earlier test.
        importer.share_styles_by_name(true);
        Element end = docx::ensure_body_section(*target);
        for (Element e : importer.import_body_elements(body_children(*source)))
            end.insert_before(e);
        result = fixtures::reopen(*target);
    }
    const auto& paras = result->paragraphs();
    ASSERT_EQ(paras.size(), 4u);
    // The title's numbering differs: a copy of its own, unnumbered.
    EXPECT_EQ(result->style_name(paras[2]), QStringLiteral("Thesis Title (2)"));
    // The style has to be free of numbering itself. The target's Thesis Title points to the
    // chapter list, so sharing it would put a chapter number on the imported title.
    EXPECT_TRUE(result->style_by_id(paras[2].style_id()).descendants("w:numPr").empty());
    // Numbered alike, the heading style is shared (the target's look wins)
    // and its list starts afresh.
    EXPECT_EQ(paras[3].style_id(), QStringLiteral("S"));
    // The target says left and the source center, so left shows that the shared definition was not
    // overwritten by the import.
    EXPECT_EQ(result->style_by_id(QStringLiteral("S")).child("w:pPr").child("w:jc").attr("w:val"), QStringLiteral("left"));
    ASSERT_FALSE(paras[3].descendants("w:numId").empty());
    // The style refers to w:num 1, which the base's heading already uses. A different id set on
    // the imported paragraph gives it a count of its own, while the style stays unchanged.
    EXPECT_NE(paras[3].descendants("w:numId").front().attr("w:val"), QStringLiteral("1"));
}
