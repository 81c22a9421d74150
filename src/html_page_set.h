// The pages of a split set, written into one directory: each under a
// temporary name of its own (files.h's replacements), moved over its page
// only once every page is complete, so that a failed run replaces none.
// A suite may have thousands of groups whose tests alternate: at most
// kOpenPages temporaries are open at once, the one written longest ago
// closed to make room and opened again, at its end, when its turn comes:
// by its name, so only if that name still stands for the file made (in a
// directory others may write, a file put in its place takes no page).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "files.h"

namespace kestrafon {

using PathString = std::basic_string<PathChar>;

constexpr std::size_t kOpenPages = 8;

struct SetPage {
  PathString path;     // the page's own path: the directory and its file name
  Replacement file;    // its temporary, once made
  long long size = 0;  // its bytes when its descriptor was last closed
  FileId made;         // the temporary as made: what a reopening must find again
};

struct PageSet {
  PathString dir;                   // as given, with a separator at its end
  std::deque<SetPage> pages;        // page p at p; a deque, so that none moves
  std::vector<std::uint32_t> open;  // the pages with an open descriptor, the latest last
  long long failed = -1;            // the page of the latest failure, -1 for none
};

// Makes the directory `dir` when it does not exist (its parent must) and
// the temporary of the index page, page 0, in it: a directory that cannot
// be written fails here, before anything is read. False with errno set
// (`failed` 0 when the directory was made but not its index page).
bool open_page_set(PageSet& set, const PathChar* dir);

// The open descriptor of page `page` (any number: the set grows to hold
// it), its temporary made when it is new;
// -1 with errno set (and `failed` the page) on a failure.
int page_descriptor(PageSet& set, std::uint32_t page);

// Closes every temporary, then moves each over its page, the index page
// last. False with errno set (and `failed` the page) on a failure; the
// records remove the temporaries that are left.
bool publish_page_set(PageSet& set);

}  // namespace kestrafon
