// Faults injected into real runs of the binary: failed writes, reads, closes
// and renames, signals, closed standard descriptors, a console that cannot be
// written, too little memory and a killed process. A failed run must still be
// clean: its error line after a prefix of a full run's "TestCase/Step" lines,
// its reason alone on standard error, status 1, an earlier listing byte for
// byte as it was and no temporary left behind.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e_support.h"

namespace {

using kestrafon_test::console_of_success;
using kestrafon_test::failure_line;
using kestrafon_test::finish_program;
using kestrafon_test::list_dir;
using kestrafon_test::read_file;
using kestrafon_test::run_kestrafon;
using kestrafon_test::Running;
using kestrafon_test::RunOptions;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::start_kestrafon;
using kestrafon_test::wait_until;
using kestrafon_test::write_file;

const char kEarlier[] = "earlier listing\r\nkept byte for byte\r\n";
const char kClosing[] =
    "Dynamic behavior saved in ASCII format in file kestrafon.lst\n"
    "Use any editor of your choice to view this file\n";
const char kWriteError[] = "error writing file: kestrafon.lst\n";

// The parsing line and the banner: what a run prints before its first test.
std::string console_before_tests(const std::string& input_name) {
  const std::string full = console_of_success(input_name, {});
  return full.substr(0, full.size() - std::string_view(kClosing).size());
}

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

// Checks a run that failed with `error_line` and the standard error `err`
// against the full run's console and returns how many test names it printed
// before the error.
std::size_t expect_clean_failure(const RunResult& run, const Scene& scene,
                                 const std::string& full_console, const std::string& error_line,
                                 const std::string& err) {
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, err);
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
  EXPECT_EQ(full_console.compare(0, before.size(), before), 0) << before;
  EXPECT_GE(before.size(), console_before_tests("suite.mp").size());
  EXPECT_LE(before.size(), full_console.size() - std::string_view(kClosing).size());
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
    // The limit holds for the file of standard error too: a small one cuts
    // the reason short.
    const std::string reason = failure_line("kestrafon.lst", EFBIG);
    std::size_t printed = expect_clean_failure(
        run, scene, full.console, kWriteError,
        reason.substr(0, static_cast<std::size_t>(std::min<long long>(c.limit, reason.size()))));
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
  EXPECT_EQ(run.err, "");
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
  std::size_t printed = expect_clean_failure(run, scene, full.console, kWriteError,
                                             failure_line("kestrafon.lst", EFBIG));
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
  EXPECT_EQ(run.err, failure_line("kestrafon.lst", EFBIG));
  EXPECT_EQ(read_file(dir.file("kestrafon.lst")), suite);
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"kestrafon.lst"});
}

// /proc/self/mem opens like a file, but reading it from offset 0 fails.
TEST(ReadFailure, FirstReadFails) {
  Scene scene(big_suite(2, 2));
  RunResult run = run_kestrafon({"/proc/self/mem"}, scene.options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            console_before_tests("/proc/self/mem") + "error reading file: /proc/self/mem\n");
  EXPECT_EQ(run.err, failure_line("/proc/self/mem", EIO));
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
  std::string line;            // the whole call as strace shows it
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
    calls.push_back(
        {line.substr(start, paren - start), line.substr(paren + 1, comma - paren - 1), line});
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
    // An absolute path, which strace takes without a note on standard error.
    scene.options.prefix =
        strace_prefix({"-P", scene.dir.file("suite.mp"), "-e", "trace=read", "-e",
                       "inject=read:error=EIO:when=" + std::to_string(when)});
    RunResult run = run_kestrafon({"suite.mp"}, scene.options);
    std::size_t printed = expect_clean_failure(
        run, scene, full.console, "error reading file: suite.mp\n", failure_line("suite.mp", EIO));
    // Only the read that would have found the end comes after every test.
    if (when == reads) {
      EXPECT_EQ(printed, 100u);
    } else {
      EXPECT_LT(printed, 100u);
    }
  }
}

// Writes and the close are failed on the temporary itself, counted among
// the calls on it alone: a sanitizer runtime makes closes of its own, in a
// number that changes from run to run.
TEST(WriteFailure, InjectedWriteCloseAndRenameErrors) {
  if (!have_strace()) GTEST_SKIP() << "strace is not installed";
#if !defined(__x86_64__)
  GTEST_SKIP() << "the descriptor fault helper knows x86-64's registers only";
#endif
  const std::string suite = big_suite();
  const FullRun full = full_run(suite);
  const std::vector<Call> calls = trace_calls(suite, "write,close,/^rename");
  const std::size_t writes = calls_on_temporary(calls, "write").size();
  ASSERT_GT(writes, 4u);
  ASSERT_EQ(calls_on_temporary(calls, "close").size(), 1u);
  const auto on_temporary = [](const char* call, std::size_t nth, const char* error) {
    return std::vector<std::string>{KESTRAFON_DESCRIPTOR_FAULT, call, std::to_string(nth), error,
                                    "/.kestrafon.lst.",         "--"};
  };
  struct Case {
    std::vector<std::string> prefix;
    int error;  // the reason on standard error
  };
  const Case cases[] = {
      {on_temporary("write", 1, "ENOSPC"), ENOSPC},
      {on_temporary("write", writes / 2, "EIO"), EIO},
      {on_temporary("write", writes, "EDQUOT"), EDQUOT},
      {on_temporary("close", 1, "EIO"), EIO},
      {strace_prefix({"-e", "trace=/^rename", "-e", "inject=/^rename:error=EXDEV"}), EXDEV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.prefix));
    Scene scene(suite);
    scene.options.prefix = c.prefix;
    RunResult run = run_kestrafon({"suite.mp"}, scene.options);
    expect_clean_failure(run, scene, full.console, kWriteError,
                         failure_line("kestrafon.lst", c.error));
  }
}

// Closed standard descriptors are left closed while the suite is opened,
// and the temporary never takes one of them: console bytes never land in
// the listing, and the suite is read whole.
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
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), full.listing);
    EXPECT_EQ(list_dir(scene.dir.path), (std::vector<std::string>{"kestrafon.lst", "suite.mp"}));
    if (closed.front() != 1 && (closed.size() == 1 || closed[1] != 1)) {
      EXPECT_EQ(run.out, full.console);
    }
  }
}

// A name for a standard descriptor that is closed names nothing, as for
// `cat /dev/stdin <&-`: the run fails to open it and the earlier listing
// stays, rather than an empty suite replacing it.
TEST(Descriptors, NameOfAClosedStandardDescriptorCannotBeOpened) {
  struct Case {
    const char* name;
    int closed;
  };
  const Case cases[] = {{"/dev/stdin", 0},  {"/dev/fd/0", 0},   {"/proc/self/fd/0", 0},
                        {"/dev/stdout", 1}, {"/dev/stderr", 2}, {"/dev/fd/2", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(big_suite(2, 2));
    scene.options.closed_fds = {c.closed};
    RunResult run = run_kestrafon({c.name}, scene.options);
    EXPECT_EQ(run.status, 1);
    // With standard output closed there is no console to look at, and with
    // standard error closed no reason; the name names nothing.
    if (c.closed != 1) {
      EXPECT_EQ(run.out,
                std::string(" Parsing: ") + c.name + " \nerror opening file: " + c.name + "\n");
    }
    EXPECT_EQ(run.err, c.closed == 2 ? "" : failure_line(c.name, ENOENT));
    EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), kEarlier);
    EXPECT_EQ(list_dir(scene.dir.path), (std::vector<std::string>{"kestrafon.lst", "suite.mp"}));
  }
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

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A run whose suite comes through a named pipe, stopped half-way: the binary
// waits for the second half while the test looks at it or signals it.
struct HalfwayRun {
  Running running;
  int fifo = -1;
  std::string temporary;  // the path of the temporary, holding listing bytes
};

// Starts the run, feeds the first half of `suite` and waits until the
// temporary holds listing bytes.
HalfwayRun start_halfway(Scene& scene, const std::string& suite) {
  // A binary that is gone makes a write to the pipe fail rather than end
  // the test program.
  std::signal(SIGPIPE, SIG_IGN);
  HalfwayRun run;
  unlink(scene.dir.file("suite.mp").c_str());
  if (mkfifo(scene.dir.file("suite.mp").c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
  run.running = start_kestrafon({"suite.mp"}, scene.options);
  // Opening without blocking fails until the binary has opened its end.
  if (!wait_until([&] {
        run.fifo = open(scene.dir.file("suite.mp").c_str(), O_WRONLY | O_NONBLOCK);
        return run.fifo >= 0;
      })) {
    ADD_FAILURE() << "the binary never opened its input";
    return run;
  }
  fcntl(run.fifo, F_SETFL, 0);
  write_all(run.fifo, std::string_view(suite).substr(0, suite.size() / 2));
  EXPECT_TRUE(wait_until([&] {
    std::vector<std::string> names = temporaries(scene.dir.path);
    if (names.size() != 1 || size_of(scene.dir.file(names[0])) <= 0) return false;
    run.temporary = scene.dir.file(names[0]);
    return true;
  })) << "no listing bytes written";
  return run;
}

// Feeds the rest of the suite and waits for the end of the run.
RunResult finish_halfway(HalfwayRun& run, const std::string& suite) {
  if (run.fifo >= 0) {
    write_all(run.fifo, std::string_view(suite).substr(suite.size() / 2));
    close(run.fifo);
  }
  return finish_program(run.running);
}

// Sends `sig` half-way through and returns the run.
RunResult interrupted_run(Scene& scene, const std::string& suite, int sig) {
  HalfwayRun halfway = start_halfway(scene, suite);
  kill(halfway.running.pid, sig);
  RunResult run = finish_program(halfway.running);
  if (halfway.fifo >= 0) close(halfway.fifo);
  return run;
}

// Every signal whose default action ends the process, but SIGKILL, which
// cannot be caught, and SIGPIPE and SIGXFSZ, which the tool ignores.
std::vector<int> ending_signals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

// Each of them, sent mid-write, removes the temporary, and the process still
// ends by that signal, as its caller expects.
TEST(Signals, EveryEndingSignalRemovesTheTemporary) {
  const std::string suite = big_suite();
  const FullRun full = full_run(suite);
  for (int sig : ending_signals()) {
    SCOPED_TRACE(sig);
    Scene scene(suite);
    RunResult run = interrupted_run(scene, suite, sig);
    EXPECT_EQ(run.status, 128 + sig);
    EXPECT_EQ(full.console.compare(0, run.out.size(), run.out), 0) << run.out;
    EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), kEarlier);
    EXPECT_EQ(list_dir(scene.dir.path), (std::vector<std::string>{"kestrafon.lst", "suite.mp"}));
  }
}

// A signal the caller ignores (nohup, a background job) stays ignored, and
// SIGPIPE and SIGXFSZ are ignored by the tool itself: the run goes on.
TEST(Signals, IgnoredSignalsDoNotStopTheRun) {
  const std::string suite = big_suite();
  const FullRun full = full_run(suite);
  struct Case {
    int sig;
    bool ignored_by_caller;
  };
  const Case cases[] = {{SIGHUP, true},  {SIGINT, true},   {SIGQUIT, true}, {SIGTERM, true},
                        {SIGUSR1, true}, {SIGPIPE, false}, {SIGXFSZ, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    Scene scene(suite);
    if (c.ignored_by_caller) scene.options.ignored_signals = {c.sig};
    HalfwayRun halfway = start_halfway(scene, suite);
    kill(halfway.running.pid, c.sig);
    RunResult run = finish_halfway(halfway, suite);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, full.console);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), full.listing);
    EXPECT_EQ(list_dir(scene.dir.path), (std::vector<std::string>{"kestrafon.lst", "suite.mp"}));
  }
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

// A console that cannot be written (`kestrafon s.mp | head -1`, `> /dev/full`)
// neither stops the run nor changes its status: the status tells how the
// listing went, and the listing is whole.
TEST(Console, FailedConsoleWritesNeitherStopTheRunNorChangeItsStatus) {
  // Enough test names that the console is written many times during the run.
  const std::string suite = big_suite(3000, 1, 10);
  const FullRun full = full_run(suite);
  struct Case {
    const char* name;
    const char* stdout_path;
    long long file_size_limit;
  };
  const Case cases[] = {
      {"pipe closed at once", "", -1},
      {"full device", "/dev/full", -1},
      {"pipe closed at once, listing too big", "", 100000},
      {"full device, listing too big", "/dev/full", 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(suite);
    scene.options.stdout_path = c.stdout_path;
    scene.options.file_size_limit = c.file_size_limit;
    Running running = start_kestrafon({"suite.mp"}, scene.options);
    close(running.out_fd);
    running.out_fd = -1;
    RunResult run = finish_program(running);
    const bool fits = c.file_size_limit < 0;
    EXPECT_EQ(run.status, fits ? 0 : 1);
    EXPECT_EQ(run.err, fits ? "" : failure_line("kestrafon.lst", EFBIG));
    EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), fits ? full.listing : kEarlier);
    EXPECT_EQ(list_dir(scene.dir.path), (std::vector<std::string>{"kestrafon.lst", "suite.mp"}));
  }
}

struct Attributes {
  mode_t mode = 0;  // the permission bits and the set-id and sticky bits
  uid_t owner = 0;
  gid_t group = 0;
};

Attributes attributes_of(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return {static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

void expect_attributes(const std::string& path, const Attributes& expected) {
  Attributes got = attributes_of(path);
  EXPECT_EQ(got.mode, expected.mode) << path;
  EXPECT_EQ(got.owner, expected.owner) << path;
  EXPECT_EQ(got.group, expected.group) << path;
}

// The new listing keeps the permission bits, the owner and the group of the
// one it replaces, and so does its temporary while the run is in progress:
// a private listing is never readable by others, not even for a moment of
// the run. Set-id and sticky bits are not taken over, and a symbolic link is
// replaced by a new file of the default mode. Root may give the files any
// owner; another user keeps its own. Run as another user than root, the rows
// that need root are left out and the test says so by ending as skipped.
TEST(Permissions, ListingKeepsItsModeOwnerAndGroup) {
  const std::string suite = big_suite();
  const FullRun full = full_run(suite);
  const bool root = geteuid() == 0;
  const uid_t other_owner = root ? 65534 : geteuid();  // nobody
  const gid_t other_group = root ? 65534 : getegid();  // nogroup
  struct Case {
    const char* name;
    mode_t mode;
    int umask;
    bool link;
    mode_t expected;
  };
  const Case cases[] = {
      {"private", 0600, 022, false, 0600},
      {"group-writable under umask 022", 0664, 022, false, 0664},
      {"group-readable under umask 077", 0640, 077, false, 0640},
      {"set-id and sticky bits dropped", 07755, 022, false, 0755},
      {"no permission at all", 0000, 022, false, 0000},
      {"symbolic link to a private file", 0600, 022, true, 0644},
  };
  std::string need_root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only root may replace a listing it may not write.
    if ((c.mode & 0200) == 0 && !c.link && !root) {
      need_root += std::string(need_root.empty() ? "" : ", ") + c.name;
      continue;
    }
    Scene scene(suite);
    const std::string listing = scene.dir.file("kestrafon.lst");
    std::string old = listing;
    if (c.link) {
      old = scene.dir.file("private.txt");
      write_file(old, kEarlier);
      unlink(listing.c_str());
      ASSERT_EQ(symlink("private.txt", listing.c_str()), 0);
    }
    ASSERT_EQ(chown(old.c_str(), other_owner, other_group), 0);
    ASSERT_EQ(chmod(old.c_str(), c.mode), 0);
    scene.options.umask = c.umask;
    const Attributes expected = c.link ? Attributes{c.expected, geteuid(), getegid()}
                                       : Attributes{c.expected, other_owner, other_group};

    HalfwayRun halfway = start_halfway(scene, suite);
    if (!halfway.temporary.empty()) expect_attributes(halfway.temporary, expected);
    RunResult run = finish_halfway(halfway, suite);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(listing), full.listing);
    expect_attributes(listing, expected);
    if (c.link) {
      EXPECT_EQ(read_file(old), kEarlier);
      expect_attributes(old, {c.mode, other_owner, other_group});
    }
  }
  if (!need_root.empty()) GTEST_SKIP() << "rows that need root were not run: " << need_root;
}

// The mode, then the owner and then the group are set on the temporary
// before its first byte is written.
TEST(Permissions, ModeAndOwnerAreSetBeforeAnyByteIsWritten) {
  if (!have_strace()) GTEST_SKIP() << "strace is not installed";
  const std::vector<Call> calls = trace_calls(big_suite(2, 2), "write,fchmod,fchown");
  std::vector<std::string> on_temporary;
  for (const Call& call : calls) {
    if (call.first_argument.find("/.kestrafon.lst.") == std::string::npos) continue;
    if (call.name == "fchown") {
      // fchown(FD, OWNER, -1) first, fchown(FD, -1, GROUP) after it.
      const bool owner = call.line.find(", -1)") != std::string::npos;
      on_temporary.push_back(owner ? "fchown owner" : "fchown group");
    } else if (on_temporary.empty() || on_temporary.back() != call.name) {
      on_temporary.push_back(call.name);
    }
  }
  EXPECT_EQ(on_temporary,
            (std::vector<std::string>{"fchmod", "fchown owner", "fchown group", "write"}));
}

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

// Runs with an address-space limit. The sanitizers reserve far more address
// space than any such limit allows.
RunResult run_with_memory(const std::vector<std::string>& args, Scene& scene, long long limit) {
  scene.options.address_space_limit = limit;
  return run_kestrafon(args, scene.options);
}

// Running out of memory is the failure of the step it happens in, never an
// abort: the limit is swept upward from the smallest at which the usage
// text still prints, and at every limit the run either succeeds with the
// whole listing or fails with that step's message, the earlier listing as
// it was and no temporary. The last test holds a label of 1 MB, which is
// held whole, so a range of limits fails after the banner.
TEST(Memory, EveryAddressSpaceLimitFailsCleanlyOrSucceeds) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
  std::string suite = big_suite(20, 5, 30);
  const std::string tail = "$End_DynamicPart\n$End_Suite\n";
  suite.erase(suite.size() - tail.size());
  suite += "$Begin_TestCase\n$TestCaseId TC_LONG_LABEL\n$TestGroupRef G/\n$BehaviourLine\n";
  suite += "$LabelId " + std::string(1 << 20, 'L') + "\n$Line [1] PCO ! X\n$End_BehaviourLine\n";
  suite += "$End_TestCase\n" + tail;
  const FullRun full = full_run(suite);

  // The smallest limit, to 4 KiB, at which the usage text still prints.
  Scene usage_scene(suite);
  const auto usage_prints = [&](long long limit) {
    RunResult run = run_with_memory({}, usage_scene, limit);
    return run.status == 1 && run.out == "Usage:  kestrafon < ttcn .mp file name> \n";
  };
  long long low = 0;
  long long high = 256LL << 20;
  ASSERT_TRUE(usage_prints(high));
  while (high - low > 4096) {
    const long long middle = (low + high) / 2;
    (usage_prints(middle) ? high : low) = middle;
  }

  const std::string listing_refused = " Parsing: suite.mp \nerror opening file: kestrafon.lst\n";
  const std::string suite_refused = " Parsing: suite.mp \nerror opening file: suite.mp\n";
  int successes = 0;
  int read_failures = 0;
  for (long long limit = high; successes < 3 && limit < high + (64LL << 20); limit += 16 * 1024) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    Scene scene(suite);
    RunResult run = run_with_memory({"suite.mp"}, scene, limit);
    if (run.status == 0) {
      ++successes;
      EXPECT_EQ(run.out, full.console);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), full.listing);
      EXPECT_EQ(list_dir(scene.dir.path), (std::vector<std::string>{"kestrafon.lst", "suite.mp"}));
    } else if (run.out == listing_refused || run.out == suite_refused) {
      EXPECT_EQ(successes, 0) << "failed after a smaller limit succeeded";
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err,
                failure_line(run.out == listing_refused ? "kestrafon.lst" : "suite.mp", ENOMEM));
      EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), kEarlier);
      EXPECT_EQ(list_dir(scene.dir.path), (std::vector<std::string>{"kestrafon.lst", "suite.mp"}));
    } else {
      ++read_failures;
      expect_clean_failure(run, scene, full.console, "error reading file: suite.mp\n",
                           failure_line("suite.mp", ENOMEM));
    }
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(successes, 3);
  EXPECT_GT(read_failures, 0);

  // A label of 30 MB under a limit of 20 MB: memory runs out part-way
  // through the label, after every test before it.
  std::string huge = "$DynamicPart\n$Begin_TestCase\n$TestCaseId TC_A\n$End_TestCase\n";
  huge += "$Begin_TestCase\n$TestCaseId TC_B\n$BehaviourLine\n$LabelId ";
  huge += std::string(30 << 20, 'L') + "\n$Line [0] X\n$End_TestCase\n$End_DynamicPart\n";
  Scene scene(huge);
  RunResult run = run_with_memory({"suite.mp"}, scene, 20000LL * 1024);
  EXPECT_EQ(run.out,
            console_before_tests("suite.mp") +
                "TestCase/Step: TC_A\nTestCase/Step: TC_B\nerror reading file: suite.mp\n");
  EXPECT_EQ(run.err, failure_line("suite.mp", ENOMEM));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(read_file(scene.dir.file("kestrafon.lst")), kEarlier);
  EXPECT_EQ(list_dir(scene.dir.path), (std::vector<std::string>{"kestrafon.lst", "suite.mp"}));
}

}  // namespace
