// The page's style sheet, written into the page's <head>: the page is one
// file and loads nothing.
#pragma once

#include <string_view>

namespace kestrafon {

extern const std::string_view kPageStyle;

}  // namespace kestrafon
