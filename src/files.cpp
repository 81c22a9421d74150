#include "files.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif

namespace kestrafon {

namespace {

int open_retrying(const char* path, int flags, int mode) {
  for (;;) {
    int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

constexpr std::size_t kSuffixLength = 6;

// ".NAME." and room for the suffix, in the directory of `target`: taken with
// malloc, or null. The suffix is filled in by fill_suffix.
char* temporary_path_for(const char* target) {
  std::size_t length = std::strlen(target);
  std::size_t name_at = length;
  while (name_at > 0 && !is_separator(target[name_at - 1])) --name_at;
  auto* path = static_cast<char*>(std::malloc(length + 3 + kSuffixLength));
  if (path == nullptr) return nullptr;
  std::memcpy(path, target, name_at);
  path[name_at] = '.';
  std::memcpy(path + name_at + 1, target + name_at, length - name_at);
  path[length + 1] = '.';
  std::memset(path + length + 2, 'X', kSuffixLength);
  path[length + 2 + kSuffixLength] = '\0';
  return path;
}

// The last characters of the path: a name part that differs between runs
// and between tries of one run.
void fill_suffix(char* path, unsigned attempt) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t seed =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#ifdef _WIN32
  seed ^= static_cast<std::uint64_t>(GetCurrentProcessId()) << 32;
#else
  seed ^= static_cast<std::uint64_t>(getpid()) << 32;
#endif
  seed += 0x9e3779b97f4a7c15ULL * (attempt + 1);
  char* suffix = path + std::strlen(path) - kSuffixLength;
  for (std::size_t i = 0; i < kSuffixLength; ++i) {
    seed ^= seed >> 31;
    seed *= 0xbf58476d1ce4e5b9ULL;
    seed ^= seed >> 27;
    suffix[i] = kAlphabet[seed % (sizeof kAlphabet - 1)];
  }
}

// What the temporary takes over from the file it replaces.
struct Existing {
  bool regular = false;
  int mode = 0666;  // the mode asked for at creation, before the umask
#ifndef _WIN32
  uid_t owner = 0;
  gid_t group = 0;
#endif
};

#ifdef _WIN32
bool inspect_target(const char* target, Existing&) {
  struct _stat st;
  if (::_stat(target, &st) != 0) return true;  // nothing there yet
  if (st.st_mode & _S_IFDIR) return false;
  return ::_access(target, 2) == 0;
}

// Windows has no signals to guard the list against.
void link_output(Output&) {}
void unlink_output(Output&) {}
#else
// The outputs whose temporaries exist, for the signal handler. It is changed
// only with every signal blocked, so the handler always sees a whole list of
// whole paths.
Output* volatile g_outputs = nullptr;

void link_output(Output& output) {
  output.next = g_outputs;
  g_outputs = &output;
}

void unlink_output(Output& output) {
  Output* volatile* link = &g_outputs;
  while (*link != nullptr && *link != &output) link = &(*link)->next;
  if (*link != nullptr) *link = output.next;
  output.next = nullptr;
}

// Keeps every signal out while a file and the list change together, so the
// handler never misses a temporary nor removes a file that is no longer one.
void block_signals(sigset_t& old) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
}

void restore_signals(const sigset_t& old) {
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Fails for a directory or a file that may not be written; a symbolic link
// is fine, as it is replaced, not followed.
bool inspect_target(const char* target, Existing& existing) {
  struct stat st;
  if (::lstat(target, &st) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode)) return true;
  if (S_ISDIR(st.st_mode)) return false;
  if (::faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) return false;
  if (S_ISREG(st.st_mode)) {
    existing.regular = true;
    existing.mode = static_cast<int>(st.st_mode & 0777);
    existing.owner = st.st_uid;
    existing.group = st.st_gid;
  }
  return true;
}

// The new descriptor, at 3 or above: a temporary on a closed standard
// descriptor would receive the console's bytes. -1 when none is left.
int above_standard_descriptors(int fd) {
  if (fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

void ignore_failure(int /*result*/) {}

// The mode exactly (the umask narrowed it at creation), then the owner and
// the group; only root, or the owner for a group of its own, may change them.
void take_over(int fd, const Existing& existing) {
  ignore_failure(::fchmod(fd, static_cast<mode_t>(existing.mode)));
  ignore_failure(::fchown(fd, existing.owner, static_cast<gid_t>(-1)));
  ignore_failure(::fchown(fd, static_cast<uid_t>(-1), existing.group));
}
#endif

// Creates the temporary at `output.temporary` exclusively and puts it on the
// list. Returns 0 or the error of the create.
int create_temporary(Output& output, [[maybe_unused]] const Existing& existing) {
#ifdef _WIN32
  int fd = open_retrying(output.temporary, O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
  if (fd < 0) return errno;
  output.fd = fd;
  output.pending = true;
  return 0;
#else
  sigset_t old;
  block_signals(old);
  // O_EXCL never follows or reuses an existing entry.
  int fd =
      open_retrying(output.temporary,
                    O_WRONLY | O_CREAT | O_EXCL | O_BINARY | O_CLOEXEC | O_NOFOLLOW, existing.mode);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    fd = above_standard_descriptors(fd);
    if (fd < 0) {
      error = errno;
      ::unlink(output.temporary);
    }
  }
  if (fd >= 0) {
    output.fd = fd;
    output.pending = true;
    link_output(output);
  }
  restore_signals(old);
  return error;
#endif
}

#ifndef _WIN32
void remove_temporaries_and_reraise(int sig) {
  int saved = errno;
  for (Output* output = g_outputs; output != nullptr; output = output->next) {
    ::unlink(output->temporary);
  }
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

void install_cleanup_handler(int sig) {
  struct sigaction old;
  // A signal the caller ignores (nohup, a background job) stays ignored.
  if (sigaction(sig, nullptr, &old) != 0) return;
  if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = remove_temporaries_and_reraise;
  action.sa_flags = SA_RESETHAND;
  // A second signal waits until the first has removed everything.
  sigfillset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}
#endif

}  // namespace

int open_input(const char* path) {
  int fd = open_retrying(path, O_RDONLY | O_BINARY | O_CLOEXEC, 0);
  if (fd < 0) return -1;
#ifdef _WIN32
  struct _stat st;
  bool directory = ::_fstat(fd, &st) != 0 || (st.st_mode & _S_IFDIR) != 0;
#else
  struct stat st;
  bool directory = ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode);
#endif
  if (directory) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool close_file(int fd) {
  return ::close(fd) == 0;
}

Output::~Output() {
  discard_output(*this);
  std::free(temporary);
}

bool open_output(Output& output, const char* target) {
  Existing existing;
  if (output.temporary != nullptr || !inspect_target(target, existing)) return false;
  output.target = target;
  output.temporary = temporary_path_for(target);
  if (output.temporary == nullptr) return false;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    fill_suffix(output.temporary, attempt);
    int error = create_temporary(output, existing);
    if (error == 0) break;
    if (error != EEXIST) return false;
  }
  if (!output.pending) return false;
#ifndef _WIN32
  if (existing.regular) take_over(output.fd, existing);
#endif
  return true;
}

bool publish_output(Output& output) {
  if (!output.pending) return false;
  bool closed = close_file(output.fd);
  output.fd = -1;
  if (!closed) return false;
#ifdef _WIN32
  // The C runtime's rename refuses to replace an existing file.
  bool moved = MoveFileExA(output.temporary, output.target, MOVEFILE_REPLACE_EXISTING) != 0;
  if (moved) output.pending = false;
#else
  sigset_t old;
  block_signals(old);
  bool moved = std::rename(output.temporary, output.target) == 0;
  if (moved) {
    output.pending = false;
    unlink_output(output);
  }
  restore_signals(old);
#endif
  return moved;
}

void discard_output(Output& output) {
  if (output.fd >= 0) close_file(output.fd);
  output.fd = -1;
  if (!output.pending) return;
#ifdef _WIN32
  std::remove(output.temporary);
  output.pending = false;
#else
  sigset_t old;
  block_signals(old);
  ::unlink(output.temporary);
  output.pending = false;
  unlink_output(output);
  restore_signals(old);
#endif
}

void prepare_process() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  for (int sig : kEndingSignals) install_cleanup_handler(sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_cleanup_handler(sig);
#endif
#endif
}

}  // namespace kestrafon
