// Sampling a template document: every kind of paragraph the document map
// recognises gives the values most of its paragraphs show.
#include "core/template/template_data.h"
#include "core/template/template_kinds.h"
#include "core/template/template_rules.h"
#include "core/template/template_look.h"
#include "core/template/template_values.h"
#include "docx/units.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace quorvane {

using docx::Element;
using docx::EffectiveFormat;
using docx::Paragraph;

namespace {

QString points_text(double pt) { return shortest_number(std::round(pt * 100) / 100) + QStringLiteral("pt"); }

// Values and how many paragraphs show each; the one most show wins, the
// first seen among equals.
class Votes {
public:
    void add(const QString& value)
    {
        if (value.isNull())
            return;
        if (!counts_.contains(value))
            order_ << value;
        ++counts_[value];
    }
    QString winner() const
    {
        QString best;
        int most = 0;
        for (const QString& v : order_)
            if (counts_.value(v) > most) {
                most = counts_.value(v);
                best = v;
            }
        return best;
    }
    bool empty() const { return order_.isEmpty(); }

private:
    QStringList order_;
    QHash<QString, int> counts_;
};

QString yes_no(bool on) { return on ? QStringLiteral("是") : QStringLiteral("否"); }

QString spacing_text(int twips, const std::optional<int>& lines)
{
    if (lines && *lines > 0)
        return shortest_number(*lines / 100.0) + QStringLiteral("行");
    return points_text(twips / 20.0);
}

QString line_spacing_text(const EffectiveFormat& f)
{
    if (f.line_rule == QLatin1String("exact"))
        return points_text(f.line / 20.0);
    if (f.line_rule == QLatin1String("atLeast"))
        return QStringLiteral("最小值") + points_text(f.line / 20.0);
    return shortest_number(f.line / 240.0) + QStringLiteral(" 倍行距");
}

QString indent_text(const EffectiveFormat& f)
{
    if (f.hanging_chars && *f.hanging_chars > 0)
        return QStringLiteral("-") + shortest_number(*f.hanging_chars / 100.0) + QStringLiteral("字符");
    if (f.first_line_chars && *f.first_line_chars > 0)
        return shortest_number(*f.first_line_chars / 100.0) + QStringLiteral("字符");
    if (f.hanging > 0)
        return points_text(-f.hanging / 20.0);
    return points_text(f.first_line / 20.0);
}

// The font part of a font text: the East-Asian name, the Latin one after a
// slash where it differs.
QString font_part(const QString& east, const QString& latin)
{
    const QString e = east.isEmpty() ? QString() : font_display_name(east);
    const QString l = latin.trimmed();
    if (e.isEmpty())
        return l;
    if (l.isEmpty() || font_identity(l) == font_identity(e))
        return e;
    return e + QStringLiteral(" / ") + l;
}

// The votes of one kind's paragraphs, property by property.
struct KindVotes {
    Votes east, latin, stated_latin, size, bold, italic, color, alignment, before, after, line, indent;
    int paragraphs = 0;

    void add(const ParagraphLook& look)
    {
        if (!look.has_text)
            return;
        ++paragraphs;
        const EffectiveFormat& f = look.format;
        if (look.has_cjk && !look.east_asia_font.isEmpty())
            east.add(font_display_name(look.east_asia_font));
        if (look.has_latin && !look.latin_font.isEmpty())
            latin.add(look.latin_font);
        else if (!look.stated_latin_font.isEmpty())
            stated_latin.add(look.stated_latin_font);
        size.add(points_text(f.size_pt));
        bold.add(yes_no(f.bold));
        italic.add(yes_no(f.italic));
        color.add(f.color.isEmpty() ? QString(QLatin1String("")) : QLatin1Char('#') + f.color);
        alignment.add(alignment_name(f.alignment));
        before.add(spacing_text(f.before, f.before_lines));
        after.add(spacing_text(f.after, f.after_lines));
        line.add(line_spacing_text(f));
        indent.add(indent_text(f));
    }

    QString font() const
    {
        QString east_name = east.winner();
        // A template's sample text is often Chinese only: then the Latin
        // font its runs name themselves is the one it asks for.
        QString latin_name = latin.winner();
        if (latin_name.isEmpty())
            latin_name = stated_latin.winner();
        return font_part(east_name, latin_name);
    }
};

void write_kind(TemplateData& data, const TemplateKind& kind, const KindVotes& v)
{
    if (v.paragraphs == 0)
        return;
    const bool bold = v.bold.winner() == QStringLiteral("是");
    const bool italic = v.italic.winner() == QStringLiteral("是");
    QStringList font;
    if (!v.font().isEmpty())
        font << v.font();
    if (bold)
        font << QStringLiteral("Bold");
    if (kind.size_in_font_text())
        font << v.size.winner();
    data.set(kind.font_key(), font.join(QLatin1Char(' ')));
    if (!kind.size_in_font_text())
        data.set(kind.size_key(), v.size.winner());
    data.set(kind.bold_key(), yes_no(bold));
    data.set(kind.italic_key(), yes_no(italic));
    data.set(kind.color_key(), v.color.winner());
    if (kind.layout == TemplateKind::Layout::Cover)
        return;
    data.set(kind.field_key(QStringLiteral("alignment")), v.alignment.winner());
    if (kind.layout == TemplateKind::Layout::Running)
        return;
    data.set(kind.field_key(QStringLiteral("before")), v.before.winner());
    data.set(kind.field_key(QStringLiteral("after")), v.after.winner());
    data.set(kind.field_key(QStringLiteral("line_spacing")), v.line.winner());
    data.set(kind.field_key(QStringLiteral("indent")), v.indent.winner());
}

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

QString centimetres(int twips)
{
    return shortest_number(std::round(std::abs(docx::units::twips_to_mm(twips)) * 10) / 100) + QStringLiteral(" cm");
}

// The part a section shows for its odd pages: its own, else the nearest
// earlier section's; only parts that exist (sampling adds nothing).
Element shown_part(docx::Document& doc, int section, docx::HeaderFooterType type)
{
    for (int j = section; j >= 0; --j)
        if (Element own = doc.own_header_footer(j, type, docx::HeaderFooterKind::Default))
            return own;
    return {};
}

// The first paragraph with text of a part (a footer's: with a page field).
Paragraph running_paragraph(const Element& part, bool page_field)
{
    for (const Element& pe : part.descendants("w:p")) {
        const Paragraph p(pe);
        QString field;
        const QString text = TemplateReader::_text_with_variables(p, &field).trimmed();
        if (page_field ? !field.isEmpty() : !text.isEmpty())
            return p;
    }
    return {};
}

// Where a header or footer paragraph stands in a text box (a page number
// in a frame Word centres on the page), the box's horizontal position is
// where the text shows: "居中", "左对齐", "右对齐", or "" when the box is
// placed by an offset or the paragraph is in none.
QString frame_alignment(const Paragraph& p)
{
    Element e = p.parent();
    while (!e.empty() && !e.is("w:txbxContent"))
        e = e.parent();
    if (e.empty())
        return {};
    auto named = [](const QString& align) {
        if (align == QLatin1String("center"))
            return QStringLiteral("居中");
        if (align == QLatin1String("left") || align == QLatin1String("inside"))
            return QStringLiteral("左对齐");
        if (align == QLatin1String("right") || align == QLatin1String("outside"))
            return QStringLiteral("右对齐");
        return QString();
    };
    static const QRegularExpression vml(QStringLiteral("mso-position-horizontal:\\s*([a-z]+)"));
    for (e = e.parent(); !e.empty(); e = e.parent()) {
        if (e.is("v:shape") || e.is("v:rect") || e.is("v:roundrect")) {
            const QRegularExpressionMatch m = vml.match(e.attr("style"));
            return m.hasMatch() ? named(m.captured(1)) : QString();
        }
        if (e.is("wp:anchor"))
            return named(e.child("wp:positionH").child("wp:align").text().trimmed());
        if (e.is("w:p"))
            return {};
    }
    return {};
}

}  // namespace

TemplateData TemplateReader::_extract_template_data(docx::Document& doc, const QSet<int>& ignored)
{
    return _extract_template_data(doc, _recognise(doc), ignored);
}

TemplateData TemplateReader::_extract_template_data(docx::Document& doc, const TemplateRecognition& r,
                                                    const QSet<int>& ignored)
{
    TemplateData data;
    const std::vector<Paragraph>& paragraphs = doc.paragraphs();
    const DocumentMap& map = r.map;
    LookReader looks(doc);
    auto look_at = [&](int i) {
        return looks.look(paragraphs[static_cast<size_t>(i)], map.valid_index(i) ? map.paragraph(i).section : 0);
    };
    auto sample = [&](const TemplateKind& kind, const std::vector<int>& indices) {
        KindVotes votes;
        for (int i : indices)
            if (!ignored.contains(i))
                votes.add(look_at(i));
        write_kind(data, kind, votes);
        return votes.paragraphs > 0;
    };

    // 1. Cover: its title and subtitle lines.
    for (const char* base : {"cover.title", "cover.subtitle"}) {
        const TemplateKind& kind = *TemplateKind::by_base(QString::fromUtf8(base));
        sample(kind, r.of(kind));
    }

    // 2. Logo.
    data.set(QStringLiteral("cover.logo_position"), _detect_logo_position(doc));

    // 3. Contents entries of the first level; a contents held in a content
    // control is sampled from its first entry.
    const TemplateKind& toc = *TemplateKind::by_base(QStringLiteral("toc"));
    Paragraph first_entry;
    if (!r.toc_entries.empty()) {
        sample(toc, r.toc_entries);
        first_entry = paragraphs[static_cast<size_t>(r.toc_entries.front())];
    } else if (Paragraph entry = _toc_control_entry(doc); !entry.empty()) {
        KindVotes votes;
        votes.add(looks.look(entry));
        write_kind(data, toc, votes);
        first_entry = entry;
    }
    if (!first_entry.empty()) {
        // Entries that are links show the link colour Word gives them, not
        // one the template asks for.
        if (!first_entry.descendants("w:hyperlink").empty() || first_entry.parent().is("w:hyperlink"))
            data.set(toc.color_key(), QString());
        QString leader;
        for (const Element& tab : first_entry.properties().child("w:tabs").children("w:tab"))
            if (tab.attr("w:leader") == QLatin1String("dot"))
                leader = QStringLiteral("点状引导线");
        data.set(QStringLiteral("toc.page_style"), leader);
    }

    // 4. Headings, level by level: the chapter and section headings of the
    // main matter, and front and back matter titles in heading styles only
    // where the main matter has none of the level.
    for (int level = 1; level <= 5; ++level) {
        const TemplateKind& kind = TemplateKind::heading(level);
        const std::vector<int> all = r.of(kind);
        std::vector<int> main;
        for (int i : all)
            if (map.role(i) == ParagraphRole::Heading)
                main.push_back(i);
        sample(kind, main.empty() ? all : main);
    }

    // 5. Captions by kind; the first kind found also gives the shared values.
    bool shared = false;
    for (const char* base : {"caption.figure", "caption.table", "caption.formula"}) {
        const TemplateKind& kind = *TemplateKind::by_base(QString::fromUtf8(base));
        if (!sample(kind, r.of(kind)) || shared)
            continue;
        shared = true;
        data.set(QStringLiteral("caption.alignment"), data.value(kind.field_key(QStringLiteral("alignment"))));
        data.set(QStringLiteral("caption.spacing"), data.value(kind.field_key(QStringLiteral("after"))));
    }

    // 6. Body text: its running text (sentences), not the short lines a
    // template also sets in body text (sample cover lines, notes).
    std::vector<int> running;
    for (int i : r.body)
        if (map.paragraph(i).sentence)
            running.push_back(i);
    sample(*TemplateKind::by_base(QStringLiteral("body")), running.empty() ? r.body : running);

    // 7. Header and footer of the main matter: the first section from the
    // one the main matter begins in whose header (footer) shows text (a
    // page number), else the first such before it. Only existing parts are read.
    const std::vector<docx::Section> sections = doc.sections();
    const int n = static_cast<int>(sections.size());
    auto find_running = [&](docx::HeaderFooterType type, bool page_field, int* section) {
        for (int pass = 0; pass < 2; ++pass)
            for (int s = pass == 0 ? r.body_section : 0; s < (pass == 0 ? n : std::min(n, r.body_section)); ++s) {
                const Paragraph p = running_paragraph(shown_part(doc, s, type), page_field);
                if (!p.empty()) {
                    *section = s;
                    return p;
                }
            }
        return Paragraph();
    };
    auto running_kind = [&](const TemplateKind& kind, const Paragraph& p) {
        KindVotes votes;
        votes.add(looks.look(p));
        write_kind(data, kind, votes);
        data.remove(kind.italic_key());
        data.remove(kind.color_key());
    };
    int header_section = -1;
    if (const Paragraph hp = find_running(docx::HeaderFooterType::Header, false, &header_section); !hp.empty()) {
        QString content = _text_with_variables(hp).trimmed();
        // A header typed out per chapter ("学校名称 … 第一章 绪论") shows the
        // chapter title as text: it is the chapter title, not a fixed wording.
        if (auto it = r.headings.find(HeadingLevel::H1); it != r.headings.end()) {
            // A template's sample heading may carry its note ("第一章 绪论（黑体三号）").
            static const QRegularExpression note(QStringLiteral("[（(][^（）()]*[）)]"));
            auto squeezed = [](QString t) { return t.remove(note).remove(QRegularExpression(QStringLiteral("\\s+"))); };
            const QString flat = squeezed(content);
            for (const HeadingEntry& e : it->second) {
                const QString title = squeezed(e.second);
                if (title.size() >= 2 && flat.endsWith(title) && flat.size() > title.size()) {
                    // Drop the title's characters (and the blanks among them) from the end.
                    qsizetype keep = content.size();
                    for (qsizetype left = title.size(); keep > 0 && left > 0; --keep)
                        if (!content[keep - 1].isSpace())
                            --left;
                    content = content.left(keep).trimmed() + QStringLiteral("\t{章标题}");
                    break;
                }
            }
        }
        data.set(QStringLiteral("header.content"), content);
        running_kind(*TemplateKind::by_base(QStringLiteral("header")), hp);
        if (const QString framed = frame_alignment(hp); !framed.isEmpty())
            data.set(QStringLiteral("header.alignment"), framed);
        if (const auto distance = int_attr(sections[static_cast<size_t>(header_section)].sect_pr.child("w:pgMar"), "w:header");
            distance && *distance >= 0 && *distance <= 31680)
            data.set(QStringLiteral("header.distance"), centimetres(static_cast<int>(*distance)));
    }
    int footer_section = -1;
    if (const Paragraph fp = find_running(docx::HeaderFooterType::Footer, true, &footer_section); !fp.empty()) {
        QString page_field;
        const QString text = _text_with_variables(fp, &page_field).trimmed();
        QString rest = text;
        rest.remove(QStringLiteral("{页码}"));
        data.set(QStringLiteral("footer.content"), rest.trimmed().isEmpty() ? QStringLiteral("页码") : text);
        running_kind(*TemplateKind::by_base(QStringLiteral("footer")), fp);
        if (const QString framed = frame_alignment(fp); !framed.isEmpty())
            data.set(QStringLiteral("footer.alignment"), framed);
        data.set(QStringLiteral("footer.page_style"), QStringLiteral("页码"));
        // A number format in the field decides, else the section's page-number format.
        static const QRegularExpression number_switch(QStringLiteral("\\\\\\*\\s*(?!MERGEFORMAT|CHARFORMAT)[A-Za-z]"),
                                                      QRegularExpression::CaseInsensitiveOption);
        QString format = _page_format_text(page_field);
        if (!number_switch.match(page_field).hasMatch()) {
            const QString fmt = sections[static_cast<size_t>(footer_section)].sect_pr.child("w:pgNumType").attr("w:fmt");
            if (fmt.contains(QStringLiteral("Roman"), Qt::CaseInsensitive))
                format = QStringLiteral("罗马数字");
            else if (fmt.startsWith(QStringLiteral("chinese")) || fmt.startsWith(QStringLiteral("ideograph")))
                format = QStringLiteral("中文数字");
        }
        data.set(QStringLiteral("footer.page_format"), format);
    }

    // 8. Page setup of the section the main matter begins in.
    if (!sections.empty()) {
        const size_t index = std::min(sections.size() - 1, static_cast<size_t>(std::max(0, r.body_section)));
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
                data.set(QString::fromUtf8(key), centimetres(static_cast<int>(*v)));
        }
    }
    return data;
}

// ---- requirements written beside what they describe ----

namespace {

// Brackets and what they hold.
const QRegularExpression& NOTE_RE()
{
    static const QRegularExpression re(QStringLiteral("[（(]([^（）()]*)[）)]"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Placeholder characters of a template's sample text ("×××", "☆☆☆").
bool placeholder(QChar c)
{
    static const QString marks = QStringLiteral("×xX☆★*＊□■…．.·-—_ 　");
    return marks.contains(c);
}

// The heading level a sample heading's text shows ("1.1×××", "第二章 ☆☆☆"),
// or 0: a number, then only placeholders.
int sample_heading_level(const QString& outside)
{
    static const QRegularExpression number(
        QStringLiteral("^\\s*(第\\s*[一二三四五六七八九十\\d]+\\s*章|\\d+(?:[.．]\\d+){0,3})"),
        QRegularExpression::UseUnicodePropertiesOption);
    const auto m = number.match(outside);
    if (!m.hasMatch())
        return 0;
    const QString rest = outside.mid(m.capturedEnd()).trimmed();
    bool marks = false;
    for (QChar c : rest) {
        if (!placeholder(c))
            return 0;
        marks = marks || !c.isSpace();
    }
    if (!marks)
        return 0;
    const QString n = m.captured(1);
    if (n.startsWith(QChar(u'第')))
        return 1;
    return 1 + static_cast<int>(n.count(QLatin1Char('.')) + n.count(QChar(0xFF0E)));
}

// The text of the text boxes inside a paragraph, each once (a box Word also
// writes as a fallback picture holds the same text twice).
QStringList box_texts(const Paragraph& p)
{
    QStringList out;
    for (const Element& box : p.descendants("w:txbxContent")) {
        QStringList lines;
        for (const Element& bp : box.descendants("w:p"))
            lines << Paragraph(bp).text();
        const QString text = lines.join(QLatin1Char('\n')).trimmed();
        if (!text.isEmpty() && !out.contains(text))
            out << text;
    }
    return out;
}

// Whether the document map takes the paragraph for plain text (not a
// heading, caption or contents line).
bool map_role_is_plain(const TemplateRecognition& r, int i)
{
    if (!r.map.valid_index(i))
        return false;
    const ParagraphRole role = r.map.role(i);
    return role == ParagraphRole::Body || role == ParagraphRole::FrontText || role == ParagraphRole::FrontPage;
}

}  // namespace

void TemplateReader::_apply_instructions(docx::Document& doc, const TemplateRecognition& r, const QSet<int>& ignored,
                                         TemplateData& data)
{
    const std::vector<Paragraph>& paragraphs = doc.paragraphs();
    // What each recognised paragraph is.
    QHash<int, QString> kind_of;
    for (const TemplateKind& kind : TemplateKind::ALL())
        if (kind.layout != TemplateKind::Layout::Cover)
            for (int i : r.of(kind))
                if (!kind_of.contains(i))
                    kind_of.insert(i, kind.base);
    QSet<QString> claimed;
    QString previous;  // the kind of the last paragraph with text
    int previous_index = -1;
    bool header_example = false;  // the next paragraph shows the header's text
    for (int i = 0; i < static_cast<int>(paragraphs.size()); ++i) {
        if (ignored.contains(i))
            continue;
        // What stands in the back matter (and beside its titles) is about
        // the references, acknowledgements and appendices.
        if (r.map.valid_index(i)) {
            const ParagraphInfo& info = r.map.paragraph(i);
            if (info.role == ParagraphRole::FrontTitle || info.in_references) {
                previous.clear();
                continue;
            }
        }
        const Paragraph& p = paragraphs[static_cast<size_t>(i)];
        const QString text = p.text().trimmed();
        const QStringList boxes = box_texts(p);
        if (text.isEmpty() && boxes.isEmpty())
            continue;
        QStringList notes;
        QString outside = text;
        for (auto it = NOTE_RE().globalMatch(text); it.hasNext();)
            notes << it.next().captured(1);
        outside.replace(NOTE_RE(), QStringLiteral(" "));
        outside = outside.trimmed();

        // A note beside the contents title ("目  录（三号黑体和章名小四黑体）")
        // is about the contents page: its title and the entries of each
        // level, never the chapter headings it names.
        if (_is_contents_title(outside)) {
            previous.clear();
            continue;
        }

        QString own;
        static const QRegularExpression leader(QStringLiteral("(?:…{2,}|\\.{4,}|·{4,})"));
        if (r.contents.contains(i) || leader.match(outside).hasMatch()) {
            // A contents line, a sample one included ("第一章 ☆☆☆（四号、宋体）……×").
            if (_toc_level(doc, p) == 1)
                own = QStringLiteral("toc");
        } else if (const int level = sample_heading_level(outside); level > 0) {
            own = QStringLiteral("heading.%1").arg(std::min(level, 5));
        } else {
            own = kind_of.value(i);
        }
        // A paragraph that is only a note describes the one before it.
        const bool only_note = outside.isEmpty() && !notes.isEmpty();
        QString anchor = only_note ? previous : own;
        // Body text is described by name ("正文：…"); a note beside a short
        // sample line (a cover or abstract example) is about that line.
        if (anchor == QLatin1String("body")) {
            const int at = only_note ? previous_index : i;
            if (!r.map.valid_index(at) || !r.map.paragraph(at).sentence)
                anchor.clear();
        }

        // Sentences that name an element, and the notes of this paragraph.
        const bool labelled = !TemplateRules::_labels(text).isEmpty();
        if (labelled)
            TemplateRules::_apply_prose(data, text, {}, &claimed);
        // "页眉……居中排列，例：" followed by the header's text.
        static const QRegularExpression example_follows(QStringLiteral("(?:例|如|例如|如下)\\s*[:：]\\s*$"));
        if (header_example) {
            header_example = false;
            if (!claimed.contains(QStringLiteral("header|内容")) && text.size() <= 40 && !labelled) {
                claimed.insert(QStringLiteral("header|内容"));
                data.set(QStringLiteral("header.content"), text);
            }
        }
        if (labelled && example_follows.match(text).hasMatch()) {
            const QList<TemplateRules::Label> labels = TemplateRules::_labels(text);
            header_example = !labels.isEmpty() && labels.front().base == QLatin1String("header");
        }
        for (const QString& note : notes)
            if (TemplateRules::_labels(note).isEmpty())
                TemplateRules::_apply_prose(data, note, anchor, &claimed);
        // A text box beside a paragraph is read for the elements it names.
        for (const QString& box : boxes)
            TemplateRules::_apply_prose(data, box, {}, &claimed);
        // A short line of requirements alone ("宋体五号居中，位于图下") right
        // after what it describes.
        if (notes.isEmpty() && !labelled && own.isEmpty() && text.size() <= 40 && !previous.isEmpty()
            && map_role_is_plain(r, i))
            TemplateRules::_apply_prose(data, text, previous, &claimed);

        if (!text.isEmpty() && !only_note && !own.isEmpty()) {
            previous = own;
            previous_index = i;
        } else if (!text.isEmpty() && !only_note && notes.isEmpty()) {
            previous.clear();
        }
    }
}

QStringList TemplateReader::_table_rule_lines(docx::Document& doc)
{
    static const QStringList items = {QStringLiteral("字体"), QStringLiteral("字号"), QStringLiteral("加粗"),
                                      QStringLiteral("对齐"), QStringLiteral("对齐方式"), QStringLiteral("行距"),
                                      QStringLiteral("首行缩进"), QStringLiteral("缩进"), QStringLiteral("段前距"),
                                      QStringLiteral("段后距"), QStringLiteral("颜色")};
    QStringList lines;
    for (const Element& table : doc.tables()) {
        QList<QStringList> rows;
        for (const Element& tr : table.children("w:tr")) {
            QStringList cells;
            for (const Element& tc : tr.children("w:tc")) {
                QStringList texts;
                for (const Element& cp : tc.children("w:p"))
                    texts << Paragraph(cp).text().trimmed();
                texts.removeAll(QString());
                cells << texts.join(QStringLiteral("，"));
            }
            rows << cells;
        }
        if (rows.isEmpty())
            continue;
        // A first row naming items gives them to the cells below it.
        QStringList header = rows.front();
        bool named = header.size() > 1;
        for (qsizetype c = 1; c < header.size(); ++c)
            named = named && items.contains(header[c].trimmed());
        for (qsizetype k = named ? 1 : 0; k < rows.size(); ++k) {
            const QStringList& cells = rows[k];
            if (cells.size() < 2 || cells.front().trimmed().isEmpty())
                continue;
            QStringList parts;
            for (qsizetype c = 1; c < cells.size(); ++c) {
                if (cells[c].trimmed().isEmpty())
                    continue;
                parts << (named && c < header.size() ? header[c].trimmed() + QLatin1Char('=') + cells[c].trimmed()
                                                     : cells[c].trimmed());
            }
            if (!parts.isEmpty())
                lines << cells.front().trimmed() + QStringLiteral("：")
                             + parts.join(named ? QStringLiteral("；") : QStringLiteral("，"));
        }
    }
    return lines;
}

}  // namespace quorvane
