#pragma once
// The enhanced lighting's versions of spell visuals: glows that live in the
// lighting layer's list while the enhanced lighting is on, throw particles
// into its glow particle field and queue their own sprites each frame. A
// spell asks for one through the entry points here; with the lighting off it
// gets none and shows its plain look.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "components/game/effects/channel_beams.h"
#include "components/game/effects/floating_texts.h"
#include "components/game/lighting/glow_particles.h"
#include "engine/math/vector2.h"

namespace quill::client {


class GlowBatch;

// What one frame's glow step hands every effect.
struct GlowFxContext {
  GlowParticleField& field;
  std::mt19937& random;
  // The watchdog's level, 3 the richest.
  int detail = 3;
  // Every emission rate is scaled by this: by the level, and down to 0 as
  // the pool fills past 70 %.
  [[nodiscard]] double emitScale() const;
  [[nodiscard]] double u();
};

class GlowFx {
 public:
  virtual ~GlowFx() = default;
  virtual void update(GlowFxContext& context, double dt) = 0;
  [[nodiscard]] virtual bool done() const = 0;
  // `t` is the light state's clock, which every shimmer runs on.
  virtual void collectAdditive(GlowBatch& batch, double t) const = 0;
  virtual void collectDark(GlowBatch& batch, double t) const;
};

enum class BlastShape { burst, portal, column, puff, implode };

class BlastGlowFx final : public GlowFx {
 public:
  static constexpr double kDefaultCollapseAt = 0.9;
  // `delay`: the blast waits this long, unseen, before it begins (a flight
  // that lands later).
  BlastGlowFx(engine::Vector2 centre, DamageElement element, double radius, std::optional<BlastShape> shape = {},
              double collapseAt = kDefaultCollapseAt, double delay = 0);

  // With the enhanced lighting on, a blast is added to the layer and the
  // answer is true; else nothing happens and the caller shows its plain
  // burst.
  static bool spawnIfEnhanced(engine::Vector2 at, DamageElement element, double radius,
                              std::optional<double> collapseAt = {}, std::optional<BlastShape> shape = {},
                              double delay = 0);

  void update(GlowFxContext& context, double dt) override;
  [[nodiscard]] bool done() const override { return _elapsed >= _duration; }
  void collectAdditive(GlowBatch& batch, double t) const override;
  void collectDark(GlowBatch& batch, double t) const override;

  [[nodiscard]] BlastShape shape() const { return _shape; }
  [[nodiscard]] double duration() const { return _duration; }
  [[nodiscard]] double progress() const;
  [[nodiscard]] double portalOpen() const;
  [[nodiscard]] bool started() const { return _started; }

 private:
  void spawnInitial(GlowFxContext& context);
  void collectPuff(GlowBatch& batch) const;
  void collectBurst(GlowBatch& batch, double t) const;
  void collectPortal(GlowBatch& batch, double t) const;

  engine::Vector2 _centre;
  double _radius;
  const GlowPalette* _palette;
  BlastShape _shape;
  DamageElement _element;
  double _collapseAt;
  double _duration;
  double _delay;
  std::mt19937 _random{std::random_device{}()};
  double _seed = 0;
  double _lobeAngle[4]{};
  double _lobeDistance[4]{};
  double _elapsed = 0;
  bool _started = false;
  double _smokeCarry = 0;
  double _moteCarry = 0;
  double _flameCarry = 0;
  bool _finaleDone = false;
};

enum class FieldStyle { fire, portal, frost };

class FieldGlowFx final : public GlowFx {
 public:
  FieldGlowFx(std::function<engine::Vector2()> position, std::function<double()> strength, const GlowPalette& palette,
              FieldStyle style, double radiusTiles, double intensity = 1);
  ~FieldGlowFx() override;
  FieldGlowFx(const FieldGlowFx&) = delete;
  FieldGlowFx& operator=(const FieldGlowFx&) = delete;

  // A field glow for a ground field that lasts `seconds` after `delay`,
  // fading in and out on the light state's clock; none while the enhanced
  // lighting is off. The glow ends when its field is over or when the
  // returned lease's last copy goes, whichever comes first.
  static std::shared_ptr<FieldGlowFx> spawnIfEnhanced(engine::Vector2 centre, FieldStyle style,
                                                      const GlowPalette& palette, double radiusTiles, double delay,
                                                      double seconds);

  void stop() { _done = true; }
  // Also done once this answers true (a field with its own end).
  void endWhen(std::function<bool()> over) { _over = std::move(over); }
  bool enabled = true;

  void update(GlowFxContext& context, double dt) override;
  [[nodiscard]] bool done() const override { return _done || (_over && _over()); }
  void collectAdditive(GlowBatch& batch, double t) const override;
  void collectDark(GlowBatch& batch, double t) const override;
  [[nodiscard]] FieldStyle style() const { return _style; }

 private:
  [[nodiscard]] double strength() const;
  void collectSwirl(GlowBatch& batch, double t, double s, double d) const;

  std::function<engine::Vector2()> _position;
  std::function<double()> _strength;
  const GlowPalette* _palette;
  FieldStyle _style;
  double _r;
  double _intensity;
  std::mt19937 _random{std::random_device{}()};
  double _seed = 0;
  bool _done = false;
  std::function<bool()> _over;
  double _carry[3]{};
};

class TrailGlowFx final : public GlowFx {
 public:
  static constexpr double kMaxAge = 8;
  TrailGlowFx(std::function<engine::Vector2()> position, std::function<bool()> alive, DamageElement element,
              double scale);
  // A trail behind a missile while the enhanced lighting is on; none (and
  // nothing added) while it is off.
  static std::shared_ptr<TrailGlowFx> attachIfEnhanced(std::function<engine::Vector2()> position,
                                                       std::function<bool()> alive, DamageElement element,
                                                       double scale);
  // A trail for a straight flight from `from` to `to` at `speed` pixels a
  // second, run on the lighting's own clock.
  static std::shared_ptr<TrailGlowFx> attachToFlight(engine::Vector2 from, engine::Vector2 to, double speed,
                                                     DamageElement element, double scale);

  void update(GlowFxContext& context, double dt) override;
  [[nodiscard]] bool done() const override;
  void collectAdditive(GlowBatch& batch, double t) const override;

 private:
  std::function<engine::Vector2()> _position;
  std::function<bool()> _alive;
  const GlowPalette* _palette;
  DamageElement _element;
  double _scale;
  double _age = 0;
  double _carry = 0;
  std::optional<engine::Vector2> _last;
  engine::Vector2 _velocity;
};

class ChannelGlowFx final : public GlowFx {
 public:
  static constexpr double kRate = 14;
  ChannelGlowFx(std::function<bool()> alive, std::function<std::optional<engine::Vector2>()> source,
                const GlowPalette& palette, std::function<std::optional<engine::Vector2>()> sink);
  // A channel between two fixed points for `seconds` after `delay`, while
  // the enhanced lighting is on.
  static std::shared_ptr<ChannelGlowFx> spawnIfEnhanced(engine::Vector2 from, engine::Vector2 to,
                                                        const GlowPalette& palette, double delay, double seconds);

  void stop() { _stopped = true; }
  void update(GlowFxContext& context, double dt) override;
  [[nodiscard]] bool done() const override;
  void collectAdditive(GlowBatch& batch, double t) const override;

 private:
  std::function<bool()> _alive;
  std::function<std::optional<engine::Vector2>()> _source;
  const GlowPalette* _palette;
  std::function<std::optional<engine::Vector2>()> _sink;
  std::mt19937 _random{std::random_device{}()};

  bool _stopped = false;
  double _carry = 0;
  double _age = 0;
};

// How a life drain's beam hands its look to the enhanced lighting: a channel
// glow in the blood palette (the death palette for consume soul) on the
// mounted layer. The beam steps aside only while the layer holds the glow,
// so a drain begun with the lighting off keeps its beam.
[[nodiscard]] ChannelGlowHandOff enhancedChannelGlowHandOff();

enum class SparkleStyle { mana, blood };

class ManaSparklesFx final : public GlowFx {
 public:
  static constexpr double kLife = 2.4;
  static constexpr int kSparkles = 22;
  ManaSparklesFx(std::string key, std::function<std::optional<engine::Vector2>()> target, double x, double y,
                 SparkleStyle style = SparkleStyle::mana);
  // A swarm in the blood style while the enhanced lighting is on.
  static std::shared_ptr<ManaSparklesFx> spawnIfEnhanced(std::string key,
                                                         std::function<std::optional<engine::Vector2>()> target,
                                                         double x, double y);
  // The latest swarm of `key` still in flight (those done or landed are
  // forgotten first).
  static std::shared_ptr<ManaSparklesFx> pendingFor(const std::string& key);
  // Runs at once when landed, else at the first landing.
  void onLanded(std::function<void()> listener);

  void update(GlowFxContext& context, double dt) override;
  [[nodiscard]] bool done() const override;
  void collectAdditive(GlowBatch& batch, double t) const override;

  [[nodiscard]] bool landed() const { return _landed; }
  [[nodiscard]] double pulse() const { return _pulse; }
  [[nodiscard]] SparkleStyle style() const { return _style; }

  // Tests look inside through these.
  [[nodiscard]] std::size_t sparklesLeft() const { return _sparkles.size(); }

 private:
  struct Wisp {
    double x, y, vx, vy, size, phase;
    bool accent;
    double delay, homeAt, spin;
  };
  void land();
  [[nodiscard]] double u() { return _uniform(_random); }

  double _x, _y;
  std::function<std::optional<engine::Vector2>()> _target;
  std::string _key;
  SparkleStyle _style;
  std::mt19937 _random{std::random_device{}()};
  std::uniform_real_distribution<double> _uniform{0.0, 1.0};
  std::vector<std::function<void()>> _listeners;
  bool _landed = false;
  std::vector<Wisp> _sparkles;
  double _age = 0;
  double _pulse = 0;
  std::optional<engine::Vector2> _lastTarget;
};

// The local hero's drains in the enhanced lighting: a hit that was the
// hero's drain sends a blood swarm from the monster home, and the heal that
// follows waits, shown when the first sparkle arrives.
struct DrainState {
  bool drainingLife = false;  // a life drain of the hero's holds a target
  bool consumingSoul = false;
  double bloodAuraSeconds = 0;
  bool extraction = false;
};

class DrainPresentation {
 public:
  // Whether a hit of the hero's with this element and spell drained its target.
  [[nodiscard]] static bool isLocalDrainHit(const DrainState& hero, const std::string& element,
                                            std::optional<std::int64_t> spellId);
  // For a damage event above 0: starts the swarm from the struck monster's
  // centre towards `heroCentre` (asked each frame; none once the hero is
  // gone) when the hit was the hero's drain. None without a centre, off the
  // enhanced lighting, or for any other hit.
  static std::shared_ptr<ManaSparklesFx> noteHit(const std::string& localActorId, const DrainState& hero,
                                                 const std::string& element, std::optional<std::int64_t> spellId,
                                                 std::optional<engine::Vector2> monsterCentre,
                                                 std::function<std::optional<engine::Vector2>()> heroCentre);
  // For the hero's own leech heal: with a swarm of the hero's in flight the
  // gains are held (`hold`) until its first sparkle lands (then `release`).
  // False, holding nothing, when nothing was gained, the enhanced lighting is
  // off or no swarm is in flight: the caller shows the gain itself.
  static bool onSelfLeech(const std::string& localActorId, std::int64_t hpGain, std::int64_t manaGain,
                          const std::function<void(std::int64_t, std::int64_t)>& hold,
                          std::function<void()> release);
};

}  // namespace quill::client
