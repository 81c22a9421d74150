#include "html_names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "html_id_form.h"
#include "html_text.h"
#include "references.h"
#include "sink.h"

namespace kestrafon {

namespace {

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

// A section begins whose id `row_id_prefix` holds.
void start_section_in_place(PageIds& ids) {
  ids.in_section = true;
  ++ids.section;
  ++ids.scope;
  ids.section_id_size = ids.row_id_prefix.size();
  ids.last_number = 0;
  ids.round = 1;
  ids.headers = 0;
  set_row_id_prefix(ids);
}

void start_section(PageIds& ids, std::string id) {
  ids.row_id_prefix = std::move(id);
  start_section_in_place(ids);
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

namespace {

// The part of a section's id for `name` (html_id_form.h): a long name's
// number is the one the first pass gave it, else one after those.
void append_name_part(PageIds& ids, std::string& id, std::string_view name) {
  if (!has_long_id_form(name)) return append_id_part(id, name);
  name = trim_blanks(name);
  std::uint32_t number = 0;
  std::uint32_t pooled = 0;
  if (ids.pool != nullptr) {
    if (find_pooled(*ids.pool, name, name_hash(name), number)) {
      return append_section_id_part(id, name, number);
    }
    pooled = static_cast<std::uint32_t>(ids.pool->ends.size());
  }
  append_section_id_part(id, name, pooled + pool_name(ids.own_names, name));
}

}  // namespace

void begin_test_section(PageIds& ids, TestKind kind, std::string_view id_text) {
  std::string_view name = test_name(id_text);
  std::string id = kind == TestKind::test_case ? "case-" : "step-";
  // A long name's id gets room for itself and the parts a row's id adds, so
  // that it is made without a copy to grow into.
  if (name.size() > kLongId) id.reserve(5 + kLongIdForm + kIdSuffixRoom);
  append_name_part(ids, id, name);
  int count = count_id(ids.ids_given, id);
  if (count > 1) {
    id += ".n";
    append_number(id, count);
  }
  start_section(ids, std::move(id));
}

namespace {

int begin_counted_section(PageIds& ids, std::string id) {
  int count = count_id(ids.ids_given, id);
  if (count > 1) {
    id += ".n";
    append_number(id, count);
  }
  start_section(ids, std::move(id));
  return count;
}

}  // namespace

int begin_unnamed_default(PageIds& ids) {
  ids.default_named = false;
  return begin_counted_section(ids, "default");
}

int begin_default_section(PageIds& ids, std::string_view name) {
  std::string_view defined = defined_test_name(name);
  if (ids.default_named || defined.empty()) return 0;
  ids.default_named = true;
  std::string id = "default-";
  append_name_part(ids, id, defined);
  return begin_counted_section(ids, std::move(id));
}

void begin_known_section(PageIds& ids, const std::string& id) {
  std::string copy;
  if (id.size() > kLongId) copy.reserve(id.size() + kIdSuffixRoom);
  copy = id;
  start_section(ids, std::move(copy));
}

void append_test_section_id(const IndexList& index, std::size_t at, std::string& out) {
  std::string_view name = index_name(index, at);
  std::uint32_t kind = index.entries[at].count_and_kind & ((1U << kIndexKindBits) - 1);
  if ((kind & kIndexDefault) == 0) {
    out += kind == kIndexStep ? "step-" : "case-";
    append_section_id_part(out, name, index.entries[at].name);
  } else if ((kind & kIndexNamed) == 0) {
    out += "default";
  } else {
    out += "default-";
    append_section_id_part(out, name, index.entries[at].name);
  }
  std::uint32_t count = index.entries[at].count_and_kind >> kIndexKindBits;
  if (count > 1) {
    out += ".n";
    append_number(out, count);
  }
}

void begin_section_counts(PageIds& ids) {
  ids.row_id_prefix.clear();
  start_section_in_place(ids);
}

void begin_known_section(PageIds& ids, const IndexList& index, std::size_t at) {
  std::string& id = ids.row_id_prefix;
  id.clear();
  std::string_view name = index_name(index, at);
  // Room for the parts a row's id adds, as begin_test_section gives it.
  if (name.size() > kLongId) id.reserve(5 + kLongIdForm + kIdSuffixRoom);
  append_test_section_id(index, at, id);
  start_section_in_place(ids);
}

IndexEntry IndexList::operator[](std::size_t at) const {
  IndexEntry entry{index_kind(*this, at), index_is_default(*this, at),
                   std::string(index_name(*this, at)), std::string()};
  append_test_section_id(*this, at, entry.id);
  return entry;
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

LinkTargets link_targets(const SuiteNames* names, const PageIds& ids) {
  LinkTargets targets;
  if (names == nullptr) return targets;
  targets.suite = names;
  targets.scope = ids.scope;
  unsigned char defined =
      ids.scope >= 1 && ids.scope <= names->scopes.size() ? names->scopes[ids.scope - 1] : 0;
  if (names->tests.has_named_steps) defined |= kScopeSteps;
  targets.defined = defined;
  return targets;
}

namespace {

// The section id of the section scope `scope` stands in.
std::string section_id_of_scope(const SuiteNames& names, std::uint32_t scope) {
  std::uint32_t test = names.scope_tests[scope - 1];
  if (test == 0) return "untitled";
  std::string id;
  append_test_section_id(names.tests, test - 1, id);
  return id;
}

// The id of a local tree's or label's target, made on its first link.
const std::string& made_target_id(const SuiteNames& names, const TargetTable& table,
                                  std::uint32_t group, const NamedTarget& target, bool is_tree) {
  // Nothing below adds a made target before `made` is set.
  std::uint32_t& made = made_place(table, names.tests.pool, group, target.name);
  if (made != 0) return names.made_ids[made - 1];
  std::string id = section_id_of_scope(names, group);
  TargetRow row = target_row(table, target);
  if (is_tree) {
    id += ".h";
  } else {
    if (row.round > 1) {
      id += ".p";
      append_number(id, row.round);
    }
    id += ".r";
  }
  append_number(id, row.number);
  names.made_ids.push_back(std::move(id));
  made = static_cast<std::uint32_t>(names.made_ids.size());
  return names.made_ids.back();
}

// The id of the local tree or label of pool name `number` in the targets'
// scope, or null.
const std::string* suite_target_id(const LinkTargets& targets, bool is_tree, std::uint32_t number) {
  const SuiteNames& names = *targets.suite;
  const TargetTable& table = is_tree ? names.trees : names.labels;
  auto group = static_cast<std::uint32_t>(targets.scope);
  const NamedTarget* target = find_target(table, names.tests.pool, group, number);
  return target == nullptr ? nullptr : &made_target_id(names, table, group, *target, is_tree);
}

// The section id of the first test step of pool name `number`, or null.
const std::string* suite_step_id(const SuiteNames& names, std::string_view name,
                                 std::uint32_t number) {
  const IndexList& index = names.tests;
  if (name.empty() || number >= index.uses.size() || index.uses[number].steps == 0) return nullptr;
  const NameUses& uses = index.uses[number];
  if (uses.step_id == 0) {
    std::string id = "step-";
    append_section_id_part(id, name, number);
    names.made_ids.push_back(std::move(id));
    uses.step_id = static_cast<std::uint32_t>(names.made_ids.size());
  }
  return &names.made_ids[uses.step_id - 1];
}

}  // namespace

namespace {

// The key of an attach's target, or 0 when its name is undefined.
std::uint64_t attach_target_key(const SuiteNames& names, const AttachRow& attach) {
  const NamedTarget* tree = find_target(names.trees, names.tests.pool, attach.scope, attach.name);
  if (tree != nullptr) return attach_tree_key(attach.scope, target_row(names.trees, *tree).number);
  const IndexList& index = names.tests;
  if (attach.name >= index.uses.size() || index.uses[attach.name].steps == 0) return 0;
  if (pooled_name(index.pool, attach.name).empty()) return 0;
  return kAttachStepKey | attach.name;
}

}  // namespace

void resolve_attaches(SuiteNames& names) {
  names.attached_by.clear();
  for (std::size_t i = 0; i < names.attaches.size(); ++i) {
    std::uint64_t key = attach_target_key(names, names.attaches[i]);
    if (key != 0) names.attached_by.emplace_back(key, static_cast<std::uint32_t>(i));
  }
  // Ordered by key, and by place within one key: suite order.
  std::sort(names.attached_by.begin(), names.attached_by.end());
  auto& uses = names.default_uses;
  std::sort(uses.begin(), uses.end());
  uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
}

namespace {

// The range [first, last) of the pairs of `all` (sorted) whose key is `key`.
template <class Key>
std::pair<std::size_t, std::size_t> range_of(const std::vector<std::pair<Key, std::uint32_t>>& all,
                                             Key key) {
  auto first = std::lower_bound(all.begin(), all.end(), std::make_pair(key, std::uint32_t{0}));
  auto last = first;
  while (last != all.end() && last->first == key) ++last;
  return {static_cast<std::size_t>(first - all.begin()),
          static_cast<std::size_t>(last - all.begin())};
}

}  // namespace

std::pair<std::size_t, std::size_t> default_uses_of(const SuiteNames& names, std::uint32_t name) {
  return range_of(names.default_uses, name);
}

std::pair<std::size_t, std::size_t> attaches_of(const SuiteNames& names, std::uint64_t key) {
  return range_of(names.attached_by, key);
}

std::string attach_row_id(const SuiteNames& names, const AttachRow& attach) {
  std::string id = section_id_of_scope(names, attach.scope);
  if (attach.round > 1) {
    id += ".p";
    append_number(id, attach.round);
  }
  id += ".r";
  append_number(id, attach.number);
  return id;
}

std::string_view attach_test_name(const SuiteNames& names, const AttachRow& attach) {
  std::uint32_t test = names.scope_tests[attach.scope - 1];
  if (test == 0) return "untitled";
  return index_name(names.tests, test - 1);
}

const std::string* default_target_id(const SuiteNames& names, std::string_view name) {
  std::uint32_t number = 0;
  if (name.empty() || !find_pooled(names.tests.pool, name, name_hash(name), number)) return nullptr;
  const IndexList& index = names.tests;
  auto table = index.defaults.find(number);
  if (table == index.defaults.end()) return suite_step_id(names, name, number);
  if ((table->second & kMadeDefaultId) == 0) {
    std::string id;
    append_test_section_id(index, table->second, id);
    names.made_ids.push_back(std::move(id));
    table->second = kMadeDefaultId | static_cast<std::uint32_t>(names.made_ids.size() - 1);
  }
  return &names.made_ids[table->second & ~kMadeDefaultId];
}

namespace {

const std::string* label_id(const LinkTargets& targets, std::string_view name, std::uint64_t hash) {
  if (targets.suite == nullptr) return find_name(*targets.labels, targets.scope, name, hash);
  std::uint32_t number = 0;
  if (!find_pooled(targets.suite->tests.pool, name, hash, number)) return nullptr;
  return suite_target_id(targets, false, number);
}

// What an attach of `name` links to: the scope's own local tree comes
// before a test step of the same name. In the suite's tables the name is
// looked up in the pool once.
const std::string* attach_id(const LinkTargets& targets, std::string_view name,
                             std::uint64_t hash) {
  const std::string* id = nullptr;
  if (targets.suite != nullptr) {
    std::uint32_t number = 0;
    if (!find_pooled(targets.suite->tests.pool, name, hash, number)) return nullptr;
    if ((targets.defined & kScopeTrees) != 0) id = suite_target_id(targets, true, number);
    if (id == nullptr && (targets.defined & kScopeSteps) != 0) {
      id = suite_step_id(*targets.suite, name, number);
    }
    return id;
  }
  if (targets.trees != nullptr) id = find_name(*targets.trees, targets.scope, name, hash);
  if (id == nullptr && targets.steps != nullptr) {
    const std::string* const* step = find_name(*targets.steps, 0, name, hash);
    if (step != nullptr) id = *step;
  }
  return id;
}

}  // namespace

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
  if (!may_attach_to(targets)) return false;
  std::size_t start = skip_blanks(text, at + 1);
  std::string_view name = text.substr(start, name_end(text, start) - start);
  if (name.empty()) return false;
  std::uint64_t hash = name_hash(name);
  const std::string* id = attach_id(targets, name, hash);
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
    const std::string* id = label_id(targets, text.substr(at, end - at), hash);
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
  if (!has_labels(targets)) return false;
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
  if (!has_labels(targets)) return links;
  for (;;) {
    std::size_t arrow = find_arrow(text, from);
    std::size_t word = find_goto_word(text, from);
    if (arrow == std::string_view::npos && word == std::string_view::npos) return links;
    std::size_t mark_end = arrow < word ? arrow + 2 : word + 4;
    std::string_view name = first_name(text.substr(mark_end));
    auto start = static_cast<std::size_t>(name.data() - text.data());
    const std::string* id = name.empty() ? nullptr : label_id(targets, name, name_hash(name));
    if (id == nullptr) {
      from = mark_end;
      continue;
    }
    links.push_back({start, name.size(), id});
    from = start + name.size();
  }
}

}  // namespace kestrafon
