// The body text editor: its settings tabs, the records they build, and the
// "应用"/"取消" buttons. The preview lives in dialog_preview.cpp.
#include "features/body_style_batch/dialog.h"

#include "docx/units.h"
#include "ui/reflow_row.h"
#include "ui/styled_combo.h"
#include "ui/unit_value_input.h"

#include <QCheckBox>
#include <QColor>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane {

namespace {

// Fixed pixel sizes shared by the fields of all three tabs, so that the rows of a form line up
// whatever widget they hold.
constexpr int FIELD_WIDTH = 248;
constexpr int FIELD_HEIGHT = 38;
constexpr int LABEL_WIDTH = 72;
const char* SPIN_TOOLTIP = "可点击右侧箭头调整，也可直接输入数值后回车确认。";
const QStringList LINE_SPACINGS = {"1.0", "1.15", "1.25", "1.4", "1.5", "1.75", "2.0", "2.5", "3.0"};
// Paragraph spacing can be given in lines ("行") or left automatic ("自动"); the indent list below
// has characters ("字符") in their place. The default units "磅" and "字符" are named again where the
// inputs are built and in _on_reset.
const QStringList SPACING_UNITS = {"磅", "英寸", "厘米", "毫米", "行", "自动"};
const QStringList INDENT_UNITS = {"磅", "英寸", "厘米", "毫米", "字符"};

// Cuts at ',' and trims each piece; pieces left empty are dropped, so " a, ,b," gives "a" and "b"
// and an empty field gives an empty list. Order and duplicates are kept.
QStringList split_keywords(const QString& text)
{
    QStringList out;
    for (const QString& piece : text.split(u',')) {
        const QString stripped = piece.trimmed();
        if (!stripped.isEmpty())
            out << stripped;
    }
    return out;
}

// The layout is installed on `page`, which then owns it and becomes the parent of the widgets the
// rows add.
QFormLayout* make_form(QWidget* page)
{
    auto* form = new QFormLayout(page);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setVerticalSpacing(12);
    form->setHorizontalSpacing(8);
    return form;
}

// Adds a colon unless the text already ends in an ASCII or a full-width one (U+FF1A). The label
// has no parent until addRow places it in a form.
QLabel* form_label(const QString& text)
{
    const bool has_colon = text.endsWith(u':') || text.endsWith(QChar(0xFF1A));
    auto* label = new QLabel(has_colon ? text : text + QStringLiteral(":"));
    label->setFixedWidth(LABEL_WIDTH);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// Hands back the same pointer in its own type, so a widget can be made, sized and stored in its
// member in one expression.
template <typename W>
W* sized(W* widget, int width = FIELD_WIDTH)
{
    widget->setFixedSize(width, FIELD_HEIGHT);
    return widget;
}

QSpinBox* number_box(int minimum, int maximum, int value, int width)
{
    auto* spin = new QSpinBox();
    // The range comes before the value: setValue clamps to the range in force, and a new spin box
    // stops at 99.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    // Without keyboard tracking valueChanged waits until the entry is finished: typing 120
    // refreshes the preview once, not for 1, 12 and 120.
    spin->setKeyboardTracking(false);
    spin->setAccelerated(true);
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    spin->setToolTip(QString::fromUtf8(SPIN_TOOLTIP));
    spin->setFixedSize(width, FIELD_HEIGHT);
    return spin;
}

}  // namespace

// ---- font box ------------------------------------------------------------------

const QStringList& SearchableFontComboBox::PREFERRED_FONTS()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList fonts = {"宋体", "黑体", "微软雅黑", "仿宋", "楷体", "Arial", "Times New Roman", "Calibri"};
    return fonts;
}

SearchableFontComboBox::SearchableFontComboBox(QWidget* parent) : QComboBox(parent)
{
    // The preferred fonts come first, in their own order, and are listed whether or not the system
    // has them; the other installed families follow without duplicates. all_fonts_ remains the
    // full list that filtering starts from and showPopup restores.
    all_fonts_ = PREFERRED_FONTS();
    for (const QString& family : QFontDatabase::families())
        if (!all_fonts_.contains(family))
            all_fonts_ << family;
    setEditable(true);
    // Text typed and confirmed with Return must not become an item: the item count is how
    // showPopup tells a filtered list from the full one.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(14);
    setToolTip(QStringLiteral("点击选择系统字体；也可直接输入关键词筛选字体。字体列表来自当前系统字体库，和 Word 可用字体保持一致。"));
    addItems(all_fonts_);
    const int start = findText(QStringLiteral("宋体"));
    setCurrentIndex(start >= 0 ? start : 0);
    // textEdited reports the user's edits only, so the setEditText calls in _filter and showPopup
    // do not start the filter again.
    connect(lineEdit(), &QLineEdit::textEdited, this, &SearchableFontComboBox::_filter);
}

// Rebuilds the items from all_fonts_ on each edit, never from the list already filtered, so
// deleting a character brings fonts back. Matching ignores case and looks anywhere in the name:
// "roman" finds "Times New Roman". Blank text matches every font.
void SearchableFontComboBox::_filter(const QString& typed)
{
    const QString needle = typed.trimmed();
    QStringList matches;
    for (const QString& font : all_fonts_)
        if (needle.isEmpty() || font.contains(needle, Qt::CaseInsensitive))
            matches << font;
    {
        // Clearing and refilling would report passing states, such as an empty text or the first
        // match, as if the user had chosen them.
        const QSignalBlocker blocker(this);
        clear();
        addItems(matches);
        // Filling an empty combo box selects its first item and puts that name in the edit field.
        // Dropping the selection and setting the typed text again, untrimmed, keeps what the user
        // wrote.
        setCurrentIndex(-1);
        setEditText(typed);
    }
    // Sent by hand because the blocker held back the combo's own signals. The editor listens to
    // this one to remember the last font name and refresh the preview.
    emit editTextChanged(typed);
    if (!matches.isEmpty()) {
        // Tells showPopup that this call comes from the filter, so it shows the matches instead of
        // restoring the full list.
        filtering_ = true;
        showPopup();
        filtering_ = false;
        // The pop-up takes the focus; typing goes on in the edit field.
        lineEdit()->setFocus();
    }
}

// Opened by the user, the list offers every font again, even after typing has narrowed it. The
// text in the edit field survives the refill.
void SearchableFontComboBox::showPopup()
{
    // A count that differs from the full list means the items are filtered. A filter that matched
    // everything left the full list in place and needs no refill.
    if (!filtering_ && count() != all_fonts_.size()) {
        // Taken before clear(), which empties the edit field as well.
        const QString text = currentText();
        const QSignalBlocker blocker(this);
        clear();
        addItems(all_fonts_);
        // A partly typed name such as "Ari" is no item, so findText gives -1 and nothing is
        // selected; the next line still puts the text back.
        setCurrentIndex(findText(text));
        setEditText(text);
    }
    QComboBox::showPopup();
}

// ---- editor ----------------------------------------------------------------------

BodyStyleBatchEditor::BodyStyleBatchEditor(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bodyStyleBatchEditor"));
    // Must come first: the calls after it use the widgets it creates. The range controls then need
    // one explicit update, since no signal has reported the initial mode.
    _build_ui();
    _update_range_controls();
    set_has_files(false);
    _refresh_preview();
}

BodyStyleBatchEditor::~BodyStyleBatchEditor()
{
    // A preview document being read must finish before its receiver goes.
    for (QThread* thread : threads_) {
        // The order matters: disconnecting first keeps a finishing thread from calling into an
        // editor that is being torn down, and wait() must return before the delete, because
        // destroying a QThread that still runs aborts the program.
        thread->disconnect(this);
        thread->wait();
        delete thread;
    }
}

// Replaces the modal exec() of the editor's message boxes, for callers that must not block on one.
// An empty function brings exec() back.
void BodyStyleBatchEditor::set_box_runner(std::function<void(QMessageBox&)> runner)
{
    box_runner_ = std::move(runner);
}

void BodyStyleBatchEditor::_show_box(QMessageBox& box)
{
    if (box_runner_)
        box_runner_(box);
    else
        box.exec();
}

void BodyStyleBatchEditor::_build_ui()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    root->setSpacing(8);

    // The settings beside the preview, or above it on a narrow window.
    auto* row_widget = new QWidget(this);
    auto* row = new QHBoxLayout(row_widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("bodyStyleTabs"));
    tabs->addTab(_build_range_tab(), QStringLiteral("修改范围"));
    tabs->addTab(_build_style_tab(), QStringLiteral("基础样式"));
    tabs->addTab(_build_special_tab(), QStringLiteral("特殊格式"));
    // The settings and the preview share the width 3 to 2.
    row->addWidget(tabs, 3);
    row->addWidget(_build_preview_group(), 2);
    root->addWidget(row_widget, 1);
    reflow_box(row_widget, row);

    auto* buttons = new QDialogButtonBox(this);
    // The roles only place the buttons. The work hangs on each button's clicked signal below; the
    // box's accepted and rejected signals are not connected, so "取消" resets the settings and
    // closes nothing.
    btn_apply = buttons->addButton(QStringLiteral("应用"), QDialogButtonBox::AcceptRole);
    btn_apply->setToolTip(QStringLiteral("应用当前正文样式配置。"));
    btn_reset = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    btn_reset->setToolTip(QStringLiteral("重置为当前默认正文样式。"));
    connect(btn_apply, &QPushButton::clicked, this, &BodyStyleBatchEditor::_on_apply);
    connect(btn_reset, &QPushButton::clicked, this, &BodyStyleBatchEditor::_on_reset);
    root->addWidget(buttons);
}

QWidget* BodyStyleBatchEditor::_build_range_tab()
{
    auto* page = new QWidget();
    auto* form = make_form(page);

    range_combo = sized(new QComboBox());
    // The item text is itself the mode: get_range_config stores it in the record and
    // _update_range_controls compares it with the RangeMode constants.
    range_combo->addItems(body::RangeMode::values());
    range_combo->setToolTip(QStringLiteral("默认自动识别全文正文，并排除标题、表格、题注等非正文元素。"));
    form->addRow(form_label(QStringLiteral("修改范围")), range_combo);

    range_hint = new QLabel();
    range_hint->setObjectName(QStringLiteral("sectionDescription"));
    range_hint->setWordWrap(true);
    range_hint->setMinimumHeight(30);
    form->addRow(range_hint);

    // One container for both spin boxes and the word between them, so the page range is shown or
    // hidden as a unit. Its label sits in the form's other column and is kept in page_label to be
    // switched along with it.
    page_row = new QWidget();
    auto* pages = new QHBoxLayout(page_row);
    pages->setContentsMargins(0, 0, 0, 0);
    page_start_spin = number_box(1, 9999, 1, 160);
    page_end_spin = number_box(1, 9999, 1, 160);
    pages->addWidget(page_start_spin);
    pages->addWidget(new QLabel(QStringLiteral("至")));
    pages->addWidget(page_end_spin);
    pages->addStretch();
    page_label = form_label(QStringLiteral("页码范围"));
    form->addRow(page_label, page_row);

    exclude_edit = sized(new QLineEdit());
    exclude_edit->setPlaceholderText(QStringLiteral("多个关键词用逗号分隔"));
    exclude_edit->setToolTip(QStringLiteral("命中这些关键词的段落将被排除。"));
    form->addRow(form_label(QStringLiteral("排除内容")), exclude_edit);

    // Connected after the items are filled in, so nothing fires while the tabs are being built:
    // the handler also uses paragraph_list, preview_view and zoom_row, which this function does
    // not create. The controls are switched before the preview is refreshed.
    connect(range_combo, &QComboBox::currentTextChanged, this, [this] {
        _update_range_controls();
        _refresh_preview();
    });
    connect(page_start_spin, &QSpinBox::valueChanged, this, &BodyStyleBatchEditor::_refresh_preview);
    connect(page_end_spin, &QSpinBox::valueChanged, this, &BodyStyleBatchEditor::_refresh_preview);
    connect(exclude_edit, &QLineEdit::textChanged, this, &BodyStyleBatchEditor::_refresh_preview);
    return page;
}

QWidget* BodyStyleBatchEditor::_build_style_tab()
{
    auto* page = new QWidget();
    auto* form = make_form(page);

    font_combo = sized(new SearchableFontComboBox());
    form->addRow(form_label(QStringLiteral("字体")), font_combo);
    size_combo = new WordSizeComboBox();
    // The same starting size as in _on_reset. The defaults are written out both here and there, so
    // a change to one needs the same change to the other.
    size_combo->set_value(12);
    form->addRow(form_label(QStringLiteral("字号")), size_combo);
    line_spacing_combo = new StyledComboBox();
    line_spacing_combo->addItems(LINE_SPACINGS);
    line_spacing_combo->setCurrentText(QStringLiteral("1.5"));
    form->addRow(form_label(QStringLiteral("行间距")), line_spacing_combo);
    space_before_input = new UnitValueInput(SPACING_UNITS, QStringLiteral("磅"), 0.0, FIELD_WIDTH, 0.42);
    form->addRow(form_label(QStringLiteral("段前")), space_before_input);
    space_after_input = new UnitValueInput(SPACING_UNITS, QStringLiteral("磅"), 0.0, FIELD_WIDTH, 0.42);
    form->addRow(form_label(QStringLiteral("段后")), space_after_input);
    alignment_combo = new StyledComboBox();
    alignment_combo->addItems(body::Alignment::values());
    alignment_combo->setCurrentText(QString::fromUtf8(body::Alignment::LEFT));
    form->addRow(form_label(QStringLiteral("对齐方式")), alignment_combo);
    color_button = sized(new QPushButton(QStringLiteral("选择颜色")));
    form->addRow(form_label(QStringLiteral("正文颜色")), color_button);

    // Remembers the last text that was not blank, for get_style_config to use when the box is
    // emptied. Partly typed names count too: after "Ari" is typed and deleted, "Ari" is what
    // remains.
    connect(font_combo, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!text.trimmed().isEmpty())
            _last_font_name = text.trimmed();
        _refresh_preview();
    });
    connect(size_combo, &QComboBox::currentIndexChanged, this, &BodyStyleBatchEditor::_refresh_preview);
    connect(line_spacing_combo, &QComboBox::currentIndexChanged, this, &BodyStyleBatchEditor::_refresh_preview);
    connect(alignment_combo, &QComboBox::currentIndexChanged, this, &BodyStyleBatchEditor::_refresh_preview);
    connect(space_before_input, &UnitValueInput::value_changed, this, &BodyStyleBatchEditor::_refresh_preview);
    connect(space_after_input, &UnitValueInput::value_changed, this, &BodyStyleBatchEditor::_refresh_preview);
    // The member is passed by reference, so _choose_color writes the result straight into it; the
    // two colour buttons of the special tab work the same way.
    connect(color_button, &QPushButton::clicked, this,
            [this] { _choose_color(_color_hex, QStringLiteral("选择正文颜色")); });
    return page;
}

QWidget* BodyStyleBatchEditor::_build_special_tab()
{
    auto* page = new QWidget();
    auto* form = make_form(page);

    indent_mode_combo = sized(new QComboBox());
    indent_mode_combo->addItems(body::IndentMode::values());
    indent_mode_combo->setCurrentText(QString::fromUtf8(body::IndentMode::FIRST_LINE));
    form->addRow(form_label(QStringLiteral("段落缩进")), indent_mode_combo);
    indent_scope_combo = sized(new QComboBox());
    indent_scope_combo->addItems(body::IndentScope::values());
    indent_scope_combo->setCurrentText(QString::fromUtf8(body::IndentScope::ALL));
    form->addRow(form_label(QStringLiteral("缩进范围")), indent_scope_combo);
    // The distance is in millimetres although the box shows characters: _on_reset passes the same
    // 7.4 to set_mm_value.
    indent_input = new UnitValueInput(INDENT_UNITS, QStringLiteral("字符"), 7.4, FIELD_WIDTH, 0.42);
    indent_input->setToolTip(QStringLiteral("默认 2 字符，约等于常见正文首行缩进。"));
    form->addRow(form_label(QStringLiteral("缩进距离")), indent_input);
    keywords_edit = sized(new QLineEdit());
    keywords_edit->setPlaceholderText(QStringLiteral("多个关键词用逗号分隔"));
    form->addRow(form_label(QStringLiteral("重点关键词")), keywords_edit);

    auto* styles = new QWidget();
    auto* styles_row = new QHBoxLayout(styles);
    styles_row->setContentsMargins(0, 0, 0, 0);
    chk_keyword_bold = new QCheckBox(QStringLiteral("加粗"));
    chk_keyword_italic = new QCheckBox(QStringLiteral("斜体"));
    chk_keyword_underline = new QCheckBox(QStringLiteral("下划线"));
    styles_row->addWidget(chk_keyword_bold);
    styles_row->addWidget(chk_keyword_italic);
    styles_row->addWidget(chk_keyword_underline);
    styles_row->addStretch();
    form->addRow(form_label(QStringLiteral("关键词样式")), styles);

    keyword_color_button = sized(new QPushButton(QStringLiteral("选择重点颜色")));
    form->addRow(form_label(QStringLiteral("重点颜色")), keyword_color_button);
    list_mode_combo = sized(new QComboBox());
    list_mode_combo->addItems(body::ListMode::values());
    list_mode_combo->setCurrentText(QString::fromUtf8(body::ListMode::TO_BODY));
    form->addRow(form_label(QStringLiteral("列表样式")), list_mode_combo);
    quote_color_button = sized(new QPushButton(QStringLiteral("选择引用/注释颜色")));
    form->addRow(form_label(QStringLiteral("引用/注释")), quote_color_button);

    // Connected once the defaults are set, so choosing them above causes no refresh.
    for (QComboBox* combo : {indent_mode_combo, indent_scope_combo, list_mode_combo})
        connect(combo, &QComboBox::currentIndexChanged, this, &BodyStyleBatchEditor::_refresh_preview);
    connect(indent_input, &UnitValueInput::value_changed, this, &BodyStyleBatchEditor::_refresh_preview);
    connect(keywords_edit, &QLineEdit::textChanged, this, &BodyStyleBatchEditor::_refresh_preview);
    for (QCheckBox* box : {chk_keyword_bold, chk_keyword_italic, chk_keyword_underline})
        connect(box, &QCheckBox::toggled, this, &BodyStyleBatchEditor::_refresh_preview);
    connect(keyword_color_button, &QPushButton::clicked, this,
            [this] { _choose_color(_keyword_color_hex, QStringLiteral("选择重点内容颜色")); });
    connect(quote_color_button, &QPushButton::clicked, this,
            [this] { _choose_color(_quote_color_hex, QStringLiteral("选择引用/注释颜色")); });
    return page;
}

// Matches the visible controls to the range mode. The page row shows only for a page range; for
// selected paragraphs the checkable list and the preview with its zoom row swap places. Runs after
// the build, on each mode change and at the end of a reset, when the combo's signal is blocked.
void BodyStyleBatchEditor::_update_range_controls()
{
    const QString mode = range_combo->currentText();
    const bool pages = mode == QString::fromUtf8(body::RangeMode::PAGE_RANGE);
    const bool selected = mode == QString::fromUtf8(body::RangeMode::SELECTED);
    page_row->setVisible(pages);
    page_row->setEnabled(pages);
    page_label->setVisible(pages);
    page_label->setEnabled(pages);
    paragraph_list->setVisible(selected);
    paragraph_list->setEnabled(selected);
    preview_view->setVisible(!selected);
    zoom_row->setVisible(!selected);
    QString hint;
    if (mode == QString::fromUtf8(body::RangeMode::ALL_BODY))
        hint = QStringLiteral("“全文正文”会自动排除标题、表格、题注等非正文内容。");
    else if (selected)
        hint = QStringLiteral("从右侧预览文档中勾选需要修改的正文段落。");
    else if (pages)
        hint = QStringLiteral("填写需要处理的起始页和结束页。");
    else
        hint = QStringLiteral("保留排除内容输入框，你可以继续按关键词排除不想修改的正文。");
    range_hint->setText(hint);
}

// ---- records ---------------------------------------------------------------------

BodyRangeConfig BodyStyleBatchEditor::get_range_config() const
{
    // Every field is filled whatever the mode, including page numbers and selections whose
    // controls are hidden, so a reader of the record must go by `mode`.
    BodyRangeConfig range;
    range.mode = range_combo->currentText();
    range.page_start = page_start_spin->value();
    range.page_end = page_end_spin->value();
    QList<int> indices;
    // Each list item carries its paragraph's index under UserRole. selectedItems() promises no
    // document order, hence the sort below.
    for (QListWidgetItem* item : paragraph_list->selectedItems())
        indices << item->data(Qt::UserRole).toInt();
    std::sort(indices.begin(), indices.end());
    range.selected_paragraph_indices = indices;
    range.exclude_keywords = split_keywords(exclude_edit->text());
    return range;
}

BodyStyleConfig BodyStyleBatchEditor::get_style_config() const
{
    BodyStyleConfig style;
    style.font_size_px = size_combo->value();
    style.line_spacing = line_spacing_combo->currentText().toDouble();
    // The size is taken as points here, whatever the field's name says: 12 at a spacing of 1.5
    // gives 12 * 25.4 / 72 * 1.5 = 6.35 mm. Both spacing inputs get this height before mm_value()
    // is read below, so a distance counted in lines goes by the current size and spacing. Though
    // const, this method therefore changes the state of those two widgets.
    const double line_mm = style.font_size_px * docx::units::MM_PER_PT * style.line_spacing;
    space_before_input->set_line_height_mm(line_mm);
    space_after_input->set_line_height_mm(line_mm);

    // An emptied font box keeps the last font it named: an empty name would
    // be written into every body run.
    const QString font = font_combo->currentText().trimmed();
    style.font_name = font.isEmpty() ? _last_font_name : font;
    style.space_before_mm = space_before_input->mm_value();
    style.space_after_mm = space_after_input->mm_value();
    style.alignment = alignment_combo->currentText();
    // The three colours come from members, not from widgets: the buttons only open the dialog that
    // sets them.
    style.color_hex = _color_hex;
    style.indent_mode = indent_mode_combo->currentText();
    style.indent_scope = indent_scope_combo->currentText();
    style.indent_mm = indent_input->mm_value();
    style.keywords = split_keywords(keywords_edit->text());
    style.keyword_bold = chk_keyword_bold->isChecked();
    style.keyword_italic = chk_keyword_italic->isChecked();
    style.keyword_underline = chk_keyword_underline->isChecked();
    style.keyword_color_hex = _keyword_color_hex;
    style.list_mode = list_mode_combo->currentText();
    style.quote_color_hex = _quote_color_hex;
    return style;
}

QStringList BodyStyleBatchEditor::validation_messages() const
{
    // The range's messages come before the style's; an empty list means that both records may be
    // applied.
    return get_range_config().validate() + get_style_config().validate();
}

void BodyStyleBatchEditor::_choose_color(QString& target, const QString& title)
{
    // A cancelled dialog returns an invalid colour, which leaves `target` and the preview as they
    // were.
    const QColor chosen = QColorDialog::getColor(QColor(target), this, title);
    if (!chosen.isValid())
        return;
    // Stored as "#rrggbb" in lower case without alpha, the same form as the defaults in _on_reset.
    target = chosen.name(QColor::HexRgb).toLower();
    _refresh_preview();
}

void BodyStyleBatchEditor::_on_apply()
{
    // Nothing is emitted while a message stands: the user sees them all in one box and the
    // settings stay as entered.
    const QStringList messages = validation_messages();
    if (!messages.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("参数错误"), messages.join(QStringLiteral("<br>")),
                        QMessageBox::Ok, this);
        // The messages are joined with <br>, which breaks lines only in rich text.
        box.setTextFormat(Qt::RichText);
        _show_box(box);
        return;
    }
    // The records are read from the widgets a second time, with no event handled since the check,
    // so they hold the values just validated. The editor changes no document itself; that is left
    // to whoever receives the signal.
    emit apply_requested(get_range_config(), get_style_config());
}

void BodyStyleBatchEditor::_on_reset()
{
    {
        // One redraw at the end instead of one per control.
        const QSignalBlocker b1(range_combo), b2(page_start_spin), b3(page_end_spin), b4(exclude_edit),
            b5(font_combo), b6(size_combo), b7(line_spacing_combo), b8(space_before_input), b9(space_after_input),
            b10(alignment_combo), b11(indent_mode_combo), b12(indent_scope_combo), b13(indent_input),
            b14(keywords_edit), b15(chk_keyword_bold), b16(chk_keyword_italic), b17(chk_keyword_underline),
            b18(list_mode_combo), b19(paragraph_list);
        range_combo->setCurrentText(QString::fromUtf8(body::RangeMode::ALL_BODY));
        page_start_spin->setValue(1);
        page_end_spin->setValue(1);
        paragraph_list->clearSelection();
        exclude_edit->clear();
        // The box may still hold a filtered list, say only "Arial"; then findText gives -1 and the
        // name is set as edit text alone.
        const int song = font_combo->findText(QStringLiteral("宋体"));
        if (song >= 0)
            font_combo->setCurrentIndex(song);
        font_combo->setEditText(QStringLiteral("宋体"));
        // Set by hand, because the blocked combo does not send the editTextChanged that normally
        // records it.
        _last_font_name = QStringLiteral("宋体");
        size_combo->set_value(12);
        line_spacing_combo->setCurrentText(QStringLiteral("1.5"));
        for (UnitValueInput* input : {space_before_input, space_after_input}) {
            // The unit goes back to its default too, so a user who had switched to "厘米" sees
            // points again.
            input->set_unit(QStringLiteral("磅"));
            input->set_mm_value(0);
        }
        alignment_combo->setCurrentText(QString::fromUtf8(body::Alignment::LEFT));
        indent_mode_combo->setCurrentText(QString::fromUtf8(body::IndentMode::FIRST_LINE));
        indent_scope_combo->setCurrentText(QString::fromUtf8(body::IndentScope::ALL));
        indent_input->set_unit(QStringLiteral("字符"));
        indent_input->set_mm_value(7.4);
        keywords_edit->clear();
        chk_keyword_bold->setChecked(false);
        chk_keyword_italic->setChecked(false);
        chk_keyword_underline->setChecked(false);
        list_mode_combo->setCurrentText(QString::fromUtf8(body::ListMode::TO_BODY));
    }
    // Plain strings that send no signal, so they need no blocker and can be set outside the block.
    _color_hex = QStringLiteral("#000000");
    _keyword_color_hex = QStringLiteral("#000000");
    _quote_color_hex = QStringLiteral("#666666");
    // The blocked range combo did not run its handler, so the controls are switched here. The
    // blockers ended with the block above, and this is the one refresh that stands for all the
    // changes.
    _update_range_controls();
    _refresh_preview();
}

}  // namespace quorvane
