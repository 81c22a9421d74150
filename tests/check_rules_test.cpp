// The checker's rules, a table of cases each: the smallest suite that
// breaks a rule and the nearest ones that do not. Then the places and
// texts of findings on suites written out in full.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "check_suites.h"
#include "references.h"
#include "rules.h"
#include "rules_output.h"

namespace {

using kestrafon::Finding;
using kestrafon_test::check_suite_text;

kestrafon::RuleSet all_rules() {
  kestrafon::RuleSet rules{};
  rules.fill(true);
  return rules;
}

// The rule ids of the findings, in their order, one blank between.
std::string rules_found(const std::string& suite, const kestrafon::RuleSet& rules) {
  std::string ids;
  for (const Finding& finding : kestrafon::check_suite_in_memory(suite, rules)) {
    if (!ids.empty()) ids += ' ';
    ids += kestrafon::rule_info(finding.rule).id;
  }
  return ids;
}

// The whole output as the program writes it, for a suite named "s.mp".
std::string findings_text(const std::string& suite, const kestrafon::RuleSet& rules) {
  std::string out;
  kestrafon::append_findings(out, "s.mp", kestrafon::check_suite_in_memory(suite, rules));
  return out;
}

struct RuleCase {
  const char* name;
  const char* shorthand;  // see check_suites.h
  const char* found;      // the rule ids found, in order
};

// Each case runs with every rule on, leaf-without-verdict included, so
// that a case shows all that it breaks; a case about another rule gives
// its leaves a verdict.
const RuleCase kRuleCases[] = {
    {"AttachToNothing", "case TC\n0 +TS_X // PASS", "attach-undefined"},
    {"AttachToAStep", "case TC\n0 +TS_A // PASS\nstep TS_A\n0 a", ""},
    {"AttachToItsTree", "case TC\n0 +LT // PASS\nheader LT\n0 a", ""},
    {"AttachToAnotherTestsTree", "case A\n0 +LT // PASS\ncase B\n0 b // PASS\nheader LT\n0 c",
     "attach-undefined unused-tree"},
    {"AttachNamesAreExact", "case TC\n0 +ts_a // PASS\nstep TS_A\n0 a",
     "attach-undefined unused-step"},
    {"AttachBeforeItsParameters", "case TC\n0 +TS_A(L, U) // PASS\nstep TS_A(p: INTEGER)\n0 a", ""},
    {"AttachToATableDefault", "case TC\n0 +D // PASS\ndefault D\n0 a",
     "attach-undefined unused-default"},
    {"AttachToALibraryDefault", "case TC\n0 +D // PASS\nlibrary\nstep D\n0 a\nend\nend library",
     ""},
    {"AttachMarkAlone", "case TC\n0 + // PASS", ""},
    {"AttachOnlyAtTheStart", "case TC\n0 a +TS_X // PASS", ""},
    {"GotoToNothing", "case TC\n0 L1: a\n1 -> L2", "goto-undefined"},
    {"GotoBackToTheRoot", "case TC\n0 L1: a\n1 -> L1", ""},
    {"GotoWordBackToTheRoot", "case TC\n0 L1: a\n1 GOTO L1", ""},
    {"GotoToAnotherTestsLabel", "case A\n0 L1: a // PASS\ncase B\n0 b\n1 -> L1", "goto-undefined"},
    {"GotoMarkAlone", "case TC\n0 a\n1 -> // PASS", ""},
    {"GotoWordInsideAWord", "case TC\n0 a\n1 XGOTO L9 // PASS", ""},
    {"GotoNameHoldsAnArrow", "case TC\n0 L1: a\n1 GOTO X->L1", "goto-undefined"},
    {"GotoFromATreeIntoTheRoot", "case TC\n0 L1: a\n1 +LT // PASS\nheader LT\n0 -> L1",
     "goto-other-tree"},
    {"GotoWithinATree", "case TC\n0 a\n1 +LT // PASS\nheader LT\n0 L1: b\n1 -> L1", ""},
    {"GotoToALaterAlternative", "case TC\n0 a\n1 b // PASS\n1 L1: c\n2 -> L1", "goto-target"},
    {"GotoAhead", "case TC\n0 a\n1 -> L1\n0 L1: b // PASS", "goto-target"},
    {"GotoToASiblingSet", "case TC\n0 a\n1 b\n2 L1: c // PASS\n1 d\n2 -> L1", "goto-target"},
    {"GotoToTheFirstAlternativeOfItsOwnSet", "case TC\n0 a\n1 L1: b // PASS\n1 c\n2 -> L1", ""},
    {"GotoToAnAncestorsSet", "case TC\n0 L0: a\n1 b\n2 -> L0", ""},
    {"LabelTwice", "case TC\n0 L1: a\n1 L1: b // PASS", "label-duplicate"},
    {"LabelInTwoTests", "case A\n0 L1: a // PASS\ncase B\n0 L1: b // PASS", ""},
    {"LabelOfDigits", "case TC\n0 12: a // PASS", "label-number"},
    {"LabelWithDigits", "case TC\n0 L12: a // PASS", ""},
    {"TwoTestCases", "case TC\n0 a // PASS\ncase TC\n0 b // PASS", "name-duplicate"},
    {"TwoSteps", "case TC\n0 +S // PASS\nstep S\n0 a\nstep S (x: INTEGER)\n0 b",
     "name-duplicate unused-step"},
    {"TwoTreesOfOneTest", "case TC\n0 +LT // PASS\nheader LT\n0 a\nheader LT\n0 b",
     "name-duplicate unused-tree"},
    {"ACaseAndAStepOfOneName", "case X\n0 +X // PASS\nstep X\n0 a", ""},
    // A test step of a default library is in both name spaces.
    {"ALibraryStepAfterAStep",
     "case TC\n0 +S // PASS\nstep S\n0 a\nlibrary\nstep S\n0 b\nend library",
     "name-duplicate unused-default"},
    {"ALibraryStepAfterADefault",
     "case TC\nrefs D\n0 a // PASS\ndefault D\n0 b\nlibrary\nstep D\n0 c\nend library",
     "name-duplicate unused-default"},
    {"TwoDefaults", "case TC\nrefs D\n0 a // PASS\ndefault D\n0 b\ndefault D\n0 c",
     "name-duplicate unused-default"},
    {"LevelJump", "case TC\n0 a\n2 b // PASS", "level-jump"},
    {"FirstRowNotAtZero", "case TC\n1 a // PASS", "level-jump"},
    {"LevelsDownAndUp", "case TC\n0 a\n1 b // PASS\n0 c\n1 d\n2 e // PASS", ""},
    {"VerdictUnknown", "case TC\n0 a // PASSED", "leaf-without-verdict verdict-unknown"},
    {"PreliminaryRIsUnknown", "case TC\n0 a // (R)", "leaf-without-verdict verdict-unknown"},
    {"VerdictsOfEveryForm",
     "case TC\n0 a // (P)\n1 b // (PASS)\n2 c // (INCONC)\n3 d // (I)\n4 e // INCONC\n"
     "4 f // I\n4 g // F\n4 h // FAIL\n4 i // R",
     ""},
    {"PassAfterPreliminaryFail", "case TC\n0 a // (F)\n1 b // PASS", "verdict-conflict"},
    {"InconcAfterPreliminaryFail", "case TC\n0 a // (FAIL)\n1 b // I", "verdict-conflict"},
    {"FailOrRAfterPreliminaryFail", "case TC\n0 a // (F)\n1 b // F\n1 c // R", ""},
    {"PassAfterPreliminaryInconc", "case TC\n0 a // (I)\n1 b // P", "verdict-conflict"},
    {"FailAfterPreliminaryInconc", "case TC\n0 a // (I)\n1 b // FAIL", ""},
    {"PreliminaryFailOnAnotherPath", "case TC\n0 a\n1 b // (F)\n1 c // PASS", ""},
    {"ROnItsOwn", "case TC\n0 a // R", "verdict-conflict"},
    {"RAfterAnAttach", "case TC\n0 +S\n1 a // R\nstep S\n0 b // (P)", ""},
    {"RInAStep", "case TC\n0 +S // PASS\nstep S\n0 a // R", ""},
    {"DefaultsRefRightAfterTheId", "case TC\nrefs D\n0 a // PASS\ndefault D\n0 b", ""},
    // A default's name ends before its parameters, as the page and the tags take it.
    {"DefaultWithParameters", "case TC\nrefs D(1)\n0 a // PASS\ndefault D(p: INTEGER)\n0 b", ""},
    {"DefaultsRefToNothing", "case TC\nrefs D_X\n0 a // PASS", "default-undefined"},
    {"DefaultsRefToBothForms",
     "case TC\nrefs D1(x, y), D2\n0 a // PASS\ndefault D1\n0 b\nlibrary\nstep D2\n0 c\nend\n"
     "end library",
     ""},
    {"GotoWithAStatement", "case TC\n0 L1: a\n1 b -> L1", "goto-combined"},
    {"GotoWithAQualifier", "case TC\n0 L1: a\n1 [x > 0] -> L1", ""},
    {"GotoWithTextAfterIt", "case TC\n0 L1: a\n1 -> L1 b", "goto-combined"},
    {"GotoWithAContinuation", "case TC\n0 L1: a\n1 -> L1\ncont b", "goto-combined"},
    {"GotoWithABlankContinuation", "case TC\n0 L1: a\n1 [x]\ncont GOTO L1", ""},
    {"VerdictAboveRows", "case TC\n0 a // PASS\n1 b", "verdict-not-leaf"},
    {"PreliminaryAboveRows", "case TC\n0 a // (PASS)\n1 b", ""},
    {"VerdictOnAGoto", "case TC\n0 L1: a\n1 -> L1 // F", "verdict-not-leaf"},
    {"StepNeverAttached", "case TC\n0 a // PASS\nstep TS\n0 b", "unused-step"},
    {"StepAttachingItself", "case TC\n0 a // PASS\nstep TS\n0 +TS", "unused-step"},
    {"TreeNeverAttached", "case TC\n0 a // PASS\nheader LT\n0 b", "unused-tree"},
    {"DefaultNeverReferenced", "case TC\n0 a // PASS\ndefault D\n0 b", "unused-default"},
    {"LibraryDefaultNeverReferenced",
     "case TC\n0 a // PASS\nlibrary\nstep D\n0 b\nend\nend library", "unused-default"},
    {"EmptyTestCase", "case TC\ncase TC2\n0 a // PASS", "empty-test"},
    {"EmptyDefault", "case TC\nrefs D\n0 a // PASS\ndefault D", "empty-test"},
    {"LeafWithoutVerdict", "case TC\n0 a\n1 b", "leaf-without-verdict"},
    {"LeafAfterPreliminary", "case TC\n0 a // (P)\n1 b", ""},
    {"LeafInATree", "case TC\n0 +LT // PASS\nheader LT\n0 b", ""},
};

class RuleTable : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTable, FindsExactlyItsRules) {
  const RuleCase& c = GetParam();
  std::string suite = check_suite_text(c.shorthand);
  EXPECT_EQ(rules_found(suite, all_rules()), c.found) << suite;
}

INSTANTIATE_TEST_SUITE_P(Cases, RuleTable, ::testing::ValuesIn(kRuleCases),
                         [](const ::testing::TestParamInfo<RuleCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(CheckRules, NoDynamicPart) {
  EXPECT_EQ(findings_text("", all_rules()),
            "s.mp:1:1: error: no $DynamicPart in the file [no-dynamic-part]\n");
  EXPECT_EQ(rules_found("$Suite\n$DynamicPar\n", all_rules()), "no-dynamic-part");
  EXPECT_EQ(rules_found("$Suite\n  $DynamicPart\n$End_DynamicPart\n", all_rules()), "");
}

TEST(CheckRules, LeafRuleIsOffByDefault) {
  EXPECT_EQ(rules_found(check_suite_text("case TC\n0 a"), kestrafon::default_rules()), "");
}

// Places: lines of the MP file, byte columns of the names and marks.
TEST(CheckRules, PlacesAndTexts) {
  const std::string suite =
      "$DynamicPart\n"
      "$Begin_TestCase\n"
      "$TestCaseId   TC_A (x: INTEGER)\n"
      "$BehaviourDescription\n"
      "$BehaviourLine\n"
      "$LabelId  L1\n"
      "$Line [0] U ! A\n"
      "$Line [1]\tU ? B\n"
      "\t  GOTO L2\n"
      "$Cref\n"
      "$VerdictId  PAS\x1b[2J\n"
      "$End_BehaviourLine\n"
      "$End_BehaviourDescription\n"
      "$End_TestCase\n"
      "$End_DynamicPart\n";
  EXPECT_EQ(findings_text(suite, kestrafon::default_rules()),
            "s.mp:9:4: warning: GOTO with another statement in its row [goto-combined]\n"
            "s.mp:9:9: error: no label 'L2' in this test [goto-undefined]\n"
            "s.mp:11:13: error: unknown verdict 'PAS\\x1B[2J' [verdict-unknown]\n");
}

// The label of a behaviour line stands on its first row; the rows of one
// behaviour line share it, which is no duplicate.
TEST(CheckRules, LabelOfABehaviourLineWithTwoRows) {
  const std::string suite =
      "$DynamicPart\n$Begin_TestCase\n$TestCaseId TC\n$BehaviourDescription\n"
      "$BehaviourLine\n$LabelId L1\n$Line [0] a\n$Line [1] b\n$Cref\n$VerdictId\n"
      "$End_BehaviourLine\n"
      "$BehaviourLine\n$LabelId\n$Line [2] -> L1\n$Cref\n$VerdictId\n$End_BehaviourLine\n"
      "$BehaviourLine\n$LabelId L1\n$Line [0] c\n$Cref\n$VerdictId P\n$End_BehaviourLine\n"
      "$End_BehaviourDescription\n$End_TestCase\n$End_DynamicPart\n";
  EXPECT_EQ(findings_text(suite, kestrafon::default_rules()),
            "s.mp:19:10: error: label 'L1' on two behaviour lines [label-duplicate]\n"
            "s.mp:6:10: note: first defined here\n");
}

TEST(CheckRules, DuplicateNamePointsAtTheFirst) {
  EXPECT_EQ(findings_text(check_suite_text("case TC\n0 a // P\ncase  TC\n0 b // P"),
                          kestrafon::default_rules()),
            "s.mp:15:14: error: test case 'TC' defined twice [name-duplicate]\n"
            "s.mp:4:13: note: first defined here\n");
}

// Findings of a line come by column, then by rule.
TEST(CheckRules, OrderOfFindings) {
  std::string suite = check_suite_text("step S\n0 +S\n1 12: -> 12 // R\ncase TC\n0 -> Z // Q");
  EXPECT_EQ(rules_found(suite, kestrafon::default_rules()),
            "unused-step label-number verdict-not-leaf goto-undefined verdict-unknown");
}

TEST(CheckRules, DisabledRulesAreNotReported) {
  kestrafon::RuleSet rules = kestrafon::default_rules();
  kestrafon::Rule rule;
  ASSERT_TRUE(kestrafon::find_rule("unused-step", rule));
  rules[static_cast<std::size_t>(rule)] = false;
  EXPECT_EQ(rules_found(check_suite_text("step S\n0 a\nstep S\n0 b"), rules), "name-duplicate");
}

// A line of many marks, each inside the name of the one before it, all
// undefined: a finding each, a long name shown by its first 256 bytes and
// its size, so that the findings stay linear in the line.
TEST(CheckRules, ManyMarksInOneNameStayLinear) {
  std::string arrows;
  for (int i = 0; i < 2000; ++i) arrows += "->";
  std::vector<Finding> found = kestrafon::check_suite_in_memory(
      check_suite_text("case TC\n0 a\n1 " + arrows), kestrafon::default_rules());
  ASSERT_EQ(found.size(), 1999u);  // every mark but the last, whose name is empty
  std::size_t text_bytes = 0;
  for (const Finding& finding : found) {
    EXPECT_EQ(kestrafon::rule_info(finding.rule).id, std::string("goto-undefined"));
    text_bytes += finding.text.size();
  }
  EXPECT_LT(text_bytes, 300u * found.size());
  EXPECT_EQ(found[0].text, "no label '" + arrows.substr(2, 256) + "'... (3998 bytes) in this test");
  EXPECT_EQ(found.back().text, "no label '->' in this test");
}

TEST(CheckRules, ShownBytes) {
  EXPECT_EQ(kestrafon::shown_bytes(std::string("a\n\r\t\x7f\x80\xff~ \\", 10)),
            "a\\x0A\\x0D\\x09\\x7F\\x80\\xFF~ \\");
}

// The marks of a text as the references rules find them, each search
// going on after a mark as for an undefined name.
std::vector<std::string> marks_of(std::string_view text, bool statement) {
  std::vector<std::string> found;
  kestrafon::MarkSearch search = kestrafon::start_mark_search(text, statement);
  kestrafon::Mark mark;
  while (kestrafon::next_mark(search, mark)) {
    found.push_back(std::to_string(mark.at) + ":" +
                    std::string(text.substr(mark.name_at, mark.name_size)));
    kestrafon::resume_search(search, mark, false);
  }
  return found;
}

TEST(References, MarksAndNames) {
  using V = std::vector<std::string>;
  EXPECT_EQ(marks_of("  + TS_A(x)", true), (V{"2:TS_A"}));
  EXPECT_EQ(marks_of("  + TS_A(x)", false), V{});
  EXPECT_EQ(marks_of("GOTO X->L1", false), (V{"0:X->L1", "6:L1"}));
  EXPECT_EQ(marks_of("[a]->L;GOTO\tM,", false), (V{"3:L", "7:M"}));
  EXPECT_EQ(marks_of("_GOTO L ->", false), (V{"8:"}));
  EXPECT_EQ(marks_of("GOTOL", false), V{});
}

// A text of nothing but marks: every name ends where the first one does.
TEST(References, SearchIsLinearInTheText) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "->";
  kestrafon::MarkSearch search = kestrafon::start_mark_search(text, false);
  kestrafon::Mark mark;
  int marks = 0;
  while (kestrafon::next_mark(search, mark)) {
    ++marks;
    EXPECT_EQ(mark.name_at + mark.name_size, text.size());
    kestrafon::resume_search(search, mark, false);
  }
  EXPECT_EQ(marks, 2000);
  EXPECT_EQ(search.run_end, text.size());
}

// The 16-byte search for the first byte of a mark is the byte-by-byte rule:
// texts of 0 to 70 bytes of blanks, letters and both mark bytes, from every
// place, each text at the start of a buffer of its own size so that a read
// outside it shows under the sanitizers.
TEST(References, MarkStartIsThePlainRule) {
  const char kBytes[] = {' ', 'a', '-', 'G', '>', 'O', '\0', '\x80'};
  std::mt19937 random(5);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t size = random() % 71;
    std::vector<char> bytes(size);
    for (char& c : bytes) c = kBytes[random() % (round % 3 == 0 ? 2 : sizeof kBytes)];
    const std::string_view text(bytes.data(), size);
    for (std::size_t from = 0; from <= size + 1; ++from) {
      SCOPED_TRACE(std::string(text) + " from " + std::to_string(from));
      EXPECT_EQ(kestrafon::find_mark_start(text, from),
                kestrafon::find_mark_start_plain(text, from));
    }
  }
}

TEST(References, DefinedNames) {
  EXPECT_EQ(kestrafon::defined_test_name("  TS_Connect (lt: ISAP;\n"), "TS_Connect");
  EXPECT_EQ(kestrafon::defined_test_name("TC A\n"), "TC A");
  EXPECT_EQ(kestrafon::first_name(" LT_Retry(count: INTEGER)"), "LT_Retry");
  EXPECT_EQ(kestrafon::label_name("\tL1 \r"), "L1 \r");
}

}  // namespace
