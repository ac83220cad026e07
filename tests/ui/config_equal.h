#pragma once
// Compares two configuration maps key for key, value types included, and
// reports the first difference with its key path.

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace uitest {

inline QString map_difference(const QVariantMap& actual, const QVariantMap& expected, const QString& path = {})
{
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QString key = path.isEmpty() ? it.key() : path + '.' + it.key();
        if (!actual.contains(it.key()))
            return "missing " + key;
        const QVariant& a = actual[it.key()];
        const QVariant& e = it.value();
        if (a.typeId() != e.typeId())
            return QStringLiteral("%1: type %2, expected %3").arg(key, a.typeName(), e.typeName());
        if (e.typeId() == QMetaType::QVariantMap) {
            const QString inner = map_difference(a.toMap(), e.toMap(), key);
            if (!inner.isEmpty())
                return inner;
        } else if (a != e) {
            return QStringLiteral("%1: %2, expected %3").arg(key, a.toString(), e.toString());
        }
    }
    for (auto it = actual.begin(); it != actual.end(); ++it)
        if (!expected.contains(it.key()))
            return "extra " + (path.isEmpty() ? it.key() : path + '.' + it.key());
    return {};
}

// The value under a dotted key path ("header.font_size").
inline QVariant at_path(const QVariantMap& map, const QString& path)
{
    QVariant value = map;
    for (const QString& part : path.split('.'))
        value = value.toMap().value(part);
    return value;
}

}  // namespace uitest
