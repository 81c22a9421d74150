// The suites of the tests of kestrafon-html --split.
#pragma once

#include <string>

namespace kestrafon_test {

// A suite of `tests` test cases that go round `groups` groups, each row
// attaching a test step of one of three step groups, with a label a GOTO
// jumps to, and a defaults reference to one of two default tables.
inline std::string alternating_suite(int tests, int groups) {
  std::string suite = "$Suite\n$SuiteId Alternating\n$DynamicPart\n$TestCases\n";
  for (int t = 0; t < tests; ++t) {
    const std::string n = std::to_string(t);
    suite += "$Begin_TestCase\n$TestCaseId TC_" + n + "\n$TestGroupRef G" +
             std::to_string(t % groups) + "/\n$DefaultsRef DEF_" + std::to_string(t % 2) +
             "\n$BehaviourDescription\n$BehaviourLine\n$LabelId L_" + n + "\n$Line [0] +ST_" +
             std::to_string(t % 5) +
             "\n$Cref\n$VerdictId\n$End_BehaviourLine\n$BehaviourLine\n$LabelId\n$Line [1] A ! X\n"
             "$Cref\n$VerdictId PASS\n$End_BehaviourLine\n$BehaviourLine\n$LabelId\n"
             "$Line [1] -> L_" +
             n + "\n$End_BehaviourLine\n$End_BehaviourDescription\n$End_TestCase\n";
  }
  suite += "$End_TestCases\n$TestStepLibrary\n";
  for (int s = 0; s < 5; ++s) {
    suite += "$Begin_TestStep\n$TestStepId ST_" + std::to_string(s) + "\n$TestStepGroupRef S" +
             std::to_string(s % 3) +
             "/\n$BehaviourDescription\n$BehaviourLine\n$LabelId\n$Line [0] B ? Y\n$Cref\n"
             "$VerdictId\n$End_BehaviourLine\n$End_BehaviourDescription\n$End_TestStep\n";
  }
  suite += "$End_TestStepLibrary\n";
  for (int d = 0; d < 2; ++d) {
    suite += "$Begin_Default\n$DefaultId DEF_" + std::to_string(d) +
             "\n$BehaviourDescription\n$BehaviourLine\n$LabelId\n$Line [0] ? OTHERWISE\n$Cref\n"
             "$VerdictId FAIL\n$End_BehaviourLine\n$End_BehaviourDescription\n$End_Default\n";
  }
  return suite + "$End_DynamicPart\n";
}

}  // namespace kestrafon_test
