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
//
// The pool also holds lasting blocks, which libxml2's free leaves alone: the
// text nodes that attributes with the same short value share.

#include <cstddef>

namespace docx::detail {

// Makes libxml2 allocate through the pool (once; later calls do nothing).
// False when it does not: QUORVANE_NO_NODE_POOL set in the environment
// leaves libxml2 on the C library (for valgrind and heap profilers).
bool install_node_pool();
// Whether small blocks come from the pool. Builds with AddressSanitizer
// give every block but the lasting ones to the C library, where the
// sanitizer sees them.
bool small_blocks_pooled();

// Lasting blocks (of up to 128 bytes): libxml2's free leaves them alone, so
// that several attributes of a part can share one text node; their owner
// releases them once the part is freed. Null where libxml2 does not
// allocate through the pool.
void* pool_lasting_malloc(std::size_t size);
void pool_release_lasting(void* p);
bool pool_is_lasting(const void* p);

// The pool's own functions, as libxml2 calls them (for tests).
void* pool_malloc(std::size_t size);
void* pool_realloc(void* p, std::size_t size);
void pool_free(void* p);
char* pool_strdup(const char* s);
// Whether `p` is a block of the pool (not of the C library).
bool pool_owns(const void* p);

}  // namespace docx::detail
