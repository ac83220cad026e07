#include "docx/part_parse.h"

#include "docx/namespaces.h"
#include "docx/tree_walk.h"

#include <libxml/dict.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace docx::detail {

namespace {

void silent_error(void*, const char*, ...) {}

const char* find(const char* from, const char* end, const char* what)
{
    const std::string_view text(from, std::size_t(end - from));
    const std::size_t at = text.find(what);
    return at == std::string_view::npos ? nullptr : from + at;
}

bool starts_with(const char* p, const char* end, const char* what)
{
    const std::size_t n = std::strlen(what);
    return std::size_t(end - p) >= n && std::memcmp(p, what, n) == 0;
}

// Where the text is cut: the end of the w:body start tag, the start of its
// end tag, and the places between its children where a run ends.
struct Cuts {
    qsizetype content_begin = -1;
    qsizetype content_end = -1;
    std::vector<qsizetype> between;
};

// Walks the markup of the text (comments, CDATA sections and processing
// instructions passed over, quoted attribute values respected) as far as
// the end of the root's w:body child. False when the text holds anything
// the walk does not expect; whether it is well formed is the parser's to say.
bool find_cuts(const char* s, qsizetype n, qsizetype run, Cuts& cuts)
{
    const char* const end = s + n;
    const char* p = s;
    int depth = 0;  // open elements
    bool in_body = false;
    qsizetype last = 0;
    for (;;) {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
        if (!lt || lt + 1 >= end)
            return false;
        const char c = lt[1];
        if (c == '!') {
            if (starts_with(lt, end, "<!--")) {
                const char* e = find(lt + 4, end, "-->");
                if (!e)
                    return false;
                p = e + 3;
            } else if (starts_with(lt, end, "<![CDATA[")) {
                const char* e = find(lt + 9, end, "]]>");
                if (!e)
                    return false;
                p = e + 3;
            } else {
                return false;
            }
            continue;
        }
        if (c == '?') {
            const char* e = find(lt + 2, end, "?>");
            if (!e)
                return false;
            p = e + 2;
            continue;
        }
        if (c == '/') {
            const char* e = static_cast<const char*>(std::memchr(lt + 2, '>', std::size_t(end - lt - 2)));
            if (!e)
                return false;
            --depth;
            if (depth < 0)
                return false;
            if (in_body && depth == 1) {
                cuts.content_end = lt - s;
                return true;
            }
            if (in_body && depth == 2 && (e + 1 - s) - last >= run) {
                last = e + 1 - s;
                cuts.between.push_back(last);
            }
            p = e + 1;
            continue;
        }
        // A start tag: up to the first '>' outside a quoted value. Outside
        // a value only '>' and the quotes matter; a value is passed over to
        // its closing quote in one search.
        const char* r = lt + 1;
        for (;;) {
            while (r < end && *r != '>' && *r != '"' && *r != '\'')
                ++r;
            if (r >= end || *r == '>')
                break;
            const char* close = static_cast<const char*>(std::memchr(r + 1, *r, std::size_t(end - r - 1)));
            if (!close) {
                r = end;
                break;
            }
            r = close + 1;
        }
        if (r >= end)
            return false;
        const bool empty = r[-1] == '/';
        if (!in_body) {
            if (depth == 1 && starts_with(lt, end, "<w:body") &&
                (lt[7] == '>' || lt[7] == '/' || lt[7] == ' ' || lt[7] == '\t' || lt[7] == '\r' || lt[7] == '\n')) {
                if (empty)
                    return false;
                in_body = true;
                cuts.content_begin = last = r + 1 - s;
            }
        } else if (depth == 2 && empty && (r + 1 - s) - last >= run) {
            last = r + 1 - s;
            cuts.between.push_back(last);
        }
        if (!empty)
            ++depth;
        p = r + 1;
    }
}

// The root's one w:body child, or null.
xmlNodePtr body_of(xmlDocPtr doc)
{
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!root)
        return nullptr;
    xmlNodePtr body = nullptr;
    for (xmlNodePtr c = root->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && c->ns && c->ns->href &&
            std::strcmp(reinterpret_cast<const char*>(c->ns->href), ns::W) == 0 &&
            std::strcmp(reinterpret_cast<const char*>(c->name), "body") == 0) {
            if (body)
                return nullptr;
            body = c;
        }
    return body;
}

bool safe_doc(xmlDocPtr doc)
{
    return doc && !doc->intSubset && !doc->extSubset && !doc->ids && !doc->refs;
}

// Moves one run's nodes over to the main document: every node names it as
// its document, names and short texts come from its dictionary, and the
// namespaces declared above the body are the main document's.
class Adopter {
public:
    Adopter(xmlDocPtr main, xmlDocPtr piece, std::mutex& dict_lock)
        : main_(main), piece_dict_(piece->dict), main_dict_(main->dict), dict_lock_(dict_lock)
    {
        xmlNodePtr main_root = xmlDocGetRootElement(main);
        xmlNodePtr piece_root = xmlDocGetRootElement(piece);
        ok_ = map_list(piece_root->nsDef, main_root->nsDef) &&
              map_list(body_of(piece)->nsDef, body_of(main)->nsDef) &&
              (!piece->oldNs || map_list(piece->oldNs, main->oldNs));
    }

    bool ok() const { return ok_; }

    void adopt(xmlNodePtr first)
    {
        for (xmlNodePtr n = first; n; n = n->next)
            adopt_tree(n);
    }

private:
    bool map_list(xmlNsPtr from, xmlNsPtr to)
    {
        for (; from || to; from = from->next, to = to->next) {
            if (!from || !to)
                return false;
            ns_map_.emplace_back(from, to);
        }
        return true;
    }

    xmlNsPtr map_ns(xmlNsPtr ns) const
    {
        if (!ns)
            return ns;
        for (const auto& [from, to] : ns_map_)
            if (from == ns)
                return to;
        return ns;  // declared inside the run: it moves with it
    }

    // The main dictionary's copy of a string of the run's dictionary; any
    // other string as it is. `name`: remember strings of neither kind too
    // (names repeat; texts outside the dictionary do not).
    const xmlChar* intern(const xmlChar* s, bool name = true)
    {
        if (!s || !piece_dict_)
            return s;
        auto it = interned_.find(s);
        if (it != interned_.end())
            return it->second;
        if (xmlDictOwns(piece_dict_, s) != 1) {
            if (name)
                interned_.emplace(s, s);
            return s;
        }
        const xmlChar* to = nullptr;
        {
            std::lock_guard<std::mutex> guard(dict_lock_);
            to = xmlDictLookup(main_dict_, s, -1);
        }
        if (!to)
            ok_ = false;
        else
            interned_.emplace(s, to);
        return to ? to : s;
    }

    void adopt_node(xmlNodePtr n)
    {
        n->doc = main_;
        n->name = intern(n->name);
        if (n->type == XML_ELEMENT_NODE) {
            n->ns = map_ns(n->ns);
            for (xmlAttrPtr a = n->properties; a; a = a->next) {
                a->doc = main_;
                a->name = intern(a->name);
                a->ns = map_ns(a->ns);
                for (xmlNodePtr t = a->children; t; t = t->next)
                    adopt_leaf(t);
            }
        } else {
            adopt_leaf_content(n);
        }
    }

    void adopt_leaf(xmlNodePtr t)
    {
        t->doc = main_;
        t->name = intern(t->name);
        adopt_leaf_content(t);
    }

    void adopt_leaf_content(xmlNodePtr n)
    {
        if (n->type == XML_ELEMENT_NODE)
            return;
        if (n->type != XML_TEXT_NODE && n->type != XML_CDATA_SECTION_NODE && n->type != XML_COMMENT_NODE &&
            n->type != XML_PI_NODE)
            ok_ = false;  // nothing else belongs in a body without a DTD
        n->content = const_cast<xmlChar*>(intern(n->content, false));
    }

    // Depth first without recursion: a run may nest deeply.
    void adopt_tree(xmlNodePtr top)
    {
        adopt_node(top);
        // Names and the document change, not the tree's shape.
        walk_below(top, [&](xmlNodePtr n) {
            adopt_node(n);
            return Walk::Into;
        });
    }

    xmlDocPtr main_;
    xmlDictPtr piece_dict_;
    xmlDictPtr main_dict_;
    std::mutex& dict_lock_;
    std::vector<std::pair<xmlNsPtr, xmlNsPtr>> ns_map_;
    std::unordered_map<const xmlChar*, const xmlChar*> interned_;
    bool ok_ = true;
};

// Text read in turn from several pieces of memory.
struct Segments {
    struct Span {
        const char* data;
        qsizetype size;
    };
    Span spans[3];
    int current = 0;
    qsizetype offset = 0;
};

int read_segments(void* context, char* buffer, int len)
{
    auto* s = static_cast<Segments*>(context);
    int done = 0;
    while (done < len && s->current < 3) {
        const Segments::Span& span = s->spans[s->current];
        const qsizetype n = std::min<qsizetype>(len - done, span.size - s->offset);
        std::memcpy(buffer + done, span.data + s->offset, std::size_t(n));
        done += int(n);
        s->offset += n;
        if (s->offset == span.size) {
            ++s->current;
            s->offset = 0;
        }
    }
    return done;
}

int close_segments(void*) { return 0; }

// Takes `bytes` from the calling thread's allocator arena in blocks small
// enough to come from the arena (not mapped on their own) and gives them
// back: the arena keeps the address space it made usable, and later
// allocations of the thread fill it without growing it step by step.
void grow_arena(std::size_t bytes)
{
    constexpr std::size_t BLOCK = 120 * 1024;
    std::vector<void*> blocks;
    blocks.reserve(bytes / BLOCK + 1);
    for (std::size_t got = 0; got < bytes; got += BLOCK) {
        void* block = std::malloc(BLOCK);
        if (!block)
            break;
        blocks.push_back(block);
    }
    for (void* block : blocks)
        std::free(block);
}

struct Piece {
    xmlDocPtr doc = nullptr;
    xmlNodePtr body = nullptr;
    bool adopted = false;  // its nodes belong to the main document now
};

}  // namespace

xmlDocPtr parse_in_pieces(const QByteArray& bytes, const char* url, int options, int pieces, qsizetype min_piece)
{
    if (pieces < 2 || bytes.size() < 2 * min_piece || bytes.size() > INT32_MAX / 2)
        return nullptr;
    Cuts cuts;
    const qsizetype run = std::max(min_piece, bytes.size() / pieces);
    if (!find_cuts(bytes.constData(), bytes.size(), run, cuts) || cuts.between.empty())
        return nullptr;
    // The last cut too near the body's end makes a tiny last run.
    while (!cuts.between.empty() && cuts.content_end - cuts.between.back() < run / 4)
        cuts.between.pop_back();
    if (cuts.between.empty())
        return nullptr;

    // A run is read as the text before the body's content, the run and the
    // text after it, straight from `bytes`: no copy of the run is made.
    const char* const data = bytes.constData();
    auto parse = [&](qsizetype from, qsizetype to) -> xmlDocPtr {
        xmlSetGenericErrorFunc(nullptr, silent_error);
        Segments text{{{data, cuts.content_begin}, {data + from, to - from},
                       {data + cuts.content_end, bytes.size() - cuts.content_end}}};
        xmlDocPtr doc = xmlReadIO(read_segments, close_segments, &text, url, nullptr, options);
        if (doc && !safe_doc(doc)) {
            xmlFreeDoc(doc);
            doc = nullptr;
        }
        return doc;
    };

    // The main document: the part with an empty body, into which the runs go.
    xmlDocPtr main = parse(cuts.content_begin, cuts.content_begin);
    xmlNodePtr main_body = body_of(main);
    if (!main || !main_body || main_body->children || !main->dict) {
        if (main)
            xmlFreeDoc(main);
        return nullptr;
    }
    // The xml: namespace (xml:space) is the document's own; make it exist
    // before the runs look for it.
    xmlSearchNs(main, main_body, reinterpret_cast<const xmlChar*>("xml"));

    std::vector<qsizetype> bounds;
    bounds.push_back(cuts.content_begin);
    bounds.insert(bounds.end(), cuts.between.begin(), cuts.between.end());
    bounds.push_back(cuts.content_end);
    const std::size_t count = bounds.size() - 1;
    std::vector<Piece> parts(count);
    std::mutex dict_lock;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    // Each helper thread takes the tree's larger blocks (texts, names and
    // strings past the node pool's sizes) from an arena of its own, which
    // the allocator grows a page or so at a time, each growth a call that
    // takes the process's memory-map lock: threads building at once would
    // queue on it. Growing the arena to about the share's size first makes
    // that a few large steps (the tree is several times the text).
    const std::size_t threads_used = std::min<std::size_t>(count, std::size_t(pieces));
    const std::size_t share = std::min<std::size_t>(std::size_t(bytes.size()) / threads_used * 8, 48u << 20);
    auto work = [&](bool helper) {
        if (helper)
            grow_arena(share);
        for (std::size_t i; (i = next++) < count;) {
            if (failed.load())
                continue;
            Piece& piece = parts[i];
            piece.doc = parse(bounds[i], bounds[i + 1]);
            piece.body = body_of(piece.doc);
            if (!piece.body || !piece.doc->dict) {
                failed = true;
                continue;
            }
            Adopter adopter(main, piece.doc, dict_lock);
            if (!adopter.ok()) {
                failed = true;
                continue;
            }
            adopter.adopt(piece.body->children);
            piece.adopted = true;
            if (!adopter.ok())
                failed = true;
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < threads_used; ++t)
        threads.emplace_back(work, true);
    work(false);
    for (std::thread& t : threads)
        t.join();

    // The adopted runs join the main body in order (so that a failure frees
    // them with the document whose dictionary they now use).
    for (Piece& piece : parts) {
        if (piece.adopted && piece.body->children) {
            xmlNodePtr first = piece.body->children;
            xmlNodePtr last = piece.body->last;
            for (xmlNodePtr c = first; c; c = c->next)
                c->parent = main_body;
            if (main_body->last) {
                main_body->last->next = first;
                first->prev = main_body->last;
            } else {
                main_body->children = first;
            }
            main_body->last = last;
            piece.body->children = piece.body->last = nullptr;
        }
        if (piece.doc)
            xmlFreeDoc(piece.doc);
    }
    if (failed.load()) {
        xmlFreeDoc(main);
        return nullptr;
    }
    return main;
}

}  // namespace docx::detail
