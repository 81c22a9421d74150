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

}  // namespace kestrafon
