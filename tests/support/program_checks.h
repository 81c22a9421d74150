// The properties the companion programs keep on every input, whatever its
// bytes: checked by the fuzzer on each input it makes and by a test over
// the saved inputs, as conversion_checks.h does for the listing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrafon_fuzz {

// Empty when every property holds for `input`, else what failed:
// - the walk for each kind of output that has a fast path (the outputs that
//   ask for places among them) makes the same events at the same places as
//   its plain step for every line, in blocks of 16, 100 and 64 KiB, and so
//   do kestrafon-check's and kestrafon-tags' own outputs;
// - kestrafon-check's findings (every rule on), kestrafon-tags' two files
//   and kestrafon-html's page, made by the functions their programs call,
//   are the same when read in blocks of 1 and 7 bytes, with CR LF line ends
//   (for an input with no CR of its own) and with a Ctrl-Z and junk
//   appended;
// - the findings are lines of FILE:LINE:COLUMN: KIND: TEXT with printable
//   texts, in line order, at places of the input, and both ways of ordering
//   them agree; each line of the tags file has its fields and the TAGS
//   sections their sizes; every link of the page names one of its ids, and
//   no id stands twice;
// - no output is larger than a linear function of the input allows.
std::string check_programs(std::string_view input);

// The most bytes kestrafon-html's page (or a split set, all its pages) may
// have for `input`: a fixed part and a part per input byte.
std::size_t page_size_bound(std::string_view input);

}  // namespace kestrafon_fuzz
