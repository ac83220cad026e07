// Heading vocabulary: alignment and colour names, the default five levels,
// and reading a heading configuration from JSON.
#include "core/format/heading_formatter.h"
#include "core/format/module_defaults.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace quorvane;

namespace {

// Text that fails to parse, or whose root is not an object, yields an empty object rather than an
// error, so a typo in a test's JSON looks like a configuration with no keys.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

}  // namespace

TEST(HeadingVocabulary, AlignmentNames)
{
    EXPECT_EQ(_map_alignment("左对齐"), QString("left"));
    EXPECT_EQ(_map_alignment("居中"), QString("center"));
    EXPECT_EQ(_map_alignment("右对齐"), QString("right"));
    EXPECT_EQ(_map_alignment("两端对齐"), QString("both"));
    // Names match whole: "居中" maps to "center", but the longer "居中对齐" gives an empty result, as
    // does the empty string.
    EXPECT_FALSE(_map_alignment("居中对齐"));
    EXPECT_FALSE(_map_alignment(""));
}

TEST(HeadingVocabulary, ColourTable)
{
    const auto& colors = COLOR_MAP();
    // Presence is asserted first because value() on an absent key also returns an empty optional,
    // so the next check alone could not tell "自动" from an unknown name.
    ASSERT_TRUE(colors.contains("自动"));
    EXPECT_FALSE(colors.value("自动").has_value());
    EXPECT_EQ(colors.value("深蓝"), (RgbColor{0, 32, 128}));
    // Each channel becomes two upper-case hex digits with leading zeros kept: 0, 32, 128 gives 00,
    // 20, 80.
    EXPECT_EQ(colors.value("深蓝")->hex(), "002080");
    EXPECT_EQ(colors.value("橙色")->hex(), "FF8C00");
    EXPECT_EQ(colors.value("深红")->hex(), "8B0000");
    EXPECT_FALSE(colors.contains("品红"));
}

TEST(HeadingVocabulary, DefaultLevels)
{
    const HeadingConfig config = default_heading_config();
    struct Row { HeadingLevel level; double size, before, after, line; };
    const Row rows[] = {{HeadingLevel::H1, 22, 24, 12, 1.5}, {HeadingLevel::H2, 16, 18, 6, 1.5},
                        {HeadingLevel::H3, 14, 12, 6, 1.25}, {HeadingLevel::H4, 12, 12, 6, 1.25},
                        {HeadingLevel::H5, 10.5, 6, 3, 1.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.level));
        const auto& s = config.get_style(r.level);
        // Stops here when a level is switched off, since the checks below dereference the style.
        ASSERT_TRUE(s);
        EXPECT_EQ(s->font_name, "黑体");
        EXPECT_DOUBLE_EQ(s->font_size, r.size);
        EXPECT_TRUE(s->bold);
        EXPECT_FALSE(s->italic);
        EXPECT_EQ(s->color_name, "自动");
        EXPECT_EQ(s->alignment, "左对齐");
        EXPECT_DOUBLE_EQ(s->space_before, r.before);
        EXPECT_DOUBLE_EQ(s->space_after, r.after);
        EXPECT_DOUBLE_EQ(s->line_spacing, r.line);
    }
    // Levels beyond the fifth read the fifth; each configuration owns its records.
    EXPECT_DOUBLE_EQ(config.get_style(static_cast<HeadingLevel>(7))->font_size, 10.5);
    HeadingConfig other;
    // If the defaults were shared between configurations, the fresh one built on the next line
    // would read 30 instead of 22.
    other.h1->font_size = 30;
    EXPECT_DOUBLE_EQ(HeadingConfig().h1->font_size, 22);
}

TEST(HeadingConfigJson, LaysFieldsOverAndSwitchesLevels)
{
    HeadingConfig config;
    // Starts with the level off, so the partial "h4" object has to bring it back, while the null
    // for "h3" switches that level off.
    config.h4.reset();
    const QString error = read_heading_config(
        json(R"({"h1": {"font_size": 18, "color_name": "红色", "bold": false},
                 "h3": null,
                 "h4": {"alignment": "居中"}})"),
        config);
    EXPECT_EQ(error, "");
    ASSERT_TRUE(config.h1);
    EXPECT_DOUBLE_EQ(config.h1->font_size, 18);
    EXPECT_EQ(config.h1->color_name, "红色");
    EXPECT_FALSE(config.h1->bold);
    EXPECT_DOUBLE_EQ(config.h1->space_before, 24);  // untouched field keeps its value
    EXPECT_FALSE(config.h3);
    ASSERT_TRUE(config.h4);  // switched on again from its level's defaults
    EXPECT_DOUBLE_EQ(config.h4->font_size, 12);
    EXPECT_EQ(config.h4->alignment, "居中");
    // Levels the JSON does not mention stay on.
    EXPECT_TRUE(config.h2 && config.h5);
}

// The last case puts a valid "bold": false before a bad "italic"; bold must still be true
// afterwards, so no field may reach the configuration until the whole input has been accepted.
TEST(HeadingConfigJson, ErrorsNameTheKeyAndChangeNothing)
{
    struct Case { const char* json; const char* key; };
    const Case cases[] = {
        {R"({"h6": null})", "h6"},
        {R"({"h1": 3})", "h1"},
        {R"({"h1": {"font_size": "大"}})", "h1.font_size"},
        {R"({"h2": {"bold": 1}})", "h2.bold"},
        {R"({"h2": {"font_name": 5}})", "h2.font_name"},
        {R"({"h1": {"size": 12}})", "h1.size"},
        {R"({"h1": {"bold": false, "italic": "是"}})", "h1.italic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // A fresh configuration for each case keeps one case's changes from hiding or causing a
        // failure in the next.
        HeadingConfig config;
        const QString error = read_heading_config(json(c.json), config);
        // Only the dotted path is required in the message; the rest of the wording is free to
        // change.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.key))) << error.toStdString();
        EXPECT_DOUBLE_EQ(config.h1->font_size, 22);
        EXPECT_TRUE(config.h1->bold && config.h2->bold);
    }
}
