/*
 * Builds the name a tags file gives a suite by resolving both directories on disk, then deriving
 * the relative path from their text alone.
 */
#include "tags_files.h"

#include <filesystem>
#include <system_error>

namespace kestrafon {

namespace fs = std::filesystem;

namespace {

// `path` absolute, with the symbolic links of its existing part resolved;
// as far as that goes when it fails.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return path.lexically_normal();
  // Accepts a path whose last parts do not exist yet.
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
    // Made absolute first, since a bare "tags" has an empty parent_path().
    fs::path absolute = fs::absolute(fs::path(tags_file), error);
    dir = resolved(error ? fs::path(tags_file).parent_path() : absolute.parent_path());
  }
  fs::path suite_path(suite);
  fs::path suite_dir = fs::path(suite_path).remove_filename();
  fs::path full = resolved(suite_dir.empty() ? fs::path(".") : suite_dir) / suite_path.filename();
  // From /w/out to /w/suites/a this gives ../suites/a; it is empty when the root names differ.
  fs::path relative = full.lexically_relative(dir);
  return (relative.empty() ? full : relative).generic_u8string();
}

}  // namespace kestrafon
