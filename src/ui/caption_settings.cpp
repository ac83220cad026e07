/*
 * Builds the tabbed panel for figure, table and formula caption settings and reads its controls
 * back into a CaptionConfig. Each tab is a _CaptionGroup whose constructor adds section cards,
 * fills them with controls and then calls finish(). A user's switch climbs the widget tree: the
 * card tells its group, the group refreshes dependent fields and then tells CaptionSettings, which
 * emits enabled_changed. Reading runs the other way, from the panel down through the groups, and
 * takes the values straight from the widgets, so no second copy of the settings has to be kept in
 * step.
 */
#include "ui/caption_settings.h"

#include "ui/settings_blocks.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// The entries of these lists are more than labels: the selected text itself goes into the returned
// records, so rewording an entry also changes the value that readers of the record receive.
const QStringList TABLE_ALIGNMENTS = {"居中", "左对齐", "右对齐"};
const QStringList WIDTH_MODES = {"自适应", "固定宽度"};
// The table group preselects "浅蓝" for the header by its text, so that entry must keep the same
// wording in both places.
const QStringList BG_COLORS = {"白色", "浅灰", "浅蓝", "浅黄", "浅绿", "无"};
const QStringList CELL_V_ALIGNS = {"居中", "顶端对齐", "底端对齐"};
// "跟随文档" first: renumbering keeps the document's own number form
// until the user chooses one.
const QStringList FIGURE_NUMBER_FORMATS = {"跟随文档", "图X-X", "图X.X", "图一"};
const QStringList TABLE_NUMBER_FORMATS = {"跟随文档", "表X-X", "表X.X", "表一"};
const QStringList FORMULA_NUMBER_FORMATS = {"跟随文档", "(1)", "(2-1)", "(1.1)"};
// _sections_switched() compares the selected entry with formula_mode::INLINE; the inline entry has
// to equal that constant, or the number gap field would never be enabled.
const QStringList FORMULA_MODES = {"保持原样", "独立公式", "行内公式"};

// Shared by the figure and table combos. The formula combo carries its own tip because its forms,
// such as (2-1), differ.
const QString NUMBER_FORMAT_TIP = QStringLiteral(
    "重新编号题注时写入的编号形式：X-X、X.X 为“章号-序号”“章号.序号”，“一”为全文连续的中文序号；"
    "“跟随文档”沿用文档中多数题注的写法");

// The range is set before the value because QSpinBox clamps to the current range, which starts as
// 0 to 99. With the order reversed, the -1 of the blank-lines field would become 0 and stay 0 once
// the range was widened.
QSpinBox* make_spin(int low, int high, int value, const QString& suffix, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(low, high);
    spin->setSuffix(suffix);
    spin->setValue(value);
    return spin;
}

// Gives each label the same width, so the controls of a column line up from card to card.
void place(SectionCard* card, const QString& label, QWidget* control, int row, int column)
{
    card->grid->addWidget(labelled_row(label, control, CaptionSettings::FIELD_LABEL_WIDTH, card), row, column);
}

// The style sheet's widths measure the content box, without the 42 px of horizontal padding and
// the border, which is why they use a smaller constant than the fixed size. One arg() call fills
// both %1 places, as QString replaces every occurrence of the lowest marker.
void style_spacing_spin(QSpinBox* spin)
{
    spin->setFixedSize(CaptionSettings::CAPTION_CONTROL_WIDTH, CaptionSettings::CAPTION_CONTROL_HEIGHT);
    spin->setStyleSheet(QStringLiteral(
        "QSpinBox { border: 1.5px solid #dbe3ee; border-radius: 8px; padding: 6px 32px 6px 10px;"
        " background: #fbfdff; color: #1e293b; font-size: 13px; min-width: %1px; max-width: %1px;"
        " min-height: 22px; max-height: 22px; }")
                            .arg(CaptionSettings::CAPTION_SPIN_CONTENT_WIDTH));
}

}  // namespace

// ---- tab groups -------------------------------------------------------------------------

_CaptionGroup::_CaptionGroup(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setAlignment(Qt::AlignTop);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

// Registers the card in sections_, which the group's switching, querying and finishing loops run
// over; a card made without this method would be skipped by all of them. The cast relies on the
// QVBoxLayout installed by the constructor.
SectionCard* _CaptionGroup::add_section(const QString& title)
{
    auto* card = new SectionCard(title, this);
    static_cast<QVBoxLayout*>(layout())->addWidget(card);
    sections_.push_back(card);
    connect(card, &SectionCard::switched, this, [card] {
        // The nearest enclosing group hears of it.
        for (QWidget* p = card->parentWidget(); p; p = p->parentWidget())
            if (auto* group = qobject_cast<_CaptionGroup*>(p)) {
                group->_on_section_toggled();
                break;
            }
    });
    return card;
}

// Call once the sections and their controls are in place. A card added afterwards would land below
// the stretch and miss follow_inputs().
void _CaptionGroup::finish()
{
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
    for (SectionCard* card : sections_)
        card->follow_inputs();
}

// Asks for PointSpin spacing, so before_spin and after_spin are the pair to use here; the cover
// panel asks for PointDecimal and works with before_decimal and after_decimal instead. Both
// spacings start at 6 pt.
TextStyleFields* _CaptionGroup::add_text_style(SectionCard* card, const QString& font, double size)
{
    TextStyleFields::Options options;
    options.spacing = TextStyleFields::Spacing::PointSpin;
    options.spacing_max = 60;
    auto* fields = new TextStyleFields(options, card);
    select_text(fields->font, font);
    fields->size->set_value(size);
    fields->before_spin->setValue(6);
    fields->after_spin->setValue(6);
    style_spacing_spin(fields->before_spin);
    style_spacing_spin(fields->after_spin);
    fields->place(card->grid, CaptionSettings::FIELD_LABEL_WIDTH);
    return fields;
}

// The hook runs after the loop, so an override that looks at several cards sees their final
// states. The panel is not notified from here: CaptionSettings::set_all_enabled() emits one signal
// for the three groups together.
void _CaptionGroup::set_all_enabled(bool enabled)
{
    for (SectionCard* card : sections_)
        card->set_on(enabled);
    _sections_switched();
}

// Stops at the first card that is on; a group without sections counts as off.
bool _CaptionGroup::is_any_enabled() const
{
    for (SectionCard* card : sections_)
        if (card->is_on())
            return true;
    return false;
}

// Dependent fields are refreshed before the panel is told, so a listener of enabled_changed finds
// them up to date. The walk is needed because the scroll area and tab widget stand between group
// and panel; a group used outside a CaptionSettings just reaches the end of the chain and notifies
// nobody.
void _CaptionGroup::_on_section_toggled()
{
    _sections_switched();
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* panel = qobject_cast<CaptionSettings*>(p)) {
            panel->notify_enabled_changed();
            return;
        }
}

namespace {

// A template because CaptionStyle, TableConfig and FormulaConfig are separate records that share
// these member names. It reads the integer spacing spins, so it suits only fields made by
// add_text_style().
template <typename Record>
void read_text_style(const TextStyleFields* f, Record& r)
{
    r.font_name = f->font->currentText();
    r.font_size = f->size->value();
    r.bold = f->bold->isChecked();
    r.italic = f->italic->isChecked();
    r.color_name = f->color->currentText();
    r.alignment = f->alignment->currentText();
    r.space_before = f->before_spin->value();
    r.space_after = f->after_spin->value();
    r.line_spacing = f->line_spacing_value();
}

}  // namespace

_FigureStyleGroup::_FigureStyleGroup(QWidget* parent) : _CaptionGroup(parent)
{
    style_card = add_section(QStringLiteral("基本配置"));
    style = add_text_style(style_card, QStringLiteral("宋体"), 10);
    numbering_card = add_section(QStringLiteral("编号配置"));
    number_format = make_combo(FIGURE_NUMBER_FORMATS, numbering_card);
    number_format->setToolTip(NUMBER_FORMAT_TIP);
    place(numbering_card, QStringLiteral("编号格式:"), number_format, 0, 0);
    finish();
}

CaptionStyle _FigureStyleGroup::get_style() const
{
    CaptionStyle s;
    read_text_style(style, s);
    s.number_format = number_format->currentText();
    s.style_enabled = style_card->is_on();
    s.numbering_enabled = numbering_card->is_on();
    return s;
}

_TableStyleGroup::_TableStyleGroup(QWidget* parent) : _CaptionGroup(parent)
{
    style_card = add_section(QStringLiteral("基础样式"));
    style = add_text_style(style_card, QStringLiteral("宋体"), 10);
    // Font, size and bold are the text of the table's cells; the rest is the
    // look of the table caption (its font is "表题专属").
    style->font->setToolTip(QStringLiteral("表格单元格内文字的字体"));
    style->size->setToolTip(QStringLiteral("表格单元格内文字的字号"));
    style->bold->setToolTip(QStringLiteral("勾选后单元格文字加粗；不勾选时保留原有的加粗（如表头）"));
    // The italic box gets "表题的字形" and the other remaining inputs get "表题的格式", which tells them
    // apart from the three cell-text inputs above.
    for (QWidget* w : style->inputs())
        if (w != style->font && w != style->size && w != style->bold)
            w->setToolTip(QStringLiteral("表题的") + (w == style->italic ? QStringLiteral("字形") : QStringLiteral("格式")));

    SectionCard* basic = add_section(QStringLiteral("基本配置"));
    layout_card = basic;
    table_align = make_combo(TABLE_ALIGNMENTS, basic);
    width_mode = make_combo(WIDTH_MODES, basic);
    repeat_header = new QCheckBox(QStringLiteral("跨页重复表头"), basic);
    repeat_header->setChecked(true);
    caption_gap = make_spin(0, 60, 6, QStringLiteral(" pt"), basic);
    caption_gap->setToolTip(QStringLiteral("表题与表格之间的距离：表题在表格上方时为其段后，在下方时为其段前"));
    place(basic, QStringLiteral("表格对齐:"), table_align, 0, 0);
    place(basic, QStringLiteral("表格宽度:"), width_mode, 0, 1);
    basic->grid->addWidget(repeat_header, 1, 0);
    place(basic, QStringLiteral("表题间距:"), caption_gap, 1, 1);

    SectionCard* borders = add_section(QStringLiteral("边框底纹"));
    borders_card = borders;
    outer_border = make_spin(0, 24, 8, QStringLiteral(" /8 pt"), borders);
    inner_border = make_spin(0, 24, 4, QStringLiteral(" /8 pt"), borders);
    header_bg = make_combo(BG_COLORS, borders);
    select_text(header_bg, QStringLiteral("浅蓝"));
    content_bg = make_combo(BG_COLORS, borders);
    place(borders, QStringLiteral("外边框:"), outer_border, 0, 0);
    place(borders, QStringLiteral("内边框:"), inner_border, 0, 1);
    place(borders, QStringLiteral("表头底纹:"), header_bg, 1, 0);
    place(borders, QStringLiteral("内容底纹:"), content_bg, 1, 1);

    SectionCard* cells = add_section(QStringLiteral("单元格"));
    cells_card = cells;
    cell_h_align = make_combo(ALIGNMENTS(), cells, 4);
    cell_v_align = make_combo(CELL_V_ALIGNS, cells);
    cell_padding = make_spin(0, 20, 2, QStringLiteral(" pt"), cells);
    place(cells, QStringLiteral("水平对齐:"), cell_h_align, 0, 0);
    place(cells, QStringLiteral("垂直对齐:"), cell_v_align, 0, 1);
    place(cells, QStringLiteral("内边距:"), cell_padding, 1, 0);

    SectionCard* caption = add_section(QStringLiteral("表题专属"));
    caption_card = caption;
    caption_font = make_combo(FONT_FAMILIES(), caption, 4);
    caption_size = new WordSizeComboBox(caption);
    caption_size->set_value(10);
    caption_bold = new QCheckBox(QStringLiteral("表题加粗"), caption);
    caption_bold->setChecked(true);
    number_format = make_combo(TABLE_NUMBER_FORMATS, caption);
    number_format->setToolTip(NUMBER_FORMAT_TIP);
    place(caption, QStringLiteral("表题字体:"), caption_font, 0, 0);
    place(caption, QStringLiteral("表题字号:"), caption_size, 0, 1);
    caption->grid->addWidget(caption_bold, 1, 0);
    place(caption, QStringLiteral("编号格式:"), number_format, 1, 1);
    finish();
}

// Two fonts end up in one record: the shared text style fills font_name, font_size and bold for
// the cells, while the caption_* members come from the "表题专属" card.
TableConfig _TableStyleGroup::get_config() const
{
    TableConfig c;
    read_text_style(style, c);
    c.table_align = table_align->currentText();
    c.width_mode = width_mode->currentText();
    c.repeat_header = repeat_header->isChecked();
    c.caption_gap = caption_gap->value();
    // The spins count eighths of a point and the record holds points: the defaults 8 and 4 become
    // 1.0 and 0.5. Dividing by 8.0 matters, since integer division would turn 4 into 0.
    c.outer_border_width = outer_border->value() / 8.0;
    c.inner_border_width = inner_border->value() / 8.0;
    c.header_bg_color = header_bg->currentText();
    c.content_bg_color = content_bg->currentText();
    c.cell_h_align = cell_h_align->currentText();
    c.cell_v_align = cell_v_align->currentText();
    c.cell_padding = cell_padding->value();
    c.caption_font_name = caption_font->currentText();
    c.caption_font_size = caption_size->value();
    c.caption_bold = caption_bold->isChecked();
    c.number_format = number_format->currentText();
    c.style_enabled = style_card->is_on();
    c.layout_enabled = layout_card->is_on();
    c.borders_enabled = borders_card->is_on();
    c.cells_enabled = cells_card->is_on();
    c.caption_enabled = caption_card->is_on();
    return c;
}

_FormulaStyleGroup::_FormulaStyleGroup(QWidget* parent) : _CaptionGroup(parent)
{
    style_card = add_section(QStringLiteral("基本配置"));
    style = add_text_style(style_card, QStringLiteral("Times New Roman"), 11);

    SectionCard* numbering = add_section(QStringLiteral("编号配置"));
    numbering_card = numbering;
    number_format = make_combo(FORMULA_NUMBER_FORMATS, numbering);
    number_format->setToolTip(QStringLiteral(
        "重新编号时公式题注与独立公式末尾编号的形式：(1) 全文连续，(2-1)、(1.1) 按章编号；“跟随文档”不改写公式编号"));
    number_gap = make_spin(0, 60, 12, QStringLiteral(" pt"), numbering);
    number_gap->setToolTip(QStringLiteral("“行内公式”模式下公式与其编号之间的距离"));
    place(numbering, QStringLiteral("编号格式:"), number_format, 0, 0);
    place(numbering, QStringLiteral("编号间距:"), number_gap, 0, 1);

    SectionCard* advanced = add_section(QStringLiteral("高级选项"));
    advanced_card = advanced;
    blank_lines = make_spin(-1, 6, -1, QStringLiteral(" 行"), advanced);
    // Qt shows the special text only at the spin's minimum, so -1 must remain the lower bound; 0
    // is a real setting of no blank lines.
    blank_lines->setSpecialValueText(QStringLiteral("保持原样"));
    blank_lines->setToolTip(QStringLiteral("独立成段的公式上下各留出的空白（每行按 12 磅计）"));
    formula_mode = make_combo(FORMULA_MODES, advanced);
    formula_mode->setToolTip(QStringLiteral(
        "独立公式：公式居中、编号靠右对齐（居中与右对齐制表位）；行内公式：编号紧跟公式、两者居中；保持原样：不改变公式的排布"));
    place(advanced, QStringLiteral("上下空行:"), blank_lines, 0, 0);
    place(advanced, QStringLiteral("公式模式:"), formula_mode, 0, 1);
    finish();
    connect(formula_mode, &QComboBox::currentTextChanged, this, &_FormulaStyleGroup::_sections_switched);
    // Sets the starting state, since the connection above reports later changes only. It needs
    // number_gap, both cards and formula_mode to exist, hence its place at the end.
    _sections_switched();
}

// Requires both switches because the gap belongs to the numbering section while the mode belongs
// to the advanced one. With "行内公式" chosen, switching the advanced section off disables the gap, as
// the chosen mode is then not applied.
void _FormulaStyleGroup::_sections_switched()
{
    // The gap between an equation and its number exists in the inline layout only.
    number_gap->setEnabled(numbering_card->is_on() && advanced_card->is_on() &&
                           formula_mode->currentText() == QString::fromUtf8(quorvane::formula_mode::INLINE));
}

// number_gap is returned even while its field is disabled, and blank_lines passes on -1 for
// "保持原样", so readers must check the mode and the switches before using them.
FormulaConfig _FormulaStyleGroup::get_config() const
{
    FormulaConfig c;
    read_text_style(style, c);
    c.number_format = number_format->currentText();
    c.number_gap = number_gap->value();
    c.blank_lines = blank_lines->value();
    c.formula_mode = formula_mode->currentText();
    c.style_enabled = style_card->is_on();
    c.numbering_enabled = numbering_card->is_on();
    c.advanced_enabled = advanced_card->is_on();
    return c;
}

// ---- the panel --------------------------------------------------------------------------

CaptionSettings::CaptionSettings(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("captionSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("secondaryTabs"));
    tabs->setMinimumHeight(200);
    // setWidget() makes the scroll area the owner of the group, which is why the groups below can
    // be created without a parent.
    auto add = [this](QWidget* group, const QString& title) {
        auto* area = new QScrollArea(tabs);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setAlignment(Qt::AlignTop);
        area->setWidget(group);
        tabs->addTab(area, title);
    };
    figure_group = new _FigureStyleGroup();
    table_group = new _TableStyleGroup();
    formula_group = new _FormulaStyleGroup();
    add(figure_group, QStringLiteral("图"));
    add(table_group, QStringLiteral("表"));
    add(formula_group, QStringLiteral("公式"));
    layout->addWidget(tabs);
}

CaptionConfig CaptionSettings::get_config() const
{
    CaptionConfig c;
    c.figure = figure_group->get_style();
    c.table = table_group->get_config();
    c.formula = formula_group->get_config();
    return c;
}

void CaptionSettings::set_all_enabled(bool enabled)
{
    figure_group->set_all_enabled(enabled);
    table_group->set_all_enabled(enabled);
    formula_group->set_all_enabled(enabled);
    emit enabled_changed();
}

bool CaptionSettings::is_any_enabled() const
{
    return figure_group->is_any_enabled() || table_group->is_any_enabled() || formula_group->is_any_enabled();
}

// Called by a group after a user's switch; the bulk path emits the signal itself.
void CaptionSettings::notify_enabled_changed() { emit enabled_changed(); }

}  // namespace quorvane
