#pragma once
// What enhanced gear's glow looks like at a level and a moment, without a
// toolkit: the tier, its tint and pulse, the light bands that sweep across
// the item, the sparkles on the art-pixel grid and the full-set aura. A
// painter turns these numbers into drawing; the same level, phase and area
// always give the same picture (no random source).
#include <cstdint>
#include <optional>
#include <vector>

namespace quill::sim {

enum class EnhanceVfxTier { none, shimmer, crimson, azure, bursts, aura, gloss, flash, radiance };

// Hue in degrees, saturation and alpha in 0..1; value is always 1.
struct GlowColor {
  double hue = 0;
  double saturation = 0;
  double alpha = 0;
  bool operator==(const GlowColor&) const = default;
};

struct EnhanceWave {
  double hue = 0;
  double saturation = 0;
  double alpha = 0;
  double halfWidth = 0;  // fraction of the item's extent along the wave
  double speed = 1;
  double angle = 0;  // radians
  double phase = 0;  // 0..1
  bool hueCycles = false;
  [[nodiscard]] GlowColor color(double intensity, double t) const;
};

struct EnhanceVfxStyle {
  EnhanceVfxTier tier = EnhanceVfxTier::none;
  double hue = 0;
  double saturation = 0;
  double pulseBase = 0;
  double pulseAmplitude = 0;
  double pulseSpeed = 1;
  double hueWobble = 0;
  std::vector<EnhanceWave> waves;
};

// One colour stop of a wave's gradient.
struct GlowStop {
  double position = 0;
  GlowColor color;
};

// A wave as drawn this frame: the gradient line in the item rectangle's
// alignment coordinates (-1..1 on each axis) and its five stops.
struct WaveFrame {
  double fromX = 0, fromY = 0, toX = 0, toY = 0;
  std::vector<GlowStop> stops;
};

// One art-pixel square of a sparkle, in the caller's coordinates.
struct GlowSquare {
  double centerX = 0;
  double centerY = 0;
  double size = 0;
  int alpha255 = 0;  // white at this alpha, drawn additively
  bool operator==(const GlowSquare&) const = default;
};

struct GlowArea {
  double left = 0, top = 0, width = 0, height = 0;
};

struct AuraRing {
  double centerX = 0, centerY = 0, radiusX = 0, radiusY = 0, strokeWidth = 0;
  double startAngle = 0;  // radians; the sweep gradient turns once from here
};

struct AuraMote {
  double centerX = 0, centerY = 0, size = 0;
  GlowColor color;  // the glow colour halfway to white, at this alpha
};

struct FullSetAura {
  GlowColor glow;
  std::vector<AuraRing> rings;
  std::vector<AuraMote> motes;
};

class WeaponUpgradeGlow {
 public:
  static constexpr std::int64_t kIconPulseMillis = 4570;

  [[nodiscard]] static EnhanceVfxTier tierOf(std::int64_t level) noexcept;
  [[nodiscard]] static std::optional<EnhanceVfxStyle> styleOf(std::int64_t level);
  [[nodiscard]] static bool showsGlow(std::int64_t level) noexcept { return level >= 1; }
  [[nodiscard]] static double intensity(std::int64_t level) noexcept;
  [[nodiscard]] static double pulseAlpha(std::int64_t level, double t);
  [[nodiscard]] static double tintAlpha(double x) noexcept;
  // Alpha 1; transparent (alpha 0) without a style.
  [[nodiscard]] static GlowColor glowColor(std::int64_t level, double t);
  [[nodiscard]] static std::int64_t sparkleCount(std::int64_t level) noexcept;

  // None when the wave is almost transparent this frame.
  [[nodiscard]] static std::optional<WaveFrame> waveFrame(const EnhanceWave& wave, double intensity, double t);
  [[nodiscard]] static std::vector<GlowSquare> sparkles(const GlowArea& area, std::int64_t level, double t,
                                                        double pixel);
  // Nothing below level 16; the level is the lowest of the four worn pieces.
  [[nodiscard]] static std::optional<FullSetAura> fullSetAura(const GlowArea& rect, std::int64_t level, double t);
};

}  // namespace quill::sim
