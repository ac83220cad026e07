// The document map: one classification of every body paragraph and table.
//
// The pass runs in three steps over facts taken once per paragraph:
//  1. landmarks: the first page end, the contents title, the first front
//     title and the first chapter;
//  2. the cover, the front matter and the contents entries derived from them;
//  3. roles of the main matter: references, captions, equations, pictures,
//     headings (the numbering cascade of HeadingFormatter, restricted to
//     what can be a heading), and the chapter of every paragraph.
#include "core/recognition/document_map.h"

#include "core/recognition/caption_vocabulary.h"
#include "docx/namespaces.h"
#include "docx/tree_walk.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace quorvane {

namespace {

constexpr auto RE_OPTIONS = QRegularExpression::UseUnicodePropertiesOption;

// Characters as a reader counts them (a surrogate pair is one).
int char_count(const QString& text)
{
    int n = 0;
    for (QChar c : text)
        if (!c.isLowSurrogate())
            ++n;
    return n;
}

// Text without any white space, Latin letters in upper case: "摘 要" and
// "Abstract" compare as "摘要" and "ABSTRACT".
//
// Most texts hold neither white space nor lower-case letters and come back
// shared, without a copy; the others are written straight into one buffer.
// ASCII, CJK ideographs and the common CJK and full-width punctuation (no
// case, no white space) are decided without the Unicode tables.
QString normalized(const QString& text)
{
    auto plain = [](char16_t u) {
        if (u < 0x80)
            return !(u == u' ' || (u >= 0x09 && u <= 0x0d)) && !(u >= u'a' && u <= u'z');
        return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x3001 && u <= 0x303F) ||
               (u >= 0xFF01 && u <= 0xFF20) || (u >= 0x2010 && u <= 0x2027);
    };
    auto kept_as_is = [&](QChar c) {
        const char16_t u = c.unicode();
        return plain(u) || (u >= 0x80 && !c.isSpace() && c.toUpper() == c);
    };
    const QChar* s = text.constData();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && kept_as_is(s[i]))
        ++i;
    if (i == size)
        return text;
    QString out(size, Qt::Uninitialized);
    QChar* d = out.data();
    std::copy(s, s + i, d);
    qsizetype k = i;
    for (; i < size; ++i) {
        const char16_t u = s[i].unicode();
        if (plain(u))
            d[k++] = s[i];
        else if (u < 0x80) {
            if (u >= u'a' && u <= u'z')
                d[k++] = QChar(static_cast<char16_t>(u - (u'a' - u'A')));
            // else white space: dropped
        } else if (!s[i].isSpace()) {
            d[k++] = s[i].toUpper();
        }
    }
    out.truncate(k);
    return out;
}

// A title with a note in brackets after it, as templates write them
// ("目  录（三号黑体）", "ABSTRACT(三号新罗马)"), compares as the title.
QString without_note(const QString& norm)
{
    if (norm.isEmpty() || !(norm.endsWith(QChar(0xFF09)) || norm.endsWith(QLatin1Char(')'))))
        return norm;
    const qsizetype open = std::max(norm.indexOf(QChar(0xFF08)), norm.indexOf(QLatin1Char('(')));
    return open > 0 ? norm.left(open) : norm;
}

bool is_toc_instruction(const QString& instruction)
{
    const QString t = instruction.trimmed();
    return t.startsWith(QLatin1String("TOC"), Qt::CaseInsensitive) &&
           (t.size() == 3 || t.at(3).isSpace() || t.at(3) == QLatin1Char('\\'));
}

bool is_toc_style(const QString& name)
{
    // Word's built-in "toc 1" … "toc 9", and the names localised copies use.
    const QString lower = name.toLower();
    if (lower.startsWith(QLatin1String("toc ")) || lower.startsWith(QLatin1String("toc")) ||
        name.startsWith(QStringLiteral("目录")))
        return !lower.startsWith(QLatin1String("toc heading")) && lower != QLatin1String("toc");
    return false;
}

// Every question asked of a paragraph's normalized text concerns a title or
// label of at most 30 characters (front_title_of, is_appendix_title, the
// title sets, is_cover_field's labels): a longer one is answered the same by
// its first 31 characters.
constexpr qsizetype NORM_KEPT = 31;

struct Facts {
    QString text;  // trimmed
    QString norm;  // without_note(normalized(text)), cut to NORM_KEPT characters when longer
    QString style;
    int outline = -1;
    bool numbering = false;     // own w:numPr with a non-zero w:numId (or an ilvl alone)
    bool page_before = false;   // w:pageBreakBefore
    bool page_break = false;    // a page w:br inside
    bool section_end = false;   // w:pPr/w:sectPr
    bool in_toc_field = false;  // lies (even partly) inside a TOC field
    bool equation = false, picture = false, object = false;
    bool seq_field = false;     // holds a SEQ field (Word's caption numbers)
    // Text and style tests, taken once here for the many questions below.
    bool sentence = false;       // DocumentMap::is_sentence(text)
    bool contents_line = false;  // non-empty and DocumentMap::is_contents_line(text)
    bool front_title = false;    // DocumentMap::is_front_title(text)
    bool chapter_text = false;   // opens like a chapter: 第 N 章
    bool toc_style = false;      // is_toc_style(style)
    std::optional<HeadingLevel> style_level;  // of the style (STYLE_MAP), else of w:outlineLvl 0-4
};

const QSet<QString>& abstract_titles()
{
    static const QSet<QString> s = {QStringLiteral("摘要"), QStringLiteral("中文摘要"), QStringLiteral("内容摘要"),
                                    QStringLiteral("英文摘要"), QStringLiteral("ABSTRACT"), QStringLiteral("ABSTRACTS"),
                                    QStringLiteral("论文摘要")};
    return s;
}

const QSet<QString>& contents_titles()
{
    static const QSet<QString> s = {QStringLiteral("目录"), QStringLiteral("目次"), QStringLiteral("CONTENTS"),
                                    QStringLiteral("TABLEOFCONTENTS")};
    return s;
}

const QSet<QString>& reference_titles()
{
    static const QSet<QString> s = {QStringLiteral("参考文献"), QStringLiteral("参考资料"),
                                    QStringLiteral("REFERENCES"), QStringLiteral("REFERENCE"),
                                    QStringLiteral("BIBLIOGRAPHY"), QStringLiteral("主要参考文献")};
    return s;
}

bool is_appendix_title(const QString& norm)
{
    return (norm.startsWith(QStringLiteral("附录")) || norm.startsWith(QLatin1String("APPENDIX"))) &&
           norm.size() <= 30;
}

// Chapter openings recognised by their text alone.
const QRegularExpression& chapter_text_re()
{
    static const QRegularExpression re(
        QStringLiteral("^第\\s*[\\d一二三四五六七八九十百零〇两]+\\s*章"), RE_OPTIONS);
    return re;
}

const QRegularExpression& intro_re()
{
    static const QRegularExpression re(
        QStringLiteral("^(?:[1１]|一)?(?:[\\s.．、]*)(?:绪论|引言|前言|绪言|导论|序言|概述|introduction)$"),
        RE_OPTIONS | QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& contents_line_re()
{
    // A page number (arabic or roman) after a tab, a dot leader or blanks.
    // Roman page numbers only after a tab or a leader: "姓 名    XXX" is no contents line.
    static const QRegularExpression re(
        QStringLiteral("(?:(?:\\t|\\.{2,}|…+|·{2,}|-{3,}|_{3,}|\\s{2,})\\s*\\d+|(?:\\t|\\.{2,}|…+|·{2,})\\s*[IVXLCivxlc]+)\\s*$"),
        RE_OPTIONS);
    return re;
}

const QRegularExpression& list_mark_re()
{
    static const QRegularExpression re(
        QStringLiteral("^(?:\\d+\\s*[)）]|[（(]\\s*\\d+\\s*[)）]|[\\x{2460}-\\x{2473}\\x{2776}-\\x{277F}\\x{2474}-\\x{2487}]|"
                       "[a-z]\\s*[.)）、](?![a-z]))"),
        RE_OPTIONS);
    return re;
}

// DocumentMap::is_front_title of a text given as without_note(normalized(text))
// and whether the text is a sentence.
bool front_title_of(const QString& norm, bool sentence)
{
    if (norm.isEmpty() || norm.size() > 30)
        return false;
    static const QSet<QString> titles = [] {
        QSet<QString> s = abstract_titles() + contents_titles() + reference_titles();
        for (const char* t : {"独创性声明", "原创性声明", "学位论文原创性声明", "学位论文独创性声明",
                              "学位论文版权使用授权书", "版权使用授权书", "论文使用授权书", "授权书",
                              "学位论文使用授权书", "学位论文原创性声明和版权使用授权书", "声明", "诚信承诺书",
                              "承诺书", "原创性声明及使用授权说明", "致谢", "谢辞", "致谢词", "ACKNOWLEDGEMENTS",
                              "ACKNOWLEDGMENTS", "ACKNOWLEDGEMENT", "ACKNOWLEDGMENT", "符号说明",
                              "主要符号表", "符号表", "主要符号对照表", "符号对照表", "主要符号说明",
                              "插图索引", "表格索引", "图表目录", "插图目录", "表格目录", "图目录", "表目录",
                              "作者简介", "个人简历", "作者简历", "后记", "KEYWORDS"})
            s.insert(QString::fromUtf8(t));
        return s;
    }();
    if (titles.contains(norm))
        return true;
    if (is_appendix_title(norm) && !sentence)
        return true;
    // 攻读学位期间发表的论文 / 取得的研究成果 and the like.
    return norm.startsWith(QStringLiteral("攻读")) && !sentence;
}

// Reads the facts of body paragraphs in document order. A complex field
// that a paragraph leaves open (a TOC field spans its entries) carries over
// to the next ones, and what a style name tells is taken once per style.
class FactsReader {
public:
    explicit FactsReader(docx::Document& document) : document_(document) {}

    Facts read(const docx::Paragraph& p)
    {
        Facts f;
        read_text(f, p);
        f.style = document_.style_name(p);
        read_content(f, p);
        read_style(f);
        read_text_tests(f);
        return f;
    }

private:
    enum class Ns { Other, W, M };

    // The namespace of an element, compared once per namespace declaration
    // rather than once per question.
    Ns ns_of(const xmlNode* n)
    {
        if (!n->ns || !n->ns->href)
            return Ns::Other;
        if (n->ns != last_ns_) {
            last_ns_ = n->ns;
            const char* href = reinterpret_cast<const char*>(n->ns->href);
            last_kind_ = std::strcmp(href, docx::ns::W) == 0   ? Ns::W
                         : std::strcmp(href, docx::ns::M) == 0 ? Ns::M
                                                                : Ns::Other;
        }
        return last_kind_;
    }
    static bool named(const xmlNode* n, const char* local)
    {
        return std::strcmp(reinterpret_cast<const char*>(n->name), local) == 0;
    }

    // The trimmed text and its normalized form for title tests.
    static void read_text(Facts& f, const docx::Paragraph& p)
    {
        f.text = p.text().trimmed();
        f.norm = without_note(normalized(f.text));
        if (f.norm.size() > NORM_KEPT && !f.norm.isSharedWith(f.text)) {
            // Kept whole, a long paragraph's copy would sit in memory for
            // nothing: only titles and labels are looked for in it.
            const qsizetype kept = f.norm.at(NORM_KEPT - 1).isHighSurrogate() ? NORM_KEPT + 1 : NORM_KEPT;
            f.norm = f.norm.left(kept);
        }
    }

    // Section end, page break before, outline level and numbering of w:pPr.
    void read_properties(Facts& f, xmlNodePtr ppr)
    {
        for (xmlNodePtr c = ppr->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE || ns_of(c) != Ns::W)
                continue;
            if (named(c, "sectPr"))
                f.section_end = true;
            else if (named(c, "pageBreakBefore")) {
                const docx::Element e(c);
                const QString v = e.attr("w:val");
                f.page_before = v.isEmpty() || !(v == QLatin1String("0") || v == QLatin1String("false"));
            } else if (named(c, "outlineLvl")) {
                bool ok = false;
                const int v = docx::Element(c).attr("w:val").trimmed().toInt(&ok);
                if (ok)
                    f.outline = v;
            } else if (named(c, "numPr")) {
                const docx::Element e(c);
                const docx::Element id = e.child("w:numId");
                f.numbering = id.empty() || id.attr("w:val").trimmed() != QLatin1String("0");
            }
        }
    }

    // A complex field's begin, separate or end mark: the field stack, and
    // whether the paragraph touches a TOC field or holds a SEQ field.
    void read_field_char(Facts& f, xmlNodePtr n, bool& touched)
    {
        const QString type = docx::Element(n).attr("w:fldCharType");
        if (type == QLatin1String("begin")) {
            open_fields_.push_back(false);
            pending_instr_.clear();
        } else if (type == QLatin1String("separate") || type == QLatin1String("end")) {
            if (!open_fields_.empty() && !pending_instr_.isEmpty()) {
                if (!open_fields_.back() && is_toc_instruction(pending_instr_)) {
                    open_fields_.back() = true;
                    ++open_toc_;
                    touched = true;
                }
                if (pending_instr_.trimmed().startsWith(QLatin1String("SEQ"), Qt::CaseInsensitive))
                    f.seq_field = true;
                pending_instr_.clear();
            }
            if (type == QLatin1String("end") && !open_fields_.empty()) {
                if (open_fields_.back())
                    --open_toc_;
                open_fields_.pop_back();
            }
        }
    }

    // One walk over the paragraph: its properties, equations, pictures,
    // objects, page breaks and fields.
    void read_content(Facts& f, const docx::Paragraph& p)
    {
        bool touched = open_toc_ > 0;
        pending_instr_.clear();
        docx::walk_below(p.node(), [&](xmlNodePtr n) {
            if (n->type != XML_ELEMENT_NODE)
                return docx::Walk::Over;
            const Ns ns = ns_of(n);
            if (ns == Ns::M) {
                if (named(n, "oMath") || named(n, "oMathPara")) {
                    f.equation = true;
                    return docx::Walk::Over;
                }
                return docx::Walk::Into;
            }
            if (ns != Ns::W)
                return docx::Walk::Into;
            if (named(n, "rPr"))
                return docx::Walk::Over;
            if (named(n, "pPr")) {
                read_properties(f, n);
                return docx::Walk::Over;
            }
            if (named(n, "drawing") || named(n, "pict")) {
                f.picture = true;
                return docx::Walk::Over;
            }
            if (named(n, "object")) {
                f.object = true;
                return docx::Walk::Over;
            }
            if (named(n, "br")) {
                if (docx::Element(n).attr("w:type") == QLatin1String("page"))
                    f.page_break = true;
            } else if (named(n, "fldChar")) {
                read_field_char(f, n, touched);
            } else if (named(n, "instrText")) {
                if (!open_fields_.empty())
                    pending_instr_ += docx::Element(n).text();
            } else if (named(n, "fldSimple")) {
                const QString instr = docx::Element(n).attr("w:instr");
                if (is_toc_instruction(instr))
                    touched = true;
                if (instr.trimmed().startsWith(QLatin1String("SEQ"), Qt::CaseInsensitive))
                    f.seq_field = true;
            }
            return docx::Walk::Into;
        });
        f.in_toc_field = touched;
    }

    // Whether the style is a contents style, and the heading level of the
    // style (else of the paragraph's outline level 0-4).
    void read_style(Facts& f)
    {
        auto known = styles_.constFind(f.style);
        if (known == styles_.constEnd()) {
            const QMap<QString, HeadingLevel>& style_map = HeadingVocabulary::STYLE_MAP();
            StyleFacts sf;
            sf.toc = is_toc_style(f.style);
            const auto it = style_map.constFind(f.style);
            if (it != style_map.constEnd())
                sf.level = *it;
            else
                sf.outline = chain_outline(document_.style_by_name(f.style), sf.numbered);
            known = styles_.insert(f.style, sf);
        }
        f.toc_style = known->toc;
        // The paragraph's own outline level comes before its style's; the
        // style's counts for a numbered paragraph (a custom heading style
        // numbered by w:numPr), not for a title or a caption that merely
        // inherits one.
        const int outline = f.outline >= 0 ? f.outline : (f.numbering || known->numbered) ? known->outline : -1;
        if (known->level)
            f.style_level = known->level;
        else if (outline >= 0 && outline <= 4)
            f.style_level = static_cast<HeadingLevel>(outline + 1);
    }

    // The w:outlineLvl a paragraph style gives, itself or through its
    // w:basedOn chain (a custom "1级标题" based on a heading style); -1 for
    // none. `numbered` tells whether the chain numbers its paragraphs.
    int chain_outline(docx::Element style, bool& numbered)
    {
        int outline = -1;
        bool numbering_seen = false;
        for (int depth = 0; depth < 20 && style; ++depth) {
            const docx::Element ppr = style.child("w:pPr");
            if (docx::Element lvl = ppr.child("w:outlineLvl"); lvl && outline < 0) {
                bool ok = false;
                const int v = lvl.attr("w:val").trimmed().toInt(&ok);
                outline = ok ? v : 9;
            }
            if (docx::Element num = ppr.child("w:numPr"); num && !numbering_seen) {
                // The nearest w:numPr decides; numId 0 switches numbering off.
                numbering_seen = true;
                const docx::Element id = num.child("w:numId");
                numbered = !id || id.attr("w:val").trimmed() != QLatin1String("0");
            }
            if (outline >= 0 && numbering_seen)
                break;
            const QString based = style.child("w:basedOn").attr("w:val");
            if (based.isEmpty())
                break;
            style = document_.style_by_id(based);
        }
        return outline;
    }

    // The text tests the landmarks and roles ask many times.
    static void read_text_tests(Facts& f)
    {
        f.sentence = DocumentMap::is_sentence(f.text);
        f.contents_line = !f.text.isEmpty() && DocumentMap::is_contents_line(f.text);
        f.front_title = front_title_of(f.norm, f.sentence);
        f.chapter_text = f.text.startsWith(QChar(u'第')) && chapter_text_re().match(f.text).hasMatch();
    }

    struct StyleFacts {
        bool toc = false;
        std::optional<HeadingLevel> level;  // by the style's name
        int outline = -1;                   // w:outlineLvl of the style chain
        bool numbered = false;              // the style chain's w:numPr numbers
    };

    docx::Document& document_;
    std::vector<bool> open_fields_;  // one per open complex field: is it a TOC?
    int open_toc_ = 0;
    QString pending_instr_;
    const xmlNs* last_ns_ = nullptr;
    Ns last_kind_ = Ns::Other;
    QHash<QString, StyleFacts> styles_;
};

// Facts of every body paragraph, in order.
std::vector<Facts> take_facts(docx::Document& document, const std::vector<docx::Paragraph>& paragraphs)
{
    std::vector<Facts> facts;
    facts.reserve(paragraphs.size());
    FactsReader reader(document);
    for (const docx::Paragraph& p : paragraphs)
        facts.push_back(reader.read(p));
    return facts;
}

// The caption kind of a paragraph text, or "" when it is no caption: a
// short line made of the kind, a number (or Word's SEQ field), then a
// description or the end. Sentences that begin with 图, 表 or 公式 are not
// captions.
QString caption_kind_of(const Facts& f)
{
    const QString& t = f.text;
    if (t.isEmpty())
        return {};
    const char16_t first = t.at(0).unicode();
    if (first != u'图' && first != u'表' && first != u'公' && first != u'F' && first != u'T')
        return {};
    if (f.contents_line)
        return {};
    static const QString sentence_end = QStringLiteral("。；，;,");
    if (sentence_end.contains(t.back()))
        return {};
    if (char_count(t) > 50 && (t.contains(QChar(0x3002)) || t.contains(QChar(0xFF0C)) || t.contains(QChar(0xFF1B))))
        return {};
    const QRegularExpressionMatch m = CaptionVocabulary::CAPTION_RE().match(t);
    if (m.hasMatch()) {
        const QString rest = m.captured(3);
        // "公式2.8中：…", "图1所示…": the number runs straight into a word
        // that continues a sentence.
        static const QString joiners = QStringLiteral("中所是为的和与及、，。；可给即将被");
        const int rest_start = static_cast<int>(m.capturedStart(3));
        const bool spaced = rest_start > m.capturedEnd(2);
        if (!rest.isEmpty() && !spaced && joiners.contains(rest.at(0)))
            return {};
        // "Figure 2 shows the …": a Latin label opening a sentence.
        if (t.at(0).unicode() < 0x80 && t.back() == QLatin1Char('.'))
            return {};
        return CaptionVocabulary::kind_of_label(m.captured(1));
    }
    for (const QString& kind : CaptionVocabulary::CAPTION_PREFIXES()) {
        if (!t.startsWith(kind))
            continue;
        const QString after = t.mid(kind.size());
        if (after.isEmpty() || after.at(0).isSpace() || f.seq_field)
            return kind;
        // "公式(2)": a number in brackets, then nothing or a blank.
        static const QRegularExpression bracketed(QStringLiteral("^[（(][\\d.\\-]+[）)](?:\\s|$)"), RE_OPTIONS);
        if (bracketed.match(after).hasMatch())
            return kind;
        return {};
    }
    return {};
}

QString label_of_chapter(const QString& text, bool heading_one)
{
    QRegularExpressionMatch m = CaptionVocabulary::CHAPTER_RE().match(text);
    if (m.hasMatch() && chapter_text_re().match(text).hasMatch())
        return CaptionVocabulary::_normalize_chapter_label(m.captured(1));
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)(?:\\s|$)"), RE_OPTIONS);
    m = numbered.match(text);
    if (m.hasMatch())
        return m.captured(1);
    if (heading_one) {
        m = CaptionVocabulary::NUMBERED_HEADING_RE().match(text);
        if (!m.hasMatch())
            m = CaptionVocabulary::CHINESE_HEADING_RE().match(text);
        if (m.hasMatch())
            return CaptionVocabulary::_normalize_chapter_label(m.captured(1));
    }
    return {};
}

}  // namespace

bool DocumentMap::is_front_title(const QString& text)
{
    return front_title_of(without_note(normalized(text)), is_sentence(text));
}

bool DocumentMap::is_sentence(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    static const QString ends = QStringLiteral("。；，：;,:.！？!?．");
    return ends.contains(t.back()) || char_count(t) > 50;
}

bool DocumentMap::is_list_mark_text(const QString& text)
{
    const QString t = text.trimmed();
    // Every mark opens with a digit, a bracket, a circled number or a
    // letter a-z: a text opening with other ASCII or a CJK ideograph needs
    // no match.
    if (!t.isEmpty()) {
        const char16_t u = t.front().unicode();
        if (u < 0x80 && !(u >= u'0' && u <= u'9') && !(u >= u'a' && u <= u'z') && u != u'(')
            return false;
        if (u >= 0x3400 && u <= 0x9FFF)
            return false;
    }
    return list_mark_re().match(t).hasMatch();
}

bool DocumentMap::is_contents_line(const QString& text)
{
    // A contents line ends with a digit, a roman numeral letter or white
    // space. Printable ASCII, CJK ideographs, CJK punctuation and full-width
    // forms other than digits are none of these: such an end needs no match.
    if (text.isEmpty())
        return false;
    const char16_t u = text.back().unicode();
    if (u > 0x20 && u < 0x7F && !(u >= u'0' && u <= u'9') &&
        !QLatin1String("IVXLCivxlc").contains(QLatin1Char(static_cast<char>(u))))
        return false;
    if ((u >= 0x3400 && u <= 0x9FFF) || (u >= 0x3001 && u <= 0x303F) || (u >= 0xFF01 && u <= 0xFF0F) ||
        (u >= 0xFF1A && u <= 0xFF65))
        return false;
    return contents_line_re().match(text).hasMatch();
}

HeadingDetection DocumentMap::headings() const
{
    HeadingDetection result;
    for (HeadingLevel l : ALL_HEADING_LEVELS)
        result[l];
    for (int i = 0; i < paragraph_count(); ++i)
        if (paragraphs_[i].level)
            result[*paragraphs_[i].level].emplace_back(i, texts_[i]);
    return result;
}

namespace {

// Documents the batch cannot map as a thesis: no abstract, no contents and
// no chapter is recognised. Recognition is least sure there, so these rules
// keep the author's layout wherever the map cannot tell what a page is.

// A line of a cover's form: a label such as 作者, 学号, 指导教师 and its value.
bool is_cover_field(const QString& norm)
{
    static const QRegularExpression re(
        QStringLiteral("^(论文题目|题目|作者|学号|学院|院系|专业|班级|年级|学科|学位类别|指导教师|导师|学生姓名|姓名|"
                       "完成日期|提交日期|答辩日期)"),
        RE_OPTIONS);
    return re.match(norm).hasMatch();
}

// A document of nothing but hand-laid lines: it opens with a title in large
// explicit type (三号, 16 pt, or more), holds at least two lines of a cover's
// form (作者 …, 学号 …), and not one line of running text (a sentence, a
// numbered heading, an equation). Such a file is a set of cover or form
// pages: every line is laid out by hand, none is body text or a heading,
// and no page of it is numbered.
template <typename FactsSeq>
bool only_hand_laid_lines(const FactsSeq& facts, const std::vector<docx::Paragraph>& paragraphs)
{
    constexpr double TITLE_POINTS = 16;
    int lines = 0, fields = 0;
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const Facts& f = facts[i];
        if (f.equation)
            return false;
        if (f.text.isEmpty())
            continue;
        if (DocumentMap::is_sentence(f.text) || HeadingVocabulary::_match_numbered_level(f.text))
            return false;
        if (lines++ == 0 && HeadingVocabulary::_max_font_size(paragraphs[i]).value_or(0) < TITLE_POINTS)
            return false;
        fields += is_cover_field(f.norm) ? 1 : 0;
    }
    return fields >= 2;
}

// Whether some line is numbered as a heading ("一、…", "1.1 …"): the
// headings are then recognised by their numbers, and a first line without
// one is the document's title, not a heading.
template <typename FactsSeq>
bool has_numbered_heading(const FactsSeq& facts)
{
    for (std::size_t i = 0; i < facts.size(); ++i)
        if (const Facts& f = facts[i]; !f.text.isEmpty() && !DocumentMap::is_sentence(f.text) && !DocumentMap::is_list_mark_text(f.text) &&
            HeadingVocabulary::_match_numbered_level(f.text))
            return true;
    return false;
}

// The title block of a first page that no break ends: the title line at
// `title` and up to three short lines right after it (a subtitle, an
// edition such as "(2018年9月版)"), up to the first empty line, heading,
// list item or line of running text. Returns the paragraph after the block.
// `plain_line(i)` tells whether line i can belong to the block.
template <typename FactsSeq, typename PlainLine>
int end_of_title_block(const FactsSeq& facts, int title, PlainLine plain_line)
{
    const int n = static_cast<int>(facts.size());
    int end = title + 1;
    while (end < n && end <= title + 3 && !facts[end].text.isEmpty() && plain_line(end))
        ++end;
    return end;
}

// Questions about the facts of a paragraph that the landmarks and the roles
// both ask. `FactsSeq` is the facts of every paragraph (a vector), or a view
// that holds the facts of the first paragraphs only (see FactsPrefix).
template <typename FactsSeq>
class FrontReader {
public:
    explicit FrontReader(const FactsSeq& facts) : facts_(facts), n_(static_cast<int>(facts.size())) {}
    const FactsSeq& facts() const { return facts_; }

    bool contentful(int i) const
    {
        const Facts& f = facts_[i];
        return !f.text.isEmpty() || f.picture || f.object || f.equation;
    }
    bool entry_like(int i) const
    {
        const Facts& f = facts_[i];
        return f.in_toc_field || f.toc_style || f.contents_line;
    }
    // A Heading 1 line (or a title wrapped over up to three of them) that
    // an abstract or another front title follows is the thesis's title over
    // its abstract, not a chapter.
    bool opens_front_title(int i) const
    {
        int more_lines = 0;
        for (int j = i + 1; j < n_ && j <= i + 12; ++j) {
            if (!contentful(j))
                continue;
            if (facts_[j].front_title)
                return true;
            if (facts_[j].style_level == HeadingLevel::H1 && !facts_[j].sentence && ++more_lines <= 2)
                continue;
            return false;
        }
        return false;
    }
    bool chapter_start(int i, int first_page_end) const
    {
        const Facts& f = facts_[i];
        if (f.text.isEmpty() || entry_like(i) || char_count(f.text) > 40 || f.sentence || f.front_title)
            return false;
        if (f.chapter_text || intro_re().match(f.text).hasMatch())
            return true;
        const auto level = f.style_level;
        // A heading style on the first page is the cover's title, not a chapter.
        return level == HeadingLevel::H1 && (first_page_end < 0 || i >= first_page_end) &&
               !opens_front_title(i);
    }

private:
    const FactsSeq& facts_;
    int n_;
};

// A paragraph that opens with an abstract's label and runs on with the
// abstract itself ("【摘 要】同学聚会交友系统…", "摘要：本文…"), given as
// its normalized text: a page that holds one is the abstract, not a cover.
bool opens_abstract(const QString& norm)
{
    static const QRegularExpression re(
        QStringLiteral("^[【\\[［]?(摘要|中文摘要|内容摘要|ABSTRACT)[】\\]］:：]."), RE_OPTIONS);
    return re.match(norm).hasMatch();
}

// The landmarks of the front: where the first page ends, the contents
// title, the first front title, abstract and chapter, the cover and the
// title block of a first page that no break ends.
struct Front {
    int first_page_end = -1;  // first paragraph on the second page
    int contents_title = -1;
    int first_title = -1;
    int first_abstract = -1;
    int first_chapter = -1;
    bool has_titles = false;
    int cover_end = 0;
    bool hand_laid_only = false;
    int title_block = 0;
    bool first_page_landmark = false;
};

template <typename FactsSeq>
Front find_front(const FrontReader<FactsSeq>& reader, const std::vector<docx::Paragraph>& paragraphs)
{
    const FactsSeq& facts = reader.facts();
    const int n = static_cast<int>(facts.size());
    auto contentful = [&](int i) { return reader.contentful(i); };
    auto entry_like = [&](int i) { return reader.entry_like(i); };
    auto style_level = [&](int i) { return facts[i].style_level; };
    auto is_sentence = [](const QString& text) { return DocumentMap::is_sentence(text); };
    auto is_list_mark_text = [](const QString& text) { return DocumentMap::is_list_mark_text(text); };
    auto is_front_title = [](const QString& text) { return DocumentMap::is_front_title(text); };

    // 1. Landmarks.
    int first_page_end = -1;  // first paragraph on the second page
    for (int i = 0; i < n && first_page_end < 0; ++i) {
        if (facts[i].page_before && i > 0) {
            bool before = false;
            for (int j = 0; j < i && !before; ++j)
                before = contentful(j);
            if (before)
                first_page_end = i;
        }
        if (first_page_end < 0 && (facts[i].page_break || facts[i].section_end) && i + 1 < n)
            first_page_end = i + 1;
    }
    int contents_title = -1, first_title = -1, first_abstract = -1;
    for (int i = 0; i < n; ++i) {
        const Facts& f = facts[i];
        if (f.text.isEmpty() || f.contents_line)
            continue;
        if (contents_title < 0 && contents_titles().contains(f.norm))
            contents_title = i;
        if (first_title < 0 && !f.in_toc_field && f.front_title)
            first_title = i;
        if (first_abstract < 0 && (abstract_titles().contains(f.norm) || contents_titles().contains(f.norm)))
            first_abstract = i;
        if (contents_title >= 0 && first_title >= 0 && first_abstract >= 0)
            break;
    }
    auto chapter_start = [&](int i) { return reader.chapter_start(i, first_page_end); };
    int first_chapter = -1;
    for (int i = contents_title >= 0 ? contents_title + 1 : 0; i < n && first_chapter < 0; ++i)
        if (chapter_start(i))
            first_chapter = i;

    // 2. Cover, contents and front matter.
    int limit = n;
    for (int landmark : {contents_title, first_title, first_chapter})
        if (landmark >= 0)
            limit = std::min(limit, landmark);
    const bool has_titles = contents_title >= 0 || first_title >= 0;
    int cover_end = 0;
    if (limit < n && limit > 0) {
        bool text_before = false;
        for (int j = 0; j < limit && !text_before; ++j)
            text_before = contentful(j);
        // The cover is the first page, when a title or chapter follows it
        // and the page is not an abstract run in with its label.
        bool abstract_page = false;
        for (int j = 0; j < first_page_end && !abstract_page; ++j)
            abstract_page = opens_abstract(facts[j].norm);
        if (text_before && first_page_end >= 0 && first_page_end <= limit && !abstract_page)
            cover_end = first_page_end;
    }

    // Without abstract, contents or chapter: a document of hand-laid lines
    // only is cover pages throughout. A document that no break divides, whose
    // headings are numbered and that opens with an unnumbered title line keeps
    // that title block as the author laid it out (front matter, not body text
    // or a heading): the title remains the first page's largest line.
    bool hand_laid_only = false;
    int title_block = 0;
    if (contents_title < 0 && first_title < 0 && first_abstract < 0 && first_chapter < 0 &&
        only_hand_laid_lines(facts, paragraphs)) {
        hand_laid_only = true;
    } else if (first_page_end < 0 && cover_end == 0 && has_numbered_heading(facts)) {
        int first_text = 0;
        while (first_text < n && facts[first_text].text.isEmpty())
            ++first_text;
        if (first_text < n && char_count(facts[first_text].text) <= 40 && !is_sentence(facts[first_text].text) &&
            !HeadingVocabulary::_match_numbered_level(facts[first_text].text) &&
            !style_level(first_text) && !chapter_start(first_text) && !entry_like(first_text) &&
            !is_front_title(facts[first_text].text) && HeadingVocabulary::_max_font_size(paragraphs[first_text])) {
            title_block = end_of_title_block(facts, first_text, [&](int i) {
                const QString& text = facts[i].text;
                return char_count(text) <= 40 && !is_sentence(text) && !is_list_mark_text(text) &&
                       !HeadingVocabulary::_match_numbered_level(text) && !style_level(i) && !chapter_start(i) &&
                       !entry_like(i) && !is_front_title(text) && !facts[i].numbering;
            });
        }
    }

    bool first_page_landmark = false;
    for (int i = 0, end = first_page_end >= 0 ? first_page_end : n; i < end && !first_page_landmark; ++i) {
        const Facts& f = facts[i];
        if (f.text.isEmpty() || f.contents_line || f.in_toc_field)
            continue;
        first_page_landmark = abstract_titles().contains(f.norm) || contents_titles().contains(f.norm) ||
                              opens_abstract(f.norm) || reader.chapter_start(i, -1);
    }

    Front front;
    front.first_page_landmark = first_page_landmark;
    front.first_page_end = first_page_end;
    front.contents_title = contents_title;
    front.first_title = first_title;
    front.first_abstract = first_abstract;
    front.first_chapter = first_chapter;
    front.has_titles = has_titles;
    front.cover_end = cover_end;
    front.hand_laid_only = hand_laid_only;
    front.title_block = title_block;
    return front;
}

// The facts of the first paragraphs of a document of `total`, read as the
// facts of all of them: asking for one past those held throws NeedMore, and
// the caller takes more and asks again.
struct NeedMore {};

class FactsPrefix {
public:
    FactsPrefix(const std::vector<Facts>& held, std::size_t total) : held_(held), total_(total) {}
    std::size_t size() const { return total_; }
    const Facts& operator[](std::size_t i) const
    {
        if (i >= held_.size())
            throw NeedMore();
        return held_[i];
    }

private:
    const std::vector<Facts>& held_;
    std::size_t total_;
};

}  // namespace

DocumentMap::FrontBounds DocumentMap::front_bounds(docx::Document& document)
{
    const std::vector<docx::Paragraph> paragraphs = document.paragraphs();
    const std::size_t n = paragraphs.size();
    // The facts flow forwards only (an open field carries over to later
    // paragraphs, never back), so those of the first k paragraphs are the
    // first k of the whole document's. The landmarks lie near the start:
    // most documents need a few hundred paragraphs' facts, not all of them.
    for (std::size_t k = std::min<std::size_t>(n, 512);; k = std::min(n, k * 4)) {
        const std::vector<docx::Paragraph> first(paragraphs.begin(), paragraphs.begin() + std::ptrdiff_t(k));
        const std::vector<Facts> facts = take_facts(document, first);
        const FactsPrefix prefix(facts, n);
        try {
            const Front front = find_front(FrontReader<FactsPrefix>(prefix), paragraphs);
            return {front.cover_end, front.title_block, front.first_page_landmark};
        } catch (const NeedMore&) {
            if (k >= n)
                throw;  // cannot happen: every fact is held
        }
    }
}

// The stages of DocumentMap::build, in order, over the facts of every body
// paragraph.
struct DocumentMap::Builder {
    docx::Document& document;
    const std::vector<docx::Paragraph>& paragraphs;
    const std::vector<Facts>& facts;
    const FrontReader<std::vector<Facts>> reader;
    const Front front;
    const int n;
    DocumentMap& map;

    Builder(docx::Document& d, const std::vector<docx::Paragraph>& ps, const std::vector<Facts>& fs, DocumentMap& m)
        : document(d), paragraphs(ps), facts(fs), reader(fs), front(find_front(reader, ps)),
          n(static_cast<int>(ps.size())), map(m)
    {
    }

    bool contentful(int i) const { return reader.contentful(i); }
    bool entry_like(int i) const { return reader.entry_like(i); }
    std::optional<HeadingLevel> style_level(int i) const { return facts[i].style_level; }
    bool chapter_start(int i) const { return reader.chapter_start(i, front.first_page_end); }

    // The landmarks of the front, the contents' entries and where the main
    // matter begins.
    void front_matter()
    {
        const int contents_title = front.contents_title;
        const int first_chapter = front.first_chapter;
        const int cover_end = front.cover_end;
        const int title_block = front.title_block;
        int contents_begin = 0, contents_end = 0;
        if (contents_title >= 0) {
            contents_begin = contents_title + 1;
            int last = contents_title;
            const int stop = first_chapter > contents_title ? first_chapter : n;
            for (int i = contents_begin; i < stop; ++i) {
                if (entry_like(i))
                    last = i;
                else if (first_chapter <= contents_title && contentful(i))
                    break;  // no chapter to bound the contents: they end where their lines do
            }
            contents_end = last + 1;
        }

        int body_start = 0;
        if (front.hand_laid_only)
            body_start = n;
        else if (first_chapter >= 0)
            body_start = (cover_end > 0 || front.has_titles) ? first_chapter : title_block;
        else
            body_start = cover_end > 0 ? std::max(cover_end, contents_title >= 0 ? contents_end : 0) : title_block;

        map.cover_end_ = cover_end;
        map.title_block_end_ = title_block;
        map.first_page_landmark_ = front.first_page_landmark;
        map.hand_laid_only_ = front.hand_laid_only;
        map.first_chapter_ = first_chapter;
        map.body_start_ = body_start;
        map.contents_title_ = contents_title;
        map.contents_begin_ = contents_begin;
        map.contents_end_ = std::max(contents_begin, contents_end);
    }

    // The section of every paragraph, and the first of the main matter.
    void sections()
    {
        int section = 0;
        for (int i = 0; i < n; ++i) {
            map.paragraphs_[i].section = section;
            if (facts[i].section_end)
                ++section;
        }
        map.section_count_ = section + 1;
        const int body_start = map.body_start_;
        map.first_body_section_ = body_start < n && body_start > 0 ? map.paragraphs_[body_start].section : 0;
    }

    // The role of every paragraph, the reference list and the appendices.
    void roles()
    {
        const int body_start = map.body_start_;
        const int first_abstract = front.first_abstract;
        bool in_refs = false, in_appendix = false;
        for (int i = 0; i < n; ++i) {
            const Facts& f = facts[i];
            ParagraphInfo& info = map.paragraphs_[i];
            info.front = i < body_start;
            info.has_equation = f.equation;
            info.has_picture = f.picture;
            info.has_object = f.object;
            info.list_item = f.numbering;
            info.sentence = f.sentence;

            const bool title = !f.text.isEmpty() && !entry_like(i) && f.front_title;
            if (title && i >= body_start) {
                in_refs = reference_titles().contains(f.norm);
                if (is_appendix_title(f.norm))
                    in_appendix = true;
                if (in_refs && map.references_title_ < 0)
                    map.references_title_ = i;
            } else if (in_refs && i >= body_start && !f.text.isEmpty() &&
                       (f.chapter_text || style_level(i) == HeadingLevel::H1)) {
                in_refs = false;
            }
            info.in_references = in_refs && !title;
            info.in_appendix = in_appendix;

            if (!contentful(i)) {
                info.role = ParagraphRole::Empty;
                continue;
            }
            if (i < front.cover_end) {
                info.role = ParagraphRole::Cover;
                // The level the line would have as a heading, when it were
                // no cover line: a numbered heading's text or a heading style,
                // as the heading cascade reads body lines.
                if (!f.sentence && !HeadingVocabulary::_is_body_like_text(f.text) &&
                    !DocumentMap::is_list_mark_text(f.text)) {
                    std::optional<HeadingLevel> level = HeadingVocabulary::_match_numbered_level(f.text);
                    if (!level)
                        level = style_level(i);
                    if (level)
                        map.cover_headings_.emplace_back(i, *level);
                }
                continue;
            }
            if (i == front.contents_title) {
                info.role = ParagraphRole::ContentsTitle;
                continue;
            }
            if ((i >= map.contents_begin_ && i < map.contents_end_ && !title) || entry_like(i)) {
                info.role = ParagraphRole::ContentsEntry;
                continue;
            }
            if (title) {
                info.role = ParagraphRole::FrontTitle;
                // A title that carries a heading style is restyled with the
                // headings, except on the hand-laid pages before the abstract
                // (title pages, declarations), whose layout stays.
                const bool hand_laid = i < body_start && (first_abstract < 0 || i < first_abstract);
                if (!hand_laid)
                    info.level = style_level(i);
                continue;
            }
            if (i < body_start) {
                const bool hand_laid = first_abstract < 0 || i < first_abstract;
                info.role = hand_laid ? ParagraphRole::FrontPage : ParagraphRole::FrontText;
                if (f.picture || f.object)
                    info.role = ParagraphRole::Picture;
                else if (f.equation)
                    info.role = ParagraphRole::Equation;
                continue;
            }
            if (info.in_references) {
                info.role = ParagraphRole::Reference;
                continue;
            }
            const QString kind = caption_kind_of(f);
            if (!kind.isEmpty()) {
                info.role = ParagraphRole::Caption;
                info.caption_kind = kind;
                continue;
            }
            if (f.picture || f.object) {
                info.role = ParagraphRole::Picture;
                continue;
            }
            if (f.equation) {
                info.role = ParagraphRole::Equation;
                continue;
            }
            info.role = ParagraphRole::Body;
        }
    }

    // The first paragraph of a document that opens with a title line (no
    // number, no heading style), or -1. `end` bounds the search.
    int opening_title_line(int end) const
    {
        int first_text = 0;
        while (first_text < end && facts[first_text].text.isEmpty())
            ++first_text;
        // A sentence is never a title line.
        if (first_text < end && !facts[first_text].sentence &&
            !HeadingVocabulary::_match_numbered_level(facts[first_text].text) && !style_level(first_text))
            return first_text;
        return -1;
    }

    // Headings: the numbering cascade over the main matter's body lines.
    void headings()
    {
        struct Candidate {
            int index;
            double size;
            bool bold;
            double indent;
        };
        std::vector<Candidate> candidates;
        bool any_numbered = false;
        const int first_page_end = front.first_page_end;
        const int first_chapter = front.first_chapter;
        const int body_start = map.body_start_;
        // A first page that opens with a title line (no heading) and ends with a
        // break is a title page: the headings on it keep their look, so the
        // title stays its largest line.
        int title_page_end = 0;
        if (first_page_end > 0 && opening_title_line(first_page_end) >= 0)
            title_page_end = first_page_end;
        if (first_page_end < 0) {
            const int first_text = opening_title_line(n);
            if (first_text >= 0 && !chapter_start(first_text))
                map.title_size_ = HeadingVocabulary::_max_font_size(paragraphs[first_text]).value_or(0);
        }
        for (int i = std::max(body_start, title_page_end); i < n; ++i) {
            ParagraphInfo& info = map.paragraphs_[i];
            if (info.role != ParagraphRole::Body)
                continue;
            const QString& text = facts[i].text;
            if (HeadingVocabulary::_is_body_like_text(text) || info.sentence || is_list_mark_text(text))
                continue;
            const docx::Paragraph& p = paragraphs[i];
            if (const auto level = HeadingVocabulary::_match_numbered_level(text)) {
                info.level = level;
                any_numbered = true;
            } else if (const auto by_style = style_level(i)) {
                info.level = by_style;
            } else if (!info.list_item && !any_numbered && char_count(text) < 60) {
                const auto size = HeadingVocabulary::_max_font_size(p);
                const bool bold = HeadingVocabulary::_is_bold(p);
                if (size || bold)
                    candidates.push_back({i, size.value_or(0), bold, HeadingVocabulary::_indent_value(p)});
            }
            if (info.level)
                info.role = ParagraphRole::Heading;
        }
        // The first chapter of a thesis (front matter before it) is a heading
        // even when only its text ("绪论", "1 引言") tells so.
        if (first_chapter >= 0 && body_start > 0 && first_chapter >= body_start &&
            !map.paragraphs_[first_chapter].level && map.paragraphs_[first_chapter].role == ParagraphRole::Body) {
            map.paragraphs_[first_chapter].level = HeadingLevel::H1;
            map.paragraphs_[first_chapter].role = ParagraphRole::Heading;
        }
        if (!any_numbered && !candidates.empty()) {
            std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
                if (a.size != b.size)
                    return a.size > b.size;
                if (a.bold != b.bold)
                    return a.bold;
                if (a.indent != b.indent)
                    return a.indent < b.indent;
                return a.index < b.index;
            });
            const long long count = static_cast<long long>(candidates.size());
            for (long long r = 0; r < count; ++r) {
                const Candidate& c = candidates[r];
                int level = static_cast<int>(std::min<long long>(5, r * 5 / count + 1));
                if (c.bold)
                    level = std::max(1, level - 1);
                ParagraphInfo& info = map.paragraphs_[c.index];
                if (info.level)
                    continue;
                info.level = static_cast<HeadingLevel>(level);
                info.role = ParagraphRole::Heading;
            }
        }
    }

    // Chapters: the label of the chapter every paragraph stands in.
    void chapters()
    {
        map.chapter_labels_.assign(paragraphs.size(), QString());
        QString current;
        int counter = 0;
        for (int i = map.body_start_; i < n; ++i) {
            const ParagraphInfo& info = map.paragraphs_[i];
            const QString& text = facts[i].text;
            if (info.role == ParagraphRole::FrontTitle) {
                current.clear();  // back matter: references, acknowledgements, appendices
            } else if ((info.role == ParagraphRole::Heading && info.level == HeadingLevel::H1) ||
                       (info.role == ParagraphRole::Body && !info.sentence && facts[i].chapter_text)) {
                const bool heading_one = style_level(i) == HeadingLevel::H1;
                const bool chapter = i == front.first_chapter || facts[i].chapter_text || heading_one ||
                                     label_of_chapter(text, false).size() > 0;
                if (chapter) {
                    QString label = label_of_chapter(text, heading_one);
                    bool ok = false;
                    const int value = label.toInt(&ok);
                    if (label.isEmpty()) {
                        ++counter;
                        label = QString::number(counter);
                    } else if (ok) {
                        counter = value;
                    }
                    current = label;
                }
            }
            map.chapter_labels_[i] = current;
        }
    }

    // The table caption within three blank-separated lines of the table
    // that has `before` body paragraphs before it, or -1.
    int table_caption(int before) const
    {
        auto caption_at = [&](int i) {
            return map.valid_index(i) && map.paragraphs_[i].role == ParagraphRole::Caption &&
                   map.paragraphs_[i].caption_kind == QStringLiteral("表");
        };
        // Only blank lines may stand between a table and its caption.
        auto passable = [&](int i) { return map.paragraphs_[i].role == ParagraphRole::Empty; };
        for (int i = before - 1, seen = 0; i >= 0 && seen < 3; --i, ++seen) {
            if (caption_at(i))
                return i;
            if (!passable(i))
                break;
        }
        for (int i = before, seen = 0; i < n && seen < 3; ++i, ++seen) {
            if (caption_at(i))
                return i;
            if (!passable(i))
                break;
        }
        return -1;
    }

    // Tables, in body order.
    void tables()
    {
        int before = 0;
        docx::for_each_block(document.body(), [&](docx::Element c) {
            if (c.is("w:p")) {
                ++before;
                return;
            }
            if (!c.is("w:tbl"))
                return;
            TableInfo t;
            t.paragraphs_before = before;
            t.front = before < map.body_start_ || (front.first_chapter < 0 && before < front.cover_end);
            t.caption = table_caption(before);
            t.data = t.caption >= 0 && !t.front;
            map.tables_.push_back(t);
        });
    }
};

DocumentMap DocumentMap::build(docx::Document& document)
{
    DocumentMap map;
    const std::vector<docx::Paragraph> paragraphs = document.paragraphs();
    const std::vector<Facts> facts = take_facts(document, paragraphs);
    map.paragraphs_.resize(paragraphs.size());
    map.texts_.resize(paragraphs.size());
    for (std::size_t i = 0; i < facts.size(); ++i)
        map.texts_[i] = facts[i].text;

    Builder builder(document, paragraphs, facts, map);
    builder.front_matter();
    builder.sections();
    builder.roles();
    builder.headings();
    builder.chapters();
    builder.tables();
    return map;
}

void DocumentMap::take_cover_as_text()
{
    for (ParagraphInfo& info : paragraphs_)
        if (info.role == ParagraphRole::Cover)
            info.role = ParagraphRole::Body;
}

std::vector<int> DocumentMap::take_cover_headings()
{
    std::vector<int> taken;
    for (const auto& [index, level] : cover_headings_) {
        ParagraphInfo& info = paragraphs_[static_cast<std::size_t>(index)];
        if (info.role != ParagraphRole::Cover)
            continue;
        info.role = ParagraphRole::Heading;
        info.level = level;
        taken.push_back(index);
    }
    return taken;
}

void DocumentMap::leave_alone(const QList<int>& indices)
{
    for (int index : indices) {
        if (!valid_index(index))
            continue;
        ParagraphInfo& info = paragraphs_[static_cast<std::size_t>(index)];
        if (info.role != ParagraphRole::Heading && info.role != ParagraphRole::Caption && !info.level)
            continue;
        info.role = ParagraphRole::FrontPage;
        info.level.reset();
        info.caption_kind.clear();
    }
}

void DocumentMap::note_section_break(int index)
{
    if (!valid_index(index))
        return;
    for (int i = index + 1; i < paragraph_count(); ++i)
        ++paragraphs_[static_cast<std::size_t>(i)].section;
    ++section_count_;
    const int n = paragraph_count();
    first_body_section_ = body_start_ < n && body_start_ > 0 ? paragraphs_[static_cast<std::size_t>(body_start_)].section : 0;
}

}  // namespace quorvane
