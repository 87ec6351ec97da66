#pragma once
// The short bursts of sparks that play on a body: a potion drunk, a heal, a
// light spell, a haste. Each follows its body for under a second: a soft glow
// under sparks that start round the body's tile, wait for their delay, then
// fly and fade. A burst ends early when its body leaves the world or starts
// dying.
#include <cstdint>
#include <optional>
#include <vector>

#include "components/game/creatures/creature_manager.h"
#include "components/game/effects/effect_contract.h"
#include "engine/components/core/component.h"

namespace quill::client {

class SparkBurstEffect : public engine::Component {
 public:
  static constexpr std::int64_t kPriority = 40;
  struct Spark {
    double x = 0;
    double y = 0;
    double vx = 0;
    double vy = 0;
    double delay = 0;
    double size = 0;
    bool cross = false;
  };

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

  [[nodiscard]] double elapsed() const { return _elapsed; }
  [[nodiscard]] double duration() const { return _duration; }
  [[nodiscard]] bool ended() const { return _ended; }
  [[nodiscard]] engine::Vector2 position() const { return _position; }
  [[nodiscard]] const std::vector<Spark>& sparks() const { return _sparks; }

  // Tests look inside through these.
  // The net id of the body it plays on; tests read it to find a body's bursts.
  [[nodiscard]] std::int64_t bodyNetId() const { return _body.netId(); }

 protected:
  SparkBurstEffect(CreatureHandle body, double duration);
  // One spark's motion after its delay, by the burst's own law.
  virtual void move(Spark& spark, double dt) const = 0;
  // Draws in the burst's box (the body's tile, top-left at the origin).
  virtual void paint(engine::Canvas& canvas, double f) const = 0;
  // A ring of sparks round (8, 8.8); see the callers for the ranges.
  struct Ring {
    int count;
    double jitter;
    double distance, distanceSpread;
    double squash;
    double vxBase, vxSpread;
    double vyBase, vySpread;
    double delaySpread;
    double sizeBase, sizeSpread;
    bool crosses;
  };
  void addRing(EffectRandom& random, const Ring& ring);
  // Sparks rising from the foot of the tile.
  struct Rising {
    int count;
    double radius;
    double vxSpread;
    double vyBase, vySpread;
    double delayBase, delaySpread;
    double sizeBase, sizeSpread;
  };
  void addRising(EffectRandom& random, const Rising& rising);

  std::vector<Spark> _sparks;

 private:
  CreatureHandle _body;
  double _duration;
  double _elapsed = 0;
  bool _ended = false;
  engine::Vector2 _position;
};

// A health or mana potion's sparks on the body that drank it.
class PotionEffect final : public SparkBurstEffect {
 public:
  static constexpr double kSeconds = 0.75;
  static constexpr std::uint32_t kHealthArgb = 0xFFFF6A7A;
  static constexpr std::uint32_t kHealthHighlightArgb = 0xFFFFE0E6;
  static constexpr std::uint32_t kManaArgb = 0xFF6AA8FF;
  static constexpr std::uint32_t kManaHighlightArgb = 0xFFE0F0FF;
  PotionEffect(CreatureHandle body, std::uint32_t sparkArgb, std::uint32_t highlightArgb,
               EffectRandom random = EffectRandom::unseeded());
  [[nodiscard]] static std::shared_ptr<PotionEffect> health(CreatureHandle body);
  [[nodiscard]] static std::shared_ptr<PotionEffect> mana(CreatureHandle body);
  // The burst a drink of the item shows: mana for an item that restores
  // mana and no hit points, health for any other healing item, none for an
  // item the catalog does not know.
  [[nodiscard]] static std::shared_ptr<PotionEffect> forItem(CreatureHandle body, std::int64_t itemClassId);
  [[nodiscard]] std::uint32_t sparkArgb() const { return _spark; }

 protected:
  void move(Spark& spark, double dt) const override;
  void paint(engine::Canvas& canvas, double f) const override;

 private:
  std::uint32_t _spark;
  std::uint32_t _highlight;
};

// The heal burst; purple for a summoning.
class ExuraEffect final : public SparkBurstEffect {
 public:
  static constexpr double kSeconds = 0.85;
  static constexpr std::uint32_t kBloomArgb = 0xFF5ADC78;
  static constexpr std::uint32_t kSparkArgb = 0xFF78FF96;
  static constexpr std::uint32_t kSummonBloomArgb = 0xFF6A1B9A;
  static constexpr std::uint32_t kSummonSparkArgb = 0xFFCE93D8;
  explicit ExuraEffect(CreatureHandle body, std::uint32_t bloomArgb = kBloomArgb, std::uint32_t sparkArgb = kSparkArgb,
                       EffectRandom random = EffectRandom::unseeded());
  [[nodiscard]] std::uint32_t bloomArgb() const { return _bloom; }
  [[nodiscard]] std::uint32_t sparkArgb() const { return _sparkColour; }

 protected:
  void move(Spark& spark, double dt) const override;
  void paint(engine::Canvas& canvas, double f) const override;

 private:
  std::uint32_t _bloom;
  std::uint32_t _sparkColour;
};

class GreatLightEffect final : public SparkBurstEffect {
 public:
  static constexpr double kSeconds = 0.9;
  explicit GreatLightEffect(CreatureHandle character, EffectRandom random = EffectRandom::unseeded());

 protected:
  void move(Spark& spark, double dt) const override;
  void paint(engine::Canvas& canvas, double f) const override;
};

class HasteEffect final : public SparkBurstEffect {
 public:
  static constexpr double kSeconds = 0.7;
  HasteEffect(CreatureHandle character, bool strong, EffectRandom random = EffectRandom::unseeded());
  [[nodiscard]] bool strong() const { return _strong; }

 protected:
  void move(Spark& spark, double dt) const override;
  void paint(engine::Canvas& canvas, double f) const override;

 private:
  bool _strong;
};

// Tests look inside through these.
// The bursts of type T a host holds now, in draw order: the tests' way of
// looking at what a cast left playing.
template <class T>
[[nodiscard]] std::vector<const T*> burstsIn(const engine::Component& host) {
  std::vector<const T*> out;
  if (const engine::ComponentSet* children = host.childrenOrNull()) {
    for (std::size_t i = 0; i < children->size(); ++i) {
      if (const auto* t = dynamic_cast<const T*>(children->at(i).get())) out.push_back(t);
    }
  }
  return out;
}

// Adds a short effect under `host` unless the host already holds `most`
// children: a stream of casts from a peer cannot pile effects up.
bool addBoundedEffect(engine::Component& host, std::shared_ptr<engine::Component> effect, std::size_t most = 48);

}  // namespace quill::client
