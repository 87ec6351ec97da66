// Solid washes over an area of an image, in one pass over its pixels. The
// formulas are the raster painter's own for a solid colour, channel by
// channel, so a wash looks as the painter would draw it. An opaque pixel
// stays opaque under every wash here, so for it the whole chain of washes
// is a lookup per channel; the rare pixel that is not opaque goes through
// the formulas one wash after another.
#include <QImage>
#include <QPaintDevice>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#include <immintrin.h>
#define QUILL_WASH_GATHER 1
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/qt/qpainter_canvas.h"

namespace quill::engine {
namespace {

int div255(int x) {
  return (x + (x >> 8) + 0x80) >> 8;
}

using Wash = PixelWashes::Wash;

int channel(const Wash& w, int dst, int src, int da) {
  switch (w.mode) {
    case BlendMode::plus:
      return std::min(dst + src, 255);
    case BlendMode::overlay: {
      const int temp = src * (255 - da) + dst * (255 - w.a);
      if (2 * dst < da) return div255(2 * src * dst + temp);
      return div255(w.a * da - 2 * (da - dst) * (w.a - src) + temp);
    }
    case BlendMode::multiply:
      return div255(src * dst + src * (255 - da) + dst * (255 - w.a));
    case BlendMode::srcOver:
      // The colour over what is there, as the painter lays a see-through brush.
      return src + div255(dst * (255 - w.a));
    case BlendMode::softLight: {
      // Darker where the colour is dark, lighter where it is light, the
      // picture's own shading kept; in whole numbers, as the painter works.
      const int sa = w.a;
      const int src2 = 2 * src;
      const int plain = da != 0 ? 255 * dst / da : 0;
      const int temp = (src * (255 - da) + dst * (255 - sa)) * 255;
      if (src2 < sa) return (dst * (sa * 255 + (src2 - sa) * (255 - plain)) + temp) / 65025;
      if (4 * dst <= da) {
        const int lift = (((16 * plain - 12 * 255) * plain + 3 * 65025) * plain) / 65025;
        return (dst * sa * 255 + da * (src2 - sa) * lift + temp) / 65025;
      }
      const int lift = static_cast<int>(std::sqrt(static_cast<double>(plain * 255))) - plain;
      return (dst * sa * 255 + da * (src2 - sa) * lift + temp) / 65025;
    }
    default:
      return dst;
  }
}

int alpha(const Wash& w, int da) {
  if (w.mode == BlendMode::plus) return std::min(da + w.a, 255);
  if (w.mode == BlendMode::srcOver) return w.a + div255(da * (255 - w.a));
  return 255 - ((255 - w.a) * (255 - da) >> 8);
}

std::uint32_t washPixel(std::uint32_t p, const std::vector<Wash>& washes) {
  int a = static_cast<int>(p >> 24);
  int r = static_cast<int>((p >> 16) & 0xFF);
  int g = static_cast<int>((p >> 8) & 0xFF);
  int b = static_cast<int>(p & 0xFF);
  for (const Wash& w : washes) {
    r = channel(w, r, w.r, a);
    g = channel(w, g, w.g, a);
    b = channel(w, b, w.b, a);
    a = alpha(w, a);
  }
  return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
         (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

void washImage(const PixelWashes& w) {
  for (int y = w.area.top(); y <= w.area.bottom(); ++y) {
    // The painter holds the image's own pixels: writing them where it draws
    // (and not through a detaching copy) is what drawing would do.
    washRow(reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(w.image->constScanLine(y))), y, w);
  }
}

// `then` laid after `first`, as one chain: an opaque pixel's channel goes
// through the first chain's lookup and then the second's, which is what
// the two laid one after the other give it; any other pixel goes through
// every wash of both in turn. The holes are the first chain's.
PixelWashes chained(PixelWashes first, const PixelWashes& then) {
  first.washes.insert(first.washes.end(), then.washes.begin(), then.washes.end());
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t v = 0; v < 256; ++v) first.bytes[c][v] = then.bytes[c][first.bytes[c][v]];
  }
  for (std::size_t v = 0; v < 256; ++v) {
    first.lut[0][v] = static_cast<std::uint32_t>(first.bytes[0][v]) << 16;
    first.lut[1][v] = static_cast<std::uint32_t>(first.bytes[1][v]) << 8;
    first.lut[2][v] = first.bytes[2][v];
  }
  return first;
}

}  // namespace

namespace {

void washPixelsPlain(std::uint32_t* px, int count, const PixelWashes& w) {
  const auto& lut = w.lut;
  for (int x = 0; x < count; ++x) {
    const std::uint32_t p = px[x];
    if ((p >> 24) == 0xFF) {
      px[x] = 0xFF000000u | lut[0][(p >> 16) & 0xFF] | lut[1][(p >> 8) & 0xFF] | lut[2][p & 0xFF];
    } else {
      px[x] = washPixel(p, w.washes);
    }
  }
}

#ifdef QUILL_WASH_GATHER
// Sixteen opaque pixels at a time, each channel gathered from its table; a
// run of sixteen with a pixel that is not opaque goes the plain way. The
// tables are the plain loop's, so both give the same bits.
__attribute__((target("avx512f"))) void washPixels512(std::uint32_t* px, int count, const PixelWashes& w) {
  const auto* red = reinterpret_cast<const int*>(w.lut[0].data());
  const auto* green = reinterpret_cast<const int*>(w.lut[1].data());
  const auto* blue = reinterpret_cast<const int*>(w.lut[2].data());
  const __m512i low = _mm512_set1_epi32(0xFF);
  const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m512i p = _mm512_loadu_si512(px + x);
    if (_mm512_cmpeq_epi32_mask(_mm512_and_si512(p, alpha), alpha) != 0xFFFF) {
      washPixelsPlain(px + x, 16, w);
      continue;
    }
    // The masked forms: the plain ones start from an undefined register,
    // which the compiler warns of.
    const __m512i zero = _mm512_setzero_si512();
    const __m512i ri = _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, p, 16), low);
    const __m512i gi = _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, p, 8), low);
    const __m512i bi = _mm512_and_si512(p, low);
    const __m512i r = _mm512_mask_i32gather_epi32(zero, 0xFFFF, ri, red, 4);
    const __m512i g = _mm512_mask_i32gather_epi32(zero, 0xFFFF, gi, green, 4);
    const __m512i b = _mm512_mask_i32gather_epi32(zero, 0xFFFF, bi, blue, 4);
    _mm512_storeu_si512(px + x, _mm512_or_si512(_mm512_or_si512(alpha, r), _mm512_or_si512(g, b)));
  }
  washPixelsPlain(px + x, count - x, w);
}

// A byte table of 256 entries in four registers, looked up for 64 bytes at
// once: two-register permutes pick from either half, the index's top bit
// chooses the half.
struct ByteTable512 {
  __m512i q0, q1, q2, q3;
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) ByteTable512 byteTable(
    const std::array<std::uint8_t, 256>& bytes) {
  return {_mm512_loadu_si512(bytes.data()), _mm512_loadu_si512(bytes.data() + 64),
          _mm512_loadu_si512(bytes.data() + 128), _mm512_loadu_si512(bytes.data() + 192)};
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i lookUp(const ByteTable512& t, __m512i index,
                                                                             __mmask64 high) {
  const __m512i low = _mm512_permutex2var_epi8(t.q0, index, t.q1);
  const __m512i top = _mm512_permutex2var_epi8(t.q2, index, t.q3);
  return _mm512_mask_blend_epi8(high, low, top);
}

// Sixteen opaque pixels at a time, every byte of them looked up in the
// table of its channel by byte permutes, which cost a few instructions
// where a gather costs one load per pixel. The tables are the plain
// loop's, so both give the same bits.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void washPixelsVbmi(std::uint32_t* px, int count,
                                                                           const PixelWashes& w) {
  const ByteTable512 red = byteTable(w.bytes[0]);
  const ByteTable512 green = byteTable(w.bytes[1]);
  const ByteTable512 blue = byteTable(w.bytes[2]);
  const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  // The bytes of each pixel in memory: blue, green, red, alpha.
  constexpr __mmask64 kBlue = 0x1111111111111111ULL;
  constexpr __mmask64 kGreen = 0x2222222222222222ULL;
  constexpr __mmask64 kRed = 0x4444444444444444ULL;
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    const __m512i p = _mm512_loadu_si512(px + x);
    if (_mm512_cmpeq_epi32_mask(_mm512_and_si512(p, alpha), alpha) != 0xFFFF) {
      washPixelsPlain(px + x, 16, w);
      continue;
    }
    const __mmask64 high = _mm512_movepi8_mask(p);
    __m512i out = _mm512_mask_blend_epi8(kBlue, p, lookUp(blue, p, high));
    out = _mm512_mask_blend_epi8(kGreen, out, lookUp(green, p, high));
    out = _mm512_mask_blend_epi8(kRed, out, lookUp(red, p, high));
    _mm512_storeu_si512(px + x, out);
  }
  washPixelsPlain(px + x, count - x, w);
}

bool hasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f");
  return has;
}

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Whether every wash is one that an opaque pixel takes channel by channel
// in a few integer steps: added light and multiplied shade.
bool addsAndMultipliesOnly(const std::vector<Wash>& washes) {
  return std::all_of(washes.begin(), washes.end(),
                     [](const Wash& k) { return k.mode == BlendMode::plus || k.mode == BlendMode::multiply; });
}

// Eight opaque pixels at a time, each channel widened to 16 bits (a byte
// times a byte still fits) and taken through the chain by the formulas of
// `channel` for an opaque pixel (the multiply's factor is the colour plus
// what its alpha leaves); a run with a pixel that is not opaque goes the
// plain way. Where a machine has no wider lookups this is several times the
// speed of the tables, with their bits.
__attribute__((target("avx2"))) void washPixelsAvx2(std::uint32_t* px, int count, const PixelWashes& w) {
  struct Step {
    bool plus;
    __m256i k;
  };
  Step steps[8];
  const std::size_t n = w.washes.size();
  if (n > 8) {
    washPixelsPlain(px, count, w);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Wash& k = w.washes[i];
    const bool plus = k.mode == BlendMode::plus;
    // The lanes of four pixels, each blue, green, red, alpha; the alpha lane
    // keeps 255 (an opaque pixel stays opaque).
    const auto b = static_cast<short>(plus ? k.b : k.b + 255 - k.a);
    const auto g = static_cast<short>(plus ? k.g : k.g + 255 - k.a);
    const auto r = static_cast<short>(plus ? k.r : k.r + 255 - k.a);
    const auto a = static_cast<short>(plus ? 0 : 255);
    steps[i] = Step{plus, _mm256_setr_epi16(b, g, r, a, b, g, r, a, b, g, r, a, b, g, r, a)};
  }
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i half = _mm256_set1_epi16(0x80);
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + x));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(p, alpha), alpha)) != -1) {
      washPixelsPlain(px + x, 8, w);
      continue;
    }
    __m256i q[2] = {_mm256_cvtepu8_epi16(_mm256_castsi256_si128(p)),
                    _mm256_cvtepu8_epi16(_mm256_extracti128_si256(p, 1))};
    for (std::size_t i = 0; i < n; ++i) {
      for (__m256i& v : q) {
        if (steps[i].plus) {
          v = _mm256_min_epu16(_mm256_add_epi16(v, steps[i].k), full);
        } else {
          // At most 255 * 255 + 254 + 128: the sum stays within 16 bits.
          const __m256i m = _mm256_mullo_epi16(v, steps[i].k);
          v = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(m, _mm256_srli_epi16(m, 8)), half), 8);
        }
      }
    }
    // Packed per half: pixels 0, 1, 4, 5 then 2, 3, 6, 7; put back in order.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(q[0], q[1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + x), _mm256_or_si256(bytes, alpha));
  }
  washPixelsPlain(px + x, count - x, w);
}

// A byte table of 256 entries, looked up for 32 bytes at once by byte
// shuffles, which pick from 16 bytes by an index's low four bits: each
// sixteen of the table is picked from by the index's low nibble alone, and
// its high nibble then chooses among the sixteen picks, one bit at a time,
// by blends steered by each byte's top bit (the index shifted so that bit
// lies there). No pick waits on another, so the sixteen shuffles and the
// fifteen blends of a lookup run side by side.
struct ShuffleTable {
  __m256i sixteens[16];
};

__attribute__((target("avx2"))) ShuffleTable shuffleTable(const std::array<std::uint8_t, 256>& bytes) {
  ShuffleTable t;
  for (int k = 0; k < 16; ++k) {
    t.sixteens[k] =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + 16 * k)));
  }
  return t;
}

__attribute__((target("avx2"), always_inline)) inline __m256i lookUp(const ShuffleTable& t, __m256i index) {
  const __m256i low = _mm256_and_si256(index, _mm256_set1_epi8(0x0F));
  __m256i picks[16];
#pragma GCC unroll 16
  for (int k = 0; k < 16; ++k) picks[k] = _mm256_shuffle_epi8(t.sixteens[k], low);
  // The index's bit 7, then 6, 5 and 4, each moved to the top of its byte
  // (a shift of 16-bit words moves each byte's own bits the same way).
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) picks[k] = _mm256_blendv_epi8(picks[k], picks[k + 8], index);
  const __m256i bit6 = _mm256_slli_epi16(index, 1);
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) picks[k] = _mm256_blendv_epi8(picks[k], picks[k + 4], bit6);
  const __m256i bit5 = _mm256_slli_epi16(index, 2);
#pragma GCC unroll 2
  for (int k = 0; k < 2; ++k) picks[k] = _mm256_blendv_epi8(picks[k], picks[k + 2], bit5);
  return _mm256_blendv_epi8(picks[0], picks[1], _mm256_slli_epi16(index, 3));
}

// Thirty-two opaque pixels at a time, each channel's bytes gathered into a
// register of their own (four pixels to a quarter of a lane, in an order
// that the way back undoes) and looked up by byte shuffles: on a machine
// without wider lookups, and a chain that is not shade and light alone,
// this is about three times the speed of the tables one pixel at a time,
// whose bits it gives. A run with a pixel that is not opaque goes the plain way.
__attribute__((target("avx2"))) void washPixelsShuffled(std::uint32_t* px, int count, const PixelWashes& w) {
  if (count < 32) {
    washPixelsPlain(px, count, w);
    return;
  }
  const ShuffleTable red = shuffleTable(w.bytes[0]);
  const ShuffleTable green = shuffleTable(w.bytes[1]);
  const ShuffleTable blue = shuffleTable(w.bytes[2]);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i opaque = _mm256_set1_epi8(static_cast<char>(0xFF));
  // Within each lane, the bytes of four pixels (blue, green, red, alpha
  // each) put channel by channel; the same shuffle puts them back.
  const __m256i byChannel = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                             13, 2, 6, 10, 14, 3, 7, 11, 15);
  int x = 0;
  for (; x + 32 <= count; x += 32) {
    auto* at = reinterpret_cast<__m256i*>(px + x);
    __m256i p0 = _mm256_loadu_si256(at);
    __m256i p1 = _mm256_loadu_si256(at + 1);
    __m256i p2 = _mm256_loadu_si256(at + 2);
    __m256i p3 = _mm256_loadu_si256(at + 3);
    const __m256i all = _mm256_and_si256(_mm256_and_si256(p0, p1), _mm256_and_si256(p2, p3));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(all, alpha), alpha)) != -1) {
      washPixelsPlain(px + x, 32, w);
      continue;
    }
    p0 = _mm256_shuffle_epi8(p0, byChannel);
    p1 = _mm256_shuffle_epi8(p1, byChannel);
    p2 = _mm256_shuffle_epi8(p2, byChannel);
    p3 = _mm256_shuffle_epi8(p3, byChannel);
    // A transpose of four by four words in each lane: a register of blues,
    // one of greens, one of reds (the alphas are all 255).
    __m256i lo01 = _mm256_unpacklo_epi32(p0, p1);
    __m256i hi01 = _mm256_unpackhi_epi32(p0, p1);
    __m256i lo23 = _mm256_unpacklo_epi32(p2, p3);
    __m256i hi23 = _mm256_unpackhi_epi32(p2, p3);
    const __m256i b = lookUp(blue, _mm256_unpacklo_epi64(lo01, lo23));
    const __m256i g = lookUp(green, _mm256_unpackhi_epi64(lo01, lo23));
    const __m256i r = lookUp(red, _mm256_unpacklo_epi64(hi01, hi23));
    lo01 = _mm256_unpacklo_epi64(b, g);
    lo23 = _mm256_unpackhi_epi64(b, g);
    hi01 = _mm256_unpacklo_epi64(r, opaque);
    hi23 = _mm256_unpackhi_epi64(r, opaque);
    const __m256i u0 = _mm256_unpacklo_epi32(lo01, hi01);
    const __m256i u1 = _mm256_unpackhi_epi32(lo01, hi01);
    const __m256i u2 = _mm256_unpacklo_epi32(lo23, hi23);
    const __m256i u3 = _mm256_unpackhi_epi32(lo23, hi23);
    _mm256_storeu_si256(at, _mm256_shuffle_epi8(_mm256_unpacklo_epi32(u0, u1), byChannel));
    _mm256_storeu_si256(at + 1, _mm256_shuffle_epi8(_mm256_unpackhi_epi32(u0, u1), byChannel));
    _mm256_storeu_si256(at + 2, _mm256_shuffle_epi8(_mm256_unpacklo_epi32(u2, u3), byChannel));
    _mm256_storeu_si256(at + 3, _mm256_shuffle_epi8(_mm256_unpackhi_epi32(u2, u3), byChannel));
  }
  washPixelsPlain(px + x, count - x, w);
}

bool hasVbmi() {
  static const bool has =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  return has;
}
#endif

}  // namespace

void washPixels(std::uint32_t* px, int count, const PixelWashes& w) {
#if defined(__SSE2__)
  // Added light alone (the usual mood wash): every pixel, opaque or not,
  // takes the sum of the washes' colours, each byte held at 255, which is
  // what the chain of additions gives.
  if (!w.washes.empty() && std::all_of(w.washes.begin(), w.washes.end(),
                                       [](const Wash& k) { return k.mode == BlendMode::plus; })) {
    int sum[4] = {0, 0, 0, 0};
    for (const Wash& k : w.washes) {
      sum[0] += k.a;
      sum[1] += k.r;
      sum[2] += k.g;
      sum[3] += k.b;
    }
    const auto byte = [](int v) { return static_cast<std::uint32_t>(std::min(v, 255)); };
    const std::uint32_t add = (byte(sum[0]) << 24) | (byte(sum[1]) << 16) | (byte(sum[2]) << 8) | byte(sum[3]);
    const __m128i k = _mm_set1_epi32(static_cast<int>(add));
    int x = 0;
    for (; x + 4 <= count; x += 4) {
      auto* at = reinterpret_cast<__m128i*>(px + x);
      _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), k));
    }
    for (; x < count; ++x) {
      const std::uint32_t p = px[x];
      std::uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8)
        out |= std::min<std::uint32_t>(((p >> shift) & 0xFF) + ((add >> shift) & 0xFF), 255) << shift;
      px[x] = out;
    }
    return;
  }
#endif
#ifdef QUILL_WASH_GATHER
  if (hasVbmi()) {
    washPixelsVbmi(px, count, w);
    return;
  }
  if (hasAvx512()) {
    washPixels512(px, count, w);
    return;
  }
  if (hasAvx2() && addsAndMultipliesOnly(w.washes)) {
    washPixelsAvx2(px, count, w);
    return;
  }
  if (hasAvx2()) {
    washPixelsShuffled(px, count, w);
    return;
  }
#endif
  washPixelsPlain(px, count, w);
}

std::optional<PixelWashes> QPainterCanvas::pixelWashes(const Rect& rect, const std::vector<Paint>& paints) {
  PixelWashes out;
  out.washes.reserve(paints.size());
  for (const Paint& p : paints) {
    if (p.style != PaintingStyle::fill) return std::nullopt;
    if (p.blendMode != BlendMode::plus && p.blendMode != BlendMode::overlay && p.blendMode != BlendMode::multiply &&
        p.blendMode != BlendMode::softLight && p.blendMode != BlendMode::srcOver)
      return std::nullopt;
    // The colour as the painter takes a brush's: premultiplied, to 8 bits.
    const QRgb c = qPremultiply(toQColor(p.color).rgba64()).toArgb32();
    out.washes.push_back({p.blendMode, qAlpha(c), qRed(c), qGreen(c), qBlue(c)});
  }
  if (out.washes.empty()) return out;
  QPainter& target = painter();
  QPaintDevice* device = target.device();
  if (device == nullptr || device->devType() != QInternal::Image) return std::nullopt;
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_ARGB32_Premultiplied || image->devicePixelRatio() != 1.0) return std::nullopt;
  if (target.opacity() != 1.0) return std::nullopt;
  const std::optional<Affine> t = deviceTransform();
  if (!t || t->m1 != 0 || t->m4 != 0) return std::nullopt;
  const Vector2 a = t->map(Vector2(rect.left, rect.top));
  const Vector2 b = t->map(Vector2(rect.right, rect.bottom));
  // An aliased fill covers the pixels whose centres lie inside.
  QRect area(
      QPoint(static_cast<int>(std::lround(std::min(a.x, b.x))), static_cast<int>(std::lround(std::min(a.y, b.y)))),
      QPoint(static_cast<int>(std::lround(std::max(a.x, b.x))) - 1,
             static_cast<int>(std::lround(std::max(a.y, b.y))) - 1));
  area &= image->rect();
  if (target.hasClipping()) {
    if (!_transformApplied) {
      target.setWorldTransform(_states.back().transform);
      _transformApplied = true;
    }
    if (target.clipRegion().rectCount() != 1) return std::nullopt;
    const QRectF clip = target.worldTransform().mapRect(target.clipBoundingRect());
    area &= QRect(
        QPoint(static_cast<int>(std::lround(clip.left())), static_cast<int>(std::lround(clip.top()))),
        QPoint(static_cast<int>(std::lround(clip.right())) - 1, static_cast<int>(std::lround(clip.bottom())) - 1));
  }
  out.image = image;
  out.area = area;
  for (int v = 0; v < 256; ++v) {
    int r = v;
    int g = v;
    int bl = v;
    for (const Wash& w : out.washes) {
      r = channel(w, r, w.r, 255);
      g = channel(w, g, w.g, 255);
      bl = channel(w, bl, w.b, 255);
    }
    out.lut[0][static_cast<std::size_t>(v)] = static_cast<std::uint32_t>(r) << 16;
    out.lut[1][static_cast<std::size_t>(v)] = static_cast<std::uint32_t>(g) << 8;
    out.lut[2][static_cast<std::size_t>(v)] = static_cast<std::uint32_t>(bl);
    out.bytes[0][static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(r);
    out.bytes[1][static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(g);
    out.bytes[2][static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(bl);
  }
  return out;
}

void washRow(std::uint32_t* row, int y, const PixelWashes& w) {
  if (y < w.area.top() || y > w.area.bottom()) return;
  const int left = w.area.left();
  const int right = w.area.right() + 1;
  if (w.holes.empty()) {
    washPixels(row + left, right - left, w);
    return;
  }
  // The holes that cross the row, as spans in order from the left; they
  // never overlap, so what lies between them is the row's to wash. Those
  // in order of their tops that may reach the row start no higher than
  // the tallest one's height above it.
  thread_local std::vector<std::pair<int, int>> spans;
  spans.clear();
  const auto from = std::partition_point(w.holes.begin(), w.holes.end(),
                                         [&](const QRect& h) { return h.top() <= y - w.tallestHole; });
  for (auto it = from; it != w.holes.end() && it->top() <= y; ++it) {
    if (y > it->bottom()) continue;
    const int a = std::max(it->left(), left);
    const int b = std::min(it->right() + 1, right);
    if (a < b) spans.emplace_back(a, b);
  }
  std::sort(spans.begin(), spans.end());
  // A narrow hole (a flake, a mote) is washed over with the run round it
  // and then given its pixels back: cut at each one, a row of flakes would
  // go through the washes in short runs, which the wide lookups cannot
  // take. A wide hole (a veil) ends the run, so its pixels cost nothing.
  constexpr int kNarrowHole = 32;
  thread_local std::vector<std::uint32_t> kept;
  thread_local std::vector<std::pair<int, int>> keptSpans;
  kept.clear();
  keptSpans.clear();
  const auto giveBack = [&] {
    std::size_t at = 0;
    for (const auto& [a, b] : keptSpans) {
      std::copy(kept.begin() + static_cast<std::ptrdiff_t>(at), kept.begin() + static_cast<std::ptrdiff_t>(at + (b - a)),
                row + a);
      at += static_cast<std::size_t>(b - a);
    }
    kept.clear();
    keptSpans.clear();
  };
  int x = left;
  int start = left;
  for (const auto& [a, b] : spans) {
    const int from = std::max(a, x);
    if (b <= from) continue;
    if (b - from < kNarrowHole) {
      keptSpans.emplace_back(from, b);
      kept.insert(kept.end(), row + from, row + b);
      x = b;
      continue;
    }
    if (from > start) washPixels(row + start, from - start, w);
    giveBack();
    x = b;
    start = b;
  }
  if (right > start) washPixels(row + start, right - start, w);
  giveBack();
}

namespace {

// Adds `hole`, all of whose pixels take the washes now, to those the
// washes leave out, keeping their order.
void addHole(PixelWashes& w, const QRect& hole) {
  const auto at = std::upper_bound(w.holes.begin(), w.holes.end(), hole.top(),
                                   [](int top, const QRect& h) { return top < h.top(); });
  w.holes.insert(at, hole);
  w.tallestHole = std::max(w.tallestHole, hole.height());
}

// The parts of `r` that no hole covers yet, none overlapping another.
void uncovered(const PixelWashes& w, const QRect& r, std::size_t from, std::vector<QRect>& out) {
  // The holes are in order of their tops: none that starts the tallest
  // one's height or more above `r` reaches it, nor any that starts below it.
  const auto reach = std::partition_point(w.holes.begin(), w.holes.end(),
                                          [&](const QRect& h) { return h.top() <= r.top() - w.tallestHole; });
  from = std::max(from, static_cast<std::size_t>(reach - w.holes.begin()));
  for (std::size_t i = from; i < w.holes.size(); ++i) {
    const QRect& h = w.holes[i];
    if (h.top() > r.bottom()) break;
    if (!h.intersects(r)) continue;
    // What lies above, below, left and right of the hole, each then
    // checked against the holes after it.
    const QRect o = h & r;
    if (r.top() < o.top()) uncovered(w, QRect(QPoint(r.left(), r.top()), QPoint(r.right(), o.top() - 1)), i + 1, out);
    if (o.bottom() < r.bottom())
      uncovered(w, QRect(QPoint(r.left(), o.bottom() + 1), QPoint(r.right(), r.bottom())), i + 1, out);
    if (r.left() < o.left())
      uncovered(w, QRect(QPoint(r.left(), o.top()), QPoint(o.left() - 1, o.bottom())), i + 1, out);
    if (o.right() < r.right())
      uncovered(w, QRect(QPoint(o.right() + 1, o.top()), QPoint(r.right(), o.bottom())), i + 1, out);
    return;
  }
  out.push_back(r);
}

}  // namespace

void QPainterCanvas::drawOverDeferredWashes(std::span<const Rect> where, const std::function<void()>& draw) {
  // Washes laid under the places lie over the layers waiting.
  if (_deferredWashes) layWaitingRows();
  const std::optional<Affine> t = deviceTransform();
  // The places are mapped onto the pixels the painter draws into now: those
  // of the waiting washes' image, or none are kept apart.
  if (!_deferredWashes || _firstFill || !t || t->m1 != 0 || t->m4 != 0 ||
      painter().device() != static_cast<const QPaintDevice*>(_deferredWashes->image) ||
      _deferredWashes->holes.size() + where.size() > kMostWashedParts) {
    draw();
    return;
  }
  PixelWashes& waiting = *_deferredWashes;
  std::vector<QRect> parts;
  for (const Rect& r : where) {
    const Vector2 a = t->map(Vector2(r.left, r.top));
    const Vector2 b = t->map(Vector2(r.right, r.bottom));
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y) ||
        std::fabs(a.x) > 1e7 || std::fabs(a.y) > 1e7 || std::fabs(b.x) > 1e7 || std::fabs(b.y) > 1e7) {
      draw();
      return;
    }
    // Every pixel the shape touches and one more each way, however its
    // edges are rounded.
    const QRect touched =
        QRect(QPoint(static_cast<int>(std::floor(std::min(a.x, b.x))) - 1,
                     static_cast<int>(std::floor(std::min(a.y, b.y))) - 1),
              QPoint(static_cast<int>(std::ceil(std::max(a.x, b.x))), static_cast<int>(std::ceil(std::max(a.y, b.y))))) &
        waiting.area;
    if (touched.isEmpty()) continue;
    parts.clear();
    uncovered(waiting, touched, 0, parts);
    if (waiting.holes.size() + parts.size() > kMostWashedParts) {
      draw();
      return;
    }
    for (const QRect& part : parts) {
      const QRect all = waiting.area;
      std::vector<QRect> holes = std::exchange(waiting.holes, {});
      waiting.area = part;
      washImage(waiting);
      waiting.area = all;
      waiting.holes = std::move(holes);
      addHole(waiting, part);
    }
  }
  // Held aside while the shapes are drawn, so drawing them does not lay
  // the rest; given back unless something else was deferred meanwhile.
  std::optional<PixelWashes> held = std::exchange(_deferredWashes, std::nullopt);
  draw();
  if (!_deferredWashes) _deferredWashes = std::move(held);
}

std::optional<PixelWashes> QPainterCanvas::chainedOverWaiting(const Rect& rect, const std::vector<Paint>& paints) {
  if (!_deferredWashes) return std::nullopt;
  std::optional<PixelWashes> washes = pixelWashes(rect, paints);
  if (!washes || washes->washes.empty() || washes->image != _deferredWashes->image ||
      washes->area != _deferredWashes->area)
    return std::nullopt;
  // The same pixels as the washes that wait: where these lie over them,
  // both chains go in one pass; the holes, which took the first chain
  // before shapes were drawn over them, take these alone, now.
  PixelWashes waiting = std::move(*_deferredWashes);
  _deferredWashes.reset();
  layDeferredWashes();
  for (const QRect& hole : waiting.holes) {
    PixelWashes part = *washes;
    part.area = hole & washes->area;
    if (!part.area.isEmpty()) washImage(part);
  }
  return chained(std::move(waiting), *washes);
}

bool QPainterCanvas::fillWashes(const Rect& rect, const std::vector<Paint>& paints) {
  if (std::optional<PixelWashes> both = chainedOverWaiting(rect, paints)) {
    washImage(*both);
    return true;
  }
  layDeferredWashes();
  const std::optional<PixelWashes> washes = pixelWashes(rect, paints);
  if (!washes) return false;
  if (washes->image != nullptr && !washes->area.isEmpty()) washImage(*washes);
  return true;
}

bool QPainterCanvas::deferWashes(const Rect& rect, const std::vector<Paint>& paints) {
  if (std::optional<PixelWashes> both = chainedOverWaiting(rect, paints)) {
    // Both chains wait as one, the holes left out as before.
    _deferredWashes = std::move(both);
    return true;
  }
  layDeferredWashes();
  std::optional<PixelWashes> washes = pixelWashes(rect, paints);
  if (!washes) return false;
  if (washes->image != nullptr && !washes->area.isEmpty()) _deferredWashes = std::move(washes);
  return true;
}

void QPainterCanvas::layDeferredWashes() {
  // Laid before whatever comes next: those waiting washes deferred after them.
  layWaitingRows();
  if (_firstFill) {
    const QColor color = *_firstFill;
    _firstFill.reset();
    // The rows laid whole over the fill while it waited keep their pixels.
    const std::vector<std::uint8_t> laid = std::exchange(_firstFillLaid, {});
    QPainter& first = *_painters.front();
    if (const QPaintDevice* device = first.device()) {
      first.save();
      first.resetTransform();
      first.setClipping(false);
      first.setCompositionMode(QPainter::CompositionMode_Source);
      const int height = device->height();
      if (laid.size() != static_cast<std::size_t>(height)) {
        first.fillRect(QRect(0, 0, device->width(), height), color);
      } else {
        for (int top = 0; top < height;) {
          if (laid[static_cast<std::size_t>(top)]) {
            ++top;
            continue;
          }
          int bottom = top;
          while (bottom < height && !laid[static_cast<std::size_t>(bottom)]) ++bottom;
          first.fillRect(QRect(0, top, device->width(), bottom - top), color);
          top = bottom;
        }
      }
      first.restore();
    }
  }
  if (!_deferredWashes) return;
  const PixelWashes washes = std::move(*_deferredWashes);
  _deferredWashes.reset();
  washImage(washes);
}

std::optional<PixelWashes> QPainterCanvas::takeDeferredWashes() {
  // The taker washes the pixels as they stand, with every layer laid.
  layWaitingRows();
  if (_deferredWashes && _deferredWashes->image != _painters.front()->device()) layDeferredWashes();
  return std::exchange(_deferredWashes, std::nullopt);
}

}  // namespace quill::engine
