// The walk's operations and events as outputs of several kinds record them,
// one line each, and for each kind of output whose walk has a fast path its
// twin that takes the plain step for every line: the walk's fast paths are
// held to the plain ones by comparing the two records, in the tests on
// chosen suites and in the fuzzer on every input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrafon_test {

// What an output asks of the walk, each with its plain twin.
enum class WalkRecorder {
  everything,  // every event with its place, the lines passed over too
  everything_plain,
  cheap,  // the events without places, as the page and its first pass
  cheap_plain,
  outer,  // only what comes outside a test's lines, as the page's first pass
  outer_plain,
  placed,  // places but no line passed over, as kestrafon-tags
  placed_plain,
  placed_comments,  // the same with comments, as kestrafon-check
  placed_comments_plain,
};

// The records of the walk over `suite` read in blocks of `block_size`, in
// the order the walk made them; a walk that does not end as done adds a
// last record saying how it ended. The records of `everything` are
// "OPERATION TEXTS @LINE:COLUMN"; those of the other kinds leave out the
// places their output does not ask for.
std::vector<std::string> walk_records(WalkRecorder kind, std::string_view suite,
                                      std::size_t block_size);

struct WalkTwins {
  const char* name;
  WalkRecorder fast;
  WalkRecorder plain;
};

// Every kind with its plain twin.
const std::vector<WalkTwins>& walk_twins();

}  // namespace kestrafon_test
