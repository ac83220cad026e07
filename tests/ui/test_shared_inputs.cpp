// The shared inputs of the settings tabs: the font size box, the combo
// pop-up's place, the length input with its units, and the building blocks.

#include "core/format/font_size_names.h"
#include "ui/settings_blocks.h"
#include "ui/styled_combo.h"
#include "ui/unit_value_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvane;

namespace {

// Exercises the shared settings widgets from outside: a test builds a widget, sets a value through
// a setter or a child control, then reads back what is shown and what the widget reports. For
// lengths these two can differ, since the box shows a rounded number while the exact millimetres
// are kept beside it. NaN is the common bad input, and a setter given it must keep what it had.
// The tests share no widgets; the application's style sheet is the one global they change, and it
// is put back.
const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(WordSizeComboBox, ListsNamesThenPointsAndPicksTheNearestEarlierSize)
{
    WordSizeComboBox box;
    ASSERT_EQ(box.count(), 38);
    EXPECT_EQ(box.itemText(0), "初号");
    EXPECT_EQ(box.itemText(15), "八号");
    EXPECT_EQ(box.itemText(16), "5");
    EXPECT_EQ(box.itemText(17), "5.5");
    EXPECT_EQ(box.itemText(37), "72");
    // Names fill entries 0 to 15 and plain points the rest, and on equal distance the earlier
    // entry wins. So 10.5 gives 五号 though "10.5" is listed too, and 15.5, halfway between 三号 (16)
    // and 小三 (15), gives 三号. Infinity is equally far from every entry, so a plain nearest search
    // would stop at 初号; it has to reach "72" instead.
    const struct {
        double points;
        const char* label;
    } cases[] = {{16, "三号"}, {12, "小四"}, {10.5, "五号"}, {15.5, "三号"}, {32, "小初"},
                 {11, "11"},   {100, "72"},  {0, "八号"},   {-5, "八号"},  {std::numeric_limits<double>::infinity(), "72"}};
    for (const auto& c : cases) {
        box.set_value(c.points);
        EXPECT_EQ(box.currentText(), QString::fromUtf8(c.label)) << c.points;
    }
    box.set_value(11);
    box.set_value(NaN);
    EXPECT_EQ(box.currentText(), "11");
    box.setCurrentIndex(box.findText("10.5"));
    EXPECT_EQ(box.value(), 10.5);
    box.setCurrentIndex(-1);
    EXPECT_EQ(box.value(), 12.0);
}

TEST(ChineseFontSizes, OneOrderedTableGivesTheMapAndTheLists)
{
    EXPECT_EQ(chinese_font_size_names().first(), "初号");
    EXPECT_EQ(chinese_font_size_names(true).first(), "八号");
    EXPECT_EQ(chinese_font_sizes().size(), 16);
    EXPECT_EQ(chinese_font_sizes().value("五号"), 10.5);
    for (const auto& [label, points] : WORD_FONT_SIZES())
        EXPECT_EQ(chinese_font_sizes().value(label), points);
}

TEST(StyledComboBox, PopupOpensBelowOrAboveWhenThereIsNoRoomBelow)
{
    // The pop-up keeps the box's left edge. Below means top + height + 4: 100 + 38 + 4 = 142. For
    // the box at 900, 942 + 200 passes 1000, so the pop-up goes to 900 - 4 - 200 = 696. Under the
    // box at 758 it ends at exactly 1000, which still counts as room, although QRect::bottom() is
    // 999 for this screen.
    const QRect screen(0, 0, 1600, 1000);
    // Room below: 4 pixels under the box.
    EXPECT_EQ(StyledComboBox::popup_position(QRect(100, 100, 220, 38), 200, screen), QPoint(100, 142));
    // At the bottom of the screen: 4 pixels above it.
    EXPECT_EQ(StyledComboBox::popup_position(QRect(100, 900, 220, 38), 200, screen), QPoint(100, 696));
    // Exactly fitting below stays below.
    EXPECT_EQ(StyledComboBox::popup_position(QRect(0, 758, 220, 38), 200, screen), QPoint(0, 800));

    StyledComboBox box;
    box.addItems({"a", "b"});
    EXPECT_FALSE(box.popup_height.has_value());
    EXPECT_EQ(box.maxVisibleItems(), 8);
    // Qt ignores maxVisibleItems on a non-editable combo when the style asks for a menu-like
    // pop-up; this property turns that off, so the limit of 8 holds.
    EXPECT_TRUE(box.styleSheet().contains("combobox-popup: 0"));
}

TEST(UnitValueInput, ConvertsIntoAndOutOfEveryUnit)
{
    const QStringList units = {"磅", "英寸", "厘米", "毫米", "字符", "行", "自动"};
    // 字符 and 行 have no fixed length, so their rows rest on the default character width and line
    // height. 自动 drops whatever length it is given and reads back 0.
    const struct {
        const char* unit;
        double mm;
        double shown;
    } cases[] = {
        {"磅", 12 * MM_PER_PT, 12.0}, {"英寸", 25.4, 1.0}, {"厘米", 12.5, 1.25}, {"毫米", 7.4, 7.4},
        {"字符", 7.4, 2.0},           {"行", 8.46, 2.0},   {"自动", 5, 0.0},
    };
    for (const auto& c : cases) {
        UnitValueInput input(units, QString::fromUtf8(c.unit));
        input.set_mm_value(c.mm);
        EXPECT_DOUBLE_EQ(input.value_spin->value(), c.shown) << c.unit;
        EXPECT_DOUBLE_EQ(input.mm_value(), QString::fromUtf8(c.unit) == "自动" ? 0.0 : c.mm) << c.unit;
    }
    UnitValueInput points(units, "磅");
    points.set_mm_value(400);  // 1133.86 pt: clamped, and the length with it
    EXPECT_DOUBLE_EQ(points.value_spin->value(), 999.0);
    EXPECT_DOUBLE_EQ(points.mm_value(), 999 * MM_PER_PT);
    points.set_mm_value(NaN);
    EXPECT_DOUBLE_EQ(points.mm_value(), 999 * MM_PER_PT);
    points.set_mm_value(-3);
    EXPECT_DOUBLE_EQ(points.mm_value(), 0.0);
}

TEST(UnitValueInput, SwitchingUnitsKeepsTheExactLength)
{
    // 12 pt is 4.2333 mm, shown as 4.23 mm and then as 0.42 cm. Working back from those shown
    // numbers would give 11.99 or 11.91 pt, so each switch has to convert from the kept length.
    UnitValueInput input({"磅", "英寸", "厘米", "毫米", "行", "自动"}, "磅", 12 * MM_PER_PT);
    EXPECT_DOUBLE_EQ(input.value_spin->value(), 12.0);
    QSignalSpy changed(&input, &UnitValueInput::value_changed);
    input.set_unit("毫米");
    EXPECT_DOUBLE_EQ(input.value_spin->value(), 4.23);
    input.set_unit("厘米");
    EXPECT_DOUBLE_EQ(input.value_spin->value(), 0.42);
    input.set_unit("磅");
    EXPECT_DOUBLE_EQ(input.value_spin->value(), 12.0);  // not 11.91 nor 11.99
    EXPECT_DOUBLE_EQ(input.mm_value(), 12 * MM_PER_PT);
    EXPECT_EQ(changed.count(), 3);  // once per switch

    // An unknown unit changes nothing and says nothing.
    input.set_unit("光年");
    EXPECT_EQ(input.unit(), "磅");
    EXPECT_EQ(changed.count(), 3);

    // A user edit sets the length from the shown number.
    input.set_unit("毫米");
    input.value_spin->setValue(5.0);
    EXPECT_DOUBLE_EQ(input.mm_value(), 5.0);

    // "自动": zero and a disabled number box; back to a unit: 0 and enabled.
    input.set_unit("自动");
    EXPECT_DOUBLE_EQ(input.value_spin->value(), 0.0);
    EXPECT_FALSE(input.value_spin->isEnabled());
    EXPECT_DOUBLE_EQ(input.mm_value(), 0.0);
    // The 5 mm set before 自动 does not come back: this shows 0, not 0.5.
    input.set_unit("厘米");
    EXPECT_DOUBLE_EQ(input.value_spin->value(), 0.0);
    EXPECT_TRUE(input.value_spin->isEnabled());
}

TEST(UnitValueInput, AutoAsStartingUnitDisablesTheNumberBox)
{
    UnitValueInput input({"磅", "自动"}, "自动", 10);
    EXPECT_FALSE(input.value_spin->isEnabled());
    EXPECT_DOUBLE_EQ(input.mm_value(), 0.0);
    UnitValueInput other({"磅", "毫米"}, "no such unit", 3);  // falls back to the first unit
    EXPECT_EQ(other.unit(), "磅");
    EXPECT_TRUE(other.value_spin->isEnabled());
}

TEST(UnitValueInput, LineHeightAndCharacterWidth)
{
    UnitValueInput lines({"行", "毫米", "字符"}, "行");
    lines.set_line_height_mm(6.35);
    lines.value_spin->setValue(1.0);
    EXPECT_DOUBLE_EQ(lines.mm_value(), 6.35);
    // A new line height keeps the number shown in lines; the length follows.
    lines.set_line_height_mm(4.0);
    EXPECT_DOUBLE_EQ(lines.value_spin->value(), 1.0);
    EXPECT_DOUBLE_EQ(lines.mm_value(), 4.0);
    // Lengths in 行 are divided by this height, so zero is raised to 0.01 mm; the NaN after it
    // leaves that 0.01 in place.
    lines.set_line_height_mm(0);
    EXPECT_DOUBLE_EQ(lines.line_height_mm(), 0.01);
    lines.set_line_height_mm(NaN);
    EXPECT_DOUBLE_EQ(lines.line_height_mm(), 0.01);
    EXPECT_DOUBLE_EQ(lines.mm_per_unit("字符"), MM_PER_CHAR);
    lines.set_char_width_mm(12 * MM_PER_PT);
    lines.set_unit("字符");
    // 24 pt is 8.47 mm, which at the default character width would show about 2.29; 2.0 proves
    // that the new width is used.
    lines.set_mm_value(2 * 12 * MM_PER_PT);
    EXPECT_DOUBLE_EQ(lines.value_spin->value(), 2.0);
}

TEST(UnitValueInput, GeometryStaysInsideItsWidth)
{
    for (int width : {224, 259, 248, 40, 0}) {
        UnitValueInput input({"磅", "毫米"}, "磅", 0, width, 0.28);
        EXPECT_EQ(input.width(), width);
        EXPECT_EQ(input.height(), 38);
        // For width 259 the unit part is floor(72.52) = 72 and the number part 259 - 72 - 12 =
        // 175, so the boxes get 175 - 56 = 119 and 72 - 20 = 52. At 40 and 0 both boxes shrink to
        // 0 instead of going negative.
        const int unit_part = static_cast<int>(std::floor(width * 0.28));
        const int number_part = std::max(0, width - unit_part - 12);
        EXPECT_EQ(input.value_spin->width(), std::max(0, number_part - 56)) << width;
        EXPECT_EQ(input.unit_combo->width(), std::max(0, unit_part - 20)) << width;
        EXPECT_LE(input.value_spin->width() + input.unit_combo->width() + 12, std::max(width, 12));
    }
    // An application sheet with other widths does not widen the boxes.
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet("QDoubleSpinBox#unitValueSpin { min-width: 180px; max-width: 180px; }"
                        "QComboBox#unitValueCombo { min-width: 48px; max-width: 48px; }");
    {
        UnitValueInput input({"磅", "毫米"}, "磅", 0, 259, 0.28);
        input.show();
        QApplication::processEvents();
        EXPECT_EQ(input.value_spin->width(), 259 - 72 - 12 - 56);
        EXPECT_EQ(input.unit_combo->width(), 72 - 20);
        qApp->setStyleSheet("QDoubleSpinBox#unitValueSpin { min-width: 200px; }");
        QApplication::processEvents();
        EXPECT_EQ(input.value_spin->width(), 259 - 72 - 12 - 56);
    }
    qApp->setStyleSheet(before);

    UnitValueInput toc({"字符", "毫米"}, "字符", 0, 248, 0.28);
    toc.set_compact_layout(104, 16, 50);
    EXPECT_EQ(toc.value_spin->width(), 104);
    EXPECT_EQ(toc.unit_combo->width(), 50);
    EXPECT_EQ(toc.width(), 248);
}

TEST(SettingsBlocks, NearestValueAndTextSelection)
{
    StyledComboBox* box = make_combo(WIDE_LINE_SPACINGS(), nullptr);
    // Halfway values take the smaller entry: 1.2 lies 0.05 from both 1.15 and 1.25 and gives 1.15,
    // and 1.075 gives 1.0.
    const struct {
        double value;
        const char* text;
    } cases[] = {{1.3, "1.25"}, {2.2, "2.0"}, {1.2, "1.15"}, {1.075, "1.0"}, {9, "3.0"}};
    for (const auto& c : cases) {
        select_nearest(box, c.value);
        EXPECT_EQ(box->currentText(), QString::fromUtf8(c.text)) << c.value;
    }
    select_nearest(box, NaN);
    EXPECT_EQ(box->currentText(), "3.0");
    EXPECT_FALSE(select_text(box, "4.0"));
    EXPECT_EQ(box->currentText(), "3.0");
    EXPECT_TRUE(select_text(box, "1.5"));
    EXPECT_DOUBLE_EQ(leading_number("1.5倍行距"), 1.5);
    EXPECT_TRUE(std::isnan(leading_number("倍行距")));
    delete box;
}

TEST(SettingsBlocks, SectionCardSwitchDrivesItsInputsAndSetOnStaysSilent)
{
    SectionCard card("基本配置", nullptr);
    TextStyleFields fields(TextStyleFields::Options(), &card);
    fields.place(card.grid, 96);
    // Equal counts mean that the card's own check box is not among the followers; if it were,
    // switching off would disable it and the card could not be clicked on again.
    card.follow_inputs();
    EXPECT_EQ(card.followers().size(), fields.inputs().size());
    QSignalSpy switched(&card, &SectionCard::switched);
    card.enable_check->click();
    EXPECT_EQ(switched.count(), 1);
    for (QWidget* w : fields.inputs())
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(card.enable_check->isEnabled());
    card.set_on(true);
    EXPECT_EQ(switched.count(), 1);
    for (QWidget* w : fields.inputs())
        EXPECT_TRUE(w->isEnabled());
}

TEST(SettingsBlocks, LengthSpacingsComeBackAsWholePoints)
{
    TextStyleFields::Options options;
    options.spacing = TextStyleFields::Spacing::Length;
    options.length_units = {"磅", "英寸", "厘米", "毫米", "行", "自动"};
    options.length_unit = "磅";
    QWidget parent;
    TextStyleFields fields(options, &parent);
    fields.set_space_before_pt(24);
    EXPECT_EQ(fields.space_before_pt(), 24.0);
    fields.before_length->set_unit("厘米");
    // 24 pt shows as 0.85 cm, which would read back as 24.09 pt. The exact length must survive the
    // switch, and EXPECT_EQ allows no leftover from converting through millimetres.
    EXPECT_EQ(fields.space_before_pt(), 24.0);
    // A typed number replaces the kept length: 0.42 cm is 4.2 mm, or 11.9055 pt, returned rounded
    // to 11.91.
    fields.before_length->value_spin->setValue(0.42);  // the user types the shown number
    EXPECT_EQ(fields.space_before_pt(), 11.91);
}

TEST(SettingsBlocks, RuleDialog)
{
    QDialog* dialog = build_rule_dialog(nullptr, "自动识别规则", "说明", {"一", "二"});
    EXPECT_EQ(dialog->windowTitle(), "自动识别规则");
    EXPECT_TRUE(dialog->isModal());
    bool found = false;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        found = found || l->text() == "一\n二";
    EXPECT_TRUE(found);
    delete dialog;
}

}  // namespace
