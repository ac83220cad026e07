#pragma once
// The "正文格式" tab: settings that build the body records, and a preview of
// them on sample text and on the body paragraphs of one imported document,
// where single paragraphs can be picked for "选中段落".

#include "core/format/body_models.h"

#include <QComboBox>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QPushButton;
class QSpinBox;
class QTextBrowser;
class QThread;
class QWidget;

namespace quorvane {

class StyledComboBox;
class UnitValueInput;
class WordSizeComboBox;

// An editable font box: the common Chinese and Latin fonts first, then every
// family installed; typing narrows the list to the names containing the text.
class SearchableFontComboBox : public QComboBox {
    Q_OBJECT
public:
    static const QStringList& PREFERRED_FONTS();
    explicit SearchableFontComboBox(QWidget* parent = nullptr);

    const QStringList& all_fonts() const { return all_fonts_; }
    // Opens the list. Opened by the user, the list first shows every font
    // again; opened while typing, it keeps the filtered list.
    void showPopup() override;

private:
    void _filter(const QString& typed);

    QStringList all_fonts_;
    bool filtering_ = false;
};

class BodyStyleBatchEditor : public QWidget {
    Q_OBJECT
public:
    // A document has at most this many paragraph cards drawn at once; more
    // follow as the preview is scrolled to its end.
    static constexpr int PREVIEW_CHUNK = 60;

    explicit BodyStyleBatchEditor(QWidget* parent = nullptr);
    ~BodyStyleBatchEditor() override;

    BodyRangeConfig get_range_config() const;
    BodyStyleConfig get_style_config() const;
    // The range record's complaints, then the style record's; empty when
    // both are acceptable.
    QStringList validation_messages() const;

    void set_source_files(const QStringList& files);
    void set_has_files(bool has_files);
    void _refresh_preview();

    // Runs the editor's message boxes; tests record them instead.
    void set_box_runner(std::function<void(QMessageBox&)> runner);
    // True while a preview document is being read in the background.
    bool is_loading_preview() const { return loading_ != nullptr; }
    // Body paragraphs of the previewed document: (position, text).
    const QList<QPair<int, QString>>& preview_entries() const { return _preview_paragraph_entries; }
    int rendered_card_count() const { return rendered_cards_; }

    // Controls, for the window and tests.
    QComboBox* range_combo = nullptr;
    QLabel* range_hint = nullptr;
    QLabel* page_label = nullptr;
    QWidget* page_row = nullptr;
    QSpinBox* page_start_spin = nullptr;
    QSpinBox* page_end_spin = nullptr;
    QLineEdit* exclude_edit = nullptr;
    SearchableFontComboBox* font_combo = nullptr;
    WordSizeComboBox* size_combo = nullptr;
    StyledComboBox* line_spacing_combo = nullptr;
    UnitValueInput* space_before_input = nullptr;
    UnitValueInput* space_after_input = nullptr;
    StyledComboBox* alignment_combo = nullptr;
    QPushButton* color_button = nullptr;
    QComboBox* indent_mode_combo = nullptr;
    QComboBox* indent_scope_combo = nullptr;
    UnitValueInput* indent_input = nullptr;
    QLineEdit* keywords_edit = nullptr;
    QCheckBox* chk_keyword_bold = nullptr;
    QCheckBox* chk_keyword_italic = nullptr;
    QCheckBox* chk_keyword_underline = nullptr;
    QPushButton* keyword_color_button = nullptr;
    QComboBox* list_mode_combo = nullptr;
    QPushButton* quote_color_button = nullptr;
    QComboBox* source_combo = nullptr;
    QLabel* preview_hint = nullptr;
    QListWidget* paragraph_list = nullptr;
    QTextBrowser* preview_view = nullptr;
    QWidget* zoom_row = nullptr;
    QSpinBox* zoom_spin = nullptr;
    QPushButton* btn_apply = nullptr;
    QPushButton* btn_reset = nullptr;

    QString _color_hex = QStringLiteral("#000000");
    QString _keyword_color_hex = QStringLiteral("#000000");
    QString _quote_color_hex = QStringLiteral("#666666");

signals:
    void apply_requested(const quorvane::BodyRangeConfig& range, const quorvane::BodyStyleConfig& style);
    // A preview document has been read (or failed to be read).
    void preview_loaded();

private:
    struct PreviewLoad;

    void _build_ui();
    QWidget* _build_range_tab();
    QWidget* _build_style_tab();
    QWidget* _build_special_tab();
    QWidget* _build_preview_group();
    void _update_range_controls();
    void _load_preview_source();
    void _finish_preview_load(const std::shared_ptr<PreviewLoad>& load);
    void _on_selection_changed();
    void _append_cards();
    QString _card_html(int number, const QString& text, const BodyStyleConfig& style, int pixels, bool selected,
                       bool selected_mode) const;
    void _choose_color(QString& target, const QString& title);
    void _on_apply();
    void _on_reset();
    void _show_box(QMessageBox& box);

    bool _has_files = false;
    QStringList _source_files;
    QList<QPair<int, QString>> _preview_paragraph_entries;
    QString _last_font_name = QStringLiteral("宋体");
    int rendered_cards_ = 0;
    bool appending_ = false;
    QThread* loading_ = nullptr;
    QList<QThread*> threads_;
    int load_generation_ = 0;
    std::function<void(QMessageBox&)> box_runner_;
};

}  // namespace quorvane
