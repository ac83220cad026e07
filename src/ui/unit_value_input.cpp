/*
 * Keeps a length in millimetres behind a number box and a unit box. mm_ is the value that counts;
 * show_mm works out the shown number from it and last_unit_ at construction, on set_mm_value and
 * on a unit switch. The other way round, a typed number goes through on_spin_changed into mm_, and
 * updating_ tells the two directions apart. The box widths live in spin_width_ and combo_width_,
 * and the event filter puts them back when styling changes them.
 */
#include "ui/unit_value_input.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

const QString AUTO_UNIT = QStringLiteral("自动");

double round2(double v) { return std::round(v * 100.0) / 100.0; }

}  // namespace

UnitValueInput::UnitValueInput(const QStringList& units, const QString& default_unit, double default_mm,
                               int control_width, double unit_ratio, QWidget* parent)
    : QWidget(parent)
{
    if (std::isnan(unit_ratio) || unit_ratio < 0)
        unit_ratio = 0;
    control_width = std::max(0, control_width);
    setFixedSize(control_width, CONTROL_HEIGHT);
    // With the defaults of 224 and 0.2, unit_part is floor(44.8) = 44 and number_part 224 - 44 -
    // 12 = 168. The number box gets 168 - 56 = 112, the unit box 44 - 20 = 24 and the spacing 56 +
    // 12 = 68, which leaves 20 pixels to the stretch.
    const int unit_part = static_cast<int>(std::floor(control_width * std::min(unit_ratio, 1.0)));
    const int number_part = std::max(0, control_width - unit_part - 12);

    value_spin = new QDoubleSpinBox(this);
    value_spin->setObjectName(QStringLiteral("unitValueSpin"));
    value_spin->setRange(0, MAX_VALUE);
    value_spin->setDecimals(2);
    value_spin->setSingleStep(0.1);
    spin_width_ = std::max(0, number_part - 56);

    unit_combo = new QComboBox(this);
    unit_combo->setObjectName(QStringLiteral("unitValueCombo"));
    unit_combo->addItems(units);
    combo_width_ = std::max(0, unit_part - 20);
    apply_box_sizes();
    // Both boxes have to exist before either filter goes in, because eventFilter reads the widths
    // of both.
    value_spin->installEventFilter(this);
    unit_combo->installEventFilter(this);
    // The arrow's image comes from the application sheet.
    unit_combo->setStyleSheet(QStringLiteral(
        "QComboBox#unitValueCombo { border: 1.5px solid #dbe3ee; border-radius: 8px; background: #fbfdff;"
        " color: #1e293b; padding-left: 4px; padding-right: 12px; }"
        "QComboBox#unitValueCombo:hover { border-color: #93a6bc; }"
        "QComboBox#unitValueCombo:focus { border-color: #2563eb; }"
        "QComboBox#unitValueCombo::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
        " width: 11px; border: none; }"
        "QComboBox#unitValueCombo::down-arrow { width: 12px; height: 12px; }"));

    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(value_spin);
    // The rest of the number part and the gap, then the unit part.
    layout_->addSpacing(std::max(0, number_part - spin_width_) + 12);
    layout_->addWidget(unit_combo);
    layout_->addStretch(1);

    // findText gives -1 for an unknown default, which then falls back to the first unit.
    const int start = std::max(0, unit_combo->findText(default_unit));
    {
        const QSignalBlocker block(unit_combo);
        unit_combo->setCurrentIndex(units.isEmpty() ? -1 : start);
    }
    last_unit_ = unit_combo->currentText();
    value_spin->setEnabled(last_unit_ != AUTO_UNIT);
    mm_ = (std::isnan(default_mm) || last_unit_ == AUTO_UNIT) ? 0.0 : std::max(0.0, default_mm);
    show_mm();

    // Connected last, so filling in the starting unit and number emits no value_changed.
    connect(unit_combo, &QComboBox::currentIndexChanged, this, &UnitValueInput::on_unit_index_changed);
    connect(value_spin, &QDoubleSpinBox::valueChanged, this, &UnitValueInput::on_spin_changed);
}

void UnitValueInput::apply_box_sizes()
{
    value_spin->setFixedSize(spin_width_, CONTROL_HEIGHT);
    unit_combo->setFixedSize(combo_width_, CONTROL_HEIGHT);
}

bool UnitValueInput::eventFilter(QObject* watched, QEvent* event)
{
    // A style sheet sets its sizes while polishing; the box sizes go back on afterwards.
    if (watched == value_spin || watched == unit_combo) {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::StyleChange:
        case QEvent::Show:
        case QEvent::Resize:
            // setFixedSize can itself send a Resize that lands here; the comparison ends that
            // loop.
            if (value_spin->minimumWidth() != spin_width_ || value_spin->maximumWidth() != spin_width_ ||
                unit_combo->minimumWidth() != combo_width_ || unit_combo->maximumWidth() != combo_width_)
                apply_box_sizes();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

double UnitValueInput::mm_per_unit(const QString& unit) const
{
    if (unit == QStringLiteral("磅"))
        return MM_PER_PT;
    if (unit == QStringLiteral("英寸"))
        return MM_PER_INCH;
    if (unit == QStringLiteral("厘米"))
        return MM_PER_CM;
    if (unit == QStringLiteral("字符"))
        return char_width_mm_;
    if (unit == QStringLiteral("行"))
        return line_height_mm_;
    if (unit == AUTO_UNIT)
        return 0.0;
    return 1.0;
}

QString UnitValueInput::unit() const { return unit_combo->currentText(); }

double UnitValueInput::mm_value() const { return mm_; }

void UnitValueInput::show_mm()
{
    const double per = mm_per_unit(last_unit_);
    double shown = 0.0;
    if (per > 0) {
        shown = mm_ / per;
        // 400 mm switched to 磅 would be 1133.86, so 999 is shown and mm_ drops to 352.425;
        // switching back does not restore 400.
        if (shown > MAX_VALUE) {  // clamped: the length becomes what is shown
            shown = MAX_VALUE;
            mm_ = MAX_VALUE * per;
        }
        // Only the shown number is rounded: 10 mm reads 28.35 磅 while mm_ stays 10, so switching
        // back shows 10 again.
        shown = round2(shown);
    } else {
        // 自动 drops the length, so a unit chosen after it starts from 0.
        mm_ = 0.0;
    }
    const bool was = updating_;
    // Without the flag, on_spin_changed would take the rounded number for an edit and overwrite
    // mm_.
    updating_ = true;
    value_spin->setValue(shown);
    updating_ = was;
}

void UnitValueInput::set_mm_value(double mm)
{
    if (std::isnan(mm))
        return;
    const double before = value_spin->value();
    mm_ = std::max(0.0, mm);
    show_mm();
    // Compares the shown numbers: going from 10 to 10.001 in millimetres changes mm_ but sends no
    // signal.
    if (value_spin->value() != before)
        emit value_changed();
}

void UnitValueInput::set_unit(const QString& unit)
{
    const int index = unit_combo->findText(unit);
    if (index >= 0)
        unit_combo->setCurrentIndex(index);
}

void UnitValueInput::on_unit_index_changed(int)
{
    const QString unit = unit_combo->currentText();
    if (unit == last_unit_)
        return;
    value_spin->setEnabled(unit != AUTO_UNIT);
    // show_mm converts by last_unit_, so the new unit is stored first. It is silent, which leaves
    // one signal for the switch.
    last_unit_ = unit;
    show_mm();
    emit value_changed();
}

void UnitValueInput::on_spin_changed(double value)
{
    if (updating_)
        return;
    // A user edit: the shown number is the new length.
    mm_ = value * mm_per_unit(last_unit_);
    emit value_changed();
}

void UnitValueInput::set_line_height_mm(double mm)
{
    if (std::isnan(mm))
        return;
    const double height = std::max(0.01, mm);
    // Keeps the number and scales the length: 2 行 at 4.23 mm is 8.46 mm, and at 5 mm becomes 10
    // mm. This needs the old height, so that is replaced last; no signal goes out.
    if (last_unit_ == QStringLiteral("行"))
        mm_ = mm_ / line_height_mm_ * height;
    line_height_mm_ = height;
}

void UnitValueInput::set_char_width_mm(double mm)
{
    if (std::isnan(mm))
        return;
    const double width = std::max(0.01, mm);
    if (last_unit_ == QStringLiteral("字符"))
        mm_ = mm_ / char_width_mm_ * width;
    char_width_mm_ = width;
}

void UnitValueInput::set_compact_layout(int spin_width, int gap, int combo_width)
{
    while (QLayoutItem* item = layout_->takeAt(0))
        delete item;  // widgets stay; only the layout items go
    // Stored before the sizes are applied, since the event filter enforces these two fields.
    spin_width_ = std::max(0, spin_width);
    combo_width_ = std::max(0, combo_width);
    apply_box_sizes();
    layout_->addWidget(value_spin);
    layout_->addSpacing(std::max(0, gap));
    layout_->addWidget(unit_combo);
    layout_->addStretch(1);
}

}  // namespace quorvane
