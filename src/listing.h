// The listing file's pieces, written into a sink.
//
// Every line break of the listing is stored as CR LF, whatever the platform:
// texts taken from the input end in a bare LF and are widened on the way out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "blank_runs.h"
#include "output.h"
#include "sink.h"

namespace kestrafon {

constexpr std::size_t kListingBufferSize = 256 * 1024;

// Text whose LF characters are stored as CR LF.
void put_text(Sink& listing, std::string_view text);

// n tab characters; nothing when n is 0 or negative.
void write_tabs(Sink& listing, std::int64_t n);
// Two line breaks, "Test Case: " or "Test Step: ", then the text.
void write_heading(Sink& listing, TestKind kind, std::string_view text);
// Twenty spaces, the tabs of `level`, then the text.
void write_heading_continuation(Sink& listing, int level, std::string_view text);
// Two line breaks, then the text.
void write_header_row(Sink& listing, std::string_view text);
// The same with blanks in front of the text, written from their run lengths.
void write_heading_continuation(Sink& listing, int level, const BlankRuns& blanks,
                                std::string_view text);

// The texts of the pieces below are parts of one input line without its line
// break, so they hold no LF and are copied unchanged.

constexpr std::size_t kLabelWidth = 10;

// write_statement_row for a row that does not fit the buffer's free room.
void write_statement_row_in_pieces(Sink& listing, std::int64_t number, std::string_view label,
                                   int level, std::string_view text);

// "%4d" of every number below 10000, four characters each: a row's number
// is one 4-byte load instead of divisions.
struct Number4Table {
  char digits[10000][4];
};
constexpr Number4Table make_number4_table() {
  Number4Table table = {};
  for (int n = 0; n < 10000; ++n) {
    int v = n;
    for (int i = 3; i >= 0; --i) {
      table.digits[n][i] = (i == 3 || v != 0) ? static_cast<char>('0' + v % 10) : ' ';
      v /= 10;
    }
  }
  return table;
}
extern const Number4Table kNumber4;

// Ten spaces, " <", then tabs: the label's columns of a row before the label
// is copied over them.
constexpr char kLabelColumns[16] = {' ', ' ', ' ', ' ', ' ',  ' ',  ' ',  ' ',
                                    ' ', ' ', ' ', '<', '\t', '\t', '\t', '\t'};
constexpr char kTabs16[16] = {'\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t',
                              '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t'};

// The start of a statement row at `p`, whose number is below 10,000 and whose
// label fits its columns: CR LF, the number, the label's columns and " <",
// then 16 tabs for the caller to take `level` of. Returns where the tabs
// begin.
inline char* row_start_into(char* p, std::int64_t number, std::string_view label) {
  std::uint32_t digits = load4(kNumber4.digits[number]);
  // CR, LF, the four digits and a space, as one little-endian word.
  store8(p, std::uint64_t{'\r'} | std::uint64_t{'\n'} << 8 | std::uint64_t{digits} << 16 |
                std::uint64_t{' '} << 48);
  copy16(p + 7, kLabelColumns);
  // Most rows have no label: then the columns stay as they are.
  if (!label.empty()) copy_text(p + 7, label.data(), label.size());
  p += 7 + kLabelWidth + 2;
  copy16(p, kTabs16);
  return p;
}

// A line break, the number in four columns, a space, the label in ten
// columns (or ten spaces), " <", the tabs of `level`, then the text.
// Inline, as it is the one piece written for every behaviour line. A row of
// a number below 10000, a label of at most ten characters and at most 16
// tabs that fits the buffer's free room (nearly every row) is stored in
// place with fixed-size stores: line break, number and space as one 8-byte
// word, the label's columns as 16 bytes with the label copied over them,
// 16 tabs of which `level` count, then the text; bench/README.md has the
// figures. Any other row goes through write_statement_row_in_pieces, the
// plain rule.
inline void write_statement_row(Sink& listing, std::int64_t number, std::string_view label,
                                int level, std::string_view text) {
  std::size_t tabs = level > 0 ? static_cast<std::size_t>(level) : 0;
  if (static_cast<std::uint64_t>(number) < 10000 && label.size() <= kLabelWidth && tabs <= 16 &&
      2 + 4 + 1 + kLabelWidth + 2 + 16 + text.size() <= listing.capacity - listing.used) {
    char* p = row_start_into(listing.buffer.get() + listing.used, number, label);
    p = copy_text(p + tabs, text.data(), text.size());
    listing.used = static_cast<std::size_t>(p - listing.buffer.get());
    return;
  }
  write_statement_row_in_pieces(listing, number, label, level, text);
}

// A fixed prefix and a text, with one check of the free room.
inline void put_prefixed(Sink& listing, std::string_view prefix, std::string_view text) {
  if (prefix.size() + text.size() <= listing.capacity - listing.used) {
    char* p = listing.buffer.get() + listing.used;
    std::memcpy(p, prefix.data(), prefix.size());
    copy_text(p + prefix.size(), text.data(), text.size());
    listing.used += prefix.size() + text.size();
  } else {
    put_bytes(listing, prefix);
    put_bytes(listing, text);
  }
}

constexpr std::string_view kConstraintPrefix = "    >Cref> ";
constexpr std::string_view kVerdictPrefix = "             >>> ";

// "    >Cref> " and the constraint reference.
inline void write_constraint(Sink& listing, std::string_view text) {
  put_prefixed(listing, kConstraintPrefix, text);
}
// Thirteen spaces, ">>> " and the verdict.
inline void write_verdict(Sink& listing, std::string_view text) {
  put_prefixed(listing, kVerdictPrefix, text);
}

// The same three pieces for texts that lie in a line the reader handed out
// (output.h), with at least 16 readable bytes behind them: the text is
// copied 16 bytes at a time, the last block running past its end into the
// buffer's free room, which is checked once for the whole row with those 16
// bytes. The prefixes are stored the same way from blocks of 16 bytes that
// begin with them. Any other row goes to the exact writes above, which
// these are held to.

// Copies `size` bytes of a text with 16 readable bytes behind it, writing
// up to 15 bytes past the copy; returns the copy's end.
static_assert(kTextPadding >= 16, "a block of 16 bytes may run past a text's end");
inline char* copy_padded(char* to, const char* data, std::size_t size) {
  std::size_t i = 0;
  do {
    copy16(to + i, data + i);
    i += 16;
  } while (i < size);
  return to + size;
}

// The fixed part of a row: line break, number and space, label columns and
// 16 tabs, and the bytes a padded copy may write past its text.
constexpr std::size_t kRowFixedRoom = 2 + 4 + 1 + kLabelWidth + 2 + 16 + 16;

inline void write_statement_row_of_line(Sink& listing, std::int64_t number, std::string_view label,
                                        int level, std::string_view text) {
  // One test for the row's bounds; a negative level goes the exact way too.
  const bool fixed = (static_cast<std::uint64_t>(number) < 10000) & (label.size() <= kLabelWidth) &
                     (static_cast<unsigned>(level) <= 16);
  if (fixed && kRowFixedRoom + text.size() <= listing.capacity - listing.used) {
    char* p = row_start_into(listing.buffer.get() + listing.used, number, label);
    p = copy_padded(p + level, text.data(), text.size());
    listing.used = static_cast<std::size_t>(p - listing.buffer.get());
    return;
  }
  write_statement_row(listing, number, label, level, text);
}

// Blocks of 16 bytes that begin with the annotations' prefixes.
constexpr char kConstraintBlock[16] = {' ', ' ', ' ', ' ', '>', 'C', 'r', 'e',
                                       'f', '>', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr char kVerdictBlocks[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                     ' ', ' ', '>', '>', '>', ' ', ' ', ' ', ' ', ' ', ' ',
                                     ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

inline void write_constraint_of_line(Sink& listing, std::string_view text) {
  if (16 + 16 + text.size() <= listing.capacity - listing.used) {
    char* p = listing.buffer.get() + listing.used;
    copy16(p, kConstraintBlock);
    p = copy_padded(p + kConstraintPrefix.size(), text.data(), text.size());
    listing.used = static_cast<std::size_t>(p - listing.buffer.get());
    return;
  }
  write_constraint(listing, text);
}

inline void write_verdict_of_line(Sink& listing, std::string_view text) {
  if (32 + 16 + text.size() <= listing.capacity - listing.used) {
    char* p = listing.buffer.get() + listing.used;
    copy16(p, kVerdictBlocks);
    copy16(p + 16, kVerdictBlocks + 16);
    p = copy_padded(p + kVerdictPrefix.size(), text.data(), text.size());
    listing.used = static_cast<std::size_t>(p - listing.buffer.get());
    return;
  }
  write_verdict(listing, text);
}

// write_heading for the id text of a heading line, which has its padding
// behind it and no LF but its last byte (output.h): the prefix from a block
// of 16 bytes, the text in blocks of 16 and the line break's CR LF, with one
// check of the free room, where put_text looks for every LF in the text.
// Out of line, as it runs once a test.
void write_heading_of_line(Sink& listing, TestKind kind, std::string_view text);

// "TestCase/Step: NAME" and a line break, piece by piece (the plain rule),
// and with one check of the free room: the prefix from a block of 16 bytes,
// the name and the LF copied in place. Out of line, as it runs once a test.
void write_test_name_in_pieces(Sink& console, std::string_view name);
void write_test_name(Sink& console, std::string_view name);

// A line break, "--cntd", twelve spaces, the tabs of `level`, then the text.
void write_continuation_row(Sink& listing, int level, std::string_view text);

// The same for a text that lies in a line, as the rows above: the prefix
// from two blocks of 16 bytes, 16 tabs of which `level` count, the text in
// blocks of 16, with one check of the free room; any other row goes to the
// exact write.
constexpr char kContinuationBlocks[32] = {
    '\r', '\n', '-', '-', 'c',  'n',  't',  'd',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',
    ' ',  ' ',  ' ', ' ', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t'};
constexpr std::size_t kContinuationPrefix = 20;

inline void write_continuation_row_of_line(Sink& listing, int level, std::string_view text) {
  if (static_cast<unsigned>(level) <= 16 &&
      kContinuationPrefix + 16 + 16 + text.size() <= listing.capacity - listing.used) {
    char* p = listing.buffer.get() + listing.used;
    copy16(p, kContinuationBlocks);
    copy16(p + 16, kContinuationBlocks + 16);
    copy16(p + kContinuationPrefix, kTabs16);
    p = copy_padded(p + kContinuationPrefix + level, text.data(), text.size());
    listing.used = static_cast<std::size_t>(p - listing.buffer.get());
    return;
  }
  write_continuation_row(listing, level, text);
}
void write_continuation_row(Sink& listing, int level, const BlankRuns& blanks,
                            std::string_view text);

}  // namespace kestrafon
