// Tests that need Linux (pipes and directories read as files, /proc,
// file-size limits, signals, umask, other users, symbolic links) stand in
// #ifndef _WIN32. Their #else branch names them once more with this macro, so
// that a Windows run reports each of them as skipped, with the reason, rather
// than leaving them out unseen.
#pragma once

#include <gtest/gtest.h>

#define KESTRAFON_LINUX_ONLY_TEST(suite, name, reason) \
  TEST(suite, name) {                                  \
    GTEST_SKIP() << "needs Linux: " reason;            \
  }
