/*
 * Builds the listing's headings and rows, and the console's test name line, as bytes appended to a
 * sink. The heading and the test name each have a fast form, which checks the free room once and
 * stores straight into the buffer, and a piecewise form it falls back to; both must produce the
 * same bytes. Text that may hold line breaks goes through put_text, while row text is known to
 * have none and is copied as is.
 */
#include "listing.h"

namespace kestrafon {

// Computed at compile time; row_start_into indexes it unchecked, so its callers first make sure
// the number is in 0 to 9999.
constexpr Number4Table kNumber4 = make_number4_table();

namespace {

constexpr char kSpaces[] = "                    ";  // twenty

// `count` must not exceed the twenty characters of kSpaces; the callers here ask for 20 at most.
void put_spaces(Sink& listing, std::size_t count) {
  put_bytes(listing, kSpaces, count);
}

// "%4d" for a 64-bit number, without the printf machinery.
void put_number4(Sink& listing, std::int64_t number) {
  DigitBuffer buffer;
  std::string_view digits = decimal_digits(number, buffer);
  // 7 gets three spaces and -5 gets two, while 12345 is written whole and widens its row.
  if (digits.size() < 4) put_spaces(listing, 4 - digits.size());
  put_bytes(listing, digits);
}

void put_blanks(Sink& listing, const BlankRuns& blanks) {
  for (const BlankRun& run : blanks) put_repeated(listing, run.blank, run.count);
}

}  // namespace

void put_text(Sink& listing, std::string_view text) {
  // An empty view may have no data at all, and memchr must not see that.
  if (text.empty()) return;
  for (;;) {
    const void* lf = std::memchr(text.data(), '\n', text.size());
    if (lf == nullptr) {
      put_bytes(listing, text);
      return;
    }
    std::size_t before = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
    put_bytes(listing, text.data(), before);
    put_bytes(listing, "\r\n", 2);
    // Steps past the LF too: "a\nb" writes "a", CR LF, then goes round again with "b".
    text.remove_prefix(before + 1);
  }
}

void write_tabs(Sink& listing, std::int64_t n) {
  // Without the test a negative n would turn into a huge unsigned count.
  if (n > 0) put_repeated(listing, '\t', static_cast<std::uint64_t>(n));
}

void write_heading(Sink& listing, TestKind kind, std::string_view text) {
  put_bytes(listing, kind == TestKind::test_case ? std::string_view("\r\n\r\nTest Case: ")
                                                 : std::string_view("\r\n\r\nTest Step: "));
  put_text(listing, text);
}

void write_heading_of_line(Sink& listing, TestKind kind, std::string_view text) {
  static constexpr char kCase[16] = {'\r', '\n', '\r', '\n', 'T', 'e', 's', 't',
                                     ' ',  'C',  'a',  's',  'e', ':', ' ', ' '};
  static constexpr char kStep[16] = {'\r', '\n', '\r', '\n', 'T', 'e', 's', 't',
                                     ' ',  'S',  't',  'e',  'p', ':', ' ', ' '};
  constexpr std::size_t kPrefix = 15;
  // The 16 covers what copy_padded may write past the text, and the 2 the CR added for a final LF,
  // with a byte to spare.
  if (kPrefix + 16 + text.size() + 2 > listing.capacity - listing.used) {
    write_heading(listing, kind, text);
    return;
  }
  char* p = listing.buffer.get() + listing.used;
  copy16(p, kind == TestKind::test_case ? kCase : kStep);
  // An empty id may come without data, which no copy may read.
  if (text.empty()) {
    listing.used += kPrefix;
    return;
  }
  const bool lf = text.back() == '\n';
  // Starts at byte 15, over the block's spare last space. For "T1\n" two characters are copied, CR
  // LF then overwrites the spill, and `used` grows by 15 + 2 + 2 = 19.
  p = copy_padded(p + kPrefix, text.data(), text.size() - (lf ? 1 : 0));
  if (lf) {
    p[0] = '\r';
    p[1] = '\n';
    p += 2;
  }
  listing.used = static_cast<std::size_t>(p - listing.buffer.get());
}

void write_test_name_in_pieces(Sink& console, std::string_view name) {
  put_bytes(console, "TestCase/Step: ", 15);
  put_bytes(console, name);
  // A bare LF, since the CR LF rule is the listing's and this goes to the console.
  put_bytes(console, "\n", 1);
}

void write_test_name(Sink& console, std::string_view name) {
  static constexpr char kPrefix[16] = {'T', 'e', 's', 't', 'C', 'a', 's', 'e',
                                       '/', 'S', 't', 'e', 'p', ':', ' ', ' '};
  // Exactly the 15 prefix bytes, the name and the LF, so nothing is reserved for a copy that
  // overruns the name.
  if (16 + name.size() > console.capacity - console.used) {
    write_test_name_in_pieces(console, name);
    return;
  }
  char* p = console.buffer.get() + console.used;
  copy16(p, kPrefix);
  p = copy_text(p + 15, name.data(), name.size());
  *p++ = '\n';
  console.used = static_cast<std::size_t>(p - console.buffer.get());
}

void write_heading_continuation(Sink& listing, int level, std::string_view text) {
  // No line break comes first: the heading text before it normally ended with its own.
  put_spaces(listing, 20);
  write_tabs(listing, level);
  put_text(listing, text);
}

void write_heading_continuation(Sink& listing, int level, const BlankRuns& blanks,
                                std::string_view text) {
  put_spaces(listing, 20);
  write_tabs(listing, level);
  put_blanks(listing, blanks);
  put_text(listing, text);
}

void write_header_row(Sink& listing, std::string_view text) {
  put_bytes(listing, "\r\n\r\n", 4);
  put_text(listing, text);
}

void write_statement_row_in_pieces(Sink& listing, std::int64_t number, std::string_view label,
                                   int level, std::string_view text) {
  put_bytes(listing, "\r\n", 2);
  put_number4(listing, number);
  put_bytes(listing, " ", 1);
  put_bytes(listing, label);
  // A label over ten characters is not cut; it pushes the rest of the row right.
  if (label.size() < 10) put_spaces(listing, 10 - label.size());
  put_bytes(listing, " <", 2);
  write_tabs(listing, level);
  put_bytes(listing, text);
}

void write_continuation_row(Sink& listing, int level, std::string_view text) {
  put_bytes(listing, "\r\n--cntd            ", 20);
  write_tabs(listing, level);
  put_bytes(listing, text);
}

void write_continuation_row(Sink& listing, int level, const BlankRuns& blanks,
                            std::string_view text) {
  put_bytes(listing, "\r\n--cntd            ", 20);
  write_tabs(listing, level);
  put_blanks(listing, blanks);
  put_bytes(listing, text);
}

}  // namespace kestrafon
