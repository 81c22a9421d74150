#include "html_names.h"

#include <array>
#include <cstring>
#include <utility>

#include "html_id_form.h"
#include "html_text.h"
#include "sink.h"

namespace kestrafon {

namespace {

// Where a name ends: blanks and control characters, and the punctuation
// that follows a name in a statement (parameter lists, qualifiers). The
// rule; name_of reads it from kEndsName, made from it.
constexpr bool ends_name_rule(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte <= 0x20 || byte == 0x7F) return true;
  switch (c) {
    case '(':
    case ')':
    case '[':
    case ']':
    case ',':
    case ';':
      return true;
    default:
      return false;
  }
}

constexpr std::array<bool, 256> make_ends_name() {
  std::array<bool, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    table[byte] = ends_name_rule(static_cast<char>(byte));
  }
  return table;
}

constexpr std::array<bool, 256> kEndsName = make_ends_name();

bool ends_name(char c) {
  return kEndsName[static_cast<unsigned char>(c)];
}

// Letters, digits and '_': a "GOTO" inside such a word is no GOTO.
bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

// The decimal digits of `n`, as std::to_string writes them, without its
// temporary string.
void append_number(std::string& out, std::int64_t n) {
  DigitBuffer buffer;
  out.append(decimal_digits(n, buffer));
}

// Ids longer than this get their room reserved; the parts after a section's
// id (".n", ".p", ".r" and their numbers) take at most this room.
constexpr std::size_t kLongId = 64;
constexpr std::size_t kIdSuffixRoom = 48;

void set_row_id_prefix(PageIds& ids) {
  ids.row_id_prefix.resize(ids.section_id_size);
  if (ids.round > 1) {
    ids.row_id_prefix += ".p";
    append_number(ids.row_id_prefix, ids.round);
  }
  ids.row_id_prefix += ".r";
}

void start_section(PageIds& ids, std::string id) {
  ids.in_section = true;
  ++ids.section;
  ++ids.scope;
  ids.section_id_size = id.size();
  ids.row_id_prefix = std::move(id);
  ids.last_number = 0;
  ids.round = 1;
  ids.headers = 0;
  set_row_id_prefix(ids);
}

// The first "->" at or after `from`, or npos.
std::size_t find_arrow(std::string_view text, std::size_t from) {
  while (from + 1 < text.size()) {
    const void* dash = std::memchr(text.data() + from, '-', text.size() - from - 1);
    if (dash == nullptr) return std::string_view::npos;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(dash) - text.data());
    if (text[at + 1] == '>') return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

// The first word "GOTO" followed by a blank at or after `from`, or npos.
std::size_t find_goto_word(std::string_view text, std::size_t from) {
  while (from + 5 <= text.size()) {
    const void* g = std::memchr(text.data() + from, 'G', text.size() - from - 4);
    if (g == nullptr) return std::string_view::npos;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(g) - text.data());
    if (text.compare(at, 4, "GOTO") == 0 && is_blank(text[at + 4]) &&
        (at == 0 || !is_word_byte(text[at - 1]))) {
      return at;
    }
    from = at + 1;
  }
  return std::string_view::npos;
}

#if !defined(__SSE2__)
// True when one of the 8 bytes of `word` is `byte`.
bool has_byte(std::uint64_t word, char byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(byte));
  return ((x - kOnes) & ~x & kHighs) != 0;
}
#endif

// Where an id's probes begin: the hash spread by the run's odd factor, its
// middle bits taken.
std::size_t id_slot(std::uint64_t hash, std::size_t mask) {
  return static_cast<std::size_t>((hash * name_hash_key().spread) >> 24) & mask;
}

// Twice the slots, the ids moved over by their kept hashes.
void grow(IdCounts& table) {
  std::size_t size = table.ids.empty() ? 64 : 2 * table.ids.size();
  std::vector<std::string> ids(size);
  std::vector<std::uint64_t> hashes(size);
  std::vector<int> counts(size, 0);
  for (std::size_t i = 0; i < table.ids.size(); ++i) {
    if (table.counts[i] == 0) continue;
    std::size_t at = id_slot(table.hashes[i], size - 1);
    while (counts[at] != 0) at = (at + 1) & (size - 1);
    ids[at] = std::move(table.ids[i]);
    hashes[at] = table.hashes[i];
    counts[at] = table.counts[i];
  }
  table.ids = std::move(ids);
  table.hashes = std::move(hashes);
  table.counts = std::move(counts);
}

}  // namespace

int count_id(IdCounts& table, const std::string& id) {
  if (2 * (table.used + 1) > table.ids.size()) grow(table);
  std::size_t mask = table.ids.size() - 1;
  std::uint64_t hash = name_hash(id);
  for (std::size_t at = id_slot(hash, mask);; at = (at + 1) & mask) {
    if (table.counts[at] == 0) {
      table.ids[at] = id;
      table.hashes[at] = hash;
      table.counts[at] = 1;
      ++table.used;
      return 1;
    }
    if (table.hashes[at] == hash && table.ids[at] == id) return ++table.counts[at];
  }
}

#if !defined(__SSE2__)
std::size_t find_link_mark(std::string_view text, std::size_t from) {
  const char* p = text.data() + from;
  const char* end = text.data() + text.size();
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (has_byte(word, '-') || has_byte(word, 'G') || has_byte(word, '+')) break;
    p += 8;
  }
  return find_link_mark_plain(text, static_cast<std::size_t>(p - text.data()));
}
#endif

std::size_t find_link_mark_plain(std::string_view text, std::size_t from) {
  for (std::size_t at = from; at < text.size(); ++at) {
    if (text[at] == '-' || text[at] == 'G' || text[at] == '+') return at;
  }
  return std::string_view::npos;
}

std::string_view test_name(std::string_view id_text) {
  std::size_t paren = id_text.find('(');
  if (paren != std::string_view::npos) return id_text.substr(0, paren);
  if (!id_text.empty() && id_text.back() == '\n') id_text.remove_suffix(1);
  return id_text;
}

void begin_test_section(PageIds& ids, TestKind kind, std::string_view id_text) {
  std::string_view name = test_name(id_text);
  std::string id = kind == TestKind::test_case ? "case-" : "step-";
  // A long name's id gets room for itself and the parts a row's id adds, so
  // that it is made without a copy to grow into.
  if (name.size() > kLongId) id.reserve(5 + id_part_size(name) + kIdSuffixRoom);
  append_id_part(id, name);
  int count = count_id(ids.ids_given, id);
  if (count > 1) {
    id += ".n";
    append_number(id, count);
  }
  start_section(ids, std::move(id));
}

namespace {

void begin_counted_section(PageIds& ids, std::string id) {
  int count = count_id(ids.ids_given, id);
  if (count > 1) {
    id += ".n";
    append_number(id, count);
  }
  start_section(ids, std::move(id));
}

}  // namespace

void begin_unnamed_default(PageIds& ids) {
  begin_counted_section(ids, "default");
}

void begin_default_section(PageIds& ids, std::string_view name) {
  std::string id = "default-";
  append_id_part(id, test_name(name));
  begin_counted_section(ids, std::move(id));
}

void begin_known_section(PageIds& ids, const std::string& id) {
  std::string copy;
  if (id.size() > kLongId) copy.reserve(id.size() + kIdSuffixRoom);
  copy = id;
  start_section(ids, std::move(copy));
}

bool begin_test_scope(PageIds& ids) {
  if (!ids.in_section) return false;  // the section that begins takes a scope of its own
  ++ids.scope;
  return true;
}

bool ensure_section(PageIds& ids) {
  if (ids.in_section) return false;
  start_section(ids, "untitled");
  return true;
}

void append_next_header_id(PageIds& ids, std::string& out) {
  out += section_id(ids);
  out += ".h";
  append_number(out, ++ids.headers);
}

void count_statement_row(PageIds& ids, std::int64_t number) {
  if (number <= ids.last_number) {
    ++ids.round;
    set_row_id_prefix(ids);
  }
  ids.last_number = number;
}

std::string_view name_of(std::string_view text) {
  std::size_t start = skip_blanks(text, 0);
  std::size_t end = start;
  while (end < text.size() && !ends_name(text[end])) ++end;
  return text.substr(start, end - start);
}

LinkTargets link_targets(const SuiteNames* names, const PageIds& ids) {
  LinkTargets targets;
  if (names == nullptr) return targets;
  if (!names->steps.entries.empty()) targets.steps = &names->steps;
  targets.scope = ids.scope;
  unsigned char defined =
      ids.scope >= 1 && ids.scope <= names->scopes.size() ? names->scopes[ids.scope - 1] : 0;
  if ((defined & kScopeTrees) != 0) targets.trees = &names->trees;
  if ((defined & kScopeLabels) != 0) targets.labels = &names->labels;
  return targets;
}

namespace {

// The end of the name that begins at `start`.
std::size_t name_end(std::string_view text, std::size_t start) {
  while (start < text.size() && !ends_name(text[start])) ++start;
  return start;
}

// The attach at the text's start, if its name is defined.
bool attach_link(const LinkTargets& targets, std::string_view text, Link& link) {
  std::size_t at = skip_blanks(text, 0);
  if (at == text.size() || text[at] != '+') return false;
  if (targets.trees == nullptr && targets.steps == nullptr) return false;
  std::size_t start = skip_blanks(text, at + 1);
  std::string_view name = text.substr(start, name_end(text, start) - start);
  if (name.empty()) return false;
  std::uint64_t hash = name_hash(name);
  // The scope's own local tree comes before a test step of the same name.
  const std::string* id =
      targets.trees == nullptr ? nullptr : find_name(*targets.trees, targets.scope, name, hash);
  if (id == nullptr && targets.steps != nullptr) {
    const std::string* const* step = find_name(*targets.steps, 0, name, hash);
    if (step != nullptr) id = *step;
  }
  if (id == nullptr) return false;
  link = {start, name.size(), id};
  return true;
}

// Of the names that end at `end` and begin at `start` or right after a "->"
// inside [start, end), the first that the scope's labels define: their
// hashes made in one walk back from `end`, a byte a step.
bool first_defined_suffix(const LinkTargets& targets, std::string_view text, std::size_t start,
                          std::size_t end, Link& link) {
  const NameHashKey& key = name_hash_key();
  std::uint64_t hash = 0;
  bool found = false;
  for (std::size_t at = end; at-- > start;) {
    hash = hash_prepend(key, hash, text[at]);
    if (at != start && (at < start + 2 || text[at - 1] != '>' || text[at - 2] != '-')) continue;
    const std::string* id =
        find_name(*targets.labels, targets.scope, text.substr(at, end - at), hash);
    if (id != nullptr) {
      link = {at, end - at, id};
      found = true;
    }
  }
  return found;
}

}  // namespace

bool first_link(const LinkTargets& targets, std::string_view text, bool may_attach,
                LinkSearch& search, Link& link) {
  search = LinkSearch{};
  search.text = text;
  if (may_attach && attach_link(targets, text, link)) {
    search.from = link.start + link.size;
    return true;
  }
  return next_link(targets, search, link);
}

bool next_link(const LinkTargets& targets, LinkSearch& search, Link& link) {
  if (targets.labels == nullptr) return false;
  std::string_view text = search.text;
  constexpr std::size_t npos = std::string_view::npos;
  for (;;) {
    // Each kind of mark is searched for again only once the search has
    // passed the one found: no byte is searched twice.
    if (!search.searched || (search.arrow != npos && search.arrow < search.from)) {
      search.arrow = find_arrow(text, search.from);
    }
    if (!search.searched || (search.word != npos && search.word < search.from)) {
      search.word = find_goto_word(text, search.from);
    }
    search.searched = true;
    if (search.arrow == npos && search.word == npos) return false;
    std::size_t mark_end = search.arrow < search.word ? search.arrow + 2 : search.word + 4;
    std::size_t start = skip_blanks(text, mark_end);
    std::size_t end = name_end(text, start);
    if (end > start && first_defined_suffix(targets, text, start, end, link)) {
      search.from = end;
      return true;
    }
    // Every "->" inside the run was tried with it; a mark not tried yet
    // ends where the run ends at the earliest (a "GOTO" its last word).
    search.from = end >= mark_end + 4 ? end - 4 : mark_end;
  }
}

std::vector<Link> links_plain(const LinkTargets& targets, std::string_view text, bool may_attach) {
  std::vector<Link> links;
  Link link;
  std::size_t from = 0;
  if (may_attach && attach_link(targets, text, link)) {
    links.push_back(link);
    from = link.start + link.size;
  }
  if (targets.labels == nullptr) return links;
  for (;;) {
    std::size_t arrow = find_arrow(text, from);
    std::size_t word = find_goto_word(text, from);
    if (arrow == std::string_view::npos && word == std::string_view::npos) return links;
    std::size_t mark_end = arrow < word ? arrow + 2 : word + 4;
    std::string_view name = name_of(text.substr(mark_end));
    auto start = static_cast<std::size_t>(name.data() - text.data());
    const std::string* id =
        name.empty() ? nullptr : find_name(*targets.labels, targets.scope, name, name_hash(name));
    if (id == nullptr) {
      from = mark_end;
      continue;
    }
    links.push_back({start, name.size(), id});
    from = start + name.size();
  }
}

}  // namespace kestrafon
