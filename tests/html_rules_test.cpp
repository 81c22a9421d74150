// The rules of kestrafon-html(1) on what links where, what the title is and
// how text and verdicts are shown, one row each, through the built program:
// each row's suite is converted in a scratch directory and the page's
// title, links and verdict cells are compared exactly.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "html_e2e_support.h"

namespace {

using kestrafon_test::in_dir;
using kestrafon_test::make_dir;
using kestrafon_test::read_file;
using kestrafon_test::run_page_tool;
using kestrafon_test::RunOptions;
using kestrafon_test::RunResult;
using kestrafon_test::ScratchDir;
using kestrafon_test::StdinKind;
using kestrafon_test::write_file;

// The pieces below are joined as plain text, unescaped, so a label or statement may carry raw
// bytes, tabs or blanks into the suite. The statement has level 0. Rows are numbered from 1 within
// their test: the first row of test case TC is the target #case-TC.r1.
std::string row(const std::string& label, const std::string& text) {
  return "$BehaviourLine\n$LabelId " + label + "\n$Line [0] " + text + "\n$End_BehaviourLine\n";
}

// Stands among the rows of a test and opens a local tree there. Headers have a count of their own
// in the ids: the second one of TC is #case-TC.h2, however many rows come before it.
std::string header(const std::string& text) {
  return "$Header " + text + "\n";
}

// `rows` is finished text from row() and header(), or tags written out by hand, and must end in a
// newline. It goes after $TestCaseId, so the rows belong to this test's heading; the case about
// rows before a heading therefore writes its tags itself.
std::string test_case(const std::string& id, const std::string& rows) {
  return "$Begin_TestCase\n$TestCaseId " + id + "\n$TestGroupRef G/\n" + rows + "$End_TestCase\n";
}

// The id goes in as given, so a case can pass blanks or a parameter list: "  TS_A  (p: INTEGER)"
// is still reached as #step-TS_A.
std::string test_step(const std::string& id, const std::string& rows) {
  return "$Begin_TestStep\n$TestStepId " + id + "\n$TestGroupRef G/\n" + rows + "$End_TestStep\n";
}

// `before` lands ahead of $DynamicPart, the place where a $SuiteId counts for the title. It brings
// its own newlines; when it is empty the suite has no title and the page falls back to the name of
// its input.
std::string titled(const std::string& before, const std::string& tests) {
  return "$Suite\n" + before + "$DynamicPart\n" + tests + "$End_DynamicPart\n$End_Suite\n";
}

// The fixed title is why the expected facts of suites built here begin with "title: S".
std::string suite(const std::string& tests) {
  return titled("$SuiteId S\n", tests);
}

// "title: T", then "LINK TEXT -> #ID" for each link of the sections and
// "verdict CLASSES: TEXT" for each verdict cell with a class, in order.
std::vector<std::string> facts_of(const std::string& page) {
  std::vector<std::string> facts;
  // 7 is the length of "<title>". The title is taken as it stands in the markup, so a suite named
  // T&1 is expected as "T&amp;1".
  std::size_t title = page.find("<title>") + 7;
  facts.push_back("title: " + page.substr(title, page.find("</title>") - title));
  std::string main;
  // The back-link lists ("Attached by", "Referenced by") left out: one line each.
  for (std::size_t at = page.find("<main>"); at < page.size();) {
    // Without a further newline find() gives npos, the minimum becomes size - 1 and `end` becomes
    // size: the last line is taken whole and the loop ends. Otherwise `end` is one past the
    // newline, which stays with its line.
    std::size_t end = std::min(page.find('\n', at), page.size() - 1) + 1;
    std::string line = page.substr(at, end - at);
    if (line.find("class=\"attached-by\"") == std::string::npos) main += line;
    at = end;
  }
  // Groups 1 and 2 are a link's target and text, groups 3 and 4 a verdict cell's classes and text.
  // The blank after "verdict" is required, so a cell with no further class gives no fact. The lazy
  // .*? stops at the first closing tag, which keeps neighbouring links apart. The raw string needs
  // its own delimiter because the pattern contains )".
  static const std::regex kFact(
      R"re(<a href="(#[^"]*)">(.*?)</a>|<td class="verdict ([^"]+)">(.*?)</td>)re");
  // One pass over both alternatives keeps links and verdicts in page order, which the comparison
  // relies on. The iterator refers to `main`, so that string must stay unchanged during the loop.
  for (std::sregex_iterator it(main.begin(), main.end(), kFact), end; it != end; ++it) {
    // Group 1 takes part in the match only for a link; for a verdict cell it is unmatched.
    if ((*it)[1].matched) {
      facts.push_back((*it)[2].str() + " -> " + (*it)[1].str());
    } else {
      // The cell's text is neither trimmed nor unescaped: " PASS " gives "verdict pass:  PASS "
      // with two blanks after the colon, and two verdicts in a cell keep their <br> between them.
      facts.push_back("verdict " + (*it)[3].str() + ": " + (*it)[4].str());
    }
  }
  return facts;
}

// `facts` is the complete list, not a sample: a link that should not be there fails a case just as
// a missing one does. That is how the cases for marks that must not link work, with "title: S" as
// their only fact.
struct RuleCase {
  const char* rule;
  std::string suite;
  std::vector<std::string> facts;
  // Also decides how the suite is handed over: a name is written as a file in the scratch
  // directory, "-" goes through standard input.
  std::string file = "s.mp";  // the suite's name on the command line; "-" for standard input
};

// A step for the cases to attach. Its own statement holds neither an attach nor a GOTO, so it adds
// no link to the facts.
const std::string kStep = test_step("TS_A", row("", "L ! X"));
// A test without rows, for the cases about titles: the title is then the only fact.
const std::string kOneTest = test_case("TC", "");

#ifdef _WIN32
// Here the file lies in the directory sub, and the title is its last path component.
const char* const kBackslashTitle = "title: s.mp";
#else
// Here a backslash is an ordinary character of a file name, so the file lies in the scratch
// directory itself and its whole name is the title.
const char* const kBackslashTitle = "title: sub\\s.mp";
#endif

TEST(HtmlRules, EachRuleOfTheManualPage) {
  // To find an expected target, count the rows of the test: in the case of X Y and L;1 the label X
  // stands on the fifth row, hence #case-TC.r5 twice, once for the GOTO before it and once for the
  // arrow after it. String literals are split after some \x escapes because a following b, c or d
  // would be read as another hex digit.
  const RuleCase cases[] = {
      // Attaches.
      {"an attach: + first, blanks before and after it",
       suite(test_case("TC", row("", " \t+ \tTS_A(x)")) + kStep),
       {"title: S", "TS_A -> #step-TS_A"}},
      {"a + later in the statement or on a continuation line is no attach",
       suite(test_case("TC",
                       row("", "x +TS_A") +
                           "$BehaviourLine\n$LabelId\n$Line [0] y\n+TS_A\n$End_BehaviourLine\n") +
             kStep),
       {"title: S"}},
      // GOTOs.
      {"-> and GOTO anywhere in a statement and on a continuation line",
       suite(test_case("TC", row("L1", "x") + row("", "[a]->L1") + row("", "a (GOTO L1)") +
                                 "$BehaviourLine\n$LabelId\n$Line [0] y\n  GOTO\tL1\n"
                                 "$End_BehaviourLine\n")),
       {"title: S", "L1 -> #case-TC.r1", "L1 -> #case-TC.r1", "L1 -> #case-TC.r1"}},
      {"GOTO only upper case, not after a letter, digit or _, and with a blank after it",
       suite(test_case("TC", row("L1", "x") + row("", "goto L1") + row("", "XGOTO L1") +
                                 row("", "9GOTO L1") + row("", "_GOTO L1") + row("", "GOTOL1") +
                                 row("", "GOTO") + row("", "-GOTO L1"))),
       {"title: S", "L1 -> #case-TC.r1"}},
      // Where a name ends.
      {"a name ends at a blank, a control character, DEL or ( ) [ ] , ;",
       suite(test_case("TC", row("L1", "x") + row("", "->L1(x)") + row("", "->L1)") +
                                 row("", "->L1[") + row("", "->L1]") + row("", "->L1,") +
                                 row("", "->L1;") + row("", "->L1\x7F") + row("", "->L1\x01") +
                                 row("", "->L1\xE9") + row("", "->L1."))),
       {"title: S", "L1 -> #case-TC.r1", "L1 -> #case-TC.r1", "L1 -> #case-TC.r1",
        "L1 -> #case-TC.r1", "L1 -> #case-TC.r1", "L1 -> #case-TC.r1", "L1 -> #case-TC.r1",
        "L1 -> #case-TC.r1"}},
      // What a definition's name is.
      {"a test step's name is its id text before its first (, blanks trimmed",
       suite(test_case("TC", row("", "+TS_A") + row("", "+TS_B")) +
             test_step("  TS_A  (p: INTEGER)", row("", "x")) + test_step(" TS_B ", row("", "x"))),
       {"title: S", "TS_A -> #step-TS_A", "TS_B -> #step-TS_B"}},
      {"a name is compared whole: TS_B;old is not TS_B, which exists",
       suite(test_case("TC", row("", "+TS_B")) + test_step("TS_B;old", row("", "x")) +
             test_step("TS_B", row("", "x"))),
       {"title: S", "TS_B -> #step-TS_B"}},
      {"a local tree's name is the first word of its header text",
       suite(test_case("TC", row("", "+LT_A") + row("", "+LT_B") + header("LT_A(n: INTEGER)") +
                                 row("", "x") + header(" LT_B more words") + row("", "y"))),
       {"title: S", "LT_A -> #case-TC.h1", "LT_B -> #case-TC.h2"}},
      {"a label is its text with blanks trimmed",
       suite(test_case("TC", row("  L1 \t", "x") + row("", "-> L1"))),
       {"title: S", "L1 -> #case-TC.r1"}},
      {"a label's whole text: X Y answers no GOTO X, L;1 no GOTO L",
       suite(test_case("TC", row("X Y", "x") + row("L;1", "y") + row("", "GOTO X") +
                                 row("", "-> L") + row("X", "z") + row("", "-> X"))),
       {"title: S", "X -> #case-TC.r5", "X -> #case-TC.r5"}},
      {"names are compared exactly, case included",
       suite(test_case("TC", row("L1", "x") + row("", "-> l1") + row("", "+ts_a")) + kStep),
       {"title: S"}},
      {"only blanks are trimmed: a label ending in a form feed is not reached",
       suite(test_case("TC", row("L1\f", "x") + row("", "-> L1"))),
       {"title: S"}},
      {"a label ending in a lone CR (before the CR LF that ends its line) is not reached",
       suite(test_case("TC", row("L1\r\r", "x") + row("", "-> L1"))),
       {"title: S"}},
      // Scopes.
      {"a label of another test is not this test's",
       suite(test_case("TC_1", row("L1", "x")) + test_case("TC_2", row("", "-> L1"))),
       {"title: S"}},
      {"rows before their test's heading: neither the labels nor the local trees of the test "
       "before",
       suite(test_case("TC_1", row("L1", "x") + header("LT_A") + row("", "y")) +
             "$Begin_TestCase\n" + row("", "+LT_A") + row("", "-> L1") + row("L2", "z") +
             row("", "-> L2") + "$TestCaseId TC_2\n$TestGroupRef G/\n" + row("", "-> L2") +
             "$End_TestCase\n" + test_step("LT_A", row("", "x"))),
       {"title: S", "LT_A -> #step-LT_A", "L2 -> #case-TC_1.p2.r3"}},
      {"a begin tag inside a test opens no scope",
       suite("$Begin_TestCase\n$TestCaseId TC\n$TestGroupRef G/\n" + row("L1", "x") +
             "$Begin_TestCase\n" + row("", "-> L1") + "$End_TestCase\n"),
       {"title: S", "L1 -> #case-TC.r1"}},
      // Where the search goes on.
      {"after an undefined name right after its mark, after a link right after its name",
       suite(test_case("TC", row("L1", "x") + row("", "GOTO X->L1") + row("", "-> L1->L1") +
                                 row("", "->->L1"))),
       {"title: S", "L1 -> #case-TC.r1", "L1 -> #case-TC.r1", "L1 -> #case-TC.r1"}},
      // The title.
      {"the first $SuiteId whose text, blanks trimmed, is not empty",
       titled("$SuiteId \t \n$SuiteIdX Other\n$SuiteId\n$SuiteId  T&1 \n$SuiteId T2\n", kOneTest),
       {"title: T&amp;1"}},
      {"a $SuiteId after the dynamic part is not the title",
       "$Suite\n$DynamicPart\n" + kOneTest + "$End_DynamicPart\n$SuiteId Late\n",
       {"title: s.mp"}},
      {"without a title, the file's last path component",
       titled("", kOneTest),
       {"title: s.mp"},
       "sub/s.mp"},
      {"a backslash parts a path on Windows only",
       titled("", kOneTest),
       {kBackslashTitle},
       "sub\\s.mp"},
      {"standard input", titled("", kOneTest), {"title: standard input"}, "-"},
      // Text and verdicts.
      {"the bytes are windows-1252, also in names",
       titled("$SuiteId \xE9t\xE9\n", test_case("TC", row("\x80", "x") + row("", "-> \x80"))),
       {"title: \xC3\xA9t\xC3\xA9", "\xE2\x82\xAC -> #case-TC.r1"}},
      {"the five bytes windows-1252 leaves unassigned show as U+FFFD",
       suite(
           test_case("TC", row("\x81\x8D\x8F\x90\x9D", "x") + row("", "-> \x81\x8D\x8F\x90\x9D"))),
       {"title: S",
        "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD -> "
        "#case-TC.r1"}},
      {"a title from a file name shows no bidirectional control, noncharacter or U+FEFF",
       titled("", kOneTest),
       {"title: a\xEF\xBF\xBD"
        "b\xEF\xBF\xBD"
        "c\xEF\xBF\xBD"
        "d.mp"},
       "sub/a\xE2\x80\xAE"
       "b\xEF\xBF\xBF"
       "c\xEF\xBB\xBF"
       "d.mp"},
      {"verdicts in upper case exactly as written, blanks trimmed, prelim in parentheses",
       suite(test_case("TC",
                       "$BehaviourLine\n$LabelId\n$Line [0] a\n$VerdictId  PASS \n"
                       "$End_BehaviourLine\n$BehaviourLine\n$LabelId\n$Line [0] b\n"
                       "$VerdictId pass\n$End_BehaviourLine\n$BehaviourLine\n$LabelId\n"
                       "$Line [0] c\n$VerdictId ( I )\n$End_BehaviourLine\n")),
       {"title: S", "verdict pass:  PASS ", "verdict inconc prelim: ( I )"}},
      {"of several verdicts the first gives the class",
       suite(test_case("TC",
                       "$BehaviourLine\n$LabelId\n$Line [0] a\n$VerdictId F\n"
                       "$VerdictId PASS\n$End_BehaviourLine\n")),
       {"title: S", "verdict fail: F<br>PASS"}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.rule);
    // A new directory for each case, so p.html can only come from this case's run.
    ScratchDir dir;
    // Made for every case, though only those with a path in sub need it; write_file() is then
    // given a directory that exists.
    ASSERT_TRUE(make_dir(dir.file("sub")));
    RunOptions options = in_dir(dir);
    if (c.file == "-") {
      // The suite arrives on standard input and no s.mp is written; the "-" is still passed as the
      // argument below.
      options.stdin_kind = StdinKind::file;
      options.stdin_bytes = c.suite;
    } else {
      write_file(dir.file(c.file), c.suite);
    }
    // A fixed page name lets the same check serve whatever the suite is called, standard input
    // included.
    RunResult run = run_page_tool({"-o", "p.html", c.file}, options);
    // Undefined names are no error: a suite with "-> l1" and no such label must also end with
    // status 0 and print nothing.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // Compares order and number as well as content, so three GOTOs to one label need three equal
    // entries.
    EXPECT_EQ(facts_of(read_file(dir.file("p.html"))), c.facts);
  }
}

}  // namespace

namespace {

// Joins the pieces with nothing between them; a piece that needs a separator brings its own, as
// "-> L1 " does. Zero times gives an empty string.
std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Lines of many marks inside one long name, and many links before a long
// run of G: the links of the short forms, as many times as the marks ask.
TEST(HtmlRules, LinesOfManyMarksLinkAsTheirShortForms) {
  // `links` counts links to L1, the only label these suites define.
  struct LongCase {
    const char* what;
    std::string text;
    int links;
  };
  // In the first case the text after the first arrow is one undefined name up to the blank, so the
  // search resumes right after that arrow, and so on until the last arrow finds L1: one link. In
  // the last, GOTO asks for "X->L1", which is undefined, and the arrow inside it then links: one
  // for each of the 3000 pieces. Rereading the name to its end at each of 20000 arrows would mean
  // about 400 million bytes, so the lengths also bring out a search that does so.
  const LongCase cases[] = {
      {"arrows inside one name, the last one's name defined", repeated("->", 20000) + " L1", 1},
      {"arrows inside one name ending in the label", repeated("->", 20000) + "L1", 1},
      {"arrows and nothing defined", repeated("->", 20000), 0},
      {"links, then a long run of G", repeated("-> L1 ", 5000) + std::string(5000, 'G'), 5000},
      {"GOTO X->L1 again and again", repeated("GOTO X->L1 ", 3000), 3000},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The same text is tried as a statement and as a continuation line under the statement y; both
    // must give the same links.
    for (bool continuation : {false, true}) {
      std::string line = continuation ? "$BehaviourLine\n$LabelId\n$Line [0] y\n" + c.text +
                                            "\n$End_BehaviourLine\n"
                                      : row("", c.text);
      ScratchDir dir;
      // The label comes first so that its target is #case-TC.r1 in both forms; the long line is
      // the second row.
      write_file(dir.file("s.mp"), suite(test_case("TC", row("L1", "x") + line)));
      RunResult run = run_page_tool({"-o", "p.html", "s.mp"}, in_dir(dir));
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      std::vector<std::string> expected = {"title: S"};
      // Appends as many equal entries as the case asks for; with 0 the title alone remains, so a
      // single stray link fails the case.
      expected.insert(expected.end(), static_cast<std::size_t>(c.links), "L1 -> #case-TC.r1");
      EXPECT_EQ(facts_of(read_file(dir.file("p.html"))), expected);
    }
  }
}

}  // namespace
