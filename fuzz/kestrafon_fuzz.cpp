// libFuzzer entry: arbitrary bytes through the whole conversion in memory.
// A failed property aborts, which libFuzzer reports as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "conversion_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (kestrafon_fuzz::exceeds_tab_budget(input)) return -1;  // not added to the corpus
  std::string failure = kestrafon_fuzz::check_conversion(input);
  if (!failure.empty()) {
    std::fprintf(stderr, "property failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
