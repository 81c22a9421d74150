/*
 * Cuts a heading's id text to the name reported later: "TC_1(x)" gives "TC_1".
 */
#include "scanner.h"

namespace kestrafon {

void set_test_name(ScanState& state, std::string_view id, std::string* carry) {
  std::size_t paren = id.find('(');
  take_text(state.test_name,
            paren != std::string_view::npos ? id.substr(0, paren) : strip_line_break(id), carry);
}

}  // namespace kestrafon
