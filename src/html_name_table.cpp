/*
 * Turns names into small numbers and keeps, for each pair of a group and a name, the row where
 * that target stands. pool_name stores a name once and gives it a number, and the target functions
 * take that number and read the name's hash from the same pool, so a name has to be pooled before
 * it is used with them. Targets arrive group by group: the last group stays open and unsorted, and
 * the first target of another group sorts and closes it. The slot tables of the pool, the open
 * group and the made places share one scheme: open addressing through grow_slots, with an entry's
 * index plus one in its slot and 0 for a free slot.
 */
#include "html_name_table.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <utility>

namespace kestrafon {

namespace {

// A step of splitmix64: spreads a counter's bits over a whole word.
std::uint64_t mixed(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Three words from the system's random source; should it fail (a system
// without one), from the clock and an address, so that the run is still
// keyed.
void draw_words(std::uint64_t (&words)[3]) {
  try {
    std::random_device source;
    // Two draws make one word, the first as its upper 32 bits.
    for (std::uint64_t& word : words) word = (std::uint64_t{source()} << 32) ^ source();
  } catch (...) {
    static int anchor;
    std::uint64_t state =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&anchor));
    // Starts again from the first word, so a source that throws midway leaves no mix of drawn and
    // computed words.
    for (std::uint64_t& word : words) word = mixed(state);
  }
}

NameHashKey draw_key() {
  std::uint64_t words[3];
  draw_words(words);
  NameHashKey key{};
  // The remainder is 0 to kHashPrime - 4, so the point lies between 2 and kHashPrime - 2.
  key.point = 2 + words[0] % (kHashPrime - 3);  // neither 0 nor 1 nor -1
  key.group = words[1] | 1U;
  key.spread = words[2] | 1U;
  key.point_squared = mul_mod(key.point, key.point);
  // One is added to the byte so that a zero byte also has a product other than zero.
  for (unsigned byte = 0; byte < 256; ++byte)
    key.byte_times_point[byte] = mul_mod(byte + 1, key.point);
  return key;
}

}  // namespace

// Drawn at the first call and the same until the program ends, as hashes kept in a pool can only
// be compared with hashes made under the same key.
const NameHashKey& name_hash_key() {
  static const NameHashKey key = draw_key();
  return key;
}

namespace {

// A table of open addressing with `count` entries, grown to twice its slots
// when one more would fill more than half of them; `slot_of(i)` is where
// the probes for entry i begin. True when it grew.
template <class SlotOf>
bool grow_slots(std::vector<std::uint32_t>& slots, unsigned& shift, std::size_t count,
                SlotOf slot_of) {
  // With 16 slots an eighth entry still fits (2 * 8 = 16); before a ninth the table grows to 32.
  if (2 * (count + 1) <= slots.size()) return false;
  std::size_t size = slots.empty() ? 16 : 2 * slots.size();
  slots.assign(size, 0);
  shift = 64;
  // The shift becomes 64 less the binary logarithm of the size: 60 for 16 slots, 59 for 32. It has
  // to be set before the loop below, since the callers' slot_of reads it to place the entries
  // anew.
  for (std::size_t s = size; s > 1; s >>= 1) --shift;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = slot_of(i);
    while (slots[at] != 0) at = (at + 1) & (size - 1);
    slots[at] = static_cast<std::uint32_t>(i + 1);
  }
  return true;
}

}  // namespace

// Probes from the name's slot to the first free one, which proves the name absent; this holds
// because entries are not removed one by one. `number` is left as it was when nothing is found.
bool find_pooled(const NamePool& pool, std::string_view name, std::uint64_t hash,
                 std::uint32_t& number) {
  if (pool.slots.empty()) return false;
  std::size_t mask = pool.slots.size() - 1;
  for (std::size_t at = name_slot(hash, 0, pool.shift);; at = (at + 1) & mask) {
    std::uint32_t index = pool.slots[at];
    if (index == 0) return false;
    // The hash is compared first, so that the bytes are looked at only when it agrees; equal
    // hashes alone don't make equal names.
    if (pool.hashes[index - 1] == hash && pooled_name(pool, index - 1) == name) {
      number = index - 1;
      return true;
    }
  }
}

// Numbers run from 0 in the order in which names are first seen, and a name seen again gets its
// earlier number.
std::uint32_t pool_name(NamePool& pool, std::string_view name) {
  std::uint64_t hash = name_hash(name);
  std::uint32_t number = 0;
  if (find_pooled(pool, name, hash, number)) return number;
  // Grown before the name is added, while the count covers just the entries that have hashes to be
  // placed by. The mask and the slot below are taken afterwards, as growth changes both.
  grow_slots(pool.slots, pool.shift, pool.ends.size(),
             [&pool](std::size_t i) { return name_slot(pool.hashes[i], 0, pool.shift); });
  number = static_cast<std::uint32_t>(pool.ends.size());
  pool.bytes.append(name.data(), name.size());
  pool.ends.push_back(pool.bytes.size());
  pool.hashes.push_back(hash);
  std::size_t mask = pool.slots.size() - 1;
  std::size_t at = name_slot(hash, 0, pool.shift);
  while (pool.slots[at] != 0) at = (at + 1) & mask;
  pool.slots[at] = number + 1;
  return number;
}

namespace {

// A group of up to this many targets is looked through without slots.
constexpr std::size_t kTargetsLookedThrough = 8;

std::size_t target_slot(const NamePool& pool, std::uint32_t group, std::uint32_t name,
                        unsigned shift) {
  return name_slot(pool.hashes[name], group, shift);
}

// The targets of the group at `at` of the table's groups: [first, last).
std::pair<std::size_t, std::size_t> group_range(const TargetTable& table, std::size_t at) {
  std::size_t last =
      at + 1 < table.groups.size() ? table.groups[at + 1].first : table.targets.size();
  return {table.groups[at].first, last};
}

// The last group's target of `name`: most groups hold a few targets, looked
// through in turn; a larger one has its slots.
const NamedTarget* find_open_target(const TargetTable& table, const NamePool& pool,
                                    std::uint32_t group, std::uint32_t name) {
  // Needs at least one group. Slots count from the group's first target, not from the start of the
  // table.
  const NamedTarget* first = table.targets.data() + table.groups.back().first;
  if (table.open_slots.empty()) {
    const NamedTarget* last = table.targets.data() + table.targets.size();
    for (const NamedTarget* target = first; target != last; ++target) {
      if (target->name == name) return target;
    }
    return nullptr;
  }
  std::size_t mask = table.open_slots.size() - 1;
  for (std::size_t at = target_slot(pool, group, name, table.open_shift);; at = (at + 1) & mask) {
    std::uint32_t index = table.open_slots[at];
    if (index == 0) return nullptr;
    if (first[index - 1].name == name) return first + index - 1;
  }
}

// Orders by pool number, not by spelling.
bool by_name(const NamedTarget& a, const NamedTarget& b) {
  return a.name < b.name;
}

// The last group's targets ordered by name, its slots given up.
void close_group(TargetTable& table) {
  if (table.groups.empty()) return;
  auto first = table.targets.begin() + table.groups.back().first;
  // Sorting moves the targets, so the slots no longer match them and are dropped; from here on the
  // group is searched by halving. Empty slots also let the next group start with the plain look
  // through.
  std::sort(first, table.targets.end(), by_name);
  if (!table.open_slots.empty()) table.open_slots.clear();
  table.open_shift = 64;
}

}  // namespace

namespace {

// The place among the table's groups of `group`, or the number of groups
// when it has no targets.
std::size_t group_place(const TargetTable& table, std::uint32_t group) {
  // Tries the group found last and the one after it, which serves lookups that go through the
  // groups in order, before it searches them all. That search needs the groups in ascending order,
  // so add_target has to be called with rising group numbers.
  std::size_t at = table.found_group;
  if (at < table.groups.size() && table.groups[at].group == group) return at;
  if (at + 1 < table.groups.size() && table.groups[at + 1].group == group) return at + 1;
  auto place = std::lower_bound(
      table.groups.begin(), table.groups.end(), group,
      [](const TargetGroup& known, std::uint32_t wanted) { return known.group < wanted; });
  if (place == table.groups.end() || place->group != group) return table.groups.size();
  return static_cast<std::size_t>(place - table.groups.begin());
}

}  // namespace

// The result points into the table's targets and holds only until the next add_target, which may
// sort or move them.
const NamedTarget* find_target(const TargetTable& table, const NamePool& pool, std::uint32_t group,
                               std::uint32_t name) {
  if (table.groups.empty()) return nullptr;
  // The last group is not sorted yet, so the binary search below would miss names in it.
  if (table.groups.back().group == group) return find_open_target(table, pool, group, name);
  std::size_t at = group_place(table, group);
  if (at == table.groups.size()) return nullptr;
  table.found_group = at;
  std::pair<std::size_t, std::size_t> range = group_range(table, at);
  const NamedTarget* first = table.targets.data() + range.first;
  const NamedTarget* last = table.targets.data() + range.second;
  // The 0 is a filler, as by_name looks at the name alone.
  const NamedTarget* found = std::lower_bound(first, last, NamedTarget{name, 0}, by_name);
  return found != last && found->name == name ? found : nullptr;
}

// The number kept for a group and name, 0 when the pair is new, for the caller to read or set. The
// reference holds only until a call adds another pair, since the vector may then move.
std::uint32_t& made_place(const TargetTable& table, const NamePool& pool, std::uint32_t group,
                          std::uint32_t name) {
  // The group is the upper half and the name the lower: group 2 and name 5 give 0x200000005.
  std::uint64_t key = std::uint64_t{group} << 32 | name;
  auto slot_of = [&](std::uint64_t k) {
    return target_slot(pool, static_cast<std::uint32_t>(k >> 32),
                       static_cast<std::uint32_t>(k & 0xFFFFFFFFU), table.made_shift);
  };
  if (!table.made_slots.empty()) {
    std::size_t mask = table.made_slots.size() - 1;
    for (std::size_t at = slot_of(key);; at = (at + 1) & mask) {
      std::uint32_t index = table.made_slots[at];
      if (index == 0) break;
      if (table.made_keys[index - 1] == key) return table.made_places[index - 1];
    }
  }
  grow_slots(table.made_slots, table.made_shift, table.made_keys.size(),
             [&](std::size_t i) { return slot_of(table.made_keys[i]); });
  std::size_t mask = table.made_slots.size() - 1;
  std::size_t at = slot_of(key);
  while (table.made_slots[at] != 0) at = (at + 1) & mask;
  table.made_keys.push_back(key);
  table.made_places.push_back(0);
  table.made_slots[at] = static_cast<std::uint32_t>(table.made_keys.size());
  return table.made_places.back();
}

// The first target of a name in a group stays; a later one of the same name is ignored.
void add_target(TargetTable& table, const NamePool& pool, std::uint32_t group, std::uint32_t name,
                TargetRow row) {
  if (table.groups.empty() || table.groups.back().group != group) {
    close_group(table);
    table.groups.push_back({group, static_cast<std::uint32_t>(table.targets.size())});
  } else if (find_open_target(table, pool, group, name) != nullptr) {
    return;
  }
  std::size_t first = table.groups.back().first;
  std::size_t count = table.targets.size() - first;
  // The ninth target brings the slots: the eight before it are placed in 16, then it takes a
  // ninth, which still leaves free slots to end a probe.
  if (count >= kTargetsLookedThrough) {
    grow_slots(table.open_slots, table.open_shift, count, [&](std::size_t i) {
      return target_slot(pool, group, table.targets[first + i].name, table.open_shift);
    });
  }
  std::uint32_t stored = 0;
  // A plain row of round 1 is stored as its number. Any other goes to far_rows, and kFarRow plus
  // its index there is stored: kFarRow for the first, kFarRow + 1 for the second. Values from
  // kFarRow up thus mark a far row.
  if (row.round == 1 && row.number >= 0 && row.number < kFarRow) {
    stored = static_cast<std::uint32_t>(row.number);
  } else {
    stored = kFarRow + static_cast<std::uint32_t>(table.far_rows.size());
    table.far_rows.push_back(row);
  }
  table.targets.push_back({name, stored});
  if (table.open_slots.empty()) return;
  std::size_t mask = table.open_slots.size() - 1;
  std::size_t at = target_slot(pool, group, name, table.open_shift);
  while (table.open_slots[at] != 0) at = (at + 1) & mask;
  // The new target stands at `count` within its group, hence count + 1.
  table.open_slots[at] = static_cast<std::uint32_t>(count + 1);
}

}  // namespace kestrafon
