/*
 * Checks talking to NPCs from the key or tap on the world view down to what changes in the
 * simulated hero. The play tests share one solo world and the game root over it: a press leads the
 * world to accept the talk, that opens a dialogue, its answers open a screen or send an intent,
 * and the resulting events settle the panel and the HUD. Time passes in fixed frames, and a hero
 * who was just placed needs a few of them before the sprite and the NPCs around him follow. Other
 * tests call the catalog's proxies, the screen table and the shop panel directly, or catch the
 * dialogue's intents in a list instead of letting the world act on them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/creatures/world_population.h"
#include "components/game/hud/hotbar_bind_popup.h"
#include "components/game/hud/hud_state.h"
#include "components/game/hud/hud_views.h"
#include "components/game/panels/npc_dialogue.h"
#include "components/game/panels/npc_panel_view.h"
#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/shop_panel.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/shop_catalog.h"
#include "sim/core/clock.h"
#include "sim/map/map_signs.h"
#include "sim/npc/npc_catalog.h"
#include "sim/protocol/messages_market.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/headless_inventory_entry.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;
using testsupport::digit;
using testsupport::press;

// The hero two tiles below Ulf in the city, with gold to spend.
class NpcPlay : public ::testing::Test {
 protected:
  // The engine services come first, as the world and the root are built on them. The hero enters
  // before the root is made, so the root starts with him in place, and the two frames let it bring
  // in the floor's creatures.
  void SetUp() override {
    engine::installQtEngineServices(dataFolder());
    solo = std::make_shared<SoloWorld>(dataFolder());
    solo->enter(100, 112, 77);
    // Written straight into the world's record of the hero; the panels have to read their gold
    // from there.
    solo->world().actorState(kLocalActorId)->gold = 1000;
    root = std::make_unique<GameWorldRoot>(
        solo, WorldRootHooks{.showMessage = [this](const std::string& m) { messages.push_back(m); }});
    frames(2);
  }

  // Runs whole frames of a sixtieth of a second, so frames(60) is one second of play whatever the
  // machine's speed.
  void frames(int n) {
    for (int i = 0; i < n; ++i) root->update(1.0 / 60);
  }

  // Sends a key press with no other keys held and tells whether the root took it. A false result
  // means that the key passed by unused.
  bool key(engine::LogicalKey k) { return root->onKeyEvent(press(k), {}) == engine::KeyEventResult::handled; }

  // Reads the figures that are drawn and not the world's own list, so a test can tell when the two
  // differ.
  std::set<std::string> shownNpcIds() {
    std::set<std::string> ids;
    for (const auto& c : root->population().creatures().creatures()) {
      if (c->kind() == CreatureKind::npc) ids.insert(c->npcId());
    }
    return ids;
  }

  // Looks the hero up at each call instead of keeping a reference, so a test reads the record the
  // world holds at that moment, also after a placement.
  sim::HeadlessActor& hero() { return *solo->world().actorState(kLocalActorId); }

  // Declared before the root so that it is destroyed after it. The root's hook writes into
  // `messages`, so the fixture has to stay alive as long as the root is used.
  std::shared_ptr<SoloWorld> solo;
  std::unique_ptr<GameWorldRoot> root;
  std::vector<std::string> messages;
};

TEST(CityNpcProxies, MountOrderPutsMerchantsFirstAndStorytellersLast) {
  const auto order = CityNpcProxies::mountOrder();
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front()->capability, sim::NpcCapability::shopUlf);
  EXPECT_EQ(order.back()->capability, sim::NpcCapability::storyteller);
  // Gives the position of an id in the order. An id that is missing gives the size of the list,
  // one past the last position.
  const auto at = [&](std::string_view id) {
    return std::find_if(order.begin(), order.end(), [&](const auto* e) { return e->id == id; }) - order.begin();
  };
  // The arena master comes after the occultists and before the auctioneer and the captains.
  EXPECT_LT(at("occultist_quill_watch"), at("arena_master"));
  EXPECT_LT(at("arena_master"), at("auctioneer"));
  EXPECT_LT(at("auctioneer"), at("captain_brann"));
  EXPECT_LT(at("material_factor_quill_watch"), at("rune_trader_quill_watch"));
}

// The first call makes the proxies and returns true; a later one returns false and changes neither
// the mount count nor the size. A net id has to stay with its NPC, as other code finds the proxy
// by it.
TEST(CityNpcProxies, AreMadeOnceWithOneSteadyNetIdEach) {
  CityNpcProxies proxies;
  EXPECT_TRUE(proxies.ensure());
  const std::int64_t mounts = proxies.mounts();
  const std::size_t size = proxies.size();
  EXPECT_FALSE(proxies.ensure()) << "a second sync made the proxies again";
  EXPECT_EQ(proxies.mounts(), mounts);
  EXPECT_EQ(proxies.size(), size);
  // Every catalog NPC has a proxy, and no two share a net id.
  EXPECT_EQ(size, sim::NpcCatalog::kSize);
  std::set<std::int64_t> netIds;
  for (const sim::NpcCatalogEntry& e : sim::NpcCatalog::all()) {
    const NpcProxy* p = proxies.byId(std::string(e.id));
    ASSERT_NE(p, nullptr) << e.id;
    // NPC ids lie at or below kFirstNpcNetId, so that constant is their upper bound.
    EXPECT_LE(p->netId, kFirstNpcNetId);
    netIds.insert(p->netId);
    // Both lookups must lead to the same object, not to two equal copies.
    EXPECT_EQ(proxies.byNetId(p->netId), p);
  }
  // A set drops duplicates, so its size matches the number of proxies only when no two share an
  // id.
  EXPECT_EQ(netIds.size(), size);
}

// A calendar is a function that tells whether an event with the given id is running. This one has
// nothing running.
bool noEvent(const std::string&) {
  return false;
}
bool lanternNight(const std::string& id) {
  return id == "lantern_night";
}

// Three conditions must hold together: the NPC's own floor, a running season if it has one, and no
// hidden flag. Ulf has no season and so shows under the empty calendar too, while a missing
// calendar counts as one with nothing running.
TEST(CityNpcProxies, ShowOnlyTheirOwnFloorAndSeason) {
  const sim::NpcCatalogEntry* ulf = sim::NpcCatalog::byId("ulf");
  const sim::NpcCatalogEntry* echo = sim::NpcCatalog::byId("lamplighter_echo");
  ASSERT_NE(ulf, nullptr);
  ASSERT_NE(echo, nullptr);
  EXPECT_TRUE(CityNpcProxies::shownOn(*ulf, 100, &noEvent));
  EXPECT_FALSE(CityNpcProxies::shownOn(*ulf, 101, &noEvent));
  EXPECT_FALSE(CityNpcProxies::shownOn(*echo, 100, &noEvent)) << "out of season";
  EXPECT_FALSE(CityNpcProxies::shownOn(*echo, 100, nullptr)) << "no calendar: no season runs";
  EXPECT_TRUE(CityNpcProxies::shownOn(*echo, 100, &lanternNight));
  // A copy, since the catalog's entry is constant. It differs from the visible Ulf in the flag
  // alone, so the flag must be what hides him.
  sim::NpcCatalogEntry hidden = *ulf;
  hidden.hidden = true;
  EXPECT_FALSE(CityNpcProxies::shownOn(hidden, 100, &noEvent));
}

// The lantern night's echo stands in the city through the days of its
// window by the world's own clock, and nowhere outside it.
TEST(CityNpcProxies, TheLanternNightsEchoStandsInTheCityOnlyInItsSeason) {
  // This test does without the fixture, so it has to install the engine services itself before it
  // builds a world.
  engine::installQtEngineServices(dataFolder());
  using namespace std::chrono;
  struct Case {
    const char* when;
    unsigned month;
    unsigned day;
    bool shown;
  };
  // Both ends of the window count: 24 October and 7 November are in season, 8 November is not.
  for (const Case c :
       {Case{"its first day", 10, 24, true}, Case{"lantern night", 10, 31, true}, Case{"its last day", 11, 7, true},
        Case{"the day after", 11, 8, false}, Case{"midsummer", 6, 21, false}}) {
    SCOPED_TRACE(c.when);
    // The world gets the address of this clock, so the clock is declared first and outlives it.
    // The case's day is set at 21:00, and the season must follow this clock and not the machine's
    // date.
    sim::ManualClock clock(
        time_point_cast<microseconds>(sys_days{year{2026} / month{c.month} / day{c.day}} + hours{21}));
    auto solo = std::make_shared<SoloWorld>(dataFolder(), &clock);
    solo->enter(100, 112, 77);
    GameWorldRoot root(solo, WorldRootHooks{});
    root.update(1.0 / 60);
    const std::vector<CreatureSnapshot> shown = root.npcs().syncCityNpcs(100);
    const bool echo = std::any_of(shown.begin(), shown.end(),
                                  [](const CreatureSnapshot& npc) { return npc.npcId == "lamplighter_echo"; });
    EXPECT_EQ(echo, c.shown);
    // Ulf must be there in every case, which tells an echo out of season from a city that came up
    // empty.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const CreatureSnapshot& npc) { return npc.npcId == "ulf"; }))
        << "the merchant keeps no season";
  }
}

// The capability in the event chooses the screen, not the NPC: Ulf opens the shop with "shopUlf"
// and nothing with "nonsense". Two capabilities may share a screen, as the two exchanges do, and a
// storyteller has none.
TEST(NpcScreens, TheCapabilityTableChoosesTheScreen) {
  struct Case {
    const char* npc;
    const char* capability;
    std::optional<NpcScreen> screen;
  };
  const Case cases[] = {
      {"ulf", "shopUlf", NpcScreen::shop},
      {"dezodu", "questBoard", NpcScreen::questBoard},
      {"salvage_goblin", "salvageMachine", NpcScreen::salvage},
      {"arena_master", "arenaMaster", NpcScreen::arena},
      {"auctioneer", "marketplace", NpcScreen::marketplace},
      {"forge_keeper_waset", "holyForge", NpcScreen::holyForge},
      {"occultist_waset", "occultist", NpcScreen::occultist},
      {"captain_brann", "shipCaptain", NpcScreen::shipVoyage},
      {"material_factor_waset", "materialExchange", NpcScreen::exchange},
      {"rune_trader_waset", "runeExchange", NpcScreen::exchange},
      {"lamplighter_echo", "storyteller", std::nullopt},
      {"ulf", "nonsense", std::nullopt},
  };
  for (const Case& c : cases) {
    sim::NpcInteractAcceptedEvent e{"local", c.npc, "r", c.capability, 12.0, 34.0};
    const auto r = npcScreenFor(e, nullptr);
    ASSERT_EQ(r.has_value(), c.screen.has_value()) << c.capability;
    // The line above has made sure that both sides agree on having no screen, so there is nothing
    // further to compare.
    if (!r) continue;
    EXPECT_EQ(r->screen, *c.screen) << c.capability;
    EXPECT_EQ(r->npcId, c.npc);
  }
  // The event carries two times, 12 and 34. The quest board takes its wait from the second and the
  // arena from the first, so swapping them would show up here.
  const auto board = npcScreenFor({"local", "dezodu", "r", "questBoard", 12.0, 34.0}, nullptr);
  EXPECT_EQ(board->cooldownSeconds, 34.0);
  const auto arena = npcScreenFor({"local", "arena_master", "r", "arenaMaster", 12.0, 34.0}, nullptr);
  EXPECT_EQ(arena->cooldownSeconds, 12.0);
  EXPECT_EQ(npcScreenFor({"local", "occultist_waset", "r", "occultist"}, nullptr)->title,
            std::string(sim::NpcCatalog::byId("occultist_waset")->name));
  // A merchant the client does not know is titled "Ulf".
  EXPECT_EQ(npcScreenFor({"local", "stranger", "r", "shopUlf"}, nullptr)->title, "Ulf");
}

// Compares three views of the same NPC: the world's record, the drawn figure and the tile claimed
// in the bridge's occupancy. If they differed, the hero could walk through a figure or be stopped
// by an empty tile.
TEST_F(NpcPlay, TheFloorsOwnNpcsStandWhereTheWorldStandsThem) {
  const std::set<std::string> shown = shownNpcIds();
  EXPECT_TRUE(shown.contains("ulf"));
  EXPECT_TRUE(shown.contains("dezodu"));
  EXPECT_FALSE(shown.contains("auctioneer")) << "the auctioneer stands on floor 101";
  EXPECT_FALSE(shown.contains("lamplighter_echo")) << "out of season";
  for (const auto& c : root->population().creatures().creatures()) {
    if (c->kind() != CreatureKind::npc) continue;
    const sim::HeadlessNpcSnapshot* npc = solo->world().npcs.get(c->npcId());
    ASSERT_NE(npc, nullptr) << c->npcId();
    EXPECT_EQ(c->tileX(), npc->tileX) << c->npcId();
    EXPECT_EQ(c->tileY(), npc->tileY) << c->npcId();
    EXPECT_EQ(c->name(), std::string(sim::NpcCatalog::byId(c->npcId())->name));
    EXPECT_TRUE(root->bridge().collisionIndex().isTileBlocked(100, npc->tileX, npc->tileY))
        << c->npcId() << " is claimed in the bridge's occupancy";
  }
  // On the start floor the city's NPCs are gone and that floor's stand.
  const sim::HeadlessFloorEntry* start = solo->floor(SoloWorld::kStartFloor);
  ASSERT_NE(start, nullptr);
  // Moving the hero to another floor must exchange the NPCs: the frames after it take the old
  // floor's figures away and bring in the new floor's.
  root->placeHero(start->id, start->x, start->y);
  frames(2);
  const std::set<std::string> after = shownNpcIds();
  EXPECT_FALSE(after.contains("ulf"));
  EXPECT_TRUE(after.contains("auctioneer"));
}

// The world walks Ulf a tile: his figure glides after the step at the pace
// the world tells, and his claim in the bridge's occupancy goes with it.
TEST_F(NpcPlay, AnNpcsFigureAndClaimFollowItsStep) {
  const sim::HeadlessNpcSnapshot* ulf = solo->world().npcs.get("ulf");
  ASSERT_NE(ulf, nullptr);
  const Creature* figure = nullptr;
  for (const auto& c : root->population().creatures().creatures()) {
    if (c->kind() == CreatureKind::npc && c->npcId() == "ulf") figure = c.get();
  }
  ASSERT_NE(figure, nullptr);
  // The number goes up with a step, so a change tells that Ulf has moved without guessing where
  // to.
  const std::int64_t steps = ulf->motionSequence;
  std::int64_t fromX = ulf->tileX, fromY = ulf->tileY;
  // Gives him up to 720 frames, 12 seconds, and stops at the first step. The tile is noted before
  // each frame, so after the loop `fromX` and `fromY` hold the one he has just left.
  for (int i = 0; i < 60 * 12 && ulf->motionSequence == steps; ++i) {
    fromX = ulf->tileX;
    fromY = ulf->tileY;
    frames(1);
  }
  ASSERT_GT(ulf->motionSequence, steps) << "Ulf steps within 12 seconds";
  const auto& collision = root->bridge().collisionIndex();
  EXPECT_TRUE(collision.isTileBlocked(100, ulf->tileX, ulf->tileY));
  // Were the old claim kept, the tile behind him would stay blocked with nobody on it.
  EXPECT_FALSE(collision.isTileBlocked(100, fromX, fromY)) << "the old tile is let go";
  EXPECT_TRUE(figure->moving()) << "the figure glides rather than jumps";
  // One second is enough for the glide over one tile. The figure must then rest exactly on the new
  // tile, at 16 pixels a tile.
  frames(60);
  EXPECT_FALSE(figure->moving());
  EXPECT_EQ(figure->tileX(), ulf->tileX);
  EXPECT_EQ(figure->tileY(), ulf->tileY);
  EXPECT_DOUBLE_EQ(figure->position().x, static_cast<double>(ulf->tileX) * 16.0);
  EXPECT_DOUBLE_EQ(figure->position().y, static_cast<double>(ulf->tileY) * 16.0);
}

// A press on Ulf from afar walks the hero to him and talks on arrival; when
// he stood somewhere else by then, the walk follows him to his new tile.
TEST_F(NpcPlay, APressOnAFarNpcWalksThereAndTalksFollowingItsStep) {
  sim::HeadlessDungeonState& world = solo->world();
  // The same walk is made twice, and the second time Ulf is moved after the press, so the hero's
  // first goal is out of date.
  for (const bool stepsAway : {false, true}) {
    SCOPED_TRACE(stepsAway ? "Ulf steps away mid-approach" : "Ulf stays");
    // Closes the talk of the first pass; left open, it would end the waiting loop of the second
    // one at once.
    root->npcs().closePanels();
    root->placeHero(100, 112, 84);
    frames(2);
    const sim::HeadlessNpcSnapshot* ulf = world.npcs.get("ulf");
    ASSERT_NE(ulf, nullptr);
    // The hero has to start out of range, or the press would talk straight away and no walk would
    // be tested.
    ASSERT_FALSE(sim::npcWithinTalkRange(ulf->tileX, ulf->tileY, hero().tileX(), hero().tileY()));
    const Creature* figure = nullptr;
    for (const auto& c : root->population().creatures().creatures()) {
      if (c->kind() == CreatureKind::npc && c->npcId() == "ulf") figure = c.get();
    }
    ASSERT_NE(figure, nullptr);
    // Eight pixels in from the figure's corner is the middle of its 16-pixel tile.
    root->tapWorld(figure->position() + engine::Vector2(8, 8));
    // The press is kept as a pending talk with this NPC, and that is what the walk carries to its
    // end.
    EXPECT_EQ(root->population().hero().pendingNpcTalk(), "ulf");
    EXPECT_FALSE(root->npcs().panelOpen()) << "not from 9 tiles off";
    if (stepsAway) {
      // Off to a tile beyond talk range of the one the hero walks to.
      std::optional<std::pair<std::int64_t, std::int64_t>> far;
      for (std::int64_t x = 100; x <= 124 && !far; ++x) {
        for (std::int64_t y = 70; y <= 82 && !far; ++y) {
          // The larger of the two distances counts, so (107, 76) is 5 tiles from (112, 76) and
          // will do, while (108, 76) is 4 and will not. The tile must also be one that Ulf himself
          // may stand on.
          if (std::max(std::abs(x - 112), std::abs(y - 76)) >= 5 && world.canNpcWalkTile(100, x, y, "ulf")) {
            far = std::pair{x, y};
          }
        }
      }
      ASSERT_TRUE(far);
      ASSERT_TRUE(world.tryMoveNpcToTile("ulf", far->first, far->second));
      // A long wait keeps him from walking on by himself while the hero follows.
      world.npcs.get("ulf")->idleSeconds = 1000;
    }
    // Ends as soon as the talk opens and gives up after 1800 frames, 30 seconds, so a lost walk
    // fails the test instead of hanging it.
    for (int i = 0; i < 60 * 30 && !root->npcs().dialogue().isOpen(); ++i) frames(1);
    EXPECT_TRUE(root->npcs().dialogue().isOpen());
    ulf = world.npcs.get("ulf");
    EXPECT_TRUE(sim::npcWithinTalkRange(ulf->tileX, ulf->tileY, hero().tileX(), hero().tileY()));
    // A talk that has begun must clear the pending one, or it could be started again later.
    EXPECT_TRUE(root->population().hero().pendingNpcTalk().empty());
  }
}

// Within talk range a press on Ulf's figure (his tile, or his upper half
// over the tile above) talks; a press on the ground beside him walks. Once
// his glide to a new tile ends, the tile he left is ground again.
TEST_F(NpcPlay, APressTalksOnTheNpcsFigureAndWalksOnTheGroundBesideIt) {
  sim::HeadlessDungeonState& world = solo->world();
  sim::HeadlessNpcSnapshot* ulf = world.npcs.get("ulf");
  ASSERT_NE(ulf, nullptr);
  // Holds him still, so the tiles worked out from his position below stay right for the whole
  // test.
  ulf->idleSeconds = 1000;
  const std::int64_t ux = ulf->tileX;
  const std::int64_t uy = ulf->tileY;
  std::int64_t placedX = 0;
  std::int64_t placedY = 0;
  // Starts each press from the same state: panels closed, the hero back on (112, 77) and settled,
  // and his tile noted. It then taps the middle of the tile and runs one frame, so a press costs
  // three frames in all.
  const auto pressTile = [&](std::int64_t x, std::int64_t y) {
    root->npcs().closePanels();
    root->placeHero(100, 112, 77);
    frames(2);
    placedX = hero().tileX();
    placedY = hero().tileY();
    root->tapWorld(engine::Vector2(static_cast<double>(x) * 16 + 8, static_cast<double>(y) * 16 + 8));
    frames(1);
  };
  struct Case {
    const char* what;
    std::int64_t dx, dy;
    bool talks;
  };
  for (const Case& c : {Case{"his tile", 0, 0, true}, Case{"his upper half", 0, -1, true},
                        Case{"the ground left of him", -1, 0, false}, Case{"the ground right of him", 1, 0, false},
                        Case{"the ground below him", 0, 1, false}, Case{"two tiles above him", 0, -2, false}}) {
    SCOPED_TRACE(c.what);
    // In range from the start, so a press that opens no talk was turned down for its place and not
    // for its distance.
    ASSERT_TRUE(sim::npcWithinTalkRange(ux, uy, 112, 77));
    pressTile(ux + c.dx, uy + c.dy);
    EXPECT_EQ(root->npcs().dialogue().isOpen(), c.talks);
    // One frame after the press the walk may show in different ways: as a planned route, as a
    // figure in motion or as a new tile. One of them is enough.
    const bool walks = root->walkingRoute() || root->population().hero().creature().moving() ||
                       hero().tileX() != placedX || hero().tileY() != placedY;
    EXPECT_EQ(walks, !c.talks) << "the hero walks to the ground pressed";
    EXPECT_TRUE(root->population().hero().pendingNpcTalk().empty());
  }

  // He steps a tile aside. While his figure glides off, it is pressed where
  // it is drawn and on the tile the world has him on, but the ground over
  // that tile, which his head reaches only on arrival, still walks; once he
  // has arrived the tile he left is ground and his head is over the new one.
  std::optional<std::int64_t> nx;
  // Takes the tile to the left if it is free and within talk range, otherwise the one to the
  // right.
  for (const std::int64_t x : {ux - 1, ux + 1}) {
    if (!nx && sim::npcWithinTalkRange(x, uy, 112, 77) && world.canNpcWalkTile(100, x, uy, "ulf")) nx = x;
  }
  ASSERT_TRUE(nx) << "a free tile beside Ulf";
  ASSERT_TRUE(world.tryMoveNpcToTile("ulf", *nx, uy));
  // He is moved by hand, so the sequence number is raised by hand too, and the event for the
  // bridge carries the same number, the tile he came from and a speed for the glide.
  ++ulf->motionSequence;
  root->bridge().applyEvents({sim::SimEvent(sim::NpcSnapshotEvent{.npcId = "ulf",
                                                                  .floorId = 100,
                                                                  .tileX = *nx,
                                                                  .tileY = uy,
                                                                  .spriteId = ulf->spriteId,
                                                                  .name = "Ulf",
                                                                  .capability = "shopUlf",
                                                                  .fromTileX = ux,
                                                                  .fromTileY = uy,
                                                                  .moving = true,
                                                                  .speed = 32.0,
                                                                  .motionSequence = ulf->motionSequence,
                                                                  .simulationTick = world.tickCount})});
  // These three presses take nine frames, 0.15 seconds, so his figure is still between the tiles.
  // If he stepped left, `*nx - ux` is -1 and the offsets point one tile to the left of where he
  // stood.
  for (const Case& c : {Case{"the tile he leaves, mid-glide", 0, 0, true},
                        Case{"the ground over the tile he heads for, mid-glide", *nx - ux, -1, false},
                        Case{"the tile he heads for, mid-glide", *nx - ux, 0, true}}) {
    SCOPED_TRACE(c.what);
    pressTile(ux + c.dx, uy + c.dy);
    EXPECT_EQ(root->npcs().dialogue().isOpen(), c.talks);
  }
  // A second and a half lets the glide end, after which the figure covers the new tile and the one
  // above it and has left the old one.
  frames(90);
  for (const Case& c :
       {Case{"the tile he left", 0, 0, false}, Case{"his upper half on his new tile", *nx - ux, -1, true},
        Case{"his new tile", *nx - ux, 0, true}}) {
    SCOPED_TRACE(c.what);
    pressTile(ux + c.dx, uy + c.dy);
    EXPECT_EQ(root->npcs().dialogue().isOpen(), c.talks);
  }
}

// On the way to Ulf after a press on him, E in talk range opens his talk and
// the player turns to his wares: the walk's end leaves the counter open
// rather than greeting again over it.
TEST_F(NpcPlay, ATalkBegunOnTheWayToAPressedNpcIsNotStartedOverOnArrival) {
  sim::HeadlessDungeonState& world = solo->world();
  root->placeHero(100, 112, 84);
  frames(2);
  sim::HeadlessNpcSnapshot* ulf = world.npcs.get("ulf");
  ASSERT_NE(ulf, nullptr);
  // Keeps him in place, so the approach tile chosen at the press stays the right one.
  ulf->idleSeconds = 1000;
  const Creature* figure = nullptr;
  for (const auto& c : root->population().creatures().creatures()) {
    if (c->kind() == CreatureKind::npc && c->npcId() == "ulf") figure = c.get();
  }
  ASSERT_NE(figure, nullptr);
  root->tapWorld(figure->position() + engine::Vector2(8, 8));
  ASSERT_EQ(root->population().hero().pendingNpcTalk(), "ulf");
  // Stops in the first frame in which he is within talk range, which comes before the end of the
  // route.
  for (int i = 0; i < 60 * 30 && !sim::npcWithinTalkRange(ulf->tileX, ulf->tileY, hero().tileX(), hero().tileY());
       ++i) {
    frames(1);
  }
  ASSERT_TRUE(sim::npcWithinTalkRange(ulf->tileX, ulf->tileY, hero().tileX(), hero().tileY()));
  // The test needs a walk that has not ended yet; without one there would be no arrival left to
  // disturb the open counter.
  ASSERT_TRUE(root->walkingRoute()) << "still on the way to his approach tile";
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  NpcInteraction& npcs = root->npcs();
  ASSERT_TRUE(npcs.dialogue().isOpen());
  EXPECT_EQ(npcs.dialogue().speaker(), "Ulf");
  // Leaves the dialogue for the shop, so a second greeting would now show as the dialogue coming
  // back.
  ASSERT_TRUE(key(digit(1)));
  ASSERT_TRUE(npcs.shop().isOpen());
  // Lets the route run out, for ten seconds at most, and then half a second more, in which a talk
  // on arrival would begin.
  for (int i = 0; i < 60 * 10 && root->walkingRoute(); ++i) frames(1);
  frames(30);
  EXPECT_TRUE(npcs.shop().isOpen()) << "the counter stays open after the walk ends";
  EXPECT_FALSE(npcs.dialogue().isOpen());
  EXPECT_TRUE(root->population().hero().pendingNpcTalk().empty());
}

// E beside a sign reads it, before the mana potion E also drinks; at a
// corner of the sign the hero first steps to the tile the sign faces (the
// world reads it only from a side); away from every sign and NPC it drinks
// the potion.
TEST_F(NpcPlay, EReadsTheSignBesideTheHeroBeforeItDrinksAManaPotion) {
  // Out of Ulf's reach, whom E would talk to first.
  const std::int64_t x = hero().tileX() + 20;
  const std::int64_t y = hero().tileY();
  // The sign is one tile above (x, y). The offsets in the cases are counted from (x, y), so (0, 0)
  // is right below it, (1, 0) and (-1, -2) touch it at a corner, and (5, 0) is out of its reach.
  solo->world().setSigns(100, {sim::MapSign{.x = x, .y = y - 1, .message = "Mind the well"}});
  struct Case {
    const char* what;
    std::int64_t dx;
    std::int64_t dy;
    bool reads;
    // Long enough for the step round the corner.
    int frames;
  };
  for (const Case& c : {Case{"beside the sign", 0, 0, true, 2}, Case{"at its lower corner", 1, 0, true, 60},
                        Case{"at its upper corner", -1, -2, true, 180}, Case{"away from it", 5, 0, false, 2}}) {
    SCOPED_TRACE(c.what);
    root->placeHero(100, x + c.dx, y + c.dy);
    // The hero is placed afresh: it is given its draughts there.
    hero().inventory.push_back(
        sim::HeadlessInventoryEntry{.itemInstanceId = "draught-1", .itemClassId = 289, .count = 3});
    frames(2);
    // Lets a minute pass for the card alone, so the words read in the case before are gone and
    // cannot count for this one.
    root->hudState().popup.update(60);
    ASSERT_FALSE(root->hudState().popup.text().has_value());
    // Almost empty, so that a draught has something to restore and a rise in mana shows that one
    // was drunk.
    hero().mana = 1;
    const std::int64_t manaBefore = hero().mana;
    ASSERT_TRUE(key(engine::LogicalKey::keyE));
    frames(c.frames);
    // The sign's words stand on the information card, not in the view's message line.
    const bool read = root->hudState().popup.text() == std::optional<std::string>("Mind the well");
    EXPECT_EQ(read, c.reads);
    EXPECT_EQ(std::find(messages.begin(), messages.end(), "Mind the well"), messages.end());
    // Reading and drinking must exclude each other. The cases that read also need the mana to stay
    // level over their frames, up to 180 of them.
    EXPECT_EQ(hero().mana > manaBefore, !c.reads) << "mana " << manaBefore << " -> " << hero().mana;
    // It faces south: read from the tile below it.
    if (c.dx != 0 && c.reads) {
      // From a corner the step must end on the tile below the sign, which is (x, y).
      EXPECT_EQ(std::make_pair(hero().tileX(), hero().tileY()), std::make_pair(x, y));
    }
  }
}

// Follows one visit through all its stages: talk, news and back, the wares, a purchase, a sale and
// leaving. The digits answer whatever is open at the time, so the same key 1 goes back, opens the
// shop, buys and sells in turn.
TEST_F(NpcPlay, TalkingToUlfOpensHisDialogueAndHisWaresSellThroughTheWorld) {
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  NpcInteraction& npcs = root->npcs();
  ASSERT_TRUE(npcs.dialogue().isOpen()) << "the world's acceptance opens the dialogue";
  EXPECT_EQ(npcs.dialogue().speaker(), "Ulf");
  EXPECT_EQ(npcs.dialogue().text(), "Draughts, arrows, honest steel. What will it be?");
  ASSERT_GE(npcs.dialogue().options().size(), 3u);
  EXPECT_EQ(npcs.dialogue().options()[0].label, "Show me your wares.");
  // "Any news?" moves to the next node and stays open.
  ASSERT_TRUE(key(digit(2)));
  EXPECT_TRUE(npcs.dialogue().isOpen());
  EXPECT_EQ(npcs.dialogue().nodeId(), "news");
  ASSERT_TRUE(key(digit(1)));
  EXPECT_EQ(npcs.dialogue().nodeId(), "greet");
  ASSERT_TRUE(key(digit(1)));
  EXPECT_FALSE(npcs.dialogue().isOpen());
  ASSERT_TRUE(npcs.shop().isOpen());
  ASSERT_TRUE(npcs.lastScreen().has_value());
  EXPECT_EQ(npcs.lastScreen()->screen, NpcScreen::shop);
  EXPECT_EQ(npcs.shop().title(), "Ulf");
  const sim::Land* land = solo->world().landForFloor(100);
  ASSERT_NE(land, nullptr);
  // The counter lists what is sold in the land of the hero's floor, so it must have been opened
  // with that land's id.
  EXPECT_EQ(npcs.shop().landId(), land->id);
  ASSERT_FALSE(npcs.shop().lines().empty());
  // Kept as a copy, so the price and item can be compared after the purchase, whatever becomes of
  // the list.
  const ShopLine first = npcs.shop().lines()[0];
  // The line has to cost gold, as the check after the purchase compares the hero's gold.
  ASSERT_FALSE(first.quillCoins);

  const std::int64_t goldBefore = hero().gold;
  const std::size_t bagBefore = hero().inventory.size();
  ASSERT_TRUE(key(digit(1)));
  // No frame runs between the key and this check: the world has answered the purchase by the time
  // the key call returns.
  EXPECT_EQ(hero().gold, goldBefore - first.price);
  const bool inBag = std::any_of(hero().inventory.begin(), hero().inventory.end(),
                                 [&](const auto& row) { return row.itemClassId == first.itemId; });
  EXPECT_TRUE(inBag) << "bag " << bagBefore << " -> " << hero().inventory.size();
  ASSERT_TRUE(root->hudState().banner.text().has_value());
  EXPECT_TRUE(root->hudState().banner.text()->starts_with("Bought ")) << *root->hudState().banner.text();
  EXPECT_TRUE(npcs.shop().pendingRequests().empty()) << "the answer settles its cart";

  // Tab turns to selling; the first bag row goes for gold.
  ASSERT_TRUE(key(engine::LogicalKey::tab));
  // The digit keys keep their meaning as row numbers, but in this mode they name rows of the bag,
  // so the next press sells instead of buying.
  EXPECT_EQ(npcs.shop().mode(), ShopPanelState::Mode::sell);
  const std::int64_t goldBeforeSale = hero().gold;
  const std::size_t rowsBefore = npcs.shop().sellRows().size();
  ASSERT_GT(rowsBefore, 0u);
  ASSERT_TRUE(key(digit(1)));
  EXPECT_GT(hero().gold, goldBeforeSale);
  EXPECT_TRUE(root->hudState().banner.text()->starts_with("Sold for ")) << *root->hudState().banner.text();

  // Escape leaves the counter; the digits are the hotbar's again.
  ASSERT_TRUE(key(engine::LogicalKey::escape));
  // With no panel left open the keys are no longer caught on their way to the hotbar.
  EXPECT_FALSE(npcs.panelOpen());
}

// E beside Tobin opens his backpack talk on its offer, and the offered tier
// is stitched by the world for its price.
TEST_F(NpcPlay, EBesideTobinOpensHisBackpackOfferAndItsStitchGoesToTheWorld) {
  // First brings the hero to Tobin's floor, and only then looks for a place beside him.
  root->placeHero(101, 100, 100);
  frames(2);
  const sim::HeadlessNpcSnapshot* tobin = solo->world().npcs.get("bagwright_tobin");
  ASSERT_NE(tobin, nullptr);
  bool placed = false;
  // Tries the four sides in turn and takes the first that can be walked on, so the test does not
  // rest on how the map is laid out around him.
  for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, 1}, {0, -1}}) {
    if (!solo->world().canWalkTile(101, tobin->tileX + dx, tobin->tileY + dy)) continue;
    root->placeHero(101, tobin->tileX + dx, tobin->tileY + dy);
    placed = true;
    break;
  }
  ASSERT_TRUE(placed) << "no open tile beside Tobin";
  frames(2);
  // Enough for the 5,000 of the first offer, with 1,000 left over to check afterwards.
  hero().gold = 6000;
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  frames(2);
  NpcDialogueState& talk = root->npcs().dialogue();
  ASSERT_TRUE(talk.isOpen()) << "E beside Tobin only greeted";
  EXPECT_EQ(talk.speaker(), "Tobin the Bagwright");
  EXPECT_EQ(talk.nodeId(), "offer");
  EXPECT_TRUE(talk.text().starts_with("Bursting at the seams, that pack.")) << talk.text();
  ASSERT_EQ(talk.options().size(), 2u) << "the next tier and the leave";
  EXPECT_EQ(talk.options()[0].label, "Stitch it to 35 slots (5,000 gold)");
  EXPECT_EQ(talk.options()[1].label, "Not now.");
  ASSERT_TRUE(key(digit(1)));
  frames(2);
  EXPECT_FALSE(talk.isOpen());
  // The bought tier is kept as a story flag on the hero, and the next offer follows from it.
  EXPECT_TRUE(hero().storyFlag("backpack.slots.35"));
  EXPECT_EQ(hero().gold, 1000);
  // Asked again, he offers the tier after it.
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  frames(2);
  ASSERT_TRUE(talk.isOpen());
  ASSERT_FALSE(talk.options().empty());
  // He has 1,000 gold by now, and the tier for 26,000 is still offered: the list follows the tiers
  // he owns and not what he can pay.
  EXPECT_EQ(talk.options()[0].label, "Stitch it to 45 slots (26,000 gold)");
}

// The gold is taken away after the counter has opened, so the key still sends the purchase and the
// world has to refuse it.
TEST_F(NpcPlay, APurchaseBeyondThePurseChangesNothing) {
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  ASSERT_TRUE(key(digit(1)));
  NpcInteraction& npcs = root->npcs();
  ASSERT_TRUE(npcs.shop().isOpen());
  hero().gold = 1;
  // A copy taken before the attempt; a reference would change along with the bag and compare equal
  // to itself.
  const auto bag = hero().inventory;
  ASSERT_TRUE(key(digit(1)));
  EXPECT_EQ(hero().gold, 1);
  EXPECT_EQ(hero().inventory.size(), bag.size());
  // A refusal has to be matched to its cart as a success is, or refused carts would pile up as
  // pending.
  EXPECT_TRUE(npcs.shop().pendingRequests().empty()) << "the refusal settles its cart";
}

// The panel takes repeats of its own keys as well as presses. A release is passed on, because a
// slot that was pressed before the panel opened would otherwise stay down.
TEST_F(NpcPlay, ThePanelTakesItsKeysButLetsEveryReleasePass) {
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  ASSERT_TRUE(root->npcs().panelOpen());
  const engine::KeyEvent repeat{engine::KeyEventType::repeat, digit(3), {}};
  EXPECT_TRUE(root->npcs().onKey(repeat));
  const engine::KeyEvent release{engine::KeyEventType::up, digit(3), {}};
  EXPECT_FALSE(root->npcs().onKey(release)) << "a hotbar slot held before the panel opened sees its release";
  EXPECT_FALSE(root->npcs().onKey(press(engine::LogicalKey::keyQ))) << "other keys pass";
}

// The bind popup stands over the world as a modal card: a key it does not
// take (E for a health draught's card, a walking key) reaches neither the NPC
// beside the hero nor its feet, and the card stays open for its own keys.
TEST_F(NpcPlay, NoKeyReachesTheWorldBehindTheBindPopup) {
  constexpr std::int64_t kSmallHealingDraught = 288;
  root->openHotbarBindPopup(kSmallHealingDraught, "Small Healing Draught");
  ASSERT_TRUE(root->hotbarBindPopup().isOpen());
  // A health potion's card answers to R, as the end of the test shows, which makes E a key that
  // the card does not use.
  ASSERT_EQ(root->hotbarBindPopup().popup()->potionKind(), sim::PotionCarryKind::health);
  const std::int64_t x = hero().tileX();
  const std::int64_t y = hero().tileY();
  struct Case {
    const char* what;
    engine::LogicalKey key;
  };
  for (const Case& c : {Case{"E, the other potion's key", engine::LogicalKey::keyE},
                        Case{"Space", engine::LogicalKey::space}, Case{"I", engine::LogicalKey::keyI},
                        Case{"A, a walking key", engine::LogicalKey::keyA}}) {
    SCOPED_TRACE(c.what);
    // A key counts as handled here because the card swallows it, not because it does something.
    EXPECT_TRUE(key(c.key)) << "the key went past the card";
    frames(2);
    EXPECT_FALSE(root->npcs().panelOpen()) << "the NPC beside the hero was spoken to";
    EXPECT_TRUE(root->hotbarBindPopup().isOpen());
  }
  // Held on the engine's widget, a walking key walks nowhere while the card is up.
  engine::KeySet held{engine::LogicalKey::keyA, engine::LogicalKey::arrowDown};
  root->setHeldKeys(&held);
  // A second and a half with a walking key held would carry the hero off his tile if the card let
  // it through.
  frames(90);
  EXPECT_EQ(std::make_pair(hero().tileX(), hero().tileY()), std::make_pair(x, y)) << "the hero walked behind the card";
  root->setHeldKeys(nullptr);
  // Its own key still binds and closes it; then E talks again.
  EXPECT_TRUE(key(engine::LogicalKey::keyR));
  EXPECT_FALSE(root->hotbarBindPopup().isOpen());
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  EXPECT_TRUE(root->npcs().panelOpen());
}

// From row 77 to row 90 is far out of talk range. The check is made as frames pass, so the panel
// closes without a key.
TEST_F(NpcPlay, WalkingAwayClosesThePanel) {
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  ASSERT_TRUE(root->npcs().panelOpen());
  root->placeHero(100, 112, 90);
  frames(2);
  EXPECT_FALSE(root->npcs().panelOpen());
}

TEST_F(NpcPlay, AHeroPutOnAnotherTileTalksFromThere) {
  // Off the start floor and back beside Ulf: the sprite follows each
  // placement, so E finds the NPCs around the tile the hero stands on.
  const sim::HeadlessFloorEntry* start = solo->floor(SoloWorld::kStartFloor);
  ASSERT_NE(start, nullptr);
  root->placeHero(start->id, start->x, start->y);
  frames(2);
  EXPECT_EQ(root->population().hero().creature().tileX(), start->x);
  EXPECT_EQ(root->population().hero().creature().tileY(), start->y);
  // Back on the city's floor, right below Ulf, after a stay on another one: a sprite left behind
  // on the old tile would make E look for NPCs in the wrong place.
  root->placeHero(100, 112, 76);
  frames(2);
  EXPECT_EQ(root->population().hero().creature().tileX(), 112);
  EXPECT_EQ(root->population().hero().creature().tileY(), 76);
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  frames(2);
  EXPECT_TRUE(root->npcs().dialogue().isOpen());
}

// With nothing open the view must issue no drawing commands at all, so it can be rendered each
// frame without covering the world.
TEST_F(NpcPlay, TheOpenPanelIsDrawnOverTheWorld) {
  NpcPanelView view(root->npcs(), [] { return engine::Rect::fromLTWH(0, 0, 1280, 720); });
  engine::RecordingCanvas idle;
  view.render(idle);
  EXPECT_TRUE(idle.commands().empty());
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  engine::RecordingCanvas canvas;
  view.render(canvas);
  EXPECT_FALSE(canvas.commands().empty());
  EXPECT_GT(view.drawnBox().right - view.drawnBox().left, 100);
  const auto model = root->npcs().panel();
  ASSERT_TRUE(model.has_value());
  EXPECT_EQ(model->title, "Ulf");
  // The number before the label is the digit key that picks the answer.
  EXPECT_EQ(model->options.front(), "1. Show me your wares.");
}

// The counter's full page stays inside the window and out of the corner of
// the hero's bars and the view's buttons, down to the smallest window.
TEST_F(NpcPlay, TheCountersPageStaysInsideASmallWindowAndClearOfTheButtons) {
  ASSERT_TRUE(key(engine::LogicalKey::keyE));
  frames(2);
  ASSERT_TRUE(key(engine::LogicalKey::digit1));
  frames(2);
  ASSERT_TRUE(root->npcs().shop().isOpen());
  // The area at the top left that the page must leave free, reaching from the window's edge to the
  // limits the top bar gives for it.
  const engine::Rect corner{0, 0, TopBarCorner::kRight, TopBarCorner::bottom()};
  for (const auto& [w, h] : {std::pair{1280.0, 720.0}, {800.0, 450.0}, {640.0, 360.0}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(w)) + "x" + std::to_string(static_cast<int>(h)));
    // The view asks for the window's size through this function, so the sizes are copied into the
    // lambda. A new view is made for each size, over the same open shop.
    NpcPanelView view(root->npcs(), [w = w, h = h] { return engine::Rect::fromLTWH(0, 0, w, h); });
    engine::RecordingCanvas canvas;
    view.render(canvas);
    const engine::Rect box = view.drawnBox();
    // Makes sure that a full page was laid out; a box that was nearly empty would fit into any
    // window.
    ASSERT_GT(box.bottom - box.top, 200) << "a page of nine wares";
    EXPECT_GE(box.top, 0);
    EXPECT_GE(box.left, 0);
    EXPECT_LE(box.bottom, h);
    EXPECT_LE(box.right, w);
    // The corner begins at (0, 0), so the two overlap only if the page starts both left of its
    // right edge and above its lower edge. Being clear in one direction is enough.
    const bool meetsCorner = box.left < corner.right && box.top < corner.bottom;
    EXPECT_FALSE(meetsCorner) << box.left << "," << box.top;
    // Under the top bar across the width, where the window leaves room for that.
    if (h - TopBarCorner::barBottom() - 16 >= box.bottom - box.top) {
      EXPECT_GE(box.top, TopBarCorner::barBottom());
    }
    for (const auto& c : canvas.draws()) {
      // Only text is measured: a long name or price must not run over the box's right or lower
      // edge.
      if (c.op != engine::RecordingCanvas::Op::drawText) continue;
      EXPECT_LE(c.deviceRect().right, box.right) << c.text;
      EXPECT_LE(c.deviceRect().bottom, box.bottom) << c.text;
    }
  }
}

TEST_F(NpcPlay, AnUnknownCapabilityOpensTheDialogueWithAServiceThatDoesNothing) {
  NpcInteraction& npcs = root->npcs();
  // Hands over the acceptance directly, as if the world had sent it, with a capability that the
  // screen table does not know.
  npcs.onInteractAccepted({kLocalActorId, "lamplighter_echo", "r", "nonsense"});
  ASSERT_TRUE(npcs.dialogue().isOpen());
  EXPECT_EQ(npcs.dialogue().speaker(), "Lamplighter's Echo");
  // A storyteller's talk is its whole service: its farewell ends it and
  // opens no screen.
  const auto& options = npcs.dialogue().options();
  ASSERT_FALSE(options.empty());
  // The farewell is the last answer, so the index below is the size less one.
  EXPECT_EQ(options.back().label, "Farewell.");
  EXPECT_TRUE(npcs.dialogue().choose(options.size() - 1));
  EXPECT_FALSE(npcs.lastScreen().has_value());
  EXPECT_FALSE(npcs.dialogue().isOpen());
}

// The dialogue's answers as the world root would send them, caught here.
class NpcSubmitters : public NpcPlay {
 protected:
  // Builds a second interaction over the same bridge, with a HUD of its own and a `submit` that
  // only records. The answers therefore do not reach the world, and the test reads them from
  // `sent`. The empty actor id stands for having no session, and `up` is read at the time of the
  // call.
  void makeNpcs(bool linkUp = true) {
    up = linkUp;
    npcs = std::make_unique<NpcInteraction>(
        root->bridge(), hud,
        NpcInteraction::Ports{.world = [this]() -> sim::HeadlessDungeonState& { return solo->world(); },
                              .hero = [this] { return solo->hero(); },
                              .actorId = [] { return std::string(); },
                              .canSubmit = [this] { return up; },
                              .submit = [this](const sim::SimIntent& i) { sent.push_back(i); }});
  }

  // Gives a null pointer when the open dialogue does not offer the label, which is how the tests
  // check for an answer that must be absent.
  const NpcDialogueOption* option(const std::string& label) {
    for (const NpcDialogueOption& o : npcs->dialogue().options()) {
      if (o.label == label) return &o;
    }
    return nullptr;
  }

  // Picks an answer by its label, so the tests do not depend on the order of the answers. It
  // returns false both when the label is missing and when the dialogue turns the choice down.
  bool chooseLabel(const std::string& label) {
    const auto& options = npcs->dialogue().options();
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (options[i].label == label) return npcs->dialogue().choose(i);
    }
    return false;
  }

  GameHudState hud;
  bool up = true;
  std::vector<sim::SimIntent> sent;
  std::unique_ptr<NpcInteraction> npcs;
};

// The dialogue turns an answer into the intent for that NPC: the skill reset becomes the kind
// "respec" and the open waygate the way "out". The answers on offer depend on the master, so the
// hop appears for one waygate and not for the other.
TEST_F(NpcSubmitters, AQuestMastersUtilityAndWaygateGoToTheWorld) {
  makeNpcs();
  ASSERT_TRUE(npcs->dialogue().openNpc("Maelis", "maelis_of_the_tide", nullptr));
  ASSERT_TRUE(chooseLabel("Reset my skill tree."));
  ASSERT_EQ(sent.size(), 1u);
  const auto* utility = sent[0].as<sim::QuestMasterUtilityIntent>();
  ASSERT_NE(utility, nullptr);
  // No session: the local actor.
  EXPECT_EQ(*utility, (sim::QuestMasterUtilityIntent{"local", "maelis_of_the_tide", "respec"}));

  ASSERT_TRUE(npcs->dialogue().openNpc("Modgud", "modgud", nullptr));
  EXPECT_NE(option("Take me through the hop."), nullptr) << "Modgud's waygate has a hop";
  ASSERT_TRUE(chooseLabel("Open the waygate."));
  // The first intent is still in the list, so the waygate's is the second one.
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_NE(sent[1].as<sim::WaygateTravelIntent>(), nullptr);
  EXPECT_EQ(*sent[1].as<sim::WaygateTravelIntent>(), (sim::WaygateTravelIntent{"local", "modgud", "out"}));

  ASSERT_TRUE(npcs->dialogue().openNpc("Nebet", "nebet", nullptr));
  EXPECT_EQ(option("Take me through the hop."), nullptr) << "Nebet's waygate has none";
  EXPECT_EQ(option("Help me."), nullptr) << "a waygate is travelled, not asked for";
}

TEST_F(NpcSubmitters, AUtilityForAnNpcThatIsNoMasterSendsNothingUnlessItIsAGamble) {
  makeNpcs();
  // The submitter is called directly, past the dialogue, since Ulf's own talk has no answer that
  // would lead to it.
  const auto& submit = npcs->dialogue().submitters().questMasterUtility;
  ASSERT_TRUE(submit);
  // The flag tells whether a gamble is asked for. Without it the NPC's own utility decides, and
  // Ulf has none, so nothing goes out; with it the kind is "gamble" for him too.
  submit("ulf", false);
  EXPECT_TRUE(sent.empty());
  submit("ulf", true);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].as<sim::QuestMasterUtilityIntent>()->kind, "gamble");
  // Ulf is no master: his dialogue offers none of a master's answers.
  ASSERT_TRUE(npcs->dialogue().openNpc("Ulf", "ulf", nullptr));
  EXPECT_EQ(option("Take me back through the waygate."), nullptr);
}

TEST_F(NpcSubmitters, StoryChoicesCarryTheNodeAndChoice) {
  makeNpcs();
  // The values go through unchanged, with the local actor added in front: the NPC, the two node
  // names and the index 2.
  npcs->dialogue().submitters().storyChoice(StoryChoice{"ulf", "greet", "news", 2});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(*sent[0].as<sim::StoryChoiceIntent>(), (sim::StoryChoiceIntent{"local", "ulf", "greet", "news", 2}));
}

// Choosing still counts as a choice and returns true, but the intent is dropped and not kept for
// later. Starting a talk reports the missing link by returning false.
TEST_F(NpcSubmitters, WhileTheLinkIsDownTheAnswersAreDropped) {
  makeNpcs(false);
  ASSERT_TRUE(npcs->dialogue().openNpc("Maelis", "maelis_of_the_tide", nullptr));
  ASSERT_TRUE(chooseLabel("Reset my skill tree."));
  EXPECT_FALSE(npcs->talkTo("ulf"));
  EXPECT_TRUE(sent.empty());
}

TEST_F(NpcPlay, OnlyTheMerchantsGoodsOfTheLandAreListed) {
  // A shop without ports has no way to ask the world. It can still list its wares, as those come
  // from the imported vendor table.
  ShopPanelState shop;
  shop.open("Ulf", std::string("kemet"));
  const sim::ShopVendorDef* vendor = sim::ShopImport::vendors().get("ulf");
  ASSERT_NE(vendor, nullptr);
  for (const ShopLine& line : shop.lines()) {
    const auto offer = std::find_if(vendor->offers.begin(), vendor->offers.end(),
                                    [&](const sim::ShopOffer& o) { return o.itemId == line.itemId; });
    ASSERT_NE(offer, vendor->offers.end());
    // An offer with no list of lands is sold everywhere, so there is nothing to check for it. One
    // with a list must name the land the shop was opened for.
    if (offer->lands) {
      EXPECT_NE(std::find(offer->lands->begin(), offer->lands->end(), "kemet"), offer->lands->end());
    }
  }
  // Without a submitter nothing is asked.
  EXPECT_FALSE(shop.buy(0));
  // An index far beyond the list is refused like the others and is not used to reach into it.
  EXPECT_FALSE(shop.buy(100000));
}

TEST_F(NpcPlay, AnAnswerForAnotherActorIsIgnoredAndPendingCartsAreBounded) {
  std::vector<sim::SimIntent> sent;
  ShopPanelState shop({.hero = nullptr,
                       .actorId = [] { return std::string("local"); },
                       .submit = [&](const sim::SimIntent& i) { sent.push_back(i); }});
  // Opened with no land at all, and the list must still have something to buy.
  shop.open("Ulf", std::nullopt);
  ASSERT_FALSE(shop.lines().empty());
  // Five purchases more than the limit: each one is still accepted, but the list of open carts
  // stays at kMaxPending, so answers that never come cannot make it grow.
  for (std::size_t i = 0; i < ShopPanelState::kMaxPending + 5; ++i) ASSERT_TRUE(shop.buy(0));
  EXPECT_EQ(shop.pendingRequests().size(), ShopPanelState::kMaxPending);
  sim::ShopPurchaseEvent other;
  other.actorId = "someone";
  // An event for someone else gives no text and settles no cart; otherwise another player's
  // purchase would close one of ours.
  EXPECT_FALSE(shop.onPurchase(other, false).has_value());
  EXPECT_EQ(shop.pendingRequests().size(), ShopPanelState::kMaxPending);
  const auto* cart = sent.back().as<sim::ShopBuyCartIntent>();
  ASSERT_NE(cart, nullptr);
  EXPECT_EQ(cart->vendorId, "ulf");
  // A purchase is a cart of its own with one kind of item in it, not the sum of the carts still
  // waiting.
  EXPECT_EQ(cart->quantities.size(), 1u);
}

// The text shows the gold spent for the whole line, 50 for two pieces, and not the price of one.
// The item's name stands between the parts checked here and is left open.
TEST(ShopPanel, TheAnswersAreWorded) {
  sim::ShopPurchaseEvent bought;
  bought.goldSpent = 50;
  bought.items = {sim::ShopPurchaseLine{.itemClassId = 288, .count = 2}};
  const std::string text = shopPurchaseText(bought);
  EXPECT_TRUE(text.starts_with("Bought ")) << text;
  EXPECT_TRUE(text.ends_with(" x2 for 50 gold")) << text;
  EXPECT_EQ(shopSellText(12), "Sold for 12 gold");
}

}  // namespace
}  // namespace quill::client
