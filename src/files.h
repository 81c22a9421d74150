// The files of a run: opening the suite, writing the listing to a temporary
// beside it and moving that over the old listing only once it is complete.
#pragma once

#include <string>

namespace kestrafon {

constexpr const char* kListingName = "kestrafon.lst";

// Opens the suite for reading in binary mode. Fails, with -1, for a path that
// cannot be opened and for a directory.
int open_input(const std::string& path);

// False when an existing listing could not be opened for writing: it is a
// directory or it is not writable. A symbolic link is fine: it is replaced,
// never written through.
bool listing_replaceable(const char* name);

// Creates ".NAME.XXXXXX" in the current directory exclusively, with the
// permissions a plain create gives. Returns its descriptor and sets `path`,
// or -1.
int create_temporary(const char* name, std::string& path);

// Moves `from` over `to`, replacing any file or link named `to`.
bool replace_file(const std::string& from, const char* to);

bool close_file(int fd);
void remove_file(const std::string& path);

// Readies the process before anything is opened: standard descriptors 0-2
// that are closed are opened on the null device, so the listing can never
// become standard output; a file-size limit gives a failed write instead of
// ending the process; SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the
// temporary and then end the process with that same signal. False when a
// closed standard descriptor could not be filled.
bool prepare_process();

}  // namespace kestrafon
