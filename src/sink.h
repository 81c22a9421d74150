// A buffered byte stream in front of a descriptor, a string or nothing: the
// listing and the console both write through one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "byte_masks.h"

namespace kestrafon {

// Where the bytes of a full buffer go.
enum class SinkKind {
  descriptor,  // written to a descriptor with write()
  memory,      // appended to a string (tests, fuzzer)
  discard,     // dropped after formatting (benchmarks)
};

// Frees a sink's buffer, which is allocated page-aligned.
struct SinkBufferFree {
  void operator()(char* buffer) const noexcept;
};

// A fixed buffer in front of one destination. A failed write sets `failed`,
// keeps `error` and drops everything after it, unless `ignore_failures` is
// set: then only the bytes of the failed write are lost and `failed` stays
// false. Every flush but the last hands over a full buffer, so with a
// capacity of whole pages every write() but the last is whole pages too.
struct Sink {
  SinkKind kind = SinkKind::discard;
  int fd = -1;
  std::string* memory = nullptr;
  std::unique_ptr<char[], SinkBufferFree> buffer;  // null when it could not be allocated
  std::size_t capacity = 0;
  std::size_t used = 0;
  bool flush_lines = false;      // each complete line goes out at once (a terminal)
  bool ignore_failures = false;  // a failed write loses its bytes and nothing more
  bool failed = false;
  int error = 0;
};

constexpr std::size_t kConsoleBufferSize = 4 * 1024;

// The buffer is page-aligned and allocated without exceptions: a sink whose
// `buffer` is null (see sink_ready) could not get its memory and must not be
// written to. Capacities below 64 bytes are raised to 64.
Sink sink_to_fd(int fd, std::size_t capacity);
Sink sink_to_memory(std::string& out, std::size_t capacity);
Sink sink_discarding(std::size_t capacity);

// Standard output's sink: its failures are ignored, since a console that
// cannot be written must never stop a run, and at a terminal each complete
// line appears at once, as stdio's line buffering does. It writes LF alone:
// on Windows standard output is in text mode, which stores that as CR LF.
Sink console_to_fd(int fd, std::size_t capacity = kConsoleBufferSize);
Sink console_to_memory(std::string& out, std::size_t capacity = kConsoleBufferSize);

inline bool sink_ready(const Sink& sink) {
  return sink.buffer != nullptr;
}

// Hands the buffered bytes to the destination; false once a write has failed
// (never for a sink that ignores its failures).
bool flush_sink(Sink& sink);

// To be called after each complete line of a sink that may flush by lines.
inline void end_line(Sink& sink) {
  if (sink.flush_lines) flush_sink(sink);
}

// Bytes that do not fit the buffer: flushes and writes them in buffer-sized
// pieces.
void put_bytes_slow(Sink& sink, const char* data, std::size_t size);

// Copies `size` bytes to `to` and returns the end. An empty piece may come
// without any data (a default string_view), which memcpy must not see.
inline char* copy_bytes(char* to, const char* data, std::size_t size) {
  if (size != 0) std::memcpy(to, data, size);
  return to + size;
}

// Room for the decimal digits of any 64-bit number and its sign.
using DigitBuffer = char[24];

// The decimal digits of `n` (with a "-" in front when negative), written at
// the end of `buffer`: the one number format of every output.
inline std::string_view decimal_digits(std::int64_t n, DigitBuffer& buffer) {
  char* end = buffer + sizeof buffer;
  char* p = end;
  std::uint64_t magnitude =
      n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (n < 0) *--p = '-';
  return std::string_view(p, static_cast<std::size_t>(end - p));
}

// The decimal digits of `n` (as decimal_digits writes them) stored at `to`,
// which has room for 20; returns their end. Two digits a step from a table,
// from the last one back, in 32 bits where `n` fits them (a division by 100
// is then one multiply): for the outputs that write numbers by the million.
char* store_digits(char* to, std::uint64_t n);

// copy_bytes for the short texts of the rows, without a memcpy call: two
// overlapping fixed-size copies, or 16 bytes at a time for a longer text.
// Reads and writes only the `size` bytes; returns the end.
inline char* copy_text(char* to, const char* data, std::size_t size) {
  if (size >= 16) {
    for (std::size_t i = 0; i + 16 < size; i += 16) copy16(to + i, data + i);
    copy16(to + size - 16, data + size - 16);
  } else if (size >= 8) {
    std::uint64_t head = load8(data);
    std::uint64_t tail = load8(data + size - 8);
    store8(to, head);
    store8(to + size - 8, tail);
  } else if (size >= 4) {
    std::uint32_t head = load4(data);
    std::uint32_t tail = load4(data + size - 4);
    store4(to, head);
    store4(to + size - 4, tail);
  } else if (size > 0) {
    to[0] = data[0];
    to[size / 2] = data[size / 2];
    to[size - 1] = data[size - 1];
  }
  return to + size;
}

// Raw bytes, written as they are. Inline because every piece passes here.
inline void put_bytes(Sink& sink, const char* data, std::size_t size) {
  if (size <= sink.capacity - sink.used) {
    copy_bytes(sink.buffer.get() + sink.used, data, size);
    sink.used += size;
  } else {
    put_bytes_slow(sink, data, size);
  }
}
inline void put_bytes(Sink& sink, std::string_view text) {
  put_bytes(sink, text.data(), text.size());
}

// `count` copies of one byte, in blocks.
void put_repeated(Sink& sink, char byte, std::uint64_t count);

}  // namespace kestrafon
