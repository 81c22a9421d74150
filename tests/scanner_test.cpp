#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "behaviour_rows.h"
#include "line_ends.h"
#include "linux_only.h"
#include "listing_output.h"
#include "scanner.h"
#include "suite_generator.h"
#include "text_conversion.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using kestrafon::Conversion;
using kestrafon_test::with_crlf;

// The whole conversion in memory, with a small listing buffer so that rows
// also fall on its flushes.
Conversion convert_text(std::string_view suite,
                        std::size_t block_size = kestrafon::kReadBlockSize) {
  Conversion conversion = kestrafon::convert_in_memory(suite, {block_size, 4096});
  EXPECT_TRUE(conversion.ready);
  return conversion;
}

struct ScanCase {
  const char* name;
  std::string input;
  std::string listing;
  std::string console;
};

std::string bytes(const char* data, std::size_t size) {
  return std::string(data, size);
}

TEST(Scanner, WalksTheDynamicPart) {
  const ScanCase cases[] = {
      {"no dynamic part gives an empty listing", "$Begin_TestCase\n$TestCaseId TC_1\n$Line [0] x\n",
       "", ""},
      {"test tags outside the dynamic part are never written",
       "$TestCaseId OUT_1\n$DynamicPart\n$End_DynamicPart\n$Begin_TestCase\n$TestCaseId OUT_2\n"
       "$Line [0] x\n",
       "", ""},
      {"test lines before their begin tag are ignored",
       "$DynamicPart\n$TestCaseId EARLY\n$Line [0] x\n$Begin_TestCase\n$TestCaseId TC_1\n$End\n",
       "\r\n\r\nTest Case: TC_1\r\n", "TestCase/Step: TC_1\n"},
      {"test step heading keeps its parameters, the console name does not",
       "$DynamicPart\n$Begin_TestStep\n$TestStepId TS_Connect(p: INTEGER)\n$TestStepRef\n",
       "\r\n\r\nTest Step: TS_Connect(p: INTEGER)\r\n", "TestCase/Step: TS_Connect\n"},
      {"a space before the parameter list stays in the console name",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId TC_1 (x)\n$X\n",
       "\r\n\r\nTest Case: TC_1 (x)\r\n", "TestCase/Step: TC_1 \n"},
      // The tagged line that ends a heading block is used up: no row for it.
      {"the tagged line after a heading is not handled",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId TC_1\n$Line [1] lost\n$Line [0] kept\n",
       "\r\n\r\nTest Case: TC_1\r\n\r\n   1            < kept", "TestCase/Step: TC_1\n"},
      {"untagged lines after a heading are heading continuation rows",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId TC_1\n  first\n\nsecond\n$End\n",
       "\r\n\r\nTest Case: TC_1\r\n                      first\r\n                    \r\n"
       "                    second\r\n",
       "TestCase/Step: TC_1\n"},
      // Continuation rows carry the level of the last statement row, even
      // one of an earlier test.
      {"heading continuation rows take the last statement's level",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId A\n$G\n$Line [2] x\n$End_TestCase\n"
       "$Begin_TestStep\n$TestStepId B\n(q)\n$G\n",
       "\r\n\r\nTest Case: A\r\n\r\n   1            <\t\t x\r\n\r\nTest Step: B\r\n"
       "                    \t\t(q)\r\n",
       "TestCase/Step: A\nTestCase/Step: B\n"},
      {"statement numbering restarts in every test",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId A\n$G\n$Line [0] a\n$Line [0] b\n"
       "$End_TestCase\n$Begin_TestCase\n$TestCaseId B\n$G\n$Line [0] c\n$End_TestCase\n",
       "\r\n\r\nTest Case: A\r\n\r\n   1            < a\r\n   2            < b"
       "\r\n\r\nTest Case: B\r\n\r\n   1            < c",
       "TestCase/Step: A\nTestCase/Step: B\n"},
      {"an empty id text leaves the heading line open",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId\n(p)\n$G\n",
       "\r\n\r\nTest Case:                     (p)\r\n", "TestCase/Step: \n"},
      {"the end of the input ends a heading block and names the test",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId TC_1\nmore\n",
       "\r\n\r\nTest Case: TC_1\r\n                    more\r\n", "TestCase/Step: TC_1\n"},
      // Only a line break is stripped from the name.
      {"a heading line without a line break keeps its last character",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId TC_LAST", "\r\n\r\nTest Case: TC_LAST",
       "TestCase/Step: TC_LAST\n"},
      {"a last heading continuation without a line break is written",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId TC_1\ntail",
       "\r\n\r\nTest Case: TC_1\r\n                    tail", "TestCase/Step: TC_1\n"},
      {"a last statement line without a line break is handled whole",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId T\n$G\n$Line [0] PCO ! X",
       "\r\n\r\nTest Case: T\r\n\r\n   1            < PCO ! X", "TestCase/Step: T\n"},
      {"a NUL ends the heading text",
       bytes("$DynamicPart\n$Begin_TestCase\n$TestCaseId TC\0junk\n$G\n", 52),
       "\r\n\r\nTest Case: TC", "TestCase/Step: TC\n"},
      {"a NUL-led line in a heading block is an empty continuation",
       bytes("$DynamicPart\n$Begin_TestCase\n$TestCaseId T\n\0$G\n$G\n", 50),
       "\r\n\r\nTest Case: T\r\n                    ", "TestCase/Step: T\n"},
      // A begin tag inside a test starts nothing; with a statement open it
      // is a continuation row, and numbering goes on.
      {"a begin tag inside a test is an ordinary line",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId T\n$G\n$Line [0] a\n$Begin_TestCase\n"
       "$Line [0] b\n",
       "\r\n\r\nTest Case: T\r\n\r\n   1            < a\r\n--cntd            $Begin_TestCase"
       "\r\n   2            < b",
       "TestCase/Step: T\n"},
      {"either end tag closes either kind of test",
       "$DynamicPart\n$Begin_TestStep\n$TestStepId S\n$G\n$End_TestCase\n$Line [0] x\n",
       "\r\n\r\nTest Step: S\r\n", "TestCase/Step: S\n"},
      // The dynamic part may end inside a test; the next one resumes it.
      {"end of the dynamic part leaves the test open",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId T\n$G\n$End_DynamicPart\n$Line [0] out\n"
       "$DynamicPart\n$Line [0] in\n",
       "\r\n\r\nTest Case: T\r\n\r\n   1            < in", "TestCase/Step: T\n"},
      {"a lone CR is kept wherever the text goes",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId T\rX\n$G\n", "\r\n\r\nTest Case: T\rX\r\n",
       "TestCase/Step: T\rX\n"},
      {"lines after a Ctrl-Z are never handled",
       "$DynamicPart\n$Begin_TestCase\n$TestCaseId T\n$G\n\x1a$Line [0] x\n",
       "\r\n\r\nTest Case: T\r\n", "TestCase/Step: T\n"},
      {"tags after leading blanks are found and their offsets count from the $",
       "  $DynamicPart\n\t$Begin_TestCase\n    $TestCaseId TC_1(a)\n      $G\n"
       "    $Line [1] x\n  $End_TestCase\n",
       "\r\n\r\nTest Case: TC_1(a)\r\n\r\n   1            <\t x", "TestCase/Step: TC_1\n"},
  };
  for (const ScanCase& c : cases) {
    for (std::size_t block_size : {std::size_t{3}, kestrafon::kReadBlockSize}) {
      SCOPED_TRACE(std::string(c.name) + ", block size " + std::to_string(block_size));
      Conversion out = convert_text(c.input, block_size);
      EXPECT_EQ(out.result, kestrafon::ScanResult::done);
      EXPECT_EQ(out.listing, c.listing);
      EXPECT_EQ(out.console, c.console);
    }
  }
}

// The walk tests each line inside a test first for the tag that comes next
// in the order trees are written in, and handles it in place. Held to the
// plain rule, every line given to take_row_line_plain one by one: behaviour
// lines in that order, with lines dropped, swapped, indented, changed or
// put in between (walk tags that stay in the test, untagged lines, headers),
// at block sizes that put lines across blocks.
TEST(Scanner, TreeLinesInTheirOrderAreThePlainOnes) {
  const std::vector<std::string> order = {
      "$BehaviourLine\n",  "$LabelId\n",   "$Line [3] a ! b\n",   "$Cref C_1(2)\n",
      "$VerdictId PASS\n", "$Comment c\n", "$End_BehaviourLine\n"};
  const std::vector<std::string> others = {"$LabelId L_9\n",  "$Line [12] deep\n",
                                           "$Cref\n",         "$VerdictId\n",
                                           "$Comment\n",      "  $Cref C_2\n",
                                           "go on\n",         "$Header h\n",
                                           "$DefaultsRef\n",  "$Lin\n",
                                           "$BehaviourLin\n", "$End_Behaviour\n",
                                           "$VerdictI P\n",   "\t$Line [1] t\n",
                                           "$Line [1]\n",     "$LabelId LONG_LABEL_1\n",
                                           "$Crefx y\n",      "$Commentary\n"};
  std::mt19937 random(12);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> lines;
    const int trees = 1 + static_cast<int>(random() % 12);
    for (int tree = 0; tree < trees; ++tree) {
      for (const std::string& line : order) {
        const unsigned roll = random() % 16;
        if (roll == 0) continue;  // dropped
        if (roll == 1) lines.push_back(others[random() % others.size()]);
        lines.push_back(line);
        if (roll == 2 && lines.size() >= 2)
          std::swap(lines[lines.size() - 1], lines[lines.size() - 2]);
      }
    }
    std::string suite = "$DynamicPart\n$Begin_TestCase\n$TestCaseId TC\n$TestPurpose\n";
    for (const std::string& line : lines) suite += line;
    suite += "$End_TestCase\n$End_DynamicPart\n";

    // The plain rule: the heading, then each line through take_row_line_plain.
    std::string listing = "\r\n\r\nTest Case: TC\r\n";
    std::string console;
    {
      kestrafon::ListingOutput out = {kestrafon::sink_to_memory(listing, 64),
                                      kestrafon::console_to_memory(console)};
      kestrafon::RowState rows;
      for (const std::string& text : lines) {
        const std::string padded = text + std::string(kestrafon::kBlockPadding, '\0');
        const std::string_view line(padded.data(), text.size());
        kestrafon::take_row_line_plain(rows, line, kestrafon::tag_view(line), nullptr, out);
      }
      kestrafon::flush_sink(out.listing);
    }
    for (std::size_t block : {std::size_t{64}, std::size_t{100}, kestrafon::kReadBlockSize}) {
      SCOPED_TRACE(suite + " in blocks of " + std::to_string(block));
      const Conversion conversion = convert_text(suite, block);
      EXPECT_EQ(conversion.listing, listing);
      EXPECT_EQ(conversion.console, "TestCase/Step: TC\n");
    }
  }
}

}  // namespace

// The listing through the plain step for every line: the rule that the
// walk's fast loops for the listing are held to.
struct PlainListing : kestrafon::ListingOutput {};
template <>
struct kestrafon::TakesPlainSteps<PlainListing> : std::true_type {};

namespace {

template <class Out>
std::string listing_and_console_of(std::string_view suite, std::size_t block_size) {
  std::string listing;
  std::string console;
  kestrafon::LineReader reader = kestrafon::reader_from_memory(suite, block_size);
  Out out;
  out.listing = kestrafon::sink_to_memory(listing, 4096);
  out.console = kestrafon::console_to_memory(console);
  EXPECT_EQ(kestrafon::convert_dynamic_part(reader, out), kestrafon::ScanResult::done);
  kestrafon::flush_sink(out.listing);
  kestrafon::flush_sink(out.console);
  return listing + "|" + console;
}

// The listing's walk, with its fast loops (the lines of a test in their
// tree order, bare lines passed over unread, the lines outside the dynamic
// part), writes what the plain step writes for every line: on generated
// suites of both profiles, with the link-heavy mix, CR LF and indented
// tags, each behind lines that look like the tag that begins the dynamic
// part and followed by a second one, in blocks that put lines across them.
TEST(Scanner, FastWalkIsThePlainStep) {
  const std::string outside =
      "$DynamicPar\n$Dynamic\nx$DynamicPart\n$Line [1] early\n\t$Begin_TestCase\n"
      "$DynamicPart" +
      std::string(200, 'x') + "\n" + std::string(300, ' ') + "\n" + bytes("\0$DynamicPart\n", 14) +
      "$End_DynamicPart\n$DynamicPart\r\n";
  const std::string again =
      "$End_DynamicPart\n$Comment out\n  $DynamicPart\n"
      "$Begin_TestStep\n$TestStepId S\n$G\n$Line [0] x\n";
  int round = 0;
  for (auto profile : {kestrafon_bench::Profile::deep, kestrafon_bench::Profile::shallow}) {
    for (int variant = 0; variant < 4; ++variant) {
      kestrafon_bench::SuiteOptions options;
      options.profile = profile;
      options.size = 40 * 1000;
      options.seed = static_cast<std::uint32_t>(++round);
      options.links = variant == 1;
      options.crlf = variant == 2;
      options.indent = variant == 3 ? 2 : 0;
      const std::string suite = outside + kestrafon_bench::make_suite(options) + again;
      for (std::size_t block : {std::size_t{64}, std::size_t{1000}, kestrafon::kReadBlockSize}) {
        SCOPED_TRACE(std::to_string(round) + " in blocks of " + std::to_string(block));
        const std::string plain = listing_and_console_of<PlainListing>(suite, block);
        ASSERT_EQ(listing_and_console_of<kestrafon::ListingOutput>(suite, block), plain);
        // Each part of the suite shows in the listing.
        EXPECT_NE(plain.find("Test Step: S"), std::string::npos);
      }
    }
  }
}

// A heading inside a test that ends at a long line read in parts: the rest
// of that line is passed over, even where it holds a bare tree line that
// the tree order would pass over at the cursor (here "$BehaviourLine",
// which would drop the label L1 from the row).
TEST(Scanner, RestOfALongLineEndingAHeadingIsNoTreeLine) {
  const std::string before =
      "$DynamicPart\n$Begin_TestCase\n$TestCaseId A\n$G\n$BehaviourLine\n"
      "$LabelId L1\n$TestCaseId B\n";
  const std::string after = "$Line [0] x\n$End_TestCase\n";
  const Conversion expected = convert_text(before + "$X\n" + after);
  ASSERT_NE(expected.listing.find("L1"), std::string::npos);
  for (std::size_t block : {std::size_t{64}, std::size_t{100}, std::size_t{4096}}) {
    for (std::size_t pad = 0; pad < 80; ++pad) {
      SCOPED_TRACE(std::to_string(pad) + " bytes of padding in blocks of " + std::to_string(block));
      const std::string suite = before + "$X" + std::string(pad, 'a') + "$BehaviourLine\n" + after;
      const Conversion conversion = convert_text(suite, block);
      EXPECT_EQ(conversion.listing, expected.listing);
      EXPECT_EQ(conversion.console, expected.console);
    }
  }
}

TEST(Scanner, LineEndsAndCtrlZDoNotChangeTheListing) {
  const std::string lf =
      "$DynamicPart\n$Begin_TestCase\n$TestCaseId TC_1(p)\nparams\n$G\n$BehaviourLine\n"
      "$LabelId L\n$Line [1] x\ncontinued\n$Cref C\n$VerdictId PASS\n$End_BehaviourLine\n"
      "$End_TestCase\n$End_DynamicPart\n";
  const std::string crlf = with_crlf(lf);
  Conversion expected = convert_text(lf);
  ASSERT_FALSE(expected.listing.empty());
  EXPECT_EQ(convert_text(crlf).listing, expected.listing);
  EXPECT_EQ(convert_text(lf + "\x1a$Line [0] junk\n").listing, expected.listing);
  EXPECT_EQ(convert_text(crlf + "\x1a\x1a garbage").console, expected.console);
}

#ifndef _WIN32
// A read error stops the scan: nothing more is handled and the pending
// heading's name is not reported.
TEST(Scanner, ReadErrorStopsTheScan) {
  int fd = open(".", O_RDONLY);  // reading a directory fails
  ASSERT_GE(fd, 0);
  kestrafon::LineReader reader = kestrafon::reader_from_fd(fd);
  std::string listing_bytes;
  std::string console_bytes;
  kestrafon::ListingOutput out = {kestrafon::sink_to_memory(listing_bytes, 4096),
                                  kestrafon::console_to_memory(console_bytes)};
  EXPECT_EQ(kestrafon::convert_to_text(reader, out), kestrafon::ScanResult::read_error);
  kestrafon::flush_sink(out.console);
  EXPECT_EQ(console_bytes, "");
  close(fd);
}
#else
KESTRAFON_LINUX_ONLY_TEST(Scanner, ReadErrorStopsTheScan, "reading a directory")
#endif

// A failed listing write stops the scan at once: no later line is handled
// and a heading that could not be written is not announced.
TEST(Scanner, WriteFailureStopsTheScan) {
  const std::pair<std::string, std::string> cases[] = {
      {"$DynamicPart\n$Begin_TestCase\n$TestCaseId A\n$G\n$Line [100] x\n$End_TestCase\n"
       "$Begin_TestCase\n$TestCaseId B\n$G\n",
       "TestCase/Step: A\n"},
      {"$DynamicPart\n$Begin_TestCase\n$TestCaseId " + std::string(100, 'A') + "\n$G\n", ""},
  };
  for (const auto& [suite, console_text] : cases) {
    SCOPED_TRACE(console_text);
    kestrafon::LineReader reader = kestrafon::reader_from_memory(suite);
    std::string console;
    // No descriptor behind the listing: its every write fails.
    kestrafon::ListingOutput out = {kestrafon::sink_to_fd(-1, 64),
                                    kestrafon::console_to_memory(console)};
    EXPECT_EQ(kestrafon::convert_to_text(reader, out), kestrafon::ScanResult::write_error);
    kestrafon::flush_sink(out.console);
    EXPECT_EQ(console, console_text);
  }
}

// A console that takes no byte changes nothing else: the walk goes to the
// end and the listing is whole.
TEST(Scanner, ConsoleFailureDoesNotStopTheScan) {
  std::string suite = "$DynamicPart\n";
  for (int t = 0; t < 500; ++t) {
    suite += "$Begin_TestCase\n$TestCaseId TC_" + std::to_string(t) +
             "\n$G\n$Line [1] PCO ! X\n$End_TestCase\n";
  }
  const Conversion expected = convert_text(suite);
  kestrafon::LineReader reader = kestrafon::reader_from_memory(suite);
  std::string listing;
  kestrafon::ListingOutput out = {kestrafon::sink_to_memory(listing, 4096),
                                  kestrafon::console_to_fd(-1)};
  EXPECT_EQ(kestrafon::convert_to_text(reader, out), kestrafon::ScanResult::done);
  EXPECT_TRUE(kestrafon::flush_sink(out.console));
  EXPECT_TRUE(kestrafon::flush_sink(out.listing));
  EXPECT_EQ(listing, expected.listing);
}

}  // namespace
