#include "components/game/ambient/screen_bloom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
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

// The bytes of a row into the channel sums of its band: the first row of a
// band replaces what the last band left.
QUILL_BLOOM_VECTOR void foldRow(std::uint16_t* __restrict sums, const std::uint8_t* __restrict bytes, int n,
                                bool first) {
  if (first) {
    for (int i = 0; i < n; ++i) sums[i] = bytes[i];
  } else {
    for (int i = 0; i < n; ++i) sums[i] = static_cast<std::uint16_t>(sums[i] + bytes[i]);
  }
}

// One box of radius r down every column of `rows` rows of n values: each
// value becomes the mean of the 2r + 1 values round it, those beyond the
// picture counting as nothing (the glow fades out at the edges rather than
// piling up there). The running sum makes it two additions a value,
// whatever r is.
QUILL_BLOOM_VECTOR void boxColumns(const std::uint16_t* __restrict src, std::uint16_t* __restrict dst, int n, int rows,
                                   int r, std::uint32_t* __restrict run) {
  const std::uint32_t width = static_cast<std::uint32_t>(2 * r + 1);
  // Rounded up, so a run of full values stays full and never passes 255.
  const std::uint32_t inv = (65536u + width - 1) / width;
  for (int i = 0; i < n; ++i) run[i] = 0;
  for (int y = 0; y < rows + r; ++y) {
    if (y < rows) {
      const std::uint16_t* in = src + static_cast<std::size_t>(y) * static_cast<std::size_t>(n);
      for (int i = 0; i < n; ++i) run[i] += in[i];
    }
    if (y - 2 * r - 1 >= 0) {
      const std::uint16_t* out = src + static_cast<std::size_t>(y - 2 * r - 1) * static_cast<std::size_t>(n);
      for (int i = 0; i < n; ++i) run[i] -= out[i];
    }
    if (y - r >= 0) {
      std::uint16_t* to = dst + static_cast<std::size_t>(y - r) * static_cast<std::size_t>(n);
      for (int i = 0; i < n; ++i) to[i] = static_cast<std::uint16_t>((run[i] * inv) >> 16);
    }
  }
}

// The glow between two widened rows, `f` eighths of the way to the second,
// added to the picture's bytes and held at full.
QUILL_BLOOM_VECTOR void addBlend(std::uint8_t* __restrict px, const std::uint8_t* __restrict a,
                                 const std::uint8_t* __restrict b, int n, int f) {
  const int g = 8 - f;
  for (int i = 0; i < n; ++i) {
    const int v = px[i] + ((a[i] * g + b[i] * f + 4) >> 3);
    px[i] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
  }
}

// Three boxes whose widths give a blur as wide as a Gaussian of `sigma`
// (the usual split into two neighbouring odd widths).
void boxesFor(double sigma, int (&radii)[3]) {
  if (!(sigma > 0.4) || !std::isfinite(sigma)) {
    radii[0] = radii[1] = radii[2] = 0;
    return;
  }
  sigma = std::min(sigma, 40.0);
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

// Pixels of 4 x 16 bits, one row of the picture becoming one column.
void transpose(const std::uint16_t* src, std::uint16_t* dst, int w, int h) {
  constexpr int kBlock = 16;
  for (int y0 = 0; y0 < h; y0 += kBlock) {
    for (int x0 = 0; x0 < w; x0 += kBlock) {
      const int y1 = std::min(h, y0 + kBlock);
      const int x1 = std::min(w, x0 + kBlock);
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          std::memcpy(dst + (static_cast<std::size_t>(x) * h + y) * 4, src + (static_cast<std::size_t>(y) * w + x) * 4,
                      4 * sizeof(std::uint16_t));
        }
      }
    }
  }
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

void ScreenBloom::begin(int w, int h, double strength, double threshold, double sigma) {
  _w = std::max(w, 0);
  _h = std::max(h, 0);
  _lw = (_w + kScale - 1) / kScale;
  _lh = (_h + kScale - 1) / kScale;
  const double t = std::clamp(std::isfinite(threshold) ? threshold : 0.0, 0.0, 0.95);
  const double k = std::isfinite(strength) ? std::max(strength, 0.0) / (1 - t) : 0.0;
  _k = static_cast<int>(std::lround(std::min(k, 64.0) * 256));
  _threshold = static_cast<int>(std::lround(t * 255));
  boxesFor(sigma / kScale, _boxes);
  _any = false;
  _rowsInBand = 0;
  _sums.resize(static_cast<std::size_t>(_w) * 4);
  _low.resize(static_cast<std::size_t>(_lw) * static_cast<std::size_t>(_lh) * 4);
  _spanStart.assign(static_cast<std::size_t>(_lh), 0);
  _spanEnd.assign(static_cast<std::size_t>(_lh), 0);
  _wideRow[0] = _wideRow[1] = -1;
}

void ScreenBloom::addRow(const std::uint32_t* px, int y) {
  if (y < 0 || y >= _h) return;
  foldRow(_sums.data(), reinterpret_cast<const std::uint8_t*>(px), _w * 4, _rowsInBand == 0);
  ++_rowsInBand;
  if (_rowsInBand == kScale || y == _h - 1) {
    closeBand(y / kScale, _rowsInBand);
    _rowsInBand = 0;
  }
}

void ScreenBloom::closeBand(int band, int rows) {
  std::uint16_t* out = _low.data() + static_cast<std::size_t>(band) * static_cast<std::size_t>(_lw) * 4;
  const int whole = _w / kScale;
  for (int j = 0; j < _lw; ++j) {
    int s[4] = {0, 0, 0, 0};
    int count = 0;
    if (j < whole) {
#if defined(__SSE2__)
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(_sums.data() + 16 * j));
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(_sums.data() + 16 * j + 8));
      __m128i sum = _mm_add_epi16(lo, hi);
      sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
      alignas(16) std::uint16_t lanes[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
      for (int c = 0; c < 4; ++c) s[c] = lanes[c];
#else
      for (int x = 0; x < kScale; ++x) {
        for (int c = 0; c < 4; ++c) s[c] += _sums[static_cast<std::size_t>(4 * (kScale * j + x) + c)];
      }
#endif
      count = kScale * rows;
    } else {
      for (int x = kScale * j; x < _w; ++x, count += rows) {
        for (int c = 0; c < 4; ++c) s[c] += _sums[static_cast<std::size_t>(4 * x + c)];
      }
    }
    std::uint16_t* p = out + 4 * j;
    const int a = s[3] / count;
    // The threshold of a premultiplied pixel is in proportion to its alpha.
    const int cut = (_threshold * a + 127) / 255;
    const int brightest = std::max({s[0], s[1], s[2]}) / count;
    if (brightest <= cut) {
      std::memset(p, 0, 4 * sizeof(std::uint16_t));
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      const int v = ((s[c] / count - cut) * _k) >> 8;
      p[c] = static_cast<std::uint16_t>(std::clamp(v, 0, 255));
      if (p[c] != 0) _any = true;
    }
    p[3] = 0;
  }
}

bool ScreenBloom::finish(const std::uint16_t* vignette) {
  if (_rowsInBand > 0) {
    // Rows short of the picture's end: the band is closed with what came.
    closeBand((_h - 1) / kScale, _rowsInBand);
    _rowsInBand = 0;
  }
  if (!_any || _lw == 0 || _lh == 0) {
    std::fill(_spanEnd.begin(), _spanEnd.end(), 0);
    return false;
  }
  const std::size_t n = _low.size();
  _scratch.resize(n);
  _columns.resize(n);
  _runSum.resize(static_cast<std::size_t>(std::max(_lw, _lh)) * 4);
  // Down the columns, then (turned) along the rows, each as three boxes.
  const auto blur = [this](std::uint16_t* data, int rowValues, int rows) {
    for (const int r : _boxes) {
      if (r == 0) continue;
      boxColumns(data, _scratch.data(), rowValues, rows, r, _runSum.data());
      std::memcpy(data, _scratch.data(), static_cast<std::size_t>(rowValues) * rows * sizeof(std::uint16_t));
    }
  };
  blur(_low.data(), _lw * 4, _lh);
  transpose(_low.data(), _columns.data(), _lw, _lh);
  blur(_columns.data(), _lh * 4, _lw);
  transpose(_columns.data(), _low.data(), _lh, _lw);
  for (int i = 0; i < _lh; ++i) {
    std::uint16_t* row = _low.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(_lw) * 4;
    if (vignette != nullptr) {
      // The vignette darkens the glow with the picture under it.
      const std::uint16_t* v =
          vignette + static_cast<std::size_t>(std::min(kScale * i + kScale / 2, _h - 1)) * static_cast<std::size_t>(_w);
      for (int j = 0; j < _lw; ++j) {
        const std::uint32_t f = v[std::min(kScale * j + kScale / 2, _w - 1)];
        for (int c = 0; c < 3; ++c) row[4 * j + c] = static_cast<std::uint16_t>((row[4 * j + c] * f) >> 8);
      }
    }
    int first = _lw;
    int last = -1;
    for (int j = 0; j < _lw; ++j) {
      if ((row[4 * j] | row[4 * j + 1] | row[4 * j + 2]) != 0) {
        first = std::min(first, j);
        last = j;
      }
    }
    _spanStart[static_cast<std::size_t>(i)] = first;
    _spanEnd[static_cast<std::size_t>(i)] = last + 1;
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
  out.assign(static_cast<std::size_t>(_lw) * 16, 0);
  const auto i = static_cast<std::size_t>(row);
  if (_spanStart[i] < _spanEnd[i]) {
    const std::uint16_t* low = _low.data() + i * static_cast<std::size_t>(_lw) * 4;
    // The lit pixels and one each side, which they reach into.
    widenRow(low, _lw, std::max(0, _spanStart[i] - 1), std::min(_lw, _spanEnd[i] + 1), out.data());
  }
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
