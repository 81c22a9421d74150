// kestrafon-html under an address-space limit: wherever memory runs out,
// for a suite given by name or piped in, the run ends with status 1 and a
// message, the earlier page as it was and no temporary; it never aborts.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "html_e2e_support.h"

namespace {

using kestrafon_test::in_dir;
using kestrafon_test::list_dir;
using kestrafon_test::read_file;
using kestrafon_test::run_page_tool;
using kestrafon_test::RunOptions;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::StdinKind;
using kestrafon_test::write_file;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

const char kEarlier[] = "earlier page";

// 300 test cases and as many test steps, each with labels, GOTOs and
// attaches, so that the names the page links to take memory of their own.
std::string linked_suite() {
  std::string suite = "$Suite\n$SuiteId LIMITS\n$DynamicPart\n";
  char name[32];
  for (int t = 0; t < 300; ++t) {
    for (const char* kind : {"TestCase", "TestStep"}) {
      std::snprintf(name, sizeof name, "%s_%04d", kind[4] == 'C' ? "TC" : "TS", t);
      suite += std::string("$Begin_") + kind + "\n$" + kind + "Id " + name + "\n";
      for (int r = 0; r < 6; ++r) {
        suite += "$BehaviourLine\n$LabelId L" + std::to_string(r) + "\n$Line [" +
                 std::to_string(r % 3) + "] PCO ! MSG_" + std::to_string(r) + " GOTO L" +
                 std::to_string((r + 1) % 6) + "\n$Cref C_" + std::to_string(t) +
                 "\n$VerdictId PASS\n$End_BehaviourLine\n";
      }
      std::snprintf(name, sizeof name, "TS_%04d", (t * 7) % 300);
      suite += std::string("$BehaviourLine\n$LabelId\n$Line [0] +") + name +
               "\n$End_BehaviourLine\n$End_" + kind + "\n";
    }
  }
  return suite + "$End_DynamicPart\n$End_Suite\n";
}

// A run with an earlier page beside the suite, under an address-space limit.
RunResult run_limited(const ScratchDir& dir, const ScratchDir& tmp, bool piped,
                      const std::string& suite, long long limit) {
  RunOptions options = in_dir(dir);
  options.address_space_limit = limit;
  options.env = {{"TMPDIR", tmp.path}};
  if (piped) {
    options.stdin_kind = StdinKind::pipe;
    options.stdin_bytes = suite;
  }
  return run_page_tool({piped ? "-" : "suite.mp"}, options);
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The limit is swept upward in small steps from the smallest at which the
// help still prints, over the band where runs begin to succeed: each run
// writes the whole page or fails with one line that names what it was
// doing (the suite, or the page) and that memory ran out, the earlier page kept, no temporary left.
TEST(HtmlMemory, EveryAddressSpaceLimitFailsCleanlyOrSucceeds) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
  const std::string suite = linked_suite();
  ScratchDir help_dir;
  const std::string help = run_page_tool({"--help"}, in_dir(help_dir)).out;
  const auto help_prints = [&](long long limit) {
    RunOptions options = in_dir(help_dir);
    options.address_space_limit = limit;
    RunResult run = run_page_tool({"--help"}, options);
    return run.status == 0 && run.out == help;
  };
  long long low = 0;
  long long high = 256LL << 20;
  ASSERT_TRUE(help_prints(high));
  while (high - low > 4096) {
    const long long middle = (low + high) / 2;
    (help_prints(middle) ? high : low) = middle;
  }

  for (bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "piped" : "by name");
    ScratchDir full_dir;
    write_file(full_dir.file("suite.mp"), suite);
    ASSERT_EQ(run_page_tool({"-o", "page.html", "suite.mp"}, in_dir(full_dir)).status, 0);
    const std::string page = read_file(full_dir.file("page.html"));
    const std::string name = piped ? "standard input" : "suite.mp";
    int successes = 0;
    int failures = 0;
    for (long long limit = high; successes < 3 && limit < high + (64LL << 20); limit += 16 * 1024) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      ScratchDir dir;
      ScratchDir tmp;
      write_file(dir.file("suite.mp"), suite);
      write_file(dir.file("kestrafon.html"), kEarlier);
      RunResult run = run_limited(dir, tmp, piped, suite, limit);
      EXPECT_EQ(run.out, "");
      if (run.status == 0) {
        ++successes;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(read_file(dir.file("kestrafon.html")), page);
      } else {
        ++failures;
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.rfind("kestrafon-html: " + name + ": ", 0) == 0 ||
                    run.err.rfind("kestrafon-html: kestrafon.html: ", 0) == 0)
            << run.err;
        EXPECT_TRUE(ends_with(run.err, ": Cannot allocate memory\n")) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(read_file(dir.file("kestrafon.html")), kEarlier);
      }
      EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"kestrafon.html", "suite.mp"}));
      EXPECT_TRUE(list_dir(tmp.path).empty());
      if (testing::Test::HasFailure()) break;
    }
    EXPECT_EQ(successes, 3);
    EXPECT_GT(failures, 0);
  }
}

}  // namespace
