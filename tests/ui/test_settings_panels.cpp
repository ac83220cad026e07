// The heading, caption and TOC tabs: a fresh panel gives exactly the core's
// module defaults; each kind of control lands under its key; switching
// levels and sections; hidden TOC levels; the window's check boxes
// following; and a batch from the window writing what the command line
// writes with the same setting.

#include "app/main_window.h"
#include "core/format/module_defaults.h"
#include "core/format/toc_formatter.h"
#include "docx/package.h"
#include "ui/caption_settings.h"
#include "ui/file_area.h"
#include "ui/heading_settings.h"
#include "ui/settings_blocks.h"
#include "ui/toc_settings.h"
#include "ui/unit_value_input.h"

#include "box_recorder.h"
#include "common/doc_builder.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvane;

namespace {

// ---- comparing records and maps ------------------------------------------------------

template <typename Record>
using FieldList = std::vector<std::pair<const char*, std::function<QVariant(const Record&)>>>;

// Turns a member name into a pair of its text and a getter. The lambda is generic, so the same
// macro serves each record type, and fromValue keeps the member's own type inside the QVariant.
#define FIELD(name) {#name, [](const auto& r) { return QVariant::fromValue(r.name); }}

// The comparison sees only what is listed here: a new member of the style goes unchecked until it
// is added. The list is built on first use and then shared.
const FieldList<HeadingStyle>& heading_fields()
{
    static const FieldList<HeadingStyle> f = {FIELD(font_name),  FIELD(font_size),    FIELD(bold),
                                              FIELD(italic),     FIELD(color_name),   FIELD(alignment),
                                              FIELD(space_before), FIELD(space_after), FIELD(line_spacing)};
    return f;
}

const FieldList<CaptionStyle>& figure_fields()
{
    static const FieldList<CaptionStyle> f = {FIELD(font_name),  FIELD(font_size),    FIELD(bold),
                                              FIELD(italic),     FIELD(color_name),   FIELD(alignment),
                                              FIELD(space_before), FIELD(space_after), FIELD(line_spacing)};
    return f;
}

// Covers the table's caption text as well as the grid, the cells and the numbering, since one
// record holds them all.
const FieldList<TableConfig>& table_fields()
{
    static const FieldList<TableConfig> f = {
        FIELD(font_name),          FIELD(font_size),          FIELD(bold),            FIELD(italic),
        FIELD(color_name),         FIELD(alignment),          FIELD(space_before),    FIELD(space_after),
        FIELD(line_spacing),       FIELD(table_align),        FIELD(width_mode),      FIELD(repeat_header),
        FIELD(outer_border_width), FIELD(inner_border_width), FIELD(header_bg_color), FIELD(content_bg_color),
        FIELD(cell_h_align),       FIELD(cell_v_align),       FIELD(cell_padding),    FIELD(caption_font_name),
        FIELD(caption_font_size),  FIELD(caption_bold),       FIELD(caption_gap),     FIELD(number_format)};
    return f;
}

// The first nine entries are the text fields shared with the other records; the last four belong
// to formulas alone.
const FieldList<FormulaConfig>& formula_fields()
{
    static const FieldList<FormulaConfig> f = {
        FIELD(font_name),    FIELD(font_size),     FIELD(bold),        FIELD(italic),      FIELD(color_name),
        FIELD(alignment),    FIELD(space_before),  FIELD(space_after), FIELD(line_spacing), FIELD(number_format),
        FIELD(number_gap),   FIELD(blank_lines),   FIELD(formula_mode)};
    return f;
}

#undef FIELD

// The first field where the two records differ ("" when equal); values
// compare exactly, types included.
template <typename Record>
QString record_difference(const Record& actual, const Record& expected, const FieldList<Record>& fields,
                          const QString& path)
{
    // Stops at the first mismatch and names it with path and field, as in "h2.font_size: 15,
    // expected 14", so a failed test tells which control to look at. Numbers get no tolerance: a
    // default that picks up a rounding error in a spin box is reported.
    for (const auto& [name, get] : fields) {
        const QVariant a = get(actual), e = get(expected);
        if (a.typeId() != e.typeId() || a != e)
            return QStringLiteral("%1.%2: %3, expected %4").arg(path, name, a.toString(), e.toString());
    }
    return {};
}

// Compares in two passes: the first finds missing and different keys, the second finds keys that
// only the actual map has. Nested maps recurse with the path extended, so a difference reads like
// "level2.indent". An empty result means equal.
QString map_difference(const QVariantMap& actual, const QVariantMap& expected, const QString& path = {})
{
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QString key = path.isEmpty() ? it.key() : path + '.' + it.key();
        if (!actual.contains(it.key()))
            return "missing " + key;
        const QVariant& a = actual[it.key()];
        // The types are compared on their own because QVariant converts between numbers when
        // comparing: an int 2 equals a double 2.0 there. The check also comes before the
        // recursion, so toMap is called only when both sides hold a map.
        if (a.typeId() != it->typeId())
            return QStringLiteral("%1: type %2, expected %3").arg(key, a.typeName(), it->typeName());
        if (it->typeId() == QMetaType::QVariantMap) {
            if (QString inner = map_difference(a.toMap(), it->toMap(), key); !inner.isEmpty())
                return inner;
        } else if (a != *it) {
            return QStringLiteral("%1: %2, expected %3").arg(key, a.toString(), it->toString());
        }
    }
    // Extra keys of nested maps are found by the recursive calls; this loop handles the current
    // level only.
    for (auto it = actual.begin(); it != actual.end(); ++it)
        if (!expected.contains(it.key()))
            return "extra " + (path.isEmpty() ? it.key() : path + '.' + it.key());
    return {};
}

// An absent level gives an empty map, so a lookup in it yields an invalid value and the comparison
// fails without a crash.
QVariantMap level_map(const QVariantMap& config, int level) { return config.value(QStringLiteral("level%1").arg(level)).toMap(); }

// ---- the default contract ------------------------------------------------------------------

TEST(SettingsContract, FreshHeadingPanelGivesTheModuleDefaults)
{
    HeadingSettings panel;
    const HeadingConfig actual = panel.get_config();
    const HeadingConfig expected = default_heading_config();
    for (HeadingLevel level : ALL_HEADING_LEVELS) {
        const QString path = QStringLiteral("h%1").arg(static_cast<int>(level));
        // A fresh panel must have each level switched on. This has to be fatal, because the next
        // statement dereferences the optional.
        ASSERT_TRUE(actual.get_style(level).has_value()) << path.toStdString();
        EXPECT_EQ(record_difference(*actual.get_style(level), *expected.get_style(level), heading_fields(), path),
                  QString());
    }
}

TEST(SettingsContract, FreshCaptionPanelGivesTheModuleDefaults)
{
    CaptionSettings panel;
    const CaptionConfig actual = panel.get_config();
    const CaptionConfig expected = default_caption_config();
    EXPECT_EQ(record_difference(actual.figure, expected.figure, figure_fields(), "figure"), QString());
    // The table and the formula have more fields than a figure, so each part is compared through
    // its own list.
    EXPECT_EQ(record_difference(actual.table, expected.table, table_fields(), "table"), QString());
    EXPECT_EQ(record_difference(actual.formula, expected.formula, formula_fields(), "formula"), QString());
}

TEST(SettingsContract, FreshTocPanelGivesTheModuleDefaults)
{
    TocSettings panel;
    // The map is compared in both directions, so the panel must also write the levels that have no
    // tab at first, and may not add keys of its own.
    EXPECT_EQ(map_difference(panel.get_config(), default_toc_config()), QString());
}

// ---- heading tab ---------------------------------------------------------------------------

TEST(HeadingSettingsPanel, EachKindOfControlLandsUnderItsField)
{
    HeadingSettings panel;
    TextStyleFields* f = panel.h2_group->fields;
    // Each case pairs one change in the controls with a check of one field. The spacing case shows
    // the rounding: one 行 is 12 pt or 4.233 mm, held as 4.23 mm, and 4.23 / 25.4 × 72 gives 11.99
    // pt, not 12.
    const struct {
        const char* what;
        std::function<void()> change;
        std::function<bool(const HeadingStyle&)> check;
    } cases[] = {
        {"font", [&] { select_text(f->font, "等线"); }, [](const HeadingStyle& s) { return s.font_name == "等线"; }},
        {"size", [&] { f->size->set_value(15); }, [](const HeadingStyle& s) { return s.font_size == 15; }},
        {"colour", [&] { select_text(f->color, "深蓝"); }, [](const HeadingStyle& s) { return s.color_name == "深蓝"; }},
        {"bold", [&] { f->bold->setChecked(false); }, [](const HeadingStyle& s) { return !s.bold; }},
        {"italic", [&] { f->italic->setChecked(true); }, [](const HeadingStyle& s) { return s.italic; }},
        {"alignment", [&] { select_text(f->alignment, "两端对齐"); }, [](const HeadingStyle& s) { return s.alignment == "两端对齐"; }},
        {"before in 行", [&] { f->before_length->set_unit("行"); f->before_length->value_spin->setValue(1); },
         [](const HeadingStyle& s) { return s.space_before == 11.99; }},  // 4.23 mm
        {"after 自动", [&] { f->after_length->set_unit("自动"); }, [](const HeadingStyle& s) { return s.space_after == 0; }},
        {"line spacing", [&] { select_text(f->line_spacing, "2.5"); }, [](const HeadingStyle& s) { return s.line_spacing == 2.5; }},
    };
    // The panel is not reset between the cases, so the changes pile up on the second level. That
    // works because each case looks at its own field only, while the first level must equal the
    // defaults after every step.
    for (const auto& c : cases) {
        c.change();
        const HeadingConfig config = panel.get_config();
        ASSERT_TRUE(config.h2.has_value());
        EXPECT_TRUE(c.check(*config.h2)) << c.what;
        // The other levels keep their defaults.
        EXPECT_EQ(record_difference(*config.h1, *default_heading_config().h1, heading_fields(), "h1"), QString()) << c.what;
    }
}

TEST(HeadingSettingsPanel, ShowingAStylePicksNearestItemsAndKeepsUnknownFonts)
{
    HeadingSettings panel;
    _HeadingStyleGroup* g = panel.h1_group;
    HeadingStyle s;
    s.font_name = "楷体";
    s.line_spacing = 1.3;
    s.space_before = 7.5;
    g->set_style(s);
    EXPECT_EQ(g->fields->font->currentText(), "楷体");
    // 1.3 is not in the list; 1.25 is 0.05 away and 1.5 is 0.2 away, so the nearer item is chosen.
    // A style shown and read back can therefore change its line spacing.
    EXPECT_EQ(g->fields->line_spacing->currentText(), "1.25");
    // Spacing, unlike line spacing, comes back unchanged: 7.5 pt is not rounded on its way through
    // the input.
    EXPECT_EQ(g->get_style().space_before, 7.5);
    s.font_name = "Comic Sans";
    s.line_spacing = 2.2;
    g->set_style(s);
    // A font that is not in the list leaves the selection where it was, here on the font of the
    // style shown before, and not on the panel's default.
    EXPECT_EQ(g->fields->font->currentText(), "楷体");
    // 2.2 lies 0.2 from 2.0 and 0.3 from 2.5.
    EXPECT_EQ(g->fields->line_spacing->currentText(), "2.0");
    // Zero is handled apart from the nearest-item rule: it selects 1.5, although smaller items
    // such as 1.25 are closer.
    s.line_spacing = 0;
    g->set_style(s);
    EXPECT_EQ(g->fields->line_spacing->currentText(), "1.5");
}

TEST(HeadingSettingsPanel, SwitchingLevelsNotifiesOnceAndDropsTheLevel)
{
    HeadingSettings panel;
    QSignalSpy changed(&panel, &HeadingSettings::enabled_changed);
    panel.h3_group->enable_check->click();
    EXPECT_EQ(changed.count(), 1);
    // A level that is off is absent from the configuration, not present with a flag. Code that
    // reads the configuration has to test the optional before using it.
    EXPECT_FALSE(panel.get_config().h3.has_value());
    EXPECT_TRUE(panel.get_config().h2.has_value());
    EXPECT_FALSE(panel.h3_group->fields->font->isEnabled());
    EXPECT_FALSE(panel.h3_group->fields->labels.front()->isEnabled());
    // The level's own check box stays usable while its inputs and labels are grey; otherwise the
    // level could not be switched on again.
    EXPECT_TRUE(panel.h3_group->enable_check->isEnabled());
    EXPECT_TRUE(panel.is_any_enabled());

    // Setting all levels sends one signal for the whole change, not one per level, so a listener
    // never sees a state with only some of them switched.
    panel.set_all_enabled(false);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(panel.is_any_enabled());
    EXPECT_FALSE(panel.h1_group->enable_check->isChecked());
    // Switches on all levels, including the third, which had been clicked off by hand; the earlier
    // single choice is not remembered.
    panel.set_all_enabled(true);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(panel.get_config().h3.has_value());
    EXPECT_TRUE(panel.h3_group->fields->before_length->isEnabled());
}

TEST(HeadingSettingsPanel, RuleDialog)
{
    HeadingSettings panel;
    EXPECT_EQ(panel.tabs->cornerWidget(Qt::TopRightCorner), panel.rule_button);
    EXPECT_EQ(panel.tabs->count(), 5);
    EXPECT_EQ(panel.tabs->tabText(4), "五级标题");
    // The dialog is built but not run, so the test does not block. It is declared after the panel
    // and therefore deleted first; a widget deleted this way leaves its parent's child list, so it
    // cannot be deleted twice.
    std::unique_ptr<QDialog> dialog(panel.build_rule_dialog());
    EXPECT_EQ(dialog->windowTitle(), "自动识别规则");
    EXPECT_EQ(dialog->minimumWidth(), 520);
}

// ---- caption tab ---------------------------------------------------------------------------

TEST(CaptionSettingsPanel, EachKindOfControlLandsUnderItsField)
{
    CaptionSettings panel;
    _TableStyleGroup* t = panel.table_group;
    _FormulaStyleGroup* m = panel.formula_group;
    TextStyleFields* fig = panel.figure_group->style;
    select_text(fig->font, "黑体");
    fig->size->set_value(12);
    fig->before_spin->setValue(0);
    select_text(fig->line_spacing, "1.15");
    fig->italic->setChecked(true);
    // The border boxes count in eighths of the configured width: 12 in the box becomes 12 / 8 =
    // 1.5 in the configuration, and 0 stays 0.
    t->outer_border->setValue(12);
    t->inner_border->setValue(0);
    select_text(t->header_bg, "无");
    t->repeat_header->setChecked(false);
    t->cell_padding->setValue(5);
    // The table record has two sets of text fields. This control feeds caption_font_size, while
    // font_name and font_size belong to the other set.
    t->caption_size->set_value(14);
    select_text(t->number_format, "表一");
    m->blank_lines->setValue(3);
    select_text(m->formula_mode, "行内公式");
    // Chosen by position; what counts is that the configuration receives the pattern "(1)".
    m->number_format->setCurrentIndex(1);

    const CaptionConfig c = panel.get_config();
    EXPECT_EQ(c.figure.font_name, "黑体");
    EXPECT_EQ(c.figure.font_size, 12.0);
    EXPECT_EQ(c.figure.space_before, 0);
    EXPECT_EQ(c.figure.line_spacing, 1.15);
    EXPECT_TRUE(c.figure.italic);
    EXPECT_EQ(c.table.outer_border_width, 1.5);
    EXPECT_EQ(c.table.inner_border_width, 0.0);
    EXPECT_EQ(c.table.header_bg_color, "无");
    EXPECT_FALSE(c.table.repeat_header);
    EXPECT_EQ(c.table.cell_padding, 5);
    EXPECT_EQ(c.table.caption_font_size, 14.0);
    EXPECT_EQ(c.table.number_format, "表一");
    EXPECT_EQ(c.formula.blank_lines, 3);
    EXPECT_EQ(c.formula.formula_mode, "行内公式");
    EXPECT_EQ(c.formula.number_format, "(1)");
    // The table's own caption style is untouched by the figure's.
    EXPECT_EQ(c.table.font_name, "宋体");
}

TEST(CaptionSettingsPanel, SectionsSwitchTheirInputsButNotTheValues)
{
    CaptionSettings panel;
    QSignalSpy changed(&panel, &CaptionSettings::enabled_changed);
    std::vector<SectionCard*> all;
    // The three groups have different types, so the list names the base class explicitly; without
    // it the element type could not be deduced. Sections are collected in the order figure, table,
    // formula.
    for (_CaptionGroup* g : std::initializer_list<_CaptionGroup*>{panel.figure_group, panel.table_group, panel.formula_group})
        all.insert(all.end(), g->sections().begin(), g->sections().end());
    // Fatal, because a later step picks a card by its index in this list.
    ASSERT_EQ(all.size(), 10u);

    panel.table_group->sections()[2]->enable_check->click();  // 边框底纹
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(panel.table_group->outer_border->isEnabled());
    // The gap belongs to another section of the same group, so switching off the borders must
    // leave it usable.
    EXPECT_TRUE(panel.table_group->caption_gap->isEnabled());
    // Switching a section off keeps its values and only clears its flag, unlike a heading level,
    // which disappears. Whoever reads the width must look at borders_enabled too.
    EXPECT_EQ(panel.get_config().table.outer_border_width, 1.0);
    EXPECT_FALSE(panel.get_config().table.borders_enabled);

    panel.set_all_enabled(false);
    EXPECT_EQ(changed.count(), 2);  // once, not once per section
    EXPECT_FALSE(panel.is_any_enabled());
    // A card's followers are the inputs it switches. Checking them for all ten cards shows that
    // the collective switch greys the inputs as well as changing the flags.
    for (SectionCard* card : all)
        for (QWidget* w : card->followers())
            EXPECT_FALSE(w->isEnabled()) << card->title_label->text().toStdString();
    // One section is enough for the panel to count as enabled, and a single click again gives a
    // single signal.
    all[4]->enable_check->click();
    EXPECT_TRUE(panel.is_any_enabled());
    EXPECT_EQ(changed.count(), 3);
}

// ---- TOC tab ---------------------------------------------------------------------------------

TEST(TocSettingsPanel, EachKindOfControlLandsUnderItsKey)
{
    TocSettings panel;
    _TocLevelSettings* l2 = panel.level(2);
    // The choice is a text in the panel but a bool in the configuration, whereas sizes and line
    // spacing are stored as the text shown.
    select_text(panel.show_page_num, "不显示");
    select_text(panel.title_size, "三号");
    panel.title_italic->setChecked(true);
    select_text(l2->leader_style, "无");
    select_text(l2->size, "五号");
    l2->bold->setChecked(false);
    l2->indent->value_spin->setValue(2);
    // Changing the unit converts the number instead of keeping it: the default 0.5 行 turns into 6
    // 磅, so the length stays the same. Value and unit are stored under separate keys and only make
    // sense together.
    l2->space_after->set_unit("磅");
    select_text(l2->line_spacing, "2.0倍行距");

    const QVariantMap c = panel.get_config();
    EXPECT_EQ(c.value("show_page_num"), QVariant(false));
    EXPECT_EQ(c.value("title").toMap().value("font_size"), QVariant(QString("三号")));
    EXPECT_EQ(c.value("title").toMap().value("italic"), QVariant(true));
    const QVariantMap m = level_map(c, 2);
    EXPECT_EQ(m.value("leader_style"), QVariant(QString("无")));
    EXPECT_EQ(m.value("font_size"), QVariant(QString("五号")));
    EXPECT_EQ(m.value("bold"), QVariant(false));
    EXPECT_EQ(m.value("indent"), QVariant(2.0));
    EXPECT_EQ(m.value("space_after"), QVariant(6.0));  // 0.5 行 = 6 pt
    EXPECT_EQ(m.value("space_after_unit"), QVariant(QString("磅")));
    EXPECT_EQ(m.value("line_spacing"), QVariant(QString("2.0倍行距")));
    EXPECT_EQ(map_difference(level_map(c, 1), level_map(default_toc_config(), 1)), QString());
}

TEST(TocSettingsPanel, CharactersAndLinesMeanWhatTheFormatterReads)
{
    TocSettings panel;
    UnitValueInput* indent = panel.level(1)->indent;
    indent->value_spin->setValue(2);
    // Two 字符 are 24 pt, which is 24 / 72 × 25.4 = 8.467 mm, shown and stored as 8.47.
    indent->set_unit("毫米");
    const QVariantMap m = level_map(panel.get_config(), 1);
    EXPECT_EQ(m.value("indent"), QVariant(8.47));
    EXPECT_EQ(m.value("indent_unit"), QVariant(QString("毫米")));
    // The same length in both units gives the same indent in twentieths of a point.
    const auto twips = [](double pt) { return qRound(pt * 20); };
    // Rounding to two decimals is harmless here: 8.47 mm is 24.009 pt, and times 20 both lengths
    // round to 480. Comparing the points directly would fail.
    EXPECT_EQ(twips(toc::_length(2.0, "字符")), twips(toc::_length(8.47, "毫米")));
    // The panel's value is read by the formatter's own function, so both sides must agree on what
    // one 行 is: half of it is 6 pt or 120 twentieths.
    EXPECT_EQ(twips(toc::_length(0.5, "行")), twips(toc::_length(level_map(panel.get_config(), 1).value("space_before").toDouble(), "行")));
    // Going back must not drift. Taken literally, 8.47 mm would be 2.0008 字符, but the box has to
    // show exactly 2.0 again.
    indent->set_unit("字符");
    EXPECT_EQ(indent->value_spin->value(), 2.0);
}

TEST(TocSettingsPanel, LevelTabsFollowTheLevelCountAndHiddenLevelsKeepTheirValues)
{
    TocSettings panel;
    EXPECT_EQ(panel.level_tabs->count(), 3);
    // Level 4 has no tab yet, but its page exists and can be edited. Pages live as long as the
    // panel; the level count only decides which of them are shown as tabs.
    select_text(panel.level(4)->font, "楷体");
    select_text(panel.level(2)->font, "黑体");
    select_text(panel.show_levels, "2级");
    EXPECT_EQ(panel.level_tabs->count(), 2);
    EXPECT_EQ(panel.level_tabs->tabText(1), "目录2级");
    // Hidden levels are still in the configuration, with their values.
    EXPECT_EQ(level_map(panel.get_config(), 4).value("font_name"), QVariant(QString("楷体")));
    select_text(panel.show_levels, "5级");
    EXPECT_EQ(panel.level_tabs->count(), 5);
    // The tab holds the same page object as before, not a new one, which is why the font chosen
    // earlier is still selected.
    EXPECT_EQ(panel.level_tabs->widget(1), panel.level(2));
    EXPECT_EQ(panel.level(2)->font->currentText(), "黑体");
    // The current tab is moved to the third level first, so that the next change removes the very
    // tab being shown; the selection must then fall back to the only one left.
    panel.level_tabs->setCurrentIndex(2);
    select_text(panel.show_levels, "1级");
    EXPECT_EQ(panel.level_tabs->currentIndex(), 0);
    EXPECT_EQ(panel.get_config().value("show_levels"), QVariant(QString("1级")));
}

TEST(TocSettingsPanel, SwitchControlsEverythingButItselfAndNotifiesOnce)
{
    TocSettings panel;
    QSignalSpy changed(&panel, &TocSettings::enabled_changed);
    panel.enable_switch->click();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(panel.is_enabled());
    // Unlike a heading level, the whole map stays in the configuration when the TOC is off, with
    // "enabled" as the only sign of it.
    EXPECT_EQ(panel.get_config().value("enabled"), QVariant(false));
    EXPECT_FALSE(panel.level_frame->isEnabled());
    EXPECT_FALSE(panel.rule_button->isEnabled());
    EXPECT_FALSE(panel.title_font->isEnabled());
    EXPECT_FALSE(panel.show_levels->isEnabled());
    EXPECT_TRUE(panel.enable_switch->isEnabled());
    panel.set_enabled(true);
    EXPECT_EQ(changed.count(), 2);
    // The signal is sent even when nothing changes, so listeners must not take it as proof of a
    // new state or use it to count switches.
    panel.set_enabled(true);  // already on: still one notice
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(panel.level(1)->indent->isEnabled());
}

// ---- the window ---------------------------------------------------------------------------------

class PanelWindowTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body. The hook sends message
    // boxes to the recorder, which answers them, so no modal box can stop a test.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<MainWindow>();
        MainWindow::Hooks hooks;
        hooks.run_box = boxes.runner();
        window->set_hooks(hooks);
    }
    // Declared first and so destroyed last: the window is gone before the folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    uitest::BoxRecorder boxes;
};

TEST_F(PanelWindowTest, CheckBoxesFollowThePanels)
{
    MainWindow& w = *window;
    // Heading: the box stays checked while any level is on; the last level
    // off unchecks it, which greys the panel; checking it switches all on.
    for (_HeadingStyleGroup* g : {w.heading_settings->h1_group, w.heading_settings->h2_group,
                                  w.heading_settings->h3_group, w.heading_settings->h4_group}) {
        g->enable_check->click();
        EXPECT_TRUE(w.chk_heading->isChecked());
    }
    // This is the fifth and last level. The four clicks before it left the window's box checked,
    // so unchecking depends on the panel as a whole and not on one level.
    w.heading_settings->h5_group->enable_check->click();
    EXPECT_FALSE(w.chk_heading->isChecked());
    EXPECT_FALSE(w.heading_settings->isEnabled());
    w.chk_heading->setChecked(true);
    EXPECT_TRUE(w.heading_settings->isEnabled());
    // The two bools add up to 2 only if both the first and the last level came back on.
    EXPECT_EQ(w.heading_settings->h1_group->is_enabled() + w.heading_settings->h5_group->is_enabled(), 2);

    // Caption: every section off unchecks the box and the renumber option.
    for (_CaptionGroup* g : std::initializer_list<_CaptionGroup*>{w.caption_settings->figure_group,
                                                                   w.caption_settings->table_group,
                                                                   w.caption_settings->formula_group})
        for (SectionCard* card : g->sections())
            card->enable_check->click();
    EXPECT_FALSE(w.chk_caption->isChecked());
    // Renumbering works on captions, so its box is greyed along with them.
    EXPECT_FALSE(w.chk_renumber->isEnabled());
    w.chk_caption->setChecked(true);
    EXPECT_TRUE(w.caption_settings->is_any_enabled());

    // TOC: the box mirrors the panel's switch both ways.
    w.toc_settings->enable_switch->click();
    EXPECT_FALSE(w.chk_toc->isChecked());
    // The TOC panel itself stays enabled although the window's box is off, because its own switch
    // sits inside and must remain clickable. The heading panel, in contrast, is greyed as a whole.
    EXPECT_TRUE(w.toc_settings->isEnabled());
    w.toc_settings->set_enabled(true);
    EXPECT_TRUE(w.chk_toc->isChecked());
    // The other direction: the window's box drives the panel's switch. The two are kept equal
    // whichever of them is changed.
    w.chk_toc->setChecked(false);
    EXPECT_FALSE(w.toc_settings->is_enabled());
}

// Every word/*.xml of a package.
QMap<QString, QByteArray> word_parts(const QString& path)
{
    QFile f(path);
    // Not fatal, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    auto package = docx::Package::from_bytes(f.readAll(), path);
    QMap<QString, QByteArray> parts;
    // The filter leaves out parts outside word/ and the relationship files, which end in .rels, so
    // differences there do not count.
    for (const QString& name : package->part_names())
        if (name.startsWith("word/") && name.endsWith(".xml"))
            parts.insert(name, package->part_bytes(name));
    return parts;
}

TEST_F(PanelWindowTest, ABatchFromTheWindowWritesWhatTheCommandLineWritesWithTheSameKey)
{
    // The text gives each of the three modules something to work on: a TOC title with one entry,
    // two headings, and a figure and a table caption.
    const QString body = fixtures::p("目录") + fixtures::p("第一章 绪论\t1", "TOC1") +
                         fixtures::p("第一章 绪论", "Heading1") + fixtures::p("1.1 研究背景", "Heading2") +
                         fixtures::p("这是正文内容，用来检验格式。") +
                         fixtures::p("图1-1 系统结构", "Caption") + fixtures::p("表1-1 参数", "Caption");
    // Each case states one setting twice: as a change in the window and as the JSON for it. The
    // JSON names just the changed key and relies on the defaults for the rest; null for h2 matches
    // the level switched off in the panel.
    const struct {
        const char* name;
        std::function<void(MainWindow&)> change;
        const char* json;
    } cases[] = {
        {"heading", [](MainWindow& w) { select_text(w.heading_settings->h1_group->fields->font, "楷体"); },
         R"({"heading": {"h1": {"font_name": "楷体"}}})"},
        {"heading-off", [](MainWindow& w) { w.heading_settings->h2_group->enable_check->click(); },
         R"({"heading": {"h2": null}})"},
        {"caption", [](MainWindow& w) { w.caption_settings->figure_group->style->size->set_value(12); },
         R"({"caption": {"figure": {"font_size": 12}}})"},
        {"toc", [](MainWindow& w) { w.toc_settings->level(1)->indent->value_spin->setValue(2); },
         R"({"toc": {"level1": {"indent": 2}}})"},
    };
    // The command line's result with the defaults, to see that each change arrives.
    const auto run_cli = [](const QStringList& extra, const QString& file) {
        // Runs the real program as a separate process. The result is written beside the input with
        // "_formatted" added to the name, which is where the callers look for it.
        QProcess cli;
        cli.start(QStringLiteral(QUORVANE_CLI_PATH),
                  QStringList{"format", "--quiet", "--modules", "heading,caption,toc"} + extra + QStringList{file});
        EXPECT_TRUE(cli.waitForFinished(120000));
        EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    };
    // Saving does not create folders here, so the folder is made first.
    QDir().mkpath(dir.filePath("defaults"));
    fixtures::make_document(body)->save(dir.filePath("defaults/a.docx"));
    run_cli({}, dir.filePath("defaults/a.docx"));
    // Kept for the last check of each case. Without it, a setting ignored by both the window and
    // the command line would produce equal files and pass unnoticed.
    const auto defaults = word_parts(dir.filePath("defaults/a_formatted.docx"));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both inputs are called a.docx and so have the same output name; separate folders keep
        // one result from overwriting the other.
        const QString gui_dir = dir.filePath(QString("gui-%1").arg(c.name));
        const QString cli_dir = dir.filePath(QString("cli-%1").arg(c.name));
        QDir().mkpath(gui_dir);
        QDir().mkpath(cli_dir);
        fixtures::make_document(body)->save(gui_dir + "/a.docx");
        fixtures::make_document(body)->save(cli_dir + "/a.docx");

        // A new window for each case, so a setting from one case cannot reach the next. The hooks
        // belonged to the old window and have to be set again before any box can appear.
        window = std::make_unique<MainWindow>();
        MainWindow::Hooks hooks;
        hooks.run_box = boxes.runner();
        window->set_hooks(hooks);
        MainWindow& w = *window;
        // The modules the command line applies below.
        w.chk_cover->setChecked(false);
        // Together with the cover box above, this leaves heading, caption and TOC on, the same
        // three that the command line gets through --modules. Any other module left on would make
        // the files differ.
        w.chk_body_style->setChecked(false);
        w.chk_header_footer->setChecked(false);
        c.change(w);
        // The list outlives the window. Without clearing it, the second case would find the
        // completion box of the first and stop waiting at once.
        boxes.shown.clear();
        // The confirmation must be answered with Yes or the batch would not start; other boxes,
        // such as the one at the end, are simply closed.
        boxes.answer = [](const uitest::ShownBox& box) {
            return box.title == QStringLiteral("确认执行") ? QStringLiteral("Yes") : QStringLiteral("关闭");
        };
        w.file_area->_add_paths({gui_dir + "/a.docx"});
        w.btn_execute->click();
        // The wait keeps the event loop running, so the batch can report its progress and end. The
        // completion box is the sign that the output file is ready to read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.count_titled(QStringLiteral("处理完成")) == 1; }, 60000));
        // Fatal, since the next line indexes the list.
        ASSERT_EQ(w.results.size(), 1);
        ASSERT_TRUE(w.results[0].success) << w.results[0].error.toStdString();

        QFile config(cli_dir + "/config.json");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(c.json);
        // Closed before the program starts, so that it reads a complete file and not one still
        // held in the write buffer.
        config.close();
        run_cli({"--config", cli_dir + "/config.json"}, cli_dir + "/a.docx");

        const auto gui = word_parts(gui_dir + "/a_formatted.docx");
        const auto cmd = word_parts(cli_dir + "/a_formatted.docx");
        // The keys of a QMap are sorted, so the order of the entries in the archive plays no role.
        // A part present on one side only ends the test here, before the contents are compared
        // byte by byte.
        ASSERT_EQ(gui.keys(), cmd.keys());
        for (const QString& name : gui.keys())
            EXPECT_TRUE(gui[name] == cmd[name]) << name.toStdString();
        // And the change did reach the document.
        EXPECT_TRUE(gui != defaults);
    }
}

}  // namespace
