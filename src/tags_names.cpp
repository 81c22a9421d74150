#include "tags_names.h"

namespace kestrafon {

namespace {

bool is_control(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool ends_word(char c) {
  if (c == ' ' || is_control(c)) return true;
  switch (c) {
    case '(':
    case ')':
    case '[':
    case ']':
    case ',':
    case ';':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string_view trim_tags_blanks(std::string_view s) {
  while (!s.empty() && is_tags_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_tags_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view defined_name(std::string_view id_text) {
  std::size_t paren = id_text.find('(');
  if (paren != std::string_view::npos) {
    id_text = id_text.substr(0, paren);
  } else if (!id_text.empty() && id_text.back() == '\n') {
    id_text.remove_suffix(1);
  }
  return trim_tags_blanks(id_text);
}

std::string_view first_word(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && is_tags_blank(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && !ends_word(text[end])) ++end;
  return text.substr(start, end - start);
}

bool holds_control_byte(std::string_view name) {
  for (char c : name) {
    if (is_control(c)) return true;
  }
  return false;
}

}  // namespace kestrafon
