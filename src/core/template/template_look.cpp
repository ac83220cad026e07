// How a paragraph looks, from its effective formatting.
#include "core/template/template_look.h"

#include <algorithm>

namespace quorvane {

namespace {

bool is_cjk(char16_t u)
{
    return (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0x3040 && u <= 0x30FF)
           || (u >= 0xAC00 && u <= 0xD7AF);
}

bool is_latin(char16_t u) { return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'); }

}  // namespace

double space_pt(int twips, const std::optional<int>& lines, double unit)
{
    if (lines && *lines > 0)
        return *lines / 100.0 * unit;
    return twips / 20.0;
}

LookReader::LookReader(docx::Document& doc) : doc_(doc), resolver_(doc)
{
    for (const docx::Section& s : doc_.sections()) {
        const docx::Element grid = s.sect_pr.child("w:docGrid");
        bool ok = false;
        const int pitch = grid.attr("w:linePitch").toInt(&ok);
        // Pushes one entry for every section, also where the pitch does not parse or lies outside
        // 100 to 2000, so that line_unit can use the section number as index. A pitch of 312 gives
        // 15.6 points.
        line_units_.push_back(ok && pitch >= 100 && pitch <= 2000 ? pitch / 20.0 : 15.6);
    }
}

double LookReader::line_unit(int section)
{
    if (section >= 0 && section < static_cast<int>(line_units_.size()))
        return line_units_[static_cast<size_t>(section)];
    return 15.6;
}

ParagraphLook LookReader::look(const docx::Paragraph& p, int section)
{
    ParagraphLook look;
    look.line_unit_pt = line_unit(section);
    docx::Run longest, east, latin;
    qsizetype longest_size = 0;
    const std::vector<docx::Run> runs = p.text_runs();
    // A note in brackets that a template writes into the paragraph it
    // describes ("1.1 背景（四号、黑体、顶格）") is often set in a look of its
    // own (small, red, italic): the paragraph's look is that of the text
    // outside brackets, where it has any.
    std::vector<bool> outside(runs.size(), false);
    bool any_outside = false;
    // Depth runs on from one run to the next, so a bracket opened in one and closed in a later one
    // covers the runs between. A stray closing bracket leaves it at 0.
    int depth = 0;
    for (size_t k = 0; k < runs.size(); ++k)
        for (QChar c : runs[k].text()) {
            if (c == QChar(0xFF08) || c == QLatin1Char('('))
                ++depth;
            else if (c == QChar(0xFF09) || c == QLatin1Char(')'))
                depth = std::max(0, depth - 1);
            else if (depth == 0 && !c.isSpace())
                outside[k] = any_outside = true;
        }
    for (size_t k = 0; k < runs.size(); ++k) {
        const docx::Run& r = runs[k];
        if (any_outside && !outside[k])
            continue;
        const QString text = r.text();
        qsizetype visible = 0;
        bool cjk = false, lat = false;
        for (QChar c : text) {
            if (c.isSpace())
                continue;
            ++visible;
            cjk = cjk || is_cjk(c.unicode());
            lat = lat || is_latin(c.unicode());
        }
        if (visible == 0)
            continue;
        look.has_text = true;
        // Only a strictly longer run replaces the choice, so of two equal runs the earlier one
        // sets the look; spaces do not add to the length.
        if (visible > longest_size) {
            longest_size = visible;
            longest = r;
        }
        if (cjk && east.empty())
            east = r;
        if (lat && latin.empty())
            latin = r;
    }
    // Where no run has visible text, longest is still a default-made run and the format is
    // resolved with that.
    look.format = resolver_.resolve(p, longest);
    look.has_cjk = !east.empty();
    look.has_latin = !latin.empty();
    // The resolved format is used again when this run is the longest one; otherwise the run is
    // resolved by itself.
    if (look.has_cjk)
        look.east_asia_font = east == longest ? look.format.east_asia_font : resolver_.resolve(p, east).east_asia_font;
    if (!longest.empty())
        if (docx::Element fonts = longest.properties().child("w:rFonts"))
            look.stated_latin_font = fonts.attr("w:ascii").trimmed();
    if (look.has_latin)
        look.latin_font = latin == longest ? look.format.latin_font : resolver_.resolve(p, latin).latin_font;
    return look;
}

}  // namespace quorvane
