// Memory aligned to the 4 KiB of the machine's memory pages, for the read
// block and the output buffers: the kernel copies to and from such a buffer
// several times faster than to one a few bytes past that boundary
// (bench/README.md).
#pragma once

#include <cstddef>

namespace kestrafon {

constexpr std::size_t kMemoryAlignment = 4096;

// At least `size` bytes, rounded up to whole kMemoryAlignment units and
// aligned to one; null when memory is short. Never an exception, so that a
// run short of memory can still report it.
char* allocate_aligned(std::size_t size);

// Frees what allocate_aligned gave; null is fine.
void free_aligned(char* block) noexcept;

}  // namespace kestrafon
