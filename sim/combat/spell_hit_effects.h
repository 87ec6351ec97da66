#pragma once
// What a paid spell does to what it hits beyond damage: the crowd control
// rolled for the spell (from the caster's skills for the spells the skill
// trees shape, else from the spell's balance), and its application to a
// struck player or monster together with the skills' snare.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
class Random;
struct HeadlessMonsterSnapshot;
class CombatAuthorityPorts;

// One crowd control of a spell hit. Kinds other than "slow", "stun",
// "confusion", "freeze", "burning" and "bleeding" are carried but do nothing.
struct SpellCrowdControl {
  std::string kind;
  double seconds = 0;
  double slowFactor = 0;
  double chancePercent = 100;
  double tickIntervalSeconds = 0;
  std::int64_t tickCount = 0;
  double dotDamageFraction = 0;
  bool operator==(const SpellCrowdControl&) const = default;
};

// The spell's own crowd control from its balance entry; the fire pillar
// stuns only a burning target.
[[nodiscard]] std::optional<SpellCrowdControl> crowdControlForSpell(std::optional<std::int64_t> spellId,
                                                                    bool targetBurning = false);
// What of a stun is left after the victim's stun reduction (clamped to
// 0..100 percent); nothing of no stun.
[[nodiscard]] double reducedStunDuration(double seconds, double reductionPercent) noexcept;
// A confusion is a stun that also scrambles the victim's steps.
[[nodiscard]] bool isStunCrowdControlKind(std::string_view kind) noexcept;

class SpellHitEffects {
 public:
  // The spells whose crowd control the skill trees give, not the balance.
  [[nodiscard]] static bool crowdControlIsFromSkills(std::int64_t spellId) noexcept;
  // A skill control always draws below a certain chance; a balance control
  // of no chance draws nothing.
  [[nodiscard]] static std::optional<SpellCrowdControl> _rolledCrowdControlForSpell(const HeadlessActor* record,
                                                                                    Random& random,
                                                                                    std::optional<std::int64_t> spellId,
                                                                                    bool targetBurning);

  // The control and the snare on a struck player; whether a stun or freeze
  // took (true for every other kind and for none).
  static bool applyToActor(HeadlessDungeonState& world, const HeadlessActor* attacker, HeadlessActor& target,
                           const std::optional<SpellCrowdControl>& cc, std::optional<std::int64_t> spellId,
                           std::int64_t dealt);
  // The same on a struck monster; the stun seconds it answered, when a stun
  // was applied.
  static std::optional<double> applyToMonster(HeadlessDungeonState& world, CombatAuthorityPorts& ports,
                                              const HeadlessActor* attacker, std::int64_t entityId,
                                              const std::optional<SpellCrowdControl>& cc,
                                              std::optional<std::int64_t> spellId, std::int64_t dealt,
                                              std::int64_t mitigatedOutgoing);
};

}  // namespace quill::sim
