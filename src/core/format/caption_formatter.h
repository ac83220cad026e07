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

// The number forms a caption kind may be renumbered in: "跟随文档" keeps
// the document's own (chapter and counter, with the separator most of its
// captions use); "图X-X" / "图X.X" put chapter and counter apart with "-" or
// "."; "图一" counts through the document in Chinese numerals; "(1)",
// "(2-1)" and "(1.1)" do the same in brackets (formulas).
namespace caption_number {

inline constexpr const char* FOLLOW_DOCUMENT = "跟随文档";

struct Form {
    bool follow_document = true;
    bool by_chapter = true;  // chapter, separator, counter; else the counter through the document
    QChar separator = QLatin1Char('-');
    bool chinese = false;   // the counter in Chinese numerals (一, 二, …)
    bool brackets = false;  // "(2-1)"
};

// The form a panel item names; unknown names follow the document.
Form form_of(const QString& name);
// 1 → "一", 12 → "十二", 105 → "一百零五".
QString chinese_numeral(int value);

}  // namespace caption_number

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
    // The form renumbering writes (caption_number::form_of).
    QString number_format = QString::fromUtf8(caption_number::FOLLOW_DOCUMENT);
    // The panel's sections: "基本配置" (this style) and "编号配置" (the
    // number form); a section switched off leaves what it sets alone.
    bool style_enabled = true;
    bool numbering_enabled = true;

    // What styling writes: font, size and bold; italic, colour, alignment
    // and spacing. Both follow style_enabled for a figure caption; a table
    // caption takes them from two sections (TableConfig::to_caption_style).
    bool applies_font() const { return font_enabled_; }
    bool applies_look() const { return look_enabled_; }
    void set_applied(bool font, bool look)
    {
        font_enabled_ = font;
        look_enabled_ = look;
    }

private:
    bool font_enabled_ = true;
    bool look_enabled_ = true;
};

// The table caption's style and the structure of tables. font_name,
// font_size and bold ("基础样式") are the text of the cells of data tables;
// caption_gap is the space between a table caption and its table.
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
    int caption_gap = 6;
    QString number_format = QString::fromUtf8(caption_number::FOLLOW_DOCUMENT);
    // The panel's sections: "基础样式", "基本配置" (alignment, width, header
    // row, caption gap), "边框底纹", "单元格", "表题专属".
    bool style_enabled = true;
    bool layout_enabled = true;
    bool borders_enabled = true;
    bool cells_enabled = true;
    bool caption_enabled = true;

    CaptionStyle to_caption_style() const;
};

// The formula caption's style, and how equations are numbered and laid out.
// The number form applies to formula captions and to the numbers at the end
// of display equations ("(2-1)"). formula_mode "保持原样" leaves the
// equations' layout as it is; "独立公式" centres the equation and puts its
// number at the right margin (a centre and a right tab stop); "行内公式"
// puts the number number_gap points after the equation and centres both.
// blank_lines is the space above and below display equations in lines (12
// points each); -1 keeps their spacing.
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
    QString number_format = QString::fromUtf8(caption_number::FOLLOW_DOCUMENT);
    int number_gap = 12;
    int blank_lines = -1;
    QString formula_mode = QStringLiteral("保持原样");
    // The panel's sections: "基本配置", "编号配置", "高级选项".
    bool style_enabled = true;
    bool numbering_enabled = true;
    bool advanced_enabled = true;

    CaptionStyle to_caption_style() const;
};

namespace formula_mode {
inline constexpr const char* KEEP = "保持原样";
inline constexpr const char* DISPLAY = "独立公式";
inline constexpr const char* INLINE = "行内公式";
}  // namespace formula_mode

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

// Editing a paragraph's text in place: the characters of its text runs
// (tabs and line breaks counted as one character each) are replaced range by
// range, while the runs, fields, bookmarks and pictures around them stay.
namespace caption_text {
struct TextEdit {
    int from = 0, to = 0;  // [from, to) of edit_text()
    QString with;
};
QString edit_text(const docx::Paragraph& p);
// Edits in text order, not overlapping; an edit that changes nothing is passed over.
void apply_edits(docx::Paragraph& p, const std::vector<TextEdit>& edits);
}  // namespace caption_text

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
    // The same with a chosen number form per kind ("图", "表", "公式");
    // kinds without one keep the document's.
    using NumberForms = std::map<QString, caption_number::Form>;
    static CaptionDetection renumber_captions(docx::Document& document, const CaptionDetection& detected,
                                              const DocumentMap& map, const NumberForms& forms);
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
