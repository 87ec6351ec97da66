// A solo character saved inside a timed dungeon of the content pack's world
// comes back, after a restart, inside the same dungeon with the time it had
// left: the save goes through the encrypted store, the world is a fresh one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "imports/catalog_bootstrap.h"
#include "save/active_instance_save.h"
#include "save/character_capture.h"
#include "save/save_repository.h"
#include "save/save_session.h"
#include "save/starting_weapon.h"
#include "sim/core/asset_bundle.h"
#include "sim/core/clock.h"
#include "sim/core/random.h"
#include "sim/map/floor_ids.h"
#include "sim/server/headless_world_sim_harness.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/net_instance_open.h"
#include "sim/world/world_instances.h"

namespace quill::client {
namespace {

std::optional<sim::InstanceOpenedEvent> openedIn(const std::vector<sim::SimEvent>& events) {
  for (const sim::SimEvent& e : events) {
    if (const auto* opened = e.as<sim::InstanceOpenedEvent>()) return *opened;
  }
  return std::nullopt;
}

class DungeonResume : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* root = std::getenv("QUILL_SOURCE_DIR");
    sim::FolderAssetBundle bundle(root != nullptr ? root : ".");
    content = std::make_unique<sim::CoopWorldContent>(sim::loadCoopWorldContent(&bundle));
  }
  static void TearDownTestSuite() { content.reset(); }

  std::unique_ptr<sim::HeadlessWorldSimHarness> freshWorld() {
    return std::make_unique<sim::HeadlessWorldSimHarness>(sim::HeadlessDungeonState::fromContent(
        *content,
        sim::WorldBuildOptions{.random = &random, .lootRandom = &loot, .weatherRandom = &weather, .clock = &clock}));
  }

  // The monsters stand still and do no harm: the hero only waits.
  static void calm(sim::HeadlessDungeonState& world) {
    for (const std::int64_t id : world.monsters.keys()) {
      sim::HeadlessMonsterSnapshot& m = *world.monster(id);
      m.aiType = sim::MonsterAiType::idle;
      m.damage = 0;
    }
  }

  // The hero pays at the city's portal and walks into the first floor.
  std::vector<std::int64_t> enterShallowCave(sim::HeadlessWorldSimHarness& h) {
    sim::HeadlessActor& hero = h.world().addActor(sim::HeadlessActor("local", 100, 99 * 16.0, 97 * 16.0));
    hero.gold = 600;
    h.world().syncActorOccupancy("local");
    const auto opened = openedIn(h.submit(sim::OpenInstanceIntent{"local", "shallow_cave", 0, 100, 99, 97, 3, 0}));
    if (!opened) return {};
    (void)h.submit(sim::TravelIntent{"local", opened->floorIds.front(), 0, 0});
    return opened->floorIds;
  }

  MemoryPreferences prefs;
  MemorySecureStorage secure;
  static std::unique_ptr<sim::CoopWorldContent> content;
  sim::SeededRandom random{11}, loot{12}, weather{13};
  sim::ManualClock clock;
};
std::unique_ptr<sim::CoopWorldContent> DungeonResume::content;

TEST_F(DungeonResume, ASoloSaveInsideATimedDungeonResumesItWithTheTimeLeft) {
  auto first = freshWorld();
  const std::vector<std::int64_t> floors = enterShallowCave(*first);
  ASSERT_EQ(floors.size(), 3u);
  sim::HeadlessDungeonState& world = first->world();
  ASSERT_EQ(world.actorState("local")->floorId, floors.front());
  calm(world);
  const sim::HeadlessInstanceState& running = *world.activeInstance();
  ASSERT_EQ(running.timeoutSeconds, 1800);
  for (int i = 0; i < 400; ++i) (void)first->tick(0.05);
  const double left = running.timeoutRemainingSeconds;
  EXPECT_NEAR(left, 1780.0, 0.5);
  const sim::HeadlessActor& hero = *world.actorState("local");
  const sim::TileXY stood{hero.tileX(), hero.tileY()};

  {
    HotbarLocalStore hotbars(prefs);
    ServerPlaySession serverPlay;
    SaveRepository repo(prefs, secure, &hotbars);
    SaveSession session(repo, hotbars, serverPlay);
    session.start(CharacterSave::createNew("Mira", starterAppearance(sim::CharacterSex::female), {}, utcNow()),
                  nullptr);
    session.localWorld = [&]() -> const sim::HeadlessDungeonState* { return &world; };
    session.captureDungeonTimeoutRemaining = [&]() -> std::optional<double> {
      return world.activeInstance()->timeoutRemainingSeconds;
    };
    std::optional<std::string> failure = "not run";
    session.persist(hero, [&](std::optional<std::string> error) { failure = std::move(error); });
    ASSERT_FALSE(failure) << *failure;
    ASSERT_TRUE(session.currentSave->world.activeInstance);
    const sim::NetInstanceOpen record = sim::NetInstanceOpen::fromJson(*session.currentSave->world.activeInstance);
    EXPECT_EQ(record.classId, "shallow_cave");
    EXPECT_EQ(record.floorIds, floors);
    EXPECT_EQ(record.playersInside, 0);
    ASSERT_TRUE(record.timeoutRemainingSeconds);
    EXPECT_DOUBLE_EQ(*record.timeoutRemainingSeconds, left);
    // Its exit leads back to the pad it was entered from.
    EXPECT_EQ(record.cityFloorId, 100);
    EXPECT_EQ(record.cityX, 99);
    EXPECT_EQ(record.cityY, 97);
  }

  // A restart: a new store over the same device, a world built afresh.
  HotbarLocalStore hotbars(prefs);
  SaveRepository repo(prefs, secure, &hotbars);
  std::optional<SaveListing> listing;
  repo.listSaves([&](std::optional<SaveListing> found, SaveError) { listing = std::move(found); });
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->saves.size(), 1u);
  CharacterSave save = listing->saves.front();
  auto second = freshWorld();
  sim::HeadlessDungeonState& again = second->world();
  ASSERT_EQ(again.activeInstance(), nullptr);
  const auto failure = restoreActiveInstance(again, save.world);
  ASSERT_FALSE(failure) << *failure;
  const sim::HeadlessInstanceState* resumed = again.activeInstance();
  ASSERT_NE(resumed, nullptr);
  EXPECT_EQ(resumed->classId, "shallow_cave");
  EXPECT_EQ(resumed->seed, running.seed);
  EXPECT_DOUBLE_EQ(resumed->timeoutRemainingSeconds, left);
  sim::HeadlessActor back("local", 101, 0, 0);
  applyToCharacter(save, back);
  EXPECT_EQ(back.floorId, floors.front());
  EXPECT_EQ(back.tileX(), stood.x);
  EXPECT_EQ(back.tileY(), stood.y);
  again.addActor(std::move(back));
  again.syncActorOccupancy("local");
  // The same floors stand again, the hero on one of them: the instance stays
  // open and its timer runs on from where it stopped.
  EXPECT_TRUE(again.canWalkTile(floors.front(), stood.x, stood.y, sim::WalkQuery{.exceptActorId = "local"}));
  for (int i = 0; i < 20; ++i) (void)second->tick(0.05);
  ASSERT_NE(again.activeInstance(), nullptr);
  EXPECT_NEAR(again.activeInstance()->timeoutRemainingSeconds, left - 1.0, 0.01);
}

// A dungeon resumed from a save came back empty: no monster on its floors,
// no boss to fight, so no exit to reveal and no chest.
TEST_F(DungeonResume, AResumedDungeonHasItsMonstersAndItsBossUnlessTheSaveCountedItFelled) {
  auto first = freshWorld();
  const std::vector<std::int64_t> floors = enterShallowCave(*first);
  ASSERT_EQ(floors.size(), 3u);
  const auto census = [&floors](const sim::HeadlessDungeonState& w) {
    std::vector<std::size_t> perFloor;
    for (const std::int64_t f : floors) perFloor.push_back(w.monstersOnFloor(f).size());
    std::size_t bossesDeepest = 0;
    for (const sim::HeadlessMonsterSnapshot* m : w.monstersOnFloor(floors.back()))
      bossesDeepest += w.bossEntityIds.contains(m->entityId) && m->creatureId == 1702 ? 1 : 0;
    return std::pair{perFloor, bossesDeepest};
  };
  const auto opened = census(first->world());
  ASSERT_EQ(opened.second, 1u);
  ASSERT_GT(opened.first.front(), 0u);
  const std::optional<SheetJson> record = captureActiveInstanceOpen(first->world(), std::nullopt);
  ASSERT_TRUE(record);
  for (const bool felled : {false, true}) {
    CharacterWorldState sheet;
    sheet.floorId = floors.front();
    sheet.activeInstance = *record;
    (*sheet.activeInstance)["bossKilled"] = felled;
    auto again = freshWorld();
    ASSERT_FALSE(restoreActiveInstance(again->world(), sheet));
    const auto resumed = census(again->world());
    std::vector<std::size_t> expected = opened.first;
    if (felled) --expected.back();
    EXPECT_EQ(resumed.first, expected) << felled;
    EXPECT_EQ(resumed.second, felled ? 0u : 1u) << felled;
  }
}

TEST_F(DungeonResume, ASaveOutsideAnyDungeonRecordsNoneAndABrokenRecordIsDropped) {
  auto h = freshWorld();
  EXPECT_FALSE(captureActiveInstanceOpen(h->world(), 12.0));

  CharacterWorldState sheet = CharacterWorldState::fresh();
  sheet.floorId = -1000;
  // A class the pack no longer has, and a record of the wrong shape.
  for (const char* stored : {R"({"classId": "gone_cave", "seed": 4})", R"({"classId": 7})"}) {
    sheet.activeInstance = SheetJson::parse(stored);
    const auto failure = restoreActiveInstance(h->world(), sheet);
    EXPECT_TRUE(failure) << stored;
    EXPECT_FALSE(sheet.activeInstance) << stored;
    EXPECT_EQ(h->world().activeInstance(), nullptr) << stored;
  }
  // An empty class is no instance, and nothing to report.
  sheet.activeInstance = SheetJson::parse(R"({"classId": ""})");
  EXPECT_FALSE(restoreActiveInstance(h->world(), sheet));
  EXPECT_FALSE(sheet.activeInstance);
}

TEST_F(DungeonResume, AHeroOnAnOldFloorIdIsMovedToTheSameLevelOfTheRebuiltFloors) {
  auto h = freshWorld();
  CharacterWorldState sheet = CharacterWorldState::fresh();
  sim::NetInstanceOpen record;
  record.classId = "shallow_cave";
  record.seed = 77;
  record.floorIds = {-1006, -1007, -1008};
  record.timeoutRemainingSeconds = 90;
  sheet.activeInstance = SheetJson(record.toJson());
  sheet.floorId = -1007;
  ASSERT_FALSE(restoreActiveInstance(h->world(), sheet));
  const sim::WorldInstanceShard* shard = h->world()._focusShard();
  ASSERT_NE(shard, nullptr);
  ASSERT_EQ(shard->floorIds.size(), 3u);
  EXPECT_EQ(sheet.floorId, shard->floorIds[1]);
  EXPECT_EQ(sim::NetInstanceOpen::fromJson(*sheet.activeInstance).floorIds, shard->floorIds);
  EXPECT_DOUBLE_EQ(shard->state.timeoutRemainingSeconds, 90.0);
}

TEST_F(DungeonResume, TheSessionRecordsTheDungeonOnlyFromALiveLocalWorld) {
  auto h = freshWorld();
  ASSERT_EQ(enterShallowCave(*h).size(), 3u);
  HotbarLocalStore hotbars(prefs);
  ServerPlaySession serverPlay;
  SaveRepository repo(prefs, secure, &hotbars);
  SaveSession session(repo, hotbars, serverPlay);
  CharacterSave save = CharacterSave::createNew("Mira", starterAppearance(sim::CharacterSex::male), {}, utcNow());
  const SheetJson earlier = SheetJson::parse(R"({"classId": "mossy_crypt", "seed": 5})");
  save.world.activeInstance = earlier;
  session.start(save, nullptr);
  const sim::HeadlessActor& hero = *h->world().actorState("local");
  const sim::HeadlessDungeonState* live = nullptr;
  session.localWorld = [&] { return live; };
  // The world is gone: the save keeps the dungeon it recorded.
  session.persist(hero);
  EXPECT_EQ(session.currentSave->world.activeInstance, earlier);
  // Without a timer hook the dungeon is recorded without its time left.
  live = &h->world();
  session.persist(hero);
  ASSERT_TRUE(session.currentSave->world.activeInstance);
  const auto record = sim::NetInstanceOpen::fromJson(*session.currentSave->world.activeInstance);
  EXPECT_EQ(record.classId, "shallow_cave");
  EXPECT_FALSE(record.timeoutRemainingSeconds);
  // Online the server holds the dungeon: the local world is not asked.
  serverPlay.begin("chr-1");
  session.currentSave->world.activeInstance = earlier;
  session.persist(hero);
  EXPECT_EQ(session.currentSave->world.activeInstance, earlier);
  // A session that ends takes its world's hooks with it.
  session.clear();
  EXPECT_FALSE(session.localWorld);
  EXPECT_FALSE(session.captureMonsterWorld);
}

}  // namespace
}  // namespace quill::client
