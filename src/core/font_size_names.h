#pragma once
// The Chinese font size names (初号 … 八号) and their points, one table for
// every formatter that reads size names from its configuration.

#include <QMap>
#include <QString>

namespace quorvane {

inline const QMap<QString, double>& chinese_font_sizes()
{
    static const QMap<QString, double> map = {
        {"初号", 42},  {"小初", 36}, {"一号", 26}, {"小一", 24}, {"二号", 22},  {"小二", 18},
        {"三号", 16},  {"小三", 15}, {"四号", 14}, {"小四", 12}, {"五号", 10.5}, {"小五", 9},
        {"六号", 7.5}, {"小六", 6.5}, {"七号", 5.5}, {"八号", 5}};
    return map;
}

}  // namespace quorvane
