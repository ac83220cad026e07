/*
 * Restyles a non-editable combo box by putting its own list view in the pop-up and, each time the
 * list opens, resetting the pop-up's sheets, size and place. Qt creates and shows the pop-up
 * first; the code then adjusts that window through the view's top-level widget. The sheets are
 * written in light colours and pass through one translator shared by the boxes when the list
 * opens. The font size box builds on this: each item holds its points as data, and the lists
 * behind it are built once and then shared.
 */
#include "ui/styled_combo.h"

#include "core/format/font_size_names.h"
#include "ui/theme.h"

#include <QListView>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

const char* const LIST_SHEET = R"(
QListView {
    background: #fbfdff;
    border: none;
    padding: %1px;
    margin: 0px;
    outline: 0;
    color: #1e293b;
}
QListView::item {
    padding: 8px 12px;
    border-radius: 8px;
    margin: 4px;
}
QListView::item:selected {
    background: #edf5ff;
    color: #2563eb;
}
QListView::item:hover:!selected {
    background: #f8fafc;
}
)";

const char* const BOX_SHEET = R"(
QComboBox {
    combobox-popup: 0;
    border: 1.5px solid #dbe3ee;
    border-radius: 10px;
    padding: 7px 12px;
    background: #fbfdff;
    min-height: 20px;
    min-width: %1px;
    max-width: %1px;
    color: #1e293b;
    font-size: 13px;
}
QComboBox:hover {
    border-color: #93a6bc;
}
QComboBox:focus {
    border-color: #2563eb;
}
QComboBox QAbstractItemView {
    max-height: 200px;
    padding: 0px;
    margin: 0px;
    border: none;
    background: transparent;
}
)";

const char* const POPUP_WINDOW_SHEET = R"(
QFrame {
    background: #fbfdff;
    border: 1.5px solid #dbe3ee;
    border-radius: 12px;
}
)";

StyledComboBox::SheetTranslator g_translator = nullptr;

}  // namespace

QString StyledComboBox::themed(const QString& light_sheet)
{
    return g_translator ? g_translator(light_sheet) : themed_stylesheet(light_sheet);
}

void StyledComboBox::set_sheet_translator(SheetTranslator translator) { g_translator = translator; }

StyledComboBox::StyledComboBox(QWidget* parent) : QComboBox(parent)
{
    // The list gets the box as parent, and its sheet with no padding; the padding of 6 comes when
    // the pop-up opens.
    auto* view = new QListView(this);
    view->setSpacing(0);
    view->setUniformItemSizes(true);
    view->setStyleSheet(QString::fromLatin1(LIST_SHEET).arg(0));
    setView(view);
    setMaxVisibleItems(8);
    setStyleSheet(QString::fromLatin1(BOX_SHEET).arg(220));
}

void StyledComboBox::set_box_width(int width)
{
    // Both width rules use the marker %1, and one arg() call fills them together. A negative width
    // becomes 0.
    setStyleSheet(QString::fromLatin1(BOX_SHEET).arg(std::max(0, width)));
}

QPoint StyledComboBox::popup_position(const QRect& box_global, int popup_height, const QRect& screen)
{
    // QRect::bottom() is top + height - 1, hence the + 1. A box with top 100 and height 36 has
    // bottom 135, so the list starts at 140. A null screen rectangle skips the fit test.
    const QPoint below(box_global.left(), box_global.bottom() + 1 + 4);
    if (screen.isNull() || below.y() + popup_height <= screen.bottom() + 1)
        return below;
    const QPoint above(box_global.left(), box_global.top() - 4 - popup_height);
    // Neither fits: keep the side with more room.
    if (above.y() >= screen.top() || box_global.top() - screen.top() > screen.bottom() - box_global.bottom())
        return above;
    return below;
}

void StyledComboBox::showPopup()
{
    // The base call has to come first, since the lines below style and move the window it shows.
    // If the view still sits in the box's own window, they would resize that window, so the method
    // stops.
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    if (!popup || popup == window())
        return;
    popup->setStyleSheet(themed(QString::fromLatin1(POPUP_WINDOW_SHEET)));
    view()->setStyleSheet(themed(QString::fromLatin1(LIST_SHEET).arg(6)));
    const int height = popup_height.value_or(POPUP_HEIGHT);
    popup->setFixedSize(width(), height);
    const QRect box_global(mapToGlobal(QPoint(0, 0)), size());
    const QScreen* screen_of_box = screen();
    const QRect available = screen_of_box ? screen_of_box->availableGeometry() : QRect();
    popup->move(popup_position(box_global, height, available));
}

// ---- font sizes ---------------------------------------------------------------

const WordFontSizes& WORD_FONT_SIZES()
{
    static const WordFontSizes sizes = [] {
        WordFontSizes s;
        for (const ChineseFontSize& size : CHINESE_FONT_SIZES)
            s.emplace_back(QString::fromUtf8(size.name), size.points);
        return s;
    }();
    return sizes;
}

const std::vector<double>& WORD_NUMERIC_SIZES()
{
    static const std::vector<double> sizes = {5,  5.5, 6.5, 7.5, 8,  9,  10, 10.5, 11, 12, 13,
                                              14, 16,  18,  20,  22, 24, 26, 28,   36, 48, 72};
    return sizes;
}

const WordFontSizes& ALL_WORD_FONT_SIZES()
{
    static const WordFontSizes sizes = [] {
        WordFontSizes s = WORD_FONT_SIZES();
        // The 'g' format drops trailing zeros, which gives "5" and "10.5".
        for (double points : WORD_NUMERIC_SIZES())
            s.emplace_back(QString::number(points, 'g', 4), points);
        return s;
    }();
    return sizes;
}

WordSizeComboBox::WordSizeComboBox(QWidget* parent) : StyledComboBox(parent)
{
    for (const auto& [label, points] : ALL_WORD_FONT_SIZES())
        addItem(label, points);
}

double WordSizeComboBox::value() const
{
    if (currentIndex() < 0)
        return 12.0;
    return currentData().toDouble();
}

int WordSizeComboBox::nearest_index(double points)
{
    const WordFontSizes& sizes = ALL_WORD_FONT_SIZES();
    int best = 0;
    double best_distance = std::abs(sizes[0].second - points);
    for (int i = 1; i < static_cast<int>(sizes.size()); ++i) {
        const double distance = std::abs(sizes[i].second - points);
        // The strict comparison keeps the earlier item on a tie: 60 is 12 away from both 48 and
        // 72, and of these two 48 stays.
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

void WordSizeComboBox::set_value(double points)
{
    // NaN has to leave before the clamp and the search, as its comparisons are all false and index
    // 0 would win.
    if (std::isnan(points))
        return;
    points = std::clamp(points, 0.0, 1000.0);
    setCurrentIndex(nearest_index(points));
}

}  // namespace quorvane
