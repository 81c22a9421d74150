// Running the built kestrafon-tags (KESTRAFON_TAGS_BINARY of build_paths.h)
// through the shared runner of e2e_support.h.
#pragma once

#include <string>
#include <vector>

#include "e2e_support.h"

namespace kestrafon_test {

// Runs kestrafon-tags with `args`; its exit status, standard output and
// standard error come back exactly.
inline RunResult run_tags_tool(const std::vector<std::string>& args,
                               const RunOptions& options = {}) {
  return run_program(KESTRAFON_TAGS_BINARY, args, options);
}

}  // namespace kestrafon_test
