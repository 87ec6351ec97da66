// Goods that cross between a co-op host's save and a guest's, each on its
// own machine, when one of the two programs is killed between the writes:
// after both start again, each item is held by exactly one save. A killed
// program here is one whose writes stop reaching its folder (and so never
// say they did); the folders are real, and are read back by a fresh store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "net/sim_session.h"
#include "save/coop_session.h"
#include "save/hotbar_local_store.h"
#include "save/save_repository.h"
#include "sim/core/asset_bundle.h"
#include "sim/economy/trade_records.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/server/coop_world_host.h"
#include "sim/server/shard_world.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/characters/local_coop_relay.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::waitForWithDeletes;

constexpr std::int64_t kRed = 290;

std::shared_ptr<const sim::CoopWorldContent> content() {
  static const auto c = [] {
    sim::setApplicationAssetBundle(std::make_shared<sim::FolderAssetBundle>(dataFolder()));
    sim::FolderAssetBundle bundle(dataFolder());
    return std::make_shared<const sim::CoopWorldContent>(sim::loadCoopWorldContent(&bundle));
  }();
  return c;
}

// The save store of one machine, over files in a folder; a second one on the
// same folder is that machine's program started again.
struct Disk {
  explicit Disk(const QString& dir)
      : prefs((dir + "/quillmoor.ini").toStdString()), secure((dir + "/keys.json").toStdString()) {}
  QSettingsPreferences prefs;
  FileSecureStorage secure;
  HotbarLocalStore hotbars{prefs};
  SaveRepository repo{prefs, secure, &hotbars};

  std::optional<CharacterSave> load(const std::string& id) {
    std::optional<SaveListing> listing;
    repo.listSaves([&](std::optional<SaveListing> found, SaveError) { listing = std::move(found); });
    EXPECT_TRUE(waitForWithDeletes([&] { return listing.has_value(); }));
    if (!listing) return std::nullopt;
    for (const CharacterSave& s : listing->saves) {
      if (s.id == id) return s;
    }
    return std::nullopt;
  }
  void put(const CharacterSave& save) {
    std::optional<SaveError> stored;
    repo.upsertSave(save, [&](SaveError error) { stored = error; });
    ASSERT_TRUE(waitForWithDeletes([&] { return stored.has_value(); }));
    ASSERT_EQ(*stored, std::nullopt);
  }
};

std::int64_t countOf(const CharacterWorldState& sheet, std::int64_t classId) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < sheet.inventoryItemIds.size(); ++i) {
    if (sheet.inventoryItemIds[i] == classId) n += i < sheet.inventoryCounts.size() ? sheet.inventoryCounts[i] : 1;
  }
  return n;
}

// One player's program: its own folder of saves, its co-op session and link.
struct Machine {
  // A new machine whose folder holds the character; or the program started
  // again over the folder of an earlier one, with the character it saved.
  Machine(LocalCoopRelay& relay, CharacterSave character) : Machine(relay, std::make_shared<QTemporaryDir>()) {
    save = std::move(character);
    disk->put(save);
  }
  Machine(LocalCoopRelay& relay, std::shared_ptr<QTemporaryDir> dir, const std::string& id)
      : Machine(relay, std::move(dir)) {
    const std::optional<CharacterSave> stored = disk->load(id);
    EXPECT_TRUE(stored) << id << " is not in its folder";
    save = stored.value_or(CharacterSave{});
  }
  Machine(LocalCoopRelay& relay, std::shared_ptr<QTemporaryDir> dir)
      : folder(std::move(dir)),
        disk(std::make_unique<Disk>(folder->path())),
        coop(relay.opener(), content,
             [this](const CharacterSave& s, std::function<void(std::optional<std::string>)> done) {
               // A killed program writes nothing more, and never hears back.
               if (killed) return;
               std::optional<SaveError> stored;
               disk->repo.upsertSave(s, [&stored](SaveError error) { stored = error; });
               if (slowReplies) {
                 heldReplies.push_back(
                     [done, stored] { done(stored.value_or(std::string("the save was not written"))); });
                 return;
               }
               if (!s.world.coopTradeHolds.empty() && killAfterHoldWritten) {
                 killed = true;
                 if (!livesUntilWriteReturns) return;
               }
               done(stored.value_or(std::string("the save was not written")));
             }) {
    link.publicOrigin = [] { return std::optional<QUrl>(); };
  }
  bool enter(CoopRole role, const std::string& code) {
    std::optional<std::optional<std::string>> opened;
    coop.openRoom("p", "local", role, code, [&](std::optional<std::string> e) { opened = e; });
    if (!waitForWithDeletes([&] { return opened.has_value(); }) || opened->has_value()) return false;
    std::optional<CoopLogin> login;
    bool answered = false;
    auto done = [&](std::optional<CoopLogin> l, const std::string& error) {
      login = std::move(l);
      answered = true;
      if (!login) ADD_FAILURE() << error;
    };
    role == CoopRole::host ? coop.startHost(save, done) : coop.startGuest(save, done);
    if (!waitForWithDeletes([&] { return answered; }) || !login) return false;
    std::optional<SimConnectResult> result;
    link.connect({.characterId = login->characterId,
                  .name = login->playerName,
                  .shardId = login->shardId,
                  .token = login->token,
                  .connector = login->connect},
                 [&](SimConnectResult r) { result = r; });
    if (!waitForWithDeletes([&] { return result.has_value(); }) || !result->ok() || !link.actorId) return false;
    link.markGameplayReady();
    return true;
  }
  // The program as it starts again: a fresh store over the same folder.
  std::optional<CharacterSave> restarted() {
    Disk again(folder->path());
    return again.load(save.id);
  }
  void leave() {
    link.disconnect();
    bool left = false;
    coop.leave([&] { left = true; });
    EXPECT_TRUE(waitForWithDeletes([&] { return left; }));
  }

  std::shared_ptr<QTemporaryDir> folder;
  std::unique_ptr<Disk> disk;
  CharacterSave save;
  bool killed = false;
  // The program dies once its save first records a held trade: before the
  // write returns, or just after (what it then sends still goes).
  bool killAfterHoldWritten = false;
  bool livesUntilWriteReturns = false;
  // A slow machine: its writes reach the folder, but their replies wait in
  // heldReplies until the test lets them through.
  bool slowReplies = false;
  std::vector<std::function<void()>> heldReplies;
  CoopSession coop;
  MemoryPreferences linkPrefs;
  SimSession link{&linkPrefs};
};

CharacterSave saveNamed(const std::string& id, const std::string& name) {
  CharacterSave save = CharacterSave::createNew(name, {}, {}, utcNow());
  save.id = id;
  return save;
}

// Gil drops his draughts in the host's world and Hana picks them up and is
// saved. Killed before his machine wrote the sheet without them, his save
// still holds them: the pile must then be taken by nobody else. Alive, his
// machine's word that it wrote the sheet lets Hana take them.
TEST(CoopCrashSaves, AGuestsDropIsTakenByOthersOnlyOnceItsMachineWroteTheSheetWithoutIt) {
  struct Case {
    const char* name;
    bool guestKilled;
    std::int64_t hostGets;
  };
  for (const Case& c : {Case{"guest killed after the drop", true, 0}, Case{"guest alive", false, 3}}) {
    SCOPED_TRACE(c.name);
    LocalCoopRelay relay;
    CharacterSave gil = saveNamed("c-gil", "Gil");
    gil.world.inventoryItemIds = {kRed};
    gil.world.inventoryCounts = {3};
    Machine host(relay, saveNamed("c-hana", "Hana")), guest(relay, gil);
    ASSERT_TRUE(host.enter(CoopRole::host, "den"));
    ASSERT_TRUE(guest.enter(CoopRole::guest, "den"));
    sim::HeadlessDungeonState& world = host.coop.hostedWorld()->shard().shardWorld().world();
    const sim::HeadlessActor* hers = world.actorState(*host.link.actorId);
    const sim::HeadlessActor* his = world.actorState(*guest.link.actorId);
    ASSERT_TRUE(hers != nullptr && his != nullptr);
    ASSERT_EQ(his->floorId, hers->floorId);

    guest.killed = c.guestKilled;
    guest.link.sendIntent(sim::SimIntent(
        sim::DropItemIntent{.actorId = *guest.link.actorId, .itemClassId = kRed, .inventoryIndex = 0, .count = 0}));
    ASSERT_TRUE(waitForWithDeletes([&] { return !world.lootOnFloor(his->floorId).empty(); }));
    const auto heldByHer = [&] {
      std::int64_t n = 0;
      for (const auto& e : hers->inventory) n += e.itemClassId == kRed ? e.count : 0;
      return n;
    };
    // She asks for what lies in reach for a while.
    for (int i = 0; i < 10 && heldByHer() == 0; ++i) {
      host.link.sendIntent(sim::SimIntent(sim::PickupNearbyLootIntent{.actorId = *host.link.actorId}));
      waitForWithDeletes([&] { return heldByHer() > 0; }, 150);
    }
    EXPECT_EQ(heldByHer(), c.hostGets);
    bool checked = false;
    host.link.requestCheckpoint([&] { checked = true; });
    ASSERT_TRUE(waitForWithDeletes([&] { return checked; }));
    waitForWithDeletes([] { return false; }, 200);

    const std::optional<CharacterSave> hana = host.restarted();
    const std::optional<CharacterSave> gilAgain = guest.restarted();
    ASSERT_TRUE(hana && gilAgain);
    EXPECT_EQ(countOf(hana->world, kRed) + countOf(gilAgain->world, kRed), 3)
        << "Hana's save " << countOf(hana->world, kRed) << ", Gil's " << countOf(gilAgain->world, kRed);
    EXPECT_EQ(countOf(hana->world, kRed), c.hostGets);
    guest.link.disconnect();
    host.link.disconnect();
  }
}

// Gil (the guest) gives Hana (the host) his three draughts for 25 of her 40
// gold, and one program is killed somewhere between the two machines'
// writes. Both programs start again and Gil joins Hana's world once more;
// then Hana's save enters a world again. Whatever the moment of the kill,
// the draughts and the gold are each held once, by one save.
TEST(CoopCrashSaves, ATradeBetweenHostAndGuestIsHeldOnceWhicheverProgramIsKilledBetweenTheWrites) {
  enum class Kill { none, guestBeforeItsWrite, hostBeforeItsWrite, hostInItsWrite, hostAfterItsWrite };
  struct Case {
    const char* name;
    Kill kill;
    std::int64_t hanaRed;  // where the draughts end
  };
  for (const Case& c :
       {Case{"nobody killed", Kill::none, 3}, Case{"guest killed before it wrote", Kill::guestBeforeItsWrite, 0},
        Case{"host killed before it wrote", Kill::hostBeforeItsWrite, 0},
        Case{"host killed as its write ended", Kill::hostInItsWrite, 0},
        Case{"host killed after the guest got its sheet", Kill::hostAfterItsWrite, 3}}) {
    SCOPED_TRACE(c.name);
    LocalCoopRelay relay;
    CharacterSave hanaFresh = saveNamed("c-hana", "Hana");
    hanaFresh.world.gold = 40;
    CharacterSave gilFresh = saveNamed("c-gil", "Gil");
    gilFresh.world.inventoryItemIds = {kRed};
    gilFresh.world.inventoryCounts = {3};
    auto host = std::make_unique<Machine>(relay, hanaFresh);
    auto guest = std::make_unique<Machine>(relay, gilFresh);
    ASSERT_TRUE(host->enter(CoopRole::host, "den"));
    ASSERT_TRUE(guest->enter(CoopRole::guest, "den"));
    sim::HeadlessDungeonState& world = host->coop.hostedWorld()->shard().shardWorld().world();
    const std::string hana = *host->link.actorId, gil = *guest->link.actorId;
    const sim::HeadlessActor* hers = world.actorState(hana);
    const sim::HeadlessActor* his = world.actorState(gil);
    ASSERT_TRUE(hers != nullptr && his != nullptr && !his->inventory.empty());
    const std::string draughts = his->inventory.front().itemInstanceId.value_or("");

    guest->killed = c.kill == Kill::guestBeforeItsWrite;
    host->killed = c.kill == Kill::hostBeforeItsWrite;
    host->killAfterHoldWritten = c.kill == Kill::hostInItsWrite || c.kill == Kill::hostAfterItsWrite;
    host->livesUntilWriteReturns = c.kill == Kill::hostAfterItsWrite;
    const auto pause = [] { waitForWithDeletes([] { return false; }, 150); };
    guest->link.sendIntent(sim::SimIntent(sim::RequestTradeIntent{gil, "t1", hana}));
    pause();
    host->link.sendIntent(sim::SimIntent(sim::AcceptTradeIntent{hana, "t2"}));
    pause();
    guest->link.sendIntent(sim::SimIntent(sim::UpdateTradeOfferIntent{
        gil, "t3", 0, 0, {sim::TradeOfferLine{.itemInstanceId = draughts, .quantity = 3}}}));
    pause();
    host->link.sendIntent(sim::SimIntent(sim::UpdateTradeOfferIntent{hana, "t4", 1, 25, {}}));
    pause();
    guest->link.sendIntent(sim::SimIntent(sim::ConfirmTradeIntent{gil, "t5", std::nullopt}));
    pause();
    host->link.sendIntent(sim::SimIntent(sim::ConfirmTradeIntent{hana, "t6", std::nullopt}));
    ASSERT_TRUE(waitForWithDeletes([&] { return hers->gold == 15 && his->inventory.empty(); }))
        << "the trade did not complete in the world";
    waitForWithDeletes([] { return false; }, 400);
    // The programs end: a killed one just stops, the other leaves its world.
    if (!guest->killed) guest->leave();
    if (!host->killed) host->leave();
    const std::shared_ptr<QTemporaryDir> hostFolder = host->folder, guestFolder = guest->folder;
    guest.reset();
    host.reset();

    // Both start again and Gil joins Hana's world once more: what her save
    // held of the trade is settled by the trades his save says it holds.
    auto host2 = std::make_unique<Machine>(relay, hostFolder, "c-hana");
    auto guest2 = std::make_unique<Machine>(relay, guestFolder, "c-gil");
    ASSERT_TRUE(host2->enter(CoopRole::host, "den"));
    ASSERT_TRUE(guest2->enter(CoopRole::guest, "den"));
    waitForWithDeletes([] { return false; }, 300);
    guest2->leave();
    host2->leave();
    guest2.reset();
    host2.reset();
    // Her save enters a world again, and what was settled reaches her bag.
    auto host3 = std::make_unique<Machine>(relay, hostFolder, "c-hana");
    ASSERT_TRUE(host3->enter(CoopRole::host, "den"));
    const std::optional<CharacterSave> hanaSave = host3->restarted();
    host3->leave();
    const std::optional<CharacterSave> gilSave = Disk(guestFolder->path()).load("c-gil");
    ASSERT_TRUE(hanaSave && gilSave);
    const std::int64_t hanaRed = countOf(hanaSave->world, kRed), gilRed = countOf(gilSave->world, kRed);
    EXPECT_EQ(hanaRed + gilRed, 3) << "Hana " << hanaRed << ", Gil " << gilRed;
    EXPECT_EQ(hanaSave->world.gold + gilSave->world.gold, 40)
        << "Hana " << hanaSave->world.gold << ", Gil " << gilSave->world.gold;
    EXPECT_EQ(hanaRed, c.hanaRed);
    EXPECT_TRUE(hanaSave->world.coopTradeHolds.empty()) << hanaSave->world.coopTradeHolds.dump();
  }
}

// Two guests trade in the host's world: Gil gives his three draughts for 25
// of Ivy's 40 gold, and Gil's program is killed before it writes. Read back
// then, no save holds the draughts twice: Ivy's gets them only once Gil's
// machine says it stored his side. Gil starts again and rejoins the world,
// which still holds the trade; then both saves hold their side, once.
TEST(CoopCrashSaves, ATradeBetweenTwoGuestsReachesEachSaveOnlyOnceTheOtherStoredItsSide) {
  LocalCoopRelay relay;
  CharacterSave gilFresh = saveNamed("c-gil", "Gil");
  gilFresh.world.inventoryItemIds = {kRed};
  gilFresh.world.inventoryCounts = {3};
  CharacterSave ivyFresh = saveNamed("c-ivy", "Ivy");
  ivyFresh.world.gold = 40;
  Machine host(relay, saveNamed("c-hana", "Hana"));
  auto gil = std::make_unique<Machine>(relay, gilFresh);
  Machine ivy(relay, ivyFresh);
  ASSERT_TRUE(host.enter(CoopRole::host, "den"));
  ASSERT_TRUE(gil->enter(CoopRole::guest, "den"));
  ASSERT_TRUE(ivy.enter(CoopRole::guest, "den"));
  sim::HeadlessDungeonState& world = host.coop.hostedWorld()->shard().shardWorld().world();
  const std::string gilId = *gil->link.actorId, ivyId = *ivy.link.actorId;
  const sim::HeadlessActor* his = world.actorState(gilId);
  const sim::HeadlessActor* hers = world.actorState(ivyId);
  ASSERT_TRUE(his != nullptr && hers != nullptr && !his->inventory.empty());
  const std::string draughts = his->inventory.front().itemInstanceId.value_or("");

  gil->killed = true;
  const auto pause = [] { waitForWithDeletes([] { return false; }, 150); };
  gil->link.sendIntent(sim::SimIntent(sim::RequestTradeIntent{gilId, "t1", ivyId}));
  pause();
  ivy.link.sendIntent(sim::SimIntent(sim::AcceptTradeIntent{ivyId, "t2"}));
  pause();
  gil->link.sendIntent(sim::SimIntent(sim::UpdateTradeOfferIntent{
      gilId, "t3", 0, 0, {sim::TradeOfferLine{.itemInstanceId = draughts, .quantity = 3}}}));
  pause();
  ivy.link.sendIntent(sim::SimIntent(sim::UpdateTradeOfferIntent{ivyId, "t4", 1, 25, {}}));
  pause();
  gil->link.sendIntent(sim::SimIntent(sim::ConfirmTradeIntent{gilId, "t5", std::nullopt}));
  pause();
  ivy.link.sendIntent(sim::SimIntent(sim::ConfirmTradeIntent{ivyId, "t6", std::nullopt}));
  ASSERT_TRUE(waitForWithDeletes([&] { return hers->gold == 15 && his->inventory.empty(); }))
      << "the trade did not complete in the world";
  waitForWithDeletes([] { return false; }, 400);

  const auto read = [](const Machine& m, const std::string& id) {
    return Disk(m.folder->path()).load(id).value_or(CharacterSave{});
  };
  {
    const CharacterSave gilSave = read(*gil, "c-gil"), ivySave = read(ivy, "c-ivy");
    EXPECT_EQ(countOf(gilSave.world, kRed) + countOf(ivySave.world, kRed), 3)
        << "Gil " << countOf(gilSave.world, kRed) << ", Ivy " << countOf(ivySave.world, kRed);
    EXPECT_LE(gilSave.world.gold + ivySave.world.gold, 40);
  }

  // Gil's program starts again and he rejoins; the world saves him.
  const std::shared_ptr<QTemporaryDir> gilFolder = gil->folder;
  gil.reset();
  ASSERT_TRUE(waitForWithDeletes([&] { return host.coop.playerCount() == 2; }));
  auto again = std::make_unique<Machine>(relay, gilFolder, "c-gil");
  ASSERT_TRUE(again->enter(CoopRole::guest, "den"));
  bool checked = false;
  again->link.requestCheckpoint([&] { checked = true; });
  ASSERT_TRUE(waitForWithDeletes([&] { return checked; }));
  ASSERT_TRUE(waitForWithDeletes([&] { return countOf(read(ivy, "c-ivy").world, kRed) == 3; }, 5000))
      << "Ivy's save never got the draughts";
  const CharacterSave gilSave = read(*again, "c-gil"), ivySave = read(ivy, "c-ivy");
  EXPECT_EQ(countOf(gilSave.world, kRed), 0);
  EXPECT_EQ(gilSave.world.gold, 25);
  EXPECT_EQ(ivySave.world.gold, 15);
  again->leave();
  ivy.leave();
  host.leave();
}

// Gil (a guest) lists his three draughts at the market and Hana (the host)
// buys them and collects them into her bag. Killed after the listing, his
// machine never wrote the sheet without them, so his save keeps them: hers
// must then hold them out until his machine says it stored that sheet.
// Alive, that word comes and her save gets them, at once or, from a slow
// machine, once the word comes after she collected them.
TEST(CoopCrashSaves, WhatTheHostBuysFromAGuestsListingReachesItsSaveOnlyOnceTheGuestStoredTheListing) {
  enum class Gil { killed, alive, slow };
  struct Case {
    const char* name;
    Gil gilIs;
    std::int64_t hanaRed;  // where the draughts end
  };
  for (const Case& c : {Case{"guest killed after the listing", Gil::killed, 0}, Case{"guest alive", Gil::alive, 3},
                        Case{"guest's word comes after the collection", Gil::slow, 3}}) {
    SCOPED_TRACE(c.name);
    LocalCoopRelay relay;
    CharacterSave hanaFresh = saveNamed("c-hana", "Hana");
    hanaFresh.world.gold = 100;
    CharacterSave gilFresh = saveNamed("c-gil", "Gil");
    gilFresh.world.inventoryItemIds = {kRed};
    gilFresh.world.inventoryCounts = {3};
    Machine host(relay, hanaFresh), guest(relay, gilFresh);
    ASSERT_TRUE(host.enter(CoopRole::host, "den"));
    ASSERT_TRUE(guest.enter(CoopRole::guest, "den"));
    sim::HeadlessDungeonState& world = host.coop.hostedWorld()->shard().shardWorld().world();
    const std::string hana = *host.link.actorId, gil = *guest.link.actorId;
    sim::HeadlessActor* hers = world.actorState(hana);
    sim::HeadlessActor* his = world.actorState(gil);
    ASSERT_TRUE(hers != nullptr && his != nullptr && !his->inventory.empty());
    // Both stand by the auctioneer and have spoken to it.
    world.npcs.insert_or_assign(
        "auctioneer", sim::HeadlessNpcSnapshot{"auctioneer", hers->floorId, static_cast<std::int64_t>(hers->x / 16.0),
                                               static_cast<std::int64_t>(hers->y / 16.0)});
    hers->npcInteractGrants.insert_or_assign("auctioneer", 600.0);
    his->npcInteractGrants.insert_or_assign("auctioneer", 600.0);
    std::vector<sim::MarketplaceOffer> offers;
    std::vector<std::string> refusals;
    const auto listen = [&](const std::vector<sim::SimEvent>& events) {
      for (const sim::SimEvent& e : events) {
        if (const auto* seen = e.as<sim::MarketplaceSnapshotEvent>()) offers = seen->offers;
        if (const auto* no = e.as<sim::MarketplaceRejectedEvent>()) refusals.push_back(no->reason);
      }
    };
    host.link.onEvents = listen;
    guest.link.onEvents = listen;
    const auto heldByHer = [&] {
      std::int64_t n = 0;
      for (const auto& e : hers->inventory) n += e.itemClassId == kRed ? e.count : 0;
      return n;
    };

    guest.killed = c.gilIs == Gil::killed;
    guest.slowReplies = c.gilIs == Gil::slow;
    guest.link.sendIntent(sim::SimIntent(sim::CreateMarketplaceSellOfferIntent{.actorId = gil,
                                                                               .requestId = "m1",
                                                                               .inventoryIndex = 0,
                                                                               .itemClassId = kRed,
                                                                               .quantity = 3,
                                                                               .unitPriceGold = 5}));
    ASSERT_TRUE(waitForWithDeletes([&] { return his->inventory.empty(); })) << testing::PrintToString(refusals);
    waitForWithDeletes([] { return false; }, 300);
    host.link.sendIntent(sim::SimIntent(sim::BrowseMarketplaceIntent{hana, "m2"}));
    ASSERT_TRUE(waitForWithDeletes([&] { return !offers.empty(); })) << testing::PrintToString(refusals);
    host.link.sendIntent(sim::SimIntent(sim::FillMarketplaceOfferIntent{hana, "m3", offers.front().id, 3}));
    ASSERT_TRUE(waitForWithDeletes([&] { return hers->gold < 100; })) << testing::PrintToString(refusals);
    host.link.sendIntent(sim::SimIntent(sim::CollectMarketplaceInboxIntent{hana, "m4", std::nullopt}));
    ASSERT_TRUE(waitForWithDeletes([&] { return heldByHer() == 3; })) << testing::PrintToString(refusals);
    bool checked = false;
    host.link.requestCheckpoint([&] { checked = true; });
    ASSERT_TRUE(waitForWithDeletes([&] { return checked; }));
    waitForWithDeletes([] { return false; }, 300);
    if (c.gilIs == Gil::slow) {
      // His sheet without them is on his disk, but he has not said so yet:
      // her save does not hold them either until he does.
      EXPECT_EQ(countOf(host.restarted().value_or(CharacterSave{}).world, kRed), 0);
      guest.slowReplies = false;
      for (const auto& reply : std::exchange(guest.heldReplies, {})) reply();
      EXPECT_TRUE(waitForWithDeletes(
          [&] { return countOf(host.restarted().value_or(CharacterSave{}).world, kRed) == 3; }, 5000))
          << "Hana's save never got the draughts";
    }

    const std::optional<CharacterSave> hanaSave = host.restarted();
    const std::optional<CharacterSave> gilSave = guest.restarted();
    ASSERT_TRUE(hanaSave && gilSave);
    const std::int64_t hanaRed = countOf(hanaSave->world, kRed), gilRed = countOf(gilSave->world, kRed);
    EXPECT_EQ(hanaRed + gilRed, 3) << "Hana " << hanaRed << ", Gil " << gilRed;
    EXPECT_EQ(hanaRed, c.hanaRed);
    guest.link.disconnect();
    host.link.disconnect();
  }
}

// Hana (the host) lists her three draughts at the market and Gil (a guest)
// buys them, or she sells them into Gil's buy offer; he collects them into
// his bag. Her save gets the sheet without them only once her own write is
// done: killed before it, her save keeps them, so nobody else may see her
// listing (Gil's fill is refused) or what she sold him. Alive, the write
// lets him have them and only his save holds them.
TEST(CoopCrashSaves, WhatTheHostPutsOnTheMarketReachesOthersOnlyOnceItsOwnSaveHoldsItOut) {
  enum class Way { herListing, hisBuyOffer };
  struct Case {
    const char* name;
    Way way;
    bool hostKilled;
    std::int64_t gilRed;  // where the draughts end
  };
  for (const Case& c : {Case{"her listing, host killed before its write", Way::herListing, true, 0},
                        Case{"her listing, host alive", Way::herListing, false, 3},
                        Case{"his buy offer, host killed before its write", Way::hisBuyOffer, true, 0},
                        Case{"his buy offer, host alive", Way::hisBuyOffer, false, 3}}) {
    SCOPED_TRACE(c.name);
    LocalCoopRelay relay;
    CharacterSave hanaFresh = saveNamed("c-hana", "Hana");
    hanaFresh.world.inventoryItemIds = {kRed};
    hanaFresh.world.inventoryCounts = {3};
    CharacterSave gilFresh = saveNamed("c-gil", "Gil");
    gilFresh.world.gold = 100;
    Machine host(relay, hanaFresh), guest(relay, gilFresh);
    ASSERT_TRUE(host.enter(CoopRole::host, "den"));
    ASSERT_TRUE(guest.enter(CoopRole::guest, "den"));
    sim::HeadlessDungeonState& world = host.coop.hostedWorld()->shard().shardWorld().world();
    const std::string hana = *host.link.actorId, gil = *guest.link.actorId;
    sim::HeadlessActor* hers = world.actorState(hana);
    sim::HeadlessActor* his = world.actorState(gil);
    ASSERT_TRUE(hers != nullptr && his != nullptr && !hers->inventory.empty());
    world.npcs.insert_or_assign(
        "auctioneer", sim::HeadlessNpcSnapshot{"auctioneer", hers->floorId, static_cast<std::int64_t>(hers->x / 16.0),
                                               static_cast<std::int64_t>(hers->y / 16.0)});
    hers->npcInteractGrants.insert_or_assign("auctioneer", 600.0);
    his->npcInteractGrants.insert_or_assign("auctioneer", 600.0);
    std::optional<std::vector<sim::MarketplaceOffer>> hersSeen, hisSeen;
    std::vector<std::string> refusals;
    const auto listen = [&](std::optional<std::vector<sim::MarketplaceOffer>>& seen) {
      return [&](const std::vector<sim::SimEvent>& events) {
        for (const sim::SimEvent& e : events) {
          if (const auto* shown = e.as<sim::MarketplaceSnapshotEvent>()) seen = shown->offers;
          if (const auto* no = e.as<sim::MarketplaceRejectedEvent>()) refusals.push_back(no->reason);
        }
      };
    };
    host.link.onEvents = listen(hersSeen);
    guest.link.onEvents = listen(hisSeen);
    const auto heldByHim = [&] {
      std::int64_t n = 0;
      for (const auto& e : his->inventory) n += e.itemClassId == kRed ? e.count : 0;
      return n;
    };

    if (c.way == Way::herListing) {
      host.killed = c.hostKilled;
      host.link.sendIntent(sim::SimIntent(sim::CreateMarketplaceSellOfferIntent{.actorId = hana,
                                                                                .requestId = "m1",
                                                                                .inventoryIndex = 0,
                                                                                .itemClassId = kRed,
                                                                                .quantity = 3,
                                                                                .unitPriceGold = 5}));
      ASSERT_TRUE(waitForWithDeletes([&] { return hers->inventory.empty(); })) << testing::PrintToString(refusals);
      waitForWithDeletes([] { return false; }, 300);
      host.link.sendIntent(sim::SimIntent(sim::BrowseMarketplaceIntent{hana, "m2"}));
      ASSERT_TRUE(waitForWithDeletes([&] { return hersSeen && !hersSeen->empty(); }))
          << testing::PrintToString(refusals);
      const std::string offerId = hersSeen->front().id;
      guest.link.sendIntent(sim::SimIntent(sim::BrowseMarketplaceIntent{gil, "g1"}));
      ASSERT_TRUE(waitForWithDeletes([&] { return hisSeen.has_value(); }));
      EXPECT_EQ(hisSeen->empty(), c.hostKilled);
      guest.link.sendIntent(sim::SimIntent(sim::FillMarketplaceOfferIntent{gil, "g2", offerId, 3}));
      if (c.hostKilled) {
        EXPECT_TRUE(waitForWithDeletes([&] { return !refusals.empty(); })) << "Gil bought an unwritten listing";
        EXPECT_EQ(his->gold, 100);
      } else {
        ASSERT_TRUE(waitForWithDeletes([&] { return his->gold < 100; })) << testing::PrintToString(refusals);
      }
    } else {
      guest.link.sendIntent(sim::SimIntent(sim::CreateMarketplaceBuyOfferIntent{
          .actorId = gil, .requestId = "g1", .itemClassId = kRed, .quantity = 3, .unitPriceGold = 5}));
      ASSERT_TRUE(waitForWithDeletes([&] { return his->gold < 100; })) << testing::PrintToString(refusals);
      host.killed = c.hostKilled;
      host.link.sendIntent(sim::SimIntent(sim::BrowseMarketplaceIntent{hana, "m1"}));
      ASSERT_TRUE(waitForWithDeletes([&] { return hersSeen && !hersSeen->empty(); }))
          << testing::PrintToString(refusals);
      host.link.sendIntent(sim::SimIntent(sim::FillMarketplaceOfferIntent{hana, "m2", hersSeen->front().id, 3}));
      ASSERT_TRUE(waitForWithDeletes([&] { return hers->inventory.empty(); })) << testing::PrintToString(refusals);
      waitForWithDeletes([] { return false; }, 300);
    }
    guest.link.sendIntent(sim::SimIntent(sim::CollectMarketplaceInboxIntent{gil, "g3", std::nullopt}));
    waitForWithDeletes([&] { return heldByHim() == 3; }, 1000);
    bool checked = false;
    guest.link.requestCheckpoint([&] { checked = true; });
    ASSERT_TRUE(waitForWithDeletes([&] { return checked; }));
    waitForWithDeletes([] { return false; }, 300);

    const std::optional<CharacterSave> hanaSave = host.restarted();
    const std::optional<CharacterSave> gilSave = guest.restarted();
    ASSERT_TRUE(hanaSave && gilSave);
    const std::int64_t hanaRed = countOf(hanaSave->world, kRed), gilRed = countOf(gilSave->world, kRed);
    EXPECT_EQ(hanaRed + gilRed, 3) << "Hana " << hanaRed << ", Gil " << gilRed;
    EXPECT_EQ(gilRed, c.gilRed);
    guest.link.disconnect();
    host.link.disconnect();
  }
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
