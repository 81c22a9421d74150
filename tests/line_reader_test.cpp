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
  std::string_view line;
  ReadStatus status;
  while ((status = kestrafon::read_line(reader, line)) == ReadStatus::line) {
    lines.emplace_back(line);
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

TEST(LineReader, EndIsReportedAgainAfterTheLastLine) {
  kestrafon::LineReader reader = kestrafon::reader_from_memory("x", 16);
  std::string_view line;
  EXPECT_EQ(kestrafon::read_line(reader, line), ReadStatus::line);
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
  std::string_view line;
  ASSERT_EQ(kestrafon::read_line(reader, line), ReadStatus::line);
  EXPECT_EQ(line, "$DynamicPart\n");
  ASSERT_EQ(kestrafon::read_line(reader, line), ReadStatus::line);
  EXPECT_EQ(line, "x\n");
  EXPECT_EQ(kestrafon::read_line(reader, line), ReadStatus::end);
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
