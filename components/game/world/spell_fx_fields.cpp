// The spell effects that lie on the floor: fields of fire, frost, drain and
// vines, their lights and tile marks, the traps, and the ground layer they
// are drawn on under the actors.
#include "components/game/world/spell_playback.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "components/game/character/hero_channels.h"
#include "components/game/effects/spell_effects.h"
#include "components/game/effects/wild_growth_thorns.h"
#include "components/game/lighting/atmosphere_layers.h"
#include "components/game/lighting/glow_fx.h"
#include "components/game/lighting/light_moods.h"
#include "components/game/world/spell_playback_internal.h"
#include "engine/rendering/canvas.h"

namespace quill::client {

namespace {

std::shared_ptr<FieldGlowFx> fieldGlowFor(Vector2 centre, SpellFxLayer::FieldLook look, int radiusTiles, double delay,
                                          double seconds) {
  using Look = SpellFxLayer::FieldLook;
  const double r = radiusTiles + 0.5;
  switch (look) {
    case Look::scorch:
      return FieldGlowFx::spawnIfEnhanced(centre, FieldStyle::fire, GlowPalette::fire, r, delay, seconds);
    case Look::pillar:
      // The pillar's column of flame goes up as its ring erupts.
      BlastGlowFx::spawnIfEnhanced(centre, DamageElement::fire, 16 * r, std::nullopt, BlastShape::column,
                                   delay + SpellFxLayer::kPillarEruptSeconds);
      return FieldGlowFx::spawnIfEnhanced(centre, FieldStyle::fire, GlowPalette::fire, r, delay, seconds);
    case Look::frost:
      return FieldGlowFx::spawnIfEnhanced(centre, FieldStyle::frost, GlowPalette::ice, r, delay, seconds);
    case Look::drain:
      return FieldGlowFx::spawnIfEnhanced(centre, FieldStyle::portal, GlowPalette::death, r, delay, seconds);
    case Look::vines:
    case Look::wall:
    case Look::growth:
      break;
  }
  return nullptr;
}

}  // namespace

void SpellFxLayer::field(Vector2 centre, int radiusTiles, FieldLook look, double seconds, double delay) {
  add(fieldRecord(centre, radiusTiles, look, seconds, delay));
}

SpellFxLayer::Effect SpellFxLayer::fieldRecord(Vector2 centre, int radiusTiles, FieldLook look, double seconds,
                                               double delay) {
  static constexpr std::uint32_t kOuter[] = {0xFFFF6A1E, 0xFF4A7CFF, 0xFF9AD8FF, 0xFFFF8A20,
                                             0xFF5CB85A, 0xFF7A5AA8, 0xFF5D4037};
  static constexpr std::uint32_t kInner[] = {0xFFFFD27A, 0xFFB8CCFF, 0xFFE8F8FF, 0xFFFFE0A0,
                                             0xFFC5E1A5, 0xFFD8C8F0, 0xFF8BC34A};
  const auto i = static_cast<std::size_t>(look);
  // The pillar is an eruption, over in a moment whatever its spell lasts.
  if (look == FieldLook::pillar) seconds = kPillarSeconds;
  Effect effect{.kind = Kind::field,
                .centre = centre,
                .radius = (radiusTiles + 0.5) * 16,
                .argb = kOuter[i],
                .innerArgb = kInner[i],
                .seconds = seconds,
                .delay = delay,
                .look = look,
                .radiusTiles = radiusTiles};
  // In the enhanced lighting the ground glows with the field while it lasts.
  effect.glow = fieldGlowFor(centre, look, radiusTiles, delay, seconds);
  return effect;
}

// The lights a field lays while it stands on the shown floor: plain lights
// that cut the darkness and, on the enhanced lighting's grid, a shaped light
// of a core and rings standing in for the first of them.
struct FieldLights {
  std::weak_ptr<Sfx> compositor;
  std::vector<std::shared_ptr<LightEffect>> lights;
  std::shared_ptr<ShapedLight> shape;
  // How strongly the shape shines, written as the field fades.
  std::shared_ptr<double> strength = std::make_shared<double>(1.0);
  // A vine's light is lit as it grows; the pillar's lights at its eruption.
  std::vector<std::size_t> vineLight;
  bool erupted = false;

  FieldLights() = default;
  FieldLights(const FieldLights&) = delete;
  FieldLights& operator=(const FieldLights&) = delete;
  ~FieldLights() {
    if (const std::shared_ptr<Sfx> sfx = compositor.lock()) {
      for (const std::shared_ptr<LightEffect>& light : lights) sfx->removeLightSource(light);
    }
    if (shape != nullptr) {
      if (EnhancedLightingLayer* layer = EnhancedLightingLayer::current()) layer->removeShapedLight(shape);
    }
  }
  // A light centred on a world point.
  LightEffect& light(Vector2 centre, double radiusTiles, std::uint32_t argb) {
    auto made = std::make_shared<LightEffect>();
    made->position = Vector2(centre.x - 8, centre.y - 8);
    made->radius = radiusTiles;
    made->baseColor = argb;
    made->hue = true;
    if (const std::shared_ptr<Sfx> sfx = compositor.lock()) sfx->addLight(made);
    lights.push_back(std::move(made));
    return *lights.back();
  }
  // Laid on the grid of the enhanced lighting shown now, if there is one.
  void lay(ShapedLight s, Vector2 centre) {
    EnhancedLightingLayer* layer = EnhancedLightingLayer::current();
    if (layer == nullptr) return;
    s.center = [centre] { return centre; };
    s.strength = [kept = std::weak_ptr<double>(strength)] {
      const std::shared_ptr<double> v = kept.lock();
      return v != nullptr ? *v : 0.0;
    };
    shape = std::make_shared<ShapedLight>(std::move(s));
    layer->registerShapedLight(shape);
  }
};

// The tiles a wall or thorns barred in the client's obstacle grid, freed
// when the field goes unless something else was written there meanwhile.
// A grid made anew (another floor shown) holds none of them.
struct TileMarks {
  std::weak_ptr<ClientObstacleGrid> grid;
  std::int32_t mark = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> tiles;

  TileMarks() = default;
  TileMarks(const TileMarks&) = delete;
  TileMarks& operator=(const TileMarks&) = delete;
  ~TileMarks() {
    const std::shared_ptr<ClientObstacleGrid> g = grid.lock();
    if (g == nullptr) return;
    for (const auto& [x, y] : tiles) {
      if (g->layer.tryValueAt(x, y) == mark) g->layer.writeAt(x, y, 0);
    }
  }
};

namespace {

// A scorching, draining or frozen field stands at full strength until the
// last eighth of its time, then fades out.
double groundFieldOpacity(double age, double seconds) {
  const double p = std::clamp(age / std::max(seconds, 1e-6), 0.0, 1.0);
  return p <= 0.88 ? 1.0 : std::max(0.0, 1.0 - (p - 0.88) / 0.12);
}

constexpr std::int64_t kScorchingEarthSpell = 9055;
constexpr std::int64_t kManaDrainSpell = 9056;
constexpr std::int64_t kFrozenGroundSpell = 9061;

// The light of a scorching, draining and frozen field.
std::uint32_t tickingFieldLight(SpellFxLayer::FieldLook look) {
  using Look = SpellFxLayer::FieldLook;
  return look == Look::drain ? 0x697828B4 : look == Look::frost ? 0x7332A5FF : 0x69D7281C;
}

bool isTickingField(SpellFxLayer::FieldLook look) {
  using Look = SpellFxLayer::FieldLook;
  return look == Look::scorch || look == Look::drain || look == Look::frost;
}

std::uint32_t withAlphaScaled(std::uint32_t argb, double strength) {
  const double alpha = static_cast<double>(argb >> 24) * std::clamp(strength, 0.0, 1.0);
  return (static_cast<std::uint32_t>(std::lround(alpha)) << 24) | (argb & 0x00FFFFFFu);
}

// The uniform numbers a patch of vines is drawn from, seeded by its centre
// tile so that two casts on one place grow the same patch.
class VineSeed {
 public:
  explicit VineSeed(std::uint64_t seed) : _state(seed) {}
  double next() {
    _state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = _state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t _state;
};

// How strong a vine patch's light is: whole until the last tenth of the
// field's time, then fading out (wild growth's over its last eighth).
double vineLightStrength(const SpellFxLayer::Effect& e) {
  const double p = std::clamp(e.age / std::max(e.seconds, 1e-6), 0.0, 1.0);
  const double last = e.look == SpellFxLayer::FieldLook::growth ? 0.88 : 0.9;
  return p <= last ? 1.0 : std::max(0.0, 1.0 - (p - last) / (1 - last));
}

// A vine's light at `age` of its field, as strong as the patch's light is
// now: its alpha breathing between 0.7 and 1 of that on the vine's phase.
std::uint32_t vineLightBreath(double strength, double age, double phase) {
  return withAlphaScaled(0x2A46AF37, strength * (0.85 + 0.15 * std::sin(2.2 * age + phase)));
}

Vector2 tileCentreOf(Vector2 point) {
  return Vector2((std::floor(point.x / 16) + 0.5) * 16, (std::floor(point.y / 16) + 0.5) * 16);
}

}  // namespace

template <typename Visit>
void SpellFxLayer::forEachField(Visit&& visit) {
  for (Effect& e : _effects) {
    if (e.kind == Kind::field) visit(e);
  }
  for (const std::weak_ptr<Effect>& placed : _placed) {
    if (const std::shared_ptr<Effect> e = placed.lock()) visit(*e);
  }
}

template <typename Visit>
void SpellFxLayer::forEachField(Visit&& visit) const {
  for (const Effect& e : _effects) {
    if (e.kind == Kind::field) visit(e);
  }
  for (const std::weak_ptr<Effect>& placed : _placed) {
    if (const std::shared_ptr<const Effect> e = placed.lock()) visit(*e);
  }
}

void SpellFxLayer::layField(Effect& e) {
  rootField(e, _obstacles ? _obstacles() : nullptr);
  if (e.age >= e.seconds) return;
  lightField(e);
}

void SpellFxLayer::stepField(Effect& e, double dt, bool shown) {
  if (e.delay > 0) {
    e.delay = std::max(0.0, e.delay - dt);
    // Landed on a floor not shown, it takes root on open ground and stays dark.
    if (e.delay <= 0 && shown) layField(e);
    if (e.delay <= 0 && !shown) rootField(e, nullptr);
    return;
  }
  e.age += dt;
  // A hit's flash on a vine dies away in a third of a second.
  for (Effect::Vine& v : e.vines) v.flash = std::clamp(v.flash - 3 * dt, 0.0, 1.0);
  if (e.lit) stepFieldLights(e);
}

void SpellFxLayer::rootField(Effect& e, const std::shared_ptr<ClientObstacleGrid>& grid) {
  if (e.rooted) return;
  e.rooted = true;
  const auto cx = static_cast<std::int32_t>(std::floor(e.centre.x / 16));
  const auto cy = static_cast<std::int32_t>(std::floor(e.centre.y / 16));
  // Without a grid (no floor shown) every tile is taken as free.
  const auto valueAt = [&grid](std::int32_t x, std::int32_t y) -> std::optional<std::int32_t> {
    return grid != nullptr ? grid->layer.tryValueAt(x, y) : std::optional<std::int32_t>(0);
  };
  const auto isFree = [](std::optional<std::int32_t> v) { return v && (*v == 0 || *v == -1); };
  if (e.look == FieldLook::wall) {
    // The wall rises only on a free tile; on a wall, another wall or off
    // the map it goes at once. A tile open by nature stays as it is.
    const std::optional<std::int32_t> v = valueAt(cx, cy);
    if (!isFree(v)) {
      e.age = e.seconds;
      return;
    }
    if (grid != nullptr && *v == 0) {
      grid->layer.writeAt(cx, cy, kWallMark);
      e.marks = std::make_shared<TileMarks>();
      e.marks->grid = grid;
      e.marks->mark = kWallMark;
      e.marks->tiles.emplace_back(cx, cy);
    }
    return;
  }
  if (e.look != FieldLook::vines && e.look != FieldLook::growth) return;
  const bool growth = e.look == FieldLook::growth;
  const auto seed = growth ? static_cast<std::uint64_t>(std::int64_t{cx} * 92837111) ^
                                 static_cast<std::uint64_t>(std::int64_t{cy} * 689287499)
                           : static_cast<std::uint64_t>(std::int64_t{cx} * 73856093) ^
                                 static_cast<std::uint64_t>(std::int64_t{cy} * 19349663);
  VineSeed random(seed);
  const int r = e.radiusTiles;
  e.vines.clear();
  e.thorns = growth ? std::make_shared<WildGrowthPatch>() : nullptr;
  e.vines.reserve(static_cast<std::size_t>((2 * r + 1) * (2 * r + 1)));
  for (std::int32_t dy = -r; dy <= r; ++dy) {
    for (std::int32_t dx = -r; dx <= r; ++dx) {
      const std::int32_t x = cx + dx;
      const std::int32_t y = cy + dy;
      // A blocked tile grows nothing and takes no numbers from the seed.
      const std::optional<std::int32_t> v = valueAt(x, y);
      if (!isFree(v)) continue;
      if (growth && grid != nullptr && *v == 0) {
        // Thorns bar the tiles they grow on; a second patch over the first
        // finds them barred and grows round them.
        grid->layer.writeAt(x, y, kGrowthMark);
        if (e.marks == nullptr) {
          e.marks = std::make_shared<TileMarks>();
          e.marks->grid = grid;
          e.marks->mark = kGrowthMark;
        }
        e.marks->tiles.emplace_back(x, y);
      }
      Effect::Vine vine{.x = x, .y = y};
      vine.phase = random.next() * 2 * std::numbers::pi;
      vine.delay = random.next() * (growth ? 0.22 : 0.35);
      if (growth) {
        const int variant = std::min(3, static_cast<int>(random.next() * 4));
        e.thorns->add(WildGrowthTile{.x = x, .y = y, .phase = vine.phase, .delay = vine.delay, .variant = variant});
      }
      // The stem is a spiral of 2.2 turns whose lean grows to 4.48 pixels.
      constexpr double kTurn = 2.2 * 2 * std::numbers::pi;
      for (std::size_t i = 0; i < vine.lean.size(); ++i) {
        const double t = static_cast<double>(i) / 28.0;
        vine.lean[i] = static_cast<float>(4.48 * t * std::cos(kTurn * t + vine.phase));
      }
      for (std::size_t k = 0; k < vine.leafSin.size(); ++k) {
        const double t = kTurn * static_cast<double>(4 * (k + 1)) / 28.0 + vine.phase;
        vine.leafSin[k] = static_cast<float>(std::sin(t));
        vine.leafCos[k] = static_cast<float>(std::cos(t));
      }
      e.vines.push_back(vine);
    }
  }
}

void SpellFxLayer::lightField(Effect& e) {
  if (_lights == nullptr || e.lit != nullptr) return;
  const std::shared_ptr<Sfx> compositor = _lights->compositor();
  if (compositor == nullptr && EnhancedLightingLayer::current() == nullptr) return;
  auto lit = std::make_shared<FieldLights>();
  lit->compositor = compositor;
  const Vector2 centre = tileCentreOf(e.centre);
  const double r = e.radiusTiles;
  switch (e.look) {
    case FieldLook::scorch:
    case FieldLook::drain:
    case FieldLook::frost: {
      // Its own light over the square, and on the grid a core and two
      // rings turning against each other in its colour.
      const std::uint32_t argb = tickingFieldLight(e.look);
      lit->light(centre, r + 0.8, argb);
      const std::uint32_t k = argb | 0xFF000000u;
      ShapedLight shape{.rings = {LightRing{.radius = 0.45 * r,
                                            .argb = hueShiftArgb(k, 10),
                                            .count = 8,
                                            .lightRadius = 1.3,
                                            .intensity = 0.55,
                                            .sparkRate = 6,
                                            .spin = 0.5},
                                  LightRing{.radius = r + 0.3,
                                            .argb = hueShiftArgb(k, -8),
                                            .count = 14,
                                            .lightRadius = 1.4,
                                            .intensity = 0.5,
                                            .sparkRate = 10,
                                            .spin = -0.25}},
                        .coreRadius = 1.2,
                        .coreArgb = hueShiftArgb(k, 18),
                        .coreIntensity = 0.9,
                        .replaces = lit->lights.front()};
      lit->lay(std::move(shape), centre);
      break;
    }
    case FieldLook::vines:
      // Each vine lights its tile as it grows (in the steps); a faint
      // ring of green lights turns slowly round the patch.
      lit->lay(ShapedLight{.rings = {LightRing{.radius = r + 0.3,
                                               .argb = 0xFF58B048,
                                               .count = 12,
                                               .lightRadius = 1.1,
                                               .intensity = 0.35,
                                               .sparkRate = 2,
                                               .spin = -0.1}},
                           .coreArgb = 0xFFFFFFFF,
                           .coreIntensity = 1.0},
               centre);
      break;
    case FieldLook::growth: {
      lit->light(centre, r + 0.8, 0x2A583A20);
      lit->lay(ShapedLight{.rings = {LightRing{.radius = r + 0.4,
                                               .argb = 0xFF70D040,
                                               .count = 12,
                                               .lightRadius = 1.3,
                                               .intensity = 0.45,
                                               .sparkRate = 5,
                                               .spin = 0.15}},
                           .coreRadius = 1,
                           .coreArgb = 0xFF9AE060,
                           .coreIntensity = 0.5,
                           .replaces = lit->lights.front()},
               centre);
      break;
    }
    case FieldLook::pillar:
      // Lit at its eruption (in the steps).
      break;
    case FieldLook::wall:
      return;
  }
  e.lit = std::move(lit);
  stepFieldLights(e);
}

void SpellFxLayer::stepFieldLights(Effect& e) {
  FieldLights& lit = *e.lit;
  switch (e.look) {
    case FieldLook::scorch:
    case FieldLook::drain:
    case FieldLook::frost: {
      // The light fades with the field, its colour changed in place.
      const double opacity = groundFieldOpacity(e.age, e.seconds);
      *lit.strength = opacity;
      const std::uint32_t argb = withAlphaScaled(tickingFieldLight(e.look), opacity);
      if (!lit.lights.empty() && lit.lights.front()->baseColor != argb) lit.lights.front()->baseColor = argb;
      break;
    }
    case FieldLook::vines: {
      const double strength = vineLightStrength(e);
      const std::uint32_t argb = withAlphaScaled(0x2A46AF37, strength);
      constexpr std::size_t kUnlit = std::numeric_limits<std::size_t>::max();
      lit.vineLight.resize(e.vines.size(), kUnlit);
      for (std::size_t i = 0; i < e.vines.size(); ++i) {
        const Effect::Vine& v = e.vines[i];
        if (lit.vineLight[i] == kUnlit && e.age > v.delay) {
          lit.vineLight[i] = lit.lights.size();
          LightEffect& lamp = lit.light(Vector2(v.x * 16.0 + 8, v.y * 16.0 + 8), 0.7, argb);
          lamp.coreStop = 0.3;
        }
      }
      // Each vine's tint breathes on its own phase, between 0.7 and the
      // whole of the patch's light; the hole it cuts holds its strength.
      // Kept to the colour's alpha byte, a light changes (and the
      // darkness's picture with it) only when its tint moves by a level.
      for (std::size_t i = 0; i < e.vines.size() && i < lit.vineLight.size(); ++i) {
        if (lit.vineLight[i] == kUnlit || lit.vineLight[i] >= lit.lights.size()) continue;
        LightEffect& l = *lit.lights[lit.vineLight[i]];
        const std::uint32_t breathing = vineLightBreath(strength, e.age, e.vines[i].phase);
        if (l.baseColor != breathing) l.baseColor = breathing;
        l.intensity = strength > 0 ? 1.0 : 0.0;
      }
      break;
    }
    case FieldLook::growth: {
      const double strength = vineLightStrength(e);
      *lit.strength = strength;
      const std::uint32_t argb = withAlphaScaled(0x2A583A20, strength);
      for (const std::shared_ptr<LightEffect>& l : lit.lights) {
        if (l->baseColor != argb) l->baseColor = argb;
        l->intensity = strength > 0 ? 1.0 : 0.0;
      }
      break;
    }
    case FieldLook::pillar: {
      if (lit.erupted || e.age < kPillarEruptSeconds) break;
      // At the eruption the column lights the ground about it at full
      // strength until the pillar is over.
      lit.erupted = true;
      const Vector2 centre = tileCentreOf(e.centre);
      const double r = e.radiusTiles;
      constexpr std::uint32_t kFlame = 0xFFFF8228;
      lit.light(centre, r + 1.5, 0x96FF8228);
      lit.lay(ShapedLight{.rings = {LightRing{.radius = 0.8 * r + 0.2,
                                              .argb = kFlame,
                                              .count = 10,
                                              .lightRadius = 1.2,
                                              .intensity = 0.5,
                                              .sparkRate = 16,
                                              .spin = 0.8}},
                          .coreRadius = 1 + r,
                          .coreArgb = hueShiftArgb(kFlame, 14),
                          .coreIntensity = 1.1,
                          .replaces = lit.lights.back()},
              centre);
      break;
    }
    case FieldLook::wall:
      break;
  }
}

void SpellFxLayer::casterField(Vector2 centre, int radiusTiles, FieldLook look, double seconds, std::string caster,
                               std::function<std::optional<Vector2>()> casterCentre) {
  if (!finite(centre) || !std::isfinite(seconds)) return;
  if (!caster.empty() && isTickingField(look)) {
    // A caster keeps one such field: the one laid before goes now.
    forEachField([&caster](Effect& e) {
      if (e.caster != caster || !isTickingField(e.look) || e.age >= e.seconds) return;
      e.age = e.seconds;
      e.delay = 0;
      e.lit.reset();
      e.glow.reset();
    });
  }
  Effect laid = fieldRecord(centre, radiusTiles, look, seconds, 0);
  laid.caster = std::move(caster);
  laid.casterCentre = std::move(casterCentre);
  add(std::move(laid));
}

void SpellFxLayer::vineHit(Vector2 position) {
  if (!finite(position)) return;
  const auto x = static_cast<std::int32_t>(std::floor(position.x / 16));
  const auto y = static_cast<std::int32_t>(std::floor(position.y / 16));
  forEachField([x, y](Effect& e) {
    if (e.look != FieldLook::vines || e.delay > 0 || e.age >= e.seconds) return;
    const auto it = std::find_if(e.vines.begin(), e.vines.end(),
                                 [x, y](const Effect::Vine& v) { return v.x == x && v.y == y; });
    if (it != e.vines.end()) it->flash = 1.0;
  });
}

const SpellFxLayer::Effect* SpellFxLayer::manaDrainFieldAt(Vector2 point) const {
  const Effect* nearest = nullptr;
  double best = std::numeric_limits<double>::infinity();
  forEachField([&](const Effect& e) {
    if (e.look != FieldLook::drain || e.delay > 0 || e.age >= e.seconds) return;
    const double d = distance(tileCentreOf(e.centre), point);
    // A later field must be strictly nearer to take an earlier one's place.
    if (d <= (e.radiusTiles + 0.6) * 16 && d < best) {
      best = d;
      nearest = &e;
    }
  });
  return nearest;
}

bool SpellFxLayer::tickBurst(std::int64_t damage, std::optional<std::int64_t> spellId, std::optional<Vector2> point) {
  if (damage <= 0 || !spellId || !point || !finite(*point)) return false;
  if (*spellId != kScorchingEarthSpell && *spellId != kManaDrainSpell && *spellId != kFrozenGroundSpell) return false;
  const bool drain = *spellId == kManaDrainSpell;
  if (EnhancedLightingLayer::enhancedActive()) {
    if (drain) {
      // The drained mana flies off to the drain's caster (or its field's
      // middle once the caster is not seen); outside any drain, nowhere.
      const Effect* field = manaDrainFieldAt(*point);
      std::function<std::optional<Vector2>()> target = [] { return std::optional<Vector2>(); };
      if (field != nullptr) {
        target = [home = field->casterCentre, middle = tileCentreOf(field->centre)]() -> std::optional<Vector2> {
          if (home) {
            if (const std::optional<Vector2> at = home()) return at;
          }
          return middle;
        };
      }
      EnhancedLightingLayer::current()->addGlowFx(std::make_shared<ManaSparklesFx>(
          field != nullptr ? field->caster : std::string(), std::move(target), point->x, point->y));
      return true;
    }
    const DamageElement element = *spellId == kFrozenGroundSpell ? DamageElement::ice : DamageElement::fire;
    if (BlastGlowFx::spawnIfEnhanced(*point, element, 7, std::nullopt, BlastShape::puff)) return true;
  }
  const std::uint32_t dark = drain ? 0xFF690040 : *spellId == kFrozenGroundSpell ? 0xFF1976D2 : 0xFF8C1A14;
  const std::uint32_t bright = drain ? 0xFFFFB0D0 : *spellId == kFrozenGroundSpell ? 0xFFB8F1FF : 0xFFE84838;
  burst(*point, 7, dark, bright, 0.22, 6);
  if (drain) {
    add(Effect{.kind = Kind::waveImpact,
               .centre = *point,
               .radius = 25.6,
               .argb = 0xFF690040,
               .innerArgb = 0xFFFFB0D0,
               .seconds = DeathWaveImpactEffect::kSeconds,
               .seed = std::lround(point->x) ^ std::lround(point->y) ^ damage});
  }
  return true;
}

namespace {

constexpr int kStripFrames = 6;

// Frame `index` of a one-row strip of w x h cells, wrapping round the
// cells there are (at most six); none when the picture holds no whole cell.
std::optional<engine::Rect> stripFrame(const engine::Image& image, double w, double h, std::int64_t index) {
  const auto cells = std::min<std::int64_t>(kStripFrames, static_cast<std::int64_t>(image.width() / w));
  if (cells <= 0 || image.height() < h || index < 0) return std::nullopt;
  return engine::Rect::fromLTWH(static_cast<double>(index % cells) * w, 0, w, h);
}

}  // namespace

const engine::Image* SpellFxLayer::sheet(const char* path) const {
  if (!_images) return nullptr;
  if (const auto it = _sheets.find(path); it != _sheets.end()) return it->second.get();
  // Not loaded yet (the cache loads it on the first ask): asked again next frame.
  std::shared_ptr<engine::Image> image = _images(path);
  if (image == nullptr) return nullptr;
  return _sheets.emplace(path, std::move(image)).first->second.get();
}

bool SpellFxLayer::renderSheetField(engine::Canvas& canvas, const Effect& e) const {
  const double cx = std::floor(e.centre.x / 16);
  const double cy = std::floor(e.centre.y / 16);
  const double side = (2.0 * e.radiusTiles + 1) * 16;
  const engine::Rect square = engine::Rect::fromLTWH((cx - e.radiusTiles) * 16, (cy - e.radiusTiles) * 16, side, side);
  // One picture a field, hard-edged like the rest of the pixel art.
  Paint paint;
  paint.isAntiAlias = false;
  paint.filterQuality = engine::FilterQuality::none;
  const auto drawFrame = [&](const engine::Image& image, const engine::Rect& src, const engine::Rect& dst,
                             double opacity) {
    if (opacity <= 0) return;
    paint.color = Color::white().withAlpha(std::min(1.0, opacity));
    canvas.drawImageRect(image, src, dst, paint);
  };
  switch (e.look) {
    case FieldLook::scorch:
    case FieldLook::drain:
    case FieldLook::frost: {
      const bool frost = e.look == FieldLook::frost;
      const engine::Image* image =
          sheet(frost ? kFrostSheet : e.look == FieldLook::drain ? kDrainSheet : kScorchSheet);
      const double cell = frost ? 224 : 112;
      if (image == nullptr) return false;
      const auto src = stripFrame(*image, cell, cell, static_cast<std::int64_t>(std::floor(e.age / 0.12)));
      if (!src) return false;
      // The strip is stretched over the field's whole square.
      drawFrame(*image, *src, square, groundFieldOpacity(e.age, e.seconds));
      return true;
    }
    case FieldLook::wall: {
      const engine::Image* image = sheet(kWallSheet);
      if (image == nullptr) return false;
      const auto src = stripFrame(*image, 16, 16, static_cast<std::int64_t>(std::floor(e.age / 0.14)));
      if (!src) return false;
      // It rises out of its tile, stands, sinks back at the end and fades
      // over its last half second; what has not risen yet is under the ground.
      const double remaining = e.seconds - e.age;
      const double height =
          std::clamp(e.age < 0.28 ? e.age / 0.28 : remaining >= 0.42 ? 1.0 : remaining / 0.42, 0.0, 1.0);
      if (height <= 0) return true;
      const double fade = remaining >= 0.5 ? 1.0 : std::clamp(remaining / 0.5, 0.0, 1.0);
      const double offset = std::round((1 - height) * 16);
      if (offset >= 16) return true;
      drawFrame(*image, engine::Rect::fromLTWH(src->left, 0, 16, 16 - offset),
                engine::Rect::fromLTWH(cx * 16, cy * 16 + offset, 16, 16 - offset), fade);
      return true;
    }
    case FieldLook::pillar: {
      const engine::Image* ground = sheet(kScorchSheet);
      if (ground == nullptr) return false;
      // The ground flares from a third to full in the first 0.3 s and is
      // gone by 0.65 s, its embers running six times a loop at 0.05 s.
      const double flare = std::clamp(e.age < kPillarEruptSeconds ? 0.35 + 0.65 * e.age / kPillarEruptSeconds
                                                                  : 1 - (e.age - kPillarEruptSeconds) / 0.35,
                                      0.0, 1.0);
      if (const auto src = stripFrame(*ground, 112, 112, static_cast<std::int64_t>(std::floor(e.age / 0.05)))) {
        drawFrame(*ground, *src, square, flare);
      }
      return true;
    }
    case FieldLook::vines:
      renderVines(canvas, e);
      return true;
    case FieldLook::growth:
      if (e.thorns != nullptr) e.thorns->render(canvas, e.age);
      return true;
  }
  return false;
}

void SpellFxLayer::renderPillarColumn(engine::Canvas& canvas, const Effect& e) const {
  // The column bursts up from the lower edge of the centre tile once the
  // ground has flared, its six frames once through at 0.07 s, over the creatures.
  const double since = e.age - kPillarEruptSeconds;
  if (since < 0 || since >= kStripFrames * 0.07) return;
  const engine::Image* column = sheet(kPillarBurstSheet);
  if (column == nullptr) return;
  const auto src = stripFrame(*column, 64, 96, static_cast<std::int64_t>(std::floor(since / 0.07)));
  if (!src) return;
  const double w = 0.9 * (2.0 * e.radiusTiles + 1) * 16;
  const double h = 1.5 * w;
  const double x = (std::floor(e.centre.x / 16) + 0.5) * 16;
  const double y = (std::floor(e.centre.y / 16) + 0.5) * 16;
  Paint paint;
  paint.isAntiAlias = false;
  paint.filterQuality = engine::FilterQuality::none;
  paint.color = Color::white();
  canvas.drawImageRect(*column, *src, engine::Rect::fromLTWH(x - w / 2, y + 8 - h, w, h), paint);
}

void SpellFxLayer::renderTrapMarks(engine::Canvas& canvas) const {
  // The final traps' reticles: a ring of 0.22 of a tile about the trap
  // tile's centre and a cross through it.
  for (const auto& [caster, mark] : _traps) {
    Paint reticle;
    reticle.isAntiAlias = false;
    reticle.style = engine::PaintingStyle::stroke;
    reticle.strokeWidth = 1;
    reticle.color = Color::fromArgb32(0xFFD2D7E1).withAlpha(mark.alpha);
    const double r = 0.22 * 16;
    canvas.drawCircle(mark.centre, r, reticle);
    canvas.drawLine(mark.centre - Vector2(r, 0), mark.centre + Vector2(r, 0), reticle);
    canvas.drawLine(mark.centre - Vector2(0, r), mark.centre + Vector2(0, r), reticle);
  }
}

void SpellFxLayer::renderGround(engine::Canvas& canvas) const {
  renderTrapMarks(canvas);
  for (const Effect& e : _effects) {
    if (e.kind == Kind::field && e.delay <= 0 && !e.shownBy) renderField(canvas, e);
  }
}

namespace {

// The fields' ground, drawn in the map under the actors for the layer that owns them.
class SpellGroundLayer final : public engine::Component {
 public:
  explicit SpellGroundLayer(const SpellFxLayer* fx, std::int64_t priority) : engine::Component(priority), _fx(fx) {}
  void render(engine::Canvas& canvas) override {
    if (_fx != nullptr) _fx->renderGround(canvas);
  }
  void release() { _fx = nullptr; }

 private:
  const SpellFxLayer* _fx;
};

}  // namespace

std::shared_ptr<engine::Component> SpellFxLayer::ground(std::int64_t priority) {
  if (_ground == nullptr) _ground = std::make_shared<SpellGroundLayer>(this, priority);
  return _ground;
}

SpellFxLayer::~SpellFxLayer() {
  if (_ground != nullptr) static_cast<SpellGroundLayer&>(*_ground).release();
}

void SpellFxLayer::renderVines(engine::Canvas& canvas, const Effect& e) const {
  // One vine a free tile, each lashing up and sinking back on a 1.4 s
  // cycle from its own start (chosen as the field took root).
  const double fadeOut = std::clamp((e.seconds - e.age) / 0.5, 0.0, 1.0);
  if (fadeOut <= 0) return;
  // The shadow's oval, 13.6 by 7.2 pixels, as ten corners about its middle.
  static const std::array<Vector2, 10> oval = [] {
    std::array<Vector2, 10> corners;
    for (std::size_t k = 0; k < corners.size(); ++k) {
      const double a = static_cast<double>(k) * std::numbers::pi / 5;
      corners[k] = Vector2(6.8 * std::cos(a), 3.6 * std::sin(a));
    }
    return corners;
  }();
  Paint shadow;
  shadow.isAntiAlias = false;
  Paint leaf = shadow;
  leaf.color = Color::fromArgb32(0xFFBED25A).withAlpha(180.0 / 255 * fadeOut);
  Paint stem = shadow;
  stem.style = engine::PaintingStyle::stroke;
  stem.strokeWidth = 1;
  stem.color = Color::fromArgb32(0xFF468237).withAlpha(200.0 / 255 * fadeOut);
  Paint hitLeaf = leaf;
  Paint hitStem = stem;
  _ends.clear();
  _heads.clear();
  for (const Effect::Vine& vine : e.vines) {
    const double phase = vine.phase;
    const double g = std::clamp(e.age - vine.delay, 0.0, 100.0);
    if (g <= 0) continue;
    const Vector2 base(vine.x * 16.0 + 8, vine.y * 16.0 + 11.52);
    // Its shadow on the ground breathes a little.
    shadow.color = Color::fromArgb32(0xFF1C4620)
                       .withAlpha(std::clamp(0.35 + 0.25 * std::sin(2 * e.age + phase), 0.2, 0.6) * fadeOut);
    _heads.clear();
    for (const Vector2& rim : oval) _heads.push_back(base + rim);
    canvas.drawPolygon(_heads, shadow);
    // Fast up, a hold, then down to a little under half before the next lash.
    const double u = std::fmod(g, 1.4) / 1.4;
    const double lift = u < 0.45  ? 1 - std::pow(1 - u / 0.45, 3)
                        : u < 0.7 ? 1.0
                                  : 1 - 0.55 * std::pow((u - 0.7) / 0.3, 3);
    // The stem: a spiral of 2.2 turns that opens as it climbs.
    const auto stemAt = [&](int i) {
      return base + Vector2(vine.lean[static_cast<std::size_t>(i)], -12 * lift * (i / 28.0));
    };
    // A vine just hit flares: its stem reddens, its leaves brighten and a
    // spot of light stands on it for a third of a second.
    const double flash = vine.flash;
    if (flash > 0) {
      hitLeaf.color = Color::fromArgb32(0xFFBED25A).withAlpha(std::min(250.0, 180 + 70 * flash) / 255 * fadeOut);
    }
    std::vector<Vector2>& ends = flash > 0 ? _heads : _ends;
    if (flash > 0) ends.clear();
    Vector2 last = stemAt(0);
    for (int i = 1; i <= 28; ++i) {
      const Vector2 next = stemAt(i);
      ends.push_back(last);
      ends.push_back(next);
      last = next;
    }
    if (flash > 0) {
      const auto red = static_cast<std::uint32_t>(std::lround(80 * flash) + 70) & 0xFFu;
      hitStem.color = Color::fromArgb32(0xFF008237u | (red << 16))
                          .withAlpha(std::clamp(200 + 55 * flash, 0.0, 255.0) / 255 * fadeOut);
      canvas.drawLines(ends, hitStem);
    }
    for (std::size_t k = 0; k < vine.leafSin.size(); ++k) {
      const Vector2 at = stemAt(static_cast<int>(4 * (k + 1)));
      const double sinT = vine.leafSin[k];
      const double cosT = vine.leafCos[k];
      _blade.assign({at, at + Vector2(-3.2 * sinT, -2.4 * cosT - 1.5), at + Vector2(1.2 * sinT, 1.5)});
      canvas.drawPolygon(_blade, flash > 0 ? hitLeaf : leaf);
    }
    if (flash > 0) {
      Paint spot = shadow;
      spot.color = Color::fromArgb32(0xFFDCFF78).withAlpha((std::lround(120 * flash) & 0xFF) / 255.0 * fadeOut);
      canvas.drawCircle(base - Vector2(0, 0.4 * 12 * lift), 3 + 4 * flash, spot);
    }
  }
  canvas.drawLines(_ends, stem);
}

void SpellFxLayer::relightField(Effect& field) {
  if (field.kind != Kind::field || field.age >= field.seconds) return;
  const double left = field.seconds - field.age;
  // A pillar already erupted: its column is not raised a second time.
  const FieldLook glowLook = field.look == FieldLook::pillar ? FieldLook::scorch : field.look;
  field.glow = _lights ? fieldGlowFor(field.centre, glowLook, field.radiusTiles, field.delay, left) : nullptr;
  // Back on its floor a wall or thorns bar their tiles again (the floor's
  // grid was made anew from the map), on the tiles they grew on before.
  if (_obstacles && (field.look == FieldLook::wall || field.look == FieldLook::growth)) {
    field.rooted = false;
    field.vines.clear();
  }
  if (field.delay <= 0) layField(field);
}

void SpellFxLayer::darkenField(Effect& field) {
  // Its ground glow and its lights light the shown floor only: they go
  // out here, and what it barred is free again on this floor's grid.
  field.glow.reset();
  field.lit.reset();
  field.marks.reset();
}

void SpellFxLayer::renderField(engine::Canvas& canvas, const Effect& e) const {
  if (renderSheetField(canvas, e)) return;
  // The field's tiles, each lit a little apart so the ground reads as
  // burning, draining or frozen rather than one flat sheet; it fades in and
  // out over its first and last half second. Everything is hard-edged, as
  // the pixel art is: a smoothed edge costs the painter many times more.
  const double fade = std::min({1.0, e.age / 0.3, (e.seconds - e.age) / 0.5});
  if (fade <= 0) return;
  const auto cx = static_cast<std::int64_t>(std::floor(e.centre.x / 16));
  const auto cy = static_cast<std::int64_t>(std::floor(e.centre.y / 16));
  const int r = e.look == FieldLook::wall ? 0 : e.radiusTiles;
  if (e.look == FieldLook::pillar && e.age < kPillarEruptSeconds) {
    // The mark: a ring on the ground that tightens until the pillar erupts.
    Paint ring;
    ring.isAntiAlias = false;
    ring.style = engine::PaintingStyle::stroke;
    ring.strokeWidth = 0;
    const double t = e.age / kPillarEruptSeconds;
    ring.color = Color::fromArgb32(e.argb).withAlpha(0.5 + 0.5 * t);
    canvas.drawCircle(e.centre, std::max(6.0, e.radius * (1.0 - 0.3 * t)), ring);
    return;
  }
  if (e.look == FieldLook::wall) {
    const auto x = static_cast<double>(cx) * 16;
    const auto y = static_cast<double>(cy) * 16;
    Paint block;
    block.isAntiAlias = false;
    block.color = Color::fromArgb32(e.argb).withAlpha(0.85 * fade);
    canvas.drawRect(engine::Rect::fromLTWH(x + 1, y - 6, 14, 21), block);
    Paint rim = block;
    rim.style = engine::PaintingStyle::stroke;
    rim.strokeWidth = 1;
    rim.color = Color::fromArgb32(e.innerArgb).withAlpha(fade);
    canvas.drawRect(engine::Rect::fromLTWH(x + 1, y - 6, 14, 21), rim);
    return;
  }
  // The ground under the field, then the tiles that flare now: a few
  // rectangles a frame however wide the field.
  const double left = static_cast<double>(cx - r) * 16;
  const double top = static_cast<double>(cy - r) * 16;
  const double side = (2.0 * r + 1) * 16;
  Paint sheet;
  sheet.isAntiAlias = false;
  sheet.color = Color::fromArgb32(e.argb).withAlpha(0.24 * fade);
  fillInBands(canvas, engine::Rect::fromLTWH(left, top, side, side), sheet, _rects);
  Paint flare;
  flare.isAntiAlias = false;
  flare.color = Color::fromArgb32(e.innerArgb).withAlpha(0.22 * fade);
  // A tile's phase is one of eleven: which of them flare now is worked out once.
  std::array<bool, 11> flaring{};
  for (std::size_t k = 0; k < flaring.size(); ++k) {
    flaring[k] = std::sin(e.age * 5 + static_cast<double>(k) / 11.0 * 6.283) >= 0.6;
  }
  // Neighbouring tiles of a row that flare together are one rectangle; all
  // of them go to the canvas at once.
  _rects.clear();
  for (std::int64_t ty = cy - r; ty <= cy + r; ++ty) {
    std::optional<std::int64_t> runStart;
    for (std::int64_t tx = cx - r; tx <= cx + r + 1; ++tx) {
      const auto phase = static_cast<std::size_t>(((tx * 7 + ty * 13) % 11 + 11) % 11);
      const bool flares = tx <= cx + r && flaring[phase];
      if (flares && !runStart) runStart = tx;
      if (flares || !runStart) continue;
      _rects.push_back(engine::Rect::fromLTWH(static_cast<double>(*runStart) * 16, static_cast<double>(ty) * 16,
                                              static_cast<double>(tx - *runStart) * 16, 16));
      runStart.reset();
    }
  }
  canvas.drawRects(_rects, flare);
  // The rim as four filled strips: the painter strokes a tall outline in
  // shared-out rows too.
  Paint edge;
  edge.isAntiAlias = false;
  edge.color = Color::fromArgb32(e.argb).withAlpha(0.6 * fade);
  fillInBands(canvas, engine::Rect::fromLTWH(left, top, side, 1), edge, _rects);
  fillInBands(canvas, engine::Rect::fromLTWH(left, top + side - 1, side, 1), edge, _rects);
  fillInBands(canvas, engine::Rect::fromLTWH(left, top + 1, 1, side - 2), edge, _rects);
  fillInBands(canvas, engine::Rect::fromLTWH(left + side - 1, top + 1, 1, side - 2), edge, _rects);
}

void SpellFxLayer::finalTrapMark(const std::string& caster, std::optional<Vector2> at, double seconds, bool own) {
  _traps.erase(caster);
  if (!at || !finite(*at)) return;
  _traps[caster] = TrapMark{.centre = *at,
                            .seconds = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 600.0) : 60.0,
                            .alpha = own ? 0.18 : 0.03};
}

}  // namespace quill::client
