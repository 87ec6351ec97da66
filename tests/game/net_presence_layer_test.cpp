// The relay road of other players: the relay session's messages, as the
// relay sends them, make, show, hide and remove the presence layer's
// proxies; players the server drives keep the server's floor.
#include "components/game/net_sync/net_presence_layer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "components/game/bridge/solo_world.h"
#include "components/game/creatures/world_population.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "net/net_session.h"
#include "sim/party/arena_authority.h"
#include "sim/world/headless_actor.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

using sim::wire::Json;
using testsupport::dataFolder;

constexpr std::int64_t kHere = 101;
constexpr std::int64_t kElsewhere = 102;

Json joined(const std::string& id, const std::string& role = "guest") {
  return Json{{"t", "peer_joined"}, {"peer", {{"peerId", id}, {"name", id + " the bold"}, {"role", role}}}};
}

Json pose(const std::string& id, std::int64_t floor, double x = 160, double y = 96, std::int64_t hp = 40) {
  return Json{{"t", "pose"},
              {"pose",
               {{"peerId", id},
                {"name", id + " the bold"},
                {"floorId", floor},
                {"x", x},
                {"y", y},
                {"hp", hp},
                {"maxHp", 50}}}};
}

struct Layer {
  NetSession session;
  bool linkConnected = true;
  std::int64_t floor = kHere;
  // Players the server drives, with the floor it holds each on.
  std::map<std::string, std::int64_t> simActors;
  // Players in an arena match.
  std::set<std::string> inMatch;
  std::vector<std::string> hidden;
  std::vector<std::string> removed;
  std::vector<std::string> worldRoad;
  std::shared_ptr<NetPresenceLayer> layer;

  Layer() {
    layer = std::make_shared<NetPresenceLayer>(
        session, NetPresenceLayer::Ports{
                     .currentFloorId = [this] { return floor; },
                     .linkConnected = [this] { return linkConnected; },
                     .simActorFloor = [this](const std::string& id) -> std::optional<std::int64_t> {
                       const auto it = simActors.find(id);
                       return it != simActors.end() ? std::optional(it->second) : std::nullopt;
                     },
                     .applySimActorPose =
                         [this](const NetPose& p) { worldRoad.push_back(p.peerId + "@" + std::to_string(p.floorId)); },
                     .proxyHidden = [this](const std::string& id) { hidden.push_back(id); },
                     .inArenaMatch = [this](const std::string& id) { return inMatch.contains(id); },
                     .peerRemoved = [this](const std::string& id) { removed.push_back(id); }});
  }
  void load() { (void)layer->onLoad(); }
  [[nodiscard]] const NetPresenceProxy* proxy(const std::string& id) const {
    for (const NetPresenceProxy& p : layer->proxies()) {
      if (p.peerId == id) return &p;
    }
    return nullptr;
  }
  [[nodiscard]] std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const NetPresenceProxy& p : layer->proxies()) out.push_back(p.peerId);
    return out;
  }
  [[nodiscard]] bool shown(const std::string& id) const {
    const NetPresenceProxy* p = proxy(id);
    return p != nullptr && p->hasPose && p->onViewedFloor;
  }
};

TEST(NetPresenceLayer, RelayPeersJoinShowMoveLeaveAndGoWithTheirHost) {
  Layer l;
  l.load();
  l.session.handleMessage(joined("h0", "host"));
  l.session.handleMessage(joined("g1"));
  EXPECT_EQ(l.ids(), (std::vector<std::string>{"h0", "g1"}));
  // Joined but not yet placed: kept, not shown.
  EXPECT_FALSE(l.shown("g1"));
  EXPECT_EQ(l.proxy("g1")->name, "g1 the bold");

  l.session.handleMessage(pose("g1", kHere, 200, 120));
  ASSERT_TRUE(l.shown("g1"));
  EXPECT_DOUBLE_EQ(l.proxy("g1")->pose.x, 200);
  EXPECT_EQ(l.proxy("g1")->pose.hp, 40);
  // A pose of a peer the relay never announced shows no one.
  l.session.handleMessage(pose("stranger", kHere));
  EXPECT_EQ(l.proxy("stranger"), nullptr);
  // A pose without an id neither.
  l.session.handleMessage(Json{{"t", "pose"}, {"pose", {{"floorId", kHere}}}});
  EXPECT_EQ(l.ids().size(), 2u);

  // Off to another floor: not shown here, and no longer followed.
  l.session.handleMessage(pose("g1", kElsewhere));
  EXPECT_FALSE(l.shown("g1"));
  EXPECT_EQ(l.hidden, std::vector<std::string>{"g1"});
  // The local player follows it there.
  l.floor = kElsewhere;
  l.layer->refreshLocalFloorVisibility();
  EXPECT_TRUE(l.shown("g1"));

  l.session.handleMessage(Json{{"t", "peer_left"}, {"peerId", "g1"}});
  EXPECT_EQ(l.proxy("g1"), nullptr);
  EXPECT_EQ(l.ids(), std::vector<std::string>{"h0"});

  // The host leaving ends the room: every proxy goes and the session leaves.
  l.session.handleMessage(joined("g2"));
  l.session.handleMessage(pose("g2", kElsewhere));
  l.session.handleMessage(Json{{"t", "host_left"}, {"peerId", "h0"}});
  EXPECT_TRUE(l.layer->proxies().empty());
  EXPECT_TRUE(l.session.peers().empty());
  EXPECT_TRUE(l.session.poses().empty());
}

TEST(NetPresenceLayer, ARelayPoseThatJumpsAcrossTheFloorIsHeldUntilThePeerSaysItAgain) {
  Layer l;
  l.load();
  l.session.handleMessage(joined("g1"));
  l.session.handleMessage(pose("g1", kHere, 160, 96));
  // One tile on: a walk.
  l.session.handleMessage(pose("g1", kHere, 176, 96));
  EXPECT_DOUBLE_EQ(l.proxy("g1")->pose.x, 176);
  // A stray across the floor: the proxy stays, the rest of the pose is taken.
  l.session.handleMessage(pose("g1", kHere, 1600, 960, 33));
  EXPECT_DOUBLE_EQ(l.proxy("g1")->pose.x, 176);
  EXPECT_DOUBLE_EQ(l.proxy("g1")->pose.y, 96);
  EXPECT_EQ(l.proxy("g1")->pose.hp, 33);
  // The next pose beside the proxy again: the stray never showed.
  l.session.handleMessage(pose("g1", kHere, 192, 96));
  EXPECT_DOUBLE_EQ(l.proxy("g1")->pose.x, 192);
  // A teleport on the same floor: held once, followed when the peer repeats it.
  l.session.handleMessage(pose("g1", kHere, 1600, 960));
  EXPECT_DOUBLE_EQ(l.proxy("g1")->pose.x, 192);
  l.session.handleMessage(pose("g1", kHere, 1600, 960));
  EXPECT_DOUBLE_EQ(l.proxy("g1")->pose.x, 1600);
  EXPECT_DOUBLE_EQ(l.proxy("g1")->pose.y, 960);
  // Fallen, then risen far off: taken at once.
  l.session.handleMessage(pose("g1", kHere, 1600, 960, 0));
  l.session.handleMessage(pose("g1", kHere, 64, 64, 50));
  EXPECT_DOUBLE_EQ(l.proxy("g1")->pose.x, 64);
  // Another floor: taken at once.
  l.session.handleMessage(pose("g1", kElsewhere, 3200, 3200));
  EXPECT_DOUBLE_EQ(l.proxy("g1")->pose.x, 3200);
}

TEST(NetPresenceLayer, AdoptsWhatTheSessionKnewAndGivesItsCallbacksBack) {
  Layer l;
  l.session.handleMessage(joined("g1"));
  l.session.handleMessage(joined("g2"));
  l.session.handleMessage(pose("g2", kHere, 48, 64));
  l.load();
  EXPECT_EQ(l.ids(), (std::vector<std::string>{"g1", "g2"}));
  EXPECT_FALSE(l.shown("g1"));
  ASSERT_TRUE(l.shown("g2"));
  EXPECT_DOUBLE_EQ(l.proxy("g2")->pose.y, 64);

  l.layer->onRemove();
  EXPECT_TRUE(l.layer->proxies().empty());
  EXPECT_FALSE(l.session.onPeerJoined);
  EXPECT_FALSE(l.session.onPose);
  EXPECT_FALSE(l.session.onHostLeft);
  EXPECT_FALSE(l.session.onDisconnected);
  // The session still keeps its peers; nothing reaches a removed layer.
  l.session.handleMessage(joined("g3"));
  EXPECT_TRUE(l.layer->proxies().empty());
  EXPECT_EQ(l.session.peers().size(), 3u);
}

TEST(NetPresenceLayer, ASilentRelayPeerIsHiddenAfterTwoAndAHalfSecondsAndShownByItsNextPose) {
  Layer l;
  l.load();
  l.session.handleMessage(joined("g1"));
  l.session.handleMessage(pose("g1", kHere));
  l.layer->update(1.0);
  l.layer->update(1.0);
  EXPECT_TRUE(l.shown("g1"));
  l.layer->update(0.5);
  EXPECT_FALSE(l.shown("g1"));
  // Hidden, not gone, and unfollowed.
  ASSERT_NE(l.proxy("g1"), nullptr);
  EXPECT_EQ(l.hidden, std::vector<std::string>{"g1"});
  EXPECT_DOUBLE_EQ(l.proxy("g1")->silenceSeconds, NetPresenceLayer::kSilenceHideSeconds);
  l.layer->update(5.0);
  EXPECT_EQ(l.hidden.size(), 1u);
  l.session.handleMessage(pose("g1", kHere));
  EXPECT_TRUE(l.shown("g1"));
  EXPECT_DOUBLE_EQ(l.proxy("g1")->silenceSeconds, 0);
  // While the link is down nobody is counted silent.
  l.linkConnected = false;
  l.layer->update(10.0);
  EXPECT_TRUE(l.shown("g1"));
}

TEST(NetPresenceLayer, APlayerTheServerDrivesKeepsTheServersFloor) {
  struct Case {
    const char* name;
    std::int64_t poseFloor;
    bool linkConnected;
    std::vector<std::string> worldRoad;
  };
  const Case cases[] = {
      {"same floor: the world's road takes it", kHere, true, {"a7@101"}},
      {"another floor: stale, dropped", kElsewhere, true, {}},
      {"link down: still the world's road", kHere, false, {"a7@101"}},
      {"link down, another floor: still dropped", kElsewhere, false, {}},
  };
  for (const Case& c : cases) {
    Layer l;
    l.simActors["a7"] = kHere;
    l.linkConnected = c.linkConnected;
    l.load();
    l.session.handleMessage(joined("a7"));
    l.session.handleMessage(pose("a7", c.poseFloor));
    EXPECT_EQ(l.worldRoad, c.worldRoad) << c.name;
    // The world shows it, not a proxy of the relay's.
    EXPECT_FALSE(l.shown("a7")) << c.name;
    // Never timed out by silence.
    l.layer->update(3.0);
    EXPECT_TRUE(l.hidden.empty()) << c.name;
  }
  // A relay peer is shown from its own poses while the link is down, and
  // never handed to the world's road.
  Layer l;
  l.linkConnected = false;
  l.load();
  l.session.handleMessage(joined("g1"));
  l.session.handleMessage(pose("g1", kHere));
  EXPECT_TRUE(l.shown("g1"));
  EXPECT_TRUE(l.worldRoad.empty());
}

TEST(NetPresenceLayer, AFallenPeerLiesAsACorpseExceptInTheArenaAndRisesBackIntoView) {
  constexpr std::int64_t kArena = sim::ArenaConstants::kArenaFloorId;
  struct Case {
    const char* name;
    std::int64_t floor;
    std::int64_t hp;
    bool inMatch;
    bool shown;
    bool corpseElsewhere;
    bool onCorpseLayer;
  };
  const Case cases[] = {
      {"standing", kHere, 40, false, true, false, false},
      {"one hit point is no corpse", kHere, 1, false, true, false, false},
      {"fallen in town: a corpse under the living", kHere, 0, false, true, false, true},
      {"below zero counts as fallen", kHere, -5, false, true, false, true},
      {"fallen in a match: no body at all", kHere, 0, true, false, true, false},
      {"fallen on the arena floor: no body", kArena, 0, false, false, true, false},
      {"standing in a match is shown", kHere, 40, true, true, false, false},
  };
  for (const Case& c : cases) {
    Layer l;
    l.floor = c.floor;
    if (c.inMatch) l.inMatch.insert("g1");
    l.load();
    l.session.handleMessage(joined("g1"));
    l.session.handleMessage(pose("g1", c.floor, 160, 96, c.hp));
    const NetPresenceProxy* p = l.proxy("g1");
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(l.shown("g1"), c.shown) << c.name;
    EXPECT_EQ(p->corpseElsewhere, c.corpseElsewhere) << c.name;
    EXPECT_EQ(p->onCorpseLayer, c.onCorpseLayer) << c.name;
    // Only a body that leaves view is unfollowed.
    EXPECT_EQ(l.hidden.size(), 0u) << c.name;
    // Floor visibility does not bring a hidden body back.
    l.layer->refreshLocalFloorVisibility();
    EXPECT_EQ(l.shown("g1"), c.shown) << c.name;
  }
  // A peer shown, then fallen in a match, leaves view (and is unfollowed);
  // raised, it is shown again and lies no more.
  Layer l;
  l.load();
  l.session.handleMessage(joined("g1"));
  l.session.handleMessage(pose("g1", kHere));
  ASSERT_TRUE(l.shown("g1"));
  l.inMatch.insert("g1");
  l.session.handleMessage(pose("g1", kHere, 160, 96, 0));
  EXPECT_FALSE(l.shown("g1"));
  EXPECT_EQ(l.hidden, std::vector<std::string>{"g1"});
  l.session.handleMessage(pose("g1", kHere, 160, 96, 30));
  EXPECT_TRUE(l.shown("g1"));
  EXPECT_FALSE(l.proxy("g1")->corpseElsewhere);
  EXPECT_FALSE(l.proxy("g1")->onCorpseLayer);
}

TEST(NetPresenceLayer, AFloorChangeHidesEveryoneAndAViewOfSomeFloorsHidesTheRest) {
  Layer l;
  l.load();
  for (const char* id : {"g1", "g2", "g3"}) l.session.handleMessage(joined(id));
  l.session.handleMessage(pose("g1", kHere));
  l.session.handleMessage(pose("g2", kHere));
  l.session.handleMessage(pose("g3", kElsewhere));
  // A view of the elsewhere floor only: this floor's peers leave view.
  l.layer->hideRemotesOutsideFloors({kElsewhere});
  EXPECT_FALSE(l.shown("g1"));
  EXPECT_FALSE(l.shown("g2"));
  EXPECT_EQ(l.hidden, (std::vector<std::string>{"g1", "g2"}));
  // Kept, and shown again as the floor is looked at anew.
  l.layer->refreshLocalFloorVisibility();
  EXPECT_TRUE(l.shown("g1"));
  EXPECT_TRUE(l.shown("g2"));
  // A view that covers this floor leaves its peers as they are.
  l.hidden.clear();
  l.layer->hideRemotesOutsideFloors({kHere, kElsewhere});
  EXPECT_TRUE(l.shown("g1"));
  EXPECT_TRUE(l.hidden.empty());
  // Before travel nobody stays shown; the ones not shown are not told twice.
  l.layer->hideAllRemoteProxies();
  EXPECT_FALSE(l.shown("g1"));
  EXPECT_FALSE(l.shown("g2"));
  EXPECT_EQ(l.hidden, (std::vector<std::string>{"g1", "g2"}));
  EXPECT_EQ(l.ids().size(), 3u);
  // Arrived where g3 stands: it alone is shown.
  l.floor = kElsewhere;
  l.layer->refreshLocalFloorVisibility();
  EXPECT_TRUE(l.shown("g3"));
  EXPECT_FALSE(l.shown("g1"));
}

TEST(NetPresenceLayer, APeerThatGoesIsReportedAlsoWhenItHadNoProxy) {
  Layer l;
  l.load();
  l.session.handleMessage(joined("g1"));
  l.session.handleMessage(Json{{"t", "peer_left"}, {"peerId", "g1"}});
  // Never announced here: the session still says it left, and so does the layer.
  l.session.handleMessage(Json{{"t", "peer_left"}, {"peerId", "ghost"}});
  EXPECT_EQ(l.removed, (std::vector<std::string>{"g1", "ghost"}));
  EXPECT_EQ(l.hidden, std::vector<std::string>{"g1"});
  EXPECT_TRUE(l.layer->proxies().empty());
}

// In the world: the program's relay session's peers are drawn as other
// players on the hero's floor, and go when they leave.
TEST(NetPresenceLayer, TheWorldDrawsTheRelaysPeersOnTheHerosFloor) {
  engine::installQtEngineServices(dataFolder());
  auto solo = std::make_shared<SoloWorld>(dataFolder());
  solo->enterStartFloor();
  const std::int64_t floor = solo->hero()->floorId;
  const double x = solo->hero()->x;
  const double y = solo->hero()->y;
  auto root = std::make_shared<GameWorldRoot>(solo, WorldRootHooks{});
  root->onGameResize(engine::Vector2(1280, 720));
  (void)root->load();
  root->mount();
  root->update(1.0 / 60);
  root->update(1.0 / 60);
  NetSession& session = netSession();
  session.handleMessage(joined("g1"));
  session.handleMessage(pose("g1", floor, x + 32, y));
  session.handleMessage(joined("g2"));
  session.handleMessage(pose("g2", floor + 1, x, y));
  root->update(1.0 / 60);
  const Creature* g1 = root->population().remotePlayerFigure("g1");
  ASSERT_NE(g1, nullptr);
  EXPECT_EQ(g1->name(), "g1 the bold");
  EXPECT_EQ(root->population().remotePlayerFigure("g2"), nullptr) << "another floor's peer is not drawn here";
  session.handleMessage(Json{{"t", "peer_left"}, {"peerId", "g1"}});
  root->update(1.0 / 60);
  EXPECT_EQ(root->population().remotePlayerFigure("g1"), nullptr);
  session.leave();
  root.reset();
  // The world gave the session's callbacks back.
  EXPECT_FALSE(session.onPose);
}

}  // namespace
}  // namespace quill::client
