// The facets of a unique ability: found by their exact key, carried by the
// values their test reads, projected with their own values only and
// described by a line built from those values.
#include <gtest/gtest.h>

#include "sim/forge/forge_passive_facet.h"

namespace quill::sim {
namespace {

using Member = ForgePassiveFacet::Member;

// Checks how a unique ability is split into facets and put into words. A key is resolved to a
// facet, presentIn decides whether an ability carries it, project copies out that facet's values
// together with a text, and linesFor builds the wording. The tables include near misses and partly
// filled abilities, because a facet is carried on the strength of particular values and not of
// every field that belongs to it.
TEST(ForgePassiveFacets, AKeyFindsItsFacetExactly) {
  struct Case {
    std::optional<std::string_view> key;
    std::optional<Member> expected;
  };
  // Lookup goes by the facet's key, not by its enumerator: staticCharge is found as "static", and
  // its own name finds nothing. Case and underscores count too, and an absent key behaves like an
  // unknown one.
  const Case cases[] = {
      {"attackSpeed", Member::attackSpeed}, {"AttackSpeed", std::nullopt},
      {"attack_speed", std::nullopt},       {"", std::nullopt},
      {std::nullopt, std::nullopt},         {"static", Member::staticCharge},
      {"staticCharge", std::nullopt},       {"thunderclap", Member::thunderclap},
  };
  for (const Case& c : cases) {
    const auto found = ForgePassiveFacet::byKey(c.key);
    EXPECT_EQ(found ? std::optional<Member>(found->member()) : std::nullopt, c.expected) << c.key.value_or("(none)");
  }
}

TEST(ForgePassiveFacets, AProjectionKeepsOnlyTheFacetsValues) {
  // Two facets' values are set at once, so the projection has something to leave out: the 12
  // percent of damage dealt must come back as 0 in the bleed copy.
  UniqueWeaponAbility source;
  source.damageDealtPercent = 12;
  source.damageBleedPercent = 20;
  const auto bleed = ForgePassiveFacet(Member::bleed).project(source);
  ASSERT_TRUE(bleed);
  EXPECT_EQ(bleed->damageBleedPercent, 20);
  EXPECT_EQ(bleed->damageDealtPercent, 0);
  EXPECT_EQ(bleed->text, "20% of damage dealt bleeds over 5 seconds");
  EXPECT_FALSE(ForgePassiveFacet(Member::attackSpeed).project(source)) << "not carried: no projection";

  UniqueWeaponAbility stand;
  stand.lastStandHealPercent = 20;
  stand.lastStandDamageReductionPercent = 50;
  stand.lastStandThresholdPercent = 35;
  stand.lastStandBuffSeconds = 5;
  stand.lastStandCooldownSeconds = 45;
  // Five filled fields form one facet, not five. The buff and cooldown seconds do not appear in
  // the text, yet the cooldown of 45 must survive the projection.
  const auto facets = ForgePassiveFacet::facetsOf(stand);
  ASSERT_EQ(facets.size(), 1u);
  EXPECT_EQ(facets[0].member(), Member::lastStand);
  const auto projected = facets[0].project(stand);
  ASSERT_TRUE(projected);
  EXPECT_EQ(projected->lastStandCooldownSeconds, 45);
  EXPECT_EQ(projected->text, "Last Stand: dropping below 35% HP heals 20% max HP and cuts damage taken by 50%");

  UniqueWeaponAbility slam;
  slam.groundSlamBonusDamagePercent = 25;
  // The element is a string among the facet's numbers and has to be copied with them, since the
  // text names it.
  slam.groundSlamBonusElement = "fire";
  const auto slammed = ForgePassiveFacet(Member::groundSlam).project(slam);
  ASSERT_TRUE(slammed);
  EXPECT_EQ(slammed->groundSlamBonusElement, "fire");
  EXPECT_EQ(slammed->text, "Ground Slam deals 25% of each hit as additional fire damage");
}

TEST(ForgePassiveFacets, LinesReadTheirValuesWithTheirDefaultsInWordsOnly) {
  // Applies a setter to a fresh ability, so a case names only the fields it needs and the others
  // keep their defaults.
  auto with = [](auto set) {
    UniqueWeaponAbility a;
    set(a);
    return a;
  };
  struct Case {
    Member facet;
    UniqueWeaponAbility ability;
    bool carried;
    std::string line;
  };
  // A cooldown is given in minutes when it is a whole number of them: 360 seconds reads as 6
  // minutes, 60 as 1 minute, but 90 stays in seconds. Overcharge is carried by either of its two
  // values, showing +0% when only the chain is set and dropping the chain when only the damage is
  // set. Kindle is not carried by its hit interval alone.
  const Case cases[] = {
      {Member::voidMark, with([](auto& a) { a.voidMarkDetonationPercent = 40; }), true,
       "Void Mark: every 5th hit detonates 40% of the stored damage as death damage within 2 tiles"},
      {Member::rebirth, with([](auto& a) { a.rebirthCooldownSeconds = 360; }), true,
       "Rebirth: a killing blow leaves you at 1 HP with 2 seconds of immunity instead (6 minutes cooldown)"},
      {Member::rebirth, with([](auto& a) { a.rebirthCooldownSeconds = 90; }), true,
       "Rebirth: a killing blow leaves you at 1 HP with 2 seconds of immunity instead (90 seconds cooldown)"},
      {Member::rebirth, with([](auto& a) { a.rebirthCooldownSeconds = 60; }), true,
       "Rebirth: a killing blow leaves you at 1 HP with 2 seconds of immunity instead (1 minute cooldown)"},
      {Member::overcharge, with([](auto& a) { a.wandChainTargets = 2; }), true,
       "Overcharge: +0% wand shot damage, chains to 2 more enemies"},
      {Member::overcharge, with([](auto& a) { a.wandShotDamagePercent = 60; }), true,
       "Overcharge: +60% wand shot damage"},
      {Member::kindle, with([](auto& a) { a.kindleEveryHits = 2; }), false, ""},
      {Member::damageReceived, with([](auto& a) { a.damageReceivedPercent = -10; }), true, "-10% damage received"},
      {Member::attackSpeed, with([](auto& a) { a.attackSpeedPercent = 2.5; }), true, "+2.5% attack speed"},
      {Member::shockwave, with([](auto& a) { a.shockwaveEveryHits = 3, a.shockwaveStunSeconds = 1; }), true,
       "Shockwave: every 3rd swing stuns your target and adjacent enemies for 1 second"},
      {Member::shockwave, with([](auto& a) { a.shockwaveEveryHits = 3, a.shockwaveStunSeconds = 1.5; }), true,
       "Shockwave: every 3rd swing stuns your target and adjacent enemies for 1.5 seconds"},
  };
  for (const Case& c : cases) {
    const ForgePassiveFacet f(c.facet);
    EXPECT_EQ(f.presentIn(c.ability), c.carried) << c.line;
    // An ability that does not carry the facet has no line to compare, so the kindle case ends
    // with the presentIn check.
    if (c.carried) {
      EXPECT_EQ(f.linesFor(c.ability), std::vector<std::string>{c.line});
    }
  }
  // Relies on the void mark case staying first in the table. Its line says every 5th hit although
  // the ability sets no interval.
  const auto voidMark = ForgePassiveFacet(Member::voidMark).project(cases[0].ability);
  ASSERT_TRUE(voidMark);
  EXPECT_EQ(voidMark->voidMarkEveryHits, 0) << "the default lives in the words, not the value";
}

TEST(ForgePassiveFacets, OrdinalsTakeTheirEnglishSuffixes) {
  // The last two digits decide before the last one does: 11, 12, 13 and 111 take th, while 21 and
  // 101 take st.
  const std::pair<std::int64_t, const char*> cases[] = {{1, "1st"},   {2, "2nd"},     {3, "3rd"},    {4, "4th"},
                                                        {11, "11th"}, {12, "12th"},   {13, "13th"},  {21, "21st"},
                                                        {22, "22nd"}, {101, "101st"}, {111, "111th"}};
  for (const auto& [k, text] : cases) EXPECT_EQ(ForgePassiveFacet::ordinal(k), text);
}

}  // namespace
}  // namespace quill::sim
