// Taps on the world's objects, the joystick, hop and leap, the authority's
// pull, and the small timed pieces the hero's combat runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character/held_weapon.h"
#include "components/game/character/tap_interactions.h"
#include "components/game/creatures/creature_hud_overlay.h"
#include "components/game/creatures/hero_flight.h"
#include "components/game/creatures/quest_head_marker.h"
#include "components/game/creatures/world_population.h"
#include "components/game/effects/blood_stains.h"
#include "components/game/items/ground_loot_layer.h"
#include "components/game/map/minimap_markers.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "sim/items/altar_records.h"
#include "sim/map/floor_ids.h"
#include "sim/map/map_signs.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_session.h"
#include "sim/quests/quest_log.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/hidden_pocket_records.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using engine::Vector2;
using testsupport::dataFolder;

// ---- Hop and leap.

TEST(HeroFlight, ALeapPeaksHalfWayAndLandsOnItsDestinationOnce) {
  HeroFlight f;
  int landed = 0;
  f.startLeap(Vector2(0, 0), Vector2(64, 32), [&] { ++landed; });
  EXPECT_TRUE(f.active());
  // 0.225 s is half of the leap's 0.45 s, so the height is at its peak of 48 and the position is
  // the midpoint of (0, 0) and (64, 32).
  f.tick(0.225, false);
  EXPECT_NEAR(f.height(), 48.0, 1e-9);
  EXPECT_NEAR(f.position()->x, 32.0, 1e-9);
  EXPECT_NEAR(f.position()->y, 16.0, 1e-9);
  EXPECT_EQ(landed, 0);
  f.tick(0.225, false);
  EXPECT_FALSE(f.active());
  EXPECT_EQ(f.height(), 0.0);
  // The position stays readable after landing and is exactly the destination, with no rounding
  // left over from the arc.
  EXPECT_EQ(*f.position(), Vector2(64, 32));
  EXPECT_EQ(landed, 1);
  f.tick(0.5, false);
  EXPECT_EQ(landed, 1) << "a landed flight runs its callback once";
}

TEST(HeroFlight, AHopCountsAtMostAFractionOfASlowFrameAndStaysInPlace) {
  HeroFlight f;
  int landed = 0;
  f.startHop(Vector2(48, 48), [&] { ++landed; });
  // At 5 frames a second each frame counts 0.14 s: the hop lands on its second.
  f.tick(0.2, false);
  EXPECT_TRUE(f.active());
  // The frame of 0.2 s is counted as 0.14 s, half of the hop's 0.28 s, which is why the height
  // below is the peak and the second frame lands.
  EXPECT_NEAR(f.elapsed(), 0.14, 1e-12);
  EXPECT_NEAR(f.height(), 19.2, 1e-9) << "half way is the peak";
  EXPECT_EQ(*f.position(), Vector2(48, 48));
  f.tick(0.2, false);
  EXPECT_FALSE(f.active());
  EXPECT_EQ(landed, 1);
}

TEST(HeroFlight, DyingMidLeapPutsTheHeroBackWhereItTookOffAndNeverLands) {
  HeroFlight f;
  int landed = 0;
  f.startLeap(Vector2(16, 16), Vector2(96, 16), [&] { ++landed; });
  f.tick(0.1, false);
  EXPECT_GT(f.height(), 0);
  // The second argument says that the hero is dead. The flight ends at its take-off point and
  // drops its callback, so the later tick of a whole second lands nothing.
  f.tick(0.01, true);
  EXPECT_FALSE(f.active());
  EXPECT_EQ(f.height(), 0.0);
  EXPECT_EQ(*f.position(), Vector2(16, 16));
  f.tick(1, false);
  EXPECT_EQ(landed, 0);
}

TEST(HeroFlight, NonFiniteFramesDoNotMoveTheFlight) {
  HeroFlight f;
  f.startLeap(Vector2(0, 0), Vector2(16, 0));
  f.tick(std::numeric_limits<double>::quiet_NaN(), false);
  // Neither NaN nor negative time may reach the elapsed time; the exact 0.0 below shows that
  // nothing was added.
  f.tick(-1, false);
  EXPECT_TRUE(f.active());
  EXPECT_EQ(f.elapsed(), 0.0);
}

// ---- Timed combat pieces.

TEST(TimedCombat, ADelayedCallbackMadeInALongFrameRunsInItsFirstUpdate) {
  int runs = 0;
  DelayedCallback later([&] { ++runs; });
  later.update(0.25);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(later.done());
  later.update(1);
  EXPECT_EQ(runs, 1);
  // runs is shared by both callbacks, so it stays 1 after this one's first 0.1 s. It goes up at
  // 0.2 s in total, which puts the default delay above 0.1 s and at most 0.2 s.
  DelayedCallback shortFrames([&] { ++runs; });
  shortFrames.update(0.1);
  EXPECT_EQ(runs, 1);
  shortFrames.update(0.1);
  EXPECT_EQ(runs, 2);
}

TEST(TimedCombat, APulledCreatureSlidesToItsEndAndStaysWhereItDiedOnTheWay) {
  EnemyPullSlideEffect slide(Vector2(0, 0), Vector2(35, 70));
  // 0.175 s is half of the slide, so both axes are half way: 17.5 of 35 and 35 of 70.
  const auto mid = slide.update(0.175, false);
  ASSERT_TRUE(mid);
  EXPECT_NEAR(mid->x, 17.5, 1e-9);
  EXPECT_NEAR(mid->y, 35.0, 1e-9);
  EXPECT_FALSE(slide.done());
  EXPECT_EQ(slide.update(0.1, true), std::nullopt) << "a dead creature is left where it got to";
  EXPECT_TRUE(slide.done());
  EnemyPullSlideEffect whole(Vector2(0, 0), Vector2(16, 0));
  // A frame longer than the slide stops at the end point and does not carry the creature past it.
  EXPECT_EQ(whole.update(1.0, false), Vector2(16, 0));
  EXPECT_TRUE(whole.done());
}

// ---- What an altar is offered from the bag.

TEST(TapInteractions, AnAltarIsOfferedTheFirstBagRowsOfWhatItAsks) {
  // rows holds one bag index for each asked item, in the order asked. No value means that the
  // offer cannot be met, while an empty list is a met offer of nothing.
  struct Case {
    const char* name;
    std::vector<HeadlessInventoryEntryView> bag;
    std::vector<std::int64_t> asked;
    std::optional<std::vector<std::int64_t>> rows;
  };
  // In the case of a stack running out, the first 7 empties row 0, the second 7 has to come from
  // row 2, and the 8 from row 1, giving {0, 2, 1}. A row is used only as often as its count
  // allows.
  const std::vector<Case> cases = {
      {"one key", {{5, 1}, {10401, 1}}, {10401}, std::vector<std::int64_t>{1}},
      {"two of a stack come from the one row", {{7, 3}}, {7, 7}, std::vector<std::int64_t>{0, 0}},
      {"a single item cannot be offered twice", {{7, 1}}, {7, 7}, std::nullopt},
      {"a stack runs out, the next row gives the rest",
       {{7, 1}, {8, 1}, {7, 2}},
       {7, 7, 8},
       std::vector<std::int64_t>{0, 2, 1}},
      {"a missing item offers nothing", {{5, 1}}, {10401}, std::nullopt},
      {"an empty row gives nothing", {{10401, 0}}, {10401}, std::nullopt},
      {"nothing asked offers nothing", {{5, 1}}, {}, std::vector<std::int64_t>{}},
  };
  for (const Case& c : cases) EXPECT_EQ(bagRowsOffering(c.bag, c.asked), c.rows) << c.name;
}

TEST(TapInteractions, AltarNamesJoinOfferingsThenKeysAndNameUnknownItemsByTheirId) {
  engine::installQtEngineServices(dataFolder());
  SoloWorld solo(dataFolder());
  EXPECT_EQ(altarItemNames({10401}, {}), "Scarab Key");
  EXPECT_EQ(altarItemNames({10401}, {10402}), "Scarab Key + Rime Key");
  EXPECT_EQ(altarItemNames({999999}, {}), "item 999999");
  EXPECT_EQ(altarItemNames({}, {}), "");
}

// ---- On the pack's world.

class HeroInteractions : public ::testing::Test {
 protected:
  // The root is left to makeRoot, so a test can first move the hero to another floor or tile and
  // have the root start there.
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
  }
  void makeRoot() {
    root = std::make_unique<GameWorldRoot>(
        solo, WorldRootHooks{.showMessage = [this](const std::string& m) { messages.push_back(m); }});
  }
  void frames(int n) {
    // A fixed step of 1/60 s makes frame counts exact times: 30 frames are half a second.
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }
  void tap(std::int64_t x, std::int64_t y) {
    // Tiles are 16 pixels wide and the 8 aims at the centre, so tile (20, 48) is tapped at (328,
    // 776).
    root->tapWorld(Vector2(static_cast<double>(x) * 16 + 8, static_cast<double>(y) * 16 + 8));
  }
  // Reads the tile from the world's actor, not from the sprite. During a leap or a pull the two
  // differ, so tests of those look at the creature's position instead.
  [[nodiscard]] sim::TileXY heroTile() const { return {solo->hero()->tileX(), solo->hero()->tileY()}; }

  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
  std::vector<std::string> messages;
};

TEST_F(HeroInteractions, TappedTilesResolveToTheObjectsOnThemInOrder) {
  sim::HeadlessDungeonState& world = solo->world();
  const std::int64_t floor = solo->hero()->floorId;
  std::optional<sim::FloorDoorCell> door;
  // The start floor is searched first and the city next; the search ends at the first door whose
  // upper tile is free of another door.
  for (const std::int64_t f : {floor, sim::kCityFloorId}) {
    for (const sim::FloorDoorCell& d : world.authority.doorsOnFloor(f)) {
      // A door whose upper tile is no door of its own.
      if (world.doorGidAt(f, d.x, d.y - 1) == 0) {
        door = d;
        break;
      }
    }
    if (door) {
      EXPECT_EQ(resolveTapTarget(world, f, door->x, door->y), (TapTarget{TapTargetKind::door, door->x, door->y}));
      // Tapping the tile above gives a target with the door's own y, so whoever uses the target
      // need not know which half was tapped.
      EXPECT_EQ(resolveTapTarget(world, f, door->x, door->y - 1), (TapTarget{TapTargetKind::door, door->x, door->y}))
          << "the upper half of a door is the door";
      break;
    }
  }
  EXPECT_TRUE(door) << "no door in the pack's start or city floor";

  // The Waset undercroft's offer altar, in the world's altar list.
  const sim::OfferAltair* altar = offerAltarAt(world, -101, 20, 48);
  ASSERT_NE(altar, nullptr);
  EXPECT_EQ(resolveTapTarget(world, -101, 20, 48), (TapTarget{TapTargetKind::offerAltar, 20, 48}));

  world.setSigns(floor, {sim::MapSign{.x = 3, .y = 4, .message = "Here"}});
  EXPECT_EQ(resolveTapTarget(world, floor, 3, 4), (TapTarget{TapTargetKind::sign, 3, 4}));
  EXPECT_EQ(resolveTapTarget(world, floor, 4, 4).kind, TapTargetKind::ground);

  // The forge block, on the city floor only.
  EXPECT_EQ(resolveTapTarget(world, sim::kCityFloorId, 91, 96).kind, TapTargetKind::holyForge);
  EXPECT_EQ(resolveTapTarget(world, sim::kCityFloorId, 92, 96).kind, TapTargetKind::ground);
  // (94, 99) is three tiles from the block at (91, 96) on both axes and still near; x = 95 makes
  // it four. The last check has the block's own coordinates on another floor and must fail.
  EXPECT_TRUE(nearHolyForge(sim::kCityFloorId, 94, 99));
  EXPECT_FALSE(nearHolyForge(sim::kCityFloorId, 95, 99));
  EXPECT_FALSE(nearHolyForge(-101, 91, 96));
}

// A tapped house door is used, not walked up to: the hero walks into it,
// the world opens it on approach and the hero stands in the doorway. The
// door's upper half is the same door.
TEST_F(HeroInteractions, ATappedDoorIsWalkedIntoAndOpened) {
  // Looks through the fixture's solo at each call, so it goes on reading the current world after
  // the loop below replaces it.
  const auto closed = [&](std::int64_t x, std::int64_t y) {
    const std::int32_t gid = solo->world().doorGidAt(sim::kCityFloorId, x, y);
    return gid == 6101 || gid == 6112;
  };
  // A closed door with three open tiles straight below it.
  sim::HeadlessDungeonState& world = solo->world();
  std::optional<sim::TileXY> door;
  for (const sim::FloorDoorCell& d : world.doorsOnFloor(sim::kCityFloorId)) {
    // A door with another door tile above it is passed over, since tapping that tile would not
    // clearly mean this door.
    if (!closed(d.x, d.y) || world.doorGidAt(sim::kCityFloorId, d.x, d.y - 1) != 0) continue;
    bool open = true;
    for (std::int64_t dy = 1; dy <= 3; ++dy) {
      // exceptActorId leaves the hero out of the test, so its own body does not make a tile count
      // as blocked.
      open = open && world.canWalkTile(sim::kCityFloorId, d.x, d.y + dy, {.exceptActorId = kLocalActorId});
    }
    if (open) {
      door = sim::TileXY{d.x, d.y};
      break;
    }
  }
  ASSERT_TRUE(door) << "no closed door with open ground below it in the pack's city";
  struct Case {
    const char* name;
    std::int64_t tappedY;
    sim::TileXY from;
  };
  std::vector<Case> cases{{"the door's tile, from straight below", door->y, {door->x, door->y + 3}},
                          {"the door's upper half", door->y - 1, {door->x, door->y + 3}}};
  // From off to the side, where the last step could be a diagonal one
  // (a door opens only to a straight step).
  for (const std::int64_t dx : {2, -2, 1, -1}) {
    const sim::TileXY side{door->x + dx, door->y + 1};
    if (world.canWalkTile(sim::kCityFloorId, side.x, side.y, {.exceptActorId = kLocalActorId})) {
      cases.push_back({"the door's tile, from beside the doorstep", door->y, side});
      break;
    }
  }
  for (const Case& c : cases) {
    const std::int64_t tappedY = c.tappedY;
    SCOPED_TRACE(c.name);
    // The root goes before the world it was built on is replaced. A fresh world for each case
    // closes the door that the previous case opened. The reference named world belongs to the
    // first SoloWorld, so it must not be used inside this loop.
    root.reset();
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enter(sim::kCityFloorId, c.from.x, c.from.y);
    makeRoot();
    frames(5);
    ASSERT_TRUE(closed(door->x, door->y));
    tap(door->x, tappedY);
    // The walk gets at most six seconds and stops as soon as the hero is on the door. The 30
    // frames after it show that the hero stays there and give the door time to open.
    for (int i = 0; i < 60 * 6 && !(heroTile() == *door); ++i) frames(1);
    frames(30);
    EXPECT_EQ(heroTile(), *door) << "the hero stops short of the door";
    EXPECT_FALSE(closed(door->x, door->y)) << "the door is not opened";
  }
}

TEST_F(HeroInteractions, TheCityStashIsWalkedBesideAndOpened) {
  sim::HeadlessDungeonState& world = solo->world();
  std::optional<sim::TileXY> chest;
  // Both loop conditions test chest, so the scan stops at the first stash tile in row order.
  for (std::int64_t y = 0; y < 256 && !chest; ++y) {
    for (std::int64_t x = 0; x < 256 && !chest; ++x) {
      if (world.stashGidAt(sim::kCityFloorId, x, y) != 0) chest = sim::TileXY{x, y};
    }
  }
  if (!chest) GTEST_SKIP() << "the pack's city has no stash chest";
  EXPECT_EQ(resolveTapTarget(world, sim::kCityFloorId, chest->x, chest->y).kind, TapTargetKind::stash);
  // The hero a few open tiles off the chest.
  std::optional<sim::TileXY> from;
  // The offsets are three or four tiles, too far to use the chest from, so the hero has to walk
  // before the panel opens.
  for (const auto& [dx, dy] : {std::pair{0, 4}, {4, 0}, {-4, 0}, {0, -4}, {3, 3}, {-3, 3}}) {
    if (world.canWalkTile(sim::kCityFloorId, chest->x + dx, chest->y + dy, {.exceptActorId = kLocalActorId})) {
      from = sim::TileXY{chest->x + dx, chest->y + dy};
      break;
    }
  }
  ASSERT_TRUE(from);
  solo->enter(sim::kCityFloorId, from->x, from->y);
  makeRoot();
  std::vector<std::int64_t> opened;
  Character& hero = root->population().hero();
  // The panel is replaced by a recorder of floor ids, so the test can tell one opening from none
  // or several.
  hero.setInteractionPanels({.openStash = [&](std::int64_t f, std::int64_t, std::int64_t) { opened.push_back(f); }});
  frames(5);
  tap(chest->x, chest->y);
  ASSERT_TRUE(hero.pendingInteraction());
  // The pending interaction clears once the hero has arrived and used the target; the bound of ten
  // seconds keeps a blocked walk from looping for ever.
  for (int i = 0; i < 60 * 10 && hero.pendingInteraction(); ++i) frames(1);
  EXPECT_FALSE(hero.pendingInteraction());
  // A Chebyshev distance of 1 covers the eight tiles around the chest, diagonals included.
  EXPECT_LE(sim::tileChebyshev(heroTile().x, heroTile().y, chest->x, chest->y), 1) << "walked beside the chest";
  EXPECT_EQ(opened, std::vector<std::int64_t>{sim::kCityFloorId});
}

TEST_F(HeroInteractions, TappingTheUndercroftAltarWithItsKeyWalksThereAndEntersTheNook) {
  // The hero starts 12 tiles right of the altar and 4 below it, so the first tap has a real walk
  // to finish before the altar answers.
  solo->enter(-101, 32, 52);
  makeRoot();
  frames(5);
  Character& hero = root->population().hero();
  // Without the key the altar says what it asks and the hero stays out.
  tap(20, 48);
  ASSERT_TRUE(hero.pendingInteraction());
  for (int i = 0; i < 60 * 20 && hero.pendingInteraction(); ++i) frames(1);
  EXPECT_FALSE(hero.pendingInteraction());
  EXPECT_LE(sim::tileChebyshev(heroTile().x, heroTile().y, 20, 48), 1);
  ASSERT_TRUE(hero.creature().banner());
  EXPECT_EQ(hero.creature().banner()->text, "Offer Scarab Key");
  const sim::HiddenPocket* nook = solo->world().hiddenPocketById(-101, "scarab_nook");
  ASSERT_NE(nook, nullptr);
  // The nook is on the same floor as the altar, so the floor id cannot show whether the hero went
  // in; the pocket's own bounds have to.
  EXPECT_FALSE(nook->contains(heroTile().x, heroTile().y));

  // With it, the same tap offers it and the hero lands in the nook.
  solo->world().grantItemToActor(kLocalActorId, 10401, 1);
  tap(20, 48);
  // The hero already stands beside the altar after the first tap, so half a second is enough where
  // the walk was given up to twenty.
  frames(30);
  EXPECT_FALSE(hero.pendingInteraction());
  EXPECT_EQ(solo->hero()->floorId, -101);
  EXPECT_TRUE(nook->contains(heroTile().x, heroTile().y));
}

TEST_F(HeroInteractions, ANewTapOrTheJoystickDropsWhatTheHeroWalkedToUse) {
  solo->enter(-101, 32, 52);
  makeRoot();
  frames(5);
  Character& hero = root->population().hero();
  tap(20, 48);
  ASSERT_TRUE(hero.pendingInteraction());
  // The push drops the interaction at once; no frame runs between it and the check.
  hero.setJoystickDirection(1, 0);
  EXPECT_FALSE(hero.pendingInteraction());
  // The stick is let go before the next tap, so that dropping the second interaction can only be
  // the work of the tap that follows.
  hero.setJoystickDirection(0, 0);
  tap(20, 48);
  ASSERT_TRUE(hero.pendingInteraction());
  tap(32, 53);
  EXPECT_FALSE(hero.pendingInteraction());
}

TEST_F(HeroInteractions, TheJoystickWalksTheHeroUntilItIsLetGo) {
  makeRoot();
  frames(5);
  Character& hero = root->population().hero();
  const sim::TileXY start = heroTile();
  // The first open direction from the start.
  std::optional<std::pair<int, int>> way;
  // The start tile depends on the data folder, so the test takes the first walkable neighbour and
  // does not assume a direction.
  for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
    if (solo->world().canWalkTile(solo->hero()->floorId, start.x + dx, start.y + dy,
                                  {.exceptActorId = kLocalActorId})) {
      way = std::pair{dx, dy};
      break;
    }
  }
  ASSERT_TRUE(way);
  hero.setJoystickDirection(way->first, way->second);
  EXPECT_EQ(root->joystickDirection(), *way);
  frames(20);
  EXPECT_NE(heroTile(), start);
  hero.setJoystickDirection(0, 0);
  // Letting go may leave a step half done. These frames let it finish, and the 60 after them must
  // not move the hero.
  frames(30);
  const sim::TileXY stopped = heroTile();
  frames(60);
  EXPECT_EQ(heroTile(), stopped) << "let go, the hero stands";
  // A fallen hero takes no joystick.
  root->bridge().applyEvents({sim::ActorDamagedEvent{.actorId = kLocalActorId, .hp = 0, .maxHp = 50}});
  hero.setJoystickDirection(way->first, way->second);
  // The push is ignored, not merely blocked: with the hero's hp at 0 the root's stored direction
  // stays at zero.
  EXPECT_EQ(root->joystickDirection(), (std::pair<int, int>{0, 0}));
}

TEST_F(HeroInteractions, ThePushedJoystickSteersOverAKeyHeldWithIt) {
  makeRoot();
  frames(5);
  Character& hero = root->population().hero();
  const sim::TileXY start = heroTile();
  std::optional<std::pair<int, int>> way;
  for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
    if (solo->world().canWalkTile(solo->hero()->floorId, start.x + dx, start.y + dy,
                                  {.exceptActorId = kLocalActorId})) {
      way = std::pair{dx, dy};
      break;
    }
  }
  ASSERT_TRUE(way);
  // The key held points the other way.
  using engine::LogicalKey;
  // The key points straight against the stick, so following the key, or adding both inputs
  // together, would fail the direction checks below.
  const LogicalKey opposite = way->first > 0    ? LogicalKey::arrowLeft
                              : way->first < 0  ? LogicalKey::arrowRight
                              : way->second > 0 ? LogicalKey::arrowUp
                                                : LogicalKey::arrowDown;
  engine::KeySet held{opposite};
  root->setHeldKeys(&held);
  hero.setJoystickDirection(way->first, way->second);
  frames(8);
  const sim::TileXY moved = heroTile();
  // The distance is cut down to its sign, as eight frames may cover one tile or more; an axis that
  // the stick does not push must stay at 0.
  EXPECT_EQ(moved.x - start.x == 0 ? 0 : (moved.x > start.x ? 1 : -1), way->first) << "the joystick's way";
  EXPECT_EQ(moved.y - start.y == 0 ? 0 : (moved.y > start.y ? 1 : -1), way->second) << "the joystick's way";
  // Let go, the key walks the hero again.
  hero.setJoystickDirection(0, 0);
  frames(30);
  EXPECT_NE(heroTile(), moved);
  // held is a local variable while the root belongs to the fixture and outlives it, so the pointer
  // is taken back before the set goes out of scope.
  root->setHeldKeys(nullptr);
}

TEST_F(HeroInteractions, AnAcceptedLeapCarriesTheHeroInAnArcAndHoldsItsWalkingMeanwhile) {
  makeRoot();
  frames(5);
  Character& hero = root->population().hero();
  const sim::TileXY start = heroTile();
  // The event is handed straight to the bridge, as if the authority had accepted the cast, so the
  // hero's class, level and mana play no part here.
  root->bridge().applyEvents({sim::SpellCastEvent{.actorId = kLocalActorId,
                                                  .spellId = kLeapSpellId,
                                                  .accepted = true,
                                                  .toTileX = start.x + 3,
                                                  .toTileY = start.y}});
  ASSERT_TRUE(hero.inFlight());
  EXPECT_FALSE(hero.flight().isHop());
  // A tap in the air is ignored.
  tap(start.x - 2, start.y);
  // A tap that was accepted would have left a walking route.
  EXPECT_FALSE(root->walkingRoute());
  // 13 frames are about 0.217 s of the leap's 0.45 s, just short of the peak. The arc is then near
  // 48 high, and the hero has covered about 23 of its 48 pixels, more than the one tile asked for.
  frames(13);
  EXPECT_GT(hero.flight().height(), 40.0);
  EXPECT_GT(hero.creature().position().x, static_cast<double>(start.x) * 16 + 16);
  // With these there are 33 frames, or 0.55 s, in all, which is past the end of the leap.
  frames(20);
  EXPECT_FALSE(hero.inFlight());
  EXPECT_EQ(hero.creature().position(),
            Vector2(static_cast<double>(start.x + 3) * 16, static_cast<double>(start.y) * 16));
  EXPECT_FALSE(hero.creature().faceLeft()) << "with no target the hero keeps the way it faced";

  // A refused leap or another's does not lift the hero; a ground slam hops it.
  root->bridge().applyEvents({sim::SpellCastEvent{
      .actorId = kLocalActorId, .spellId = kLeapSpellId, .accepted = false, .toTileX = start.x, .toTileY = start.y}});
  EXPECT_FALSE(hero.inFlight());
  root->bridge().applyEvents(
      {sim::SpellCastEvent{.actorId = kLocalActorId, .spellId = kGroundSlamSpellId, .accepted = true}});
  EXPECT_TRUE(hero.inFlight());
  EXPECT_TRUE(hero.flight().isHop());
  frames(30);
  EXPECT_FALSE(hero.inFlight());
}

// The world draws its tree in pre-order: what comes later covers what came
// before. The loot on the ground lies under every figure, and the names and
// bars over the figures cover both, so an item dropped just above the hero
// never hides its name.
TEST_F(HeroInteractions, TheWorldDrawsGroundLootBeneathTheFiguresAndTheNamesAboveThem) {
  makeRoot();
  frames(5);
  const std::vector<engine::Component*> order = root->world().descendants();
  const auto first = [&](auto is) {
    const auto it = std::find_if(order.begin(), order.end(), is);
    // A missing component gives -1, which would sort before everything and let the order checks
    // pass; the ASSERT_GE lines rule that out first.
    return it == order.end() ? std::ptrdiff_t{-1} : it - order.begin();
  };
  const std::ptrdiff_t loot = first([](engine::Component* c) { return dynamic_cast<GroundLootLayer*>(c) != nullptr; });
  const std::ptrdiff_t hero = first([](engine::Component* c) { return dynamic_cast<HeroSprite*>(c) != nullptr; });
  const std::ptrdiff_t names =
      first([](engine::Component* c) { return dynamic_cast<CreatureHudOverlay*>(c) != nullptr; });
  ASSERT_GE(loot, 0);
  ASSERT_GE(hero, 0);
  ASSERT_GE(names, 0);
  EXPECT_LT(loot, hero) << "loot is drawn before the hero stands on it";
  EXPECT_LT(hero, names) << "the names and bars come after the figures";
}

// A spell the hero may not cast is refused over the hero for the reason the
// world itself would give: another class's spell, one the hero is too young
// for, a summons without a captured soul, and only then a skill node not taken.
TEST_F(HeroInteractions, ASpellTheHeroCannotCastIsRefusedForTheWorldsOwnReason) {
  makeRoot();
  frames(5);
  struct Case {
    const char* classId;
    std::int64_t level;
    std::int64_t spellId;
    const char* said;
  };
  // Spell 9052 is refused to the swordsman for his class although his level is 150, and to the
  // archer, whose class may cast it, for level 1. The last two cases have the right class and a
  // high level, so the refusals further down the list come to light.
  for (const Case& c : {Case{"swordsman", 150, 9052, "Not for your class"},
                        Case{"archer", 1, 9052, "Your level is too low"},
                        Case{"necromancer", 150, 9059, "Not unlocked yet"},
                        Case{"swordsman", 150, 9051, "You have not learned that"}}) {
    SCOPED_TRACE(std::string(c.classId) + " " + std::to_string(c.spellId));
    // The same hero serves all four cases, so class, level and mana are written anew each time.
    // Full mana keeps a lack of it from becoming the reason.
    sim::HeadlessActor& actor = *solo->world().actorState(kLocalActorId);
    actor.hunterClassId = c.classId;
    actor.experience = sim::characterExperienceForLevel(c.level);
    actor.mana = actor.maxMana = 10'000;
    Character& hero = root->population().hero();
    EXPECT_FALSE(hero.castSpell(c.spellId));
    ASSERT_TRUE(hero.creature().banner());
    // No two cases expect the same text, so a banner left from the case before cannot satisfy this
    // check.
    EXPECT_EQ(hero.creature().banner()->text, c.said);
  }
}

// A command typed wrong, or one the player may not use, is answered in the
// chat log in the command's own words; the hero's head shows nothing that
// could disagree with them. A refused cast still says why over the hero.
TEST_F(HeroInteractions, AChatRefusalLeavesTheHeroWithoutABannerWhileARefusedCastShowsOne) {
  makeRoot();
  frames(5);
  Character& hero = root->population().hero();
  for (const char* reason : {"admin_tp_usage", "admin_tpplayer_usage", "admin_item_usage", "admin_only", "too_fast",
                             "virtual_player_too_many", "no such reason"}) {
    root->bridge().applyEvents({sim::ChatRejectedEvent{.actorId = kLocalActorId, .reason = reason}});
    // One frame runs before the check, so a banner put up by the next update would be caught too.
    frames(1);
    EXPECT_FALSE(hero.creature().banner()) << reason;
  }
  // The refused cast goes through the same bridge and does raise a banner, which shows that the
  // empty results above are not due to banners failing to work at all.
  root->bridge().applyEvents(
      {sim::SpellCastEvent{.actorId = kLocalActorId, .spellId = kLeapSpellId, .accepted = false, .reason = "mana"}});
  ASSERT_TRUE(hero.creature().banner());
  EXPECT_EQ(hero.creature().banner()->text, "Not enough mana");
}

// A leap turns the hero toward what it leaps at, not toward where it lands.
TEST_F(HeroInteractions, ALeapFacesItsTargetAndWithoutOneKeepsItsFacing) {
  makeRoot();
  frames(5);
  Character& hero = root->population().hero();
  const sim::TileXY start = heroTile();
  const sim::HeadlessActor& me = *solo->hero();
  sim::HeadlessMonsterSnapshot m;
  m.entityId = 7001;
  m.creatureId = m.spriteId = 1128;
  m.floorId = me.floorId;
  // 32 pixels are two tiles, so the target stands to the hero's left while the leap below goes
  // right. Only then can facing the target be told from facing the landing tile.
  m.x = me.x - 32;
  m.y = me.y;
  m.hp = m.maxHp = 1'000'000;
  m.alive = true;
  m.name = "Moss Rat";
  (void)solo->world().spawnMonster(std::move(m));
  // The monster was added to the world alone; these frames let the root's population take it up
  // before its handle is asked for.
  frames(2);
  hero.setTarget(root->population().creatures().handle(7001));
  ASSERT_NE(hero.target(), nullptr);
  // The hero has to begin facing right, or the left facing after the leap would prove nothing.
  ASSERT_FALSE(hero.creature().faceLeft());
  const auto leap = [&](std::int64_t dx) {
    root->bridge().applyEvents({sim::SpellCastEvent{.actorId = kLocalActorId,
                                                    .spellId = kLeapSpellId,
                                                    .accepted = true,
                                                    .toTileX = start.x + dx,
                                                    .toTileY = start.y}});
  };
  // Leaping away to the right, the hero faces the target on its left.
  leap(3);
  EXPECT_TRUE(hero.creature().faceLeft());
  frames(40);
  ASSERT_FALSE(hero.inFlight());
  // With the target let go, a leap back to the right keeps the left facing.
  hero.clearTarget();
  // The first leap landed on start.x + 3, so a destination of start.x + 5 lies to the right. Still
  // facing left afterwards shows that the direction of travel does not turn the hero.
  leap(5);
  EXPECT_TRUE(hero.creature().faceLeft());
}

TEST_F(HeroInteractions, ASecondLeapInTheAirReplacesTheFirstFromTheTileUnderItsArc) {
  makeRoot();
  frames(5);
  Character& hero = root->population().hero();
  const sim::TileXY start = heroTile();
  // dx is counted from the tile where the test began, not from where the hero is, so leap(-3)
  // crosses back over the start.
  const auto leap = [&](std::int64_t dx) {
    root->bridge().applyEvents({sim::SpellCastEvent{.actorId = kLocalActorId,
                                                    .spellId = kLeapSpellId,
                                                    .accepted = true,
                                                    .toTileX = start.x + dx,
                                                    .toTileY = start.y}});
  };
  leap(4);
  // 12 frames are 0.2 s of 0.45 s, so the hero has covered about 28 of 64 pixels and is over a
  // tile to the right of the start.
  frames(12);
  const std::int64_t under = hero.creature().tileX();
  ASSERT_GT(under, start.x) << "half way the arc is past the start";
  leap(-3);
  EXPECT_DOUBLE_EQ(hero.flight().elapsed(), 0.0) << "the second leap starts its own arc";
  // The new arc begins at the corner of the tile below the hero, not at the exact point reached in
  // the air, so the sprite jumps to whole-tile coordinates here.
  EXPECT_EQ(hero.creature().position(), Vector2(static_cast<double>(under) * 16, static_cast<double>(start.y) * 16));
  frames(40);
  EXPECT_FALSE(hero.inFlight());
  EXPECT_EQ(hero.creature().position(),
            Vector2(static_cast<double>(start.x - 3) * 16, static_cast<double>(start.y) * 16));
  // A slam in the air also replaces the flight: the hero hops where it is.
  leap(2);
  // Six frames are 0.1 s, so the slam arrives while the leap is still under way.
  frames(6);
  root->bridge().applyEvents(
      {sim::SpellCastEvent{.actorId = kLocalActorId, .spellId = kGroundSlamSpellId, .accepted = true}});
  EXPECT_TRUE(hero.flight().isHop());
  // A leap without a destination lifts nobody.
  frames(40);
  // Accepted, but with neither toTileX nor toTileY: without a landing tile there is no flight to
  // start.
  root->bridge().applyEvents(
      {sim::SpellCastEvent{.actorId = kLocalActorId, .spellId = kLeapSpellId, .accepted = true}});
  EXPECT_FALSE(hero.inFlight());
}

TEST_F(HeroInteractions, APullSlidesTheHerosSpriteAndStunsItForTheSlide) {
  makeRoot();
  frames(5);
  Character& hero = root->population().hero();
  const sim::TileXY start = heroTile();
  // The world's actor already stands on the end tile, start. Only the sprite is set four tiles to
  // the right and slid back, so the test checks the creature's position and not heroTile().
  root->bridge().applyEvents({sim::ActorPulledEvent{.actorId = kLocalActorId,
                                                    .floorId = solo->hero()->floorId,
                                                    .fromX = start.x + 4,
                                                    .fromY = start.y,
                                                    .toX = start.x,
                                                    .toY = start.y}});
  EXPECT_TRUE(hero.pullSliding());
  EXPECT_TRUE(hero.creature().statuses().isStunned());
  // After ten frames, about 0.17 s, the sprite must be strictly between both ends; after 30 in all
  // the slide is over.
  frames(10);
  const double x = hero.creature().position().x;
  EXPECT_GT(x, static_cast<double>(start.x) * 16);
  EXPECT_LT(x, static_cast<double>(start.x + 4) * 16);
  frames(20);
  EXPECT_FALSE(hero.pullSliding());
  EXPECT_EQ(hero.creature().position().x, static_cast<double>(start.x) * 16);
}

TEST(SpellChannelModel, RunsItsTimeThenCompletesOnceAndEndsAtTheFirstFailedCheck) {
  SpellChannel c;
  // The two flags say whether the hero can go on and whether the target still qualifies. Without a
  // started channel the answer is idle, whatever they are.
  EXPECT_EQ(c.tick(1, true, true), SpellChannel::Step::idle);
  c.start(kReviveSpellId, "chr-bram", 1.0);
  ASSERT_TRUE(c.running());
  EXPECT_EQ(c.tick(0.5, true, true), SpellChannel::Step::running);
  EXPECT_NEAR(c.progress(), 0.5, 1e-12);
  // 0.5 + 0.5 is exact in binary, so the channel completes on this very tick and does not need
  // another one for a rounding gap.
  EXPECT_EQ(c.tick(0.5, true, true), SpellChannel::Step::completed);
  EXPECT_FALSE(c.running());
  EXPECT_EQ(c.tick(0.5, true, true), SpellChannel::Step::idle) << "completes once";
  c.start(kReviveSpellId, "chr-bram", 1.0);
  EXPECT_EQ(c.tick(0.1, false, true), SpellChannel::Step::cancelled) << "the hero moved or was stunned";
  c.start(kReviveSpellId, "chr-bram", 1.0);
  EXPECT_EQ(c.tick(0.1, true, false), SpellChannel::Step::cancelled) << "the target rose or left";
  c.start(kReviveSpellId, "chr-bram", std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(c.running()) << "a channel of no time never runs";
}

TEST_F(HeroInteractions, TheReviveChannelCountsDownOnAFallenPlayerThenAsksTheWorld) {
  makeRoot();
  frames(5);
  Character& hero = root->population().hero();
  const sim::TileXY at = heroTile();
  sim::HeadlessActor& bram = solo->world().addActor(sim::HeadlessActor(
      "chr-bram", solo->hero()->floorId, static_cast<double>(at.x + 2) * 16, static_cast<double>(at.y) * 16));
  bram.name = "Bram";
  // No hp is what makes a player a revive target; the test turns this value up and down later on
  // to raise and fell Bram.
  bram.hp = 0;
  std::vector<sim::SpellCastEvent> casts;
  // The world's answers are collected here, so an empty list means that the revive has not been
  // asked for yet.
  root->bridge().on<sim::SpellCastEvent>([&](const sim::SpellCastEvent& e) {
    if (e.spellId == kReviveSpellId) casts.push_back(e);
  });
  EXPECT_EQ(hero.reviveTarget(), std::optional<std::string>("chr-bram"));
  ASSERT_TRUE(hero.startReviveChannel("chr-bram"));
  const double seconds = hero.spellChannel().seconds();
  // More than one second is needed for the frame count below, which stops half a second before the
  // end, to leave any real running time.
  ASSERT_GT(seconds, 1.0);
  frames(static_cast<int>(seconds * 60) - 30);
  EXPECT_TRUE(hero.spellChannel().running());
  EXPECT_TRUE(casts.empty()) << "nothing is asked while the channel runs";
  // These 60 frames cross the end of the channel by about half a second, time enough for the
  // request and its answer.
  frames(60);
  EXPECT_FALSE(hero.spellChannel().running());
  ASSERT_EQ(casts.size(), 1u) << "the world was asked once the channel ran out";
  frames(60 * 2);
  EXPECT_EQ(casts.size(), 1u);

  // Walking ends a channel, and so does the player rising on its own.
  solo->world().actorState("chr-bram")->hp = 0;
  ASSERT_TRUE(hero.startReviveChannel("chr-bram"));
  hero.setJoystickDirection(0, 1);
  EXPECT_FALSE(hero.spellChannel().running());
  hero.setJoystickDirection(0, 0);
  // Lets a step begun by the joystick come to rest, as movement would end the next channel too.
  frames(30);
  ASSERT_TRUE(hero.startReviveChannel("chr-bram"));
  solo->world().actorState("chr-bram")->hp = 10;
  // Changing the hp does not tell the channel anything; it notices at its next tick that the
  // target no longer qualifies, hence the one frame.
  frames(1);
  EXPECT_FALSE(hero.spellChannel().running());
  // A player standing is no revive target, nor one out of the spell's range.
  EXPECT_FALSE(hero.startReviveChannel("chr-bram"));
  solo->world().actorState("chr-bram")->hp = 0;
  // Thirty tiles away Bram is fallen again but out of range, so distance alone now refuses the
  // channel and leaves no revive target.
  solo->world().actorState("chr-bram")->x = static_cast<double>(at.x + 30) * 16;
  EXPECT_FALSE(hero.startReviveChannel("chr-bram"));
  EXPECT_EQ(hero.reviveTarget(), std::nullopt);
}

TEST(BloodStains, AStainLiesWhereTheHeroFellFadesOverAMinuteAndNoneInTheArena) {
  // The first callback gives the shown floor and the second the visible area; the stains added on
  // floor 1 are therefore on the floor being shown.
  BloodStainLayer layer([] { return 1; }, [] { return engine::Rect::fromLTWH(0, 0, 640, 360); }, 0);
  layer.addAt(103, Vector2(32, 32));
  EXPECT_TRUE(layer.stains().empty()) << "the arena hides the dead";
  layer.addAt(1, Vector2(32, 32));
  ASSERT_EQ(layer.stains().size(), 1u);
  // This leaves half of the fading time, so the opacity is 0.5. The next update runs past the end,
  // and the stain is taken out of the list, not just drawn clear.
  layer.update(BloodStain::kSeconds - BloodStain::kFadeSeconds / 2);
  EXPECT_NEAR(layer.stains().front().opacity(), 0.5, 1e-9);
  layer.update(BloodStain::kFadeSeconds);
  EXPECT_TRUE(layer.stains().empty());
  for (int i = 0; i < 40; ++i) layer.addAt(1, Vector2(i * 16.0, 0));
  EXPECT_EQ(layer.stains().size(), BloodStainLayer::kMaxStains);
  // Stains are added at x = 0, 16, 32 and so on. With 40 added and kMaxStains kept, the oldest
  // left is number 40 - kMaxStains, counted from 0.
  EXPECT_EQ(layer.stains().front().position.x, (40.0 - BloodStainLayer::kMaxStains) * 16) << "the oldest go first";
}

TEST_F(HeroInteractions, TheHerosFallLeavesAStainOnItsTile) {
  makeRoot();
  frames(5);
  // The position is taken before the fatal damage, so the stain is compared with where the hero
  // stood when it fell.
  const Vector2 where = root->population().hero().creature().position();
  root->bridge().applyEvents(
      {sim::ActorDamagedEvent{.actorId = kLocalActorId, .damageDealt = 50, .hp = 0, .maxHp = 50}});
  const auto& stains = root->population().bloodStains().stains();
  ASSERT_EQ(stains.size(), 1u);
  EXPECT_EQ(stains.front().position, where);
  EXPECT_EQ(stains.front().floorId, root->floorId());
}

TEST_F(HeroInteractions, AnInfusedWandGlowsInItsElementsColourInTheHerosHand) {
  makeRoot();
  frames(10);
  sim::HeadlessActor* a = solo->world().actorState(kLocalActorId);
  // Both hands are emptied first, so whatever the hero starts with cannot glow, and the second
  // hand can be checked for having no infusion.
  a->equipment.erase(kMainHandSlot);
  a->equipment.erase(kSecondHandSlot);
  a->equipment[kMainHandSlot] =
      sim::HeadlessInventoryEntry{.itemInstanceId = "wand", .itemClassId = 8715, .attackElement = "ice"};
  Character& hero = root->population().hero();
  EXPECT_EQ(hero.wandInfusion(kMainHandSlot), DamageElement::ice);
  EXPECT_EQ(hero.wandInfusion(kSecondHandSlot), std::nullopt);
  const auto glowCircles = [&] {
    engine::RecordingCanvas canvas;
    root->population().heroSprite().render(canvas);
    const auto draws = canvas.draws();
    return std::count_if(draws.begin(), draws.end(), [](const auto& d) {
      // The mask drops the alpha byte, so rings of the glow with different transparency are
      // counted alike as long as they have the ice colour.
      return d.op == engine::RecordingCanvas::Op::drawCircle && (d.paint.color.toArgb32() & 0x00FFFFFF) == 0x7AD8FFu;
    });
  };
  // The held picture is loaded on the first paint; drawn from the next.
  (void)glowCircles();
  frames(2);
  EXPECT_GT(glowCircles(), 0);
}

// ---- Quest glyphs from the hero's quests.

class QuestGlyphsInTheWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enterStartFloor();
  }
  // Looks up the world's own actor and hands it out for writing, so changes to the quest log are
  // seen by the next query without a copy back.
  sim::HeadlessActor& hero() { return *solo->world().actorState(kLocalActorId); }
  std::shared_ptr<SoloWorld> solo;
};

TEST_F(QuestGlyphsInTheWorld, AnNpcOffersWhileItHasAMainQuestTheHeroCanTake) {
  // A fresh hero can take the first hunt of the town's quest giver.
  std::set<std::string> offers = questOfferNpcIds(solo->world(), hero(), QuestOffers::mainStoryOnly);
  EXPECT_TRUE(offers.contains("dezodu"));
  // Taken, the next waits for it to be done.
  hero().questLog.insert_or_assign("rat_trouble", sim::QuestProgressEntry::fresh().withAcceptedProgress(0));
  offers = questOfferNpcIds(solo->world(), hero(), QuestOffers::mainStoryOnly);
  EXPECT_FALSE(offers.contains("dezodu"));
  // The finished entry replaces the accepted one under the same id. An offer coming back then has
  // to be the next quest, as the first is completed.
  sim::QuestProgressEntry done;
  done.completed = true;
  hero().questLog.insert_or_assign("rat_trouble", done);
  EXPECT_TRUE(questOfferNpcIds(solo->world(), hero(), QuestOffers::mainStoryOnly).contains("dezodu")) << "the follow-up is offered";
  EXPECT_FALSE(forgeQuestPending(hero()));
}

TEST_F(QuestGlyphsInTheWorld, TheMapKeepsAGiversOfferPinWhileOnlyTheMarkOverHisHeadWaitsForHisStoryQuest) {
  // The town's first hunt taken: the mark over the giver's head waits for it,
  // but he still has other quests to give (a side errand, a deeper hunt), so
  // the world map keeps his offer pin.
  hero().questLog.insert_or_assign("rat_trouble", sim::QuestProgressEntry::fresh().withAcceptedProgress(0));
  EXPECT_FALSE(questOfferNpcIds(solo->world(), hero(), QuestOffers::mainStoryOnly).contains("dezodu"));
  // The same hero and the same quest log give both answers; only the choice between the main story
  // and every board differs.
  EXPECT_TRUE(questOfferNpcIds(solo->world(), hero(), QuestOffers::everyBoard).contains("dezodu"));
  const std::vector<QuestMarker> pins = collectQuestMapMarkers(solo->world(), hero(), {});
  const bool offerPin = std::any_of(pins.begin(), pins.end(), [](const QuestMarker& m) {
    // An offer pin is known by its kind together with an id made of "offer." and the giver's id,
    // so pins for quests under way do not count.
    return m.kind == QuestMarkerKind::offer && m.questId == "offer.dezodu";
  });
  EXPECT_TRUE(offerPin) << "the map still shows where Dezodu offers quests";
}

TEST_F(QuestGlyphsInTheWorld, TheShownFloorsOverlayTakesItsGlyphsFromTheHerosQuests) {
  auto root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{});
  for (int i = 0; i < 5; ++i) root->update(1.0 / 60);
  EXPECT_TRUE(root->population().hud().questGlyphs().offerNpcIds.contains("dezodu"));
  hero().questLog.insert_or_assign("rat_trouble", sim::QuestProgressEntry::fresh().withAcceptedProgress(0));
  // The overlay gets 40 frames, two thirds of a second, to follow the quest log, as its glyphs
  // need not be worked out anew on each frame.
  for (int i = 0; i < 40; ++i) root->update(1.0 / 60);
  EXPECT_FALSE(root->population().hud().questGlyphs().offerNpcIds.contains("dezodu"));
}


// The target's frame is drawn before the actors of the higher of the rows it
// stands and steps on: it goes up with a step up at once and down only on
// arrival, so the creature never stands behind its own frame.
TEST_F(HeroInteractions, TheTargetFrameKeepsToTheHigherRowOfAStep) {
  makeRoot();
  frames(5);
  Character& hero = root->population().hero();
  const sim::HeadlessActor& me = *solo->hero();
  sim::HeadlessMonsterSnapshot m;
  m.entityId = 7002;
  m.creatureId = m.spriteId = 1128;
  m.floorId = me.floorId;
  // 48 pixels put the creature three tiles to the hero's left; its large hp keeps it alive, so the
  // target is not lost during the test.
  m.x = me.x - 48;
  m.y = me.y;
  m.hp = m.maxHp = 1'000'000;
  m.alive = true;
  m.name = "Moss Rat";
  (void)solo->world().spawnMonster(std::move(m));
  frames(2);
  hero.setTarget(root->population().creatures().handle(7002));
  Creature* rat = hero.target();
  ASSERT_NE(rat, nullptr);
  const engine::Vector2 home = rat->position();
  // floor rounds down for negative coordinates as well, where a plain cast to an integer would
  // round toward zero and give the row below.
  const std::int32_t row = static_cast<std::int32_t>(std::floor(home.y / 16));
  ASSERT_EQ(hero.targetReticleWorldRect(), engine::Rect::fromLTWH(home.x, home.y, 16, 16));
  ASSERT_EQ(hero.targetReticlePaintRow(), row);

  // With home on row r, the step down starts at r, keeps paint row r while gliding and changes to
  // r + 1 on arrival. The step up starts at r + 1 and is painted on r from its first moment.
  for (const int dy : {+1, -1}) {
    // Each case steps from the home row (back up after the step down).
    rat->snapTo(dy > 0 ? home : home + engine::Vector2(0, 16));
    const std::int32_t from = static_cast<std::int32_t>(std::floor(rat->position().y / 16));
    rat->glideTo(rat->position() + engine::Vector2(0, 16.0 * dy), 0.4);
    // The creature is updated directly and the root is not, so the world's own position for it
    // cannot interfere with the glide. 0.01 + 0.19 s is half of the 0.4 s step, and the last 0.4 s
    // carries it past the end.
    rat->update(0.01);
    EXPECT_EQ(hero.targetReticlePaintRow(), dy > 0 ? from : from - 1) << "step " << dy << " starts";
    ASSERT_EQ(hero.floorReticles().size(), 1u);
    EXPECT_EQ(hero.floorReticles()[0].paintRow, dy > 0 ? from : from - 1) << "the stage's row at the start";
    rat->update(0.19);
    EXPECT_EQ(hero.targetReticlePaintRow(), dy > 0 ? from : from - 1) << "step " << dy << " half way";
    rat->update(0.4);
    EXPECT_EQ(hero.targetReticlePaintRow(), from + dy) << "step " << dy << " arrived";
    const std::vector<FloorReticle> marks = hero.floorReticles();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].paintRow, from + dy);
    // The frame's rectangle follows the creature's own position, while the paint row is chosen
    // separately; on arrival the two agree again.
    EXPECT_EQ(marks[0].rect, engine::Rect::fromLTWH(rat->position().x, rat->position().y, 16, 16));
    EXPECT_EQ(marks[0].paint.color.toArgb32(), 0xFFFF0000u);
  }
  // Letting go of the target must clear the rectangle, the paint row and the list of floor marks
  // together, or a frame would be left lying on the ground.
  hero.clearTarget();
  EXPECT_FALSE(hero.targetReticleWorldRect());
  EXPECT_FALSE(hero.targetReticlePaintRow());
  EXPECT_TRUE(hero.floorReticles().empty());
}

}  // namespace
}  // namespace quill::client
