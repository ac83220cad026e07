#pragma once
// Combo boxes of the settings panels: a non-editable box whose pop-up list
// the program draws itself (same look, width and place on every platform),
// and a font size box that lists Chinese size names and point sizes while
// the program works with points.

#include <QComboBox>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace quorvane {

class StyledComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int POPUP_HEIGHT = 200;

    explicit StyledComboBox(QWidget* parent = nullptr);

    // Height of the pop-up for this box; POPUP_HEIGHT when unset.
    std::optional<int> popup_height;

    void showPopup() override;

    // The box's fixed width (220 at first), as equal minimum and maximum
    // widths of its style sheet (which would override setFixedWidth).
    void set_box_width(int width);

    // Where the pop-up window goes (global coordinates of its top-left
    // corner): 4 pixels under the box, or 4 pixels above it when the screen
    // has no room below.
    static QPoint popup_position(const QRect& box_global, int popup_height, const QRect& screen);

    // A style sheet of this box in the current theme (themed_stylesheet,
    // unless another translator was installed).
    static QString themed(const QString& light_sheet);
    using SheetTranslator = QString (*)(const QString&);
    static void set_sheet_translator(SheetTranslator translator);
};

// (label, points) pairs.
using WordFontSizes = std::vector<std::pair<QString, double>>;
// The sixteen Chinese size names with their points, 初号 … 八号.
const WordFontSizes& WORD_FONT_SIZES();
// 5, 5.5, 6.5, … 72.
const std::vector<double>& WORD_NUMERIC_SIZES();
// The names, then one item per numeric size labelled "5", "5.5", … "72".
const WordFontSizes& ALL_WORD_FONT_SIZES();

class WordSizeComboBox : public StyledComboBox {
    Q_OBJECT
public:
    explicit WordSizeComboBox(QWidget* parent = nullptr);

    // The current item's points; 12 without a current item.
    double value() const;
    // Selects the item nearest to `points`; on equal distance the earlier
    // item (so a named size shows its name). NaN changes nothing.
    void set_value(double points);
    // The index set_value would select.
    static int nearest_index(double points);
};

}  // namespace quorvane
