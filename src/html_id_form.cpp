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

void append_id_part(std::string& out, std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  name = trim_blanks(name);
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

std::size_t id_part_size(std::string_view name) {
  name = trim_blanks(name);
  std::size_t size = name.size();
  for (char c : name) {
    if (!is_id_byte(c)) size += 2;
  }
  return size;
}

std::string id_part(std::string_view name) {
  std::string out;
  append_id_part(out, name);
  return out;
}

}  // namespace kestrafon
