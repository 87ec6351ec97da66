#pragma once
// What the world asks of rule families that are built elsewhere: character
// progress, quest-master waygates and sanctuaries, the harbour sanctuary, the
// arena, instance entrances, story lore and NPCs, passage flags.
// The defaults are the neutral answers for absent data (no gate tracked, no
// sanctuary, no locked entrance, no story events), except the level curve,
// whose formula is fixed and every rule of the world needs, and the arena and
// party answers, which come from the world's own records.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/map/friend_teleport.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/waygate_records.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

class WorldPorts {
 public:
  virtual ~WorldPorts() = default;

  // Character progress.
  [[nodiscard]] virtual std::int64_t levelFromExperience(std::int64_t experience) const;
  [[nodiscard]] virtual std::int64_t experienceForLevel(std::int64_t level) const;
  // Walk speed inputs beyond the level: flat bonus from equipment, haste and
  // passive percents from spells, skills and unique items. None by default.
  [[nodiscard]] virtual double equipmentSpeedBonusPxPerSec(const HeadlessActor& actor) const;
  [[nodiscard]] virtual double hasteSpeedPercent(const HeadlessActor& actor) const;
  [[nodiscard]] virtual double passiveSpeedPercent(const HeadlessActor& actor) const;

  // Quest masters: a walked gate their waygates depend on, and sanctuaries.
  [[nodiscard]] virtual bool walkedGateTracked(std::int64_t floorId, std::int64_t requiredLevel) const;
  [[nodiscard]] virtual bool inQuestMasterSanctuary(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] virtual bool inHarbourSanctuary(std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  // Why the NPC will not reset the actor's skills, before the point rules are
  // asked: the quest master's refusal text. Without quest masters every NPC
  // answers "Nothing happens.".
  [[nodiscard]] virtual std::optional<std::string> questMasterRespecRefusal(const HeadlessDungeonState& world,
                                                                            const HeadlessActor& actor,
                                                                            const std::string& npcId) const;
  // A class change: armour the actor's new class may not wear goes to the
  // bag, or to the ground when the bag is full (the equipment event when any
  // did), and the combat sheet is built
  // anew from the class, level and gear. Neither without the item and combat
  // rules.
  [[nodiscard]] virtual std::vector<SimEvent> stripIneligibleArmor(HeadlessDungeonState& world, HeadlessActor& actor);
  virtual void rebuildCombatSheet(HeadlessDungeonState& world, HeadlessActor& actor);

  // Passage flags an actor should hold given its story, floor and tile.
  [[nodiscard]] virtual std::vector<std::string> passageFlagsToBackfill(const HeadlessActor& actor) const;

  // Quest masters as the quest rules hold them: the entry a waygate reads,
  // whether the actor may use an NPC now (talking to it, within its reach),
  // and the rank it holds with a master. Without quest rules there is no
  // master, no NPC answers and everyone is a stranger.
  [[nodiscard]] virtual std::optional<WaygateMasterEntry> questMasterEntry(const std::string& npcId) const;
  [[nodiscard]] virtual bool actorMayUseNpc(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                            const std::string& npcId) const;
  [[nodiscard]] virtual QuestMasterRank questMasterRank(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                                        const std::string& npcId) const;

  // Whether the actor has the quest accepted and not yet completed; without
  // quest rules no one is on any quest.
  [[nodiscard]] virtual bool questInProgress(const HeadlessActor& actor, const std::string& questId) const;

  // Arena matches: by default answered from the world's match records, and
  // a running match holds its actors inside the arena's fighting ground.
  static constexpr std::int64_t kArenaFloorId = 103;
  [[nodiscard]] static bool isInArenaBounds(std::int64_t floorId, std::int64_t x, std::int64_t y) noexcept;
  [[nodiscard]] virtual bool inArenaMatch(const HeadlessDungeonState& world, const std::string& actorId) const;
  [[nodiscard]] virtual bool arenaBlocksMoveDestination(const HeadlessDungeonState& world, const std::string& actorId,
                                                        std::int64_t floorId, std::int64_t x, std::int64_t y) const;
  [[nodiscard]] virtual bool arenaBlocksTravel(const HeadlessDungeonState& world, const std::string& actorId,
                                               std::int64_t floorId, std::int64_t x, std::int64_t y) const;

  // Instance entrances: the level still missing to enter at that tile.
  [[nodiscard]] virtual std::optional<std::int64_t> lockedTeleportLevelAt(const HeadlessDungeonState& world,
                                                                          const HeadlessActor& actor,
                                                                          std::int64_t floorId, std::int64_t x,
                                                                          std::int64_t y) const;
  // The level an instance-opening stair's class requires (1 when unknown).
  [[nodiscard]] virtual std::int64_t requiredLevelForClass(const std::string& classId) const;

  // Parties: the ids of the actor's party members, the actor included (the
  // actor alone without a party); empty without party rules. Party members
  // may walk into each other's instances.
  [[nodiscard]] virtual std::vector<std::string> partyMemberIdsFor(const HeadlessDungeonState& world,
                                                                   const std::string& actorId) const;
  // Ships: whether the actor may use a ship captain. Until NPCs carry their
  // capabilities, the captain of each land stands by its harbour tile: within
  // kHarbourCaptainReach tiles of it on the land's surface floor.
  static constexpr std::int64_t kHarbourCaptainReach = 4;
  [[nodiscard]] virtual bool actorMayUseShipCaptain(const HeadlessDungeonState& world,
                                                    const HeadlessActor& actor) const;
  // Friends: a server shard answers the presence of a named friend; without
  // one (solo, co-op) none, and the world looks the name up among its players.
  [[nodiscard]] virtual std::optional<FriendPresence> friendPresenceFor(const std::string& requesterId,
                                                                        const std::string& friendId) const;

  // Story: what approaching a lore sign does and the NPC snapshots an actor
  // is sent after a jump.
  [[nodiscard]] virtual std::vector<SimEvent> onLoreApproached(HeadlessDungeonState& world, const std::string& actorId,
                                                               const std::string& loreId);
  [[nodiscard]] virtual std::vector<SimEvent> npcInterestSnapshotsForActor(const HeadlessDungeonState& world,
                                                                           const std::string& actorId) const;

  // Combat: the mana rebound rite's free Enemy Push from the actor (no
  // validation, payment or cooldown); the spell rules, above combat, cast it.
  [[nodiscard]] virtual std::vector<SimEvent> castFreeEnemyPush(HeadlessDungeonState& world,
                                                                const std::string& actorId);
};

}  // namespace quill::sim
