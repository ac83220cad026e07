// The template data map and the sampling of a template document.
#include "core/template/template_data.h"

#include "core/format/caption_formatter.h"
#include "core/format/cover_formatter.h"
#include "core/recognition/document_map.h"
#include "core/format/heading_formatter.h"
#include "core/template/template_rules.h"
#include "core/template/template_values.h"
#include "core/format/toc_formatter.h"
#include "docx/units.h"

#include <QFileInfo>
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

// A JSON string literal (quotes included).
QByteArray json_string(const QString& text)
{
    QByteArray a = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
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

// ---- facts of elements ----

namespace {

bool on_off(const Element& e)
{
    if (e.empty())
        return false;
    const QString v = e.attr("w:val");
    return v.isEmpty() || (v != QLatin1String("0") && v != QLatin1String("false") && v != QLatin1String("off"));
}

QString points_text(double pt) { return shortest_number(pt) + QStringLiteral("pt"); }

// A twips attribute as an integer, nullopt when absent or not a number.
std::optional<long long> int_attr(const Element& e, std::string_view name)
{
    if (e.empty() || !e.has_attr(name))
        return std::nullopt;
    bool ok = false;
    const long long v = e.attr(name).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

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
                } else if (c.is("w:tab")) {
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

QSet<int> TemplateReader::_contents_paragraphs(docx::Document& doc)
{
    QSet<int> contents;
    const DocumentMap map = DocumentMap::build(doc);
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
        if (inside || _is_contents_title(p.text()))
            contents.insert(index);
    }
    return contents;
}

TemplateRecognition TemplateReader::_recognise(docx::Document& doc)
{
    TemplateRecognition r;
    const DocumentMap map = DocumentMap::build(doc);
    r.cover = cover_lines(doc, map);
    r.contents = _contents_paragraphs(doc);
    const QSet<int> cover(r.cover.begin(), r.cover.end());
    for (const auto& [level, entries] : map.headings()) {
        std::vector<HeadingEntry> kept;
        for (const HeadingEntry& e : entries)
            if (!r.contents.contains(e.first) && !cover.contains(e.first))
                kept.push_back(e);
        if (!kept.empty())
            r.headings[level] = std::move(kept);
    }
    r.first_chapter = map.first_chapter();
    r.body_section = map.first_body_section();
    r.captions = {{QStringLiteral("图"), {}}, {QStringLiteral("表"), {}}, {QStringLiteral("公式"), {}}};
    for (int i = 0; i < map.paragraph_count(); ++i) {
        if (r.contents.contains(i))
            continue;
        const ParagraphInfo& info = map.paragraph(i);
        if (info.role == ParagraphRole::Caption) {
            for (auto& [kind, list] : r.captions)
                if (kind == info.caption_kind)
                    list.push_back(i);
        } else if (info.role == ParagraphRole::Body) {
            r.body.push_back(i);
        }
    }
    return r;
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

// ---- value helpers ----

QString TemplateReader::_east_asia_font(const Run& run)
{
    return run.properties().child("w:rFonts").attr("w:eastAsia");
}

Element TemplateReader::_source_font(docx::Document& doc, const Paragraph& p, Run* sample_run)
{
    Run sample;
    for (const Run& r : p.text_runs())
        if (!r.text().trimmed().isEmpty()) {
            sample = r;
            break;
        }
    if (sample_run)
        *sample_run = sample;
    const Element rpr = sample.properties();
    const Element fonts = rpr.child("w:rFonts");
    const QString color = rpr.child("w:color").attr("w:val");
    const bool states = fonts.has_attr("w:ascii") || fonts.has_attr("w:eastAsia") || !rpr.child("w:sz").empty()
                        || on_off(rpr.child("w:b")) || (!color.isEmpty() && color != QLatin1String("auto"));
    if (states)
        return rpr;
    const QString sid = p.style_id();
    if (sid.isEmpty())
        return rpr;
    const Element style = doc.style_by_id(sid);
    if (style.empty())
        return rpr;
    return style.child("w:rPr");
}

QString TemplateReader::_size_text(docx::Document& doc, const Paragraph& p)
{
    const std::optional<long long> hp = int_attr(_source_font(doc, p).child("w:sz"), "w:val");
    if (!hp || *hp <= 0 || *hp > 3276)
        return {};
    return points_text(*hp / 2.0);
}

QString TemplateReader::_font_text(docx::Document& doc, const Paragraph& p, bool include_size)
{
    Run sample;
    const Element rpr = _source_font(doc, p, &sample);
    const Element fonts = rpr.child("w:rFonts");
    const QString latin = fonts.attr("w:ascii").trimmed();
    QString east = fonts.attr("w:eastAsia").trimmed();
    if (east.isEmpty())
        east = _east_asia_font(sample).trimmed();
    // The East-Asian and the Latin font are kept apart: "宋体 / Times New Roman".
    QString name;
    if (!east.isEmpty() && !latin.isEmpty() && east != latin)
        name = east + QStringLiteral(" / ") + latin;
    else
        name = !east.isEmpty() ? east : latin;
    QStringList parts;
    if (!name.isEmpty())
        parts << name;
    if (on_off(rpr.child("w:b")))
        parts << QStringLiteral("Bold");
    if (include_size) {
        const QString size = _size_text(doc, p);
        if (!size.isEmpty())
            parts << size;
    }
    return parts.join(QLatin1Char(' '));
}

QString TemplateReader::_color_text(docx::Document& doc, const Paragraph& p)
{
    const QString v = _source_font(doc, p).child("w:color").attr("w:val");
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    if (!hex.match(v).hasMatch())
        return {};
    return QLatin1Char('#') + v.toUpper();
}

QString TemplateReader::_alignment_text(const Paragraph& p)
{
    const QString jc = p.properties().child("w:jc").attr("w:val");
    if (jc == QLatin1String("left") || jc == QLatin1String("start"))
        return QStringLiteral("左对齐");
    if (jc == QLatin1String("center"))
        return QStringLiteral("居中");
    if (jc == QLatin1String("right") || jc == QLatin1String("end"))
        return QStringLiteral("右对齐");
    if (jc == QLatin1String("both") || jc == QLatin1String("distribute"))
        return QStringLiteral("两端对齐");
    return {};
}

namespace {

// Space before or after: line-based spacing, which Word shows in
// preference, as lines ("0.5行"), else twentieths of a point.
QString spacing_text(const Paragraph& p, std::string_view points_attr, std::string_view lines_attr)
{
    const Element spacing = p.properties().child("w:spacing");
    const std::optional<long long> lines = int_attr(spacing, lines_attr);
    if (lines && *lines > 0 && *lines <= 100000)
        return shortest_number(*lines / 100.0) + QStringLiteral("行");
    const std::optional<long long> tw = int_attr(spacing, points_attr);
    if (!tw || *tw <= 0 || *tw > 31680)
        return {};
    return points_text(*tw / 20.0);
}

}  // namespace

QString TemplateReader::_before_text(const Paragraph& p) { return spacing_text(p, "w:before", "w:beforeLines"); }
QString TemplateReader::_after_text(const Paragraph& p) { return spacing_text(p, "w:after", "w:afterLines"); }

QString TemplateReader::_indent_text(const Paragraph& p)
{
    const Element ind = p.properties().child("w:ind");
    // Character-based indents win over twentieths in Word; a hanging indent
    // is written negative.
    const std::optional<long long> hanging_chars = int_attr(ind, "w:hangingChars");
    if (hanging_chars && *hanging_chars > 0 && *hanging_chars <= 100000)
        return QStringLiteral("-") + shortest_number(*hanging_chars / 100.0) + QStringLiteral("字符");
    const std::optional<long long> first_chars = int_attr(ind, "w:firstLineChars");
    if (first_chars && *first_chars > 0 && *first_chars <= 100000)
        return shortest_number(*first_chars / 100.0) + QStringLiteral("字符");
    const std::optional<long long> hanging = int_attr(ind, "w:hanging");
    if (hanging && *hanging > 0 && *hanging <= 31680)
        return points_text(-*hanging / 20.0);
    const std::optional<long long> first = int_attr(ind, "w:firstLine");
    if (first && *first > 0 && *first <= 31680)
        return points_text(*first / 20.0);
    return {};
}

QString TemplateReader::_line_spacing_text(const Paragraph& p)
{
    const Element spacing = p.properties().child("w:spacing");
    const std::optional<long long> line = int_attr(spacing, "w:line");
    if (!line || *line <= 0 || *line > 31680)
        return {};
    const QString rule = spacing.attr("w:lineRule");
    // No rule means auto: a multiple of single spacing.
    if (rule.isEmpty() || rule == QLatin1String("auto"))
        return shortest_number(*line / 240.0) + QStringLiteral(" 倍行距");
    if (rule == QLatin1String("atLeast"))
        return QStringLiteral("最小值") + points_text(*line / 20.0);
    return points_text(*line / 20.0);
}

QString TemplateReader::_tab_leader_text(const Paragraph& p)
{
    for (const Element& tab : p.properties().child("w:tabs").children("w:tab"))
        if (tab.attr("w:leader") == QLatin1String("dot"))
            return QStringLiteral("点状引导线");
    return {};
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

void TemplateReader::_add_text_style(docx::Document& doc, TemplateData& data, const QString& key, const Paragraph& p)
{
    data.set(key + QStringLiteral("_font"), _font_text(doc, p, true));
    data.set(key + QStringLiteral("_color"), _color_text(doc, p));
}

void TemplateReader::_add_paragraph_style(docx::Document& doc, TemplateData& data, const QString& base,
                                          const Paragraph& p)
{
    data.set(base + QStringLiteral(".font"), _font_text(doc, p, false));
    data.set(base + QStringLiteral(".size"), _size_text(doc, p));
    data.set(base + QStringLiteral(".color"), _color_text(doc, p));
    data.set(base + QStringLiteral(".alignment"), _alignment_text(p));
    data.set(base + QStringLiteral(".before"), _before_text(p));
    data.set(base + QStringLiteral(".after"), _after_text(p));
    data.set(base + QStringLiteral(".line_spacing"), _line_spacing_text(p));
    data.set(base + QStringLiteral(".indent"), _indent_text(p));
}

// ---- sampling ----

TemplateData TemplateReader::_extract_template_data(docx::Document& doc, const QSet<int>& ignored)
{
    TemplateData data;
    const std::vector<Paragraph>& paragraphs = doc.paragraphs();
    auto at = [&](int i) -> const Paragraph& { return paragraphs[static_cast<size_t>(i)]; };
    const TemplateRecognition recognised = _recognise(doc);

    // 1. Cover.
    std::vector<int> cover;
    for (int i : recognised.cover)
        if (!ignored.contains(i))
            cover.push_back(i);
    const QSet<int> cover_set(recognised.cover.begin(), recognised.cover.end());
    if (!cover.empty()) {
        _add_text_style(doc, data, QStringLiteral("cover.title"), at(cover[0]));
        if (cover.size() >= 2)
            _add_text_style(doc, data, QStringLiteral("cover.subtitle"), at(cover[1]));
        if (cover.size() >= 4) {
            _add_text_style(doc, data, QStringLiteral("cover.company"), at(cover[cover.size() - 2]));
            _add_text_style(doc, data, QStringLiteral("cover.date"), at(cover.back()));
        }
    }

    // 2. Logo.
    data.set(QStringLiteral("cover.logo_position"), _detect_logo_position(doc));

    // 3. Contents.
    const QSet<int>& contents = recognised.contents;
    int toc = -1;
    {
        QSet<int> candidates;
        for (int i : contents)
            if (!ignored.contains(i) && !cover_set.contains(i))
                candidates.insert(i);
        toc = _toc_paragraph(doc, candidates);
    }
    Paragraph toc_entry = toc >= 0 ? at(toc) : _toc_control_entry(doc);
    if (!toc_entry.empty()) {
        _add_paragraph_style(doc, data, QStringLiteral("toc"), toc_entry);
        data.set(QStringLiteral("toc.page_style"), _tab_leader_text(toc_entry));
    }
    auto excluded = [&](int i) { return ignored.contains(i) || cover_set.contains(i) || contents.contains(i); };

    // 4. Headings: per level, one whose style is that level's heading style,
    // else the first.
    for (HeadingLevel level : ALL_HEADING_LEVELS) {
        auto it = recognised.headings.find(level);
        if (it == recognised.headings.end())
            continue;
        int chosen = -1;
        for (const HeadingEntry& e : it->second) {
            if (excluded(e.first))
                continue;
            if (chosen < 0)
                chosen = e.first;
            auto styled = HeadingFormatter::STYLE_MAP().constFind(doc.style_name(at(e.first)));
            if (styled != HeadingFormatter::STYLE_MAP().constEnd() && *styled == level) {
                chosen = e.first;
                break;
            }
        }
        if (chosen >= 0)
            _add_paragraph_style(doc, data, QStringLiteral("heading.%1").arg(static_cast<int>(level)), at(chosen));
    }

    // 5. Captions: the first of each kind; the first found gives the shared values.
    const std::pair<const char*, const char*> keys[] = {
        {"图", "caption.figure"}, {"表", "caption.table"}, {"公式", "caption.formula"}};
    bool shared_done = false;
    for (const auto& [kind, key] : keys) {
        int first = -1;
        for (const auto& [k, list] : recognised.captions)
            if (k == QString::fromUtf8(kind))
                for (int i : list)
                    if (first < 0 && !excluded(i))
                        first = i;
        if (first < 0)
            continue;
        data.set(QString::fromUtf8(key), _font_text(doc, at(first), true));
        if (!shared_done) {
            shared_done = true;
            data.set(QStringLiteral("caption.alignment"), _alignment_text(at(first)));
            data.set(QStringLiteral("caption.spacing"), _after_text(at(first)));
        }
    }

    // 6. Body: the first body paragraph after the first chapter heading, else
    // the first one; the pages before the first chapter (declarations,
    // abstract titles) are seldom set in the body's style.
    int body = -1;
    for (int i : recognised.body) {
        if (excluded(i) || at(i).text().trimmed().isEmpty())
            continue;
        if (body < 0)
            body = i;
        if (recognised.first_chapter < 0 || i > recognised.first_chapter) {
            body = i;
            break;
        }
    }
    if (body >= 0)
        _add_paragraph_style(doc, data, QStringLiteral("body"), at(body));

    // 7. Header and footer: the first section whose header has text, and
    // the first whose footer has a page field. Only existing parts are read.
    const std::vector<docx::Section> sections = doc.sections();
    auto shown = [&](int index, docx::HeaderFooterType type) {
        for (int j = index; j >= 0; --j) {
            Element own = doc.own_header_footer(j, type, docx::HeaderFooterKind::Default);
            if (!own.empty())
                return own;
        }
        return Element();
    };
    bool header_done = false, footer_done = false;
    for (size_t s = 0; s < sections.size() && (!header_done || !footer_done); ++s) {
        const int index = static_cast<int>(s);
        if (!header_done) {
            for (const Element& pe : shown(index, docx::HeaderFooterType::Header).descendants("w:p")) {
                const Paragraph hp(pe);
                const QString text = _text_with_variables(hp).trimmed();
                if (text.isEmpty())
                    continue;
                header_done = true;
                data.set(QStringLiteral("header.content"), text);
                data.set(QStringLiteral("header.font"), _font_text(doc, hp, true));
                data.set(QStringLiteral("header.alignment"), _alignment_text(hp));
                const std::optional<long long> distance
                    = int_attr(sections[s].sect_pr.child("w:pgMar"), "w:header");
                if (distance && *distance >= 0 && *distance <= 31680)
                    data.set(QStringLiteral("header.distance"),
                             QString::number(docx::units::twips_to_mm(static_cast<int>(*distance)) / 10.0, 'f', 1)
                                 + QStringLiteral(" cm"));
                break;
            }
        }
        if (!footer_done) {
            for (const Element& pe : shown(index, docx::HeaderFooterType::Footer).descendants("w:p")) {
                const Paragraph fp(pe);
                QString page_field;
                const QString text = _text_with_variables(fp, &page_field).trimmed();
                if (page_field.isEmpty())
                    continue;
                footer_done = true;
                QString content = text;
                content.remove(QStringLiteral("{页码}"));
                content = content.trimmed().isEmpty() ? QStringLiteral("页码") : text;
                data.set(QStringLiteral("footer.content"), content);
                data.set(QStringLiteral("footer.font"), _font_text(doc, fp, true));
                data.set(QStringLiteral("footer.alignment"), _alignment_text(fp));
                data.set(QStringLiteral("footer.page_style"), QStringLiteral("页码"));
                QString format = _page_format_text(page_field);
                if (!page_field.contains(QLatin1String("\\*"))) {
                    // No format switch: the section's page-number format decides.
                    const QString fmt = sections[s].sect_pr.child("w:pgNumType").attr("w:fmt");
                    if (fmt.contains(QStringLiteral("Roman"), Qt::CaseInsensitive))
                        format = QStringLiteral("罗马数字");
                    else if (fmt.startsWith(QStringLiteral("chinese")) || fmt.startsWith(QStringLiteral("ideograph")))
                        format = QStringLiteral("中文数字");
                }
                data.set(QStringLiteral("footer.page_format"), format);
                break;
            }
        }
    }

    // 8. Page setup of the section the main matter begins in.
    if (!sections.empty()) {
        const size_t index = std::min(sections.size() - 1, static_cast<size_t>(std::max(0, recognised.body_section)));
        const Element sect_pr = sections[index].sect_pr;
        const Element size = sect_pr.child("w:pgSz");
        const std::optional<long long> w = int_attr(size, "w:w"), h = int_attr(size, "w:h");
        if (w && h && *w > 0 && *h > 0 && *w <= 31680 && *h <= 31680)
            data.set(QStringLiteral("page.paper"), template_values::paper_name(static_cast<int>(*w), static_cast<int>(*h)));
        const Element margins = sect_pr.child("w:pgMar");
        const std::pair<const char*, const char*> sides[] = {{"w:top", "page.margin_top"},
                                                             {"w:bottom", "page.margin_bottom"},
                                                             {"w:left", "page.margin_left"},
                                                             {"w:right", "page.margin_right"}};
        for (const auto& [attr, key] : sides) {
            const std::optional<long long> v = int_attr(margins, attr);
            if (v && *v >= -31680 && *v <= 31680)
                data.set(QString::fromUtf8(key),
                         QString::number(std::abs(docx::units::twips_to_mm(static_cast<int>(*v))) / 10.0, 'f', 1)
                             + QStringLiteral(" cm"));
        }
    }
    return data;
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
            result.data = _extract_template_data(*doc, ignored);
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
    result.effective = _has_effective_template_config(result.data);
    if (!result.effective)
        result.data.clear();
    return result;
}

}  // namespace quorvane
