// The links of a page and its index, through both passes over small suites
// in memory: which name links where, and which stays plain text.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "html_collector.h"
#include "html_conversion.h"
#include "html_names.h"
#include "html_page.h"
#include "scanner.h"
#include "suite_generator.h"

namespace {

// Suites are written from these pieces.
std::string row(const std::string& label, int level, const std::string& text) {
  return "$BehaviourLine\n$LabelId " + label + "\n$Line [" + std::to_string(level) + "] " + text +
         "\n$Cref\n$VerdictId\n$End_BehaviourLine\n";
}

std::string header(const std::string& text) {
  return "$Header " + text + "\n";
}

std::string test_case(const std::string& id, const std::string& rows) {
  return "$Begin_TestCase\n$TestCaseId " + id + "\n$BehaviourDescription\n" + rows +
         "$End_BehaviourDescription\n$End_TestCase\n";
}

std::string test_step(const std::string& id, const std::string& rows) {
  return "$Begin_TestStep\n$TestStepId " + id + "\n$BehaviourDescription\n" + rows +
         "$End_BehaviourDescription\n$End_TestStep\n";
}

std::string suite(const std::string& tests) {
  return "$Suite\n$SuiteId S\n$DynamicPart\n" + tests + "$End_DynamicPart\n$End_Suite\n";
}

std::string page_of(const std::string& suite_text) {
  kestrafon::PageInMemory page = kestrafon::page_in_memory(suite_text, "s.mp");
  EXPECT_TRUE(page.ready);
  EXPECT_EQ(page.result, kestrafon::ScanResult::done);
  return page.page;
}

// "TEXT -> #ID" for every link of `html`, in order.
std::vector<std::string> links_in(const std::string& html) {
  static const std::regex kLink(R"re(<a href="(#[^"]*)">(.*?)</a>)re");
  std::vector<std::string> links;
  for (std::sregex_iterator it(html.begin(), html.end(), kLink), end; it != end; ++it) {
    links.push_back((*it)[2].str() + " -> " + (*it)[1].str());
  }
  return links;
}

// The page from its <main> on without the lines of "Attached by" and
// "Referenced by" lists, one line each.
std::string without_back_links(const std::string& page) {
  std::string out;
  std::size_t at = page.find("<main>");
  while (at < page.size()) {
    std::size_t end = std::min(page.find('\n', at), page.size() - 1) + 1;
    std::string line = page.substr(at, end - at);
    if (line.find("class=\"attached-by\"") == std::string::npos) out += line;
    at = end;
  }
  return out;
}

// The links of the sections, the index and the back-links left out.
std::vector<std::string> section_links(const std::string& page) {
  return links_in(without_back_links(page));
}

// The lines of the back-link lists, in order.
std::vector<std::string> back_link_lines(const std::string& page) {
  std::vector<std::string> lines;
  std::size_t at = page.find("<main>");
  while (at < page.size()) {
    std::size_t end = std::min(page.find('\n', at), page.size());
    std::string line = page.substr(at, end - at);
    if (line.find("class=\"attached-by\"") != std::string::npos) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

bool has_id(const std::string& page, const std::string& id) {
  return page.find(" id=\"" + id + "\"") != std::string::npos;
}

struct LinkCase {
  const char* rule;
  std::string suite;
  std::vector<std::string> links;  // of the sections, in order
};

TEST(HtmlLinks, EachRuleLinksTheRightTarget) {
  const LinkCase cases[] = {
      {"an attach links to the test step, defined after the test (forward)",
       suite(test_case("TC_1", row("", 0, "+TS_A(L, U)")) + test_step("TS_A", row("", 0, "L ! X"))),
       {"TS_A -> #step-TS_A"}},
      {"an attach links to a test step defined before the test (backward)",
       suite(test_step("TS_A(p: INTEGER)", row("", 0, "L ! X")) +
             test_step("TS_B", row("", 0, "+TS_A(1)"))),
       {"TS_A -> #step-TS_A"}},
      {"the test's own local tree comes before a test step of the same name",
       suite(test_step("LT_A", row("", 0, "L ! X")) +
             test_case("TC_1",
                       row("", 0, "+LT_A(3)") + header("LT_A(n: INTEGER)") + row("", 0, "L ? Y"))),
       {"LT_A -> #case-TC_1.h1"}},
      {"another test's local tree is not this test's: the test step it is",
       suite(test_case("TC_1", header("LT_A") + row("", 0, "L ? Y")) +
             test_case("TC_2", row("", 0, "+LT_A")) + test_step("LT_A", row("", 0, "L ! X"))),
       {"LT_A -> #step-LT_A"}},
      {"the first of two test steps of one name",
       suite(test_case("TC_1", row("", 0, "+TS_A")) + test_step("TS_A", row("", 0, "L ! X")) +
             test_step("TS_A", row("", 0, "L ! Y"))),
       {"TS_A -> #step-TS_A"}},
      {"the first of two local trees of one name",
       suite(test_case("TC_1", row("", 0, "+LT_A") + header("LT_A") + row("", 0, "L ! X") +
                                   header("LT_A(x: INTEGER)") + row("", 0, "L ! Y"))),
       {"LT_A -> #case-TC_1.h1"}},
      {"a GOTO back to the first of two rows with one label",
       suite(test_case("TC_1", row("L1", 0, "L ! X") + row("L1", 1, "L ! Y") +
                                   row("", 2, "[n > 0] -> L1") + row("", 2, "GOTO L1"))),
       {"L1 -> #case-TC_1.r1", "L1 -> #case-TC_1.r1"}},
      {"two $Lines of one behaviour line share its label: the first is the target",
       suite(test_case("TC_1",
                       "$BehaviourLine\n$LabelId L_TWO\n$Line [0] L ! X\n"
                       "$Line [1] L ! Y\n$End_BehaviourLine\n" +
                           row("", 2, "-> L_TWO"))),
       {"L_TWO -> #case-TC_1.r1"}},
      {"a GOTO ahead, within a local tree, written without a blank after ->",
       suite(test_case("TC_1", row("", 0, "->L_END") + header("LT_A") + row("", 0, "GOTO L_END") +
                                   row("L_END", 1, "L ! X"))),
       {"L_END -> #case-TC_1.r3", "L_END -> #case-TC_1.r3"}},
      {"names the suite does not define stay plain text",
       suite(test_case("TC_1", row("L1", 0, "+TS_NONE(L)") + row("", 1, "-> L_NONE") +
                                   row("", 1, "GOTO L_NONE"))),
       {}},
      {"a label of another test is not this test's",
       suite(test_case("TC_1", row("L1", 0, "L ! X")) + test_case("TC_2", row("", 0, "-> L1"))),
       {}},
      {"a test case is no attach target",
       suite(test_case("TC_1", row("", 0, "L ! X")) + test_case("TC_2", row("", 0, "+TC_1"))),
       {}},
      {"only a statement that begins with + attaches; GOTO only as a word",
       suite(test_case("TC_1", row("L1", 0, "L ! X (n := m +TS_A)") + row("", 1, "L ! XGOTO L1") +
                                   row("", 1, "L ! GOTOX L1")) +
             test_step("TS_A", row("", 0, "L ! X"))),
       {}},
      {"blanks around the + and the name, the parameters after it",
       suite(test_case("TC_1", row("", 0, "  +  TS_A (L, U)")) +
             test_step("TS_A", row("", 0, "L ! X"))),
       {"TS_A -> #step-TS_A"}},
      {"a GOTO on a continuation line",
       suite(test_case("TC_1", row("L1", 0, "L ! X") +
                                   "$BehaviourLine\n$LabelId\n$Line [1] [n > 0]\n  -> L1\n"
                                   "$Cref\n$End_BehaviourLine\n")),
       {"L1 -> #case-TC_1.r1"}},
      {"names that need escaping in ids and in the text",
       suite(test_case("TC_1", row("L&1", 0, "+TS-\xC4.1<x>(L)") + row("", 1, "-> L&1")) +
             test_step("TS-\xC4.1<x>", row("", 0, "L ! X"))),
       {"TS-\xC3\x84.1&lt;x&gt; -> #step-TS-.C4.2E1.3Cx.3E", "L&amp;1 -> #case-TC_1.r1"}},
      {"a test without a heading of its own has its own labels",
       suite(test_case("TC_1", row("L1", 0, "L ! X")) +
             "$Begin_TestCase\n$BehaviourLine\n$LabelId L2\n$Line [0] -> L1\n$End_BehaviourLine\n"
             "$BehaviourLine\n$Line [1] -> L2\n$End_BehaviourLine\n$End_TestCase\n"),
       {"L2 -> #case-TC_1.p2.r1"}},
      {"a label before the suite's first heading, in the section untitled",
       "$Suite\n$DynamicPart\n$Begin_TestCase\n" + row("L0", 0, "L ! X") + row("", 1, "GOTO L0") +
           "$End_TestCase\n" + test_case("TC_1", row("", 0, "-> L0")) + "$End_DynamicPart\n",
       {"L0 -> #untitled.r1"}},
      {"labels and local trees of the second test of one name, its id counted",
       suite(test_case("TC_1", row("L1", 0, "L ! X")) +
             test_case("TC_1", row("L1", 0, "+LT_A") + header("LT_A") + row("", 0, "-> L1"))),
       {"LT_A -> #case-TC_1.n2.h1", "L1 -> #case-TC_1.n2.r1"}},
      {"a label or local tree of a test step's name is not the test step",
       suite(test_case("TC_1", row("TS_A", 0, "+TS_A") + header("TS_B") + row("", 0, "+TS_B")) +
             test_step("TS_B", row("", 0, "L ! X"))),
       {"TS_B -> #case-TC_1.h1"}},
      {"a test step attached from a later test that shares its id with a test case",
       suite(test_case("TS_A", row("", 0, "L ! X")) + test_step("TS_A", row("", 0, "L ! Y")) +
             test_case("TC_2", row("", 0, "+TS_A"))),
       {"TS_A -> #step-TS_A"}},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.rule);
    std::string page = page_of(c.suite);
    EXPECT_EQ(section_links(page), c.links);
    // Each target is on the page, once.
    for (const std::string& link : links_in(page)) {
      std::string id = link.substr(link.find(" -> #") + 5);
      EXPECT_TRUE(has_id(page, id)) << id;
      std::string attribute = " id=\"" + id + "\"";
      EXPECT_EQ(page.find(attribute, page.find(attribute) + 1), std::string::npos) << id;
    }
  }
}

TEST(HtmlLinks, IndexListsEveryTestInSuiteOrderBeforeTheSections) {
  std::string page = page_of(suite(test_step("TS_B(p: INTEGER)", row("", 0, "L ! X")) +
                                   test_case("TC_A", row("", 0, "L ! X")) + test_case("TC_A", "") +
                                   test_step("TS_&", "") + test_case("", row("", 0, "L ! X"))));
  std::size_t index = page.find("<nav class=\"index\"");
  std::size_t end = page.find("</nav>");
  ASSERT_NE(index, std::string::npos);
  EXPECT_LT(end, page.find("<section"));
  EXPECT_EQ(
      links_in(page.substr(index, end - index)),
      (std::vector<std::string>{"TS_B -> #step-TS_B", "TC_A -> #case-TC_A", "TC_A -> #case-TC_A.n2",
                                "TS_&amp; -> #step-TS_.26", "<i>(no name)</i> -> #case-"}));
  EXPECT_NE(page.find("<li class=\"test-step\"><span class=\"kind\">Test Step</span> <a"),
            std::string::npos);
  EXPECT_NE(page.find("<li class=\"test-case\"><span class=\"kind\">Test Case</span> <a"),
            std::string::npos);
  for (const char* id : {"step-TS_B", "case-TC_A", "case-TC_A.n2", "step-TS_.26", "case-"}) {
    EXPECT_NE(page.find("<section class=\"test-" + std::string(id[0] == 'c' ? "case" : "step") +
                        "\" id=\"" + id + "\">"),
              std::string::npos)
        << id;
  }
}

// The first pass's index read entry by entry, as code that walks it reads
// it: each test's kind, its name as the suite has it and its section id.
TEST(HtmlLinks, IndexEntriesReadAsTheFirstPassFoundThem) {
  std::string text = suite(test_step("TS_B(p: INTEGER)", "") + test_case(" TC_A ", "") +
                           test_case("TC_A", "") + test_step("TC_A", "") + test_case("", ""));
  kestrafon::SuiteNames names;
  kestrafon::LineReader input = kestrafon::reader_from_memory(text, 64);
  ASSERT_TRUE(kestrafon::collect_names(input, names));
  using Kind = kestrafon::TestKind;
  const std::vector<std::tuple<Kind, std::string, std::string>> expected = {
      {Kind::test_step, "TS_B", "step-TS_B"},
      {Kind::test_case, "TC_A", "case-TC_A"},
      {Kind::test_case, "TC_A", "case-TC_A.n2"},
      {Kind::test_step, "TC_A", "step-TC_A"},
      {Kind::test_case, "", "case-"}};
  ASSERT_EQ(names.tests.size(), expected.size());
  std::size_t at = 0;
  for (const kestrafon::IndexEntry& entry : names.tests) {
    EXPECT_EQ(std::make_tuple(entry.kind, entry.name, entry.id), expected[at]) << at;
    std::string id;
    kestrafon::append_test_section_id(names.tests, at, id);
    EXPECT_EQ(id, entry.id);
    ++at;
  }
}

// Default tables in the index: their kind, name and section id as the first
// pass numbers them, and what links to them: a defaults reference to a
// name's first table (else a test step of it), a label to the section its
// row stands in. The first "$DefaultId" with a name names the table: a later
// one names no other, and the table's rows keep the id the index links to.
// One that comes after a row names nothing either: the table's section is
// on the page by then, with the id "default".
TEST(HtmlLinks, DefaultTablesReadAndLinkAsTheirSectionsAreNamed) {
  auto table = [](const std::string& ids, const std::string& rows) {
    return "$Begin_Default\n" + ids + "$BehaviourDescription\n" + rows +
           "$End_BehaviourDescription\n$End_Default\n";
  };
  std::string text = suite(
      "$TestCases\n$Begin_TestCase\n$TestCaseId TC\n$DefaultsRef D_X, D_Y, TS, D_NO, D_LATE\n"
      "$BehaviourDescription\n" +
      row("", 0, "A ! X") + "$End_BehaviourDescription\n$End_TestCase\n$End_TestCases\n" +
      table("$DefaultId D_X\n$DefaultId D_Y\n", row("L1", 0, "? OTHERWISE") + row("", 0, "-> L1")) +
      table("$DefaultId  \n$DefaultId D_Y\n", row("", 0, "? X")) +
      table("", row("L3", 0, "? Q") + row("", 0, "GOTO L3")) + table("$DefaultId D_X\n", "") +
      table("", row("L4", 0, "? Z") + "$DefaultId D_LATE\n" + row("", 0, "GOTO L4")) +
      test_step("TS", ""));
  kestrafon::SuiteNames names;
  kestrafon::LineReader input = kestrafon::reader_from_memory(text, 64);
  ASSERT_TRUE(kestrafon::collect_names(input, names));
  const std::vector<std::tuple<bool, std::string, std::string>> expected = {
      {false, "TC", "case-TC"}, {true, "D_X", "default-D_X"},    {true, "D_Y", "default-D_Y"},
      {true, "", "default.n3"}, {true, "D_X", "default-D_X.n2"}, {true, "", "default.n5"},
      {false, "TS", "step-TS"}};
  ASSERT_EQ(names.tests.size(), expected.size());
  std::size_t at = 0;
  for (const kestrafon::IndexEntry& entry : names.tests) {
    EXPECT_EQ(std::make_tuple(entry.is_default, entry.name, entry.id), expected[at]) << at;
    ++at;
  }
  const std::vector<std::string> links = {"D_X -> #default-D_X",  "D_Y -> #default-D_Y",
                                          "TS -> #step-TS",       "L1 -> #default-D_X.r1",
                                          "L3 -> #default.n3.r1", "L4 -> #default.n5.r1"};
  const std::string page = page_of(text);
  EXPECT_EQ(section_links(page), links);
  // Every index entry names a section of the page.
  for (const kestrafon::IndexEntry& entry : names.tests) {
    EXPECT_NE(page.find("<section class=\"" + std::string(entry.is_default ? "default" : "test-") +
                        (entry.is_default                               ? ""
                         : entry.kind == kestrafon::TestKind::test_case ? "case"
                                                                        : "step") +
                        "\" id=\"" + entry.id + "\">"),
              std::string::npos)
        << entry.id;
  }
}

// A defaults reference is parted into the same entries with or without the
// walk over its bytes: texts of commas, parentheses (nested, unbalanced),
// blanks and names, drawn with a fixed seed.
TEST(HtmlLinks, DefaultsEntriesAsTheBytesPartThem) {
  using Entries = std::vector<std::pair<std::string, bool>>;
  const char* pieces[] = {",", "(", ")", "D1", " ", "x,y", "(a,b)"};
  std::mt19937 draw(22);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (std::size_t n = draw() % 7; n > 0; --n) text += pieces[draw() % std::size(pieces)];
    Entries fast;
    Entries plain;
    kestrafon::for_each_defaults_entry(
        text, [&fast](std::string_view entry, bool last) { fast.emplace_back(entry, last); });
    kestrafon::for_each_defaults_entry_plain(
        text, [&plain](std::string_view entry, bool last) { plain.emplace_back(entry, last); });
    ASSERT_EQ(fast, plain) << text;
  }
}

// Each test's defaults link where the first pass says, whether their names
// are among those the page looked up for the latest tests or not: more
// distinct names than it keeps, in turns that bring each back, some of them
// undefined.
TEST(HtmlLinks, DefaultsOfManyTestsLinkAsEachNameDoes) {
  std::string tests;
  std::string tables;
  for (int k = 0; k < 11; ++k) {
    tables += "$Begin_Default\n$DefaultId D" + std::to_string(k) +
              "\n$BehaviourDescription\n$End_BehaviourDescription\n$End_Default\n";
  }
  std::vector<std::string> expected;
  auto entry = [&expected](int k) {
    if (k == 11) return std::string("DU");
    if (k == 12) {
      expected.push_back("TSD -> #step-TSD");
      return std::string("TSD");
    }
    expected.push_back("D" + std::to_string(k) + " -> #default-D" + std::to_string(k));
    return "D" + std::to_string(k);
  };
  for (int i = 0; i < 40; ++i) {
    std::string defaults = entry(i * 5 % 13);
    defaults += ", " + entry(i * 7 % 11);
    defaults += "," + entry((i / 3) % 13);
    tests += "$Begin_TestCase\n$TestCaseId TC" + std::to_string(i) + "\n$DefaultsRef " + defaults +
             "\n$BehaviourDescription\n" + row("", 0, "A ! X") +
             "$End_BehaviourDescription\n$End_TestCase\n";
  }
  std::string text = suite(tests + tables + test_step("TSD", ""));
  EXPECT_EQ(section_links(page_of(text)), expected);
}

struct BackLinkCase {
  const char* rule;
  std::string suite;
  std::vector<std::string> lines;  // of the back-link lists, in page order
};

// The "Attached by" list under each test step and local tree: the rows whose
// attach links to it, in suite order, the test's name and row number linked
// to the row; "Referenced by" under a default table: the tests whose
// defaults reference names it, each once.
TEST(HtmlLinks, BackLinksListWhatAttachesOrReferencesEachTarget) {
  auto defaults_case = [](const std::string& id, const std::string& defaults) {
    return "$Begin_TestCase\n$TestCaseId " + id + "\n$DefaultsRef " + defaults +
           "\n$BehaviourDescription\n" + row("", 0, "A") +
           "$End_BehaviourDescription\n$End_TestCase\n";
  };
  auto table = [](const std::string& name) {
    return "$Begin_Default\n$DefaultId " + name + "\n$BehaviourDescription\n" + row("", 0, "? X") +
           "$End_BehaviourDescription\n$End_Default\n";
  };
  const BackLinkCase cases[] = {
      {"a test step attached before and after it: both, in suite order",
       suite(test_case("TC_1", row("", 0, "+TS_A")) + test_step("TS_A", row("", 0, "L ! X")) +
             test_case("TC_2", row("", 0, "X") + row("", 1, "  + TS_A(P)"))),
       {"<p class=\"attached-by\">Attached by: <a href=\"#case-TC_1.r1\">TC_1 row 1</a>, "
        "<a href=\"#case-TC_2.r2\">TC_2 row 2</a></p>"}},
      {"the scope's local tree comes before a test step of its name",
       suite(test_case("TC", row("", 0, "+LT") + header("LT") + row("", 0, "A")) +
             test_step("LT", row("", 0, "B"))),
       {"<tr class=\"attached-by\"><td colspan=\"6\">Attached by: "
        "<a href=\"#case-TC.r1\">TC row 1</a></td></tr>",
        "<p class=\"attached-by\">Not attached anywhere</p>"}},
      {"an undefined name attaches nothing; a second step of a name has no list",
       suite(test_case("TC", row("", 0, "+TS_NO") + row("", 0, "A + TS")) + test_step("TS", "") +
             test_step("TS", "")),
       {"<p class=\"attached-by\">Not attached anywhere</p>"}},
      {"a default table: each test whose defaults reference names it, once",
       suite(defaults_case("TC_1", "D, D(1)") + defaults_case("TC_2", "D_NO, D") +
             defaults_case("TC_3", "D_NO") + table("D") + table("D_UNUSED") + table("D")),
       {"<p class=\"attached-by\">Referenced by: <a href=\"#case-TC_1\">TC_1</a>, "
        "<a href=\"#case-TC_2\">TC_2</a></p>",
        "<p class=\"attached-by\">Not referenced anywhere</p>"}},
      {"a test step that defaults references name, with no default table of its name: "
       "the tests that reference it, and its attaches when it has any",
       suite(defaults_case("TC_1", "DS, DT") + test_step("DS", row("", 0, "? X")) +
             test_case("TC_2", row("", 0, "+DT")) + test_step("DT", row("", 0, "? Y")) +
             table("DS2") + test_step("DU", row("", 0, "? Z"))),
       {"<p class=\"attached-by\">Referenced by: <a href=\"#case-TC_1\">TC_1</a></p>",
        "<p class=\"attached-by\">Attached by: <a href=\"#case-TC_2.r1\">TC_2 row 1</a></p>",
        "<p class=\"attached-by\">Referenced by: <a href=\"#case-TC_1\">TC_1</a></p>",
        "<p class=\"attached-by\">Not referenced anywhere</p>",
        "<p class=\"attached-by\">Not attached anywhere</p>"}},
      {"a defaults reference that a default table takes is no use of the step of its name",
       suite(defaults_case("TC_1", "D") + table("D") + test_step("D", row("", 0, "? X"))),
       {"<p class=\"attached-by\">Referenced by: <a href=\"#case-TC_1\">TC_1</a></p>",
        "<p class=\"attached-by\">Not attached anywhere</p>"}},
  };
  for (const BackLinkCase& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(back_link_lines(page_of(c.suite)), c.lines);
  }
}

TEST(HtmlLinks, PageWithoutTestsHasNoIndex) {
  std::string page = page_of(suite(""));
  EXPECT_EQ(page.find("<nav"), std::string::npos);
  EXPECT_EQ(page.find("<a "), std::string::npos);
}

// A link cut by the page's buffer, or read in small blocks, is the same.
TEST(HtmlLinks, SmallBlocksAndBufferGiveTheSameLinks) {
  std::string text =
      suite(test_case("TC_1", row("L_LOOP", 0, "+LT_LOOP(" + std::string(300, 'x') + ")") +
                                  header("LT_LOOP") + row("", 1, "-> L_LOOP")));
  std::string whole = kestrafon::page_in_memory(text, "s.mp").page;
  EXPECT_EQ(section_links(whole),
            (std::vector<std::string>{"LT_LOOP -> #case-TC_1.h1", "L_LOOP -> #case-TC_1.r1"}));
  EXPECT_EQ(kestrafon::page_in_memory(text, "s.mp", 7, 64).page, whole);
}

// Lines longer than a block, or across two, are read in parts by all three
// readings of the suite: the title, the names and the page stay the same.
TEST(HtmlLinks, LinesReadInPartsGiveTheSamePage) {
  std::string title = "  T" + std::string(200, 't') + "<1>  ";
  std::string text = suite(test_case("TC_" + std::string(100, 'c'),
                                     row("L_" + std::string(90, 'l'), 0, "+LT_2") + header("LT_2") +
                                         row("", 1, "GOTO L_" + std::string(90, 'l'))));
  text.replace(text.find("$SuiteId S"), 10, "$SuiteId " + title);
  std::string whole = kestrafon::page_in_memory(text, "s.mp").page;
  EXPECT_NE(whole.find("<title>T" + std::string(200, 't') + "&lt;1&gt;</title>"),
            std::string::npos);
  EXPECT_EQ(section_links(whole).size(), 2u);
  for (std::size_t block : {7, 64, 100}) {
    EXPECT_EQ(kestrafon::page_in_memory(text, "s.mp", block, 64).page, whole) << block;
  }
}

// The search for a byte that may begin a label link, 16 or 8 bytes at a
// time, finds what the byte-at-a-time rule finds (a '+', '-' or 'G'): each byte at each place of
// texts of each length, searched from each start, with a second mark behind.
TEST(HtmlLinks, LinkMarksFoundWordAtATimeAsByteAtATime) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (std::size_t size = 1; size <= 40; ++size) {
      for (std::size_t at = 0; at < size; ++at) {
        std::string text(size, 'x');
        text[at] = static_cast<char>(byte);
        if (at + 3 < size) text[at + 3] = '-';
        for (std::size_t from = 0; from <= size; ++from) {
          ASSERT_EQ(kestrafon::find_link_mark(text, from),
                    kestrafon::find_link_mark_plain(text, from))
              << "byte " << byte << " at " << at << " of " << size << " from " << from;
        }
      }
    }
  }
}

// may_link, told before find_link, never says no to a text find_link links:
// in scopes with and without labels, with attaches, arrows and GOTOs.
TEST(HtmlLinks, MayLinkHoldsEveryLinkFindLinkFinds) {
  kestrafon::RowTable trees;
  kestrafon::add_name(trees, 1, std::string("LT"), std::string("t"));
  kestrafon::RowTable labels;
  kestrafon::add_name(labels, 1, std::string("L1"), std::string("l"));
  kestrafon::StepTable steps;
  std::string step_id = "s";
  kestrafon::add_name(steps, 0, std::string_view("TS"), static_cast<const std::string*>(&step_id));
  std::vector<std::string> texts = {"+LT",     " \t+TS(x)", "+TS",         "x +LT",      "-> L1",
                                    "GOTO L1", "a->L1",     "+ LT",        "",           "\t",
                                    "+",       "+XX",       "GOTO LT x;y", "-> TS -> L1"};
  // Texts made of the marks, their near misses and the names, drawn with a
  // fixed seed: a mark that may_link passes over must never be a link.
  const char* pieces[] = {"-", ">", "GOTO", "G", "GOT", "O", " ", "\t", "+", "L1", "LT", "TS", "x"};
  std::mt19937 draw(23);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (std::size_t n = 1 + draw() % 8; n > 0; --n) text += pieces[draw() % std::size(pieces)];
    texts.push_back(text);
  }
  for (bool with_labels : {false, true}) {
    for (bool with_trees : {false, true}) {
      kestrafon::LinkTargets targets{&steps, with_trees ? &trees : nullptr,
                                     with_labels ? &labels : nullptr, 1};
      for (const std::string& text : texts) {
        kestrafon::Link link;
        kestrafon::LinkSearch search;
        if (kestrafon::first_link(targets, text, true, search, link)) {
          EXPECT_TRUE(kestrafon::may_link(targets, text)) << text << with_labels << with_trees;
        }
      }
    }
  }
}

// The table of section ids counts as a map does: ids given once and again,
// over many growths of the table.
TEST(HtmlLinks, SectionIdsCountedAsAMapCountsThem) {
  kestrafon::IdCounts table;
  std::map<std::string, int> expected;
  for (int i = 0; i < 5000; ++i) {
    std::string id = "case-T" + std::to_string(i % 1237 * 7919 % 3001);
    if (i % 3 == 0) id += std::string(20, 'x');  // beyond a short string
    ASSERT_EQ(kestrafon::count_id(table, id), ++expected[id]) << id;
  }
  EXPECT_EQ(table.used, expected.size());
}

}  // namespace

namespace {
namespace lockstep {

// Both passes side by side over one walk: after every operation that leaves
// nothing in the page's row model (whose open heading or row is written
// only when it is whole), and after the walk, the name pass and the page
// stand in the same section and scope, at the same round and row number and
// header count, which is what lets a link gathered in the first (by scope,
// round and number: it makes no ids) find its target in the second.
struct Passes {
  kestrafon::NameCollector names;
  kestrafon::HtmlPage page = kestrafon::page_discarding();
  std::vector<std::string> disagreements;
};

void check(Passes& passes, const char* operation) {
  if (passes.page.heading_open || passes.page.row_open) return;
  const kestrafon::PageIds& a = passes.names.ids;
  const kestrafon::PageIds& b = passes.page.renderer.ids;
  if (a.in_section != b.in_section || a.section != b.section || a.scope != b.scope ||
      a.round != b.round || a.last_number != b.last_number || a.headers != b.headers) {
    passes.disagreements.push_back(std::string(operation) + ": section " +
                                   std::to_string(a.section) + "/" + std::to_string(b.section) +
                                   ", scope " + std::to_string(a.scope) + "/" +
                                   std::to_string(b.scope));
  }
}

void write_heading(Passes& p, kestrafon::TestKind kind, std::string_view text) {
  kestrafon::write_heading(p.names, kind, text);
  kestrafon::write_heading(p.page, kind, text);
  check(p, "heading");
}
void write_test_begin(Passes& p) {
  kestrafon::write_test_begin(p.names);
  kestrafon::write_test_begin(p.page);
  check(p, "begin tag");
}
void write_heading_continuation(Passes& p, int level, std::string_view text) {
  kestrafon::write_heading_continuation(p.names, level, text);
  kestrafon::write_heading_continuation(p.page, level, text);
  check(p, "heading continuation");
}
void write_header_row(Passes& p, std::string_view text) {
  kestrafon::write_header_row(p.names, text);
  kestrafon::write_header_row(p.page, text);
  check(p, "header row");
}
void write_statement_row(Passes& p, std::int64_t number, std::string_view label, int level,
                         std::string_view text) {
  kestrafon::write_statement_row(p.names, number, label, level, text);
  kestrafon::write_statement_row(p.page, number, label, level, text);
  check(p, "statement row");
}
void write_continuation_row(Passes& p, int level, std::string_view text) {
  kestrafon::write_continuation_row(p.names, level, text);
  kestrafon::write_continuation_row(p.page, level, text);
  check(p, "continuation row");
}
void write_constraint(Passes& p, std::string_view text) {
  kestrafon::write_constraint(p.names, text);
  kestrafon::write_constraint(p.page, text);
  check(p, "constraint");
}
void write_verdict(Passes& p, std::string_view text) {
  kestrafon::write_verdict(p.names, text);
  kestrafon::write_verdict(p.page, text);
  check(p, "verdict");
}
void report_test_name(Passes&, std::string_view) {}
bool output_failed(const Passes&) {
  return false;
}

}  // namespace lockstep

// The links to a row (a label's or a local tree's) whose row is not in the
// section the link stands in.
std::vector<std::string> links_out_of_their_section(const std::string& page) {
  std::vector<std::string> out;
  std::size_t at = page.find("<section");
  while (at != std::string::npos) {
    std::size_t end = page.find("</section>", at);
    std::string section = page.substr(at, end - at);
    for (const std::string& link : links_in(section)) {
      std::string id = link.substr(link.find(" -> #") + 5);
      if (id.rfind("step-", 0) != 0 && !has_id(section, id)) out.push_back(link);
    }
    at = page.find("<section", end);
  }
  return out;
}

std::vector<std::string> disagreements_of(const std::string& text) {
  kestrafon::SuiteNames names;
  kestrafon::LineReader first = kestrafon::reader_from_memory(text, 64);
  EXPECT_TRUE(kestrafon::collect_names(first, names));
  lockstep::Passes passes;
  kestrafon::begin_page(passes.page, "t", &names);
  kestrafon::LineReader both = kestrafon::reader_from_memory(text, 64);
  EXPECT_EQ(kestrafon::convert_dynamic_part(both, passes), kestrafon::ScanResult::done);
  kestrafon::hand_open_pieces(passes.page);
  lockstep::check(passes, "end of the walk");
  return passes.disagreements;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every kind of line that the walk hands on before a suite's first heading
// (and before a later test's heading), then tests with links: the two
// passes count alike after every operation, and the links of the tests
// after it are those of the suite without that line.
TEST(HtmlLinks, BothPassesCountSectionsAndScopesAlike) {
  const std::string tests =
      test_case("TC_A", row("L1", 0, "+LT_A") + row("", 1, "-> L1") + header("LT_A") +
                            row("", 0, "GOTO L1")) +
      test_case("TC_B", row("L1", 0, "+LT_A") + header("LT_A") + row("", 0, "-> L1"));
  const std::string clean = page_of(suite(tests));
  const std::vector<std::string> clean_links = section_links(clean);
  ASSERT_EQ(clean_links.size(), 5u);
  const char* before_heading[] = {
      "$Cref C_EARLY\n",
      "$VerdictId PASS\n",
      "$BehaviourLine\n$LabelId L0\n$Line [0] early\n$End_BehaviourLine\n",
      "$BehaviourLine\n$Line [0] early\n  continued\n$End_BehaviourLine\n",
      "$Header LT_EARLY\n",
      "an untagged line\n",
      "$Comment early\n",
      "$TestPurpose early\n",
      "$End_TestCase\n$Begin_TestCase\n",
  };
  for (const char* line : before_heading) {
    SCOPED_TRACE(line);
    // Before a test of its own, and inside the first test before its heading.
    std::string own = suite("$Begin_TestCase\n" + std::string(line) +
                            "$TestCaseId TC_0\n$TestGroupRef G/\n$End_TestCase\n" + tests);
    std::string inside = suite("$Begin_TestCase\n" + std::string(line) + tests.substr(16));
    for (const std::string& text : {own, inside}) {
      EXPECT_EQ(disagreements_of(text), std::vector<std::string>{});
      EXPECT_EQ(links_out_of_their_section(page_of(text)), std::vector<std::string>{});
    }
    std::vector<std::string> links = section_links(page_of(own));
    ASSERT_GE(links.size(), clean_links.size());
    EXPECT_EQ(std::vector<std::string>(links.end() - 5, links.end()), clean_links);
  }
  // The suites the other tests keep, in blocks of 64 bytes.
  std::vector<std::string> paths = {
      std::string(KESTRAFON_SOURCE_DIR) + "/examples/sample.mp",
      std::string(KESTRAFON_SOURCE_DIR) + "/tests/html_edge_cases.mp"};
  for (const char* name : {"crlf_and_lone_cr.mp", "indented_tags.mp", "levels_and_last_line.mp",
                           "long_lines_read_in_parts.mp", "nul_and_ctrl_z.mp", "short_tags.mp"}) {
    paths.push_back(std::string(KESTRAFON_SOURCE_DIR) + "/fuzz/corpus/" + name);
  }
  for (const std::string& path : paths) {
    std::string text = file_text(path);
    ASSERT_FALSE(text.empty()) << path;
    EXPECT_EQ(disagreements_of(text), std::vector<std::string>{}) << path;
  }
}

// The linear search finds the links that the plain rule finds, one mark at
// a time, on texts made of marks, names, ends of names and blanks, with
// labels among them defined or not, and with attaches.
TEST(HtmlLinks, LinearSearchFindsWhatThePlainRuleFinds) {
  const char* pieces[] = {"->", "-", ">", "GOTO", "G", " ",  "\t", "L1",   "L",
                          "X",  "(", ";", "+",    "_", "LT", "TS", "\xE9", "x->L1"};
  const char* names[] = {"L1", "L", "->L1", "X->", ">", "-", "GOTO", "L1->", "LX", "->", "X"};
  std::uint32_t state = 12345;
  auto next = [&state](std::uint32_t n) {
    state = state * 1103515245U + 12345U;
    return (state >> 8) % n;
  };
  kestrafon::StepTable steps;
  std::string step_id = "s";
  kestrafon::add_name(steps, 0, std::string_view("TS"), static_cast<const std::string*>(&step_id));
  for (int round = 0; round < 300; ++round) {
    kestrafon::RowTable labels;
    kestrafon::RowTable trees;
    for (const char* name : names) {
      if (next(2) == 0) kestrafon::add_name(labels, 7, std::string(name), std::string(name));
      if (next(4) == 0) kestrafon::add_name(labels, 8, std::string(name), std::string("other"));
    }
    kestrafon::add_name(trees, 7, std::string("LT"), std::string("t"));
    kestrafon::LinkTargets targets{&steps, next(2) == 0 ? &trees : nullptr, &labels, 7};
    for (int i = 0; i < 100; ++i) {
      std::string text;
      for (std::uint32_t n = next(24); n > 0; --n) text += pieces[next(std::size(pieces))];
      for (bool may_attach : {false, true}) {
        std::vector<kestrafon::Link> found;
        kestrafon::LinkSearch search;
        kestrafon::Link link;
        bool more = kestrafon::first_link(targets, text, may_attach, search, link);
        for (; more; more = kestrafon::next_link(targets, search, link)) found.push_back(link);
        std::vector<kestrafon::Link> plain = kestrafon::links_plain(targets, text, may_attach);
        ASSERT_EQ(found.size(), plain.size()) << text;
        for (std::size_t k = 0; k < found.size(); ++k) {
          EXPECT_EQ(found[k].start, plain[k].start) << text;
          EXPECT_EQ(found[k].size, plain[k].size) << text;
          EXPECT_EQ(found[k].id, plain[k].id) << text;
        }
      }
    }
  }
}

// A table of names answers as a map of (group, name) does: the first value
// of a key kept, names that differ in one byte, in length only or in their
// group apart, over many growths.
TEST(HtmlLinks, NameTablesAnswerAsAMap) {
  kestrafon::RowTable table;
  std::map<std::pair<std::size_t, std::string>, std::string> expected;
  for (int i = 0; i < 6000; ++i) {
    std::size_t group = static_cast<std::size_t>(i % 7);
    std::string name = "N" + std::to_string(i * 7919 % 2003);
    if (i % 5 == 0) name += std::string(static_cast<std::size_t>(i % 3), '\0');
    if (i % 11 == 0) name = std::string(40, 'x') + name;
    std::string value = std::to_string(i);
    kestrafon::add_name(table, group, name, value);
    expected.emplace(std::make_pair(group, name), value);
  }
  EXPECT_EQ(table.entries.size(), expected.size());
  for (const auto& [key, value] : expected) {
    const std::string* found =
        kestrafon::find_name(table, key.first, key.second, kestrafon::name_hash(key.second));
    ASSERT_NE(found, nullptr) << key.second;
    EXPECT_EQ(*found, value);
    std::string longer = key.second + "y";
    EXPECT_EQ(kestrafon::find_name(table, key.first, longer, kestrafon::name_hash(longer)),
              expected.count({key.first, longer}) != 0 ? &*found : nullptr);
  }
  EXPECT_EQ(kestrafon::find_name(table, 99, "N0", kestrafon::name_hash("N0")), nullptr);
}

// A table of targets answers as a map of (group, name number) does, both for
// the group still open and for the groups closed before it: the first row
// of a key kept, names of one group apart from those of another, groups
// without targets or skipped, rows kept inline or apart, and a group large
// enough to grow its slots many times.
TEST(HtmlLinks, TargetTablesAnswerAsAMap) {
  kestrafon::NamePool pool;
  for (int i = 0; i < 3000; ++i) kestrafon::pool_name(pool, "N" + std::to_string(i));
  kestrafon::TargetTable table;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<std::uint32_t, std::int64_t>>
      expected;
  auto holds_expected = [&](std::uint32_t last_group) {
    for (std::uint32_t group = 0; group <= last_group + 1; ++group) {
      for (std::uint32_t name = 0; name < 3000; name += 7) {
        const kestrafon::NamedTarget* found = kestrafon::find_target(table, pool, group, name);
        auto want = expected.find({group, name});
        ASSERT_EQ(found != nullptr, want != expected.end()) << group << " " << name;
        if (found == nullptr) continue;
        kestrafon::TargetRow row = kestrafon::target_row(table, *found);
        EXPECT_EQ(found->name, name);
        EXPECT_EQ(row.round, want->second.first);
        EXPECT_EQ(row.number, want->second.second);
      }
    }
  };
  const std::uint32_t groups[] = {1, 2, 4, 5, 9};
  const int sizes[] = {3, 1, 2500, 40, 700};
  for (std::size_t g = 0; g < std::size(groups); ++g) {
    for (int i = 0; i < sizes[g]; ++i) {
      // The large group's names all differ; the others' repeat.
      int names = g == 2 ? 2999 : 211;
      auto name = static_cast<std::uint32_t>((i * 7919 + static_cast<int>(g)) % names);
      std::uint32_t round = i % 13 == 0 ? 2 : 1;
      std::int64_t number = i % 17 == 0 ? std::int64_t{1} << 40 : i;
      kestrafon::add_target(table, pool, groups[g], name, kestrafon::TargetRow{round, number});
      expected.emplace(std::make_pair(groups[g], name), std::make_pair(round, number));
    }
    holds_expected(groups[g]);
  }
  EXPECT_EQ(table.targets.size(), expected.size());
}

// The hash of a name made a byte at a time from its end is the hash of the
// whole name, and the products modulo 2^61 - 1 are those of the plain rule.
TEST(HtmlLinks, HashesOfSuffixesAreTheHashesOfTheNames) {
  std::string text = "->->L1;GOTO \xFF\x00x";
  text.push_back('\0');
  const kestrafon::NameHashKey& key = kestrafon::name_hash_key();
  std::uint64_t hash = 0;
  for (std::size_t at = text.size(); at-- > 0;) {
    hash = kestrafon::hash_prepend(key, hash, text[at]);
    EXPECT_EQ(hash, kestrafon::name_hash(std::string_view(text).substr(at))) << at;
  }
  const std::uint64_t values[] = {0,
                                  1,
                                  2,
                                  3,
                                  0xFFFFFFFFU,
                                  0x100000000ULL,
                                  kestrafon::kHashPrime - 1,
                                  kestrafon::kHashPrime - 2,
                                  0x123456789ABCDEFULL % kestrafon::kHashPrime};
  for (std::uint64_t a : values) {
    for (std::uint64_t b : values) {
      // The plain rule: a * b by doubling, reduced at each step.
      std::uint64_t product = 0;
      std::uint64_t addend = a;
      for (std::uint64_t rest = b; rest != 0; rest >>= 1) {
        if ((rest & 1) != 0) product = (product + addend) % kestrafon::kHashPrime;
        addend = (addend * 2) % kestrafon::kHashPrime;
      }
      EXPECT_EQ(kestrafon::mul_mod(a, b), product) << a << " " << b;
    }
  }
}

}  // namespace

namespace {

// What a first pass collected, as text: the index, the targets, the scopes,
// the attaches and the defaults' uses, once resolved.
std::string collected(kestrafon::SuiteNames names) {
  kestrafon::resolve_attaches(names);
  std::ostringstream out;
  out << names.tests.pool.bytes << "\n";
  for (const kestrafon::IndexedTest& entry : names.tests.entries) {
    out << entry.name << ":" << entry.count_and_kind << " ";
  }
  for (const kestrafon::TargetTable* table : {&names.trees, &names.labels}) {
    out << "\n";
    for (const kestrafon::NamedTarget& target : table->targets) {
      out << target.name << "@" << target.row << " ";
    }
  }
  out << "\n";
  for (std::size_t i = 0; i < names.scopes.size(); ++i) {
    out << int{names.scopes[i]} << "/" << names.scope_tests[i] << " ";
  }
  out << "\n";
  for (const kestrafon::AttachRow& row : names.attaches) {
    out << row.scope << "," << row.name << "," << row.round << "," << row.number << " ";
  }
  out << "\n";
  for (const auto& use : names.default_uses) out << use.first << "," << use.second << " ";
  for (const auto& by : names.attached_by) out << by.first << "," << by.second << " ";
  return out.str();
}

}  // namespace

// The first pass walks with the checker's rules beside the name collector
// and lets the rules' usual row (no label, no mark, no attach) skip the
// collector's look for an attach: it collects what the collector alone
// collects, on rows with attaches after blanks and tabs, labels, GOTOs and
// on generated suites.
TEST(HtmlLinks, FirstPassCollectsWhatTheCollectorAloneCollects) {
  std::vector<std::string> suites = {suite(
      test_case("TC_A", row("L1", 0, "+LT_A") + row("", 1, " \t+TS_X(1)") + row("", 1, "A ? X") +
                            row("", 2, "\t -> L1") + row("", 2, "[c] +LT_A") + header("LT_A") +
                            row("", 0, "GOTO L1") + row("", 0, "  + LT_A")) +
      test_step("TS_X(p: INTEGER)", row("", 0, "+TS_X") + row("L2", 0, "B ! Y")))};
  for (kestrafon_bench::Profile profile :
       {kestrafon_bench::Profile::deep, kestrafon_bench::Profile::shallow}) {
    for (bool links : {false, true}) {
      kestrafon_bench::SuiteOptions options;
      options.profile = profile;
      options.size = 200 * 1000;
      options.links = links;
      suites.push_back(kestrafon_bench::make_suite(options));
    }
  }
  for (const std::string& text : suites) {
    kestrafon::SuiteNames first;
    kestrafon::LineReader input = kestrafon::reader_from_memory(text);
    ASSERT_TRUE(kestrafon::collect_names(input, first));
    kestrafon::NameCollector alone;
    kestrafon::LineReader again = kestrafon::reader_from_memory(text);
    ASSERT_EQ(kestrafon::convert_dynamic_part(again, alone), kestrafon::ScanResult::done);
    EXPECT_FALSE(alone.names.attaches.empty());
    EXPECT_EQ(collected(std::move(first)), collected(std::move(alone.names)));
  }
}
