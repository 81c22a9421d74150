// The built kestrafon-tags, run in scratch directories: the example's tags
// files byte for byte, the paths they name the suites by, the command line,
// its messages and statuses, and what a failure leaves.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "e2e_support.h"
#include "fixture.h"
#include "linux_only.h"
#include "tags_e2e_support.h"

namespace {

using kestrafon_test::console_text;
using kestrafon_test::fixture;
using kestrafon_test::in_dir;
using kestrafon_test::list_dir;
using kestrafon_test::make_dir;
using kestrafon_test::read_file;
using kestrafon_test::run_tags_tool;
using kestrafon_test::RunOptions;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::write_file;

const std::string kSample = std::string(KESTRAFON_EXAMPLES) + "/sample.mp";

// One test case at line 4.
constexpr char kSmall[] =
    "$Suite\n$DynamicPart\n$Begin_TestCase\n$TestCaseId TC_X(p: INTEGER)\n$TestGroupRef G/\n"
    "$End_TestCase\n$End_DynamicPart\n";

std::string small_entry(const std::string& file) {
  return "TC_X\t" + file + "\t4;\"\tc\n";
}

// The last line of a tags file: the entry of a one-entry suite.
std::string last_line(const std::string& file) {
  std::size_t start = file.rfind('\n', file.size() - 2);
  return file.substr(start + 1);
}

std::string try_help(const std::string& message) {
  return console_text("kestrafon-tags: " + message +
                      "\nTry 'kestrafon-tags --help' for more information.\n");
}

// Both formats of the example, quiet, status 0, nothing else left; LF
// line ends on every platform. A folder each: on Windows "tags" and "TAGS"
// are one name.
TEST(TagsCommandLine, ExampleTagsAreTheGoldenFiles) {
  for (const char* format : {"tags", "TAGS"}) {
    SCOPED_TRACE(format);
    bool emacs = std::string(format) == "TAGS";
    ScratchDir dir;
    ASSERT_TRUE(make_dir(dir.file("examples")));
    write_file(dir.file("examples/sample.mp"), read_file(kSample));
    std::vector<std::string> args = {"examples/sample.mp"};
    if (emacs) args.insert(args.begin(), "-e");
    RunResult run = run_tags_tool(args, in_dir(dir));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(dir.file(format)), fixture(std::string("sample.") + format));
    EXPECT_EQ(list_dir(dir.path), emacs ? (std::vector<std::string>{"TAGS", "examples"})
                                        : (std::vector<std::string>{"examples", "tags"}));
    EXPECT_EQ(read_file(dir.file("examples/sample.mp")), read_file(kSample));

    args.insert(args.end() - 1, {"-o", "-"});
    run = run_tags_tool(args, in_dir(dir));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, fixture(std::string("sample.") + format));
  }
}

// The tags file names the suite relative to its own directory, however
// the suite and the file were named on the command line.
TEST(TagsCommandLine, SuitePathIsRelativeToTheTagsFile) {
  ScratchDir dir;
  for (const char* sub : {"s", "s/deeper", "out", "out/deep"}) ASSERT_TRUE(make_dir(dir.file(sub)));
  write_file(dir.file("s/x.mp"), kSmall);
  const struct {
    std::string cwd;  // below the scratch directory
    std::vector<std::string> args;
    std::string tags;  // the tags file below the scratch directory; empty: standard output
    std::string file;
  } cases[] = {
      {"", {"s/x.mp"}, "tags", "s/x.mp"},
      {"", {"-o", "out/deep/tags", "s/x.mp"}, "out/deep/tags", "../../s/x.mp"},
      {"s", {"-o", "../out/tags", "x.mp"}, "out/tags", "../s/x.mp"},
      {"", {"-o", "tags", "./s/deeper/../x.mp"}, "tags", "s/x.mp"},
      {"", {"-o", "out/tags", dir.file("s/x.mp")}, "out/tags", "../s/x.mp"},
      {"", {"-o", dir.file("out/tags"), "s/x.mp"}, "out/tags", "../s/x.mp"},
      {"", {"-o", "s/tags", "s/x.mp"}, "s/tags", "x.mp"},
      {"s/deeper", {"-o", "../../tags", "../x.mp"}, "tags", "s/x.mp"},
      {"out", {"-o", "-", "../s/x.mp"}, "", "../s/x.mp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cwd + ": " + c.args[c.args.size() - 1] + " into " + c.tags);
    RunOptions options;
    options.cwd = c.cwd.empty() ? dir.path : dir.file(c.cwd);
    RunResult run = run_tags_tool(c.args, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::string tags = c.tags.empty() ? run.out : read_file(dir.file(c.tags));
    EXPECT_EQ(last_line(tags), small_entry(c.file));
  }
}

// Several suites: each named by its own path, a name defined in both
// listed twice, in the order of the command line.
TEST(TagsCommandLine, SuitesInCommandLineOrder) {
  ScratchDir dir;
  write_file(dir.file("b.mp"), kSmall);
  write_file(dir.file("a.mp"), read_file(kSample));
  RunResult run = run_tags_tool({"-o", "-", "b.mp", "a.mp", "b.mp"}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::size_t at = run.out.find("TC_X\t");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(run.out.substr(at, 2 * small_entry("b.mp").size()),
            small_entry("b.mp") + small_entry("b.mp"));
  EXPECT_NE(run.out.find("\nTS_Connect\ta.mp\t160;\"\ts\n"), std::string::npos);

  run = run_tags_tool({"-e", "-o", "-", "b.mp", "a.mp"}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  std::string golden = fixture("sample.TAGS");
  golden.replace(golden.find("examples/sample.mp"), 18, "a.mp");
  EXPECT_EQ(run.out,
            "\f\nb.mp,9\n\x7fTC_X\x01"
            "4,\n" +
                golden);
}

// The options as GNU programs take them: together, with their value
// attached or after "=", long ones by a prefix of their own, and anywhere
// among the suites.
TEST(TagsCommandLine, OptionForms) {
  ScratchDir dir;
  write_file(dir.file("x.mp"), kSmall);
  const std::vector<std::vector<std::string>> forms = {
      {"-e", "-o", "T", "x.mp"},
      {"-eo", "T", "x.mp"},
      {"-eoT", "x.mp"},
      {"x.mp", "-oT", "-e"},
      {"--etags", "--output=T", "x.mp"},
      {"--et", "--out", "T", "x.mp"},
      {"-e", "-o", "T", "--", "x.mp"},
  };
  for (const auto& args : forms) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    RunResult run = run_tags_tool(args, in_dir(dir));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(dir.file("T")),
              "\f\nx.mp,9\n\x7fTC_X\x01"
              "4,\n");
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"T", "x.mp"}));
    kestrafon_test::remove_file(dir.file("T"));
  }
  // "--" ends the options: a suite may be named like one.
  write_file(dir.file("-e"), kSmall);
  RunResult run = run_tags_tool({"-o", "-", "--", "-e"}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(last_line(run.out), small_entry("-e"));
}

TEST(TagsCommandLine, HelpAndVersion) {
  ScratchDir dir;
  for (const char* option : {"-h", "--help", "--he"}) {
    RunResult run = run_tags_tool({option, "missing.mp"}, in_dir(dir));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind(console_text("Usage: kestrafon-tags [-e] [-o FILE] SUITE...\n"), 0), 0u)
        << run.out;
    EXPECT_NE(run.out.find("  -e, --etags "), std::string::npos);
  }
  RunResult run = run_tags_tool({"--version"}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, console_text("kestrafon-tags " KESTRAFON_VERSION "\n"));
  EXPECT_TRUE(list_dir(dir.path).empty());
}

TEST(TagsCommandLine, WrongCommandLinesGiveStatusTwo) {
  ScratchDir dir;
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "no SUITE given"},
      {{"-e", "-o", "x"}, "no SUITE given"},
      {{"-x", "a.mp"}, "unknown option '-x'"},
      {{"-ex", "a.mp"}, "unknown option '-x'"},
      {{"--bogus", "a.mp"}, "unknown option '--bogus'"},
      {{"--etags=1", "a.mp"}, "option '--etags=1' takes no value"},
      {{"a.mp", "-o"}, "option '-o' needs a FILE"},
      {{"a.mp", "--output"}, "option '--output' needs a FILE"},
      {{"-o", "", "a.mp"}, "the tags file's name is empty"},
      {{"--output=", "a.mp"}, "the tags file's name is empty"},
      {{"a.mp", ""}, "a SUITE name is empty"},
      {{"-"}, "SUITE '-': the tags file must name the suite's file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult run = run_tags_tool(c.args, in_dir(dir));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, try_help(c.message));
    EXPECT_TRUE(list_dir(dir.path).empty());
  }
}

// Each failure names the file and the reason, every suite is tried, the
// status is 1 and the earlier tags file stays as it was, with no
// temporary beside it.
TEST(TagsCommandLine, FailuresKeepTheEarlierTagsFile) {
  ScratchDir dir;
  ASSERT_TRUE(make_dir(dir.file("adir")));
  write_file(dir.file("x.mp"), kSmall);
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"missing.mp"}, "kestrafon-tags: missing.mp: No such file or directory\n"},
      {{"x.mp", "adir", "missing.mp", "x.mp"},
       "kestrafon-tags: adir: Is a directory\n"
       "kestrafon-tags: missing.mp: No such file or directory\n"},
      {{"-o", "adir", "x.mp"}, "kestrafon-tags: adir: Is a directory\n"},
      {{"-o", "nodir/tags", "x.mp"}, "kestrafon-tags: nodir/tags: No such file or directory\n"},
      {{"x.mp", "tags"}, "kestrafon-tags: tags: the tags file would replace the suite\n"},
      {{"-o", "x.mp", "x.mp"}, "kestrafon-tags: x.mp: the tags file would replace the suite\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    write_file(dir.file("tags"), "earlier tags");
    RunResult run = run_tags_tool(c.args, in_dir(dir));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, console_text(c.message));
    EXPECT_EQ(read_file(dir.file("tags")), "earlier tags");
    EXPECT_EQ(read_file(dir.file("x.mp")), kSmall);
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"adir", "tags", "x.mp"}));
    EXPECT_TRUE(list_dir(dir.file("adir")).empty());
  }
}

// A name that neither format can hold is left out with a warning at its
// line; the rest is written and the status is 0.
TEST(TagsCommandLine, NamesWithControlBytesAreLeftOutWithAWarning) {
  ScratchDir dir;
  write_file(dir.file("c.mp"),
             "$DynamicPart\n$Begin_TestStep\n$TestStepId TS\x01X\n$TestStepGroupRef S/\n"
             "$BehaviourLine\n$LabelId L\tM\n$Line [0] A\n$End_BehaviourLine\n"
             "$BehaviourLine\n$LabelId L_OK\r\r\n$Line [0] A\n$End_BehaviourLine\n"
             "$End_TestStep\n$Begin_Default\n$DefaultId D\x1b\n$End_Default\n$End_DynamicPart\n");
  for (const char* emacs : {"", "-e"}) {
    std::vector<std::string> args = {"-o", "-", "c.mp"};
    if (*emacs != 0) args.insert(args.begin(), emacs);
    RunResult run = run_tags_tool(args, in_dir(dir));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              console_text("kestrafon-tags: c.mp:3: warning: a test step whose name holds a "
                           "control byte is left out\n"
                           "kestrafon-tags: c.mp:6: warning: a label whose name holds a control "
                           "byte is left out\n"
                           "kestrafon-tags: c.mp:10: warning: a label whose name holds a control "
                           "byte is left out\n"
                           "kestrafon-tags: c.mp:15: warning: a default whose name holds a "
                           "control byte is left out\n"));
    std::string header = fixture("sample.tags");
    header.resize(header.find("DEF_Lost"));  // the first entry
    EXPECT_EQ(run.out, *emacs != 0 ? std::string("\f\nc.mp,0\n") : header);
  }
}

#ifndef _WIN32
// Standard output redirected onto a suite: refused before a byte is written.
TEST(TagsCommandLine, StandardOutputOntoTheSuiteIsRefused) {
  ScratchDir dir;
  write_file(dir.file("x.mp"), kSmall);
  RunOptions options = in_dir(dir);
  options.stdout_path = dir.file("x.mp");
  RunResult run = run_tags_tool({"-o", "-", "x.mp"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kestrafon-tags: x.mp: the tags file would replace the suite\n");
  EXPECT_EQ(read_file(dir.file("x.mp")), kSmall);
}

// A file name the format cannot hold names no suite.
TEST(TagsCommandLine, SuiteNameWithAControlByteFails) {
  ScratchDir dir;
  write_file(dir.file("a\tb.mp"), kSmall);
  RunResult run = run_tags_tool({"a\tb.mp"}, in_dir(dir));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "kestrafon-tags: a\tb.mp: a tags file cannot hold a file name with a control byte\n");
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"a\tb.mp"});
}

// A device is written directly, never replaced.
TEST(TagsCommandLine, DeviceTargetIsWrittenDirectly) {
  ScratchDir dir;
  write_file(dir.file("x.mp"), kSmall);
  RunResult run = run_tags_tool({"-o", "/dev/null", "x.mp"}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"x.mp"});
}

// The targets' rules are every program's: a name in /proc that stands for
// no descriptor is refused before anything is opened for writing (as root
// /proc/sys/... would open), and a link to the suite is the suite.
TEST(TagsCommandLine, SystemNamesAndLinksToTheSuiteAreRefused) {
  ScratchDir dir;
  write_file(dir.file("x.mp"), kSmall);
  RunResult run = run_tags_tool({"-o", "/proc/version", "x.mp"}, in_dir(dir));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kestrafon-tags: /proc/version: the tags file cannot be written into /proc\n");
  ASSERT_EQ(::symlink("x.mp", dir.file("link").c_str()), 0);
  run = run_tags_tool({"-o", "link", "x.mp"}, in_dir(dir));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kestrafon-tags: x.mp: the tags file would replace the suite\n");
  EXPECT_EQ(read_file(dir.file("x.mp")), kSmall);
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"link", "x.mp"}));
}
#else
KESTRAFON_LINUX_ONLY_TEST(TagsCommandLine, SystemNamesAndLinksToTheSuiteAreRefused,
                          "/proc and symbolic links")
KESTRAFON_LINUX_ONLY_TEST(TagsCommandLine, StandardOutputOntoTheSuiteIsRefused,
                          "standard output opened on a file")
KESTRAFON_LINUX_ONLY_TEST(TagsCommandLine, SuiteNameWithAControlByteFails, "a file name with a tab")
KESTRAFON_LINUX_ONLY_TEST(TagsCommandLine, DeviceTargetIsWrittenDirectly, "/dev/null")
#endif

}  // namespace
