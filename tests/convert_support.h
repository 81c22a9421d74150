// Converting a suite held in memory, as the unit tests need it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "scanner.h"

namespace kestrafon_test {

struct Converted {
  kestrafon::ScanResult result;
  std::string listing;
  std::string console;
};

// Runs the whole conversion over `suite`, reading it in blocks of
// `block_size` bytes, and returns the listing and console bytes.
Converted convert_text(std::string_view suite, std::size_t block_size = kestrafon::kReadBlockSize);

}  // namespace kestrafon_test
