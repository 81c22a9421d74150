// The properties every input must keep, whatever its bytes: checked by the
// fuzzer on each input it makes and by a test over the saved inputs.
#pragma once

#include <string>
#include <string_view>

namespace kestrafon_fuzz {

// True when the bracket numbers of `input` could ask for more tabs than a
// check should write (about a million): such inputs are skipped, the tool
// itself never caps a level.
bool exceeds_tab_budget(std::string_view input);

// Empty when every property holds for `input`, else what failed: the
// conversion ends without error; every LF of the listing has a CR before
// it; reading in tiny blocks gives the same listing; so do CR LF line ends
// (for an input with no CR of its own) and a Ctrl-Z with junk appended.
std::string check_conversion(std::string_view input);

}  // namespace kestrafon_fuzz
