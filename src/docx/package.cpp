#include "docx/package.h"

#include "docx/errors.h"
#include "docx/namespaces.h"
#include "docx/node_pool.h"
#include "docx/part_deflate.h"
#include "docx/part_parse.h"
#include "docx/part_state.h"
#include "docx/xml_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <ctime>
#include <memory>
#include <cstring>
#include <string_view>

namespace docx {

namespace {

inline const xmlChar* xstr(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

const char* const CONTENT_TYPES = "[Content_Types].xml";

// No part of a package may reach outside it: every external entity or DTD
// request is refused, whatever the parser options say.
xmlParserInputPtr refuse_external_entity(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

void init_libxml_once()
{
    static const bool done = [] {
        detail::install_node_pool();
        xmlInitParser();
        xmlSetExternalEntityLoader(refuse_external_entity);
        return true;
    }();
    (void)done;
}

void silent_error(void*, const char*, ...) {}

// Whether the text holds a document type or entity declaration. One pass
// over the text looking for the rare '!' (a comment, a CDATA section or a
// declaration opens with "<!"), not one search per keyword.
bool has_declaration(const QByteArray& bytes)
{
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    for (const char* p = begin; p < end;) {
        const char* bang = static_cast<const char*>(std::memchr(p, '!', std::size_t(end - p)));
        if (!bang)
            return false;
        if (bang > begin && bang[-1] == '<') {
            const std::string_view rest(bang + 1, std::size_t(end - bang - 1));
            if (rest.substr(0, 7) == "DOCTYPE" || rest.substr(0, 6) == "ENTITY")
                return true;
        }
        p = bang + 1;
    }
    return false;
}

quint32 le(const char* p, int n)
{
    quint32 v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | quint8(p[i]);
    return v;
}

// The entry names exactly as the central directory stores them. libzip
// replaces a name by the one in a Unicode-path extra field; other readers
// (and Word) go by the stored name, so the package is read and written by
// it. Empty when the directory cannot be walked (libzip's names are used then).
QStringList stored_names(const QByteArray& bytes, qint64 expected)
{
    const char* data = bytes.constData();
    const qint64 size = bytes.size();
    qint64 eocd = -1;
    for (qint64 pos = size - 22; pos >= 0 && pos >= size - 22 - 65535; --pos)
        if (le(data + pos, 4) == 0x06054b50u) {
            eocd = pos;
            break;
        }
    if (eocd < 0)
        return {};
    const qint64 count = le(data + eocd + 10, 2);
    const qint64 offset = le(data + eocd + 16, 4);
    if (count != expected || offset >= size)
        return {};
    QStringList names;
    qint64 pos = offset;
    for (qint64 i = 0; i < count; ++i) {
        if (pos + 46 > size || le(data + pos, 4) != 0x02014b50u)
            return {};
        const qint64 name_len = le(data + pos + 28, 2);
        const qint64 extra_len = le(data + pos + 30, 2);
        const qint64 comment_len = le(data + pos + 32, 2);
        if (pos + 46 + name_len > size)
            return {};
        names << QString::fromUtf8(data + pos + 46, int(name_len));
        pos += 46 + name_len + extra_len + comment_len;
    }
    return names;
}

// A ZIP source of data deflated beforehand: its stat gives the method,
// both sizes and the CRC, so libzip copies the bytes as they are.
struct DeflatedSource {
    detail::DeflatedPart part;
    std::size_t chunk = 0;
    qsizetype offset = 0;
    std::time_t mtime = std::time(nullptr);
    zip_error_t error;
};

zip_int64_t deflated_source_callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* s = static_cast<DeflatedSource*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        s->chunk = 0;
        s->offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        zip_uint64_t done = 0;
        char* to = static_cast<char*>(data);
        while (done < len && s->chunk < s->part.chunks.size()) {
            const QByteArray& c = s->part.chunks[s->chunk];
            const zip_uint64_t n = std::min<zip_uint64_t>(len - done, zip_uint64_t(c.size() - s->offset));
            std::memcpy(to + done, c.constData() + s->offset, n);
            done += n;
            s->offset += qsizetype(n);
            if (s->offset == c.size()) {
                // Copied into the archive: the chunk is no longer needed.
                s->part.chunks[s->chunk] = QByteArray();
                ++s->chunk;
                s->offset = 0;
            }
        }
        return zip_int64_t(done);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                    ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
        st->size = s->part.size;
        st->comp_size = s->part.compressed_size;
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->crc = s->part.crc;
        st->mtime = s->mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&s->error);
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Takes the part; null (and the part freed) when libzip cannot make the source.
zip_source_t* deflated_source(zip_t* z, detail::DeflatedPart part)
{
    auto* s = new DeflatedSource;
    s->part = std::move(part);
    zip_error_init(&s->error);
    zip_source_t* src = zip_source_function(z, deflated_source_callback, s);
    if (!src) {
        zip_error_fini(&s->error);
        delete s;
    }
    return src;
}

QString zip_error_text(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    QString s = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return s;
}

}  // namespace

struct Package::Impl {
    struct Entry {
        QString name;
        zip_int64_t index = -1;  // -1: added by the program
        qint64 size = 0;
        bool loaded = false;
        bool raw_replaced = false;
        QByteArray raw;  // inflated bytes once loaded (or the replacement)
        xmlDocPtr doc = nullptr;
        // Freed only after `doc`: the text nodes its attributes share
        // belong to it (shared_values.h).
        std::unique_ptr<detail::PartState> state;
    };

    QByteArray bytes;
    QString name;
    zip_source_t* source = nullptr;
    zip_t* zip = nullptr;
    std::vector<Entry> entries;
    QHash<QString, int> by_name;

    libdeflate_decompressor* decompressor = nullptr;

    ~Impl()
    {
        if (decompressor)
            libdeflate_free_decompressor(decompressor);
        for (Entry& e : entries)
            if (e.doc)
                xmlFreeDoc(e.doc);
        if (zip)
            zip_discard(zip);  // also frees the source
    }

    Entry* find(const QString& part)
    {
        auto it = by_name.find(part);
        return it == by_name.end() ? nullptr : &entries[*it];
    }

    const QByteArray& load(Entry& e)
    {
        if (e.loaded)
            return e.raw;
        zip_stat_t st;
        zip_stat_init(&st);
        const bool deflated = zip_stat_index(zip, zip_uint64_t(e.index), 0, &st) == 0 &&
                              (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE &&
                              (st.valid & ZIP_STAT_COMP_SIZE) && (st.valid & ZIP_STAT_CRC) &&
                              !((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) &&
                              st.comp_size <= zip_uint64_t(limits::MAX_PACKAGE_SIZE);
        e.raw = deflated ? inflate_whole(e, st) : inflate_streamed(e);
        e.loaded = true;
        return e.raw;
    }

    // A deflated entry inflated in one call (libdeflate, several times
    // faster than a stream): its compressed bytes are read as they are and
    // must inflate to exactly the recorded size and CRC.
    QByteArray inflate_whole(const Entry& e, const zip_stat_t& st)
    {
        const QString damaged = QStringLiteral("文档部件 %1 已损坏（数据不完整或校验失败）").arg(e.name);
        zip_file_t* f = zip_fopen_index(zip, zip_uint64_t(e.index), ZIP_FL_COMPRESSED);
        if (!f)
            throw PackageError(QStringLiteral("文档部件 %1 已损坏，无法读取").arg(e.name));
        QByteArray compressed;
        compressed.resize(qsizetype(st.comp_size));
        zip_uint64_t got = 0;
        while (got < st.comp_size) {
            const zip_int64_t n = zip_fread(f, compressed.data() + got, st.comp_size - got);
            if (n <= 0)
                break;
            got += zip_uint64_t(n);
        }
        zip_fclose(f);
        if (got != st.comp_size)
            throw PackageError(damaged);
        QByteArray data;
        data.resize(qsizetype(e.size));
        if (!decompressor)
            decompressor = libdeflate_alloc_decompressor();
        if (!decompressor)
            throw std::bad_alloc();
        std::size_t out = 0;
        const libdeflate_result r = libdeflate_deflate_decompress(decompressor, compressed.constData(),
                                                                  std::size_t(compressed.size()), data.data(),
                                                                  std::size_t(data.size()), &out);
        if (r != LIBDEFLATE_SUCCESS || out != std::size_t(e.size) ||
            libdeflate_crc32(0, data.constData(), out) != std::uint32_t(st.crc))
            throw PackageError(damaged);
        return data;
    }

    QByteArray inflate_streamed(const Entry& e)
    {
        zip_file_t* f = zip_fopen_index(zip, zip_uint64_t(e.index), 0);
        if (!f)
            throw PackageError(QStringLiteral("文档部件 %1 已损坏，无法读取").arg(e.name));
        QByteArray data;
        data.resize(qsizetype(e.size));
        qint64 got = 0;
        while (got < e.size) {
            const zip_int64_t n = zip_fread(f, data.data() + got, zip_uint64_t(e.size - got));
            if (n <= 0)
                break;
            got += n;
        }
        // One more read reaches the end of the stream, where libzip checks
        // the CRC; it must give 0 (nothing more, checksum right).
        char extra;
        const bool bad_end = got == e.size && zip_fread(f, &extra, 1) != 0;
        zip_fclose(f);
        if (got != e.size || bad_end)
            throw PackageError(QStringLiteral("文档部件 %1 已损坏（数据不完整或校验失败）").arg(e.name));
        return data;
    }

    bool changed(const Entry& e) const { return e.raw_replaced || (e.state && e.state->changed) || e.index < 0; }
};

Package::Package() : d(std::make_unique<Impl>()) {}
Package::~Package() = default;

std::unique_ptr<Package> Package::from_bytes(QByteArray bytes, const QString& name)
{
    init_libxml_once();
    static const char OLE_MAGIC[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (bytes.size() >= 8 && std::memcmp(bytes.constData(), OLE_MAGIC, 8) == 0)
        throw EncryptedDocumentError(
            QStringLiteral("文件已加密（受密码保护）或是旧版 Word 格式，无法读取；请在 Word 中取消密码并另存为 .docx"));
    if (bytes.size() > limits::MAX_PACKAGE_SIZE)
        throw PackageError(QStringLiteral("文件过大（超过 %1 MB），无法处理").arg(limits::MAX_PACKAGE_SIZE >> 20));
    if (bytes.size() < 22 || !bytes.startsWith("PK"))
        throw PackageError(QStringLiteral("文件不是有效的 Word 文档（不是 ZIP 压缩包）"));

    std::unique_ptr<Package> pkg(new Package());
    Impl& d = *pkg->d;
    d.bytes = std::move(bytes);
    d.name = name;
    zip_error_t err;
    zip_error_init(&err);
    d.source = zip_source_buffer_create(d.bytes.constData(), zip_uint64_t(d.bytes.size()), 0, &err);
    if (!d.source)
        throw PackageError(QStringLiteral("无法读取文件"));
    d.zip = zip_open_from_source(d.source, ZIP_RDONLY, &err);
    if (!d.zip) {
        const int code = zip_error_code_zip(&err);
        zip_source_free(d.source);
        d.source = nullptr;
        zip_error_fini(&err);
        throw PackageError(QStringLiteral("文件已损坏，不是完整的 ZIP 压缩包（%1）").arg(zip_error_text(code)));
    }
    zip_error_fini(&err);

    const zip_int64_t count = zip_get_num_entries(d.zip, 0);
    if (count < 0 || count > limits::MAX_ENTRIES)
        throw PackageError(QStringLiteral("文件包含的部件过多，已拒绝"));
    qint64 total = 0;
    d.entries.reserve(size_t(count));
    const QStringList stored = stored_names(d.bytes, count);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(d.zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            throw PackageError(QStringLiteral("文件已损坏（ZIP 目录无效）"));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            throw EncryptedDocumentError(QStringLiteral("文件已加密，无法读取"));
        const qint64 size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        if (size > limits::MAX_ENTRY_SIZE || size < 0)
            throw PackageError(QStringLiteral("文档部件 %1 解压后过大，已拒绝（可能是压缩炸弹）").arg(QString::fromUtf8(st.name)));
        total += size;
        if (total > limits::MAX_TOTAL_SIZE)
            throw PackageError(QStringLiteral("文件解压后总大小过大，已拒绝（可能是压缩炸弹）"));
        Impl::Entry e;
        e.name = stored.isEmpty() ? QString::fromUtf8(st.name) : stored[int(i)];
        e.index = i;
        e.size = size;
        if (!d.by_name.contains(e.name))
            d.by_name.insert(e.name, int(d.entries.size()));
        d.entries.push_back(std::move(e));
    }
    return pkg;
}

namespace {

// A new, empty archive that is written into memory (`buffer`, kept for
// read_archive_bytes after zip_close).
zip_t* open_memory_archive(zip_source_t*& buffer)
{
    zip_error_t err;
    zip_error_init(&err);
    buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!buffer) {
        zip_error_fini(&err);
        throw SaveError(QStringLiteral("内存不足，无法写入文档"));
    }
    zip_source_keep(buffer);
    zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &err);
    zip_error_fini(&err);
    if (!z) {
        zip_source_free(buffer);
        throw SaveError(QStringLiteral("无法写入文档"));
    }
    return z;
}

// The bytes of a closed memory archive; frees its buffer.
QByteArray read_archive_bytes(zip_source_t* buffer)
{
    QByteArray out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer, &st) != 0 || zip_source_open(buffer) != 0) {
        zip_source_free(buffer);
        throw SaveError(QStringLiteral("无法写入文档"));
    }
    out.resize(qsizetype(st.size));
    const zip_int64_t n = zip_source_read(buffer, out.data(), st.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    if (n != zip_int64_t(st.size))
        throw SaveError(QStringLiteral("无法写入文档"));
    return out;
}

}  // namespace

QByteArray Package::write_zip(const QList<QPair<QString, QByteArray>>& entries)
{
    zip_source_t* src = nullptr;
    zip_t* z = open_memory_archive(src);
    for (const auto& [name, data] : entries) {
        zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t idx = zip_file_add(z, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(s);
            zip_discard(z);
            zip_source_free(src);
            throw SaveError(QStringLiteral("无法写入部件 %1").arg(name));
        }
        zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_DEFLATE, 6);
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        zip_source_free(src);
        throw SaveError(QStringLiteral("无法写入压缩包"));
    }
    return read_archive_bytes(src);
}

bool Package::has_part(const QString& name) const { return d->by_name.contains(name); }

QStringList Package::part_names() const
{
    QStringList out;
    for (const auto& e : d->entries)
        out << e.name;
    return out;
}

QByteArray Package::part_bytes(const QString& name)
{
    Impl::Entry* e = d->find(name);
    if (!e)
        return {};
    if (e->doc && e->state && e->state->changed)
        return serialise_xml(e->doc);
    return d->load(*e);
}

namespace {

struct MemoryReader {
    const char* next;
    const char* end;
};

int read_memory(void* context, char* buffer, int len)
{
    auto* r = static_cast<MemoryReader*>(context);
    const int n = int(std::min<std::ptrdiff_t>(len, r->end - r->next));
    std::memcpy(buffer, r->next, std::size_t(n));
    r->next += n;
    return n;
}

}  // namespace

xmlDocPtr Package::parse_xml(const QByteArray& bytes, const QString& part_name)
{
    init_libxml_once();
    // The format forbids document type declarations; refusing them outright
    // rules out entity expansion and external entities.
    if (has_declaration(bytes))
        throw XmlError(QStringLiteral("文档部件 %1 含有文档类型声明（DTD），出于安全原因已拒绝").arg(part_name));
    xmlSetGenericErrorFunc(nullptr, silent_error);
    const QByteArray url = part_name.toUtf8();
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
    // A large main part is parsed in runs on several threads where allowed;
    // whatever cannot be done so is parsed whole.
    xmlDocPtr doc = detail::parse_in_pieces(bytes, url.constData(), options, detail::deflate_threads());
    if (!doc) {
        // Read through a callback: from memory libxml2 first copies the whole
        // part into a buffer of its own (for a large main part the largest
        // allocation of an open); through a callback it holds a few
        // kilobytes at a time and drops them once parsed.
        MemoryReader reader{bytes.constData(), bytes.constData() + bytes.size()};
        doc = xmlReadIO(read_memory, nullptr, &reader, url.constData(), nullptr, options);
    }
    if (!doc || !xmlDocGetRootElement(doc)) {
        if (doc)
            xmlFreeDoc(doc);
        throw XmlError(QStringLiteral("文档部件 %1 不是有效的 XML，文件可能已损坏").arg(part_name));
    }
    if (doc->intSubset || doc->extSubset) {
        xmlFreeDoc(doc);
        throw XmlError(QStringLiteral("文档部件 %1 含有文档类型声明（DTD），出于安全原因已拒绝").arg(part_name));
    }
    return doc;
}

namespace {

struct OutlineState {
    Package::XmlOutline outline;
    int depth = 0;
    bool has_root = false;
    bool has_dtd = false;
};

void outline_start(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar* uri, int, const xmlChar**, int,
                   int, const xmlChar**)
{
    auto* s = static_cast<OutlineState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    if (s->depth == 0) {
        s->has_root = true;
        s->outline.root_namespace = uri ? QByteArray(reinterpret_cast<const char*>(uri)) : QByteArray();
        s->outline.root_name = reinterpret_cast<const char*>(local);
    } else if (s->depth == 1) {
        QByteArray name = "{" + QByteArray(uri ? reinterpret_cast<const char*>(uri) : "") + "}" +
                          reinterpret_cast<const char*>(local);
        s->outline.child_names.insert(name);
    }
    ++s->depth;
}

void outline_end(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    --static_cast<OutlineState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private)->depth;
}

void outline_dtd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    static_cast<OutlineState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private)->has_dtd = true;
}

}  // namespace

Package::XmlOutline Package::xml_outline(const QString& name)
{
    Impl::Entry* e = d->find(name);
    if (!e)
        return {};
    if (e->doc) {
        XmlOutline outline;
        xmlNodePtr root = xmlDocGetRootElement(e->doc);
        outline.root_namespace = root->ns && root->ns->href ? QByteArray(reinterpret_cast<const char*>(root->ns->href)) : QByteArray();
        outline.root_name = reinterpret_cast<const char*>(root->name);
        for (xmlNodePtr c = root->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                outline.child_names.insert("{" + QByteArray(c->ns && c->ns->href ? reinterpret_cast<const char*>(c->ns->href) : "") +
                                           "}" + reinterpret_cast<const char*>(c->name));
        return outline;
    }
    const bool was_loaded = e->loaded;
    const QByteArray bytes = d->load(*e);
    if (!was_loaded && e->index >= 0) {
        e->raw = QByteArray();
        e->loaded = false;
    }
    if (has_declaration(bytes))
        throw XmlError(QStringLiteral("文档部件 %1 含有文档类型声明（DTD），出于安全原因已拒绝").arg(name));
    init_libxml_once();
    xmlSetGenericErrorFunc(nullptr, silent_error);
    OutlineState state;
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(bytes.constData(), int(bytes.size()));
    if (!ctxt)
        throw XmlError(QStringLiteral("文档部件 %1 不是有效的 XML，文件可能已损坏").arg(name));
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof(sax));
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = outline_start;
    sax.endElementNs = outline_end;
    sax.internalSubset = outline_dtd;
    sax.externalSubset = outline_dtd;
    // The context's own handler is replaced; libxml2 frees ours, so it is a copy.
    xmlFree(ctxt->sax);
    ctxt->sax = static_cast<xmlSAXHandler*>(xmlMalloc(sizeof(xmlSAXHandler)));
    std::memcpy(ctxt->sax, &sax, sizeof(sax));
    ctxt->userData = ctxt;
    ctxt->_private = &state;
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlParseDocument(ctxt);
    const bool well_formed = ctxt->wellFormed != 0;
    xmlFreeParserCtxt(ctxt);
    if (!well_formed || !state.has_root)
        throw XmlError(QStringLiteral("文档部件 %1 不是有效的 XML，文件可能已损坏").arg(name));
    if (state.has_dtd)
        throw XmlError(QStringLiteral("文档部件 %1 含有文档类型声明（DTD），出于安全原因已拒绝").arg(name));
    return std::move(state.outline);
}

namespace {

class BytesSink : public detail::XmlSink {
public:
    void write(const char* data, std::size_t len) override { bytes.append(data, qsizetype(len)); }
    QByteArray bytes;
};

}  // namespace

QByteArray Package::serialise_xml(xmlDocPtr doc)
{
    BytesSink sink;
    if (detail::write_document(doc, sink))
        return std::move(sink.bytes);
    xmlChar* buf = nullptr;
    int len = 0;
    xmlDocDumpMemoryEnc(doc, &buf, &len, "UTF-8");
    QByteArray out(reinterpret_cast<const char*>(buf), len);
    xmlFree(buf);
    return out;
}

Element Package::xml_root(const QString& name)
{
    Impl::Entry* e = d->find(name);
    if (!e)
        return {};
    if (!e->doc) {
        const QByteArray& raw = d->load(*e);
        e->doc = parse_xml(raw, name);
        e->state = std::make_unique<detail::PartState>();
        e->doc->_private = e->state.get();
        e->state->shared_values.share_all(e->doc);
        // The inflated bytes are no longer needed: an unchanged part is
        // copied from the source archive, a changed one is serialised.
        if (e->index >= 0) {
            e->raw = QByteArray();
            e->loaded = false;
        }
    }
    return Element(xmlDocGetRootElement(e->doc));
}

namespace {

Element content_types_root(Package& p)
{
    Element root = p.xml_root(QString::fromLatin1(CONTENT_TYPES));
    if (!root)
        throw PackageError(QStringLiteral("文档缺少内容类型清单 [Content_Types].xml"));
    return root;
}

}  // namespace

Element Package::add_xml_part(const QString& name, xmlDocPtr doc, const QString& content_type)
{
    Impl::Entry* e = d->find(name);
    if (!e) {
        d->by_name.insert(name, int(d->entries.size()));
        d->entries.emplace_back();
        e = &d->entries.back();
        e->name = name;
    }
    if (e->doc)
        xmlFreeDoc(e->doc);
    e->doc = doc;
    if (!doc->URL)
        doc->URL = xmlStrdup(xstr(name.toUtf8().constData()));
    e->state = std::make_unique<detail::PartState>();
    e->state->changed = true;
    doc->_private = e->state.get();
    e->raw_replaced = true;
    e->loaded = false;

    if (!content_type.isEmpty()) {
        Element types = content_types_root(*this);
        const QString part_name = QLatin1Char('/') + name;
        Element override_el;
        for (Element o : types.children("ct:Override"))
            if (o.attr("PartName").compare(part_name, Qt::CaseInsensitive) == 0)
                override_el = o;
        if (!override_el)
            override_el = types.append_child("ct:Override");
        override_el.set_attr("PartName", part_name);
        override_el.set_attr("ContentType", content_type);
    }
    return Element(xmlDocGetRootElement(doc));
}

void Package::add_raw_part(const QString& name, const QByteArray& bytes)
{
    Impl::Entry* e = d->find(name);
    if (!e) {
        d->by_name.insert(name, int(d->entries.size()));
        d->entries.emplace_back();
        e = &d->entries.back();
        e->name = name;
    }
    if (e->doc) {
        xmlFreeDoc(e->doc);
        e->doc = nullptr;
        e->state.reset();
    }
    e->raw = bytes;
    e->loaded = true;
    e->raw_replaced = true;
}

QString Package::rels_part_for(const QString& part_name)
{
    if (part_name.isEmpty())
        return QStringLiteral("_rels/.rels");
    const int slash = int(part_name.lastIndexOf(QLatin1Char('/')));
    const QString dir = slash < 0 ? QString() : part_name.left(slash + 1);
    return dir + QStringLiteral("_rels/") + part_name.mid(slash + 1) + QStringLiteral(".rels");
}

QString Package::resolve_target(const QString& source_part, const QString& target)
{
    QString t = QUrl::fromPercentEncoding(target.toUtf8());
    QString path;
    if (t.startsWith(QLatin1Char('/'))) {
        path = t.mid(1);
    } else {
        const int slash = int(source_part.lastIndexOf(QLatin1Char('/')));
        path = (slash < 0 ? QString() : source_part.left(slash + 1)) + t;
    }
    QStringList out;
    for (const QString& seg : path.split(QLatin1Char('/'))) {
        if (seg.isEmpty() || seg == QLatin1String("."))
            continue;
        if (seg == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out << seg;
    }
    return out.join(QLatin1Char('/'));
}

std::vector<Relationship> Package::relationships(const QString& source_part)
{
    std::vector<Relationship> out;
    Element root = xml_root(rels_part_for(source_part));
    for (Element r : root.children("rel:Relationship")) {
        Relationship rel;
        rel.id = r.attr("Id");
        rel.type = r.attr("Type");
        rel.target = r.attr("Target");
        rel.external = r.attr("TargetMode").compare(QLatin1String("External"), Qt::CaseInsensitive) == 0;
        if (!rel.external)
            rel.target_part = resolve_target(source_part, rel.target);
        out.push_back(rel);
    }
    return out;
}

std::optional<Relationship> Package::relationship(const QString& source_part, const QString& id)
{
    for (const Relationship& r : relationships(source_part))
        if (r.id == id)
            return r;
    return std::nullopt;
}

std::optional<Relationship> Package::first_relationship_of_type(const QString& source_part, const QString& type)
{
    for (const Relationship& r : relationships(source_part))
        if (r.type == type)
            return r;
    return std::nullopt;
}

QString Package::add_relationship(const QString& source_part, const QString& type, const QString& target_part)
{
    const QString rels_name = rels_part_for(source_part);
    Element root = xml_root(rels_name);
    if (!root) {
        xmlDocPtr doc = xmlNewDoc(xstr("1.0"));
        xmlNodePtr r = xmlNewDocNode(doc, nullptr, xstr("Relationships"), nullptr);
        xmlDocSetRootElement(doc, r);
        xmlSetNs(r, xmlNewNs(r, xstr(ns::PKG_REL), nullptr));
        doc->standalone = 1;
        doc->encoding = xmlStrdup(xstr("UTF-8"));
        root = add_xml_part(rels_name, doc, QString());
    }
    QSet<QString> ids;
    for (Element r : root.children("rel:Relationship"))
        ids.insert(r.attr("Id"));
    int n = int(ids.size()) + 1;
    QString id;
    do {
        id = QStringLiteral("rId%1").arg(n++);
    } while (ids.contains(id));

    // Targets are written relative to the source part's folder.
    const int slash = int(source_part.lastIndexOf(QLatin1Char('/')));
    const QString base = slash < 0 ? QString() : source_part.left(slash + 1);
    QString target = target_part;
    if (!base.isEmpty() && target.startsWith(base))
        target = target.mid(base.size());
    else if (!base.isEmpty())
        target = QLatin1Char('/') + target_part;

    Element rel = root.append_child("rel:Relationship");
    rel.set_attr("Id", id);
    rel.set_attr("Type", type);
    rel.set_attr("Target", target);
    return id;
}

QString Package::unused_part_name(const QString& pattern) const
{
    QSet<QString> lower;
    for (const auto& e : d->entries)
        lower.insert(e.name.toLower());
    for (int n = 1;; ++n) {
        const QString name = pattern.arg(n);
        if (!lower.contains(name.toLower()))
            return name;
    }
}

namespace {

QString guessed_content_type(const QString& name)
{
    const QString ext = name.contains(QLatin1Char('.')) ? name.section(QLatin1Char('.'), -1).toLower() : QString();
    static const QHash<QString, QString> types = {
        {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
        {"xml", "application/xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"emf", "image/x-emf"},
        {"wmf", "image/x-wmf"},
        {"svg", "image/svg+xml"},
        {"bin", "application/vnd.openxmlformats-officedocument.oleObject"},
    };
    return types.value(ext, QStringLiteral("application/octet-stream"));
}

}  // namespace

void Package::repair_bookkeeping()
{
    // Some writers leave the package's bookkeeping inconsistent: a content
    // type for a part that is not there, a part without a content type, a
    // relationship to a missing part. Word repairs such files on opening
    // (with a warning); the saved result is made consistent instead. Only
    // the content-type list and the affected relationship parts change.
    Element types = xml_root(QString::fromLatin1(CONTENT_TYPES));
    if (!types)
        return;
    QSet<QString> names;
    for (const auto& e : d->entries)
        names.insert(e.name);
    QSet<QString> defaults;
    QSet<QString> overridden;
    for (Element c = types.first_child(); c;) {
        Element next = c.next();
        if (c.is("ct:Default")) {
            defaults.insert(c.attr("Extension").toLower());
        } else if (c.is("ct:Override")) {
            const QString part = c.attr("PartName").mid(c.attr("PartName").startsWith(QLatin1Char('/')) ? 1 : 0);
            if (!names.contains(part))
                c.remove();
            else
                overridden.insert(part);
        }
        c = next;
    }
    for (const QString& name : names) {
        if (name == QLatin1String(CONTENT_TYPES) || name.endsWith(QLatin1Char('/')) || overridden.contains(name))
            continue;
        const QString ext = name.contains(QLatin1Char('.')) ? name.section(QLatin1Char('.'), -1).toLower() : QString();
        if (!ext.isEmpty() && name.section(QLatin1Char('/'), -1).contains(QLatin1Char('.')) && defaults.contains(ext))
            continue;
        Element o = types.append_child("ct:Override");
        o.set_attr("PartName", QLatin1Char('/') + name);
        o.set_attr("ContentType", guessed_content_type(name));
    }
    // A relationship to a missing part becomes an external link with the
    // same target, so the ids that the parts use stay valid.
    for (const QString& name : names) {
        if (!name.endsWith(QLatin1String(".rels")))
            continue;
        const int rels_dir = int(name.lastIndexOf(QLatin1String("_rels/")));
        if (rels_dir < 0)
            continue;
        const QString source_dir = name.left(rels_dir);
        Element root;
        try {
            root = xml_root(name);
        } catch (const DocxError&) {
            continue;
        }
        for (Element r : root.children("rel:Relationship")) {
            if (r.attr("TargetMode").compare(QLatin1String("External"), Qt::CaseInsensitive) == 0)
                continue;
            const QString target = r.attr("Target");
            const QString raw = target.startsWith(QLatin1Char('/'))
                                    ? target.mid(1)
                                    : QDir::cleanPath(source_dir + target);
            const QString decoded = resolve_target(source_dir + QStringLiteral("x"), target);
            if (!names.contains(raw) && !names.contains(decoded))
                r.set_attr("TargetMode", QStringLiteral("External"));
        }
    }
}

QByteArray Package::save_to_bytes()
{
    repair_bookkeeping();
    bool any = false;
    for (const auto& e : d->entries)
        any = any || d->changed(e);
    if (!any)
        return d->bytes;

    // An entry copied as it is must be sound: a damaged one would make the
    // result as unreadable as its source.
    for (auto& e : d->entries)
        if (!d->changed(e) && !e.doc && !e.loaded && e.index >= 0) {
            d->load(e);
            e.raw = QByteArray();
            e.loaded = false;
        }
    // What the caches over the parts hold can be read again; the memory is
    // better spent on the serialised parts.
    for (auto& e : d->entries)
        if (e.state)
            e.state->forget_all();
    // A fresh archive: unchanged entries are copied compressed, exactly as
    // they were; changed and new ones are deflated from their new content.
    zip_source_t* src = nullptr;
    zip_t* z = open_memory_archive(src);
    // Changed parts are serialised straight into the compressor; only
    // their deflated bytes wait for zip_close.
    auto fail = [&](const QString& msg) {
        zip_discard(z);
        zip_source_free(src);
        throw SaveError(msg);
    };
    QSet<QString> written;
    for (auto& e : d->entries) {
        if (written.contains(e.name))
            continue;  // a repeated name: the first entry wins
        written.insert(e.name);
        const bool changed = d->changed(e);
        zip_source_t* s = nullptr;
        if (changed) {
            detail::DeflatedPart part = e.doc ? detail::deflate_xml(e.doc) : detail::deflate_bytes(e.raw);
            if (!part.ok)
                fail(QStringLiteral("无法写入部件 %1").arg(e.name));
            s = deflated_source(z, std::move(part));
        } else {
            s = zip_source_zip(z, d->zip, zip_uint64_t(e.index), 0, 0, -1);
        }
        if (!s)
            fail(QStringLiteral("无法写入部件 %1").arg(e.name));
        const zip_int64_t idx = zip_file_add(z, e.name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(s);
            fail(QStringLiteral("无法写入部件 %1").arg(e.name));
        }
        if (!changed) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(d->zip, zip_uint64_t(e.index), 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME))
                zip_file_set_mtime(z, zip_uint64_t(idx), st.mtime, 0);
        }
    }
    if (zip_close(z) != 0)
        fail(QStringLiteral("无法写入文档：%1").arg(QString::fromUtf8(zip_strerror(z))));

    return read_archive_bytes(src);
}

void Package::save(const QString& path)
{
    const QByteArray bytes = save_to_bytes();
    // Written whole beside the target, then renamed over it: a reader sees
    // the old file or the new one, and a failed or interrupted save leaves
    // neither a changed target nor a temporary file.
    NewFile file(QFileInfo(path).path());
    file.write(bytes);
    file.commit_replacing(path);
}

QString Package::save_new(const NameSequence& names)
{
    return write_new_file(names, save_to_bytes());
}

}  // namespace docx
