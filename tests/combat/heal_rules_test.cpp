// The small heal rules the client and the world share: which heals are the
// hero's own leech, and the low-health bonus curve.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/combat/healing_authority.h"

namespace quill::sim {
namespace {

TEST(SelfLeechHeal, OnlyAHealTheActorGaveItselfByStrikingOrDraining) {
  struct Case {
    std::optional<std::int64_t> itemClassId;
    std::optional<std::string> source;
    std::optional<std::int64_t> spellId;
    bool leech;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "a", std::nullopt, true},  // life steal of a blow
      {0, "a", 0, true},
      {std::nullopt, "a", 9010, true},  // the draining spells
      {std::nullopt, "a", 9060, true},
      {std::nullopt, "a", 9045, true},
      {std::nullopt, "a", 9056, true},
      {std::nullopt, "a", 9001, false},  // another spell's heal is no leech
      {288, "a", std::nullopt, false},   // a potion
      {288, "a", 9010, false},
      {std::nullopt, "b", std::nullopt, false},  // a friend's heal
      {std::nullopt, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isSelfLeechHeal("a", c.itemClassId, c.source, c.spellId), c.leech)
        << c.source.value_or("-") << " " << c.spellId.value_or(-1) << " " << c.itemClassId.value_or(-1);
  }
}

TEST(MissingHpBonus, RisesAsHealthFallsAndIsWholeAtOnePercent) {
  EXPECT_DOUBLE_EQ(missingHpBonusPercent(1, 100, 20), 20);
  EXPECT_NEAR(missingHpBonusPercent(50, 100, 20), 20 * 0.5 / 0.99, 1e-9);
  EXPECT_DOUBLE_EQ(missingHpBonusPercent(100, 100, 20), 0);
  EXPECT_DOUBLE_EQ(missingHpBonusPercent(120, 100, 20), 0);
  EXPECT_DOUBLE_EQ(missingHpBonusPercent(10, 0, 20), 0);
  EXPECT_DOUBLE_EQ(missingHpBonusPercent(10, 100, 0), 0);
}

}  // namespace
}  // namespace quill::sim
