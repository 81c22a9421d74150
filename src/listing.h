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

// The texts of the pieces below are parts of one input line without its line
// break, so they hold no LF and are copied unchanged.

constexpr std::size_t kLabelWidth = 10;
constexpr char kTabBlock[8] = {'\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t'};

// write_statement_row for a row that does not fit the buffer's free room.
void write_statement_row_in_pieces(Sink& listing, std::int64_t number, std::string_view label,
                                   int level, std::string_view text);

// A line break, the number in four columns, a space, the label in ten
// columns (or ten spaces), " <", the tabs of `level`, then the text.
// Inline, as it is the one piece written for every behaviour line. The row
// is formatted in place when it fits the buffer's free room, which is nearly
// always: padding and the first tabs are stored as fixed-size blocks, which
// the compiler turns into a few plain stores, the label is copied over its
// padding, and the row's end is then set by the true sizes.
inline void write_statement_row(Sink& listing, std::int64_t number, std::string_view label,
                                int level, std::string_view text) {
  std::size_t tabs = level > 0 ? static_cast<std::size_t>(level) : 0;
  std::size_t most = 2 + 4 + 1 + std::max<std::size_t>(label.size(), kLabelWidth) + 2 +
                     std::max(tabs, sizeof kTabBlock) + text.size();
  if (number >= 0 && number < 10000 && most <= listing.capacity - listing.used) {
    char* p = listing.buffer.get() + listing.used;
    p[0] = '\r';
    p[1] = '\n';
    p[2] = number >= 1000 ? static_cast<char>('0' + number / 1000) : ' ';
    p[3] = number >= 100 ? static_cast<char>('0' + number / 100 % 10) : ' ';
    p[4] = number >= 10 ? static_cast<char>('0' + number / 10 % 10) : ' ';
    p[5] = static_cast<char>('0' + number % 10);
    p[6] = ' ';
    p += 7;
    std::memcpy(p, "          ", kLabelWidth);
    copy_bytes(p, label.data(), label.size());
    p += std::max<std::size_t>(label.size(), kLabelWidth);
    p[0] = ' ';
    p[1] = '<';
    p += 2;
    if (tabs <= sizeof kTabBlock) {
      std::memcpy(p, kTabBlock, sizeof kTabBlock);
    } else {
      std::memset(p, '\t', tabs);
    }
    p += tabs;
    p = copy_bytes(p, text.data(), text.size());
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
    copy_bytes(p + prefix.size(), text.data(), text.size());
    listing.used += prefix.size() + text.size();
  } else {
    put_bytes(listing, prefix);
    put_bytes(listing, text);
  }
}

// "    >Cref> " and the constraint reference.
inline void write_constraint(Sink& listing, std::string_view text) {
  put_prefixed(listing, "    >Cref> ", text);
}
// Thirteen spaces, ">>> " and the verdict.
inline void write_verdict(Sink& listing, std::string_view text) {
  put_prefixed(listing, "             >>> ", text);
}
// A line break, "--cntd", twelve spaces, the tabs of `level`, then the text.
void write_continuation_row(Sink& listing, int level, std::string_view text);

}  // namespace kestrafon
