#pragma once
// Small animals that live only in the client's picture of the world: snakes
// in the sand, frogs by bog water, birds flying over, a fox in the snow,
// glowing salamanders in dark caves, butterflies on flowers and the city's
// cat. They are born just outside the view (on the side the camera travels
// toward), walk from habitat cell to habitat cell, rest and call, run from
// the hero, and are dropped once gone from view. Nothing here is simulated
// or sent anywhere.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "components/game/ambient/critter_voice.h"
#include "dungeon/tile_matrix.h"
#include "engine/components/core/component.h"
#include "engine/math/vector2.h"
#include "engine/rendering/canvas.h"

namespace quill::client {

class Sfx;
struct LightEffect;

// The swarm's own uniform draws in [0, 1); seeded, so a test replays.
class AmbientRandom {
 public:
  explicit AmbientRandom(std::uint64_t seed) : _state(seed) {}
  double next();
  // A whole number from 0 to below n.
  int below(int n);

 private:
  std::uint64_t _state;
};

struct AmbientDensity {
  int cap = 0;
  double meanGap = 0;
  double minLife = 0;
  double maxLife = 0;
};

struct WispDensity : AmbientDensity {
  static const WispDensity kDense;
  static const WispDensity kSparse;
  [[nodiscard]] static const WispDensity& forLand(const std::optional<std::string>& land, int marshCells = 0);
  [[nodiscard]] static bool isMarshGid(std::int32_t gid);
};

// Turns elapsed time into births, with randomised gaps.
class AmbientSpawnClock {
 public:
  int tick(int alive, AmbientRandom& random, int cap, double dt, double mean);
  void reset();
  [[nodiscard]] std::optional<double> gap() const { return _gap; }
  [[nodiscard]] bool fresh() const { return _fresh; }

 private:
  std::optional<double> _gap;
  bool _fresh = true;
};

// Where the camera travels, and birth points just outside the view on that side.
class ViewEntry {
 public:
  explicit ViewEntry(AmbientRandom& random) : _random(random) {}
  void track(const engine::Rect& view, double dt);
  [[nodiscard]] engine::Vector2 spawnPoint(const engine::Rect& view);
  void reset();
  [[nodiscard]] engine::Vector2 velocity() const { return _velocity; }

 private:
  AmbientRandom& _random;
  std::optional<engine::Vector2> _lastCenter;
  engine::Vector2 _velocity{0, 0};
};

// The wanted count of a kind at an effects detail level.
[[nodiscard]] int ambientWanted(int cap, int detail);

enum class CritterMotion { burrow, hop, flyBy, trot, scurry, waft };

struct CritterHabitat {
  int minCells = 0;
  std::vector<std::string_view> surfaces;
  std::vector<std::string_view> darkSurfaces;
  bool marsh = false;
  bool overWater = false;
  bool lava = false;
  bool camp = false;
  bool flowers = false;
  std::vector<std::int64_t> lairIds;
  bool needsSky = false;
  std::vector<std::int64_t> floorIds;

  [[nodiscard]] bool matches(std::int32_t ground, std::int32_t items, std::optional<std::string_view> surface,
                             bool dark, std::int32_t water) const;
  [[nodiscard]] static bool isCampGround(std::int32_t gid);
};

struct CritterKind {
  std::string_view name;
  CritterMotion motion = CritterMotion::trot;
  CritterHabitat habitat;
  AmbientDensity density;
  double speed = 0;
  std::string_view sprite;  // empty: drawn from dots
  int frameWidth = 0;
  int frameHeight = 0;
  int frames = 1;
  int variants = 1;
  double fps = 8;
  bool dayOnly = false;
  std::optional<std::uint32_t> glow;

  [[nodiscard]] bool flies() const { return motion == CritterMotion::flyBy || motion == CritterMotion::waft; }
  // The seven kinds, in the order every loop over kinds visits them.
  [[nodiscard]] static const std::array<CritterKind, 7>& all();
  [[nodiscard]] static const CritterKind* byName(std::string_view name);
};

struct TileCell {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const TileCell&) const = default;
};

// A monster spawn node of the floor: its creature and tile.
struct CritterNode {
  std::int64_t creatureId = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// The habitat cells of each eligible kind about the view.
class CritterCensus {
 public:
  [[nodiscard]] static CritterCensus take(std::int64_t floorId, const sim::TileMatrix* ground,
                                          const sim::TileMatrix* items, std::int64_t right, std::int64_t bottom,
                                          std::int64_t left, std::int64_t top, const std::vector<CritterNode>& nodes,
                                          bool daylit, bool dark, const sim::TileMatrix* water);
  [[nodiscard]] static std::vector<TileCell> lairCells(const std::vector<std::int64_t>& lairIds,
                                                       const sim::TileMatrix* grid, std::int64_t right,
                                                       std::int64_t bottom, std::int64_t left, std::int64_t top,
                                                       const std::vector<CritterNode>& nodes, std::int64_t radius);
  [[nodiscard]] const std::vector<TileCell>& of(const CritterKind& kind) const;
  [[nodiscard]] bool has(const CritterKind& kind) const;
  [[nodiscard]] bool eligible(const CritterKind& kind) const { return _cells.contains(kind.name); }
  [[nodiscard]] bool empty() const { return _cells.empty(); }

 private:
  std::map<std::string_view, std::vector<TileCell>> _cells;
};

enum class CritterState { emerge, roam, rest, leave, dig };
enum class CritterCall { emerge, burrow, hop, voice, settle, steps, wings };
[[nodiscard]] std::string_view critterCallName(CritterCall call);

struct Critter {
  const CritterKind* kind = nullptr;
  double x = 0;
  double y = 0;
  double targetX = 0;
  double targetY = 0;
  double heading = 0;
  double facing = 1;
  double lift = 0;
  CritterState state = CritterState::roam;
  double timer = 0;
  double age = 0;
  double animPhase = 0;
  double moved = 0;
  int frame = 0;
  double phase = 0;
  int variant = 0;
  int visitsLeft = 0;
  bool moving = false;
  double chatterTimer = 0;
  bool leader = false;
  int hopPhase = 0;
  double hopFromX = 0;
  double hopFromY = 0;
  double hopToX = 0;
  double hopToY = 0;
  double flySpeed = 0;
  bool fleeing = false;
  int bumps = 0;
  double alpha = 1;
  bool fading = false;
  engine::Vector2 hole{0, 0};
  std::vector<engine::Vector2> trail;
  double depth = 0;
  std::shared_ptr<LightEffect> light;
};

// A grain of dust kicked up by a snake.
struct DustGrain {
  double x = 0;
  double y = 0;
  double vx = 0;
  double vy = 0;
  double life = 0;
  double age = 0;
  std::uint32_t argb = 0;
  [[nodiscard]] double brightness() const { return life > 0 ? std::max(0.0, 1 - age / life) : 0; }
};

class CritterSwarm {
 public:
  static constexpr std::size_t kDustCapacity = 64;
  using TileTest = std::function<bool(std::int64_t, std::int64_t)>;

  CritterSwarm(std::uint64_t seed, std::shared_ptr<Sfx> sfx);
  ~CritterSwarm();
  CritterSwarm(const CritterSwarm&) = delete;
  CritterSwarm& operator=(const CritterSwarm&) = delete;

  void setVoice(CritterVoice* voice) { _voice = voice; }
  void setTests(TileTest blocked, TileTest wet) {
    _blocked = std::move(blocked);
    _wet = std::move(wet);
  }
  void setCensus(CritterCensus census) { _census = std::move(census); }
  [[nodiscard]] const CritterCensus& census() const { return _census; }
  // A kind's sheet; none leaves the kind undrawn (its shadow still shows).
  void setImage(std::string_view sprite, std::shared_ptr<engine::Image> image);

  // One frame: `player` is the top-left corner of the hero's 16 px body,
  // `darkness` 0 by day to 1 at night.
  void update(int detail, engine::Vector2 player, const engine::Rect& view, double dt, double darkness);
  void release();
  [[nodiscard]] const std::vector<Critter>& critters() const { return _critters; }
  [[nodiscard]] std::size_t liveDust() const;
  [[nodiscard]] int aliveOf(const CritterKind& kind) const;

  void renderGround(engine::Canvas& canvas, const engine::Rect& view) const;
  void renderSky(engine::Canvas& canvas, const engine::Rect& view) const;
  // The snake's body dots: a point and its arc along the body.
  [[nodiscard]] static std::vector<std::pair<engine::Vector2, double>> snakePoints(const Critter& critter);

  [[nodiscard]] AmbientRandom& random() { return _random; }

 private:
  int spawn(const CritterKind& kind, const engine::Rect& view, int room, engine::Vector2 player);
  std::optional<engine::Vector2> haunt(const CritterKind& kind, const engine::Rect& view,
                                       std::optional<engine::Vector2> avoid, double inset,
                                       std::optional<engine::Vector2> near);
  bool nextHaunt(Critter& c, const engine::Rect& view);
  void arrive(Critter& c, double min, double max);
  void afterRest(Critter& c, const engine::Rect& view);
  void leave(Critter& c, const engine::Rect& view, std::optional<engine::Vector2> from = std::nullopt);
  void dig(Critter& c);
  [[nodiscard]] bool blockedTile(double x, double y) const;
  [[nodiscard]] bool blockedAt(const CritterKind& kind, double x, double y) const;
  void bump(Critter& c);
  bool walk(Critter& c, const engine::Rect& view, double dt, double speed);
  static bool stride(Critter& c, int cells);
  void shy(Critter& c, const engine::Rect& view, engine::Vector2 player);
  bool say(const Critter& c, CritterCall call);
  void chatter(Critter& c, double dt);
  void glow(Critter& c, double darkness);
  void puff(engine::Vector2 at, int count, std::uint32_t argb);
  void move(Critter& c, const engine::Rect& view, double dt);
  void drop(std::size_t index);
  void drawSprite(engine::Canvas& canvas, const Critter& c, bool rotate) const;
  void drawSnake(engine::Canvas& canvas, const Critter& c) const;

  AmbientRandom _random;
  std::shared_ptr<Sfx> _sfx;
  CritterVoice* _voice = nullptr;
  ViewEntry _entry;
  std::map<std::string_view, AmbientSpawnClock> _clocks;
  std::vector<DustGrain> _dust;
  std::vector<Critter> _critters;
  CritterCensus _census;
  TileTest _blocked;
  TileTest _wet;
  std::unordered_map<std::string_view, std::shared_ptr<engine::Image>> _images;
};

class AmbientCrittersSkyLayer;

// Puts the swarm into the world while the wildlife effect is on: keeps the
// census of the tiles about the view, hands the swarm the hero and the
// darkness, and turns its calls into sounds placed where the critter is.
class AmbientCrittersLayer final : public engine::Component {
 public:
  static constexpr std::int64_t kPriority = -4;
  static constexpr std::int64_t kSkyPriority = 27;
  using Grid = std::function<const sim::TileMatrix*()>;
  struct Sources {
    std::function<engine::Rect()> visibleWorldRect;
    std::function<int()> detail;
    std::function<bool()> enabled;
    Grid ground;
    Grid items;
    Grid obstacles;
    Grid water;
    // A critter's call: its sound key, where (tiles, on the floor) and how loud.
    std::function<void(std::string_view key, std::int64_t floorId, double x, double y, double volume)> sound;
    std::function<engine::Vector2()> player;
    // The world's night factor, 0 by day to 1 at night.
    std::function<double()> nightFactor;
    // Loads a sprite sheet; none (or a failed load) leaves that kind undrawn.
    std::function<std::shared_ptr<engine::Image>(const std::string&)> image;
    // Told once of a sheet that never came.
    std::function<void(const std::string&)> missing;
  };
  // Frames a sheet is waited for before it counts as missing.
  static constexpr int kImageWaitFrames = 300;
  AmbientCrittersLayer(Sources sources, std::shared_ptr<Sfx> sfx, std::uint64_t seed);
  ~AmbientCrittersLayer() override;

  // The layer of the swarm's flyers, drawn over the actors.
  [[nodiscard]] const std::shared_ptr<AmbientCrittersSkyLayer>& sky();
  void setFloor(bool enabled, std::int64_t floorId, bool daylit, bool dark);
  void setNodes(std::vector<CritterNode> nodes);
  [[nodiscard]] bool isActive() const;
  [[nodiscard]] double darkness() const;
  [[nodiscard]] const Sources& sources() const { return _sources; }
  [[nodiscard]] CritterSwarm& swarm() { return _swarm; }
  [[nodiscard]] const CritterSwarm& swarm() const { return _swarm; }
  // How often the census was taken (it is taken when the tile window moves).
  [[nodiscard]] static std::int32_t at(const sim::TileMatrix* grid, std::int64_t x, std::int64_t y);

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  void onRemove() override;

  // Tests look inside through these.
  // How often the census was taken (it is taken when the tile window moves).
  [[nodiscard]] std::size_t censusTakes() const { return _censusTakes; }

 private:
  void sync(const engine::Rect& view);
  void loadImages();

  Sources _sources;
  CritterSwarm _swarm;
  CritterVoice _voice;
  std::shared_ptr<AmbientCrittersSkyLayer> _sky;
  bool _floorEnabled = false;
  bool _daylit = false;
  bool _dark = false;
  std::optional<std::int64_t> _floorId;
  std::vector<CritterNode> _nodes;
  std::optional<std::array<std::int64_t, 4>> _window;
  // Per kind: frames waited for its sheet; -1 once it came or was given up.
  std::array<int, 7> _imageWaits{};
  std::size_t _censusTakes = 0;
};

class AmbientCrittersSkyLayer final : public engine::Component {
 public:
  explicit AmbientCrittersSkyLayer(AmbientCrittersLayer& owner)
      : engine::Component(AmbientCrittersLayer::kSkyPriority), _owner(owner) {}
  void render(engine::Canvas& canvas) override;

 private:
  AmbientCrittersLayer& _owner;
};

}  // namespace quill::client
