#pragma once
// Challenge taunts as the monsters obey them. A taunt laid by a challenge
// holds while its taunter is in the world, alive, connected, on the
// monster's floor and off protected ground; the countdown at the start of
// every monster step drops the taunts that ran out or no longer hold.
#include <cstdint>

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
struct ChallengeTauntState;
struct HeadlessMonsterSnapshot;

class MonsterTaunts {
 public:
  // The taunter when the taunt still holds, else none.
  [[nodiscard]] static const HeadlessActor* holdingTaunter(const HeadlessDungeonState& world,
                                                           const HeadlessMonsterSnapshot& monster,
                                                           const ChallengeTauntState& taunt);
  // The taunter the monster must attack, or none.
  [[nodiscard]] static const HeadlessActor* forcedTarget(const HeadlessDungeonState& world,
                                                         const HeadlessMonsterSnapshot& monster);
  static void tick(HeadlessDungeonState& world, double dt);
};

}  // namespace quill::sim
