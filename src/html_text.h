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

#include "byte_masks.h"
#include "inlining.h"

namespace kestrafon {

// A space or a tab: the blanks around names, titles and verdicts.
inline bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// `s` without the blanks at its two ends.
inline std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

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
// 0x8D, 0x8F, 0x90 and 0x9D become U+FFFD, the replacement character: their
// own values would be C1 controls, which HTML does not allow in a text.
extern const std::array<ByteForm, 256> kByteForms;

// Room the escaped form of n bytes may take, counting the block copy of the
// last entry.
constexpr std::size_t kEscapeRoomPerByte = sizeof(ByteForm);

// The plain rule: each byte of [p, end) as its entry of kByteForms, copied
// as one block. Writes at `out`, which must have room for kEscapeRoomPerByte
// bytes per byte, and returns the end of what it wrote.
inline char* escape_bytes_into(char* out, const char* p, const char* end) {
  for (; p != end; ++p) {
    const ByteForm& form = kByteForms[static_cast<unsigned char>(*p)];
    std::memcpy(out, form.bytes, sizeof form);
    out += form.size;
  }
  return out;
}

// Bit i set when byte i of `v` needs no more than copying: it lies in 0x20
// to 0x7E and is not one of < > & ". The markup characters are paired up by
// one bit (< and > differ in 0x02, " and & in 0x04), so two compares cover
// the four.
inline unsigned plain_bytes(masks::Bytes16 v) {
  using namespace masks;
  Bytes16 printable = and_bytes(greater_signed(v, splat(0x1F)),
                                less_signed(v, splat(0x7F)));  // signed: not 0x80 up
  Bytes16 angle = equal(or_bytes(v, splat(0x02)), splat('>'));
  Bytes16 quote_amp = equal(or_bytes(v, splat(0x04)), splat('&'));
  return movemask(and_not(printable, or_bytes(angle, quote_amp)));
}

// escape_into for a text of fewer than 16 bytes: one of 4 to 15 bytes as
// two overlapping halves, written as themselves when both are plain.
inline char* escape_short_into(char* out, const char* p, const char* end) {
  auto size = static_cast<std::size_t>(end - p);
  if (size >= 8) {
    masks::Bytes16 halves = masks::load_halves(p, end - 8);
    if (plain_bytes(halves) != 0xFFFF) return escape_bytes_into(out, p, end);
    masks::store_low_half(out, halves);
    masks::store_high_half(out + size - 8, halves);
    return out + size;
  }
  if (size >= 4) {
    std::uint32_t head = load4(p);
    std::uint32_t tail = load4(end - 4);
    if ((plain_bytes(masks::from_words4(head, tail)) & 0xFF) != 0xFF) {
      return escape_bytes_into(out, p, end);
    }
    store4(out, head);
    store4(out + size - 4, tail);
    return out + size;
  }
  return escape_bytes_into(out, p, end);
}

// Writes the HTML form of `text` at `out`, which must have room for
// kEscapeRoomPerByte * text.size() bytes, and returns the end of what it
// wrote: the bytes as escape_bytes_into writes them, with a fast path for
// plain runs, since a plain byte's form is the byte itself. It copies 16
// bytes at a time up to the first byte that is not plain, which takes the
// plain rule; the last bytes as the 16 that end with them, stored over those
// before when all 16 are plain (written as themselves, then); shorter texts
// as escape_short_into does. Inline: every text of the page passes here.
KESTRAFON_ALWAYS_INLINE char* escape_into(char* out, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  if (text.size() < 16) return escape_short_into(out, p, end);
  while (end - p >= 16) {
    masks::Bytes16 v = masks::load16(p);
    unsigned plain = plain_bytes(v);
    masks::store16(out, v);  // room: 16 bytes to go at least
    if (plain == 0xFFFF) {
      out += 16;
      p += 16;
      continue;
    }
    std::size_t run = lowest_bit(~plain);  // the plain bytes before
    out = escape_bytes_into(out + run, p + run, p + run + 1);
    p += run + 1;
  }
  if (p == end) return out;
  masks::Bytes16 last = masks::load16(end - 16);
  if (plain_bytes(last) != 0xFFFF) return escape_bytes_into(out, p, end);
  auto behind = static_cast<std::size_t>(p - (end - 16));
  masks::store16(out - behind, last);
  return out + (end - p);
}

// The HTML form of `text` appended to `out`.
void append_escaped(std::string& out, std::string_view text);
std::string escaped(std::string_view text);

// A name from outside the suite (a file name on the command line) for the
// page: UTF-8 when it is valid UTF-8, as file names on Linux normally are,
// else byte by byte as windows-1252; escaped and with control pictures like
// any suite text. A C1 control, a noncharacter (U+FDD0 to U+FDEF, U+xFFFE,
// U+xFFFF), a bidirectional control (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) or U+FEFF in it becomes U+FFFD.
std::string escaped_name(std::string_view name);

}  // namespace kestrafon
