// Tables of the names a page links to, whose cost no suite can choose, and
// the pool that holds each distinct name once.
//
// A suite chooses its names, so a table whose cost follows an unkeyed hash
// (std::hash is one: anyone can compute names that it maps to one value)
// lets a small file make every look-up walk all of the names. Here a name's
// hash is a polynomial over the field of the prime 2^61 - 1, its bytes the
// coefficients, evaluated at a point drawn from the system's random source
// once per run: two different names of up to n bytes get the same hash for
// at most n of the 2^61 points, whatever names a suite holds. The hash of a
// name is that of its last bytes times the point plus its first byte, so the
// hashes of all names that end at one place of a text come from one walk
// backwards over it, one step a byte (hash_prepend), which the link search
// takes. A table is open addressing over these hashes; the page never reads
// a table in its order, so its bytes do not depend on the point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrafon {

constexpr std::uint64_t kHashPrime = (std::uint64_t{1} << 61) - 1;

// The run's keys: the point, a factor that folds a table's group (a scope
// number) into a slot, and an odd factor that spreads a hash over the slots.
struct NameHashKey {
  std::uint64_t point;
  std::uint64_t group;
  std::uint64_t spread;
  // For name_hash's two bytes a step: the point squared, and (c + 1) times
  // the point for each byte c, both modulo kHashPrime.
  std::uint64_t point_squared;
  std::uint64_t byte_times_point[256];
};

// Drawn on the first call, the same for the rest of the run.
const NameHashKey& name_hash_key();

// a * b modulo kHashPrime, for a and b below 2^61.
inline std::uint64_t mul_mod(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ using Wide = unsigned __int128;
  Wide product = static_cast<Wide>(a) * b;
  std::uint64_t sum = (static_cast<std::uint64_t>(product) & kHashPrime) +
                      static_cast<std::uint64_t>(product >> 61);
#else
  // The four products of 32-bit halves, each power 2^61 taken as 1.
  std::uint64_t a_hi = a >> 32, a_lo = a & 0xFFFFFFFFU, b_hi = b >> 32, b_lo = b & 0xFFFFFFFFU;
  std::uint64_t low = a_lo * b_lo;
  std::uint64_t mid = a_hi * b_lo + a_lo * b_hi;  // below 2^62
  std::uint64_t sum = ((a_hi * b_hi) << 3) + (mid >> 29) + ((mid & 0x1FFFFFFFU) << 32) +
                      (low >> 61) + (low & kHashPrime);
  sum = (sum & kHashPrime) + (sum >> 61);
#endif
  return sum >= kHashPrime ? sum - kHashPrime : sum;
}

// The hash of the byte `c` followed by the name whose hash is `hash`.
inline std::uint64_t hash_prepend(const NameHashKey& key, std::uint64_t hash, char c) {
  std::uint64_t next = mul_mod(hash, key.point) + static_cast<unsigned char>(c) + 1;
  return next >= kHashPrime ? next - kHashPrime : next;
}

// The hash of the bytes `a` and `b` followed by the name whose hash is
// `hash`: hash_prepend of `b`, then of `a`, with one product to reduce.
inline std::uint64_t hash_prepend_two(const NameHashKey& key, std::uint64_t hash, char a, char b) {
  std::uint64_t next = mul_mod(hash, key.point_squared) +
                       key.byte_times_point[static_cast<unsigned char>(b)] +
                       static_cast<unsigned char>(a) + 1;  // below 2 * kHashPrime + 257
  if (next >= kHashPrime) next -= kHashPrime;
  return next >= kHashPrime ? next - kHashPrime : next;
}

// The hash of `name`: hash_prepend from its last byte to its first, two
// bytes a step (the tests hold the two equal).
inline std::uint64_t name_hash(std::string_view name) {
  const NameHashKey& key = name_hash_key();
  std::uint64_t hash = 0;
  std::size_t at = name.size();
  for (; at >= 2; at -= 2) hash = hash_prepend_two(key, hash, name[at - 2], name[at - 1]);
  if (at == 1) hash = hash_prepend(key, hash, name[0]);
  return hash;
}

// Group and name -> value; the first value given for a key is kept. `Name`
// is std::string, or std::string_view when the names are kept elsewhere
// and never move.
template <class Name, class Value>
struct NameTable {
  struct Entry {
    std::uint64_t hash;
    std::size_t group;
    Name name;
    Value value;
  };
  std::vector<Entry> entries;      // in the order they came
  std::vector<std::size_t> slots;  // 1 + an entry's index, 0 for a free slot; a power of two
  unsigned shift = 64;             // 64 - log2 of the slots
};

inline std::size_t name_slot(std::uint64_t hash, std::size_t group, unsigned shift) {
  const NameHashKey& key = name_hash_key();
  return static_cast<std::size_t>(((hash + group * key.group) * key.spread) >> shift);
}

// The value of (group, name), whose hash is `hash`; null when there is none.
template <class Name, class Value>
const Value* find_name(const NameTable<Name, Value>& table, std::size_t group,
                       std::string_view name, std::uint64_t hash) {
  if (table.entries.empty()) return nullptr;
  std::size_t mask = table.slots.size() - 1;
  for (std::size_t at = name_slot(hash, group, table.shift);; at = (at + 1) & mask) {
    std::size_t index = table.slots[at];
    if (index == 0) return nullptr;
    const auto& entry = table.entries[index - 1];
    if (entry.hash == hash && entry.group == group && std::string_view(entry.name) == name) {
      return &entry.value;
    }
  }
}

// Adds (group, name) -> value unless the table has that key already; at
// most half of the slots are in use.
template <class Name, class Value>
void add_name(NameTable<Name, Value>& table, std::size_t group, Name name, Value value) {
  std::uint64_t hash = name_hash(name);
  if (find_name(table, group, name, hash) != nullptr) return;
  if (2 * (table.entries.size() + 1) > table.slots.size()) {
    std::size_t size = table.slots.empty() ? 16 : 2 * table.slots.size();
    table.slots.assign(size, 0);
    table.shift = 64;
    for (std::size_t s = size; s > 1; s >>= 1) --table.shift;
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
      std::size_t at = name_slot(table.entries[i].hash, table.entries[i].group, table.shift);
      while (table.slots[at] != 0) at = (at + 1) & (size - 1);
      table.slots[at] = i + 1;
    }
  }
  std::size_t at = name_slot(hash, group, table.shift);
  while (table.slots[at] != 0) at = (at + 1) & (table.slots.size() - 1);
  table.entries.push_back({hash, group, std::move(name), std::move(value)});
  table.slots[at] = table.entries.size();
}

// The distinct names of a suite, each held once, in one arena: the names of
// tests, labels and local trees, whatever they name. A name is known by its
// number, given in the order the names came; a suite repeats its names (test
// names, labels in every test), so everything else keeps numbers, not bytes.
struct NamePool {
  std::string bytes;                  // the names one after another
  std::vector<std::size_t> ends;      // name i is [ends[i - 1] (0 for the first), ends[i])
  std::vector<std::uint64_t> hashes;  // name_hash of each
  std::vector<std::uint32_t> slots;   // 1 + a name's number, 0 for a free slot; a power of two
  unsigned shift = 64;                // 64 - log2 of the slots
};

inline std::string_view pooled_name(const NamePool& pool, std::uint32_t number) {
  std::size_t start = number == 0 ? 0 : pool.ends[number - 1];
  return std::string_view(pool.bytes).substr(start, pool.ends[number] - start);
}

// The number of `name`, whose hash is `hash`, when the pool has it.
bool find_pooled(const NamePool& pool, std::string_view name, std::uint64_t hash,
                 std::uint32_t& number);
// The number of `name`, added to the pool when it is new.
std::uint32_t pool_name(NamePool& pool, std::string_view name);

// A name that is the target of links in one group (a scope of names): the
// name's number in the pool and the row its id is made from. 8 bytes, as a
// suite may define millions; its group is that of the stretch of targets it
// stands in.
struct NamedTarget {
  std::uint32_t name;
  std::uint32_t row;  // see TargetTable::far_rows
};

// A target's row: the round of the numbering and a number.
struct TargetRow {
  std::uint32_t round;
  std::int64_t number;
};

// Where the targets of a group begin in TargetTable::targets.
struct TargetGroup {
  std::uint32_t group;
  std::uint32_t first;
};

// (group, name number) -> target; the first target given for a key is
// kept. The targets come group by group, the groups in increasing order (a
// walk's scopes), so each group's targets stand together: once the next
// group begins, a group's targets are ordered by name number and found by a
// binary search, without slots of their own. Only the group still open has
// a table of open addressing over the hashes of the pool, for the first-kept
// rule and the look-ups while it is open. Against a table of slots for all
// targets, this saves the slots (at least 8 bytes a target) and the group
// number in each target.
struct TargetTable {
  std::vector<NamedTarget> targets;  // group by group
  std::vector<TargetGroup> groups;   // in increasing order of group
  // A row of round 1 and a number from 0 to 2^31 - 1 is that number; any
  // other is kFarRow plus its place here.
  std::vector<TargetRow> far_rows;
  // Of the last group: 1 + a target's place in the group, 0 for a free slot;
  // a power of two.
  std::vector<std::uint32_t> open_slots;
  unsigned open_shift = 64;
  // The group a look-up found last, where the next one most often is: the
  // page looks up the names of one scope after another.
  mutable std::size_t found_group = 0;
  // The targets a link points to, by (group << 32 | name number), each with
  // 1 + the place of the id made for it (made_place); most targets are never
  // linked to, so they are kept apart, in slots over the pool's hashes.
  mutable std::vector<std::uint64_t> made_keys;
  mutable std::vector<std::uint32_t> made_places;
  mutable std::vector<std::uint32_t> made_slots;
  mutable unsigned made_shift = 64;
};

constexpr std::uint32_t kFarRow = std::uint32_t{1} << 31;

inline TargetRow target_row(const TargetTable& table, const NamedTarget& target) {
  if (target.row < kFarRow) return {1, target.row};
  return table.far_rows[target.row - kFarRow];
}

const NamedTarget* find_target(const TargetTable& table, const NamePool& pool, std::uint32_t group,
                               std::uint32_t name);
// The place of the id made for the target of (group, name): 1 + its place
// among the made ids, 0 until it is set.
std::uint32_t& made_place(const TargetTable& table, const NamePool& pool, std::uint32_t group,
                          std::uint32_t name);
// Adds the target of (group, name) at `row` unless the table has that key
// already. `group` is at least that of the target added before; a greater
// one closes the last group.
void add_target(TargetTable& table, const NamePool& pool, std::uint32_t group, std::uint32_t name,
                TargetRow row);

}  // namespace kestrafon
