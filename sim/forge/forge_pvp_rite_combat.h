#pragma once
// The forge's PvP rites where combat and the world's hit call them: the
// duelist's oath, mana burn, spell mirror and its reflection, wither,
// vengeance and soulbind, with the skills' healing cut and mana burn on a
// spell hit beside them. They are compiled into the combat library, whose
// resolution and hit application run them; their memory is the world's
// `pvpRiteProcs` and `regenCuts`.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;

class ForgePvpRiteCombat {
 public:
  static constexpr double kDuelistRadiusTiles = 6;
  static constexpr double kDefaultSpellMirrorCooldownSeconds = 12.0;
  static constexpr double kSkillHealingCutSeconds = 4.0;

  // Stronger alone, weaker with another hostile player near (party members,
  // the dead, the peaceful and the target itself do not count).
  [[nodiscard]] static std::int64_t applyDuelistsOath(const HeadlessActor& attacker, std::int64_t damage,
                                                      const std::string& targetId, const HeadlessDungeonState& world);
  [[nodiscard]] static bool otherPlayerNear(const HeadlessDungeonState& world, const HeadlessActor& attacker,
                                            const std::string& targetId);
  // The mana burned from the target (the caller adds it to the hit); an
  // emptied magic shield breaks.
  [[nodiscard]] static std::int64_t burnMana(const HeadlessActor& attacker, std::int64_t damage, HeadlessActor& target,
                                             HeadlessDungeonState& world);
  struct MirrorSplit {
    std::int64_t mirrored = 0;
    std::int64_t kept = 0;
  };
  // At least one point always reaches the holder; a split arms its cooldown.
  [[nodiscard]] static MirrorSplit spellMirrorSplit(std::int64_t damage, HeadlessActor& target,
                                                    HeadlessDungeonState& world);
  [[nodiscard]] static std::vector<SimEvent> reflectSpell(std::int64_t mirrored, const std::string& casterId,
                                                          const std::string& element, const std::string& holderId,
                                                          HeadlessDungeonState& world);
  static void applyWither(const HeadlessActor& attacker, const std::string& targetId, HeadlessDungeonState& world);

  // Every hit that leaves a player alive stores its share of what it took;
  // the player's next basic hit releases it, at most a quarter of its max HP.
  static void storeVengeance(HeadlessDungeonState& world, const HeadlessActor& actor, std::int64_t damageTaken);
  [[nodiscard]] static std::int64_t releaseVengeance(HeadlessDungeonState& world, const HeadlessActor& attacker);
  [[nodiscard]] static std::int64_t vengeanceCap(const HeadlessActor& actor);

  // A player kill resets the killer's spell cooldowns while it wears soulbind.
  [[nodiscard]] static std::vector<SimEvent> soulbindOnPlayerKill(HeadlessActor* killer);

  // The skills' after-effects of a paid spell hit on a player: the healing
  // cut and the mana burn (which may break the victim's magic shield).
  static void pvpSpellAftermath(const HeadlessActor& caster, std::int64_t damage, HeadlessActor& victim,
                                HeadlessDungeonState& world);
  // The healing an actor receives after its wither and regeneration cut.
  [[nodiscard]] static double witherPercentFor(const HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] static std::int64_t cutHealing(const HeadlessDungeonState& world, const std::string& actorId,
                                               std::int64_t amount);
};

}  // namespace quill::sim
