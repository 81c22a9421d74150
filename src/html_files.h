// The files of kestrafon-html beyond what files.h does for both programs:
// reading the suite twice (a pipe gathered into an anonymous temporary
// first), and pages written straight into a device or a FIFO.
//
// Every function that fails returns false or -1 with errno set to the
// reason, which the program reports. Paths are PathChar strings, as the
// command line gives them: on Windows they open through the wide API.
#pragma once

#include <string>

#include "files.h"

namespace kestrafon {

// True when descriptor `fd` is open.
bool descriptor_open(int fd);

// Standard input or output read and written as bytes (binary mode on
// Windows, nothing elsewhere).
void set_binary_mode(int fd);

// Opens the suite for reading in binary mode; a directory fails with EISDIR.
int open_suite(const PathChar* path);

// True when `fd` is a regular file, which can be read a second time after
// rewind_file.
bool is_regular_file(int fd);
bool rewind_file(int fd);

// Copies everything `from` holds into a new anonymous temporary file in
// $TMPDIR (else the system's temporary directory) and returns it, rewound,
// for reading. The file has no name from the moment it is open (on Windows:
// it is deleted when closed), so no way the process ends can leave it. On a
// failed read `read_failed` is set; otherwise the failure was the
// temporary's, in `temporary_dir`.
int gather_into_temporary(int from, bool& read_failed, const PathChar*& temporary_dir);

// What an existing output path is: nothing there, a regular file (or a link
// to one), a directory, or something else (a device, a FIFO, or a link to
// one), which is written directly rather than replaced.
enum class PathKind { missing, regular, directory, other };
PathKind path_kind(const PathChar* path);

// True when the process may write the file at `path` (an existing one).
bool may_write(const PathChar* path);

// Opens an existing non-regular file for writing, in binary mode.
int open_for_writing(const PathChar* path);

// A name as UTF-8 for the page: on Windows the wide name converted (what is
// not a whole UTF-16 character becomes U+FFFD), so that every name Windows
// holds is shown as it is; elsewhere the name's own bytes.
std::string name_for_page(const PathChar* name);

}  // namespace kestrafon
