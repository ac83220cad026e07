// Resolving the formatting a paragraph or run shows.
#include "docx/effective_format.h"

#include "docx/package.h"

#include <vector>

namespace docx {

namespace {

constexpr int MAX_CHAIN = 32;  // basedOn chains longer than this are loops

bool on_off(const Element& e)
{
    const QString v = e.attr("w:val");
    return v.isEmpty() || (v != QLatin1String("0") && v != QLatin1String("false") && v != QLatin1String("off"));
}

std::optional<int> int_attr(const Element& e, std::string_view name)
{
    if (e.empty() || !e.has_attr(name))
        return std::nullopt;
    bool ok = false;
    const int v = e.attr(name).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// A style and the styles it is based on, nearest first.
std::vector<Element> style_chain(Document& doc, const QString& style_id)
{
    std::vector<Element> chain;
    QString id = style_id;
    while (!id.isEmpty() && static_cast<int>(chain.size()) < MAX_CHAIN) {
        Element s = doc.style_by_id(id);
        if (s.empty())
            break;
        bool seen = false;
        for (const Element& e : chain)
            seen = seen || e == s;
        if (seen)
            break;
        chain.push_back(s);
        id = s.child("w:basedOn").attr("w:val");
    }
    return chain;
}

}  // namespace

// Line-based spacing, when set and not zero, is what Word shows.
double EffectiveFormat::before_pt() const
{
    return before_lines && *before_lines > 0 ? *before_lines / 100.0 * size_pt : before / 20.0;
}

double EffectiveFormat::after_pt() const
{
    return after_lines && *after_lines > 0 ? *after_lines / 100.0 * size_pt : after / 20.0;
}

double EffectiveFormat::indent_pt() const
{
    if (hanging_chars && *hanging_chars > 0)
        return -*hanging_chars / 100.0 * size_pt;
    if (first_line_chars && *first_line_chars > 0)
        return *first_line_chars / 100.0 * size_pt;
    if (hanging > 0)
        return -hanging / 20.0;
    return first_line / 20.0;
}

FormatResolver::FormatResolver(Document& document) : doc_(document)
{
    // Theme fonts, from the theme the main part relates to.
    Element theme;
    for (const QString& name : doc_.package().part_names())
        if (name.startsWith(QLatin1String("word/theme/")) && name.endsWith(QLatin1String(".xml"))) {
            theme = doc_.part_root(name);
            break;
        }
    const Element scheme = theme.child("a:themeElements").child("a:fontScheme");
    for (const auto& [tag, prefix] : {std::pair{"a:majorFont", "major"}, std::pair{"a:minorFont", "minor"}}) {
        const Element f = scheme.child(tag);
        const QString p = QString::fromLatin1(prefix);
        theme_fonts_.insert(p + QStringLiteral("HAnsi"), f.child("a:latin").attr("typeface"));
        theme_fonts_.insert(p + QStringLiteral("Ascii"), f.child("a:latin").attr("typeface"));
        QString ea = f.child("a:ea").attr("typeface");
        if (ea.isEmpty())
            for (const Element& font : f.children("a:font"))
                if (font.attr("script") == QLatin1String("Hans"))
                    ea = font.attr("typeface");
        theme_fonts_.insert(p + QStringLiteral("EastAsia"), ea);
        theme_fonts_.insert(p + QStringLiteral("Bidi"), f.child("a:cs").attr("typeface"));
    }
    const Element default_style = doc_.style_by_name(doc_.default_paragraph_style_name());
    default_paragraph_style_ = default_style.attr("w:styleId");
}

EffectiveFormat FormatResolver::resolve(const Paragraph& paragraph)
{
    for (const Run& r : paragraph.text_runs())
        if (!r.text().trimmed().isEmpty())
            return resolve(paragraph, r);
    return resolve(paragraph, Run());
}

EffectiveFormat FormatResolver::resolve(const Paragraph& paragraph, const Run& run)
{
    EffectiveFormat f;
    QString pstyle = paragraph.style_id();
    if (pstyle.isEmpty() || doc_.style_by_id(pstyle).empty())
        pstyle = default_paragraph_style_;
    const std::vector<Element> para_chain = style_chain(doc_, pstyle);
    const Element defaults = doc_.styles_root().child("w:docDefaults");

    // Run property layers, nearest first.
    std::vector<Element> rpr;
    if (!run.empty()) {
        rpr.push_back(run.properties());
        for (const Element& s : style_chain(doc_, run.properties().child("w:rStyle").attr("w:val")))
            rpr.push_back(s.child("w:rPr"));
    }
    for (const Element& s : para_chain)
        rpr.push_back(s.child("w:rPr"));
    rpr.push_back(defaults.child("w:rPrDefault").child("w:rPr"));

    auto font = [&](std::string_view attr, std::string_view theme_attr) -> QString {
        for (const Element& layer : rpr) {
            const Element fonts = layer.child("w:rFonts");
            if (fonts.empty())
                continue;
            if (fonts.has_attr(theme_attr)) {
                const QString t = theme_fonts_.value(fonts.attr(theme_attr));
                if (!t.isEmpty())
                    return t;
            }
            if (fonts.has_attr(attr))
                return fonts.attr(attr);
        }
        return {};
    };
    f.east_asia_font = font("w:eastAsia", "w:eastAsiaTheme");
    f.latin_font = font("w:ascii", "w:asciiTheme");
    for (const Element& layer : rpr)
        if (const auto sz = int_attr(layer.child("w:sz"), "w:val"); sz && *sz > 0) {
            f.size_pt = *sz / 2.0;
            break;
        }
    for (const Element& layer : rpr)
        if (Element b = layer.child("w:b"); !b.empty()) {
            f.bold = on_off(b);
            break;
        }
    for (const Element& layer : rpr)
        if (Element i = layer.child("w:i"); !i.empty()) {
            f.italic = on_off(i);
            break;
        }
    for (const Element& layer : rpr)
        if (Element c = layer.child("w:color"); !c.empty() && c.has_attr("w:val")) {
            const QString v = c.attr("w:val");
            f.color = v == QLatin1String("auto") ? QString() : v.toUpper();
            break;
        }

    // Paragraph property layers.
    std::vector<Element> ppr;
    ppr.push_back(paragraph.properties());
    for (const Element& s : para_chain)
        ppr.push_back(s.child("w:pPr"));
    ppr.push_back(defaults.child("w:pPrDefault").child("w:pPr"));
    for (const Element& layer : ppr)
        if (Element jc = layer.child("w:jc"); !jc.empty() && jc.has_attr("w:val")) {
            f.alignment = jc.attr("w:val");
            break;
        }
    auto first_int = [&](const char* child, std::string_view attr) -> std::optional<int> {
        for (const Element& layer : ppr)
            if (const auto v = int_attr(layer.child(child), attr))
                return v;
        return std::nullopt;
    };
    f.before = first_int("w:spacing", "w:before").value_or(0);
    f.after = first_int("w:spacing", "w:after").value_or(0);
    f.before_lines = first_int("w:spacing", "w:beforeLines");
    f.after_lines = first_int("w:spacing", "w:afterLines");
    f.line = first_int("w:spacing", "w:line").value_or(240);
    for (const Element& layer : ppr)
        if (Element s = layer.child("w:spacing"); !s.empty() && s.has_attr("w:line")) {
            f.line_rule = s.attr("w:lineRule", QStringLiteral("auto"));
            break;
        }
    // The first-line and hanging indents exclude each other: the nearest
    // layer that states one of them decides all four.
    for (const Element& layer : ppr) {
        const Element ind = layer.child("w:ind");
        if (!ind.has_attr("w:firstLine") && !ind.has_attr("w:hanging") && !ind.has_attr("w:firstLineChars")
            && !ind.has_attr("w:hangingChars"))
            continue;
        f.first_line = int_attr(ind, "w:firstLine").value_or(0);
        f.hanging = int_attr(ind, "w:hanging").value_or(0);
        f.first_line_chars = int_attr(ind, "w:firstLineChars");
        f.hanging_chars = int_attr(ind, "w:hangingChars");
        break;
    }
    return f;
}

}  // namespace docx
