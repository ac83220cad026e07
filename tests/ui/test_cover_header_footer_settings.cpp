// The cover and header/footer tabs: defaults equal the module defaults,
// every control lands under its key, switches and the variable insert.
#include "ui/cover_settings.h"
#include "ui/header_footer_settings.h"
#include "ui/settings_blocks.h"

#include "core/format/module_defaults.h"

#include "box_recorder.h"
#include "config_equal.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTextEdit>

#include <functional>

#include <gtest/gtest.h>

using quorvane::CoverSettings;
using quorvane::HeaderFooterSettings;
using uitest::at_path;
using uitest::map_difference;

namespace {

// One row of the tables that the two "lands under its key" tests walk through. `change` moves a
// single control, `key` is the dotted path from which at_path reads the config, and `expected`
// carries the type as well as the value. `name` only labels failures.
struct ControlCase {
    const char* name;
    std::function<void()> change;
    const char* key;
    QVariant expected;
};

// ---- cover ---------------------------------------------------------------------

TEST(CoverSettings, FreshConfigEqualsModuleDefaults)
{
    CoverSettings panel;
    // map_difference gives an empty string when the maps agree, so a mismatch prints its own
    // description instead of a bare false.
    EXPECT_EQ(map_difference(panel.get_config(), quorvane::default_cover_config()), QString());
    EXPECT_TRUE(panel.is_enabled());
}

TEST(CoverSettings, EachControlLandsUnderItsKey)
{
    CoverSettings panel;
    // The tests address sections by position: 0 title, 1 subtitle, 2 unit, 3 date, the same words
    // that start the config keys. Reordering `sections` breaks the pairing below.
    auto& title = panel.sections[0];
    auto& subtitle = panel.sections[1];
    auto& unit = panel.sections[2];
    auto& date = panel.sections[3];
    // The lambdas capture by reference and do nothing until the loop calls them. Sizes come back
    // as text here: 16 is stored as the name 三号, while 11 is stored as the plain string "11".
    // Spacing and margins come back as doubles, hence 30.0 for a setValue(30).
    const std::vector<ControlCase> cases = {
        {"global box", [&] { panel.chk_exclude_toc->setChecked(false); }, "exclude_toc", false},
        {"auto detect", [&] { panel.chk_auto_detect->setChecked(false); }, "auto_detect_first_page", false},
        {"font", [&] { quorvane::select_text(subtitle.fields->font, "黑体"); }, "subtitle.font_name", "黑体"},
        {"size name", [&] { title.fields->size->set_value(16); }, "title.font_size", "三号"},
        {"size number", [&] { unit.fields->size->set_value(11); }, "unit.font_size", "11"},
        {"bold", [&] { date.fields->bold->setChecked(true); }, "date.bold", true},
        {"italic", [&] { title.fields->italic->setChecked(true); }, "title.italic", true},
        {"colour", [&] { quorvane::select_text(title.fields->color, "深蓝"); }, "title.color_name", "深蓝"},
        {"alignment", [&] { quorvane::select_text(unit.fields->alignment, "右对齐"); }, "unit.alignment", "右对齐"},
        {"before", [&] { unit.fields->before_decimal->setValue(12.5); }, "unit.space_before", 12.5},
        {"after", [&] { date.fields->after_decimal->setValue(30); }, "date.space_after", 30.0},
        {"section switch", [&] { subtitle.card->enable_check->setChecked(false); }, "subtitle.enabled", false},
        {"margin", [&] { panel.top_margin->setValue(3.2); }, "page.top_margin_cm", 3.2},
        {"right margin", [&] { panel.right_margin->setValue(1.5); }, "page.right_margin_cm", 1.5},
        {"layout", [&] { quorvane::select_text(panel.vertical_mode, "整体置顶"); }, "page.vertical_mode", "整体置顶"},
    };
    // All rows share one panel, so changes pile up, and each key is read straight after its own
    // change. A row that touched an earlier row's control would go unnoticed.
    for (const ControlCase& c : cases) {
        c.change();
        const QVariant value = at_path(panel.get_config(), c.key);
        // QVariant equality converts between number types, so an int 30 would equal 30.0.
        // Comparing the type ids first pins down the stored type too.
        EXPECT_EQ(value.typeId(), c.expected.typeId()) << c.name;
        EXPECT_EQ(value, c.expected) << c.name;
    }
    // Italic and colour are not offered below the title: the maps say so
    // whatever the hidden controls hold.
    subtitle.fields->italic->setChecked(true);
    quorvane::select_text(subtitle.fields->color, "红色");
    EXPECT_EQ(at_path(panel.get_config(), "subtitle.italic"), false);
    EXPECT_EQ(at_path(panel.get_config(), "subtitle.color_name"), "自动");
    // This relies on the "section switch" row above, which turned the subtitle off and left it
    // off. A switched-off section greys its fields but still reports their values.
    EXPECT_FALSE(subtitle.fields->font->isEnabled());
}

TEST(CoverSettings, ResetRestoresSectionsAndPageButNotTheGlobalBoxes)
{
    CoverSettings panel;
    // Four changes are made before the reset: one global box, one section switch, one size and one
    // margin. Only the global box may survive.
    panel.chk_auto_detect->setChecked(false);
    panel.sections[1].card->enable_check->setChecked(false);
    panel.sections[0].fields->size->set_value(9);
    panel.left_margin->setValue(5);
    panel.btn_reset->click();
    // The expectation starts from the defaults and overrides the single key that reset must leave
    // alone, so anything else left unrestored shows up in the difference.
    QVariantMap expected = quorvane::default_cover_config();
    expected["auto_detect_first_page"] = false;
    EXPECT_EQ(map_difference(panel.get_config(), expected), QString());
    // The map alone would not reveal a section whose switch is back on while its fields stay grey,
    // so the enabled state is checked as well.
    EXPECT_TRUE(panel.sections[1].fields->font->isEnabled());
}

TEST(CoverSettings, MainSwitchDisablesEverythingAndNotifiesOnce)
{
    CoverSettings panel;
    // The spy is created before the first change, so its count is a running total: 1 after
    // set_enabled, 2 after the click.
    QSignalSpy spy(&panel, &CoverSettings::enabled_changed);
    panel.set_enabled(false);
    // set_enabled also moves the checkbox. If both the call and the checkbox reported the change,
    // the count would be 2.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(panel.chk_enabled->isChecked());
    // The main switch has to stay usable while everything else is grey, otherwise the user could
    // not turn the tab on again.
    EXPECT_TRUE(panel.chk_enabled->isEnabled());
    for (QCheckBox* box : {panel.chk_exclude_toc, panel.chk_exclude_heading, panel.chk_exclude_body})
        EXPECT_FALSE(box->isEnabled()) << box->text().toStdString();
    EXPECT_FALSE(panel.sections[0].card->isEnabled());
    EXPECT_FALSE(panel.page_card->isEnabled());
    EXPECT_FALSE(panel.btn_reset->isEnabled());
    EXPECT_EQ(panel.get_config()["enabled"], false);

    // click() does nothing on a disabled button, so this step also depends on the switch having
    // stayed enabled.
    panel.chk_enabled->click();  // the user
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(panel.is_enabled());
    EXPECT_TRUE(panel.sections[0].fields->font->isEnabled());
    for (QCheckBox* box : {panel.chk_exclude_toc, panel.chk_exclude_heading, panel.chk_exclude_body})
        EXPECT_TRUE(box->isEnabled()) << box->text().toStdString();
}

// ---- header and footer ---------------------------------------------------------------

TEST(HeaderFooterSettings, FreshConfigEqualsModuleDefaults)
{
    HeaderFooterSettings panel;
    EXPECT_EQ(map_difference(panel.get_config(), quorvane::default_header_footer_config()), QString());
    // The size box shows the number 10 as text, whereas the config holds header and footer sizes
    // as doubles, as the 12.0 and 9.0 rows below show.
    EXPECT_EQ(panel.header_size->currentText(), "10");
    // QStringList equality includes the order, so these checks fix the sequence of the choices and
    // not just their presence.
    EXPECT_EQ(HeaderFooterSettings::ALIGNMENTS(), QStringList({"左对齐", "居中", "右对齐"}));
    EXPECT_EQ(HeaderFooterSettings::HEADER_BORDER_STYLES(), QStringList({"无", "单横线", "双横线"}));
    EXPECT_EQ(HeaderFooterSettings::FONT_FAMILIES().first(), "宋体");
}

TEST(HeaderFooterSettings, EachControlLandsUnderItsKey)
{
    HeaderFooterSettings panel;
    using quorvane::select_text;
    // The types differ from the cover tab: font sizes are doubles here, not text, and the header's
    // top margin is an int. The odd/even switch and the apply range sit at the top level of the
    // map, while the page rules are nested two levels deep, as in
    // section_page_rules.preface.page_start.
    const std::vector<ControlCase> cases = {
        {"first page", [&] { panel.chk_first_page->setChecked(true); }, "header.first_page_different", true},
        {"odd even", [&] { panel.chk_odd_even->setChecked(true); }, "odd_even_different", true},
        {"range", [&] { select_text(panel.apply_range, "仅正文"); }, "apply_range", "仅正文"},
        {"content", [&] { panel.header_content->setText("本科毕业论文"); }, "header.content", "本科毕业论文"},
        {"font", [&] { select_text(panel.header_font, "楷体"); }, "header.font_name", "楷体"},
        {"size", [&] { panel.header_size->set_value(12); }, "header.font_size", 12.0},
        {"colour", [&] { select_text(panel.header_color, "灰色"); }, "header.color_name", "灰色"},
        {"bold", [&] { panel.header_bold->setChecked(true); }, "header.bold", true},
        {"italic", [&] { panel.header_italic->setChecked(true); }, "header.italic", true},
        {"alignment", [&] { select_text(panel.header_alignment, "右对齐"); }, "header.alignment", "右对齐"},
        {"border", [&] { select_text(panel.header_border, "双横线"); }, "header.border_style", "双横线"},
        {"top margin", [&] { panel.header_top_margin->setValue(20); }, "header.top_margin", 20},
        {"header switch", [&] { panel.header_card->enable_check->setChecked(false); }, "header.enabled", false},
        {"format", [&] { select_text(panel.footer_format, "中文数字"); }, "footer.page_num_format", "中文数字"},
        {"start", [&] { panel.footer_start->setValue(3); }, "footer.page_start", 3},
        {"position", [&] { select_text(panel.footer_position, "外侧"); }, "footer.page_position", "外侧"},
        {"footer font", [&] { select_text(panel.footer_font, "黑体"); }, "footer.font_name", "黑体"},
        {"footer size", [&] { panel.footer_size->set_value(9); }, "footer.font_size", 9.0},
        {"note", [&] { panel.footer_note->setPlainText("内部资料"); }, "footer.note", "内部资料"},
        {"preface format", [&] { select_text(panel.preface_rule.format, "罗马数字（小写）"); },
         "section_page_rules.preface.page_num_format", "罗马数字（小写）"},
        {"preface start", [&] { panel.preface_rule.start->setValue(2); }, "section_page_rules.preface.page_start", 2},
        {"body font", [&] { select_text(panel.body_rule.font, "仿宋"); }, "section_page_rules.body.font_name", "仿宋"},
        {"body size", [&] { panel.body_rule.size->set_value(14); }, "section_page_rules.body.font_size", 14.0},
        {"rules switch", [&] { panel.rules_card->enable_check->setChecked(false); }, "section_page_rules.enabled",
         false},
    };
    // The header and rules switches are turned off partway and stay off, so each comes after the
    // rows for the controls on its own card.
    for (const ControlCase& c : cases) {
        c.change();
        const QVariant value = at_path(panel.get_config(), c.key);
        EXPECT_EQ(value.typeId(), c.expected.typeId()) << c.name;
        EXPECT_EQ(value, c.expected) << c.name;
    }
}

TEST(HeaderFooterSettings, SwitchesFollowTheEnablingRule)
{
    HeaderFooterSettings panel;
    QSignalSpy spy(&panel, &HeaderFooterSettings::enabled_changed);
    // Turning one card off greys that card only; the header's controls stay usable.
    panel.footer_card->enable_check->setChecked(false);
    EXPECT_FALSE(panel.footer_format->isEnabled());
    EXPECT_TRUE(panel.header_font->isEnabled());

    panel.set_enabled(false);
    // The spy was already listening when the footer switch moved, so a count of 1 also shows that
    // a card's switch does not raise enabled_changed.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(panel.chk_enabled->isChecked());
    EXPECT_TRUE(panel.chk_enabled->isEnabled());
    // The list includes a card's own switch: with the whole tab off, even that is greyed, and
    // chk_enabled alone remains as the way back.
    for (QWidget* w : std::initializer_list<QWidget*>{panel.chk_first_page, panel.chk_odd_even, panel.apply_range,
                                                      panel.header_content, panel.header_card->enable_check,
                                                      panel.preface_rule.size})
        EXPECT_FALSE(w->isEnabled());
    const QVariantMap off = panel.get_config();
    EXPECT_EQ(off["enabled"], false);
    // A tab that is off still returns as many top-level keys as the defaults, so readers of the
    // map need no special case for it.
    EXPECT_EQ(off.size(), quorvane::default_header_footer_config().size());

    panel.chk_enabled->click();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(panel.header_content->isEnabled());
    // Turning the tab back on restores each card according to its own switch: the header and rules
    // cards come back, the footer does not.
    EXPECT_TRUE(panel.body_rule.size->isEnabled());
    EXPECT_FALSE(panel.footer_format->isEnabled());  // its own switch is still off
    EXPECT_FALSE(panel.footer_note->isEnabled());
}

TEST(HeaderFooterSettings, VariableInsertRefusesASecondCopy)
{
    HeaderFooterSettings panel;
    uitest::BoxRecorder boxes;
    // The recorder stands in for the real message boxes, so a refusal ends up in `boxes.shown`
    // instead of blocking the test on a modal dialog.
    panel.set_box_runner(boxes.runner());
    // A single combo entry is greyed through its model item, which is why the tests need the
    // QStandardItemModel behind the combo.
    auto* model = qobject_cast<QStandardItemModel*>(panel.header_variable_combo->model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(panel.header_variable_combo->itemText(3), "{日期} 日期");

    panel.header_content->setText("第 页");
    // setText leaves the cursor at the end, so the position is set afterwards. Position 2 lies
    // after "第" and the space, so the variable lands before "页" and gives "第 {页码}页".
    panel.header_content->setCursorPosition(2);
    EXPECT_TRUE(panel.insert_header_variable("{页码}"));
    EXPECT_EQ(panel.header_content->text(), "第 {页码}页");
    EXPECT_EQ(panel.header_variable_status->text(), "变量已插入");
    EXPECT_EQ(panel.header_variable_status->property("status"), "success");
    // Row 1 is {页码}, row 2 {总页数} and row 3 {日期}. A variable present in the text has its row
    // greyed; the others stay available.
    EXPECT_FALSE(model->item(1)->isEnabled());
    EXPECT_TRUE(model->item(3)->isEnabled());

    // The combo inserts through the same operation.
    panel.header_variable_combo->setCurrentIndex(3);
    panel.header_insert_button->click();
    EXPECT_TRUE(panel.header_content->text().contains("{日期}"));
    // After inserting, the combo returns to row 0, so the entry just used does not remain
    // selected.
    EXPECT_EQ(panel.header_variable_combo->currentIndex(), 0);
    EXPECT_TRUE(boxes.shown.empty());

    // Calling the method directly gets past the greyed row, so the method must refuse the repeat
    // itself: it returns false, shows one box, sets the warning status and leaves the text with a
    // single {日期}.
    EXPECT_FALSE(panel.insert_header_variable("{日期}"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "提示");
    EXPECT_EQ(boxes.shown[0].text, "该变量已存在，不能重复插入");
    EXPECT_EQ(panel.header_variable_status->text(), "该变量已存在，不能重复插入");
    EXPECT_EQ(panel.header_variable_status->property("status"), "warning");
    EXPECT_EQ(panel.header_content->text().count("{日期}"), 1);
    EXPECT_FALSE(panel.insert_header_variable(""));

    // Deleting a variable by hand offers it again.
    panel.header_content->setText("{总页数}");
    // The text now holds only {总页数}, so row 1 is free again and row 2 is greyed. Availability
    // follows the current text, not a record of past insertions.
    EXPECT_TRUE(model->item(1)->isEnabled());
    EXPECT_FALSE(model->item(2)->isEnabled());
}

}  // namespace
