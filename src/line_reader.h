// Reading the suite line by line (the tags a line may carry are in tags.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "blank_runs.h"
#include "byte_masks.h"
#include "inlining.h"

namespace kestrafon {

// Frees a reader's block, which is allocated page-aligned.
struct ReadBlockFree {
  void operator()(char* block) const noexcept;
};

// Reads lines from a descriptor (or from bytes in memory) in large blocks,
// with the line-end rules of DOS text files done here on every platform:
// CR LF becomes LF, any other CR stays, the input ends at its first Ctrl-Z,
// and a line's text ends at its first NUL.
//
// Memory goes only to text that someone will see: a line that lies in the
// block is handed out in place, and one that does not is read in parts (see
// ReadStatus::parts), so that bytes nothing shows are passed over in blocks
// and never gathered.
// Where the reader stands in its block: what the inline read of a line
// uses, so that the walk can keep it in registers (see read_line).
struct LineCursor {
  char* base = nullptr;  // the block
  std::size_t pos = 0;   // next unread byte of the block
  // The candidates for a line end (see special_bytes) among the bytes from
  // `pos` up to `scanned`, bit i standing for the byte at pos + i, so that a
  // line passed over (pass_known_line) costs one shift: the mask is made 64
  // bytes at a time, and the bytes from `scanned` on (or from `pos` on,
  // when that is further) are not looked at yet.
  std::uint64_t specials = 0;
  std::size_t scanned = 0;
};

struct LineReader {
  int fd = -1;                                   // source descriptor, or -1 for `memory`
  std::string_view memory;                       // the not yet read part of an in-memory input
  std::unique_ptr<char[], ReadBlockFree> block;  // null when it could not be allocated
  std::size_t block_size = 0;
  LineCursor cursor;
  std::size_t end = 0;  // bytes in the block, followed by kBlockPadding zero bytes
  bool at_end = false;  // no further block: end of input or Ctrl-Z seen
  bool failed = false;  // a read failed; nothing after it is handled
  int error = 0;
  // The latest line read in parts.
  std::string carry;        // its text from the first non-blank, then kBlockPadding zeros
  std::size_t carried = 0;  // bytes of text in `carry`
  BlankRuns blanks;         // its blanks, when the caller keeps them
  bool head_only = false;   // `carry` holds only the first kLineHeadSize bytes of the text
  bool skip_rest = false;   // bytes up to the next LF are passed over before the next line
  // The 1-based number of the latest line handed out: 1 plus the LFs in
  // front of it. The slow paths count every line; the inline read counts
  // only when asked (see read_line), so the number is right for a caller
  // that reads every line with counting on. Not in the cursor, whose
  // registers the walk's loop keeps for itself.
  std::int64_t line_number = 0;
};

// The block stands this far into its allocation, behind zero bytes, so that
// the byte before its first line can be read and reads stay page-aligned.
constexpr std::size_t kBlockFront = 4096;

// Zero bytes behind the bytes of the block and of `carry`: a zero byte ends
// every scan, and the fixed-size loads of the tag tests and of the row
// copies may read this far past a line's end.
constexpr std::size_t kBlockPadding = 64;

// The bytes that may end a line's text, found 64 at a time: LF, NUL and
// Ctrl-Z, and also the rare control bytes 0x02, 0x08, 0x10, 0x12 and 0x18,
// which the slow path passes over: a byte whose bits lie within those of
// 0x1A takes one OR and one compare per 16 bytes, where three compares find
// the three bytes exactly.
inline std::uint64_t special_bytes(const char* chunk) {
  const masks::Bytes16 bits = masks::splat(0x1a);
  return masks::movemask(masks::equal(masks::or_bytes(masks::load64_aligned(chunk), bits), bits));
}
// The same for the 64 bytes at any address: the scans of the line reads,
// which start at the cursor, so that none of the bytes scanned lies behind
// it. The block's padding lies behind any byte up to its end.
inline std::uint64_t special_bytes_at(const char* bytes) {
  const masks::Bytes16 bits = masks::splat(0x1a);
  return masks::movemask(masks::equal(masks::or_bytes(masks::load64(bytes), bits), bits));
}
// The same, a byte at a time: the rule that the fast ones are held to.
std::uint64_t special_bytes_plain(const char* chunk);

// The text that a line read in parts hands out first: enough for every tag.
constexpr std::size_t kLineHeadSize = 64;

constexpr std::size_t kReadBlockSize = 64 * 1024;

// The block is page-aligned and allocated without exceptions: a reader whose
// `block` is null could not get its memory and must not be read from. A
// `block_size` that is not a multiple of 4 KiB (small blocks in tests) is
// read in pieces of that size all the same.
LineReader reader_from_fd(int fd, std::size_t block_size = kReadBlockSize);
// The reader copies blocks out of `bytes`, which must outlive it.
LineReader reader_from_memory(std::string_view bytes, std::size_t block_size = kReadBlockSize);

// `line`: the whole line is in the view, blanks and all. `parts`: the next
// line does not lie in the block (it is long, or it spans two blocks) and is
// not read yet: read_line_in_parts reads it.
enum class ReadStatus { line, parts, end, error };

// Everything of read_line but a line that ends in LF inside the block: a
// new block, NUL bytes, Ctrl-Z, the end of the input, a failed read, a line
// that does not lie in the block, and what a line read in parts left behind.
ReadStatus read_line_slow(LineReader& reader, std::string_view& line);

// The candidates from `from` on, 64 bytes at a time from the first byte
// not scanned yet (`scanned`, or the cursor's when lines were passed over
// past it: kPassed), up to the first 64 bytes that hold one: `from`
// becomes the byte of bit 0. The zero byte after the block's end stops the
// search at the latest there.
template <bool kPassed>
inline std::uint64_t scan_specials(LineCursor& cursor, std::size_t& from) {
  from = kPassed && cursor.pos > cursor.scanned ? cursor.pos : cursor.scanned;
  std::uint64_t specials = special_bytes_at(cursor.base + from);
  while (specials == 0) {
    from += 64;
    specials = special_bytes_at(cursor.base + from);
  }
  cursor.scanned = from + 64;
  return specials;
}

// Reads the next line into `line`: its text up to the first NUL, ending in LF
// when it had a line break. The view is valid until the next call. A last line
// without a line break is still a line; `end` means no further byte is there.
// Inline because it runs once per line: the line ends come from the bit mask
// of 64 bytes, so a line that lies in the block costs a bit scan and a
// compare, not a memchr call (bench/README.md has the figures). `cursor` is
// the reader's own or the caller's copy of it, which the slow path brings
// up to date both ways. `kCountLines` false leaves the count of the lines
// read here alone: the walk for an output that asks for no line numbers
// pays nothing for them. `kMayPass`: lines may have been passed over
// (pass_known_line) since the last read, so the scan starts at the cursor
// when that stands past the bytes scanned; a reader whose lines are all read
// (the default for one that counts) scans on from `scanned` with no test.
template <bool kCountLines = true, bool kMayPass = !kCountLines>
KESTRAFON_ALWAYS_INLINE ReadStatus read_line(LineCursor& cursor, LineReader& reader,
                                             std::string_view& line) {
  char* base = cursor.base;
  std::size_t from = cursor.pos;
  std::uint64_t specials = cursor.specials;
  if (specials == 0) specials = scan_specials<kMayPass>(cursor, from);
  const std::size_t skip = lowest_bit(specials);
  const std::size_t at = from + skip;
  if (base[at] != '\n') {  // NUL, Ctrl-Z, the block's end, or a rare control byte
    cursor.specials = 0;   // the slow path finds its line end by itself
    reader.cursor = cursor;
    std::string_view slow_line;  // so that `line` itself stays in registers
    ReadStatus status = read_line_slow(reader, slow_line);
    cursor = reader.cursor;
    line = slow_line;
    return status;
  }
  // Two shifts, as the LF may be the last byte scanned.
  cursor.specials = (specials >> skip) >> 1;
  if constexpr (kCountLines) ++reader.line_number;
  char* start = base + cursor.pos;
  std::size_t size = at + 1 - cursor.pos;
  cursor.pos = at + 1;
  // CR LF becomes LF, in place. The byte before an empty line is the LF of
  // the line before it, or the zero in front of the block, never a CR.
  if (base[at - 1] == '\r') {
    base[at - 1] = '\n';
    --size;
  }
  line = std::string_view(start, size);
  return ReadStatus::line;
}

inline ReadStatus read_line(LineReader& reader, std::string_view& line) {
  return read_line<true>(reader.cursor, reader, line);
}

// Passes over the line at the cursor, whose `size` bytes the caller has
// compared with a known text that ends in its only special byte, an LF:
// the twin of a read_line that hands out that line, without the bit scan
// and the tests of the byte found. The cursor must stand at a line's start
// as read_line leaves it (not after a line read in parts with bytes left to
// pass over, see skip_rest), and be read on with a read_line whose
// kMayPass is set; a line passed over is counted by the caller, if it counts
// lines (reader.line_number), never here. The mask loses the text's bytes by one
// shift; those of them that were not scanned yet never will be, as the next scan starts at `pos`
// when that is past `scanned`.
//
// kLines: the LFs of the known text, each ending one of its lines, its last
// byte being the last of them: passed over as kLines reads would pass them.
template <std::size_t kLines = 1>
inline void pass_known_line(LineCursor& cursor, std::size_t size) {
  static_assert(kLines >= 1, "a known text ends in its LF");
  cursor.pos += size;
  // A shift by 64 or more would be undefined; the known texts are shorter.
  cursor.specials = size < 64 ? cursor.specials >> size : 0;
}

// After `parts`: reads the line in parts, so that bytes nobody shows are
// passed over in blocks, never gathered. `line` becomes its text from the
// first character that is not a space or a tab; those blanks are kept in
// `blanks` as run lengths when `keep_blanks` is set (the line would be
// written if it turned out to have no tag) and are dropped otherwise. When
// `head_only` is set, the view holds only the first kLineHeadSize bytes of
// the text: complete_line gets the rest, or the next read passes over it.
// Returns `parts`, or `end` or `error`.
ReadStatus read_line_in_parts(LineReader& reader, std::string_view& line, bool keep_blanks);

// The rest of a line read in parts whose view holds only its head: `line`
// becomes the whole text (still without the blanks in front of it).
ReadStatus complete_line(LineReader& reader, std::string_view& line);

// A whole line, read in parts when it must be, with its blanks in front of
// the text: for callers that keep every line, such as tests.
std::string read_whole_line(LineReader& reader, ReadStatus& status);

}  // namespace kestrafon
