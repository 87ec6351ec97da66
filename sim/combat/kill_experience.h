#pragma once
// Experience from a monster kill: the kill's base experience is split among
// the actors who damaged the monster, by the share of the damage each dealt
// (the killer counts even without damage of its own), and each share is
// granted with the actor's multiplier and the world's bonus, in ascending
// order of actor id. A player's summon that dies gives nobody anything.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/combat/combat_ports.h"
#include "sim/protocol/messages_combat.h"

namespace quill::sim {

class PartyAuthority;

class KillExperience {
 public:
  // Actor id to its share of the base, in ascending actor id order; the
  // shares add up to the base exactly (the rounding remainder goes to the
  // largest damage dealer, the first of them on a tie).
  [[nodiscard]] static std::vector<std::pair<std::string, std::int64_t>> splitKillExperience(
      const MonsterHitLedger& credit, const std::string& killerId, std::int64_t baseExperience);
  // The experience of one kill, with its events; the credit is taken once.
  // With parties, each party's shares are pooled and split evenly over its
  // contributors and the members near them before anything is granted.
  [[nodiscard]] static std::vector<SimEvent> grantForKill(HeadlessDungeonState& world, const EntityKilledEvent& kill,
                                                          const PartyAuthority* parties = nullptr);
  // A base turned into what is granted: times the actor's multiplier, raised
  // by the world's experience bonus percent.
  [[nodiscard]] static std::int64_t grantedExperience(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                                      std::int64_t base);
};

}  // namespace quill::sim
