/*
 * Tests a name bytewise as unsigned, so that UTF-8 bytes above 0x7F pass.
 */
#include "tags_names.h"

namespace kestrafon {

bool holds_control_byte(std::string_view name) {
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

}  // namespace kestrafon
