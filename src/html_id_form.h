// The id form of the names a page holds: the ids of its sections and rows
// are built from it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrafon {

// The id form of a name: blanks at either end dropped, ASCII letters,
// digits, '-' and '_' kept, every other byte written as '.' and two
// upper-case hex digits. Different names give different forms, and a form
// holds '.' only in front of a hex digit, so ids built from it can add
// parts of their own after a '.' and a lower-case letter.
void append_id_part(std::string& out, std::string_view name);
// The size of the id form of `name`.
std::size_t id_part_size(std::string_view name);
std::string id_part(std::string_view name);

}  // namespace kestrafon
