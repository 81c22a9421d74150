#include "scanner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "behaviour_rows.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kestrafon {

namespace {

constexpr char kCtrlZ = '\x1a';

LineReader make_reader(std::size_t block_size) {
  LineReader reader;
  reader.block_size = block_size > 0 ? block_size : 1;
  // malloc, not new: running out of memory is a null the caller checks.
  reader.block.reset(static_cast<char*>(std::malloc(reader.block_size)));
  return reader;
}

// Reads the next block. Returns false on a read error; an empty block with
// `at_end` set is the end of the input.
bool fill_block(LineReader& reader) {
  reader.pos = 0;
  reader.end = 0;
  reader.plain_end = 0;
  if (reader.fd < 0) {
    std::size_t n = std::min(reader.block_size, reader.memory.size());
    std::memcpy(reader.block.get(), reader.memory.data(), n);
    reader.memory.remove_prefix(n);
    reader.end = n;
  } else {
    for (;;) {
#ifdef _WIN32
      int n = ::_read(reader.fd, reader.block.get(), static_cast<unsigned>(reader.block_size));
#else
      ssize_t n = ::read(reader.fd, reader.block.get(), reader.block_size);
#endif
      if (n >= 0) {
        reader.end = static_cast<std::size_t>(n);
        break;
      }
      if (errno != EINTR) {
        reader.failed = true;
        reader.error = errno;
        return false;
      }
    }
  }
  if (reader.end == 0) {
    reader.at_end = true;
    return true;
  }
  // Ctrl-Z ends the input wherever it stands, also behind a NUL.
  if (const void* z = std::memchr(reader.block.get(), kCtrlZ, reader.end)) {
    reader.end = static_cast<std::size_t>(static_cast<const char*>(z) - reader.block.get());
    reader.at_end = true;
  }
  reader.block_has_nul = std::memchr(reader.block.get(), '\0', reader.end) != nullptr;
  reader.plain_end = reader.block_has_nul ? 0 : reader.end;
  return true;
}

// CR LF becomes LF; the text ends at its first NUL. `may_hold_nul` is false
// when the bytes are known to hold none, which spares a scan of the line.
std::string_view finish_line(char* data, std::size_t size, bool may_hold_nul) {
  if (size >= 2 && data[size - 1] == '\n' && data[size - 2] == '\r') {
    data[size - 2] = '\n';
    --size;
  }
  if (may_hold_nul) {
    if (const void* nul = std::memchr(data, '\0', size)) {
      size = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
    }
  }
  return std::string_view(data, size);
}

}  // namespace

LineReader reader_from_fd(int fd, std::size_t block_size) {
  LineReader reader = make_reader(block_size);
  reader.fd = fd;
  return reader;
}

LineReader reader_from_memory(std::string_view bytes, std::size_t block_size) {
  LineReader reader = make_reader(block_size);
  reader.memory = bytes;
  return reader;
}

ReadStatus read_line_slow(LineReader& reader, std::string_view& line) {
  if (reader.failed) return ReadStatus::error;
  reader.carry.clear();
  for (;;) {
    if (reader.pos == reader.end) {
      if (reader.at_end || !fill_block(reader) || reader.end == 0) {
        if (reader.failed) return ReadStatus::error;
        reader.at_end = true;
        if (reader.carry.empty()) return ReadStatus::end;
        line = finish_line(reader.carry.data(), reader.carry.size(), true);
        return ReadStatus::line;
      }
    }
    char* start = reader.block.get() + reader.pos;
    std::size_t avail = reader.end - reader.pos;
    char* lf = static_cast<char*>(std::memchr(start, '\n', avail));
    if (lf == nullptr) {
      reader.carry.append(start, avail);
      reader.pos = reader.end;
      continue;
    }
    std::size_t size = static_cast<std::size_t>(lf - start) + 1;
    reader.pos += size;
    if (reader.carry.empty()) {
      line = finish_line(start, size, reader.block_has_nul);
    } else {
      reader.carry.append(start, size);
      line = finish_line(reader.carry.data(), reader.carry.size(), true);
    }
    return ReadStatus::line;
  }
}

namespace {

void print_test_name(std::FILE* console, const std::string& name) {
  if (console == nullptr) return;
  std::fputs("TestCase/Step: ", console);
  std::fwrite(name.data(), 1, name.size(), console);
  std::fputc('\n', console);
}

// The heading line of a test and the lines after it up to the next tagged
// line, which the block uses up. `tagged` is the heading line from its "$".
ScanResult handle_heading_block(ScanState& state, std::string_view tagged, LineReader& input,
                                Listing& listing, std::FILE* console) {
  // "$TestCaseId" or "$TestStepId", one separator, then the id text.
  std::string_view id = tagged.size() > 12 ? tagged.substr(12) : std::string_view();
  write_heading(listing, tagged[5] == 'C' ? TestKind::test_case : TestKind::test_step, id);
  std::size_t paren = id.find('(');
  state.test_name.assign(paren != std::string_view::npos ? id.substr(0, paren)
                                                         : strip_line_break(id));
  std::string_view line;
  for (;;) {
    ReadStatus status = read_line(input, line);
    if (status == ReadStatus::error) return ScanResult::read_error;
    if (status == ReadStatus::end) break;
    std::string_view t = tag_view(line);
    if (!t.empty() && t[0] == '$') break;
    write_heading_continuation(listing, state.indent_level, line);
    if (listing.failed) return ScanResult::write_error;
  }
  // A heading that could not be written is not announced.
  if (listing.failed) return ScanResult::write_error;
  print_test_name(console, state.test_name);
  return ScanResult::done;
}

bool is_heading_line(std::string_view t) {
  return has_tag(t, "$TestCaseId") || has_tag(t, "$TestStepId");
}

bool is_test_end(std::string_view t) {
  return has_tag(t, "$End_TestCase") || has_tag(t, "$End_TestStep");
}

}  // namespace

ScanResult convert_dynamic_part(LineReader& input, Listing& listing, std::FILE* console) {
  ScanState state;
  std::string_view line;
  for (;;) {
    ReadStatus status = read_line(input, line);
    if (status == ReadStatus::error) return ScanResult::read_error;
    if (status == ReadStatus::end) break;
    std::string_view t = tag_view(line);
    char letter = tag_letter(t);
    if (!state.in_dynamic_part) {
      if (letter == 'D' && has_tag(t, "$DynamicPart")) state.in_dynamic_part = true;
      continue;
    }
    if (letter == 'E' && end_tag_letter(t) == 'D' && has_tag(t, "$End_DynamicPart")) {
      state.in_dynamic_part = false;  // in_test stays as it is
      continue;
    }
    if (!state.in_test) {
      if (letter == 'B' && (has_tag(t, "$Begin_TestCase") || has_tag(t, "$Begin_TestStep"))) {
        state.in_test = true;
        state.statement_number = 0;
      }
      continue;
    }
    if (letter == 'T' && is_heading_line(t)) {
      ScanResult result = handle_heading_block(state, t, input, listing, console);
      if (result != ScanResult::done) return result;
    } else if (letter == 'E' && end_tag_letter(t) == 'T' && is_test_end(t)) {
      state.in_test = false;
    } else {
      handle_in_test_line(state, line, t, listing);
    }
    if (listing.failed) return ScanResult::write_error;
  }
  return ScanResult::done;
}

}  // namespace kestrafon
