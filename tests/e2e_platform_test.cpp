// Runs of the built binary where Linux and Windows differ underneath: how
// the command line and its names reach the tool, and how a console
// interrupt ends a run on Windows (signals on Linux are in the fault tests).
// Names with blanks, quotes and backslashes, and a wildcard, are folders of
// tests/cli (cli_test.cpp), run on both platforms.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include "console_events.h"
#include "e2e_support.h"
#include "fixture.h"

namespace {

using kestrafon_test::console_of_success;
using kestrafon_test::console_text;
using kestrafon_test::finish_program;
using kestrafon_test::fixture;
using kestrafon_test::list_dir;
using kestrafon_test::read_file;
using kestrafon_test::run_kestrafon;
using kestrafon_test::Running;
using kestrafon_test::RunOptions;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::start_kestrafon;
using kestrafon_test::start_program;
using kestrafon_test::write_file;
#ifdef _WIN32
using kestrafon_test::kInterrupted;
using kestrafon_test::PipedSuite;
using kestrafon_test::press_ctrl_c;
using kestrafon_test::wait_until;
#endif

// Any name the system can hold opens, also one outside the ANSI code page of
// Windows. The console shows a name as the narrow command line holds it: the
// bytes themselves on Linux, the ANSI code page on Windows, with its best fit
// for what it lacks (Wine's default locale has code page 1252).
TEST(CommandLine, NamesOutsideTheCodePageOpen) {
  struct Case {
    std::string name;  // UTF-8
    std::string shown_in_1252;
  };
  const Case cases[] = {
      {"suite_\xe6\x97\xa5\xe6\x9c\xac.mp", "suite_??.mp"},  // two CJK ideographs
      {"suite_\xce\xa9.mp", "suite_O.mp"},                   // Greek capital omega
      {"suite_\xc3\xa9.mp", "suite_\xe9.mp"},                // e with acute, in 1252
  };
#ifdef _WIN32
  if (GetACP() != 1252) GTEST_SKIP() << "the expected bytes are code page 1252's";
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.file(c.name), fixture("worked_example.mp"));
    RunOptions options;
    options.cwd = dir.path;
    RunResult run = run_kestrafon({c.name}, options);
#ifdef _WIN32
    const std::string& shown = c.shown_in_1252;
#else
    const std::string& shown = c.name;
#endif
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, console_of_success(shown, {"TC_001"}));
    EXPECT_EQ(read_file(dir.file("kestrafon.lst")), fixture("worked_example.lst"));
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"kestrafon.lst", c.name}));
  }
}

#ifdef _WIN32
const char kEarlier[] = "earlier listing\r\nkept byte for byte\r\n";

// A suite whose listing is some MB, many times the tool's buffers.
std::string big_suite(std::vector<std::string>& names) {
  std::string suite = "$Suite\n$DynamicPart\n";
  for (int t = 0; t < 100; ++t) {
    char name[16];
    std::snprintf(name, sizeof name, "TC_%04d", t);
    names.push_back(name);
    suite += "$Begin_TestCase\n$TestCaseId " + std::string(name) + "\n$TestGroupRef G/\n";
    for (int r = 0; r < 130; ++r) {
      suite += "$BehaviourLine\n$LabelId\n$Line [" + std::to_string(r % 4) + "] PCO ! " +
               std::string(200, 'x') + "\n$Cref C1\n$VerdictId\n$End_BehaviourLine\n";
    }
    suite += "$End_TestCase\n";
  }
  return suite + "$End_DynamicPart\n$End_Suite\n";
}

std::vector<std::string> temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : list_dir(dir))
    if (name.rfind(".kestrafon.lst.", 0) == 0) found.push_back(name);
  return found;
}

// Ctrl-C half-way through removes the temporary and ends the run with the
// status of an interrupted console program; the earlier listing stays. The
// run gets a console of its own to receive the event on (standard output
// still to the test's pipe). Started in a process group of its own, the run
// has Ctrl-C disabled, as every such process has, and goes on to the end.
// Ctrl-Break and closing the console take the same path but cannot be
// delivered under Wine.
TEST(ConsoleEvents, CtrlCRemovesTheTemporaryAndEndsTheRun) {
  std::vector<std::string> names;
  const std::string suite = big_suite(names);
  for (bool own_group : {false, true}) {
    SCOPED_TRACE(own_group ? "own process group" : "the console's process group");
    ScratchDir dir;
    write_file(dir.file("kestrafon.lst"), kEarlier);
    PipedSuite input;
    ASSERT_NE(input.pipe, INVALID_HANDLE_VALUE);
    RunOptions options;
    options.cwd = dir.path;
    options.new_console = true;
    options.new_process_group = own_group;
    Running running = start_kestrafon({input.name}, options);
    ASSERT_TRUE(input.connected());
    input.write(suite.substr(0, suite.size() / 2));
    EXPECT_TRUE(wait_until([&] {
      std::vector<std::string> found = temporaries(dir.path);
      return found.size() == 1 &&
             std::filesystem::file_size(kestrafon_test::native_path(dir.file(found[0]))) > 0;
    })) << "no listing bytes written";
    press_ctrl_c(running);
    if (own_group) {
      input.write(suite.substr(suite.size() / 2));
      CloseHandle(input.pipe);
      input.pipe = INVALID_HANDLE_VALUE;
    }
    RunResult run = finish_program(running);
    const std::string full = console_of_success(input.name, names);
    if (own_group) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, full);
      EXPECT_NE(read_file(dir.file("kestrafon.lst")), kEarlier);
    } else {
      EXPECT_EQ(run.status, kInterrupted);
      EXPECT_EQ(full.compare(0, run.out.size(), run.out), 0) << run.out;
      EXPECT_EQ(read_file(dir.file("kestrafon.lst")), kEarlier);
    }
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"kestrafon.lst"});
  }
}

// Ctrl-C at any moment of the end of a run, also while the listing is moved
// into place: either the earlier listing stays or the new one is whole, a run
// that ends with 0 has the new one, and no temporary is ever left. The run
// waits for the last part of its suite while the sender attaches to its
// console; then the test gives it that part and has the sender press Ctrl-C
// at a moment a little later each time.
TEST(ConsoleEvents, CtrlCAtAnyMomentLeavesOneWholeListing) {
  std::vector<std::string> names;
  const std::string suite = big_suite(names);
  const std::size_t tail = suite.size() - suite.size() / 10;
  ScratchDir reference;
  write_file(reference.file("suite.mp"), suite);
  RunOptions plain;
  plain.cwd = reference.path;
  ASSERT_EQ(run_kestrafon({"suite.mp"}, plain).status, 0);
  const std::string listing = read_file(reference.file("kestrafon.lst"));
  int runs = 0;
  int interrupted = 0;
  // The press is asked for up to 30 ms before the last part, or up to 30 ms
  // after it; it reaches the run some time later.
  for (int offset_ms = -30; offset_ms <= 30; offset_ms += 3, ++runs) {
    SCOPED_TRACE(offset_ms);
    ScratchDir dir;
    write_file(dir.file("kestrafon.lst"), kEarlier);
    PipedSuite input;
    ASSERT_NE(input.pipe, INVALID_HANDLE_VALUE);
    const std::string event_name = input.name.substr(input.name.rfind('\\') + 1) + "-go";
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
    ASSERT_NE(go, nullptr);
    RunOptions options;
    options.cwd = dir.path;
    options.new_console = true;
    Running running = start_kestrafon({input.name}, options);
    ASSERT_TRUE(input.connected());
    input.write(suite.substr(0, tail));
    Running sender =
        start_program(KESTRAFON_CTRL_C_SENDER, {std::to_string(running.pid), event_name}, {});
    char said[16] = {};
    EXPECT_GT(_read(sender.out_fd, said, sizeof said - 1), 0);
    if (offset_ms < 0) SetEvent(go);
    std::this_thread::sleep_for(std::chrono::milliseconds(offset_ms < 0 ? -offset_ms : 0));
    input.write(suite.substr(tail));
    CloseHandle(input.pipe);
    input.pipe = INVALID_HANDLE_VALUE;
    std::this_thread::sleep_for(std::chrono::milliseconds(offset_ms > 0 ? offset_ms : 0));
    SetEvent(go);
    RunResult run = finish_program(running);
    EXPECT_EQ(finish_program(sender).status, 0);
    CloseHandle(go);
    EXPECT_TRUE(run.status == 0 || run.status == kInterrupted) << run.status;
    if (run.status == kInterrupted) ++interrupted;
    const std::string now = read_file(dir.file("kestrafon.lst"));
    EXPECT_TRUE(now == listing || (now == kEarlier && run.status == kInterrupted));
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"kestrafon.lst"});
  }
  std::printf("%d of %d runs interrupted\n", interrupted, runs);
}
#endif  // _WIN32

}  // namespace
