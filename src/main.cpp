// kestrafon SUITE.mp: lists the dynamic behaviour of a TTCN-MP suite in
// kestrafon.lst in the current directory.
#include <cstdio>
#include <string>

#include "files.h"
#include "line_reader.h"
#include "listing.h"
#include "sink.h"
#include "text_conversion.h"
#include "text_output.h"

#ifndef KESTRAFON_CONTACT
#define KESTRAFON_CONTACT "kestrafon@example.org"
#endif

namespace {

enum ExitStatus { kExitSuccess = 0, kExitFailure = 1 };

int fail(const char* message, const std::string& name) {
  std::printf("%s%s\n", message, name.c_str());
  return kExitFailure;
}

// Writes the listing for `input` to a temporary and moves it over the old
// listing once it is complete and closed without error.
int convert(int input, const std::string& input_name) {
  std::string temporary;
  int out = kestrafon::create_temporary(kestrafon::kListingName, temporary);
  if (out < 0) return fail("error opening file: ", kestrafon::kListingName);

  std::printf("Welcome to Orvandel's TTCN Kestrafon\n");
  std::printf("comments always appreciated: %s\n", KESTRAFON_CONTACT);

  // The test names go straight to the descriptor, after what stdio holds.
  std::fflush(stdout);
  kestrafon::LineReader reader = kestrafon::reader_from_fd(input);
  kestrafon::TextOutput text = {kestrafon::sink_to_fd(out, kestrafon::kListingBufferSize),
                                kestrafon::console_to_fd(1)};
  if (reader.block == nullptr || !kestrafon::text_output_ready(text)) {
    kestrafon::close_file(input);
    kestrafon::close_file(out);
    kestrafon::remove_file(temporary);
    return fail("error reading file: ", input_name);
  }
  kestrafon::ScanResult result = kestrafon::convert_to_text(reader, text);
  kestrafon::flush_sink(text.console);
  kestrafon::close_file(input);
  bool written =
      result != kestrafon::ScanResult::write_error && kestrafon::flush_sink(text.listing);
  written = kestrafon::close_file(out) && written;
  if (result == kestrafon::ScanResult::read_error) {
    kestrafon::remove_file(temporary);
    return fail("error reading file: ", input_name);
  }
  if (!written || !kestrafon::replace_file(temporary, kestrafon::kListingName)) {
    kestrafon::remove_file(temporary);
    return fail("error writing file: ", kestrafon::kListingName);
  }
  std::printf("Dynamic behavior saved in ASCII format in file kestrafon.lst\n");
  std::printf("Use any editor of your choice to view this file\n");
  return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing can be reported when even the standard descriptors are missing.
  if (!kestrafon::prepare_process()) return kExitFailure;
  if (argc != 2) {
    std::printf("Usage:  kestrafon < ttcn .mp file name> \n");
    return kExitFailure;
  }
  const std::string input_name = argv[1];
  std::printf(" Parsing: %s \n", input_name.c_str());

  int input = kestrafon::open_input(input_name);
  if (input < 0) return fail("error opening file: ", input_name);
  if (!kestrafon::listing_replaceable(kestrafon::kListingName)) {
    kestrafon::close_file(input);
    return fail("error opening file: ", kestrafon::kListingName);
  }
  return convert(input, input_name);
}
