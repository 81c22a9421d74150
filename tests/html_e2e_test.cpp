// The built kestrafon-html, run in scratch directories: its command line,
// its messages and statuses, its inputs and outputs, and the exact bytes of
// the example's page.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "html_e2e_support.h"
#include "linux_only.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <thread>
#endif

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
using kestrafon_test::StdinKind;
using kestrafon_test::StdoutKind;
using kestrafon_test::write_file;

const std::string kSample = std::string(KESTRAFON_EXAMPLES) + "/sample.mp";

std::string golden_page() {
  return read_file(std::string(KESTRAFON_FIXTURES) + "/sample.html");
}

std::string try_help(const std::string& message) {
  return console_text("kestrafon-html: " + message +
                      "\nTry 'kestrafon-html --help' for more information.\n");
}

// The page of the example, byte for byte; quiet, status 0, nothing else
// left in the directory.
TEST(HtmlCommandLine, ExamplePageIsTheGoldenPage) {
  ScratchDir dir;
  RunResult run = run_page_tool({kSample}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"kestrafon.html"});
  EXPECT_EQ(read_file(dir.file("kestrafon.html")), golden_page());
}

// A suite of the cases where the page places lines differently from the
// listing's lines: rows before any heading, an empty id text, annotations
// before a test's first row, lines after a header row, a statement left
// open into the next test, control characters and windows-1252 bytes,
// repeated names. The page is pinned byte for byte.
TEST(HtmlCommandLine, EdgeCasesPageIsItsGoldenPage) {
  ScratchDir dir;
  RunResult run = run_page_tool(
      {"-o", "-", std::string(KESTRAFON_FIXTURES) + "/../html_edge_cases.mp"}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, read_file(std::string(KESTRAFON_FIXTURES) + "/html_edge_cases.html"));
}

// A suite of the reviewers' parts at their edges: a test header with a
// purpose of two lines and a defaults reference of a defined default (with
// its parameters) and an undefined one (plain), a test without group or
// purpose (no header), a $Comment inside a statement (a continuation line)
// and two after it (the Comments cell), a default table with a GOTO inside
// it and one without a name. The page is pinned byte for byte.
TEST(HtmlCommandLine, ReviewCasesPageIsItsGoldenPage) {
  ScratchDir dir;
  RunResult run = run_page_tool(
      {"-o", "-", std::string(KESTRAFON_FIXTURES) + "/../html_review_cases.mp"}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, read_file(std::string(KESTRAFON_FIXTURES) + "/html_review_cases.html"));
}

TEST(HtmlCommandLine, OutputOptionNamesThePage) {
  ScratchDir dir;
  ASSERT_TRUE(make_dir(dir.file("sub")));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-o", "sub/page.html", kSample},
        std::vector<std::string>{kSample, "-o", "sub/page.html"},
        std::vector<std::string>{"-osub/page.html", kSample},
        std::vector<std::string>{"-o", "sub/page.html", "--", kSample},
        std::vector<std::string>{"--output", "sub/page.html", kSample},
        std::vector<std::string>{kSample, "--output=sub/page.html"},
        std::vector<std::string>{"--out=sub/page.html", kSample},
        std::vector<std::string>{"--o", "sub/page.html", kSample}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    RunResult run = run_page_tool(args, in_dir(dir));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"sub"});
    EXPECT_EQ(list_dir(dir.file("sub")), std::vector<std::string>{"page.html"});
    EXPECT_EQ(read_file(dir.file("sub/page.html")), golden_page());
  }
}

TEST(HtmlCommandLine, DashOutputWritesStandardOutput) {
  ScratchDir dir;
  RunResult run = run_page_tool({"-o", "-", kSample}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, golden_page());
  EXPECT_TRUE(list_dir(dir.path).empty());
}

// "--" ends the options: a suite may be named like one.
TEST(HtmlCommandLine, DoubleDashEndsTheOptions) {
  ScratchDir dir;
  write_file(dir.file("-o"), read_file(kSample));
  RunResult run = run_page_tool({"--", "-o"}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir.file("kestrafon.html")), golden_page());
}

TEST(HtmlCommandLine, HelpAndVersion) {
  ScratchDir dir;
  for (const char* option : {"-h", "--help", "--he", "--h"}) {
    RunResult run = run_page_tool({option}, in_dir(dir));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(
        run.out.rfind(console_text("Usage: kestrafon-html [-o FILE | --split DIR] SUITE.mp\n"), 0),
        0u)
        << run.out;
    EXPECT_NE(run.out.find("  -o FILE, --output=FILE "), std::string::npos);
    EXPECT_NE(run.out.find("  --version "), std::string::npos);
  }
  for (const char* option : {"--version", "--vers", "--v"}) {
    RunResult run = run_page_tool({option}, in_dir(dir));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, console_text("kestrafon-html " KESTRAFON_VERSION "\n"));
  }
  // Help is shown whatever follows it, before any file is looked at.
  RunResult run = run_page_tool({"--help", "missing.mp", "extra"}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(list_dir(dir.path).empty());
}

TEST(HtmlCommandLine, WrongCommandLinesGiveStatusTwo) {
  ScratchDir dir;
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "no SUITE given"},
      {{"-o", "x.html"}, "no SUITE given"},
      {{"a.mp", "b.mp"}, "one SUITE only, not also 'b.mp'"},
      {{"-x", "a.mp"}, "unknown option '-x'"},
      {{"--outputs=x", "a.mp"}, "unknown option '--outputs=x'"},
      {{"--", "a.mp", "--help"}, "one SUITE only, not also '--help'"},
      {{"a.mp", "-o"}, "option '-o' needs a FILE"},
      {{"a.mp", "--output"}, "option '--output' needs a FILE"},
      {{"a.mp", "--ou"}, "option '--output' needs a FILE"},
      {{"--help=x"}, "option '--help=x' doesn't allow an argument"},
      {{"--vers=", "a.mp"}, "option '--vers=' doesn't allow an argument"},
      {{"--output=", "a.mp"}, "empty FILE name"},
      {{"-o", "", "a.mp"}, "empty FILE name"},
      {{"--output", "", "a.mp"}, "empty FILE name"},
      {{""}, "empty SUITE name"},
      {{"-o", "x.html", "--", ""}, "empty SUITE name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult run = run_page_tool(c.args, in_dir(dir));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, try_help(c.message));
    EXPECT_TRUE(list_dir(dir.path).empty());
  }
}

// Each failure names the file and the system's reason, has status 1 and
// leaves the earlier page as it was, with no temporary beside it.
TEST(HtmlCommandLine, FailuresNameTheFileAndKeepTheEarlierPage) {
  ScratchDir dir;
  ASSERT_TRUE(make_dir(dir.file("adir")));
  write_file(dir.file("suite.mp"), read_file(kSample));
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"missing.mp"}, "kestrafon-html: missing.mp: No such file or directory\n"},
      {{"adir"}, "kestrafon-html: adir: Is a directory\n"},
      {{"-o", "adir", "suite.mp"}, "kestrafon-html: adir: Is a directory\n"},
      {{"-o", "nodir/page.html", "suite.mp"},
       "kestrafon-html: nodir/page.html: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    write_file(dir.file("kestrafon.html"), "earlier page");
    RunResult run = run_page_tool(c.args, in_dir(dir));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, console_text(c.message));
    EXPECT_EQ(read_file(dir.file("kestrafon.html")), "earlier page");
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"adir", "kestrafon.html", "suite.mp"}));
    EXPECT_TRUE(list_dir(dir.file("adir")).empty());
  }
}

// Standard input, from a pipe or a file, gives the same page as the file.
TEST(HtmlCommandLine, SuiteFromStandardInput) {
  ScratchDir dir;
  for (StdinKind kind : {StdinKind::pipe, StdinKind::file}) {
    RunOptions options = in_dir(dir);
    options.stdin_kind = kind;
    options.stdin_bytes = read_file(kSample);
    RunResult run = run_page_tool({"-o", "-", "-"}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, golden_page());
    EXPECT_TRUE(list_dir(dir.path).empty());
  }
}

// The title is the suite's first $SuiteId, else the file's name, or
// "standard input".
TEST(HtmlCommandLine, TitleWithoutSuiteIdIsTheFileName) {
  ScratchDir dir;
  ASSERT_TRUE(make_dir(dir.file("sub")));
  write_file(dir.file("sub/plain&1.mp"), kUntitled);
  RunResult run = run_page_tool({"-o", "-", "sub/plain&1.mp"}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("<title>plain&amp;1.mp</title>"), std::string::npos);

  RunOptions options = in_dir(dir);
  options.stdin_kind = StdinKind::pipe;
  options.stdin_bytes = kUntitled;
  run = run_page_tool({"-o", "-", "-"}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("<title>standard input</title>"), std::string::npos);
  EXPECT_NE(run.out.find("<h1>standard input</h1>"), std::string::npos);

  // A $SuiteId after the dynamic part's start is no title.
  std::string late = kUntitled;
  late.insert(late.find("$Begin_TestCase"), "$SuiteId LATE\n");
  write_file(dir.file("late.mp"), "  $SuiteId  \n" + late);
  run = run_page_tool({"-o", "-", "late.mp"}, in_dir(dir));
  EXPECT_NE(run.out.find("<title>late.mp</title>"), std::string::npos);
  write_file(dir.file("late.mp"), "\t$SuiteId S\x80 <1>\r\n" + late);
  run = run_page_tool({"-o", "-", "late.mp"}, in_dir(dir));
  EXPECT_NE(run.out.find("<title>S\xE2\x82\xAC &lt;1&gt;</title>"), std::string::npos);
}

TEST(HtmlCommandLine, SuiteWithoutTestsWarnsAndSucceeds) {
  ScratchDir dir;
  write_file(dir.file("none.mp"), "$Suite\n$SuiteId EMPTY\n$DynamicPart\n$End_DynamicPart\n");
  write_file(dir.file("nodyn.mp"), "$Suite\n$Begin_TestCase\n$TestCaseId TC\n");
  for (const char* name : {"none.mp", "nodyn.mp"}) {
    RunResult run = run_page_tool({name}, in_dir(dir));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, console_text(std::string("kestrafon-html: ") + name +
                                    ": warning: no test case or test step in the suite\n"));
    std::string page = read_file(dir.file("kestrafon.html"));
    EXPECT_NE(page.find("<p class=\"no-tests\">"), std::string::npos);
    EXPECT_EQ(page.find("<section"), std::string::npos);
  }
}

#ifndef _WIN32
TEST(HtmlCommandLine, ClosedStandardInputFails) {
  ScratchDir dir;
  RunOptions options = in_dir(dir);
  options.stdin_kind = StdinKind::closed;
  RunResult run = run_page_tool({"-"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kestrafon-html: standard input: Bad file descriptor\n");
  EXPECT_TRUE(list_dir(dir.path).empty());
}

TEST(HtmlCommandLine, StandardOutputClosedOrBrokenFails) {
  ScratchDir dir;
  RunOptions options = in_dir(dir);
  options.stdout_kind = StdoutKind::closed;
  RunResult run = run_page_tool({"-o", "-", kSample}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kestrafon-html: standard output: Bad file descriptor\n");
  options.stdout_kind = StdoutKind::broken_pipe;
  run = run_page_tool({"-o", "-", kSample}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kestrafon-html: standard output: Broken pipe\n");
  EXPECT_TRUE(list_dir(dir.path).empty());
}

// An existing FILE that is not a regular file is written, never replaced.
TEST(HtmlCommandLine, NonRegularFileIsWrittenDirectly) {
  ScratchDir dir;
  RunResult run = run_page_tool({"-o", "/dev/null", kSample}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(list_dir(dir.path).empty());
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  // A FIFO, and a link to it: the reader gets the whole page.
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("fifo", dir.file("link").c_str()), 0);
  for (const char* name : {"fifo", "link"}) {
    std::string received;
    std::thread reader([&] { received = read_file(dir.file("fifo")); });
    run = run_page_tool({"-o", name, kSample}, in_dir(dir));
    reader.join();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(received, golden_page());
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"fifo", "link"}));
  }
}

// A named pipe as the suite is gathered like standard input.
TEST(HtmlCommandLine, SuiteFromANamedPipe) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.file("suite.mp").c_str(), 0600), 0);
  std::thread writer([&] { write_file(dir.file("suite.mp"), read_file(kSample)); });
  RunResult run = run_page_tool({"-o", "page.html", "suite.mp"}, in_dir(dir));
  writer.join();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(dir.file("page.html")), golden_page());
}

// The gathered copy of standard input lives in $TMPDIR and leaves nothing
// there; a $TMPDIR that cannot hold it is named in the message.
TEST(HtmlCommandLine, StandardInputIsGatheredInTmpdir) {
  ScratchDir dir;
  ScratchDir tmp;
  RunOptions options = in_dir(dir);
  options.stdin_kind = StdinKind::pipe;
  options.stdin_bytes = read_file(kSample);
  options.env = {{"TMPDIR", tmp.path}};
  RunResult run = run_page_tool({"-"}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(dir.file("kestrafon.html")), golden_page());
  EXPECT_TRUE(list_dir(tmp.path).empty());

  options.env = {{"TMPDIR", tmp.file("missing")}};
  run = run_page_tool({"-"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kestrafon-html: standard input: gathering it in " + tmp.file("missing") +
                         ": No such file or directory\n");
}

TEST(HtmlCommandLine, ReplacedPageKeepsItsPermissions) {
  ScratchDir dir;
  write_file(dir.file("kestrafon.html"), "earlier page");
  ASSERT_EQ(chmod(dir.file("kestrafon.html").c_str(), 0604), 0);
  RunResult run = run_page_tool({kSample}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  struct stat st;
  ASSERT_EQ(stat(dir.file("kestrafon.html").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  EXPECT_EQ(read_file(dir.file("kestrafon.html")), golden_page());
}
#else
KESTRAFON_LINUX_ONLY_TEST(HtmlCommandLine, ClosedStandardInputFails, "a closed descriptor 0")
KESTRAFON_LINUX_ONLY_TEST(HtmlCommandLine, StandardOutputClosedOrBrokenFails, "closed pipes")
KESTRAFON_LINUX_ONLY_TEST(HtmlCommandLine, NonRegularFileIsWrittenDirectly, "FIFOs, /dev/null")
KESTRAFON_LINUX_ONLY_TEST(HtmlCommandLine, SuiteFromANamedPipe, "FIFOs")
KESTRAFON_LINUX_ONLY_TEST(HtmlCommandLine, StandardInputIsGatheredInTmpdir, "an unlinked file")
KESTRAFON_LINUX_ONLY_TEST(HtmlCommandLine, ReplacedPageKeepsItsPermissions, "permission bits")
#endif

}  // namespace
