// Where kestrafon-html writes its page and what it checks first: names of
// open descriptors written through them, system directories refused, the
// suite never replaced by its own page, standard input read from where it
// stands, a stream gathered only up to its first Ctrl-Z, and the order of
// the checks. Every row gives the exact status, message and bytes left.
//
// The rows that write into /dev run in a mount namespace of their own with
// a private /dev (a small tmpfs holding null and the usual links); where
// none can be made they are skipped, never run against the machine's /dev.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "html_e2e_support.h"
#include "linux_only.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using kestrafon_test::console_text;
using kestrafon_test::in_dir;
using kestrafon_test::list_dir;
using kestrafon_test::read_file;
using kestrafon_test::run_page_tool;
using kestrafon_test::run_program;
using kestrafon_test::RunOptions;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::StdinKind;
using kestrafon_test::write_file;

const std::string kSample = std::string(KESTRAFON_EXAMPLES) + "/sample.mp";

std::string golden_page() {
  return read_file(std::string(KESTRAFON_FIXTURES) + "/sample.html");
}

// The page named the suite itself is refused before anything is written:
// the suite stays as it was and nothing else is left.
TEST(HtmlTargets, PageThatWouldReplaceTheSuiteIsRefused) {
  ScratchDir dir;
  const std::string suite = read_file(kSample);
  write_file(dir.file("s.mp"), suite);
  std::filesystem::create_hard_link(kestrafon_test::native_path(dir.file("s.mp")),
                                    kestrafon_test::native_path(dir.file("hard.mp")));
  for (const char* page : {"s.mp", "./s.mp", "hard.mp"}) {
    SCOPED_TRACE(page);
    RunResult run = run_page_tool({"-o", page, "s.mp"}, in_dir(dir));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, console_text("kestrafon-html: s.mp: the page would replace the suite\n"));
    EXPECT_EQ(read_file(dir.file("s.mp")), suite);
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"hard.mp", "s.mp"}));
  }
}

// A name longer than any other in its directory may be: the temporary's
// name is cut to fit, and the page is written.
TEST(HtmlTargets, PageWithTheLongestNameIsWritten) {
  ScratchDir dir;
  const std::string page = std::string(250, 'p') + ".html";
  RunResult run = run_page_tool({"-o", page, kSample}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{page});
  EXPECT_EQ(read_file(dir.file(page)), golden_page());
}

#ifndef _WIN32
// The page of `suite` read from standard input, as the program writes it.
std::string page_of_input(const std::string& suite) {
  RunOptions options;
  options.stdin_kind = StdinKind::pipe;
  options.stdin_bytes = suite;
  RunResult run = run_page_tool({"-o", "-", "-"}, options);
  EXPECT_EQ(run.status, 0);
  return run.out;
}

// `script` run by sh in `dir`, with K the program, S the suite and G a page
// file name in the environment.
RunResult run_shell(const ScratchDir& dir, const std::string& script) {
  RunOptions options = in_dir(dir);
  options.env = {{"K", KESTRAFON_HTML_BINARY}, {"S", dir.file("sample.mp")}};
  return run_program("/bin/sh", {"-c", script}, options);
}

struct ShellRow {
  std::string script;
  int status;
  std::string err;
  std::string out_html;  // what out.html holds afterwards; "-" for no such file
};

void expect_row(const ScratchDir& dir, const ShellRow& row, const RunResult& run) {
  EXPECT_EQ(run.status, row.status);
  EXPECT_EQ(run.err, row.err);
  if (row.out_html == "-") {
    EXPECT_FALSE(kestrafon_test::file_exists(dir.file("out.html")));
  } else {
    EXPECT_EQ(read_file(dir.file("out.html")), row.out_html);
  }
}

// Standard input or output that is the suite itself, and a link to the
// suite, are the suite: the page would replace it or grow it by itself.
TEST(HtmlTargets, StandardStreamsOrLinksThatAreTheSuiteAreRefused) {
  ScratchDir dir;
  const std::string suite = read_file(kSample);
  const std::string refused = "kestrafon-html: $S: the page would replace the suite\n";
  const ShellRow rows[] = {
      {"ln -s sample.mp link.mp && \"$K\" -o link.mp sample.mp", 1,
       "kestrafon-html: sample.mp: the page would replace the suite\n", "-"},
      {"\"$K\" -o - \"$S\" >> \"$S\"", 1, refused, "-"},
      {"\"$K\" -o - - < sample.mp >> sample.mp", 1,
       "kestrafon-html: standard input: the page would replace the suite\n", "-"},
      {"\"$K\" -o sample.mp - < sample.mp", 1,
       "kestrafon-html: standard input: the page would replace the suite\n", "-"},
  };
  for (const ShellRow& row : rows) {
    SCOPED_TRACE(row.script);
    write_file(dir.file("sample.mp"), suite);
    RunResult run = run_shell(dir, row.script);
    std::string err = row.err;
    if (err.find("$S") != std::string::npos) err.replace(err.find("$S"), 2, dir.file("sample.mp"));
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(read_file(dir.file("sample.mp")), suite);
    std::vector<std::string> left = list_dir(dir.path);
    left.erase(std::remove(left.begin(), left.end(), "link.mp"), left.end());
    EXPECT_EQ(left, std::vector<std::string>{"sample.mp"});
  }
}

// Standard input is read from where the caller left it, and every pass
// goes back there: the lines already read are not the suite's.
TEST(HtmlTargets, StandardInputIsReadFromItsOffset) {
  ScratchDir dir;
  const std::string rest = read_file(kSample);
  write_file(dir.file("sample.mp"), "$SuiteId SKIPPED\n$DynamicPart\n" + rest);
  RunResult run =
      run_shell(dir, "{ read skipped; read skipped; \"$K\" -o out.html -; } < sample.mp");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir.file("out.html")), page_of_input(rest));
}

// A stream is gathered up to its first Ctrl-Z, where the suite ends, and no
// further: what follows it, endless or not, is never read (a limit of 10 MB
// on the files written keeps a run that would gather it from filling $TMPDIR). A stream
// without one is gathered whole; a failure while gathering names where.
TEST(HtmlTargets, StreamIsGatheredUpToItsFirstCtrlZ) {
  ScratchDir dir;
  ScratchDir tmp;
  const std::string suite = read_file(kSample);
  write_file(dir.file("sample.mp"), suite + "\x1a");
  const std::string page = page_of_input(suite);
  const std::string too_big =
      "kestrafon-html: standard input: gathering it in " + tmp.path + ": File too large\n";
  const ShellRow rows[] = {
      {"{ cat sample.mp; cat /dev/zero; } | (ulimit -f 20000; timeout 60 \"$K\" -o out.html -)", 0,
       "", page},
      {"{ cat sample.mp; cat /dev/zero; } | (ulimit -f 20000; timeout 60 \"$K\" -o out.html "
       "/dev/stdin)",
       0, "", page},
      {"cat sample.mp sample.mp | \"$K\" -o out.html -", 0, "", page},
      {"head -c 3000 sample.mp | (ulimit -f 2; \"$K\" -o out.html -)", 1, too_big, "-"},
  };
  for (const ShellRow& row : rows) {
    SCOPED_TRACE(row.script);
    kestrafon_test::remove_file(dir.file("out.html"));
    RunOptions options = in_dir(dir);
    options.env = {{"K", KESTRAFON_HTML_BINARY}, {"TMPDIR", tmp.path}};
    RunResult run = run_program("/bin/sh", {"-c", row.script}, options);
    expect_row(dir, row, run);
    EXPECT_TRUE(list_dir(tmp.path).empty());
  }
  // Random bytes hold a Ctrl-Z soon enough: the run ends at it.
  RunResult run = run_page_tool({"-o", "-", "/dev/urandom"}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "kestrafon-html: /dev/urandom: warning: no test case or test step in the suite\n");
}

// The checks come in this order: the command line, the suite, the target,
// and only then is anything read; each gives its own reason.
TEST(HtmlTargets, ChecksComeInTheirOrder) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  write_file(dir.file("sample.mp"), read_file(kSample));
  const ShellRow rows[] = {
      // No reader ever opens the FIFO: the missing suite is said at once.
      {"timeout 60 \"$K\" -o fifo missing.mp", 1,
       "kestrafon-html: missing.mp: No such file or directory\n", "-"},
      {"timeout 60 \"$K\" -o fifo ''", 2,
       "kestrafon-html: empty SUITE name\nTry 'kestrafon-html --help' for more information.\n",
       "-"},
      {"\"$K\" -o '' sample.mp", 2,
       "kestrafon-html: empty FILE name\nTry 'kestrafon-html --help' for more information.\n", "-"},
      {"\"$K\" -o /proc/version sample.mp", 1,
       "kestrafon-html: /proc/version: the page cannot be written into /proc\n", "-"},
      {"\"$K\" -o /proc/self/comm sample.mp", 1,
       "kestrafon-html: /proc/self/comm: the page cannot be written into /proc\n", "-"},
      {"\"$K\" -o /proc/page.html sample.mp", 1,
       "kestrafon-html: /proc/page.html: the page cannot be written into /proc\n", "-"},
      {"\"$K\" -o /sys/page.html sample.mp", 1,
       "kestrafon-html: /sys/page.html: the page cannot be written into /sys\n", "-"},
      {"cd /proc/self && \"$K\" -o page.html \"$S\"", 1,
       "kestrafon-html: page.html: the page cannot be written into /proc\n", "-"},
      // The target is opened before a stream is gathered.
      {"cat sample.mp | \"$K\" -o /sys/page.html -", 1,
       "kestrafon-html: /sys/page.html: the page cannot be written into /sys\n", "-"},
  };
  for (const ShellRow& row : rows) {
    SCOPED_TRACE(row.script);
    RunResult run = run_shell(dir, row.script);
    expect_row(dir, row, run);
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"fifo", "sample.mp"}));
  }
}

// Names of this process's descriptors outside /dev: the page goes to the
// file or pipe the descriptor is open on, a closed one is an error.
TEST(HtmlTargets, DescriptorNamesInProcAreWrittenThroughTheDescriptor) {
  ScratchDir dir;
  write_file(dir.file("sample.mp"), read_file(kSample));
  const std::string page = golden_page();
  const ShellRow rows[] = {
      {"\"$K\" -o /proc/self/fd/1 \"$S\" > out.html", 0, "", page},
      {"\"$K\" -o /proc/self/fd/7 \"$S\" 7> out.html", 0, "", page},
      {"\"$K\" -o /proc/thread-self/fd/1 \"$S\" > out.html", 0, "", page},
      {"sh -c 'exec \"$0\" -o /proc/$$/fd/1 \"$1\"' \"$K\" \"$S\" > out.html", 0, "", page},
      {"ln -sf /proc/self/fd/1 one && \"$K\" -o one \"$S\" > out.html && test -L one", 0, "", page},
      {"\"$K\" -o /proc/self/fd/1 \"$S\" >&-", 1,
       "kestrafon-html: /proc/self/fd/1: Bad file descriptor\n", "-"},
      {"\"$K\" -o /proc/self/fd/1 \"$S\" | cat > out.html", 0, "", page},
      {"\"$K\" -o /proc/self/fd/0 \"$S\" < /dev/null", 1,
       "kestrafon-html: /proc/self/fd/0: Bad file descriptor\n", "-"},
  };
  for (const ShellRow& row : rows) {
    SCOPED_TRACE(row.script);
    kestrafon_test::remove_file(dir.file("out.html"));
    RunResult run = run_shell(dir, row.script);
    expect_row(dir, row, run);
  }
}

// The start of every run in a private /dev: a tmpfs mounted on a directory
// of the scratch directory, holding null (the machine's, bound) and the
// usual links, moved onto /dev, with a tmpfs of its own on /dev/shm.
const char kPrivateDev[] =
    "set -e\n"
    "mkdir \"$D/dev\"\n"
    "mount -t tmpfs -o size=1m,mode=755 kestrafon-dev \"$D/dev\"\n"
    "touch \"$D/dev/null\"\n"
    "mount --bind /dev/null \"$D/dev/null\"\n"
    "mount --move \"$D/dev\" /dev\n"
    "ln -s /proc/self/fd /dev/fd\n"
    "ln -s /proc/self/fd/0 /dev/stdin\n"
    "ln -s /proc/self/fd/1 /dev/stdout\n"
    "ln -s /proc/self/fd/2 /dev/stderr\n"
    "mkdir /dev/shm\n"
    "mount -t tmpfs -o size=1m kestrafon-shm /dev/shm\n"
    "set +e\n"
    "dev_now() { ls -lA --full-time /dev | grep -v ' shm$'; stat -c %y /dev; }\n"
    "dev_now > \"$D/dev-before\"\n";

// `script` after kPrivateDev, in a mount namespace of its own (as root, or
// else in a user namespace); "dev-after" then lists /dev as "dev-before"
// did. Null `ran` when no namespace can be made here.
bool run_in_private_dev(const ScratchDir& dir, const std::string& script, RunResult& run) {
  static int way = -1;  // which of the two unshare commands works, once known
  const std::vector<std::vector<std::string>> ways = {{"-m", "--propagation", "private"},
                                                      {"-r", "-m", "--propagation", "private"}};
  RunOptions options = in_dir(dir);
  options.env = {{"K", KESTRAFON_HTML_BINARY}, {"S", dir.file("sample.mp")}, {"D", dir.path}};
  const auto attempt = [&](const std::vector<std::string>& flags, const std::string& body) {
    std::vector<std::string> args = flags;
    args.insert(args.end(), {"/bin/sh", "-c",
                             std::string(kPrivateDev) + body +
                                 "\nstatus=$?\ndev_now > \"$D/dev-after\"\nexit $status\n"});
    return run_program("/usr/bin/unshare", args, options);
  };
  for (int i = 0; way < 0 && i < 2; ++i) {
    if (access("/usr/bin/unshare", X_OK) != 0) break;
    RunResult probe = attempt(ways[static_cast<std::size_t>(i)], "true");
    kestrafon_test::remove_file(dir.file("dev-before"));
    kestrafon_test::remove_file(dir.file("dev-after"));
    rmdir(dir.file("dev").c_str());
    if (probe.status == 0) way = i;
  }
  if (way < 0) return false;
  run = attempt(ways[static_cast<std::size_t>(way)], script);
  return true;
}

// In /dev: the names of open descriptors (and links to them) are written
// through the descriptor, a device directly, and anything else is refused;
// no run creates, renames or removes anything there.
TEST(HtmlTargets, NamesInDevAreDescriptorsDevicesOrRefused) {
  ScratchDir dir;
  const std::string page = golden_page();
  const std::string suite = read_file(kSample);
  const ShellRow rows[] = {
      {"\"$K\" -o /dev/stdout \"$S\" > out.html", 0, "", page},
      {"\"$K\" -o /dev/stdout \"$S\" >&-", 1, "kestrafon-html: /dev/stdout: Bad file descriptor\n",
       "-"},
      {"\"$K\" -o /dev/stderr \"$S\" 2> out.html", 0, "", page},
      {"\"$K\" -o /dev/fd/1 \"$S\" > out.html", 0, "", page},
      {"\"$K\" -o //dev/./fd/5 \"$S\" 5> out.html", 0, "", page},
      {"\"$K\" -o /dev/fd/9 \"$S\"", 1, "kestrafon-html: /dev/fd/9: Bad file descriptor\n", "-"},
      {"ln -s /dev/stdout out-link && \"$K\" -o out-link \"$S\" > out.html && test -L out-link", 0,
       "", page},
      {"bash -c '\"$0\" -o >(cat > out.html) \"$1\"; status=$?; wait $!; exit $status' \"$K\" "
       "\"$S\"",
       0, "", page},
      {"\"$K\" -o /dev/stdin \"$S\" < /dev/null", 1,
       "kestrafon-html: /dev/stdin: Bad file descriptor\n", "-"},
      {"\"$K\" -o /dev/stdout \"$S\" >> \"$S\"", 1,
       "kestrafon-html: $S: the page would replace the suite\n", "-"},
      {"\"$K\" -o /dev/stdin \"$S\" < \"$S\"", 1,
       "kestrafon-html: $S: the page would replace the suite\n", "-"},
      {"\"$K\" -o /dev/null \"$S\"", 0, "", "-"},
      {"\"$K\" -o /dev/page.html \"$S\"", 1,
       "kestrafon-html: /dev/page.html: the page cannot be written into /dev\n", "-"},
      {"\"$K\" -o /dev/stdout.html \"$S\"", 1,
       "kestrafon-html: /dev/stdout.html: the page cannot be written into /dev\n", "-"},
      {"cd /dev && \"$K\" -o page.html \"$S\"", 1,
       "kestrafon-html: page.html: the page cannot be written into /dev\n", "-"},
      {"ln -s /dev/page.html out.html && \"$K\" -o out.html \"$S\" && test ! -L out.html", 0, "",
       page},
      {"\"$K\" -o /dev/shm/page.html \"$S\" && cat /dev/shm/page.html > out.html", 0, "", page},
  };
  for (const ShellRow& row : rows) {
    SCOPED_TRACE(row.script);
    ScratchDir run_dir;
    write_file(run_dir.file("sample.mp"), suite);
    RunResult run;
    if (!run_in_private_dev(run_dir, row.script, run)) {
      GTEST_SKIP() << "no mount namespace with a private /dev can be made here";
    }
    ShellRow expected = row;
    const std::size_t at = expected.err.find("$S");
    if (at != std::string::npos) expected.err.replace(at, 2, run_dir.file("sample.mp"));
    expect_row(run_dir, expected, run);
    EXPECT_EQ(read_file(run_dir.file("sample.mp")), suite);
    EXPECT_EQ(read_file(run_dir.file("dev-after")), read_file(run_dir.file("dev-before")));
  }
}
#else
KESTRAFON_LINUX_ONLY_TEST(HtmlTargets, StandardStreamsOrLinksThatAreTheSuiteAreRefused,
                          "a shell's redirections")
KESTRAFON_LINUX_ONLY_TEST(HtmlTargets, StandardInputIsReadFromItsOffset, "a shell's redirections")
KESTRAFON_LINUX_ONLY_TEST(HtmlTargets, StreamIsGatheredUpToItsFirstCtrlZ, "pipes, /dev/zero")
KESTRAFON_LINUX_ONLY_TEST(HtmlTargets, ChecksComeInTheirOrder, "FIFOs, /proc")
KESTRAFON_LINUX_ONLY_TEST(HtmlTargets, DescriptorNamesInProcAreWrittenThroughTheDescriptor, "/proc")
KESTRAFON_LINUX_ONLY_TEST(HtmlTargets, NamesInDevAreDescriptorsDevicesOrRefused, "mount namespaces")
#endif

}  // namespace
