// Suites that follow every rule of kestrafon-check, in the shapes of the
// two profiles of suite_generator.h, optionally with each rule's fault
// planted once at known lines. The generator's own suites break the rules
// often, which is fine for the listing; these are for the checker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "suite_generator.h"

namespace kestrafon_bench {

// One planted fault: the line and column of its finding and the rule's id.
struct PlantedFault {
  std::int64_t line = 0;
  std::uint64_t column = 0;
  std::string rule;
};

struct CheckedSuite {
  std::string text;
  std::vector<PlantedFault> faults;  // in line order
};

// A suite of about `options.size` bytes (its indent and line ends are not
// used) whose tests follow every rule; with `plant`, a test case and a few
// more units at its end break each rule once (all but no-dynamic-part,
// which a suite cannot break and have tests, and the off-by-default
// leaf-without-verdict).
CheckedSuite make_checked_suite(const SuiteOptions& options, bool plant);

}  // namespace kestrafon_bench
