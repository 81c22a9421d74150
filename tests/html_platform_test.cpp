// Runs of the built kestrafon-html where Linux and Windows differ underneath:
// names outside the ANSI code page of Windows, and a console interrupt on
// Windows (signals on Linux reach the same cleanup as kestrafon's).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "console_events.h"
#include "e2e_support.h"
#include "html_e2e_support.h"

namespace {

using kestrafon_test::console_text;
using kestrafon_test::in_dir;
using kestrafon_test::kUntitled;
using kestrafon_test::list_dir;
using kestrafon_test::make_dir;
using kestrafon_test::read_file;
using kestrafon_test::run_page_tool;
using kestrafon_test::RunOptions;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::write_file;

const char kNoTests[] = "$Suite\n$DynamicPart\n$End_DynamicPart\n";

// A name of the tests (UTF-8) and the bytes the console shows for it: the
// name itself on Linux, code page 1252 on Windows, with its best fit for
// what it lacks (Wine's default locale has code page 1252).
struct Name {
  std::string utf8;
  std::string shown_in_1252;
  const std::string& shown() const {
#ifdef _WIN32
    return shown_in_1252;
#else
    return utf8;
#endif
  }
};

const Name kJapanese = {"suite_\xe6\x97\xa5\xe6\x9c\xac.mp", "suite_??.mp"};  // two CJK ideographs
const Name kOmega = {"suite_\xce\xa9.mp", "suite_O.mp"};                      // Greek capital omega
const Name kPage = {"page_\xce\xa9.html", "page_O.html"};

bool skip_for_code_page() {
#ifdef _WIN32
  return GetACP() != 1252;
#else
  return false;
#endif
}

// Every name Windows can hold opens, as the suite and as the page; the page's
// title is the whole name in UTF-8 on both platforms, whatever the console's
// code page lacks.
TEST(HtmlNames, NamesOutsideTheCodePageOpen) {
  for (const Name& suite : {kJapanese, kOmega}) {
    SCOPED_TRACE(suite.utf8);
    ScratchDir dir;
    ASSERT_TRUE(make_dir(dir.file("sub")));
    write_file(dir.file("sub/" + suite.utf8), kUntitled);
    RunResult run = run_page_tool({"-o", kPage.utf8, "sub/" + suite.utf8}, in_dir(dir));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{kPage.utf8, "sub"}));
    const std::string page = read_file(dir.file(kPage.utf8));
    EXPECT_NE(page.find("<title>" + suite.utf8 + "</title>"), std::string::npos);
    EXPECT_NE(page.find("TC_X"), std::string::npos);

    // The same page on standard output, the same page over the earlier one.
    run = run_page_tool({"-o", "-", "sub/" + suite.utf8}, in_dir(dir));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, page);
    write_file(dir.file(kPage.utf8), "earlier page");
    run = run_page_tool({"-o" + kPage.utf8, "sub/" + suite.utf8}, in_dir(dir));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file(kPage.utf8)), page);
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{kPage.utf8, "sub"}));
  }
}

// Messages show names as the console shows them: the ANSI code page's form
// on Windows. A character whose best fit is '-' (U+2212, the minus sign)
// starts no option: the arguments are read as they are, not in that form.
TEST(HtmlNames, MessagesShowNamesAsTheConsoleDoes) {
  if (skip_for_code_page()) GTEST_SKIP() << "the expected bytes are code page 1252's";
  ScratchDir dir;
  write_file(dir.file(kJapanese.utf8), kNoTests);
  RunResult run = run_page_tool({"-o", kPage.utf8, kJapanese.utf8}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, console_text("kestrafon-html: " + kJapanese.shown() +
                                  ": warning: no test case or test step in the suite\n"));
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{kPage.utf8, kJapanese.utf8}));

  const struct {
    std::vector<std::string> args;
    std::string message;
    int status;
  } cases[] = {
      {{kOmega.utf8}, kOmega.shown() + ": No such file or directory", 1},
      {{"-o", "nodir/" + kPage.utf8, kJapanese.utf8},
       "nodir/" + kPage.shown() + ": No such file or directory",
       1},
      {{kJapanese.utf8, kOmega.utf8},
       "one SUITE only, not also '" + kOmega.shown() +
           "'\nTry 'kestrafon-html --help' for more information.",
       2},
      {{"-" + kOmega.utf8, kJapanese.utf8},
       "unknown option '-" + kOmega.shown() +
           "'\nTry 'kestrafon-html --help' for more information.",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult failed = run_page_tool(c.args, in_dir(dir));
    EXPECT_EQ(failed.status, c.status);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, console_text("kestrafon-html: " + c.message + "\n"));
  }
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{kPage.utf8, kJapanese.utf8}));

  const std::string minus_o = "\xe2\x88\x92o";
  write_file(dir.file(minus_o), kUntitled);
  run = run_page_tool({"-o", "-", minus_o}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("<title>" + minus_o + "</title>"), std::string::npos);
}

#ifdef _WIN32
using kestrafon_test::finish_program;
using kestrafon_test::kInterrupted;
using kestrafon_test::native_path;
using kestrafon_test::PipedSuite;
using kestrafon_test::press_ctrl_c;
using kestrafon_test::Running;
using kestrafon_test::start_program;
using kestrafon_test::utf8_path;
using kestrafon_test::wait_until;

std::uintmax_t size_of_only_file(const std::string& dir) {
  std::vector<std::string> names = list_dir(dir);
  return names.size() == 1 ? std::filesystem::file_size(native_path(dir + "/" + names[0])) : 0;
}

// Ctrl-C while the suite from a pipe is gathered removes the page's
// temporary, and the gathered copy in $TMPDIR goes with the process; the
// run ends with the status of an interrupted console program and the
// earlier page stays. In a process group of its own the run has Ctrl-C
// disabled and writes the whole page.
TEST(HtmlConsoleEvents, CtrlCRemovesTheTemporariesAndEndsTheRun) {
  const std::string earlier = "earlier page";
  const std::string suite = read_file(std::string(KESTRAFON_EXAMPLES) + "/sample.mp");
  const std::string golden = read_file(std::string(KESTRAFON_FIXTURES) + "/sample.html");
  for (bool own_group : {false, true}) {
    SCOPED_TRACE(own_group ? "own process group" : "the console's process group");
    ScratchDir dir;
    ScratchDir tmp;
    write_file(dir.file("kestrafon.html"), earlier);
    PipedSuite input;
    ASSERT_NE(input.pipe, INVALID_HANDLE_VALUE);
    RunOptions options = in_dir(dir);
    options.env = {{"TMPDIR", utf8_path(std::filesystem::absolute(native_path(tmp.path)))}};
    options.new_console = true;
    options.new_process_group = own_group;
    Running running = start_program(KESTRAFON_HTML_BINARY, {input.name}, options);
    ASSERT_TRUE(input.connected());
    input.write(suite.substr(0, suite.size() / 2));
    EXPECT_TRUE(wait_until([&] {
      return list_dir(dir.path).size() == 2 && size_of_only_file(tmp.path) > 0;
    })) << "the suite is not being gathered";
    press_ctrl_c(running);
    if (own_group) {
      input.write(suite.substr(suite.size() / 2));
      input.close();
    }
    RunResult run = finish_program(running);
    EXPECT_EQ(run.out, "");
    if (own_group) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(read_file(dir.file("kestrafon.html")), golden);
    } else {
      EXPECT_EQ(run.status, kInterrupted);
      EXPECT_EQ(read_file(dir.file("kestrafon.html")), earlier);
    }
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"kestrafon.html"});
    EXPECT_TRUE(list_dir(tmp.path).empty());
  }
}
#endif  // _WIN32

}  // namespace
