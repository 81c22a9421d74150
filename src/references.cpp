/*
 * Finds the marks in one text that refer to other names, and cuts out the names. A caller starts a
 * MarkSearch, then alternates next_mark, which reports a mark and its name, with resume_search,
 * which moves the search on by whether the caller found that name defined. Without the second step
 * next_mark would report the same arrow or GOTO again. Names that tests and headers define are cut
 * by separate functions that need no search.
 */
#include "references.h"

#include <array>
#include <cstring>

namespace kestrafon {

namespace {

constexpr bool ends_name_rule(char c) {
  // Unsigned, so that bytes from 0x80 up count as name bytes even where char is signed, rather
  // than pass for control bytes.
  auto byte = static_cast<unsigned char>(c);
  if (byte <= 0x20 || byte == 0x7F) return true;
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

constexpr std::array<bool, 256> make_ends_name() {
  std::array<bool, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) table[byte] = ends_name_rule(static_cast<char>(byte));
  return table;
}

constexpr std::array<bool, 256> kEndsName = make_ends_name();

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && is_name_blank(text[at])) ++at;
  return at;
}

// The end of the name that starts at `at`, from the kept run when `at` lies
// inside it.
std::size_t name_end(MarkSearch& search, std::size_t at) {
  // No byte inside the run ends a name, so a start within it shares its end: with a run from 5 to
  // 10, a name at 8 ends at 10 unscanned.
  if (at >= search.run_start && at < search.run_end) return search.run_end;
  std::size_t end = at;
  while (end < search.text.size() && !ends_name(search.text[end])) ++end;
  // An empty name leaves the kept run as it was.
  if (end > at) {
    search.run_start = at;
    search.run_end = end;
  }
  return end;
}

void set_name(MarkSearch& search, Mark& mark, std::size_t after_mark) {
  std::size_t at = skip_blanks(search.text, after_mark);
  mark.name_at = at;
  mark.name_size = name_end(search, at) - at;
}

// The first "->" or GOTO word at or after `from`: npos when none.
std::size_t find_goto_mark(std::string_view text, std::size_t from, MarkKind& kind) {
  for (std::size_t at = find_mark_start(text, from); at < text.size();
       at = find_mark_start(text, at + 1)) {
    char c = text[at];
    if (c == '-') {
      if (at + 1 < text.size() && text[at + 1] == '>') {
        kind = MarkKind::arrow;
        return at;
      }
    } else if (c == 'G') {
      // The blank after the word must exist, so a text that stops right after GOTO holds no mark
      // there.
      if (at + 4 < text.size() && text.compare(at, 4, "GOTO") == 0 && is_name_blank(text[at + 4]) &&
          (at == 0 || !is_word_byte(text[at - 1]))) {
        kind = MarkKind::goto_word;
        return at;
      }
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::size_t find_mark_start_plain(std::string_view text, std::size_t from) {
  for (std::size_t at = from; at < text.size(); ++at) {
    if (text[at] == '-' || text[at] == 'G') return at;
  }
  return std::string_view::npos;
}

bool ends_name(char c) {
  return kEndsName[static_cast<unsigned char>(c)];
}

std::string_view defined_test_name(std::string_view id_text) {
  std::size_t paren = id_text.find('(');
  if (paren != std::string_view::npos) {
    // A line break needs no dropping here, as the cut removes all from the parenthesis on: "T1
    // (x)" gives "T1".
    id_text = id_text.substr(0, paren);
  } else if (!id_text.empty() && id_text.back() == '\n') {
    id_text.remove_suffix(1);
  }
  return trim_name_blanks(id_text);
}

std::string_view first_name(std::string_view text) {
  std::size_t start = skip_blanks(text, 0);
  std::size_t end = start;
  while (end < text.size() && !ends_name(text[end])) ++end;
  return text.substr(start, end - start);
}

MarkSearch start_mark_search(std::string_view text, bool may_attach) {
  MarkSearch search;
  search.text = text;
  search.may_attach = may_attach;
  return search;
}

bool next_mark(MarkSearch& search, Mark& mark) {
  std::string_view text = search.text;
  if (search.may_attach) {
    search.may_attach = false;
    std::size_t at = skip_blanks(text, 0);
    if (at < text.size() && text[at] == '+') {
      mark.kind = MarkKind::attach;
      mark.at = at;
      set_name(search, mark, at + 1);
      return true;
    }
  }
  MarkKind kind = MarkKind::arrow;
  std::size_t at = find_goto_mark(text, search.from, kind);
  if (at == std::string_view::npos) {
    // Further calls then find nothing at once.
    search.from = text.size();
    return false;
  }
  mark.kind = kind;
  mark.at = at;
  // Two bytes for the arrow; five for GOTO and the blank already checked after it.
  set_name(search, mark, at + (kind == MarkKind::arrow ? 2 : 5));
  return true;
}

void resume_search(MarkSearch& search, const Mark& mark, bool defined) {
  if (defined) {
    search.from = mark.name_at + mark.name_size;
  } else {
    // In "GOTO X->L1" with "X->L1" undefined, the search restarts at 2, inside the word, and finds
    // the arrow at 6.
    search.from = mark.at + (mark.kind == MarkKind::attach ? 1 : 2);
  }
}

}  // namespace kestrafon
