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

namespace {

// The next block, when there is one with bytes in it.
bool next_block(LineReader& reader) {
  if (reader.at_end) return false;
  if (!fill_block(reader)) return false;
  return reader.end != 0;
}

// Passes over the bytes up to and including the next LF, block by block.
bool skip_to_next_line(LineReader& reader) {
  for (;;) {
    char* start = reader.block.get() + reader.pos;
    if (const void* lf = std::memchr(start, '\n', reader.end - reader.pos)) {
      reader.pos += static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
      reader.skip_rest = false;
      return true;
    }
    reader.pos = reader.end;
    if (!next_block(reader)) {
      reader.skip_rest = false;
      return !reader.failed;
    }
  }
}

// Appends the line's text to `carry` until its LF, its NUL, the end of the
// input or `limit` bytes; sets `head_only` when the limit stopped it, and
// `skip_rest` when bytes of the line are left behind a NUL or the limit.
bool gather_text(LineReader& reader, std::size_t limit) {
  reader.head_only = false;
  for (;;) {
    if (reader.pos == reader.end && !next_block(reader)) return !reader.failed;
    char* start = reader.block.get() + reader.pos;
    std::size_t avail = reader.end - reader.pos;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
    std::size_t piece = lf != nullptr ? static_cast<std::size_t>(lf - start) + 1 : avail;
    const char* nul =
        reader.block_has_nul ? static_cast<const char*>(std::memchr(start, '\0', piece)) : nullptr;
    std::size_t text = nul != nullptr ? static_cast<std::size_t>(nul - start) : piece;
    if (reader.carry.size() + text > limit) {
      std::size_t room = limit - reader.carry.size();
      reader.carry.append(start, room);
      reader.pos += room;
      reader.head_only = true;
      reader.skip_rest = true;
      return true;
    }
    reader.carry.append(start, text);
    if (nul != nullptr) {
      // The text ends here; the rest of the line is passed over.
      reader.pos += piece;
      reader.skip_rest = lf == nullptr;
      return true;
    }
    reader.pos += piece;
    if (lf != nullptr) {
      std::size_t size = reader.carry.size();
      if (size >= 2 && reader.carry[size - 2] == '\r') {  // CR LF becomes LF
        reader.carry[size - 2] = '\n';
        reader.carry.pop_back();
      }
      return true;
    }
  }
}

}  // namespace

ReadStatus read_line_in_parts(LineReader& reader, std::string_view& line, bool keep_blanks) {
  reader.carry.clear();
  reader.blanks.clear();
  bool started = false;  // a byte of the line was seen
  for (;;) {
    if (reader.pos == reader.end && !next_block(reader)) {
      if (reader.failed) return ReadStatus::error;
      if (!started) return ReadStatus::end;
      line = std::string_view();
      return ReadStatus::parts;
    }
    const char* p = reader.block.get() + reader.pos;
    const char* end = reader.block.get() + reader.end;
    const char* q = p;
    if (keep_blanks) {
      for (; q != end && (*q == ' ' || *q == '\t'); ++q) add_blank(reader.blanks, *q);
    } else {
      while (q != end && (*q == ' ' || *q == '\t')) ++q;
    }
    started = started || q != p;
    reader.pos += static_cast<std::size_t>(q - p);
    if (q != end) break;
  }
  if (!gather_text(reader, kLineHeadSize)) return ReadStatus::error;
  line = reader.carry;
  // The next read takes the slow path once more, which passes over what is
  // left of this line.
  reader.plain_end = 0;
  return ReadStatus::parts;
}

ReadStatus read_line_slow(LineReader& reader, std::string_view& line) {
  if (reader.failed) return ReadStatus::error;
  if (reader.skip_rest && !skip_to_next_line(reader)) return ReadStatus::error;
  reader.head_only = false;
  reader.plain_end = reader.block_has_nul ? 0 : reader.end;
  for (;;) {
    // A line that lies in the block is handed out in place.
    char* start = reader.block.get() + reader.pos;
    if (auto* lf = static_cast<char*>(std::memchr(start, '\n', reader.end - reader.pos))) {
      std::size_t size = static_cast<std::size_t>(lf - start) + 1;
      reader.pos += size;
      line = finish_line(start, size, reader.block_has_nul);
      return ReadStatus::line;
    }
    if (reader.pos != reader.end) return ReadStatus::parts;
    if (!next_block(reader)) return reader.failed ? ReadStatus::error : ReadStatus::end;
  }
}

ReadStatus complete_line(LineReader& reader, std::string_view& line) {
  if (reader.head_only) {
    reader.skip_rest = false;
    if (!gather_text(reader, static_cast<std::size_t>(-1))) return ReadStatus::error;
    line = reader.carry;
  }
  return ReadStatus::parts;
}

std::string read_whole_line(LineReader& reader, ReadStatus& status) {
  std::string_view line;
  status = read_line(reader, line);
  if (status != ReadStatus::parts) return std::string(line);
  status = read_line_in_parts(reader, line, true);
  if (status == ReadStatus::parts) status = complete_line(reader, line);
  return status == ReadStatus::parts ? blank_text(reader.blanks) + std::string(line)
                                     : std::string();
}

}  // namespace kestrafon
