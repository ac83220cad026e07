#pragma once
// The "目录格式" tab: the global choices (switch, shown levels, page
// numbers, the title's style) and one tab of entry style per shown level.
// All five level widgets always exist; the level combo only decides how
// many have a tab, and hidden levels keep their values.

#include <QVariantMap>
#include <QWidget>

#include <array>
#include <vector>

class QCheckBox;
class QDialog;
class QFrame;
class QPushButton;
class QTabWidget;

namespace quorvane {

class StyledComboBox;
class UnitValueInput;

class _TocLevelSettings : public QWidget {
    Q_OBJECT
public:
    explicit _TocLevelSettings(const QString& level_name, QWidget* parent = nullptr);
    QVariantMap get_config() const;

    StyledComboBox* font = nullptr;
    StyledComboBox* size = nullptr;
    StyledComboBox* color = nullptr;
    QCheckBox* bold = nullptr;
    QCheckBox* italic = nullptr;
    StyledComboBox* alignment = nullptr;
    UnitValueInput* indent = nullptr;
    UnitValueInput* space_before = nullptr;
    UnitValueInput* space_after = nullptr;
    StyledComboBox* line_spacing = nullptr;
    StyledComboBox* leader_style = nullptr;
    StyledComboBox* number_style = nullptr;
    UnitValueInput* number_spacing = nullptr;

private:
    QString level_name_;
};

class TocSettings : public QWidget {
    Q_OBJECT
public:
    static constexpr int TOC_VALUE_CONTROL_WIDTH = 248;
    static constexpr int TOC_NUMBER_VALUE_CONTROL_WIDTH = 248;
    static constexpr double TOC_UNIT_RATIO = 0.28;
    static const QStringList& INDENT_UNITS();
    static const QStringList& SPACING_UNITS();
    // The TOC formatter counts one "字符" and one "行" as 12 points; the
    // inputs convert with the same length, so that a length typed in
    // characters or in its millimetres writes the same indent.
    static constexpr double TOC_UNIT_MM = 12 * 25.4 / 72.0;

    explicit TocSettings(QWidget* parent = nullptr);

    QVariantMap get_config() const;
    // Records the state, sets the switch without its signal, switches the
    // controlled widgets and emits enabled_changed.
    void set_enabled(bool enabled);
    bool is_enabled() const { return enabled_; }

    _TocLevelSettings* level(int number) const { return levels_.at(number - 1); }
    QDialog* build_rule_dialog();

    QCheckBox* enable_switch = nullptr;
    StyledComboBox* show_levels = nullptr;
    StyledComboBox* show_page_num = nullptr;
    StyledComboBox* page_num_align = nullptr;
    StyledComboBox* title_font = nullptr;
    StyledComboBox* title_size = nullptr;
    StyledComboBox* title_alignment = nullptr;
    QCheckBox* title_bold = nullptr;
    QCheckBox* title_italic = nullptr;
    QPushButton* rule_button = nullptr;
    QTabWidget* level_tabs = nullptr;
    QFrame* level_frame = nullptr;

signals:
    void enabled_changed();

private:
    void _sync_level_tabs();
    void apply_enabled();

    bool enabled_ = true;
    std::array<_TocLevelSettings*, 5> levels_{};
    std::vector<QWidget*> controlled_;
};

}  // namespace quorvane
