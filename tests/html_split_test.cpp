// kestrafon-html --split DIR, the built binary run in scratch directories:
// the set of files, the exact bytes of the index page and of group pages of
// a small suite, the option's errors, pages left from an earlier run, and
// a suite whose tests alternate between more groups than the program keeps
// open: every section of the one page on exactly one page of the set, byte
// for byte but for the file names of its links, and every link resolving.
#include <cstddef>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "html_e2e_support.h"
#include "html_split_suites.h"

namespace {

using kestrafon_test::alternating_suite;
using kestrafon_test::console_text;
using kestrafon_test::in_dir;
using kestrafon_test::list_dir;
using kestrafon_test::make_dir;
using kestrafon_test::read_file;
using kestrafon_test::run_page_tool;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::write_file;

const std::string kCases = std::string(KESTRAFON_FIXTURES) + "/../html_split_cases.mp";

std::string fixture(const std::string& name) {
  return read_file(std::string(KESTRAFON_FIXTURES) + "/" + name);
}

std::vector<std::string> page_names(std::size_t groups) {
  std::vector<std::string> names;
  for (std::size_t n = 1; n <= groups; ++n) names.push_back("group-" + std::to_string(n) + ".html");
  names.push_back("index.html");
  std::sort(names.begin(), names.end());
  return names;
}

std::string try_help(const std::string& message) {
  return console_text("kestrafon-html: " + message +
                      "\nTry 'kestrafon-html --help' for more information.\n");
}

// The split set of the small suite, whatever the form of the option: the
// index page and two group pages are the goldens (a page linking a test
// step and a default on pages of their own; a page with findings and
// local links only).
TEST(HtmlSplit, SmallSuiteGivesItsGoldenPages) {
  const std::vector<std::vector<std::string>> forms = {
      {"--split", "out", kCases},
      {"--split=out", kCases},
      {kCases, "--split", "out"},
      {"--spl=out", "--", kCases},
  };
  for (const auto& args : forms) {
    SCOPED_TRACE(testing::PrintToString(args));
    ScratchDir dir;
    RunResult run = run_page_tool(args, in_dir(dir));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(list_dir(dir.path), std::vector<std::string>{"out"});
    EXPECT_EQ(list_dir(dir.file("out")), page_names(5));
    EXPECT_EQ(read_file(dir.file("out/index.html")), fixture("html_split_cases.index.html"));
    EXPECT_EQ(read_file(dir.file("out/group-1.html")), fixture("html_split_cases.group-1.html"));
    EXPECT_EQ(read_file(dir.file("out/group-2.html")), fixture("html_split_cases.group-2.html"));
  }
}

TEST(HtmlSplit, WrongCommandLinesGiveStatusTwo) {
  ScratchDir dir;
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--split", "out", "-o", "x.html", "a.mp"}, "options '--split' and '-o' exclude each other"},
      {{"-ox.html", "--split=out", "a.mp"}, "options '--split' and '-o' exclude each other"},
      {{"--output=-", "--split", "out", "a.mp"}, "options '--split' and '-o' exclude each other"},
      {{"a.mp", "--split"}, "option '--split' needs a DIR"},
      {{"a.mp", "--sp"}, "option '--split' needs a DIR"},
      {{"--split=", "a.mp"}, "empty DIR name"},
      {{"--split", "out"}, "no SUITE given"},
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

// A directory that cannot be made or written fails as -o's target does:
// status 1, its name and the system's reason, nothing made. The suite is
// opened first: a missing one makes no directory.
TEST(HtmlSplit, DirectoryFailuresNameTheDirectory) {
  ScratchDir dir;
  write_file(dir.file("suite.mp"), read_file(kCases));
  write_file(dir.file("afile"), "a file");
  ASSERT_TRUE(make_dir(dir.file("taken")));
  ASSERT_TRUE(make_dir(dir.file("taken/index.html")));
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--split", "nodir/out", "suite.mp"},
       "kestrafon-html: nodir/out: No such file or directory\n"},
      {{"--split", "afile", "suite.mp"}, "kestrafon-html: afile: Not a directory\n"},
      {{"--split", "taken", "suite.mp"}, "kestrafon-html: taken/index.html: Is a directory\n"},
      {{"--split", "out", "missing.mp"}, "kestrafon-html: missing.mp: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult run = run_page_tool(c.args, in_dir(dir));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, console_text(c.message));
    EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"afile", "suite.mp", "taken"}));
    EXPECT_EQ(list_dir(dir.file("taken")), std::vector<std::string>{"index.html"});
    EXPECT_EQ(read_file(dir.file("afile")), "a file");
  }
}

// A run replaces the pages it writes and leaves every other file of the
// directory as it was, pages of an earlier run with more groups among them.
TEST(HtmlSplit, PagesOfAnEarlierRunStay) {
  ScratchDir dir;
  ASSERT_TRUE(make_dir(dir.file("out")));
  write_file(dir.file("out/index.html"), "earlier index");
  write_file(dir.file("out/group-2.html"), "earlier group 2");
  write_file(dir.file("out/group-9.html"), "earlier group 9");
  write_file(dir.file("out/notes.txt"), "notes");
  RunResult run = run_page_tool({"--split", "out", kCases}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> expected = page_names(5);
  expected.push_back("group-9.html");
  expected.push_back("notes.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list_dir(dir.file("out")), expected);
  EXPECT_EQ(read_file(dir.file("out/index.html")), fixture("html_split_cases.index.html"));
  EXPECT_EQ(read_file(dir.file("out/group-2.html")), fixture("html_split_cases.group-2.html"));
  EXPECT_EQ(read_file(dir.file("out/group-9.html")), "earlier group 9");
  EXPECT_EQ(read_file(dir.file("out/notes.txt")), "notes");
}

// A suite without tests gives an index page alone that says so, the
// warning, and status 0, as for one page.
TEST(HtmlSplit, SuiteWithoutTestsGivesTheIndexPageAlone) {
  ScratchDir dir;
  write_file(dir.file("empty.mp"), "$Suite\n$DynamicPart\n$End_DynamicPart\n");
  RunResult run = run_page_tool({"--split", "out", "empty.mp"}, in_dir(dir));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            console_text("kestrafon-html: empty.mp: warning: no test case or test step in the "
                         "suite\n"));
  EXPECT_EQ(list_dir(dir.file("out")), std::vector<std::string>{"index.html"});
  const std::string index = read_file(dir.file("out/index.html"));
  EXPECT_NE(index.find("<main>\n<p class=\"no-tests\">This suite has no test case or test "
                       "step.</p>\n</main>\n</body>\n</html>\n"),
            std::string::npos);
}

// The sections of a page by id, in page order.
std::vector<std::pair<std::string, std::string>> sections_of(const std::string& page) {
  std::vector<std::pair<std::string, std::string>> sections;
  const std::regex start("<section class=\"[a-z-]+\" id=\"([^\"]+)\">");
  for (std::sregex_iterator it(page.begin(), page.end(), start), end; it != end; ++it) {
    auto at = static_cast<std::size_t>(it->position(0));
    std::size_t stop = page.find("</section>\n", at);
    sections.emplace_back((*it)[1], page.substr(at, stop - at));
  }
  return sections;
}

// Every link of the set resolves: "FILE#id" to an id of FILE, another page
// of the set, and "#id" to one of the page itself.
void expect_links_resolve(const std::map<std::string, std::string>& pages) {
  const std::regex id("id=\"([^\"]+)\"");
  const std::regex href("href=\"([^\"#]*)#([^\"]+)\"");
  std::map<std::string, std::set<std::string>> ids;
  for (const auto& [name, bytes] : pages) {
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), id), end; it != end; ++it) {
      ids[name].insert((*it)[1]);
    }
  }
  for (const auto& [name, bytes] : pages) {
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), href), end; it != end; ++it) {
      const std::string file = (*it)[1].str().empty() ? name : (*it)[1].str();
      SCOPED_TRACE(name + ": " + (*it)[0].str());
      EXPECT_TRUE((*it)[1].str() != name) << "a link to its own page names its file";
      ASSERT_EQ(pages.count(file), 1u);
      EXPECT_EQ(ids[file].count((*it)[2]), 1u);
    }
  }
}

// The groups alternate test by test, among more groups than the program
// keeps files open: each page holds its group's tests in suite order, and
// the set's sections are the one page's, links aside.
TEST(HtmlSplit, TestsThatAlternateGroupsEachGoToTheirPage) {
  const int kGroups = 30;
  ScratchDir dir;
  write_file(dir.file("suite.mp"), alternating_suite(300, kGroups));
  RunResult one = run_page_tool({"-o", "one.html", "suite.mp"}, in_dir(dir));
  RunResult split = run_page_tool({"--split", "out", "suite.mp"}, in_dir(dir));
  ASSERT_EQ(one.status, 0);
  ASSERT_EQ(split.status, 0);
  EXPECT_EQ(split.err, "");
  // 30 groups of test cases, 3 of test steps, the defaults without one.
  const std::vector<std::string> names = page_names(kGroups + 4);
  ASSERT_EQ(list_dir(dir.file("out")), names);
  std::map<std::string, std::string> pages;
  for (const std::string& name : names) pages[name] = read_file(dir.file("out/" + name));
  expect_links_resolve(pages);

  std::map<std::string, std::string> one_sections;
  for (const auto& [id, text] : sections_of(read_file(dir.file("one.html")))) {
    one_sections[id] = text;
  }
  const std::regex file_link("href=\"(group-[0-9]+|index)\\.html#");
  std::size_t seen = 0;
  for (int g = 1; g <= kGroups; ++g) {
    SCOPED_TRACE(g);
    auto sections = sections_of(pages["group-" + std::to_string(g) + ".html"]);
    // Group page g holds group G(g - 1): tests g - 1, g - 1 + 30, ...
    ASSERT_EQ(sections.size(), 10u);
    for (std::size_t i = 0; i < sections.size(); ++i) {
      EXPECT_EQ(sections[i].first, "case-TC_" + std::to_string(g - 1 + kGroups * int(i)));
    }
  }
  for (const auto& [name, bytes] : pages) {
    for (const auto& [id, text] : sections_of(bytes)) {
      SCOPED_TRACE(name + " " + id);
      ++seen;
      EXPECT_EQ(std::regex_replace(text, file_link, "href=\"#"), one_sections[id]);
    }
  }
  EXPECT_EQ(seen, one_sections.size());
}

}  // namespace
