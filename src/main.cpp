// kestrafon SUITE.mp: lists the dynamic behaviour of a TTCN-MP suite in
// kestrafon.lst in the current directory.
//
// Up to the banner nothing here throws or allocates with new: when memory is
// short, each step fails with its own message rather than an exception that
// may not even be possible to raise.
//
// Every message goes to standard output, as callers expect it byte for byte;
// a failure also gives its reason on standard error, which stays on the
// terminal when standard output is redirected.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "files.h"
#include "line_reader.h"
#include "listing.h"
#include "listing_output.h"
#include "program_args.h"
#include "sink.h"
#include "text_conversion.h"

#ifndef KESTRAFON_CONTACT
#define KESTRAFON_CONTACT "kestrafon@example.org"
#endif

namespace {

enum ExitStatus { kExitSuccess = 0, kExitFailure = 1 };

// The reason of a failure as standard error shows it. A step that fails
// without an errno value (none should) reads as an I/O error.
const char* reason(int error) {
  if (error == ENOMEM) return "not enough memory";
  return std::strerror(error != 0 ? error : EIO);
}

// The message on standard output, then "kestrafon: NAME: REASON" on standard
// error, after it when both go to one place. A failed console write is not
// looked at: it never stops the run or changes its status (the listing is
// what the status reports on).
int fail(const char* message, const char* name, int error) {
  std::printf("%s%s\n", message, name);
  std::fflush(stdout);
  std::fprintf(stderr, "kestrafon: %s: %s\n", name, reason(error));
  return kExitFailure;
}

// How the walk ended, and the errno value of its failure.
struct WalkResult {
  kestrafon::ScanResult result = kestrafon::ScanResult::done;
  int error = 0;
};

// Walks the suite into the listing's temporary. Memory that runs out here is
// a failed read of the suite: the buffers come from malloc and are checked,
// and the walk's own allocations (a long label, a line across blocks) throw
// std::bad_alloc, which ends the walk. The reason is taken from the reader or
// the listing's sink, which keep the errno value of their failed call.
WalkResult write_listing(int input, int out) {
  // The test names go straight to the descriptor, after what stdio holds.
  std::fflush(stdout);
  kestrafon::LineReader reader = kestrafon::reader_from_fd(input);
  kestrafon::ListingOutput text = {kestrafon::sink_to_fd(out, kestrafon::kListingBufferSize),
                                   kestrafon::console_to_fd(1)};
  if (reader.block == nullptr || !kestrafon::listing_output_ready(text)) {
    return {kestrafon::ScanResult::read_error, ENOMEM};
  }
  kestrafon::ScanResult result = kestrafon::ScanResult::read_error;
  try {
    result = kestrafon::convert_to_text(reader, text);
  } catch (const std::bad_alloc&) {
    result = kestrafon::ScanResult::read_error;
  }
  // The names of the tests walked so far, also when the walk ran out of memory.
  kestrafon::flush_sink(text.console);
  if (result == kestrafon::ScanResult::done && !kestrafon::flush_sink(text.listing)) {
    result = kestrafon::ScanResult::write_error;
  }
  if (result == kestrafon::ScanResult::read_error) {
    // A read error without a failed read is memory that ran out.
    return {result, reader.failed ? reader.error : ENOMEM};
  }
  return {result, result == kestrafon::ScanResult::write_error ? text.listing.error : 0};
}

// Writes the listing for `input` to a temporary and moves it over the old
// listing once it is complete and closed without error. On every other
// return the replacement's record removes the temporary.
int convert(int input, const char* input_name) {
  kestrafon::Replacement listing_file;
  if (!kestrafon::open_replacement(listing_file, kestrafon::kListingPath)) {
    const int error = errno;
    kestrafon::close_file(input);
    return fail("error opening file: ", kestrafon::kListingName, error);
  }

  std::printf("Welcome to Orvandel's TTCN Kestrafon\n");
  std::printf("comments always appreciated: %s\n", KESTRAFON_CONTACT);

  const WalkResult walk = write_listing(input, listing_file.fd);
  kestrafon::close_file(input);
  if (walk.result == kestrafon::ScanResult::read_error) {
    return fail("error reading file: ", input_name, walk.error);
  }
  if (walk.result == kestrafon::ScanResult::write_error) {
    return fail("error writing file: ", kestrafon::kListingName, walk.error);
  }
  if (!kestrafon::publish_replacement(listing_file)) {
    return fail("error writing file: ", kestrafon::kListingName, errno);
  }
  std::printf("Dynamic behavior saved in ASCII format in file kestrafon.lst\n");
  std::printf("Use any editor of your choice to view this file\n");
  return kExitSuccess;
}

// argv as the system gives it: the names open as they are, and the console
// shows each through ConsoleName.
int run(int argc, kestrafon::PathChar** argv) {
  kestrafon::prepare_process();
  if (argc != 2) {
    std::printf("Usage:  kestrafon < ttcn .mp file name> \n");
    std::fflush(stdout);
    std::fprintf(stderr, "kestrafon: wrong number of arguments: %d given, 1 expected\n",
                 argc > 0 ? argc - 1 : 0);
    return kExitFailure;
  }
  const kestrafon::ConsoleName input_name(argv[1]);
  std::printf(" Parsing: %s \n", input_name.text);

  // The suite is opened first, with closed standard descriptors left closed,
  // so that /dev/stdin with descriptor 0 closed fails as it should; the
  // temporary is kept off descriptors 0-2 by open_replacement.
  int input = kestrafon::open_input(argv[1]);
  if (input < 0) return fail("error opening file: ", input_name.text, errno);
  return convert(input, input_name.text);
}

}  // namespace

// The wide command line on Windows (-municode for mingw), so that a name
// outside the ANSI code page reaches the tool whole.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  return run(argc, argv);
}
#else
int main(int argc, char** argv) {
  return run(argc, argv);
}
#endif
