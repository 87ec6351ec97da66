#pragma once
// The small one-shot marks of the hero's defensive buffs: green rings and
// rising motes at a perseverance heal, a ring of pale stars at each step
// under the magic shield, a purple ring and crest when deny death comes up
// and a pink flash with a cross when it saves the hero from a lethal blow.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "components/game/creatures/creature_manager.h"
#include "components/game/effects/effect_contract.h"
#include "engine/components/core/component.h"

namespace quill::client {

class PerseverancePulseEffect final : public engine::Component {
 public:
  static constexpr double kSeconds = 0.55;
  static constexpr std::int64_t kPriority = 38;
  struct Mote {
    double x = 0;
    double y = 0;
    double vx = 0;
    double vy = 0;
  };
  // `perseveranceOn` says whether the buff still holds; the pulse ends the
  // frame it does not.
  PerseverancePulseEffect(CreatureHandle character, std::function<bool()> perseveranceOn,
                          EffectRandom random = EffectRandom::unseeded());

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

  [[nodiscard]] double elapsed() const { return _elapsed; }
  [[nodiscard]] bool ended() const { return _ended; }
  [[nodiscard]] engine::Vector2 position() const { return _position; }
  [[nodiscard]] const std::array<Mote, 5>& motes() const { return _motes; }

 private:
  CreatureHandle _character;
  std::function<bool()> _perseveranceOn;
  engine::Vector2 _position;
  double _elapsed = 0;
  bool _ended = false;
  std::array<Mote, 5> _motes{};
};

class MagicShieldFootStompEffect final : public engine::Component {
 public:
  static constexpr double kSeconds = 0.38;
  static constexpr std::int64_t kPriority = 12;
  struct StarSpec {
    double angle = 0;
    double distance = 0;
    double size = 0;
    double hue = 0;
    double rotation = 0;
  };
  // `centre` in world pixels; the box is centred on it. The stars are drawn
  // from the spot itself, so a step onto one tile always shows one pattern.
  explicit MagicShieldFootStompEffect(engine::Vector2 centre);
  // The centre of the tile the hero stepped onto.
  [[nodiscard]] static engine::Vector2 tileCentre(std::int64_t tileX, std::int64_t tileY);
  // hue 0 a pale blue, 1 a pink; `strength` scales its alpha.
  [[nodiscard]] static std::uint32_t starColor(double hue, double strength);

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

  [[nodiscard]] double elapsed() const { return _elapsed; }
  [[nodiscard]] bool ended() const { return _ended; }
  [[nodiscard]] engine::Vector2 centre() const { return _centre; }
  [[nodiscard]] const std::array<StarSpec, 6>& stars() const { return _stars; }

 private:
  engine::Vector2 _centre;
  double _elapsed = 0;
  bool _ended = false;
  std::array<StarSpec, 6> _stars{};
};

class DenyDeathActivateEffect final : public engine::Component {
 public:
  static constexpr double kSeconds = 1.05;
  static constexpr std::int64_t kPriority = 46;
  struct Spark {
    double angle = 0;
    double speed = 0;
    double delay = 0;
    double size = 0;
  };
  explicit DenyDeathActivateEffect(CreatureHandle character, EffectRandom random = EffectRandom::unseeded());

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

  [[nodiscard]] double elapsed() const { return _elapsed; }
  [[nodiscard]] bool ended() const { return _ended; }
  [[nodiscard]] engine::Vector2 position() const { return _position; }
  [[nodiscard]] const std::array<Spark, 16>& sparks() const { return _sparks; }

 private:
  CreatureHandle _character;
  engine::Vector2 _position;
  double _elapsed = 0;
  bool _ended = false;
  std::array<Spark, 16> _sparks{};
};

class DenyDeathProcEffect final : public engine::Component {
 public:
  static constexpr double kSeconds = 0.65;
  static constexpr std::int64_t kPriority = 48;
  static constexpr std::uint32_t kCrossArgb = 0xCCFF6090;
  explicit DenyDeathProcEffect(CreatureHandle character);

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

  [[nodiscard]] double elapsed() const { return _elapsed; }
  [[nodiscard]] bool ended() const { return _ended; }
  [[nodiscard]] engine::Vector2 position() const { return _position; }

 private:
  CreatureHandle _character;
  engine::Vector2 _position;
  double _elapsed = 0;
  bool _ended = false;
};

}  // namespace quill::client
