#include "line_reader.h"

#include "aligned_memory.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>

namespace kestrafon {

namespace {

constexpr char kCtrlZ = '\x1a';
// The block with its front page and its padding, or null.
char* allocate_read_block(std::size_t size) {
  return allocate_aligned(kBlockFront + size + kBlockPadding);
}

// Nothing scanned from `pos` on: the next read_line makes the mask there.
void sync_specials(LineReader& reader) {
  reader.cursor.specials = 0;
  reader.cursor.scanned = reader.cursor.pos;
}

// Sends the next read_line to the slow path, through the zero byte (or the
// Ctrl-Z) at the block's end, which no fast read takes for a line end.
void force_slow_path(LineReader& reader) {
  reader.cursor.specials = 0;
  reader.cursor.scanned = reader.end;
}

LineReader make_reader(std::size_t block_size) {
  LineReader reader;
  reader.block_size = block_size > 0 ? block_size : 1;
  char* allocation = allocate_read_block(reader.block_size);
  reader.block.reset(allocation != nullptr ? allocation + kBlockFront : nullptr);
  reader.cursor.base = reader.block.get();
  if (reader.block != nullptr) {
    std::memset(allocation, 0, kBlockFront + kBlockPadding);
    sync_specials(reader);
  }
  return reader;
}

// Reads the next block: every read() goes to the block's page-aligned start.
// Returns false on a read error; an empty block with `at_end` set is the end
// of the input.
bool fill_block(LineReader& reader) {
  reader.cursor.pos = 0;
  reader.end = 0;
  if (reader.fd < 0) {
    std::size_t n = std::min(reader.block_size, reader.memory.size());
    if (n != 0) std::memcpy(reader.block.get(), reader.memory.data(), n);
    reader.memory.remove_prefix(n);
    reader.end = n;
  } else {
    long n = read_some(reader.fd, reader.block.get(), reader.block_size);
    if (n < 0) {
      reader.failed = true;
      reader.error = errno;
      return false;
    }
    reader.end = static_cast<std::size_t>(n);
  }
  std::memset(reader.block.get() + reader.end, 0, kBlockPadding);
  sync_specials(reader);
  if (reader.end == 0) reader.at_end = true;
  return true;
}

// The next block, when there is one with bytes in it.
bool next_block(LineReader& reader) {
  if (reader.at_end) return false;
  if (!fill_block(reader)) return false;
  return reader.end != 0;
}

// The first LF or NUL at or after `from` in the block, or `end`. A Ctrl-Z
// found on the way ends the input there: the block ends at it and no further
// block is read, so no byte behind it is ever looked at.
std::size_t find_line_end(LineReader& reader, std::size_t from) {
  const char* base = reader.block.get();
  std::size_t chunk = from & ~std::size_t{63};
  std::uint64_t specials = special_bytes(base + chunk) & (~std::uint64_t{0} << (from & 63));
  for (;;) {
    while (specials == 0) {
      chunk += 64;
      specials = special_bytes(base + chunk);
    }
    std::size_t at = chunk + lowest_bit(specials);
    specials &= specials - 1;
    if (at >= reader.end) return reader.end;
    char c = base[at];
    if (c == '\n' || c == '\0') return at;
    if (c == kCtrlZ) {
      reader.end = at;
      reader.at_end = true;
      return at;
    }
  }
}

// Passes over the bytes up to and including the next LF, block by block.
bool skip_to_next_line(LineReader& reader) {
  for (;;) {
    std::size_t at = find_line_end(reader, reader.cursor.pos);
    if (at < reader.end) {
      reader.cursor.pos = at + 1;
      if (reader.block[at] == '\n') break;
      continue;  // a NUL
    }
    reader.cursor.pos = reader.end;
    if (!next_block(reader)) break;
  }
  reader.skip_rest = false;
  sync_specials(reader);
  return !reader.failed;
}

// Appends the bytes from the reader's place to `at` (the line's end in the
// block, or the block's end) to `carry`, at most up to `limit` bytes in all.
// True when the line's text ends there; sets `head_only` and `skip_rest`
// when the limit stopped it, and `skip_rest` when a NUL ended it.
bool append_piece(LineReader& reader, std::size_t at, std::size_t limit) {
  const char* start = reader.block.get() + reader.cursor.pos;
  bool lf = at < reader.end && reader.block[at] == '\n';
  std::size_t text = at - reader.cursor.pos + (lf ? 1 : 0);
  if (reader.carry.size() + text > limit) {
    std::size_t room = limit - reader.carry.size();
    reader.carry.append(start, room);
    reader.cursor.pos += room;
    reader.head_only = true;
    reader.skip_rest = true;
    return true;
  }
  reader.carry.append(start, text);
  if (at == reader.end) {
    reader.cursor.pos = at;
    return false;
  }
  reader.cursor.pos = at + 1;
  // A NUL: the text ends here, the rest of the line is passed over.
  if (!lf) reader.skip_rest = true;
  return true;
}

// A CR LF at the end of `carry` becomes LF.
void end_with_lf(std::string& carry) {
  std::size_t size = carry.size();
  if (size >= 2 && carry[size - 1] == '\n' && carry[size - 2] == '\r') {
    carry[size - 2] = '\n';
    carry.pop_back();
  }
}

// Appends the line's text to `carry` until its LF, its NUL, the end of the
// input or `limit` bytes; sets `head_only` when the limit stopped it, and
// `skip_rest` when bytes of the line are left behind a NUL or the limit.
bool gather_text(LineReader& reader, std::size_t limit) {
  reader.head_only = false;
  reader.carry.resize(reader.carried);
  for (;;) {
    if (reader.cursor.pos == reader.end && !next_block(reader)) break;
    if (append_piece(reader, find_line_end(reader, reader.cursor.pos), limit)) break;
  }
  if (!reader.skip_rest) end_with_lf(reader.carry);
  reader.carried = reader.carry.size();
  reader.carry.append(kBlockPadding, '\0');
  // What is left of the line is passed over by the slow path.
  if (reader.skip_rest) {
    force_slow_path(reader);
  } else {
    sync_specials(reader);
  }
  return !reader.failed;
}

// Passes over the blanks from the reader's place in the block, kept as run
// lengths in `blanks` when `keep_blanks` is set. True when a byte that is
// no blank is next; sets `started` when any blank was seen.
bool pass_blanks(LineReader& reader, bool keep_blanks, bool& started) {
  const char* p = reader.block.get() + reader.cursor.pos;
  const char* end = reader.block.get() + reader.end;
  const char* q = p;
  if (keep_blanks) {
    for (; q != end && (*q == ' ' || *q == '\t'); ++q) add_blank(reader.blanks, *q);
  } else {
    while (q != end && (*q == ' ' || *q == '\t')) ++q;
  }
  started = started || q != p;
  reader.cursor.pos += static_cast<std::size_t>(q - p);
  return q != end;
}

// Hands out the line that starts at the reader's place and whose text ends
// at `at` in the block, in place; `parts` when the LF after a NUL there is
// not in the block.
ReadStatus line_in_place(LineReader& reader, std::size_t at, std::string_view& line) {
  char* base = reader.block.get();
  std::size_t lf = at;
  while (base[lf] == '\0') {  // its text ends at the NUL; the rest is passed over
    lf = find_line_end(reader, lf + 1);
    if (lf == reader.end) return ReadStatus::parts;
  }
  char* start = base + reader.cursor.pos;
  std::size_t size = at - reader.cursor.pos;
  if (base[at] == '\n') {
    ++size;
    if (size >= 2 && base[at - 1] == '\r') {  // CR LF becomes LF, in place
      base[at - 1] = '\n';
      --size;
    }
  }
  reader.cursor.pos = lf + 1;
  ++reader.line_number;
  sync_specials(reader);
  line = std::string_view(start, size);
  return ReadStatus::line;
}

}  // namespace

std::uint64_t special_bytes_plain(const char* chunk) {
  std::uint64_t bits = 0;
  for (unsigned i = 0; i < 64; ++i) {
    if ((static_cast<unsigned char>(chunk[i]) | 0x1au) == 0x1au) bits |= std::uint64_t{1} << i;
  }
  return bits;
}

void ReadBlockFree::operator()(char* block) const noexcept {
  if (block != nullptr) free_aligned(block - kBlockFront);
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

ReadStatus read_line_in_parts(LineReader& reader, std::string_view& line, bool keep_blanks) {
  reader.carry.clear();
  reader.carried = 0;
  reader.blanks.clear();
  bool started = false;  // a byte of the line was seen
  for (;;) {
    if (reader.cursor.pos == reader.end && !next_block(reader)) {
      if (reader.failed) return ReadStatus::error;
      if (!started) return ReadStatus::end;
      reader.carry.assign(kBlockPadding, '\0');  // an empty text, padded like any other
      ++reader.line_number;
      line = std::string_view(reader.carry).substr(0, reader.carried);
      return ReadStatus::parts;
    }
    if (pass_blanks(reader, keep_blanks, started)) break;
  }
  if (!gather_text(reader, kLineHeadSize)) return ReadStatus::error;
  ++reader.line_number;
  line = std::string_view(reader.carry.data(), reader.carried);
  return ReadStatus::parts;
}

ReadStatus read_line_slow(LineReader& reader, std::string_view& line) {
  if (reader.failed) return ReadStatus::error;
  // The mask is made anew from here: a read that ends the input leaves no
  // block to sync with, and a scan that sent the read here may have moved
  // `scanned` over bytes of an earlier block that are still in memory.
  sync_specials(reader);
  if (reader.skip_rest && !skip_to_next_line(reader)) return ReadStatus::error;
  reader.head_only = false;
  for (;;) {
    std::size_t at = find_line_end(reader, reader.cursor.pos);
    // A line that lies in the block is handed out in place.
    if (at < reader.end) return line_in_place(reader, at, line);
    if (reader.cursor.pos != reader.end) return ReadStatus::parts;
    if (!next_block(reader)) return reader.failed ? ReadStatus::error : ReadStatus::end;
  }
}

ReadStatus complete_line(LineReader& reader, std::string_view& line) {
  if (reader.head_only) {
    reader.skip_rest = false;
    if (!gather_text(reader, static_cast<std::size_t>(-1))) return ReadStatus::error;
    line = std::string_view(reader.carry.data(), reader.carried);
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
