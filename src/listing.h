// The listing file's pieces, written through one large output buffer.
//
// Every line break of the listing is stored as CR LF, whatever the platform:
// texts taken from the input end in a bare LF and are widened on the way out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace kestrafon {

// Frees a buffer taken with malloc.
struct FreeBuffer {
  void operator()(char* buffer) const { std::free(buffer); }
};

// Where the bytes of a full buffer go.
enum class SinkKind {
  file,     // written to a descriptor with write()
  memory,   // appended to a string (tests, fuzzer)
  discard,  // dropped after formatting (benchmarks)
};

// The listing stream: a fixed buffer in front of one sink. A failed write
// sets `failed`, keeps `error` and drops everything after it.
struct Listing {
  SinkKind sink = SinkKind::discard;
  int fd = -1;
  std::string* memory = nullptr;
  std::unique_ptr<char[], FreeBuffer> buffer;  // null when memory ran out
  std::size_t capacity = 0;
  std::size_t used = 0;
  bool failed = false;
  int error = 0;
};

constexpr std::size_t kListingBufferSize = 256 * 1024;

Listing listing_to_fd(int fd, std::size_t buffer_size = kListingBufferSize);
Listing listing_to_memory(std::string& out, std::size_t buffer_size = kListingBufferSize);
Listing listing_discarding(std::size_t buffer_size = kListingBufferSize);

// Hands the buffered bytes to the sink; false once any write has failed.
bool flush_listing(Listing& listing);

// Bytes that do not fit the buffer: flushes and writes them in buffer-sized
// pieces.
void put_bytes_slow(Listing& listing, const char* data, std::size_t size);

// Copies `size` bytes to `to` and returns the end. An empty piece may come
// without any data (a default string_view), which memcpy must not see.
inline char* copy_bytes(char* to, const char* data, std::size_t size) {
  if (size != 0) std::memcpy(to, data, size);
  return to + size;
}

// Raw bytes, written as they are. Inline because every piece passes here.
inline void put_bytes(Listing& listing, const char* data, std::size_t size) {
  if (size <= listing.capacity - listing.used) {
    copy_bytes(listing.buffer.get() + listing.used, data, size);
    listing.used += size;
  } else {
    put_bytes_slow(listing, data, size);
  }
}
inline void put_bytes(Listing& listing, std::string_view text) {
  put_bytes(listing, text.data(), text.size());
}
// Text whose LF characters are stored as CR LF.
void put_text(Listing& listing, std::string_view text);
// `count` copies of one byte, in blocks.
void put_repeated(Listing& listing, char byte, std::uint64_t count);

enum class TestKind { test_case, test_step };

// n tab characters; nothing when n is 0 or negative.
void write_tabs(Listing& listing, std::int64_t n);
// Two line breaks, "Test Case: " or "Test Step: ", then the text.
void write_heading(Listing& listing, TestKind kind, std::string_view text);
// Twenty spaces, the tabs of `level`, then the text.
void write_heading_continuation(Listing& listing, int level, std::string_view text);
// Two line breaks, then the text.
void write_header_row(Listing& listing, std::string_view text);

// The texts of the pieces below are parts of one input line without its line
// break, so they hold no LF and are copied unchanged.

constexpr std::size_t kLabelWidth = 10;
constexpr char kTabBlock[8] = {'\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t'};

// write_statement_row for a row that does not fit the buffer's free room.
void write_statement_row_in_pieces(Listing& listing, std::int64_t number, std::string_view label,
                                   int level, std::string_view text);

// A line break, the number in four columns, a space, the label in ten
// columns (or ten spaces), " <", the tabs of `level`, then the text.
// Inline, as it is the one piece written for every behaviour line. The row
// is formatted in place when it fits the buffer's free room, which is nearly
// always: padding and the first tabs are stored as fixed-size blocks, which
// the compiler turns into a few plain stores, the label is copied over its
// padding, and the row's end is then set by the true sizes.
inline void write_statement_row(Listing& listing, std::int64_t number, std::string_view label,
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
inline void put_prefixed(Listing& listing, std::string_view prefix, std::string_view text) {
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
inline void write_constraint(Listing& listing, std::string_view text) {
  put_prefixed(listing, "    >Cref> ", text);
}
// Thirteen spaces, ">>> " and the verdict.
inline void write_verdict(Listing& listing, std::string_view text) {
  put_prefixed(listing, "             >>> ", text);
}
// A line break, "--cntd", twelve spaces, the tabs of `level`, then the text.
void write_continuation_row(Listing& listing, int level, std::string_view text);

}  // namespace kestrafon
