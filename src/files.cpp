#include "files.h"

#include <cerrno>
#include <chrono>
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
    int fd = open_retrying(path.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_BINARY | O_CLOEXEC | O_NOFOLLOW, 0666);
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
  return std::rename(from.c_str(), to) == 0;
#endif
}

bool close_file(int fd) {
  return ::close(fd) == 0;
}

void remove_file(const std::string& path) {
  if (!path.empty()) std::remove(path.c_str());
}

}  // namespace kestrafon
