#include "html_text.h"

#include <array>

namespace kestrafon {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

// The code points of windows-1252's 0x80 to 0x9F; the five bytes it leaves
// unassigned are U+FFFD, since their own value would be a C1 control, which
// HTML's parser takes for an error.
constexpr std::uint32_t kCp1252High[32] = {
    0x20AC,       kReplacement, 0x201A, 0x0192, 0x201E, 0x2026,       0x2020, 0x2021,        //
    0x02C6,       0x2030,       0x0160, 0x2039, 0x0152, kReplacement, 0x017D, kReplacement,  //
    kReplacement, 0x2018,       0x2019, 0x201C, 0x201D, 0x2022,       0x2013, 0x2014,        //
    0x02DC,       0x2122,       0x0161, 0x203A, 0x0153, kReplacement, 0x017E, 0x0178,
};

// Code points a page's text never holds: C1 controls, noncharacters, the
// controls of bidirectional text (which would reorder what follows them)
// and the byte order mark.
constexpr bool is_hidden_code_point(std::uint32_t code) {
  if (code >= 0x80 && code <= 0x9F) return true;
  if (code >= 0xFDD0 && code <= 0xFDEF) return true;
  if ((code & 0xFFFE) == 0xFFFE) return true;  // U+xFFFE and U+xFFFF of every plane
  if (code == 0x061C || code == 0x200E || code == 0x200F || code == 0xFEFF) return true;
  return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

constexpr ByteForm utf8_form(std::uint32_t code) {
  ByteForm form{};
  if (code < 0x80) {
    form.bytes[0] = static_cast<char>(code);
    form.size = 1;
  } else if (code < 0x800) {
    form.bytes[0] = static_cast<char>(0xC0 | (code >> 6));
    form.bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
    form.size = 2;
  } else {
    form.bytes[0] = static_cast<char>(0xE0 | (code >> 12));
    form.bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    form.bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
    form.size = 3;
  }
  return form;
}

constexpr ByteForm text_form(const char* text) {
  ByteForm form{};
  while (text[form.size] != '\0') {
    form.bytes[form.size] = text[form.size];
    ++form.size;
  }
  return form;
}

// The code point a byte stands for on the page, markup characters aside.
constexpr std::uint32_t shown_code_point(unsigned byte) {
  if (byte == '\t') return byte;
  if (byte < 0x20) return 0x2400 + byte;  // control pictures
  if (byte == 0x7F) return 0x2421;        // SYMBOL FOR DELETE
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
  return byte;  // ASCII, and Latin-1 from 0xA0 on
}

constexpr ByteForm byte_form(unsigned byte) {
  switch (byte) {
    case '<':
      return text_form("&lt;");
    case '>':
      return text_form("&gt;");
    case '&':
      return text_form("&amp;");
    case '"':
      return text_form("&quot;");
    default:
      return utf8_form(shown_code_point(byte));
  }
}

constexpr std::array<ByteForm, 256> make_byte_forms() {
  std::array<ByteForm, 256> forms{};
  for (unsigned byte = 0; byte < 256; ++byte) forms[byte] = byte_form(byte);
  return forms;
}

// The code point of the valid UTF-8 sequence of `size` bytes at the start
// of `s`.
std::uint32_t code_point(std::string_view s, std::size_t size) {
  auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i]));
  };
  if (size == 1) return byte(0);
  std::uint32_t code = byte(0) & (0x7FU >> size);
  for (std::size_t i = 1; i < size; ++i) code = (code << 6) | (byte(i) & 0x3FU);
  return code;
}

// The length of the valid UTF-8 sequence at the start of `s` (1 to 4), or 0.
// Overlong forms, surrogates and code points beyond U+10FFFF are not valid.
std::size_t utf8_sequence(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (size == 0 || lead > 0xF4 || s.size() < size) return 0;
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
  if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
  if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
  if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // beyond U+10FFFF
  return size;
}

bool is_valid_utf8(std::string_view s) {
  while (!s.empty()) {
    std::size_t size = utf8_sequence(s);
    if (size == 0) return false;
    s.remove_prefix(size);
  }
  return true;
}

}  // namespace

// Built by the compiler: constant-initialised, so ready before any code runs.
extern const std::array<ByteForm, 256> kByteForms = make_byte_forms();

void append_escaped(std::string& out, std::string_view text) {
  std::size_t old_size = out.size();
  out.resize(old_size + kEscapeRoomPerByte * text.size());
  char* end = escape_into(&out[old_size], text);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string escaped(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

std::string escaped_name(std::string_view name) {
  if (!is_valid_utf8(name)) return escaped(name);
  std::string out;
  while (!name.empty()) {
    std::size_t size = utf8_sequence(name);
    if (size == 1) {
      append_escaped(out, name.substr(0, 1));
    } else if (is_hidden_code_point(code_point(name, size))) {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else {
      out.append(name.data(), size);
    }
    name.remove_prefix(size);
  }
  return out;
}

}  // namespace kestrafon
