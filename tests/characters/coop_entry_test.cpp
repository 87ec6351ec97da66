// Co-op play of local saves in one program: a host and a guest in one room,
// each with its own simulation link into the world the host runs, each save
// kept from the world's sheets; the refusals of the session; and the way in
// from solo play in the running shell, where the solo game's "Host co-op"
// closes the game and the same character enters the co-op world.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>

#include "app/app_shell.h"
#include "app/online_flow.h"
#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "client/ui/ui_text.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/world/game_view.h"
#include "components/game/world/world_root.h"
#include "components/ui/characters/character_select_page.h"
#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "net/sim_session.h"
#include "save/coop_room_link.h"
#include "save/coop_session.h"
#include "tests/characters/local_coop_relay.h"
#include "save/hotbar_local_store.h"
#include "save/save_repository.h"
#include "save/save_session.h"
#include "save/server_character_mapping.h"
#include "sim/core/asset_bundle.h"
#include "sim/server/coop_world_host.h"
#include "sim/server/shard_world.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_items.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::waitForWithDeletes;

std::shared_ptr<const sim::CoopWorldContent> content() {
  static const auto c = [] {
    // The catalogs the world content builds on are read through the program's bundle.
    sim::setApplicationAssetBundle(std::make_shared<sim::FolderAssetBundle>(dataFolder()));
    sim::FolderAssetBundle bundle(dataFolder());
    return std::make_shared<const sim::CoopWorldContent>(sim::loadCoopWorldContent(&bundle));
  }();
  return c;
}

CharacterSave saveNamed(const std::string& id, const std::string& name) {
  CharacterSave save = CharacterSave::createNew(name, {}, {}, utcNow());
  save.id = id;
  save.name = name;  // as a peer may send it, unchecked
  return save;
}

// One player's client: its co-op session, its link, and what reached its save.
struct Player {
  explicit Player(LocalCoopRelay& relay, CoopSessionTimings timings = {})
      : coop(
            relay.opener(), content,
            [this](const CharacterSave& save, std::function<void(std::optional<std::string>)> done) {
              written.push_back(save);
              if (store) return store->upsertSave(save, [done](SaveError error) { done(error); });
              if (holdWrites) return held.push_back(std::move(done));
              done(std::nullopt);
            },
            timings) {
    link.publicOrigin = [] { return std::optional<QUrl>(); };
  }
  std::optional<std::string> open(CoopRole role, const std::string& code) {
    std::optional<std::optional<std::string>> answer;
    coop.openRoom("p", "local", role, code, [&](std::optional<std::string> e) { answer = e; });
    EXPECT_TRUE(waitForWithDeletes([&] { return answer.has_value(); }));
    return answer.value_or(std::string("no answer"));
  }
  struct Started {
    std::optional<CoopLogin> login;
    std::string error;
    bool answered = false;
  };
  std::shared_ptr<Started> start(CoopRole role, const CharacterSave& save) {
    auto started = std::make_shared<Started>();
    auto done = [started](std::optional<CoopLogin> login, const std::string& error) {
      started->login = std::move(login);
      started->error = error;
      started->answered = true;
    };
    role == CoopRole::host ? coop.startHost(save, done) : coop.startGuest(save, done);
    return started;
  }
  SimConnectResult connect(const CoopLogin& login) {
    std::optional<SimConnectResult> result;
    link.connect({.characterId = login.characterId,
                  .name = login.playerName,
                  .shardId = login.shardId,
                  .token = login.token,
                  .connector = login.connect},
                 [&](SimConnectResult r) { result = r; });
    EXPECT_TRUE(waitForWithDeletes([&] { return result.has_value(); }));
    return result.value_or(SimConnectResult{});
  }

  MemoryPreferences prefs;
  SimSession link{&prefs};
  std::vector<CharacterSave> written;
  // A slow disk: the writes wait until the test lets them finish.
  bool holdWrites = false;
  std::vector<std::function<void(std::optional<std::string>)>> held;
  // Where the writes go when the test keeps a real store.
  SaveRepository* store = nullptr;
  CoopSession coop;
};

// A save store in a folder of files, as the program keeps it.
struct FolderSaves {
  QTemporaryDir folder;
  QSettingsPreferences prefs{(folder.path() + "/quillmoor.ini").toStdString()};
  FileSecureStorage secure{(folder.path() + "/keys.json").toStdString()};
  HotbarLocalStore hotbars{prefs};
  SaveRepository repo{prefs, secure, &hotbars};

  std::vector<CharacterSave> list() {
    std::optional<SaveListing> listing;
    repo.listSaves([&](std::optional<SaveListing> found, SaveError) { listing = std::move(found); });
    EXPECT_TRUE(waitForWithDeletes([&] { return listing.has_value(); }));
    return listing ? listing->saves : std::vector<CharacterSave>{};
  }
  void put(const CharacterSave& save) {
    std::optional<SaveError> stored;
    repo.upsertSave(save, [&](SaveError error) { stored = error; });
    ASSERT_TRUE(waitForWithDeletes([&] { return stored.has_value(); }));
    ASSERT_EQ(*stored, std::nullopt);
  }
};

std::int64_t countOfClass(const CharacterWorldState& sheet, std::int64_t classId) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < sheet.inventoryItemIds.size(); ++i) {
    if (sheet.inventoryItemIds[i] == classId) n += i < sheet.inventoryCounts.size() ? sheet.inventoryCounts[i] : 1;
  }
  return n;
}

TEST(CoopSession, AHostAndAGuestOfOneProgramPlayInTheHostsWorldAndEachSaveKeepsItsOwnSheet) {
  LocalCoopRelay relay;
  Player host(relay), guest(relay);
  ASSERT_EQ(host.open(CoopRole::host, "den"), std::nullopt);
  EXPECT_EQ(host.coop.playerCount(), 1u);
  ASSERT_EQ(guest.open(CoopRole::guest, "den"), std::nullopt);
  ASSERT_TRUE(waitForWithDeletes([&] { return host.coop.playerCount() == 2; }));
  EXPECT_EQ(guest.coop.playerCount(), 2u);
  EXPECT_TRUE(guest.coop.roomOnline());

  // The guest registers before the host's world exists: it is answered once the host starts.
  CharacterSave hana = saveNamed("c-hana", "Hana");
  hana.world.xpMultiplier = 3;
  hana.world.difficulty = sim::GameDifficulty::hard;
  const CharacterSave gil = saveNamed("c-gil", "Gil");
  const auto guestStart = guest.start(CoopRole::guest, gil);
  waitForWithDeletes([] { return false; }, 100);
  EXPECT_FALSE(guestStart->answered);
  const auto hostStart = host.start(CoopRole::host, hana);
  ASSERT_TRUE(hostStart->answered);
  ASSERT_TRUE(hostStart->login) << hostStart->error;
  ASSERT_TRUE(waitForWithDeletes([&] { return guestStart->answered; }));
  ASSERT_TRUE(guestStart->login) << guestStart->error;
  EXPECT_EQ(guestStart->login->shardId, QStringLiteral("coop"));
  // The guest plays the save it chose, under that save's own id.
  EXPECT_EQ(guestStart->login->characterId, QStringLiteral("c-gil"));
  EXPECT_NE(guestStart->login->token, hostStart->login->token);

  // Each link says hello with its own token and is welcomed into the one world.
  ASSERT_TRUE(host.connect(*hostStart->login).ok());
  ASSERT_TRUE(guest.connect(*guestStart->login).ok()) << guest.link.lastError.value_or("");
  EXPECT_TRUE(host.link.isConnected());
  EXPECT_TRUE(guest.link.isConnected());
  ASSERT_TRUE(host.link.actorId && guest.link.actorId);
  EXPECT_NE(*host.link.actorId, *guest.link.actorId);
  ASSERT_TRUE(host.coop.hostedWorld() != nullptr);
  EXPECT_EQ(host.coop.hostedWorld()->playerCount(), 2u);
  // The world runs on the host's rates, and each link holds them from its welcome.
  EXPECT_EQ(host.link.worldRates, CoopSession::hostWorldRatesFor(hana));
  EXPECT_EQ(guest.link.worldRates, host.link.worldRates);
  EXPECT_EQ(guest.link.worldRates.xpMultiplier, 3);
  EXPECT_EQ(guest.link.worldRates.difficulty, sim::GameDifficulty::hard);

  // A checkpoint saves the character in the world; the owner's save gets the sheet.
  bool checked = false;
  guest.link.requestCheckpoint([&] { checked = true; });
  ASSERT_TRUE(waitForWithDeletes([&] { return checked && !guest.written.empty(); }));
  EXPECT_EQ(guest.written.back().id, "c-gil");
  EXPECT_EQ(guest.written.back().name, "Gil");
  for (const CharacterSave& written : guest.written) EXPECT_EQ(written.id, "c-gil") << "a second save was written";
  EXPECT_TRUE(host.written.empty());  // the host's own save is not touched by a guest's sheet
  host.link.requestCheckpoint([] {});
  ASSERT_TRUE(waitForWithDeletes([&] { return !host.written.empty(); }));
  EXPECT_EQ(host.written.back().id, "c-hana");

  // The host leaves: the guest's link ends with the host's going.
  bool guestLost = false;
  guest.link.onDisconnected = [&] { guestLost = true; };
  host.link.disconnect();
  bool left = false;
  host.coop.leave([&] { left = true; });
  ASSERT_TRUE(waitForWithDeletes([&] { return left; }));
  EXPECT_FALSE(host.coop.active());
  EXPECT_EQ(host.coop.playerCount(), 0u);
  ASSERT_TRUE(waitForWithDeletes([&] { return !guest.coop.roomOnline(); }));
  EXPECT_EQ(guest.coop.lastError(), "Host left the co-op world");
  ASSERT_TRUE(waitForWithDeletes([&] { return guestLost && !guest.link.isConnected(); }, 5000));
  guest.link.onDisconnected = nullptr;
  bool guestLeft = false;
  guest.coop.leave([&] { guestLeft = true; });
  EXPECT_TRUE(waitForWithDeletes([&] { return guestLeft; }));
}

TEST(CoopSession, RefusalsNameWhatIsMissing) {
  LocalCoopRelay relay;
  Player alone(relay);
  const CharacterSave hana = saveNamed("c-hana", "Hana");
  EXPECT_EQ(alone.start(CoopRole::host, hana)->error, "Host a co-op room first");
  EXPECT_EQ(alone.start(CoopRole::guest, hana)->error, "Join a co-op room first");
  EXPECT_EQ(alone.open(CoopRole::guest, "nobody-here"), "No host for that room");
  EXPECT_EQ(alone.coop.lastError(), "No host for that room");
  EXPECT_FALSE(alone.coop.active());

  Player host(relay);
  ASSERT_EQ(host.open(CoopRole::host, "den"), std::nullopt);
  EXPECT_EQ(alone.open(CoopRole::host, "den"), "That room already has a host");

  // A registration the host never answers fails on its own time; one waiting
  // when the guest leaves fails with the leaving.
  Player slow(relay, {.registerTimeoutMs = 150});
  ASSERT_EQ(slow.open(CoopRole::guest, "den"), std::nullopt);
  const auto unanswered = slow.start(CoopRole::guest, saveNamed("c-slow", "Slow"));
  ASSERT_TRUE(waitForWithDeletes([&] { return unanswered->answered; }, 3000));
  EXPECT_EQ(unanswered->error, "The host did not answer");
  const auto waiting = slow.start(CoopRole::guest, saveNamed("c-slow", "Slow"));
  slow.coop.leave();
  ASSERT_TRUE(waitForWithDeletes([&] { return waiting->answered; }, 3000));
  EXPECT_EQ(waiting->error, "Left the co-op world");

  // A guest cannot take the host's character by naming its id.
  Player thief(relay);
  ASSERT_EQ(thief.open(CoopRole::guest, "den"), std::nullopt);
  ASSERT_TRUE(host.start(CoopRole::host, hana)->login);
  const auto stolen = thief.start(CoopRole::guest, hana);
  ASSERT_TRUE(waitForWithDeletes([&] { return stolen->answered; }));
  EXPECT_FALSE(stolen->login);
  EXPECT_EQ(stolen->error, "That character is already in this world");
  // A co-op copy an older client made is a save of its own: it joins under its own id.
  Player rival(relay);
  ASSERT_EQ(rival.open(CoopRole::guest, "den"), std::nullopt);
  const auto old = rival.start(CoopRole::guest, saveNamed("coop-c-hana", "Hana"));
  ASSERT_TRUE(waitForWithDeletes([&] { return old->answered; }));
  ASSERT_TRUE(old->login) << old->error;
  EXPECT_EQ(old->login->characterId, QStringLiteral("coop-c-hana"));

  // What a guest registers is checked before it reaches the world.
  struct Bad {
    std::string id, name;
    std::size_t sheetPadding;
    std::string refusal;
  };
  const std::vector<Bad> bad = {
      {"bad id!", "Rex", 0, "Invalid character id"},
      {std::string(65, 'a'), "Rex", 0, "Invalid character id"},
      {"", "Rex", 0, "Invalid character id"},
      {"c-rex", "   ", 0, "Invalid character name"},
      {"c-rex", std::string(33, 'R'), 0, "Invalid character name"},
      {"c-rex", "Rex", 600'000, "Character sheet is too large"},
      // The name every other player would see passes the word filter, as on a server.
      {"c-rex", "Sir Shit", 0, "That name is not allowed. Choose another."},
      {"c-rex", "  f u c k  ", 0, "That name is not allowed. Choose another."},
  };
  Player checked(relay);
  ASSERT_EQ(checked.open(CoopRole::guest, "den"), std::nullopt);
  for (const Bad& b : bad) {
    CharacterSave save = saveNamed(b.id, b.name);
    if (b.sheetPadding > 0) save.world.storyFlags["padding"] = std::string(b.sheetPadding, 'x');
    const auto answer = checked.start(CoopRole::guest, save);
    ASSERT_TRUE(waitForWithDeletes([&] { return answer->answered; })) << b.refusal;
    EXPECT_FALSE(answer->login);
    EXPECT_EQ(answer->error, b.refusal) << b.id << " / " << b.name;
  }
  // One character a player: a second one is refused while the first is in.
  const auto first = checked.start(CoopRole::guest, saveNamed("c-rex", "  Rex "));
  ASSERT_TRUE(waitForWithDeletes([&] { return first->answered; }));
  ASSERT_TRUE(first->login) << first->error;
  const auto second = checked.start(CoopRole::guest, saveNamed("c-rex-2", "Rex Two"));
  ASSERT_TRUE(waitForWithDeletes([&] { return second->answered; }));
  EXPECT_EQ(second->error, "Another character is already registered for this player");
}

// The host leaves while its last save is still being written: the room is
// still there but the world is gone, and a guest who registers then is told
// so at once instead of waiting for a world that will not come.
TEST(CoopSession, AGuestWhoRegistersWhileTheHostLeavesIsToldTheWorldIsNotRunning) {
  LocalCoopRelay relay;
  Player host(relay), late(relay);
  ASSERT_EQ(host.open(CoopRole::host, "den"), std::nullopt);
  ASSERT_EQ(late.open(CoopRole::guest, "den"), std::nullopt);
  const auto hosted = host.start(CoopRole::host, saveNamed("c-hana", "Hana"));
  ASSERT_TRUE(hosted->login) << hosted->error;
  ASSERT_TRUE(host.connect(*hosted->login).ok());

  host.holdWrites = true;
  host.link.disconnect();
  bool left = false;
  host.coop.leave([&] { left = true; });
  ASSERT_TRUE(waitForWithDeletes([&] { return !host.held.empty(); })) << "the world's stop saves the host";
  EXPECT_FALSE(left);
  EXPECT_EQ(host.coop.hostedWorld(), nullptr);

  const auto refused = late.start(CoopRole::guest, saveNamed("c-gil", "Gil"));
  ASSERT_TRUE(waitForWithDeletes([&] { return refused->answered; }, 3000));
  EXPECT_FALSE(refused->login);
  EXPECT_EQ(refused->error, "The co-op world is not running");
  EXPECT_EQ(host.coop.pendingAccountRequests(), 0u) << "nothing waits for a world";

  host.holdWrites = false;
  for (auto& done : std::exchange(host.held, {})) done(std::nullopt);
  ASSERT_TRUE(waitForWithDeletes([&] { return left; }));
  EXPECT_FALSE(host.coop.active());
  bool lateLeft = false;
  late.coop.leave([&] { lateLeft = true; });
  EXPECT_TRUE(waitForWithDeletes([&] { return lateLeft; }));
}

// What a guest's hero holds in the host's world goes back into the save it
// chose: after the world hands it the host's potions for its own, the folder
// holds that one save with the new bag and no second copy of the old one.
TEST(CoopSession, AGuestsBagInTheHostsWorldIsWrittenIntoTheSaveItChoseAndNoCopyIsMade) {
  constexpr std::int64_t kRed = 290, kBlue = 291;
  LocalCoopRelay relay;
  FolderSaves saves;
  ASSERT_TRUE(saves.folder.isValid());
  Player host(relay), guest(relay);
  guest.store = &saves.repo;
  const CharacterSave gil = saveNamed("c-gil", "Gil");
  saves.put(gil);
  ASSERT_EQ(host.open(CoopRole::host, "den"), std::nullopt);
  ASSERT_EQ(guest.open(CoopRole::guest, "den"), std::nullopt);
  const auto hostStart = host.start(CoopRole::host, saveNamed("c-hana", "Hana"));
  ASSERT_TRUE(hostStart->login) << hostStart->error;
  const auto guestStart = guest.start(CoopRole::guest, gil);
  ASSERT_TRUE(waitForWithDeletes([&] { return guestStart->answered; }));
  ASSERT_TRUE(guestStart->login) << guestStart->error;
  ASSERT_TRUE(host.connect(*hostStart->login).ok());
  ASSERT_TRUE(guest.connect(*guestStart->login).ok()) << guest.link.lastError.value_or("");

  auto& world = host.coop.hostedWorld()->shard().shardWorld().world();
  sim::HeadlessActor* hers = world.actorState(*host.link.actorId);
  sim::HeadlessActor* his = world.actorState(*guest.link.actorId);
  ASSERT_TRUE(hers != nullptr && his != nullptr);
  const auto potions = [](std::int64_t classId, std::int64_t count, int seed) {
    sim::HeadlessInventoryEntry e = sim::HeadlessInventoryEntry::sample(seed);
    e = sim::HeadlessInventoryEntry{.itemInstanceId = e.itemInstanceId, .itemClassId = classId, .count = count};
    return e;
  };
  // The bags as a finished trade leaves them: his blue went to her, her three red to him.
  his->inventory = {potions(kRed, 3, 1), potions(kRed, 3, 2)};
  hers->inventory = {potions(kRed, 3, 3), potions(kBlue, 1, 4), potions(kBlue, 1, 5)};
  bool checked = false;
  guest.link.requestCheckpoint([&] { checked = true; });
  ASSERT_TRUE(waitForWithDeletes([&] { return checked && !guest.written.empty(); }));
  bool left = false;
  guest.coop.leave([&] { left = true; });
  ASSERT_TRUE(waitForWithDeletes([&] { return left; }));

  const std::vector<CharacterSave> onDisk = saves.list();
  ASSERT_EQ(onDisk.size(), 1u) << "one save for the guest, no co-op copy beside it";
  EXPECT_EQ(onDisk.front().id, "c-gil");
  EXPECT_EQ(countOfClass(onDisk.front().world, kRed), 6);
  EXPECT_EQ(countOfClass(onDisk.front().world, kBlue), 0);
}

// A host may send anything: a sheet for another character, one that is not
// an object or one of the wrong shape changes nothing in the guest's save;
// a sound one is written into it.
TEST(CoopSession, ASheetTheGuestRefusesLeavesItsSaveAsItWas) {
  LocalCoopRelay relay;
  FolderSaves saves;
  ASSERT_TRUE(saves.folder.isValid());
  std::unique_ptr<CoopRoom> room;
  relay.opener()(true, "raw", "local", "raw-den", [&](std::unique_ptr<CoopRoom> r, auto) { room = std::move(r); });
  ASSERT_TRUE(waitForWithDeletes([&] { return room != nullptr; }));
  std::vector<std::pair<std::string, sim::wire::Json>> got;
  room->onFrame = [&](const std::string& from, const sim::wire::Json& f) { got.emplace_back(from, f); };

  Player guest(relay);
  guest.store = &saves.repo;
  CharacterSave gil = saveNamed("c-gil", "Gil");
  gil.world.gold = 40;
  saves.put(gil);
  ASSERT_EQ(guest.open(CoopRole::guest, "raw-den"), std::nullopt);
  const auto started = guest.start(CoopRole::guest, gil);
  ASSERT_TRUE(waitForWithDeletes([&] { return !got.empty(); }));
  const sim::wire::Json ask = got.front().second["m"];
  EXPECT_EQ(ask.value("characterId", ""), "c-gil");
  room->send(got.front().first, {{"c", "a"},
                                 {"m", {{"op", "registered"}, {"rid", ask["rid"]}, {"token", "t-gil"},
                                        {"characterId", "c-gil"}, {"shardId", "coop"}}}});
  room->flush();
  ASSERT_TRUE(waitForWithDeletes([&] { return started->answered; }));
  ASSERT_TRUE(started->login) << started->error;

  sim::wire::Json sound = sim::wire::Json(worldSheetFromCharacterSave(gil));
  sound["gold"] = 999;
  sim::wire::Json misshapen = sound;
  misshapen["inventoryItemIds"] = "all of it";
  struct Bad {
    std::string why;
    sim::wire::Json message;
  };
  for (const Bad& bad : {Bad{"another character", {{"op", "sheet"}, {"characterId", "c-hana"}, {"sheet", sound}}},
                         Bad{"no object", {{"op", "sheet"}, {"characterId", "c-gil"}, {"sheet", "gold"}}},
                         Bad{"wrong shape", {{"op", "sheet"}, {"characterId", "c-gil"}, {"sheet", misshapen}}}}) {
    guest.written.clear();
    room->send(got.front().first, {{"c", "a"}, {"m", bad.message}});
    room->flush();
    waitForWithDeletes([] { return false; }, 150);
    EXPECT_TRUE(guest.written.empty()) << bad.why;
    const auto onDisk = saves.list();
    ASSERT_EQ(onDisk.size(), 1u) << bad.why;
    EXPECT_EQ(onDisk.front().world.gold, 40) << bad.why;
  }
  room->send(got.front().first, {{"c", "a"}, {"m", {{"op", "sheet"}, {"characterId", "c-gil"}, {"sheet", sound}}}});
  room->flush();
  ASSERT_TRUE(waitForWithDeletes([&] {
    const auto onDisk = saves.list();
    return onDisk.size() == 1 && onDisk.front().world.gold == 999;
  }));
  bool left = false;
  guest.coop.leave([&] { left = true; });
  EXPECT_TRUE(waitForWithDeletes([&] { return left; }));
  room->close();
}

// A guest's client speaking the room's channels by hand: simulation traffic
// before registering is refused as fatal; after it, a newer tunnel replaces
// an older one, whose later frames are dropped.
TEST(CoopSession, TheHostAnswersOnlyRegisteredGuestsAndOnlyTheirNewestTunnel) {
  LocalCoopRelay relay;
  Player host(relay);
  ASSERT_EQ(host.open(CoopRole::host, "den"), std::nullopt);
  ASSERT_TRUE(host.start(CoopRole::host, saveNamed("c-hana", "Hana"))->login);

  std::unique_ptr<CoopRoom> room;
  relay.opener()(false, "raw", "local", "den", [&](std::unique_ptr<CoopRoom> r, auto) { room = std::move(r); });
  ASSERT_TRUE(waitForWithDeletes([&] { return room != nullptr; }));
  std::vector<sim::wire::Json> got;
  room->onFrame = [&](const std::string&, const sim::wire::Json& frame) { got.push_back(frame); };
  const std::string hostId = *room->hostPeerId();
  const auto hello = [](const std::string& token) {
    return sim::wire::Json{{"t", "sim_hello"},  {"clientSimVersion", 1}, {"name", "Raw"},
                           {"shardId", "coop"}, {"token", token},        {"characterId", "c-raw"}};
  };
  const auto framesOn = [&](std::int64_t key, const std::string& type) {
    int n = 0;
    for (const auto& f : got) {
      if (f.value("c", "") == "s" && f.value("k", -1) == key && f["m"].value("t", "") == type) ++n;
    }
    return n;
  };

  // Before the host's world exists, what a guest writes waits, within a bound.
  Player early(relay);
  ASSERT_EQ(early.open(CoopRole::host, "early"), std::nullopt);
  std::unique_ptr<CoopRoom> flood;
  relay.opener()(false, "raw", "local", "early", [&](std::unique_ptr<CoopRoom> r, auto) { flood = std::move(r); });
  ASSERT_TRUE(waitForWithDeletes([&] { return flood != nullptr; }));
  for (int i = 0; i < 500; ++i) {
    flood->send(*flood->hostPeerId(), {{"c", "a"}, {"m", {{"op", "register"}, {"rid", i}}}});
  }
  waitForWithDeletes([] { return false; }, 200);
  EXPECT_EQ(early.coop.pendingAccountRequests(), CoopSession::kMaxPendingAccountRequests);
  flood->close();

  room->send(hostId, {{"c", "s"}, {"k", 1}, {"m", hello("forged")}});
  ASSERT_TRUE(waitForWithDeletes([&] { return framesOn(1, "sim_error") == 1; }));
  for (const auto& f : got) {
    if (f["m"].value("t", "") == "sim_error") {
      EXPECT_EQ(f["m"]["message"], "Register with the host first");
      EXPECT_EQ(f["m"]["fatal"], true);
    }
  }

  room->send(hostId, {{"c", "a"},
                      {"m",
                       {{"op", "register"},
                        {"rid", 7},
                        {"characterId", "c-raw"},
                        {"name", "Raw"},
                        {"sheet", sim::wire::Json::object()}}}});
  std::string token;
  ASSERT_TRUE(waitForWithDeletes([&] {
    for (const auto& f : got) {
      if (f.value("c", "") == "a" && f["m"].value("op", "") == "registered") token = f["m"].value("token", "");
    }
    return !token.empty();
  }));
  room->send(hostId, {{"c", "s"}, {"k", 3}, {"m", hello(token)}});
  ASSERT_TRUE(waitForWithDeletes([&] { return framesOn(3, "sim_welcome") == 1; }));
  // Frames of an older key are a stale tunnel's: nothing answers them.
  room->send(hostId, {{"c", "s"}, {"k", 2}, {"m", hello(token)}});
  waitForWithDeletes([] { return false; }, 200);
  EXPECT_EQ(framesOn(2, "sim_welcome") + framesOn(2, "sim_error"), 0);
  // A registration without a sheet is refused, with its request id echoed.
  room->send(hostId, {{"c", "a"}, {"m", {{"op", "register"}, {"rid", "r-9"}, {"characterId", "c-other"}}}});
  ASSERT_TRUE(waitForWithDeletes([&] {
    for (const auto& f : got) {
      if (f.value("c", "") == "a" && f["m"].contains("rid") && f["m"]["rid"] == "r-9") {
        return f["m"].value("op", "") == "rejected" && f["m"].value("message", "") == "Missing character sheet";
      }
    }
    return false;
  }));
  room->close();
}

// A guest whose room connection goes while the host stays reopens the room,
// resumes its character with the token the host kept for it and plays on
// with the same link; a resume with any other token is refused.
TEST(CoopSession, AGuestThatLostItsRoomResumesWithItsTokenAndAWrongTokenIsRefused) {
  LocalCoopRelay relay;
  Player host(relay), guest(relay);
  ASSERT_EQ(host.open(CoopRole::host, "den"), std::nullopt);
  const auto hostStart = host.start(CoopRole::host, saveNamed("c-hana", "Hana"));
  ASSERT_TRUE(hostStart->login) << hostStart->error;
  ASSERT_TRUE(host.connect(*hostStart->login).ok());
  ASSERT_EQ(guest.open(CoopRole::guest, "den"), std::nullopt);
  const auto guestStart = guest.start(CoopRole::guest, saveNamed("c-gil", "Gil"));
  ASSERT_TRUE(waitForWithDeletes([&] { return guestStart->answered; }));
  ASSERT_TRUE(guestStart->login) << guestStart->error;
  ASSERT_TRUE(guest.connect(*guestStart->login).ok()) << guest.link.lastError.value_or("");
  const auto actor = guest.link.actorId;
  ASSERT_TRUE(actor);

  relay.dropGuests("den", "Lost the co-op relay");
  ASSERT_TRUE(waitForWithDeletes([&] { return guest.coop.lastError() == "Lost the co-op relay"; }, 5000));
  EXPECT_EQ(guest.coop.role(), CoopRole::guest);
  // The link's own recovery calls the connector again: the room reopens, the
  // character resumes, and the old token says hello on a new tunnel.
  ASSERT_TRUE(waitForWithDeletes([&] { return guest.link.isConnected() && !guest.link.recovering; }, 10000))
      << guest.link.lastError.value_or("");
  EXPECT_TRUE(guest.coop.roomOnline());
  EXPECT_EQ(guest.link.actorId, actor);
  EXPECT_EQ(host.coop.hostedWorld()->playerCount(), 2u);
  bool checked = false;
  guest.written.clear();
  guest.link.requestCheckpoint([&] { checked = true; });
  ASSERT_TRUE(waitForWithDeletes([&] { return checked && !guest.written.empty(); }));
  EXPECT_EQ(guest.written.back().id, "c-gil");

  // By hand: a guest registers, loses its room, and comes back through a new one.
  const auto rawRoom = [&relay] {
    std::unique_ptr<CoopRoom> room;
    relay.opener()(false, "raw", "local", "den", [&](std::unique_ptr<CoopRoom> r, auto) { room = std::move(r); });
    EXPECT_TRUE(waitForWithDeletes([&] { return room != nullptr; }));
    return room;
  };
  const auto registerFrame = [](int rid, const std::string& id, std::optional<std::string> token) {
    sim::wire::Json m{{"op", "register"}, {"rid", rid}, {"characterId", id}, {"name", "Raw"},
                      {"sheet", sim::wire::Json::object()}};
    if (token) {
      m["resume"] = true;
      m["token"] = *token;
    }
    return sim::wire::Json{{"c", "a"}, {"m", m}};
  };
  std::vector<sim::wire::Json> got;
  const auto answerTo = [&got](int rid) -> std::optional<sim::wire::Json> {
    for (const auto& f : got) {
      if (f.value("c", "") == "a" && f["m"].value("rid", -1) == rid) return f["m"];
    }
    return std::nullopt;
  };
  auto first = rawRoom();
  first->onFrame = [&](const std::string&, const sim::wire::Json& f) { got.push_back(f); };
  first->send(*first->hostPeerId(), registerFrame(1, "c-raw", std::nullopt));
  ASSERT_TRUE(waitForWithDeletes([&] { return answerTo(1).has_value(); }));
  const std::string token = answerTo(1)->value("token", "");
  ASSERT_FALSE(token.empty());
  first->close();
  waitForWithDeletes([] { return false; }, 100);

  auto second = rawRoom();
  second->onFrame = [&](const std::string&, const sim::wire::Json& f) { got.push_back(f); };
  struct Resume {
    int rid;
    std::string id;
    std::string token;
  };
  for (const Resume& r : {Resume{2, "c-raw", "coop-00000000000000000000000000000000"}, Resume{3, "c-raw", ""},
                          Resume{4, "c-never", token}}) {
    second->send(*second->hostPeerId(), registerFrame(r.rid, r.id, r.token));
    ASSERT_TRUE(waitForWithDeletes([&] { return answerTo(r.rid).has_value(); })) << r.rid;
    EXPECT_EQ(answerTo(r.rid)->value("op", ""), "rejected") << r.rid;
    EXPECT_EQ(answerTo(r.rid)->value("message", ""), "This co-op login is no longer valid") << r.rid;
  }
  second->send(*second->hostPeerId(), registerFrame(5, "c-raw", token));
  ASSERT_TRUE(waitForWithDeletes([&] { return answerTo(5).has_value(); }));
  EXPECT_EQ(answerTo(5)->value("op", ""), "registered");
  EXPECT_EQ(answerTo(5)->value("token", ""), token);
  second->send(*second->hostPeerId(),
               {{"c", "s"},
                {"k", 1},
                {"m",
                 {{"t", "sim_hello"},
                  {"clientSimVersion", 1},
                  {"name", "Raw"},
                  {"shardId", "coop"},
                  {"token", token},
                  {"characterId", "c-raw"}}}});
  ASSERT_TRUE(waitForWithDeletes([&] {
    for (const auto& f : got) {
      if (f.value("c", "") == "s" && f.value("k", -1) == 1 && f["m"].value("t", "") == "sim_welcome") return true;
    }
    return false;
  }));
  second->close();

  guest.link.disconnect();
  host.link.disconnect();
  bool left = false;
  host.coop.leave([&] { left = true; });
  EXPECT_TRUE(waitForWithDeletes([&] { return left; }));
}

// The running shell: solo play's "Host co-op" opens a room, closes the game
// and enters the co-op world with the same character; leaving that world
// returns to a reloaded list with the co-op session left, and the save on
// the device holds what the world saved.
// A new hero, Ada, made and played solo from the welcome page's button,
// until its game has booted with the world's widget and the co-op button.
struct SoloStart {
  std::optional<CharacterSave> created;
  CharacterSelectPage* page = nullptr;
  GameView* solo = nullptr;
};

void playNewSoloHero(ClientShell& shell, QWidget& root, SoloStart& start) {
  auto& [created, page, solo] = start;
  shell.saves().createSave(CreateCharacterDraft{.name = "Ada"},
                           [&](std::optional<CharacterSave> s, auto) { created = std::move(s); });
  ASSERT_TRUE(waitForWithDeletes([&] { return created.has_value(); }));
  root.findChild<UiButton*>(QStringLiteral("welcome-solo-button"))->click();
  ASSERT_TRUE(waitForWithDeletes([&] {
    page = root.findChild<CharacterSelectPage*>(QStringLiteral("character-select-page"));
    return page != nullptr && !page->state().loadingList() && !page->state().saves().empty();
  }));
  page->state().play(page->state().saves()[0]);
  ASSERT_TRUE(waitForWithDeletes([&] {
    solo = root.findChild<GameView*>(QStringLiteral("game-view"));
    // The co-op button comes with the world's widget, on the boot's last turn.
    return solo != nullptr && solo->booted() && solo->heroControls() != nullptr &&
           solo->findChild<QWidget*>(QStringLiteral("game-widget")) != nullptr;
  }));
}

TEST(CoopEntry, HostingFromSoloPlayEntersTheCoopWorldWithTheSameCharacterAndReturnsToTheList) {
  auto shell = std::make_unique<ClientShell>(ShellOptions{.dataFolder = dataFolder(),
                                                          .preferences = std::make_unique<MemoryPreferences>(),
                                                          .secureStorage = std::make_unique<MemorySecureStorage>()});
  shell->start();
  SimSession link;
  link.publicOrigin = [] { return std::optional<QUrl>(); };
  OnlineFlow online(*shell, link, std::nullopt);
  LocalCoopRelay relay;
  const std::unique_ptr<CoopSession> coop = makeCoopSession(*shell, relay.opener());
  installCoopEntry(*shell, online, *coop);
  auto root = shell->makeRootView();
  root->resize(1280, 720);
  root->show();

  SoloStart start;
  playNewSoloHero(*shell, *root, start);
  if (::testing::Test::HasFatalFailure()) return;
  auto& [created, page, solo] = start;
  EXPECT_EQ(solo->remote(), nullptr);
  auto* host = solo->findChild<QPushButton*>(QStringLiteral("game-coop-host-button"));
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(host->isVisible());
  host->click();

  // The solo game closes and the online game view opens over the hosted world.
  GameView* coopGame = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] {
    coopGame = root->findChild<GameView*>(QStringLiteral("online-world-view"));
    return coopGame != nullptr && coopGame->remote() != nullptr && coopGame->booted() &&
           coopGame->heroControls() != nullptr;
  })) << page->state().actionError().value_or("no error")
      << " / " << coop->lastError().value_or("-") << " / "
      << (coopGame != nullptr ? coopGame->bootText().toStdString() : std::string("no game view"));
  EXPECT_EQ(coop->role(), CoopRole::host);
  EXPECT_TRUE(page->state().busy());  // the list rests until the co-op entry ends
  ASSERT_NE(coop->hostedWorld(), nullptr);
  EXPECT_EQ(coop->hostedWorld()->playerCount(), 1u);
  EXPECT_TRUE(link.isConnected());
  EXPECT_TRUE(shell->serverPlay().online());
  ASSERT_TRUE(shell->saveSession().currentSave);
  EXPECT_EQ(shell->saveSession().currentSave->id, created->id);
  // The co-op world has no co-op button of its own.
  auto* again = coopGame->findChild<QPushButton*>(QStringLiteral("game-coop-host-button"));
  EXPECT_TRUE(again == nullptr || !again->isVisible());

  coopGame->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
  ASSERT_TRUE(waitForWithDeletes([&] { return !coop->active() && !link.isConnected(); }));
  EXPECT_FALSE(shell->serverPlay().online());
  ASSERT_TRUE(waitForWithDeletes([&] {
    page = root->findChild<CharacterSelectPage*>(QStringLiteral("character-select-page"));
    return page != nullptr && page->isVisible() && !page->state().loadingList();
  }));
  EXPECT_FALSE(page->state().actionError().has_value());
  EXPECT_FALSE(page->state().busy());
  ASSERT_EQ(page->state().saves().size(), 1u);
  EXPECT_EQ(page->state().saves()[0].id, created->id);
  EXPECT_EQ(page->state().saves()[0].name, "Ada");
}

// In a world of one's own the social panel ranks this device's characters
// and its Events tab mutes or shows the coming night reign.
TEST(CoopEntry, TheSoloSocialPanelRanksThisDevicesCharactersAndMutesTheNightReign) {
  auto shell = std::make_unique<ClientShell>(ShellOptions{.dataFolder = dataFolder(),
                                                          .preferences = std::make_unique<MemoryPreferences>(),
                                                          .secureStorage = std::make_unique<MemorySecureStorage>()});
  shell->start();
  SimSession link;
  link.publicOrigin = [] { return std::optional<QUrl>(); };
  OnlineFlow online(*shell, link, std::nullopt);
  LocalCoopRelay relay;
  const std::unique_ptr<CoopSession> coop = makeCoopSession(*shell, relay.opener());
  installCoopEntry(*shell, online, *coop);
  auto root = shell->makeRootView();
  root->resize(1280, 720);
  root->show();
  SoloStart start;
  playNewSoloHero(*shell, *root, start);
  if (::testing::Test::HasFatalFailure()) return;
  GameView* solo = start.solo;
  auto* players = solo->findChild<QPushButton*>(QStringLiteral("top-bar-players"));
  ASSERT_NE(players, nullptr);
  players->click();
  QWidget* panel = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] {
    panel = solo->findChild<QWidget*>(QStringLiteral("social-panel"));
    return panel != nullptr && panel->isVisible();
  }));
  panel->findChild<QPushButton*>(QStringLiteral("social-tab-leaderboard"))->click();
  ASSERT_TRUE(waitForWithDeletes([&] {
    const auto* row = panel->findChild<QWidget*>(QStringLiteral("leaderboard-row-1"));
    return row != nullptr && row->isVisible();
  })) << "the device's board lists its one character";
  const auto* device = panel->findChild<QAbstractButton*>(QStringLiteral("leaderboard-source-device"));
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->isChecked());

  panel->findChild<QPushButton*>(QStringLiteral("social-tab-events"))->click();
  auto* mute = panel->findChild<QAbstractButton*>(QStringLiteral("global-events-night-reign-mute"));
  ASSERT_NE(mute, nullptr);
  ASSERT_TRUE(waitForWithDeletes([&] { return mute->isVisible(); }));
  EXPECT_FALSE(shell->eventMutes().isHidden("night_reign"));
  mute->click();
  EXPECT_TRUE(shell->eventMutes().isHidden("night_reign")) << "the coming night reign is muted";
}

// "Host co-op" with nobody signed in: the relay refuses the room, so the
// sign-in opens over the game; closed, nothing more happens; signed in, the
// room is asked for again and the co-op world follows.
TEST(CoopEntry, HostingWithNobodySignedInOpensTheSignInAndGoesOnOnceSignedIn) {
  auto shell = std::make_unique<ClientShell>(ShellOptions{.dataFolder = dataFolder(),
                                                          .preferences = std::make_unique<MemoryPreferences>(),
                                                          .secureStorage = std::make_unique<MemorySecureStorage>()});
  shell->start();
  SimSession link;
  link.publicOrigin = [] { return std::optional<QUrl>(); };
  OnlineFlow online(*shell, link, std::nullopt);
  LocalCoopRelay relay;
  bool signedIn = false;
  int asked = 0;
  CoopRoomOpener local = relay.opener();
  const std::unique_ptr<CoopSession> coop = makeCoopSession(
      *shell, [&, local](bool isHost, const std::string& name, const std::string& at, const std::string& code,
                         std::function<void(std::unique_ptr<CoopRoom>, std::optional<std::string>)> done) {
        ++asked;
        if (!signedIn) return done(nullptr, std::string(kCoopSignInRefusal));
        local(isHost, name, at, code, std::move(done));
      });
  installCoopEntry(*shell, online, *coop);
  shell->accountAccess = AccountAccess{.ready = [](std::function<void()> done) { done(); },
                                       .signedIn = [&] { return signedIn; },
                                       .logout = [](std::function<void()> done) { done(); },
                                       .authServices = [] { return AuthPageServices{}; }};
  auto root = shell->makeRootView();
  root->resize(1280, 720);
  root->show();
  SoloStart start;
  playNewSoloHero(*shell, *root, start);
  if (::testing::Test::HasFatalFailure()) return;
  GameView* solo = start.solo;
  auto* host = solo->findChild<QPushButton*>(QStringLiteral("game-coop-host-button"));
  ASSERT_NE(host, nullptr);
  const auto signInDialog = [&] { return solo->findChild<QDialog*>(QStringLiteral("account-sign-in-dialog")); };

  host->click();
  ASSERT_TRUE(waitForWithDeletes([&] { return signInDialog() != nullptr && signInDialog()->isVisible(); }));
  EXPECT_EQ(asked, 1);
  // Closed without signing in: the game stays, and no second room is asked for.
  signInDialog()->findChild<QAbstractButton*>(QStringLiteral("account-sign-in-close"))->click();
  ASSERT_TRUE(waitForWithDeletes([&] { return signInDialog() == nullptr; }));
  (void)testsupport::waitFor([] { return false; }, 300);  // what the close might still set off
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(root->findChild<GameView*>(QStringLiteral("online-world-view")), nullptr);
  EXPECT_FALSE(coop->active());

  host->click();
  ASSERT_TRUE(waitForWithDeletes([&] { return signInDialog() != nullptr && signInDialog()->isVisible(); }));
  signedIn = true;
  signInDialog()->done(QDialog::Accepted);
  GameView* coopGame = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] {
    coopGame = root->findChild<GameView*>(QStringLiteral("online-world-view"));
    return coopGame != nullptr && coopGame->booted();
  })) << coop->lastError().value_or("-");
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(coop->role(), CoopRole::host);
  coopGame->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
  ASSERT_TRUE(waitForWithDeletes([&] { return !coop->active() && !link.isConnected(); }));
}

// The room was opened with the account's token: when the account's session
// ends, a room the player waits in goes with it, as does a world being
// played (that one also through the link), and the save session is cleared
// once the room's saves are written.
TEST(CoopEntry, TheEndOfTheAccountsSessionLeavesTheCoopRoom) {
  auto shell = std::make_unique<ClientShell>(ShellOptions{.dataFolder = dataFolder(),
                                                          .preferences = std::make_unique<MemoryPreferences>(),
                                                          .secureStorage = std::make_unique<MemorySecureStorage>()});
  shell->start();
  SimSession link;
  link.publicOrigin = [] { return std::optional<QUrl>(); };
  OnlineFlow online(*shell, link, std::nullopt);
  LocalCoopRelay relay;
  const std::unique_ptr<CoopSession> coop = makeCoopSession(*shell, relay.opener());
  installCoopEntry(*shell, online, *coop);

  std::optional<std::optional<std::string>> opened;
  coop->openRoom("Hana", "local", CoopRole::host, "den", [&](auto e) { opened = e; });
  ASSERT_TRUE(waitForWithDeletes([&] { return opened.has_value(); }));
  ASSERT_FALSE(*opened) << **opened;
  ASSERT_TRUE(coop->active());
  shell->saveSession().currentSave = CharacterSave::createNew("Hana", {}, {}, utcNow());

  online.account().handleAuthRevoked();
  ASSERT_TRUE(waitForWithDeletes([&] { return !coop->active(); }));
  EXPECT_FALSE(coop->role().has_value());
  EXPECT_TRUE(coop->roomCode().empty());
  ASSERT_TRUE(waitForWithDeletes([&] { return !shell->saveSession().currentSave.has_value(); }));
  online.setCoopSession(nullptr);
}

// What the hosted world must take over from the solo game and give back.
struct HeroState {
  std::int64_t floor = 0, tileX = 0, tileY = 0, hp = 0, maxHp = 0, mana = 0, maxMana = 0, experience = 0, gold = 0;
  std::size_t bagRows = 0, gearSlots = 0;
};

HeroState stateOf(const sim::HeadlessActor& a) {
  return {.floor = a.floorId,
          .tileX = a.tileX(),
          .tileY = a.tileY(),
          .hp = a.hp,
          .maxHp = a.maxHp,
          .mana = a.mana,
          .maxMana = a.maxMana,
          .experience = a.experience,
          .gold = a.gold,
          .bagRows = a.inventory.size(),
          .gearSlots = a.equipment.size()};
}

// Holds an arrow on the world's widget as a player does, until the hero has
// left its tile or the time is up; answers whether it moved.
bool walkWithKey(GameView& game, Qt::Key key) {
  QWidget* world = game.findChild<QWidget*>(QStringLiteral("game-widget"));
  if (world == nullptr || game.worldRoot() == nullptr) return false;
  const sim::HeadlessActor* hero = game.worldRoot()->solo().hero();
  if (hero == nullptr) return false;
  const std::pair<std::int64_t, std::int64_t> from{hero->tileX(), hero->tileY()};
  world->setFocus();
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(world, &down);
  const bool moved = waitForWithDeletes(
      [&] {
        const sim::HeadlessActor* now = game.worldRoot()->solo().hero();
        return now != nullptr && std::pair{now->tileX(), now->tileY()} != from;
      },
      3000);
  waitForWithDeletes([] { return false; }, 300);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(world, &up);
  return moved;
}

// Waits until the hero has stood on one tile for a while.
void waitUntilStill(GameView& game) {
  std::pair<std::int64_t, std::int64_t> last{-1, -1};
  int still = 0;
  waitForWithDeletes(
      [&] {
        const sim::HeadlessActor* hero = game.worldRoot()->solo().hero();
        if (hero == nullptr) return false;
        const std::pair now{hero->tileX(), hero->tileY()};
        still = now == last ? still + 1 : 0;
        last = now;
        return still > 20;
      },
      5000);
}

// A wounded hero walks a little in solo play and hosts: the hosted world has
// it where it stood with what it had, draws it over the whole window as solo
// play does, and what it does there (a walk) is in its save once it leaves.
// Leaving by the game's button, or closing the window as the program ends
// (the window goes, then the co-op session, as in the program's own order).
void hostWalkAndGo(bool closeWindow) {
  auto shell = std::make_unique<ClientShell>(ShellOptions{.dataFolder = dataFolder(),
                                                          .preferences = std::make_unique<MemoryPreferences>(),
                                                          .secureStorage = std::make_unique<MemorySecureStorage>()});
  shell->start();
  SimSession link;
  link.publicOrigin = [] { return std::optional<QUrl>(); };
  OnlineFlow online(*shell, link, std::nullopt);
  LocalCoopRelay relay;
  std::unique_ptr<CoopSession> coop = makeCoopSession(*shell, relay.opener());
  installCoopEntry(*shell, online, *coop);
  auto root = shell->makeRootView();
  root->resize(1280, 720);
  root->show();

  SoloStart start;
  playNewSoloHero(*shell, *root, start);
  if (::testing::Test::HasFatalFailure()) return;
  auto& [created, page, solo] = start;

  // The hero is hurt and has spent mana, then walks off its tile by the keys.
  sim::HeadlessActor* soloHero = solo->soloWorld()->world().actorState(kLocalActorId);
  ASSERT_NE(soloHero, nullptr);
  soloHero->hp = soloHero->maxHp / 2;
  soloHero->mana = soloHero->maxMana / 3;
  const HeroState born = stateOf(*soloHero);
  bool walked = false;
  // Away from the home's stone, which a world never lets a player stand on.
  for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right}) {
    if ((walked = walkWithKey(*solo, key))) break;
  }
  ASSERT_TRUE(walked) << "the solo hero could not walk off its tile";
  waitUntilStill(*solo);
  const HeroState before = stateOf(*soloHero);
  ASSERT_TRUE(before.tileX != born.tileX || before.tileY != born.tileY);
  const engine::Rect soloWindow = solo->worldRoot()->worldWindow();
  const double soloZoom = solo->worldRoot()->baseViewZoom();
  const QRect soloStage = solo->findChild<QWidget*>(QStringLiteral("game-widget"))->geometry();

  solo->findChild<QPushButton*>(QStringLiteral("game-coop-host-button"))->click();
  GameView* coopGame = nullptr;
  ASSERT_TRUE(waitForWithDeletes([&] {
    coopGame = root->findChild<GameView*>(QStringLiteral("online-world-view"));
    return coopGame != nullptr && coopGame->booted() && coopGame->heroControls() != nullptr &&
           coopGame->worldRoot()->solo().hero() != nullptr &&
           coopGame->findChild<QWidget*>(QStringLiteral("game-widget")) != nullptr;
  })) << coop->lastError().value_or("-");
  const HeroState hosted = stateOf(*coopGame->worldRoot()->solo().hero());
  // Life and mana may have come back a little by the world's own regeneration since.
  const std::int64_t regenSlack = std::max<std::int64_t>(3, before.maxHp / 20);
  struct Field {
    const char* name;
    std::int64_t solo, coop, slack;
  };
  const Field fields[] = {
      {"floor", before.floor, hosted.floor, 0},
      {"tile x", before.tileX, hosted.tileX, 0},
      {"tile y", before.tileY, hosted.tileY, 0},
      {"max life", before.maxHp, hosted.maxHp, 0},
      {"max mana", before.maxMana, hosted.maxMana, 0},
      {"life", before.hp, hosted.hp, regenSlack},
      {"mana", before.mana, hosted.mana, regenSlack},
      {"experience", before.experience, hosted.experience, 0},
      {"gold", before.gold, hosted.gold, 0},
      {"bag rows", static_cast<std::int64_t>(before.bagRows), static_cast<std::int64_t>(hosted.bagRows), 0},
      {"gear slots", static_cast<std::int64_t>(before.gearSlots), static_cast<std::int64_t>(hosted.gearSlots), 0},
  };
  for (const Field& f : fields) {
    EXPECT_GE(f.coop, f.solo) << f.name;
    EXPECT_LE(f.coop, f.solo + f.slack) << f.name;
  }

  // The same window shows the hosted world over all of it, at the solo zoom.
  const engine::Rect coopWindow = coopGame->worldRoot()->worldWindow();
  EXPECT_EQ(coopWindow.left, soloWindow.left);
  EXPECT_EQ(coopWindow.top, soloWindow.top);
  EXPECT_EQ(coopWindow.right, soloWindow.right);
  EXPECT_EQ(coopWindow.bottom, soloWindow.bottom);
  EXPECT_EQ(coopGame->worldRoot()->baseViewZoom(), soloZoom);
  EXPECT_EQ(coopGame->findChild<QWidget*>(QStringLiteral("game-widget"))->geometry(), soloStage);

  // A walk in the hosted world, then the way out: the save has the new place.
  bool walkedThere = false;
  for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down}) {
    if ((walkedThere = walkWithKey(*coopGame, key))) break;
  }
  ASSERT_TRUE(walkedThere) << "the hosted hero could not walk off its tile";
  waitUntilStill(*coopGame);
  const HeroState there = stateOf(*coopGame->worldRoot()->solo().hero());
  ASSERT_TRUE(there.tileX != before.tileX || there.tileY != before.tileY);
  if (closeWindow) {
    root->close();
    root.reset();
    coop.reset();
  } else {
    coopGame->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
    ASSERT_TRUE(waitForWithDeletes([&] { return !coop->active() && !link.isConnected(); }));
  }
  std::optional<SaveListing> listing;
  shell->saves().listSaves([&](std::optional<SaveListing> l, SaveError) { listing = std::move(l); });
  ASSERT_TRUE(waitForWithDeletes([&] { return listing.has_value(); }));
  const auto kept = std::find_if(listing->saves.begin(), listing->saves.end(),
                                 [&](const CharacterSave& s) { return s.id == created->id; });
  ASSERT_NE(kept, listing->saves.end());
  EXPECT_EQ(kept->world.floorId, there.floor);
  EXPECT_EQ(kept->world.gridX, there.tileX);
  EXPECT_EQ(kept->world.gridY, there.tileY);
  EXPECT_GE(kept->world.hitPoints, there.hp);
  EXPECT_LE(kept->world.hitPoints, there.hp + regenSlack);
}

TEST(CoopEntry, TheHostsHeroGoesOnFromTheSoloGameAndComesBackWithWhatItDidThere) {
  struct WayOut {
    const char* name;
    bool closeWindow;
  };
  for (const WayOut& way : {WayOut{"the leave button", false}, WayOut{"closing the window", true}}) {
    SCOPED_TRACE(way.name);
    hostWalkAndGo(way.closeWindow);
  }
}

// One program with its shell, link, online flow and co-op session.
struct Program {
  explicit Program(LocalCoopRelay& relay)
      : shell(std::make_unique<ClientShell>(ShellOptions{.dataFolder = dataFolder(),
                                                         .preferences = std::make_unique<MemoryPreferences>(),
                                                         .secureStorage = std::make_unique<MemorySecureStorage>()})) {
    shell->start();
    link.publicOrigin = [] { return std::optional<QUrl>(); };
    online = std::make_unique<OnlineFlow>(*shell, link, std::nullopt);
    coop = makeCoopSession(*shell, relay.opener());
    installCoopEntry(*shell, *online, *coop);
    root = shell->makeRootView();
    root->resize(960, 540);
    root->show();
  }
  ~Program() {
    root.reset();
    coop.reset();
    online.reset();
    shell.reset();
  }
  std::unique_ptr<ClientShell> shell;
  SimSession link;
  std::unique_ptr<OnlineFlow> online;
  std::unique_ptr<CoopSession> coop;
  std::unique_ptr<RootView> root;
};

// The host and a guest, each in a program of its own within this process:
// both enter through the character list's co-op entry and play in the host's
// world; when the host leaves, the guest is back on its list with the line.
// A host and a guest in the room "den", each entered into the host's world
// from its character list, and how each one's play ended once it has.
struct PlayingTogether {
  std::optional<std::optional<std::string>> hostDone, guestDone;
  GameView* hostView = nullptr;
  GameView* guestView = nullptr;
};

void enterTogether(Program& host, Program& guest, PlayingTogether& play) {
  std::optional<std::optional<std::string>> opened;
  host.coop->openRoom("Hana", "local", CoopRole::host, "den", [&](auto e) { opened = e; });
  ASSERT_TRUE(waitForWithDeletes([&] { return opened.has_value(); }));
  ASSERT_EQ(*opened, std::nullopt);
  opened.reset();
  guest.coop->openRoom("Gil", "local", CoopRole::guest, "den", [&](auto e) { opened = e; });
  ASSERT_TRUE(waitForWithDeletes([&] { return opened.has_value(); }));
  ASSERT_EQ(*opened, std::nullopt);

  host.shell->enterCoopWorld(*host.root, saveNamed("c-hana", "Hana"), CoopRole::host,
                             [&play](auto e) { play.hostDone = e; });
  ASSERT_TRUE(waitForWithDeletes([&] {
    play.hostView = host.root->findChild<GameView*>(QStringLiteral("online-world-view"));
    return play.hostView != nullptr && play.hostView->booted();
  }));
  guest.shell->enterCoopWorld(*guest.root, saveNamed("c-gil", "Gil"), CoopRole::guest,
                              [&play](auto e) { play.guestDone = e; });
  ASSERT_TRUE(waitForWithDeletes([&] {
    play.guestView = guest.root->findChild<GameView*>(QStringLiteral("online-world-view"));
    return play.guestView != nullptr && play.guestView->booted();
  }));
}

// The two programs, playing together from the start of each test.
class CoopWorldOfTwo : public ::testing::Test {
 protected:
  void SetUp() override { enterTogether(host, guest, play); }

  LocalCoopRelay relay;
  Program host{relay};
  Program guest{relay};
  PlayingTogether play;
};

TEST_F(CoopWorldOfTwo, AGuestPlaysInTheHostsWorldAndReturnsWithTheLineWhenTheHostLeaves) {
  auto& [hostDone, guestDone, hostView, guestView] = play;
  EXPECT_TRUE(guest.link.isConnected());
  EXPECT_TRUE(guest.shell->serverPlay().online());
  ASSERT_NE(host.coop->hostedWorld(), nullptr);
  EXPECT_EQ(host.coop->hostedWorld()->playerCount(), 2u);

  host.root->findChild<GameView*>(QStringLiteral("online-world-view"))
      ->findChild<QPushButton*>(QStringLiteral("game-leave-button"))
      ->click();
  ASSERT_TRUE(waitForWithDeletes([&] { return hostDone.has_value() && guestDone.has_value(); }));
  EXPECT_EQ(*hostDone, std::nullopt);
  EXPECT_EQ(*guestDone, std::optional<std::string>("Disconnected from the co-op world: Host left the co-op world"));
  EXPECT_FALSE(host.coop->active());
  EXPECT_FALSE(guest.coop->active());
  EXPECT_FALSE(guest.shell->serverPlay().online());
  EXPECT_EQ(guest.root->findChild<GameView*>(QStringLiteral("online-world-view")), nullptr);
}

// What a guest earns in the host's world reaches its own game once: the
// experience of a monster it kills and the coins it picks up come to its
// client with the world's events, as they come from any server, so its hero
// shows what the world gave it and no more.
TEST_F(CoopWorldOfTwo, AGuestsKillAndPickupReachItsOwnHeroOnce) {
  auto& [hostDone, guestDone, hostView, guestView] = play;
  ASSERT_TRUE(waitForWithDeletes([&] { return guestView->worldRoot()->solo().hero() != nullptr; }));
  ASSERT_TRUE(guest.link.actorId.has_value());
  ASSERT_NE(host.coop->hostedWorld(), nullptr);
  sim::HeadlessDungeonState& world = host.coop->hostedWorld()->shard().shardWorld().world();
  sim::HeadlessActor* gil = world.actorState(*guest.link.actorId);
  ASSERT_NE(gil, nullptr);
  const auto seen = [&] { return guestView->worldRoot()->solo().hero(); };

  // Out of the ward onto open ground, a weak monster beside him.
  const std::int64_t floor = gil->floorId, row = gil->tileY();
  const auto free = [&](std::int64_t x, std::int64_t y) {
    return !world.isNonPvpTile(floor, x, y) && world.canWalkTile(floor, x, y);
  };
  std::int64_t open = gil->tileX();
  while (open < gil->tileX() + 200 && !(free(open, row) && free(open + 1, row))) ++open;
  ASSERT_TRUE(free(open, row)) << "no open ground east of the ward";
  gil->x = static_cast<double>(open * 16 + 8);
  constexpr std::int64_t kFoe = 970'002;
  world.monsters.insert_or_assign(kFoe, std::make_unique<sim::HeadlessMonsterSnapshot>(sim::HeadlessMonsterSnapshot{
                                            .entityId = kFoe,
                                            .floorId = floor,
                                            .x = static_cast<double>((open + 1) * 16 + 8),
                                            .y = gil->y,
                                            .hp = 1,
                                            .maxHp = 1,
                                            .experienceReward = 40}));
  const std::int64_t xpBefore = gil->experience;
  ASSERT_EQ(seen()->experience, xpBefore);
  for (int swing = 0; swing < 20 && gil->experience == xpBefore; ++swing) {
    gil->meleeSwingSeconds = 0;
    guest.link.sendIntent(sim::AttackEntityIntent{.actorId = *guest.link.actorId, .entityId = kFoe});
    waitForWithDeletes([&] { return gil->experience > xpBefore; }, 500);
  }
  ASSERT_GT(gil->experience, xpBefore) << "the guest's blow earned nothing in the world";
  EXPECT_TRUE(waitForWithDeletes([&] { return seen()->experience == gil->experience; }))
      << "the guest's hero shows " << seen()->experience << " of the world's " << gil->experience;
  waitForWithDeletes([] { return false; }, 300);
  EXPECT_EQ(seen()->experience, gil->experience) << "the kill's experience came twice";

  // Coins at his feet, picked up.
  const std::int64_t goldBefore = gil->gold;
  ASSERT_TRUE(waitForWithDeletes([&] { return seen()->gold == goldBefore; }));
  const std::vector<sim::SimEvent> dropped =
      world.spawnGroundCurrencyPile(sim::CurrencyMetal::gold, 37, floor, gil->tileX(), gil->tileY());
  ASSERT_EQ(dropped.size(), 1u);
  const auto* pile = dropped[0].as<sim::GroundLootSpawnedEvent>();
  ASSERT_NE(pile, nullptr);
  guest.link.sendIntent(
      sim::PickupLootIntent{.actorId = *guest.link.actorId, .tileX = pile->tileX, .tileY = pile->tileY, .lootKey = pile->lootKey});
  ASSERT_TRUE(waitForWithDeletes([&] { return gil->gold == goldBefore + 37; })) << "the world never gave the coins";
  EXPECT_TRUE(waitForWithDeletes([&] { return seen()->gold == goldBefore + 37; }))
      << "the guest's hero holds " << seen()->gold;
  waitForWithDeletes([] { return false; }, 300);
  EXPECT_EQ(seen()->gold, goldBefore + 37) << "the coins came twice";

  hostView->findChild<QPushButton*>(QStringLiteral("game-leave-button"))->click();
  EXPECT_TRUE(waitForWithDeletes([&] { return hostDone.has_value() && guestDone.has_value(); }));
}

// A host's room is named by its friend code, so a friend who has the code
// joins from it; a code that is not four letters once read as a friend code
// opens nothing.
TEST(CoopEntry, AHostsRoomIsNamedByItsFriendCodeAndAGuestJoinsByThatCodeAsTyped) {
  LocalCoopRelay relay;
  Program host(relay), guest(relay);
  std::optional<std::optional<std::string>> opened;
  host.shell->openCoopRoom(saveNamed("c-hana", "Hana"), CoopRole::host, "ignored", [&](auto e) { opened = e; });
  ASSERT_TRUE(waitForWithDeletes([&] { return opened.has_value(); }));
  ASSERT_EQ(*opened, std::nullopt);
  const std::optional<std::string> code = host.online->device().myCode();
  ASSERT_TRUE(code && code->size() == 4);
  EXPECT_EQ(host.coop->roomCode(), *code);

  for (const char* typed : {"", "ab", "abcde", "kx-ab"}) {
    SCOPED_TRACE(typed);
    opened.reset();
    guest.shell->openCoopRoom(saveNamed("c-gil", "Gil"), CoopRole::guest, typed, [&](auto e) { opened = e; });
    ASSERT_TRUE(opened.has_value()) << "refused before anything is opened";
    EXPECT_EQ(*opened, std::optional<std::string>("Room code must be 4 letters"));
    EXPECT_FALSE(guest.coop->active());
  }
  std::string typed = " kx-";
  for (const char ch : *code) typed += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  opened.reset();
  guest.shell->openCoopRoom(saveNamed("c-gil", "Gil"), CoopRole::guest, typed + " ", [&](auto e) { opened = e; });
  ASSERT_TRUE(waitForWithDeletes([&] { return opened.has_value(); }));
  ASSERT_EQ(*opened, std::nullopt);
  EXPECT_EQ(guest.coop->roomCode(), *code);
  EXPECT_TRUE(guest.coop->active());
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
