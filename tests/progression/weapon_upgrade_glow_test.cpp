// The enhance glow's numbers: tiers, intensity, pulse, colours, the sweep of
// a wave, sparkles on the art-pixel grid and the full-set aura.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/progression/weapon_upgrade_glow.h"

namespace quill::sim {
namespace {

using G = WeaponUpgradeGlow;
constexpr double kPi = std::numbers::pi;

TEST(WeaponUpgradeGlowTest, TierByLevel) {
  // The samples include both open ends: a negative level has no tier, and levels far above 20 stay
  // in the highest one.
  const std::pair<std::int64_t, EnhanceVfxTier> cases[] = {
      {-3, EnhanceVfxTier::none},    {0, EnhanceVfxTier::none},    {1, EnhanceVfxTier::shimmer},
      {2, EnhanceVfxTier::shimmer},  {3, EnhanceVfxTier::crimson}, {6, EnhanceVfxTier::azure},
      {8, EnhanceVfxTier::bursts},   {9, EnhanceVfxTier::aura},    {11, EnhanceVfxTier::gloss},
      {13, EnhanceVfxTier::flash},   {14, EnhanceVfxTier::radiance}, {99, EnhanceVfxTier::radiance}};
  for (const auto& [level, tier] : cases) EXPECT_EQ(G::tierOf(level), tier) << level;
  // There is no style below level 1, so callers must check the optional before they read its
  // waves.
  EXPECT_FALSE(G::styleOf(0));
  EXPECT_EQ(G::styleOf(1)->waves.size(), 1u);
  EXPECT_EQ(G::styleOf(8)->waves.size(), 2u);
  EXPECT_EQ(G::styleOf(20)->waves.size(), 3u);
}

TEST(WeaponUpgradeGlowTest, IntensityDropsWhereRadianceStarts) {
  EXPECT_DOUBLE_EQ(G::intensity(0), 0);
  EXPECT_DOUBLE_EQ(G::intensity(1), 0.5);
  // The strength is not monotonic: it falls from 0.85 to 0.7 at level 14, then climbs by 0.3 up to
  // level 20 and is held at 1.0 beyond that.
  EXPECT_DOUBLE_EQ(G::intensity(13), 0.85);
  EXPECT_DOUBLE_EQ(G::intensity(14), 0.7);
  EXPECT_DOUBLE_EQ(G::intensity(20), 1.0);
  EXPECT_DOUBLE_EQ(G::intensity(40), 1.0);
}

TEST(WeaponUpgradeGlowTest, PulseAndColour) {
  EXPECT_DOUBLE_EQ(G::pulseAlpha(0, 1.0), 0);
  // Shimmer at t = 0: (0.06 + 0.08 * 0.5) * 0.5.
  EXPECT_NEAR(G::pulseAlpha(1, 0), 0.05, 1e-12);
  EXPECT_EQ(G::glowColor(0, 1).alpha, 0);
  EXPECT_DOUBLE_EQ(G::glowColor(3, 7).hue, 352);
  // The limits start the wrong way round so that the first sample replaces both. The tolerance
  // below allows for the 0.01 steps passing just beside a peak.
  double lo = 360, hi = 0;
  for (double t = 0; t < 8 * kPi; t += 0.01) {
    lo = std::min(lo, G::glowColor(20, t).hue);
    hi = std::max(hi, G::glowColor(20, t).hue);
  }
  EXPECT_NEAR(lo, 30, 0.01);
  EXPECT_NEAR(hi, 90, 0.01);
  const EnhanceWave cycling = G::styleOf(20)->waves[1];
  EXPECT_NEAR(cycling.color(1, kPi).hue, 90, 1e-9) << "t x 90 / pi degrees";
}

TEST(WeaponUpgradeGlowTest, WaveEntersBeforeTheStartAndLeavesAfterTheEnd) {
  const EnhanceWave w = G::styleOf(1)->waves[0];
  const auto start = G::waveFrame(w, 1, 0);
  ASSERT_TRUE(start);
  ASSERT_EQ(start->stops.size(), 5u);
  EXPECT_DOUBLE_EQ(start->stops[2].position, 0) << "the centre sits at -w, clamped";
  // The cosines cancel, so the gradient line runs from -0.5 to 0.5 at the start and its middle
  // lies on 0.
  EXPECT_NEAR(start->fromX, -std::cos(kPi / 4) / (2 * std::cos(kPi / 4)), 1e-12);
  EXPECT_NEAR(start->toX, 0.5, 1e-12);
  const auto half = G::waveFrame(w, 1, 2 * kPi);  // s = 0.5
  EXPECT_NEAR(half->stops[2].position, 0.5, 1e-12);
  // The stops beside the centre carry 0.4 of the wave's 0.3, which is 0.12, and the outermost stop
  // fades to nothing.
  EXPECT_NEAR(half->stops[1].color.alpha, 0.3 * 0.4, 1e-12);
  EXPECT_EQ(half->stops[0].color.alpha, 0);
  EXPECT_FALSE(G::waveFrame(w, 0.01, 0)) << "almost transparent waves are skipped";
}

TEST(WeaponUpgradeGlowTest, SparklesStartAtSixteenAndSitOnTheArtGrid) {
  const GlowArea area{0, 0, 64, 64};
  EXPECT_EQ(G::sparkleCount(15), 0);
  // At both samples the count is the level minus 14: 2 at 16 and 6 at 20. Level 15 still gives
  // none, so the formula must not be applied below 16.
  EXPECT_EQ(G::sparkleCount(16), 2);
  EXPECT_EQ(G::sparkleCount(20), 6);
  EXPECT_TRUE(G::sparkles(area, 15, 3, 4).empty());
  // Without this flag the loop would also pass if every list came back empty.
  bool any = false;
  for (double t = 0; t < 8 * kPi; t += 0.3) {
    const auto squares = G::sparkles(area, 20, t, 4);
    EXPECT_EQ(squares, G::sparkles(area, 20, t, 4)) << "no random source";
    for (const GlowSquare& s : squares) {
      any = true;
      // With art pixels of 4 units, centres fall on 2, 6, 10 and so on: a centre of 6 gives 6 - 2
      // = 4, which leaves no remainder.
      EXPECT_DOUBLE_EQ(std::fmod(s.centerX - 2, 4), 0);
      EXPECT_DOUBLE_EQ(std::fmod(s.centerY - 2, 4), 0);
      EXPECT_GE(s.alpha255, 0);
      EXPECT_LE(s.alpha255, 255);
    }
  }
  EXPECT_TRUE(any);
}

TEST(WeaponUpgradeGlowTest, FullSetAuraRingsByLevel) {
  const GlowArea figure{0, 0, 32, 48};
  EXPECT_FALSE(G::fullSetAura(figure, 15, 0));
  // The aura begins at 16 without rings; rings are added at 18 and 20, while the number of motes
  // stays at six.
  const std::pair<std::int64_t, std::size_t> rings[] = {{16, 0}, {17, 0}, {18, 1}, {19, 1}, {20, 2}};
  for (const auto& [level, n] : rings) {
    const auto aura = G::fullSetAura(figure, level, 1.0);
    ASSERT_TRUE(aura) << level;
    EXPECT_EQ(aura->rings.size(), n) << level;
    EXPECT_EQ(aura->motes.size(), 6u) << level;
  }
  const auto aura = G::fullSetAura(figure, 20, 0);
  EXPECT_DOUBLE_EQ(aura->rings[0].centerY, 0.72 * 48);
  // On a figure 48 high the first ring lies at 34.56 and the second 5.76 less, at 28.80.
  EXPECT_DOUBLE_EQ(aura->rings[1].centerY, 0.72 * 48 - 48 * 0.12);
  EXPECT_DOUBLE_EQ(aura->rings[0].radiusX, 0.42 * 32);
  // At time 0 the first mote sits on the edge of the ring: 16 is the middle of the figure, and
  // 0.42 * 32 = 13.44 is the radius.
  EXPECT_DOUBLE_EQ(aura->motes[0].centerX, 16 + 0.42 * 32);
}

}  // namespace
}  // namespace quill::sim
