// libFuzzer entry for the companion programs: arbitrary bytes through the
// walk for every kind of output against its plain step, kestrafon-check's
// findings, kestrafon-tags' files and kestrafon-html's page, all in memory.
// A failed property aborts, which libFuzzer reports as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "program_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string failure = kestrafon_fuzz::check_programs(input);
  if (!failure.empty()) {
    std::fprintf(stderr, "property failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
