// Heading style records, colour and alignment names, and the restyling of
// the headings the document map recognised.
#include "core/format/heading_formatter.h"
#include "core/format/run_fonts.h"

#include "core/recognition/document_map.h"
#include "docx/effective_format.h"
#include "docx/units.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

std::optional<QString> _map_alignment(const QString& name)
{
    static const QMap<QString, QString> table = {
        {"左对齐", Alignment::LEFT}, {"居中", Alignment::CENTER},
        {"右对齐", Alignment::RIGHT}, {"两端对齐", Alignment::JUSTIFY}};
    auto it = table.find(name);
    // A name outside the table gives nullopt, on which _apply_style writes no w:jc, so the
    // paragraph keeps the alignment it had.
    if (it == table.end())
        return std::nullopt;
    return *it;
}

const QMap<QString, std::optional<RgbColor>>& COLOR_MAP()
{
    // "自动" is a key without a colour, which differs from a missing key: _apply_style writes 000000
    // for the first and leaves the run's colour alone for the second.
    static const QMap<QString, std::optional<RgbColor>> map = {
        {"黑色", RgbColor{0, 0, 0}},       {"红色", RgbColor{255, 0, 0}},   {"蓝色", RgbColor{0, 0, 255}},
        {"深蓝", RgbColor{0, 32, 128}},    {"绿色", RgbColor{0, 128, 0}},   {"橙色", RgbColor{255, 140, 0}},
        {"紫色", RgbColor{128, 0, 128}},   {"灰色", RgbColor{128, 128, 128}}, {"深红", RgbColor{139, 0, 0}},
        {"自动", std::nullopt}};
    return map;
}

namespace {
HeadingStyle make_style(double size, double before, double after, double line)
{
    HeadingStyle s;
    s.font_size = size;
    s.space_before = before;
    s.space_after = after;
    s.line_spacing = line;
    return s;
}
}  // namespace

// Each level gives size, space before and space after in points, then the line multiple: h1 is 22
// pt with 24 before, 12 after and 1.5 lines. Font, bold, colour and alignment stay at the
// HeadingStyle defaults.
HeadingConfig::HeadingConfig()
    : h1(make_style(22, 24, 12, 1.5)), h2(make_style(16, 18, 6, 1.5)), h3(make_style(14, 12, 6, 1.25)),
      h4(make_style(12, 12, 6, 1.25)), h5(make_style(10.5, 6, 3, 1.0))
{
}

// The reference points into this config, so it must not outlive it. An empty optional makes
// format_single pass over the level.
const std::optional<HeadingStyle>& HeadingConfig::get_style(HeadingLevel level) const
{
    switch (level) {
    case HeadingLevel::H1: return h1;
    case HeadingLevel::H2: return h2;
    case HeadingLevel::H3: return h3;
    case HeadingLevel::H4: return h4;
    default: return h5;
    }
}

HeadingDetection HeadingFormatter::detect_headings(docx::Document& document)
{
    return detect_headings(document, DocumentMap::build(document));
}

// The document is not consulted; the indices are those of the map, which must therefore still fit
// the document's paragraphs.
HeadingDetection HeadingFormatter::detect_headings(docx::Document&, const DocumentMap& map)
{
    return map.headings();
}

// Writes the look as direct formatting on the paragraph and its runs, which outranks the paragraph
// style; the style definition itself is not touched, so other paragraphs using it keep their look.
void HeadingFormatter::_apply_style(docx::Paragraph& paragraph, const HeadingStyle& style)
{
    using namespace docx::units;
    docx::Element ppr = paragraph.ensure_properties();
    if (const auto jc = _map_alignment(style.alignment))
        ppr.ensure_child("w:jc").set_attr("w:val", *jc);

    docx::Element spacing = ppr.ensure_child("w:spacing");
    spacing.set_attr("w:before", pt_to_twips(std::max(0.0, style.space_before)));
    spacing.set_attr("w:after", pt_to_twips(std::max(0.0, style.space_after)));
    // Line-based and automatic spacing would override the values just written.
    spacing.remove_attr("w:beforeLines");
    spacing.remove_attr("w:afterLines");
    spacing.remove_attr("w:beforeAutospacing");
    spacing.remove_attr("w:afterAutospacing");
    // With the "auto" rule w:line counts 240ths of a line, so 1.5 becomes 360. The rule has to be
    // written too: a leftover "exact" or "atLeast" would make the same number a height in twips.
    spacing.set_attr("w:line", line_multiple_to_line(std::max(0.0, style.line_spacing)));
    spacing.set_attr("w:lineRule", QStringLiteral("auto"));

    const auto& colors = COLOR_MAP();
    const auto color = colors.constFind(style.color_name);
    std::optional<QString> color_hex;
    if (color != colors.constEnd())
        color_hex = color->has_value() ? (*color)->hex() : QStringLiteral("000000");

    // w:sz counts half-points, so 10.5 pt is stored as 21; the lower bound of 1 keeps a zero or
    // negative size out of the file.
    const int half_points = std::max(1, pt_to_half_points(style.font_size));
    for (docx::Run& run : paragraph.runs()) {
        docx::Element rpr = run.ensure_properties();
        set_run_font(rpr, style.font_name);

        // A w:b without w:val means on. Off needs an explicit "0", since merely dropping the
        // element would let bold from the heading's style show through; w:i below works the same
        // way.
        docx::Element b = rpr.ensure_child("w:b");
        if (style.bold)
            b.remove_attr("w:val");
        else
            b.set_attr("w:val", QStringLiteral("0"));
        docx::Element i = rpr.ensure_child("w:i");
        if (style.italic)
            i.remove_attr("w:val");
        else
            i.set_attr("w:val", QStringLiteral("0"));

        if (color_hex) {
            docx::Element c = rpr.ensure_child("w:color");
            c.set_attr("w:val", *color_hex);
            // A theme colour takes precedence over w:val, so leaving these attributes would hide
            // the colour just written.
            c.remove_attr("w:themeColor");
            c.remove_attr("w:themeTint");
            c.remove_attr("w:themeShade");
        }
        rpr.ensure_child("w:sz").set_attr("w:val", half_points);
    }
}

// Returns how many times a style was applied: an index listed under two levels is styled and
// counted for both, and the level later in ALL_HEADING_LEVELS leaves its look. Levels without a
// style or without indices are skipped.
int HeadingFormatter::format_single(docx::Document& document, const HeadingConfig& config,
                                    const HeadingIndices& indices)
{
    // A copy: restyling adds properties and must not invalidate our view.
    const std::vector<docx::Paragraph> paragraphs = document.paragraphs();
    const int count = static_cast<int>(paragraphs.size());
    int restyled = 0;
    for (HeadingLevel level : ALL_HEADING_LEVELS) {
        const auto& style = config.get_style(level);
        const auto it = indices.find(level);
        if (!style || it == indices.end())
            continue;
        std::vector<int> order = it->second;
        std::sort(order.begin(), order.end());
        for (int index : order) {
            // Callers may pass their own indices, so those outside the document are ignored and
            // not counted.
            if (index < 0 || index >= count)
                continue;
            docx::Paragraph p = paragraphs[index];
            _apply_style(p, *style);
            ++restyled;
        }
    }
    return restyled;
}

namespace {

// The size most of the body text has (in points), from the first body
// paragraphs with text; 0 when there are none.
double body_text_size(docx::Document& document, const DocumentMap& map)
{
    const std::vector<docx::Paragraph>& paragraphs = document.paragraphs();
    docx::FormatResolver resolver(document);
    QHash<int, int> counts;  // half-points → paragraphs
    int seen = 0;
    for (int i = 0; i < map.paragraph_count() && i < static_cast<int>(paragraphs.size()) && seen < 200; ++i) {
        // Only body paragraphs outside the front part that the map marks as sentences are counted,
        // and the count stops at 200 of them, which bounds the costly format resolving in long
        // documents.
        if (map.role(i) != ParagraphRole::Body || map.is_front(i) || !map.paragraph(i).sentence)
            continue;
        const docx::EffectiveFormat f = resolver.resolve(paragraphs[static_cast<size_t>(i)]);
        // Half-points make whole-number keys, so 10.5 pt is counted under 21 with no comparing of
        // doubles.
        ++counts[static_cast<int>(std::lround(f.size_pt * 2))];
        ++seen;
    }
    int best = 0, best_count = 0;
    // QHash has no fixed order, so a tie goes to the larger size to keep the result stable: 40
    // paragraphs each at 21 and 24 give 24, hence 12 pt.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best_count || (it.value() == best_count && it.key() > best)) {
            best = it.key();
            best_count = it.value();
        }
    return best / 2.0;
}

}  // namespace

int HeadingFormatter::format_document(docx::Document& document, const HeadingConfig& config)
{
    return format_document(document, config, DocumentMap::build(document));
}

int HeadingFormatter::format_document(docx::Document& document, const HeadingConfig& config, const DocumentMap& map)
{
    const HeadingDetection detected = detect_headings(document, map);
    HeadingIndices indices;
    for (const auto& [level, entries] : detected) {
        auto& list = indices[level];
        list.reserve(entries.size());
        for (const auto& e : entries)
            list.push_back(e.first);
    }
    if (map.title_size() <= 0)
        return format_single(document, config, indices);
    // The title page runs into the text (no break ends it): a heading there
    // stays smaller than the title, so the title remains the largest line,
    // but never smaller than the body text around it.
    const double floor = body_text_size(document, map);
    HeadingConfig capped = config;
    // Only sizes at or above the title's change. With an 18 pt title and 12 pt body text, a 22 pt
    // h1 becomes 17 and a 16 pt h2 stays; with title and body both 12 pt, the floor lifts 11 back
    // to 12. The 1.0 keeps the size positive when no body size was found.
    for (std::optional<HeadingStyle>* style : {&capped.h1, &capped.h2, &capped.h3, &capped.h4, &capped.h5})
        if (*style && (*style)->font_size >= map.title_size())
            (*style)->font_size = std::max({1.0, floor, std::min((*style)->font_size, map.title_size() - 1.0)});
    return format_single(document, capped, indices);
}

}  // namespace quorvane
