#pragma once
// One recognition pass over a document's body: what every top-level
// paragraph and table is (cover, front-matter title, contents, heading, body
// text, caption, equation, picture, reference, …), where the cover ends,
// where the first chapter begins and which sections are front matter. Every
// formatting step asks this map instead of guessing on its own, so that all
// of them agree on what the author laid out.
//
// The map refers to body paragraphs by their position in
// Document::paragraphs() and to tables by their position in
// Document::tables(). It is valid until paragraphs are removed or inserted.

#include "core/recognition/heading_vocabulary.h"
#include "docx/document.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace quorvane {

enum class ParagraphRole {
    Empty,          // no text, no picture, no equation
    Cover,          // a line of the cover (before the first page or section break)
    FrontPage,      // text of a hand-laid front page (title page, declaration) before the abstract
    FrontTitle,     // 摘要, ABSTRACT, 独创性声明, 致谢, 参考文献, 附录 … (anywhere)
    FrontText,      // text of the abstract and other front matter after its title
    ContentsTitle,  // 目录 / CONTENTS
    ContentsEntry,  // a line of a table of contents (static or inside a TOC field)
    Heading,        // a heading of the main matter (level in `level`)
    Body,           // ordinary text
    Caption,        // a figure, table or formula caption (kind in `caption_kind`)
    Equation,       // holds an equation (m:oMath)
    Picture,        // holds a picture or an embedded object
    Reference,      // an entry of the reference list
};

struct ParagraphInfo {
    ParagraphRole role = ParagraphRole::Empty;
    std::optional<HeadingLevel> level;  // for Heading
    QString caption_kind;               // "图", "表" or "公式" for Caption
    bool front = false;                 // before the main matter (the first chapter)
    bool in_references = false;         // after a 参考文献 / References title, before the next title
    bool in_appendix = false;           // from an 附录 / Appendix title on
    bool has_equation = false;          // m:oMath or m:oMathPara anywhere inside
    bool has_picture = false;           // w:drawing or w:pict anywhere inside
    bool has_object = false;            // w:object anywhere inside
    bool list_item = false;             // carries w:numPr of its own (numbering not switched off)
    bool sentence = false;              // ends like a sentence or runs past 50 characters
    int section = 0;                    // index of the section the paragraph lies in
};

struct TableInfo {
    bool data = false;          // a data table: a table caption stands next to it, in the main matter
    bool front = false;         // before the main matter
    int caption = -1;           // paragraph index of the table caption next to it, or -1
    int paragraphs_before = 0;  // number of body paragraphs before the table
};

class DocumentMap {
public:
    DocumentMap() = default;
    // Classifies every body paragraph and table of the document.
    static DocumentMap build(docx::Document& document);

    // cover_end() and title_block_end() of build(document), found from the
    // facts of as many paragraphs as they depend on (the cover step, after
    // the clean-up, needs no more of the map).
    struct FrontBounds {
        int cover_end = 0;
        int title_block_end = 0;
        bool first_page_landmark = false;  // first_page_landmark() of the map
    };
    static FrontBounds front_bounds(docx::Document& document);

    int paragraph_count() const { return static_cast<int>(paragraphs_.size()); }
    const ParagraphInfo& paragraph(int index) const { return paragraphs_.at(static_cast<std::size_t>(index)); }
    ParagraphRole role(int index) const { return paragraph(index).role; }
    bool valid_index(int index) const { return index >= 0 && index < paragraph_count(); }

    // Paragraphs [0, cover_end()) are the cover; 0 when there is none.
    int cover_end() const { return cover_end_; }
    // Index of the first chapter's heading, or -1 when none was recognised.
    int first_chapter() const { return first_chapter_; }
    // First paragraph of the main matter: the first chapter, or, without
    // one, the paragraph after the contents or the cover.
    int body_start() const { return body_start_; }
    bool is_front(int index) const { return valid_index(index) && paragraphs_[index].front; }

    // The contents title, or -1; the contents entries lie in
    // [contents_begin(), contents_end()) (empty when there are none).
    int contents_title() const { return contents_title_; }
    int contents_begin() const { return contents_begin_; }
    int contents_end() const { return contents_end_; }

    // The title of the reference list (参考文献 / References), or -1.
    int references_title() const { return references_title_; }

    // Sections: those before first_body_section() are front matter (the
    // section where the first chapter begins and every later one are not).
    int section_count() const { return section_count_; }
    int first_body_section() const { return first_body_section_; }
    bool is_front_section(int section) const { return section >= 0 && section < first_body_section_; }
    // A section break added at the end of paragraph `index`, which ended no
    // section before: the later paragraphs lie one section further on.
    void note_section_break(int index);
    // The cover's lines taken as body text (the cover panel's "不应用正文格式"
    // unchecked); the cover's bounds stay.
    void take_cover_as_text();
    // The cover's lines that read as headings (a heading style or outline
    // level, or a numbered heading's text) taken as headings of that level
    // (the cover panel's "不应用标题格式" unchecked); the cover's bounds
    // stay. Returns their indices.
    std::vector<int> take_cover_headings();
    // Paragraphs to be left as they are (the preview's unchecked rows): no
    // longer a heading or a caption, but laid out by hand like a front page.
    void leave_alone(const QList<int>& indices);
    // Whether the document has a cover.
    bool has_cover() const { return cover_end_ > 0; }
    // A document without any page or section break that opens with a title
    // line (no heading style, no number) in explicit type: its first page is
    // a title page running into the text, and a heading restyled there must
    // stay smaller than this title (in points); 0 when there is no such title.
    double title_size() const { return title_size_; }
    // The same kind of document (no break, opening with a title line): the
    // paragraph after its title block (the title and the short lines right
    // after it, such as a subtitle); 0 when there is no such block. The block
    // is front matter that keeps its layout, and the cover step's cover.
    int title_block_end() const { return title_block_end_; }
    // The first page (up to the first break; the whole document without
    // one) holds an abstract or contents title or a chapter heading: it is
    // no cover, whatever its lines look like.
    bool first_page_landmark() const { return first_page_landmark_; }
    // No abstract, contents or chapter, and not one line of running text (a
    // sentence, a numbered heading, an equation): cover or form pages laid
    // out by hand throughout. Every paragraph is front matter, none is body
    // text or a heading, and no page of it gets a page number.
    bool hand_laid_only() const { return hand_laid_only_; }

    const std::vector<TableInfo>& tables() const { return tables_; }
    bool is_data_table(int table_index) const
    {
        return table_index >= 0 && table_index < static_cast<int>(tables_.size()) && tables_[table_index].data;
    }
    bool table_has_caption(int table_index) const
    {
        return table_index >= 0 && table_index < static_cast<int>(tables_.size()) &&
               tables_[table_index].caption >= 0;
    }

    // The recognised headings in HeadingFormatter's result form.
    HeadingDetection headings() const;
    // Chapter label (decimal text, or "" before the first chapter or in the
    // back matter) of every paragraph, for caption numbering.
    const std::vector<QString>& chapter_labels() const { return chapter_labels_; }

    // Text tests shared by the steps (texts trimmed of white space).
    // A front- or back-matter title such as 摘要, ABSTRACT, 目录, 致谢, 参考文献, 附录A.
    static bool is_front_title(const QString& text);
    // Ends with 。；，：(or their ASCII forms, . ! ?) or runs past 50 characters.
    static bool is_sentence(const QString& text);
    // Begins with a list mark: 1） 1) (1) （1） ① a. a）.
    static bool is_list_mark_text(const QString& text);
    // A contents line: ends with a page number after a tab, dot leader or blanks.
    static bool is_contents_line(const QString& text);

private:
    struct Builder;

    std::vector<ParagraphInfo> paragraphs_;
    std::vector<TableInfo> tables_;
    std::vector<QString> chapter_labels_;
    std::vector<QString> texts_;  // trimmed paragraph texts, for headings()
    std::vector<std::pair<int, HeadingLevel>> cover_headings_;  // cover lines that read as headings
    int cover_end_ = 0;
    int first_chapter_ = -1;
    int body_start_ = 0;
    int contents_title_ = -1;
    int contents_begin_ = 0;
    int contents_end_ = 0;
    int references_title_ = -1;
    int section_count_ = 1;
    int first_body_section_ = 0;
    double title_size_ = 0;
    int title_block_end_ = 0;
    bool first_page_landmark_ = false;
    bool hand_laid_only_ = false;
};

}  // namespace quorvane
