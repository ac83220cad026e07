// The package: what is kept byte for byte, atomic saves, and hostile input.

#include "common/doc_builder.h"
#include "docx/document.h"
#include "docx/package.h"
#include "docx/part_deflate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#if defined(__linux__)
#include <sched.h>
#endif

using fixtures::make_document;
using fixtures::p;

namespace {

QByteArray minimal_package(const QByteArray& document_xml, const QList<QPair<QString, QByteArray>>& extra = {})
{
    QList<QPair<QString, QByteArray>> entries = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Default Extension=\"png\" ContentType=\"image/png\"/></Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/></Relationships>"},
        {"word/document.xml", document_xml}};
    entries.append(extra);
    return docx::Package::write_zip(entries);
}

QString message_of(const QByteArray& bytes)
{
    try {
        docx::Document::from_bytes(bytes, "x.docx");
    } catch (const docx::DocxError& e) {
        return QString::fromUtf8(e.type_name()) + ": " + e.message();
    }
    return QString();
}

}  // namespace

TEST(Package, UnchangedPartsStayByteForByte)
{
    const QByteArray custom = "<root xmlns=\"urn:x\"><keep   spacing=\"as is\"/></root>";
    const QByteArray media("\x89PNG\r\n\x1a\nbinary\0data", 20);
    const QByteArray doc_xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\">"
        "<w:body><w:p><w:r><w:t>x</w:t></w:r></w:p></w:body></w:document>";
    const QByteArray bytes = minimal_package(doc_xml, {{"customXml/item1.xml", custom}, {"word/media/image1.png", media}});

    auto doc = docx::Document::from_bytes(bytes, "a.docx");
    // Read without change: the saved package is the original file.
    EXPECT_EQ(doc->save_to_bytes(), bytes);

    doc->paragraphs()[0].runs()[0].set_text(" y ");
    auto again = docx::Document::from_bytes(doc->save_to_bytes(), "b.docx");
    EXPECT_EQ(again->package().part_bytes("customXml/item1.xml"), custom);
    EXPECT_EQ(again->package().part_bytes("word/media/image1.png"), media);
    const QByteArray main = again->package().part_bytes("word/document.xml");
    // The root keeps the prefix that mc:Ignorable names, though nothing uses it.
    EXPECT_TRUE(main.contains("xmlns:w14="));
    EXPECT_TRUE(main.contains("mc:Ignorable=\"w14\""));
    EXPECT_TRUE(main.contains("<w:t xml:space=\"preserve\"> y </w:t>"));
    EXPECT_TRUE(main.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
}

TEST(Package, AttributeWritesChangeThePartOnlyWhenTheValueChanges)
{
    const QByteArray doc_xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:body><w:p><w:pPr><w:jc w:val=\"center\"/><w:spacing w:line=\"360\"/></w:pPr>"
        "<w:r><w:t>x</w:t></w:r></w:p></w:body></w:document>";
    const QByteArray bytes = minimal_package(doc_xml);

    auto doc = docx::Document::from_bytes(bytes, "a.docx");
    docx::Element ppr = doc->paragraphs()[0].properties();
    ppr.child("w:jc").set_attr("w:val", QStringLiteral("center"));
    ppr.child("w:spacing").set_attr("w:line", 360);
    EXPECT_EQ(doc->save_to_bytes(), bytes) << "the same values leave the package as it was";

    ppr.child("w:jc").set_attr("w:val", QStringLiteral("a&b<\"c\">"));
    ppr.child("w:spacing").set_attr("w:line", -240);
    ppr.child("w:spacing").set_attr("w:after", 0);
    auto again = docx::Document::from_bytes(doc->save_to_bytes(), "b.docx");
    const docx::Element saved = again->paragraphs()[0].properties();
    EXPECT_EQ(saved.child("w:jc").attr("w:val"), QStringLiteral("a&b<\"c\">"));
    EXPECT_EQ(saved.child("w:spacing").attr_int("w:line", 0), -240);
    EXPECT_EQ(saved.child("w:spacing").attr("w:after"), QStringLiteral("0"));
}

TEST(Package, AttributeValuesOfEveryLengthAndScriptRoundTrip)
{
    // Short values are kept inside their text node, longer ones apart; each
    // value here is written over the one before, on a new and on an
    // existing attribute, and read back before and after a save.
    const QString values[] = {
        QStringLiteral("0"),
        QStringLiteral("auto"),
        QStringLiteral("123456789012345"),   // the longest kept inside (15 bytes)
        QStringLiteral("1234567890123456"),  // one byte more
        QStringLiteral("宋体"),
        QStringLiteral("方正小标宋简体"),  // 21 bytes
        QString::fromUtf8("\xF0\x9F\x98\x80x"),  // outside the BMP
        QString(70, QLatin1Char('w')),
        QString(),
        QStringLiteral("a&b<\"c\">é"),
        QStringLiteral("1"),
    };
    auto doc = make_document(p("x"));
    docx::Paragraph paragraph = doc->paragraphs()[0];
    docx::Element ppr = paragraph.ensure_properties();
    docx::Element fonts = ppr.ensure_child("w:rPr").ensure_child("w:rFonts");
    for (const QString& v : values) {
        fonts.set_attr("w:eastAsia", v);  // the same attribute, rewritten
        docx::Element fresh = ppr.add_child("w:ind");  // a new attribute each time
        fresh.set_attr("w:left", v);
        EXPECT_EQ(fonts.attr("w:eastAsia"), v);
        EXPECT_EQ(fresh.attr("w:left"), v);
        docx::Element copy = fresh.deep_copy();
        fresh.remove();
        EXPECT_EQ(copy.attr("w:left"), v) << "a copy holds its own text";
        copy.remove();
        ppr.child("w:jc").remove();
        ppr.ensure_child("w:jc").set_attr("w:val", v);
    }
    auto again = docx::Document::from_bytes(doc->save_to_bytes(), "b.docx");
    const docx::Element saved = again->paragraphs()[0].properties();
    EXPECT_EQ(saved.child("w:rPr").child("w:rFonts").attr("w:eastAsia"), values[std::size(values) - 1]);
    EXPECT_EQ(saved.child("w:jc").attr("w:val"), values[std::size(values) - 1]);
    EXPECT_TRUE(saved.child("w:ind").empty());
}

TEST(Package, AtomicSaveKeepsTargetOnFailureAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    auto doc = make_document(p("内容"));
    const QString target = dir.filePath("out.docx");
    doc->save(target);
    auto reread = docx::Document::open(target);
    EXPECT_EQ(reread->paragraphs()[0].text(), QString("内容"));

    // A folder that does not exist: the save fails and writes nothing.
    EXPECT_THROW(doc->save(dir.filePath("missing/out.docx")), docx::SaveError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"out.docx"});

    // A read-only folder: the target keeps its old content.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray before = [&] { QFile f(target); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    doc->paragraphs()[0].runs()[0].set_text("改过");
    bool failed = false;
    try {
        doc->save(target);
    } catch (const docx::SaveError&) {
        failed = true;
    }
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (failed) {  // root may write anyway
        QFile f(target);
        f.open(QIODevice::ReadOnly);
        EXPECT_EQ(f.readAll(), before);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"out.docx"});
}

TEST(Package, HostileAndBrokenInputIsRefusedWithAMessage)
{
    const QByteArray body = "<w:body><w:p/></w:body>";
    const QByteArray ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* type;
    } cases[] = {
        {"not a zip", "plain text, not a package at all", "PackageError"},
        {"empty", QByteArray(), "PackageError"},
        {"ole", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\0'), "EncryptedDocumentError"},
        {"truncated", minimal_package("<w:document " + ns + ">" + body + "</w:document>").left(120), "PackageError"},
        {"doctype entity",
         minimal_package("<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                         "<w:document " + ns + "><w:body><w:p><w:r><w:t>&x;</w:t></w:r></w:p></w:body></w:document>"),
         "XmlError"},
        {"doctype after a comment",
         minimal_package("<?xml version=\"1.0\"?><!-- draft! --><!DOCTYPE w:document []>"
                         "<w:document " + ns + "><w:body><w:p/></w:body></w:document>"),
         "XmlError"},
        {"malformed xml", minimal_package("<w:document " + ns + "><w:body>"), "XmlError"},
        {"no main part", docx::Package::write_zip({{"[Content_Types].xml", "<Types/>"}}), "PackageError"},
        {"not wordml", minimal_package("<html/>"), "PackageError"},
        {"no body", minimal_package("<w:document " + ns + "/>"), "PackageError"},
        {"strict",
         minimal_package("<w:document xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\">" + body +
                         "</w:document>"),
         "UnsupportedFormatError"},
    };
    for (const Case& c : cases) {
        const QString msg = message_of(c.bytes);
        EXPECT_TRUE(msg.startsWith(QString(c.type) + ": ")) << c.what << " → " << msg.toStdString();
        // The message is for the user: Chinese text.
        EXPECT_TRUE(msg.contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"))) << c.what;
    }
}

TEST(Package, ZipBombIsRefusedQuickly)
{
    // 600 MB of zeros deflate to well under a megabyte.
    const QByteArray doc_xml = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                               "<w:body><w:p/></w:body></w:document>";
    QByteArray zeros(600 << 20, '\0');
    const QByteArray bomb = minimal_package(doc_xml, {{"word/media/zeros.bin", zeros}});
    zeros.clear();
    zeros.squeeze();
    QElapsedTimer t;
    t.start();
    const QString msg = message_of(bomb);
    EXPECT_TRUE(msg.startsWith("PackageError: ")) << msg.toStdString();
    EXPECT_LT(t.elapsed(), 5000);
}

namespace {

// A main part of `paragraphs` paragraphs whose text varies, so that it
// deflates into many chunks of differing content.
QByteArray long_document_xml(int paragraphs)
{
    QByteArray body;
    for (int i = 0; i < paragraphs; ++i)
        body += "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"" + QByteArray::number(20 + i % 7) +
                "\"/></w:rPr><w:t xml:space=\"preserve\">第" + QByteArray::number(i) + "段 正文内容 " +
                QByteArray::number(i * 7919 % 100003) + " 中文与 English &amp; 数字</w:t></w:r></w:p>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
           body + "</w:body></w:document>";
}

// A main part whose body children are of every kind the serialiser
// writes: comments, processing instructions, CDATA, text between children,
// namespaces declared on a child, values needing escapes, tabs and line
// breaks in attributes, empty elements.
QByteArray mixed_document_xml(int units)
{
    QByteArray body;
    for (int i = 0; i < units; ++i)
        body += "\n<!-- 注释 " + QByteArray::number(i) + " --><?pi a > b?>"
                "<w:p w:rsidR=\"a&amp;b&lt;c&gt;&quot;'\" w:x=\"tab&#9;nl&#10;cr&#13;\"><w:r><w:t xml:space=\"preserve\"> 甲 &amp; "
                "&lt;b&gt; \"q\" </w:t></w:r></w:p>"
                "<w:p xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:r><v:shape v:id=\"s" + QByteArray::number(i) +
                "\"><v:fill/></v:shape></w:r></w:p><w:p/><w:p><![CDATA[ <x> & ]]></w:p> text ";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
           body + "<w:sectPr/></w:body></w:document>";
}

// Saves `doc` with its main part marked changed and checks that the main
// part of the result inflates (CRC checked on reading) to exactly what the
// serialiser makes of the tree.
void expect_main_part_inflates_to_serialised(docx::Document& doc)
{
    const QByteArray expected = docx::Package::serialise_xml(doc.root().node()->doc);
    docx::mark_changed(doc.root().node(), false);
    const QByteArray saved = doc.save_to_bytes();
    auto again = docx::Package::from_bytes(saved, "again.docx");
    const QByteArray got = again->part_bytes("word/document.xml");
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the saved main part differs from the serialised tree";
}

}  // namespace

TEST(Package, ChangedPartsInflateToExactlyTheSerialisedTree)
{
    struct Case {
        const char* name;
        QByteArray xml;
        int threads;
    };
    // One chunk; many chunks deflated in order; the body written in ranges
    // and deflated on worker threads, plain and with every kind of node.
    const Case cases[] = {{"small", long_document_xml(3), 1},
                          {"chunked", long_document_xml(30000), 1},
                          {"chunked, threads", long_document_xml(30000), 4},
                          {"mixed nodes, threads", mixed_document_xml(800), 4},
                          {"mixed nodes, one thread", mixed_document_xml(800), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        docx::detail::set_deflate_threads(c.threads);
        auto doc = docx::Document::from_bytes(minimal_package(c.xml), "long.docx");
        // An edit of the kind formatters make, then the check.
        doc->paragraphs().front().properties().child("w:jc").set_attr("w:val", "center");
        expect_main_part_inflates_to_serialised(*doc);
    }
    docx::detail::set_deflate_threads(1);
}

#if defined(__linux__)
// Each test runs in a process of its own, so no other test has set the
// count here. A process confined to one core (taskset, a cpuset) parses and
// deflates on one thread.
TEST(Package, PartThreadsAreTheCoresTheProcessMayRunOn)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int confined = docx::detail::deflate_threads();
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(confined, 1);
    EXPECT_EQ(docx::detail::deflate_threads(), std::clamp(CPU_COUNT(&allowed), 1, 8));
}
#endif

TEST(Package, CorpusMainPartsInflateToExactlyTheSerialisedTree)
{
    const QStringList files = fixtures::corpus_files("word") + fixtures::corpus_files("zh");
    if (files.isEmpty())
        GTEST_SKIP() << "corpus not present";
    docx::detail::set_deflate_threads(4);
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        std::unique_ptr<docx::Document> doc;
        try {
            doc = docx::Document::from_bytes(f.readAll(), QFileInfo(path).fileName());
        } catch (const docx::DocxError&) {
            continue;  // the corpus test reports documents that do not open
        }
        if (doc->package().has_part("word/document.xml"))
            expect_main_part_inflates_to_serialised(*doc);
    }
    docx::detail::set_deflate_threads(1);
}

TEST(Package, DamagedDeflatedPartsAreRefused)
{
    const QByteArray good = minimal_package(long_document_xml(200));
    const QByteArray name = "word/document.xml";
    // Offsets of the main part's CRC in its local header and in the central directory.
    QList<qsizetype> crc_at;
    for (qsizetype pos = good.indexOf(name); pos >= 0; pos = good.indexOf(name, pos + 1)) {
        if (good.mid(pos - 30, 4) == QByteArray("PK\x03\x04", 4))
            crc_at << pos - 30 + 14;
        else if (good.mid(pos - 46, 4) == QByteArray("PK\x01\x02", 4))
            crc_at << pos - 46 + 16;
    }
    ASSERT_EQ(crc_at.size(), 2);
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
    };
    const Case cases[] = {
        {"wrong checksum", [&](QByteArray& b) { for (qsizetype at : crc_at) b[at] = char(b[at] ^ 0x5a); }},
        {"damaged data", [&](QByteArray& b) {
             const qsizetype data = crc_at.front() - 14 + 30 + name.size();
             for (int i = 40; i < 60; ++i)
                 b[data + i] = char(b[data + i] ^ 0xff);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bad = good;
        c.damage(bad);
        EXPECT_FALSE(message_of(bad).isEmpty());
    }
    EXPECT_TRUE(message_of(good).isEmpty());
}
