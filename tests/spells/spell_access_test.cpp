// The element a spell's hits carry, whatever a client claims for it.
#include "sim/spells/spell_access.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quill::sim {
namespace {

TEST(SpellAccess, ElementOfEachListedSpell) {
  struct Case {
    std::int64_t spellId;
    std::string_view element;
  };
  const Case cases[] = {
      {9002, "lightning"}, {9065, "lightning"}, {9003, "fire"},     {9069, "fire"},     {9012, "ice"},
      {9063, "ice"},       {9011, "earth"},     {9064, "earth"},    {9010, "blood"},    {9066, "blood"},
      {9004, "death"},     {9067, "death"},     {9025, "physical"}, {9050, "physical"}, {9068, "physical"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SpellAccess::elementForSpell(c.spellId), c.element) << c.spellId;
    EXPECT_EQ(SpellAccess::elementForSpellId(c.spellId), c.element) << c.spellId;
  }
}

TEST(SpellAccess, UnlistedSpellHasNoElementAndHitsAsPhysical) {
  // 9060 is listed as death only in the client's own element table.
  for (const std::int64_t id : {9001LL, 9060LL, 9027LL, 0LL, -9003LL, 19003LL}) {
    EXPECT_EQ(SpellAccess::elementForSpell(id), std::nullopt) << id;
    EXPECT_EQ(SpellAccess::elementForSpellId(id), "physical") << id;
  }
}

}  // namespace
}  // namespace quill::sim
