#pragma once
// What a batch makes of a document, cut into the pieces a setting can
// change: every body paragraph, every table, every section's properties and
// the other parts of word/. Two results compared piece by piece tell where a
// setting changed the document and where it did not.

#include "core/format/pipeline.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <string>

namespace uitest {

struct ResultPieces {
    // "¶0", "¶1", … (section properties taken out), "tbl0", …, "sect0", …,
    // and "styles", "settings", "numbering", "headers", "footers", "other".
    QMap<QString, QByteArray> pieces;
    // The text of each body paragraph, by its piece name.
    QMap<QString, QString> texts;
};

// Formats a copy of `source` in `work_dir` with `options` and cuts the result up.
ResultPieces format_into_pieces(const QString& source, const QString& work_dir, quorvane::BatchOptions options,
                                QString* error = nullptr);

// The pieces that differ between two results.
QStringList changed_pieces(const ResultPieces& a, const ResultPieces& b);

// Piece names for expectations: "¶…" followed by a text prefix names the
// first paragraph of `reference` whose text starts with it; other names stand
// as they are.
QStringList resolve_pieces(const QStringList& names, const ResultPieces& reference);

// The names, paragraphs with the start of their text ("¶3 学院：计算…"), one per line.
std::string described(const QStringList& names, const ResultPieces& reference);

}  // namespace uitest
