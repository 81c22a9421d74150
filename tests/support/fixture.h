// The bytes of a golden file in tests/fixtures, by its name there.
#pragma once

#include <string>

#include "build_paths.h"
#include "test_files.h"

namespace kestrafon_test {

inline std::string fixture(const std::string& name) {
  return read_file(std::string(KESTRAFON_FIXTURES) + "/" + name);
}

}  // namespace kestrafon_test
