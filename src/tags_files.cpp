#include "tags_files.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace kestrafon {

namespace fs = std::filesystem;

namespace {

// `path` absolute, with the symbolic links of its existing part resolved;
// as far as that goes when it fails.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return path.lexically_normal();
  fs::path canonical = fs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : canonical;
}

}  // namespace

std::string suite_path_for_tags(const PathChar* suite, const PathChar* tags_file) {
  fs::path dir;
  if (tags_file == nullptr) {
    dir = resolved(fs::path("."));
  } else {
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(tags_file), error);
    dir = resolved(error ? fs::path(tags_file).parent_path() : absolute.parent_path());
  }
  fs::path suite_path(suite);
  fs::path suite_dir = fs::path(suite_path).remove_filename();
  fs::path full = resolved(suite_dir.empty() ? fs::path(".") : suite_dir) / suite_path.filename();
  fs::path relative = full.lexically_relative(dir);
  return (relative.empty() ? full : relative).generic_u8string();
}

bool same_file(const PathChar* a, const PathChar* b) {
  std::error_code error;
  bool same = fs::equivalent(fs::path(a), fs::path(b), error);
  return !error && same;
}

bool descriptor_is_file(int fd, const PathChar* path) {
#ifdef _WIN32
  BY_HANDLE_FILE_INFORMATION by_fd;
  BY_HANDLE_FILE_INFORMATION by_path;
  auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &by_fd)) {
    return false;
  }
  HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool known = GetFileInformationByHandle(file, &by_path) != 0;
  CloseHandle(file);
  return known && by_fd.dwVolumeSerialNumber == by_path.dwVolumeSerialNumber &&
         by_fd.nFileIndexHigh == by_path.nFileIndexHigh &&
         by_fd.nFileIndexLow == by_path.nFileIndexLow;
#else
  struct stat by_fd;
  struct stat by_path;
  if (::fstat(fd, &by_fd) != 0 || ::stat(path, &by_path) != 0) return false;
  return S_ISREG(by_fd.st_mode) && by_fd.st_dev == by_path.st_dev && by_fd.st_ino == by_path.st_ino;
#endif
}

}  // namespace kestrafon
