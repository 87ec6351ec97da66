// One unit for every hard-edged fill although it passes a thousand lines:
// the shapes (spans, discs, rings, polygons, rows of pictures) all end in the
// same span blends below, chosen once by the processor's lanes, and those
// blends' inline vector code stays where the compiler sees its callers.
#include "engine/qt/hard_fills.h"

#include "engine/qt/pixel_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quill::engine {
namespace {

// The first pixel whose centre lies at or past `x`.
int firstCentreAtOrPast(double x) {
  return static_cast<int>(std::ceil(x - 0.5));
}

// Far beyond any image, so that a point out there overflows no sum.
constexpr double kFar = 1 << 20;

double bounded(double v) {
  return std::clamp(v, -kFar, kFar);
}

}  // namespace

namespace {

#if defined(__SSE2__)
// Four pixels in 16-bit lanes: the low and the high byte of each half
// times the colour's remaining alpha, rounded as the painter rounds.
inline __m128i blendFour(__m128i d, __m128i mask, __m128i half, __m128i alpha, __m128i add) {
  __m128i lo = _mm_mullo_epi16(_mm_and_si128(d, mask), alpha);
  __m128i hi = _mm_mullo_epi16(_mm_srli_epi16(d, 8), alpha);
  lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), half), 8);
  hi = _mm_andnot_si128(mask, _mm_add_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), half));
  return _mm_add_epi32(_mm_or_si128(lo, hi), add);
}
#endif

void blendScalar(std::uint32_t* px, int count, std::uint32_t colour, std::uint32_t ia) {
  for (int i = 0; i < count; ++i) px[i] = colour + byteMul(px[i], ia);
}

void blendPlain(std::uint32_t* px, int count, std::uint32_t colour, std::uint32_t ia) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi32(0x00FF00FF);
  const __m128i half = _mm_set1_epi16(0x80);
  const __m128i alpha = _mm_set1_epi16(static_cast<short>(ia));
  const __m128i add = _mm_set1_epi32(static_cast<int>(colour));
  for (; i + 4 <= count; i += 4) {
    auto* at = reinterpret_cast<__m128i*>(px + i);
    _mm_storeu_si128(at, blendFour(_mm_loadu_si128(at), mask, half, alpha, add));
  }
#endif
  blendScalar(px + i, count - i, colour, ia);
}

#if defined(__GNUC__) && defined(__x86_64__)
#define QUILL_HARD_FILL_AVX2 1

// For nearly every byte of alpha `a`, a factor m that gives the painter's
// product of any channel and `a` in one rounded multiply, (x m + 2^14) >> 15
// for every x of 0 to 255; -1 for the few bytes no factor near a / 255 of
// 2^15 serves, which keep the painter's own steps. Each is checked over
// every channel value here, so the products are the painter's.
std::array<int, 256> roundedFactors() {
  std::array<int, 256> factors{};
  for (std::uint32_t a = 0; a < 256; ++a) {
    factors[a] = -1;
    const int near = static_cast<int>(std::lround(a * 32768.0 / 255));
    for (int m = std::max(0, near - 8); m <= std::min(32767, near + 8) && factors[a] < 0; ++m) {
      bool all = true;
      for (std::uint32_t x = 0; x < 256 && all; ++x) {
        const std::uint32_t t = x * a;
        all = ((x * static_cast<std::uint32_t>(m) + 0x4000) >> 15) == ((t + (t >> 8) + 0x80) >> 8);
      }
      if (all) factors[a] = m;
    }
  }
  return factors;
}

const std::array<int, 256>& alphaFactors() {
  static const std::array<int, 256> factors = roundedFactors();
  return factors;
}

// The colour laid over eight (or four) pixels by one rounded multiply a
// channel, for the alphas that have a factor.
struct FactorLanes {
  __m256i low, factor, add;
};
__attribute__((target("avx2"))) inline __m256i over(const FactorLanes& l, __m256i d) {
  const __m256i lo = _mm256_mulhrs_epi16(_mm256_and_si256(d, l.low), l.factor);
  const __m256i hi = _mm256_mulhrs_epi16(_mm256_srli_epi16(d, 8), l.factor);
  return _mm256_add_epi32(_mm256_or_si256(lo, _mm256_slli_epi16(hi, 8)), l.add);
}
__attribute__((target("avx2"))) inline __m128i over(const FactorLanes& l, __m128i d) {
  const __m128i lo = _mm_mulhrs_epi16(_mm_and_si128(d, _mm256_castsi256_si128(l.low)), _mm256_castsi256_si128(l.factor));
  const __m128i hi = _mm_mulhrs_epi16(_mm_srli_epi16(d, 8), _mm256_castsi256_si128(l.factor));
  return _mm_add_epi32(_mm_or_si128(lo, _mm_slli_epi16(hi, 8)), _mm256_castsi256_si128(l.add));
}

// The painter's own five steps, for the rest.
struct PainterLanes {
  __m256i mask, half, alpha, add;
};
__attribute__((target("avx2"))) inline __m256i over(const PainterLanes& l, __m256i d) {
  __m256i lo = _mm256_mullo_epi16(_mm256_and_si256(d, l.mask), l.alpha);
  __m256i hi = _mm256_mullo_epi16(_mm256_srli_epi16(d, 8), l.alpha);
  lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), l.half), 8);
  hi = _mm256_andnot_si256(l.mask, _mm256_add_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), l.half));
  return _mm256_add_epi32(_mm256_or_si256(lo, hi), l.add);
}
__attribute__((target("avx2"))) inline __m128i over(const PainterLanes& l, __m128i d) {
  return blendFour(d, _mm256_castsi256_si128(l.mask), _mm256_castsi256_si128(l.half),
                   _mm256_castsi256_si128(l.alpha), _mm256_castsi256_si128(l.add));
}

// One span, eight pixels at a time. Its last eight (or four) are worked
// out first from what lies there and laid after the rest, over any of
// them the blocks before took: each pixel is still laid on once, and a
// span's odd end costs one block, not a pixel at a time.
template <typename Lanes>
__attribute__((target("avx2"))) inline void spanWide(std::uint32_t* px, int count, const Lanes& l) {
  if (count >= 8) {
    auto* tail = reinterpret_cast<__m256i*>(px + count - 8);
    const __m256i last = over(l, _mm256_loadu_si256(tail));
    // Two blocks a turn: a long span's loop is mostly its own counting.
    int i = 0;
    for (; i + 16 <= count; i += 16) {
      auto* at = reinterpret_cast<__m256i*>(px + i);
      const __m256i a = _mm256_loadu_si256(at);
      const __m256i b = _mm256_loadu_si256(at + 1);
      _mm256_storeu_si256(at, over(l, a));
      _mm256_storeu_si256(at + 1, over(l, b));
    }
    if (i + 8 <= count) {
      auto* at = reinterpret_cast<__m256i*>(px + i);
      _mm256_storeu_si256(at, over(l, _mm256_loadu_si256(at)));
      i += 8;
    }
    if (i < count) _mm256_storeu_si256(tail, last);
    return;
  }
  if (count >= 4) {
    auto* head = reinterpret_cast<__m128i*>(px);
    auto* tail = reinterpret_cast<__m128i*>(px + count - 4);
    const __m128i last = over(l, _mm_loadu_si128(tail));
    _mm_storeu_si128(head, over(l, _mm_loadu_si128(head)));
    _mm_storeu_si128(tail, last);
    return;
  }
  for (int i = 0; i < count; ++i) {
    px[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(over(l, _mm_cvtsi32_si128(static_cast<int>(px[i])))));
  }
}

template <typename Lanes>
__attribute__((target("avx2"))) inline void spansWide(std::uint32_t* line, qsizetype stride, int rows,
                                                      const int* ends, int spans, int endsPerRow, const Lanes& l) {
  for (int r = 0; r < rows; ++r, line += stride, ends += endsPerRow) {
    for (int k = 0; k < spans; ++k) spanWide(line + ends[2 * k], ends[2 * k + 1] - ends[2 * k], l);
  }
}

// Where the processor has the wider lanes; the same sums, so the same pixels.
__attribute__((target("avx2"))) void blendSpansWide(std::uint32_t* line, qsizetype stride, int rows,
                                                    const int* ends, int spans, int endsPerRow, std::uint32_t colour,
                                                    std::uint32_t ia) {
  const __m256i add = _mm256_set1_epi32(static_cast<int>(colour));
  if (const int m = alphaFactors()[ia & 0xFF]; m >= 0) {
    // One rounded multiply a channel instead of the painter's five steps.
    const FactorLanes lanes{_mm256_set1_epi32(0x00FF00FF), _mm256_set1_epi16(static_cast<short>(m)), add};
    spansWide(line, stride, rows, ends, spans, endsPerRow, lanes);
    return;
  }
  const PainterLanes lanes{_mm256_set1_epi32(0x00FF00FF), _mm256_set1_epi16(0x80),
                           _mm256_set1_epi16(static_cast<short>(ia)), add};
  spansWide(line, stride, rows, ends, spans, endsPerRow, lanes);
}

template <typename Lanes>
__attribute__((target("avx2"))) inline void spanListWide(std::uint32_t* pixels, qsizetype stride,
                                                         const HardFillSpan* spans, std::size_t count, const Lanes& l) {
  for (std::size_t k = 0; k < count; ++k) {
    const HardFillSpan& s = spans[k];
    spanWide(pixels + s.row * stride + s.from, s.to - s.from, l);
  }
}

__attribute__((target("avx2"))) void blendSpanListWide(std::uint32_t* pixels, qsizetype stride,
                                                       const HardFillSpan* spans, std::size_t count,
                                                       std::uint32_t colour, std::uint32_t ia) {
  const __m256i add = _mm256_set1_epi32(static_cast<int>(colour));
  if (const int m = alphaFactors()[ia & 0xFF]; m >= 0) {
    const FactorLanes lanes{_mm256_set1_epi32(0x00FF00FF), _mm256_set1_epi16(static_cast<short>(m)), add};
    spanListWide(pixels, stride, spans, count, lanes);
    return;
  }
  const PainterLanes lanes{_mm256_set1_epi32(0x00FF00FF), _mm256_set1_epi16(0x80),
                           _mm256_set1_epi16(static_cast<short>(ia)), add};
  spanListWide(pixels, stride, spans, count, lanes);
}

#define QUILL_HARD_FILL_AVX512 1
// Where the processor masks single lanes of the wider ones: a span shorter
// than a block of eight is read, worked out and written as one block with
// the lanes past its end masked off (nothing past them is read or
// written), where the wider path took it a pixel or a block of four at a
// time. A thick line's rows are spans of three to five pixels, a ring's
// edges and a band's tips hardly wider. The same sums, so the same pixels.
#define QUILL_SPAN_MASKED_TARGET __attribute__((target("avx2,avx512f,avx512vl,avx512bw")))

// g++ 12 takes the broadcasts' undefined pass-through operands for
// uninitialised reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The same sums sixteen pixels at a time: a burst's discs and a wave's band
// are rows of dozens to hundreds of pixels, laid in half the steps and
// their odd end as one masked block. Each pixel is still laid on once.
QUILL_SPAN_MASKED_TARGET inline __m512i overSixteen(const FactorLanes& l, __m512i d) {
  const __m512i low = _mm512_broadcast_i64x4(l.low);
  const __m512i factor = _mm512_broadcast_i64x4(l.factor);
  const __m512i lo = _mm512_mulhrs_epi16(_mm512_and_si512(d, low), factor);
  const __m512i hi = _mm512_mulhrs_epi16(_mm512_srli_epi16(d, 8), factor);
  return _mm512_add_epi32(_mm512_or_si512(lo, _mm512_slli_epi16(hi, 8)), _mm512_broadcast_i64x4(l.add));
}
QUILL_SPAN_MASKED_TARGET inline __m512i overSixteen(const PainterLanes& l, __m512i d) {
  const __m512i mask = _mm512_broadcast_i64x4(l.mask);
  const __m512i half = _mm512_broadcast_i64x4(l.half);
  const __m512i alpha = _mm512_broadcast_i64x4(l.alpha);
  __m512i lo = _mm512_mullo_epi16(_mm512_and_si512(d, mask), alpha);
  __m512i hi = _mm512_mullo_epi16(_mm512_srli_epi16(d, 8), alpha);
  lo = _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(lo, _mm512_srli_epi16(lo, 8)), half), 8);
  hi = _mm512_andnot_si512(mask, _mm512_add_epi16(_mm512_add_epi16(hi, _mm512_srli_epi16(hi, 8)), half));
  return _mm512_add_epi32(_mm512_or_si512(lo, hi), _mm512_broadcast_i64x4(l.add));
}

template <typename Lanes>
QUILL_SPAN_MASKED_TARGET inline void spanSixteen(std::uint32_t* px, int count, const Lanes& l) {
  int i = 0;
  for (; i + 16 <= count; i += 16) _mm512_storeu_si512(px + i, overSixteen(l, _mm512_loadu_si512(px + i)));
  if (i < count) {
    const auto lanes = static_cast<__mmask16>((1u << (count - i)) - 1);
    const __m512i d = _mm512_maskz_loadu_epi32(lanes, px + i);
    _mm512_mask_storeu_epi32(px + i, lanes, overSixteen(l, d));
  }
}
#pragma GCC diagnostic pop

template <typename Lanes>
QUILL_SPAN_MASKED_TARGET inline void spanMasked(std::uint32_t* px, int count, const Lanes& l) {
  if (count >= 16) {
    spanSixteen(px, count, l);
    return;
  }
  if (count >= 8) {
    spanWide(px, count, l);
    return;
  }
  if (count <= 0) return;
  const auto lanes = static_cast<__mmask8>((1u << count) - 1);
  const __m256i d = _mm256_maskz_loadu_epi32(lanes, px);
  _mm256_mask_storeu_epi32(px, lanes, over(l, d));
}

template <typename Lanes>
QUILL_SPAN_MASKED_TARGET inline void spansMasked(std::uint32_t* line, qsizetype stride, int rows, const int* ends,
                                                 int spans, int endsPerRow, const Lanes& l) {
  for (int r = 0; r < rows; ++r, line += stride, ends += endsPerRow) {
    for (int k = 0; k < spans; ++k) spanMasked(line + ends[2 * k], ends[2 * k + 1] - ends[2 * k], l);
  }
}

QUILL_SPAN_MASKED_TARGET void blendSpansMasked(std::uint32_t* line, qsizetype stride, int rows, const int* ends,
                                               int spans, int endsPerRow, std::uint32_t colour, std::uint32_t ia) {
  const __m256i add = _mm256_set1_epi32(static_cast<int>(colour));
  if (const int m = alphaFactors()[ia & 0xFF]; m >= 0) {
    const FactorLanes lanes{_mm256_set1_epi32(0x00FF00FF), _mm256_set1_epi16(static_cast<short>(m)), add};
    spansMasked(line, stride, rows, ends, spans, endsPerRow, lanes);
    return;
  }
  const PainterLanes lanes{_mm256_set1_epi32(0x00FF00FF), _mm256_set1_epi16(0x80),
                           _mm256_set1_epi16(static_cast<short>(ia)), add};
  spansMasked(line, stride, rows, ends, spans, endsPerRow, lanes);
}

template <typename Lanes>
QUILL_SPAN_MASKED_TARGET inline void spanListMasked(std::uint32_t* pixels, qsizetype stride,
                                                    const HardFillSpan* spans, std::size_t count, const Lanes& l) {
  for (std::size_t k = 0; k < count; ++k) {
    const HardFillSpan& s = spans[k];
    spanMasked(pixels + s.row * stride + s.from, s.to - s.from, l);
  }
}

QUILL_SPAN_MASKED_TARGET void blendSpanListMasked(std::uint32_t* pixels, qsizetype stride, const HardFillSpan* spans,
                                                  std::size_t count, std::uint32_t colour, std::uint32_t ia) {
  const __m256i add = _mm256_set1_epi32(static_cast<int>(colour));
  if (const int m = alphaFactors()[ia & 0xFF]; m >= 0) {
    const FactorLanes lanes{_mm256_set1_epi32(0x00FF00FF), _mm256_set1_epi16(static_cast<short>(m)), add};
    spanListMasked(pixels, stride, spans, count, lanes);
    return;
  }
  const PainterLanes lanes{_mm256_set1_epi32(0x00FF00FF), _mm256_set1_epi16(0x80),
                           _mm256_set1_epi16(static_cast<short>(ia)), add};
  spanListMasked(pixels, stride, spans, count, lanes);
}

// Whether the masked lanes are to be had (the processor has them and the
// system keeps their registers, which the library's check asks both of).
bool hardFillsMaskedLanes() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512bw");
}
#endif

// A shape's spans in one colour that is not opaque: `spans` pairs of
// [from, to) in `ends` in each of `rows` rows from `line` on, `stride`
// pixels apart, the next row's pairs `endsPerRow` further on (none: the
// same in every row). A wave's band is hundreds of short spans a frame, a
// bolt's band a short span in each of dozens of rows: the blend's set-up
// is paid once for a row's spans, a rectangle's rows or a band's rows.
using SpansBlend = void (*)(std::uint32_t*, qsizetype, int, const int*, int, int, std::uint32_t, std::uint32_t);

void blendSpansPlain(std::uint32_t* line, qsizetype stride, int rows, const int* ends, int spans, int endsPerRow,
                     std::uint32_t colour, std::uint32_t ia) {
  for (int r = 0; r < rows; ++r, line += stride, ends += endsPerRow) {
    for (int k = 0; k < spans; ++k) blendPlain(line + ends[2 * k], ends[2 * k + 1] - ends[2 * k], colour, ia);
  }
}

SpansBlend chosenSpansBlend() {
#if defined(QUILL_HARD_FILL_AVX512)
  if (hardFillsMaskedLanes()) return blendSpansMasked;
#endif
#if defined(QUILL_HARD_FILL_AVX2)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return blendSpansWide;
#endif
  return blendSpansPlain;
}

// Spans of `colour` over the pixels, or the colour itself where it is opaque.
// A colour of no alpha and no light at all leaves every pixel as it was
// (each channel times 255 / 255 is itself, plus nothing): a fade's last
// frames lay it over whole discs and bands. One of no alpha but some light
// (a premultiplied glow that adds) still changes them.
bool laysNothing(std::uint32_t colour) {
  return colour == 0;
}

void laySpans(std::uint32_t* line, qsizetype stride, int rows, const int* ends, int spans, std::uint32_t colour,
              int endsPerRow = 0) {
  if (rows <= 0 || spans <= 0 || laysNothing(colour)) return;
  if ((colour >> 24) == 0xFF) {
    for (int r = 0; r < rows; ++r, line += stride, ends += endsPerRow) {
      for (int k = 0; k < spans; ++k) std::fill(line + ends[2 * k], line + ends[2 * k + 1], colour);
    }
    return;
  }
  static const SpansBlend blend = chosenSpansBlend();
  blend(line, stride, rows, ends, spans, endsPerRow, colour, 255 - (colour >> 24));
}

// A shape's spans, each with its own row, in one colour: the blend is set
// up once for the whole shape, however many rows and spans it has.
using SpanListBlend = void (*)(std::uint32_t*, qsizetype, const HardFillSpan*, std::size_t, std::uint32_t,
                               std::uint32_t);

void blendSpanListPlain(std::uint32_t* pixels, qsizetype stride, const HardFillSpan* spans, std::size_t count,
                        std::uint32_t colour, std::uint32_t ia) {
  for (std::size_t k = 0; k < count; ++k) {
    blendPlain(pixels + spans[k].row * stride + spans[k].from, spans[k].to - spans[k].from, colour, ia);
  }
}

SpanListBlend chosenSpanListBlend() {
#if defined(QUILL_HARD_FILL_AVX512)
  if (hardFillsMaskedLanes()) return blendSpanListMasked;
#endif
#if defined(QUILL_HARD_FILL_AVX2)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return blendSpanListWide;
#endif
  return blendSpanListPlain;
}

void laySpanList(const HardFillTarget& target, const HardFillSpan* spans, std::size_t count, std::uint32_t colour) {
  if (count == 0 || laysNothing(colour)) return;
  if ((colour >> 24) == 0xFF) {
    for (std::size_t k = 0; k < count; ++k) {
      std::uint32_t* line = target.pixels + spans[k].row * target.stride;
      std::fill(line + spans[k].from, line + spans[k].to, colour);
    }
    return;
  }
  static const SpanListBlend blend = chosenSpanListBlend();
  blend(target.pixels, target.stride, spans, count, colour, 255 - (colour >> 24));
}

}  // namespace

void blendSolidSpan(std::uint32_t* px, int count, std::uint32_t colour) {
  if (count <= 0) return;
  // An opaque colour replaces; any other is laid over with the rest of
  // each pixel showing through, as the painter's source-over does.
  const int ends[2] = {0, count};
  laySpans(px, 0, 1, ends, 1, colour);
}

namespace {

// `count` pixels of a picture over as many of the target's: each taken to
// `alpha` of itself unless that is a whole byte, then laid over with the
// rest of the pixel under it showing through.
void blendPictureRowScalar(std::uint32_t* px, const std::uint32_t* from, int count, std::uint32_t alpha) {
  for (int i = 0; i < count; ++i) {
    if (from[i] == 0) continue;
    const std::uint32_t s = alpha >= 255 ? from[i] : byteMul(from[i], alpha);
    px[i] = s + byteMul(px[i], 255 - (s >> 24));
  }
}

#if defined(__SSE2__)
// Four pixels of a picture, taken to `alpha` (a byte) of themselves unless
// it is whole, laid over the four under them.
inline __m128i pictureOverFour(__m128i s, __m128i d, std::uint32_t alpha) {
  const __m128i mask = _mm_set1_epi32(0x00FF00FF);
  const __m128i half = _mm_set1_epi16(0x80);
  if (alpha < 255) s = blendFour(s, mask, half, _mm_set1_epi16(static_cast<short>(alpha)), _mm_setzero_si128());
  const __m128i a = _mm_srli_epi32(s, 24);
  const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(0xFF), _mm_or_si128(a, _mm_slli_epi32(a, 16)));
  return blendFour(d, mask, half, rest, s);
}

// A row shorter than a block of four laid a pixel at a time, and one of
// four to seven pixels as two blocks of four that meet or overlap: the
// second block's sums are taken from the pixels as they were, so a pixel
// in both is laid on once. A small disc's rows are mostly such rows.
inline void blendShortPictureRow(std::uint32_t* px, const std::uint32_t* from, int count, std::uint32_t alpha) {
  if (count < 4) {
    blendPictureRowScalar(px, from, count, alpha);
    return;
  }
  auto* head = reinterpret_cast<__m128i*>(px);
  auto* tail = reinterpret_cast<__m128i*>(px + count - 4);
  const __m128i last =
      pictureOverFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + count - 4)), _mm_loadu_si128(tail), alpha);
  _mm_storeu_si128(head, pictureOverFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)),
                                         _mm_loadu_si128(head), alpha));
  _mm_storeu_si128(tail, last);
}
#endif

#if defined(QUILL_HARD_FILL_AVX2)
// Each of eight pixels' two halves, low and high bytes, times 16-bit
// factors, rounded as the painter rounds.
__attribute__((target("avx2"))) inline __m256i timesWide(__m256i d, __m256i f) {
  const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
  const __m256i half = _mm256_set1_epi16(0x80);
  __m256i lo = _mm256_mullo_epi16(_mm256_and_si256(d, mask), f);
  __m256i hi = _mm256_mullo_epi16(_mm256_srli_epi16(d, 8), f);
  lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), half), 8);
  hi = _mm256_andnot_si256(mask, _mm256_add_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), half));
  return _mm256_or_si256(lo, hi);
}

// Eight pixels of a picture taken to `alpha` (a byte) of themselves unless
// it is whole, laid over the eight under them; `factor` is the alpha's
// rounded factor where it has one, which takes the picture to it in one
// multiply a channel.
__attribute__((target("avx2"))) inline __m256i pictureOverEight(__m256i s, __m256i d, std::uint32_t alpha,
                                                                int factor) {
  if (factor >= 0) {
    const __m256i m = _mm256_set1_epi16(static_cast<short>(factor));
    const __m256i lo = _mm256_mulhrs_epi16(_mm256_and_si256(s, _mm256_set1_epi32(0x00FF00FF)), m);
    const __m256i hi = _mm256_mulhrs_epi16(_mm256_srli_epi16(s, 8), m);
    s = _mm256_or_si256(lo, _mm256_slli_epi16(hi, 8));
  } else if (alpha < 255) {
    s = timesWide(s, _mm256_set1_epi16(static_cast<short>(alpha)));
  }
  // The rest each pixel lets through, in both 16-bit halves of its lane.
  const __m256i a = _mm256_srli_epi32(s, 24);
  const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(0xFF), _mm256_or_si256(a, _mm256_slli_epi32(a, 16)));
  return _mm256_add_epi32(s, timesWide(d, rest));
}

__attribute__((target("avx2"))) void blendPictureRowWide(std::uint32_t* px, const std::uint32_t* from, int count,
                                                         std::uint32_t alpha) {
  if (count < 8) {
    blendShortPictureRow(px, from, count, alpha);
    return;
  }
  // The last eight pixels' sums first, from the pixels as they are: laid
  // after the blocks before, over any of them those took, each pixel is
  // still laid on once and the row's odd end costs one block.
  const int factor = alpha < 255 ? alphaFactors()[alpha] : -1;
  auto* tail = reinterpret_cast<__m256i*>(px + count - 8);
  const __m256i last =
      pictureOverEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + count - 8)), _mm256_loadu_si256(tail),
                       alpha, factor);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    // A text's picture is mostly clear margin, which leaves the pixels as
    // they are, and its letters mostly opaque, which replace them: the same
    // sums would give the same.
    if (_mm256_testz_si256(s, s)) continue;
    auto* at = reinterpret_cast<__m256i*>(px + i);
    if (alpha == 255 &&
        _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, opaque), opaque)) == -1) {
      _mm256_storeu_si256(at, s);
      continue;
    }
    _mm256_storeu_si256(at, pictureOverEight(s, _mm256_loadu_si256(at), alpha, factor));
  }
  if (i < count) _mm256_storeu_si256(tail, last);
}

// The same sums sixteen pixels at a time, where the processor has 512-bit
// lanes: a picture over the whole view (the darkness's) is laid in half
// the steps. g++ 12 takes the intrinsics' undefined pass-through operands
// for uninitialised reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define QUILL_HARD_FILL_512 __attribute__((target("avx512f,avx512bw")))
QUILL_HARD_FILL_512 inline __m512i timesWide512(__m512i d, __m512i f) {
  const __m512i mask = _mm512_set1_epi32(0x00FF00FF);
  const __m512i half = _mm512_set1_epi16(0x80);
  __m512i lo = _mm512_mullo_epi16(_mm512_and_si512(d, mask), f);
  __m512i hi = _mm512_mullo_epi16(_mm512_srli_epi16(d, 8), f);
  lo = _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(lo, _mm512_srli_epi16(lo, 8)), half), 8);
  hi = _mm512_andnot_si512(mask, _mm512_add_epi16(_mm512_add_epi16(hi, _mm512_srli_epi16(hi, 8)), half));
  return _mm512_or_si512(lo, hi);
}

QUILL_HARD_FILL_512 inline __m512i pictureOverSixteen(__m512i s, __m512i d, std::uint32_t alpha, int factor) {
  if (factor >= 0) {
    const __m512i m = _mm512_set1_epi16(static_cast<short>(factor));
    const __m512i lo = _mm512_mulhrs_epi16(_mm512_and_si512(s, _mm512_set1_epi32(0x00FF00FF)), m);
    const __m512i hi = _mm512_mulhrs_epi16(_mm512_srli_epi16(s, 8), m);
    s = _mm512_or_si512(lo, _mm512_slli_epi16(hi, 8));
  } else if (alpha < 255) {
    s = timesWide512(s, _mm512_set1_epi16(static_cast<short>(alpha)));
  }
  const __m512i a = _mm512_srli_epi32(s, 24);
  const __m512i rest = _mm512_sub_epi16(_mm512_set1_epi16(0xFF), _mm512_or_si512(a, _mm512_slli_epi32(a, 16)));
  return _mm512_add_epi32(s, timesWide512(d, rest));
}

QUILL_HARD_FILL_512 void blendPictureRowWide512(std::uint32_t* px, const std::uint32_t* from, int count,
                                                std::uint32_t alpha) {
  if (count < 16) {
    blendPictureRowWide(px, from, count, alpha);
    return;
  }
  // The last sixteen first, as the eight-wide row does its last eight.
  const int factor = alpha < 255 ? alphaFactors()[alpha] : -1;
  std::uint32_t* tail = px + count - 16;
  const __m512i last = pictureOverSixteen(_mm512_loadu_si512(from + count - 16), _mm512_loadu_si512(tail), alpha, factor);
  const __m512i opaque = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i s = _mm512_loadu_si512(from + i);
    if (_mm512_test_epi32_mask(s, s) == 0) continue;
    if (alpha == 255 && _mm512_cmpeq_epi32_mask(_mm512_and_si512(s, opaque), opaque) == 0xFFFF) {
      _mm512_storeu_si512(px + i, s);
      continue;
    }
    _mm512_storeu_si512(px + i, pictureOverSixteen(s, _mm512_loadu_si512(px + i), alpha, factor));
  }
  if (i < count) _mm512_storeu_si512(tail, last);
}
#undef QUILL_HARD_FILL_512
#pragma GCC diagnostic pop
#endif

#if defined(__SSE2__)
void blendPictureRowPlain(std::uint32_t* px, const std::uint32_t* from, int count, std::uint32_t alpha) {
  if (count < 8) {
    blendShortPictureRow(px, from, count, alpha);
    return;
  }
  auto* tail = reinterpret_cast<__m128i*>(px + count - 4);
  const __m128i last =
      pictureOverFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + count - 4)), _mm_loadu_si128(tail), alpha);
  const __m128i none = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, none)) == 0xFFFF) continue;
    auto* at = reinterpret_cast<__m128i*>(px + i);
    _mm_storeu_si128(at, pictureOverFour(s, _mm_loadu_si128(at), alpha));
  }
  if (i < count) _mm_storeu_si128(tail, last);
}
#endif

using PictureBlend = void (*)(std::uint32_t*, const std::uint32_t*, int, std::uint32_t);

PictureBlend chosenPictureBlend() {
#if defined(QUILL_HARD_FILL_AVX2)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return blendPictureRowWide512;
  if (__builtin_cpu_supports("avx2")) return blendPictureRowWide;
#endif
#if defined(__SSE2__)
  return blendPictureRowPlain;
#else
  return blendPictureRowScalar;
#endif
}

}  // namespace

void blendImage(const HardFillTarget& target, QPoint at, const QImage& image, double opacity) {
  blendImage(target, at, image, image.rect(), opacity);
}

void blendImage(const HardFillTarget& target, QPoint at, const QImage& image, const QRect& part, double opacity) {
  if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied || !(opacity > 0)) return;
  const QRect from = part & image.rect();
  if (from.isEmpty()) return;
  // The painter's own steps: the opacity in 256ths, then a whole 256 as
  // the picture itself and any less as that many 256ths of a byte.
  const int in256 = static_cast<int>(std::min(opacity, 1.0) * 256);
  if (in256 <= 0) return;
  const auto alpha = static_cast<std::uint32_t>(in256 >= 256 ? 255 : (in256 * 255) >> 8);
  const QRect area = QRect(at, from.size()) & target.clip;
  if (area.isEmpty()) return;
  static const PictureBlend blend = chosenPictureBlend();
  for (int row = area.top(); row <= area.bottom(); ++row) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(row - at.y() + from.top())) +
                       (area.left() - at.x() + from.left());
    blend(target.pixels + row * target.stride + area.left(), line, area.width(), in256 >= 256 ? 255 : alpha);
  }
}

void blendImageRow(std::uint32_t* px, const std::uint32_t* from, int count) {
  if (count <= 0) return;
  static const PictureBlend blend = chosenPictureBlend();
  blend(px, from, count, 255);
}

void addSolidSpan(std::uint32_t* px, int count, std::uint32_t colour) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i add = _mm_set1_epi32(static_cast<int>(colour));
  for (; i + 4 <= count; i += 4) {
    auto* at = reinterpret_cast<__m128i*>(px + i);
    _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), add));
  }
#endif
  for (; i < count; ++i) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const std::uint32_t sum = ((px[i] >> shift) & 0xFFu) + ((colour >> shift) & 0xFFu);
      out |= std::min(sum, 0xFFu) << shift;
    }
    px[i] = out;
  }
}

void fillRect(const HardFillTarget& target, const QRect& rect, std::uint32_t colour) {
  const QRect area = rect & target.clip;
  if (area.isEmpty()) return;
  const int ends[2] = {0, area.width()};
  laySpans(target.pixels + area.top() * target.stride + area.left(), target.stride, area.height(), ends, 1, colour);
}

bool hairLineFits(const HardFillTarget& target, QPointF a, QPointF b) {
  const QRect& clip = target.clip;
  // Far within what the steps' 16.16 sums hold.
  if (clip.isEmpty() || clip.right() >= (1 << 14) || clip.bottom() >= (1 << 14)) return false;
  const auto inside = [&](QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y()) && p.x() >= clip.left() && p.x() <= clip.right() + 1 &&
           p.y() >= clip.top() && p.y() <= clip.bottom() + 1;
  };
  if (!inside(a) || !inside(b)) return false;
  // Ends the painter takes as one point, and a margin over them.
  const auto near = [](double u, double v) { return std::abs(u - v) <= 1e-9 * std::max(1.0, std::abs(u)); };
  return !(near(a.x(), b.x()) && near(a.y(), b.y()));
}

void hairLine(const HardFillTarget& target, QPointF a, QPointF b, std::uint32_t colour) {
  if (laysNothing(colour)) return;
  const auto in64ths = [](double v) { return static_cast<int>(v * 64.0); };
  // The painter's 16.16 quotient, cut towards zero.
  const auto perStep = [](int num, int den) {
    return static_cast<int>((static_cast<std::int64_t>(num) * 65536) / den);
  };
  int x1 = in64ths(a.x()), y1 = in64ths(a.y()), x2 = in64ths(b.x()), y2 = in64ths(b.y());
  const QRect& clip = target.clip;
  const bool opaque = (colour >> 24) == 0xFF;
  const std::uint32_t rest = 255 - (colour >> 24);
  const auto lay = [&](int x, int y) {
    if (x < clip.left() || x > clip.right() || y < clip.top() || y > clip.bottom()) return;
    std::uint32_t& px = target.pixels[static_cast<qsizetype>(y) * target.stride + x];
    px = opaque ? colour : colour + byteMul(px, rest);
  };
  if (std::abs(x2 - x1) < std::abs(y2 - y1)) {
    // Steep: one pixel a row, top to bottom.
    if (y1 > y2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    const int step = perStep(x2 - x1, y2 - y1);
    int x = x1 * 1024 - (step >> 1);
    y1 -= 32;
    y2 += 32;
    int y = (y1 + 32) >> 6;
    const int end = (y2 + 32) >> 6;
    if (y == end) return;
    x += ((y * 64) + (step > 0 ? 32 : 0) - y1) * step >> 6;
    // A line wholly within the clip (its first and last pixel are, and it is
    // straight) is stepped without asking at each pixel.
    const std::int64_t lastX = (static_cast<std::int64_t>(x) + static_cast<std::int64_t>(step) * (end - 1 - y)) >> 16;
    if (y >= clip.top() && end - 1 <= clip.bottom() && std::min<std::int64_t>(x >> 16, lastX) >= clip.left() &&
        std::max<std::int64_t>(x >> 16, lastX) <= clip.right()) {
      std::uint32_t* line = target.pixels + static_cast<qsizetype>(y) * target.stride;
      if (opaque) {
        for (; y < end; ++y, x += step, line += target.stride) line[x >> 16] = colour;
      } else {
        for (; y < end; ++y, x += step, line += target.stride) line[x >> 16] = colour + byteMul(line[x >> 16], rest);
      }
      return;
    }
    for (; y < end; ++y, x += step) lay(x >> 16, y);
    return;
  }
  if (x1 == x2) return;
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int step = perStep(y2 - y1, x2 - x1);
  int y = y1 * 1024 - (step >> 1);
  x1 -= 32;
  x2 += 32;
  int x = (x1 + 32) >> 6;
  const int end = (x2 + 32) >> 6;
  if (x == end) return;
  y += ((x * 64) + (step > 0 ? 32 : 0) - x1) * step >> 6;
  const std::int64_t lastY = (static_cast<std::int64_t>(y) + static_cast<std::int64_t>(step) * (end - 1 - x)) >> 16;
  if (x >= clip.left() && end - 1 <= clip.right() && std::min<std::int64_t>(y >> 16, lastY) >= clip.top() &&
      std::max<std::int64_t>(y >> 16, lastY) <= clip.bottom()) {
    std::uint32_t* const pixels = target.pixels;
    const qsizetype stride = target.stride;
    if (opaque) {
      for (; x < end; ++x, y += step) pixels[static_cast<qsizetype>(y >> 16) * stride + x] = colour;
    } else {
      for (; x < end; ++x, y += step) {
        std::uint32_t& px = pixels[static_cast<qsizetype>(y >> 16) * stride + x];
        px = colour + byteMul(px, rest);
      }
    }
    return;
  }
  for (; x < end; ++x, y += step) lay(x, y >> 16);
}

void HardFiller::polygon(const HardFillTarget& target, const QPointF* points, int count,
                         std::uint32_t colour) {
  if (laysNothing(colour)) return;
  // Gathered first: the gathering may move the spans' buffer.
  const std::size_t used = gather(target, points, count, 0);
  laySpanList(target, _spans.data(), used, colour);
}

void HardFiller::polygons(const HardFillTarget& target, const QPointF* points, int each, int count,
                          std::uint32_t colour) {
  if (laysNothing(colour)) return;
  // Each polygon's spans after the one's before it, so where two overlap
  // the later is laid over the earlier, as when they are filled in turn.
  std::size_t used = 0;
  for (int k = 0; k < count; ++k) used = gather(target, points + static_cast<std::ptrdiff_t>(k) * each, each, used);
  laySpanList(target, _spans.data(), used, colour);
}

std::size_t HardFiller::gather(const HardFillTarget& target, const QPointF* points, int count, std::size_t used) {
  if (count < 3 || target.clip.isEmpty()) return used;
  // The painter's own arithmetic, so the pixels are its pixels: points in
  // 64ths of a pixel, each edge taking the rows whose centres it spans
  // (not one exactly at its top, one exactly at its bottom), its crossing
  // of a row's centre in 16.16 fixed point, a pixel in a span when its
  // centre is at or past where the span begins and before where it ends.
  // Rounded half away from zero, as the painter rounds: the half added (or
  // taken) and the sum cut towards zero, which is its floor (or ceiling),
  // without the library call that cost more than the rest of a point.
  // Each point once (an edge's end is the next one's start).
  _points.resize(static_cast<std::size_t>(count));
#if defined(__SSE2__) && defined(__x86_64__)
  // Both of a point's numbers at once, without a branch: the same bounds,
  // the same product, the half taken with the number's own sign (which
  // adds a half to a number of zero or more and takes one from a negative
  // one) and the sum cut towards zero. A frame's shapes are tens of
  // thousands of points, most of them the four corners of a wide line.
  // One that is not a finite number is looked for once, after them all.
  {
    const __m128d far = _mm_set1_pd(kFar);
    const __m128d nearFar = _mm_set1_pd(-kFar);
    const __m128d sixtyFourths = _mm_set1_pd(64);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128d unfinite = _mm_setzero_pd();
    FixedPoint* const out = _points.data();
    for (int i = 0; i < count; ++i) {
      const __m128d v = _mm_set_pd(points[i].y(), points[i].x());
      // Infinity less itself, or a number that is not one, is not a number.
      const __m128d rest = _mm_sub_pd(v, v);
      unfinite = _mm_or_pd(unfinite, _mm_cmpunord_pd(rest, rest));
      const __m128d u = _mm_mul_pd(_mm_max_pd(_mm_min_pd(v, far), nearFar), sixtyFourths);
      const __m128d sum = _mm_add_pd(u, _mm_or_pd(_mm_and_pd(u, sign), half));
      out[i] = FixedPoint{_mm_cvttsd_si64(sum), _mm_cvttsd_si64(_mm_unpackhi_pd(sum, sum))};
    }
    if (_mm_movemask_pd(unfinite) != 0) return used;
  }
#else
  const auto fixed = [](double v) {
    const double u = bounded(v) * 64;
    return static_cast<std::int64_t>(u >= 0 ? u + 0.5 : u - 0.5);
  };
  for (int i = 0; i < count; ++i) {
    const QPointF p = points[i];
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return used;
    _points[static_cast<std::size_t>(i)] = FixedPoint{fixed(p.x()), fixed(p.y())};
  }
#endif
  _edges.clear();
  int top = target.clip.bottom() + 1;
  int bottom = target.clip.top() - 1;
  for (int i = 0; i < count; ++i) {
    const FixedPoint& a = _points[static_cast<std::size_t>(i)];
    const FixedPoint& b = _points[static_cast<std::size_t>(i + 1 == count ? 0 : i + 1)];
    std::int64_t ax = a.x, ay = a.y, bx = b.x, by = b.y;
    if (ay == by) continue;
    if (ay > by) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    const int first = std::max(static_cast<int>((ay + 32) >> 6), target.clip.top());
    const int last = std::min(static_cast<int>((by - 32) >> 6), target.clip.bottom());
    if (last < first) continue;
    const double slope = static_cast<double>(bx - ax) / static_cast<double>(by - ay);
    const auto step = static_cast<std::int64_t>(slope * 65536);
    const std::int64_t x = 32768 + ax * 1024 + ((step * ((static_cast<std::int64_t>(first) << 16) + 32768 - ay * 1024)) >> 16);
    _edges.push_back(Edge{x, step, first, last});
    top = std::min(top, first);
    bottom = std::max(bottom, last);
  }
  if (_edges.size() < 2) return used;
  // A wide line's band and a leaf are a handful of edges: put in order in
  // place, without the library sort's set-up. Edges that begin on one row
  // may come in either order: each row's crossings are taken in order of
  // where they cross.
  if (_edges.size() <= 8) {
    for (std::size_t k = 1; k < _edges.size(); ++k) {
      const Edge e = _edges[k];
      std::size_t at = k;
      for (; at > 0 && _edges[at - 1].firstRow > e.firstRow; --at) _edges[at] = _edges[at - 1];
      _edges[at] = e;
    }
  } else if (const auto range = static_cast<std::size_t>(bottom - top + 1); range <= 4 * _edges.size()) {
    // A disc's outline is a hundred edges or more over not many more rows:
    // counted into their rows, they are in order in two passes, where the
    // library's sort cost a quarter of the whole outline's work.
    _rowStarts.assign(range + 1, 0);
    for (const Edge& e : _edges) ++_rowStarts[static_cast<std::size_t>(e.firstRow - top) + 1];
    for (std::size_t r = 1; r <= range; ++r) _rowStarts[r] += _rowStarts[r - 1];
    _sorted.resize(_edges.size());
    for (const Edge& e : _edges) {
      int& at = _rowStarts[static_cast<std::size_t>(e.firstRow - top)];
      _sorted[static_cast<std::size_t>(at++)] = e;
    }
    _edges.swap(_sorted);
  } else {
    std::sort(_edges.begin(), _edges.end(), [](const Edge& a, const Edge& b) { return a.firstRow < b.firstRow; });
  }
  // The edges a row crosses are kept in the order of their crossings, each
  // stepped a row at a time (the same sums as its first crossing plus its
  // step times the rows since). From one row to the next they keep their
  // order but where two cross, so putting them in order again is a pass
  // over a few edges, not a sort; and they are looked through for ones
  // that ended only on the row after the first of them ends.
  _active.resize(_edges.size());
  Edge* active = _active.data();
  const Edge* edges = _edges.data();
  const std::size_t total = _edges.size();
  std::size_t live = 0;
  std::size_t next = 0;
  int firstEnd = std::numeric_limits<int>::max();
  const std::int64_t left = target.clip.left();
  const std::int64_t right = static_cast<std::int64_t>(target.clip.right()) + 1;
  // Every span of the shape is gathered and laid at the end: they do not
  // overlap, and the blend is set up once, not once a row. A row has at
  // most half its edges' spans.
  // The buffer only grows, so it is not cleared for each shape.
  for (int row = top; row <= bottom;) {
    if (row > firstEnd) {
      std::size_t kept = 0;
      firstEnd = std::numeric_limits<int>::max();
      for (std::size_t k = 0; k < live; ++k) {
        if (active[k].lastRow < row) continue;
        firstEnd = std::min(firstEnd, active[k].lastRow);
        active[kept++] = active[k];
      }
      live = kept;
    }
    for (; next < total && edges[next].firstRow <= row; ++next) {
      active[live++] = edges[next];
      firstEnd = std::min(firstEnd, edges[next].lastRow);
    }
    // The rows up to the next where an edge begins or ends are crossed by
    // the same edges: they go in one run, their room made once.
    int stop = std::min(firstEnd, bottom);
    if (next < total) stop = std::min(stop, edges[next].firstRow - 1);
    // Two edges may run on to the shape's last row (see below): room for a span on each.
    const auto rows = static_cast<std::size_t>((live == 2 ? bottom : stop) - row + 1);
    if (used + rows * (live / 2) > _spans.size()) {
      _spans.resize(std::max<std::size_t>(2 * _spans.size(), used + rows * (live / 2) + 64));
    }
    HardFillSpan* out = _spans.data() + used;
    if (live == 2) {
      // Two edges (a convex shape, a thick line's band): the span runs from
      // the lesser crossing to the greater, which is what their order gives.
      // Where one of them ends and the next edge begins on the row after,
      // that one takes its place here and the rows run on: a disc's outline
      // is hundreds of edges of a row or two each, and each new run cost
      // more than its rows. Anything else (an edge that ends with none to
      // follow; a further edge beginning, which ends the rows at once) goes
      // back to the runs above, with the edges as they would have them.
      Edge e0 = active[0];
      Edge e1 = active[1];
      std::int64_t a = e0.x, b = e1.x;
      std::int64_t da = e0.step, db = e1.step;
      for (;;) {
        for (; row <= stop; ++row, a += da, b += db) {
          const std::int64_t from = std::max(std::min(a, b) >> 16, left);
          const std::int64_t to = std::min(std::max(a, b) >> 16, right);
          *out = HardFillSpan{row, static_cast<int>(from), static_cast<int>(to)};
          out += to > from ? 1 : 0;
        }
        if (row > bottom) break;
        const bool end0 = e0.lastRow < row;
        const bool end1 = e1.lastRow < row;
        const std::size_t need = (end0 ? 1 : 0) + (end1 ? 1 : 0);
        if (need == 0 || next + need > total) break;
        if (edges[next].firstRow != row || (need == 2 && edges[next + 1].firstRow != row)) break;
        if (end0) {
          e0 = edges[next++];
          a = e0.x;
          da = e0.step;
        }
        if (end1) {
          e1 = edges[next++];
          b = e1.x;
          db = e1.step;
        }
        stop = std::min({e0.lastRow, e1.lastRow, bottom});
        if (next < total) stop = std::min(stop, edges[next].firstRow - 1);
      }
      e0.x = a;
      e1.x = b;
      active[0] = e0;
      active[1] = e1;
      firstEnd = std::min(e0.lastRow, e1.lastRow);
    } else if (live == 4) {
      // Four (a ring, a band about a centre): two spans a row, the edges
      // put in order again only on a row where two crossed.
      for (; row <= stop; ++row) {
        if (active[0].x > active[1].x || active[1].x > active[2].x || active[2].x > active[3].x) {
          for (std::size_t k = 1; k < 4; ++k) {
            const Edge e = active[k];
            std::size_t at = k;
            while (at > 0 && active[at - 1].x > e.x) {
              active[at] = active[at - 1];
              --at;
            }
            active[at] = e;
          }
        }
        const std::int64_t from0 = std::max(active[0].x >> 16, left);
        const std::int64_t to0 = std::min(active[1].x >> 16, right);
        *out = HardFillSpan{row, static_cast<int>(from0), static_cast<int>(to0)};
        out += to0 > from0 ? 1 : 0;
        const std::int64_t from1 = std::max(active[2].x >> 16, left);
        const std::int64_t to1 = std::min(active[3].x >> 16, right);
        *out = HardFillSpan{row, static_cast<int>(from1), static_cast<int>(to1)};
        out += to1 > from1 ? 1 : 0;
        active[0].x += active[0].step;
        active[1].x += active[1].step;
        active[2].x += active[2].step;
        active[3].x += active[3].step;
      }
    } else {
      for (; row <= stop; ++row) {
        for (std::size_t k = 1; k < live; ++k) {
          if (active[k - 1].x <= active[k].x) continue;
          const Edge e = active[k];
          std::size_t at = k;
          do {
            active[at] = active[at - 1];
            --at;
          } while (at > 0 && active[at - 1].x > e.x);
          active[at] = e;
        }
        for (std::size_t k = 0; k + 1 < live; k += 2) {
          const std::int64_t from = std::max(active[k].x >> 16, left);
          const std::int64_t to = std::min(active[k + 1].x >> 16, right);
          *out = HardFillSpan{row, static_cast<int>(from), static_cast<int>(to)};
          out += to > from ? 1 : 0;
        }
        for (std::size_t k = 0; k < live; ++k) active[k].x += active[k].step;
      }
    }
    used = static_cast<std::size_t>(out - _spans.data());
  }
  return used;
}

void HardFiller::rects(const HardFillTarget& target, std::span<const QRect> rects, std::uint32_t colour) {
  // Each row of each rectangle within the clip is a span, all laid with one
  // set-up of the blend. Rectangles that overlap lay the same colour twice
  // where they meet, which comes to the same in either order.
  if (laysNothing(colour)) return;
  std::size_t used = 0;
  for (const QRect& rect : rects) {
    const QRect area = rect & target.clip;
    if (area.isEmpty()) continue;
    const auto rows = static_cast<std::size_t>(area.height());
    if (used + rows > _spans.size()) _spans.resize(std::max(2 * _spans.size(), used + rows + 64));
    for (int row = area.top(); row <= area.bottom(); ++row) {
      _spans[used++] = HardFillSpan{row, area.left(), area.right() + 1};
    }
  }
  laySpanList(target, _spans.data(), used, colour);
}

void HardFiller::ellipse(const HardFillTarget& target, QPointF centre, double rx, double ry, double innerRx,
                         double innerRy, std::uint32_t colour) {
  if (!(rx > 0) || !(ry > 0) || !std::isfinite(rx) || !std::isfinite(ry) || target.clip.isEmpty() ||
      laysNothing(colour))
    return;
  const double cx = bounded(centre.x());
  const double cy = bounded(centre.y());
  if (!std::isfinite(cx) || !std::isfinite(cy)) return;
  const bool ring = innerRx > 0 && innerRy > 0 && std::isfinite(innerRx) && std::isfinite(innerRy);
  const int first = std::max(firstCentreAtOrPast(cy - ry), target.clip.top());
  const int last = std::min(firstCentreAtOrPast(cy + ry) - 1, target.clip.bottom());
  // A row's one or two spans, gathered for the whole shape and laid with
  // one set-up of the blend; they do not overlap.
  std::size_t used = 0;
  const auto span = [&](int row, double from, double to) {
    const int a = std::max(firstCentreAtOrPast(from), target.clip.left());
    const int b = std::min(firstCentreAtOrPast(to), target.clip.right() + 1);
    if (b <= a) return;
    if (used == _spans.size()) _spans.resize(std::max<std::size_t>(2 * _spans.size(), 64));
    _spans[used++] = HardFillSpan{row, a, b};
  };
  for (int row = first; row <= last; ++row) {
    const double dy = row + 0.5 - cy;
    const double k = 1 - (dy * dy) / (ry * ry);
    if (!(k > 0)) continue;
    const double half = rx * std::sqrt(k);
    const double ik = ring ? 1 - (dy * dy) / (innerRy * innerRy) : 0;
    if (!(ik > 0)) {
      span(row, cx - half, cx + half);
      continue;
    }
    const double inner = innerRx * std::sqrt(ik);
    span(row, cx - half, cx - inner);
    span(row, cx + inner, cx + half);
  }
  laySpanList(target, _spans.data(), used, colour);
}

}  // namespace quill::engine
