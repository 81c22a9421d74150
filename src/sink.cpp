/*
 * Gathers output bytes in a fixed-size buffer and passes them on to a descriptor, a string or
 * nowhere. The writers fill the buffer and call flush_sink only when they find it full, so the
 * last bytes stay there until someone flushes. A failure is kept in the sink, and later flushes
 * then drop their bytes. The digit code at the end is separate: it writes numbers to a plain char
 * pointer.
 */
#include "sink.h"

#include "aligned_memory.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestrafon {

namespace {

Sink make_sink(SinkKind kind, std::size_t capacity) {
  Sink sink;
  sink.kind = kind;
  // The floor keeps capacity above zero; with zero, the put loops would copy nothing per pass and
  // never end.
  sink.capacity = std::max<std::size_t>(capacity, 64);
  sink.buffer.reset(allocate_aligned(sink.capacity));
  return sink;
}

}  // namespace

void SinkBufferFree::operator()(char* buffer) const noexcept {
  free_aligned(buffer);
}

Sink sink_to_fd(int fd, std::size_t capacity) {
  Sink sink = make_sink(SinkKind::descriptor, capacity);
  sink.fd = fd;
  return sink;
}

Sink sink_to_memory(std::string& out, std::size_t capacity) {
  Sink sink = make_sink(SinkKind::memory, capacity);
  // Only the address is kept, so the string must outlive the sink.
  sink.memory = &out;
  return sink;
}

Sink sink_discarding(std::size_t capacity) {
  return make_sink(SinkKind::discard, capacity);
}

Sink console_to_fd(int fd, std::size_t capacity) {
  Sink sink = sink_to_fd(fd, capacity);
  sink.ignore_failures = true;
  sink.flush_lines = is_terminal(fd);
  return sink;
}

Sink console_to_memory(std::string& out, std::size_t capacity) {
  Sink sink = sink_to_memory(out, capacity);
  sink.ignore_failures = true;
  return sink;
}

bool flush_sink(Sink& sink) {
  if (!sink.failed && sink.used > 0) {
    switch (sink.kind) {
      case SinkKind::descriptor:
        if (!write_all(sink.fd, sink.buffer.get(), sink.used)) {
          sink.error = errno;
          // With ignore_failures set, error is still recorded but failed stays false, so the next
          // flush tries to write again.
          sink.failed = !sink.ignore_failures;
        }
        break;
      case SinkKind::memory:
        sink.memory->append(sink.buffer.get(), sink.used);
        break;
      case SinkKind::discard:
        break;
    }
  }
  // Emptied even after a failure, so that a writer with a full buffer still gets room and its loop
  // ends.
  sink.used = 0;
  return !sink.failed;
}

void put_bytes_slow(Sink& sink, const char* data, std::size_t size) {
  while (size > 0) {
    if (sink.used == sink.capacity) flush_sink(sink);
    std::size_t room = std::min(size, sink.capacity - sink.used);
    std::memcpy(sink.buffer.get() + sink.used, data, room);
    sink.used += room;
    data += room;
    size -= room;
  }
}

void put_repeated(Sink& sink, char byte, std::uint64_t count) {
  while (count > 0) {
    if (sink.used == sink.capacity) flush_sink(sink);
    // The minimum is taken in 64 bits before the cast, so a huge count isn't cut short where
    // size_t is narrower.
    std::size_t room =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, sink.capacity - sink.used));
    std::memset(sink.buffer.get() + sink.used, byte, room);
    sink.used += room;
    count -= room;
  }
}

namespace {

// The digits 00 to 99, two bytes each.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The count of decimal digits of `n`, by compares rather than divisions.
unsigned digit_count(std::uint64_t n) {
  if (n < 10000) return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4;
  if (n < 100000000) return n < 100000 ? 5 : n < 1000000 ? 6 : n < 10000000 ? 7 : 8;
  unsigned count = 9;
  // The test on count stops the loop at 20 digits, before a wrapped power could be compared.
  for (std::uint64_t power = 1000000000; count < 20 && n >= power; power *= 10) ++count;
  return count;
}

// The digits of `n` stored back from `end`.
template <class Number>
void store_digits_back(char* end, Number n) {
  // For 12345 this stores 45, then 23, and leaves 1 for the single-digit branch below.
  while (n >= 100) {
    auto pair = static_cast<std::size_t>(n % 100) * 2;
    n /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs + pair, 2);
  }
  if (n >= 10) {
    std::memcpy(end - 2, kDigitPairs + static_cast<std::size_t>(n) * 2, 2);
  } else {
    end[-1] = static_cast<char>('0' + n);
  }
}

}  // namespace

// Needs room for up to 20 bytes at `to`, adds no terminator, and returns the position after the
// last digit.
char* store_digits(char* to, std::uint64_t n) {
  char* end = to + digit_count(n);
  if (n <= 0xFFFFFFFF) {
    store_digits_back(end, static_cast<std::uint32_t>(n));
  } else {
    store_digits_back(end, n);
  }
  return end;
}

}  // namespace kestrafon
