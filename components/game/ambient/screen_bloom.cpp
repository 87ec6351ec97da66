#include "components/game/ambient/screen_bloom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quill::client {
namespace {

// The loops below are plain so that the compiler widens them to the
// processor's vectors; each is a pass over a row or two at a time.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define QUILL_BLOOM_VECTOR __attribute__((target_clones("avx2", "default"), optimize("O3")))
#else
#define QUILL_BLOOM_VECTOR
#endif

// The channels of a row summed four pixels at a time into the sums of its
// band's blocks (b, g, r, a of each block): the first row of a band
// replaces what the last band left. A band's block sums at most sixteen
// bytes, so they fit 16 bits.
void foldBlocksPlain(std::uint16_t* sums, const std::uint8_t* bytes, int from, int w, bool first) {
  if (first) std::fill(sums + 4 * (from / 4), sums + 4 * ((w + 3) / 4), std::uint16_t{0});
  for (int x = from; x < w; ++x) {
    std::uint16_t* block = sums + 4 * (x / 4);
    for (int c = 0; c < 4; ++c) block[c] = static_cast<std::uint16_t>(block[c] + bytes[4 * x + c]);
  }
}

#if defined(__GNUC__) && defined(__x86_64__)
// Sixteen pixels a step: each pixel's bytes put beside its neighbour's of
// the same channel, so one multiply-add by ones sums each pair, and two
// pairs side by side sum to a block; the same integers as one by one. The
// pixels a step leaves at the row's end go one by one.
__attribute__((target("avx2"))) void foldBlocksWide(std::uint16_t* sums, const std::uint8_t* bytes, int w, bool first) {
  const __m256i pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3, 7,
                                         8, 12, 9, 13, 10, 14, 11, 15);
  const __m256i ones = _mm256_set1_epi8(1);
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 4 * x));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 4 * x + 32));
    // Pixel pairs (0, 1), (2, 3) | (4, 5), (6, 7), and the same eight on.
    const __m256i a = _mm256_maddubs_epi16(_mm256_shuffle_epi8(p, pairs), ones);
    const __m256i b = _mm256_maddubs_epi16(_mm256_shuffle_epi8(q, pairs), ones);
    // Blocks 0, 2 | 1, 3, put in order.
    const __m256i blocks =
        _mm256_permute4x64_epi64(_mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b)), 0xD8);
    auto* to = reinterpret_cast<__m256i*>(sums + x);
    _mm256_storeu_si256(to, first ? blocks : _mm256_add_epi16(_mm256_loadu_si256(to), blocks));
  }
  foldBlocksPlain(sums, bytes, x, w, first);
}

bool foldsWide() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

void foldBlocks(std::uint16_t* sums, const std::uint32_t* px, int w, bool first, int widest) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(px);
#if defined(__GNUC__) && defined(__x86_64__)
  if (widest >= 16 && foldsWide()) {
    foldBlocksWide(sums, bytes, w, first);
    return;
  }
#else
  (void)widest;
#endif
  foldBlocksPlain(sums, bytes, 0, w, first);
}

// One box of radius r down every column of a picture `rows` rows of n
// values, for its rows [a, b): each value becomes the mean of the 2r + 1
// values round it, those beyond the picture counting as nothing (the glow
// fades out at the edges rather than piling up there). `src` must hold
// the rows [a - r, b + r) that lie on the picture. The running sum makes
// it two additions a value, whatever r is, and each value the same sum
// whatever rows are asked for.
QUILL_BLOOM_VECTOR void boxColumns(const std::uint16_t* __restrict src, std::uint16_t* __restrict dst, int n, int rows,
                                   int r, int a, int b, std::uint16_t* __restrict run,
                                   const std::uint16_t* __restrict zeros) {
  const std::uint32_t width = static_cast<std::uint32_t>(2 * r + 1);
  // Rounded up, so a run of full values stays full and never passes 255;
  // a run of 2r + 1 values of at most 255 fits 16 bits (r is at most 20).
  const auto inv = static_cast<std::uint16_t>(std::min<std::uint32_t>((65536u + width - 1) / width, 65535u));
  // Row y of the picture, or nothing beyond it.
  const auto row = [&](int y) { return y >= 0 && y < rows ? src + static_cast<std::size_t>(y) * n : zeros; };
  for (int i = 0; i < n; ++i) run[i] = 0;
  for (int y = std::max(0, a - r); y < std::min(rows, a + r); ++y) {
    const std::uint16_t* in = row(y);
    for (int i = 0; i < n; ++i) run[i] = static_cast<std::uint16_t>(run[i] + in[i]);
  }
  for (int y = a; y < b; ++y) {
    const std::uint16_t* in = row(y + r);
    const std::uint16_t* out = row(y - r);
    std::uint16_t* to = dst + static_cast<std::size_t>(y) * n;
    for (int i = 0; i < n; ++i) {
      const auto v = static_cast<std::uint16_t>(run[i] + in[i]);
      to[i] = static_cast<std::uint16_t>((static_cast<std::uint32_t>(v) * inv) >> 16);
      run[i] = static_cast<std::uint16_t>(v - out[i]);
    }
  }
}

// The same box along every row of pixels of four 16-bit channels, from row
// `from` on, two rows at a time side by side in one register.
void boxRows(const std::uint16_t* src, std::uint16_t* dst, int w, int from, int rows, int r) {
  const std::uint32_t width = static_cast<std::uint32_t>(2 * r + 1);
  const auto inv = static_cast<std::uint16_t>(std::min<std::uint32_t>((65536u + width - 1) / width, 65535u));
  const auto rowValues = static_cast<std::size_t>(w) * 4;
#if defined(__SSE2__)
  const __m128i scale = _mm_set1_epi16(static_cast<short>(inv));
  for (int i = from; i < rows; i += 2) {
    const std::uint16_t* a = src + static_cast<std::size_t>(i) * rowValues;
    const std::uint16_t* b = i + 1 < rows ? a + rowValues : nullptr;
    std::uint16_t* da = dst + static_cast<std::size_t>(i) * rowValues;
    std::uint16_t* db = b != nullptr ? da + rowValues : nullptr;
    const auto at = [a, b](int x) {
      const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 4 * x));
      const __m128i hi =
          b != nullptr ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 4 * x)) : _mm_setzero_si128();
      return _mm_unpacklo_epi64(lo, hi);
    };
    __m128i run = _mm_setzero_si128();
    for (int x = 0; x < w + r; ++x) {
      if (x < w) run = _mm_add_epi16(run, at(x));
      if (x - 2 * r - 1 >= 0) run = _mm_sub_epi16(run, at(x - 2 * r - 1));
      if (x - r < 0) continue;
      const __m128i v = _mm_mulhi_epu16(run, scale);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(da + 4 * (x - r)), v);
      if (db != nullptr) _mm_storel_epi64(reinterpret_cast<__m128i*>(db + 4 * (x - r)), _mm_srli_si128(v, 8));
    }
  }
#else
  for (int i = from; i < rows; ++i) {
    const std::uint16_t* a = src + static_cast<std::size_t>(i) * rowValues;
    std::uint16_t* d = dst + static_cast<std::size_t>(i) * rowValues;
    std::uint32_t run[4] = {0, 0, 0, 0};
    for (int x = 0; x < w + r; ++x) {
      for (int c = 0; c < 4; ++c) {
        if (x < w) run[c] += a[4 * x + c];
        if (x - 2 * r - 1 >= 0) run[c] -= a[4 * (x - 2 * r - 1) + c];
        if (x - r >= 0) d[4 * (x - r) + c] = static_cast<std::uint16_t>((run[c] * inv) >> 16);
      }
    }
  }
#endif
}

#if defined(__GNUC__) && defined(__x86_64__)
// Pixel x of four rows `stride` values apart, two rows to each half.
__attribute__((target("avx2"))) inline __m256i fourRowsAt(const std::uint16_t* a, std::size_t stride, int x) {
  const auto half = [&](const std::uint16_t* top) {
    const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + 4 * x));
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(lo), reinterpret_cast<const double*>(top + stride + 4 * x)));
  };
  return _mm256_inserti128_si256(_mm256_castsi128_si256(half(a)), half(a + 2 * stride), 1);
}

// The pixels [lo, hi) of the running sum along four rows: taking in pixel x
// while it lies on the row, letting go the one 2r + 1 behind once there is
// one, and writing the mean r behind once that lies on the row. Each part
// of the row has its own loop, with no test a pixel.
template <bool Add, bool Drop, bool Write>
__attribute__((target("avx2"))) inline __m256i boxFourRows(__m256i run, const std::uint16_t* a, std::uint16_t* d,
                                                           std::size_t stride, int lo, int hi, int r, __m256i scale) {
  for (int x = lo; x < hi; ++x) {
    if constexpr (Add) run = _mm256_add_epi16(run, fourRowsAt(a, stride, x));
    if constexpr (Drop) run = _mm256_sub_epi16(run, fourRowsAt(a, stride, x - 2 * r - 1));
    if constexpr (Write) {
      const __m256i v = _mm256_mulhi_epu16(run, scale);
      const __m128i top = _mm256_castsi256_si128(v);
      const __m128i bottom = _mm256_extracti128_si256(v, 1);
      std::uint16_t* at = d + 4 * (x - r);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(at), top);
      _mm_storeh_pd(reinterpret_cast<double*>(at + stride), _mm_castsi128_pd(top));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 2 * stride), bottom);
      _mm_storeh_pd(reinterpret_cast<double*>(at + 3 * stride), _mm_castsi128_pd(bottom));
    }
  }
  return run;
}

// The box along four rows at a time, the same sums and the same products
// as two at a time; returns the rows done.
__attribute__((target("avx2"))) int boxRowsWide(const std::uint16_t* src, std::uint16_t* dst, int w, int rows, int r) {
  const std::uint32_t width = static_cast<std::uint32_t>(2 * r + 1);
  const auto inv = static_cast<std::uint16_t>(std::min<std::uint32_t>((65536u + width - 1) / width, 65535u));
  const __m256i scale = _mm256_set1_epi16(static_cast<short>(inv));
  const auto stride = static_cast<std::size_t>(w) * 4;
  const int span = 2 * r + 1;
  int i = 0;
  for (; i + 4 <= rows; i += 4) {
    const std::uint16_t* a = src + static_cast<std::size_t>(i) * stride;
    std::uint16_t* d = dst + static_cast<std::size_t>(i) * stride;
    __m256i run = _mm256_setzero_si256();
    // Up to r: taking in only; then writing too; from 2r + 1 letting go as
    // well; past the row's end no more taking in.
    const int writeFrom = std::min(r, w + r);
    const int addTo = w;
    run = boxFourRows<true, false, false>(run, a, d, stride, 0, std::min(writeFrom, addTo), r, scale);
    if (addTo < writeFrom) {
      // A row shorter than the reach: nothing to let go before the end.
      run = boxFourRows<false, false, false>(run, a, d, stride, addTo, writeFrom, r, scale);
      run = boxFourRows<false, false, true>(run, a, d, stride, writeFrom, std::min(span, w + r), r, scale);
      run = boxFourRows<false, true, true>(run, a, d, stride, std::min(span, w + r), w + r, r, scale);
      continue;
    }
    run = boxFourRows<true, false, true>(run, a, d, stride, writeFrom, std::min(span, addTo), r, scale);
    if (span <= addTo) {
      run = boxFourRows<true, true, true>(run, a, d, stride, span, addTo, r, scale);
      run = boxFourRows<false, true, true>(run, a, d, stride, addTo, w + r, r, scale);
    } else {
      run = boxFourRows<false, false, true>(run, a, d, stride, addTo, std::min(span, w + r), r, scale);
      run = boxFourRows<false, true, true>(run, a, d, stride, std::min(span, w + r), w + r, r, scale);
    }
  }
  return i;
}
#endif

// The glow darkened by the vignette's factors (256 leaves it).
QUILL_BLOOM_VECTOR void darken(std::uint16_t* __restrict glow, const std::uint16_t* __restrict f, int n) {
  for (int i = 0; i < n; ++i) glow[i] = static_cast<std::uint16_t>((glow[i] * f[i]) >> 8);
}

// The glow between two widened rows, `f` eighths of the way to the second
// (1, 3, 5 or 7), screened onto the picture's bytes (screenByte). The
// eighths come of halving twice or three times (a rounded average of two
// bytes at a time), so sixteen or thirty-two bytes take a few instructions.
// The same halvings of one byte.
inline int blendByte(int a, int b, int f) {
  const int half = (a + b + 1) >> 1;
  const int nearB = (half + b + 1) >> 1;
  const int nearA = (half + a + 1) >> 1;
  return f == 1   ? (nearA + a + 1) >> 1
         : f == 3 ? (nearA + half + 1) >> 1
         : f == 5 ? (half + nearB + 1) >> 1
                  : (nearB + b + 1) >> 1;
}

// The glow laid on a byte of the picture as a screen: it takes only the room
// the byte has left (g (255 - p) / 255, rounded), so a floor lit brighter than
// the threshold all over glows instead of going white, while over the dark
// round a light the glow is what adding it would give.
inline std::uint8_t screenByte(int p, int g) {
  const int m = g * (255 - p) + 128;
  return static_cast<std::uint8_t>(std::min(255, p + ((m + (m >> 8)) >> 8)));
}

#if defined(__SSE2__)
// Spelled once for both widths: `avg` is the rounded average of two
// vectors of bytes; `f` picks which of the halvings the glow takes.
#define QUILL_BLOOM_EIGHTHS(avg, a, b, f)                                                                        \
  [&] {                                                                                                          \
    const auto half = avg(a, b);                                                                                 \
    const auto nearB = avg(half, b); /* 1/4 a + 3/4 b */                                                         \
    const auto nearA = avg(half, a); /* 3/4 a + 1/4 b */                                                         \
    return (f) == 1 ? avg(nearA, a) : (f) == 3 ? avg(nearA, half) : (f) == 5 ? avg(half, nearB) : avg(nearB, b); \
  }()

inline __m128i blendEighths(__m128i a, __m128i b, int f) {
  return QUILL_BLOOM_EIGHTHS(_mm_avg_epu8, a, b, f);
}

// screenByte sixteen bytes at a time, to the same bits.
inline __m128i screenOnto(__m128i p, __m128i g) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i room = _mm_xor_si128(p, _mm_set1_epi8(static_cast<char>(0xFF)));
  const __m128i bias = _mm_set1_epi16(128);
  const auto part = [&](__m128i gg, __m128i rr) {
    const __m128i m = _mm_add_epi16(_mm_mullo_epi16(gg, rr), bias);
    return _mm_srli_epi16(_mm_add_epi16(m, _mm_srli_epi16(m, 8)), 8);
  };
  const __m128i lo = part(_mm_unpacklo_epi8(g, zero), _mm_unpacklo_epi8(room, zero));
  const __m128i hi = part(_mm_unpackhi_epi8(g, zero), _mm_unpackhi_epi8(room, zero));
  return _mm_adds_epu8(p, _mm_packus_epi16(lo, hi));
}

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"))) inline __m256i blendEighths(__m256i a, __m256i b, int f) {
  const __m256i half = _mm256_avg_epu8(a, b);
  const __m256i nearB = _mm256_avg_epu8(half, b);
  const __m256i nearA = _mm256_avg_epu8(half, a);
  if (f == 1) return _mm256_avg_epu8(nearA, a);
  if (f == 3) return _mm256_avg_epu8(nearA, half);
  if (f == 5) return _mm256_avg_epu8(half, nearB);
  return _mm256_avg_epu8(nearB, b);
}

__attribute__((target("avx2"))) inline __m256i screenOnto(__m256i p, __m256i g) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i room = _mm256_xor_si256(p, _mm256_set1_epi8(static_cast<char>(0xFF)));
  const __m256i bias = _mm256_set1_epi16(128);
  // Each lane's halves unpacked and packed back keep the bytes in their order.
  __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(g, zero), _mm256_unpacklo_epi8(room, zero)), bias);
  __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(g, zero), _mm256_unpackhi_epi8(room, zero)), bias);
  lo = _mm256_srli_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), 8);
  hi = _mm256_srli_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), 8);
  return _mm256_adds_epu8(p, _mm256_packus_epi16(lo, hi));
}

__attribute__((target("avx2"))) void addBlendWide(std::uint8_t* px, const std::uint8_t* a, const std::uint8_t* b, int n,
                                                  int f) {
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i glow = blendEighths(va, vb, f);
    // Most of a lit row's stretch far from its bright parts holds no glow.
    if (_mm256_testz_si256(glow, glow)) continue;
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + i), screenOnto(p, glow));
  }
  for (; i + 16 <= n; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), screenOnto(p, blendEighths(va, vb, f)));
  }
  for (; i < n; ++i) px[i] = screenByte(px[i], blendByte(a[i], b[i], f));
}
#endif
#undef QUILL_BLOOM_EIGHTHS
#endif

void addBlend(std::uint8_t* px, const std::uint8_t* a, const std::uint8_t* b, int n, int f) {
  int i = 0;
#if defined(__GNUC__) && defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    addBlendWide(px, a, b, n, f);
    return;
  }
#endif
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), screenOnto(p, blendEighths(va, vb, f)));
  }
#endif
  for (; i < n; ++i) px[i] = screenByte(px[i], blendByte(a[i], b[i], f));
}

// Three boxes whose widths give a blur as wide as a Gaussian of `sigma`
// (the usual split into two neighbouring odd widths).
void boxesFor(double sigma, int (&radii)[3]) {
  if (!(sigma > 0.4) || !std::isfinite(sigma)) {
    radii[0] = radii[1] = radii[2] = 0;
    return;
  }
  sigma = std::min(sigma, 20.0);
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int wl = static_cast<int>(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  wl = std::max(wl, 1);
  const int wu = wl + 2;
  const double m = std::round((12 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4));
  for (int i = 0; i < 3; ++i) radii[i] = ((i < m ? wl : wu) - 1) / 2;
}

// The pixels of one bloom row from the pixel before, itself and the one
// after, in eighths: a quarter-scale pixel's four device pixels lie 5/8,
// 7/8 of the way from the one before and 1/8, 3/8 of the way to the next.
void widenRow(const std::uint16_t* low, int lw, int j0, int j1, std::uint8_t* out) {
#if defined(__SSE2__)
  const __m128i wa = _mm_setr_epi16(3, 3, 3, 3, 1, 1, 1, 1);
  const __m128i wb01 = _mm_setr_epi16(5, 5, 5, 5, 7, 7, 7, 7);
  const __m128i wb23 = _mm_setr_epi16(7, 7, 7, 7, 5, 5, 5, 5);
  const __m128i wc = _mm_setr_epi16(1, 1, 1, 1, 3, 3, 3, 3);
  const __m128i four = _mm_set1_epi16(4);
  for (int j = j0; j < j1; ++j) {
    const int before = std::max(j - 1, 0);
    const int after = std::min(j + 1, lw - 1);
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(low + 4 * before));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(low + 4 * j));
    const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(low + 4 * after));
    const __m128i aa = _mm_unpacklo_epi64(a, a);
    const __m128i bb = _mm_unpacklo_epi64(b, b);
    const __m128i cc = _mm_unpacklo_epi64(c, c);
    const __m128i o01 =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(aa, wa), _mm_mullo_epi16(bb, wb01)), four), 3);
    const __m128i o23 =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(bb, wb23), _mm_mullo_epi16(cc, wc)), four), 3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * j), _mm_packus_epi16(o01, o23));
  }
#else
  static constexpr int kBefore[4] = {3, 1, 0, 0};
  static constexpr int kSelf[4] = {5, 7, 7, 5};
  static constexpr int kAfter[4] = {0, 0, 1, 3};
  for (int j = j0; j < j1; ++j) {
    const int before = std::max(j - 1, 0);
    const int after = std::min(j + 1, lw - 1);
    for (int k = 0; k < 4; ++k) {
      for (int c = 0; c < 4; ++c) {
        const int v = low[4 * before + c] * kBefore[k] + low[4 * j + c] * kSelf[k] + low[4 * after + c] * kAfter[k];
        out[16 * j + 4 * k + c] = static_cast<std::uint8_t>(std::min(255, (v + 4) >> 3));
      }
    }
  }
#endif
}

// The bloom row and the eighths of the way to the next that a picture row
// or column at `at` lies between (the next is the same row at the edges).
struct Between {
  int first;
  int second;
  int eighths;
};
Between between(int at, int count) {
  static constexpr int kEighths[4] = {5, 7, 1, 3};
  const int q = at / ScreenBloom::kScale;
  const int k = at % ScreenBloom::kScale;
  const int first = k < 2 ? q - 1 : q;
  return {std::clamp(first, 0, count - 1), std::clamp(first + 1, 0, count - 1), kEighths[k]};
}

}  // namespace

void ScreenBloom::begin(int w, int h, const std::array<double, 20>& brightPass, double sigma) {
  _w = std::max(w, 0);
  _h = std::max(h, 0);
  _lw = (_w + kScale - 1) / kScale;
  _lh = (_h + kScale - 1) / kScale;
  const double k = std::isfinite(brightPass[0]) ? std::max(brightPass[0], 0.0) : 0.0;
  const double offset = std::isfinite(brightPass[4]) ? brightPass[4] : 0.0;
  const double t = k > 0 ? std::clamp(-offset / (255 * k), 0.0, 0.95) : 0.0;
  // At most sixteen times what is above the threshold: 12 bits with 8 of fraction.
  _k = static_cast<int>(std::lround(std::min(k, 15.99) * 256));
  _threshold16 = static_cast<std::uint32_t>(std::lround(t * 65536));
  boxesFor(sigma / kScale, _boxes);
  _any = false;
  _rowsInBand = 0;
  _sums.resize(static_cast<std::size_t>(_lw) * 4);
  _low.resize(static_cast<std::size_t>(_lw) * static_cast<std::size_t>(_lh) * 4);
  // The spans stand from the last frame's glow, which may stand again.
  _spanStart.resize(static_cast<std::size_t>(_lh), 0);
  _spanEnd.resize(static_cast<std::size_t>(_lh), 0);
  _wideRow[0] = _wideRow[1] = -1;
}

void ScreenBloom::addRow(const std::uint32_t* px, int y) {
  if (y < 0 || y >= _h) return;
  foldBlocks(_sums.data(), px, _w, _rowsInBand == 0, _widest);
  ++_rowsInBand;
  if (_rowsInBand == kScale || y == _h - 1) {
    closeBand(y / kScale, _rowsInBand);
    _rowsInBand = 0;
  }
}

void ScreenBloom::closeBand(int band, int rows) {
  std::uint16_t* out = _low.data() + static_cast<std::size_t>(band) * static_cast<std::size_t>(_lw) * 4;
  const int whole = _w / kScale;
  // The mean of a whole block, by a reciprocal (a shift for the usual 16).
  const int count = kScale * rows;
  const auto recip = static_cast<std::uint32_t>((65536 + count / 2) / count);
  const auto bright = [this](std::uint32_t sb, std::uint32_t sg, std::uint32_t sr, std::uint32_t sa, std::uint32_t inv,
                             std::uint16_t* p) {
    const std::uint32_t a = (sa * inv) >> 16;
    // The threshold of a premultiplied pixel is in proportion to its alpha.
    const std::uint32_t cut = (a * _threshold16) >> 16;
    const std::uint32_t c[3] = {(sb * inv) >> 16, (sg * inv) >> 16, (sr * inv) >> 16};
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t v = c[i] > cut ? ((c[i] - cut) * static_cast<std::uint32_t>(_k)) >> 8 : 0;
      p[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 255));
      if (p[i] != 0) _any = true;
    }
    p[3] = 0;
  };
  int j = 0;
#if defined(__SSE2__)
  // Two blocks at a time: their sums side by side, the mean, the cut and
  // the strength in eight 16-bit lanes.
  const __m128i inv = _mm_set1_epi16(static_cast<short>(recip));
  const __m128i thr = _mm_set1_epi16(static_cast<short>(_threshold16));
  const __m128i k = _mm_set1_epi16(static_cast<short>(_k << 4));
  const __m128i colour = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
  const __m128i full = _mm_set1_epi16(255);
  __m128i lit = _mm_setzero_si128();
  for (; j + 2 <= whole; j += 2) {
    const __m128i sum = _mm_loadu_si128(reinterpret_cast<const __m128i*>(_sums.data() + 4 * j));
    const __m128i mean = _mm_mulhi_epu16(sum, inv);
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(mean, 0xFF), 0xFF);
    const __m128i over = _mm_subs_epu16(mean, _mm_mulhi_epu16(alpha, thr));
    // (over * k) >> 8 as (over * 16) * (k * 16) >> 16: both fit 16 bits.
    __m128i v = _mm_min_epi16(_mm_mulhi_epu16(_mm_slli_epi16(over, 4), k), full);
    v = _mm_and_si128(v, colour);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * j), v);
    lit = _mm_or_si128(lit, v);
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(lit, _mm_setzero_si128())) != 0xFFFF) _any = true;
#endif
  for (; j < _lw; ++j) {
    const std::uint16_t* block = _sums.data() + 4 * static_cast<std::size_t>(j);
    const int n = rows * (std::min(_w, kScale * j + kScale) - kScale * j);
    bright(block[0], block[1], block[2], block[3], j < whole ? recip : static_cast<std::uint32_t>((65536 + n / 2) / n),
           out + 4 * j);
  }
}

bool ScreenBloom::finish(const std::uint16_t* vignette, std::uint64_t vignetteRevision) {
  if (_rowsInBand > 0) {
    // Rows short of the picture's end: the band is closed with what came.
    closeBand((_h - 1) / kScale, _rowsInBand);
    _rowsInBand = 0;
  }
  _reached = 0;
  if (!_any || _lw == 0 || _lh == 0) {
    std::fill(_spanEnd.begin(), _spanEnd.end(), 0);
    _kept = false;
    return false;
  }
  const std::size_t n = _low.size();
  const auto stride = static_cast<std::size_t>(_lw) * 4;
  // The vignette at each bloom pixel's middle, for each of its channels.
  const bool vignetteChanged =
      vignette != nullptr && (_lowVignette.size() != n || vignetteRevision != _vignetteRevision);
  if (vignetteChanged) {
    _vignetteRevision = vignetteRevision;
    _lowVignette.resize(n);
    // The factors are a quarter's, mirrored about the middle row and column.
    const int qw = (_w + 1) / 2;
    for (int i = 0; i < _lh; ++i) {
      const int y = std::min(kScale * i + kScale / 2, _h - 1);
      const std::uint16_t* v =
          vignette + static_cast<std::size_t>(std::min(y, _h - 1 - y)) * static_cast<std::size_t>(qw);
      for (int j = 0; j < _lw; ++j) {
        const int x = std::min(kScale * j + kScale / 2, _w - 1);
        const std::uint16_t f = v[std::min(x, _w - 1 - x)];
        std::uint16_t* to = _lowVignette.data() + (static_cast<std::size_t>(i) * _lw + j) * 4;
        to[0] = to[1] = to[2] = to[3] = f;
      }
    }
  }
  // The last frame's glow stands where its bright pass is the same: a still
  // view by night changes a few of the bloom's rows a frame (a lamp that
  // breathes, a walker), and only the rows the blur carries those to are
  // worked out again. The same sums give the same bits.
  const bool kept = _kept && _keptW == _w && _keptH == _h && _glow.size() == n && _passedIn.size() == n &&
                    std::equal(std::begin(_boxes), std::end(_boxes), std::begin(_keptBoxes)) &&
                    _keptDarkened == (vignette != nullptr) && !vignetteChanged;
  _changed.assign(static_cast<std::size_t>(_lh), 1);
  if (kept) {
    for (int i = 0; i < _lh; ++i) {
      const std::uint16_t* now = _low.data() + static_cast<std::size_t>(i) * stride;
      const std::uint16_t* was = _lastIn.data() + static_cast<std::size_t>(i) * stride;
      _changed[static_cast<std::size_t>(i)] = std::memcmp(now, was, stride * sizeof(std::uint16_t)) == 0 ? 0 : 1;
    }
  } else {
    _lastIn.resize(n);
    _passedIn.resize(n);
    _glow.resize(n);
    _keptW = _w;
    _keptH = _h;
    std::copy(std::begin(_boxes), std::end(_boxes), std::begin(_keptBoxes));
    _keptDarkened = vignette != nullptr;
  }
  _scratch.resize(n);
  _runSum.resize(stride);
  _zeros.assign(stride, 0);
  int radii[3];
  int passes = 0;
  int reach = 0;
  for (const int r : _boxes) {
    if (r == 0) continue;
    radii[passes++] = r;
    reach += r;
  }
  // Along the rows, each changed run of them as three boxes, the last
  // going into the kept blur and the one before into the scratch.
  for (int a = 0; a < _lh;) {
    if (!_changed[static_cast<std::size_t>(a)]) {
      ++a;
      continue;
    }
    int b = a + 1;
    while (b < _lh && _changed[static_cast<std::size_t>(b)]) ++b;
    const std::size_t at = static_cast<std::size_t>(a) * stride;
    const std::uint16_t* from = _low.data() + at;
    for (int k = 0; k < passes; ++k) {
      std::uint16_t* to = ((passes - 1 - k) % 2 == 0 ? _passedIn.data() : _scratch.data()) + at;
      int done = 0;
#if defined(__GNUC__) && defined(__x86_64__)
      if (_widest >= 16 && foldsWide()) done = boxRowsWide(from, to, _lw, b - a, radii[k]);
#endif
      boxRows(from, to, _lw, done, b - a, radii[k]);
      from = to;
    }
    if (passes == 0)
      std::memcpy(_passedIn.data() + at, from, static_cast<std::size_t>(b - a) * stride * sizeof(std::uint16_t));
    a = b;
  }
  // What came in stands for the next frame; its own picture takes the next
  // frame's rows (every one of them written again) and is room to blur in.
  _lastIn.swap(_low);
  // Down the columns, over the rows a changed row's blur reaches: each
  // box of a window reads the rows its own reach round the next box's.
  for (int a = 0; a < _lh;) {
    if (!_changed[static_cast<std::size_t>(a)]) {
      ++a;
      continue;
    }
    // The window [first, last) of the glow that changes, rows apart by
    // less than twice the reach taken in one.
    const int first = std::max(0, a - reach);
    int last = std::min(_lh, a + reach + 1);
    int b = a + 1;
    while (b < _lh && (b - reach) <= last) {
      if (_changed[static_cast<std::size_t>(b)]) last = std::min(_lh, b + reach + 1);
      ++b;
    }
    const std::uint16_t* src = _passedIn.data();
    int later = reach;
    for (int k = 0; k < passes; ++k) {
      later -= radii[k];
      std::uint16_t* dst = k + 1 == passes ? _glow.data() : (k % 2 == 0 ? _scratch.data() : _low.data());
      boxColumns(src, dst, static_cast<int>(stride), _lh, radii[k], std::max(0, first - later),
                 std::min(_lh, last + later), _runSum.data(), _zeros.data());
      src = dst;
    }
    const std::size_t at = static_cast<std::size_t>(first) * stride;
    const std::size_t count = static_cast<std::size_t>(last - first) * stride;
    if (passes == 0) std::memcpy(_glow.data() + at, _passedIn.data() + at, count * sizeof(std::uint16_t));
    if (vignette != nullptr) darken(_glow.data() + at, _lowVignette.data() + at, static_cast<int>(count));
    for (int i = first; i < last; ++i) {
      const std::uint16_t* row = _glow.data() + static_cast<std::size_t>(i) * stride;
      const auto lit = [row](int j) {
        std::uint64_t v = 0;
        std::memcpy(&v, row + 4 * j, sizeof v);
        return v != 0;
      };
      // From each end inwards: a row lit all across stops at once.
      int start = 0;
      while (start < _lw && !lit(start)) ++start;
      int end = _lw - 1;
      while (end >= start && !lit(end)) --end;
      _spanStart[static_cast<std::size_t>(i)] = start;
      _spanEnd[static_cast<std::size_t>(i)] = end + 1;
    }
    a = std::max(b, last);
  }
  _kept = true;
  for (int i = 0; i < _lh; ++i) {
    const int start = _spanStart[static_cast<std::size_t>(i)];
    const int end = _spanEnd[static_cast<std::size_t>(i)];
    if (end > start) _reached += static_cast<std::size_t>(end - start) * kScale * kScale;
  }
  return true;
}

bool ScreenBloom::reaches(int y, int& x0, int& x1) const {
  if (y < 0 || y >= _h || _lh == 0) return false;
  const Between b = between(y, _lh);
  const auto i = static_cast<std::size_t>(b.first);
  const auto k = static_cast<std::size_t>(b.second);
  const int start =
      std::min(_spanStart[i] < _spanEnd[i] ? _spanStart[i] : _lw, _spanStart[k] < _spanEnd[k] ? _spanStart[k] : _lw);
  const int end =
      std::max(_spanStart[i] < _spanEnd[i] ? _spanEnd[i] : 0, _spanStart[k] < _spanEnd[k] ? _spanEnd[k] : 0);
  if (start >= end) return false;
  // A bloom pixel reaches from half way into the one before to half way
  // into the one after.
  x0 = std::max(0, kScale * start - kScale / 2);
  x1 = std::min(_w, kScale * end + kScale / 2);
  return x0 < x1;
}

const std::uint8_t* ScreenBloom::widened(int row) {
  // Rows next to each other go to different slots, so both stay while a
  // picture row is laid between them.
  const int slot = row & 1;
  std::vector<std::uint8_t>& out = _wide[slot];
  if (_wideRow[slot] == row) return out.data();
  const std::size_t bytes = static_cast<std::size_t>(_lw) * 16;
  const auto i = static_cast<std::size_t>(row);
  // The lit pixels and one each side, which they reach into; the rest of
  // the row is clear. Only what the slot's last row wrote outside that is
  // cleared again.
  int from = 0;
  int to = 0;
  if (_spanStart[i] < _spanEnd[i]) {
    from = std::max(0, _spanStart[i] - 1);
    to = std::min(_lw, _spanEnd[i] + 1);
  }
  if (out.size() != bytes) {
    out.assign(bytes, 0);
    _wideFrom[slot] = _wideTo[slot] = 0;
  }
  const auto clear = [&](int a, int b) {
    if (a < b) std::fill(out.begin() + 16 * a, out.begin() + 16 * b, std::uint8_t{0});
  };
  if (to <= from) {
    clear(_wideFrom[slot], _wideTo[slot]);
  } else {
    clear(_wideFrom[slot], std::min(_wideTo[slot], from));
    clear(std::max(_wideFrom[slot], to), _wideTo[slot]);
    const std::uint16_t* low = _glow.data() + i * static_cast<std::size_t>(_lw) * 4;
    widenRow(low, _lw, from, to, out.data());
  }
  _wideFrom[slot] = from;
  _wideTo[slot] = to;
  _wideRow[slot] = row;
  return out.data();
}

void ScreenBloom::addTo(std::uint32_t* px, int y, bool opaque) {
  int x0 = 0;
  int x1 = 0;
  if (!reaches(y, x0, x1)) return;
  const Between b = between(y, _lh);
  const std::uint8_t* first = widened(b.first);
  const std::uint8_t* second = widened(b.second);
  auto* bytes = reinterpret_cast<std::uint8_t*>(px);
  addBlend(bytes + 4 * x0, first + 4 * x0, second + 4 * x0, 4 * (x1 - x0), b.eighths);
  if (opaque) return;
  for (int x = x0; x < x1; ++x) {
    std::uint8_t* p = bytes + 4 * x;
    p[3] = std::max({p[0], p[1], p[2], p[3]});
  }
}

}  // namespace quill::client
