// Page-aligned memory for the read block and the output buffers: the
// kernel copies to and from a page-aligned buffer several times faster than
// to one a few bytes past a page boundary (bench/README.md).
#pragma once

#include <cstddef>

namespace kestrafon {

constexpr std::size_t kPageSize = 4096;

// At least `size` bytes, in whole pages, page-aligned; null when memory is
// short. Never an exception, so that a run short of memory can still
// report it.
char* allocate_pages(std::size_t size);

// Frees what allocate_pages gave; null is fine.
void free_pages(char* pages) noexcept;

}  // namespace kestrafon
