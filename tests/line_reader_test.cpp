#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "line_reader.h"
#include "linux_only.h"

namespace {

using kestrafon::ReadStatus;

std::vector<std::string> read_all(std::string_view bytes, std::size_t block_size) {
  kestrafon::LineReader reader = kestrafon::reader_from_memory(bytes, block_size);
  std::vector<std::string> lines;
  ReadStatus status;
  for (;;) {
    std::string line = kestrafon::read_whole_line(reader, status);
    if (status != ReadStatus::line && status != ReadStatus::parts) break;
    lines.push_back(line);
  }
  EXPECT_EQ(status, ReadStatus::end);
  return lines;
}

struct ReadCase {
  const char* name;
  std::string input;
  std::vector<std::string> lines;
};

std::string bytes(const char* data, std::size_t size) {
  return std::string(data, size);
}

// Every case is read with blocks of several sizes, so that line ends, CR LF
// pairs and Ctrl-Z bytes also fall on block boundaries.
TEST(LineReader, TranslatesLineEndsLikeDosTextMode) {
  const ReadCase cases[] = {
      {"empty input has no line", "", {}},
      {"plain LF lines", "a\nbc\n", {"a\n", "bc\n"}},
      {"CR LF becomes LF", "a\r\nbc\r\n", {"a\n", "bc\n"}},
      {"lone CR stays in the middle", "a\rb\n", {"a\rb\n"}},
      // Only the CR right before the LF goes.
      {"CR CR LF keeps one CR", "a\r\r\nb\n", {"a\r\n", "b\n"}},
      {"lone CR at the end of the input stays", "a\nb\r", {"a\n", "b\r"}},
      {"CR-only line ends make one line", "a\rb\rc\r", {"a\rb\rc\r"}},
      {"last line without a line break is a line", "a\nlast", {"a\n", "last"}},
      {"Ctrl-Z ends the input", "a\n\x1a$Line [1] x\n", {"a\n"}},
      {"text before Ctrl-Z is a last line", "a\nb\x1ajunk\n", {"a\n", "b"}},
      {"CR before Ctrl-Z stays", "a\r\x1a\n", {"a\r"}},
      {"Ctrl-Z at the start: no line",
       "\x1a"
       "a\n",
       {}},
      {"NUL ends the line's text", bytes("ab\0cd\nef\n", 9), {"ab", "ef\n"}},
      // A line that begins with NUL is empty, not the end of the input.
      {"line beginning with NUL is an empty line", bytes("\0x\nnext\n", 8), {"", "next\n"}},
      {"Ctrl-Z behind a NUL still ends the input", bytes("a\0\x1a\nb\n", 6), {"a"}},
      {"empty lines", "\n\n", {"\n", "\n"}},
  };
  for (const ReadCase& c : cases) {
    for (std::size_t block_size : {1, 2, 3, 5, 4096}) {
      SCOPED_TRACE(std::string(c.name) + ", block size " + std::to_string(block_size));
      EXPECT_EQ(read_all(c.input, block_size), c.lines);
    }
  }
}

// Lines are never cut into pieces, whatever their length.
TEST(LineReader, ReadsVeryLongLinesWhole) {
  std::string long_line = "$Line [1] " + std::string(100000, 'x');
  std::string input = "a\n" + long_line + "\r\nb\n";
  for (std::size_t block_size : {std::size_t{7}, std::size_t{4096}, kestrafon::kReadBlockSize}) {
    SCOPED_TRACE(block_size);
    EXPECT_EQ(read_all(input, block_size),
              (std::vector<std::string>{"a\n", long_line + "\n", "b\n"}));
  }
}

// A line that does not lie in one block is read in parts: its head first,
// the rest only when asked for, and otherwise passed over unread; its blanks
// counted as runs when kept, dropped when not.
TEST(LineReader, LinesReadInPartsGatherOnlyWhatIsAskedFor) {
  const std::string junk(100000, 'j');
  const std::string blanks = std::string(3000, ' ') + "\t\t" + std::string(5000, ' ');
  struct PartsCase {
    const char* name;
    std::string input;
    bool keep_blanks;
    bool complete;
    std::vector<std::string> lines;  // each line's blanks, then its text
    std::size_t most_carried;        // bytes of the longest carry
  };
  const PartsCase cases[] = {
      {"a long line passed over",
       "$X" + junk + "\nnext\n",
       true,
       false,
       {"$X" + junk.substr(0, kestrafon::kLineHeadSize - 2), "next\n"},
       kestrafon::kLineHeadSize},
      {"a long line asked for",
       "$X" + junk + "\r\nnext\n",
       true,
       true,
       {"$X" + junk + "\n", "next\n"},
       junk.size() + 3},
      {"the bytes after a NUL are never gathered",
       std::string("$Cref a\0", 8) + junk + "\nn\n",
       true,
       true,
       {"$Cref a", "n\n"},
       7},
      {"a NUL-led line is empty",
       std::string(1, '\0') + junk + "\n$Line\n",
       true,
       true,
       {"", "$Line\n"},
       6},
      {"kept blanks come back in order", blanks + "text\n", true, true, {blanks + "text\n"}, 5},
      {"blanks not kept are dropped", blanks + "$Cref x\n", false, true, {"$Cref x\n"}, 8},
      {"blanks at the end of the input are a line", "a\n" + blanks, true, true, {"a\n", blanks}, 2},
      {"Ctrl-Z behind a NUL ends the input",
       std::string("x\0yy\x1a\nz\n", 8),
       true,
       true,
       {"x"},
       1},
  };
  for (const PartsCase& c : cases) {
    for (std::size_t block_size : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      SCOPED_TRACE(std::string(c.name) + ", block size " + std::to_string(block_size));
      kestrafon::LineReader reader = kestrafon::reader_from_memory(c.input, block_size);
      std::vector<std::string> lines;
      std::size_t most_carried = 0;
      std::string_view line;
      for (;;) {
        ReadStatus status = kestrafon::read_line(reader, line);
        if (status == ReadStatus::parts) {
          status = kestrafon::read_line_in_parts(reader, line, c.keep_blanks);
        }
        if (status == ReadStatus::end) break;
        ASSERT_NE(status, ReadStatus::error);
        if (status == ReadStatus::parts && c.complete) {
          ASSERT_EQ(kestrafon::complete_line(reader, line), ReadStatus::parts);
        }
        if (status == ReadStatus::parts) {
          lines.push_back(kestrafon::blank_text(reader.blanks) + std::string(line));
          most_carried = std::max(most_carried, reader.carried);
        } else {
          lines.emplace_back(line);
        }
      }
      EXPECT_EQ(lines, c.lines);
      // With one-byte blocks every line is read in parts; lines that lie in
      // a larger block are never carried.
      if (block_size == 1) {
        EXPECT_EQ(most_carried, c.most_carried);
      } else {
        EXPECT_LE(most_carried, c.most_carried);
      }
    }
  }
}

// The line-end candidates of 64 bytes, found 16 at a time, are those of the
// byte-by-byte rule, for every byte value in every position, at an aligned
// chunk and at any address.
TEST(LineReader, FastLineEndMaskIsThePlainOne) {
  alignas(64) char bytes[128];
  char* chunk = bytes;
  std::uint32_t seed = 12345;
  for (int round = 0; round < 2000; ++round) {
    for (char& c : bytes) {
      seed = seed * 1103515245u + 12345u;
      // Half of the bytes from the few that matter, the rest any value.
      static const char kNear[] = {'\n', '\0', '\x1a', '\r',   '\t',
                                   ' ',  '$',  '\x02', '\x10', '\x1b'};
      c = (seed >> 16) % 2 ? kNear[(seed >> 20) % sizeof kNear] : static_cast<char>(seed >> 24);
    }
    if (round < 256) std::memset(bytes, round, sizeof bytes);  // each byte value throughout
    ASSERT_EQ(kestrafon::special_bytes(chunk), kestrafon::special_bytes_plain(chunk)) << round;
    const char* at = bytes + round % 64;
    ASSERT_EQ(kestrafon::special_bytes_at(at), kestrafon::special_bytes_plain(at)) << round;
  }
}

// Reads `input` in blocks of `block` by two readers: `read` line by line,
// `passed` the same but where `pass` passes lines over. `pass` is given the
// line `read` has just read with its status, and `passed`'s cursor; it may
// read on with `read` and sets `passed_over` when it passed over what `read`
// read. After every step both cursors stand at the same byte, and every line
// not passed over reads the same by both. `passes` counts the passes.
template <class Pass>
void read_beside_passing(const std::string& input, std::size_t block, Pass pass, int& passes) {
  kestrafon::LineReader read = kestrafon::reader_from_memory(input, block);
  kestrafon::LineReader passed = kestrafon::reader_from_memory(input, block);
  passes = 0;
  for (;;) {
    std::string_view line;
    kestrafon::LineCursor& cursor = passed.cursor;
    const ReadStatus status = kestrafon::read_line(read, line);
    bool passed_over = false;
    pass(read, line, status, cursor, passed_over);
    if (::testing::Test::HasFatalFailure()) return;
    if (passed_over) {
      ++passes;
    } else {
      std::string_view passed_line;
      ASSERT_EQ(kestrafon::read_line<false>(passed.cursor, passed, passed_line), status);
      if (status == ReadStatus::parts) {
        ASSERT_EQ(kestrafon::read_line_in_parts(read, line, false), ReadStatus::parts);
        ASSERT_EQ(kestrafon::read_line_in_parts(passed, passed_line, false), ReadStatus::parts);
      } else if (status != ReadStatus::line) {
        break;
      }
      ASSERT_EQ(passed_line, line);
    }
    ASSERT_EQ(cursor.pos, read.cursor.pos);
  }
}

// The input of the two tests below: `known` at every offset of a chunk (its
// LFs inside the chunk, on its last byte, in the next one), twice, then
// once more after another line.
std::string with_known_text(const std::string& known, std::size_t offset) {
  std::string input = offset == 0 ? "" : std::string(offset - 1, 'a') + "\n";
  return input + known + known + "next\n" + known + "last";
}

// pass_known_line leaves the cursor where read_line leaves it after the same
// line, and every line read after it is the same, line by line: with the
// known line at every offset of a chunk and across blocks of several sizes,
// where it is read instead.
TEST(LineReader, PassingAKnownLineIsReadingIt) {
  const std::string known = "$End_BehaviourLine\n";
  for (std::size_t block : {std::size_t{64}, std::size_t{100}, kestrafon::kReadBlockSize}) {
    for (std::size_t offset = 0; offset < 140; ++offset) {
      SCOPED_TRACE(std::to_string(offset) + " in blocks of " + std::to_string(block));
      int passes = 0;
      read_beside_passing(
          with_known_text(known, offset), block,
          [&](kestrafon::LineReader&, std::string_view line, ReadStatus status,
              kestrafon::LineCursor& cursor, bool& passed_over) {
            // The bytes at the cursor are the block's or its zero padding.
            if (status == ReadStatus::line && line == known &&
                std::string_view(cursor.base + cursor.pos, known.size()) == known) {
              kestrafon::pass_known_line(cursor, known.size());
              passed_over = true;
            }
          },
          passes);
      if (HasFatalFailure()) return;
      EXPECT_GE(passes, 1);
    }
  }
}

// pass_known_line over a known text of three lines leaves the cursor where
// three reads leave it, and every line read after it is the same: with the
// text at every offset of a chunk (its LFs on both sides of a chunk's end)
// and across blocks of several sizes.
TEST(LineReader, PassingKnownLinesIsReadingThem) {
  const std::string known = "$End_BehaviourLine\n$BehaviourLine\n$LabelId\n";
  for (std::size_t block : {std::size_t{64}, std::size_t{100}, kestrafon::kReadBlockSize}) {
    for (std::size_t offset = 0; offset < 140; ++offset) {
      SCOPED_TRACE(std::to_string(offset) + " in blocks of " + std::to_string(block));
      int passes = 0;
      read_beside_passing(
          with_known_text(known, offset), block,
          [&](kestrafon::LineReader& read, std::string_view line, ReadStatus status,
              kestrafon::LineCursor& cursor, bool& passed_over) {
            // The cursor stands where `read` stood before its read.
            const bool at_known = std::string_view(cursor.base + cursor.pos, known.size()) == known;
            if (status == ReadStatus::line && at_known && line == "$End_BehaviourLine\n") {
              ASSERT_EQ(kestrafon::read_line(read, line), ReadStatus::line);
              ASSERT_EQ(kestrafon::read_line(read, line), ReadStatus::line);
              ASSERT_EQ(line, "$LabelId\n");
              kestrafon::pass_known_line<3>(cursor, known.size());
              passed_over = true;
            }
          },
          passes);
      if (HasFatalFailure()) return;
      // In blocks of 64 bytes no copy of the 43-byte text lies in one block.
      if (block != 64) {
        EXPECT_GE(passes, 1);
      }
    }
  }
}

TEST(LineReader, EndIsReportedAgainAfterTheLastLine) {
  kestrafon::LineReader reader = kestrafon::reader_from_memory("x", 16);
  std::string_view line;
  // Without a line break the line does not lie whole in the block.
  EXPECT_EQ(kestrafon::read_line(reader, line), ReadStatus::parts);
  EXPECT_EQ(kestrafon::read_line_in_parts(reader, line, true), ReadStatus::parts);
  EXPECT_EQ(line, "x");
  EXPECT_EQ(kestrafon::read_line(reader, line), ReadStatus::end);
  EXPECT_EQ(kestrafon::read_line(reader, line), ReadStatus::end);
}

#ifndef _WIN32
// Pipes and other unseekable inputs are read in blocks like files.
TEST(LineReader, ReadsFromAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string input = "$DynamicPart\r\nx\n";
  ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fds[1]);
  kestrafon::LineReader reader = kestrafon::reader_from_fd(fds[0], 4);
  ReadStatus status;
  EXPECT_EQ(kestrafon::read_whole_line(reader, status), "$DynamicPart\n");
  EXPECT_EQ(kestrafon::read_whole_line(reader, status), "x\n");
  kestrafon::read_whole_line(reader, status);
  EXPECT_EQ(status, ReadStatus::end);
  close(fds[0]);
}

// A failed read is an error, never taken for the end of the input; reading
// a directory fails with EISDIR.
TEST(LineReader, ReadErrorIsNotTheEnd) {
  int fd = open(".", O_RDONLY);
  ASSERT_GE(fd, 0);
  kestrafon::LineReader reader = kestrafon::reader_from_fd(fd);
  std::string_view line;
  EXPECT_EQ(kestrafon::read_line(reader, line), ReadStatus::error);
  EXPECT_NE(reader.error, 0);
  EXPECT_EQ(kestrafon::read_line(reader, line), ReadStatus::error);
  close(fd);
}
#else
KESTRAFON_LINUX_ONLY_TEST(LineReader, ReadsFromAPipe, "pipe()")
KESTRAFON_LINUX_ONLY_TEST(LineReader, ReadErrorIsNotTheEnd, "reading a directory")
#endif

}  // namespace
