#pragma once
// The "标题格式" tab: one group per heading level (font, size, colour, bold,
// italic, alignment, spacing, line spacing) with its own "启用" switch; a
// switched-off level is absent from the configuration.

#include "core/format/heading_formatter.h"

#include <QString>
#include <QWidget>

#include <array>

class QCheckBox;
class QDialog;
class QPushButton;
class QTabWidget;

namespace quorvane {

class TextStyleFields;

class _HeadingStyleGroup : public QWidget {
    Q_OBJECT
public:
    _HeadingStyleGroup(const QString& title, const HeadingStyle& style, QWidget* parent = nullptr);

    QString title() const { return title_; }
    bool is_enabled() const { return enabled_; }
    // Stores the flag, sets the "启用" box to it (without its signal) and
    // switches the field controls and their labels; the box stays usable.
    void set_enabled(bool enabled);

    HeadingStyle get_style() const;
    void set_style(const HeadingStyle& style);

    QCheckBox* enable_check = nullptr;
    TextStyleFields* fields = nullptr;

private:
    void on_user_toggled(bool enabled);

    QString title_;
    bool enabled_ = true;
};

class HeadingSettings : public QWidget {
    Q_OBJECT
public:
    static const QStringList& SPACING_UNITS();
    static constexpr int FIELD_LABEL_WIDTH = 92;
    static constexpr int RIGHT_CONTROL_WIDTH = 220;
    static constexpr int RIGHT_VISUAL_CONTROL_WIDTH = 259;

    explicit HeadingSettings(QWidget* parent = nullptr);

    // The enabled levels' styles; switched-off levels absent.
    HeadingConfig get_config() const;
    // Switches all five levels, then emits enabled_changed once.
    void set_all_enabled(bool enabled);
    bool is_any_enabled() const;
    void notify_enabled_changed();

    _HeadingStyleGroup* group(HeadingLevel level) const;
    _HeadingStyleGroup* h1_group = nullptr;
    _HeadingStyleGroup* h2_group = nullptr;
    _HeadingStyleGroup* h3_group = nullptr;
    _HeadingStyleGroup* h4_group = nullptr;
    _HeadingStyleGroup* h5_group = nullptr;

    QTabWidget* tabs = nullptr;
    QPushButton* rule_button = nullptr;
    // The "自动识别规则" dialog, not yet shown.
    QDialog* build_rule_dialog();

signals:
    void enabled_changed();
};

}  // namespace quorvane
