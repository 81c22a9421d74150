// Suite bytes as HTML text: the windows-1252 reading of every byte as UTF-8,
// markup characters escaped, control characters as visible pictures; the id
// form of names; the classes of a verdict.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrafon {

// The HTML form of one input byte: at most 6 bytes ("&quot;"), stored in an
// 8-byte entry so that it is always copied as one block.
struct ByteForm {
  char bytes[7];
  unsigned char size;
};

// Indexed by the byte. Printable ASCII stands for itself, except the four
// markup characters < > & " (as entities); the tab stays a tab; every other
// control character below 0x20 and DEL become their control pictures
// (U+2400 to U+241F, U+2421), so that a lone CR or a form feed stays visible;
// 0x80 to 0xFF are read as windows-1252, whose five unassigned bytes 0x81,
// 0x8D, 0x8F, 0x90 and 0x9D become U+0081 and so on, so no byte is lost.
extern const std::array<ByteForm, 256> kByteForms;

// Room the escaped form of n bytes may take, counting the block copy of the
// last entry.
constexpr std::size_t kEscapeRoomPerByte = sizeof(ByteForm);

// True when none of the 8 bytes of `v` needs more than copying: each lies in
// 0x20..0x7E and is not one of < > & ". Exact for the whole word; the
// markup characters are paired up by one bit (< and > differ in 0x02,
// " and & in 0x04), so two compares cover the four.
inline bool plain_word(std::uint64_t v) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::uint64_t below_space = (v - kOnes * 0x20) & ~v;
  std::uint64_t above_tilde = (v + kOnes * 0x01) | v;
  std::uint64_t angle = (v | kOnes * 0x02) ^ (kOnes * '>');
  std::uint64_t quote_amp = (v | kOnes * 0x04) ^ (kOnes * '&');
  std::uint64_t angle_zero = (angle - kOnes) & ~angle;
  std::uint64_t quote_amp_zero = (quote_amp - kOnes) & ~quote_amp;
  return ((below_space | above_tilde | angle_zero | quote_amp_zero) & kHighs) == 0;
}

// Writes the HTML form of `text` at `out`, which must have room for
// kEscapeRoomPerByte * text.size() bytes, and returns the end of what it
// wrote. Inline: every text of the page passes here, and most of it is
// plain, copied eight bytes at a time.
inline char* escape_into(char* out, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (plain_word(word)) {
      std::memcpy(out, p, 8);
      out += 8;
      p += 8;
      continue;
    }
    for (const char* stop = p + 8; p != stop; ++p) {
      const ByteForm& form = kByteForms[static_cast<unsigned char>(*p)];
      std::memcpy(out, form.bytes, sizeof form);
      out += form.size;
    }
  }
  for (; p != end; ++p) {
    const ByteForm& form = kByteForms[static_cast<unsigned char>(*p)];
    std::memcpy(out, form.bytes, sizeof form);
    out += form.size;
  }
  return out;
}

// The HTML form of `text` appended to `out`.
void append_escaped(std::string& out, std::string_view text);
std::string escaped(std::string_view text);

// A name from outside the suite (a file name on the command line) for the
// page: UTF-8 when it is valid UTF-8, as file names on Linux normally are,
// else byte by byte as windows-1252; escaped and with control pictures like
// any suite text.
std::string escaped_name(std::string_view name);

// The id form of a name: blanks at either end dropped, ASCII letters,
// digits, '-' and '_' kept, every other byte written as '.' and two
// upper-case hex digits. Different names give different forms, and a form
// holds '.' only in front of a hex digit, so ids built from it can add
// parts of their own after a '.' and a lower-case letter.
void append_id_part(std::string& out, std::string_view name);
std::string id_part(std::string_view name);

// The classes of a verdict cell for the verdict text, blanks at either end
// not counted: "pass" for P or PASS, "fail" for F or FAIL, "inconc" for I or
// INCONC, each with " prelim" when in parentheses, such as "(PASS)"; empty
// for anything else.
std::string_view verdict_classes(std::string_view verdict);

}  // namespace kestrafon
