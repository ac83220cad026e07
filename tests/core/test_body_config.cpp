// Body-text records: defaults, validation messages, and JSON read over the
// editor's initial values.

#include "core/format/module_defaults.h"
#include "core/format/body_models.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <functional>
#include <limits>

using namespace quorvane;

namespace {

// The tests compare whole message lists, so a change of wording in the validators has to be made
// here as well.
const QString SIZE_MSG = QStringLiteral("字号必须在 8pt 到 24pt 之间");
const QString LINE_MSG = QStringLiteral("行间距必须在 0.5 到 3 倍之间");
const QString BEFORE_MSG = QStringLiteral("段前间距必须在 0 到 10mm 之间");
const QString AFTER_MSG = QStringLiteral("段后间距必须在 0 到 10mm 之间");
const QString INDENT_MSG = QStringLiteral("缩进距离必须在 0 到 20mm 之间");
const QString COLOR_MSG = QStringLiteral("正文颜色格式必须为 #RRGGBB");
const QString SELECT_MSG = QStringLiteral("请至少选择一个正文段落");
const QString PAGES_MISSING_MSG = QStringLiteral("请填写起始页码和结束页码");
const QString PAGES_INVALID_MSG = QStringLiteral("页码范围无效");

// Malformed text gives an empty object, not an error. A typo in a literal then looks like JSON
// with no fields, which the readers' tests would see as nothing set.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

}  // namespace

TEST(BodyConfig, DefaultsMatchTheEditorAndValidate)
{
    // Plain construction, without the editor's defaults function; the two are compared further
    // down.
    const BodyStyleConfig s;
    EXPECT_EQ(s.font_name, "宋体");
    EXPECT_EQ(s.font_size_px, 12);
    EXPECT_EQ(s.line_spacing, 1.5);
    EXPECT_EQ(s.space_before_mm, 0);
    EXPECT_EQ(s.space_after_mm, 0);
    EXPECT_EQ(s.alignment, "左对齐");
    EXPECT_EQ(s.color_hex, "#000000");
    EXPECT_EQ(s.indent_mode, "首行缩进");
    EXPECT_EQ(s.indent_scope, "所有段落");
    EXPECT_EQ(s.indent_mm, 7.4);
    EXPECT_TRUE(s.keywords.isEmpty());
    // One check for three flags: it fails as soon as one of them is on.
    EXPECT_FALSE(s.keyword_bold || s.keyword_italic || s.keyword_underline);
    EXPECT_EQ(s.keyword_color_hex, "#000000");
    EXPECT_EQ(s.list_mode, "转为正文");
    EXPECT_EQ(s.quote_color_hex, "#666666");
    EXPECT_TRUE(s.validate().isEmpty());

    const BodyRangeConfig r;
    EXPECT_EQ(r.mode, "全文正文");
    // The plain record has no pages, while the editor's has 1 and 1. Both validate, because pages
    // do not count in the mode 全文正文.
    EXPECT_FALSE(r.page_start.has_value());
    EXPECT_FALSE(r.page_end.has_value());
    EXPECT_TRUE(r.selected_paragraph_indices.isEmpty());
    EXPECT_TRUE(r.exclude_keywords.isEmpty());
    EXPECT_TRUE(r.validate().isEmpty());

    // A fresh editor: same style record; both page boxes read 1 in every mode.
    EXPECT_EQ(default_body_style_config(), BodyStyleConfig{});
    const BodyRangeConfig editor_range = default_body_range_config();
    EXPECT_EQ(editor_range.mode, "全文正文");
    // Comparing the optional itself makes a missing page a failed expectation; reading its value
    // would not be defined.
    EXPECT_EQ(editor_range.page_start, 1);
    EXPECT_EQ(editor_range.page_end, 1);
    EXPECT_TRUE(editor_range.validate().isEmpty());
}

TEST(BodyConfig, ValueSetsHoldTheEditorLabels)
{
    // List equality includes the order, so moving a label fails here just as renaming one does.
    EXPECT_EQ(body::Alignment::values(), (QStringList{"左对齐", "居中", "右对齐", "两端对齐"}));
    EXPECT_EQ(body::RangeMode::values(), (QStringList{"全文正文", "选中段落", "指定页码范围", "排除指定内容"}));
    EXPECT_EQ(body::IndentMode::values(), (QStringList{"无", "首行缩进", "悬挂缩进"}));
    EXPECT_EQ(body::IndentScope::values(), (QStringList{"仅首段", "所有段落"}));
    EXPECT_EQ(body::ListMode::values(), (QStringList{"保持原样", "转为正文", "转为有序列表", "转为无序列表"}));
}

TEST(BodyConfig, StyleValidationBoundsAndMessages)
{
    // Each comparison with NaN is false, so a range test written as "below 8 or above 24" would
    // let it through. The NaN case below pins that it is reported.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        // Makes the one change under test on a default record, which is valid by itself, so the
        // messages come from this change alone.
        std::function<void(BodyStyleConfig&)> change;
        QStringList expected;
    };
    // Limits belong to the range: 8 and 24 pass, 7.5 and 26 do not; 0.5 passes, 0.49 does not. For
    // the colour, the length and the leading # are pinned: "#00000" has six characters and fails,
    // "0000000" has seven but no #, and "#GGGGGG" passes because the digits are not looked at.
    const std::vector<Case> cases = {
        {"size 7.5 (六号)", [](auto& c) { c.font_size_px = 7.5; }, {SIZE_MSG}},
        {"size 26 (一号)", [](auto& c) { c.font_size_px = 26; }, {SIZE_MSG}},
        {"size 8", [](auto& c) { c.font_size_px = 8; }, {}},
        {"size 24", [](auto& c) { c.font_size_px = 24; }, {}},
        {"size 10.5", [](auto& c) { c.font_size_px = 10.5; }, {}},
        {"size NaN", [nan](auto& c) { c.font_size_px = nan; }, {SIZE_MSG}},
        {"line 0.5", [](auto& c) { c.line_spacing = 0.5; }, {}},
        {"line 0.49", [](auto& c) { c.line_spacing = 0.49; }, {LINE_MSG}},
        {"line 3", [](auto& c) { c.line_spacing = 3; }, {}},
        {"line 3.5", [](auto& c) { c.line_spacing = 3.5; }, {LINE_MSG}},
        {"before 10", [](auto& c) { c.space_before_mm = 10; }, {}},
        {"before 10.01", [](auto& c) { c.space_before_mm = 10.01; }, {BEFORE_MSG}},
        {"before -0.1", [](auto& c) { c.space_before_mm = -0.1; }, {BEFORE_MSG}},
        {"after 10", [](auto& c) { c.space_after_mm = 10; }, {}},
        {"after 10.01", [](auto& c) { c.space_after_mm = 10.01; }, {AFTER_MSG}},
        {"after -1", [](auto& c) { c.space_after_mm = -1; }, {AFTER_MSG}},
        {"indent 0", [](auto& c) { c.indent_mm = 0; }, {}},
        {"indent 20", [](auto& c) { c.indent_mm = 20; }, {}},
        {"indent 20.5", [](auto& c) { c.indent_mm = 20.5; }, {INDENT_MSG}},
        {"indent -1", [](auto& c) { c.indent_mm = -1; }, {INDENT_MSG}},
        {"colour six characters", [](auto& c) { c.color_hex = "#00000"; }, {COLOR_MSG}},
        {"colour without #", [](auto& c) { c.color_hex = "0000000"; }, {COLOR_MSG}},
        {"colour empty", [](auto& c) { c.color_hex = ""; }, {COLOR_MSG}},
        {"colour not hexadecimal passes", [](auto& c) { c.color_hex = "#GGGGGG"; }, {}},
        {"other colours unchecked",
         [](auto& c) {
             // Neither value would pass as color_hex; the empty list expected here shows that
             // validate looks at the body colour alone.
             c.keyword_color_hex = "red";
             c.quote_color_hex = "";
         },
         {}},
        {"every test fails, in order",
         [](auto& c) {
             // Six bad values give six messages, so validation does not stop at the first. The
             // expected order is size, line, before, after, indent, colour.
             c.font_size_px = 30;
             c.line_spacing = 0;
             c.space_before_mm = 11;
             c.space_after_mm = 11;
             c.indent_mm = 21;
             c.color_hex = "black";
         },
         {SIZE_MSG, LINE_MSG, BEFORE_MSG, AFTER_MSG, INDENT_MSG, COLOR_MSG}},
    };
    for (const Case& c : cases) {
        // A fresh record for each case keeps one change from leaking into the next.
        BodyStyleConfig config;
        c.change(config);
        EXPECT_EQ(config.validate(), c.expected) << c.name;
    }
}

TEST(BodyConfig, RangeValidationByMode)
{
    struct Case {
        const char* name;
        QString mode;
        // An empty optional stands for a page box without a number, which is a different failure
        // from a number out of range.
        std::optional<int> start, end;
        QList<int> selected;
        QStringList expected;
    };
    // A range may be a single page (3 to 3) but must start at 1 or later and not run backwards. A
    // missing end is reported as missing, not as invalid. Index 0 counts as a selection. The last
    // two cases hold pages that 指定页码范围 would reject, and pass because their modes do not use them.
    const std::vector<Case> cases = {
        {"selected, none chosen", "选中段落", {}, {}, {}, {SELECT_MSG}},
        {"selected, one chosen", "选中段落", {}, {}, {0}, {}},
        {"pages 3 to 3", "指定页码范围", 3, 3, {}, {}},
        {"pages 0 to 5", "指定页码范围", 0, 5, {}, {PAGES_INVALID_MSG}},
        {"pages 5 to 3", "指定页码范围", 5, 3, {}, {PAGES_INVALID_MSG}},
        {"pages -1 to 2", "指定页码范围", -1, 2, {}, {PAGES_INVALID_MSG}},
        {"end missing", "指定页码范围", 1, {}, {}, {PAGES_MISSING_MSG}},
        {"start missing", "指定页码范围", {}, 4, {}, {PAGES_MISSING_MSG}},
        {"both missing", "指定页码范围", {}, {}, {}, {PAGES_MISSING_MSG}},
        {"whole body ignores pages and selection", "全文正文", 5, 3, {}, {}},
        {"exclusion mode ignores pages and selection", "排除指定内容", {}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        // exclude_keywords stays empty, so the exclusion case also shows that this mode does not
        // demand a keyword.
        BodyRangeConfig config;
        config.mode = c.mode;
        config.page_start = c.start;
        config.page_end = c.end;
        config.selected_paragraph_indices = c.selected;
        EXPECT_EQ(config.validate(), c.expected) << c.name;
    }
}

TEST(BodyConfig, JsonLaysFieldsOverTheRecords)
{
    BodyStyleConfig style = default_body_style_config();
    // An empty string means success. ASSERT stops the test here on an error, since the checks
    // below would then only repeat it. All fields but indent_mode get a value other than their
    // default, so one that the reader skipped would show.
    ASSERT_EQ(read_body_style_config(json(R"({
        "font_name": "黑体", "font_size_px": 10.5, "line_spacing": 2, "space_before_mm": 1.5,
        "space_after_mm": 2, "alignment": "两端对齐", "color_hex": "#112233",
        "indent_mode": "首行缩进", "indent_scope": "仅首段", "indent_mm": 8,
        "keywords": ["重点", "注意"], "keyword_bold": true, "keyword_italic": true,
        "keyword_underline": true, "keyword_color_hex": "#ff0000", "list_mode": "保持原样",
        "quote_color_hex": "#123456"})"), style), "");
    EXPECT_EQ(style.font_name, "黑体");
    EXPECT_EQ(style.font_size_px, 10.5);
    EXPECT_EQ(style.line_spacing, 2);
    EXPECT_EQ(style.space_before_mm, 1.5);
    EXPECT_EQ(style.space_after_mm, 2);
    EXPECT_EQ(style.alignment, "两端对齐");
    EXPECT_EQ(style.color_hex, "#112233");
    EXPECT_EQ(style.indent_mode, "首行缩进");
    EXPECT_EQ(style.indent_scope, "仅首段");
    EXPECT_EQ(style.indent_mm, 8);
    EXPECT_EQ(style.keywords, (QStringList{"重点", "注意"}));
    EXPECT_TRUE(style.keyword_bold && style.keyword_italic && style.keyword_underline);
    EXPECT_EQ(style.keyword_color_hex, "#ff0000");
    EXPECT_EQ(style.list_mode, "保持原样");
    EXPECT_EQ(style.quote_color_hex, "#123456");

    // Missing fields keep their values.
    BodyStyleConfig partial;
    // Comparing the whole record afterwards catches a reader that resets fields absent from the
    // JSON.
    ASSERT_EQ(read_body_style_config(json(R"({"font_size_px": 14})"), partial), "");
    BodyStyleConfig expected;
    expected.font_size_px = 14;
    EXPECT_EQ(partial, expected);

    BodyRangeConfig range = default_body_range_config();
    // Pages are read whatever the mode: page_end becomes 7 under 选中段落, while page_start, absent
    // here, keeps the editor's 1. The indices stay in the order given, 3 before 1.
    ASSERT_EQ(read_body_range_config(json(R"({"mode": "选中段落", "selected_paragraph_indices": [3, 1],
        "exclude_keywords": ["注："], "page_end": 7})"), range), "");
    EXPECT_EQ(range.mode, "选中段落");
    EXPECT_EQ(range.selected_paragraph_indices, (QList<int>{3, 1}));
    EXPECT_EQ(range.exclude_keywords, QStringList{"注："});
    EXPECT_EQ(range.page_start, 1);
    EXPECT_EQ(range.page_end, 7);
    // Null clears an optional page, which held 1 until now. For a plain field such as color_hex
    // null is an error, as the next test shows.
    ASSERT_EQ(read_body_range_config(json(R"({"page_start": null})"), range), "");
    EXPECT_FALSE(range.page_start.has_value());
}

TEST(BodyConfig, JsonRejectsUnknownKeysAndWrongTypesNamingTheKey)
{
    struct Case {
        const char* object;
        const char* key;
        // Picks the reader: true for the range record, false for the style record.
        bool range;
    };
    // Types are not converted: "12" is no number, 1 is no boolean and 1.5 is no page. One wrong
    // element, as in ["a", 2], rejects the list, and the error names the list's key. "font" and
    // "pages" are keys that the records do not have.
    const std::vector<Case> cases = {
        {R"({"font": "黑体"})", "font", false},
        {R"({"font_size_px": "12"})", "font_size_px", false},
        {R"({"keyword_bold": 1})", "keyword_bold", false},
        {R"({"keywords": "重点"})", "keywords", false},
        {R"({"keywords": ["a", 2]})", "keywords", false},
        {R"({"color_hex": null})", "color_hex", false},
        {R"({"pages": 3})", "pages", true},
        {R"({"mode": 1})", "mode", true},
        {R"({"page_start": 1.5})", "page_start", true},
        {R"({"page_end": "3"})", "page_end", true},
        {R"({"selected_paragraph_indices": [1, 2.5]})", "selected_paragraph_indices", true},
        {R"({"exclude_keywords": {}})", "exclude_keywords", true},
    };
    for (const Case& c : cases) {
        QString error;
        if (c.range) {
            BodyRangeConfig config = default_body_range_config();
            error = read_body_range_config(json(c.object), config);
            // Each object holds just the failing key, so a record equal to its start shows that
            // nothing of it was written.
            EXPECT_EQ(config, default_body_range_config()) << c.object;
        } else {
            BodyStyleConfig config;
            error = read_body_style_config(json(c.object), config);
            EXPECT_EQ(config, BodyStyleConfig{}) << c.object;
        }
        // The message has to name the key, so that a user can find the entry in the file.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.key))) << c.object << " -> " << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("配置项"))) << error.toStdString();
    }
}
