#include "html_names.h"

#include <array>
#include <cstring>
#include <utility>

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

void set_row_id_prefix(PageIds& ids) {
  ids.row_id_prefix = ids.section_id;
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
  ids.section_id = std::move(id);
  ids.last_number = 0;
  ids.round = 1;
  ids.headers = 0;
  set_row_id_prefix(ids);
}

const std::string* find_name(const NameMap* map, std::string_view name) {
  if (map == nullptr || name.empty()) return nullptr;
  auto it = map->find(name);
  return it == map->end() ? nullptr : &it->second;
}

const std::string* find_name(const std::unordered_map<std::string_view, const std::string*>* map,
                             std::string_view name) {
  if (map == nullptr || name.empty()) return nullptr;
  auto it = map->find(name);
  return it == map->end() ? nullptr : it->second;
}

// The name after `at` (blanks skipped) as a link to `map`'s entry.
template <class Map>
bool link_name_at(const Map* map, std::string_view text, std::size_t at, Link& link) {
  at = skip_blanks(text, at);
  std::string_view name = name_of(text.substr(at));
  const std::string* id = find_name(map, name);
  if (id == nullptr) return false;
  link = {at, name.size(), id};
  return true;
}

bool link_attach(const LinkTargets& targets, std::string_view text, Link& link) {
  std::size_t at = skip_blanks(text, 0);
  if (at == text.size() || text[at] != '+') return false;
  // The test's own local tree comes before a test step of the same name.
  return link_name_at(targets.trees, text, at + 1, link) ||
         link_name_at(targets.steps, text, at + 1, link);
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

// Twice the slots, the ids moved over by their kept hashes.
void grow(IdCounts& table) {
  std::size_t size = table.ids.empty() ? 64 : 2 * table.ids.size();
  std::vector<std::string> ids(size);
  std::vector<std::size_t> hashes(size);
  std::vector<int> counts(size, 0);
  for (std::size_t i = 0; i < table.ids.size(); ++i) {
    if (table.counts[i] == 0) continue;
    std::size_t at = table.hashes[i] & (size - 1);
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
  std::size_t hash = std::hash<std::string_view>()(id);
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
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
  std::string id = kind == TestKind::test_case ? "case-" : "step-";
  append_id_part(id, test_name(id_text));
  int count = count_id(ids.ids_given, id);
  if (count > 1) {
    id += ".n";
    append_number(id, count);
  }
  start_section(ids, std::move(id));
}

void begin_known_section(PageIds& ids, const std::string& id) {
  start_section(ids, id);
}

bool ensure_section(PageIds& ids) {
  if (ids.in_section) return false;
  start_section(ids, "untitled");
  return true;
}

void append_next_header_id(PageIds& ids, std::string& out) {
  out += ids.section_id;
  out += ".h";
  append_number(out, ++ids.headers);
}

void count_statement_row(PageIds& ids, std::int64_t number) {
  if (number <= ids.last_number) {
    ++ids.round;
    ++ids.scope;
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
  if (!names->steps.empty()) targets.steps = &names->steps;
  if (ids.section >= 1 && ids.section <= names->trees.size() &&
      !names->trees[ids.section - 1].empty()) {
    targets.trees = &names->trees[ids.section - 1];
  }
  if (ids.scope >= 1 && ids.scope <= names->labels.size() &&
      !names->labels[ids.scope - 1].empty()) {
    targets.labels = &names->labels[ids.scope - 1];
  }
  return targets;
}

bool find_link(const LinkTargets& targets, std::string_view text, std::size_t from, bool may_attach,
               Link& link) {
  if (may_attach && from == 0 && link_attach(targets, text, link)) return true;
  if (targets.labels == nullptr) return false;
  // Most texts have no byte that may begin a label link: the searches
  // below start at the first one.
  from = find_link_mark(text, from);
  if (from == std::string_view::npos) return false;
  std::size_t arrow = find_arrow(text, from);
  std::size_t word = find_goto_word(text, from);
  while (arrow != std::string_view::npos || word != std::string_view::npos) {
    if (arrow < word) {
      if (link_name_at(targets.labels, text, arrow + 2, link)) return true;
      arrow = find_arrow(text, arrow + 2);
    } else {
      if (link_name_at(targets.labels, text, word + 5, link)) return true;
      word = find_goto_word(text, word + 4);
    }
  }
  return false;
}

void write_heading(NameCollector& out, TestKind kind, std::string_view text) {
  begin_test_section(out.ids, kind, text);
  SuiteNames& names = out.names;
  names.trees.resize(out.ids.section);
  names.labels.resize(out.ids.scope);
  std::string_view name = trim_blanks(test_name(text));
  const IndexEntry& entry =
      names.tests.emplace_back(IndexEntry{kind, std::string(name), out.ids.section_id});
  if (kind == TestKind::test_step) {
    // The first definition of a name is the one attached.
    std::string_view key = name_of(entry.name);
    if (!key.empty()) names.steps.emplace(key, &entry.id);
  }
}

void write_header_row(NameCollector& out, std::string_view text) {
  if (ensure_section(out.ids)) {
    out.names.trees.resize(out.ids.section);
    out.names.labels.resize(out.ids.scope);
  }
  std::string id;
  append_next_header_id(out.ids, id);
  std::string_view name = name_of(text);
  NameMap& trees = out.names.trees[out.ids.section - 1];
  if (!name.empty() && trees.find(name) == trees.end()) trees.emplace(std::string(name), id);
}

void collect_statement_row(NameCollector& out, std::int64_t number, std::string_view label) {
  bool new_section = ensure_section(out.ids);
  std::size_t scope = out.ids.scope;
  count_statement_row(out.ids, number);
  if (new_section || out.ids.scope != scope) out.names.labels.resize(out.ids.scope);
  if (new_section) out.names.trees.resize(out.ids.section);
  std::string_view name = name_of(label);
  if (name.empty()) return;
  NameMap& labels = out.names.labels[out.ids.scope - 1];
  if (labels.find(name) != labels.end()) return;  // a label's first row is its target
  std::string id = out.ids.row_id_prefix;
  append_number(id, number);
  labels.emplace(std::string(name), std::move(id));
}

}  // namespace kestrafon
