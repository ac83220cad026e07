#pragma once
// The template data map: the format requirements of a template as an
// ordered map of short texts ("heading.1.font" → "黑体 Bold"), filled by
// sampling a template document and by written rules, and read when a
// document is formatted after the template.

#include "core/format/heading_formatter.h"
#include "core/recognition/document_map.h"
#include "docx/document.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quorvane {

// Called by a template apply, check or annotation between its steps
// (reading the document, working on it, saving) with the steps done so far
// and their number, the last time once all are done; false stops the run
// before its next step, and a stopped run writes nothing. A step under way
// (a save included) is not cut short, and the answer to the last call does
// not undo the finished work.
using TemplateProgress = std::function<bool(int done, int total)>;

struct TemplateKind;

// Text keys to text values in the order keys were first set. An empty value
// means the template does not give that property.
class TemplateData {
public:
    QString value(const QString& key) const { return values_.value(key); }
    bool contains(const QString& key) const { return values_.contains(key); }
    // Sets the value; a new key goes to the end.
    void set(const QString& key, const QString& value);
    void remove(const QString& key);
    void clear();
    bool isEmpty() const { return keys_.isEmpty(); }
    int size() const { return static_cast<int>(keys_.size()); }
    const QStringList& keys() const { return keys_; }
    // Keys in order with their values.
    std::vector<std::pair<QString, QString>> items() const;
    bool operator==(const TemplateData& other) const { return items() == other.items(); }

    // One JSON object, keys in the map's order.
    QByteArray to_json() const;
    // Reads the output of to_json(); nullopt with `error` set when the text
    // is not a JSON object of texts.
    static std::optional<TemplateData> from_json(const QByteArray& json, QString* error);

private:
    QStringList keys_;
    QHash<QString, QString> values_;
};

// The outcome of reading a template file.
struct TemplateReadResult {
    bool ok = false;          // the file was read (the map may still be empty)
    QString error;            // Chinese message when !ok
    TemplateData data;        // emptied when the template gives nothing effective
    bool effective = false;   // _has_effective_template_config of the map read
    QStringList unrecognized; // rule lines (or rule items) that were not understood
};

// What a document's paragraphs are, as sampling, applying and checking need
// it: one recognition of the document (the document map) shared by all three.
// The cover's title and subtitle lines (paragraph indices), see pick_cover_lines.
struct CoverPicks {
    std::vector<int> title, subtitle;
};
CoverPicks pick_cover_lines(const std::vector<int>& cover, const std::vector<double>& sizes,
                            const std::vector<bool>& continues);

struct TemplateRecognition {
    DocumentMap map;
    std::vector<int> cover;   // cover lines with text, in order
    int cover_title = -1;     // the cover's line in the largest type
    int cover_subtitle = -1;  // the largest line after it, in smaller type
    // The lines of each: the line and those right after it in the same type.
    std::vector<int> cover_title_lines, cover_subtitle_lines;
    std::vector<double> cover_sizes;  // the largest type of each cover line, as `cover`
    std::vector<bool> cover_continues;  // a cover line that opens with a dash or bracket, as `cover`
    // The width of each cover line's text in ems (a Chinese character one,
    // a Latin letter about half), as `cover`, and the width of the cover's
    // text column in points as the page's width gives it (0 when unknown).
    std::vector<double> cover_ems;
    double cover_column_pt = 0;
    // The largest type of the text boxes standing in the cover (a school
    // name set in a box above the title), 0 without any.
    double cover_box_pt = 0;
    // The lines cover line k (a position in `cover`) fills set in `size`.
    int cover_line_rows(size_t k, double size) const;
    QSet<int> contents;       // contents titles and entries
    std::vector<int> toc_entries;  // the contents entries of the first level
    HeadingDetection headings;     // headings by level (not contents entries or cover lines)
    // Captions by kind ("图", "表", "公式"), each in document order.
    std::vector<std::pair<QString, std::vector<int>>> captions;
    std::vector<int> body;    // ordinary body text of the main matter (no references, formulas, pictures)
    int first_chapter = -1;
    int body_section = 0;  // the section the main matter begins in
    // Front sections laid out by hand: every paragraph of theirs is a cover
    // or front-page line, a picture or empty (a cover, a title page, the
    // blank page behind it), and their page size or margins differ from the
    // pages after them. That page size and those margins are the author's.
    std::vector<bool> hand_laid_sections;
    bool hand_laid_section(int section) const
    {
        return section >= 0 && static_cast<size_t>(section) < hand_laid_sections.size()
               && hand_laid_sections[static_cast<size_t>(section)];
    }

    // The paragraphs of a kind, in document order (none for header and footer).
    std::vector<int> of(const TemplateKind& kind) const;
    // Whether the cover title (subtitle) set in `size` stays the cover's
    // line in the largest type (the largest line after the title, smaller
    // than the title set as `data` asks): a size that would make another
    // line the title is not written, so that the cover keeps its title.
    bool cover_size_fits(const TemplateKind& kind, double size, const TemplateData& data) const;
};

// Sampling a template document and reading a template file.
class TemplateReader {
public:
    static TemplateRecognition _recognise(docx::Document& doc);

    // Reads a template by its suffix (lower-cased): ".txt" as written rules,
    // ".docx" sampled and then its written requirements laid over; anything
    // else fails with "不支持的模板文件格式". Never throws.
    static TemplateReadResult read_template(const QString& path);

    // A new map sampled from a template document: each kind's values are
    // those most of its paragraphs show. `ignored` holds body paragraph
    // indices (rule lines) that are never sampled.
    static TemplateData _extract_template_data(docx::Document& doc, const QSet<int>& ignored = {});
    static TemplateData _extract_template_data(docx::Document& doc, const TemplateRecognition& recognised,
                                               const QSet<int>& ignored);
    // Lays over `data` the requirements a template writes beside what they
    // describe: notes in brackets inside a paragraph ("第一章 绪论（居中、
    // 三号、黑体）"), a paragraph that is only such a note (it describes the
    // one before), text boxes (they describe the paragraph they stand in),
    // and sentences that name an element ("正文为小四号宋体，1.5倍行距"). The
    // first requirement written for a value counts.
    static void _apply_instructions(docx::Document& doc, const TemplateRecognition& recognised,
                                    const QSet<int>& ignored, TemplateData& data);
    // The rows of the document's tables as rule lines ("一级标题：黑体，三号"):
    // a first row naming items (字体, 字号 …) gives them to the cells below it.
    static QStringList _table_rule_lines(docx::Document& doc);

    // True when some cover/heading/body/toc/header/footer key has a value
    // (cover.logo_position "未识别" does not count; captions alone do not).
    static bool _has_effective_template_config(const TemplateData& data);

    // ---- sampling helpers ----
    // The cover lines with text, where the document map ends the cover (at
    // the end of the first page, before the contents or the first chapter);
    // none when the document has no cover.
    static std::vector<int> _cover_paragraphs(docx::Document& doc);
    // Body paragraph indices that belong to the table of contents: its
    // title and entries as the document map finds them, paragraphs in TOC
    // styles and everything a TOC field's result spans.
    static QSet<int> _contents_paragraphs(docx::Document& doc);
    // The first contents entry, or -1.
    static int _toc_paragraph(docx::Document& doc, const QSet<int>& contents);
    // The contents level of an entry: its TOC style's, else its numbering's.
    static int _toc_level(docx::Document& doc, const docx::Paragraph& p);
    // A contents title ("目录", "目  录", "CONTENTS", "Contents"), compared
    // with every blank removed.
    static bool _is_contents_title(const QString& text);
    // The first entry of a table of contents held in a content control
    // (where Word puts it), or an empty paragraph.
    static docx::Paragraph _toc_control_entry(docx::Document& doc);
    static QString _detect_logo_position(docx::Document& doc);
    static bool _part_has_drawing(docx::Element root);
    // "罗马数字", "中文数字" or "阿拉伯数字" from a page field's instruction.
    static QString _page_format_text(const QString& instruction);

    // The text of a header/footer paragraph with its PAGE / NUMPAGES / DATE
    // fields written as the variables {页码} / {总页数} / {日期}, a STYLEREF
    // field as {章标题} (with a number switch {章编号}) and a position tab
    // as a tab; `page_field` receives the instruction of the first page
    // field, if any.
    static QString _text_with_variables(const docx::Paragraph& p, QString* page_field = nullptr);
};

// Shortest form of a number: at most six significant digits, no trailing
// zeros or point (16, 10.5, 7.8).
QString shortest_number(double value);

// Where the main matter begins, the pages a template's running header and
// page numbers are written to and checked on: the first chapter, or without
// one the paragraph after the contents or the cover; 0 where the document
// has no front matter to tell apart, the paragraph count where it has no
// main matter (cover or form pages laid out by hand throughout).
int main_matter_start(const DocumentMap& map);
// The section it begins in; the section count where there is none.
int main_matter_section(const DocumentMap& map);

}  // namespace quorvane
