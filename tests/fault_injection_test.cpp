// Faults injected into real runs of the binary: failed writes, reads, closes
// and renames, signals, closed standard descriptors and a killed process.
// A failed run must still be clean: its error line after a prefix of a full
// run's "TestCase/Step" lines, status 1, an earlier listing byte for byte as
// it was and no temporary left behind.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e_support.h"

namespace {

using kestrafon_test::console_of_success;
using kestrafon_test::finish_kestrafon;
using kestrafon_test::list_dir;
using kestrafon_test::read_file;
using kestrafon_test::run_kestrafon;
using kestrafon_test::Running;
using kestrafon_test::RunOptions;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::start_kestrafon;
using kestrafon_test::write_file;

const char kEarlier[] = "earlier listing\r\nkept byte for byte\r\n";
[[maybe_unused]] const char kClosing[] =
    "Dynamic behavior saved in ASCII format in file kestrafon.lst\n"
    "Use any editor of your choice to view this file\n";
const char kWriteError[] = "error writing file: kestrafon.lst\n";

// A suite of `tests` test cases with `rows` long statements each: with the
// defaults its listing is about 3 MB, many times the tool's buffers.
std::string big_suite(int tests = 100, int rows = 130, std::size_t text = 200) {
  std::string suite = "$Suite\n$DynamicPart\n";
  for (int t = 0; t < tests; ++t) {
    char name[16];
    std::snprintf(name, sizeof name, "TC_%04d", t);
    suite += "$Begin_TestCase\n$TestCaseId " + std::string(name) + "\n$TestGroupRef G/\n";
    for (int r = 0; r < rows; ++r) {
      suite += "$BehaviourLine\n$LabelId\n$Line [" + std::to_string(r % 4) + "] PCO ! " +
               std::string(text, 'x') + "\n$Cref C1\n$VerdictId\n$End_BehaviourLine\n";
    }
    suite += "$End_TestCase\n";
  }
  return suite + "$End_DynamicPart\n$End_Suite\n";
}

// What a run without faults gives, to compare the faulty ones with.
struct FullRun {
  std::string console;
  std::string listing;
};

FullRun full_run(const std::string& suite, const std::string& input_name = "suite.mp") {
  ScratchDir dir;
  write_file(dir.file(input_name), suite);
  RunOptions options;
  options.cwd = dir.path;
  RunResult run = run_kestrafon({input_name}, options);
  EXPECT_EQ(run.status, 0);
  return {run.out, read_file(dir.file("kestrafon.lst"))};
}

// A directory holding the suite and an earlier listing.
struct Scene {
  ScratchDir dir;
  RunOptions options;
  explicit Scene(const std::string& suite) {
    write_file(dir.file("suite.mp"), suite);
    write_file(dir.file("kestrafon.lst"), kEarlier);
    options.cwd = dir.path;
  }
};

std::size_t count_test_lines(const std::string& console) {
  std::size_t count = 0;
  for (std::size_t at = console.find("TestCase/Step: "); at != std::string::npos;
       at = console.find("TestCase/Step: ", at + 1)) {
    ++count;
  }
  return count;
}

// Checks a run that failed with `error_line` against the full run's console
// and returns how many test names it printed before the error.
std::size_t expect_clean_failure(const RunResult& run, const Scene& scene,
                                 const std::string& full_console, const std::string& error_line) {
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), kEarlier);
  EXPECT_EQ(list_dir(scene.dir.path), (std::vector<std::string>{"kestrafon.lst", "suite.mp"}));
  const std::string& out = run.out;
  if (out.size() < error_line.size() ||
      out.compare(out.size() - error_line.size(), error_line.size(), error_line) != 0) {
    ADD_FAILURE() << "no error line at the end of:\n" << out;
    return 0;
  }
  const std::string before = out.substr(0, out.size() - error_line.size());
  // The parsing line and the banner, then whole test lines, never the
  // closing lines.
  const std::string banner =
      console_of_success("suite.mp", {})
          .substr(0, console_of_success("suite.mp", {}).size() - (sizeof kClosing - 1));
  EXPECT_EQ(full_console.compare(0, before.size(), before), 0) << before;
  EXPECT_GE(before.size(), banner.size());
  EXPECT_LE(before.size(), full_console.size() - (sizeof kClosing - 1));
  EXPECT_TRUE(before.empty() || before.back() == '\n');
  return count_test_lines(before);
}

// A real file-size limit fails the write of the first byte, one in the
// middle and the last one; exactly the listing's size is enough.
TEST(WriteFailure, FileSizeLimitAnywhereInTheListing) {
  const std::string suite = big_suite();
  const FullRun full = full_run(suite);
  const long long size = static_cast<long long>(full.listing.size());
  ASSERT_GT(size, 2 * 1024 * 1024);
  const std::size_t all = 100;
  struct Case {
    const char* name;
    long long limit;
    bool all_printed;
  };
  const Case cases[] = {{"first byte", 0, false},
                        {"second byte", 1, false},
                        {"middle", size / 2, false},
                        {"last byte", size - 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(suite);
    scene.options.file_size_limit = c.limit;
    RunResult run = run_kestrafon({"suite.mp"}, scene.options);
    std::size_t printed = expect_clean_failure(run, scene, full.console, kWriteError);
    if (c.all_printed) {
      EXPECT_EQ(printed, all);
    } else {
      EXPECT_LT(printed, all);
    }
  }
  Scene scene(suite);
  scene.options.file_size_limit = size;
  RunResult run = run_kestrafon({"suite.mp"}, scene.options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, full.console);
  EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), full.listing);
}

// The tool ignores SIGXFSZ itself: a limit reached under the default action
// is still the clean error, not a process killed half-way.
TEST(WriteFailure, FileSizeLimitWithoutIgnoringTheSignal) {
  const std::string suite = big_suite();
  const FullRun full = full_run(suite);
  Scene scene(suite);
  scene.options.file_size_limit = static_cast<long long>(full.listing.size() / 2);
  scene.options.leave_sigxfsz = true;
  RunResult run = run_kestrafon({"suite.mp"}, scene.options);
  std::size_t printed = expect_clean_failure(run, scene, full.console, kWriteError);
  EXPECT_GT(printed, 0u);
  EXPECT_LT(printed, 100u);
}

// Converting the listing itself while its new version cannot be written
// leaves the old one, the input, as it was.
TEST(WriteFailure, ConvertingTheListingItselfKeepsItOnFailure) {
  const std::string suite = big_suite();
  ScratchDir dir;
  write_file(dir.file("kestrafon.lst"), suite);
  RunOptions options;
  options.cwd = dir.path;
  options.file_size_limit = static_cast<long long>(suite.size() / 2);
  RunResult run = run_kestrafon({"kestrafon.lst"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.substr(run.out.size() - (sizeof kWriteError - 1)), kWriteError);
  EXPECT_EQ(read_file(dir.file("kestrafon.lst")), suite);
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"kestrafon.lst"});
}

// /proc/self/mem opens like a file, but reading it from offset 0 fails.
TEST(ReadFailure, FirstReadFails) {
  Scene scene(big_suite(2, 2));
  RunResult run = run_kestrafon({"/proc/self/mem"}, scene.options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, console_of_success("/proc/self/mem", {})
                             .substr(0, console_of_success("/proc/self/mem", {}).size() -
                                            (sizeof kClosing - 1)) +
                         "error reading file: /proc/self/mem\n");
  EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), kEarlier);
  EXPECT_EQ(list_dir(scene.dir.path), (std::vector<std::string>{"kestrafon.lst", "suite.mp"}));
}

// strace's fault injection fails one chosen system call of the binary.
bool have_strace() {
  return std::system("strace -V >/dev/null 2>&1") == 0;
}

// LeakSanitizer refuses to run under a tracer; elsewhere this is a no-op.
std::vector<std::string> strace_prefix(const std::vector<std::string>& filter) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> prefix = {
      "strace",
      "-f",
      "-qq",
      "-o",
      "/dev/null",
      "-E",
      std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"};
  prefix.insert(prefix.end(), filter.begin(), filter.end());
  return prefix;
}

struct Call {
  std::string name;
  std::string first_argument;  // with -y, a descriptor shows its path
};

// Runs the binary once under strace without faults and returns the calls of
// `syscalls` it made, in order, so a test can pick the one to fail.
std::vector<Call> trace_calls(const std::string& suite, const std::string& syscalls) {
  ScratchDir log_dir;
  Scene scene(suite);
  scene.options.prefix =
      strace_prefix({"-o", log_dir.file("log"), "-y", "-e", "trace=" + syscalls});
  EXPECT_EQ(run_kestrafon({"suite.mp"}, scene.options).status, 0);
  std::vector<Call> calls;
  const std::string log = read_file(log_dir.file("log"));
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    at = end + 1;
    std::size_t start = line.find_first_not_of("0123456789 ");
    std::size_t paren = line.find('(', start);
    if (start == std::string::npos || paren == std::string::npos) continue;
    std::size_t comma = line.find_first_of(",)", paren);
    calls.push_back({line.substr(start, paren - start), line.substr(paren + 1, comma - paren - 1)});
  }
  return calls;
}

// 1-based numbers, among the calls named `name`, of those on the temporary.
std::vector<int> calls_on_temporary(const std::vector<Call>& calls, const std::string& name) {
  std::vector<int> numbers;
  int n = 0;
  for (const Call& call : calls) {
    if (call.name != name) continue;
    ++n;
    if (call.first_argument.find("/.kestrafon.lst.") != std::string::npos) numbers.push_back(n);
  }
  return numbers;
}

TEST(ReadFailure, InjectedReadErrorAtAnyRead) {
  if (!have_strace()) GTEST_SKIP() << "strace is not installed";
  const std::string suite = big_suite();
  const FullRun full = full_run(suite);
  // Reads of the suite only: the last one is the one that finds its end.
  std::size_t reads = 0;
  for (const Call& call : trace_calls(suite, "read"))
    reads += call.first_argument.find("/suite.mp>") != std::string::npos;
  ASSERT_GT(reads, 4u);
  for (std::size_t when : {std::size_t{1}, std::size_t{2}, reads / 2, reads - 1, reads}) {
    SCOPED_TRACE("failed read " + std::to_string(when) + " of " + std::to_string(reads));
    Scene scene(suite);
    scene.options.prefix = strace_prefix({"-P", "suite.mp", "-e", "trace=read", "-e",
                                          "inject=read:error=EIO:when=" + std::to_string(when)});
    RunResult run = run_kestrafon({"suite.mp"}, scene.options);
    std::size_t printed =
        expect_clean_failure(run, scene, full.console, "error reading file: suite.mp\n");
    // Only the read that would have found the end comes after every test.
    if (when == reads) {
      EXPECT_EQ(printed, 100u);
    } else {
      EXPECT_LT(printed, 100u);
    }
  }
}

TEST(WriteFailure, InjectedWriteCloseAndRenameErrors) {
  if (!have_strace()) GTEST_SKIP() << "strace is not installed";
  const std::string suite = big_suite();
  const FullRun full = full_run(suite);
  const std::vector<Call> calls = trace_calls(suite, "write,close,/^rename");
  const std::vector<int> writes = calls_on_temporary(calls, "write");
  const std::vector<int> closes = calls_on_temporary(calls, "close");
  ASSERT_GT(writes.size(), 4u);
  ASSERT_EQ(closes.size(), 1u);
  struct Case {
    std::string trace;
    std::string inject;
  };
  const auto at = [](int n) { return ":when=" + std::to_string(n); };
  const Case cases[] = {
      {"write", "write:error=ENOSPC" + at(writes.front())},
      {"write", "write:error=EIO" + at(writes[writes.size() / 2])},
      {"write", "write:error=EDQUOT" + at(writes.back())},
      {"close", "close:error=EIO" + at(closes.front())},
      {"/^rename", "/^rename:error=EXDEV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inject);
    Scene scene(suite);
    scene.options.prefix = strace_prefix({"-e", "trace=" + c.trace, "-e", "inject=" + c.inject});
    RunResult run = run_kestrafon({"suite.mp"}, scene.options);
    expect_clean_failure(run, scene, full.console, kWriteError);
  }
}

// Standard descriptors closed at start are filled with the null device, so
// the suite and the temporary never become standard output or input.
TEST(Descriptors, ClosedStandardDescriptors) {
  // More console text than standard output buffers, so that it is written
  // during the run, where the temporary could be descriptor 1.
  const std::string suite = big_suite(1000, 2, 20);
  const FullRun full = full_run(suite);
  const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {1, 2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    SCOPED_TRACE(testing::PrintToString(closed));
    Scene scene(suite);
    scene.options.closed_fds = closed;
    RunResult run = run_kestrafon({"suite.mp"}, scene.options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), full.listing);
    EXPECT_EQ(list_dir(scene.dir.path), (std::vector<std::string>{"kestrafon.lst", "suite.mp"}));
    if (closed.front() != 1 && (closed.size() == 1 || closed[1] != 1)) {
      EXPECT_EQ(run.out, full.console);
    }
  }
}

// Waits (a bounded time) until `ready` holds.
template <typename Ready>
bool wait_until(Ready ready) {
  for (int i = 0; i < 10000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::vector<std::string> temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : list_dir(dir))
    if (name.rfind(".kestrafon.lst.", 0) == 0) found.push_back(name);
  return found;
}

long long size_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// The suite comes through a named pipe: the test feeds its first half, waits
// until the temporary holds listing bytes, sends `sig` while the binary waits
// for more input, and returns the run.
RunResult interrupted_run(Scene& scene, const std::string& suite, int sig) {
  unlink(scene.dir.file("suite.mp").c_str());
  if (mkfifo(scene.dir.file("suite.mp").c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
  Running running = start_kestrafon({"suite.mp"}, scene.options);
  int fifo = -1;
  // Opening without blocking fails until the binary has opened its end.
  bool opened = wait_until([&] {
    fifo = open(scene.dir.file("suite.mp").c_str(), O_WRONLY | O_NONBLOCK);
    return fifo >= 0;
  });
  if (opened) {
    fcntl(fifo, F_SETFL, 0);
    std::string half = suite.substr(0, suite.size() / 2);
    for (std::size_t done = 0; done < half.size();) {
      ssize_t n = write(fifo, half.data() + done, half.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    EXPECT_TRUE(wait_until([&] {
      std::vector<std::string> names = temporaries(scene.dir.path);
      return names.size() == 1 && size_of(scene.dir.file(names[0])) > 0;
    })) << "no listing bytes written";
  } else {
    ADD_FAILURE() << "the binary never opened its input";
  }
  kill(running.pid, sig);
  RunResult run = finish_kestrafon(running);
  if (fifo >= 0) close(fifo);
  return run;
}

// Ctrl-C, a hang-up or a polite kill removes the temporary, and the process
// still ends by that signal, as its caller expects.
TEST(Signals, InterruptedRunRemovesItsTemporary) {
  const std::string suite = big_suite();
  const FullRun full = full_run(suite);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Scene scene(suite);
    RunResult run = interrupted_run(scene, suite, sig);
    EXPECT_EQ(run.status, 128 + sig);
    EXPECT_EQ(full.console.compare(0, run.out.size(), run.out), 0) << run.out;
    EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), kEarlier);
    EXPECT_EQ(list_dir(scene.dir.path), (std::vector<std::string>{"kestrafon.lst", "suite.mp"}));
  }
}

// A hang-up ignored by the caller (nohup) stays ignored: the run goes on.
TEST(Signals, IgnoredHangUpStaysIgnored) {
  const std::string suite = big_suite(4, 30);
  const FullRun full = full_run(suite);
  Scene scene(suite);
  scene.options.ignored_signals = {SIGHUP};
  unlink(scene.dir.file("suite.mp").c_str());
  ASSERT_EQ(mkfifo(scene.dir.file("suite.mp").c_str(), 0600), 0);
  Running running = start_kestrafon({"suite.mp"}, scene.options);
  int fifo = -1;
  ASSERT_TRUE(wait_until([&] {
    fifo = open(scene.dir.file("suite.mp").c_str(), O_WRONLY | O_NONBLOCK);
    return fifo >= 0;
  }));
  fcntl(fifo, F_SETFL, 0);
  kill(running.pid, SIGHUP);
  for (std::size_t done = 0; done < suite.size();) {
    ssize_t n = write(fifo, suite.data() + done, suite.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fifo);
  RunResult run = finish_kestrafon(running);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, full.console);
  EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), full.listing);
}

// A reader that goes away (`kestrafon s.mp | head -1`) ends the run by
// SIGPIPE on the next console write; the temporary goes too.
TEST(Signals, ClosedConsolePipeRemovesTheTemporary) {
  // Enough test names that the console fills its buffer during the run.
  const std::string suite = big_suite(3000, 1, 10);
  Scene scene(suite);
  Running running = start_kestrafon({"suite.mp"}, scene.options);
  close(running.out_fd);
  running.out_fd = -1;
  RunResult run = finish_kestrafon(running);
  EXPECT_EQ(run.status, 128 + SIGPIPE);
  EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), kEarlier);
  EXPECT_EQ(list_dir(scene.dir.path), (std::vector<std::string>{"kestrafon.lst", "suite.mp"}));
}

// A killed process cannot clean up: its one temporary stays, but the earlier
// listing is whole and the next run works beside the leftover.
TEST(Signals, KilledRunLeavesTheEarlierListingAndAtMostOneTemporary) {
  const std::string suite = big_suite();
  const FullRun full = full_run(suite);
  Scene scene(suite);
  RunResult run = interrupted_run(scene, suite, SIGKILL);
  EXPECT_EQ(run.status, 128 + SIGKILL);
  EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), kEarlier);
  const std::vector<std::string> left = temporaries(scene.dir.path);
  ASSERT_EQ(left.size(), 1u);

  unlink(scene.dir.file("suite.mp").c_str());
  write_file(scene.dir.file("suite.mp"), suite);
  run = run_kestrafon({"suite.mp"}, scene.options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, full.console);
  EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), full.listing);
  EXPECT_EQ(list_dir(scene.dir.path),
            (std::vector<std::string>{left[0], "kestrafon.lst", "suite.mp"}));
}

}  // namespace
