#include "files.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>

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

// A name part that differs between runs and between tries of one run.
std::string random_suffix(unsigned attempt) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t seed =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#ifdef _WIN32
  seed ^= static_cast<std::uint64_t>(GetCurrentProcessId()) << 32;
#else
  seed ^= static_cast<std::uint64_t>(getpid()) << 32;
#endif
  seed += 0x9e3779b97f4a7c15ULL * (attempt + 1);
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    seed ^= seed >> 31;
    seed *= 0xbf58476d1ce4e5b9ULL;
    seed ^= seed >> 27;
    suffix += kAlphabet[seed % (sizeof kAlphabet - 1)];
  }
  return suffix;
}

#ifndef _WIN32
// The temporary's path, kept where a signal handler may read it: the handler
// can do no more than unlink it.
char g_temporary[256];
volatile std::sig_atomic_t g_has_temporary = 0;

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Keeps the cleanup signals out while the file and the kept path change
// together, so the handler never removes a file that is not ours.
void block_cleanup_signals(sigset_t& old) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCleanupSignals) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, &old);
}

void restore_signals(const sigset_t& old) {
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void remember_temporary(const std::string& path) {
  if (path.size() >= sizeof g_temporary) return;
  path.copy(g_temporary, path.size());
  g_temporary[path.size()] = '\0';
  g_has_temporary = 1;
}

void remove_temporary_and_reraise(int sig) {
  if (g_has_temporary) ::unlink(g_temporary);
  // SA_RESETHAND has restored the default action: the signal raised here is
  // delivered once the handler returns and ends the process with it.
  ::raise(sig);
}

bool fill_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower ones are open, so the null device gets exactly this number.
    int opened = open_retrying("/dev/null", O_RDWR, 0);
    if (opened != fd) {
      if (opened >= 0) ::close(opened);
      return false;
    }
  }
  return true;
}

void install_cleanup_handlers() {
  std::signal(SIGXFSZ, SIG_IGN);
  for (int sig : kCleanupSignals) {
    struct sigaction old;
    // A signal the caller ignores (nohup, a background job) stays ignored.
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = remove_temporary_and_reraise;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}
#endif

}  // namespace

int open_input(const std::string& path) {
  int fd = open_retrying(path.c_str(), O_RDONLY | O_BINARY | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool listing_replaceable(const char* name) {
#ifdef _WIN32
  struct _stat st;
  if (::_stat(name, &st) != 0) return true;  // nothing there yet
  if (st.st_mode & _S_IFDIR) return false;
  return ::_access(name, 2) == 0;
#else
  struct stat st;
  if (::lstat(name, &st) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode)) return true;
  if (S_ISDIR(st.st_mode)) return false;
  return ::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) == 0;
#endif
}

int create_temporary(const char* name, std::string& path) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    path = std::string(".") + name + "." + random_suffix(attempt);
    // O_EXCL never follows or reuses an existing entry; the mode is filtered
    // by the umask as for any new file.
#ifndef _WIN32
    sigset_t old;
    block_cleanup_signals(old);
#endif
    int fd = open_retrying(path.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_BINARY | O_CLOEXEC | O_NOFOLLOW, 0666);
#ifndef _WIN32
    int open_error = errno;
    if (fd >= 0) remember_temporary(path);
    restore_signals(old);
    errno = open_error;
#endif
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  path.clear();
  return -1;
}

bool replace_file(const std::string& from, const char* to) {
#ifdef _WIN32
  // The C runtime's rename refuses to replace an existing file.
  return MoveFileExA(from.c_str(), to, MOVEFILE_REPLACE_EXISTING) != 0;
#else
  sigset_t old;
  block_cleanup_signals(old);
  bool renamed = std::rename(from.c_str(), to) == 0;
  if (renamed) g_has_temporary = 0;
  restore_signals(old);
  return renamed;
#endif
}

bool close_file(int fd) {
  return ::close(fd) == 0;
}

void remove_file(const std::string& path) {
  if (path.empty()) return;
#ifndef _WIN32
  sigset_t old;
  block_cleanup_signals(old);
  std::remove(path.c_str());
  g_has_temporary = 0;
  restore_signals(old);
#else
  std::remove(path.c_str());
#endif
}

bool prepare_process() {
#ifndef _WIN32
  if (!fill_standard_descriptors()) return false;
  install_cleanup_handlers();
#endif
  return true;
}

}  // namespace kestrafon
