// The byte-mask blocks in portable C++, for targets without SSE2 (and for
// builds that ask for it, such as the CI stage that tests them): the same
// operations as byte_masks_sse2.h, each a loop over the 16 bytes, which
// compilers turn into the target's own vector instructions where it has
// some. See byte_masks.h for how a build chooses one of the two.
#pragma once

#include <cstdint>
#include <cstring>

namespace kestrafon {
namespace masks_portable {

struct Bytes16 {
  unsigned char b[16];
};

inline Bytes16 load16(const char* p) {
  Bytes16 a;
  std::memcpy(a.b, p, 16);
  return a;
}
// `p` is 16-byte aligned.
inline Bytes16 load16_aligned(const char* p) {
  return load16(p);
}
inline void store16(char* to, Bytes16 a) {
  std::memcpy(to, a.b, 16);
}
// The 8 bytes at `low` in bytes 0 to 7, those at `high` in bytes 8 to 15.
inline Bytes16 load_halves(const char* low, const char* high) {
  Bytes16 a;
  std::memcpy(a.b, low, 8);
  std::memcpy(a.b + 8, high, 8);
  return a;
}
// Bytes 0 to 7, or 8 to 15, stored at `to`.
inline void store_low_half(char* to, Bytes16 a) {
  std::memcpy(to, a.b, 8);
}
inline void store_high_half(char* to, Bytes16 a) {
  std::memcpy(to, a.b + 8, 8);
}
// `low` in bytes 0 to 3, `high` in bytes 4 to 7, the rest zero.
inline Bytes16 from_words4(std::uint32_t low, std::uint32_t high) {
  Bytes16 a{};
  for (int i = 0; i < 4; ++i) {
    a.b[i] = static_cast<unsigned char>(low >> (8 * i));
    a.b[4 + i] = static_cast<unsigned char>(high >> (8 * i));
  }
  return a;
}
inline Bytes16 splat(char c) {
  Bytes16 a;
  std::memset(a.b, c, 16);
  return a;
}

// Each byte of the result from the two bytes at its place.
template <typename Op>
inline Bytes16 each_byte(Bytes16 a, Bytes16 b, Op op) {
  Bytes16 r;
  for (int i = 0; i < 16; ++i) r.b[i] = static_cast<unsigned char>(op(a.b[i], b.b[i]));
  return r;
}
inline unsigned char all_if(bool holds) {
  return holds ? 0xFF : 0;
}
inline int as_signed(unsigned char byte) {
  return byte < 0x80 ? byte : byte - 0x100;
}

// Byte by byte; a compare gives 0xFF where it holds and 0 elsewhere.
inline Bytes16 equal(Bytes16 a, Bytes16 b) {
  return each_byte(a, b, [](unsigned char x, unsigned char y) { return all_if(x == y); });
}
// The bytes compared as signed: 0x80 to 0xFF are below 0.
inline Bytes16 greater_signed(Bytes16 a, Bytes16 b) {
  return each_byte(
      a, b, [](unsigned char x, unsigned char y) { return all_if(as_signed(x) > as_signed(y)); });
}
inline Bytes16 less_signed(Bytes16 a, Bytes16 b) {
  return greater_signed(b, a);
}
inline Bytes16 or_bytes(Bytes16 a, Bytes16 b) {
  return each_byte(a, b, [](unsigned char x, unsigned char y) { return x | y; });
}
inline Bytes16 and_bytes(Bytes16 a, Bytes16 b) {
  return each_byte(a, b, [](unsigned char x, unsigned char y) { return x & y; });
}
// a & ~b.
inline Bytes16 and_not(Bytes16 a, Bytes16 b) {
  return each_byte(a, b, [](unsigned char x, unsigned char y) { return x & ~y; });
}
// The top bits of 8 bytes (little-endian) as 8 bits, by one multiplication:
// the top bit of byte i lands in bit 56 + i, and no two products overlap.
inline unsigned top_bits8(std::uint64_t word) {
  return static_cast<unsigned>(((word >> 7) & 0x0101010101010101ULL) * 0x0102040810204080ULL >> 56);
}
// Bit i is the top bit of byte i.
inline unsigned movemask(Bytes16 a) {
  std::uint64_t low;
  std::uint64_t high;
  std::memcpy(&low, a.b, 8);
  std::memcpy(&high, a.b + 8, 8);
  return top_bits8(low) | top_bits8(high) << 8;
}

// 64 bytes as four blocks of 16, for masks of 64 bits.
struct Bytes64 {
  Bytes16 part[4];
};

// `p` is any address.
inline Bytes64 load64(const char* p) {
  return {{load16(p), load16(p + 16), load16(p + 32), load16(p + 48)}};
}
// `p` is 64-byte aligned.
inline Bytes64 load64_aligned(const char* p) {
  return {
      {load16_aligned(p), load16_aligned(p + 16), load16_aligned(p + 32), load16_aligned(p + 48)}};
}
// Each block with the same 16 bytes `b`.
inline Bytes64 or_bytes(const Bytes64& a, Bytes16 b) {
  return {{or_bytes(a.part[0], b), or_bytes(a.part[1], b), or_bytes(a.part[2], b),
           or_bytes(a.part[3], b)}};
}
inline Bytes64 equal(const Bytes64& a, Bytes16 b) {
  return {{equal(a.part[0], b), equal(a.part[1], b), equal(a.part[2], b), equal(a.part[3], b)}};
}
inline std::uint64_t movemask(const Bytes64& a) {
  return std::uint64_t{movemask(a.part[0])} | std::uint64_t{movemask(a.part[1])} << 16 |
         std::uint64_t{movemask(a.part[2])} << 32 | std::uint64_t{movemask(a.part[3])} << 48;
}

}  // namespace masks_portable
}  // namespace kestrafon
