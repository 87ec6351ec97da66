/*
 * Makes glowing wisps drift over the land in the dark, trailing motes and carrying a light each.
 * The layer looks at the tiles round the view and decides colours, density and gathering places;
 * the swarm then handles births, flight, fading and drawing. The layer does that survey again only
 * when the window of tiles changes, or when a new floor or new nodes reset it. Rendering uses the
 * positions and brightness that the last update left. Lights are registered with the shared
 * lighting, so a wisp must leave through the swarm's own removal paths to take its light along.
 */
#include "components/game/ambient/wisp_swarm.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/game/ambient/haunted_layers.h"
#include "components/game/lighting/darkness_compositor.h"
#include "components/game/lighting/light_moods.h"
#include "engine/qt/qpainter_canvas.h"
#include "sim/map/floor_ids.h"

namespace quill::client {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kTile = 16;

// Replaces the colour's alpha rather than scaling it: 0.5 gives the byte 128 whatever was there
// before. The clamp matters because a boosted wisp can be brighter than 1.
std::uint32_t wispWithAlpha(std::uint32_t argb, double a) {
  return (argb & 0x00FFFFFFu) | (static_cast<std::uint32_t>(std::lround(std::clamp(a, 0.0, 1.0) * 255)) << 24);
}

std::vector<TileCell> toCells(const std::vector<std::array<std::int64_t, 2>>& raw) {
  std::vector<TileCell> out;
  out.reserve(raw.size());
  for (const auto& c : raw) out.push_back({c[0], c[1]});
  return out;
}

// The elf folk's ground tiles, where wisps gather as round their lairs.
bool isElfGround(std::int32_t gid) { return gid == 14200 || gid == 14201 || gid == 14234; }

}  // namespace

// No land, or a land not listed, gets the mainland colours. The references point to static
// palettes and stay valid.
const WispPalette& WispPalette::forLand(const std::optional<std::string>& land) {
  static constexpr WispPalette kMainland{0xFFFF9A48, 0xFFFFE8CC};
  static constexpr WispPalette kKemet{0xFFFFD45C, 0xFFFFF6D6};
  static constexpr WispPalette kNiflheim{0xFF8CCBFF, 0xFFE6F4FF};
  static constexpr WispPalette kVozavuzovo{0xFF70FFB0, 0xFFD8FFE8};
  if (land == "kemet") return kKemet;
  if (land == "niflheim") return kNiflheim;
  if (land == "vozavuzovo") return kVozavuzovo;
  return kMainland;
}

const WispPalette& WispPalette::grove() {
  static constexpr WispPalette kGrove{0xFF1FB848, 0xFFB4FFC4};
  return kGrove;
}

WispSwarm::WispSwarm(std::uint64_t seed, std::shared_ptr<Sfx> sfx, WispPalette palette)
    : _sfx(std::move(sfx)), _random(seed), _entry(_random), _palette(palette) {
  // Folds the upper half of the seed into the lower, so seeds that differ only in their upper 32
  // bits still give different motes.
  _motes.seed(static_cast<std::uint32_t>(seed ^ (seed >> 32)));
}

WispSwarm::~WispSwarm() { release(); }

int WispSwarm::wantFor(int detail, double darkness) const {
  // Written as a negation so that a NaN darkness also gives no wisps.
  if (!(darkness > 0.02)) return 0;
  return ambientWanted(_density.cap, detail);
}

// Empties the swarm at once, without fading. Lights are removed first, while the wisps still tell
// which ones they are. The spawn clock and entry tracking start afresh, so nothing of the old
// place carries over to the next.
void WispSwarm::release() {
  if (_sfx != nullptr) {
    for (const Wisp& w : _wisps) _sfx->removeLightSource(w.light);
  }
  _wisps.clear();
  _motes.clear();
  _spawnClock.reset();
  _entry.reset();
}

void WispSwarm::drop(std::size_t index) {
  if (_sfx != nullptr) _sfx->removeLightSource(_wisps[index].light);
  _wisps.erase(_wisps.begin() + static_cast<std::ptrdiff_t>(index));
}

// Trims the swarm, adds births, then moves everything, so a new wisp takes its first step before
// it is drawn. A bad dt counts as 0 instead of ending the update, so a falling darkness or detail
// still thins the swarm.
void WispSwarm::update(int detail, engine::Vector2 player, const engine::Rect& view, double dt, double darkness,
                       double boost) {
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  _clock += dt;
  _entry.track(view, dt);
  const int want = wantFor(detail, darkness);
  // Fewer wanted (dawn, a lower detail): the newest go at once, unfaded.
  while (static_cast<int>(_wisps.size()) > want) drop(_wisps.size() - 1);
  const int born = _spawnClock.tick(static_cast<int>(_wisps.size()), _random, want, dt, _density.meanGap);
  for (int i = 0; i < born; ++i) spawn(view);
  _relightTimer += dt;
  // Wisps move on every update but their lights are changed only at this interval, all in the same
  // step.
  const bool relight = _relightTimer >= kRelightSeconds;
  if (relight) _relightTimer = 0;
  if (!_wisps.empty()) move(view, player, dt, darkness, boost, relight);
  if (detail > 0 && !_wisps.empty()) shedTrail(dt);
  _motes.update(dt, view.left, view.top, view.right, view.bottom);
}

void WispSwarm::spawn(const engine::Rect& view) {
  Wisp w;
  const engine::Vector2 at = _entry.spawnPoint(view);
  w.x = at.x;
  w.y = at.y;
  w.bobY = at.y;
  w.phase = _random.next() * kTwoPi;
  w.life = _density.minLife + _random.next() * (_density.maxLife - _density.minLife);
  pickTarget(w, view);
  // The light's colour starts with zero alpha; the first relight in move gives it its strength.
  w.light = std::make_shared<LightEffect>(LightEffect{.position = engine::Vector2(w.x - 8, w.y - 8),
                                                      .radius = 1.5,
                                                      .baseColor = _palette.glow & 0x00FFFFFFu,
                                                      .hue = true});
  if (_sfx != nullptr) _sfx->addLight(w.light);
  _wisps.push_back(std::move(w));
}

// With gathering places known, three targets in four are the middle of one of them and the rest a
// random point of the view; without any, every target is random. Tile 10 gives the coordinate 168.
void WispSwarm::pickTarget(Wisp& w, const engine::Rect& view) {
  if (!_sources.empty() && _random.next() < 0.75) {
    const TileCell& c = _sources[static_cast<std::size_t>(_random.below(static_cast<int>(_sources.size())))];
    w.targetX = (static_cast<double>(c.x) + 0.5) * kTile;
    w.targetY = (static_cast<double>(c.y) + 0.5) * kTile;
    return;
  }
  w.targetX = view.left + _random.next() * view.width();
  w.targetY = view.top + _random.next() * view.height();
}

void WispSwarm::move(const engine::Rect& view, engine::Vector2 player, double dt, double darkness, double boost,
                     bool relight) {
  // Five tiles beyond the view on each side; a wisp that strays farther is dropped.
  const engine::Rect reach{view.left - 80, view.top - 80, view.right + 80, view.bottom + 80};
  const double px = player.x + 8;
  const double py = player.y + 8;
  // Runs backwards because drop erases from the list: the wisps that shift down have already been
  // handled.
  for (std::size_t i = _wisps.size(); i-- > 0;) {
    Wisp& w = _wisps[i];
    w.age += dt;
    if (w.age >= w.life || w.x < reach.left || w.y < reach.top || w.x >= reach.right || w.y >= reach.bottom) {
      drop(i);
      continue;
    }
    // On arrival the wisp only picks a new target. It keeps its place, brightness and light for
    // this step and flies on in the next.
    if (std::hypot(w.targetX - w.x, w.targetY - w.y) < 6) {
      pickTarget(w, view);
      continue;
    }
    // The straight course is swung by up to 0.9 radians either way, so the wisp weaves towards its
    // target. The phase keeps wisps from swinging together.
    const double heading = std::atan2(w.targetY - w.y, w.targetX - w.x) + 0.9 * std::sin(1.7 * _clock + w.phase);
    // Between 5.2 and 13 pixels a second.
    const double speed = (0.3 * std::sin(2.3 * _clock + w.phase) + 0.7) * 13;
    w.x += std::cos(heading) * speed * dt;
    w.y += std::sin(heading) * speed * dt;
    // Unseen within two tiles of the hero, full from five.
    const double near = std::clamp((std::hypot(w.x - px, w.y - py) / kTile - 2) / 3, 0.0, 1.0);
    const double flicker = 0.15 * std::sin(3.1 * _clock + w.phase) + 0.85;
    // Fades in over the first second and out over the last two: a wisp with 1 s left is at half.
    const double envelope = std::min(std::clamp(w.age / 1, 0.0, 1.0), std::clamp((w.life - w.age) / 2, 0.0, 1.0));
    // At most 1 without a boost; a boost of 1 allows 1.6. The alpha is clamped later, but the
    // light's radius is not and grows to 1.68 instead of 1.5.
    w.brightness = near * darkness * flicker * envelope * (1 + 0.6 * boost);
    w.bobY = w.y + 2 * std::sin(1.3 * _clock + w.phase);
    if (!relight) continue;
    w.light->position = engine::Vector2(w.x - 8, w.bobY - 8);
    w.light->baseColor = wispWithAlpha(_palette.glow, 0.42 * w.brightness);
    w.light->radius = (0.2 * w.brightness + 0.8) * 1.5;
  }
}

void WispSwarm::shedTrail(double dt) {
  _trailTimer += dt;
  // Motes are shed in fixed steps and the remainder is kept, so their number does not hang on the
  // frame rate. An update of 0.2 s sheds two rounds and leaves 0.04 s.
  while (_trailTimer >= 0.08) {
    _trailTimer -= 0.08;
    for (const Wisp& w : _wisps) {
      if (w.brightness < 0.1) continue;
      const std::uint32_t colour = hueShiftArgb(_palette.glow, (_random.next() - 0.5) * 40);
      const double life = _random.next() * 0.5 + 0.4;
      const double x = w.x + (_random.next() - 0.5) * 3;
      const double y = w.y + (_random.next() - 0.5) * 3;
      const double vx = (_random.next() - 0.5) * 8;
      // Negative is up: motes rise at 2 to 6 pixels a second while drifting up to 4 sideways.
      const double vy = -2 - _random.next() * 4;
      _motes.spawn(colour, MoodParticle::firefly, life, x, y, 0.5, vx, vy);
    }
  }
}

// Collects motes and wisps as whole pixel rectangles in one batch and adds them to the picture as
// light. Without a roof test nothing counts as roofed.
void WispSwarm::render(engine::Canvas& canvas, const engine::Rect& view, const RoofAt& underRoof) {
  _batch.clear();
  const auto roofed = [&](double x, double y) { return underRoof && underRoof(engine::Vector2(x, y)); };
  for (std::size_t i = 0; i < _motes.count(); ++i) {
    const double x = _motes.x(i);
    const double y = _motes.y(i);
    if (x < view.left || x > view.right || y < view.top || y > view.bottom) continue;
    const double b = _motes.brightness(i);
    // The roof is asked last, only for motes that are in view and bright enough to show.
    if (!(b > 0.01) || roofed(x, y)) continue;
    _batch.add(wispWithAlpha(_motes.argb(i), 0.8 * b), std::floor(x), std::floor(y), 1, 1);
  }
  for (const Wisp& w : _wisps) {
    if (w.brightness < 0.02) continue;
    const double px = std::floor(w.x);
    const double py = std::floor(w.bobY);
    if (roofed(px, py)) continue;
    _batch.add(wispWithAlpha(_palette.core, 0.8 * w.brightness), px - 1, py - 1, 2, 2);
    const std::uint32_t halo = wispWithAlpha(_palette.glow, 0.35 * w.brightness);
    // Two bars of four pixels cross at (px, py) over the 2 x 2 core. For px = 100 the core covers
    // columns 99 and 100 and the level bar 98 to 101.
    _batch.add(halo, px - 2, py, 4, 1);
    _batch.add(halo, px, py - 2, 1, 4);
  }
  // Washes the canvas keeps waiting over the view (a frost floor's, a
  // snowstorm's) go under the motes alone and wait over the rest for the
  // screen's own pass, rather than being laid over all of it for a few
  // dozen pixels.
  auto* painted = dynamic_cast<engine::QPainterCanvas*>(&canvas);
  // Any other kind of canvas has no waiting washes to deal with, and an empty batch has nothing to
  // place under them.
  if (painted == nullptr || _batch.count() == 0) {
    _batch.flush(canvas, engine::BlendMode::plus);
    return;
  }
  _places.clear();
  for (std::size_t i = 0; i < _batch.count(); ++i) _places.push_back(_batch.at(i).rect);
  painted->drawOverDeferredWashes(_places, [&] { _batch.flush(canvas, engine::BlendMode::plus); });
}

// Takes right and bottom before left and top, unlike CellRange, so arguments are easily swapped.
// Elf ground that is already a lair cell is not added again: sync counts the cells to recognise a
// grove, and a double would also draw wisps twice as often.
std::vector<TileCell> WispGroves::cells(const sim::TileMatrix* grid, std::int64_t right, std::int64_t bottom,
                                        std::int64_t left, std::int64_t top, const std::vector<CritterNode>& nodes) {
  static const std::vector<std::int64_t> kGroveFolk{1273, 1276, 1277, 1162, 1163, 1164, 1165, 1166};
  std::vector<TileCell> out = CritterCensus::lairCells(kGroveFolk, grid, right, bottom, left, top, nodes, 3);
  std::vector<std::array<std::int64_t, 2>> elf;
  VozavuzovoHaunt::cellsWhere(grid, &isElfGround, CellRange{left, top, right, bottom}, elf, 1024);
  for (const auto& c : elf) {
    const TileCell cell{c[0], c[1]};
    if (std::find(out.begin(), out.end(), cell) == out.end()) out.push_back(cell);
  }
  return out;
}

NightWispsLayer::NightWispsLayer(Sources sources, std::shared_ptr<Sfx> sfx, std::uint64_t seed, std::int64_t priority)
    : engine::Component(priority), _sources(std::move(sources)), _swarm(seed, std::move(sfx)) {}

NightWispsLayer::~NightWispsLayer() = default;

// Without a land the layer stays idle unless sync finds a grove. That is the result for floors
// that are not daylit, floors of no land and those of vozavuzovo.
std::optional<std::string> NightWispsLayer::landFor(std::int64_t floorId, bool daylit) {
  if (!daylit) return std::nullopt;
  const sim::Land* land = sim::Lands::landOf(floorId);
  if (land == nullptr || land->id == "vozavuzovo") return std::nullopt;
  return land->id;
}

// Forgets the old floor's nodes, so setNodes has to come after this call. Clearing the window
// makes the next sync survey the tiles even if the view stands still.
void NightWispsLayer::setFloor(std::optional<std::string> land, bool dark) {
  _land = std::move(land);
  _dark = dark;
  _nodes.clear();
  _grove = false;
  _swarm.setPalette(WispPalette::forLand(_land));
  _swarm.setDensity(WispDensity::forLand(_land));
  _swarm.release();
  _swarm.setSources({});
  _window.reset();
}

void NightWispsLayer::setNodes(std::vector<CritterNode> nodes) {
  _nodes = std::move(nodes);
  // Groves depend on the nodes, so the survey has to be made again for the same window.
  _window.reset();
}

bool NightWispsLayer::isActive() const {
  return _sources.enabled && _sources.enabled() && (_land.has_value() || _grove);
}

// A dark floor counts as full night at any hour. Elsewhere a missing night factor means day, and
// the swarm then wants no wisps.
double NightWispsLayer::darkness() const {
  if (_dark) return 1;
  return _sources.nightFactor ? std::clamp(_sources.nightFactor(), 0.0, 1.0) : 0.0;
}

void NightWispsLayer::sync(const engine::Rect& view) {
  // The tiles of the view and three more on each side: a view from x = 100 to 420 gives columns 3
  // to 30. Small moves within a tile often leave it unchanged, and then nothing is read again.
  const std::array<std::int64_t, 4> window{
      static_cast<std::int64_t>(std::floor(view.left / kTile)) - 3,
      static_cast<std::int64_t>(std::floor(view.top / kTile)) - 3,
      static_cast<std::int64_t>(std::ceil(view.right / kTile)) + 3,
      static_cast<std::int64_t>(std::ceil(view.bottom / kTile)) + 3};
  if (_window == window) return;
  _window = window;
  const auto [left, top, right, bottom] = window;
  const sim::TileMatrix* ground = _sources.ground ? _sources.ground() : nullptr;
  const sim::TileMatrix* water = _sources.water ? _sources.water() : nullptr;
  std::vector<TileCell> groves = WispGroves::cells(ground, right, bottom, left, top, _nodes);
  // From 24 cells on it is a grove, which overrides the land's own colours, density and places and
  // activates the layer even without a land.
  _grove = groves.size() > 23;
  if (_grove) {
    _swarm.setPalette(WispPalette::grove());
    _swarm.setDensity(WispDensity::kDense);
    _swarm.setSources(std::move(groves));
    return;
  }
  // Puts back the land's colours in case the last window was a grove.
  _swarm.setPalette(WispPalette::forLand(_land));
  const CellRange range{left, top, right, bottom};
  std::vector<std::array<std::int64_t, 2>> marsh;
  VozavuzovoHaunt::cellsWhere(ground, &WispDensity::isMarshGid, range, marsh, 512);
  std::vector<std::array<std::int64_t, 2>> wet;
  VozavuzovoHaunt::cellsWhere(water, &WispDensity::isMarshGid, range, wet, 512);
  marsh.insert(marsh.end(), wet.begin(), wet.end());
  // Set before the fallback below, so ordinary water attracts wisps where there is no marsh but
  // does not count as marsh for the density.
  _swarm.setDensity(WispDensity::forLand(_land, static_cast<int>(marsh.size())));
  if (marsh.empty()) {
    VozavuzovoHaunt::cellsWhere(water, [](std::int32_t gid) { return gid != 0; }, range, marsh, 512);
  }
  _swarm.setSources(toCells(marsh));
}

void NightWispsLayer::update(double dt) {
  if (!_sources.visibleWorldRect) return;
  const engine::Rect view = _sources.visibleWorldRect();
  // Even while inactive: a floor without a land can turn out to hold a grove.
  if (_sources.enabled && _sources.enabled()) sync(view);
  if (isActive()) {
    _swarm.update(_sources.detail ? _sources.detail() : 3, _sources.player ? _sources.player() : engine::Vector2(0, 0),
                  view, dt, darkness());
  } else if (!_swarm.wisps().empty() || _swarm.motes().count() > 0) {
    // Runs once when the layer falls idle, as the swarm is then empty and the test above fails.
    _swarm.release();
  }
}

void NightWispsLayer::render(engine::Canvas& canvas) {
  if (!isActive() || !_sources.visibleWorldRect) return;
  _swarm.render(canvas, _sources.visibleWorldRect(), _sources.underRoof);
}

void NightWispsLayer::onRemove() { _swarm.release(); }

}  // namespace quill::client
