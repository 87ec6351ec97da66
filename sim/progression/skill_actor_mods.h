#pragma once
// The skill modifiers that read or change an actor's own state: resistances
// from skill switches, the missile streaks, the bark skin's linger, the ward
// of Breath of the Forest, the summon's guard share and the after-effects of
// a spell hit on a player.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quill::sim {

class HeadlessActor;
class SkillLoadout;

class SkillActorMods {
 public:
  // Always the loadout of the actor's class and allocation.
  [[nodiscard]] static std::shared_ptr<const SkillLoadout> loadoutOf(const HeadlessActor& actor);

  [[nodiscard]] static double iceShieldPhysicalPercent(const HeadlessActor& actor);
  [[nodiscard]] static double barkSkinResistancePercentFor(const HeadlessActor& actor);
  [[nodiscard]] static double perseveranceResistancePercent(const HeadlessActor& actor);
  [[nodiscard]] static double missingHpResistancePercent(const HeadlessActor& actor);
  [[nodiscard]] static double physicalResistanceBonusPercent(const HeadlessActor& actor);
  [[nodiscard]] static double elementalResistanceBonusPercent(const HeadlessActor& actor);

  // True on the fifth hit in a row on one target (the count then restarts).
  [[nodiscard]] static bool recordMagicMissileHit(HeadlessActor& actor, const std::string& targetId);
  [[nodiscard]] static bool recordIceMissileHit(HeadlessActor& actor, const std::string& targetId);
  // Every tick: the bark skin lasts while the shield is up and 5 seconds after.
  static void trackBarkSkin(HeadlessActor& actor, double dt);
  [[nodiscard]] static std::int64_t breathOfForestWarded(std::int64_t damage, const HeadlessActor& actor);

  struct Summon {
    bool alive = false;
    std::int64_t hp = 0;
    std::int64_t floorId = 0;
    double x = 0;  // pixels
    double y = 0;
  };
  // What the actor's summon takes of an incoming hit instead of the actor.
  [[nodiscard]] static std::int64_t summonGuardShare(const HeadlessActor& actor, const std::optional<Summon>& summon,
                                                     std::int64_t damage);

  struct SpellAftermath {
    // A regeneration cut for the caller to put on the victim (percent, seconds).
    double healingCutPercent = 0;
    double healingCutSeconds = 0;
    // Mana already taken from the victim; the caller breaks a drained shield.
    std::int64_t manaBurned = 0;
  };
  [[nodiscard]] static SpellAftermath pvpSpellAftermath(const HeadlessActor& caster, std::int64_t damage,
                                                        HeadlessActor& victim);
};

}  // namespace quill::sim
