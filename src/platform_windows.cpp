// platform.h on Windows: every name goes through the wide API.
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace kestrafon {

namespace {

int open_retrying(const wchar_t* path, int flags, int mode) {
  for (;;) {
    int fd = ::_wopen(path, flags | _O_BINARY | _O_NOINHERIT, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

FileKind kind_of_mode(unsigned mode) {
  switch (mode & _S_IFMT) {
    case _S_IFREG:
      return FileKind::regular;
    case _S_IFDIR:
      return FileKind::directory;
    case _S_IFCHR:
      return FileKind::device;
    default:
      return FileKind::other;
  }
}

// The volume serial number and file index of an open handle, for a file on
// a disk; false for a console, a pipe or a device.
bool identify_handle(HANDLE handle, FileId& id) {
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info) == 0) return false;
  id.known = true;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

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
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EACCES;
  }
}

// The console control handler runs on a thread of its own: it takes this
// lock and never gives it back, as the process ends under it.
SRWLOCK g_cleanup_lock = SRWLOCK_INIT;
void (*volatile g_remove_temporaries)() = nullptr;

constexpr UINT kInterruptedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// Every console event ends the process as Ctrl-C does; the lock stays taken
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
  AcquireSRWLockExclusive(&g_cleanup_lock);
  // A temporary still open is marked for deletion here and goes when the
  // process's handles close.
  if (g_remove_temporaries != nullptr) g_remove_temporaries();
  TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
  return TRUE;
}

// The longest count one _read or _write takes.
constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;

}  // namespace

char* system_aligned_alloc(std::size_t size, std::size_t alignment) {
  return static_cast<char*>(_aligned_malloc(size, alignment));
}

void system_aligned_free(char* memory) noexcept {
  _aligned_free(memory);
}

long read_some(int fd, char* data, std::size_t size) {
  for (;;) {
    long n = ::_read(fd, data, static_cast<unsigned>(std::min(size, kMostAtOnce)));
    if (n >= 0 || errno != EINTR) return n;
  }
}

long write_some(int fd, const char* data, std::size_t size) {
  return ::_write(fd, data, static_cast<unsigned>(std::min(size, kMostAtOnce)));
}

bool close_file(int fd) {
  return ::_close(fd) == 0;
}

bool descriptor_open(int fd) {
  return _get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2;
}

int above_standard_descriptors(int fd) {
  if (fd < 0 || fd > 2) return fd;
  // _dup gives the lowest free descriptor: the ones below 3 it takes on the
  // way are closed again.
  int taken[3] = {-1, -1, -1};
  int moved = fd;
  for (int i = 0; i < 3 && moved >= 0 && moved <= 2; ++i) {
    taken[i] = moved;
    moved = ::_dup(fd);
  }
  int error = errno;
  for (int low : taken) {
    if (low >= 0) ::_close(low);
  }
  errno = error;
  return moved;
}

bool is_terminal(int fd) {
  return ::_isatty(fd) != 0;
}

void set_binary_mode(int fd) {
  _setmode(fd, _O_BINARY);
}

bool current_offset(int fd, long long& offset) {
  offset = ::_lseeki64(fd, 0, SEEK_CUR);
  return offset >= 0;
}

bool seek_to(int fd, long long offset) {
  return ::_lseeki64(fd, offset, SEEK_SET) == offset;
}

FileId identify_descriptor(int fd) {
  FileId id;
  struct _stat64 st;
  if (::_fstat64(fd, &st) != 0) return id;
  id.kind = kind_of_mode(st.st_mode);
  // The C runtime hands a descriptor's HANDLE out as an intptr_t.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  identify_handle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), id);
  return id;
}

FileId identify_path(const wchar_t* path) {
  FileId id;
  struct _stat64 st;
  if (::_wstat64(path, &st) != 0) return id;
  id.kind = kind_of_mode(st.st_mode);
  if (id.kind != FileKind::regular) return id;
  // No access asked for: the file is only looked at, whoever holds it open.
  HANDLE handle = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return id;
  identify_handle(handle, id);
  CloseHandle(handle);
  return id;
}

bool may_write(const wchar_t* path) {
  return ::_waccess(path, 2) == 0;
}

int open_for_reading(const wchar_t* path) {
  int fd = open_retrying(path, _O_RDONLY, 0);
  if (fd < 0) {
    // Windows refuses to open a directory at all, as "access denied".
    if (identify_path(path).kind == FileKind::directory) errno = EISDIR;
    return -1;
  }
  struct _stat64 st;
  if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFDIR) {
    ::_close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

int open_for_writing(const wchar_t* path) {
  return open_retrying(path, _O_WRONLY, 0);
}

bool inspect_replaced(const wchar_t* target, Replaced& /*replaced*/) {
  DWORD attributes = GetFileAttributesW(target);
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;  // nothing there yet
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    errno = EISDIR;
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    errno = EACCES;
    return false;
  }
  return true;
}

int create_exclusive(const wchar_t* path, const Replaced& /*replaced*/) {
  // FILE_SHARE_DELETE lets the console control handler remove it while it is
  // open; the handle is not inherited.
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = create_error(GetLastError());
    return -1;
  }
  int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    DeleteFileW(path);
    errno = EMFILE;
  }
  return fd;
}

void take_over(int /*fd*/, const Replaced& /*replaced*/) {}

bool move_over(const wchar_t* from, const wchar_t* to) {
  // The C runtime's rename refuses to replace an existing file.
  return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

void remove_file(const wchar_t* path) {
  DeleteFileW(path);
}

bool make_directory(const wchar_t* path) {
  if (_wmkdir(path) == 0) return true;
  if (errno != EEXIST) return false;
  DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return true;
  }
  errno = ENOTDIR;
  return false;
}

std::uint64_t process_id() {
  return GetCurrentProcessId();
}

void lock_cleanup() {
  AcquireSRWLockExclusive(&g_cleanup_lock);
}

void unlock_cleanup() {
  ReleaseSRWLockExclusive(&g_cleanup_lock);
}

void install_cleanup(void (*remove_temporaries)()) {
  g_remove_temporaries = remove_temporaries;
  SetConsoleCtrlHandler(remove_temporaries_and_end, TRUE);
}

const wchar_t* temporary_directory() {
  const wchar_t* dir = ::_wgetenv(L"TMPDIR");
  if (dir != nullptr && *dir != L'\0') return dir;
  static wchar_t system_dir[MAX_PATH + 1];
  DWORD size = GetTempPathW(MAX_PATH + 1, system_dir);
  if (size > 0 && size <= MAX_PATH) return system_dir;
  return L".";
}

int create_anonymous(const wchar_t* dir) {
  const std::size_t length = std::wcslen(dir);
  // DIR\kestrafon-PID-TICKS.tmp, each number at most 20 digits.
  auto* path = static_cast<wchar_t*>(std::malloc((length + 64) * sizeof(wchar_t)));
  if (path == nullptr) {
    errno = ENOMEM;
    return -1;
  }
  const bool separated = length > 0 && (dir[length - 1] == L'\\' || dir[length - 1] == L'/');
  int fd = -1;
  errno = EEXIST;
  for (unsigned attempt = 0; attempt < 100 && fd < 0 && errno == EEXIST; ++attempt) {
    std::swprintf(path, length + 64, L"%ls%lskestrafon-%lu-%llu.tmp", dir, separated ? L"" : L"\\",
                  static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long long>(GetTickCount64() + attempt));
    HANDLE handle = CreateFileW(
        path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      errno = create_error(GetLastError());
      continue;
    }
    fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      CloseHandle(handle);
      errno = EMFILE;
      break;
    }
  }
  std::free(path);
  return fd;
}

TargetName examine_target_name(const wchar_t* /*path*/) {
  return TargetName{};
}

const char* console_form(const wchar_t* name, char*& converted) {
  converted = nullptr;
  // With no flags, WideCharToMultiByte maps what the code page lacks to its
  // best fit or its default character, as the narrow command line does.
  int size = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return "?";
  converted = static_cast<char*>(std::malloc(static_cast<std::size_t>(size)));
  if (converted == nullptr) return "?";
  if (WideCharToMultiByte(CP_ACP, 0, name, -1, converted, size, nullptr, nullptr) != size) {
    std::free(converted);
    converted = nullptr;
    return "?";
  }
  return converted;
}

std::string utf8_form(const wchar_t* name) {
  int size = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name, -1, &text[0], size, nullptr, nullptr);
  text.pop_back();  // the terminating NUL
  return text;
}

}  // namespace kestrafon
