// kestrafon_io_floor: what the kernel and the memory system cost a run of
// kestrafon, without any parsing. It reads SUITE in the blocks kestrafon
// reads it in and writes LISTING_BYTES bytes (the listing's size) to a
// temporary in the current directory, renamed to the listing's name when
// complete, as kestrafon does. The output grows with the input read so far,
// so reads and writes interleave as they do in a real run; its bytes are
// copied from the blocks read.
//
//   kestrafon_io_floor [--block BYTES] [--write-block BYTES] [--read-offset BYTES]
//                      [--write-offset BYTES] [--passes N] [--output NAME]
//                      SUITE LISTING_BYTES
//
// Both buffers are page-aligned; --read-offset and --write-offset put the read
// block or the listing buffer that many bytes past a page boundary instead, to
// show what an unlucky heap address costs the kernel's copies. Defaults:
// 64 KiB blocks, 256 KiB writes, kestrafon.lst. --passes N reads every block
// N more times before the next read, a stand-in for a scan's user time: it
// makes the floor's run as long as kestrafon's, to tell what the kernel costs
// from what a longer run costs.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kPage = 4096;

struct Options {
  std::size_t block = 64 * 1024;
  std::size_t write_block = 256 * 1024;
  std::size_t read_offset = 0;
  std::size_t write_offset = 0;
  std::size_t passes = 0;
  std::string output = "kestrafon.lst";
};

volatile std::uint64_t g_sink;

// Reads the block `passes` times over, word by word.
void busy_passes(const char* data, std::size_t size, std::size_t passes) {
  std::uint64_t sum = 0;
  for (std::size_t p = 0; p < passes; ++p) {
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      sum = (sum ^ word) * 0x100000001b3ULL;
    }
  }
  g_sink = sum;
}

int usage() {
  std::fprintf(stderr,
               "usage: kestrafon_io_floor [--block BYTES] [--write-block BYTES] "
               "[--read-offset BYTES] [--write-offset BYTES] [--passes N] [--output NAME] SUITE "
               "LISTING_BYTES\n");
  return 2;
}

// `size` bytes at `offset` past a page boundary; never freed (the process
// ends after one run).
char* page_buffer(std::size_t size, std::size_t offset) {
  void* p = nullptr;
  if (posix_memalign(&p, kPage, size + offset) != 0) return nullptr;
  return static_cast<char*>(p) + offset;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The listing buffer: filled from the blocks read, written when full, so
// every write but the last is `write_block` bytes.
struct ListingBuffer {
  int fd = -1;
  char* buffer = nullptr;
  std::size_t capacity = 0;
  std::size_t used = 0;
  std::uint64_t produced = 0;
  bool failed = false;
};

// Produces bytes up to `target` in all, copied from `data` (cycled).
void produce(ListingBuffer& out, std::uint64_t target, const char* data, std::size_t size) {
  while (out.produced < target && !out.failed) {
    std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(target - out.produced, out.capacity - out.used));
    if (size > 0) n = std::min(n, size);
    if (size > 0) {
      std::memcpy(out.buffer + out.used, data, n);
    } else {
      std::memset(out.buffer + out.used, 'x', n);
    }
    out.used += n;
    out.produced += n;
    if (out.used == out.capacity) {
      out.failed = !write_all(out.fd, out.buffer, out.used);
      out.used = 0;
    }
  }
}

bool parse_size(const char* text, std::size_t& value) {
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0') return false;
  value = static_cast<std::size_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
    std::string flag = argv[i];
    bool ok = true;
    if (flag == "--block") {
      ok = parse_size(argv[i + 1], options.block) && options.block > 0;
    } else if (flag == "--write-block") {
      ok = parse_size(argv[i + 1], options.write_block) && options.write_block > 0;
    } else if (flag == "--read-offset") {
      ok = parse_size(argv[i + 1], options.read_offset) && options.read_offset < kPage;
    } else if (flag == "--write-offset") {
      ok = parse_size(argv[i + 1], options.write_offset) && options.write_offset < kPage;
    } else if (flag == "--passes") {
      ok = parse_size(argv[i + 1], options.passes);
    } else if (flag == "--output") {
      options.output = argv[i + 1];
    } else {
      ok = false;
    }
    if (!ok) return usage();
  }
  std::size_t listing_bytes = 0;
  if (argc - i != 2 || !parse_size(argv[i + 1], listing_bytes)) return usage();

  int in = ::open(argv[i], O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    std::perror(argv[i]);
    return 1;
  }
  struct stat st;
  std::uint64_t suite_bytes = 0;
  if (::fstat(in, &st) == 0 && S_ISREG(st.st_mode)) suite_bytes = std::uint64_t(st.st_size);

  std::string temporary = "." + options.output + ".XXXXXX";
  ListingBuffer out;
  out.fd = ::mkstemp(temporary.data());
  if (out.fd < 0) {
    std::perror(temporary.c_str());
    return 1;
  }
  char* block = page_buffer(options.block, options.read_offset);
  out.buffer = page_buffer(options.write_block, options.write_offset);
  out.capacity = options.write_block;
  if (block == nullptr || out.buffer == nullptr) {
    std::fprintf(stderr, "kestrafon_io_floor: out of memory\n");
    return 1;
  }

  std::uint64_t read_total = 0;
  std::size_t last = 0;
  for (;;) {
    ssize_t n = ::read(in, block, options.block);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror(argv[i]);
      ::unlink(temporary.c_str());
      return 1;
    }
    if (n == 0) break;
    last = static_cast<std::size_t>(n);
    read_total += last;
    busy_passes(block, last, options.passes);
    // The listing's share of what has been read so far.
    if (suite_bytes > 0 && read_total <= suite_bytes) {
      auto target = static_cast<std::uint64_t>(static_cast<long double>(listing_bytes) *
                                               static_cast<long double>(read_total) /
                                               static_cast<long double>(suite_bytes));
      produce(out, target, block, last);
    }
  }
  ::close(in);
  produce(out, listing_bytes, block, last);
  if (!out.failed && out.used > 0) out.failed = !write_all(out.fd, out.buffer, out.used);
  bool closed = ::close(out.fd) == 0;
  if (out.failed || !closed || ::rename(temporary.c_str(), options.output.c_str()) != 0) {
    std::perror(options.output.c_str());
    ::unlink(temporary.c_str());
    return 1;
  }
  return 0;
}
