// Text with every LF turned into CR LF: suites with DOS line ends, and the
// console as Windows stores it. Shared by the tests and the fuzzer's checks.
#pragma once

#include <string>
#include <string_view>

namespace kestrafon_test {

inline std::string with_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace kestrafon_test
