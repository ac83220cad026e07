/*
 * Switches groups of widgets between a wide and a narrow arrangement as the room for them changes.
 * ReflowRow does this for its own children, straight from its resize and layout events. The free
 * functions instead attach a helper object to an existing host, grid, row or tab widget; its event
 * filter queues an update that measures the content, compares it with the width at hand and
 * rearranges only when the choice differs. Helpers are children of the widget they watch and are
 * deleted with it. Wrapped labels are handled separately: their minimum height follows their
 * width.
 */
#include "ui/reflow_row.h"

#include <QBoxLayout>
#include <QEvent>
#include <QResizeEvent>

namespace quorvane {

ReflowRow::ReflowRow(QWidget* parent) : QWidget(parent)
{
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    box_->setContentsMargins(0, 0, 0, 0);
}

// Checks the arrangement at once, because a further widget raises the width needed side by side.
void ReflowRow::add_widget(QWidget* widget, int stretch)
{
    box_->addWidget(widget, stretch);
    reflow();
}

// The layout's direction is the only record of the state; there is no separate flag to keep in
// step.
bool ReflowRow::stacked() const
{
    return box_->direction() == QBoxLayout::TopToBottom;
}

// Adds up minimum widths, which do not depend on the current direction, so the answer is the same
// while stacked. Two shown widgets of 200 and 150, a hidden one and a spacing of 6 give 356.
int ReflowRow::side_by_side_width() const
{
    int width = 0;
    int shown = 0;
    for (int i = 0; i < box_->count(); ++i) {
        QLayoutItem* item = box_->itemAt(i);
        // A hidden widget's item is empty: it takes neither width nor a gap.
        if (item->isEmpty())
            continue;
        width += item->minimumSize().width();
        ++shown;
    }
    const QMargins margins = box_->contentsMargins();
    return width + qMax(0, shown - 1) * box_->spacing() + margins.left() + margins.right();
}

// Reports the widest single widget instead of the whole row's width. With widgets of 200 and 150
// the row may shrink to 200; if it reported the side-by-side width, a surrounding layout would
// hold it too wide for stacking ever to start. The height follows the current direction.
QSize ReflowRow::minimumSizeHint() const
{
    int widest = 0;
    for (int i = 0; i < box_->count(); ++i) {
        QLayoutItem* item = box_->itemAt(i);
        if (!item->isEmpty())
            widest = qMax(widest, item->minimumSize().width());
    }
    const QMargins margins = box_->contentsMargins();
    return {widest + margins.left() + margins.right(), box_->minimumSize().height()};
}

// An exact fit stays side by side: with 356 needed, 356 keeps the row and 355 stacks it. Changing
// the direction triggers a new layout request, which leads back here through event(); the
// comparison ends that round.
void ReflowRow::reflow()
{
    const QBoxLayout::Direction wanted =
        width() >= side_by_side_width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (box_->direction() != wanted) {
        box_->setDirection(wanted);
        updateGeometry();
    }
}

void ReflowRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    reflow();
}

bool ReflowRow::event(QEvent* event)
{
    // A panel that grows or shrinks (a tab switched, a line added) may
    // change which arrangement fits.
    if (event->type() == QEvent::LayoutRequest)
        reflow();
    return QWidget::event(event);
}

}  // namespace quorvane

#include <QGridLayout>

#include <QIcon>
#include <QList>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <vector>

namespace quorvane {

namespace {

// Rearranges a host's layout once the event that asked for it is over.
class DeferredReflow : public QObject {
public:
    // The host owns the helper, so callers keep no pointer and need no cleanup.
    explicit DeferredReflow(QWidget* host) : QObject(host) { host->installEventFilter(this); }

    // Only takes note of the event; returning false lets the host handle it as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::LayoutRequest:
        case QEvent::Show:
        case QEvent::StyleChange:
            schedule();
            break;
        default:
            break;
        }
        return false;
    }

protected:
    virtual void update() = 0;

private:
    // Rearranging inside the event that the layout itself is about to
    // handle (a resize) would leave it laying out items it no longer
    // holds: the change waits until the event is over.
    void schedule()
    {
        // A burst of events leads to one update, which then sees the latest width.
        if (pending_)
            return;
        pending_ = true;
        // Passing this as the context drops the queued call if the helper is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before update(), so that events caused by the rearranging can queue
                // another pass.
                pending_ = false;
                update();
            },
            Qt::QueuedConnection);
    }

    bool pending_ = false;
};

// Moves a grid's items into a single column when the host is too narrow and back to their old
// cells when there is room. While in one column, original_ and stretches_ are the only record of
// the wide arrangement.
class GridReflow : public DeferredReflow {
public:
    GridReflow(QWidget* host, QGridLayout* grid) : DeferredReflow(host), host_(host), grid_(grid) {}

private:
    // The item is not owned here. It belongs to the grid, except between takeAt() and addItem() in
    // arrange().
    struct Place {
        QLayoutItem* item;
        int row, column, row_span, column_span;
    };

    // A widget at most 2 pixels wide counts as a dividing line. Items without a widget, such as
    // nested layouts and spacers, do not.
    static bool separator(QLayoutItem* item) { return item->widget() && item->widget()->maximumWidth() <= 2; }

    std::vector<Place> places() const
    {
        // In one column the grid itself only knows column 0, so measuring goes by the saved cells.
        if (single_)
            return original_;
        std::vector<Place> out;
        for (int i = 0; i < grid_->count(); ++i) {
            Place p{grid_->itemAt(i), 0, 0, 1, 1};
            grid_->getItemPosition(i, &p.row, &p.column, &p.row_span, &p.column_span);
            out.push_back(p);
        }
        return out;
    }

    // The widths the host needs with the fields in their columns and in one.
    std::pair<int, int> needed() const
    {
        std::vector<int> columns;
        int widest = 0;
        for (const Place& p : places()) {
            if (p.item->isEmpty() || separator(p.item))
                continue;
            const int w = p.item->minimumSize().width();
            widest = std::max(widest, w);
            // An item that spans several columns cannot be assigned to one of them; it counts
            // through widest alone.
            if (p.column_span == 1) {
                if (static_cast<int>(columns.size()) <= p.column)
                    columns.resize(static_cast<size_t>(p.column) + 1, 0);
                columns[static_cast<size_t>(p.column)] = std::max(columns[static_cast<size_t>(p.column)], w);
            }
        }
        int side_by_side = 0;
        int used = 0;
        for (int w : columns) {
            side_by_side += w;
            used += w > 0 ? 1 : 0;
        }
        side_by_side += std::max(0, used - 1) * grid_->horizontalSpacing();
        // Columns of 120 and 180 with a spacing of 10 need 310, but a spanning item of 350 raises
        // that to 350.
        side_by_side = std::max(side_by_side, widest);

        const QMargins own = grid_->contentsMargins();
        const int grid_margins = own.left() + own.right();
        const QMargins frame = host_->contentsMargins();
        int extra = frame.left() + frame.right();
        int others = 0;
        QLayout* outer = host_->layout();
        // When the grid sits inside another layout of the host, that layout's margins are added
        // too. Its other items are taken as lying above or below the grid, so only the widest of
        // them matters.
        if (outer && outer != grid_) {
            const QMargins m = outer->contentsMargins();
            extra += m.left() + m.right();
            for (int i = 0; i < outer->count(); ++i) {
                QLayoutItem* item = outer->itemAt(i);
                if (item->layout() != grid_ && !item->isEmpty())
                    others = std::max(others, item->minimumSize().width());
            }
        }
        return {extra + std::max(others, grid_margins + side_by_side), extra + std::max(others, grid_margins + widest)};
    }

    void update() override
    {
        if (busy_)
            return;
        busy_ = true;
        const auto [side_by_side, one_column] = needed();
        // The host may shrink to the one-column width. Otherwise the grid's own side-by-side
        // minimum could keep it from getting narrow enough to switch.
        if (host_->minimumWidth() != one_column)
            host_->setMinimumWidth(one_column);
        // With 420 needed side by side and 260 in one column, a host of 419 switches to one column
        // and one of 420 keeps the columns.
        const bool want_single = host_->width() < side_by_side;
        if (want_single != single_)
            arrange(want_single);
        busy_ = false;
    }

    // Call this only for a real change of arrangement: a second call with single set would find
    // the saved cells already in use and record the wrong stretches.
    void arrange(bool single)
    {
        // The cells and stretches have to be saved before the grid is emptied below.
        if (single) {
            original_ = places();
            stretches_.clear();
            for (int c = 0; c < grid_->columnCount(); ++c)
                stretches_.push_back(grid_->columnStretch(c));
        }
        // takeAt() detaches an item without deleting it; the pointers in original_ keep it
        // reachable until it is added again.
        while (grid_->count() > 0)
            grid_->takeAt(0);
        if (single) {
            std::vector<Place> order = original_;
            // Goes down one column before starting the next. Items at row 0 column 0, row 0 column
            // 2 and row 1 column 0 come out with both column 0 items first.
            std::stable_sort(order.begin(), order.end(), [](const Place& a, const Place& b) {
                return a.column != b.column ? a.column < b.column : a.row < b.row;
            });
            int row = 0;
            for (const Place& p : order) {
                // A thin line between the columns has nothing to divide.
                if (separator(p.item)) {
                    p.item->widget()->hide();
                    // Although hidden, the line stays in the grid, so that it is not lost and can
                    // return to its cell.
                    grid_->addItem(p.item, row++, 0, 1, 1, p.item->alignment());
                    continue;
                }
                grid_->addItem(p.item, row++, 0, 1, 1, p.item->alignment());
            }
            // The emptied columns must not claim a share of the width. Column 0 keeps its own
            // stretch.
            for (int c = 1; c < static_cast<int>(stretches_.size()); ++c)
                grid_->setColumnStretch(c, 0);
        } else {
            for (const Place& p : original_) {
                if (separator(p.item))
                    p.item->widget()->show();
                grid_->addItem(p.item, p.row, p.column, p.row_span, p.column_span, p.item->alignment());
            }
            for (int c = 0; c < static_cast<int>(stretches_.size()); ++c)
                grid_->setColumnStretch(c, stretches_[static_cast<size_t>(c)]);
            original_.clear();
        }
        // Set last, because places() relies on it to choose between the grid and the saved cells.
        single_ = single;
        grid_->invalidate();
    }

    QWidget* host_;
    QGridLayout* grid_;
    bool single_ = false;
    bool busy_ = false;
    std::vector<Place> original_;
    std::vector<int> stretches_;
};

}  // namespace

// Nothing moves at once: the first update follows the host's next resize, show, layout or style
// event. Call it once per grid, as each call adds a helper with its own saved cells. A null
// argument does nothing.
void reflow_grid_columns(QWidget* host, QGridLayout* grid)
{
    if (host && grid)
        new GridReflow(host, grid);
}

}  // namespace quorvane

namespace quorvane {

namespace {

// Turns the direction of an existing row. The items keep their order and place in the layout, so
// nothing has to be saved for the way back.
class BoxReflow : public DeferredReflow {
public:
    BoxReflow(QWidget* host, QBoxLayout* row) : DeferredReflow(host), host_(host), row_(row) {}

private:
    static bool separator(QLayoutItem* item) { return item->widget() && item->widget()->maximumWidth() <= 2; }

    void update() override
    {
        if (busy_)
            return;
        busy_ = true;
        int sum = 0;
        int widest = 0;
        int shown = 0;
        for (int i = 0; i < row_->count(); ++i) {
            QLayoutItem* item = row_->itemAt(i);
            if (separator(item)) {
                sum += 1;
                continue;
            }
            if (QSpacerItem* spacer = item->spacerItem()) {
                sum += spacer->sizeHint().width();
                continue;
            }
            if (item->isEmpty())
                continue;
            const int w = item->minimumSize().width();
            sum += w;
            widest = std::max(widest, w);
            ++shown;
        }
        const QMargins m = row_->contentsMargins();
        const QMargins frame = host_->contentsMargins();
        const int extra = m.left() + m.right() + frame.left() + frame.right();
        const int spacing = std::max(0, row_->spacing());
        // Gaps are counted for all items, hidden ones included. Panels of 300 and 250 with a line
        // between them, a spacing of 8 and no margins need 300 + 250 + 1 + 2 * 8 = 567.
        const int side_by_side = extra + sum + std::max(0, row_->count() - 1) * spacing;
        if (host_->minimumWidth() != extra + widest)
            host_->setMinimumWidth(extra + widest);
        // A single visible panel gains nothing from stacking, so the row then keeps its direction
        // however narrow the host is.
        const bool stack = shown > 1 && host_->width() < side_by_side;
        const QBoxLayout::Direction wanted = stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        if (row_->direction() != wanted) {
            row_->setDirection(wanted);
            for (int i = 0; i < row_->count(); ++i) {
                // Lines between side-by-side panels are hidden while stacked and shown again
                // afterwards.
                if (separator(row_->itemAt(i)))
                    row_->itemAt(i)->widget()->setVisible(!stack);
            }
            // The row is as tall as its stacked panels now: the layout
            // around it asks again instead of keeping the one-row height.
            host_->updateGeometry();
        }
        busy_ = false;
    }

    QWidget* host_;
    QBoxLayout* row_;
    bool busy_ = false;
};

}  // namespace

void reflow_box(QWidget* host, QBoxLayout* row)
{
    if (host && row)
        new BoxReflow(host, row);
}

namespace {

// Picks the richest of three tab styles that fits the width. The full texts and icons are kept
// here, because the tabs themselves lose them in the narrower stages.
class TabFit : public DeferredReflow {
public:
    TabFit(QTabWidget* tabs, const QStringList& short_texts)
        : DeferredReflow(tabs), tabs_(tabs), short_texts_(short_texts)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A new style or font changes what each arrangement needs, and the
        // sheet's paddings count only once the tabs are shown.
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange
            || event->type() == QEvent::Show)
            stale_ = true;
        return DeferredReflow::eventFilter(watched, event);
    }

private:
    // 0: icon and full text, 1: full text, 2: short text.
    static constexpr int STAGES = 3;

    void update() override
    {
        if (busy_)
            return;
        busy_ = true;
        // A changed number of tabs means the saved texts no longer match. show(0) first puts the
        // full texts back, since a shortened one would otherwise be saved as the full text.
        if (texts_.size() != tabs_->count()) {
            show(0);
            texts_.clear();
            icons_.clear();
            for (int i = 0; i < tabs_->count(); ++i) {
                texts_.append(tabs_->tabText(i));
                icons_.append(tabs_->tabIcon(i));
            }
            stage_ = 0;
            stale_ = true;
        }
        // Each stage is really applied and the tab bar asked for its width. The results are kept,
        // so a plain resize only compares numbers.
        if (stale_) {
            for (int stage = 0; stage < STAGES; ++stage) {
                show(stage);
                widths_[stage] = tabs_->tabBar()->sizeHint().width();
            }
            stale_ = false;
        }
        const int room = tabs_->contentsRect().width();
        // The last stage is also the fallback when none fits. With widths of 620, 520 and 340, a
        // room of 560 gives stage 1 and a room of 300 gives stage 2.
        int wanted = STAGES - 1;
        for (int stage = 0; stage < STAGES; ++stage) {
            if (widths_[stage] <= room) {
                wanted = stage;
                break;
            }
        }
        show(wanted);
        busy_ = false;
    }

    void show(int stage)
    {
        // Repeating a stage would touch every tab again and set off further layout events.
        if (stage == stage_)
            return;
        stage_ = stage;
        for (int i = 0; i < tabs_->count() && i < texts_.size(); ++i) {
            // Tabs with a missing or empty short text keep their full text in the last stage as
            // well.
            const bool cut = stage == 2 && i < short_texts_.size() && !short_texts_[i].isEmpty();
            tabs_->setTabIcon(i, stage == 0 ? icons_[i] : QIcon());
            tabs_->setTabText(i, cut ? short_texts_[i] : texts_[i]);
            // A shortened tab offers its full text on hover. In the other cases the tooltip is
            // cleared, including one set elsewhere.
            tabs_->setTabToolTip(i, cut ? texts_[i] : QString());
        }
    }

    QTabWidget* tabs_;
    QStringList short_texts_;
    QStringList texts_;
    QList<QIcon> icons_;
    int widths_[STAGES] = {0, 0, 0};
    int stage_ = 0;
    bool stale_ = true;
    bool busy_ = false;
};

}  // namespace

void fit_tabs(QTabWidget* tabs, const QStringList& short_texts)
{
    if (tabs)
        new TabFit(tabs, short_texts);
}

}  // namespace quorvane

#include <QLabel>

namespace quorvane {

namespace {

// Works directly inside the event, unlike the helpers above, as it only sets a minimum height and
// moves no items.
class WrappedHeight : public QObject {
public:
    explicit WrappedHeight(QLabel* label) : QObject(label), label_(label) { label->installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            fit_wrapped_height(label_);
        return false;
    }

private:
    QLabel* label_;
};

}  // namespace

// Gives a wrapping label the height its text needs at the current width, so a layout cannot
// squeeze lines away. A label that needs 48 at a width of 300 and 16 at 900 is lowered again when
// it widens. The new minimum may resize the label and lead back here; the comparison then finds
// nothing to change.
void fit_wrapped_height(QLabel* label)
{
    if (!label || !label->wordWrap())
        return;
    const int need = label->heightForWidth(label->width());
    if (need > 0 && label->minimumHeight() != need)
        label->setMinimumHeight(need);
}

// Word wrap must be on before this call, because a label without it gets no helper. The height is
// first fitted at the label's next resize or show.
void hold_wrapped_height(QLabel* label)
{
    if (label && label->wordWrap())
        new WrappedHeight(label);
}

}  // namespace quorvane
