/*
 * Finds the page count and the page of each named destination by parsing PDF objects straight from
 * the bytes. Reader turns the text at a position into an Obj tree. Pdf keeps a map from object
 * number to byte offset, filled from the cross-reference tables or else by scanning for object
 * headers, and parses an object the first time it is asked for. read_structure has to run first,
 * because the page and destination walks start at the catalog it finds. read_pdf_pages then joins
 * the two walks by object number, turning each destination's page object into a position in the
 * page list.
 */
#include "core/layout/pdf_pages.h"

#include <QSet>

#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvane::layout {

namespace {

// Nesting deeper than this is no PDF LibreOffice writes.
constexpr int MAX_DEPTH = 64;
// Checked on entry to every node of the page tree, so the list of pages stops growing at this size
// and the rest of the tree is ignored.
constexpr int MAX_PAGES = 200000;

// One parsed PDF value of whichever kind `kind` says; the other fields keep their defaults unless
// that kind uses them. Nested arrays and dictionaries are held by value, so an Obj owns everything
// below it except what a Ref points to, which has to be looked up by number.
struct Obj {
    enum Kind { None, Null, Bool, Number, Name, String, Array, Dict, Ref, Keyword };
    Kind kind = None;
    // Also carries a Bool, as 1 or 0.
    double number = 0;
    // True when the number was written without a decimal point; only such a number is tried as the
    // start of a reference.
    bool integer = false;
    QByteArray text;  // name (without "/"), string bytes or keyword
    int ref = 0;
    std::vector<Obj> items;                        // array
    // A dictionary, in file order: keys[i] names values[i] (two vectors: a
    // pair holding an Obj could not be declared inside Obj).
    std::vector<QByteArray> keys;
    std::vector<Obj> values;

    // Gives null for a missing key, and for any Obj that is not a dictionary, since its `keys` are
    // empty. When a key is repeated the first one wins. The pointer leads into this Obj and lives
    // no longer than it does.
    const Obj* get(const char* key) const
    {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key)
                return &values[i];
        return nullptr;
    }
    bool is_name(const char* name) const { return kind == Name && text == name; }
};

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool is_delimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}
// The value of one hexadecimal digit, or -1 for any other character, which callers use as the test
// for a digit.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A cursor over the bytes of the file. `pos` is public because Pdf jumps to offsets taken from the
// tables and steps back after a failed attempt.
class Reader {
public:
    explicit Reader(const QByteArray& data) : d_(data) {}

    qsizetype pos = 0;

    void skip_space()
    {
        while (pos < d_.size()) {
            const char c = d_[pos];
            if (is_space(c)) {
                ++pos;
            } else if (c == '%') {
                // A comment runs to the end of its line; the line break itself is left for the
                // next round to skip as white space.
                while (pos < d_.size() && d_[pos] != '\n' && d_[pos] != '\r')
                    ++pos;
            } else {
                break;
            }
        }
    }

    // A bare word (keyword or number) at the position, without moving.
    QByteArray peek_word()
    {
        // White space and comments before the word are passed for good; only the word itself is
        // left unread. After this call `pos` therefore stands on the word's first character, which
        // the callers that add its length to `pos` rely on.
        skip_space();
        qsizetype end = pos;
        while (end < d_.size() && !is_space(d_[end]) && !is_delimiter(d_[end]))
            ++end;
        return d_.mid(pos, end - pos);
    }

    bool take_word(const char* word)
    {
        // The whole word has to match, so "objx" is not taken for "obj", while "obj<<" is, because
        // a delimiter ends the word.
        if (peek_word() != word)
            return false;
        pos += qsizetype(std::strlen(word));
        return true;
    }

    std::optional<long long> take_integer()
    {
        // Remembered before peek_word skips white space, so that a failed attempt leaves the
        // position exactly where it was.
        const qsizetype at = pos;
        const QByteArray w = peek_word();
        bool ok = false;
        const long long n = w.toLongLong(&ok);
        if (!ok || w.contains('.')) {
            pos = at;
            return std::nullopt;
        }
        pos += w.size();
        return n;
    }

    // Parses one value at the position, calling itself for the contents of arrays and dictionaries
    // with `depth` one higher. Gives nullopt at the end of the data, on a stray delimiter, on an
    // unclosed string or container, and when nested too deeply; one bad element makes the
    // containers around it fail too. The position is not restored on failure.
    std::optional<Obj> object(int depth = 0)
    {
        if (depth > MAX_DEPTH)
            return std::nullopt;
        skip_space();
        if (pos >= d_.size())
            return std::nullopt;
        const char c = d_[pos];
        Obj o;
        if (c == '/') {
            ++pos;
            o.kind = Obj::Name;
            while (pos < d_.size() && !is_space(d_[pos]) && !is_delimiter(d_[pos])) {
                // "#" and two hexadecimal digits stand for one byte, so /A#20B becomes "A B". A
                // "#" without two digits after it is kept as it is.
                if (d_[pos] == '#' && pos + 2 < d_.size() && hex_value(d_[pos + 1]) >= 0 && hex_value(d_[pos + 2]) >= 0) {
                    o.text += char(hex_value(d_[pos + 1]) * 16 + hex_value(d_[pos + 2]));
                    pos += 3;
                } else {
                    o.text += d_[pos++];
                }
            }
            return o;
        }
        if (c == '(') {
            o.kind = Obj::String;
            ++pos;
            // Balanced parentheses may stand unescaped inside a string, so only the one that
            // brings this count to zero ends it: (a(b)c) gives "a(b)c". Escaped ones never reach
            // the count.
            int nesting = 1;
            while (pos < d_.size()) {
                const char ch = d_[pos++];
                if (ch == '\\' && pos < d_.size()) {
                    const char e = d_[pos++];
                    switch (e) {
                    case 'n': o.text += '\n'; break;
                    case 'r': o.text += '\r'; break;
                    case 't': o.text += '\t'; break;
                    case 'b': o.text += '\b'; break;
                    case 'f': o.text += '\f'; break;
                    // A backslash at the end of a line joins it to the next: the break adds
                    // nothing to the text, and CR LF counts as one break.
                    case '\r':
                        if (pos < d_.size() && d_[pos] == '\n')
                            ++pos;
                        break;
                    case '\n': break;
                    default:
                        if (e >= '0' && e <= '7') {
                            // Up to three octal digits make one byte: \053 gives 5 * 8 + 3 = 43, a
                            // "+". Values above 255 keep their low eight bits.
                            int v = e - '0';
                            for (int k = 0; k < 2 && pos < d_.size() && d_[pos] >= '0' && d_[pos] <= '7'; ++k)
                                v = v * 8 + (d_[pos++] - '0');
                            o.text += char(v & 0xFF);
                        } else {
                            o.text += e;
                        }
                    }
                    continue;
                }
                if (ch == '(')
                    ++nesting;
                if (ch == ')' && --nesting == 0)
                    return o;
                o.text += ch;
            }
            return std::nullopt;
        }
        // Has to be tested before the single "<", which would otherwise read a dictionary as a
        // hexadecimal string.
        if (c == '<' && pos + 1 < d_.size() && d_[pos + 1] == '<') {
            pos += 2;
            o.kind = Obj::Dict;
            for (;;) {
                skip_space();
                if (pos + 1 < d_.size() && d_[pos] == '>' && d_[pos + 1] == '>') {
                    pos += 2;
                    return o;
                }
                std::optional<Obj> key = object(depth + 1);
                if (!key || key->kind != Obj::Name)
                    return std::nullopt;
                std::optional<Obj> value = object(depth + 1);
                if (!value)
                    return std::nullopt;
                o.keys.push_back(key->text);
                o.values.push_back(std::move(*value));
            }
        }
        if (c == '<') {
            ++pos;
            o.kind = Obj::String;
            // The first digit of a pair while it waits for the second, or -1. Characters that are
            // not digits are skipped, even between the two halves of a pair.
            int high = -1;
            while (pos < d_.size() && d_[pos] != '>') {
                const int v = hex_value(d_[pos++]);
                if (v < 0)
                    continue;
                if (high < 0) {
                    high = v;
                } else {
                    o.text += char(high * 16 + v);
                    high = -1;
                }
            }
            if (pos >= d_.size())
                return std::nullopt;
            ++pos;
            // An odd last digit is completed with a zero: <901FA> gives the bytes 90, 1F and A0.
            if (high >= 0)
                o.text += char(high * 16);
            return o;
        }
        if (c == '[') {
            ++pos;
            o.kind = Obj::Array;
            for (;;) {
                skip_space();
                if (pos < d_.size() && d_[pos] == ']') {
                    ++pos;
                    return o;
                }
                std::optional<Obj> item = object(depth + 1);
                if (!item)
                    return std::nullopt;
                o.items.push_back(std::move(*item));
            }
        }
        // What is left is a bare word. With delimiters refused here and white space already
        // skipped, the word has at least one character, so the loops for arrays and dictionaries
        // always move on.
        if (is_delimiter(c))
            return std::nullopt;
        const QByteArray w = peek_word();
        pos += w.size();
        bool ok = false;
        const double n = w.toDouble(&ok);
        if (ok) {
            o.kind = Obj::Number;
            o.number = n;
            o.integer = !w.contains('.');
            // "n g R": a reference.
            if (o.integer) {
                // A number may just as well be followed by plain numbers. In [1 2 3] the 2 is read
                // as a possible generation, no "R" follows, and the position returns to just after
                // the 1 so that the 2 becomes an item of its own.
                const qsizetype after = pos;
                const std::optional<long long> gen = take_integer();
                if (gen && take_word("R")) {
                    o.kind = Obj::Ref;
                    o.ref = int(n);
                    return o;
                }
                pos = after;
            }
            return o;
        }
        if (w == "true" || w == "false") {
            o.kind = Obj::Bool;
            o.number = w == "true";
            return o;
        }
        if (w == "null") {
            o.kind = Obj::Null;
            return o;
        }
        // Any other word is accepted as a value rather than refused; callers tell it apart by its
        // kind.
        o.kind = Obj::Keyword;
        o.text = w;
        return o;
    }

private:
    // Refers to the caller's bytes without copying them, so they have to outlive the Reader.
    const QByteArray& d_;
};

// The objects of one file, parsed on demand. Pointers handed out by its methods lead into the
// cache, whose entries are not removed, so they hold as long as the Pdf does.
class Pdf {
public:
    explicit Pdf(const QByteArray& data) : d_(data) {}

    bool read_structure(QString& error)
    {
        if (!d_.startsWith("%PDF-")) {
            error = QStringLiteral("不是 PDF 文件");
            return false;
        }
        // Scanning is the fallback for when no table with a readable trailer was found. Offsets
        // collected before the tables failed stay in the map unless the scan finds the same object
        // number.
        if (!read_xref_chain())
            scan_objects();
        if (!root_) {
            // Without a trailer the catalog is found by its type.
            for (const auto& [num, offset] : offsets_) {
                // load fills the cache but leaves `offsets_` alone, so calling it inside this loop
                // does not disturb the iteration.
                const Obj* o = load(num);
                if (o && o->kind == Obj::Dict && o->get("Type") && o->get("Type")->is_name("Catalog")) {
                    root_ = num;
                    break;
                }
            }
        }
        if (!root_) {
            error = QStringLiteral("PDF 中没有目录对象");
            return false;
        }
        return true;
    }

    const Obj* resolve(const Obj* o, int hops = 0)
    {
        // Follows a reference to a reference for at most eight steps, which ends a circle of them.
        // The result may then still be a Ref, so callers check the kind as well as null.
        while (o && o->kind == Obj::Ref && hops++ < 8)
            o = load(o->ref);
        return o;
    }

    const Obj* catalog() { return load(root_); }

    // The object numbers of the pages, in order.
    std::vector<int> pages(QString& error)
    {
        std::vector<int> out;
        const Obj* cat = catalog();
        const Obj* top = cat ? cat->get("Pages") : nullptr;
        // The root of the page tree has to be a reference, because pages are identified by object
        // number and a direct dictionary has none.
        if (!top || top->kind != Obj::Ref) {
            error = QStringLiteral("PDF 中没有页面树");
            return out;
        }
        QSet<int> seen;
        walk_pages(top->ref, 0, seen, out);
        return out;
    }

    // Every named destination with the object number of its page.
    std::vector<std::pair<QByteArray, int>> destinations()
    {
        std::vector<std::pair<QByteArray, int>> out;
        const Obj* cat = catalog();
        if (!cat)
            return out;
        // Destinations listed in the catalog's /Dests dictionary.
        if (const Obj* dests = resolve(cat->get("Dests")); dests && dests->kind == Obj::Dict)
            for (size_t i = 0; i < dests->keys.size(); ++i)
                if (const int page = page_of(&dests->values[i]))
                    out.emplace_back(dests->keys[i], page);
        // And those of the /Names tree.
        if (const Obj* names = resolve(cat->get("Names")); names && names->kind == Obj::Dict) {
            // Unlike the dictionary above, the tree is nested, so the nodes already visited are
            // tracked to end a circular one.
            QSet<int> seen;
            walk_name_tree(names->get("Dests"), 0, seen, out);
        }
        return out;
    }

private:
    bool read_xref_chain()
    {
        // The last "startxref" belongs to the newest update, since updates are appended to the
        // file; older tables are reached from there through /Prev.
        const qsizetype at = d_.lastIndexOf("startxref");
        if (at < 0)
            return false;
        Reader r(d_);
        r.pos = at + 9;
        std::optional<long long> offset = r.take_integer();
        QSet<long long> visited;
        bool any = false;
        // Each round reads one table and its trailer. The set of visited offsets ends a /Prev
        // chain that leads back to itself.
        while (offset && *offset > 0 && *offset < d_.size() && !visited.contains(*offset)) {
            visited.insert(*offset);
            r.pos = qsizetype(*offset);
            if (!r.take_word("xref"))
                return any;
            // Each section starts with its first object number and its count: after "5 2" come the
            // entries of objects 5 and 6. The loop ends where no such pair follows, normally at
            // "trailer", with the position put back.
            for (;;) {
                const qsizetype before = r.pos;
                const std::optional<long long> first = r.take_integer();
                const std::optional<long long> count = first ? r.take_integer() : std::nullopt;
                if (!first || !count || *first < 0 || *count < 0 || *count > 10000000) {
                    r.pos = before;
                    break;
                }
                for (long long i = 0; i < *count; ++i) {
                    const std::optional<long long> off = r.take_integer();
                    const std::optional<long long> gen = off ? r.take_integer() : std::nullopt;
                    const QByteArray kind = r.peek_word();
                    if (!off || !gen || (kind != "n" && kind != "f"))
                        return any;
                    // peek_word left the position on the single letter "n" or "f"; this steps over
                    // it.
                    r.pos += 1;
                    const int num = int(*first + i);
                    // A later table (an update) wins over the earlier ones it points back to.
                    if (kind == "n" && !offsets_.count(num))
                        offsets_[num] = qsizetype(*off);
                }
            }
            if (!r.take_word("trailer"))
                return any;
            const std::optional<Obj> trailer = r.object();
            if (!trailer || trailer->kind != Obj::Dict)
                return any;
            any = true;
            // The newest trailer is read first, so its catalog is kept over those of older ones.
            if (!root_)
                if (const Obj* root = trailer->get("Root"); root && root->kind == Obj::Ref)
                    root_ = root->ref;
            const Obj* prev = trailer->get("Prev");
            offset = prev && prev->kind == Obj::Number ? std::optional<long long>(qint64(prev->number)) : std::nullopt;
        }
        return any;
    }

    // The objects found by their "n g obj" headers, for a file whose table
    // cannot be read.
    void scan_objects()
    {
        qsizetype at = 0;
        // Matches the space before "obj", so "endobj" is not a hit. From there the header is read
        // backwards: in "12 0 obj" the first word met is the generation 0 and the second the
        // number 12, whose start becomes the offset. An object defined twice keeps its last place
        // in the file.
        while ((at = d_.indexOf(" obj", at)) >= 0) {
            qsizetype start = at;
            // Back over "gen" and "num".
            int words = 0;
            qsizetype p = at;
            while (words < 2 && p > 0) {
                while (p > 0 && is_space(d_[p - 1]))
                    --p;
                qsizetype q = p;
                while (q > 0 && d_[q - 1] >= '0' && d_[q - 1] <= '9')
                    --q;
                if (q == p)
                    break;
                start = q;
                if (++words == 2) {
                    bool ok = false;
                    const int num = d_.mid(q, p - q).toInt(&ok);
                    if (ok && (q == 0 || is_space(d_[q - 1])))
                        offsets_[num] = start;
                }
                p = q;
            }
            at += 4;
        }
    }

    // The object with this number, parsed at its first use, or null when it is unknown or
    // unreadable. A failure stays in the cache as null, so it is not tried again.
    const Obj* load(int num)
    {
        if (auto it = cache_.find(num); it != cache_.end())
            return it->second.get();
        cache_[num] = nullptr;  // a reference to itself reads as absent
        const auto off = offsets_.find(num);
        if (off == offsets_.end())
            return nullptr;
        Reader r(d_);
        r.pos = off->second;
        const std::optional<long long> n = r.take_integer();
        const std::optional<long long> g = n ? r.take_integer() : std::nullopt;
        // The header at the offset has to carry the number asked for; otherwise the table points
        // to the wrong place and the object counts as absent.
        if (!n || !g || *n != num || !r.take_word("obj"))
            return nullptr;
        std::optional<Obj> o = r.object();
        if (!o)
            return nullptr;
        cache_[num] = std::make_unique<Obj>(std::move(*o));
        return cache_[num].get();
    }

    // Goes through the tree depth first in the order of /Kids, which is the order of the pages.
    // `seen` both ends circles and keeps a page from being counted twice.
    void walk_pages(int num, int depth, QSet<int>& seen, std::vector<int>& out)
    {
        if (depth > MAX_DEPTH || seen.contains(num) || int(out.size()) >= MAX_PAGES)
            return;
        seen.insert(num);
        const Obj* node = load(num);
        if (!node || node->kind != Obj::Dict)
            return;
        const Obj* type = node->get("Type");
        const Obj* kids = resolve(node->get("Kids"));
        if (type && type->is_name("Page")) {
            out.push_back(num);
            return;
        }
        if (!kids || kids->kind != Obj::Array)
            return;
        for (const Obj& kid : kids->items)
            if (kid.kind == Obj::Ref)
                walk_pages(kid.ref, depth + 1, seen, out);
    }

    // The page object of a destination: [page /XYZ …] or << /D [page …] >>.
    int page_of(const Obj* value)
    {
        // Gives 0 when there is no page to be found, which the callers test as false. The page has
        // to be given as a reference, and its number is returned without loading it.
        const Obj* v = resolve(value);
        if (v && v->kind == Obj::Dict)
            v = resolve(v->get("D"));
        if (!v || v->kind != Obj::Array || v->items.empty() || v->items.front().kind != Obj::Ref)
            return 0;
        return v->items.front().ref;
    }

    // Takes a node rather than a number because a node may also stand directly in its parent. Such
    // a node has no number to remember, so only the depth limit applies to it.
    void walk_name_tree(const Obj* node_ref, int depth, QSet<int>& seen, std::vector<std::pair<QByteArray, int>>& out)
    {
        if (depth > MAX_DEPTH || !node_ref)
            return;
        if (node_ref->kind == Obj::Ref) {
            if (seen.contains(node_ref->ref))
                return;
            seen.insert(node_ref->ref);
        }
        const Obj* node = resolve(node_ref);
        if (!node || node->kind != Obj::Dict)
            return;
        // /Names is a flat list of name and destination in turn, hence the step of two; a name
        // left over at the end without a destination is ignored.
        if (const Obj* names = resolve(node->get("Names")); names && names->kind == Obj::Array)
            for (size_t i = 0; i + 1 < names->items.size(); i += 2)
                if (names->items[i].kind == Obj::String)
                    if (const int page = page_of(&names->items[i + 1]))
                        out.emplace_back(names->items[i].text, page);
        if (const Obj* kids = resolve(node->get("Kids")); kids && kids->kind == Obj::Array)
            for (const Obj& kid : kids->items)
                walk_name_tree(&kid, depth + 1, seen, out);
    }

    const QByteArray& d_;
    std::unordered_map<int, qsizetype> offsets_;
    // Held through pointers so that an Obj stays at its address while the map grows, since callers
    // keep pointers to one object as they load others.
    std::unordered_map<int, std::unique_ptr<Obj>> cache_;
    // The catalog's object number; 0 means not found yet.
    int root_ = 0;
};

}  // namespace

// Runs the steps in the order they depend on each other and writes `error`, when one is given,
// only on failure. A file without pages is a failure; one without destinations is not.
std::optional<PdfPages> read_pdf_pages(const QByteArray& pdf, QString* error)
{
    QString why;
    Pdf file(pdf);
    if (!file.read_structure(why)) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    const std::vector<int> pages = file.pages(why);
    if (pages.empty()) {
        // `why` is still empty when the page tree was found but led to no page.
        if (error)
            *error = why.isEmpty() ? QStringLiteral("PDF 没有页面") : why;
        return std::nullopt;
    }
    // From a page's object number to its place in the document, counted from 0: pages 7, 3, 9 give
    // 3 the index 1.
    QHash<int, int> index;
    for (size_t i = 0; i < pages.size(); ++i)
        index.insert(pages[i], int(i));
    PdfPages out;
    out.page_count = int(pages.size());
    for (const auto& [name, page] : file.destinations()) {
        const auto it = index.constFind(page);
        // A destination whose page is not in the page tree is dropped. For a name that occurs
        // twice the first one stays, so the catalog's /Dests dictionary goes before the name tree.
        if (it != index.constEnd() && !out.destinations.contains(name))
            out.destinations.insert(name, *it);
    }
    return out;
}

}  // namespace quorvane::layout
