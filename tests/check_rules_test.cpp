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

// A run of marks: each GOTO inside the name of the one before it names the
// rest of the run, held once for the whole run; a GOTO to a label the run
// defines is known. A name longer than 256 bytes is shown by its first 256
// and its size, so that the findings of a long run stay linear in the line.
TEST(CheckRules, RunsOfMarksAndLongNames) {
  const std::string row = std::string(300, 'A');
  const std::string suite =
      "$DynamicPart\n$Begin_TestCase\n$TestCaseId TC\n$BehaviourDescription\n"
      "$BehaviourLine\n$LabelId\n$Line [0] ->->->L1 -> " +
      row +
      "\n$Cref\n$VerdictId\n"
      "$End_BehaviourLine\n"
      "$BehaviourLine\n$LabelId L2\n$Line [0] ->L2->->L9\n$Cref\n$VerdictId\n"
      "$End_BehaviourLine\n$End_BehaviourDescription\n$End_TestCase\n$End_DynamicPart\n";
  EXPECT_EQ(findings_text(suite, kestrafon::default_rules()),
            "s.mp:7:11: warning: GOTO with another statement in its row [goto-combined]\n"
            "s.mp:7:13: error: no label '->->L1' in this test [goto-undefined]\n"
            "s.mp:7:15: error: no label '->L1' in this test [goto-undefined]\n"
            "s.mp:7:17: error: no label 'L1' in this test [goto-undefined]\n"
            "s.mp:7:23: error: no label '" +
                std::string(256, 'A') +
                "'... (300 bytes) in this test [goto-undefined]\n"
                "s.mp:13:13: error: no label 'L2->->L9' in this test [goto-undefined]\n"
                "s.mp:13:17: error: no label '->L9' in this test [goto-undefined]\n"
                "s.mp:13:19: error: no label 'L9' in this test [goto-undefined]\n");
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

// The packed radix order is the order of the plain compares: findings drawn
// from few places, so that many share a line, a column or both and the
// order found must decide; lines and columns at the edge of their bit
// widths; and sets the packed key cannot hold (a negative line, a column
// that leaves no room for the index), which take the plain order.
TEST(CheckRules, FindingOrderIsThePlainOrder) {
  std::mt19937_64 random(23);
  const std::uint64_t kColumnEdges[] = {1, 2047, 2048, 4095, std::uint64_t{1} << 40};
  for (int round = 0; round < 400; ++round) {
    std::vector<Finding> found(random() % 300);
    for (Finding& f : found) {
      f.at.line = static_cast<std::int64_t>(random() % (round % 4 == 0 ? 3 : 5000));
      f.at.column = round % 5 == 0 ? kColumnEdges[random() % 5] : 1 + random() % 40;
      f.rule = static_cast<kestrafon::Rule>(random() % kestrafon::kRuleCount);
    }
    if (round % 50 == 7 && !found.empty()) found[0].at.line = -3;
    if (round % 50 == 9 && !found.empty()) found[0].at.column = ~std::uint64_t{0};
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(kestrafon::finding_order(found), kestrafon::finding_order_plain(found));
  }
}

// A finding's line holds its numbers as std::to_string writes them, at
// every count of digits and at the ends of their types, and a text too
// long for a line made on the stack whole.
TEST(CheckRules, FindingLinesHoldEveryNumberAndText) {
  const std::int64_t kLines[] = {1, 9, 10, 99, 100, 12345678, -7, INT64_MAX, INT64_MIN};
  const std::uint64_t kColumns[] = {1, 10, 999, 1000, 98765432101, UINT64_MAX};
  const std::string kTexts[] = {"t", std::string(700, 'x')};
  for (std::int64_t line : kLines) {
    for (std::uint64_t column : kColumns) {
      for (const std::string& text : kTexts) {
        Finding finding;
        finding.at = kestrafon::Place{line, column};
        finding.rule = kestrafon::Rule::unused_step;
        finding.text = text;
        finding.has_note = true;
        finding.note_at = kestrafon::Place{line, column + 0};
        finding.note = "first defined here";
        std::string out = "before\n";
        kestrafon::append_finding(out, "d/s.mp", finding);
        const std::string place = "d/s.mp:" + std::to_string(line) + ":" + std::to_string(column);
        EXPECT_EQ(out, "before\n" + place + ": warning: " + text + " [unused-step]\n" + place +
                           ": note: first defined here\n");
      }
    }
  }
}

// check_row takes the usual row on its own inline path: random tests of
// rows (levels that step, stay, climb and jump; labels; texts that are
// blank, open a qualifier, attach, hold a GOTO mark or none), GOTOs on
// continuation lines, verdicts and local trees, fed once through
// check_row and once through check_row_plain alone, give the same
// findings with every rule on, and the same state after each row.
TEST(CheckRules, UsualRowIsThePlainRule) {
  const char* const kTexts[] = {" U ! A",        "U ? B",  "",         "  ",          "\t[x] U ? C",
                                "[n > 0] -> L1", " +TS_A", "+LT_1(x)", "L ! D -> L2", "GOTO L1",
                                " X-Y",          "a [b]",  "[n > 0]",  " [a [b]"};
  const char* const kLabels[] = {"", "", "", "L1", " L2 ", "12"};
  const char* const kVerdicts[] = {"", "P", "(F)", "(I)", "R", "FAIL", "I", "BAD"};
  std::mt19937 random(41);
  for (int round = 0; round < 200; ++round) {
    kestrafon::CheckState usual;
    kestrafon::CheckState plain;
    usual.rules = all_rules();
    plain.rules = all_rules();
    std::int64_t line = 1;
    int level = 0;
    for (int event = 0; event < 60; ++event) {
      const unsigned pick = random() % 20;
      kestrafon::Place at{++line, 3};
      if (pick == 0) {
        kestrafon::check_begin_unit(usual, kestrafon::UnitKind::test_case);
        kestrafon::check_begin_unit(plain, kestrafon::UnitKind::test_case);
      } else if (pick == 1) {
        kestrafon::check_header(usual, "LT_1", at);
        kestrafon::check_header(plain, "LT_1", at);
      } else if (pick == 2) {
        kestrafon::check_continuation(usual, " -> L1", at);
        kestrafon::check_continuation(plain, " -> L1", at);
      } else if (pick < 6) {
        const char* verdict = kVerdicts[random() % 8];
        kestrafon::check_verdict(usual, verdict, at);
        kestrafon::check_verdict(plain, verdict, at);
      } else {
        const unsigned step = random() % 8;
        level = step < 4 ? level + 1 : step < 7 ? static_cast<int>(random() % 3) : level + 2;
        const char* text = kTexts[random() % 14];
        const char* label = kLabels[random() % 6];
        kestrafon::Place label_at{line - 1, 10};
        kestrafon::check_row(usual, kestrafon::Place{line, 1}, level, text, at, label, label_at);
        kestrafon::check_row_plain(plain, kestrafon::Place{line, 1}, level, text, at, label,
                                   label_at);
        ASSERT_EQ(usual.next_serial, plain.next_serial);
        ASSERT_EQ(usual.unit.path.size(), plain.unit.path.size());
        ASSERT_EQ(usual.unit.latest.prefix, plain.unit.latest.prefix);
        ASSERT_EQ(usual.unit.latest.at, plain.unit.latest.at);
      }
    }
    std::string usual_text;
    std::string plain_text;
    kestrafon::append_findings(usual_text, "s.mp", kestrafon::check_end_file(usual));
    kestrafon::append_findings(plain_text, "s.mp", kestrafon::check_end_file(plain));
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(usual_text, plain_text);
  }
}

// A definition, an attach and a defaults entry keep their place and name
// in 12 bytes when they fit (a line of 32 bits, a column of 16, a name
// below 65,535 bytes) and beside them when not: each place, on either
// side of each edge, is that of the test step's unused-step finding and
// of the note of a duplicate of it, of an undefined attach and of an
// undefined default, and its name that of their texts, among narrow ones
// around it.
TEST(CheckRules, DefinitionsKeepTheirPlacesAndNamesAtEveryWidth) {
  // A name as a finding shows it, with its closing quote.
  auto shown_name = [](const std::string& name) {
    return name.size() <= 256
               ? name + "'"
               : name.substr(0, 256) + "'... (" + std::to_string(name.size()) + " bytes)";
  };
  struct WidthCase {
    const char* what;
    std::int64_t line;
    std::uint64_t column;
    std::size_t name_size;
  };
  const WidthCase kCases[] = {
      {"usual", 4, 13, 4},
      {"widest narrow line and column", 0xFFFFFFFF, 0xFFFF, 4},
      {"line past 32 bits", std::int64_t{1} << 32, 13, 4},
      {"line below 0", -7, 13, 4},
      {"column past 16 bits", 4, 0x10000, 4},
      {"column past 32 bits", 4, std::uint64_t{1} << 40, 4},
      {"longest narrow name", 4, 13, 65534},
      {"name past 16 bits", 4, 13, 65535},
      {"both wide", -1, 0x10000, 70000},
  };
  for (const WidthCase& c : kCases) {
    SCOPED_TRACE(c.what);
    kestrafon::CheckState state;
    state.rules = all_rules();
    kestrafon::check_dynamic_part(state);
    const std::string name = "S" + std::string(c.name_size - 1, 'n');
    const kestrafon::Place at{c.line, c.column};
    const kestrafon::Place again{c.line == -7 ? -6 : 100, 1};
    auto define = [&](const std::string& id, kestrafon::Place place) {
      kestrafon::check_begin_unit(state, kestrafon::UnitKind::test_step);
      kestrafon::check_unit_name(state, kestrafon::UnitKind::test_step, id, place);
      kestrafon::check_row(state, place, 0, "a", place, "", place);
      kestrafon::check_end_unit(state);
    };
    define("N1", kestrafon::Place{1, 1});
    define(name, at);
    define("N2", kestrafon::Place{2, 2});
    define(name, again);
    kestrafon::check_begin_unit(state, kestrafon::UnitKind::test_case);
    kestrafon::check_row(state, at, 0, "+" + name + "X", at, "", at);
    kestrafon::check_defaults_ref(state, name + "Y", at);
    kestrafon::check_defaults_ref(state, "D1", kestrafon::Place{3, 3});
    const std::string shown = shown_name(name);
    std::vector<Finding> found = kestrafon::check_end_file(state);
    // The duplicate, four unused steps, the attach and two defaults entries.
    ASSERT_EQ(found.size(), 8u);
    bool duplicate_seen = false;
    bool unused_seen = false;
    int undefined_seen = 0;
    for (const Finding& f : found) {
      const std::string rule = kestrafon::rule_info(f.rule).id;
      if (rule == "attach-undefined") {
        ++undefined_seen;
        EXPECT_EQ(f.at, kestrafon::moved(at, 1));
        EXPECT_EQ(f.text, "no local tree or test step '" + shown_name(name + "X"));
      } else if (rule == "default-undefined" && f.at == at) {
        ++undefined_seen;
        EXPECT_EQ(f.text, "no default '" + shown_name(name + "Y"));
      } else if (rule == "name-duplicate") {
        duplicate_seen = true;
        EXPECT_EQ(f.at, again);
        EXPECT_EQ(f.note_at, at);
        EXPECT_EQ(f.text, "test step '" + shown + " defined twice");
      } else if (f.at == at) {
        unused_seen = true;
        EXPECT_EQ(f.text, "test step '" + shown + " is never attached");
      }
    }
    EXPECT_TRUE(duplicate_seen);
    EXPECT_TRUE(unused_seen);
    EXPECT_EQ(undefined_seen, 2);
  }
}

// Definitions and their names cross the chunks they are kept in (4,096
// definitions, 64 KiB of name bytes): names of sizes that land their ends
// all over a chunk, each defined once or twice, attached from a test case
// or not, give exactly the findings a plain model of the rules gives.
TEST(CheckRules, ManyDefinitionsAcrossTheirChunks) {
  constexpr int kSteps = 9000;
  kestrafon::CheckState state;
  kestrafon::check_dynamic_part(state);
  std::int64_t line = 1;
  auto name_of = [](int i) {
    return "TS_" + std::to_string(i) + std::string(static_cast<std::size_t>(i * 37 % 400), 'x');
  };
  std::string expected;
  std::vector<kestrafon::Place> first_at(kSteps);
  for (int i = 0; i < kSteps + kSteps / 3; ++i) {
    const int step = i < kSteps ? i : (i - kSteps) * 3;
    const kestrafon::Place at{++line, 12};
    kestrafon::check_begin_unit(state, kestrafon::UnitKind::test_step);
    kestrafon::check_unit_name(state, kestrafon::UnitKind::test_step, name_of(step), at);
    kestrafon::check_row(state, at, 0, "a", at, "", at);
    if (i < kSteps) first_at[static_cast<std::size_t>(step)] = at;
  }
  kestrafon::check_begin_unit(state, kestrafon::UnitKind::test_case);
  kestrafon::check_unit_name(state, kestrafon::UnitKind::test_case, "TC",
                             kestrafon::Place{++line, 12});
  for (int step = 0; step < kSteps; ++step) {
    if (step % 7 == 0) continue;
    const kestrafon::Place at{++line, 1};
    kestrafon::check_row(state, at, 0, "+" + name_of(step), at, "", at);
  }
  const kestrafon::Place last{++line, 1};
  kestrafon::check_row(state, last, 0, "+TS_none", last, "", last);
  std::string found_text;
  kestrafon::append_findings(found_text, "s.mp", kestrafon::check_end_file(state));
  auto place = [](kestrafon::Place at) {
    return "s.mp:" + std::to_string(at.line) + ":" + std::to_string(at.column);
  };
  auto shown = [](const std::string& name) {
    return name.size() <= 256
               ? name + "'"
               : name.substr(0, 256) + "'... (" + std::to_string(name.size()) + " bytes)";
  };
  // In line order: a first definition unused when no row attaches it; a
  // later one a duplicate, and never attached either (an attach goes to
  // the first).
  for (int i = 0; i < kSteps + kSteps / 3; ++i) {
    const int step = i < kSteps ? i : (i - kSteps) * 3;
    const std::string unused = place(kestrafon::Place{i + 2, 12}) + ": warning: test step '" +
                               shown(name_of(step)) + " is never attached [unused-step]\n";
    if (i < kSteps) {
      if (step % 7 == 0) expected += unused;
      continue;
    }
    expected += place(kestrafon::Place{i + 2, 12}) + ": error: test step '" + shown(name_of(step)) +
                " defined twice [name-duplicate]\n" +
                place(first_at[static_cast<std::size_t>(step)]) + ": note: first defined here\n" +
                unused;
  }
  expected += place(kestrafon::Place{line, 2}) +
              ": error: no local tree or test step 'TS_none' [attach-undefined]\n";
  EXPECT_EQ(found_text, expected);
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
