#pragma once
// The Thornqueen's truce: a player on the truce quest who carries the token
// and comes near her makes her stand still for a minute and opens her
// dialogue; hurting her breaks it, and two minutes must pass before another.
// It runs first in each of her monster turns.
#include <cstdint>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
struct HeadlessMonsterSnapshot;

class ZivuzozTruce {
 public:
  static constexpr std::int64_t kCreatureId = 1271;
  static constexpr double kTruceSeconds = 60;
  static constexpr double kCooldownSeconds = 120;
  static constexpr std::int64_t kTalkRangeTiles = 3;
  static constexpr std::int64_t kTokenItemClassId = 11430;
  static constexpr const char* kQuestId = "faction_truce_of_thorns";
  static constexpr const char* kTruceFlag = "story.zivuzoz_truce";
  static constexpr const char* kNpcId = "thornqueen_zivuzoz";

  // True while the monster is in a truce: it then only counts down its
  // cooldowns this step. Events for the players concerned go to `events`.
  [[nodiscard]] static bool tick(HeadlessDungeonState& world, HeadlessMonsterSnapshot& monster,
                                 std::vector<SimEvent>& events, double dt);
  // Whether a truce in force lets the actor talk to her from where it stands.
  [[nodiscard]] static bool actorMayTalk(const HeadlessDungeonState& world, const HeadlessActor& actor);

  [[nodiscard]] static const HeadlessActor* _petitioner(const HeadlessDungeonState& world,
                                                        const HeadlessMonsterSnapshot& monster);
  static void _calm(HeadlessMonsterSnapshot& monster);
  static void _end(HeadlessMonsterSnapshot& monster);
};

}  // namespace quill::sim
