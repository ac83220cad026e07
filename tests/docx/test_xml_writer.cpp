// The part writer must write exactly what libxml2's document dump writes,
// for every kind of node a part holds, and leave to libxml2 what it does
// not write.

#include "common/doc_builder.h"
#include "docx/package.h"
#include "docx/xml_writer.h"

#include <QFile>
#include <QFileInfo>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

namespace {

// Neither blank texts nor CDATA sections are dropped or merged by these flags, so they reach the
// writer as nodes of their own.
constexpr int OPTIONS = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

// Gathers the output in memory. The pieces are appended in the order they come, so the result does
// not depend on how the writer splits them.
class Bytes : public docx::detail::XmlSink {
public:
    void write(const char* data, std::size_t len) override { bytes.append(data, qsizetype(len)); }
    QByteArray bytes;
};

QByteArray libxml2_dump(xmlDocPtr doc)
{
    xmlChar* buf = nullptr;
    int len = 0;
    // The encoding is named outright, so the expected bytes are UTF-8 even for the case whose
    // declaration says ISO-8859-1.
    xmlDocDumpMemoryEnc(doc, &buf, &len, "UTF-8");
    QByteArray out(reinterpret_cast<const char*>(buf), len);
    // libxml2 allocated the buffer, so xmlFree must release it, after the QByteArray has made its
    // copy.
    xmlFree(buf);
    return out;
}

// Writes `doc` and checks it against libxml2's dump; false when the writer
// gave up.
bool expect_written_as_libxml2(xmlDocPtr doc)
{
    Bytes written;
    // When the writer gives up, whatever it had already sent to the sink is dropped without a
    // comparison.
    if (!docx::detail::write_document(doc, written))
        return false;
    const QByteArray expected = libxml2_dump(doc);
    // The sizes are compared on their own because the message below shows only the first 2000
    // bytes of each side, and a difference may lie further on.
    EXPECT_EQ(written.bytes.size(), expected.size());
    EXPECT_TRUE(written.bytes == expected) << "written:\n"
                                           << written.bytes.left(2000).constData() << "\nlibxml2:\n"
                                           << expected.left(2000).constData();
    return true;
}

}  // namespace

TEST(XmlWriter, WritesEveryKindOfNodeAsLibxml2Does)
{
    struct Case {
        const char* name;
        const char* xml;
    };
    // A CDATA section cannot contain its own end mark, so the text a]]>b is given as two sections,
    // a]] and >b, which must be written as two again. The null entry stands for a text built in
    // the loop.
    const Case cases[] = {
        {"declaration with standalone",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a xmlns=\"urn:x\"><b/></a>"},
        {"standalone no, another encoding named", "<?xml version='1.0' encoding='ISO-8859-1' standalone='no'?><a/>"},
        {"no declaration, non-ASCII attribute", "<a t=\"宋体 中文\" u=\"é\">正文</a>"},
        {"escapes in texts and values",
         "<a v=\"a&amp;b&lt;c&gt;&quot;'\" w=\"tab&#9;nl&#10;cr&#13;\">x &amp; &lt;y&gt; \"q\" 'r' &#13; end</a>"},
        {"a value with a single quote only", "<a v=\"it's\"/>"},
        {"comments, processing instructions, CDATA",
         "<?top x?><!-- before --><a><!----><?pi?><?pi a > b?><![CDATA[]]><![CDATA[ <x> & ]]><![CDATA[a]]]]><![CDATA[>b]]>"
         "</a><!-- after -->"},
        {"namespaces declared on children, prefixed attributes",
         "<w:document xmlns:w=\"urn:w\" xmlns:r=\"urn:r\"><w:body><w:p xmlns:v=\"urn:v\" xmlns=\"urn:d\" "
         "r:id=\"rId1\" w:val=\"x\"><v:shape v:id=\"s\"><d/></v:shape></w:p><w:p xml:space=\"preserve\"/></w:body>"
         "</w:document>"},
        {"a namespace name with both quotes", "<a xmlns:q=\"urn:&quot;'\" q:v=\"1\"/>"},
        {"deep nesting", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray xml = c.xml ? QByteArray(c.xml) : QByteArray();
        if (!c.xml) {
            // Opens d elements numbered 0 to 2999, each inside the one before and followed by a
            // text, then closes them all. A writer that recursed per level would need 3000 frames.
            for (int i = 0; i < 3000; ++i)
                xml += "<d i=\"" + QByteArray::number(i) + "\">t";
            for (int i = 0; i < 3000; ++i)
                xml += "</d>";
        }
        // Without XML_PARSE_HUGE the depth limit of libxml2 would refuse the 3000 levels of the
        // last case.
        xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "case.xml", nullptr, OPTIONS | XML_PARSE_HUGE);
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(expect_written_as_libxml2(doc));
        xmlFreeDoc(doc);
    }
}

TEST(XmlWriter, WritesBuiltTreesAsLibxml2DoesAndLeavesTheOddOnesToIt)
{
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>("root"), nullptr);
    xmlDocSetRootElement(doc, root);
    // A text written without escapes, as libxml2 marks it, and an entity
    // reference in an attribute value.
    xmlNodePtr raw = xmlNewDocTextLen(doc, reinterpret_cast<const xmlChar*>("<raw/>"), 6);
    // libxml2 recognises such a text by the address of this static name, not by its letters, so a
    // copy of the string would not do. The six bytes then go out as <raw/> and not as
    // &lt;raw/&gt;.
    raw->name = xmlStringTextNoenc;
    xmlAddChild(root, raw);
    xmlAttrPtr a = xmlNewProp(root, reinterpret_cast<const xmlChar*>("v"), reinterpret_cast<const xmlChar*>("x"));
    // xmlNewReference strips the ampersand and the semicolon, so the node is named amp. The value
    // now has two children, a text and a reference, and is written as x&amp;.
    xmlAddChild(reinterpret_cast<xmlNodePtr>(a), xmlNewReference(doc, reinterpret_cast<const xmlChar*>("&amp;")));
    xmlAddChild(root, xmlNewReference(doc, reinterpret_cast<const xmlChar*>("&lt;")));
    EXPECT_TRUE(expect_written_as_libxml2(doc));

    // A node of another document: libxml2's to write; Package::serialise_xml
    // still gives libxml2's dump.
    xmlDocPtr other = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    xmlNodePtr foreign = xmlNewDocNode(other, nullptr, reinterpret_cast<const xmlChar*>("foreign"), nullptr);
    xmlAddChild(root, foreign);
    // Set after xmlAddChild, which moves an added node to the document of its parent and would
    // undo it.
    foreign->doc = other;
    Bytes written;
    EXPECT_FALSE(docx::detail::write_document(doc, written));
    // The node hangs under root and is freed with doc, after other is gone. Its pointer has to
    // name doc again by then, or the free would look up the dictionary of a freed document.
    foreign->doc = doc;
    EXPECT_EQ(docx::Package::serialise_xml(doc), libxml2_dump(doc));
    xmlFreeDoc(other);
    xmlFreeDoc(doc);
}

TEST(XmlWriter, WritesEveryXmlPartOfTheCorpusAsLibxml2Does)
{
    QStringList files;
    for (const char* folder : {"word", "zh", "zh-real", "templates", "strict"})
        files += fixtures::corpus_files(QString::fromLatin1(folder));
    if (files.isEmpty())
        GTEST_SKIP() << "corpus not present";
    int parts = 0;
    for (const QString& path : files) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        std::unique_ptr<docx::Package> package;
        try {
            package = docx::Package::from_bytes(f.readAll(), QFileInfo(path).fileName());
        } catch (const docx::DocxError&) {
            // A file that does not open as a package has no parts to compare and is passed over.
            continue;
        }
        for (const QString& name : package->part_names()) {
            // Relationship parts are XML too, despite their ending; media and other binary parts
            // are skipped.
            if (!name.endsWith(QLatin1String(".xml")) && !name.endsWith(QLatin1String(".rels")))
                continue;
            SCOPED_TRACE((path + QLatin1Char(':') + name).toStdString());
            docx::Element root;
            try {
                root = package->xml_root(name);
            } catch (const docx::DocxError&) {
                continue;
            }
            if (!root)
                continue;
            // For parts of real files, giving up counts as a failure as well, not only a
            // difference in the bytes.
            EXPECT_TRUE(expect_written_as_libxml2(root.node()->doc)) << "the writer gave the part up";
            ++parts;
        }
    }
    // Guards against a pass in which every file or part was skipped.
    EXPECT_GT(parts, 0);
}
