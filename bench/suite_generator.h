// Large, realistic TTCN-MP suites for the benchmarks.
//
// A pool of varied test cases and test steps is built once from a seeded
// random generator; the suite is that pool written again and again with
// renumbered ids, after an overview, declarations and constraints part, so
// that any size is written at the speed of the disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kestrafon_bench {

struct SuiteOptions {
  std::uint64_t size = 10 * 1000 * 1000;  // bytes, met to within one test
  std::uint32_t seed = 1;
  int indent = 0;     // spaces per nesting level in front of tags
  bool crlf = false;  // CR LF line ends instead of LF
};

// Writes the suite to `out`; false when a write failed.
bool write_suite(std::FILE* out, const SuiteOptions& options);

// The same suite, in memory.
std::string make_suite(const SuiteOptions& options);

}  // namespace kestrafon_bench
