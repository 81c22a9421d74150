#include "html_id_form.h"

#include <array>

#include "html_text.h"

namespace kestrafon {

namespace {

// ASCII letters, digits, '-' and '_': the bytes an id keeps as they are.
// The rule; append_id_part and id_part_size read it from kIdBytes.
constexpr bool is_id_byte_rule(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

constexpr std::array<bool, 256> make_id_bytes() {
  std::array<bool, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte)
    table[byte] = is_id_byte_rule(static_cast<char>(byte));
  return table;
}

constexpr std::array<bool, 256> kIdBytes = make_id_bytes();

bool is_id_byte(char c) {
  return kIdBytes[static_cast<unsigned char>(c)];
}

}  // namespace

namespace {

// The id form of `name`'s bytes, blanks at its ends included.
void append_id_bytes(std::string& out, std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  // Runs of id bytes are appended whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (is_id_byte(name[i])) continue;
    auto byte = static_cast<unsigned char>(name[i]);
    out.append(name.data() + run, i - run);
    const char escape[3] = {'.', kHex[byte >> 4], kHex[byte & 0x0F]};
    out.append(escape, 3);
    run = i + 1;
  }
  out.append(name.data() + run, name.size() - run);
}

// How many of the leading bytes of `name` have an id form of at most
// `most` bytes; `name.size()` when all have.
std::size_t id_form_head(std::string_view name, std::size_t most) {
  std::size_t size = 0;
  for (std::size_t at = 0; at < name.size(); ++at) {
    size += is_id_byte(name[at]) ? 1 : 3;
    if (size > most) return at;
  }
  return name.size();
}

}  // namespace

void append_id_part(std::string& out, std::string_view name) {
  append_id_bytes(out, trim_blanks(name));
}

std::size_t id_part_size(std::string_view name) {
  name = trim_blanks(name);
  std::size_t size = name.size();
  for (char c : name) {
    if (!is_id_byte(c)) size += 2;
  }
  return size;
}

bool has_long_id_form_of_long_name(std::string_view name) {
  while (!name.empty() && is_blank(name.front())) name.remove_prefix(1);
  // Only the blanks at its end are left out of the form.
  std::size_t head = id_form_head(name, kLongIdForm);
  return head < name.size() && !trim_blanks(name.substr(head)).empty();
}

void append_section_id_part_of_long_name(std::string& out, std::string_view name,
                                         std::uint32_t number) {
  if (!has_long_id_form_of_long_name(name)) return append_id_part(out, name);
  name = trim_blanks(name);
  append_id_bytes(out, name.substr(0, id_form_head(name, kIdFormHead)));
  out += ".q";
  out += std::to_string(number);
}

std::string id_part(std::string_view name) {
  std::string out;
  append_id_part(out, name);
  return out;
}

}  // namespace kestrafon
