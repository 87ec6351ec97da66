// The game against a server's world without a network: the client's copy of
// the content pack's world under a world root, fed the batches and snapshots
// a server sends, with a link that keeps what the game asked of it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "audio/audio_catalog.h"
#include "audio/game_audio.h"
#include "components/game/ambient/screen_overlays.h"
#include "components/game/bridge/client_runtime.h"
#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/character/character.h"
#include "components/game/character/held_item_drawing.h"
#include "components/game/creatures/piece_glow.h"
#include "components/game/character/refusal_banners.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/creatures/projectile_layer.h"
#include "components/game/creatures/world_population.h"
#include "components/game/effects/body_spark_bursts.h"
#include "components/game/effects/status_auras.h"
#include "components/game/effects/unique_auras.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/hud_state.h"
#include "components/game/hud/hud_views.h"
#include "components/game/map/world_manager.h"
#include "components/game/net_sync/net_peer_presence.h"
#include "components/game/net_sync/net_world_sync.h"
#include "sim/combat/regen_rules.h"
#include "components/game/net_sync/remote_world_snapshot.h"
#include "components/game/overlays/event_overlay_states.h"
#include "components/game/panels/quest_board.h"
#include "components/game/panels/quest_overlay_state.h"
#include "components/game/spells/spell_target_picks.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "components/game/world/game_view.h"
#include "components/game/world/ground_field_fx.h"
#include "components/game/world/spell_playback.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/qt/qt_engine_services.h"
#include "engine/rendering/recording_canvas.h"
#include "imports/item_balance.h"
#include "imports/item_kind.h"
#include "sim/combat/combat_authority.h"
#include "sim/combat/gear_auras.h"
#include "sim/party/reputation.h"
#include "sim/progression/progress_curves.h"
#include "sim/protocol/codec.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_instance.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_quest.h"
#include "sim/protocol/messages_progression.h"
#include "sim/protocol/messages_session.h"
#include "sim/map/story_dungeons.h"
#include "sim/protocol/messages_status.h"
#include "sim/protocol/shared_payloads.h"
#include "sim/server/sim_event_audience.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/dungeon_instance_service.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/weather.h"
#include "tests/audio/recording_backends.h"
#include "tests/map_render/door_states.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using testsupport::dataFolder;

using sim::wire::Json;

constexpr const char* kOwnId = "chr-ada";

// What the game sent and asked for.
struct LinkRecord {
  std::vector<sim::SimIntent> sent;
  std::vector<std::int64_t> interestFloors;
  int readyCalls = 0;
  bool connected = true;
  std::vector<Json> poses;
  std::vector<Json> effects;
  int combatStateRequests = 0;
  bool pvp = false;
  std::int64_t welcomes = 1;
  std::vector<bool> pvpSent;
};

RemoteSimLink linkOver(LinkRecord& r) {
  return {.connected = [&r] { return r.connected; },
          .actorId = [] { return std::string(kOwnId); },
          .sendIntent = [&r](const sim::SimIntent& i) { r.sent.push_back(i); },
          .requestFloorInterest = [&r](std::int64_t floor, const std::string&) { r.interestFloors.push_back(floor); },
          .gameplayReady = [&r] { ++r.readyCalls; },
          .publishPose = [&r](const Json& p) { r.poses.push_back(p); },
          .publishSpellFx = [&r](const Json& fx) { r.effects.push_back(fx); },
          .requestCombatState = [&r] { ++r.combatStateRequests; },
          .pvpEnabled = [&r] { return r.pvp; },
          .setPvpEnabled = [&r](bool on) { r.pvpSent.push_back(on); },
          .welcomeCount = [&r] { return r.welcomes; }};
}

Json pose(const std::string& id, std::int64_t floor, std::int64_t x, std::int64_t y, const std::string& name = "") {
  Json j{{"actorId", id}, {"floorId", floor}, {"tileX", x}, {"tileY", y},
         {"x", x * 16.0}, {"y", y * 16.0},    {"hp", 40},   {"maxHp", 50}};
  if (!name.empty()) j["name"] = name;
  return j;
}

Json monster(std::int64_t id, std::int64_t floor, std::int64_t x, std::int64_t y) {
  return Json{{"entityId", id}, {"floorId", floor}, {"worldX", x * 16.0}, {"worldY", y * 16.0}, {"hp", 30},
              {"maxHp", 30},    {"alive", true},    {"spriteId", 1128},   {"name", "Moss Rat"}};
}

// The copy and a root over it, as the game view builds them for a server
// whose login snapshot put the hero on the start floor's start tile.
struct OnlineRoot {
  LinkRecord link;
  std::shared_ptr<NetWorldSync> sync = std::make_shared<NetWorldSync>(linkOver(link));
  std::shared_ptr<SoloWorld> copy = std::make_shared<SoloWorld>(dataFolder());
  std::shared_ptr<GameWorldRoot> root;
  std::int64_t floor = 0;
  sim::TileXY start;

  explicit OnlineRoot(const std::vector<sim::SimEvent>& early = {}, WorldRootHooks hooks = {}) {
    copy->enterStartFloor();
    floor = copy->hero()->floorId;
    start = {copy->hero()->tileX(), copy->hero()->tileY()};
    sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(kOwnId, floor, start.x, start.y)});
    sync->applyEvents(early);
    sync->bindWorld(copy);
    root = std::make_shared<GameWorldRoot>(copy, std::move(hooks), nullptr, sync);
  }
  [[nodiscard]] sim::TileXY heroTile() const { return {copy->hero()->tileX(), copy->hero()->tileY()}; }
  // A walkable neighbour of a tile in the copy.
  [[nodiscard]] std::optional<sim::TileXY> openBeside(sim::TileXY at) const {
    for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      if (copy->world().canWalkTile(floor, at.x + dx, at.y + dy, {.exceptActorId = kLocalActorId})) {
        return sim::TileXY{at.x + dx, at.y + dy};
      }
    }
    return std::nullopt;
  }
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) root->update(dt);
  }
  // A monster of 50 hit points that the server tells of two tiles east of a
  // tile, and its creature in the client a frame later (empty when none).
  CreatureHandle monsterEastOf(std::int64_t entityId, sim::TileXY of) {
    sync->applyEvents({sim::EntitySnapshotEvent{.entityId = entityId,
                                                .floorId = floor,
                                                .worldX = (of.x + 2) * 16.0,
                                                .worldY = of.y * 16.0,
                                                .hp = 50,
                                                .maxHp = 50}});
    frames(1);
    return root->population().creatures().handle(entityId);
  }
};

sim::SimEvent moved(const std::string& id, std::int64_t floor, sim::TileXY from, sim::TileXY to, double speed = 64) {
  return sim::MoveStartedEvent{id, floor, from.x, from.y, to.x, to.y, to.x - from.x, to.y - from.y, speed};
}

const Creature* remoteNamed(GameWorldRoot& root, const std::string& name) {
  for (const auto& c : root.population().creatures().creatures()) {
    if (c->kind() == CreatureKind::remotePlayer && c->name() == name) return c.get();
  }
  return nullptr;
}

TEST(NetWorldSync, TheCopyStandsWhereTheServerSaysAndRunsNoRuleOfItsOwn) {
  OnlineRoot s;
  EXPECT_FALSE(s.root->runtime().runsAuthority());
  EXPECT_EQ(s.root->floorId(), s.floor);
  // Attaching asks for the floor's world and lets the server take intents.
  EXPECT_EQ(s.link.interestFloors, std::vector<std::int64_t>{s.floor});
  EXPECT_EQ(s.link.readyCalls, 1);
  // The copy's own monsters are not the server's.
  EXPECT_TRUE(s.copy->world().monstersOnFloor(s.floor).empty());
  s.frames(120);
  EXPECT_TRUE(s.copy->world().monstersOnFloor(s.floor).empty());
}

// The copy walks no NPC of its own; the server's word of a step stands the
// NPC on its new tile, moves its claim and glides its figure there.
TEST(NetWorldSync, AnNpcStepsWhereTheServerSaysAndOnlyThere) {
  OnlineRoot s;
  s.frames(2);
  const sim::HeadlessNpcSnapshot* held = s.copy->world().npcs.get("auctioneer");
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->floorId, s.floor) << "the auctioneer stands on the start floor";
  const sim::TileXY from{held->tileX, held->tileY};
  s.frames(60 * 12);
  EXPECT_EQ(held->tileX, from.x) << "no step of the copy's own";
  EXPECT_EQ(held->tileY, from.y);
  EXPECT_EQ(held->motionSequence, 0);
  const Creature* figure = nullptr;
  for (const auto& c : s.root->population().creatures().creatures()) {
    if (c->kind() == CreatureKind::npc && c->npcId() == "auctioneer") figure = c.get();
  }
  ASSERT_NE(figure, nullptr);
  const sim::TileXY to{from.x + 1, from.y};
  s.sync->applyEvents({sim::NpcSnapshotEvent{.npcId = "auctioneer",
                                             .floorId = s.floor,
                                             .tileX = to.x,
                                             .tileY = to.y,
                                             .fromTileX = from.x,
                                             .fromTileY = from.y,
                                             .moving = true,
                                             .speed = 32.0,
                                             .motionSequence = 1}});
  EXPECT_EQ(held->tileX, to.x);
  EXPECT_EQ(held->motionSequence, 1);
  EXPECT_TRUE(s.root->bridge().collisionIndex().isTileBlocked(s.floor, to.x, to.y));
  EXPECT_FALSE(s.root->bridge().collisionIndex().isTileBlocked(s.floor, from.x, from.y));
  s.frames(1);
  EXPECT_TRUE(figure->moving());
  s.frames(60);
  EXPECT_EQ(figure->tileX(), to.x);
  EXPECT_DOUBLE_EQ(figure->position().x, to.x * 16.0);
  // A standing view (a server started afresh counts from 0 again) stands it
  // where it says.
  s.sync->applyEvents({sim::NpcSnapshotEvent{
      .npcId = "auctioneer", .floorId = s.floor, .tileX = from.x, .tileY = from.y, .motionSequence = 0}});
  EXPECT_EQ(held->tileX, from.x);
  EXPECT_TRUE(s.root->bridge().collisionIndex().isTileBlocked(s.floor, from.x, from.y));
}

TEST(NetWorldSync, AStepGoesToTheServerAndTheHeroMovesOnlyOnItsAnswer) {
  OnlineRoot s;
  const auto to = s.openBeside(s.start);
  ASSERT_TRUE(to.has_value());
  EXPECT_FALSE(s.root->step(static_cast<int>(to->x - s.start.x), static_cast<int>(to->y - s.start.y)));
  ASSERT_EQ(s.link.sent.size(), 1u);
  const auto* intent = s.link.sent[0].as<sim::MoveStartIntent>();
  ASSERT_NE(intent, nullptr);
  EXPECT_EQ(intent->fromX, s.start.x);
  EXPECT_EQ(intent->dirX, to->x - s.start.x);
  // Unanswered: the hero stays and sends no second step.
  EXPECT_EQ(s.heroTile().x, s.start.x);
  EXPECT_FALSE(s.copy->heroReadyToStep());
  s.frames(10);
  EXPECT_EQ(s.link.sent.size(), 1u);

  s.sync->applyEvents({moved(kOwnId, s.floor, s.start, *to)});
  EXPECT_EQ(s.heroTile().x, to->x);
  EXPECT_EQ(s.heroTile().y, to->y);
  // Not before the step could have ended at the published speed (a quarter second at 64).
  EXPECT_FALSE(s.copy->heroReadyToStep());
  s.frames(20);
  EXPECT_TRUE(s.copy->heroReadyToStep());
  EXPECT_EQ(s.root->heroDrawnPosition().x, to->x * 16.0);
  EXPECT_EQ(s.root->heroDrawnPosition().y, to->y * 16.0);
}

TEST(NetWorldSync, AStepTheServerNeverAnswersStopsHoldingTheHero) {
  OnlineRoot s;
  const auto to = s.openBeside(s.start);
  ASSERT_TRUE(to.has_value());
  (void)s.root->step(static_cast<int>(to->x - s.start.x), static_cast<int>(to->y - s.start.y));
  s.frames(static_cast<int>(NetWorldSync::kStepAnswerSeconds * 60) + 5);
  EXPECT_TRUE(s.copy->heroReadyToStep());
}

TEST(NetWorldSync, ARefusalPutsTheHeroBackWhereTheServerHoldsIt) {
  OnlineRoot s;
  const auto to = s.openBeside(s.start);
  ASSERT_TRUE(to.has_value());
  s.sync->applyEvents({moved(kOwnId, s.floor, s.start, *to)});
  (void)s.root->step(static_cast<int>(s.start.x - to->x), static_cast<int>(s.start.y - to->y));
  const auto* sent = s.link.sent.back().as<sim::MoveStartIntent>();
  ASSERT_NE(sent, nullptr);
  // The server had the hero on the start tile after all.
  s.sync->applyEvents({sim::MoveRejectedEvent{kOwnId, s.floor, s.start.x, s.start.y, "desync", sent->moveSeq}});
  EXPECT_EQ(s.heroTile().x, s.start.x);
  EXPECT_EQ(s.heroTile().y, s.start.y);
  EXPECT_TRUE(s.copy->heroReadyToStep());
  EXPECT_EQ(s.root->heroDrawnPosition().x, s.start.x * 16.0);
}

// Where the root and the hero's sprite show the hero.
engine::Vector2 spriteOf(const OnlineRoot& s) {
  return s.root->population().hero().creature().position();
}

// A step sent before the server let the last one end is refused for coming
// early: the hero never left its tile for it, so the walk glides on to the
// tile of the step the server did take.
TEST(NetWorldSync, AStepRefusedForComingEarlyLeavesTheWalkGlidingOn) {
  OnlineRoot s;
  const auto to = s.openBeside(s.start);
  ASSERT_TRUE(to.has_value());
  s.frames(1);
  s.sync->applyEvents({moved(kOwnId, s.floor, s.start, *to)});
  s.frames(3);
  const engine::Vector2 drawn = s.root->heroDrawnPosition();
  const engine::Vector2 sprite = spriteOf(s);
  ASSERT_GT(std::abs(drawn.x - to->x * 16.0) + std::abs(drawn.y - to->y * 16.0), 1.0);
  ASSERT_GT(std::abs(sprite.x - to->x * 16.0) + std::abs(sprite.y - to->y * 16.0), 1.0);
  (void)s.root->step(static_cast<int>(to->x - s.start.x), static_cast<int>(to->y - s.start.y));
  const auto* sent = s.link.sent.back().as<sim::MoveStartIntent>();
  ASSERT_NE(sent, nullptr);
  s.sync->applyEvents({sim::MoveRejectedEvent{kOwnId, s.floor, to->x, to->y, "step_cooldown", sent->moveSeq}});
  EXPECT_EQ(s.heroTile().x, to->x);
  EXPECT_EQ(s.heroTile().y, to->y);
  EXPECT_EQ(s.root->heroDrawnPosition().x, drawn.x);
  EXPECT_EQ(s.root->heroDrawnPosition().y, drawn.y);
  EXPECT_EQ(spriteOf(s).x, sprite.x);
  EXPECT_EQ(spriteOf(s).y, sprite.y);
  // The held key may try again at once.
  EXPECT_TRUE(s.copy->heroReadyToStep());
  s.frames(20);
  EXPECT_EQ(s.root->heroDrawnPosition().x, to->x * 16.0);
  EXPECT_EQ(s.root->heroDrawnPosition().y, to->y * 16.0);
}

// The same refusal naming another tile than the client's says the two had
// drifted apart: left alone, the hero would stand off the server's tile
// until its next step, so it goes where the server holds it.
TEST(NetWorldSync, AnEarlyStepsRefusalOnAnotherTileStillPutsTheHeroInStep) {
  OnlineRoot s;
  const auto to = s.openBeside(s.start);
  ASSERT_TRUE(to.has_value());
  s.sync->applyEvents({moved(kOwnId, s.floor, s.start, *to)});
  s.frames(30);
  ASSERT_EQ(s.root->heroDrawnPosition().x, to->x * 16.0);
  s.sync->applyEvents({sim::MoveRejectedEvent{kOwnId, s.floor, s.start.x, s.start.y, "step_cooldown", 0}});
  EXPECT_EQ(s.heroTile().x, s.start.x);
  EXPECT_EQ(s.heroTile().y, s.start.y);
  EXPECT_EQ(s.root->heroDrawnPosition().x, s.start.x * 16.0);
  EXPECT_EQ(s.root->heroDrawnPosition().y, s.start.y * 16.0);
  EXPECT_EQ(spriteOf(s).x, s.start.x * 16.0);
  EXPECT_EQ(spriteOf(s).y, s.start.y * 16.0);
}

// A "dead" from the server that the client has not seen the death for moves
// no living hero; once the client holds it at no life too, it does.
TEST(NetWorldSync, ADeadRefusalMovesTheHeroOnlyOnceItHasNoLifeHere) {
  OnlineRoot s;
  const auto to = s.openBeside(s.start);
  ASSERT_TRUE(to.has_value());
  s.sync->applyEvents({moved(kOwnId, s.floor, s.start, *to)});
  s.frames(30);
  s.sync->applyEvents({sim::MoveRejectedEvent{kOwnId, s.floor, s.start.x, s.start.y, "dead", 0}});
  s.frames(1);
  EXPECT_EQ(s.heroTile().x, to->x);
  EXPECT_EQ(s.heroTile().y, to->y);
  EXPECT_EQ(s.root->heroDrawnPosition().x, to->x * 16.0);
  EXPECT_EQ(s.root->heroDrawnPosition().y, to->y * 16.0);
  EXPECT_EQ(spriteOf(s).x, to->x * 16.0);
  EXPECT_EQ(spriteOf(s).y, to->y * 16.0);

  Json fallen = pose(kOwnId, s.floor, to->x, to->y);
  fallen["hp"] = 0;
  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = fallen, .reason = "recovery"});
  s.frames(1);
  ASSERT_TRUE(s.root->population().hero().dead());
  s.sync->applyEvents({sim::MoveRejectedEvent{kOwnId, s.floor, s.start.x, s.start.y, "dead", 0}});
  EXPECT_EQ(s.heroTile().x, s.start.x);
  EXPECT_EQ(s.heroTile().y, s.start.y);
  EXPECT_EQ(s.root->heroDrawnPosition().x, s.start.x * 16.0);
  EXPECT_EQ(s.root->heroDrawnPosition().y, s.start.y * 16.0);
}

// A refusal from another floor than the one in view takes the hero and the
// view to that floor's tile.
TEST(NetWorldSync, ARefusalFromAnotherFloorTakesTheHeroThere) {
  constexpr std::int64_t kCity = 100;
  for (const char* reason : {"blocked", "step_cooldown"}) {
    OnlineRoot s;
    const sim::HeadlessFloorEntry* city = s.copy->floor(kCity);
    ASSERT_NE(city, nullptr);
    ASSERT_NE(s.floor, kCity);
    s.frames(1);
    s.sync->applyEvents({sim::MoveRejectedEvent{kOwnId, kCity, city->x, city->y, reason, 0}});
    EXPECT_EQ(s.root->floorId(), kCity) << reason;
    EXPECT_EQ(s.copy->hero()->floorId, kCity) << reason;
    EXPECT_EQ(s.heroTile().x, city->x) << reason;
    EXPECT_EQ(s.heroTile().y, city->y) << reason;
    EXPECT_EQ(s.root->heroDrawnPosition().x, city->x * 16.0) << reason;
  }
}

TEST(NetWorldSync, AnotherPlayerIsDrawnInItsLookWalksAndLeaves) {
  OnlineRoot s;
  const auto beside = s.openBeside(s.start);
  ASSERT_TRUE(beside.has_value());
  sim::ActorJoinedEvent joined{"chr-bram", "Bram", s.floor, beside->x, beside->y, std::nullopt};
  joined.appearance = sim::CharacterPieceAppearance{};
  joined.appearance->hairColor = 0x112233;
  s.sync->applyEvents({sim::SimEvent(joined)});
  s.frames(1);
  const Creature* bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  EXPECT_EQ(bram->tileX(), beside->x);
  EXPECT_EQ(s.copy->world().actorState("chr-bram")->appearance.hairColor, 0x112233);
  // The server's collision claim: the hero's path search steps around him.
  EXPECT_FALSE(s.copy->world().canWalkTile(s.floor, beside->x, beside->y, {.exceptActorId = kLocalActorId}));

  const sim::TileXY next{beside->x + (beside->x - s.start.x), beside->y + (beside->y - s.start.y)};
  s.sync->applyEvents({moved("chr-bram", s.floor, *beside, next, 80)});
  EXPECT_EQ(s.sync->walkSpeedOf("chr-bram"), 80);
  s.frames(30);
  bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  EXPECT_EQ(bram->tileX(), next.x);
  EXPECT_EQ(bram->tileY(), next.y);

  s.sync->applyEvents({sim::ActorLeftEvent{"chr-bram"}});
  s.frames(60);
  EXPECT_EQ(remoteNamed(*s.root, "Bram"), nullptr);
  EXPECT_EQ(s.copy->world().actorState("chr-bram"), nullptr);
  EXPECT_EQ(s.sync->remotePlayerCount(), 0u);
}

// A snapshot sent for a travel, the client's readiness, a new floor of
// interest or a fresh start puts another player's figure where the server
// holds it at once; one sent at login or for any other reason lets it walk
// there.
TEST(NetWorldSync, ASnapshotsReasonSaysWhetherAnotherPlayersFigureJumpsToItsPose) {
  struct Case {
    std::optional<std::string> reason;
    bool jumps;
    bool walks;
  };
  for (const Case& c : {Case{"teleport", true, false}, Case{"ready", true, false},
                        Case{"floor_interest_changed", true, false}, Case{"recovery", true, false},
                        Case{std::nullopt, true, false}, Case{"login", false, true}, Case{"delta", false, true}}) {
    const std::string what = c.reason.value_or("none");
    OnlineRoot s;
    const sim::TileXY at{s.start.x + 2, s.start.y};
    s.sync->applyEvents({sim::SimEvent(sim::ActorJoinedEvent{"chr-bram", "Bram", s.floor, at.x, at.y,
                                                             sim::CharacterPieceAppearance{}})});
    s.frames(1);
    const Creature* bram = remoteNamed(*s.root, "Bram");
    ASSERT_NE(bram, nullptr) << what;
    ASSERT_DOUBLE_EQ(bram->position().x, at.x * 16.0) << what;
    s.sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(kOwnId, s.floor, s.start.x, s.start.y),
                                              .players = {pose("chr-bram", s.floor, at.x + 1, at.y, "Bram")},
                                              .reason = c.reason});
    s.frames(1);
    bram = remoteNamed(*s.root, "Bram");
    ASSERT_NE(bram, nullptr) << what;
    if (c.jumps) {
      EXPECT_DOUBLE_EQ(bram->position().x, (at.x + 1) * 16.0) << what << " puts the figure there at once";
    } else {
      EXPECT_LT(bram->position().x, (at.x + 1) * 16.0) << what << " does not put the figure there at once";
    }
    if (c.walks) {
      EXPECT_GT(bram->position().x, at.x * 16.0) << what << " walks the figure on";
    }
  }
}

// Another player's stalk fades it and its night dash hides it, from the
// server's word on the cast until the word that it ended.
TEST(NetWorldSync, AnotherPlayersStealthFollowsTheServersWordOnItsCasts) {
  OnlineRoot s;
  const auto beside = s.openBeside(s.start);
  ASSERT_TRUE(beside.has_value());
  s.sync->applyEvents({sim::ActorJoinedEvent{"chr-bram", "Bram", s.floor, beside->x, beside->y, std::nullopt}});
  s.frames(1);
  ASSERT_NE(remoteNamed(*s.root, "Bram"), nullptr);
  const auto cast = [&](std::int64_t spellId, const char* kind, bool active) {
    sim::SpellCastEvent e{.actorId = "chr-bram", .spellId = spellId, .accepted = true};
    e.buffKind = kind;
    e.buffActive = active;
    e.buffSeconds = active ? 6 : 0;
    s.sync->applyEvents({e});
    s.frames(1);
  };
  cast(9033, "stalk", true);
  EXPECT_DOUBLE_EQ(remoteNamed(*s.root, "Bram")->opacity(), Creature::kStalkOpacity);
  EXPECT_TRUE(remoteNamed(*s.root, "Bram")->stealthed());
  cast(9033, "stalk", false);
  EXPECT_DOUBLE_EQ(remoteNamed(*s.root, "Bram")->opacity(), 1.0);
  cast(9032, "night_dash", true);
  EXPECT_TRUE(remoteNamed(*s.root, "Bram")->unseen());
  cast(9032, "night_dash", false);
  EXPECT_FALSE(remoteNamed(*s.root, "Bram")->stealthed());
}

// The hero's deny death holds while the server says so, with the violet rim
// over the view, until the server's word that it ended or that it turned a
// lethal hit away.
TEST(NetWorldSync, TheHerosDenyDeathHoldsItsRimUntilTheServerEndsIt) {
  OnlineRoot s;
  s.root->onGameResize(engine::Vector2(1280, 720));
  s.frames(1);
  DenyDeathClimateOverlay* rim = nullptr;
  engine::ComponentSet* children = s.root->world().childrenOrNull();
  ASSERT_NE(children, nullptr);
  for (std::size_t i = 0; i < children->size() && rim == nullptr; ++i) {
    rim = dynamic_cast<DenyDeathClimateOverlay*>(children->at(i).get());
  }
  ASSERT_NE(rim, nullptr);
  const auto rimDrawn = [&] {
    engine::RecordingCanvas canvas;
    rim->render(canvas);
    const auto draws = canvas.draws();
    return std::count_if(draws.begin(), draws.end(), [](const auto& c) {
      return c.op == engine::RecordingCanvas::Op::drawImageRect;
    });
  };
  const auto cast = [&](bool active) {
    sim::SpellCastEvent e{.actorId = kOwnId, .spellId = sim::spell_ids::denyDeath, .accepted = true};
    e.buffKind = "deny_death";
    e.buffActive = active;
    s.sync->applyEvents({e});
  };
  EXPECT_EQ(rimDrawn(), 0);
  struct Ending {
    const char* how;
    std::function<void()> end;
  };
  const sim::HeadlessActor* hero = s.copy->hero();
  for (const Ending& c : {Ending{"the server's word that it ended", [&] { cast(false); }},
                          Ending{"a lethal hit it turned away", [&] {
                                   sim::ActorDamagedEvent hit{.actorId = kOwnId,
                                                              .damageDealt = 0,
                                                              .hp = 1,
                                                              .maxHp = hero->maxHp,
                                                              .element = "physical",
                                                              .mana = hero->mana,
                                                              .maxMana = hero->maxMana};
                                   hit.denyDeathProc = true;
                                   s.sync->applyEvents({hit});
                                 }}}) {
    SCOPED_TRACE(c.how);
    cast(true);
    s.frames(24);
    EXPECT_TRUE(s.root->population().hero().statuses().denyDeathActive()) << "still on 0.4 s after the cast";
    EXPECT_GT(s.root->population().hero().statuses().denyDeathClimateIntensity(), 0.5) << "its flare";
    EXPECT_EQ(rimDrawn(), 1);
    s.frames(120);
    EXPECT_TRUE(s.root->population().hero().statuses().denyDeathActive()) << "and two seconds later";
    EXPECT_EQ(rimDrawn(), 1) << "the steady rim once the flare is gone";
    c.end();
    s.frames(1);
    EXPECT_FALSE(s.root->population().hero().statuses().denyDeathActive());
    EXPECT_EQ(rimDrawn(), 0);
  }
}

// The soul the server says the hero captured opens Conjure Summon here too.
TEST(NetWorldSync, TheSoulTheServerSaysTheHeroTookIsItsToConjure) {
  OnlineRoot s;
  s.sync->applyEvents({sim::CapturedSummonUpdatedEvent{"chr-bram", 1128}});
  EXPECT_FALSE(s.copy->hero()->capturedSummonCreatureId.has_value()) << "another's soul";
  s.sync->applyEvents({sim::CapturedSummonUpdatedEvent{kOwnId, 1128}});
  EXPECT_EQ(s.copy->hero()->capturedSummonCreatureId, std::optional<std::int64_t>(1128));
  EXPECT_TRUE(s.copy->hero()->storyFlag("consume_soul_first_victim"));
  s.sync->applyEvents({sim::CapturedSummonUpdatedEvent{kOwnId, std::nullopt}});
  EXPECT_FALSE(s.copy->hero()->capturedSummonCreatureId.has_value());
  EXPECT_FALSE(s.copy->hero()->storyFlag("consume_soul_first_victim"));
}

// A monster's stun, freeze or snare on the hero holds, with its rim over the
// view, for the time the server gave it, and ends after it.
TEST(NetWorldSync, TheHerosCrowdControlFromTheServerHoldsItsRimForItsTime) {
  OnlineRoot s;
  s.root->onGameResize(engine::Vector2(1280, 720));
  s.frames(1);
  CrowdControlVignetteOverlay* rim = nullptr;
  engine::ComponentSet* children = s.root->world().childrenOrNull();
  ASSERT_NE(children, nullptr);
  for (std::size_t i = 0; i < children->size() && rim == nullptr; ++i) {
    rim = dynamic_cast<CrowdControlVignetteOverlay*>(children->at(i).get());
  }
  ASSERT_NE(rim, nullptr);
  const sim::HeadlessActor* hero = s.copy->hero();
  const Creature& body = s.root->population().hero().creature();
  struct Case {
    const char* kind;
    CrowdControlVignetteKind rim;
    std::function<bool()> held;
  };
  for (const Case& c : {Case{"stun", CrowdControlVignetteKind::stun, [&] { return body.stunSeconds() > 0; }},
                        Case{"freeze", CrowdControlVignetteKind::freeze, [&] { return body.statuses().isFrozen(); }},
                        Case{"snare", CrowdControlVignetteKind::snare, [&] { return body.statuses().isSnared(); }}}) {
    SCOPED_TRACE(c.kind);
    sim::ActorDamagedEvent e{.actorId = kOwnId,
                             .hp = hero->hp,
                             .maxHp = hero->maxHp,
                             .sourceEntityId = 4101,
                             .element = "ice",
                             .mana = hero->mana,
                             .maxMana = hero->maxMana};
    e.statusKind = c.kind;
    e.statusSeconds = 0.8;
    s.sync->applyEvents({e});
    s.frames(12);
    EXPECT_TRUE(c.held()) << "still held 0.2 s after the hit";
    EXPECT_GT(rim->state().level(c.rim), 0.9) << "the rim is in";
    engine::RecordingCanvas canvas;
    rim->render(canvas);
    EXPECT_FALSE(canvas.draws().empty());
    s.frames(24);
    EXPECT_TRUE(c.held()) << "and at 0.6 s";
    s.frames(30);
    EXPECT_FALSE(c.held()) << "over once its time ran out";
    s.frames(60);
    EXPECT_FALSE(rim->state().isVisible()) << "and the rim faded";
  }
}

// A bleeding or a burning the server's hit gives the hero stays on it for
// the time the server gave, not only for the frame of the hit.
TEST(NetWorldSync, TheHerosBleedingAndBurningFromTheServerLastTheirTime) {
  OnlineRoot s;
  s.frames(1);
  const sim::HeadlessActor* hero = s.copy->hero();
  const Creature& body = s.root->population().hero().creature();
  struct Case {
    const char* kind;
    std::function<bool()> held;
  };
  for (const Case& c : {Case{"bleeding", [&] { return body.statuses().isBleeding(); }},
                        Case{"burning", [&] { return body.statuses().isBurning(); }}}) {
    SCOPED_TRACE(c.kind);
    sim::ActorDamagedEvent e{.actorId = kOwnId,
                             .hp = hero->hp,
                             .maxHp = hero->maxHp,
                             .sourceActorId = std::string("chr-bram"),
                             .mana = hero->mana,
                             .maxMana = hero->maxMana};
    e.statusKind = c.kind;
    e.statusSeconds = 2;
    s.sync->applyEvents({e});
    s.frames(60);
    EXPECT_TRUE(c.held()) << "still on it a second after the hit";
    s.frames(75);
    EXPECT_FALSE(c.held()) << "over once its time ran out";
  }
}

// An ice shard's slow from the server holds the hero to a part of its pace:
// a factor a peer sent outside 0 .. 1 makes it neither run backwards nor
// outrun its own legs, and a slow the event times only by its status
// seconds lasts them.
TEST(NetWorldSync, AnIceShardsSlowFromTheServerKeepsTheHerosPaceWithinItsOwn) {
  OnlineRoot s;
  s.frames(1);
  const sim::HeadlessActor* hero = s.copy->hero();
  const double natural = s.copy->world().naturalPxPerSec(*hero);
  ASSERT_GT(natural, 0);
  struct Case {
    double factor, statusSeconds, slowSeconds;
    double pace;  // of the natural pace, while slowed
  };
  const Case cases[] = {
      {0.4, 2, 2, 0.4},
      {5, 2, 2, 1},
      {1e308, 2, 2, 1},
      {0.6, 3, 0, 0.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "factor " << c.factor << ", slow seconds " << c.slowSeconds);
    sim::ActorDamagedEvent e{.actorId = kOwnId,
                             .hp = hero->hp,
                             .maxHp = hero->maxHp,
                             .sourceEntityId = 4101,
                             .element = "ice",
                             .mana = hero->mana,
                             .maxMana = hero->maxMana};
    e.statusKind = "shard_ice_slow";
    e.statusSeconds = c.statusSeconds;
    e.slowSeconds = c.slowSeconds;
    e.slowFactor = c.factor;
    s.sync->applyEvents({e});
    s.frames(6);
    ASSERT_GT(hero->shardIceSlowSeconds, 0) << "the slow holds";
    const double pace = s.copy->world().stepPxPerSec(*hero);
    EXPECT_NEAR(pace, natural * c.pace, 1e-9);
    s.frames(60 * 4);
    EXPECT_DOUBLE_EQ(s.copy->world().stepPxPerSec(*hero), natural) << "and ends with its time";
  }
  // A factor below nothing or not a finite number is no slow the hero takes.
  for (const double factor :
       {-3.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    sim::ActorDamagedEvent e{.actorId = kOwnId, .hp = hero->hp, .maxHp = hero->maxHp, .sourceEntityId = 4101};
    e.statusKind = "shard_ice_slow";
    e.statusSeconds = 2;
    e.slowSeconds = 2;
    e.slowFactor = factor;
    s.sync->applyEvents({e});
    s.frames(6);
    EXPECT_DOUBLE_EQ(s.copy->world().stepPxPerSec(*hero), natural) << factor;
  }
}

// The server's word on a player's life is held to 0 .. maximum (a maximum of
// at least 1) in the copy, so no bar or corpse test sees a player below
// nothing or above full, whatever numbers came.
TEST(NetWorldSync, PlayerLifeFromTheServerIsHeldWithinItsMaximum) {
  OnlineRoot s;
  const auto beside = s.openBeside(s.start);
  ASSERT_TRUE(beside.has_value());
  s.sync->applyEvents({sim::ActorJoinedEvent{"chr-bram", "Bram", s.floor, beside->x, beside->y, std::nullopt}});
  struct Case {
    const char* what;
    sim::SimEvent event;
    std::int64_t hp, maxHp;
  };
  const Case cases[] = {
      {"a hit reported below nothing",
       sim::ActorDamagedEvent{.actorId = "chr-bram", .damageDealt = 40, .hp = -7, .maxHp = 50}, 0, 50},
      {"a hit leaving more than the maximum",
       sim::ActorDamagedEvent{.actorId = "chr-bram", .damageDealt = 1, .hp = 90, .maxHp = 50}, 50, 50},
      {"a heal above the maximum", sim::ActorHealedEvent{.actorId = "chr-bram", .hp = 70, .maxHp = 60}, 60, 60},
      {"a heal with no maximum", sim::ActorHealedEvent{.actorId = "chr-bram", .hp = 9, .maxHp = 0}, 1, 1},
      {"the hero hit below nothing",
       sim::ActorDamagedEvent{.actorId = kOwnId, .damageDealt = 40, .hp = -3, .maxHp = 50}, 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.sync->applyEvents({c.event});
    const std::string id = c.event.as<sim::ActorDamagedEvent>() != nullptr ? c.event.as<sim::ActorDamagedEvent>()->actorId
                                                                            : c.event.as<sim::ActorHealedEvent>()->actorId;
    const sim::HeadlessActor* a = id == kOwnId ? s.copy->hero() : s.copy->world().actorState(id);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->hp, c.hp);
    EXPECT_EQ(a->maxHp, c.maxHp);
  }
}

// Another player who falls lies where it fell, a corpse a friend can find
// and raise, long after a monster's body would have faded; the server's
// revival stands it up again, and a fallen player who leaves goes.
TEST(NetWorldSync, AnotherPlayerWhoFallsLiesThereUntilTheServerRaisesItOrItLeaves) {
  OnlineRoot s;
  const auto beside = s.openBeside(s.start);
  ASSERT_TRUE(beside.has_value());
  s.sync->applyEvents({sim::ActorJoinedEvent{"chr-bram", "Bram", s.floor, beside->x, beside->y, std::nullopt}});
  s.frames(1);
  ASSERT_NE(remoteNamed(*s.root, "Bram"), nullptr);
  s.sync->applyEvents({sim::ActorDamagedEvent{.actorId = "chr-bram", .damageDealt = 40, .hp = 0, .maxHp = 50}});
  // Well past a body's fade.
  s.frames(120);
  const Creature* bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr) << "the fallen player went from view";
  EXPECT_FALSE(bram->alive());
  EXPECT_TRUE(CreatureSprite::showsPlayerCorpse(bram->floorId(), bram->hp(), false));
  // The revive spell finds it among the fallen.
  EXPECT_TRUE(SpellTargetPicks::isReviveTarget(*bram));

  s.sync->applyEvents({sim::ActorRevivedEvent{.actorId = "chr-bram",
                                              .hp = 25,
                                              .maxHp = 50,
                                              .floorId = s.floor,
                                              .tileX = beside->x,
                                              .tileY = beside->y}});
  s.frames(2);
  bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  EXPECT_TRUE(bram->alive());
  EXPECT_EQ(bram->hp(), 25);

  s.sync->applyEvents({sim::ActorDamagedEvent{.actorId = "chr-bram", .damageDealt = 25, .hp = 0, .maxHp = 50}});
  s.frames(60);
  ASSERT_NE(remoteNamed(*s.root, "Bram"), nullptr);
  s.sync->applyEvents({sim::ActorLeftEvent{"chr-bram"}});
  s.frames(2);
  EXPECT_EQ(remoteNamed(*s.root, "Bram"), nullptr);
  // On the arena's floor the fallen are taken out of view.
  EXPECT_FALSE(CreatureSprite::showsPlayerCorpse(103, 0, false));
  EXPECT_FALSE(CreatureSprite::showsPlayerCorpse(s.floor, 0, true));
  EXPECT_FALSE(CreatureSprite::showsPlayerCorpse(s.floor, 1, false));
}

// A report that leaves a player's name out, or gives only the placeholder
// a server writes for an unknown one, keeps the name the client knows.
TEST(NetWorldSync, APlayersKnownNameIsNeverReplacedByNoneOrThePlaceholder) {
  OnlineRoot s;
  const auto beside = s.openBeside(s.start);
  ASSERT_TRUE(beside.has_value());
  const auto nameNow = [&] { return s.copy->world().actorState("chr-bram")->name; };
  s.sync->applyEvents({sim::ActorJoinedEvent{"chr-bram", "  Bram ", s.floor, beside->x, beside->y, std::nullopt}});
  ASSERT_NE(s.copy->world().actorState("chr-bram"), nullptr);
  EXPECT_EQ(nameNow(), "Bram");
  struct Case {
    const char* label;
    std::string reported;
    std::string kept;
  };
  for (const Case& c : std::vector<Case>{{"the placeholder", "Adventurer", "Bram"},
                                          {"no name", "", "Bram"},
                                          {"blanks", "   ", "Bram"},
                                          {"a new name", "Bramwell", "Bramwell"}}) {
    s.sync->applyEvents({sim::ActorJoinedEvent{"chr-bram", c.reported, s.floor, beside->x, beside->y, std::nullopt}});
    EXPECT_EQ(nameNow(), c.kept) << c.label;
  }
  // A snapshot row with the placeholder keeps it too.
  Json row = pose("chr-bram", s.floor, beside->x, beside->y, "Adventurer");
  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(kOwnId, s.floor, s.start.x, s.start.y), .players = {row}});
  EXPECT_EQ(nameNow(), "Bramwell");
}

// A press held on another player's figure is the player's: the action
// menu's hook gets its actor id; beside the figure, or without a menu to
// open, the press stays what it was (the Friend Healing pin, or nothing).
TEST(NetWorldSync, APressHeldOnAnotherPlayerIsHandedToItsActionMenu) {
  std::vector<std::string> pressed;
  bool opens = true;
  WorldRootHooks hooks;
  hooks.remotePlayerPressed = [&](const std::string& actorId, engine::Vector2) {
    pressed.push_back(actorId);
    return opens;
  };
  OnlineRoot s({}, std::move(hooks));
  const auto beside = s.openBeside(s.start);
  ASSERT_TRUE(beside.has_value());
  s.sync->applyEvents({sim::ActorJoinedEvent{"chr-bram", "Bram", s.floor, beside->x, beside->y, std::nullopt}});
  s.frames(1);
  const Creature* bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  const engine::Vector2 onBram = creatureCentre(*bram);
  EXPECT_EQ(s.root->population().hero().remotePlayerAt(onBram), std::optional<std::string>("chr-bram"));
  EXPECT_TRUE(s.root->holdWorld(onBram));
  EXPECT_EQ(pressed, std::vector<std::string>{"chr-bram"});
  // Two tiles away from everyone: no player, no menu, no pin.
  const engine::Vector2 empty = onBram + engine::Vector2((bram->tileX() - s.start.x) * 48.0, (bram->tileY() - s.start.y) * 48.0);
  EXPECT_EQ(s.root->population().hero().remotePlayerAt(empty), std::nullopt);
  EXPECT_FALSE(s.root->holdWorld(empty));
  EXPECT_EQ(pressed.size(), 1u);
  // A menu that does not open leaves the press to the Friend Healing pin.
  opens = false;
  EXPECT_TRUE(s.root->holdWorld(onBram));
  EXPECT_EQ(pressed.size(), 2u);
  EXPECT_EQ(s.root->population().hero().friendHealPin().pinned(), std::optional<std::string>("chr-bram"));
}

// The server drops a player from this client when it leaves the view, and
// introduces it again where it stands when it comes back: the figure goes
// and comes with it. The client keeps the look an arrival brought, by the
// server's own rule, so an arrival that leaves the look out is drawn in it.
TEST(NetWorldSync, APlayerWhoLeftTheViewComesBackInTheLookKeptOfIt) {
  OnlineRoot s;
  const auto beside = s.openBeside(s.start);
  ASSERT_TRUE(beside.has_value());
  sim::ActorJoinedEvent joined{"chr-bram", "Bram", s.floor, beside->x, beside->y, sim::CharacterPieceAppearance{}};
  joined.appearance->hairColor = 0x224466;
  s.sync->applyEvents({sim::SimEvent(joined)});
  s.frames(1);
  ASSERT_NE(remoteNamed(*s.root, "Bram"), nullptr);
  s.sync->applyEvents({sim::ActorLeftEvent{"chr-bram"}});
  s.frames(1);
  EXPECT_EQ(remoteNamed(*s.root, "Bram"), nullptr);
  EXPECT_EQ(s.copy->world().actorState("chr-bram"), nullptr);
  EXPECT_EQ(s.sync->keptLookCount(), 1u);

  const sim::TileXY back{s.start.x + 3, s.start.y};
  sim::ActorJoinedEvent bare{"chr-bram", "Bram", s.floor, back.x, back.y, std::nullopt};
  s.sync->applyEvents(
      {sim::SimEvent(bare),
       sim::TravelEvent{
           .actorId = "chr-bram", .floorId = s.floor, .toX = back.x, .toY = back.y, .hp = 17, .maxHp = 40}});
  s.frames(1);
  const Creature* bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  EXPECT_EQ(bram->tileX(), back.x);
  EXPECT_EQ(bram->tileY(), back.y);
  const sim::HeadlessActor* held = s.copy->world().actorState("chr-bram");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->appearance.hairColor, 0x224466);
  EXPECT_EQ(held->hp, 17);
  EXPECT_EQ(held->maxHp, 40);

  // A snapshot lists the players of the view with their looks and forgets
  // the looks kept of the others.
  sim::CharacterPieceAppearance coleLook;
  coleLook.hairColor = 0x998877;
  Json cole = pose("chr-cole", s.floor, s.start.x + 2, s.start.y, "Cole");
  cole["appearance"] = sim::CharacterPieceAppearance::toJson(coleLook);
  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(kOwnId, s.floor, s.start.x, s.start.y), .players = {cole}});
  EXPECT_EQ(s.sync->keptLookCount(), 0u);
  EXPECT_EQ(s.copy->world().actorState("chr-bram"), nullptr);
  ASSERT_NE(s.copy->world().actorState("chr-cole"), nullptr);
  EXPECT_EQ(s.copy->world().actorState("chr-cole")->appearance.hairColor, 0x998877);

  // The memory's bound, counted as the server counts it: one look past it starts over.
  std::vector<sim::SimEvent> crowd;
  for (std::size_t i = 0; i <= sim::kActorLookMemory; ++i) {
    crowd.emplace_back(sim::ActorJoinedEvent{"chr-p" + std::to_string(i), "P", s.floor, s.start.x, s.start.y + 2,
                                             sim::CharacterPieceAppearance{}});
    if (i + 1 == sim::kActorLookMemory) {
      s.sync->applyEvents(crowd);
      crowd.clear();
      EXPECT_EQ(s.sync->keptLookCount(), sim::kActorLookMemory);
    }
  }
  s.sync->applyEvents(crowd);
  EXPECT_EQ(s.sync->keptLookCount(), 1u);
}

// The first snapshot's bag and gear are the hero's in place of the
// character list's copy; later snapshots keep what the batches said since.
TEST(NetWorldSync, TheFirstSnapshotsBagAndGearReplaceTheCharacterListsOnce) {
  LinkRecord link;
  auto sync = std::make_shared<NetWorldSync>(linkOver(link));
  auto copy = std::make_shared<SoloWorld>(dataFolder());
  copy->enterStartFloor();
  sim::HeadlessActor* listed = copy->world().actorState(kLocalActorId);
  ASSERT_NE(listed, nullptr);
  listed->inventory.clear();
  listed->inventory.push_back(sim::HeadlessInventoryEntry{.itemClassId = 288, .count = 9});
  Json actor = pose(kOwnId, copy->hero()->floorId, copy->hero()->tileX(), copy->hero()->tileY());
  actor["inventory"] =
      Json::array({Json{{"itemClassId", 3264}, {"count", 1}, {"itemInstanceId", "it-1"}}, Json{{"itemClassId", 288}}});
  actor["equipment"] = Json{{"0", Json{{"itemClassId", 8700}, {"count", 1}, {"enhanceLevel", 2}}}};
  sync->applySnapshot(RemoteWorldSnapshot{.actor = actor});
  sync->bindWorld(copy);
  auto root = std::make_shared<GameWorldRoot>(copy, WorldRootHooks{}, nullptr, sync);
  const sim::HeadlessActor* hero = copy->hero();
  ASSERT_EQ(hero->inventory.size(), 2u);
  EXPECT_EQ(hero->inventory[0].itemClassId, 3264);
  EXPECT_EQ(hero->inventory[0].itemInstanceId.value_or(""), "it-1");
  EXPECT_EQ(hero->inventory[1].count, 1);
  ASSERT_EQ(hero->equipment.size(), 1u);
  EXPECT_EQ(hero->equipment.at(0).itemClassId, 8700);
  EXPECT_EQ(hero->equipment.at(0).enhanceLevel, 2);

  actor["inventory"] = Json::array();
  sync->applySnapshot(RemoteWorldSnapshot{.actor = actor});
  EXPECT_EQ(copy->hero()->inventory.size(), 2u);

  // A recovery snapshot follows batches that were lost: its bag and gear are
  // the hero's again, and later plain snapshots keep them.
  actor["inventory"] = Json::array({Json{{"itemClassId", 288}, {"count", 4}}});
  actor["equipment"] = Json::object();
  sync->applySnapshot(RemoteWorldSnapshot{.actor = actor, .reason = "recovery"});
  ASSERT_EQ(copy->hero()->inventory.size(), 1u);
  EXPECT_EQ(copy->hero()->inventory[0].count, 4);
  EXPECT_TRUE(copy->hero()->equipment.empty());
  actor["inventory"] = Json::array();
  sync->applySnapshot(RemoteWorldSnapshot{.actor = actor, .reason = "teleport"});
  EXPECT_EQ(copy->hero()->inventory.size(), 1u);
}

TEST(NetWorldSync, ASnapshotReplacesThePlayersAndTheMonstersOfTheFloorsItCovers) {
  OnlineRoot s;
  constexpr std::int64_t kOtherFloor = 987'654;
  s.sync->applyEvents({sim::EntitySnapshotEvent{
      .entityId = 77, .floorId = kOtherFloor, .worldX = 16, .worldY = 16, .hp = 5, .maxHp = 5}});
  s.sync->applySnapshot(RemoteWorldSnapshot{
      .actor = pose(kOwnId, s.floor, s.start.x, s.start.y),
      .players = {pose("chr-bram", s.floor, s.start.x + 3, s.start.y, "Bram")},
      .entities = {monster(11, s.floor, s.start.x + 5, s.start.y), monster(12, s.floor, s.start.x + 6, s.start.y)},
      .scopeFloorIds = {s.floor}});
  EXPECT_NE(s.copy->world().monster(11), nullptr);
  EXPECT_NE(s.copy->world().monster(12), nullptr);
  EXPECT_EQ(s.copy->world().actorState("chr-bram")->name, "Bram");
  s.frames(1);
  std::size_t drawnMonsters = 0;
  for (const auto& c : s.root->population().creatures().creatures())
    drawnMonsters += c->kind() == CreatureKind::monster;
  EXPECT_EQ(drawnMonsters, 2u);

  // The next snapshot lists one of them and no other player.
  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(kOwnId, s.floor, s.start.x, s.start.y),
                                            .entities = {monster(12, s.floor, s.start.x + 7, s.start.y)},
                                            .scopeFloorIds = {s.floor}});
  EXPECT_EQ(s.copy->world().monster(11), nullptr);
  ASSERT_NE(s.copy->world().monster(12), nullptr);
  EXPECT_EQ(s.copy->world().monster(12)->x, (s.start.x + 7) * 16.0);
  EXPECT_EQ(s.copy->world().actorState("chr-bram"), nullptr);
  // A floor the snapshot does not cover keeps what it had.
  EXPECT_NE(s.copy->world().monster(77), nullptr);
}

// A player the snapshot no longer lists is gone from every floor: the tile
// it last claimed elsewhere no longer holds the hero back when it goes there.
TEST(NetWorldSync, APlayerASnapshotDropsGivesUpItsTileOnAFloorTheSnapshotDoesNotCover) {
  OnlineRoot s;
  constexpr std::int64_t kOtherFloor = 987'654;
  s.sync->applyEvents({moved("chr-bram", kOtherFloor, {4, 4}, {5, 4}),
                       moved("chr-wren", s.floor, s.start, {s.start.x + 3, s.start.y})});
  ClientDynamicCollisionIndex& claims = s.root->bridge().collisionIndex();
  ASSERT_NE(claims.claim("actor:chr-bram"), nullptr);
  ASSERT_NE(claims.claim("actor:chr-wren"), nullptr);
  // The next snapshot of the shown floor lists Wren and not Bram.
  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(kOwnId, s.floor, s.start.x, s.start.y),
                                            .players = {pose("chr-wren", s.floor, s.start.x + 3, s.start.y, "Wren")},
                                            .scopeFloorIds = {s.floor}});
  EXPECT_EQ(s.copy->world().actorState("chr-bram"), nullptr);
  EXPECT_EQ(claims.claim("actor:chr-bram"), nullptr) << "his tile on the other floor is free";
  ASSERT_NE(claims.claim("actor:chr-wren"), nullptr);
  EXPECT_EQ(claims.claim("actor:chr-wren")->floorId, s.floor);
}

// An administrator's "/activityclear" online: the copy's hero forgets every
// giver's start and the board every giver's deadline, so the activities open
// at once as the server now allows; another player's clear touches neither.
TEST(NetWorldSync, AClearedActivityCooldownReopensTheBoardsActivities) {
  OnlineRoot s;
  const sim::Timestamp now = s.copy->world().clock().now();
  sim::HeadlessActor* hero = s.copy->world().actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  hero->activityStartedAtByGiver.insert_or_assign("dezodu", now);
  hero->activityStartedAtByGiver.insert_or_assign("sigrid", now);
  QuestOverlayStateManager& board = s.root->questBoard().manager();
  board.setCooldownRemaining("dezodu", 600);
  board.setCooldownRemaining("neferkhet", 300);
  s.sync->applyEvents({sim::DezoduActivityCooldownClearedEvent{"chr-someone-else"}});
  EXPECT_GT(board.cooldownRemainingSeconds("dezodu"), 0);
  EXPECT_EQ(hero->activityStartedAtByGiver.size(), 2u);
  s.sync->applyEvents({sim::DezoduActivityCooldownClearedEvent{std::string(kOwnId)}});
  EXPECT_TRUE(hero->activityStartedAtByGiver.empty());
  for (const char* giver : {"dezodu", "neferkhet", "sigrid"}) {
    EXPECT_EQ(board.cooldownRemainingSeconds(giver), 0) << giver;
  }
  EXPECT_EQ(sim::StoryDungeons::remainingSecondsForGiver("dezodu", now, hero->activityStartedAtByGiver), 0);
}

// The instance the player is in is covered whole: a snapshot of its first
// floor drops the monsters the copy held on its deeper one, not those of a
// floor outside it.
TEST(NetWorldSync, ASnapshotCoversTheFloorsOfTheInstanceThePlayerIsIn) {
  OnlineRoot s;
  constexpr std::int64_t kOtherFloor = 987'654;
  s.sync->applyEvents({sim::InstanceOpenedEvent{.instanceId = "inst_shallow_cave_42",
                                                .floorIds = {-1000, -1001},
                                                .classId = "shallow_cave",
                                                .seed = 42,
                                                .cityFloorId = s.floor,
                                                .cityX = s.start.x,
                                                .cityY = s.start.y,
                                                .levelCount = 2,
                                                .actorId = std::string(kOwnId)}});
  ASSERT_TRUE(s.root->activeInstance().has_value());
  s.sync->applyEvents(
      {sim::EntitySnapshotEvent{.entityId = 90, .floorId = -1001, .worldX = 32, .worldY = 32, .hp = 5, .maxHp = 5},
       sim::EntitySnapshotEvent{
           .entityId = 77, .floorId = kOtherFloor, .worldX = 16, .worldY = 16, .hp = 5, .maxHp = 5}});
  ASSERT_NE(s.copy->world().monster(90), nullptr);
  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(kOwnId, s.floor, s.start.x, s.start.y),
                                            .entities = {monster(12, -1000, 3, 3)},
                                            .scopeFloorIds = {-1000}});
  EXPECT_NE(s.copy->world().monster(12), nullptr);
  EXPECT_EQ(s.copy->world().monster(90), nullptr);
  EXPECT_NE(s.copy->world().monster(77), nullptr);
}

TEST(NetWorldSync, OnlyASnapshotOfTheWorldsViewReplacesTheMonstersOfItsFloors) {
  OnlineRoot s;
  const struct {
    std::optional<std::string> reason;
    bool kept;
  } cases[] = {
      {std::nullopt, false}, {"login", false}, {"teleport", false}, {"floor_interest_changed", false}, {"ready", true}};
  for (const auto& c : cases) {
    s.sync->applyEvents({sim::EntitySnapshotEvent{.entityId = 40,
                                                  .floorId = s.floor,
                                                  .worldX = (s.start.x + 4) * 16.0,
                                                  .worldY = s.start.y * 16.0,
                                                  .hp = 5,
                                                  .maxHp = 5}});
    ASSERT_NE(s.copy->world().monster(40), nullptr);
    s.sync->applySnapshot(RemoteWorldSnapshot{
        .actor = pose(kOwnId, s.floor, s.start.x, s.start.y), .scopeFloorIds = {s.floor}, .reason = c.reason});
    EXPECT_EQ(s.copy->world().monster(40) != nullptr, c.kept) << c.reason.value_or("none");
  }
}

TEST(NetWorldSync, ASnapshotOnAnotherFloorTakesTheViewThere) {
  OnlineRoot s;
  constexpr std::int64_t kCity = 100;
  ASSERT_NE(s.copy->floorMap(kCity), nullptr);
  const sim::HeadlessFloorEntry* city = s.copy->floor(kCity);
  ASSERT_NE(city, nullptr);
  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(kOwnId, kCity, city->x, city->y)});
  EXPECT_EQ(s.root->floorId(), kCity);
  EXPECT_EQ(s.heroTile().x, city->x);
  EXPECT_EQ(s.root->heroDrawnPosition().x, city->x * 16.0);
  // The new floor's world is asked for.
  EXPECT_EQ(s.link.interestFloors.back(), kCity);
}

// The hero is ahead of a snapshot the server composed before its step was
// answered: only a reason that corrects poses, and then only a gap of more
// than a tile or another floor after a full replace, puts it back.
TEST(NetWorldSync, ASnapshotPullsTheHeroBackOnlyWhenItsReasonAndDistanceCallForIt) {
  constexpr std::int64_t kCity = 100;
  struct Case {
    const char* label;
    std::optional<std::string> reason;
    std::int64_t dx;  // the snapshot's tile, east of the start
    bool otherFloor;
    bool snaps;
  };
  const std::vector<Case> cases{
      {"a floor's interest, one behind", "floor_interest_changed", 0, false, false},
      {"readiness, far off", "ready", 3, false, false},
      {"a full snapshot, one behind", std::nullopt, 0, false, false},
      {"a teleport, one behind", "teleport", 0, false, false},
      {"a teleport, far off", "teleport", 3, false, true},
      {"a recovery, far off", "recovery", 3, false, true},
      {"another floor's delta", "delta", 0, true, false},
      {"another floor's interest", "floor_interest_changed", 0, true, false},
      {"another floor on a reconnect", "reconnect", 0, true, true},
  };
  for (const Case& c : cases) {
    OnlineRoot s;
    const auto to = s.openBeside(s.start);
    ASSERT_TRUE(to.has_value());
    s.sync->applyEvents({moved(kOwnId, s.floor, s.start, *to)});
    ASSERT_EQ(s.heroTile().x, to->x);
    ASSERT_EQ(s.heroTile().y, to->y);
    const sim::HeadlessFloorEntry* city = s.copy->floor(kCity);
    ASSERT_NE(city, nullptr);
    const std::int64_t floor = c.otherFloor ? kCity : s.floor;
    const sim::TileXY at = c.otherFloor ? sim::TileXY{city->x, city->y} : sim::TileXY{s.start.x + c.dx, s.start.y};
    s.sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(kOwnId, floor, at.x, at.y), .reason = c.reason});
    const sim::TileXY expected = c.snaps ? at : *to;
    EXPECT_EQ(s.copy->hero()->floorId, c.snaps ? floor : s.floor) << c.label;
    EXPECT_EQ(s.heroTile().x, expected.x) << c.label;
    EXPECT_EQ(s.heroTile().y, expected.y) << c.label;
    // What the server says of the hero's vitals holds whether it moved or not.
    EXPECT_EQ(s.copy->hero()->hp, 40) << c.label;
  }
}

// A killing hit the client never saw (its batch lost, a recovery snapshot
// in its place) still fells the hero: the server holds it at no life, so
// the client never lets it walk on at 0 hit points. The server's word that
// it lives again raises it, with or without the revival's own event.
TEST(NetWorldSync, AHeroTheServerHoldsAtNoLifeFallsAndRisesWhenTheServerSays) {
  OnlineRoot s;
  s.frames(2);
  Character& hero = s.root->population().hero();
  ASSERT_FALSE(hero.dead());
  Json fallen = pose(kOwnId, s.floor, s.start.x, s.start.y);
  fallen["hp"] = 0;
  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = fallen, .reason = "recovery"});
  s.frames(1);
  EXPECT_TRUE(hero.dead());
  EXPECT_TRUE(hero.deathState().dead());
  EXPECT_EQ(hero.creature().hp(), 0);
  // A later snapshot of the same no life changes nothing more.
  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = fallen, .reason = "recovery"});
  s.frames(3);
  EXPECT_TRUE(hero.dead());
  Json risen = pose(kOwnId, s.floor, s.start.x, s.start.y);
  risen["hp"] = 25;
  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = risen, .reason = "recovery"});
  s.frames(1);
  EXPECT_FALSE(hero.dead());
  EXPECT_FALSE(hero.deathState().dead());
  EXPECT_EQ(hero.creature().hp(), 25);
  EXPECT_EQ(hero.creature().maxHp(), 50);
}

// In solo play the client's own world decides: a hero it holds at no life
// falls, and only the world's revival raises it.
TEST(NetWorldSync, ASoloHeroAtNoLifeFallsAndWaitsForTheWorldsRevival) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  root->update(1.0 / 60);
  Character& hero = root->population().hero();
  ASSERT_FALSE(hero.dead());
  solo->world().actorState(kLocalActorId)->hp = 0;
  root->update(1.0 / 60);
  EXPECT_TRUE(hero.dead());
  solo->world().actorState(kLocalActorId)->hp = 30;
  root->update(1.0 / 60);
  EXPECT_TRUE(hero.dead()) << "a solo hero rises only by the world's revival";
}

// The copy's hero stood where the client's own data put it: the login
// snapshot that waited for the copy places it, a tile away or not.
TEST(NetWorldSync, TheLoginSnapshotPlacesTheBoundCopysHeroEvenATileAway) {
  LinkRecord link;
  auto sync = std::make_shared<NetWorldSync>(linkOver(link));
  auto copy = std::make_shared<SoloWorld>(dataFolder());
  copy->enterStartFloor();
  const std::int64_t floor = copy->hero()->floorId;
  const sim::TileXY start{copy->hero()->tileX(), copy->hero()->tileY()};
  sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(kOwnId, floor, start.x + 1, start.y), .reason = "login"});
  sync->bindWorld(copy);
  EXPECT_EQ(copy->hero()->tileX(), start.x + 1);
  EXPECT_EQ(copy->hero()->tileY(), start.y);
}

// Every player of a world sees one sky: the welcome's clock and rain, then
// the server's turns, whatever the copy drew for itself.
TEST(NetWorldSync, TheCopysDayClockAndRainAreTheServers) {
  LinkRecord link;
  auto sync = std::make_shared<NetWorldSync>(linkOver(link));
  auto copy = std::make_shared<SoloWorld>(dataFolder());
  copy->enterStartFloor();
  sim::HeadlessDungeonState& w = copy->world();
  // What the copy drew for itself is not what the server says.
  (void)sim::WeatherAuthority::setRain(w.weather(), "niflheim", true, std::nullopt);
  sync->useWorldSky(123'456, {"mainland", "atlantis"});
  EXPECT_NE(w.dayNight().originMs(), 123'456);  // nothing bound yet
  sync->bindWorld(copy);
  EXPECT_EQ(w.dayNight().originMs(), 123'456);
  EXPECT_TRUE(w.weather().isRaining("mainland"));
  EXPECT_FALSE(w.weather().isRaining("niflheim"));
  EXPECT_FALSE(w.weather().isRaining("vozavuzovo"));

  auto root = std::make_shared<GameWorldRoot>(copy, WorldRootHooks{}, nullptr, sync);
  sync->applyEvents({sim::LandWeatherEvent{"mainland", false}, sim::LandWeatherEvent{"vozavuzovo", true},
                     sim::LandWeatherEvent{"atlantis", true}, sim::DayNightClockEvent{987'654}});
  EXPECT_FALSE(w.weather().isRaining("mainland"));
  EXPECT_TRUE(w.weather().isRaining("vozavuzovo"));
  EXPECT_EQ(w.weather().rainingLands(), std::vector<std::string>{"vozavuzovo"});
  EXPECT_EQ(w.dayNight().originMs(), 987'654);
  // The copy runs no turn of its own: frames leave the server's sky alone.
  for (int i = 0; i < 120; ++i) root->update(1.0 / 60);
  EXPECT_EQ(w.weather().rainingLands(), std::vector<std::string>{"vozavuzovo"});
}

// The copy is the server's world: its difficulty and rates, as the welcome
// gave them, are what the item cards count regeneration by.
TEST(NetWorldSync, TheCopyTakesTheServersWorldRates) {
  LinkRecord link;
  auto sync = std::make_shared<NetWorldSync>(linkOver(link));
  auto copy = std::make_shared<SoloWorld>(dataFolder());
  copy->enterStartFloor();
  sim::WorldRates server;
  server.difficulty = sim::GameDifficulty::hard;
  server.regenRate = 2.0;
  server.xpMultiplier = 3;
  sync->useWorldRates(server);
  EXPECT_EQ(copy->world().worldRates(), sim::WorldRates{});  // nothing bound yet
  sync->bindWorld(copy);
  EXPECT_EQ(copy->world().worldRates(), server);
  EXPECT_DOUBLE_EQ(sim::worldRegenMultiplier(copy->world().worldRates()), 0.5);
  // A later welcome's rates reach the bound copy at once.
  server.difficulty = sim::GameDifficulty::easy;
  sync->useWorldRates(server);
  EXPECT_DOUBLE_EQ(sim::worldRegenMultiplier(copy->world().worldRates()), 8.0);
}

TEST(NetWorldSync, WhatComesBeforeTheViewIsKeptUpToABoundAndAppliedInOrder) {
  std::vector<sim::SimEvent> early;
  const std::size_t n = NetWorldSync::kMaxHeldEvents + 100;
  // Bram walks east a tile per event; only the newest events are kept.
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<std::int64_t>(i % 50);
    early.push_back(moved("chr-bram", 101, {x, 5}, {x + 1, 5}));
  }
  LinkRecord link;
  NetWorldSync held(linkOver(link));
  held.applyEvents(early);
  EXPECT_EQ(held.heldEventCount(), NetWorldSync::kMaxHeldEvents);

  OnlineRoot s(early);
  EXPECT_EQ(s.sync->heldEventCount(), 0u);
  const sim::HeadlessActor* bram = s.copy->world().actorState("chr-bram");
  ASSERT_NE(bram, nullptr);
  EXPECT_EQ(bram->tileX(), static_cast<std::int64_t>((n - 1) % 50) + 1);
}

TEST(NetWorldSync, AServersStreamOfPlayersAndMonstersIsBounded) {
  OnlineRoot s;
  std::vector<sim::SimEvent> flood;
  for (std::size_t i = 0; i < NetWorldSync::kMaxRemotePlayers + 10; ++i) {
    flood.push_back(sim::ActorJoinedEvent{"bot-" + std::to_string(i), "Bot", 987'000, 1, 1, std::nullopt});
  }
  s.sync->applyEvents(flood);
  EXPECT_EQ(s.sync->remotePlayerCount(), NetWorldSync::kMaxRemotePlayers);

  std::vector<sim::SimEvent> monsters;
  for (std::size_t i = 0; i < NetWorldSync::kMaxMonsters + 10; ++i) {
    monsters.push_back(sim::EntitySnapshotEvent{.entityId = static_cast<std::int64_t>(i) + 1,
                                                .floorId = 987'000,
                                                .worldX = 16,
                                                .worldY = 16,
                                                .hp = 5,
                                                .maxHp = 5});
  }
  s.sync->applyEvents(monsters);
  EXPECT_EQ(s.copy->world().monsters.size(), NetWorldSync::kMaxMonsters);
}

TEST(NetWorldSync, WhatTheHeroAsksOfTheBridgeGoesToTheServerAndHostOnlyIntentsStayHome) {
  OnlineRoot s;
  sim::AttackEntityIntent hit;
  hit.actorId = kLocalActorId;
  hit.entityId = 42;
  EXPECT_TRUE(s.root->bridge().submitAndApply(hit).empty());
  EXPECT_TRUE(s.root->bridge().submitAndApply(sim::GrantExperienceIntent{kLocalActorId, 1'000'000}).empty());
  ASSERT_EQ(s.link.sent.size(), 1u);
  ASSERT_NE(s.link.sent[0].as<sim::AttackEntityIntent>(), nullptr);
  EXPECT_EQ(s.link.sent[0].as<sim::AttackEntityIntent>()->entityId, 42);
}

TEST(NetWorldSync, TheHerosAttacksOnAServersMonsterArePacedByItsSwingInterval) {
  OnlineRoot s;
  const std::optional<sim::TileXY> beside = s.openBeside(s.start);
  ASSERT_TRUE(beside);
  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(kOwnId, s.floor, s.start.x, s.start.y),
                                            .entities = {monster(31, s.floor, beside->x, beside->y)},
                                            .scopeFloorIds = {s.floor}});
  s.frames(1);
  Character& hero = s.root->population().hero();
  hero.setTarget(s.root->population().creatures().handle(31));
  ASSERT_NE(hero.target(), nullptr);
  // The server answers none of them here: silence is not a refusal, and
  // the hero must not ask again before it could swing again.
  constexpr double kSeconds = 3;
  s.frames(static_cast<int>(kSeconds * 60));
  std::int64_t attacks = 0;
  for (const sim::SimIntent& i : s.link.sent) {
    if (const auto* a = i.as<sim::AttackEntityIntent>()) attacks += a->entityId == 31;
  }
  const double interval = sim::CombatAuthority::_meleeSwingIntervalSeconds(*s.copy->hero());
  ASSERT_GT(interval, 0.1);
  EXPECT_GE(attacks, 1);
  EXPECT_LE(attacks, static_cast<std::int64_t>(std::ceil(kSeconds / interval)) + 1) << "interval " << interval;
  EXPECT_EQ(hero.attacksSent(), attacks);
}

// The "miss" labels floating over a creature now.
std::size_t missesOver(const Creature* c) {
  if (c == nullptr) return 0;
  const auto& shown = c->numbers().numbers();
  return static_cast<std::size_t>(std::count_if(shown.begin(), shown.end(), [](const DamageAnimation& n) {
    return n.label == Character::kMissText && n.value == 0;
  }));
}

// A server says a swing landed nothing in a later batch: the hero's miss
// floats over what it swung at, a monster or a player, as a world that
// answers at once shows it; another player's miss, or one at nothing the
// client shows, floats nothing.
TEST(NetWorldSync, TheServersWordThatASwingLandedNothingFloatsMissOverItsTarget) {
  OnlineRoot s;
  const std::optional<sim::TileXY> beside = s.openBeside(s.start);
  ASSERT_TRUE(beside);
  s.sync->applyEvents(
      {sim::SimEvent(sim::ActorJoinedEvent{"chr-bram", "Bram", s.floor, beside->x, beside->y, std::nullopt})});
  const CreatureHandle rat = s.monsterEastOf(31, s.start);
  ASSERT_TRUE(rat.lock());
  const Creature* bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  Character& hero = s.root->population().hero();
  // Where a fight may start, a miss is a miss (the start is in a ward).
  sim::HeadlessDungeonState& world = s.copy->world();
  sim::HeadlessActor* me = world.actorState(kLocalActorId);
  ASSERT_NE(me, nullptr);
  ASSERT_TRUE(world.isNonPvpTile(s.floor, s.start.x, s.start.y));
  std::optional<sim::TileXY> open;
  for (std::int64_t d = 1; d < 80 && !open; ++d) {
    for (const sim::TileXY t : {sim::TileXY{s.start.x + d, s.start.y}, sim::TileXY{s.start.x - d, s.start.y},
                                sim::TileXY{s.start.x, s.start.y + d}, sim::TileXY{s.start.x, s.start.y - d}}) {
      if (!open && !world.isNonPvpTile(s.floor, t.x, t.y) && !world.isStairTile(s.floor, t.x, t.y)) open = t;
    }
  }
  ASSERT_TRUE(open);
  me->x = static_cast<double>(open->x) * 16;
  me->y = static_cast<double>(open->y) * 16;
  sim::HeadlessActor* bramThere = world.actorState("chr-bram");
  ASSERT_NE(bramThere, nullptr);
  bramThere->x = me->x;
  bramThere->y = me->y;
  // Bram fought an hour ago: a blow at him may land, so a miss is a miss.
  bramThere->lastPlayerAttackAt = world.clock().now() - std::chrono::hours(1);
  struct Case {
    const char* name;
    sim::AttackMissedEvent miss;
    std::size_t overRat, overBram;
  };
  const Case cases[] = {
      {"another player's miss", {.actorId = "chr-bram", .entityId = 31}, 0, 0},
      {"a miss at a monster not shown", {.actorId = kOwnId, .entityId = 999}, 0, 0},
      {"a miss at a player not shown", {.actorId = kOwnId, .targetActorId = "chr-nobody"}, 0, 0},
      {"the hero's miss at the monster", {.actorId = kOwnId, .entityId = 31}, 1, 0},
      {"the hero's miss at Bram", {.actorId = kOwnId, .targetActorId = "chr-bram", .attackKind = "wand"}, 1, 1},
  };
  std::int64_t shown = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.sync->applyEvents({sim::SimEvent(c.miss)});
    s.frames(1);
    shown = std::max<std::int64_t>(shown, static_cast<std::int64_t>(c.overRat + c.overBram));
    EXPECT_EQ(missesOver(rat.lock().get()), c.overRat);
    EXPECT_EQ(missesOver(remoteNamed(*s.root, "Bram")), c.overBram);
    EXPECT_EQ(hero.missesShown(), shown);
  }
  // The miss took nothing from the monster.
  EXPECT_EQ(rat.lock()->hp(), 50);
  // A peaceful Bram is never harmed here: the hero is told it cannot
  // attack him, and no miss floats over him.
  bramThere->lastPlayerAttackAt.reset();
  s.sync->applyEvents({sim::SimEvent(sim::AttackMissedEvent{.actorId = kOwnId, .targetActorId = "chr-bram"})});
  s.frames(1);
  EXPECT_EQ(hero.missesShown(), shown);
  EXPECT_EQ(missesOver(remoteNamed(*s.root, "Bram")), 1u);
  ASSERT_TRUE(hero.creature().banner().has_value());
  EXPECT_EQ(hero.creature().banner()->text, kCannotAttackPlayerBanner);
  // Back in the ward, the server's silence at a swing is the peaceful
  // ground's: the hero says so, as in solo, and no miss floats.
  me->x = static_cast<double>(s.start.x) * 16;
  me->y = static_cast<double>(s.start.y) * 16;
  s.sync->applyEvents({sim::SimEvent(sim::AttackMissedEvent{.actorId = kOwnId, .entityId = 31})});
  s.frames(1);
  EXPECT_EQ(hero.missesShown(), shown);
  ASSERT_TRUE(hero.creature().banner().has_value());
  EXPECT_EQ(hero.creature().banner()->text, kSafeGroundBanner);
}

std::int64_t movesSent(const LinkRecord& link) {
  return std::count_if(link.sent.begin(), link.sent.end(),
                       [](const sim::SimIntent& i) { return i.as<sim::MoveStartIntent>() != nullptr; });
}

TEST(NetWorldSync, SpaceTargetsAnotherPlayerOnlyWhileTheHerosPvpIsOn) {
  OnlineRoot s;
  std::optional<sim::TileXY> beside = s.openBeside(s.start);
  ASSERT_TRUE(beside);
  s.sync->applyEvents(
      {sim::SimEvent(sim::ActorJoinedEvent{"chr-bram", "Bram", s.floor, beside->x, beside->y, std::nullopt})});
  s.frames(1);
  Character& hero = s.root->population().hero();
  const auto pressSpace = [&] {
    (void)s.root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::down, engine::LogicalKey::space, {}}, {});
  };
  const auto attacksOnBram = [&] {
    return std::count_if(s.link.sent.begin(), s.link.sent.end(), [](const sim::SimIntent& i) {
      const auto* a = i.as<sim::AttackActorIntent>();
      return a != nullptr && a->targetActorId == "chr-bram";
    });
  };
  // PvP off: a player is no target.
  pressSpace();
  EXPECT_EQ(hero.target(), nullptr);

  sim::HeadlessActor* self = s.copy->world().actorState(kLocalActorId);
  ASSERT_NE(self, nullptr);
  self->pvpEnabled = true;
  pressSpace();
  ASSERT_NE(hero.target(), nullptr);
  EXPECT_EQ(hero.target()->name(), "Bram");
  // The server is told the player by its actor id, and the swing goes to it.
  const auto told = std::find_if(s.link.sent.rbegin(), s.link.sent.rend(),
                                 [](const sim::SimIntent& i) { return i.as<sim::SetCombatTargetIntent>() != nullptr; });
  ASSERT_NE(told, s.link.sent.rend());
  EXPECT_EQ(told->as<sim::SetCombatTargetIntent>()->targetActorId, std::optional<std::string>("chr-bram"));
  EXPECT_EQ(told->as<sim::SetCombatTargetIntent>()->entityId, std::nullopt);
  s.frames(5);
  EXPECT_GE(attacksOnBram(), 1);

  // PvP turned off lets the player go on the next frame.
  self->pvpEnabled = false;
  s.frames(1);
  EXPECT_EQ(hero.target(), nullptr);
  const auto sent = attacksOnBram();
  s.frames(120);
  EXPECT_EQ(attacksOnBram(), sent);
}

TEST(NetWorldSync, APlayerInNightDashIsNoTargetAndATargetThatDashesIsLetGo) {
  OnlineRoot s;
  std::optional<sim::TileXY> beside = s.openBeside(s.start);
  ASSERT_TRUE(beside);
  s.sync->applyEvents(
      {sim::SimEvent(sim::ActorJoinedEvent{"chr-bram", "Bram", s.floor, beside->x, beside->y, std::nullopt})});
  s.frames(1);
  Character& hero = s.root->population().hero();
  sim::HeadlessActor* self = s.copy->world().actorState(kLocalActorId);
  sim::HeadlessActor* bram = s.copy->world().actorState("chr-bram");
  ASSERT_NE(self, nullptr);
  ASSERT_NE(bram, nullptr);
  self->pvpEnabled = true;
  const auto pressSpace = [&] {
    (void)s.root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::down, engine::LogicalKey::space, {}}, {});
  };
  const auto bramFigure = [&]() -> std::shared_ptr<Creature> {
    for (const std::shared_ptr<Creature>& c : s.root->population().creatures().creatures()) {
      if (c->kind() == CreatureKind::remotePlayer && c->peerId() == "chr-bram") return c;
    }
    return nullptr;
  };

  // Hidden: neither Space nor a direct attack takes it.
  bram->nightDashSeconds = 60;
  s.frames(1);
  ASSERT_NE(bramFigure(), nullptr);
  ASSERT_TRUE(bramFigure()->unseen());
  pressSpace();
  EXPECT_EQ(hero.target(), nullptr);
  EXPECT_FALSE(hero.attackPlayer(CreatureHandle(bramFigure())));
  EXPECT_EQ(hero.target(), nullptr);

  // Seen again, it is a target; dashing away lets it go on the next frame.
  bram->nightDashSeconds = 0;
  s.frames(1);
  pressSpace();
  ASSERT_NE(hero.target(), nullptr);
  EXPECT_EQ(hero.target()->peerId(), "chr-bram");
  bram->nightDashSeconds = 60;
  s.frames(2);
  EXPECT_EQ(hero.target(), nullptr);
  const auto told = std::find_if(s.link.sent.rbegin(), s.link.sent.rend(),
                                 [](const sim::SimIntent& i) { return i.as<sim::SetCombatTargetIntent>() != nullptr; });
  ASSERT_NE(told, s.link.sent.rend());
  EXPECT_EQ(told->as<sim::SetCombatTargetIntent>()->targetActorId, std::nullopt) << "the server hears it too";
}

TEST(NetWorldSync, FFollowsTheNearestOtherPlayerAndStopsOnASecondPress) {
  OnlineRoot s;
  // Bram a few tiles off on open ground, Cole farther.
  std::optional<sim::TileXY> far;
  for (const auto& [dx, dy] : {std::pair{4, 0}, {-4, 0}, {0, 4}, {0, -4}, {3, 3}, {-3, -3}}) {
    const sim::TileXY t{s.start.x + dx, s.start.y + dy};
    if (s.copy->world().canWalkTile(s.floor, t.x, t.y, {.exceptActorId = kLocalActorId})) {
      far = t;
      break;
    }
  }
  ASSERT_TRUE(far);
  s.sync->applyEvents({sim::SimEvent(sim::ActorJoinedEvent{"chr-bram", "Bram", s.floor, far->x, far->y, std::nullopt}),
                       sim::SimEvent(sim::ActorJoinedEvent{"chr-cole", "Cole", s.floor, s.start.x + 20, s.start.y + 20,
                                                           std::nullopt})});
  s.frames(1);
  Character& hero = s.root->population().hero();
  const auto pressF = [&] {
    return s.root->onKeyEvent(engine::KeyEvent{engine::KeyEventType::down, engine::LogicalKey::keyF, {}}, {});
  };
  EXPECT_EQ(pressF(), engine::KeyEventResult::handled);
  ASSERT_NE(hero.followPeer(), nullptr);
  EXPECT_EQ(hero.followPeer()->name(), "Bram");
  const std::vector<FloorReticle> marks = hero.floorReticles();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].paint.color.toArgb32(), Character::kFollowReticleArgb);
  // The hero sets off toward him on its own.
  s.frames(5);
  EXPECT_GE(movesSent(s.link), 1);
  // Pressed again with Bram still the nearest, following stops.
  EXPECT_EQ(pressF(), engine::KeyEventResult::handled);
  EXPECT_EQ(hero.followPeer(), nullptr);
  EXPECT_TRUE(hero.floorReticles().empty());

  // A followed player who leaves is no longer followed.
  EXPECT_EQ(pressF(), engine::KeyEventResult::handled);
  ASSERT_NE(hero.followPeer(), nullptr);
  s.sync->applyEvents({sim::ActorLeftEvent{"chr-bram"}});
  s.frames(60);
  EXPECT_EQ(hero.followPeer(), nullptr);
}

TEST(NetWorldSync, AFollowedPlayerDiagonallyBesideTheHeroIsNotWalkedTo) {
  OnlineRoot s;
  std::optional<sim::TileXY> diagonal;
  for (const auto& [dx, dy] : {std::pair{1, 1}, {1, -1}, {-1, 1}, {-1, -1}}) {
    const sim::TileXY t{s.start.x + dx, s.start.y + dy};
    if (s.copy->world().canWalkTile(s.floor, t.x, t.y, {.exceptActorId = kLocalActorId})) {
      diagonal = t;
      break;
    }
  }
  ASSERT_TRUE(diagonal);
  s.sync->applyEvents(
      {sim::SimEvent(sim::ActorJoinedEvent{"chr-bram", "Bram", s.floor, diagonal->x, diagonal->y, std::nullopt})});
  s.frames(1);
  Character& hero = s.root->population().hero();
  hero.toggleFollowNearestPeer();
  ASSERT_NE(hero.followPeer(), nullptr);
  s.frames(60);
  EXPECT_EQ(movesSent(s.link), 0);
  EXPECT_NE(hero.followPeer(), nullptr);
}

TEST(NetWorldSync, IntentsWaitWhileTheLinkIsDown) {
  OnlineRoot s;
  s.link.connected = false;
  const auto to = s.openBeside(s.start);
  ASSERT_TRUE(to.has_value());
  (void)s.root->step(static_cast<int>(to->x - s.start.x), static_cast<int>(to->y - s.start.y));
  EXPECT_TRUE(s.link.sent.empty());
  // The copy never takes over the world while the link is down.
  EXPECT_FALSE(s.root->runtime().runsAuthority());
}

}  // namespace
}  // namespace quill::client

namespace quill::client {
namespace {

// The first door of a floor in the copy, as the copy holds it.
std::optional<sim::FloorDoorCell> firstDoor(SoloWorld& world, std::int64_t floor) {
  const auto doors = world.world().authority.doorsOnFloor(floor);
  if (doors.empty()) return std::nullopt;
  return doors.front();
}

using testsupport::otherStateOf;

TEST(NetWorldSync, DoorsTakeTheServersStateFromItsTogglesAndItsSnapshots) {
  OnlineRoot s;
  const std::optional<sim::FloorDoorCell> door = firstDoor(*s.copy, s.floor);
  ASSERT_TRUE(door.has_value()) << "the start floor has doors";
  const std::int64_t before = door->gid;
  const std::int64_t other = otherStateOf(before);
  ASSERT_NE(other, 0);
  // A toggle in a batch: the copy's door is drawn and walked as the server has it.
  s.sync->applyEvents({sim::DoorToggledEvent{.floorId = s.floor, .tileX = door->x, .tileY = door->y, .gid = other}});
  EXPECT_EQ(s.copy->world().doorGidAt(s.floor, door->x, door->y), other);
  EXPECT_EQ(s.copy->world().canWalkTile(s.floor, door->x, door->y, {.exceptActorId = kLocalActorId}),
            other == 6102 || other == 6113);
  // A gid of another kind of door, or a tile without one, changes nothing.
  const std::int64_t foreign = before == 6101 || before == 6102 ? 6113 : 6102;
  s.sync->applyEvents({sim::DoorToggledEvent{.floorId = s.floor, .tileX = door->x, .tileY = door->y, .gid = foreign},
                       sim::DoorToggledEvent{.floorId = s.floor, .tileX = -4, .tileY = 9999, .gid = other}});
  EXPECT_EQ(s.copy->world().doorGidAt(s.floor, door->x, door->y), other);
  // A snapshot brings the doors back as they stand on the server, and a
  // malformed entry beside it is passed over.
  Json entry{{"floorId", s.floor},
             {"revision", 7},
             {"doors", Json::array({Json{{"x", door->x}, {"y", door->y}, {"gid", before}}})}};
  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(kOwnId, s.floor, s.start.x, s.start.y),
                                            .scopeFloorIds = {s.floor},
                                            .floorDynamics = {Json{{"floorId", "seven"}}, entry}});
  EXPECT_EQ(s.copy->world().doorGidAt(s.floor, door->x, door->y), before);
}

// Against a server the copy holds no shard of an instance the server
// opened: the client draws its floors from the world's seed and floor block.
TEST(NetWorldSync, AnInstanceTheServerOpenedIsDrawnFromTheClientsOwnCopy) {
  OnlineRoot s;
  const std::vector<std::int64_t> block{-1000, -1001};
  s.sync->applyEvents({sim::InstanceOpenedEvent{.instanceId = "inst_shallow_cave_42",
                                                .floorIds = block,
                                                .classId = "shallow_cave",
                                                .seed = 42,
                                                .cityFloorId = s.floor,
                                                .cityX = s.start.x,
                                                .cityY = s.start.y,
                                                .levelCount = 2,
                                                .actorId = std::string(kOwnId)}});
  const sim::DungeonInstanceService& mine = s.root->instanceService();
  ASSERT_NE(mine.activeInstance(), nullptr);
  for (const std::int64_t f : block) {
    const sim::DungeonInstanceFloor* drawn = mine.floorDefinition(f);
    ASSERT_NE(drawn, nullptr);
    const sim::CachedFloorMap* map = s.copy->floorMap(f);
    ASSERT_NE(map, nullptr) << f;
    EXPECT_EQ(map->width, drawn->data.width);
    const sim::TileMatrix& obstacles = map->layers.at("obstacles");
    for (std::int64_t y = 0; y < drawn->data.height; ++y) {
      for (std::int64_t x = 0; x < drawn->data.width; ++x) {
        ASSERT_EQ(obstacles[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], drawn->data.obstacles.at(x, y));
      }
    }
    const sim::HeadlessFloorEntry* entry = s.copy->floor(f);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->stairs, drawn->stairs);
    EXPECT_EQ(entry->x, drawn->data.startX);
  }
  // The city pad leads to the first floor's start.
  const std::vector<sim::HeadlessStairLink> pads = mine.entryPortalsOn(s.floor);
  ASSERT_EQ(pads.size(), 1U);
  EXPECT_EQ((sim::TileXY{pads.front().x, pads.front().y}), s.start);
  EXPECT_EQ(pads.front().toFloor, -1000);

  // The boss floor's stairs are read afresh: the kill adds the exit.
  const std::size_t before = s.copy->floor(-1001)->stairs.size();
  s.sync->applyEvents({sim::InstanceBossKilledEvent{std::optional<std::int64_t>(1702), "inst_shallow_cave_42"}});
  EXPECT_GT(s.copy->floor(-1001)->stairs.size(), before);

  s.sync->applyEvents({sim::InstanceClosedEvent{"inst_shallow_cave_42", block}});
  EXPECT_EQ(s.copy->floorMap(-1000), nullptr);
  EXPECT_EQ(s.copy->floor(-1001), nullptr);
}

// A new dungeon is refused while someone of the party lives inside the open one.
TEST(NetWorldSync, ANewDungeonWaitsWhileThePartyLivesInsideTheOpenOne) {
  OnlineRoot s;
  s.sync->applyEvents({sim::InstanceOpenedEvent{.instanceId = "inst_shallow_cave_42",
                                                .floorIds = {-1000, -1001},
                                                .classId = "shallow_cave",
                                                .seed = 42,
                                                .cityFloorId = s.floor,
                                                .cityX = s.start.x,
                                                .cityY = s.start.y,
                                                .levelCount = 2,
                                                .actorId = std::string(kOwnId)}});
  const sim::DungeonInstanceFloor* first = s.root->instanceService().floorDefinition(-1000);
  ASSERT_NE(first, nullptr);
  sim::ActorJoinedEvent joined{"chr-bram", "Bram", -1000, first->data.startX, first->data.startY, std::nullopt};
  s.sync->applyEvents({sim::SimEvent(joined)});
  ASSERT_NE(s.copy->world().actorState("chr-bram"), nullptr);

  // The hero stands at the city's crypt portal, strong enough for it.
  const sim::HeadlessFloorEntry* city = s.copy->floor(s.floor);
  ASSERT_NE(city, nullptr);
  const auto crypt = std::find_if(city->stairs.begin(), city->stairs.end(), [](const sim::HeadlessStairLink& l) {
    return l.opensInstance == std::optional<std::string>("mossy_crypt");
  });
  ASSERT_NE(crypt, city->stairs.end());
  s.root->placeHero(s.floor, crypt->x, crypt->y);
  s.copy->world().actorState(kLocalActorId)->experience = 1'000'000;
  const auto opens = [&s] {
    return std::count_if(s.link.sent.begin(), s.link.sent.end(),
                         [](const sim::SimIntent& i) { return i.is<sim::OpenInstanceIntent>(); });
  };
  EXPECT_FALSE(s.root->takeStairHere());
  EXPECT_EQ(opens(), 0) << "Bram is alive inside the cave";

  // Bram is gone: the entrance asks the server for the crypt.
  s.sync->applyEvents({sim::ActorLeftEvent{"chr-bram"}});
  (void)s.root->takeStairHere();
  EXPECT_EQ(opens(), 1);
}

TEST(NetWorldSync, TheHerosLootGoldAndBagFromTheServerAreWrittenIntoTheCopy) {
  OnlineRoot s;
  sim::HeadlessDungeonState& w = s.copy->world();
  const std::int64_t gold = s.copy->hero()->gold;
  s.sync->applyEvents({
      sim::LootGrantedEvent{.actorId = kOwnId, .gold = 25},
      sim::LootGrantedEvent{.actorId = kOwnId, .itemClassId = 2153, .currencyAmount = 2},
      sim::GroundLootSpawnedEvent{.lootKey = "pile-1",
                                  .floorId = s.floor,
                                  .tileX = s.start.x,
                                  .tileY = s.start.y,
                                  .itemClassId = 2148,
                                  .gold = 7,
                                  .isCurrency = true},
  });
  EXPECT_EQ(s.copy->hero()->gold, gold + 25 + 200);
  ASSERT_NE(w.groundLoot.byKey("pile-1"), nullptr);
  s.sync->applyEvents({sim::LootRemovedFromGroundEvent{.lootKey = "pile-1"}});
  EXPECT_EQ(w.groundLoot.byKey("pile-1"), nullptr);

  // The server's word on the bag and gear replaces the copy's.
  sim::EquipmentChangedEvent bag{.actorId = kOwnId};
  bag.inventory.push_back(sim::InventoryEntrySnapshot{.itemClassId = 2148, .count = 3});
  bag.inventory.push_back(sim::InventoryEntrySnapshot{.itemClassId = 3264, .count = 1});
  s.sync->applyEvents({bag});
  ASSERT_EQ(s.copy->hero()->inventory.size(), 2u);
  EXPECT_EQ(s.copy->hero()->inventory[1].itemClassId, 3264);

  // Another player's grant is not the hero's.
  s.sync->applyEvents({sim::LootGrantedEvent{.actorId = "chr-bob", .gold = 1000}});
  EXPECT_EQ(s.copy->hero()->gold, gold + 225);
  // The snapshot's purse and mana hold.
  Json actor = pose(kOwnId, s.floor, s.start.x, s.start.y);
  actor["gold"] = 4321;
  actor["maxMana"] = 90;
  actor["mana"] = 500;
  actor["experience"] = 77;
  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = actor});
  EXPECT_EQ(s.copy->hero()->gold, 4321);
  EXPECT_EQ(s.copy->hero()->maxMana, 90);
  EXPECT_EQ(s.copy->hero()->mana, 90);
  EXPECT_EQ(s.copy->hero()->experience, 77);
}

// Online the bar did not move after a kill: the gain was seen only at the
// next sign-in, from the server's sheet.
TEST(NetWorldSync, ExperienceTheServerGrantsIsCountedInTheCopyOnceForItsOwner) {
  OnlineRoot s;
  const std::int64_t before = s.copy->hero()->experience;
  s.sync->applyEvents({sim::ExperienceGrantedEvent{kOwnId, 7, 9}});
  EXPECT_EQ(s.copy->hero()->experience, before + 9);
  // Another player's gain, one of nothing, and one for an actor the copy does not hold.
  s.sync->applyEvents({sim::ExperienceGrantedEvent{"chr-bob", 50, 50}, sim::ExperienceGrantedEvent{kOwnId, 0, 0},
                       sim::ExperienceGrantedEvent{kOwnId, 5, -5}});
  EXPECT_EQ(s.copy->hero()->experience, before + 9);
}

// Online an arena win's gold and experience were granted in the server's
// world without an event of their own: the purse and the bar stayed as they
// were until the next snapshot.
TEST(NetWorldSync, AnArenaWinsGoldAndExperienceAreCountedInTheCopyForItsWinner) {
  OnlineRoot s;
  const std::int64_t gold = s.copy->hero()->gold;
  const std::int64_t experience = s.copy->hero()->experience;
  s.sync->applyEvents({sim::ArenaVictoryEvent{.actorId = kOwnId, .gainedExperience = 300, .goldGained = 100}});
  EXPECT_EQ(s.copy->hero()->gold, gold + 100);
  EXPECT_EQ(s.copy->hero()->experience, experience + 300);
  // Another player's win, and one that grants nothing, leave the hero as it is.
  s.sync->applyEvents({sim::ArenaVictoryEvent{.actorId = "chr-bob", .gainedExperience = 50, .goldGained = 50},
                       sim::ArenaVictoryEvent{.actorId = kOwnId, .gainedExperience = -5, .goldGained = 0}});
  EXPECT_EQ(s.copy->hero()->gold, gold + 100);
  EXPECT_EQ(s.copy->hero()->experience, experience + 300);
}

TEST(NetWorldSync, AServersStreamOfLootPilesIsBounded) {
  OnlineRoot s;
  // Piles of a floor the view does not show: only the copy holds them.
  const std::int64_t away = s.floor + 1;
  std::vector<sim::SimEvent> piles;
  for (std::size_t i = 0; i < NetWorldSync::kMaxGroundLoot + 50; ++i) {
    piles.emplace_back(sim::GroundLootSpawnedEvent{.lootKey = "k" + std::to_string(i),
                                                   .floorId = away,
                                                   .tileX = static_cast<std::int64_t>(i % 100),
                                                   .tileY = static_cast<std::int64_t>(i / 100),
                                                   .itemClassId = 3264});
  }
  s.sync->applyEvents(piles);
  EXPECT_EQ(s.copy->world().groundLoot.size(), NetWorldSync::kMaxGroundLoot);
  EXPECT_EQ(s.copy->world().groundLoot.byKey("k" + std::to_string(NetWorldSync::kMaxGroundLoot)), nullptr);
  // A pile the copy holds still moves; one it refused does not come in by a move.
  s.sync->applyEvents(
      {sim::GroundLootRelocatedEvent{.lootKey = "k0", .floorId = away, .tileX = 3, .tileY = 300, .itemClassId = 3264},
       sim::GroundLootRelocatedEvent{.lootKey = "k" + std::to_string(NetWorldSync::kMaxGroundLoot + 1),
                                     .floorId = away,
                                     .tileX = 4,
                                     .tileY = 300,
                                     .itemClassId = 3264}});
  ASSERT_NE(s.copy->world().groundLoot.byKey("k0"), nullptr);
  EXPECT_EQ(s.copy->world().groundLoot.byKey("k0")->tileY, 300);
  EXPECT_EQ(s.copy->world().groundLoot.size(), NetWorldSync::kMaxGroundLoot);
}

TEST(NetWorldSync, APileTheServerMovesOnTheShownFloorMovesInTheView) {
  OnlineRoot s;
  s.sync->applyEvents({sim::GroundLootSpawnedEvent{
      .lootKey = "pile-1", .floorId = s.floor, .tileX = s.start.x, .tileY = s.start.y, .itemClassId = 3264}});
  WorldManager& ground = s.root->worldManager();
  ASSERT_NE(ground.getItem(static_cast<std::int32_t>(s.start.x), static_cast<std::int32_t>(s.start.y)), nullptr);
  s.sync->applyEvents({sim::GroundLootRelocatedEvent{
      .lootKey = "pile-1", .floorId = s.floor, .tileX = s.start.x + 2, .tileY = s.start.y, .itemClassId = 3264}});
  const auto moved = ground.getItem(static_cast<std::int32_t>(s.start.x + 2), static_cast<std::int32_t>(s.start.y));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->classId, 3264);
  EXPECT_EQ(ground.getItem(static_cast<std::int32_t>(s.start.x), static_cast<std::int32_t>(s.start.y)), nullptr);
  // The world manager takes the index's own entry as the pile to put again.
  ground.putNetworkItemOnGround(
      "pile-1", *ground.groundLootIndex()["pile-1"],
      engine::Vector2(static_cast<double>(s.start.x) * 16, static_cast<double>(s.start.y) * 16));
  EXPECT_EQ(ground.getItem(static_cast<std::int32_t>(s.start.x), static_cast<std::int32_t>(s.start.y)), moved);
}

TEST(NetWorldSync, ThePilesASnapshotListsLieOnTheFloorAndThoseItNoLongerListsGo) {
  OnlineRoot s;
  const auto item = [&](const char* key, std::int64_t dx) {
    return sim::GroundLootSpawnedEvent{
        .lootKey = key, .floorId = s.floor, .tileX = s.start.x + dx, .tileY = s.start.y, .itemClassId = 3264};
  };
  // As the server writes them; the entries it cannot have meant are passed over.
  Json listed = sim::wire::groundLootSpawnedToJson(item("pile-1", 2));
  listed["placedAtSimSeconds"] = 12.5;
  Json wrongType = sim::wire::groundLootSpawnedToJson(item("pile-bad", 3));
  wrongType["tileX"] = "east";
  Json noKey = sim::wire::groundLootSpawnedToJson(item("", 4));
  s.sync->applyEvents({item("pile-old", 1)});
  const auto tileAt = [&](std::int64_t dx) {
    return s.root->worldManager().getItem(static_cast<std::int32_t>(s.start.x + dx),
                                          static_cast<std::int32_t>(s.start.y));
  };
  ASSERT_NE(tileAt(1), nullptr);

  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(kOwnId, s.floor, s.start.x, s.start.y),
                                            .groundLoot = {Json(7), wrongType, noKey, listed}});
  const sim::HeadlessDungeonState& w = s.copy->world();
  ASSERT_NE(w.groundLoot.byKey("pile-1"), nullptr);
  EXPECT_EQ(w.groundLoot.byKey("pile-1")->tileX, s.start.x + 2);
  ASSERT_NE(tileAt(2), nullptr);
  EXPECT_EQ(tileAt(2)->classId, 3264);
  EXPECT_NE(s.root->population().loot().byKey("pile-1"), nullptr);
  EXPECT_EQ(w.groundLoot.byKey("pile-bad"), nullptr);
  EXPECT_EQ(tileAt(3), nullptr);
  EXPECT_EQ(tileAt(4), nullptr);
  // Taken while the client was away: the snapshot no longer lists it.
  EXPECT_EQ(w.groundLoot.byKey("pile-old"), nullptr);
  EXPECT_EQ(tileAt(1), nullptr);
  EXPECT_EQ(s.root->population().loot().byKey("pile-old"), nullptr);

  // A snapshot that lists the floor's piles as none takes the last one away.
  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(kOwnId, s.floor, s.start.x, s.start.y)});
  EXPECT_EQ(w.groundLoot.byKey("pile-1"), nullptr);
  EXPECT_EQ(tileAt(2), nullptr);
}

TEST(NetWorldSync, ThePilesOfTheLoginSnapshotReachTheCopyWhenItIsBound) {
  LinkRecord link;
  auto sync = std::make_shared<NetWorldSync>(linkOver(link));
  auto copy = std::make_shared<SoloWorld>(dataFolder());
  copy->enterStartFloor();
  const std::int64_t floor = copy->hero()->floorId;
  const sim::TileXY start{copy->hero()->tileX(), copy->hero()->tileY()};
  sync->applySnapshot(RemoteWorldSnapshot{
      .actor = pose(kOwnId, floor, start.x, start.y),
      .groundLoot = {sim::wire::groundLootSpawnedToJson(sim::GroundLootSpawnedEvent{
          .lootKey = "pile-1", .floorId = floor, .tileX = start.x + 2, .tileY = start.y, .itemClassId = 3264})}});
  sync->bindWorld(copy);
  ASSERT_NE(copy->world().groundLoot.byKey("pile-1"), nullptr);
  auto root = std::make_shared<GameWorldRoot>(copy, WorldRootHooks{}, nullptr, sync);
  EXPECT_NE(root->population().loot().byKey("pile-1"), nullptr);
}

TEST(PeerPresence, APosesReaderTakesDefaultsAndFailsOnAWrongType) {
  const auto full = readPeerPose(Json{{"peerId", "chr-bram"},
                                      {"name", "  Bram "},
                                      {"floorId", 2},
                                      {"x", 33.5},
                                      {"y", 48},
                                      {"facingX", -3},
                                      {"facingY", 0.9},
                                      {"moving", true},
                                      {"hp", 12.7}});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->name, "Bram");
  EXPECT_EQ(full->floorId, 2);
  EXPECT_EQ(full->x, 33.5);
  EXPECT_EQ(full->facingX, -1);  // a facing is a unit step
  EXPECT_EQ(full->facingY, 0);   // truncated toward zero
  EXPECT_TRUE(full->moving);
  EXPECT_EQ(full->hp, 12);
  const auto bare = readPeerPose(Json::object());
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->maxHp, 1);
  EXPECT_EQ(bare->level, 1);
  EXPECT_FALSE(bare->moving);
  // A name of another type is no name; any other field of the wrong type fails the pose.
  EXPECT_EQ(readPeerPose(Json{{"name", 7}})->name, "");
  for (const Json& bad : {Json{{"x", "12"}}, Json{{"floorId", true}}, Json{{"peerId", 5}}, Json::array()}) {
    EXPECT_FALSE(readPeerPose(bad)) << bad.dump();
  }
  EXPECT_EQ(readPeerPose(peerPoseJson(*full))->x, full->x);
  PeerPose hidden = *full;
  hidden.nightDash = true;
  hidden.stalk = true;
  const auto back = readPeerPose(peerPoseJson(hidden));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->nightDash);
  EXPECT_TRUE(back->stalk);
  EXPECT_FALSE(readPeerPose(peerPoseJson(*full))->stalk);
}

TEST(PeerPresence, AnEffectsRecordIsReadWithinItsBounds) {
  const auto fx = readPeerSpellFx(Json{{"floorId", 3}, {"toX", 10}, {"points", {1, 2, 3}}});
  ASSERT_TRUE(fx);
  EXPECT_EQ(fx->kind, "hmm");
  // Points come in pairs: the lone last number is dropped.
  EXPECT_EQ(fx->points.size(), 2u);
  EXPECT_FALSE(fx->peerId);
  EXPECT_FALSE(readPeerSpellFx(Json{{"points", "1,2"}}));
  EXPECT_FALSE(readPeerSpellFx(Json{{"points", {1, "2"}}}));
  EXPECT_FALSE(readPeerSpellFx(Json{{"kind", 4}}));
  Json many = Json::array();
  for (int i = 0; i < 1000; ++i) many.push_back(i);
  EXPECT_EQ(readPeerSpellFx(Json{{"points", many}})->points.size(), PeerSpellFx::kMaxPoints);
}

TEST(PeerPresence, APeersPoseNeverMovesItFarOrToAnotherFloor) {
  PeerPose p{.floorId = 1, .x = 40, .y = 16};
  EXPECT_EQ(peerPoseKind(p, 1, 32, 16), sim::SnapshotPoseVisualKind::vitalsOnly);
  EXPECT_EQ(peerPoseKind(p, 1, 16, 16), sim::SnapshotPoseVisualKind::gridStep);
  EXPECT_EQ(peerPoseKind(p, 2, 40, 16), sim::SnapshotPoseVisualKind::snap);
  EXPECT_EQ(peerPoseKind(p, 1, 40, 16 + 3 * 16), sim::SnapshotPoseVisualKind::snap);
}

TEST(PeerPresence, TheHerosPoseIsPublishedWhenItChangesAtMostFiveTimesASecond) {
  PosePublisher publisher;
  PeerPose pose{.floorId = 1, .x = 16, .y = 16};
  EXPECT_TRUE(publisher.offer(pose, 1.0 / 60));
  pose.facingX = 1;
  EXPECT_FALSE(publisher.offer(pose, 0.02));  // too soon after the last
  EXPECT_FALSE(publisher.offer(pose, 0.1));
  EXPECT_TRUE(publisher.offer(pose, 0.1));
  EXPECT_FALSE(publisher.offer(pose, 1.0));  // unchanged
  // A new connection's first pose goes out though nothing changed.
  publisher.reset();
  EXPECT_TRUE(publisher.offer(pose, 1.0 / 60));
}

// Each change a receiver reads is published; where the hero is drawn is
// not (the server's moves place it).
TEST(PeerPresence, APoseIsPublishedForWhatReceiversReadAndNotForTheGlideInsideATile) {
  struct Case {
    const char* what;
    void (*change)(PeerPose&);
    bool published;
  };
  const Case cases[] = {
      {"drawn a pixel right", [](PeerPose& p) { p.x += 1; }, false},
      {"drawn seven pixels up", [](PeerPose& p) { p.y -= 7; }, false},
      {"nearer the next tile", [](PeerPose& p) { p.x += 9; }, false},
      {"three tiles up", [](PeerPose& p) { p.y -= 3 * 16; }, false},
      {"another floor", [](PeerPose& p) { p.floorId = 2; }, true},
      {"turned", [](PeerPose& p) { p.facingY = -1; }, true},
      {"stopped", [](PeerPose& p) { p.moving = false; }, true},
      {"hurt", [](PeerPose& p) { p.hp -= 1; }, true},
      {"tougher", [](PeerPose& p) { p.maxHp += 10; }, true},
      {"levelled", [](PeerPose& p) { p.level += 1; }, true},
      {"renamed", [](PeerPose& p) { p.name = "Ada the Bold"; }, true},
      {"dashed into the night", [](PeerPose& p) { p.nightDash = true; }, true},
      {"stalking", [](PeerPose& p) { p.stalk = true; }, true},
  };
  for (const Case& c : cases) {
    PosePublisher publisher;
    PeerPose pose{.name = "Ada", .floorId = 1, .x = 160, .y = 160, .hp = 50, .maxHp = 60, .facingX = 1, .moving = true};
    ASSERT_TRUE(publisher.offer(pose, 1.0));
    c.change(pose);
    EXPECT_EQ(publisher.offer(pose, 1.0).has_value(), c.published) << c.what;
  }
}

// A hero walking eight tiles right and four up at 60 frames a second: its
// drawn position changes every frame, its pose when it sets out, turns and
// stops.
TEST(PeerPresence, AWalkingHerosPublicationsFallToItsChanges) {
  PosePublisher publisher;
  PeerPose pose{.floorId = 1, .x = 160, .y = 160, .facingX = 1, .moving = true};
  const double dt = 1.0 / 60;
  const double speed = 32;  // pixels a second
  std::vector<PeerPose> sent;
  const auto frame = [&] {
    if (const auto due = publisher.offer(pose, dt)) sent.push_back(*due);
  };
  for (double t = 0; t < 8 * 16 / speed; t += dt) {
    pose.x = 160 + t * speed;
    frame();
  }
  pose.x = 160 + 8 * 16;
  pose.facingX = 0;
  pose.facingY = -1;
  for (double t = 0; t < 4 * 16 / speed; t += dt) {
    pose.y = 160 - t * speed;
    frame();
  }
  pose.y = 160 - 4 * 16;
  pose.moving = false;
  for (int i = 0; i < 60; ++i) frame();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].facingX, 1);
  EXPECT_EQ(sent[1].facingY, -1);
  EXPECT_EQ(sent[1].x, 160 + 8 * 16);
  EXPECT_FALSE(sent[2].moving);
  EXPECT_EQ(sent[2].y, 160 - 4 * 16);
}

// Another player the server placed beside the hero, shown on the view.
struct WithBram : OnlineRoot {
  sim::TileXY at;
  explicit WithBram(WorldRootHooks hooks = {}) : OnlineRoot({}, std::move(hooks)) {
    at = *openBeside(start);
    sync->applyEvents({sim::SimEvent(sim::ActorJoinedEvent{"chr-bram", "Bram", floor, at.x, at.y, std::nullopt})});
    frames(1);
  }
  Json bramPose(double x, double y, int facingX, std::int64_t onFloor = -1) const {
    return Json{
        {"peerId", "chr-bram"}, {"floorId", onFloor < 0 ? floor : onFloor}, {"x", x}, {"y", y}, {"facingX", facingX},
        {"facingY", 0}};
  }
};

TEST(NetWorldSync, AnotherPlayersPoseTurnsItsFigureAndAStrangersOrAFarOneIsDropped) {
  WithBram s;
  const double x = static_cast<double>(s.at.x) * 16;
  const double y = static_cast<double>(s.at.y) * 16;
  s.sync->applyPeerPose(s.bramPose(x, y, -1));
  s.frames(2);
  const Creature* bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  EXPECT_TRUE(bram->faceLeft());
  s.sync->applyPeerPose(s.bramPose(x, y, 1));
  s.frames(2);
  EXPECT_FALSE(remoteNamed(*s.root, "Bram")->faceLeft());

  // Poses the server would have to stand behind are dropped: the figure keeps facing right.
  s.sync->applyPeerPose(s.bramPose(x + 10 * 16, y, -1));
  s.sync->applyPeerPose(s.bramPose(x, y, -1, s.floor + 1));
  s.sync->applyPeerPose(Json{{"peerId", "chr-bram"}, {"x", "left"}, {"facingX", -1}});
  s.sync->applyPeerPose(Json{{"peerId", "chr-nobody"}, {"floorId", s.floor}, {"facingX", -1}});
  s.frames(2);
  EXPECT_FALSE(remoteNamed(*s.root, "Bram")->faceLeft());
  EXPECT_EQ(s.sync->peerPose("chr-nobody"), nullptr);
  EXPECT_EQ(s.copy->world().actorState("chr-bram")->x, x);

  // The pose goes with the player.
  s.sync->applyEvents({sim::ActorLeftEvent{"chr-bram"}});
  EXPECT_EQ(s.sync->peerPose("chr-bram"), nullptr);
}

// A viewer who came near after another player's cast learns its stealth
// from the world's word stamped on that player's poses; a pose from afar
// still tells it, and one that says nothing of it changes nothing.
TEST(NetWorldSync, AnotherPlayersStealthFollowsTheWorldsWordOnItsPoses) {
  WithBram s;
  const double x = static_cast<double>(s.at.x) * 16;
  const double y = static_cast<double>(s.at.y) * 16;
  struct Case {
    const char* what;
    double dx;                             // from where the world holds Bram
    std::optional<bool> stalk, nightDash;  // none: left out of the pose
    double opacity;
    bool unseen;
  };
  const Case cases[] = {
      {"stalking", 0, true, false, Creature::kStalkOpacity, false},
      {"the same from ten tiles off", 10 * 16, true, false, Creature::kStalkOpacity, false},
      {"a pose that says nothing of it", 0, std::nullopt, std::nullopt, Creature::kStalkOpacity, false},
      {"night-dashing", 0, false, true, Creature::kStalkOpacity, true},
      {"in the open again", 0, false, false, 1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json pose = s.bramPose(x + c.dx, y, 1);
    if (c.stalk) pose["stalk"] = *c.stalk;
    if (c.nightDash) pose["nightDash"] = *c.nightDash;
    s.sync->applyPeerPose(pose);
    s.frames(1);
    const Creature* bram = remoteNamed(*s.root, "Bram");
    ASSERT_NE(bram, nullptr);
    if (!c.unseen) {
      EXPECT_DOUBLE_EQ(bram->opacity(), c.opacity);
    }
    EXPECT_EQ(bram->unseen(), c.unseen);
    EXPECT_EQ(bram->stealthed(), c.unseen || c.opacity < 1.0);
  }
}

// Another player's unique armour and rage, as the world stamped them on its
// pose, go to its figure and are drawn under its body.
TEST(NetWorldSync, AnotherPlayersGearAurasGoToItsFigureWhichDrawsThemUnderItsBody) {
  WithBram s;
  const double x = static_cast<double>(s.at.x) * 16;
  const double y = static_cast<double>(s.at.y) * 16;
  Json worn = s.bramPose(x, y, 1);
  worn["auras"] = Json{{"uniqueArmor", true}, {"rageMax", 40}, {"rage", 40}};
  s.sync->applyPeerPose(worn);
  s.frames(2);
  const Creature* bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  EXPECT_EQ(bram->gearAuras(), (sim::GearAuras{.uniqueArmor = true, .rageMaximum = 40, .rage = 40}));
  const auto drawn = [&](double t) {
    engine::RecordingCanvas canvas;
    CreatureSprite::paintGearAuras(canvas, *bram, t);
    return canvas.commands().size();
  };
  // The ring rises at each fifth second and is gone after its climb; the
  // rage's aura burns all the while.
  const std::size_t rising = drawn(5.0);
  const std::size_t between = drawn(6.5);
  EXPECT_GT(between, 0u) << "the rage burns between the rings";
  EXPECT_GT(rising, between) << "the ring adds its ellipse and arcs";
  s.sync->applyPeerPose(s.bramPose(x, y, -1));
  s.frames(2);
  bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  EXPECT_EQ(bram->gearAuras(), sim::GearAuras{}) << "gear taken off, the auras go";
  EXPECT_EQ(drawn(5.0), 0u);
}

// Another player's rage burns on the beat of its gear's glow, 5.5 a second
// of its clock, as the hero's own does.
TEST(NetWorldSync, AnotherPlayersRageBurnsOnTheBeatOfItsGearsGlow) {
  WithBram s;
  Json raging = s.bramPose(static_cast<double>(s.at.x) * 16, static_cast<double>(s.at.y) * 16, 1);
  raging["auras"] = Json{{"rageMax", 40}, {"rage", 30}};
  s.sync->applyPeerPose(raging);
  s.frames(2);
  const Creature* bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  const auto shapes = [](const engine::RecordingCanvas& canvas) {
    std::vector<std::vector<engine::Vector2>> out;
    for (const auto& d : canvas.draws()) out.push_back(d.points);
    return out;
  };
  for (const double t : {0.7, 2.0, 13.25}) {
    SCOPED_TRACE(t);
    engine::RecordingCanvas drawn;
    CreatureSprite::paintGearAuras(drawn, *bram, t);
    engine::RecordingCanvas beat;
    RageAuraEffect::paint(beat, 16, 32, 40, t * HeldItemDrawing::kGlowPhasePerSecond, 30);
    engine::RecordingCanvas clock;
    RageAuraEffect::paint(clock, 16, 32, 40, t, 30);
    ASSERT_FALSE(beat.draws().empty());
    EXPECT_EQ(shapes(drawn), shapes(beat));
    EXPECT_NE(shapes(drawn), shapes(clock));
  }
}

// What another player holds comes with its pose, as the world stamped it,
// bounded on reading; its figure holds it as the hero holds its own, and a
// unique weapon crackles on it.
TEST(NetWorldSync, AnotherPlayersWeaponIsHeldByItsFigureAndAUniqueOneCracklesOnIt) {
  // The weapons' pictures come from the pack, as in the game.
  engine::installQtEngineServices(dataFolder());
  WithBram s;
  // Two weapons that are not wands; the pose says which is unique.
  std::optional<std::int64_t> unique;
  std::optional<std::int64_t> plain;
  for (const auto& [id, def] : sim::ItemBalanceData::byId()) {
    if (def.kind != sim::ItemKind::weapon || def.manaPerShot > 0) continue;
    if (!unique) {
      unique = id;
    } else if (!plain) {
      plain = id;
    }
  }
  ASSERT_TRUE(unique && plain) << "the catalogue holds two weapons";

  struct Case {
    Json hand;
    std::optional<sim::HeldLook> want;
  };
  const std::vector<Case> cases = {
      {Json{{"item", *unique}, {"unique", true}, {"enhance", 3}}, sim::HeldLook{*unique, true, 3, std::nullopt}},
      {Json{{"item", *plain}, {"enhance", 500}, {"element", "fire"}},
       sim::HeldLook{*plain, false, 20, sim::DamageElement::fire}},
      {Json{{"item", *plain}, {"enhance", -4}, {"element", "plasma"}, {"unique", "yes"}},
       sim::HeldLook{*plain, false, 0, std::nullopt}},
      {Json{{"item", 987654321}}, std::nullopt},
      {Json{{"item", -1}}, std::nullopt},
      {Json{{"item", "sword"}}, std::nullopt},
      {Json{{"item", 2.5}}, std::nullopt},
      {Json(*plain), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto pose = readPeerPose(Json{{"peerId", "chr-bram"}, {"auras", Json{{"mainHand", c.hand}}}});
    ASSERT_TRUE(pose) << c.hand.dump();
    EXPECT_EQ(pose->auras.mainHand, c.want) << c.hand.dump();
  }
  const sim::GearAuras both{.mainHand = sim::HeldLook{.itemClassId = *unique, .unique = true},
                            .secondHand = sim::HeldLook{.itemClassId = *plain, .enhanceLevel = 2}};
  EXPECT_EQ(sim::readGearAuras(sim::gearAurasJson(both)), both);

  const double x = static_cast<double>(s.at.x) * 16;
  const double y = static_cast<double>(s.at.y) * 16;
  Json armed = s.bramPose(x, y, 1);
  armed["auras"] = Json{{"mainHand", Json{{"item", *unique}, {"unique", true}}}};
  s.sync->applyPeerPose(armed);
  s.frames(2);
  const Creature* bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  ASSERT_TRUE(bram->gearAuras().mainHand);
  EXPECT_EQ(bram->gearAuras().mainHand->itemClassId, *unique);
  const auto drawn = [&](bool front, double t) {
    engine::RecordingCanvas canvas;
    CreatureSprite::paintHeld(canvas, *bram, front, t);
    return canvas.commands().size();
  };
  // The weapon's picture is asked for on the first look and held once loaded.
  ASSERT_TRUE(testsupport::waitFor([&] { return drawn(true, 4.5) > 0; }));
  EXPECT_EQ(drawn(false, 4.5), 0u) << "the main hand's weapon is held in front of the body";
  const std::size_t quiet = drawn(true, 4.5);
  const std::size_t crackling = drawn(true, 3.1);
  EXPECT_GT(crackling, quiet) << "a unique weapon crackles at every third second";

  // A plain weapon in the second hand, behind the body, with no crackle.
  Json swapped = s.bramPose(x, y, 1);
  swapped["auras"] = Json{{"secondHand", Json{{"item", *plain}}}};
  s.sync->applyPeerPose(swapped);
  s.frames(2);
  bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  ASSERT_TRUE(testsupport::waitFor([&] { return drawn(false, 4.5) > 0; }));
  EXPECT_EQ(drawn(true, 4.5), 0u);
  EXPECT_EQ(drawn(false, 3.1), drawn(false, 4.5)) << "a plain weapon does not crackle";

  // Empty hands, nothing held.
  s.sync->applyPeerPose(s.bramPose(x, y, -1));
  s.frames(2);
  bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  EXPECT_EQ(drawn(false, 3.1) + drawn(true, 3.1), 0u);
}

// The light set another player wears, as the world stamps it on its pose:
// Felt Cap, Padded Vest, Linen Breeches and Soft Shoes, the vest and the
// rest each at a level.
Json lightSetWorn(std::int64_t vest, std::int64_t rest, bool boots = true) {
  Json worn = Json::array({Json{{"slot", 8}, {"item", 600}, {"enhance", rest}},
                           Json{{"slot", 2}, {"item", 601}, {"enhance", vest}},
                           Json{{"slot", 9}, {"item", 602}, {"enhance", rest}}});
  if (boots) worn.push_back(Json{{"slot", 10}, {"item", 603}, {"enhance", rest}});
  return worn;
}

// The armour another player wears comes with its pose as the world stamped
// it, bounded on reading: only the four slots a figure shows, once each, of
// items the catalogue knows, with levels and tiers in the forge's ranges.
TEST(NetWorldSync, AnotherPlayersWornPiecesAreReadFromItsPoseBoundedAndTheWorldStampsItsOwn) {
  using W = sim::WornLook;
  struct Case {
    const char* what;
    Json worn;
    std::vector<W> want;
  };
  const std::vector<Case> cases = {
      {"the four pieces, kept in the order a figure is dressed in",
       Json::array({Json{{"slot", 8}, {"item", 600}, {"enhance", 3}}, Json{{"slot", 10}, {"item", 603}},
                    Json{{"slot", 2}, {"item", 601}, {"enhance", 12}, {"tier", 2}}, Json{{"slot", 9}, {"item", 602}}}),
       {W{9, 602, 0, 0}, W{2, 601, 12, 2}, W{10, 603, 0, 0}, W{8, 600, 3, 0}}},
      {"levels and tiers held to the forge's",
       Json::array({Json{{"slot", 2}, {"item", 601}, {"enhance", 500}, {"tier", 99}}}),
       {W{2, 601, 20, 7}}},
      {"below nothing is nothing",
       Json::array({Json{{"slot", 2}, {"item", 601}, {"enhance", -4}, {"tier", -1}}}),
       {W{2, 601, 0, 0}}},
      {"a hand's slot, an unknown item and a second vest are dropped",
       Json::array({Json{{"slot", 1}, {"item", 601}}, Json{{"slot", 2}, {"item", 987654321}},
                    Json{{"slot", 2}, {"item", 601}}, Json{{"slot", 2}, {"item", 609}}}),
       {W{2, 601, 0, 0}}},
      {"values of other types",
       Json::array({Json{{"slot", "2"}, {"item", 601}}, Json{{"slot", 2}, {"item", "vest"}}, Json("vest"), Json(7),
                    Json{{"slot", 2.5}, {"item", 601}}, Json{{"slot", 2}, {"item", 601}, {"enhance", "lots"}}}),
       {W{2, 601, 0, 0}}},
      {"not a list", Json{{"slot", 2}, {"item", 601}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = readPeerPose(Json{{"peerId", "chr-bram"}, {"auras", Json{{"worn", c.worn}}}});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->auras.worn, c.want);
  }
  // A server from before the armour was told leaves it out: nothing worn.
  EXPECT_TRUE(readPeerPose(Json{{"peerId", "chr-bram"}, {"auras", Json{{"uniqueArmor", true}}}})->auras.worn.empty());
  const sim::GearAuras dressed{.worn = {W{2, 609, 7, 2}, W{10, 603, 0, 0}}};
  EXPECT_EQ(sim::readGearAuras(sim::gearAurasJson(dressed)), dressed);
  EXPECT_FALSE(sim::gearAurasJson(sim::GearAuras{}).contains("worn")) << "nothing worn, nothing sent";
  EXPECT_EQ(wornArmorLayers(dressed).wireId(), "chest=heavy:2+7,boots=light:0");
  EXPECT_EQ(wornFullSetLevel(dressed), 0) << "two pieces are no set";
  EXPECT_EQ(wornFullSetLevel(sim::readGearAuras(Json{{"worn", lightSetWorn(17, 16)}})), 16);

  // The world tells what the player wears from its own gear: the pieces of
  // the four slots, not what the hands hold, nor an item it does not know.
  OnlineRoot s;
  sim::HeadlessActor* hero = s.copy->world().actorState(kLocalActorId);
  ASSERT_NE(hero, nullptr);
  hero->equipment.clear();
  hero->equipment[1] = sim::HeadlessInventoryEntry{.itemClassId = 8715, .enhanceLevel = 4};
  hero->equipment[2] = sim::HeadlessInventoryEntry{.itemClassId = 609, .enhanceLevel = 9, .materialTier = 3};
  hero->equipment[8] = sim::HeadlessInventoryEntry{.itemClassId = 600, .enhanceLevel = 99};
  hero->equipment[10] = sim::HeadlessInventoryEntry{.itemClassId = 987654321};
  EXPECT_EQ(sim::gearAurasOf(*hero).worn, (std::vector<W>{W{2, 609, 9, 3}, W{8, 600, 20, 0}}));
}

// Another player's figure wears the armour the world says it wears, as the
// hero wears its own, and each enhanced piece glows over its own pixels;
// a fully enhanced set rings it; the setting that hides the glow of
// enhanced gear hides theirs too.
TEST(NetWorldSync, AnotherPlayersWornArmourDressesItsFigureAndEachEnhancedPieceGlowsOnIt) {
  engine::installQtEngineServices(dataFolder());
  bool glowShown = true;
  WithBram s(WorldRootHooks{.showEnhanceGlow = [&glowShown] { return glowShown; }});
  const double x = static_cast<double>(s.at.x) * 16;
  const double y = static_cast<double>(s.at.y) * 16;
  const auto wear = [&](const Json& worn) {
    Json pose = s.bramPose(x, y, 1);
    pose["auras"] = Json{{"worn", worn}};
    s.sync->applyPeerPose(pose);
    s.frames(2);
  };
  // The stage round Bram, his tile's top-left corner at (24, 32): his
  // 16 x 32 body fills x 24..40, y 16..48.
  const auto picture = [&] {
    const Creature* bram = remoteNamed(*s.root, "Bram");
    QImage out(64, 64, QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(40, 90, 40));
    if (bram == nullptr) return out;
    QPainter painter(&out);
    engine::QPainterCanvas canvas(painter);
    canvas.translate(24 - bram->position().x, 32 - bram->position().y);
    s.root->actorStage().renderTree(canvas);
    return out;
  };
  const auto changed = [](const QImage& a, const QImage& b, int least) {
    int n = 0;
    for (int py = 0; py < a.height(); ++py) {
      for (int px = 0; px < a.width(); ++px) {
        const QRgb p = a.pixel(px, py), q = b.pixel(px, py);
        const int d =
            std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        n += d > least ? 1 : 0;
      }
    }
    return n;
  };
  // The most pixels the glow brightens clearly at once over two and a half
  // seconds, long enough for its shimmer to sweep a piece; the setting's
  // off picture is the figure without any glow.
  const auto brightest = [&](bool vestOnly) {
    int most = 0;
    for (int sample = 0; sample < 30; ++sample) {
      s.frames(5);
      glowShown = false;
      const QImage off = picture();
      glowShown = true;
      const QImage on = picture();
      most = std::max(most, changed(on, off, 24));
      if (vestOnly) {
        // The vest's glow keeps to the vest and the hands over it: the
        // boots, at the foot of the figure, never change.
        EXPECT_EQ(changed(on.copy(0, 44, 64, 20), off.copy(0, 44, 64, 20), 0), 0);
      }
    }
    return most;
  };
  wear(lightSetWorn(0, 0));
  const Creature* bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  EXPECT_EQ(wornArmorLayers(bram->gearAuras()).wireId(), "legs=light:0,chest=light:0,boots=light:0,helmet=light:0");
  const QImage unarmoured = [&] {
    wear(Json::array());
    return picture();
  }();
  wear(lightSetWorn(0, 0));
  // Bram's own columns: the hero beside him has a life of its own.
  const QRect bramColumns(24, 0, 16, 64);
  EXPECT_GT(changed(picture().copy(bramColumns), unarmoured.copy(bramColumns), 0), 20)
      << "the figure is dressed in what it wears";
  EXPECT_EQ(remoteNamed(*s.root, "Bram"), bram) << "dressed in place, the same figure";
  EXPECT_EQ(brightest(false), 0) << "untempered pieces do not glow";

  wear(lightSetWorn(6, 0));
  EXPECT_GE(brightest(true), 8) << "the vest at +6 glows on the figure";

  // A full set above +15 rings the figure.
  const auto auras = [&] {
    s.frames(2);
    engine::RecordingCanvas canvas;
    s.root->actorStage().renderTree(canvas);
    return std::count_if(canvas.commands().begin(), canvas.commands().end(), [](const auto& c) {
      return c.op == engine::RecordingCanvas::Op::drawImageRect && c.source.width() == PieceGlow::kAuraSize &&
             c.source.height() == PieceGlow::kAuraSize;
    });
  };
  EXPECT_EQ(auras(), 0);
  wear(lightSetWorn(18, 16));
  EXPECT_EQ(auras(), 1);
  glowShown = false;
  EXPECT_EQ(auras(), 0) << "hidden by the setting";
  glowShown = true;
  wear(lightSetWorn(18, 16, false));
  EXPECT_EQ(auras(), 0) << "three pieces are no set";

  // Armour taken off, the figure shows its own look again.
  wear(Json::array());
  EXPECT_EQ(changed(picture().copy(bramColumns), unarmoured.copy(bramColumns), 0), 0);
}

// The setting that hides the glow of enhanced gear hides the glow of the
// weapon another player holds, as it does the hero's own.
TEST(NetWorldSync, TheSettingThatHidesTheGearsGlowHidesAnotherPlayersWeaponGlow) {
  engine::installQtEngineServices(dataFolder());
  bool glowShown = true;
  WithBram s(WorldRootHooks{.showEnhanceGlow = [&glowShown] { return glowShown; }});
  std::optional<std::int64_t> weapon;
  for (const auto& [id, def] : sim::ItemBalanceData::byId()) {
    if (def.kind == sim::ItemKind::weapon && def.manaPerShot <= 0) {
      weapon = id;
      break;
    }
  }
  ASSERT_TRUE(weapon) << "the catalogue holds a weapon";
  Json armed = s.bramPose(static_cast<double>(s.at.x) * 16, static_cast<double>(s.at.y) * 16, 1);
  armed["auras"] = Json{{"mainHand", Json{{"item", *weapon}, {"enhance", 7}}}};
  s.sync->applyPeerPose(armed);
  s.frames(2);
  // Pictures of a weapon's cell, the weapon's own and its glow's.
  const auto cells = [&] {
    s.frames(1);
    engine::RecordingCanvas canvas;
    s.root->actorStage().renderTree(canvas);
    return std::count_if(canvas.commands().begin(), canvas.commands().end(), [](const auto& c) {
      return c.op == engine::RecordingCanvas::Op::drawImageRect && c.source.width() == 16 && c.source.height() == 16;
    });
  };
  // The weapon's picture is asked for on the first look and held once
  // loaded; from then on the setting takes away its glow and only that.
  const auto hidden = [&] {
    glowShown = false;
    const auto n = cells();
    glowShown = true;
    return n;
  };
  EXPECT_TRUE(testsupport::waitFor([&] {
    const auto off = hidden();
    return off > 0 && cells() == off + 1;
  })) << "the weapon's glow over it, gone with the setting";
}

// A player who comes into view (joining, or signing in again while the
// world still held it) has heard none of the hero's poses: the hero,
// standing still, sends its pose once more, so the newcomer sees which way
// it faces and what it holds.
TEST(NetWorldSync, APlayerWhoComesIsSentTheHerosPoseThoughTheHeroStandsStill) {
  OnlineRoot s;
  s.frames(1);
  ASSERT_EQ(s.link.poses.size(), 1u);
  s.frames(60);
  ASSERT_EQ(s.link.poses.size(), 1u);
  const auto beside = s.openBeside(s.start);
  ASSERT_TRUE(beside);
  s.sync->applyEvents({sim::SimEvent(sim::ActorJoinedEvent{"chr-bram", "Bram", s.floor, beside->x, beside->y, std::nullopt})});
  s.frames(2);
  ASSERT_EQ(s.link.poses.size(), 2u);
  EXPECT_EQ(s.link.poses[1], s.link.poses[0]) << "the same pose again";
  s.frames(60);
  EXPECT_EQ(s.link.poses.size(), 2u) << "once";
  // The hero's own join is no newcomer.
  s.sync->applyEvents({sim::SimEvent(sim::ActorJoinedEvent{kOwnId, "Hero", s.floor, s.start.x, s.start.y, std::nullopt})});
  s.frames(30);
  EXPECT_EQ(s.link.poses.size(), 2u);
}

TEST(NetWorldSync, TheHerosPoseGoesOutAsItWalksAndNotWhileItStands) {
  OnlineRoot s;
  s.frames(1);
  ASSERT_EQ(s.link.poses.size(), 1u);
  EXPECT_EQ(s.link.poses[0]["floorId"], s.floor);
  EXPECT_EQ(s.link.poses[0]["x"].get<double>(), static_cast<double>(s.start.x) * 16);
  s.frames(60);
  EXPECT_EQ(s.link.poses.size(), 1u) << "a hero standing still sends no more poses";
  const auto beside = s.openBeside(s.start);
  ASSERT_TRUE(beside);
  // Online a step waits for the server's answer.
  (void)s.root->step(static_cast<int>(beside->x - s.start.x), static_cast<int>(beside->y - s.start.y));
  s.sync->applyEvents({moved(kOwnId, s.floor, s.start, *beside)});
  s.frames(60);
  EXPECT_GE(s.link.poses.size(), 2u);
  EXPECT_LE(s.link.poses.size(), 12u);
  EXPECT_EQ(s.link.poses.back()["x"].get<double>(), static_cast<double>(beside->x) * 16);
  s.link.connected = false;
  const std::size_t sent = s.link.poses.size();
  s.root->placeHero(s.floor, s.start.x, s.start.y);
  s.frames(30);
  EXPECT_EQ(s.link.poses.size(), sent) << "nothing goes out while the link is down";
  s.link.connected = true;
  s.frames(30);
  ASSERT_EQ(s.link.poses.size(), sent + 1);
  EXPECT_EQ(s.link.poses.back()["x"].get<double>(), static_cast<double>(s.start.x) * 16);
  // A new connection's first pose goes out though the hero did not stir.
  s.link.connected = false;
  s.frames(5);
  s.link.connected = true;
  s.frames(30);
  EXPECT_EQ(s.link.poses.size(), sent + 2);
}

// The look goes out with the first pose of a connection and when it
// changes; the poses between are the movement form. Each pose asks the
// server for the player's combat state.
TEST(NetWorldSync, EachPoseAsksForTheCombatStateAndCarriesTheLookOnlyWhenItIsNew) {
  OnlineRoot s;
  s.frames(1);
  ASSERT_EQ(s.link.poses.size(), 1u);
  ASSERT_TRUE(s.link.poses[0].contains("appearance"));
  EXPECT_EQ(s.link.poses[0]["appearance"]["bodyId"], s.copy->hero()->appearance.bodyId);
  EXPECT_EQ(s.link.combatStateRequests, 1);
  const auto beside = s.openBeside(s.start);
  ASSERT_TRUE(beside);
  (void)s.root->step(static_cast<int>(beside->x - s.start.x), static_cast<int>(beside->y - s.start.y));
  s.sync->applyEvents({moved(kOwnId, s.floor, s.start, *beside)});
  s.frames(60);
  ASSERT_GE(s.link.poses.size(), 2u);
  for (std::size_t i = 1; i < s.link.poses.size(); ++i) {
    EXPECT_FALSE(s.link.poses[i].contains("appearance")) << i;
    EXPECT_FALSE(s.link.poses[i].contains("name")) << i;
    EXPECT_TRUE(s.link.poses[i].contains("weaponItemId")) << i;
  }
  EXPECT_EQ(s.link.combatStateRequests, static_cast<int>(s.link.poses.size()));
  // A new connection hears the look again.
  s.link.connected = false;
  s.frames(5);
  s.link.connected = true;
  s.frames(1);
  ASSERT_TRUE(s.link.poses.back().contains("appearance"));
  EXPECT_EQ(s.link.combatStateRequests, static_cast<int>(s.link.poses.size()));
}

TEST(NetWorldSync, ThePvpChoiceGoesOncePerChangeAndAgainAfterEveryWelcome) {
  OnlineRoot s;
  s.frames(3);
  EXPECT_EQ(s.link.pvpSent, std::vector<bool>{false});
  // The world came back (a reconnect or another world): it starts PvP on again.
  s.link.welcomes = 2;
  s.frames(2);
  EXPECT_EQ(s.link.pvpSent, (std::vector<bool>{false, false}));
  s.link.pvp = true;
  s.frames(2);
  EXPECT_EQ(s.link.pvpSent, (std::vector<bool>{false, false, true}));
  // Nothing goes while the link is down; the next welcome hears it.
  s.link.connected = false;
  s.link.welcomes = 3;
  s.frames(2);
  EXPECT_EQ(s.link.pvpSent.size(), 3u);
  s.link.connected = true;
  s.frames(2);
  EXPECT_EQ(s.link.pvpSent, (std::vector<bool>{false, false, true, true}));
}

TEST(NetWorldSync, AnotherPlayersShotFliesOnTheShownFloorAndTheHerosOwnEchoDoesNot) {
  WithBram s;
  ProjectileLayer& flights = s.root->population().projectiles();
  const auto fx = [&](const std::string& kind, std::optional<std::string> peer, std::int64_t floor) {
    Json j{{"kind", kind}, {"floorId", floor}, {"fromX", 0}, {"fromY", 0}, {"toX", 64}, {"toY", 0}};
    if (peer) j["peerId"] = *peer;
    return j;
  };
  s.sync->applyPeerSpellFx(fx("wand_fire", "chr-bram", s.floor));
  ASSERT_EQ(flights.flights().size(), 1u);
  EXPECT_EQ(flights.flights().back().kind, ProjectileKind::magicMissile);
  EXPECT_EQ(flights.flights().back().argb, ProjectileLayer::wandArgb(DamageElement::fire));
  // It leaves from Bram's figure, not from the point the record names.
  const Creature* bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  EXPECT_NEAR(flights.flights().back().position.x, creatureCentre(*bram).x, 0.01);
  s.sync->applyPeerSpellFx(fx("arrow", std::nullopt, s.floor));
  EXPECT_EQ(flights.flights().back().kind, ProjectileKind::arrow);
  EXPECT_EQ(flights.flights().back().position.x, 0);
  ASSERT_EQ(flights.flights().size(), 2u);

  s.sync->applyPeerSpellFx(fx("wand", kOwnId, s.floor));          // the hero's own, echoed
  s.sync->applyPeerSpellFx(fx("wand", "chr-bram", s.floor + 1));  // a floor not shown
  s.sync->applyPeerSpellFx(fx("exura", "chr-bram", s.floor));     // nothing to fly
  s.sync->applyPeerSpellFx(Json{{"kind", "wand"}, {"floorId", "x"}});
  s.link.connected = false;
  s.sync->applyPeerSpellFx(fx("wand", "chr-bram", s.floor));
  EXPECT_EQ(flights.flights().size(), 2u);
}

TEST(NetWorldSync, TheHerosShotFliesAndIsPublishedOnceTheServerHitsWithIt) {
  OnlineRoot s;
  const std::optional<sim::TileXY> beside = s.openBeside(s.start);
  ASSERT_TRUE(beside);
  s.sync->applySnapshot(RemoteWorldSnapshot{
      .actor = pose(kOwnId, s.floor, s.start.x, s.start.y),
      .entities = {monster(31, s.floor, beside->x, beside->y), monster(32, s.floor, beside->x, beside->y)},
      .scopeFloorIds = {s.floor}});
  s.frames(1);
  ProjectileLayer& flights = s.root->population().projectiles();
  sim::AttackEntityIntent shot;
  shot.actorId = kLocalActorId;
  shot.entityId = 31;
  shot.attackKind = "wand";
  (void)s.root->bridge().submitAndApply(shot);
  ASSERT_EQ(s.sync->pendingShotCount(), 1u);
  EXPECT_TRUE(flights.flights().empty()) << "nothing flies before the server struck";
  sim::EntityDamagedEvent hit;
  hit.entityId = 31;
  hit.damageDealt = 4;
  hit.element = "lightning";
  hit.sourceActorId = kOwnId;
  s.sync->applyEvents({sim::SimEvent(hit)});
  ASSERT_EQ(flights.flights().size(), 1u);
  EXPECT_EQ(flights.flights().back().argb, ProjectileLayer::wandArgb(DamageElement::lightning));
  ASSERT_EQ(s.link.effects.size(), 1u);
  EXPECT_EQ(s.link.effects[0]["kind"], "wand_lightning");
  EXPECT_EQ(s.link.effects[0]["peerId"], kOwnId);
  EXPECT_EQ(s.link.effects[0]["floorId"], s.floor);
  EXPECT_EQ(s.sync->pendingShotCount(), 0u);

  // A melee swing is no shot; a shot the server never confirms is forgotten.
  shot.attackKind = "melee";
  (void)s.root->bridge().submitAndApply(shot);
  shot.entityId = 32;
  shot.attackKind = "bow";
  (void)s.root->bridge().submitAndApply(shot);
  EXPECT_EQ(s.sync->pendingShotCount(), 1u);
  s.frames(static_cast<int>((NetWorldSync::kShotAnswerSeconds + 0.5) * 60));
  EXPECT_EQ(s.sync->pendingShotCount(), 0u);
  hit.entityId = 32;
  s.sync->applyEvents({sim::SimEvent(hit)});
  EXPECT_EQ(s.link.effects.size(), 1u);
}

// The server strikes with the hero's shot before the shot is seen to fly:
// its number and blood show on the monster when the shot lands, while a
// hit of another's shows at once.
TEST(NetWorldSync, TheHerosConfirmedShotShowsItsHitWhenItLands) {
  OnlineRoot s;
  const std::optional<sim::TileXY> beside = s.openBeside(s.start);
  ASSERT_TRUE(beside);
  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(kOwnId, s.floor, s.start.x, s.start.y),
                                            .entities = {monster(31, s.floor, beside->x, beside->y)},
                                            .scopeFloorIds = {s.floor}});
  s.frames(1);
  const Creature* rat = s.root->population().creatures().find(31);
  ASSERT_NE(rat, nullptr);
  for (const char* kind : {"wand", "bow"}) {
    SCOPED_TRACE(kind);
    sim::AttackEntityIntent shot;
    shot.actorId = kLocalActorId;
    shot.entityId = 31;
    shot.attackKind = kind;
    (void)s.root->bridge().submitAndApply(shot);
    sim::EntityDamagedEvent hit;
    hit.entityId = 31;
    hit.damageDealt = 4;
    hit.element = "fire";
    hit.sourceActorId = kOwnId;
    const std::size_t before = rat->numbers().size();
    s.sync->applyEvents({sim::SimEvent(hit)});
    ASSERT_EQ(s.root->population().projectiles().flights().size(), 1u);
    EXPECT_EQ(rat->numbers().size(), before) << "the hit waits for its shot";
    for (int i = 0; i < 60 && !s.root->population().projectiles().flights().empty(); ++i) s.frames(1);
    EXPECT_TRUE(s.root->population().projectiles().flights().empty());
    EXPECT_EQ(rat->numbers().size(), before + 1) << "the shot landed with its hit";
    EXPECT_FALSE(rat->splashes().empty());
  }
  // Another player's hit has no shot of the hero's to wait for.
  sim::EntityDamagedEvent theirs;
  theirs.entityId = 31;
  theirs.damageDealt = 5;
  theirs.sourceActorId = "chr-bram";
  const std::size_t before = rat->numbers().size();
  s.sync->applyEvents({sim::SimEvent(theirs)});
  EXPECT_EQ(rat->numbers().size(), before + 1);
}

// The texts the root draws, in order.
std::vector<std::string> drawnTexts(GameWorldRoot& root) {
  engine::RecordingCanvas canvas;
  root.render(canvas);
  std::vector<std::string> texts;
  for (const auto& c : canvas.commands()) {
    if (c.op == engine::RecordingCanvas::Op::drawText) texts.push_back(c.text);
  }
  return texts;
}

bool drew(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Online every player sees as far: the world is drawn in a centred square
// of twelve tiles times the vision scale, the camera shows no more of the
// world than that (so nothing past it is lit or culled in), and the HUD in
// the view's corners is drawn outside it.
TEST(NetWorldSync, OnlineTheWorldIsDrawnInASquareOfTheVisionAndTheHudAcrossTheView) {
  OnlineRoot s;
  s.root->onGameResize(engine::Vector2(1280, 720));
  (void)s.root->load();
  s.root->mount();
  s.frames(1);
  struct Case {
    int percent;
    double zoom;
    double side;  // the square's side in screen pixels
  };
  // 12 tiles of 16 pixels at 100 %, 20 at 60 % (and below), each at its zoom.
  for (const Case c : {Case{100, 3, 576}, Case{150, 4.5, 576}, Case{60, 1.8, 576}, Case{25, 1.8, 576}}) {
    SCOPED_TRACE(c.percent);
    s.root->setViewZoomPercent(c.percent);
    EXPECT_NEAR(s.root->camera().viewfinder().zoom(), c.zoom, 1e-6);
    const engine::Rect w = s.root->worldWindow();
    EXPECT_EQ(w.right - w.left, c.side);
    EXPECT_EQ(w.bottom - w.top, c.side);
    EXPECT_EQ(w.left, (1280 - c.side) / 2);
    EXPECT_EQ(w.top, (720 - c.side) / 2);
    const engine::Rect seen = s.root->camera().visibleWorldRect();
    EXPECT_NEAR(seen.right - seen.left, c.side / c.zoom, 1e-3);
    EXPECT_NEAR(seen.bottom - seen.top, c.side / c.zoom, 1e-3);
    ASSERT_TRUE(s.root->camera().worldClip().has_value());
    EXPECT_EQ(s.root->camera().worldClip()->left, w.left);
  }
  s.root->setViewZoomPercent(100);
  // The HUD in the view's corners is drawn, outside the world's window.
  engine::RecordingCanvas canvas;
  s.root->render(canvas);
  const engine::Rect health =
      HeroVitalsBar::defaultGeometry(engine::Rect::fromLTWH(0, 0, s.root->canvasSize().x, s.root->canvasSize().y))
          .health;
  bool hpBar = false;
  for (const auto& c : canvas.commands()) {
    hpBar = hpBar || (c.op == engine::RecordingCanvas::Op::drawRect && c.rect == health);
  }
  EXPECT_TRUE(hpBar);
  EXPECT_LT(health.top, s.root->worldWindow().top) << "the bar lies over the top margin";
  EXPECT_TRUE(drew(drawnTexts(*s.root), "40 / 50"));
}

// Life, mana, experience, level and gold on the HUD are the server's: its
// snapshot, its hits and heals (regeneration included), casts and rewards.
TEST(NetWorldSync, OnlineTheHudsBarsAndPurseShowWhatTheServerSays) {
  OnlineRoot s;
  s.root->onGameResize(engine::Vector2(1280, 720));
  (void)s.root->load();
  s.root->mount();
  Json actor = pose(kOwnId, s.floor, s.start.x, s.start.y);
  actor["mana"] = 30;
  actor["maxMana"] = 60;
  actor["gold"] = 75;
  actor["experience"] = 0;
  s.sync->applySnapshot(RemoteWorldSnapshot{.actor = actor});
  s.frames(1);
  auto texts = drawnTexts(*s.root);
  EXPECT_TRUE(drew(texts, "40 / 50"));
  EXPECT_TRUE(drew(texts, "30 / 60"));
  EXPECT_TRUE(drew(texts, "Lv 1"));
  EXPECT_TRUE(drew(texts, "75"));

  struct Case {
    const char* what;
    sim::SimEvent event;
    const char* hp;
    const char* mana;
  };
  const Case cases[] = {
      {"a hit", sim::ActorDamagedEvent{.actorId = kOwnId, .damageDealt = 12, .hp = 28, .maxHp = 50}, "28 / 50",
       "30 / 60"},
      {"a cast", sim::SpellCastEvent{.actorId = kOwnId, .accepted = true, .mana = 12, .maxMana = 60, .hp = 28},
       "28 / 50", "12 / 60"},
      {"regeneration", sim::ActorHealedEvent{.actorId = kOwnId, .hp = 31, .maxHp = 50, .mana = 15, .maxMana = 60},
       "31 / 50", "15 / 60"},
      {"a refused cast", sim::SpellCastEvent{.actorId = kOwnId, .accepted = false, .mana = 0, .maxMana = 60}, "31 / 50",
       "15 / 60"},
      {"a new pool", sim::CombatStateEvent{.actorId = kOwnId, .mana = 20, .maxMana = 80}, "31 / 50", "20 / 80"},
  };
  for (const Case& c : cases) {
    s.sync->applyEvents({c.event});
    s.frames(1);
    texts = drawnTexts(*s.root);
    EXPECT_TRUE(drew(texts, c.hp)) << c.what;
    EXPECT_TRUE(drew(texts, c.mana)) << c.what;
  }
  // Enough experience for a level shows the level it reached.
  const std::int64_t toLevel2 = sim::CharacterProgress::experienceForLevel(2);
  s.sync->applyEvents(
      {sim::ExperienceGrantedEvent{.actorId = kOwnId, .baseExperience = toLevel2, .gainedExperience = toLevel2}});
  s.frames(1);
  texts = drawnTexts(*s.root);
  EXPECT_TRUE(drew(texts, "Lv 2"));
  EXPECT_FALSE(drew(texts, "Lv 1"));
  EXPECT_TRUE(drew(texts, "75"));
}

// An administrator's /levelup showed the old maximum of life (150 / 150)
// for seconds: the server raised the pools with the level, but the grant
// says only the experience, and the copy kept the old maximum until a hit,
// a heal or the next snapshot. The copy now holds what the server holds.
TEST(NetWorldSync, ALevelTheServerGrantsShowsItsNewMaximaAtOnce) {
  OnlineRoot s;
  s.root->onGameResize(engine::Vector2(1280, 720));
  (void)s.root->load();
  s.root->mount();
  s.frames(1);
  ASSERT_TRUE(drew(drawnTexts(*s.root), "40 / 50"));
  // The server's own world, its hero standing as the copy's does.
  SoloWorld server(dataFolder());
  server.enterStartFloor();
  sim::HeadlessActor* held = server.world().actorState(kLocalActorId);
  ASSERT_NE(held, nullptr);
  const sim::HeadlessActor& mine = *s.copy->hero();
  held->hp = mine.hp;
  held->maxHp = mine.maxHp;
  held->mana = mine.mana;
  held->maxMana = mine.maxMana;
  held->experience = mine.experience;
  held->equipment = mine.equipment;
  held->hunterClassId = mine.hunterClassId;
  // Nineteen levels by the administrator's grant, a class with them.
  auto [events, level] = server.world().adminGrantLevels(kLocalActorId, 19);
  ASSERT_EQ(level, 20);
  std::vector<sim::SimEvent> told;
  bool classTold = false;
  for (const sim::SimEvent& e : events) {
    if (const auto* gain = e.as<sim::ExperienceGrantedEvent>()) {
      sim::ExperienceGrantedEvent mineToo = *gain;
      mineToo.actorId = kOwnId;
      told.emplace_back(mineToo);
    } else if (const auto* given = e.as<sim::HunterClassAssignedEvent>()) {
      classTold = true;
      told.emplace_back(sim::HunterClassAssignedEvent{.actorId = kOwnId, .hunterClassId = given->hunterClassId});
    }
  }
  ASSERT_TRUE(classTold) << "level 20 brings a class";
  s.sync->applyEvents(told);
  ASSERT_GT(held->maxHp, 50) << "the level raised the server's maximum";
  EXPECT_EQ(s.copy->hero()->maxHp, held->maxHp);
  EXPECT_EQ(s.copy->hero()->hp, held->hp) << "the life grows by what its maximum gained";
  EXPECT_EQ(s.copy->hero()->maxMana, held->maxMana);
  EXPECT_EQ(s.copy->hero()->mana, held->mana);
  s.frames(1);
  const auto texts = drawnTexts(*s.root);
  EXPECT_TRUE(drew(texts, std::to_string(held->hp) + " / " + std::to_string(held->maxHp)));
  EXPECT_FALSE(drew(texts, "40 / 50"));
  EXPECT_TRUE(drew(texts, "Lv 20"));
  // Another player's level is the server's to tell; the hero's pools stay.
  const std::int64_t before = s.copy->hero()->maxHp;
  s.sync->applyEvents({sim::ExperienceGrantedEvent{.actorId = "chr-bob", .baseExperience = 90000, .gainedExperience = 90000}});
  EXPECT_EQ(s.copy->hero()->maxHp, before);
}

// In a world of its own the top bar reads the hero the rules raised: the
// administrator's level shows its new maximum of life in the next frame.
TEST(SoloHud, AnAdministratorsLevelShowsItsNewMaximumInTheNextFrame) {
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  solo->world().actorState(kLocalActorId)->isAdmin = true;
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  root->onGameResize(engine::Vector2(1280, 720));
  (void)root->load();
  root->mount();
  root->update(1.0 / 60);
  const sim::HeadlessActor& hero = *solo->hero();
  const std::int64_t maxBefore = hero.maxHp;
  const std::string before = std::to_string(hero.hp) + " / " + std::to_string(maxBefore);
  ASSERT_TRUE(drew(drawnTexts(*root), before));
  (void)root->bridge().submitAndApply(sim::ChatIntent{.actorId = kLocalActorId, .text = "/levelup 19"});
  root->update(1.0 / 60);
  ASSERT_GT(solo->hero()->maxHp, maxBefore) << "the level raised the maximum";
  const auto texts = drawnTexts(*root);
  EXPECT_TRUE(drew(texts, std::to_string(solo->hero()->hp) + " / " + std::to_string(solo->hero()->maxHp)));
  EXPECT_FALSE(drew(texts, before));
}

// Offline the world fills the whole view, with no vision window, at the
// zoom the player's setting gives.
TEST(NetWorldSync, OfflineTheWorldFillsTheViewAtTheSettingsZoom) {
  auto copy = std::make_shared<SoloWorld>(dataFolder());
  copy->enterStartFloor();
  auto root = std::make_shared<GameWorldRoot>(copy, WorldRootHooks{.viewZoomPercent = [] { return 60; }});
  root->onGameResize(engine::Vector2(1280, 720));
  root->update(1.0 / 60);
  const engine::Rect w = root->worldWindow();
  EXPECT_EQ(w.left, 0);
  EXPECT_EQ(w.right, 1280);
  EXPECT_NEAR(root->camera().viewfinder().zoom(), GameWorldRoot::kZoom * 0.6, 1e-6);
  EXPECT_EQ(root->visionScale(), 1);
}

// What the hero heard, in order: the sound side plays into a backend that
// records, over a catalog of the sounds these tests listen for.
struct HeardCues {
  std::shared_ptr<audio::testing::RecordingSfxBackend> backend =
      std::make_shared<audio::testing::RecordingSfxBackend>();
  explicit HeardCues(GameWorldRoot&) {
    audio::AudioCatalog::loadFromJsonString(R"({"sfx":[
      {"id":"spell/fire_cast"},{"id":"spell/heal"},{"id":"spell/ground_slam"},{"id":"spell/push"},
      {"id":"spell/lightning_cast"},{"id":"combat/bow_shot"}]})");
    audio::GameSfx::director().useBackend(backend);
    audio::GameSfx::director().catalogLoaded();
  }
  ~HeardCues() { audio::GameSfx::director().useBackend(nullptr); }
  HeardCues(const HeardCues&) = delete;
  HeardCues& operator=(const HeardCues&) = delete;
  [[nodiscard]] const std::vector<audio::testing::SfxPlay>& cues() const { return backend->plays; }
  [[nodiscard]] bool heard(const std::string& key) const {
    return std::any_of(cues().begin(), cues().end(), [&](const audio::testing::SfxPlay& c) { return c.id == key; });
  }
};

sim::SpellCastEvent castBy(const std::string& actor, std::int64_t spellId, std::int64_t floor,
                           std::optional<sim::TileXY> to = std::nullopt) {
  sim::SpellCastEvent e;
  e.actorId = actor;
  e.spellId = spellId;
  e.accepted = true;
  e.floorId = floor;
  if (to) {
    e.toTileX = to->x;
    e.toTileY = to->y;
  }
  return e;
}

TEST(NetWorldSync, AnotherPlayersAcceptedCastIsShownFromHisFigureAndHeardFromHisSide) {
  WithBram s;
  HeardCues ears(*s.root);
  ProjectileLayer& flights = s.root->population().projectiles();
  const SpellFxLayer& fx = s.root->spellFx();
  const Creature* bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  const sim::TileXY aim{s.start.x + 3, s.start.y};

  // A fireball flies from Bram to the tile and bursts there once it lands.
  s.sync->applyEvents({castBy("chr-bram", sim::spell_ids::greatFireball, s.floor, aim)});
  ASSERT_EQ(flights.flights().size(), 1u);
  EXPECT_EQ(flights.flights().back().kind, ProjectileKind::spellOrb);
  EXPECT_NEAR(flights.flights().back().position.x, creatureCentre(*bram).x, 0.01);
  EXPECT_EQ(flights.flights().back().to.x, (aim.x + 0.5) * 16);
  EXPECT_TRUE(fx.effects().empty()) << "the burst waits for the landing";
  for (int i = 0; i < 600 && !flights.flights().empty(); ++i) flights.advance(1.0 / 60);
  ASSERT_EQ(fx.effects().size(), 1u);
  EXPECT_EQ(fx.effects().back().kind, SpellFxLayer::Kind::burst);
  EXPECT_EQ(fx.effects().back().centre.x, (aim.x + 0.5) * 16) << "on the tile it was cast at";
  ASSERT_TRUE(ears.heard("spell/fire_cast"));
  // Bram stands beside the hero: loud, and from his side.
  const audio::testing::SfxPlay& cue = ears.cues().back();
  EXPECT_GT(cue.volume, 0.9);
  EXPECT_EQ(cue.pan > 0, s.at.x > s.start.x);

  // A heal shows its burst of sparks on him; a chain of lightning from him to its mark.
  s.sync->applyEvents({castBy("chr-bram", sim::spell_ids::lightHealing, s.floor)});
  const std::vector<const ExuraEffect*> heals = burstsIn<ExuraEffect>(s.root->combatFx());
  ASSERT_EQ(heals.size(), 1u);
  EXPECT_EQ(heals.back()->bodyNetId(), bram->netId());
  EXPECT_EQ(heals.back()->bloomArgb(), ExuraEffect::kBloomArgb);

  // Refused casts, a buff wearing off and casts on another floor show nothing.
  const std::size_t shown = fx.effects().size() + flights.flights().size();
  sim::SpellCastEvent refused = castBy("chr-bram", sim::spell_ids::greatFireball, s.floor, aim);
  refused.accepted = false;
  sim::SpellCastEvent ended = castBy("chr-bram", sim::spell_ids::stoneSkin, s.floor);
  ended.buffKind = "stone_skin";
  ended.buffActive = false;
  s.sync->applyEvents({refused, ended, castBy("chr-bram", sim::spell_ids::greatFireball, s.floor + 1, aim),
                       castBy("chr-nobody", sim::spell_ids::greatFireball, s.floor, aim)});
  EXPECT_EQ(fx.effects().size() + flights.flights().size(), shown);

  // The effects end with the floor shown when they began.
  s.root->placeHero(s.floor, s.start.x, s.start.y);
  s.frames(1);
  EXPECT_FALSE(fx.effects().empty());
  s.frames(240);
  EXPECT_TRUE(fx.effects().empty());
}

TEST(NetWorldSync, APeersEffectRecordIsShownByItsKindAndItsShotsAreHeard) {
  WithBram s;
  HeardCues ears(*s.root);
  const SpellFxLayer& fx = s.root->spellFx();
  const Creature* bram = remoteNamed(*s.root, "Bram");
  ASSERT_NE(bram, nullptr);
  const double x = s.start.x * 16.0;
  const double y = s.start.y * 16.0;
  const auto record = [&](const std::string& kind, Json extra = Json::object()) {
    Json j{{"kind", kind},  {"floorId", s.floor}, {"fromX", x},          {"fromY", y},
           {"toX", x + 48}, {"toY", y},           {"peerId", "chr-bram"}};
    j.update(extra);
    return j;
  };
  struct Case {
    const char* kind;
    SpellFxLayer::Kind shows;
  };
  // Spells sound with their casts; a record only shows them.
  // A slam of a player not shown bursts at once (one shown hops first).
  for (const Case& c : {Case{"lightning", SpellFxLayer::Kind::burst}, Case{"death_wave", SpellFxLayer::Kind::wave},
                        Case{"ground_slam", SpellFxLayer::Kind::burst}}) {
    const std::size_t before = fx.effects().size();
    s.sync->applyPeerSpellFx(std::string_view(c.kind) == "ground_slam"
                                 ? record(c.kind, Json{{"peerId", "chr-nobody"}})
                                 : record(c.kind));
    ASSERT_GT(fx.effects().size(), before) << c.kind;
    EXPECT_EQ(fx.effects().back().kind, c.shows) << c.kind;
  }
  // A peer's heal and drink play their sparks on its figure, as the hero's own do.
  s.sync->applyPeerSpellFx(record("exura"));
  s.sync->applyPeerSpellFx(record("potion_mana"));
  const auto heals = burstsIn<ExuraEffect>(s.root->combatFx());
  const auto drinks = burstsIn<PotionEffect>(s.root->combatFx());
  ASSERT_EQ(heals.size(), 1u);
  ASSERT_EQ(drinks.size(), 1u);
  EXPECT_EQ(heals[0]->bodyNetId(), bram->netId());
  EXPECT_EQ(drinks[0]->bodyNetId(), bram->netId());
  EXPECT_EQ(drinks[0]->sparkArgb(), PotionEffect::kManaArgb);
  EXPECT_TRUE(ears.cues().empty());
  // A record without a radius takes the spell's area.
  const sim::SpellDef* slam = sim::Spells::def(sim::spell_ids::groundSlam);
  ASSERT_NE(slam, nullptr);
  EXPECT_EQ(fx.effects().back().radius, slam->areaRadius > 0 ? slam->areaRadius * 16.0 : 32.0);

  // A chain hops along its points, pairs taken in order, a lone last value left out.
  s.sync->applyPeerSpellFx(record("chain", Json{{"points", {x + 16, y, x + 32, y + 16, x + 99}}}));
  const SpellFxLayer::Effect& chain = fx.effects().back();
  ASSERT_EQ(chain.kind, SpellFxLayer::Kind::bolt);
  ASSERT_EQ(chain.points.size(), 3u);
  EXPECT_EQ(chain.points[2].y, y + 16);

  // Shots are heard from where they leave, whether drawn or not; a kind
  // nobody knows is silent.
  const std::size_t before = fx.effects().size();
  s.sync->applyPeerSpellFx(record("unheard_of"));
  s.sync->applyPeerSpellFx(record("exura", Json{{"peerId", "chr-nobody"}}));
  EXPECT_EQ(fx.effects().size(), before);
  EXPECT_TRUE(ears.cues().empty());
  s.sync->applyPeerSpellFx(record("arrow"));
  s.sync->applyPeerSpellFx(record("wand_fire"));
  ASSERT_EQ(ears.cues().size(), 2u);
  EXPECT_EQ(ears.cues()[0].id, "combat/bow_shot");
  EXPECT_EQ(ears.cues()[1].id, "spell/fire_cast");
}

// Another player's slam hops his figure and bursts where it lands; his leap
// carries the figure in an arc; his blood aura lasts as long as the buff.
// His own client tells of them; this hero's are told to the others.
TEST(NetWorldSync, AnotherPlayersSlamHopsHisFigureHisLeapArcsItAndHisAuraLastsItsBuff) {
  WithBram s;
  const SpellFxLayer& fx = s.root->spellFx();
  Creature* bram = const_cast<Creature*>(remoteNamed(*s.root, "Bram"));
  ASSERT_NE(bram, nullptr);
  const engine::Vector2 stand = bram->position();
  const engine::Vector2 centre = creatureCentre(*bram);
  const auto record = [&](const std::string& kind, engine::Vector2 to, double radius = 0) {
    return Json{{"kind", kind},    {"floorId", s.floor}, {"fromX", centre.x}, {"fromY", centre.y},
                {"toX", to.x},     {"toY", to.y},        {"radius", radius},  {"peerId", "chr-bram"}};
  };
  const auto slamBursts = [&] {
    return std::count_if(fx.effects().begin(), fx.effects().end(), [&](const SpellFxLayer::Effect& e) {
      return e.kind == SpellFxLayer::Kind::burst && e.radius == 40 && e.centre == centre;
    });
  };
  s.sync->applyPeerSpellFx(record("ground_slam", centre, 40));
  EXPECT_EQ(slamBursts(), 0) << "the slam lands with the hop";
  s.frames(8);
  EXPECT_GT(bram->jumpHeight(), 10.0);
  EXPECT_EQ(bram->position(), stand) << "a hop stays in place";
  s.frames(12);
  EXPECT_DOUBLE_EQ(bram->jumpHeight(), 0.0);
  EXPECT_EQ(slamBursts(), 1);

  // A leap three tiles west: the record's points are tile middles.
  const engine::Vector2 landing(stand.x - 48, stand.y);
  s.sync->applyPeerSpellFx(record("leap", landing + engine::Vector2(8, 8)));
  EXPECT_TRUE(bram->faceLeft());
  s.frames(13);
  EXPECT_GT(bram->jumpHeight(), 40.0);
  EXPECT_LT(bram->position().x, stand.x - 8);
  EXPECT_GT(bram->position().x, landing.x + 8);
  s.frames(20);
  EXPECT_DOUBLE_EQ(bram->jumpHeight(), 0.0);
  // The copy never moved him: once down he goes back where the world has him.
  s.frames(120);
  EXPECT_EQ(bram->position(), stand);

  // A leap of a player not shown shows nothing at all.
  const std::size_t shown = fx.effects().size();
  s.sync->applyPeerSpellFx(Json{{"kind", "leap"},        {"floorId", s.floor}, {"fromX", 0}, {"fromY", 0},
                                {"toX", 64},             {"toY", 0},           {"peerId", "chr-nobody"}});
  EXPECT_EQ(fx.effects().size(), shown);
  s.frames(5);
  EXPECT_DOUBLE_EQ(bram->jumpHeight(), 0.0);

  // The blood aura stays as long as its buff, not a fixed few seconds.
  s.sync->applyPeerSpellFx(record("blood_aura", centre));
  const sim::SpellDef* aura = sim::Spells::def(sim::spell_ids::bloodAura);
  ASSERT_NE(aura, nullptr);
  ASSERT_GT(aura->buffDurationSeconds, 3.0);
  ASSERT_FALSE(fx.effects().empty());
  EXPECT_EQ(fx.effects().back().auraLook, SpellFxLayer::AuraLook::blood);
  EXPECT_DOUBLE_EQ(fx.effects().back().seconds, aura->buffDurationSeconds);
  s.frames(60 * 5);
  EXPECT_TRUE(std::any_of(fx.effects().begin(), fx.effects().end(),
                          [](const SpellFxLayer::Effect& e) { return e.auraLook == SpellFxLayer::AuraLook::blood; }))
      << "still on him after five seconds";

  // The hero's own accepted slam and leap are told to the others, once each.
  s.link.effects.clear();
  const Character& hero = s.root->population().hero();
  const engine::Vector2 mine = creatureCentre(hero.creature());
  s.sync->applyEvents({castBy(kOwnId, kGroundSlamSpellId, s.floor)});
  s.sync->applyEvents({castBy(kOwnId, kGroundSlamSpellId, s.floor)});  // in the air: nothing new
  ASSERT_EQ(s.link.effects.size(), 1u);
  EXPECT_EQ(s.link.effects[0].value("kind", ""), "ground_slam");
  EXPECT_EQ(s.link.effects[0].value("peerId", ""), kOwnId);
  EXPECT_DOUBLE_EQ(s.link.effects[0].value("toX", 0.0), mine.x);
  EXPECT_GT(s.link.effects[0].value("radius", 0.0), 0.0);
  s.frames(30);
  const sim::TileXY to{s.start.x, s.start.y + 2};
  s.sync->applyEvents({castBy(kOwnId, kLeapSpellId, s.floor, to)});
  ASSERT_EQ(s.link.effects.size(), 2u);
  EXPECT_EQ(s.link.effects[1].value("kind", ""), "leap");
  EXPECT_DOUBLE_EQ(s.link.effects[1].value("fromX", 0.0), mine.x);
  EXPECT_DOUBLE_EQ(s.link.effects[1].value("toX", 0.0), (to.x + 0.5) * 16);
  EXPECT_DOUBLE_EQ(s.link.effects[1].value("toY", 0.0), (to.y + 0.5) * 16);
}

// A player's travel, revival or arena start pins it to that floor: a later
// snapshot row or arrival that still has it on its old floor is older news.
TEST(NetWorldSync, ATravelPinsAnotherPlayerToItsFloorUntilItsNextTravel) {
  WithBram s;
  const std::int64_t away = s.floor + 1;
  const auto snapshotWithBramOn = [&](std::int64_t floor, sim::TileXY at) {
    s.sync->applySnapshot(RemoteWorldSnapshot{.actor = pose(kOwnId, s.floor, s.start.x, s.start.y),
                                              .players = {pose("chr-bram", floor, at.x, at.y, "Bram")}});
  };
  s.sync->applyEvents({sim::TravelEvent{.actorId = "chr-bram", .floorId = away, .toX = 5, .toY = 6}});
  ASSERT_NE(s.copy->world().actorState("chr-bram"), nullptr);
  EXPECT_EQ(s.copy->world().actorState("chr-bram")->floorId, away);
  snapshotWithBramOn(s.floor, s.at);
  const sim::HeadlessActor* bram = s.copy->world().actorState("chr-bram");
  ASSERT_NE(bram, nullptr) << "a stale row keeps the player listed";
  EXPECT_EQ(bram->floorId, away);
  s.sync->applyEvents({sim::ActorJoinedEvent{"chr-bram", "Bram", s.floor, s.at.x, s.at.y, std::nullopt}});
  EXPECT_EQ(s.copy->world().actorState("chr-bram")->floorId, away);
  // A row of the pinned floor is taken.
  snapshotWithBramOn(away, {7, 6});
  EXPECT_EQ(s.copy->world().actorState("chr-bram")->tileX(), 7);
  // A revival pins it again, back here; then a row of here is taken.
  s.sync->applyEvents({sim::ActorRevivedEvent{.actorId = "chr-bram",
                                              .hp = 25,
                                              .maxHp = 50,
                                              .floorId = s.floor,
                                              .tileX = s.at.x,
                                              .tileY = s.at.y}});
  snapshotWithBramOn(away, {7, 6});
  EXPECT_EQ(s.copy->world().actorState("chr-bram")->floorId, s.floor);
  // Gone, the pin goes with it: it comes back wherever the server says.
  s.sync->applyEvents({sim::ActorLeftEvent{"chr-bram"}});
  EXPECT_EQ(s.copy->world().actorState("chr-bram"), nullptr);
  snapshotWithBramOn(away, {7, 6});
  ASSERT_NE(s.copy->world().actorState("chr-bram"), nullptr);
  EXPECT_EQ(s.copy->world().actorState("chr-bram")->floorId, away);
}

// The world's word on another player's standing reaches that player in the
// copy, whose open-world rules read it; a player the copy does not hold
// is not made up by it.
TEST(NetWorldSync, AnotherPlayersStandingIsTheWorldsWordInTheCopy) {
  WithBram s;
  const sim::HeadlessDungeonState& w = s.copy->world();
  ASSERT_NE(w.actorState("chr-bram"), nullptr);
  EXPECT_TRUE(sim::ReputationAuthority::protectsFromOpenWorldPvp(w, "chr-bram")) << "peaceful to begin with";
  sim::ReputationChangedEvent hostile{.actorId = "chr-bram", .reputation = "hostile"};
  hostile.lastPlayerAttackAt = w.clock().now();
  hostile.lastPlayerKillAt = w.clock().now();
  s.sync->applyEvents({hostile, sim::ReputationChangedEvent{.actorId = "chr-nobody", .reputation = "hostile"}});
  EXPECT_EQ(sim::ReputationAuthority::ofActor(*w.actorState("chr-bram"), w.clock().now()),
            sim::PlayerReputation::hostile);
  EXPECT_FALSE(sim::ReputationAuthority::protectsFromOpenWorldPvp(w, "chr-bram"));
  EXPECT_EQ(w.actorState("chr-nobody"), nullptr);
}

// Another player's storm is his world's business: this client shows it and
// neither freezes what stands under it nor tells the server of any hit.
TEST(NetWorldSync, AnotherPlayersHailstormOverThisHeroIsShownButNeitherFreezesNorAssertsAHit) {
  WithBram s;
  const Creature& hero = s.root->population().hero().creature();
  const engine::Vector2 centre = creatureCentre(hero);
  s.link.sent.clear();
  const std::size_t before = s.root->spellFx().effects().size();
  s.sync->applyPeerSpellFx(Json{{"kind", "hailstorm"},
                                {"floorId", s.floor},
                                {"fromX", centre.x + 48},
                                {"fromY", centre.y},
                                {"toX", centre.x},
                                {"toY", centre.y},
                                {"radius", 64},
                                {"peerId", "chr-bram"}});
  s.frames(30);
  EXPECT_GT(s.root->spellFx().effects().size() + s.root->population().projectiles().flights().size(), before);
  EXPECT_TRUE(s.link.sent.empty()) << "no hit is asserted for another player's storm";
  EXPECT_DOUBLE_EQ(hero.stunSeconds(), 0) << "and nothing on this screen is frozen by it";
}

// A peer's field stays on its tiles for the spell's time.
TEST(NetWorldSync, APeersMagicWallAndWildGrowthStandAsFieldsOnTheirTiles) {
  WithBram s;
  const double x = s.start.x * 16.0 + 8;
  const double y = s.start.y * 16.0 + 8;
  for (const char* kind : {"magic_wall", "wild_growth"}) {
    s.sync->applyPeerSpellFx(Json{{"kind", kind},
                                  {"floorId", s.floor},
                                  {"fromX", x},
                                  {"fromY", y},
                                  {"toX", x},
                                  {"toY", y},
                                  {"radius", 32},
                                  {"peerId", "chr-bram"}});
  }
  s.frames(90);
  std::vector<SpellFxLayer::FieldLook> looks;
  if (const engine::ComponentSet* ground = s.root->mapLayer().childrenOrNull()) {
    for (std::size_t i = 0; i < ground->size(); ++i) {
      if (const auto* field = dynamic_cast<const GroundFieldFx*>(ground->at(i).get())) {
        EXPECT_EQ(field->groundFloorId(), s.floor);
        looks.push_back(field->field().look);
      }
    }
  }
  EXPECT_EQ(looks,
            (std::vector<SpellFxLayer::FieldLook>{SpellFxLayer::FieldLook::wall, SpellFxLayer::FieldLook::growth}));
}

TEST(NetWorldSync, APeersMagicWallStopsTheHerosStepAndRoutesBeforeTheServerIsAsked) {
  OnlineRoot s;
  const auto to = s.openBeside(s.start);
  ASSERT_TRUE(to.has_value());
  const double x = to->x * 16.0 + 8;
  const double y = to->y * 16.0 + 8;
  s.sync->applyPeerSpellFx(Json{{"kind", "magic_wall"}, {"floorId", s.floor}, {"fromX", x}, {"fromY", y},
                                {"toX", x},           {"toY", y},           {"peerId", "chr-bram"}});
  s.frames(30);
  const MapLayer* grid = s.root->pathFinder().layer();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->tryValueAt(to->x, to->y), SpellFxLayer::kWallMark);
  EXPECT_FALSE(grid->isWalkable(to->x, to->y)) << "no route of the hero's runs through it";
  engine::RecordingCanvas canvas;
  // The wall is kept with the ground of its floor, drawn under the actors.
  if (const engine::ComponentSet* ground = s.root->mapLayer().childrenOrNull()) {
    for (std::size_t i = 0; i < ground->size(); ++i) {
      if (dynamic_cast<const GroundFieldFx*>(ground->at(i).get()) != nullptr) ground->at(i)->renderTree(canvas);
    }
  }
  bool drawnOnTile = false;
  for (const auto& c : canvas.draws()) {
    const engine::Rect r = c.op == engine::RecordingCanvas::Op::drawImageRect || c.op == engine::RecordingCanvas::Op::drawRect
                               ? c.rect
                               : engine::Rect();
    drawnOnTile = drawnOnTile || (r.left >= to->x * 16.0 - 1 && r.right <= to->x * 16.0 + 17 && r.width() > 0);
  }
  EXPECT_TRUE(drawnOnTile) << "the wall stands drawn on its tile";
  const std::size_t sent = s.link.sent.size();
  EXPECT_FALSE(s.root->step(static_cast<int>(to->x - s.start.x), static_cast<int>(to->y - s.start.y)));
  EXPECT_EQ(s.link.sent.size(), sent) << "the step into the wall is not even asked for";
  EXPECT_EQ(s.heroTile().x, s.start.x);
}

TEST(NetWorldSync, TheClassTheServerGivesIsTheHerosAtOnceAndBringsItsSpellsNotices) {
  OnlineRoot s;
  classUnlockState().dismiss();
  spellUnlockState().clear();
  // Level 12 on the server, then a fire mage's path.
  std::int64_t xp = 1;
  while (sim::characterLevelFromExperience(xp) < 12) xp *= 2;
  const std::string fire(sim::hunterClassId(sim::HunterClass::fireMage));
  s.sync->applyEvents({sim::ExperienceGrantedEvent{.actorId = kOwnId, .baseExperience = xp, .gainedExperience = xp},
                       sim::HunterClassAssignedEvent{.actorId = "chr-bram", .hunterClassId = "archer"}});
  EXPECT_EQ(sim::hunterClassFromId(s.copy->hero()->hunterClassId), sim::HunterClass::none) << "another's class";
  EXPECT_FALSE(classUnlockState().pendingClass().has_value());
  s.sync->applyEvents({sim::HunterClassAssignedEvent{.actorId = kOwnId, .hunterClassId = fire}});
  EXPECT_EQ(sim::hunterClassFromId(s.copy->hero()->hunterClassId), sim::HunterClass::fireMage);
  EXPECT_EQ(classUnlockState().pendingClass(), sim::HunterClass::fireMage);
  const std::vector<std::int64_t> opened =
      spellsOpenedByClass(fire, sim::characterLevelFromExperience(s.copy->hero()->experience));
  ASSERT_FALSE(opened.empty());
  ASSERT_NE(spellUnlockState().pending(), nullptr) << "the class's spells wait behind its notice";
  std::vector<std::int64_t> queued;
  for (const sim::SpellDef& spell : spellUnlockState().queue()) queued.push_back(spell.id);
  for (const std::int64_t id : opened) EXPECT_NE(std::find(queued.begin(), queued.end(), id), queued.end()) << id;
  // The first told asks the server for a hotbar slot.
  bool asked = false;
  for (const sim::SimIntent& sent : s.link.sent) {
    if (const auto* bind = sent.as<sim::SetHotbarIntent>()) {
      asked = asked || std::find(bind->slots.begin(), bind->slots.end(), std::optional(queued.front())) != bind->slots.end();
    }
  }
  EXPECT_TRUE(asked) << "the first told is put on the hotbar";
  classUnlockState().dismiss();
  spellUnlockState().clear();
}

TEST(NetWorldSync, AStairTheServerTakesTheHeroDownIsVeiledForTheTravelsMinimum) {
  OnlineRoot s;
  s.frames(2);
  travelState().end();
  ASSERT_EQ(s.floor, 101) << "the start floor, whose stair leads to the city below";
  s.sync->applyEvents({sim::TravelEvent{.actorId = kOwnId, .floorId = 100, .toX = 130, .toY = 121}});
  EXPECT_TRUE(travelState().active()) << "veiled from the travel's start";
  EXPECT_EQ(travelState().label(), "Traveling to Quill Watch…");
  s.frames(6);
  EXPECT_EQ(s.root->floorId(), 100);
  EXPECT_TRUE(travelState().active()) << "a tenth of a second is short of the minimum";
  s.frames(40);
  EXPECT_FALSE(travelState().active());
}

TEST(NetWorldSync, TheHerosOwnCastIsShownAndHeardOnceWithItsBatch) {
  OnlineRoot s;
  HeardCues ears(*s.root);
  s.sync->applyEvents({castBy(kOwnId, sim::spell_ids::groundSlam, s.floor)});
  // The hero bursts its own slam where it lands, so the playback leaves it.
  EXPECT_TRUE(s.root->spellFx().effects().empty());
  s.sync->applyEvents({castBy(kOwnId, sim::spell_ids::enemyPush, s.floor)});
  ASSERT_FALSE(s.root->spellFx().effects().empty());
  EXPECT_EQ(
      std::count_if(ears.cues().begin(), ears.cues().end(),
                    [](const audio::testing::SfxPlay& c) { return c.id == "spell/ground_slam"; }),
      1);
}

// A hit's status shows on the monster it struck: frost while it is frozen,
// stars while it is confused, blood while it bleeds; a frozen monster that
// is hit again throws off its ice.
TEST(NetWorldSync, AHitsStatusShowsItsAuraAndAFrozenMonsterStruckShatters) {
  WithBram s;
  constexpr std::int64_t kVictim = 4101;
  ASSERT_TRUE(s.monsterEastOf(kVictim, s.at));
  const CombatFxLayer& fx = s.root->combatFx();
  const auto hit = [&](std::optional<std::string> kind, double seconds) {
    sim::EntityDamagedEvent e{.entityId = kVictim, .damageDealt = 2, .element = "ice", .sourceActorId = "chr-bram"};
    e.statusKind = std::move(kind);
    e.statusSeconds = seconds;
    s.sync->applyEvents(sim::simEventsFromWireText(sim::simEventsToWireText({sim::SimEvent(e)})));
  };
  struct Case {
    const char* kind;
    std::function<std::size_t()> shown;
    std::size_t shattered;  // shatters so far: a hit on the monster while frozen
  };
  const Case cases[] = {
      {"freeze", [&] { return burstsIn<FrostAuraEffect>(fx).size(); }, 0},
      {"confusion", [&] { return burstsIn<ConfusionAuraEffect>(fx).size(); }, 1},
      {"bleeding", [&] { return burstsIn<BleedingAuraEffect>(fx).size(); }, 1},
      {"freeze", [&] { return burstsIn<FrostAuraEffect>(fx).size(); }, 1},
  };
  for (const Case& c : cases) {
    const std::size_t before = c.shown();
    hit(std::string(c.kind), 2.0);
    EXPECT_EQ(c.shown(), before + 1) << c.kind;
    EXPECT_EQ(burstsIn<IceShatterBurst>(fx).size(), c.shattered) << c.kind;
  }
  hit(std::nullopt, 0);
  EXPECT_EQ(burstsIn<IceShatterBurst>(fx).size(), 2u) << "the frozen monster struck again shatters";
  hit(std::string("stun"), 0.05);
  EXPECT_EQ(burstsIn<FrostAuraEffect>(fx).size(), 2u) << "a status too short to show adds nothing";
}

// Another player's consume soul, as the server tells of it: the cast
// names no victim, each tick of the channel names its caster and victim
// (read back from the wire); the bond holds while the ticks come and ends
// with another cast, a refusal, the victim's death, Bram's step or silence.
TEST(NetWorldSync, AnotherPlayersConsumeSoulIsABondToItsVictimWhileTheServerTellsOfTicks) {
  WithBram s;
  constexpr std::int64_t kVictim = 4101;
  ASSERT_TRUE(s.monsterEastOf(kVictim, s.at));
  const SoulBondLayer& bonds = s.root->soulBonds();
  const SpellFxLayer& fx = s.root->spellFx();
  const auto tick = [&](const std::string& caster = "chr-bram") {
    const sim::SimEvent hurt = sim::EntityDamagedEvent{
        .entityId = kVictim, .damageDealt = 3, .element = "death", .spellId = 9060, .sourceActorId = caster};
    const std::vector<sim::SimEvent> read = sim::simEventsFromWireText(sim::simEventsToWireText({hurt}));
    ASSERT_EQ(read.size(), 1u);
    s.sync->applyEvents(read);
  };
  const auto drawnLines = [&] {
    engine::RecordingCanvas canvas;
    const_cast<SoulBondLayer&>(bonds).render(canvas);
    return std::count_if(canvas.commands().begin(), canvas.commands().end(),
                         [](const auto& c) { return c.op == engine::RecordingCanvas::Op::drawLine; });
  };

  s.sync->applyEvents({castBy("chr-bram", sim::spell_ids::consumeSoul, s.floor)});
  ASSERT_EQ(bonds.bonds().size(), 1u);
  EXPECT_FALSE(bonds.bonds()[0].victimId.has_value()) << "the cast names no victim";
  EXPECT_EQ(drawnLines(), 0);
  EXPECT_TRUE(fx.effects().empty()) << "nothing is thrown";
  EXPECT_TRUE(s.root->population().projectiles().flights().empty());
  tick();
  EXPECT_TRUE(bonds.bonded("chr-bram", kVictim));
  EXPECT_GT(drawnLines(), 0) << "the bond is drawn between the two";
  // Ticks keep it; a tick of another player's makes that one's own bond.
  s.frames(90);
  tick();
  s.frames(90);
  EXPECT_TRUE(bonds.bonded("chr-bram", kVictim));
  tick("chr-nobody");
  EXPECT_EQ(bonds.bonds().size(), 1u) << "no figure, no bond";
  // Silence ends it.
  s.frames(static_cast<int>(SoulBondLayer::kQuietSeconds * 60) + 5);
  EXPECT_TRUE(bonds.bonds().empty());

  // Another cast, a refusal and the victim's death end it.
  sim::SpellCastEvent refused = castBy("chr-bram", sim::spell_ids::consumeSoul, s.floor);
  refused.accepted = false;
  sim::SpellCastEvent worn = castBy("chr-bram", sim::spell_ids::stoneSkin, s.floor);
  worn.buffKind = "stone_skin";
  worn.buffActive = false;
  for (const sim::SimEvent& end : std::vector<sim::SimEvent>{castBy("chr-bram", sim::spell_ids::lightHealing, s.floor),
                                                             refused, sim::EntityKilledEvent{kVictim, "chr-bram"}}) {
    tick();
    ASSERT_TRUE(bonds.bonded("chr-bram", kVictim));
    s.sync->applyEvents({worn});
    EXPECT_TRUE(bonds.bonded("chr-bram", kVictim)) << "a buff wearing off is no cast";
    s.sync->applyEvents({end});
    EXPECT_TRUE(bonds.bonds().empty());
  }
}

// Online the client knows of the hero's soul consumption only from the
// server's word. A press while it holds asks the server to let the soul go
// and casts nothing; the bond goes at once, so the next press is a cast.
TEST(NetWorldSync, APressDuringTheHerosSoulConsumptionAsksTheServerToLetTheSoulGoAndCastsNothing) {
  OnlineRoot s;
  sim::HeadlessActor* self = s.copy->world().actorState(kLocalActorId);
  ASSERT_NE(self, nullptr);
  self->mana = self->maxMana = 1000;
  self->hp = self->maxHp / 2;
  Character& hero = s.root->population().hero();
  s.frames(1);
  s.sync->applyEvents({sim::SimEvent(castBy(kOwnId, sim::spell_ids::consumeSoul, s.floor))});
  s.frames(1);
  ASSERT_TRUE(hero.consumingSoul()) << "the server accepted the hero's consume soul";
  // A consume soul at no victim is the world's word for letting the soul go.
  const auto releases = [&] {
    return std::count_if(s.link.sent.begin(), s.link.sent.end(), [](const sim::SimIntent& i) {
      const auto* c = i.as<sim::CastSpellIntent>();
      return c != nullptr && c->spellId == 9060 && !c->entityId && !c->targetActorId;
    });
  };
  const auto heals = [&] {
    return std::count_if(s.link.sent.begin(), s.link.sent.end(), [](const sim::SimIntent& i) {
      const auto* c = i.as<sim::CastSpellIntent>();
      return c != nullptr && c->spellId == 9001;
    });
  };
  s.link.sent.clear();
  EXPECT_FALSE(hero.castSpell(9001));
  EXPECT_EQ(releases(), 1);
  EXPECT_EQ(heals(), 0) << "nothing is cast";
  EXPECT_FALSE(hero.consumingSoul());
  s.frames(1);
  (void)hero.castSpell(9001);
  EXPECT_EQ(releases(), 1);
  EXPECT_EQ(heals(), 1) << "the next press is a cast";
  // The server's answer ends the bond on every client, with no banner.
  sim::SpellCastEvent released = castBy(kOwnId, sim::spell_ids::consumeSoul, s.floor);
  released.accepted = false;
  released.reason = "released";
  s.sync->applyEvents({sim::SimEvent(released)});
  s.frames(1);
  EXPECT_FALSE(hero.consumingSoul());
  EXPECT_FALSE(hero.creature().banner().has_value());
}

TEST(NetWorldSync, TheHerosOwnConsumeSoulBondsToItsTargetAtOnceAndEndsWithItsStep) {
  WithBram s;
  constexpr std::int64_t kVictim = 4102;
  const CreatureHandle victim = s.monsterEastOf(kVictim, s.start);
  ASSERT_TRUE(victim);
  s.root->population().hero().setTarget(victim);
  const SoulBondLayer& bonds = s.root->soulBonds();
  s.sync->applyEvents({castBy(kOwnId, sim::spell_ids::consumeSoul, s.floor)});
  EXPECT_TRUE(bonds.bonded(kOwnId, kVictim)) << "the hero's target is its victim";
  // The hero steps away: the channel is over.
  const std::optional<sim::TileXY> step = s.openBeside(s.start);
  ASSERT_TRUE(step.has_value());
  s.root->placeHero(s.floor, step->x, step->y);
  s.frames(2);
  EXPECT_TRUE(bonds.bonds().empty());
}

// The boss fight of a real world's instance, sealed by its own tick, and
// what the world said of it written to the wire and read back.
struct SealedInSoloWorld {
  std::shared_ptr<SoloWorld> solo = std::make_shared<SoloWorld>(dataFolder());
  std::shared_ptr<GameWorldRoot> root;
  std::vector<sim::SimEvent> said;
  bool skipped = false;
  std::optional<std::int64_t> bossId;
  std::int64_t deepest = 0;

  SealedInSoloWorld() {
    const sim::HeadlessFloorEntry* ward = solo->floor(101);
    const sim::HeadlessStairLink* portal = nullptr;
    for (const sim::HeadlessStairLink& st : ward->stairs) {
      if (st.opensInstance && *st.opensInstance == "mossy_crypt") portal = &st;
    }
    std::optional<sim::TileXY> beside;
    for (auto [dx, dy] : {std::pair{0, -1}, {-1, 0}, {1, 0}, {0, 1}}) {
      if (solo->world().canWalkTile(101, portal->x + dx, portal->y + dy))
        beside = sim::TileXY{portal->x + dx, portal->y + dy};
    }
    solo->enter(101, beside->x, beside->y);
    solo->world().actorState(kLocalActorId)->experience = sim::characterExperienceForLevel(12);
    root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
    root->bridge().on<sim::InstanceOpenedEvent>([this](const sim::InstanceOpenedEvent& e) { said.emplace_back(e); });
    root->bridge().on<sim::InstanceBossFightStartedEvent>(
        [this](const sim::InstanceBossFightStartedEvent& e) { said.emplace_back(e); });
    (void)root->step(static_cast<int>(portal->x - beside->x), static_cast<int>(portal->y - beside->y));
    for (int frame = 0; frame < 120 && root->floorId() == 101; ++frame) root->update(1.0 / 60);
    const auto* slot = solo->world().instanceShards.get(*root->activeInstance()->instanceId);
    const sim::WorldInstanceShard& shard = **slot;
    if (!shard.state.bossCreatureId) {
      skipped = true;
      return;
    }
    deepest = shard.generated.deepestFloorId();
    bossId = shard.state.bossCreatureId;
    const auto& bossFloor = shard.generated.floors.back().data;
    // The fight runs long enough to be told: the hero outlasts the boss's blows.
    sim::HeadlessActor* hero = solo->world().actorState(kLocalActorId);
    hero->maxHp = hero->hp = 1'000'000;
    sim::HeadlessMonsterSnapshot boss;
    boss.entityId = 990001;
    boss.creatureId = boss.spriteId = *shard.state.bossCreatureId;
    boss.floorId = deepest;
    boss.x = static_cast<double>(bossFloor.downX) * 16;
    boss.y = static_cast<double>(bossFloor.downY) * 16;
    boss.hp = boss.maxHp = 500;
    boss.alive = true;
    boss.targetActorId = kLocalActorId;
    // Stunned, it holds its target but throws nobody about: a push or pull
    // onto the exit would take the hero out and close the instance.
    boss.stunRemainingSeconds = 600;
    (void)solo->world().spawnMonster(std::move(boss));
    // The hero beside the boss, which goes for it.
    for (auto [dx, dy] : {std::pair{0, -1}, {-1, 0}, {1, 0}, {0, 1}, {2, 0}, {-2, 0}, {0, 2}, {0, -2}}) {
      if (solo->world().canWalkTile(deepest, bossFloor.downX + dx, bossFloor.downY + dy)) {
        root->placeHero(deepest, bossFloor.downX + dx, bossFloor.downY + dy);
        break;
      }
    }
    for (int frame = 0; frame < 90; ++frame) root->update(1.0 / 60);
  }
  // Each event as its text on the wire, read back.
  [[nodiscard]] std::vector<sim::SimEvent> overTheWire() const {
    std::vector<sim::SimEvent> out;
    for (const sim::SimEvent& e : said) {
      const std::string text = sim::simEventToJson(e).dump();
      if (auto back = sim::simEventFromJson(Json::parse(text))) out.push_back(std::move(*back));
    }
    return out;
  }
};

TEST(NetWorldSync, TheServersSealReachesTheOnlineCopyWhichDrawsTheWayBackSealedOnce) {
  SealedInSoloWorld world;
  if (world.skipped) GTEST_SKIP() << "the crypt has no boss";
  const auto sealed = std::count_if(world.said.begin(), world.said.end(),
                                    [](const sim::SimEvent& e) { return e.is<sim::InstanceBossFightStartedEvent>(); });
  // The world says it once, however long the fight runs, and every player of the shard hears it.
  ASSERT_EQ(sealed, 1);
  EXPECT_EQ(sim::simEventAudienceForTag("instance_boss_fight_started"), sim::SimEventAudience::all);
  const auto* told = std::find_if(world.said.begin(), world.said.end(), [](const sim::SimEvent& e) {
                       return e.is<sim::InstanceBossFightStartedEvent>();
                     })->as<sim::InstanceBossFightStartedEvent>();
  EXPECT_EQ(told->floorId, world.deepest);

  // The online client runs no monsters: only the event tells it.
  OnlineRoot online;
  const std::vector<sim::SimEvent> wire = world.overTheWire();
  ASSERT_EQ(wire.size(), world.said.size());
  std::vector<sim::SimEvent> opened;
  std::copy_if(wire.begin(), wire.end(), std::back_inserter(opened),
               [](const sim::SimEvent& e) { return e.is<sim::InstanceOpenedEvent>(); });
  online.sync->applyEvents(opened);
  ASSERT_TRUE(online.root->activeInstance());
  online.frames(5);
  EXPECT_FALSE(online.root->instanceService().activeInstance()->bossFightStarted);
  online.root->hudState().banner.clear();
  online.sync->applyEvents(wire);
  ASSERT_TRUE(online.root->hudState().banner.text());
  EXPECT_EQ(*online.root->hudState().banner.text(), "The way back is sealed!");
  // Applying the batch again below opens the copy anew: it is looked up again after that.
  const sim::DungeonInstance* copy = online.root->instanceService().activeInstance();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->bossFightStarted);
  ASSERT_TRUE(copy->removedBossStair);
  // The stair the server took is the one the client's own copy of the floor takes.
  EXPECT_EQ(copy->removedBossStair->x, told->stairX);
  EXPECT_EQ(copy->removedBossStair->y, told->stairY);
  // Told once; the boss's death opens the way again.
  online.root->hudState().banner.clear();
  online.sync->applyEvents(wire);
  online.frames(5);
  EXPECT_FALSE(online.root->hudState().banner.text());
  copy = online.root->instanceService().activeInstance();
  ASSERT_NE(copy, nullptr);
  online.sync->applyEvents({sim::InstanceBossKilledEvent{world.bossId, told->instanceId}});
  EXPECT_EQ(*online.root->hudState().banner.text(), "The exit portal has opened!");
  EXPECT_FALSE(copy->removedBossStair);
  // A seal of another instance changes nothing here.
  online.root->hudState().banner.clear();
  online.sync->applyEvents({sim::InstanceBossFightStartedEvent{"inst-other", told->floorId, 1, 1}});
  online.frames(2);
  EXPECT_FALSE(online.root->hudState().banner.text());
}

// The Chat button of a server's game opens a line: Enter says it through the
// server (a "/y " line yells, a "/" line goes as the command it is) and puts
// the hero's own line on screen, which the server never echoes; Escape
// closes it unsaid.
TEST(NetWorldSync, TheChatLineIsSaidThroughTheServerAndEscapeClosesItUnsaid) {
  LinkRecord link;
  auto sync = std::make_shared<NetWorldSync>(linkOver(link));
  SoloWorld probe(dataFolder());
  probe.enterStartFloor();
  sync->applySnapshot(RemoteWorldSnapshot{
      .actor = pose(kOwnId, probe.hero()->floorId, probe.hero()->tileX(), probe.hero()->tileY(), "Ada")});
  GameView view(dataFolder(), [] {});
  view.setRemote(sync);
  view.resize(1280, 720);
  view.show();
  view.boot();
  ASSERT_TRUE(testsupport::waitFor([&] { return view.booted() || view.bootFailed(); }));
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  auto* button = view.findChild<QPushButton*>(QStringLiteral("game-chat-button"));
  ASSERT_NE(button, nullptr);
  // The button comes with the game's own widget, one boot step after the
  // world root: a busy machine may show the check the step between them.
  EXPECT_TRUE(testsupport::waitFor([&] { return button->isVisible(); }));
  QLineEdit* entry = view.chatEntry();
  ASSERT_FALSE(entry->isVisible());

  const auto press = [&](int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(entry, &down);
  };
  const auto said = [&] {
    std::vector<sim::ChatIntent> lines;
    for (const sim::SimIntent& i : link.sent) {
      if (const auto* chat = i.as<sim::ChatIntent>()) lines.push_back(*chat);
    }
    return lines;
  };
  const std::size_t shownBefore = view.worldRoot()->hudState().chat.lines().size();
  button->click();
  ASSERT_TRUE(entry->isVisible());
  entry->setText(QStringLiteral("  well met  "));
  press(Qt::Key_Return);
  EXPECT_FALSE(entry->isVisible());
  ASSERT_EQ(said().size(), 1u);
  EXPECT_EQ(said()[0], (sim::ChatIntent{kOwnId, "say", "well met", std::nullopt}));
  const auto& shown = view.worldRoot()->hudState().chat.lines();
  ASSERT_EQ(shown.size(), shownBefore + 1);
  EXPECT_EQ(ChatState::formattedLine(shown.back()), view.worldRoot()->solo().hero()->name + " says: well met");

  view.openChat();
  entry->setText(QStringLiteral("/y over here"));
  press(Qt::Key_Enter);
  view.openChat();
  entry->setText(QStringLiteral("/monster 1121"));
  press(Qt::Key_Return);
  ASSERT_EQ(said().size(), 3u);
  EXPECT_EQ(said()[1].channel, "yell");
  EXPECT_EQ(said()[1].text, "over here");
  EXPECT_EQ(said()[2].channel, "say");
  EXPECT_EQ(said()[2].text, "/monster 1121");
  // A command is no line of the hero's.
  EXPECT_EQ(view.worldRoot()->hudState().chat.lines().size(), shownBefore + 2);

  view.openChat();
  entry->setText(QStringLiteral("never mind"));
  press(Qt::Key_Escape);
  // The first Escape only takes the keyboard from the line; the second,
  // where the keyboard went, closes it unsaid.
  EXPECT_TRUE(entry->isVisible());
  EXPECT_FALSE(entry->hasFocus());
  QWidget* keyboard = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : view.window();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(keyboard, &escape);
  EXPECT_FALSE(entry->isVisible());
  EXPECT_TRUE(entry->text().isEmpty());
  press(Qt::Key_Return);
  EXPECT_EQ(said().size(), 3u);
}

// One Return asks the chat rules once. Declining gives the line back, and
// when no widget holds the keyboard by then (the rules' dialog has closed and
// the window has not yet given focus back) the same key must not travel on to
// the window and ask again.
TEST(NetWorldSync, OneReturnAsksTheChatRulesOnceEvenWhenTheKeyboardIsNowhere) {
  LinkRecord link;
  auto sync = std::make_shared<NetWorldSync>(linkOver(link));
  SoloWorld probe(dataFolder());
  probe.enterStartFloor();
  sync->applySnapshot(RemoteWorldSnapshot{
      .actor = pose(kOwnId, probe.hero()->floorId, probe.hero()->tileX(), probe.hero()->tileY(), "Ada")});
  GameView view(dataFolder(), [] {});
  view.setRemote(sync);
  int asked = 0;
  view.setChatTermsGate([&](QWidget*, std::function<void(bool, std::string)> done) {
    ++asked;
    done(false, {});
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  });
  view.resize(1280, 720);
  view.show();
  view.boot();
  ASSERT_TRUE(testsupport::waitFor([&] { return view.booted() || view.bootFailed(); }));
  ASSERT_TRUE(view.booted()) << view.bootText().toStdString();
  QLineEdit* entry = view.chatEntry();
  view.openChat();
  ASSERT_TRUE(entry->isVisible());
  entry->setText(QStringLiteral("well met"));
  // The keyboard on the game, not the line: the line edit itself handles the key.
  view.setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(entry, &enter);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(entry->isVisible()) << "declined: the line stays open";
  EXPECT_EQ(entry->text(), QStringLiteral("well met"));
  for (const sim::SimIntent& i : link.sent) EXPECT_EQ(i.as<sim::ChatIntent>(), nullptr) << "declined: nothing is said";
}

}  // namespace
}  // namespace quill::client
