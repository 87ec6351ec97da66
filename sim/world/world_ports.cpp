/*
 * Supplies the base answers to questions the world asks through virtual calls, so a derived class
 * replaces just the rules it has. Some answers are worked out from the actor's gear, spells and
 * skills, some are read from the match and party records of the world passed in, and the others
 * are fixed values that change nothing. The two arena blocks build on the virtual inArenaMatch and
 * the static bounds test, so overriding inArenaMatch alone changes both. No state is kept here
 * between calls.
 */
#include "sim/world/world_ports.h"

#include "imports/spell_balance.h"
#include "sim/items/gear_speed.h"
#include "sim/items/unique_item_rules.h"
#include "sim/map/floor_ids.h"
#include "sim/map/instance_entrance.h"
#include "sim/map/ship_travel.h"
#include "sim/progression/skill_loadout.h"
#include "sim/progression/skill_tree.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {

std::int64_t WorldPorts::levelFromExperience(std::int64_t experience) const {
  return characterLevelFromExperience(experience);
}
std::int64_t WorldPorts::experienceForLevel(std::int64_t level) const {
  return characterExperienceForLevel(level);
}
// A flat bonus in pixels per second, unlike the haste and passive answers, which are percents.
double WorldPorts::equipmentSpeedBonusPxPerSec(const HeadlessActor& actor) const {
  return actor.equipment.empty() ? 0.0 : equippedSpeedBonus(actor.equipment);
}
double WorldPorts::hasteSpeedPercent(const HeadlessActor& actor) const {
  // Only the two haste spells speed the walk; another effect over time that
  // bills mana the same way (a stale id from a save) does not.
  if (actor.eotSpellId != 9005 && actor.eotSpellId != 9006) return 0.0;
  // An empty eotSpellId differs from both ids and has already returned above, so there is a value
  // to dereference here. A spell without a balance entry gives no haste.
  const SpellBalanceEntry* entry = SpellBalanceData::entryFor(*actor.eotSpellId);
  return entry == nullptr ? 0.0 : static_cast<double>(entry->speedBonus);
}
// The sources are added, not multiplied: 10 from unique items, 5 from skills and 20 from the grove
// give 35 percent.
double WorldPorts::passiveSpeedPercent(const HeadlessActor& actor) const {
  double percent = UniqueItemRules::movementSpeedPercentForActor(actor);
  if (actor.hunterClassId) {
    // A class for which no loadout comes back adds nothing, and the other sources still count.
    if (const auto loadout = SkillTrees::loadout(actor.hunterClassId, actor.skillPoints)) {
      percent += loadout->passiveMovementSpeedBonusPercent();
    }
  }
  // The timer decides, not the percent: a groveSpeedPercent still set after its seconds have run
  // out is ignored.
  if (actor.groveSpeedSeconds > 0) percent += actor.groveSpeedPercent;
  return percent;
}
bool WorldPorts::walkedGateTracked(std::int64_t, std::int64_t) const {
  return false;
}
bool WorldPorts::inQuestMasterSanctuary(std::int64_t, std::int64_t, std::int64_t) const {
  return false;
}
bool WorldPorts::inHarbourSanctuary(std::int64_t, std::int64_t, std::int64_t) const {
  return false;
}
// A returned text is a refusal, so this default refuses everyone. An override that lets the reset
// go on returns an empty optional.
std::optional<std::string> WorldPorts::questMasterRespecRefusal(const HeadlessDungeonState&, const HeadlessActor&,
                                                                const std::string&) const {
  return std::string("Nothing happens.");
}
std::vector<std::string> WorldPorts::passageFlagsToBackfill(const HeadlessActor&) const {
  return {};
}
// Only the destination tile is judged, and only for an actor in a match; anyone else passes
// freely, even out of the arena's bounds.
bool WorldPorts::arenaBlocksMoveDestination(const HeadlessDungeonState& world, const std::string& actorId,
                                            std::int64_t floorId, std::int64_t x, std::int64_t y) const {
  return inArenaMatch(world, actorId) && !isInArenaBounds(floorId, x, y);
}
// Same test as for a walked step, but a separate virtual, so travel can be given another rule
// without touching steps.
bool WorldPorts::arenaBlocksTravel(const HeadlessDungeonState& world, const std::string& actorId, std::int64_t floorId,
                                   std::int64_t x, std::int64_t y) const {
  return inArenaMatch(world, actorId) && !isInArenaBounds(floorId, x, y);
}
// Both ends are inclusive: 32 tiles across and 23 down. Tile (108, 109) is inside, (109, 109) is
// not, and the same tile on another floor never is.
bool WorldPorts::isInArenaBounds(std::int64_t floorId, std::int64_t x, std::int64_t y) noexcept {
  return floorId == kArenaFloorId && x >= 77 && x <= 108 && y >= 87 && y <= 109;
}
std::optional<std::int64_t> WorldPorts::lockedTeleportLevelAt(const HeadlessDungeonState& world,
                                                              const HeadlessActor& actor, std::int64_t floorId,
                                                              std::int64_t x, std::int64_t y) const {
  return world.lockedTeleportLevelAt(actor, floorId, x, y);
}
std::int64_t WorldPorts::requiredLevelForClass(const std::string& classId) const {
  return InstanceEntranceAuthority::requiredLevelForClass(classId);
}
// Goes from the actor's floor to its land and from there to that land's port; a floor without a
// land, or a land without a port, has no captain.
bool WorldPorts::actorMayUseShipCaptain(const HeadlessDungeonState&, const HeadlessActor& actor) const {
  const Land* land = Lands::landOf(actor.floorId);
  const ShipPort* port = land == nullptr ? nullptr : ShipTravel::portFor(land->id);
  // The floor is compared as well, since matching coordinates on another floor of the land must
  // not count. Chebyshev distance makes the reach a 9 x 9 square: an offset of (4, 4) is within
  // it, (5, 0) is not.
  return port != nullptr && actor.floorId == port->floorId() &&
         tileChebyshev(actor.tileX(), actor.tileY(), port->x, port->y) <= kHarbourCaptainReach;
}
std::optional<WaygateMasterEntry> WorldPorts::questMasterEntry(const std::string&) const {
  return std::nullopt;
}
bool WorldPorts::actorMayUseNpc(const HeadlessDungeonState&, const HeadlessActor&, const std::string&) const {
  return false;
}
QuestMasterRank WorldPorts::questMasterRank(const HeadlessDungeonState&, const HeadlessActor&,
                                            const std::string&) const {
  return QuestMasterRank::stranger;
}
bool WorldPorts::questInProgress(const HeadlessActor&, const std::string&) const {
  return false;
}
// Membership is read from the match records at each call, so the arena blocks end as soon as
// activeMatchFor stops returning a match.
bool WorldPorts::inArenaMatch(const HeadlessDungeonState& world, const std::string& actorId) const {
  return world.arenaMatches.activeMatchFor(actorId) != nullptr;
}
std::optional<FriendPresence> WorldPorts::friendPresenceFor(const std::string&, const std::string&) const {
  return std::nullopt;
}
std::vector<std::string> WorldPorts::partyMemberIdsFor(const HeadlessDungeonState& world,
                                                       const std::string& actorId) const {
  // A world may run without party records, and then the list lacks even the actor itself. A caller
  // must not take an empty list to mean that the actor was not found.
  if (world.partyMembership == nullptr) return {};
  return world.partyMembership->memberIdsFor(actorId);
}
// Leaves the actor's gear as it is; the empty list tells the caller that no equipment event is
// due.
std::vector<SimEvent> WorldPorts::stripIneligibleArmor(HeadlessDungeonState&, HeadlessActor&) {
  return {};
}
// Does nothing, so after a class change the actor keeps its present combat sheet unless a derived
// class rebuilds it.
void WorldPorts::rebuildCombatSheet(HeadlessDungeonState&, HeadlessActor&) {}
std::vector<SimEvent> WorldPorts::onLoreApproached(HeadlessDungeonState&, const std::string&, const std::string&) {
  return {};
}
std::vector<SimEvent> WorldPorts::castFreeEnemyPush(HeadlessDungeonState&, const std::string&) {
  return {};
}
std::vector<SimEvent> WorldPorts::npcInterestSnapshotsForActor(const HeadlessDungeonState&, const std::string&) const {
  return {};
}

}  // namespace quill::sim
