#include "listing.h"

#include "line_reader.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

namespace {

#ifdef _WIN32
int open_read_only_null() {
  return _open("NUL", _O_RDONLY);
}
void close_fd(int fd) {
  _close(fd);
}
int move_fd(int from, int to) {
  return _dup2(from, to);
}
int fd_of(std::FILE* file) {
  return _fileno(file);
}
#else
int open_read_only_null() {
  return open("/dev/null", O_RDONLY);
}
void close_fd(int fd) {
  close(fd);
}
int move_fd(int from, int to) {
  return dup2(from, to);
}
int fd_of(std::FILE* file) {
  return fileno(file);
}
#endif

using kestrafon::Sink;
using kestrafon::TestKind;

std::string written(const std::function<void(Sink&)>& write, std::size_t buffer_size = 4096) {
  std::string out;
  Sink listing = kestrafon::sink_to_memory(out, buffer_size);
  write(listing);
  EXPECT_TRUE(kestrafon::flush_sink(listing));
  return out;
}

struct PieceCase {
  const char* name;
  std::function<void(Sink&)> write;
  std::string expected;
};

TEST(Listing, PiecesAreWrittenByteForByte) {
  const PieceCase cases[] = {
      {"no tab for level 0", [](Sink& l) { kestrafon::write_tabs(l, 0); }, ""},
      {"no tab for a negative level", [](Sink& l) { kestrafon::write_tabs(l, -5); }, ""},
      {"one tab per level", [](Sink& l) { kestrafon::write_tabs(l, 3); }, "\t\t\t"},
      {"test case heading keeps the text's line break",
       [](Sink& l) { kestrafon::write_heading(l, TestKind::test_case, "TC_001\n"); },
       "\r\n\r\nTest Case: TC_001\r\n"},
      // An empty id text leaves the heading's line open for what follows.
      {"test step heading with empty text",
       [](Sink& l) { kestrafon::write_heading(l, TestKind::test_step, ""); },
       "\r\n\r\nTest Step: "},
      {"heading continuation: twenty spaces, tabs, text",
       [](Sink& l) { kestrafon::write_heading_continuation(l, 2, "(p: INTEGER)\n"); },
       "                    \t\t(p: INTEGER)\r\n"},
      {"header row", [](Sink& l) { kestrafon::write_header_row(l, "Default D1\n"); },
       "\r\n\r\nDefault D1\r\n"},
      {"header row with empty text", [](Sink& l) { kestrafon::write_header_row(l, ""); },
       "\r\n\r\n"},
      {"statement row with label and level",
       [](Sink& l) { kestrafon::write_statement_row(l, 1, "L1", 1, " PCO1 ? X"); },
       "\r\n   1 L1         <\t PCO1 ? X"},
      {"statement row without label",
       [](Sink& l) { kestrafon::write_statement_row(l, 12, "", 0, " X"); },
       "\r\n  12            < X"},
      {"ten-character label is followed directly by ' <'",
       [](Sink& l) { kestrafon::write_statement_row(l, 3, "ABCDEFGHIJ", 0, ""); },
       "\r\n   3 ABCDEFGHIJ <"},
      {"longer label is written whole and shifts the row",
       [](Sink& l) { kestrafon::write_statement_row(l, 3, "ABCDEFGHIJKL", 0, ""); },
       "\r\n   3 ABCDEFGHIJKL <"},
      // The number field widens instead of cutting digits.
      {"five-digit statement number",
       [](Sink& l) { kestrafon::write_statement_row(l, 10000, "", 0, ""); },
       "\r\n10000            <"},
      {"statement number beyond 32 bits",
       [](Sink& l) { kestrafon::write_statement_row(l, 5000000000LL, "", 0, ""); },
       "\r\n5000000000            <"},
      {"constraint", [](Sink& l) { kestrafon::write_constraint(l, "C_Conn"); },
       "    >Cref> C_Conn"},
      {"verdict", [](Sink& l) { kestrafon::write_verdict(l, "PASS"); }, "             >>> PASS"},
      {"continuation row", [](Sink& l) { kestrafon::write_continuation_row(l, 2, "  rest of it"); },
       "\r\n--cntd            \t\t  rest of it"},
      {"continuation row with nothing after its tabs",
       [](Sink& l) { kestrafon::write_continuation_row(l, 1, ""); }, "\r\n--cntd            \t"},
      // A lone CR is an ordinary character; only LF is widened.
      {"lone CR stays, LF becomes CR LF",
       [](Sink& l) { kestrafon::write_heading_continuation(l, 0, "a\rb\r\n"); },
       "                    a\rb\r\r\n"},
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(c.write), c.expected);
  }
}

TEST(Listing, ConstraintThenVerdictShareTheRow) {
  std::string out = written([](Sink& l) {
    kestrafon::write_statement_row(l, 2, "", 1, " PCO1 ? CONNECTconf");
    kestrafon::write_constraint(l, "C1");
    kestrafon::write_verdict(l, "PASS");
  });
  EXPECT_EQ(out, "\r\n   2            <\t PCO1 ? CONNECTconf    >Cref> C1             >>> PASS");
}

// Pieces larger than the buffer, and tabs by the million, go out whole and in
// order through a buffer much smaller than them.
TEST(Listing, PiecesLargerThanTheBufferArriveWhole) {
  std::string big(10000, 'x');
  std::string out = written(
      [&](Sink& l) {
        kestrafon::write_continuation_row(l, 300, big);
        kestrafon::write_tabs(l, 1000000);
        kestrafon::write_verdict(l, "PASS");
      },
      64);
  std::string expected = "\r\n--cntd            " + std::string(300, '\t') + big +
                         std::string(1000000, '\t') + "             >>> PASS";
  EXPECT_EQ(out, expected);
}

// A statement row is formatted in place when it fits the buffer's free room
// and piece by piece when it does not; wherever it falls in a small buffer,
// its bytes are those it has in a large one.
TEST(Listing, StatementRowIsTheSameWhereverItFallsInTheBuffer) {
  struct Row {
    std::int64_t number;
    const char* label;
    int level;
    const char* text;
  };
  const Row rows[] = {{1, "", 0, " PCO1 ! CONNECTreq"},
                      {9999, "L_WAIT", 8, " L ? CR"},
                      {10000, "ABCDEFGHIJ", 9, ""},
                      {-7, "ABCDEFGHIJKLMN", 3, " [n > 0] -> L_LOOP"},
                      {42, "L1", 70, " a very long statement text that fills more than a buffer"}};
  for (const Row& row : rows) {
    auto write_row = [&](Sink& l) {
      kestrafon::write_statement_row(l, row.number, row.label, row.level, row.text);
    };
    const std::string alone = written(write_row);
    for (std::size_t offset = 0; offset < 64; ++offset) {
      SCOPED_TRACE(std::string(row.label) + " at " + std::to_string(offset));
      std::string out = written(
          [&](Sink& l) {
            kestrafon::put_repeated(l, 'x', offset);
            write_row(l);
          },
          64);
      EXPECT_EQ(out, std::string(offset, 'x') + alone);
    }
  }
}

TEST(Listing, DiscardingSinkKeepsNothingAndNeverFails) {
  Sink listing = kestrafon::sink_discarding(64);
  kestrafon::write_tabs(listing, 1000);
  EXPECT_TRUE(kestrafon::flush_sink(listing));
  EXPECT_EQ(listing.used, 0u);
}

}  // namespace

namespace {

// A descriptor open only for reading refuses every write, on every platform.
TEST(Listing, FailedWriteIsKeptAndLaterBytesAreDropped) {
  int fd = open_read_only_null();
  ASSERT_GE(fd, 0);
  Sink listing = kestrafon::sink_to_fd(fd, 64);
  kestrafon::write_verdict(listing, "PASS");
  EXPECT_FALSE(kestrafon::flush_sink(listing));
  EXPECT_TRUE(listing.failed);
  EXPECT_NE(listing.error, 0);
  kestrafon::write_tabs(listing, 500);  // does not throw or write
  EXPECT_FALSE(kestrafon::flush_sink(listing));
  close_fd(fd);
}

}  // namespace

namespace {

// The console's sink loses the bytes of a failed write and nothing more: it
// reports no failure, and once the descriptor takes bytes again the later
// lines arrive.
TEST(Sink, ConsoleFailureLosesOnlyTheFailedBytes) {
  int fd = open_read_only_null();
  ASSERT_GE(fd, 0);
  Sink console = kestrafon::console_to_fd(fd);
  kestrafon::put_bytes(console, "lost\n");
  EXPECT_TRUE(kestrafon::flush_sink(console));
  EXPECT_FALSE(console.failed);
  EXPECT_NE(console.error, 0);

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_NE(move_fd(fd_of(file), fd), -1);  // the same number, now writable
  kestrafon::put_bytes(console, "kept\n");
  EXPECT_TRUE(kestrafon::flush_sink(console));
  std::rewind(file);
  char bytes[16] = {};
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 5u);
  EXPECT_EQ(std::string(bytes), "kept\n");
  std::fclose(file);
  close_fd(fd);
}

}  // namespace

namespace {

// A statement row stored with fixed-size stores is the row of the plain
// rule, for numbers, labels, levels and texts on both sides of the fast
// path's bounds, and wherever the buffer's free room ends; so is the row of
// a text that lies in a line (its padding behind it), copied in blocks of 16.
TEST(Listing, FastStatementRowIsThePlainOne) {
  const std::int64_t numbers[] = {0, 1, 9, 10, 99, 100, 999, 1000, 9999, 10000, 123456, -1};
  const int levels[] = {-3, 0, 1, 9, 10, 15, 16, 17, 40};
  const std::string long_text = std::string(70, 't') + std::string(kestrafon::kBlockPadding, '\0');
  for (std::int64_t number : numbers) {
    for (std::size_t label_size = 0; label_size <= 12; ++label_size) {
      for (int level : levels) {
        for (std::size_t text_size : {0, 1, 3, 4, 7, 8, 15, 16, 17, 31, 33, 70}) {
          const std::string label = std::string("LABEL_ABCDEF").substr(0, label_size);
          // The text's end in its line, with bytes that are not the text's behind it.
          const std::string_view text(long_text.data() + 70 - text_size, text_size);
          std::string plain;
          kestrafon::Sink reference = kestrafon::sink_to_memory(plain, 4096);
          kestrafon::write_statement_row_in_pieces(reference, number, label, level, text);
          kestrafon::flush_sink(reference);
          // Room for the row or a little less, so that the fast path and the
          // pieces both meet the buffer's end.
          for (std::size_t room : {4096, 80, 64, 40, 20}) {
            for (bool of_line : {false, true}) {
              std::string fast;
              kestrafon::Sink sink = kestrafon::sink_to_memory(fast, 4096);
              sink.used = sink.capacity - room;
              std::memset(sink.buffer.get(), 'x', sink.used);
              if (of_line) {
                kestrafon::write_statement_row_of_line(sink, number, label, level, text);
              } else {
                kestrafon::write_statement_row(sink, number, label, level, text);
              }
              kestrafon::flush_sink(sink);
              ASSERT_EQ(fast, std::string(4096 - room, 'x') + plain)
                  << number << " " << label << " " << level << " " << text_size << " " << room
                  << " " << of_line;
            }
          }
        }
      }
    }
  }
}

// The annotations and continuation rows of a text that lies in a line,
// stored from blocks of 16 bytes, are those of the exact copies, wherever
// the buffer's free room ends.
TEST(Listing, AnnotationsOfALineAreTheExactOnes) {
  const std::string line =
      "$VerdictId " + std::string(40, 'v') + "\n" + std::string(kestrafon::kBlockPadding, '\0');
  using Write = void (*)(Sink&, std::string_view);
  const struct {
    Write exact;
    Write of_line;
  } annotations[] = {{kestrafon::write_constraint, kestrafon::write_constraint_of_line},
                     {kestrafon::write_verdict, kestrafon::write_verdict_of_line}};
  // The continuation rows' levels on both sides of the 16 tabs stored.
  const auto exact_continuation = [](Sink& l, std::string_view text) {
    for (int level : {-1, 0, 3, 16, 17}) kestrafon::write_continuation_row(l, level, text);
  };
  const auto continuation_of_line = [](Sink& l, std::string_view text) {
    for (int level : {-1, 0, 3, 16, 17}) kestrafon::write_continuation_row_of_line(l, level, text);
  };
  std::vector<std::pair<Write, Write>> writes;
  for (const auto& annotation : annotations)
    writes.emplace_back(annotation.exact, annotation.of_line);
  writes.emplace_back(exact_continuation, continuation_of_line);
  for (const auto& annotation : writes) {
    for (std::size_t size : {0, 1, 4, 5, 15, 16, 17, 32, 33, 40}) {
      const std::string_view text(line.data() + 51 - size, size);  // it ends before the LF
      for (std::size_t room = 0; room <= 80; ++room) {
        std::string exact;
        std::string of_line;
        kestrafon::Sink a = kestrafon::sink_to_memory(exact, 128);
        kestrafon::Sink b = kestrafon::sink_to_memory(of_line, 128);
        a.used = b.used = a.capacity - room;
        std::memset(a.buffer.get(), 'x', a.used);
        std::memset(b.buffer.get(), 'x', b.used);
        annotation.first(a, text);
        annotation.second(b, text);
        kestrafon::flush_sink(a);
        kestrafon::flush_sink(b);
        ASSERT_EQ(of_line, exact) << size << " " << room;
      }
    }
  }
}

// A heading of a line's id text and a test's name on the console, stored
// with one check of the free room, are those of the pieces, wherever the
// buffer's free room ends: ids with and without their LF, of every size up
// to three blocks.
TEST(Listing, HeadingAndTestNameInPlaceAreThePieces) {
  const std::string ids(40, 'i');
  for (std::size_t size = 0; size <= 40; ++size) {
    for (bool lf : {false, true}) {
      // The id text as a line holds it: its LF (or nothing) and the padding behind.
      const std::string line =
          ids.substr(0, size) + (lf ? "\n" : "") + std::string(kestrafon::kBlockPadding, '\0');
      const std::string_view text(line.data(), size + (lf ? 1 : 0));
      for (std::size_t room = 0; room <= 80; ++room) {
        for (TestKind kind : {TestKind::test_case, TestKind::test_step}) {
          std::string pieces;
          std::string in_place;
          Sink a = kestrafon::sink_to_memory(pieces, 128);
          Sink b = kestrafon::sink_to_memory(in_place, 128);
          a.used = b.used = a.capacity - room;
          std::memset(a.buffer.get(), 'x', a.used);
          std::memset(b.buffer.get(), 'x', b.used);
          kestrafon::write_heading(a, kind, text);
          kestrafon::write_test_name_in_pieces(a, ids.substr(0, size));
          kestrafon::write_heading_of_line(b, kind, text);
          kestrafon::write_test_name(b, ids.substr(0, size));
          // The walk gives an empty id without any data.
          kestrafon::write_heading(a, kind, std::string_view());
          kestrafon::write_heading_of_line(b, kind, std::string_view());
          kestrafon::flush_sink(a);
          kestrafon::flush_sink(b);
          ASSERT_EQ(in_place, pieces) << size << " " << lf << " " << room;
        }
      }
    }
  }
}

TEST(Listing, CopyTextCopiesExactlyItsBytes) {
  std::string from(80, '\0');
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<char>('A' + i % 50);
  for (std::size_t size = 0; size <= 70; ++size) {
    std::string to(90, '.');
    char* end = kestrafon::copy_text(&to[5], from.data() + 3, size);
    EXPECT_EQ(end, &to[5] + size);
    EXPECT_EQ(to, std::string(5, '.') + from.substr(3, size) + std::string(85 - size, '.')) << size;
  }
}

// The digit-pair store beside the one number format: every count of
// digits, both sides of 32 bits, and the largest number.
TEST(Sink, StoredDigitsAreTheDecimalDigits) {
  std::vector<std::uint64_t> numbers = {0, 0xFFFFFFFF, 0x100000000, ~std::uint64_t{0}};
  for (std::uint64_t power = 1; power <= 1000000000000000000; power *= 10) {
    for (std::uint64_t n : {power - 1, power, power + 1, power * 9 + 7}) numbers.push_back(n);
  }
  for (std::uint64_t n : numbers) {
    char stored[24];
    char* end = kestrafon::store_digits(stored, n);
    kestrafon::DigitBuffer buffer;
    std::string_view plain = n > 0x7FFFFFFFFFFFFFFF
                                 ? "18446744073709551615"
                                 : kestrafon::decimal_digits(static_cast<std::int64_t>(n), buffer);
    EXPECT_EQ(std::string_view(stored, static_cast<std::size_t>(end - stored)), plain) << n;
  }
}

}  // namespace
