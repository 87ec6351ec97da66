// What the spell playback's own source files share (the spells' colours and
// speeds, small geometry), and nothing outside them includes.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "components/game/creatures/projectile_layer.h"
#include "components/game/net_sync/net_peer_presence.h"
#include "components/game/spells/spell_hit_rules.h"
#include "components/game/spells/spell_palettes.h"
#include "components/game/world/spell_playback.h"
#include "engine/rendering/canvas.h"
#include "sim/spells/spell_access.h"
#include "sim/spells/spell_catalog.h"

namespace quill::client {
namespace {

using engine::Color;
using engine::Paint;
using engine::Vector2;

constexpr std::uint32_t kHealArgb = 0xFF7CFF9A;
constexpr std::uint32_t kHealInnerArgb = 0xFFE8FFE8;
constexpr std::uint32_t kConjureBloomArgb = 0xFF6A1B9A;
constexpr std::uint32_t kConjureSparkArgb = 0xFFCE93D8;
constexpr std::uint32_t kBuffArgb = 0xFF4A90E2;
constexpr std::uint32_t kBuffInnerArgb = 0xFFE8F4FF;
constexpr std::uint32_t kLightningArgb = 0xFF1E5CFF;
constexpr std::uint32_t kPaleArgb = 0xFFF4F8FF;
constexpr std::uint32_t kBloodArgb = 0xFFFF1744;
constexpr std::uint32_t kManaArgb = 0xFF4A7CFF;
constexpr std::uint32_t kArrowArgb = 0xFFD8D8D0;
constexpr std::uint32_t kRockArgb = 0xFF8A7460;
constexpr std::uint32_t kRockDarkArgb = 0xFF5E4C3A;
constexpr std::uint32_t kRockLightArgb = 0xFFCDBB9C;
constexpr std::uint32_t kRockGlowArgb = 0x82786048;
constexpr std::uint32_t kReviveDarkArgb = 0xFF2E7D32;
constexpr std::uint32_t kReviveLightArgb = 0xFFE8F5E9;
constexpr std::uint32_t kReviveGlowArgb = 0x6E78DC8C;
constexpr std::int64_t kChainLightningSpell = 9008;
constexpr std::int64_t kHeavyDeathMissileSpell = 9018;

// A field's ground is filled a tile row at a time (at the closest zoom still
// fewer device rows than the painter shares out among threads).
constexpr double kBandRows = 16;
// A burst's soft core is drawn while its fade is above this: in its first
// half, while the burst is bright; later it would be at its widest, the
// most pixels for the least seen.
constexpr double kCoreLastFade = 0.5;
// How long the glowing band behind a wave's front is, and its bright head.
// The painter puts a thin line down pixel by pixel, so every pixel of a
// wave's 24 spokes and its front costs: ten waves at once drew longer bands
// and a whole ring in over a third of a millisecond.
constexpr double kWaveBandPixels = 16;
constexpr double kWaveHeadPixels = 3;
// The front is drawn as a dash between each two spokes, this share of the
// way from either.
constexpr double kWaveDashInset = 1.0 / 3;
// An orb whose core is darker than this carries a light through the night.
constexpr double kBrightOrbLuma = 110;

// Fills a rectangle a band of rows at a time: one fill over many rows makes
// the painter share the rows out among threads, which costs far more than
// it saves for a few thousand pixels.
// The bands go to the canvas as one batch: a canvas that lays the pixels
// itself then sets up once for them all.
inline void fillInBands(engine::Canvas& canvas, const engine::Rect& r, const Paint& paint,
                 std::vector<engine::Rect>& bands) {
  bands.clear();
  for (double y = r.top; y < r.bottom; y += kBandRows) {
    bands.push_back(engine::Rect::fromLTRB(r.left, y, r.right, std::min(r.bottom, y + kBandRows)));
  }
  canvas.drawRects(bands, paint);
}

inline Vector2 firstWallOnWay(const MapLayer* walls, Vector2 from, Vector2 to) { return firstWallOnLine(walls, from, to); }

// The ground fields that tick: scorching earth, mana drain, frozen ground.
inline bool isTickingFieldSpell(std::int64_t spellId) { return spellId == 9055 || spellId == 9056 || spellId == 9061; }

// A ring as a closed run of short chords, one every four pixels of radius
// (8 to 24 of them, never more than a pixel and a half off the circle up
// to 64 pixels): the painter strokes a wide circle in many more rows than
// it walks short lines.
inline void drawRing(engine::Canvas& canvas, Vector2 centre, double radius, const Paint& paint,
              std::vector<Vector2>& ends) {
  if (radius < 6) {
    canvas.drawCircle(centre, radius, paint);
    return;
  }
  const int chords = std::clamp(static_cast<int>(std::lround(radius / 4)), 8, 24);
  ends.clear();
  Vector2 last = centre + Vector2(static_cast<float>(radius), 0);
  for (int k = 1; k <= chords; ++k) {
    const double a = 2 * std::numbers::pi * k / chords;
    const Vector2 next =
        centre + Vector2(static_cast<float>(std::cos(a) * radius), static_cast<float>(std::sin(a) * radius));
    ends.push_back(last);
    ends.push_back(next);
    last = next;
  }
  canvas.drawLines(ends, paint);
}

// Flights, pixels a second.
constexpr double kHeavyMissileSpeed = 280;
constexpr double kAreaBallSpeed = 260;
constexpr double kDeathBoltSpeed = 340;
constexpr double kLifeDrainSpeed = 180;
constexpr double kRockSpeed = 220;
constexpr double kLeapSpeed = 240;
// How far a wave runs when nothing says: the reach its blows fall off over.
constexpr double kWaveReachTiles = 7;

// A blast's glow is this strong at its height.
constexpr std::uint32_t kBlastGlowAlpha = 0xB4000000u;

inline bool finite(Vector2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

inline double distance(Vector2 a, Vector2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

inline std::uint32_t namedElementArgb(std::string_view name) {
  return ProjectileLayer::wandArgb(damageElementFromName(name));
}

inline double spellRadiusPixels(std::int64_t spellId, double fallbackTiles) {
  const sim::SpellDef* def = sim::Spells::def(spellId);
  const double tiles = def != nullptr && def->areaRadius > 0 ? static_cast<double>(def->areaRadius) : fallbackTiles;
  return tiles * 16;
}

// A record's radius in pixels when it gives one, else the default.
inline double recordRadius(const PeerSpellFx& fx, double fallbackPixels) {
  return fx.radius > 0 && std::isfinite(fx.radius) ? fx.radius : fallbackPixels;
}

// A record's radius in tiles when it gives one, else the spell's area.
inline double recordTiles(const PeerSpellFx& fx, std::int64_t spellId) {
  if (fx.radius > 0 && std::isfinite(fx.radius)) return std::round(std::min(fx.radius, 12.0));
  return spellRadiusPixels(spellId, 1) / 16;
}

inline bool kindIs(std::string_view kind, std::string_view name) {
  return kind == name || (kind.size() > name.size() && kind.substr(0, name.size()) == name && kind[name.size()] == '_');
}

inline double flightSeconds(Vector2 from, Vector2 to, double speed) {
  return std::min(ProjectileLayer::kMaxFlightSeconds, distance(from, to) / speed);
}

}  // namespace
}  // namespace quill::client
