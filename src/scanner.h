// Walking the dynamic part of the suite, line by line.
//
// The walk is a template over the output type, defined here so that each
// output's own unit instantiates it (text_conversion.cpp for the listing);
// it writes only through the operations listed in output.h.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "behaviour_rows.h"
#include "inlining.h"
#include "line_reader.h"
#include "output.h"
#include "tags.h"

namespace kestrafon {

static_assert(kBlockPadding >= kTextPadding, "the texts the walk hands out have their padding");

// What the walk keeps for the optional events of output.h only, beside the
// listing's state, which it never changes: an output that asks for nothing
// leaves it as it is.
struct SideState {
  bool in_behaviour_line = false;  // between "$BehaviourLine" and "$End_BehaviourLine"
  bool in_free_text = false;       // right after "$TestPurpose", "$Objective" or a line of theirs
  bool in_default = false;         // in a default table, outside any test
  RowState default_rows;           // the rows of the default table, numbered by themselves
};

// Everything the walk over the suite remembers from one line to the next.
// It is carried from one test to the next; a test's begin tag resets only the
// statement number and its end tag only `in_test`.
struct ScanState {
  bool in_dynamic_part = false;
  bool in_test = false;
  std::string test_name;
  RowState rows;
  SideState side;
};

enum class ScanResult { done, read_error, write_error };

// Keeps the console name of a heading's id text: the text before its first
// "(", or else the text without its line break; the line's storage is taken
// over when `carry` holds it (see LineSource).
void set_test_name(ScanState& state, std::string_view id, std::string* carry);

// The walk's tags, by has_tag on their texts in kTagTable.
template <Tag kTag>
inline bool has_walk_tag(std::string_view t) {
  static_assert(tag_row(kTag).handler == TagHandler::walk, "a tag of the walk's");
  return has_tag(t, tag_row(kTag).text);
}

inline bool is_heading_line(std::string_view t) {
  return has_walk_tag<Tag::test_case_id>(t) || has_walk_tag<Tag::test_step_id>(t);
}

inline bool is_test_end(std::string_view t) {
  return has_walk_tag<Tag::end_test_case>(t) || has_walk_tag<Tag::end_test_step>(t);
}

inline bool is_test_begin(std::string_view t) {
  return has_walk_tag<Tag::begin_test_case>(t) || has_walk_tag<Tag::begin_test_step>(t);
}

// True when `text` begins with `tag` and no letter, digit or "_" follows
// it: the events' tags, of which some begin others ("$End_Default" and
// "$End_DefaultLibrary").
inline bool has_whole_tag(std::string_view text, std::string_view tag) {
  if (!has_tag(text, tag)) return false;
  if (text.size() == tag.size()) return true;
  char c = text[tag.size()];
  return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
}

// The text after a tag of `size` characters and one separator, without the
// line break: empty, at the line's end, when there is none.
inline std::string_view text_after_tag(std::string_view t, std::size_t size) {
  std::string_view stripped = strip_line_break(t);
  return stripped.substr(stripped.size() > size + 1 ? size + 1 : stripped.size());
}

// The line in hand for the places of output.h: its number and where its
// view starts. Nothing for an output that asks for no places.
template <class Out>
inline LineSource source_of(const LineReader& input, std::string_view line,
                            const BlankRuns* blanks) {
  LineSource source;
  if constexpr (Asks<Out>::anything) {
    source.number = input.line_number;
    source.start = line.data();
    if (blanks != nullptr) {
      for (const BlankRun& run : *blanks) source.blanks += run.count;
    }
  }
  return source;
}

// Whether a line inside the dynamic part would be written if it has no tag:
// only then must the blanks in front of a line read in parts be kept.
inline bool shows_untagged_line(const ScanState& state) {
  return state.in_dynamic_part && state.in_test && state.rows.statement_open;
}

// For an output that asks for more (output.h): whether a line read in parts
// becomes an event or a row of a default table, whose text is then whole.
inline bool events_keep_line(const ScanState& state, std::string_view t) {
  if (!state.in_dynamic_part || (!state.in_test && !state.side.in_default)) return false;
  if (!state.in_test &&
      (rows_keep_line(state.side.default_rows, t) || has_whole_tag(t, "$DefaultId")))
    return true;
  if (t.empty() || t[0] != '$') return state.side.in_free_text;
  return has_whole_tag(t, "$TestPurpose") || has_whole_tag(t, "$Objective") ||
         has_whole_tag(t, "$DefaultsRef") || has_whole_tag(t, "$Comment");
}

// For a line read in parts of which only the head is in: whether its text
// is written or kept, so that the rest must be read rather than passed over.
// It follows the dispatch of convert_dynamic_part and handle_in_test_line;
// the head holds more characters than any tag that tells them apart.
template <class Out>
inline bool keeps_whole_line(const ScanState& state, std::string_view t) {
  if constexpr (Asks<Out>::anything) {
    if (events_keep_line(state, t)) return true;
  }
  if (!state.in_dynamic_part || !state.in_test) return false;
  return tag_keeps_text(tag_of_plain(t), state.rows.statement_open);
}

// A line passed over, for an output that asks for those.
template <class Out>
inline void note_passed_over(const LineSource& source, std::string_view t, Out& out) {
  if constexpr (Asks<Out>::passed_over) {
    pass_over_line(out, place_in(source, t), strip_line_break(t).substr(0, kLineHeadSize));
  }
}

// The events of a line that the rows take as no tag of theirs once it is
// neither free text nor a defaults reference (see note_other_line): a
// comment after the statement closed, or else a line passed over. Nothing
// when a statement is open: the rows have written the line as a
// continuation row.
template <class Out>
inline void note_line_after_rows(const SideState& side, const RowState& rows,
                                 const LineSource& source, std::string_view t, Out& out) {
  if (rows.statement_open) return;  // a continuation row
  if (side.in_behaviour_line && has_whole_tag(t, "$Comment")) {
    if constexpr (Asks<Out>::comments) {
      std::string_view text = text_after_tag(t, 8);
      write_comment(out, place_in(source, text), text);
    }
    return;
  }
  note_passed_over(source, t, out);
}

// The events of a line that the rows take as no tag of theirs (output.h):
// free text, a defaults reference, a comment after the statement closed, or
// else a line passed over. The rows have written it as a continuation row
// when a statement is open.
template <class Out>
void note_other_line(SideState& side, const RowState& rows, const LineSource& source,
                     std::string_view t, Out& out) {
  const bool untagged = t.empty() || t[0] != '$';
  const bool free_line =
      side.in_free_text && untagged && (source.blanks != 0 || t.data() != source.start);
  side.in_free_text = false;
  // No tag is whole in an untagged line: only the rows' rule is left.
  if (untagged && !free_line) return note_line_after_rows(side, rows, source, t, out);
  if (free_line) {
    side.in_free_text = true;
    if constexpr (Asks<Out>::free_text) {
      write_free_text_line(out, place_in(source, t), strip_line_break(t));
    }
    return;
  }
  // Three tags make events of their own here, each told by the letter after
  // its "$" first: most lines that come here (comments, the ends of blocks)
  // have none of the three letters and take no compare of a whole tag.
  const char letter = t.size() > 1 ? t[1] : '\0';
  const bool purpose = letter == 'T' && has_whole_tag(t, "$TestPurpose");
  if (purpose || (letter == 'O' && has_whole_tag(t, "$Objective"))) {
    side.in_free_text = true;
    if constexpr (Asks<Out>::free_text) {
      std::string_view text = text_after_tag(t, purpose ? 12 : 10);
      write_free_text(out, purpose ? FreeTextTag::purpose : FreeTextTag::objective,
                      place_in(source, text), text);
    }
    return;
  }
  if (letter == 'D' && has_whole_tag(t, "$DefaultsRef")) {
    if constexpr (Asks<Out>::defaults_ref) {
      std::string_view text = text_after_tag(t, 12);
      write_defaults_ref(out, place_in(source, text), text);
    }
    return;
  }
  note_line_after_rows(side, rows, source, t, out);
}

// The rows' handling of a line of kind `kind`, and for an output that asks
// for more, the events of output.h that the line makes.
template <class Out>
KESTRAFON_ALWAYS_INLINE void handle_rows_and_events(RowState& rows, SideState& side, Tag kind,
                                                    const LineSource& source, std::string_view line,
                                                    std::string_view t, const BlankRuns* blanks,
                                                    Out& out) {
  act_on_row_line(rows, kind, source, line, t, blanks, out);
  if constexpr (Asks<Out>::anything) {
    if (kind == Tag::none || kind == Tag::comment) {
      note_other_line(side, rows, source, t, out);
    } else {
      side.in_free_text = false;
      if (kind == Tag::behaviour_line) side.in_behaviour_line = true;
      if (kind == Tag::end_behaviour_line) side.in_behaviour_line = false;
    }
  }
}

// Ends the open default table, if any, at `place`.
template <class Out>
inline void close_default(SideState& side, const SourcePlace& place, Out& out) {
  if constexpr (Asks<Out>::defaults) {
    if (side.in_default) end_default(out, place);
    side.in_default = false;
  }
}

// A line in the dynamic part outside a test, for an output that asks for
// default tables: it begins one, or belongs to the open one.
template <class Out>
void handle_default_line(SideState& side, const LineSource& source, std::string_view line,
                         std::string_view t, const BlankRuns* blanks, Out& out) {
  if (!side.in_default) {
    if (!has_whole_tag(t, "$Begin_Default")) return note_passed_over(source, t, out);
    side.in_default = true;
    side.in_behaviour_line = false;
    side.in_free_text = false;
    side.default_rows = RowState();
    return begin_default(out, place_in(source, t));
  }
  if (has_whole_tag(t, "$End_Default")) return close_default(side, place_in(source, t), out);
  if (has_whole_tag(t, "$DefaultId")) {
    side.in_free_text = false;
    std::string_view name = text_after_tag(t, 10);
    return write_default_id(out, place_in(source, name), name);
  }
  handle_rows_and_events(side.default_rows, side, row_tag_fast(t), source, line, t, blanks, out);
}

// The tagged line that ends a heading block, for an output that asks for
// it: read whole, with its place. False on a failed read.
template <class Out>
bool note_heading_end(LineReader& input, std::string_view line, ReadStatus status, Out& out) {
  if constexpr (Asks<Out>::heading_end) {
    if (status == ReadStatus::parts && complete_line(input, line) == ReadStatus::error) {
      return false;
    }
    const LineSource source =
        source_of<Out>(input, line, status == ReadStatus::parts ? &input.blanks : nullptr);
    std::string_view t = tag_view_of_line(line);
    end_heading(out, place_in(source, t), strip_line_break(t));
  }
  return true;
}

// One untagged line of a heading block, written as a heading continuation
// row. False on a failed read.
template <class Out>
bool write_heading_line(const ScanState& state, LineReader& input, std::string_view line,
                        ReadStatus status, Out& out) {
  if constexpr (Asks<Out>::places) place_next_piece(out, SourcePlace{input.line_number, 0});
  if (status != ReadStatus::parts) {
    write_heading_continuation(out, state.rows.indent_level, line);
    return true;
  }
  // An untagged line is written whole, its blanks from their run lengths.
  if (complete_line(input, line) == ReadStatus::error) return false;
  write_heading_continuation(out, state.rows.indent_level, input.blanks, line);
  return true;
}

// The heading line of a test and the lines after it up to the next tagged
// line, which the block uses up. `tagged` is the heading line from its "$".
template <class Out>
inline ScanResult walk_heading_block(ScanState& state, const LineSource& source,
                                     std::string_view tagged, LineReader& input, Out& out) {
  // "$TestCaseId" or "$TestStepId", one separator, then the id text. An
  // empty id stands at the end of the tag's text, not past its line break.
  std::string_view id = tagged.substr(tagged.size() > 12 ? 12 : tagged.size());
  if (tagged.size() <= 12) {
    const std::string_view text = strip_line_break(tagged);
    id = text.substr(text.size(), 0);
  }
  if constexpr (Asks<Out>::places) place_next_piece(out, place_in(source, id));
  write_heading(out, tagged[5] == 'C' ? TestKind::test_case : TestKind::test_step, id);
  set_test_name(state, id, source.carry);
  state.side.in_free_text = false;
  std::string_view line;
  for (;;) {
    ReadStatus status = read_line<Asks<Out>::counts_lines, true>(input.cursor, input, line);
    if (status == ReadStatus::parts) status = read_line_in_parts(input, line, true);
    if (status == ReadStatus::error) return ScanResult::read_error;
    if (status == ReadStatus::end) break;
    std::string_view t = tag_view_of_line(line);
    if (!t.empty() && t[0] == '$') {
      if (!note_heading_end(input, line, status, out)) return ScanResult::read_error;
      break;
    }
    if (!write_heading_line(state, input, line, status, out)) return ScanResult::read_error;
    if (output_failed(out)) return ScanResult::write_error;
  }
  // A heading that could not be written is not announced.
  if (output_failed(out)) return ScanResult::write_error;
  report_test_name(out, state.test_name);
  return ScanResult::done;
}

// A line inside a test that the walk itself handles: the end of the
// dynamic part, a heading, the end of the test. False for any other line.
template <class Out>
KESTRAFON_ALWAYS_INLINE bool handle_walk_tag_in_test(ScanState& state, const LineSource& source,
                                                     std::string_view t, LineCursor& cursor,
                                                     LineReader& input, Out& out,
                                                     ScanResult& result) {
  char letter = tag_letter(t);
  if (letter == 'E' && end_tag_letter(t) == 'D' && has_walk_tag<Tag::end_dynamic_part>(t)) {
    state.in_dynamic_part = false;  // in_test stays as it is
    result = ScanResult::done;
    return true;
  }
  if (letter == 'T' && is_heading_line(t)) {
    input.cursor = cursor;
    result = walk_heading_block(state, source, t, input, out);
    cursor = input.cursor;
    return true;
  }
  if (letter == 'E' && end_tag_letter(t) == 'T' && is_test_end(t)) {
    state.in_test = false;
    if constexpr (Asks<Out>::anything) {
      state.side.in_behaviour_line = false;
      state.side.in_free_text = false;
    }
    result = ScanResult::done;
    if constexpr (Asks<Out>::test_tags) {
      end_test(out, place_in(source, t));
      if (output_failed(out)) result = ScanResult::write_error;
    }
    return true;
  }
  return false;
}

// A line outside any test: the walk's own tags, and for an output that asks
// for them, the default tables and the lines passed over.
template <class Out>
void handle_line_outside_tests(ScanState& state, const LineSource& source, std::string_view line,
                               std::string_view t, const BlankRuns* blanks, Out& out) {
  char letter = tag_letter(t);
  if (!state.in_dynamic_part) {
    if (letter == 'D' && has_walk_tag<Tag::dynamic_part>(t)) {
      state.in_dynamic_part = true;
      if constexpr (Asks<Out>::dynamic_part) begin_dynamic_part(out, place_in(source, t));
    } else {
      note_passed_over(source, t, out);
    }
  } else if (letter == 'E' && end_tag_letter(t) == 'D' && has_walk_tag<Tag::end_dynamic_part>(t)) {
    close_default(state.side, place_in(source, t), out);
    state.in_dynamic_part = false;  // in_test stays as it is
  } else if (letter == 'B' && is_test_begin(t)) {
    close_default(state.side, place_in(source, t), out);
    state.in_test = true;
    state.rows.statement_number = 0;
    write_test_begin(out);
    if constexpr (Asks<Out>::test_tags) {
      begin_test(out, t[11] == 'C' ? TestKind::test_case : TestKind::test_step,
                 place_in(source, t));
    }
  } else if constexpr (Asks<Out>::defaults) {
    handle_default_line(state.side, source, line, t, blanks, out);
  } else {
    note_passed_over(source, t, out);
  }
}

// Handles one line by the state of the walk: the plain step, which the walk
// takes for every line outside the lines of a test in their tree order (and
// for those too for an output that takes the plain steps, TakesPlainSteps).
// `blanks`: null, or the blanks in front of a line read in parts, which
// `line` then starts after; `source` is the line's (see source_of).
template <class Out>
KESTRAFON_ALWAYS_INLINE ScanResult walk_line_plain(ScanState& state, std::string_view line,
                                                   const BlankRuns* blanks,
                                                   const LineSource& source, LineCursor& cursor,
                                                   LineReader& input, Out& out) {
  std::string_view t = tag_view_of_line(line);
  if (state.in_dynamic_part && state.in_test) {
    // The rows' own tags first, as they are the most frequent; the walk's
    // tags are none of them.
    Tag kind = row_tag_fast(t);
    if (kind == Tag::none) {
      ScanResult result = ScanResult::done;
      if (handle_walk_tag_in_test(state, source, t, cursor, input, out, result)) return result;
    }
    handle_rows_and_events(state.rows, state.side, kind, source, line, t, blanks, out);
    return output_failed(out) ? ScanResult::write_error : ScanResult::done;
  }
  handle_line_outside_tests(state, source, line, t, blanks, out);
  if constexpr (Asks<Out>::anything) {
    if (output_failed(out)) return ScanResult::write_error;
  }
  return ScanResult::done;
}

// A line that does not lie in the block, read in parts: what nobody shows is
// passed over unread. Out of line, as it is rare. Sets `ended` at the end of
// the input.
template <class Out>
KESTRAFON_NOINLINE ScanResult walk_line_in_parts(ScanState& state, LineReader& input, Out& out,
                                                 bool& ended) {
  std::string_view line;
  // The blanks in front of its text also give the places of output.h.
  ReadStatus status =
      read_line_in_parts(input, line, Asks<Out>::anything || shows_untagged_line(state));
  if (status == ReadStatus::error) return ScanResult::read_error;
  if (status == ReadStatus::end) {
    ended = true;
    return ScanResult::done;
  }
  if (input.head_only && keeps_whole_line<Out>(state, line) &&
      complete_line(input, line) == ReadStatus::error) {
    return ScanResult::read_error;
  }
  LineSource source = source_of<Out>(input, line, &input.blanks);
  source.carry = &input.carry;
  return walk_line_plain(state, line, &input.blanks, source, input.cursor, input, out);
}

// The same with the walk's copy of the reader's place, stored for it and
// taken back after it.
template <class Out>
KESTRAFON_ALWAYS_INLINE ScanResult walk_line_in_parts(ScanState& state, LineCursor& cursor,
                                                      LineReader& input, Out& out, bool& ended) {
  input.cursor = cursor;
  ScanResult result = walk_line_in_parts(state, input, out, ended);
  cursor = input.cursor;
  return result;
}

// Reads the next line for walk_test_lines, counting it when `kCountLines`;
// false when it is not a line in the block, which the caller hands back then.
template <bool kCountLines>
KESTRAFON_ALWAYS_INLINE bool next_test_line(LineCursor& cursor, LineReader& input,
                                            std::string_view& line, ReadStatus& status) {
  status = read_line<kCountLines, true>(cursor, input, line);
  return status == ReadStatus::line;
}

// How a run of the tree order ended.
enum class TreeOrderEnd {
  broken,       // the line in hand is out of the order: the general step takes it
  read_on,      // a read that is no line in the block: the caller hands it back
  write_error,  // a write failed
};

// The events of a line of the tree order that its action has taken, for an
// output that asks for more (output.h): those of handle_rows_and_events,
// whose free-text state is already off in the tree order (see
// walk_test_lines_fast). A "$Comment" line there begins with that tag.
template <Tag kTag, class Out>
KESTRAFON_ALWAYS_INLINE void note_tree_line(SideState& side, const RowState& rows,
                                            const LineSource& source, std::string_view line,
                                            Out& out) {
  if constexpr (kTag == Tag::behaviour_line) {
    side.in_behaviour_line = true;
  } else if constexpr (kTag == Tag::end_behaviour_line) {
    side.in_behaviour_line = false;
  } else if constexpr (kTag == Tag::comment) {
    note_line_after_rows(side, rows, source, line, out);
  }
}

// Every run of the tree order begins with "$BehaviourLine", so a bare
// "$Comment" that the order reaches lies inside a behaviour line: it is no
// line passed over (an event with its text and place, which only a read
// would give), and for an output that asks for comments it is a comment
// after the statement, placed by note_bare_line. Every bare line of the
// order may thus be passed over unread, for any output.
static_assert(kTreeOrder.tags[0] == Tag::behaviour_line &&
                  tag_row(Tag::comment).tree_order > tag_row(Tag::behaviour_line).tree_order,
              "a bare comment line of the tree order lies inside a behaviour line");

// What note_tree_line makes of a bare line passed over unread: the
// behaviour line's begin and end, and an empty comment after a closed
// statement (take_bare_line leaves a "$Comment" in an open one to the read),
// placed after its tag for an output that counts lines (the read's place
// of the empty text). False when that comment's write failed.
template <Tag kTag, class Out>
KESTRAFON_ALWAYS_INLINE bool note_bare_line(SideState& side, const LineReader& input, Out& out) {
  if constexpr (!Asks<Out>::test_line_events) return true;  // no state of such events kept
  if constexpr (kTag == Tag::behaviour_line) side.in_behaviour_line = true;
  if constexpr (kTag == Tag::end_behaviour_line) side.in_behaviour_line = false;
  if constexpr (kTag == Tag::comment && Asks<Out>::comments) {
    if (side.in_behaviour_line) {
      SourcePlace place;
      if constexpr (Asks<Out>::counts_lines) {
        place = SourcePlace{input.line_number, tag_row(Tag::comment).bare.size()};
      }
      write_comment(out, place, std::string_view());
      return !output_failed(out);
    }
  }
  return true;
}

// True when the line of this step was taken with the run of the step
// before (`joined`), which the label's step, the run's last, clears.
template <Tag kTag>
KESTRAFON_ALWAYS_INLINE bool taken_with_the_run(bool& joined) {
  static_assert(kBareRun<Tag::end_behaviour_line>.lines == 3 &&
                    tree_order_after<Tag::end_behaviour_line>(1) == Tag::behaviour_line &&
                    tree_order_after<Tag::end_behaviour_line>(2) == Tag::label,
                "the run of the end line is the end, the begin and the label line");
  if constexpr (kTag == Tag::behaviour_line) {
    return joined;
  } else if constexpr (kTag == Tag::label) {
    const bool taken = joined;
    joined = false;
    return taken;
  } else {
    return false;
  }
}

// Counts `lines` lines passed over unread, for an output that counts lines.
template <class Out>
KESTRAFON_ALWAYS_INLINE void count_passed_lines(LineReader& input, std::int64_t lines) {
  if constexpr (Asks<Out>::counts_lines) input.line_number += lines;
}

// The bare line at the cursor passed over unread, with what note_bare_line makes of it; or the run
// of three from the end line on (setting `joined`), which leaves the output inside a behaviour
// line. The lines are counted for an output that counts them. True when taken; `failed` then tells
// of a failed write of the line's event.
template <Tag kTag, class Out>
KESTRAFON_ALWAYS_INLINE bool pass_bare_lines(RowState& rows, SideState& side, LineCursor& cursor,
                                             LineReader& input, Out& out, bool& joined,
                                             bool& failed) {
  if constexpr (kTag == Tag::end_behaviour_line) {
    joined = take_bare_run<kTag>(rows, cursor, out);
    if (joined) {
      // The run ends a behaviour line and begins the next one.
      if constexpr (Asks<Out>::test_line_events) side.in_behaviour_line = true;
      count_passed_lines<Out>(input, static_cast<std::int64_t>(kBareRun<kTag>.lines));
      return true;
    }
  }
  if constexpr (kHasBareLine<kTag>) {
    if (take_bare_line<kTag>(rows, cursor, out)) {
      count_passed_lines<Out>(input, 1);
      failed = !note_bare_line<kTag>(side, input, out);
      return true;
    }
  }
  return false;
}

// The action of the line in hand, which carries kTag, with its number and
// events for an output that asks for them. False after a failed write.
template <Tag kTag, class Out>
KESTRAFON_ALWAYS_INLINE bool act_in_tree_order(RowState& rows, SideState& side,
                                               std::string_view line, LineReader& input, Out& out) {
  if constexpr (Asks<Out>::test_line_events) {
    const LineSource source = source_of<Out>(input, line, nullptr);
    act_on_row_line<kTag>(rows, source, line, line, nullptr, out);
    note_tree_line<kTag>(side, rows, source, line, out);
  } else {
    act_on_row_line<kTag>(rows, LineSource(), line, line, nullptr, out);
  }
  if constexpr (row_action_writes(kTag)) return !output_failed(out);
  return true;
}

// One step of the tree order: the next line (or the one in hand, `held`
// by an optional step before that did not take it) is tested for kTag with
// the word compares of the line itself, and taken by its action (with its
// number and events, for an output that asks for them). False ends the
// run, with `end` set.
//
// The bare end of a behaviour line, which the bare begin and label lines of
// the next one nearly always follow, is tried first as that run of three
// (kBareRun, take_bare_run): `joined` then tells the next two steps that
// their lines are taken. (Runs from the other bare lines on, tried the
// same way, cost more in the compares that fail and the steps' tests than
// they saved.) Bare lines are passed over unread by pass_bare_lines.
template <Tag kTag, class Out>
KESTRAFON_ALWAYS_INLINE bool take_in_tree_order(RowState& rows, SideState& side,
                                                std::string_view& line, ReadStatus& status,
                                                LineCursor& cursor, LineReader& input, Out& out,
                                                bool& held, bool& joined, TreeOrderEnd& end) {
  if (taken_with_the_run<kTag>(joined)) return true;
  if (!held) {
    bool failed = false;
    if (pass_bare_lines<kTag>(rows, side, cursor, input, out, joined, failed)) {
      if (!failed) return true;
      end = TreeOrderEnd::write_error;
      return false;
    }
    if (!next_test_line<Asks<Out>::counts_lines>(cursor, input, line, status)) {
      end = TreeOrderEnd::read_on;
      return false;
    }
  }
  held = false;
  if (!starts_with<kTag>(line)) {
    // "$Comment" comes not always: the line in hand is tested for the next tag.
    held = kTag == Tag::comment;
    end = TreeOrderEnd::broken;
    return held;
  }
  if (act_in_tree_order<kTag>(rows, side, line, input, out)) return true;
  end = TreeOrderEnd::write_error;
  return false;
}

// The lines of behaviour lines in the table's tree order, for as long as
// they come; returns how the run ended.
template <class Out, std::size_t... I>
KESTRAFON_ALWAYS_INLINE TreeOrderEnd take_tree_order(RowState& rows, SideState& side,
                                                     std::string_view& line, ReadStatus& status,
                                                     LineCursor& cursor, LineReader& input,
                                                     Out& out, std::index_sequence<I...>) {
  TreeOrderEnd end = TreeOrderEnd::broken;
  bool joined = false;
  for (;;) {
    bool held = false;
    if (!(take_in_tree_order<kTreeOrder.tags[I]>(rows, side, line, status, cursor, input, out, held,
                                                 joined, end) &&
          ...))
      return end;
  }
}

// walk_line_plain for a line of a test that has no tag of the rows (as
// take_tree_line_fast found), for an output that asks for nothing more: the
// walk's own tags, or else a continuation of the open statement, with no
// second look for the rows' tags and no dispatch on a tag.
template <class Out>
KESTRAFON_ALWAYS_INLINE ScanResult walk_other_test_line(ScanState& state, std::string_view line,
                                                        std::string_view t, LineCursor& cursor,
                                                        LineReader& input, Out& out) {
  static_assert(!Asks<Out>::anything, "an output that asks for more takes the plain step");
  ScanResult result = ScanResult::done;
  if (handle_walk_tag_in_test(state, LineSource(), t, cursor, input, out, result)) return result;
  act_on_row_line<Tag::none>(state.rows, LineSource(), line, t, nullptr, out);
  return output_failed(out) ? ScanResult::write_error : ScanResult::done;
}

// What the general step left the fast walk to do next.
enum class GeneralStep {
  tree_order,  // the tree order goes on after the line
  again,       // the line in hand takes the general step too
  leave,       // the walk leaves the lines of the test, with the step's result
};

// The general step for the line in hand, which the tree order did not
// take: take_tree_line_fast (for an output that asks for no event), else
// walk_line_plain and the walk's state tested after it.
template <class Out>
KESTRAFON_ALWAYS_INLINE GeneralStep take_general_step(ScanState& state, std::string_view& line,
                                                      ReadStatus& status, LineCursor& cursor,
                                                      LineReader& input, Out& out,
                                                      ScanResult& result) {
  constexpr bool kEvents = Asks<Out>::test_line_events;
  std::string_view t = line.data()[0] == '$' ? line : tag_view_of_line(line);
  TreeLine tree = TreeLine::other;
  if constexpr (!kEvents) tree = take_tree_line_fast(state.rows, line, t, out);
  if (tree == TreeLine::written && output_failed(out)) {
    result = ScanResult::write_error;
    return GeneralStep::leave;
  }
  if (tree != TreeLine::other) return GeneralStep::tree_order;
  if constexpr (!Asks<Out>::anything) {
    result = walk_other_test_line(state, line, t, cursor, input, out);
  } else {
    result = walk_line_plain(state, line, nullptr, source_of<Out>(input, line, nullptr), cursor,
                             input, out);
  }
  if (result != ScanResult::done) return GeneralStep::leave;
  // A heading block may end at a line read in parts whose rest is still
  // to be passed over: the tree order, which may pass a bare line over
  // at the cursor, starts only at a line's start.
  if (!state.in_dynamic_part || !state.in_test || input.skip_rest) {
    status = read_line<Asks<Out>::counts_lines, true>(cursor, input, line);
    return GeneralStep::leave;
  }
  if constexpr (kEvents) {
    if (state.side.in_free_text) {
      if (!next_test_line<Asks<Out>::counts_lines>(cursor, input, line, status)) {
        return GeneralStep::leave;
      }
      return GeneralStep::again;
    }
  }
  return GeneralStep::tree_order;
}

// The lines inside a test, from `line` on, which the walk has read with
// ReadStatus::line while in the dynamic part and in a test: the fast twin
// of walk_line_plain for them. Trees are written a behaviour line at a time,
// in one order, that of kTagTable: "$BehaviourLine", "$LabelId", "$Line",
// "$Cref", "$VerdictId", "$Comment" (not always), "$End_BehaviourLine". So
// after each of them the next line is first tested for the tag that comes
// next in that order and handled in place: no dispatch on the tag, and no
// test of the walk's state (bench/README.md has the figures). None of those
// tags is the start of another, so a line that passes the test is one that
// take_tree_line_fast would give to the same action. Any other line (one
// out of that order, indented, the walk's own, untagged) goes to
// take_tree_line_fast and, when that leaves it, to walk_line_plain, after
// which the walk's state is tested; the order starts again after it. A
// failed write is tested only after a line that may have written. Returns
// when the walk leaves the test or the dynamic part, or when a read is not
// a line in the block; `status` and `line` then hold that read. Any result
// but `done` ends the walk.
//
// For an output that asks for events of a test's lines (output.h) the
// tree order's actions get their line and make their events
// (note_tree_line), and a line out of the order takes the plain step, which
// makes its events too; the lines are counted when it asks for places. After a line of free text
// (the state that decides whether the next untagged line is one too) the next line takes the plain
// step as well, so that the tree order never sees that state on.
template <class Out>
KESTRAFON_ALWAYS_INLINE ScanResult walk_test_lines_fast(ScanState& state, std::string_view& line,
                                                        ReadStatus& status, LineCursor& cursor,
                                                        LineReader& input, Out& out) {
  for (;;) {
    // The line in hand is out of the order: the general step.
    ScanResult result = ScanResult::done;
    const GeneralStep step = take_general_step(state, line, status, cursor, input, out, result);
    if (step == GeneralStep::leave) return result;
    if (step == GeneralStep::again) continue;
    switch (take_tree_order(state.rows, state.side, line, status, cursor, input, out,
                            std::make_index_sequence<kTreeOrder.size>())) {
      case TreeOrderEnd::broken:
        break;
      case TreeOrderEnd::read_on:
        return ScanResult::done;
      case TreeOrderEnd::write_error:
        return ScanResult::write_error;
    }
  }
}

// Out of line, with copies of the line, the status and the cursor, so that
// the lines of a test have a frame of their own and its registers.
template <class Out>
KESTRAFON_NOINLINE ScanResult walk_test_lines(ScanState& state, std::string_view& line,
                                              ReadStatus& status, LineCursor& cursor,
                                              LineReader& input, Out& out) {
  std::string_view test_line = line;
  ReadStatus test_status = status;
  LineCursor test_cursor = cursor;
  ScanResult result = walk_test_lines_fast(state, test_line, test_status, test_cursor, input, out);
  line = test_line;
  status = test_status;
  cursor = test_cursor;
  return result;
}

// Whether an output asks for nothing of the lines outside the dynamic part
// (no line passed over, no event of the line that begins it): their own
// loop then takes them, counting them for an output that counts lines.
template <class Out>
constexpr bool kSkipsOutsideDynamicPart = !Asks<Out>::passed_over && !Asks<Out>::dynamic_part;

// The lines outside the dynamic part, from `line` on, for an output that
// asks for nothing of them: there only a "$DynamicPart" line does anything,
// so a line costs its read and a test of its first bytes (the overview and
// the declarations of a suite are a tenth of it and more). The fast twin of
// walk_line_plain for them; returns after the line that begins the dynamic
// part, or at a read that is no line in the block, with `status` and `line`
// holding the read after it.
template <class Out>
KESTRAFON_ALWAYS_INLINE void walk_outside_dynamic_part(ScanState& state, std::string_view& line,
                                                       ReadStatus& status, LineCursor& cursor,
                                                       LineReader& input) {
  static_assert(kSkipsOutsideDynamicPart<Out>, "an output that asks for more takes the plain step");
  for (;;) {
    const std::string_view t = line.data()[0] == '$' ? line : tag_view_of_line(line);
    const bool begins = tag_letter(t) == 'D' && has_walk_tag<Tag::dynamic_part>(t);
    status = read_line<Asks<Out>::counts_lines, true>(cursor, input, line);
    if (begins) {
      state.in_dynamic_part = true;
      return;
    }
    if (status != ReadStatus::line) return;
  }
}

// A line that lies in the block: the lines of a test go to the fast walk,
// and for an output that asks for nothing of them the lines outside the
// dynamic part to theirs, which read on by themselves (`read_on`: `status` and
// `line` are the next read then), unless the output takes the plain steps
// (TakesPlainSteps); any other line takes the plain step.
template <class Out>
KESTRAFON_ALWAYS_INLINE ScanResult walk_line_in_block(ScanState& state, std::string_view& line,
                                                      ReadStatus& status, LineCursor& cursor,
                                                      LineReader& input, Out& out, bool& read_on) {
  if constexpr (!TakesPlainSteps<Out>::value) {
    if (state.in_dynamic_part && state.in_test) {
      read_on = true;
      return walk_test_lines(state, line, status, cursor, input, out);
    }
    if constexpr (kSkipsOutsideDynamicPart<Out>) {
      if (!state.in_dynamic_part) {
        read_on = true;
        walk_outside_dynamic_part<Out>(state, line, status, cursor, input);
        return ScanResult::done;
      }
    }
  }
  return walk_line_plain(state, line, nullptr, source_of<Out>(input, line, nullptr), cursor, input,
                         out);
}

// Walks the whole input: writes a heading block for every test case and test
// step, hands the other lines of a test to the behaviour-row handling, and
// reports the name of each test. Stops at once on a read error or a failed
// write to the output. For an output that asks for more than the listing
// (output.h) the lines are counted and the events made, in the lines of a
// test as on the plain step (see walk_test_lines_fast); the listing's rows
// and state are the same.
template <class Out>
ScanResult walk_suite(ScanState& state, LineReader& input, Out& out) {
  constexpr bool kCountLines = Asks<Out>::counts_lines;
  // The reader's place, kept in registers by the loop: only the rare steps
  // that take the reader itself see it stored.
  LineCursor cursor = input.cursor;
  std::string_view line;
  ScanResult result = ScanResult::done;
  ReadStatus status = read_line<kCountLines, true>(cursor, input, line);
  for (;;) {
    bool read_on = false;  // the step has read the next line itself
    if (status == ReadStatus::line) {
      result = walk_line_in_block(state, line, status, cursor, input, out, read_on);
    } else if (status == ReadStatus::parts) {
      bool ended = false;
      result = walk_line_in_parts(state, cursor, input, out, ended);
      if (ended) break;
    } else {
      result = status == ReadStatus::error ? ScanResult::read_error : ScanResult::done;
      break;
    }
    if (result != ScanResult::done) break;
    if (!read_on) status = read_line<kCountLines, true>(cursor, input, line);
  }
  input.cursor = cursor;
  return result;
}

// The walk for an output type; one that lacks an operation of output.h
// stops the compile at the static_assert that names it.
template <class Out>
ScanResult convert_dynamic_part(LineReader& input, Out& out) {
  if constexpr (kIsWalkOutput<Out>) {
    ScanState state;
    ScanResult result = walk_suite(state, input, out);
    // A default table open at the end of the input ends after its last line.
    if (result == ScanResult::done) {
      close_default(state.side, SourcePlace{input.line_number + 1, 0}, out);
    }
    return result;
  } else {
    static_assert(name_missing_operations<Out>(), "see the operation named above");
    return ScanResult::done;
  }
}

}  // namespace kestrafon
