#pragma once
// A client's copy of a server's world with a root over it, as an online game
// holds it: the hero "chr-ada" on the start tile at 40 of 50 life, the root
// laid out at 640 x 360, mounted and three frames on.
#include <memory>
#include <string>
#include <utility>

#include "components/game/bridge/solo_world.h"
#include "components/game/net_sync/net_world_sync.h"
#include "components/game/net_sync/remote_world_snapshot.h"
#include "components/game/world/world_root.h"
#include "engine/qt/qt_engine_services.h"
#include "sim/protocol/wire_json.h"
#include "sim/world/headless_actor.h"
#include "tests/net/qt_test_support.h"

namespace quill::client::testsupport {

struct OnlineWorldCopy {
  // A link that is up and answering, as the server gave it "chr-ada".
  static RemoteSimLink liveLink() {
    return RemoteSimLink{.connected = [] { return true; }, .actorId = [] { return std::string("chr-ada"); }};
  }

  std::shared_ptr<NetWorldSync> sync;
  std::shared_ptr<SoloWorld> copy;
  std::shared_ptr<GameWorldRoot> root;

  explicit OnlineWorldCopy(WorldRootHooks hooks, RemoteSimLink link = liveLink())
      : sync(std::make_shared<NetWorldSync>(std::move(link))) {
    engine::installQtEngineServices(dataFolder());
    copy = std::make_shared<SoloWorld>(dataFolder());
    copy->enterStartFloor();
    const sim::HeadlessActor& a = *copy->hero();
    sync->applySnapshot(RemoteWorldSnapshot{.actor = sim::wire::Json{{"actorId", "chr-ada"},
                                                                     {"floorId", a.floorId},
                                                                     {"tileX", a.tileX()},
                                                                     {"tileY", a.tileY()},
                                                                     {"x", a.tileX() * 16.0},
                                                                     {"y", a.tileY() * 16.0},
                                                                     {"hp", 40},
                                                                     {"maxHp", 50}}});
    sync->bindWorld(copy);
    root = std::make_shared<GameWorldRoot>(copy, std::move(hooks), nullptr, sync);
    root->onGameResize(engine::Vector2(640, 360));
    (void)root->load();
    root->mount();
    for (int i = 0; i < 3; ++i) root->update(1.0 / 60);
  }
};

}  // namespace quill::client::testsupport
