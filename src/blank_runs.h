// The blanks in front of a line that was read in parts, kept as run lengths
// instead of bytes: a line of any number of spaces and tabs costs one run per
// change between the two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrafon {

struct BlankRun {
  std::uint64_t count = 0;
  char blank = ' ';  // ' ' or '\t'
};

using BlankRuns = std::vector<BlankRun>;

inline void add_blank(BlankRuns& runs, char blank) {
  if (runs.empty() || runs.back().blank != blank) {
    runs.push_back(BlankRun{1, blank});
  } else {
    ++runs.back().count;
  }
}

// The blanks as bytes, for an output that takes its texts whole.
inline std::string blank_text(const BlankRuns& runs) {
  std::string text;
  for (const BlankRun& run : runs) text.append(static_cast<std::size_t>(run.count), run.blank);
  return text;
}

}  // namespace kestrafon
