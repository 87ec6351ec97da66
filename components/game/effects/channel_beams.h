#pragma once
// The curved beams of the hero's channels: red motes flowing from a drained
// creature into the hero (purple ones for consume soul) and blue ones
// flowing from the hero into a fallen player it revives. Neither has a life
// of its own: each stands while its channel holds and goes the first frame
// it does not, so stopping or changing a channel needs no word to the beam.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "components/game/creatures/creature_manager.h"
#include "components/game/effects/effect_contract.h"
#include "components/game/effects/spell_effects.h"

namespace quill::client {

// The colours of one channel's beam, 0xAARRGGBB.
struct ChannelBeamPalette {
  std::uint32_t beam = 0;
  std::uint32_t moteGlow = 0;
  std::uint32_t moteCore = 0;
  std::uint32_t moteHighlight = 0;
  std::uint32_t startCap = 0;
  std::uint32_t endCap = 0;

  [[nodiscard]] static ChannelBeamPalette lifeDrain();
  [[nodiscard]] static ChannelBeamPalette consumeSoul();
  [[nodiscard]] static ChannelBeamPalette revive();
};

// The look a drain hands to the enhanced lighting while that is on: a glow
// of motes from the victim into the hero, made when the beam is mounted and
// stopped when it goes. The lighting lives above the effects, so whoever
// makes the beam hands over how to reach it.
struct ChannelGlow {
  // The glow is shown and carries the drain's look: the beam draws nothing.
  std::function<bool()> carriesLook;
  std::function<void()> stop;
};
struct ChannelGlowHandOff {
  using Point = std::function<std::optional<engine::Vector2>()>;
  // Makes the glow from `source` into `sink` for as long as `alive` holds;
  // none while there is no such lighting. A point is none while its body
  // has left the world.
  std::function<ChannelGlow(std::function<bool()> alive, Point source, Point sink, bool consumeSoul)> attach;
};

// A beam from A to B bowed upward and swaying with the clock, carrying its
// motes along; shared by both channels.
class ChannelBeamEffect : public PlacedEffect {
 public:
  static constexpr std::int64_t kPriority = 47;
  static constexpr double kBeamWidth = 1.4;
  struct Mote {
    // How far along the beam, 0 at A, wrapping at 1.
    double progress = 0;
    double seed = 0;
  };

  void update(double dt) override;
  [[nodiscard]] const std::array<Mote, 10>& motes() const { return _motes; }
  [[nodiscard]] const ChannelBeamPalette& palette() const { return _palette; }
  // Whether the channel still holds and both ends stand.
  [[nodiscard]] virtual bool channelAlive() const = 0;
  // The two ends, in world pixels: the motes run from the start to the end.
  [[nodiscard]] virtual engine::Vector2 startPoint() const = 0;
  [[nodiscard]] virtual engine::Vector2 endPoint() const = 0;
  // Another look carries the channel: the beam draws nothing.
  [[nodiscard]] virtual bool lookHandedOff() const { return false; }
  // The bow's control point at the effect's clock.
  [[nodiscard]] engine::Vector2 controlPoint() const;
  // The quadratic curve from p0 to p2 with control p1, at t.
  [[nodiscard]] static engine::Vector2 pointOnQuad(engine::Vector2 p0, engine::Vector2 p1, engine::Vector2 p2,
                                                   double t);
  // A mote's speed along the beam, beams a second.
  [[nodiscard]] static double moteSpeed(double seed) { return 0.55 + 0.35 * seed; }

 protected:
  ChannelBeamEffect(ChannelBeamPalette palette, EffectRandom random);
  void paint(engine::Canvas& canvas) override;

 private:
  ChannelBeamPalette _palette;
  std::array<Mote, 10> _motes{};
  std::vector<engine::Vector2> _scratch;
  std::vector<engine::Vector2> _ends;
};

// The life drain (or consume soul) between the hero and its victim.
// `holds` answers whether the victim is still the hero's drain target.
class LifeDrainEffect final : public ChannelBeamEffect {
 public:
  LifeDrainEffect(CreatureHandle character, CreatureHandle creature, std::function<bool()> holds,
                  bool consumeSoul = false, EffectRandom random = EffectRandom::unseeded(),
                  ChannelGlowHandOff handOff = {});
  [[nodiscard]] bool channelAlive() const override;
  [[nodiscard]] bool lookHandedOff() const override;
  void onMount() override;
  void onRemove() override;
  [[nodiscard]] engine::Vector2 startPoint() const override;
  [[nodiscard]] engine::Vector2 endPoint() const override;
  [[nodiscard]] bool consumeSoul() const { return _consumeSoul; }

  // Tests look inside through these.
  // The creature drained, which tests read to check the beam's victim.
  [[nodiscard]] std::int64_t creatureNetId() const { return _creature.netId(); }

 private:
  CreatureHandle _character;
  CreatureHandle _creature;
  std::function<bool()> _holds;
  bool _consumeSoul;
  ChannelGlowHandOff _handOff;
  ChannelGlow _glow;
  engine::Vector2 _lastStart;
  engine::Vector2 _lastEnd;
};

// The revive's channel from the hero into the fallen player. `holds`
// answers whether the hero still channels the revive at this player and the
// player still lies fallen.
class ReviveChannelEffect final : public ChannelBeamEffect {
 public:
  ReviveChannelEffect(CreatureHandle character, CreatureHandle fallen, std::function<bool()> holds,
                      EffectRandom random = EffectRandom::unseeded());
  [[nodiscard]] bool channelAlive() const override;
  [[nodiscard]] engine::Vector2 startPoint() const override;
  [[nodiscard]] engine::Vector2 endPoint() const override;

  // Tests look inside through these.
  // The fallen creature the soul leaves, which tests read.
  [[nodiscard]] std::int64_t fallenNetId() const { return _fallen.netId(); }

 private:
  CreatureHandle _character;
  CreatureHandle _fallen;
  std::function<bool()> _holds;
};

}  // namespace quill::client
