#pragma once
// The event shapes every spell rule reports monster hits and statuses with.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/protocol/messages_session.h"
#include "sim/protocol/sim_message.h"
#include "sim/spells/spell_authority.h"

namespace quill::sim {

// The monster's state for clients, standing still, without its disposition.
[[nodiscard]] EntitySnapshotEvent spellEntitySnapshot(const HeadlessMonsterSnapshot& m);

// An accepted cast of the spell with the caster's vitals and floor, as the
// caster's client shows them.
[[nodiscard]] SpellCastEvent acceptedCastEvent(const HeadlessActor& caster, std::int64_t spellId);
// A buff that a rule switched without its own cast.
[[nodiscard]] SpellCastEvent buffSwitchedEvent(const HeadlessActor& caster, std::int64_t spellId, std::string buffKind,
                                               bool active, double seconds = 0);

struct MonsterHitReport {
  std::string element = "physical";
  std::optional<std::int64_t> spellId;
  std::optional<std::string> statusKind;
  double statusSeconds = 0;
  double slowSeconds = 0;
  double slowFactor = 0;
};

// Damage a rule deals a monster: applied, credited to the source, reported as
// damaged, snapshot and (when it died) killed. Hit points removed.
std::int64_t dealSpellDamageToMonster(SpellContext ctx, HeadlessMonsterSnapshot& m, std::int64_t damage,
                                      const std::string& sourceActorId, const MonsterHitReport& report,
                                      std::vector<SimEvent>& out);

// Whether a lasting or area effect of `sourceId` (PvP flag given) may hurt
// the actor `victimId`: neither on protected ground, the victim not a
// peaceful player, the source not the victim and PvP-enabled, and inside an
// arena match only an opponent.
[[nodiscard]] bool spellEffectMayHurtActor(SpellContext ctx, const std::string& sourceId, bool sourcePvpEnabled,
                                           const std::string& victimId);
// Whether an effect of `sourceId` may hurt this monster: any plain monster,
// but a player's summon only when its owner is present on its floor, is not
// the source, and may be hurt by the source.
[[nodiscard]] bool spellEffectMayHurtMonster(SpellContext ctx, const std::string& sourceId, bool sourcePvpEnabled,
                                             const HeadlessMonsterSnapshot& m);

}  // namespace quill::sim
