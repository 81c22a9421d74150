// The command line of a program of this package. Each program's entry point
// takes the arguments as the system passes them, PathChar strings, so that
// every name it is given opens through files.h and platform.h:
//
//   #ifdef _WIN32
//   int wmain(int argc, wchar_t** argv) { return run(argc, argv); }  // -municode on mingw
//   #else
//   int main(int argc, char** argv) { return run(argc, argv); }
//   #endif
//
// On Windows the C runtime splits the wide command line by the same rules as
// the narrow one (blanks, quotes, backslashes; no wildcard is expanded), and
// the console is still written in the ANSI code page, through ConsoleName.
#pragma once

#include "platform.h"

namespace kestrafon {

// One argument as the console shows it. On POSIX its own bytes. On Windows
// the wide argument in the ANSI code page, where a character outside it gets
// the code page's best fit (such as '?'): the bytes the narrow command line
// held, so the console shows every name as it did before the arguments were
// taken wide. Nothing here throws; when memory is short the text is "?".
struct ConsoleName {
  explicit ConsoleName(const PathChar* name);
  ~ConsoleName();
  ConsoleName(const ConsoleName&) = delete;
  ConsoleName& operator=(const ConsoleName&) = delete;

  char* converted = nullptr;  // Windows: the conversion, taken with malloc
  const char* text;           // never null
};

}  // namespace kestrafon
