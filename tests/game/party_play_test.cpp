// The party, inspection and the arena through the world the client holds:
// a second player stands beside the hero, the two form a party, the hero
// looks at its gear, and the arena's bot fights the hero it was made for.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/hud/hud_state.h"
#include "components/game/panels/arena_screen.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/party/arena_state.h"
#include "components/game/character/character.h"
#include "components/game/creatures/creature.h"
#include "components/game/creatures/world_population.h"
#include "components/game/party/party_state.h"
#include "components/game/party/player_inspect_state.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "imports/item_catalog.h"
#include "sim/map/floor_ids.h"
#include "sim/monsters/virtual_player_authority.h"
#include "sim/npc/npc_catalog.h"
#include "sim/party/arena_authority.h"
#include "sim/progression/hunter_class.h"
#include "sim/protocol/messages_party.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::digit;
using testsupport::press;

class PartyPlay : public ::testing::Test {
 protected:
  void start(std::int64_t floorId, std::int64_t x, std::int64_t y) {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enter(floorId, x, y);
    root = std::make_unique<GameWorldRoot>(solo, WorldRootHooks{});
    frames(2);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 20);
  }
  bool key(engine::LogicalKey k) { return root->onKeyEvent(press(k), {}) == engine::KeyEventResult::handled; }
  sim::HeadlessActor& hero() { return *solo->world().actorState(kLocalActorId); }
  sim::HeadlessActor& friendBeside() {
    sim::HeadlessActorArgs args;
    args.name = "Brin";
    sim::HeadlessActor& b =
        solo->world().addActor(sim::HeadlessActor("brin", hero().floorId, hero().x + 16.0, hero().y, std::move(args)));
    return b;
  }
  [[nodiscard]] int chatCount(const std::string& text) const {
    int n = 0;
    for (const ChatState::Line& line : root->hudState().chat.lines()) n += line.text == text ? 1 : 0;
    return n;
  }
  [[nodiscard]] bool chatSaid(const std::string& text) const {
    for (const ChatState::Line& line : root->hudState().chat.lines()) {
      if (line.text == text) return true;
    }
    return false;
  }

  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
};

TEST_F(PartyPlay, TwoPlayersFormAPartyThatTheClientStateFollows) {
  start(sim::kCityFloorId, 100, 100);
  (void)friendBeside();
  PartyState& party = partyState();
  EXPECT_TRUE(party.members().empty()) << "a new world starts with no party";
  // The other player invites the hero: the prompt's state holds the name.
  (void)root->bridge().submitAndApply(sim::InvitePartyIntent{"brin", std::string(kLocalActorId), std::nullopt});
  frames(1);
  ASSERT_EQ(party.pendingInvite(), (PendingPartyInvite{"Brin"}));
  EXPECT_TRUE(chatSaid("Brin invited you to a party."));
  party.acceptInvite();
  frames(2);
  ASSERT_EQ(party.members().size(), 2u);
  EXPECT_TRUE(party.hasParty());
  EXPECT_EQ(party.leaderActorId(), std::optional<std::string>("brin"));
  EXPECT_TRUE(chatSaid("Party formed."));
  // Only the leader may put someone out: the refusal is the hero's to read.
  party.kickByName("Brin");
  frames(1);
  EXPECT_EQ(chatCount("Only the party leader can do that."), 1) << "said once";
  party.leave();
  frames(2);
  EXPECT_TRUE(party.members().empty());
  EXPECT_EQ(party.partyId(), std::nullopt);
  EXPECT_TRUE(chatSaid("The party disbanded.")) << "the last two read the party's end";
}

// A world built while the last one still stands (a character played again)
// takes the party's requests, and the last one going does not take them away.
TEST_F(PartyPlay, AWorldBuiltBeforeTheLastOneIsGoneKeepsThePartysRequests) {
  start(sim::kCityFloorId, 100, 100);
  auto nextSolo = std::make_shared<SoloWorld>(dataFolder());
  nextSolo->enter(sim::kCityFloorId, 100, 100);
  auto next = std::make_unique<GameWorldRoot>(nextSolo, WorldRootHooks{});
  root.reset();
  sim::HeadlessActor& me = *nextSolo->world().actorState(kLocalActorId);
  sim::HeadlessActorArgs args;
  args.name = "Brin";
  nextSolo->world().addActor(sim::HeadlessActor("brin", me.floorId, me.x + 16.0, me.y, std::move(args)));
  partyState().inviteByName("Brin");
  for (int i = 0; i < 3; ++i) next->update(1.0 / 20);
  EXPECT_EQ(next->hudState().banner.text().value_or(""), "Party invite sent to Brin.");
  // With no world left, a request is dropped rather than sent to a gone one.
  next.reset();
  partyState().inviteByName("Brin");
}

TEST_F(PartyPlay, TheHeroLooksAtTheGearOfAPlayerStandingBySideAndSeesItsItems) {
  start(sim::kCityFloorId, 100, 100);
  sim::HeadlessActor& b = friendBeside();
  std::int64_t helmetId = 0;
  for (const auto& [id, item] : sim::ItemImport::importedItems()) {
    (void)item;
    helmetId = id;
    break;
  }
  ASSERT_GT(helmetId, 0) << "the item catalog is loaded";
  sim::HeadlessInventoryEntry helmet;
  helmet.itemClassId = helmetId;
  helmet.itemInstanceId = "helm-1";
  b.equipment.insert_or_assign(8, helmet);
  PlayerInspectState& inspect = playerInspectState();
  inspect.request("brin", false, "Brin");
  frames(1);
  ASSERT_TRUE(inspect.equipment().has_value());
  EXPECT_EQ(inspect.targetName(), std::optional<std::string>("Brin"));
  ASSERT_EQ(inspect.equipment()->size(), 1u);
  EXPECT_EQ(inspect.equipment()->at(8).itemClassId, helmetId);
  inspect.close();
  // A player in the middle of a fight is not to be looked at.
  b.combatStatusSeconds = 5;
  inspect.request("brin", false, "Brin");
  frames(1);
  EXPECT_EQ(inspect.equipment(), std::nullopt);
  inspect.request(std::string(kLocalActorId), false, "me");
  frames(1);
  EXPECT_EQ(inspect.equipment(), std::nullopt);
}

TEST_F(PartyPlay, TheArenaBotFightsTheHeroItWasMadeFor) {
  const sim::NpcCatalogEntry* master = sim::NpcCatalog::byId("arena_master");
  ASSERT_NE(master, nullptr);
  start(master->floorId, master->spawnTileX(), master->spawnTileY() + 2);
  ASSERT_TRUE(root->arenaScreen().openFor(NpcScreenRequest{.screen = NpcScreen::arena}));
  ASSERT_TRUE(root->arenaScreen().startMatch());
  frames(2);
  ASSERT_TRUE(arenaTimerState().running()) << "the match started";
  const sim::ArenaMatchRecord* match = sim::ArenaAuthority::activeMatchFor(solo->world(), kLocalActorId);
  ASSERT_NE(match, nullptr);
  ASSERT_EQ(match->botIds.size(), 1u);
  const std::string botId = match->botIds.front();
  const std::int64_t hpBefore = hero().hp;
  const sim::HeadlessActor* bot = solo->world().actorState(botId);
  ASSERT_NE(bot, nullptr);
  const std::int64_t startDistance =
      std::max(std::llabs(bot->tileX() - hero().tileX()), std::llabs(bot->tileY() - hero().tileY()));
  // Twenty seconds of the hero standing still: the bot comes and strikes.
  bool closed = false;
  for (int i = 0; i < 400 && hero().hp >= hpBefore; ++i) {
    frames(1);
    bot = solo->world().actorState(botId);
    if (bot == nullptr) break;
    const std::int64_t d =
        std::max(std::llabs(bot->tileX() - hero().tileX()), std::llabs(bot->tileY() - hero().tileY()));
    closed = closed || d < startDistance;
  }
  EXPECT_TRUE(closed || hero().hp < hpBefore) << "the bot moved toward the hero";
  EXPECT_LT(hero().hp, hpBefore) << "the bot's blows reached the hero";
}

// The match takes the hero to another floor than the one it was on: Space
// aims at the bot there, and the hero keeps it as its target while it
// fights (the hero's body had stayed on the lobby's floor, so every player
// aimed at in the arena was let go as standing on another floor).
TEST_F(PartyPlay, SpaceAimsAtTheArenaBotAndTheHeroKeepsItOnTheArenaFloor) {
  const sim::NpcCatalogEntry* master = sim::NpcCatalog::byId("arena_master");
  ASSERT_NE(master, nullptr);
  start(master->floorId, master->spawnTileX(), master->spawnTileY() + 2);
  ASSERT_TRUE(root->arenaScreen().openFor(NpcScreenRequest{.screen = NpcScreen::arena}));
  ASSERT_TRUE(root->arenaScreen().startMatch());
  frames(2);
  const sim::ArenaMatchRecord* match = sim::ArenaAuthority::activeMatchFor(solo->world(), kLocalActorId);
  ASSERT_NE(match, nullptr);
  ASSERT_EQ(match->botIds.size(), 1u);
  const std::string botId = match->botIds.front();
  ASSERT_NE(hero().floorId, master->floorId) << "the arena is a floor of its own";
  // The bot comes across the sand toward the hero.
  const auto apart = [&] {
    const sim::HeadlessActor* b = solo->world().actorState(botId);
    return b == nullptr ? std::int64_t{99}
                        : std::max(std::llabs(b->tileX() - hero().tileX()), std::llabs(b->tileY() - hero().tileY()));
  };
  for (int i = 0; i < 400 && apart() > 6; ++i) frames(1);
  ASSERT_LE(apart(), 6) << "the bot came within sight";
  ASSERT_TRUE(key(engine::LogicalKey::space));
  const Creature* aimed = root->population().hero().target();
  ASSERT_NE(aimed, nullptr) << "Space aimed at the bot";
  EXPECT_EQ(aimed->peerId(), botId);
  frames(10);
  aimed = root->population().hero().target();
  ASSERT_NE(aimed, nullptr) << "the hero let the bot go";
  EXPECT_EQ(aimed->peerId(), botId);
  EXPECT_EQ(root->population().hero().creature().floorId(), hero().floorId);
  // And the hero's blows reach it.
  const sim::HeadlessActor* bot = solo->world().actorState(botId);
  ASSERT_NE(bot, nullptr);
  const std::int64_t botHp = bot->hp;
  for (int i = 0; i < 200 && bot != nullptr && bot->hp >= botHp; ++i) {
    frames(1);
    bot = solo->world().actorState(botId);
  }
  ASSERT_NE(bot, nullptr);
  EXPECT_LT(bot->hp, botHp) << "the hero struck the bot it aimed at";
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

// The match's bot made again as each class, as the start makes it for a new
// hero: the classes that fight from afar have learnt few spells at level 1
// and must still reach the hero.
TEST_F(PartyPlay, AnArenaBotOfEveryClassFightsANewHero) {
  const sim::NpcCatalogEntry* master = sim::NpcCatalog::byId("arena_master");
  ASSERT_NE(master, nullptr);
  for (const sim::HunterClass cls :
       {sim::HunterClass::fireMage, sim::HunterClass::iceMage, sim::HunterClass::deathMage,
        sim::HunterClass::natureMage, sim::HunterClass::energyMage, sim::HunterClass::swordsman,
        sim::HunterClass::axeman, sim::HunterClass::brawler, sim::HunterClass::archer, sim::HunterClass::stalker,
        sim::HunterClass::necromancer, sim::HunterClass::vampire}) {
    root.reset();
    solo.reset();
    start(master->floorId, master->spawnTileX(), master->spawnTileY() + 2);
    ASSERT_TRUE(root->arenaScreen().openFor(NpcScreenRequest{.screen = NpcScreen::arena}));
    ASSERT_TRUE(root->arenaScreen().startMatch());
    frames(2);
    const sim::ArenaMatchRecord* match = sim::ArenaAuthority::activeMatchFor(solo->world(), kLocalActorId);
    ASSERT_NE(match, nullptr);
    const std::string botId = match->botIds.front();
    sim::HeadlessActor* bot = solo->world().actorState(botId);
    ASSERT_NE(bot, nullptr);
    const auto [armorGroup, weaponGroup] = sim::VirtualPlayerLoadout::playerGearMirrorFromActor(hero());
    (void)sim::VirtualPlayerLoadout::equip(*bot, solo->world(), cls, weaponGroup, solo->world().levelOf(hero()),
                                           std::nullopt, std::nullopt,
                                           {.allowUniqueGear = false, .armorEquipmentGroup = armorGroup});
    // A hero of great life, so the fight lasts while it is watched.
    hero().maxHp = 100000;
    hero().hp = 100000;
    for (int i = 0; i < 600 && hero().hp == 100000; ++i) frames(1);
    EXPECT_LT(hero().hp, 100000) << sim::hunterClassId(cls) << ": thirty seconds of the bot facing the hero";
  }
}

}  // namespace
}  // namespace quill::client
