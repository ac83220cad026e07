// Caption records, their defaults, the panel's initial values and reading
// them from JSON.
#include "core/format/caption_formatter.h"
#include "core/format/module_defaults.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {
// Malformed text, or JSON whose top level is not an object, comes back as an empty object here. A
// slip in a test literal therefore looks like a configuration with no keys instead of stopping the
// test at this point.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
}  // namespace

TEST(CaptionConfig, StylesOfTheThreeKinds)
{
    // A plainly constructed record, not default_caption_config(). The two differ in alignment:
    // captions are centred here, while the panel's values start at "左对齐".
    const CaptionConfig config;
    const CaptionStyle figure = config.get_style("图");
    EXPECT_EQ(figure.font_name, "宋体");
    EXPECT_DOUBLE_EQ(figure.font_size, 10);
    EXPECT_FALSE(figure.bold);
    EXPECT_EQ(figure.alignment, "居中");

    const CaptionStyle table = config.get_style("表");
    EXPECT_EQ(table.font_name, "宋体");
    EXPECT_DOUBLE_EQ(table.font_size, 10);
    EXPECT_TRUE(table.bold);
    EXPECT_FALSE(table.italic);
    EXPECT_EQ(table.color_name, "自动");
    EXPECT_EQ(table.alignment, "居中");
    EXPECT_EQ(table.space_before, 6);
    EXPECT_EQ(table.space_after, 6);
    EXPECT_DOUBLE_EQ(table.line_spacing, 1.0);

    // "其他" is not one of the three kinds. get_style answers it with the formula style instead of
    // failing, so a caller with an unknown kind still gets a usable style.
    for (const char* kind : {"公式", "其他"}) {
        const CaptionStyle formula = config.get_style(kind);
        EXPECT_EQ(formula.font_name, "Times New Roman") << kind;
        EXPECT_DOUBLE_EQ(formula.font_size, 11) << kind;
        EXPECT_FALSE(formula.bold) << kind;
    }
}

TEST(CaptionConfig, TableCaptionStyleComesFromTheCaptionFields)
{
    // The record holds two sets of font fields: the plain ones and those prefixed caption_. Names
    // and sizes differ between the sets (黑体 20 against 楷体 12), so a conversion that read the wrong
    // set would fail. Italic, colour, alignment and spacing have no second set here and pass
    // straight through.
    TableConfig t;
    t.font_name = "黑体";
    t.font_size = 20;
    t.bold = false;
    t.caption_font_name = "楷体";
    t.caption_font_size = 12;
    t.caption_bold = false;
    t.italic = true;
    t.color_name = "红色";
    t.alignment = "右对齐";
    t.space_before = 3;
    t.space_after = 9;
    t.line_spacing = 1.5;
    const CaptionStyle s = t.to_caption_style();
    EXPECT_EQ(s.font_name, "楷体");
    EXPECT_DOUBLE_EQ(s.font_size, 12);
    EXPECT_FALSE(s.bold);
    EXPECT_TRUE(s.italic);
    EXPECT_EQ(s.color_name, "红色");
    EXPECT_EQ(s.alignment, "右对齐");
    EXPECT_EQ(s.space_before, 3);
    EXPECT_EQ(s.space_after, 9);
    EXPECT_DOUBLE_EQ(s.line_spacing, 1.5);
}

TEST(CaptionConfig, EditingADerivedStyleLeavesTheRecords)
{
    CaptionConfig config;
    // Styles are derived at the time of the call, so a change to the record shows in the next
    // get_style.
    config.figure.font_name = "黑体";
    EXPECT_EQ(config.get_style("图").font_name, "黑体");
    // The returned style is an independent value. Changing it must not write back, neither for the
    // table, whose style is assembled from the caption_ fields, nor for the formula.
    CaptionStyle table = config.get_style("表");
    table.font_name = "楷体";
    EXPECT_EQ(config.table.caption_font_name, "宋体");
    CaptionStyle formula = config.get_style("公式");
    formula.font_size = 30;
    EXPECT_DOUBLE_EQ(config.formula.font_size, 11);
}

TEST(CaptionConfig, ShadingNames)
{
    EXPECT_EQ(TABLE_BG_COLORS().value("白色"), "FFFFFF");
    EXPECT_EQ(TABLE_BG_COLORS().value("浅灰"), "F2F2F2");
    EXPECT_EQ(TABLE_BG_COLORS().value("浅蓝"), "D9E2F3");
    EXPECT_EQ(TABLE_BG_COLORS().value("浅黄"), "FFF2CC");
    EXPECT_EQ(TABLE_BG_COLORS().value("浅绿"), "D9EAD3");
    // value() also returns an empty string for an unknown name, so contains() is needed to show
    // that "无" is a real entry meaning no fill and not just an absent key.
    EXPECT_TRUE(TABLE_BG_COLORS().contains("无"));
    EXPECT_TRUE(TABLE_BG_COLORS().value("无").isEmpty());
    // These are C strings, so their characters are compared and not their addresses. They match
    // the map's entries for 浅蓝 and 白色, the names the panel starts with for header and content.
    EXPECT_STREQ(HEADER_BG_DEFAULT, "D9E2F3");
    EXPECT_STREQ(CONTENT_BG_DEFAULT, "FFFFFF");
}

TEST(CaptionDefaults, PanelInitialValues)
{
    // These values belong to the panel and are checked apart from the record's own defaults: the
    // same figure alignment is "居中" in a plain CaptionConfig.
    const CaptionConfig c = default_caption_config();
    // The alignment boxes start on their first item, "左对齐".
    EXPECT_EQ(c.figure.alignment, "左对齐");
    EXPECT_EQ(c.table.alignment, "左对齐");
    EXPECT_EQ(c.table.cell_h_align, "左对齐");
    EXPECT_EQ(c.formula.alignment, "左对齐");
    EXPECT_EQ(c.figure.font_name, "宋体");
    EXPECT_DOUBLE_EQ(c.figure.font_size, 10);
    EXPECT_EQ(c.formula.font_name, "Times New Roman");
    EXPECT_DOUBLE_EQ(c.formula.font_size, 11);
    EXPECT_EQ(c.table.table_align, "居中");
    EXPECT_EQ(c.table.width_mode, "自适应");
    EXPECT_TRUE(c.table.repeat_header);
    EXPECT_DOUBLE_EQ(c.table.outer_border_width, 1.0);
    EXPECT_DOUBLE_EQ(c.table.inner_border_width, 0.5);
    EXPECT_EQ(c.table.header_bg_color, "浅蓝");
    EXPECT_EQ(c.table.content_bg_color, "白色");
    EXPECT_EQ(c.table.cell_v_align, "居中");
    EXPECT_EQ(c.table.cell_padding, 2);
    EXPECT_TRUE(c.table.caption_bold);
    // Until the user chooses, numbers keep the document's form, equations
    // their layout, and the caption gap the caption's own spacing (6 pt).
    EXPECT_EQ(c.table.caption_gap, 6);
    EXPECT_EQ(c.figure.number_format, "跟随文档");
    EXPECT_EQ(c.table.number_format, "跟随文档");
    EXPECT_EQ(c.formula.number_format, "跟随文档");
    EXPECT_EQ(c.formula.number_gap, 12);
    // Zero would be a genuine number of blank lines, so "leave the layout as it is" needs a value
    // outside the counts, here -1.
    EXPECT_EQ(c.formula.blank_lines, -1);
    EXPECT_EQ(c.formula.formula_mode, "保持原样");
}

TEST(CaptionDefaults, JsonIsLaidOverTheConfiguration)
{
    CaptionConfig c = default_caption_config();
    // Keys present in the object replace the values in c, and the others keep what c held before
    // the call. An empty return string means success. The zero padding and the shading "无" are
    // ordinary values and must not be taken for "not given".
    const QString error = read_caption_config(
        json(R"({"figure": {"font_name": "黑体", "font_size": 10.5, "bold": true, "space_before": 3},
                 "table": {"outer_border_width": 1.5, "header_bg_color": "无", "cell_padding": 0},
                 "formula": {"formula_mode": "行内公式"}})"),
        c);
    EXPECT_EQ(error, "");
    EXPECT_EQ(c.figure.font_name, "黑体");
    EXPECT_DOUBLE_EQ(c.figure.font_size, 10.5);
    EXPECT_TRUE(c.figure.bold);
    EXPECT_EQ(c.figure.space_before, 3);
    EXPECT_EQ(c.figure.space_after, 6);  // untouched
    EXPECT_DOUBLE_EQ(c.table.outer_border_width, 1.5);
    EXPECT_EQ(c.table.header_bg_color, "无");
    EXPECT_EQ(c.table.cell_padding, 0);
    EXPECT_EQ(c.formula.formula_mode, "行内公式");
}

TEST(CaptionDefaults, JsonErrorsNameTheKey)
{
    // The cases cover an unknown section, an unknown key inside a section, and values of the wrong
    // type: text for a number, a number for a flag, a fraction for a whole number, a flag for a
    // count, and a number where a section is expected.
    struct Case {
        const char* json;
        const char* key;
    } cases[] = {
        {R"({"figures": {}})", "figures"},
        {R"({"figure": {"colour": "红色"}})", "figure.colour"},
        {R"({"figure": {"font_size": "10"}})", "figure.font_size"},
        {R"({"table": {"repeat_header": 1}})", "table.repeat_header"},
        {R"({"table": {"cell_padding": 2.5}})", "table.cell_padding"},
        {R"({"formula": {"blank_lines": true}})", "formula.blank_lines"},
        {R"({"formula": 3})", "formula"},
    };
    for (const Case& k : cases) {
        CaptionConfig c = default_caption_config();
        // The panel default is 宋体. Starting from another font shows that a rejected object leaves
        // the caller's own values and does not reset them to defaults.
        c.figure.font_name = "楷体";
        const QString error = read_caption_config(json(k.json), c);
        // The message has to carry the dotted path, such as "figure.colour", so that the user can
        // find the entry in the file.
        EXPECT_TRUE(error.contains(QString::fromUtf8(k.key))) << k.json << " → " << error.toStdString();
        EXPECT_TRUE(error.contains("配置项")) << error.toStdString();
        EXPECT_EQ(c.figure.font_name, "楷体") << "a faulty object changes nothing";
    }
}
