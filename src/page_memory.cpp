#include "page_memory.h"

#include <cstdlib>

#ifdef _WIN32
#include <malloc.h>
#endif

namespace kestrafon {

char* allocate_pages(std::size_t size) {
  size = (size + kPageSize - 1) / kPageSize * kPageSize;
#ifdef _WIN32
  return static_cast<char*>(_aligned_malloc(size, kPageSize));
#else
  void* pages = nullptr;
  return posix_memalign(&pages, kPageSize, size) == 0 ? static_cast<char*>(pages) : nullptr;
#endif
}

void free_pages(char* pages) noexcept {
#ifdef _WIN32
  _aligned_free(pages);
#else
  std::free(pages);
#endif
}

}  // namespace kestrafon
