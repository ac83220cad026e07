// Reading the value texts of the template data map, and the written rules
// that fill it: tables of cases.
#include "core/template/template_data.h"
#include "core/template/template_rules.h"
#include "core/template/template_values.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace quorvane;
namespace tv = quorvane::template_values;

namespace {

// Gives UTF-8 text, so a result can be compared with a Chinese literal and a failure prints
// readable characters instead of a QString's raw contents.
std::string s(const QString& q) { return q.toStdString(); }

}  // namespace

// The size may stand anywhere in the text, as in "黑体 Bold 16pt". The longer name must win over one
// it contains: "小四号" also holds "四号" (14) but has to give 12. The last rows pin the range: 1638 pt
// is the largest size accepted, 1639 pt is refused rather than clamped, and 0 pt counts as no
// size.
TEST(TemplateValues, FontSizesByNameNumberAndRange)
{
    const struct {
        const char* text;
        double expected;  // 0: absent
    } cases[] = {
        {"初号", 42}, {"小初", 36}, {"一号", 26}, {"小一", 24}, {"二号", 22}, {"小二", 18}, {"三号", 16},
        {"小三", 15}, {"四号", 14}, {"小四", 12}, {"五号", 10.5}, {"小五", 9}, {"六号", 7.5}, {"小六", 6.5},
        {"七号", 5.5}, {"八号", 5}, {"小四号", 12}, {"宋体 小四", 12}, {"10.5pt", 10.5}, {"黑体 Bold 16pt", 16},
        {"12", 12}, {"", 0}, {"大号", 0}, {"0pt", 0}, {"99999999999pt", 0}, {"1639pt", 0}, {"1638pt", 1638},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> v = tv::font_size_pt(QString::fromUtf8(c.text));
        if (c.expected == 0) {
            EXPECT_FALSE(v.has_value());
        } else {
            // An absent value becomes -1, which no row expects, so it fails the comparison instead
            // of dereferencing an empty optional.
            EXPECT_DOUBLE_EQ(v.value_or(-1), c.expected);
        }
    }
    // The second argument comes back when the text holds no size, so 7 here is the fallback and
    // not something read from the text.
    EXPECT_DOUBLE_EQ(tv::_size_number(QStringLiteral("什么"), 7), 7);
}

// 行 and 字符 are multiples of the font size passed in: "0.5行" at 12 pt is 6 pt, and "2字符" is 24 pt
// at 12 pt but 32 pt at 16 pt. Metric units are converted through 72 points to the inch, and a
// bare number is already in points. "悬挂" turns the length negative, so "悬挂2字符" at 12 pt gives -24.
TEST(TemplateValues, LengthsInEveryUnit)
{
    const struct {
        const char* text;
        double font_size;
        // Decides whether a negative length is refused: the same "-24pt" gives -24 when this is
        // true and no value, not zero, when it is false.
        bool negative_allowed;
        double expected;
        // Rows with false here carry 0 as a filler in `expected`, which is not compared.
        bool present;
    } cases[] = {
        {"6pt", 12, false, 6, true},
        {"6磅", 12, false, 6, true},
        {"6", 12, false, 6, true},
        {"0.5行", 12, false, 6, true},
        {"1行", 10.5, false, 10.5, true},
        {"2字符", 12, true, 24, true},
        {"2字符", 16, true, 32, true},
        {"1厘米", 12, true, 72 / 2.54, true},
        {"1cm", 12, true, 72 / 2.54, true},
        {"10毫米", 12, true, 720 / 25.4, true},
        {"10mm", 12, true, 720 / 25.4, true},
        {"-24pt", 12, true, -24, true},
        {"悬挂2字符", 12, true, -24, true},
        {"-24pt", 12, false, 0, false},
        {"", 12, true, 0, false},
        {"无", 12, true, 0, false},
        {"99999999999pt", 12, true, 0, false},
        {"2000pt", 12, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The limit passed here is what turns "2000pt" away; a length beyond it gives no value
        // instead of being cut down to the limit.
        const std::optional<double> v
            = tv::length_pt(QString::fromUtf8(c.text), c.font_size, tv::MAX_INDENT_PT, c.negative_allowed);
        // This has to be an ASSERT because the value is dereferenced below. It also ends the test,
        // so the rows after a mismatch are not run.
        ASSERT_EQ(v.has_value(), c.present);
        if (c.present) {
            EXPECT_NEAR(*v, c.expected, 1e-9);
        }
    }
    // Distances are in millimetres, and a bare number is taken as millimetres too, unlike in
    // length_pt, where it means points: "18" is 18 mm here. Centimetres are multiplied by ten,
    // with or without a space before the unit.
    EXPECT_NEAR(tv::_distance_mm(QStringLiteral("1.5 cm")).value_or(-1), 15, 1e-9);
    EXPECT_NEAR(tv::_distance_mm(QStringLiteral("1.5厘米")).value_or(-1), 15, 1e-9);
    EXPECT_NEAR(tv::_distance_mm(QStringLiteral("18mm")).value_or(-1), 18, 1e-9);
    EXPECT_NEAR(tv::_distance_mm(QStringLiteral("18")).value_or(-1), 18, 1e-9);
    EXPECT_FALSE(tv::_distance_mm(QStringLiteral("99999999999cm")).has_value());
    EXPECT_FALSE(tv::_distance_mm(QString()).has_value());
}

// line() has a different unit for each kind of rule. A multiple is counted in 240ths of a line, so
// 1.5 gives 360 and "单倍行距" gives 240; exact and at-least spacings are in twentieths of a point, so
// 20 pt gives 400. A bare number is a multiple, and a point size without a keyword is exact. Zero
// and 200 lines are both refused.
TEST(TemplateValues, LineSpacingKeepsItsMeaning)
{
    using Rule = tv::LineSpacing::Rule;
    const struct {
        const char* text;
        bool present;
        Rule rule;
        int line;
    } cases[] = {
        {"1.5 倍行距", true, Rule::Multiple, 360}, {"1.5倍", true, Rule::Multiple, 360},
        {"2", true, Rule::Multiple, 480},         {"单倍行距", true, Rule::Multiple, 240},
        {"双倍行距", true, Rule::Multiple, 480},   {"20pt", true, Rule::Exact, 400},
        {"行距=20磅", true, Rule::Exact, 400},     {"固定值20磅", true, Rule::Exact, 400},
        {"最小值20pt", true, Rule::AtLeast, 400},  {"0", false, Rule::Multiple, 0},
        {"200倍", false, Rule::Multiple, 0},       {"99999999999pt", false, Rule::Multiple, 0},
        {"", false, Rule::Multiple, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = tv::line_spacing(QString::fromUtf8(c.text));
        ASSERT_EQ(v.has_value(), c.present);
        // Absent rows hold filler in `rule` and `line`, and there is no value to dereference for
        // them.
        if (!c.present)
            continue;
        EXPECT_EQ(v->rule, c.rule);
        EXPECT_EQ(v->line(), c.line);
    }
    // These are the lineRule words of WordprocessingML, where a multiple is written as "auto". The
    // word must agree with the unit of line(), or 360 would be read as 18 pt instead of 1.5 lines.
    EXPECT_EQ(tv::line_spacing(QStringLiteral("固定值20磅"))->line_rule(), QStringLiteral("exact"));
    EXPECT_EQ(tv::line_spacing(QStringLiteral("最小值20pt"))->line_rule(), QStringLiteral("atLeast"));
    EXPECT_EQ(tv::line_spacing(QStringLiteral("1.5倍"))->line_rule(), QStringLiteral("auto"));
}

TEST(TemplateValues, ColoursFontNamesAndBold)
{
    // The leading # is optional and the digits come back in upper case. Exactly six hex digits are
    // needed, so the short form "#000", seven digits and colour names give no value.
    EXPECT_EQ(tv::color_hex(QStringLiteral("#c00000")).value_or(QString()), QStringLiteral("C00000"));
    EXPECT_EQ(tv::color_hex(QStringLiteral("C00000")).value_or(QString()), QStringLiteral("C00000"));
    for (const char* bad : {"黑色", "#000", "#GGGGGG", "#C000001", ""})
        EXPECT_FALSE(tv::color_hex(QString::fromUtf8(bad)).has_value()) << bad;

    // The name is what remains once the size and the word Bold are taken off. A size name written
    // straight after the font, as in "宋体小四", comes off as well, spaces inside a Latin name stay,
    // and "Bold" alone leaves an empty name.
    const struct {
        const char* text;
        const char* font;
    } names[] = {{"黑体 Bold 16pt", "黑体"}, {"宋体小四", "宋体"},         {"宋体 小四号", "宋体"},
                 {"Times New Roman 12pt", "Times New Roman"}, {"Bold", ""}, {"楷体 10.5磅", "楷体"},
                 {"宋体 / Times New Roman Bold 10.5pt", "宋体 / Times New Roman"}};
    for (const auto& c : names)
        EXPECT_EQ(s(tv::_combined_font_name(QString::fromUtf8(c.text))), c.font) << c.text;

    // A single name goes to the side its script belongs to and leaves the other side empty.
    // QString() equals any empty string, so these checks don't tell null from empty.
    tv::FontNames both = tv::split_font_names(QStringLiteral("宋体 / Times New Roman"));
    EXPECT_EQ(both.east_asia, QStringLiteral("宋体"));
    EXPECT_EQ(both.latin, QStringLiteral("Times New Roman"));
    EXPECT_EQ(tv::split_font_names(QStringLiteral("Times New Roman")).east_asia, QString());
    EXPECT_EQ(tv::split_font_names(QStringLiteral("黑体")).latin, QString());
    EXPECT_TRUE(tv::says_bold(QStringLiteral("黑体 Bold 16pt")));
    // Bold counts only as a word of its own, not as the start of a longer one.
    EXPECT_FALSE(tv::says_bold(QStringLiteral("Boldface")));
}

// How an item is stored depends on the element. Headings keep the size under its own key and add
// only Bold to the font, while page headers and the cover title join name, size and Bold in one
// font text, such as "黑体 22pt Bold". A later line replaces only the keys it names: after
// "正文：字体=黑体" the size 小四 from the line before is still there. Keys that a row lists in neither
// column are not checked.
TEST(TemplateRulesParsing, RuleLinesInEveryMode)
{
    const struct {
        const char* text;
        std::vector<std::pair<const char*, const char*>> expected;  // key, value ("" = present, empty)
        // Keys that must not appear, such as caption.table.before after a rule that speaks only of
        // figure captions.
        std::vector<const char*> absent;
    } cases[] = {
        // separate
        {"正文：字体=宋体；字号=小四；加粗=否；行距=1.5倍\n正文：字体=黑体",
         {{"body.font", "黑体"}, {"body.size", "小四"}, {"body.line_spacing", "1.5倍"}}, {}},
        {"一级标题：字体=黑体；加粗=是；对齐=左对齐；对齐方式=居中；首行缩进=2字符；缩进=0",
         {{"heading.1.font", "黑体 Bold"}, {"heading.1.alignment", "居中"}, {"heading.1.indent", "0"}}, {}},
        // combined
        {"页眉：字体=宋体；字号=10.5pt；对齐方式=居中；内容={页码}",
         {{"header.font", "宋体 10.5pt"}, {"header.alignment", "居中"}, {"header.content", "{页码}"}}, {}},
        {"页脚：页码格式=罗马数字", {{"footer.page_format", "罗马数字"}, {"footer.font", ""}}, {}},
        // value
        {"图题注：字体=黑体；对齐=居中；段前距=6pt；段后距=0.5行",
         {{"caption.figure", "黑体"}, {"caption.alignment", "居中"}, {"caption.spacing", "0.5行"},
          {"caption.figure.before", "6pt"}},
         {"caption.table.before"}},
        // cover
        {"封面主标题：颜色=#C00000；对齐=居中；字体=黑体；字号=22pt；加粗=是",
         {{"cover.title_color", "#C00000"}, {"cover.title_font", "黑体 22pt Bold"}}, {"cover.title.alignment"}},
        // not rules
        {"正文 字体=宋体\n未知：字体=宋体\n正文：", {}, {"body.font"}},
        // table rows
        {"| 元素 | 字体 | 字号 | 对齐 | 加粗 | 备注 |\n|---|---|---|---|---|---|\n"
         "| 一级标题（章） | 黑体 | 三号 | 居中 | ✅ | 段前/段后各0.5行，1.5倍行距 |\n"
         "| 四级标题 | 宋体 | 小四 | 左对齐 | ❌ | |\n| 页眉/页脚 | 宋体 | 五号 | 页眉居中 | ❌ | |",
         {{"heading.1.font", "黑体 Bold"}, {"heading.1.size", "三号"}, {"heading.1.alignment", "居中"},
          {"heading.1.before", "0.5行"}, {"heading.1.line_spacing", "1.5倍行距"}, {"header.font", "宋体 五号"},
          {"header.alignment", "居中"}},
         {"heading.4.font"}},
        // page setup: a phrase line, then items of a later line
        {"页边距：上2.5cm 下2.5cm 左3cm 右2.5cm\n页面：纸张=A4；上边距=2.8厘米",
         {{"page.margin_top", "2.8厘米"}, {"page.margin_bottom", "2.5cm"}, {"page.margin_left", "3cm"},
          {"page.margin_right", "2.5cm"}, {"page.paper", "A4"}},
         {}},
        {"论文用纸为A4纸，上边距2.5厘米，下边距2.5厘米", {{"page.margin_top", "2.5厘米"}, {"page.margin_bottom", "2.5厘米"}}, {}},
        // description phrases, over rule lines
        {"目录：缩进=0\n二级目录：宋体小四，缩进2字符\n一级目录：黑体（黑体小四号，居中）\n"
         "正文每段首行缩进2字符，段前/段后0行，1.5 倍行距\n页眉：内容为大连民族大学（宋体五号，居中）\n"
         "图题注：格式为“图1-1” \n表题注：格式为\"表1-1\"\n- 页眉：1.5cm，距离",
         {{"toc.indent", "二级：2字符"}, {"toc.font", "黑体"}, {"toc.size", "小四"}, {"toc.alignment", "居中"},
          {"body.indent", "2字符"}, {"body.before", "0行"}, {"body.line_spacing", "1.5倍行距"},
          {"header.content", "大连民族大学"}, {"header.font", "宋体 五号"}, {"caption.numbering", "图1-1 / 表1-1"},
          {"header.distance", "1.5cm"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh map for each row, since rules are merged into whatever the map already holds.
        TemplateData data;
        TemplateRules::_apply_rule_text(data, QString::fromUtf8(c.text));
        for (const auto& [key, value] : c.expected) {
            // Presence is checked apart from the value, so an expected empty text, such as
            // footer.font after a rule that sets only the page format, has to be a stored key.
            EXPECT_TRUE(data.contains(QString::fromUtf8(key))) << key;
            EXPECT_EQ(s(data.value(QString::fromUtf8(key))), value) << key;
        }
        for (const char* key : c.absent)
            EXPECT_FALSE(data.contains(QString::fromUtf8(key))) << key;
    }
}

TEST(TemplateRulesParsing, CombinedFontMergesAndUnrecognisedLinesAreReturned)
{
    TemplateData data;
    data.set(QStringLiteral("header.font"), QStringLiteral("宋体 Bold 12pt"));
    // Only the part named by the item changes: 12pt becomes 14pt, while the font name and Bold
    // stay.
    TemplateRules::_apply_combined_font(data, QStringLiteral("header.font"), {{QStringLiteral("字号"), QStringLiteral("14pt")}});
    EXPECT_EQ(data.value(QStringLiteral("header.font")), QStringLiteral("宋体 Bold 14pt"));
    // Works on the result of the call before, so the 14pt set there must survive when "否" takes
    // Bold out.
    TemplateRules::_apply_combined_font(data, QStringLiteral("header.font"), {{QStringLiteral("加粗"), QStringLiteral("否")}});
    EXPECT_EQ(data.value(QStringLiteral("header.font")), QStringLiteral("宋体 14pt"));
    // With no space before it, "12pt" is not replaced as a size; the new size is added after the
    // whole text.
    data.set(QStringLiteral("footer.font"), QStringLiteral("宋体12pt"));
    TemplateRules::_apply_combined_font(data, QStringLiteral("footer.font"), {{QStringLiteral("字号"), QStringLiteral("9pt")}});
    EXPECT_EQ(data.value(QStringLiteral("footer.font")), QStringLiteral("宋体12pt 9pt"));

    // An element name counts as a rule line even with nothing after it, and spaces around the name
    // or a closing colon don't matter. An ordinary chapter title does not count.
    EXPECT_TRUE(TemplateRules::_is_rule_line(QStringLiteral("正文")));
    EXPECT_TRUE(TemplateRules::_is_rule_line(QStringLiteral(" 目录 ：")));
    EXPECT_FALSE(TemplateRules::_is_rule_line(QStringLiteral("第一章 绪论")));

    QStringList unrecognized;
    TemplateData d2;
    // One unknown item, 字形, is enough to have the whole line returned, yet its known item 字体 is
    // still applied. The line for an unknown element is returned too, while the one without a
    // colon is passed over silently. "二级标题：黑体四号" has no key=value items but is understood as a
    // description, so it sets font and size and is not returned.
    TemplateRules::_apply_rule_text(d2,
                                    QStringLiteral("正文：字体=宋体；字形=粗\n二级标题：黑体四号\n随便：写点\n"
                                                   "这是一段没有冒号的说明\n正文：字号=小四"),
                                    &unrecognized, true);
    EXPECT_EQ(unrecognized, (QStringList{QStringLiteral("正文：字体=宋体；字形=粗"), QStringLiteral("随便：写点")}));
    EXPECT_EQ(d2.value(QStringLiteral("heading.2.font")), QStringLiteral("黑体"));
    EXPECT_EQ(d2.value(QStringLiteral("heading.2.size")), QStringLiteral("四号"));
    EXPECT_EQ(d2.value(QStringLiteral("body.font")), QStringLiteral("宋体"));
}

TEST(TemplateRulesReading, EveryEncodingAndLineEndGivesTheSameMap)
{
    const QString rules = QStringLiteral("正文：字体=宋体；字号=小四；行距=固定值20磅\n"
                                         "一级标题：字体=黑体；字号=三号；加粗=是\n"
                                         "页眉：内容=大连民族大学硕士学位论文；字体=楷体；字号=五号\n");
    // The reference map comes straight from the text in memory, so any difference below lies in
    // how the file's bytes were decoded or split into lines.
    TemplateData expected;
    TemplateRules::_apply_rule_text(expected, rules);
    // Guards the comparison: two empty maps would be equal too, and the loop would then prove
    // little.
    ASSERT_EQ(expected.value(QStringLiteral("body.line_spacing")), QStringLiteral("固定值20磅"));

    // The encoder writes no byte-order mark by default, so the table puts one in front where a
    // case needs it. The result is turned into a QByteArray here because encode() returns a lazy
    // object that still needs the encoder.
    auto encode = [](const QString& text, const char* name) {
        QStringEncoder e(name);
        return QByteArray(e.encode(text));
    };
    QString crlf = rules;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // A lone carriage return must end a line as well; otherwise all three rules would run together
    // into one.
    QString cr = rules;
    cr.replace(QStringLiteral("\n"), QStringLiteral("\r"));
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"utf8", rules.toUtf8()},
        {"utf8 bom crlf", QByteArray("\xEF\xBB\xBF") + crlf.toUtf8()},
        {"utf8 cr", cr.toUtf8()},
        {"utf16le bom", QByteArray("\xFF\xFE") + encode(rules, "UTF-16LE")},
        {"utf16be bom crlf", QByteArray("\xFE\xFF") + encode(crlf, "UTF-16BE")},
        {"gb18030", encode(rules, "GB18030")},
        {"gb18030 cr", encode(cr, "GB18030")},
    };
    QTemporaryDir tmp;
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        // The reader looks at the extension, so each file needs .txt to be accepted.
        const QString path = tmp.filePath(QString::fromUtf8(f.name) + QStringLiteral(".txt"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.bytes);
        // Closing flushes the buffered bytes, so the reader finds the whole file.
        out.close();
        const TemplateReadResult r = TemplateReader::read_template(path);
        ASSERT_TRUE(r.ok) << s(r.error);
        EXPECT_TRUE(r.effective);
        EXPECT_EQ(r.data, expected);
    }
}

TEST(TemplateRulesReading, BadFilesGiveAMessageAndNoMap)
{
    // Ten bytes over the limit and otherwise plain ASCII, so size is the only reason to refuse it.
    QByteArray huge(static_cast<int>(TemplateRules::MAX_RULES_FILE_BYTES) + 10, 'a');
    QByteArray binary;
    // Repeatable noise: 7919 is odd, so each run of 256 steps gives every byte value once, zero
    // included. The first two bytes are 0 and 239, which form no byte-order mark.
    for (int i = 0; i < 4096; ++i)
        binary.append(static_cast<char>((i * 7919) % 256));
    const struct {
        const char* name;
        QByteArray bytes;
        // Only a part of the message is compared, enough to show that the file was refused for the
        // intended reason.
        const char* message_part;
    } cases[] = {
        {"huge.txt", huge, "过大"},
        {"binary.txt", binary, "不是文本"},
        {"odd16.txt", QByteArray("\xFF\xFE\x63\x6B\x87", 5), "UTF-16"},
        {"badbom.txt", QByteArray("\xEF\xBB\xBF\xE6\xAD", 5), "UTF-8"},
        {"rules.md", QByteArray("正文：字体=宋体"), "不支持的模板文件格式"},
    };
    QTemporaryDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tmp.filePath(QString::fromUtf8(c.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        const TemplateReadResult r = TemplateReader::read_template(path);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.data.isEmpty());
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.message_part))) << s(r.error);
    }
    // Absurd numbers are read but never make a value that would be written.
    QTemporaryDir tmp2;
    const QString path = tmp2.filePath(QStringLiteral("absurd.txt"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QStringLiteral("正文：字号=99999999999pt；行距=99999999999磅；首行缩进=-99999999999厘米\n").toUtf8());
    out.close();
    const TemplateReadResult r = TemplateReader::read_template(path);
    // Reading succeeds because the map keeps values as text; the limits are applied later, when a
    // value is turned into a number.
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(tv::font_size_pt(r.data.value(QStringLiteral("body.size"))).has_value());
    EXPECT_FALSE(tv::line_spacing(r.data.value(QStringLiteral("body.line_spacing"))).has_value());
    // Negative lengths are allowed in this call, so the value is refused for its size and not for
    // its sign.
    EXPECT_FALSE(tv::length_pt(r.data.value(QStringLiteral("body.indent")), 12, tv::MAX_INDENT_PT, true).has_value());
}

TEST(TemplateDataMap, KeepsOrderAndRoundTripsThroughJson)
{
    TemplateData d;
    d.set(QStringLiteral("z.key"), QStringLiteral("1"));
    d.set(QStringLiteral("a.key"), QStringLiteral("「引号」\"和\\"));
    // Setting a key again replaces its value but keeps its first place, so z.key still comes
    // before a.key.
    d.set(QStringLiteral("z.key"), QStringLiteral("2"));
    EXPECT_EQ(d.keys(), (QStringList{QStringLiteral("z.key"), QStringLiteral("a.key")}));
    const QByteArray json = d.to_json();
    // Order is checked in the raw bytes because a QJsonObject sorts its keys and would put a.key
    // first.
    EXPECT_LT(json.indexOf("z.key"), json.indexOf("a.key"));
    QString error;
    const std::optional<TemplateData> back = TemplateData::from_json(json, &error);
    ASSERT_TRUE(back.has_value()) << s(error);
    EXPECT_EQ(back->value(QStringLiteral("a.key")), d.value(QStringLiteral("a.key")));
    EXPECT_EQ(back->value(QStringLiteral("z.key")), QStringLiteral("2"));
    // A value that opens with U+FEFF (rules files pasted together keep their
    // byte-order marks) keeps it: Qt's reader drops it unless it is escaped.
    TemplateData marked;
    // The mark stands at both ends of the value and at the start of the key, so each of these
    // places has to survive the round trip.
    const QString value = QChar(0xFEFF) + QStringLiteral("宋体") + QChar(0xFEFF);
    marked.set(QChar(0xFEFF) + QStringLiteral("cover.title_font"), value);
    const std::optional<TemplateData> marked_back = TemplateData::from_json(marked.to_json(), &error);
    ASSERT_TRUE(marked_back.has_value()) << s(error);
    EXPECT_EQ(marked_back->items(), marked.items());
    // The top level must be an object and its values must be strings; a single number makes the
    // whole text fail instead of being skipped or converted.
    EXPECT_FALSE(TemplateData::from_json("[1]", &error).has_value());
    EXPECT_FALSE(TemplateData::from_json("{\"a\": 3}", &error).has_value());

    // A map can hold entries and still not count as a configuration: a caption font and a logo
    // position are not enough, but adding one heading key is.
    TemplateData only_captions;
    only_captions.set(QStringLiteral("caption.figure"), QStringLiteral("黑体"));
    only_captions.set(QStringLiteral("cover.logo_position"), QStringLiteral("未识别"));
    EXPECT_FALSE(TemplateReader::_has_effective_template_config(only_captions));
    only_captions.set(QStringLiteral("heading.2.content"), QStringLiteral("x"));
    EXPECT_TRUE(TemplateReader::_has_effective_template_config(only_captions));
}
