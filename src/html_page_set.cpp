#include "html_page_set.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "html_page_files.h"

namespace kestrafon {

namespace {

bool ends_with_separator(const PathString& path) {
  if (path.empty()) return false;
  PathChar last = path.back();
  return last == '/' || (sizeof(PathChar) > 1 && last == '\\');
}

PathString page_path(const PathString& dir, std::uint32_t page) {
  std::string name;
  append_page_file(name, page);
  PathString path = dir;
  path.append(name.begin(), name.end());  // ASCII: one unit a byte on every system
  return path;
}

// Closes the descriptor of the page open longest, keeping where it ends.
bool close_oldest(PageSet& set) {
  std::uint32_t page = set.open.front();
  set.open.erase(set.open.begin());
  Replacement& file = set.pages[page].file;
  bool done = current_offset(file.fd, set.pages[page].size);
  done = close_file(file.fd) && done;
  file.fd = -1;
  if (!done) set.failed = page;
  return done;
}

bool same_regular_file(const FileId& a, const FileId& b) {
  return a.known && b.known && a.kind == FileKind::regular && b.kind == FileKind::regular &&
         a.volume == b.volume && a.index == b.index;
}

// Opens the page's temporary again, at its end. Its name is looked at before
// it is opened, so that a pipe or device put in its place is never opened,
// and the file opened is checked again: anything but the temporary made
// fails with EEXIST and is left as it is.
bool reopen(SetPage& page) {
  if (!same_regular_file(identify_path(page.file.temporary), page.made)) {
    errno = EEXIST;
    return false;
  }
  int fd = above_standard_descriptors(open_for_writing(page.file.temporary));
  if (fd < 0) return false;
  if (!same_regular_file(identify_descriptor(fd), page.made)) {
    close_file(fd);
    errno = EEXIST;
    return false;
  }
  if (!seek_to(fd, page.size)) {
    close_file(fd);
    return false;
  }
  page.file.fd = fd;
  return true;
}

}  // namespace

bool open_page_set(PageSet& set, const PathChar* dir) {
  if (!make_directory(dir)) return false;
  set.dir = dir;
  if (!ends_with_separator(set.dir)) set.dir += PathChar('/');
  return page_descriptor(set, 0) >= 0;
}

int page_descriptor(PageSet& set, std::uint32_t page) {
  while (set.pages.size() <= page) {
    set.pages.emplace_back();
    set.pages.back().path = page_path(set.dir, static_cast<std::uint32_t>(set.pages.size() - 1));
  }
  SetPage& wanted = set.pages[page];
  auto at = std::find(set.open.begin(), set.open.end(), page);
  if (at != set.open.end()) {
    set.open.erase(at);
    set.open.push_back(page);
    return wanted.file.fd;
  }
  if (set.open.size() == kOpenPages && !close_oldest(set)) return -1;
  bool made = wanted.file.temporary == nullptr;
  bool opened = made ? open_replacement(wanted.file, wanted.path.c_str()) : reopen(wanted);
  if (opened && made) wanted.made = identify_descriptor(wanted.file.fd);
  if (!opened) {
    set.failed = page;
    return -1;
  }
  set.open.push_back(page);
  return wanted.file.fd;
}

bool publish_page_set(PageSet& set) {
  // Every close first: a write the system took late fails there, and then
  // no page is replaced.
  while (!set.open.empty()) {
    std::uint32_t page = set.open.back();
    set.open.pop_back();
    Replacement& file = set.pages[page].file;
    bool closed = close_file(file.fd);
    file.fd = -1;
    if (!closed) {
      set.failed = page;
      return false;
    }
  }
  // The index page last: once it is in place, so is every page it links.
  for (std::size_t i = 1; i <= set.pages.size(); ++i) {
    auto page = static_cast<std::uint32_t>(i % set.pages.size());
    Replacement& file = set.pages[page].file;
    if (file.temporary == nullptr) continue;
    if (!publish_replacement(file)) {
      set.failed = page;
      return false;
    }
  }
  return true;
}

}  // namespace kestrafon
