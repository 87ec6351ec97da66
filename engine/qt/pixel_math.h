#pragma once

#include <cstdint>

namespace quill::engine {

// Each byte of a premultiplied 0xAARRGGBB pixel times a / 255, rounded as the
// raster painter rounds it, so pixels laid by our own loops match its own.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
  std::uint32_t t = (x & 0xFF00FFu) * a;
  t = (t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8;
  t &= 0xFF00FFu;
  x = ((x >> 8) & 0xFF00FFu) * a;
  x = x + ((x >> 8) & 0xFF00FFu) + 0x800080u;
  x &= 0xFF00FF00u;
  return x | t;
}

}  // namespace quill::engine
