#pragma once
// Caption records, caption recognition with chapter-wise numbering, and
// table formatting.

#include "core/recognition/caption_vocabulary.h"
#include "docx/document.h"

#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace quorvane {

// The style of one caption paragraph. Names are the panel's display texts.
struct CaptionStyle {
    QString font_name = QStringLiteral("宋体");
    double font_size = 10;  // points
    bool bold = false;
    bool italic = false;
    QString color_name = QStringLiteral("自动");
    QString alignment = QStringLiteral("居中");
    int space_before = 6;  // points
    int space_after = 6;   // points
    double line_spacing = 1.0;
};

// The table caption's style and the structure of tables. font_name,
// font_size, bold, caption_gap and number_format travel with the record but
// are not applied by the formatter.
struct TableConfig {
    QString font_name = QStringLiteral("宋体");
    double font_size = 10;
    bool bold = false;
    bool italic = false;
    QString color_name = QStringLiteral("自动");
    QString alignment = QStringLiteral("居中");
    int space_before = 6;
    int space_after = 6;
    double line_spacing = 1.0;
    QString table_align = QStringLiteral("居中");
    QString width_mode = QStringLiteral("自适应");
    bool repeat_header = true;
    double outer_border_width = 1.0;  // points
    double inner_border_width = 0.5;  // points
    QString header_bg_color = QStringLiteral("浅蓝");
    QString content_bg_color = QStringLiteral("白色");
    QString cell_h_align = QStringLiteral("居中");
    QString cell_v_align = QStringLiteral("居中");
    int cell_padding = 2;  // points; 0 leaves cell margins as they are
    QString caption_font_name = QStringLiteral("宋体");
    double caption_font_size = 10;
    bool caption_bold = true;
    int caption_gap = 4;
    QString number_format = QStringLiteral("表X-X");

    CaptionStyle to_caption_style() const;
};

// The formula caption's style; the last four fields are carried, not applied.
struct FormulaConfig {
    QString font_name = QStringLiteral("Times New Roman");
    double font_size = 11;
    bool bold = false;
    bool italic = false;
    QString color_name = QStringLiteral("自动");
    QString alignment = QStringLiteral("居中");
    int space_before = 6;
    int space_after = 6;
    double line_spacing = 1.0;
    QString number_format = QStringLiteral("(1)");
    int number_gap = 12;
    int blank_lines = 1;
    QString formula_mode = QStringLiteral("独立公式");

    CaptionStyle to_caption_style() const;
};

struct CaptionConfig {
    CaptionStyle figure;
    TableConfig table;
    FormulaConfig formula;

    // The style of a caption kind: for "图" a copy of `figure` (edit
    // `figure` itself to change the configuration); for "表" the table
    // record's caption style; for "公式" and any other text the formula's.
    CaptionStyle get_style(const QString& caption_type) const;
};

// Shading names of the table panel and their cell fills; "无" maps to ""
// (no shading written).
const QMap<QString, QString>& TABLE_BG_COLORS();
inline constexpr const char* HEADER_BG_DEFAULT = "D9E2F3";
inline constexpr const char* CONTENT_BG_DEFAULT = "FFFFFF";

// One recognised caption: body paragraph index, trimmed text, number as
// written ("" when none was recognised) and description (possibly "").
struct CaptionEntry {
    int index = 0;
    QString text;
    QString number;
    QString description;
    bool operator==(const CaptionEntry&) const = default;
};

// Exactly the keys "图", "表", "公式", in this order, each with its entries
// in document order.
class CaptionDetection {
public:
    CaptionDetection();
    std::vector<CaptionEntry>& operator[](const QString& kind);
    const std::vector<CaptionEntry>& at(const QString& kind) const;
    const QStringList& keys() const;  // "图", "表", "公式"
    int total() const;

private:
    std::vector<CaptionEntry> lists_[3];
};

class DocumentMap;

// The caption labels and patterns come from the vocabulary.
class CaptionFormatter : public CaptionVocabulary {
public:
    // Reads only.
    static CaptionDetection detect_captions(docx::Document& document);
    // The captions the document map recognised.
    static CaptionDetection detect_captions(docx::Document& document, const DocumentMap& map);
    // Renumbers chapter by chapter and rewrites the caption paragraphs;
    // returns entries (index, new text, new number, description).
    static CaptionDetection renumber_captions(docx::Document& document, const CaptionDetection& detected);
    // Numbers by the chapters of the map; in-text references to a changed
    // number ("如图1.1所示") follow it, and the document's separator stays.
    static CaptionDetection renumber_captions(docx::Document& document, const CaptionDetection& detected,
                                              const DocumentMap& map);
    // Counts with keys "figures", "tables", "formulas", "total".
    static QMap<QString, int> format_document(docx::Document& document, const CaptionConfig& config,
                                              bool renumber = true);
    static QMap<QString, int> format_document(docx::Document& document, const CaptionConfig& config, bool renumber,
                                              const DocumentMap& map);

    static bool _is_heading_one(docx::Document& document, const docx::Paragraph& paragraph);
    static QString _extract_chapter_label(docx::Document& document, const docx::Paragraph& paragraph);
    // Paragraph index → chapter label, for every body paragraph.
    static std::vector<QString> _build_chapter_index(docx::Document& document);
    static QString _chapter_from_old_number(const QString& old_number);
    static void _apply_style(docx::Paragraph& paragraph, const CaptionStyle& style);

    // Tables: called when the document has table captions; restyles only
    // the data tables (a table caption next to them, in the main matter).
    static void _format_tables(docx::Document& document, const std::vector<CaptionEntry>& table_captions,
                               const TableConfig& config);
    // The same with the document map of the document as it stands (a map
    // that no longer fits the paragraphs and tables is built anew).
    static void _format_tables(docx::Document& document, const std::vector<CaptionEntry>& table_captions,
                               const TableConfig& config, const DocumentMap& map);
    static void _apply_table_style(docx::Element table, const TableConfig& config);
    static void _set_table_borders(docx::Element table, const TableConfig& config);
};

}  // namespace quorvane
