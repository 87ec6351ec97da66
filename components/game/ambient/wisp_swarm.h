#pragma once
// Night wisps: small drifting lights that gather over marshes, water and
// elf groves as darkness falls. Each is a two-pixel core with a faint cross
// of a halo, carries a real light on the darkness and sheds glowing motes
// behind it. `WispSwarm` moves and draws them; `NightWispsLayer` owns one for
// the outdoor lands and says where they live on the floor shown, and the
// haunted land keeps a second swarm of its own. They live only in this
// client's picture, and only while the wildlife effect is on.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/ambient/ambient_layers.h"
#include "components/game/ambient/critter_swarm.h"
#include "components/game/lighting/enhanced_particles.h"
#include "dungeon/tile_matrix.h"
#include "engine/components/core/component.h"
#include "engine/rendering/rect_batch.h"

namespace quill::client {

class Sfx;
struct LightEffect;

struct WispPalette {
  std::uint32_t glow = 0;
  std::uint32_t core = 0;
  bool operator==(const WispPalette&) const = default;
  // Any other land, or none, takes the mainland's.
  [[nodiscard]] static const WispPalette& forLand(const std::optional<std::string>& land);
  [[nodiscard]] static const WispPalette& grove();
};

struct Wisp {
  double x = 0;
  double y = 0;
  double targetX = 0;
  double targetY = 0;
  double phase = 0;
  // Where the bob carries it, drawn and lit there.
  double bobY = 0;
  double age = 0;
  double life = 0;
  double brightness = 0;
  std::shared_ptr<LightEffect> light;
};

class WispSwarm {
 public:
  static constexpr std::size_t kMotes = 96;
  // A moving light makes the darkness be drawn anew; its light follows a
  // wisp this often rather than every frame (it moves 1.3 px meanwhile).
  static constexpr double kRelightSeconds = 0.1;
  WispSwarm(std::uint64_t seed, std::shared_ptr<Sfx> sfx, WispPalette palette = WispPalette::forLand(std::nullopt));
  ~WispSwarm();
  WispSwarm(const WispSwarm&) = delete;
  WispSwarm& operator=(const WispSwarm&) = delete;

  void setPalette(const WispPalette& palette) { _palette = palette; }
  void setDensity(const WispDensity& density) { _density = density; }
  void setSources(std::vector<TileCell> cells) { _sources = std::move(cells); }
  // `player` is the top-left corner of the hero's 16 x 16 body; `boost`
  // brightens the haunted land's wisps.
  void update(int detail, engine::Vector2 player, const engine::Rect& view, double dt, double darkness,
              double boost = 0);
  // One additive batch; nothing under a roof.
  void render(engine::Canvas& canvas, const engine::Rect& view, const RoofAt& underRoof = {});
  // Every light leaves the darkness, every wisp and mote goes.
  void release();
  [[nodiscard]] int wantFor(int detail, double darkness) const;

  [[nodiscard]] const std::vector<Wisp>& wisps() const { return _wisps; }
  [[nodiscard]] const EnhancedParticleField& motes() const { return _motes; }
  [[nodiscard]] const WispPalette& palette() const { return _palette; }
  [[nodiscard]] const WispDensity& density() const { return _density; }
  [[nodiscard]] const std::vector<TileCell>& sources() const { return _sources; }

 private:
  void spawn(const engine::Rect& view);
  void pickTarget(Wisp& w, const engine::Rect& view);
  void drop(std::size_t index);
  void move(const engine::Rect& view, engine::Vector2 player, double dt, double darkness, double boost, bool relight);
  void shedTrail(double dt);

  std::shared_ptr<Sfx> _sfx;
  AmbientRandom _random;
  ViewEntry _entry;
  AmbientSpawnClock _spawnClock;
  WispPalette _palette;
  WispDensity _density = WispDensity::kDense;
  EnhancedParticleField _motes{kMotes};
  std::vector<Wisp> _wisps;
  std::vector<TileCell> _sources;
  double _clock = 0;
  double _trailTimer = 0;
  double _relightTimer = kRelightSeconds;
  engine::RectBatch _batch;
  // Where the batch's rectangles lie, kept between frames.
  std::vector<engine::Rect> _places;
};

struct WispGroves {
  // The lairs of the elf folk's creatures and the elf ground of the window.
  [[nodiscard]] static std::vector<TileCell> cells(const sim::TileMatrix* grid, std::int64_t right,
                                                   std::int64_t bottom, std::int64_t left, std::int64_t top,
                                                   const std::vector<CritterNode>& nodes);
};

class NightWispsLayer final : public engine::Component {
 public:
  using Grid = std::function<const sim::TileMatrix*()>;
  struct Sources {
    std::function<engine::Rect()> visibleWorldRect;
    std::function<int()> detail;
    // The wildlife effect.
    std::function<bool()> enabled;
    Grid ground;
    Grid water;
    std::function<engine::Vector2()> player;
    std::function<double()> nightFactor;
    RoofAt underRoof;
  };
  NightWispsLayer(Sources sources, std::shared_ptr<Sfx> sfx, std::uint64_t seed, std::int64_t priority = 0);
  ~NightWispsLayer() override;

  // The land whose wisps show on a floor: a daylit floor's own, but not the
  // haunted land's, whose layer keeps its own.
  [[nodiscard]] static std::optional<std::string> landFor(std::int64_t floorId, bool daylit);
  void setFloor(std::optional<std::string> land, bool dark);
  void setNodes(std::vector<CritterNode> nodes);
  [[nodiscard]] bool isActive() const;
  [[nodiscard]] double darkness() const;
  [[nodiscard]] bool grove() const { return _grove; }
  [[nodiscard]] const WispSwarm& swarm() const { return _swarm; }

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  void onRemove() override;

  // Tests look inside through these.
  [[nodiscard]] const std::vector<CritterNode>& nodes() const { return _nodes; }

 private:
  void sync(const engine::Rect& view);

  Sources _sources;
  WispSwarm _swarm;
  std::optional<std::string> _land;
  bool _dark = false;
  std::vector<CritterNode> _nodes;
  bool _grove = false;
  std::optional<std::array<std::int64_t, 4>> _window;
};

}  // namespace quill::client
