// platform.h on POSIX systems.
#include "platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace kestrafon {

namespace {

int open_retrying(const char* path, int flags, int mode) {
  for (;;) {
    int fd = ::open(path, flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

FileKind kind_of(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return FileKind::regular;
  if (S_ISDIR(st.st_mode)) return FileKind::directory;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return FileKind::device;
  return FileKind::other;
}

FileId id_of(const struct stat& st) {
  FileId id;
  id.kind = kind_of(st);
  id.known = true;
  id.volume = static_cast<std::uint64_t>(st.st_dev);
  id.index = static_cast<std::uint64_t>(st.st_ino);
  return id;
}

void ignore_failure(int /*result*/) {}

sigset_t g_unlocked_mask;

void (*volatile g_remove_temporaries)() = nullptr;

void remove_temporaries_and_reraise(int sig) {
  int saved = errno;
  if (g_remove_temporaries != nullptr) g_remove_temporaries();
  errno = saved;
  // SA_RESETHAND has restored the default action: the signal raised here is
  // delivered once the handler returns and ends the process with it.
  ::raise(sig);
}

// Every signal whose default action ends the process, but SIGPIPE and
// SIGXFSZ, which are ignored, and SIGKILL, which cannot be caught.
const int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#if defined(SIGPOLL) && (!defined(SIGIO) || SIGPOLL != SIGIO)
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// One call per signal at start-up: the handler is set and the old action
// read in one. A signal the caller ignores (nohup, a background job) gets
// its old action back and stays ignored; install_cleanup blocks every
// signal meanwhile, so none reaches the handler in between, and one that
// came is dropped when the old action is SIG_IGN again.
void install_cleanup_handler(int sig) {
  struct sigaction action = {};
  action.sa_handler = remove_temporaries_and_reraise;
  action.sa_flags = SA_RESETHAND;
  // A second signal waits until the first has removed everything.
  sigfillset(&action.sa_mask);
  struct sigaction old;
  if (sigaction(sig, &action, &old) != 0) return;
  if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN) sigaction(sig, &old, nullptr);
}

// Names are examined in buffers of this size; a longer one is no special name.
constexpr std::size_t kNameSize = PATH_MAX;
constexpr int kMostHops = 40;  // as the kernel's limit of links in one lookup

// "/dev/fd/12" and the like: the decimal number at `text`, which must end
// there, in `fd`.
bool whole_number(const char* text, int& fd) {
  long value = 0;
  const char* digit = text;
  for (; *digit >= '0' && *digit <= '9'; ++digit) {
    if (digit - text == 9) return false;
    value = value * 10 + (*digit - '0');
  }
  if (digit == text || *digit != 0) return false;
  fd = static_cast<int>(value);
  return true;
}

// What follows `prefix` at the start of `text`, or null.
const char* after(const char* text, const char* prefix) {
  std::size_t length = std::strlen(prefix);
  return std::strncmp(text, prefix, length) == 0 ? text + length : nullptr;
}

// True when `name` is one of the names of a descriptor of this process.
bool names_descriptor(const char* name, int& fd) {
  static const char* const kStandard[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
  for (int standard = 0; standard < 3; ++standard) {
    if (std::strcmp(name, kStandard[standard]) == 0) {
      fd = standard;
      return true;
    }
  }
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
    const char* rest = after(name, prefix);
    if (rest != nullptr) return whole_number(rest, fd);
  }
  const char* rest = after(name, "/proc/");
  if (rest == nullptr) return false;
  const char* slash = std::strchr(rest, '/');
  if (slash == nullptr) return false;
  char pid[16] = {};
  if (slash - rest >= static_cast<long>(sizeof pid)) return false;
  std::memcpy(pid, rest, static_cast<std::size_t>(slash - rest));
  int number = -1;
  if (!whole_number(pid, number) || number != static_cast<int>(::getpid())) return false;
  rest = after(slash, "/fd/");
  return rest != nullptr && whole_number(rest, fd);
}

// `name` with repeated slashes and "." components dropped, in place, so
// that "//dev/./stdout" is read as "/dev/stdout".
void drop_empty_components(char* name) {
  const bool trailing_slash = *name != 0 && name[std::strlen(name) - 1] == '/';
  char* out = name;
  const char* in = name;
  if (*in == '/') *out++ = *in++;
  while (*in != 0) {
    while (*in == '/') ++in;
    const char* end = in;
    while (*end != 0 && *end != '/') ++end;
    const std::size_t length = static_cast<std::size_t>(end - in);
    if (length != 0 && !(length == 1 && *in == '.')) {
      if (out != name && out[-1] != '/') *out++ = '/';
      std::memmove(out, in, length);
      out += length;
    }
    in = end;
  }
  if (out == name) *out++ = '.';
  if (trailing_slash && out[-1] != '/') *out++ = '/';
  *out = 0;
}

// The link at `name` followed one step, into `name`; false when `name` is
// no link or the result would not fit.
bool follow_link(char* name) {
  char link[kNameSize];
  ssize_t length = ::readlink(name, link, sizeof link - 1);
  if (length <= 0) return false;
  link[length] = 0;
  if (link[0] == '/') {
    std::memcpy(name, link, static_cast<std::size_t>(length) + 1);
    return true;
  }
  // Relative to the directory that holds the link.
  const char* slash = std::strrchr(name, '/');
  std::size_t keep = slash == nullptr ? 0 : static_cast<std::size_t>(slash - name) + 1;
  if (keep + static_cast<std::size_t>(length) + 1 > kNameSize) return false;
  std::memcpy(name + keep, link, static_cast<std::size_t>(length) + 1);
  return true;
}

// The system directory whose own file system holds the directory of `path`
// ("/dev", "/proc" or "/sys"), or null. A file system mounted below one of
// them (/dev/shm, /dev/pts, /sys/fs/cgroup) is not its own.
const char* system_directory_of(const char* path) {
  char dir[kNameSize];
  std::size_t length = std::strlen(path);
  if (length >= kNameSize) return nullptr;
  std::memcpy(dir, path, length + 1);
  char* slash = std::strrchr(dir, '/');
  if (slash == nullptr) {
    dir[0] = '.';
    dir[1] = 0;
  } else if (slash[1] != 0) {
    slash[slash == dir ? 1 : 0] = 0;
  }
  char real[PATH_MAX];
  if (::realpath(dir, real) == nullptr) return nullptr;
  struct stat st;
  if (::stat(real, &st) != 0) return nullptr;
  for (const char* system : {"/dev", "/proc", "/sys"}) {
    const char* rest = after(real, system);
    if (rest == nullptr || (*rest != 0 && *rest != '/')) continue;
    struct stat own;
    if (::stat(system, &own) == 0 && own.st_dev == st.st_dev) return system;
  }
  return nullptr;
}

}  // namespace

char* system_aligned_alloc(std::size_t size, std::size_t alignment) {
  void* memory = nullptr;
  return posix_memalign(&memory, alignment, size) == 0 ? static_cast<char*>(memory) : nullptr;
}

void system_aligned_free(char* memory) noexcept {
  std::free(memory);
}

long read_some(int fd, char* data, std::size_t size) {
  for (;;) {
    long n = static_cast<long>(::read(fd, data, size));
    if (n >= 0 || errno != EINTR) return n;
  }
}

long write_some(int fd, const char* data, std::size_t size) {
  return static_cast<long>(::write(fd, data, size));
}

bool close_file(int fd) {
  return ::close(fd) == 0;
}

bool descriptor_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

int above_standard_descriptors(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int error = errno;
  ::close(fd);
  errno = error;
  return moved;
}

bool is_terminal(int fd) {
  return ::isatty(fd) != 0;
}

void set_binary_mode(int /*fd*/) {}

bool current_offset(int fd, long long& offset) {
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  offset = static_cast<long long>(at);
  return at >= 0;
}

bool seek_to(int fd, long long offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

FileId identify_descriptor(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? id_of(st) : FileId{};
}

FileId identify_path(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 ? id_of(st) : FileId{};
}

bool may_write(const char* path) {
  return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

int open_for_reading(const char* path) {
  int fd = open_retrying(path, O_RDONLY, 0);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

int open_for_writing(const char* path) {
  return open_retrying(path, O_WRONLY, 0);
}

bool inspect_replaced(const char* target, Replaced& replaced) {
  struct stat st;
  if (::lstat(target, &st) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode)) return true;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!may_write(target)) return false;
  if (S_ISREG(st.st_mode)) {
    replaced.regular = true;
    replaced.mode = static_cast<int>(st.st_mode & 0777);
    replaced.owner = static_cast<long long>(st.st_uid);
    replaced.group = static_cast<long long>(st.st_gid);
  }
  return true;
}

int create_exclusive(const char* path, const Replaced& replaced) {
  // O_EXCL never follows or reuses an existing entry.
  int fd = open_retrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, replaced.mode);
  if (fd < 0) return -1;
  fd = above_standard_descriptors(fd);
  if (fd < 0) {
    int error = errno;
    ::unlink(path);
    errno = error;
  }
  return fd;
}

void take_over(int fd, const Replaced& replaced) {
  if (!replaced.regular) return;
  ignore_failure(::fchmod(fd, static_cast<mode_t>(replaced.mode)));
  ignore_failure(::fchown(fd, static_cast<uid_t>(replaced.owner), static_cast<gid_t>(-1)));
  ignore_failure(::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(replaced.group)));
}

bool move_over(const char* from, const char* to) {
  return std::rename(from, to) == 0;
}

void remove_file(const char* path) {
  ::unlink(path);
}

bool make_directory(const char* path) {
  if (::mkdir(path, 0777) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st;
  if (::stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

std::uint64_t process_id() {
  return static_cast<std::uint64_t>(::getpid());
}

void lock_cleanup() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &g_unlocked_mask);
}

void unlock_cleanup() {
  sigprocmask(SIG_SETMASK, &g_unlocked_mask, nullptr);
}

void install_cleanup(void (*remove_temporaries)()) {
  g_remove_temporaries = remove_temporaries;
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  sigset_t every;
  sigset_t before;
  sigfillset(&every);
  const bool blocked = sigprocmask(SIG_BLOCK, &every, &before) == 0;
  for (int sig : kEndingSignals) install_cleanup_handler(sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_cleanup_handler(sig);
#endif
  if (blocked) sigprocmask(SIG_SETMASK, &before, nullptr);
}

const char* temporary_directory() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return "/tmp";
}

int create_anonymous(const char* dir) {
#ifdef O_TMPFILE
  int fd = open_retrying(dir, O_TMPFILE | O_RDWR, 0600);
  if (fd >= 0) return fd;
  // Not every file system has it; anything else is a real failure.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
#endif
  // Else a unique name, removed at once.
  static const char kName[] = "/kestrafon.XXXXXX";
  std::size_t length = std::strlen(dir);
  char* path = static_cast<char*>(std::malloc(length + sizeof kName));
  if (path == nullptr) {
    errno = ENOMEM;
    return -1;
  }
  std::memcpy(path, dir, length + 1);
  std::memcpy(path + length, kName, sizeof kName);
  int named = ::mkstemp(path);
  int error = errno;
  if (named >= 0) {
    ::unlink(path);
    ::fcntl(named, F_SETFD, FD_CLOEXEC);
  }
  std::free(path);
  errno = error;
  return named;
}

TargetName examine_target_name(const char* path) {
  TargetName target;
  char name[kNameSize];
  const std::size_t length = std::strlen(path);
  if (length >= sizeof name) return target;
  std::memcpy(name, path, length + 1);
  for (int hop = 0; hop <= kMostHops; ++hop) {
    drop_empty_components(name);
    if (names_descriptor(name, target.fd)) {
      target.kind = TargetName::descriptor;
      return target;
    }
    if (!follow_link(name)) break;
  }
  target.system = system_directory_of(path);
  if (target.system == nullptr) return target;
  // In /dev a device is what the name is for; nothing else there, and
  // nothing in /proc or /sys, can hold an output.
  if (std::strcmp(target.system, "/dev") == 0 && identify_path(path).kind == FileKind::device) {
    target.system = nullptr;
    return target;
  }
  target.kind = TargetName::refused;
  return target;
}

const char* console_form(const char* name, char*& converted) {
  converted = nullptr;
  return name;
}

std::string utf8_form(const char* name) {
  return name;
}

}  // namespace kestrafon
