// Reading the suite line by line, and the helpers that look at one line.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace kestrafon {

// Frees a reader's block, which is allocated page-aligned.
struct ReadBlockFree {
  void operator()(char* block) const noexcept;
};

// Reads lines from a descriptor (or from bytes in memory) in large blocks,
// with the line-end rules of DOS text files done here on every platform:
// CR LF becomes LF, any other CR stays, the input ends at its first Ctrl-Z,
// and a line's text ends at its first NUL.
struct LineReader {
  int fd = -1;                                   // source descriptor, or -1 for `memory`
  std::string_view memory;                       // the not yet read part of an in-memory input
  std::unique_ptr<char[], ReadBlockFree> block;  // null when it could not be allocated
  std::size_t block_size = 0;
  std::size_t pos = 0;         // next unread byte of the block
  std::size_t end = 0;         // bytes in the block
  bool block_has_nul = false;  // the block holds a NUL somewhere
  std::size_t plain_end = 0;   // `end`, or 0 for a block with a NUL: the inline read's limit
  bool at_end = false;         // no further block: end of input or Ctrl-Z seen
  bool failed = false;         // a read failed; nothing after it is handled
  int error = 0;
  std::string carry;  // a line that spans blocks, gathered here
};

constexpr std::size_t kReadBlockSize = 64 * 1024;

// The block is page-aligned and allocated without exceptions: a reader whose
// `block` is null could not get its memory and must not be read from. A
// `block_size` that is not a multiple of 4 KiB (small blocks in tests) is
// read in pieces of that size all the same.
LineReader reader_from_fd(int fd, std::size_t block_size = kReadBlockSize);
// The reader copies blocks out of `bytes`, which must outlive it.
LineReader reader_from_memory(std::string_view bytes, std::size_t block_size = kReadBlockSize);

enum class ReadStatus { line, end, error };

// Everything of read_line but a whole line inside a block without NUL bytes:
// a new block, a line that spans blocks, NUL bytes, the end of the input and
// a failed read.
ReadStatus read_line_slow(LineReader& reader, std::string_view& line);

// Reads the next line into `line`: its text up to the first NUL, ending in LF
// when it had a line break. The view is valid until the next call. A last line
// without a line break is still a line; `end` means no further byte is there.
// Inline because it runs once per line and the common case is short.
inline ReadStatus read_line(LineReader& reader, std::string_view& line) {
  if (reader.pos < reader.plain_end) {
    char* start = reader.block.get() + reader.pos;
    if (auto* lf = static_cast<char*>(std::memchr(start, '\n', reader.plain_end - reader.pos))) {
      std::size_t size = static_cast<std::size_t>(lf - start) + 1;
      reader.pos += size;
      if (size >= 2 && lf[-1] == '\r') {  // CR LF becomes LF, in place
        lf[-1] = '\n';
        --size;
      }
      line = std::string_view(start, size);
      return ReadStatus::line;
    }
  }
  return read_line_slow(reader, line);
}

// The line from its first character that is not a space or a tab on, so that
// tags indented with blanks are found and their offsets count from the "$".
inline std::string_view tag_view(std::string_view line) {
  if (line.empty() || (line[0] != ' ' && line[0] != '\t')) return line;  // most lines
  const char* p = line.data() + 1;
  const char* end = line.data() + line.size();
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  return std::string_view(p, static_cast<std::size_t>(end - p));
}

// True when `text` begins with `tag` (given with as many characters as are
// compared, such as "$LabelI").
inline bool has_tag(std::string_view text, std::string_view tag) {
  return text.size() >= tag.size() && text.compare(0, tag.size(), tag) == 0;
}

// The character after the "$" of a tagged line, or 0 for an untagged one:
// most lines are settled by it without comparing any tag.
inline char tag_letter(std::string_view t) {
  return t.size() > 1 && t[0] == '$' ? t[1] : '\0';
}

// The letter after "$End_" of an end tag, which tells the end tags apart
// ("$End_DynamicPart", "$End_TestCase", "$End_BehaviourLine", ...).
inline char end_tag_letter(std::string_view t) {
  return t.size() > 5 ? t[5] : '\0';
}

// The line without its line break; a line without one keeps every character.
inline std::string_view strip_line_break(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

}  // namespace kestrafon
