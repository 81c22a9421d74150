#include "sink.h"

#include "aligned_memory.h"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kestrafon {

namespace {

Sink make_sink(SinkKind kind, std::size_t capacity) {
  Sink sink;
  sink.kind = kind;
  sink.capacity = std::max<std::size_t>(capacity, 64);
  sink.buffer.reset(allocate_aligned(sink.capacity));
  return sink;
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

bool is_terminal(int fd) {
#ifdef _WIN32
  return ::_isatty(fd) != 0;
#else
  return ::isatty(fd) != 0;
#endif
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
        if (!write_all(sink.fd, sink.buffer.get(), sink.used, sink.error)) {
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
