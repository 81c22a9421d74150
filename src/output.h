// The walk output: the operations through which the walk over the suite and
// the behaviour rows write what they find. They are templates over a walk
// output type `Out` (not a file: ListingOutput of listing_output.h, the
// listing with its console lines, is one), which provides these free
// functions in namespace kestrafon or in its own namespace, found at
// compile time:
//
//   // the id text as read, normally ending with its LF (may be empty)
//   void write_heading(Out&, TestKind kind, std::string_view text);
//   // the text as read, LF included; `level` is that of the latest statement row
//   void write_heading_continuation(Out&, int level, std::string_view text);
//   // the text as read after "$Header ", LF included (may be empty)
//   void write_header_row(Out&, std::string_view text);
//   // `label` is empty when the behaviour line has none; `text` has no LF
//   void write_statement_row(Out&, std::int64_t number, std::string_view label, int level,
//                            std::string_view text);
//   void write_continuation_row(Out&, int level, std::string_view text);  // no LF
//   void write_constraint(Out&, std::string_view text);                    // no LF
//   void write_verdict(Out&, std::string_view text);                       // no LF
//   // once per heading, after the heading block's continuation rows
//   void report_test_name(Out&, std::string_view name);
//   // true once a write to the product failed: the walk then stops
//   bool output_failed(const Out&);
//   // a begin tag that starts a test; optional, see below
//   void write_test_begin(Out&);
//
// The texts of the rows (continuation rows too, but for those with blanks
// as run lengths) and the annotations are parts of a line the reader
// handed out, in its block or its carry, so that at least kTextPadding
// readable bytes (below; the reader keeps kBlockPadding, line_reader.h)
// stand behind each of them: an output may copy them in fixed-size blocks
// that run past their end. A row's label is not: it is the rows' own copy.
//
// An output that lacks one of them fails to compile at one static_assert
// below, which names the operation.
//
// A line that was read in parts (a long one) may bring the blanks in front of
// its text as run lengths, never stored whole (blank_runs.h). Its heading
// continuation row or continuation row goes through the two overloads below,
// which an output may give for its own type to write the runs as they are;
// without them the blanks are built into the text here.
//
// An output may also ask for more than the listing shows, by giving any of
// the operations below; each is found at compile time, and a walk for an
// output that gives none of them is the listing's walk, which counts no
// lines and pays nothing for them. The places are those of SourcePlace; the
// texts have no line break, and those of a line read in parts (see
// ReadStatus::parts) are whole, but for pass_over_line's.
//
//   // Before each write_* operation above: where its text begins.
//   void place_next_piece(Out&, const SourcePlace& text);
//   // Before a statement row with a label: where the label begins on its "$LabelId" line.
//   void place_label(Out&, const SourcePlace& label);
//   // A "$Begin_TestCase" or "$Begin_TestStep" line that begins a test (the place of its "$").
//   void begin_test(Out&, TestKind kind, const SourcePlace& tag);
//   // A "$End_TestCase" or "$End_TestStep" line that ends a test.
//   void end_test(Out&, const SourcePlace& tag);
//   // The tagged line that ended a heading block (such as "$TestGroupRef G/"), from its "$".
//   void end_heading(Out&, const SourcePlace& tag, std::string_view tagged);
//   // The text after "$TestPurpose" or "$Objective" and one separator (may be empty).
//   void write_free_text(Out&, FreeTextTag tag, const SourcePlace& at, std::string_view text);
//   // An indented untagged line right after that text or another such line, from its first
//   // character that is not a blank.
//   void write_free_text_line(Out&, const SourcePlace& at, std::string_view text);
//   // The text after "$DefaultsRef" and one separator (may be empty).
//   void write_defaults_ref(Out&, const SourcePlace& at, std::string_view text);
//   // The text after "$Comment" and one separator, for a comment inside a behaviour line
//   // whose statement is closed (one before that is a continuation row, as in the listing).
//   void write_comment(Out&, const SourcePlace& at, std::string_view text);
//   // A line the walk does nothing with, from its first character that is not a blank; of a
//   // line read in parts only its first kLineHeadSize bytes.
//   void pass_over_line(Out&, const SourcePlace& at, std::string_view text);
//   // A "$Begin_Default" line in the dynamic part outside a test: a default table begins, its
//   // behaviour lines come as rows of their own numbering and state, and the listing's walk
//   // and state stay as they are.
//   void begin_default(Out&, const SourcePlace& tag);
//   // The name after "$DefaultId" and one separator, in a default table.
//   void write_default_id(Out&, const SourcePlace& at, std::string_view name);
//   // The end of a default table: its "$End_Default" line, or the line that begins a test or
//   // ends the dynamic part, or the end of the input (the place after the last line).
//   void end_default(Out&, const SourcePlace& tag);
//   // The "$DynamicPart" line that begins the dynamic part (the place of its "$").
//   void begin_dynamic_part(Out&, const SourcePlace& tag);
//
// The three default-table operations are asked for by begin_default.
//
// A second output sits beside the first in its own files and instantiates
// convert_dynamic_part (scanner.h) for its type in a unit of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "blank_runs.h"

namespace kestrafon {

enum class TestKind { test_case, test_step };

// The readable bytes behind the text of a row or an annotation (see above).
constexpr std::size_t kTextPadding = 16;

enum class FreeTextTag { purpose, objective };

// Where a text stands in the suite: the number of its source line (1 plus
// the LF bytes in front of it) and the bytes in front of the text on that
// line, blanks included, so that its 1-based byte column is `offset + 1`.
struct SourcePlace {
  std::int64_t line = 0;
  std::uint64_t offset = 0;
};

// The line in hand, for the places of the texts taken from it: its number,
// the start of its view and the blanks in front of that view (those of a
// line read in parts, which its view starts after).
struct LineSource {
  std::int64_t number = 0;
  const char* start = nullptr;
  std::uint64_t blanks = 0;
  // The reader's storage of a line read in parts (null for any other), which
  // a step that keeps a text of the line takes over instead of copying it,
  // so that a long line is held once (see take_text).
  std::string* carry = nullptr;
};

// Sets `to` to `text`. When `text` lies in `carry`, the carry's buffer is
// taken over, not copied, and the carry is left empty.
void take_text(std::string& to, std::string_view text, std::string* carry);

// The place of `text`, a part of the line's view.
inline SourcePlace place_in(const LineSource& source, std::string_view text) {
  return SourcePlace{source.number,
                     source.blanks + static_cast<std::uint64_t>(text.data() - source.start)};
}

// Which operations an output gives, found at compile time.

template <class Out, class = void>
struct GivesHeading : std::false_type {};
template <class Out>
struct GivesHeading<
    Out, std::void_t<decltype(write_heading(std::declval<Out&>(), TestKind{}, std::string_view()))>>
    : std::true_type {};
template <class Out, class = void>
struct GivesHeadingContinuation : std::false_type {};
template <class Out>
struct GivesHeadingContinuation<Out, std::void_t<decltype(write_heading_continuation(
                                         std::declval<Out&>(), 0, std::string_view()))>>
    : std::true_type {};
template <class Out, class = void>
struct GivesHeaderRow : std::false_type {};
template <class Out>
struct GivesHeaderRow<
    Out, std::void_t<decltype(write_header_row(std::declval<Out&>(), std::string_view()))>>
    : std::true_type {};
template <class Out, class = void>
struct GivesStatementRow : std::false_type {};
template <class Out>
struct GivesStatementRow<
    Out, std::void_t<decltype(write_statement_row(std::declval<Out&>(), std::int64_t{0},
                                                  std::string_view(), 0, std::string_view()))>>
    : std::true_type {};
template <class Out, class = void>
struct GivesContinuationRow : std::false_type {};
template <class Out>
struct GivesContinuationRow<
    Out, std::void_t<decltype(write_continuation_row(std::declval<Out&>(), 0, std::string_view()))>>
    : std::true_type {};
template <class Out, class = void>
struct GivesConstraint : std::false_type {};
template <class Out>
struct GivesConstraint<
    Out, std::void_t<decltype(write_constraint(std::declval<Out&>(), std::string_view()))>>
    : std::true_type {};
template <class Out, class = void>
struct GivesVerdict : std::false_type {};
template <class Out>
struct GivesVerdict<Out,
                    std::void_t<decltype(write_verdict(std::declval<Out&>(), std::string_view()))>>
    : std::true_type {};
template <class Out, class = void>
struct GivesTestName : std::false_type {};
template <class Out>
struct GivesTestName<
    Out, std::void_t<decltype(report_test_name(std::declval<Out&>(), std::string_view()))>>
    : std::true_type {};
template <class Out, class = void>
struct GivesFailed : std::false_type {};
template <class Out>
struct GivesFailed<
    Out,
    std::enable_if_t<std::is_same_v<bool, decltype(output_failed(std::declval<const Out&>()))>>>
    : std::true_type {};

template <class Out>
constexpr bool kIsWalkOutput = GivesHeading<Out>::value&& GivesHeadingContinuation<Out>::value&&
    GivesHeaderRow<Out>::value&& GivesStatementRow<Out>::value&& GivesContinuationRow<Out>::value&&
        GivesConstraint<Out>::value&& GivesVerdict<Out>::value&& GivesTestName<Out>::value&&
            GivesFailed<Out>::value;

// Instantiated by the walk for an output that lacks an operation: each
// missing one fails here at its own line, and nothing else is compiled.
template <class Out>
constexpr bool name_missing_operations() {
  static_assert(GivesHeading<Out>::value,
                "the output lacks write_heading(Out&, TestKind, std::string_view)");
  static_assert(GivesHeadingContinuation<Out>::value,
                "the output lacks write_heading_continuation(Out&, int, std::string_view)");
  static_assert(GivesHeaderRow<Out>::value,
                "the output lacks write_header_row(Out&, std::string_view)");
  static_assert(GivesStatementRow<Out>::value,
                "the output lacks write_statement_row(Out&, std::int64_t, std::string_view, int, "
                "std::string_view)");
  static_assert(GivesContinuationRow<Out>::value,
                "the output lacks write_continuation_row(Out&, int, std::string_view)");
  static_assert(GivesConstraint<Out>::value,
                "the output lacks write_constraint(Out&, std::string_view)");
  static_assert(GivesVerdict<Out>::value, "the output lacks write_verdict(Out&, std::string_view)");
  static_assert(GivesTestName<Out>::value,
                "the output lacks report_test_name(Out&, std::string_view)");
  static_assert(GivesFailed<Out>::value, "the output lacks bool output_failed(const Out&)");
  return true;
}

template <class Out, class = void>
struct AsksPlaces : std::false_type {};
template <class Out>
struct AsksPlaces<Out, std::void_t<decltype(place_next_piece(std::declval<Out&>(),
                                                             std::declval<const SourcePlace&>()))>>
    : std::true_type {};
template <class Out, class = void>
struct AsksLabelPlaces : std::false_type {};
template <class Out>
struct AsksLabelPlaces<Out, std::void_t<decltype(place_label(std::declval<Out&>(),
                                                             std::declval<const SourcePlace&>()))>>
    : std::true_type {};
template <class Out, class = void>
struct AsksTestTags : std::false_type {};
template <class Out>
struct AsksTestTags<
    Out, std::void_t<decltype(begin_test(std::declval<Out&>(), TestKind{},
                                         std::declval<const SourcePlace&>()),
                              end_test(std::declval<Out&>(), std::declval<const SourcePlace&>()))>>
    : std::true_type {};
template <class Out, class = void>
struct AsksHeadingEnd : std::false_type {};
template <class Out>
struct AsksHeadingEnd<
    Out, std::void_t<decltype(end_heading(std::declval<Out&>(), std::declval<const SourcePlace&>(),
                                          std::string_view()))>> : std::true_type {};
template <class Out, class = void>
struct AsksFreeText : std::false_type {};
template <class Out>
struct AsksFreeText<
    Out, std::void_t<
             decltype(write_free_text(std::declval<Out&>(), FreeTextTag{},
                                      std::declval<const SourcePlace&>(), std::string_view()),
                      write_free_text_line(std::declval<Out&>(), std::declval<const SourcePlace&>(),
                                           std::string_view()))>> : std::true_type {};
template <class Out, class = void>
struct AsksDefaultsRef : std::false_type {};
template <class Out>
struct AsksDefaultsRef<
    Out, std::void_t<decltype(write_defaults_ref(
             std::declval<Out&>(), std::declval<const SourcePlace&>(), std::string_view()))>>
    : std::true_type {};
template <class Out, class = void>
struct AsksComments : std::false_type {};
template <class Out>
struct AsksComments<
    Out, std::void_t<decltype(write_comment(
             std::declval<Out&>(), std::declval<const SourcePlace&>(), std::string_view()))>>
    : std::true_type {};
template <class Out, class = void>
struct AsksPassedOver : std::false_type {};
template <class Out>
struct AsksPassedOver<
    Out, std::void_t<decltype(pass_over_line(
             std::declval<Out&>(), std::declval<const SourcePlace&>(), std::string_view()))>>
    : std::true_type {};
template <class Out, class = void>
struct AsksDefaults : std::false_type {};
template <class Out>
struct AsksDefaults<
    Out,
    std::void_t<decltype(begin_default(std::declval<Out&>(), std::declval<const SourcePlace&>()),
                         write_default_id(std::declval<Out&>(), std::declval<const SourcePlace&>(),
                                          std::string_view()),
                         end_default(std::declval<Out&>(), std::declval<const SourcePlace&>()))>>
    : std::true_type {};

template <class Out, class = void>
struct AsksDynamicPart : std::false_type {};
template <class Out>
struct AsksDynamicPart<Out, std::void_t<decltype(begin_dynamic_part(
                                std::declval<Out&>(), std::declval<const SourcePlace&>()))>>
    : std::true_type {};

// What an output asks for, as one set of constants.
template <class Out>
struct Asks {
  static constexpr bool places = AsksPlaces<Out>::value;
  static constexpr bool label_places = AsksLabelPlaces<Out>::value;
  static constexpr bool test_tags = AsksTestTags<Out>::value;
  static constexpr bool heading_end = AsksHeadingEnd<Out>::value;
  static constexpr bool free_text = AsksFreeText<Out>::value;
  static constexpr bool defaults_ref = AsksDefaultsRef<Out>::value;
  static constexpr bool comments = AsksComments<Out>::value;
  static constexpr bool passed_over = AsksPassedOver<Out>::value;
  static constexpr bool defaults = AsksDefaults<Out>::value;
  static constexpr bool dynamic_part = AsksDynamicPart<Out>::value;
  // Anything at all: the walk then makes the events it is asked for, and
  // takes the lines outside the dynamic part by its plain step when any of
  // them asks for those lines (kSkipsOutsideDynamicPart, scanner.h).
  static constexpr bool anything = places || label_places || test_tags || heading_end ||
                                   free_text || defaults_ref || comments || passed_over ||
                                   defaults || dynamic_part;
  // Places (place_next_piece, place_label): only then does the walk count
  // lines, the bare lines it passes over unread too (a bare line writes
  // nothing and has no place of its own). For any other output the places
  // its events get hold no line number (0); the page asks only such cheap
  // events, which reach the tree order's fast loop.
  static constexpr bool counts_lines = places || label_places;
  // Events of the lines inside a test: only for those does the tree order's
  // loop make events and leave every line out of the order to the plain
  // step. An output that asks for test tags, heading ends, default tables,
  // the dynamic part or defaults references only walks a test's lines as the
  // listing does (a "$DefaultsRef" line is no row's, so it takes the plain
  // step there, which makes its event).
  static constexpr bool test_line_events =
      places || label_places || free_text || comments || passed_over;
};

// A begin tag that starts a test, with nothing of its place: an output that
// does not care (the listing) gives no write_test_begin of its own and gets
// this one; an output's own overload, not a template, is the better match.
// Unlike begin_test below it does not make the walk take its plain step,
// which costs every line.
template <class Out>
inline void write_test_begin(Out&) {}

// Whether the walk takes its plain step for every line of a test, never the
// fast walk of the lines in their tree order (scanner.h): false for every
// output but those a test specialises it for, to hold the fast walk's rows
// and events to the plain step's.
template <class Out>
struct TakesPlainSteps : std::false_type {};

template <class Out>
void write_heading_continuation(Out& out, int level, const BlankRuns& blanks,
                                std::string_view text) {
  std::string whole = blank_text(blanks);
  whole.append(text);
  write_heading_continuation(out, level, std::string_view(whole));
}

// The blanks built into the text of a continuation row, which then has as
// many readable bytes behind it as the text of a line (see above).
template <class Out>
void write_continuation_row(Out& out, int level, const BlankRuns& blanks, std::string_view text) {
  std::string whole = blank_text(blanks);
  whole.append(text);
  const std::size_t size = whole.size();
  whole.append(kTextPadding, '\0');
  write_continuation_row(out, level, std::string_view(whole.data(), size));
}

}  // namespace kestrafon
