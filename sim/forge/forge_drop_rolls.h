#pragma once
// Which forge recipes a dying creature leaves for its killer: a pattern from
// any creature, rites from bosses (one per rite group for sigil bosses),
// scaling rites from high bosses and a small rite chance from any creature.
// Nothing the killer knows or carries drops, rites come only from the land
// of the floor, and every draw is the world's own.
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace quill::sim {

class Random;
struct HeadlessInventoryEntry;
struct Land;

struct ForgeKillFacts {
  std::int64_t creatureGroup = 0;
  bool boss = false;
  bool namedBoss = false;
  bool champion = false;
  std::vector<std::int64_t> riteGroups;  // a boss with any is a sigil boss
};

struct ForgeDropRates {
  double multiplier = 1;  // 0 or less counts as 1
  double percent = 0;     // the world's drop-rate percent
};

class ForgeDropRolls {
 public:
  using Excluded = std::set<std::int64_t>;

  // What drops and rewards must not hand the actor again: its codex and
  // every recipe item it carries.
  [[nodiscard]] static Excluded excludedRecipes(const std::set<std::int64_t>& codex,
                                                const std::vector<HeadlessInventoryEntry>& bag);

  [[nodiscard]] static double baseRecipeChance(std::int64_t creatureGroup) noexcept;
  [[nodiscard]] static double passiveRecipeChance(std::int64_t group, bool champion = false) noexcept;
  [[nodiscard]] static double scalingRiteChance(std::int64_t group, bool champion, bool namedBoss,
                                                bool sigilBoss) noexcept;
  [[nodiscard]] static double monsterRiteChanceForGroup(std::int64_t group) noexcept;
  [[nodiscard]] static double monsterRiteChanceScaled(double percent, double multiplier, std::int64_t group) noexcept;
  [[nodiscard]] static std::vector<std::int64_t> passiveRecipeGroupsForBoss(std::int64_t group);

  [[nodiscard]] static std::vector<std::int64_t> baseRecipesForGroup(std::int64_t gearGroup);
  [[nodiscard]] static std::vector<std::int64_t> scalingRitesForGroup(std::int64_t recipeGroup);

  [[nodiscard]] static std::optional<std::int64_t> rollBaseRecipe(bool boss, const Excluded& excluded,
                                                                  std::int64_t group, Random& random);
  [[nodiscard]] static std::optional<std::int64_t> rollPassiveRecipe(std::int64_t group, bool champion,
                                                                     const Excluded& excluded, const Land& land,
                                                                     Random& random);
  [[nodiscard]] static std::vector<std::int64_t> rollSigilBossRites(const Excluded& excluded, const Land& land,
                                                                    Random& random,
                                                                    const std::vector<std::int64_t>& riteGroups);
  [[nodiscard]] static std::optional<std::int64_t> rollScalingRite(std::int64_t group, bool champion,
                                                                   const Excluded& excluded, const Land& land,
                                                                   bool namedBoss, Random& random, bool sigilBoss);
  [[nodiscard]] static std::optional<std::int64_t> rollMonsterRite(double percent, double multiplier,
                                                                   const Excluded& excluded, const Land& land,
                                                                   std::int64_t group, Random& random);

  // Every roll of one kill in order; the monster rite never repeats one the
  // same kill already dropped.
  [[nodiscard]] static std::vector<std::int64_t> rollKill(const ForgeKillFacts& kill, const Excluded& excluded,
                                                          const Land& land, const ForgeDropRates& rates,
                                                          Random& random);
};

}  // namespace quill::sim
