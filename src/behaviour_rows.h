// The lines of a behaviour tree: statement rows, continuation rows, header
// rows, and the constraint and verdict annotations.
//
// The handlers are templates over the output type, written through the
// operations listed in output.h; the walk instantiates them for its output.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "blank_runs.h"
#include "inlining.h"
#include "line_reader.h"
#include "output.h"
#include "tags.h"

namespace kestrafon {

// What the rows remember from one line to the next. It is carried from one
// test to the next: only the walk's begin tag of a test resets the number,
// and the level of the latest statement row is also that of the walk's
// heading continuation rows.
struct RowState {
  std::int64_t statement_number = 0;
  bool has_label = false;
  std::string label;
  bool statement_open = false;
  int indent_level = 0;
  // Where `label` stands, kept only for an output that asks (output.h).
  SourcePlace label_place;
};

// The number between the brackets of a "$Line" line, read as atoi reads it
// but saturated to the int range: the digits after the last "[" that comes
// before the first "]". 0 when there is no such "[" or no "]".
int indentation_level(std::string_view line);

// What follows the first "]" of the line; without any "]", the line after
// the five characters of the "$Line" tag (`line` starts at its "$" then).
std::string_view statement_text(std::string_view stripped_line);

// Keeps the label of a "$LabelId" line longer than nine characters; the
// line's storage is taken over when `carry` holds it (see LineSource).
void set_label(RowState& rows, std::string_view tagged, std::string* carry);

// Counts the statement of a "$Line" line, opens it, sets its level and
// returns its text. `tagged` is the line from its "$" on. The plain rule:
// indentation_level and statement_text.
std::string_view start_statement(RowState& rows, std::string_view line, std::string_view tagged);

// The same, inline, for a line handed out by the reader (see
// starts_with_tag): "$Line [N]" and "$Line [NN]", which are nearly all
// statement lines of real trees, are read from fixed places. The blanks in
// front of the tag and the tag hold no bracket, so the general rule gives
// the same level and text for them.
inline std::string_view start_statement_fast(RowState& rows, std::string_view line,
                                             std::string_view tagged) {
  const char* p = tagged.data();
  unsigned d1 = static_cast<unsigned char>(p[7]) - unsigned{'0'};
  // " [" after the tag as one 2-byte compare.
  std::uint16_t open;
  std::memcpy(&open, p + 5, 2);
  if (open == (unsigned{' '} | unsigned{'['} << 8) && d1 <= 9) {
    std::size_t close = 8;
    unsigned level = d1;
    unsigned d2 = static_cast<unsigned char>(p[8]) - unsigned{'0'};
    if (d2 <= 9) {
      level = d1 * 10 + d2;
      close = 9;
    }
    if (p[close] == ']') {
      ++rows.statement_number;
      rows.statement_open = true;
      rows.indent_level = static_cast<int>(level);
      // The byte at the view's end is no "]", so `close` lies inside it and
      // the text needs no bounds check; before an LF at the end stands the
      // "]" itself when the text is empty.
      std::size_t end = tagged.size() - (p[tagged.size() - 1] == '\n' ? 1 : 0);
      return std::string_view(p + close + 1, end - close - 1);
    }
  }
  return start_statement(rows, line, tagged);
}

// The handlers of handle_in_test_line, one per kind of line; `tagged` is the
// line from its "$" on, and `source` is the line's, for the places of its
// texts when the output asks for them (output.h). They are small, and the
// walk runs them for nearly every line.

template <class Out>
inline void handle_label_line(RowState& rows, const LineSource& source, std::string_view tagged,
                              const Out&) {
  rows.has_label = true;
  // "$LabelId", one separator, then the label; most label lines have none.
  if (tagged.size() > 9) {
    if constexpr (Asks<Out>::label_places) rows.label_place = place_in(source, tagged.substr(9));
    set_label(rows, tagged, source.carry);
  }
}

template <class Out>
void handle_header_line(const LineSource& source, std::string_view tagged, Out& out) {
  // "$Header", one separator, then the text with its line break.
  std::string_view text = tagged.substr(tagged.size() > 8 ? 8 : tagged.size());
  if constexpr (Asks<Out>::places) place_next_piece(out, place_in(source, text));
  write_header_row(out, tagged.size() > 8 ? text : std::string_view());
}

template <class Out>
KESTRAFON_ALWAYS_INLINE void handle_statement_line(RowState& rows, const LineSource& source,
                                                   std::string_view line, std::string_view tagged,
                                                   Out& out) {
  std::string_view text = start_statement_fast(rows, line, tagged);
  std::string_view label = rows.has_label ? std::string_view(rows.label) : std::string_view();
  if constexpr (Asks<Out>::label_places) {
    if (!label.empty()) place_label(out, rows.label_place);
  }
  if constexpr (Asks<Out>::places) place_next_piece(out, place_in(source, text));
  write_statement_row(out, rows.statement_number, label, rows.indent_level, text);
}

template <class Out>
inline void handle_verdict_line(RowState& rows, const LineSource& source, std::string_view tagged,
                                Out& out) {
  // "$VerdictId", one separator, then the verdict: P, F and I count too.
  // Most verdict lines are bare, which the length alone tells.
  if (tagged.size() > 11) {
    std::string_view stripped = strip_line_break(tagged);
    if (stripped.size() > 11) {
      if constexpr (Asks<Out>::places) place_next_piece(out, place_in(source, stripped.substr(11)));
      write_verdict(out, stripped.substr(11));
    }
  }
  rows.statement_open = false;
}

template <class Out>
inline void handle_constraint_line(RowState& rows, const LineSource& source,
                                   std::string_view tagged, Out& out) {
  // "$Cref", one separator, then the constraint reference. A bare line is
  // told by the length alone.
  if (tagged.size() > 6) {
    std::string_view stripped = strip_line_break(tagged);
    if (stripped.size() > 6) {
      if constexpr (Asks<Out>::places) place_next_piece(out, place_in(source, stripped.substr(6)));
      write_constraint(out, stripped.substr(6));
    }
  }
  rows.statement_open = false;
}

// A line that continues the open statement. `blanks`: those in front of a
// line read in parts, which `line` then starts after. The row's text is the
// whole line, its blanks included.
template <class Out>
void handle_continuation_line(RowState& rows, const LineSource& source, std::string_view line,
                              const BlankRuns* blanks, Out& out) {
  if constexpr (Asks<Out>::places) place_next_piece(out, SourcePlace{source.number, 0});
  if (blanks != nullptr) {
    write_continuation_row(out, rows.indent_level, *blanks, strip_line_break(line));
  } else {
    write_continuation_row(out, rows.indent_level, strip_line_break(line));
  }
}

// The action of a row line by its tag, one for each row tag of kTagTable:
// every dispatcher below ends here. Tag::comment and Tag::none are any
// other line, a continuation of the open statement. `t` is the line's
// tag_view; `blanks` is null but for a line read in parts (see
// ReadStatus::parts).
template <Tag kTag, class Out>
KESTRAFON_ALWAYS_INLINE void act_on_row_line(RowState& rows, const LineSource& source,
                                             std::string_view line, std::string_view t,
                                             const BlankRuns* blanks, Out& out) {
  if constexpr (kTag == Tag::statement) {
    handle_statement_line(rows, source, line, t, out);
  } else if constexpr (kTag == Tag::behaviour_line) {
    rows.has_label = false;
    if (!rows.label.empty()) rows.label.clear();  // it is empty nearly always
  } else if constexpr (kTag == Tag::label) {
    handle_label_line(rows, source, t, out);
  } else if constexpr (kTag == Tag::constraint) {
    handle_constraint_line(rows, source, t, out);
  } else if constexpr (kTag == Tag::verdict) {
    handle_verdict_line(rows, source, t, out);
  } else if constexpr (kTag == Tag::end_behaviour_line) {
    rows.statement_open = false;
  } else if constexpr (kTag == Tag::header) {
    handle_header_line(source, t, out);
  } else {
    static_assert(kTag == Tag::comment || kTag == Tag::none, "a tag of the rows has an action");
    if (rows.statement_open) handle_continuation_line(rows, source, line, blanks, out);
  }
}

// Whether the action of a row line may write: the walk tests for a failed
// write only after those.
constexpr bool row_action_writes(Tag tag) {
  return tag != Tag::behaviour_line && tag != Tag::label && tag != Tag::end_behaviour_line;
}

// The rows' tag of a line by the plain rule (kTagTable row by row, with
// has_tag), or Tag::none.
inline Tag row_tag_plain(std::string_view t) {
  return tag_of_plain(t, TagHandler::rows);
}

// The table's row tags whose letter after the "$" is `letter`, tried in the
// table's order on a line handed out by the reader (see TagWords), each
// with its word compares; `take` is called with the first tag that begins
// the line, as a constant. False when none does.
template <std::size_t I, class Take>
KESTRAFON_ALWAYS_INLINE bool with_row_tag_at(std::string_view t, char letter, Take& take) {
  constexpr TagRow kRow = kTagTable[I];
  if constexpr (kRow.handler == TagHandler::rows) {
    if (letter == kRow.text[1] && starts_with<kRow.tag>(t)) {
      take(std::integral_constant<Tag, kRow.tag>());
      return true;
    }
  }
  return false;
}

template <class Take, std::size_t... I>
KESTRAFON_ALWAYS_INLINE bool with_row_tag(std::string_view t, char letter, Take& take,
                                          std::index_sequence<I...>) {
  return (with_row_tag_at<I>(t, letter, take) || ...);
}

template <class Take>
KESTRAFON_ALWAYS_INLINE bool with_row_tag(std::string_view t, Take&& take) {
  const char* p = t.data();  // the bytes behind an empty view are readable too
  if (p[0] != '$') return false;
  return with_row_tag(t, p[1], take, std::make_index_sequence<kTagCount>());
}

// The fast twin of row_tag_plain for a line handed out by the reader: the
// letter after the "$" picks the tags that may begin it, which one to three
// word compares then check whole, where has_tag makes a memcmp call
// (bench/README.md). Both are made from kTagTable.
inline Tag row_tag_fast(std::string_view t) {
  Tag tag = Tag::none;
  with_row_tag(t, [&](auto kTag) { tag = kTag; });
  return tag;
}

// One action by a tag known only when the walk runs.
template <class Out>
inline void act_on_row_line(RowState& rows, Tag tag, const LineSource& source,
                            std::string_view line, std::string_view t, const BlankRuns* blanks,
                            Out& out) {
  switch (tag) {
    case Tag::statement:
      return act_on_row_line<Tag::statement>(rows, source, line, t, blanks, out);
    case Tag::behaviour_line:
      return act_on_row_line<Tag::behaviour_line>(rows, source, line, t, blanks, out);
    case Tag::label:
      return act_on_row_line<Tag::label>(rows, source, line, t, blanks, out);
    case Tag::constraint:
      return act_on_row_line<Tag::constraint>(rows, source, line, t, blanks, out);
    case Tag::verdict:
      return act_on_row_line<Tag::verdict>(rows, source, line, t, blanks, out);
    case Tag::end_behaviour_line:
      return act_on_row_line<Tag::end_behaviour_line>(rows, source, line, t, blanks, out);
    case Tag::header:
      return act_on_row_line<Tag::header>(rows, source, line, t, blanks, out);
    default:
      return act_on_row_line<Tag::none>(rows, source, line, t, blanks, out);
  }
}

// What take_tree_line_fast did with a line.
enum class TreeLine {
  other,    // no tag of the rows': the walk's general step handles the line
  silent,   // only the rows' state changed
  written,  // a row or an annotation may have gone to the output
};

// The walk's in-test loop takes the lines of a behaviour tree here first:
// the rows' own tags, which are nearly all lines of a test (bench/README.md
// has the mix). The tags are tried as row_tag_fast tries them and the
// action is called from the same place, so there is no tag handed on to a
// second dispatch, and the caller tests for a failed write only after the
// lines that wrote. Any other line (the walk's tags, an untagged one, a tag
// cut short) is left to the general step. The fast twin of
// take_row_line_plain, which the tests hold it to.
template <class Out>
KESTRAFON_ALWAYS_INLINE TreeLine take_tree_line_fast(RowState& rows, std::string_view line,
                                                     std::string_view t, Out& out) {
  static_assert(!Asks<Out>::test_line_events,
                "the walk for an output that asks for a test's events takes the plain steps");
  TreeLine done = TreeLine::other;
  with_row_tag(t, [&](auto kTag) {
    act_on_row_line<kTag()>(rows, LineSource(), line, t, nullptr, out);
    done = row_action_writes(kTag()) ? TreeLine::written : TreeLine::silent;
  });
  return done;
}

// A bare line of kTag (see TagRow::bare) at the cursor, taken without
// reading it: its action, which for a bare line only changes the state,
// and the cursor passed over it (pass_known_line, which counts no line: a
// caller that counts lines adds it itself). False, with nothing changed, when the line at the
// cursor is not that bare line, or is a "$Comment" that continues an open
// statement (a row then). The cursor must stand as pass_known_line needs.
// The fast twin of reading the line and take_row_line_plain.
template <Tag kTag, class Out>
KESTRAFON_ALWAYS_INLINE bool take_bare_line(RowState& rows, LineCursor& cursor, Out& out) {
  if constexpr (kTag == Tag::comment) {
    if (rows.statement_open) return false;
  }
  const char* p = cursor.base + cursor.pos;
  if (!is_bare_line<kTag>(p)) return false;
  constexpr std::size_t kSize = tag_row(kTag).bare.size() + 1;
  const std::string_view line(p, kSize);
  act_on_row_line<kTag>(rows, LineSource(), line, line, nullptr, out);
  pass_known_line(cursor, kSize);
  return true;
}

// kTag's run of bare lines (kBareRun) at the cursor, taken as
// take_bare_line takes each of them in turn, but with one compare of the
// run and one pass of the cursor over all of its lines. False, with
// nothing changed, when the bytes at the cursor are not that run.
template <Tag kTag, class Out, std::size_t... I>
KESTRAFON_ALWAYS_INLINE bool take_bare_run(RowState& rows, LineCursor& cursor, Out& out,
                                           std::index_sequence<I...>) {
  static_assert(kTag != Tag::comment, "a bare comment line is a row while a statement is open");
  const char* p = cursor.base + cursor.pos;
  if (!is_bare_run<kTag>(p)) return false;
  std::size_t at = 0;
  const auto act = [&](auto kLineTag) {
    const std::string_view line(p + at, tag_row(kLineTag()).bare.size() + 1);
    act_on_row_line<kLineTag()>(rows, LineSource(), line, line, nullptr, out);
    at += line.size();
  };
  (act(std::integral_constant<Tag, tree_order_after<kTag>(I)>()), ...);
  pass_known_line<sizeof...(I)>(cursor, kBareRun<kTag>.size);
  return true;
}

template <Tag kTag, class Out>
KESTRAFON_ALWAYS_INLINE bool take_bare_run(RowState& rows, LineCursor& cursor, Out& out) {
  return take_bare_run<kTag>(rows, cursor, out, std::make_index_sequence<kBareRun<kTag>.lines>());
}

// The plain rule for one line inside a test that the walk does not handle
// itself: its tag by row_tag_plain, then that tag's action; any other line
// is a possible continuation of the open statement. `line` must come from
// the reader, or have as many readable bytes behind it (see TagWords);
// `source` is the line's, for the places of its texts (output.h).
template <class Out>
inline void take_row_line_plain(RowState& rows, const LineSource& source, std::string_view line,
                                std::string_view t, const BlankRuns* blanks, Out& out) {
  act_on_row_line(rows, row_tag_plain(t), source, line, t, blanks, out);
}

// The same for a line without a number, such as the tests give.
template <class Out>
inline void take_row_line_plain(RowState& rows, std::string_view line, std::string_view t,
                                const BlankRuns* blanks, Out& out) {
  take_row_line_plain(rows, LineSource{0, line.data(), 0}, line, t, blanks, out);
}

// Whether the plain rule writes or keeps more of the line than its tag.
inline bool rows_keep_line(const RowState& rows, std::string_view t) {
  return tag_keeps_text(row_tag_plain(t), rows.statement_open);
}

}  // namespace kestrafon
