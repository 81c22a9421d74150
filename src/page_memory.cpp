/*
 * Rounds each request up to whole pages before allocating.
 */
#include "page_memory.h"

#include "platform.h"

namespace kestrafon {

char* allocate_pages(std::size_t size) {
  // 5000 becomes 8192; 4096 stays 4096.
  return allocate_aligned((size + kPageSize - 1) / kPageSize * kPageSize, kPageSize);
}

void free_pages(char* pages) noexcept {
  free_aligned(pages);
}

}  // namespace kestrafon
