// The paths of kestrafon-tags: how the tags file names a suite, and whether
// a target is a suite's own file.
#pragma once

#include <string>

#include "files.h"

namespace kestrafon {

// The suite's path as a tags file in `tags_dir` must name it, so that the
// editor finds it wherever the tags file lies: relative to that directory,
// with '/' between the parts (Vim and Emacs take it on Windows too), and as
// UTF-8. Both are made absolute against the current directory and their
// directories' symbolic links are resolved, so that ".." steps out of the
// directory a link leads to; the suite's own name stays as given. A suite
// that no relative path reaches (another drive on Windows) keeps its
// absolute path. `tags_dir` null: the current directory.
std::string suite_path_for_tags(const PathChar* suite, const PathChar* tags_file);

// True when `a` and `b` both exist and are the same file (through links
// too); false when either is missing or cannot be looked at.
bool same_file(const PathChar* a, const PathChar* b);

// True when descriptor `fd` is a regular file that is also the file at
// `path`: for standard output redirected onto a suite.
bool descriptor_is_file(int fd, const PathChar* path);

}  // namespace kestrafon
