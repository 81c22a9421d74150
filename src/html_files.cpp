#include "html_files.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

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

namespace kestrafon {

namespace {

int open_retrying(const char* path, int flags, int mode) {
  for (;;) {
    int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// read() and write() of the platform, retried when a signal interrupts them.
long read_some(int fd, char* data, std::size_t size) {
  for (;;) {
#ifdef _WIN32
    long n = ::_read(fd, data, static_cast<unsigned>(size));
#else
    long n = static_cast<long>(::read(fd, data, size));
#endif
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
#ifdef _WIN32
    long n = ::_write(fd, data, static_cast<unsigned>(size));
#else
    long n = static_cast<long>(::write(fd, data, size));
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

const char* temporary_directory() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && *dir != '\0') return dir;
#ifdef _WIN32
  static char system_dir[MAX_PATH + 1];
  DWORD size = GetTempPathA(sizeof system_dir, system_dir);
  if (size > 0 && size < sizeof system_dir) return system_dir;
  return ".";
#else
  return "/tmp";
#endif
}

#ifdef _WIN32
// A new file in `dir` that Windows deletes once it is closed, also when the
// process is killed.
int create_anonymous(const char* dir) {
  std::string base = dir;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string path = base + "kestrafon-html-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(GetTickCount64() + attempt) + ".tmp";
    HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS) continue;
      errno = error == ERROR_ACCESS_DENIED ? EACCES : error == ERROR_PATH_NOT_FOUND ? ENOENT : EIO;
      return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) CloseHandle(handle);
    return fd;
  }
  errno = EEXIST;
  return -1;
}
#else
// A new file in `dir` without any name: O_TMPFILE where the system has it,
// else a unique name removed at once.
int create_anonymous(const char* dir) {
#ifdef O_TMPFILE
  int fd = open_retrying(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // Not every file system has it; anything else is a real failure.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
#endif
  std::string path = std::string(dir) + "/kestrafon-html.XXXXXX";
  int named = ::mkstemp(&path[0]);
  if (named < 0) return -1;
  ::unlink(path.c_str());
  ::fcntl(named, F_SETFD, FD_CLOEXEC);
  return named;
}
#endif

}  // namespace

bool descriptor_open(int fd) {
#ifdef _WIN32
  return _get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2;
#else
  return ::fcntl(fd, F_GETFD) != -1;
#endif
}

void set_binary_mode(int fd) {
#ifdef _WIN32
  _setmode(fd, _O_BINARY);
#else
  (void)fd;
#endif
}

int open_suite(const char* path) {
  int fd = open_retrying(path, O_RDONLY | O_BINARY | O_CLOEXEC, 0);
  if (fd < 0) {
    // Windows refuses to open a directory at all, as "access denied".
    if (path_kind(path) == PathKind::directory) errno = EISDIR;
    return -1;
  }
#ifdef _WIN32
  struct _stat st;
  bool directory = ::_fstat(fd, &st) == 0 && (st.st_mode & _S_IFDIR) != 0;
#else
  struct stat st;
  bool directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
#endif
  if (directory) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

bool is_regular_file(int fd) {
#ifdef _WIN32
  struct _stat st;
  return ::_fstat(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
#endif
}

bool rewind_file(int fd) {
#ifdef _WIN32
  return ::_lseeki64(fd, 0, SEEK_SET) == 0;
#else
  return ::lseek(fd, 0, SEEK_SET) == 0;
#endif
}

int gather_into_temporary(int from, bool& read_failed, const char*& temporary_dir) {
  read_failed = false;
  temporary_dir = temporary_directory();
  int fd = create_anonymous(temporary_dir);
  if (fd < 0) return -1;
  constexpr std::size_t kBlock = 64 * 1024;
  std::unique_ptr<char[]> block(new char[kBlock]);
  for (;;) {
    long n = read_some(from, block.get(), kBlock);
    if (n == 0) break;
    bool ok = n > 0 && write_all(fd, block.get(), static_cast<std::size_t>(n));
    if (!ok) {
      read_failed = n < 0;
      int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
  }
  if (!rewind_file(fd)) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

PathKind path_kind(const char* path) {
#ifdef _WIN32
  struct _stat st;
  if (::_stat(path, &st) != 0) return PathKind::missing;
  if ((st.st_mode & _S_IFMT) == _S_IFDIR) return PathKind::directory;
  return (st.st_mode & _S_IFMT) == _S_IFREG ? PathKind::regular : PathKind::other;
#else
  struct stat st;
  if (::stat(path, &st) != 0) return PathKind::missing;  // a dangling link too: replaced
  if (S_ISDIR(st.st_mode)) return PathKind::directory;
  return S_ISREG(st.st_mode) ? PathKind::regular : PathKind::other;
#endif
}

bool may_write(const char* path) {
#ifdef _WIN32
  return ::_access(path, 2) == 0;
#else
  return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
#endif
}

int open_for_writing(const char* path) {
  return open_retrying(path, O_WRONLY | O_BINARY | O_CLOEXEC, 0);
}

}  // namespace kestrafon
