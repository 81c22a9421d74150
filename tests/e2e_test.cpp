// The built binary, run in scratch directories: exact console bytes, exact
// listing bytes and the exit status.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using kestrafon_test::console_of_success;
using kestrafon_test::file_exists;
using kestrafon_test::list_dir;
using kestrafon_test::read_file;
using kestrafon_test::run_kestrafon;
using kestrafon_test::RunOptions;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::write_file;

const char kUsage[] = "Usage:  kestrafon < ttcn .mp file name> \n";

RunOptions in_dir(const ScratchDir& dir) {
  RunOptions options;
  options.cwd = dir.path;
  return options;
}

std::string fixture(const std::string& name) {
  return read_file(std::string(KESTRAFON_FIXTURES) + "/" + name);
}

TEST(CommandLine, WrongArgumentCountPrintsUsage) {
  ScratchDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"a.mp", "b.mp"}}) {
    SCOPED_TRACE(args.size());
    RunResult run = run_kestrafon(args, in_dir(dir));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, kUsage);
    EXPECT_TRUE(list_dir(dir.path).empty());
  }
}

TEST(CommandLine, MissingInputFailsAndLeavesTheOldListing) {
  ScratchDir dir;
  RunResult run = run_kestrafon({"missing.mp"}, in_dir(dir));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, " Parsing: missing.mp \nerror opening file: missing.mp\n");
  EXPECT_TRUE(list_dir(dir.path).empty());

  write_file(dir.file("kestrafon.lst"), "earlier listing");
  run = run_kestrafon({"missing.mp"}, in_dir(dir));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(read_file(dir.file("kestrafon.lst")), "earlier listing");
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"kestrafon.lst"});
}

TEST(CommandLine, EmptyArgumentIsAFileNameThatFailsToOpen) {
  ScratchDir dir;
  RunResult run = run_kestrafon({""}, in_dir(dir));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, " Parsing:  \nerror opening file: \n");
  EXPECT_TRUE(list_dir(dir.path).empty());
}

// Reading a directory would end as a silent, empty, successful run.
TEST(CommandLine, DirectoryAsInputCannotBeOpened) {
  ScratchDir dir;
  RunResult run = run_kestrafon({dir.path}, in_dir(dir));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, " Parsing: " + dir.path + " \nerror opening file: " + dir.path + "\n");
  EXPECT_TRUE(list_dir(dir.path).empty());
}

TEST(CommandLine, SuiteWithoutDynamicPartGivesAnEmptyListing) {
  ScratchDir dir;
  write_file(dir.file("plain.mp"), "$Suite\n$TestCaseId NOT_DYNAMIC\n$End_Suite\n");
  RunResult run = run_kestrafon({"plain.mp"}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, console_of_success("plain.mp", {}));
  EXPECT_EQ(read_file(dir.file("kestrafon.lst")), "");
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"kestrafon.lst", "plain.mp"}));
}

// The worked example of the listing format, from LF, CR LF and Ctrl-Z input.
TEST(Listing, WorkedExampleIsByteExact) {
  const std::string lf = fixture("worked_example.mp");
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string expected = fixture("worked_example.lst");
  const std::pair<const char*, std::string> inputs[] = {
      {"LF", lf}, {"CR LF", crlf}, {"Ctrl-Z and junk", lf + "\x1a$Begin_TestCase\n\x01\xff junk"}};
  for (const auto& [name, bytes] : inputs) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    write_file(dir.file("suite.mp"), bytes);
    RunResult run = run_kestrafon({"suite.mp"}, in_dir(dir));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, console_of_success("suite.mp", {"TC_001"}));
    EXPECT_EQ(read_file(dir.file("kestrafon.lst")), expected);
  }
}

}  // namespace
