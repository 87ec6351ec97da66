#pragma once
// What lasts on a player or a monster after a hit: burning, spell bleeding
// and the crowd-control timers, the channelled drains and the blood aura,
// and the ground effects, all advanced once per world step in a fixed order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/combat/dot_starts.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
struct HeadlessMonsterSnapshot;
struct SpellContext;

// Combat starts burning and bleeding (its start operations are inherited
// here, so both layers name them alike); this class ticks them.
class DotAuthority : public DotStarts {
 public:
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
