#pragma once
// Ground fields (scorching earth, mana drain field, frozen ground) and thorns
// tiles: pulsing damage on the ground, ticked once per world step.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sim/protocol/sim_message.h"
#include "sim/world/spell_world_state.h"

namespace quill::sim {

class HeadlessDungeonState;
struct SpellContext;

class ScorchingEarth {
 public:
  // Replaces the caster's zone, whatever its spell.
  static void applyZone(HeadlessDungeonState& world, ScorchingEarthZone zone);
  [[nodiscard]] static std::int64_t damagePerTickForSpell(std::int64_t spellId, std::int64_t baseDamage);
  [[nodiscard]] static double tickIntervalSecondsForSpell(std::int64_t spellId);
  [[nodiscard]] static std::int64_t pulseLimitForSpell(std::int64_t spellId);
  [[nodiscard]] static double slowFactorForSpell(std::int64_t spellId);
  [[nodiscard]] static bool slowsTargets(std::int64_t spellId);
  [[nodiscard]] static std::int64_t manaDrainRestoreForTick(std::int64_t largestHit, std::int64_t casterMaxMana);
  // On the centre's floor and within the radius along both axes: the square
  // of tiles a field covers. Inline so the bots' brain asks it too.
  [[nodiscard]] static bool inChebRadius(std::int64_t centerX, std::int64_t centerY, std::int64_t pointFloor,
                                         std::int64_t x, std::int64_t y, std::int64_t centerFloor,
                                         std::int64_t radius) noexcept {
    return pointFloor == centerFloor && std::llabs(x - centerX) <= radius && std::llabs(y - centerY) <= radius;
  }
};

// The thorns pulse interval: force of nature's tick interval, or one second
// when it has none (never every step).
[[nodiscard]] double thornsPulseIntervalSeconds();

[[nodiscard]] std::vector<SimEvent> tickScorchingEarthZones(SpellContext ctx, double dt);
[[nodiscard]] std::vector<SimEvent> tickThornsOverlays(SpellContext ctx, double dt);

}  // namespace quill::sim
