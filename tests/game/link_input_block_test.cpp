// Through the real world root against a server's world: while the link to the
// server is frozen (its heartbeat stalled) or down and reconnecting, the
// world manager reports the hero's input blocked and a click route is not
// planned, so the hero does not walk where the server never hears of it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/game/map/world_manager.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/world/world_root.h"
#include "sim/world/headless_actor.h"
#include "tests/game/online_world_copy.h"

namespace quill::client {
namespace {

// The link's state, changed by the test while the world runs.
struct LinkState {
  bool connected = true;
  bool frozen = false;
  bool onlineMode = true;
};

RemoteSimLink linkOver(const std::shared_ptr<LinkState>& state) {
  return RemoteSimLink{.connected = [state] { return state->connected; },
                       .frozen = [state] { return state->frozen; },
                       .onlineMode = [state] { return state->onlineMode; },
                       .actorId = [] { return std::string("chr-ada"); }};
}

TEST(LinkInputBlock, WorldManagerBlocksInputWhileTheLinkIsFrozenOrReconnecting) {
  auto state = std::make_shared<LinkState>();
  testsupport::OnlineWorldCopy online(WorldRootHooks{}, linkOver(state));
  const WorldManager& wm = online.root->worldManager();
  ASSERT_TRUE(wm.simInputBlocked);

  struct Case {
    const char* what;
    bool connected, frozen, onlineMode, blocked;
  };
  const Case cases[] = {
      {"connected and answering", true, false, true, false},
      {"connected, heartbeat stalled", true, true, true, true},
      {"down, reconnecting", false, false, true, true},
      {"down, frozen flag left over while reconnecting", false, true, true, true},
      {"down and given up", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *state = LinkState{.connected = c.connected, .frozen = c.frozen, .onlineMode = c.onlineMode};
    EXPECT_EQ(wm.simInputBlocked(), c.blocked);
    EXPECT_EQ(online.root->simInputBlocked(), c.blocked);
  }
}

TEST(LinkInputBlock, NoClickRouteWhileTheLinkIsFrozen) {
  auto state = std::make_shared<LinkState>();
  testsupport::OnlineWorldCopy online(WorldRootHooks{}, linkOver(state));
  const sim::HeadlessActor& hero = *online.copy->hero();
  const std::int64_t x = hero.tileX() + 2;
  const std::int64_t y = hero.tileY();

  state->frozen = true;
  EXPECT_FALSE(online.root->walkTo(x, y));
  EXPECT_FALSE(online.root->walkingRoute());

  // Once the link answers again the same click walks.
  state->frozen = false;
  EXPECT_TRUE(online.root->walkTo(x, y));
}

}  // namespace
}  // namespace quill::client
