#pragma once
// Restyling of an existing table of contents (title and entries, level by
// level, with leaders and page numbers estimated from the headings), and
// marking the document's fields for refreshing when Word opens it.

#include "docx/document.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

namespace quorvane {

// Value translations of the TOC configuration map.
namespace toc {

// Chinese font size names and their points.
const QMap<QString, double>& WORD_SIZE_MAP();
// Alignment names of the TOC panel and their w:jc values.
const QMap<QString, QString>& ALIGN_MAP();

// A number is points; a size name gives its points; text reading as a
// number gives that number; anything else gives 12.
double _font_size(const QVariant& value);
// "自动" → "000000"; a colour name of COLOR_MAP → its RGB; otherwise nothing
// (the run keeps its colour).
std::optional<QString> _color(const QString& name);
// The first number of the text as a line-spacing multiple; 1.5 without one.
double _line_spacing(const QVariant& text);
// A length in points: "厘米", "毫米", "磅"; "字符" and "行" count 12 points;
// any other unit counts points. A missing or empty value is 0.
double _length(const QVariant& value, const QString& unit);
// w:leader value of a leader name; nullopt for "无" (no leader).
std::optional<QString> _tab_leader(const QString& name);

// The number forms of the "目录编码样式" box. "跟随标题" (and any name not
// listed) keeps an entry's number as the heading gives it.
const QStringList& NUMBER_STYLES();
const QString& FOLLOW_HEADINGS();
// `value` written in the form `style` names ("1." → "3.", "一、" → "三、",
// "①" → "③", "A." → "C.", "Ⅰ" → "Ⅲ"); "" for "跟随标题" or an unknown name.
QString _number_in_style(int value, const QString& style);
// The text of a typed contents entry with its leading number ("第一章",
// "1.2", "（三）", "②" …) written in `style`, the number's own value kept:
// "第二章 方法\t5" in "1." → "2. 方法\t5". nullopt when the entry has no
// such number or the style keeps it.
std::optional<QString> _restyle_entry_number(const QString& text, const QString& style);
// What follows the leading number of `text` and the blanks after it.
QString _restyle_entry_number_rest(const QString& text);

}  // namespace toc

class TocFormatter {
public:
    // Restyles from the configuration map; an empty map changes nothing.
    // Returns the number of paragraphs restyled (title and entries).
    static int format_document(docx::Document& document, const QVariantMap& config);
    // Marks the document's fields for refreshing when Word opens it.
    static void mark_fields_for_update(docx::Document& document);

    // ---- the pieces format_document is made of (exposed for tests) ----

    enum class ItemKind { Title, Entry };
    struct TocItem {
        ItemKind kind = ItemKind::Entry;
        docx::Paragraph paragraph;
        int level = 1;
        int index = -1;  // position among the body paragraphs
    };

    // Lookup key → page number text, in the order keys were added.
    struct HeadingPageLookup {
        std::vector<std::pair<QString, QString>> entries;
        QHash<QString, int> index;  // key → position in entries
        void add(const QString& key, const QString& page);
    };

    static bool _is_toc_style(const QString& style_name);
    static bool _is_toc_title(const QString& text);
    // A title line that is never an entry: the contents title in any
    // spacing ("目  录"), or the title of a list of figures or tables
    // (图 录, 表 录, 插图目录 …).
    static bool _is_title_line(const QString& text);
    static bool _is_heading_like(const QString& text, const QString& style_name);
    static bool _has_page_break(const docx::Paragraph& paragraph);
    static bool _document_has_field(docx::Document& document, const QString& name);
    static int _entry_level(const QString& style_name, const QString& text);
    static QString _normalize_lookup_text(const QString& text);
    static QString _title_key(const QString& text);
    // (entry text, page number); the page number is "" when the text has none.
    static std::pair<QString, QString> _split_entry_page(const QString& text);

    static std::vector<TocItem> _iter_toc_paragraphs(docx::Document& document);
    static HeadingPageLookup _build_heading_page_lookup(docx::Document& document);
    static QString _lookup_entry_page(const HeadingPageLookup& lookup, const QString& text);
};

}  // namespace quorvane
