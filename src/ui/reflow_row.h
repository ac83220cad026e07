#pragma once
// A row of panels that stacks them in a column when it is narrower than the
// panels need side by side, so that a page fits a small screen without a
// sideways scroll bar, and lies in one row where there is room.

#include <QWidget>

class QBoxLayout;

namespace quorvane {

class ReflowRow : public QWidget {
public:
    explicit ReflowRow(QWidget* parent = nullptr);

    void add_widget(QWidget* widget, int stretch = 0);
    QBoxLayout* box() const { return box_; }
    bool stacked() const;

    // As narrow as its widest panel; as tall as the panels need in the
    // arrangement the current width gives.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int side_by_side_width() const;
    void reflow();

    QBoxLayout* box_ = nullptr;
};

}  // namespace quorvane

class QGridLayout;

namespace quorvane {

// Lets a grid of fields (label and control side by side, two or three to a
// row) fall into one column when its widget is narrower than the columns
// need, column by column in reading order, and spread out again when there
// is room. The widget's minimum width becomes that of the one column, so
// that the widgets around it can shrink it instead of scrolling sideways.
// `grid` is the widget's layout or an item of it.
void reflow_grid_columns(QWidget* host, QGridLayout* grid);

}  // namespace quorvane

class QBoxLayout;

namespace quorvane {

// The same for a row of panels laid out by a box layout on `host`: side by
// side where they fit, one above the other where not (a thin separator
// line between them is hidden then).
void reflow_box(QWidget* host, QBoxLayout* row);

}  // namespace quorvane


#include <QStringList>

class QTabWidget;

namespace quorvane {

// Keeps every tab of `tabs` in view without scroll arrows: where the tabs
// with their icons are wider than the tab widget they show their text
// alone, and where that is still too wide the short texts given (the full
// one in the tab's tooltip); they take the longer forms back where there
// is room.
void fit_tabs(QTabWidget* tabs, const QStringList& short_texts);

}  // namespace quorvane

class QLabel;

namespace quorvane {

// A word-wrapped label asks its layout for the lines it wraps onto at its
// width; otherwise a layout on a narrow panel counts one line and lays the
// widgets below it out past the bottom of their parent.
void hold_wrapped_height(QLabel* label);
// The same, once, after the label's text changed.
void fit_wrapped_height(QLabel* label);

}  // namespace quorvane
