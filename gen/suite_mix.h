// The realised line mix of a suite: what share of its lines each tag has,
// how many annotation lines carry a value, and how deep the statements stand.
// kestrafon_gen_suite --mix prints it; a test holds the deep profile to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrafon_bench {

enum LineKind {
  kLine,
  kBehaviourLine,
  kLabelId,
  kCref,
  kVerdictId,
  kEndBehaviourLine,
  kComment,
  kUntagged,
  kOtherTag,
  kLineKinds
};

struct SuiteMix {
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  std::uint64_t outside_tests = 0;  // lines before, between and after the tests
  std::uint64_t kind[kLineKinds] = {};
  std::uint64_t with_value[kLineKinds] = {};  // a label, constraint, verdict or text after the tag
  std::uint64_t link_marks = 0;               // `$Line` lines whose statement holds "-", "G" or "+"
  std::uint64_t level_sum = 0;                // over the `$Line [N]` levels
  std::uint64_t levels_two_digits = 0;        // levels 10 to 99
  std::uint64_t levels_above_8 = 0;
  int max_level = 0;
};

// Counts the lines of `suite`; tags may stand after blanks, lines may end in CR LF.
SuiteMix measure_mix(std::string_view suite);

double share(std::uint64_t part, std::uint64_t whole);

// Several lines of "name value" text, percentages with one decimal.
std::string describe_mix(const SuiteMix& mix);

}  // namespace kestrafon_bench
