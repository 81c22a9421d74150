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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Bit i set when byte i of `v` is plain (see plain_word).
inline unsigned plain_bytes(__m128i v) {
  __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)),
                                    _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));  // signed: not 0x80 up
  __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x02)), _mm_set1_epi8('>'));
  __m128i quote_amp = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x04)), _mm_set1_epi8('&'));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_andnot_si128(_mm_or_si128(angle, quote_amp), printable)));
}
#endif

// Writes the HTML form of `text` at `out`, which must have room for
// kEscapeRoomPerByte * text.size() bytes, and returns the end of what it
// wrote: the bytes as escape_bytes_into writes them, with a fast path for
// plain runs, since a plain byte's form is the byte itself. With SSE2 it
// copies 16 bytes at a time up to the first byte that is not plain, which
// takes the plain rule; the last bytes as the 16 that end with them, stored
// over those before when all 16 are plain (written as themselves, then);
// texts of 4 to 15 bytes as two overlapping halves. Without SSE2, eight bytes
// at a time. Inline: every text of the page passes here.
inline char* escape_into(char* out, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
#if defined(__SSE2__)
  std::size_t size = text.size();
  if (size < 16) {
    if (size >= 8) {
      __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(end - 8));
      if (plain_bytes(_mm_unpacklo_epi64(head, tail)) != 0xFFFF) {
        return escape_bytes_into(out, p, end);
      }
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), head);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size - 8), tail);
      return out + size;
    }
    if (size >= 4) {
      std::uint32_t head;
      std::uint32_t tail;
      std::memcpy(&head, p, 4);
      std::memcpy(&tail, end - 4, 4);
      __m128i v = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(head)),
                                     _mm_cvtsi32_si128(static_cast<int>(tail)));
      if ((plain_bytes(v) & 0xFF) != 0xFF) return escape_bytes_into(out, p, end);
      std::memcpy(out, &head, 4);
      std::memcpy(out + size - 4, &tail, 4);
      return out + size;
    }
    return escape_bytes_into(out, p, end);
  }
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned plain = plain_bytes(v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);  // room: 16 bytes to go at least
    if (plain == 0xFFFF) {
      out += 16;
      p += 16;
      continue;
    }
    auto run = static_cast<std::size_t>(__builtin_ctz(~plain));  // the plain bytes before
    out = escape_bytes_into(out + run, p + run, p + run + 1);
    p += run + 1;
  }
  if (p == end) return out;
  __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
  if (plain_bytes(last) != 0xFFFF) return escape_bytes_into(out, p, end);
  std::size_t behind = static_cast<std::size_t>(p - (end - 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out - behind), last);
  return out + (end - p);
#else
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (plain_word(word)) {
      std::memcpy(out, p, 8);
      out += 8;
      p += 8;
      continue;
    }
    out = escape_bytes_into(out, p, p + 8);
    p += 8;
  }
  return escape_bytes_into(out, p, end);
#endif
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

// The id form of a name: blanks at either end dropped, ASCII letters,
// digits, '-' and '_' kept, every other byte written as '.' and two
// upper-case hex digits. Different names give different forms, and a form
// holds '.' only in front of a hex digit, so ids built from it can add
// parts of their own after a '.' and a lower-case letter.
void append_id_part(std::string& out, std::string_view name);
// The size of the id form of `name`.
std::size_t id_part_size(std::string_view name);
std::string id_part(std::string_view name);

// The classes of a verdict cell for the verdict text, blanks at either end
// not counted: "pass" for P or PASS, "fail" for F or FAIL, "inconc" for I or
// INCONC, each with " prelim" when in parentheses, such as "(PASS)"; empty
// for anything else. The plain rule is verdict_classes_plain; verdict_classes
// tells the verdicts without blanks first.
std::string_view verdict_classes(std::string_view verdict);
std::string_view verdict_classes_plain(std::string_view verdict);

}  // namespace kestrafon
