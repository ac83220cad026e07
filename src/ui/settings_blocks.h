#pragma once
// Building blocks of the settings tabs: the item lists, labelled rows,
// section cards with an "启用" switch, the run of text-style fields, the
// "规则" link with its dialog, and picking combo items by text or by the
// nearest number.

#include "ui/styled_combo.h"

#include <QFrame>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialog;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace quorvane {

class UnitValueInput;

// ---- item lists ---------------------------------------------------------------

// "宋体", "黑体", "微软雅黑", "仿宋", "楷体", "Arial", "Times New Roman", "Calibri".
const QStringList& FONT_FAMILIES();
// The heading tab's fonts: FONT_FAMILIES with "等线" after "黑体".
const QStringList& HEADING_FONT_FAMILIES();
// "左对齐", "居中", "右对齐", "两端对齐".
const QStringList& ALIGNMENTS();
// "自动", "黑色", "红色", "蓝色", "深蓝", "绿色", "橙色", "紫色", "灰色", "深红".
const QStringList& COLORS();
// "1.0", "1.15", "1.25", "1.5", "1.75", "2.0".
const QStringList& LINE_SPACINGS();
// LINE_SPACINGS followed by "2.5", "3.0".
const QStringList& WIDE_LINE_SPACINGS();

// ---- picking items ----------------------------------------------------------------

// Selects the item whose text is `text`; false (box unchanged) when there is none.
bool select_text(QComboBox* box, const QString& text);
// The index of the value nearest to `target`; on equal distance the earlier
// one. -1 for an empty list or a NaN target.
int nearest_index(const std::vector<double>& values, double target);
// Selects the item whose number (`number_of` its text; by default the text
// read as a number, unreadable texts never chosen) is nearest to `target`,
// the earlier on equal distance. NaN changes nothing.
void select_nearest(QComboBox* box, double target,
                    const std::function<double(const QString&)>& number_of = {});
// The leading number of a text such as "1.5" or "1.5倍行距"; NaN without one.
double leading_number(const QString& text);

// ---- small widgets -------------------------------------------------------------------

// A StyledComboBox with `items`; `visible_items` and `width` when > 0.
StyledComboBox* make_combo(const QStringList& items, QWidget* parent, int visible_items = 0, int width = 0);
// A field label of fixed width, left-aligned and vertically centred.
QLabel* field_label(const QString& text, int width, QWidget* parent);
// A transparent row: the label (fixed `label_width`), `spacing`, the control
// and a stretch. `label_out` receives the label.
QWidget* labelled_row(const QString& label, QWidget* control, int label_width, QWidget* parent,
                      QLabel** label_out = nullptr, int spacing = 12);

// ---- section card -----------------------------------------------------------------------

// A titled card (a QFrame, by default named "sectionContainer") with an
// optional "启用" switch in its title row and a two-column grid for its
// content. The widgets registered with follow() are enabled and disabled
// with the switch.
class SectionCard : public QFrame {
    Q_OBJECT
public:
    struct Options {
        bool with_switch = true;
        QString object_name = QStringLiteral("sectionContainer");
        int margin_h = 21, margin_v = 16;
        int spacing = 12;
        int grid_h_spacing = 16, grid_v_spacing = 12;
    };

    SectionCard(const QString& title, QWidget* parent);
    SectionCard(const QString& title, const Options& options, QWidget* parent);

    QLabel* title_label = nullptr;
    QCheckBox* enable_check = nullptr;  // "sectionEnableCheck"; null without a switch
    QVBoxLayout* body = nullptr;        // title row, grid, and whatever the owner adds
    QGridLayout* grid = nullptr;        // two equally stretching columns, top-aligned

    // Registers widgets that follow the switch; they take its state now.
    void follow(QWidget* widget);
    void follow(std::initializer_list<QWidget*> widgets);
    // Registers every combo box, spin box, check box and unit input inside
    // the card (the switch itself excepted).
    void follow_inputs();
    const std::vector<QWidget*>& followers() const { return followers_; }

    bool is_on() const;
    // Sets the switch without its signal (and without `switched`) and
    // applies the state to the followers.
    void set_on(bool on);

signals:
    // The user (or code not using set_on) switched the card.
    void switched(bool on);

private:
    void apply(bool on);
    std::vector<QWidget*> followers_;
};

// ---- the run of text-style fields --------------------------------------------------------

// Font, size, colour, bold, italic, alignment, space before and after, line
// spacing: built once for every tab that sets a text style. Which fields
// exist and what kind of spacing input they use is chosen by Options;
// place() lays them out in two columns as most tabs do, and tabs with their
// own layout take the members.
class TextStyleFields : public QObject {
    Q_OBJECT
public:
    enum class Spacing {
        None,
        PointSpin,      // QSpinBox in whole points (" pt")
        PointDecimal,   // QDoubleSpinBox in points with one decimal (" pt")
        Length,         // UnitValueInput
    };
    struct Options {
        QStringList fonts = FONT_FAMILIES();
        QStringList alignments = ALIGNMENTS();
        QStringList colors = COLORS();  // empty: no colour box
        bool with_italic = true;
        QStringList line_spacings = LINE_SPACINGS();  // empty: no line-spacing box
        Spacing spacing = Spacing::PointSpin;
        int spacing_max = 60;
        // For Spacing::Length.
        QStringList length_units;
        QString length_unit;
        int length_width = 224;  // UnitValueInput::CONTROL_WIDTH
        double length_unit_ratio = 0.28;
        int combo_visible_items = 4;
        int alignment_width = 0;
        int line_spacing_width = 0;
    };

    TextStyleFields(const Options& options, QWidget* parent);

    StyledComboBox* font = nullptr;
    WordSizeComboBox* size = nullptr;
    StyledComboBox* color = nullptr;  // null without colours
    QCheckBox* bold = nullptr;
    QCheckBox* italic = nullptr;  // null without italic
    StyledComboBox* alignment = nullptr;
    QSpinBox* before_spin = nullptr, *after_spin = nullptr;               // PointSpin
    QDoubleSpinBox* before_decimal = nullptr, *after_decimal = nullptr;   // PointDecimal
    UnitValueInput* before_length = nullptr, *after_length = nullptr;     // Length
    StyledComboBox* line_spacing = nullptr;  // null without line spacings

    // The labels place() made, by field, for tabs that switch them too.
    std::vector<QLabel*> labels;

    // Left column: 字体, 字号, 颜色, 加粗, 斜体; right column: 对齐, 段前,
    // 段后, 行距 — from `row` on, in columns `column` and `column` + 1.
    void place(QGridLayout* grid, int label_width, int row = 0, int column = 0);

    // Every input widget (not the labels).
    std::vector<QWidget*> inputs() const;

    // Space before/after in points: the spin value, or the length input's
    // millimetres in points rounded to two decimals (so that 12 pt comes
    // back as 12, not 11.999999999999998); 0 for "自动".
    double space_before_pt() const;
    double space_after_pt() const;
    // Shows a spacing in points (a length input switches to "磅" first).
    void set_space_before_pt(double points);
    void set_space_after_pt(double points);
    // The line-spacing item read as a number (1.0 when unreadable).
    double line_spacing_value() const;
    // Selects the nearest line spacing; 1.5 for NaN or values <= 0.
    void set_line_spacing_value(double value);

private:
    QWidget* parent_;
};

// The point value of a length input, rounded to two decimals.
double length_input_points(const UnitValueInput* input);

// ---- rules ------------------------------------------------------------------------------------

// The flat "规则" button drawn as a link.
QPushButton* make_rule_link(QWidget* parent);
// The modal rule dialog: heading `title`, the word-wrapped `summary`, the
// grey box with `box_lines` one per line, and "知道了" closing it.
QDialog* build_rule_dialog(QWidget* parent, const QString& title, const QString& summary,
                           const QStringList& box_lines);

}  // namespace quorvane
