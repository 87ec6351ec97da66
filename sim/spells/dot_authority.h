#pragma once
// What lasts on a player or a monster after a hit: burning, spell bleeding
// and the crowd-control timers, the channelled drains and the blood aura,
// and the ground effects, all advanced once per world step in a fixed order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
struct HeadlessMonsterSnapshot;
struct SpellContext;

class DotAuthority {
 public:
  static void startBurningActor(HeadlessDungeonState& world, const std::string& actorId, std::int64_t damagePerTick,
                                const std::optional<std::string>& sourceActorId, std::int64_t tickCount,
                                double durationSeconds, double tickIntervalSeconds);
  static void startBurningMonster(HeadlessDungeonState& world, std::int64_t entityId, std::int64_t damagePerTick,
                                  const std::optional<std::string>& sourceActorId, std::int64_t tickCount,
                                  double durationSeconds, double tickIntervalSeconds);
  static void startBleedingActor(HeadlessDungeonState& world, const std::string& actorId, std::int64_t hitDamage,
                                 const std::optional<std::string>& sourceActorId, double durationSeconds);
  static void startBleedingMonster(HeadlessDungeonState& world, std::int64_t entityId, std::int64_t hitDamage,
                                   const std::optional<std::string>& sourceActorId, double durationSeconds);
  // What a dead actor carries into its respawn is gone: the effects over time
  // on it, its buffs and toggles, the stalk and the night dash.
  static void clearActorCorpseStatus(HeadlessActor& actor, HeadlessDungeonState& world);

  // One world step: actors (timers, bleeding, burning, aura, drain, consume
  // soul), monsters (timers, bleeding, burning), monster spells' damage over
  // time, thorns, ground zones, final traps.
  [[nodiscard]] static std::vector<SimEvent> tickAll(SpellContext ctx, double dt);

  [[nodiscard]] static double _tickIntervalSeconds(std::int64_t spellId);
  [[nodiscard]] static std::int64_t _pvpDamageForActorSource(std::int64_t damage,
                                                             const std::optional<std::string>& sourceId,
                                                             const std::string& victimId,
                                                             const HeadlessDungeonState& world);
  [[nodiscard]] static bool _hostileActorTickAllowed(SpellContext ctx, const std::optional<std::string>& sourceId,
                                                     const std::string& victimId);
  [[nodiscard]] static std::vector<SimEvent> _tickBloodAura(SpellContext ctx, HeadlessActor& actor, double dt);
  [[nodiscard]] static std::vector<SimEvent> _tickLifeDrain(SpellContext ctx, HeadlessActor& actor, double dt);
  [[nodiscard]] static std::vector<SimEvent> _tickConsumeSoul(SpellContext ctx, HeadlessActor& actor, double dt);
};

}  // namespace quill::sim
