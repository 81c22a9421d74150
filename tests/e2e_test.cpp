// The built binary, run in scratch directories: exact console bytes, exact
// listing bytes and the exit status. The plain cases (arguments and files
// in, console, listing and status out) are folders of tests/cli, read by
// cli_test.cpp.
#include <cerrno>
#include <string>
#include <vector>

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "fixture.h"
#include "line_ends.h"
#include "linux_only.h"

namespace {

using kestrafon_test::console_of_success;
using kestrafon_test::console_text;
using kestrafon_test::failure_line;
using kestrafon_test::file_exists;
using kestrafon_test::fixture;
using kestrafon_test::in_dir;
using kestrafon_test::list_dir;
using kestrafon_test::make_dir;
using kestrafon_test::read_file;
using kestrafon_test::remove_file;
using kestrafon_test::run_kestrafon;
using kestrafon_test::RunOptions;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::write_file;

// The worked example of the listing format, from LF, CR LF and Ctrl-Z input.
TEST(Listing, WorkedExampleIsByteExact) {
  const std::string lf = fixture("worked_example.mp");
  const std::string crlf = kestrafon_test::with_crlf(lf);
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
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(dir.file("kestrafon.lst")), expected);
  }
}

const std::vector<std::string> kSampleTests = {"TC_CONN_01", "TC_DATA_01", "TS_Connect",
                                               "TS_Disconnect", "DEF_Other"};

std::string sample_suite() {
  return read_file(std::string(KESTRAFON_EXAMPLES) + "/sample.mp");
}

TEST(Files, ListingLandsInTheCurrentDirectoryAndReplacesTheOldOne) {
  ScratchDir suites;
  ScratchDir work;
  write_file(suites.file("suite.mp"), fixture("worked_example.mp"));
  write_file(work.file("kestrafon.lst"), std::string(100000, 'o'));
  RunResult run = run_kestrafon({suites.file("suite.mp")}, in_dir(work));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, console_of_success(suites.file("suite.mp"), {"TC_001"}));
  EXPECT_EQ(read_file(work.file("kestrafon.lst")), fixture("worked_example.lst"));
  EXPECT_EQ(list_dir(work.path), std::vector<std::string>{"kestrafon.lst"});
  EXPECT_EQ(list_dir(suites.path), std::vector<std::string>{"suite.mp"});
}

// The new listing is built beside the old one, so converting the listing
// file itself reads all of its old bytes.
TEST(Files, ConvertingTheListingItselfReadsItsOldBytes) {
  ScratchDir dir;
  write_file(dir.file("kestrafon.lst"), sample_suite());
  RunResult run = run_kestrafon({"kestrafon.lst"}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, console_of_success("kestrafon.lst", kSampleTests));
  EXPECT_EQ(read_file(dir.file("kestrafon.lst")), fixture("sample.lst"));
  EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"kestrafon.lst"});
}

// A long path is taken whole, with no length limit.
TEST(Files, LongInputPathIsTakenWhole) {
  ScratchDir dir;
  std::string path = dir.path;
#ifdef _WIN32
  const std::size_t length = 40;  // above 199 characters in all, below MAX_PATH
#else
  const std::size_t length = 80;
#endif
  for (int i = 0; i < 4; ++i) {
    path += "/" + std::string(length, static_cast<char>('a' + i));
    ASSERT_TRUE(make_dir(path));
  }
  path += "/suite.mp";
  ASSERT_GT(path.size(), 199u);
  write_file(path, fixture("worked_example.mp"));
  RunResult run = run_kestrafon({path}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, console_of_success(path, {"TC_001"}));
  EXPECT_EQ(read_file(dir.file("kestrafon.lst")), fixture("worked_example.lst"));
}

TEST(Files, ListingThatIsADirectoryIsRefusedBeforeTheBanner) {
  ScratchDir dir;
  write_file(dir.file("suite.mp"), fixture("worked_example.mp"));
  ASSERT_TRUE(make_dir(dir.file("kestrafon.lst")));
  RunResult run = run_kestrafon({"suite.mp"}, in_dir(dir));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, console_text(" Parsing: suite.mp \nerror opening file: kestrafon.lst\n"));
  EXPECT_EQ(run.err, failure_line("kestrafon.lst", EISDIR));
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"kestrafon.lst", "suite.mp"}));
  EXPECT_TRUE(list_dir(dir.file("kestrafon.lst")).empty());
}

// A listing that may not be written is refused before the banner and stays
// as it was. Root may write any file on Linux, so there the run is made as
// another user; Windows refuses to move a file over a read-only one.
TEST(Files, UnwritableListingIsRefusedBeforeTheBanner) {
  ScratchDir dir;
  write_file(dir.file("suite.mp"), fixture("worked_example.mp"));
  write_file(dir.file("kestrafon.lst"), "read-only listing");
  RunOptions options = in_dir(dir);
  std::string binary = KESTRAFON_BINARY;
#ifdef _WIN32
  ASSERT_EQ(_chmod(dir.file("kestrafon.lst").c_str(), _S_IREAD), 0);
#else
  ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
  ASSERT_EQ(chmod(dir.file("kestrafon.lst").c_str(), 0444), 0);
  // The other user runs a copy of the binary: the build tree may be closed to it.
  ScratchDir bin;
  if (geteuid() == 0) {
    options.uid = 65534;
    binary = bin.file("kestrafon");
    write_file(binary, read_file(KESTRAFON_BINARY));
    ASSERT_EQ(chmod(binary.c_str(), 0755), 0);
    ASSERT_EQ(chmod(bin.path.c_str(), 0755), 0);
  }
#endif
  RunResult run = kestrafon_test::run_program(binary, {"suite.mp"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, console_text(" Parsing: suite.mp \nerror opening file: kestrafon.lst\n"));
  EXPECT_EQ(run.err, failure_line("kestrafon.lst", EACCES));
  EXPECT_EQ(read_file(dir.file("kestrafon.lst")), "read-only listing");
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"kestrafon.lst", "suite.mp"}));
}

#ifndef _WIN32
// Nothing can be created under /proc, not even by root: the kernel gives
// ENOENT for a new name there.
TEST(Files, DirectoryWhereNothingCanBeCreatedIsRefusedBeforeTheBanner) {
  ScratchDir dir;
  write_file(dir.file("suite.mp"), fixture("worked_example.mp"));
  RunOptions options;
  options.cwd = "/proc";
  RunResult run = run_kestrafon({dir.file("suite.mp")}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            " Parsing: " + dir.file("suite.mp") + " \nerror opening file: kestrafon.lst\n");
  EXPECT_EQ(run.err, failure_line("kestrafon.lst", ENOENT));
}
#else
KESTRAFON_LINUX_ONLY_TEST(Files, DirectoryWhereNothingCanBeCreatedIsRefusedBeforeTheBanner, "/proc")
#endif

#ifndef _WIN32
// An input that cannot seek, such as a pipe, is read like a file; its size
// is never asked for. The suite is large enough to take many reads.
TEST(Files, PipeInputIsReadWhole) {
  ScratchDir dir;
  std::string suite;
  std::string listing;
  for (int i = 0; i < 2000; ++i) suite += sample_suite(), listing += fixture("sample.lst");
  write_file(dir.file("suite.mp"), suite);
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i)
    names.insert(names.end(), kSampleTests.begin(), kSampleTests.end());
  RunOptions options = in_dir(dir);
  // sh runs `cat suite.mp | kestrafon /dev/stdin`; the pipeline's status is kestrafon's.
  options.prefix = {"sh", "-c", "cat suite.mp | \"$0\" \"$@\""};
  RunResult run = run_kestrafon({"/dev/stdin"}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, console_of_success("/dev/stdin", names));
  EXPECT_EQ(read_file(dir.file("kestrafon.lst")), listing);
}
#else
KESTRAFON_LINUX_ONLY_TEST(Files, PipeInputIsReadWhole, "pipes and /dev/stdin")
#endif

#ifndef _WIN32
// A link named kestrafon.lst is replaced, never written through.
TEST(Files, SymbolicLinkIsReplacedNotFollowed) {
  ScratchDir dir;
  write_file(dir.file("suite.mp"), fixture("worked_example.mp"));
  write_file(dir.file("precious.txt"), "keep me");
  ASSERT_EQ(symlink("precious.txt", dir.file("kestrafon.lst").c_str()), 0);
  RunResult run = run_kestrafon({"suite.mp"}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(dir.file("precious.txt")), "keep me");
  struct stat st;
  ASSERT_EQ(lstat(dir.file("kestrafon.lst").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read_file(dir.file("kestrafon.lst")), fixture("worked_example.lst"));
}
#else
KESTRAFON_LINUX_ONLY_TEST(Files, SymbolicLinkIsReplacedNotFollowed, "symbolic links")
#endif

#ifndef _WIN32
// The listing gets the mode of a plain new file: 0666 less the umask.
TEST(Files, ListingModeFollowsTheUmask) {
  for (int mask : {022, 077, 002}) {
    SCOPED_TRACE(mask);
    ScratchDir dir;
    write_file(dir.file("suite.mp"), fixture("worked_example.mp"));
    RunOptions options = in_dir(dir);
    options.umask = mask;
    ASSERT_EQ(run_kestrafon({"suite.mp"}, options).status, 0);
    struct stat st;
    ASSERT_EQ(stat(dir.file("kestrafon.lst").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(0666 & ~mask));
  }
}
#else
KESTRAFON_LINUX_ONLY_TEST(Files, ListingModeFollowsTheUmask, "umask")
#endif

#ifndef _WIN32
// A listing that cannot be written whole is not left half-written: the run
// says so, the old listing stays and no temporary is left behind.
TEST(Files, WriteFailureKeepsTheOldListing) {
  ScratchDir dir;
  std::string suite = "$DynamicPart\n";
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) {
    names.push_back("TC_" + std::to_string(i));
    suite += "$Begin_TestCase\n$TestCaseId " + names.back() + "\n$TestGroupRef G/\n";
    for (int row = 0; row < 20; ++row)
      suite += "$BehaviourLine\n$Line [2] PCO ! DATA_" + std::to_string(row) + "\n$Cref C\n";
    suite += "$End_TestCase\n";
  }
  write_file(dir.file("big.mp"), suite);
  write_file(dir.file("kestrafon.lst"), "earlier listing");
  RunOptions options = in_dir(dir);
  options.file_size_limit = 300000;
  RunResult run = run_kestrafon({"big.mp"}, options);
  EXPECT_EQ(run.status, 1);
  const std::string full = console_of_success("big.mp", names);
  const std::string tail = "error writing file: kestrafon.lst\n";
  ASSERT_GE(run.out.size(), tail.size());
  EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
  const std::string before = run.out.substr(0, run.out.size() - tail.size());
  EXPECT_EQ(full.compare(0, before.size(), before), 0) << "not a prefix of a full run";
  EXPECT_LT(before.size(), full.size() - 200);
  EXPECT_EQ(run.err, failure_line("kestrafon.lst", EFBIG));
  EXPECT_EQ(read_file(dir.file("kestrafon.lst")), "earlier listing");
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"big.mp", "kestrafon.lst"}));
}
#else
KESTRAFON_LINUX_ONLY_TEST(Files, WriteFailureKeepsTheOldListing, "file-size limits")
#endif

}  // namespace
