#include "docx/part_deflate.h"

#include "docx/parallel.h"
#include "docx/xml_writer.h"

#include <libxml/encoding.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <future>
#include <optional>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace docx::detail {

namespace {

// zlib's fastest level. Its default level took longer than parsing the part
// and editing it together, for a result about a quarter smaller; the
// archives stay ordinary deflate, as any reader expects.
constexpr int LEVEL = 1;
constexpr qsizetype CHUNK = qsizetype(1) << 18;
// Chunks deflated at once: enough to keep pace with the serialiser, few
// enough that the chunks waiting hold little memory.
constexpr int MAX_IN_FLIGHT = 6;
constexpr qsizetype WINDOW = qsizetype(1) << 15;

std::atomic<int> g_threads{0};  // 0: not set, use the cores

struct Compressed {
    QByteArray data;
    std::uint32_t crc = 0;
    qsizetype size = 0;
    bool ok = true;
};

// One chunk as a raw deflate stream: primed with `dictionary` (the end of
// the chunk before it), ended with a sync flush, or finished when `last`.
// The output grows as it is written: XML deflates to a fraction of its
// size, and a buffer of the worst case for every chunk in flight would
// cost more than the chunks themselves.
Compressed compress_chunk(const QByteArray& input, const QByteArray& dictionary, bool last)
{
    Compressed out;
    out.size = input.size();
    out.crc = libdeflate_crc32(0, input.constData(), std::size_t(input.size()));
    z_stream z{};
    if (deflateInit2(&z, LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        out.ok = false;
        return out;
    }
    if (!dictionary.isEmpty())
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.constData()), uInt(dictionary.size()));
    out.data.resize(std::max<qsizetype>(input.size() / 4, 4096));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    z.avail_in = uInt(input.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(out.data.data() + z.total_out);
        z.avail_out = uInt(out.data.size() - qsizetype(z.total_out));
        const int rc = deflate(&z, flush);
        if (rc == Z_STREAM_END || (rc == Z_OK && z.avail_out != 0 && z.avail_in == 0 && !last))
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            out.ok = false;
            break;
        }
        if (z.avail_out == 0) {
            out.data.resize(out.data.size() * 2);
        } else if (rc == Z_BUF_ERROR) {
            out.ok = false;  // no progress with room to write: cannot happen
            break;
        }
    }
    if (z.avail_in != 0)
        out.ok = false;
    out.data.resize(qsizetype(z.total_out));
    out.data.squeeze();
    deflateEnd(&z);
    return out;
}

// Collects the serialiser's output in chunks and deflates each as it fills.
class ChunkedDeflater {
public:
    explicit ChunkedDeflater(int threads) : threads_(std::clamp(threads, 1, MAX_IN_FLIGHT)) { current_.reserve(CHUNK); }

    void write(const char* data, qsizetype len)
    {
        while (len > 0) {
            if (current_.size() == CHUNK)
                submit(false);
            const qsizetype n = std::min(len, CHUNK - current_.size());
            current_.append(data, n);
            data += n;
            len -= n;
        }
    }

    // `final`: the data ends the part's deflate stream; otherwise it ends
    // on a byte boundary and another part of the stream follows.
    DeflatedPart finish(bool final = true)
    {
        final_ = final;
        submit(true);
        while (!pending_.empty())
            collect();
        return std::move(result_);
    }

private:
    void submit(bool end)
    {
        const bool last = end && final_;
        QByteArray dictionary = previous_tail_;
        previous_tail_ = current_.right(WINDOW);
        QByteArray input = std::move(current_);
        current_ = QByteArray();
        if (!end)
            current_.reserve(CHUNK);
        if (threads_ == 1) {
            add(compress_chunk(input, dictionary, last));
            return;
        }
        while (int(pending_.size()) >= threads_)
            collect();
        pending_.push_back(std::async(std::launch::async, [input = std::move(input),
                                                           dictionary = std::move(dictionary), last] {
            return compress_chunk(input, dictionary, last);
        }));
    }

    void collect()
    {
        add(pending_.front().get());
        pending_.pop_front();
    }

    void add(Compressed c)
    {
        result_.ok = result_.ok && c.ok;
        result_.crc = result_.size == 0 ? c.crc
                                        : std::uint32_t(crc32_combine(result_.crc, c.crc, z_off_t(c.size)));
        result_.size += std::uint64_t(c.size);
        result_.compressed_size += std::uint64_t(c.data.size());
        result_.chunks.push_back(std::move(c.data));
    }

    int threads_;
    bool final_ = true;
    QByteArray current_;
    QByteArray previous_tail_;
    std::deque<std::future<Compressed>> pending_;
    DeflatedPart result_;
};

int write_to_deflater(void* context, const char* buffer, int len)
{
    static_cast<ChunkedDeflater*>(context)->write(buffer, len);
    return len;
}

int close_deflater(void*) { return 0; }

}  // namespace

void set_deflate_threads(int threads) { g_threads.store(std::max(1, threads)); }

int deflate_threads()
{
    const int set = g_threads.load();
    if (set > 0)
        return set;
    // The cores this process may run on: a process confined to a few
    // cores (taskset, a container's cpuset) gains nothing from more threads.
    int cores = int(std::thread::hardware_concurrency());
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        cores = std::min(cores > 0 ? cores : CPU_SETSIZE, CPU_COUNT(&allowed));
#endif
    return std::clamp(cores, 1, 8);
}

DeflatedPart deflate_bytes(const QByteArray& data)
{
    ChunkedDeflater deflater(deflate_threads());
    deflater.write(data.constData(), data.size());
    return deflater.finish();
}

namespace {

// `part` followed by `next`, as one deflate stream.
void append_part(DeflatedPart& part, DeflatedPart&& next)
{
    part.ok = part.ok && next.ok;
    part.crc = part.size == 0 ? next.crc : std::uint32_t(crc32_combine(part.crc, next.crc, z_off_t(next.size)));
    part.size += next.size;
    part.compressed_size += next.compressed_size;
    for (QByteArray& c : next.chunks)
        part.chunks.push_back(std::move(c));
}

// The document dumped by libxml2 through the UTF-8 encoder, without
// formatting: the output of xmlDocDumpMemoryEnc(doc, ..., "UTF-8"), for the
// parts the writer of xml_writer.h leaves to it.
bool save_document(xmlDocPtr doc, xmlOutputWriteCallback write, void* context)
{
    xmlCharEncodingHandlerPtr encoder = xmlFindCharEncodingHandler("UTF-8");
    xmlOutputBufferPtr out = xmlOutputBufferCreateIO(write, close_deflater, context, encoder);
    if (!out)
        return false;
    return xmlSaveFileTo(out, doc, "UTF-8") >= 0;  // closes `out`
}

class DeflaterSink : public XmlSink {
public:
    explicit DeflaterSink(ChunkedDeflater& deflater) : deflater_(deflater) {}
    void write(const char* data, std::size_t len) override { deflater_.write(data, qsizetype(len)); }

private:
    ChunkedDeflater& deflater_;
};

// Collects the bytes; remembers how many stood before the hole.
class BytesSink : public XmlSink {
public:
    void write(const char* data, std::size_t len) override { bytes.append(data, qsizetype(len)); }
    void hole() override { hole_at = bytes.size(); }
    QByteArray bytes;
    qsizetype hole_at = -1;
};

// The w:body of a main part with enough children to be worth writing in
// ranges on several threads; null otherwise.
xmlNodePtr body_to_split(xmlDocPtr doc, int threads, std::vector<xmlNodePtr>& children)
{
    constexpr std::size_t MIN_CHILDREN = 2048;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (threads < 2 || !root || doc->type != XML_DOCUMENT_NODE || doc->intSubset)
        return nullptr;
    for (xmlNodePtr c = root->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && c->ns && c->ns->href && std::strcmp(reinterpret_cast<const char*>(c->name), "body") == 0 &&
            std::strcmp(reinterpret_cast<const char*>(c->ns->href), "http://schemas.openxmlformats.org/wordprocessingml/2006/main") == 0) {
            children.clear();
            for (xmlNodePtr b = c->children; b; b = b->next)
                children.push_back(b);
            return children.size() >= MIN_CHILDREN ? c : nullptr;
        }
    return nullptr;
}

// A large main part: what stands around the body's children is written
// first, then ranges of the children are written and deflated on several
// threads. The pieces join to exactly the document's dump; where the writer
// gives up, the part is written whole.
std::optional<DeflatedPart> deflate_xml_in_ranges(xmlDocPtr doc, int threads)
{
    threads = std::min(threads, 8);
    std::vector<xmlNodePtr> children;
    xmlNodePtr body = body_to_split(doc, threads, children);
    if (!body)
        return std::nullopt;

    // What stands around the body's children, with a hole in their place.
    BytesSink outside;
    if (!write_document(doc, outside, body) || outside.hole_at < 0)
        return std::nullopt;
    const qsizetype at = outside.hole_at;

    // Ranges of about equal numbers of children, more than threads, taken
    // in turn so that a range of large tables does not hold up the rest.
    const std::size_t range_count = std::min<std::size_t>(children.size() / 64, std::size_t(threads) * 4);
    std::vector<std::size_t> starts;
    for (std::size_t r = 0; r < range_count; ++r)
        starts.push_back(children.size() * r / range_count);
    starts.push_back(children.size());
    std::vector<DeflatedPart> ranges(range_count);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> written{true};
    auto work = [&] {
        for (std::size_t r; (r = next++) < range_count;) {
            ChunkedDeflater deflater(1);
            DeflaterSink sink(deflater);
            if (!write_nodes(doc, children[starts[r]], starts[r + 1] < children.size() ? children[starts[r + 1]] : nullptr,
                             sink))
                written = false;
            ranges[r] = deflater.finish(false);
        }
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads && std::size_t(t) < range_count; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread& t : workers)
        t.join();
    if (!written.load())
        return std::nullopt;

    DeflatedPart part;
    {
        ChunkedDeflater head(1);
        head.write(outside.bytes.constData(), at);
        part = head.finish(false);
    }
    for (DeflatedPart& r : ranges)
        append_part(part, std::move(r));
    ChunkedDeflater tail(1);
    tail.write(outside.bytes.constData() + at, outside.bytes.size() - at);
    append_part(part, tail.finish(true));
    return part;
}

}  // namespace

DeflatedPart deflate_xml(xmlDocPtr doc)
{
    const int threads = deflate_threads();
    if (std::optional<DeflatedPart> part = deflate_xml_in_ranges(doc, threads))
        return std::move(*part);
    {
        ChunkedDeflater deflater(threads);
        DeflaterSink sink(deflater);
        if (write_document(doc, sink))
            return deflater.finish();
        deflater.finish();  // thrown away: libxml2 writes the part
    }
    ChunkedDeflater deflater(threads);
    const bool saved = save_document(doc, write_to_deflater, &deflater);
    DeflatedPart part = deflater.finish();
    if (!saved)
        part.ok = false;
    return part;
}

}  // namespace docx::detail

namespace docx {

int worker_threads() { return detail::deflate_threads(); }

}  // namespace docx
