#pragma once
// The fixed-step ticks of player actors that belong to combat: timed buffs
// and hit immunity, the overheal shield, PvP protection and fight status,
// natural regeneration, the crowd-control countdown, and the revival
// countdown of the dead.
#include <string>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

// The regeneration inputs an actor's rings, necklace and skills give.
struct RegenInputs {
  double hpFlatPerTick = 0;
  double hpPercentPerTick = 0;
  double manaFlatPerTick = 0;
  double manaPercentPerTick = 0;
  double necklacePercent = 0;
  double skillHpPercentPerTick = 0;
  double skillManaPercentPerTick = 0;
  double hpFrequencyMultiplier = 1;
  double manaFrequencyMultiplier = 1;
  // The strongest unique mana regeneration per tick, and the skills' healing
  // effectiveness that raises the mana regenerated.
  double uniqueManaPercentPerTick = 0;
  double healingEffectivenessPercent = 0;
};

class ActorTicks {
 public:
  // One actor's combat timers of the buff step, in two runs around the
  // spell heals: the shadow step, night dash, swing and double-hit timers
  // before; hit immunity, the overheal shield, bark skin, the grove's speed,
  // PvP protection and fight status after. The spell step interleaves them
  // with its own per actor and ends each actor with its regeneration.
  [[nodiscard]] static std::vector<SimEvent> tickTimersBeforeHealing(HeadlessActor& actor, double dt);
  [[nodiscard]] static std::vector<SimEvent> tickTimersAfterHealing(HeadlessDungeonState& world, HeadlessActor& actor,
                                                                    double dt);
  // The crowd-control countdown of every actor, once after all buff steps.
  static void tickCrowdControl(HeadlessDungeonState& world, double dt);
  // The dead whose revival countdown has just run out; the caller respawns them.
  [[nodiscard]] static std::vector<std::string> tickDeathRevival(HeadlessDungeonState& world, double dt);

  [[nodiscard]] static RegenInputs regenInputsFor(const HeadlessDungeonState& world, const HeadlessActor& actor);
  [[nodiscard]] static std::vector<SimEvent> tickActorRegen(HeadlessDungeonState& world, HeadlessActor& actor,
                                                            double dt);
  static void tickOverhealShield(HeadlessDungeonState& world, HeadlessActor& actor, double dt);
  static void resetActorRegen(HeadlessActor& actor) noexcept;
};

}  // namespace quill::sim
