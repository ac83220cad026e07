// The template data map and the sampling of a template document.
#include "core/template/template_data.h"

#include "core/format/caption_formatter.h"
#include "core/format/cover_formatter.h"
#include "core/recognition/caption_vocabulary.h"
#include "core/recognition/document_map.h"
#include "core/format/heading_formatter.h"
#include "core/template/template_kinds.h"
#include "core/template/template_rules.h"
#include "core/template/template_values.h"
#include "core/format/toc_formatter.h"
#include "docx/effective_format.h"
#include "docx/units.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace quorvane {

using docx::Element;
using docx::Paragraph;
using docx::Run;

// ---- the map ----

void TemplateData::set(const QString& key, const QString& value)
{
    if (!values_.contains(key))
        keys_.append(key);
    values_.insert(key, value);
}

void TemplateData::remove(const QString& key)
{
    if (values_.remove(key))
        keys_.removeOne(key);
}

void TemplateData::clear()
{
    keys_.clear();
    values_.clear();
}

std::vector<std::pair<QString, QString>> TemplateData::items() const
{
    std::vector<std::pair<QString, QString>> out;
    out.reserve(static_cast<size_t>(keys_.size()));
    for (const QString& k : keys_)
        out.emplace_back(k, values_.value(k));
    return out;
}

namespace {

// A JSON string literal (quotes included). U+FEFF is written escaped: Qt's
// reader drops it as a byte-order mark where it opens a string.
QByteArray json_string(const QString& text)
{
    QByteArray a = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2).replace("\xEF\xBB\xBF", "\\ufeff");
}

}  // namespace

QByteArray TemplateData::to_json() const
{
    QByteArray out("{");
    bool first = true;
    for (const QString& k : keys_) {
        if (!first)
            out += ',';
        first = false;
        out += "\n  " + json_string(k) + ": " + json_string(values_.value(k));
    }
    out += keys_.isEmpty() ? "}" : "\n}";
    return out;
}

std::optional<TemplateData> TemplateData::from_json(const QByteArray& json, QString* error)
{
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = QStringLiteral("模板数据不是 JSON 对象");
        return std::nullopt;
    }
    TemplateData data;
    const QJsonObject object = doc.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString()) {
            if (error)
                *error = QStringLiteral("模板数据“%1”的值应为文本").arg(it.key());
            return std::nullopt;
        }
        data.set(it.key(), it.value().toString());
    }
    return data;
}

QString shortest_number(double value)
{
    if (!std::isfinite(value))
        return {};
    if (value == 0)
        value = 0;  // no "-0"
    return QString::number(value, 'g', 6);
}

int main_matter_start(const DocumentMap& map)
{
    if (map.hand_laid_only())
        return map.paragraph_count();
    return std::clamp(map.body_start(), 0, map.paragraph_count());
}

int main_matter_section(const DocumentMap& map)
{
    const int start = main_matter_start(map);
    return start < map.paragraph_count() ? map.paragraph(start).section : map.section_count();
}

// ---- facts of elements ----

namespace {

bool has_drawing(const Element& e)
{
    return !e.descendants("w:drawing").empty() || !e.descendants("w:pict").empty();
}

QString field_keyword(const QString& instruction)
{
    return instruction.trimmed().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toUpper();
}

// The variable a field stands for in a header/footer text, or "".
QString field_variable(const QString& instruction)
{
    const QString word = field_keyword(instruction);
    if (word == QLatin1String("PAGE"))
        return QStringLiteral("{页码}");
    if (word == QLatin1String("NUMPAGES") || word == QLatin1String("SECTIONPAGES"))
        return QStringLiteral("{总页数}");
    if (word == QLatin1String("DATE") || word == QLatin1String("TIME") || word == QLatin1String("CREATEDATE")
        || word == QLatin1String("SAVEDATE") || word == QLatin1String("PRINTDATE"))
        return QStringLiteral("{日期}");
    // The running chapter title (or its number) of the page: Word shows the
    // text of the nearest paragraph in the style named.
    if (word == QLatin1String("STYLEREF")) {
        static const QRegularExpression number_switch(QStringLiteral("\\\\[nrw](?![A-Za-z])"),
                                                      QRegularExpression::CaseInsensitiveOption);
        return number_switch.match(instruction).hasMatch() ? QStringLiteral("{章编号}") : QStringLiteral("{章标题}");
    }
    return {};
}

// The runs of a paragraph in reading order, those of hyperlinks, simple
// fields, insertions and smart tags included; a simple field is reported
// through `simple` before its runs.
template <typename OnRun, typename OnSimple>
void visit_runs(const Element& parent, OnRun&& on_run, OnSimple&& on_simple)
{
    for (const Element& c : parent.children()) {
        if (c.is("w:r"))
            on_run(Run(c));
        else if (c.is("w:fldSimple")) {
            if (!on_simple(c))
                visit_runs(c, on_run, on_simple);
        } else if (c.is("w:hyperlink") || c.is("w:ins") || c.is("w:smartTag") || c.is("w:customXml"))
            visit_runs(c, on_run, on_simple);
    }
}

}  // namespace

QString TemplateReader::_text_with_variables(const Paragraph& p, QString* page_field)
{
    QString out;
    // Complex fields: instruction text is gathered until "separate"; the
    // result is replaced by the variable when the field has one.
    struct Field {
        QString instruction;
        bool in_result = false;
        QString result;
    };
    std::vector<Field> stack;
    auto put = [&](const QString& text) {
        if (stack.empty())
            out += text;
        else if (stack.back().in_result)
            stack.back().result += text;
    };
    auto note_page = [&](const QString& instruction) {
        if (page_field && page_field->isEmpty() && field_keyword(instruction) == QLatin1String("PAGE"))
            *page_field = instruction;
    };
    visit_runs(
        p,
        [&](const Run& r) {
            for (const Element& c : r.children()) {
                if (c.is("w:fldChar")) {
                    const QString type = c.attr("w:fldCharType");
                    if (type == QLatin1String("begin"))
                        stack.push_back({});
                    else if (type == QLatin1String("separate") && !stack.empty())
                        stack.back().in_result = true;
                    else if (type == QLatin1String("end") && !stack.empty()) {
                        Field f = stack.back();
                        stack.pop_back();
                        note_page(f.instruction);
                        const QString var = field_variable(f.instruction);
                        put(var.isEmpty() ? f.result : var);
                    }
                } else if (c.is("w:instrText")) {
                    if (!stack.empty() && !stack.back().in_result)
                        stack.back().instruction += c.text();
                } else if (c.is("w:t")) {
                    put(c.text());
                } else if (c.is("w:tab") || c.is("w:ptab")) {
                    put(QStringLiteral("\t"));
                } else if (c.is("w:noBreakHyphen")) {
                    put(QString(QChar(0x2011)));
                } else if (c.is("w:br") || c.is("w:cr")) {
                    const QString type = c.attr("w:type");
                    if (type.isEmpty() || type == QLatin1String("textWrapping"))
                        put(QStringLiteral("\n"));
                }
            }
        },
        [&](const Element& simple) {
            const QString instruction = simple.attr("w:instr");
            note_page(instruction);
            const QString var = field_variable(instruction);
            if (var.isEmpty())
                return false;  // its runs are read as text
            put(var);
            return true;
        });
    // An unterminated field: keep what its result showed.
    while (!stack.empty()) {
        Field f = stack.back();
        stack.pop_back();
        put(f.result);
    }
    return out;
}

// ---- recognition ----

namespace {

std::vector<int> cover_lines(docx::Document& doc, const DocumentMap& map)
{
    std::vector<int> cover;
    const std::vector<Paragraph>& paragraphs = doc.paragraphs();
    for (int i = 0; i < map.cover_end() && i < static_cast<int>(paragraphs.size()); ++i)
        if (!paragraphs[static_cast<size_t>(i)].text().trimmed().isEmpty())
            cover.push_back(i);
    return cover;
}

}  // namespace

bool TemplateReader::_is_contents_title(const QString& text)
{
    QString t;
    t.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            t += c;
    return t == QStringLiteral("目录") || t == QStringLiteral("CONTENTS") || t == QStringLiteral("Contents");
}

std::vector<int> TemplateReader::_cover_paragraphs(docx::Document& doc)
{
    const DocumentMap map = DocumentMap::build(doc);
    return cover_lines(doc, map);
}

namespace {

QSet<int> contents_of(docx::Document& doc, const DocumentMap& map)
{
    QSet<int> contents;
    for (int i = 0; i < map.paragraph_count(); ++i)
        if (map.role(i) == ParagraphRole::ContentsTitle || map.role(i) == ParagraphRole::ContentsEntry)
            contents.insert(i);
    for (const TocFormatter::TocItem& item : TocFormatter::_iter_toc_paragraphs(doc))
        if (item.index >= 0)
            contents.insert(item.index);

    // Paragraphs in TOC styles, contents titles, and everything a TOC
    // field's result spans (fields nest: PAGEREF and HYPERLINK fields sit
    // inside the TOC field).
    struct Open {
        QString instruction;
        bool separated = false;
        bool toc = false;
    };
    std::vector<Open> stack;
    int toc_depth = 0;  // open TOC fields
    QHash<QString, bool> toc_style;
    const std::vector<Paragraph>& paragraphs = doc.paragraphs();
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const Paragraph& p = paragraphs[i];
        const int index = static_cast<int>(i);
        bool inside = toc_depth > 0;
        const QString sid = p.style_id();
        if (!sid.isEmpty()) {
            auto it = toc_style.constFind(sid);
            if (it == toc_style.constEnd())
                it = toc_style.insert(sid, TocFormatter::_is_toc_style(doc.style_name(p)));
            if (*it)
                inside = true;
        }
        visit_runs(
            p,
            [&](const Run& r) {
                for (const Element& c : r.children()) {
                    if (c.is("w:fldChar")) {
                        const QString type = c.attr("w:fldCharType");
                        if (type == QLatin1String("begin"))
                            stack.push_back({});
                        else if (type == QLatin1String("separate") && !stack.empty()) {
                            Open& f = stack.back();
                            if (!f.separated) {
                                f.separated = true;
                                f.toc = field_keyword(f.instruction) == QLatin1String("TOC");
                                if (f.toc) {
                                    ++toc_depth;
                                    inside = true;
                                }
                            }
                        } else if (type == QLatin1String("end") && !stack.empty()) {
                            if (stack.back().toc)
                                --toc_depth;
                            stack.pop_back();
                        }
                    } else if (c.is("w:instrText") && !stack.empty() && !stack.back().separated) {
                        stack.back().instruction += c.text();
                    }
                }
            },
            [&](const Element& simple) {
                if (field_keyword(simple.attr("w:instr")) == QLatin1String("TOC"))
                    inside = true;
                return false;
            });
        // A contents line with a leader and a page number, or the mark a
        // template's sample contents stands in for one ("……………×").
        static const QRegularExpression leader_line(
            QStringLiteral("(?:…{3,}|\\.{6,}|·{6,})\\s*(?:\\d+|[IVXLCivxlc]+|[×XxＸ]+)\\s*$"));
        if (inside || TemplateReader::_is_contents_title(p.text()) || leader_line.match(p.text()).hasMatch())
            contents.insert(index);
    }
    return contents;
}

}  // namespace

QSet<int> TemplateReader::_contents_paragraphs(docx::Document& doc) { return contents_of(doc, DocumentMap::build(doc)); }

namespace {

// A line of program code in the running text ("const a = f(x);", "});",
// "def relu(x):", "@Override", "…" for lines left out): set as the author
// laid out the listing, it is no body text a template's body look is meant for.
bool code_line(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // A line of dots or an ellipsis where a listing leaves lines out.
    if (std::none_of(t.begin(), t.end(), [](QChar c) { return c.isLetterOrNumber(); }))
        return true;
    static const QRegularExpression code(QStringLiteral(
        "^(def|class|import|from|public|private|protected|static|return|const|let|var|function|package|if|for|while|switch|#include|"
        "#define|try|catch|elif|else)\\b|^@[A-Za-z]+|^[{}]|[;{}]\\s*(//.*)?$|=>|==|!=|\\+\\+|::|"
        "^\\s*//|^\\s*/\\*|^[A-Za-z_][\\w.]*\\s*(=|\\+=|-=)\\s*\\S|^[A-Za-z_][\\w.]*\\(.*\\)\\s*:?$|<[A-Za-z/][^>]*>|^[\"']?[A-Za-z_]\\w*[\"']?\\s*:\\s*\\S.*,$|^\\.[A-Za-z_]\\w*\\("));
    if (!code.match(t).hasMatch())
        return false;
    // Chinese prose that merely quotes code ("调用 f(x) 得到…") has more
    // Chinese than code in it.
    qsizetype cjk = 0, visible = 0;
    for (QChar c : t) {
        if (c.isSpace())
            continue;
        ++visible;
        if (c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF)
            ++cjk;
    }
    return cjk * 3 < visible;
}

// A caption under a label the caption vocabulary does not number, one for a
// program listing or an algorithm ("代码4-1 文档示例", "Code 4-4 Type
// setting", "Listing 2.1", "算法 3-2 …"): the line names what stands under
// or over it, set as the author's captions are, and is no body text.
bool listing_caption(const QString& text)
{
    static const QRegularExpression label(QStringLiteral(
        "^(代码清单|程序清单|代码|程序|算法|清单|Code|Listing|Algorithm|Program)\\s*"
        "\\d+(?:\\s*[-.\\x{2011}\\x{2013}]\\s*\\d+)*(?:[\\s\\x{3000}:：]|$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QString t = text.trimmed();
    if (t.size() > 80 || !label.match(t).hasMatch())
        return false;
    // A sentence that opens with such a label ("代码 1 中的函数…。") is text.
    static const QRegularExpression ends(QStringLiteral("[。；;，,！？!?]$"));
    return !ends.match(t).hasMatch();
}

// An entry of a list of works ("胡望胜. 基于…方法[J]. 计算机与现代化，2017"):
// under a references title or a title the map does not name ("攻读硕士学位
// 期间已发表或录用的论文"), it cites a work by its type mark: no body text.
bool work_entry(const QString& text)
{
    static const QRegularExpression mark(QStringLiteral("\\[(J|C|M|D|P|R|EB/OL|J/OL|M/OL|DB/OL|CP/OL)\\]"));
    const QString t = text.trimmed();
    return t.size() <= 300 && mark.match(t).hasMatch();
}

// A front or back matter title (摘要, Abstract, 目录, 参考文献, 致谢 …) an
// author gave a lower outline level so that the contents shows it under
// the chapters' level: it is no numbered section heading. Appendix titles
// stay, an appendix holds sections of its own.
bool front_title_below_chapters(const QString& text)
{
    const QString t = text.trimmed();
    if (t.startsWith(QStringLiteral("附录")) || t.startsWith(QLatin1String("appendix"), Qt::CaseInsensitive))
        return false;
    return DocumentMap::is_front_title(t);
}

// Headings ranked from the chapters: an author who gave the chapter titles
// outline level 2 ("绪论" numbered 第1章, its sections at level 3, nothing
// at level 1) wrote a thesis whose top level is its chapters. Its headings
// move up to start at the chapters, so that a template's chapter look goes
// to the chapters and its section looks to the sections. Then a front or
// back matter title still ranked below the chapters ("摘    要" at level 2
// under chapters at level 1) is no section heading: it is left out.
void rank_from_the_chapters(TemplateRecognition& r)
{
    if (r.first_chapter >= 0 && !r.headings.empty()) {
        int chapter_level = 0;
        for (const auto& [level, entries] : r.headings)
            for (const HeadingEntry& e : entries)
                if (e.first == r.first_chapter)
                    chapter_level = static_cast<int>(level);
        // Lines ranked above the chapters are then a stray few (a list item
        // in large type) the chapters outnumber: not sure enough to be
        // headings of any level, they are left out.
        int chapters = 0, above = 0;
        for (const auto& [level, entries] : r.headings)
            for (const HeadingEntry& e : entries)
                if (static_cast<int>(level) == chapter_level)
                    ++chapters;
                else if (static_cast<int>(level) < chapter_level)
                    ++above;
        if (chapter_level > 1 && above < chapters / 2) {
            HeadingDetection moved;
            for (auto& [level, entries] : r.headings)
                if (static_cast<int>(level) >= chapter_level)
                    moved[static_cast<HeadingLevel>(static_cast<int>(level) - chapter_level + 1)] = std::move(entries);
            r.headings = std::move(moved);
        }
    }
    for (auto it = r.headings.begin(); it != r.headings.end();) {
        if (it->first != HeadingLevel::H1)
            std::erase_if(it->second, [](const HeadingEntry& e) { return front_title_below_chapters(e.second); });
        it = it->second.empty() ? r.headings.erase(it) : std::next(it);
    }
}

// The type most body paragraphs are set in, in half points (0 without any).
// The size each paragraph's text shows, in half points, read once: several
// steps of the recognition weigh the body text's sizes, and the document
// does not change while it is recognised.
class ShownSizes {
public:
    explicit ShownSizes(docx::Document& doc) : resolver_(doc), paragraphs_(doc.paragraphs()) {}

    long half_points(int i)
    {
        if (half_points_.empty())
            half_points_.assign(paragraphs_.size(), -1);
        long& known = half_points_[static_cast<size_t>(i)];
        if (known < 0)
            known = std::lround(resolver_.resolve(paragraphs_[static_cast<size_t>(i)]).size_pt * 2);
        return known;
    }

private:
    docx::FormatResolver resolver_;
    const std::vector<Paragraph>& paragraphs_;
    std::vector<long> half_points_;
};

int body_half_points(ShownSizes& shown, const std::vector<int>& body)
{
    QHash<int, int> sizes;
    for (int i : body)
        ++sizes[static_cast<int>(shown.half_points(i))];
    auto best = sizes.constBegin();
    for (auto it = sizes.constBegin(); it != sizes.constEnd(); ++it)
        if (it.value() > best.value() || (it.value() == best.value() && it.key() < best.key()))
            best = it;
    return sizes.isEmpty() ? 0 : best.key();
}

// A short line among the body text set clearly larger than it, in a
// title's type ("参考文献：" in 16 pt), is a title of some kind the map did
// not name: not sure enough to restyle or check as body text.
void drop_title_looking_body(docx::Document& doc, TemplateRecognition& r, ShownSizes& shown)
{
    const std::vector<Paragraph>& paragraphs = doc.paragraphs();
    const int body = body_half_points(shown, r.body);
    std::erase_if(r.body, [&](int i) {
        if (r.map.paragraph(i).sentence && paragraphs[static_cast<size_t>(i)].text().trimmed().size() > 20)
            return false;
        // In a title's type (四号 and up) as well: restyling the body text
        // to a template's size must not turn the line into body text again.
        const long half_points = shown.half_points(i);
        return half_points >= body + 3 && half_points >= 28;
    });
}

// Chapter headings of a thesis share one numbering form ("第一章", "1 绪论",
// "1. 绪论"). A level-1 "heading" numbered like a list item ("2. 添加变量")
// where the chapters are numbered otherwise is a step of a list inside a
// chapter: not sure enough to restyle or check as a chapter heading.
void drop_list_items_among_chapters(TemplateRecognition& r)
{
    auto it = r.headings.find(HeadingLevel::H1);
    if (it == r.headings.end())
        return;
    static const QRegularExpression list_form(QStringLiteral("^\\d+\\s*[.．](?!\\d)"));
    static const QRegularExpression chapter_form(QStringLiteral("^(第\\s*[零〇一二两三四五六七八九十百\\d]+\\s*章|\\d+(\\s|、))"));
    int listed = 0, chapters = 0;
    for (const HeadingEntry& e : it->second) {
        const QString t = e.second.trimmed();
        if (list_form.match(t).hasMatch())
            ++listed;
        else if (chapter_form.match(t).hasMatch())
            ++chapters;
    }
    if (listed == 0 || chapters < 2)
        return;
    std::erase_if(it->second, [&](const HeadingEntry& e) {
        return e.first != r.first_chapter && list_form.match(e.second.trimmed()).hasMatch();
    });
    if (it->second.empty())
        r.headings.erase(it);
}

// The entries under a references title the map did not take for one
// ("参考文献：" with its colon): reference entries are no body text.
void drop_unnamed_references(docx::Document& doc, TemplateRecognition& r)
{
    static const QRegularExpression title(QStringLiteral("^(参考文献|References|REFERENCES|Bibliography)[:：]?$"));
    // Compiled once: this runs on every body paragraph.
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const std::vector<Paragraph>& paragraphs = doc.paragraphs();
    int start = -1;
    for (int i : r.body)
        if (title.match(paragraphs[static_cast<size_t>(i)].text().remove(spaces)).hasMatch()) {
            start = i;
            break;
        }
    if (start < 0)
        return;
    // Up to the next heading after it.
    int end = r.map.paragraph_count();
    for (const auto& [level, entries] : r.headings)
        for (const HeadingEntry& e : entries)
            if (e.first > start && e.first < end)
                end = e.first;
    std::erase_if(r.body, [&](int i) { return i > start && i < end; });
}

// Whether a paragraph's style, itself or through its basedOn chain, is a
// heading style (by name or by an outline level of 1 to 5).
bool heading_style(docx::Document& doc, const Paragraph& p)
{
    const QString id = p.properties().child("w:pStyle").attr("w:val");
    if (id.isEmpty())
        return false;
    Element style = doc.style_by_id(id);
    for (int depth = 0; !style.empty() && depth < 16; ++depth) {
        if (HeadingVocabulary::STYLE_MAP().contains(style.child("w:name").attr("w:val")))
            return true;
        bool ok = false;
        const int outline = style.child("w:pPr").child("w:outlineLvl").attr("w:val").toInt(&ok);
        if (ok && outline >= 0 && outline <= 4)
            return true;
        const QString based = style.child("w:basedOn").attr("w:val");
        if (based.isEmpty())
            break;
        style = doc.style_by_id(based);
    }
    return false;
}

// The map also takes short unnumbered lines for headings when they state a
// size or weight of their own, ranking them by that size. Such a line that
// shows just the body text's look (its size, not bold) and has no heading
// style is no heading anyone can tell apart from the text: a code line, a
// label in a test list, a sentence ending in a colon. Applying a template
// gives every body paragraph its size in the runs, so these lines would turn
// into "headings" of the result and the check would read another document
// than the one apply formatted. They are left out: neither restyled nor
// checked as headings.
void drop_body_looking_headings(docx::Document& doc, TemplateRecognition& r, ShownSizes& shown)
{
    if (r.body.empty() || r.headings.empty())
        return;
    const std::vector<Paragraph>& paragraphs = doc.paragraphs();
    docx::FormatResolver resolver(doc);
    const int body_size = body_half_points(shown, r.body);
    for (auto it = r.headings.begin(); it != r.headings.end();) {
        std::erase_if(it->second, [&](const HeadingEntry& e) {
            const int i = e.first;
            if (i == r.first_chapter || !r.map.valid_index(i) || r.map.role(i) != ParagraphRole::Heading)
                return false;
            const Paragraph& p = paragraphs[static_cast<size_t>(i)];
            if (HeadingVocabulary::_outline_heading_level(p) || HeadingVocabulary::_match_numbered_level(p.text().trimmed())
                || heading_style(doc, p))
                return false;
            const docx::EffectiveFormat f = resolver.resolve(p);
            return !f.bold && static_cast<int>(std::lround(f.size_pt * 2)) <= body_size;
        });
        it = it->second.empty() ? r.headings.erase(it) : std::next(it);
    }
}

}  // namespace

// The cover's title lines (its first line in the largest type and the lines
// right under it in that type that go on with a dash or bracket) and its
// subtitle lines (the largest line after the title in smaller type, with its
// own such lines), from each cover line's largest type.
CoverPicks pick_cover_lines(const std::vector<int>& cover, const std::vector<double>& sizes,
                            const std::vector<bool>& continues)
{
    CoverPicks picks;
    if (cover.empty() || sizes.size() != cover.size() || continues.size() != cover.size())
        return picks;
    auto block_end = [&](size_t k) {
        size_t end = k + 1;
        while (end < sizes.size() && sizes[end] == sizes[k] && cover[end] == cover[end - 1] + 1 && continues[end])
            ++end;
        return end;
    };
    size_t title = 0;
    for (size_t k = 1; k < sizes.size(); ++k)
        if (sizes[k] > sizes[title])
            title = k;
    const size_t title_end = block_end(title);
    for (size_t k = title; k < title_end; ++k)
        picks.title.push_back(cover[k]);
    size_t subtitle = sizes.size();
    for (size_t k = title_end; k < sizes.size(); ++k)
        if (sizes[k] < sizes[title] && (subtitle == sizes.size() || sizes[k] > sizes[subtitle]))
            subtitle = k;
    if (subtitle < sizes.size())
        for (size_t k = subtitle, end = block_end(subtitle); k < end; ++k)
            picks.subtitle.push_back(cover[k]);
    return picks;
}

TemplateRecognition TemplateReader::_recognise(docx::Document& doc)
{
    TemplateRecognition r;
    r.map = DocumentMap::build(doc);
    const DocumentMap& map = r.map;
    const std::vector<Paragraph>& paragraphs = doc.paragraphs();
    r.cover = cover_lines(doc, map);
    r.contents = contents_of(doc, map);
    const QSet<int> cover(r.cover.begin(), r.cover.end());
    for (const auto& [level, entries] : map.headings()) {
        std::vector<HeadingEntry> kept;
        // A line of program code set larger than the body ("def ReLU(…)" in
        // 14 pt) may rank as a heading by its size; it is none.
        for (const HeadingEntry& e : entries)
            if (!r.contents.contains(e.first) && !cover.contains(e.first)
                && !code_line(paragraphs[static_cast<size_t>(e.first)].text()))
                kept.push_back(e);
        if (!kept.empty())
            r.headings[level] = std::move(kept);
    }
    r.first_chapter = map.first_chapter();
    r.body_section = map.first_chapter() >= 0 ? map.first_body_section() : 0;
    rank_from_the_chapters(r);
    {
        // A section before the main matter whose lines are all the author's
        // hand-laid ones; without a chapter, the sections before the first
        // one holding running text, front titles or contents.
        const int sections = std::max(map.section_count(), 1);
        std::vector<bool> laid(static_cast<size_t>(sections), true);
        for (int i = 0; i < map.paragraph_count(); ++i) {
            const ParagraphInfo& info = map.paragraph(i);
            const bool by_hand = info.role == ParagraphRole::Empty || info.role == ParagraphRole::Cover
                                 || info.role == ParagraphRole::FrontPage || info.role == ParagraphRole::Picture;
            if (!by_hand && info.section >= 0 && info.section < sections)
                laid[static_cast<size_t>(info.section)] = false;
        }
        const int front_end = map.first_chapter() >= 0 ? map.first_body_section() : sections;
        int laid_end = 0;
        while (laid_end < std::min(front_end, sections) && laid[static_cast<size_t>(laid_end)])
            ++laid_end;
        // Only a page laid out apart from the main matter is the author's own
        // design (a top margin of half the page placing the title); one set
        // up as the main matter's pages are takes the template's setup too.
        const std::vector<docx::Section> doc_sections = doc.sections();
        auto setup = [&](int s) {
            QStringList values;
            if (s < 0 || static_cast<size_t>(s) >= doc_sections.size())
                return values;
            const Element sect_pr = doc_sections[static_cast<size_t>(s)].sect_pr;
            const Element size = sect_pr.child("w:pgSz");
            const Element margins = sect_pr.child("w:pgMar");
            for (const char* attr : {"w:w", "w:h"})
                values << size.attr(attr);
            for (const char* attr : {"w:top", "w:bottom", "w:left", "w:right"})
                values << margins.attr(attr);
            return values;
        };
        const QStringList main_setup = setup(laid_end);
        r.hand_laid_sections.assign(static_cast<size_t>(sections), false);
        if (laid_end < static_cast<int>(doc_sections.size()))
            for (int s = 0; s < laid_end; ++s)
                r.hand_laid_sections[static_cast<size_t>(s)] = setup(s) != main_setup;
    }
    r.captions = {{QStringLiteral("图"), {}}, {QStringLiteral("表"), {}}, {QStringLiteral("公式"), {}}};
    for (int i = 0; i < map.paragraph_count(); ++i) {
        if (r.contents.contains(i))
            continue;
        const ParagraphInfo& info = map.paragraph(i);
        if (info.role == ParagraphRole::Caption) {
            for (auto& [kind, list] : r.captions)
                if (kind == info.caption_kind)
                    list.push_back(i);
        } else if (info.role == ParagraphRole::Body && !info.front && !info.in_references
                   && !info.has_equation && !info.has_picture && !info.has_object
                   && !paragraphs[static_cast<size_t>(i)].text().trimmed().isEmpty()
                   && !code_line(paragraphs[static_cast<size_t>(i)].text())
                   && !listing_caption(paragraphs[static_cast<size_t>(i)].text())
                   && !work_entry(paragraphs[static_cast<size_t>(i)].text())) {
            // Body text of the main matter only: title-page and keyword
            // lines, reference entries and other entries citing a work,
            // lines holding a formula or picture, lines of program code and
            // the captions of listings are not sure enough to restyle or
            // check as body text.
            r.body.push_back(i);
        }
    }

    ShownSizes shown_sizes(doc);
    drop_body_looking_headings(doc, r, shown_sizes);
    drop_list_items_among_chapters(r);
    drop_unnamed_references(doc, r);
    drop_title_looking_body(doc, r, shown_sizes);

    // The contents entries of the first level. The lists of figures and
    // tables that follow the contents ("图 录", "图1-1 … 9") are neither:
    // their titles are titles, their entries name captions, not chapters.
    static const QRegularExpression list_title(
        QStringLiteral("^(插图|附图|图表|图|表格|附表|表)\\s*(目\\s*录|索\\s*引|清\\s*单|录)$"));
    QList<int> entries(r.contents.begin(), r.contents.end());
    std::sort(entries.begin(), entries.end());
    for (int i : entries) {
        const Paragraph& p = paragraphs[static_cast<size_t>(i)];
        const QString text = p.text().trimmed();
        if (text.isEmpty() || _is_contents_title(p.text()) || cover.contains(i) || list_title.match(text).hasMatch()
            || CaptionVocabulary::CAPTION_RE().match(text).hasMatch())
            continue;
        if (_toc_level(doc, p) == 1)
            r.toc_entries.push_back(i);
    }

    // The cover's title is its line in the largest type; the subtitle the
    // largest line after it, in smaller type.
    if (!r.cover.empty()) {
        docx::FormatResolver resolver(doc);
        std::vector<double> sizes;
        for (int i : r.cover) {
            double size = 0;
            for (const docx::Run& run : paragraphs[static_cast<size_t>(i)].text_runs())
                if (!run.text().trimmed().isEmpty())
                    size = std::max(size, resolver.resolve(paragraphs[static_cast<size_t>(i)], run).size_pt);
            sizes.push_back(size);
        }
        r.cover_sizes = sizes;
        for (int i = 0; i < map.cover_end() && static_cast<size_t>(i) < paragraphs.size(); ++i)
            for (const Element& box : paragraphs[static_cast<size_t>(i)].descendants("w:txbxContent"))
                for (const Element& inner : box.descendants("w:p")) {
                    const Paragraph line(inner);
                    for (const docx::Run& run : line.text_runs())
                        if (!run.text().trimmed().isEmpty())
                            r.cover_box_pt = std::max(r.cover_box_pt, resolver.resolve(line, run).size_pt);
                }
        for (int i : r.cover) {
            double ems = 0;
            for (QChar c : paragraphs[static_cast<size_t>(i)].text().trimmed()) {
                const char16_t u = c.unicode();
                ems += (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0x3000 && u <= 0x303F)
                           ? 1.0
                           : 0.55;
            }
            r.cover_ems.push_back(ems);
        }
        // The column is the page's width less Word's default margins of
        // 90 pt a side, not the section's own margins: a template's margins
        // move those, and the formatted cover must read as the source did.
        const std::vector<docx::Section> doc_sections = doc.sections();
        const int cover_section = map.valid_index(r.cover.front()) ? map.paragraph(r.cover.front()).section : 0;
        if (cover_section >= 0 && static_cast<size_t>(cover_section) < doc_sections.size()) {
            const Element sect_pr = doc_sections[static_cast<size_t>(cover_section)].sect_pr;
            const double column = sect_pr.child("w:pgSz").attr("w:w").toDouble() / 20 - 180;
            if (column > 72)
                r.cover_column_pt = column;
        }
        // A title or subtitle whose second line, right under it in the same
        // type, goes on with a dash or a bracket ("基于…系统" and "——用户端APP")
        // is one: its lines take one look, so that the formatted cover still
        // shows the same title and subtitle.
        for (int i : r.cover) {
            const QString t = paragraphs[static_cast<size_t>(i)].text().trimmed();
            static const QString marks = QStringLiteral("—–-－─（(“\"《");
            r.cover_continues.push_back(!t.isEmpty() && marks.contains(t.front()));
        }
        const CoverPicks picks = pick_cover_lines(r.cover, sizes, r.cover_continues);
        r.cover_title_lines = picks.title;
        r.cover_subtitle_lines = picks.subtitle;
        if (!picks.title.empty())
            r.cover_title = picks.title.front();
        if (!picks.subtitle.empty())
            r.cover_subtitle = picks.subtitle.front();
    }
    return r;
}

int TemplateRecognition::cover_line_rows(size_t k, double size) const
{
    if (k >= cover_ems.size() || cover_column_pt <= 0 || size <= 0)
        return 1;
    return std::max(1, static_cast<int>(std::ceil(cover_ems[k] * size / cover_column_pt - 0.02)));
}

bool TemplateRecognition::cover_size_fits(const TemplateKind& kind, double size, const TemplateData& data) const
{
    if (cover_title_lines.empty() || cover_sizes.size() != cover.size())
        return false;
    auto position = [&](int paragraph) {
        return static_cast<size_t>(std::find(cover.begin(), cover.end(), paragraph) - cover.begin());
    };
    auto among = [](const std::vector<int>& lines, int paragraph) {
        return std::find(lines.begin(), lines.end(), paragraph) != lines.end();
    };
    const size_t title = position(cover_title_lines.front());
    // The title is the first line in the largest type: no line before it as
    // large, none after it larger (the subtitle lines set in `s` where given).
    auto title_fits = [&](double t, std::optional<double> s) {
        for (size_t k = 0; k < cover.size(); ++k) {
            if (among(cover_title_lines, cover[k]))
                continue;
            const double line = s && among(cover_subtitle_lines, cover[k]) ? *s : cover_sizes[k];
            if (k < title ? line >= t : line > t)
                return false;
        }
        return true;
    };
    // The cover restyled as the map asks picks the same title and subtitle
    // lines again (a title set larger must not make a line that stood in the
    // title's old type the subtitle, where the map has subtitle values):
    // what apply writes, check finds again.
    const bool subtitle_valued = read_kind_values(data, *TemplateKind::by_base(QStringLiteral("cover.subtitle"))).any();
    auto same_picks = [&](std::optional<double> title_size, std::optional<double> subtitle_size) {
        std::vector<double> sizes = cover_sizes;
        for (size_t k = 0; k < cover.size(); ++k) {
            if (title_size && among(cover_title_lines, cover[k]))
                sizes[k] = *title_size;
            else if (subtitle_size && among(cover_subtitle_lines, cover[k]))
                sizes[k] = *subtitle_size;
        }
        const CoverPicks picks = pick_cover_lines(cover, sizes, cover_continues);
        return picks.title == cover_title_lines && (!subtitle_valued || picks.subtitle == cover_subtitle_lines);
    };
    // Both sizes together, else the title's alone, else the subtitle's
    // alone: the first of these that keeps the title and subtitle lines
    // (with no line as large as the title before it and the subtitle below
    // the title) is written. The choice reads the same on the result, whose
    // cover lines stand in the sizes tried here.
    // A size that wraps a title or subtitle line onto more lines than it
    // fills now would push the cover's lines down, the last of them onto
    // the next page: the cover is laid out by its author to fill one page.
    auto rows_kept = [&](const std::vector<int>& lines, double to) {
        for (int paragraph : lines) {
            const size_t k = position(paragraph);
            if (k < cover.size() && to > cover_sizes[k] && cover_line_rows(k, to) > cover_line_rows(k, cover_sizes[k]))
                return false;
        }
        return true;
    };
    // Nor may the title grow past a text box's type it stood below: the box
    // (the school's name over the title) stays the cover's largest text.
    const double title_now = cover_sizes[title];
    auto below_box = [&](double t) { return cover_box_pt <= title_now || t < cover_box_pt; };
    auto fits = [&](std::optional<double> t, std::optional<double> s) {
        if (t && (!title_fits(*t, s) || !rows_kept(cover_title_lines, *t) || !below_box(*t)))
            return false;
        if (s && !rows_kept(cover_subtitle_lines, *s))
            return false;
        if (s) {
            const double title_size = t.value_or(cover_sizes[title]);
            if (*s >= title_size - 0.25)
                return false;
            // The subtitle is the first line after the title in the largest type below it.
            const size_t subtitle = position(cover_subtitle_lines.front());
            for (size_t k = title + 1; k < cover.size(); ++k)
                if (!among(cover_title_lines, cover[k]) && !among(cover_subtitle_lines, cover[k])
                    && cover_sizes[k] < title_size && (k < subtitle ? cover_sizes[k] >= *s : cover_sizes[k] > *s))
                    return false;
        }
        return same_picks(t, s);
    };
    const bool is_title = kind.base == QLatin1String("cover.title");
    if (!is_title && (kind.base != QLatin1String("cover.subtitle") || cover_subtitle_lines.empty()))
        return false;
    std::optional<double> t = is_title ? std::optional<double>(size)
                                       : read_kind_values(data, *TemplateKind::by_base(QStringLiteral("cover.title"))).size;
    std::optional<double> s
        = cover_subtitle_lines.empty()
              ? std::nullopt
              : (is_title ? read_kind_values(data, *TemplateKind::by_base(QStringLiteral("cover.subtitle"))).size
                          : std::optional<double>(size));
    if (t && s && fits(t, s))
        return true;
    if (t && fits(t, std::nullopt))
        return is_title;
    if (s && fits(std::nullopt, s))
        return !is_title;
    return false;
}

std::vector<int> TemplateRecognition::of(const TemplateKind& kind) const
{
    const QString& base = kind.base;
    if (base.startsWith(QLatin1String("heading."))) {
        const int level = base.mid(8).toInt();
        auto it = headings.find(static_cast<HeadingLevel>(level));
        std::vector<int> out;
        if (it != headings.end())
            for (const HeadingEntry& e : it->second)
                out.push_back(e.first);
        return out;
    }
    if (base == QLatin1String("body"))
        return body;
    if (base == QLatin1String("toc"))
        return toc_entries;
    if (base.startsWith(QLatin1String("caption."))) {
        static const QHash<QString, QString> kinds = {{QStringLiteral("caption.figure"), QStringLiteral("图")},
                                                      {QStringLiteral("caption.table"), QStringLiteral("表")},
                                                      {QStringLiteral("caption.formula"), QStringLiteral("公式")}};
        for (const auto& [k, list] : captions)
            if (k == kinds.value(base))
                return list;
        return {};
    }
    if (base == QLatin1String("cover.title"))
        return cover_title_lines;
    if (base == QLatin1String("cover.subtitle"))
        return cover_subtitle_lines;
    return {};
}

int TemplateReader::_toc_level(docx::Document& doc, const Paragraph& p)
{
    const QString style = doc.style_name(p);
    static const QRegularExpression toc_style(QStringLiteral("^(?:toc|目录)\\s*(\\d)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (const auto m = toc_style.match(style.trimmed()); m.hasMatch())
        return m.captured(1).toInt();
    // Without a level style, the entry's numbering tells: 1.1 is the second level.
    const QString text = p.text().trimmed();
    static const QRegularExpression dotted(QStringLiteral("^\\d+((?:[.．]\\d+)+)"));
    if (const auto m = dotted.match(text); m.hasMatch())
        return 1 + static_cast<int>(m.captured(1).count(QRegularExpression(QStringLiteral("[.．]"))));
    static const QRegularExpression section(QStringLiteral("^(?:[（(][一二三四五六七八九十]+[)）]|第[一二三四五六七八九十\\d]+节)"));
    if (section.match(text).hasMatch())
        return 2;
    return 1;
}

int TemplateReader::_toc_paragraph(docx::Document& doc, const QSet<int>& contents)
{
    QList<int> sorted(contents.begin(), contents.end());
    std::sort(sorted.begin(), sorted.end());
    const std::vector<Paragraph>& paragraphs = doc.paragraphs();
    for (int i : sorted) {
        if (i < 0 || i >= static_cast<int>(paragraphs.size()))
            continue;
        const QString t = paragraphs[static_cast<size_t>(i)].text();
        if (!t.trimmed().isEmpty() && !_is_contents_title(t))
            return i;
    }
    return -1;
}

Paragraph TemplateReader::_toc_control_entry(docx::Document& doc)
{
    for (const Element& sdt : doc.body().children("w:sdt")) {
        const QString gallery = sdt.child("w:sdtPr").child("w:docPartObj").child("w:docPartGallery").attr("w:val");
        const bool toc_control = gallery == QLatin1String("Table of Contents");
        for (const Element& pe : sdt.child("w:sdtContent").descendants("w:p")) {
            const Paragraph p(pe);
            const QString text = p.text();
            if (text.trimmed().isEmpty() || _is_contents_title(text))
                continue;
            if (toc_control || TocFormatter::_is_toc_style(doc.style_name(p)))
                return p;
            break;
        }
    }
    return {};
}

bool TemplateReader::_part_has_drawing(Element root) { return !root.empty() && has_drawing(root); }

QString TemplateReader::_detect_logo_position(docx::Document& doc)
{
    const std::vector<docx::Section> sections = doc.sections();
    for (size_t i = 0; i < sections.size(); ++i) {
        // Only parts that exist: sampling must not add parts to the template.
        Element header, footer;
        for (int j = static_cast<int>(i); j >= 0 && (header.empty() || footer.empty()); --j) {
            if (header.empty())
                header = doc.own_header_footer(j, docx::HeaderFooterType::Header, docx::HeaderFooterKind::Default);
            if (footer.empty())
                footer = doc.own_header_footer(j, docx::HeaderFooterType::Footer, docx::HeaderFooterKind::Default);
        }
        if (_part_has_drawing(header))
            return QStringLiteral("页眉");
        if (_part_has_drawing(footer))
            return QStringLiteral("页脚");
    }
    for (const Paragraph& p : doc.paragraphs()) {
        if (!has_drawing(p))
            continue;
        const QString jc = p.properties().child("w:jc").attr("w:val");
        if (jc == QLatin1String("center"))
            return QStringLiteral("居中");
        if (jc == QLatin1String("right") || jc == QLatin1String("end"))
            return QStringLiteral("右上角");
        return QStringLiteral("左上角");
    }
    return QStringLiteral("未识别");
}

QString TemplateReader::_page_format_text(const QString& instruction)
{
    const QString upper = instruction.toUpper();
    if (upper.contains(QStringLiteral("ROMAN")))
        return QStringLiteral("罗马数字");
    if (upper.contains(QStringLiteral("CHINESENUM")))
        return QStringLiteral("中文数字");
    return QStringLiteral("阿拉伯数字");
}

bool TemplateReader::_has_effective_template_config(const TemplateData& data)
{
    static const QStringList prefixes = {QStringLiteral("cover."),  QStringLiteral("heading."),
                                         QStringLiteral("body."),   QStringLiteral("toc."),
                                         QStringLiteral("header."), QStringLiteral("footer."),
                                         QStringLiteral("page.")};
    for (const auto& [key, value] : data.items()) {
        if (value.isEmpty())
            continue;
        if (key == QLatin1String("cover.logo_position") && value == QStringLiteral("未识别"))
            continue;
        for (const QString& prefix : prefixes)
            if (key.startsWith(prefix))
                return true;
    }
    return false;
}

// ---- reading a template file ----

TemplateReadResult TemplateReader::read_template(const QString& path)
{
    TemplateReadResult result;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("txt")) {
        QString text;
        QString error;
        if (!TemplateRules::_read_text_file(path, &text, &error)) {
            result.error = error;
            return result;
        }
        TemplateRules::_apply_rule_text(result.data, text, &result.unrecognized, true);
    } else if (suffix == QLatin1String("docx")) {
        try {
            std::unique_ptr<docx::Document> doc = docx::Document::open(path);
            QSet<int> ignored;
            QStringList lines;
            const std::vector<Paragraph>& paragraphs = doc->paragraphs();
            for (size_t i = 0; i < paragraphs.size(); ++i) {
                const QString text = paragraphs[i].text();
                if (TemplateRules::_is_rule_line(text))
                    ignored.insert(static_cast<int>(i));
                lines << text;
            }
            lines << _table_rule_lines(*doc);
            // Sampled values first, then what the template writes beside
            // them, then its rule lines: written requirements win.
            const TemplateRecognition recognised = _recognise(*doc);
            result.data = _extract_template_data(*doc, recognised, ignored);
            _apply_instructions(*doc, recognised, ignored, result.data);
            TemplateRules::_apply_rule_text(result.data, lines.join(QLatin1Char('\n')), &result.unrecognized, false);
        } catch (const std::exception& e) {
            result.error = QStringLiteral("模板读取失败：") + QString::fromUtf8(e.what());
            return result;
        }
    } else {
        result.error = QStringLiteral("不支持的模板文件格式");
        return result;
    }
    result.ok = true;
    TemplateRules::_settle_weights(result.data);
    result.effective = _has_effective_template_config(result.data);
    if (!result.effective)
        result.data.clear();
    return result;
}

}  // namespace quorvane
