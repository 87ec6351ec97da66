#pragma once
// Spells as the others see them. The world has decided every outcome when
// the client hears of a cast; what is left is to show it and let it be
// heard. One playback serves every source: the accepted casts the world
// reports (the hero's own, a computer-driven player's, and online every
// other player's, which the server sends to those near the caster) and the
// spell-effect records peers relay for their shots. Effects are drawn over
// the actors of the shown floor and die with it.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/game/creatures/creature_manager.h"
#include "engine/components/core/component.h"

namespace quill::sim {
struct SpellCastEvent;
}

namespace quill::client {

class GameSoundDirector;
class GameWorldSimBridge;
class ProjectileLayer;
struct PeerSpellFx;

// Bursts, auras and lightning over the actors; bounded, the oldest goes first.
class SpellFxLayer final : public engine::Component {
 public:
  static constexpr std::size_t kMaxEffects = 96;
  static constexpr double kMaxRadius = 16.0 * 12;  // twelve tiles

  enum class Kind { burst, aura, bolt };
  struct Effect {
    Kind kind = Kind::burst;
    engine::Vector2 centre;
    std::vector<engine::Vector2> points;  // a bolt's hops, from its start
    CreatureHandle follow;                // an aura stays on its creature
    double radius = 0;                    // pixels
    std::uint32_t argb = 0xFFFFFFFF;
    std::uint32_t innerArgb = 0xFFFFFFFF;
    int sparks = 0;
    double seconds = 0.4;
    double delay = 0;  // waits this long (a missile's flight) before it shows
    double age = 0;
  };

  // `shownFloor`: effects belong to the floor shown when they began; a
  // change of floor ends them all.
  explicit SpellFxLayer(std::function<std::int64_t()> shownFloor = nullptr, std::int64_t priority = 106);

  void burst(engine::Vector2 centre, double radius, std::uint32_t argb, std::uint32_t innerArgb, double seconds,
             int sparks = 14, double delay = 0);
  void aura(CreatureHandle follow, double radius, std::uint32_t argb, double seconds);
  void bolt(std::vector<engine::Vector2> points, std::uint32_t argb, double seconds);
  void clear() { _effects.clear(); }
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

  [[nodiscard]] const std::deque<Effect>& effects() const { return _effects; }

 private:
  void add(Effect effect);
  std::function<std::int64_t()> _shownFloor;
  std::optional<std::int64_t> _floor;
  std::deque<Effect> _effects;
};

// How a spell is shown when the world accepted it.
enum class SpellVisual { none, missile, areaBall, chain, wave, heal, buff, groundSlam, leap, pullPush, groundField };
[[nodiscard]] SpellVisual spellVisualFor(std::int64_t spellId);

class SpellPlayback {
 public:
  struct Ports {
    std::function<std::int64_t()> shownFloor;
    std::function<bool(const std::string& actorId)> isLocalActor;
    // The figure an actor is drawn as on the shown floor (the hero for the
    // local one); an empty handle when it is not shown.
    std::function<CreatureHandle(const std::string& actorId)> figureOf;
    // Where the world holds an actor, in world pixels (its tile's corner).
    std::function<std::optional<engine::Vector2>(const std::string& actorId)> worldPositionOf;
  };

  SpellPlayback(ProjectileLayer& projectiles, SpellFxLayer& fx, GameSoundDirector& sfx, Ports ports);

  // Plays every accepted cast the bridge applies, solo and online.
  void wire(GameWorldSimBridge& bridge);
  // One accepted cast as the world reported it; false when nothing was shown.
  bool playCast(const sim::SpellCastEvent& cast);
  // A peer's effect record, on the shown floor; its sound plays whatever
  // the kind, its picture only for the kinds the client draws.
  void playPeerFx(const PeerSpellFx& fx);
  // The picture of an accepted cast from a point to a point.
  void playSpellVisual(std::int64_t spellId, engine::Vector2 from, engine::Vector2 to, const CreatureHandle& caster);

 private:
  ProjectileLayer& _projectiles;
  SpellFxLayer& _fx;
  GameSoundDirector& _sfx;
  Ports _ports;
};

}  // namespace quill::client
