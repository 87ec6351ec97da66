#pragma once
// Monster special spells: catalog casts at a monster's player target (a
// missile, an exploding ball or an instant effect) with impact damage,
// damage over time, slows, stuns, snares and minion calls.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "imports/monster_spells.h"
#include "sim/core/random.h"
#include "sim/map/tile_key.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
class MonsterCombatPorts;
struct HeadlessMonsterSnapshot;

// A uniform integer between the two bounds (both raised to 0 first).
[[nodiscard]] std::int64_t rollMonsterSpellRange(std::int64_t a, std::int64_t b, Random& random);

struct MonsterSpellRotation {
  // None for no candidates, the only one, else one at random.
  template <class T>
  [[nodiscard]] static std::optional<T> pick(const std::vector<T>& candidates, Random& random) {
    if (candidates.empty()) return std::nullopt;
    if (candidates.size() == 1) return candidates.front();
    return candidates[static_cast<std::size_t>(random.nextInt(static_cast<std::int64_t>(candidates.size())))];
  }
};

class MonsterSpecialSpellAuthority {
 public:
  [[nodiscard]] static std::vector<SimEvent> tick(HeadlessDungeonState& world, MonsterCombatPorts& ports,
                                                  const std::unordered_set<std::int64_t>& observedFloors,
                                                  Random& random, double dt);
  // The monster's own spell ids, else its creature's; a minion never gets
  // the spells that call minions, so a summoner's kind cannot multiply.
  [[nodiscard]] static std::vector<MonsterSpellDefinition> spellsFor(const HeadlessDungeonState& world,
                                                                     const HeadlessMonsterSnapshot& monster);
  [[nodiscard]] static bool canCast(HeadlessDungeonState& world, const HeadlessMonsterSnapshot& monster,
                                    const HeadlessActor& target, const MonsterSpellDefinition& definition);
  [[nodiscard]] static std::vector<SimEvent> cast(HeadlessDungeonState& world, MonsterCombatPorts& ports,
                                                  HeadlessMonsterSnapshot& monster, HeadlessActor& target,
                                                  const MonsterSpellDefinition& definition, Random& random);
  [[nodiscard]] static std::vector<SimEvent> castSummon(HeadlessDungeonState& world, HeadlessMonsterSnapshot& summoner,
                                                        const HeadlessActor& target, const MonsterSpellSummon& summon);
  [[nodiscard]] static std::int64_t _summonBudget(HeadlessDungeonState& world, const HeadlessMonsterSnapshot& summoner,
                                                  const MonsterSpellSummon& summon);
  [[nodiscard]] static std::vector<TileXY> summonTiles(const HeadlessDungeonState& world, std::int64_t count,
                                                       std::int64_t floorId, TileXY centre);
  [[nodiscard]] static std::vector<SimEvent> _despawnOrphanedMinions(HeadlessDungeonState& world);
  [[nodiscard]] static std::vector<SimEvent> tickDots(HeadlessDungeonState& world, MonsterCombatPorts& ports,
                                                      double dt);
  // Drops the monster-made damage over time and the slow of one actor.
  static void cleanseMonsterDebuffs(HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] static double stunImmunityFor(double stunSeconds) { return (stunSeconds > 0 ? stunSeconds : 0) + 4; }
};

}  // namespace quill::sim
