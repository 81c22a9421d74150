// The rows of a suite's tests as whole pieces, apart from any format.
//
// The walk hands its output a row in pieces: a statement row, then the
// continuation lines, constraints and verdicts that belong to it, some of
// them after a header row that came in between. RowModel is an output of
// the walk (output.h) that gathers the pieces into whole sections and rows
// and hands each complete one to a renderer, which only writes them out (a
// statement row's start, text and continuation lines are handed as they
// come where nothing can change them later, see streams_rows):
//
//   - a statement row stays open until the next statement row or the end
//     of its section, and takes the continuation lines, constraints and
//     verdicts that come while it is open;
//   - a header row, a begin tag that starts a test, or a continuation line
//     after the row's first constraint, coming while a row is open, waits
//     behind it and is handed after it;
//   - a piece with no statement row to go with in its section is a stray row;
//   - pieces before the suite's first heading stand in a section without a
//     heading.
//
// The renderer `R` gives these free functions, found at compile time:
//
//   void render_untitled_section(R&);              // a section without a heading
//   void render_heading(R&, const Heading&);       // a test's section begins
//   void render_heading_line(R&, int level, std::string_view text);
//   void render_default_begin(R&);                 // a default table's section begins
//   void render_default_name(R&, std::string_view name);
//   void render_test_header(R&, const Heading&);   // purpose, group, defaults
//   void render_table(R&);                         // the section's rows begin
//   void render_row(R&, const Row&);               // a whole row
//   // A statement row as it comes (see RowModel::streams_rows): its start
//   // with its text, each continuation line, then the rest of the row.
//   void render_statement_start(R&, std::int64_t number, std::string_view label, int level,
//                               std::string_view text);
//   void render_statement_continuation(R&, std::string_view text);
//   void render_statement_end(R&, const Row&);     // its annotations and comments
//   void render_scope(R&);                         // a begin tag that starts a test
//   void render_section_end(R&, bool had_table);
//   bool render_failed(const R&);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output.h"
#include "sink.h"

namespace kestrafon {

// A text the model holds for a row: its room is kept from row to row, and
// a short text is copied without a call (copy_text), since every row has one.
struct HeldText {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::size_t room = 0;
};

// Makes room for `size` bytes, keeping the first `keep`.
void make_room(HeldText& held, std::size_t size, std::size_t keep);

inline void hold(HeldText& held, std::string_view text) {
  if (text.size() > held.room) make_room(held, text.size(), 0);
  copy_text(held.bytes.get(), text.data(), text.size());
  held.size = text.size();
}

inline void hold_more(HeldText& held, std::string_view text) {
  if (held.size + text.size() > held.room) make_room(held, held.size + text.size(), held.size);
  copy_text(held.bytes.get() + held.size, text.data(), text.size());
  held.size += text.size();
}

inline std::string_view view_of(const HeldText& held) {
  return std::string_view(held.bytes.get(), held.size);
}

// Texts held end to end, so that clearing the list keeps the room for the
// next row.
struct TextList {
  HeldText bytes;
  std::vector<std::size_t> ends;
};

inline std::size_t text_count(const TextList& list) {
  return list.ends.size();
}
inline bool no_texts(const TextList& list) {
  return list.ends.empty();
}
inline std::string_view text_at(const TextList& list, std::size_t i) {
  std::size_t start = i == 0 ? 0 : list.ends[i - 1];
  return std::string_view(list.bytes.bytes.get() + start, list.ends[i] - start);
}
// The bytes of all texts, end to end.
inline std::size_t text_bytes(const TextList& list) {
  return list.bytes.size;
}
inline void add_text(TextList& list, std::string_view text) {
  hold_more(list.bytes, text);
  list.ends.push_back(list.bytes.size);
}
inline void clear_texts(TextList& list) {
  list.bytes.size = 0;
  list.ends.clear();
}

enum class RowKind {
  statement,           // number, label, level, text and what belongs to it
  header,              // text: the header's line
  stray_continuation,  // level, text: a continuation line without its statement
  late_continuation,   // text: a continuation line after its row's constraint
  stray_constraint,    // text
  stray_verdict,       // text
  scope,               // no text: a begin tag that starts a test, behind a row
};

struct Row {
  RowKind kind = RowKind::statement;
  std::int64_t number = 0;
  int level = 0;
  HeldText label;  // empty when the behaviour line has none
  HeldText text;   // no line break
  TextList continuations, constraints, verdicts;
  TextList comments;  // the behaviour line's comments after its statement closed
};

// A test's heading: its id text without the line break, and the line the
// listing writes on the heading's own line when the id text had no line
// break (`has_tail`).
//
// The header of the test follows: its purpose (the text after "$TestPurpose"
// of a test case, "$Objective" of a test step or default, with the indented
// lines after it, one per line), its group as written and its defaults
// reference; what the suite does not give is left empty.
struct Heading {
  TestKind kind = TestKind::test_case;
  bool is_default = false;  // a default table's: `text` is its name
  std::string text;
  bool has_tail = false;
  std::string tail;
  bool in_purpose = false;  // the purpose's indented lines may follow
  std::string purpose, group, defaults;
};

inline bool has_test_header(const Heading& heading) {
  return !heading.purpose.empty() || !heading.group.empty() || !heading.defaults.empty();
}

template <class Renderer>
struct RowModel {
  Renderer renderer;
  bool in_section = false;
  bool heading_open = false;  // `heading` is not handed yet: a line may go on it
  bool table_open = false;
  bool row_open = false;     // `row` still takes pieces
  bool header_done = false;  // the section's test header is handed
  // Whether a statement row is handed as it comes, its start and text when
  // its line comes and each continuation line then, the rest (annotations
  // and comments) when the row ends: no copy of its texts is kept. The ids
  // cannot change under an open row, since a "$DefaultId" after a row names
  // nothing. Off, the row is gathered whole and handed by render_row, the
  // plain rule.
  bool streams_rows = true;
  bool row_streamed = false;  // the open row's start is handed already
  Heading heading;
  Row row;
  // The rows waiting behind the open one: the first `waiting_count` of
  // `waiting`, whose room is kept.
  std::vector<Row> waiting;
  std::size_t waiting_count = 0;
};

// `text` without the blanks at either end.
std::string_view trim_blank_ends(std::string_view text);

inline std::string_view without_line_break(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

// A row of the kind and text given, behind the open row.
template <class R>
Row& add_waiting(RowModel<R>& m, RowKind kind, std::string_view text) {
  if (m.waiting_count == m.waiting.size()) m.waiting.emplace_back();
  Row& row = m.waiting[m.waiting_count++];
  row.kind = kind;
  hold(row.text, text);
  return row;
}

template <class R>
void hand_heading(RowModel<R>& m) {
  if (!m.heading_open) return;
  m.heading_open = false;
  render_heading(m.renderer, m.heading);
}

// Hands the open row, then the rows that waited behind it.
template <class R>
inline void hand_row(RowModel<R>& m) {
  if (!m.row_open) return;
  m.row_open = false;
  if (m.row_streamed) {
    render_statement_end(m.renderer, m.row);
  } else {
    render_row(m.renderer, m.row);
  }
  for (std::size_t i = 0; i < m.waiting_count; ++i) {
    const Row& row = m.waiting[i];
    if (row.kind == RowKind::scope) {
      render_scope(m.renderer);
    } else {
      render_row(m.renderer, row);
    }
  }
  m.waiting_count = 0;
}

template <class R>
inline void ensure_model_section(RowModel<R>& m) {
  if (m.in_section) return;
  m.in_section = true;
  render_untitled_section(m.renderer);
}

template <class R>
void hand_test_header(RowModel<R>& m) {
  if (m.header_done) return;
  m.header_done = true;
  if (has_test_header(m.heading)) render_test_header(m.renderer, m.heading);
}

template <class R>
inline void ensure_model_table(RowModel<R>& m) {
  if (m.table_open) return;
  ensure_model_section(m);
  hand_heading(m);
  hand_test_header(m);
  m.table_open = true;
  render_table(m.renderer);
}

template <class R>
void end_model_section(RowModel<R>& m) {
  if (!m.in_section) return;
  hand_row(m);
  hand_heading(m);
  hand_test_header(m);
  render_section_end(m.renderer, m.table_open);
  m.in_section = false;
  m.table_open = false;
}

// A new section's heading, not handed yet.
template <class R>
void open_heading(RowModel<R>& m, TestKind kind, bool is_default, std::string_view text) {
  end_model_section(m);
  m.in_section = true;
  m.heading_open = true;
  m.header_done = false;
  Heading& heading = m.heading;
  heading.kind = kind;
  heading.is_default = is_default;
  heading.text.assign(text.data(), text.size());
  heading.has_tail = false;
  heading.tail.clear();
  heading.in_purpose = false;
  heading.purpose.clear();
  heading.group.clear();
  heading.defaults.clear();
}

// Whether a piece of the test's header may still come: before its table.
template <class R>
bool takes_header(const RowModel<R>& m) {
  return m.in_section && !m.table_open && !m.header_done;
}

// A row of one text, handed at once.
template <class R>
void hand_stray(RowModel<R>& m, RowKind kind, int level, std::string_view text) {
  ensure_model_table(m);
  Row& row = add_waiting(m, kind, text);
  row.level = level;
  render_row(m.renderer, row);
  m.waiting_count = 0;
}

// The walk's operations (output.h).

template <class R>
void write_heading(RowModel<R>& m, TestKind kind, std::string_view text) {
  std::string_view shown = without_line_break(text);
  open_heading(m, kind, false, shown);
  // Without a line break the listing writes the next line on the heading's.
  if (shown.size() != text.size()) hand_heading(m);
}

template <class R>
void write_test_begin(RowModel<R>& m) {
  hand_heading(m);
  if (m.row_open) {
    add_waiting(m, RowKind::scope, {});
  } else {
    render_scope(m.renderer);
  }
}

template <class R>
void write_heading_continuation(RowModel<R>& m, int level, std::string_view text) {
  ensure_model_section(m);
  if (m.heading_open) {
    std::string_view shown = without_line_break(text);
    m.heading.has_tail = true;
    m.heading.tail.assign(shown.data(), shown.size());
    return hand_heading(m);
  }
  render_heading_line(m.renderer, level, without_line_break(text));
}

template <class R>
void write_header_row(RowModel<R>& m, std::string_view text) {
  ensure_model_table(m);
  add_waiting(m, RowKind::header, without_line_break(text));
  if (!m.row_open) {
    render_row(m.renderer, m.waiting[0]);
    m.waiting_count = 0;
  }
}

template <class R>
inline void write_statement_row(RowModel<R>& m, std::int64_t number, std::string_view label,
                                int level, std::string_view text) {
  hand_row(m);
  ensure_model_table(m);
  Row& row = m.row;
  if (!no_texts(row.continuations)) clear_texts(row.continuations);
  if (!no_texts(row.constraints)) clear_texts(row.constraints);
  if (!no_texts(row.verdicts)) clear_texts(row.verdicts);
  if (!no_texts(row.comments)) clear_texts(row.comments);
  m.row_open = true;
  m.row_streamed = m.streams_rows;
  if (m.row_streamed) return render_statement_start(m.renderer, number, label, level, text);
  row.number = number;
  row.level = level;
  hold(row.label, label);
  hold(row.text, text);
}

template <class R>
void write_continuation_row(RowModel<R>& m, int level, std::string_view text) {
  if (!m.row_open) return hand_stray(m, RowKind::stray_continuation, level, text);
  // After a constraint the walk never continues a statement: should a line
  // come all the same, it stands below its row rather than be lost.
  if (!no_texts(m.row.constraints)) {
    add_waiting(m, RowKind::late_continuation, text);
    return;
  }
  if (m.row_streamed) return render_statement_continuation(m.renderer, text);
  add_text(m.row.continuations, text);
}

template <class R>
void write_constraint(RowModel<R>& m, std::string_view text) {
  if (!m.row_open) return hand_stray(m, RowKind::stray_constraint, 0, text);
  add_text(m.row.constraints, text);
}

template <class R>
void write_verdict(RowModel<R>& m, std::string_view text) {
  if (!m.row_open) return hand_stray(m, RowKind::stray_verdict, 0, text);
  add_text(m.row.verdicts, text);
}

template <class R>
void report_test_name(RowModel<R>&, std::string_view) {}

// The events the row model asks for (output.h), for the test headers, the
// Comments column and the default tables.

// Whether the tagged line that ended a heading block gives its group
// ("$TestGroupRef", "$TestStepGroupRef" or "$DefaultGroupRef"): then
// `group` is the text after the tag, blanks at either end dropped. The test
// header and the index's groups read the group the same way.
bool heading_group(std::string_view tagged, std::string_view& group);
// Whether the tagged line that ended a heading block is a "$DefaultsRef":
// then `text` is the text after the tag, blanks at either end dropped.
bool heading_defaults_ref(std::string_view tagged, std::string_view& text);
void end_heading_text(Heading& heading, std::string_view tagged);
void add_free_text(Heading& heading, FreeTextTag tag, std::string_view text);
void add_defaults_ref(Heading& heading, std::string_view text);

template <class R>
void end_heading(RowModel<R>& m, const SourcePlace&, std::string_view tagged) {
  if (!takes_header(m)) return;
  hand_heading(m);
  end_heading_text(m.heading, tagged);
}

template <class R>
void write_free_text(RowModel<R>& m, FreeTextTag tag, const SourcePlace&, std::string_view text) {
  m.heading.in_purpose = false;
  if (takes_header(m)) add_free_text(m.heading, tag, text);
}

template <class R>
void write_free_text_line(RowModel<R>& m, const SourcePlace&, std::string_view text) {
  if (!m.heading.in_purpose || !takes_header(m)) return;
  if (!m.heading.purpose.empty()) m.heading.purpose += '\n';
  m.heading.purpose.append(text.data(), text.size());
}

template <class R>
void write_defaults_ref(RowModel<R>& m, const SourcePlace&, std::string_view text) {
  m.heading.in_purpose = false;
  if (takes_header(m)) add_defaults_ref(m.heading, text);
}

template <class R>
void write_comment(RowModel<R>& m, const SourcePlace&, std::string_view text) {
  if (m.row_open) add_text(m.row.comments, text);
}

template <class R>
void begin_default(RowModel<R>& m, const SourcePlace&) {
  open_heading(m, TestKind::test_step, true, {});
  render_default_begin(m.renderer);
}

template <class R>
void write_default_id(RowModel<R>& m, const SourcePlace&, std::string_view name) {
  // The first "$DefaultId" names the table, as its section id says, while
  // nothing of the table is written: after a row its section is on the
  // page, and it keeps its name and id.
  if (!m.heading_open || !m.heading.is_default) return;
  if (m.heading.text.empty()) {
    std::string_view shown = trim_blank_ends(name);
    m.heading.text.assign(shown.data(), shown.size());
  }
  render_default_name(m.renderer, name);
}

// A default table's section ends as a test's does: where the next begins.
template <class R>
void end_default(RowModel<R>&, const SourcePlace&) {}

template <class R>
bool output_failed(const RowModel<R>& m) {
  return render_failed(m.renderer);
}

// Hands the open heading and row, leaving the section open.
template <class R>
void hand_open_pieces(RowModel<R>& m) {
  hand_row(m);
  hand_heading(m);
}

// Hands what is still open: after the walk.
template <class R>
void end_rows(RowModel<R>& m) {
  end_model_section(m);
}

}  // namespace kestrafon
