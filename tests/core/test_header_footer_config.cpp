// The header/footer panel's initial configuration and reading it from JSON.
#include "core/format/module_defaults.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// QJsonDocument::fromJson gives a null document for malformed text, and object() then returns an
// empty object. A slip in a raw string below therefore reads as a configuration without keys, not
// as a parse error.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Walks a dotted path one map at a time: for "header.font_size" v is the whole map, then the
// header map, then 10. A missing key or a step through a non-map yields an invalid QVariant, which
// toString() turns into an empty string and toInt() into 0.
QVariant at(const QVariantMap& map, const QString& path)
{
    QVariant v = map;
    for (const QString& key : path.split(QLatin1Char('.')))
        v = v.toMap().value(key);
    return v;
}

}  // namespace

TEST(HeaderFooterConfig, DefaultsAreThoseOfAFreshPanel)
{
    const QVariantMap c = quorvane::default_header_footer_config();
    // QVariantMap keeps its keys sorted, so the expected list is alphabetical and a new key has to
    // be entered at its sorted place.
    EXPECT_EQ(c.keys(), (QStringList{"apply_range", "enabled", "first_page_different", "footer", "header",
                                     "odd_even_different", "section_page_rules"}));
    EXPECT_EQ(at(c, "enabled"), true);
    EXPECT_EQ(at(c, "apply_range").toString(), QStringLiteral("整篇文档"));
    EXPECT_EQ(at(c, "header.content").toString(), QString());
    EXPECT_EQ(at(c, "header.font_name").toString(), QStringLiteral("宋体"));
    EXPECT_DOUBLE_EQ(at(c, "header.font_size").toDouble(), 10);
    EXPECT_EQ(at(c, "header.color_name").toString(), QStringLiteral("自动"));
    EXPECT_EQ(at(c, "header.border_style").toString(), QStringLiteral("无"));
    EXPECT_EQ(at(c, "header.top_margin").toInt(), 15);
    EXPECT_EQ(at(c, "footer.page_num_format").toString(), QStringLiteral("阿拉伯数字"));
    EXPECT_EQ(at(c, "footer.page_start").toInt(), 1);
    EXPECT_EQ(at(c, "footer.note").toString(), QString());
    EXPECT_EQ(at(c, "section_page_rules.enabled"), true);
    EXPECT_EQ(at(c, "section_page_rules.preface.page_num_format").toString(), QStringLiteral("罗马数字（大写）"));
    EXPECT_EQ(at(c, "section_page_rules.body.page_num_format").toString(), QStringLiteral("阿拉伯数字"));
    // The rules meet where the main matter begins; they have no range of their own.
    EXPECT_EQ(at(c, "section_page_rules.body").toMap().keys(),
              (QStringList{"font_name", "font_size", "page_num_format", "page_position", "page_start"}));
}

TEST(HeaderFooterConfig, JsonIsLaidOverTheMap)
{
    QVariantMap c = quorvane::default_header_footer_config();
    // The map is changed in place, and the returned string is empty on success or carries the
    // message on refusal.
    const QString error = quorvane::read_header_footer_config(
        json(R"({"first_page_different": true,
                 "header": {"content": "学位论文", "font_size": 10.5, "top_margin": 12.5},
                 "footer": {"page_start": 3},
                 "section_page_rules": {"preface": {"page_num_format": "罗马数字（小写）",
                                                    "apply_range": "封面、目录、摘要等前置部分"},
                                        "body": {"apply_range": "正文"}}})"),
        c);
    EXPECT_EQ(error, QString());
    EXPECT_EQ(at(c, "first_page_different"), true);
    EXPECT_EQ(at(c, "header.content").toString(), QStringLiteral("学位论文"));
    EXPECT_DOUBLE_EQ(at(c, "header.font_size").toDouble(), 10.5);
    // The default is a whole 15, yet a fractional distance is accepted. In contrast, the next test
    // has page_start refuse 1.5.
    EXPECT_DOUBLE_EQ(at(c, "header.top_margin").toDouble(), 12.5);
    EXPECT_EQ(at(c, "header.font_name").toString(), QStringLiteral("宋体"));  // untouched
    EXPECT_EQ(at(c, "footer.page_start").toInt(), 3);
    EXPECT_EQ(at(c, "section_page_rules.preface.page_num_format").toString(), QStringLiteral("罗马数字（小写）"));
    // page_start is not in the JSON, so its default has to survive. The merge goes key by key at
    // the second level of nesting too, instead of replacing the preface map as a whole.
    EXPECT_EQ(at(c, "section_page_rules.preface.page_start").toInt(), 1);
    EXPECT_EQ(at(c, "section_page_rules.enabled"), true);
    // Settings saved while the rules showed a range box still load; the
    // range they name is not kept.
    EXPECT_FALSE(at(c, "section_page_rules.preface").toMap().contains("apply_range"));
    EXPECT_FALSE(at(c, "section_page_rules.body").toMap().contains("apply_range"));
}

TEST(HeaderFooterConfig, BadKeysAndTypesAreRefusedByName)
{
    // key is the full dotted path the message must contain, so a fault two levels down is reported
    // as "section_page_rules.body.apply" and not just as "apply".
    struct Case {
        const char* json;
        const char* key;
    } cases[] = {
        {R"({"colour": "红色"})", "colour"},
        {R"({"header": {"colour": "红色"}})", "header.colour"},
        {R"({"header": "页眉"})", "header"},
        {R"({"enabled": "yes"})", "enabled"},
        {R"({"footer": {"page_start": 1.5}})", "footer.page_start"},
        {R"({"footer": {"font_size": "小四"}})", "footer.font_size"},
        {R"({"header": {"content": 3}})", "header.content"},
        {R"({"section_page_rules": {"body": {"page_num_format": null}}})", "section_page_rules.body.page_num_format"},
        {R"({"section_page_rules": {"body": {"apply": "正文"}}})", "section_page_rules.body.apply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Each case starts from fresh defaults, so that the comparison after the refusal is not
        // influenced by an earlier case.
        QVariantMap config = quorvane::default_header_footer_config();
        const QString error = quorvane::read_header_footer_config(json(c.json), config);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.key))) << error.toStdString();
        // A refused object changes nothing, not even the keys before the bad one.
        EXPECT_EQ(config, quorvane::default_header_footer_config());
    }
    QVariantMap config = quorvane::default_header_footer_config();
    // "enabled": false is acceptable by itself, but it stands beside an unknown key. The object is
    // taken or refused as a whole, so the switch must still be true afterwards.
    EXPECT_NE(quorvane::read_header_footer_config(json(R"({"enabled": false, "bold": true})"), config), QString());
    EXPECT_EQ(at(config, "enabled"), true);
}
