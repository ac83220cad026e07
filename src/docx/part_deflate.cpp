#include "docx/part_deflate.h"

#include <libxml/encoding.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <future>
#include <thread>

namespace docx::detail {

namespace {

constexpr int LEVEL = 6;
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
    out.crc = std::uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(input.constData()), size_t(input.size())));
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

    DeflatedPart finish()
    {
        submit(true);
        while (!pending_.empty())
            collect();
        return std::move(result_);
    }

private:
    void submit(bool last)
    {
        QByteArray dictionary = previous_tail_;
        previous_tail_ = current_.right(WINDOW);
        QByteArray input = std::move(current_);
        current_ = QByteArray();
        if (!last)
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
    return std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
}

DeflatedPart deflate_bytes(const QByteArray& data)
{
    ChunkedDeflater deflater(deflate_threads());
    deflater.write(data.constData(), data.size());
    return deflater.finish();
}

DeflatedPart deflate_xml(xmlDocPtr doc)
{
    ChunkedDeflater deflater(deflate_threads());
    // The same output as xmlDocDumpMemoryEnc(doc, ..., "UTF-8"): the
    // document dumped as XML through the UTF-8 encoder, without formatting.
    xmlCharEncodingHandlerPtr encoder = xmlFindCharEncodingHandler("UTF-8");
    xmlOutputBufferPtr out = xmlOutputBufferCreateIO(write_to_deflater, close_deflater, &deflater, encoder);
    if (!out) {
        DeflatedPart failed;
        failed.ok = false;
        return failed;
    }
    const int written = xmlSaveFileTo(out, doc, "UTF-8");  // closes `out`
    DeflatedPart part = deflater.finish();
    if (written < 0)
        part.ok = false;
    return part;
}

}  // namespace docx::detail
