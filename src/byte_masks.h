// The byte-mask layer under every search that looks at many bytes at once:
// unaligned loads and stores of fixed size, the lowest set bit of a mask,
// and blocks of 16 and 64 bytes compared and combined byte by byte, with a
// bit mask of the result (movemask).
//
// The blocks come in two bodies with the same operations: SSE2
// (byte_masks_sse2.h) and portable C++ (byte_masks_portable.h). CMake
// chooses one for the whole build (the option KESTRAFON_SIMD, which defines
// KESTRAFON_SIMD_SSE2), and `masks` names it; a kernel is written once over
// `masks::` and holds no #if of its own. Both bodies compile side by side, so
// a test holds them equal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#error "words are read and written as little-endian, as on every machine the tool is built for"
#endif

namespace kestrafon {

// Fixed-size loads and stores at any address, which the compiler makes
// single instructions. Words are little-endian: the byte at `p` is the low
// byte of the word.
inline std::uint16_t load2(const char* p) {
  std::uint16_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
inline std::uint32_t load4(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
inline std::uint64_t load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
inline void store4(char* to, std::uint32_t word) {
  std::memcpy(to, &word, sizeof word);
}
inline void store8(char* to, std::uint64_t word) {
  std::memcpy(to, &word, sizeof word);
}
inline void copy8(char* to, const char* from) {
  std::memcpy(to, from, 8);
}
inline void copy16(char* to, const char* from) {
  std::memcpy(to, from, 16);
}

// The lowest set bit of a mask without a builtin: the de Bruijn sequence
// 0x03f79d71b4cb0a89 gives each single bit a different top six bits.
inline std::size_t lowest_bit_portable(std::uint64_t bits) {
  static constexpr unsigned char kPlace[64] = {
      0,  1,  48, 2,  57, 49, 28, 3,  61, 58, 50, 42, 38, 29, 17, 4,   //
      62, 55, 59, 36, 53, 51, 43, 22, 45, 39, 33, 30, 24, 18, 12, 5,   //
      63, 47, 56, 27, 60, 41, 37, 16, 54, 35, 52, 21, 44, 32, 23, 11,  //
      46, 26, 40, 15, 34, 20, 31, 10, 25, 14, 19, 9,  13, 8,  7,  6,
  };
  return kPlace[((bits & (0 - bits)) * 0x03f79d71b4cb0a89ULL) >> 58];
}

// The place of the lowest set bit of `bits`, which must not be 0.
inline std::size_t lowest_bit(std::uint64_t bits) {
#if defined(__GNUC__) || defined(__clang__)
  // Through unsigned, which needs no sign extension.
  return static_cast<unsigned>(__builtin_ctzll(bits));
#else
  return lowest_bit_portable(bits);
#endif
}

}  // namespace kestrafon

#if defined(KESTRAFON_SIMD_SSE2)
#include "byte_masks_sse2.h"
namespace kestrafon {
namespace masks = masks_sse2;
}  // namespace kestrafon
#else
#include "byte_masks_portable.h"
namespace kestrafon {
namespace masks = masks_portable;
}  // namespace kestrafon
#endif
