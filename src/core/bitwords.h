// Eight bytes of one-bit rows as one word, for readers and writers that take 64 pixels at once.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The word whose most significant bit is the first byte's leftmost pixel.
inline uint64_t LoadBits(const uint8_t* s) {
  uint64_t v;
  std::memcpy(&v, s, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// The inverse of LoadBits.
inline void StoreBits(uint8_t* d, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(d, &v, sizeof v);
}
