#include "runtime/index/key_type.hpp"

#include <cstring>

#include "runtime/index/index_format.hpp"

namespace zam {

namespace {

// Reals compare numerically; the bit image is flipped so that an unsigned
// comparison of the images gives the numeric order (negative values invert).
std::uint64_t real_image(const std::uint8_t* k) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | k[i];
  if (bits == 0x8000000000000000ull) bits = 0;  // -0 equals +0
  return (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
}

}  // namespace

bool key_type_valid(std::uint16_t code, std::uint16_t length) {
  switch (code) {
    case kKeyCharacter: return length >= 1 && length <= kMaxCharacterKey;
    case kKeyDate: return length == 4;
    case kKeyUnsigned16:
    case kKeySigned16: return length == 2;
    case kKeyUnsigned32:
    case kKeySigned32: return length == 4;
    case kKeyReal: return length == 8;
    default: return false;
  }
}

std::uint64_t key_prefix(std::uint16_t code, const std::uint8_t* k, std::uint16_t length) {
  switch (code) {
    case kKeyDate:
      return (static_cast<std::uint64_t>(ix_get16(k + 2)) << 16) | (k[1] << 8) | k[0];
    case kKeyUnsigned16: return ix_get16(k);
    case kKeySigned16: return static_cast<std::uint16_t>(ix_get16(k) ^ 0x8000u);
    case kKeyUnsigned32: return ix_get32(k);
    case kKeySigned32: return ix_get32(k) ^ 0x80000000u;
    case kKeyReal: return real_image(k);
    default: {
      std::uint64_t v = 0;
      std::uint16_t n = length < 8 ? length : 8;
      for (std::uint16_t i = 0; i < n; ++i) v = (v << 8) | k[i];
      return v << (8 * (8 - n));
    }
  }
}

int compare_keys(std::uint16_t code, const std::uint8_t* a, const std::uint8_t* b,
                 std::uint16_t length) {
  if (code == kKeyCharacter) return std::memcmp(a, b, length);
  std::uint64_t pa = key_prefix(code, a, length), pb = key_prefix(code, b, length);
  return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

void end_marker_key(std::uint16_t code, std::uint16_t length, std::uint8_t* out) {
  switch (code) {
    case kKeySigned16: ix_put16(out, 0x7FFF); break;
    case kKeySigned32: ix_put32(out, 0x7FFFFFFFu); break;
    case kKeyReal: {
      static const std::uint8_t big[8] = {0x76, 0x3B, 0x77, 0x30, 0xD1, 0x42, 0xEE, 0x7F};
      std::memcpy(out, big, 8);
      break;
    }
    default: std::memset(out, 0xFF, length); break;
  }
}

}  // namespace zam
