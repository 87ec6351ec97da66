#pragma once
// What the client works out of a spell's blows by itself: where a shot
// meets its first wall, which creatures each of a wave's rays meets and how
// far out, who stands in a blast's square with a clear line to its centre,
// and the numbers a blow falls off by. The world settles every outcome (its
// damage, statuses and deaths come back as events); these rules only say
// what this client shows on whom, and when.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "components/game/creatures/creature.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/map/map_layer.h"
#include "sim/combat/spell_formulas.h"

namespace quill::client {

// Where a line from `from` to `to` enters the first tile that stops a shot,
// or `to` when the way is clear. The tile it starts in and the tile aimed at
// never stop it (a mark standing in a doorway is still reached), as the
// world rules. No walls stop nothing.
[[nodiscard]] engine::Vector2 firstWallOnLine(const MapLayer* walls, engine::Vector2 from, engine::Vector2 to);
[[nodiscard]] bool clearSpellLine(const MapLayer* walls, engine::Vector2 from, engine::Vector2 to);

// A creature's centre to a point, in tiles on both axes at most `radiusTiles`
// (compared as reals); false for a point or radius that is not a number.
[[nodiscard]] bool inChebyshevRadius(const Creature& c, engine::Vector2 centre, double radiusTiles);

// Who the client's own blows may fall on: monsters, and other players only
// while player fights are switched on. Never the hero, an NPC or the dead.
struct SpellHitScope {
  std::int64_t floorId = 0;
  std::optional<std::int64_t> casterNetId;
  bool pvp = false;
  [[nodiscard]] bool mayStrike(const Creature& c) const;
};

// One creature a wave's ray meets, `distance` pixels from the wave's centre
// (to the creature's centre).
struct WaveHit {
  CreatureHandle creature;
  double distance = 0;
};
struct WaveRay {
  double angle = 0;  // radians, the k-th of the rays at k times 15 degrees
  double reach = 0;  // pixels, to the first wall or the wave's full reach
  std::vector<WaveHit> hits;  // nearest first
};

class WaveRays {
 public:
  static constexpr int kRays = 24;
  // The rays out to `reach` pixels, each cut at the first wall on it, with
  // the creatures in scope whose tile box it crosses before that. A creature
  // beside the centre lies on several rays and is listed on each. With
  // `stopAtFirstHit` a ray ends at its first creature.
  [[nodiscard]] static std::vector<WaveRay> build(engine::Vector2 centre, double reach, const MapLayer* walls,
                                                  std::span<const std::shared_ptr<Creature>> creatures,
                                                  const SpellHitScope& scope, bool stopAtFirstHit);
  [[nodiscard]] static double longestReach(const std::vector<WaveRay>& rays);
  // How far along a ray (unit `dir`) from `centre` it first enters a box a
  // tile wide at `topLeft`, if it does within `reach`.
  [[nodiscard]] static std::optional<double> entersBox(engine::Vector2 centre, engine::Vector2 dir, double reach,
                                                       engine::Vector2 topLeft);
};

// The creatures a ball's blast reaches at `point`: the victim aimed at
// first (alive, in scope, with a clear line from the point), then every
// other creature in scope whose centre is within `radiusTiles` of the point
// on both axes and can be seen from it.
[[nodiscard]] std::vector<CreatureHandle> areaBallVictims(engine::Vector2 point,
                                                          std::span<const std::shared_ptr<Creature>> creatures,
                                                          const CreatureHandle& victim, double radiusTiles,
                                                          const MapLayer* walls, const SpellHitScope& scope);

// The links of a chain of lightning from `first`: up to `jumps` more, each
// the nearest creature in scope within `radiusTiles` of the last link
// (between positions, straight-line) with a clear line to it, none twice.
// Empty when the first is not in scope.
[[nodiscard]] std::vector<CreatureHandle> lightningChain(const CreatureHandle& first,
                                                         std::span<const std::shared_ptr<Creature>> creatures,
                                                         double radiusTiles, std::int64_t jumps,
                                                         const MapLayer* walls, const SpellHitScope& scope);

// The creatures a volley of arrows falls on: the aimed target first (when in
// scope), then every other creature in scope whose box touches the cone
// from the caster's tile toward the target's tile (along +x when both share
// a tile), `radiusTiles` long, with a clear line from the caster's centre.
[[nodiscard]] std::vector<CreatureHandle> arrowVolleyVictims(const Creature& caster, const CreatureHandle& target,
                                                             std::span<const std::shared_ptr<Creature>> creatures,
                                                             std::int64_t radiusTiles, const MapLayer* walls,
                                                             const SpellHitScope& scope);

// What the client knows of a hero for the numbers of its weapon spells.
struct SpellHeroNumbers {
  std::int64_t level = 1;
  std::int64_t daggerSkillLevel = 0;
  // The ranged weapon's damage as it hits (none without a ranged weapon).
  std::optional<std::int64_t> rangedWeaponDamage;
  std::int64_t ammoDamage = 0;
};

// The spell numbers the spell card shows. The world rolls every blow and
// heal itself; these are the ranges and amounts it rolls from, so the card
// reads what a cast would do.
struct ClientSpellFormulas {
  [[nodiscard]] static std::int64_t lightHealingAmount(std::int64_t level);
  [[nodiscard]] static std::int64_t friendHealingAmount(std::int64_t level, std::int64_t earthProficiency);
  // One pulse of Breath of the Forest.
  [[nodiscard]] static std::int64_t breathOfForestHealAmount(std::int64_t level, std::int64_t earthProficiency);
  [[nodiscard]] static double breathOfForestDurationSeconds();

  // The range an ordinary spell rolls in: its balance row's curve when it
  // has a row, else the global rune curve with the weapon's share.
  [[nodiscard]] static sim::DamageRange ordinarySpellDamageRange(std::int64_t spellId, std::int64_t level,
                                                                 std::int64_t weaponDamage);
  // A heavy magic missile's range thrown as a blade: physical, with the
  // dagger skill five times over as proficiency.
  [[nodiscard]] static sim::DamageRange shurikenThrowDamageRange(const SpellHeroNumbers& hero);
  // The bow shot at the heel: 0 without a ranged weapon.
  [[nodiscard]] static std::int64_t cutAchillesHeelDamage(const SpellHeroNumbers& hero);

  // The share of a chain's blow on link `index` (0 the first): down by the
  // balance's step a hop, never below its floor.
  [[nodiscard]] static double chainFalloff(std::int64_t index);
};

}  // namespace quill::client
