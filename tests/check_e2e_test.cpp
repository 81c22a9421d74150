// The built kestrafon-check run in scratch directories: exact standard
// output, standard error and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check_suites.h"
#include "e2e_support.h"
#include "test_files.h"

namespace {

using kestrafon_test::console_text;
using kestrafon_test::read_file;
using kestrafon_test::RunOptions;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::write_file;

// The file names in `args` are relative, so a caller that names files passes in_dir(dir) as
// `options`. Findings then start with the bare name, such as "W:15:13:", and the expected text
// needs no scratch path.
RunResult run_check(const std::vector<std::string>& args, const RunOptions& options) {
  return kestrafon_test::run_program(KESTRAFON_CHECK_BINARY, args, options);
}

// `counts` comes without prefix or line end. The whole line goes through console_text because it
// is compared with standard error; standard output is compared as it stands.
std::string summary(const std::string& counts) {
  return console_text("kestrafon-check: " + counts + "\n");
}

std::string fixture(const std::string& name) {
  return read_file(std::string(KESTRAFON_FIXTURES) + "/" + name);
}

// The example suite: three warnings, status 0.
TEST(CheckRun, ExampleSuite) {
  ScratchDir dir;
  write_file(dir.path + "/sample.mp", read_file(std::string(KESTRAFON_EXAMPLES) + "/sample.mp"));
  RunResult run = run_check({"sample.mp"}, kestrafon_test::in_dir(dir));
  EXPECT_EQ(run.out, fixture("sample.check"));
  EXPECT_EQ(run.err, summary("0 errors, 3 warnings in 1 suite"));
  EXPECT_EQ(run.status, 0);
}

// Every rule broken once, in a suite and a file that is none.
TEST(CheckRun, EveryRuleOnce) {
  ScratchDir dir;
  for (const char* name : {"check_all_rules.mp", "check_not_a_suite.mp"}) {
    write_file(dir.path + "/" + name, fixture(name));
  }
  // Naming leaf-without-verdict on the command line keeps the expected findings independent of
  // that rule's default.
  RunResult run =
      run_check({"--enable=leaf-without-verdict", "check_all_rules.mp", "check_not_a_suite.mp"},
                kestrafon_test::in_dir(dir));
  EXPECT_EQ(run.out, fixture("check_all_rules.out"));
  // The file that is no suite still counts in the total, hence 2 suites.
  EXPECT_EQ(run.err, summary("12 errors, 7 warnings in 2 suites"));
  EXPECT_EQ(run.status, 1);
}

// TS is defined but never attached, which gives the one warning. Its leaf `0 b` has no verdict and
// the cases expect no finding for that. In kOneError, TS_X is attached but nothing defines it.
const char kOneWarning[] = "case TC\n0 a // PASS\nstep TS\n0 b";
const char kOneError[] = "case TC\n0 +TS_X // PASS";

struct RunCase {
  const char* name;
  std::vector<std::string> args;  // "W" is a suite with one warning, "E" one with an error
  std::string out;
  std::string err;
  int status;
};

// Line and column depend on the text check_suite_text builds around the short form, so a change
// there or in kOneWarning and kOneError moves these numbers. These strings must also stand above
// kRunCases: its rows copy them during initialization, which runs in order of definition within a
// file.
const std::string kW = "W:15:13: warning: test step 'TS' is never attached [unused-step]\n";
const std::string kE = "E:8:12: error: no local tree or test step 'TS_X' [attach-undefined]\n";
const std::string kTry = "Try 'kestrafon-check --help' for more information.\n";

// Status 0 means no errors, 1 means errors, or warnings under --warnings-as-errors, and 2 means
// bad usage or an unreadable file. 2 outranks 1: with E and missing.mp the error in E is still
// printed, but the status is 2. A file named twice is checked and counted twice, so W, E, W makes
// 3 suites. Quiet drops the summary and keeps the findings. In EmptyRule the trailing comma leaves
// an empty second name, which is rejected.
const RunCase kRunCases[] = {
    {"Warning", {"W"}, kW, "kestrafon-check: 0 errors, 1 warning in 1 suite\n", 0},
    {"Error", {"E"}, kE, "kestrafon-check: 1 error, 0 warnings in 1 suite\n", 1},
    {"FilesInTheirOrder",
     {"W", "E", "W"},
     kW + kE + kW,
     "kestrafon-check: 1 error, 2 warnings in 3 suites\n",
     1},
    {"WarningsAsErrors",
     {"--warnings-as-errors", "W"},
     kW,
     "kestrafon-check: 0 errors, 1 warning in 1 suite\n",
     1},
    {"Quiet", {"-q", "E"}, kE, "", 1},
    {"QuietLong", {"W", "--quiet"}, kW, "", 0},
    {"Disabled", {"--disable=unused-step,attach-undefined", "W", "E"}, "", "", 0},
    {"DisabledApart", {"--disable", "unused-step", "W"}, "", "", 0},
    {"LaterWins",
     {"--disable=unused-step", "--enable=unused-step", "W"},
     kW,
     "kestrafon-check: 0 errors, 1 warning in 1 suite\n",
     0},
    {"Prefixes", {"--dis=unused-step", "--warn", "--q", "W"}, "", "", 0},
    {"EndOfOptions", {"--", "-q"}, "", "kestrafon-check: -q: No such file or directory\n", 2},
    {"UnreadableStillChecksTheOthers",
     {"E", "missing.mp"},
     kE,
     "kestrafon-check: missing.mp: No such file or directory\n"
     "kestrafon-check: 1 error, 0 warnings in 1 suite\n",
     2},
    {"NoSuite", {}, "", "kestrafon-check: no SUITE given\n" + kTry, 2},
    {"UnknownOption",
     {"--frobnicate", "W"},
     "",
     "kestrafon-check: unknown option '--frobnicate'\n" + kTry,
     2},
    {"AmbiguousNone", {"-x", "W"}, "", "kestrafon-check: unknown option '-x'\n" + kTry, 2},
    {"UnknownRule",
     {"--enable=leaf-without-verdicts", "W"},
     "",
     "kestrafon-check: unknown rule 'leaf-without-verdicts'\n" + kTry,
     2},
    {"EmptyRule",
     {"--disable=unused-step,", "W"},
     "",
     "kestrafon-check: unknown rule ''\n" + kTry,
     2},
    {"EmptyList",
     {"--enable=", "W"},
     "",
     "kestrafon-check: option '--enable' needs a RULE\n" + kTry,
     2},
    {"MissingList",
     {"W", "--disable"},
     "",
     "kestrafon-check: option '--disable' needs a RULE\n" + kTry,
     2},
    {"ValueOfAFlag",
     {"--quiet=yes", "W"},
     "",
     "kestrafon-check: option '--quiet' takes no value\n" + kTry,
     2},
    {"EmptySuiteName", {""}, "", "kestrafon-check: an empty SUITE name\n" + kTry, 2},
    {"Version", {"--version"}, "kestrafon-check " KESTRAFON_VERSION "\n", "", 0},
};

class CheckRuns : public ::testing::TestWithParam<RunCase> {};

// Both suites are written for every row, so a row may name either. Rows that expect "No such file
// or directory" rely on the fresh directory holding nothing else.
TEST_P(CheckRuns, ExactOutput) {
  const RunCase& c = GetParam();
  ScratchDir dir;
  write_file(dir.path + "/W", kestrafon_test::check_suite_text(kOneWarning));
  write_file(dir.path + "/E", kestrafon_test::check_suite_text(kOneError));
  RunResult run = run_check(c.args, kestrafon_test::in_dir(dir));
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, console_text(c.err));
  EXPECT_EQ(run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckRuns, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and each must be unique, so a new row needs its own.
                           return std::string(info.param.name);
                         });

TEST(CheckRun, Help) {
  RunResult run = run_check({"--help"}, {});
  // rfind from position 0 can match only at the start, so this checks the first line and leaves
  // the rest of the help text free.
  EXPECT_EQ(run.out.rfind("Usage: kestrafon-check [OPTION]... SUITE...\n", 0), 0U) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(CheckRun, StandardInput) {
  RunOptions options;
  options.stdin_kind = kestrafon_test::StdinKind::pipe;
  options.stdin_bytes = kestrafon_test::check_suite_text(kOneWarning);
  RunResult run = run_check({"-q", "-"}, options);
  // Findings on the operand "-" carry the name <stdin>; the place is the same 15:13 as for the
  // file W.
  EXPECT_EQ(run.out, "<stdin>:15:13: warning: test step 'TS' is never attached [unused-step]\n");
  EXPECT_EQ(run.status, 0);
}

// A suite's bytes cannot forge a finding line or reach the terminal.
TEST(CheckRun, HostileBytesAreShownSafely) {
  ScratchDir dir;
  write_file(dir.path + "/h.mp",
             kestrafon_test::check_suite_text("case TC\n0 +X\xe9\xff // P\x1b[2J\rX"));
  RunResult run = run_check({"-q", "h.mp"}, kestrafon_test::in_dir(dir));
  // Each unprintable byte comes out as four characters, so 0xE9 becomes \xE9 and the carriage
  // return \x0D. The printable "[2J" after the escape byte stays as it is.
  EXPECT_EQ(run.out,
            "h.mp:8:12: error: no local tree or test step 'X\\xE9\\xFF' [attach-undefined]\n"
            "h.mp:10:12: error: unknown verdict 'P\\x1B[2J\\x0DX' [verdict-unknown]\n");
  EXPECT_EQ(run.status, 1);
}

// CR LF line ends and indented tags, as the walk reads them.
TEST(CheckRun, LineEndsAndIndentedTags) {
  ScratchDir dir;
  std::string suite = kestrafon_test::check_suite_text(kOneError);
  std::string dos;
  for (char c : suite) dos += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string indented = "  " + suite;
  // The search resumes past the line feed, the new tab and the `$`, three characters in all. The
  // first line has no line feed before it, so it gets its two blanks separately.
  for (std::size_t at = indented.find("\n$"); at != std::string::npos;
       at = indented.find("\n$", at + 3)) {
    indented.insert(at + 1, "\t");
  }
  write_file(dir.path + "/E", dos);
  write_file(dir.path + "/F", indented);
  RunResult run = run_check({"-q", "E", "F"}, kestrafon_test::in_dir(dir));
  // The carriage returns stand at line ends and leave E at 8:12. In F the tab before the tag
  // counts as one byte, which moves column 12 to 13.
  EXPECT_EQ(run.out, kE + "F:8:13: error: no local tree or test step 'TS_X' [attach-undefined]\n");
}

}  // namespace
