#pragma once
// The "题注格式" tab: figure, table and formula captions (and the table
// layout), each group of controls in a section card with its own "启用"
// switch. A switched-off section leaves what it sets as the document has it
// (its values are still returned, with the section's switch in the record);
// all of them off switch caption formatting off (through the window).

#include "core/format/caption_formatter.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QSpinBox;
class QTabWidget;

namespace quorvane {

class SectionCard;
class StyledComboBox;
class TextStyleFields;
class WordSizeComboBox;

// What the three tab groups share: their section cards.
class _CaptionGroup : public QWidget {
    Q_OBJECT
public:
    explicit _CaptionGroup(QWidget* parent);
    void set_all_enabled(bool enabled);
    bool is_any_enabled() const;
    const std::vector<SectionCard*>& sections() const { return sections_; }
    // Reached from a section card when the user switches it.
    void _on_section_toggled();

protected:
    // After any section was switched (by the user or set_all_enabled).
    virtual void _sections_switched() {}
    SectionCard* add_section(const QString& title);
    // A caption text style in `card` (the nine fields), with its start values.
    TextStyleFields* add_text_style(SectionCard* card, const QString& font, double size);
    void finish();

private:
    std::vector<SectionCard*> sections_;
};

class _FigureStyleGroup : public _CaptionGroup {
    Q_OBJECT
public:
    explicit _FigureStyleGroup(QWidget* parent = nullptr);
    CaptionStyle get_style() const;
    SectionCard* style_card = nullptr;
    TextStyleFields* style = nullptr;
    SectionCard* numbering_card = nullptr;
    StyledComboBox* number_format = nullptr;
};

class _TableStyleGroup : public _CaptionGroup {
    Q_OBJECT
public:
    explicit _TableStyleGroup(QWidget* parent = nullptr);
    TableConfig get_config() const;

    SectionCard* style_card = nullptr;
    SectionCard* layout_card = nullptr;
    SectionCard* borders_card = nullptr;
    SectionCard* cells_card = nullptr;
    SectionCard* caption_card = nullptr;
    TextStyleFields* style = nullptr;
    StyledComboBox* table_align = nullptr;
    StyledComboBox* width_mode = nullptr;
    QCheckBox* repeat_header = nullptr;
    QSpinBox* caption_gap = nullptr;
    QSpinBox* outer_border = nullptr;  // eighths of a point
    QSpinBox* inner_border = nullptr;
    StyledComboBox* header_bg = nullptr;
    StyledComboBox* content_bg = nullptr;
    StyledComboBox* cell_h_align = nullptr;
    StyledComboBox* cell_v_align = nullptr;
    QSpinBox* cell_padding = nullptr;
    StyledComboBox* caption_font = nullptr;
    WordSizeComboBox* caption_size = nullptr;
    QCheckBox* caption_bold = nullptr;
    StyledComboBox* number_format = nullptr;
};

class _FormulaStyleGroup : public _CaptionGroup {
    Q_OBJECT
public:
    explicit _FormulaStyleGroup(QWidget* parent = nullptr);
    FormulaConfig get_config() const;

    SectionCard* style_card = nullptr;
    SectionCard* numbering_card = nullptr;
    SectionCard* advanced_card = nullptr;
    TextStyleFields* style = nullptr;
    StyledComboBox* number_format = nullptr;
    QSpinBox* number_gap = nullptr;  // enabled in the inline mode only
    QSpinBox* blank_lines = nullptr;  // -1 shows "保持原样"
    StyledComboBox* formula_mode = nullptr;

protected:
    // The gap field is enabled as the mode and the switches allow.
    void _sections_switched() override;
};

class CaptionSettings : public QWidget {
    Q_OBJECT
public:
    static constexpr int FIELD_LABEL_WIDTH = 96;
    static constexpr int CAPTION_CONTROL_WIDTH = 258;
    static constexpr int CAPTION_CONTROL_HEIGHT = 41;
    static constexpr int CAPTION_SPIN_CONTENT_WIDTH = 202;

    explicit CaptionSettings(QWidget* parent = nullptr);

    // Read from the controls, whatever the state of the "启用" boxes.
    CaptionConfig get_config() const;
    // Switches every section of the three tabs, then emits enabled_changed once.
    void set_all_enabled(bool enabled);
    bool is_any_enabled() const;
    void notify_enabled_changed();

    QTabWidget* tabs = nullptr;
    _FigureStyleGroup* figure_group = nullptr;
    _TableStyleGroup* table_group = nullptr;
    _FormulaStyleGroup* formula_group = nullptr;

signals:
    void enabled_changed();
};

}  // namespace quorvane
