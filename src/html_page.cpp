#include "html_page.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "html_index.h"
#include "html_page_files.h"
#include "html_split.h"
#include "html_style.h"
#include "html_text.h"
#include "html_verdicts.h"
#include "inlining.h"
#include "references.h"

namespace kestrafon {

namespace {

// One set of column widths for every table of the page, so that the
// columns line up from one test to the next.
constexpr std::string_view kTableStart =
    "<table>\n<colgroup><col class=\"no\"><col class=\"label\"><col class=\"behaviour\">"
    "<col class=\"constraint\"><col class=\"verdict\"><col class=\"comments\"></colgroup>\n"
    "<thead><tr><th>No</th><th>Label</th><th>Behaviour</th><th>Constraint</th>"
    "<th>Verdict</th><th>Comments</th></tr></thead>\n<tbody>\n";

HtmlPage make_page(Sink out) {
  HtmlPage page;
  page.renderer.out = std::move(out);
  return page;
}

void put(PageRenderer& page, std::string_view bytes) {
  put_bytes(page.out, bytes);
}

// put_escaped for a text that does not fit the buffer's free room: in
// buffer-sized pieces.
void put_escaped_slow(PageRenderer& page, std::string_view text) {
  Sink& out = page.out;
  while (!text.empty()) {
    std::size_t room = (out.capacity - out.used) / kEscapeRoomPerByte;
    if (room < text.size() && out.used > 0) {
      flush_sink(out);
      continue;
    }
    std::size_t n = std::min(room, text.size());
    char* end = escape_into(out.buffer.get() + out.used, text.substr(0, n));
    out.used = static_cast<std::size_t>(end - out.buffer.get());
    text.remove_prefix(n);
  }
}

// The HTML form of `text`, escaped in place in the buffer: `prefix`, fixed
// markup, goes in front of it with the same check of the room.
inline void put_escaped(PageRenderer& page, std::string_view text, std::string_view prefix = {}) {
  Sink& out = page.out;
  if (prefix.size() + kEscapeRoomPerByte * text.size() <= out.capacity - out.used) {
    char* p = copy_bytes(out.buffer.get() + out.used, prefix.data(), prefix.size());
    out.used = static_cast<std::size_t>(escape_into(p, text) - out.buffer.get());
    return;
  }
  put_bytes(out, prefix);
  put_escaped_slow(page, text);
}

// Decimal digits of `n`, written at `to`; returns the end (at most 20 bytes).
// Levels and statement numbers are nearly always below 100.
char* put_digits(char* to, std::int64_t n) {
  if (n >= 0 && n < 100) {
    if (n < 10) {
      to[0] = static_cast<char>('0' + n);
      return to + 1;
    }
    to[0] = static_cast<char>('0' + n / 10);
    to[1] = static_cast<char>('0' + n % 10);
    return to + 2;
  }
  DigitBuffer buffer;
  std::string_view digits = decimal_digits(n, buffer);
  std::memcpy(to, digits.data(), digits.size());
  return to + digits.size();
}

void put_number(PageRenderer& page, std::int64_t n) {
  char digits[24];
  put(page, std::string_view(digits, static_cast<std::size_t>(put_digits(digits, n) - digits)));
}

void take_finding(PageRenderer& page) {
  ++page.next_finding;
  const std::vector<FindingSpot>& spots = page.findings->spots;
  page.next_finding_element =
      page.next_finding < spots.size() ? spots[page.next_finding].element : kNoFindingLeft;
}

// Whether a finding waits for the current element (or one before it whose
// place the page did not show: it goes here rather than nowhere).
inline bool has_findings(const PageRenderer& page) {
  return page.next_finding_element <= page.elements;
}

// Whether the next finding's marker goes here: those of the test header's
// defaults only when `with_defaults`.
bool marker_goes_here(const PageRenderer& page, bool with_defaults) {
  if (!has_findings(page)) return false;
  const FindingSpot& spot = page.findings->spots[page.next_finding];
  return with_defaults || spot.element < page.elements || !spot.in_defaults;
}

// The markers of the findings that wait, the current element's last.
void put_markers(PageRenderer& page, bool with_defaults) {
  while (marker_goes_here(page, with_defaults)) {
    put_finding_marker(page.out, *page.findings, page.next_finding);
    take_finding(page);
  }
}

// A new element of the page: a heading, a header row or a statement row.
inline void begin_page_element(PageRenderer& page) {
  ++page.elements;
}

// A link's start up to its target's id: on a split set with the file of
// the page `target` when that is not the page being written.
void put_href_start(PageRenderer& page, std::uint32_t target) {
  if (page.split == nullptr || target == page.split->current) return put(page, "<a href=\"#");
  std::string start = "<a href=\"";
  append_page_file(start, target);
  start += '#';
  put(page, start);
}

// The page of a behaviour text's link: an attach's test step may be on
// another page of a split set, a local tree or label is on this one.
std::uint32_t link_page(const PageRenderer& page, std::string_view text, const Link& link) {
  const std::uint32_t here = page.split->current;
  return page_of_link(*page.split->plan, *page.names, text.substr(link.start, link.size), link.id,
                      here);
}

// `text` escaped, with each name it links to as a link: `link` is its first
// one, found already by `search`.
void put_linked(PageRenderer& page, std::string_view text, Link link, LinkSearch& search) {
  std::size_t at = 0;
  for (;;) {
    put_escaped(page, text.substr(at, link.start - at));
    if (page.split == nullptr) {
      put(page, "<a href=\"#");
    } else {
      put_href_start(page, link_page(page, text, link));
    }
    put(page, *link.id);
    put(page, "\">");
    put_escaped(page, text.substr(link.start, link.size));
    put(page, "</a>");
    at = link.start + link.size;
    if (!next_link(page.links, search, link)) break;
  }
  put_escaped(page, text.substr(at));
}

// Copies the `size` bytes at `from`, written before `to` already, again to
// `to`: one fixed-size copy for the short ones (digits of a number).
inline char* copy_again(char* to, const char* from, std::size_t size) {
  if (size <= 8) {
    copy8(to, from);
  } else {
    std::memcpy(to, from, size);
  }
  return to + size;
}

// The fixed markup of a statement row.
constexpr std::string_view kRowStart = "<tr id=\"";
constexpr std::string_view kLevel = "\" data-level=\"";
constexpr std::string_view kStyleLevel = "\" style=\"--level:";
constexpr std::string_view kNumber = "\"><td class=\"no\">";
constexpr std::string_view kLabel = "</td><td class=\"label\">";
constexpr std::string_view kBehaviour = "</td><td class=\"behaviour\">";
constexpr std::string_view kConstraint = "</td><td class=\"constraint\">";
constexpr std::string_view kVerdict = "</td><td class=\"verdict\">";
constexpr std::string_view kVerdictClasses = "</td><td class=\"verdict ";
constexpr std::string_view kComments = "</td><td class=\"comments\">";
constexpr std::string_view kRowEnd = "</td></tr>\n";
constexpr std::string_view kEmptyCells =
    "</td><td class=\"constraint\"></td><td class=\"verdict\"></td><td class=\"comments\">";
constexpr std::string_view kEmptyAnnotations =
    "</td><td class=\"constraint\"></td><td class=\"verdict\"></td><td class=\"comments\">"
    "</td></tr>\n";

// The digits of each number below 1000 in a 4-byte block, stored whole:
// nearly every row's number is one of them, and the row writes it twice.
struct ShortDigits {
  char bytes[4];
  unsigned char size;
};
constexpr int kShortNumbers = 1000;

constexpr std::array<ShortDigits, kShortNumbers> make_short_digits() {
  std::array<ShortDigits, kShortNumbers> table{};
  for (int n = 0; n < kShortNumbers; ++n) {
    ShortDigits& digits = table[static_cast<std::size_t>(n)];
    if (n >= 100) digits.bytes[digits.size++] = static_cast<char>('0' + n / 100);
    if (n >= 10) digits.bytes[digits.size++] = static_cast<char>('0' + n / 10 % 10);
    digits.bytes[digits.size++] = static_cast<char>('0' + n % 10);
  }
  return table;
}

constexpr std::array<ShortDigits, kShortNumbers> kShortDigitTable = make_short_digits();

// A row's markup from the end of its id to its number cell, for one level:
// kLevel, the level, kStyleLevel, the level, kNumber. Made once for each
// level below 100, so that a row copies it as one fixed-size block.
struct LevelForm {
  char bytes[63];
  unsigned char size;
};
constexpr int kLevelForms = 100;

constexpr void append_form(LevelForm& form, std::string_view s) {
  for (char c : s) form.bytes[form.size++] = c;
}

constexpr void append_level(LevelForm& form, int level) {
  if (level >= 10) form.bytes[form.size++] = static_cast<char>('0' + level / 10);
  form.bytes[form.size++] = static_cast<char>('0' + level % 10);
}

constexpr std::array<LevelForm, kLevelForms> make_level_forms() {
  std::array<LevelForm, kLevelForms> forms{};
  for (int level = 0; level < kLevelForms; ++level) {
    LevelForm& form = forms[static_cast<std::size_t>(level)];
    append_form(form, kLevel);
    append_level(form, level);
    append_form(form, kStyleLevel);
    append_level(form, level);
    append_form(form, kNumber);
  }
  return forms;
}

constexpr std::array<LevelForm, kLevelForms> kLevelFormTable = make_level_forms();

// A cell's lines, escaped, one per line of the cell.
void put_lines(PageRenderer& page, const TextList& lines) {
  for (std::size_t i = 0; i < text_count(lines); ++i) {
    if (i > 0) put(page, "<br>");
    put_escaped(page, text_at(lines, i));
  }
}

// The classes of a row's verdict cell: those of its first verdict.
std::string_view verdict_cell_classes(const Row& row) {
  return no_texts(row.verdicts) ? std::string_view() : verdict_classes(text_at(row.verdicts, 0));
}

// A row's number: most go on the numbering of their section; a number not
// above the one before begins the rows of a test without a heading.
void count_row(PageRenderer& page, std::int64_t number) {
  if (number > page.ids.last_number) {
    page.ids.last_number = number;
  } else {
    count_statement_row(page.ids, number);
  }
}

// `text` escaped, its links as links: `may_attach` for a statement's text.
void put_behaviour(PageRenderer& page, std::string_view text, bool may_attach) {
  Link link;
  LinkSearch search;
  if ((!may_attach || may_link(page.links, text)) &&
      first_link(page.links, text, may_attach, search, link)) {
    put_linked(page, text, link, search);
  } else {
    put_escaped(page, text);
  }
}

// The first link of a statement row's text, when it has one: found by
// has_links, so that the row searches its text once.
struct TextLink {
  bool found = false;
  Link link;
  LinkSearch search;
};

// A statement row's cells after its behaviour cell piece by piece, the
// markers of its findings last.
void put_annotations_plain(PageRenderer& page, const Row& row) {
  put(page, kConstraint);
  put_lines(page, row.constraints);
  std::string_view classes = verdict_cell_classes(row);
  if (classes.empty()) {
    put(page, kVerdict);
  } else {
    put(page, kVerdictClasses);
    put(page, classes);
    put(page, "\">");
  }
  put_lines(page, row.verdicts);
  put(page, kComments);
  put_lines(page, row.comments);
  if (has_findings(page)) put_markers(page, true);
}

// The start of a statement row up to its behaviour cell's text, piece by
// piece.
void put_row_start_plain(PageRenderer& page, std::int64_t number, int level,
                         std::string_view label) {
  put(page, kRowStart);
  put(page, page.ids.row_id_prefix);
  put_number(page, number);
  put(page, kLevel);
  put_number(page, level);
  put(page, kStyleLevel);
  put_number(page, level);
  put(page, kNumber);
  put_number(page, number);
  put(page, kLabel);
  put_escaped(page, label);
  put(page, kBehaviour);
}

// A statement row's text and continuation lines piece by piece, with their
// links: what both the plain row and the row with a link write after the start.
void put_texts_plain(PageRenderer& page, const Row& row, TextLink& text_link) {
  if (text_link.found) {
    put_linked(page, view_of(row.text), text_link.link, text_link.search);
  } else {
    put_escaped(page, view_of(row.text));
  }
  for (std::size_t i = 0; i < text_count(row.continuations); ++i) {
    put(page, "<div class=\"cntd\">");
    put_behaviour(page, text_at(row.continuations, i), false);
    put(page, "</div>");
  }
}

// A statement row piece by piece, the plain rule of the row: for one
// longer than the whole buffer.
void put_statement_plain(PageRenderer& page, const Row& row, TextLink& text_link) {
  put_row_start_plain(page, row.number, row.level, view_of(row.label));
  put_texts_plain(page, row, text_link);
  put_annotations_plain(page, row);
  put(page, kRowEnd);
}

// A cell's lines escaped at `p`, "<br>" between them.
KESTRAFON_ALWAYS_INLINE char* lines_into(char* p, const TextList& lines) {
  // Most cells have one line: all the list's bytes.
  if (text_count(lines) == 1) return escape_into(p, view_of(lines.bytes));
  for (std::size_t i = 0; i < text_count(lines); ++i) {
    if (i > 0) p = copy_text(p, "<br>", 4);
    p = escape_into(p, text_at(lines, i));
  }
  return p;
}

// The markup of a row from the end of its id to its behaviour cell's start,
// at `p`: the level's form taken whole from its table, each number's digits
// made once.
KESTRAFON_ALWAYS_INLINE char* row_head_into(char* p, std::int64_t number, int level,
                                            std::string_view label) {
  const ShortDigits* short_digits = nullptr;
  const char* number_digits = p;
  if (number >= 0 && number < kShortNumbers) {
    short_digits = &kShortDigitTable[static_cast<std::size_t>(number)];
    std::memcpy(p, short_digits->bytes, sizeof short_digits->bytes);
    p += short_digits->size;
  } else {
    p = put_digits(p, number);
  }
  auto number_size = static_cast<std::size_t>(p - number_digits);
  if (level >= 0 && level < kLevelForms) {
    const LevelForm& form = kLevelFormTable[static_cast<std::size_t>(level)];
    std::memcpy(p, form.bytes, sizeof form);
    p += form.size;
  } else {
    p = copy_bytes(p, kLevel.data(), kLevel.size());
    const char* level_digits = p;
    p = put_digits(p, level);
    auto level_size = static_cast<std::size_t>(p - level_digits);
    p = copy_bytes(p, kStyleLevel.data(), kStyleLevel.size());
    p = copy_again(p, level_digits, level_size);
    p = copy_bytes(p, kNumber.data(), kNumber.size());
  }
  if (short_digits != nullptr) {
    std::memcpy(p, short_digits->bytes, sizeof short_digits->bytes);
    p += number_size;
  } else {
    p = copy_again(p, number_digits, number_size);
  }
  p = copy_bytes(p, kLabel.data(), kLabel.size());
  if (!label.empty()) p = escape_into(p, label);
  return copy_bytes(p, kBehaviour.data(), kBehaviour.size());
}

// The start of a statement row up to its behaviour cell's text at `p`,
// whose room was checked: kRowStart, the id's prefix, row_head_into.
KESTRAFON_ALWAYS_INLINE char* row_start_into(char* p, const PageRenderer& page, std::int64_t number,
                                             int level, std::string_view label) {
  p = copy_bytes(p, kRowStart.data(), kRowStart.size());
  const std::string& prefix = page.ids.row_id_prefix;
  p = copy_text(p, prefix.data(), prefix.size());
  return row_head_into(p, number, level, label);
}

// A statement row's cells after its behaviour cell, at `p`, whose room was
// checked; with `kEnds` false it stops in front of the row's end, where a
// finding's marker goes.
template <bool kEnds>
KESTRAFON_ALWAYS_INLINE char* annotations_into(char* p, const Row& row) {
  if (no_texts(row.constraints) && no_texts(row.verdicts) && no_texts(row.comments)) {
    if (!kEnds) return copy_bytes(p, kEmptyCells.data(), kEmptyCells.size());
    return copy_bytes(p, kEmptyAnnotations.data(), kEmptyAnnotations.size());
  }
  p = copy_bytes(p, kConstraint.data(), kConstraint.size());
  p = lines_into(p, row.constraints);
  std::string_view classes = verdict_cell_classes(row);
  if (classes.empty()) {
    p = copy_bytes(p, kVerdict.data(), kVerdict.size());
  } else {
    p = copy_bytes(p, kVerdictClasses.data(), kVerdictClasses.size());
    p = copy_text(p, classes.data(), classes.size());
    p = copy_bytes(p, "\">", 2);
  }
  p = lines_into(p, row.verdicts);
  p = copy_bytes(p, kComments.data(), kComments.size());
  p = lines_into(p, row.comments);
  if (!kEnds) return p;
  return copy_bytes(p, kRowEnd.data(), kRowEnd.size());
}

// A statement row without links formatted in place at `p`, whose room was
// checked: the same bytes as put_statement_plain, `kEnds` as for
// annotations_into.
template <bool kEnds>
KESTRAFON_ALWAYS_INLINE char* statement_into(char* p, const PageRenderer& page, const Row& row) {
  p = row_start_into(p, page, row.number, row.level, view_of(row.label));
  p = escape_into(p, view_of(row.text));
  for (std::size_t i = 0; i < text_count(row.continuations); ++i) {
    p = copy_bytes(p, "<div class=\"cntd\">", 18);
    p = escape_into(p, text_at(row.continuations, i));
    p = copy_bytes(p, "</div>", 6);
  }
  return annotations_into<kEnds>(p, row);
}

// The most bytes statement_into may write for `row`: the digits take at
// most 20 bytes each, and the room for 20 more covers the fixed-size copies
// of digits and of a level's form.
std::size_t most_statement_size(const PageRenderer& page, const Row& row) {
  constexpr std::size_t kFixed = kRowStart.size() + kLevel.size() + kStyleLevel.size() +
                                 kNumber.size() + kLabel.size() + kBehaviour.size() +
                                 kConstraint.size() + kVerdictClasses.size() + 16 + kRowEnd.size() +
                                 5 * 20;
  constexpr std::size_t kPerLine = 24;  // "<div class="cntd">", "</div>" or "<br>"
  // Every line counts, an empty one too: a behaviour line may hold many
  // empty comments, each a "<br>" and no text.
  std::size_t lines = text_count(row.continuations) + text_count(row.constraints) +
                      text_count(row.verdicts) + text_count(row.comments);
  std::size_t bytes = row.label.size + row.text.size + text_bytes(row.continuations) +
                      text_bytes(row.constraints) + text_bytes(row.verdicts) +
                      text_bytes(row.comments);
  return kFixed + page.ids.row_id_prefix.size() + kPerLine * lines + kEscapeRoomPerByte * bytes;
}

// The most bytes the start of a row up to its behaviour cell takes
// (kRowStart, the id's prefix, row_head_into), and the most its cells
// after the behaviour cell take (annotations_into), as in
// most_statement_size.
std::size_t most_head_size(const PageRenderer& page, std::size_t label_size) {
  constexpr std::size_t kFixed = kRowStart.size() + kLevel.size() + kStyleLevel.size() +
                                 kNumber.size() + kLabel.size() + kBehaviour.size() + 5 * 20;
  return kFixed + page.ids.row_id_prefix.size() + kEscapeRoomPerByte * label_size;
}

std::size_t most_annotations_size(const Row& row) {
  constexpr std::size_t kFixed =
      kConstraint.size() + kVerdictClasses.size() + 16 + kComments.size() + kRowEnd.size() + 20;
  constexpr std::size_t kPerLine = 4;  // "<br>"
  std::size_t lines =
      text_count(row.constraints) + text_count(row.verdicts) + text_count(row.comments);
  std::size_t bytes =
      text_bytes(row.constraints) + text_bytes(row.verdicts) + text_bytes(row.comments);
  return kFixed + kPerLine * lines + kEscapeRoomPerByte * bytes;
}

// A statement row's cells after its behaviour cell, in place with one room
// check (or piece by piece when they do not fit), the markers of its
// findings and its end.
void put_statement_end(PageRenderer& page, const Row& row) {
  Sink& out = page.out;
  std::size_t annotations = most_annotations_size(row);
  if (annotations > out.capacity - out.used) flush_sink(out);
  if (annotations > out.capacity - out.used) {
    put_annotations_plain(page, row);
    put(page, kRowEnd);
    return;
  }
  char* at = out.buffer.get() + out.used;
  if (!has_findings(page)) {
    out.used = static_cast<std::size_t>(annotations_into<true>(at, row) - out.buffer.get());
    return;
  }
  out.used = static_cast<std::size_t>(annotations_into<false>(at, row) - out.buffer.get());
  put_markers(page, true);
  put(page, kRowEnd);
}

// A statement row with a link: its start and its annotations formatted in
// place each with one room check, its texts with their links as
// put_statement_plain writes them, so the bytes are the same.
void put_statement_linked(PageRenderer& page, const Row& row, TextLink& text_link) {
  Sink& out = page.out;
  std::size_t head = most_head_size(page, row.label.size);
  if (head > out.capacity - out.used) flush_sink(out);
  if (head > out.capacity - out.used) return put_statement_plain(page, row, text_link);
  char* p =
      row_start_into(out.buffer.get() + out.used, page, row.number, row.level, view_of(row.label));
  out.used = static_cast<std::size_t>(p - out.buffer.get());
  put_texts_plain(page, row, text_link);
  put_statement_end(page, row);
}

// Whether the row's texts hold a link; the first of its statement's text
// goes into `text_link`.
inline bool has_links(const PageRenderer& page, const Row& row, bool text_may_link,
                      TextLink& text_link) {
  std::string_view text = view_of(row.text);
  if (text_may_link && first_link(page.links, text, true, text_link.search, text_link.link)) {
    text_link.found = true;
    return true;
  }
  for (std::size_t i = 0; i < text_count(row.continuations); ++i) {
    if (first_link(page.links, text_at(row.continuations, i), false, text_link.search,
                   text_link.link)) {
      return true;
    }
  }
  return false;
}

KESTRAFON_ALWAYS_INLINE void put_statement(PageRenderer& page, const Row& row) {
  count_row(page, row.number);
  begin_page_element(page);
  Sink& out = page.out;
  std::size_t most = most_statement_size(page, row);
  // Most rows have no link mark and no continuation line: no search then.
  bool text_may_link = may_link(page.links, view_of(row.text));
  if (text_may_link || !no_texts(row.continuations)) {
    TextLink text_link;
    if (has_links(page, row, text_may_link, text_link)) {
      return put_statement_linked(page, row, text_link);
    }
  }
  if (most > out.capacity - out.used) flush_sink(out);
  if (most > out.capacity - out.used) {
    TextLink no_link;
    return put_statement_plain(page, row, no_link);
  }
  char* at = out.buffer.get() + out.used;
  if (!has_findings(page)) {
    out.used = static_cast<std::size_t>(statement_into<true>(at, page, row) - out.buffer.get());
    return;
  }
  // The markers, which check their own room, go in front of the row's end.
  out.used = static_cast<std::size_t>(statement_into<false>(at, page, row) - out.buffer.get());
  put_markers(page, true);
  put(page, kRowEnd);
}

// The lists of what attaches or references a section repeat a test's name
// once per row or reference: a name over this many bytes is shown by its
// first ones and "...", so that the lists stay linear in the suite. Each
// byte of a suite's text is one character on the page (html_text.h), so
// the cut never splits one.
constexpr std::size_t kListedNameBytes = 256;

void put_listed_name(PageRenderer& page, std::string_view name) {
  if (name.size() <= kListedNameBytes) return put_escaped(page, name);
  put_escaped(page, name.substr(0, kListedNameBytes));
  put(page, "...");
}

// The rows that attach the target of `key`, each its test's name and row
// number linked to the row, in suite order; or that none does.
void put_attached_by(PageRenderer& page, std::uint64_t key) {
  const SuiteNames& names = *page.names;
  std::pair<std::size_t, std::size_t> range = attaches_of(names, key);
  if (range.first == range.second) return put(page, "Not attached anywhere");
  put(page, "Attached by: ");
  for (std::size_t i = range.first; i < range.second; ++i) {
    const AttachRow& attach = names.attaches[names.attached_by[i].second];
    if (i > range.first) put(page, ", ");
    put_href_start(
        page, page.split == nullptr ? 0 : page_of_scope(*page.split->plan, names, attach.scope));
    put(page, attach_row_id(names, attach));
    put(page, "\">");
    put_listed_name(page, attach_test_name(names, attach));
    put(page, " row ");
    put_number(page, attach.number);
    put(page, "</a>");
  }
}

void put_header(PageRenderer& page, const Row& row) {
  begin_page_element(page);
  std::string id;
  append_next_header_id(page.ids, id);
  put(page, "<tr class=\"header\" id=\"");
  put(page, id);
  put(page, "\"><td colspan=\"6\">");
  put_escaped(page, view_of(row.text));
  if (has_findings(page)) put_markers(page, true);
  put(page, "</td></tr>\n");
  if (page.names == nullptr || first_name(view_of(row.text)).empty()) return;
  put(page, "<tr class=\"attached-by\"><td colspan=\"6\">");
  put_attached_by(page, attach_tree_key(page.ids.scope, page.ids.headers));
  put(page, "</td></tr>\n");
}

// "Referenced by: " and the tests whose defaults reference names `name`,
// each linked to its section, in suite order; false when none does.
bool put_default_uses(PageRenderer& page, std::uint32_t name) {
  std::pair<std::size_t, std::size_t> range = default_uses_of(*page.names, name);
  if (range.first == range.second) return false;
  const IndexList& index = page.names->tests;
  put(page, "Referenced by: ");
  std::string id;
  for (std::size_t i = range.first; i < range.second; ++i) {
    std::uint32_t test = page.names->default_uses[i].second;
    if (i > range.first) put(page, ", ");
    id.clear();
    append_test_section_id(index, test, id);
    put_href_start(page, page.split == nullptr ? 0 : page_of_entry(*page.split->plan, test));
    put(page, id);
    put(page, "\">");
    put_listed_name(page, index_name(index, test));
    put(page, "</a>");
  }
  return true;
}

// Under a test step's heading: the rows that attach it, when it is the
// first test step of its name (the one attaches link to); and the tests
// whose defaults reference name it when no default table of that name
// takes the reference (a default library's step), instead of "Not attached
// anywhere" when nothing attaches it.
void put_step_attached_by(PageRenderer& page) {
  const IndexList& index = page.names->tests;
  std::size_t at = page.tests_begun - 1;
  if (at >= index.size() || index_kind(index, at) != TestKind::test_step) return;
  const IndexedTest& entry = index.entries[at];
  if (index_name(index, at).empty() || entry.count_and_kind >> kIndexKindBits != 1) return;
  std::uint64_t key = kAttachStepKey | entry.name;
  std::pair<std::size_t, std::size_t> attaches = attaches_of(*page.names, key);
  std::pair<std::size_t, std::size_t> uses = default_uses_of(*page.names, entry.name);
  bool referenced = index.defaults.count(entry.name) == 0 && uses.first != uses.second;
  if (attaches.first != attaches.second || !referenced) {
    put(page, "<p class=\"attached-by\">");
    put_attached_by(page, key);
    put(page, "</p>\n");
  }
  if (!referenced) return;
  put(page, "<p class=\"attached-by\">");
  put_default_uses(page, entry.name);
  put(page, "</p>\n");
}

// A row of one cell for what has no statement row to go with in its
// section; the cell's class says what it holds.
void put_stray(PageRenderer& page, std::string_view cell_class, std::string_view classes,
               std::string_view text) {
  put(page, "<tr class=\"stray\"><td colspan=\"6\" class=\"");
  put(page, cell_class);
  if (!classes.empty()) {
    put(page, " ");
    put(page, classes);
  }
  put(page, "\">");
  put_escaped(page, text);
  put(page, "</td></tr>\n");
}

void put_stray_continuation(PageRenderer& page, const Row& row) {
  put(page, "<tr class=\"stray\" data-level=\"");
  put_number(page, row.level);
  put(page, "\" style=\"--level:");
  put_number(page, row.level);
  put(page, "\"><td colspan=\"6\" class=\"cntd\">");
  put_escaped(page, view_of(row.text));
  put(page, "</td></tr>\n");
}

// A purpose's lines (parted at LF), one per line of its cell.
void put_purpose(PageRenderer& page, std::string_view purpose) {
  for (;;) {
    std::size_t lf = purpose.find('\n');
    put_escaped(page, purpose.substr(0, lf));
    if (lf == std::string_view::npos) return;
    put(page, "<br>");
    purpose.remove_prefix(lf + 1);
  }
}

// The section a default's name links to: a default table of that name,
// else a test step (of a default library); null when the suite has neither.
// As default_target_id finds it, for a name among the latest ones from
// those kept.
const std::string* default_target(PageRenderer& page, std::string_view name) {
  if (page.names == nullptr) return nullptr;
  DefaultTargets& kept = page.defaults;
  for (std::size_t i = 0; i < kept.used; ++i) {
    if (kept.names[i] == name) return kept.ids[i];
  }
  const std::string* id = default_target_id(*page.names, name);
  std::size_t at = kept.next;
  kept.next = (at + 1) % DefaultTargets::kKept;
  kept.used = std::max(kept.used, at + 1);
  kept.names[at].assign(name.data(), name.size());
  kept.ids[at] = id;
  return id;
}

// One entry of a defaults reference: its name (up to a "(") linked.
void put_default_entry(PageRenderer& page, std::string_view entry) {
  std::string_view name = defined_test_name(entry);
  const std::string* id = default_target(page, name);
  if (id == nullptr) return put_escaped(page, entry);
  auto start = static_cast<std::size_t>(name.data() - entry.data());
  put_escaped(page, entry.substr(0, start));
  put_href_start(page,
                 page.split == nullptr ? 0 : page_of_default(*page.split->plan, *page.names, name));
  put(page, *id);
  put(page, "\">");
  put_escaped(page, name);
  put(page, "</a>");
  put_escaped(page, entry.substr(start + name.size()));
}

// A defaults reference, its entries parted at the commas outside
// parentheses, as kestrafon-check reads them.
void put_defaults(PageRenderer& page, std::string_view defaults) {
  for_each_defaults_entry(defaults, [&page](std::string_view entry, bool last) {
    put_default_entry(page, entry);
    if (!last) put(page, ",");
  });
}

// Under a default table's heading: the tests whose defaults reference names
// it, when it is the first table of its name (the one such a name links to).
void put_default_referenced_by(PageRenderer& page) {
  const IndexList& index = page.names->tests;
  std::size_t at = page.tests_begun - 1;
  if (at >= index.size() || !index_is_default(index, at)) return;
  std::uint32_t name = index.entries[at].name;
  if (index.defaults.count(name) == 0) return;
  std::string id;
  append_test_section_id(index, at, id);
  const std::string* target = default_target_id(*page.names, index_name(index, at));
  if (target == nullptr || *target != id) return;
  put(page, "<p class=\"attached-by\">");
  if (!put_default_uses(page, name)) put(page, "Not referenced anywhere");
  put(page, "</p>\n");
}

}  // namespace

HtmlPage page_to_fd(int fd, std::size_t buffer_size) {
  return make_page(sink_to_fd(fd, buffer_size));
}

HtmlPage page_to_memory(std::string& out, std::size_t buffer_size) {
  return make_page(sink_to_memory(out, buffer_size));
}

HtmlPage page_discarding(std::size_t buffer_size) {
  return make_page(sink_discarding(buffer_size));
}

// The findings of no element are in the summary only.
void begin_findings(PageRenderer& page, const PageFindings* findings) {
  page.findings = findings;
  page.next_finding = 0;
  page.next_finding_element = kNoFindingLeft;
  if (findings == nullptr || findings->found.empty()) return;
  page.next_finding_element = findings->spots[0].element;
  while (page.next_finding_element == 0) take_finding(page);
}

namespace {

// The document's start up to its <body>, with `title` (HTML text).
void put_document_start(PageRenderer& page, std::string_view title) {
  put(page,
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
  put(page, title);
  put(page, "</title>\n<style>\n");
  put(page, kPageStyle);
  put(page, "</style>\n</head>\n<body>\n");
}

}  // namespace

void begin_page(HtmlPage& model, std::string_view title, const SuiteNames* names,
                const PageFindings* findings) {
  PageRenderer& page = model.renderer;
  page.names = names;
  page.ids.pool = names == nullptr ? nullptr : &names->tests.pool;
  begin_findings(page, findings);
  put_document_start(page, title);
  put(page, "<header>\n<h1>");
  put(page, title);
  put(page, "</h1>\n</header>\n");
  if (findings != nullptr) put_findings_summary(page.out, *findings);
  if (names != nullptr) put_index(page.out, names->tests);
  put(page, "<main>\n");
}

void end_page(HtmlPage& model) {
  end_rows(model);
  PageRenderer& page = model.renderer;
  if (!page.has_tests) {
    put(page, "<p class=\"no-tests\">This suite has no test case or test step.</p>\n");
  }
  // Never left out: the summary links to each marker.
  if (page.next_finding_element != kNoFindingLeft) {
    page.elements = kNoFindingLeft - 1;  // after every element, before "none left"
    put(page, "<div class=\"findings\">");
    put_markers(page, true);
    put(page, "</div>\n");
  }
  put(page, "</main>\n</body>\n</html>\n");
}

namespace {

// The start of group page `p` up to its <main>: its title, the link back
// to the index and the summary of its own findings.
void put_group_page_start(PageRenderer& page, std::uint32_t p) {
  const SplitOutput& split = *page.split;
  const std::string label = page_label(*split.plan, *page.names, p);
  put_document_start(page, split.title + ": " + label);
  put(page, "<header>\n<h1>");
  put(page, split.title);
  put(page, "</h1>\n<p class=\"page-group\">");
  put(page, label);
  put(page, "</p>\n<nav class=\"pages\"><a href=\"index.html\">Index of the suite</a></nav>\n");
  put(page, "</header>\n");
  if (page.findings != nullptr) {
    const std::vector<std::size_t>& starts = split.plan->finding_starts;
    put_findings_summary_of(page.out, *page.findings,
                            split.plan->findings_by_page.data() + starts[p],
                            starts[p + 1] - starts[p]);
  }
  put(page, "<main>\n");
}

// Points the sink at page `p`, begun when it is new. A failure ends the
// output as a failed write does.
void switch_page(PageRenderer& page, std::uint32_t p) {
  SplitOutput& split = *page.split;
  if (p == split.current || page.out.failed) return;
  if (!flush_sink(page.out)) return;
  if (!split.point_to(split.context, page.out, p)) {
    page.out.failed = true;
    page.out.error = errno;
    return;
  }
  split.current = p;
  if (split.begun[p] != 0) return;
  split.begun[p] = 1;
  put_group_page_start(page, p);
}

// The index page's <main>, for what goes there: the rows before the first
// heading, the findings' markers after the last element, or that there is
// no test.
void open_index_main(PageRenderer& page) {
  SplitOutput& split = *page.split;
  if (split.current != 0 || split.index_main) return;
  split.index_main = true;
  put(page, "<main>\n");
}

void put_finding_counts(PageRenderer& page, std::size_t errors, std::size_t warnings) {
  put_number(page, static_cast<std::int64_t>(errors));
  put(page, errors == 1 ? " error, " : " errors, ");
  put_number(page, static_cast<std::int64_t>(warnings));
  put(page, warnings == 1 ? " warning" : " warnings");
}

// The index page's findings: the counts of all, a link to each page's
// summary with its counts, and the findings that are on no group page.
void put_split_findings(PageRenderer& page, const PageFindings& findings) {
  const SplitPlan& plan = *page.split->plan;
  put_findings_heading(page.out, findings);
  if (findings.found.empty()) return;
  put(page, "<ol class=\"finding-pages\">\n");
  for (std::uint32_t p = 1; p < plan.pages; ++p) {
    std::size_t first = plan.finding_starts[p];
    std::size_t count = plan.finding_starts[p + 1] - first;
    if (count == 0) continue;
    std::size_t errors = 0;
    for (std::size_t i = first; i < first + count; ++i) {
      if (rule_info(findings.found[plan.findings_by_page[i]].rule).error) ++errors;
    }
    put(page, "<li>");
    put_href_start(page, p);
    put(page, "findings\">");
    put(page, page_label(plan, *page.names, p));
    put(page, "</a>: ");
    put_finding_counts(page, errors, count - errors);
    put(page, "</li>\n");
  }
  put(page, "</ol>\n");
  if (plan.finding_starts[1] != 0) {
    put_findings_list_of(page.out, findings, plan.findings_by_page.data(), plan.finding_starts[1]);
  }
  put(page, "</nav>\n");
}

}  // namespace

void begin_split_pages(HtmlPage& model, SplitOutput& split, std::string_view title,
                       const SuiteNames& names, const PageFindings& findings) {
  PageRenderer& page = model.renderer;
  page.names = &names;
  page.ids.pool = &names.tests.pool;
  page.split = &split;
  split.title.assign(title.data(), title.size());
  split.current = 0;
  split.begun.assign(split.plan->pages, 0);
  split.begun[0] = 1;
  split.index_main = false;
  begin_findings(page, &findings);
  put_document_start(page, title);
  put(page, "<header>\n<h1>");
  put(page, title);
  put(page, "</h1>\n</header>\n");
  put_split_findings(page, findings);
  put_index(page.out, names.tests, &split.plan->entry_pages);
}

void end_split_pages(HtmlPage& model) {
  end_rows(model);
  PageRenderer& page = model.renderer;
  SplitOutput& split = *page.split;
  if (page.next_finding_element != kNoFindingLeft) {
    open_index_main(page);
    page.elements = kNoFindingLeft - 1;  // after every element, before "none left"
    put(page, "<div class=\"findings\">");
    put_markers(page, true);
    put(page, "</div>\n");
  }
  for (std::uint32_t p = 0; p < split.plan->pages; ++p) {
    if (split.begun[p] == 0) continue;
    switch_page(page, p);
    if (p != 0) {
      put(page, "</main>\n</body>\n</html>\n");
      continue;
    }
    if (!page.has_tests) {
      open_index_main(page);
      put(page, "<p class=\"no-tests\">This suite has no test case or test step.</p>\n");
    }
    put(page, split.index_main ? "</main>\n</body>\n</html>\n" : "</body>\n</html>\n");
  }
}

bool flush_page(HtmlPage& model) {
  return flush_sink(model.renderer.out);
}

void render_untitled_section(PageRenderer& page) {
  if (!ensure_section(page.ids)) return;
  if (page.split != nullptr) open_index_main(page);
  page.links = link_targets(page.names, page.ids);
  put(page, "<section class=\"untitled\" id=\"untitled\">\n");
}

void render_default_begin(PageRenderer& page) {
  ++page.tests_begun;
  begin_unnamed_default(page.ids);
  page.links = link_targets(page.names, page.ids);
}

void render_default_name(PageRenderer& page, std::string_view name) {
  begin_default_section(page.ids, name);
  page.links = link_targets(page.names, page.ids);
}

namespace {

// The markers of a heading's findings, on lines of their own after it.
void put_heading_markers(PageRenderer& page) {
  if (!marker_goes_here(page, false)) return;
  put(page, "<div class=\"findings\">");
  put_markers(page, false);
  put(page, "</div>\n");
}

void put_default_heading(PageRenderer& page, const Heading& heading) {
  put(page, "<section class=\"default\" id=\"");
  put(page, section_id(page.ids));
  put(page, "\">\n<h2>Default: ");
  put_escaped(page, heading.text);
  put(page, "</h2>\n");
  put_heading_markers(page);
  if (page.names != nullptr) put_default_referenced_by(page);
}

}  // namespace

void render_heading(PageRenderer& page, const Heading& heading) {
  if (page.split != nullptr) {
    switch_page(page, page_of_entry(*page.split->plan,
                                    heading.is_default ? page.tests_begun - 1 : page.tests_begun));
  }
  begin_page_element(page);
  if (heading.is_default) return put_default_heading(page, heading);
  // The first pass gave each test its section id already.
  if (page.names != nullptr && page.tests_begun < page.names->tests.size()) {
    begin_known_section(page.ids, page.names->tests, page.tests_begun);
  } else {
    begin_test_section(page.ids, heading.kind, heading.text);
  }
  ++page.tests_begun;
  page.links = link_targets(page.names, page.ids);
  page.has_tests = true;
  bool is_case = heading.kind == TestKind::test_case;
  put(page, is_case ? "<section class=\"test-case\" id=\"" : "<section class=\"test-step\" id=\"");
  put(page, section_id(page.ids));
  put(page, is_case ? "\">\n<h2>Test Case: " : "\">\n<h2>Test Step: ");
  put_escaped(page, heading.text);
  // An empty element would be dropped by some readers: an empty line adds
  // nothing to the heading's line.
  if (heading.has_tail && !heading.tail.empty()) {
    put(page, "<span class=\"heading-cntd\">");
    put_escaped(page, heading.tail);
    put(page, "</span>");
  }
  put(page, "</h2>\n");
  put_heading_markers(page);
  if (!is_case && page.names != nullptr) put_step_attached_by(page);
}

void render_heading_line(PageRenderer& page, int level, std::string_view text) {
  put(page, "<p class=\"heading-cntd\" data-level=\"");
  put_number(page, level);
  put(page, "\">");
  put_escaped(page, text);
  put(page, "</p>\n");
}

void render_test_header(PageRenderer& page, const Heading& heading) {
  put(page, "<dl class=\"test-header\">\n");
  if (!heading.purpose.empty()) {
    put(page, "<dt>Purpose</dt><dd class=\"purpose\">");
    put_purpose(page, heading.purpose);
    put(page, "</dd>\n");
  }
  if (!heading.group.empty()) {
    put(page, "<dt>Group</dt><dd class=\"group\">");
    put_escaped(page, heading.group);
    put(page, "</dd>\n");
  }
  if (!heading.defaults.empty()) {
    put(page, "<dt>Defaults</dt><dd class=\"defaults\">");
    put_defaults(page, heading.defaults);
    if (has_findings(page)) put_markers(page, true);
    put(page, "</dd>\n");
  }
  put(page, "</dl>\n");
}

void render_table(PageRenderer& page) {
  put(page, kTableStart);
}

void render_row(PageRenderer& page, const Row& row) {
  switch (row.kind) {
    case RowKind::statement:
      return put_statement(page, row);
    case RowKind::header:
      return put_header(page, row);
    case RowKind::stray_continuation:
      return put_stray_continuation(page, row);
    case RowKind::late_continuation:
      return put_stray(page, "cntd", {}, view_of(row.text));
    case RowKind::stray_constraint:
      return put_stray(page, "constraint", {}, view_of(row.text));
    case RowKind::stray_verdict:
      return put_stray(page, "verdict", verdict_classes(view_of(row.text)), view_of(row.text));
    case RowKind::scope:
      return render_scope(page);
  }
}

// A statement row as the walk hands it: its start and text now, in place
// with one room check when its text has no link, as put_statement writes
// them; its continuation lines as they come; the rest when it ends.
void render_statement_start(PageRenderer& page, std::int64_t number, std::string_view label,
                            int level, std::string_view text) {
  count_row(page, number);
  begin_page_element(page);
  Sink& out = page.out;
  if (may_link(page.links, text)) {
    TextLink text_link;
    if (first_link(page.links, text, true, text_link.search, text_link.link)) {
      std::size_t head = most_head_size(page, label.size());
      if (head > out.capacity - out.used) flush_sink(out);
      if (head > out.capacity - out.used) {
        put_row_start_plain(page, number, level, label);
      } else {
        char* p = row_start_into(out.buffer.get() + out.used, page, number, level, label);
        out.used = static_cast<std::size_t>(p - out.buffer.get());
      }
      return put_linked(page, text, text_link.link, text_link.search);
    }
  }
  std::size_t most = most_head_size(page, label.size()) + kEscapeRoomPerByte * text.size();
  if (most > out.capacity - out.used) flush_sink(out);
  if (most > out.capacity - out.used) {
    put_row_start_plain(page, number, level, label);
    return put_escaped(page, text);
  }
  char* p = row_start_into(out.buffer.get() + out.used, page, number, level, label);
  out.used = static_cast<std::size_t>(escape_into(p, text) - out.buffer.get());
}

void render_statement_continuation(PageRenderer& page, std::string_view text) {
  put(page, "<div class=\"cntd\">");
  put_behaviour(page, text, false);
  put(page, "</div>");
}

void render_statement_end(PageRenderer& page, const Row& row) {
  put_statement_end(page, row);
}

void render_scope(PageRenderer& page) {
  if (begin_test_scope(page.ids)) page.links = link_targets(page.names, page.ids);
}

void render_section_end(PageRenderer& page, bool had_table) {
  if (had_table) put(page, "</tbody>\n</table>\n");
  put(page, "</section>\n");
  page.ids.in_section = false;
}

}  // namespace kestrafon
