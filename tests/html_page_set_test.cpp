// The temporaries of a split set, closed to make room and opened again by
// their names: in a directory that others may write, whatever stands under
// such a name by then must not receive the rest of a page.
#include "html_page_set.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "linux_only.h"
#include "test_files.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using kestrafon::kOpenPages;
using kestrafon::page_descriptor;
using kestrafon::PageSet;
using kestrafon_test::read_file;
using kestrafon_test::ScratchDir;
using kestrafon_test::write_file;

// Opens the set in `dir`/out and enough pages after the index page that the
// index page's temporary is closed; returns that temporary's path.
std::string set_with_index_closed(PageSet& set, const ScratchDir& dir) {
  std::filesystem::path out = kestrafon_test::native_path(dir.file("out"));
  EXPECT_TRUE(kestrafon::open_page_set(set, out.c_str()));
  for (std::uint32_t page = 1; page <= kOpenPages; ++page) {
    EXPECT_GE(page_descriptor(set, page), 0) << page;
  }
  EXPECT_EQ(set.pages[0].file.fd, -1);  // closed to make room
  return kestrafon_test::utf8_path(std::filesystem::path(set.pages[0].file.temporary));
}

TEST(HtmlPageSet, ATemporaryOpenedAgainIsTheFileMade) {
  ScratchDir dir;
  PageSet set;
  set_with_index_closed(set, dir);
  EXPECT_GE(page_descriptor(set, 0), 0);
}

#ifndef _WIN32
TEST(HtmlPageSet, AFilePutUnderATemporarysNameGetsNoPage) {
  enum class Put { file, link };
  for (Put put : {Put::file, Put::link}) {
    SCOPED_TRACE(put == Put::file ? "a file renamed over it" : "a link to another file");
    ScratchDir dir;
    PageSet set;
    std::string temporary = set_with_index_closed(set, dir);
    std::string other = dir.file("other");
    write_file(other, "someone else's\n");
    if (put == Put::file) {
      ASSERT_EQ(std::rename(other.c_str(), temporary.c_str()), 0);
      other = temporary;
    } else {
      ASSERT_EQ(std::remove(temporary.c_str()), 0);
      ASSERT_EQ(symlink(other.c_str(), temporary.c_str()), 0);
    }
    errno = 0;
    EXPECT_EQ(page_descriptor(set, 0), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(set.failed, 0);
    EXPECT_EQ(read_file(other), "someone else's\n");
  }
}
#else
KESTRAFON_LINUX_ONLY_TEST(HtmlPageSet, AFilePutUnderATemporarysNameGetsNoPage,
                          "symbolic links, a file renamed over an open one's name")
#endif

}  // namespace
