/*
 * Gives the tests their file operations on UTF-8 names, each passing through native_path before
 * std::filesystem or a stream sees it. ScratchDir makes a directory of its own and its destructor
 * opens up and removes the tree. Reading, writing and making the scratch directory throw on
 * failure; the other calls take an error_code and answer with false, a shorter list or nothing.
 */
#include "test_files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrafon_test {

namespace {

// An empty TMPDIR counts as unset. A relative one is made absolute at once, so the scratch path
// still holds if the working directory changes later.
fs::path scratch_root() {
  const char* base = std::getenv("TMPDIR");
  if (base != nullptr && *base != '\0') return fs::absolute(native_path(base));
#ifdef _WIN32
  return fs::current_path();
#else
  return fs::temp_directory_path();
#endif
}

// Gives back what a test took away (a directory closed to its owner, a
// read-only file) so that the tree can be removed; links are not followed.
void make_removable(const fs::path& path) {
  std::error_code ignored;
  fs::file_status status = fs::symlink_status(path, ignored);
  if (fs::is_symlink(status) || !fs::exists(status)) return;
  // The rights must come before the listing below: a directory its owner may not read cannot be
  // iterated, and its children would keep theirs.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  if (!fs::is_directory(status)) return;
  for (fs::directory_iterator entry(path, ignored), end; !ignored && entry != end;
       entry.increment(ignored)) {
    make_removable(entry->path());
  }
}

}  // namespace

fs::path native_path(const std::string& utf8) {
  return fs::u8path(utf8);
}

std::string utf8_path(const fs::path& path) {
  return path.u8string();
}

ScratchDir::ScratchDir() {
  const fs::path root = scratch_root();
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = root / ("kestrafon-test." + std::to_string(random() % 1000000000));
    std::error_code error;
    // For a name already taken, create_directory returns false with no error set, so the loop
    // tries another number; a real error, such as a missing root, ends it at once.
    if (fs::create_directory(candidate, error)) {
      fs::permissions(candidate, fs::perms::owner_all, error);  // 0700, as mkdtemp gives
      path = utf8_path(candidate);
      return;
    }
    if (error) break;
  }
  throw std::runtime_error("cannot create a scratch directory in " + utf8_path(root));
}

ScratchDir::~ScratchDir() {
  make_removable(native_path(path));
  std::error_code ignored;
  fs::remove_all(native_path(path), ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(native_path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  // An empty file inserts no characters and sets failbit on `bytes`, not on `in`; the result is
  // then the empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(native_path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void remove_file(const std::string& path) {
  std::error_code ignored;
  fs::remove(native_path(path), ignored);
}

bool file_exists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(native_path(path), ignored));
}

bool make_dir(const std::string& path) {
  std::error_code error;
  // False also when the directory was already there.
  return fs::create_directory(native_path(path), error) && !error;
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  // A directory that is missing or cannot be opened gives an empty list.
  for (fs::directory_iterator entry(native_path(path), error), end; !error && entry != end;
       entry.increment(error)) {
    names.push_back(utf8_path(entry->path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestrafon_test
