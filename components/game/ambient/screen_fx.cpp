#include "components/game/ambient/screen_fx.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/qt/qpainter_canvas.h"

namespace quill::client {
namespace {

// saturation, contrast, brightness, gains, lifts, vignette, bloom, threshold
constexpr ScreenGrade kOpenSky{1.06, 1.04, 1.0, 1.0, 1.0, 1.0, 0, 0, 0, 0.2, 0.4, 0.8};
constexpr ScreenGrade kCave{0.94, 1.08, 1.0, 1.02, 1.0, 0.98, 0, 0, 0.012, 0.42, 0.85, 0.9};
constexpr ScreenGrade kCrystal{1.04, 1.06, 1.0, 0.97, 1.0, 1.05, 0, 0, 0.012, 0.38, 1.0, 0.5};
constexpr ScreenGrade kForest{1.12, 1.04, 1.0, 0.99, 1.03, 0.98, 0, 0, 0, 0.26, 0.45, 0.78};
constexpr ScreenGrade kNightReign{0.7, 1.1, 1.0, 1.02, 1.0, 0.96, 0, 0, 0, 0.55, 0.9, 0.5};
constexpr ScreenGrade kHaunted{0.78, 1.08, 1.0, 0.96, 1.01, 1.02, 0, 0.008, 0.014, 0.5, 0.8, 0.55};
constexpr ScreenGrade kSea{0.88, 0.98, 1.0, 0.9, 1.02, 1.06, 0, 0.01, 0.02, 0.45, 0.7, 0.6};
constexpr ScreenGrade kFrost{0.9, 1.02, 0.9, 0.95, 1.0, 1.06, 0, 0, 0.015, 0.28, 0.15, 0.95};
constexpr ScreenGrade kDesert{1.05, 1.06, 1.0, 1.05, 1.01, 0.92, 0, 0, 0, 0.24, 0.5, 0.8};
constexpr ScreenGrade kKemet{1.0, 1.05, 0.97, 1.02, 1.0, 0.95, 0, 0, 0, 0.24, 0.15, 0.95};
constexpr ScreenGrade kFire{1.1, 1.06, 1.0, 1.06, 0.99, 0.9, 0.012, 0, 0, 0.4, 0.95, 0.52};
constexpr ScreenGrade kNeutral{1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0.62};

struct MoodGrade {
  std::string_view mood;
  const ScreenGrade* grade;
};
constexpr std::array<MoodGrade, 38> kGrades{{
    {"surface", &kOpenSky},
    {"thunderhead_cliffs", &kOpenSky},
    {"undercroft", &kCave},
    {"cavern", &kCave},
    {"cave", &kCave},
    {"rustroot_mines", &kCave},
    {"gearhall_depths", &kCave},
    {"crystal", &kCrystal},
    {"starlit_sanctum", &kCrystal},
    {"elvish_forest", &kForest},
    {"whispering_pines", &kForest},
    {"moonshadow_glen", &kForest},
    {"thornwild_glade", &kForest},
    {"coilvine_jungle", &kForest},
    {"petalsfall_shrine", &kForest},
    {"night_reign", &kNightReign},
    {"graveyard", &kHaunted},
    {"vozavuzovo", &kHaunted},
    {"underworld_necromancer", &kHaunted},
    {"occultist", &kHaunted},
    {"voidglass_chasm", &kHaunted},
    {"warped_forest", &kHaunted},
    {"scalefen_bog", &kHaunted},
    {"infected_lair", &kHaunted},
    {"underwater", &kSea},
    {"hadal_trench", &kSea},
    {"niflheim_frost", &kFrost},
    {"ice", &kFrost},
    {"snow", &kFrost},
    {"egyptian_ruins", &kDesert},
    {"gilded_throne_vault", &kDesert},
    {"kemet_sands", &kKemet},
    {"quillmoor", &kFire},
    {"lava", &kFire},
    {"dragon_wasteland", &kFire},
    {"sunforge_caldera", &kFire},
    {"quillperch_crater", &kFire},
    {"dark_citadel", &kFire},
}};

// One row of premultiplied pixels through the matrix (8 fraction bits) and
// the vignette's factors (256 leaves a pixel); returns the row's alphas
// ANDed together. This is the reference the wide path below must match bit
// for bit, and it grades the pixels that path leaves at a row's end.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default"), optimize("O3")))
#endif
std::uint32_t
gradeRowScalar(std::uint32_t* __restrict px, int w, const int* __restrict coefficients,
               const std::uint16_t* __restrict vig) {
  // The alphas of the row ANDed together: 255 when every pixel is opaque.
  std::uint32_t alphas = 0xFF000000u;
  const int k00 = coefficients[0], k01 = coefficients[1], k02 = coefficients[2], o0 = coefficients[3];
  const int k10 = coefficients[4], k11 = coefficients[5], k12 = coefficients[6], o1 = coefficients[7];
  const int k20 = coefficients[8], k21 = coefficients[9], k22 = coefficients[10], o2 = coefficients[11];
  for (int x = 0; x < w; ++x) {
    const std::uint32_t p = px[x];
    alphas &= p;
    const int a = static_cast<int>(p >> 24);
    const int cr = static_cast<int>((p >> 16) & 0xFF);
    const int cg = static_cast<int>((p >> 8) & 0xFF);
    const int cb = static_cast<int>(p & 0xFF);
    const int f = vig[x];
    int r = (k00 * cr + k01 * cg + k02 * cb + o0 * a) >> 8;
    int g = (k10 * cr + k11 * cg + k12 * cb + o1 * a) >> 8;
    int b = (k20 * cr + k21 * cg + k22 * cb + o2 * a) >> 8;
    // Premultiplied colour never exceeds its alpha.
    r = std::min(std::max(r, 0), a);
    g = std::min(std::max(g, 0), a);
    b = std::min(std::max(b, 0), a);
    r = (r * f) >> 8;
    g = (g * f) >> 8;
    b = (b * f) >> 8;
    px[x] = (p & 0xFF000000u) | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
            static_cast<std::uint32_t>(b);
  }
  return alphas >> 24;
}

// `src` graded one pixel at a time into `dst` (the same row, or another):
// the whole row where the wide paths cannot, or the end they leave.
std::uint32_t gradeRestScalar(const std::uint32_t* src, std::uint32_t* dst, int w, const int* coefficients,
                              const std::uint16_t* vig) {
  if (src != dst) std::memcpy(dst, src, static_cast<std::size_t>(w) * sizeof(std::uint32_t));
  return gradeRowScalar(dst, w, coefficients, vig);
}

#if defined(__GNUC__) && defined(__x86_64__)
#define QUILL_SCREEN_FX_AVX2 1
// Eight pixels at a time. Each pixel's blue and red bytes, and its green
// and alpha bytes, are taken as two pairs of 16-bit lanes in its own 32
// bits, so two multiply-adds and one add give each channel's sum in place:
// the same four products summed as the scalar loop sums them, so this
// matches it bit for bit, with no widening of the pixels or putting them
// back in order. A clamped channel times a factor stays below 65536, so
// the 16-bit multiply loses nothing; a block whose vignette leaves every
// pixel as it is (256) skips that multiply, which would change no bit.
#define QUILL_FX_PAIR(k1, k2)                                                                     \
  _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(k1)) | \
                                     (static_cast<std::uint32_t>(static_cast<std::uint16_t>(k2)) << 16)))
#define QUILL_FX_CHANNEL(kBr, kGa)                                                                                   \
  _mm256_min_epi32(                                                                                                  \
      _mm256_max_epi32(                                                                                              \
          _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(br, kBr), _mm256_madd_epi16(ga, kGa)), 8), zero), \
      a)

// Read from `src` and written to `dst` (the same row, or another one as
// long); the caller checks that the processor has the instructions and
// that the coefficients fit 16 bits.
__attribute__((target("avx2"))) std::uint32_t gradeRowWide(const std::uint32_t* src, std::uint32_t* dst, int w,
                                                           const int* __restrict c,
                                                           const std::uint16_t* __restrict vig) {
  // Each output channel's coefficients of the source's blue and red, then
  // of its green and alpha.
  const __m256i rBr = QUILL_FX_PAIR(c[2], c[0]);
  const __m256i rGa = QUILL_FX_PAIR(c[1], c[3]);
  const __m256i gBr = QUILL_FX_PAIR(c[6], c[4]);
  const __m256i gGa = QUILL_FX_PAIR(c[5], c[7]);
  const __m256i bBr = QUILL_FX_PAIR(c[10], c[8]);
  const __m256i bGa = QUILL_FX_PAIR(c[9], c[11]);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = _mm256_set1_epi32(0x00FF00FF);
  const __m256i whole = _mm256_set1_epi32(256);
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  __m256i alphas = alphaMask;
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
    alphas = _mm256_and_si256(alphas, p);
    const __m256i br = _mm256_and_si256(p, low);
    const __m256i ga = _mm256_and_si256(_mm256_srli_epi32(p, 8), low);
    const __m256i a = _mm256_srli_epi32(p, 24);
    const __m256i f = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(vig + x)));
    __m256i r = QUILL_FX_CHANNEL(rBr, rGa);
    __m256i g = QUILL_FX_CHANNEL(gBr, gGa);
    __m256i b = QUILL_FX_CHANNEL(bBr, bGa);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(f, whole)) != -1) {
      r = _mm256_srli_epi32(_mm256_mullo_epi16(r, f), 8);
      g = _mm256_srli_epi32(_mm256_mullo_epi16(g, f), 8);
      b = _mm256_srli_epi32(_mm256_mullo_epi16(b, f), 8);
    }
    __m256i out = _mm256_and_si256(p, alphaMask);
    out = _mm256_or_si256(out, _mm256_slli_epi32(r, 16));
    out = _mm256_or_si256(out, _mm256_slli_epi32(g, 8));
    out = _mm256_or_si256(out, b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), out);
  }
  alignas(32) std::uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), alphas);
  std::uint32_t all = 0xFF;
  for (const std::uint32_t lane : lanes) all &= lane >> 24;
  if (x < w) all &= gradeRestScalar(src + x, dst + x, w - x, c, vig + x);
  return all;
}
#undef QUILL_FX_CHANNEL
#undef QUILL_FX_PAIR

// g++ 12 takes the intrinsics' undefined pass-through operands for
// uninitialised reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The same sixteen pixels at a time. Each pixel's blue and red bytes, and
// its green and alpha bytes, are taken as two pairs of 16-bit lanes in its
// own 32 bits, so two multiply-adds and one add give each channel's sum in
// place: the same four products summed as the scalar loop sums them, so
// this too matches it bit for bit. A block whose vignette leaves every
// pixel as it is (256) skips the vignette's multiply, which would change
// no bit.
#define QUILL_FX_PAIR(k1, k2)                                                                     \
  _mm512_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(k1)) | \
                                     (static_cast<std::uint32_t>(static_cast<std::uint16_t>(k2)) << 16)))
#define QUILL_FX_CHANNEL(kBr, kGa)                                                                                   \
  _mm512_min_epi32(                                                                                                  \
      _mm512_max_epi32(                                                                                              \
          _mm512_srai_epi32(_mm512_add_epi32(_mm512_madd_epi16(br, kBr), _mm512_madd_epi16(ga, kGa)), 8), zero), \
      a)

__attribute__((target("avx512f,avx512bw"))) std::uint32_t gradeRowWide512(const std::uint32_t* src, std::uint32_t* dst,
                                                                          int w, const int* __restrict c,
                                                                          const std::uint16_t* __restrict vig) {
  // Each output channel's coefficients of the source's blue and red, then
  // of its green and alpha.
  const __m512i rBr = QUILL_FX_PAIR(c[2], c[0]);
  const __m512i rGa = QUILL_FX_PAIR(c[1], c[3]);
  const __m512i gBr = QUILL_FX_PAIR(c[6], c[4]);
  const __m512i gGa = QUILL_FX_PAIR(c[5], c[7]);
  const __m512i bBr = QUILL_FX_PAIR(c[10], c[8]);
  const __m512i bGa = QUILL_FX_PAIR(c[9], c[11]);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i low = _mm512_set1_epi32(0x00FF00FF);
  const __m512i whole = _mm512_set1_epi32(256);
  const __m512i alphaMask = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  __m512i alphas = alphaMask;
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m512i p = _mm512_loadu_si512(src + x);
    alphas = _mm512_and_si512(alphas, p);
    const __m512i br = _mm512_and_si512(p, low);
    const __m512i ga = _mm512_and_si512(_mm512_srli_epi32(p, 8), low);
    const __m512i a = _mm512_srli_epi32(p, 24);
    const __m512i f = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(vig + x)));
    __m512i r = QUILL_FX_CHANNEL(rBr, rGa);
    __m512i g = QUILL_FX_CHANNEL(gBr, gGa);
    __m512i b = QUILL_FX_CHANNEL(bBr, bGa);
    if (_mm512_cmpneq_epi32_mask(f, whole) != 0) {
      // A clamped channel times a factor stays below 65536, so the 16-bit
      // multiply loses nothing.
      r = _mm512_srli_epi32(_mm512_mullo_epi16(r, f), 8);
      g = _mm512_srli_epi32(_mm512_mullo_epi16(g, f), 8);
      b = _mm512_srli_epi32(_mm512_mullo_epi16(b, f), 8);
    }
    __m512i out = _mm512_and_si512(p, alphaMask);
    out = _mm512_or_si512(out, _mm512_slli_epi32(r, 16));
    out = _mm512_or_si512(out, _mm512_slli_epi32(g, 8));
    out = _mm512_or_si512(out, b);
    _mm512_storeu_si512(dst + x, out);
  }
  alignas(64) std::uint32_t lanes[16];
  _mm512_store_si512(lanes, alphas);
  std::uint32_t all = 0xFF;
  for (const std::uint32_t lane : lanes) all &= lane >> 24;
  // The rest in eights, then one by one, as the narrower path grades them.
  if (x < w) all &= gradeRowWide(src + x, dst + x, w - x, c, vig + x);
  return all;
}
#undef QUILL_FX_PAIR
#pragma GCC diagnostic pop
#undef QUILL_FX_CHANNEL
#endif

bool wideGradeFits(const int* coefficients) {
#ifdef QUILL_SCREEN_FX_AVX2
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  if (!hasAvx2) return false;
  // A coefficient beyond 16 bits (an absurd grade) takes the scalar path.
  for (int i = 0; i < 12; ++i) {
    if (coefficients[i] < -32768 || coefficients[i] > 32767) return false;
  }
  return true;
#else
  (void)coefficients;
  return false;
#endif
}

bool hasAvx512() {
#ifdef QUILL_SCREEN_FX_AVX2
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
#else
  return false;
#endif
}

// `src` graded into `dst`, which may be the same row.
std::uint32_t gradeRow(const std::uint32_t* src, std::uint32_t* dst, int w, const int* coefficients,
                       const std::uint16_t* vig, bool wide) {
#ifdef QUILL_SCREEN_FX_AVX2
  if (wide && hasAvx512()) return gradeRowWide512(src, dst, w, coefficients, vig);
  if (wide) return gradeRowWide(src, dst, w, coefficients, vig);
#else
  (void)wide;
#endif
  return gradeRestScalar(src, dst, w, coefficients, vig);
}

// The alphas of a row ANDed together: 255 when every pixel is opaque. Asked
// of every row of the frame, so four pixels at a time where the machine can.
std::uint32_t rowAlphas(const std::uint32_t* px, int w) {
  std::uint32_t alphas = 0xFF000000u;
  int x = 0;
#if defined(__SSE2__)
  __m128i all = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 4 <= w; x += 4) all = _mm_and_si128(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + x)));
  alignas(16) std::uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), all);
  for (const std::uint32_t lane : lanes) alphas &= lane;
#endif
  for (; x < w; ++x) alphas &= px[x];
  return alphas >> 24;
}

// The stretch [from, to) of a row from its first pixel that is not opaque
// to its last; [0, 0) where every pixel is.
void openStretch(const std::uint32_t* px, int w, int& from, int& to) {
  const auto open = [](std::uint32_t p) { return p < 0xFF000000u; };
  int x = 0;
#if defined(__SSE2__)
  const __m128i full = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const auto anyOpen = [&](int at) {
    const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(px + at)), full);
    return _mm_movemask_epi8(_mm_cmpeq_epi32(a, full)) != 0xFFFF;
  };
  while (x + 4 <= w && !anyOpen(x)) x += 4;
#endif
  while (x < w && !open(px[x])) ++x;
  if (x >= w) {
    from = to = 0;
    return;
  }
  from = x;
  int end = w;
#if defined(__SSE2__)
  while (end - 4 > from && !anyOpen(end - 4)) end -= 4;
#endif
  while (end > from && !open(px[end - 1])) --end;
  to = end;
}

// `to[k] = from[n - 1 - k]` for k below n, eight factors a step where the
// compiler can turn eight round in one register (one byte shuffle where the
// processor has AVX2; the plain SSE2 way takes a word at a time).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void screenFxMirrorFactors(const std::uint16_t* from, int n, std::uint16_t* to) {
  int k = 0;
#if defined(__GNUC__) && !defined(__clang__)
  using Eight = std::uint16_t __attribute__((vector_size(16)));
  for (; k + 8 <= n; k += 8) {
    Eight v;
    std::memcpy(&v, from + n - k - 8, sizeof v);
    v = __builtin_shuffle(v, Eight{7, 6, 5, 4, 3, 2, 1, 0});
    std::memcpy(to + k, &v, sizeof v);
  }
#endif
  for (; k < n; ++k) to[k] = from[n - 1 - k];
}

// The grade's time constant: a floor change blends over about a second.
constexpr double kGradeSeconds = 0.26666666666666666;

}  // namespace

std::uint32_t gradeRowAtMost(std::uint32_t* px, int w, const int* coefficients, const std::uint16_t* vignette,
                             int widest) {
#ifdef QUILL_SCREEN_FX_AVX2
  if (widest >= 8 && wideGradeFits(coefficients)) {
    if (widest >= 16 && hasAvx512()) return gradeRowWide512(px, px, w, coefficients, vignette);
    return gradeRowWide(px, px, w, coefficients, vignette);
  }
#else
  (void)widest;
#endif
  return gradeRowScalar(px, w, coefficients, vignette);
}

const ScreenGrade& ScreenGrade::forMood(std::string_view moodId, bool underground) {
  for (const MoodGrade& g : kGrades) {
    if (g.mood == moodId) return *g.grade;
  }
  return underground ? kCave : kOpenSky;
}

const ScreenGrade& ScreenGrade::neutral() {
  return kNeutral;
}

std::array<double, 20> ScreenGrade::colorMatrix() const {
  const double s = saturation;
  const double c = contrast;
  const double g[3] = {gainR * brightness, gainG * brightness, gainB * brightness};
  const double lift[3] = {liftR, liftG, liftB};
  const double sat[3][3] = {{0.2126 + 0.7874 * s, 0.7152 * (1 - s), 0.0722 * (1 - s)},
                            {0.2126 * (1 - s), 0.7152 + 0.2848 * s, 0.0722 * (1 - s)},
                            {0.2126 * (1 - s), 0.7152 * (1 - s), 0.0722 + 0.9278 * s}};
  std::array<double, 20> m{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i * 5 + j] = sat[i][j] * c * g[j];
    m[i * 5 + 4] = (lift[i] + (1 - c) * 0.5) * 255;
  }
  m[18] = 1;
  return m;
}

std::array<double, 20> ScreenGrade::brightPassMatrix() const {
  const double t = std::clamp(bloomThreshold, 0.0, 0.95);
  const double k = bloom / (1 - t);
  std::array<double, 20> m{};
  for (int i = 0; i < 3; ++i) {
    m[i * 5 + i] = k;
    m[i * 5 + 4] = -t * k * 255;
  }
  m[18] = 1;
  return m;
}

ScreenGrade ScreenGrade::desaturated(double amount) const {
  ScreenGrade g = *this;
  g.saturation *= 1 - std::clamp(amount, 0.0, 1.0);
  return g;
}

ScreenGrade ScreenGrade::lerp(const ScreenGrade& a, const ScreenGrade& b, double t) {
  const auto mix = [t](double x, double y) { return x + (y - x) * t; };
  return {mix(a.saturation, b.saturation), mix(a.contrast, b.contrast), mix(a.brightness, b.brightness),
          mix(a.gainR, b.gainR),           mix(a.gainG, b.gainG),       mix(a.gainB, b.gainB),
          mix(a.liftR, b.liftR),           mix(a.liftG, b.liftG),       mix(a.liftB, b.liftB),
          mix(a.vignette, b.vignette),     mix(a.bloom, b.bloom),       mix(a.bloomThreshold, b.bloomThreshold)};
}

bool ScreenGrade::isIdentity() const {
  return saturation == 1 && contrast == 1 && brightness == 1 && gainR == 1 && gainG == 1 && gainB == 1 && liftR == 0 &&
         liftG == 0 && liftB == 0;
}

ScreenFx::ScreenFx(Sources sources) : _sources(std::move(sources)), _grade(kOpenSky), _target(kOpenSky) {
  _flashes.reserve(kMaxFlashes);
}

ScreenFx::~ScreenFx() = default;

void ScreenFx::shake(double amount) {
  if (!std::isfinite(amount)) return;
  _shake = std::clamp(_shake + amount, 0.0, 1.0);
}

void ScreenFx::freeze(double seconds) {
  if (!std::isfinite(seconds)) return;
  // A new freeze holds a fresh picture; one running keeps its own.
  if (_freezeLeft <= 0) _heldValid = false;
  _freezeLeft = std::max(_freezeLeft, seconds);
}

void ScreenFx::flash(std::uint32_t argb, double alpha, double seconds) {
  if (!std::isfinite(alpha) || !std::isfinite(seconds) || seconds <= 0) return;
  // A burst of flashes keeps the newest; the oldest has faded most.
  if (_flashes.size() >= kMaxFlashes) _flashes.erase(_flashes.begin());
  _flashes.push_back({argb, std::clamp(alpha, 0.0, 1.0), seconds, 0});
}

void ScreenFx::setGrade(const ScreenGrade& grade, bool instant) {
  _target = grade;
  if (instant) _grade = grade;
}

void ScreenFx::update(double dt) {
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  _time = std::fmod(_time + dt, 3600.0);
  _grade = ScreenGrade::lerp(_grade, _target, 1 - std::exp(-dt / kGradeSeconds));
  _shake = std::max(0.0, _shake - 2.4 * dt);
  _freezeLeft = std::max(0.0, _freezeLeft - dt);
  if (_freezeLeft <= 0) _heldValid = false;
  for (Flash& f : _flashes) f.elapsed += dt;
  std::erase_if(_flashes, [](const Flash& f) { return f.elapsed >= f.duration; });
  double low = _sources.lowHealth ? _sources.lowHealth() : 0.0;
  low = std::isfinite(low) ? std::clamp(low, 0.0, 1.0) : 0.0;
  _heartbeatLevel += (low - _heartbeatLevel) * (1 - std::exp(-dt / 0.35));
  // Snapped off, so a healed hero's screen is graded as before to the bit.
  if (_heartbeatLevel < 0.002) _heartbeatLevel = 0;
  _heartbeatPhase = std::fmod(_heartbeatPhase + dt * (1.1 + 0.6 * _heartbeatLevel), 1.0);
}

double ScreenFx::heartbeat(double phase) {
  const auto beat = [phase](double at) {
    const double d = (phase - at) / 0.07;
    return std::exp(-d * d);
  };
  return std::min(1.0, beat(0.08) + 0.6 * beat(0.3));
}

ScreenPass ScreenFx::_pass = ScreenPass::all;

void ScreenFx::renderHeartbeat(engine::Canvas& canvas, const engine::Rect& r) {
  if (_heartbeatLevel <= 0.01) return;
  const long a =
      std::clamp(std::lround(_heartbeatLevel * (0.35 + 0.65 * heartbeat(_heartbeatPhase)) * 255), 0L, 255L);
  if (a == 0) return;
  // A dark red rim reaching the corners, its strength the beat's.
  static constexpr std::array<RimStop, 3> kRim{{{0.45, 0}, {0.75, 0x55300000}, {1.0, 0xD0400000}}};
  const double shorter = std::min(r.width(), r.height());
  const double reach = shorter > 0 ? std::hypot(r.width(), r.height()) / 2 / shorter : 1;
  _heartbeatRim.draw(canvas, r, reach, kRim, static_cast<double>(a) / 255.0);
}

void ScreenFx::finishFrame(engine::Canvas& canvas, const engine::Rect& r, engine::Vector2 offset) {
  renderFlashes(canvas, r);
  renderHeartbeat(canvas, r);
  _pass = ScreenPass::hud;
  engine::CanvasSave saved(canvas);
  canvas.translate(offset.x, offset.y);
  renderSubtree(canvas);
}

void ScreenFxWorld::renderFromCamera(engine::Canvas& canvas) {
  const ScreenPass pass = ScreenFx::pass();
  if (pass == ScreenPass::all) {
    Component::renderTree(canvas);
    return;
  }
  engine::ComponentSet* children = childrenOrNull();
  if (children == nullptr) return;
  const bool hud = pass == ScreenPass::hud;
  for (std::size_t i = 0; i < children->size(); ++i) {
    const std::shared_ptr<engine::Component> child = children->at(i);
    if ((child->priority() >= ScreenFx::kHudPassPriority) == hud) child->renderTree(canvas);
  }
}

engine::Vector2 ScreenFx::shakeOffset() const {
  if (_shake <= 0) return engine::Vector2(0, 0);
  const double zoom = _sources.zoom ? _sources.zoom() : 1.0;
  const double a = 1.8 * zoom * _shake * _shake;
  const double p = 50 * _time;
  const double dx = (0.6 * std::sin(p) + 0.4 * std::sin(2.3 * p + 1.7)) * a;
  const double dy = (0.6 * std::sin(1.3 * p + 4.1) + 0.4 * std::sin(2.9 * p + 0.4)) * a;
  const double ratio = pixelRatio() > 0 ? pixelRatio() : 1.0;
  return engine::Vector2(std::round(dx * ratio) / ratio, std::round(dy * ratio) / ratio);
}

void ScreenFx::drawDirect(engine::Canvas& canvas, const engine::Rect& r, engine::Vector2 offset) {
  engine::CanvasSave saved(canvas);
  canvas.clipRect(r);
  canvas.translate(offset.x, offset.y);
  renderSubtree(canvas);
}

void ScreenFx::prepareFrame(int width, int height) {
  if (_frame != nullptr && _frame->width() == width && _frame->height() == height) return;
  _frame = std::make_unique<engine::QtImage>(QImage(width, height, QImage::Format_ARGB32_Premultiplied));
  _heldValid = false;
}

bool ScreenFx::gradePixels(const ScreenGrade& g, bool grading, bool bloom, const engine::PixelWashes* washes,
                           const engine::QPainterCanvas::PixelsToReplace* into, bool cutRows) {
  // The picture is owned by this effect alone, so writing it never copies it.
  auto& image = const_cast<QImage&>(_frame->image());
  const int w = image.width();
  const int h = image.height();
  const double strength = std::clamp(g.vignette, 0.0, 1.0);
  const bool vignette = strength > 0.01;
  if (vignette && (w != _vignetteW || h != _vignetteH || std::fabs(strength - _vignetteStrength) > 0.005)) {
    // A radial fade to black from 55 % of the way to the corners: a third of
    // the strength at 80 %, all of it at the corners.
    _vignetteW = w;
    _vignetteH = h;
    _vignetteStrength = strength;
    ++_vignetteRevision;
    const double v = std::round(strength * 255);
    const double third = std::floor(v / 3);
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    const double half = std::sqrt(cx * cx + cy * cy);
    // Pixel x and pixel w - 1 - x lie equally far from the centre, to the
    // bit: the factors of a quarter of the frame stand for all four, a
    // quarter of the bytes to read a frame.
    const int qw = (w + 1) / 2;
    const int qh = (h + 1) / 2;
    _vignette.assign(static_cast<std::size_t>(qw) * static_cast<std::size_t>(qh), 256);
    if (_reachW != w || _reachH != h) {
      _reachW = w;
      _reachH = h;
      _vignetteReach.resize(static_cast<std::size_t>(qw) * static_cast<std::size_t>(qh));
      for (int y = 0; y < qh; ++y) {
        const double dy = y + 0.5 - cy;
        for (int x = 0; x < qw; ++x) {
          const double dx = x + 0.5 - cx;
          _vignetteReach[static_cast<std::size_t>(y) * static_cast<std::size_t>(qw) + static_cast<std::size_t>(x)] =
              std::sqrt(dx * dx + dy * dy) / half;
        }
      }
    }
    for (int y = 0; y < qh; ++y) {
      std::uint16_t* row = _vignette.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(qw);
      const double* reach = _vignetteReach.data() + static_cast<std::size_t>(y) * qw;
      for (int x = 0; x < qw; ++x) {
        const double t = reach[x];
        double alpha = 0;
        if (t >= 1) {
          alpha = v;
        } else if (t > 0.8) {
          alpha = third + (v - third) * (t - 0.8) / 0.2;
        } else if (t > 0.55) {
          alpha = third * (t - 0.55) / 0.25;
        }
        row[x] = static_cast<std::uint16_t>(256 - std::lround(alpha * 256 / 255));
      }
    }
    // The right half of each of those rows, mirrored once here rather than
    // for every row of every frame.
    const int rest = w - qw;
    _vignetteMirrored.resize(static_cast<std::size_t>(rest) * static_cast<std::size_t>(qh));
    for (int y = 0; y < qh; ++y) {
      screenFxMirrorFactors(_vignette.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(qw), rest,
                            _vignetteMirrored.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rest));
    }
  }
  const std::array<double, 20> m = grading ? g.colorMatrix() : kNeutral.colorMatrix();
  // Fixed point, 8 fraction bits; the offsets apply to premultiplied
  // colour in proportion to the pixel's alpha.
  int coefficients[12];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) coefficients[i * 4 + j] = static_cast<int>(std::lround(m[i * 5 + j] * 256));
    coefficients[i * 4 + 3] = static_cast<int>(std::lround(m[i * 5 + 4] * 256 / 255));
  }
  if (!vignette && _plainRow.size() != static_cast<std::size_t>(w)) _plainRow.assign(static_cast<std::size_t>(w), 256);
  // Row y's factors: its left half is the quarter's row, its right half that
  // row mirrored; each half is graded with its own, so no row of factors is
  // put together a row.
  const int qw = (w + 1) / 2;
  const bool wide = wideGradeFits(coefficients);
  const auto gradeWith = [&](const std::uint32_t* src, std::uint32_t* dst, int y) -> std::uint32_t {
    const std::uint16_t* left = _plainRow.data();
    const std::uint16_t* right = left + qw;
    if (vignette) {
      const auto qy = static_cast<std::size_t>(std::min(y, h - 1 - y));
      left = _vignette.data() + qy * static_cast<std::size_t>(qw);
      right = _vignetteMirrored.data() + qy * static_cast<std::size_t>(w - qw);
    }
    std::uint32_t all = gradeRow(src, dst, qw, coefficients, left, wide);
    if (w > qw) all &= gradeRow(src + qw, dst + qw, w - qw, coefficients, right, wide);
    return all;
  };
  std::uint32_t alphas = 0xFF;
  _blendRows.clear();
  bool glow = false;
  // Unless the last frame's glow reached a quarter of it or more, the
  // bright pass folds each row in as the grade passes over it (a frame with
  // nothing bright then costs no pass of its own), and the glow is added
  // afterwards over the rows it reaches, which are read and written again;
  // after a frame glowing over more of it the bright pass goes first, one
  // more reading of the whole picture, so each row takes its glow the
  // moment it is graded, in the cache. Both lay the same pixels.
  const bool foldFirst = bloom && _bloomLit;
  _glowRows.clear();
  if (bloom) {
    // The glow reaches as far as 4.8 zoomed pixels of the world.
    const double zoom = _sources.zoom ? _sources.zoom() : 1.0;
    const double ratio = pixelRatio() > 0 ? pixelRatio() : 1.0;
    _bloom.begin(w, h, g.brightPassMatrix(), 4.8 * (std::isfinite(zoom) ? zoom : 1.0) * ratio);
  }
  if (foldFirst) {
    // The bright pass takes the washed, ungraded picture first, so the glow
    // is ready to go onto each row the moment it is graded, in the cache.
    for (int y = 0; y < h; ++y) {
      auto* px = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
      if (washes != nullptr) engine::washRow(px, y, *washes);
      _bloom.addRow(px, y);
    }
    washes = nullptr;
    glow = _bloom.finish(vignette ? _vignette.data() : nullptr, _vignetteRevision);
  }
  // Where each graded row lies, and whether it is opaque, for a glow laid
  // after the grade.
  const bool glowAfter = bloom && !foldFirst;
  if (glowAfter) _glowRows.resize(static_cast<std::size_t>(h));
  const auto graded = [&](int y, std::uint32_t* at, bool opaque) {
    if (glow) _bloom.addTo(at, y, opaque);
    if (glowAfter) _glowRows[static_cast<std::size_t>(y)] = GlowRow{at, opaque};
  };
  for (int y = 0; y < h; ++y) {
    auto* px = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    if (washes != nullptr) engine::washRow(px, y, *washes);
    if (glowAfter) _bloom.addRow(px, y);
    if (into == nullptr) {
      const std::uint32_t row = gradeWith(px, px, y);
      alphas &= row;
      graded(y, px, row == 0xFF);
      continue;
    }
    // The window's pixels take a graded row whole only where it is opaque
    // (the grade keeps each alpha); what lay below a row that is not is
    // either the colour the canvas was to clear to, laid again, or still
    // there, looked at before anything is written.
    auto* out = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(into->image->constScanLine(into->area.top() + y))) +
                into->area.left();
    if (!into->under && rowAlphas(px, w) != 0xFF) {
      alphas &= gradeWith(px, px, y);
      graded(y, px, false);
      _blendRows.push_back(BlendRow{y, 0, w, nullptr});
      continue;
    }
    const std::uint32_t row = gradeWith(px, out, y);
    alphas &= row;
    if (row != 0xFF) {
      // Graded where it is, and glowing there as a row that is not opaque
      // glows; once the glow is on, the stretch from its first pixel that
      // is not opaque to its last goes back to the picture, to be blended
      // over the colour laid below it. Beside the stretch the row is
      // opaque, and an opaque pixel blended is the pixel itself: a hazy
      // band whose edge pixel lies open costs that pixel, not its row.
      int from = 0;
      int to = w;
      if (cutRows) openStretch(out, w, from, to);
      graded(y, out, false);
      _blendRows.push_back(BlendRow{y, from, to, out});
    } else {
      graded(y, out, true);
    }
  }
  if (glowAfter) {
    glow = _bloom.finish(vignette ? _vignette.data() : nullptr, _vignetteRevision);
    if (glow) {
      for (int y = 0; y < h; ++y) {
        const GlowRow& row = _glowRows[static_cast<std::size_t>(y)];
        _bloom.addTo(row.at, y, row.opaque);
      }
    }
  }
  if (into != nullptr && into->under) {
    const std::uint32_t under = qPremultiply(into->under->rgba());
    for (const BlendRow& b : _blendRows) {
      if (b.graded == nullptr || b.to <= b.from) continue;
      auto* px = reinterpret_cast<std::uint32_t*>(image.scanLine(b.y));
      std::memcpy(px + b.from, b.graded + b.from, static_cast<std::size_t>(b.to - b.from) * sizeof(std::uint32_t));
      std::fill(b.graded + b.from, b.graded + b.to, under);
    }
  }
  // A glow over a lamp or two (most of a town by night) is cheaper laid
  // afterwards than a pass of its own; one over bright sand by day is not.
  if (bloom)
    _bloomLit = glow && 4 * _bloom.reachedPixels() >= static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  return alphas == 0xFF;
}

void ScreenFx::renderFlashes(engine::Canvas& canvas, const engine::Rect& r) const {
  for (const Flash& f : _flashes) {
    const double t = std::clamp(f.elapsed / f.duration, 0.0, 1.0);
    const long byte = std::clamp(std::lround(f.alpha * (1 - t) * (1 - t) * 255), 0L, 255L);
    if (byte == 0) continue;
    engine::Paint p;
    p.color = engine::Color::fromArgb32((f.argb & 0x00FFFFFFu) | (static_cast<std::uint32_t>(byte) << 24));
    p.blendMode = engine::BlendMode::plus;
    p.isAntiAlias = false;
    canvas.drawRect(r, p);
  }
}

void ScreenFx::postProcess(engine::Vector2 size, engine::Canvas& canvas) {
  if (!active()) {
    _frame.reset();
    renderSubtree(canvas);
    return;
  }
  engine::Rect r = engine::Rect::fromLTWH(0, 0, size.x, size.y);
  if (_sources.screenWindow) {
    if (const std::optional<engine::Rect> window = _sources.screenWindow()) {
      r = engine::Rect{std::max(r.left, window->left), std::max(r.top, window->top), std::min(r.right, window->right),
                       std::min(r.bottom, window->bottom)};
    }
  }
  if (!(r.left < r.right) || !(r.top < r.bottom)) {
    renderSubtree(canvas);
    return;
  }
  const int level = _sources.detail ? _sources.detail() : 3;
  ScreenGrade g = _sources.gradeEnabled && _sources.gradeEnabled() ? _grade : kNeutral;
  // Close to death the world loses its colour with the beat's level.
  if (_heartbeatLevel > 0) g = g.desaturated(0.6 * _heartbeatLevel);
  const engine::Vector2 offset = shakeOffset();
  // Whatever happens while drawing, later frames take every child again.
  struct PassReset {
    ~PassReset() { _pass = ScreenPass::all; }
  } passReset;
  _pass = ScreenPass::scene;
  const bool grading = level >= 1 && !g.isIdentity();
  const bool bloom = level >= 2 && g.bloom > 0.01;
  const bool frozen = _freezeLeft > 0;
  const bool vignette = g.vignette > 0.01;
  auto* painterCanvas = dynamic_cast<engine::QPainterCanvas*>(&canvas);
  if (painterCanvas == nullptr || !(grading || bloom || vignette || frozen)) {
    // Nothing needs the world's pixels: it is drawn straight through.
    _frame.reset();
    drawDirect(canvas, r, offset);
    finishFrame(canvas, r, offset);
    return;
  }
  const double ratio = pixelRatio() > 0 ? pixelRatio() : 1.0;
  const int w = static_cast<int>(std::ceil(r.width() * ratio));
  const int h = static_cast<int>(std::ceil(r.height() * ratio));
  prepareFrame(w, h);
  if (!(frozen && _heldValid)) {
    auto& image = const_cast<QImage&>(_frame->image());
    std::optional<engine::PixelWashes> washes;
    {
      QPainter painter(&image);
      engine::QPainterCanvas frameCanvas(painter);
      // Cleared, unless the ground's kept picture is copied over all of it.
      frameCanvas.fillBeforeFirstDrawing(Qt::transparent);
      frameCanvas.scale(ratio, ratio);
      frameCanvas.translate(-r.left, -r.top);
      drawDirect(frameCanvas, r, offset);
      // The mood's washes, when nothing was drawn over them, go on each row
      // just before it is graded, while the row is still in the cache.
      washes = frameCanvas.takeDeferredWashes();
    }
    // Written straight into the window's picture, the graded frame costs no
    // copy of its own; a frozen one is kept for the next frames instead.
    const std::optional<engine::QPainterCanvas::PixelsToReplace> into =
        frozen ? std::nullopt : painterCanvas->pixelsToReplace(r, QSize(w, h));
    if (into) {
      // Where a picture pixel is a unit of the canvas, the rows that are not
      // opaque are blended over what lies below only where they are not.
      const bool cutRows = r.width() == w && r.height() == h;
      (void)gradePixels(g, grading, bloom, washes ? &*washes : nullptr, &*into, cutRows);
      ++_rasterised;
      ++_writtenInPlace;
      engine::Paint row;
      row.filterQuality = engine::FilterQuality::none;
      const double rowHeight = r.height() / h;
      for (std::size_t i = 0; i < _blendRows.size();) {
        const BlendRow& b = _blendRows[i];
        if (b.from == 0 && b.to == w) {
          canvas.drawImageRect(*_frame, engine::Rect::fromLTWH(0, b.y, w, 1),
                               engine::Rect::fromLTWH(r.left, r.top + b.y * rowHeight, r.width(), rowHeight), row);
          ++i;
          continue;
        }
        // One picture pixel to one canvas unit: the stretch lands on the
        // pixels it would take in the whole row, and the rows below that
        // open at the same stretch (a band's) go with it.
        std::size_t end = i + 1;
        while (end < _blendRows.size() && _blendRows[end].y == b.y + static_cast<int>(end - i) &&
               _blendRows[end].from == b.from && _blendRows[end].to == b.to)
          ++end;
        const auto rows = static_cast<double>(end - i);
        if (b.from < b.to) {
          canvas.drawImageRect(*_frame, engine::Rect::fromLTWH(b.from, b.y, b.to - b.from, rows),
                               engine::Rect::fromLTWH(r.left + b.from, r.top + b.y, b.to - b.from, rows), row);
        }
        i = end;
      }
      finishFrame(canvas, r, offset);
      return;
    }
    _frameOpaque = gradePixels(g, grading, bloom, washes ? &*washes : nullptr);
    ++_rasterised;
    if (frozen) _heldValid = true;
  }
  engine::Paint frame;
  frame.filterQuality = engine::FilterQuality::none;
  // Over an opaque picture the blend leaves nothing of what lies below, so
  // the rows are copied instead of blended pixel by pixel.
  if (_frameOpaque) frame.blendMode = engine::BlendMode::src;
  canvas.drawImageRect(*_frame, engine::Rect::fromLTWH(0, 0, w, h), r, frame);
  finishFrame(canvas, r, offset);
}

StormLightning::StormLightning(std::function<double()> random) : _random(std::move(random)) {
  if (!_random) _own.seed(std::random_device{}());
}

double StormLightning::draw() {
  if (_random) return std::clamp(_random(), 0.0, 0.9999999);
  return static_cast<double>(_own() >> 8) / 16777216.0;
}

}  // namespace quill::client
