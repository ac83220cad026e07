/*
 * Declares the form for a document's headers and footers: three cards of controls plus two
 * page-number rule panels of one shared shape, read back as a single QVariantMap. The child
 * controls are public raw pointers that start out null and are meant to be filled by the private
 * build methods. A master flag is kept in the object beside the check boxes, and a group of apply
 * and sync methods covers the enabled state of the controls. Message boxes go through a
 * replaceable runner function.
 */
#pragma once
// The "页眉页脚" tab: global switches, header, footer and the page-number
// rules of the preface and body sections. get_config() gives the map
// HeaderFooterFormatter reads. The merge page shares the font, alignment
// and border lists.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

// Forward declarations suffice because the members are pointers to these classes; code that calls
// into a control has to include that control's own header.
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QSpinBox;
class QTextEdit;

namespace quorvane {

class SectionCard;
class StyledComboBox;
class WordSizeComboBox;

class HeaderFooterSettings : public QWidget {
    Q_OBJECT
public:
    // The lists come back as const references, so callers can read them without a copy and have to
    // copy one before changing it.
    static const QStringList& FONT_FAMILIES();
    static const QStringList& COLORS();
    static const QStringList& ALIGNMENTS();  // "左对齐", "居中", "右对齐"
    static const QStringList& APPLY_RANGES();
    static const QStringList& HEADER_BORDER_STYLES();
    static const QStringList& PAGE_NUM_FORMATS();
    static const QStringList& PAGE_NUM_POSITIONS();
    static const QList<QPair<QString, QString>>& HEADER_VARIABLES();  // (token, label)
    static constexpr const char* SECTION_BORDER_COLOR = "#C9D5E2";
    static constexpr int SECTION_RULE_FONT_WIDTH = 92;
    static constexpr int SECTION_RULE_SIZE_WIDTH = 48;

    // The fields of one page-number rule panel.
    struct RulePanel {
        // The pointers are null until a panel is built. The struct has no destructor and is
        // returned by value from _build_rule_panel(), so copying it copies pointers to the same
        // widgets, and destroying a copy deletes none of them.
        QFrame* frame = nullptr;
        StyledComboBox* format = nullptr;
        QSpinBox* start = nullptr;
        StyledComboBox* position = nullptr;
        StyledComboBox* font = nullptr;
        WordSizeComboBox* size = nullptr;
        QVariantMap get_config() const;
        QList<QWidget*> fields() const;
    };

    explicit HeaderFooterSettings(QWidget* parent = nullptr);

    QVariantMap get_config() const;
    void set_enabled(bool enabled);
    // Answers from the stored flag, not from chk_enabled, so code that changes one of the two has
    // to keep the other in step.
    bool is_enabled() const { return _enabled; }
    bool insert_header_variable(const QString& token);

    // Runs the panel's message boxes (tests record them instead).
    void set_box_runner(std::function<void(QMessageBox&)> runner);

    // Controls, for the window and tests.
    QCheckBox* chk_enabled = nullptr;  // "启用页眉页脚格式"
    QCheckBox* chk_first_page = nullptr;
    QCheckBox* chk_odd_even = nullptr;
    StyledComboBox* apply_range = nullptr;
    QLabel* apply_range_label = nullptr;
    SectionCard* header_card = nullptr;
    QLineEdit* header_content = nullptr;
    StyledComboBox* header_variable_combo = nullptr;
    QPushButton* header_insert_button = nullptr;
    QLabel* header_variable_status = nullptr;
    StyledComboBox* header_font = nullptr;
    WordSizeComboBox* header_size = nullptr;
    StyledComboBox* header_color = nullptr;
    StyledComboBox* header_alignment = nullptr;
    StyledComboBox* header_border = nullptr;
    QSpinBox* header_top_margin = nullptr;
    QCheckBox* header_bold = nullptr;
    QCheckBox* header_italic = nullptr;
    SectionCard* footer_card = nullptr;
    StyledComboBox* footer_format = nullptr;
    QSpinBox* footer_start = nullptr;
    StyledComboBox* footer_position = nullptr;
    StyledComboBox* footer_font = nullptr;
    WordSizeComboBox* footer_size = nullptr;
    QTextEdit* footer_note = nullptr;
    SectionCard* rules_card = nullptr;
    RulePanel preface_rule;
    RulePanel body_rule;

signals:
    // Carries no argument: a receiver has to ask is_enabled() for the new state.
    void enabled_changed();

private:
    QWidget* _build_global_card();
    QWidget* _build_header_card();
    QWidget* _build_footer_card();
    QWidget* _build_rules_card();
    RulePanel _build_rule_panel(const QString& title, const QString& format, QWidget* parent);
    void _apply_controls_enabled(bool on);
    void _sync_header_enabled();
    void _sync_footer_enabled();
    void _sync_section_rules_enabled();
    void _set_header_variable_status(const QString& text, const QString& status);
    void _update_header_variable_options();

    bool _enabled = true;
    // The runner gets the box by reference and so does not take ownership of it. An empty
    // std::function throws std::bad_function_call when called, so it must be filled or tested
    // before use.
    std::function<void(QMessageBox&)> box_runner_;
};

}  // namespace quorvane
