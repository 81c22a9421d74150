// The files of a run: opening the suite, and writing an output under a
// temporary name beside its target that is moved over the target only once
// it is complete. Nothing here throws or allocates with new, so the steps
// before the banner fail with their message even when memory is short.
#pragma once

namespace kestrafon {

// A file name as the system holds it: bytes on POSIX, UTF-16 on Windows,
// where every file is opened, created and renamed through the wide API so
// that a name outside the ANSI code page opens too.
#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

constexpr const char* kListingName = "kestrafon.lst";  // as the console shows it
#ifdef _WIN32
constexpr const wchar_t* kListingPath = L"kestrafon.lst";
#else
constexpr const char* kListingPath = kListingName;
#endif

// Opens the suite for reading in binary mode. Fails, with -1 and errno set,
// for a path that cannot be opened and for a directory (EISDIR). A name that stands for a closed
// standard descriptor (/dev/stdin with descriptor 0 closed) cannot be opened.
int open_input(const PathChar* path);

bool close_file(int fd);

// One output being written: the temporary ".NAME.XXXXXX" in the directory of
// its target NAME. While the temporary exists it is on the list the signal
// handler (on Windows the console control handler) removes; the record's destructor removes a
// temporary that was not published, so no return path can leave one behind. Any number of outputs
// may be open at once. The record must stay where it is while open: it is
// linked into that list.
struct Output {
  Output() = default;
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  int fd = -1;                       // the temporary, open for writing; never 0, 1 or 2
  const PathChar* target = nullptr;  // not copied: must outlive the record
  PathChar* temporary = nullptr;     // its path, taken with malloc before it is created
  bool pending = false;              // the temporary exists and is on the handler's list
  Output* next = nullptr;            // the handler's list
};

// Creates the temporary beside `target` for writing. False when the target is
// a directory or may not be written, or when no temporary can be made (no
// room, no memory, a directory where nothing can be created); errno then
// holds the reason (EISDIR for a directory), as POSIX names it on Windows too.
//
// When the target is a regular file the temporary gets its permission bits
// (0777 only) exactly, whatever the umask, and then its owner and its group,
// where the process may; all of it before any byte is written, and a change
// that fails is no error. A symbolic link gets no such care: it is replaced
// by a new file of the default mode, never written through.
bool open_output(Output& output, const PathChar* target);

// Closes the temporary and moves it over the target. False when the close or
// the move fails; the temporary then stays until discard_output or the
// record's destructor.
bool publish_output(Output& output);

// Closes and removes the temporary of an output not published.
void discard_output(Output& output);

// Readies the process's signals: every signal whose default action ends the
// process removes the temporaries and then ends it with that same signal,
// unless the caller ignores it; a broken console pipe (SIGPIPE) is ignored,
// so that a console write merely fails; a file-size limit (SIGXFSZ) gives a
// failed write instead of ending the process.
//
// On Windows a console control handler does the same for Ctrl-C, Ctrl-Break,
// the closing of the console window, logoff and shutdown: it removes the
// temporaries and ends the process with 0xC000013A (STATUS_CONTROL_C_EXIT),
// the status of an interrupted console program. It runs on a thread of its
// own, so it and the replacement of a target exclude each other: it never
// removes an output already moved into place. A process started with Ctrl-C
// disabled (in a process group of its own) keeps it disabled.
void prepare_process();

}  // namespace kestrafon
