/*
 * Builds the controls of settings pages and converts between what they show and plain numbers. A
 * SectionCard holds a title row and a grid; TextStyleFields creates a set of inputs, and place()
 * wraps them in labelled rows inside a grid. Once inputs are inside a card, follow_inputs()
 * collects them, and a change of the switch then runs through apply() to each collected widget.
 * Combo boxes holding numbers are set through select_nearest(), which by default reads the items
 * with leading_number() and chooses with nearest_index().
 */
#include "ui/settings_blocks.h"

#include "ui/reflow_row.h"
#include "ui/unit_value_input.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace quorvane {

// ---- item lists ---------------------------------------------------------------

const QStringList& FONT_FAMILIES()
{
    // QString decodes these plain literals as UTF-8, so the file has to stay in that encoding. The
    // list is built on the first call and shared by reference afterwards.
    static const QStringList list = {"宋体", "黑体", "微软雅黑", "仿宋", "楷体", "Arial", "Times New Roman", "Calibri"};
    return list;
}

const QStringList& HEADING_FONT_FAMILIES()
{
    static const QStringList list = [] {
        // Works on a copy, so the shared list stays as it is. Index 2 falls right after "黑体" at
        // index 1; reordering FONT_FAMILIES() would need a new index here.
        QStringList l = FONT_FAMILIES();
        l.insert(2, QStringLiteral("等线"));
        return l;
    }();
    return list;
}

const QStringList& ALIGNMENTS()
{
    static const QStringList list = {"左对齐", "居中", "右对齐", "两端对齐"};
    return list;
}

const QStringList& COLORS()
{
    static const QStringList list = {"自动", "黑色", "红色", "蓝色", "深蓝", "绿色", "橙色", "紫色", "灰色", "深红"};
    return list;
}

const QStringList& LINE_SPACINGS()
{
    static const QStringList list = {"1.0", "1.15", "1.25", "1.5", "1.75", "2.0"};
    return list;
}

const QStringList& WIDE_LINE_SPACINGS()
{
    static const QStringList list = LINE_SPACINGS() + QStringList{"2.5", "3.0"};
    return list;
}

// ---- picking items ----------------------------------------------------------------

bool select_text(QComboBox* box, const QString& text)
{
    // findText() compares the whole text and its case by default, so "arial" does not find
    // "Arial".
    const int index = box->findText(text);
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    return true;
}

int nearest_index(const std::vector<double>& values, double target)
{
    if (std::isnan(target))
        return -1;
    int best = -1;
    double best_distance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        // NaN marks an entry without a number; it is passed over but keeps its place, so indexes
        // still match the caller's list.
        if (std::isnan(values[i]))
            continue;
        const double distance = std::abs(values[i] - target);
        // The strict comparison keeps the earlier of two equals: for {1.0, 1.5} and 1.25 both
        // distances are 0.25 and index 0 stays. Testing `best` lets an infinite target, infinitely
        // far from every finite value, still pick the first one.
        if (best < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

double leading_number(const QString& text)
{
    // Anchored at the start, with no sign and at least one digit before the point: "1.5倍行距" gives
    // 1.5, while "-2" and ".5" give NaN.
    static const QRegularExpression number(QStringLiteral("^\\s*(\\d+(?:\\.\\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : std::numeric_limits<double>::quiet_NaN();
}

void select_nearest(QComboBox* box, double target, const std::function<double(const QString&)>& number_of)
{
    // One value per item, in item order, so that the index found is also the combo index. With
    // "1.5" and "1.75" in the list a target of 1.6 lies 0.1 and 0.15 away and picks "1.5".
    std::vector<double> values;
    for (int i = 0; i < box->count(); ++i)
        values.push_back(number_of ? number_of(box->itemText(i)) : leading_number(box->itemText(i)));
    const int index = nearest_index(values, target);
    if (index >= 0)
        box->setCurrentIndex(index);
}

// ---- small widgets -------------------------------------------------------------------

StyledComboBox* make_combo(const QStringList& items, QWidget* parent, int visible_items, int width)
{
    auto* box = new StyledComboBox(parent);
    box->addItems(items);
    if (visible_items > 0)
        box->setMaxVisibleItems(visible_items);
    if (width > 0)
        box->set_box_width(width);
    return box;
}

QLabel* field_label(const QString& text, int width, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QWidget* labelled_row(const QString& label, QWidget* control, int label_width, QWidget* parent, QLabel** label_out,
                      int spacing)
{
    // A plain widget paints no background of its own, so the card shows
    // through; a sheet here would reach every control in the row.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    QLabel* l = field_label(label, label_width, row);
    layout->addWidget(l);
    // The row becomes the owner, so deleting the row deletes the control with it.
    control->setParent(row);
    layout->addWidget(control);
    layout->addStretch(1);
    if (label_out)
        *label_out = l;
    return row;
}

// ---- section card -----------------------------------------------------------------------

SectionCard::SectionCard(const QString& title, QWidget* parent) : SectionCard(title, Options(), parent) {}

SectionCard::SectionCard(const QString& title, const Options& options, QWidget* parent) : QFrame(parent)
{
    setObjectName(options.object_name);
    setAttribute(Qt::WA_StyledBackground);
    // The #name selector limits the border to this card; a bare QFrame rule would also reach the
    // labels inside, as QLabel is a QFrame. Renaming the card later would lose the look.
    setStyleSheet(QStringLiteral("QFrame#%1 { background: #ffffff; border: 1px solid #C9D5E2; border-radius: 12px; }")
                      .arg(options.object_name));
    body = new QVBoxLayout(this);
    body->setContentsMargins(options.margin_h, options.margin_v, options.margin_h, options.margin_v);
    body->setSpacing(options.spacing);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    title_label = new QLabel(title, this);
    title_label->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600; color: #1e293b;"));
    header->addWidget(title_label);
    header->addStretch(1);
    if (options.with_switch) {
        enable_check = new QCheckBox(QStringLiteral("启用"), this);
        enable_check->setObjectName(QStringLiteral("sectionEnableCheck"));
        // Set before the connection below, so that building the card emits no `switched`.
        enable_check->setChecked(true);
        header->addWidget(enable_check);
        connect(enable_check, &QCheckBox::toggled, this, [this](bool on) {
            // Followers change first, so a slot on `switched` sees them in their new state.
            apply(on);
            emit switched(on);
        });
    }
    body->addLayout(header);

    grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(options.grid_h_spacing);
    grid->setVerticalSpacing(options.grid_v_spacing);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setAlignment(Qt::AlignTop);
    body->addLayout(grid);
    // Comes after the grid was added to the card's layout, because the helper expects a grid that
    // is the widget's layout or an item of it.
    reflow_grid_columns(this, grid);
}

void SectionCard::follow(QWidget* widget)
{
    if (!widget)
        return;
    // Bare pointers are kept and not dropped again, so a follower must not be deleted while the
    // card can still switch.
    followers_.push_back(widget);
    widget->setEnabled(is_on());
}

void SectionCard::follow(std::initializer_list<QWidget*> widgets)
{
    for (QWidget* w : widgets)
        follow(w);
}

void SectionCard::follow_inputs()
{
    // The search goes through all levels but sees only what exists now; inputs added later need
    // another call, which skips those already registered.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w == enable_check)
            continue;
        // QAbstractButton covers push buttons too, so one placed inside the card is also switched
        // off.
        const bool input = qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w) ||
                           qobject_cast<UnitValueInput*>(w) ||
                           (qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<UnitValueInput*>(w->parentWidget()));
        // The boxes inside a unit input follow through it.
        if (input && !qobject_cast<UnitValueInput*>(w->parentWidget()) &&
            std::find(followers_.begin(), followers_.end(), w) == followers_.end())
            follow(w);
    }
}

bool SectionCard::is_on() const { return !enable_check || enable_check->isChecked(); }

void SectionCard::set_on(bool on)
{
    if (!enable_check)
        return;
    {
        // With signals blocked the lambda on toggled() does not run, hence the apply() by hand
        // afterwards.
        const QSignalBlocker block(enable_check);
        enable_check->setChecked(on);
    }
    apply(on);
}

void SectionCard::apply(bool on)
{
    for (QWidget* w : followers_)
        w->setEnabled(on);
}

// ---- the run of text-style fields --------------------------------------------------------

TextStyleFields::TextStyleFields(const Options& options, QWidget* parent) : QObject(parent), parent_(parent)
{
    // The inputs start as children of `parent` without a layout; place() or the tab's own code has
    // to position them. Fields left out by the options stay null, so users of the members have to
    // check.
    const int visible = options.combo_visible_items;
    font = make_combo(options.fonts, parent, visible);
    size = new WordSizeComboBox(parent);
    if (!options.colors.isEmpty())
        color = make_combo(options.colors, parent, visible);
    bold = new QCheckBox(QStringLiteral("加粗"), parent);
    if (options.with_italic)
        italic = new QCheckBox(QStringLiteral("斜体"), parent);
    alignment = make_combo(options.alignments, parent, 0, options.alignment_width);
    // One case runs, so at most one pair of spacing inputs exists; the getters below rely on that
    // when they take the first non-null one.
    switch (options.spacing) {
    case Spacing::None:
        break;
    case Spacing::PointSpin:
        for (QSpinBox** spin : {&before_spin, &after_spin}) {
            *spin = new QSpinBox(parent);
            (*spin)->setRange(0, options.spacing_max);
            (*spin)->setSuffix(QStringLiteral(" pt"));
        }
        break;
    case Spacing::PointDecimal:
        for (QDoubleSpinBox** spin : {&before_decimal, &after_decimal}) {
            *spin = new QDoubleSpinBox(parent);
            (*spin)->setRange(0, options.spacing_max);
            (*spin)->setDecimals(1);
            (*spin)->setSingleStep(1);
            (*spin)->setSuffix(QStringLiteral(" pt"));
        }
        break;
    case Spacing::Length:
        for (UnitValueInput** input : {&before_length, &after_length})
            *input = new UnitValueInput(options.length_units, options.length_unit, 0.0, options.length_width,
                                        options.length_unit_ratio, parent);
        break;
    }
    if (!options.line_spacings.isEmpty())
        line_spacing = make_combo(options.line_spacings, parent, visible, options.line_spacing_width);
}

void TextStyleFields::place(QGridLayout* grid, int label_width, int row, int column)
{
    auto add = [&](const QString& label, QWidget* control, int r, int c) {
        if (!control)
            return;
        QLabel* l = nullptr;
        grid->addWidget(labelled_row(label, control, label_width, parent_, &l), r, c);
        // Appended in the order the rows are made, left column first; the check boxes add no
        // label.
        labels.push_back(l);
    };
    auto add_check = [&](QCheckBox* box, int r, int c) {
        if (box)
            grid->addWidget(box, r, c);
    };
    int left = row;
    add(QStringLiteral("字体:"), font, left++, column);
    add(QStringLiteral("字号:"), size, left++, column);
    // Tested out here although add() also ignores null: left++ runs as the argument is evaluated
    // and would leave an empty grid row.
    if (color)
        add(QStringLiteral("颜色:"), color, left++, column);
    add_check(bold, left++, column);
    if (italic)
        add_check(italic, left++, column);
    // The right column counts its own rows from the same start. With all fields and `row` 0, the
    // left one fills rows 0 to 4 and the right one rows 0 to 3.
    int right = row;
    add(QStringLiteral("对齐:"), alignment, right++, column + 1);
    // The casts give the three pointer types a common one, which the conditional operator needs;
    // with Spacing::None the result is null and both rows are left out.
    QWidget* before = before_spin ? static_cast<QWidget*>(before_spin)
                      : before_decimal ? static_cast<QWidget*>(before_decimal)
                                       : static_cast<QWidget*>(before_length);
    QWidget* after = after_spin ? static_cast<QWidget*>(after_spin)
                     : after_decimal ? static_cast<QWidget*>(after_decimal)
                                     : static_cast<QWidget*>(after_length);
    if (before) {
        add(QStringLiteral("段前:"), before, right++, column + 1);
        add(QStringLiteral("段后:"), after, right++, column + 1);
    }
    if (line_spacing)
        add(QStringLiteral("行距:"), line_spacing, right++, column + 1);
}

std::vector<QWidget*> TextStyleFields::inputs() const
{
    std::vector<QWidget*> all;
    // The element type is written out because it cannot be deduced from a list of different
    // pointer types.
    for (QWidget* w : std::initializer_list<QWidget*>{font, size, color, bold, italic, alignment, before_spin,
                                                      after_spin, before_decimal, after_decimal, before_length,
                                                      after_length, line_spacing})
        if (w)
            all.push_back(w);
    return all;
}

double length_input_points(const UnitValueInput* input)
{
    return std::round(input->mm_value() / MM_PER_PT * 100.0) / 100.0;
}

double TextStyleFields::space_before_pt() const
{
    if (before_spin)
        return before_spin->value();
    if (before_decimal)
        return before_decimal->value();
    return before_length ? length_input_points(before_length) : 0.0;
}

double TextStyleFields::space_after_pt() const
{
    if (after_spin)
        return after_spin->value();
    if (after_decimal)
        return after_decimal->value();
    return after_length ? length_input_points(after_length) : 0.0;
}

namespace {

void show_points(QSpinBox* spin, QDoubleSpinBox* decimal, UnitValueInput* length, double points)
{
    if (std::isnan(points))
        return;
    // The clamp keeps the rounded number within int before the cast; the spin box then limits it
    // to its own range. 6.5 shows as 7, as halves round away from zero, and 75 as 60 when the
    // maximum is 60.
    if (spin)
        spin->setValue(static_cast<int>(std::lround(std::clamp(points, -1e6, 1e6))));
    if (decimal)
        decimal->setValue(points);
    if (length) {
        length->set_unit(QStringLiteral("磅"));
        length->set_mm_value(points * MM_PER_PT);
    }
}

}  // namespace

void TextStyleFields::set_space_before_pt(double points) { show_points(before_spin, before_decimal, before_length, points); }
void TextStyleFields::set_space_after_pt(double points) { show_points(after_spin, after_decimal, after_length, points); }

double TextStyleFields::line_spacing_value() const
{
    if (!line_spacing)
        return 1.0;
    const double v = leading_number(line_spacing->currentText());
    return std::isnan(v) ? 1.0 : v;
}

void TextStyleFields::set_line_spacing_value(double value)
{
    if (!line_spacing)
        return;
    // The fallback is a target, not a fixed item: a list without "1.5" gives its nearest one. A
    // value beyond the list ends at its largest item, such as 3.0 at "2.0" in LINE_SPACINGS().
    if (std::isnan(value) || value <= 0)
        value = 1.5;
    select_nearest(line_spacing, value);
}

// ---- rules ------------------------------------------------------------------------------------

QPushButton* make_rule_link(QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("规则"), parent);
    // The style rules below match this name, so both have to change together. Only the look is set
    // here; the caller connects clicked().
    button->setObjectName(QStringLiteral("ruleLinkButton"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton#ruleLinkButton { background: transparent; border: none; color: #2563EB; font-size: 12px;"
        " font-weight: 600; text-decoration: underline; padding: 2px 4px; }"
        "QPushButton#ruleLinkButton:hover { color: #1D4ED8; }"));
    return button;
}

QDialog* build_rule_dialog(QWidget* parent, const QString& title, const QString& summary, const QStringList& box_lines)
{
    // Returned without being shown; the caller opens it. The button hides the dialog but does not
    // delete it, so it lives until the caller or its parent deletes it.
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("ruleDialog"));
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setMinimumWidth(520);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* heading = new QLabel(title, dialog);
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    layout->addWidget(heading);

    auto* text = new QLabel(summary, dialog);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* box = new QLabel(box_lines.join(QLatin1Char('\n')), dialog);
    box->setObjectName(QStringLiteral("ruleBox"));
    box->setWordWrap(true);
    box->setStyleSheet(QStringLiteral("QLabel#ruleBox { color: #555555; background: #F7F8FA; border: 1px solid #E5E7EB;"
                                      " border-radius: 8px; padding: 12px; }"));
    layout->addWidget(box);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("知道了"), dialog);
    ok->setObjectName(QStringLiteral("ruleOkButton"));
    ok->setCursor(Qt::PointingHandCursor);
    ok->setStyleSheet(QStringLiteral(
        "QPushButton#ruleOkButton { background: #1554E8; color: #ffffff; font-weight: 600; border: none;"
        " border-radius: 8px; padding: 8px 18px; }"
        "QPushButton#ruleOkButton:hover { background: #0F46CB; }"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    return dialog;
}

}  // namespace quorvane
