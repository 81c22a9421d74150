// What a tags file cannot hold. The names of definitions themselves follow
// the rules of references.h that kestrafon-html's links and kestrafon-check
// use, so that the name a user jumps to is the one the page links.
#pragma once

#include <string_view>

namespace kestrafon {

// True when `name` holds a byte that neither tags format can hold: a
// control byte (below 0x20: tab, CR, LF and the others) or DEL.
bool holds_control_byte(std::string_view name);

}  // namespace kestrafon
