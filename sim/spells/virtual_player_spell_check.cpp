/*
 * Answers a bot's spell questions by forwarding them to the cast gate, the crowd-control lookup
 * and the rule ports, with no state of its own beyond the borrowed ports pointer.
 */
#include "sim/spells/virtual_player_spell_check.h"

#include "sim/spells/spell_cast_gate.h"
#include "sim/spells/spell_crowd_control.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {

bool SpellGateVirtualPlayerCheck::castReady(HeadlessDungeonState& world, const HeadlessActor& bot,
                                            std::int64_t spellId) {
  // The live summon and the active final trap are looked up by the bot's id and handed to the gate
  // as arguments, so both lookups run even when the gate refuses for another reason.
  const SpellCastGateResult gate = SpellCastGate::validate(*_ports, bot, _ports->hasLiveSummon(world, bot.id), spellId,
                                                           _ports->hasActiveFinalTrap(world, bot.id));
  // A second cast of a running toggle would switch it off, not use it.
  return gate.allowed && !gate.toggleOff;
}

std::optional<VirtualPlayerCrowdControl> SpellGateVirtualPlayerCheck::crowdControl(std::int64_t spellId,
                                                                                   bool targetBurning) {
  // An empty result passes through as empty, so a caller must test it before reading kind or
  // seconds.
  const auto cc = crowdControlForSpell(spellId, targetBurning);
  if (!cc) return std::nullopt;
  return VirtualPlayerCrowdControl{cc->kind, cc->seconds};
}

bool SpellGateVirtualPlayerCheck::pvpPairAllowed(const HeadlessDungeonState& world, const std::string& attackerId,
                                                 const std::string& targetId) {
  return _ports->pvpPairAllowed(world, attackerId, targetId);
}

}  // namespace quill::sim
