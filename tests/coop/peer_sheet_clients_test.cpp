// Another player as a client shows it: the combat sheet and health the world
// holds of that player reach the game view of a player who sees it, over a
// co-op world through the relay and over a server's world alike, and what
// the other player's own client claims never does. The host's own quests
// count in the hosted world, and the host's screen follows them as in solo.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/online_flow.h"
#include "client/core/preferences.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/world_population.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/panels/quest_board.h"
#include "components/game/world/game_view.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/catalog_bootstrap.h"
#include "imports/coop_world_content.h"
#include "imports/creature_balance.h"
#include "net/sim_session.h"
#include "save/character_save.h"
#include "save/coop_room_link.h"
#include "save/coop_session.h"
#include "server_net/loopback_players.h"
#include "sim/core/asset_bundle.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_session.h"
#include "sim/server/coop_world_host.h"
#include "sim/server/shard_world.h"
#include "sim/server/sim_shard.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/net/qt_test_support.h"
#include "tests/support/temp_dir.h"

namespace quill::client {
namespace {

using sim::wire::Json;
using testsupport::dataFolder;
using testsupport::waitForWithDeletes;

constexpr SimSessionTimings kPatientLink{.helloTimeoutMs = 20000, .connectTimeoutMs = 20000};

std::shared_ptr<const sim::CoopWorldContent> content() {
  static const auto c = [] {
    sim::setApplicationAssetBundle(std::make_shared<sim::FolderAssetBundle>(dataFolder()));
    sim::FolderAssetBundle bundle(dataFolder());
    return std::make_shared<const sim::CoopWorldContent>(sim::loadCoopWorldContent(&bundle));
  }();
  return c;
}

const Creature* remotePlayerNamed(const CreatureManager& manager, const std::string& name) {
  for (const auto& c : manager.creatures()) {
    if (c->kind() == CreatureKind::remotePlayer && c->name() == name) return c.get();
  }
  return nullptr;
}

// The game view a player sees over its link, booted offscreen, with the
// combat sheets of others its batches brought (as the world wrote them).
struct Screen {
  Screen(SimSession& link, const CharacterSave& save, CoopSession* coop = nullptr)
      : game(makeOnlineGameView(dataFolder(), link, save, [] {}, nullptr, nullptr, coop)) {
    game->resize(1280, 720);
    game->show();
    game->boot();
    EXPECT_TRUE(waitForWithDeletes([&] { return game->bootFailed() || (game->booted() && game->bootText().isEmpty()); }));
    EXPECT_FALSE(game->bootFailed()) << game->bootText().toStdString();
    auto feed = link.onEvents;
    link.onEvents = [this, feed](const std::vector<sim::SimEvent>& batch) {
      for (const sim::SimEvent& e : batch) {
        if (const auto* sheet = e.as<sim::CombatStateEvent>()) sheets.push_back(*sheet);
      }
      if (feed) feed(batch);
    };
  }
  [[nodiscard]] GameWorldRoot& root() const { return *game->worldRoot(); }
  [[nodiscard]] const Creature* drawn(const std::string& name) const {
    return remotePlayerNamed(root().population().creatures(), name);
  }
  [[nodiscard]] const sim::CombatSheetSnapshot* sheetOf(const std::string& actorId) const {
    return root().net() != nullptr ? root().net()->sheetFor(actorId) : nullptr;
  }
  [[nodiscard]] int sheetsOf(const std::string& actorId) const {
    return static_cast<int>(std::count_if(sheets.begin(), sheets.end(),
                                          [&](const sim::CombatStateEvent& s) { return s.actorId == actorId; }));
  }

  std::unique_ptr<GameView> game;
  std::vector<sim::CombatStateEvent> sheets;
};

CharacterSave saveNamed(const std::string& id, const std::string& name) {
  CharacterSave save = CharacterSave::createNew(name, {}, {}, utcNow());
  save.id = id;
  return save;
}

// One player of a co-op world: its room through the relay and its link.
struct CoopPlayer {
  CoopPlayer(RelayAddress at, std::string token)
      : link(&prefs, kPatientLink),
        coop(relayCoopRoomOpener([at] { return at; }, [token]() -> std::optional<std::string> { return token; }),
             content, [](const CharacterSave&, auto done) { done(std::nullopt); }) {
    link.publicOrigin = [] { return std::optional<QUrl>(); };
  }
  bool enter(CoopRole role, const std::string& code, const CharacterSave& save) {
    std::optional<std::optional<std::string>> opened;
    coop.openRoom("p", "relay", role, code, [&](std::optional<std::string> e) { opened = e; });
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
    return waitForWithDeletes([&] { return result.has_value(); }) && result->ok() && link.actorId.has_value() &&
           waitForWithDeletes([&] { return link.lastSnapshot.has_value(); });
  }

  MemoryPreferences prefs;
  SimSession link;
  CoopSession coop;
};

TEST(PeerSheetOnScreen, InACoopWorldTheHostSeesTheGuestsLevelAndHealthAsTheWorldHasThem) {
  engine::installQtEngineServices(dataFolder());
  quill::testing::LiveServer server{"coop-peer-sheet"};
  const auto hana = quill::testing::signUp(server.http(), "sheethana", "Hana");
  const auto gil = quill::testing::signUp(server.http(), "sheetgil", "Gil");
  const RelayAddress at{.host = QStringLiteral("127.0.0.1"), .tcpPort = server.relayTcp(), .wsPort = server.relayWs()};
  CoopPlayer host(at, hana.token);
  const CharacterSave hanaSave = saveNamed("c-hana", "Hana");
  ASSERT_TRUE(host.enter(CoopRole::host, "", hanaSave));
  Screen screen(host.link, hanaSave);
  CoopPlayer guest(at, gil.token);
  ASSERT_TRUE(guest.enter(CoopRole::guest, host.coop.roomCode(), saveNamed("c-gil", "Gil")));
  guest.link.markGameplayReady();
  const std::string gilId = *guest.link.actorId;
  ASSERT_TRUE(waitForWithDeletes([&] { return screen.drawn("Gil") != nullptr && screen.sheetOf(gilId) != nullptr; }));

  sim::CoopWorldHost* world = host.coop.hostedWorld();
  ASSERT_NE(world, nullptr);
  sim::HeadlessDungeonState& state = world->shard().shardWorld().world();
  sim::HeadlessActor* gilInWorld = state.actorState(gilId);
  ASSERT_NE(gilInWorld, nullptr);
  EXPECT_EQ(screen.sheetOf(gilId)->level, state.levelOf(*gilInWorld));
  EXPECT_EQ(screen.drawn("Gil")->maxHp(), gilInWorld->maxHp);

  // Gil's client claims to be far stronger than he is: the host's screen
  // keeps the world's word.
  guest.link.publishPose(Json{{"floorId", gilInWorld->floorId}, {"x", gilInWorld->x}, {"y", gilInWorld->y},
                              {"level", 90}, {"hp", 9000}, {"maxHp", 9000}});
  waitForWithDeletes([] { return false; }, 600);
  EXPECT_EQ(screen.sheetOf(gilId)->level, state.levelOf(*gilInWorld));
  EXPECT_EQ(screen.drawn("Gil")->maxHp(), gilInWorld->maxHp);

  // The world raises him four levels and gives him more health: the host's
  // screen shows both, from one sheet.
  const int before = screen.sheetsOf(gilId);
  (void)state.adminGrantLevels(gilId, 4);
  gilInWorld->maxHp += 55;
  const std::int64_t level = state.levelOf(*gilInWorld);
  const std::int64_t maxHp = gilInWorld->maxHp;
  ASSERT_TRUE(waitForWithDeletes([&] {
    const Creature* drawn = screen.drawn("Gil");
    return drawn != nullptr && drawn->maxHp() == maxHp && screen.sheetOf(gilId) != nullptr &&
           screen.sheetOf(gilId)->level == level;
  })) << "drawn max " << (screen.drawn("Gil") ? screen.drawn("Gil")->maxHp() : -1) << " of " << maxHp;
  EXPECT_EQ(screen.root().solo().world().actorState(gilId)->maxHp, maxHp);
  waitForWithDeletes([] { return false; }, 1500);
  EXPECT_EQ(screen.sheetsOf(gilId), before + 1) << "one change, one sheet";
  guest.link.disconnect();
  host.link.disconnect();
}

TEST(PeerSheetOnScreen, AGuestHearsTheHostsPoseByTheRoomWhileTheWorldsPosesDoNotComeThrough) {
  engine::installQtEngineServices(dataFolder());
  quill::testing::LiveServer server{"coop-relay-pose"};
  const auto hana = quill::testing::signUp(server.http(), "posehana", "Hana");
  const auto gil = quill::testing::signUp(server.http(), "posegil", "Gil");
  const RelayAddress at{.host = QStringLiteral("127.0.0.1"), .tcpPort = server.relayTcp(), .wsPort = server.relayWs()};
  CoopPlayer host(at, hana.token);
  const CharacterSave hanaSave = saveNamed("c-hana", "Hana");
  ASSERT_TRUE(host.enter(CoopRole::host, "", hanaSave));
  Screen hostScreen(host.link, hanaSave, &host.coop);
  CoopPlayer guest(at, gil.token);
  const CharacterSave gilSave = saveNamed("c-gil", "Gil");
  ASSERT_TRUE(guest.enter(CoopRole::guest, host.coop.roomCode(), gilSave));
  Screen guestScreen(guest.link, gilSave, &guest.coop);
  guest.link.markGameplayReady();
  ASSERT_TRUE(waitForWithDeletes([&] { return guestScreen.drawn("Hana") != nullptr; }));
  const std::string hanaId = *host.link.actorId;
  // The world's own relay of poses no longer reaches the guest's game: what
  // it hears of the host's pose from here on came by the room.
  guest.link.onPose = nullptr;
  NetWorldSync* guestNet = guestScreen.root().net();
  ASSERT_NE(guestNet, nullptr);
  // Hana stands still longer than a silent player is shown: she stays in
  // sight, for her client's poses still come by the room.
  waitForWithDeletes([] { return false; }, static_cast<int>(NetWorldSync::kSilenceHideSeconds * 1000) + 1500);
  EXPECT_FALSE(guestNet->silent(hanaId));
  const PeerPose* before = guestNet->peerPose(hanaId);
  const int facingBefore = before != nullptr ? before->facingX : 0;

  // Hana turns: her client publishes a pose, which goes through the world
  // and, beside it, through the room to Gil.
  const int turnedTo = facingBefore == 1 ? -1 : 1;
  hostScreen.root().population().hero().creature().faceTowards(turnedTo, 0);
  ASSERT_TRUE(waitForWithDeletes([&] {
    const PeerPose* pose = guestNet->peerPose(hanaId);
    return pose != nullptr && pose->facingX == turnedTo;
  })) << "the host's turn never reached the guest by the room";
  guest.link.disconnect();
  host.link.disconnect();
}

TEST(PeerSheetOnScreen, OnAServerAPlayerSeesAnotherRiseAsTheWorldRaisedHim) {
  engine::installQtEngineServices(dataFolder());
  const quill::testing::TempDir dir("server-peer-sheet");
  const auto [ada, bram] = quill::testing::signUpBeforeTheAdministratorIsNamed(dir.path());
  quill::testing::LiveServer server({.dataDir = dir.path().string(), .admins = {"ada_lovelace"}});
  const auto linkOf = [&](SimSession& link, const quill::testing::Player& p, const std::string& name) {
    link.publicOrigin = [] { return std::optional<QUrl>(); };
    std::optional<SimConnectResult> result;
    link.connect({.characterId = QString::fromStdString(p.characterId),
                  .name = QString::fromStdString(name),
                  .token = QString::fromStdString(p.token),
                  .endpoint = SimEndpoint{"world-1", "127.0.0.1", server.tcp(), server.ws()}},
                 [&](SimConnectResult r) { result = r; });
    return waitForWithDeletes([&] { return result.has_value(); }) && result->ok() &&
           waitForWithDeletes([&] { return link.lastSnapshot.has_value(); });
  };
  MemoryPreferences adaPrefs, bramPrefs;
  SimSession adaLink(&adaPrefs, kPatientLink), bramLink(&bramPrefs, kPatientLink);
  ASSERT_TRUE(linkOf(adaLink, ada, "Ada"));
  CharacterSave adaSave;
  adaSave.id = ada.characterId;
  adaSave.name = "Ada";
  Screen screen(adaLink, adaSave);
  ASSERT_TRUE(linkOf(bramLink, bram, "Bram"));
  bramLink.markGameplayReady();
  const std::string bramId = *bramLink.actorId;
  ASSERT_TRUE(waitForWithDeletes([&] { return screen.drawn("Bram") != nullptr && screen.sheetOf(bramId) != nullptr; }));
  const std::int64_t level = screen.sheetOf(bramId)->level;
  const std::int64_t maxHp = screen.drawn("Bram")->maxHp();

  // Bram's client says he is level 90; Ada's screen keeps the world's level.
  const Json& bramAt = bramLink.lastSnapshot->actor;
  bramLink.publishPose(Json{{"floorId", bramAt.value("floorId", 0)}, {"x", bramAt.value("x", 0.0)},
                            {"y", bramAt.value("y", 0.0)}, {"level", 90}, {"maxHp", 9000}});
  waitForWithDeletes([] { return false; }, 600);
  EXPECT_EQ(screen.sheetOf(bramId)->level, level);

  // The administrator raises him three levels: the world's sheet of him
  // reaches Ada's screen with the health the levels gave.
  adaLink.sendIntent(sim::SimIntent(sim::ChatIntent{.text = "/levelup Bram 3"}));
  ASSERT_TRUE(waitForWithDeletes([&] {
    const auto* sheet = screen.sheetOf(bramId);
    return sheet != nullptr && sheet->level == level + 3;
  }));
  const std::vector<sim::CombatStateEvent>& sheets = screen.sheets;
  const auto last = std::find_if(sheets.rbegin(), sheets.rend(),
                                 [&](const sim::CombatStateEvent& s) { return s.actorId == bramId; });
  ASSERT_NE(last, sheets.rend());
  EXPECT_EQ(last->level, level + 3);
  EXPECT_TRUE(last->proficiencyProgress.empty());
  // His own client opens his sheet, which the world rebuilds for his new
  // levels; the health it then holds of him is the one his bar shows to Ada.
  bramLink.requestCombatState();
  waitForWithDeletes([] { return false; }, 300);
  std::optional<std::int64_t> worldMax;
  bramLink.onSnapshot = [&](const SimWorldSnapshot& s) { worldMax = s.actor.value("maxHp", std::int64_t{0}); };
  bramLink.requestSnapshotRefresh();
  ASSERT_TRUE(waitForWithDeletes([&] { return worldMax.has_value(); }));
  EXPECT_TRUE(waitForWithDeletes([&] {
    const Creature* drawn = screen.drawn("Bram");
    return drawn != nullptr && drawn->maxHp() == *worldMax;
  })) << "Bram's bar on Ada's screen: " << (screen.drawn("Bram") ? screen.drawn("Bram")->maxHp() : -1) << " of "
      << *worldMax << " (was " << maxHp << ")";
  bramLink.disconnect();
  adaLink.disconnect();
}

TEST(PeerSheetOnScreen, TheHostsQuestChipCountsTheKillsTheHostedWorldCredits) {
  engine::installQtEngineServices(dataFolder());
  quill::testing::LiveServer server{"coop-host-quest"};
  const auto hana = quill::testing::signUp(server.http(), "questhana", "Hana");
  const RelayAddress at{.host = QStringLiteral("127.0.0.1"), .tcpPort = server.relayTcp(), .wsPort = server.relayWs()};
  CoopPlayer host(at, hana.token);
  // Two rats of the hunt were killed alone before the room was opened.
  CharacterSave hanaSave = saveNamed("c-hana", "Hana");
  hanaSave.world.questLog = Json{{"rat_trouble", Json{{"accepted", true}, {"kills", 2}}}};
  ASSERT_TRUE(host.enter(CoopRole::host, "", hanaSave));
  Screen screen(host.link, hanaSave);
  host.link.markGameplayReady();
  const auto chips = [&] {
    const sim::HeadlessActor* hero = screen.root().solo().hero();
    std::vector<std::string> texts;
    if (hero != nullptr) {
      for (const QuestHudChip& chip : activeQuestHudChips(*hero)) texts.push_back(chip.text());
    }
    return texts;
  };
  ASSERT_EQ(chips(), std::vector<std::string>{"2/8"});

  std::int64_t mossRat = 0;
  for (const auto& [id, entry] : sim::CreatureBalanceData::byId()) {
    if (sim::CreatureBalanceData::classNameFor(id) == std::optional<std::string>("moss_rat")) mossRat = id;
  }
  ASSERT_GT(mossRat, 0);
  sim::CoopWorldHost* world = host.coop.hostedWorld();
  ASSERT_NE(world, nullptr);
  sim::HeadlessDungeonState& state = world->shard().shardWorld().world();
  const std::string hanaId = *host.link.actorId;
  sim::HeadlessActor* hanaInWorld = state.actorState(hanaId);
  ASSERT_NE(hanaInWorld, nullptr);
  // The town is peaceful ground, where no blow is struck: she steps out to
  // the nearest open ground of her floor.
  const std::int64_t floor = hanaInWorld->floorId;
  std::optional<std::pair<std::int64_t, std::int64_t>> open;
  for (std::int64_t r = 1; r < 256 && !open; ++r) {
    for (std::int64_t dx = -r; dx <= r && !open; ++dx) {
      for (const std::int64_t dy : {-r, r}) {
        const std::int64_t tx = hanaInWorld->tileX() + dx;
        const std::int64_t ty = hanaInWorld->tileY() + dy;
        if (state._isStaticWalkable(floor, tx, ty) && !state.isNonPvpTile(floor, tx, ty) &&
            !state.isStairTile(floor, tx, ty)) {
          open = std::pair(tx, ty);
          break;
        }
      }
    }
  }
  ASSERT_TRUE(open.has_value());
  // A rat at her feet, one blow from death: she strikes it down through
  // her own link, as the game does.
  sim::HeadlessMonsterSnapshot rat;
  rat.spriteId = mossRat;
  rat.creatureId = mossRat;
  rat.floorId = floor;
  rat.x = hanaInWorld->x = static_cast<double>(open->first * 16);
  rat.y = hanaInWorld->y = static_cast<double>(open->second * 16);
  rat.hp = rat.maxHp = 1;
  const std::int64_t entity = state.spawnMonster(std::move(rat)).entityId;
  host.link.sendIntent(sim::SimIntent(sim::AttackEntityIntent{.actorId = hanaId, .entityId = entity}));
  ASSERT_TRUE(waitForWithDeletes([&] {
    const sim::QuestProgressEntry* inWorld = state.actorState(hanaId)->questLog.get("rat_trouble");
    return inWorld != nullptr && inWorld->kills == 3;
  })) << "the hosted world counted the kill";
  EXPECT_TRUE(waitForWithDeletes([&] { return chips() == std::vector<std::string>{"3/8"}; }))
      << "the host's chip: " << (chips().empty() ? "none" : chips().front());
  host.link.disconnect();
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
