// The pool libxml2 allocates its small blocks from: every block is its own
// until freed, keeps its bytes through realloc, survives being freed on
// another thread than the one that took it, and large or foreign blocks are
// the C library's.
#include "common/doc_builder.h"
#include "docx/node_pool.h"

#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace docx::detail;

namespace {

// Fills a block with a pattern of its own, and checks it.
void stamp(void* p, std::size_t n, unsigned char seed)
{
    auto* b = static_cast<unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(seed + i);
}

bool stamped(const void* p, std::size_t n, unsigned char seed)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] != static_cast<unsigned char>(seed + i))
            return false;
    return true;
}

}  // namespace

TEST(NodePool, BlocksAreDistinctAndKeepTheirBytes)
{
    install_node_pool();
    // Every size up to the largest pooled and beyond, many of each, so
    // that several pieces are carved and freed blocks are handed out again.
    for (int round = 0; round < 2; ++round) {
        std::vector<std::pair<void*, std::size_t>> blocks;
        for (std::size_t size = 1; size <= 160; ++size)
            for (int i = 0; i < 700; ++i) {
                void* p = pool_malloc(size);
                ASSERT_NE(p, nullptr);
                stamp(p, size, static_cast<unsigned char>(blocks.size()));
                blocks.emplace_back(p, size);
            }
        for (std::size_t i = 0; i < blocks.size(); ++i)
            ASSERT_TRUE(stamped(blocks[i].first, blocks[i].second, static_cast<unsigned char>(i))) << i;
        for (auto& [p, size] : blocks) {
            if (size > 128) {
                EXPECT_FALSE(pool_owns(p)) << size;
            }
            pool_free(p);
        }
    }
    pool_free(nullptr);
}

TEST(NodePool, ReallocMovesContentBetweenSizesAndToTheCLibrary)
{
    // Grows as libxml2's string buffers do, one size after another, past
    // the pooled sizes and back down.
    char* p = static_cast<char*>(pool_malloc(5));
    std::memcpy(p, "abcd", 5);
    std::string expected = "abcd";
    for (std::size_t size = 6; size <= 400; size += 7) {
        p = static_cast<char*>(pool_realloc(p, size));
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(std::string(p), expected) << size;
        while (expected.size() + 1 < size)
            expected += char('a' + expected.size() % 26);
        std::memcpy(p, expected.c_str(), expected.size() + 1);
    }
    p = static_cast<char*>(pool_realloc(p, 20));
    p[19] = 0;
    EXPECT_EQ(std::string(p), expected.substr(0, 19));
    pool_free(p);

    // A block of the C library is given back to it, whatever it becomes.
    void* c = std::malloc(24);
    EXPECT_FALSE(pool_owns(c));
    stamp(c, 24, 7);
    c = pool_realloc(c, 16);
    EXPECT_TRUE(stamped(c, 16, 7));
    pool_free(c);

    char* copy = pool_strdup("第一章 绪论");
    EXPECT_STREQ(copy, "第一章 绪论");
    pool_free(copy);
    EXPECT_EQ(pool_strdup(nullptr), nullptr);
    pool_free(pool_realloc(nullptr, 40));
}

TEST(NodePool, BlocksFreedOnOtherThreadsAreHandedOutOnce)
{
    // Threads take blocks and end; the main thread frees them; new threads
    // take blocks again (some of them the freed ones) while others free
    // theirs. No block may be given to two owners at once.
    constexpr int THREADS = 6;
    constexpr int PER_THREAD = 9000;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::vector<void*>> taken(THREADS);
        std::vector<std::thread> workers;
        for (int t = 0; t < THREADS; ++t)
            workers.emplace_back([&, t] {
                for (int i = 0; i < PER_THREAD; ++i) {
                    const std::size_t size = i % 2 ? 120 : 96;
                    void* p = pool_malloc(size);
                    stamp(p, size, static_cast<unsigned char>(t * 31 + i));
                    taken[t].push_back(p);
                    if (i % 5 == 4) {  // some are freed by their own thread
                        pool_free(taken[t][std::size_t(i - 2)]);
                        taken[t][std::size_t(i - 2)] = nullptr;
                    }
                }
            });
        for (std::thread& w : workers)
            w.join();
        for (int t = 0; t < THREADS; ++t)
            for (int i = 0; i < PER_THREAD; ++i) {
                void* p = taken[t][std::size_t(i)];
                if (!p)
                    continue;
                const std::size_t size = i % 2 ? 120 : 96;
                ASSERT_TRUE(stamped(p, size, static_cast<unsigned char>(t * 31 + i))) << t << " " << i;
                pool_free(p);
            }
    }
}

TEST(NodePool, ParsedTreeLivesInThePoolWhereInstalled)
{
    auto doc = fixtures::make_document(QStringLiteral("<w:p><w:r><w:t>正文</w:t></w:r></w:p>"));
    xmlNodePtr body = doc->body().node();
    ASSERT_NE(body, nullptr);
    if (!small_blocks_pooled())
        GTEST_SKIP() << "libxml2's small blocks come from the C library in this build";
    EXPECT_TRUE(pool_owns(body));
    EXPECT_TRUE(pool_owns(body->children));
}
