#include "files.h"

#include "aligned_memory.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kestrafon {

namespace {

std::size_t path_length(const PathChar* path) {
  std::size_t length = 0;
  while (path[length] != 0) ++length;
  return length;
}

// '/' everywhere; on Windows also '\' and the ':' of a drive.
bool is_separator(PathChar c) {
  return c == '/' || (sizeof(PathChar) > 1 && (c == '\\' || c == ':'));
}

// A UTF-8 continuation byte, or on Windows the second half of a surrogate
// pair: a name is never cut in front of one.
bool continues_character(PathChar c) {
  if (sizeof(PathChar) == 1) return (static_cast<unsigned>(c) & 0xC0) == 0x80;
  return static_cast<unsigned>(c) >= 0xDC00 && static_cast<unsigned>(c) <= 0xDFFF;
}

constexpr std::size_t kSuffixLength = 6;
constexpr std::size_t kAddedLength = 2 + kSuffixLength;  // the two dots and the suffix
constexpr std::size_t kLongestName = 255;

// Where the last component of `path` begins.
std::size_t name_start(const PathChar* path, std::size_t length) {
  std::size_t name_at = length;
  while (name_at > 0 && !is_separator(path[name_at - 1])) --name_at;
  return name_at;
}

std::size_t name_length(const PathChar* path) {
  std::size_t length = path_length(path);
  return length - name_start(path, length);
}

// ".NAME." and room for the suffix, in the directory of `target`: taken with
// malloc, or null. The suffix is filled in by fill_suffix.
PathChar* temporary_path_for(const PathChar* target) {
  std::size_t length = path_length(target);
  std::size_t name_at = name_start(target, length);
  auto* path = static_cast<PathChar*>(std::malloc((length + kAddedLength + 1) * sizeof(PathChar)));
  if (path == nullptr) return nullptr;
  std::memcpy(path, target, name_at * sizeof(PathChar));
  path[name_at] = '.';
  std::memcpy(path + name_at + 1, target + name_at, (length - name_at) * sizeof(PathChar));
  path[length + 1] = '.';
  for (std::size_t i = 0; i < kSuffixLength; ++i) path[length + 2 + i] = 'X';
  path[length + kAddedLength] = 0;
  return path;
}

// The temporary's name cut to the length of the target's, when the system
// found it too long: ".NA.XXXXXX" for "NAMEMORE". False when the target's
// name is too short to hold the dots and the suffix.
bool shorten_temporary(PathChar* path, const PathChar* target) {
  std::size_t length = path_length(target);
  std::size_t name_at = name_start(target, length);
  if (name_length(target) <= kAddedLength) return false;
  std::size_t kept = length - name_at - kAddedLength;
  while (kept > 0 && continues_character(target[name_at + kept])) --kept;
  PathChar* end = path + name_at + 1 + kept;
  *end++ = '.';
  for (std::size_t i = 0; i < kSuffixLength; ++i) *end++ = 'X';
  *end = 0;
  return true;
}

// The last characters of the path: a name part that differs between runs
// and between tries of one run.
void fill_suffix(PathChar* path, unsigned attempt) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t seed =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  seed ^= process_id() << 32;
  seed += 0x9e3779b97f4a7c15ULL * (attempt + 1);
  PathChar* suffix = path + path_length(path) - kSuffixLength;
  for (std::size_t i = 0; i < kSuffixLength; ++i) {
    seed ^= seed >> 31;
    seed *= 0xbf58476d1ce4e5b9ULL;
    seed ^= seed >> 27;
    suffix[i] = static_cast<PathChar>(kAlphabet[seed % (sizeof kAlphabet - 1)]);
  }
}

// The replacements whose temporaries exist, for the cleanup. It is changed only
// under CleanupGuard, so the cleanup always sees a whole list of whole paths.
Replacement* volatile g_replacements = nullptr;

// Keeps the cleanup out while a file and the list change together, so that
// it never misses a temporary, never removes a target that a temporary has
// just been moved over, and (on Windows) never marks a temporary for
// deletion that is then renamed (the mark would follow it to the target).
struct CleanupGuard {
  CleanupGuard() { lock_cleanup(); }
  ~CleanupGuard() { unlock_cleanup(); }
  CleanupGuard(const CleanupGuard&) = delete;
  CleanupGuard& operator=(const CleanupGuard&) = delete;
};

void link_replacement(Replacement& replacement) {
  replacement.next = g_replacements;
  g_replacements = &replacement;
}

void unlink_replacement(Replacement& replacement) {
  Replacement* volatile* link = &g_replacements;
  while (*link != nullptr && *link != &replacement) link = &(*link)->next;
  if (*link != nullptr) *link = replacement.next;
  replacement.next = nullptr;
}

// Called by the signal handler or the console control handler, with the
// list locked: only calls that are safe there.
void remove_every_temporary() {
  for (Replacement* replacement = g_replacements; replacement != nullptr;
       replacement = replacement->next) {
    remove_file(replacement->temporary);
  }
}

// Creates the temporary at `replacement.temporary` and puts it on the list.
// Returns 0 or the error of the create.
int create_temporary(Replacement& replacement, const Replaced& replaced) {
  CleanupGuard guard;
  int fd = create_exclusive(replacement.temporary, replaced);
  if (fd < 0) return errno;
  replacement.fd = fd;
  replacement.pending = true;
  link_replacement(replacement);
  return 0;
}

// The same regular file: what an output written into it would destroy or feed
// back into the suite. A terminal, a pipe or a socket may well be both.
bool same_file(const FileId& a, const FileId& b) {
  return a.kind == FileKind::regular && b.kind == FileKind::regular && a.known && b.known &&
         a.volume == b.volume && a.index == b.index;
}

// The target is the descriptor `fd`, open before the run.
Opened through_descriptor(Target& target, int fd, const Suite& suite) {
  if (!descriptor_open(fd)) {
    errno = EBADF;
    return Opened::failed;
  }
  set_binary_mode(fd);
  target.fd = fd;
  target.id = identify_descriptor(fd);
  return same_file(target.id, suite.id) ? Opened::same_file : Opened::open;
}

// A device or a FIFO (or a link to one), opened and written directly.
Opened opened_directly(Target& target, const PathChar* path, const Suite& suite) {
  target.fd = above_standard_descriptors(open_for_writing(path));
  if (target.fd < 0) return Opened::failed;
  target.owned = true;
  target.id = identify_descriptor(target.fd);
  return same_file(target.id, suite.id) ? Opened::same_file : Opened::open;
}

constexpr std::size_t kGatherBlock = 64 * 1024;
constexpr char kCtrlZ = '\x1a';

// Copies `from` into `to` up to and with its first Ctrl-Z, else to its end.
Gathered copy_stream(int from, int to, char* block) {
  for (;;) {
    long n = read_some(from, block, kGatherBlock);
    if (n < 0) return Gathered::read_failed;
    if (n == 0) return Gathered::ready;
    const void* ctrl_z = std::memchr(block, kCtrlZ, static_cast<std::size_t>(n));
    std::size_t keep = ctrl_z == nullptr
                           ? static_cast<std::size_t>(n)
                           : static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - block + 1);
    if (!write_all(to, block, keep)) return Gathered::store_failed;
    if (ctrl_z != nullptr) return Gathered::ready;
  }
}

}  // namespace

int open_input(const PathChar* path) {
  return open_for_reading(path);
}

Suite::~Suite() {
  close_suite(*this);
}

Replacement::~Replacement() {
  discard_replacement(*this);
  std::free(temporary);
}

bool open_replacement(Replacement& replacement, const PathChar* target) {
  Replaced replaced;
  if (replacement.temporary != nullptr || !inspect_replaced(target, replaced)) return false;
  replacement.target = target;
  replacement.temporary = temporary_path_for(target);
  if (replacement.temporary == nullptr) {
    errno = ENOMEM;
    return false;
  }
  // 255 is the longest name most file systems hold (in bytes on POSIX, in
  // UTF-16 units on Windows); a system that holds less says so, or (Wine,
  // and some file systems on Windows) says that the path is not found,
  // which the cut form then says again where it is true.
  bool shortened = name_length(target) + kAddedLength > kLongestName &&
                   shorten_temporary(replacement.temporary, target);
  for (unsigned attempt = 0; attempt < 100 && !replacement.pending; ++attempt) {
    fill_suffix(replacement.temporary, attempt);
    int error = create_temporary(replacement, replaced);
    if ((error == ENAMETOOLONG || error == ENOENT) && !shortened &&
        shorten_temporary(replacement.temporary, target)) {
      shortened = true;
    } else if (error != 0 && error != EEXIST) {
      errno = error;
      return false;
    }
  }
  if (!replacement.pending) {
    errno = EEXIST;
    return false;
  }
  take_over(replacement.fd, replaced);
  return true;
}

bool publish_replacement(Replacement& replacement) {
  if (!replacement.pending) return false;
  // A temporary may be closed already, between its stretches of writing.
  bool closed = replacement.fd < 0 || close_file(replacement.fd);
  replacement.fd = -1;
  if (!closed) return false;
  CleanupGuard guard;
  bool moved = move_over(replacement.temporary, replacement.target);
  if (moved) {
    replacement.pending = false;
    unlink_replacement(replacement);
  }
  return moved;
}

void discard_replacement(Replacement& replacement) {
  if (replacement.fd >= 0) close_file(replacement.fd);
  replacement.fd = -1;
  if (!replacement.pending) return;
  CleanupGuard guard;
  remove_file(replacement.temporary);
  replacement.pending = false;
  unlink_replacement(replacement);
}

void prepare_process() {
  install_cleanup(remove_every_temporary);
}

bool open_suite(Suite& suite, const PathChar* path) {
  if (path == nullptr) {
    if (!descriptor_open(0)) {
      errno = EBADF;
      return false;
    }
    set_binary_mode(0);
    suite.fd = 0;
  } else {
    suite.fd = above_standard_descriptors(open_for_reading(path));
    if (suite.fd < 0) return false;
    suite.owned = true;
  }
  suite.id = identify_descriptor(suite.fd);
  return true;
}

Gathered make_rereadable(Suite& suite, const PathChar*& store) {
  store = nullptr;
  if (suite.id.kind == FileKind::regular && current_offset(suite.fd, suite.start)) {
    return Gathered::ready;
  }
  store = temporary_directory();
  int copy = above_standard_descriptors(create_anonymous(store));
  if (copy < 0) return Gathered::store_failed;
  char* block = allocate_aligned(kGatherBlock);
  Gathered gathered = Gathered::store_failed;
  errno = ENOMEM;
  if (block != nullptr) gathered = copy_stream(suite.fd, copy, block);
  if (gathered == Gathered::ready && !seek_to(copy, 0)) gathered = Gathered::store_failed;
  int error = errno;
  free_aligned(block);
  if (gathered != Gathered::ready) {
    close_file(copy);
    errno = error;
    return gathered;
  }
  close_suite(suite);
  suite.fd = copy;
  suite.owned = true;
  suite.start = 0;
  return Gathered::ready;
}

bool rewind_suite(const Suite& suite) {
  return seek_to(suite.fd, suite.start);
}

void close_suite(Suite& suite) {
  if (suite.owned) close_file(suite.fd);
  suite.fd = -1;
  suite.owned = false;
}

Opened open_target(Target& target, const PathChar* path, const Suite& suite) {
  if (path == nullptr) return through_descriptor(target, 1, suite);
  const TargetName name = examine_target_name(path);
  if (name.kind == TargetName::descriptor) return through_descriptor(target, name.fd, suite);
  if (name.kind == TargetName::refused) {
    target.system = name.system;
    return Opened::refused;
  }
  target.id = identify_path(path);
  switch (target.id.kind) {
    case FileKind::directory:
      errno = EISDIR;
      return Opened::failed;
    case FileKind::device:
    case FileKind::other:
      return opened_directly(target, path, suite);
    case FileKind::regular:
      if (same_file(target.id, suite.id)) return Opened::same_file;
      if (!may_write(path)) {
        errno = EACCES;
        return Opened::failed;
      }
      break;
    case FileKind::missing:
      break;
  }
  errno = 0;
  if (!open_replacement(target.replacement, path)) {
    if (errno == 0) errno = EIO;
    return Opened::failed;
  }
  target.fd = target.replacement.fd;
  target.replaces = true;
  return Opened::open;
}

bool target_is_file(const Target& target, const PathChar* path) {
  return same_file(target.id, identify_path(path));
}

bool finish_target(Target& target) {
  if (target.replaces) {
    errno = 0;
    bool published = publish_replacement(target.replacement);
    if (!published && errno == 0) errno = EIO;
    return published;
  }
  if (!target.owned) return true;
  target.owned = false;
  return close_file(target.fd);
}

}  // namespace kestrafon
