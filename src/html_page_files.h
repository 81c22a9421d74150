// The file names of the pages of a split set: generated, never taken from
// the suite's text, so that no group path can name another directory, a
// device or a reserved name, and no two differ only by case.
#pragma once

#include <cstdint>
#include <string>

namespace kestrafon {

// Page 0 is the index page, "index.html"; page N > 0 is "group-N.html".
inline void append_page_file(std::string& out, std::uint32_t page) {
  if (page == 0) {
    out += "index.html";
    return;
  }
  out += "group-";
  out += std::to_string(page);
  out += ".html";
}

}  // namespace kestrafon
