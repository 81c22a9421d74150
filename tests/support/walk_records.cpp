/*
 * Walks a suite held in memory and writes down what the walk tells its output, one string per
 * call, so that two walks can be compared as lists. The output's interface is the set of free
 * functions overloaded on the recorder type, and the overloads a type has settle which events it
 * asks for. Each recorder has a plain twin with the same overloads, told apart by TakesPlainSteps
 * alone. walk_records turns a kind into a recorder type and runs it through records_of; walk_twins
 * lists the pairs whose records are to be equal.
 */
#include "walk_records.h"

#include <cstdint>
#include <type_traits>

#include "line_reader.h"
#include "output.h"
#include "scanner.h"

namespace kestrafon_test::recorders {

using kestrafon::SourcePlace;

// Writes down every operation and event as one line, with the place given
// before it as "@LINE:COLUMN".
struct Recorder {
  // One entry per recorded call, in the order the walk made them, so a change of order shows up as
  // a difference too.
  std::vector<std::string> calls;
  // True from place_next_piece until the next piece takes the place; `next` has a meaning only in
  // that time.
  bool placed = false;
  SourcePlace next;
};

// A line feed becomes a backslash and an n, which keeps a record on one line, and the quotes make
// an empty text visible as "".
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return "\"" + out + "\"";
}

std::string at(const SourcePlace& place) {
  return "@" + std::to_string(place.line) + ":" + std::to_string(place.offset + 1);
}

void piece(Recorder& r, std::string call) {
  if (r.placed) call += " " + at(r.next);
  r.placed = false;
  r.calls.push_back(call);
}

// Leaves no record by itself: a place shows only through the piece that follows, and a second call
// before that piece replaces the first.
void place_next_piece(Recorder& r, const SourcePlace& place) {
  r.placed = true;
  r.next = place;
}
// Recorded at once, not held for a piece, so its position among the calls is compared as well.
void place_label(Recorder& r, const SourcePlace& place) {
  r.calls.push_back("label " + at(place));
}
// The writers that get no place as an argument go through piece. Those that do get one push their
// record directly and leave a pending place untouched.
void write_heading(Recorder& r, kestrafon::TestKind kind, std::string_view text) {
  piece(r, std::string(kind == kestrafon::TestKind::test_case ? "case " : "step ") + shown(text));
}
void write_heading_continuation(Recorder& r, int level, std::string_view text) {
  piece(r, "heading+ " + std::to_string(level) + " " + shown(text));
}
void write_header_row(Recorder& r, std::string_view text) {
  piece(r, "header " + shown(text));
}
// Number 12, label L, level 2 and text Start give: row 12 "L" 2 "Start", then the place if one is
// pending.
void write_statement_row(Recorder& r, std::int64_t number, std::string_view label, int level,
                         std::string_view text) {
  piece(r, "row " + std::to_string(number) + " " + shown(label) + " " + std::to_string(level) +
               " " + shown(text));
}
void write_continuation_row(Recorder& r, int level, std::string_view text) {
  piece(r, "row+ " + std::to_string(level) + " " + shown(text));
}
void write_constraint(Recorder& r, std::string_view text) {
  piece(r, "cref " + shown(text));
}
void write_verdict(Recorder& r, std::string_view text) {
  piece(r, "verdict " + shown(text));
}
// Does not go through piece, so a place pending for the heading or row is not spent on the name.
void report_test_name(Recorder& r, std::string_view name) {
  r.calls.push_back("name " + shown(name));
}
// Records go to memory only, so there is no failed write to report to the walk.
bool output_failed(const Recorder&) {
  return false;
}
void begin_test(Recorder& r, kestrafon::TestKind kind, const SourcePlace& place) {
  r.calls.push_back(
      std::string(kind == kestrafon::TestKind::test_case ? "begin case " : "begin step ") +
      at(place));
}
void end_test(Recorder& r, const SourcePlace& place) {
  r.calls.push_back("end test " + at(place));
}
void end_heading(Recorder& r, const SourcePlace& place, std::string_view tagged) {
  r.calls.push_back("end heading " + shown(tagged) + " " + at(place));
}
void write_free_text(Recorder& r, kestrafon::FreeTextTag tag, const SourcePlace& place,
                     std::string_view text) {
  r.calls.push_back(
      std::string(tag == kestrafon::FreeTextTag::purpose ? "purpose " : "objective ") +
      shown(text) + " " + at(place));
}
void write_free_text_line(Recorder& r, const SourcePlace& place, std::string_view text) {
  r.calls.push_back("free+ " + shown(text) + " " + at(place));
}
void write_defaults_ref(Recorder& r, const SourcePlace& place, std::string_view text) {
  r.calls.push_back("defaults " + shown(text) + " " + at(place));
}
void write_comment(Recorder& r, const SourcePlace& place, std::string_view text) {
  r.calls.push_back("comment " + shown(text) + " " + at(place));
}
// Recorder alone has this overload. The RowsRecorder family must stay without it, as it would make
// the walk report the lines it otherwise passes over unread.
void pass_over_line(Recorder& r, const SourcePlace& place, std::string_view text) {
  r.calls.push_back("pass " + shown(text) + " " + at(place));
}
void begin_default(Recorder& r, const SourcePlace& place) {
  r.calls.push_back("begin default " + at(place));
}
void write_default_id(Recorder& r, const SourcePlace& place, std::string_view name) {
  r.calls.push_back("default " + shown(name) + " " + at(place));
}
void end_default(Recorder& r, const SourcePlace& place) {
  r.calls.push_back("end default " + at(place));
}

// The same records, by the plain step for every line of a test: what the
// fast walk of the lines in their tree order is held to.
struct PlainRecorder : Recorder {};

// An output that asks only for the cheap events (no places, no test tags,
// no lines passed over), as the page and its first pass do: the walk counts
// no lines for it and passes bare lines over unread. Its records are those
// of Recorder without places.
struct RowsRecorder {
  // A member and not a base: as a base, Recorder would bring all its overloads along, and every
  // type derived from RowsRecorder would ask for every event.
  Recorder rows;  // its rows, never placed
};
// Empty types, told apart by overload resolution: a plain twin converts to its base and so gets
// the same functions, which keeps the two sets of records comparable.
struct CheapRecorder : RowsRecorder {};
struct PlainCheapRecorder : CheapRecorder {};
// One that asks only for what comes outside a test's lines (test tags,
// heading ends, default tables), as the page's first pass: the lines of a
// test are walked for it as for the listing.
struct OuterRecorder : RowsRecorder {};
struct PlainOuterRecorder : OuterRecorder {};

// From here each overload hands its call to the inner Recorder, so the text of a record is made in
// one place for all kinds. Overloads that take RowsRecorder serve every type derived from it.
void write_heading(RowsRecorder& r, kestrafon::TestKind kind, std::string_view text) {
  write_heading(r.rows, kind, text);
}
void write_heading_continuation(RowsRecorder& r, int level, std::string_view text) {
  write_heading_continuation(r.rows, level, text);
}
void write_header_row(RowsRecorder& r, std::string_view text) {
  write_header_row(r.rows, text);
}
void write_statement_row(RowsRecorder& r, std::int64_t number, std::string_view label, int level,
                         std::string_view text) {
  write_statement_row(r.rows, number, label, level, text);
}
void write_continuation_row(RowsRecorder& r, int level, std::string_view text) {
  write_continuation_row(r.rows, level, text);
}
void write_constraint(RowsRecorder& r, std::string_view text) {
  write_constraint(r.rows, text);
}
void write_verdict(RowsRecorder& r, std::string_view text) {
  write_verdict(r.rows, text);
}
void report_test_name(RowsRecorder& r, std::string_view name) {
  report_test_name(r.rows, name);
}
bool output_failed(const RowsRecorder&) {
  return false;
}
// The place is left unnamed and out of the record: no lines are counted for this type, so it has
// nothing to tell.
void end_heading(CheapRecorder& r, const SourcePlace&, std::string_view tagged) {
  r.rows.calls.push_back("end heading " + shown(tagged));
}
void write_free_text(CheapRecorder& r, kestrafon::FreeTextTag tag, const SourcePlace&,
                     std::string_view text) {
  r.rows.calls.push_back(
      std::string(tag == kestrafon::FreeTextTag::purpose ? "purpose " : "objective ") +
      shown(text));
}
void write_free_text_line(CheapRecorder& r, const SourcePlace&, std::string_view text) {
  r.rows.calls.push_back("free+ " + shown(text));
}
void write_defaults_ref(CheapRecorder& r, const SourcePlace&, std::string_view text) {
  r.rows.calls.push_back("defaults " + shown(text));
}
void write_comment(CheapRecorder& r, const SourcePlace&, std::string_view text) {
  r.rows.calls.push_back("comment " + shown(text));
}
void begin_default(CheapRecorder& r, const SourcePlace&) {
  r.rows.calls.push_back("begin default");
}
void write_default_id(CheapRecorder& r, const SourcePlace&, std::string_view name) {
  r.rows.calls.push_back("default " + shown(name));
}
void end_default(CheapRecorder& r, const SourcePlace&) {
  r.rows.calls.push_back("end default");
}
// CheapRecorder has no overload for the test tags. Here they are recorded, while comments and free
// text are left out, which keeps test_line_events false.
void begin_test(OuterRecorder& r, kestrafon::TestKind kind, const SourcePlace&) {
  r.rows.calls.push_back(kind == kestrafon::TestKind::test_case ? "begin case" : "begin step");
}
void end_test(OuterRecorder& r, const SourcePlace&) {
  r.rows.calls.push_back("end test");
}
void end_heading(OuterRecorder& r, const SourcePlace&, std::string_view tagged) {
  r.rows.calls.push_back("end heading " + shown(tagged));
}
void begin_default(OuterRecorder& r, const SourcePlace&) {
  r.rows.calls.push_back("begin default");
}
void write_default_id(OuterRecorder& r, const SourcePlace&, std::string_view name) {
  r.rows.calls.push_back("default " + shown(name));
}
void end_default(OuterRecorder& r, const SourcePlace&) {
  r.rows.calls.push_back("end default");
}
// This overload does not turn test_line_events on, as the static_assert on OuterRecorder below
// confirms.
void write_defaults_ref(OuterRecorder& r, const SourcePlace&, std::string_view text) {
  r.rows.calls.push_back("defaults " + shown(text));
}

// Outputs that ask for places but for no line passed over, as
// kestrafon-tags: the walk counts lines for them and still passes bare
// lines over unread, adding them to the count; every bare "$Comment" too,
// for one that asks for no comments either.
struct PlacedRecorder : RowsRecorder {};
struct PlainPlacedRecorder : PlacedRecorder {};
// One that asks for comments too: an empty "$Comment" after a statement is
// then an event with its place, which the walk reads.
struct PlacedCommentRecorder : PlacedRecorder {};
struct PlainPlacedCommentRecorder : PlacedCommentRecorder {};

// Sets the pending place of the inner Recorder, so the next heading, row or verdict forwarded to
// it ends with its @LINE:COLUMN.
void place_next_piece(PlacedRecorder& r, const SourcePlace& place) {
  place_next_piece(r.rows, place);
}
void place_label(PlacedRecorder& r, const SourcePlace& place) {
  place_label(r.rows, place);
}
// Unlike the OuterRecorder versions, these pass the place on and so give the same text as
// Recorder.
void begin_test(PlacedRecorder& r, kestrafon::TestKind kind, const SourcePlace& place) {
  begin_test(r.rows, kind, place);
}
void end_test(PlacedRecorder& r, const SourcePlace& place) {
  end_test(r.rows, place);
}
void begin_default(PlacedRecorder& r, const SourcePlace& place) {
  begin_default(r.rows, place);
}
void write_default_id(PlacedRecorder& r, const SourcePlace& place, std::string_view name) {
  write_default_id(r.rows, place, name);
}
void end_default(PlacedRecorder& r, const SourcePlace& place) {
  end_default(r.rows, place);
}
// The one overload that sets this type apart from PlacedRecorder. Moved to the base, it would make
// both ask for comments, and the static_assert that PlacedRecorder does not would fail.
void write_comment(PlacedCommentRecorder& r, const SourcePlace& place, std::string_view text) {
  write_comment(r.rows, place, text);
}

}  // namespace kestrafon_test::recorders

// These specializations must come before anything below instantiates the trait for their types,
// and outside kestrafon_test, since the template belongs to another namespace. A specialization is
// not inherited, so each plain type needs its own. Without it a plain twin would take the same
// walk as its partner, and comparing the two would prove nothing.
template <>
struct kestrafon::TakesPlainSteps<kestrafon_test::recorders::PlainPlacedRecorder> : std::true_type {
};
template <>
struct kestrafon::TakesPlainSteps<kestrafon_test::recorders::PlainPlacedCommentRecorder>
    : std::true_type {};
template <>
struct kestrafon::TakesPlainSteps<kestrafon_test::recorders::PlainRecorder> : std::true_type {};
template <>
struct kestrafon::TakesPlainSteps<kestrafon_test::recorders::PlainCheapRecorder> : std::true_type {
};
template <>
struct kestrafon::TakesPlainSteps<kestrafon_test::recorders::PlainOuterRecorder> : std::true_type {
};

namespace kestrafon_test {

namespace {

using namespace recorders;

// An overload with a wrong name or parameter would not fail to compile; the event would just go
// unasked, in both twins alike, and their records would still agree. These checks catch that for
// the events that tell the recorders apart.
static_assert(kestrafon::Asks<Recorder>::anything);
static_assert(kestrafon::Asks<Recorder>::defaults);
static_assert(kestrafon::Asks<CheapRecorder>::comments);
// The events of CheapRecorder have a place parameter, yet that alone does not make the walk count
// lines.
static_assert(!kestrafon::Asks<CheapRecorder>::counts_lines);
static_assert(kestrafon::Asks<OuterRecorder>::defaults);
static_assert(!kestrafon::Asks<OuterRecorder>::test_line_events);
static_assert(kestrafon::Asks<PlacedRecorder>::counts_lines);
static_assert(!kestrafon::Asks<PlacedRecorder>::passed_over);
static_assert(!kestrafon::Asks<PlacedRecorder>::comments);
static_assert(kestrafon::Asks<PlacedCommentRecorder>::comments);

// An end other than done becomes a last record, so two walks with the same events but different
// results still differ. A walk that ends with done adds nothing.
std::vector<std::string> ended(kestrafon::ScanResult result, std::vector<std::string> calls) {
  if (result != kestrafon::ScanResult::done) {
    calls.push_back("walk ended with status " + std::to_string(static_cast<int>(result)));
  }
  return calls;
}

// Reader and recorder are made anew for each call, so no pending place or record passes from one
// walk to the next. The suite and block size are the only input, which lets a caller repeat a walk
// with other block edges.
template <class Record>
std::vector<std::string> records_of(std::string_view suite, std::size_t block_size) {
  kestrafon::LineReader reader = kestrafon::reader_from_memory(suite, block_size);
  Record recorder;
  kestrafon::ScanResult result = kestrafon::convert_dynamic_part(reader, recorder);
  // Has to be if constexpr: the RowsRecorder family keeps its calls one level down in `rows`,
  // Recorder and its twin have no such member, and the branch not taken would not compile.
  if constexpr (std::is_base_of_v<RowsRecorder, Record>) {
    return ended(result, recorder.rows.calls);
  } else {
    return ended(result, recorder.calls);
  }
}

}  // namespace

std::vector<std::string> walk_records(WalkRecorder kind, std::string_view suite,
                                      std::size_t block_size) {
  // Each case instantiates the whole walk for its own type. A kind with no case here would reach
  // the empty list at the end, and two empty lists compare as equal, so a new kind needs its case.
  switch (kind) {
    case WalkRecorder::everything:
      return records_of<Recorder>(suite, block_size);
    case WalkRecorder::everything_plain:
      return records_of<PlainRecorder>(suite, block_size);
    case WalkRecorder::cheap:
      return records_of<CheapRecorder>(suite, block_size);
    case WalkRecorder::cheap_plain:
      return records_of<PlainCheapRecorder>(suite, block_size);
    case WalkRecorder::outer:
      return records_of<OuterRecorder>(suite, block_size);
    case WalkRecorder::outer_plain:
      return records_of<PlainOuterRecorder>(suite, block_size);
    case WalkRecorder::placed:
      return records_of<PlacedRecorder>(suite, block_size);
    case WalkRecorder::placed_plain:
      return records_of<PlainPlacedRecorder>(suite, block_size);
    case WalkRecorder::placed_comments:
      return records_of<PlacedCommentRecorder>(suite, block_size);
    case WalkRecorder::placed_comments_plain:
      return records_of<PlainPlacedCommentRecorder>(suite, block_size);
  }
  return {};
}

// In each entry the fast kind stands before its plain twin. The table is built on the first call
// and lives until the program ends, so the reference stays valid. A new pair of recorders is
// compared only once it is listed here, besides its cases in walk_records and its TakesPlainSteps.
const std::vector<WalkTwins>& walk_twins() {
  static const std::vector<WalkTwins> twins = {
      {"every event with its place", WalkRecorder::everything, WalkRecorder::everything_plain},
      {"events without places", WalkRecorder::cheap, WalkRecorder::cheap_plain},
      {"events outside a test's lines", WalkRecorder::outer, WalkRecorder::outer_plain},
      {"places, no line passed over", WalkRecorder::placed, WalkRecorder::placed_plain},
      {"places and comments", WalkRecorder::placed_comments, WalkRecorder::placed_comments_plain},
  };
  return twins;
}

}  // namespace kestrafon_test
