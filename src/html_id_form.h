// The id form of the names a page holds: the ids of its sections and rows
// are built from it.
#pragma once

#include <cstddef>
#include <cstdint>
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

// A section's id holds its test's name, and so does the id of each of its
// rows and every link to them: a long name would make the page grow with its
// size times its rows. So a name whose id form is over kLongIdForm bytes
// stands in a section's id for a bounded part: the first bytes of its form
// up to kIdFormHead (never a "." escape cut), ".q" and the name's number
// among the suite's names, which no other name has. A plain form has no
// ".q" (its '.' stands before a hex digit), so the part is no other name's.
constexpr std::size_t kLongIdForm = 128;
constexpr std::size_t kIdFormHead = 64;
// Whether `name`'s id form is over kLongIdForm bytes; reads its first
// kLongIdForm + 1 bytes after its leading blanks, and the blanks that
// follow them (which count when more of the name follows). Inline for the
// names of most suites, too short for that even if each byte were an
// escape.
bool has_long_id_form_of_long_name(std::string_view name);
inline bool has_long_id_form(std::string_view name) {
  return name.size() * 3 > kLongIdForm && has_long_id_form_of_long_name(name);
}
// The part of a section's id for `name`, whose number among the suite's
// names is `number`, appended to `out`: its id form, or the bounded part
// for a long one.
void append_section_id_part_of_long_name(std::string& out, std::string_view name,
                                         std::uint32_t number);
inline void append_section_id_part(std::string& out, std::string_view name, std::uint32_t number) {
  if (name.size() * 3 <= kLongIdForm) return append_id_part(out, name);
  append_section_id_part_of_long_name(out, name, number);
}

}  // namespace kestrafon
