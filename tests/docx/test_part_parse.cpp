// A main part parsed in runs on several threads must be the tree a single
// parse builds, and its nodes must belong to the one document (names from
// its dictionary), so that editing and freeing it is sound.
#include "common/doc_builder.h"
#include "docx/package.h"
#include "docx/part_parse.h"

#include <QFile>
#include <QFileInfo>

#include <libxml/dict.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>
#include <functional>

namespace {

// The whole parse and the parse in runs get these same flags, so a difference between their trees
// cannot come from the settings. The two silencing flags keep the malformed cases from printing;
// there a failure shows only as a null document. XML_PARSE_COMPACT lets libxml2 keep a very short
// text inside its node instead of in a separate allocation.
constexpr int OPTIONS = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
constexpr qsizetype SMALL_RUN = 64;  // cuts at nearly every child

QByteArray dump(xmlDocPtr doc) { return docx::Package::serialise_xml(doc); }

// The root declares only w and r. A case that uses v or m has to declare it in its own markup, and
// x stays undeclared on purpose.
QByteArray document(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
           body + "</w:body></w:document>";
}

QByteArray repeat(const QByteArray& unit, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// Every node names `doc`, every element and attribute name comes from its
// dictionary, and every namespace a node uses is declared on it or above.
void expect_owned(xmlDocPtr doc)
{
    int elements = 0;
    // A std::function lets the lambda call itself. It loops over siblings and recurses only into
    // children, so the stack grows with the depth of the tree and not with its length. A failed
    // ASSERT leaves just the current call; the callers go on.
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr n) {
        for (; n; n = n->next) {
            ASSERT_EQ(n->doc, doc);
            // Text and comment nodes carry static names of libxml2 that no dictionary owns, so
            // only their doc pointer is checked.
            if (n->type != XML_ELEMENT_NODE)
                continue;
            ++elements;
            EXPECT_EQ(xmlDictOwns(doc->dict, n->name), 1) << n->name;
            if (n->ns) {
                // The predefined xml namespace is kept in oldNs and declared on no element, so the
                // climb below would not find it.
                bool in_scope = n->ns == doc->oldNs;
                // Namespaces are compared by pointer: a declaration with the same URI but
                // belonging to another tree does not count. The climb ends at the document node,
                // which has no nsDef field, hence the test of the type before reading it.
                for (xmlNodePtr a = n; a && !in_scope; a = a->parent)
                    for (xmlNsPtr d = a->type == XML_ELEMENT_NODE ? a->nsDef : nullptr; d; d = d->next)
                        in_scope = in_scope || d == n->ns;
                EXPECT_TRUE(in_scope) << n->name;
            }
            for (xmlAttrPtr a = n->properties; a; a = a->next) {
                ASSERT_EQ(a->doc, doc);
                EXPECT_EQ(xmlDictOwns(doc->dict, a->name), 1) << a->name;
                for (xmlNodePtr t = a->children; t; t = t->next)
                    ASSERT_EQ(t->doc, doc);
            }
            walk(n->children);
        }
    };
    walk(doc->children);
    // Without this an empty tree would pass, since none of the checks above would have run.
    EXPECT_GT(elements, 0);
}

// Edits of the kinds the formatters make, then the free: under the
// sanitizers a node that kept another document's strings fails here.
void edit_and_free(xmlDocPtr doc)
{
    // The first element child of the root is taken as the body; texts or comments before it are
    // skipped.
    xmlNodePtr body = xmlDocGetRootElement(doc)->children;
    while (body && body->type != XML_ELEMENT_NODE)
        body = body->next;
    ASSERT_TRUE(body);
    int n = 0;
    for (xmlNodePtr c = body->children; c;) {
        // Taken before the edits, because c may be freed below and its next pointer with it.
        xmlNodePtr next = c->next;
        // n counts elements only, and it moves on even when this test fails, so elements 0, 2, 4
        // are removed and 1, 3, 5 are edited. Texts and comments between them stay as parsed.
        if (c->type == XML_ELEMENT_NODE && n++ % 2 == 0) {
            xmlUnlinkNode(c);
            xmlFreeNode(c);
        } else if (c->type == XML_ELEMENT_NODE) {
            xmlSetProp(c, reinterpret_cast<const xmlChar*>("x"), reinterpret_cast<const xmlChar*>("1"));
            // Replacing the content frees the children the parse made, so their strings are
            // released while the document is still in use.
            xmlNodeSetContent(c, reinterpret_cast<const xmlChar*>("新"));
        }
        c = next;
    }
    // The document is consumed here; a caller must do all its comparing before the call.
    xmlFreeDoc(doc);
}

}  // namespace

TEST(PartParse, RunsGiveTheTreeOfASingleParse)
{
    struct Case {
        const char* name;
        QByteArray body;
    };
    const QByteArray para =
        "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:t xml:space=\"preserve\">正文 a &amp; b &lt; c</w:t></w:r></w:p>";
    // The units are repeated until each body is far longer than 512 bytes, which is 8 pieces of
    // SMALL_RUN. Several bodies hold characters that only look like tags, such as <w:p> in a
    // comment, </w:p> in CDATA and /> in a quoted value; a search for cutting places that took
    // them for markup would split a child in the middle.
    const Case cases[] = {
        {"paragraphs", repeat(para, 50) + "<w:sectPr><w:pgSz w:w=\"11906\"/></w:sectPr>"},
        {"empty children and short texts",
         repeat("<w:p/><w:p><w:r><w:t>1</w:t></w:r></w:p><w:p><w:r><w:t>ab</w:t><w:t>abcdefghijklmnopqrstuvwxyz</w:t></w:r></w:p>", 30)},
        {"text, comments, instructions and CDATA between and inside children",
         repeat("\n  <!-- <w:p> inside a comment --> " + para + "<?pi data > here?>\n<w:p><![CDATA[</w:p> <w:p/>]]><!--x--></w:p>", 20)},
        {"quoted values with markup characters",
         repeat("<w:p w:rsidR=\"a>b\" w:x='/>' w:y=\"'&quot;\"><w:r><w:t>x</w:t></w:r></w:p>", 40)},
        {"namespaces declared on children and used below",
         repeat("<w:p xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:r><v:shape v:id=\"s\"><v:fill/></v:shape></w:r></w:p>"
                "<w:p><m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><m:r/></m:oMath></w:p>",
                25)},
        {"deep nesting",
         repeat("<w:tbl><w:tr><w:tc>" + repeat("<w:tbl><w:tr><w:tc>", 20) + para + repeat("</w:tc></w:tr></w:tbl>", 20) +
                    "</w:tc></w:tr></w:tbl>",
                10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = document(c.body);
        xmlDocPtr whole = xmlReadMemory(bytes.constData(), int(bytes.size()), "t.xml", nullptr, OPTIONS);
        ASSERT_TRUE(whole);
        for (int pieces : {2, 3, 8}) {
            SCOPED_TRACE(pieces);
            xmlDocPtr cut = docx::detail::parse_in_pieces(bytes, "t.xml", OPTIONS, pieces, SMALL_RUN);
            // All these bodies are well formed and have children to cut between, so a null result,
            // which the next test accepts for some inputs, is a failure here.
            ASSERT_TRUE(cut);
            // The dump shows that the content is alike, but not who owns the names and namespaces,
            // so the ownership walk follows. The edits come last because they free the tree.
            EXPECT_EQ(dump(cut), dump(whole));
            expect_owned(cut);
            edit_and_free(cut);
        }
        xmlFreeDoc(whole);
    }
}

TEST(PartParse, WhatIsNotWellFormedOrCannotBeCutIsLeftToTheWholeParse)
{
    const QByteArray para = "<w:p><w:r><w:t>正文</w:t></w:r></w:p>";
    const QByteArray many = repeat(para, 40);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Most faults stand between two blocks of forty good paragraphs, so that runs before and after
    // the fault can be well formed by themselves and the fault must still be noticed.
    const Case cases[] = {
        {"an element left open in a later run", document(many + "<w:p><w:r>" + many)},
        {"an end tag without its start", document(many + "</w:r>" + many)},
        {"an undeclared prefix", document(many + "<x:p/>" + many)},
        {"a duplicated attribute", document(many + "<w:p w:a=\"1\" w:a=\"2\"/>" + many)},
        {"an undefined entity", document(many + "<w:p><w:r><w:t>&nbsp;</w:t></w:r></w:p>" + many)},
        {"an unterminated comment", document(many + "<!-- " + many)},
        {"no body", "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
                        many + "</w:document>"},
        {"text after the root", document(many) + "junk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xmlDocPtr whole = xmlReadMemory(c.bytes.constData(), int(c.bytes.size()), "t.xml", nullptr, OPTIONS);
        xmlDocPtr cut = docx::detail::parse_in_pieces(c.bytes, "t.xml", OPTIONS, 4, SMALL_RUN);
        // An undeclared prefix is a namespace error, for which libxml2 still returns a tree, and a
        // missing body is no error at all. So both forms of result occur in this table.
        if (whole) {
            // Only what parses whole may parse in runs, and then alike.
            if (cut) {
                EXPECT_EQ(dump(cut), dump(whole));
            }
            xmlFreeDoc(whole);
        } else {
            EXPECT_FALSE(cut);
        }
        if (cut)
            xmlFreeDoc(cut);
    }
}

TEST(PartParse, CorpusMainPartsParseAlikeInRuns)
{
    const QStringList files = fixtures::corpus_files("word") + fixtures::corpus_files("zh") +
                              fixtures::corpus_files("zh-real");
    if (files.isEmpty())
        GTEST_SKIP() << "corpus not present";
    // Counts the parts where both parses gave a tree. A null from the parse in runs is accepted
    // for a single file, but the test must not pass with nothing compared.
    int compared = 0;
    for (const QString& path : files) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray zipped = f.readAll();
        zip_error_t err;
        zip_error_init(&err);
        // The 0 means libzip does not take over the buffer, so zipped has to outlive the archive.
        zip_source_t* src = zip_source_buffer_create(zipped.constData(), zip_uint64_t(zipped.size()), 0, &err);
        // On success the archive owns the source and zip_discard releases it. On failure the
        // source is still ours, hence the free below.
        zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
        zip_error_fini(&err);
        if (!z) {
            if (src)
                zip_source_free(src);
            continue;
        }
        QByteArray bytes;
        zip_stat_t st;
        // The size is used only when libzip marks it as known, and parts of 64 MiB or more are
        // passed over.
        if (zip_stat(z, "word/document.xml", 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size < (64u << 20)) {
            if (zip_file_t* zf = zip_fopen(z, "word/document.xml", 0)) {
                bytes.resize(qsizetype(st.size));
                // A short read empties the buffer, so it ends in the same skip as a missing or too
                // large part.
                if (zip_fread(zf, bytes.data(), st.size) != zip_int64_t(st.size))
                    bytes.clear();
                zip_fclose(zf);
            }
        }
        zip_discard(z);
        if (bytes.isEmpty() || bytes.contains("<!DOCTYPE"))
            continue;
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        xmlDocPtr whole = xmlReadMemory(bytes.constData(), int(bytes.size()), "document.xml", nullptr, OPTIONS);
        // Runs of at least 4096 bytes here, against 64 in the tests above, with four pieces asked
        // for.
        xmlDocPtr cut = docx::detail::parse_in_pieces(bytes, "document.xml", OPTIONS, 4, 4096);
        if (!whole) {
            EXPECT_FALSE(cut);
        } else if (cut) {
            ++compared;
            // A plain comparison inside EXPECT_TRUE, so that a mismatch does not print two whole
            // parts.
            EXPECT_TRUE(dump(cut) == dump(whole));
            expect_owned(cut);
        }
        if (cut)
            xmlFreeDoc(cut);
        if (whole)
            xmlFreeDoc(whole);
    }
    EXPECT_GT(compared, 0);
}
