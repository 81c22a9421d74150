#include "scanner.h"

namespace kestrafon {

void set_test_name(ScanState& state, std::string_view id) {
  std::size_t paren = id.find('(');
  state.test_name.assign(paren != std::string_view::npos ? id.substr(0, paren)
                                                         : strip_line_break(id));
}

}  // namespace kestrafon
