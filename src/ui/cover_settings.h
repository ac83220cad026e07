#pragma once
// The "封面格式" tab: the cover switches, four text-style sections (main
// title, subtitle, issuing unit, date), the cover page's margins and layout.
// get_config() gives the map CoverFormatter reads.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;

namespace quorvane {

class SectionCard;
class StyledComboBox;
class TextStyleFields;

class CoverSettings : public QWidget {
    Q_OBJECT
public:
    static constexpr int COVER_SPIN_WIDTH = 192;
    static const QString& COVER_SPIN_STYLE();

    // One text-style section: its card, its fields and the defaults it
    // returns to on reset.
    struct TextStyleSection {
        QString key;    // "title", "subtitle", "unit", "date"
        QString title;  // "封面主标题", …
        QVariantMap defaults;
        bool show_italic = true;
        bool show_color = true;
        SectionCard* card = nullptr;
        TextStyleFields* fields = nullptr;

        QVariantMap get_config() const;
        void load(const QVariantMap& values);
    };

    explicit CoverSettings(QWidget* parent = nullptr);

    QVariantMap get_config() const;
    void set_enabled(bool enabled);
    bool is_enabled() const { return _enabled; }
    void reset_defaults();

    // Controls, for the window and tests.
    QCheckBox* chk_enabled = nullptr;  // "启用封面独立格式"
    QCheckBox* chk_auto_detect = nullptr;
    QCheckBox* chk_exclude_header_footer = nullptr;
    QCheckBox* chk_exclude_toc = nullptr;
    QCheckBox* chk_exclude_heading = nullptr;
    QCheckBox* chk_exclude_body = nullptr;
    QList<TextStyleSection> sections;
    SectionCard* page_card = nullptr;
    QDoubleSpinBox* top_margin = nullptr;
    QDoubleSpinBox* bottom_margin = nullptr;
    QDoubleSpinBox* left_margin = nullptr;
    QDoubleSpinBox* right_margin = nullptr;
    StyledComboBox* vertical_mode = nullptr;
    QPushButton* btn_reset = nullptr;

signals:
    void enabled_changed();

private:
    void _build_section(TextStyleSection& section, QWidget* parent);
    void _apply_enabled();

    bool _enabled = true;
};

}  // namespace quorvane
