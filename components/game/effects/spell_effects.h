#pragma once
// The looks a spell leaves in the world: bursts of sparks, missiles and
// rocks in flight, chained lightning, waves that run out along rays until a
// wall stops them, the strike of a death wave, a dragon's breath, frost and
// the auras that sit on a creature while a status lasts. Each is a short-
// lived component that draws itself in its own box and removes itself when
// its time, its flight or what it follows is over. None of them deals
// damage: whoever makes one decides what its arrival or its hit means.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "components/game/creatures/creature_manager.h"
#include "components/game/effects/effect_contract.h"
#include "engine/components/core/component.h"
#include "engine/rendering/canvas.h"

namespace quill::client {

class MapLayer;

// What the effects here share: a fixed priority and a box about a world
// position (centred or by its top-left corner) that render translates to,
// and an end that is final.
class PlacedEffect : public engine::Component {
 public:
  [[nodiscard]] engine::Vector2 position() const { return _position; }
  [[nodiscard]] EffectAnchor anchor() const { return _anchor; }
  [[nodiscard]] bool ended() const { return _ended; }
  [[nodiscard]] double elapsed() const { return _elapsed; }
  // The box's top-left corner in world pixels.
  [[nodiscard]] engine::Vector2 boxTopLeft() const;
  void render(engine::Canvas& canvas) final;

  // Tests look inside through these.
  // The box's side, which only tests read: they check each effect's size
  // through it.
  [[nodiscard]] double boxSize() const { return _size; }

 protected:
  PlacedEffect(engine::Vector2 position, double size, EffectAnchor anchor, std::int64_t priority);
  // Draws in the box's own coordinates (its top-left at the origin).
  virtual void paint(engine::Canvas& canvas) = 0;
  void end();
  // Adds a frame's time: a time that is not a number or negative is none.
  void tick(double dt) {
    if (dt > 0) _elapsed += dt;
  }
  [[nodiscard]] engine::Vector2 centreOfBox() const { return {_size / 2, _size / 2}; }
  engine::Vector2 _position;
  double _elapsed = 0;

 private:
  double _size;
  EffectAnchor _anchor;
  bool _ended = false;
};

// ---- Sparks bursting out of a point, or drawn into it.

class SpellBurstEffect final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 45;
  struct Options {
    bool implode = false;
    int sparkCount = 14;
  };
  struct BurstSpark {
    double angle = 0;
    double speed = 0;
    double size = 0;
    double startDistance = 0;
    double x = 0;
    double y = 0;
  };
  SpellBurstEffect(std::uint32_t primaryArgb, std::uint32_t secondaryArgb, engine::Vector2 centre, double seconds,
                   double radius, Options options, EffectRandom random = EffectRandom::unseeded());
  SpellBurstEffect(std::uint32_t primaryArgb, std::uint32_t secondaryArgb, engine::Vector2 centre, double seconds,
                   double radius)
      : SpellBurstEffect(primaryArgb, secondaryArgb, centre, seconds, radius, Options{}) {}
  void update(double dt) override;
  [[nodiscard]] const std::vector<BurstSpark>& sparks() const { return _sparks; }
  [[nodiscard]] double duration() const { return _duration; }
  [[nodiscard]] double radius() const { return _radius; }
  // The ring's radius now: it grows from a quarter of the radius, or an
  // implosion's shrinks to a quarter.
  [[nodiscard]] double ringRadius() const;

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  std::uint32_t _primary;
  std::uint32_t _secondary;
  double _duration;
  double _radius;
  bool _implode;
  std::vector<BurstSpark> _sparks;
  std::vector<engine::Rect> _pixels;
};

// ---- Lightning hop by hop along a chain of points.

class ChainLightningEffect final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 48;
  struct Options {
    std::uint32_t color = 0xFF5EF0FF;
    std::uint32_t coreColor = 0xFFFFFFFF;
    double holdDuration = 0.1;
    double hopDuration = 0.07;
    // Asked for a short coloured flash where each bolt lands (the enhanced
    // lighting's); none asks nobody.
    std::function<void(std::uint32_t argb, engine::Vector2 at)> onLightningHop;
  };
  ChainLightningEffect(engine::Vector2 start, std::function<void(int hop)> onHop, std::vector<engine::Vector2> points,
                       Options options, EffectRandom random = EffectRandom::unseeded());
  void update(double dt) override;
  // One bolt's path from `from` to `to`: its ends and jittered midpoints.
  [[nodiscard]] static std::vector<engine::Vector2> buildJagged(engine::Vector2 from, engine::Vector2 to,
                                                               EffectRandom& random);
  [[nodiscard]] const std::vector<std::vector<engine::Vector2>>& bolts() const { return _bolts; }
  [[nodiscard]] double duration() const;
  [[nodiscard]] int landed() const { return _landed; }

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  std::function<void(int)> _onHop;
  Options _options;
  std::vector<std::vector<engine::Vector2>> _bolts;
  int _landed = 0;
  std::vector<engine::Vector2> _ends;
};

// ---- Projectiles. They do no damage: the arrival callback does what the
// arrival means. A projectile with neither a fixed destination nor a live
// target ends without calling back.

class MagicMissileProjectile final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 50;
  static constexpr double kArrival = 8;
  struct Options {
    const MapLayer* obstacles = nullptr;
    double speed = 280;
    CreatureHandle target;
    std::optional<engine::Vector2> to;
  };
  MagicMissileProjectile(std::uint32_t argb, engine::Vector2 start, std::function<void()> onArrive, Options options);
  void update(double dt) override;
  [[nodiscard]] engine::Vector2 destination() const;
  // The missile's look about `c`, for whoever draws a flight of its own.
  static void draw(engine::Canvas& canvas, engine::Vector2 c, std::uint32_t argb);

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  std::uint32_t _argb;
  std::function<void()> _onArrive;
  Options _options;
};

class HeavyMissileProjectile final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 50;
  static constexpr double kArrival = 8;
  using Arrived =
      std::function<void(engine::Vector2 impact, const CreatureHandle& target, std::optional<engine::Vector2> to)>;
  struct Options {
    double projectileSize = 14;
    double speed = 280;
    CreatureHandle target;
    std::optional<engine::Vector2> to;
  };
  HeavyMissileProjectile(engine::Vector2 start, std::uint32_t mainArgb, std::uint32_t coreArgb,
                         const MapLayer* obstacles, Arrived onArrive, Options options);
  void update(double dt) override;
  [[nodiscard]] engine::Vector2 destination() const;
  static void draw(engine::Canvas& canvas, engine::Vector2 c, std::uint32_t mainArgb, std::uint32_t coreArgb);

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  void arrive(engine::Vector2 at);
  std::uint32_t _main;
  std::uint32_t _core;
  const MapLayer* _obstacles;
  Arrived _onArrive;
  Options _options;
};

class RockProjectile final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 50;
  static constexpr double kArrival = 9;
  static constexpr double kSpeed = 280;
  struct Options {
    CreatureHandle target;
    std::optional<engine::Vector2> to;
  };
  RockProjectile(engine::Vector2 start, const MapLayer* obstacles, std::function<void()> onArrive, Options options);
  void update(double dt) override;
  [[nodiscard]] double spin() const { return _spin; }
  [[nodiscard]] engine::Vector2 destination() const;
  static void draw(engine::Canvas& canvas, engine::Vector2 c, double spin, const std::array<double, 4>& specks);
  // A spin and four speck angles from the generator all rocks share.
  static void drawAngles(double& spin, std::array<double, 4>& specks);

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  const MapLayer* _obstacles;
  std::function<void()> _onArrive;
  Options _options;
  double _spin = 0;
  std::array<double, 4> _specks{};
};

// An arrow, turned along its flight. After a creature it flies on to where
// the creature was last seen once it is gone, and vanishes there unheard;
// reaching a creature still in the world it reports the hit. One with
// neither a creature nor a hit to report is only a look and flies above the
// other effects.
class ArrowProjectile final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 50;
  static constexpr std::int64_t kLookPriority = 110;
  static constexpr double kSpeed = 240;
  static constexpr double kArrival = 10;
  static constexpr const char* kImage = "weapons/icons/arrow_projectile.png";
  using Hit = std::function<void(const CreatureHandle& target, std::int64_t damage)>;
  struct Options {
    std::int64_t damage = 0;
    Hit onHit;
    CreatureHandle target;
    std::optional<engine::Vector2> to;
  };
  ArrowProjectile(engine::Vector2 start, const MapLayer* obstacles, Options options);
  void update(double dt) override;
  [[nodiscard]] engine::Vector2 destination() const;
  // Its heading in radians (0 along +x).
  [[nodiscard]] double angle() const { return _angle; }
  // The arrow's look about `c`, pointing along `angle`: its picture, or a
  // drawn shaft and head while that is not loaded.
  static void draw(engine::Canvas& canvas, engine::Vector2 c, double angle);

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  const MapLayer* _obstacles;
  Options _options;
  std::optional<engine::Vector2> _lastTargetCentre;
  double _angle = 0;
};

class RockImpactEffect final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 46;
  struct Options {
    int chipCount = 10;
    double duration = 0.42;
    double spread = 1.0;
  };
  struct Chip {
    double angle = 0;
    double speed = 0;
    double size = 0;
    double rotation = 0;
    double x = 0;
    double y = 0;
  };
  RockImpactEffect(engine::Vector2 at, Options options, EffectRandom random = EffectRandom::unseeded());
  explicit RockImpactEffect(engine::Vector2 at) : RockImpactEffect(at, Options{}) {}
  void update(double dt) override;
  [[nodiscard]] const std::vector<Chip>& chips() const { return _chips; }

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  Options _options;
  std::vector<Chip> _chips;
};

// ---- Waves along 24 rays.

struct WavePalette {
  std::uint32_t flash = 0;
  std::uint8_t spokeRed = 0, spokeGreen = 0, spokeBlue = 0;
  std::uint32_t band = 0;
  std::uint32_t firstFront = 0;
  std::uint32_t secondFront = 0;
  std::uint32_t crest = 0;
  std::uint32_t light = 0;
};
struct RadialWaveConfig {
  WavePalette palette;
  double speed = 120;
  bool stopAtFirstCreature = false;
  double bandWidth = 24;
};
// The death, ice and flash waves and the inferno.
[[nodiscard]] const RadialWaveConfig& deathWaveConfig();
[[nodiscard]] const RadialWaveConfig& iceWaveConfig();
[[nodiscard]] const RadialWaveConfig& flashWaveConfig();
[[nodiscard]] const RadialWaveConfig& infernoWaveConfig();

struct DeathWaveHit {
  CreatureHandle creature;
  double distance = 0;
  bool fired = false;
};
struct DeathWaveRay {
  double angle = 0;
  double length = 0;
  double progress = 0;
  std::vector<DeathWaveHit> hits;
  double bandWidth = 0;
};

namespace DeathWavePropagation {
inline constexpr int kRays = 24;
// The 24 rays from `origin` over the floor's tiles: each ends at a wall, the
// map's edge, or (when `stopAtFirstCreature`) the first creature it meets.
[[nodiscard]] std::vector<DeathWaveRay> buildRays(const Creature* caster, engine::Vector2 origin,
                                                  const std::vector<std::shared_ptr<Creature>>& creatures,
                                                  const MapLayer* obstacles, bool stopAtFirstCreature,
                                                  double bandWidth);
[[nodiscard]] double longestReach(const std::vector<DeathWaveRay>& rays);
}  // namespace DeathWavePropagation

class DeathWaveEffect final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 46;
  static constexpr double kFadeSeconds = 0.35;
  using Impact = std::function<void(const DeathWaveRay& ray, const DeathWaveHit& hit)>;
  struct Spoke {
    double angle = 0;
    double width = 0;
    double delay = 0;
  };
  DeathWaveEffect(const RadialWaveConfig& config, Impact onRayImpact, std::vector<DeathWaveRay> rays,
                  engine::Vector2 origin, EffectRandom random = EffectRandom::unseeded());
  void update(double dt) override;
  [[nodiscard]] const std::vector<DeathWaveRay>& rays() const { return _rays; }
  // A ray's fade: whole while its front runs, then gone over 0.35 s.
  [[nodiscard]] double fadeOf(const DeathWaveRay& ray) const;

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  struct Band {
    std::uint32_t band;
    std::uint32_t front;
    double opacity;
    double frontWidth;
    double radiusScale;
    bool drawBand;
    bool drawFront;
    bool drawCrest;
  };
  void drawBandWedges(engine::Canvas& canvas, const Band& pass);
  RadialWaveConfig _config;
  Impact _onRayImpact;
  std::vector<DeathWaveRay> _rays;
  std::vector<Spoke> _spokes;
  std::vector<engine::Vector2> _wedge;
  std::vector<engine::Vector2> _ends;
  // Scratch for a pass: each ray's reach, tail and way, each wedge's strength.
  std::vector<double> _outer;
  std::vector<double> _inner;
  std::vector<engine::Vector2> _dirs;
  std::vector<int> _strength;
  std::vector<int> _spokeBytes;
};

class DeathWaveImpactEffect final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 49;
  static constexpr double kSeconds = 0.95;
  struct Shard {
    double angle = 0;
    double reach = 0;
    double angularSpeed = 0;
    double size = 0;
    double delay = 0;
    double phase = 0;
  };
  DeathWaveImpactEffect(std::int64_t seed, engine::Vector2 at);
  void update(double dt) override;
  [[nodiscard]] const std::vector<Shard>& shards() const { return _shards; }
  // The seed a struck creature's pattern comes from at one distance.
  [[nodiscard]] static std::int64_t seedFor(const Creature& creature, double distance);

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  std::int64_t _seed;
  std::vector<Shard> _shards;
  std::vector<engine::Vector2> _scratch;
};

// ---- A monster's breath: a fire cone opening in one direction.

class DragonBreathConeEffect final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 48;
  static constexpr double kSeconds = 0.55;
  DragonBreathConeEffect(std::uint32_t argb, engine::Vector2 apex, int coneRangeTiles, double dirX, double dirY,
                         double halfAngle);
  void update(double dt) override;
  // The cone's reach now, in pixels, and its fade.
  [[nodiscard]] double reach() const;
  [[nodiscard]] double fade() const;
  // The cone at `t` of its life (0 to 1) about its apex `c`.
  static void draw(engine::Canvas& canvas, engine::Vector2 c, std::uint32_t argb, double rangePixels, double angle,
                   double halfAngle, double t, std::vector<engine::Vector2>& scratch);

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  std::uint32_t _argb;
  int _rangeTiles;
  double _angle;
  double _halfAngle;
  std::vector<engine::Vector2> _scratch;
};

// The cubic ease-out with control points (0, 0) and (0.58, 1).
[[nodiscard]] double coneEaseOut(double t);

}  // namespace quill::client
