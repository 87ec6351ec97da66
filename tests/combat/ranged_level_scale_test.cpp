// The hunter class picks the level scale family of a hero's extra weapon
// damage; the families themselves come from the spell catalog.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "imports/spell_balance.h"
#include "imports/spell_level_scale.h"
#include "sim/combat/spell_formulas.h"

namespace quill::sim {
namespace {

TEST(RangedLevelScale, TheHunterClassPicksTheFamily) {
  // The built-in families, with a loaded catalog that changes another one.
  SpellBalanceData::loadFromJsonString(
      R"({"globalRules": {"levelScaleFamilies": {"iceCc": {"damageCoeffScaleAtMax": 0.9}}}, "spells": []})");
  EXPECT_DOUBLE_EQ(levelScaleFamilyForRangedClass("archer").levelBonusScaleAtMax, 0.65);
  EXPECT_DOUBLE_EQ(levelScaleFamilyForRangedClass("stalker").damageCoeffScaleAtMax, 0.4);
  EXPECT_DOUBLE_EQ(levelScaleFamilyForRangedClass("Archer").levelBonusScaleAtMax, 0.35) << "class ids are exact";
  EXPECT_DOUBLE_EQ(levelScaleFamilyForRangedClass(std::nullopt).damageCoeffScaleAtMax, 0.35);
  SpellBalanceData::clear();
}

TEST(RangedLevelScale, ACatalogFamilyReachesTheClassThatUsesIt) {
  SpellBalanceData::loadFromJsonString(
      R"({"globalRules": {"levelScaleFamilies": {"archerRanged": {"levelBonusScaleAtMax": 0.8}}}, "spells": []})");
  EXPECT_DOUBLE_EQ(levelScaleFamilyForRangedClass("archer").levelBonusScaleAtMax, 0.8);
  EXPECT_DOUBLE_EQ(levelScaleFamilyForRangedClass("swordsman").levelBonusScaleAtMax, 0.35);
  SpellBalanceData::clear();
}

}  // namespace
}  // namespace quill::sim
