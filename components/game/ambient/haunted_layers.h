#pragma once
// The haunted land's atmosphere: soft fog drifting over its fog tiles, bogs
// and the open sea (under the darkness, which dims it by night); the set
// piece above the darkness (watchers' eyes glinting, a pair of eyes opening
// in deep fog away from the hero, and a draft that sweeps the view and makes
// the lanterns gutter, which the map's torches read); and the ward ring's
// glyphs on the ground with their glow above the night. Placement comes from
// the map's grids and fixed hashes, so the same view shows the same fog.
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "components/game/ambient/wisp_swarm.h"
#include "components/game/lighting/enhanced_particles.h"
#include "components/game/lighting/glow_batch.h"
#include "dungeon/tile_matrix.h"
#include "engine/rendering/rect_batch.h"
#include "engine/components/core/component.h"
#include "engine/math/vector2.h"

namespace quill::engine {
class QtImage;
}
namespace quill::sim {
struct WardRing;
}

namespace quill::client {

class Sfx;
struct LightEffect;

using HauntGrid = std::function<const sim::TileMatrix*()>;
// An inclusive rectangle of cells: x0, y0, x1, y1.
using CellRange = std::array<std::int64_t, 4>;

struct FogPatch {
  double x = 0;
  double y = 0;
  double radius = 0;
  double phase = 0;
  double density = 1;
};

struct VozavuzovoHaunt {
  static constexpr std::size_t kCellLimit = 4096;
  [[nodiscard]] static bool isBogGid(std::int32_t gid) { return gid >= 13185 && gid <= 13239; }
  [[nodiscard]] static bool isFogGid(std::int32_t gid);
  [[nodiscard]] static bool isWatcherGid(std::int32_t gid) { return gid == 13042 || gid == 13060; }
  [[nodiscard]] static bool isGraveGid(std::int32_t gid);
  [[nodiscard]] static bool isLampWestGid(std::int32_t gid) { return gid == 13035; }
  [[nodiscard]] static bool isJackOLanternGid(std::int32_t gid) { return gid == 13030 || gid == 13031; }
  [[nodiscard]] static std::uint32_t hash(std::int64_t a, std::int64_t b, std::int64_t salt);
  // The cells of a grid in the range whose gid passes the test, row by row.
  static void cellsWhere(const sim::TileMatrix* grid, bool (*test)(std::int32_t), const CellRange& range,
                         std::vector<std::array<std::int64_t, 2>>& out, std::size_t limit = kCellLimit);
  // Inland fog, at most one patch per 2 x 2 block of fog cells.
  [[nodiscard]] static std::vector<FogPatch> placeFog(const sim::TileMatrix* a, std::size_t count,
                                                      const CellRange& range, const sim::TileMatrix* b);
  // A watcher's glint, 0 to 1, a quarter second once every 4 to 9 s.
  [[nodiscard]] static double eyeGlint(std::int64_t x, std::int64_t y, double t);
};

// A soul fire's place in its tile (pixels from its top-left corner), its
// colours and its light's radius in tiles.
struct SoulFlame {
  double offsetX = 0;
  double offsetY = 0;
  std::uint32_t innerColor = 0;
  std::uint32_t outerColor = 0;
  double radius = 0;
};

struct VozavuzovoSpook {
  // The soul fire a tile burns with, none for any other tile.
  [[nodiscard]] static const SoulFlame* soulFlameFor(std::int32_t gid);
  // A lantern's or soul fire's flicker, 0.8 to 1.15, from its tile's seed.
  [[nodiscard]] static double flicker(double seed, double t);
  [[nodiscard]] static double seedOf(std::int64_t x, std::int64_t y);
};

// How deep in fog each cell of the view and a margin lies (chessboard
// distance to clear ground, capped at 6), and where the open sea is.
class FogField {
 public:
  [[nodiscard]] static FogField build(const sim::TileMatrix* ground, const CellRange& range,
                                      const sim::TileMatrix* water);
  [[nodiscard]] std::vector<FogPatch> placeSeaFog(std::size_t count, const CellRange& range) const;
  [[nodiscard]] std::vector<std::array<std::int64_t, 2>> deepCells(const CellRange& range) const;
  [[nodiscard]] int depthAt(std::int64_t x, std::int64_t y) const;
  [[nodiscard]] bool seaAt(std::int64_t x, std::int64_t y) const;

 private:
  std::int64_t _originX = 0;
  std::int64_t _originY = 0;
  std::int64_t _w = 0;
  std::int64_t _h = 0;
  std::vector<std::uint8_t> _depth;
  std::vector<std::uint8_t> _sea;
};

// A gust front sweeping the view after dark; lanterns gutter as it passes.
class LanternDraft {
 public:
  explicit LanternDraft(std::function<double()> random = nullptr);
  void update(double dt, const engine::Rect& view, double darkness);
  void start(const engine::Rect& view);
  void reset();
  // 1 while no gust runs; 0.2 right at the front.
  [[nodiscard]] double gutterAt(double px, double py) const;
  [[nodiscard]] const std::optional<double>& front() const { return _front; }

 private:
  double draw();
  std::function<double()> _random;
  std::mt19937 _own;
  std::optional<double> _wait;
  std::optional<double> _front;
  double _end = 0;
};

struct FogEyesSighting {
  double x = 0;
  double y = 0;
  int gap = 5;
  double age = 0;
  [[nodiscard]] double open() const;
};

// A pair of eyes that opens in deep fog, at least six tiles from the hero.
class FogEyes {
 public:
  explicit FogEyes(std::function<double()> random = nullptr);
  void update(const std::vector<std::array<std::int64_t, 2>>& deepCells, double dt, double darkness, double heroX,
              double heroY);
  void reset();
  [[nodiscard]] const std::optional<FogEyesSighting>& sighting() const { return _sighting; }

 private:
  double draw();
  std::function<double()> _random;
  std::mt19937 _own;
  std::optional<double> _wait;
  std::optional<FogEyesSighting> _sighting;
  std::vector<const std::array<std::int64_t, 2>*> _candidates;
};

struct HauntSources {
  std::function<engine::Rect()> visibleWorldRect;
  std::function<int()> detail;
  // The effect's switch (fog or haunts) under the master switch.
  std::function<bool()> enabled;
  std::function<double()> nightFactor;
  HauntGrid ground;
  HauntGrid water;
  HauntGrid items;
  // The hero's position, world pixels.
  std::function<engine::Vector2()> hero;
  // What only the set piece reads: the overlay grid (lamps, lanterns, soul
  // fires), the darkness its lights cut, the thunder after a strike and
  // whether rain falls here.
  HauntGrid overlay;
  std::shared_ptr<Sfx> sfx;
  std::function<void()> thunder;
  std::function<bool()> rainShownHere;
};

// Fog over the haunted land's fog tiles, bogs and sea, drawn as soft
// sprites from one picture made once.
class VozavuzovoFogLayer final : public engine::Component {
 public:
  VozavuzovoFogLayer(HauntSources sources, std::int64_t priority);
  ~VozavuzovoFogLayer() override;
  void setFloor(bool haunted, bool underground);
  [[nodiscard]] bool isActive() const;
  // 1 below ground, else the night.
  [[nodiscard]] double darkness() const;
  [[nodiscard]] const std::vector<FogPatch>& patches() const { return _patches; }
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

 private:
  void rebuild(const engine::Rect& view);
  HauntSources _sources;
  bool _haunted = false;
  bool _underground = false;
  double _time = 0;
  std::optional<CellRange> _viewKey;
  std::vector<FogPatch> _patches;
  std::unique_ptr<engine::QtImage> _sprite;
  bool _spriteFailed = false;
};

// The haunted land's set piece above the darkness: soul fires with their
// lights and sparks, jack-o'-lanterns, spores rising from graves, wisps over
// the bogs, watchers' eyes, the west lamps' turning beams, lightning with
// its thunder (from the sky, so never below ground), the glow of the sea
// fog, and the draft that makes its lanterns and the map's torches gutter.
class VozavuzovoLayer final : public engine::Component {
 public:
  static constexpr std::size_t kFlameLights = 16;
  // A soul fire's light follows its flicker this often, not every frame,
  // so the kept darkness is not drawn anew each frame.
  static constexpr double kRelightSeconds = 0.1;
  static constexpr double kBeamLength = 144;

  struct FlameCell {
    std::int64_t x = 0;
    std::int64_t y = 0;
    const SoulFlame* flame = nullptr;
  };
  struct FlameLight {
    std::shared_ptr<LightEffect> light;
    const SoulFlame* flame = nullptr;
    double seed = 0;
  };

  VozavuzovoLayer(HauntSources sources, std::int64_t priority);
  ~VozavuzovoLayer() override;
  void setFloor(bool haunted, bool underground);
  [[nodiscard]] bool isActive() const;
  [[nodiscard]] double darkness() const;
  // The factor of a lantern's light radius at a tile: 1 unless active.
  [[nodiscard]] double lanternGutter(std::int64_t x, std::int64_t y) const;
  // A lightning strike: a flash, a second one, an afterglow, then thunder.
  void strike();
  [[nodiscard]] LanternDraft& draft() { return _draft; }
  [[nodiscard]] FogEyes& eyes() { return _eyes; }
  [[nodiscard]] const std::vector<std::array<std::int64_t, 2>>& watchers() const { return _watchers; }
  [[nodiscard]] const std::vector<std::array<std::int64_t, 2>>& graves() const { return _graves; }
  [[nodiscard]] const EnhancedParticleField& particles() const { return _particles; }
  [[nodiscard]] const WispSwarm& wisps() const { return _wisps; }
  [[nodiscard]] double flash() const { return _flash; }
  [[nodiscard]] double afterglow() const { return _afterglow; }
  // The corners of beam k of a lamp at a cell, each band of it from the
  // lamp outwards (four points and the band's alpha), at the layer's time.
  struct BeamBand {
    std::array<engine::Vector2, 4> corners;
    double alpha = 0;
  };
  [[nodiscard]] std::vector<BeamBand> beam(std::int64_t x, std::int64_t y, int k, double darkness) const;
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  void onRemove() override;

  // Tests look inside through these.
  [[nodiscard]] const std::vector<std::array<std::int64_t, 2>>& westLamps() const { return _lamps; }
  [[nodiscard]] const std::vector<std::array<std::int64_t, 2>>& jackOLanterns() const { return _jacks; }
  [[nodiscard]] const std::vector<FlameCell>& soulFlames() const { return _flames; }
  [[nodiscard]] const std::vector<FlameLight>& flameLights() const { return _flameLights; }
  [[nodiscard]] double strikeTimer() const { return _strikeTimer; }

 private:
  void reset();
  void rebuild(const engine::Rect& view, int level);
  void relight(const engine::Rect& view);
  void releaseLights();
  void lightning(double dt, double d);
  void animate(int level, double dt, double d);
  double random();
  double gutterAt(double px, double py) const { return _draft.gutterAt(px, py); }

  HauntSources _sources;
  bool _haunted = false;
  bool _underground = false;
  double _time = 0;
  std::optional<CellRange> _viewKey;
  std::vector<std::array<std::int64_t, 2>> _watchers;
  std::vector<std::array<std::int64_t, 2>> _graves;
  std::vector<std::array<std::int64_t, 2>> _lamps;
  std::vector<std::array<std::int64_t, 2>> _jacks;
  std::vector<FlameCell> _flames;
  std::vector<FlameLight> _flameLights;
  std::vector<std::array<std::int64_t, 2>> _deep;
  std::vector<FogPatch> _seaFog;
  LanternDraft _draft;
  FogEyes _eyes;
  EnhancedParticleField _particles{256};
  WispSwarm _wisps;
  std::mt19937 _rng;
  double _sporeCarry = 0;
  double _jackSparkCarry = 0;
  double _flameSparkCarry = 0;
  double _relightTimer = 0;
  double _strikeTimer = 0;
  double _flash = 0;
  double _secondFlashTimer = -1;
  double _afterglow = 0;
  double _thunderTimer = -1;
  GlowAtlas _atlas;
  GlowBatch _glows;
  engine::RectBatch _pixels;
  engine::RectBatch _discRows;
  // The rows of a disc by twice its radius, made once each.
  std::map<int, std::vector<std::pair<int, int>>> _discs;
};

// Sparks running along a ward ring's outline, rising a little as they go.
class WardSparks {
 public:
  static constexpr std::size_t kMax = 96;
  struct Spark {
    std::size_t ring = 0;
    double s = 0;
    double speed = 0;
    double rise = 0;
    double phase = 0;
    double age = 0;
    double life = 0;
  };
  explicit WardSparks(std::uint32_t seed = std::random_device{}()) : _random(seed) {}
  // `visible` holds (ring, x, y) cells; `factor` scales the sparks wanted
  // per visible cell.
  void update(const std::vector<const sim::WardRing*>& rings, const std::vector<std::array<std::int64_t, 3>>& visible,
              double dt, double factor);
  void clear();
  [[nodiscard]] const std::vector<Spark>& sparks() const { return _sparks; }
  // Tiles.
  [[nodiscard]] engine::Vector2 positionOf(std::size_t i, const std::vector<const sim::WardRing*>& rings) const;
  [[nodiscard]] double brightness(std::size_t i) const;

 private:
  double draw() { return static_cast<double>(_random() >> 8) / 16777216.0; }
  std::vector<Spark> _sparks;
  double _spawnCarry = 0;
  std::mt19937 _random;
};

struct WardSources {
  std::function<engine::Rect()> visibleWorldRect;
  // The enhanced lighting switch: the glow over the night.
  std::function<bool()> enabled;
  std::function<double()> nightFactor;
  HauntGrid water;
  HauntGrid obstacles;
  std::function<int()> detail;
  // The darkness the sparks' lights cut; none, no lights.
  std::shared_ptr<Sfx> sfx;
};

// The ward ring's runes on the ground, each pulsing on its own beat, with a
// shadow by day; the glow sub-layer lights them over the night.
class WardGlyphLayer final : public engine::Component {
 public:
  WardGlyphLayer(WardSources sources, std::int64_t priority, std::int64_t glowPriority);
  ~WardGlyphLayer() override;
  void setFloor(std::int64_t floorId);
  // The glyph cells not under water or an obstacle: (ring, x, y), worked
  // out once per floor.
  [[nodiscard]] const std::vector<std::array<std::int64_t, 3>>& drawnCells();
  [[nodiscard]] double pulse(std::int64_t x, std::int64_t y) const;
  [[nodiscard]] static int runeFor(std::int64_t x, std::int64_t y);
  [[nodiscard]] const std::shared_ptr<engine::Component>& glow() const { return _glow; }
  [[nodiscard]] const WardSparks& sparks() const { return _sparks; }
  static constexpr std::size_t kSparkLights = 24;
  void update(double dt) override;
  void onRemove() override;
  void render(engine::Canvas& canvas) override;
  void renderGlow(engine::Canvas& canvas);
  // World pixels from a glyph's centre to the edge of its faint glow; the
  // bright core reaches half as far.
  static constexpr double kGlowRadius = 13.6;
  // A disc of whole pixels round a pixel corner: (row offset, half width)
  // for each row, top to bottom.
  [[nodiscard]] static std::vector<std::pair<int, int>> discRows(double radius);

  // Tests look inside through these.
  [[nodiscard]] bool hasWards() const { return !_rings.empty(); }
  [[nodiscard]] const std::vector<std::array<std::int64_t, 3>>& visibleCells() const { return _visible; }
  [[nodiscard]] const std::vector<std::shared_ptr<LightEffect>>& sparkLights() const { return _sparkLights; }

 private:
  WardSources _sources;
  std::vector<const sim::WardRing*> _rings;
  std::optional<std::vector<std::array<std::int64_t, 3>>> _drawn;
  std::optional<CellRange> _viewKey;
  std::vector<std::array<std::int64_t, 3>> _visible;
  double _time = 0;
  // The runes white-on-clear tinted teal, and their shadow.
  std::unique_ptr<engine::QtImage> _runes;
  std::unique_ptr<engine::QtImage> _shadows;
  bool _runesFailed = false;
  std::shared_ptr<engine::Component> _glow;
  engine::RectBatch _glowRows;
  WardSparks _sparks;
  std::vector<std::shared_ptr<LightEffect>> _sparkLights;
  // The lights follow the sparks ten times a second, not every frame: each
  // move draws the kept darkness anew.
  double _sparkLightTimer = 0;
  void placeSparkLights(const engine::Rect& view, std::size_t n);
  // Thins the darkness round every rune; its pulse steps ten times a
  // second, so the kept darkness is drawn anew no more often.
  void paintMask(engine::Canvas& canvas, const engine::Rect& area);
  [[nodiscard]] double maskTime() const { return std::floor(_time * 10) / 10; }
  engine::RectBatch _maskRows;
  void releaseSparkLights();
};

}  // namespace quill::client
