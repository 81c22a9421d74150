// What differs between POSIX systems and Windows, declared once: the
// bodies are src/platform_posix.cpp and src/platform_windows.cpp, and CMake
// builds the one of the target. Everything above this unit is the same
// code on both, so a program gets the rules of files.h without an #if.
//
// Every function that fails returns false or -1 with errno set to the
// reason, as POSIX names it (on Windows too). Nothing here throws, and only
// utf8_form allocates with new, so the steps before a program's first
// output fail with their own message even when memory is short.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrafon {

// A file name as the system holds it: bytes on POSIX, UTF-16 on Windows,
// where every file is opened, created and renamed through the wide API so
// that a name outside the ANSI code page opens too. KESTRAFON_PATH("name")
// is a literal of that type.
#ifdef _WIN32
using PathChar = wchar_t;
#define KESTRAFON_PATH(text) L##text
#else
using PathChar = char;
#define KESTRAFON_PATH(text) text
#endif

// Memory aligned to `alignment` (a power of two); `size` is a multiple of
// it. Null when memory is short.
char* system_aligned_alloc(std::size_t size, std::size_t alignment);
void system_aligned_free(char* memory) noexcept;

// read() and write() of the platform. read_some is retried when a signal
// interrupts it and returns the count read, 0 at the end, -1 on a failure;
// write_some is one write: the count written, or -1 with errno set.
long read_some(int fd, char* data, std::size_t size);
long write_some(int fd, const char* data, std::size_t size);

// Writes every byte: a short write is continued, one a signal interrupted
// retried, and a write of none is EIO.
inline bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    long n = write_some(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}
bool close_file(int fd);

bool descriptor_open(int fd);
// `fd` itself when above 2, else a duplicate at 3 or above, `fd` closed:
// a file opened while a standard descriptor is closed must not stand in
// for it. -1 when no descriptor is left.
int above_standard_descriptors(int fd);
bool is_terminal(int fd);
// Standard input or output read and written as bytes (binary mode on
// Windows, nothing elsewhere).
void set_binary_mode(int fd);

// The read and write position of a file, and a move back to one.
bool current_offset(int fd, long long& offset);
bool seek_to(int fd, long long offset);

// What a name or a descriptor stands for. `volume` and `index` tell one
// file from every other (the device and inode; on Windows the volume
// serial number and the file index), when `known`.
enum class FileKind { missing, regular, directory, device, other };
struct FileId {
  FileKind kind = FileKind::missing;
  bool known = false;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
};
FileId identify_descriptor(int fd);
FileId identify_path(const PathChar* path);  // through links; `missing` for a dangling one

// True when the process may write the existing file at `path`.
bool may_write(const PathChar* path);

// Opens an existing file, never inherited by a child, in binary mode.
// Opening a directory for reading fails with EISDIR.
int open_for_reading(const PathChar* path);
int open_for_writing(const PathChar* path);

// What a new file takes over from the file it replaces.
struct Replaced {
  bool regular = false;
  int mode = 0666;  // the mode asked for at creation, before the umask
  long long owner = -1;
  long long group = -1;
};
// False, with errno set, for a target that cannot be replaced: a directory
// (EISDIR) or a file the process may not write (EACCES). A symbolic link is
// replaced, never followed.
bool inspect_replaced(const PathChar* target, Replaced& replaced);
// Creates `path` exclusively for writing, on a descriptor above 2 (one on a
// closed standard descriptor would receive the console's bytes).
int create_exclusive(const PathChar* path, const Replaced& replaced);
// The permission bits exactly (the umask narrowed them at creation), then
// the owner and the group, where the process may; a change that fails is
// no error. Nothing on Windows.
void take_over(int fd, const Replaced& replaced);
bool move_over(const PathChar* from, const PathChar* to);
void remove_file(const PathChar* path);
// Makes the directory `path` (its parent must exist); an existing directory
// is no failure. False with errno set otherwise (ENOTDIR for a file there).
bool make_directory(const PathChar* path);
std::uint64_t process_id();

// Keeps the cleanup out while files and the list of temporaries change
// together: on POSIX every signal is blocked, on Windows a lock is held
// that the console control handler takes for good.
void lock_cleanup();
void unlock_cleanup();

// Readies the process's signals: every signal whose default action ends
// the process calls `remove_temporaries` and then ends it with that same
// signal, unless the caller ignores it; a broken console pipe (SIGPIPE) is
// ignored, so that a console write merely fails; a file-size limit
// (SIGXFSZ) gives a failed write instead of ending the process.
//
// On Windows a console control handler does the same for Ctrl-C,
// Ctrl-Break, the closing of the console window, logoff and shutdown: it
// takes the lock of lock_cleanup for good, calls `remove_temporaries` and
// ends the process with 0xC000013A (STATUS_CONTROL_C_EXIT), the status of
// an interrupted console program. A process started with Ctrl-C disabled
// (in a process group of its own) keeps it disabled.
void install_cleanup(void (*remove_temporaries)());

// $TMPDIR when set and not empty, else the system's temporary directory.
const PathChar* temporary_directory();
// A new file in `dir`, open for reading and writing, that has no name from
// the moment it is open (on Windows: deleted when closed, also when the
// process is killed), so no way the process ends can leave it.
int create_anonymous(const PathChar* dir);

// What a target's name stands for before anything is opened. On POSIX a name
// of an open descriptor (/dev/stdout, /dev/stderr, /dev/stdin, /dev/fd/N,
// /proc/self/fd/N, /proc/PID/fd/N of this process, or a link that leads to
// one of them, followed one readlink at a time) stands for that
// descriptor, whether it is open or not; any other name in /dev, /proc or
// /sys themselves (not in a file system mounted below them, such as
// /dev/shm) is refused, but for a device, which is written directly. On
// Windows every name is a file (the device names CON, NUL and CONOUT$ too).
struct TargetName {
  enum Kind { file, descriptor, refused } kind = file;
  int fd = -1;                   // descriptor: the one the name stands for
  const char* system = nullptr;  // refused: "/dev", "/proc" or "/sys"
};
TargetName examine_target_name(const PathChar* path);

// One argument as the console shows it. On POSIX its own bytes. On Windows
// the wide argument in the ANSI code page, where a character outside it gets
// the code page's best fit (such as '?'): the bytes the narrow command line
// held. `converted` receives what was taken with malloc for it, or null;
// when memory is short the text is "?".
const char* console_form(const PathChar* name, char*& converted);

// A name as UTF-8: on Windows the wide name converted (what is not a whole
// UTF-16 character becomes U+FFFD); elsewhere the name's own bytes.
std::string utf8_form(const PathChar* name);

}  // namespace kestrafon
