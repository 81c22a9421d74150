#include "line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#include <malloc.h>
#else
#include <unistd.h>
#endif

namespace kestrafon {

namespace {

constexpr char kCtrlZ = '\x1a';
constexpr std::size_t kPageSize = 4096;

// A page-aligned block of whole pages, or null: never an exception, so that
// a run short of memory can still report it.
char* allocate_read_block(std::size_t size) {
  size = (size + kPageSize - 1) / kPageSize * kPageSize;
#ifdef _WIN32
  return static_cast<char*>(_aligned_malloc(size, kPageSize));
#else
  void* block = nullptr;
  return posix_memalign(&block, kPageSize, size) == 0 ? static_cast<char*>(block) : nullptr;
#endif
}

LineReader make_reader(std::size_t block_size) {
  LineReader reader;
  reader.block_size = block_size > 0 ? block_size : 1;
  reader.block.reset(allocate_read_block(reader.block_size));
  return reader;
}

// Reads the next block. Returns false on a read error; an empty block with
// `at_end` set is the end of the input.
bool fill_block(LineReader& reader) {
  reader.pos = 0;
  reader.end = 0;
  reader.plain_end = 0;
  if (reader.fd < 0) {
    std::size_t n = std::min(reader.block_size, reader.memory.size());
    if (n != 0) std::memcpy(reader.block.get(), reader.memory.data(), n);
    reader.memory.remove_prefix(n);
    reader.end = n;
  } else {
    for (;;) {
#ifdef _WIN32
      int n = ::_read(reader.fd, reader.block.get(), static_cast<unsigned>(reader.block_size));
#else
      ssize_t n = ::read(reader.fd, reader.block.get(), reader.block_size);
#endif
      if (n >= 0) {
        reader.end = static_cast<std::size_t>(n);
        break;
      }
      if (errno != EINTR) {
        reader.failed = true;
        reader.error = errno;
        return false;
      }
    }
  }
  if (reader.end == 0) {
    reader.at_end = true;
    return true;
  }
  // Ctrl-Z ends the input wherever it stands, also behind a NUL.
  if (const void* z = std::memchr(reader.block.get(), kCtrlZ, reader.end)) {
    reader.end = static_cast<std::size_t>(static_cast<const char*>(z) - reader.block.get());
    reader.at_end = true;
  }
  reader.block_has_nul = std::memchr(reader.block.get(), '\0', reader.end) != nullptr;
  reader.plain_end = reader.block_has_nul ? 0 : reader.end;
  return true;
}

// CR LF becomes LF; the text ends at its first NUL. `may_hold_nul` is false
// when the bytes are known to hold none, which spares a scan of the line.
std::string_view finish_line(char* data, std::size_t size, bool may_hold_nul) {
  if (size >= 2 && data[size - 1] == '\n' && data[size - 2] == '\r') {
    data[size - 2] = '\n';
    --size;
  }
  if (may_hold_nul) {
    if (const void* nul = std::memchr(data, '\0', size)) {
      size = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
    }
  }
  return std::string_view(data, size);
}

}  // namespace

void ReadBlockFree::operator()(char* block) const noexcept {
#ifdef _WIN32
  _aligned_free(block);
#else
  std::free(block);
#endif
}

LineReader reader_from_fd(int fd, std::size_t block_size) {
  LineReader reader = make_reader(block_size);
  reader.fd = fd;
  return reader;
}

LineReader reader_from_memory(std::string_view bytes, std::size_t block_size) {
  LineReader reader = make_reader(block_size);
  reader.memory = bytes;
  return reader;
}

ReadStatus read_line_slow(LineReader& reader, std::string_view& line) {
  if (reader.failed) return ReadStatus::error;
  reader.carry.clear();
  for (;;) {
    if (reader.pos == reader.end) {
      if (reader.at_end || !fill_block(reader) || reader.end == 0) {
        if (reader.failed) return ReadStatus::error;
        reader.at_end = true;
        if (reader.carry.empty()) return ReadStatus::end;
        line = finish_line(reader.carry.data(), reader.carry.size(), true);
        return ReadStatus::line;
      }
    }
    char* start = reader.block.get() + reader.pos;
    std::size_t avail = reader.end - reader.pos;
    char* lf = static_cast<char*>(std::memchr(start, '\n', avail));
    if (lf == nullptr) {
      reader.carry.append(start, avail);
      reader.pos = reader.end;
      continue;
    }
    std::size_t size = static_cast<std::size_t>(lf - start) + 1;
    reader.pos += size;
    if (reader.carry.empty()) {
      line = finish_line(start, size, reader.block_has_nul);
    } else {
      reader.carry.append(start, size);
      line = finish_line(reader.carry.data(), reader.carry.size(), true);
    }
    return ReadStatus::line;
  }
}

}  // namespace kestrafon
