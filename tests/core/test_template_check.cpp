// Checking theses against a template: a thesis formatted after a template
// conforms to it; deliberate deviations give exactly those findings; the
// annotated copy is a sound rewrite of its source.
#include "common/doc_builder.h"
#include "core/template/template_apply.h"
#include "core/template/template_check.h"
#include "core/template/template_kinds.h"
#include "core/template/template_rules.h"
#include "core/template/template_values.h"
#include "docx/effective_format.h"
#include "docx/package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace quorvane;
using docx::Element;
using docx::HeaderFooterKind;
using docx::HeaderFooterType;
using docx::Paragraph;
namespace tv = template_values;

namespace {

// Requirements for the first test, one kind per line as name=value pairs. The assertions below
// quote values straight from here: 黑体 for the chapter font and 2.5厘米 for the top margin come back
// as a finding's expected text, so a change here has to be carried there. The fixed 20-point line
// spacing of 正文 is what makes the planted 1.5-line paragraph deviate.
const char* RULES = "一级标题：字体=黑体；字号=三号；加粗=是；对齐=居中；段前距=24pt；段后距=18pt；行距=1.5倍\n"
                    "二级标题：字体=黑体；字号=四号；对齐=左对齐；段前距=12pt；段后距=6pt\n"
                    "正文：字体=宋体；字号=小四；行距=固定值20磅；首行缩进=2字符；段前距=0；段后距=0\n"
                    "图题注：字体=楷体；字号=五号；对齐=居中；段后距=6pt\n"
                    "表题注：字体=楷体；字号=五号；对齐=居中；段后距=6pt\n"
                    "页眉：字体=楷体；字号=小五；内容=某大学硕士学位论文；对齐方式=居中\n"
                    "页脚：字体=宋体；字号=小五；页码格式=阿拉伯数字\n"
                    "页面：纸张=A4；上边距=2.5厘米；下边距=2.5厘米；左边距=3厘米；右边距=2.5厘米\n";

// Parses RULES with the rule parser into fresh data, so the requirements reach the applier and the
// checker in the form that parser produces, not as keys set by hand.
TemplateData rules_map()
{
    TemplateData data;
    TemplateRules::_apply_rule_text(data, QString::fromUtf8(RULES));
    return data;
}

// Renders findings for failure messages, one per line. The first arg call fills %1 with the
// number; the five-string call then fills %2 to %6 in one pass, so a percent sign followed by a
// digit inside the thesis text is not taken for a placeholder.
std::string describe(const std::vector<TemplateFinding>& findings)
{
    std::string out;
    for (const TemplateFinding& f : findings)
        out += QStringLiteral("%1 %2 %3: %4 / %5 「%6」\n")
                   .arg(f.paragraph)
                   .arg(f.kind, f.property, f.expected, f.actual, f.text)
                   .toStdString();
    return out;
}

}  // namespace

// Each corpus thesis goes through a chain: copy, format after the rules, check for silence, plant
// three deviations, check again for exactly those three, then write the annotated copy. The copies
// are collected and examined after the loop.
TEST(TemplateCheck, FormattedThesesConformAndDeviationsAreFound)
{
    const QStringList files = fixtures::corpus_files(QStringLiteral("zh"));
    if (files.isEmpty())
        GTEST_SKIP() << "corpus folder zh is absent";
    // Lives outside the loop because the annotated copies are still needed by the package check
    // and the LibreOffice conversion after it; the folder is deleted when this object goes out of
    // scope.
    QTemporaryDir tmp;
    const TemplateData data = rules_map();
    // Pairs of annotated copy and the deviating file it was made from, in that order, gathered for
    // one joint check after the loop.
    QList<QPair<QString, QString>> checks;
    QStringList annotated;
    for (const QString& source : files) {
        SCOPED_TRACE(source.toStdString());
        const QString target = tmp.filePath(QFileInfo(source).fileName());
        // The formatter gets a copy, which keeps the corpus file out of its reach.
        ASSERT_TRUE(QFile::copy(source, target));
        const QString formatted = tmp.filePath(QFileInfo(source).completeBaseName() + QStringLiteral("_formatted.docx"));
        ASSERT_TRUE(TemplateApplier::_create_formatted_document(data, target, formatted).ok);

        // Heading numbering is the author's; everything else conforms. A
        // document without a recognised first chapter (one corpus file is
        // two cover pages) has its "headings" ranked by size, which the
        // restyling itself changes; it is not held to this.
        std::unique_ptr<docx::Document> doc = docx::Document::open(formatted);
        // The paragraph indices found here are used again for the deviating file. That works
        // because the plants change properties only and neither add nor remove paragraphs.
        const TemplateRecognition r = TemplateReader::_recognise(*doc);
        // The three conditions also protect what follows: r.body.back() needs a non-empty body and
        // r.headings.at() throws when no first-level heading was found.
        if (r.first_chapter < 0 || r.body.empty() || !r.headings.count(HeadingLevel::H1))
            continue;
        // Reads the formatted file from disk, while doc is still the unmodified copy of it in
        // memory that the plants go into.
        std::vector<TemplateFinding> findings = TemplateChecker::check_file(formatted, data).findings;
        std::erase_if(findings, [](const TemplateFinding& f) { return f.kind == QStringLiteral("标题编号"); });
        EXPECT_TRUE(findings.empty()) << describe(findings);

        // One heading in the wrong font, one body paragraph with the wrong
        // line spacing, a wrong top margin in the last section.
        // The planted font shows only on Chinese text: an "Abstract" heading has none.
        int heading = -1;
        // Takes the first chapter heading with a character between U+4E00 and U+9FFF. An entry's
        // first member is the paragraph index, its second the heading text.
        for (const HeadingEntry& e : r.headings.at(HeadingLevel::H1))
            if (heading < 0 && e.second.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
                heading = e.first;
        ASSERT_GE(heading, 0);
        // The last body paragraph normally follows the first chapter heading, but nothing below
        // relies on that: the assertions work out which of the two comes first.
        const int body = r.body.back();
        Paragraph hp = doc->paragraphs()[static_cast<size_t>(heading)];
        // The font is written on each text run, since a run's own properties win over those of its
        // styles; a run left out would still show 黑体.
        for (docx::Run run : hp.text_runs())
            run.ensure_properties().ensure_child("w:rFonts").set_attr("w:eastAsia", QStringLiteral("宋体"));
        Paragraph bp = doc->paragraphs()[static_cast<size_t>(body)];
        Element spacing = bp.ensure_properties().ensure_child("w:spacing");
        // With the rule auto, w:line counts 240ths of a line, so 360 / 240 = 1.5 lines. The rule
        // must be set along with the number: under the exact rule of the fixed 20-point spacing,
        // 360 would mean 360 / 20 = 18 points.
        spacing.set_attr("w:line", 360);
        spacing.set_attr("w:lineRule", QStringLiteral("auto"));
        // Margins are in twentieths of a point, about 567 to the centimetre: 1000 / 567 = 1.76,
        // which the finding shows as 1.8 cm.
        doc->sections().back().sect_pr.child("w:pgMar").set_attr("w:top", 1000);
        const QString deviating = tmp.filePath(QFileInfo(source).completeBaseName() + QStringLiteral("_dev.docx"));
        doc->save(deviating);

        findings = TemplateChecker::check_file(deviating, data).findings;
        std::erase_if(findings, [](const TemplateFinding& f) { return f.kind == QStringLiteral("标题编号"); });
        // The assertions below index the list, hence the fatal form. They also fix its order:
        // paragraph findings by rising paragraph index, then the page finding, whose paragraph is
        // -1.
        ASSERT_EQ(findings.size(), 3u) << describe(findings);
        EXPECT_EQ(findings[2].paragraph, -1);
        EXPECT_EQ(findings[2].property, QStringLiteral("上边距"));
        EXPECT_EQ(findings[2].expected, QStringLiteral("2.5厘米"));
        EXPECT_EQ(findings[2].actual, QStringLiteral("1.8 cm"));
        EXPECT_EQ(findings[0].paragraph, std::min(heading, body));
        // Which of the two findings is the heading's follows from document order, so the lower
        // index must come first.
        const TemplateFinding& hf = heading < body ? findings[0] : findings[1];
        const TemplateFinding& bf = heading < body ? findings[1] : findings[0];
        EXPECT_EQ(hf.kind, QStringLiteral("一级标题"));
        EXPECT_EQ(hf.property, QStringLiteral("字体"));
        EXPECT_EQ(hf.expected, QStringLiteral("黑体"));
        EXPECT_EQ(hf.actual, QStringLiteral("宋体"));
        EXPECT_EQ(bf.kind, QStringLiteral("正文"));
        EXPECT_EQ(bf.property, QStringLiteral("行距"));
        EXPECT_EQ(bf.actual, QStringLiteral("1.5 倍行距"));
        // A finding quotes at most 30 characters of its paragraph, however long the paragraph is.
        EXPECT_LE(bf.text.size(), 30);

        const QString out = tmp.filePath(QFileInfo(source).completeBaseName() + QStringLiteral("_检查.docx"));
        QString error;
        // Works from the deviating file, since the findings' paragraph indices refer to it, and
        // writes to a separate path.
        ASSERT_TRUE(TemplateChecker::annotate(deviating, findings, out, &error)) << error.toStdString();
        std::unique_ptr<docx::Document> marked = docx::Document::open(out);
        // Comments must hang on existing paragraphs; an extra or lost one would shift the indices.
        // doc still holds the content that was saved as the deviating file.
        EXPECT_EQ(marked->paragraphs().size(), doc->paragraphs().size());
        // In a docx package the comments part is reached through a relationship of the main
        // document part; a part without that link would not be shown by a word processor.
        const auto rel = marked->package().first_relationship_of_type(
            marked->main_part_name(),
            QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments"));
        ASSERT_TRUE(rel.has_value());
        // A lower bound: the heading and the body finding each have a paragraph to carry a
        // comment, while the margin finding has none of its own, so its place is left open.
        EXPECT_GE(marked->part_root(rel->target_part).children("w:comment").size(), 2u);
        checks.append({out, deviating});
        annotated << out;
    }
    // Documents can leave the loop early through the recognition test above. If all of them did,
    // the annotation would have gone untested, and this makes the test fail instead of passing
    // silently.
    ASSERT_FALSE(checks.isEmpty());
    // One call covers the whole batch; each pair must end with exit code 0, and the checker's
    // output is shown when it does not.
    const std::vector<fixtures::CheckResult> results = fixtures::docx_check_all(checks);
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].exit_code, 0) << results[i].output.toStdString();

    // LibreOffice opens the annotated copies and reads their comments.
    const QString soffice = fixtures::soffice_path();
    // A plain return, not a skip: the assertions made so far still count when LibreOffice is not
    // installed.
    if (soffice.isEmpty())
        return;
    const QString odt_dir = tmp.filePath(QStringLiteral("fodt"));
    QProcess lo;
    // A profile folder of its own keeps the conversion apart from a LibreOffice already running
    // under the user's profile. At most two of the annotated copies are converted, which bounds
    // the time spent.
    lo.start(soffice, QStringList{QStringLiteral("-env:UserInstallation=file://") + tmp.filePath(QStringLiteral("lo")),
                                  QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("fodt"),
                                  QStringLiteral("--outdir"), odt_dir}
                          + annotated.mid(0, 2));
    // Allows four minutes for the whole conversion; it also returns false when the program could
    // not be started.
    ASSERT_TRUE(lo.waitForFinished(240000));
    for (const QString& a : annotated.mid(0, 2)) {
        // The converter keeps the base name and swaps the extension, so x_检查.docx becomes
        // x_检查.fodt in the output folder.
        QFile f(QDir(odt_dir).filePath(QFileInfo(a).completeBaseName() + QStringLiteral(".fodt")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << a.toStdString();
        const QString content = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(content.contains(QStringLiteral("<office:annotation")));
        // The wording the annotation gives the planted heading font, wanted value first and found
        // value second. Finding it here shows that the comment's text survived the import, not
        // just its marker.
        EXPECT_TRUE(content.contains(QStringLiteral("应为 黑体，实为 宋体")));
    }
}

// The chapters read 1, 3, 3 at paragraphs 0, 2 and 3. The first 3 should be 2. After it the count
// goes on from the number actually found, so the next chapter should be 4, not 3; one skip
// therefore does not mark each later chapter as wrong.
TEST(TemplateCheck, HeadingNumberingThatSkipsIsReported)
{
    auto doc = fixtures::make_document(fixtures::p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1"))
                                       + fixtures::p(QStringLiteral("正文内容，足够长的一段文字，讲述一些事情。"))
                                       + fixtures::p(QStringLiteral("第三章 方法"), QStringLiteral("Heading1"))
                                       + fixtures::p(QStringLiteral("第三章 实验"), QStringLiteral("Heading1")));
    TemplateData data;
    // The only requirement concerns a font, so the numbering findings arise without any rule about
    // numbering. A font finding would be dropped by the filter below.
    data.set(QStringLiteral("heading.1.font"), QStringLiteral("黑体"));
    std::vector<TemplateFinding> findings = TemplateChecker::check_document(*doc, data);
    std::erase_if(findings, [](const TemplateFinding& f) { return f.kind != QStringLiteral("标题编号"); });
    ASSERT_EQ(findings.size(), 2u) << describe(findings);
    EXPECT_EQ(findings[0].paragraph, 2);
    EXPECT_EQ(findings[0].expected, QStringLiteral("第二章"));
    EXPECT_EQ(findings[1].paragraph, 3);
    EXPECT_EQ(findings[1].expected, QStringLiteral("第四章"));
    const TemplateCheckReport report{QStringLiteral("a.docx"), {}, false, findings};
    // The report gives the total and then the count per kind; both are 2 here because the
    // remaining findings share one kind.
    EXPECT_TRUE(TemplateChecker::report_text(report).contains(QStringLiteral("共 2 处不符合：标题编号 2 处")));
}

// Each case runs twice through the checker: once with the look as given, then after applying the
// same requirement, when nothing may be left to find. Cases that already conform take the second
// round too, so applying must not spoil them.
TEST(TemplateCheck, UnitsResolveAsWordShowsThem)
{
    // One body paragraph between two chapter headings; each case gives its
    // look and one requirement, and the property found ("" for none).
    struct Case {
        // Raw children of w:pPr. Plain measures are twentieths of a point: an exact line of 420 is
        // 21 pt and meets a 20-point minimum, 360 is 18 pt and does not. Under the auto rule 480
        // means 480 / 240 = 2 lines, which differs from the 1.5 asked for.
        const char* ppr;
        // Raw children of w:rPr. w:sz is in half-points: 16 is 8 pt and 21 is 10.5 pt, so an
        // indent of two characters at 21 comes to 21 pt, or 420 in w:firstLine.
        const char* rpr;
        const char* key;
        const char* value;
        // Label of the property that must be reported, as the finding spells it, not the key used
        // in the template data.
        const char* found;
    } cases[] = {
        {"", "<w:sz w:val=\"16\"/>", "body.size", "7.8pt", ""},  // 7.8 pt reads as 8
        {"", "<w:sz w:val=\"21\"/>", "body.indent", "2字符", "首行缩进"},
        {"<w:ind w:firstLine=\"420\"/>", "<w:sz w:val=\"21\"/>", "body.indent", "2字符", ""},  // 2 × 10.5 pt
        {"<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/>", "<w:sz w:val=\"21\"/>", "body.indent", "2字符", ""},
        {"", "<w:b/>", "body.bold", "否", "加粗"},
        {"", "", "body.bold", "否", ""},
        {"<w:spacing w:beforeLines=\"100\" w:before=\"312\"/>", "", "body.before", "1行", ""},
        {"<w:spacing w:line=\"480\" w:lineRule=\"auto\"/>", "", "body.line_spacing", "1.5倍行距", "行距"},
        {"<w:jc w:val=\"center\"/>", "", "body.alignment", "两端对齐", "对齐方式"},
        {"<w:spacing w:line=\"420\" w:lineRule=\"exact\"/>", "", "body.line_spacing", "最小值20磅", ""},  // meets the minimum
        {"<w:spacing w:line=\"360\" w:lineRule=\"exact\"/>", "", "body.line_spacing", "最小值20磅", "行距"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.rpr + c.ppr);
        auto doc = fixtures::reopen(*fixtures::make_document(
            fixtures::p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1"))
            + fixtures::p(QStringLiteral("这是正文，写得足够长，是一段真正的正文内容，用来检验格式检查的单位换算。"), {},
                QString::fromUtf8(c.ppr), QString::fromUtf8(c.rpr))
            + fixtures::p(QStringLiteral("第二章 方法"), QStringLiteral("Heading1"))));
        // Data with a single key keeps the other properties out of the check, which is why exactly
        // one finding, or none, can be demanded.
        TemplateData data;
        data.set(QString::fromUtf8(c.key), QString::fromUtf8(c.value));
        const std::vector<TemplateFinding> findings = TemplateChecker::check_document(*doc, data);
        if (*c.found == 0) {
            EXPECT_TRUE(findings.empty()) << describe(findings);
        } else {
            ASSERT_EQ(findings.size(), 1u) << describe(findings);
            // Index 1 is the body paragraph; the chapter headings stand at 0 and 2.
            EXPECT_EQ(findings[0].paragraph, 1);
            EXPECT_EQ(findings[0].property, QString::fromUtf8(c.found));
        }
        // Applying the requirement makes the paragraph pass.
        TemplateApplier::_apply_detected_styles(*doc, data);
        doc = fixtures::reopen(*doc);
        // No filter for 标题编号 is needed, as the chapters run 1, 2 without a gap.
        EXPECT_TRUE(TemplateChecker::check_document(*doc, data).empty());
    }
}

TEST(TemplateCheck, PointsAppliedOverTheStylesLinesAndIndentCharactersWin)
{
    // The body style spaces in lines and indents in characters, which win
    // over points in Word: a template's points must switch them off, and
    // the check must then read the points.
    const QString styles = QStringLiteral(
        "<w:style w:type=\"paragraph\" w:styleId=\"Body\"><w:name w:val=\"Body Text\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:spacing w:beforeLines=\"100\" w:before=\"312\" w:afterLines=\"50\" w:after=\"156\"/>"
        "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/></w:pPr></w:style>");
    const QString text = QStringLiteral("这是正文，写得足够长，是一段真正的正文内容，用来检验样式里的行和字符。");
    auto doc = fixtures::reopen(*fixtures::make_document(
        fixtures::p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1")) + fixtures::p(text, QStringLiteral("Body"))
            + fixtures::p(text, QStringLiteral("Body")) + fixtures::p(QStringLiteral("第二章 方法"), QStringLiteral("Heading1")),
        styles));
    TemplateData data;
    // Zero is a requirement here, not an absent value: it has to be written out and checked like
    // the 6 pt after.
    data.set(QStringLiteral("body.before"), QStringLiteral("0pt"));
    data.set(QStringLiteral("body.after"), QStringLiteral("6pt"));
    data.set(QStringLiteral("body.indent"), QStringLiteral("21pt"));
    // Shows that the style really deviates at first; without this the empty result after applying
    // would prove nothing.
    ASSERT_FALSE(TemplateChecker::check_document(*doc, data).empty());
    TemplateApplier::_apply_detected_styles(*doc, data);
    doc = fixtures::reopen(*doc);
    EXPECT_TRUE(TemplateChecker::check_document(*doc, data).empty()) << describe(TemplateChecker::check_document(*doc, data));
    // Looks at the paragraph's own properties, not the resolved look. The zero must stand there
    // explicitly, since leaving the attribute out would let the style's 100 through again.
    const Element spacing = doc->paragraphs()[1].properties().child("w:spacing");
    EXPECT_EQ(spacing.attr("w:beforeLines"), QStringLiteral("0"));
    // 6 pt × 20 = 120 twentieths of a point.
    EXPECT_EQ(spacing.attr("w:after"), QStringLiteral("120"));
    EXPECT_EQ(doc->paragraphs()[1].properties().child("w:ind").attr("w:firstLineChars"), QStringLiteral("0"));
}

// Each template is read, a thesis is formatted after it once, and the result is then spoiled in
// one way at a time. Unlike the first test, the requirements come from a real template, so the
// planted values must be chosen to differ from whatever it asks for.
TEST(TemplateCheck, DeviationsPlantedIntoARealThesisFormattedAfterARealTemplateAreFound)
{
    const QStringList templates = fixtures::corpus_files(QStringLiteral("templates"));
    const QStringList theses = fixtures::corpus_files(QStringLiteral("zh-real"));
    if (templates.isEmpty() || theses.isEmpty())
        GTEST_SKIP() << "corpus folders templates or zh-real are absent";
    // Picks a corpus file by its bare name and returns an empty string when it is absent. Only a
    // missing folder skips the test; a missing file in an existing folder fails it at the
    // assertion below.
    auto path_of = [](const QStringList& files, const char* name) {
        for (const QString& f : files)
            if (QFileInfo(f).fileName() == QString::fromUtf8(name))
                return f;
        return QString();
    };
    // A deviation planted into the formatted thesis, and what the check must say.
    struct Plant {
        const char* what;
        // Empty where the finding's kind is not compared, as for the margin. For the caption it is
        // filled in later, once it is known which kind of caption was changed.
        const char* kind;
        const char* property;
    };
    const Plant plants[] = {
        {"chapter heading in another font", "一级标题", "字体"},
        {"body paragraph double-spaced", "正文", "行距"},
        {"top margin of the last section", "", "上边距"},
        {"caption in another size", "", "字号"},
        {"main matter's running header in another font", "页眉", "字体"},
    };
    const std::pair<const char*, const char*> pairs[] = {
        {"hubu-bachelor-template.docx", "09-dissertation.docx"},
        {"zwu-format-requirements.docx", "37-gthesis.docx"},
        {"xupt-bachelor-template.docx", "21-graduation.docx"},
    };
    QTemporaryDir tmp;
    for (const auto& [template_name, thesis_name] : pairs) {
        SCOPED_TRACE(std::string(template_name) + " on " + thesis_name);
        const QString template_path = path_of(templates, template_name);
        const QString thesis = path_of(theses, thesis_name);
        ASSERT_FALSE(template_path.isEmpty() || thesis.isEmpty());
        const TemplateReadResult read = TemplateReader::read_template(template_path);
        ASSERT_TRUE(read.ok);
        const TemplateData& data = read.data;
        const QString target = tmp.filePath(QString::fromUtf8(thesis_name));
        // QFile::copy does not overwrite an existing file, so the destination is cleared first.
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(thesis, target));
        const QString formatted = tmp.filePath(QStringLiteral("formatted.docx"));
        // The same name serves all three pairs, so the previous pair's result is removed before
        // the next is written.
        QFile::remove(formatted);
        ASSERT_TRUE(TemplateApplier::_create_formatted_document(data, target, formatted).ok);

        for (const Plant& plant : plants) {
            SCOPED_TRACE(plant.what);
            // Opened anew for each plant, so that the deviations do not pile up and each finding
            // can be traced to one change.
            std::unique_ptr<docx::Document> doc = docx::Document::open(formatted);
            const TemplateRecognition r = TemplateReader::_recognise(*doc);
            std::vector<Paragraph> ps = doc->paragraphs();
            // Stays -1 for the margin and the header, which belong to no body paragraph; the
            // search below then expects a finding with paragraph -1.
            int planted = -1;
            QString kind = QString::fromUtf8(plant.kind);
            const QString property = QString::fromUtf8(plant.property);
            const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
            if (property == QStringLiteral("字体") && kind != QStringLiteral("页眉")) {
                const QString wanted = read_kind_values(data, TemplateKind::heading(1)).fonts.east_asia;
                ASSERT_FALSE(wanted.isEmpty());
                // The planted font must differ from the template's: 宋体 as a rule, 黑体 when the
                // template itself asks for 宋体. The comparison goes through font_identity, not the
                // raw names.
                const QString other = font_identity(wanted) == font_identity(QStringLiteral("宋体")) ? QStringLiteral("黑体")
                                                                                                   : QStringLiteral("宋体");
                for (const HeadingEntry& e : r.headings.at(HeadingLevel::H1))
                    if (planted < 0 && e.second.contains(chinese))
                        planted = e.first;
                ASSERT_GE(planted, 0);
                for (docx::Run run : ps[static_cast<size_t>(planted)].text_runs())
                    run.ensure_properties().ensure_child("w:rFonts").set_attr("w:eastAsia", other);
            } else if (property == QStringLiteral("行距")) {
                // Without a line spacing in the template the plant could not be reported, so this
                // precondition is fatal.
                ASSERT_TRUE(read_kind_values(data, *TemplateKind::by_base(QStringLiteral("body"))).line.has_value());
                // Taken from the middle of the body list. The spacing of 480 under auto is 480 /
                // 240 = 2 lines.
                planted = r.body[r.body.size() / 2];
                Element spacing = ps[static_cast<size_t>(planted)].ensure_properties().ensure_child("w:spacing");
                spacing.set_attr("w:line", 480);
                spacing.set_attr("w:lineRule", QStringLiteral("auto"));
            } else if (property == QStringLiteral("上边距")) {
                ASSERT_FALSE(data.value(QStringLiteral("page.margin_top")).isEmpty());
                docx::page_margins(doc->sections().back().sect_pr).set_attr("w:top", 1000);
            } else if (kind == QStringLiteral("页眉")) {
                // The header the main matter's first section shows.
                const QString wanted = tv::split_font_names(
                    tv::_combined_font_name(data.value(QStringLiteral("header.font")))).east_asia;
                // A template that names no East Asian header font has nothing to deviate from, so
                // this plant is left out for that pair.
                if (wanted.isEmpty())
                    continue;
                Element root;
                // A section without a header of its own shows the one of the section before it.
                // Walking back from the main matter's section to the first that owns a default
                // header therefore finds the part actually displayed there.
                for (int sec = main_matter_section(r.map); sec >= 0 && !root; --sec)
                    root = doc->own_header_footer(sec, HeaderFooterType::Header, HeaderFooterKind::Default);
                ASSERT_TRUE(root) << "the main matter shows a header";
                const QString other = font_identity(wanted) == font_identity(QStringLiteral("楷体")) ? QStringLiteral("黑体")
                                                                                                   : QStringLiteral("楷体");
                // Searches all descendants, so runs nested deeper, such as those inside a text box
                // or hyperlink, get the font as well.
                for (const Element& run : root.descendants("w:r"))
                    docx::Run(run).ensure_properties().ensure_child("w:rFonts").set_attr("w:eastAsia", other);
            } else {
                // Figure captions are tried before table captions. A kind qualifies when the
                // thesis has such captions and the template sets their size; once one is planted,
                // the remaining kind is passed over.
                for (const char* base : {"caption.figure", "caption.table"}) {
                    const TemplateKind& k = *TemplateKind::by_base(QString::fromUtf8(base));
                    const std::vector<int> captions = r.of(k);
                    if (planted >= 0 || captions.empty() || !read_kind_values(data, k).size)
                        continue;
                    planted = captions.front();
                    // From here the search below also demands the kind, so a size finding of
                    // another kind does not count.
                    kind = k.label;
                }
                ASSERT_GE(planted, 0) << "no caption of a kind the template sizes";
                // 32 half-points are 16 pt, large for a caption.
                for (docx::Run run : ps[static_cast<size_t>(planted)].text_runs())
                    run.ensure_properties().ensure_child("w:sz").set_attr("w:val", 32);
            }
            const QString deviating = tmp.filePath(QStringLiteral("deviating.docx"));
            doc->save(deviating);
            std::vector<TemplateFinding> findings = TemplateChecker::check_file(deviating, data).findings;
            std::erase_if(findings, [](const TemplateFinding& f) { return f.kind == QStringLiteral("标题编号"); });
            // Paragraph and property must both match, and the kind where one is given. Other
            // findings are tolerated here and limited by the count below.
            const auto found = std::find_if(findings.begin(), findings.end(), [&](const TemplateFinding& f) {
                return f.paragraph == planted && f.property == property && (kind.isEmpty() || f.kind == kind);
            });
            EXPECT_NE(found, findings.end()) << describe(findings);
            // Nothing else but what the planted change itself moves (a
            // larger caption is also seen in its own look only).
            EXPECT_LE(findings.size(), 3u) << describe(findings);
        }
    }
}

TEST(TemplateCheck, FrontTitlesBelowTheChaptersAndListingCaptionsAreNeitherHeadingsNorBody)
{
    // An abstract title the author put at outline level 2 (so the contents
    // lists it under no chapter), and listing captions under labels the
    // caption numbering does not know: each set unlike the template's
    // section headings and body text. Neither apply nor check may take them
    // for those; the real section heading and body text are still checked.
    const QString centred_large = QStringLiteral("<w:jc w:val=\"center\"/>");
    // 36 half-points are 18 pt for the front titles; the listing captions get 18, which is 9 pt.
    const QString large = QStringLiteral("<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"36\"/>");
    const QString small = QStringLiteral("<w:sz w:val=\"18\"/>");
    const QString text = QStringLiteral("这是正文，写得足够长，是一段真正的正文内容，用来检验格式检查认得清的段落。");
    const QString listings[] = {QStringLiteral("Code 4-4 Type setting of Elasticsearch"),
                                QStringLiteral("代码4-1 Elasticsearch文档示例"), QStringLiteral("Listing 2.1 The parser"),
                                QStringLiteral("算法 3 最短路径")};
    // Outline levels count from zero, so the value 1 is level 2, the level of a section heading.
    // The paragraphs come out as 摘要 0, its text 1, Abstract 2, its text 3, 第一章 4 and 1.1 at 5.
    // That heading is set in 宋体 where the rules ask for 黑体, which guarantees one genuine finding.
    QString body = fixtures::p(QStringLiteral("摘    要"), {}, centred_large + QStringLiteral("<w:outlineLvl w:val=\"1\"/>"), large)
                   + fixtures::p(text) + fixtures::p(QStringLiteral("Abstract"), {}, centred_large + QStringLiteral("<w:outlineLvl w:val=\"1\"/>"), large)
                   + fixtures::p(QStringLiteral("This thesis studies a search engine and how it indexes documents."))
                   + fixtures::p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1"))
                   + fixtures::p(QStringLiteral("1.1 研究背景"), QStringLiteral("Heading2"), {}, QStringLiteral("<w:rFonts w:eastAsia=\"宋体\"/>"))
                   + fixtures::p(text);
    for (const QString& listing : listings)
        body += fixtures::p(listing, {}, centred_large, small) + fixtures::p(text);
    body += fixtures::p(QStringLiteral("第二章 方法"), QStringLiteral("Heading1")) + fixtures::p(text);
    auto doc = fixtures::reopen(*fixtures::make_document(body));
    TemplateData data;
    // The values stand without property names here, unlike in RULES; the parser has to tell font,
    // size and alignment apart by the values themselves.
    TemplateRules::_apply_rule_text(data, QStringLiteral("二级标题：黑体，四号，左对齐\n正文：宋体，小四，两端对齐\n"));

    const TemplateRecognition r = TemplateReader::_recognise(*doc);
    ASSERT_TRUE(r.headings.count(HeadingLevel::H2));
    // Had the two front titles been taken for sections by their outline level, there would be
    // three entries instead of one.
    ASSERT_EQ(r.headings.at(HeadingLevel::H2).size(), 1u);
    EXPECT_EQ(r.headings.at(HeadingLevel::H2).front().first, 5);
    for (int i : r.body)
        for (const QString& listing : listings)
            EXPECT_NE(doc->paragraphs()[static_cast<size_t>(i)].text(), listing);

    std::vector<TemplateFinding> findings = TemplateChecker::check_document(*doc, data);
    std::erase_if(findings, [](const TemplateFinding& f) { return f.kind == QStringLiteral("标题编号"); });
    ASSERT_FALSE(findings.empty());
    for (const TemplateFinding& f : findings)
        if (f.kind == QStringLiteral("二级标题"))
            EXPECT_EQ(f.paragraph, 5) << describe(findings);
    // The counterpart to the exclusions: the real section heading must still be reported, so a
    // checker that ignored the whole level would fail here.
    EXPECT_TRUE(std::any_of(findings.begin(), findings.end(), [](const TemplateFinding& f) {
        return f.kind == QStringLiteral("二级标题") && f.property == QStringLiteral("字体");
    })) << describe(findings);
    for (const TemplateFinding& f : findings) {
        // A page finding has paragraph -1 and no text; the empty string keeps it from indexing the
        // list and passes the comparisons.
        const QString t = f.paragraph >= 0 ? doc->paragraphs()[static_cast<size_t>(f.paragraph)].text() : QString();
        EXPECT_FALSE(t.startsWith(QStringLiteral("摘")) || t == QStringLiteral("Abstract")) << describe(findings);
        for (const QString& listing : listings)
            EXPECT_NE(t, listing) << describe(findings);
    }

    // Apply leaves those lines as the author set them.
    auto look = [](docx::Document& d, const Paragraph& p) {
        // Compares the resolved format, so a change is noticed whether it was made on the
        // paragraph itself or through a style it uses.
        const docx::EffectiveFormat f = docx::FormatResolver(d).resolve(p);
        return QStringLiteral("%1 %2 %3 %4").arg(f.east_asia_font, f.latin_font, f.alignment).arg(f.size_pt).toStdString();
    };
    // Recognises the lines by their text, because the document object is replaced after applying
    // and the earlier paragraphs belong to the old one.
    auto author_set = [&](const QString& t) {
        return t.startsWith(QStringLiteral("摘")) || t == QStringLiteral("Abstract")
               || std::find(std::begin(listings), std::end(listings), t) != std::end(listings);
    };
    std::vector<std::string> before;
    // Recorded before applying, by paragraph index. The size assertion below makes sure the two
    // lists can be compared position by position.
    for (const Paragraph& p : doc->paragraphs())
        before.push_back(look(*doc, p));
    TemplateApplier::_apply_detected_styles(*doc, data);
    doc = fixtures::reopen(*doc);
    const std::vector<Paragraph> after = doc->paragraphs();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        if (author_set(after[i].text()))
            EXPECT_EQ(look(*doc, after[i]), before[i]) << after[i].text().toStdString();
    // Numbering findings are not filtered out this time: chapters 1 and 2 and section 1.1 are in
    // sequence, so the list must be empty altogether.
    EXPECT_TRUE(TemplateChecker::check_document(*doc, data).empty()) << describe(TemplateChecker::check_document(*doc, data));
}

TEST(TemplateCheck, ChaptersAnAuthorRankedAtTheSecondOutlineLevelTakeTheChapterLook)
{
    // Chapters at outline level 2 and their sections at level 3, nothing at
    // level 1 but a stray large line: the chapters are the top level. A list
    // of the author's papers under a title the map does not name is no body
    // text.
    const QString chapter = QStringLiteral("<w:outlineLvl w:val=\"1\"/><w:jc w:val=\"center\"/>");
    const QString section = QStringLiteral("<w:outlineLvl w:val=\"2\"/>");
    const QString text = QStringLiteral("这是正文，写得足够长，是一段真正的正文内容，用来检验标题的级别从章开始。");
    const QString paper = QStringLiteral("张三. 基于词向量的代码搜索方法[J]. 计算机与现代化, 2017(9): 1-5.");
    QString body;
    const std::pair<const char*, const char*> chapters[] = {
        {"绪论", "研究背景"}, {"相关技术", "技术概述"}, {"实验与分析", "实验设置"}};
    // Four paragraphs per chapter: the chapter at 0, 4 and 8, its section right after it, then two
    // of text. The title of the list of papers follows at 12 and the single paper at 13.
    for (const auto& [c, s] : chapters)
        body += fixtures::p(QString::fromUtf8(c), {}, chapter, QStringLiteral("<w:sz w:val=\"28\"/>"))
                + fixtures::p(QString::fromUtf8(s), {}, section, QStringLiteral("<w:sz w:val=\"24\"/>"))
                + fixtures::p(text) + fixtures::p(text);
    body += fixtures::p(QStringLiteral("攻读硕士学位期间已发表或录用的论文"), {}, chapter, QStringLiteral("<w:sz w:val=\"32\"/>"))
            + fixtures::p(paper);
    auto doc = fixtures::reopen(*fixtures::make_document(body));
    TemplateData data;
    TemplateRules::_apply_rule_text(
        data, QStringLiteral("一级标题：黑体，三号，居中\n二级标题：黑体，四号，左对齐\n正文：宋体，小四，1.5倍行距\n"));

    const TemplateRecognition r = TemplateReader::_recognise(*doc);
    ASSERT_TRUE(r.headings.count(HeadingLevel::H1) && r.headings.count(HeadingLevel::H2));
    EXPECT_EQ(r.of(TemplateKind::heading(1)).front(), 0);
    EXPECT_EQ(r.of(TemplateKind::heading(2)).front(), 1);
    // An empty third level shows that the sections were moved up along with the chapters.
    EXPECT_TRUE(r.of(TemplateKind::heading(3)).empty());
    // The last paragraph is the paper entry, which must not count as body text.
    EXPECT_EQ(std::count(r.body.begin(), r.body.end(), static_cast<int>(doc->paragraphs().size()) - 1), 0);

    std::vector<TemplateFinding> findings = TemplateChecker::check_document(*doc, data);
    std::erase_if(findings, [](const TemplateFinding& f) { return f.kind == QStringLiteral("标题编号"); });
    // Size findings on body text are set aside, which leaves those on headings for the kind check
    // and the count.
    auto heading_size = [](const TemplateFinding& f) {
        return f.property == QStringLiteral("字号") && f.kind != QStringLiteral("正文");
    };
    for (const TemplateFinding& f : findings) {
        if (!heading_size(f))
            continue;
        // Chapters in 14 pt against 三号, sections in 12 pt against 四号.
        const QString t = doc->paragraphs()[static_cast<size_t>(f.paragraph)].text();
        // Told by the text, independently of the recogniser, so the expected kind does not come
        // from the code under test.
        const bool is_section = std::any_of(std::begin(chapters), std::end(chapters),
                                            [&](const auto& c) { return t == QString::fromUtf8(c.second); });
        EXPECT_EQ(f.kind, is_section ? QStringLiteral("二级标题") : QStringLiteral("一级标题")) << describe(findings);
    }
    // Three chapters and three sections, each with one wrong size. The title of the list of papers
    // adds none: its 32 half-points are 16 pt, the very size 三号 stands for.
    EXPECT_EQ(std::count_if(findings.begin(), findings.end(), heading_size), 6)
        << describe(findings);
    TemplateApplier::_apply_detected_styles(*doc, data);
    doc = fixtures::reopen(*doc);
    findings = TemplateChecker::check_document(*doc, data);
    std::erase_if(findings, [](const TemplateFinding& f) { return f.kind == QStringLiteral("标题编号"); });
    EXPECT_TRUE(findings.empty()) << describe(findings);
    // 三号 is 16 pt and 四号 is 14 pt, so the chapter grew from 14 and its section from 12.
    EXPECT_EQ(docx::FormatResolver(*doc).resolve(doc->paragraphs()[0]).size_pt, 16);
    EXPECT_EQ(docx::FormatResolver(*doc).resolve(doc->paragraphs()[1]).size_pt, 14);
}

TEST(TemplateCheck, ACoverTitleKeepsItsPageAndStaysBelowTheSchoolNameInItsBox)
{
    // The cover's title takes the template's type only where that neither
    // wraps it onto more lines (the cover would run onto the next page) nor
    // lifts it over the school's name set in a text box above it.
    const QString box = QStringLiteral(
        "<w:p><w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\" style=\"width:332pt;height:60pt\">"
        "<v:textbox><w:txbxContent><w:p><w:r><w:rPr><w:sz w:val=\"74\"/></w:rPr><w:t>信息工程大学</w:t></w:r></w:p>"
        "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>");
    // The paragraph holding the page break ends the cover. The abstract and the two chapters after
    // it give the recogniser a document around the cover.
    const QString rest = fixtures::p(QStringLiteral("姓名：张三"), {}, {}, QStringLiteral("<w:sz w:val=\"30\"/>"))
                         + fixtures::p(QStringLiteral("学号：2018011"), {}, {}, QStringLiteral("<w:sz w:val=\"30\"/>"))
                         + QStringLiteral("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>")
                         + fixtures::p(QStringLiteral("摘要"), QStringLiteral("Heading1"))
                         + fixtures::p(QStringLiteral("这是摘要，写得足够长，是一段真正的摘要内容，用来检验封面的标题。"))
                         + fixtures::p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1"))
                         + fixtures::p(QStringLiteral("这是正文，写得足够长，是一段真正的正文内容，用来检验封面的标题。"))
                         + fixtures::p(QStringLiteral("第二章 方法"), QStringLiteral("Heading1"));
    struct Case {
        bool with_box;
        const char* title;
        // Half-points, unlike the two sizes below, which are in points: 72 is 36 pt and 44 is 22
        // pt. Where the template's size is refused, the title keeps this one.
        int title_half_points;
        // In the long title 17 full-width characters take about 17 × 24 = 408 pt or 17 × 26 = 442
        // pt, so the last two cases depend on the fixture's text width lying between these. With
        // the box the limit is the 37-point name: 42 is refused, 30 accepted.
        const char* wanted;
        double written;  // the title's size after apply
    } cases[] = {
        {true, "毕业设计（论文）", 72, "42pt", 36},  // would rise over the 37-pt school name
        {true, "毕业设计（论文）", 72, "30pt", 30},
        {false, "软件工程领域语义相关词的挖掘与应用", 44, "26pt", 22},  // 17 characters: two lines at 26 pt
        {false, "软件工程领域语义相关词的挖掘与应用", 44, "24pt", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + c.wanted);
        const QString title = fixtures::p(QString::fromUtf8(c.title), {}, QStringLiteral("<w:jc w:val=\"center\"/>"),
                                          QStringLiteral("<w:sz w:val=\"%1\"/>").arg(c.title_half_points));
        auto doc = fixtures::reopen(*fixtures::make_document((c.with_box ? box : QString()) + title + rest));
        const TemplateRecognition r = TemplateReader::_recognise(*doc);
        // The box's paragraph counts as one and the text inside it is not counted separately, so
        // the title is at 1 with the box and at 0 without.
        ASSERT_EQ(r.cover_title, c.with_box ? 1 : 0);
        TemplateData data;
        // Font and size travel in one value, for example 宋体 42pt.
        data.set(QStringLiteral("cover.title_font"), QStringLiteral("宋体 ") + QString::fromUtf8(c.wanted));
        TemplateApplier::_apply_detected_styles(*doc, data);
        doc = fixtures::reopen(*doc);
        const Paragraph& p = doc->paragraphs()[static_cast<size_t>(r.cover_title)];
        // Resolves the first run because the title's size is set on the run, not on the paragraph.
        EXPECT_EQ(docx::FormatResolver(*doc).resolve(p, p.text_runs().front()).size_pt, c.written);
        std::vector<TemplateFinding> findings = TemplateChecker::check_document(*doc, data);
        // The checker must accept the same exceptions as the applier: a title left at 36 pt
        // although the template asks for 42 may not be reported as a deviation.
        std::erase_if(findings, [](const TemplateFinding& f) { return f.kind != QStringLiteral("封面标题"); });
        EXPECT_TRUE(findings.empty()) << describe(findings);
    }
}
