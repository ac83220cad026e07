#pragma once
// "修订对比合并": versions of one document compared with one another, the
// differences written into the first as tracked changes. Paragraphs (and
// tables) are matched in order by their longest common subsequence; a
// changed paragraph is compared word by word, so that only the words that
// differ are struck out or inserted. Each later version is compared with the
// first ("以第一个文档为基准") or with the version before it ("逐文档对比").

#include "docx/document.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <list>
#include <memory>
#include <utility>
#include <vector>

namespace quorvane::merge {

// Words of a text as the comparison sees them: a run of Latin letters or
// digits is one word; every other character (a Chinese character, a
// punctuation mark, a blank) is a word of its own.
QStringList split_words(const QString& text);

// The longest common subsequence of two sequences of symbols, as matched
// (index in a, index in b) pairs in increasing order (Myers' difference in
// linear space). With `max_edits` >= 0, gives up when the sequences need
// more insertions and deletions than that and returns false.
bool common_subsequence(const std::vector<int>& a, const std::vector<int>& b, std::vector<std::pair<int, int>>& out,
                        int max_edits = -1);

// Accepts every tracked change below `root`: insertions and moves stay as
// plain content, deletions go.
void accept_revisions(docx::Element root);

class RevisionComparison {
public:
    // `base` is the first version; its body is where the result is written.
    // `fixed` holds body children of the base that take no part in the
    // comparison (its table of contents); they stay where they are.
    // `against_previous`: each version is compared with the one before it,
    // else with the first. `marks`: write the differences as tracked
    // changes; without them the result is the versions' text with every
    // change accepted.
    RevisionComparison(docx::Document& base, bool against_previous, bool marks, const QSet<xmlNodePtr>& fixed = {},
                       const QDateTime& when = QDateTime::currentDateTimeUtc());
    ~RevisionComparison();
    RevisionComparison(const RevisionComparison&) = delete;
    RevisionComparison& operator=(const RevisionComparison&) = delete;

    // Compares the next version (its own tracked changes count as accepted);
    // `author` is written on its changes. The version must stay open until
    // this returns; what it contributes is copied into the base.
    void add(docx::Document& version, const QString& author);
    // Writes the result into the base's body.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace quorvane::merge
