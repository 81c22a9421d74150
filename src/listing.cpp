#include "listing.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kestrafon {

namespace {

Listing make_listing(SinkKind sink, std::size_t buffer_size) {
  Listing listing;
  listing.sink = sink;
  listing.capacity = std::max<std::size_t>(buffer_size, 64);
  // malloc, not new: running out of memory is a null the caller checks.
  listing.buffer.reset(static_cast<char*>(std::malloc(listing.capacity)));
  return listing;
}

// write() until every byte is out; a short write is retried, not an error.
bool write_all(int fd, const char* data, std::size_t size, int& error) {
  while (size > 0) {
#ifdef _WIN32
    unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    int n = ::_write(fd, data, chunk);
#else
    ssize_t n = ::write(fd, data, size);
#endif
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (n == 0) {
      error = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

constexpr char kSpaces[] = "                    ";  // twenty

void put_spaces(Listing& listing, std::size_t count) {
  put_bytes(listing, kSpaces, count);
}

// "%4d" for a 64-bit number, without the printf machinery.
void put_number4(Listing& listing, std::int64_t number) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  std::uint64_t magnitude =
      number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) *--p = '-';
  std::size_t width = static_cast<std::size_t>(end - p);
  if (width < 4) put_spaces(listing, 4 - width);
  put_bytes(listing, p, width);
}

}  // namespace

Listing listing_to_fd(int fd, std::size_t buffer_size) {
  Listing listing = make_listing(SinkKind::file, buffer_size);
  listing.fd = fd;
  return listing;
}

Listing listing_to_memory(std::string& out, std::size_t buffer_size) {
  Listing listing = make_listing(SinkKind::memory, buffer_size);
  listing.memory = &out;
  return listing;
}

Listing listing_discarding(std::size_t buffer_size) {
  return make_listing(SinkKind::discard, buffer_size);
}

bool flush_listing(Listing& listing) {
  if (!listing.failed && listing.used > 0) {
    switch (listing.sink) {
      case SinkKind::file:
        listing.failed = !write_all(listing.fd, listing.buffer.get(), listing.used, listing.error);
        break;
      case SinkKind::memory:
        listing.memory->append(listing.buffer.get(), listing.used);
        break;
      case SinkKind::discard:
        break;
    }
  }
  listing.used = 0;
  return !listing.failed;
}

void put_bytes_slow(Listing& listing, const char* data, std::size_t size) {
  while (size > 0) {
    if (listing.used == listing.capacity) flush_listing(listing);
    std::size_t room = std::min(size, listing.capacity - listing.used);
    std::memcpy(listing.buffer.get() + listing.used, data, room);
    listing.used += room;
    data += room;
    size -= room;
  }
}

void put_text(Listing& listing, std::string_view text) {
  // An empty view may have no data at all, and memchr must not see that.
  if (text.empty()) return;
  for (;;) {
    const void* lf = std::memchr(text.data(), '\n', text.size());
    if (lf == nullptr) {
      put_bytes(listing, text);
      return;
    }
    std::size_t before = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
    put_bytes(listing, text.data(), before);
    put_bytes(listing, "\r\n", 2);
    text.remove_prefix(before + 1);
  }
}

void put_repeated(Listing& listing, char byte, std::uint64_t count) {
  while (count > 0) {
    if (listing.used == listing.capacity) flush_listing(listing);
    std::size_t room =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, listing.capacity - listing.used));
    std::memset(listing.buffer.get() + listing.used, byte, room);
    listing.used += room;
    count -= room;
  }
}

void write_tabs(Listing& listing, std::int64_t n) {
  if (n > 0) put_repeated(listing, '\t', static_cast<std::uint64_t>(n));
}

void write_heading(Listing& listing, TestKind kind, std::string_view text) {
  put_bytes(listing, kind == TestKind::test_case ? std::string_view("\r\n\r\nTest Case: ")
                                                 : std::string_view("\r\n\r\nTest Step: "));
  put_text(listing, text);
}

void write_heading_continuation(Listing& listing, int level, std::string_view text) {
  put_spaces(listing, 20);
  write_tabs(listing, level);
  put_text(listing, text);
}

void write_header_row(Listing& listing, std::string_view text) {
  put_bytes(listing, "\r\n\r\n", 4);
  put_text(listing, text);
}

void write_statement_row_in_pieces(Listing& listing, std::int64_t number, std::string_view label,
                                   int level, std::string_view text) {
  put_bytes(listing, "\r\n", 2);
  put_number4(listing, number);
  put_bytes(listing, " ", 1);
  put_bytes(listing, label);
  if (label.size() < 10) put_spaces(listing, 10 - label.size());
  put_bytes(listing, " <", 2);
  write_tabs(listing, level);
  put_bytes(listing, text);
}

void write_continuation_row(Listing& listing, int level, std::string_view text) {
  put_bytes(listing, "\r\n--cntd            ", 20);
  write_tabs(listing, level);
  put_bytes(listing, text);
}

}  // namespace kestrafon
