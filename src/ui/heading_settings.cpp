/*
 * Builds a tabbed form with one page per heading level and converts it to and from heading styles.
 * Styles enter a group through set_style(), first with the defaults of HeadingConfig, and leave
 * through get_style() when the panel assembles a configuration. A user's click on a level's switch
 * runs through the group, which then climbs to the panel so that the panel emits enabled_changed.
 * Switching from code bypasses that climb, and the panel emits the signal itself.
 */
#include "ui/heading_settings.h"

#include "ui/reflow_row.h"
#include "ui/settings_blocks.h"
#include "ui/unit_value_input.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quorvane {

// The list is created on the first call and shared afterwards. It must keep "磅", because the
// heading groups name that entry as their starting unit.
const QStringList& HeadingSettings::SPACING_UNITS()
{
    static const QStringList units = {"磅", "英寸", "厘米", "毫米", "行", "自动"};
    return units;
}

// ---- one level ------------------------------------------------------------------------

_HeadingStyleGroup::_HeadingStyleGroup(const QString& title, const HeadingStyle& style, QWidget* parent)
    : QWidget(parent), title_(title)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setAlignment(Qt::AlignTop);

    auto* title_row = new QHBoxLayout();
    auto* title_label = new QLabel(title, this);
    title_label->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600; color: #333;"));
    title_row->addWidget(title_label);
    title_row->addStretch(1);
    enable_check = new QCheckBox(QStringLiteral("启用"), this);
    enable_check->setChecked(true);
    title_row->addWidget(enable_check);
    layout->addLayout(title_row);

    TextStyleFields::Options options;
    options.fonts = HEADING_FONT_FAMILIES();
    options.line_spacings = WIDE_LINE_SPACINGS();
    options.spacing = TextStyleFields::Spacing::Length;
    options.length_units = HeadingSettings::SPACING_UNITS();
    options.length_unit = QStringLiteral("磅");
    options.length_width = HeadingSettings::RIGHT_VISUAL_CONTROL_WIDTH;
    options.length_unit_ratio = 0.28;
    options.alignment_width = HeadingSettings::RIGHT_CONTROL_WIDTH;
    options.line_spacing_width = HeadingSettings::RIGHT_CONTROL_WIDTH;
    fields = new TextStyleFields(options, this);
    // set_style() at the end of the constructor writes these same controls from the style passed
    // in, so a level's starting look is decided by HeadingConfig's defaults rather than by the
    // numbers here.
    fields->size->set_value(16);
    fields->set_space_before_pt(12);
    fields->set_space_after_pt(6);
    select_text(fields->line_spacing, QStringLiteral("1.5"));
    fields->bold->setChecked(true);
    for (UnitValueInput* input : {fields->before_length, fields->after_length})
        input->setFixedHeight(39);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    fields->place(grid, HeadingSettings::FIELD_LABEL_WIDTH);
    layout->addLayout(grid);
    reflow_grid_columns(this, grid);
    layout->addStretch(1);

    set_style(style);
    // Connected last: the setChecked(true) above must not reach on_user_toggled(), because
    // set_enabled() would then use fields before it is created.
    connect(enable_check, &QCheckBox::toggled, this, &_HeadingStyleGroup::on_user_toggled);
}

void _HeadingStyleGroup::set_enabled(bool enabled)
{
    enabled_ = enabled;
    {
        // Without the blocker, setChecked() would emit toggled and run on_user_toggled(), which
        // notifies the panel. Switching off five enabled levels through set_all_enabled() would
        // then give six enabled_changed signals instead of one.
        const QSignalBlocker block(enable_check);
        enable_check->setChecked(enabled);
    }
    for (QWidget* w : fields->inputs())
        w->setEnabled(enabled);
    for (QLabel* l : fields->labels)
        l->setEnabled(enabled);
}

void _HeadingStyleGroup::on_user_toggled(bool enabled)
{
    set_enabled(enabled);
    // The panel is not the direct parent, since the scroll area and the tab widget put their own
    // widgets in between, so the search climbs until it meets a HeadingSettings. A group used
    // outside such a panel still switches its fields, but nobody is notified.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (auto* panel = qobject_cast<HeadingSettings*>(p)) {
            panel->notify_enabled_changed();
            break;
        }
    }
}

// Reads the controls whether or not the level is enabled; leaving out switched-off levels is up to
// HeadingSettings::get_config(). Spacing is read through the point-based getters, so the style
// holds points whatever unit the input shows.
HeadingStyle _HeadingStyleGroup::get_style() const
{
    HeadingStyle s;
    s.font_name = fields->font->currentText();
    s.font_size = fields->size->value();
    s.bold = fields->bold->isChecked();
    s.italic = fields->italic->isChecked();
    s.color_name = fields->color->currentText();
    s.alignment = fields->alignment->currentText();
    s.space_before = fields->space_before_pt();
    s.space_after = fields->space_after_pt();
    s.line_spacing = fields->line_spacing_value();
    return s;
}

// Leaves the level's enabled state alone, so loading a style neither switches a level on nor emits
// enabled_changed.
void _HeadingStyleGroup::set_style(const HeadingStyle& style)
{
    select_text(fields->font, style.font_name);
    select_text(fields->color, style.color_name);
    select_text(fields->alignment, style.alignment);
    fields->size->set_value(style.font_size);
    fields->bold->setChecked(style.bold);
    fields->italic->setChecked(style.italic);
    fields->set_space_before_pt(style.space_before);
    fields->set_space_after_pt(style.space_after);
    fields->set_line_spacing_value(style.line_spacing);
}

// ---- the panel --------------------------------------------------------------------------

HeadingSettings::HeadingSettings(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("headingSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("secondaryTabs"));
    tabs->setMinimumHeight(200);
    rule_button = make_rule_link(tabs);
    tabs->setCornerWidget(rule_button, Qt::TopRightCorner);
    connect(rule_button, &QPushButton::clicked, this, [this] {
        // Each click builds a new dialog. exec() returns once it is closed, and deleteLater() then
        // disposes of it; otherwise closed dialogs would pile up while the panel lives.
        QDialog* dialog = build_rule_dialog();
        dialog->exec();
        dialog->deleteLater();
    });

    const HeadingConfig defaults;
    const char* titles[] = {"一级标题", "二级标题", "三级标题", "四级标题", "五级标题"};
    // Pointers to the members let the loop fill h1_group to h5_group. The titles, this array and
    // ALL_HEADING_LEVELS are read with the same index, so they must stay in the same order. The
    // default style is dereferenced unchecked, so a default HeadingConfig has to supply one for
    // each of the five levels.
    _HeadingStyleGroup** groups[] = {&h1_group, &h2_group, &h3_group, &h4_group, &h5_group};
    for (int i = 0; i < 5; ++i) {
        auto* area = new QScrollArea(tabs);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setAlignment(Qt::AlignTop);
        *groups[i] = new _HeadingStyleGroup(QString::fromUtf8(titles[i]),
                                            *defaults.get_style(ALL_HEADING_LEVELS[i]), area);
        (*groups[i])->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        // The scroll area becomes the group's parent and deletes it along with itself.
        area->setWidget(*groups[i]);
        tabs->addTab(area, QString::fromUtf8(titles[i]));
    }
    layout->addWidget(tabs);
}

_HeadingStyleGroup* HeadingSettings::group(HeadingLevel level) const
{
    switch (level) {
    case HeadingLevel::H1: return h1_group;
    case HeadingLevel::H2: return h2_group;
    case HeadingLevel::H3: return h3_group;
    case HeadingLevel::H4: return h4_group;
    // H5 shares the fallback, so a level added to the enum needs its own case or it would read and
    // write the H5 group.
    default: return h5_group;
    }
}

HeadingConfig HeadingSettings::get_config() const
{
    HeadingConfig config;
    std::optional<HeadingStyle>* levels[] = {&config.h1, &config.h2, &config.h3, &config.h4, &config.h5};
    // The reset matters because a fresh HeadingConfig already carries default styles, the ones the
    // constructor shows. Skipping a switched-off level would report its default instead of
    // nothing. With only the third level off, config.h3 is empty and the other four hold styles.
    for (int i = 0; i < 5; ++i) {
        const _HeadingStyleGroup* g = group(ALL_HEADING_LEVELS[i]);
        if (g->is_enabled())
            *levels[i] = g->get_style();
        else
            levels[i]->reset();
    }
    return config;
}

void HeadingSettings::set_all_enabled(bool enabled)
{
    for (HeadingLevel level : ALL_HEADING_LEVELS)
        group(level)->set_enabled(enabled);
    emit enabled_changed();
}

bool HeadingSettings::is_any_enabled() const
{
    for (HeadingLevel level : ALL_HEADING_LEVELS)
        if (group(level)->is_enabled())
            return true;
    return false;
}

void HeadingSettings::notify_enabled_changed() { emit enabled_changed(); }

QDialog* HeadingSettings::build_rule_dialog()
{
    // The namespace is spelled out because the member function of the same name hides the free
    // function; an unqualified call would find the member, which takes no arguments.
    return quorvane::build_rule_dialog(
        this, QStringLiteral("自动识别规则"),
        QStringLiteral("优先级：正则编号匹配 > 字号大小排序 > 加粗 > 缩进。支持一级到五级标题；无编号时按字号从大到小均分 5 "
                       "层，加粗提升一级；长段落或以句号结尾的段落按正文处理。"),
        {QStringLiteral("一级：第一章 / 第1章 / 一、 / 1. / 1、"), QStringLiteral("二级：（一） / 1.1 / 第一节 / 第1节"),
         QStringLiteral("三级：1.1.1 / ① / 1）"), QStringLiteral("四级：1.1.1.1 / a."),
         QStringLiteral("五级：1.1.1.1.1 / A."),
         QStringLiteral("无编号：按字号从大到小均分 5 层；同字号时优先看加粗，再看缩进。")});
}

}  // namespace quorvane
