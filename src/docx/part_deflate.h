#pragma once
// Deflating a serialised XML part for the ZIP writer. The serialiser writes
// straight into fixed-size chunks; each full chunk is deflated (on worker
// threads where allowed) while the serialiser goes on, so neither the whole
// serialised part nor one buffer of its size is ever held. The chunks are
// raw deflate streams ended by a flush to a byte boundary, each primed with
// the last 32 KiB of the chunk before it, so their concatenation is one
// deflate stream of nearly the ratio of a single pass.

#include <QByteArray>

#include <libxml/tree.h>

#include <cstdint>
#include <vector>

namespace docx::detail {

struct DeflatedPart {
    std::vector<QByteArray> chunks;  // raw deflate data, in order
    std::uint64_t size = 0;          // inflated size
    std::uint64_t compressed_size = 0;
    std::uint32_t crc = 0;
    bool ok = true;
};

// Deflates `data` (zlib's fastest level).
DeflatedPart deflate_bytes(const QByteArray& data);
// Serialises `doc` exactly as Package::serialise_xml does and deflates it
// on the way.
DeflatedPart deflate_xml(xmlDocPtr doc);

// How many threads the parse and the deflate of one part may use (at least
// 1). A batch that runs several files at once sets 1; otherwise the
// cores the process may run on (at most 8).
void set_deflate_threads(int threads);
int deflate_threads();

}  // namespace docx::detail
