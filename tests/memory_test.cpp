// The memory of real runs of the binary: bytes that neither the listing nor
// the console shows are passed over in blocks, so a 100 MB line that nobody
// sees costs no more than a short one. Each suite is written into a FIFO, so
// nothing of that size lands on the disk, and the child's peak resident
// memory comes from wait4. Nothing here is timed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define KESTRAFON_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRAFON_SANITIZED 1
#endif
#endif

namespace {

using kestrafon_test::list_dir;
using kestrafon_test::read_file;
using kestrafon_test::run_kestrafon;
using kestrafon_test::Running;
using kestrafon_test::RunOptions;
using kestrafon_test::ScratchDir;
using kestrafon_test::start_kestrafon;
using kestrafon_test::write_file;

constexpr std::size_t kHuge = 100u << 20;  // bytes of the long line
constexpr long kPeakLimitKib = 16 * 1024;  // "well under" this
constexpr bool kSanitized =
#ifdef KESTRAFON_SANITIZED
    true;  // the sanitizer's shadow memory would be measured, not the tool's
#else
    false;
#endif

// A suite as pieces: text, or `count` copies of one byte, so that the huge
// line is written in blocks and never held by the test either.
struct Piece {
  std::string text;
  std::size_t count = 0;
  char byte = 0;
};

struct Measured {
  int status = -1;
  std::string out;
  std::string listing;
  long peak_kib = -1;
};

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads what is left of standard output and waits: the runner's wait4
// gives the child's own peak resident memory.
Measured finish(Running& running, const ScratchDir& dir) {
  Measured result;
  kestrafon_test::RunResult run = kestrafon_test::finish_program(running);
  result.status = run.status;
  result.out = run.out;
  result.peak_kib = run.peak_kib;
  const std::string listing = dir.file("kestrafon.lst");
  if (kestrafon_test::file_exists(listing)) result.listing = read_file(listing);
  return result;
}

// Runs the binary on the pieces, fed through a FIFO named suite.mp.
Measured run_through_fifo(const std::vector<Piece>& pieces) {
  ScratchDir dir;
  const std::string fifo_path = dir.file("suite.mp");
  if (mkfifo(fifo_path.c_str(), 0600) != 0) return {};
  RunOptions options;
  options.cwd = dir.path;
  Running running = start_kestrafon({"suite.mp"}, options);
  int fifo = open(fifo_path.c_str(), O_WRONLY);  // waits for the binary to open it
  const std::string block(1u << 16, '\0');
  std::string filled;
  for (const Piece& piece : pieces) {
    if (fifo < 0 || !write_all(fifo, piece.text.data(), piece.text.size())) break;
    filled.assign(block.size(), piece.byte);
    for (std::size_t left = piece.count; left > 0;) {
      std::size_t n = left < filled.size() ? left : filled.size();
      if (!write_all(fifo, filled.data(), n)) break;
      left -= n;
    }
  }
  if (fifo >= 0) close(fifo);
  return finish(running, dir);
}

// The same suite with a short stand-in for the huge line, from a file.
Measured run_on_file(const std::string& suite) {
  ScratchDir dir;
  write_file(dir.file("suite.mp"), suite);
  RunOptions options;
  options.cwd = dir.path;
  Running running = start_kestrafon({"suite.mp"}, options);
  return finish(running, dir);
}

const char kHead[] = "$Suite\n";
const char kTest[] =
    "$Begin_TestCase\n$TestCaseId TC_1\n$TestGroupRef G/\n"
    "$BehaviourLine\n$LabelId L1\n$Line [2] PCO ! A\n  more of it\n$Cref C_1\n$VerdictId\n"
    "$End_BehaviourLine\n$BehaviourLine\n$LabelId\n$Line [11] PCO ? B\n$Cref\n"
    "$VerdictId PASS\n$End_BehaviourLine\n$End_TestCase\n";

struct MemoryCase {
  const char* name;
  std::vector<Piece> pieces;  // the suite with the huge line
  std::string same_as;        // a suite that must give the same listing and console
};

// Each huge line costs nothing, and the listing is that of the suite with a
// short line in its place.
TEST(Memory, UnshownBytesArePassedOver) {
  const std::string test = kTest;
  const std::string begin = "$Begin_TestCase\n$TestCaseId TC_2\n$TestGroupRef G/\n";
  const std::string row = "$BehaviourLine\n$LabelId\n$Line [1] x\n$Cref C\n";
  const MemoryCase cases[] = {
      {"a junk line before the dynamic part",
       {{kHead, kHuge, 'j'}, {"\n$DynamicPart\n" + test + "$End_DynamicPart\n"}},
       kHead + std::string("j\n$DynamicPart\n") + test + "$End_DynamicPart\n"},
      {"a junk line between tests",
       {{"$DynamicPart\n" + test, kHuge, 'j'}, {"\n" + test + "$End_DynamicPart\n"}},
       "$DynamicPart\n" + test + "j\n" + test + "$End_DynamicPart\n"},
      // Its text is empty, so it is an empty continuation row.
      {"a NUL-led line in a test",
       {{"$DynamicPart\n" + begin + "$BehaviourLine\n$Line [1] x\n", 1, '\0'},
        {"", kHuge, 'n'},
        {"\n$Cref C\n$End_TestCase\n"}},
       ""},
      {"blanks before a tag, no statement open",
       {{"$DynamicPart\n" + begin + "$BehaviourLine\n$LabelId\n", kHuge, ' '},
        {"$Line [1] x\n$Cref C\n$End_TestCase\n"}},
       "$DynamicPart\n" + begin +
           "$BehaviourLine\n$LabelId\n $Line [1] x\n$Cref C\n"
           "$End_TestCase\n"},
      // The blanks would be written if no tag came: they are kept as one run.
      {"blanks before a tag, a statement open",
       {{"$DynamicPart\n" + begin + "$BehaviourLine\n$Line [1] x\n", kHuge, '\t'},
        {"$Cref C\n$End_TestCase\n"}},
       "$DynamicPart\n" + begin + "$BehaviourLine\n$Line [1] x\n\t$Cref C\n$End_TestCase\n"},
      {"an unshown tagged line in a test",
       {{"$DynamicPart\n" + begin + row + "$End_BehaviourLine", kHuge, 'e'}, {"\n$End_TestCase\n"}},
       "$DynamicPart\n" + begin + row + "$End_BehaviourLineee\n$End_TestCase\n"},
  };
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string same_as = c.same_as;
    if (same_as.empty()) {  // the NUL-led line: an empty line in its place
      same_as =
          "$DynamicPart\n" + begin + "$BehaviourLine\n$Line [1] x\n\n$Cref C\n$End_TestCase\n";
    }
    const Measured expected = run_on_file(same_as);
    const Measured run = run_through_fifo(c.pieces);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.listing, expected.listing);
    EXPECT_FALSE(expected.listing.empty());
    if (!kSanitized) {
      EXPECT_LT(run.peak_kib, kPeakLimitKib);
      std::printf("[ measured ] %s: peak %ld KiB\n", c.name, run.peak_kib);
    }
  }
}

// A shown text is held whole, once: a long statement, label or heading
// costs its own length and the copies its buffer makes as it grows, never
// a second copy of itself (a label or a test name takes the line's buffer).
TEST(Memory, ShownLongTextIsHeldWholeOnce) {
  struct LongText {
    const char* name;
    std::string before;
    std::string after;
    std::size_t listing_size;
  };
  const std::size_t size = 20u << 20;
  const LongText cases[] = {
      // The heading "\r\n\r\nTest Case: TC_1\r\n", the row up to its tabs, " " and the text.
      {"a 20 MiB statement text",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId TC_1\n$G\n$BehaviourLine\n$Line [1] ",
       "\n$End_TestCase\n", 21 + 20 + 1 + size},
      // The heading, then the row with the label in place of its ten columns.
      {"a 20 MiB label",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId TC_1\n$G\n$BehaviourLine\n$LabelId ",
       "\n$Line [1] a\n$End_TestCase\n", 21 + 2 + 4 + 1 + size + 2 + 1 + 2},
      // "\r\n\r\nTest Case: ", the id and its line break.
      {"a 20 MiB heading", "$DynamicPart\n$Begin_TestCase\n$TestCaseId ", "\n$G\n$End_TestCase\n",
       4 + 11 + size + 2},
  };
  for (const LongText& c : cases) {
    SCOPED_TRACE(c.name);
    const Measured run = run_through_fifo({{c.before, size, 's'}, {c.after}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.listing.size(), c.listing_size);
    if (!kSanitized) {
      EXPECT_GT(run.peak_kib, 20 * 1024);
      EXPECT_LT(run.peak_kib, 2 * 20 * 1024);
      std::printf("[ measured ] %s: peak %ld KiB\n", c.name, run.peak_kib);
    }
  }
}

// /dev/zero is one endless line of NULs: the run reads it in constant memory
// until a signal stops it, and the signal removes the temporary.
TEST(Memory, EndlessNulsRunInConstantMemoryUntilStopped) {
  ScratchDir dir;
  RunOptions options;
  options.cwd = dir.path;
  Running running = start_kestrafon({"/dev/zero"}, options);
  long rss_kib = 0;
  auto rss_now = [&] {
    std::string status;
    try {
      status = read_file("/proc/" + std::to_string(running.pid) + "/status");
    } catch (...) {
      return -1L;
    }
    std::size_t at = status.find("VmRSS:");
    return at == std::string::npos ? -1L : std::stol(status.substr(at + 6));
  };
  // Well over a gigabyte has gone by in this time at the tool's speed.
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rss_kib = std::max(rss_kib, rss_now());
  }
  ASSERT_EQ(kill(running.pid, SIGTERM), 0);
  const Measured run = finish(running, dir);
  EXPECT_EQ(run.status, 128 + SIGTERM);
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{});
  if (!kSanitized) {
    EXPECT_LT(rss_kib, kPeakLimitKib);
    EXPECT_LT(run.peak_kib, kPeakLimitKib);
    std::printf("[ measured ] /dev/zero for 0.5 s: peak %ld KiB\n", run.peak_kib);
  }
}

}  // namespace
