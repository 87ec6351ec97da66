/*
 * Gives cave floors beams of pale daylight, a faint pool of light for each beam, and motes that
 * drift about and shine where light catches them. Calling setFloor picks the crack tiles from the
 * floor's map and id and builds the beams and pools from them. After that, update advances the
 * clock, recolours the pools, moves the motes and works out their brightness, and render draws
 * beams and motes from that state. The pools go to the Sfx instead, and stay there until the floor
 * changes or the layer is removed or destroyed.
 */
#include "components/game/lighting/cave_light.h"

#include <algorithm>
#include <cmath>

#include "components/game/lighting/darkness_compositor.h"
#include "engine/rendering/canvas.h"

namespace quill::client {
namespace {

// The low 16 bits are divided by 65535, so the result runs from 0 to 1 with both ends included,
// and a caller that scales it to an index has to clamp.
double hash01(std::uint64_t v) {
  std::uint64_t h = v & 0x7FFFFFFFULL;
  h = ((h ^ (h >> 13)) * 1274126177ULL) & 0x7FFFFFFFULL;
  return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// The column is checked against the length of its own row, so rows of unequal length are still
// read within bounds.
bool open(const sim::TileMatrix& ground, const sim::TileMatrix* obstacles, std::int64_t x, std::int64_t y) {
  if (y < 0 || y >= static_cast<std::int64_t>(ground.size())) return false;
  const sim::TileRow& row = ground[static_cast<std::size_t>(y)];
  if (x < 0 || x >= static_cast<std::int64_t>(row.size()) || row[static_cast<std::size_t>(x)] <= 0) return false;
  return sim::gidAt(obstacles, x, y) <= 0;
}

}  // namespace

// Splits the map into blocks of 16 by 16 tiles and takes at most one crack from a block. The
// choice rests on the seed and the tiles alone, so the same floor gets the same cracks each time.
// A null or empty ground gives an empty list.
std::vector<std::array<std::int64_t, 2>> CaveLightPlacement::cracks(const sim::TileMatrix* ground,
                                                                    const sim::TileMatrix* obstacles,
                                                                    std::int64_t seed) {
  std::vector<std::array<std::int64_t, 2>> out;
  if (ground == nullptr || ground->empty()) return out;
  const auto rows = static_cast<std::int64_t>(ground->size());
  const auto cols = static_cast<std::int64_t>(ground->front().size());
  const auto s = static_cast<std::uint64_t>(seed);
  for (std::int64_t r = 0; 16 * r < rows; ++r) {
    for (std::int64_t c = 0; 16 * c < cols; ++c) {
      const std::uint64_t base =
          static_cast<std::uint64_t>(c) * 374761393ULL + static_cast<std::uint64_t>(r) * 668265263ULL;
      if (hash01(base + s * 1442695041ULL) >= 0.45) continue;
      // A block whose six tries all fail gets no crack. Offsets 17 to 22 feed x and 41 to 46 feed
      // y, so no two draws share a hash input.
      for (std::uint64_t i = 0; i < 6; ++i) {
        // A hash of 0.5 gives column 8 of the block; a hash of exactly 1 would give 16, in the
        // next block, without the clamp.
        const auto dx = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::floor(hash01(base + (s + i + 17) * 1442695041ULL) * 16)), 0, 15);
        const auto dy = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::floor(hash01(base + (s + i + 41) * 1442695041ULL) * 16)), 0, 15);
        const std::int64_t x = 16 * c + dx;
        const std::int64_t y = 16 * r + dy;
        if (open(*ground, obstacles, x, y) && open(*ground, obstacles, x, y + 1) &&
            open(*ground, obstacles, x, y + 2)) {
          out.push_back({x, y});
          break;
        }
      }
    }
  }
  return out;
}

CaveLightLayer::CaveLightLayer(Sources sources, std::weak_ptr<Sfx> sfx, std::int64_t priority)
    : engine::Component(priority), _sources(std::move(sources)), _sfx(std::move(sfx)) {
  if (!_sources.random) _own.seed(std::random_device{}());
  _quad.resize(4);
}

CaveLightLayer::~CaveLightLayer() {
  releasePools();
}

// Keeps the result below 1 for an injected source too, so that scaling by a size stays under that
// size.
double CaveLightLayer::draw() {
  if (_sources.random) return std::clamp(_sources.random(), 0.0, 0.9999999);
  return static_cast<double>(_own() >> 8) / 16777216.0;
}

double CaveLightLayer::daylight() const {
  return _sources.nightFactor ? Daylight::strength(_sources.nightFactor()) : 1.0;
}

// Daylight moves only the alpha: 0.4 * 0.2 * 255 rounds to 20 at d = 0, and d = 1 gives 51.
std::uint32_t CaveLightLayer::poolColour(double d) {
  const long alpha = std::clamp(std::lround((0.6 * std::clamp(d, 0.0, 1.0) + 0.4) * 0.2 * 255), 0L, 255L);
  return (static_cast<std::uint32_t>(alpha) << 24) | 0xD8E6FFu;
}

// The flag makes repeated calls harmless, so a pool is not added or removed twice. The Sfx is held
// weakly and may already be gone.
void CaveLightLayer::showPools(bool shown) {
  if (shown == _poolsShown) return;
  _poolsShown = shown;
  const std::shared_ptr<Sfx> sfx = _sfx.lock();
  if (sfx == nullptr) return;
  for (const auto& light : _pools) {
    if (shown) {
      sfx->addLight(light);
    } else {
      sfx->removeLightSource(light);
    }
  }
}

// Hiding comes first because showPools walks _pools to find the lights to remove.
void CaveLightLayer::releasePools() {
  showPools(false);
  _pools.clear();
}

void CaveLightLayer::onRemove() {
  releasePools();
  engine::Component::onRemove();
}

// The old floor's pools are released before anything is rebuilt, and _live drops to 0 so that
// update scatters new motes. A floor that is no cave ends up with no beams or pools.
void CaveLightLayer::setFloor(bool cave, std::int64_t floorId, const BiomeLightMood& mood) {
  releasePools();
  _floorId = floorId;
  _cave = cave;
  _rising = mood.particle == MoodParticle::quill;
  _live = 0;
  _beams.clear();
  if (!cave) return;
  const std::vector<std::array<std::int64_t, 2>> cracks = CaveLightPlacement::cracks(
      _sources.ground ? _sources.ground() : nullptr, _sources.obstacles ? _sources.obstacles() : nullptr, floorId);
  for (const auto& [x, y] : cracks) {
    const auto h =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(x) * 73856093ULL) ^
                                  (static_cast<std::uint64_t>(y) * 19349663ULL) ^ static_cast<std::uint64_t>(floorId));
    // The remainder keeps the sign of h, so it is negated to land in 0 to 999. With m = 500 the
    // beam is 18 wide and has phase 0.5.
    const double m = static_cast<double>(h < 0 ? -(h % 1000) : h % 1000);
    _beams.push_back({.x = (static_cast<double>(x) + 0.5) * 16,
                      .top = (static_cast<double>(y) - 2.5) * 16,
                      .width = 14 + 8 * m / 1000,
                      .length = 64,
                      .phase = m / 1000});
    auto pool = std::make_shared<LightEffect>(LightEffect{.position = engine::Vector2(16.0 * x, 16.0 * y + 8),
                                                          .radius = 2,
                                                          .baseColor = poolColour(daylight()),
                                                          .hue = true});
    _pools.push_back(std::move(pool));
  }
  // The pools belong to the darkness of the floor: a toggle switched off
  // takes the beams and motes away, not the light on the ground.
  showPools(true);
}

bool CaveLightLayer::isActive() const {
  return _cave && _sources.enabled && _sources.enabled() && _sources.enhanced && _sources.enhanced();
}

// Needs the widened view from update, so motes can appear just outside the screen. About a third
// start within a beam when there are beams.
void CaveLightLayer::spawn(std::size_t i, const engine::Rect& view) {
  Mote& m = _motes[i];
  if (!_beams.empty() && draw() < 0.35) {
    const SunShaft& s = _beams[std::min(_beams.size() - 1, static_cast<std::size_t>(draw() * _beams.size()))];
    m.y = static_cast<float>(s.top + draw() * s.length);
    m.x = static_cast<float>(s.x + (draw() - 0.5) * s.width * 1.4);
  } else {
    m.x = static_cast<float>(view.left + draw() * view.width());
    m.y = static_cast<float>(view.top + draw() * view.height());
  }
  if (_rising) {
    m.vx = static_cast<float>((draw() - 0.5) * 3);
    m.vy = static_cast<float>(-(2 + 4 * draw()));
  } else {
    m.vx = static_cast<float>((draw() - 0.5) * 2.4);
    m.vy = static_cast<float>(0.3 + 0.9 * draw());
  }
  m.age = 0;
  m.life = static_cast<float>(6 + 8 * draw());
}

void CaveLightLayer::update(double dt) {
  if (!isActive() || !_sources.visibleWorldRect) {
    // Motes are dropped while inactive and scattered anew on return.
    _live = 0;
    return;
  }
  if (!std::isfinite(dt) || dt < 0) return;
  _time = std::fmod(_time + dt, 3600.0);
  const std::uint32_t colour = poolColour(daylight());
  for (const auto& pool : _pools) pool->baseColor = colour;
  // Indexed by level, which counts as 3 when no source is set; _motes must have room for the
  // largest count.
  static constexpr std::size_t kMotesAt[4] = {0, 50, 90, 140};
  const int level = std::clamp(_sources.level ? _sources.level() : 3, 0, 3);
  const std::size_t count = kMotesAt[level];
  const engine::Rect v = _sources.visibleWorldRect();
  const engine::Rect view{v.left - 32, v.top - 32, v.right + 32, v.bottom + 32};
  while (_live < count) {
    spawn(_live, view);
    // A random starting age keeps a fresh batch from fading in and out together.
    _motes[_live].age = static_cast<float>(draw() * _motes[_live].life);
    ++_live;
  }
  _live = std::min(_live, count);
  const double beamScale = 0.6 * std::clamp(daylight(), 0.0, 1.0) + 0.4;
  for (std::size_t i = 0; i < _live; ++i) {
    Mote& m = _motes[i];
    m.age += static_cast<float>(dt);
    m.x += static_cast<float>((m.vx + 1.2 * std::sin(0.7 * _time + 1.3 * static_cast<double>(i))) * dt);
    m.y += static_cast<float>(m.vy * dt);
    // A replaced mote starts at age 0, where its fade is 0, so it does not pop into view.
    if (m.age >= m.life || m.x < view.left || m.x >= view.right || m.y < view.top || m.y >= view.bottom) {
      spawn(i, view);
    }
    // A mote shines where a beam or the floor's own light catches it, tinted
    // by that light; in the dark and out of every beam it is not seen.
    m.brightness = 0;
    m.rgb = 0xD8E6FF;
    if (!_sources.gridLightAt) continue;
    const std::optional<std::array<float, 3>> rgb = _sources.gridLightAt(m.x, m.y);
    if (!rgb) continue;
    double beam = 0;
    for (const SunShaft& s : _beams) {
      if (m.y >= s.top && m.y <= s.top + s.length) beam = std::max(beam, s.lightAt(m.x, m.y, 0.12, 0));
    }
    beam *= beamScale * 0.5;
    const double most = std::max({static_cast<double>((*rgb)[0]), static_cast<double>((*rgb)[1]),
                                  static_cast<double>((*rgb)[2])});
    const double l = std::max(most, beam);
    if (l <= 0.03) continue;
    const double t = std::clamp(static_cast<double>(m.age / m.life), 0.0, 1.0);
    // Fades in over the first quarter of life and out over the last: a mote living 8 seconds is at
    // full strength from 2 to 6.
    const double fade = std::min({4 * t, 4 * (1 - t), 1.0});
    m.brightness = static_cast<float>(std::clamp((l - 0.03) * 3, 0.0, 1.0) * 0.85 * fade);
    if (most >= beam) {
      // A pale tint of the light it floats in.
      const auto channel = [most](float c) {
        if (most <= 0.002) return 255u;
        // The strongest channel becomes 255 and an absent one 150, so light of 0.4, 0.2, 0 tints
        // the mote 255, 203, 150.
        return static_cast<std::uint32_t>(std::clamp(std::lround(c / most * 105 + 150), 0L, 255L));
      };
      m.rgb = (channel((*rgb)[0]) << 16) | (channel((*rgb)[1]) << 8) | channel((*rgb)[2]);
    }
  }
}

void CaveLightLayer::render(engine::Canvas& canvas) {
  if (!isActive() || !_sources.visibleWorldRect) return;
  const engine::Rect view = _sources.visibleWorldRect();
  const double a = (0.6 * std::clamp(daylight(), 0.0, 1.0) + 0.4) * 0.3;
  _alphas.resize(_beams.size());
  for (std::size_t i = 0; i < _beams.size(); ++i) {
    const SunShaft& s = _beams[i];
    const bool visible = s.x + 2 * s.width > view.left && s.x - 2 * s.width < view.right &&
                         s.top + s.length > view.top && s.top < view.bottom;
    // Phase sets both a beam's strength and its place in the slow flicker, so beams do not pulse
    // in step. Entries match _beams by index, and beams out of view get 0.
    _alphas[i] = visible ? a * (0.25 * s.phase + 0.75) * (0.15 * std::sin(0.5 * _time + 11 * s.phase) + 0.85) : 0.0;
  }
  drawSunShafts(canvas, _beams, 0.12, nullptr, 0xFFD8E6FF, _alphas, true, _quad);
  engine::Paint mote;
  mote.blendMode = engine::BlendMode::plus;
  mote.isAntiAlias = false;
  for (std::size_t i = 0; i < _live; ++i) {
    const Mote& m = _motes[i];
    if (m.brightness <= 0.01) continue;
    mote.color = engine::Color::fromArgb32(0xFF000000u | m.rgb).withAlpha(m.brightness);
    canvas.drawRect(engine::Rect::fromLTWH(std::floor(m.x), std::floor(m.y), 1, 1), mote);
  }
}

}  // namespace quill::client
