// The publish protocol of src/files: temporaries beside targets of any path,
// several at once, removed on every path but publication and by a signal.
#include "files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#endif

#include "linux_only.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using kestrafon_test::list_dir;
using kestrafon_test::native_path;
using kestrafon_test::read_file;
using kestrafon_test::ScratchDir;
using kestrafon_test::utf8_path;

fs::path in(const ScratchDir& dir) {
  return native_path(dir.path);
}

std::vector<std::string> names_in(const fs::path& dir) {
  return list_dir(utf8_path(dir));
}

std::string read_bytes(const fs::path& path) {
  return read_file(utf8_path(path));
}

bool write_bytes(int fd, const std::string& bytes) {
#ifdef _WIN32
  return _write(fd, bytes.data(), static_cast<unsigned>(bytes.size())) ==
         static_cast<int>(bytes.size());
#else
  return write(fd, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
#endif
}

// A directory path deep below `dir`, longer than any fixed buffer would hold.
fs::path deep_directory(const fs::path& dir) {
#ifdef _WIN32
  const std::size_t length = 30;  // Windows stops at MAX_PATH unless long paths are enabled
#else
  const std::size_t length = 120;
#endif
  fs::path deep = dir;
  for (char c : std::string("abc")) deep /= std::string(length, c);
  fs::create_directories(deep);
  return deep;
}

// The temporary lies in the target's directory, named after it, and is
// moved over the target once published.
TEST(Replacement, TemporaryLiesBesideItsTargetWhateverThePath) {
  ScratchDir scratch;
  const fs::path dir = in(scratch);
  // A name outside every ANSI code page: opened through the wide API on Windows.
  const std::vector<fs::path> targets = {dir / "page.html", deep_directory(dir) / "index.html",
                                         dir / native_path("page_\u65e5\u672c_\u03a9.html")};
  for (const fs::path& target : targets) {
    SCOPED_TRACE(utf8_path(target));
    kestrafon::Replacement replacement;
    ASSERT_TRUE(kestrafon::open_replacement(replacement, target.c_str()));
    EXPECT_GT(replacement.fd, 2);
    const fs::path temporary = replacement.temporary;
    EXPECT_EQ(temporary.parent_path(), target.parent_path());
    const std::string prefix = "." + utf8_path(target.filename()) + ".";
    const std::string temporary_name = utf8_path(temporary.filename());
    EXPECT_EQ(temporary_name.rfind(prefix, 0), 0u) << temporary_name;
    EXPECT_EQ(temporary_name.size(), prefix.size() + 6);
    EXPECT_TRUE(fs::exists(temporary));
    ASSERT_TRUE(write_bytes(replacement.fd, "<p>page</p>\r\n"));
    ASSERT_TRUE(kestrafon::publish_replacement(replacement));
    EXPECT_EQ(read_bytes(target), "<p>page</p>\r\n");
    for (const std::string& left : names_in(target.parent_path())) EXPECT_NE(left[0], '.') << left;
  }
}

// A target whose name is as long as a name may be gets a temporary whose
// name is no longer: ".", the first part of the name, cut before a whole
// character, ".", the suffix. A name 8 shorter keeps all of it.
TEST(Replacement, TemporaryOfTheLongestNameFitsBesideIt) {
  ScratchDir scratch;
  const fs::path dir = in(scratch);
  std::string cjk;  // 85 ideographs: 255 bytes of UTF-8, 85 UTF-16 units
  for (int i = 0; i < 85; ++i) cjk += "\xe6\x97\xa5";
  for (const std::string& name : {std::string(250, 'p') + ".html", cjk, std::string(247, 'q')}) {
    const fs::path target = dir / native_path(name);
    SCOPED_TRACE(name.size());
    kestrafon::Replacement replacement;
    ASSERT_TRUE(kestrafon::open_replacement(replacement, target.c_str()));
    const fs::path::string_type page = target.filename().native();
    const fs::path::string_type temporary = fs::path(replacement.temporary).filename().native();
    ASSERT_GT(temporary.size(), 8u);
    const std::size_t kept = temporary.size() - 8;
    // The whole name where it fits (Wine counts the host's UTF-8 bytes,
    // so the ideographs are cut there too).
    if (page.size() + 8 > 255) {
      EXPECT_LT(kept, page.size());
    }
    if (name[0] == 'q') {
      EXPECT_EQ(kept, page.size());
    }
    if (kept < page.size()) {
      EXPECT_LE(temporary.size(), page.size());
      EXPECT_GE(temporary.size() + 3, page.size());
      // Never half a character: no UTF-8 continuation byte, no low
      // surrogate, follows the part kept.
      const auto next = static_cast<unsigned>(page[kept]);
      EXPECT_FALSE(sizeof(page[0]) == 1 ? (next & 0xC0) == 0x80 : next >= 0xDC00 && next <= 0xDFFF);
    }
    EXPECT_EQ(temporary[0], '.');
    EXPECT_EQ(temporary.substr(1, kept), page.substr(0, kept));
    EXPECT_EQ(temporary[kept + 1], '.');
    ASSERT_TRUE(kestrafon::publish_replacement(replacement));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{name});
    fs::remove(target);
  }
}

// Several replacements may be open at once; each one not published is removed,
// by discard_replacement or at the latest when its record goes, and the target
// it would have replaced stays as it was.
TEST(Replacement, ReplacementsNotPublishedLeaveNothing) {
  ScratchDir scratch;
  const fs::path dir = in(scratch);
  const fs::path kept = dir / "kestrafon.lst";
  const fs::path page = dir / "page.html";
  const fs::path other = dir / "other.html";
  kestrafon_test::write_file(utf8_path(kept), "earlier");
  {
    kestrafon::Replacement listing;
    kestrafon::Replacement first_page;
    kestrafon::Replacement second_page;
    ASSERT_TRUE(kestrafon::open_replacement(listing, kept.c_str()));
    ASSERT_TRUE(kestrafon::open_replacement(first_page, page.c_str()));
    ASSERT_TRUE(kestrafon::open_replacement(second_page, other.c_str()));
    EXPECT_EQ(names_in(dir).size(), 4u);
    ASSERT_TRUE(write_bytes(listing.fd, "new listing"));
    ASSERT_TRUE(write_bytes(first_page.fd, "new page"));
    kestrafon::discard_replacement(first_page);
    EXPECT_FALSE(kestrafon::publish_replacement(first_page));
    ASSERT_TRUE(kestrafon::publish_replacement(second_page));
    EXPECT_EQ(names_in(dir).size(), 3u);
  }
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"kestrafon.lst", "other.html"}));
  EXPECT_EQ(read_bytes(kept), "earlier");
}

// A target that is a directory, or that lies in a directory that does not
// exist, is refused without a trace.
TEST(Replacement, TargetThatCannotBeReplacedIsRefused) {
  ScratchDir scratch;
  const fs::path dir = in(scratch);
  fs::create_directory(dir / "kestrafon.lst");
  for (const fs::path& target : {dir / "kestrafon.lst", dir / "missing" / "page.html"}) {
    SCOPED_TRACE(utf8_path(target));
    kestrafon::Replacement replacement;
    EXPECT_FALSE(kestrafon::open_replacement(replacement, target.c_str()));
    EXPECT_EQ(replacement.fd, -1);
  }
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"kestrafon.lst"});
}

#ifndef _WIN32
// A signal that ends the process removes every temporary open at that moment,
// long paths included, and the process still ends by that signal.
TEST(Replacement, SignalRemovesEveryOpenTemporary) {
  ScratchDir scratch;
  const fs::path dir = in(scratch);
  const fs::path near = dir / "kestrafon.lst";
  const fs::path deep = deep_directory(dir) / "index.html";
  ASSERT_GT(deep.native().size(), 256u);
  for (int sig : {SIGTERM, SIGUSR1, SIGSEGV}) {
    SCOPED_TRACE(sig);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(sig, SIG_DFL);
      kestrafon::prepare_process();
      kestrafon::Replacement first;
      kestrafon::Replacement second;
      if (!kestrafon::open_replacement(first, near.c_str()) ||
          !kestrafon::open_replacement(second, deep.c_str()) || !write_bytes(second.fd, "bytes")) {
        _exit(3);
      }
      raise(sig);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"aaa" + std::string(117, 'a')});
    EXPECT_TRUE(names_in(deep.parent_path()).empty());
  }
}
#else
KESTRAFON_LINUX_ONLY_TEST(Replacement, SignalRemovesEveryOpenTemporary, "signals")
#endif

}  // namespace
