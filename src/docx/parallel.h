#pragma once
// Passes that only read a large tree, spread over several threads.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace docx {

// How many threads a pass over one document may use: as many as the package
// uses to parse and deflate a part (one while several documents are
// processed at once).
int worker_threads();

// Calls work(begin, end) for consecutive ranges that together cover
// [0, count), each at least `min_range` long, on up to worker_threads()
// threads (the caller's among them), and returns when all are done; the
// first exception a range threw is thrown again then. For passes that read
// the tree and write only their own results: no edits, no caches.
template <typename Work>
void in_parallel_ranges(std::size_t count, std::size_t min_range, Work&& work)
{
    const std::size_t most = count / std::max<std::size_t>(1, min_range);
    const std::size_t threads = std::min<std::size_t>(std::size_t(std::max(1, worker_threads())), most);
    if (threads <= 1) {
        work(std::size_t(0), count);
        return;
    }
    const std::size_t step = (count + threads - 1) / threads;
    std::vector<std::exception_ptr> failures(threads);
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    // Ranges no thread could be started for are done by the caller.
    std::vector<std::size_t> own = {0};
    for (std::size_t t = 1; t < threads; ++t) {
        const std::size_t begin = std::min(count, t * step);
        const std::size_t end = std::min(count, begin + step);
        try {
            pool.emplace_back([&work, &failures, t, begin, end] {
                try {
                    work(begin, end);
                } catch (...) {
                    failures[t] = std::current_exception();
                }
            });
        } catch (...) {
            own.push_back(t);
        }
    }
    for (const std::size_t t : own) {
        const std::size_t begin = std::min(count, t * step);
        try {
            work(begin, std::min(count, begin + step));
        } catch (...) {
            failures[t] = std::current_exception();
        }
    }
    for (std::thread& t : pool)
        t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

}  // namespace docx
