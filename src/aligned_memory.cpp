/*
 * Passes blocks to and from the platform's aligned allocator, rounding sizes first.
 */
#include "aligned_memory.h"

#include "platform.h"

namespace kestrafon {

char* allocate_aligned(std::size_t size) {
  // 1 becomes 4096, 4097 becomes 8192, 0 stays 0.
  size = (size + kMemoryAlignment - 1) / kMemoryAlignment * kMemoryAlignment;
  return system_aligned_alloc(size, kMemoryAlignment);
}

void free_aligned(char* block) noexcept {
  system_aligned_free(block);
}

}  // namespace kestrafon
