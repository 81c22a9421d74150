#include "aligned_memory.h"

#include <cstdlib>

#ifdef _WIN32
#include <malloc.h>
#endif

namespace kestrafon {

char* allocate_aligned(std::size_t size) {
  size = (size + kMemoryAlignment - 1) / kMemoryAlignment * kMemoryAlignment;
#ifdef _WIN32
  return static_cast<char*>(_aligned_malloc(size, kMemoryAlignment));
#else
  void* block = nullptr;
  return posix_memalign(&block, kMemoryAlignment, size) == 0 ? static_cast<char*>(block) : nullptr;
#endif
}

void free_aligned(char* block) noexcept {
#ifdef _WIN32
  _aligned_free(block);
#else
  std::free(block);
#endif
}

}  // namespace kestrafon
