/*
 * Checks a creature manager from outside: creatures enter by snapshot or by a whole listing of one
 * kind, play out over update calls, and leave by removal, by death and its fade, or by a floor
 * change. Handles, damage numbers and detached huds are followed past the creature's end, with the
 * bounds on what may pile up. Time moves only where a case calls update, so the state right after
 * a call can be checked before anything plays. The later cases hang a manager in a small component
 * tree, FxPlaces, and read an effect's parent to learn where it was put.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "components/game/creatures/creature_manager.h"
#include "components/game/effects/body_spark_bursts.h"
#include "components/game/effects/combat_fx_layer.h"

namespace quill::client {
namespace {

// Takes the place in tiles and stores pixels, 16 to a tile, so monster(7, 3, 3) stands at 48, 48.
// Full life is 20 whatever hp is given. The alive flag keeps its default, so a case that wants a
// fallen monster has to clear it as well as pass hp 0.
CreatureSnapshot monster(std::int64_t id, double tileX, double tileY, std::int64_t hp = 20) {
  return CreatureSnapshot{.netId = id,
                          .kind = CreatureKind::monster,
                          .creatureId = 1128,
                          .name = "Moss Rat",
                          .floorId = 101,
                          .x = tileX * 16,
                          .y = tileY * 16,
                          .hp = hp,
                          .maxHp = 20};
}

// A listing given to syncKind is the whole of its kind, so the empty one drops monster 7. The
// handle must notice this by itself: get turns null and expired turns true, while the id stays
// readable for code that still needs to name the target.
TEST(CreatureHandle, KnowsWhenItsTargetIsGoneEvenMidAttack) {
  CreatureManager manager;
  manager.upsert(monster(7, 3, 3));
  const CreatureHandle target = manager.handle(7);
  // Without this the null expected further down would prove nothing, since a handle that never
  // found its creature would pass too.
  ASSERT_NE(target.get(), nullptr);
  // The attack in flight holds only the handle; the monster leaves the world.
  manager.syncKind(CreatureKind::monster, {});
  EXPECT_EQ(target.get(), nullptr);
  EXPECT_TRUE(target.expired());
  EXPECT_EQ(target.netId(), 7);
  EXPECT_EQ(manager.find(7), nullptr);
}

// Between living and gone lies a third state. After markKilled get gives null, so nothing aims at
// the body, yet expired stays false because the manager still holds the creature for its fade.
TEST(CreatureHandle, ADyingCreatureIsNoLongerATargetButStaysUntilItsFadeEnds) {
  CreatureManager manager;
  manager.upsert(monster(7, 3, 3));
  const CreatureHandle target = manager.handle(7);
  manager.markKilled(7);
  EXPECT_EQ(target.get(), nullptr);
  EXPECT_FALSE(target.expired());
  // Half the fade leaves the body in place. The full fade added next makes one and a half fades in
  // all, well past the end, so rounding cannot decide the result.
  manager.update(Creature::kDeathFadeSeconds / 2);
  EXPECT_NE(manager.find(7), nullptr);
  manager.update(Creature::kDeathFadeSeconds);
  EXPECT_EQ(manager.find(7), nullptr);
  EXPECT_TRUE(target.expired());
}

TEST(CreatureManager, SyncAddsMovesAndDropsAndTellsItsListeners) {
  CreatureManager manager;
  std::vector<std::int64_t> added;
  std::vector<std::int64_t> removed;
  // Both listeners record ids in the order they are told, which lets the vectors compared below
  // check the order and the absence of repeats as well.
  manager.onAdded([&](const CreatureManager::Ptr& c) { added.push_back(c->netId()); });
  manager.onRemoved([&](const CreatureManager::Ptr& c) { removed.push_back(c->netId()); });
  manager.syncKind(CreatureKind::monster, {monster(1, 2, 2), monster(2, 5, 5)});
  // Id 1 is missing and is removed. Id 2 is in both listings, so it is neither added nor removed
  // again, but goes from tile 5 to 6, from pixel 80 to 96.
  manager.syncKind(CreatureKind::monster, {monster(2, 6, 5)});
  EXPECT_EQ(added, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(removed, (std::vector<std::int64_t>{1}));
  Creature* c = manager.find(2);
  ASSERT_NE(c, nullptr);
  // A one-tile move glides: the creature walks there, facing its way.
  EXPECT_TRUE(c->moving());
  EXPECT_EQ(c->directionX(), 1);
  // Sixty frames make one second, enough for the one-tile glide to end.
  for (int i = 0; i < 60; ++i) manager.update(1.0 / 60);
  EXPECT_FALSE(c->moving());
  EXPECT_EQ(c->tileX(), 6);
  // A long jump (a teleport) does not glide.
  manager.syncKind(CreatureKind::monster, {monster(2, 20, 5)});
  EXPECT_FALSE(c->moving());
  // Tile 20 times 16 is pixel 320, reached with no update in between. The pointer taken earlier is
  // still good because id 2 was in each listing since, and a resync moves the same object.
  EXPECT_EQ(c->position().x, 320);
}

// Two rules about death in a listing: a monster first seen dead gets no creature at all, and one
// that died here keeps its falling body whatever a later listing says.
TEST(CreatureManager, AMonsterListedWithoutLifeIsNotMadeAndAFallPlaysOnInItsPlace) {
  CreatureManager manager;
  CreatureSnapshot fallen = monster(5, 2, 2, 0);
  fallen.alive = false;
  manager.syncKind(CreatureKind::monster, {fallen});
  EXPECT_EQ(manager.find(5), nullptr);

  manager.syncKind(CreatureKind::monster, {monster(6, 2, 2)});
  manager.markKilled(6);
  // A listing that still has it alive, somewhere else, neither raises nor moves it.
  manager.syncKind(CreatureKind::monster, {monster(6, 9, 9)});
  // The body is still found because no update has run and its fade has not moved on. Its x of 32
  // is tile 2 from the first listing; had the second been obeyed, it would be 144.
  const Creature* body = manager.find(6);
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->alive());
  EXPECT_EQ(body->position().x, 32);
}

// What a listing does to a walking creature depends on how far the new tile is from the end of the
// running step: the adjoining tile is queued, a short slide further off is ignored, and a long
// jump is taken at once.
TEST(CreatureManager, AMonstersStepWhileOnePlaysQueuesTheNextTileAndDropsASlideElsewhere) {
  CreatureManager manager;
  manager.syncKind(CreatureKind::monster, {monster(2, 2, 2)});
  manager.syncKind(CreatureKind::monster, {monster(2, 3, 2)});
  Creature* c = manager.find(2);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->moving());
  // The next tile on waits behind the running step and is walked after it.
  manager.syncKind(CreatureKind::monster, {monster(2, 4, 2)});
  // Two seconds cover both steps, the running one to tile 3 and the queued one to tile 4. Had the
  // queued tile been lost, the creature would stand at 3.
  for (int i = 0; i < 120; ++i) manager.update(1.0 / 60);
  EXPECT_EQ(c->tileX(), 4);
  EXPECT_FALSE(c->moving());

  manager.syncKind(CreatureKind::monster, {monster(2, 5, 2)});
  ASSERT_TRUE(c->moving());
  // Two tiles on from the running step, close enough to slide to: not taken
  // while the step plays.
  manager.syncKind(CreatureKind::monster, {monster(2, 5, 4)});
  // The step ends on 5, 2 and the creature stays there. This shows that the listing of 5, 4 was
  // dropped, not kept for later.
  for (int i = 0; i < 60; ++i) manager.update(1.0 / 60);
  EXPECT_EQ(c->tileX(), 5);
  EXPECT_EQ(c->tileY(), 2);
  // Once it stands, the place is taken.
  manager.syncKind(CreatureKind::monster, {monster(2, 5, 4)});
  for (int i = 0; i < 120; ++i) manager.update(1.0 / 60);
  EXPECT_EQ(c->tileY(), 4);
  // A jump is a jump, step or none.
  manager.syncKind(CreatureKind::monster, {monster(2, 5, 5)});
  ASSERT_TRUE(c->moving());
  manager.syncKind(CreatureKind::monster, {monster(2, 20, 5)});
  // Checked with no update after the jump: the step towards 5, 5 is abandoned at once and not
  // finished first.
  EXPECT_EQ(c->position().x, 320);
}

// Follows damage numbers from a living creature to a hud of their own. A death hands them over, so
// that they can finish rising after their creature can no longer carry them.
TEST(CreatureManager, NumbersOfAGoneCreatureRiseWhereItStoodAndAreBounded) {
  CreatureManager manager;
  manager.upsert(monster(3, 4, 4));
  manager.presentDamage(3, 5, "fire", false);
  manager.presentDamage(3, 0, "fire", false);  // nothing for no damage
  // One entry after two calls: the hit for 5 counts and the hit for 0 adds nothing.
  EXPECT_EQ(manager.find(3)->numbers().numbers().size(), 1u);
  EXPECT_EQ(manager.find(3)->numbers().numbers().front().color, damageElementArgb(DamageElement::fire));
  manager.markKilled(3);
  ASSERT_EQ(manager.detachedHuds().size(), 1u);
  // Tile 4 times 16 gives 64 on both axes, the place where the creature stood when it died.
  EXPECT_EQ(manager.detachedHuds().front().origin, engine::Vector2(64, 64));
  // A late hit on the dead creature joins its detached numbers.
  manager.presentDamage(3, 9, "ice", true);
  // Still one hud, now holding the old number and the new one. Opening another for each late hit
  // would scatter the numbers of one body over several huds.
  EXPECT_EQ(manager.detachedHuds().size(), 1u);
  EXPECT_EQ(manager.detachedHuds().front().numbers.numbers().size(), 2u);
  // A flood of hits keeps only the newest few.
  for (int i = 0; i < 500; ++i) manager.presentDamage(3, 1, "physical", false);
  EXPECT_LE(manager.detachedHuds().front().numbers.numbers().size(), DamageNumbers::kMaxNumbers);
  // Numbers run out and take their hud with them.
  for (int i = 0; i < 100; ++i) manager.update(0.05);
  EXPECT_TRUE(manager.detachedHuds().empty());
}

// Each creature is hit before it is removed, so each has a number to leave behind. No update runs,
// so nothing ends by age and the limits alone keep the leftovers small.
TEST(CreatureManager, WhatAStreamOfDeathsLeavesBehindIsBounded) {
  CreatureManager manager;
  for (std::int64_t id = 1; id <= 2000; ++id) {
    // Fifty ids share a row: id 1 stands on tile 1, 0 and id 2000 on tile 0, 40. The integer
    // division steps the row, so no two creatures share a tile.
    manager.upsert(monster(id, static_cast<double>(id % 50), static_cast<double>(id / 50)));
    manager.presentDamage(id, 3, "physical", false);
    manager.remove(id);
  }
  EXPECT_LE(manager.detachedHuds().size(), CreatureManager::kMaxDetachedHuds);
  // The first creature's last place is forgotten while the newest is still known, so the older
  // entries are the ones that make room.
  EXPECT_FALSE(manager.lastHudOrigin(1).has_value());
  EXPECT_TRUE(manager.lastHudOrigin(2000).has_value());
  EXPECT_EQ(manager.size(), 0u);
}

TEST(CreatureManager, NearbyCreaturesComeNearestFirstAndOnlyTheLiving) {
  CreatureManager manager;
  manager.upsert(monster(1, 10, 10));
  manager.upsert(monster(2, 3, 0));
  manager.upsert(monster(3, 1, 1));
  manager.upsert(monster(4, 1, 0));
  manager.markKilled(4);
  // The radius is 80 pixels. Id 3 is about 22.6 away and id 2 is 48, which gives the order 3, 2.
  // Id 1 at about 226 is out of reach, and id 4, nearest at 16, is left out because it is dying.
  const auto near = manager.getCreaturesNear(engine::Vector2(0, 0), 5 * 16);
  std::vector<std::int64_t> ids;
  for (const Creature* c : near) ids.push_back(c->netId());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 2}));
}

TEST(CreatureManager, AFloorChangeKeepsOnlyTheHero) {
  CreatureManager manager;
  manager.upsert(CreatureSnapshot{.netId = -1, .kind = CreatureKind::hero, .name = "Hero"});
  manager.upsert(monster(1, 1, 1));
  manager.upsert(CreatureSnapshot{.netId = -1000, .kind = CreatureKind::npc, .name = "Ulf"});
  manager.clearKeepHero();
  // Stops the case if the count is wrong, since front on an empty list would be undefined.
  ASSERT_EQ(manager.size(), 1u);
  EXPECT_EQ(manager.creatures().front()->kind(), CreatureKind::hero);
}

// With nine frames, frame 0 is the standing pose and 1 to 8 are the walk. A moving creature must
// not show frame 0, or it would seem to stop for a moment in each cycle.
TEST(Creature, WalkCycleRunsWhileMovingAndRestsOnFrameZero) {
  Creature c(monster(1, 0, 0));
  EXPECT_EQ(c.walkFrame(9), 0);
  c.glideTo(engine::Vector2(16, 0), 0.5);
  std::vector<int> frames;
  // Thirty updates of a sixtieth span the half-second glide, and the frame is sampled after each
  // one.
  for (int i = 0; i < 30; ++i) {
    c.update(1.0 / 60);
    frames.push_back(c.walkFrame(9));
  }
  EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](int f) { return f >= 1 && f <= 8; }));
  // The largest frame above the smallest means the cycle advances. A creature stuck on one walking
  // frame would pass the range check alone.
  EXPECT_GT(*std::max_element(frames.begin(), frames.end()), *std::min_element(frames.begin(), frames.end()));
  for (int i = 0; i < 60; ++i) c.update(1.0 / 60);
  EXPECT_EQ(c.walkFrame(9), 0);
}

// The walk cycle runs at the body's speed over the plain 32 pixels a second,
// never slower than a quarter nor faster than four times the plain pace.
TEST(Creature, TheWalkCycleRunsAtItsSpeedsShareOfThePlainPaceWithinAQuarterAndFourTimes) {
  struct Case {
    double speed;
    double factor;
  };
  // Speed 16 over 32 gives 0.5 and 96 gives 3. The last two meet the limits: 200 would give 6.25
  // and is held at 4, and 4 would give 0.125 and is raised to 0.25.
  for (const Case c : {Case{32, 1}, Case{16, 0.5}, Case{96, 3}, Case{200, 4}, Case{4, 0.25}}) {
    CreatureSnapshot snapshot = monster(1, 0, 0);
    snapshot.speed = c.speed;
    Creature body(snapshot);
    // The glide itself is the same in each case, 160 pixels in ten seconds, so the differing
    // results can only come from the snapshot's speed.
    body.glideTo(engine::Vector2(160, 0), 10);
    body.update(0.1);
    EXPECT_NEAR(body.walkProgress(), 0.1 / Creature::kWalkCycleSeconds * c.factor, 1e-9) << c.speed;
  }
}

// The creature starts at pixel 80, 80, so a target at x 64 lies to its left. Y grows downwards,
// hence a directionY of 1 for a step down.
TEST(Creature, AVerticalStepKeepsTheLastSidewaysFacing) {
  Creature c(monster(1, 5, 5));
  c.glideTo(engine::Vector2(64, 80), 0.1);  // left
  EXPECT_TRUE(c.faceLeft());
  c.glideTo(engine::Vector2(64, 96), 0.1);  // straight down
  EXPECT_TRUE(c.faceLeft());
  EXPECT_EQ(c.directionY(), 1);
}

TEST(Creature, SpeechIsCutToItsBoundWithoutSplittingACharacterAndEnds) {
  Creature c(monster(1, 0, 0));
  std::string line;
  for (int i = 0; i < 200; ++i) line += "\xC3\xA9";  // é, two bytes each
  c.say(line);
  ASSERT_TRUE(c.speech().has_value());
  EXPECT_LE(c.speech()->text.size(), SpeechBubble::kMaxUtf8Bytes);
  // Each letter takes two bytes, so an odd length would mean that half of one was left at the end.
  EXPECT_EQ(c.speech()->text.size() % 2, 0u);
  // Five seconds in all, after which the bubble must have gone by itself.
  for (int i = 0; i < 100; ++i) c.update(0.05);
  EXPECT_FALSE(c.speech().has_value());
}

// The longest line the chat sends stands whole in its speaker's bubble, in
// one-byte letters as in three-byte ones, so a widened bubble shows it all.
TEST(Creature, TheLongestChatLineStandsWholeInTheBubble) {
  // The 255 letters come to 255 bytes or, with the euro sign, to 765. The bubble's byte limit must
  // not fall below the larger figure, or the second round fails.
  for (const std::string& letter : {std::string("a"), std::string("\xE2\x82\xAC")}) {  // a, and the euro sign
    Creature c(monster(1, 0, 0));
    std::string line;
    for (int i = 0; i < 255; ++i) line += letter;
    c.say(line);
    ASSERT_TRUE(c.speech().has_value());
    EXPECT_EQ(c.speech()->text, line) << letter.size() << "-byte letters";
  }
}

TEST(NpcTalkRange, ThreeTilesDiagonallyIsNearAndFourAlongAnAxisIsNot) {
  struct Case {
    std::int64_t x, y;
    bool near;
  };
  const Case cases[] = {{3, 3, true}, {-3, 3, true}, {0, 3, true}, {4, 0, false}, {0, -4, false}, {0, 0, true}};
  for (const Case& c : cases) EXPECT_EQ(npcWithinTalkRange(10, 10, 10 + c.x, 10 + c.y), c.near) << c.x << "," << c.y;
}

// Names are compared with their case, so "Fire" is as unknown as "storm". An empty or unknown name
// falls back to physical and is no error.
TEST(DamageElement, ExactNamesOnlyAndPhysicalForTheRest) {
  EXPECT_EQ(damageElementFromName("lightning"), DamageElement::lightning);
  EXPECT_EQ(damageElementFromName("death"), DamageElement::death);
  EXPECT_EQ(damageElementFromName(""), DamageElement::physical);
  EXPECT_EQ(damageElementFromName("Fire"), DamageElement::physical);
  EXPECT_EQ(damageElementFromName("storm"), DamageElement::physical);
}


// The places the manager puts effects: the ground under the creatures, the
// stage, the combat effect layer in the world and one ghost host a floor
// seen below, with the view on floor 101 and floor 100 seen below.
struct FxPlaces {
  std::shared_ptr<engine::Component> world = std::make_shared<engine::Component>();
  std::shared_ptr<engine::Component> ground = std::make_shared<engine::Component>();
  std::shared_ptr<engine::Component> stage = std::make_shared<engine::Component>();
  std::shared_ptr<CombatFxLayer> combat = std::make_shared<CombatFxLayer>();
  // Filled on demand by addGhostFloorFx, so a floor has no host until its first effect arrives.
  std::unordered_map<std::int64_t, std::shared_ptr<engine::Component>> ghosts;
  // Empty means that no floor is shown.
  std::optional<std::int64_t> view = 101;
  std::vector<std::int64_t> below{100};
  // Declared last and so destroyed first, while the members that its callbacks read still exist.
  CreatureManager manager;

  // The callbacks below keep this pointer, so an FxPlaces must stay where it was built and not be
  // copied or moved. Without mountCombat the manager still knows the combat layer, but the layer
  // hangs in no world.
  explicit FxPlaces(bool mountCombat = true) {
    (void)world->add(ground);
    (void)world->add(stage);
    if (mountCombat) (void)world->add(combat);
    manager.setCombatFxLayer(combat);
    // View and below are read through callbacks at the time of use, so a case may change them
    // later and the manager sees the new floors without being bound again.
    manager.setFxHosts(CreatureManager::FxHosts{
        .viewFloorId = [this] { return view; },
        .lowerGhostFloorIds = [this] { return below; },
        .addGhostFloorFx =
            [this](std::int64_t floor, std::shared_ptr<engine::Component> effect) {
              // Indexing puts in a null entry for a new floor, and the next line gives it a host.
              auto& host = ghosts[floor];
              if (host == nullptr) host = std::make_shared<engine::Component>();
              (void)host->add(std::move(effect));
              return true;
            },
        .ghostFxChildren =
            [this](std::vector<std::shared_ptr<engine::Component>>& out) {
              // Goes through each ghost host ever made, also those of floors that have since left
              // below. A field left on such a floor can still be found there.
              for (const auto& [floor, host] : ghosts) {
                for (const auto& child : host->children().toList()) out.push_back(child);
              }
            },
        .ground = ground,
        .stage = stage});
  }
  // Null until the floor has had an effect, so a case checks for that before it compares a parent.
  [[nodiscard]] engine::Component* ghost(std::int64_t floor) const {
    const auto it = ghosts.find(floor);
    return it != ghosts.end() ? it->second.get() : nullptr;
  }
};

struct PlainFx : engine::Component {};
// Carries no code of its own: the UnderCreatureFx base alone is what sends it to the ground
// instead of the combat layer.
struct GroundMarkFx : engine::Component, UnderCreatureFx {};
// Knows its own floor, so it is placed rightly even when addFx is given none, and can be placed
// anew when the view changes.
struct LastingFieldFx : engine::Component, PersistentGroundFx {
  explicit LastingFieldFx(std::int64_t floor) : floor(floor) {}
  [[nodiscard]] std::int64_t groundFloorId() const override { return floor; }
  [[nodiscard]] engine::Rect groundRect() const override { return engine::Rect::fromLTWH(0, 0, 16, 16); }
  std::int64_t floor;
};

// The floor is weighed before the kind: whatever belongs to the floor seen below goes to its ghost
// host. Otherwise marks and lasting fields go to the ground and the rest to the combat layer, or
// to the stage when that layer is not in the world. A floor that is not seen is no reason to
// refuse, so floor 7 lands in the combat layer.
TEST(CreatureManagerFx, EachEffectGoesWhereItsFloorAndKindDrawIt) {
  enum class Place { combat, ground, stage, ghost100 };
  struct Case {
    const char* what;
    // A maker and not a ready effect, so that each case places a fresh one that has no parent yet.
    std::function<std::shared_ptr<engine::Component>()> make;
    std::optional<std::int64_t> floor;
    bool mountCombat;
    std::optional<std::int64_t> view;
    Place expected;
  };
  const auto plain = [] { return std::make_shared<PlainFx>(); };
  const auto mark = [] { return std::make_shared<GroundMarkFx>(); };
  const std::vector<Case> cases = {
      {"an effect of no floor", plain, std::nullopt, true, 101, Place::combat},
      {"an effect of the floor shown", plain, 101, true, 101, Place::combat},
      {"an effect of a floor not seen at all", plain, 7, true, 101, Place::combat},
      {"an effect of the floor seen below", plain, 100, true, 101, Place::ghost100},
      {"a ground mark", mark, std::nullopt, true, 101, Place::ground},
      {"a ground mark of the floor shown", mark, 101, true, 101, Place::ground},
      {"a ground mark of the floor seen below", mark, 100, true, 101, Place::ghost100},
      {"a lasting field of the floor shown", [] { return std::make_shared<LastingFieldFx>(101); }, std::nullopt,
       true, 101, Place::ground},
      {"a lasting field of the floor below, by its own floor", [] { return std::make_shared<LastingFieldFx>(100); },
       std::nullopt, true, 101, Place::ghost100},
      {"an effect with the combat layer not in the world", plain, std::nullopt, false, 101, Place::stage},
      {"an effect of the floor below with no floor shown", plain, 100, true, std::nullopt, Place::combat},
  };
  for (const Case& c : cases) {
    FxPlaces places(c.mountCombat);
    places.view = c.view;
    const auto effect = c.make();
    ASSERT_TRUE(places.manager.addFx(effect, c.floor)) << c.what;
    const engine::Component* expected = nullptr;
    switch (c.expected) {
      case Place::combat: expected = places.combat.get(); break;
      case Place::ground: expected = places.ground.get(); break;
      case Place::stage: expected = places.stage.get(); break;
      case Place::ghost100: expected = places.ghost(100); break;
    }
    // A ghost host that was never made is null, and so is the parent of an effect that was not
    // placed. Without this check the two would match.
    ASSERT_NE(expected, nullptr) << c.what;
    EXPECT_EQ(effect->parent(), expected) << c.what;
  }
}

// runFxOnFloor sets a floor for the addFx calls made inside it that name none. The floor set
// before comes back when the call ends, whether calls were nested or the playback threw.
TEST(CreatureManagerFx, EffectsAddedWhileAFloorIsPlayedBelongToThatFloor) {
  FxPlaces places;
  CreatureManager& m = places.manager;
  const auto inside = std::make_shared<PlainFx>();
  const auto ownFloor = std::make_shared<PlainFx>();
  const auto mark = std::make_shared<GroundMarkFx>();
  const auto nested = std::make_shared<PlainFx>();
  const auto afterNested = std::make_shared<PlainFx>();
  m.runFxOnFloor(100, [&] {
    ASSERT_TRUE(m.addFx(inside));
    ASSERT_TRUE(m.addFx(ownFloor, 101)) << "a floor named with the effect wins";
    ASSERT_TRUE(m.addFx(mark));
    // The inner call names the shown floor, so its effect goes to the combat layer although the
    // outer call is for floor 100.
    m.runFxOnFloor(101, [&] { ASSERT_TRUE(m.addFx(nested)); });
    ASSERT_TRUE(m.addFx(afterNested));
  });
  // A failed ASSERT inside the lambda leaves only the lambda, so the cases below still run. This
  // one stops them when floor 100 has no host to compare with.
  ASSERT_NE(places.ghost(100), nullptr);
  EXPECT_EQ(inside->parent(), places.ghost(100)) << "played for the floor seen below, kept with it";
  EXPECT_EQ(mark->parent(), places.ghost(100)) << "a ground mark of the floor below is not on the ground shown";
  EXPECT_EQ(ownFloor->parent(), places.combat.get());
  EXPECT_EQ(nested->parent(), places.combat.get());
  EXPECT_EQ(afterNested->parent(), places.ghost(100)) << "the outer floor is back after the inner call";
  const auto after = std::make_shared<PlainFx>();
  ASSERT_TRUE(m.addFx(after));
  EXPECT_EQ(after->parent(), places.combat.get()) << "after the call an effect of no floor is the shown floor's";
  // A playback that fails leaves no floor behind it.
  EXPECT_THROW(m.runFxOnFloor(100, [] { throw std::runtime_error("broken effect"); }), std::runtime_error);
  const auto afterThrow = std::make_shared<PlainFx>();
  ASSERT_TRUE(m.addFx(afterThrow));
  EXPECT_EQ(afterThrow->parent(), places.combat.get());
}

// Asks beforehand whether an effect is worth playing, which addFx does not decide. Floor 102 above
// the view is refused as much as the distant 7, but with no floor shown there is nothing to
// compare with and the answer is yes.
TEST(CreatureManagerFx, OnlyTheFloorShownAndTheFloorsSeenBelowPresentEffects) {
  const struct {
    std::optional<std::int64_t> view;
    std::int64_t floor;
    bool presented;
  } cases[] = {{101, 101, true}, {101, 100, true}, {101, 7, false}, {101, 102, false}, {std::nullopt, 7, true}};
  for (const auto& c : cases) {
    FxPlaces places;
    places.view = c.view;
    EXPECT_EQ(places.manager.shouldPresentFxOnFloor(c.floor), c.presented)
        << "view " << c.view.value_or(-1) << ", floor " << c.floor;
  }
}

TEST(CreatureManagerFx, NothingIsPlacedWithoutHostsAndTheCombatLayerKeepsABoundedNumber) {
  CreatureManager bare;
  EXPECT_FALSE(bare.addFx(std::make_shared<PlainFx>())) << "no place is bound";
  EXPECT_FALSE(bare.addFx(nullptr));
  FxPlaces places;
  for (std::size_t i = 0; i < CombatFxLayer::kMostEffects; ++i) {
    ASSERT_TRUE(places.manager.addFx(std::make_shared<PlainFx>())) << i;
  }
  const auto late = std::make_shared<PlainFx>();
  // A full layer refuses the newcomer and keeps the effects it has. The effect is not passed on to
  // the stage either, as its null parent shows.
  EXPECT_FALSE(places.manager.addFx(late)) << "a flood of effects is cut off";
  EXPECT_EQ(late->parent(), nullptr);
  EXPECT_EQ(places.combat->children().size(), CombatFxLayer::kMostEffects);
}

TEST(CreatureManagerFx, LastingFieldsFollowTheirFloorsWhenTheViewChangesFloor) {
  FxPlaces places;
  const auto field = std::make_shared<LastingFieldFx>(101);
  const auto elsewhere = std::make_shared<LastingFieldFx>(55);
  const auto burst = std::make_shared<PlainFx>();
  ASSERT_TRUE(places.manager.addFx(field));
  ASSERT_TRUE(places.manager.addFx(elsewhere));
  ASSERT_TRUE(places.manager.addFx(burst));
  ASSERT_EQ(field->parent(), places.ground.get());
  // Floor 55 is not seen, yet its field lies on the ground as well, since a field without a ghost
  // floor to go to is still placed.
  ASSERT_EQ(elsewhere->parent(), places.ground.get());
  // Up the stairs: 102 is shown and 101 is seen below it.
  places.view = 102;
  // Both values have to be set before the call, because rehomePersistentGroundFx reads the floors
  // as they are at that moment.
  places.below = {101};
  places.manager.rehomePersistentGroundFx();
  ASSERT_NE(places.ghost(101), nullptr);
  EXPECT_EQ(field->parent(), places.ghost(101)) << "the field burns on where the floor below shows";
  EXPECT_EQ(elsewhere->parent(), places.ground.get()) << "a field of a floor not seen stays where it was";
  EXPECT_EQ(burst->parent(), places.combat.get()) << "a passing effect is not a lasting field";
  // Back down: the field lies under the creatures again.
  places.view = 101;
  places.below = {100};
  places.manager.rehomePersistentGroundFx();
  EXPECT_EQ(field->parent(), places.ground.get());
  // The field was moved and not copied: its former host is left empty.
  EXPECT_TRUE(places.ghost(101)->children().empty());
  // With no floor shown nothing moves.
  places.view = std::nullopt;
  places.manager.rehomePersistentGroundFx();
  EXPECT_EQ(field->parent(), places.ground.get());
}

// A heal shows itself twice, as sparks in the combat layer tied to the creature by net id, and as
// a number on the creature. Both need an amount above zero and a living target.
TEST(CreatureManagerFx, AHealShowsItsSparksOnTheCreatureThroughTheCombatLayer) {
  FxPlaces places;
  places.manager.upsert(monster(7, 3, 3));
  places.manager.upsert(monster(8, 5, 3));
  places.manager.presentHeal(7, 0);
  EXPECT_TRUE(burstsIn<ExuraEffect>(*places.combat).empty()) << "a heal of nothing shows nothing";
  places.manager.presentHeal(7, 5);
  const auto sparks = burstsIn<ExuraEffect>(*places.combat);
  ASSERT_EQ(sparks.size(), 1u);
  EXPECT_EQ(sparks[0]->bodyNetId(), 7);
  ASSERT_FALSE(places.manager.find(7)->numbers().empty());
  EXPECT_TRUE(places.manager.find(7)->numbers().numbers().back().isHeal());
  places.manager.markKilled(8);
  places.manager.presentHeal(8, 5);
  // The one burst is still that of creature 7; creature 8 was marked killed and added none.
  EXPECT_EQ(burstsIn<ExuraEffect>(*places.combat).size(), 1u) << "a creature that is dying is not healed";
}

}  // namespace
}  // namespace quill::client
