#pragma once
// Who a friendly spell lands on. A heal, a breath or a revive waits for the
// player to point at someone when nobody fitting is targeted; these rules
// say who stands under the point and who may take the spell. They choose
// only what the client asks for: the world judges the cast.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "components/game/creatures/creature.h"

namespace quill::client {

struct SpellTargetPicks {
  // The hero's own summon, the one monster a friendly spell may land on.
  std::optional<std::int64_t> ownSummonNetId;

  // Of a kind a friendly spell may land on: the hero, other players, the
  // hero's summon. Enemy monsters are never allies.
  [[nodiscard]] bool isAllyKind(const Creature& c) const;
  // Alive, an ally, and below its full life when `woundedOnly`.
  [[nodiscard]] bool isAllyHealTarget(const Creature& c, bool woundedOnly) const;
  // A friend heal goes to a wounded player (the hero or another).
  [[nodiscard]] bool isFriendHealTarget(const Creature& c) const;
  // A breath goes to any living ally, wounded or not.
  [[nodiscard]] bool isBreathTarget(const Creature& c) const { return isAllyHealTarget(c, false); }
  // A player lying fallen: the hero or another player.
  [[nodiscard]] static bool isReviveTarget(const Creature& c);
  // The point lies in the creature's tile-sized box, its far edges included.
  [[nodiscard]] static bool overlaps(const Creature& c, engine::Vector2 point);

  // The ally under a point: the caster first, then every creature whose
  // centre is within a tile of the point (`near`, nearest first); of those whose box holds the point, the one whose
  // centre is strictly nearest wins, so the earlier keeps a tie.
  [[nodiscard]] Creature* pickAllyHeal(Creature& caster, std::span<Creature* const> near, engine::Vector2 point,
                                       bool woundedOnly) const;
  // The fallen player under a point among those whose centre is within two
  // tiles, never the caster; the nearest centre wins.
  [[nodiscard]] static Creature* pickRevive(const Creature& caster, std::span<Creature* const> near,
                                            engine::Vector2 point);
};

// The party member Friend Healing goes to by itself, chosen by the player:
// with a member pinned, a press heals that member and waits for no tap.
class FriendHealPin {
 public:
  [[nodiscard]] const std::optional<std::string>& pinned() const { return _pinned; }
  // An empty id changes nothing; the pinned member is let go; anyone else
  // becomes the pin.
  void toggle(std::string_view actorId);
  // A pinned member who is no longer of the party is let go.
  void retainMembers(std::span<const std::string> memberActorIds);
  void clear() { _pinned.reset(); }

 private:
  std::optional<std::string> _pinned;
};

}  // namespace quill::client
