// Files and directories for the tests, on both platforms, through
// std::filesystem. Every path is UTF-8: on Windows it is opened, created and
// listed through the wide API, so a test may use any name Windows can hold.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrafon_test {

// The path for a UTF-8 name, and back.
std::filesystem::path native_path(const std::string& utf8);
std::string utf8_path(const std::filesystem::path& path);

// A fresh directory, removed with everything in it (also what a test made
// read-only) when the object goes. It lies under TMPDIR, else the system's
// temporary directory on POSIX and the current directory on Windows: under
// Wine that is the build tree, on the same drive as the test's other paths.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string path;  // absolute, UTF-8
  std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
void remove_file(const std::string& path);
bool file_exists(const std::string& path);  // also a dangling symbolic link
bool make_dir(const std::string& path);
// Names in a directory, UTF-8, without "." and "..", sorted by their bytes.
std::vector<std::string> list_dir(const std::string& path);

}  // namespace kestrafon_test
