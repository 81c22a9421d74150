/*
 * Runs the dynamic-part walk over a suite, either on the caller's reader and sinks or on ones
 * built here around memory.
 */
#include "text_conversion.h"

namespace kestrafon {

ScanResult convert_to_text(LineReader& input, ListingOutput& out) {
  return convert_dynamic_part(input, out);
}

Conversion convert_in_memory(std::string_view suite, const MemoryOptions& options) {
  Conversion conversion;
  LineReader reader = reader_from_memory(suite, options.block_size);
  ListingOutput out;
  if (options.keep_bytes) {
    out.listing = sink_to_memory(conversion.listing, options.listing_capacity);
    out.console = console_to_memory(conversion.console);
  } else {
    out.listing = sink_discarding(options.listing_capacity);
    out.console = sink_discarding(kConsoleBufferSize);
  }
  // The walk has not run here, so result still holds its default, done: a caller must look at
  // ready first.
  if (reader.block == nullptr || !listing_output_ready(out)) {
    conversion.ready = false;
    return conversion;
  }
  conversion.result = convert_to_text(reader, out);
  flush_sink(out.console);
  flush_sink(out.listing);
  return conversion;
}

}  // namespace kestrafon
