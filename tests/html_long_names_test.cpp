// Suites with long names: a section's id, and so every row id and link in
// it, holds its test's name, and the lists of what attaches or references a
// section repeat names, so a long name once made the page grow with its size
// times its rows. The page and a split set stay within the programs' linear
// bound, keep their ids unique and resolve every link.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "html_conversion.h"
#include "html_page_files.h"
#include "program_checks.h"

namespace {

std::string test(const char* kind, const std::string& name, const std::vector<std::string>& body,
                 const std::string& header = "") {
  std::string s = std::string("$Begin_") + kind + "\n$" + kind + "Id " + name + "\n" + header;
  s += "$BehaviourDescription\n";
  for (const std::string& line : body) s += line + "\n";
  return s + "$End_BehaviourDescription\n$End_" + kind + "\n";
}

std::string suite(const std::string& dynamic_part) {
  return "$Suite\n$SuiteId Long names\n$DynamicPart\n" + dynamic_part;
}

// `count` statement rows of `text`, their numbers going round 0 to 39.
std::vector<std::string> rows(int count, const std::string& text) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back("$Line [" + std::to_string(i % 40) + "] " + text);
  return lines;
}

struct LongNameSuite {
  const char* what;
  std::string suite;
};

// Each holds a name of 20000 bytes (or 3000 that escape to 9000) that the
// page would repeat for each of many short rows or references.
std::vector<LongNameSuite> long_name_suites() {
  const std::string longest(20000, 'N');
  const std::string quoted(3000, '"');  // each byte an escape in ids, six bytes in text
  const std::string head(64, 'H');
  std::vector<LongNameSuite> suites;
  suites.push_back(
      {"a long test case name with many rows", suite(test("TestCase", longest, rows(1500, "A")))});
  suites.push_back({"a long test step attached by many rows of a long-named test",
                    suite(test("TestCase", quoted, rows(1500, "+S")) +
                          test("TestCase", longest, rows(1500, "+S")) +
                          test("TestStep", "S", rows(2, "B ? Y")))});
  // Each reference holds the name: the table's rows are many.
  suites.push_back({"a long default name with many rows, referenced by a long-named test",
                    suite(test("TestCase", quoted, rows(1, "A"), "$DefaultsRef " + longest + "\n") +
                          test("Default", longest, rows(3000, "? X")))});
  std::string shared;
  for (int i = 0; i < 40; ++i) {
    const std::string name = head + std::string(200, 'x') + std::to_string(i);
    // The same long names as test case and step, one of them twice.
    shared += test("TestCase", name, rows(20, "+" + name));
    shared += test("TestStep", name, rows(2, "B ? Y"));
    if (i == 7) shared += test("TestCase", name, rows(20, "+" + name));
  }
  suites.push_back({"long names that share their first 64 bytes", suite(shared)});
  std::vector<std::string> labelled = {"$LabelId L", "$Line [0] A", "$LabelId " + quoted,
                                       "$Line [0] B"};
  for (const std::string& row : rows(1200, "GOTO L")) labelled.push_back(row);
  for (const std::string& row : rows(20, "-> " + quoted)) labelled.push_back(row);
  for (const std::string& row : rows(300, "+T")) labelled.push_back(row);
  labelled.push_back("$Header T");
  labelled.push_back("$Line [1] A ! X");
  suites.push_back({"labels and a local tree in a long-named test, one label long",
                    suite(test("TestCase", longest, labelled))});
  return suites;
}

TEST(HtmlLongNames, PageStaysLinearWithUniqueIdsAndResolvedLinks) {
  for (const LongNameSuite& c : long_name_suites()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kestrafon_fuzz::check_programs(c.suite), "");
  }
}

// Every value of the attribute `name` on `page`. Plain searches, not
// std::regex, whose recursion a 20000-byte value overflows on Windows.
std::vector<std::string> attribute_values(const std::string& page, const std::string& name) {
  std::vector<std::string> values;
  const std::string open = " " + name + "=\"";
  for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
    at += open.size();
    const std::size_t end = page.find('"', at);
    values.push_back(page.substr(at, end - at));
  }
  return values;
}

// Every "FILE#id" link of the set names an id of FILE, "#id" one of its
// own page and "FILE" a page of the set.
void expect_split_links_resolve(const std::vector<std::string>& pages) {
  std::map<std::string, std::set<std::string>> ids;
  std::vector<std::string> files;
  for (std::uint32_t p = 0; p < pages.size(); ++p) {
    files.emplace_back();
    kestrafon::append_page_file(files.back(), p);
    for (const std::string& id : attribute_values(pages[p], "id")) {
      EXPECT_TRUE(ids[files[p]].insert(id).second) << "twice on " << files[p];
    }
  }
  for (std::uint32_t p = 0; p < pages.size(); ++p) {
    for (const std::string& href : attribute_values(pages[p], "href")) {
      const std::size_t hash = href.find('#');
      if (hash == std::string::npos) {  // a page of the set
        EXPECT_EQ(ids.count(href), 1U) << files[p] << ": " << href.substr(0, 200);
        continue;
      }
      const std::string file = hash == 0 ? files[p] : href.substr(0, hash);
      EXPECT_EQ(ids[file].count(href.substr(hash + 1)), 1U)
          << files[p] << ": " << href.substr(0, 200);
    }
  }
}

// `suite` with each test in a group of its own, named after the test.
std::string grouped(const std::string& suite) {
  std::string out;
  for (std::size_t at = 0; at < suite.size();) {
    std::size_t end = suite.find('\n', at);
    end = end == std::string::npos ? suite.size() : end + 1;
    const std::string line = suite.substr(at, end - at);
    out += line;
    for (const char* tag : {"$TestCaseId ", "$TestStepId "}) {
      if (line.rfind(tag, 0) == 0)
        out += "$TestGroupRef G" + line.substr(12, line.size() - 13) + "/\n";
    }
    at = end;
  }
  return out;
}

TEST(HtmlLongNames, SplitSetStaysLinearAndResolvesItsLinks) {
  for (const LongNameSuite& c : long_name_suites()) {
    SCOPED_TRACE(c.what);
    // Each test in a group of its own, so that links cross pages.
    const std::string suite = grouped(c.suite);
    const kestrafon::SplitInMemory set = kestrafon::split_in_memory(suite, "suite.mp");
    ASSERT_TRUE(set.ready);
    ASSERT_EQ(set.result, kestrafon::ScanResult::done);
    std::size_t total = 0;
    for (const std::string& page : set.pages) total += page.size();
    EXPECT_LE(total, kestrafon_fuzz::page_size_bound(suite));
    EXPECT_GE(set.pages.size(), 2U);
    expect_split_links_resolve(set.pages);
  }
}

// The heading and the index keep a long name whole; the lists of what
// attaches or references a section, one entry per row or test, show its
// first 256 bytes and "...", and its id holds 64 bytes of it.
TEST(HtmlLongNames, ListsShowTheFirstBytesOfALongName) {
  const std::string name = std::string(256, 'a') + "<tail>";
  const std::string page =
      kestrafon::page_in_memory(
          suite(test("TestCase", name, rows(2, "+STEP"), "$DefaultsRef DEF\n") +
                test("TestStep", "STEP", rows(1, "B ? Y")) +
                test("Default", "DEF", rows(1, "? OTHERWISE"))),
          "suite.mp")
          .page;
  const std::string shown = std::string(256, 'a') + "...";
  const std::string whole = std::string(256, 'a') + "&lt;tail&gt;";
  EXPECT_NE(page.find("<h2>Test Case: " + whole + "</h2>"), std::string::npos);
  EXPECT_NE(page.find(">" + whole + "</a>"), std::string::npos);  // the index
  const std::string id = "case-" + std::string(64, 'a') + ".q";
  EXPECT_NE(page.find("<section class=\"test-case\" id=\"" + id), std::string::npos);
  EXPECT_EQ(page.find(std::string(65, 'a') + ".q"), std::string::npos);
  for (const char* entry : {".r1\">", ".r2\">"}) {
    SCOPED_TRACE(entry);
    EXPECT_NE(page.find(entry + shown + " row "), std::string::npos);
  }
  EXPECT_NE(page.find("Referenced by: <a href=\"#" + id), std::string::npos);
  EXPECT_NE(page.find("\">" + shown + "</a></p>"), std::string::npos);
  EXPECT_EQ(page.find("tail&gt; row"), std::string::npos);
}

}  // namespace
