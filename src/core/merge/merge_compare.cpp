// Comparing versions: the common subsequence, the words of a paragraph, the
// model of the result (blocks of the first version with what each later
// version inserted or deleted) and writing it as tracked changes.
#include "core/merge/merge_compare.h"

#include "docx/import.h"
#include "docx/package.h"
#include "docx/paragraph.h"
#include "docx/tree_walk.h"

#include <QCryptographicHash>
#include <QHash>

#include <libxml/tree.h>

#include <algorithm>

namespace quorvane::merge {

using docx::Element;
using docx::Paragraph;
using docx::Run;

// ---------------------------------------------------------------------------
// The words of a text

namespace {

bool is_ideograph(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool is_word_char(char32_t c)
{
    return !is_ideograph(c) && QChar::isLetterOrNumber(c);
}

}  // namespace

QStringList split_words(const QString& text)
{
    QStringList out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        auto code_at = [&](qsizetype at, qsizetype* width) -> char32_t {
            const QChar c = text[at];
            if (c.isHighSurrogate() && at + 1 < n && text[at + 1].isLowSurrogate()) {
                *width = 2;
                return QChar::surrogateToUcs4(c, text[at + 1]);
            }
            *width = 1;
            return c.unicode();
        };
        qsizetype width = 1;
        const char32_t first = code_at(i, &width);
        qsizetype end = i + width;
        if (is_word_char(first))
            while (end < n) {
                qsizetype w = 1;
                if (!is_word_char(code_at(end, &w)))
                    break;
                end += w;
            }
        out << text.mid(i, end - i);
        i = end;
    }
    return out;
}

// ---------------------------------------------------------------------------
// The longest common subsequence (Myers, "An O(ND) Difference Algorithm and
// Its Variations", 1986: the middle snake, recursively)

namespace {

struct Snake {
    int x0, y0, x1, y1;  // the diagonal run from (x0, y0) to (x1, y1)
    int edits;
};

class Lcs {
public:
    Lcs(const int* a, const int* b, std::vector<std::pair<int, int>>& out) : a_(a), b_(b), out_(out) {}

    // Finds the middle snake of a[ax, ax+n) and b[by, by+m); false when more
    // than `dmax` rounds (about half the edits) would be needed.
    bool middle(int ax, int n, int by, int m, int dmax, Snake& s)
    {
        const int delta = n - m;
        const bool odd = (delta & 1) != 0;
        const int max = (n + m + 1) / 2;
        const int off = max + 1;
        forward_.assign(static_cast<size_t>(2 * off + 1), 0);
        backward_.assign(static_cast<size_t>(2 * off + 1), 0);
        int* vf = forward_.data() + off;
        int* vb = backward_.data() + off;
        for (int d = 0; d <= max; ++d) {
            if (dmax >= 0 && d > dmax)
                return false;
            for (int k = -d; k <= d; k += 2) {
                int x = (k == -d || (k != d && vf[k - 1] < vf[k + 1])) ? vf[k + 1] : vf[k - 1] + 1;
                int y = x - k;
                const int x0 = x, y0 = y;
                while (x < n && y < m && a_[ax + x] == b_[by + y]) {
                    ++x;
                    ++y;
                }
                vf[k] = x;
                const int c = delta - k;
                if (odd && c >= -(d - 1) && c <= d - 1 && vf[k] + vb[c] >= n) {
                    s = {x0, y0, x, y, 2 * d - 1};
                    return true;
                }
            }
            for (int k = -d; k <= d; k += 2) {
                int x = (k == -d || (k != d && vb[k - 1] < vb[k + 1])) ? vb[k + 1] : vb[k - 1] + 1;
                int y = x - k;
                const int x0 = x, y0 = y;
                while (x < n && y < m && a_[ax + n - 1 - x] == b_[by + m - 1 - y]) {
                    ++x;
                    ++y;
                }
                vb[k] = x;
                const int c = delta - k;
                if (!odd && c >= -d && c <= d && vb[k] + vf[c] >= n) {
                    s = {n - x, m - y, n - x0, m - y0, 2 * d};
                    return true;
                }
            }
        }
        return false;  // not reached: the two searches meet by d = max
    }

    // Appends the matches of a[ax, ax+n) and b[by, by+m) in order.
    bool run(int ax, int n, int by, int m, int max_edits)
    {
        int prefix = 0;
        while (prefix < n && prefix < m && a_[ax + prefix] == b_[by + prefix])
            ++prefix;
        for (int i = 0; i < prefix; ++i)
            out_.emplace_back(ax + i, by + i);
        ax += prefix;
        by += prefix;
        n -= prefix;
        m -= prefix;
        int suffix = 0;
        while (suffix < n && suffix < m && a_[ax + n - 1 - suffix] == b_[by + m - 1 - suffix])
            ++suffix;
        n -= suffix;
        m -= suffix;
        if (max_edits >= 0 && std::abs(n - m) > max_edits)
            return false;
        if (n > 0 && m > 0) {
            Snake s{};
            if (!middle(ax, n, by, m, max_edits >= 0 ? max_edits / 2 + 1 : -1, s))
                return false;
            if (max_edits >= 0 && s.edits > max_edits)
                return false;
            run(ax, s.x0, by, s.y0, -1);
            for (int i = 0; i < s.x1 - s.x0; ++i)
                out_.emplace_back(ax + s.x0 + i, by + s.y0 + i);
            run(ax + s.x1, n - s.x1, by + s.y1, m - s.y1, -1);
        }
        for (int i = 0; i < suffix; ++i)
            out_.emplace_back(ax + n + i, by + m + i);
        return true;
    }

private:
    const int* a_;
    const int* b_;
    std::vector<std::pair<int, int>>& out_;
    std::vector<int> forward_, backward_;
};

}  // namespace

bool common_subsequence(const std::vector<int>& a, const std::vector<int>& b, std::vector<std::pair<int, int>>& out,
                        int max_edits)
{
    out.clear();
    Lcs lcs(a.data(), b.data(), out);
    if (!lcs.run(0, int(a.size()), 0, int(b.size()), max_edits)) {
        out.clear();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Accepting tracked changes

void accept_revisions(Element root)
{
    for (const char* gone : {"w:del", "w:moveFrom", "w:rPrChange", "w:pPrChange", "w:sectPrChange", "w:tblPrChange",
                             "w:trPrChange", "w:tcPrChange", "w:numberingChange", "w:moveFromRangeStart",
                             "w:moveFromRangeEnd", "w:moveToRangeStart", "w:moveToRangeEnd"})
        for (Element e : root.descendants(gone))
            if (e.node()->parent) {
                // A deleted table row goes with its content.
                if (e.parent().is("w:trPr") && std::string_view(gone) == "w:del") {
                    Element row = e.parent().parent();
                    row.remove();
                    continue;
                }
                e.remove();
            }
    for (const char* wrapper : {"w:ins", "w:moveTo"})
        for (Element e : root.descendants(wrapper)) {
            if (!e.node()->parent)
                continue;
            if (e.parent().is("w:rPr") || e.parent().is("w:trPr") || e.parent().is("w:numPr")) {
                e.remove();
                continue;
            }
            for (Element c = e.first_child(); c;) {
                Element next = c.next();
                e.insert_before(c);
                c = next;
            }
            e.remove();
        }
}

// ---------------------------------------------------------------------------
// The result

namespace {

// A word of a rebuilt paragraph, or an element kept in its place (a
// bookmark start or end).
struct Token {
    QString text;
    Element rpr;   // the run properties the word had
    Element keep;  // the kept element, when not a word
    int ins = 0;   // the version that inserted it (0: none)
    int del = 0;   // the version that deleted it (0: none)
};

// One child of the body: a paragraph, a table or anything else.
struct Block {
    Element el;
    QString key;  // what it is compared by, while it is not rebuilt
    bool fixed = false;
    bool rebuilt = false;  // written from `tokens` in the end
    std::vector<Token> tokens;
    int ins = 0;
    int del = 0;
};

// The pictures a paragraph shows, by their content, so that a picture
// replaced by another counts as a change.
class Pictures {
public:
    explicit Pictures(docx::Document& doc) : doc_(doc) {}

    QString of(Element e)
    {
        QString k;
        for (const char* object : {"w:drawing", "w:pict", "w:object"})
            for (Element o : e.descendants(object)) {
                k += QChar(0xFFFC);
                for (Element blip : o.descendants("a:blip"))
                    k += digest(blip.attr("r:embed"));
                for (Element image : o.descendants("v:imagedata"))
                    k += digest(image.attr("r:id"));
            }
        return k;
    }

private:
    QString digest(const QString& id)
    {
        if (id.isEmpty())
            return {};
        auto it = cache_.find(id);
        if (it != cache_.end())
            return *it;
        QString d;
        if (const auto rel = doc_.package().relationship(doc_.main_part_name(), id); rel && !rel->external &&
                                                                                        doc_.package().has_part(rel->target_part))
            d = QString::fromLatin1(
                QCryptographicHash::hash(doc_.package().part_bytes(rel->target_part), QCryptographicHash::Sha1).toHex());
        cache_.insert(id, d);
        return d;
    }

    docx::Document& doc_;
    QHash<QString, QString> cache_;
};

QString key_of(Element e, Pictures& pictures)
{
    if (e.is("w:p"))
        return QStringLiteral("P") + Paragraph(e).text() + pictures.of(e);
    QString k = QStringLiteral("O") + e.tag() + QLatin1Char('\n');
    if (e.is("w:tbl")) {
        for (Element tr : e.descendants("w:tr")) {
            for (Element tc : tr.children("w:tc")) {
                for (Element p : tc.descendants("w:p"))
                    k += Paragraph(p).text() + QLatin1Char('\n');
                k += QLatin1Char('\t');
            }
            k += QLatin1Char('\r');
        }
        return k + pictures.of(e);
    }
    for (Element p : e.descendants("w:p"))
        k += Paragraph(p).text() + QLatin1Char('\n');
    return k + pictures.of(e);
}

// A paragraph of text runs only, which can be rebuilt word by word without
// losing anything.
bool plain_paragraph(Element p)
{
    if (!p.is("w:p"))
        return false;
    for (Element c = p.first_child(); c; c = c.next()) {
        if (c.is("w:pPr") || c.is("w:proofErr") || c.is("w:bookmarkStart") || c.is("w:bookmarkEnd"))
            continue;
        if (!c.is("w:r"))
            return false;
        for (Element rc = c.first_child(); rc; rc = rc.next()) {
            if (rc.is("w:rPr") || rc.is("w:t") || rc.is("w:tab") || rc.is("w:cr") || rc.is("w:lastRenderedPageBreak"))
                continue;
            if (rc.is("w:br") && (!rc.has_attr("w:type") || rc.attr("w:type") == QLatin1String("textWrapping")))
                continue;
            return false;
        }
    }
    return true;
}

std::vector<Token> tokens_of(Element p, int ins)
{
    std::vector<Token> out;
    for (Element c = p.first_child(); c; c = c.next()) {
        if (c.is("w:r")) {
            const Element rpr = c.child("w:rPr");
            for (const QString& w : split_words(Run(c).text()))
                out.push_back(Token{w, rpr, {}, ins, 0});
        } else if (c.is("w:bookmarkStart") || c.is("w:bookmarkEnd")) {
            out.push_back(Token{QString(), {}, c, ins, 0});
        }
    }
    return out;
}

void rename(Element e, const char* local)
{
    xmlNodeSetName(e.node(), reinterpret_cast<const xmlChar*>(local));
    docx::mark_changed(e.node(), false);
}

}  // namespace


namespace {

// A paragraph that came paired with one that went: their words and how
// they match.
struct Pairing {
    int ref = -1;  // index into the gap's blocks that went; -1 unpaired
    std::vector<Token> ref_tokens;
    std::vector<std::pair<int, int>> words;  // (word of the reference, word of the version)
};

using BlockIt = std::list<Block>::iterator;

struct Gap {
    std::vector<BlockIt> gone;  // blocks of the reference not in the version
    std::vector<int> came;      // blocks of the version not in the reference
    std::vector<Pairing> pairs; // one per block that came
    BlockIt anchor;             // the matched block after the gap
};

int symbol(QHash<QString, int>& ids, const QString& key)
{
    auto it = ids.constFind(key);
    if (it == ids.constEnd())
        it = ids.insert(key, int(ids.size()));
    return *it;
}

}  // namespace

struct RevisionComparison::Impl {
    docx::Document& base;
    bool against_previous;
    bool marks;
    QString date;
    std::list<Block> blocks;
    QStringList authors{QString()};  // index 0: nobody
    std::vector<Element> sources;    // copies only lending their words' run properties
    Pictures pictures;                // of the base (and of what was copied into it)
    int next_id = 1;

    Impl(docx::Document& b, bool previous, bool m, const QDateTime& when)
        : base(b), against_previous(previous), marks(m), date(when.toUTC().toString(Qt::ISODate)), pictures(b)
    {
    }

    // What the next version is compared with: the first version, or the
    // text as the last version left it.
    bool in_view(const Block& b) const { return !b.fixed && (against_previous ? b.del == 0 : b.ins == 0); }
    bool in_view(const Token& t) const { return !t.keep && (against_previous ? t.del == 0 : t.ins == 0); }

    QString view_key(const Block& b) const
    {
        if (!b.rebuilt)
            return b.key;
        QString k = QStringLiteral("P");
        for (const Token& t : b.tokens)
            if (in_view(t))
                k += t.text;
        return k;
    }

    std::vector<Token> words_of(const Block& b) const { return b.rebuilt ? b.tokens : tokens_of(b.el, b.ins); }
    bool comparable(const Block& b) const { return b.rebuilt || plain_paragraph(b.el); }

    // Pairs the paragraph that came with one of the next few that went when
    // at least two fifths of their words agree.
    Pairing pair(const Gap& g, size_t from, Element theirs_el, int k) const
    {
        if (!plain_paragraph(theirs_el))
            return {};
        const std::vector<Token> theirs = tokens_of(theirs_el, k);
        for (size_t t = from; t < g.gone.size() && t < from + 4; ++t) {
            const Block& r = *g.gone[t];
            if ((!against_previous && r.del != 0) || !comparable(r))
                continue;
            std::vector<Token> ours = words_of(r);
            QHash<QString, int> ids;
            std::vector<int> wa, wb;
            for (const Token& tk : ours)
                if (in_view(tk))
                    wa.push_back(symbol(ids, tk.text));
            for (const Token& tk : theirs)
                if (!tk.keep)
                    wb.push_back(symbol(ids, tk.text));
            if (wa.empty() || wb.empty())
                continue;
            std::vector<std::pair<int, int>> words;
            const int limit = int((wa.size() + wb.size()) * 3 / 5);
            if (!common_subsequence(wa, wb, words, limit) || words.empty())
                continue;
            return Pairing{int(t), std::move(ours), std::move(words)};
        }
        return {};
    }

    // The reference paragraph takes the version's words: unmatched words of
    // its own are deleted, the version's unmatched words inserted before the
    // next matched one.
    void change_words(Block& r, Pairing& p, const std::vector<Token>& theirs, int k)
    {
        if (!r.rebuilt) {
            r.tokens = std::move(p.ref_tokens);
            r.rebuilt = true;
        }
        std::vector<const Token*> their_words;
        for (const Token& t : theirs)
            if (!t.keep)
                their_words.push_back(&t);
        size_t view_count = 0;
        for (const Token& t : r.tokens)
            view_count += in_view(t) ? 1 : 0;
        std::vector<int> match(view_count, -1);
        for (const auto& [ra, tb] : p.words)
            match[size_t(ra)] = tb;

        std::vector<Token> out;
        out.reserve(r.tokens.size() + their_words.size());
        size_t next_new = 0;
        auto flush = [&](size_t until) {
            for (; next_new < until; ++next_new) {
                Token t = *their_words[next_new];
                t.ins = k;
                t.del = 0;
                out.push_back(std::move(t));
            }
        };
        size_t vi = 0;
        for (Token& t : r.tokens) {
            if (!in_view(t)) {
                out.push_back(std::move(t));
                continue;
            }
            const int m = match[vi++];
            if (m >= 0) {
                flush(size_t(m));
                next_new = size_t(m) + 1;
            } else if (t.del == 0) {
                t.del = k;
            }
            out.push_back(std::move(t));
        }
        flush(their_words.size());
        r.tokens = std::move(out);
    }

    void add(docx::Document& version, const QString& author)
    {
        accept_revisions(version.body());
        authors << author;
        const int k = int(authors.size()) - 1;

        std::vector<Element> incoming;
        for (Element c = version.body().first_child(); c; c = c.next())
            if (!(c.is("w:sectPr") && !c.next()))
                incoming.push_back(c);
        std::vector<BlockIt> refs;
        for (auto it = blocks.begin(); it != blocks.end(); ++it)
            if (in_view(*it))
                refs.push_back(it);

        QHash<QString, int> ids;
        std::vector<int> a, b;
        a.reserve(refs.size());
        b.reserve(incoming.size());
        for (BlockIt it : refs)
            a.push_back(symbol(ids, view_key(*it)));
        Pictures theirs(version);
        for (Element e : incoming)
            b.push_back(symbol(ids, key_of(e, theirs)));
        std::vector<std::pair<int, int>> matched;
        common_subsequence(a, b, matched);
        matched.emplace_back(int(refs.size()), int(incoming.size()));

        std::vector<Gap> gaps;
        int ri = 0, ni = 0;
        for (const auto& [mr, mn] : matched) {
            if (mr > ri || mn > ni) {
                Gap g;
                for (int i = ri; i < mr; ++i)
                    g.gone.push_back(refs[size_t(i)]);
                for (int j = ni; j < mn; ++j)
                    g.came.push_back(j);
                g.anchor = mr < int(refs.size()) ? refs[size_t(mr)] : blocks.end();
                gaps.push_back(std::move(g));
            }
            ri = mr + 1;
            ni = mn + 1;
        }
        for (Gap& g : gaps) {
            size_t from = 0;
            for (int j : g.came) {
                g.pairs.push_back(pair(g, from, incoming[size_t(j)], k));
                if (g.pairs.back().ref >= 0)
                    from = size_t(g.pairs.back().ref) + 1;
            }
        }

        // What came is copied into the base in one import, so that its
        // pictures, lists and styles come along once.
        std::vector<Element> wanted;
        for (const Gap& g : gaps)
            for (int j : g.came)
                wanted.push_back(incoming[size_t(j)]);
        std::vector<Element> copies;
        if (!wanted.empty()) {
            docx::Importer importer(base, version);
            copies = importer.import_body_elements(wanted);
        }

        size_t copy = 0;
        for (Gap& g : gaps) {
            std::vector<bool> paired(g.gone.size(), false);
            for (size_t j = 0; j < g.came.size(); ++j) {
                Element e = copies[copy++];
                Pairing& p = g.pairs[j];
                if (p.ref >= 0) {
                    paired[size_t(p.ref)] = true;
                    change_words(*g.gone[size_t(p.ref)], p, tokens_of(e, k), k);
                    sources.push_back(e);
                    continue;
                }
                // The sections are the first version's.
                if (e.is("w:p"))
                    e.child("w:pPr").remove_children("w:sectPr");
                BlockIt at = g.anchor;
                for (size_t later = j + 1; later < g.came.size(); ++later)
                    if (g.pairs[later].ref >= 0) {
                        at = g.gone[size_t(g.pairs[later].ref)];
                        break;
                    }
                Block nb;
                nb.el = e;
                nb.key = key_of(e, pictures);
                nb.ins = k;
                blocks.insert(at, std::move(nb));
            }
            for (size_t t = 0; t < g.gone.size(); ++t) {
                Block& r = *g.gone[t];
                if (paired[t] || r.del != 0)
                    continue;
                r.del = k;
                for (Token& tk : r.tokens)
                    if (!tk.keep && tk.del == 0)
                        tk.del = k;
            }
        }
    }

    // ---- writing the result ----

    Element revision(Element wrapper, int who)
    {
        wrapper.set_attr("w:id", next_id++);
        wrapper.set_attr("w:author", authors.value(who));
        wrapper.set_attr("w:date", date);
        return wrapper;
    }

    // Wraps `e` in a new w:ins or w:del of `who`; returns the wrapper.
    Element wrap(Element e, const char* tag, int who)
    {
        Element w = e.insert_new_before(tag);
        w.append(e);
        return revision(w, who);
    }

    static void strike_text(Element run)
    {
        for (Element c = run.first_child(); c; c = c.next()) {
            if (c.is("w:t"))
                rename(c, "delText");
            else if (c.is("w:instrText"))
                rename(c, "delInstrText");
        }
    }

    // The paragraph mark of `p` (or a table row) inserted or deleted.
    void mark_end(Element p, int ins, int del)
    {
        Element ppr = p.ensure_child("w:pPr");
        Element rpr = ppr.ensure_child("w:rPr");
        if (ins)
            revision(rpr.ensure_child("w:ins"), ins);
        // A paragraph that ends a section keeps its mark.
        if (del && !ppr.child("w:sectPr"))
            revision(rpr.ensure_child("w:del"), del);
    }

    // A whole block inserted and/or deleted.
    void mark_block(Element e, int ins, int del)
    {
        for (Element r : e.is("w:r") ? std::vector<Element>{e} : e.descendants("w:r")) {
            Element outer = r;
            if (del) {
                strike_text(r);
                outer = wrap(r, "w:del", del);
            }
            if (ins)
                wrap(outer, "w:ins", ins);
        }
        for (Element p : e.is("w:p") ? std::vector<Element>{e} : e.descendants("w:p"))
            mark_end(p, ins, del);
        for (Element tr : e.descendants("w:tr")) {
            Element trpr = tr.ensure_child("w:trPr");
            if (ins)
                revision(trpr.ensure_child("w:ins"), ins);
            if (del)
                revision(trpr.ensure_child("w:del"), del);
        }
    }

    // A rebuilt paragraph: its properties, then runs of the words that share
    // run properties and revision.
    Element rebuild(const Block& b, Element end)
    {
        Element p = end.insert_new_before("w:p");
        if (Element ppr = b.el.child("w:pPr"))
            p.append(ppr.deep_copy());
        for (size_t i = 0; i < b.tokens.size();) {
            const Token& t = b.tokens[i];
            const int del = marks ? t.del : 0;
            const int ins = marks ? t.ins : 0;
            if (t.keep) {
                if (!(t.del && !marks))
                    p.append(t.keep.deep_copy());
                ++i;
                continue;
            }
            QString text;
            size_t j = i;
            while (j < b.tokens.size() && !b.tokens[j].keep && b.tokens[j].rpr == t.rpr &&
                   (marks ? (b.tokens[j].ins == t.ins && b.tokens[j].del == t.del) : (bool(b.tokens[j].del) == bool(t.del))))
                text += b.tokens[j++].text;
            i = j;
            if (t.del && !marks)
                continue;
            Run r(p.append_child("w:r"));
            if (t.rpr)
                r.append(t.rpr.deep_copy());
            r.set_text(text);
            Element outer = r;
            if (del) {
                strike_text(r);
                outer = wrap(r, "w:del", del);
            }
            if (ins)
                wrap(outer, "w:ins", ins);
        }
        if (marks)
            if (b.ins || b.del)
                mark_end(p, b.ins, b.del);
        return p;
    }

    void finish()
    {
        Element body = base.body();
        Element end = docx::ensure_body_section(base);
        int max_id = 0;
        docx::walk_below(body.node(), [&](xmlNodePtr n) {
            if (n->type == XML_ELEMENT_NODE)
                max_id = std::max(max_id, Element(n).attr_int("w:id", 0));
            return docx::Walk::Into;
        });
        next_id = max_id + 1;
        for (Block& b : blocks) {
            const bool gone = b.del != 0 && !marks;
            if (b.rebuilt) {
                if (!gone)
                    rebuild(b, end);
                b.el.remove();
                continue;
            }
            if (gone) {
                b.el.remove();
                continue;
            }
            end.insert_before(b.el);
            if (marks && (b.ins || b.del))
                mark_block(b.el, b.ins, b.del);
        }
        blocks.clear();
        for (Element& e : sources)
            e.remove();
        sources.clear();
    }
};

RevisionComparison::RevisionComparison(docx::Document& base, bool against_previous, bool marks,
                                       const QSet<xmlNodePtr>& fixed, const QDateTime& when)
    : d(std::make_unique<Impl>(base, against_previous, marks, when))
{
    accept_revisions(base.body());
    Element end = docx::ensure_body_section(base);
    for (Element c = base.body().first_child(); c && c != end; c = c.next()) {
        Block b;
        b.el = c;
        b.key = key_of(c, d->pictures);
        b.fixed = fixed.contains(c.node());
        d->blocks.push_back(std::move(b));
    }
}

RevisionComparison::~RevisionComparison()
{
    // Blocks never written (a stopped run) leave the base as it was; copies
    // that were never placed are freed.
    if (!d)
        return;
    for (Block& b : d->blocks)
        if (b.ins != 0 && b.el && !b.el.node()->parent)
            b.el.remove();
    for (Element& e : d->sources)
        e.remove();
}

void RevisionComparison::add(docx::Document& version, const QString& author)
{
    d->add(version, author);
}

void RevisionComparison::finish()
{
    d->finish();
}

}  // namespace quorvane::merge
