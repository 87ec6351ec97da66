#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "components/game/ambient/screen_bloom.h"
#include "components/game/ambient/screen_fx.h"

namespace quill::client {
namespace {

struct Frame {
  int w = 0;
  int h = 0;
  std::vector<std::uint32_t> px;
  std::vector<bool> opaque;
};

// A premultiplied frame with a bright diamond over a darker ground (or
// bright all over), a few rows holding pixels that are not opaque.
Frame makeFrame(int w, int h, std::uint32_t& seed, bool allBright = false) {
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  Frame f{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)),
          std::vector<bool>(static_cast<std::size_t>(h), true)};
  const int patchX = static_cast<int>(next() % static_cast<std::uint32_t>(w));
  const int patchY = static_cast<int>(next() % static_cast<std::uint32_t>(h));
  const int reach = 2 + static_cast<int>(next() % 9);
  for (int y = 0; y < h; ++y) {
    const bool clearRow = y % 7 == 3;
    f.opaque[static_cast<std::size_t>(y)] = !clearRow;
    for (int x = 0; x < w; ++x) {
      // A diamond, so the glow reaches further on some rows than on the next.
      const bool bright = allBright || std::abs(x - patchX) + 3 * std::abs(y - patchY) < 3 * reach;
      const std::uint32_t a = clearRow && x % 3 != 0 ? next() % 256 : 255;
      const std::uint32_t base = bright ? 200 : 0;
      const auto c = [&] { return std::min<std::uint32_t>(a, (base + next() % 56) * a / 255); };
      f.px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
          a << 24 | c() << 16 | c() << 8 | c();
    }
  }
  return f;
}

// Frames whose widths fall off the sixteen-pixel steps and the four-pixel
// blocks and whose last band is short of four rows, bright in a patch or
// all over, with and without a vignette: the bloom folded and blurred the
// wide way, by a bloom that drew other frames before, finds the same glow
// and screens the same bits onto every row as the plain way.
TEST(ScreenBloom, TheWideFoldingAndBlurGiveThePlainWaysBits) {
  std::uint32_t seed = 24680;
  struct Size {
    int w;
    int h;
  };
  const Size sizes[] = {{1, 1}, {3, 5}, {16, 4}, {17, 9}, {33, 13}, {61, 30}, {130, 47}, {257, 66}, {640, 37}};
  const double sigmas[] = {0.3, 3, 9.6, 40};
  const std::array<double, 20> passes[] = {ScreenGrade::forMood("crystal", false).brightPassMatrix(),
                                           ScreenGrade::forMood("egyptian_ruins", false).brightPassMatrix(),
                                           ScreenGrade::forMood("ice", false).brightPassMatrix()};
  int round = 0;
  ScreenBloom wide(16);
  for (const Size& size : sizes) {
    for (const double sigma : sigmas) {
      ++round;
      // Every fourth frame is bright all over, so the next one's glow
      // reaches less far than the last one's.
      const Frame frame = makeFrame(size.w, size.h, seed, round % 4 == 0);
      const std::array<double, 20>& pass = passes[round % 3];
      std::vector<std::uint16_t> vignette(static_cast<std::size_t>((size.w + 1) / 2) *
                                          static_cast<std::size_t>((size.h + 1) / 2));
      for (std::uint16_t& v : vignette)
        v = static_cast<std::uint16_t>(200 + (seed = seed * 1664525u + 1013904223u) % 57);
      const std::uint16_t* factors = round % 2 == 0 ? vignette.data() : nullptr;
      // The wide one goes on from frame to frame, as the screen's does, and
      // the plain one starts afresh each time.
      ScreenBloom plain(1);
      plain.begin(size.w, size.h, pass, sigma);
      wide.begin(size.w, size.h, pass, sigma);
      for (int y = 0; y < size.h; ++y) {
        const std::uint32_t* row = frame.px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(size.w);
        plain.addRow(row, y);
        wide.addRow(row, y);
      }
      const bool lit = plain.finish(factors, static_cast<std::uint64_t>(round));
      ASSERT_EQ(wide.finish(factors, static_cast<std::uint64_t>(round)), lit)
          << size.w << " x " << size.h << ", sigma " << sigma;
      for (int y = 0; y < size.h; ++y) {
        const auto from = frame.px.begin() + static_cast<std::ptrdiff_t>(y) * size.w;
        std::vector<std::uint32_t> a(from, from + size.w);
        std::vector<std::uint32_t> b = a;
        if (lit) {
          plain.addTo(a.data(), y, frame.opaque[static_cast<std::size_t>(y)]);
          wide.addTo(b.data(), y, frame.opaque[static_cast<std::size_t>(y)]);
        }
        ASSERT_EQ(b, a) << size.w << " x " << size.h << ", sigma " << sigma << ", row " << y;
      }
    }
  }
}

// A bloom that goes on from frame to frame, where the next frame changes
// a few rows of the last (a patch moved a little, a row at the top, the
// bottom or the middle brightened, the same frame again, another vignette,
// all of it dark, then lit again) screens the same bits onto every row as a
// bloom that sees the frame alone, both the wide way and the plain way.
TEST(ScreenBloom, AFrameThatChangesAFewRowsGlowsAsItWouldAlone) {
  constexpr int kW = 203;
  constexpr int kH = 97;
  std::uint32_t seed = 97531;
  const Frame base = makeFrame(kW, kH, seed);
  const auto at = [](Frame& f, int x, int y) -> std::uint32_t& {
    return f.px[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)];
  };
  struct Step {
    const char* name;
    std::function<void(Frame&)> change;
    int vignette;  // which vignette: 0 none, 1 or 2
  };
  const auto brighten = [&](int y0, int y1, int x0, int x1) {
    return [=](Frame& f) {
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) at(f, x, y) = 0xFFF0F0E0u;
    };
  };
  const auto darkenAll = [](Frame& f) { std::fill(f.px.begin(), f.px.end(), 0xFF101010u); };
  const Step steps[] = {
      {"the first frame", [](Frame&) {}, 1},
      {"the same frame again", [](Frame&) {}, 1},
      {"a patch in the middle", brighten(40, 44, 90, 100), 1},
      {"the patch moved down a row", brighten(41, 45, 91, 101), 1},
      {"a row at the top", brighten(0, 1, 0, kW), 1},
      {"rows at the bottom", brighten(kH - 3, kH, 150, kW), 1},
      {"rows apart", brighten(10, 12, 5, 30), 1},
      {"another vignette", brighten(60, 61, 20, 40), 2},
      {"no vignette", brighten(70, 72, 100, 140), 0},
      {"all of it dark", darkenAll, 0},
      {"lit again after the dark", brighten(30, 34, 50, 70), 0},
      {"two patches far apart",
       [&](Frame& f) {
         brighten(2, 5, 0, 20)(f);
         brighten(90, 93, 180, 200)(f);
       },
       0},
  };
  std::vector<std::uint16_t> vignettes[2];
  for (std::vector<std::uint16_t>& v : vignettes) {
    v.resize(static_cast<std::size_t>((kW + 1) / 2) * static_cast<std::size_t>((kH + 1) / 2));
    for (std::uint16_t& f : v) f = static_cast<std::uint16_t>(180 + (seed = seed * 1664525u + 1013904223u) % 77);
  }
  const std::array<double, 20> pass = ScreenGrade::forMood("crystal", false).brightPassMatrix();
  for (const auto& [widest, sigma] : {std::pair{16, 9.6}, std::pair{16, 3.0}, std::pair{16, 6.0}, std::pair{1, 3.0}}) {
    ScreenBloom going(widest);
    Frame frame = base;
    for (const Step& s : steps) {
      s.change(frame);
      const std::uint16_t* factors = s.vignette == 0 ? nullptr : vignettes[s.vignette - 1].data();
      const auto revision = static_cast<std::uint64_t>(s.vignette);
      ScreenBloom alone(widest);
      for (ScreenBloom* b : {&going, &alone}) {
        b->begin(kW, kH, pass, sigma);
        for (int y = 0; y < kH; ++y) b->addRow(frame.px.data() + static_cast<std::size_t>(y) * kW, y);
      }
      const bool lit = alone.finish(factors, revision);
      ASSERT_EQ(going.finish(factors, revision), lit) << s.name << ", widest " << widest << ", sigma " << sigma;
      EXPECT_EQ(going.reachedPixels(), alone.reachedPixels()) << s.name << ", widest " << widest << ", sigma " << sigma;
      if (!lit) continue;
      for (int y = 0; y < kH; ++y) {
        const auto from = frame.px.begin() + static_cast<std::ptrdiff_t>(y) * kW;
        std::vector<std::uint32_t> a(from, from + kW);
        std::vector<std::uint32_t> b = a;
        alone.addTo(a.data(), y, frame.opaque[static_cast<std::size_t>(y)]);
        going.addTo(b.data(), y, frame.opaque[static_cast<std::size_t>(y)]);
        ASSERT_EQ(b, a) << s.name << ", widest " << widest << ", sigma " << sigma << ", row " << y;
      }
    }
  }
}

// The patch above glows at all: the comparison above is of something.
TEST(ScreenBloom, ABrightPatchGlowsIntoTheDarkRoundIt) {
  std::uint32_t seed = 13579;
  const Frame frame = makeFrame(130, 47, seed);
  ScreenBloom bloom;
  bloom.begin(130, 47, ScreenGrade::forMood("crystal", false).brightPassMatrix(), 9.6);
  for (int y = 0; y < 47; ++y) bloom.addRow(frame.px.data() + static_cast<std::size_t>(y) * 130, y);
  ASSERT_TRUE(bloom.finish(nullptr, 0));
  int brightened = 0;
  for (int y = 0; y < 47; ++y) {
    const auto from = frame.px.begin() + static_cast<std::ptrdiff_t>(y) * 130;
    std::vector<std::uint32_t> row(from, from + 130);
    bloom.addTo(row.data(), y, frame.opaque[static_cast<std::size_t>(y)]);
    for (int x = 0; x < 130; ++x) brightened += row[static_cast<std::size_t>(x)] != *(from + x);
  }
  EXPECT_GT(brightened, 100);
}

}  // namespace
}  // namespace quill::client
