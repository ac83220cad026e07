// The body editor's preview: the sample block, the body paragraphs of one
// imported document (read in the background through the document layer),
// and the paragraph selector for "选中段落".
#include "features/body_style_batch/dialog.h"

#include "docx/document.h"
#include "docx/units.h"
#include "core/format/body_service.h"
#include "ui/theme.h"
#include "ui/styled_combo.h"
#include "ui/unit_value_input.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTextCursor>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace quorvane {

namespace {

// The preview's colours from the current theme's palette.
struct PreviewColors {
    QString text_secondary, card_background, input_background, border, selected_background, primary;
    QString text;   // the body colour as the preview shows it
    QString quote;  // the quotation colour as the preview shows it
};

// Reads the theme anew on each call, so a redraw after a theme switch picks up the new palette. A
// key missing from the palette falls back to the fixed colour beside it.
PreviewColors preview_colors(const QString& color_hex, const QString& quote_hex)
{
    const QMap<QString, QString> palette = theme_values();
    PreviewColors c;
    c.text_secondary = palette.value(QStringLiteral("text_secondary"), QStringLiteral("#64748B"));
    c.card_background = palette.value(QStringLiteral("card_background"), QStringLiteral("#FFFFFF"));
    c.input_background = palette.value(QStringLiteral("input_background"), QStringLiteral("#FBFDFF"));
    c.border = palette.value(QStringLiteral("border"), QStringLiteral("#DBE4F0"));
    c.selected_background = palette.value(QStringLiteral("selected_background"), QStringLiteral("#E8F0FE"));
    c.primary = palette.value(QStringLiteral("primary"), QStringLiteral("#1677FF"));
    // Black text on a dark card would vanish: the default colours show in
    // the palette's text colours there, while the record keeps its value.
    const bool dark = current_theme() == QLatin1String("dark");
    const QString body = color_hex.toLower();
    const QString quote = quote_hex.toLower();
    // The test is on the exact default, in its short or long spelling: #010101 is shown as chosen
    // even on a dark theme. A palette without text_primary leaves the chosen colour in place.
    c.text = dark && (body == QLatin1String("#000") || body == QLatin1String("#000000"))
                 ? palette.value(QStringLiteral("text_primary"), color_hex)
                 : color_hex;
    c.quote = dark && (quote == QLatin1String("#666") || quote == QLatin1String("#666666"))
                  ? palette.value(QStringLiteral("text_secondary"), quote_hex)
                  : quote_hex;
    return c;
}

// Maps the record's alignment value to the CSS keyword used by the sample text and the cards
// alike. A value matching none of the three tests is drawn left-aligned.
QString css_alignment(const QString& alignment)
{
    if (alignment == QString::fromUtf8(body::Alignment::CENTER))
        return QStringLiteral("center");
    if (alignment == QString::fromUtf8(body::Alignment::RIGHT))
        return QStringLiteral("right");
    if (alignment == QString::fromUtf8(body::Alignment::JUSTIFY))
        return QStringLiteral("justify");
    return QStringLiteral("left");
}

// A colour shown at `opacity` over `background`: the text view draws no
// transparency, so faded cards blend their text colour instead.
QString faded(const QString& color, const QString& background, double opacity)
{
    // A string that QColor cannot parse is handed back unchanged instead of being blended into a
    // wrong shade.
    const QColor c(color), b(background);
    if (!c.isValid() || !b.isValid())
        return color;
    // The two weights add up to 1, so each channel stays between its two inputs. Black over white
    // at 0.45 gives 255 * 0.55 = 140.25, rounded to 140, which is #8c8c8c; at opacity 1 the text
    // colour comes through as it was.
    auto mix = [&](int x, int y) { return int(std::lround(x * opacity + y * (1 - opacity))); };
    return QColor(mix(c.red(), b.red()), mix(c.green(), b.green()), mix(c.blue(), b.blue())).name();
}

}  // namespace

// One background read. The worker thread fills it and the window's thread looks at the results
// after the thread has finished, so it needs no lock. Both lambdas hold it by shared pointer,
// which keeps it alive until the last of them is gone.
struct BodyStyleBatchEditor::PreviewLoad {
    // Copy of load_generation_ when the read began; a mismatch at the end means another source was
    // chosen meanwhile and the result is dropped.
    int generation = 0;
    QString path;
    QList<QPair<int, QString>> entries;
    // Empty means the read succeeded; that is how _finish_preview_load tells the two outcomes
    // apart.
    QString error;
};

QWidget* BodyStyleBatchEditor::_build_preview_group()
{
    auto* group = new QGroupBox(QStringLiteral("预览"));
    auto* layout = new QVBoxLayout(group);

    source_combo = new QComboBox();
    source_combo->setToolTip(QStringLiteral("选择要预览和挑选段落的文档。"));
    layout->addWidget(source_combo);

    preview_hint = new QLabel(QStringLiteral("导入文档后，这里会显示正文预览和段落选择器。"));
    preview_hint->setObjectName(QStringLiteral("sectionDescription"));
    preview_hint->setWordWrap(true);
    layout->addWidget(preview_hint);

    paragraph_list = new QListWidget();
    paragraph_list->setObjectName(QStringLiteral("bodyParagraphList"));
    // In this mode a plain click toggles one row and leaves the others selected, so no modifier
    // key is needed to pick several paragraphs.
    paragraph_list->setSelectionMode(QAbstractItemView::MultiSelection);
    paragraph_list->setWordWrap(true);
    paragraph_list->setSpacing(6);
    // A long thesis lists thousands of paragraphs: lay them out in batches
    // so that the window stays responsive while the list fills.
    paragraph_list->setLayoutMode(QListView::Batched);
    paragraph_list->setBatchSize(100);
    paragraph_list->setToolTip(QStringLiteral("在这里勾选要修改的正文段落。"));
    layout->addWidget(paragraph_list, 1);

    preview_view = new QTextBrowser();
    preview_view->setObjectName(QStringLiteral("bodyPreviewView"));
    preview_view->setReadOnly(true);
    preview_view->setHtml(QStringLiteral("这里显示正文样式修改预览。"));
    preview_view->setToolTip(QStringLiteral("实时展示当前配置叠加到文档预览后的效果。"));
    // Stretch 2 against the list's 1: the view gets twice the list's share of the spare height.
    layout->addWidget(preview_view, 2);

    zoom_row = new QWidget();
    auto* zoom = new QHBoxLayout(zoom_row);
    zoom->setContentsMargins(0, 0, 0, 0);
    zoom->addWidget(new QLabel(QStringLiteral("缩放")));
    zoom_spin = new QSpinBox();
    zoom_spin->setRange(50, 200);
    zoom_spin->setValue(100);
    zoom_spin->setSuffix(QStringLiteral("%"));
    // Without this, typing 150 would report intermediate values and redraw the whole preview for
    // them; now the change is reported once the entry is complete.
    zoom_spin->setKeyboardTracking(false);
    zoom_spin->setAccelerated(true);
    zoom_spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    zoom_spin->setToolTip(QStringLiteral("调整预览区域缩放比例。"));
    zoom->addWidget(zoom_spin);
    zoom->addStretch();
    layout->addWidget(zoom_row);

    // The connections come after the widgets have their initial values, so setting the zoom to 100
    // above does not start a redraw while the group is half built.
    connect(source_combo, &QComboBox::currentIndexChanged, this, &BodyStyleBatchEditor::_load_preview_source);
    connect(paragraph_list, &QListWidget::itemSelectionChanged, this, &BodyStyleBatchEditor::_on_selection_changed);
    connect(zoom_spin, &QSpinBox::valueChanged, this, &BodyStyleBatchEditor::_refresh_preview);
    // More paragraph cards as the reader reaches the end of those drawn.
    connect(preview_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Drawing starts half a page before the end: with a maximum of 3000 and a page step of
        // 600, at 2700. The appending_ test is needed because replacing or extending the text
        // moves this same scroll bar and would re-enter _append_cards.
        QScrollBar* bar = preview_view->verticalScrollBar();
        if (!appending_ && rendered_cards_ < _preview_paragraph_entries.size() &&
            value >= bar->maximum() - bar->pageStep() / 2)
            _append_cards();
    });
    return group;
}

// ---- source documents -----------------------------------------------------------

void BodyStyleBatchEditor::set_source_files(const QStringList& files)
{
    _source_files = files;
    // Must be read before the box is cleared, since the path is what finds the same document again
    // in the new list.
    const QString previous = source_combo->currentData().toString();
    {
        // Clearing and refilling change the current index several times. With signals blocked
        // these steps start no reads, and the single explicit call below does the loading.
        const QSignalBlocker blocker(source_combo);
        source_combo->clear();
        for (const QString& path : files)
            source_combo->addItem(QFileInfo(path).fileName(), path);
        const int again = source_combo->findData(previous);
        // Keeps the document that was being previewed if it is still listed, otherwise takes the
        // first; an empty list gives -1, which leads to the empty path in _load_preview_source.
        source_combo->setCurrentIndex(again >= 0 ? again : (files.isEmpty() ? -1 : 0));
    }
    _load_preview_source();
}

void BodyStyleBatchEditor::set_has_files(bool has_files)
{
    _has_files = has_files;
    btn_apply->setEnabled(has_files);
    btn_reset->setEnabled(has_files);
    // Losing the files empties the source box, and the load call then resets the preview to its
    // initial state. Gaining files only enables the buttons here; the documents themselves arrive
    // through set_source_files.
    if (!has_files) {
        {
            const QSignalBlocker blocker(source_combo);
            source_combo->clear();
        }
        _load_preview_source();
    }
}

// Drops what the previous document left behind, then starts a read of the current one.
// preview_loaded is emitted at once when there is no path, and otherwise after the read, unless a
// newer call has replaced it.
void BodyStyleBatchEditor::_load_preview_source()
{
    // Makes results still on their way outdated. Their threads are not interrupted; they run to
    // the end and their results are ignored.
    ++load_generation_;
    _preview_paragraph_entries.clear();
    {
        const QSignalBlocker blocker(paragraph_list);
        paragraph_list->clear();
    }
    const QString path = source_combo->currentData().toString();
    if (path.isEmpty()) {
        // An older read may still be running, but its result is no longer wanted, so
        // is_loading_preview() turns false right away.
        loading_ = nullptr;
        preview_hint->setText(QStringLiteral("导入文档后，这里会显示正文预览和段落选择器。"));
        _refresh_preview();
        emit preview_loaded();
        return;
    }
    preview_hint->setText(QStringLiteral("正在读取预览文档：") + QFileInfo(path).fileName() + QStringLiteral("……"));
    // Drawn with no entries, this also sets rendered_cards_ back to 0, so the new document starts
    // with one chunk of cards however far the last one had been scrolled.
    _refresh_preview();

    // The document is opened and scanned on a thread of its own, so that a
    // large or damaged file never blocks the window; only the positions and
    // texts come back.
    auto load = std::make_shared<PreviewLoad>();
    load->generation = load_generation_;
    load->path = path;
    // The lambda captures the load record and not the editor: widgets may be touched on the
    // window's thread alone. Exceptions must be caught inside, because one leaving the thread
    // function would end the program.
    QThread* thread = QThread::create([load] {
        try {
            auto document = docx::Document::open(load->path);
            for (const BodyParagraphEntry& entry : collect_body_paragraph_entries(*document, BodyRangeConfig()))
                load->entries.append({entry.first, entry.second.text()});
        } catch (const docx::DocxError& e) {
            // A failure halfway through the scan may leave some entries behind; a failed read must
            // not pass on a partial list.
            load->entries.clear();
            load->error = e.message();
        } catch (const std::exception& e) {
            load->entries.clear();
            load->error = QString::fromUtf8(e.what());
        }
    });
    // Holds superseded threads too, until each finishes and removes itself, while loading_ points
    // at the latest read.
    threads_.append(thread);
    loading_ = thread;
    // With the editor as context, the lambda runs on the editor's thread although the signal comes
    // from the worker. Connecting before start() ensures that even a very short read is not
    // missed.
    connect(thread, &QThread::finished, this, [this, thread, load] {
        threads_.removeAll(thread);
        thread->deleteLater();
        // A newer read may have taken over loading_, so it is cleared just for its own thread.
        // This happens before _finish_preview_load, so receivers of preview_loaded already see
        // is_loading_preview() as false.
        if (loading_ == thread)
            loading_ = nullptr;
        if (load->generation == load_generation_)
            _finish_preview_load(load);
    });
    thread->start();
}

// Runs on the window's thread for the current generation only. On failure the entries stay empty,
// as _load_preview_source left them, and the hint shows the error.
void BodyStyleBatchEditor::_finish_preview_load(const std::shared_ptr<PreviewLoad>& load)
{
    const QString name = QFileInfo(load->path).fileName();
    if (!load->error.isEmpty()) {
        preview_hint->setText(QStringLiteral("无法读取预览文档：") + load->error);
        _refresh_preview();
        emit preview_loaded();
        return;
    }
    _preview_paragraph_entries = load->entries;
    preview_hint->setText(QStringLiteral("当前预览：") + name + QStringLiteral("。共识别到 ") +
                          QString::number(load->entries.size()) + QStringLiteral(" 段正文，可直接挑选。"));
    {
        const QSignalBlocker blocker(paragraph_list);
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        int number = 1;
        for (const auto& [position, text] : std::as_const(_preview_paragraph_entries)) {
            // The row gets runs of white space folded to one blank, so a paragraph with line
            // breaks or tabs reads as continuous text; the tooltip keeps the inner breaks.
            QString shown = text;
            shown.replace(blanks, QStringLiteral(" "));
            shown = shown.trimmed();
            const QString stripped = text.trimmed();
            auto* item = new QListWidgetItem(
                QString::number(number++) + QStringLiteral(". ") + (shown.isEmpty() ? QStringLiteral("（空段落）") : shown));
            // The position identifies the paragraph, while the number shown just counts rows from
            // 1: a first entry at position 7 is listed as "1." and stores 7. _append_cards reads
            // this value back.
            item->setData(Qt::UserRole, position);
            item->setToolTip(stripped.isEmpty() ? QStringLiteral("（空段落）") : stripped);
            paragraph_list->addItem(item);
        }
    }
    _refresh_preview();
    emit preview_loaded();
}

void BodyStyleBatchEditor::_on_selection_changed()
{
    // Picking a paragraph implies the selected-paragraphs range, so the range box is switched
    // over. Returning then avoids a second redraw. Clearing the selection does not switch the
    // range back.
    if (!paragraph_list->selectedItems().isEmpty() &&
        range_combo->currentText() != QString::fromUtf8(body::RangeMode::SELECTED)) {
        range_combo->setCurrentText(QString::fromUtf8(body::RangeMode::SELECTED));  // redraws
        return;
    }
    _refresh_preview();
}

// ---- drawing ----------------------------------------------------------------------

void BodyStyleBatchEditor::_refresh_preview()
{
    // Controls built earlier can signal a change before the preview group exists.
    if (!preview_view)
        return;
    const BodyStyleConfig style = get_style_config();
    const PreviewColors colors = preview_colors(style.color_hex, _quote_color_hex);
    // For example, a size of 12 gives 12 / 0.75 = 16 pixels at 100 percent zoom; 10.5 gives 14,
    // and at 50 percent 7, which is raised to the minimum of 8. _append_cards repeats this
    // formula, and the two must agree for sample and cards to match in size.
    const int pixels = std::max(8, int(std::floor(style.font_size_px / 0.75 * zoom_spin->value() / 100.0)));
    const QString font = style.font_name.toHtmlEscaped();
    const QString text_style = QStringLiteral("font-family:'%1'; font-size:%2px; line-height:%3%; color:%4; text-align:%5;")
                                   .arg(font)
                                   .arg(pixels)
                                   .arg(int(std::lround(style.line_spacing * 100)))
                                   .arg(colors.text, css_alignment(style.alignment));
    QString indent;
    // The first-line indent is imitated with non-breaking spaces, 1.25 per millimetre: 8 mm gives
    // 10 of them. Other indent modes add nothing to the sample.
    if (style.indent_mode == QString::fromUtf8(body::IndentMode::FIRST_LINE))
        indent = QStringLiteral("&nbsp;").repeated(int(std::lround(style.indent_mm * 1.25)));

    QString first = QStringLiteral("这是正文预览文字，应用后仅修改正文段落，不影响标题、表格和题注。");
    if (!style.keywords.isEmpty())
        first += QStringLiteral(" 重点内容：") + style.keywords.first().toHtmlEscaped();
    QString html;
    html += QStringLiteral("<p style=\"%1 margin-bottom:10px;\">%2%3</p>").arg(text_style, indent, first);
    html += QStringLiteral("<p style=\"%1\">%2%3</p>")
                .arg(text_style, indent, QStringLiteral("第二段正文用于确认所有正文段落都会应用相同样式。"));
    html += QStringLiteral("<p style=\"font-family:'%1'; font-size:%2px; color:%3;\">引用/注释预览：与正文颜色区分。</p>")
                .arg(font)
                .arg(pixels)
                .arg(colors.quote);
    html += QStringLiteral("<hr/>");
    if (_preview_paragraph_entries.isEmpty())
        html += QStringLiteral("<p style=\"color:%1;\">尚未加载文档预览。导入 Word 文档后，可在这里查看正文并选择段落。</p>")
                    .arg(colors.text_secondary);

    // Keep the reader's place: redraw as many cards as were drawn before.
    const int scroll = preview_view->verticalScrollBar()->value();
    // Read before the reset below. With 120 cards drawn, the loop appends two chunks of 60; with
    // none drawn yet, it appends one.
    const int cards = std::max(rendered_cards_, PREVIEW_CHUNK);
    // setHtml moves the scroll bar, and without the flag its handler could append cards while
    // rendered_cards_ still describes the old text.
    appending_ = true;
    preview_view->setHtml(html);
    rendered_cards_ = 0;
    appending_ = false;
    if (!_preview_paragraph_entries.isEmpty()) {
        while (rendered_cards_ < std::min<int>(cards, int(_preview_paragraph_entries.size())))
            _append_cards();
        // The flag is off again here, so if the restored place lies near the end, the scroll
        // handler may add the next chunk.
        preview_view->verticalScrollBar()->setValue(scroll);
    }
}

QString BodyStyleBatchEditor::_card_html(int number, const QString& text, const BodyStyleConfig& style, int pixels,
                                         bool selected, bool selected_mode) const
{
    const PreviewColors colors = preview_colors(style.color_hex, _quote_color_hex);
    QString background = colors.card_background;
    QString border = colors.border;
    double opacity = 1.0;
    // A picked card is highlighted in any range mode. Unpicked cards fade only when the range is
    // the selected paragraphs, since otherwise being unpicked does not exclude them.
    if (selected) {
        background = colors.selected_background;
        border = colors.primary;
    } else if (selected_mode) {
        background = colors.input_background;
        opacity = 0.45;
    }
    const QString stripped = text.trimmed();
    // The paragraph text goes in with the last arg() call, which fills its placeholders in one
    // pass, so a "%1" inside a document's text is shown as it stands.
    return QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"10\" border=\"1\" "
                          "style=\"border-style:solid; border-color:%1; background-color:%2; margin-top:10px;\">"
                          "<tr><td><p style=\"font-size:12px; color:%3;\">正文段落 %4</p>"
                          "<p style=\"font-family:'%5'; font-size:%6px; line-height:%7%; color:%8; text-align:%9;\">%10</p>"
                          "</td></tr></table>")
        .arg(border, background, faded(colors.text_secondary, background, opacity))
        .arg(number)
        .arg(style.font_name.toHtmlEscaped())
        .arg(pixels)
        .arg(int(std::lround(style.line_spacing * 100)))
        .arg(faded(colors.text, background, opacity), css_alignment(style.alignment),
             stripped.isEmpty() ? QStringLiteral("（空段落）") : stripped.toHtmlEscaped());
}

void BodyStyleBatchEditor::_append_cards()
{
    const int total = int(_preview_paragraph_entries.size());
    if (rendered_cards_ >= total)
        return;
    appending_ = true;
    // The last chunk may be short: 130 entries are drawn up to 60, 120 and then 130.
    const int end = std::min(total, rendered_cards_ + PREVIEW_CHUNK);
    const BodyStyleConfig style = get_style_config();
    const int pixels = std::max(8, int(std::floor(style.font_size_px / 0.75 * zoom_spin->value() / 100.0)));
    const bool selected_mode = range_combo->currentText() == QString::fromUtf8(body::RangeMode::SELECTED);
    // Picked rows are collected once as a set of positions, so each card needs one lookup instead
    // of a search through the selection.
    QSet<int> selected;
    for (QListWidgetItem* item : paragraph_list->selectedItems())
        selected.insert(item->data(Qt::UserRole).toInt());
    QString html;
    for (int i = rendered_cards_; i < end; ++i) {
        // Cards are numbered by index from 1, which matches the row numbers in the list; the
        // selection is matched by position instead.
        const auto& [position, text] = _preview_paragraph_entries[i];
        html += _card_html(i + 1, text, style, pixels, selected.contains(position), selected_mode);
    }
    const int scroll = preview_view->verticalScrollBar()->value();
    // A separate cursor on the document adds the cards at the end without moving the view's own
    // cursor. The scroll value is put back while appending_ is still set, so that restoring it
    // cannot start another append.
    QTextCursor cursor(preview_view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertHtml(html);
    preview_view->verticalScrollBar()->setValue(scroll);
    rendered_cards_ = end;
    appending_ = false;
}

}  // namespace quorvane
