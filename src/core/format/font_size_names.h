#pragma once
// The Chinese font size names (初号 … 八号) and their points: one ordered
// table, from which the name → points map of the formatters and the size
// lists of the settings boxes are derived.

#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>

namespace quorvane {

struct ChineseFontSize {
    const char* name;  // UTF-8
    double points;
};

// Largest first, the order Word lists them in.
inline constexpr std::array<ChineseFontSize, 16> CHINESE_FONT_SIZES = {{
    {"初号", 42}, {"小初", 36}, {"一号", 26},  {"小一", 24}, {"二号", 22},  {"小二", 18},
    {"三号", 16}, {"小三", 15}, {"四号", 14},  {"小四", 12}, {"五号", 10.5}, {"小五", 9},
    {"六号", 7.5}, {"小六", 6.5}, {"七号", 5.5}, {"八号", 5},
}};

inline const QMap<QString, double>& chinese_font_sizes()
{
    static const QMap<QString, double> map = [] {
        QMap<QString, double> m;
        for (const ChineseFontSize& size : CHINESE_FONT_SIZES)
            m.insert(QString::fromUtf8(size.name), size.points);
        return m;
    }();
    return map;
}

// The names in table order (初号 … 八号), or smallest first (八号 … 初号).
inline QStringList chinese_font_size_names(bool smallest_first = false)
{
    QStringList names;
    for (const ChineseFontSize& size : CHINESE_FONT_SIZES)
        names << QString::fromUtf8(size.name);
    if (smallest_first)
        std::reverse(names.begin(), names.end());
    return names;
}

}  // namespace quorvane
