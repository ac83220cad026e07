// Headers, footers and page numbers written per section.
#include "common/doc_builder.h"
#include "core/format/header_footer_formatter.h"
#include "core/format/module_defaults.h"

#include <gtest/gtest.h>

#include "docx/units.h"

#include <QDate>

#include <functional>

using docx::HeaderFooterKind;
using docx::HeaderFooterType;
using quorvane::HeaderFooterFormatter;
namespace hf = quorvane::header_footer;

namespace {

// A paragraph that ends a section (the body's own w:sectPr ends the last one).
QString section_break(const QString& text)
{
    // A w:sectPr inside a paragraph's properties closes the section with that paragraph. The
    // header distance is 851 on purpose: the step writes 850 for its default of 15 mm, so the two
    // values tell an untouched section from a written one.
    return QStringLiteral("<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" "
                          "w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:pPr>"
                          "<w:r><w:t>%1</w:t></w:r></w:p>")
        .arg(text);
}

std::unique_ptr<docx::Document> document_with_sections(int count)
{
    QString body;
    // Makes count - 1 closing paragraphs, since the body's own w:sectPr supplies the last section.
    // For count = 3 the breaks carry 第1节 and 第2节 and the final paragraph lands in the third
    // section; a count of 1 or less gives a single section.
    for (int i = 0; i + 1 < count; ++i)
        body += section_break(QStringLiteral("第%1节").arg(i + 1));
    body += fixtures::p(QStringLiteral("最后一节"));
    return fixtures::make_document(body);
}

// Returns a changed copy and leaves the caller's map alone. The path is consumed from the left:
// "section_page_rules.body.page_position" takes out the section_page_rules map, recurses with
// "body.page_position", and puts the changed inner map back under its key on the way out. A
// missing inner map starts out empty, so it is created.
QVariantMap with(QVariantMap map, const QString& path, const QVariant& value)
{
    const int dot = path.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        map.insert(path, value);
        return map;
    }
    const QString head = path.left(dot);
    map.insert(head, with(map.value(head).toMap(), path.mid(dot + 1), value));
    return map;
}

// One description per direct run: "[begin]", "[separate]", "[end]",
// "{instruction text}" or the run's text.
QStringList describe(const docx::Paragraph& p)
{
    QStringList out;
    // Runs nested in other elements, such as a hyperlink, are not listed. A complex field shows up
    // as five entries: begin, instruction, separate, cached result and end.
    for (const docx::Run& r : p.runs()) {
        if (docx::Element fc = r.child("w:fldChar"))
            out << QStringLiteral("[%1]").arg(fc.attr("w:fldCharType"));
        else if (docx::Element instr = r.child("w:instrText"))
            out << QStringLiteral("{%1}").arg(instr.text());
        else
            out << r.text();
    }
    return out;
}

docx::Paragraph first_paragraph(docx::Element root) { return docx::Paragraph(root.child("w:p")); }

// header_footer() follows inheritance: for a section without a footer of its own it gives the one
// shown from an earlier section. Where it matters who owns the part, the tests ask
// own_header_footer() instead.
docx::Paragraph footer_paragraph(docx::Document& doc, int section, HeaderFooterKind kind = HeaderFooterKind::Default)
{
    return first_paragraph(doc.header_footer(section, HeaderFooterType::Footer, kind));
}
docx::Paragraph header_paragraph(docx::Document& doc, int section, HeaderFooterKind kind = HeaderFooterKind::Default)
{
    return first_paragraph(doc.header_footer(section, HeaderFooterType::Header, kind));
}

// Strips the braces that describe() adds but keeps the spaces inside them, so "{ PAGE \* Arabic }"
// becomes " PAGE \* Arabic ". A NUMPAGES field does not match the prefix.
QString page_instruction(const docx::Paragraph& p)
{
    for (const QString& d : describe(p))
        if (d.startsWith(QStringLiteral("{ PAGE")))
            return d.mid(1, d.size() - 2);
    return {};
}

// A section without the element gives an empty one, whose attributes read as empty strings. Checks
// for absence therefore use empty() or has_attr().
docx::Element pg_num_type(docx::Document& doc, int section)
{
    return doc.sections().at(static_cast<size_t>(section)).sect_pr.child("w:pgNumType");
}

// With the section rules off, the footer map decides the number format of each section, also in a
// document with several sections.
QVariantMap rules_off()
{
    return with(quorvane::default_header_footer_config(), QStringLiteral("section_page_rules.enabled"), false);
}

}  // namespace

TEST(HeaderFooterFormatter, AbsentEmptyOrDisabledMapChangesNothing)
{
    // An empty map counts as switched off: the top-level "enabled" has to be present and true
    // before anything is written. The other keys fall back to defaults, as MissingKeysUseDefaults
    // shows.
    const QVariantMap cases[] = {
        {},
        with(quorvane::default_header_footer_config(), QStringLiteral("enabled"), false),
    };
    for (const QVariantMap& config : cases) {
        auto doc = document_with_sections(2);
        EXPECT_EQ(HeaderFooterFormatter::format_document(*doc, config), 0);
        // No parts may have been created either; an unused header or footer part would still show
        // up among the roots.
        EXPECT_TRUE(doc->header_footer_roots().empty());
        for (const docx::Section& s : doc->sections()) {
            EXPECT_TRUE(s.sect_pr.child("w:pgNumType").empty());
            EXPECT_TRUE(s.sect_pr.child("w:titlePg").empty());
        }
    }
}

TEST(HeaderFooterFormatter, BothPartsDisabledStillFollowFirstPageFlag)
{
    QVariantMap config = quorvane::default_header_footer_config();
    config = with(config, QStringLiteral("header.enabled"), false);
    config = with(config, QStringLiteral("footer.enabled"), false);

    auto doc = document_with_sections(3);
    // An existing flag switched off by its value must end up plainly on.
    doc->sections()[1].sect_pr.ensure_child("w:titlePg").set_attr("w:val", QStringLiteral("0"));
    // The result is 0 although all three sections change. The return value counts sections whose
    // header or footer was handled, not those that merely received the first-page flag.
    EXPECT_EQ(HeaderFooterFormatter::format_document(*doc, with(config, QStringLiteral("first_page_different"), true)), 0);
    for (const docx::Section& s : doc->sections()) {
        ASSERT_FALSE(s.sect_pr.child("w:titlePg").empty());
        // In WordprocessingML an on/off element without w:val means "on", so the old "0" has to be
        // removed and not just overlooked.
        EXPECT_FALSE(s.sect_pr.child("w:titlePg").has_attr("w:val"));
        EXPECT_TRUE(s.sect_pr.child("w:pgNumType").empty());
        // The header distance belongs to the header part. With that part disabled the 851 from
        // section_break() stays.
        EXPECT_EQ(s.sect_pr.child("w:pgMar").attr("w:header"), QStringLiteral("851"));
    }
    EXPECT_TRUE(doc->header_footer_roots().empty());

    // Switched off, each section keeps the first-page setting it has (here:
    // the one just written).
    EXPECT_EQ(HeaderFooterFormatter::format_document(*doc, config), 0);
    for (const docx::Section& s : doc->sections())
        EXPECT_FALSE(s.sect_pr.child("w:titlePg").empty());
    // The same rule with header and footer enabled: a first_page_different of false neither adds
    // the flag to section 0 nor takes it from section 1.
    auto plain = document_with_sections(2);
    plain->sections()[1].sect_pr.ensure_child("w:titlePg");
    HeaderFooterFormatter::format_document(*plain, quorvane::default_header_footer_config());
    EXPECT_TRUE(plain->sections()[0].sect_pr.child("w:titlePg").empty());
    EXPECT_FALSE(plain->sections()[1].sect_pr.child("w:titlePg").empty());
}

TEST(HeaderFooterFormatter, DefaultConfigWritesHeaderFooterAndDistance)
{
    auto doc = document_with_sections(1);
    EXPECT_EQ(HeaderFooterFormatter::format_document(*doc, quorvane::default_header_footer_config()), 1);

    // Reading the document back after a save shows that the parts and their references were really
    // written, not only held in memory.
    auto reopened = fixtures::reopen(*doc);
    docx::Element sect_pr = reopened->sections()[0].sect_pr;
    EXPECT_EQ(sect_pr.child("w:pgMar").attr("w:header"), QStringLiteral("850"));  // 15 mm
    EXPECT_EQ(sect_pr.child("w:pgNumType").attr("w:start"), QStringLiteral("1"));
    EXPECT_EQ(sect_pr.child("w:pgNumType").attr("w:fmt"), QStringLiteral("decimal"));
    // No header text is configured and the document has no header: none is made.
    EXPECT_TRUE(reopened->own_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Default).empty());
    EXPECT_FALSE(reopened->own_header_footer(0, HeaderFooterType::Footer, HeaderFooterKind::Default).empty());

    docx::Paragraph footer = footer_paragraph(*reopened, 0);
    // The "1" between separate and end is the cached result that is displayed until the
    // application updates the field. The instruction carries the number format itself, in addition
    // to w:fmt on the section.
    EXPECT_EQ(describe(footer),
              (QStringList{"[begin]", "{ PAGE \\* Arabic }", "[separate]", "1", "[end]"}));
    EXPECT_EQ(footer.properties().child("w:jc").attr("w:val"), QStringLiteral("center"));
    for (const docx::Run& r : footer.runs()) {
        EXPECT_EQ(r.properties().child("w:rFonts").attr("w:eastAsia"), QStringLiteral("宋体"));
        // w:sz counts half-points, so 10 pt is stored as 20.
        EXPECT_EQ(r.properties().child("w:sz").attr("w:val"), QStringLiteral("20"));
        // Bold is switched off by an explicit 0. Leaving the element out would let a bold
        // paragraph or character style show through.
        EXPECT_EQ(r.properties().child("w:b").attr("w:val"), QStringLiteral("0"));
        // The colour 自动 writes no w:color element.
        EXPECT_TRUE(r.properties().child("w:color").empty());
    }
}

TEST(HeaderFooterFormatter, SectionWithoutPageMarginsGetsCompleteMargins)
{
    auto doc = fixtures::make_document(fixtures::p(QStringLiteral("正文")));
    docx::Element sect_pr = doc->sections()[0].sect_pr;
    // Forces the step to create w:pgMar instead of only changing w:header in an existing one.
    sect_pr.remove_children("w:pgMar");
    HeaderFooterFormatter::format_document(*doc, with(quorvane::default_header_footer_config(),
                                                      QStringLiteral("header.top_margin"), 20.5));
    docx::Element margins = doc->sections()[0].sect_pr.child("w:pgMar");
    EXPECT_EQ(margins.attr("w:header"), QString::number(docx::units::mm_to_twips(20.5)));
    // The schema requires all of these attributes on w:pgMar, so an element made just to hold
    // w:header would make the document invalid.
    for (const char* a : {"w:top", "w:right", "w:bottom", "w:left", "w:footer", "w:gutter"})
        EXPECT_TRUE(margins.has_attr(a)) << a;
}

TEST(HeaderFooterFormatter, RulesNeedTwoSections)
{
    // The arguments are the section's index, the number of sections and the section_page_rules
    // map. An empty optional means that no rule applies and the footer map is used. With one
    // section that is the answer even though the default rules are enabled.
    EXPECT_FALSE(hf::_section_rule_for_index(0, 1, quorvane::default_header_footer_config()
                                                        .value("section_page_rules").toMap()));
    EXPECT_FALSE(hf::_section_rule_for_index(0, 3, {}));
    EXPECT_FALSE(hf::_section_rule_for_index(1, 3, QVariantMap{{"enabled", false}}));
    // Naming a preface is not enough: without "enabled" the rules count as off.
    EXPECT_FALSE(hf::_section_rule_for_index(1, 3, QVariantMap{{"preface", QVariantMap{}}}));
    // Enabled rules without a body entry give a rule that is present but empty. That differs from
    // having no rule, so callers must test the optional itself and not whether the map is empty.
    auto absent_body = hf::_section_rule_for_index(2, 3, QVariantMap{{"enabled", true}});
    ASSERT_TRUE(absent_body);
    EXPECT_TRUE(absent_body->isEmpty());

    // One section: the footer map applies even though the preface asks for Roman.
    auto doc = document_with_sections(1);
    HeaderFooterFormatter::format_document(*doc, quorvane::default_header_footer_config());
    // The preface format would have given upperRoman here, so decimal shows that the footer map
    // was used.
    EXPECT_EQ(pg_num_type(*doc, 0).attr("w:fmt"), QStringLiteral("decimal"));
    EXPECT_EQ(page_instruction(footer_paragraph(*doc, 0)), QStringLiteral(" PAGE \\* Arabic "));
}

TEST(HeaderFooterFormatter, ThreeSectionsNumberPrefaceRomanAndBodyArabic)
{
    auto doc = document_with_sections(3);
    // The usual case: later sections show the first section's footer and header.
    doc->create_header_footer(0, HeaderFooterType::Footer, HeaderFooterKind::Default);
    doc->create_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Default);
    // The body now differs from the preface in alignment as well as in number format, so the copy
    // of the footer can be checked on both.
    QVariantMap config = with(quorvane::default_header_footer_config(), QStringLiteral("section_page_rules.body.page_position"),
                              QStringLiteral("右对齐"));
    // All three sections count as written, also the third, which ends up showing a footer that
    // belongs to the second.
    EXPECT_EQ(HeaderFooterFormatter::format_document(*doc, config), 3);

    auto out = fixtures::reopen(*doc);
    // These sections contain no chapter title, so the body is taken to start at section 1: section
    // 0 is the preface, sections 1 and 2 are the main matter.
    EXPECT_EQ(pg_num_type(*out, 0).attr("w:fmt"), QStringLiteral("upperRoman"));
    EXPECT_EQ(pg_num_type(*out, 0).attr("w:start"), QStringLiteral("1"));
    EXPECT_EQ(pg_num_type(*out, 1).attr("w:fmt"), QStringLiteral("decimal"));
    EXPECT_EQ(pg_num_type(*out, 1).attr("w:start"), QStringLiteral("1"));
    EXPECT_EQ(pg_num_type(*out, 2).attr("w:fmt"), QStringLiteral("decimal"));
    // No restart is added after the first body section: the body counts on.
    EXPECT_FALSE(pg_num_type(*out, 2).has_attr("w:start"));

    // The preface keeps its own footer; the body got a copy and shares it onwards.
    EXPECT_EQ(page_instruction(footer_paragraph(*out, 0)), QStringLiteral(" PAGE \\* ROMAN "));
    EXPECT_EQ(footer_paragraph(*out, 0).properties().child("w:jc").attr("w:val"), QStringLiteral("center"));
    // Section 1 showed the footer of section 0 before. Writing the Arabic field into that shared
    // part would have changed the preface as well, so the body needs a part of its own.
    EXPECT_FALSE(out->own_header_footer(1, HeaderFooterType::Footer, HeaderFooterKind::Default).empty());
    EXPECT_EQ(page_instruction(footer_paragraph(*out, 1)), QStringLiteral(" PAGE \\* Arabic "));
    EXPECT_EQ(footer_paragraph(*out, 1).properties().child("w:jc").attr("w:val"), QStringLiteral("right"));
    // Both calls must resolve to the same element: section 2 inherits the new body footer and has
    // no second copy.
    EXPECT_EQ(out->header_footer(2, HeaderFooterType::Footer, HeaderFooterKind::Default),
              out->header_footer(1, HeaderFooterType::Footer, HeaderFooterKind::Default));
    // Header settings are the same everywhere: the header stays shared.
    EXPECT_TRUE(out->own_header_footer(1, HeaderFooterType::Header, HeaderFooterKind::Default).empty());
}

TEST(HeaderFooterFormatter, SharedFooterStaysSharedWithoutRules)
{
    auto doc = document_with_sections(3);
    doc->create_header_footer(0, HeaderFooterType::Footer, HeaderFooterKind::Default);
    // All sections have the same footer settings here, so nothing calls for a separate part. The
    // count is still 3, although a single footer part was written.
    EXPECT_EQ(HeaderFooterFormatter::format_document(*doc, rules_off()), 3);
    EXPECT_TRUE(doc->own_header_footer(1, HeaderFooterType::Footer, HeaderFooterKind::Default).empty());
    EXPECT_TRUE(doc->own_header_footer(2, HeaderFooterType::Footer, HeaderFooterKind::Default).empty());
    // Exactly one field is expected. Three sections resolve to this part, and writing it once per
    // section must not add the number three times.
    EXPECT_EQ(describe(footer_paragraph(*doc, 0)),
              (QStringList{"[begin]", "{ PAGE \\* Arabic }", "[separate]", "1", "[end]"}));
    EXPECT_EQ(pg_num_type(*doc, 0).attr("w:start"), QStringLiteral("1"));
    // Only the first section gets a start value; a w:start on the later ones would begin the count
    // anew at each section break.
    for (int i : {1, 2}) {
        EXPECT_EQ(pg_num_type(*doc, i).attr("w:fmt"), QStringLiteral("decimal"));
        EXPECT_FALSE(pg_num_type(*doc, i).has_attr("w:start"));
    }
}

TEST(HeaderFooterFormatter, ExistingPageNumberingKeepsOtherAttributes)
{
    auto doc = document_with_sections(2);
    // w:chapStyle is an attribute the step has no setting for. It survives only if an existing
    // w:pgNumType is updated in place and not replaced.
    doc->sections()[0].sect_pr.ensure_child("w:pgNumType").set_attr("w:chapStyle", 1);
    doc->sections()[1].sect_pr.ensure_child("w:pgNumType").set_attr("w:start", 7);
    // page_start applies to the first section alone: 3 is written there, while section 1 keeps its
    // 7.
    HeaderFooterFormatter::format_document(*doc, with(rules_off(), QStringLiteral("footer.page_start"), 3));
    EXPECT_EQ(pg_num_type(*doc, 0).attr("w:chapStyle"), QStringLiteral("1"));
    EXPECT_EQ(pg_num_type(*doc, 0).attr("w:start"), QStringLiteral("3"));
    // A later section keeps the restart its author gave it.
    EXPECT_EQ(pg_num_type(*doc, 1).attr("w:start"), QStringLiteral("7"));
    EXPECT_EQ(pg_num_type(*doc, 1).attr("w:fmt"), QStringLiteral("decimal"));
}

TEST(HeaderFooterFormatter, HeaderBordersAndAlignment)
{
    // border and alignment are the panel's values; bottom and jc are the attributes expected in
    // the document. 外侧 and 内侧 come out as right and left because this part serves the odd pages,
    // and the last row's 两端对齐 comes out centred.
    struct Case {
        const char* border;
        const char* alignment;
        const char* bottom;
        const char* jc;
    } cases[] = {
        {"单横线", "左对齐", "single", "left"},
        {"双横线", "外侧", "double", "right"},
        {"虚线", "内侧", "single", "left"},
        {"无", "居右", "nil", "right"},
        {"单横线", "两端对齐", "single", "center"},
    };
    // With a header text the old text goes; with none it stays and takes the
    // look, keeping its own border unless a border is asked for.
    for (const Case& c : cases)
      for (const QString& content : {QStringLiteral("新页眉"), QString()}) {
        SCOPED_TRACE(c.border);
        SCOPED_TRACE(content.toStdString());
        auto doc = fixtures::make_document(fixtures::p(QStringLiteral("正文")));
        docx::Element root = doc->create_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Default);
        docx::Paragraph p = first_paragraph(root);
        docx::Element old = p.ensure_properties().ensure_child("w:pBdr");
        // A top border the settings never ask for. Whether it is still there afterwards tells if
        // the old border group was kept or replaced.
        old.add_child("w:top").set_attr("w:val", QStringLiteral("single"));
        p.add_run(QStringLiteral("旧页眉"));

        QVariantMap config = quorvane::default_header_footer_config();
        config = with(config, QStringLiteral("header.border_style"), QString::fromUtf8(c.border));
        config = with(config, QStringLiteral("header.alignment"), QString::fromUtf8(c.alignment));
        config = with(config, QStringLiteral("header.content"), content);
        HeaderFooterFormatter::format_document(*doc, config);

        docx::Paragraph header = header_paragraph(*doc, 0);
        // Configured text replaces the old run; empty content leaves the author's text in place
        // and only restyles it.
        EXPECT_EQ(header.text(), content.isEmpty() ? QStringLiteral("旧页眉") : content);
        EXPECT_EQ(header.properties().child("w:jc").attr("w:val"), QString::fromLatin1(c.jc));
        docx::Element borders = header.properties().child("w:pBdr");
        ASSERT_FALSE(borders.empty());
        // The one combination that leaves borders alone: the author's text is kept and no border
        // is asked for, so the top line remains.
        if (content.isEmpty() && QLatin1String(c.border) == QLatin1String("无")) {
            EXPECT_EQ(borders.child("w:top").attr("w:val"), QStringLiteral("single"));
            continue;
        }
        // In the remaining combinations the whole group is rewritten. The top border must be gone
        // and one w:bottom is left, also where that one says nil to suppress a line.
        ASSERT_EQ(borders.children().size(), 1u);
        docx::Element bottom = borders.child("w:bottom");
        EXPECT_EQ(bottom.attr("w:val"), QString::fromLatin1(c.bottom));
        if (QLatin1String(c.bottom) == QLatin1String("nil"))
            continue;
        // w:sz of a border counts eighths of a point, so 6 is a line of 0.75 pt; w:space is in
        // points.
        EXPECT_EQ(bottom.attr("w:sz"), QStringLiteral("6"));
        EXPECT_EQ(bottom.attr("w:space"), QStringLiteral("1"));
        EXPECT_EQ(bottom.attr("w:color"), QStringLiteral("auto"));
    }
}

TEST(HeaderFooterFormatter, HeaderTokensBecomeFieldsStyledAlike)
{
    auto doc = fixtures::make_document(fixtures::p(QStringLiteral("正文")));
    QVariantMap config = quorvane::default_header_footer_config();
    // Two tokens among literal text, with a tab between the halves. The tab must stay inside a
    // text run and not split it.
    config = with(config, QStringLiteral("header.content"), QStringLiteral("第{页码}页\t共{总页数}页"));
    config = with(config, QStringLiteral("header.font_name"), QStringLiteral("黑体"));
    config = with(config, QStringLiteral("header.font_size"), 10.5);
    config = with(config, QStringLiteral("header.color_name"), QStringLiteral("深红"));
    config = with(config, QStringLiteral("header.bold"), true);
    config = with(config, QStringLiteral("header.italic"), true);
    HeaderFooterFormatter::format_document(*doc, config);

    docx::Paragraph header = header_paragraph(*doc, 0);
    // Thirteen runs: three of text and two fields of five runs each. The fields of the header
    // carry no format switch, unlike the footer's page number.
    EXPECT_EQ(describe(header), (QStringList{"第", "[begin]", "{ PAGE }", "[separate]", "1", "[end]", "页\t共",
                                             "[begin]", "{ NUMPAGES }", "[separate]", "1", "[end]", "页"}));
    // Formatting is stored per run, so the field marks, the instruction and the cached result need
    // it as well. A field whose runs were left plain would show its number in another font or size
    // than the text around it.
    for (const docx::Run& r : header.runs()) {
        docx::Element rpr = r.properties();
        // A Chinese font goes to the East Asian slot; digits and Latin letters keep theirs.
        EXPECT_FALSE(rpr.child("w:rFonts").has_attr("w:ascii"));
        EXPECT_FALSE(rpr.child("w:rFonts").has_attr("w:hAnsi"));
        EXPECT_EQ(rpr.child("w:rFonts").attr("w:eastAsia"), QStringLiteral("黑体"));
        // 10.5 pt is 21 half-points, which is why sizes in steps of half a point can be stored
        // exactly.
        EXPECT_EQ(rpr.child("w:sz").attr("w:val"), QStringLiteral("21"));
        EXPECT_FALSE(rpr.child("w:b").empty());
        EXPECT_FALSE(rpr.child("w:b").has_attr("w:val"));
        EXPECT_FALSE(rpr.child("w:i").has_attr("w:val"));
        EXPECT_EQ(rpr.child("w:color").attr("w:val"), QStringLiteral("991B1B"));
    }
    // The instruction begins and ends with a space, and XML whitespace at the edges may be dropped
    // unless the element says preserve.
    for (const docx::Element& instr : header.descendants("w:instrText"))
        EXPECT_EQ(instr.attr("xml:space"), QStringLiteral("preserve"));
}

TEST(HeaderFooterFormatter, WriteTextWithFieldsHandlesEveryToken)
{
    auto doc = fixtures::make_document(fixtures::p(QString()));
    docx::Paragraph p = doc->paragraphs()[0];
    // Empties the paragraph first, so that the run positions checked below count from the first
    // written run.
    hf::_clear_paragraph(p);
    // Covers a date, a line break, two page tokens with nothing between them and a token that is
    // never closed. Adjacent tokens must not produce an empty text run, and the unclosed one stays
    // as literal text.
    hf::_write_text_with_fields(p, QStringLiteral("{日期}\n{页码}{页码}{总页数"));
    // The cached result of the date field is the current day in the same pattern as the
    // instruction, so the expected value has to be computed.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(describe(p), (QStringList{"[begin]", "{ DATE \\@ \"yyyy-MM-dd\" }", "[separate]", today, "[end]", "\n",
                                        "[begin]", "{ PAGE }", "[separate]", "1", "[end]",
                                        "[begin]", "{ PAGE }", "[separate]", "1", "[end]", "{总页数"}));
    // Runs 0 to 4 are the date field, so run 5 is the newline. It is stored as a w:br element,
    // because a raw newline in w:t would not break the line.
    EXPECT_EQ(p.runs()[5].children("w:br").size(), 1u);

    hf::_clear_paragraph(p);
    // Empty text writes no run at all, not a run with an empty string.
    hf::_write_text_with_fields(p, QString());
    EXPECT_TRUE(p.runs().empty());
}

TEST(HeaderFooterFormatter, FooterNoteWithDashFormat)
{
    auto doc = fixtures::make_document(fixtures::p(QStringLiteral("正文")));
    QVariantMap config = rules_off();
    config = with(config, QStringLiteral("footer.note"), QStringLiteral("内部资料"));
    // The dashes exist only as text around the field. The field switch stays Arabic, and the
    // dashed name gives the section the same decimal format as the plain one.
    config = with(config, QStringLiteral("footer.page_num_format"), QStringLiteral("阿拉伯数字（带短横线）"));
    config = with(config, QStringLiteral("footer.font_size"), 9);
    HeaderFooterFormatter::format_document(*doc, config);
    docx::Paragraph footer = footer_paragraph(*doc, 0);
    // The note comes first and carries its separating space in its own run.
    EXPECT_EQ(describe(footer), (QStringList{"内部资料 ", "- ", "[begin]", "{ PAGE \\* Arabic }", "[separate]", "1",
                                             "[end]", " -"}));
    // The size reaches the note and the dashes as well as the field: 9 pt is 18 half-points.
    for (const docx::Run& r : footer.runs())
        EXPECT_EQ(r.properties().child("w:sz").attr("w:val"), QStringLiteral("18"));
}

TEST(HeaderFooterFormatter, EveryPageNumberFormat)
{
    // Each name has to give a matching pair: the switch inside the PAGE field and w:fmt on the
    // section. For letters and Roman numerals the case of the switch selects the case of the
    // output, so roman gives iii and ROMAN gives III. The last row is a name without a format of
    // its own and falls back to Arabic and decimal.
    struct Case {
        const char* name;
        const char* field_switch;
        const char* fmt;
    } cases[] = {
        {"阿拉伯数字", "Arabic", "decimal"},
        {"阿拉伯数字（带短横线）", "Arabic", "decimal"},
        {"小写字母", "alphabetic", "lowerLetter"},
        {"大写字母", "ALPHABETIC", "upperLetter"},
        {"罗马数字", "ROMAN", "upperRoman"},
        {"罗马数字（小写）", "roman", "lowerRoman"},
        {"罗马数字（大写）", "ROMAN", "upperRoman"},
        {"中文数字", "CHINESENUM3", "chineseCounting"},
        {"中文数字（大写）", "CHINESENUM2", "chineseCountingThousand"},
        {"希腊字母", "Arabic", "decimal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = fixtures::make_document(fixtures::p(QStringLiteral("正文")));
        HeaderFooterFormatter::format_document(
            *doc, with(rules_off(), QStringLiteral("footer.page_num_format"), QString::fromUtf8(c.name)));
        EXPECT_EQ(page_instruction(footer_paragraph(*doc, 0)),
                  QStringLiteral(" PAGE \\* %1 ").arg(QString::fromLatin1(c.field_switch)));
        EXPECT_EQ(pg_num_type(*doc, 0).attr("w:fmt"), QString::fromLatin1(c.fmt));
    }
}

TEST(HeaderFooterFormatter, RunStyleSizesAndColours)
{
    struct Case {
        double size;
        const char* sz;  // nullptr: no w:sz
        const char* colour;
        const char* color_val;  // nullptr: colour left as it was ("FF00FF")
    } cases[] = {
        {10, "20", "黑色", "000000"}, {10.5, "21", "自动", nullptr}, {9, "18", "橙色", "EA580C"},
        {0, nullptr, "品红", nullptr}, {7.75, "15", "蓝色", "2563EB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The run starts out bold, coloured and at 20 pt, so the checks can tell a value that was
        // set or removed from one that was left alone.
        auto doc = fixtures::make_document(
            fixtures::p(QStringLiteral("文字"), {}, {}, QStringLiteral("<w:b/><w:color w:val=\"FF00FF\"/><w:sz w:val=\"40\"/>")));
        docx::Run run = doc->paragraphs()[0].runs()[0];
        // The last two arguments are bold and italic: bold is to be switched off explicitly and
        // italic switched on.
        hf::_set_run_style(run, QStringLiteral("楷体"), c.size, QString::fromUtf8(c.colour), false, true);
        docx::Element rpr = run.properties();
        EXPECT_EQ(rpr.child("w:b").attr("w:val"), QStringLiteral("0"));
        EXPECT_FALSE(rpr.child("w:i").empty());
        EXPECT_FALSE(rpr.child("w:i").has_attr("w:val"));
        // A size of 0 removes the existing w:sz, so the run falls back to its style's size and
        // does not keep the 40. Otherwise exactly one element remains, and fractions of a
        // half-point are cut off: 7.75 pt is 15.5 half-points and is stored as 15.
        EXPECT_EQ(rpr.children("w:sz").size(), c.sz ? 1u : 0u);
        if (c.sz) {
            EXPECT_EQ(rpr.child("w:sz").attr("w:val"), QString::fromLatin1(c.sz));
        }
        // 自动 and a colour name that is not in the table, such as 品红, both leave the old colour
        // standing.
        EXPECT_EQ(rpr.child("w:color").attr("w:val"), QString::fromLatin1(c.color_val ? c.color_val : "FF00FF"));
        EXPECT_EQ(run.text(), QStringLiteral("文字"));
    }
}

TEST(HeaderFooterFormatter, HyperlinkAndOtherChildrenStay)
{
    auto doc = fixtures::make_document(fixtures::p(QStringLiteral("正文")));
    docx::Element root = doc->create_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Default);
    docx::Paragraph p = first_paragraph(root);
    p.add_run(QStringLiteral("旧"));
    // The link's run is a child of w:hyperlink and not of the paragraph, which is what protects it
    // when the direct runs are cleared.
    docx::Element link = p.append_child("w:hyperlink");
    link.set_attr("w:anchor", QStringLiteral("top"));
    docx::Element link_run = link.append_child("w:r");
    link_run.append_child("w:t").set_text(QStringLiteral("链接"));
    p.append_child("w:bookmarkStart").set_attr("w:id", 0);
    // A second paragraph and the first-page header are not touched.
    root.append_child("w:p").append_child("w:r").append_child("w:t").set_text(QStringLiteral("第二段"));

    HeaderFooterFormatter::format_document(
        *doc, with(quorvane::default_header_footer_config(), QStringLiteral("header.content"), QStringLiteral("新页眉")));

    docx::Paragraph header = header_paragraph(*doc, 0);
    // The old direct run is gone, the link's text is still there, and the new text follows it.
    EXPECT_EQ(header.text(), QStringLiteral("链接新页眉"));
    // The new run is appended at the very end, behind the bookmark as well, so the order of the
    // kept children does not change.
    EXPECT_EQ(header.children().back().tag(), QStringLiteral("w:r"));
    EXPECT_FALSE(header.child("w:bookmarkStart").empty());
    // root was taken before formatting and still refers to the live part, because the step edits
    // the existing part and does not create another.
    EXPECT_EQ(docx::Paragraph(root.children("w:p").at(1)).text(), QStringLiteral("第二段"));
}

TEST(HeaderFooterFormatter, OddEvenPagesWriteEvenPartsAndSetting)
{
    {
        auto doc = document_with_sections(2);
        QVariantMap config = with(quorvane::default_header_footer_config(), QStringLiteral("odd_even_different"), true);
        config = with(config, QStringLiteral("header.content"), QStringLiteral("论文"));
        // The count is of sections, not parts: with even pages apart each section has separate odd
        // and even parts to fill, yet the result is 2.
        EXPECT_EQ(HeaderFooterFormatter::format_document(*doc, config), 2);
        auto out = fixtures::reopen(*doc);
        // Word looks at even headers and footers only while this document-wide setting is on, so
        // writing the even parts without it would have no visible effect.
        EXPECT_FALSE(out->settings().child("w:evenAndOddHeaders").empty());
        EXPECT_FALSE(out->settings().child("w:evenAndOddHeaders").has_attr("w:val"));
        EXPECT_FALSE(out->own_header_footer(0, HeaderFooterType::Footer, HeaderFooterKind::Even).empty());
        EXPECT_EQ(header_paragraph(*out, 0, HeaderFooterKind::Even).text(), QStringLiteral("论文"));
        // Section 1 has the same header settings as section 0, so reading the resolved header is
        // enough here, whichever section owns the part.
        EXPECT_EQ(header_paragraph(*out, 1, HeaderFooterKind::Even).text(), QStringLiteral("论文"));
        // The section rules apply to even pages exactly as to odd ones: Roman in the preface,
        // Arabic in the body.
        EXPECT_EQ(page_instruction(footer_paragraph(*out, 0, HeaderFooterKind::Even)), QStringLiteral(" PAGE \\* ROMAN "));
        EXPECT_EQ(page_instruction(footer_paragraph(*out, 1, HeaderFooterKind::Even)), QStringLiteral(" PAGE \\* Arabic "));
        EXPECT_EQ(page_instruction(footer_paragraph(*out, 0)), QStringLiteral(" PAGE \\* ROMAN "));
    }
    {
        // The counterpart: with the option off and a document that has no even pages of its own,
        // neither the setting nor any even part may appear.
        auto doc = document_with_sections(2);
        HeaderFooterFormatter::format_document(*doc, quorvane::default_header_footer_config());
        EXPECT_TRUE(doc->settings().child("w:evenAndOddHeaders").empty());
        for (int i : {0, 1}) {
            EXPECT_TRUE(doc->own_header_footer(i, HeaderFooterType::Footer, HeaderFooterKind::Even).empty());
            EXPECT_TRUE(doc->own_header_footer(i, HeaderFooterType::Header, HeaderFooterKind::Even).empty());
        }
    }
}

TEST(HeaderFooterFormatter, EvenPagesTheDocumentAlreadyHasGetThePageNumberToo)
{
    // The setting is off, but the document shows even pages apart: those
    // keep showing the page number the odd pages get.
    auto doc = document_with_sections(2);
    // This is the document's own setting. The configuration passed below leaves odd_even_different
    // off.
    doc->settings().ensure_child("w:evenAndOddHeaders");
    for (int i : {0, 1})
        doc->create_header_footer(i, HeaderFooterType::Footer, HeaderFooterKind::Even);
    EXPECT_EQ(HeaderFooterFormatter::format_document(*doc, quorvane::default_header_footer_config()), 2);
    auto out = fixtures::reopen(*doc);
    // An option that is off does not remove the author's setting; it only refrains from adding
    // one.
    EXPECT_FALSE(out->settings().child("w:evenAndOddHeaders").empty());
    EXPECT_EQ(page_instruction(footer_paragraph(*out, 0, HeaderFooterKind::Even)), QStringLiteral(" PAGE \\* ROMAN "));
    EXPECT_EQ(page_instruction(footer_paragraph(*out, 1, HeaderFooterKind::Even)), QStringLiteral(" PAGE \\* Arabic "));
    EXPECT_EQ(page_instruction(footer_paragraph(*out, 1)), QStringLiteral(" PAGE \\* Arabic "));
}

TEST(HeaderFooterFormatter, MissingKeysUseDefaults)
{
    // The lookup falls back key by key: no header, footer or section_page_rules map is supplied,
    // yet distance, format, size and font come out as in the full default configuration.
    auto doc = fixtures::make_document(fixtures::p(QStringLiteral("正文")));
    // Only the top-level switch: header and footer are on with their defaults.
    EXPECT_EQ(HeaderFooterFormatter::format_document(*doc, QVariantMap{{"enabled", true}}), 1);
    EXPECT_EQ(doc->sections()[0].sect_pr.child("w:pgMar").attr("w:header"), QStringLiteral("850"));
    docx::Paragraph footer = footer_paragraph(*doc, 0);
    EXPECT_EQ(page_instruction(footer), QStringLiteral(" PAGE \\* Arabic "));
    EXPECT_EQ(footer.runs()[0].properties().child("w:sz").attr("w:val"), QStringLiteral("20"));
    EXPECT_EQ(footer.runs()[0].properties().child("w:rFonts").attr("w:eastAsia"), QStringLiteral("宋体"));
}

TEST(HeaderFooterFormatter, OddPageReferenceIsThePrimaryOne)
{
    auto doc = fixtures::make_document(fixtures::p(QStringLiteral("正文")));
    // Keeps a handle on the existing part, so that the last check can tell whether this part was
    // filled or a new one was made.
    docx::Element old = doc->create_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Default);
    docx::Paragraph(old.child("w:p")).add_run(QStringLiteral("旧页眉"));
    docx::Element sect_pr = doc->sections()[0].sect_pr;
    // "odd" is not among the values the schema knows for w:type, which are default, first and
    // even. A lookup for "default" alone would miss this reference.
    sect_pr.child("w:headerReference").set_attr("w:type", QStringLiteral("odd"));

    HeaderFooterFormatter::format_document(
        *doc, with(quorvane::default_header_footer_config(), QStringLiteral("header.content"), QStringLiteral("新")));
    // One reference has to remain, with its type corrected. A second one of type default beside
    // the old one would leave the section with two primary headers.
    ASSERT_EQ(sect_pr.children("w:headerReference").size(), 1u);
    EXPECT_EQ(sect_pr.child("w:headerReference").attr("w:type"), QStringLiteral("default"));
    EXPECT_EQ(docx::Paragraph(old.child("w:p")).text(), QStringLiteral("新"));
}

namespace {

// A thesis in six sections: the cover, the declaration, the abstract, the
// contents, then two chapters. Every section but the cover shows the footer
// "－ PAGE －" and the header "某某大学本科毕业论文" of the declaration.
std::unique_ptr<docx::Document> sectioned_thesis()
{
    // Five closing paragraphs and the body's own w:sectPr make sections 0 to 5. The chapter line
    // under 目录 is a contents entry with a tab and a page number, not a heading, so it must not be
    // taken for the first chapter.
    auto doc = fixtures::make_document(
        fixtures::p(QStringLiteral("某某大学")) + fixtures::p(QStringLiteral("本科毕业论文")) +
        section_break(QStringLiteral("2024年5月")) + fixtures::p(QStringLiteral("独创性声明")) +
        section_break(QStringLiteral("本人声明所呈交的论文是本人独立完成的。")) +
        fixtures::p(QStringLiteral("摘要"), QStringLiteral("Heading1")) +
        section_break(QStringLiteral("本文研究排版。")) + fixtures::p(QStringLiteral("目录")) +
        section_break(QStringLiteral("第1章 绪论\t1")) + fixtures::p(QStringLiteral("第1章 绪论"), QStringLiteral("Heading1")) +
        section_break(QStringLiteral("正文。")) + fixtures::p(QStringLiteral("第2章 方法"), QStringLiteral("Heading1")) +
        fixtures::p(QStringLiteral("正文。")));
    // The parts are attached to section 1. Sections 2 to 5 show them by inheritance, while the
    // cover in front of them has none.
    docx::Element header = doc->create_header_footer(1, HeaderFooterType::Header, HeaderFooterKind::Default);
    docx::Paragraph(header.child("w:p")).add_run(QStringLiteral("某某大学本科毕业论文"));
    docx::Element footer = doc->create_header_footer(1, HeaderFooterType::Footer, HeaderFooterKind::Default);
    docx::Paragraph fp(footer.child("w:p"));
    fp.add_run(QStringLiteral("－"));
    // The instruction is passed without outer spaces and is stored with one on each side. The
    // cached 4 is a recognisable value for checking that the displayed result is kept.
    hf::_add_field(fp, QStringLiteral("PAGE \\* MERGEFORMAT"), QStringLiteral("4"));
    fp.add_run(QStringLiteral("－"));
    return doc;
}

// Joins the direct paragraphs without a separator: two paragraphs "a" and "b" give "ab". Text
// inside tables is not included.
QString part_text(const docx::Element& root)
{
    QString text;
    for (const docx::Element& p : root.children("w:p"))
        text += docx::Paragraph(p).text();
    return text;
}

}  // namespace

TEST(HeaderFooterFormatter, ThesisSectionsKeepTheirTextsAndTheCoverStaysUnnumbered)
{
    auto doc = sectioned_thesis();
    const QVariantMap config = quorvane::default_header_footer_config();
    // Six sections less the cover and the declaration.
    EXPECT_EQ(HeaderFooterFormatter::format_document(*doc, config), 4);
    auto out = fixtures::reopen(*doc);

    // The cover shows no header or footer, the declaration keeps its own as
    // they were: neither gets a page number or numbering.
    EXPECT_TRUE(out->own_header_footer(0, HeaderFooterType::Footer, HeaderFooterKind::Default).empty());
    EXPECT_TRUE(out->own_header_footer(0, HeaderFooterType::Header, HeaderFooterKind::Default).empty());
    EXPECT_TRUE(pg_num_type(*out, 0).empty());
    EXPECT_TRUE(pg_num_type(*out, 1).empty());
    // MERGEFORMAT without a format switch is the author's original instruction. The abstract after
    // it inherited this very footer, so its Roman switch must have gone into a copy.
    EXPECT_EQ(page_instruction(footer_paragraph(*out, 1)), QStringLiteral(" PAGE \\* MERGEFORMAT "));
    // Abstract and contents are front matter (roman), the chapters the body
    // (arabic), which restarts at 1 where the first chapter begins.
    const char* formats[] = {"", "", "upperRoman", "upperRoman", "decimal", "decimal"};
    // Only the first section of each part restarts: the abstract and the first chapter at 1, while
    // the contents and the second chapter count on. A missing w:start reads as an empty string, so
    // "" checks for its absence.
    const char* starts[] = {"", "", "1", "", "1", ""};
    for (int i = 2; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pg_num_type(*out, i).attr("w:fmt"), QString::fromLatin1(formats[i]));
        EXPECT_EQ(pg_num_type(*out, i).attr("w:start"), QString::fromLatin1(starts[i]));
        // The author's header text and the footer's wording stay; the
        // number takes the format of its part of the thesis.
        EXPECT_EQ(part_text(out->header_footer(i, HeaderFooterType::Header, HeaderFooterKind::Default)),
                  QStringLiteral("某某大学本科毕业论文"));
        const docx::Paragraph footer = footer_paragraph(*out, i);
        // The text contains the cached field result. It is still 4 because the step changes the
        // instruction and leaves the result to be recalculated by the application.
        EXPECT_EQ(footer.text(), QStringLiteral("－4－"));
        // The format switch is inserted directly after PAGE, ahead of the switches already there.
        EXPECT_EQ(page_instruction(footer), i < 4 ? QStringLiteral(" PAGE \\* ROMAN \\* MERGEFORMAT ")
                                                  : QStringLiteral(" PAGE \\* Arabic \\* MERGEFORMAT "));
    }
}

TEST(HeaderFooterFormatter, CoverSharingItsSectionKeepsAnUnnumberedFirstPage)
{
    // Cover, page break, abstract, chapter: one section, no footer yet.
    auto doc = fixtures::make_document(
        fixtures::p(QStringLiteral("某某大学本科毕业论文")) + "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>" +
        fixtures::p(QStringLiteral("摘要")) + fixtures::p(QStringLiteral("本文研究排版。")) +
        fixtures::p(QStringLiteral("第1章 绪论"), QStringLiteral("Heading1")) + fixtures::p(QStringLiteral("正文。")));
    // The cover cannot be skipped as a section of its own here, so the section counts as written
    // and the cover is exempted through its first page.
    EXPECT_EQ(HeaderFooterFormatter::format_document(*doc, quorvane::default_header_footer_config()), 1);
    auto out = fixtures::reopen(*doc);
    EXPECT_FALSE(out->sections()[0].sect_pr.child("w:titlePg").empty());
    // A separate first-page footer has to exist and be without a field. It takes the place of the
    // numbered default footer on the cover page.
    const docx::Element first = out->own_header_footer(0, HeaderFooterType::Footer, HeaderFooterKind::First);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first.descendants("w:instrText").empty()) << "the cover page shows no number";
    // Although there is an abstract, the number is Arabic: with a single section the preface rule
    // does not apply.
    EXPECT_EQ(page_instruction(footer_paragraph(*out, 0)), QStringLiteral(" PAGE \\* Arabic "));
}

TEST(HeaderFooterFormatter, FooterTextWithoutNumberStaysAndTheNumberFollows)
{
    auto doc = fixtures::make_document(fixtures::p(QStringLiteral("正文")));
    docx::Element footer = doc->create_header_footer(0, HeaderFooterType::Footer, HeaderFooterKind::Default);
    // Text without a page field, such as a motto. The step must neither overwrite it nor append
    // the number to the same line.
    docx::Paragraph(footer.child("w:p")).add_run(QStringLiteral("厚德博学"));
    HeaderFooterFormatter::format_document(*doc, quorvane::default_header_footer_config());
    const std::vector<docx::Element> paragraphs =
        doc->header_footer(0, HeaderFooterType::Footer, HeaderFooterKind::Default).children("w:p");
    // The paragraph count is asserted before both are indexed: the old text stays first and the
    // number gets a new paragraph below it.
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(docx::Paragraph(paragraphs[0]).text(), QStringLiteral("厚德博学"));
    EXPECT_EQ(page_instruction(docx::Paragraph(paragraphs[1])), QStringLiteral(" PAGE \\* Arabic "));
}

TEST(HeaderFooterFormatter, ListsOfSymbolsFiguresAndTablesBeforeTheFirstChapterStayRoman)
{
    // A list of symbols, figures or tables after the contents, titled at
    // outline level 1 like a chapter, is front matter: the arabic numbering
    // restarts at the first chapter, not at the list.
    const QString outline = QStringLiteral("<w:outlineLvl w:val=\"0\"/>");
    // Each title must be recognised by its wording, because its outline level is the same as that
    // of the abstract, the contents and the chapter.
    for (const char* title : {"主要符号对照表", "符号对照表", "主要符号说明", "主要符号表", "图目录", "表目录"}) {
        SCOPED_TRACE(title);
        // The sections are 0 cover, 1 abstract, 2 contents, 3 the list and 4 the first chapter.
        // Outline value 0 in the XML is level 1.
        auto doc = fixtures::make_document(
            fixtures::p(QStringLiteral("某某大学硕士学位论文")) + section_break(QStringLiteral("2024年5月")) +
            fixtures::p(QStringLiteral("摘  要"), {}, outline) + section_break(QStringLiteral("本文研究排版。")) +
            fixtures::p(QStringLiteral("目  录"), {}, outline) + section_break(QStringLiteral("第一章 绪论\t1")) +
            fixtures::p(QString::fromUtf8(title), {}, outline) + section_break(QStringLiteral("图1.1 结构\t1")) +
            fixtures::p(QStringLiteral("第一章 绪论"), {}, outline) + fixtures::p(QStringLiteral("正文。")));
        HeaderFooterFormatter::format_document(*doc, quorvane::default_header_footer_config());
        auto out = fixtures::reopen(*doc);
        EXPECT_EQ(pg_num_type(*out, 3).attr("w:fmt"), QStringLiteral("upperRoman"));
        // The list continues the count of the contents before it; a start value here would restart
        // the Roman numbers in the middle of the front matter.
        EXPECT_FALSE(pg_num_type(*out, 3).has_attr("w:start"));
        EXPECT_EQ(pg_num_type(*out, 4).attr("w:fmt"), QStringLiteral("decimal"));
        EXPECT_EQ(pg_num_type(*out, 4).attr("w:start"), QStringLiteral("1"));
    }
}

TEST(HeaderFooterFormatter, HandLaidPagesSharingANumberedSectionGetOneOfTheirOwn)
{
    // A page break in a paragraph of its own, so a section break can take over that paragraph.
    const QString page_break = QStringLiteral("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>");
    const QString cover = fixtures::p(QStringLiteral("某某大学本科毕业论文")) + page_break;
    const QString title_page = fixtures::p(QStringLiteral("题目：排版研究")) + fixtures::p(QStringLiteral("学院：计算机学院")) +
                               fixtures::p(QStringLiteral("学生姓名：张三"));
    const QString rest = fixtures::p(QStringLiteral("摘要")) + fixtures::p(QStringLiteral("本文研究排版。")) +
                         fixtures::p(QStringLiteral("第1章 绪论"), QStringLiteral("Heading1")) +
                         fixtures::p(QStringLiteral("正文。"));
    // The cases share the cover and vary what stands between the title page and the abstract. A
    // section of its own is made only where a page break, possibly followed by empty paragraphs,
    // directly precedes a recognised abstract title.
    struct Case {
        const char* name;
        QString body;
        bool own_section;  // the title page ends with a section break of its own
    };
    const Case cases[] = {
        {"title page ending with a page break", cover + title_page + page_break + rest, true},
        {"title page ending with a page break and empty lines", cover + title_page + page_break +
                                                                    fixtures::p(QString()) + rest, true},
        {"title page running into the abstract", cover + title_page + rest, false},
        {"a table between the break and the abstract",
         cover + title_page + page_break + "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>" + rest, false},
        {"the cover alone before the abstract", cover + rest, false},
        // No abstract title: the page before the chapter may be a run-in abstract.
        {"a run-in abstract after the page break",
         cover + title_page + page_break + fixtures::p(QStringLiteral("摘要：本文研究排版。")) +
             fixtures::p(QStringLiteral("第1章 绪论"), QStringLiteral("Heading1")) + fixtures::p(QStringLiteral("正文。")),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = fixtures::make_document(c.body);
        const int breaks_before = doc->root().descendants("w:br").size();
        // Each page break and each section after the first begins a new page. In the first case
        // that is 2 breaks + 1 section - 1 = 2 before and 1 break + 2 sections - 1 = 2 after,
        // since the section break replaces one page break.
        const int pages_before = breaks_before + static_cast<int>(doc->sections().size()) - 1;
        HeaderFooterFormatter::format_document(*doc, quorvane::default_header_footer_config());
        auto out = fixtures::reopen(*doc);
        const std::vector<docx::Section> sections = out->sections();
        // Page and section breaks together: the pages stay as they were.
        EXPECT_EQ(static_cast<int>(out->root().descendants("w:br").size() + sections.size()) - 1, pages_before);
        // Where there is no clear border nothing is split. The section stays whole, and only its
        // first page is kept apart for the cover.
        if (!c.own_section) {
            ASSERT_EQ(sections.size(), 1u);
            EXPECT_FALSE(sections[0].sect_pr.child("w:titlePg").empty()) << "the cover keeps a distinct first page";
            continue;
        }
        ASSERT_EQ(sections.size(), 2u);
        // The section break stands where the page break was, at the end of
        // the title page; the cover's own page break stays.
        EXPECT_EQ(sections[0].paragraph.text(), QString());
        // A page break left beside the section break would add a blank page.
        EXPECT_TRUE(sections[0].paragraph.descendants("w:br").empty());
        // Two breaks went in with the title page; the one that remains is the cover's.
        EXPECT_EQ(out->root().descendants("w:br").size(), 1u);
        // Cover and title page show no page number, nor any footer.
        for (HeaderFooterKind kind : {HeaderFooterKind::Default, HeaderFooterKind::First})
            EXPECT_TRUE(out->own_header_footer(0, HeaderFooterType::Footer, kind).empty());
        EXPECT_TRUE(pg_num_type(*out, 0).empty());
        // The abstract's section begins on a new page and is numbered from 1,
        // on every page: the distinct first page went with the cover.
        EXPECT_EQ(sections[1].sect_pr.child("w:type").attr("w:val"), QStringLiteral("nextPage"));
        // With the flag still set, the abstract would count as a distinct first page and show no
        // number.
        EXPECT_TRUE(sections[1].sect_pr.child("w:titlePg").empty());
        EXPECT_EQ(pg_num_type(*out, 1).attr("w:start"), QStringLiteral("1"));
        // The abstract shares this section with the first chapter, so the section is numbered as
        // body: Arabic, although the document now has two sections.
        EXPECT_EQ(page_instruction(footer_paragraph(*out, 1)), QStringLiteral(" PAGE \\* Arabic "));
        // The new section break is a copy of the section's properties; the
        // type stands where the schema puts it, before the page size.
        auto tags = [](const docx::Element& sect_pr) {
            QStringList out;
            // Lists the children in document order, because the schema fixes their sequence and a
            // misplaced w:type would make the properties invalid.
            for (docx::Element e = sect_pr.first_child(); e; e = e.next())
                out << e.tag();
            return out;
        };
        // The copy holds page size and margins only. A w:titlePg or w:pgNumType in it would give
        // the hand-laid pages settings meant for the numbered section.
        EXPECT_EQ(tags(sections[0].sect_pr), QStringList({QStringLiteral("w:pgSz"), QStringLiteral("w:pgMar")}));
        const QStringList rest_tags = tags(sections[1].sect_pr);
        EXPECT_EQ(rest_tags.indexOf(QStringLiteral("w:type")) + 1, rest_tags.indexOf(QStringLiteral("w:pgSz")))
            << rest_tags.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(HeaderFooterFormatter, FormRunningIntoTheAbstractKeepsItsSectionUnnumbered)
{
    // Cover; then a grading form whose last page the abstract's title shares
    // (no break between them), in one section; then the chapters.
    const QString form = fixtures::p(QStringLiteral("毕业设计（论文）成绩评定表")) +
                         "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>姓名</w:t></w:r></w:p></w:tc>"
                         "<w:tc><w:p><w:r><w:t>张三</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    struct Case {
        const char* name;
        QString front;       // the second section's pages before the abstract
        bool footer_number;  // the source's footer of that section shows a page number
        bool left_alone;
    };
    // The first two cases differ only in the source's footer: a form without a number must not
    // gain one, while a form that already shows one may have it reformatted. The third shows that
    // other text above the abstract does not hold the section back.
    const Case cases[] = {
        {"a form without a page number", form, false, true},
        {"a form whose pages show a number already", form, true, false},
        {"a title line above the abstract", fixtures::p(QStringLiteral("排版研究")), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Section 0 is the cover, section 1 the varied front pages with the abstract, and section
        // 2 the chapter.
        auto doc = fixtures::make_document(
            fixtures::p(QStringLiteral("某某大学本科毕业论文")) + section_break(QStringLiteral("2024年5月")) + c.front +
            fixtures::p(QStringLiteral("摘要")) + section_break(QStringLiteral("本文研究排版。")) +
            fixtures::p(QStringLiteral("第1章 绪论"), QStringLiteral("Heading1")) + fixtures::p(QStringLiteral("正文。")));
        if (c.footer_number) {
            // The footer is created on section 1, so the chapter section inherits it and must
            // receive a separate Arabic one when section 1 turns Roman.
            docx::Element footer = doc->create_header_footer(1, HeaderFooterType::Footer, HeaderFooterKind::Default);
            docx::Paragraph line(footer.child("w:p"));
            hf::_add_field(line, QStringLiteral("PAGE"), QStringLiteral("1"));
        }
        HeaderFooterFormatter::format_document(*doc, quorvane::default_header_footer_config());
        auto out = fixtures::reopen(*doc);
        // No section break is added in any of these cases, because nothing separates the front
        // pages from the abstract.
        ASSERT_EQ(out->sections().size(), 3u);
        if (c.left_alone) {
            // No page number reaches the form: the section keeps what it had.
            EXPECT_TRUE(pg_num_type(*out, 1).empty());
            EXPECT_TRUE(out->own_header_footer(1, HeaderFooterType::Footer, HeaderFooterKind::Default).empty());
            EXPECT_TRUE(out->own_header_footer(1, HeaderFooterType::Header, HeaderFooterKind::Default).empty());
        } else {
            EXPECT_EQ(pg_num_type(*out, 1).attr("w:fmt"), QStringLiteral("upperRoman"));
            EXPECT_EQ(page_instruction(footer_paragraph(*out, 1)), QStringLiteral(" PAGE \\* ROMAN "));
        }
        // The chapters are numbered in arabic from 1 either way.
        EXPECT_EQ(pg_num_type(*out, 2).attr("w:fmt"), QStringLiteral("decimal"));
        // Leaving section 1 alone must not shift the start of the body: the chapter section still
        // restarts the count.
        EXPECT_EQ(pg_num_type(*out, 2).attr("w:start"), QStringLiteral("1"));
    }
}

// With odd and even pages apart, the inner and outer side of the page number
// change places on the even (left-hand) pages; fixed sides stay.
TEST(HeaderFooterFormatter, InnerAndOuterMirrorOnEvenPages)
{
    // odd and even are the expected w:jc values. Odd pages lie on the right, so their outer edge
    // is the right one; on even pages it is the left.
    struct Case {
        const char* position;
        const char* odd;
        const char* even;
    } cases[] = {
        {"外侧", "right", "left"},
        {"内侧", "left", "right"},
        {"右对齐", "right", "right"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        auto doc = fixtures::make_document(fixtures::p(QStringLiteral("正文")));
        QVariantMap config = with(quorvane::default_header_footer_config(), QStringLiteral("section_page_rules.enabled"), false);
        config = with(config, QStringLiteral("odd_even_different"), true);
        config = with(config, QStringLiteral("footer.page_position"), QString::fromUtf8(c.position));
        HeaderFooterFormatter::format_document(*doc, config);
        // While odd and even pages differ, the default part serves the odd pages only.
        EXPECT_EQ(footer_paragraph(*doc, 0).properties().child("w:jc").attr("w:val"), QString::fromLatin1(c.odd));
        EXPECT_EQ(footer_paragraph(*doc, 0, HeaderFooterKind::Even).properties().child("w:jc").attr("w:val"),
                  QString::fromLatin1(c.even));
    }
}

// "应用范围": only the sections of the chosen part are written; the others
// show what they showed, and where the part shares a section with the rest,
// a section break is made at its border without adding a page.
TEST(HeaderFooterFormatter, ApplyRangeWritesOnlyTheSectionsOfThatPart)
{
    const QString page_break = QStringLiteral("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>");
    const QString cover = fixtures::p(QStringLiteral("某某大学本科毕业论文")) + page_break;
    // Two pages of front matter with a page break between them. The TOC1 style marks the chapter
    // line as a contents entry, so the body begins at the real heading.
    const QString front = fixtures::p(QStringLiteral("摘要")) + fixtures::p(QStringLiteral("本文研究排版。")) + page_break +
                          fixtures::p(QStringLiteral("目录")) + fixtures::p(QStringLiteral("第1章 绪论\t1"), QStringLiteral("TOC1"));
    const QString body = fixtures::p(QStringLiteral("第1章 绪论"), QStringLiteral("Heading1")) +
                         fixtures::p(QStringLiteral("正文。")) + fixtures::p(QStringLiteral("第2章 方法"), QStringLiteral("Heading1")) +
                         fixtures::p(QStringLiteral("正文。"));
    struct Case {
        const char* name;
        // A factory and not a finished document, because formatting changes the document and cases
        // share the same content. std::function lets sectioned_thesis and the capturing lambdas
        // stand in one table.
        std::function<std::unique_ptr<docx::Document>()> make;
        const char* range;
        std::vector<bool> numbered;  // per section of the result: shows a page number written by the step
        const char* new_break = "";  // w:type of the section after the border made, where one is made
    };
    // The sectioned documents already have borders where the range ends, so they keep six
    // sections. In a single section the body or the front matter needs one new border, giving two
    // sections, while the contents lie in the middle and need one on each side, giving three. In
    // the front matter case the cover stays in the numbered section.
    const Case cases[] = {
        {"sections: body", sectioned_thesis, "仅正文", {false, false, false, false, true, true}},
        {"sections: front matter", sectioned_thesis, "仅前置部分", {false, false, true, true, false, false}},
        {"sections: contents", sectioned_thesis, "仅目录", {false, false, false, true, false, false}},
        {"one section, page break before the chapter: body",
         [&] { return fixtures::make_document(cover + front + page_break + body); }, "仅正文", {false, true}, "nextPage"},
        {"one section, chapter running on: body",
         [&] { return fixtures::make_document(cover + front + body); }, "仅正文", {false, true}, "continuous"},
        {"one section, page break before the chapter: front matter",
         [&] { return fixtures::make_document(cover + front + page_break + body); }, "仅前置部分", {true, false},
         "nextPage"},
        {"one section: contents", [&] { return fixtures::make_document(cover + front + page_break + body); }, "仅目录",
         {false, true, false}, "nextPage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = c.make();
        // Page breaks and the section breaks that start a new page.
        auto pages = [](docx::Document& d) {
            int n = static_cast<int>(d.root().descendants("w:br").size());
            const std::vector<docx::Section> all = d.sections();
            // Starts at 1 because the first section follows no break. A missing w:type means
            // nextPage by default and counts as a page. With a page break before the chapter, 3
            // breaks become 2 breaks and one nextPage section; with the chapter running on, 2
            // breaks stay 2 and the continuous section adds none.
            for (size_t i = 1; i < all.size(); ++i)
                n += all[i].sect_pr.child("w:type").attr("w:val") != QStringLiteral("continuous");
            return n;
        };
        const int pages_before = pages(*doc);
        const docx::Element source_footer =
            doc->own_header_footer(1, HeaderFooterType::Footer, HeaderFooterKind::Default);
        // Kept as a string, because the footer element would reflect whatever the step later
        // writes into it.
        const QString before_footer = source_footer ? part_text(source_footer) : QString();
        // The header text gives a second sign of a written section. It is a prefix of the thesis's
        // own header, so the check further down compares the whole text.
        const QVariantMap config = with(with(quorvane::default_header_footer_config(), QStringLiteral("apply_range"),
                                             QString::fromUtf8(c.range)),
                                        QStringLiteral("header.content"), QStringLiteral("某某大学"));
        HeaderFooterFormatter::format_document(*doc, config);
        auto out = fixtures::reopen(*doc);
        const std::vector<docx::Section> sections = out->sections();
        ASSERT_EQ(sections.size(), c.numbered.size());
        // Page and section breaks together: no page added or lost.
        EXPECT_EQ(pages(*out), pages_before);
        for (size_t i = 0; i < sections.size(); ++i) {
            SCOPED_TRACE(i);
            const docx::Element footer = out->own_header_footer(static_cast<int>(i), HeaderFooterType::Footer,
                                                                HeaderFooterKind::Default);
            docx::Element shown_footer = footer;
            // Repeats Word's inheritance by hand: a section without its own footer shows the one
            // of the nearest earlier section that has one. This matters after the range: for 仅前置部分
            // the chapters must still show the old footer and not inherit the abstract's new one.
            for (int s = static_cast<int>(i) - 1; s >= 0 && !shown_footer; --s)
                shown_footer = out->own_header_footer(s, HeaderFooterType::Footer, HeaderFooterKind::Default);
            // The source's field has MERGEFORMAT as its only switch, so Arabic or ROMAN in the
            // instruction proves that the step wrote it.
            const bool written_number =
                shown_footer && page_instruction(first_paragraph(shown_footer)).contains(QStringLiteral("Arabic"));
            const bool roman =
                shown_footer && page_instruction(first_paragraph(shown_footer)).contains(QStringLiteral("ROMAN"));
            EXPECT_EQ(written_number || roman, c.numbered[i]);
            docx::Element header = {};
            // Same walk as for the footer, starting at the section itself.
            for (int s = static_cast<int>(i); s >= 0 && !header; --s)
                header = out->own_header_footer(s, HeaderFooterType::Header, HeaderFooterKind::Default);
            EXPECT_EQ(header && part_text(header) == QStringLiteral("某某大学"), c.numbered[i]);
            if (!c.numbered[i]) {
                // A section outside the range may have numbering properties, but no number format
                // may have been written into them.
                EXPECT_TRUE(pg_num_type(*out, static_cast<int>(i)).empty() ||
                            pg_num_type(*out, static_cast<int>(i)).attr("w:fmt").isEmpty());
                // What a section outside the range showed, it still shows.
                if (shown_footer && std::string(c.new_break).empty() && i > 0) {
                    EXPECT_EQ(part_text(shown_footer), before_footer);
                }
            }
        }
        if (std::string(c.new_break).empty())
            continue;
        bool made = false;
        // One matching section is enough. Where a page break stood at the border the new section
        // is nextPage and replaces it; where the text ran on it is continuous, so the chapter
        // stays on the same page.
        for (size_t i = 1; i < sections.size(); ++i)
            made = made || sections[i].sect_pr.child("w:type").attr("w:val") == QString::fromUtf8(c.new_break);
        EXPECT_TRUE(made);
    }
}
