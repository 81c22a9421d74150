// Large, realistic TTCN-MP suites for the benchmarks.
//
// A pool of varied test cases and test steps is built once from a seeded
// random generator; the suite is that pool written again and again with
// renumbered ids, so that any size is written at the speed of the disk.
//
// Two profiles. `deep`, the default, has the mix of the suites users have:
// every line inside a test, behaviour trees to level 13 (mean 7.2), lines of
// 16.6 bytes, mostly bare annotation lines. `shallow` is the first benchmark
// suite: an overview, declarations and constraints part before the tests,
// levels 0 to 6 (mean 2.2), lines of 19.5 bytes, more annotations.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kestrafon_bench {

enum class Profile { deep, shallow };

// "deep" or "shallow"; false for any other name.
bool parse_profile(const char* name, Profile& profile);
const char* profile_name(Profile profile);

struct SuiteOptions {
  Profile profile = Profile::deep;
  std::uint64_t size = 10 * 1000 * 1000;  // bytes, met to within one test
  std::uint32_t seed = 1;
  int indent = 0;     // spaces per nesting level in front of tags
  bool crlf = false;  // CR LF line ends instead of LF
  // The link-heavy mix: about a third of the statements hold "-", "G" or
  // "+" (attaches of test steps, GOTOs and "->" to labels), as in suites
  // that attach and jump much. Off, the suite is the profile's own.
  bool links = false;
};

// Writes the suite to `out`; false when a write failed.
bool write_suite(std::FILE* out, const SuiteOptions& options);

// The same suite, in memory.
std::string make_suite(const SuiteOptions& options);

}  // namespace kestrafon_bench
