#include "sim/world/world_ports.h"

#include "sim/world/headless_actor.h"

namespace quill::sim {

std::int64_t WorldPorts::levelFromExperience(std::int64_t experience) const {
  return characterLevelFromExperience(experience);
}
std::int64_t WorldPorts::experienceForLevel(std::int64_t level) const {
  return characterExperienceForLevel(level);
}
double WorldPorts::equipmentSpeedBonusPxPerSec(const HeadlessActor&) const {
  return 0.0;
}
double WorldPorts::hasteSpeedPercent(const HeadlessActor&) const {
  return 0.0;
}
double WorldPorts::passiveSpeedPercent(const HeadlessActor&) const {
  return 0.0;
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
std::optional<std::string> WorldPorts::questMasterRespecRefusal(const HeadlessDungeonState&, const HeadlessActor&,
                                                                const std::string&) const {
  return std::string("Nothing happens.");
}
std::vector<std::string> WorldPorts::passageFlagsToBackfill(const HeadlessActor&) const {
  return {};
}
bool WorldPorts::arenaBlocksMoveDestination(const HeadlessDungeonState&, const std::string&, std::int64_t, std::int64_t,
                                            std::int64_t) const {
  return false;
}
bool WorldPorts::arenaBlocksTravel(const HeadlessDungeonState&, const std::string&, std::int64_t, std::int64_t,
                                   std::int64_t) const {
  return false;
}
std::optional<std::int64_t> WorldPorts::lockedTeleportLevelAt(const HeadlessDungeonState&, const HeadlessActor&,
                                                              std::int64_t, std::int64_t, std::int64_t) const {
  return std::nullopt;
}
std::int64_t WorldPorts::requiredLevelForClass(const std::string&) const {
  return 1;
}
std::vector<SimEvent> WorldPorts::onLoreApproached(HeadlessDungeonState&, const std::string&, const std::string&) {
  return {};
}
std::vector<SimEvent> WorldPorts::npcInterestSnapshotsForActor(const HeadlessDungeonState&, const std::string&) const {
  return {};
}
bool WorldPorts::wardGlyphBlocksMonster(std::int64_t, std::int64_t, std::int64_t) const {
  return false;
}

}  // namespace quill::sim
