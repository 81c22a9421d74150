// The two bodies of the byte-mask layer give the same blocks and masks, and
// the layer the build chose gives what each operation means byte by byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "byte_masks.h"
#include "byte_masks_portable.h"
#if defined(KESTRAFON_TEST_SSE2_BODY)
#include "byte_masks_sse2.h"
#endif

namespace {

// Bytes at the edges of the compares the kernels make: signed and unsigned
// ends, the line-end bits, the printable range and the markup characters.
constexpr unsigned char kEdgeBytes[] = {0x00, 0x01, 0x0A, 0x1A, 0x1B, 0x1F, 0x20, 0x22, 0x26,
                                        0x3C, 0x3E, 0x7E, 0x7F, 0x80, 0x81, 0xE5, 0xFE, 0xFF};

// Two blocks of 16 bytes: random, edge bytes, or the second equal to the
// first in some places, so that every compare both holds and fails.
struct BlockPair {
  alignas(64) char a[64];
  alignas(64) char b[64];
};

BlockPair make_pair(std::mt19937& random, int round) {
  BlockPair pair;
  for (std::size_t i = 0; i < 64; ++i) {
    auto any = static_cast<unsigned char>(random());
    auto edge = kEdgeBytes[random() % sizeof kEdgeBytes];
    pair.a[i] = static_cast<char>(round % 3 == 0 ? any : edge);
    pair.b[i] = static_cast<char>(random() % 2 ? static_cast<unsigned char>(pair.a[i]) : edge);
  }
  return pair;
}

// Everything a body makes of `a` and `b`: each block an operation gives,
// stored, and each mask, written out. Its operations are found by the type
// of the blocks, so this one body runs over either layer.
template <typename Bytes16>
std::string results(Bytes16 a, Bytes16 b) {
  const Bytes16 blocks[] = {a,
                            equal(a, b),
                            greater_signed(a, b),
                            less_signed(a, b),
                            or_bytes(a, b),
                            and_bytes(a, b),
                            and_not(a, b),
                            and_not(greater_signed(a, b), equal(or_bytes(a, b), b))};
  std::string out;
  for (const Bytes16& block : blocks) {
    char bytes[16];
    store16(bytes, block);
    out.append(bytes, 16);
    out += " " + std::to_string(movemask(block)) + "\n";
  }
  char halves[16];  // the two halves of `a` swapped
  store_low_half(halves + 8, a);
  store_high_half(halves, a);
  out.append(halves, 16);
  return out;
}

// The same for 64 bytes: the loads, the OR and the compare with one block,
// and the 64-bit mask.
template <typename Bytes64, typename Bytes16>
std::string results64(const Bytes64& a, Bytes16 b) {
  return std::to_string(movemask(a)) + " " + std::to_string(movemask(or_bytes(a, b))) + " " +
         std::to_string(movemask(equal(a, b))) + " " +
         std::to_string(movemask(equal(or_bytes(a, b), b)));
}

// Every operation of one body over a pair: the loads of 16 (aligned and
// not), the blocks made of words and of one byte, and the 64-byte forms.
#define KESTRAFON_ALL_RESULTS(body)                                                \
  [](const BlockPair& p) {                                                         \
    namespace m = kestrafon::body;                                                 \
    using kestrafon::load4;                                                        \
    return results(m::load16(p.a + 1), m::load16_aligned(p.b)) +                   \
           results(m::load_halves(p.a + 2, p.b + 5), m::load16(p.b + 3)) +         \
           results(m::from_words4(load4(p.a), load4(p.a + 4)), m::splat(p.b[0])) + \
           results64(m::load64_aligned(p.a), m::load16(p.b)) + "|" +               \
           results64(m::load64_aligned(p.b), m::splat(p.a[5])) + "|" +             \
           results64(m::load64(p.a + 3), m::splat(p.b[7]));                        \
  }

std::string hex(const char* bytes, std::size_t size) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

TEST(ByteMasks, Sse2AndPortableBodiesAgree) {
#if defined(KESTRAFON_TEST_SSE2_BODY)
  auto sse2 = KESTRAFON_ALL_RESULTS(masks_sse2);
  auto portable = KESTRAFON_ALL_RESULTS(masks_portable);
  std::mt19937 random(20);
  for (int round = 0; round < 3000; ++round) {
    BlockPair pair = make_pair(random, round);
    if (round < 256) {  // each byte value throughout one block, against edge bytes
      std::memset(pair.a, round, sizeof pair.a);
    }
    ASSERT_EQ(sse2(pair), portable(pair))
        << "a " << hex(pair.a, sizeof pair.a) << "\nb " << hex(pair.b, sizeof pair.b);
  }
  for (int c = 0; c < 256; ++c) {
    char bytes[2][16];
    kestrafon::masks_sse2::store16(bytes[0], kestrafon::masks_sse2::splat(static_cast<char>(c)));
    kestrafon::masks_portable::store16(bytes[1],
                                       kestrafon::masks_portable::splat(static_cast<char>(c)));
    ASSERT_EQ(std::string(bytes[0], 16), std::string(16, static_cast<char>(c))) << c;
    ASSERT_EQ(std::string(bytes[1], 16), std::string(16, static_cast<char>(c))) << c;
  }
#else
  GTEST_SKIP() << "the target has no SSE2: only the portable body is built";
#endif
}

// What each operation of the chosen layer means, on blocks that differ from
// their neighbours' values by one: bit i of the mask for byte i.
TEST(ByteMasks, EachOperationByteByByte) {
  namespace m = kestrafon::masks;
  const char a[17] = "\x00\x7f\x80\xff\x1a\x0a<>&\"az\x20\x1f\x7e\x01";
  const char b[17] = "\x00\x80\x7f\xfe\x1a\x1a<<&&bz\x1f\x20\x7e\x02";
  m::Bytes16 x = m::load16(a);
  m::Bytes16 y = m::load16(b);
  const struct {
    const char* name;
    unsigned mask;
    unsigned expected;
  } cases[] = {
      {"equal", m::movemask(m::equal(x, y)), 0x1 | 0x10 | 0x40 | 0x100 | 0x800 | 0x4000},
      // signed: 0x7F > 0x80 (-128), 0xFF (-1) > 0xFE (-2), 0x20 > 0x1F
      {"greater_signed", m::movemask(m::greater_signed(x, y)), 0x2 | 0x8 | 0x80 | 0x1000},
      {"less_signed", m::movemask(m::less_signed(x, y)),
       0x4 | 0x20 | 0x200 | 0x400 | 0x2000 | 0x8000},
      // the top bits of the bytes themselves
      {"movemask", m::movemask(x), 0x4 | 0x8},
      {"or_bytes", m::movemask(m::or_bytes(x, y)), 0x2 | 0x4 | 0x8},
      {"and_bytes", m::movemask(m::and_bytes(x, y)), 0x8},
      {"and_not", m::movemask(m::and_not(x, y)), 0x4},
      {"splat", m::movemask(m::equal(x, m::splat('&'))), 0x100},
      {"load_halves", m::movemask(m::load_halves(a + 2, a + 8)), 0x1 | 0x2},
      {"from_words4", m::movemask(m::from_words4(0x8000, 0x80000000U)), 0x2 | 0x80},
  };
  for (const auto& c : cases) EXPECT_EQ(c.mask, c.expected) << c.name;

  alignas(64) char chunk[64] = {};
  chunk[0] = '\n';
  chunk[17] = '\x1a';
  chunk[63] = '\n';
  m::Bytes64 v = m::load64_aligned(chunk);
  EXPECT_EQ(m::movemask(m::equal(v, m::splat('\n'))), std::uint64_t{1} | std::uint64_t{1} << 63);
  // 0x0A and 0x1A, but not 0, have all their bits within 0x1A | 0x10.
  EXPECT_EQ(m::movemask(m::equal(m::or_bytes(v, m::splat(0x10)), m::splat(0x1a))),
            std::uint64_t{1} | std::uint64_t{1} << 17 | std::uint64_t{1} << 63);
}

TEST(ByteMasks, LowestBitOfEveryPlace) {
  std::mt19937_64 random(64);
  for (std::size_t place = 0; place < 64; ++place) {
    std::uint64_t bit = std::uint64_t{1} << place;
    EXPECT_EQ(kestrafon::lowest_bit(bit), place);
    EXPECT_EQ(kestrafon::lowest_bit_portable(bit), place);
    for (int round = 0; round < 50; ++round) {  // with any bits above it
      std::uint64_t bits = (random() << place) | bit;
      ASSERT_EQ(kestrafon::lowest_bit(bits), place) << bits;
      ASSERT_EQ(kestrafon::lowest_bit_portable(bits), place) << bits;
    }
  }
}

}  // namespace
