#pragma once
// A length input: a number box beside a unit box. The control exchanges its
// value in millimetres; switching the unit converts the shown number so
// that the length stays the same.

#include <QStringList>
#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QHBoxLayout;

namespace quorvane {

inline constexpr double MM_PER_PT = 25.4 / 72.0;
inline constexpr double MM_PER_INCH = 25.4;
inline constexpr double MM_PER_CM = 10.0;
inline constexpr double MM_PER_CHAR = 3.7;
inline constexpr double DEFAULT_LINE_HEIGHT_MM = 4.23;

class UnitValueInput : public QWidget {
    Q_OBJECT
public:
    static constexpr int CONTROL_WIDTH = 224;
    static constexpr int CONTROL_HEIGHT = 38;
    static constexpr double MAX_VALUE = 999.0;

    UnitValueInput(const QStringList& units, const QString& default_unit, double default_mm = 0.0,
                   int control_width = CONTROL_WIDTH, double unit_ratio = 0.2, QWidget* parent = nullptr);

    // The two boxes; panels may restyle, resize, rename or read them.
    QDoubleSpinBox* value_spin = nullptr;  // "unitValueSpin"
    QComboBox* unit_combo = nullptr;       // "unitValueCombo"

    // The length in millimetres. It is kept exactly behind the shown number:
    // switching units never changes it; a user edit, clamping to the number
    // box's range, set_mm_value or a new line height (in "行") do.
    double mm_value() const;
    // Shows `mm` in the current unit; NaN is ignored, negative counts 0.
    void set_mm_value(double mm);
    // Selects `unit` when it is one of the unit box's items; otherwise nothing happens.
    void set_unit(const QString& unit);
    QString unit() const;
    // The length of one "行" (at least 0.01 mm). A number shown in "行"
    // stays; the length it stands for changes. NaN is ignored.
    void set_line_height_mm(double mm);
    double line_height_mm() const { return line_height_mm_; }
    // The length of one "字符" (at least 0.01 mm); MM_PER_CHAR at first. A
    // number shown in "字符" stays. NaN is ignored.
    void set_char_width_mm(double mm);
    double char_width_mm() const { return char_width_mm_; }

    // Millimetres per unit with the current line height and character
    // width; 0 for "自动", 1 for "毫米" and any unknown text.
    double mm_per_unit(const QString& unit) const;

    // Lays the two boxes out tightly: number box `spin_width` wide, `gap`
    // pixels, unit box `combo_width` wide (the control's width is kept).
    void set_compact_layout(int spin_width, int gap, int combo_width);

protected:
    // Keeps the boxes' widths when a style sheet (the application's, or a
    // panel's) would give them others: the control's geometry is fixed.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The number box's value changed, or the unit was switched (once per switch).
    void value_changed();

private:
    void on_unit_index_changed(int index);
    void on_spin_changed(double value);
    // Shows mm_ in the current unit (clamping both) without signals.
    void show_mm();

    void apply_box_sizes();

    QHBoxLayout* layout_ = nullptr;
    int spin_width_ = 0;
    int combo_width_ = 0;
    QString last_unit_;
    double mm_ = 0.0;
    double line_height_mm_ = DEFAULT_LINE_HEIGHT_MM;
    double char_width_mm_ = MM_PER_CHAR;
    bool updating_ = false;
};

}  // namespace quorvane
