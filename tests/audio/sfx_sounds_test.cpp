/*
 * Checks the fixed tables that turn names, spell ids, weapons, floors and tiles into sound keys,
 * and the two small gates that decide whether a sound may fire. The lookups depend on their
 * arguments alone, so their checks can stand in any order. The gates remember earlier calls, so
 * theirs run as a sequence.
 */
#include "audio/sfx_sounds.h"

#include <gtest/gtest.h>

namespace quill::audio {
namespace {

TEST(SfxSounds, FamiliesComeFromTheFirstMatchingRow) {
  // Row order matters when a name fits several rows. Rat must not be followed by a letter, so
  // "Ratling" falls to the humanoid default, yet "Acrobat" shows that bat may end a longer word.
  // An empty name and a missing one both give humanoid.
  const struct {
    const char* name;
    const char* family;
  } cases[] = {
      {"Giant Rat King", "rodent"},    // the rodent row comes before the giants
      {"Pirate Giant", "ogre_giant"},  // "rat" followed by a letter is no rat
      {"Ratling", "humanoid"},        {"Acrobat", "bat"},        {"Crow Swarm", "crow"}, {"Bog Crone", "hag"},
      {"Frost Wolf", "wolf"},         {"Marsh Toad", "reptile"}, {"", "humanoid"},
  };
  for (const auto& c : cases) EXPECT_EQ(SfxSounds::familyFor(std::string(c.name)), c.family) << c.name;
  EXPECT_EQ(SfxSounds::familyFor(std::nullopt), "humanoid");
  EXPECT_EQ(SfxSounds::hitMaterialFor(std::string("Skeleton Archer")), "combat/hit_bone");
  EXPECT_EQ(SfxSounds::hitMaterialFor(std::string("Iron Guard")), "combat/hit_armor");
  EXPECT_EQ(SfxSounds::hitMaterialFor(std::string("Green Slime")), "combat/hit_slime");
  // No material row fits this name, so flesh is the default.
  EXPECT_EQ(SfxSounds::hitMaterialFor(std::string("Farmer")), "combat/hit_flesh");
}

TEST(SfxSounds, HuntStartSqueaksOnlyWhenEveryHunterIsAnInsect) {
  // An empty list needs its own answer, since a plain "all are insects" test would hold for it. A
  // hunter without a name does not count as an insect, and one wolf among beetles is enough for
  // the generic sound.
  EXPECT_EQ(SfxSounds::huntStartFor({}), "monster/generic_aggro");
  EXPECT_EQ(SfxSounds::huntStartFor({std::nullopt}), "monster/generic_aggro");
  EXPECT_EQ(SfxSounds::huntStartFor({std::string("Cave Beetle"), std::string("Scarab")}), "monster/insect_squeak");
  EXPECT_EQ(SfxSounds::huntStartFor({std::string("Cave Beetle"), std::string("Wolf")}), "monster/generic_aggro");
}

TEST(SfxSounds, SpellsWeaponsAndShotsHaveTheirKeys) {
  EXPECT_EQ(SfxSounds::spells().size(), 71U);
  EXPECT_EQ(SfxSounds::spell(9003)->cast, "spell/fire_cast");
  EXPECT_EQ(SfxSounds::spell(9026)->cast, "spell/cone_wave");
  EXPECT_EQ(SfxSounds::spell(9026)->impact, "spell/death_impact");
  // Two kinds of absence: this spell is in the table but has no cast sound, while the ids below
  // are not in it and give a null pointer.
  EXPECT_EQ(SfxSounds::spell(9037)->cast, std::nullopt);
  EXPECT_EQ(SfxSounds::spell(9027), nullptr);
  EXPECT_EQ(SfxSounds::spell(9073), nullptr);
  EXPECT_EQ(SfxSounds::shotFor("arrow"), "combat/bow_shot");
  EXPECT_EQ(SfxSounds::shotFor("wand_ice"), "spell/ice_cast");
  EXPECT_EQ(SfxSounds::shotFor("wand_blood"), "spell/blood_cast");
  // Blood wands have a shot sound but no impact sound, so callers must handle nullopt for an
  // element that shotFor knows.
  EXPECT_EQ(SfxSounds::wandImpact("blood"), std::nullopt);
  EXPECT_EQ(SfxSounds::wandImpact("fire"), "spell/fire_impact");
  EXPECT_EQ(SfxSounds::shotFor("gfb"), std::nullopt);
  EXPECT_EQ(SfxSounds::attackFor(sim::WeaponFamily::axe2h), "combat/swing_axe");
  EXPECT_EQ(SfxSounds::attackFor(sim::WeaponFamily::wand), std::nullopt);
  EXPECT_EQ(SfxSounds::elementImpact("physical"), std::nullopt);
}

TEST(FootstepSurface, TilesAndFloorsHaveTheirSurfaces) {
  // The second tile id decides here: the first one, 7450, gives snow when it stands alone, as the
  // last check of this test shows.
  EXPECT_EQ(FootstepSurface::of(7450, 6921), "wood");
  EXPECT_EQ(FootstepSurface::of(0, 0), std::nullopt);
  EXPECT_EQ(FootstepSurface::forGround(1099), "stone");
  EXPECT_EQ(FootstepSurface::forGround(7121), std::nullopt);
  EXPECT_EQ(FootstepSurface::forGround(7436), "ice");
  EXPECT_EQ(FootstepSurface::forGround(20001), "wood");
  EXPECT_EQ(FootstepSurface::forTheme("whispering_pines"), "forest");
  EXPECT_EQ(FootstepSurface::forTheme("anything"), "stone");
  // With both tile ids 0 the floor number decides, and floors 200 and 201 differ. A known tile
  // overrides it: floor 100 is grass, but tile 7450 makes the step snow.
  EXPECT_EQ(SfxSounds::stepFor(100, 0, 0), "step/grass");
  EXPECT_EQ(SfxSounds::stepFor(200, 0, 0), "step/sand");
  EXPECT_EQ(SfxSounds::stepFor(201, 0, 0), "step/stone");
  EXPECT_EQ(SfxSounds::stepFor(300, 0, 0), "step/snow");
  EXPECT_EQ(SfxSounds::stepFor(-101, 0, 0), "step/stone");
  EXPECT_EQ(SfxSounds::stepFor(-1001, 0, 0), "step/stone");
  EXPECT_EQ(SfxSounds::stepFor(100, 7450, 0), "step/snow");
}

TEST(SfxGates, AThrottleAndARisingEdge) {
  double now = 0;
  // The clock is passed in and reads now by reference, so the test sets the time without waiting.
  SfxThrottle throttle(70, [&] { return now; });
  std::vector<bool> allowed;
  for (double t : {0.0, 60.0, 70.0, 140.0}) {
    now = t;
    allowed.push_back(throttle.allow());
  }
  // The gap runs from the last allowed call, not from the last attempt: 70 passes although 60 was
  // refused just before. A gap of exactly 70 is enough.
  EXPECT_EQ(allowed, (std::vector<bool>{true, false, true, true}));
  SfxRisingEdge<std::int64_t> edge;
  std::vector<bool> fired;
  for (auto v : {std::optional<std::int64_t>(7), std::optional<std::int64_t>(7), std::optional<std::int64_t>(),
                 std::optional<std::int64_t>(7)}) {
    fired.push_back(edge.update(v));
  }
  // A value fires when it appears and stays quiet while it is repeated. The empty update fires
  // nothing but resets the edge, so the same 7 fires again.
  EXPECT_EQ(fired, (std::vector<bool>{true, false, false, true}));
}

}  // namespace
}  // namespace quill::audio
