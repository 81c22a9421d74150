// The references of a behaviour text and the names they are compared with:
// attaches ("+NAME"), GOTOs ("-> LABEL", "GOTO LABEL"), and the names that
// tests, local trees and labels define. One set of rules for every program
// that resolves references, so that what one calls undefined another does
// not link. Nothing here keeps state beyond one text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "byte_masks.h"

namespace kestrafon {

// Space and tab: the only bytes trimmed from names.
inline bool is_name_blank(char c) {
  return c == ' ' || c == '\t';
}

// Inline, as every verdict and label of a suite passes here.
inline std::string_view trim_name_blanks(std::string_view text) {
  while (!text.empty() && is_name_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_name_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Where a name after its mark ends: a blank, a control byte (below 0x20),
// DEL, or one of ( ) [ ] , ;
bool ends_name(char c);

// The name a test's id text defines: the text before its first "(" (or
// without its line break), blanks trimmed.
std::string_view defined_test_name(std::string_view id_text);

// The first word of a text, blanks before it dropped, up to the first byte
// that ends a name: a local tree's name in its header text.
std::string_view first_name(std::string_view text);

// A label's name: its text with blanks trimmed (a CR stays).
inline std::string_view label_name(std::string_view label_text) {
  return trim_name_blanks(label_text);
}

// Names compared exactly; ordered by length first, so that a look-up
// compares the bytes of keys of its own length only, and a long name in a
// text costs one compare of its bytes however many names the map holds.
struct NameOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  }
};

// The first byte at or after `from` that may begin a GOTO mark, a "-" or a
// "G"; npos when there is none: the plain rule, byte by byte.
std::size_t find_mark_start_plain(std::string_view text, std::size_t from);

// The bits of the bytes of `v` that may begin a GOTO mark.
inline unsigned mark_start_bits(masks::Bytes16 v) {
  return masks::movemask(
      masks::or_bytes(masks::equal(v, masks::splat('-')), masks::equal(v, masks::splat('G'))));
}

// The first place at or after `from` (at most 16) in `places`, a bit for
// each byte of a text: npos when there is none.
inline std::size_t first_place(unsigned places, std::size_t from) {
  places &= ~0U << from;
  return places != 0 ? lowest_bit(places) : std::string_view::npos;
}

// The fast twin of find_mark_start_plain, inline as every row's text passes
// here: 16 bytes at a time over the byte-mask layer, the last ones as the
// 16 that end with them; a shorter text as two halves that overlap (its
// first and last 8 or 4 bytes). It reads no byte outside the text.
inline std::size_t find_mark_start(std::string_view text, std::size_t from) {
  const std::size_t size = text.size();
  const char* p = text.data();
  if (size < 16) {
    if (from >= size) return std::string_view::npos;
    if (size >= 8) {
      unsigned bits = mark_start_bits(masks::load_halves(p, p + size - 8));
      return first_place((bits & 0xFFU) | (bits >> 8U << (size - 8)), from);
    }
    if (size >= 4) {
      unsigned bits = mark_start_bits(masks::from_words4(load4(p), load4(p + size - 4)));
      return first_place((bits & 0xFU) | ((bits >> 4U & 0xFU) << (size - 4)), from);
    }
    return find_mark_start_plain(text, from);
  }
  std::size_t at = from;
  for (; at + 16 <= size; at += 16) {
    unsigned bits = mark_start_bits(masks::load16(p + at));
    if (bits != 0) return at + lowest_bit(bits);
  }
  if (at >= size) return std::string_view::npos;
  unsigned bits = mark_start_bits(masks::load16(p + size - 16)) >> (at - (size - 16));
  return bits != 0 ? at + lowest_bit(bits) : std::string_view::npos;
}

enum class MarkKind { attach, arrow, goto_word };

// One mark in a text: the mark's first byte and the name after it (which
// may be empty: a mark without a name is no reference).
struct Mark {
  MarkKind kind = MarkKind::attach;
  std::size_t at = 0;
  std::size_t name_at = 0;
  std::size_t name_size = 0;
};

// A search for the marks of one text, from its start. `run_start` and
// `run_end` keep the latest run of name bytes, so that a name found again
// inside it (after an undefined one, see resume_search) costs no second
// scan: the search is linear in the text whatever its marks.
struct MarkSearch {
  std::string_view text;
  std::size_t from = 0;
  bool may_attach = false;  // the text is a statement's: "+" may begin it
  std::size_t run_start = 0;
  std::size_t run_end = 0;
};

MarkSearch start_mark_search(std::string_view text, bool may_attach);

// Whether next_mark may find a mark in `text`: false when it holds no "-"
// and no "G" and, when `may_attach`, does not begin with "+" after blanks.
// Most texts hold none, and this is all they cost.
inline bool may_hold_mark(std::string_view text, bool may_attach) {
  if (find_mark_start(text, 0) != std::string_view::npos) return true;
  if (!may_attach) return false;
  std::size_t at = 0;
  while (at < text.size() && is_name_blank(text[at])) ++at;
  return at < text.size() && text[at] == '+';
}

// The next mark at or after the search's place: an attach when the text
// begins, after blanks, with "+" (blanks may follow it) and `may_attach`;
// "->" anywhere; the word "GOTO" in upper case, not after a letter, digit or
// "_", followed by a blank. False when there is none.
bool next_mark(MarkSearch& search, Mark& mark);

// Where the search goes on after `mark`: right after the name when it names
// something (`defined`), else right after the mark, so that "GOTO X->L1"
// finds "->L1" when "X->L1" names nothing.
void resume_search(MarkSearch& search, const Mark& mark, bool defined);

}  // namespace kestrafon
