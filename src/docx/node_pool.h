#pragma once
// The memory libxml2 takes for its nodes, attributes and short strings.
//
// A large document's tree is millions of blocks of a few fixed sizes (an
// element or text node is 120 bytes, an attribute 96). The C library's
// allocator adds 8 to 16 bytes of header and rounding to each of them, a
// tenth of the tree. Blocks of up to 128 bytes come instead from regions of
// one size each, packed without headers; each thread keeps its own list of
// free blocks, and hands surplus and what it holds when it ends to a common
// store. Larger blocks, and everything when the address space cannot be
// reserved, go to the C library as before. Memory a document freed is kept
// for the next ones rather than given back to the system.

#include <cstddef>

namespace docx::detail {

// Makes libxml2 allocate through the pool (once; later calls do nothing).
// Builds with AddressSanitizer leave libxml2 on the C library, where the
// sanitizer sees every block, and so does QUORVANE_NO_NODE_POOL set in the
// environment (for valgrind and heap profilers). False when the pool is not
// in use.
bool install_node_pool();

// The pool's own functions, as libxml2 calls them (for tests).
void* pool_malloc(std::size_t size);
void* pool_realloc(void* p, std::size_t size);
void pool_free(void* p);
char* pool_strdup(const char* s);
// Whether `p` is a block of the pool (not of the C library).
bool pool_owns(const void* p);

}  // namespace docx::detail
