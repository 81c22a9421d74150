// Small suites for the checker's tests, written one line of shorthand per
// MP construct, so that a case shows only what it is about:
//
//   case NAME / step NAME / default NAME   a test case, test step, default table
//   end                                    the end of the open one
//   library / end library                  "$DefaultLibrary" and its end
//   header TEXT                            "$Header TEXT"
//   refs TEXT                              "$DefaultsRef TEXT"
//   cont TEXT                              a continuation line of the open statement
//   LEVEL [LABEL:] TEXT [// VERDICT]       a behaviour line
//
// The dynamic part's tags go around it all.
#pragma once

#include <cctype>
#include <sstream>
#include <string>

namespace kestrafon_test {

inline std::string check_suite_text(const std::string& shorthand) {
  std::istringstream in(shorthand);
  std::string out = "$Suite\n$DynamicPart\n";
  std::string open_end;
  std::string line;
  auto close = [&] {
    if (open_end.empty()) return;
    out += "$End_BehaviourDescription\n" + open_end + "\n";
    open_end.clear();
  };
  while (std::getline(in, line)) {
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    line = line.substr(start);
    auto word = [&](const char* w) { return line.rfind(w, 0) == 0; };
    if (word("case ")) {
      close();
      out += "$Begin_TestCase\n$TestCaseId " + line.substr(5) + "\n$BehaviourDescription\n";
      open_end = "$End_TestCase";
    } else if (word("step ")) {
      close();
      out += "$Begin_TestStep\n$TestStepId " + line.substr(5) + "\n$BehaviourDescription\n";
      open_end = "$End_TestStep";
    } else if (word("default ")) {
      close();
      out += "$Begin_Default\n$DefaultId " + line.substr(8) + "\n$BehaviourDescription\n";
      open_end = "$End_Default";
    } else if (line == "end") {
      close();
    } else if (line == "library") {
      out += "$DefaultLibrary\n";
    } else if (line == "end library") {
      out += "$End_DefaultLibrary\n";
    } else if (word("header ")) {
      out += "$Header " + line.substr(7) + "\n";
    } else if (word("refs ")) {
      // Before the behaviour description, where the tag stands: right
      // after the id line, which ends the heading block there.
      std::size_t at = out.rfind("$BehaviourDescription\n");
      out.insert(at, "$DefaultsRef " + line.substr(5) + "\n");
    } else if (word("cont ")) {
      std::size_t at = out.rfind("$Cref\n");
      out.insert(at, "  " + line.substr(5) + "\n");
    } else {
      std::size_t space = line.find(' ');
      std::string level = line.substr(0, space);
      std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
      std::string label;
      std::size_t colon = rest.find(": ");
      if (colon != std::string::npos && rest.find(' ') > colon) {
        label = rest.substr(0, colon);
        rest = rest.substr(colon + 2);
      }
      std::string verdict;
      std::size_t slashes = rest.find(" // ");
      if (slashes != std::string::npos) {
        verdict = rest.substr(slashes + 4);
        rest = rest.substr(0, slashes);
      } else if (rest.rfind("// ", 0) == 0) {
        verdict = rest.substr(3);
        rest.clear();
      }
      out += "$BehaviourLine\n$LabelId" + (label.empty() ? "" : " " + label) + "\n$Line [" + level +
             "] " + rest + "\n$Cref\n$VerdictId" + (verdict.empty() ? "" : " " + verdict) +
             "\n$End_BehaviourLine\n";
    }
  }
  close();
  out += "$End_DynamicPart\n$End_Suite\n";
  return out;
}

}  // namespace kestrafon_test
