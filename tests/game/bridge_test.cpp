/*
 * Feeds the bridge hand-made event batches, or ticks it over a real solo world, and checks what
 * reached the handlers and the world. Authority, link state and the viewed floor come in through
 * callbacks that capture a test's locals by reference, so assigning a local changes what the
 * bridge reads next. Those locals are declared before the bridge so that they outlive it. The last
 * test leaves the bridge aside and checks the actor stage's draw order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/map/actor_stage.h"
#include "engine/rendering/recording_canvas.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_movement.h"
#include "sim/protocol/messages_stash_trade.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"
#include "sim/world/spawn_nodes.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

TEST(GameWorldSimBridge, ShowsAnEntitysDamageBeforeItsDeathInOneBatch) {
  GameWorldSimBridge bridge(nullptr);
  std::vector<std::string> seen;
  bridge.on<sim::EntityKilledEvent>(
      [&](const sim::EntityKilledEvent& e) { seen.push_back("killed " + std::to_string(e.entityId)); });
  bridge.on<sim::EntityDamagedEvent>(
      [&](const sim::EntityDamagedEvent& e) { seen.push_back("damaged " + std::to_string(e.entityId)); });
  bridge.on<sim::DoorToggledEvent>([&](const sim::DoorToggledEvent&) { seen.push_back("door"); });
  bridge.applyEvents({sim::DoorToggledEvent{}, sim::EntityKilledEvent{.entityId = 7},
                      sim::EntityDamagedEvent{.entityId = 7}, sim::EntityDamagedEvent{.entityId = 8}});
  // Neither batch order nor registration order decides here: both damages move to the front in
  // their own order, then the door and the kill follow as they stood in the batch. A handler that
  // drops an entity on its death would otherwise leave its damage nothing to show on.
  EXPECT_EQ(seen, (std::vector<std::string>{"damaged 7", "damaged 8", "door", "killed 7"}));
}

TEST(GameWorldSimBridge, AHandlerThatFailsLosesOnlyItsOwnEventAndTheBatchHooksStillRun) {
  GameWorldSimBridge bridge(nullptr);
  std::vector<std::int64_t> doors;
  int batches = 0;
  bridge.on<sim::DoorToggledEvent>([&](const sim::DoorToggledEvent& e) {
    if (e.tileX == 2) throw std::runtime_error("no map bound");
    doors.push_back(e.tileX);
  });
  bridge.on<sim::DoorToggledEvent>([&](const sim::DoorToggledEvent& e) { doors.push_back(100 + e.tileX); });
  bridge.beforeBatch([&](const std::vector<sim::SimEvent>&) { ++batches; });
  bridge.applyEvents(
      {sim::DoorToggledEvent{.tileX = 1}, sim::DoorToggledEvent{.tileX = 2}, sim::DoorToggledEvent{.tileX = 3}});
  // Each event goes through both handlers in order of registration before the next event starts;
  // the second adds 100 to tell them apart. Tile 2 leaves only 102, since the throw skips the
  // first handler's push but neither the second handler nor tile 3.
  EXPECT_EQ(doors, (std::vector<std::int64_t>{1, 101, 102, 3, 103}));
  EXPECT_EQ(batches, 1);
  EXPECT_EQ(bridge.handlerFaults(), 1);
  EXPECT_NE(bridge.lastHandlerFault().find("no map bound"), std::string::npos);

  // An empty batch changes nothing, not even the hooks and the collision sync.
  bridge.applyEvents({});
  EXPECT_EQ(batches, 1);
}

TEST(GameWorldSimBridge, TheLocalActorIsLocalUnlessTheLinkIsConnected) {
  bool connected = false;
  GameWorldSimBridge bridge(nullptr, {.isSimAuthority = nullptr,
                                      .linkConnected = [&] { return connected; },
                                      .sessionActorId = [] { return std::string("p-42"); }});
  // The session id is already p-42 here, but it counts for nothing until the link is up.
  EXPECT_EQ(bridge.actorIdForLocal(), "local");
  EXPECT_FALSE(bridge.isLocalActor("p-42"));
  connected = true;
  EXPECT_EQ(bridge.actorIdForLocal(), "p-42");
  EXPECT_TRUE(bridge.isLocalActor("p-42"));
  // The plain local id stays valid next to the session id, so an event carrying either one is
  // taken as this client's own.
  EXPECT_TRUE(bridge.isLocalActor("local"));
  EXPECT_FALSE(bridge.isLocalActor("p-43"));
  // Without a local world there is nothing to submit to.
  EXPECT_FALSE(bridge.isSimAuthority());
  EXPECT_TRUE(bridge.submitAndApply(sim::TravelIntent{"local", 101, 0, 0}).empty());
}

// The solo stash belongs to a world of the client's own: bound to a server
// whose link is down, a stash request is the server's to answer, never one
// the client answers with an empty stash over its copy of the server's bag.
TEST(GameWorldSimBridge, AStashRequestGoesToTheSoloStashOnlyWhileThisClientHoldsTheWorld) {
  auto solo = std::make_shared<SoloWorld>(testsupport::dataFolder());
  solo->enterStartFloor();
  struct Case {
    bool authority;
    bool linkConnected;
    bool answeredHere;
  };
  // The last two cases differ only in the link and expect the same result, so the link alone
  // changes nothing. All three bridges get the same non-null solo world, which shows that holding
  // a world object does not by itself give authority.
  for (const Case c : {Case{true, false, true}, Case{false, false, false}, Case{false, true, false}}) {
    std::vector<sim::SimIntent> remote;
    bool readSave = false;
    GameWorldSimBridge bridge(solo,
                              {.isSimAuthority = [&] { return c.authority; },
                               .linkConnected = [&] { return c.linkConnected; },
                               .sessionActorId = [] { return std::string("p-7"); },
                               .submitRemote = [&](const sim::SimIntent& i) { remote.push_back(i); }},
                              BridgePorts{.readSoloStash = [&]() -> std::optional<nlohmann::ordered_json> {
                                readSave = true;
                                return std::nullopt;
                              }});
    std::vector<sim::StashUpdatedEvent> shown;
    bridge.on<sim::StashUpdatedEvent>([&](const sim::StashUpdatedEvent& e) { shown.push_back(e); });
    const sim::HeadlessActor* hero = solo->hero();
    const auto events =
        bridge.submitAndApply(sim::OpenStashIntent{kLocalActorId, hero->floorId, hero->tileX(), hero->tileY(), "o1"});
    const std::string label = "authority " + std::to_string(c.authority) + ", link " + std::to_string(c.linkConnected);
    EXPECT_EQ(!events.empty(), c.answeredHere) << label;
    EXPECT_EQ(readSave, c.answeredHere) << label;
    // With the link down the intent is still handed to submitRemote exactly once, neither dropped
    // nor answered locally.
    EXPECT_EQ(remote.size(), c.answeredHere ? 0u : 1u) << label;
    if (!c.answeredHere) {
      EXPECT_TRUE(shown.empty()) << label;
    }
  }
}

// In solo play a node whose respawn is due fills again only on the floor the
// player views, and not while the view changes floor; it does not wait its
// cooldown again once the player gets there.
TEST(GameWorldSimBridge, ASoloNodeRespawnsOnlyOnTheFloorShownOnceNoFloorChangeRuns) {
  auto solo = std::make_shared<SoloWorld>(testsupport::dataFolder());
  solo->enterStartFloor();
  const std::int64_t home = solo->hero()->floorId;
  std::int64_t shown = home;
  bool changing = false;
  GameWorldSimBridge bridge(solo, {.isSimAuthority = [] { return true; }},
                            BridgePorts{.currentFloorId = [&] { return shown; },
                                        .floorChangeInFlight = [&] { return changing; }});
  sim::HeadlessDungeonState& world = solo->world();
  constexpr double kFrame = 0.05;
  for (int i = 0; i < 4; ++i) bridge.tick(kFrame);
  // A node of another floor whose monster is gone, its cooldown nearly run.
  std::optional<std::string> key;
  std::int64_t far = 0;
  for (const std::string& k : world.spawnNodeMonsters.keys()) {
    const auto parts = sim::parseSpawnNodeKey(k);
    if (parts && parts->floorId != home && sim::spawnNodesAllowedOnFloor(parts->floorId)) {
      key = k;
      far = parts->floorId;
      break;
    }
  }
  ASSERT_TRUE(key) << "the pack has nodes off the start floor";
  const auto parts = sim::parseSpawnNodeKey(*key);
  // The monster goes first because its id is read from the node's entry; after the erase there
  // would be no id to look up.
  world.unregisterMonster(*world.spawnNodeMonsters.get(*key));
  world.spawnNodeMonsters.erase(*key);
  // With one frame of cooldown left, the first tick makes the node due, so from then on only the
  // floor rules hold it back.
  world.pendingSpawnNodeRespawns.push_back({*key, far, parts->index, kFrame});
  ASSERT_FALSE(world.spawnNodeHasLiveMonster(*key));

  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) bridge.tick(kFrame);
  };
  frames(40);
  EXPECT_FALSE(world.spawnNodeHasLiveMonster(*key)) << "filled on a floor nobody views";
  ASSERT_EQ(world.pendingSpawnNodeRespawns.size(), 1u);
  // Forty frames are 2 s against a cooldown of 0.05 s; counting on past zero would leave about
  // -1.95.
  EXPECT_EQ(world.pendingSpawnNodeRespawns[0].remainingSeconds, 0) << "a held node is due, not overdue";
  shown = far;
  // The viewed floor now matches the node's, which leaves the running floor change as the one
  // thing that holds the respawn.
  changing = true;
  frames(10);
  EXPECT_FALSE(world.spawnNodeHasLiveMonster(*key)) << "filled while the view was changing floor";
  changing = false;
  frames(2);
  EXPECT_TRUE(world.spawnNodeHasLiveMonster(*key)) << "the node waited for the player and then did not fill";
}

// Writes its name to a shared log in place of drawing, so the order of render calls can be read
// back. The log is held by reference and must outlive the marker.
class Marker final : public StageActor {
 public:
  Marker(double y, std::string name, std::vector<std::string>& log) : _y(y), _name(std::move(name)), _log(log) {}
  [[nodiscard]] double stageY() const override { return _y; }
  void render(engine::Canvas&) override { _log.push_back(_name); }

 private:
  double _y;
  std::string _name;
  std::vector<std::string>& _log;
};

TEST(ActorStage, DrawsWhatStandsLowerOverWhatStandsBehind) {
  std::vector<std::string> log;
  auto stage = std::make_shared<ActorStage>(0);
  // Children of a detached component are added at once.
  for (auto [y, name] : std::vector<std::pair<double, std::string>>{
           {48, "front"}, {16, "back"}, {32, "middle"}, {16, "back-later"}, {std::nan(""), "broken"}}) {
    stage->add(std::make_shared<Marker>(y, name, log));
  }
  engine::RecordingCanvas canvas;
  stage->renderTree(canvas);
  // Larger stageY values are drawn later and so cover smaller ones, and the two actors at 16 keep
  // the order they were added in. NaN compares false against every number, which would upset a
  // plain less-than sort, so its place at the end is pinned here.
  EXPECT_EQ(log, (std::vector<std::string>{"back", "back-later", "middle", "front", "broken"}));
}

}  // namespace
}  // namespace quill::client
