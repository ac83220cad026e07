// Word's list labels, counted over the body in document order.
#include "core/recognition/list_numbering.h"

#include "docx/package.h"
#include "docx/tree_walk.h"
#include "docx/namespaces.h"

#include <QMap>
#include <QSet>

#include <array>
#include <cstring>

namespace quorvane {

namespace {

// Turns the numbering definitions and the body's paragraphs into one label per numbered paragraph.
// build first reads the abstract definitions and the w:num instances that refer to them, then
// walks the body once, finding each paragraph's list and level, advancing that list's counters and
// filling the level's pattern through format_number. The counters live only during that walk, so
// the order of the paragraphs decides every number. The results are kept by XML node, and label
// merely looks them up. Levels are 0-based here, while patterns and w:lvlRestart count from 1.
constexpr int LEVELS = 9;

// The initial values stand for child elements the level leaves out: a level with no w:suff is
// followed by a tab, one with no w:start begins at 1.
struct Level {
    int start = 1;
    QString fmt = QStringLiteral("decimal");
    QString text;
    QString suffix = QStringLiteral("\t");
    QString style;  // w:pStyle of the level: paragraphs of that style show it
    int restart = -1;  // w:lvlRestart: restart after this level (1-based); -1 = after any higher level
    bool legal = false;
};

struct Abstract {
    std::array<Level, LEVELS> levels;
};

// One list instance. A level_override entry replaces the whole level of the abstract definition,
// whereas start_override changes only the start value and wins over the start in either level
// definition.
struct Num {
    QString abstract_id;
    QMap<int, int> start_override;
    QMap<int, Level> level_override;
};

// The fallback covers both a missing attribute and one that is not a whole number. Callers pass -1
// where they must tell "not given" from level 0.
int int_attr(const docx::Element& e, std::string_view attr, int fallback)
{
    bool ok = false;
    const int v = e.attr(attr).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

Level read_level(const docx::Element& lvl)
{
    Level l;
    if (docx::Element s = lvl.child("w:start"))
        l.start = int_attr(s, "w:val", 1);
    if (docx::Element f = lvl.child("w:numFmt"))
        l.fmt = f.attr("w:val");
    if (docx::Element t = lvl.child("w:lvlText"))
        l.text = t.attr("w:val");
    if (docx::Element s = lvl.child("w:suff")) {
        const QString v = s.attr("w:val");
        l.suffix = v == QLatin1String("space") ? QStringLiteral(" ") : v == QLatin1String("nothing") ? QString()
                                                                                                     : QStringLiteral("\t");
    }
    if (docx::Element s = lvl.child("w:pStyle"))
        l.style = s.attr("w:val");
    if (docx::Element r = lvl.child("w:lvlRestart"))
        l.restart = int_attr(r, "w:val", -1);
    // The element's presence alone turns the flag on: without a value it counts as true, and only
    // "0" or "false" turns it off.
    if (docx::Element g = lvl.child("w:isLgl")) {
        const QString v = g.attr("w:val");
        l.legal = v.isEmpty() || !(v == QLatin1String("0") || v == QLatin1String("false"));
    }
    return l;
}

// Takes the largest table value that still fits, again and again. The subtractive pairs sit in the
// table in descending order, so 1994 gives M, CM, XC, IV without a special case. Values outside 1
// to 3999 come back as decimal digits.
QString roman(int n, bool upper)
{
    if (n <= 0 || n >= 4000)
        return QString::number(n);
    static const struct { int v; const char* s; } table[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"},
                                                              {100, "C"},  {90, "XC"},  {50, "L"},  {40, "XL"},
                                                              {10, "X"},   {9, "IX"},   {5, "V"},   {4, "IV"},
                                                              {1, "I"}};
    QString out;
    for (const auto& r : table)
        while (n >= r.v) {
            out += QLatin1String(r.s);
            n -= r.v;
        }
    return upper ? out : out.toLower();
}

// Writes one digit and unit per non-zero decimal place, and a single 零 for a run of zeros between
// non-zero places. 105 gives 一百, skips the tens and ends as 一百零五; 1010 gives 一千零一十. Negative
// values and those from 100000 up stay in decimal digits.
QString chinese(int n)
{
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    if (n < 0)
        return QString::number(n);
    if (n < 10)
        return QString(digits.at(n));
    if (n >= 100000)
        return QString::number(n);
    // Up to 99999: 万 千 百 十, with 零 for gaps, "十" alone for 10–19.
    static const QString units = QStringLiteral("万千百十");
    const int values[] = {10000, 1000, 100, 10};
    QString out;
    bool zero = false;
    int rest = n;
    for (int u = 0; u < 4; ++u) {
        const int d = rest / values[u];
        rest %= values[u];
        if (d == 0) {
            // Leading zeros are not gaps: a zero place matters only once something has been
            // written, and it is held back until a later non-zero digit, so 100 ends as 一百 with no
            // 零.
            if (!out.isEmpty())
                zero = true;
            continue;
        }
        if (zero) {
            out += digits.at(0);
            zero = false;
        }
        // The digit is dropped only when the number begins with the tens place: 14 is 十四, but 114
        // is 一百一十四.
        if (!(u == 3 && d == 1 && out.isEmpty()))
            out += digits.at(d);
        out += units.at(u);
    }
    if (rest > 0) {
        if (zero)
            out += digits.at(0);
        out += digits.at(rest);
    }
    return out;
}

}  // namespace

// Formats fall into two groups when a value is out of range: most fall back to decimal digits,
// while the two cyclic ideograph formats return nullopt. An empty string is a valid result for
// "none", so callers must test the optional and not the text.
std::optional<QString> ListNumbering::format_number(int n, const QString& fmt)
{
    if (fmt.isEmpty() || fmt == QLatin1String("decimal"))
        return QString::number(n);
    if (fmt == QLatin1String("decimalZero"))
        return n >= 0 && n < 10 ? QStringLiteral("0%1").arg(n) : QString::number(n);
    if (fmt == QLatin1String("upperLetter") || fmt == QLatin1String("lowerLetter")) {
        if (n <= 0)
            return QString::number(n);
        const QChar base = fmt.startsWith(QLatin1Char('u')) ? QLatin1Char('A') : QLatin1Char('a');
        // Letters repeat instead of carrying as in a positional system: 26 is Z, 27 is AA and 28
        // is BB, since (28 - 1) / 26 + 1 is 2 and (28 - 1) % 26 picks the second letter.
        return QString((n - 1) / 26 + 1, QChar(base.unicode() + (n - 1) % 26));
    }
    if (fmt == QLatin1String("upperRoman") || fmt == QLatin1String("lowerRoman"))
        return roman(n, fmt.startsWith(QLatin1Char('u')));
    if (fmt == QLatin1String("chineseCounting") || fmt == QLatin1String("chineseCountingThousand") ||
        fmt == QLatin1String("japaneseCounting") || fmt == QLatin1String("taiwaneseCounting") ||
        fmt == QLatin1String("taiwaneseCountingThousand") || fmt == QLatin1String("ideographDigital") ||
        fmt == QLatin1String("japaneseDigitalTenThousand")) {
        // This format replaces digit by digit with no unit characters, so 12 becomes 一二 here but
        // 十二 through chinese. A minus sign passes through unchanged.
        if (fmt == QLatin1String("ideographDigital")) {
            static const QString d = QStringLiteral("〇一二三四五六七八九");
            QString out;
            for (QChar c : QString::number(n))
                out += c.isDigit() ? d.at(c.digitValue()) : c;
            return out;
        }
        return chinese(n);
    }
    if (fmt == QLatin1String("ideographTraditional")) {
        static const QString s = QStringLiteral("甲乙丙丁戊己庚辛壬癸");
        return n >= 1 && n <= 10 ? std::optional<QString>(QString(s.at(n - 1))) : std::nullopt;
    }
    if (fmt == QLatin1String("ideographZodiac")) {
        static const QString s = QStringLiteral("子丑寅卯辰巳午未申酉戌亥");
        return n >= 1 && n <= 12 ? std::optional<QString>(QString(s.at(n - 1))) : std::nullopt;
    }
    if (fmt == QLatin1String("decimalEnclosedCircle") || fmt == QLatin1String("decimalEnclosedCircleChinese")) {
        // The enclosed characters form one unbroken run for 1 to 20, so the value is an offset
        // from the first: 3 gives ③. Beyond 20 there is no next character in that run to use.
        if (n >= 1 && n <= 20)
            return QString(QChar(0x2460 + n - 1));
        return QString::number(n);
    }
    if (fmt == QLatin1String("decimalEnclosedParen")) {
        if (n >= 1 && n <= 20)
            return QString(QChar(0x2474 + n - 1));
        return QStringLiteral("(%1)").arg(n);
    }
    if (fmt == QLatin1String("decimalEnclosedFullstop")) {
        if (n >= 1 && n <= 20)
            return QString(QChar(0x2488 + n - 1));
        return QStringLiteral("%1.").arg(n);
    }
    if (fmt == QLatin1String("decimalFullWidth") || fmt == QLatin1String("decimalFullWidth2")) {
        QString out;
        for (QChar c : QString::number(n))
            out += c.isDigit() ? QChar(0xFF10 + c.digitValue()) : c;
        return out;
    }
    if (fmt == QLatin1String("none"))
        return QString();
    return std::nullopt;
}

// Any missing piece, from the relationship to the w:num entries, ends in an empty result, for
// which label gives nullopt and members gives 0. The labels are a snapshot: editing paragraphs or
// numbering afterwards does not recount them.
ListNumbering ListNumbering::build(docx::Document& document)
{
    ListNumbering out;
    docx::Package& pkg = document.package();
    const auto rel = pkg.first_relationship_of_type(
        document.main_part_name(),
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering"));
    if (!rel || rel->external || !pkg.has_part(rel->target_part))
        return out;
    const docx::Element root = pkg.xml_root(rel->target_part);
    if (!root)
        return out;

    QHash<QString, Abstract> abstracts;
    QHash<QString, Num> nums;
    for (docx::Element c = root.first_child(); c; c = c.next()) {
        if (c.is("w:abstractNum")) {
            Abstract a;
            for (const docx::Element& lvl : c.children("w:lvl")) {
                const int i = int_attr(lvl, "w:ilvl", -1);
                // A level with a missing or out-of-range w:ilvl is dropped; its slot keeps the
                // default Level, whose empty pattern gives an empty label.
                if (i >= 0 && i < LEVELS)
                    a.levels[i] = read_level(lvl);
            }
            abstracts.insert(c.attr("w:abstractNumId"), a);
        } else if (c.is("w:num")) {
            Num num;
            num.abstract_id = c.child("w:abstractNumId").attr("w:val");
            for (const docx::Element& o : c.children("w:lvlOverride")) {
                const int i = int_attr(o, "w:ilvl", -1);
                if (i < 0 || i >= LEVELS)
                    continue;
                if (docx::Element s = o.child("w:startOverride"))
                    num.start_override.insert(i, int_attr(s, "w:val", 1));
                if (docx::Element lvl = o.child("w:lvl"))
                    num.level_override.insert(i, read_level(lvl));
            }
            nums.insert(c.attr("w:numId"), num);
        }
    }
    if (nums.isEmpty())
        return out;

    // Numbering a paragraph style carries (through its w:basedOn chain).
    struct StyleNumbering {
        QString num_id;
        int ilvl = -1;
    };
    QHash<QString, StyleNumbering> style_cache;
    // Follows the style's ancestors and keeps the nearest value of each kind. If a style states
    // only level 1 and its parent states list 5 at level 0, the answer is list 5, level 1. The
    // search stops at the first list id; the limit of 20 steps also ends a w:basedOn chain that
    // loops.
    auto style_numbering = [&](const QString& style_id) {
        if (auto it = style_cache.constFind(style_id); it != style_cache.constEnd())
            return *it;
        StyleNumbering sn;
        QString id = style_id;
        for (int depth = 0; depth < 20 && !id.isEmpty(); ++depth) {
            const docx::Element style = document.style_by_id(id);
            if (!style)
                break;
            const docx::Element num_pr = style.child("w:pPr").child("w:numPr");
            if (num_pr) {
                if (sn.num_id.isEmpty())
                    if (docx::Element n = num_pr.child("w:numId"))
                        sn.num_id = n.attr("w:val");
                if (sn.ilvl < 0)
                    if (docx::Element l = num_pr.child("w:ilvl"))
                        sn.ilvl = int_attr(l, "w:val", -1);
                if (!sn.num_id.isEmpty())
                    break;
            }
            id = style.child("w:basedOn").attr("w:val");
        }
        style_cache.insert(style_id, sn);
        return sn;
    };
    // Paragraphs that name no style take the default paragraph style, and with it any numbering
    // that style carries.
    QString default_style_id;
    for (docx::Element s = document.styles_root().first_child(); s; s = s.next())
        if (s.is("w:style") && s.attr("w:type") == QLatin1String("paragraph")) {
            const QString d = s.attr("w:default");
            if (d == QLatin1String("1") || d == QLatin1String("true") || d == QLatin1String("on")) {
                default_style_id = s.attr("w:styleId");
                break;
            }
        }

    struct Counters {
        // A value means something only while its started flag is set. Restarting a level just
        // clears the flag and leaves the old value to be overwritten.
        std::array<int, LEVELS> value{};
        std::array<bool, LEVELS> started{};
    };
    QHash<QString, Counters> lists;
    QSet<QString> overridden_used;  // w:num with start overrides already begun

    docx::walk_below(document.body().node(), [&](xmlNodePtr n) {
        if (n->type != XML_ELEMENT_NODE)
            return docx::Walk::Over;
        const docx::Element e(n);
        // Only these containers are entered. A paragraph under any other wrapper, such as
        // w:moveFrom, gets no label and advances no counter.
        if (!e.is("w:p"))
            return e.is("w:tbl") || e.is("w:tr") || e.is("w:tc") || e.is("w:sdt") || e.is("w:sdtContent") ||
                           e.is("w:customXml") || e.is("w:ins") || e.is("w:moveTo")
                       ? docx::Walk::Into
                       : docx::Walk::Over;
        const docx::Element ppr = e.child("w:pPr");
        const QString style_id = ppr.child("w:pStyle").attr("w:val");
        const docx::Element own = ppr.child("w:numPr");
        QString num_id;
        int ilvl = -1;
        if (own) {
            if (docx::Element id = own.child("w:numId"))
                num_id = id.attr("w:val");
            if (docx::Element l = own.child("w:ilvl"))
                ilvl = int_attr(l, "w:val", -1);
        }
        const StyleNumbering sn = style_numbering(style_id.isEmpty() ? default_style_id : style_id);
        if (num_id.isEmpty())
            num_id = sn.num_id;
        // An explicit id of 0 switches numbering off. It is tested after the style fallback, which
        // fills in only an empty id, so a paragraph can cancel its style's list with its own 0.
        if (num_id.isEmpty() || num_id.trimmed() == QLatin1String("0"))
            return docx::Walk::Over;
        const auto num = nums.constFind(num_id.trimmed());
        if (num == nums.constEnd())
            return docx::Walk::Over;
        const auto abs = abstracts.constFind(num->abstract_id);
        if (abs == abstracts.constEnd())
            return docx::Walk::Over;
        if (ilvl < 0)
            ilvl = sn.ilvl;
        // The level comes from the paragraph, then its style, then the level linked to that style,
        // then 0. The empty-style test matters: unlinked levels also hold an empty style and would
        // match.
        if (ilvl < 0 && !style_id.isEmpty())
            for (int i = 0; i < LEVELS; ++i)
                if (abs->levels[i].style == style_id) {
                    ilvl = i;
                    break;
                }
        if (ilvl < 0 || ilvl >= LEVELS)
            ilvl = 0;

        auto level_def = [&](int i) {
            return num->level_override.contains(i) ? num->level_override.value(i) : abs->levels[i];
        };
        // Instances without start overrides share the counters of their abstract definition, so a
        // second w:num carries on after the first: 3 is followed by 4. One with an override counts
        // on its own.
        const bool own_list = !num->start_override.isEmpty();
        const QString key = own_list ? QStringLiteral("n") + num_id : QStringLiteral("a") + num->abstract_id;
        Counters& c = lists[key];
        auto start_of = [&](int i) {
            if (num->start_override.contains(i))
                return num->start_override.value(i);
            return level_def(i).start;
        };
        if (own_list && !overridden_used.contains(num_id)) {
            overridden_used.insert(num_id);
            c = Counters{};
        }
        // The first paragraph at a level takes the start value itself; later ones add one. With
        // start 1 that gives 1, 2, 3.
        if (c.started[ilvl]) {
            ++c.value[ilvl];
        } else {
            c.value[ilvl] = start_of(ilvl);
            c.started[ilvl] = true;
        }
        // A level numbered before the levels above it: Word takes those as
        // begun at their start values, so their next paragraphs count on
        // from there (a first "4.3" is followed by "4", not "3").
        for (int above = 0; above < ilvl; ++above)
            if (!c.started[above]) {
                c.value[above] = start_of(above);
                c.started[above] = true;
            }
        // Levels below this one begin afresh at their next use: after 2.1 and 2.2, a new 3 is
        // followed by 3.1. A restart of 0 never resets, and a restart of 1 resets only after the
        // top level, since ilvl < 1 holds for level 0 alone.
        for (int deeper = ilvl + 1; deeper < LEVELS; ++deeper) {
            const int restart = level_def(deeper).restart;
            if (restart != 0 && (restart < 0 || ilvl < restart))
                c.started[deeper] = false;
        }

        const Level lvl = level_def(ilvl);
        ListLabel label;
        label.list_key = key;
        label.suffix = lvl.suffix;
        // A bullet still advances its counter and is stored, but its pattern is kept as raw text
        // and not expanded.
        if (lvl.fmt == QLatin1String("bullet")) {
            label.text = lvl.text;
            label.renderable = false;
        } else {
            QString text;
            const QString& pattern = lvl.text;
            for (int i = 0; i < pattern.size(); ++i) {
                const QChar ch = pattern.at(i);
                // A percent sign followed by 1 to 9 stands for that level's counter; any other
                // percent sign is copied as it is. With counters 4 and 3, "%1.%2" becomes 4.3.
                if (ch == QLatin1Char('%') && i + 1 < pattern.size() && pattern.at(i + 1) >= QLatin1Char('1') &&
                    pattern.at(i + 1) <= QLatin1Char('9')) {
                    const int k = pattern.at(i + 1).unicode() - u'1';
                    ++i;
                    // Levels above are started by now, so the start value is used only when a
                    // pattern refers to a level deeper than its own.
                    const int value = k == ilvl || c.started[k] ? c.value[k] : start_of(k);
                    const QString fmt = lvl.legal && k != ilvl ? QStringLiteral("decimal") : level_def(k).fmt;
                    // The legal flag forces decimal digits for every counter in the label: a
                    // chapter counter shown as 三 on its own level appears as 3 here.
                    const std::optional<QString> part =
                        format_number(value, lvl.legal ? QStringLiteral("decimal") : fmt);
                    // The text gathered so far is kept, so a label that is not renderable may be
                    // incomplete; check the flag before using the text.
                    if (!part) {
                        label.renderable = false;
                        break;
                    }
                    text += *part;
                } else {
                    text += ch;
                }
            }
            label.text = text;
        }
        out.labels_.insert(n, label);
        // Bullets and labels that cannot be rendered count as members too.
        out.members_[key] += 1;
        return docx::Walk::Over;
    });
    return out;
}

// Matches on node identity, so the paragraph must come from the same loaded document that build
// walked; one added since then has no entry.
std::optional<ListLabel> ListNumbering::label(const docx::Paragraph& paragraph) const
{
    const auto it = labels_.constFind(paragraph.node());
    if (it == labels_.constEnd())
        return std::nullopt;
    return *it;
}

}  // namespace quorvane
