#pragma once
// The answers the world asks of rule families above it, from the rules built
// so far: NPCs and their service grants, quest progress, lore signs, quest masters with
// their waygates, sanctuaries, passages and skill resets, and the spells the
// combat rites cast for free. The facade puts
// them in place of a world's neutral ports.
#include "sim/world/world_ports.h"

namespace quill::sim {

class WorldRulePorts : public WorldPorts {
 public:
  [[nodiscard]] bool walkedGateTracked(std::int64_t floorId, std::int64_t requiredLevel) const override;
  [[nodiscard]] bool inQuestMasterSanctuary(std::int64_t floorId, std::int64_t x, std::int64_t y) const override;
  [[nodiscard]] std::optional<std::string> questMasterRespecRefusal(const HeadlessDungeonState& world,
                                                                    const HeadlessActor& actor,
                                                                    const std::string& npcId) const override;
  [[nodiscard]] std::vector<SimEvent> stripIneligibleArmor(HeadlessDungeonState& world, HeadlessActor& actor) override;
  void rebuildCombatSheet(HeadlessDungeonState& world, HeadlessActor& actor) override;
  [[nodiscard]] std::vector<std::string> passageFlagsToBackfill(const HeadlessActor& actor) const override;
  [[nodiscard]] std::optional<WaygateMasterEntry> questMasterEntry(const std::string& npcId) const override;
  [[nodiscard]] bool actorMayUseNpc(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                    const std::string& npcId) const override;
  [[nodiscard]] QuestMasterRank questMasterRank(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                                const std::string& npcId) const override;
  [[nodiscard]] bool questInProgress(const HeadlessActor& actor, const std::string& questId) const override;
  [[nodiscard]] std::vector<SimEvent> onLoreApproached(HeadlessDungeonState& world, const std::string& actorId,
                                                       const std::string& loreId) override;
  [[nodiscard]] std::vector<SimEvent> npcInterestSnapshotsForActor(const HeadlessDungeonState& world,
                                                                   const std::string& actorId) const override;
  [[nodiscard]] std::vector<SimEvent> castFreeEnemyPush(HeadlessDungeonState& world,
                                                        const std::string& actorId) override;
};

}  // namespace quill::sim
