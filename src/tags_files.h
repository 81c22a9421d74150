// The paths of kestrafon-tags: how the tags file names a suite.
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

}  // namespace kestrafon
