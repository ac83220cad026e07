// The cover tab, composed of the shared section cards and text-style fields.
#include "ui/cover_settings.h"

#include "ui/settings_blocks.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace quorvane {

namespace {

// Shared by all labelled rows of the panel so that their controls line up.
constexpr int LABEL_WIDTH = 92;
// The selected text is stored in the "page" map as it stands, and reset_defaults() selects "整体居中"
// by text, so the wording must agree in both places.
const QStringList VERTICAL_MODES = {"整体居中", "整体置顶"};

// Only the text-style sections ask for a switch. The global and page cards pass false and are
// governed by the panel's main check box alone.
SectionCard::Options card_options(bool with_switch)
{
    SectionCard::Options options;
    options.with_switch = with_switch;
    options.object_name = QStringLiteral("coverSettingsFrame");
    options.margin_h = 21;
    options.margin_v = 16;
    options.spacing = 12;
    options.grid_h_spacing = 28;
    options.grid_v_spacing = 12;
    return options;
}

// The keys are those TextStyleSection::load() looks up. The size is a number of points under
// "font_size_pt", whereas get_config() returns the combo's text under "font_size"; the two maps
// are therefore not interchangeable, and loading a returned one would set the size to the 12 pt
// fallback.
QVariantMap style_defaults(const QString& font, double size, bool bold, const QString& color, double before,
                           double after)
{
    return {{"enabled", true},     {"font_name", font},       {"font_size_pt", size},
            {"bold", bold},        {"italic", false},         {"color_name", color},
            {"alignment", "居中"}, {"space_before", before}, {"space_after", after}};
}

QDoubleSpinBox* cover_spin(double minimum, double maximum, double step, const QString& suffix, QWidget* parent)
{
    auto* spin = new QDoubleSpinBox(parent);
    // COVER_SPIN_STYLE() selects by this object name, so without it the style sheet would not
    // apply.
    spin->setObjectName(QStringLiteral("coverValueSpin"));
    spin->setRange(minimum, maximum);
    spin->setDecimals(1);
    spin->setSingleStep(step);
    spin->setSuffix(suffix);
    spin->setFixedWidth(CoverSettings::COVER_SPIN_WIDTH);
    spin->setStyleSheet(CoverSettings::COVER_SPIN_STYLE());
    return spin;
}

// One decimal, as the number fields show it.
double one_decimal(double value)
{
    // Rounds halves away from zero and drops binary noise left by the spin's arithmetic: 2.84
    // becomes 28.4, then 28, then 2.8, while 2.75 becomes 27.5, then 28, and also ends at 2.8.
    return std::round(value * 10.0) / 10.0;
}

}  // namespace

// The string is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QString& CoverSettings::COVER_SPIN_STYLE()
{
    static const QString style = QStringLiteral(
        "QDoubleSpinBox#coverValueSpin { border: 1.5px solid #dbe3ee; border-radius: 10px;"
        " padding: 7px 40px 7px 12px; background: #fbfdff; min-height: 20px; min-width: 192px;"
        " max-width: 192px; color: #1e293b; font-size: 13px; }"
        "QDoubleSpinBox#coverValueSpin:hover { border-color: #93a6bc; }"
        "QDoubleSpinBox#coverValueSpin:focus { border-color: #2563eb; }");
    return style;
}

// ---- a text-style section --------------------------------------------------------

QVariantMap CoverSettings::TextStyleSection::get_config() const
{
    // Options the section does not offer are reported with fixed values, whatever their hidden
    // widgets hold: italic as false and the colour as "自动". The values are returned even when the
    // section is off; "enabled" tells the reader whether to use them.
    return {{"enabled", card->is_on()},
            {"font_name", fields->font->currentText()},
            {"font_size", fields->size->currentText()},
            {"bold", fields->bold->isChecked()},
            {"italic", show_italic && fields->italic->isChecked()},
            {"color_name", show_color ? fields->color->currentText() : QStringLiteral("自动")},
            {"alignment", fields->alignment->currentText()},
            {"space_before", one_decimal(fields->before_decimal->value())},
            {"space_after", one_decimal(fields->after_decimal->value())}};
}

// Missing keys fall back to 12 pt, colour "自动", centred, no spacing and switched on, while a
// missing "bold" or "italic" reads as false. The font has no fallback of its own: a missing key
// passes an empty text to select_text().
void CoverSettings::TextStyleSection::load(const QVariantMap& values)
{
    select_text(fields->font, values.value("font_name").toString());
    fields->size->set_value(values.value("font_size_pt", 12.0).toDouble());
    fields->bold->setChecked(values.value("bold").toBool());
    fields->italic->setChecked(values.value("italic").toBool());
    select_text(fields->color, values.value("color_name", QStringLiteral("自动")).toString());
    select_text(fields->alignment, values.value("alignment", QStringLiteral("居中")).toString());
    fields->before_decimal->setValue(values.value("space_before", 0.0).toDouble());
    fields->after_decimal->setValue(values.value("space_after", 0.0).toDouble());
    card->set_on(values.value("enabled", true).toBool());
}

// ---- panel ---------------------------------------------------------------------------

CoverSettings::CoverSettings(QWidget* parent) : QWidget(parent)
{
    // The order matters: build the widgets, load the defaults into them, connect the signals, then
    // apply the enabled state. Connecting before the boxes are checked would emit enabled_changed
    // during construction.
    setObjectName(QStringLiteral("coverSettings"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 16);
    layout->setSpacing(20);

    // 全局设置
    auto* global = new SectionCard(QStringLiteral("全局设置"), card_options(false), content);
    QGridLayout* grid = global->grid;  // folds into one column on a narrow window
    grid->setHorizontalSpacing(34);
    grid->setVerticalSpacing(14);
    chk_enabled = new QCheckBox(QStringLiteral("启用封面独立格式"), global);
    chk_auto_detect = new QCheckBox(QStringLiteral("自动识别第一页为封面"), global);
    chk_exclude_header_footer = new QCheckBox(QStringLiteral("排除页眉页脚"), global);
    chk_exclude_toc = new QCheckBox(QStringLiteral("排除目录"), global);
    chk_exclude_heading = new QCheckBox(QStringLiteral("不应用标题格式"), global);
    chk_exclude_body = new QCheckBox(QStringLiteral("不应用正文格式"), global);
    // The order of this list decides the grid position of each box.
    const QList<QCheckBox*> globals = {chk_enabled,     chk_auto_detect,     chk_exclude_header_footer,
                                       chk_exclude_toc, chk_exclude_heading, chk_exclude_body};
    chk_exclude_toc->setToolTip(
        QStringLiteral("勾选：文档含目录域时，封面中带大纲级别的段落（如套用了标题样式）改为正文级别，"
                       "更新目录后不列出封面内容；取消勾选：封面段落保留原有大纲级别，更新目录时照常列出"));
    chk_exclude_heading->setToolTip(
        QStringLiteral("取消勾选：封面中套用标题样式（或带大纲级别）、带章节编号的段落按相应级别的标题格式处理，"
                       "不再使用封面样式；封面其他文字仍用封面样式"));
    chk_exclude_body->setToolTip(
        QStringLiteral("取消勾选：封面中的其他文字段落按正文格式处理（封面主标题、副标题、落款和日期仍用封面样式）"));
    // Fills two rows of three from left to right: index 4, for example, goes to row 1, column 1.
    for (int i = 0; i < globals.size(); ++i) {
        globals[i]->setChecked(true);
        grid->addWidget(globals[i], i / 3, i % 3);
    }
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    layout->addWidget(global);

    // The four text-style sections.
    sections = {
        {"title", QStringLiteral("封面主标题"), style_defaults("黑体", 22, true, "黑色", 96, 18), true, true},
        {"subtitle", QStringLiteral("封面副标题"), style_defaults("宋体", 14, false, "自动", 0, 72), false, false},
        {"unit", QStringLiteral("封面落款/单位"), style_defaults("宋体", 12, false, "自动", 60, 10), false, false},
        {"date", QStringLiteral("封面日期"), style_defaults("宋体", 12, false, "自动", 0, 0), false, false},
    };
    // Iterates by reference because _build_section() stores the card and the fields in the
    // section. With a copy, the stored sections would lack these widgets, and load() and
    // get_config() would have nothing to work on.
    for (TextStyleSection& section : sections) {
        _build_section(section, content);
        layout->addWidget(section.card);
    }

    // 封面页面
    page_card = new SectionCard(QStringLiteral("封面页面"), card_options(false), content);
    // The 0.1 step and single decimal match the rounding in get_config(), so the margin returned
    // is the one displayed.
    top_margin = cover_spin(0, 8, 0.1, QStringLiteral(" cm"), page_card);
    bottom_margin = cover_spin(0, 8, 0.1, QStringLiteral(" cm"), page_card);
    left_margin = cover_spin(0, 8, 0.1, QStringLiteral(" cm"), page_card);
    right_margin = cover_spin(0, 8, 0.1, QStringLiteral(" cm"), page_card);
    vertical_mode = make_combo(VERTICAL_MODES, page_card);
    page_card->grid->setHorizontalSpacing(28);
    page_card->grid->setVerticalSpacing(12);
    page_card->grid->addWidget(labelled_row(QStringLiteral("上边距:"), top_margin, LABEL_WIDTH, page_card), 0, 0);
    page_card->grid->addWidget(labelled_row(QStringLiteral("下边距:"), bottom_margin, LABEL_WIDTH, page_card), 1, 0);
    page_card->grid->addWidget(labelled_row(QStringLiteral("左边距:"), left_margin, LABEL_WIDTH, page_card), 0, 1);
    page_card->grid->addWidget(labelled_row(QStringLiteral("右边距:"), right_margin, LABEL_WIDTH, page_card), 1, 1);
    page_card->grid->addWidget(labelled_row(QStringLiteral("版式:"), vertical_mode, LABEL_WIDTH, page_card), 2, 0);
    layout->addWidget(page_card);

    btn_reset = new QPushButton(QStringLiteral("恢复默认样式"), content);
    btn_reset->setCursor(Qt::PointingHandCursor);
    layout->addWidget(btn_reset, 0, Qt::AlignLeft);
    layout->addStretch();

    // Needs the fields of all sections, the four margins and the mode combo, so it can only run
    // after they are built.
    reset_defaults();

    connect(btn_reset, &QPushButton::clicked, this, &CoverSettings::reset_defaults);
    // Handles the user's click. set_enabled() performs the same three steps for callers in code,
    // with this signal blocked.
    connect(chk_enabled, &QCheckBox::toggled, this, [this](bool on) {
        _enabled = on;
        _apply_enabled();
        emit enabled_changed();
    });
    // The connection above reacts to changes only, so the starting value of _enabled has to be
    // applied once by hand.
    _apply_enabled();
}

// Fills in section.card and section.fields, which must happen before load(), get_config() or
// _apply_enabled() touches the section. The rows are placed by hand rather than with
// fields->place(), so that the bold and italic boxes share one row and the colour row can be
// hidden.
void CoverSettings::_build_section(TextStyleSection& section, QWidget* parent)
{
    section.card = new SectionCard(section.title, card_options(true), parent);
    TextStyleFields::Options options;
    options.with_italic = true;  // built always; shown only where the section offers it
    // No line spacings are offered, and neither load() nor get_config() handles one.
    options.line_spacings = {};
    options.spacing = TextStyleFields::Spacing::PointDecimal;
    options.spacing_max = 120;
    section.fields = new TextStyleFields(options, section.card);
    TextStyleFields* f = section.fields;
    // These spins come from TextStyleFields, so they are given the look of cover_spin()
    // afterwards, including the object name the style sheet needs. They step by whole points up to
    // 120, while the page margins step by 0.1 cm.
    for (QDoubleSpinBox* spin : {f->before_decimal, f->after_decimal}) {
        spin->setObjectName(QStringLiteral("coverValueSpin"));
        spin->setRange(0, 120);
        spin->setDecimals(1);
        spin->setSingleStep(1);
        spin->setSuffix(QStringLiteral(" pt"));
        spin->setFixedWidth(COVER_SPIN_WIDTH);
        spin->setStyleSheet(COVER_SPIN_STYLE());
    }

    QGridLayout* grid = section.card->grid;
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(12);
    // labelled_row() takes a single control, so the two boxes are wrapped in one widget.
    auto* shape = new QWidget(section.card);
    auto* shape_row = new QHBoxLayout(shape);
    shape_row->setContentsMargins(0, 0, 0, 0);
    shape_row->setSpacing(16);
    shape_row->addWidget(f->bold);
    shape_row->addWidget(f->italic);
    shape_row->addStretch();
    f->italic->setVisible(section.show_italic);

    grid->addWidget(labelled_row(QStringLiteral("字体:"), f->font, LABEL_WIDTH, section.card), 0, 0);
    grid->addWidget(labelled_row(QStringLiteral("字号:"), f->size, LABEL_WIDTH, section.card), 1, 0);
    grid->addWidget(labelled_row(QStringLiteral("字形:"), shape, LABEL_WIDTH, section.card), 2, 0);
    QWidget* color_row = labelled_row(QStringLiteral("颜色:"), f->color, LABEL_WIDTH, section.card);
    grid->addWidget(color_row, 3, 0);
    // Hiding the whole row takes the label away together with the combo.
    color_row->setVisible(section.show_color);
    grid->addWidget(labelled_row(QStringLiteral("对齐:"), f->alignment, LABEL_WIDTH, section.card), 0, 1);
    grid->addWidget(labelled_row(QStringLiteral("段前:"), f->before_decimal, LABEL_WIDTH, section.card), 1, 1);
    grid->addWidget(labelled_row(QStringLiteral("段后:"), f->after_decimal, LABEL_WIDTH, section.card), 2, 1);
    // The switch governs all eight inputs, the hidden italic box and colour combo too.
    for (QWidget* input : f->inputs())
        section.card->follow(input);
}

// Returns a nested map: the six global flags at the top level, one map per section under its key,
// and the page settings under "page". QVariantMap::insert() replaces an existing entry, so a
// section key must not equal "page" or one of the flag names. Values are included even when the
// panel is disabled.
QVariantMap CoverSettings::get_config() const
{
    QVariantMap config = {{"enabled", chk_enabled->isChecked()},
                          {"auto_detect_first_page", chk_auto_detect->isChecked()},
                          {"exclude_header_footer", chk_exclude_header_footer->isChecked()},
                          {"exclude_toc", chk_exclude_toc->isChecked()},
                          {"exclude_heading", chk_exclude_heading->isChecked()},
                          {"exclude_body", chk_exclude_body->isChecked()}};
    for (const TextStyleSection& section : sections)
        config.insert(section.key, section.get_config());
    config.insert("page", QVariantMap{{"top_margin_cm", one_decimal(top_margin->value())},
                                      {"bottom_margin_cm", one_decimal(bottom_margin->value())},
                                      {"left_margin_cm", one_decimal(left_margin->value())},
                                      {"right_margin_cm", one_decimal(right_margin->value())},
                                      {"vertical_mode", vertical_mode->currentText()}});
    return config;
}

// Emits enabled_changed exactly once per call, even when the state stays the same, so a listener
// that calls back into this method has to guard against recursion itself.
void CoverSettings::set_enabled(bool enabled)
{
    _enabled = enabled;
    {
        // Without the blocker, a changed check state would fire toggled, and its handler would
        // apply the state and emit enabled_changed a second time. The braces end the blocking
        // right after the box is updated.
        const QSignalBlocker blocker(chk_enabled);
        chk_enabled->setChecked(enabled);
    }
    _apply_enabled();
    emit enabled_changed();
}

// chk_enabled is left out, since it must stay clickable to switch the panel on again. Disabling a
// card disables the widgets inside it; when the card is enabled again, Qt leaves those disabled
// that were explicitly disabled, so an input turned off by its section's own switch does not come
// back to life.
void CoverSettings::_apply_enabled()
{
    for (QCheckBox* box :
         {chk_auto_detect, chk_exclude_header_footer, chk_exclude_toc, chk_exclude_heading, chk_exclude_body})
        box->setEnabled(_enabled);
    for (TextStyleSection& section : sections)
        section.card->setEnabled(_enabled);
    page_card->setEnabled(_enabled);
    btn_reset->setEnabled(_enabled);
}

// Run by the constructor and by the reset button. The section defaults carry "enabled" as true, so
// a reset also switches all four sections back on; the six global check boxes keep their state.
void CoverSettings::reset_defaults()
{
    for (TextStyleSection& section : sections)
        section.load(section.defaults);
    top_margin->setValue(2.8);
    bottom_margin->setValue(2.8);
    left_margin->setValue(2.6);
    right_margin->setValue(2.6);
    select_text(vertical_mode, QStringLiteral("整体居中"));
}

}  // namespace quorvane
