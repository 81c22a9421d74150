#include "convert_support.h"

#include <cstdio>
#include <stdexcept>

#include "listing.h"

namespace kestrafon_test {

Converted convert_text(std::string_view suite, std::size_t block_size) {
  Converted converted;
  // A temporary file stands in for standard output: it is portable, where
  // memory streams are not.
  std::FILE* console = std::tmpfile();
  if (console == nullptr) throw std::runtime_error("tmpfile failed");
  kestrafon::LineReader reader = kestrafon::reader_from_memory(suite, block_size);
  kestrafon::Listing listing = kestrafon::listing_to_memory(converted.listing, 4096);
  converted.result = kestrafon::convert_dynamic_part(reader, listing, console);
  kestrafon::flush_listing(listing);
  std::rewind(console);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, console)) > 0)
    converted.console.append(buffer, n);
  std::fclose(console);
  return converted;
}

}  // namespace kestrafon_test
