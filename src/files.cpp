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

#ifndef _WIN32
int open_retrying(const char* path, int flags, int mode) {
  for (;;) {
    int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}
#endif

std::size_t path_length(const PathChar* path) {
  std::size_t length = 0;
  while (path[length] != 0) ++length;
  return length;
}

bool is_separator(PathChar c) {
#ifdef _WIN32
  return c == '/' || c == '\\' || c == ':';
#else
  return c == '/';
#endif
}

constexpr std::size_t kSuffixLength = 6;

// ".NAME." and room for the suffix, in the directory of `target`: taken with
// malloc, or null. The suffix is filled in by fill_suffix.
PathChar* temporary_path_for(const PathChar* target) {
  std::size_t length = path_length(target);
  std::size_t name_at = length;
  while (name_at > 0 && !is_separator(target[name_at - 1])) --name_at;
  auto* path = static_cast<PathChar*>(std::malloc((length + 3 + kSuffixLength) * sizeof(PathChar)));
  if (path == nullptr) return nullptr;
  std::memcpy(path, target, name_at * sizeof(PathChar));
  path[name_at] = '.';
  std::memcpy(path + name_at + 1, target + name_at, (length - name_at) * sizeof(PathChar));
  path[length + 1] = '.';
  for (std::size_t i = 0; i < kSuffixLength; ++i) path[length + 2 + i] = 'X';
  path[length + 2 + kSuffixLength] = 0;
  return path;
}

// The last characters of the path: a name part that differs between runs
// and between tries of one run.
void fill_suffix(PathChar* path, unsigned attempt) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t seed =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#ifdef _WIN32
  seed ^= static_cast<std::uint64_t>(GetCurrentProcessId()) << 32;
#else
  seed ^= static_cast<std::uint64_t>(getpid()) << 32;
#endif
  seed += 0x9e3779b97f4a7c15ULL * (attempt + 1);
  PathChar* suffix = path + path_length(path) - kSuffixLength;
  for (std::size_t i = 0; i < kSuffixLength; ++i) {
    seed ^= seed >> 31;
    seed *= 0xbf58476d1ce4e5b9ULL;
    seed ^= seed >> 27;
    suffix[i] = static_cast<PathChar>(kAlphabet[seed % (sizeof kAlphabet - 1)]);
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

// The outputs whose temporaries exist, for the cleanup: the signal handler,
// or on Windows the console control handler. It is changed only under
// ListGuard, so the cleanup always sees a whole list of whole paths.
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

#ifdef _WIN32
// The console control handler runs on a thread of its own: it takes this
// lock and never gives it back, as the process ends under it.
SRWLOCK g_outputs_lock = SRWLOCK_INIT;

// Keeps the handler out while a file and the list change together, so that
// it never misses a temporary, never removes a target that a temporary has
// just been moved over, and never marks a temporary for deletion that is
// then renamed (the mark would follow it to the target).
struct ListGuard {
  ListGuard() { AcquireSRWLockExclusive(&g_outputs_lock); }
  ~ListGuard() { ReleaseSRWLockExclusive(&g_outputs_lock); }
  ListGuard(const ListGuard&) = delete;
  ListGuard& operator=(const ListGuard&) = delete;
};

// The errno value for a failed CreateFileW, for the caller's message.
int create_error(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EACCES;
  }
}

// Fails for a directory or a read-only file, which cannot be replaced.
bool inspect_target(const wchar_t* target, Existing&) {
  DWORD attributes = GetFileAttributesW(target);
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;  // nothing there yet
  errno = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : EACCES;
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

#else
// Keeps every signal out while a file and the list change together, so the
// handler never misses a temporary nor removes a file that is no longer one.
struct ListGuard {
  sigset_t old;
  ListGuard() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
  }
  ~ListGuard() { sigprocmask(SIG_SETMASK, &old, nullptr); }
  ListGuard(const ListGuard&) = delete;
  ListGuard& operator=(const ListGuard&) = delete;
};

// Fails for a directory or a file that may not be written; a symbolic link
// is fine, as it is replaced, not followed.
bool inspect_target(const char* target, Existing& existing) {
  struct stat st;
  if (::lstat(target, &st) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode)) return true;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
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
  int error = errno;
  ::close(fd);
  errno = error;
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
  ListGuard guard;
#ifdef _WIN32
  // FILE_SHARE_DELETE lets the console control handler remove it while it is
  // open; the handle is not inherited.
  HANDLE file = CreateFileW(output.temporary, GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return create_error(GetLastError());
  int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    DeleteFileW(output.temporary);
    return EMFILE;
  }
  output.fd = fd;
  output.pending = true;
  link_output(output);
  return 0;
#else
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
  return error;
#endif
}

// Replaces the target by the closed temporary.
bool move_over_target(const Output& output) {
#ifdef _WIN32
  // The C runtime's rename refuses to replace an existing file.
  return MoveFileExW(output.temporary, output.target, MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(output.temporary, output.target) == 0;
#endif
}

void remove_path(const PathChar* path) {
#ifdef _WIN32
  DeleteFileW(path);
#else
  ::unlink(path);
#endif
}

#ifdef _WIN32
constexpr UINT kInterruptedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// Every console event ends the process as Ctrl-C does; the list stays locked
// to the end, so no temporary can be moved into place after it is removed.
// TerminateProcess rather than ExitProcess: the main thread, stopped wherever
// it was, may hold a lock of the C runtime that an orderly exit would wait on.
BOOL WINAPI remove_temporaries_and_end(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  AcquireSRWLockExclusive(&g_outputs_lock);
  // A temporary still open is marked for deletion here and goes when the
  // process's handles close.
  for (Output* output = g_outputs; output != nullptr; output = output->next) {
    DeleteFileW(output->temporary);
  }
  TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
  return TRUE;
}
#endif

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

int open_input(const PathChar* path) {
#ifdef _WIN32
  int fd = ::_wopen(path, _O_RDONLY | _O_BINARY);
  if (fd < 0) return -1;
  struct _stat64 st;
  bool directory = ::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFDIR) != 0;
#else
  int fd = open_retrying(path, O_RDONLY | O_BINARY | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct stat st;
  bool directory = ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode);
#endif
  if (directory) {
    close_file(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

bool close_file(int fd) {
#ifdef _WIN32
  return ::_close(fd) == 0;
#else
  return ::close(fd) == 0;
#endif
}

Output::~Output() {
  discard_output(*this);
  std::free(temporary);
}

bool open_output(Output& output, const PathChar* target) {
  Existing existing;
  if (output.temporary != nullptr || !inspect_target(target, existing)) return false;
  output.target = target;
  output.temporary = temporary_path_for(target);
  if (output.temporary == nullptr) return false;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    fill_suffix(output.temporary, attempt);
    int error = create_temporary(output, existing);
    if (error == 0) break;
    if (error != EEXIST) {
      errno = error;
      return false;
    }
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
  ListGuard guard;
  bool moved = move_over_target(output);
  if (moved) {
    output.pending = false;
    unlink_output(output);
  }
  return moved;
}

void discard_output(Output& output) {
  if (output.fd >= 0) close_file(output.fd);
  output.fd = -1;
  if (!output.pending) return;
  ListGuard guard;
  remove_path(output.temporary);
  output.pending = false;
  unlink_output(output);
}

void prepare_process() {
#ifdef _WIN32
  SetConsoleCtrlHandler(remove_temporaries_and_end, TRUE);
#else
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  for (int sig : kEndingSignals) install_cleanup_handler(sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_cleanup_handler(sig);
#endif
#endif
}

}  // namespace kestrafon
