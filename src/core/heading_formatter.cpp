// Placeholder until heading recognition lands: recognises nothing.
#include "core/heading_formatter.h"

namespace quorvane {

std::optional<QString> _map_alignment(const QString& name)
{
    static const QMap<QString, QString> table = {
        {"左对齐", Alignment::LEFT}, {"居中", Alignment::CENTER},
        {"右对齐", Alignment::RIGHT}, {"两端对齐", Alignment::JUSTIFY}};
    auto it = table.find(name);
    if (it == table.end())
        return std::nullopt;
    return *it;
}

const QMap<QString, std::optional<RgbColor>>& COLOR_MAP()
{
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

HeadingConfig::HeadingConfig()
    : h1(make_style(22, 24, 12, 1.5)), h2(make_style(16, 18, 6, 1.5)), h3(make_style(14, 12, 6, 1.25)),
      h4(make_style(12, 12, 6, 1.25)), h5(make_style(10.5, 6, 3, 1.0))
{
}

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

const QMap<QString, HeadingLevel>& HeadingFormatter::STYLE_MAP()
{
    static const QMap<QString, HeadingLevel> map = [] {
        QMap<QString, HeadingLevel> m;
        for (HeadingLevel l : ALL_HEADING_LEVELS) {
            const int n = static_cast<int>(l);
            m.insert(QStringLiteral("Heading %1").arg(n), l);
            m.insert(QStringLiteral("heading %1").arg(n), l);
            m.insert(QStringLiteral("标题 %1").arg(n), l);
        }
        return m;
    }();
    return map;
}

HeadingDetection HeadingFormatter::detect_headings(docx::Document&)
{
    HeadingDetection result;
    for (HeadingLevel l : ALL_HEADING_LEVELS)
        result[l];
    return result;
}

int HeadingFormatter::format_document(docx::Document&, const HeadingConfig&) { return 0; }
int HeadingFormatter::format_single(docx::Document&, const HeadingConfig&, const HeadingIndices&) { return 0; }

}  // namespace quorvane
