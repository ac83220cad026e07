#pragma once
// "格式预览": which paragraphs of the first listed documents the batch would
// treat as headings and captions. Reads the documents, changes nothing.

#include "core/format/caption_formatter.h"
#include "core/format/heading_formatter.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QTableWidget;
class QTableWidgetItem;

namespace quorvane {

// The first `count` user-perceived characters of `text`: the cut falls on a
// character boundary, never inside a surrogate pair or a combining sequence.
QString cut_text(const QString& text, int count);

class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    static const QMap<HeadingLevel, QString>& LEVEL_NAMES();
    static constexpr int TEXT_LIMIT = 60;

    struct HeadingItem {
        int index = 0;
        HeadingLevel level = HeadingLevel::H1;
        QString text;
        QString action;
        bool apply = true;  // its row's check in "操作"
    };
    struct CaptionItem {
        int index = 0;
        QString kind;
        QString text;
        QString action;
        bool apply = true;
    };
    struct FileEntry {
        QString path;
        QList<HeadingItem> headings;
        QList<CaptionItem> captions;
        QString error;  // non-empty when the file could not be read
    };

    PreviewDialog(const QStringList& file_paths, const HeadingConfig& heading_config,
                  const CaptionConfig& caption_config, bool apply_heading = true, bool apply_caption = true,
                  bool renumber_captions = true, QWidget* parent = nullptr);

    const QList<FileEntry>& preview_data() const { return data_; }
    QTableWidget* table() const { return table_; }
    QLabel* info_label() const { return info_label_; }
    QCheckBox* heading_check() const { return chk_heading_; }
    QCheckBox* caption_check() const { return chk_caption_; }
    // Per file path, the paragraphs whose rows the user unchecked: the
    // batch after "确认应用" leaves them as they are.
    QMap<QString, QList<int>> left_alone() const;
    // Rows carry their entry: file, kind (0 heading, 1 caption), position.
    static constexpr int FILE_ROLE = Qt::UserRole;
    static constexpr int KIND_ROLE = Qt::UserRole + 1;
    static constexpr int ENTRY_ROLE = Qt::UserRole + 2;

    static QString short_name(const QString& path);

private:
    void _build_ui();
    void _load();
    void _refresh();
    void _refresh_info();
    void _on_item_changed(QTableWidgetItem* item);

    QStringList file_paths_;
    HeadingConfig heading_config_;
    CaptionConfig caption_config_;
    bool apply_heading_;
    bool apply_caption_;
    bool renumber_captions_;
    QList<FileEntry> data_;

    QLabel* info_label_ = nullptr;
    QCheckBox* chk_heading_ = nullptr;
    QCheckBox* chk_caption_ = nullptr;
    QTableWidget* table_ = nullptr;
};

}  // namespace quorvane
