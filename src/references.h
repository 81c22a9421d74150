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

namespace kestrafon {

// Space and tab: the only bytes trimmed from names.
inline bool is_name_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim_name_blanks(std::string_view text);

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
std::string_view label_name(std::string_view label_text);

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
// "G"; npos when there is none. The plain rule, byte by byte, and its fast
// twin, which looks at 16 bytes at a time (byte_masks.h) and reads no byte
// outside the text.
std::size_t find_mark_start_plain(std::string_view text, std::size_t from);
std::size_t find_mark_start(std::string_view text, std::size_t from);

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
bool may_hold_mark(std::string_view text, bool may_attach);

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
