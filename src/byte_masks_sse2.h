// The byte-mask blocks in SSE2, which every x86-64 processor has. The same
// operations as byte_masks_portable.h, each one instruction or a few; see
// byte_masks.h for how a build chooses one of the two.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace kestrafon {
namespace masks_sse2 {

struct Bytes16 {
  __m128i v;
};

inline Bytes16 load16(const char* p) {
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
}
// `p` is 16-byte aligned.
inline Bytes16 load16_aligned(const char* p) {
  return {_mm_load_si128(reinterpret_cast<const __m128i*>(p))};
}
inline void store16(char* to, Bytes16 a) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a.v);
}
// The 8 bytes at `low` in bytes 0 to 7, those at `high` in bytes 8 to 15.
inline Bytes16 load_halves(const char* low, const char* high) {
  return {_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low)),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(high)))};
}
// Bytes 0 to 7, or 8 to 15, stored at `to`.
inline void store_low_half(char* to, Bytes16 a) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), a.v);
}
inline void store_high_half(char* to, Bytes16 a) {
  _mm_storeh_pd(reinterpret_cast<double*>(to), _mm_castsi128_pd(a.v));
}
// `low` in bytes 0 to 3, `high` in bytes 4 to 7, the rest zero.
inline Bytes16 from_words4(std::uint32_t low, std::uint32_t high) {
  return {_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(low)),
                             _mm_cvtsi32_si128(static_cast<int>(high)))};
}
inline Bytes16 splat(char c) {
  return {_mm_set1_epi8(c)};
}

// Byte by byte; a compare gives 0xFF where it holds and 0 elsewhere.
inline Bytes16 equal(Bytes16 a, Bytes16 b) {
  return {_mm_cmpeq_epi8(a.v, b.v)};
}
// The bytes compared as signed: 0x80 to 0xFF are below 0.
inline Bytes16 greater_signed(Bytes16 a, Bytes16 b) {
  return {_mm_cmpgt_epi8(a.v, b.v)};
}
inline Bytes16 less_signed(Bytes16 a, Bytes16 b) {
  return {_mm_cmplt_epi8(a.v, b.v)};
}
inline Bytes16 or_bytes(Bytes16 a, Bytes16 b) {
  return {_mm_or_si128(a.v, b.v)};
}
inline Bytes16 and_bytes(Bytes16 a, Bytes16 b) {
  return {_mm_and_si128(a.v, b.v)};
}
// a & ~b.
inline Bytes16 and_not(Bytes16 a, Bytes16 b) {
  return {_mm_andnot_si128(b.v, a.v)};
}
// Bit i is the top bit of byte i.
inline unsigned movemask(Bytes16 a) {
  return static_cast<unsigned>(_mm_movemask_epi8(a.v));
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

}  // namespace masks_sse2
}  // namespace kestrafon
