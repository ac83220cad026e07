/*
 * Builds the settings panel for a document's table of contents and turns its state into a nested
 * QVariantMap. The widgets themselves hold the chosen values: the constructors fill them with
 * defaults, and get_config reads them back on demand, the panel adding one map per level to its
 * own. The shown-levels combo drives _sync_level_tabs, which rebuilds the tab bar over five level
 * widgets that are created once. The enable switch and set_enabled both end in apply_enabled,
 * which greys the widgets listed in controlled_, and then emit enabled_changed. The panel's
 * constructor must therefore create the levels and fill controlled_ before it first calls these
 * two helpers.
 */
#include "ui/toc_settings.h"

#include "core/format/font_size_names.h"
#include "core/format/toc_formatter.h"
#include "ui/reflow_row.h"
#include "ui/settings_blocks.h"
#include "ui/unit_value_input.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane {

namespace {

// Shared by the separators and the card borders, so that both change together.
const QString TOC_BORDER_COLOR = QStringLiteral("#C9D5E2");
// These texts are also the stored values: get_config returns the selected text as it stands, so
// rewording an entry changes the configuration that readers of the map receive.
const QStringList TOC_ALIGNMENTS = {"左对齐", "居中对齐", "右对齐", "两端对齐"};
// The sample in brackets is part of the value that get_config returns under "leader_style", not
// just decoration.
const QStringList LEADER_STYLES = {"点线(......)", "实线(------)", "短划线(----)", "无"};

// Appends the unit to each general line spacing, so that an entry "1.5" reads "1.5倍行距". The level
// constructor selects its default by this full text, and get_config returns it with the suffix.
QStringList toc_line_spacings()
{
    QStringList list;
    for (const QString& s : LINE_SPACINGS())
        list << s + QStringLiteral("倍行距");
    return list;
}

// Only the width is fixed; the height comes from the layout, which makes the frame a vertical rule
// between columns.
QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(TOC_BORDER_COLOR));
    return line;
}

// The object name goes into the selector QFrame#name, which limits the border and the rounded
// corners to the card itself. With a bare QFrame selector they would also fall on the frames
// inside it, labels included, since QLabel derives from QFrame.
QFrame* card(const QString& name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: #ffffff; border: 1px solid %2; border-radius: 12px; }")
                             .arg(name, TOC_BORDER_COLOR));
    return frame;
}

// The size is filled in first and the colour second, matching %1 and %2 in the sheet.
QLabel* heading(const QString& text, const QString& color, int size, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 600; color: %2;").arg(size).arg(color));
    return label;
}

// A row of the TOC tab: a 13 px label in slate and the control.
// Combo boxes of the level columns: narrower than the standard 220 so that
// the three columns fit beside each other.
constexpr int LEVEL_COMBO_WIDTH = 164;

QWidget* toc_row(const QString& label, QWidget* control, int width, QWidget* parent)
{
    QLabel* l = nullptr;
    // The row hands its label back through the last argument, because the label's own sheet has to
    // be replaced afterwards. The pointer is used without a check, so labelled_row must set it.
    QWidget* row = labelled_row(label, control, width, parent, &l);
    l->setStyleSheet(QStringLiteral("font-size: 13px; color: #475569;"));
    return row;
}

UnitValueInput* toc_unit_input(const QStringList& units, const QString& unit, double amount, QWidget* parent)
{
    auto* input = new UnitValueInput(units, unit, 0.0, TocSettings::TOC_VALUE_CONTROL_WIDTH,
                                     TocSettings::TOC_UNIT_RATIO, parent);
    // The line height and the character width are set before the value, so that the millimetres
    // given below are converted with the 12-point unit and the box shows the amount the caller
    // asked for.
    input->set_line_height_mm(TocSettings::TOC_UNIT_MM);
    input->set_char_width_mm(TocSettings::TOC_UNIT_MM);
    input->set_mm_value(amount * TocSettings::TOC_UNIT_MM);
    // _prepare_toc_unit_input: a compact number box and unit box. The
    // control is then only as wide as its parts, so that the three level
    // columns fit beside each other on a 1600-pixel screen.
    // The unit box is a little wider than 50 so that "字符" shows whole.
    input->set_compact_layout(106, 16, 56);
    // The sum, 178 pixels, repeats the three numbers passed to set_compact_layout and has to
    // change with them.
    input->setFixedWidth(106 + 16 + 56);
    // These names must equal the ones put into the selectors below, otherwise the rules match
    // nothing.
    input->value_spin->setObjectName(QStringLiteral("tocUnitValueSpin"));
    input->unit_combo->setObjectName(QStringLiteral("tocUnitValueCombo"));
    // %1 is the widget class and %2 the object name. The two-argument arg() replaces each of them
    // in all three rules at once, so one template serves both boxes.
    const QString sheet = QStringLiteral(
        "%1#%2 { border: 1.5px solid #dbe3ee; border-radius: 8px; background: #fbfdff; color: #1e293b; }"
        "%1#%2:hover { border-color: #93a6bc; }"
        "%1#%2:focus { border-color: #2563eb; }");
    input->value_spin->setStyleSheet(sheet.arg(QStringLiteral("QDoubleSpinBox"), QStringLiteral("tocUnitValueSpin")));
    // The narrow unit box keeps its text clear of the arrow.
    input->unit_combo->setStyleSheet(
        sheet.arg(QStringLiteral("QComboBox"), QStringLiteral("tocUnitValueCombo")) +
        QStringLiteral("QComboBox#tocUnitValueCombo { padding-left: 4px; padding-right: 12px; }"
                       "QComboBox#tocUnitValueCombo::drop-down { subcontrol-origin: padding;"
                       " subcontrol-position: center right; width: 11px; border: none; }"
                       "QComboBox#tocUnitValueCombo::down-arrow { width: 12px; height: 12px; }"));
    return input;
}

}  // namespace

// The list is built on the first call and shared by reference afterwards. It serves the left
// indent and also the gap between number and text, both horizontal lengths.
const QStringList& TocSettings::INDENT_UNITS()
{
    static const QStringList units = {"字符", "厘米", "毫米", "磅"};
    return units;
}

// Differs from INDENT_UNITS in its first entry: vertical distances count in lines instead of
// characters.
const QStringList& TocSettings::SPACING_UNITS()
{
    static const QStringList units = {"行", "厘米", "毫米", "磅"};
    return units;
}

// ---- one level ------------------------------------------------------------------------------

_TocLevelSettings::_TocLevelSettings(const QString& level_name, QWidget* parent)
    : QWidget(parent), level_name_(level_name)
{
    // The defaults set below are the same for each level; the level name does not influence them.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(16);
    auto* container = new QWidget(this);
    auto* columns = new QHBoxLayout(container);
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setSpacing(16);
    outer->addWidget(container);
    reflow_box(container, columns);

    // Makes one titled column, adds it to the row with its stretch and returns the widget with its
    // layout. The caller uses the widget as parent for its controls, fills the layout and closes
    // it with a stretch, so that the rows stay at the top.
    auto column = [&](const QString& title, int stretch) {
        auto* w = new QWidget(container);
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(12);
        l->addWidget(heading(title, QStringLiteral("#1e293b"), 13, w));
        columns->addWidget(w, stretch);
        return std::make_pair(w, l);
    };

    auto [text_col, text_layout] = column(QStringLiteral("1. 文字格式"), 4);
    font = make_combo(FONT_FAMILIES(), text_col, 4, LEVEL_COMBO_WIDTH);
    size = make_combo(chinese_font_size_names(true), text_col, 4, LEVEL_COMBO_WIDTH);
    select_text(size, QStringLiteral("小四"));
    color = make_combo(COLORS(), text_col, 4, LEVEL_COMBO_WIDTH);
    text_layout->addWidget(toc_row(QStringLiteral("字体:"), font, 60, text_col));
    text_layout->addWidget(toc_row(QStringLiteral("字号:"), size, 60, text_col));
    text_layout->addWidget(toc_row(QStringLiteral("颜色:"), color, 60, text_col));
    auto* checks = new QWidget(text_col);
    auto* checks_layout = new QHBoxLayout(checks);
    checks_layout->setContentsMargins(0, 0, 0, 0);
    checks_layout->setSpacing(24);
    bold = new QCheckBox(QStringLiteral("加粗"), checks);
    bold->setChecked(true);
    italic = new QCheckBox(QStringLiteral("斜体"), checks);
    checks_layout->addWidget(bold);
    checks_layout->addWidget(italic);
    checks_layout->addStretch(1);
    text_layout->addWidget(toc_row(QString(), checks, 60, text_col));
    text_layout->addStretch(1);
    // The row holds only the text column at this point, so index 1 is directly after it. The
    // paragraph column then lands at index 2.
    columns->insertWidget(1, separator(container));

    auto [para_col, para_layout] = column(QStringLiteral("2. 段落格式"), 4);
    alignment = make_combo(TOC_ALIGNMENTS, para_col, 4, LEVEL_COMBO_WIDTH);
    select_text(alignment, QStringLiteral("两端对齐"));
    indent = toc_unit_input(TocSettings::INDENT_UNITS(), QStringLiteral("字符"), 0.0, para_col);
    // Half a line is 6 points, about 2.12 mm, before and after the entry.
    space_before = toc_unit_input(TocSettings::SPACING_UNITS(), QStringLiteral("行"), 0.5, para_col);
    space_after = toc_unit_input(TocSettings::SPACING_UNITS(), QStringLiteral("行"), 0.5, para_col);
    line_spacing = make_combo(toc_line_spacings(), para_col, 4, LEVEL_COMBO_WIDTH);
    select_text(line_spacing, QStringLiteral("1.5倍行距"));
    para_layout->addWidget(toc_row(QStringLiteral("对齐方式:"), alignment, 72, para_col));
    para_layout->addWidget(toc_row(QStringLiteral("左侧缩进:"), indent, 72, para_col));
    para_layout->addWidget(toc_row(QStringLiteral("段前:"), space_before, 72, para_col));
    para_layout->addWidget(toc_row(QStringLiteral("段后:"), space_after, 72, para_col));
    para_layout->addWidget(toc_row(QStringLiteral("行距:"), line_spacing, 72, para_col));
    para_layout->addStretch(1);
    // Indices 0 to 2 are the text column, the first separator and the paragraph column, so 3
    // appends this separator before the third column is added.
    columns->insertWidget(3, separator(container));

    // Gets a stretch of 5 against 4 for the other two, as its labels are the longest.
    auto [core_col, core_layout] = column(QStringLiteral("3. 核心专项设置"), 5);
    leader_style = make_combo(LEADER_STYLES, core_col, 4, LEVEL_COMBO_WIDTH);
    number_style = make_combo(toc::NUMBER_STYLES(), core_col, 4, LEVEL_COMBO_WIDTH);
    number_style->setToolTip(QStringLiteral(
        "手动输入的目录：按所选形式改写本级条目开头的编号，编号数值不变（如“第二章 方法”改为“2. 方法”），"
        "无编号的条目（摘要、参考文献等）不变；“跟随标题”保留条目原有编号。\n"
        "自动生成的目录（目录域）：Word 更新目录时按标题重建条目，编号跟随标题编号，此项不改变；"
        "请在“标题格式”中设置标题的编号。"));
    // One character is 12 points here, about 4.23 mm.
    number_spacing = toc_unit_input(TocSettings::INDENT_UNITS(), QStringLiteral("字符"), 1.0, core_col);
    core_layout->addWidget(toc_row(QStringLiteral("前导符样式:"), leader_style, 112, core_col));
    core_layout->addWidget(toc_row(QStringLiteral("目录编码样式:"), number_style, 112, core_col));
    core_layout->addWidget(toc_row(QStringLiteral("编码与文字间距:"), number_spacing, 112, core_col));
    core_layout->addStretch(1);
}

// Each length is returned as a pair, the number as typed and its unit, without conversion to
// millimetres. An untouched level gives "space_before" 0.5 with "space_before_unit" "行", so a
// reader must take both keys together. The combo boxes contribute their displayed texts.
QVariantMap _TocLevelSettings::get_config() const
{
    auto number = [](const UnitValueInput* input) { return input->value_spin->value(); };
    return {
        {"font_name", font->currentText()},
        {"font_size", size->currentText()},
        {"color_name", color->currentText()},
        {"bold", bold->isChecked()},
        {"italic", italic->isChecked()},
        {"alignment", alignment->currentText()},
        {"indent", number(indent)},
        {"indent_unit", indent->unit()},
        {"space_before", number(space_before)},
        {"space_before_unit", space_before->unit()},
        {"space_after", number(space_after)},
        {"space_after_unit", space_after->unit()},
        {"line_spacing", line_spacing->currentText()},
        {"leader_style", leader_style->currentText()},
        {"number_style", number_style->currentText()},
        {"number_spacing", number(number_spacing)},
        {"number_spacing_unit", number_spacing->unit()},
    };
}

// ---- the panel ----------------------------------------------------------------------------------

TocSettings::TocSettings(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tocSettings"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    outer->addWidget(area);
    auto* content = new QWidget(area);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 16);
    layout->setSpacing(20);
    // The content already has its layout here, which QScrollArea needs in order to show the
    // widget; the rows added to that layout later still appear. The area takes ownership of the
    // content.
    area->setWidget(content);

    // Global card.
    QFrame* global = card(QStringLiteral("tocGlobalFrame"), content);
    auto* grid = new QGridLayout(global);
    grid->setContentsMargins(21, 16, 21, 16);
    grid->setHorizontalSpacing(32);
    grid->setVerticalSpacing(12);
    // Columns 0 and 2 share the spare width equally, while column 1 has no stretch and stays as
    // narrow as the separator.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    // Spans rows 0 to 4, the whole card. A further row would need a larger span.
    grid->addWidget(separator(global), 0, 1, 5, 1);
    reflow_grid_columns(global, grid);

    grid->addWidget(heading(QStringLiteral("全局设置（影响所有目录级别）"), QStringLiteral("#1e293b"), 14, global), 0, 0);
    rule_button = make_rule_link(global);
    grid->addWidget(rule_button, 0, 2, Qt::AlignRight);
    // Each click builds a new dialog. exec returns once it is closed, and deleteLater then
    // disposes of it from the event loop, so that dialogs do not pile up over the life of the
    // panel.
    connect(rule_button, &QPushButton::clicked, this, [this] {
        QDialog* dialog = build_rule_dialog();
        dialog->exec();
        dialog->deleteLater();
    });

    enable_switch = new QCheckBox(global);
    enable_switch->setChecked(true);
    // This row is left out of controlled_ below, so the switch stays usable while the rest of the
    // card is disabled.
    auto* switch_row = new QWidget(global);
    auto* switch_layout = new QHBoxLayout(switch_row);
    switch_layout->setContentsMargins(0, 0, 0, 0);
    switch_layout->setSpacing(12);
    auto* switch_label = field_label(QStringLiteral("启用目录格式:"), 110, switch_row);
    switch_label->setStyleSheet(QStringLiteral("font-size: 13px; color: #475569;"));
    switch_layout->addWidget(switch_label);
    switch_layout->addWidget(enable_switch);
    switch_layout->addStretch(1);
    grid->addWidget(switch_row, 1, 0);
    QLabel* title_heading = heading(QStringLiteral("目录标题格式（目录二字）"), QStringLiteral("#475569"), 13, global);
    grid->addWidget(title_heading, 1, 2);

    // _sync_level_tabs parses the number out of these texts, and the choices 1 to 5 match the five
    // entries of levels_.
    show_levels = make_combo({"1级", "2级", "3级", "4级", "5级"}, global, 4);
    select_text(show_levels, QStringLiteral("3级"));
    // get_config compares with the text "显示" to get a boolean, so the two places must use the same
    // wording.
    show_page_num = make_combo({"显示", "不显示"}, global);
    // A page number centred between the entry and the margin has no use in
    // a contents page: the number either stands at the right margin after a
    // leader or straight after the entry's text.
    page_num_align = make_combo({"右对齐", "紧随文字"}, global);
    select_text(page_num_align, QStringLiteral("右对齐"));
    page_num_align->setToolTip(QStringLiteral("右对齐：页码位于行末，前接前导符；紧随文字：页码紧跟在目录条目文字之后"));
    QWidget* levels_row = toc_row(QStringLiteral("显示目录层级:"), show_levels, 100, global);
    QWidget* page_row = toc_row(QStringLiteral("是否显示页码:"), show_page_num, 100, global);
    QWidget* align_row = toc_row(QStringLiteral("页码对齐方式:"), page_num_align, 100, global);
    grid->addWidget(levels_row, 2, 0);
    grid->addWidget(page_row, 3, 0);
    grid->addWidget(align_row, 4, 0);

    title_font = make_combo(FONT_FAMILIES(), global, 4);
    select_text(title_font, QStringLiteral("黑体"));
    title_size = make_combo(chinese_font_size_names(true), global, 4);
    select_text(title_size, QStringLiteral("小二"));
    title_alignment = make_combo(TOC_ALIGNMENTS, global, 0, 180);
    select_text(title_alignment, QStringLiteral("居中对齐"));
    title_bold = new QCheckBox(QStringLiteral("加粗"), global);
    title_bold->setChecked(true);
    title_italic = new QCheckBox(QStringLiteral("斜体"), global);
    QWidget* font_row = toc_row(QStringLiteral("字体:"), title_font, 100, global);
    QWidget* size_row = toc_row(QStringLiteral("字号:"), title_size, 100, global);
    // Put together by hand because it holds three controls where toc_row takes one. The label
    // repeats the width of 100 and the style of the rows above it.
    auto* title_align_row = new QWidget(global);
    {
        auto* l = new QHBoxLayout(title_align_row);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        QLabel* label = field_label(QStringLiteral("对齐方式:"), 100, title_align_row);
        label->setStyleSheet(QStringLiteral("font-size: 13px; color: #475569;"));
        l->addWidget(label);
        l->addSpacing(12);
        // The combo and the two check boxes were created as children of the card. Moving them into
        // this row makes them follow its enabled state, since controlled_ lists the row and not
        // the single controls.
        title_alignment->setParent(title_align_row);
        l->addWidget(title_alignment);
        l->addSpacing(16);
        title_bold->setParent(title_align_row);
        l->addWidget(title_bold);
        l->addSpacing(12);
        title_italic->setParent(title_align_row);
        l->addWidget(title_italic);
        l->addStretch(1);
        reflow_box(title_align_row, l);
    }
    grid->addWidget(font_row, 2, 2);
    grid->addWidget(size_row, 3, 2);
    grid->addWidget(title_align_row, 4, 2);
    layout->addWidget(global);

    // Level card.
    level_frame = card(QStringLiteral("tocLevelFrame"), content);
    auto* level_layout = new QVBoxLayout(level_frame);
    level_layout->setContentsMargins(0, 16, 0, 16);
    QLabel* level_title = heading(QStringLiteral("分栏设置（设置各级目录条目格式）"), QStringLiteral("#1e293b"), 14, level_frame);
    level_title->setContentsMargins(16, 0, 16, 0);
    level_layout->addWidget(level_title);
    level_tabs = new QTabWidget(level_frame);
    level_tabs->setObjectName(QStringLiteral("secondaryTabs"));
    level_layout->addWidget(level_tabs);
    // The names level1 to level5 are also the keys under which get_config stores the levels. The
    // array counts from 0, while level() takes numbers from 1.
    for (int i = 0; i < 5; ++i)
        levels_[i] = new _TocLevelSettings(QStringLiteral("level%1").arg(i + 1), level_frame);
    layout->addWidget(level_frame);
    layout->addStretch(1);

    // Rows and frames are enough here, because disabling a widget disables its children too;
    // level_frame covers the tab bar and the five levels. A new global row must be added to this
    // list, or it stays active when the switch is off.
    controlled_ = {rule_button, levels_row, page_row, align_row, title_heading, font_row, size_row, title_align_row,
                   level_frame};
    // Called directly because the default "3级" was selected before the signal is connected, so no
    // signal builds the first tabs.
    _sync_level_tabs();
    connect(show_levels, &QComboBox::currentTextChanged, this, &TocSettings::_sync_level_tabs);
    // The path for a click on the switch. set_enabled blocks this signal and performs the same
    // three steps itself.
    connect(enable_switch, &QCheckBox::toggled, this, [this](bool on) {
        enabled_ = on;
        apply_enabled();
        emit enabled_changed();
    });
    apply_enabled();
}

// Turns the combo text into a tab count: "3级" loses its suffix and gives 3. Text that is not a
// number also gives 3, and numbers are limited to 1 to 5, which keeps the indexing of levels_ in
// range.
void TocSettings::_sync_level_tabs()
{
    QString text = show_levels->currentText();
    text.remove(QStringLiteral("级"));
    bool ok = false;
    int n = text.trimmed().toInt(&ok);
    n = ok ? std::clamp(n, 1, 5) : 3;
    // Read before the tabs go, since removing them changes the current index.
    const int current = level_tabs->currentIndex();
    // removeTab takes the page out without deleting it, so the pointers in levels_ stay valid and
    // can be added again.
    while (level_tabs->count() > 0)
        level_tabs->removeTab(0);
    for (int i = 0; i < n; ++i)
        level_tabs->addTab(levels_[i], QStringLiteral("目录%1级").arg(i + 1));
    // A level that never had a tab is a plain child of level_frame outside its layout. Without
    // hide it would appear on top of the card's other contents.
    for (int i = n; i < 5; ++i)
        levels_[i]->hide();  // kept with its values, only without a tab
    // Keeps the user's tab where it still exists. Going from five levels to two with the fifth tab
    // open gives clamp(4, 0, 1) = 1, the last tab; on the first call the index is -1 and becomes
    // 0. The upper bound cannot fall below 0, because n is at least 1.
    level_tabs->setCurrentIndex(std::clamp(current, 0, n - 1));
}

// Reads enabled_, so callers must set it first. It emits nothing; announcing the change is left to
// them.
void TocSettings::apply_enabled()
{
    for (QWidget* w : controlled_)
        w->setEnabled(enabled_);
}

// Emits enabled_changed on each call, even when the state stays the same, whereas a click emits it
// only on a real change.
void TocSettings::set_enabled(bool enabled)
{
    enabled_ = enabled;
    {
        // Without the blocker the toggled handler would run as well, and a change of state would
        // emit enabled_changed twice. The inner scope lifts the block before the signal below goes
        // out.
        const QSignalBlocker block(enable_switch);
        enable_switch->setChecked(enabled);
    }
    apply_enabled();
    emit enabled_changed();
}

// The values are returned in full even when the switch is off; "enabled" tells the reader whether
// to apply them. "show_levels" is the combo text such as "3级", not a number.
QVariantMap TocSettings::get_config() const
{
    QVariantMap config{
        {"enabled", enable_switch->isChecked()},
        {"show_levels", show_levels->currentText()},
        {"show_page_num", show_page_num->currentText() == QStringLiteral("显示")},
        {"page_num_align", page_num_align->currentText()},
        {"title", QVariantMap{{"font_name", title_font->currentText()},
                              {"font_size", title_size->currentText()},
                              {"bold", title_bold->isChecked()},
                              {"italic", title_italic->isChecked()},
                              {"alignment", title_alignment->currentText()}}},
    };
    // All five levels are written, including those without a tab, so a reader has to limit itself
    // by "show_levels".
    for (int i = 0; i < 5; ++i)
        config.insert(QStringLiteral("level%1").arg(i + 1), levels_[i]->get_config());
    return config;
}

// Builds the dialog without showing it; the caller runs it and disposes of it, as the handler of
// rule_button does.
QDialog* TocSettings::build_rule_dialog()
{
    // The namespace qualifier is required: inside the class the plain name finds this member,
    // which takes no arguments, and hides the free function.
    return quorvane::build_rule_dialog(
        this, QStringLiteral("目录自动识别规则"),
        QStringLiteral("根据标题级别自动生成目录，支持多级目录识别。目录项根据文档中的标题样式自动提取，可设置显示级别和格式。"),
        {QStringLiteral("识别规则："), QStringLiteral("1. 根据标题样式自动识别目录项"),
         QStringLiteral("2. 支持最多5级目录显示"), QStringLiteral("3. 页码自动关联对应标题位置"),
         QStringLiteral("4. 可自定义前导符样式和编码格式")});
}

}  // namespace quorvane
