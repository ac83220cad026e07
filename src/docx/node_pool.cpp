#include "docx/node_pool.h"

#include <libxml/xmlmemory.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace docx::detail {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// Block sizes 8, 16, … 128 bytes: the structures libxml2 allocates need no
// more than pointer alignment (it reaches them through function pointers,
// so the compiler assumes nothing of the C library's 16).
constexpr std::size_t GRAIN = 8;
constexpr std::size_t LARGEST = 128;
constexpr std::size_t CLASSES = LARGEST / GRAIN;
// Address space reserved per size, not memory: pages become memory when a
// block on them is first used. Smaller reservations are tried where the
// address space is limited.
constexpr std::size_t SPANS[] = {std::size_t(4) << 30, std::size_t(512) << 20, std::size_t(64) << 20};
constexpr std::size_t COMMIT_STEP = std::size_t(2) << 20;  // made usable at a time
constexpr std::size_t CARVE = std::size_t(64) << 10;       // bytes a thread takes from a region at a time
constexpr std::size_t KEEP = 2048;                         // free blocks a thread keeps per size
// After the sized regions, one for lasting blocks: libxml2's free leaves
// them alone; pool_release_lasting frees them.
constexpr std::size_t LASTING = CLASSES;
constexpr std::size_t LASTING_SIZE = LARGEST;

struct FreeBlock {
    FreeBlock* next;
};

struct Batch {
    FreeBlock* head;
    FreeBlock* tail;
    std::size_t count;
};

struct Region {
    char* next = nullptr;       // first byte not yet carved
    char* committed = nullptr;  // first byte not yet usable
    char* limit = nullptr;
    std::vector<Batch> batches;  // free blocks handed back by threads
    // The uncarved rest of pieces threads took, handed back untouched (a
    // page of it becomes memory only once a block on it is used).
    std::vector<std::pair<char*, char*>> pieces;
};

struct Pool {
    char* begin = nullptr;
    char* end = nullptr;
    unsigned shift = 0;  // log2 of a region's size
    std::mutex lock;
    Region regions[CLASSES + 1];
    FreeBlock* lasting_free = nullptr;  // released lasting blocks (under the lock)
};

Pool& pool()
{
    static Pool* const p = [] {
        auto* made = new Pool;  // never destroyed: blocks may be freed during exit
        for (std::size_t span : SPANS) {
            const std::size_t regions = CLASSES + 1;
            void* at = mmap(nullptr, span * regions, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (at == MAP_FAILED)
                continue;
            made->begin = static_cast<char*>(at);
            made->end = made->begin + span * regions;
            while ((std::size_t(1) << made->shift) < span)
                ++made->shift;
            for (std::size_t c = 0; c < regions; ++c) {
                Region& r = made->regions[c];
                r.next = r.committed = made->begin + c * span;
                r.limit = r.next + span;
            }
            break;
        }
        return made;
    }();
    return *p;
}

// A thread's own free blocks and the rest of the piece it carves from, per
// size. Plain data, so that it stays usable after the thread's hand-back.
struct SizeCache {
    FreeBlock* head;
    FreeBlock* tail;  // valid while count > 0
    std::size_t count;
    char* carve;
    char* carve_end;
};

struct ThreadCache {
    SizeCache sizes[CLASSES];
    bool registered;
    bool gone;  // handed back: frees go straight to the common store
};

thread_local ThreadCache t_cache{};

inline std::size_t class_of_size(std::size_t size) { return (size - 1) / GRAIN; }
inline std::size_t block_size(std::size_t c) { return (c + 1) * GRAIN; }

inline std::size_t class_of_block(const Pool& p, const void* block)
{
    return std::size_t(static_cast<const char*>(block) - p.begin) >> p.shift;
}

void store_batch(Pool& p, std::size_t c, Batch batch)
{
    if (batch.count == 0)
        return;
    std::lock_guard<std::mutex> guard(p.lock);
    p.regions[c].batches.push_back(batch);
}

// Everything a thread holds goes to the common store when it ends.
void hand_back(ThreadCache& t)
{
    Pool& p = pool();
    for (std::size_t c = 0; c < CLASSES; ++c) {
        SizeCache& k = t.sizes[c];
        if (k.count > 0)
            store_batch(p, c, {k.head, k.tail, k.count});
        k.head = k.tail = nullptr;
        k.count = 0;
        if (std::size_t(k.carve_end - k.carve) >= block_size(c)) {
            std::lock_guard<std::mutex> guard(p.lock);
            p.regions[c].pieces.emplace_back(k.carve, k.carve_end);
        }
        k.carve = k.carve_end = nullptr;
    }
    t.gone = true;
}

struct HandBack {
    ~HandBack() { hand_back(t_cache); }
};

// `take` bytes more of a region, made usable as needed (under the lock);
// null when the region is used up.
char* carve_region(Region& r, std::size_t take)
{
    if (std::size_t(r.limit - r.next) < take)
        return nullptr;
    while (std::size_t(r.committed - r.next) < take) {
        const std::size_t step = std::min<std::size_t>(COMMIT_STEP, std::size_t(r.limit - r.committed));
        if (mprotect(r.committed, step, PROT_READ | PROT_WRITE) != 0)
            return nullptr;
        r.committed += step;
    }
    char* piece = r.next;
    r.next += take;
    return piece;
}

// The slow way to a block: a batch from the common store, else a new piece
// of the region. Null when the region is used up.
void* refill(std::size_t c)
{
    ThreadCache& t = t_cache;
    if (!t.registered && !t.gone) {
        t.registered = true;
        thread_local HandBack hand_back_at_exit;
        (void)hand_back_at_exit;
    }
    Pool& p = pool();
    SizeCache& k = t.sizes[c];
    const std::size_t bs = block_size(c);
    {
        std::lock_guard<std::mutex> guard(p.lock);
        Region& r = p.regions[c];
        if (!r.batches.empty()) {
            const Batch b = r.batches.back();
            r.batches.pop_back();
            FreeBlock* first = b.head;
            k.head = first->next;
            k.tail = b.tail;
            k.count = b.count - 1;
            return first;
        }
        if (t.gone)
            return nullptr;
        if (!r.pieces.empty()) {
            std::tie(k.carve, k.carve_end) = r.pieces.back();
            r.pieces.pop_back();
            void* block = k.carve;
            k.carve += bs;
            return block;
        }
        const std::size_t take = CARVE / bs * bs;
        char* piece = carve_region(r, take);
        if (!piece)
            return nullptr;
        k.carve = piece;
        k.carve_end = piece + take;
    }
    void* block = k.carve;
    k.carve += bs;
    return block;
}

}  // namespace

bool pool_owns(const void* block)
{
    const Pool& p = pool();
    const char* b = static_cast<const char*>(block);
    return b >= p.begin && b < p.end;
}

void* pool_malloc(std::size_t size)
{
    if (size == 0 || size > LARGEST || SANITIZED)
        return std::malloc(size);
    const std::size_t c = class_of_size(size);
    SizeCache& k = t_cache.sizes[c];
    if (FreeBlock* b = k.head) {
        k.head = b->next;
        --k.count;
        return b;
    }
    const std::size_t bs = block_size(c);
    if (std::size_t(k.carve_end - k.carve) >= bs) {
        void* block = k.carve;
        k.carve += bs;
        return block;
    }
    if (!pool().begin)
        return std::malloc(size);
    void* block = refill(c);
    return block ? block : std::malloc(size);
}

void pool_free(void* block)
{
    if (!block)
        return;
    Pool& p = pool();
    if (!pool_owns(block)) {
        std::free(block);
        return;
    }
    const std::size_t c = class_of_block(p, block);
    if (c == LASTING)
        return;  // freed by its owner alone
    auto* f = static_cast<FreeBlock*>(block);
    ThreadCache& t = t_cache;
    if (t.gone) {
        f->next = nullptr;
        store_batch(p, c, {f, f, 1});
        return;
    }
    SizeCache& k = t.sizes[c];
    f->next = k.head;
    if (k.count == 0)
        k.tail = f;
    k.head = f;
    if (++k.count < 2 * KEEP)
        return;
    // Too many kept: the older half goes to the common store, where other
    // threads find it.
    FreeBlock* last_kept = k.head;
    for (std::size_t i = 1; i < KEEP; ++i)
        last_kept = last_kept->next;
    const Batch surplus{last_kept->next, k.tail, k.count - KEEP};
    last_kept->next = nullptr;
    k.tail = last_kept;
    k.count = KEEP;
    store_batch(p, c, surplus);
}

void* pool_realloc(void* block, std::size_t size)
{
    if (!block)
        return pool_malloc(size);
    if (!pool_owns(block))
        return std::realloc(block, size);  // a C library block stays one
    const std::size_t c = class_of_block(pool(), block);
    const std::size_t old_size = c == LASTING ? LASTING_SIZE : block_size(c);
    if (size != 0 && size <= old_size)
        return block;
    void* moved = pool_malloc(size);
    if (!moved)
        return nullptr;
    std::memcpy(moved, block, std::min(old_size, size));
    pool_free(block);
    return moved;
}

char* pool_strdup(const char* s)
{
    if (!s)
        return nullptr;
    const std::size_t n = std::strlen(s) + 1;
    auto* copy = static_cast<char*>(pool_malloc(n));
    if (copy)
        std::memcpy(copy, s, n);
    return copy;
}

void* pool_lasting_malloc(std::size_t size)
{
    Pool& p = pool();
    if (size > LASTING_SIZE || !p.begin || !install_node_pool())
        return nullptr;  // libxml2 would free it
    std::lock_guard<std::mutex> guard(p.lock);
    if (FreeBlock* b = p.lasting_free) {
        p.lasting_free = b->next;
        return b;
    }
    return carve_region(p.regions[LASTING], LASTING_SIZE);
}

void pool_release_lasting(void* block)
{
    if (!block)
        return;
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    auto* f = static_cast<FreeBlock*>(block);
    f->next = p.lasting_free;
    p.lasting_free = f;
}

bool pool_is_lasting(const void* block)
{
    return pool_owns(block) && class_of_block(pool(), block) == LASTING;
}

bool small_blocks_pooled() { return install_node_pool() && !SANITIZED; }

bool install_node_pool()
{
    static const bool installed = [] {
        if (std::getenv("QUORVANE_NO_NODE_POOL") || !pool().begin)
            return false;
        return xmlMemSetup(pool_free, pool_malloc, pool_realloc, pool_strdup) == 0;
    }();
    return installed;
}

}  // namespace docx::detail
