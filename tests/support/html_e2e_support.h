// Running the built kestrafon-html (KESTRAFON_HTML_BINARY) through the shared
// runner of e2e_support.h, and what its end-to-end tests share.
#pragma once

#include <string>
#include <vector>

#include "e2e_support.h"

namespace kestrafon_test {

// Runs kestrafon-html with `args`; its exit status, standard output and
// standard error come back exactly.
inline RunResult run_page_tool(const std::vector<std::string>& args,
                               const RunOptions& options = {}) {
  return run_program(KESTRAFON_HTML_BINARY, args, options);
}

// A suite with one test case and no $SuiteId, so that its page's title is
// the file name.
constexpr char kUntitled[] =
    "$Suite\n$DynamicPart\n$Begin_TestCase\n$TestCaseId TC_X\n$TestGroupRef G/\n"
    "$BehaviourLine\n$LabelId\n$Line [0] A ! B\n$Cref C_1\n$VerdictId PASS\n"
    "$End_BehaviourLine\n$End_TestCase\n$End_DynamicPart\n";

}  // namespace kestrafon_test
