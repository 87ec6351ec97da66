#pragma once
// The tall parts of the map between and over the actors. The obstacles are
// drawn row by row through the actor stage: for each row, the tiles that
// stand behind that row's actors, then the actors, then the tiles in front,
// so whatever stands in a lower row covers what stands above it. The overlay
// layer draws the overlay tiles over the actors, with torches and animated
// land tiles in their frames and doors as the world holds them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "components/game/map/actor_stage.h"
#include "components/game/map/map_layer.h"
#include "engine/components/core/component.h"

namespace quill::client {

class GameMap;
class Sfx;
struct LightEffect;

class MapObstaclesLayer final : public StageRowPainter {
 public:
  explicit MapObstaclesLayer(GameMap& map) : _map(map) {}
  [[nodiscard]] std::pair<std::int32_t, std::int32_t> visibleRows() const override;
  void paintRow(engine::Canvas& canvas, std::int32_t row, bool beforeActors) override;

 private:
  void paintLiveTiles(engine::Canvas& canvas, std::int32_t row, bool beforeActors);
  GameMap& _map;
};

// It also keeps the floor's torch and lava lights in the darkness
// compositor: one light per lamp or light-giving animated tile of the
// overlay, breathing with its animation, one per street lamp standing in
// the obstacles (steady), and up to 48 lava lights placed
// for the view from a pool that is reused.
class MapOverlayLayer final : public engine::Component {
 public:
  static constexpr std::int64_t kPriority = 25;
  static constexpr std::size_t kMaxLavaLights = 48;
  static constexpr std::uint32_t kTorchColor = 0x48FFC448;
  static constexpr double kTorchRadius = 2.5;
  static constexpr std::uint32_t kLavaColor = 0x48B40000;
  static constexpr double kLavaRadius = 2.5;

  using LightGutter = std::function<double(std::int32_t x, std::int32_t y)>;
  // The top-left corners (world pixels) of the bodies standing on the shown
  // floor: the hero, monsters, players and NPCs.
  using BodySpots = std::function<void(std::vector<engine::Vector2>& out)>;
  // How much of a crown or roof over a body each of the two rings round it
  // takes away: the middle shows about a third of the crown, the rim half.
  static constexpr double kThinning = 0.45;
  static constexpr double kThinRadius = 14;

  struct TorchLight {
    GridPosition tile;
    std::int32_t gid = 0;
    std::shared_ptr<LightEffect> light;
    double radius = 0;
  };

  explicit MapOverlayLayer(GameMap& map);
  ~MapOverlayLayer() override;

  void setSfx(std::weak_ptr<Sfx> sfx) { _sfx = std::move(sfx); }
  void setLightGutter(LightGutter gutter) { _lightGutter = std::move(gutter); }
  void setBodySpots(BodySpots spots) { _bodySpots = std::move(spots); }
  // Lights of the bound floor's overlay anew, then the lava lights of the view.
  void rebuildLights();

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  void onRemove() override;


  // A lamp of a floor seen below, dimmed by that floor's veil; it shines
  // up (`shown`) exactly while the shown floor has a hole over its tile,
  // and only through the holes of its depth.
  struct LowerLight {
    std::size_t depth = 0;
    GridPosition tile;
    std::shared_ptr<LightEffect> light;
    bool shown = false;
  };
  static constexpr std::size_t kMaxLowerLights = 512;
  // The compositor's painter of the lamps below: each lamp under a hole that
  // reaches `area` cuts the darkness only over the hole tiles of its depth
  // it reaches, a run of open tiles of a row at a time.
  void paintHolePiercingLights(engine::Canvas& canvas, const engine::Rect& area) const;
  // What that painter draws over `area`: the lamps that shine up and reach
  // it, and which tiles round each are open.
  [[nodiscard]] std::uint64_t holePiercingSignature(const engine::Rect& area) const;

  // Tests look inside through these.
  [[nodiscard]] const std::vector<TorchLight>& torchLights() const { return _torches; }
  [[nodiscard]] std::size_t activeLavaLights() const { return _activeLava; }
  [[nodiscard]] std::size_t lavaPoolSize() const { return _lavaPool.size(); }
  [[nodiscard]] const std::vector<std::shared_ptr<LightEffect>>& lavaPool() const { return _lavaPool; }
  [[nodiscard]] const std::vector<LowerLight>& lowerLights() const { return _lowerLights; }

 private:
  void clearLights();
  void clearLavaLights();
  void pulseTorchLights();
  void syncLavaLights(bool force);
  void rebuildLowerLights();
  void syncLowerLights();
  void clearLowerLights();
  void stopPiercing();
  // Calls `hole` with each run of open tiles of the lamp's depth that its light reaches.
  template <typename Hole>
  void forEachHoleRun(const LowerLight& l, Hole&& hole) const;

  // Draws the overlay: the cached chunks, then its animated tiles.
  void paintOverlay(engine::Canvas& canvas, const sim::TileMatrix* overlay);

  GameMap& _map;
  std::weak_ptr<Sfx> _sfx;
  LightGutter _lightGutter;
  BodySpots _bodySpots;
  std::vector<engine::Vector2> _spots;
  std::vector<engine::Vector2> _thinned;
  std::vector<TorchLight> _torches;
  std::vector<std::shared_ptr<LightEffect>> _lavaPool;
  std::size_t _activeLava = 0;
  std::vector<LowerLight> _lowerLights;
  // Whether the compositor holds this layer's painter of the lamps below.
  bool _piercing = false;
  // The binding of the floors below the lower lights were made for.
  std::optional<std::uint64_t> _lowerRevision;
  std::optional<TileBounds> _lavaBounds;
  // The floor the lights were built for; a new one rebuilds them.
  std::optional<std::int64_t> _litFloor;
  const void* _litMap = nullptr;
};

}  // namespace quill::client
