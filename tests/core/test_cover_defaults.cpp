// The cover configuration of a fresh panel and reading one from JSON.
#include "core/format/module_defaults.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace quorvane;

namespace {
// Malformed text gives an empty object, not a failure, so a slip in a literal shows up only in the
// expectations that follow.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
}  // namespace

TEST(CoverDefaults, FreshPanelValues)
{
    const QVariantMap cfg = default_cover_config();
    for (const char* key : {"enabled", "auto_detect_first_page", "exclude_header_footer", "exclude_toc",
                            "exclude_heading", "exclude_body"})
        EXPECT_EQ(cfg.value(key), QVariant(true)) << key;

    const QVariantMap title = cfg["title"].toMap();
    EXPECT_EQ(title.value("enabled"), QVariant(true));
    EXPECT_EQ(title.value("font_name").toString(), "黑体");
    // Sizes are stored by their Chinese names; the formatter turns 二号 into 22 pt.
    EXPECT_EQ(title.value("font_size").toString(), "二号");
    EXPECT_EQ(title.value("bold"), QVariant(true));
    EXPECT_EQ(title.value("italic"), QVariant(false));
    EXPECT_EQ(title.value("color_name").toString(), "黑色");
    EXPECT_EQ(title.value("alignment").toString(), "居中");
    // Spacing is in points. The formatter writes it in twentieths of a point, so 96 becomes 1920
    // in the document.
    EXPECT_DOUBLE_EQ(title.value("space_before").toDouble(), 96.0);
    EXPECT_DOUBLE_EQ(title.value("space_after").toDouble(), 18.0);

    // The values in which the remaining text styles differ; everything else in the loop is common
    // to them.
    struct Section {
        const char* key;
        const char* size;
        double before, after;
    };
    for (const Section& s : {Section{"subtitle", "四号", 0, 72}, Section{"unit", "小四", 60, 10},
                             Section{"date", "小四", 0, 0}}) {
        SCOPED_TRACE(s.key);
        const QVariantMap m = cfg[s.key].toMap();
        EXPECT_EQ(m.value("enabled"), QVariant(true));
        EXPECT_EQ(m.value("font_name").toString(), "宋体");
        EXPECT_EQ(m.value("font_size").toString(), QString::fromUtf8(s.size));
        EXPECT_EQ(m.value("bold"), QVariant(false));
        EXPECT_EQ(m.value("italic"), QVariant(false));
        EXPECT_EQ(m.value("color_name").toString(), "自动");
        EXPECT_EQ(m.value("alignment").toString(), "居中");
        EXPECT_DOUBLE_EQ(m.value("space_before").toDouble(), s.before);
        EXPECT_DOUBLE_EQ(m.value("space_after").toDouble(), s.after);
        // Every style must have as many keys as the title, so a setting added to one style alone
        // is noticed here.
        EXPECT_EQ(m.size(), title.size());
    }

    const QVariantMap page = cfg["page"].toMap();
    // Margins are in centimetres: 2.8 cm comes to 1587 twips in the document and 2.6 cm to 1474.
    EXPECT_DOUBLE_EQ(page.value("top_margin_cm").toDouble(), 2.8);
    EXPECT_DOUBLE_EQ(page.value("bottom_margin_cm").toDouble(), 2.8);
    EXPECT_DOUBLE_EQ(page.value("left_margin_cm").toDouble(), 2.6);
    EXPECT_DOUBLE_EQ(page.value("right_margin_cm").toDouble(), 2.6);
    EXPECT_EQ(page.value("vertical_mode").toString(), "整体居中");
}

TEST(CoverDefaults, ReadLaysJsonOverTheConfiguration)
{
    QVariantMap cfg = default_cover_config();
    // The object is partial on purpose: it changes some keys at the top level and inside nested
    // maps, and leaves out the unit style entirely.
    const QString error = read_cover_config(
        json(R"({"auto_detect_first_page": false,
                 "title": {"font_size": 26, "color_name": "深蓝"},
                 "date": {"font_size": "小三", "enabled": false},
                 "page": {"left_margin_cm": 3.2, "vertical_mode": "整体置顶"}})"),
        cfg);
    EXPECT_EQ(error, "");
    EXPECT_EQ(cfg.value("auto_detect_first_page"), QVariant(false));
    EXPECT_EQ(cfg.value("enabled"), QVariant(true));
    const QVariantMap title = cfg["title"].toMap();
    // A size given as a number stays a number. A size name in its place would convert to 0 here.
    EXPECT_DOUBLE_EQ(title.value("font_size").toDouble(), 26);
    EXPECT_EQ(title.value("color_name").toString(), "深蓝");
    EXPECT_EQ(title.value("font_name").toString(), "黑体");  // kept
    const QVariantMap date = cfg["date"].toMap();
    EXPECT_EQ(date.value("font_size").toString(), "小三");
    EXPECT_EQ(date.value("enabled"), QVariant(false));
    const QVariantMap page = cfg["page"].toMap();
    EXPECT_DOUBLE_EQ(page.value("left_margin_cm").toDouble(), 3.2);
    // The page object gave no top margin, so the default survives beside the new left one: nested
    // maps are merged key by key, not replaced.
    EXPECT_DOUBLE_EQ(page.value("top_margin_cm").toDouble(), 2.8);
    EXPECT_EQ(page.value("vertical_mode").toString(), "整体置顶");
}

TEST(CoverDefaults, ReadRefusesUnknownKeysAndWrongTypes)
{
    struct Case {
        const char* json;
        // Nested keys are named by their path, such as "title.underline".
        const char* names;  // the key the message must name
    };
    // The first two cases are unknown keys, one at the top and one nested; the rest are known keys
    // with a wrong type. Types are not converted: 1 is no boolean and "12" is no number. A font
    // size may be text or a number, but not a boolean.
    const Case cases[] = {
        {R"({"colour": "红色"})", "colour"},
        {R"({"title": {"underline": true}})", "title.underline"},
        {R"({"enabled": "yes"})", "enabled"},
        {R"({"title": "黑体"})", "title"},
        {R"({"subtitle": {"bold": 1}})", "subtitle.bold"},
        {R"({"unit": {"space_before": "12"}})", "unit.space_before"},
        {R"({"date": {"font_size": true}})", "date.font_size"},
        {R"({"page": {"top_margin_cm": "3"}})", "page.top_margin_cm"},
        {R"({"page": {"vertical_mode": 1}})", "page.vertical_mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // A fresh configuration per case, so that one case cannot affect the next.
        QVariantMap cfg = default_cover_config();
        const QString error = read_cover_config(json(c.json), cfg);
        // Only the key's path has to appear; the wording of the message is left open.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.names))) << error.toStdString();
        // A refused object changes nothing, not even keys before the bad one.
        EXPECT_EQ(cfg, default_cover_config());
    }
    QVariantMap cfg = default_cover_config();
    // The first key is valid, and QJsonObject keeps its keys sorted, so it also comes before
    // "page" when the object is walked in order. The unknown "page.left" must still keep it from
    // being applied.
    EXPECT_NE(read_cover_config(json(R"({"exclude_toc": false, "page": {"left": 1}})"), cfg), "");
    EXPECT_EQ(cfg.value("exclude_toc"), QVariant(true));
}
