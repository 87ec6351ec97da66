#include "engine/qt/smooth_enlarge.h"

#include "engine/qt/pixel_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quill::engine {
namespace {

// The painter's steps: 16.16 fixed point, a pixel's centre half a unit in,
// and spans fetched in runs of at most this many pixels, each run's start
// worked out anew from the transform.
constexpr int kFixed = 1 << 16;
constexpr int kHalf = 1 << 15;
constexpr int kRun = 2048;

std::uint32_t addSaturated(std::uint32_t d, std::uint32_t s) {
  // Each byte's sum, and where one overflowed its byte, all of that byte.
  const std::uint32_t sum = (d & 0x7F7F7F7Fu) + (s & 0x7F7F7F7Fu);
  const std::uint32_t top = (d ^ s ^ sum) & 0x80808080u;
  const std::uint32_t carry = ((d & s) | ((d | s) & sum)) & 0x80808080u;
  return (sum & 0x7F7F7F7Fu) | top | ((carry >> 7) * 0xFFu);
}

std::uint32_t screenPixel(std::uint32_t d, std::uint32_t s) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t x = (255 - ((d >> shift) & 0xFFu)) * (255 - ((s >> shift) & 0xFFu));
    out |= (255 - ((x + (x >> 8) + 0x80) >> 8)) << shift;
  }
  return out;
}

// The first pixel whose centre lies past a mapped edge (one on a centre
// rounded up), held to the clip's side: the painter fills a shape it does
// not smooth that way.
int edgeAt(double mapped, int clipSide, bool low) {
  const double first = std::floor(mapped + 0.5);
  if (low ? !(first > clipSide) : !(first < clipSide)) return clipSide;
  return static_cast<int>(first);
}

// The two rows' blend of `count` columns from `col`, red and blue apart
// from alpha and green, in 256ths of the lower row.
void blendDownPlain(const std::uint32_t* s1, const std::uint32_t* s2, int col, std::uint32_t disty, std::uint32_t* rb,
                    std::uint32_t* ag, int count) {
  const std::uint32_t idisty = 256 - disty;
  for (int f = 0; f < count; ++f) {
    const std::uint32_t t = s1[col + f];
    const std::uint32_t b = s2[col + f];
    rb[f] = (((t & 0xFF00FFu) * idisty + (b & 0xFF00FFu) * disty) >> 8) & 0xFF00FFu;
    ag[f] = ((((t >> 8) & 0xFF00FFu) * idisty + ((b >> 8) & 0xFF00FFu) * disty) >> 8) & 0xFF00FFu;
  }
}

// The blend along a row, from the two-row blends of each column: pixel k
// between columns index[k] and index[k] + 1, weighted by the 256ths in
// both halves of weights[k].
void blendAlongPlain(std::uint32_t* row, const std::uint32_t* rb, const std::uint32_t* ag, const int* index,
                     const std::uint32_t* weights, int count) {
  for (int k = 0; k < count; ++k) {
    const auto i = static_cast<std::size_t>(index[k]);
    const std::uint32_t distx = weights[k] & 0xFFFFu;
    const std::uint32_t idistx = 256 - distx;
    const std::uint32_t r = (rb[i] * idistx + rb[i + 1] * distx) & 0xFF00FF00u;
    const std::uint32_t a = (ag[i] * idistx + ag[i + 1] * distx) & 0xFF00FF00u;
    row[k] = a | (r >> 8);
  }
}

template <QPainter::CompositionMode Mode>
void layPlain(std::uint32_t* out, const std::uint32_t* from, int count);

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"))) void blendDownWide(const std::uint32_t* s1, const std::uint32_t* s2, int col,
                                                   std::uint32_t disty, std::uint32_t* rb, std::uint32_t* ag,
                                                   int count) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF);
  const __m256i down = _mm256_set1_epi16(static_cast<short>(disty));
  const __m256i up = _mm256_set1_epi16(static_cast<short>(256 - disty));
  int f = 0;
  for (; f + 8 <= count; f += 8) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + col + f));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s2 + col + f));
    const __m256i r = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(t, low), up),
                                       _mm256_mullo_epi16(_mm256_and_si256(b, low), down));
    const __m256i a = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(t, 8), up),
                                       _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), down));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rb + f), _mm256_srli_epi16(r, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ag + f), _mm256_srli_epi16(a, 8));
  }
  blendDownPlain(s1, s2, col + f, disty, rb + f, ag + f, count - f);
}

// The painter's byte product, x · a / 255 rounded its way, in 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i byteMulWide(__m256i x, __m256i a) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF);
  const __m256i half = _mm256_set1_epi16(0x80);
  __m256i lo = _mm256_mullo_epi16(_mm256_and_si256(x, low), a);
  __m256i hi = _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi16(x, 8), low), a);
  lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), half), 8);
  hi = _mm256_andnot_si256(low, _mm256_add_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), half));
  return _mm256_or_si256(lo, hi);
}

// The painter's screen of two pixels, every channel alpha and all: 255 less
// the product of what each leaves of 255, over 255 rounded its way.
__attribute__((target("avx2"))) inline __m256i screenWide(__m256i d, __m256i s) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF);
  const __m256i half = _mm256_set1_epi16(0x80);
  const __m256i ones = _mm256_set1_epi32(-1);
  const __m256i nd = _mm256_xor_si256(d, ones);
  const __m256i ns = _mm256_xor_si256(s, ones);
  __m256i lo = _mm256_mullo_epi16(_mm256_and_si256(nd, low), _mm256_and_si256(ns, low));
  __m256i hi = _mm256_mullo_epi16(_mm256_srli_epi16(nd, 8), _mm256_srli_epi16(ns, 8));
  lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), half), 8);
  hi = _mm256_andnot_si256(low, _mm256_add_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), half));
  return _mm256_xor_si256(_mm256_or_si256(lo, hi), ones);
}

// One pixel in every lane, broadcast straight from memory: a load, where a
// broadcast from a register takes the port the permutations take.
__attribute__((target("avx2"))) inline __m256i spread(const std::uint32_t* at) {
  return _mm256_set1_epi32(static_cast<int>(*at));
}

// Eight pixels of the row, `s`, laid over those at `at` with the mode.
template <QPainter::CompositionMode Mode>
__attribute__((target("avx2"))) inline void layEightWide(std::uint32_t* at, __m256i s) {
  const __m256i alphas = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1, 7,
                                          -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
  const __m256i full = _mm256_set1_epi16(255);
  auto* to = reinterpret_cast<__m256i*>(at);
  const __m256i d = _mm256_loadu_si256(to);
  if constexpr (Mode == QPainter::CompositionMode_Plus) {
    _mm256_storeu_si256(to, _mm256_adds_epu8(d, s));
  } else if constexpr (Mode == QPainter::CompositionMode_Screen) {
    _mm256_storeu_si256(to, screenWide(d, s));
  } else {
    const __m256i ia = _mm256_sub_epi16(full, _mm256_shuffle_epi8(s, alphas));
    const __m256i kept = byteMulWide(d, ia);
    _mm256_storeu_si256(to, Mode == QPainter::CompositionMode_SourceOver ? _mm256_add_epi32(kept, s) : kept);
  }
}

// The blend along the row and the lay of eight pixels at once, so the row
// never goes through memory between the two; eight pixels whose two
// columns' blends are all clear lay nothing and are passed over before any
// product is taken. An enlargement steps at most one column a pixel, so
// the columns of eight pixels lie within nine of the first one's: two
// loads and a permutation in place of gathers. Every product fits 16 bits
// (a byte times 256ths that sum to 256), so the lanes give the plain bits.
// Eight pixels between the same two columns (the light grid's tint and the
// veils are enlarged tens of times) take those columns' blends as they
// are, with no permutation, and each lane's a·(256 − w) + b·w as
// a·256 + (b − a)·w: the same sum, taken modulo 2^16 and below it, in one
// product instead of two.
template <QPainter::CompositionMode Mode>
__attribute__((target("avx2"))) void blendAlongAndLayWide(std::uint32_t* out, std::uint32_t* spare,
                                                          const std::uint32_t* rb, const std::uint32_t* ag,
                                                          const int* index, const std::uint32_t* weights, int count) {
  const __m256i whole = _mm256_set1_epi32(0x01000100);
  const __m256i high = _mm256_set1_epi32(static_cast<int>(0xFF00FF00u));
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    const int base = index[k];
    if (index[k + 7] == base) {
      const __m256i rb0 = spread(rb + base);
      const __m256i rb1 = spread(rb + base + 1);
      const __m256i ag0 = spread(ag + base);
      const __m256i ag1 = spread(ag + base + 1);
      const __m256i any = _mm256_or_si256(_mm256_or_si256(rb0, rb1), _mm256_or_si256(ag0, ag1));
      if (_mm256_testz_si256(any, any)) continue;
      const __m256i rbStep = _mm256_sub_epi16(rb1, rb0);
      const __m256i agStep = _mm256_sub_epi16(ag1, ag0);
      const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + k));
      const __m256i r = _mm256_add_epi16(_mm256_slli_epi16(rb0, 8), _mm256_mullo_epi16(rbStep, w));
      const __m256i a = _mm256_add_epi16(_mm256_slli_epi16(ag0, 8), _mm256_mullo_epi16(agStep, w));
      layEightWide<Mode>(out + k, _mm256_or_si256(_mm256_and_si256(a, high), _mm256_srli_epi16(r, 8)));
      continue;
    }
    const __m256i rel =
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + k)), _mm256_set1_epi32(base));
    const __m256i rb0 =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rb + base)), rel);
    const __m256i rb1 =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rb + base + 1)), rel);
    const __m256i ag0 =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ag + base)), rel);
    const __m256i ag1 =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ag + base + 1)), rel);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(rb0, rb1), _mm256_or_si256(ag0, ag1));
    if (_mm256_testz_si256(any, any)) continue;
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + k));
    const __m256i iw = _mm256_sub_epi16(whole, w);
    const __m256i r = _mm256_add_epi16(_mm256_mullo_epi16(rb0, iw), _mm256_mullo_epi16(rb1, w));
    const __m256i a = _mm256_add_epi16(_mm256_mullo_epi16(ag0, iw), _mm256_mullo_epi16(ag1, w));
    layEightWide<Mode>(out + k, _mm256_or_si256(_mm256_and_si256(a, high), _mm256_srli_epi16(r, 8)));
  }
  if (k == count) return;
  blendAlongPlain(spare, rb, ag, index + k, weights + k, count - k);
  layPlain<Mode>(out + k, spare, count - k);
}

// Sixteen pixels at a time where the processor has the 512-bit lanes: the
// same lanes as above, twice as wide, and the blend along the row laid at
// once, so the row never goes through memory between the two. Sixteen
// pixels whose two columns' blends are all clear lay nothing and are
// passed over before any product is taken: most of a glow's or a tint's
// picture is clear.
#define QUILL_ENLARGE_512 __attribute__((target("avx512f,avx512bw")))
// g++ 12 takes the intrinsics' undefined pass-through operands for
// uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

QUILL_ENLARGE_512 inline __m512i enlargeByteMul512(__m512i x, __m512i a) {
  const __m512i low = _mm512_set1_epi32(0x00FF00FF);
  const __m512i half = _mm512_set1_epi16(0x80);
  __m512i lo = _mm512_mullo_epi16(_mm512_and_si512(x, low), a);
  __m512i hi = _mm512_mullo_epi16(_mm512_and_si512(_mm512_srli_epi16(x, 8), low), a);
  lo = _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(lo, _mm512_srli_epi16(lo, 8)), half), 8);
  hi = _mm512_andnot_si512(low, _mm512_add_epi16(_mm512_add_epi16(hi, _mm512_srli_epi16(hi, 8)), half));
  return _mm512_or_si512(lo, hi);
}

QUILL_ENLARGE_512 inline __m512i enlargeScreen512(__m512i d, __m512i s) {
  const __m512i low = _mm512_set1_epi32(0x00FF00FF);
  const __m512i half = _mm512_set1_epi16(0x80);
  const __m512i ones = _mm512_set1_epi32(-1);
  const __m512i nd = _mm512_xor_si512(d, ones);
  const __m512i ns = _mm512_xor_si512(s, ones);
  __m512i lo = _mm512_mullo_epi16(_mm512_and_si512(nd, low), _mm512_and_si512(ns, low));
  __m512i hi = _mm512_mullo_epi16(_mm512_srli_epi16(nd, 8), _mm512_srli_epi16(ns, 8));
  lo = _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(lo, _mm512_srli_epi16(lo, 8)), half), 8);
  hi = _mm512_andnot_si512(low, _mm512_add_epi16(_mm512_add_epi16(hi, _mm512_srli_epi16(hi, 8)), half));
  return _mm512_xor_si512(_mm512_or_si512(lo, hi), ones);
}

QUILL_ENLARGE_512 void blendDown512(const std::uint32_t* s1, const std::uint32_t* s2, int col, std::uint32_t disty,
                                    std::uint32_t* rb, std::uint32_t* ag, int count) {
  const __m512i low = _mm512_set1_epi32(0x00FF00FF);
  const __m512i down = _mm512_set1_epi16(static_cast<short>(disty));
  const __m512i up = _mm512_set1_epi16(static_cast<short>(256 - disty));
  int f = 0;
  for (; f + 16 <= count; f += 16) {
    const __m512i t = _mm512_loadu_si512(s1 + col + f);
    const __m512i b = _mm512_loadu_si512(s2 + col + f);
    const __m512i r = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(t, low), up),
                                       _mm512_mullo_epi16(_mm512_and_si512(b, low), down));
    const __m512i a = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(t, 8), up),
                                       _mm512_mullo_epi16(_mm512_srli_epi16(b, 8), down));
    _mm512_storeu_si512(rb + f, _mm512_srli_epi16(r, 8));
    _mm512_storeu_si512(ag + f, _mm512_srli_epi16(a, 8));
  }
  blendDownWide(s1, s2, col + f, disty, rb + f, ag + f, count - f);
}

// The columns of sixteen pixels lie within seventeen of the first one's.
template <QPainter::CompositionMode Mode>
QUILL_ENLARGE_512 void blendAlongAndLay512(std::uint32_t* out, std::uint32_t* spare, const std::uint32_t* rb,
                                           const std::uint32_t* ag, const int* index, const std::uint32_t* weights,
                                           int count) {
  const __m512i whole = _mm512_set1_epi32(0x01000100);
  const __m512i high = _mm512_set1_epi32(static_cast<int>(0xFF00FF00u));
  // Bytes 3, 7, 11 and 15 of each 128-bit lane, each followed by a zero.
  const __m512i alphas = _mm512_setr4_epi32(static_cast<int>(0xFF03FF03u), static_cast<int>(0xFF07FF07u),
                                            static_cast<int>(0xFF0BFF0Bu), static_cast<int>(0xFF0FFF0Fu));
  const __m512i full = _mm512_set1_epi16(255);
  int k = 0;
  for (; k + 16 <= count; k += 16) {
    const int base = index[k];
    const __m512i rel = _mm512_sub_epi32(_mm512_loadu_si512(index + k), _mm512_set1_epi32(base));
    const __m512i rb0 = _mm512_permutexvar_epi32(rel, _mm512_loadu_si512(rb + base));
    const __m512i rb1 = _mm512_permutexvar_epi32(rel, _mm512_loadu_si512(rb + base + 1));
    const __m512i ag0 = _mm512_permutexvar_epi32(rel, _mm512_loadu_si512(ag + base));
    const __m512i ag1 = _mm512_permutexvar_epi32(rel, _mm512_loadu_si512(ag + base + 1));
    const __m512i any = _mm512_or_si512(_mm512_or_si512(rb0, rb1), _mm512_or_si512(ag0, ag1));
    if (_mm512_test_epi32_mask(any, any) == 0) continue;
    const __m512i w = _mm512_loadu_si512(weights + k);
    const __m512i iw = _mm512_sub_epi16(whole, w);
    const __m512i r = _mm512_add_epi16(_mm512_mullo_epi16(rb0, iw), _mm512_mullo_epi16(rb1, w));
    const __m512i a = _mm512_add_epi16(_mm512_mullo_epi16(ag0, iw), _mm512_mullo_epi16(ag1, w));
    const __m512i s = _mm512_or_si512(_mm512_and_si512(a, high), _mm512_srli_epi16(r, 8));
    std::uint32_t* at = out + k;
    const __m512i d = _mm512_loadu_si512(at);
    if constexpr (Mode == QPainter::CompositionMode_Plus) {
      _mm512_storeu_si512(at, _mm512_adds_epu8(d, s));
    } else if constexpr (Mode == QPainter::CompositionMode_Screen) {
      _mm512_storeu_si512(at, enlargeScreen512(d, s));
    } else {
      const __m512i ia = _mm512_sub_epi16(full, _mm512_shuffle_epi8(s, alphas));
      const __m512i kept = enlargeByteMul512(d, ia);
      _mm512_storeu_si512(at, Mode == QPainter::CompositionMode_SourceOver ? _mm512_add_epi32(kept, s) : kept);
    }
  }
  if (k == count) return;
  blendAlongPlain(spare, rb, ag, index + k, weights + k, count - k);
  layPlain<Mode>(out + k, spare, count - k);
}

#pragma GCC diagnostic pop
#undef QUILL_ENLARGE_512

bool enlargeWidest() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}

bool wide() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#else
bool enlargeWidest() {
  return false;
}

bool wide() {
  return false;
}
#endif

// The first pixel of [from, to) that is not clear, or `to`; and the last,
// or from − 1. A glow's picture is mostly clear rows, read whole every
// frame: eight pixels are tested at a time where the processor can.
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"))) int firstMarkWide(const std::uint32_t* line, int from, int to) {
  int x = from;
  for (; x + 8 <= to; x += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + x));
    if (!_mm256_testz_si256(v, v)) break;
  }
  while (x < to && line[x] == 0) ++x;
  return x;
}

__attribute__((target("avx2"))) int lastMarkWide(const std::uint32_t* line, int from, int to) {
  int x = to;
  for (; x - 8 >= from; x -= 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + x - 8));
    if (!_mm256_testz_si256(v, v)) break;
  }
  while (x > from && line[x - 1] == 0) --x;
  return x - 1;
}
#endif

int firstMark(const std::uint32_t* line, int from, int to) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (wide()) return firstMarkWide(line, from, to);
#endif
  while (from < to && line[from] == 0) ++from;
  return from;
}

int lastMark(const std::uint32_t* line, int from, int to) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (wide()) return lastMarkWide(line, from, to);
#endif
  int last = to - 1;
  while (last >= from && line[last] == 0) --last;
  return last;
}

void blendDown(const std::uint32_t* s1, const std::uint32_t* s2, int col, std::uint32_t disty, std::uint32_t* rb,
               std::uint32_t* ag, int count) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (enlargeWidest()) {
    blendDown512(s1, s2, col, disty, rb, ag, count);
    return;
  }
  if (wide()) {
    blendDownWide(s1, s2, col, disty, rb, ag, count);
    return;
  }
#endif
  blendDownPlain(s1, s2, col, disty, rb, ag, count);
}

template <QPainter::CompositionMode Mode>
void layPlain(std::uint32_t* out, const std::uint32_t* from, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t s = from[i];
    if (s == 0) continue;
    if constexpr (Mode == QPainter::CompositionMode_Plus) {
      out[i] = addSaturated(out[i], s);
    } else if constexpr (Mode == QPainter::CompositionMode_Screen) {
      out[i] = screenPixel(out[i], s);
    } else if constexpr (Mode == QPainter::CompositionMode_SourceOver) {
      out[i] = s >= 0xFF000000u ? s : s + byteMul(out[i], 255 - (s >> 24));
    } else {
      out[i] = byteMul(out[i], 255 - (s >> 24));
    }
  }
}

// One run's pixels blended along the row and laid, the widest way the
// processor has; `spare` holds a row's end the wide ways leave.
template <QPainter::CompositionMode Mode>
void layRunAs(std::uint32_t* out, std::uint32_t* spare, const std::uint32_t* rb, const std::uint32_t* ag,
              const int* index, const std::uint32_t* weights, int count) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (enlargeWidest()) {
    blendAlongAndLay512<Mode>(out, spare, rb, ag, index, weights, count);
    return;
  }
  if (wide()) {
    blendAlongAndLayWide<Mode>(out, spare, rb, ag, index, weights, count);
    return;
  }
#endif
  blendAlongPlain(spare, rb, ag, index, weights, count);
  layPlain<Mode>(out, spare, count);
}

void layRun(QPainter::CompositionMode mode, std::uint32_t* out, std::uint32_t* spare, const std::uint32_t* rb,
            const std::uint32_t* ag, const int* index, const std::uint32_t* weights, int count) {
  switch (mode) {
    case QPainter::CompositionMode_Plus:
      layRunAs<QPainter::CompositionMode_Plus>(out, spare, rb, ag, index, weights, count);
      break;
    case QPainter::CompositionMode_SourceOver:
      layRunAs<QPainter::CompositionMode_SourceOver>(out, spare, rb, ag, index, weights, count);
      break;
    case QPainter::CompositionMode_Screen:
      layRunAs<QPainter::CompositionMode_Screen>(out, spare, rb, ag, index, weights, count);
      break;
    default:
      layRunAs<QPainter::CompositionMode_DestinationOut>(out, spare, rb, ag, index, weights, count);
      break;
  }
}

}  // namespace

bool SmoothEnlarger::lay(const HardFillTarget& target, const QImage& image, const QRect& src, const QRectF& dst,
                         const QTransform& toDevice, QPainter::CompositionMode mode) {
  return layWithin(target, image, src, dst, toDevice, mode, {target.clip});
}

bool SmoothEnlarger::layWithin(const HardFillTarget& target, const QImage& image, const QRect& src, const QRectF& dst,
                               const QTransform& toDevice, QPainter::CompositionMode mode,
                               const std::vector<QRect>& windows) {
  if (!start(target, image, src, dst, toDevice, mode)) return false;
  for (const QRect& window : windows) {
    // Only the window's columns of each run; the run's columns and weights
    // stay those of the whole row.
    const int winLeft = std::max(_left, window.left());
    const int winRight = std::min(_right, window.right() + 1);
    if (winLeft >= winRight) continue;
    for (int y = std::max(_top, window.top()); y < std::min(_bottom, window.bottom() + 1); ++y)
      layRow(y, winLeft, winRight);
  }
  release();
  return true;
}

bool SmoothEnlarger::start(const HardFillTarget& target, const QImage& image, const QRect& src, const QRectF& dst,
                           const QTransform& toDevice, QPainter::CompositionMode mode) {
  _top = _bottom = _left = _right = 0;
  _image = QImage();
  if (mode != QPainter::CompositionMode_Plus && mode != QPainter::CompositionMode_SourceOver &&
      mode != QPainter::CompositionMode_DestinationOut && mode != QPainter::CompositionMode_Screen)
    return false;
  if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied || src.isEmpty() ||
      !image.rect().contains(src) || !(dst.width() > 0) || !(dst.height() > 0))
    return false;
  if (toDevice.type() > QTransform::TxScale || !(toDevice.m11() > 0) || !(toDevice.m22() > 0)) return false;
  const QRectF mapped = toDevice.mapRect(dst);
  const QRect& clip = target.clip;
  if (!(std::fabs(mapped.left()) < 1e7 && std::fabs(mapped.right()) < 1e7 && std::fabs(mapped.top()) < 1e7 &&
        std::fabs(mapped.bottom()) < 1e7))
    return false;
  const int left = edgeAt(mapped.left(), clip.left(), true);
  const int right = edgeAt(mapped.right(), clip.right() + 1, false);
  const int top = edgeAt(mapped.top(), clip.top(), true);
  const int bottom = edgeAt(mapped.bottom(), clip.bottom() + 1, false);
  // Nothing of it within the clip: no row to lay.
  if (left >= right || top >= bottom) return true;

  // The texture's matrix as the painter sets it up, with its nudge of a
  // unit of the last place so that its steps round the same way.
  QTransform toPicture = toDevice;
  toPicture.translate(dst.x(), dst.y());
  if (dst.width() != src.width() || dst.height() != src.height())
    toPicture.scale(dst.width() / src.width(), dst.height() / src.height());
  toPicture.translate(-src.x(), -src.y());
  QTransform nudge;
  nudge.translate(1.0 / 65536, 1.0 / 65536);
  bool invertible = false;
  const QTransform inv = (nudge * toPicture).inverted(&invertible);
  if (!invertible || inv.type() > QTransform::TxScale) return false;
  const double m11 = inv.m11();
  const double m12 = inv.m12();
  const double m21 = inv.m21();
  const double m22 = inv.m22();
  const double dx = inv.dx();
  const double dy = inv.dy();
  const double f1 = m11 * m11 + m21 * m21;
  const double f2 = m12 * m12 + m22 * m22;
  if (!(f1 < 1e4 && f2 < 1e4 && f1 > 1.0 / 65536 && f2 > 1.0 / 65536 && std::fabs(dx) < 1e4 && std::fabs(dy) < 1e4))
    return false;
  const int fdx = static_cast<int>(m11 * kFixed);
  if (fdx <= 0 || fdx > kFixed || static_cast<int>(m12 * kFixed) != 0) return false;
  // Far enough from the 16.16 range's ends for every step of the view.
  const double reach = std::max({std::fabs(m11 * right + dx), std::fabs(m11 * left + dx), std::fabs(m22 * top + dy),
                                 std::fabs(m22 * bottom + dy)});
  if (!(reach < 16000)) return false;

  const int x1 = src.left();
  const int x2 = src.right() + 1;
  const int y1 = src.top();
  const int y2 = src.bottom() + 1;
  // Each row's first and last column with a mark: past them a row blends
  // to nothing, and nothing lays nothing.
  _marks.resize(static_cast<std::size_t>(y2 - y1));
  for (int y = y1; y < y2; ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    const int first = firstMark(line, x1, x2);
    _marks[static_cast<std::size_t>(y - y1)] = {first, lastMark(line, first, x2)};
  }
  const int width = right - left;
  _row.resize(static_cast<std::size_t>(width));
  _index.resize(static_cast<std::size_t>(width));
  _weights.resize(static_cast<std::size_t>(width));
  // Each run's columns and weights are the same on every row: the
  // transform does not turn.
  _runs.clear();
  for (int from = 0; from < width; from += kRun) {
    const int count = std::min(kRun, width - from);
    const double cx = left + from + 0.5;
    const double cy = top + 0.5;
    int fx = static_cast<int>((m21 * cy + m11 * cx + dx) * kFixed);
    fx -= kHalf;
    const int offset = fx >> 16;
    const int samples = static_cast<int>((static_cast<std::int64_t>(count) * fdx + kFixed - 1) / kFixed) + 2;
    int rel = fx - offset * kFixed;
    for (int k = 0; k < count; ++k, rel += fdx) {
      _index[static_cast<std::size_t>(from + k)] = rel >> 16;
      const auto dist = static_cast<std::uint32_t>((rel & 0xFFFF) >> 8);
      _weights[static_cast<std::size_t>(from + k)] = dist | (dist << 16);
    }
    _runs.push_back({from, count, offset, samples});
  }
  std::size_t most = 0;
  for (const Run& r : _runs) most = std::max(most, static_cast<std::size_t>(r.samples));
  // Room past the last column for the sixteen-at-a-time loads.
  _rb.assign(most + 17, 0);
  _ag.assign(most + 17, 0);

  _target = target;
  _image = image;
  _mode = mode;
  _m12 = m12;
  _m22 = m22;
  _dy = dy;
  _left = left;
  _right = right;
  _top = top;
  _bottom = bottom;
  _x1 = x1;
  _x2 = x2;
  _y1 = y1;
  _y2 = y2;
  return true;
}

void SmoothEnlarger::layRow(int y, int winLeft, int winRight) {
  winLeft = std::max(winLeft, _left);
  winRight = std::min(winRight, _right);
  if (winLeft >= winRight || y < _top || y >= _bottom) return;
  const int left = _left;
  const int x1 = _x1;
  const int x2 = _x2;
  const int y1 = _y1;
  const int y2 = _y2;
  const QImage& image = _image;
  const double cy = y + 0.5;
  const double cx = left + 0.5;
  int fy = static_cast<int>((_m22 * cy + _m12 * cx + _dy) * kFixed);
  fy -= kHalf;
  int r1 = fy >> 16;
  int r2 = 0;
  if (r1 < y1) {
    r1 = r2 = y1;
  } else if (r1 >= y2 - 1) {
    r1 = r2 = y2 - 1;
  } else {
    r2 = r1 + 1;
  }
  const std::pair<int, int> upper = _marks[static_cast<std::size_t>(r1 - y1)];
  const std::pair<int, int> lower = _marks[static_cast<std::size_t>(r2 - y1)];
  // The columns the two rows hold marks between.
  const int markFrom = std::min(upper.first, lower.first);
  const int markTo = std::max(upper.second, lower.second);
  if (markFrom > markTo) return;
  const auto* s1 = reinterpret_cast<const std::uint32_t*>(image.constScanLine(r1));
  const auto* s2 = reinterpret_cast<const std::uint32_t*>(image.constScanLine(r2));
  const std::uint32_t disty = static_cast<std::uint32_t>((fy & 0xFFFF) >> 8);
  std::uint32_t* line = _target.pixels + static_cast<qsizetype>(y) * _target.stride + left;
  for (const Run& run : _runs) {
    // The run's columns that blend to anything: columns off the
    // picture's sides take its edge column, so they do where it does.
    const int first = markFrom == x1 ? 0 : std::max(0, markFrom - run.offset);
    const int last = markTo == x2 - 1 ? run.samples - 1 : std::min(run.samples - 1, markTo - run.offset);
    if (first > last) continue;
    const int inFrom = std::clamp(x1 - run.offset, 0, run.samples);
    const int inTo = std::clamp(x2 - run.offset, inFrom, run.samples);
    for (int f = first; f < std::min(last + 1, inFrom); ++f)
      blendDown(s1, s2, x1, disty, _rb.data() + f, _ag.data() + f, 1);
    const int midFrom = std::max(first, inFrom);
    const int midTo = std::min(last + 1, inTo);
    if (midFrom < midTo)
      blendDown(s1, s2, run.offset + midFrom, disty, _rb.data() + midFrom, _ag.data() + midFrom, midTo - midFrom);
    for (int f = std::max(first, inTo); f <= last; ++f)
      blendDown(s1, s2, x2 - 1, disty, _rb.data() + f, _ag.data() + f, 1);
    // The columns either side blend to nothing: a pixel between one of
    // them and the marks takes its share of nothing.
    if (first > 0) {
      _rb[static_cast<std::size_t>(first - 1)] = 0;
      _ag[static_cast<std::size_t>(first - 1)] = 0;
    }
    _rb[static_cast<std::size_t>(last + 1)] = 0;
    _ag[static_cast<std::size_t>(last + 1)] = 0;
    // The pixels of the window between those columns (the columns a
    // pixel blends step on along the row, never back).
    const auto runFrom = _index.begin() + std::max(run.from, winLeft - left);
    const auto runTo = _index.begin() + std::min(run.from + run.count, winRight - left);
    if (runFrom >= runTo) continue;
    const auto from = std::lower_bound(runFrom, runTo, first - 1);
    const auto to = std::upper_bound(from, runTo, last);
    if (from >= to) continue;
    const auto at = static_cast<int>(from - _index.begin());
    layRun(_mode, line + at, _row.data(), _rb.data(), _ag.data(), _index.data() + at, _weights.data() + at,
           static_cast<int>(to - from));
  }
}

}  // namespace quill::engine
