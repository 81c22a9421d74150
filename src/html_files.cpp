/*
 * Wraps the system's file calls so that the rest of the program sees one behaviour on Windows and
 * POSIX: descriptors in binary mode, interrupted calls retried, and the reason for a failure left
 * in errno. A suite that cannot be rewound goes through gather_into_temporary, which copies it to
 * a file that disappears by itself and returns it at offset 0. Cleanup after an error saves errno
 * around the close, or sets it afterwards, because closing may change it.
 */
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
// Zero where the system lacks the flag, so that or-ing it in changes nothing.
#define O_BINARY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace kestrafon {

namespace {

#ifdef _WIN32
constexpr int kReadOnly = _O_RDONLY;
constexpr int kWriteOnly = _O_WRONLY;
#else
constexpr int kReadOnly = O_RDONLY;
constexpr int kWriteOnly = O_WRONLY;
#endif

// Opens `path` in binary mode, never inherited; a signal that interrupts the
// open is no failure.
int open_retrying(const PathChar* path, int flags, int mode) {
  for (;;) {
#ifdef _WIN32
    int fd = ::_wopen(path, flags | _O_BINARY | _O_NOINHERIT, mode);
#else
    int fd = ::open(path, flags | O_BINARY | O_CLOEXEC, mode);
#endif
    // errno means something only when the call failed, so the descriptor is tested first.
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// The kind of what `path` names, following links; false when nothing is
// there (a dangling link too).
struct PathStat {
  bool directory = false;
  bool regular = false;
};
bool stat_path(const PathChar* path, PathStat& kind) {
#ifdef _WIN32
  struct _stat64 st;
  if (::_wstat64(path, &st) != 0) return false;
  kind.directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
  kind.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat st;
  if (::stat(path, &st) != 0) return false;
  kind.directory = S_ISDIR(st.st_mode);
  kind.regular = S_ISREG(st.st_mode);
#endif
  return true;
}

// Asks about the file already open, so the answer holds even if its path has since been renamed or
// replaced.
bool stat_descriptor(int fd, PathStat& kind) {
#ifdef _WIN32
  struct _stat64 st;
  if (::_fstat64(fd, &st) != 0) return false;
  kind.directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
  kind.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  kind.directory = S_ISDIR(st.st_mode);
  kind.regular = S_ISREG(st.st_mode);
#endif
  return true;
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

// A write may take only part of the data, so the loop goes on from where it stopped: if 40000 of
// 65536 bytes are taken, the next call offers the other 25536.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
#ifdef _WIN32
    long n = ::_write(fd, data, static_cast<unsigned>(size));
#else
    long n = static_cast<long>(::write(fd, data, size));
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno and would repeat without end, so it is made a failure
      // with a reason of its own.
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

const PathChar* temporary_directory() {
#ifdef _WIN32
  const wchar_t* dir = ::_wgetenv(L"TMPDIR");
  if (dir != nullptr && *dir != L'\0') return dir;
  // Static because the caller keeps the pointer to name the directory in a failure report.
  static wchar_t system_dir[MAX_PATH + 1];
  DWORD size = GetTempPathW(MAX_PATH + 1, system_dir);
  // 0 is a failure, and a size above MAX_PATH means the path did not fit the buffer.
  if (size > 0 && size <= MAX_PATH) return system_dir;
  return L".";
#else
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return "/tmp";
#endif
}

#ifdef _WIN32
// A new file in `dir` that Windows deletes once it is closed, also when the
// process is killed.
int create_anonymous(const wchar_t* dir) {
  std::wstring base = dir;
  if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';
  // The name joins the process id and the tick count plus `attempt`, so each try moves on to
  // another name. CREATE_NEW refuses an existing file, and only that refusal leads to another try.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::wstring path = base + L"kestrafon-html-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(GetTickCount64() + attempt) + L".tmp";
    HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS) continue;
      // Win32 reports through GetLastError, while callers read errno, so the error is translated.
      errno = error == ERROR_ACCESS_DENIED                                     ? EACCES
              : error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? ENOENT
                                                                               : EIO;
      return -1;
    }
    // On success the descriptor owns the handle, and closing it closes, and so deletes, the file.
    // On failure the handle is still ours to close.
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
  // O_TMPFILE takes the directory itself as the path. Mode 0600 keeps the file to its owner.
  int fd = open_retrying(dir, O_TMPFILE | O_RDWR, 0600);
  if (fd >= 0) return fd;
  // Not every file system has it; anything else is a real failure.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
#endif
  // mkstemp overwrites the six X's in place, so the string must be writable, and afterwards it
  // holds the real name for unlink.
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
  // _get_osfhandle gives -1 for an invalid descriptor and -2 for a standard stream with no handle
  // behind it.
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

int open_suite(const PathChar* path) {
  int fd = open_retrying(path, kReadOnly, 0);
  if (fd < 0) {
    // Windows refuses to open a directory at all, as "access denied".
    if (path_kind(path) == PathKind::directory) errno = EISDIR;
    return -1;
  }
  // POSIX lets a directory be opened for reading and fails only at the read, so it is turned away
  // here.
  PathStat kind;
  if (stat_descriptor(fd, kind) && kind.directory) {
    close_file(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

bool is_regular_file(int fd) {
  PathStat kind;
  return stat_descriptor(fd, kind) && kind.regular;
}

bool rewind_file(int fd) {
#ifdef _WIN32
  return ::_lseeki64(fd, 0, SEEK_SET) == 0;
#else
  return ::lseek(fd, 0, SEEK_SET) == 0;
#endif
}

// `from` is read to its end and stays open; the returned descriptor is the caller's to close.
int gather_into_temporary(int from, bool& read_failed, const PathChar*& temporary_dir) {
  read_failed = false;
  // Set before anything can fail, so the caller can name the directory in its report.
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
      // A negative `n` is the read's failure; with `n` above 0 it was write_all that failed, on
      // the temporary.
      read_failed = n < 0;
      int error = errno;
      close_file(fd);
      errno = error;
      return -1;
    }
  }
  // The copying left the offset at the end, where a reader would find nothing.
  if (!rewind_file(fd)) {
    int error = errno;
    close_file(fd);
    errno = error;
    return -1;
  }
  return fd;
}

PathKind path_kind(const PathChar* path) {
  PathStat kind;
  if (!stat_path(path, kind)) return PathKind::missing;  // a dangling link too: replaced
  if (kind.directory) return PathKind::directory;
  return kind.regular ? PathKind::regular : PathKind::other;
}

bool may_write(const PathChar* path) {
#ifdef _WIN32
  return ::_waccess(path, 2) == 0;
#else
  // AT_EACCESS checks with the effective ids, the ones an open would use; plain access() takes the
  // real ids.
  return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
#endif
}

int open_for_writing(const PathChar* path) {
  // Neither O_CREAT nor O_TRUNC is given, so a missing path fails instead of becoming a new file,
  // and the mode 0 goes unused.
  return open_retrying(path, kWriteOnly, 0);
}

std::string name_for_page(const PathChar* name) {
#ifdef _WIN32
  // The first call only measures, counting the terminating NUL: L"ab" gives 3, and 2 bytes remain
  // after pop_back. A size of 1 is an empty name and 0 a failure; both give an empty string.
  int size = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name, -1, &text[0], size, nullptr, nullptr);
  text.pop_back();  // the terminating NUL
  return text;
#else
  return name;
#endif
}

}  // namespace kestrafon
