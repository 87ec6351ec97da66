#pragma once
// The haunted land's atmosphere: soft fog drifting over its fog tiles, bogs
// and the open sea (under the darkness, which dims it by night); the set
// piece above the darkness (watchers' eyes glinting, a pair of eyes opening
// in deep fog away from the hero, and a draft that sweeps the view and makes
// the lanterns gutter, which the map's torches read); and the ward ring's
// glyphs on the ground with their glow above the night. Placement comes from
// the map's grids and fixed hashes, so the same view shows the same fog.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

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

// The haunted land's set piece above the darkness, and the draft that makes
// its lanterns and the map's torches gutter.
class VozavuzovoLayer final : public engine::Component {
 public:
  VozavuzovoLayer(HauntSources sources, std::int64_t priority);
  void setFloor(bool haunted, bool underground);
  [[nodiscard]] bool isActive() const;
  [[nodiscard]] double darkness() const;
  // The factor of a lantern's light radius at a tile: 1 unless active.
  [[nodiscard]] double lanternGutter(std::int64_t x, std::int64_t y) const;
  [[nodiscard]] LanternDraft& draft() { return _draft; }
  [[nodiscard]] FogEyes& eyes() { return _eyes; }
  [[nodiscard]] const std::vector<std::array<std::int64_t, 2>>& watchers() const { return _watchers; }
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

 private:
  void reset();
  HauntSources _sources;
  bool _haunted = false;
  bool _underground = false;
  double _time = 0;
  std::optional<CellRange> _viewKey;
  std::vector<std::array<std::int64_t, 2>> _watchers;
  std::vector<std::array<std::int64_t, 2>> _deep;
  LanternDraft _draft;
  FogEyes _eyes;
};

struct WardSources {
  std::function<engine::Rect()> visibleWorldRect;
  // The enhanced lighting switch: the glow over the night.
  std::function<bool()> enabled;
  std::function<double()> nightFactor;
  HauntGrid water;
  HauntGrid obstacles;
};

// The ward ring's runes on the ground, each pulsing on its own beat, with a
// shadow by day; the glow sub-layer lights them over the night.
class WardGlyphLayer final : public engine::Component {
 public:
  WardGlyphLayer(WardSources sources, std::int64_t priority, std::int64_t glowPriority);
  ~WardGlyphLayer() override;
  void setFloor(std::int64_t floorId);
  [[nodiscard]] bool hasWards() const { return !_rings.empty(); }
  // The glyph cells not under water or an obstacle: (ring, x, y), worked
  // out once per floor.
  [[nodiscard]] const std::vector<std::array<std::int64_t, 3>>& drawnCells();
  [[nodiscard]] const std::vector<std::array<std::int64_t, 3>>& visibleCells() const { return _visible; }
  [[nodiscard]] double pulse(std::int64_t x, std::int64_t y) const;
  [[nodiscard]] static int runeFor(std::int64_t x, std::int64_t y);
  [[nodiscard]] const std::shared_ptr<engine::Component>& glow() const { return _glow; }
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  void renderGlow(engine::Canvas& canvas);
  // World pixels from a glyph's centre to the edge of its faint glow; the
  // bright core reaches half as far.
  static constexpr double kGlowRadius = 13.6;
  // A disc of whole pixels round a pixel corner: (row offset, half width)
  // for each row, top to bottom.
  [[nodiscard]] static std::vector<std::pair<int, int>> discRows(double radius);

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
};

}  // namespace quill::client
