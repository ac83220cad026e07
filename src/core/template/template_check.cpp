// Checking a document against a template data map.
#include "core/template/template_check.h"

#include "core/format/caption_formatter.h"
#include "core/format/header_footer_formatter.h"
#include "core/recognition/document_map.h"
#include "core/template/template_kinds.h"
#include "core/template/template_look.h"
#include "core/template/template_values.h"
#include "docx/effective_format.h"
#include "docx/namespaces.h"
#include "docx/package.h"
#include "docx/units.h"

#include <QDateTime>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace quorvane {

using docx::EffectiveFormat;
using docx::Element;
using docx::Paragraph;
namespace tv = template_values;

namespace {

// A key the map lacks and one holding only spaces both come back empty here, and the checks below
// read an empty text as "nothing required".
QString value_of(const TemplateData& data, const QString& key) { return data.value(key).trimmed(); }

// Rounds to two decimals before printing, so 10.456 reads as 10.46pt.
QString pt_text(double pt) { return shortest_number(std::round(pt * 100) / 100) + QStringLiteral("pt"); }

// "黑体;SimHei" and "黑体" are one font.
QString base_font(const QString& name) { return name.section(QLatin1Char(';'), 0, 0).trimmed().toLower(); }

// Fixed and minimum heights are held in twentieths of a point, multiples in 240ths of a line: 400
// with "exact" reads 20pt, 360 with any other rule reads 1.5 倍行距.
QString line_text(const EffectiveFormat& f)
{
    if (f.line_rule == QLatin1String("exact"))
        return pt_text(f.line / 20.0);
    if (f.line_rule == QLatin1String("atLeast"))
        return QStringLiteral("最小值") + pt_text(f.line / 20.0);
    return shortest_number(f.line / 240.0) + QStringLiteral(" 倍行距");
}

// The quote a finding carries. Tabs and line breaks turn into spaces so that a finding stays on
// one line of the report, and the text is cut at 30 characters.
QString excerpt(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char('\t'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t.left(30);
}

// Tells expected_for under which keys the font, size and colour texts stand; only Separate also
// has alignment, spacing, line and indent keys.
enum class Mode { Separate, Combined, Cover };

// The values the map gives for one kind of paragraph.
struct Expected {
    // An empty name in either script leaves that script's font unchecked.
    tv::FontNames fonts;
    QString font_text;
    // Unset when the map states no size that can be read; the size check is then skipped and
    // relative lengths are counted at the paragraph's actual size.
    std::optional<double> size;
    QString size_text;
    // One-sided: true requires bold, while false requires nothing, so a bold paragraph passes
    // either way.
    bool bold = false;
    std::optional<QString> color;
    QString alignment;  // Chinese name
    QString before, after, line_spacing, indent;
};

// Collects the raw texts by mode first, then parses them in one place. A value left empty or unset
// in the result is one the checks pass over.
Expected expected_for(const TemplateData& data, const QString& prefix, Mode mode)
{
    Expected e;
    QString size_text;
    QString color_text;
    switch (mode) {
    case Mode::Cover:
        e.font_text = value_of(data, prefix + QStringLiteral("_font"));
        size_text = e.font_text;
        color_text = value_of(data, prefix + QStringLiteral("_color"));
        break;
    case Mode::Combined:
        e.font_text = value_of(data, prefix);
        size_text = e.font_text;
        color_text = value_of(data, prefix + QStringLiteral(".color"));
        break;
    case Mode::Separate:
        e.font_text = value_of(data, prefix + QStringLiteral(".font"));
        size_text = value_of(data, prefix + QStringLiteral(".size"));
        color_text = value_of(data, prefix + QStringLiteral(".color"));
        e.alignment = value_of(data, prefix + QStringLiteral(".alignment"));
        e.before = value_of(data, prefix + QStringLiteral(".before"));
        e.after = value_of(data, prefix + QStringLiteral(".after"));
        e.line_spacing = value_of(data, prefix + QStringLiteral(".line_spacing"));
        e.indent = value_of(data, prefix + QStringLiteral(".indent"));
        break;
    }
    e.fonts = tv::split_font_names(tv::_combined_font_name(e.font_text));
    if (mode == Mode::Separate) {
        e.size = tv::font_size_pt(size_text);
    } else {
        // In these modes font and size share one text, so the size is read from what remains once
        // the font name is taken out: if the name in "黑体 小四" is 黑体, 小四 goes to font_size_pt. With
        // nothing left over the size stays unset.
        const QString rest = QString(size_text).remove(tv::_combined_font_name(size_text));
        if (!rest.trimmed().isEmpty())
            e.size = tv::font_size_pt(rest);
    }
    e.size_text = size_text;
    e.bold = tv::says_bold(e.font_text);
    e.color = tv::color_hex(color_text);
    return e;
}

// Gathers the findings of one run. check_document also appends its own to findings_, so that
// removing repeats and sorting work on a single list. The document and the map are held by
// reference and must outlive the checker.
class Checker {
public:
    Checker(docx::Document& doc, const TemplateData& data) : doc_(doc), data_(data), resolver_(doc) {}

    // Compares the resolved format, with what the styles contribute, against `e`. An `index` of -1
    // marks a line outside the body paragraphs; it is stored as given and later decides sorting,
    // repeats and whether a comment can be attached. A paragraph without visible text reports
    // nothing.
    void paragraph(int index, const Paragraph& p, const QString& kind, const Expected& e)
    {
        if (p.text().trimmed().isEmpty())
            return;
        const EffectiveFormat f = resolver_.resolve(p);
        const QString text = excerpt(p.text());
        auto add = [&](const QString& property, const QString& expected, const QString& actual) {
            findings_.push_back({index, kind, property, expected, actual, text});
        };
        if (!e.fonts.east_asia.isEmpty() && base_font(e.fonts.east_asia) != base_font(f.east_asia_font))
            add(QStringLiteral("字体"), e.fonts.east_asia, f.east_asia_font);
        if (!e.fonts.latin.isEmpty() && base_font(e.fonts.latin) != base_font(f.latin_font))
            add(QStringLiteral("西文字体"), e.fonts.latin, f.latin_font);
        // Differences under half a point are let through: 10.5 against 10.8 passes, 12 against
        // 12.5 is reported.
        if (e.size && std::abs(*e.size - f.size_pt) >= 0.5)
            add(QStringLiteral("字号"), pt_text(*e.size), pt_text(f.size_pt));
        if (e.bold && !f.bold)
            add(QStringLiteral("加粗"), QStringLiteral("加粗"), QStringLiteral("不加粗"));
        // A paragraph with no colour of its own counts as black, so a map asking for 000000
        // accepts it; the report still calls it 自动 to show that nothing is set.
        if (e.color) {
            const QString actual = f.color.isEmpty() ? QStringLiteral("000000") : f.color;
            if (actual != *e.color)
                add(QStringLiteral("颜色"), QLatin1Char('#') + *e.color,
                    f.color.isEmpty() ? QStringLiteral("自动") : QLatin1Char('#') + f.color);
        }
        // Lengths given in characters or lines need a font size to become points. The required
        // size goes first, so that a wrong actual size does not also show up as wrong spacing or
        // indent.
        const double size = e.size.value_or(f.size_pt);
        check_layout(e, f, size, add);
    }

    template <typename Add>
    void check_layout(const Expected& e, const EffectiveFormat& f, double size, Add&& add)
    {
        static const QStringList alignments = {QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("居中对齐"),
                                               QStringLiteral("右对齐"), QStringLiteral("两端对齐")};
        // Texts outside this list require nothing. 居中对齐 is folded into 居中 before comparing, since
        // both mean the same alignment.
        if (alignments.contains(e.alignment)) {
            QString want = e.alignment == QStringLiteral("居中对齐") ? QStringLiteral("居中") : e.alignment;
            if (want != alignment_name(f.alignment))
                add(QStringLiteral("对齐方式"), want, alignment_name(f.alignment));
        }
        // Points times 20 are twentieths of a point, the unit the file stores. Less than one unit
        // apart passes, so 6 against 6.04 (0.8 units) is fine and 6 against 6.5 (10 units) is
        // reported. A text that gives no length is skipped.
        if (const auto pt = tv::_spacing_pt(e.before, size); pt && std::abs(*pt - f.before_pt()) * 20 >= 1)
            add(QStringLiteral("段前距"), e.before, pt_text(f.before_pt()));
        if (const auto pt = tv::_spacing_pt(e.after, size); pt && std::abs(*pt - f.after_pt()) * 20 >= 1)
            add(QStringLiteral("段后距"), e.after, pt_text(f.after_pt()));
        if (const auto line = tv::line_spacing(e.line_spacing)) {
            const QString rule = line->line_rule();
            // A paragraph that states no line rule has the "auto" one, so an empty rule must match
            // a required multiple.
            const bool same_rule = rule == f.line_rule || (rule == QLatin1String("auto") && f.line_rule.isEmpty());
            if (!same_rule || std::abs(line->line() - f.line) >= 1)
                add(QStringLiteral("行距"), e.line_spacing, line_text(f));
        }
        // An indent text beginning with 二级 is not compared as a single first-line length.
        if (!e.indent.startsWith(QStringLiteral("二级")))
            if (const auto pt = tv::length_pt(e.indent, size, tv::MAX_INDENT_PT, true);
                pt && std::abs(*pt - f.indent_pt()) * 20 >= 1)
                add(QStringLiteral("首行缩进"), e.indent, pt_text(f.indent_pt()));
    }

    // The first paragraph with text of every header or footer part the
    // sections from `first_section` on show, each part once. Apply writes
    // the main matter's headers and footers and leaves the cover's and the
    // hand-laid pages' as the author laid them: those are not checked.
    void header_footer(docx::HeaderFooterType type, const QString& kind, const QString& prefix, int first_section)
    {
        const QString font_text = value_of(data_, prefix + QStringLiteral(".font"));
        const QString alignment = value_of(data_, prefix + QStringLiteral(".alignment"));
        // With neither a font nor an alignment given there is nothing to compare, so the parts are
        // not looked up at all.
        if (font_text.isEmpty() && alignment.isEmpty())
            return;
        // Combined mode leaves spacing, line height and indent empty. The fields set next come
        // from prefix.font and prefix.alignment and replace the rest, so a header or footer line
        // is compared on font, size, bold and alignment only.
        Expected e = expected_for(data_, prefix, Mode::Combined);
        e.fonts = tv::split_font_names(tv::_combined_font_name(font_text));
        // Headers and footers are written in one font, the East-Asian one
        // where the map gives both: the Latin text keeps the part's own.
        if (!e.fonts.east_asia.isEmpty())
            e.fonts.latin.clear();
        const QString rest = QString(font_text).remove(tv::_combined_font_name(font_text));
        e.size = rest.trimmed().isEmpty() ? std::nullopt : tv::font_size_pt(rest);
        e.bold = tv::says_bold(font_text);
        // Colour is dropped on purpose here: no colour finding can arise for a header or footer
        // line.
        e.color.reset();
        e.alignment = alignment;
        QSet<xmlNodePtr> seen;
        const int sections = static_cast<int>(doc_.sections().size());
        for (int s = std::max(0, first_section); s < sections; ++s) {
            Element root;
            // A section without a part of its own shows that of the nearest earlier section, so
            // the search walks back. If section 3 has none and section 1 does, j runs 3, 2, 1 and
            // stops. The walk may pass first_section, because a main section can still show a part
            // defined in the front matter.
            for (int j = s; j >= 0 && root.empty(); --j)
                root = doc_.own_header_footer(j, type, docx::HeaderFooterKind::Default);
            // Sections that share a part resolve to the same node. It is checked at the first of
            // them, and the findings carry that section's number.
            if (root.empty() || seen.contains(root.node()))
                continue;
            seen.insert(root.node());
            // The part's own lines, as apply writes them (not those of a
            // text box inside it).
            for (const Element& pe : root.children("w:p")) {
                const Paragraph p(pe);
                if (p.text().trimmed().isEmpty())
                    continue;
                // paragraph() appends straight to findings_, so the old size marks where this
                // line's findings begin; only those get the section prefix below.
                const size_t before = findings_.size();
                // A line laid out with tab stops keeps its alignment, as
                // apply leaves it.
                Expected line = e;
                // Works on a copy of `e`, since clearing the alignment must not carry over to the
                // next section's part.
                if (header_footer::laid_out_with_tabs(p))
                    line.alignment.clear();
                paragraph(-1, p, kind, line);
                for (size_t k = before; k < findings_.size(); ++k)
                    findings_[k].text = QStringLiteral("第%1节：").arg(s + 1) + findings_[k].text;
                // Only the first line with text stands for the part; later lines are not compared.
                break;
            }
        }
    }

    // Filled in the order the checks run. check_document relies on that order when it drops
    // repeats and when it sorts.
    std::vector<TemplateFinding> findings_;

private:
    docx::Document& doc_;
    const TemplateData& data_;
    docx::FormatResolver resolver_;
};

// Word shows sizes to the half point: 7.8 pt reads as 8.
double shown_size(double pt) { return std::round(pt * 2) / 2; }

// Prints a relative length with its own unit and an absolute one in points: 0.5 with 行 reads 0.5行,
// 12 absolute reads 12pt.
QString length_text(const TemplateLength& l, const char* unit)
{
    return shortest_number(std::round(l.value * 100) / 100) + (l.relative ? QString::fromUtf8(unit) : QStringLiteral("pt"));
}

// Compares one paragraph's look with what the map requires of its kind;
// each property is reported once.
void check_kind(LookReader& looks, std::vector<TemplateFinding>& out, int index, const Paragraph& p, int section,
                const TemplateKind& kind, KindValues v, bool list_item)
{
    // A list item's indents are its list's.
    if (list_item)
        v.indent.reset();
    // The section matters because a spacing in lines is worth that section's line pitch, which the
    // look brings along as line_unit_pt.
    const ParagraphLook look = looks.look(p, section);
    if (!look.has_text)
        return;
    const EffectiveFormat& f = look.format;
    const QString text = excerpt(p.text());
    auto add = [&](const QString& property, const QString& expected, const QString& actual) {
        out.push_back({index, kind.label, property, expected, actual, text});
    };
    // A font is compared only if the paragraph has characters of that script. A purely Latin line
    // would otherwise be reported for an East-Asian font nobody can see in it.
    if (!v.fonts.east_asia.isEmpty() && look.has_cjk
        && font_identity(v.fonts.east_asia) != font_identity(look.east_asia_font))
        add(QStringLiteral("字体"), v.fonts.east_asia, font_display_name(look.east_asia_font));
    if (!v.fonts.latin.isEmpty() && look.has_latin && font_identity(v.fonts.latin) != font_identity(look.latin_font))
        add(QStringLiteral("西文字体"), v.fonts.latin, look.latin_font);
    // Both sides are rounded to half points first, so a difference is either zero or at least 0.5
    // and the 0.25 only absorbs floating-point noise. 10.3 shows as 10.5 and meets 10.5; 10.2
    // shows as 10 and does not.
    const double size = shown_size(f.size_pt);
    if (v.size && std::abs(shown_size(*v.size) - size) >= 0.25)
        add(QStringLiteral("字号"), pt_text(*v.size), pt_text(size));
    // Two-sided, unlike Expected::bold: a map that says "not bold" gets bold text reported. The
    // same goes for italic below; an unset value skips the check.
    if (v.bold && *v.bold != f.bold)
        add(QStringLiteral("加粗"), *v.bold ? QStringLiteral("加粗") : QStringLiteral("不加粗"),
            f.bold ? QStringLiteral("加粗") : QStringLiteral("不加粗"));
    if (v.italic && *v.italic != f.italic)
        add(QStringLiteral("倾斜"), *v.italic ? QStringLiteral("倾斜") : QStringLiteral("不倾斜"),
            f.italic ? QStringLiteral("倾斜") : QStringLiteral("不倾斜"));
    if (v.color) {
        const QString actual = f.color.isEmpty() ? QStringLiteral("000000") : f.color;
        if (actual.compare(*v.color, Qt::CaseInsensitive) != 0)
            add(QStringLiteral("颜色"), QLatin1Char('#') + *v.color,
                f.color.isEmpty() ? QStringLiteral("自动") : QLatin1Char('#') + f.color);
    }
    // Kinds without paragraph values end here, after the character checks; the values read below
    // would have no keys behind them.
    if (!kind.has_paragraph_values())
        return;
    // A heading, caption or contents line is one line: justified and left
    // look the same on it.
    auto shown_alignment = [&](const QString& jc) {
        const QString name = alignment_name(jc);
        if (kind.base != QLatin1String("body") && name == QStringLiteral("两端对齐"))
            return QStringLiteral("左对齐");
        return name;
    };
    // Both sides pass through shown_alignment for the comparison only. The finding prints the
    // plain names, so a reported caption still shows what the document really has.
    if (!v.alignment.isEmpty() && shown_alignment(v.alignment) != shown_alignment(f.alignment))
        add(QStringLiteral("对齐方式"), alignment_name(v.alignment), alignment_name(f.alignment));
    // Spacing in lines compares lines where the paragraph states lines, else
    // points at the section's line pitch; points compare to the twentieth.
    auto space = [&](const char* name, const std::optional<TemplateLength>& want, int twips,
                     std::optional<int> lines) {
        if (!want)
            return;
        // A zero line count switches line-based spacing off.
        if (lines && *lines <= 0)
            lines.reset();
        // Computed after a zero line count has been cleared, so that such a count cannot hide the
        // spacing given in points.
        const double actual_pt = space_pt(twips, lines, look.line_unit_pt);
        bool same;
        // Line counts are stored in hundredths: a required 0.5 行 equals a stored 50. Without a
        // stored count the requirement becomes points, so 0.5 行 at a pitch of 15.6 pt is 7.8 pt,
        // and closer than half a point counts as equal.
        if (want->relative && lines)
            same = std::abs(want->value * 100 - *lines) < 1;
        else
            same = std::abs((want->relative ? want->value * look.line_unit_pt : want->value) - actual_pt) < 0.5;
        if (!same)
            add(QString::fromUtf8(name), length_text(*want, "行"),
                lines ? shortest_number(*lines / 100.0) + QStringLiteral("行") : pt_text(actual_pt));
    };
    space("段前距", v.before, f.before, f.before_lines);
    space("段后距", v.after, f.after, f.after_lines);
    if (v.line) {
        const QString rule = v.line->line_rule();
        const QString actual_rule = f.line_rule.isEmpty() ? QStringLiteral("auto") : f.line_rule;
        // "At least" asks for a minimum: a fixed or minimum line no lower meets it.
        const bool meets_minimum = rule == QLatin1String("atLeast")
                                   && (actual_rule == QLatin1String("exact") || actual_rule == QLatin1String("atLeast"))
                                   && f.line >= v.line->line();
        // Outside the minimum case both the rule and the value must agree; 1.5 lines and a fixed
        // height are reported even if they look alike on the page.
        if (!meets_minimum && (rule != actual_rule || std::abs(v.line->line() - f.line) >= 1))
            add(QStringLiteral("行距"), rule == QLatin1String("auto") ? shortest_number(v.line->value) + QStringLiteral(" 倍行距")
                                       : (rule == QLatin1String("exact") ? QString() : QStringLiteral("最小值")) + pt_text(v.line->value),
                line_text(f));
    }
    if (v.indent) {
        // Characters count at the paragraph's own size: 2 字符 of 12 pt is 24 pt.
        const double want = v.indent->relative ? v.indent->value * f.size_pt : v.indent->value;
        // The indent in hundredths of a character, with a hanging indent as a negative number so
        // that it cannot pass for a first-line one. First-line characters win if both are present,
        // and a zero count is ignored in favour of the length in points.
        const std::optional<int> chars = f.first_line_chars && *f.first_line_chars > 0 ? f.first_line_chars
                                         : f.hanging_chars && *f.hanging_chars > 0 ? std::optional<int>(-*f.hanging_chars)
                                                                                   : std::nullopt;
        bool same;
        // A required 2 字符 matches a stored 200 directly, whatever the font size. Without a stored
        // count it is compared in points, 24 pt for 12 pt text.
        if (v.indent->relative && chars)
            same = std::abs(v.indent->value * 100 - *chars) < 1;
        else
            same = std::abs(want - f.indent_pt()) < 0.5;
        if (!same)
            add(QStringLiteral("首行缩进"), length_text(*v.indent, "字符"), pt_text(f.indent_pt()));
    }
}

// Writes 1 to 99 in Chinese numerals and anything else in digits: 7 gives 七, 20 gives 二十, 35 gives
// 三十五.
QString chinese_number(int n)
{
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    if (n <= 0 || n >= 100)
        return QString::number(n);
    if (n < 10)
        return QString(digits[n]);
    // From 10 to 19 the leading 一 is left out, so 12 becomes 十二 and not 一十二.
    QString out = n / 10 == 1 ? QString() : QString(digits[n / 10]);
    out += QStringLiteral("十");
    if (n % 10)
        out += digits[n % 10];
    return out;
}

}  // namespace

// Recognition runs once and its result decides which paragraphs, chapters and sections are
// checked. Each check appends to the same list; at the end repeats are dropped and the rest
// sorted. The steps must keep that order, as the first finding on a property is the one that
// survives.
std::vector<TemplateFinding> TemplateChecker::check_document(docx::Document& doc, const TemplateData& data)
{
    Checker checker(doc, data);
    // Findings carry positions in this list, and annotation looks the paragraphs up again by the
    // same positions.
    const std::vector<Paragraph> paragraphs = doc.paragraphs();
    auto at = [&](int i) { return paragraphs[static_cast<size_t>(i)]; };
    const TemplateRecognition r = TemplateReader::_recognise(doc);

    // Every kind the map holds values for, on the paragraphs recognition is
    // sure of: the same kinds and paragraphs apply writes.
    {
        LookReader looks(doc);
        for_each_valued_paragraph(data, r, paragraphs.size(), [&](const ValuedParagraph& v) {
            check_kind(looks, checker.findings_, v.index, at(v.index), v.section, v.kind, v.values, v.list_item);
        });
    }

    // The numbering of the chapters.
    if (auto it = r.headings.find(HeadingLevel::H1); it != r.headings.end()) {
        // Matches headings that open with a chapter number in digits or Chinese numerals, spaces
        // allowed, as in "第 3 章" or 第十二章. Other top-level headings are passed over and do not
        // interrupt the count.
        static const QRegularExpression chapter(QStringLiteral("^第\\s*([零〇一二两三四五六七八九十百\\d]+)\\s*章"));
        // Zero means no chapter seen yet, so the first one may carry any number; a document that
        // starts at 第3章 is not reported for it.
        int previous = 0;
        for (const HeadingEntry& entry : it->second) {
            const auto m = chapter.match(entry.second.trimmed());
            if (!m.hasMatch())
                continue;
            const QString raw = m.captured(1);
            bool digits = false;
            // toInt succeeds on plain digits only; numerals such as 十二 go to the Chinese
            // conversion. A result of zero or less is skipped and leaves `previous` untouched.
            int number = raw.toInt(&digits);
            if (!digits)
                number = CaptionFormatter::_chinese_number_to_int(raw);
            if (number <= 0)
                continue;
            if (previous > 0 && number != previous + 1) {
                // The expected number is written the way the heading writes its own: 第4章 after 2
                // asks for 第3章, 第四章 after 2 asks for 第三章.
                const QString want = digits ? QString::number(previous + 1) : chinese_number(previous + 1);
                checker.findings_.push_back({entry.first, QStringLiteral("标题编号"), QStringLiteral("编号"),
                                             QStringLiteral("第%1章").arg(want), m.captured(0), excerpt(entry.second)});
            }
            // Counting goes on from the number found, not the one expected. With chapters 1, 2, 4,
            // 5 only the 4 is reported, since 5 follows it correctly.
            previous = number;
        }
    }

    // Headers, footers and page numbers from the main matter's first
    // section on: the sections apply writes them to.
    const int main_section = main_matter_section(r.map);
    // header_footer starts at section 0 if main_section is negative, so every section's header and
    // footer is then looked at.
    checker.header_footer(docx::HeaderFooterType::Header, QStringLiteral("页眉"), QStringLiteral("header"), main_section);
    checker.header_footer(docx::HeaderFooterType::Footer, QStringLiteral("页脚"), QStringLiteral("footer"), main_section);

    // Page setup of every section but the cover's and title pages' own,
    // which apply leaves as the author laid them out.
    {
        // Stays unset if the map names no paper size that is recognised, which switches the paper
        // check off while the margins are still compared.
        const std::optional<tv::PaperSize> paper = tv::paper_size(value_of(data, QStringLiteral("page.paper")));
        const std::pair<const char*, const char*> sides[] = {{"page.margin_top", "w:top"},
                                                             {"page.margin_bottom", "w:bottom"},
                                                             {"page.margin_left", "w:left"},
                                                             {"page.margin_right", "w:right"}};
        // Runs parallel to `sides`: the loop takes both by the same index, so their order has to
        // match.
        const char* names[] = {"上边距", "下边距", "左边距", "右边距"};
        const std::vector<docx::Section> sections = doc.sections();
        for (size_t s = 0; s < sections.size(); ++s) {
            if (r.hand_laid_section(static_cast<int>(s)))
                continue;
            const QString kind = QStringLiteral("页面设置");
            const QString where = QStringLiteral("第%1节").arg(s + 1);
            const Element sect_pr = sections[s].sect_pr;
            if (paper) {
                const Element size = sect_pr.child("w:pgSz");
                // Paper is compared by the name that fits the width and height, not by exact
                // numbers. A size without a name is reported as 其他尺寸.
                const QString actual = tv::paper_name(size.attr_int("w:w", 0), size.attr_int("w:h", 0));
                if (actual != QString::fromUtf8(paper->name))
                    checker.findings_.push_back({-1, kind, QStringLiteral("纸张"), QString::fromUtf8(paper->name),
                                                 actual.isEmpty() ? QStringLiteral("其他尺寸") : actual, where});
            }
            for (size_t k = 0; k < 4; ++k) {
                const auto mm = tv::_distance_mm(value_of(data, QString::fromUtf8(sides[k].first)));
                if (!mm)
                    continue;
                const Element margins = sect_pr.child("w:pgMar");
                // Only the magnitude counts, since a negative top or bottom margin in Word means a
                // fixed one of that size.
                const double actual = std::abs(docx::units::twips_to_mm(margins.attr_int(sides[k].second, 0)));
                // Half a millimetre is allowed: for a required 25.4 mm, 1418 twips (about 25.0 mm)
                // passes. The finding quotes the map's own text as expected and gives the actual
                // margin in centimetres to one decimal.
                if (std::abs(actual - *mm) >= 0.5)
                    checker.findings_.push_back({-1, kind, QString::fromUtf8(names[k]),
                                                 value_of(data, QString::fromUtf8(sides[k].first)),
                                                 QString::number(actual / 10.0, 'f', 1) + QStringLiteral(" cm"), where});
            }
        }
    }

    // Page numbers of the body: Arabic where the map asks for it.
    if (value_of(data, QStringLiteral("footer.page_format")) == QStringLiteral("阿拉伯数字")
        || value_of(data, QStringLiteral("footer.body_page_rule")).contains(QStringLiteral("阿拉伯"))) {
        // The sections before the main matter's are front matter, which
        // keeps its own numbering.
        const std::vector<docx::Section> sections = doc.sections();
        // A negative main_section has to be raised to 0 before the cast, or it would become a huge
        // unsigned index and the loop would check nothing.
        for (size_t s = static_cast<size_t>(std::max(0, main_section)); s < sections.size(); ++s) {
            // A section that states no number format uses decimal, the default in
            // WordprocessingML, and so meets the request for Arabic numbers.
            const QString fmt = sections[s].sect_pr.child("w:pgNumType").attr("w:fmt", QStringLiteral("decimal"));
            if (fmt != QLatin1String("decimal"))
                checker.findings_.push_back({-1, QStringLiteral("页码"), QStringLiteral("页码格式"),
                                             QStringLiteral("阿拉伯数字"), fmt, QStringLiteral("第%1节").arg(s + 1)});
        }
    }
    // A paragraph recognised as two kinds reports a property once.
    // The list is kept in place: a document far from its template has a
    // finding on nearly every paragraph.
    {
        QSet<std::pair<int, QString>> seen;
        std::vector<TemplateFinding>& all = checker.findings_;
        size_t kept = 0;
        for (size_t k = 0; k < all.size(); ++k) {
            // The kind is left out of the key on purpose: a second finding on the same paragraph
            // and property is dropped even if its kind or expected value differs.
            const std::pair<int, QString> key{all[k].paragraph, all[k].property};
            // Findings on sections, headers and footers all share the index -1, so testing them
            // for repeats would keep just one per property for the whole document.
            if (all[k].paragraph >= 0 && seen.contains(key))
                continue;
            seen.insert(key);
            // Moves a kept finding down over the dropped ones. The test avoids moving an element
            // onto itself, as happens until the first repeat is met.
            if (kept != k)
                all[kept] = std::move(all[k]);
            ++kept;
        }
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(kept), all.end());
    }
    // Findings in body paragraphs come first, in document order; those with -1 are treated as the
    // largest index and go last. The stable sort keeps the order of the checks within one
    // paragraph and among the -1 findings.
    std::stable_sort(checker.findings_.begin(), checker.findings_.end(),
                     [](const TemplateFinding& a, const TemplateFinding& b) {
                         const int pa = a.paragraph < 0 ? INT_MAX : a.paragraph;
                         const int pb = b.paragraph < 0 ? INT_MAX : b.paragraph;
                         return pa < pb;
                     });
    return checker.findings_;
}

// Failures to open or check the document end up in report.error instead of leaving as exceptions,
// so the caller must look at `error` before taking an empty list of findings as a pass.
TemplateCheckReport TemplateChecker::check_file(const QString& path, const TemplateData& data,
                                                const TemplateProgress& progress)
{
    TemplateCheckReport report;
    report.file = path;
    // Reading, checking.
    constexpr int steps = 2;
    // Reports the steps done and asks whether to continue. A missing callback means go on; a false
    // answer marks the report as stopped and leaves no findings in it.
    const auto go_on = [&](int done) {
        if (!progress || progress(done, steps))
            return true;
        report.stopped = true;
        report.error = QStringLiteral("已取消");
        report.findings.clear();
        return false;
    };
    try {
        if (!go_on(0))
            return report;
        std::unique_ptr<docx::Document> doc = docx::Document::open(path);
        if (!go_on(1))
            return report;
        report.findings = check_document(*doc, data);
        // The answer is ignored here, because the work is complete and there is nothing left to
        // stop.
        if (progress)
            progress(steps, steps);
    } catch (const docx::DocxError& e) {
        report.error = e.message();
    } catch (const std::exception&) {
        report.error = QStringLiteral("文档无法读取");
    }
    return report;
}

namespace {

// The relationship type finds an existing comments part or links a new one to the main document;
// the content type below is what a new part is registered with.
constexpr const char* COMMENTS_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
constexpr const char* COMMENTS_TYPE = "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml";

}  // namespace

namespace {

// The annotated copy of `source`, handed to `save`; false with a Chinese
// `error` on failure.
bool write_annotated(const QString& source, const std::vector<TemplateFinding>& findings,
                     const std::function<void(docx::Document&)>& save, QString* error,
                     const TemplateProgress& progress = {})
{
    // Reading, commenting, saving.
    constexpr int steps = 3;
    // Asked before opening, before commenting and before saving, so a refusal at any of these
    // points means `save` is never called.
    const auto go_on = [&](int done) {
        if (!progress || progress(done, steps))
            return true;
        if (error)
            *error = QStringLiteral("已取消");
        return false;
    };
    try {
        if (!go_on(0))
            return false;
        std::unique_ptr<docx::Document> doc = docx::Document::open(source);
        if (!go_on(1))
            return false;
        docx::Package& pkg = doc->package();
        const QString main = doc->main_part_name();
        Element comments;
        // An existing comments part is found through the main part's relationship, since its name
        // is free; new comments then join those already there.
        if (const auto rel = pkg.first_relationship_of_type(main, QString::fromLatin1(COMMENTS_REL));
            rel && !rel->target_part.isEmpty())
            comments = doc->part_root(rel->target_part);
        if (comments.empty()) {
            // The usual name may be taken by a part that the main document does not link to. A
            // different name is chosen then, so that part is not overwritten.
            const QString name = pkg.has_part(QStringLiteral("word/comments.xml"))
                                     ? pkg.unused_part_name(QStringLiteral("word/comments%1.xml"))
                                     : QStringLiteral("word/comments.xml");
            const QByteArray xml = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                                     "<w:comments xmlns:w=\"")
                                   + docx::ns::W + QByteArrayLiteral("\"/>");
            comments = pkg.add_xml_part(name, docx::Package::parse_xml(xml, name), QString::fromLatin1(COMMENTS_TYPE));
            // Adding the part alone is not enough: Word finds the comments only through this
            // relationship.
            pkg.add_relationship(main, QString::fromLatin1(COMMENTS_REL), name);
        }
        // Numbering continues above the highest id in use, since an id ties a comment to its place
        // in the text. With 0, 1 and 5 present the next one is 6.
        int next_id = 0;
        for (const Element& c : comments.children("w:comment"))
            next_id = std::max(next_id, c.attr_int("w:id", 0) + 1);

        // One comment per paragraph, listing what is expected and what is there.
        QMap<int, QStringList> notes;
        // Findings with index -1 have no paragraph to hang a comment on and are left out of the
        // copy; they appear only in the text report.
        for (const TemplateFinding& f : findings)
            if (f.paragraph >= 0)
                notes[f.paragraph] << QStringLiteral("%1%2：应为 %3，实为 %4")
                                          .arg(f.kind, f.property, f.expected, f.actual.isEmpty() ? QStringLiteral("（未设置）") : f.actual);
        const std::vector<Paragraph>& paragraphs = doc->paragraphs();
        // A copy taken before anything is inserted, so that an index keeps naming the same
        // paragraph while comments are added.
        const std::vector<Paragraph> targets = paragraphs;
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        for (auto it = notes.constBegin(); it != notes.constEnd(); ++it) {
            // Findings may come from a document with more paragraphs than this one; positions past
            // its end are skipped instead of read out of range.
            if (it.key() >= static_cast<int>(targets.size()))
                continue;
            Paragraph p = targets[static_cast<size_t>(it.key())];
            // The same id goes on the comment, both range marks and the reference run; if one of
            // them differed, the comment would lose its place in the text.
            const int id = next_id++;
            Element comment = comments.append_child("w:comment");
            comment.set_attr("w:id", id);
            comment.set_attr("w:author", QStringLiteral("Quorvane"));
            comment.set_attr("w:initials", QStringLiteral("Q"));
            comment.set_attr("w:date", now);
            for (const QString& line : it.value()) {
                Element cp = comment.append_child("w:p");
                cp.append_child("w:r").append_child("w:t").set_text(line);
            }
            // The paragraph properties must stay the first child of w:p, so the range start goes
            // right after them, or at the very front if there are none.
            Element start = p.properties().empty() ? p.prepend_child("w:commentRangeStart")
                                                   : p.properties().insert_new_after("w:commentRangeStart");
            start.set_attr("w:id", id);
            p.append_child("w:commentRangeEnd").set_attr("w:id", id);
            // The end mark and this run come after the existing content, so the comment spans the
            // whole paragraph and its reference sits at the end.
            p.append_child("w:r").append_child("w:commentReference").set_attr("w:id", id);
        }
        // The last chance to stop: the edits exist only in memory so far.
        if (!go_on(2))
            return false;
        save(*doc);
        if (progress)
            progress(steps, steps);
        return true;
    } catch (const docx::DocxError& e) {
        if (error)
            *error = QStringLiteral("批注文档写入失败：") + e.message();
    } catch (const std::exception&) {
        if (error)
            *error = QStringLiteral("批注文档写入失败");
    }
    return false;
}

}  // namespace

// Saves the annotated copy under the exact path given; annotate_new differs only in how the name
// is chosen.
bool TemplateChecker::annotate(const QString& source, const std::vector<TemplateFinding>& findings,
                               const QString& output, QString* error, const TemplateProgress& progress)
{
    return write_annotated(source, findings, [&](docx::Document& doc) { doc.save(output); }, error, progress);
}

QString TemplateChecker::annotate_new(const QString& source, const std::vector<TemplateFinding>& findings,
                                      const docx::NameSequence& names, QString* error)
{
    // Set by the callback to the name save_new actually took, which is known only once the file is
    // saved. An empty result tells the caller that it failed.
    QString written;
    if (!write_annotated(source, findings, [&](docx::Document& doc) { written = doc.save_new(names); }, error))
        return QString();
    return written;
}

QString TemplateChecker::report_text(const TemplateCheckReport& report)
{
    QString out = QStringLiteral("文件：%1\n").arg(report.file);
    // An error is tested before the empty list, because a failed or cancelled check has no
    // findings either and would read as a full match.
    if (!report.error.isEmpty())
        return out + QStringLiteral("  无法检查：%1\n").arg(report.error);
    if (report.findings.empty())
        return out + QStringLiteral("  格式符合模板要求。\n");
    // QMap sorts its keys by text, so the order in which the kinds first appear among the findings
    // is kept separately and used for printing.
    QStringList order;
    QMap<QString, std::vector<const TemplateFinding*>> by_kind;
    for (const TemplateFinding& f : report.findings) {
        if (!by_kind.contains(f.kind))
            order << f.kind;
        // Points into report.findings, which stays unchanged for as long as this function runs, so
        // nothing is copied.
        by_kind[f.kind].push_back(&f);
    }
    QStringList counts;
    for (const QString& kind : order)
        counts << QStringLiteral("%1 %2 处").arg(kind).arg(by_kind[kind].size());
    out += QStringLiteral("  共 %1 处不符合：%2\n").arg(report.findings.size()).arg(counts.join(QStringLiteral("，")));
    for (const QString& kind : order) {
        out += QStringLiteral("  【%1】\n").arg(kind);
        for (const TemplateFinding* f : by_kind[kind]) {
            // Paragraphs are counted from 0 inside and from 1 in the report. A finding with -1
            // gets no position; its text carries the section instead, such as 第2节.
            const QString where = f->paragraph >= 0 ? QStringLiteral("第 %1 段").arg(f->paragraph + 1) : QString();
            // All the texts go into a single arg() call, so a "%1" inside a quoted paragraph is
            // not taken for a placeholder.
            out += QStringLiteral("    %1%2%3：应为 %4，实为 %5%6\n")
                       .arg(where, where.isEmpty() ? QString() : QStringLiteral(" "), f->property, f->expected,
                            f->actual.isEmpty() ? QStringLiteral("（未设置）") : f->actual,
                            f->text.isEmpty() ? QString() : QStringLiteral("  「%1」").arg(f->text));
        }
    }
    return out;
}

}  // namespace quorvane
