/*
 * Answers the world's rule questions by handing each one to a catalog or authority and turning the
 * result into the form the port promises. The class keeps no state of its own, so an answer
 * depends on the arguments and on what those rule families hold. Questions about a quest master
 * first look the NPC id up in the catalog, and each has its own answer for an id that is not
 * there. The calls that take a mutable world or actor may change them, and most of these hand back
 * the resulting events.
 */
#include "sim/server/world_rule_ports.h"

#include "sim/combat/combat_sheet_rules.h"
#include "sim/items/equip_authority.h"
#include "sim/npc/npc_authority.h"
#include "sim/quests/quest_authority.h"
#include "sim/quests/quest_master_catalog.h"
#include "sim/quests/quest_master_utility_authority.h"
#include "sim/quests/story_authority.h"
#include "sim/spells/spell_authority.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {

bool WorldRulePorts::walkedGateTracked(std::int64_t floorId, std::int64_t requiredLevel) const {
  for (const QuestMasterEntry& m : QuestMasterCatalog::all()) {
    // Masters without a waygate or a hop floor are passed over. The check must come first because
    // the fallback below dereferences `hopFloorId` even when a gate floor is set.
    if (!m.waygate || !m.waygate->hopFloorId) continue;
    // The gate stands on the hop floor unless a gate floor is named. With hop floor 12, level 5
    // and no gate floor, (12, 5) matches; with gate floor 11, (11, 5) matches and (12, 5) does
    // not.
    if (m.waygate->gateFloorId.value_or(*m.waygate->hopFloorId) == floorId && m.waygate->hopLevel == requiredLevel) {
      return true;
    }
  }
  return false;
}

bool WorldRulePorts::inQuestMasterSanctuary(std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  return QuestMasterCatalog::inSanctuary(floorId, x, y);
}

// None means the respec may go ahead; otherwise the result is the message for the rejection code.
// An unknown NPC id is refused as well, so a caller can't take it for permission.
std::optional<std::string> WorldRulePorts::questMasterRespecRefusal(const HeadlessDungeonState& world,
                                                                    const HeadlessActor& actor,
                                                                    const std::string& npcId) const {
  const QuestMasterEntry* master = QuestMasterCatalog::byNpcId(npcId);
  if (master == nullptr) return QuestMasterUtilityAuthority::rejectMessage("unknown_quest_master");
  if (auto code = QuestMasterUtilityAuthority::rejectionFor(world, actor, *master, QuestMasterUtilityKind::respec)) {
    return QuestMasterUtilityAuthority::rejectMessage(*code);
  }
  return std::nullopt;
}

std::vector<SimEvent> WorldRulePorts::stripIneligibleArmor(HeadlessDungeonState& world, HeadlessActor& actor) {
  return EquipAuthority::stripIneligibleArmor(world, actor);
}

void WorldRulePorts::rebuildCombatSheet(HeadlessDungeonState& world, HeadlessActor& actor) {
  CombatSheetAuthority::applyToActor(world, actor);
}

std::vector<std::string> WorldRulePorts::passageFlagsToBackfill(const HeadlessActor& actor) const {
  // The flags are only named here, since the actor is const: setting them is left to the caller.
  // The lambda lets the rule look up the story flags the actor already has.
  return PassageFlags::backfill([&](std::string_view f) { return actor.storyFlag(f); }, actor.floorId, actor.questLog,
                                actor.tileX(), actor.tileY());
}

std::optional<WaygateMasterEntry> WorldRulePorts::questMasterEntry(const std::string& npcId) const {
  const QuestMasterEntry* master = QuestMasterCatalog::byNpcId(npcId);
  if (master == nullptr) return std::nullopt;
  return master->waygateEntry();
}

bool WorldRulePorts::actorMayUseNpc(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                    const std::string& npcId) const {
  return NpcAuthority::actorMayUseNpc(world, actor, npcId);
}

QuestMasterRank WorldRulePorts::questMasterRank(const HeadlessDungeonState&, const HeadlessActor& actor,
                                                const std::string& npcId) const {
  const QuestMasterEntry* master = QuestMasterCatalog::byNpcId(npcId);
  // An unknown NPC id ranks as stranger, so the caller needs no separate case for a missing
  // master.
  return master == nullptr ? QuestMasterRank::stranger : QuestMasterUtilityAuthority::rankOf(*master, actor);
}

bool WorldRulePorts::questInProgress(const HeadlessActor& actor, const std::string& questId) const {
  return QuestAuthority::questInProgress(actor, questId);
}

std::vector<SimEvent> WorldRulePorts::onLoreApproached(HeadlessDungeonState& world, const std::string& actorId,
                                                       const std::string& loreId) {
  return StoryAuthority::onLoreApproached(world, actorId, loreId);
}

std::vector<SimEvent> WorldRulePorts::npcInterestSnapshotsForActor(const HeadlessDungeonState& world,
                                                                   const std::string& actorId) const {
  return NpcAuthority::interestSnapshotsForActor(world, actorId);
}

std::vector<SimEvent> WorldRulePorts::castFreeEnemyPush(HeadlessDungeonState& world, const std::string& actorId) {
  // Only the caster and the spell are filled in; the intent's other fields keep their defaults.
  CastSpellIntent push;
  push.actorId = actorId;
  push.spellId = 9052;
  return SpellAuthority::applyKnockback(SpellContext{world, SpellRulePorts::defaults()}, push, true);
}

}  // namespace quill::sim
