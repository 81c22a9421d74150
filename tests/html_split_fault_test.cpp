// kestrafon-html --split with a write or a close failed on one page's
// temporary (the descriptor fault helper, under ptrace): the run fails
// with that page's name and the system's reason, status 1, and replaces
// no page of the directory, nor leaves any temporary there.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "html_e2e_support.h"
#include "html_split_suites.h"

namespace {

using kestrafon_test::alternating_suite;
using kestrafon_test::in_dir;
using kestrafon_test::list_dir;
using kestrafon_test::make_dir;
using kestrafon_test::read_file;
using kestrafon_test::run_page_tool;
using kestrafon_test::RunOptions;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::write_file;

std::vector<std::string> fault(const char* call, int nth, const char* error, const char* page) {
  return {KESTRAFON_DESCRIPTOR_FAULT,     call, std::to_string(nth), error,
          std::string("/.") + page + ".", "--"};
}

TEST(HtmlSplitFaults, AFailedWriteOrCloseReplacesNoPage) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the descriptor fault helper knows x86-64's registers only";
#endif
  // 30 groups of test cases, more than the program keeps open: the pages
  // are closed and opened again as the tests alternate.
  const std::string suite = alternating_suite(300, 30);
  const struct {
    std::vector<std::string> prefix;
    std::string message;
  } cases[] = {
      // A group page's first write, and one while the tests alternate.
      {fault("write", 1, "ENOSPC", "group-2.html"),
       "kestrafon-html: out/group-2.html: No space left on device\n"},
      {fault("write", 5, "EIO", "group-7.html"),
       "kestrafon-html: out/group-7.html: Input/output error\n"},
      // The index page, written first and ended last.
      {fault("write", 1, "EDQUOT", "index.html"),
       "kestrafon-html: out/index.html: Disk quota exceeded\n"},
      // The close that makes room for a ninth open page.
      {fault("close", 1, "EIO", "group-1.html"),
       "kestrafon-html: out/group-1.html: Input/output error\n"},
      // The last close, after every page is complete.
      {fault("close", 1, "ENOSPC", "group-34.html"),
       "kestrafon-html: out/group-34.html: No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    write_file(dir.file("suite.mp"), suite);
    ASSERT_TRUE(make_dir(dir.file("out")));
    write_file(dir.file("out/index.html"), "earlier index");
    write_file(dir.file("out/group-2.html"), "earlier group 2");
    RunOptions options = in_dir(dir);
    options.prefix = c.prefix;
    RunResult run = run_page_tool({"--split", "out", "suite.mp"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(list_dir(dir.file("out")), (std::vector<std::string>{"group-2.html", "index.html"}));
    EXPECT_EQ(read_file(dir.file("out/index.html")), "earlier index");
    EXPECT_EQ(read_file(dir.file("out/group-2.html")), "earlier group 2");
  }
}

}  // namespace
