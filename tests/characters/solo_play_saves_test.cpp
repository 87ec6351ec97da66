// What a solo save keeps beyond the hero, through the running shell over
// file stores: the stash at the city's stash chest, written with the bag in
// one save so a crash never leaves an item in both, and the dungeon the
// hero was in, with the time left on its timer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/app_shell.h"
#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "client/ui/ui_text.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/map/game_map.h"
#include "components/game/world/game_view.h"
#include "components/game/world/world_root.h"
#include "components/ui/characters/character_select_page.h"
#include "save/hotbar_local_store.h"
#include "save/save_repository.h"
#include "sim/economy/account_stash.h"
#include "sim/map/floor_ids.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/net_instance_open.h"
#include "sim/world/world_instances.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::waitForWithDeletes;

// The city's stash chest, and a tile beside it.
constexpr std::int64_t kCity = 100;
// The tests stand the hero at kChestX, kChestY + 1, which is (110, 73), right beside the chest,
// and send 110 and 72 in their stash requests.
constexpr std::int64_t kChestX = 110;
constexpr std::int64_t kChestY = 72;
// Bag and stash are both searched for this item class, so one bow can be followed from one to the
// other and back.
constexpr std::int64_t kBow = 435;

// The running program and onDisk take their paths from these two helpers. That keeps them on the
// same files; with differing paths onDisk would look at an empty store.
QString iniOf(const QString& folder) {
  return folder + "/quillmoor.ini";
}
QString keysOf(const QString& folder) {
  return folder + "/keys.json";
}

// One run of the program over stores that outlive it, as files do.
struct Program {
  // The shell makes the root view, so it has to exist first and go last.
  std::unique_ptr<ClientShell> shell;
  std::unique_ptr<RootView> root;

  explicit Program(const QString& folder) {
    // Fresh store objects are opened over the files in the folder, so two Programs built one after
    // the other share nothing but what was written there. The game data comes from the common test
    // data folder instead.
    shell = std::make_unique<ClientShell>(
        ShellOptions{.dataFolder = dataFolder(),
                     .preferences = std::make_unique<QSettingsPreferences>(iniOf(folder).toStdString()),
                     .secureStorage = std::make_unique<FileSecureStorage>(keysOf(folder).toStdString())});
    shell->start();
    root = shell->makeRootView();
    root->resize(1280, 720);
    root->show();
  }
  ~Program() {
    // The views go before the shell that made them. The order is spelled out here rather than left
    // to the order of the members.
    root.reset();
    shell.reset();
  }

  // Writes through the repository of the running shell and waits for its answer. An answer with an
  // error leaves the flag false, so a failed write shows up as a wait that runs out.
  void store(const CharacterSave& save) {
    bool stored = false;
    shell->saves().upsertSave(save, [&](SaveError error) { stored = !error; });
    ASSERT_TRUE(waitForWithDeletes([&] { return stored; }));
  }

  // Gives back nothing when no save arrives in time. The error part of the answer is dropped, so
  // callers must check the result before they change the save and store it.
  std::optional<CharacterSave> make(const std::string& name) {
    std::optional<CharacterSave> created;
    shell->saves().createSave(CreateCharacterDraft{.name = name},
                              [&](std::optional<CharacterSave> s, auto) { created = std::move(s); });
    waitForWithDeletes([&] { return created.has_value(); });
    return created;
  }

  // Opens the solo list and plays its only character.
  GameView* play() {
    // The click goes to the welcome page, so play() has to be called on a root view that still
    // shows it, as it does right after a Program is built.
    root->findChild<UiButton*>(QStringLiteral("welcome-solo-button"))->click();
    CharacterSelectPage* page = nullptr;
    waitForWithDeletes([&] {
      // The page is looked up again on each try, because it only appears some time after the
      // click. A list that is still loading is not taken for an empty one.
      page = root->findChild<CharacterSelectPage*>(QStringLiteral("character-select-page"));
      return page != nullptr && !page->state().loadingList() && !page->state().saves().empty();
    });
    // The wait can also end by running out of time, so the same conditions are tested again before
    // the first save is used.
    if (page == nullptr || page->state().saves().empty()) return nullptr;
    page->state().play(page->state().saves()[0]);
    GameView* game = nullptr;
    waitForWithDeletes([&] {
      game = root->findChild<GameView*>(QStringLiteral("game-view"));
      // A failed boot ends the wait as well, which saves sitting out the full time. The return
      // below then turns it into a null, just like a view that never came.
      return game != nullptr && (game->booted() || game->bootFailed());
    });
    return game != nullptr && game->booted() ? game : nullptr;
  }
};

// What the files hold now, read as a fresh start of the program would.
CharacterSave onDisk(const QString& folder) {
  // The stores are declared before the repository that is built on them, so they outlive it.
  QSettingsPreferences prefs(iniOf(folder).toStdString());
  FileSecureStorage secure(keysOf(folder).toStdString());
  HotbarLocalStore hotbars(prefs);
  SaveRepository repo(prefs, secure, &hotbars);
  std::optional<SaveListing> listing;
  repo.listSaves([&](std::optional<SaveListing> found, SaveError) { listing = std::move(found); });
  waitForWithDeletes([&] { return listing.has_value(); });
  // A function that returns a value cannot use the ASSERT macros, so a wrong number of saves is
  // recorded as a failure and an empty save goes back. The caller runs on, and its own checks may
  // then fail too.
  if (!listing || listing->saves.size() != 1) {
    ADD_FAILURE() << "expected one save on disk";
    return CharacterSave{};
  }
  return listing->saves.front();
}

// Counts bag entries and not the amounts in inventoryCounts, so a stack would count as one.
std::int64_t bowsInBag(const CharacterWorldState& sheet) {
  return std::count(sheet.inventoryItemIds.begin(), sheet.inventoryItemIds.end(), kBow);
}

std::int64_t bowsIn(const sim::AccountStashSnapshot& stash) {
  std::int64_t n = 0;
  for (const auto& tab : stash.tabs) {
    // A slot may be empty and is tested before it is read. The whole && expression is the
    // condition of the ?:, so an empty slot adds 0.
    for (const auto& slot : tab.slots) n += slot && slot->itemClassId == kBow ? 1 : 0;
  }
  return n;
}

std::int64_t bowsInStash(const CharacterWorldState& sheet) {
  // A save with no stash and one with an empty stash both give 0. Where the difference matters,
  // the test looks at soloStash itself.
  return sheet.soloStash ? bowsIn(sim::stashSnapshotFromJson(*sheet.soloStash)) : 0;
}

// Gives null unless the answer is exactly one event and that event is a stash update, so a refusal
// or an extra event fails the caller's check. Callers that go on to read the event keep the vector
// in a variable of its own.
const sim::StashUpdatedEvent* updated(const std::vector<sim::SimEvent>& events) {
  return events.size() == 1 ? events[0].as<sim::StashUpdatedEvent>() : nullptr;
}

TEST(SoloPlaySaves, TheStashIsKeptWithTheSaveAndAMoveIsWrittenWithTheBagInOneSave) {
  // Declared before any Program so that the folder is removed last, after the stores over its
  // files are closed.
  QTemporaryDir folder;
  {
    // The inner block ends this first run completely, so the second one further down can only know
    // what the files hold.
    Program program(folder.path());
    std::optional<CharacterSave> save = program.make("Keeper");
    ASSERT_TRUE(save);
    save->world.floorId = kCity;
    save->world.gridX = kChestX;
    save->world.gridY = kChestY + 1;
    save->world.playTimeSeconds = 60;
    save->world.inventoryItemIds = {kBow};
    save->world.inventoryCounts = {1};
    program.store(*save);

    GameView* game = program.play();
    ASSERT_NE(game, nullptr);
    // A reference and not a copy: after each request it shows the bag as it is then. It leads into
    // the running game, so it must not be used once the game has been left.
    const sim::HeadlessActor& hero = *game->soloWorld()->hero();
    ASSERT_EQ(hero.floorId, kCity);
    ASSERT_EQ(bowsInBag(onDisk(folder.path()).world), 1);
    GameWorldSimBridge& bridge = game->worldRoot()->bridge();
    // The bag index is searched anew for each request, since a withdrawal need not put the bow
    // back where it was. The result is -1 when the bag has no bow.
    const auto bowAt = [&]() -> std::int64_t {
      for (std::size_t i = 0; i < hero.inventory.size(); ++i) {
        if (hero.inventory[i].itemClassId == kBow) return static_cast<std::int64_t>(i);
      }
      return -1;
    };

    // Opening shows the empty stash of a save that had none, and writes nothing.
    const CharacterSave before = onDisk(folder.path());
    const auto opened = bridge.submitAndApply(sim::OpenStashIntent{kLocalActorId, kCity, kChestX, kChestY, "o1"});
    ASSERT_NE(updated(opened), nullptr);
    EXPECT_EQ(bowsIn(updated(opened)->stash), 0);
    // Two signs that opening wrote nothing: the save still has no stash at all, not even an empty
    // one, and its lastPlayedAt has not moved.
    EXPECT_FALSE(onDisk(folder.path()).world.soloStash);
    EXPECT_EQ(onDisk(folder.path()).lastPlayedAt, before.lastPlayedAt);

    // A deposit: the bow leaves the bag and lands in the stash, and the files
    // hold exactly that at once, before any autosave.
    const auto deposited = bridge.submitAndApply(
        sim::StashDepositIntent{kLocalActorId, kCity, kChestX, kChestY, "d1", bowAt(), std::nullopt, 0, 0});
    ASSERT_NE(updated(deposited), nullptr);
    // The bag in memory is checked first, then both sides on disk. Bag and stash must add up to
    // one bow at each step: 1 + 0 at the start, 0 + 1 here, and 1 + 0 again after the withdrawal.
    EXPECT_EQ(bowAt(), -1);
    CharacterSave disk = onDisk(folder.path());
    EXPECT_EQ(bowsInBag(disk.world), 0);
    EXPECT_EQ(bowsInStash(disk.world), 1);

    // The next request starts from that stash: the withdrawal brings it back.
    const auto withdrawn =
        bridge.submitAndApply(sim::StashWithdrawIntent{kLocalActorId, kCity, kChestX, kChestY, "w1", 0, 0});
    ASSERT_NE(updated(withdrawn), nullptr);
    // Any bag slot will do for the returned bow; only its presence matters.
    EXPECT_GE(bowAt(), 0);
    disk = onDisk(folder.path());
    EXPECT_EQ(bowsInBag(disk.world), 1);
    EXPECT_EQ(bowsInStash(disk.world), 0);

    // Away from the chest the rules refuse, and the files are not touched.
    const auto far = bridge.submitAndApply(
        sim::StashDepositIntent{kLocalActorId, kCity, kChestX + 30, kChestY, "d2", bowAt(), std::nullopt, 0, 0});
    // The hero has not moved. It is the request that names x = 110 + 30 = 140, where the chest is
    // not, and it must be answered with a single error event.
    ASSERT_EQ(far.size(), 1u);
    const auto* refused = far[0].as<sim::StashErrorEvent>();
    ASSERT_NE(refused, nullptr);
    EXPECT_NE(refused->code, sim::StashResultCode::ok);
    // Compared with the copy read after the withdrawal, so a save written for the refused request
    // would show.
    EXPECT_EQ(onDisk(folder.path()).lastPlayedAt, disk.lastPlayedAt);

    // The last two numbers are the tab and the slot. Slot 3 is chosen over slot 0 so that the
    // check after the restart can tell a kept position from a stash that is filled again from the
    // front.
    ASSERT_NE(updated(bridge.submitAndApply(
                  sim::StashDepositIntent{kLocalActorId, kCity, kChestX, kChestY, "d3", bowAt(), std::nullopt, 0, 3})),
              nullptr);
    // The game view going away marks the end of leaving. From here on game, hero and bridge must
    // not be touched.
    program.root->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
    ASSERT_TRUE(
        waitForWithDeletes([&] { return program.root->findChild<GameView*>(QStringLiteral("game-view")) == nullptr; }));
  }

  // After a restart the stash still holds the bow, in the slot it was put in.
  Program again(folder.path());
  // Plays the save as the first run left it; nothing is stored by hand in between.
  GameView* game = again.play();
  ASSERT_NE(game, nullptr);
  const auto opened =
      game->worldRoot()->bridge().submitAndApply(sim::OpenStashIntent{kLocalActorId, kCity, kChestX, kChestY, "o2"});
  ASSERT_NE(updated(opened), nullptr);
  const sim::AccountStashSnapshot& stash = updated(opened)->stash;
  ASSERT_FALSE(stash.tabs.empty());
  ASSERT_TRUE(stash.tabs[0].slots[3]);
  EXPECT_EQ(stash.tabs[0].slots[3]->itemClassId, kBow);
  // Together with the bow found in slot 3 this shows that the restart did not double it.
  EXPECT_EQ(bowsInBag(onDisk(folder.path()).world), 0);
}

TEST(SoloPlaySaves, AStashTheSaveCannotReadIsRefusedAndKeptAsItIs) {
  QTemporaryDir folder;
  Program program(folder.path());
  std::optional<CharacterSave> save = program.make("Keeper");
  ASSERT_TRUE(save);
  save->world.floorId = kCity;
  save->world.gridX = kChestX;
  save->world.gridY = kChestY + 1;
  save->world.playTimeSeconds = 60;
  save->world.inventoryItemIds = {kBow};
  // The text is well-formed JSON, so parsing it here works. It is the width, a word where a number
  // belongs, that keeps it from being read as a stash.
  save->world.soloStash = SheetJson::parse(R"({"version": 2, "tabs": [{"tabId": 0, "width": "ten"}]})");
  program.store(*save);
  GameView* game = program.play();
  ASSERT_NE(game, nullptr);
  const auto answer = game->worldRoot()->bridge().submitAndApply(
      sim::StashDepositIntent{kLocalActorId, kCity, kChestX, kChestY, "d1", 0, std::nullopt, 0, 0});
  ASSERT_EQ(answer.size(), 1u);
  ASSERT_NE(answer[0].as<sim::StashErrorEvent>(), nullptr);
  // The refused deposit named bag index 0, the only item, and that item must still be there.
  // Otherwise the bow would be gone without having reached a stash.
  EXPECT_EQ(game->soloWorld()->hero()->inventory.size(), 1u);
  // Nothing replaced the stored stash, not even the autosave on the way out.
  program.root->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
  ASSERT_TRUE(
      waitForWithDeletes([&] { return program.root->findChild<GameView*>(QStringLiteral("game-view")) == nullptr; }));
  // Compares the JSON values themselves, so the unreadable content has to come back through the
  // save unchanged.
  EXPECT_EQ(onDisk(folder.path()).world.soloStash, save->world.soloStash);
}

// The lighting dialog's water and heat-haze switches reach the map of the
// game being played at its next frame, and so does the master switch.
TEST(SoloPlaySaves, TheWaterAndHeatHazeSwitchesReachTheMapOfTheRunningGame) {
  QTemporaryDir folder;
  Program program(folder.path());
  ASSERT_TRUE(program.make("Wader"));
  GameView* game = program.play();
  ASSERT_NE(game, nullptr);
  GameWorldRoot& root = *game->worldRoot();
  ASSERT_NE(root.gameMap(), nullptr);
  GameUiSettings& settings = program.shell->settings();
  // One frame is run before the first look at the map. Both effects are expected to be on with the
  // settings of a new program.
  root.update(1.0 / 60);
  EXPECT_TRUE(root.gameMap()->waterEffects());
  EXPECT_TRUE(root.gameMap()->heatHaze());
  struct Case {
    bool master;
    bool water;
    bool haze;
  };
  // The settings carry over from one pass to the next, so each pass sets all three. With {false,
  // true, true} both effects are off, although their own switches are on; the last case turns the
  // master back on and both return.
  for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{true, false, false},
                       Case{false, true, true}, Case{true, true, true}}) {
    settings.setEnhancedLightning(c.master);
    settings.setLightingEffect(LightingEffect::water, c.water);
    settings.setLightingEffect(LightingEffect::heatHaze, c.haze);
    root.update(1.0 / 60);
    EXPECT_EQ(root.gameMap()->waterEffects(), c.master && c.water) << c.master << c.water << c.haze;
    EXPECT_EQ(root.gameMap()->heatHaze(), c.master && c.haze) << c.master << c.water << c.haze;
  }
}

TEST(SoloPlaySaves, AHeroSavedInADungeonIsBackInItWithTheTimeItHadLeft) {
  QTemporaryDir folder;
  // These two carry what the first run saved over to the second, past the end of the block.
  double left = 0;
  std::int64_t dungeonFloor = 0;
  {
    Program program(folder.path());
    std::optional<CharacterSave> save = program.make("Delver");
    ASSERT_TRUE(save);
    sim::NetInstanceOpen record;
    record.classId = "shallow_cave";
    record.seed = 4242;
    // Three levels, top to bottom. The hero's floor below is -1001, the entry at index 1, so he
    // belongs on the second level.
    record.floorIds = {-1000, -1001, -1002};
    record.cityFloorId = kCity;
    record.cityX = 99;
    record.cityY = 97;
    record.timeoutRemainingSeconds = 600;
    save->world.activeInstance = SheetJson(record.toJson());
    save->world.playTimeSeconds = 60;
    save->world.floorId = -1001;
    program.store(*save);

    GameView* game = program.play();
    ASSERT_NE(game, nullptr);
    const sim::HeadlessActor& hero = *game->soloWorld()->hero();
    const sim::HeadlessInstanceState* active = game->soloWorld()->world().activeInstance();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->classId, "shallow_cave");
    EXPECT_EQ(active->seed, 4242);
    // The timer may run on while the game boots, so a value a little under 600 is accepted, but
    // none at or below 590.
    EXPECT_LE(active->timeoutRemainingSeconds, 600.0);
    EXPECT_GT(active->timeoutRemainingSeconds, 590.0);
    const sim::WorldInstanceShard* shard = game->soloWorld()->world()._focusShard();
    ASSERT_NE(shard, nullptr);
    ASSERT_EQ(shard->floorIds.size(), 3u);
    // Compared by position in the list and not with -1001, because the dungeon may stand on other
    // floor ids than the record named.
    EXPECT_EQ(hero.floorId, shard->floorIds[1]);
    dungeonFloor = hero.floorId;
    program.root->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
    ASSERT_TRUE(
        waitForWithDeletes([&] { return program.root->findChild<GameView*>(QStringLiteral("game-view")) == nullptr; }));
    const CharacterSave disk = onDisk(folder.path());
    ASSERT_TRUE(disk.world.activeInstance);
    const sim::NetInstanceOpen saved = sim::NetInstanceOpen::fromJson(*disk.world.activeInstance);
    ASSERT_TRUE(saved.timeoutRemainingSeconds);
    // The time and the floor are taken from the files and not from the running game, as the next
    // run has only those to go by.
    left = *saved.timeoutRemainingSeconds;
    EXPECT_LE(left, 600.0);
    EXPECT_EQ(disk.world.floorId, dungeonFloor);
  }
  Program again(folder.path());
  GameView* game = again.play();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->soloWorld()->hero()->floorId, dungeonFloor);
  ASSERT_NE(game->soloWorld()->world().activeInstance(), nullptr);
  // The 2 seconds of tolerance leave room for time that passes while the second run boots.
  EXPECT_NEAR(game->soloWorld()->world().activeInstance()->timeoutRemainingSeconds, left, 2.0);
}

// A dungeon left half cleared is found as it was left: a cleared level
// holds no monster, a thinned one those it was left with, and the boss is
// still the boss, whose death opens the way out. The save may name other
// generated floor ids than the dungeon takes when it stands again.
TEST(SoloPlaySaves, AResumedDungeonHoldsOnlyTheMonstersItWasLeftWith) {
  QTemporaryDir folder;
  // The counts are kept by level and not by floor id, since the ids are changed before the last
  // run.
  std::vector<std::size_t> leftOn;
  std::int64_t bossCreature = 0;
  // Collects ids instead of pointers, so the caller can remove monsters from the world while going
  // through the result. Dead and friendly ones are left out.
  const auto monstersOn = [](const sim::HeadlessDungeonState& world, std::int64_t floor) {
    std::vector<std::int64_t> ids;
    for (const sim::HeadlessMonsterSnapshot* m : world.monstersOnFloor(floor)) {
      if (m->alive && !m->isFriendly()) ids.push_back(m->entityId);
    }
    return ids;
  };
  {
    Program program(folder.path());
    std::optional<CharacterSave> save = program.make("Clearer");
    ASSERT_TRUE(save);
    sim::NetInstanceOpen record;
    record.classId = "shallow_cave";
    record.seed = 4242;
    record.floorIds = {-1000, -1001, -1002};
    record.cityFloorId = kCity;
    record.cityX = 99;
    record.cityY = 97;
    save->world.activeInstance = SheetJson(record.toJson());
    save->world.playTimeSeconds = 60;
    save->world.floorId = -1001;
    program.store(*save);
    GameView* game = program.play();
    ASSERT_NE(game, nullptr);
    sim::HeadlessDungeonState& world = game->soloWorld()->world();
    const sim::WorldInstanceShard* shard = world._focusShard();
    ASSERT_NE(shard, nullptr);
    ASSERT_EQ(shard->floorIds.size(), 3u);
    ASSERT_TRUE(shard->state.bossCreatureId);
    bossCreature = *shard->state.bossCreatureId;
    const std::vector<std::int64_t> first = monstersOn(world, shard->floorIds[0]);
    const std::vector<std::int64_t> second = monstersOn(world, shard->floorIds[1]);
    // What the test needs to mean anything: a monster on the first level to clear away, and at
    // least two on the second so that one remains when one is taken.
    ASSERT_FALSE(first.empty());
    ASSERT_GE(second.size(), 2u);
    ASSERT_FALSE(world.bossEntityIds.empty());
    for (const std::int64_t id : first) world.unregisterMonster(id);
    world.unregisterMonster(second.front());
    // Counted after the removals. If the second level had five monsters, 4 is noted for it; the
    // last level is noted untouched.
    for (const std::int64_t floor : shard->floorIds) leftOn.push_back(monstersOn(world, floor).size());
    program.root->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
    ASSERT_TRUE(
        waitForWithDeletes([&] { return program.root->findChild<GameView*>(QStringLiteral("game-view")) == nullptr; }));
  }
  // The save as a session that had opened other dungeons before would write it.
  {
    CharacterSave disk = onDisk(folder.path());
    ASSERT_TRUE(disk.world.activeInstance);
    ASSERT_TRUE(disk.world.monsterWorld);
    // Moves a generated floor id by 32, so -1001 becomes -1033. Other ids, such as that of the
    // city, pass through unchanged.
    const auto shifted = [](std::int64_t id) { return sim::isInstanceFloorId(id) ? id - 32 : id; };
    sim::NetInstanceOpen record = sim::NetInstanceOpen::fromJson(*disk.world.activeInstance);
    // The floors are named in four places: the record, the hero, the live monsters and the
    // captured floors. They have to move together, or a monster would stand on a floor the record
    // does not list.
    for (std::int64_t& id : record.floorIds) id = shifted(id);
    disk.world.activeInstance = SheetJson(record.toJson());
    disk.world.floorId = shifted(disk.world.floorId);
    SheetJson& monsters = *disk.world.monsterWorld;
    for (SheetJson& m : monsters["live"]) m["floorId"] = shifted(m["floorId"].get<std::int64_t>());
    for (SheetJson& f : monsters["floorsCaptured"]) f = shifted(f.get<std::int64_t>());
    // This run only stores the changed save and ends without playing, so no autosave writes over
    // it.
    Program program(folder.path());
    program.store(disk);
  }
  Program again(folder.path());
  GameView* game = again.play();
  ASSERT_NE(game, nullptr);
  const sim::HeadlessDungeonState& world = game->soloWorld()->world();
  const sim::WorldInstanceShard* shard = world._focusShard();
  ASSERT_NE(shard, nullptr);
  // Checked before the loop, which uses the same index on both lists.
  ASSERT_EQ(shard->floorIds.size(), leftOn.size());
  for (std::size_t level = 0; level < leftOn.size(); ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(monstersOn(world, shard->floorIds[level]).size(), leftOn[level]);
  }
  ASSERT_EQ(world.bossEntityIds.size(), 1u);
  const sim::HeadlessMonsterSnapshot* boss = world.monster(*world.bossEntityIds.begin());
  ASSERT_NE(boss, nullptr);
  // The boss is recognised by its creature and by standing on the last level, not by its entity
  // id.
  EXPECT_EQ(boss->spriteId, bossCreature);
  EXPECT_EQ(boss->floorId, shard->floorIds.back());
}

}  // namespace
}  // namespace quill::client
