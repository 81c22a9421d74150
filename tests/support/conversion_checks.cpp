#include "conversion_checks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "behaviour_rows.h"
#include "line_ends.h"
#include "text_conversion.h"

namespace kestrafon_fuzz {

namespace {

constexpr std::uint64_t kTabBudget = 1u << 20;

// Bytes behind a Ctrl-Z that would change the listing if they were read.
constexpr char kJunk[] =
    "\x1a$DynamicPart\n$Begin_TestCase\n$TestCaseId JUNK\n$Line [3] junk\r\n\0\xff\x1a\n";

bool every_lf_after_cr(const std::string& listing) {
  for (std::size_t at = listing.find('\n'); at != std::string::npos;
       at = listing.find('\n', at + 1)) {
    if (at == 0 || listing[at - 1] != '\r') return false;
  }
  return true;
}

using kestrafon::Conversion;

bool same(const Conversion& a, const Conversion& b) {
  return a.result == b.result && a.listing == b.listing && a.console == b.console;
}

// The whole conversion in memory, reading `input` in blocks of `block_size`
// into a small listing buffer, so that rows also fall on its flushes.
Conversion convert(std::string_view input, std::size_t block_size) {
  return kestrafon::convert_in_memory(input, {block_size, 4096});
}

}  // namespace

bool exceeds_tab_budget(std::string_view input) {
  // A row's tabs come from the level of the latest statement, so the largest
  // level on any line, once per line, bounds them all. A raw line's level is
  // never below that of the line the tool reads from it.
  std::uint64_t lines = 1;
  std::uint64_t deepest = 0;
  while (!input.empty()) {
    std::size_t lf = std::min(input.find('\n'), input.size());
    int level = kestrafon::indentation_level(input.substr(0, lf));
    deepest = std::max<std::uint64_t>(deepest, level > 0 ? static_cast<std::uint64_t>(level) : 0);
    ++lines;
    input.remove_prefix(std::min(lf + 1, input.size()));
  }
  return deepest > kTabBudget || deepest * lines > kTabBudget;
}

std::string check_conversion(std::string_view input) {
  const Conversion base = convert(input, kestrafon::kReadBlockSize);
  if (!base.ready || base.result != kestrafon::ScanResult::done) {
    return "the conversion in memory failed";
  }
  if (!every_lf_after_cr(base.listing)) return "an LF of the listing has no CR before it";
  for (std::size_t block_size : {std::size_t{1}, std::size_t{7}}) {
    if (!same(convert(input, block_size), base)) {
      return "reading in blocks of " + std::to_string(block_size) + " changes the listing";
    }
  }
  if (input.find('\r') == std::string_view::npos &&
      !same(convert(kestrafon_test::with_crlf(input), kestrafon::kReadBlockSize), base)) {
    return "CR LF line ends change the listing";
  }
  std::string junk(input);
  junk.append(kJunk, sizeof kJunk - 1);
  if (!same(convert(junk, kestrafon::kReadBlockSize), base)) {
    return "bytes after a Ctrl-Z change the listing";
  }
  return std::string();
}

}  // namespace kestrafon_fuzz
