// What a sweep makes of one thesis-diff report: each finding is asked for,
// known harm within its count, or harm.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace fixtures {

struct Verdict {
    QStringList harm;  // "kind: what", one a finding
    QString line;      // the summary a sweep prints for the document
};

// `asked(kind, what)` tells a finding asked for; `known(kind)` gives the
// count and cause of a kind's known harm, if any: known harm within its count
// is reported in the line, more of it is harm. `asker` names what asks
// ("a setting", "the template") and `not_asked` the harm ("no setting asks
// for") in the line.
template <class Asked, class KnownOf>
Verdict judge_findings(const QJsonObject& report, Asked asked, KnownOf known, const QString& asker,
                       const QString& not_asked)
{
    QMap<QString, QStringList> harm_by_kind;
    int asked_count = 0;
    for (const QJsonValue& v : report.value(QStringLiteral("findings")).toArray()) {
        const QJsonObject finding = v.toObject();
        const QString kind = finding.value(QStringLiteral("kind")).toString();
        const QString what = finding.value(QStringLiteral("what")).toString();
        if (asked(kind, what))
            ++asked_count;
        else
            harm_by_kind[kind] << kind + QStringLiteral(": ") + what;
    }
    Verdict out;
    QStringList still_known;
    for (auto it = harm_by_kind.cbegin(); it != harm_by_kind.cend(); ++it) {
        const std::optional<std::pair<int, const char*>> k = known(it.key());
        if (k && it.value().size() <= k->first)
            still_known << QStringLiteral("%1 %2 (%3)").arg(it.value().size()).arg(it.key(), QString::fromUtf8(k->second));
        else
            out.harm << it.value();
    }
    out.line = out.harm.isEmpty()
                   ? (asked_count ? QStringLiteral("%1 finding(s), each asked for by %2").arg(asked_count).arg(asker)
                                  : QStringLiteral("no finding"))
                   : QStringLiteral("%1 finding(s) %2").arg(out.harm.size()).arg(not_asked);
    if (!still_known.isEmpty())
        out.line += QStringLiteral("; known harm not yet mended: ") + still_known.join(QStringLiteral("; "));
    return out;
}

}  // namespace fixtures
