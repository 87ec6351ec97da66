/*
 * Turns the state of casters and monsters into events and holds the shared path by which a spell
 * rule hurts a monster. Damage goes through the ports, and only what was really removed is
 * credited and reported. The two permission checks are separate from that path, so a rule has to
 * ask them before it deals damage; the one for monsters falls back on the one for actors when the
 * monster is a summon.
 */
#include "sim/spells/spell_events.h"

#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

// The vitals are copied at the moment of the call, so mana or hit points that change afterwards do
// not show in the event.
SpellCastEvent acceptedCastEvent(const HeadlessActor& caster, std::int64_t spellId) {
  SpellCastEvent e;
  e.actorId = caster.id;
  e.spellId = spellId;
  e.accepted = true;
  e.mana = caster.mana;
  e.maxMana = caster.maxMana;
  e.hp = caster.hp;
  e.maxHp = caster.maxHp;
  e.floorId = caster.floorId;
  return e;
}

// Built on an accepted cast, so the event says accepted even though the caster cast nothing.
SpellCastEvent buffSwitchedEvent(const HeadlessActor& caster, std::int64_t spellId, std::string buffKind, bool active,
                                 double seconds) {
  SpellCastEvent e = acceptedCastEvent(caster, spellId);
  e.buffKind = std::move(buffKind);
  e.buffSeconds = seconds;
  e.buffActive = active;
  return e;
}

EntitySnapshotEvent spellEntitySnapshot(const HeadlessMonsterSnapshot& m) {
  EntitySnapshotEvent e;
  e.entityId = m.entityId;
  e.floorId = m.floorId;
  e.worldX = m.x;
  e.worldY = m.y;
  e.hp = m.hp;
  e.maxHp = m.maxHp;
  e.alive = m.alive;
  e.spriteId = m.spriteId;
  e.name = m.name;
  return e;
}

// Pass the world's own record as m, not a copy: the damage is applied by entity id, and the
// snapshot and the death check read m afterwards.
std::int64_t dealSpellDamageToMonster(SpellContext ctx, HeadlessMonsterSnapshot& m, std::int64_t damage,
                                      const std::string& sourceActorId, const MonsterHitReport& report,
                                      std::vector<SimEvent>& out) {
  const std::int64_t removed = ctx.ports.applyMonsterDamage(ctx.world, m.entityId, damage);
  // A hit that removes nothing earns no credit and sends no event.
  if (removed < 1) return 0;
  ctx.ports.recordMonsterHit(ctx.world, m.entityId, sourceActorId, removed);
  out.emplace_back(EntityDamagedEvent{.entityId = m.entityId,
                                      .damageDealt = removed,
                                      .element = report.element,
                                      .statusKind = report.statusKind,
                                      .statusSeconds = report.statusSeconds,
                                      .slowSeconds = report.slowSeconds,
                                      .slowFactor = report.slowFactor,
                                      .spellId = report.spellId});
  out.emplace_back(spellEntitySnapshot(m));
  if (!m.alive) out.emplace_back(EntityKilledEvent{m.entityId, sourceActorId, m.experienceReward, m.spriteId});
  return removed;
}

bool spellEffectMayHurtActor(SpellContext ctx, const std::string& sourceId, bool sourcePvpEnabled,
                             const std::string& victimId) {
  // The cheap tests on the source come first; the ports are asked only for two different actors
  // with PvP on.
  if (sourceId == victimId || !sourcePvpEnabled) return false;
  return ctx.ports.actorCanInitiateHostileAction(ctx.world, sourceId) &&
         ctx.ports.actorCanInitiateHostileAction(ctx.world, victimId) &&
         !ctx.ports.protectsFromOpenWorldPvp(ctx.world, victimId) &&
         ctx.ports.pvpPairAllowed(ctx.world, sourceId, victimId);
}

bool spellEffectMayHurtMonster(SpellContext ctx, const std::string& sourceId, bool sourcePvpEnabled,
                               const HeadlessMonsterSnapshot& m) {
  if (!m.isFriendly()) return true;
  // Reading the owner without a test relies on a friendly monster always carrying an owner id.
  const std::string& owner = *m.disposition.ownerActorId;
  if (owner == sourceId) return false;
  const HeadlessActor* o = ctx.world.actorState(owner);
  if (o == nullptr || o->floorId != m.floorId) return false;
  return spellEffectMayHurtActor(ctx, sourceId, sourcePvpEnabled, owner);
}

}  // namespace quill::sim
