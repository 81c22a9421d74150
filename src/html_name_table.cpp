#include "html_name_table.h"

#include <chrono>
#include <random>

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
    for (std::uint64_t& word : words) word = (std::uint64_t{source()} << 32) ^ source();
  } catch (...) {
    static int anchor;
    std::uint64_t state =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&anchor));
    for (std::uint64_t& word : words) word = mixed(state);
  }
}

NameHashKey draw_key() {
  std::uint64_t words[3];
  draw_words(words);
  NameHashKey key{};
  key.point = 2 + words[0] % (kHashPrime - 3);  // neither 0 nor 1 nor -1
  key.group = words[1] | 1U;
  key.spread = words[2] | 1U;
  return key;
}

}  // namespace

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
  if (2 * (count + 1) <= slots.size()) return false;
  std::size_t size = slots.empty() ? 16 : 2 * slots.size();
  slots.assign(size, 0);
  shift = 64;
  for (std::size_t s = size; s > 1; s >>= 1) --shift;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = slot_of(i);
    while (slots[at] != 0) at = (at + 1) & (size - 1);
    slots[at] = static_cast<std::uint32_t>(i + 1);
  }
  return true;
}

}  // namespace

bool find_pooled(const NamePool& pool, std::string_view name, std::uint64_t hash,
                 std::uint32_t& number) {
  if (pool.slots.empty()) return false;
  std::size_t mask = pool.slots.size() - 1;
  for (std::size_t at = name_slot(hash, 0, pool.shift);; at = (at + 1) & mask) {
    std::uint32_t index = pool.slots[at];
    if (index == 0) return false;
    if (pool.hashes[index - 1] == hash && pooled_name(pool, index - 1) == name) {
      number = index - 1;
      return true;
    }
  }
}

std::uint32_t pool_name(NamePool& pool, std::string_view name) {
  std::uint64_t hash = name_hash(name);
  std::uint32_t number = 0;
  if (find_pooled(pool, name, hash, number)) return number;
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

std::size_t target_slot(const NamePool& pool, std::uint32_t group, std::uint32_t name,
                        unsigned shift) {
  return name_slot(pool.hashes[name], group, shift);
}

}  // namespace

const NamedTarget* find_target(const TargetTable& table, const NamePool& pool, std::uint32_t group,
                               std::uint32_t name) {
  if (table.slots.empty()) return nullptr;
  std::size_t mask = table.slots.size() - 1;
  for (std::size_t at = target_slot(pool, group, name, table.shift);; at = (at + 1) & mask) {
    std::uint32_t index = table.slots[at];
    if (index == 0) return nullptr;
    const NamedTarget& target = table.targets[index - 1];
    if (target.name == name && target.group == group) return &target;
  }
}

void add_target(TargetTable& table, const NamePool& pool, std::uint32_t group, std::uint32_t name,
                TargetRow row) {
  if (find_target(table, pool, group, name) != nullptr) return;
  grow_slots(table.slots, table.shift, table.targets.size(), [&](std::size_t i) {
    const NamedTarget& old = table.targets[i];
    return target_slot(pool, old.group, old.name, table.shift);
  });
  std::uint32_t stored = 0;
  if (row.round == 1 && row.number >= 0 && row.number < kFarRow) {
    stored = static_cast<std::uint32_t>(row.number);
  } else {
    stored = kFarRow + static_cast<std::uint32_t>(table.far_rows.size());
    table.far_rows.push_back(row);
  }
  std::size_t mask = table.slots.size() - 1;
  std::size_t at = target_slot(pool, group, name, table.shift);
  while (table.slots[at] != 0) at = (at + 1) & mask;
  table.targets.push_back({group, name, stored, 0});
  table.slots[at] = static_cast<std::uint32_t>(table.targets.size());
}

}  // namespace kestrafon
