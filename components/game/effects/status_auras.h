#pragma once
// Ice and the looks that sit on a creature while a status lasts: frost
// crystals circling a frozen creature, a hailstorm's stones, the shards off
// a frozen creature struck, blood dropping from a bleeding one, the rings of
// a blood aura, stars over a confused head and green motes round a creature
// healed over time. An aura follows its creature every frame and ends as
// soon as the status is over (after a short grace, so an aura made in the
// frame its status begins is not dropped at once), the creature dies or
// leaves, or its own time runs out.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "components/game/effects/spell_effects.h"

namespace quill::client {

class FrostAuraEffect final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 42;
  struct Flake {
    double angle = 0;
    double orbit = 0;
    double angularSpeed = 0;
    double size = 0;
    double bob = 0;
  };
  FrostAuraEffect(CreatureHandle creature, double seconds);
  void update(double dt) override;
  [[nodiscard]] const std::array<Flake, 7>& flakes() const { return _flakes; }
  [[nodiscard]] double fade() const;

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  CreatureHandle _creature;
  double _duration;
  std::array<Flake, 7> _flakes{};
  std::vector<engine::Vector2> _scratch;
};

class HailstormBurstEffect final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 44;
  static constexpr double kSeconds = 0.85;
  struct Hail {
    double x = 0;
    double y = 0;
    double fall = 0;
    double size = 0;
    double delay = 0;
  };
  HailstormBurstEffect(int radiusTiles, engine::Vector2 centre, EffectRandom random = EffectRandom::unseeded());
  void update(double dt) override;
  [[nodiscard]] const std::vector<Hail>& stones() const { return _stones; }

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  double _radius;
  std::vector<Hail> _stones;
  std::vector<engine::Vector2> _ends;
};

class IceShatterBurst final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 48;
  static constexpr double kSeconds = 0.45;
  struct Shard {
    double x = 0;
    double y = 0;
    double vx = 0;
    double vy = 0;
    double size = 0;
    double rotation = 0;
  };
  explicit IceShatterBurst(engine::Vector2 centre, EffectRandom random = EffectRandom::unseeded());
  void update(double dt) override;
  [[nodiscard]] const std::array<Shard, 16>& shards() const { return _shards; }

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  std::array<Shard, 16> _shards{};
  std::vector<engine::Vector2> _scratch;
};

class BleedingAuraEffect final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 42;
  struct Drop {
    double x = 0;
    double y = 0;
    double fall = 0;
    double phase = 0;
  };
  BleedingAuraEffect(CreatureHandle creature, double seconds);
  void update(double dt) override;
  [[nodiscard]] const std::array<Drop, 6>& drops() const { return _drops; }

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  CreatureHandle _creature;
  double _duration;
  std::array<Drop, 6> _drops{};
};

class BloodAuraEffect final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 41;
  // The aura's time left on its caster, for the hero whose status the
  // client holds; none for another player's body, whose aura ends only by
  // its time or the body leaving.
  using TimeLeft = std::function<double()>;
  BloodAuraEffect(CreatureHandle body, int areaRadiusTiles, double seconds, TimeLeft timeLeft = nullptr);
  void update(double dt) override;
  [[nodiscard]] double pulse() const;
  [[nodiscard]] int areaRadius() const { return _radius; }

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  CreatureHandle _body;
  int _radius;
  double _duration;
  TimeLeft _timeLeft;
};

class ConfusionAuraEffect final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 43;
  struct Star {
    double angle = 0;
    double orbit = 0;
    double angularSpeed = 0;
    double size = 0;
    double tint = 0;
  };
  ConfusionAuraEffect(CreatureHandle creature, double seconds);
  void update(double dt) override;
  [[nodiscard]] const std::array<Star, 5>& stars() const { return _stars; }
  [[nodiscard]] double fade() const;
  // Whether the question mark shows now.
  [[nodiscard]] bool asks() const { return fade() > 0.2; }

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  CreatureHandle _creature;
  double _duration;
  std::array<Star, 5> _stars{};
  std::vector<engine::Vector2> _scratch;
};

class BreathOfForestEffect final : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 39;
  struct Mote {
    double angle = 0;
    double radius = 0;
    double angularSpeed = 0;
    double size = 0;
  };
  // `healTimeLeft`: the creature's heal over time still to run.
  BreathOfForestEffect(CreatureHandle creature, std::function<double()> healTimeLeft,
                       EffectRandom random = EffectRandom::unseeded());
  void update(double dt) override;
  [[nodiscard]] bool alive() const;
  [[nodiscard]] const std::array<Mote, 12>& motes() const { return _motes; }

 protected:
  void paint(engine::Canvas& canvas) override;

 private:
  CreatureHandle _creature;
  std::function<double()> _healTimeLeft;
  std::array<Mote, 12> _motes{};
};

}  // namespace quill::client
