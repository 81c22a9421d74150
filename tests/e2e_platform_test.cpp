// Runs of the built binary where Linux and Windows differ underneath: how
// the command line reaches the tool.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using kestrafon_test::console_of_success;
using kestrafon_test::console_text;
using kestrafon_test::list_dir;
using kestrafon_test::read_file;
using kestrafon_test::run_kestrafon;
using kestrafon_test::RunOptions;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::write_file;

std::string fixture(const std::string& name) {
  return read_file(std::string(KESTRAFON_FIXTURES) + "/" + name);
}

// Each name is one argument however it is spelled: on Windows the command
// line is one string that the C runtime splits again, so blanks, quotes and
// backslashes in front of them have to survive that.
TEST(CommandLine, NamesWithBlanksAndQuotesAreOneArgument) {
  const std::string names[] = {"my suite.mp", "two  blanks.mp", " lead.mp"};
  for (const std::string& name : names) {
    SCOPED_TRACE("'" + name + "'");
    ScratchDir dir;
    write_file(dir.file(name), fixture("worked_example.mp"));
    RunOptions options;
    options.cwd = dir.path;
    RunResult run = run_kestrafon({name}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, console_of_success(name, {"TC_001"}));
    EXPECT_EQ(read_file(dir.file("kestrafon.lst")), fixture("worked_example.lst"));
  }
  // Names that do not exist, so they may hold what no file name can.
  const std::string missing[] = {"say \"hi\".mp", "back\\\\\" slash.mp",
                                 "blank, then backslashes\\\\", "tab\there.mp"};
  for (const std::string& name : missing) {
    SCOPED_TRACE("'" + name + "'");
    ScratchDir dir;
    RunOptions options;
    options.cwd = dir.path;
    RunResult run = run_kestrafon({name}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, console_text(" Parsing: " + name + " \nerror opening file: " + name + "\n"));
    EXPECT_TRUE(list_dir(dir.path).empty());
  }
}

// No wildcard is expanded, not even by the C runtime's start-up code, which
// can do that on Windows: a pattern is a name that fails to open.
TEST(CommandLine, WildcardIsTakenAsAName) {
  ScratchDir dir;
  write_file(dir.file("a.mp"), fixture("worked_example.mp"));
  RunOptions options;
  options.cwd = dir.path;
  RunResult run = run_kestrafon({"*.mp"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, console_text(" Parsing: *.mp \nerror opening file: *.mp\n"));
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"a.mp"});
}

}  // namespace
