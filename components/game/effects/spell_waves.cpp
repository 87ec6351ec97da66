// The radial waves (death, ice, flash and inferno): their looks, the rays
// they run out along, their bands and crests, and the shards a death wave
// throws off a creature it reaches.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "components/game/creatures/creature.h"
#include "components/game/effects/effect_drawing.h"
#include "components/game/effects/effect_measures.h"
#include "components/game/effects/soft_fills.h"
#include "components/game/effects/spell_effects.h"
#include "components/game/map/map_layer.h"
#include "components/game/map/radial_wave_tiles.h"

namespace quill::client {

using engine::Vector2;

namespace {

constexpr double kSpellWavesPi = std::numbers::pi;

}  // namespace

// ---- Waves.

namespace {
// The spoke colour comes in as plain ints and is narrowed to bytes here, so each of r, g and b
// must lie in 0 to 255; 256 would wrap to 0. The other colours are whole 0xAARRGGBB words, whose
// alpha paint replaces for the bands, fronts and crest.
WavePalette spellWavePalette(std::uint32_t flash, int r, int g, int b, std::uint32_t band, std::uint32_t first,
                             std::uint32_t second, std::uint32_t crest, std::uint32_t light) {
  return WavePalette{flash,
                     static_cast<std::uint8_t>(r),
                     static_cast<std::uint8_t>(g),
                     static_cast<std::uint8_t>(b),
                     band,
                     first,
                     second,
                     crest,
                     light};
}
}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. The
// ice, flash and inferno configs below work the same way.
const RadialWaveConfig& deathWaveConfig() {
  static const RadialWaveConfig c{
      spellWavePalette(0xFFFF90C8, 255, 120, 190, 0xFF690040, 0xFFFFB0D0, 0xFFB0006A, 0xFFFFE0F0, 0x82B02369), 120,
      true, 36};
  return c;
}
const RadialWaveConfig& iceWaveConfig() {
  static const RadialWaveConfig c{
      spellWavePalette(0xFFB8E8FF, 140, 210, 255, 0xFF1A4A6A, 0xFF9AD8FF, 0xFF4080B0, 0xFFE8F8FF, 0x8264B4FF), 160,
      false, 16};
  return c;
}
const RadialWaveConfig& flashWaveConfig() {
  static const RadialWaveConfig c{
      spellWavePalette(0xFFFFF0A0, 255, 220, 80, 0xFF6A5A10, 0xFFFFE860, 0xFFB89020, 0xFFFFF8D0, 0x82FFD23C), 400,
      false, 32};
  return c;
}
const RadialWaveConfig& infernoWaveConfig() {
  static const RadialWaveConfig c{
      spellWavePalette(0xFFFF9040, 255, 120, 40, 0xFF6A2010, 0xFFFFA060, 0xFFB04010, 0xFFFFE8D0, 0x82FF641E), 200,
      false, 24};
  return c;
}

namespace {

// Packs a tile into one map key, x in the high half and y in the low. The mask matters for
// negative y: without it the sign bits of y would flip the x half. Tile (1, -1) gives 0x1FFFFFFFF.
std::int64_t spellWaveTileKey(std::int64_t x, std::int64_t y) {
  return (x << 32) ^ (y & 0xFFFFFFFF);
}

}  // namespace

// Indexes the living creatures by tile, then walks each ray tile by tile, noting the creatures met
// and cutting the ray at the first obstacle. The hits are settled here once, from where creatures
// stand now; DeathWaveEffect::update later only fires them as the front passes their distances.
std::vector<DeathWaveRay> DeathWavePropagation::buildRays(const Creature* caster, Vector2 origin,
                                                          const std::vector<std::shared_ptr<Creature>>& creatures,
                                                          const MapLayer* obstacles, bool stopAtFirstCreature,
                                                          double bandWidth) {
  std::vector<DeathWaveRay> rays;
  // A bad origin gives no rays at all. The bound also keeps the tile numbers below well inside 32
  // bits before they are cast.
  if (!effectFinitePoint(origin) || std::abs(origin.x) > 1e8 || std::abs(origin.y) > 1e8) return rays;
  // Floor, not a plain cast, so that a point just left of zero falls in tile -1 and not in tile 0.
  const auto ox = static_cast<std::int32_t>(std::floor(origin.x / kTileSize));
  const auto oy = static_cast<std::int32_t>(std::floor(origin.y / kTileSize));
  std::unordered_map<std::int64_t, std::shared_ptr<Creature>> byTile;
  for (const auto& c : creatures) {
    if (!c || c.get() == caster || !c->alive() || c->hp() < 1) continue;
    // One creature a tile: when two share a key, the later one in the list replaces the earlier.
    byTile[spellWaveTileKey(c->tileX(), c->tileY())] = c;
    // A creature in mid-step is listed under the tile it is going to as well, so a ray crossing
    // either one finds it.
    if (c->moving()) {
      const Vector2 to = c->target();
      byTile[spellWaveTileKey(static_cast<std::int64_t>(std::floor(to.x / kTileSize)),
                              static_cast<std::int64_t>(std::floor(to.y / kTileSize)))] = c;
    }
  }
  rays.reserve(kRays);
  for (int i = 0; i < kRays; ++i) {
    DeathWaveRay ray;
    // The cast comes before the division; in whole numbers i / kRays would be 0 for every ray.
    ray.angle = static_cast<double>(i) / kRays * 2 * kSpellWavesPi;
    ray.bandWidth = bandWidth;
    // The reach of a ray that nothing stops.
    ray.length = 1600;
    bool ended = false;
    for (const GridPosition tile : RadialWaveTiles::tilesAlongAngle(ox, oy, ray.angle)) {
      // Creatures are looked up before the obstacle test, so one standing on the tile that ends
      // the ray is still hit.
      if (const auto it = byTile.find(spellWaveTileKey(tile.x, tile.y)); it != byTile.end()) {
        const Creature* found = it->second.get();
        // A moving creature can turn up on two tiles of the same ray; it must be recorded once, or
        // the impact would fire twice for it.
        const bool known = std::any_of(ray.hits.begin(), ray.hits.end(),
                                       [&](const DeathWaveHit& h) { return h.creature.lock().get() == found; });
        if (!known) {
          // Measured to the creature's own centre, not the tile's, so the hits need not be in
          // order of distance. That is why update looks through all of a ray's hits and doesn't
          // stop at the first one out of reach.
          const double d = effectDistance(origin, effectCentreOf(*found));
          ray.hits.push_back(DeathWaveHit{CreatureHandle(it->second), d, false});
          if (stopAtFirstCreature) {
            // The ray ends exactly at the hit's distance. The front still fires it, since update
            // counts a distance equal to the progress as reached.
            ray.length = d;
            ended = true;
            break;
          }
        }
      }
      // With no obstacle layer each tile reads as 0, which is open.
      const std::optional<std::int32_t> value =
          obstacles != nullptr ? obstacles->tryValueAt(tile.x, tile.y) : std::optional<std::int32_t>(0);
      // Only 0 and -2 let the wave through. Any other value, or no value for the tile, ends the
      // ray at that tile's centre.
      if (!value || (*value != 0 && *value != -2)) {
        ray.length = effectDistance(origin, Vector2((tile.x + 0.5) * kTileSize, (tile.y + 0.5) * kTileSize));
        ended = true;
        break;
      }
    }
    (void)ended;
    rays.push_back(std::move(ray));
  }
  return rays;
}

// Gives 0 for no rays, which leaves the effect's box at its smallest size.
double DeathWavePropagation::longestReach(const std::vector<DeathWaveRay>& rays) {
  double longest = 0;
  for (const DeathWaveRay& r : rays) longest = std::max(longest, r.length);
  return longest;
}

// The box is twice the longest reach plus a margin, and at least 288: a reach of 1600 gives 3232.
// The base is initialised before the members, so longestReach reads the rays before they are moved
// into _rays.
DeathWaveEffect::DeathWaveEffect(const RadialWaveConfig& config, Impact onRayImpact, std::vector<DeathWaveRay> rays,
                                 Vector2 origin, EffectRandom random)
    : PlacedEffect(origin, std::max(288.0, 2 * std::min(4096.0, DeathWavePropagation::longestReach(rays)) + 32),
                   EffectAnchor::centre, kPriority),
      _config(config),
      _onRayImpact(std::move(onRayImpact)),
      _rays(std::move(rays)) {
  // Lengths are held to the same 4096 that caps the box, so a ray can't run out of it. Progress
  // starts from 0 whatever the caller passed in.
  for (DeathWaveRay& r : _rays) {
    r.length = effectSane(r.length, 0, 4096, 0);
    r.progress = 0;
  }
  // Each ray's way, worked out once: the wave draws along it three times a frame.
  _dirs.reserve(_rays.size());
  // _dirs and _spokes run parallel to _rays and are read by the same index, so the rays must not
  // be reordered or resized after this.
  for (const DeathWaveRay& r : _rays) _dirs.push_back(Vector2(std::cos(r.angle), std::sin(r.angle)));
  _spokes.reserve(_rays.size());
  for (const DeathWaveRay& r : _rays) {
    Spoke s;
    s.angle = r.angle;
    s.width = 0.55 + 0.7 * random.nextDouble();
    // A small random delay keeps the spokes from all appearing in the same frame.
    s.delay = 0.06 * random.nextDouble();
    _spokes.push_back(s);
  }
}

// Full strength while the front is still running, then a straight fall to 0 over kFadeSeconds.
// Each ray has its own clock: at a speed of 160, one of 320 pixels starts to fade after 2 seconds
// and one of 80 after half a second.
double DeathWaveEffect::fadeOf(const DeathWaveRay& ray) const {
  if (!(_config.speed > 0)) return 0;
  const double run = ray.length / _config.speed;
  if (_elapsed < run) return 1;
  return effectClamp01(1 - (_elapsed - run) / kFadeSeconds);
}

void DeathWaveEffect::update(double dt) {
  if (ended()) return;
  tick(dt);
  if (dt > 0 && _config.speed > 0) {
    for (DeathWaveRay& ray : _rays) {
      // A ray at its full length has already passed all the hits it can reach, so it is skipped
      // while it fades.
      if (ray.progress >= ray.length) continue;
      const double old = ray.progress;
      ray.progress = std::min(ray.length, old + _config.speed * dt);
      for (DeathWaveHit& hit : ray.hits) {
        // Fires what lies past the old front, up to and including the new one. With the front
        // going from 30 to 46, a hit at 46 fires now and one at 30 belonged to the step before.
        if (hit.fired || !(hit.distance > old) || hit.distance > ray.progress) continue;
        // Marked before the callback runs, so nothing the callback does can fire the same hit
        // again.
        hit.fired = true;
        if (_onRayImpact) _onRayImpact(ray, hit);
      }
    }
  }
  // The wave lasts until its longest ray has faded. With no rays, or a speed that isn't above 0,
  // this holds at once and the first update ends the effect.
  const bool complete = std::all_of(_rays.begin(), _rays.end(), [&](const DeathWaveRay& r) {
    return !(_config.speed > 0) || _elapsed >= r.length / _config.speed + kFadeSeconds;
  });
  if (complete) end();
}

// Draws one pass in three steps: the reach and tail of each ray, a strength for each wedge between
// ray i and the next, then runs of equal strength, each handed to drawRun. The last wedge joins
// the last ray to ray 0, so indexes wrap round.
void DeathWaveEffect::drawBandWedges(engine::Canvas& canvas, const Band& pass) {
  const Vector2 c = centreOfBox();
  const std::size_t n = _rays.size();
  if (n < 2) return;
  // The wedges between neighbouring rays go to the painter a run at a time:
  // neighbours of one strength share their edges, so a run is one band
  // (its fronts one band of the front's width, its crests one batch of
  // lines) and the pixels are those of wedge after wedge. A painter call a
  // wedge, three a pass, cost a wave over a hundred microseconds.
  _outer.resize(n);
  _inner.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const DeathWaveRay& r = _rays[i];
    _outer[i] = std::min(r.progress, r.length) * pass.radiusScale;
    // Until the front has gone further than the band is wide, the tail stays at the centre:
    // progress 20 with a width of 36 gives 0, not -16.
    _inner[i] = std::max(0.0, r.progress - r.bandWidth) * pass.radiusScale;
  }
  const double frontAlpha = static_cast<double>((pass.front >> 24) & 0xFF) / 255;
  // A wedge's strength as the painter's byte of alpha; -1 for one not drawn.
  _strength.assign(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t b = (i + 1) % n;
    // A wedge takes the weaker of its two rays, so it dims as soon as either one starts to fade.
    const double k = std::min(fadeOf(_rays[i]), fadeOf(_rays[b])) * pass.opacity;
    if (k <= 0.02) continue;
    // Dropped only when the band is half a pixel or thinner on both sides; with one side open it
    // still draws as a sliver.
    if (!(_outer[i] > _inner[i] + 0.5) && !(_outer[b] > _inner[b] + 0.5)) continue;
    // Rounded to a whole number so that neighbours can be compared exactly when runs are formed. A
    // strength of 0.5 becomes 32768, and strengthOf turns it back.
    _strength[i] = static_cast<int>(std::lround(std::clamp(k, 0.0, 1.0) * 65535));
  }
  const auto strengthOf = [](int key) { return static_cast<double>(key) / 65535; };
  // Each run from wedge `first` over `count` wedges: rays first .. first + count.
  const auto ray = [n](std::size_t i) { return i % n; };
  // The band over a run from the reach moved out by `outerOffset` in to
  // the tail, or (a front, `aboutReach`) in to the reach moved back by it.
  const auto band = [&](std::size_t first, std::size_t count, double outerOffset, bool aboutReach,
                        const engine::Paint& paint) {
    _wedge.clear();
    // A run of count wedges has count + 1 rays, hence the <= here and on the way back.
    for (std::size_t m = 0; m <= count; ++m) {
      const std::size_t r = ray(first + m);
      _wedge.push_back(c + _dirs[r] * std::max(0.0, _outer[r] + outerOffset));
    }
    // A whole ring closes on its own start and comes back round the inside:
    // the two edges between the rings cancel.
    for (std::size_t m = 0; m <= count; ++m) {
      const std::size_t r = ray(first + count - m);
      // A front straddles the reach: at 100 with a width of 2.2 it runs from 98.9 to 101.1. Near
      // the centre the inner edge stops at 0.
      const double inner = aboutReach ? std::max(0.0, _outer[r] - outerOffset) : _inner[r];
      _wedge.push_back(c + _dirs[r] * inner);
    }
    canvas.drawPolygon(_wedge, paint);
  };
  const auto drawRun = [&](std::size_t first, std::size_t count, int key) {
    const double k = strengthOf(key);
    if (pass.drawBand) band(first, count, 0, false, fxdraw::fillTimes(pass.band, k));
    if (pass.drawFront) band(first, count, pass.frontWidth / 2, true, fxdraw::fill(pass.front, frontAlpha * k));
    if (pass.drawCrest) {
      _ends.clear();
      // Each wedge adds its own pair of ends, so a ray shared by two wedges is pushed twice.
      for (std::size_t m = 0; m < count; ++m) {
        const std::size_t a = ray(first + m);
        const std::size_t b = ray(first + m + 1);
        _ends.push_back(c + _dirs[a] * _outer[a]);
        _ends.push_back(c + _dirs[b] * _outer[b]);
      }
      canvas.drawLines(_ends, fxdraw::stroke(pass.front, frontAlpha * k, 1));
    }
  };
  // A run starts where the wedge before it differs; with none, every wedge
  // is of one strength (or none is drawn).
  std::size_t start = n;
  // Starting at a change of strength keeps a run that crosses the last index whole. For strengths
  // 5, 5, -1, 5 the start is 3, and wedges 3, 0 and 1 go out as one run.
  for (std::size_t i = 0; i < n; ++i) {
    if (_strength[i] >= 0 && _strength[(i + n - 1) % n] != _strength[i]) {
      start = i;
      break;
    }
  }
  if (start == n) {
    // No change was found, so wedge 0 speaks for the whole ring.
    if (_strength[0] >= 0) drawRun(0, n, _strength[0]);
    return;
  }
  for (std::size_t m = 0; m < n;) {
    const std::size_t i = ray(start + m);
    const int key = _strength[i];
    std::size_t count = 1;
    while (m + count < n && _strength[ray(start + m + count)] == key) ++count;
    if (key >= 0) drawRun(i, count, key);
    m += count;
  }
}

void DeathWaveEffect::paint(engine::Canvas& canvas) {
  const Vector2 c = centreOfBox();
  const WavePalette& p = _config.palette;
  // A disc growing to 6 pixels as it fades: at 0.1 s its radius is 3 and its alpha 0.25.
  if (_elapsed < 0.2) {
    const double k = _elapsed / 0.2;
    if (k > 0) canvas.drawCircle(c, 6 * k, fxdraw::fill(p.flash, 0.5 * (1 - k)));
  }
  // The spokes of one strength in one batch of hair lines: a hard-edged
  // line under two pixels wide is a pixel wide, and a wider pen makes the
  // painter stroke each line as an outline of its own.
  _spokeBytes.clear();
  for (std::size_t i = 0; i < _rays.size() && i < _spokes.size(); ++i) {
    const DeathWaveRay& r = _rays[i];
    const Spoke& s = _spokes[i];
    int bytes = -1;
    if (_elapsed >= s.delay) {
      const double front = std::min(r.progress, r.length);
      const double tail = std::max(0.0, r.progress - r.bandWidth);
      const double b = std::clamp(std::round(160 * fadeOf(r)), 0.0, 255.0);
      // -1 marks a spoke not drawn: still delayed, too short, or too faint.
      if (front > tail + 0.5 && b > 5) bytes = static_cast<int>(b);
    }
    _spokeBytes.push_back(bytes);
  }
  // Takes the first strength left, gathers every spoke that shares it and marks those -1 so they
  // aren't drawn again. Strengths 160, 90, 160 make two calls, the first with spokes 0 and 2.
  for (std::size_t i = 0; i < _spokeBytes.size(); ++i) {
    const int bytes = _spokeBytes[i];
    if (bytes < 0) continue;
    _ends.clear();
    for (std::size_t j = i; j < _spokeBytes.size(); ++j) {
      if (_spokeBytes[j] != bytes) continue;
      _spokeBytes[j] = -1;
      const DeathWaveRay& r = _rays[j];
      // A spoke runs along its ray.
      const Vector2 d = _dirs[j];
      _ends.push_back(c + d * std::max(0.0, r.progress - r.bandWidth));
      _ends.push_back(c + d * std::min(r.progress, r.length));
    }
    canvas.drawLines(_ends, fxdraw::strokeRgb(p.spokeRed, p.spokeGreen, p.spokeBlue, bytes / 255.0, 1));
  }
  // Swaps the top byte and keeps the colour: 0xFF690040 at 0.14 becomes 0x24690040.
  const auto withAlpha = [](std::uint32_t argb, double a) {
    return (argb & 0xFFFFFF) | (static_cast<std::uint32_t>(std::clamp(std::round(a * 255), 0.0, 255.0)) << 24);
  };
  if (_elapsed > 0) {
    drawBandWedges(canvas, {withAlpha(p.band, 0.14), withAlpha(p.firstFront, 0.7), 1, 2.2, 0.88, true, true, false});
  }
  if (_elapsed > 0.12) {
    // The second band starts later and runs at 0.85 of the reach, inside the first.
    drawBandWedges(canvas,
                   {withAlpha(p.band, 0.14), withAlpha(p.secondFront, 0.45), 0.85, 1.4, 0.82, true, true, false});
  }
  // Only the crest lines are drawn in this pass, so the band colour can be 0 and the front colour
  // carries the crest.
  drawBandWedges(canvas, {0, withAlpha(p.crest, 0.28), 1, 1, 1, false, false, true});
}

// ---- Death wave impact.

std::int64_t DeathWaveImpactEffect::seedFor(const Creature& creature, double distance) {
  // A distance that isn't finite counts as 0 and the rest are clamped, so llround gets a value it
  // can represent. The same creature at the same rounded distance gets the same seed, and so the
  // same shards.
  const double d = std::isfinite(distance) ? std::clamp(distance, -1e9, 1e9) : 0.0;
  return static_cast<std::int64_t>(effectIdentityOf(creature) ^ static_cast<std::uint64_t>(std::llround(d)));
}

DeathWaveImpactEffect::DeathWaveImpactEffect(std::int64_t seed, Vector2 at)
    : PlacedEffect(at, 51.2, EffectAnchor::centre, kPriority), _seed(seed) {
  // All the randomness is spent here, so paint gives the same picture for the same state. The
  // order of the draws is part of the look: adding or moving one changes the shards for every
  // seed.
  EffectRandom random(static_cast<std::uint64_t>(seed));
  _shards.reserve(13);
  for (int i = 0; i < 13; ++i) {
    Shard s;
    s.angle = 2 * kSpellWavesPi * random.nextDouble();
    // From 8.8 up to 17.6 pixels.
    s.reach = (0.55 + 0.55 * random.nextDouble()) * 16;
    s.angularSpeed = 1.8 + 2.4 * random.nextDouble();
    s.size = 1.4 + 1.8 * random.nextDouble();
    s.delay = 0.12 * random.nextDouble();
    s.phase = 2 * kSpellWavesPi * random.nextDouble();
    _shards.push_back(s);
  }
}

void DeathWaveImpactEffect::update(double dt) {
  if (ended()) return;
  tick(dt);
  if (_elapsed >= kSeconds) {
    end();
    return;
  }
  if (!(dt > 0)) return;
  for (Shard& s : _shards) s.angle += s.angularSpeed * dt;
}

void DeathWaveImpactEffect::paint(engine::Canvas& canvas) {
  const double T = _elapsed;
  const Vector2 c = centreOfBox();
  // The clocks of the whole picture: a runs over the full life, d rises in the first 0.16 s, e
  // falls to 0 by 0.22 s, and f goes from 0.12 s to 0.8 s.
  const double a = effectClamp01(T / kSeconds);
  const double d = effectClamp01(T / 0.16);
  const double e = effectClamp01(1 - T / 0.22);
  const double f = effectClamp01((T - 0.12) / 0.68);
  // Stays 0 until 72% of the life has passed, then climbs to 1. Parts scaled by (1 - g) are
  // therefore gone when the effect ends.
  const double g = effectClamp01((a - 0.72) / 0.28);
  const double s = std::sin(16 * T);
  // Shadow.
  canvas.drawCircle(c, (0.5 * d + 0.18) * 16, fxdraw::fill(0xCC160018, 0.68 * (1 - 0.55 * a)));
  // Flash: a disc cut from a radial fall-off of 6.72 px (white-pink, pink,
  // then a dark rim at nothing), laid as rings from the rim in; the disc
  // never reaches the rim, so only the rings inside it are drawn.
  if (e > 0) {
    const double r = (0.26 * d + 0.12) * 16;
    constexpr double kGradient = 6.72;
    constexpr int kRings = 4;
    const std::vector<fxdraw::RadialStop> stops = {{0, 0xFFE8F5, 0.95 * e}, {0.5, 0xFF5EAC, 0.7 * e}, {1, 0x6C0048, 0}};
    double below = 0;
    for (int k = kRings; k >= 1; --k) {
      // Skips rings whose inner edge lies outside the disc. At the start r is 1.92, so only rings
      // 2 and 1, with inner edges at 1.68 and 0, are drawn.
      if (r <= kGradient * (k - 1) / kRings) continue;
      const fxdraw::RadialStop here = fxdraw::radialAt(stops, (k - 0.5) / kRings);
      // The discs lie over each other, so each adds only what is lacking: with 0.5 below and a
      // target of 0.8 it is drawn at 0.6, since 0.5 + 0.6 * 0.5 = 0.8.
      const double target = std::clamp(here.alpha, 0.0, 1.0);
      // What this disc adds over the rings under it to reach its strength.
      const double alpha = target > below && below < 1 ? 1 - (1 - target) / (1 - below) : 0.0;
      below = std::max(below, target);
      if (alpha <= 0.004) continue;
      canvas.drawCircle(c, std::min(r, kGradient * k / kRings), fxdraw::fill(0xFF000000u | here.rgb, alpha));
    }
  }
  // Wisp.
  {
    const double v = (0.5 * f + 0.48) * 16;
    const double alpha = (0.58 - 0.26 * f) * (1 - g);
    if (alpha > 0.01) {
      fxdraw::drawOval(canvas, c + Vector2(0, 1.28), 0.66 * v, 2 * v,
                       fxdraw::stroke(0xFFFF8FC6, alpha, 1.2 + 0.7 * (0.5 * s + 0.5)), _scratch);
      // Two arcs half a turn apart, turning together. Each sweeps a little over half a turn, so
      // their ends overlap and leave no gap.
      fxdraw::strokeArc(canvas, c, 0.8 * v, -3.4 * T, 1.18 * kSpellWavesPi, fxdraw::stroke(0xFFFF8FC6, alpha, 1.8),
                        _scratch);
      fxdraw::strokeArc(canvas, c, 0.8 * v, kSpellWavesPi - 3.4 * T, 1.18 * kSpellWavesPi,
                        fxdraw::stroke(0xFFFF8FC6, alpha, 1), _scratch);
    }
  }
  const auto ring = [&](double radius, double strength, double width) {
    if (strength <= 0) return;
    canvas.drawCircle(c, radius, fxdraw::stroke(0xFFFFB0D0, 0.85 * strength, width));
    canvas.drawCircle(c, 0.82 * radius, fxdraw::stroke(0xFF8E005B, 0.48 * strength, 0.65 * width));
  };
  ring((0.95 * d + 0.18) * 16, 0.9 * (1 - d), 2.8);
  if (T > 0.08) {
    const double k = effectClamp01((T - 0.08) / 0.62);
    // At its widest this ring has a radius of 23.68 pixels, just inside half the 51.2 box; a
    // larger factor would carry it over the edge.
    ring((1.18 * k + 0.3) * 16, 0.55 * (1 - k), 1.4);
  }
  // Spikes.
  if (const double q = (T - 0.035) / 0.3; q > 0) {
    const double qq = effectClamp01(q);
    const engine::Paint spike = fxdraw::fillRgb(255, 184, 216, 0.58 * (1 - 0.7 * qq) * (1 - g));
    for (int i = 0; i < 8; ++i) {
      // Spikes stand 45 degrees apart, each nudged by up to 0.12 radians. The nudge depends on the
      // seed and not on time, so they don't jitter between frames.
      const double phi = i * kSpellWavesPi / 4 + 0.12 * std::sin(static_cast<double>(_seed) + i);
      const double delta = 0.12 + 0.1 * (1 - qq);
      const double base = (0.22 * qq + 0.16) * 16;
      const double tip = (0.72 * qq + 0.38) * 16;
      _scratch = {c + Vector2(std::cos(phi - delta), std::sin(phi - delta)) * base,
                  c + Vector2(std::cos(phi), std::sin(phi)) * tip,
                  c + Vector2(std::cos(phi + delta), std::sin(phi + delta)) * base};
      canvas.drawPolygon(_scratch, spike);
    }
  }
  // Shards.
  for (const Shard& sh : _shards) {
    // Each shard runs on its own clock, 0 until its delay is over and 1 at the end of the effect,
    // so late shards move faster and all finish together.
    const double p = effectClamp01((T - sh.delay) / (kSeconds - sh.delay));
    if (p <= 0) continue;
    const double dir = sh.angle + sh.phase;
    const double r = sh.reach * (0.18 + 0.92 * p);
    // The path is flattened to 0.62 of its height and lifted as the shard ages, so the shards
    // drift upwards. The longest reach, 17.6, ends at 19.36 pixels out.
    const Vector2 at = c + Vector2(std::cos(dir) * r, 0.62 * std::sin(dir) * r - 5.12 * p);
    const double alpha = (1 - p) * (1 - g);
    if (alpha <= 0) continue;
    const double size = sh.size * (1 - 0.35 * p);
    // A triangle pointing along the shard's way: a long nose, one corner to the side and a short
    // tail behind.
    _scratch = {at + Vector2(std::cos(dir), std::sin(dir)) * (1.8 * size),
                at + Vector2(std::cos(dir + 1.65), std::sin(dir + 1.65)) * size,
                at + Vector2(std::cos(dir + kSpellWavesPi), std::sin(dir + kSpellWavesPi)) * (0.55 * size)};
    canvas.drawPolygon(_scratch, fxdraw::fill(0xFFFF78B8, alpha));
    canvas.drawCircle(at, 0.45 * size, fxdraw::fill(0xFFFFE8F4, alpha));
  }
  // The skull, for the first instant.
  if (e > 0.01) {
    const engine::Paint line = fxdraw::stroke(0xFFFFF1F8, 0.9 * e, 1.1);
    fxdraw::drawOval(canvas, c + Vector2(0, -1), 3.52, 4, line, _scratch);
    canvas.drawCircle(c + Vector2(-0.96, -1), 1.1, line);
    canvas.drawCircle(c + Vector2(0.96, -1), 1.1, line);
    const std::array<Vector2, 2> jaw = {c + Vector2(-0.88, 1.44), c + Vector2(0.88, 1.44)};
    canvas.drawLines(jaw, line);
  }
}

}  // namespace quill::client
