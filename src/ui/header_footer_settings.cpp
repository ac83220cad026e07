// The header/footer tab, composed of the shared section cards, rows and
// combo boxes.
#include "ui/header_footer_settings.h"

#include "ui/reflow_row.h"
#include "ui/settings_blocks.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Label column of the cards in pixels. The bold and italic boxes are indented by it as well, so a
// change moves them along.
constexpr int LABEL_WIDTH = 96;
// Narrower than in the cards, since two rule panels share one card side by side.
constexpr int RULE_LABEL_WIDTH = 84;

// One look for the four cards; only the switch differs. The global card goes without, because its
// "启用" box governs the whole tab and not just that card.
SectionCard::Options card_options(bool with_switch)
{
    SectionCard::Options options;
    options.with_switch = with_switch;
    options.object_name = QStringLiteral("headerFooterSection");
    options.margin_h = 20;
    options.margin_v = 18;
    options.spacing = 16;
    options.grid_h_spacing = 28;
    options.grid_v_spacing = 14;
    return options;
}

QSpinBox* make_spin(int value, int minimum, int maximum, const QString& suffix, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    // The range goes first: a QSpinBox starts with 0 to 99 and clamps setValue() to the range it
    // has at that moment.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    if (!suffix.isEmpty())
        spin->setSuffix(suffix);
    spin->setFixedSize(220, 38);
    spin->setObjectName(QStringLiteral("headerFooterSpin"));
    // The selectors name the object, so the name set above and the one in the sheet have to stay
    // the same.
    spin->setStyleSheet(QStringLiteral(
        "QSpinBox#headerFooterSpin { border: 1.5px solid #dbe3ee; border-radius: 10px; padding: 0 12px;"
        " background: #fbfdff; color: #1e293b; font-size: 13px; }"
        "QSpinBox#headerFooterSpin:hover { border-color: #93a6bc; }"
        "QSpinBox#headerFooterSpin:focus { border-color: #2563eb; }"
        "QSpinBox#headerFooterSpin::up-button, QSpinBox#headerFooterSpin::down-button {"
        " width: 18px; border: none; background: transparent; }"));
    return spin;
}

// Fills the box, then picks the default by its text and not by index, so entries can be reordered
// without changing a default.
StyledComboBox* combo(const QStringList& items, const QString& current, QWidget* parent)
{
    StyledComboBox* box = make_combo(items, parent, 6);
    select_text(box, current);
    return box;
}

// For boxes that have to fit beside others in a row.
void set_compact_combo_width(StyledComboBox* box, int width)
{
    box->popup_height = 126;
    box->setFixedWidth(width);
    // The width rule is added after the box's existing sheet, so it wins over an earlier rule of
    // equal weight. One arg() fills both %1 marks: a width of 90 gives min-width and max-width of
    // 90px.
    box->setStyleSheet(box->styleSheet() +
                       QStringLiteral("QComboBox { min-width: %1px; max-width: %1px; }").arg(width));
}

// A style sheet that selects on a dynamic property is not evaluated again when the property
// changes; taking the style off and putting it on again forces that.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

}  // namespace

// The namespace is needed: unqualified, the name would find this member function and call itself
// without end.
const QStringList& HeaderFooterSettings::FONT_FAMILIES() { return quorvane::FONT_FAMILIES(); }
const QStringList& HeaderFooterSettings::COLORS() { return quorvane::COLORS(); }
// Built on first use and kept for the life of the program, so the reference stays valid. As in the
// lists below, the entries are both what the user sees and what get_config() hands on, so
// rewording one changes the configuration value.
const QStringList& HeaderFooterSettings::ALIGNMENTS()
{
    static const QStringList items = {"左对齐", "居中", "右对齐"};
    return items;
}
// The choice goes into the configuration as "apply_range".
const QStringList& HeaderFooterSettings::APPLY_RANGES()
{
    static const QStringList items = {"整篇文档", "仅正文", "仅前置部分", "仅目录"};
    return items;
}
// Given out as "border_style" in the header's configuration.
const QStringList& HeaderFooterSettings::HEADER_BORDER_STYLES()
{
    static const QStringList items = {"无", "单横线", "双横线"};
    return items;
}
// Shared by the footer card and both rule panels, whose defaults are picked by text: "阿拉伯数字" for
// footer and body, "罗马数字（大写）" for the front matter. Rewording either entry means changing those
// calls too.
const QStringList& HeaderFooterSettings::PAGE_NUM_FORMATS()
{
    static const QStringList items = {"阿拉伯数字", "阿拉伯数字（带短横线）", "小写字母", "大写字母",
                                      "罗马数字（小写）", "罗马数字（大写）", "中文数字", "中文数字（大写）"};
    return items;
}
// The three alignments of the header plus an inner and an outer side, offered for page numbers
// alone.
const QStringList& HeaderFooterSettings::PAGE_NUM_POSITIONS()
{
    static const QStringList items = {"左对齐", "居中", "右对齐", "内侧", "外侧"};
    return items;
}
// Each pair holds the token that goes into the header text and the label shown after it, so the
// first entry reads "{页码} 页码" in the combo box. The token travels as item data.
const QList<QPair<QString, QString>>& HeaderFooterSettings::HEADER_VARIABLES()
{
    static const QList<QPair<QString, QString>> items = {
        {"{页码}", "页码"}, {"{总页数}", "总页数"}, {"{日期}", "日期"}};
    return items;
}

// ---- rule panels ---------------------------------------------------------------------

QVariantMap HeaderFooterSettings::RulePanel::get_config() const
{
    // The five keys are the same as the footer's page number keys in
    // HeaderFooterSettings::get_config(), so a rule and the footer can be read alike.
    return {{"page_num_format", format->currentText()}, {"page_start", start->value()},
            {"page_position", position->currentText()}, {"font_name", font->currentText()},
            {"font_size", size->value()}};
}

QList<QWidget*> HeaderFooterSettings::RulePanel::fields() const
{
    // The inputs that _build_rules_card() ties to the card's switch. A new input belongs both here
    // and in get_config(): left out here, it would not follow the switch; left out there, its
    // value would be lost.
    return {format, start, position, font, size};
}

HeaderFooterSettings::RulePanel HeaderFooterSettings::_build_rule_panel(const QString& title, const QString& format,
                                                                        QWidget* parent)
{
    // Returned by value, but it holds plain pointers: the widgets belong to the frame, and the
    // frame to the parent, so copying the struct is cheap and frees nothing.
    RulePanel panel;
    panel.frame = new QFrame(parent);
    panel.frame->setObjectName(QStringLiteral("sectionPageRulePanel"));
    // Selecting by object name keeps the border on the panel itself; a bare QFrame rule would also
    // draw it around the labels inside, as QLabel is a QFrame.
    panel.frame->setStyleSheet(QStringLiteral("QFrame#sectionPageRulePanel { background: #ffffff;"
                                              " border: 1px solid %1; border-radius: 10px; }")
                                   .arg(QString::fromLatin1(SECTION_BORDER_COLOR)));
    auto* layout = new QVBoxLayout(panel.frame);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    auto* heading = new QLabel(title, panel.frame);
    heading->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700; color: #1e293b; border: none;"));
    layout->addWidget(heading);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);
    layout->addLayout(grid);

    panel.format = combo(PAGE_NUM_FORMATS(), format, panel.frame);
    // Page numbers start at 1 or higher, without a unit behind the number.
    panel.start = make_spin(1, 1, 9999, {}, panel.frame);
    panel.position = combo(PAGE_NUM_POSITIONS(), QStringLiteral("居中"), panel.frame);
    panel.font = combo(FONT_FAMILIES(), QStringLiteral("宋体"), panel.frame);
    set_compact_combo_width(panel.font, SECTION_RULE_FONT_WIDTH);
    panel.size = new WordSizeComboBox(panel.frame);
    panel.size->set_value(10);
    set_compact_combo_width(panel.size, SECTION_RULE_SIZE_WIDTH);

    // Font and size share one labelled row, so they are wrapped in a widget of their own; the
    // stretch at the end keeps them together on the left.
    auto* font_pair = new QWidget(panel.frame);
    auto* pair = new QHBoxLayout(font_pair);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(12);
    pair->addWidget(panel.font);
    pair->addWidget(panel.size);
    pair->addStretch();

    // Rows 0 to 3, each across both columns; row++ lets a line be put in without renumbering the
    // rest.
    int row = 0;
    grid->addWidget(labelled_row(QStringLiteral("页码格式:"), panel.format, RULE_LABEL_WIDTH, panel.frame), row++, 0, 1, 2);
    grid->addWidget(labelled_row(QStringLiteral("起始页码:"), panel.start, RULE_LABEL_WIDTH, panel.frame), row++, 0, 1, 2);
    grid->addWidget(labelled_row(QStringLiteral("页码位置:"), panel.position, RULE_LABEL_WIDTH, panel.frame), row++, 0, 1, 2);
    grid->addWidget(labelled_row(QStringLiteral("字体字号:"), font_pair, RULE_LABEL_WIDTH, panel.frame), row++, 0, 1, 2);
    return panel;
}

// ---- panel ------------------------------------------------------------------------------

HeaderFooterSettings::HeaderFooterSettings(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("headerFooterSettings"));
    setStyleSheet(QStringLiteral("QWidget#headerFooterSettings { background: #ffffff; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 16);
    layout->setSpacing(20);
    // The builders fill the member pointers that the connections and the two calls at the end use,
    // so all four have to run before them.
    layout->addWidget(_build_global_card());
    layout->addWidget(_build_header_card());
    layout->addWidget(_build_footer_card());
    layout->addWidget(_build_rules_card());
    layout->addStretch();

    // The user's way of switching the tab; set_enabled() is the way for code and does the same
    // three things with this signal blocked.
    connect(chk_enabled, &QCheckBox::toggled, this, [this](bool on) {
        _enabled = on;
        _apply_controls_enabled(on);
        emit enabled_changed();
    });
    connect(header_card, &SectionCard::switched, this, &HeaderFooterSettings::_sync_header_enabled);
    connect(footer_card, &SectionCard::switched, this, &HeaderFooterSettings::_sync_footer_enabled);
    connect(rules_card, &SectionCard::switched, this, &HeaderFooterSettings::_sync_section_rules_enabled);
    // Typing, pasting and deleting all come through here, so a token removed from the line can be
    // chosen again at once.
    connect(header_content, &QLineEdit::textChanged, this, &HeaderFooterSettings::_update_header_variable_options);
    // activated fires only on the user's choice, so setting the index back to 0 in
    // insert_header_variable() does not insert anything. Index 0 is the prompt "插入变量" and not a
    // variable.
    connect(header_variable_combo, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            insert_header_variable(header_variable_combo->itemData(index).toString());
    });
    // Acts on the entry standing in the box. insert_header_variable() returns the box to the
    // prompt, so a second click does not insert again.
    connect(header_insert_button, &QPushButton::clicked, this, [this] {
        if (header_variable_combo->currentIndex() > 0)
            insert_header_variable(header_variable_combo->currentData().toString());
    });
    // No signal has fired yet, so the state of the controls and of the variable entries is worked
    // out here once by hand.
    _apply_controls_enabled(_enabled);
    _update_header_variable_options();
}

// Replaces how the duplicate warning is run; with an empty function insert_header_variable() runs
// the box itself.
void HeaderFooterSettings::set_box_runner(std::function<void(QMessageBox&)> runner)
{
    box_runner_ = std::move(runner);
}

QWidget* HeaderFooterSettings::_build_global_card()
{
    auto* card = new SectionCard(QStringLiteral("1. 全局设置"), card_options(false), this);
    chk_enabled = new QCheckBox(QStringLiteral("启用页眉页脚格式"), card);
    // Set before the constructor connects toggled, so this sends no enabled_changed.
    chk_enabled->setChecked(true);
    chk_first_page = new QCheckBox(QStringLiteral("首页不同"), card);
    chk_odd_even = new QCheckBox(QStringLiteral("奇偶页不同"), card);
    // The card's own grid, which falls into one column where the three
    // boxes do not fit side by side (a 1024-px window).
    QGridLayout* grid = card->grid;
    grid->addWidget(chk_enabled, 0, 0);
    grid->addWidget(chk_first_page, 0, 1);
    grid->addWidget(chk_odd_even, 0, 2);
    apply_range = combo(APPLY_RANGES(), QStringLiteral("整篇文档"), card);
    apply_range->setToolTip(QStringLiteral("页眉页脚只写入所选部分的各节；该部分与前后内容不在同一节时，在其边界处插入分节符，"
                                           "范围外的页眉页脚保持原样"));
    // The label is kept through the last argument because this card stays enabled when the tab is
    // off: _apply_controls_enabled() has to grey the label and the box one by one.
    grid->addWidget(labelled_row(QStringLiteral("应用范围:"), apply_range, LABEL_WIDTH, card, &apply_range_label), 1, 0, 1, 3);
    return card;
}

QWidget* HeaderFooterSettings::_build_header_card()
{
    header_card = new SectionCard(QStringLiteral("2. 页眉设置"), card_options(true), this);
    SectionCard* card = header_card;
    QGridLayout* grid = card->grid;

    auto* content_box = new QWidget(card);
    auto* content = new QHBoxLayout(content_box);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(8);
    header_content = new QLineEdit(content_box);
    header_content->setPlaceholderText(QStringLiteral("输入页眉内容"));
    header_variable_combo = new StyledComboBox(content_box);
    header_variable_combo->setObjectName(QStringLiteral("headerVariableCombo"));
    header_variable_combo->addItem(QStringLiteral("插入变量"));
    // The token is stored as item data, so the code never has to cut it out of the shown text. The
    // entries begin at index 1, after the prompt.
    for (const auto& [token, label] : HEADER_VARIABLES())
        header_variable_combo->addItem(token + QStringLiteral(" ") + label, token);
    // Fixed, so the text line takes all the spare width of the row.
    header_variable_combo->setFixedWidth(128);
    header_variable_combo->setStyleSheet(header_variable_combo->styleSheet() +
                                         QStringLiteral("QComboBox { min-width: 128px; max-width: 128px; }"));
    header_insert_button = new QPushButton(QStringLiteral("插入"), content_box);
    header_insert_button->setObjectName(QStringLiteral("headerInsertVariableButton"));
    // A fixed height also sets the minimum height, from which the label of this row takes its own
    // further down. 38 is the height of the spin boxes too.
    header_insert_button->setFixedHeight(38);
    header_insert_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_variable_status = new QLabel(content_box);
    header_variable_status->setObjectName(QStringLiteral("headerVariableStatus"));
    content->addWidget(header_content, 1);
    content->addWidget(header_variable_combo);
    content->addWidget(header_insert_button);
    content->addWidget(header_variable_status);
    // The line and the variable controls stack where the card is narrow.
    reflow_box(content_box, content);
    QLabel* content_label = field_label(QStringLiteral("页眉内容:"), LABEL_WIDTH, card);
    // Put together by hand instead of with labelled_row(), because the label has to sit at the top
    // and not in the middle when the controls stack.
    auto* content_row = new QWidget(card);
    auto* content_row_layout = new QHBoxLayout(content_row);
    content_row_layout->setContentsMargins(0, 0, 0, 0);
    content_row_layout->setSpacing(12);
    // Where the line and its controls stack, the label stays beside the
    // line (the top of the stack), as high as the line's row.
    content_label->setMinimumHeight(header_insert_button->minimumHeight());
    content_row_layout->addWidget(content_label, 0, Qt::AlignTop);
    content_row_layout->addWidget(content_box, 1);
    grid->addWidget(content_row, 0, 0, 1, 2);

    header_font = combo(FONT_FAMILIES(), QStringLiteral("宋体"), card);
    header_size = new WordSizeComboBox(card);
    header_size->set_value(10);
    header_color = combo(COLORS(), QStringLiteral("自动"), card);
    header_alignment = combo(ALIGNMENTS(), QStringLiteral("居中"), card);
    header_border = combo(HEADER_BORDER_STYLES(), QStringLiteral("无"), card);
    // Starts at 15 and can be set from 0 to 100; the configuration carries the bare number of
    // millimetres, without the suffix.
    header_top_margin = make_spin(15, 0, 100, QStringLiteral(" mm"), card);
    header_bold = new QCheckBox(QStringLiteral("加粗"), card);
    header_italic = new QCheckBox(QStringLiteral("斜体"), card);

    // The rows are kept in variables because each is used twice: for its place in the grid and for
    // the card's switch.
    QWidget* font_row = labelled_row(QStringLiteral("字体:"), header_font, LABEL_WIDTH, card);
    QWidget* size_row = labelled_row(QStringLiteral("字号:"), header_size, LABEL_WIDTH, card);
    QWidget* color_row = labelled_row(QStringLiteral("颜色:"), header_color, LABEL_WIDTH, card);
    QWidget* alignment_row = labelled_row(QStringLiteral("对齐方式:"), header_alignment, LABEL_WIDTH, card);
    QWidget* border_row = labelled_row(QStringLiteral("下边框样式:"), header_border, LABEL_WIDTH, card);
    QWidget* margin_row = labelled_row(QStringLiteral("距上边距:"), header_top_margin, LABEL_WIDTH, card);
    grid->addWidget(font_row, 1, 0);
    grid->addWidget(size_row, 1, 1);
    grid->addWidget(color_row, 2, 0);
    grid->addWidget(alignment_row, 2, 1);
    grid->addWidget(border_row, 3, 0);
    grid->addWidget(margin_row, 3, 1);
    auto* shape = new QWidget(card);
    auto* shape_row = new QHBoxLayout(shape);
    // 96 + 12 = 108 pixels, the label width plus the gap used in the content row, so the boxes
    // start under the fields and not under the labels.
    shape_row->setContentsMargins(LABEL_WIDTH + 12, 0, 0, 0);
    shape_row->setSpacing(24);
    shape_row->addWidget(header_bold);
    shape_row->addWidget(header_italic);
    shape_row->addStretch();
    grid->addWidget(shape, 4, 0, 1, 2);

    // Whole rows are listed where there are any, so a label goes grey with its field. A control
    // added to this card has to be listed here too, or the switch would leave it as it is.
    card->follow({content_label, header_content, header_variable_combo, header_insert_button, font_row, size_row,
                  color_row, alignment_row, border_row, margin_row, header_bold, header_italic});
    return card;
}

QWidget* HeaderFooterSettings::_build_footer_card()
{
    footer_card = new SectionCard(QStringLiteral("3. 页脚设置"), card_options(true), this);
    SectionCard* card = footer_card;
    QGridLayout* grid = card->grid;
    // The texts must be entries of the lists they are picked from; the size starts at 10 like the
    // header's.
    footer_format = combo(PAGE_NUM_FORMATS(), QStringLiteral("阿拉伯数字"), card);
    footer_start = make_spin(1, 1, 9999, {}, card);
    footer_position = combo(PAGE_NUM_POSITIONS(), QStringLiteral("居中"), card);
    footer_font = combo(FONT_FAMILIES(), QStringLiteral("宋体"), card);
    footer_size = new WordSizeComboBox(card);
    footer_size->set_value(10);
    footer_note = new QTextEdit(card);
    footer_note->setPlaceholderText(QStringLiteral("输入页脚备注内容"));
    // Pasted formatting is discarded on entry, so what the user sees matches the plain text
    // get_config() reads.
    footer_note->setAcceptRichText(false);
    footer_note->setFixedHeight(76);
    footer_note->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // In one array for the same reason as the header's rows: the grid and the card's switch both
    // need them.
    QWidget* rows[] = {
        labelled_row(QStringLiteral("页码格式:"), footer_format, LABEL_WIDTH, card),
        labelled_row(QStringLiteral("页码起始值:"), footer_start, LABEL_WIDTH, card),
        labelled_row(QStringLiteral("页码位置:"), footer_position, LABEL_WIDTH, card),
        labelled_row(QStringLiteral("页码字体:"), footer_font, LABEL_WIDTH, card),
        labelled_row(QStringLiteral("页码字号:"), footer_size, LABEL_WIDTH, card),
    };
    grid->addWidget(rows[0], 0, 0);
    grid->addWidget(rows[1], 0, 1);
    grid->addWidget(rows[2], 1, 0);
    grid->addWidget(rows[3], 1, 1);
    grid->addWidget(rows[4], 2, 0);
    // The note is several lines high, so its label is aligned to the top instead of being centred
    // by a common row.
    auto* note_row = new QWidget(card);
    auto* note_layout = new QHBoxLayout(note_row);
    note_layout->setContentsMargins(0, 0, 0, 0);
    note_layout->setSpacing(12);
    note_layout->addWidget(field_label(QStringLiteral("页脚备注:"), LABEL_WIDTH, card), 0, Qt::AlignTop);
    note_layout->addWidget(footer_note, 1);
    grid->addWidget(note_row, 3, 0, 1, 2);
    card->follow({rows[0], rows[1], rows[2], rows[3], rows[4], note_row});
    return card;
}

QWidget* HeaderFooterSettings::_build_rules_card()
{
    rules_card = new SectionCard(QStringLiteral("4. 分节页码规则"), card_options(true), this);
    auto* row = new QWidget(rules_card);
    auto* panels = new QHBoxLayout(row);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(20);
    // The two rules meet where the main matter begins (the first chapter);
    // which parts get headers and footers at all is the global "应用范围".
    preface_rule = _build_rule_panel(QStringLiteral("前置部分页码"), QStringLiteral("罗马数字（大写）"), row);
    // The two panels differ only in title and number format; both start at page 1, centred, in
    // size 10.
    body_rule = _build_rule_panel(QStringLiteral("正文部分页码"), QStringLiteral("阿拉伯数字"), row);
    panels->addWidget(preface_rule.frame, 1);
    panels->addWidget(body_rule.frame, 1);
    // Goes into the card's body and not its grid, since it is one wide row with a layout of its
    // own.
    rules_card->body->addWidget(row);
    // Puts the panels below each other where the card is too narrow for both.
    reflow_box(row, panels);
    // Loops over pointers because the panels are members: the inputs are registered one by one
    // through fields(), while frames and titles are left out.
    for (const RulePanel* panel : {&preface_rule, &body_rule})
        for (QWidget* field : panel->fields())
            rules_card->follow(field);
    return rules_card;
}

// ---- enabling ------------------------------------------------------------------------------

void HeaderFooterSettings::_apply_controls_enabled(bool on)
{
    // chk_enabled is left out on purpose: it must stay usable while everything else is off, or the
    // user could not switch the tab on again.
    chk_first_page->setEnabled(on);
    chk_odd_even->setEnabled(on);
    apply_range_label->setEnabled(on);
    apply_range->setEnabled(on);
    // A disabled card disables everything inside it, so nothing more is needed for switching off.
    for (SectionCard* card : {header_card, footer_card, rules_card})
        card->setEnabled(on);
    // Switching the tab on must not wake the fields of a card whose own switch is off. If the
    // footer was off before, its card can be used again, but its fields stay grey until its switch
    // is set.
    if (on) {
        _sync_header_enabled();
        _sync_footer_enabled();
        _sync_section_rules_enabled();
    }
}

// Each card's own "启用" decides over its fields.
void HeaderFooterSettings::_sync_header_enabled() { header_card->set_on(header_card->is_on()); }
// Hands the switch its present state so that the card applies it to its fields again. The switched
// signal also leads here, so set_on() has to stay silent for an unchanged state, or the two would
// call each other endlessly.
void HeaderFooterSettings::_sync_footer_enabled() { footer_card->set_on(footer_card->is_on()); }
// Covers both rule panels at once, as their inputs were registered with this one card.
void HeaderFooterSettings::_sync_section_rules_enabled() { rules_card->set_on(rules_card->is_on()); }

// For code that switches the tab, for example when settings are loaded. It emits enabled_changed
// on every call, also when the value stays the same, so a listener that calls back would loop.
void HeaderFooterSettings::set_enabled(bool enabled)
{
    _enabled = enabled;
    {
        // Without the blocker the toggled handler would run as well and listeners would get
        // enabled_changed twice. The inner scope ends the blocking before the controls are
        // updated.
        const QSignalBlocker blocker(chk_enabled);
        chk_enabled->setChecked(enabled);
    }
    _apply_controls_enabled(enabled);
    emit enabled_changed();
}

// ---- header variables ----------------------------------------------------------------------

bool HeaderFooterSettings::insert_header_variable(const QString& token)
{
    // True means the token is now in the line; an empty or repeated token gives false and leaves
    // the text alone. The empty case has to be caught first, since every string contains the empty
    // one and it would be reported as a repeat.
    if (token.isEmpty())
        return false;
    // Each variable may stand in the header once. With "第 {页码} 页" in the line, choosing "{页码}"
    // again ends here, whether it came from the combo box, the button or a direct call.
    if (header_content->text().contains(token)) {
        const QString message = QStringLiteral("该变量已存在，不能重复插入");
        // Set before the box opens, as the box holds up this function until it is closed.
        _set_header_variable_status(message, QStringLiteral("warning"));
        QMessageBox box(QMessageBox::Warning, QStringLiteral("提示"), message, QMessageBox::Ok, this);
        if (box_runner_)
            box_runner_(box);
        else
            box.exec();
        // Back to the prompt after a refusal too, so that the refused entry does not stay selected
        // for the insert button.
        header_variable_combo->setCurrentIndex(0);
        return false;
    }
    header_content->insert(token);  // at the cursor, replacing a selection
    _set_header_variable_status(QStringLiteral("变量已插入"), QStringLiteral("success"));
    header_variable_combo->setCurrentIndex(0);
    _update_header_variable_options();
    return true;
}

// The label and the text line both get the "status" property, "warning" or "success", so a style
// sheet can colour the two alike. It stays until the next insertion attempt; typing does not reset
// it.
void HeaderFooterSettings::_set_header_variable_status(const QString& text, const QString& status)
{
    header_variable_status->setText(text);
    for (QWidget* widget : {static_cast<QWidget*>(header_variable_status), static_cast<QWidget*>(header_content)}) {
        widget->setProperty("status", status);
        // Needed after each property change, or the widget would keep the look of its earlier
        // status.
        repolish(widget);
    }
}

void HeaderFooterSettings::_update_header_variable_options()
{
    // Only the standard item model can disable single entries. With another model the entries all
    // stay selectable, and the check in insert_header_variable() still refuses repeats.
    auto* model = qobject_cast<QStandardItemModel*>(header_variable_combo->model());
    if (!model)
        return;
    const QString text = header_content->text();
    // Starts at 1 to leave the prompt alone. With "{页码} / {总页数}" in the line, entries 1 and 2 are
    // disabled and entry 3, "{日期}", stays open; deleting a token enables its entry again.
    for (int i = 1; i < header_variable_combo->count(); ++i)
        if (QStandardItem* item = model->item(i))
            item->setEnabled(!text.contains(header_variable_combo->itemData(i).toString()));
}

// ---- configuration ---------------------------------------------------------------------------

QVariantMap HeaderFooterSettings::get_config() const
{
    // Every value is read from the controls at the time of the call, also from a card that is
    // switched off: the user's choices survive, and the reader has to look at "enabled" first.
    // Choices are given as the texts shown in the boxes.
    const QVariantMap header = {
        {"enabled", header_card->is_on()},
        {"content", header_content->text()},
        {"font_name", header_font->currentText()},
        {"font_size", header_size->value()},
        {"color_name", header_color->currentText()},
        {"bold", header_bold->isChecked()},
        {"italic", header_italic->isChecked()},
        {"alignment", header_alignment->currentText()},
        {"border_style", header_border->currentText()},
        {"top_margin", header_top_margin->value()},
        {"first_page_different", chk_first_page->isChecked()},
        {"odd_even_different", chk_odd_even->isChecked()},
    };
    // Has the five keys of a rule panel plus its own "enabled" and "note".
    const QVariantMap footer = {
        {"enabled", footer_card->is_on()},
        {"page_num_format", footer_format->currentText()},
        {"page_start", footer_start->value()},
        {"page_position", footer_position->currentText()},
        {"font_name", footer_font->currentText()},
        {"font_size", footer_size->value()},
        {"note", footer_note->toPlainText()},
    };
    // One switch for both rules; there is no way to turn on just one of them.
    const QVariantMap rules = {
        {"enabled", rules_card->is_on()},
        {"preface", preface_rule.get_config()},
        {"body", body_rule.get_config()},
    };
    // "enabled" here is the switch of the whole tab and independent of the three inner ones: a
    // header can be on inside a tab that is off. The first-page and odd-even choices appear both
    // here and under "header", read from the same two boxes, so they agree.
    return {
        {"enabled", chk_enabled->isChecked()},
        {"first_page_different", chk_first_page->isChecked()},
        {"odd_even_different", chk_odd_even->isChecked()},
        {"apply_range", apply_range->currentText()},
        {"header", header},
        {"footer", footer},
        {"section_page_rules", rules},
    };
}

}  // namespace quorvane
