// The formatting a paragraph or run really shows: small documents whose
// properties come from different layers.
#include "common/doc_builder.h"
#include "docx/effective_format.h"
#include "docx/package.h"

#include <gtest/gtest.h>

using docx::EffectiveFormat;
using docx::Element;
using fixtures::p;

namespace {

// Resolves the formatting of six paragraphs, each with its values coming from a different mix of
// direct formatting, character style, paragraph style chain, theme and document defaults. The
// styles come in as a fragment, while defaults and theme are added to the open document, which is
// then reopened so that the resolver works on parsed parts. A table then states every resolved
// value by paragraph index. Top builds on Middle and Middle on Base, so one paragraph can draw on
// three styles; Loop names itself as its base.
const QString STYLES = QStringLiteral(
    "<w:style w:type=\"paragraph\" w:styleId=\"Base\"><w:name w:val=\"Base\"/>"
    "<w:pPr><w:jc w:val=\"center\"/><w:spacing w:before=\"240\" w:line=\"360\" w:lineRule=\"auto\"/>"
    "<w:ind w:hanging=\"420\"/></w:pPr><w:rPr><w:sz w:val=\"28\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Middle\"><w:name w:val=\"Middle\"/><w:basedOn w:val=\"Base\"/>"
    "<w:rPr><w:rFonts w:eastAsia=\"黑体\" w:ascii=\"Arial\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Top\"><w:name w:val=\"Top\"/><w:basedOn w:val=\"Middle\"/>"
    "<w:pPr><w:spacing w:after=\"120\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Loop\"><w:name w:val=\"Loop\"/><w:basedOn w:val=\"Loop\"/>"
    "<w:rPr><w:sz w:val=\"30\"/></w:rPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Big\"><w:name w:val=\"Big\"/>"
    "<w:rPr><w:sz w:val=\"36\"/><w:color w:val=\"c00000\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Themed\"><w:name w:val=\"Themed\"/>"
    "<w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:eastAsiaTheme=\"minorEastAsia\" w:ascii=\"Arial\"/></w:rPr></w:style>");

// "宋体" stands only in the Hans entry of the minor font, so the themed paragraph can get its East
// Asian font from nowhere else. Its Latin font is Calibri.
const char* THEME = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"t\">"
                    "<a:themeElements><a:fontScheme name=\"f\">"
                    "<a:majorFont><a:latin typeface=\"Cambria\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont>"
                    "<a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>"
                    "<a:font script=\"Hans\" typeface=\"宋体\"/></a:minorFont>"
                    "</a:fontScheme></a:themeElements></a:theme>";

}  // namespace

TEST(EffectiveFormat, EachPropertyFromTheNearestLayerThatStatesIt)
{
    // The order matters: the index column of the table below counts these paragraphs from 0.
    auto doc = fixtures::make_document(
        p(QStringLiteral("两级继承"), QStringLiteral("Top"))
            + p(QStringLiteral("直接格式"), QStringLiteral("Top"),
                QStringLiteral("<w:jc w:val=\"both\"/><w:ind w:firstLineChars=\"200\"/>"),
                QStringLiteral("<w:sz w:val=\"24\"/><w:b w:val=\"0\"/>"))
            + QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Top\"/></w:pPr><w:r><w:rPr><w:rStyle w:val=\"Big\"/></w:rPr>"
                             "<w:t>字符样式</w:t></w:r></w:p>")
            + p(QStringLiteral("文档默认"))
            + p(QStringLiteral("主题字体"), QStringLiteral("Themed"))
            + p(QStringLiteral("循环"), QStringLiteral("Loop")),
        STYLES);
    // Document defaults.
    Element defaults = doc->styles_root().ensure_child("w:docDefaults");
    // Whatever defaults the blank document brings are cleared first, so that only the values set
    // here count: size 21 half-points = 10.5 pt, 200 twips = 10 pt after, and an East Asian font.
    defaults.remove_children();
    defaults.ensure_child("w:rPrDefault").ensure_child("w:rPr").ensure_child("w:sz").set_attr("w:val", 21);
    Element fonts = defaults.child("w:rPrDefault").child("w:rPr").ensure_child("w:rFonts");
    fonts.set_attr("w:eastAsia", QStringLiteral("仿宋"));
    defaults.ensure_child("w:pPrDefault").ensure_child("w:pPr").ensure_child("w:spacing").set_attr("w:after", 200);
    const QString theme_name = QStringLiteral("word/theme/theme1.xml");
    doc->package().add_xml_part(theme_name, docx::Package::parse_xml(THEME, theme_name),
                                QStringLiteral("application/vnd.openxmlformats-officedocument.theme+xml"));
    // defaults and fonts still refer to the document replaced here, so they must not be used
    // beyond this line.
    doc = fixtures::reopen(*doc);
    // The blank document's Normal may carry run properties of its own.
    doc->style_by_id(QStringLiteral("Normal")).remove_children("w:rPr");
    doc->style_by_id(QStringLiteral("Normal")).remove_children("w:pPr");

    // Created after the last change to the styles, so the result does not depend on how it treats
    // later edits.
    docx::FormatResolver resolver(*doc);
    const auto& ps = doc->paragraphs();
    const struct {
        const char* name;
        int index;
        const char* east;
        const char* latin;
        double size;
        bool bold;
        const char* color;
        const char* jc;
        // Points, converted from twips: 240 before is 12 pt and 120 after is 6 pt. A hanging
        // indent is negative, so 420 gives -21. In the second row firstLineChars 200 means two
        // characters, at 12 pt each 24 pt, and replaces the inherited hanging indent.
        double before, after, indent;
        // In 240ths of a line: 360 is one and a half lines, and 240 is the value when no layer
        // states one.
        int line;
    } cases[] = {
        {"two basedOn levels", 0, "黑体", "Arial", 14, true, "", "center", 12, 6, -21, 360},
        {"direct formatting wins", 1, "黑体", "Arial", 12, false, "", "both", 12, 6, 24, 360},
        {"character style over paragraph style", 2, "黑体", "Arial", 18, true, "C00000", "center", 12, 6, -21, 360},
        {"document defaults", 3, "仿宋", "", 10.5, false, "", "", 0, 10, 0, 240},
        {"theme fonts", 4, "宋体", "Calibri", 10.5, false, "", "", 0, 10, 0, 240},
        {"a basedOn loop ends", 5, "仿宋", "", 15, false, "", "", 0, 10, 0, 240},
    };
    // Sizes are half of w:sz: 28 from Base gives 14, 36 from the character style gives 18, and 30
    // from Loop gives 15, read once although the style is based on itself. In the second row w:b
    // with the value 0 turns off the bold that Top sets.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EffectiveFormat f = resolver.resolve(ps[static_cast<size_t>(c.index)]);
        EXPECT_EQ(f.east_asia_font.toStdString(), c.east);
        // For the themed style the theme reference wins over the plain w:ascii beside it: Calibri,
        // not Arial.
        EXPECT_EQ(f.latin_font.toStdString(), c.latin);
        EXPECT_DOUBLE_EQ(f.size_pt, c.size);
        EXPECT_EQ(f.bold, c.bold);
        // The style has c00000 and the table C00000, so the resolver has to return colours in
        // upper case.
        EXPECT_EQ(f.color.toStdString(), c.color);
        EXPECT_EQ(f.alignment.toStdString(), c.jc);
        EXPECT_DOUBLE_EQ(f.before_pt(), c.before);
        EXPECT_DOUBLE_EQ(f.after_pt(), c.after);
        EXPECT_DOUBLE_EQ(f.indent_pt(), c.indent);
        EXPECT_EQ(f.line, c.line);
    }
}
