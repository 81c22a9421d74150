#include "sink.h"

#include "aligned_memory.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>

namespace kestrafon {

namespace {

Sink make_sink(SinkKind kind, std::size_t capacity) {
  Sink sink;
  sink.kind = kind;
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
    std::size_t room =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, sink.capacity - sink.used));
    std::memset(sink.buffer.get() + sink.used, byte, room);
    sink.used += room;
    count -= room;
  }
}

}  // namespace kestrafon
