// Attributes of a part with the same short value share one text node: the
// part must read, edit, serialise and free exactly as with a node each, an
// edit must change only its own attribute, and a copy taken into another
// part must keep its values after the first part is gone.
#include "common/doc_builder.h"
#include "docx/package.h"
#include "docx/node_pool.h"
#include "docx/shared_values.h"

#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using docx::Element;

namespace {

// Two paragraphs with the same rsid, size and font, a unique paragraph id,
// and a value too long to share.
const QString BODY = QStringLiteral(
    "<w:p w:rsidR=\"00A1B2C3\"><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
    "<w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr><w:t>一</w:t></w:r></w:p>"
    "<w:p w:rsidR=\"00A1B2C3\"><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
    "<w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\" w:ascii=\"Times New Roman Long Name\"/><w:sz w:val=\"24\"/></w:rPr>"
    "<w:t>二</w:t></w:r></w:p>");

xmlNodePtr value_node(const Element& e, const char* local)
{
    for (xmlAttrPtr a = e.node()->properties; a; a = a->next)
        if (xmlStrEqual(a->name, reinterpret_cast<const xmlChar*>(local)))
            return a->children;
    return nullptr;
}

std::vector<Element> paragraphs(docx::Document& doc)
{
    std::vector<Element> out;
    for (Element c = doc.body().first_child(); c; c = c.next())
        if (c.is("w:p"))
            out.push_back(c);
    return out;
}

bool sharing()
{
    return docx::detail::install_node_pool();
}

}  // namespace

TEST(SharedValues, EqualShortValuesShareOneNodeAndTheTextStaysTheSame)
{
    auto doc = fixtures::make_document(BODY);
    const QByteArray before = docx::Package::serialise_xml(doc->body().node()->doc);
    auto ps = paragraphs(*doc);
    ASSERT_EQ(ps.size(), 2u);
    const Element sz0 = ps[0].child("w:r").child("w:rPr").child("w:sz");
    const Element sz1 = ps[1].child("w:r").child("w:rPr").child("w:sz");
    const Element fonts1 = ps[1].child("w:r").child("w:rPr").child("w:rFonts");
    if (!sharing())
        GTEST_SKIP() << "libxml2 allocates from the C library here";
    EXPECT_EQ(value_node(sz0, "val"), value_node(sz1, "val"));
    EXPECT_TRUE(docx::detail::is_shared_value(value_node(sz0, "val")));
    EXPECT_EQ(value_node(ps[0], "rsidR"), value_node(ps[1], "rsidR"));
    EXPECT_FALSE(docx::detail::is_shared_value(value_node(fonts1, "ascii")));  // too long to live in its node
    EXPECT_EQ(fonts1.attr("w:eastAsia"), QStringLiteral("宋体"));
    EXPECT_EQ(fonts1.attr("w:ascii"), QStringLiteral("Times New Roman Long Name"));

    // Written out as parsed, and read again the same.
    auto again = fixtures::reopen(*doc);
    EXPECT_EQ(docx::Package::serialise_xml(again->body().node()->doc), before);
}

TEST(SharedValues, AnEditChangesOnlyItsOwnAttribute)
{
    auto doc = fixtures::make_document(BODY);
    auto ps = paragraphs(*doc);
    Element sz0 = ps[0].child("w:r").child("w:rPr").child("w:sz");
    Element sz1 = ps[1].child("w:r").child("w:rPr").child("w:sz");
    Element jc1 = ps[1].child("w:pPr").child("w:jc");

    struct Case {
        const char* what;
        std::function<void()> edit;
        QString sz0, sz1;
    };
    const std::vector<Case> cases = {
        {"short value", [&] { sz0.set_attr("w:val", 28); }, "28", "24"},
        {"back to the shared one", [&] { sz0.set_attr("w:val", QStringLiteral("24")); }, "24", "24"},
        {"long value", [&] { sz1.set_attr("w:val", QStringLiteral("a value of thirty-two bytes long")); }, "24",
         "a value of thirty-two bytes long"},
        {"short again", [&] { sz1.set_attr("w:val", 20); }, "24", "20"},
        {"removed", [&] { sz0.remove_attr("w:val"); }, "", "20"},
        {"new attribute", [&] { sz0.set_attr("w:val", 20); }, "20", "20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.edit();
        EXPECT_EQ(sz0.attr("w:val"), c.sz0);
        EXPECT_EQ(sz1.attr("w:val"), c.sz1);
        EXPECT_EQ(jc1.attr("w:val"), QStringLiteral("center"));
    }
    // Removing whole elements that use shared nodes, then writing and
    // reading the part, leaves the others whole.
    ps[0].remove();
    auto again = fixtures::reopen(*doc);
    auto rest = paragraphs(*again);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].child("w:r").child("w:rPr").child("w:sz").attr("w:val"), QStringLiteral("20"));
    EXPECT_EQ(rest[0].attr("w:rsidR"), QStringLiteral("00A1B2C3"));
    EXPECT_EQ(rest[0].child("w:pPr").child("w:jc").attr("w:val"), QStringLiteral("center"));
}

TEST(SharedValues, UniqueIdsKeepTheirOwnNodes)
{
    auto doc = fixtures::make_document(QStringLiteral(
        "<w:p xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" w14:paraId=\"1A2B3C4D\" "
        "w14:textId=\"77777777\"><w:bookmarkStart w:id=\"0\" w:name=\"a\"/><w:r><w:t>x</w:t></w:r></w:p>"));
    if (!sharing())
        GTEST_SKIP() << "libxml2 allocates from the C library here";
    const Element p = paragraphs(*doc).at(0);
    EXPECT_FALSE(docx::detail::is_shared_value(value_node(p, "paraId")));
    EXPECT_FALSE(docx::detail::is_shared_value(value_node(p, "textId")));
    EXPECT_FALSE(docx::detail::is_shared_value(value_node(p.child("w:bookmarkStart"), "id")));
    EXPECT_TRUE(docx::detail::is_shared_value(value_node(p.child("w:bookmarkStart"), "name")));
}

TEST(SharedValues, ACopyInAnotherPartOutlivesItsSource)
{
    // As a merge carries content over: copied into the target part, the
    // source part (and its shared nodes) freed first.
    auto target = fixtures::make_document(fixtures::p(QStringLiteral("目标")));
    Element run = paragraphs(*target).at(0).child("w:r");
    run.child("w:rPr").remove();
    {
        auto source = fixtures::make_document(BODY);
        Element rpr = paragraphs(*source).at(1).child("w:r").child("w:rPr");
        rpr.append_child("w:szCs").set_attr("w:val", 24);  // takes the source's shared "24"
        Element copy(xmlDocCopyNode(rpr.node(), run.node()->doc, 1));
        run.child("w:t").insert_before(copy);
    }
    const Element rpr = paragraphs(*target).at(0).child("w:r").child("w:rPr");
    ASSERT_TRUE(rpr);
    EXPECT_FALSE(docx::detail::is_shared_value(value_node(rpr.child("w:szCs"), "val")));
    EXPECT_EQ(rpr.child("w:sz").attr("w:val"), QStringLiteral("24"));
    EXPECT_EQ(rpr.child("w:szCs").attr("w:val"), QStringLiteral("24"));
    EXPECT_EQ(rpr.child("w:rFonts").attr("w:eastAsia"), QStringLiteral("宋体"));
    auto again = fixtures::reopen(*target);
    const Element read = paragraphs(*again).at(0).child("w:r").child("w:rPr");
    EXPECT_EQ(read.child("w:szCs").attr("w:val"), QStringLiteral("24"));
    EXPECT_EQ(read.child("w:rFonts").attr("w:ascii"), QStringLiteral("Times New Roman Long Name"));
}
