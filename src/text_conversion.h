// The walk over the suite instantiated for the text output, and the whole
// conversion of a suite held in memory, which the tests, the fuzzer and the
// benchmark share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "line_reader.h"
#include "listing_output.h"
#include "scanner.h"
#include "sink.h"

namespace kestrafon {

// convert_dynamic_part for the listing and the console. The sinks are not
// flushed: the caller flushes the console before its closing lines and the
// listing before closing the file.
ScanResult convert_to_text(LineReader& input, ListingOutput& out);

struct MemoryOptions {
  std::size_t block_size = kReadBlockSize;            // the reader's block
  std::size_t listing_capacity = kListingBufferSize;  // the listing's buffer
  bool keep_bytes = true;  // false: both outputs are formatted and dropped
};

struct Conversion {
  bool ready = true;  // false when a buffer could not be allocated: nothing ran
  ScanResult result = ScanResult::done;
  std::string listing;  // empty when the bytes are not kept
  std::string console;
};

// Reads `suite` from memory and converts it with both sinks flushed at the
// end, so `listing` and `console` hold every byte the tool would write.
Conversion convert_in_memory(std::string_view suite, const MemoryOptions& options = {});

}  // namespace kestrafon
