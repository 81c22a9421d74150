// The files of a run, for every program of the package: opening the suite
// (and making it readable twice, a stream gathered into an anonymous file
// first), and writing an output under a temporary name beside its target
// that is moved over the target only once it is complete, with the rules
// of which targets are written directly and which are refused. Nothing
// here throws or allocates with new, so the steps before a program's first
// output fail with their message even when memory is short; errno holds
// the reason of every failure. The platform's side is platform.h.
#pragma once

#include "platform.h"

namespace kestrafon {

constexpr const char* kListingName = "kestrafon.lst";  // as the console shows it
constexpr const PathChar* kListingPath = KESTRAFON_PATH("kestrafon.lst");

// Opens the suite for reading in binary mode. Fails, with -1, for a path that
// cannot be opened and for a directory (EISDIR). A name that stands for a
// closed standard descriptor (/dev/stdin with descriptor 0 closed) cannot be
// opened.
int open_input(const PathChar* path);

// A replacement: a file being written under a temporary name, which is moved
// over its target once complete. The temporary is ".NAME.XXXXXX" in the
// directory of its target NAME (when that name would be too long for the
// system, its first part only, so that it is as long as NAME). While the
// temporary exists it is on the list the signal handler (on Windows the
// console control handler) removes; the record's destructor removes a
// temporary that was not published, so no return path can leave one behind.
// Any number of replacements may be open at once. The record must stay
// where it is while open: it is linked into that list.
struct Replacement {
  Replacement() = default;
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  int fd = -1;                       // the temporary, open for writing; never 0, 1 or 2
  const PathChar* target = nullptr;  // not copied: must outlive the record
  PathChar* temporary = nullptr;     // its path, taken with malloc before it is created
  bool pending = false;              // the temporary exists and is on the handler's list
  Replacement* next = nullptr;       // the handler's list
};

// Creates the temporary beside `target` for writing. False when the target is
// a directory or may not be written, or when no temporary can be made (no
// room, no memory, a directory where nothing can be created).
//
// When the target is a regular file the temporary gets its permission bits
// (0777 only) exactly, whatever the umask, and then its owner and its group,
// where the process may; all of it before any byte is written, and a change
// that fails is no error. A symbolic link gets no such care: it is replaced
// by a new file of the default mode, never written through.
bool open_replacement(Replacement& replacement, const PathChar* target);

// Closes the temporary (unless its descriptor is closed already, -1) and
// moves it over the target. False when the close or the move fails; the temporary then stays until
// discard_replacement or the record's destructor.
bool publish_replacement(Replacement& replacement);

// Closes and removes the temporary of a replacement not published.
void discard_replacement(Replacement& replacement);

// Readies the process's signals (on Windows its console events) so that
// they remove the temporaries of every open replacement; see install_cleanup.
void prepare_process();

// A suite that is read more than once, from where its reading begins.
// The record closes what it opened when it goes.
struct Suite {
  Suite() = default;
  ~Suite();
  Suite(const Suite&) = delete;
  Suite& operator=(const Suite&) = delete;

  int fd = -1;
  bool owned = false;   // opened here, not standard input: closed by close_suite
  long long start = 0;  // where the reading begins and every rewind returns to
  FileId id;            // what was opened, before anything was gathered
};

// Opens the suite at `path`, or takes standard input for null (EBADF when
// it is closed). Nothing is read.
bool open_suite(Suite& suite, const PathChar* path);

// Makes the suite readable again from its start: a regular file is read in
// place, from the offset it had when opened; anything else (a pipe, a
// device) is copied into an anonymous file in temporary_directory(), up to
// and with the first Ctrl-Z, where every reading of the suite ends (a stream
// without one is copied whole), and read from there.
enum class Gathered { ready, read_failed, store_failed };
Gathered make_rereadable(Suite& suite, const PathChar*& store);

bool rewind_suite(const Suite& suite);
void close_suite(Suite& suite);

// Where an output goes: a temporary that replaces the named file once
// complete, or a descriptor written directly (standard output; a descriptor
// that the name stands for, such as /dev/stdout or /dev/fd/N; an existing
// device or FIFO, or a link to one, opened here).
struct Target {
  int fd = -1;
  bool replaces = false;         // through `replacement`
  bool owned = false;            // a device or FIFO opened here: closed by finish_target
  const char* system = nullptr;  // refused: the system directory it lies in
  FileId id;                     // what is written into, or replaced
  Replacement replacement;
};

// Opens the target `path`, or standard output for null, checking it against
// the suite being read: nothing is created for a target that is refused.
//   failed: errno says why (a directory, no permission, a closed descriptor);
//   refused: a name in /dev, /proc or /sys that stands for no device
//            (platform.h's examine_target_name), in `system`;
//   same_file: the target is the suite itself (the same regular file, also
//            through a link or a descriptor).
enum class Opened { open, failed, refused, same_file };
Opened open_target(Target& target, const PathChar* path, const Suite& suite);

// True when the open target writes into or replaces the regular file at
// `path` (also through a link): for a program that opens its target before
// the inputs it checks against it.
bool target_is_file(const Target& target, const PathChar* path);

// Moves a complete output into place, or closes a device opened here;
// a descriptor that was open before stays open for the caller's caller.
bool finish_target(Target& target);

}  // namespace kestrafon
