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

#include "blank_runs.h"
#include "inlining.h"
#include "line_reader.h"
#include "output.h"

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

// Keeps the label of a "$LabelId" line longer than nine characters.
void set_label(RowState& rows, std::string_view tagged);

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
    set_label(rows, tagged);
    if constexpr (Asks<Out>::label_places) rows.label_place = place_in(source, tagged.substr(9));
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

// The kinds of line that the rows tell apart by their tags.
enum class RowLine {
  behaviour_line,      // "$BehaviourLine"
  label,               // "$LabelI"
  header,              // "$Header"
  end_behaviour_line,  // "$End_BehaviourLine"
  statement,           // "$Line"
  verdict,             // "$VerdictId"
  constraint,          // "$Cref"
  other,               // any other line: a continuation when a statement is open
};

// The plain rule: each tag compared with has_tag.
inline RowLine row_line_kind_plain(std::string_view t) {
  if (has_tag(t, "$BehaviourLine")) return RowLine::behaviour_line;
  if (has_tag(t, "$LabelI")) return RowLine::label;
  if (has_tag(t, "$Header")) return RowLine::header;
  if (has_tag(t, "$End_BehaviourLine")) return RowLine::end_behaviour_line;
  if (has_tag(t, "$Line")) return RowLine::statement;
  if (has_tag(t, "$VerdictId")) return RowLine::verdict;
  if (has_tag(t, "$Cref")) return RowLine::constraint;
  return RowLine::other;
}

// The same for a line handed out by the reader (see starts_with_tag): the
// letter after the "$" picks the tag, which one to three word compares
// then check whole, where has_tag makes a memcmp call (bench/README.md).
constexpr TagWords kStatementTag = tag_words("$Line");
constexpr TagWords kBehaviourLineTag = tag_words("$BehaviourLine");
constexpr TagWords kLabelTag = tag_words("$LabelI");
constexpr TagWords kConstraintTag = tag_words("$Cref");
constexpr TagWords kVerdictTag = tag_words("$VerdictId");
constexpr TagWords kEndBehaviourLineTag = tag_words("$End_BehaviourLine");
constexpr TagWords kHeaderTag = tag_words("$Header");

inline RowLine row_line_kind(std::string_view t) {
  const char* p = t.data();  // the bytes behind an empty view are readable too
  if (p[0] != '$') return RowLine::other;
  switch (p[1]) {
    case 'L':
      if (starts_with_tag<kStatementTag>(t)) return RowLine::statement;
      if (starts_with_tag<kLabelTag>(t)) return RowLine::label;
      break;
    case 'B':
      if (starts_with_tag<kBehaviourLineTag>(t)) return RowLine::behaviour_line;
      break;
    case 'C':
      if (starts_with_tag<kConstraintTag>(t)) return RowLine::constraint;
      break;
    case 'V':
      if (starts_with_tag<kVerdictTag>(t)) return RowLine::verdict;
      break;
    case 'E':
      if (starts_with_tag<kEndBehaviourLineTag>(t)) return RowLine::end_behaviour_line;
      break;
    case 'H':
      if (starts_with_tag<kHeaderTag>(t)) return RowLine::header;
      break;
    default:
      break;
  }
  return RowLine::other;
}

// Whether handle_in_test_line writes or keeps more of the line than its tag.
inline bool rows_keep_line(const RowState& rows, std::string_view t) {
  switch (row_line_kind_plain(t)) {
    case RowLine::behaviour_line:
    case RowLine::end_behaviour_line:
      return false;
    case RowLine::other:
      return rows.statement_open;
    default:
      return true;
  }
}

// Handles one line of the kind `kind` inside a test that the walk does not
// handle itself. `t` is the line's tag_view, which the walk has taken
// already; `blanks` is null but for a line read in parts (see
// ReadStatus::parts).
template <class Out>
inline void handle_row_line(RowState& rows, RowLine kind, const LineSource& source,
                            std::string_view line, std::string_view t, const BlankRuns* blanks,
                            Out& out) {
  switch (kind) {
    case RowLine::statement:
      return handle_statement_line(rows, source, line, t, out);
    case RowLine::behaviour_line:
      rows.has_label = false;
      rows.label.clear();
      return;
    case RowLine::label:
      return handle_label_line(rows, source, t, out);
    case RowLine::constraint:
      return handle_constraint_line(rows, source, t, out);
    case RowLine::verdict:
      return handle_verdict_line(rows, source, t, out);
    case RowLine::end_behaviour_line:
      rows.statement_open = false;
      return;
    case RowLine::header:
      return handle_header_line(source, t, out);
    case RowLine::other:
      if (rows.statement_open) handle_continuation_line(rows, source, line, blanks, out);
      return;
  }
}

// What handle_tree_line did with a line.
enum class TreeLine {
  other,    // not one of its tags: the walk's general step handles the line
  silent,   // only the rows' state changed
  written,  // a row or an annotation went to the output
};

constexpr TagWords kCommentTag = tag_words("$Comment");

// The walk's in-test loop takes the lines of a behaviour tree here first:
// the rows' own tags and "$Comment", which are nearly all lines of a test
// (bench/README.md has the mix). The letter after the "$" picks the tag and
// the handler is called from the same place, so there is one jump per line
// and no kind handed on to a second one, and the caller tests for a failed
// write only after the lines that wrote. Any other line (the walk's tags, an
// untagged one, a tag cut short) is left to the general step. The plain rule
// is handle_in_test_line, which the tests hold this to; "$Comment" is no tag
// of the walk's, so there it is a possible continuation as well.
template <class Out>
KESTRAFON_ALWAYS_INLINE TreeLine handle_tree_line(RowState& rows, std::string_view line,
                                                  std::string_view t, Out& out) {
  static_assert(!Asks<Out>::anything, "the walk for an output that asks takes the plain steps");
  const LineSource none;
  const char* p = t.data();  // the bytes behind an empty view are readable too
  if (p[0] != '$') return TreeLine::other;
  switch (p[1]) {
    case 'L':
      if (starts_with_tag<kStatementTag>(t)) {
        handle_statement_line(rows, none, line, t, out);
        return TreeLine::written;
      }
      if (starts_with_tag<kLabelTag>(t)) {
        handle_label_line(rows, none, t, out);
        return TreeLine::silent;
      }
      break;
    case 'B':
      if (starts_with_tag<kBehaviourLineTag>(t)) {
        rows.has_label = false;
        rows.label.clear();
        return TreeLine::silent;
      }
      break;
    case 'C':
      if (starts_with_tag<kConstraintTag>(t)) {
        handle_constraint_line(rows, none, t, out);
        return TreeLine::written;
      }
      if (starts_with_tag<kCommentTag>(t)) {
        if (!rows.statement_open) return TreeLine::silent;
        handle_continuation_line(rows, none, line, nullptr, out);
        return TreeLine::written;
      }
      break;
    case 'V':
      if (starts_with_tag<kVerdictTag>(t)) {
        handle_verdict_line(rows, none, t, out);
        return TreeLine::written;
      }
      break;
    case 'E':
      if (starts_with_tag<kEndBehaviourLineTag>(t)) {
        rows.statement_open = false;
        return TreeLine::silent;
      }
      break;
    default:
      break;
  }
  return TreeLine::other;
}

// Handles one line inside a test that the walk does not handle itself:
// "$BehaviourLine", "$LabelId", "$Header", "$End_BehaviourLine", "$Line",
// "$VerdictId", "$Cref", and any other line as a possible continuation of
// the open statement. `line` must come from the reader, or have as many
// readable bytes behind it (see starts_with_tag); `source` is the line's,
// for the places of its texts (output.h).
template <class Out>
inline void handle_in_test_line(RowState& rows, const LineSource& source, std::string_view line,
                                std::string_view t, const BlankRuns* blanks, Out& out) {
  handle_row_line(rows, row_line_kind(t), source, line, t, blanks, out);
}

// The same for a line without a number, such as the tests give.
template <class Out>
inline void handle_in_test_line(RowState& rows, std::string_view line, std::string_view t,
                                const BlankRuns* blanks, Out& out) {
  handle_in_test_line(rows, LineSource{0, line.data(), 0}, line, t, blanks, out);
}

}  // namespace kestrafon
